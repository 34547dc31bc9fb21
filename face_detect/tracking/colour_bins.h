// The colour bins of the track models, shared by the histograms and the back-projection: one walk over an inclusive
// rectangle of a luma plane with half-size chroma, and three binnings.
//
// Colour: 121 b(Y) + 11 b(U) + b(V) with b(v) = min((v >> 3) / 3, 10). Dark (tone-stretched or dark faces): the same
// luma part with the finer chroma c(v) = clamp((v - 108) >> 2, 0, 10). Mono: Y >> 2, 64 bins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// b as a 96-entry table of three parts indexed by value >> 3: luma (121 b), U (11 b), V (b).
extern const int32_t kColourBinTable[96];

struct ColourBinning {
  int32_t operator()(uint8_t y, uint8_t u, uint8_t v) const {
    return kColourBinTable[y >> 3] + kColourBinTable[32 + (u >> 3)] + kColourBinTable[64 + (v >> 3)];
  }
};
struct DarkBinning {
  static int32_t Fine(uint8_t c) {
    const int32_t f = (c - 108) >> 2;
    return f < 0 ? 0 : (f > 10 ? 10 : f);
  }
  int32_t operator()(uint8_t y, uint8_t u, uint8_t v) const { return kColourBinTable[y >> 3] + 11 * Fine(u) + Fine(v); }
};
struct MonoBinning {
  int32_t operator()(uint8_t y, uint8_t, uint8_t) const { return y >> 2; }
};

enum class Binning { kColour, kDark, kMono };

// The planes a model is built on: luma at detection size, chroma at half size.
struct ColourPlanes {
  const qfImage* y;
  const qfImage* u;
  const qfImage* v;
};

// Calls fn(x, y, bin) for every pixel of the inclusive rectangle; pixel (x, y) takes its chroma from column
// (left >> 1) + ((x - left) >> 1) and row y >> 1. Nothing when the rectangle is empty.
template <class Bin, class Fn>
void ForEachBin(const int32_t* rect, const ColourPlanes& planes, Bin bin, Fn&& fn) {
  const int32_t l = rect[0];
  for (int32_t y = rect[1]; y <= rect[3]; ++y) {
    const uint8_t* luma = planes.y->data + static_cast<ptrdiff_t>(y) * planes.y->widthStep;
    const uint8_t* u = planes.u->data + static_cast<ptrdiff_t>(y >> 1) * planes.u->widthStep + (l >> 1);
    const uint8_t* v = planes.v->data + static_cast<ptrdiff_t>(y >> 1) * planes.v->widthStep + (l >> 1);
    for (int32_t x = l; x <= rect[2]; ++x) fn(x, y, bin(luma[x], u[(x - l) >> 1], v[(x - l) >> 1]));
  }
}

template <class Fn>
void ForEachBin(const int32_t* rect, const ColourPlanes& planes, Binning binning, Fn&& fn) {
  switch (binning) {
    case Binning::kMono:
      ForEachBin(rect, planes, MonoBinning{}, fn);
      break;
    case Binning::kDark:
      ForEachBin(rect, planes, DarkBinning{}, fn);
      break;
    default:
      ForEachBin(rect, planes, ColourBinning{}, fn);
      break;
  }
}

// Adds the pixels of rect to hist.
inline void AddRectToHistogram(const int32_t* rect, int32_t* hist, const ColourPlanes& planes, Binning binning) {
  ForEachBin(rect, planes, binning, [hist](int32_t, int32_t, int32_t bin) { ++hist[bin]; });
}

inline int32_t BinCount(Binning binning) { return binning == Binning::kMono ? kMonoBins : kHistBins; }

}  // namespace portiva::face_detect
