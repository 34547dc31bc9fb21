#pragma once

#include <cstdint>

#include "portiva/reshape.h"

namespace portiva::reshape {

// Warps one expression region (pairs in region coordinates) from the warp context's source into its destination.
// 0 done, 4 when the working pairs or the row buffers cannot be had (nothing written then).
int32_t WarpExpressionRegion(hMemMgr pool, KLV_WARP* warp, KLV_EXP_REGION* region);

}  // namespace portiva::reshape
