#include "face_detect/tracking/track_histogram.h"

#include <cstring>

#include "face_detect/tracking/tone_stretch.h"
#include "face_detect/tracking/track_table.h"
#include "face_detect/tracking/view_geometry.h"

namespace portiva::face_detect {

const int32_t kColourBinTable[96] = {
    // luma: 121 b
    0, 0, 0, 121, 121, 121, 242, 242, 242, 363, 363, 363, 484, 484, 484, 605, 605, 605, 726, 726, 726, 847, 847, 847,
    968, 968, 968, 1089, 1089, 1089, 1210, 1210,
    // U: 11 b
    0, 0, 0, 11, 11, 11, 22, 22, 22, 33, 33, 33, 44, 44, 44, 55, 55, 55, 66, 66, 66, 77, 77, 77, 88, 88, 88, 99, 99, 99,
    110, 110,
    // V: b
    0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10};

namespace {

// The likelihood of the brightest bin, and the cap of a face-to-ring ratio (Q7: 16 times).
constexpr int32_t kLikelihoodTop = 255 * 2048;
constexpr int32_t kRatioCap = 2048;

int32_t Ratio(int32_t f, int32_t b) { return f >= 16 * (b + 1) ? kRatioCap : ((f + 1) * 128) / (b + 1); }

// Inner face rectangles as multiples of w / 8, per cascade group (yaw +60, yaw -60, the others) and orientation code.
constexpr int8_t kInner[3][4][4] = {
    {{-1, 1, -3, 2}, {1, 3, 2, 1}, {-2, -1, -1, -3}, {-1, -2, -3, -1}},
    {{3, 1, 1, 2}, {1, -1, 2, -3}, {-2, 3, -1, 1}, {3, -2, 1, -1}},
    {{1, 1, -1, 2}, {1, 1, 2, -1}, {-2, 1, -1, -1}, {1, -2, -1, -1}},
};

struct TrackRegions {
  int32_t inner[4];
  int32_t bands[4][4];  // top, bottom, left, right of the ring
  int32_t k;            // inner area / ring area, Q10
};

TrackRegions RegionsOf(const QMFPQF_CTX& ctx, const QMFPQF_TRACKS& tracks, int32_t i, int32_t w, int32_t h) {
  const int32_t* rect = tracks.prcRect[i];
  const int32_t s = ctx.lFullStepInv;
  const int32_t face[4] = {MulQ10(s, rect[0]), MulQ10(s, rect[1]), MulQ10(s, rect[2]), MulQ10(s, rect[3])};
  TrackRegions regions{};
  InnerFaceRect(face, tracks.plCascade[i], ctx.lOrientCode, regions.inner);
  ClipRect(regions.inner, w, h);
  const int32_t half = (face[2] - face[0] + 1) >> 1;
  int32_t outer[4] = {face[0] - half, face[1] - half, face[2] + half, face[3] + half};
  ClipRect(outer, w, h);
  int32_t clipped[4] = {face[0], face[1], face[2], face[3]};
  ClipRect(clipped, w, h);
  const int32_t bands[4][4] = {{outer[0], outer[1], outer[2], clipped[1]},
                               {outer[0], clipped[3], outer[2], outer[3]},
                               {outer[0], clipped[1], clipped[0], clipped[3]},
                               {clipped[2], clipped[1], outer[2], clipped[3]}};
  std::memcpy(regions.bands, bands, sizeof(bands));
  const int32_t ring = (clipped[0] - clipped[2] + 1) * (clipped[3] - clipped[1] - 1) +
                       (outer[2] - outer[0] + 1) * (outer[3] - outer[1] + 1);
  const int32_t inner = (regions.inner[2] - regions.inner[0] + 1) * (regions.inner[3] - regions.inner[1] + 1);
  regions.k = ring > 0 ? (inner * 1024) / ring : 0;
  return regions;
}

class ModelBuilder {
 public:
  ModelBuilder(QMFPQF_CTX* ctx, QMFPQF_TRACKS* tracks) : ctx_(*ctx), tracks_(*tracks) {
    const bool detectionPlanes =
        ctx_.lFrameMode == kModeFull && !(ctx_.lEnhance != 0 && ctx_.bFullDetect != 0 && ctx_.bToneStretched == 0);
    base_ = detectionPlanes ? ColourPlanes{ctx_.pDetImg, ctx_.pDetU, ctx_.pDetV}
                            : ColourPlanes{ctx_.pFullY, ctx_.pFullU, ctx_.pFullV};
  }

  // 0 when the track got a slot and a model, 1 when every slot is taken.
  int32_t Build(int32_t i) {
    int32_t slot = 0;
    while (slot < ctx_.lMaxFace && tracks_.plSlotUsed[slot] != 0) ++slot;
    if (slot == ctx_.lMaxFace) return 1;
    tracks_.plHistSlot[i] = slot + 1;
    tracks_.plSlotUsed[slot] = 1;
    ColourPlanes planes = base_;
    if (tracks_.plAux2[i] != 0) {
      if (ctx_.lFrameMode == kModeFull) {
        planes = {ctx_.pDetImg, ctx_.pDetU, ctx_.pDetV};
      } else {
        planes.y = Stretch(ctx_.pFullY);
      }
    }
    planes.y = DarkLuma(i, planes.y);
    const int32_t bins = Gather(i, planes);
    int32_t* face = FaceHistOf(tracks_, slot + 1);
    int32_t* likelihood = LikelihoodOf(tracks_, slot + 1);
    int32_t* ring = tracks_.lScratchHist;
    int32_t top = 0;
    for (int32_t j = 0; j < bins; ++j) {
      likelihood[j] = face[j] >= ring[j] ? Ratio(face[j], ring[j]) : 0;
      if (likelihood[j] > top) top = likelihood[j];
    }
    const int32_t s = top != 0 ? kLikelihoodTop / top : kLikelihoodTop;
    for (int32_t j = 0; j < bins; ++j) likelihood[j] = (likelihood[j] * s) >> 11;
    return 0;
  }

