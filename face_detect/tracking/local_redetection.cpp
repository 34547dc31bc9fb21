/*
 * Re-finds known tracks between full detections by cutting a small grey window around each one and
 * running a face cascade over it. For each track chosen in this frame, a search object loops over
 * zoom passes; a pass fills the window, its sum images and its pyramid, then scans until a hit is
 * accepted, and the accepted hit updates the track's row directly. All passes share the window
 * images and the group sequence in the context, so searches must run one after another. The
 * frame-level entry point owns the sequences, marks every track as lost first, and hands whatever
 * is still lost to colour tracking before the table is compacted.
 */
#include "face_detect/tracking/local_redetection.h"

#include <algorithm>
#include <cstring>

#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/tracking/colour_tracking.h"
#include "face_detect/tracking/frame_views.h"
#include "face_detect/tracking/tone_stretch.h"
#include "face_detect/tracking/track_table.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

// A 20-pixel face in a 37-pixel window leaves corners 0 to 16 to test. Corner 8 is the centred
// one, since 8 + 10 equals the half side of 18.
constexpr int32_t kWindowSide = 37;  // the window image cut around a track
constexpr int32_t kWindowHalf = kWindowSide >> 1;
constexpr int32_t kFace = 20;

// The five zoom passes: track side over this divisor is the zoom; the face is searched within e of the centre.
struct Pass {
  // Decides which face size the fixed 20-pixel detector looks for: the face sought is 20 / divisor
  // of the track's side.
  int32_t divisor;
  int32_t extent;
  int32_t stepQ10;
};
// Relative to the track's side the passes look for faces of 1.0, 0.91, 1.11, 0.77 and 1.43 times,
// so the likeliest size comes first and a steady track ends the search early. Only the third pass
// uses the coarser step of one and a half pixels.
constexpr Pass kPasses[5] = {{20, 24, 1024}, {22, 28, 1024}, {18, 20, 1536}, {26, 20, 1024}, {14, 20, 1024}};

// A quick first look: pass 1 runs only the leading stages.
constexpr int32_t kQuickStages = 10;
// Both limits are caps: a cascade with fewer stages runs all of its own.
constexpr int32_t kQuickStagesFrontal = 12;

using WindowZoom = void (*)(uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, float,
                            int32_t, int32_t);

// The nearest-neighbour window kernel of a packed or RGB frame format; planar and two-plane formats take
// ZoomYUV420Y_NN_rect on the frame record.
WindowZoom WindowZoomFor(int32_t format) {
  // The null result covers planar formats as well as unsupported ones, so callers must tell the
  // two apart with IsTrackingFormat before they fall back to the frame record.
  switch (format) {
    case QSVL_FMT_RGB565:
      return ZoomR5G6B5Y_NN_rect;
    case QSVL_FMT_BGR565:
      return ZoomB5G6R5Y_NN_rect;
    case QSVL_FMT_BGR888:
      return ZoomB8G8R8Y_NN_rect;
    case QSVL_FMT_RGB888:
      return ZoomR8G8B8Y_NN_rect;
    case QSVL_FMT_BGRA8888:
      return ZoomB8G8R8A8Y_NN_rect;
    case QSVL_FMT_YUYV:
      return ZoomYUV422Y_NN_rect;
    case QSVL_FMT_UYVY:
    case QSVL_FMT_MONOUYV422:
      return ZoomUYV422Y_NN_rect;
    case QSVL_FMT_NEGUYV422:
      return ZoomNEGUYV422Y_NN_rect;
    default:
      return nullptr;
  }
}

struct Square {
  int32_t l, t, r, b;
};

