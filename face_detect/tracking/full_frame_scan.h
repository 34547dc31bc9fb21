// The full-frame sparse scan of a full-detection frame: scales from the largest face down, up to four orientations,
// a grid of windows per scale filtered by the search mask and a four-block brightness test, the window loop with
// its neighbour pruning and its carry-over of promising windows to the next finer scale, and the work budget. Every
// accepted window is associated with the tracks at once, so faces found early narrow the rest of the scan.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// Work units (weak classifiers) a frame without tracks may spend.
inline constexpr uint32_t kScanWorkBudget = 1183000;

// Weak classifiers evaluated by a window: entry 0 a window that passes, entry j + 1 one rejected at stage j.
extern const int32_t qf_workload[15];
// trunc(16 sqrt(i)), i = 0..255.
extern const uint8_t qfSquareRootTable[256];
// The integer square root of v by qfSquareRootTable (-1 for a negative v).
int32_t TableSquareRoot(int32_t v);

// restrict != 0 scans inside rcCentral, 0 the four bands outside it; startScale is the largest scale. Always 0.
int32_t fpqf_ScanFullFrame(QMFPQF_CTX* ctx, hMemMgr mem, int32_t restrict, QMFPQF_TRACKS* tracks, QFT_FACERES* res,
                           QMFPQF_PROGRESSPROC announce, void* announceParam, double startScale);

// Clears pCandSeq and replays orientation o's end-of-scan store through the association.
void fpqf_ReplayStoredCandidates(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t o, QFT_FACERES* res);
// Copies the live candidates of pCandSeq into orientation o's end-of-scan store (up to 2 N).
void fpqf_StoreScanCandidates(QMFPQF_CTX* ctx, int32_t o);

// The twelve pre-filter points of orientation o as entry offsets from a window's corner in the 256-wide sum image.
void fpqf_SetPrefilterCorners(int32_t* corners, int32_t o);
// The two pre-filter tests of the window at `pos`: eyes no brighter than the cheeks, and (unless skipped) a bridge
// between the eyes at least as bright as the band's mean.
bool PassesPrefilter(const uint16_t* sum, int32_t pos, const int32_t* corners, bool skipSecondTest);

}  // namespace portiva::face_detect
