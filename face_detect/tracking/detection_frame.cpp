// A full-detection frame: the frame's sequences, the scan's start scale and area, the full-frame scan, the
// re-detection of every track the scan did not confirm, the resolution of the leftover detections against the
// tracks, and the placing of pending groups by the output priority.
#include "face_detect/tracking/detection_frame.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/tracking/candidate_association.h"
#include "face_detect/tracking/colour_tracking.h"
#include "face_detect/tracking/full_frame_scan.h"
#include "face_detect/tracking/local_redetection.h"
#include "face_detect/tracking/track_table.h"

namespace portiva::face_detect {
namespace {

constexpr double kNoScan = 0.8333333333333334;

// The frame's four sequences in a child storage of the frame's storage; released with it.
class FrameSequences {
 public:
  FrameSequences(hMemMgr mem, qfMemStorage* parent, QMFPQF_CTX* ctx, QMFPQF_TRACKS* tracks) : mem_(mem), ctx_(*ctx) {
    storage_ = fpqf_qfCreateChildMemStorage(parent, mem);
    ctx_.pCandSeq = Make();
    for (int32_t i = 0; i < ctx_.lMaxFace; ++i) tracks->plState[i] = 0;
    ctx_.pTmpSeq = Make();
    ctx_.pGroupSeq = Make();
    ctx_.pKnownFaceSeq = Make();
    ok_ = ctx_.pCandSeq != nullptr && ctx_.pTmpSeq != nullptr && ctx_.pGroupSeq != nullptr &&
          ctx_.pKnownFaceSeq != nullptr;
  }
  ~FrameSequences() {
    for (qfSeq* seq : {ctx_.pCandSeq, ctx_.pTmpSeq, ctx_.pGroupSeq, ctx_.pKnownFaceSeq}) fpqf_qfClearSeq(seq);
    ctx_.pCandSeq = ctx_.pTmpSeq = ctx_.pGroupSeq = ctx_.pKnownFaceSeq = nullptr;
    fpqf_qfReleaseMemStorage(&storage_, mem_);
  }
  FrameSequences(const FrameSequences&) = delete;
  FrameSequences& operator=(const FrameSequences&) = delete;
  bool ok() const { return ok_; }

 private:
  qfSeq* Make() { return fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QMFPQF_CAND), storage_, mem_); }
  hMemMgr mem_;
  QMFPQF_CTX& ctx_;
  qfMemStorage* storage_ = nullptr;
  bool ok_ = false;
};

// The largest power of 1.2 below the number of windows that fit the detection image's short side.
double TwoScaleStart(const QMFPQF_CTX& ctx) {
  const int32_t dw = ctx.pDetImg->width;
  const int32_t dh = ctx.pDetImg->height;
  const double ratio = static_cast<double>((dw < dh ? dw : dh) - 1) / ctx.pCascadeFrontal->windowWidth;
  if (ratio <= 1.0) return kNoScan;
  double f = 1.0;
  while (f < ratio) f *= 1.2;
  return f / 1.2;
}

double FineScaleStart(const QMFPQF_CTX& ctx) {
  if (ctx.bFollowUp != 0 && ctx.lScale >= 16) return 1.728;
  if (ctx.lFrameMode == 3) return ctx.bRollCascades != 0 || ctx.bProfileCascades != 0 ? 1.2 : 1.728;
  return ctx.lEnhance != 0 ? 1.728 : 1.2;
}

// Runs the scan over rcCentral, or over the whole detection image when `whole`.
void Scan(QMFPQF_CTX* ctx, hMemMgr mem, int32_t restrict, bool whole, QMFPQF_TRACKS* tracks, QFT_FACERES* res,
          QMFPQF_PROGRESSPROC announce, void* announceParam, double start) {
  int32_t saved[4];
  std::memcpy(saved, ctx->rcCentral, sizeof(saved));
  if (whole) {
    ctx->rcCentral[0] = ctx->rcCentral[1] = 0;
    ctx->rcCentral[2] = ctx->pDetImg->width - 1;
    ctx->rcCentral[3] = ctx->pDetImg->height - 1;
  }
  fpqf_ScanFullFrame(ctx, mem, restrict, tracks, res, announce, announceParam, start);
  std::memcpy(ctx->rcCentral, saved, sizeof(saved));
}

