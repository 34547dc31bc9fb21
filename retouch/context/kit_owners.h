// Owners of the kit's masks and images made for one call: the destructor releases them through the pool they came
// from, so an early return cannot leak.
#pragma once

#include "portiva/retouch_kit.h"

namespace portiva::retouch {

class OwnedMask {
 public:
  explicit OwnedMask(hMemMgr pool) : pool_(pool) {}
  OwnedMask(const OwnedMask&) = delete;
  OwnedMask& operator=(const OwnedMask&) = delete;
  ~OwnedMask() {
    if (mask.pu8Data != nullptr) MR31MaskRelease(pool_, &mask);
  }
  // 0, or the creation's code (nothing is then owned).
  int32_t Create(int32_t width, int32_t height) {
    const int32_t code = MR31MaskCreate(pool_, &mask, width, height);
    if (code != 0) mask = MR31Mask{};
    return code;
  }

  MR31Mask mask{};

 private:
  hMemMgr pool_;
};

class OwnedImage {
 public:
  explicit OwnedImage(hMemMgr pool) : pool_(pool) {}
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() {
    if (image.u.buffer.pu8Data != nullptr) MR31ImgRelease(pool_, &image);
  }
  // A single-buffer image; 0, or the creation's code (nothing is then owned).
  int32_t Create(uint32_t format, int32_t width, int32_t height) {
    const int32_t code = MR31ImgCreate(pool_, &image, format, width, height);
    if (code != 0) image = MR31Img{};
    return code;
  }

  MR31Img image{};

 private:
  hMemMgr pool_;
};

}  // namespace portiva::retouch
