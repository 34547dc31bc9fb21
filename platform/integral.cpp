// Summed-area images, of a whole plane or of a rectangle inside one.
#include <cstddef>
#include <cstdint>

#include "platform/kernel_region.h"
#include "portiva/image_kernels.h"
#include "portiva/memory.h"

namespace portiva::platform {
namespace {

uint32_t* IntegralRow(uint32_t* dst, ptrdiff_t pitch_bytes, int32_t row) {
  return static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(static_cast<void*>(dst)) + row * pitch_bytes));
}

// Rows top..bottom - 1 and columns left..right - 1 of the source, into integral rows top + 1 .. bottom: each entry is
// the one above plus the running sum of its row. The sums wrap in u32.
void Accumulate(const uint8_t* src, ptrdiff_t src_pitch, uint32_t* dst, ptrdiff_t dst_pitch, const core::Rect& r) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* in = src + y * src_pitch;
    const uint32_t* above = IntegralRow(dst, dst_pitch, y);
    uint32_t* out = IntegralRow(dst, dst_pitch, y + 1);
    out[r.left] = 0;
    uint32_t sum = 0;
    for (int32_t x = r.left; x < r.right; ++x) {
      sum += in[x];
      out[x + 1] = above[x + 1] + sum;
    }
  }
}

}  // namespace
}  // namespace portiva::platform

namespace pf = portiva::platform;

extern "C" {

int32_t mcvIntegral(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch, uint32_t* dst,
                    int32_t dstPitch) {
  if (src == nullptr || dst == nullptr) return -1;
  if (width < 0 || height < 0) return -2;
  MMemSet(dst, 0, 4 * (static_cast<uint32_t>(width) + 1));
  pf::Accumulate(src, srcPitch, dst, dstPitch, portiva::core::Rect::OfSize(width, height));
  return 0;
}

int32_t mcvIntegralWithRect(const uint8_t* src, int32_t srcPitch, uint32_t* dst, int32_t dstPitch, int32_t width,
                            int32_t height, const mcvRect* rect) {
  if (src == nullptr || dst == nullptr) return -1;
  if (width < 0 || height < 0) return -2;
  portiva::core::Rect region;
  const pf::RegionCheck check = pf::RegionOf(rect, width, height, &region);
  if (check == pf::RegionCheck::kOutside) return -2;
  // Row by row with the pitch: a pitch wider than the row must not leave old bytes to be summed in.
  for (int32_t y = 0; y <= height; ++y)
    MMemSet(pf::IntegralRow(dst, dstPitch, y), 0, 4 * (static_cast<uint32_t>(width) + 1));
  if (check == pf::RegionCheck::kInside) pf::Accumulate(src, srcPitch, dst, dstPitch, region);
  return 0;
}

}  // extern "C"
