#include "face_detect/tracking/track_table.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace portiva::face_detect {
namespace {

void MoveTrack(QMFPQF_TRACKS* t, int32_t to, int32_t from) {
  t->plState[to] = t->plState[from];
  std::memcpy(t->prcRect[to], t->prcRect[from], sizeof(t->prcRect[0]));
  t->plSizeVel[to] = t->plSizeVel[from];
  t->plSize[to] = t->plSize[from];
  t->plCxVel[to] = t->plCxVel[from];
  t->plCx[to] = t->plCx[from];
  t->plCyVel[to] = t->plCyVel[from];
  t->plCy[to] = t->plCy[from];
  std::memcpy(t->plObs[to], t->plObs[from], sizeof(t->plObs[0]));
  t->plAux1[to] = t->plAux1[from];
  t->plHits[to] = t->plHits[from];
  std::memcpy(t->prcOut[to], t->prcOut[from], sizeof(t->prcOut[0]));
  t->plCascade[to] = t->plCascade[from];
  t->plHold[to] = t->plHold[from];
  t->plConfirmed[to] = t->plConfirmed[from];
  t->plHistSlot[to] = t->plHistSlot[from];
  t->plDark[to] = t->plDark[from];
  t->plAux2[to] = t->plAux2[from];
  t->plDark[from] = 0;
  t->plHistSlot[from] = 0;
  t->plConfirmed[from] = 0;
  t->plHold[from] = 0;
  t->plHits[from] = 0;
  t->plState[from] = 0;
}

}  // namespace

void fpqf_CompactTracks(QMFPQF_TRACKS* tracks, int32_t n) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (tracks->plState[i] == 0) {
      int32_t j = n - 1;
      while (j > i && tracks->plState[j] == 0) --j;
      if (j <= i) continue;
      MoveTrack(tracks, i, j);
    }
    ++count;
  }
  tracks->lTrackCount = count;
}

int32_t fpqf_IsRectFreeOfTracks(const int32_t* rect, const QMFPQF_TRACKS* tracks, int32_t i, int32_t k) {
  if (tracks->lTrackCount < 1) return 1;
  const int32_t l = MulQ10(k, rect[0]);
  const int32_t t = MulQ10(k, rect[1]);
  const int32_t r = MulQ10(k, rect[2]);
  const int32_t b = MulQ10(k, rect[3]);
  const int32_t area = (b - t + 1) * (r - l + 1);
  for (int32_t j = 0; j < tracks->lTrackCount; ++j) {
    if (j == i || tracks->plState[j] == 0) continue;
    const int32_t* other = tracks->prcRect[j];
    const int32_t ol = std::max(l, other[0]);
    const int32_t or_ = std::min(r, other[2]);
    const int32_t ot = std::max(t, other[1]);
    const int32_t ob = std::min(b, other[3]);
    if (ol > or_ || ot > ob) continue;
    if (area < 3 * (or_ - ol + 1) * (ob - ot + 1)) return 0;
  }
  return 1;
}

void DropTrack(QMFPQF_TRACKS* tracks, int32_t i) {
  const int32_t slot = tracks->plHistSlot[i];
  if (slot > 0) tracks->plSlotUsed[slot - 1] = 0;
  tracks->plState[i] = 0;
  tracks->plHold[i] = 0;
  tracks->plConfirmed[i] = 0;
  tracks->plHits[i] = 0;
  tracks->plHistSlot[i] = 0;
  tracks->plAux1[i] = 0;
  tracks->plAux2[i] = 0;
}

void DropAllTracks(QMFPQF_TRACKS* tracks, int32_t maxFace) {
  const size_t bytes = sizeof(int32_t) * static_cast<size_t>(maxFace);
  for (int32_t* array : {tracks->plHits, tracks->plState, tracks->plSlotUsed, tracks->plHistSlot, tracks->plConfirmed,
                         tracks->plHold, tracks->plAux1, tracks->plAux2}) {
    std::memset(array, 0, bytes);
  }
  tracks->lTrackCount = 0;
}

void UpdateObservation(QMFPQF_TRACKS* tracks, int32_t i) {
  int32_t* o = tracks->plObs[i];
  const int32_t* rect = tracks->prcRect[i];
  o[4] = o[5];
  o[0] = o[1];
  o[2] = o[3];
  o[5] = Side(rect);
  o[1] = CentreX(rect);
  o[3] = CentreY(rect);
}

void StartObservation(QMFPQF_TRACKS* tracks, int32_t i, int32_t left, int32_t top, int32_t w, int32_t h) {
  const int32_t cx = (w + 2 * left) >> 1;
  const int32_t cy = (h + 2 * top) >> 1;
  int32_t* o = tracks->plObs[i];
  o[0] = o[1] = cx;
  o[2] = o[3] = cy;
  o[4] = o[5] = w;
}

