#include "platform/coded_image_storage.h"

#include "platform/mask_morphology.h"

namespace portiva::platform {

int32_t CreateCodedImage(hMemMgr memory, core::CodedImage* image, uint32_t format, int32_t width, int32_t height) {
  core::ImageGeometry geometry;
  if (width < 0 || height < 0 || !core::GeometryOf(format, width, height, &geometry)) {
    return core::kImageUnknownFormat;
  }
  uint8_t* block = AllocatePixels(memory, geometry.bytes);
  if (block == nullptr) return kImageOutOfMemory;
  image->format = format;
  image->width = width;
  image->height = height;
  uint8_t* next = block;
  for (int32_t k = 0; k < geometry.planes; ++k) {
    image->plane[k] = next;
    image->pitch[k] = geometry.pitch[k];
    next += static_cast<size_t>(geometry.pitch[k]) * static_cast<size_t>(geometry.rows[k]);
  }
  return core::kImageOk;
}

void ReleaseCodedImage(hMemMgr memory, core::CodedImage* image) {
  if (image == nullptr || image->plane[0] == nullptr) return;
  ReleasePixels(memory, image->plane[0]);
  image->plane[0] = nullptr;
}

}  // namespace portiva::platform
