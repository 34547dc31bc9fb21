// Area-averaging resizes through an integral image, nearest resizes, and the edge-strength map: exported kernels
// that no detector calls.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "face_detect/image/frame_pixels.h"
#include "face_detect/image/integral.h"
#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"

namespace portiva::face_detect {
namespace {

// Destination pixel (i, j) is the mean of the source area from origin + (i, j) x f to origin + (i + 1, j + 1) x f,
// with edges in steps of 1/128, read from the 32-bit integral S (row length `row`). The integral's last row and
// column are read only where the area reaches them with a non-zero weight.
void AreaResize(int32_t* work, const int32_t* S, int32_t row, int32_t rows, int32_t cols, uint8_t* dst, int32_t dstStep,
                int32_t dstWidth, int32_t dstHeight, float f, int64_t originX, int64_t originY) {
  const int32_t n = std::max(dstWidth, dstHeight);
  int32_t* fr = work;
  int32_t* ip = work + n + 1;
  for (int32_t i = 0; i <= n; ++i) {
    const float position = static_cast<float>(i) * f;
    ip[i] = static_cast<int32_t>(position);
    fr[i] = static_cast<int32_t>((position - static_cast<float>(ip[i])) * 128);
  }
  ip[0] = 0;
  fr[0] = 0;
  const auto g = static_cast<int32_t>(65536 / (f * f) + 0.5f);
  // A host's centre can put the origin anywhere: the sum is taken in 64 bits before it is held to the integral.
  const auto entry = [&](int32_t y, int32_t x) {
    const int64_t sy = std::clamp<int64_t>(y + originY, 0, rows - 1);
    const int64_t sx = std::clamp<int64_t>(x + originX, 0, cols - 1);
    return S[static_cast<ptrdiff_t>(sy) * row + static_cast<ptrdiff_t>(sx)];
  };
  for (int32_t j = 0; j < dstHeight; ++j) {
    const int32_t y0 = ip[j];
    const int32_t y1 = ip[j + 1];
    uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstStep;
    for (int32_t i = 0; i < dstWidth; ++i) {
      const int32_t x0 = ip[i];
      const int32_t x1 = ip[i + 1];
      const auto H = [&](int32_t Y, int32_t weight) {
        if (weight == 0) return 0;
        const int32_t right = fr[i + 1] != 0 ? fr[i + 1] * (entry(Y, x1 + 1) - entry(Y, x1)) : 0;
        const int32_t left = fr[i] != 0 ? fr[i] * (entry(Y, x0) - entry(Y, x0 + 1)) : 0;
        return (right + 128 * (entry(Y, x1) - entry(Y, x0)) + left) >> 3;
      };
      const int32_t a = (fr[j + 1] * H(y1 + 1, fr[j + 1]) + (128 - fr[j + 1]) * H(y1, 128 - fr[j + 1])) -
                        (fr[j] * H(y0 + 1, fr[j]) + (128 - fr[j]) * H(y0, 128 - fr[j]));
      out[i] = static_cast<uint8_t>(std::clamp((g * (a >> 11)) >> 16, 0, 255));
    }
  }
}

// The position table (i f for i up to the larger destination side n) and the gain 65536 / f^2 are 32-bit integers:
// a scale that is not a positive number, or that puts either past 2^31, cannot be resized by.
bool AreaScaleFits(float f, int32_t n) {
  constexpr float kLimit = 2147483648.0f;
  if (!(f > 0) || !std::isfinite(f)) return false;
  return static_cast<float>(std::max(n, 0)) * f < kLimit && 65536 / (f * f) + 0.5f < kLimit;
}

}  // namespace
}  // namespace portiva::face_detect

void qfResize_area(int32_t* work, const qfImage* src, qfImage* dst, const qfImage* integral, int32_t srcWidth,
                   int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
  const float f = static_cast<float>(srcWidth) / static_cast<float>(dstWidth);
  if (f - 1.0f < 0.00001f) {
    std::memcpy(dst->data, src->data, static_cast<size_t>(srcHeight) * src->widthStep);
    return;
  }
  if (!portiva::face_detect::AreaScaleFits(f, std::max(dstWidth, dstHeight))) return;
  const auto* sums = static_cast<const int32_t*>(static_cast<const void*>(integral->data));
  portiva::face_detect::AreaResize(work, sums, integral->width, srcHeight + 1, srcWidth + 1, dst->data, dst->widthStep,
                                   dstWidth, dstHeight, f, 0, 0);
}

