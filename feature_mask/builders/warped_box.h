// The output of a template builder: the box that a w x h template covers through its two triangles' maps, raised
// to the image's top and left edge (the right and bottom may pass the image), created and cleared.
#pragma once

#include <algorithm>

#include "feature_mask/image/convert.h"
#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {

// 0 with out->pData null when the box is empty; else the creation's code.
inline int32_t CreateWarpedBox(hMemMgr mem, int32_t w, int32_t h, const int32_t* upper_src, const int32_t* upper_dst,
                               const int32_t* lower_src, const int32_t* lower_dst, qfmAreaMask* out) {
  const qfmRect whole{0, 0, w, h};
  qfmRect a{}, b{}, box{};
  qfmDeformRectByThreePts(&a, &whole, upper_src, upper_dst);
  qfmDeformRectByThreePts(&b, &whole, lower_src, lower_dst);
  qfmRectUnion(&box, &a, &b);
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  if (box.left >= box.right || box.top >= box.bottom) {
    out->pData = nullptr;
    return kOk;
  }
  if (const int32_t r = qfmAreaMaskCreate(mem, out, &box); r != kOk) return r;
  qfmAreaMaskSet(out, 0);
  return kOk;
}

}  // namespace portiva::feature_mask
