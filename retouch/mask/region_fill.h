// One 4-connected fill over a mask-sized grid, with a caller's stack of 16-bit (x, y) pairs. Callers choose the
// order in which neighbours are looked at, how full the stack may get before no more is pushed, which pixels join
// and what joining does to them (joining must make the pixel stop qualifying, so nothing is pushed twice).
#pragma once

#include <array>
#include <cstdint>

namespace portiva::retouch {

struct GridPoint {
  uint16_t x;
  uint16_t y;
};

// The pixels a fill may reach: columns [left, right), rows [top, bottom).
struct FillBounds {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

enum class Step : uint8_t { kLeft, kRight, kUp, kDown };
using StepOrder = std::array<Step, 4>;

// Fills from the seed (which must qualify); `joins(x, y)` tells whether a pixel qualifies and `take(x, y)` takes it.
// A neighbour is pushed only while the stack holds fewer than `push_limit` entries.
template <class Joins, class Take>
void Fill4(GridPoint* stack, int32_t push_limit, const FillBounds& bounds, GridPoint seed, const StepOrder& order,
           Joins joins, Take take) {
  int32_t size = 0;
  take(seed.x, seed.y);
  stack[size++] = seed;
  while (size > 0) {
    const GridPoint p = stack[--size];
    for (const Step step : order) {
      int32_t x = p.x;
      int32_t y = p.y;
      switch (step) {
        case Step::kLeft:
          --x;
          break;
        case Step::kRight:
          ++x;
          break;
        case Step::kUp:
          --y;
          break;
        case Step::kDown:
          ++y;
          break;
      }
      if (x < bounds.left || y < bounds.top || x >= bounds.right || y >= bounds.bottom || !joins(x, y)) continue;
      if (size >= push_limit) continue;
      take(x, y);
      stack[size++] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    }
  }
}

}  // namespace portiva::retouch
