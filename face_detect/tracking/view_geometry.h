// Where each view of the frame lies: the origin and step of the full, mid, crop and quadrant views, and the two
// transforms between detection-image and input-image pixels. The view kernels and the transforms both take their
// geometry from here, so a tracked face lands where the view shows it, to a pixel: a packed 4:2:2 frame is read from
// the first pixel of a pair, so its mid and crop views start at the even pixel at or left of an odd origin, one
// input pixel left of where the transforms place them (at most one view pixel at their steps). Its quadrant origin
// is even already.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// Frame modes (views).
inline constexpr int32_t kModeFull = 0;
inline constexpr int32_t kModeMid = 1;
inline constexpr int32_t kModeCrop = 2;
inline constexpr int32_t kModeQuadrant = 3;

struct ViewOrigin {
  int32_t x;
  int32_t y;
};

// Input pixels covered by n view pixels at a Q10 step: the last sample's offset plus one.
constexpr int32_t ViewExtent(int32_t n, int32_t step) { return n < 1 ? 0 : ((512 + (n - 1) * step) >> 10) + 1; }

// The quadrant q (bit 0 lower half, bit 1 right half) of the crop step as the format's kernel samples it, moved
// inward where the view would pass the frame's edge.
ViewOrigin QuadrantOrigin(const QMFPQF_CTX& ctx, int32_t quadrant);

// The quadrant of the current frame: lQuadFull on a full detection, else lQuadLocal.
int32_t CurrentQuadrant(const QMFPQF_CTX& ctx);

// The mid view lies inside the frame (it does not for long sides just above the detection size).
bool MidViewFits(const QMFPQF_CTX& ctx);

}  // namespace portiva::face_detect
