// Level steps of the block pyramids that the strip pyramids reuse, each starting no earlier than a plane position
// (the tile's load point) and leaving the mirror fill to the caller.
#pragma once

#include <cstdint>

#include "portiva/retouch_kit.h"

namespace portiva::retouch_kit {

// Level 0 of one channel (the luma alone when luma_only) from the image, from plane position (from_x, from_y).
void LoadLevel0From(MR31CB* block, const MR31Img& image, int32_t channel, bool luma_only, int32_t from_x,
                    int32_t from_y);
// The block's valid area to the image.
void StoreLevel0(MR31CB* block, const MR31Img& image, int32_t channel, bool luma_only);
// The 2:1 reduce of `fine` into `coarse` and the Laplacian of `gauss` against `coarse`, from the given position.
void ReduceFrom(const MR31CB& fine, MR31CB* coarse, int32_t from_x, int32_t from_y);
void LaplacianFrom(MR31CB* lap, const MR31CB& gauss, const MR31CB& coarse, int32_t from_x, int32_t from_y);

}  // namespace portiva::retouch_kit