// Fits the square of half-side `half` about (fx, fy) into a width x height frame: shifted inward where it crosses an
// edge, shrunk about the face's centre where it cannot be shifted.
Square FitSquare(int32_t fx, int32_t fy, int32_t half, int32_t width, int32_t height) {
  Square s{fx - half, fy - half, fx + half, fy + half};
  // Changes `half` itself, so a second shrink starts from the centre again and not from a square
  // that was already shifted.
  auto recentre = [&](int32_t side) {
    half = side >> 1;
    s = {fx - half, fy - half, fx + half, fy + half};
  };
  // With a limit of 100, the span -5..35 becomes 0..40. When the span is too long to shift, the
  // new side works out as limit - 1, because the shifted high edge equals the span's length and
  // cancels out.
  auto fitLow = [&](int32_t* lo, int32_t* hi, int32_t limit) {
    if (*lo >= 0) return;
    const int32_t shiftedHi = *hi - *lo;
    if (shiftedHi < limit) {
      *hi = shiftedHi;
      *lo = 0;
    } else {
      recentre((*hi - *lo) + (limit - 1 - shiftedHi));
    }
  };
  // Mirror of fitLow: with a limit of 100, the span 70..110 moves by 11 to 59..99. The shrink
  // again comes to a side of limit - 1.
  auto fitHigh = [&](int32_t* lo, int32_t* hi, int32_t limit) {
    if (*hi < limit) return;
    const int32_t shiftedLo = *lo - (*hi - (limit - 1));
    if (shiftedLo >= 0) {
      *lo = shiftedLo;
      *hi = limit - 1;
    } else {
      recentre((*hi - *lo) + shiftedLo);
    }
  };
  fitLow(&s.l, &s.r, width);
  fitLow(&s.t, &s.b, height);
  fitHigh(&s.l, &s.r, width);
  fitHigh(&s.t, &s.b, height);
  return s;
}

// One search for one track. It keeps references to the track table and the context and lives only
// for a single fpqf_DetectInRect call; zoom_ and q_ are working state that Run and Passes set
// before the window is cut or a hit is mapped back.
class RectSearch {
 public:
  RectSearch(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t i, int32_t cx, int32_t cy, int32_t size,
             bool detCoords)
      : mem_(mem), tracks_(*tracks), ctx_(*ctx), i_(i), cx_(cx), cy_(cy), size_(size), detCoords_(detCoords) {}

  int32_t Run(qfSparseCascade* cascade) {
    zoom_ = detCoords_ ? nullptr : WindowZoomFor(ctx_.lFormat);
    // Windows cut from the detection image do not depend on the frame format, so the check applies
    // to frame input only.
    if (!detCoords_ && !IsTrackingFormat(ctx_.lFormat)) return 0;
    bool switched = false;
    for (;;) {
      // The cascade is shared through the context and Passes lowers its stage count for the quick
      // look. Restoring it here covers the early return out of the first pass as well.
      const int32_t stages = cascade->nStages;
      const int32_t found = Passes(cascade);
      cascade->nStages = stages;
      if (found != 0) {
        // The track takes over the other cascade only after that one has found the face, so the
        // next frame starts with it. A failed switch leaves plCascade as it was.
        if (switched) tracks_.plCascade[i_] = CascadeIndex(cascade);
        return 1;
      }
      if (switched) return 0;
      qfSparseCascade* other = SwitchedCascade(cascade);
      if (other == nullptr) return 0;
      cascade = other;
      switched = true;
    }
  }

 private:
  int32_t CascadeIndex(const qfSparseCascade* cascade) const {
    if (cascade == ctx_.pCascadeYaw60) return kCascadeYaw60;
    if (cascade == ctx_.pCascadeYawn60) return kCascadeYawn60;
    return kCascadeFrontal;
  }

  // Frontal faces are tried turned, alternating sides per track; turned faces frontal.
  qfSparseCascade* SwitchedCascade(const qfSparseCascade* cascade) {
    if (cascade == ctx_.pCascadeFrontal) {
      // The counter is kept per track across calls and runs 1, 2, 1, 2 from a start of zero, so
      // each failed frontal search tries the side that was not tried last time.
      int32_t& turn = tracks_.plAux1[i_];
      turn += 1;
      if (turn >= 3) turn = 1;
      return turn == 1 ? ctx_.pCascadeYaw60 : ctx_.pCascadeYawn60;
    }
    if (cascade == ctx_.pCascadeYaw60 || cascade == ctx_.pCascadeYawn60) return ctx_.pCascadeFrontal;
    // The roll and small cascades have no counterpart, so Run gives up after their first round.
    return nullptr;
  }

