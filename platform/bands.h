// Cutting an image's rows into bands for the task engine. Every band but the last starts and ends on an even row,
// so bands of a 4:2:0 image never share a chroma row.
#pragma once

#include <cstdint>

namespace portiva::platform {

struct RowBand {
  int32_t first;  // the band's first row
  int32_t end;    // one past its last row
};

// `count` bands of whole row pairs whose sizes differ by at most one pair, the larger ones last; the last band also
// takes an odd last row. Bands may be empty. 1080 rows in 16 bands: four of 66 rows, then twelve of 68.
inline void SplitIntoPairBands(int32_t rows, int32_t count, RowBand* bands) {
  int32_t pairs_left = rows / 2;
  int32_t first = 0;
  for (int32_t i = 0; i < count - 1; ++i) {
    const int32_t pairs = pairs_left / (count - i);
    bands[i] = {first, first + 2 * pairs};
    first += 2 * pairs;
    pairs_left -= pairs;
  }
  bands[count - 1] = {first, rows};
}

// `count` bands of (rows / count) rounded down to even, the last one reaching to `rows`.
inline void SplitIntoEvenBands(int32_t rows, int32_t count, RowBand* bands) {
  const int32_t band = (rows / count) & ~1;
  for (int32_t i = 0; i < count; ++i) bands[i] = {i * band, i + 1 < count ? (i + 1) * band : rows};
}

}  // namespace portiva::platform
