// One table of the layouts the retouch and feature-mask components share with the host's descriptor.
#include "framework/reset/component_images.h"

#include <cstdint>

namespace portiva::framework {
namespace {

// Re-codes the host's image descriptor for the retouch and feature-mask components and leaves the
// pixels where they are. Both conversions look up the host's format through Find in one table, so
// a layout needs one row that carries both components' codes. The results hold the caller's own
// plane pointers, so they are good only as long as those pixels are.
struct LayoutCodes {
  uint32_t host;
  uint32_t retouch;
  bool packed;
  uint32_t feature_mask;
};
constexpr LayoutCodes kLayouts[] = {
    {QSVL_FMT_Y1VY0U, QMR_FMT_Y1VY0U, true, QFM_FMT_Y1VY0U},
    {QSVL_FMT_YUYV, QMR_FMT_YUYV, true, QFM_FMT_YUYV},
    {QSVL_FMT_NV12, QMR_FMT_YUV420LP, false, QFM_FMT_YUV420LP},
    {QSVL_FMT_NV21, QMR_FMT_YUV420VU, false, QFM_FMT_YUV420VU},
    {QSVL_FMT_I420, QMR_FMT_YUV420PLANAR, false, QFM_FMT_YUV420PLANAR},
    {QSVL_FMT_I422H, QMR_FMT_YUV422PLANAR, false, QFM_FMT_YUV422PLANAR},
    {QSVL_FMT_LPI422H, QMR_FMT_YUV422LP, false, QFM_FMT_YUV422LP},
    {QSVL_FMT_YUV444PLANAR, QMR_FMT_YUV444PLANAR, false, QFM_FMT_YUV444PLANAR},
};

const LayoutCodes* Find(uint32_t host) {
  for (const LayoutCodes& codes : kLayouts) {
    if (codes.host == host) return &codes;
  }
  return nullptr;
}

}  // namespace

QMR_IMAGE Img2WorkImg(const QSVL_OFFSCREEN* image) {
  QMR_IMAGE out{};
  if (!image) return out;
  out.i32Width = image->i32Width;
  out.i32Height = image->i32Height;
  const LayoutCodes* codes = Find(image->u32Format);
  // The size is already set here, so an unknown layout still comes back with its width and height.
  if (!codes) return out;
  out.u32Format = codes->retouch;
  // A packed layout has its pixels in plane 0 alone: QSVL_FMT_YUYV ends here, while QSVL_FMT_NV12
  // goes on to the plane loop.
  if (codes->packed) {
    out.u.buffer.i32Pitch = image->pi32Pitch[0];
    out.u.buffer.pu8Data = image->ppu8Plane[0];
    return out;
  }
  for (int32_t k = 0; k < 4; ++k) {
    out.u.planes.ai32Pitch[k] = image->pi32Pitch[k];
    out.u.planes.apu8Plane[k] = image->ppu8Plane[k];
  }
  return out;
}

QSVL_OFFSCREEN FeatureMaskImageOf(const QSVL_OFFSCREEN* image) {
  if (!image) return QSVL_OFFSCREEN{};
  QSVL_OFFSCREEN out = *image;
  if (const LayoutCodes* codes = Find(image->u32Format)) out.u32Format = codes->feature_mask;
  return out;
}

}  // namespace portiva::framework
