// The compiled-in gradient tables (made by tools/tables/landmark_gradients):
// hypot: entry a + 256 b is round(sqrt(a^2 + b^2)) for a, b in 0..255;
// orientation: entry dy * 511 + dx + 255 is round(atan2(dy, dx)) in degrees, dy in 0..255, dx in -255..255.
#pragma once

#include <cstdint>

#include "portiva/landmark.h"

namespace portiva::landmark {

constexpr int kHypotEntries = 65536;
constexpr int kOrientationEntries = 256 * 511;

const uint16_t* HypotTable();
const uint16_t* OrientationTable();

// Gradients of the interior pixels that lie in both output images; each is addressed with its own width.
void Gradients(const fot_image& src, fot_image& mag, fot_image& ori, const uint16_t* orientation);

}  // namespace portiva::landmark