void qfResize_area_rect(int32_t* work, const qfImage* src, qfImage* dst, const qfImage* integral, float scale,
                        int32_t cx, int32_t cy) {
  if (!portiva::face_detect::AreaScaleFits(scale, std::max(dst->width, dst->height))) return;
  const int64_t originX = cx - int64_t{static_cast<int32_t>(static_cast<float>(dst->width) * scale / 2)};
  const int64_t originY = cy - int64_t{static_cast<int32_t>(static_cast<float>(dst->height) * scale / 2)};
  if (scale - 1.0f < 0.00001f && 1.0f - scale < 0.00001f) {
    // No scaling: the rows of the rect, copied, within the source.
    for (int32_t j = 0; j < dst->height; ++j) {
      const auto y = static_cast<int32_t>(std::clamp<int64_t>(originY + j, 0, src->height - 1));
      const auto x = static_cast<int32_t>(std::clamp<int64_t>(originX, 0, std::max(src->width - dst->width, 0)));
      MMemCpy(dst->data + static_cast<ptrdiff_t>(j) * dst->widthStep,
              src->data + static_cast<ptrdiff_t>(y) * src->widthStep + x, std::min(dst->width, src->width));
    }
    return;
  }
  const auto* sums = static_cast<const int32_t*>(static_cast<const void*>(integral->data));
  portiva::face_detect::AreaResize(work, sums, integral->width, src->height + 1, src->width + 1, dst->data,
                                   dst->widthStep, dst->width, dst->height, scale, originX, originY);
}

namespace fd = portiva::face_detect;

void NNResize_fixZoomLevel(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t dstWidth,
                           int32_t dstHeight, int32_t step) {
  fd::ZoomLumaPlane<fd::PlaneLuma>(dst, dstPitch, src, srcPitch, 0, 0, step, dstWidth, dstHeight);
}

// The YUYV frame zoom with chroma on the even rows instead of the odd ones.
void ZoomFDYUV_YUV422(const uint8_t* src, int32_t srcPitch, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                      int32_t lumaPitch, int32_t chromaPitch, int32_t dstWidth, int32_t dstHeight, int32_t step) {
  fd::ZoomPacked<fd::YuyvLuma>(dstY, dstU, dstV, srcPitch, step, lumaPitch, src, dstWidth, dstHeight, chromaPitch,
                               {1, 3, false, true, 0});
}

void fpqf_GetHaarEdgeSumMap(const qfImage* src, qfImage* sum, qfImage* edge, qfImage* edgeSum, int32_t box) {
  fpqf_qfIntegral(src, sum, nullptr);
  const auto* S = static_cast<const int32_t*>(static_cast<const void*>(sum->data));
  const int32_t row = sum->widthStep / 4;
  const auto rect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    return S[y * row + x] - S[y * row + x + w] - S[(y + h) * row + x] + S[(y + h) * row + x + w];
  };
  for (int32_t y = 0; y < src->height; ++y) {
    uint8_t* out = edge->data + static_cast<ptrdiff_t>(y) * edge->widthStep;
    for (int32_t x = 0; x < src->width; ++x) {
      out[x] = 0;
      // Two boxes side by side and two stacked, meeting at the pixel; the stronger rise is the edge.
      if (x < box || y < box || x + box > src->width || y + box > src->height) continue;
      const int32_t across = rect(x, y - box, box, 2 * box) - rect(x - box, y - box, box, 2 * box);
      const int32_t down = rect(x - box, y, 2 * box, box) - rect(x - box, y - box, 2 * box, box);
      const int32_t strength = std::max(across, down) >> 4;
      if (strength > 0) out[x] = static_cast<uint8_t>(std::min(strength, 255));
    }
  }
  fpqf_qfIntegral(edge, edgeSum, nullptr);
}