  void Update(int32_t i) {
    ColourPlanes planes = base_;
    if (tracks_.plAux2[i] != 0) {
      planes.y = Stretch(base_.y);
    } else {
      planes.y = DarkLuma(i, planes.y);
    }
    const int32_t bins = Gather(i, planes);
    const int32_t slot = tracks_.plHistSlot[i];
    const int32_t top = UpdateHistogramNor(bins, k_, tracks_.lScratchHist, FaceHistOf(tracks_, slot));
    const int32_t s = top != 0 ? kLikelihoodTop / top : kLikelihoodTop;
    UpdateHistogramPro(s, bins, k_, tracks_.lScratchHist, LikelihoodOf(tracks_, slot), tracks_.plDark[i] < 2);
  }

 private:
  const qfImage* Stretch(const qfImage* luma) {
    LogTransform(luma, ctx_.pStretchImg, static_cast<int32_t*>(static_cast<void*>(ctx_.pSqSumImg->data)), 2);
    return ctx_.pStretchImg;
  }

  // The tone-stretched luma for a dark track on a frame that was not stretched as a whole, made once per frame.
  const qfImage* DarkLuma(int32_t i, const qfImage* luma) {
    if ((tracks_.plDark[i] & 1) == 0 || ctx_.bToneStretched != 0) return luma;
    if (ctx_.bStretchDone == 0) {
      Stretch(luma);
      ctx_.bStretchDone = 1;
    }
    return ctx_.pStretchImg;
  }

  // Clears F (the slot's) and B, adds the inner face to F and the ring to B, scales B by the area ratio k.
  int32_t Gather(int32_t i, const ColourPlanes& planes) {
    const Binning binning = ctx_.bMono != 0                                              ? Binning::kMono
                            : (ctx_.bToneStretched != 0 || (tracks_.plDark[i] & 1) != 0) ? Binning::kDark
                                                                                         : Binning::kColour;
    const int32_t bins = BinCount(binning);
    int32_t* face = FaceHistOf(tracks_, tracks_.plHistSlot[i]);
    int32_t* ring = tracks_.lScratchHist;
    std::memset(face, 0, sizeof(int32_t) * static_cast<size_t>(bins));
    std::memset(ring, 0, sizeof(int32_t) * static_cast<size_t>(bins));
    const TrackRegions regions = RegionsOf(ctx_, tracks_, i, planes.y->width, planes.y->height);
    AddRectToHistogram(regions.inner, face, planes, binning);
    for (const auto& band : regions.bands) AddRectToHistogram(band, ring, planes, binning);
    k_ = regions.k;
    for (int32_t j = 0; j < bins; ++j) ring[j] = (ring[j] * k_) >> 10;
    return bins;
  }

  QMFPQF_CTX& ctx_;
  QMFPQF_TRACKS& tracks_;
  ColourPlanes base_{};
  int32_t k_ = 0;
};

}  // namespace

void InnerFaceRect(const int32_t* face, int32_t cascade, int32_t orientCode, int32_t* inner) {
  const int32_t e = (face[2] - face[0] + 1) >> 3;
  const int32_t group = cascade == kCascadeYaw60 ? 0 : (cascade == kCascadeYawn60 ? 1 : 2);
  const int32_t code = orientCode >= 1 && orientCode <= 4 ? orientCode - 1 : 0;
  for (int k = 0; k < 4; ++k) inner[k] = face[k] + kInner[group][code][k] * e;
}

int32_t UpdateHistogramNor(int32_t n, int32_t k, int32_t* bg, const int32_t* face) {
  int32_t top = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t b = (k * bg[j]) >> 10;
    const int32_t f = face[j];
    bg[j] = f <= b ? 0 : Ratio(f, b);
    if (bg[j] > top) top = bg[j];
  }
  return top;
}

void UpdateHistogramPro(int32_t s, int32_t n, int32_t /*k*/, int32_t* ratio, int32_t* likelihood, int32_t blend) {
  for (int32_t j = 0; j < n; ++j) {
    ratio[j] = (ratio[j] * s) >> 11;
    likelihood[j] = blend != 0 ? (likelihood[j] + ratio[j]) >> 1 : ratio[j];
  }
}

int32_t HistogramMaintenance(QMFPQF_CTX* ctx, QMFPQF_TRACKS* tracks) {
  if (tracks->lTrackCount == 0) {
    ctx->bFollowUp = 0;
    ctx->lPrevTrackCount = 0;
    return 0;
  }
  if (ctx->lPrevTrackCount == 0) {
    if (ctx->lFrameMode < 4) {
      ctx->lFollowUpMode = ctx->lFrameMode;
      ctx->bFollowUp = 1;
      ctx->lFollowUpCount = 0;
      if (ctx->lFrameMode == kModeCrop) ctx->lQuadFull = -1;
    } else {
      ctx->bFollowUp = 0;
    }
  }
  ctx->lPrevTrackCount = tracks->lTrackCount;
  ModelBuilder builder(ctx, tracks);
  int32_t result = 0;
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    const bool confirmed = tracks->plHits[i] >= 1 && tracks->plConfirmed[i] != 0;
    if (confirmed && tracks->plHistSlot[i] == 0) {
      result = builder.Build(i);
    } else if (tracks->plHistSlot[i] != 0 && tracks->plHold[i] == 0) {
      builder.Update(i);
    }
  }
  ctx->lDarkTry = 0;
  ctx->lEnhance = 0;
  return result;
}

}  // namespace portiva::face_detect
