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

// 1/1.2 as the scale schedule steps.
inline constexpr double kScaleStep = 0.8333333333333334;

// The scales of one scan from the largest, startScale, down to 1: base scales, each followed by its carry scale
// (1.2 times finer, examining only the windows the base scale carried) when windows were carried. Above 1.728 the
// scan runs through groups 1.728, 2.4883, 3.583, 5.15978, 7.43, then 1.2, with startScale taking the place of
// the first group scale above 1.1 times it. The comparisons are with the exact doubles the steps produce.
class ScanScales {
 public:
  explicit ScanScales(double startScale);
  // Moves to the next scale to scan; false when the scan is over.
  bool Next();
  // After a scale: whether windows were carried (by the base scales' last counts) decides the next scale.
  void Step(bool carried);
  double scale() const { return s_; }
  int32_t q10() const { return q10_; }
  bool carry() const { return carry_; }

 private:
  double s0_;
  double s_;
  bool done_;
  bool jump_ = false;
  bool carry_ = false;
  int32_t q10_ = 1024;
};

// Weak classifiers evaluated by a window: entry 0 a window that passes, entry j + 1 one rejected at stage j.
extern const int32_t qf_workload[15];
// The integer square root of v by qfSquareRootTable (-1 for a negative v): the window normalisation's table root.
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
