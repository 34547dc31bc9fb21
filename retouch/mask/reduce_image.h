// Integer-factor reduction of interior images into packed Y, U, V (or, for Y0 U Y1 V, the same layout).
#pragma once

#include <cstdint>

#include "portiva/retouch_kit.h"

namespace portiva::retouch {

// Destination pixel (x, y) comes from the source box of fx x fy pixels at (x fx, y fy); the destination's size
// drives the loops and the source must cover it.
void ReduceImage(const MR31Img& source, MR31Img& dst, int32_t fx, int32_t fy);

// The packed 4:2:2 paths leave an odd last column unwritten; this copies its left neighbour into it.
void FillOddLastColumn(const MR31Img& source, MR31Img& dst);

}  // namespace portiva::retouch
