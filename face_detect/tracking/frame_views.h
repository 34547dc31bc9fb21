// The views of a frame: the detection image (luma at detection size), its chroma planes and, on full-detection
// frames, the search mask, taken from the whole frame, the mid or crop window or a quadrant; and the full-view copy
// kept for histograms when the detection image shows another view. One routine serves every format and mode; each
// format contributes a pixel reader.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// Builds the current view (lFrameMode) of the bound frame into pDetImg, pDetU, pDetV and, on full-detection
// frames, the search mask. false for a format the engine does not take.
bool BuildFrameView(QMFPQF_CTX* ctx, const QMFPQF_TRACKS* tracks);

// The whole frame at lFullStep into pFullY, pFullU, pFullV.
bool BuildFullViewCopy(QMFPQF_CTX* ctx);

// The skin-range test of a chroma sample (u, v centred on 0) with threshold t: 1816 u <= 1437 v and
// 1437 v + 587 u >= t.
constexpr bool SkinRange(int32_t u, int32_t v, int32_t t) { return 1816 * u <= 1437 * v && 1437 * v + 587 * u >= t; }

}  // namespace portiva::face_detect
