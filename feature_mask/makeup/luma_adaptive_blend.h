// The luma-adaptive blend by mask, for a fast layout or (FastLayout::kNone) through the pixel access.
#pragma once

#include <cstdint>

#include "feature_mask/makeup/fast_layouts.h"
#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {

// yuv: the colour as a YUV value; level in Q8; mode flags 1 adapt the level to the area's mean luma, 2 weigh each
// pixel by its own luma, 4 shift luma by the colour's gap to the mean. Nothing for level 0 or an empty area.
void LumaAdaptiveBlend(QFM_IMAGE* image, FastLayout layout, const qfmAreaMask& mask, uint32_t yuv, int32_t level,
                       uint32_t mode);

}  // namespace portiva::feature_mask
