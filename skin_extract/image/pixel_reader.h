// One reader for the pixels the statistics walk: three bytes a pixel (B,G,R or Y,U,V), or YUYV pairs as two pixels
// (Y0, U, V) and (Y1, U, V), each with its own mask byte. Histograms, Gaussians and colour models all count through
// it, each with its own weights and tests.
#pragma once

#include <cstdint>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {

// Calls visit(c0, c1, c2, mask byte) for every pixel of the image, rows by each record's own pitch.
template <class Visit>
void ForEachPixel(const Img& image, const MyImg& mask, Visit visit) {
  const bool pairs = image.lPixelArrayFormat == kFmtYuyv;
  for (int32_t y = 0; y < image.lHeight; ++y) {
    const uint8_t* row = PlaneRow(image, 0, y);
    const uint8_t* m = ByteRow(mask, y);
    if (pairs) {
      for (int32_t k = 0; k < image.lWidth / 2; ++k) {
        const uint8_t* p = row + 4 * k;
        visit(p[0], p[1], p[3], m[2 * k]);
        visit(p[2], p[1], p[3], m[2 * k + 1]);
      }
    } else {
      for (int32_t x = 0; x < image.lWidth; ++x) visit(row[3 * x], row[3 * x + 1], row[3 * x + 2], m[x]);
    }
  }
}

}  // namespace portiva::skin
