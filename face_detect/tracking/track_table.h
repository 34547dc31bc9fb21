// The track table's small utilities: compaction, overlap with other tracks, dropping tracks, the observation record
// kept for smoothing, the histogram mode of a face window and the dark-scene clean-up.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// Moves the tracks with plState set to the front of slots 0..n - 1 (holes filled from the end) and sets the count.
void fpqf_CompactTracks(QMFPQF_TRACKS* tracks, int32_t n);

// 1 when rect, scaled by the Q10 factor k, overlaps no other found track by more than a third of its own area.
int32_t fpqf_IsRectFreeOfTracks(const int32_t* rect, const QMFPQF_TRACKS* tracks, int32_t i, int32_t k);

// Forgets track i's detection state and gives its histogram slot back; the slot itself stays occupied until the
// next compaction.
void DropTrack(QMFPQF_TRACKS* tracks, int32_t i);

// Clears every per-track state array over all N slots and empties the table; settings stay.
void DropAllTracks(QMFPQF_TRACKS* tracks, int32_t maxFace);

// Track i takes a new rectangle: the previous observation moves back and the current one becomes the rectangle the
// track held until now.
void UpdateObservation(QMFPQF_TRACKS* tracks, int32_t i);

// The observation record of a new track at (left, top) of size w x h.
void StartObservation(QMFPQF_TRACKS* tracks, int32_t i, int32_t left, int32_t top, int32_t w, int32_t h);

inline void SetRect(QMFPQF_TRACKS* tracks, int32_t i, int32_t l, int32_t t, int32_t r, int32_t b) {
  tracks->prcRect[i][0] = l;
  tracks->prcRect[i][1] = t;
  tracks->prcRect[i][2] = r;
  tracks->prcRect[i][3] = b;
}

// Centre ((l + r + 1) >> 1, (t + b + 1) >> 1) and side r - l + 1 of an inclusive rectangle.
inline int32_t CentreX(const int32_t* rect) { return (rect[0] + rect[2] + 1) >> 1; }
inline int32_t CentreY(const int32_t* rect) { return (rect[1] + rect[3] + 1) >> 1; }
inline int32_t Side(const int32_t* rect) { return rect[2] - rect[0] + 1; }

// plHold above these drops a track followed only by colour (the limits are in effect never reached).
inline constexpr int32_t kHoldLimit = 536870911;
inline constexpr int32_t kHoldLimitConfirmed = 1073741822;
inline bool HoldExpired(const QMFPQF_TRACKS& tracks, int32_t i) {
  return tracks.plHold[i] > (tracks.plConfirmed[i] != 0 ? kHoldLimitConfirmed : kHoldLimit);
}

// Clips an inclusive rectangle to a width x height image.
inline void ClipRect(int32_t* rect, int32_t width, int32_t height) {
  if (rect[0] < 0) rect[0] = 0;
  if (rect[1] < 0) rect[1] = 0;
  if (rect[2] >= width) rect[2] = width - 1;
  if (rect[3] >= height) rect[3] = height - 1;
}

// The inclusive intersection area of two inclusive rectangles when they overlap strictly on both axes, else 0.
int32_t StrictOverlapArea(const int32_t* a, const int32_t* b);

}  // namespace portiva::face_detect
