#pragma once

#include <cstdint>

#include "portiva/reshape.h"

namespace portiva::reshape {

// Brightens the nose bridge and darkens its sides inside one nose region. 0 done (also when the three masks are
// empty), 3 for a format other than YUV, 4 when the masks or a blur's scratch cannot be had: the image is then
// left unchanged.
int32_t HighlightNose(hMemMgr pool, mcvParallelEngine engine, KLV_WARP* warp, KLV_EXP_REGION* region, int32_t angle);

}  // namespace portiva::reshape
