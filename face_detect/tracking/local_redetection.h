// Local re-detection between full detections: a small window image is cut around a track at the track's scale and
// searched in up to five zoom passes with one cascade (switching once between frontal and yaw); the tracks that are
// not re-detected this way are followed by colour.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// 1 when track i was found again around centre (cx, cy) with side `size` (input pixels, or detection pixels when
// detCoords is 1) and updated, else 0.
int32_t fpqf_DetectInRect(hMemMgr mem, qfSparseCascade* cascade, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t i,
                          int32_t cx, int32_t cy, int32_t size, int32_t detCoords);

// The cascade a track was found with.
qfSparseCascade* TrackCascade(const QMFPQF_CTX& ctx, int32_t cascadeIndex);

// The engine takes the format (for windows cut straight from the frame).
bool IsTrackingFormat(int32_t format);

}  // namespace portiva::face_detect