// Re-detects every track the scan did not confirm (new faces only refresh their histogram mode, or go when not
// found again); a progress callback that asks to stop ends the loop.
void RedetectTracks(hMemMgr mem, QMFPQF_TRACKS* t, QMFPQF_CTX* ctx, QMFPQF_PROGRESSPROC progress, void* progressParam) {
  for (int32_t i = 0; i < t->lTrackCount; ++i) {
    const int32_t* r = t->prcRect[i];
    qfSparseCascade* cascade = TrackCascade(*ctx, t->plCascade[i]);
    const bool newFace = t->plState[i] != 0 && t->plHits[i] >= 1 && t->plConfirmed[i] != 0 && t->plHistSlot[i] == 0;
    if (!newFace) {
      const int32_t before = t->plState[i];
      fpqf_DetectInRect(mem, cascade, t, ctx, i, CentreX(r), CentreY(r), Side(r), 0);
      if (t->plState[i] != before) ctx->bNothingNew = 0;
      if (progress != nullptr && progress(nullptr, progressParam) != 0) {
        ctx->bCancelled = 1;
        return;
      }
    } else {
      int32_t x = 0, y = 0, side = 0;
      TransformImageCoordinatestoDetectionCoordinates(CentreX(r), CentreY(r), Side(r), ctx, &x, &y, &side);
      if (fpqf_DetectInRect(mem, cascade, t, ctx, i, x, y, side, 1) == 0) DropTrack(t, i);
    }
  }
}

// The orientation whose end-of-scan store holds the best candidate (1 when none scores above 0).
int32_t BestStoredOrientation(const QMFPQF_CTX& ctx) {
  int32_t best = 1;
  int32_t bestScore = 0;
  for (int32_t o = 1; o <= 4; ++o) {
    for (int32_t j = 0; j < ctx.lEndStoreCount[o - 1]; ++j) {
      if (ctx.pEndStore[o - 1][j].score > bestScore) {
        bestScore = ctx.pEndStore[o - 1][j].score;
        best = o;
      }
    }
  }
  return best;
}

void FinishFrame(hMemMgr mem, QMFPQF_TRACKS* t, QMFPQF_CTX* ctx, QFT_FACERES* res, QMFPQF_PROGRESSPROC announce) {
  if (ctx->bNothingNew == 0) {
    const bool hadTracks = t->lTrackCount > 0;
    const int32_t o = hadTracks ? ctx->lOrientCode : BestStoredOrientation(*ctx);
    fpqf_ReplayStoredCandidates(mem, t, ctx, o, res);
    PurifyFaceSeqEle(mem, ctx->pCandSeq, ctx->pTmpSeq);
    fpqf_ResolveTracksAndCandidates(mem, ctx->pCandSeq, ctx->pTmpSeq, t, ctx);
    fpqf_StoreScanCandidates(ctx, o);
    // Tracks born from the leftovers report the orientation they were replayed in; the replay and the resolution ran
    // under the orientation the scan left.
    if (t->lTrackCount > 0) ctx->lOrientCode = o;
    if (announce == nullptr && ctx->bFullDetect != 0 && ctx->lOutPriority != 0) {
      fpqf_PlacePendingCandidates(ctx->pGroupSeq, t, ctx);
    }
  } else if (t->lTrackCount > 0) {
    fpqf_TrackAllByColour(t, ctx);
  }
}

}  // namespace

