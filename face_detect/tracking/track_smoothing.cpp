#include "face_detect/tracking/track_smoothing.h"

#include <algorithm>
#include <cstdlib>

#include "face_detect/tracking/track_table.h"

namespace portiva::face_detect {
namespace {

// Weights of the size filter (Q10): measurement 0.3, prediction 0.7; trend 0.6 old, 0.4 new.
constexpr int32_t kSizeMeasureQ10 = 307;
constexpr int32_t kSizePredictQ10 = 717;
constexpr int32_t kSizeTrendKeepQ10 = 614;
constexpr int32_t kSizeTrendNewQ10 = 410;
// The size and centre measurements average the current side with the two observed before (1/4, 1/2, 1/4 and thirds).
constexpr int32_t kQuarterQ10 = 256;
constexpr int32_t kThirdQ10 = 341;

void SmoothTrack(QMFPQF_TRACKS* t, int32_t i) {
  const int32_t* rect = t->prcRect[i];
  const int32_t cx = CentreX(rect);
  const int32_t cy = CentreY(rect);
  const int32_t size = Side(rect);
  if (t->plHits[i] == 1) {
    t->plSize[i] = size;
    t->plCx[i] = cx;
    t->plCy[i] = cy;
    return;
  }
  const int32_t* o = t->plObs[i];
  const int32_t p = t->lSmoothPos;
  const int32_t v = t->lSmoothVel;
  const int32_t predicted = t->plSize[i] + t->plSizeVel[i];
  const int32_t measured = ((o[4] + 2 * size + o[5]) * kQuarterQ10 + 512) >> 10;
  const int32_t s = (kSizeMeasureQ10 * measured + kSizePredictQ10 * predicted + 512) >> 10;
  t->plSizeVel[i] = (kSizeTrendKeepQ10 * t->plSizeVel[i] + kSizeTrendNewQ10 * (s - t->plSize[i]) + 512) >> 10;
  t->plSize[i] = s;
  const int32_t ax = ((cx + o[0] + o[1]) * kThirdQ10 + 512) >> 10;
  const int32_t x = ((t->plCx[i] + t->plCxVel[i]) * (1024 - p) + ax * p + 512) >> 10;
  t->plCxVel[i] = (t->plCxVel[i] * (1024 - v) + v * (x - t->plCx[i]) + 512) >> 10;
  t->plCx[i] = x;
  const int32_t ay = ((cy + o[2] + o[3]) * kThirdQ10 + 512) >> 10;
  const int32_t y = ((t->plCy[i] + t->plCyVel[i]) * (1024 - p) + ay * p + 512) >> 10;
  t->plCyVel[i] = (t->plCyVel[i] * (1024 - v) + v * (y - t->plCy[i]) + 512) >> 10;
  t->plCy[i] = y;
}

// The rectangle to report for track i, after the dead band; prcOut keeps it.
void OutputRect(QMFPQF_TRACKS* t, int32_t i, int32_t longSide, int32_t* out) {
  const int32_t s = t->plSize[i];
  const int32_t x = t->plCx[i];
  const int32_t y = t->plCy[i];
  int32_t* q = t->prcOut[i];
  const int32_t qw = q[2] - q[0] + 1;
  const int32_t qx = (q[0] + q[2] + 1) >> 1;
  const int32_t qy = (q[1] + q[3] + 1) >> 1;
  // A face of at most a fifth of the long side keeps still within a twentieth of its width, a larger one a tenth.
  const int32_t band = longSide >= 5 * s ? 20 : 10;
  const bool steady = qw >= band * std::abs(qx - x) && qw >= band * std::abs(qy - y);
  if (!steady || qw < 5 * std::abs(qw - s)) {
    q[0] = x - (s >> 1);
    q[1] = y - (s >> 1);
    q[2] = x + (s >> 1);
    q[3] = y + (s >> 1);
  }
  for (int k = 0; k < 4; ++k) out[k] = q[k];
}

}  // namespace

void fpqf_qfExpSmooth(QFT_FACERES* res, QMFPQF_TRACKS* tracks, const QMFPQF_CTX* ctx) {
  const int32_t longSide = std::max(InputWidth(*ctx), InputHeight(*ctx));
  const int32_t* area = ctx->rcTrackArea;
  int32_t reported = 0;
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    if (tracks->plState[i] == 1) {
      tracks->plState[i] = 2;
      SmoothTrack(tracks, i);
    }
    if (tracks->plHits[i] < 1 || tracks->plConfirmed[i] == 0) continue;
    int32_t r[4];
    OutputRect(tracks, i, longSide, r);
    if (tracks->plCascade[i] == kCascadeSmall) {
      // Small-face windows cover the inner face only.
      const int32_t half = (r[2] - r[0] + 1) >> 1;
      const auto e = static_cast<int32_t>(static_cast<double>(static_cast<float>(half) * 1.3f) + 0.5);
      const int32_t cx = (r[0] + r[2] + 1) >> 1;
      const int32_t cy = (r[1] + r[3] + 1) >> 1;
      r[0] = cx - e;
      r[1] = cy - e;
      r[2] = cx + e;
      r[3] = cy + e;
    }
    const int32_t half = (r[2] - r[0] + 1) >> 1;
    r[0] = std::max(r[0], area[0]);
    r[1] = std::max(r[1], area[1]);
    r[2] = std::min(r[2], area[2]);
    r[3] = std::min(r[3], area[3]);
    if (half + r[0] < r[2] && half + r[1] < r[3]) {
      for (int k = 0; k < 4; ++k) res->rects[4 * reported + k] = r[k];
      ++reported;
    }
  }
  if (reported > 0) res->orient = ctx->lOrientCode;
  res->count = reported > ctx->lOutNumber ? ctx->lOutNumber : reported;
}

}  // namespace portiva::face_detect
