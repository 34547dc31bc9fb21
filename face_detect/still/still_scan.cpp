// The still detection scan: a pyramid of scales from the largest face down, one, three or four roll rotations per
// scale, the five sparse cascades over a grid of window positions the skin mask allows, and the grouping, merging
// and verification after each rotation. The first scales (large faces) run each cascade with a two-stage
// prefilter; the smaller ones with a three-stage prefilter that hands promising windows on to the next scale,
// every second small scale evaluating only those.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/image/still_zoom.h"
#include "face_detect/still/face_merging.h"
#include "face_detect/still/still_detector.h"

namespace portiva::face_detect {
namespace {

// Dividing the factor by 1.2 makes the level larger and the face sought smaller: a window of 20
// pixels covers about 20 * factor pixels of the detection image, so 60 at factor 3 and 50 at
// factor 2.5.
constexpr double kStep = 1.0 / 1.2;
constexpr int32_t kWindow = 20;
constexpr int32_t kPadding = 10;
constexpr int32_t kSmallestUnpadded = 25;
constexpr int32_t kWidestScan = 511;
constexpr int32_t kSparseScaleIndex = 4;  // the last (smallest) of the five window areas
constexpr int32_t kLargePrefilterStages = 2;
constexpr int32_t kSmallPrefilterStages = 3;
constexpr int32_t kHandOnStage = -6;  // windows rejected this late or later go on to the next scale

// A window position packs its top left corner as y * 512 + x, so 1029 is column 5 of row 2. Adding
// 1 moves one pixel to the right and adding 512 one row down.
int32_t ColumnOf(int32_t pos) { return pos & 0x1ff; }
int32_t RowOf(int32_t pos) { return pos >> 9; }

// Holds references into the detector's engine and face list, so both must outlive the scan. Nearly
// all state that passes from scale to scale lives in the engine, not here.
class StillScan {
 public:
  StillScan(hMemMgr mem, QFD_DETECTOR* d, QFD_FACEPROC callback, void* param)
      : mem_(mem), e_(*d->engine), list_(*d->list), result_(d->result), callback_(callback), param_(param) {}

  void Run();

 private:
  // Number of entries the scan allows itself in one positions array. The grid and the windows kept
  // behind it share that room, so each writer subtracts what is already in use.
  int32_t Capacity() const { return (std::max(e_.detWidth, 45) + 1) * (std::max(e_.detHeight, 45) + 1); }
  void UpdateMaxFaceFactor();
  void PrepareScale();
  void BuildGrid(qfSparseCandidate* list, int32_t* count);
  void ScaleFacesToLevel();
  bool InFoundFace(int32_t pos) const;
  // Tests that the whole window fits into the level. Positions moved by a neighbour step or
  // carried over from the previous scale need this, because BuildGrid did not bound them.
  bool InsideScale(int32_t pos) const {
    return ColumnOf(pos) + kWindow <= e_.scaledWidth && RowOf(pos) + kWindow <= e_.scaledHeight && pos >= 0;
  }
  void ScanLarge(int32_t c, int32_t r);
  void ScanSmall(int32_t c, int32_t r);
  void Push(const qfSparseCandidate& w, const qfSparseCandidate* next, qfSparseCascade* cascade, int32_t score,
            int32_t c, int32_t r);
  bool CandidateRect(int32_t pos, int32_t* x, int32_t* y, int32_t* size) const;
  // Evaluates windows with the adjacency rule: a window right after a rejected one is not tried.
  int32_t FirstPass(qfSparseCascade* cascade, const qfSparseCandidate* in, int32_t count, int32_t r,
                    qfSparseCandidate* out, int32_t room, bool skipFlat);
  qfSparseCandidate* SurvivorSlot(int32_t r, int32_t c) const;
  void StepFactor(int32_t r, bool locked);

