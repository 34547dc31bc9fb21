// Motion cues: the absolute difference of two frames, and the smaller of the middle frame's two differences.
#include <cstddef>
#include <cstdint>

#include "platform/kernel_region.h"
#include "portiva/image_kernels.h"
#include "portiva/memory.h"

namespace portiva::platform {
namespace {

// Subtracts the smaller from the larger, so the result fits a byte without wrapping: 10 and 250
// give 240.
uint8_t AbsDiff(uint8_t a, uint8_t b) { return a > b ? static_cast<uint8_t>(a - b) : static_cast<uint8_t>(b - a); }

// The middle frame f1 comes after f2, in the exported calls' argument order; the callers fill this
// by position, so reordering fields would swap frames silently.
struct Frames {
  const uint8_t* f0;
  ptrdiff_t pitch0;
  const uint8_t* f2;
  ptrdiff_t pitch2;
  const uint8_t* f1;
  ptrdiff_t pitch1;
  uint8_t* out;
  ptrdiff_t out_pitch;
};

void ThreeFrameDiff(const Frames& f, const core::Rect& r) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* a = f.f0 + y * f.pitch0;
    const uint8_t* c = f.f2 + y * f.pitch2;
    const uint8_t* middle = f.f1 + y * f.pitch1;
    uint8_t* out = f.out + y * f.out_pitch;
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint8_t before = AbsDiff(middle[x], a[x]);
      const uint8_t after = AbsDiff(middle[x], c[x]);
      // The minimum asks the middle frame to differ from both others. Values 10, 90, 12 in time
      // order give 80 and 78, so 78; values 10, 90, 85 give 80 and 5, so 5.
      out[x] = before < after ? before : after;
    }
  }
}

}  // namespace
}  // namespace portiva::platform

namespace pf = portiva::platform;

extern "C" {

int32_t mcvGetMotionCue(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height, int32_t pitch,
                        uint8_t* out) {
  if (a == nullptr || b == nullptr || out == nullptr) return -1;
  // A zero size succeeds here with nothing written, whereas the three-frame calls refuse it.
  if (width < 0 || height < 0) return -2;
  for (int32_t y = 0; y < height; ++y) {
    // One pitch serves all three planes. The product is formed in ptrdiff_t, so a large image does
    // not overflow int32_t.
    const ptrdiff_t row = static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x) out[row + x] = pf::AbsDiff(a[row + x], b[row + x]);
  }
  return 0;
}

int32_t mcvDetectMotion3FrameDiffY(const uint8_t* f0, int32_t pitch0, const uint8_t* f2, int32_t pitch2,
                                   const uint8_t* f1, int32_t pitch1, int32_t width, int32_t height, uint8_t* out,
                                   int32_t outPitch) {
  if (!f0 || !f1 || !f2 || !out) return -1;
  if (width <= 0 || height <= 0) return -2;
  pf::ThreeFrameDiff({f0, pitch0, f2, pitch2, f1, pitch1, out, outPitch}, portiva::core::Rect::OfSize(width, height));
  return 0;
}

int32_t mcvDetectMotion3FrameDiffYWithRect(const uint8_t* f0, int32_t pitch0, const uint8_t* f2, int32_t pitch2,
                                           const uint8_t* f1, int32_t pitch1, int32_t width, int32_t height,
                                           uint8_t* out, int32_t outPitch, const mcvRect* rect) {
  if (!f0 || !f1 || !f2 || !out) return -1;
  if (width <= 0 || height <= 0) return -2;
  portiva::core::Rect region;
  const pf::RegionCheck check = pf::RegionOf(rect, width, height, &region);
  // Refused before the clearing below, so a rectangle reaching outside the image leaves the output
  // as it was.
  if (check == pf::RegionCheck::kOutside) return -2;
  // Row by row with the pitch, so nothing outside the rectangle keeps an old value.
  for (int32_t y = 0; y < height; ++y)
    MMemSet(out + static_cast<ptrdiff_t>(y) * outPitch, 0, static_cast<uint32_t>(width));
  // An empty rectangle is no error: the output is all zeros across the image and the call returns
  // 0.
  if (check == pf::RegionCheck::kInside)
    pf::ThreeFrameDiff({f0, pitch0, f2, pitch2, f1, pitch1, out, outPitch}, region);
  return 0;
}

}  // extern "C"
