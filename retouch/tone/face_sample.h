// The face sample of auto skin tone: the largest face's box, rounded down to multiples of 4 and reduced by the mask
// scale into packed Y, U, V, each reduced pixel paired with the skin-mask byte at the same reduced position.
#pragma once

#include <cstdint>

#include "portiva/retouch_kit.h"

namespace portiva::retouch {

class FaceSample {
 public:
  FaceSample() = default;
  FaceSample(const FaceSample&) = delete;
  FaceSample& operator=(const FaceSample&) = delete;
  ~FaceSample();

  // 0 with the sample taken or the face rejected (taken() tells), or the image creation's code. A face outside
  // the image, empty, or smaller than one mask pixel either way is rejected.
  int32_t Take(hMemMgr pool, const MR31Img& image, const MR31Rect* faces, int32_t count, const MR31Mask& mask,
               int32_t scale);

  bool taken() const { return reduced_.u.buffer.pu8Data != nullptr; }
  int32_t width() const { return reduced_.i32Width; }
  int32_t height() const { return reduced_.i32Height; }
  // Y, U, V of reduced pixel (x, y).
  const uint8_t* Pixel(int32_t x, int32_t y) const {
    return reduced_.u.buffer.pu8Data + static_cast<intptr_t>(y) * reduced_.u.buffer.i32Pitch + 3 * x;
  }
  // The skin-mask byte paired with it (0 where the given mask is smaller than the image it belongs to).
  uint8_t MaskAt(int32_t x, int32_t y) const;

 private:
  hMemMgr pool_ = nullptr;
  MR31Img reduced_{};
  const MR31Mask* mask_ = nullptr;
  int32_t mask_x_ = 0;
  int32_t mask_y_ = 0;
};

}  // namespace portiva::retouch
