// Work records that give their blocks back on every return.
#pragma once

#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {

// Ties the blocks of a mask or a curve to a scope: the destructor releases them through the memory
// manager kept from construction, and copying is deleted so that two holders cannot release the
// same blocks.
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

class ScopedCurve {
 public:
  explicit ScopedCurve(hMemMgr mem) : mem_(mem) {}
  ~ScopedCurve() { qfmReleaseCurve(mem_, &curve); }
  ScopedCurve(const ScopedCurve&) = delete;
  ScopedCurve& operator=(const ScopedCurve&) = delete;

  // Starts zeroed, because the destructor hands it to the release call even when nothing was
  // filled in.
  qfmCurve curve{};

 private:
  hMemMgr mem_;
};

}  // namespace portiva::feature_mask
