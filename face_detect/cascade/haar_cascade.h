// Haar rectangle cascades with 48-bin look-up tables: the still detector's verifier, and what the trainer builds.
//
// A table (little-endian 32-bit words) holds, per stage, a 13-word header (nWeak, the counts of feature kinds 1 to
// 11, the threshold), the feature records grouped by kind (geometry words A, B and for kind 5 C, then the stored
// look-up offset and the look-up scale), and the look-up tables: those of kinds 1 and 5 first, then the others in
// kind order. A mirror table holds every record mirrored left-right and only the kind-1 and kind-5 look-up tables,
// whose features change sign under the mirror.
//
// After fpqf_qfInitialCascade a window is evaluated with additions only: every feature's rectangles are stored, per
// rotation set and scale, as integral-image offsets. Rectangles that the rounding of a scale pushes one pixel out of
// the window are moved back inside it, here and in the trainer alike, so no window inside the integral reads
// outside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"

// Geometry words of a feature: each four bytes x, y, w, h of a rectangle in the 20 x 20 window.
struct qfHaarFeature {
  uint32_t a;
  uint32_t b;
  uint32_t c;  // kind 5 only
};

struct qfHaarStage {
  int32_t threshold;
  int32_t nWeak;
  int32_t count[11];        // classifiers of kinds 1 to 11, in that order in the stage
  qfHaarFeature* features;  // nWeak entries, in record order
  // Per rotation set, per scale index: the stage's rectangle list (HaarListWords(kind) words per classifier).
  int32_t** offsetsBySet[4];
  // Per rotation set, per scale index (all pointing at one list): packed set-0 geometry of scale 1.0.
  uint32_t** packedBySet[4];
  int32_t* lutParams;         // nWeak pairs {lutOffset, lutScale}, record order
  const int16_t* lutKinds15;  // the look-up tables of the kind-1, then the kind-5 classifiers
  const int16_t* lutOthers;   // those of kinds 2, 3, 4, 6 ... 11, in record order
};

struct qfHaarCascade {
  int32_t nStages;  // a caller may lower it to run only the leading stages
  int32_t nScales;
  int32_t windowWidth;
  int32_t windowHeight;
  int32_t* areaByScale;  // variance-rectangle pixel counts, largest scale first
  qfHaarStage* stages;
  qfMat sumMat;
  qfMat sqsumMat;
  qfMat aux16Mat;
  const uint8_t* sqsumCorner[4];  // variance rectangle: top-left, top-right, bottom-left, bottom-right
  const uint8_t* sumCorner[4];
  const uint8_t* aux16Corner[4];
};

