// The displacement fields of the table-driven (video) warps, compiled in from reshape/tables: the 513 x 513
// slim-face field as laid out for orientation 3 with the column spans of the orientation-3 and orientation-1
// grids, and the 257 x 257 eye field with its row spans. Read once, on first use, into static storage.
#pragma once

#include <cstdint>

namespace portiva::reshape {

inline constexpr int32_t kSlimSide = 513;
inline constexpr int32_t kGridSide = 1025;
inline constexpr int32_t kEyeSide = 257;

struct SlimField {
  int16_t cells[kSlimSide * kSlimSide];
  int16_t p_start[kGridSide];  // one span per row of the orientation-3 grid
  int16_t p_end[kGridSide];
  int16_t l_start[2 * kGridSide];  // two spans per row (left cheek, right cheek) of the orientation-1 grid
  int16_t l_end[2 * kGridSide];
};

struct EyeField {
  int16_t cells[kEyeSide * kEyeSide];  // horizontal component
  int16_t start[kEyeSide];
  int16_t end[kEyeSide];
};

const SlimField& TheSlimField();
const EyeField& TheEyeField();

// The disk of radius 512 about the grid's centre, the spans of the mode-2 analytic field.
int16_t ImageSpanStart(int32_t row);
int16_t ImageSpanEnd(int32_t row);

}  // namespace portiva::reshape