int32_t StrictOverlapArea(const int32_t* a, const int32_t* b) {
  const int32_t l = std::max(a[0], b[0]);
  const int32_t r = std::min(a[2], b[2]);
  const int32_t t = std::max(a[1], b[1]);
  const int32_t bottom = std::min(a[3], b[3]);
  if (l >= r || t >= bottom) return 0;
  return (r - l + 1) * (bottom - t + 1);
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

int32_t GetHistMode(const QMFPQF_CTX* ctx, int32_t x, int32_t y, int32_t size) {
  if (ctx->bToneStretched != 0) return 1;
  if (size == 0) return 0;
  const qfImage& sum = *ctx->pWinSumImg;
  auto at = [&](int32_t r, int32_t c) -> uint32_t {
    const uint8_t* row = sum.data + static_cast<ptrdiff_t>(y + r) * sum.widthStep;
    uint16_t v = 0;
    std::memcpy(&v, row + 2 * static_cast<ptrdiff_t>(x + c), sizeof(v));
    return v;
  };
  const int32_t n = size - 1;
  const int32_t h = n >> 1;
  const uint32_t lower = (at(h, 1) - at(h, n) - at(n, 1) + at(n, n)) & 0xffffu;
  const uint32_t upper = (at(1, 1) - at(1, n) - at(h, 1) + at(h, n)) & 0xffffu;
  const int64_t inner = static_cast<int64_t>(size - 2) * (size - 2);
  return static_cast<int64_t>(lower) + static_cast<int64_t>(upper) < 65 * inner ? 1 : 0;
}

void fpqf_PostProcessDarkMode(QMFPQF_TRACKS* tracks, const QMFPQF_CTX* ctx) {
  if (tracks->lTrackCount <= 0 || ctx->bToneStretched == 0) return;
  const int32_t w = fd::InputWidth(*ctx);
  const int32_t h = fd::InputHeight(*ctx);
  for (int32_t i = 0; i < ctx->lMaxFace; ++i) tracks->plState[i] = 0;
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    const int32_t* r = tracks->prcRect[i];
    const bool inside = r[0] > 2 && r[1] >= 3 && r[2] < w - 2 && r[3] < h - 2;
    if (inside || tracks->plHold[i] <= 20) {
      tracks->plState[i] = 1;
    } else {
      fd::DropTrack(tracks, i);
    }
  }
  fd::fpqf_CompactTracks(tracks, ctx->lMaxFace);
}

namespace {

using Corners = const int32_t* const*;

uint32_t U(Corners p, int32_t k, int32_t index) { return static_cast<uint32_t>(p[k][index]); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

int32_t qfSixSeg1_feature(Corners p, int32_t i) {
  const uint32_t a = U(p, 0, i) - U(p, 3, i);
  const uint32_t b = U(p, 8, i) - U(p, 11, i);
  const uint32_t c = U(p, 1, i) - U(p, 2, i);
  const uint32_t d = U(p, 9, i) - U(p, 10, i);
  if (S((a - b) + (d - c)) > S(2u * (c - d))) return 0;
  const uint32_t middle = U(p, 5, i) - U(p, 4, i) - U(p, 6, i) + U(p, 7, i);
  return S((a - c) + (b - d) + 2u * middle) < 1 ? 1 : 0;
}

int32_t qfSixSeg1_feature_Looser(Corners p, int32_t i) {
  const uint32_t middle = U(p, 5, i) - U(p, 4, i) - U(p, 6, i) + U(p, 7, i);
  const uint32_t v = (U(p, 0, i) - U(p, 3, i)) + (U(p, 2, i) - U(p, 1, i)) + (U(p, 8, i) - U(p, 11, i)) +
                     (U(p, 10, i) - U(p, 9, i)) + 2u * middle;
  return S(v) < 1 ? 1 : 0;
}

int32_t qfSixSeg23_feature(Corners p, int32_t i, int32_t orientation) {
  const uint32_t a = U(p, 0, i) - U(p, 3, i);
  const uint32_t b = U(p, 8, i) - U(p, 11, i);
  const uint32_t c = U(p, 1, i) - U(p, 2, i);
  const uint32_t d = U(p, 9, i) - U(p, 10, i);
  if (S((b - a) + (c - d)) > S(2u * (d - c))) return 0;
  const uint32_t middle = U(p, 4, i) - U(p, 5, i) + U(p, 6, i) - U(p, 7, i);
  const int32_t v = S((c - a) + (d - b) + 2u * middle);
  return orientation == 2 ? (v < 1 ? 1 : 0) : (v >= 0 ? 1 : 0);
}

int32_t qfSixSeg23_feature_Looser(Corners p, int32_t i, int32_t orientation) {
  const uint32_t middle = U(p, 4, i) - U(p, 5, i) + U(p, 6, i) - U(p, 7, i);
  const int32_t v = S((U(p, 1, i) - U(p, 2, i)) - (U(p, 0, i) - U(p, 3, i)) + (U(p, 9, i) - U(p, 10, i)) -
                      (U(p, 8, i) - U(p, 11, i)) + 2u * middle);
  return orientation == 2 ? (v < 1 ? 1 : 0) : (v >= 0 ? 1 : 0);
}