namespace portiva::face_detect {

inline constexpr int32_t kHaarKinds = 11;
inline constexpr int32_t kHaarStageHeaderWords = 13;
// A classifier's rectangle list in one set and scale: up to four rectangles of {offset of the top-left entry,
// width in entries, height times the row length, weight}.
inline constexpr int32_t kHaarRects = 4;
inline constexpr int32_t kHaarWordsPerRect = 4;
inline constexpr int32_t kHaarWordsPerWeak = kHaarWordsPerRect * kHaarRects;

// Rectangles of a placed feature of `kind`: four units for kind 5, two rectangles for every other kind. A cascade's
// lists hold only these, so its set-up writes and its windows read no empty rectangle.
constexpr int32_t HaarRectsOfKind(int32_t kind) { return kind == 5 ? 4 : 2; }
constexpr int32_t HaarListWords(int32_t kind) { return kHaarWordsPerRect * HaarRectsOfKind(kind); }

// A rectangle in window pixels.
struct HaarRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

constexpr HaarRect DecodeHaarRect(uint32_t word) {
  return {static_cast<int32_t>(word & 255u), static_cast<int32_t>((word >> 8) & 255u),
          static_cast<int32_t>((word >> 16) & 255u), static_cast<int32_t>(word >> 24)};
}
constexpr uint32_t EncodeHaarRect(HaarRect r) {
  return static_cast<uint32_t>(r.x) | (static_cast<uint32_t>(r.y) << 8) | (static_cast<uint32_t>(r.w) << 16) |
         (static_cast<uint32_t>(r.h) << 24);
}

// A feature as weighted rectangles of one scale and rotation set, in window pixels: what every evaluation sums.
struct HaarPlacedFeature {
  int32_t count = 0;
  HaarRect rect[kHaarRects];
  int32_t weight[kHaarRects] = {0, 0, 0, 0};
};

// Scale index j of an nScales set-up: the Q10 factor and the window side (2123 and 41 for j = 0 of five scales).
struct HaarScale {
  int32_t s1024 = 1024;
  int32_t side = 20;
  double factor = 1.0;
};
HaarScale HaarScaleAt(int32_t nScales, int32_t j);

// The feature of `kind` (1..11) with geometry words at a scale, placed in rotation set 0..3 and kept inside the
// side x side window.
HaarPlacedFeature PlaceHaarFeature(int32_t kind, const qfHaarFeature& feature, const HaarScale& scale, int32_t set);

// A set-0 rectangle of a side x side window placed in rotation set 0..3.
constexpr HaarRect TurnHaarRect(const HaarRect& r, int32_t set, int32_t side) {
  switch (set) {
    case 1:  // the model's top edge along the window's left edge
      return {r.y, side - r.x - r.w, r.h, r.w};
    case 2:  // along the right edge
      return {side - r.y - r.h, r.x, r.h, r.w};
    case 3:
      return {side - r.x - r.w, side - r.y - r.h, r.w, r.h};
    default:
      return r;
  }
}
// Every rectangle of a set-0 feature placed in rotation set 0..3.
HaarPlacedFeature TurnHaarFeature(const HaarPlacedFeature& upright, int32_t set, int32_t side);

// Writes the first `rects` rectangles of a placed feature as list words (kHaarWordsPerRect each) for integral rows
// of `rowElements` entries; rectangles the feature lacks are written empty.
void WriteHaarRects(const HaarPlacedFeature& placed, int32_t rowElements, int32_t* words, int32_t rects = kHaarRects);

// The feature value from the list words of kRects rectangles at the window's top-left integral entry; 32-bit
// wrapping sums. An empty rectangle adds nothing, so a shorter list of the same feature gives the same value.
template <int32_t kRects = kHaarRects>
inline int32_t HaarValue(const int32_t* words, const int32_t* window) {
  uint32_t value = 0;
  for (int32_t r = 0; r < kRects; ++r, words += kHaarWordsPerRect) {
    const int32_t* a = window + words[0];
    const uint32_t box = static_cast<uint32_t>(a[0]) - static_cast<uint32_t>(a[words[1]]) -
                         static_cast<uint32_t>(a[words[2]]) + static_cast<uint32_t>(a[words[1] + words[2]]);
    value += box * static_cast<uint32_t>(words[3]);
  }
  return static_cast<int32_t>(value);
}

// The look-up bin: ((lutOffset + invStd x v) >> 14) x lutScale, rounded at bit 21, kept in 0..47; the products
// wrap at 32 bits, as every implementation must reproduce.
inline int32_t HaarBin(int32_t lutOffset, int32_t lutScale, int32_t invStd, int32_t v) {
  const uint32_t a = static_cast<uint32_t>(lutOffset) + static_cast<uint32_t>(invStd) * static_cast<uint32_t>(v);
  const int32_t b = static_cast<int32_t>(a) >> 14;
  const uint32_t c = static_cast<uint32_t>(lutScale) * static_cast<uint32_t>(b);
  const int32_t bin = static_cast<int32_t>(c + 0x100000u) >> 21;
  return bin < 0 ? 0 : (bin > 47 ? 47 : bin);
}

// 2^28 / root of a variance term, by the roots of the window runner; 0 for a flat window (var < 1).
int32_t HaarInvStd(int64_t var);

// Stage sum of one stage over a window, given the stage's list at the scale and set.
int32_t HaarStageSum(const qfHaarStage& stage, const int32_t* list, int32_t invStd, const int32_t* window);

// Gives every block of the record back to `mem` and clears the pointer. Blocks of a mirror that lie in its base's
// range are skipped by the caller's teardown through the base; a mirror owns its own blocks here.
void ReleaseHaarCascade(hMemMgr mem, qfHaarCascade** cascade);

// The rectangle B (and C) of a kind, relative to A, as the loader expects the records; used by the trainer to write
// records the set-up reads back exactly.
int32_t HaarRecordBytes(int32_t kind);

}  // namespace portiva::face_detect
