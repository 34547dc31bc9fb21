// Following a track by its colour when the detector misses it: back-projection of the track's face likelihood, mean
// shift toward its centre of mass, and a histogram intersection that decides whether the face is still there.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// rect: track i's rectangle in full-view pixels, replaced when the track moved by more than one pixel. 1 when the
// colour check passes, 0 when the track is lost.
int32_t fpqf_TrackByColour(QMFPQF_TRACKS* tracks, int32_t* rect, int32_t slot, QMFPQF_CTX* ctx, int32_t i,
                           int32_t cascade);

// The colour step of one track that the detector did not find: 1 when track i moved (plState 1, hits and hold
// counted, observation updated), 0 when it was dropped. squareIfStill: a track that did not move keeps the square
// about its centre instead of its rectangle rounded through the full view.
int32_t FollowTrackByColour(QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t i, bool squareIfStill);

// Colour step for every track, then duplicate removal and compaction.
void fpqf_TrackAllByColour(QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx);

// 2 x (inclusive overlap) exceeds either area of two inclusive rectangles whose areas differ by less than 5 times.
bool SameFaceRects(const int32_t* a, const int32_t* b);

}  // namespace portiva::face_detect
