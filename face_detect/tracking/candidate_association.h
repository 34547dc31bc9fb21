// What the detections of a frame mean for the track table: each new detection is grouped with an earlier one of the
// same face; merged pairs are taken by the tracks whose rectangles hold them, swallowed around them, or start new
// tracks; at the end of a full detection the single detections left over are resolved against the tracks.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// Two square detections show one face: centres (x + (w >> 1), y + (w >> 1)) within a quarter of the larger side on
// both axes, and the larger side less than 1.5 times the smaller. Both engines group by it.
constexpr bool SameFaceSquares(int32_t ax, int32_t ay, int32_t aw, int32_t bx, int32_t by, int32_t bw) {
  const int32_t larger = aw > bw ? aw : bw;
  const int32_t smaller = aw > bw ? bw : aw;
  const int32_t q = larger >> 2;
  const int32_t dx = (ax + (aw >> 1)) - (bx + (bw >> 1));
  const int32_t dy = (ay + (aw >> 1)) - (by + (bw >> 1));
  return dx <= q && -dx <= q && dy <= q && -dy <= q && larger < ((3 * smaller) >> 1);
}

// Groups the newest record of seq with the latest earlier one of the same face, numbering groups from *nextId; true
// with the merged pair in *merged when the two formed one. frontalRule: the pair takes the frontal cascade unless the
// other scores 30 more (the association), else the earlier record's cascade.
bool GroupNewestCandidate(qfSeq* seq, int32_t* nextId, bool frontalRule, QMFPQF_CAND* merged);

// How much two rectangles must overlap to join one cluster: den x (overlap area) > num x (the area of either).
struct OverlapShare {
  int32_t num;
  int32_t den;
};
inline constexpr OverlapShare kTrackShare{1, 2};

// Clusters the rectangles of `from` (half-open, areas less than 5 times apart, overlapping by the share) and pushes
// one per cluster into `to`: the most detections, then the higher score, except that upright faces of side 24 or
// less take the later one. labels: scratch for one i32 per record.
void PushRepresentatives(hMemMgr mem, const qfSeq* from, qfSeq* to, int32_t* labels, int32_t orientCode,
                         OverlapShare share);
// Pushes into `to` the rectangles of `from` that no more than 4 times larger one contains.
void PushUncontained(hMemMgr mem, const qfSeq* from, qfSeq* to);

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
