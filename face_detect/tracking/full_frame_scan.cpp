/*
 * Searches a frame for new faces by sliding a 20 by 20 window over rescaled copies of the
 * detection image. fpqf_ScanFullFrame runs a FrameScan, whose loop takes a scale from ScanScales,
 * builds the scaled image and its sums, and then goes through the orientations. In each
 * orientation, windows that pass the search mask and the prefilter go through the cascades, and
 * hits are grouped into tracks at once. Windows that come close are carried to the next finer
 * scale, so a base scale must be scanned before its carry scale. The passes share their state
 * through the context, which also keeps candidates for the next scan.
 */
#include "face_detect/tracking/full_frame_scan.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/cascade/square_root.h"
#include "face_detect/tracking/candidate_association.h"
#include "face_detect/tracking/local_redetection.h"
#include "face_detect/tracking/track_table.h"
#include "face_detect/tracking/view_geometry.h"

namespace portiva::face_detect {

const int32_t qf_workload[15] = {793, 3, 13, 28, 48, 78, 123, 178, 243, 318, 403, 493, 593, 693, 793};

// A start scale below 1 leaves nothing to scan, so Next returns false on the first call.
ScanScales::ScanScales(double s0) : s0_(s0), s_(s0), done_(s0 <= 0.9999999999999998) {}

// Up to a start scale of 1.728 the scale just falls by steps of 1.2. Above it, the scan begins at
// 1.728 and works through larger base scales, ending with the group at 1.2.
bool ScanScales::Next() {
  if (done_) return false;
  if (s0_ <= 1.728) {
    q10_ = static_cast<int32_t>(1024.0 * s_);
    return true;
  }
  if (jump_) {
    s_ = 1.2;
    q10_ = 1228;
    jump_ = false;
    carry_ = false;
    return true;
  }
  // The base scales of the groups above 1.728, reached again from what stepping by 1/1.2 leaves behind a base
  // scale whose carry scale was skipped.
  const double v = s_;
  // These comparisons need exact doubles: they match the very bits that repeated multiplication by
  // kScaleStep produces. Changing a base scale, the step or the way Step multiplies means
  // recomputing these constants, or a group is no longer followed by the next.
  if (v == s0_) {
    s_ = 1.728;
  } else if (v == 1.2) {
    s_ = 2.4883;
  } else if (v == 1.7279861111111114) {
    s_ = 3.583;
  } else if (v == 2.488194444444445) {
    s_ = 5.15978;
  } else if (v == 3.583180555555556) {
    s_ = 7.43;
  } else if (v == 5.159722222222222 || v == s0_ * kScaleStep) {
    s_ = 1.2;
    carry_ = false;
  }
  // Keeps the chosen scale near the start scale. With s0 4.0, 5.15978 is above 4.84, so the scan
  // goes straight to 1.2. With s0 4.5 it lies between 4.95 and 5.445, so 4.5 itself is scanned,
  // and jump_ makes the next call give 1.2.
  if (s_ > 1.21 * s0_) {
    s_ = 1.2;
    q10_ = 1228;
    jump_ = false;
    carry_ = false;
  } else if (s_ > 1.1 * s0_) {
    s_ = s0_;
    q10_ = static_cast<int32_t>(1024.0 * s0_);
    jump_ = true;
  } else {
    q10_ = static_cast<int32_t>(1024.0 * s_);
  }
  return true;
}

// Moves on by one step if windows were carried, else by two, which skips the carry scale: from
// 1.728 the next scale is 1.44 with carried windows and 1.2 without. The carry flag flips once per
// step, so it stays in line with the scale.
void ScanScales::Step(bool carried) {
  s_ *= kScaleStep;
  carry_ = !carry_;
  if (!carried) {
    s_ *= kScaleStep;
    carry_ = !carry_;
  }
  done_ = s_ < 1.0 || s_ <= 0.9999999999999998;
}

int32_t TableSquareRoot(int32_t v) { return TableRoot(v); }

namespace {

// The exact doubles of the scale schedule: the base scales of the groups above 1.728 and the values that stepping
// by 1/1.2 leaves behind a base scale whose carry scale was skipped.
constexpr double kFinestCarry = 1.2000000000000002;

// A window pass stops scanning: the budget is spent while no face is tracked.
constexpr int32_t kStop = 1;

constexpr int32_t kWindow = 20;
constexpr int32_t kPadding = 10;
// A column has to stay below 256, or it would spill into the row bits. Row 5, column 10 packs to
// 1290, which is also the index of that entry in the sum image.
constexpr int32_t kRowStride = 256;  // entries per row of the sum image, and the position packing

int32_t ColumnOf(int32_t pos) { return pos & (kRowStride - 1); }
int32_t RowOf(int32_t pos) { return pos >> 8; }

// The cost of one classifier run, looked up at 1 - result: 0 costs 3, -1 costs 13 and -12 costs
// 693. An accepted window, or a result outside the table, costs the full 793.
int32_t WorkOf(int32_t result) {
  const int32_t index = 1 - result;
  return index >= 0 && index < 15 ? qf_workload[index] : qf_workload[0];
}

// Puts the tracked faces into the pixels of the current scale as squares, with the height held in
// group. At scale 1.728 inv is 592, so a side of 60 detection pixels becomes 34. The list has to
// be rebuilt when the scale or the tracks change.
void BuildKnownFaceRects(hMemMgr mem, const QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx) {
  fpqf_qfClearSeq(ctx->pKnownFaceSeq);
  const auto inv = static_cast<int32_t>(1024.0 / ctx->dScanScale);
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    const int32_t* r = tracks->prcRect[i];
    int32_t x = 0, y = 0, side = 0;
    TransformImageCoordinatestoDetectionCoordinates((r[0] + r[2] + 1) / 2, (r[1] + r[3] + 1) / 2, Side(r), ctx, &x, &y,
                                                    &side);
    QMFPQF_CAND known{};
    known.width = known.group = (side * inv) >> 10;
    known.left = ((x - (side >> 1)) * inv) >> 10;
    known.top = ((y - (side >> 1)) * inv) >> 10;
    fpqf_qfSeqPush(ctx->pKnownFaceSeq, &known, mem);
  }
}

// Tests the window's centre, 10 pixels in from its corner, so position 1290 is tested at column
// 20, row 15. A centre exactly on a face's edge counts as outside.
bool IsInsideKnownFace(const qfSeq* seq, int32_t pos) {
  const int32_t cx = ColumnOf(pos) + kPadding;
  const int32_t cy = RowOf(pos) + kPadding;
  bool inside = false;
  ForEachSeqElem(seq, [&](uint8_t* p) {
    const auto* known = static_cast<const QMFPQF_CAND*>(static_cast<const void*>(p));
    if (known->left < cx && cx < known->left + known->width && known->top < cy && cy < known->top + known->group) {
      inside = true;
    }
  });
  return inside;
}

// One scan: the state that the passes over windows share.
class FrameScan {
 public:
  // Holds references and pointers without owning them, so the caller's objects must outlive the
  // scan.
  FrameScan(QMFPQF_CTX* ctx, hMemMgr mem, QMFPQF_TRACKS* tracks, QFT_FACERES* res, QMFPQF_PROGRESSPROC announce,
            void* announceParam)
      : ctx_(*ctx), mem_(mem), tracks_(*tracks), res_(res), announce_(announce), announceParam_(announceParam) {}