  int32_t Passes(qfSparseCascade* cascade) {
    // Hits stay in the group sequence through all five passes, so a hit of one zoom can be grouped
    // with those of an earlier one. They are dropped only here, when a round with another cascade
    // or another track begins.
    fpqf_qfClearSeq(ctx_.pGroupSeq);
    ctx_.lNextCandId = 1;
    const int32_t stages = cascade->nStages;
    for (int32_t p = 0; p < 5; ++p) {
      const Pass& pass = kPasses[p];
      // Undoes the first pass's cap, so that passes two to five run the full cascade.
      cascade->nStages = stages;
      if (p == 0 && !detCoords_) {
        cascade->nStages = std::min(stages, cascade == ctx_.pCascadeFrontal ? kQuickStagesFrontal : kQuickStages);
      }
      const float z = static_cast<float>(size_) / static_cast<float>(pass.divisor);
      const float factor = z > 1.0f ? z : 1.0f;
      // Window pixels to source pixels in 1/1024 steps. A side of 60 over divisor 20 gives zoom 3
      // and q_ = 3072. Sides below the divisor are not magnified: zoom stays 1 and q_ 1024, in
      // step with the factor given to the kernel.
      q_ = z >= 1.0f ? static_cast<int32_t>(1024.0f * z) : 1024;
      CutWindow(factor);
      if (ScanWindow(cascade, pass) != 0) return 1;
    }
    return 0;
  }

  void CutWindow(float factor) {
    // Clears whole rows, padding included, so that any pixel the zoom kernel leaves unwritten
    // reads as zero and not as part of the previous window.
    qfImage* window = ctx_.pWinPyrImg[0];
    for (int32_t y = 0; y < window->height; ++y) {
      std::memset(window->data + static_cast<ptrdiff_t>(y) * window->widthStep, 0,
                  static_cast<size_t>(window->widthStep));
    }
    if (detCoords_) {
      const qfImage* det = ctx_.pDetImg;
      ZoomYUV420Y_bilinear_rect(window->data, window->widthStep, det->data, det->widthStep, det->width, det->height,
                                kWindowSide, kWindowSide, factor, cx_, cy_);
    } else {
      const FrameSource source = SourceOf(ctx_);
      const FramePlane plane = FramePlane0(source);
      if (zoom_ != nullptr) {
        zoom_(window->data, window->widthStep, plane.data, plane.pitch, InputWidth(ctx_), InputHeight(ctx_),
              kWindowSide, kWindowSide, factor, cx_, cy_);
      } else {
        // Planar and two-plane frames: plane 0 of the frame record.
        ZoomYUV420Y_NN_rect(window->data, window->widthStep, source.record, plane.pitch, InputWidth(ctx_),
                            InputHeight(ctx_), kWindowSide, kWindowSide, factor, cx_, cy_);
      }
    }
    // A track found in an enhanced image keeps that level in plAux2, and its window gets the same
    // tone curve when the current frame is not enhanced. This must come before the integral
    // images: the sums have to describe the changed pixels, and the memory of pSqSumImg is lent to
    // the transform before the squared sums overwrite it.
    if (tracks_.plAux2[i_] != 0 && ctx_.lEnhance == 0) {
      LogTransform(window, window, static_cast<int32_t*>(static_cast<void*>(ctx_.pSqSumImg->data)), tracks_.plAux2[i_]);
    }
    iqfIntegralImage_8u16u_32s_C1R_SPARSE_FT(
        window->data, window->widthStep, static_cast<uint16_t*>(static_cast<void*>(ctx_.pWinSumImg->data)),
        ctx_.pWinSumImg->widthStep, static_cast<uint32_t*>(static_cast<void*>(ctx_.pSqSumImg->data)),
        ctx_.pSqSumImg->widthStep, kWindowSide, kWindowSide);
    // Level 0 is the window itself; the coarser levels are derived from the sum image, which must
    // therefore be complete.
    for (int32_t k = 1; k <= 3; ++k) {
      fpqf_ComputeimgpyramidbasedonIntegral(ctx_.pWinPyrImg[k], ctx_.pWinSumImg, kWindowSide, kWindowSide, k, 0, 0);
    }
  }