  hMemMgr mem_;
  QFD_ENGINE& e_;
  QFD_FACELIST& list_;
  QFD_FACERES* result_;
  QFD_FACEPROC callback_;
  void* param_;
  // Set for each scale by PrepareScale. While it is true, window positions count from the corner
  // of the grey frame, and CandidateRect has to take the frame off again.
  bool padded_ = false;
  int32_t validSum_ = 0;
};

// Raises the smallest factor as wider faces turn up, so that the scan ends once windows fall below
// 0.4 of the widest face. A face 100 pixels wide gives 100 * 0.4 / 20 = 2, the factor at which a
// window covers 40 pixels. The limit never goes down here.
void StillScan::UpdateMaxFaceFactor() {
  for (int32_t i = 0; i < list_.count; ++i) {
    const int32_t width = list_.rects[i][2] - list_.rects[i][0] + 1;
    if (width > e_.widestFace) {
      e_.widestFace = width;
      const auto least = static_cast<double>(static_cast<float>(width * 0.4 * 0.05));
      if (least > e_.minFactor) e_.minFactor = least;
    }
  }
}

// The order matters: the zoom reads the scaled size set just before it, the integral image needs
// the finished and framed level 0, and levels 1 to 3 are computed from that integral.
void StillScan::PrepareScale() {
  const double f = e_.factor;
  e_.scaledWidth = static_cast<int32_t>(e_.detWidth / f);
  e_.scaledHeight = static_cast<int32_t>(e_.detHeight / f);
  e_.currentFactor = static_cast<float>(f);
  e_.factorQ10 = static_cast<int32_t>(f * 1024);
  ZoomFDAndToGray_YUV422(&e_, &list_, 0);
  qfImage* level = e_.levels[0];
  padded_ = e_.scaledWidth < kSmallestUnpadded || e_.scaledHeight < kSmallestUnpadded;
  if (padded_) {
    // Small images move inside a grey frame, so that windows fit around faces at their edges.
    const int32_t w = e_.scaledWidth;
    const int32_t h = e_.scaledHeight;
    const int32_t pitch = level->widthStep;
    // Rows move from the bottom up because each one lands 10 rows lower; going from the top down
    // would overwrite rows that have not been moved yet.
    for (int32_t y = h - 1; y >= 0; --y) {
      std::memmove(level->data + (y + kPadding) * pitch + kPadding, level->data + y * pitch, static_cast<size_t>(w));
    }
    for (int32_t y = 0; y < h + 2 * kPadding; ++y) {
      uint8_t* row = level->data + y * pitch;
      if (y < kPadding || y >= h + kPadding) {
        std::memset(row, 128, static_cast<size_t>(w) + 2 * kPadding);
      } else {
        std::memset(row, 128, kPadding);
        std::memset(row + kPadding + w, 128, kPadding);
      }
    }
    // From here on the scaled size includes the frame, so a level of 22 x 30 is scanned as 42 x
    // 50.
    e_.scaledWidth += 2 * kPadding;
    e_.scaledHeight += 2 * kPadding;
  }
  // A survivors-only scale computes no new window variances, since its windows bring their invStd
  // along from the scale before, so the integral of squares is left out.
  uint32_t* squares = e_.survivorsOnly != 0 ? nullptr : static_cast<uint32_t*>(static_cast<void*>(e_.sqSum->data));
  iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(
      level->data, level->widthStep, static_cast<uint16_t*>(static_cast<void*>(e_.sum16->data)), e_.sum16->widthStep,
      squares, e_.sqSum->widthStep, e_.scaledWidth, e_.scaledHeight);
  for (int32_t k = 1; k <= 3; ++k) {
    fpqf_ComputeimgpyramidbasedonIntegral(e_.levels[k], e_.sum16, e_.scaledWidth, e_.scaledHeight, k, 0, 0);
  }
}

// Lists the windows row by row in rising position order, which the adjacency rule in FirstPass
// depends on.
void StillScan::BuildGrid(qfSparseCandidate* out, int32_t* count) {
  const int32_t q = e_.factorQ10;
  // Up to factor 1.8 (1843.2 / 1024) the grid advances by 1.5 pixels, above it by 1. With
  // rounding, the coarser step visits 0, 2, 3, 5, 6 and so on, so some windows are still direct
  // neighbours.
  const int32_t step = q <= 1843.2 ? 0x600 : 0x400;
  const int32_t yMax = e_.scaledHeight - kWindow;
  const int32_t xMax = e_.scaledWidth - kWindow;
  const qfImage* mask = e_.skinMask;
  const int32_t capacity = Capacity();
  // Clamps to the nearest mask cell, so that a window centre lying in the grey frame takes the
  // value at the image edge.
  auto maskAt = [&](int32_t row, int32_t column) {
    row = std::min(std::max(row, 0), mask->height - 1);
    column = std::min(std::max(column, 0), mask->width - 1);
    return mask->data[row * mask->widthStep + column];
  };
  *count = 0;
  for (int32_t j = 0; j * step <= yMax * 1024; ++j) {
    const int32_t y = (512 + j * step) >> 10;
    if (padded_ && y + kPadding >= e_.scaledHeight - 5) break;
    for (int32_t i = 0; i * step <= xMax * 1024; ++i) {
      const int32_t x = (512 + i * step) >> 10;
      if (padded_ && x + kPadding >= e_.scaledWidth - 5) break;
      // The mask is looked up under the window's centre at half the detection resolution, hence
      // the shift by 11 instead of 10. At factor 2 without a frame, the window at x 5, y 3 has its
      // centre at 30, 26 in the detection image and reads mask column 15, row 13. With a frame,
      // the centre offset and the frame width cancel out in the row.
      const uint8_t m = padded_ ? maskAt((q * y) >> 11, ((q * kPadding) >> 11) + ((q * (x - kPadding)) >> 11))
                                : maskAt((q * (y + kPadding)) >> 11, ((q * kPadding) >> 11) + ((q * x) >> 11));
      if (m == 0) continue;
      // When the array is full, the remaining windows of this scale are dropped.
      if (*count >= capacity) return;
      out[(*count)++] = {y * 512 + x, 0};
    }
  }
}

// Rebuilds the list of known faces in level coordinates, leaving out those not marked valid. At
// factor 2 the multiplier is 512, so a face spanning 100 to 199 becomes x 50 with width 50.
void StillScan::ScaleFacesToLevel() {
  fpqf_qfClearSeq(e_.found);
  const auto k = static_cast<int32_t>(1024.0f / e_.currentFactor);
  for (int32_t i = 0; i < list_.count; ++i) {
    if (list_.valid[i] == 0) continue;
    const int32_t* r = list_.rects[i];
    const QFD_CANDIDATE face{
        0, 0, (r[0] * k) >> 10, (r[1] * k) >> 10, ((r[2] - r[0] + 1) * k) >> 10, ((r[3] - r[1] + 1) * k) >> 10, 0};
    fpqf_qfSeqPush(e_.found, &face, mem_);
  }
}

bool StillScan::InFoundFace(int32_t pos) const {
  // The padding constant serves here as half the window size: the test is whether the window's
  // centre lies strictly inside a face, not whether the two overlap.
  const int32_t cx = ColumnOf(pos) + kPadding;
  const int32_t cy = RowOf(pos) + kPadding;
  bool inside = false;
  ForEachSeqElem(e_.found, [&](uint8_t* p) {
    const auto* f = static_cast<const QFD_CANDIDATE*>(static_cast<const void*>(p));
    inside = inside || (f->x < cx && cx < f->x + f->w && f->y < cy && cy < f->y + f->h);
  });
  return inside;
}

// Turns a window into a square in detection coordinates, rounding to the nearest pixel. Without a
// frame it always succeeds.
bool StillScan::CandidateRect(int32_t pos, int32_t* x, int32_t* y, int32_t* size) const {
  const int32_t q = e_.factorQ10;
  const int32_t px = ColumnOf(pos);
  const int32_t py = RowOf(pos);
  if (!padded_) {
    *x = (q * px + 512) >> 10;
    *y = (q * py + 512) >> 10;
    *size = (q * kWindow + 512) >> 10;
    return true;
  }
  // With a frame, the square can reach outside the detection image and is clipped; the shorter
  // remaining side becomes the size. At factor 2, column 4 gives x0 = -12 and a right edge of 28,
  // so x is 0 and the size at most 28. Squares left with less than 20 pixels are refused.
  const int32_t x0 = (q * (px - kPadding) + 512) >> 10;
  const int32_t y0 = (q * (py - kPadding) + 512) >> 10;
  const int32_t s = (q * kWindow + 512) >> 10;
  const int32_t right = std::min(x0 + s, e_.detWidth - 1);
  const int32_t bottom = std::min(y0 + s, e_.detHeight - 1);
  *x = std::max(x0, 0);
  *y = std::max(y0, 0);
  *size = std::min(right - *x, bottom - *y);
  return *size >= kWindow;
}

void StillScan::Push(const qfSparseCandidate& w, const qfSparseCandidate* next, qfSparseCascade* cascade, int32_t score,
                     int32_t c, int32_t r) {
  int32_t x = 0, y = 0, size = 0;
  if (!CandidateRect(w.pos, &x, &y, &size)) return;
  // The second field packs cascade and rotation as c + 16 * r, so cascade 2 at rotation 3 is
  // stored as 50.
  const QFD_CANDIDATE cand{score, c + 16 * r, x, y, size, size, 1};
  if (fpqf_qfSeqPush(e_.candidates, &cand, mem_) == nullptr) return;
  // A face is normally found by two overlapping windows: the right neighbour, else the one below.
  const bool nextIsRight = next != nullptr && next->pos == w.pos + 1;
  for (const int32_t pos : {w.pos + 1, w.pos + 512}) {
    if (pos == w.pos + 1 && nextIsRight) continue;
    if (!InsideScale(pos)) continue;
    // The neighbour borrows this window's invStd instead of having its own computed. It has not
    // been through the prefilter, so it runs from stage 0.
    const qfSparseCandidate neighbour{pos, w.invStd};
    int32_t neighbourScore = 0;
    if (runSparseClassifier_32shift(cascade, &neighbour, r, &neighbourScore, 0) > 0) {
      if (CandidateRect(pos, &x, &y, &size)) {
        const QFD_CANDIDATE second{neighbourScore, c + 16 * r, x, y, size, size, 1};
        fpqf_qfSeqPush(e_.candidates, &second, mem_);
      }
      return;
    }
  }
}

int32_t StillScan::FirstPass(qfSparseCascade* cascade, const qfSparseCandidate* in, int32_t count, int32_t r,
                             qfSparseCandidate* out, int32_t room, bool skipFlat) {
  int32_t previous = -1;
  int32_t previousResult = 0;
  int32_t passed = 0;
  const bool known = e_.found->total > 0;
  for (int32_t k = 0; k < count; ++k) {
    const qfSparseCandidate& w = in[k];
    if (skipFlat && w.invStd == 0) continue;
    if (known && InFoundFace(w.pos)) continue;
    // Only evaluated windows update previous. If 5 is rejected, 6 is skipped, but 7 is tried
    // because it is 2 away from 5. A window that passes lets its right neighbour be tried as well.
    if (!(w.pos - previous > 1 || previousResult > 0)) continue;
    int32_t score = 0;
    const int32_t result = runSparseClassifier_32shift(cascade, &w, r, &score, 0);
    previous = w.pos;
    previousResult = result;
    // Windows that pass after the room has run out are still evaluated, which keeps the adjacency
    // rule intact, but they are not stored.
    if (result > 0 && passed < room) out[passed++] = w;
  }
  return passed;
}

void StillScan::ScanLarge(int32_t c, int32_t r) {
  qfSparseCascade* cascade = e_.sparse[c];
  // Large scales keep one grid per rotation, whereas small scales share the grid in positions[0].
  qfSparseCandidate* grid = e_.positions[r - 1];
  const int32_t count = e_.gridCount[r - 1];
  ScaleFacesToLevel();
  const int32_t stages = cascade->nStages;
  // Lowering the stage count makes the classifier stop after the prefilter. The real count must be
  // back before the second loop, which resumes at stage 2 and has to run to the end, as do the
  // neighbour tests in Push.
  cascade->nStages = std::min(stages, kLargePrefilterStages);
  qfSparseCandidate* passed = grid + count;
  const int32_t n = FirstPass(cascade, grid, count, r, passed, Capacity() - count, false);
  cascade->nStages = stages;
  for (int32_t k = 0; k < n; ++k) {
    int32_t score = 0;
    if (runSparseClassifier_32shift(cascade, &passed[k], r, &score, kLargePrefilterStages) > 0) {
      Push(passed[k], k + 1 < n ? &passed[k + 1] : nullptr, cascade, score, c, r);
    }
  }
}

// Survivors lie behind the grid in positions[0], ordered by rotation and then by cascade, and are
// found by summing the counts before them. With a grid of 300, rotation 1 counts of 4, 0, 2, 0, 1
// and 3 survivors for cascade 0 of rotation 2, cascade 1 of rotation 2 starts at 310. The counts
// before a slot must therefore be final when it is used.
qfSparseCandidate* StillScan::SurvivorSlot(int32_t r, int32_t c) const {
  qfSparseCandidate* slot = e_.positions[0] + e_.gridCount[0];
  for (int32_t rr = 0; rr < r - 1; ++rr) {
    for (int32_t cc = 0; cc < 5; ++cc) slot += e_.survivors[rr][cc];
  }
  for (int32_t cc = 0; cc < c; ++cc) slot += e_.survivors[r - 1][cc];
  return slot;
}

void StillScan::ScanSmall(int32_t c, int32_t r) {
  qfSparseCascade* cascade = e_.sparse[c];
  ScaleFacesToLevel();
  qfSparseCandidate* slot = SurvivorSlot(r, c);
  const int32_t room = Capacity() - static_cast<int32_t>(slot - e_.positions[0]);
  if (e_.survivorsOnly == 0) {
    const int32_t stages = cascade->nStages;
    cascade->nStages = std::min(stages, kSmallPrefilterStages);
    const int32_t n = FirstPass(cascade, e_.positions[0], e_.gridCount[0], r, slot, room, true);
    cascade->nStages = stages;
    int32_t handedOn = 0;
    for (int32_t k = 0; k < n; ++k) {
      // A copy is needed because the survivors are compacted into the same slot, and the write
      // below may hit this very entry. It never reaches entry k + 1, so the next window is still
      // intact when Push looks at it.
      const qfSparseCandidate w = slot[k];
      int32_t score = 0;
      const int32_t result = runSparseClassifier_32shift(cascade, &w, r, &score, kSmallPrefilterStages);
      if (result > 0) Push(w, k + 1 < n ? &slot[k + 1] : nullptr, cascade, score, c, r);
      if (result > 0 || result <= kHandOnStage) {
        // The same face at the next, 1.2 times finer scale: the position times 1.2 (Q16), plus 2.
        const int32_t x = ((ColumnOf(w.pos) * 0x13333 + 0x8000) >> 16) + 2;
        // The added 2 keeps the window's centre in place: (y + 10) * 1.2 - 10 = 1.2 * y + 2. Row
        // 50 has its centre at 60, which becomes 72, so the new row is 62.
        const int32_t y = ((RowOf(w.pos) * 0x13333 + 0x8000) >> 16) + 2;
        slot[handedOn++] = {y * 512 + x, w.invStd};
      }
    }
    // Only the entries handed on are counted, so the next cascade's slot starts right behind them
    // and reuses the space of the rejected windows.
    e_.survivors[r - 1][c] += handedOn;
    return;
  }
  // The counts of the previous scale locate the same slots again. The windows resume after the
  // prefilter stages, and some may have been moved past the edge of this level, hence the
  // InsideScale test.
  const int32_t n = e_.survivors[r - 1][c];
  const bool known = e_.found->total > 0;
  for (int32_t k = 0; k < n; ++k) {
    const qfSparseCandidate& w = slot[k];
    if (!InsideScale(w.pos) || (known && InFoundFace(w.pos))) continue;
    int32_t score = 0;
    if (runSparseClassifier_32shift(cascade, &w, r, &score, kSmallPrefilterStages) > 0) {
      Push(w, k + 1 < n ? &slot[k + 1] : nullptr, cascade, score, c, r);
    }
  }
}

void StillScan::StepFactor(int32_t r, bool locked) {
  e_.factor *= kStep;
  // Below the threshold the flag flips at each step, so full grids and survivors-only scales
  // alternate.
  if (e_.factor <= e_.thresholdFactor) e_.survivorsOnly ^= 1;
  bool none = true;
  // Once the rotation is locked, only its own survivors will be scanned, so those of other
  // rotations do not justify a scale.
  if (locked) {
    for (int32_t c = 0; c < 5; ++c) none = none && e_.survivors[r - 1][c] == 0;
  } else {
    for (const auto& row : e_.survivors) {
      for (int32_t v : row) none = none && v == 0;
    }
  }
  // A survivors-only scale without survivors would find nothing, so it is stepped over and the one
  // after it gets a full grid: from factor 6 the scan goes past 5 to about 4.17.
  if (e_.survivorsOnly == 1 && none) {
    e_.survivorsOnly = 0;
    e_.factor *= kStep;
  }
}

void StillScan::Run() {
  const int32_t mode = e_.orientMode;
  const int32_t passes = mode == 8 ? 4 : (mode == 2 ? 3 : 1);
  // Modes 3 to 6 fix the rotation to 1 to 4.
  if (mode >= 3 && mode <= 6) e_.rotation = mode - 2;
  std::memset(e_.survivors, 0, sizeof(e_.survivors));
  std::memset(e_.gridCount, 0, sizeof(e_.gridCount));
  e_.survivorsOnly = 0;
  // Without a preset threshold, the first two scales count as large: starting at 12 the threshold
  // is about 8.33, so 12 and 10 are large. A preset value is divided by 1.2 three times instead,
  // so 17.28 becomes 10.
  e_.thresholdFactor = e_.thresholdFactor > 0.0 ? e_.thresholdFactor / 1.2 / 1.2 / 1.2 : e_.factor / 1.2 / 1.2;
  const bool searching = mode == 2 || mode == 8;
  do {
    UpdateMaxFaceFactor();
    int32_t r = e_.rotation;
    // Packed positions keep x in 9 bits and the scan integrals are 512 columns wide, so a scale whose image is wider
    // (near the factor 1 at creation scales above 24) is stepped over without a scan.
    if (static_cast<int32_t>(e_.detWidth / e_.factor) <= kWidestScan) {
      PrepareScale();
      const double f = e_.factor;
      const bool large = f > e_.thresholdFactor;
      // The factor comes from repeated multiplication and the threshold from division, so they are
      // compared with a relative tolerance rather than for equality.
      const bool lastLarge = std::fabs(f - 1.2 * e_.thresholdFactor) <= 1e-12 * f;
      const bool locked = e_.orientLock != 0;
      const int32_t count = searching && !locked ? passes : 1;
      for (int32_t p = 0; p < count; ++p) {
        r = searching && !locked ? p + 1 : e_.rotation;
        e_.rotation = r;
        const int32_t yMax = e_.scaledHeight - kWindow;
        const int32_t xMax = e_.scaledWidth - kWindow;
        if (large) {
          if (yMax >= 0 && xMax >= 0) {
            for (int32_t& v : e_.survivors[r - 1]) v = 0;
            for (qfSparseCascade* s : e_.sparse) qfSetImagesForSparseClassifierCascade(s, 1.0, 0);
            BuildGrid(e_.positions[r - 1], &e_.gridCount[r - 1]);
            // One call serves all five cascades, because the variance term is stored with each
            // window in the shared list.
            fpqf_ComputeSparseInvVar_32shift(e_.sparse[0], kSparseScaleIndex, e_.positions[r - 1], e_.gridCount[r - 1]);
            for (int32_t c = 0; c < 5; ++c) {
              ScanLarge(c, r);
              // Large scales group after each cascade; small scales group once, after all five
              // have added their candidates.
              FDGroupCandidates(mem_, e_.candidates, e_.groups[r - 1], r, e_.scratch);
            }
          }
          if (lastLarge && ((mode >= 3 && mode <= 7) || (mode == 8 && r == 4) || (mode == 2 && r == 3) ||
                            e_.groups[r - 1]->total != 0)) {
            // A single flip here is undone by StepFactor when the factor reaches the threshold, so
            // the first small scale starts with a full grid.
            e_.survivorsOnly ^= 1;
          }
        } else {
          bool scan = true;
          // When several rotations are searched, the first one builds the grid and the others
          // reuse it, so rotation 1 has to come first. A lone or locked rotation builds its own.
          if (e_.survivorsOnly == 0 && (r == 1 || locked || !searching)) {
            if (yMax < 0 || xMax < 0) {
              scan = false;
            } else {
              for (qfSparseCascade* s : e_.sparse) qfSetImagesForSparseClassifierCascade(s, 1.0, 0);
              // The counts of all rotations are cleared, not just the current one, because
              // SurvivorSlot adds up those of earlier rotations.
              std::memset(e_.survivors, 0, sizeof(e_.survivors));
              BuildGrid(e_.positions[0], &e_.gridCount[0]);
              fpqf_ComputeSparseInvVar_32shift(e_.sparse[0], kSparseScaleIndex, e_.positions[0], e_.gridCount[0]);
            }
          }
          if (scan) {
            for (int32_t c = 0; c < 5; ++c) ScanSmall(c, r);
            FDGroupCandidates(mem_, e_.candidates, e_.groups[r - 1], r, e_.scratch);
          }
        }
        FDMergeGroupsToFaces(&list_, &e_, e_.groups[r - 1], e_.scratch, mem_, result_, callback_, param_);
        FDVerifyNewFaces(mem_, &list_, &e_);
        if (searching) {
          // The sum runs on across rotations and scales; only whether it is zero matters.
          for (int32_t i = 0; i < list_.count; ++i) validSum_ += list_.valid[i];
          if (validSum_ != 0 && list_.count != 0 && e_.orientLock == 0) {
            // The first face fixes the rotation for the rest of the scan; the rotation it was found in is kept.
            e_.orientLock = 1;
            break;
          }
        }
      }
    }
    if (e_.orientLock != 0) {
      StepFactor(e_.rotation, true);
    } else {
      if (searching) e_.rotation = 1;
      StepFactor(r, false);
    }
  } while (e_.minFactor <= e_.factor);
}

}  // namespace

// Returns 0 after a completed scan and 4 if a sequence could not be created. The working sequences
// are cleared and their pointers reset on both paths, so nothing in the engine refers to them
// after the storage is released.
int32_t fpqf_qfHaarDetectObjects(hMemMgr mem, QFD_DETECTOR* d, qfMemStorage* storage, QFD_FACEPROC callback,
                                 void* param) {
  QFD_ENGINE& e = *d->engine;
  e.groupId = 1;
  auto make = [&]() { return fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QFD_CANDIDATE), storage, mem); };
  e.candidates = make();
  e.found = make();
  for (int32_t i = 0; i < e.faceCapacity; ++i) d->list->valid[i] = 0;
  e.scratch = make();
  bool ok = e.candidates != nullptr && e.found != nullptr && e.scratch != nullptr;
  for (qfSeq*& g : e.groups) ok = ok && (g = make()) != nullptr;
  for (qfSeq*& s : e.spare) ok = ok && (s = make()) != nullptr;
  int32_t result = 4;
  if (ok) {
    StillScan scan(mem, d, callback, param);
    scan.Run();
    // Runs once, after the last scale, when the face list holds the results of all rotations and
    // scales.
    FinalRegrouping(mem, d->list, &e, d->result, callback, param);
    result = 0;
  }
  for (qfSeq** seq : {&e.candidates, &e.found, &e.scratch}) {
    fpqf_qfClearSeq(*seq);
    *seq = nullptr;
  }
  for (qfSeq*& g : e.groups) {
    fpqf_qfClearSeq(g);
    g = nullptr;
  }
  for (qfSeq*& s : e.spare) {
    fpqf_qfClearSeq(s);
    s = nullptr;
  }
  fpqf_qfReleaseMemStorage(&e.storage, mem);
  return result;
}

}  // namespace portiva::face_detect