  void Run(int32_t restrict, double s0);

 private:
  void ScaleImage(double s0, double s);
  void MeasureBrightness();
  bool OrientationPasses(int32_t restrict, bool firstScale, int32_t* state);
  void CollectWindows(int32_t o, int32_t restrict);
  void CollectRect(int32_t o, const int32_t* corners, int32_t y0, int32_t y1, int32_t x0, int32_t x1, bool skipSecond);
  int32_t ScanWindows(qfSparseCascade* cascade, int32_t k, int32_t o);
  int32_t ScanCarried(qfSparseCascade* cascade, int32_t k, int32_t o);
  void EvaluateRows(qfSparseCascade* cascade, int32_t k, int32_t o, int32_t late, int32_t early, bool removals);
  void AddDetection(const QMFPQF_WINDOW* w, const QMFPQF_WINDOW* next, qfSparseCascade* cascade, int32_t score,
                    int32_t k, int32_t o);
  bool PushCandidate(int32_t pos, int32_t score, int32_t k);
  // Needed for positions that do not come from the bounded loops of CollectWindows: carried
  // windows and the neighbours tried by AddDetection. At a scan width of 100 the last valid column
  // is 80.
  bool InsideScan(int32_t pos) const {
    return ColumnOf(pos) + kWindow <= ctx_.lScanW && RowOf(pos) + kWindow <= ctx_.lScanH;
  }
  // The work adds up over the scales and orientations of one scan. As soon as a face is tracked
  // the budget no longer stops anything.
  int32_t Budget() const { return ctx_.lWorkDone > kScanWorkBudget && tracks_.lTrackCount == 0 ? kStop : 0; }

