// Four raster sweeps that turn seeds (0) among far values into the city-block distance to the nearest seed: the
// one body behind the signed distance of the matting prior and that of the statistics library (their seeds differ).
#pragma once

#include <algorithm>
#include <cstdint>

#include "skin_extract/image/records.h"

namespace portiva::skin {

inline constexpr int32_t kFarDistance = 1 << 30;

inline void CityBlockSweeps(MyImg* distance) {
  const int32_t w = distance->lWidth, h = distance->lHeight;
  auto at = [&](int32_t x, int32_t y) {
    return (x < 0 || y < 0 || x >= w || y >= h) ? kFarDistance : ValueRow(*distance, y)[x];
  };
  auto sweep = [&](int32_t y0, int32_t y1, int32_t sy, int32_t x0, int32_t x1, int32_t sx) {
    for (int32_t y = y0; y != y1; y += sy) {
      for (int32_t x = x0; x != x1; x += sx) {
        const int32_t best = std::min(at(x, y - sy), at(x - sx, y));
        int32_t& d = ValueRow(*distance, y)[x];
        if (best < kFarDistance && best + 1 < d) d = best + 1;
      }
    }
  };
  sweep(0, h, 1, 0, w, 1);
  sweep(0, h, 1, w - 1, -1, -1);
  sweep(h - 1, -1, -1, 0, w, 1);
  sweep(h - 1, -1, -1, w - 1, -1, -1);
}

}  // namespace portiva::skin