void fpqf_PlacePendingCandidates(const qfSeq* groups, QMFPQF_TRACKS* t, QMFPQF_CTX* ctx) {
  const int32_t halfW = InputWidth(*ctx) >> 1;
  const int32_t halfH = InputHeight(*ctx) >> 1;
  ForEachSeqElem(groups, [&](uint8_t* p) {
    QMFPQF_CAND g;
    std::memcpy(&g, p, sizeof(g));
    if (t->lTrackCount < ctx->lMaxFace) {
      StartTrack(t, t->lTrackCount, g);
      t->lTrackCount += 1;
      return;
    }
    const bool bySize = ctx->lOutPriority == 2;
    auto value = [&](int32_t cx, int32_t cy, int32_t side) {
      return bySize ? -side : std::abs(cx - halfW) + std::abs(cy - halfH);
    };
    const int32_t own = value(g.left + (g.width >> 1), g.top + (g.group >> 1), g.width);
    int32_t chosen = -1;
    int32_t chosenValue = own;
    for (int32_t i = 0; i < t->lTrackCount; ++i) {
      const int32_t* r = t->prcRect[i];
      const int32_t v = value(CentreX(r), CentreY(r), Side(r));
      if (v > chosenValue) {
        chosen = i;
        chosenValue = v;
      }
    }
    if (chosen >= 0) StartTrack(t, chosen, g);
  });
}

}  // namespace portiva::face_detect

namespace portiva::face_detect {
namespace {

// The two frame functions differ only in the scan's start scale and area.
int32_t DetectObjects(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, QFT_FACERES* res, qfMemStorage* storage,
                      QMFPQF_PROGRESSPROC announce, void* announceParam, QMFPQF_PROGRESSPROC progress,
                      void* progressParam, bool fullView) {
  ctx->bNothingNew = 1;
  FrameSequences sequences(mem, storage, ctx, tracks);
  if (!sequences.ok()) return 4;
  ctx->lNextCandId = 1;
  if (fullView) {
    // The end-of-scan stores carry leftovers from one full-view detection into the next finer-view ones only.
    for (int32_t& count : ctx->lEndStoreCount) count = 0;
    const double start = TwoScaleStart(*ctx);
    if (ctx->bCentralOnly == 0) {
      Scan(ctx, mem, 0, false, tracks, res, announce, announceParam, start);
    } else {
      const bool whole = (ctx->bWholeImage != 0 || ctx->lEnhance != 0) && ctx->bCancelled == 0;
      Scan(ctx, mem, 1, whole, tracks, res, announce, announceParam, start);
    }
  } else {
    const bool turned = ctx->bRollCascades != 0 || ctx->bProfileCascades != 0;
    Scan(ctx, mem, 1, turned, tracks, res, announce, announceParam, FineScaleStart(*ctx));
  }
  fpqf_qfClearSeq(ctx->pGroupSeq);
  if (!IsTrackingFormat(ctx->lFormat)) {
    fpqf_qfClearSeq(ctx->pCandSeq);
    return 2;
  }
  RedetectTracks(mem, tracks, ctx, progress, progressParam);
  FinishFrame(mem, tracks, ctx, res, announce);
  return 0;
}

}  // namespace
}  // namespace portiva::face_detect

int32_t fpqf_qfSparseDetectObjects_TwoScale(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx,
                                            qfSparseCascade* /*frontal*/, QFT_FACERES* res, qfMemStorage* storage,
                                            QMFPQF_PROGRESSPROC announce, void* announceParam,
                                            QMFPQF_PROGRESSPROC progress, void* progressParam) {
  return portiva::face_detect::DetectObjects(mem, tracks, ctx, res, storage, announce, announceParam, progress,
                                             progressParam, true);
}

int32_t fpqf_qfSparseDetectObjects_FineScale(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx,
                                             qfSparseCascade* /*frontal*/, QFT_FACERES* res, qfMemStorage* storage,
                                             QMFPQF_PROGRESSPROC announce, void* announceParam,
                                             QMFPQF_PROGRESSPROC progress, void* progressParam) {
  return portiva::face_detect::DetectObjects(mem, tracks, ctx, res, storage, announce, announceParam, progress,
                                             progressParam, false);
}
