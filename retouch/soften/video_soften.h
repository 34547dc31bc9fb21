// The video soften: luma smoothing inside the skin mask by local mean and variance at quarter resolution.
#pragma once

#include <cstdint>

#include "portiva/retouch.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/box_smoothing.h"

namespace portiva::retouch {

// Smooths the destination's luma (4:2:0 layouts only) inside the context's skin mask, which it lowers in place at
// the eyes, mouth and nose. 0 also when there is nothing to do; -2, -101, -201.
int32_t CleanSimpleByMask(QMR_CONTEXT& context, const MR31Img& source, const MR31Img& destination);

// The part of a width x height feature-exclusion mask, 0 but inside `drawn` (the box of its ellipses), that its
// two window-16 smoothings can change, clipped to the mask: smoothing only this part gives the bytes of smoothing
// the whole mask. Empty when `drawn` is.
MR31Rect ExclusionSmoothedPart(const MR31Rect& drawn, int32_t width, int32_t height);

// The statistics job of one band (MR31FastSoftenInitJob): `form` picks the loop of the interior samples, the plain
// rule or a loop the compiler turns into vector code; both give the same bytes.
int32_t FastSoftenStatistics(MR31FastSoftenInitArg& arg, retouch_kit::KernelForm form);

}  // namespace portiva::retouch
