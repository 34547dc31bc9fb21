// Per-channel mean and variance of a masked region, and hole filling through the labelling. Sums of squares are
// taken in 64 bits: a large crop with a wide spread overflows 32.
#include <algorithm>
#include <cstring>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/pixel_reader.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Two passes: truncated means, then the mean squared distance from them. False when no pixel counts.
bool Measure(const Img& image, const MyImg& mask, int32_t gauss[6]) {
  int64_t n = 0;
  int64_t sum[3] = {};
  ForEachPixel(image, mask, [&](int32_t a, int32_t b, int32_t c, int32_t m) {
    if (m != 255) return;
    ++n;
    sum[0] += a, sum[1] += b, sum[2] += c;
  });
  if (n == 0) return false;
  int32_t mean[3];
  for (int k = 0; k < 3; ++k) mean[k] = static_cast<int32_t>(sum[k] / n);
  int64_t sq[3] = {};
  ForEachPixel(image, mask, [&](int32_t a, int32_t b, int32_t c, int32_t m) {
    if (m != 255) return;
    const int32_t v[3] = {a - mean[0], b - mean[1], c - mean[2]};
    for (int k = 0; k < 3; ++k) sq[k] += int64_t{v[k]} * v[k];
  });
  for (int k = 0; k < 3; ++k) {
    gauss[k] = mean[k];
    gauss[3 + k] = static_cast<int32_t>(sq[k] / n);
  }
  return true;
}

bool Usable(const Img* image, const MyImg* mask, const int32_t* gauss) {
  return image != nullptr && mask != nullptr && gauss != nullptr && image->ppu8Plane[0] != nullptr &&
         mask->pData != nullptr && mask->lWidth >= image->lWidth && mask->lHeight >= image->lHeight;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t qfvideomskd_Regn_Gauss_3Chnls(const Img* image, const MyImg* mask, int32_t gauss[6]) {
  if (!Usable(image, mask, gauss)) return kMissing;
  if (image->lPixelArrayFormat != kFmtBgr && image->lPixelArrayFormat != kFmtYuv) return kBadGeometry;
  Measure(*image, *mask, gauss);  // an empty region leaves the record as it was
  return kOk;
}

int32_t qfvideomskd_Regn_Gauss_YUYV(const Img* image, const MyImg* mask, int32_t gauss[6]) {
  if (!Usable(image, mask, gauss)) return kMissing;
  if (image->lPixelArrayFormat != kFmtYuyv) return kBadGeometry;
  if (!Measure(*image, *mask, gauss)) std::memset(gauss, 0, 6 * sizeof(int32_t));
  return kOk;
}

int32_t qfvideomskd_Regn_Gauss(const Img* image, const MyImg* mask, int32_t gauss[6]) {
  if (!Usable(image, mask, gauss)) return kMissing;
  const int32_t format = image->lPixelArrayFormat;
  if (format == kFmtYuyv) return qfvideomskd_Regn_Gauss_YUYV(image, mask, gauss);
  if (format == kFmtBgr || format == kFmtYuv) return qfvideomskd_Regn_Gauss_3Chnls(image, mask, gauss);
  return kOk;
}

int32_t qfvideomskd_Region_Filling(hMemMgr mem, MyImg* plane, int32_t value) {
  if (plane == nullptr || plane->pData == nullptr) return kMissing;
  const int32_t w = plane->lWidth;
  const int32_t h = plane->lHeight;
  OwnedImage labels(mem, w, h, 32, 1);
  if (!labels) return kOutOfMemory;
  std::memcpy(labels->pData, plane->pData, static_cast<size_t>(std::min(labels->lSize, plane->lSize)));
  RgnInfo* regions = nullptr;
  const int32_t n = qfvideomskd_Connectivity_labeling2(mem, plane, 255 - value, labels.get(), &regions);
  if (n < 0) return n;
  // Regions clear of the outer two pixels on every side are holes; those touching the band are the background.
  for (int32_t i = 0; i < n; ++i) {
    const RgnInfo& r = regions[i];
    if (r.lLeft < 2 || r.lTop < 2 || r.lRight >= w - 2 || r.lBottom >= h - 2) continue;
    for (int32_t y = r.lTop; y <= r.lBottom; ++y) {
      const int32_t* label = ValueRow(*labels, y);
      int32_t* out = ValueRow(*plane, y);
      for (int32_t x = r.lLeft; x <= r.lRight; ++x) {
        if (label[x] == r.lLabel) out[x] = 255;
      }
    }
  }
  if (regions != nullptr) MMemFree(mem, regions);
  return kOk;
}
