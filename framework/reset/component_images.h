// The caller's image as the retouch and feature-mask components read it, without copying pixels.
#pragma once

#include "portiva/feature_mask.h"
#include "portiva/offscreen.h"
#include "portiva/retouch.h"

namespace portiva::framework {

// The retouch image: packed layouts in single-buffer form, planar ones with all four planes; format number 0 and no
// planes for a layout the retouch component does not take, and for a null image.
QMR_IMAGE Img2WorkImg(const QSVL_OFFSCREEN* image);
// The descriptor with its format re-coded for the feature masks; other codes stay. Zeroed for a null image.
QSVL_OFFSCREEN FeatureMaskImageOf(const QSVL_OFFSCREEN* image);

}  // namespace portiva::framework
