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
// A packed colour 0x00BBGGRR from two 0..100 sliders: `tone` picks a colour on a warm curve, `shade` pulls it toward
// a cool target below 50 and a warm one above. Both compare as unsigned numbers; a tone outside 0..100 gives black.
// Nothing in the top engine calls it.
uint32_t ConvertColor(int32_t tone, int32_t shade);

}  // namespace portiva::framework
