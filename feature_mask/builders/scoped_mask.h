// A work area mask that gives its pixels back on every return.
#pragma once

#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {

class ScopedAreaMask {
 public:
  explicit ScopedAreaMask(hMemMgr mem) : mem_(mem) {}
  ~ScopedAreaMask() { qfmAreaMaskRelease(mem_, &mask); }
  ScopedAreaMask(const ScopedAreaMask&) = delete;
  ScopedAreaMask& operator=(const ScopedAreaMask&) = delete;
  int32_t Create(const qfmRect& rect) { return qfmAreaMaskCreate(mem_, &mask, &rect); }

  qfmAreaMask mask{};

 private:
  hMemMgr mem_;
};

}  // namespace portiva::feature_mask
