// The tracking scan's pre-filter, first test, on one upright 20 x 20 window of gray bytes: the trainer mines and the
// evaluator scores only the windows the scan lets through.
#pragma once

#include <cstdint>

namespace portiva::tools {

// Whether the two eye blocks (x 4..7 and 12..15, y 4..7) together are no brighter than the two cheek blocks below
// them (y 8..11).
inline bool EyesNoBrighterThanCheeks(const uint8_t* window, int pitch) {
  int eyes = 0;
  int cheeks = 0;
  for (int y = 4; y < 8; ++y) {
    for (int x : {4, 5, 6, 7, 12, 13, 14, 15}) {
      eyes += window[y * pitch + x];
      cheeks += window[(y + 4) * pitch + x];
    }
  }
  return eyes <= cheeks;
}

}  // namespace portiva::tools