  int32_t ScanWindow(const qfSparseCascade* cascade, const Pass& pass) {
    // The extents in kPasses are all at least 20, so start clamps to 0 and the end to 17: each
    // pass covers every corner that fits.
    const int32_t start = std::max(kWindowHalf - pass.extent + 1, 0);
    const int32_t end = kWindowHalf + pass.extent;
    const int32_t rowEnd = std::min(end, kWindowSide - kFace);
    int32_t columnStart = start;
    int32_t columnEnd = std::min(end, kWindowSide - kFace);
    // These two orientation codes need four more columns at one side: code 3 stops at corner 12,
    // code 2 begins at corner 4.
    if (ctx_.lOrientCode == 3) columnEnd = std::min(columnEnd, kWindowSide - 24);
    if (ctx_.lOrientCode == 2) columnStart = std::max(columnStart, 4);
    for (int32_t yq = start * 1024; yq < rowEnd * 1024; yq += pass.stepQ10) {
      // Rounds the 1/1024 position to a whole pixel; with a step of 1536 the corners are 0, 2, 3,
      // 5, 6 and so on.
      const int32_t y = (yq + 512) >> 10;
      for (int32_t xq = columnStart * 1024; xq < columnEnd * 1024; xq += pass.stepQ10) {
        const int32_t x = (xq + 512) >> 10;
        int32_t score = 0;
        if (fpqf_qfRunLUTSparseClassifierCascade(cascade, x, y, ctx_.lOrientCode, &score) <= 0) continue;
        const QMFPQF_CAND hit{score, 0, x, y, kFace, 0, 1};
        // If the sequence cannot grow, the pass ends as if nothing was found, and the next pass
        // still runs.
        if (fpqf_qfSeqPush(ctx_.pGroupSeq, &hit, mem_) == nullptr) return 0;
        QMFPQF_CAND pair{};
        // A hit alone does not update the track; GroupSeqElement must first yield a grouped
        // candidate, and that candidate is what Accept judges.
        if (GroupSeqElement(mem_, ctx_.pGroupSeq, &ctx_, &pair) == 0) continue;
        if (Accept(pair)) return 1;
      }
    }
    return 0;
  }

  // Maps a grouped candidate back to frame pixels and writes it to the track. False means that the
  // face belongs to another track, and the scan goes on with the next corner.
  bool Accept(const QMFPQF_CAND& m) {
    // With q_ = 3072, left = 8 and width = 20, x0 is cx - 30 and half is 30, so fx is cx again: a
    // centred hit leaves the track where it was.
    const int32_t x0 = cx_ + ((q_ * (m.left - kWindowHalf) + 512) >> 10);
    const int32_t y0 = cy_ + ((q_ * (m.top - kWindowHalf) + 512) >> 10);
    const int32_t side = (m.width * q_ + 512) >> 10;
    int32_t half = (m.width * q_ + 512) >> 11;
    int32_t fx = x0 + half;
    int32_t fy = y0 + half;
    if (detCoords_) {
      int32_t imageSide = 0;
      TransformDetectionCoordinatestoImageCoordinates(x0 + half, y0 + half, side, &ctx_, &fx, &fy, &imageSide);
      half = imageSide >> 1;
    }
    const Square s = FitSquare(fx, fy, half, InputWidth(ctx_), InputHeight(ctx_));
    const int32_t rect[4] = {s.l, s.t, s.r, s.b};
    for (int32_t j = 0; j < tracks_.lTrackCount; ++j) {
      // Only tracks with a nonzero state compete. In the frame-level call these are the ones
      // already re-found in this frame, so two tracks cannot both settle on the same face.
      if (j != i_ && tracks_.plState[j] != 0 && SameFaceRects(rect, tracks_.prcRect[j])) return false;
    }
    const int32_t mode = GetHistMode(&ctx_, m.left, m.top, kFace);
    // In detection coordinates only the histogram mode, the rectangle and the enhancement level
    // are written; state, hold and hit count are left to the caller.
    if (detCoords_) {
      tracks_.plDark[i_] = mode;
    } else {
      tracks_.plHold[i_] = 0;
      tracks_.plState[i_] = 1;
      tracks_.plHits[i_] += 1;
      // The second hit restarts the motion estimate from zero, before UpdateObservation runs.
      if (tracks_.plHits[i_] == 2) tracks_.plSizeVel[i_] = tracks_.plCxVel[i_] = tracks_.plCyVel[i_] = 0;
      UpdateObservation(&tracks_, i_);
      // Adding 2 marks a change of mode for one update: a stored 0 followed by mode 1 gives 3, and
      // another 1 then gives plain 1, because only the low bit is compared.
      tracks_.plDark[i_] = (tracks_.plDark[i_] & 1) == mode ? mode : mode + 2;
    }
    SetRect(&tracks_, i_, s.l, s.t, s.r, s.b);
    if (ctx_.lEnhance != 0) tracks_.plAux2[i_] = ctx_.lEnhance;
    return true;
  }

  hMemMgr mem_;
  QMFPQF_TRACKS& tracks_;
  QMFPQF_CTX& ctx_;
  int32_t i_;
  int32_t cx_, cy_, size_;
  bool detCoords_;
  WindowZoom zoom_ = nullptr;
  int32_t q_ = 1024;
};

}  // namespace

bool IsTrackingFormat(int32_t format) {
  return WindowZoomFor(format) != nullptr || IsPlanarFormat(static_cast<uint32_t>(format));
}

