// The full-detection frame (fpqf_qfSparseDetectObjects_TwoScale for the full view, _FineScale for the mid, crop and
// quadrant views, both exported) and the placing of pending groups by the output priority.
#pragma once

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// Puts the pending groups into the track table: into free slots, else in place of the track farthest from the
// image centre (priority 1, 3) or the smallest (priority 2) when the group is nearer or larger.
void fpqf_PlacePendingCandidates(const qfSeq* groups, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx);

}  // namespace portiva::face_detect
