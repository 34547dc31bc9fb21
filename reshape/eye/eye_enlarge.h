// The eye enlargement behind its exported entries, for the road that knows how far its views reach.
#pragma once

#include <cstdint>

#include "portiva/reshape.h"

namespace portiva::reshape {

// The columns and rows from the corner of a work region's view that an eye warp may read and write. The final clamp
// rounds a work region and its eye regions apart, so at the image's right or bottom edge an eye region can end up to
// three pixels past its work region; the eye is cut to the reach. A view that a caller hands in reaches its own size
// alone, since it may be a tight copy of the work region; the views of KLV_Transform's in-place road lie in the whole
// image and reach its edges, which the clamp keeps every eye inside.
struct ViewReach {
  int32_t width;
  int32_t height;
};

// The reach of a caller's view, and of its destination view when one is given.
ViewReach ReachOf(const QSVL_OFFSCREEN& src, const QSVL_OFFSCREEN* dst);

// KLV_DoBigEye, each eye cut to `reach`.
int32_t EnlargeEyes(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, ViewReach reach);

}  // namespace portiva::reshape