  QMFPQF_CTX& ctx_;
  hMemMgr mem_;
  QMFPQF_TRACKS& tracks_;
  QFT_FACERES* res_;
  QMFPQF_PROGRESSPROC announce_;
  void* announceParam_;
  int32_t grid_ = 1024;        // g: grid step of the window list, Q10
  int32_t neighbourStep_ = 2;  // m: distance of the partner row and of a pruned neighbour
};

// Sets the scan size and builds what the classifiers read, in a fixed order: scaled image, then
// sums, then pyramid levels 1 to 3, which are computed from the sums.
void FrameScan::ScaleImage(double s0, double s) {
  const qfImage* det = ctx_.pDetImg;
  ctx_.dScanScale = s;
  ctx_.lScanW = static_cast<int32_t>(det->width / s);
  ctx_.lScanH = static_cast<int32_t>(det->height / s);
  qfImage* level = ctx_.pPyrImg[0];
  const int32_t pitch = level->widthStep;
  // Only the scales near the start scale get a border, and only in the full view. With s0 1.728
  // the limit is 1.34, so 1.728 and 1.44 are padded and 1.2 is not.
  if (s > s0 * kScaleStep - 0.1 && ctx_.lFrameMode == kModeFull) {
    ctx_.bPadded = 1;
    const int32_t w = ctx_.lScanW + 2 * kPadding;
    const int32_t h = ctx_.lScanH + 2 * kPadding;
    // The border reads as flat grey, so windows reaching into it see no structure.
    for (int32_t y = 0; y < h; ++y)
      std::memset(level->data + static_cast<ptrdiff_t>(y) * pitch, 128, static_cast<size_t>(w));
    ZoomYUV420Y_bilinear(level->data + kPadding * pitch + kPadding, det->widthStep, ctx_.lScanScaleQ10, pitch,
                         det->data, ctx_.lScanW, ctx_.lScanH);
    // The scan size takes in the border only after the zoom, which must fill just the inner area;
    // the sums below then cover both.
    ctx_.lScanW = w;
    ctx_.lScanH = h;
  } else {
    ctx_.bPadded = 0;
    ZoomYUV420Y_bilinear(level->data, det->widthStep, ctx_.lScanScaleQ10, pitch, det->data, ctx_.lScanW, ctx_.lScanH);
  }
  // A carry scale builds no squared sums, because its windows bring their invStd from the coarser
  // scale.
  uint32_t* squares =
      ctx_.bCarryScale != 0 ? nullptr : static_cast<uint32_t*>(static_cast<void*>(ctx_.pSqSumImg->data));
  iqfIntegralImage_8u16u_32s_C1R_SPARSE_FT(
      level->data, pitch, static_cast<uint16_t*>(static_cast<void*>(ctx_.pSumImg->data)), ctx_.pSumImg->widthStep,
      squares, ctx_.pSqSumImg->widthStep, ctx_.lScanW, ctx_.lScanH);
  for (int32_t k = 1; k <= 3; ++k) {
    fpqf_ComputeimgpyramidbasedonIntegral(ctx_.pPyrImg[k], ctx_.pSumImg, ctx_.lScanW, ctx_.lScanH, k, 0, 0);
  }
}

// Sets the brightness while it is still negative, so a value of 0 or more from an earlier scale or
// frame is kept. It is the root of the mean squared pixel: a flat image of 128 has a mean square
// of 16384 and a root of about 128.
void FrameScan::MeasureBrightness() {
  if (ctx_.bToneStretched != 0 || ctx_.lFrameMode != kModeFull || ctx_.lBrightness >= 0) return;
  if (ctx_.lEnhance != 0 && ctx_.bStillMode == 0) {
    ctx_.lBrightness = 255;
    return;
  }
  // The squared sums still hold the previous scale here, so they would not match the current scan
  // size.
  if (ctx_.bCarryScale != 0) return;
  const qfImage* sq = ctx_.pSqSumImg;
  int32_t last = 0;
  // The entry at row lScanH, column lScanW is the total over the scanned area, border included.
  std::memcpy(&last, sq->data + static_cast<ptrdiff_t>(ctx_.lScanH) * sq->widthStep + 4 * ctx_.lScanW, sizeof(last));
  ctx_.lBrightness = TableSquareRoot(last < 0 ? -1 : last / (ctx_.lScanW * ctx_.lScanH));
}

// Bounds and steps are Q10, so a grid can have fractional steps: from 0 with grid_ 1536 the rows
// are 0, 2, 3, 5. Windows are appended row by row, an order EvaluateRows relies on to find runs of
// equal rows.
void FrameScan::CollectRect(int32_t o, const int32_t* corners, int32_t y0, int32_t y1, int32_t x0, int32_t x1,
                            bool skipSecond) {
  QMFPQF_WINDOW* out = ctx_.pWindows[o - 1];
  int32_t& count = ctx_.lWindowCount[o - 1];
  const qfImage* mask = ctx_.pSearchMask;
  const int32_t q = ctx_.lScanScaleQ10;
  // The mask is looked up at the window's centre. In a padded image the 10 pixels of border and
  // the 10 to the centre cancel out. The shift by 11 goes to detection pixels and halves them for
  // the mask: q 1769 and row 30 give 1769 * 40 >> 11 = 34.
  const int32_t pad = ctx_.bPadded != 0 ? 0 : kPadding;
  const auto* sum = static_cast<const uint16_t*>(static_cast<const void*>(ctx_.pSumImg->data));
  for (int32_t y = y0; y < y1; y += grid_) {
    const int32_t row = (y + 512) >> 10;
    const int32_t maskRow = std::min((q * (row + pad)) >> 11, mask->height - 1);
    const uint8_t* maskLine = mask->data + static_cast<ptrdiff_t>(maskRow) * mask->widthStep;
    for (int32_t x = x0; x < x1; x += grid_) {
      const int32_t column = (x + 512) >> 10;
      if (maskLine[std::min((q * (column + pad)) >> 11, mask->width - 1)] != 1) continue;
      const int32_t pos = row * kRowStride + column;
      if (!PassesPrefilter(sum, pos, corners, skipSecond)) continue;
      // A full list drops the remaining windows without an error.
      if (count >= ctx_.lWindowCapacity) return;
      // An invStd of 0 makes EvaluateRows skip the window, so fpqf_ComputeSparseInvVar has to run
      // over the list before it is scanned.
      out[count++] = {pos, 0};
    }
  }
}

void FrameScan::CollectWindows(int32_t o, int32_t restrict) {
  ctx_.lWindowCount[o - 1] = 0;
  const double s = ctx_.dScanScale;
  const auto inv = static_cast<int32_t>(1024.0 / s);
  const int32_t w = ctx_.lScanW;
  const int32_t h = ctx_.lScanH;
  const int32_t q = ctx_.lScanScaleQ10;
  const int32_t* central = ctx_.rcCentral;
  const bool turned = ctx_.bProfileCascades != 0 || ctx_.bRollCascades != 0;
  BuildKnownFaceRects(mem_, &tracks_, &ctx_);
  for (int32_t k : {kCascadeFrontal, kCascadeYaw60, kCascadeYawn60, kCascadeRoll30, kCascadeRolln30}) {
    qfSetImagesForSparseClassifierCascade(TrackCascade(ctx_, k), 1.0, 0);
  }
  if (restrict != 0) qfSetImagesForSparseClassifierCascade(ctx_.pCascadeSmall, 1.0, 0);
  int32_t corners[12];
  fpqf_SetPrefilterCorners(corners, o);
  // Takes whole pixels and ignores empty or inverted ranges, which the clamped bounds below can
  // produce.
  auto rect = [&](int32_t y0, int32_t y1, int32_t x0, int32_t x1, bool skipSecond) {
    if (y0 < y1 && x0 < x1) CollectRect(o, corners, y0 * 1024, y1 * 1024, x0 * 1024, x1 * 1024, skipSecond);
  };
  // Without restrict, four strips around the central rectangle are searched; with it, the
  // rectangle itself, or the whole image at a padded scale.
  if (restrict == 0) {
    if (q > 3584) {
      grid_ = 1024;
      neighbourStep_ = 2;
    } else if (q > 1843.2) {
      grid_ = 1536;
      neighbourStep_ = 2;
    } else {
      // The finer the scale, the wider the grid. With a step of two pixels the next grid row is r
      // + 2, so neighbourStep_ has to be 3 for EvaluateRows to pair the two.
      grid_ = 2048;
      neighbourStep_ = 3;
    }
    const int32_t top = (central[1] * inv) >> 10;
    const int32_t left = (central[0] * inv) >> 10;
    const int32_t right = (central[2] * inv) >> 10;
    const int32_t bottom = (central[3] * inv) >> 10;
    rect(0, top - 10 >= h - 21 ? h - 22 : top - 10, 0, w - 22, false);
    rect(std::max(bottom - 9, 0), h - 22, 0, w - 22, false);
    const int32_t sideTop = std::max(top - 9, 0);
    const int32_t sideBottom = std::min(h - 22, bottom - 10);
    rect(sideTop, sideBottom, 0, left - 10 >= w - 21 ? w - 22 : left - 10, false);
    rect(sideTop, sideBottom, std::max(right - 9, 0), w - 22, false);
  } else {
    neighbourStep_ = 2;
    grid_ = q > 3584 ? 1024 : ((q > 1843.2 || turned) ? 1536 : 1024);
    if (ctx_.bPadded != 0) {
      rect(0, h - 21, 0, w - 21, turned);
    } else {
      // The offsets keep the window's centre strictly inside the rectangle: for a top of 40 and a
      // bottom of 100, rows 31 to 89 are taken, whose centres are 41 to 99.
      rect(std::max(((central[1] * inv) >> 10) - 9, 0), std::min(h - 21, ((central[3] * inv) >> 10) - 10),
           std::max(((central[0] * inv) >> 10) - 9, 0), std::min(w - 21, ((central[2] * inv) >> 10) - 10), turned);
    }
  }
  fpqf_ComputeSparseInvVar(ctx_.pCascadeFrontal, ctx_.pCascadeFrontal->nScales - 1, ctx_.pWindows[o - 1],
                           ctx_.lWindowCount[o - 1]);
}

// Converts a hit from scan pixels to detection and then image coordinates and groups it with the
// earlier ones. True means the grouping returned 1; a window with no room left or a failed push
// gives false.
bool FrameScan::PushCandidate(int32_t pos, int32_t score, int32_t k) {
  const int32_t q = ctx_.lScanScaleQ10;
  int32_t x = ColumnOf(pos);
  int32_t y = RowOf(pos);
  int32_t side = kWindow;
  if (ctx_.bPadded != 0) {
    // A window reaching into the border is taken as the smaller face the image still holds.
    const int32_t x0 = x - kPadding;
    // What the corner overshoots on one axis is added to the other, so it slides along the
    // diagonal: padded x 6, y 30 becomes 0, 24.
    const int32_t y0 = (y - kPadding) - std::min(x0, 0);
    x = std::max(x0, 0) - std::min(y0, 0);
    y = std::max(y0, 0);
    // Past the right or bottom edge the side shrinks to the room left: at x 90 in an inner width
    // of 100 it becomes 10.
    if (x + kWindow - 1 >= ctx_.lScanW - 2 * kPadding || y + kWindow - 1 >= ctx_.lScanH - 2 * kPadding) {
      const int32_t roomX = ctx_.lScanW - 2 * kPadding - x;
      const int32_t roomY = ctx_.lScanH - 2 * kPadding - y;
      side = std::min(roomX, roomY);
    }
  }
  if (side < 1) return false;
  const int32_t detSide = (q * side + 512) >> 10;
  const int32_t cx = ((q * x + 512) >> 10) + (detSide >> 1);
  const int32_t cy = ((q * y + 512) >> 10) + (detSide >> 1);
  int32_t ix = 0, iy = 0, size = 0;
  TransformDetectionCoordinatestoImageCoordinates(cx, cy, detSide, &ctx_, &ix, &iy, &size);
  const QMFPQF_CAND cand{score, k, ix - (size >> 1), iy - (size >> 1), size, 0, 1};
  ctx_.bNothingNew = 0;
  if (fpqf_qfSeqPush(ctx_.pCandSeq, &cand, mem_) == nullptr) return false;
  return GroupSeqEleandDataAssociation(mem_, ctx_.pCandSeq, ctx_.pGroupSeq, ctx_.pTmpSeq, &ctx_, &tracks_, res_,
                                       announce_, announceParam_) == 1;
}

void FrameScan::AddDetection(const QMFPQF_WINDOW* w, const QMFPQF_WINDOW* next, qfSparseCascade* cascade, int32_t score,
                             int32_t k, int32_t o) {
  const int32_t known = ctx_.pKnownFaceSeq->total;
  const bool full = PushCandidate(w->pos, score, k);
  if (full && (ctx_.lOutPriority == 0 || announce_ != nullptr || ctx_.bFullDetect == 0)) return;
  // No track came of this hit, since the count has not passed the number of known faces.
  if (tracks_.lTrackCount <= known) {
    // A face is normally found by two overlapping windows: try the right or the lower neighbour at once.
    if (next == nullptr || next->pos != w->pos + 1) {
      for (const int32_t pos : {w->pos + 1, w->pos + kRowStride}) {
        if (!InsideScan(pos)) continue;
        // The neighbour borrows this window's invStd, as a shift of one pixel changes it little.
        const QMFPQF_WINDOW neighbour{pos, w->invStd};
        int32_t neighbourScore = 0;
        if (fpqf_runSparseClassifier(cascade, &neighbour, o, &neighbourScore, 0) > 0) {
          PushCandidate(pos, neighbourScore, k);
          break;
        }
      }
    }
  }
  // From here on, windows centred in the new face are skipped.
  if (tracks_.lTrackCount > known) BuildKnownFaceRects(mem_, &tracks_, &ctx_);
}

// Scans the windows that EvaluateRows stored behind the window list at the coarser scale, cascade
// by cascade. With 500 windows and counts of 30 and 12, those of cascade 2 start at 542. The
// window count must therefore stay as the coarser scale left it.
int32_t FrameScan::ScanCarried(qfSparseCascade* cascade, int32_t k, int32_t o) {
  const int32_t* counts = ctx_.lCarryCount[o - 1];
  QMFPQF_WINDOW* carried = ctx_.pWindows[o - 1] + ctx_.lWindowCount[o - 1];
  for (int32_t c = 0; c < k; ++c) carried += counts[c];
  const int32_t n = counts[k];
  for (int32_t j = 0; j < n; ++j) {
    QMFPQF_WINDOW* w = carried + j;
    if (!InsideScan(w->pos)) continue;  // carried past the finer image's edge
    if (ctx_.pKnownFaceSeq->total > 0 && IsInsideKnownFace(ctx_.pKnownFaceSeq, w->pos)) continue;
    int32_t score = 0;
    const int32_t r = fpqf_runSparseClassifier(cascade, w, o, &score, 0);
    ctx_.lWorkDone += static_cast<uint32_t>(WorkOf(r));
    if (r > 0) AddDetection(w, j + 1 < n ? w + 1 : nullptr, cascade, score, k, o);
  }
  return Budget();
}

// Runs one cascade over the list. A hit or a result below late is carried to the finer scale; a
// result above early, up to 0, rules out close neighbours instead.
void FrameScan::EvaluateRows(qfSparseCascade* cascade, int32_t k, int32_t o, int32_t late, int32_t early,
                             bool removals) {
  QMFPQF_WINDOW* list = ctx_.pWindows[o - 1];
  const int32_t count = ctx_.lWindowCount[o - 1];
  int32_t* carryCounts = ctx_.lCarryCount[o - 1];
  carryCounts[k] = 0;
  QMFPQF_WINDOW* carryOut = list + count;
  // Relies on the cascades running in ascending order, so that the counts before k are final.
  for (int32_t c = 0; c < k; ++c) carryOut += carryCounts[c];
  const int32_t carryRoom = ctx_.lWindowCapacity - static_cast<int32_t>(carryOut - list);
  const int32_t m = neighbourStep_;
  int32_t i = 0;
  while (i < count) {
    // Row r and its partner row r + m - 1, taken together in order of column.
    const int32_t row = RowOf(list[i].pos);
    int32_t aEnd = i;
    while (aEnd < count && RowOf(list[aEnd].pos) == row) ++aEnd;
    int32_t bBegin = aEnd;
    int32_t bEnd = aEnd;
    if (m > 1) {
      while (bEnd < count && RowOf(list[bEnd].pos) == row + m - 1) ++bEnd;
    }
    int32_t a = i;
    int32_t b = bBegin;
    while (a < aEnd || b < bEnd) {
      // On equal columns the upper row goes first, so its result can still remove the window below
      // it.
      const bool fromB = b < bEnd && (a >= aEnd || ColumnOf(list[b].pos) < ColumnOf(list[a].pos));
      const int32_t index = fromB ? b++ : a++;
      const int32_t runEnd = fromB ? bEnd : aEnd;
      QMFPQF_WINDOW* w = list + index;
      if (w->invStd == 0) continue;
      // A negative sign means skip once: it is undone here, so the next cascade still tries the
      // window. A 0 removes the window for the cascades that follow too.
      if (w->invStd < 0) {
        w->invStd = -w->invStd;
        continue;
      }
      if (ctx_.pKnownFaceSeq->total > 0 && IsInsideKnownFace(ctx_.pKnownFaceSeq, w->pos)) continue;
      int32_t score = 0;
      const int32_t r = fpqf_runSparseClassifier(cascade, w, o, &score, 0);
      ctx_.lWorkDone += static_cast<uint32_t>(WorkOf(r));
      if (r > 0) AddDetection(w, index + 1 < count ? w + 1 : nullptr, cascade, score, k, o);
      if ((r > 0 || r < late) && carryCounts[k] < carryRoom) {
        // The same face at the next, 1.2 times finer scale: the position times 1.2, rounded, plus 2.
        const int32_t column = ((ColumnOf(w->pos) * 78643 + 32768) >> 16) + 2;
        const int32_t line = ((RowOf(w->pos) * 78643 + 32768) >> 16) + 2;
        carryOut[carryCounts[k]++] = {column + kRowStride * line, w->invStd};
      }
      if (early < r && r <= 0) {
        QMFPQF_WINDOW* next = index + 1 < runEnd ? w + 1 : nullptr;
        if (next != nullptr && next->pos - w->pos < m) {
          if (k > 0) {
            if (next->invStd > 0) next->invStd = -next->invStd;
          } else if (removals) {
            next->invStd = 0;
          }
        }
        if (k == 0 && removals && !fromB) {
          for (int32_t j = bBegin; j < bEnd; ++j) {
            if (list[j].pos == w->pos + kRowStride * (m - 1)) list[j].invStd = 0;
          }
        }
      }
      // This has to follow the carry above, which copies invStd before it is cleared.
      if (k == 0) {
        // What the frontal cascade settled is not tried again by the turned and rolled cascades.
        if (r >= -2 && ctx_.bProfileCascades != 0) w->invStd = 0;
        if (r >= -1 && ctx_.bRollCascades != 0) w->invStd = 0;
      }
    }
    i = bEnd > bBegin ? bEnd : aEnd;
  }
}

// Picks the thresholds for the active cascades. By default results below -9 are carried and 0 and
// -1 prune neighbours; with only the roll cascades on, just 0 prunes. On follow-up scans at lScale
// 16 or more nothing is pruned, since no result is both above 0 and at most 0.
int32_t FrameScan::ScanWindows(qfSparseCascade* cascade, int32_t k, int32_t o) {
  if (ctx_.lWindowCount[o - 1] == 0) return Budget();
  BuildKnownFaceRects(mem_, &tracks_, &ctx_);
  int32_t late = -9;
  int32_t early = -2;
  if (ctx_.bProfileCascades != 0) {
    late = -8;
  } else if (ctx_.bRollCascades != 0) {
    late = -8;
    early = -1;
  }
  bool removals = true;
  if (ctx_.bFollowUp != 0 && ctx_.lScale >= 16) {
    late = -8;
    early = 0;
    removals = false;
  }
  if (ctx_.bCarryScale != 0) return ScanCarried(cascade, k, o);
  EvaluateRows(cascade, k, o, late, early, removals);
  return Budget();
}

// Scans one scale in the orientations that lOrientMode allows; false ends the whole scan. State 0
// means no face yet, and 2 means only the tracked orientation is scanned, once per call. In state
// 1 the next turn of the loop with a tracked face ends the call and moves to 2.
bool FrameScan::OrientationPasses(int32_t restrict, bool firstScale, int32_t* state) {
  int32_t& t = *state;
  for (int32_t slot = 0; slot < 4; ++slot) {
    int32_t o = 0;
    bool last = false;
    if (tracks_.lTrackCount > 0) {
      if (t == 1) {
        t = 2;
        return true;
      }
      o = ctx_.lOrientCode;
      last = true;
    } else {
      const int32_t mode = ctx_.lOrientMode;
      int32_t passes = 4;
      if (mode == 1 || mode == 2) {
        passes = 3;
        o = slot + 1;
      } else if (mode >= 3 && mode <= 6) {
        passes = 1;
        o = mode - 2;
      } else if (mode == 8) {
        // Odd frame cycles try two orientations, even ones all four.
        passes = (ctx_.lFrameCycle & 1) != 0 ? 2 : 4;
        o = slot + 1;
      } else if (mode == 9) {
        passes = 1;
        o = ctx_.lOrientCode;
      } else {
        o = slot + 1;
      }
      if (slot >= passes) {
        if (t == 1) t = 2;
        return true;
      }
      // Set before the scan, so that when a face is found the later passes already have its
      // orientation.
      ctx_.lOrientCode = o;
    }
    const int32_t n = o - 1;
    // The orientations share pCandSeq, so while no face is tracked each one's candidates are put
    // back from its own store here and saved again after the pass.
    if (tracks_.lTrackCount == 0) {
      fpqf_qfClearSeq(ctx_.pCandSeq);
      for (int32_t j = 0; j < ctx_.lScaleStoreCount[n]; ++j)
        fpqf_qfSeqPush(ctx_.pCandSeq, &ctx_.pScaleStore[n][j], mem_);
    } else {
      for (int32_t& c : ctx_.lScaleStoreCount) c = 0;
    }
    // Replaying clears pCandSeq, which loses nothing at the first scale because Run has emptied
    // the scale stores.
    if (firstScale) fpqf_ReplayStoredCandidates(mem_, &tracks_, &ctx_, o, res_);
    if (ctx_.bCarryScale == 0) CollectWindows(o, restrict);
    // The frontal cascade goes first because its results decide which windows the others still
    // try.
    bool stop = ScanWindows(ctx_.pCascadeFrontal, kCascadeFrontal, o) == kStop;
    if (!stop && ctx_.bProfileCascades != 0) {
      stop = ScanWindows(ctx_.pCascadeYaw60, kCascadeYaw60, o) == kStop ||
             ScanWindows(ctx_.pCascadeYawn60, kCascadeYawn60, o) == kStop;
    }
    if (!stop && ctx_.bRollCascades != 0) {
      stop = ScanWindows(ctx_.pCascadeRoll30, kCascadeRoll30, o) == kStop ||
             ScanWindows(ctx_.pCascadeRolln30, kCascadeRolln30, o) == kStop;
    }
    // Keeps the candidates for the next scan once the scale is 1.2 or finer, or when the budget
    // ends the scan early.
    if (ctx_.dScanScale < kFinestCarry || stop) fpqf_StoreScanCandidates(&ctx_, o);
    if (tracks_.lTrackCount == 0) {
      int32_t& stored = ctx_.lScaleStoreCount[n];
      stored = 0;
      ForEachSeqElem(ctx_.pCandSeq, [&](uint8_t* p) {
        const auto* c = static_cast<const QMFPQF_CAND*>(static_cast<const void*>(p));
        if (c->group != -1 && stored < 2 * ctx_.lMaxFace) ctx_.pScaleStore[n][stored++] = *c;
      });
    } else {
      if (t == 0) {
        if (o == 4) {
          t = ctx_.lOrientMode < 7 ? 1 : 2;
        } else if (o == 3) {
          t = ctx_.lOrientMode <= 2 ? 2 : 1;
        } else {
          t = 1;
        }
      }
      for (int32_t& c : ctx_.lScaleStoreCount) c = 0;
    }
    if (stop) return false;
    if (last) return true;
  }
  return true;
}

void FrameScan::Run(int32_t restrict, double s0) {
  ctx_.bCarryScale = 0;
  ctx_.lWorkDone = 0;
  std::memset(ctx_.lCarryCount, 0, sizeof(ctx_.lCarryCount));
  for (int32_t& c : ctx_.lScaleStoreCount) c = 0;
  ScanScales scales(s0);
  bool firstScale = true;
  int32_t state = tracks_.lTrackCount > 0 ? 2 : 0;
  while (scales.Next()) {
    // The carry flag and the Q10 scale must be set before ScaleImage, which reads both.
    ctx_.bCarryScale = scales.carry() ? 1 : 0;
    ctx_.lScanScaleQ10 = scales.q10();
    ScaleImage(s0, scales.scale());
    MeasureBrightness();
    if (!OrientationPasses(restrict, firstScale, &state)) return;
    firstScale = false;
    bool carried = false;
    for (const auto& counts : ctx_.lCarryCount) {
      carried = carried || counts[0] != 0 || counts[1] != 0 || counts[2] != 0;
    }
    // A carry scale leaves the counts as they are, so after it carried is still true and one step
    // leads to the next base scale.
    scales.Step(carried);
  }
}

}  // namespace

