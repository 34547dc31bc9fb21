// Luma extraction and 2:1 down-sampling of packed YUYV frames.
#include <cstddef>
#include <cstdint>

#include "platform/kernel_region.h"
#include "portiva/image_kernels.h"

namespace {

// An 8-byte group is two macropixels: Y0 U0 Y1 V0 Y2 U1 Y3 V1.
constexpr int32_t kGroupBytes = 8;

}  // namespace

extern "C" {

int32_t mcvExtract_Y_From_YUYV(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t srcPitch,
                               int32_t dstPitch) {
  if (src == nullptr || dst == nullptr) return -1;
  if (width < 8 || height < 0) return -2;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * srcPitch;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    for (int32_t x = 0; x < width; ++x) out[x] = in[2 * x];
  }
  return 0;
}

// The group count comes in the argument the rectangle form uses as the U pitch; the output rows are packed.
int32_t mcvResizeYUYVtoI422HDownSampleby2(const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
                                          uint8_t* dstY, int32_t /*pitchY*/, uint8_t* dstU, int32_t groupCount,
                                          uint8_t* dstV, int32_t /*pitchV*/) {
  if (!src || !dstY || !dstU || !dstV) return -1;
  if (width < 0 || height < 0 || groupCount < 0) return -2;
  for (int32_t r = 0; r < height / 2; ++r) {
    const uint8_t* in = src + 2 * static_cast<ptrdiff_t>(r) * srcPitch;
    uint8_t* y = dstY + 2 * static_cast<ptrdiff_t>(r) * groupCount;
    uint8_t* u = dstU + static_cast<ptrdiff_t>(r) * groupCount;
    uint8_t* v = dstV + static_cast<ptrdiff_t>(r) * groupCount;
    for (int32_t g = 0; g < groupCount; ++g) {
      const uint8_t* group = in + kGroupBytes * g;
      y[2 * g] = group[0];
      y[2 * g + 1] = group[4];
      u[g] = group[1];
      v[g] = group[3];
    }
  }
  return 0;
}

int32_t mcvResizeYUYVtoI422HDownSampleby2WithRect(const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
                                                  uint8_t* dstY, int32_t pitchY, uint8_t* dstU, int32_t pitchU,
                                                  uint8_t* dstV, int32_t pitchV, const mcvRect* rect) {
  namespace pf = portiva::platform;
  if (!src || !dstY || !dstU || !dstV) return -1;
  if (width < 0 || height < 0) return -2;
  portiva::core::Rect region;
  const pf::RegionCheck check = pf::RegionOf(rect, width / 4, height / 2, &region);
  if (check == pf::RegionCheck::kOutside) return -2;
  if (check == pf::RegionCheck::kEmpty) return 0;
  const int32_t left = region.left & ~1;
  const int32_t right = region.right - 1;
  // An odd right edge reads one group fewer than the rectangle spans, as hosts have always received it.
  const int32_t groups = ((right + 2) & ~1) - 1 - left;
  for (int32_t r = region.top; r < region.bottom; ++r) {
    const uint8_t* in = src + 2 * static_cast<ptrdiff_t>(r) * srcPitch + kGroupBytes * left;
    uint8_t* y = dstY + static_cast<ptrdiff_t>(r) * pitchY + left;
    uint8_t* u = dstU + static_cast<ptrdiff_t>(r) * pitchU + left;
    uint8_t* v = dstV + static_cast<ptrdiff_t>(r) * pitchV + left;
    for (int32_t g = 0; g < groups; ++g) {
      const uint8_t* group = in + kGroupBytes * g;
      y[g] = group[0];
      u[g] = group[1];
      v[g] = group[3];
    }
  }
  return 0;
}

}  // extern "C"
