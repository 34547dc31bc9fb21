/*
 * Supplies the pixel blocks of images and the scratch buffers of the box smoothing from a memory
 * handle. Pooled holds each block until CreateImage hands it to the image, which ReleaseImage
 * later undoes; SmoothBlock needs its two buffers just for the call.
 */
#include "platform/image_store.h"

#include "platform/pooled.h"

namespace portiva::platform {

ImageAlloc CreateImage(hMemMgr memory, core::Image* image, uint32_t format, int32_t width, int32_t height) {
  core::PlaneGeometry geometry;
  // A negative size is reported as an unsupported format too.
  if (width < 0 || height < 0 || !core::GeometryOf(format, width, height, &geometry)) {
    return ImageAlloc::kUnsupportedFormat;
  }
  auto block = Pooled<uint8_t[]>::MakeForOverwrite(memory, geometry.total_bytes);
  if (!block) return ImageAlloc::kOutOfMemory;
  // The image is written last, so a failed call leaves it as it was. release() moves the block's
  // ownership to plane 0.
  core::LayOutPlanes(image, format, width, height, geometry, block.release());
  return ImageAlloc::kOk;
}

void ReleaseImage(hMemMgr memory, core::Image* image) {
  if (image == nullptr) return;
  MMemFree(memory, image->plane[0]);
  image->plane[0] = nullptr;
}

bool SmoothBlock(hMemMgr memory, const uint8_t* source, int32_t source_pitch, int32_t source_kind, uint8_t* target,
                 int32_t target_pitch, int32_t target_kind, int32_t w, int32_t h, int32_t size) {
  if (size <= 0 || size > w || size > h) return true;
  auto padded = Pooled<uint8_t[]>::MakeForOverwrite(memory, core::SmoothPaddedBytes(w, h, size));
  if (!padded) return false;
  auto sums = Pooled<uint16_t[]>::MakeForOverwrite(memory, core::SmoothSumEntries(w, h, size));
  // Both buffers must exist before smoothing starts, so a failure cannot leave a half-written
  // target.
  if (!sums) return false;
  core::SmoothBlock(source, source_pitch, source_kind, target, target_pitch, target_kind, w, h, size, padded.get(),
                    sums.get());
  return true;
}

}  // namespace portiva::platform