// Lays out a grid of 4 by 3 corners, mirrored or transposed to suit the orientation, as offsets
// from a window's position. Corner 1, at x 8, y 4, is 1032 for orientation 1, 2052 for 2, 3088 for
// 3 and 4108 for 4.
void fpqf_SetPrefilterCorners(int32_t* corners, int32_t o) {
  for (int32_t k = 0; k < 12; ++k) {
    const int32_t x = 4 * (1 + k % 4);
    const int32_t y = 4 * (1 + k / 4);
    int32_t px = x;
    int32_t py = y;
    if (o == 4) {
      px = kWindow - x;
      py = kWindow - y;
    } else if (o == 2) {
      px = y;
      py = x;
    } else if (o == 3) {
      px = kWindow - y;
      py = kWindow - x;
    }
    corners[k] = py * kRowStride + px;
  }
}

// A cheap test on block sums: the two outer upper blocks must not be brighter than those below
// them, and the middle third must be at least as bright as the average of the whole area. Equality
// passes, so a flat window gets through.
bool PassesPrefilter(const uint16_t* sum, int32_t pos, const int32_t* corners, bool skipSecondTest) {
  const uint16_t* base = sum + pos;
  auto i = [&](int32_t k) { return static_cast<uint32_t>(base[corners[k]]); };
  // The 16-bit sums wrap around, but the masked difference is still exact while a block's sum is
  // below 65536. The largest block has 96 pixels, at most 24480.
  auto block = [](uint32_t v) { return static_cast<int32_t>(v & 0xffffu); };
  const int32_t e1 = block(i(5) + i(0) - i(1) - i(4));
  const int32_t c1 = block(i(9) + i(4) - i(5) - i(8));
  const int32_t e2 = block(i(7) + i(2) - i(3) - i(6));
  const int32_t c2 = block(i(11) + i(6) - i(7) - i(10));
  if (e1 + e2 > c1 + c2) return false;
  if (skipSecondTest) return true;
  const int32_t bridge = block(i(10) + i(1) - i(2) - i(9));
  const int32_t side = block(i(11) + i(0) - i(3) - i(8));
  return side <= 3 * bridge;
}

