// What the detections of a frame mean for the track table: each new detection is grouped with an earlier one of the
// same face; merged pairs are taken by the tracks whose rectangles hold them, swallowed around them, or start new
// tracks; at the end of a full detection the single detections left over are resolved against the tracks.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// 1 when a and b show the same face: centres within a quarter of the larger side, sides less than 1.5 times apart.
int32_t fpqf_IsSameFace(const QMFPQF_CAND* a, const QMFPQF_CAND* b);

// The end-of-frame step on the purified single candidates: tracks take or swallow them, missed confirmed tracks are
// followed by colour, and the strong leftovers start tracks. Always 0 (ctx->bOutOfMemory tells a lost step).
int32_t fpqf_ResolveTracksAndCandidates(hMemMgr mem, qfSeq* cands, qfSeq* tmp, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx);

// Starts track `slot` from a candidate rectangle: found, one hit, confirmed, no model yet.
void StartTrack(QMFPQF_TRACKS* tracks, int32_t slot, const QMFPQF_CAND& c);

// The match value of candidate c for a track of side z: its score, lowered as its side departs from z.
int32_t MatchValue(const QMFPQF_CAND& c, int32_t z);

}  // namespace portiva::face_detect
