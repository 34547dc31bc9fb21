// Back-projection of a luma-chroma histogram onto an I422H image, into its fourth plane.
#include <cstddef>
#include <cstdint>

#include "platform/kernel_region.h"
#include "portiva/image_kernels.h"
#include "portiva/memory.h"

namespace {

// 8 luma bins of 32 levels, 32 U and 32 V bins of 8 levels; the low byte of the entry is the value.
uint8_t Project(const uint32_t* histogram, uint8_t y, uint8_t u, uint8_t v) {
  return static_cast<uint8_t>(histogram[(y >> 5) * 1024 + (u >> 3) * 32 + (v >> 3)] & 0xFF);
}

bool Accepts(const QSVL_OFFSCREEN* image, const uint32_t* histogram) {
  return image != nullptr && histogram != nullptr && image->u32Format == QSVL_FMT_I422H && image->ppu8Plane[0] &&
         image->ppu8Plane[1] && image->ppu8Plane[2] && image->ppu8Plane[3];
}

const uint8_t* RowOf(const QSVL_OFFSCREEN& image, int plane, int32_t y) {
  return image.ppu8Plane[plane] + static_cast<ptrdiff_t>(y) * image.pi32Pitch[plane];
}

}  // namespace

extern "C" {

// Each 2 x 2 block takes the value of its top-left pixel; an odd last row is computed alone rather than written
// past the plane.
int32_t mcvCalcHistBackProject_I422H(QSVL_OFFSCREEN* image, const uint32_t* histogram) {
  if (!Accepts(image, histogram)) return -1;
  const int32_t width = image->i32Width;
  const int32_t height = image->i32Height;
  uint8_t* out_plane = image->ppu8Plane[3];
  const ptrdiff_t out_pitch = image->pi32Pitch[3];
  for (int32_t y = 0; y < height; y += 2) {
    const uint8_t* luma = RowOf(*image, 0, y);
    const uint8_t* u = RowOf(*image, 1, y);
    const uint8_t* v = RowOf(*image, 2, y);
    uint8_t* out = out_plane + y * out_pitch;
    for (int32_t n = 0; n < width / 2; ++n) out[2 * n] = out[2 * n + 1] = Project(histogram, luma[2 * n], u[n], v[n]);
    if (y + 1 < height && width > 0) MMemCpy(out + out_pitch, out, static_cast<uint32_t>(width));
  }
  return 0;
}

int32_t mcvCalcHistBackProject_I422HWithRect(QSVL_OFFSCREEN* image, const uint32_t* histogram, const mcvRect* rect) {
  namespace pf = portiva::platform;
  if (!Accepts(image, histogram)) return -1;
  const int32_t width = image->i32Width;
  const int32_t height = image->i32Height;
  portiva::core::Rect region;
  const pf::RegionCheck check = pf::RegionOf(rect, width, height, &region);
  if (check == pf::RegionCheck::kOutside || width < 0 || height < 0) return -2;
  uint8_t* out_plane = image->ppu8Plane[3];
  const ptrdiff_t out_pitch = image->pi32Pitch[3];
  MMemSet(out_plane, 0, static_cast<uint32_t>(out_pitch * height));
  if (check == pf::RegionCheck::kEmpty) return 0;
  for (int32_t y = region.top; y < region.bottom; ++y) {
    const uint8_t* luma = RowOf(*image, 0, y);
    const uint8_t* u = RowOf(*image, 1, y);
    const uint8_t* v = RowOf(*image, 2, y);
    uint8_t* out = out_plane + y * out_pitch;
    for (int32_t x = region.left; x < region.right; ++x) out[x] = Project(histogram, luma[x], u[x >> 1], v[x >> 1]);
  }
  return 0;
}

}  // extern "C"
