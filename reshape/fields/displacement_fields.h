// The displacement fields of the table-driven (video) warps, compiled in from reshape/tables: the 513 x 513
// slim-face field as laid out for orientation 3 with the column spans of the orientation-3 and orientation-1
// grids, and the 257 x 257 eye field with its row spans.
#pragma once

#include <cstdint>

namespace portiva::reshape {

inline constexpr int32_t kSlimSide = 513;
inline constexpr int32_t kGridSide = 1025;
inline constexpr int32_t kEyeSide = 257;

// Little-endian i16 cell i of compiled-in bytes.
constexpr int16_t CellAt(const uint8_t* bytes, int32_t i) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
}

// The 513 x 513 slim field, row-major, as little-endian i16.
const uint8_t* SlimFieldBytes();
// The eye field cell at (row, column).
int16_t EyeCell(int32_t row, int32_t column);

// The column spans of the slim grids and the row spans of the eye field, read once into static storage (the
// handle's descriptors point at the eye spans).
struct FieldSpans {
  int16_t p_start[kGridSide];  // one span per row of the orientation-3 grid
  int16_t p_end[kGridSide];
  int16_t l_start[2 * kGridSide];  // two spans per row (left cheek, right cheek) of the orientation-1 grid
  int16_t l_end[2 * kGridSide];
  int16_t eye_start[kEyeSide];
  int16_t eye_end[kEyeSide];
};
const FieldSpans& TheSpans();

// The disk of radius 512 about the grid's centre, the spans of the mode-2 analytic field.
int16_t ImageSpanStart(int32_t row);
int16_t ImageSpanEnd(int32_t row);

}  // namespace portiva::reshape
