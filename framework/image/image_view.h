// The framework's image records as the views of core/ and back.
#pragma once

#include "core/image_ops.h"
#include "portiva/framework_image.h"
#include "portiva/offscreen.h"

namespace portiva::framework {

static_assert(sizeof(QNV_IMAGE) == sizeof(core::Image));
static_assert(sizeof(QNV_IMAGE) == sizeof(QSVL_OFFSCREEN));

// One format and one size; planes and pitches may differ.
inline bool SameGeometry(const QSVL_OFFSCREEN& a, const QSVL_OFFSCREEN& b) {
  return a.u32Format == b.u32Format && a.i32Width == b.i32Width && a.i32Height == b.i32Height;
}

// The layouts whose framework code a debug drawing knows: the framework's all fifteen, the simple interface's four
// (YUYV, I420, NV12 and NV21).
enum class DrawingLayouts { kAll, kSimpleFour };
// The framework image's format code for a host format, as a debug drawing builds its image; a format it does not
// know passes unchanged.
uint32_t DrawingCodeOf(uint32_t format, DrawingLayouts known);

template <class Record>
core::Image ToCore(const Record& image) {
  core::Image out;
  out.format = image.u32Format;
  out.width = image.i32Width;
  out.height = image.i32Height;
  for (int i = 0; i < 4; ++i) {
    out.plane[i] = image.ppu8Plane[i];
    out.pitch[i] = image.pi32Pitch[i];
  }
  return out;
}

template <class Record>
void FromCore(const core::Image& image, Record* out) {
  out->u32Format = image.format;
  out->i32Width = image.width;
  out->i32Height = image.height;
  for (int i = 0; i < 4; ++i) {
    out->ppu8Plane[i] = image.plane[i];
    out->pi32Pitch[i] = image.pitch[i];
  }
}

}  // namespace portiva::framework
