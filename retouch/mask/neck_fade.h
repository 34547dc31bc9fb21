// The neck attenuation of the still skin mask.
#pragma once

#include <cstdint>

#include "portiva/retouch.h"

namespace portiva::retouch {

// Caps the skin region below one face's chin line by a ramp; the record holds the 95-point layout (image pixels),
// the mask is the image divided by scale. 0, or -201 when the fill's memory cannot be had.
int32_t FadeNeck(hMemMgr pool, MR31Mask& mask, const MR31Outline95& record, int32_t image_width, int32_t image_height,
                 int32_t scale);

}  // namespace portiva::retouch
