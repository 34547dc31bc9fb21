// The top engine's sliders turned into framework levels.
#pragma once

#include <cstdint>

namespace portiva::framework {

// The soften level of a preview frame for soften slider s: rises from 16 at s = 15 to 90 at s = 65, never above 90.
int32_t PreviewSoftenLevel(int32_t s);
// The soften level of a capture: s + 20, at most 100; 0 for a slider below 1.
int32_t CaptureSoftenLevel(int32_t s);
// The three tuning values clamped, compared as unsigned numbers (so -1 gives the upper bound).
void ClampTuning(int32_t tuning[3]);

}  // namespace portiva::framework
