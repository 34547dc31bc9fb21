// The video soften: luma smoothing inside the skin mask by local mean and variance at quarter resolution.
#pragma once

#include <cstdint>

#include "portiva/retouch.h"
#include "portiva/retouch_kit.h"

namespace portiva::retouch {

// Smooths the destination's luma (4:2:0 layouts only) inside the context's skin mask, which it lowers in place at
// the eyes, mouth and nose. 0 also when there is nothing to do; -2, -101, -201.
int32_t CleanSimpleByMask(QMR_CONTEXT& context, const MR31Img& source, const MR31Img& destination);

// The part of a feature-exclusion mask (0 but for the drawn ellipses) that its two window-16 smoothings can
// change, clipped to the mask: smoothing only this part gives the bytes of smoothing the whole mask. Empty when
// nothing was drawn.
MR31Rect ExclusionSmoothedPart(const MR31Mask& exclusion);

}  // namespace portiva::retouch
