// Seed fills that report a failed allocation: the builders must not mistake an unfilled mask for a result. The
// exported fills answer their counts only.
#pragma once

#include <cstdint>

#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {

struct FillResult {
  int32_t count;
  int32_t code;  // 0, or -201 when the stack could not be had
};

FillResult SpanFill(hMemMgr mem, const qfmMask& src, const qfmMask& dst, qfmRect* rect, int32_t x, int32_t y,
                    qfmPixelOp op, int32_t ref, qfmPixelOp set_op, int32_t fill);
// 0, or -201 with the mask unchanged.
int32_t InvertRegion(hMemMgr mem, const qfmMask& mask, int32_t x, int32_t y);

}  // namespace portiva::feature_mask