// Saves up to 2 * lMaxFace candidates of one orientation, leaving out those with group -1. Group
// and count are reset so that the replay groups them afresh.
void fpqf_StoreScanCandidates(QMFPQF_CTX* ctx, int32_t o) {
  int32_t& count = ctx->lEndStoreCount[o - 1];
  count = 0;
  ForEachSeqElem(ctx->pCandSeq, [&](uint8_t* p) {
    QMFPQF_CAND c;
    std::memcpy(&c, p, sizeof(c));
    if (c.group == -1 || count >= 2 * ctx->lMaxFace) return;
    c.group = 0;
    c.count = 1;
    ctx->pEndStore[o - 1][count++] = c;
  });
}

// Feeds the candidates kept from an earlier scan through the grouping again, with no progress
// callback. They are in image coordinates, so they hold at any scale.
void fpqf_ReplayStoredCandidates(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t o, QFT_FACERES* res) {
  fpqf_qfClearSeq(ctx->pCandSeq);
  for (int32_t j = 0; j < ctx->lEndStoreCount[o - 1]; ++j) {
    if (fpqf_qfSeqPush(ctx->pCandSeq, &ctx->pEndStore[o - 1][j], mem) == nullptr) continue;
    GroupSeqEleandDataAssociation(mem, ctx->pCandSeq, ctx->pGroupSeq, ctx->pTmpSeq, ctx, tracks, res, nullptr, nullptr);
  }
}

// The return value is 0 in every case; callers find the outcome in tracks and the context.
int32_t fpqf_ScanFullFrame(QMFPQF_CTX* ctx, hMemMgr mem, int32_t restrict, QMFPQF_TRACKS* tracks, QFT_FACERES* res,
                           QMFPQF_PROGRESSPROC announce, void* announceParam, double startScale) {
  FrameScan scan(ctx, mem, tracks, res, announce, announceParam);
  scan.Run(restrict, startScale);
  return 0;
}

}  // namespace portiva::face_detect