// Any index not listed, not just that of the small cascade, gives pCascadeSmall.
qfSparseCascade* TrackCascade(const QMFPQF_CTX& ctx, int32_t cascadeIndex) {
  switch (cascadeIndex) {
    case kCascadeFrontal:
      return ctx.pCascadeFrontal;
    case kCascadeYaw60:
      return ctx.pCascadeYaw60;
    case kCascadeYawn60:
      return ctx.pCascadeYawn60;
    case kCascadeRoll30:
      return ctx.pCascadeRoll30;
    case kCascadeRolln30:
      return ctx.pCascadeRolln30;
    default:
      return ctx.pCascadeSmall;
  }
}

int32_t fpqf_DetectInRect(hMemMgr mem, qfSparseCascade* cascade, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t i,
                          int32_t cx, int32_t cy, int32_t size, int32_t detCoords) {
  RectSearch search(mem, tracks, ctx, i, cx, cy, size, detCoords != 0);
  return search.Run(cascade);
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

// Returns 0 when the frame was processed, even if cancelled, 2 for a format it cannot cut windows
// from, and 4 when a sequence could not be created. The two error returns skip both colour
// following and compaction.
int32_t fpqf_LocalSparseFaceDetect(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, qfSparseCascade* /*frontal*/,
                                   QFT_FACERES* /*res*/, qfMemStorage* storage, QMFPQF_PROGRESSPROC /*announce*/,
                                   void* /*announceParam*/, QMFPQF_PROGRESSPROC progress, void* progressParam) {
  for (int32_t i = 0; i < ctx->lMaxFace; ++i) tracks->plState[i] = 0;
  qfMemStorage* local = fd::fpqf_qfCreateChildMemStorage(storage, mem);
  qfSeq* scratch = fd::fpqf_qfCreateSeq(0, fd::kSeqHeaderMin, sizeof(QMFPQF_CAND), local, mem);
  ctx->pGroupSeq = fd::fpqf_qfCreateSeq(0, fd::kSeqHeaderMin, sizeof(QMFPQF_CAND), local, mem);
  ctx->pTmpSeq = fd::fpqf_qfCreateSeq(0, fd::kSeqHeaderMin, sizeof(QMFPQF_CAND), local, mem);
  // The context must not keep pointers into the child storage, so they are cleared before it is
  // released. Every exit after this point goes through here.
  auto finish = [&](int32_t result) {
    ctx->pGroupSeq = ctx->pTmpSeq = nullptr;
    fd::fpqf_qfReleaseMemStorage(&local, mem);
    return result;
  };
  // A failed child storage shows up here too, because fpqf_qfCreateSeq returns null for a null
  // storage.
  if (scratch == nullptr || ctx->pGroupSeq == nullptr || ctx->pTmpSeq == nullptr) return finish(4);
  if (ctx->lTrackLevel != 0) {
    if (!fd::IsTrackingFormat(ctx->lFormat)) return finish(2);
    const int32_t n = tracks->lTrackCount;
    // With more than three tracks, unless the level is 2, three are searched per frame in
    // rotation. With five tracks and lRotIndex 3, slots 3, 4 and 0 are searched and the next frame
    // starts at slot 1.
    const bool all = ctx->lTrackLevel == 2 || n <= 3;
    int32_t slot = all || ctx->lRotIndex >= n ? 0 : ctx->lRotIndex;
    const int32_t count = all ? n : 3;
    for (int32_t k = 0; k < count; ++k, ++slot) {
      if (slot >= n) slot = 0;
      const int32_t* r = tracks->prcRect[slot];
      fd::fpqf_DetectInRect(mem, fd::TrackCascade(*ctx, tracks->plCascade[slot]), tracks, ctx, slot, fd::CentreX(r),
                            fd::CentreY(r), fd::Side(r), 0);
      // Saved after every track, so a cancelled frame resumes with the track that comes next. It
      // may equal n; the start then falls back to slot 0.
      ctx->lRotIndex = slot + 1;
      if (progress != nullptr && progress(nullptr, progressParam) != 0) {
        ctx->bCancelled = 1;
        break;
      }
    }
  }
  // Covers tracks that were searched in vain, those not due in this frame's rotation, and those
  // left over after a cancel.
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    if (tracks->plState[i] == 0) fd::FollowTrackByColour(tracks, ctx, i, true);
  }
  fd::fpqf_CompactTracks(tracks, ctx->lMaxFace);
  return finish(0);
}