// Mode 1 turns the input image into the grey base and the skin mask; mode 0 then zooms that base
// to one pyramid level, so mode 1 must have run first. Any other mode, a null engine or an
// unusable size returns 2.
int32_t ZoomFDAndToGray_YUV422(QFD_ENGINE* e, QFD_FACELIST* /*list*/, int32_t mode) {
  namespace fd = portiva::face_detect;
  if (e == nullptr) return 2;
  if (mode == 0) {
    if (e->scaledWidth < 1 || e->scaledHeight < 1 || e->detWidth < 2 || e->detHeight < 2) return 2;
    qfImage* level = e->levels[0];
    // Each level is drawn directly from the base rather than from the level before, so resampling
    // losses do not add up over the scales.
    fd::StillZoomPlane(level->data, level->widthStep, e->scaledWidth, e->scaledHeight, e->base->data,
                       e->base->widthStep, e->detWidth, e->detHeight, fd::StillStep(e->factor));
    return 0;
  }
  if (mode != 1 || e->image == nullptr || !fd::IsStillFormat(e->format) || e->imageWidth < 2 || e->imageHeight < 2) {
    return 2;
  }
  const QSVL_OFFSCREEN& image = *e->image;
  // BuildGrid skips only cells that are 0, so presetting 1 lets windows through wherever the mask
  // is not written afterwards.
  std::memset(e->skinMask->data, 1,
              static_cast<size_t>(e->skinMask->height) * static_cast<size_t>(e->skinMask->widthStep));
  fd::StillSource source;
  source.luma = image.ppu8Plane[0];
  source.pitch = image.pi32Pitch[0];
  source.width = e->imageWidth;
  source.height = e->imageHeight;
  source.chromaU = image.ppu8Plane[1];
  source.chromaV = image.ppu8Plane[2];
  source.chromaPitch = image.pi32Pitch[1];
  source.chromaVPitch = image.pi32Pitch[2];
  // The step here comes from the ratio between input and detection image, not from the scan factor
  // that mode 0 uses.
  const bool read = fd::StillGrayAndSkin(e->format, e->base->data, e->base->widthStep, e->detWidth, e->detHeight,
                                         source, e->skinMask->data, e->skinMask->widthStep, fd::StillStep(e->ratio));
  return read ? 0 : 2;
}
