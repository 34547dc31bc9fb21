// Sparse point cascades: the fast first test of both detectors, and what the trainer builds.
//
// A table (little-endian 32-bit words) holds, per stage, six header words, the point words of its weak classifiers
// (two 16-bit points a word; a g-pair classifier owns g words, its first g points added, its last g subtracted), and,
// in a base table, one {offset, scale} pair and one 48-bin look-up table per classifier. A mirror table holds only
// its base's points mirrored left-right and borrows the rest through the base's loaded record.
//
// The loaded record points into its table; the tables are read in place, so they must be 4-byte aligned (the
// embedded ones are 16-aligned) on a little-endian processor, as every target of the library is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"

struct qfSparseStage {
  int32_t threshold;
  int32_t nWeak;
  const uint32_t* points;  // the stage's first point word, in the table
  int32_t nOnePair;
  int32_t nTwoPair;
  int32_t nThreePair;
  int32_t nFourPair;
  // Point offsets per orientation 1..4 of level set 1 (0..3) and of level set 2 (4..7): two 32-bit words per point
  // word, its low point's offset then its high point's, from the window's top-left pixel of level 0.
  uint32_t* offsets[8];
  const int32_t* params;  // nWeak pairs {offset, scale}, in the base table
  const int16_t* luts;    // nWeak tables of 48 bins, in the base table
};

struct qfSparseCascade {
  int32_t nStages;  // a caller may lower it to run only the leading stages
  int32_t nScales;
  int32_t windowWidth;
  int32_t windowHeight;
  int32_t* areaByScale;  // inner-box pixel counts at scales 1.2^k, largest first; the last is 18 x 18
  qfSparseStage* stages;
  qfMat runSum;   // 16-bit sums read by the window runners
  qfMat sqSum;    // squared sums
  qfMat listSum;  // 16-bit sums read by the candidate-list variance
  qfImage* levels1[4];
  qfImage* levels2[4];
  const uint8_t* sqCorners[4];  // inner box: top-left, top-right, bottom-left, bottom-right
  const uint8_t* runCorners[4];
  const uint8_t* listCorners[4];
};

namespace portiva::face_detect {

inline constexpr int32_t kLutBins = 48;
inline constexpr int32_t kSparseWindow = 20;
inline constexpr int32_t kSparseStageHeaderWords = 6;
inline constexpr int32_t kSparseTableHeaderWords = 4;

// One point of a classifier: the 2^level square box whose top-left pixel is (x, y) in the 20 x 20 window.
struct SparsePoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
};

constexpr SparsePoint DecodeSparsePoint(uint32_t half) {
  return {static_cast<int32_t>(half & 31u), static_cast<int32_t>((half >> 5) & 31u),
          static_cast<int32_t>((half >> 10) & 63u)};
}
constexpr uint32_t EncodeSparsePoint(SparsePoint point) {
  return static_cast<uint32_t>(point.x) | (static_cast<uint32_t>(point.y) << 5) |
         (static_cast<uint32_t>(point.level) << 10);
}

// Where a point is read in orientation 1..4 (2: the face's top toward the window's left edge, 3: toward its right
// edge, 4: upside down).
constexpr SparsePoint OrientSparsePoint(SparsePoint point, int32_t orientation) {
  const int32_t far = kSparseWindow - (1 << point.level);
  switch (orientation) {
    case 2:
      return {point.y, far - point.x, point.level};
    case 3:
      return {far - point.y, point.x, point.level};
    case 4:
      return {far - point.x, far - point.y, point.level};
    default:
      return point;
  }
}

// The geometry of one level set: the byte distance between two level planes and each level's row step.
struct LevelSetGeometry {
  int32_t planeBytes = 0;
  int32_t rowStep[4] = {0, 0, 0, 0};
};

LevelSetGeometry GeometryOf(qfImage* const* levels);

// Offset of a point from the window's top-left pixel of level 0, in orientation 1..4.
constexpr uint32_t SparsePointOffset(SparsePoint point, int32_t orientation, const LevelSetGeometry& geometry) {
  const SparsePoint placed = OrientSparsePoint(point, orientation);
  return static_cast<uint32_t>(placed.level * geometry.planeBytes + placed.y * geometry.rowStep[placed.level] +
                               placed.x);
}

// The look-up bin of a weak classifier with parameter pair {offset, scale} for point difference d. The products
// are 64-bit and the bin is kept in 0..47, so a window of tiny variance beside strong edges lands in an end bin
// instead of reading past the table.
constexpr int32_t SparseBin(int32_t offset, int32_t scale, int32_t invStd, int32_t d) {
  const int64_t t = (static_cast<int64_t>(offset) + static_cast<int64_t>(invStd) * d) >> 14;
  const int64_t bin = (static_cast<int64_t>(scale) * t + (int64_t{1} << 20)) >> 21;
  return bin < 0 ? 0 : (bin >= kLutBins ? kLutBins - 1 : static_cast<int32_t>(bin));
}

// 2^28 / root(v) by the rule of the candidate lists: 0 for v = 0, the table root below 2^31, the exact root above.
int32_t SparseInvStd(int64_t v);

// The normalisation term area x Q - S x S of an inner box with sum S and squared sum Q.
constexpr int64_t SparseVarianceTerm(int32_t area, uint32_t sum, uint64_t squares) {
  return static_cast<int64_t>(area) * static_cast<int64_t>(squares) -
         static_cast<int64_t>(sum) * static_cast<int64_t>(sum);
}

// One stage's sum over the window whose top-left level-0 pixel is `base`, with `offsets` from the set-up (the
// stage's slice for one orientation and level set).
int32_t SparseStageSum(const qfSparseStage& stage, const uint32_t* offsets, int32_t invStd, const uint8_t* base);

// Runs stages [first, nStages) and returns 1 or minus the rejecting stage; `accumulated` gets the sum of the
// (margin >> 10) terms of the stages passed.
int32_t RunSparseStages(const qfSparseCascade& cascade, int32_t offsetSet, int32_t first, int32_t invStd,
                        const uint8_t* base, int32_t* accumulated);

// Gives the record's five blocks back to `mem` and clears the pointer; null is ignored.
void ReleaseSparseCascade(hMemMgr mem, qfSparseCascade** cascade);

// Words in a stage's point list: one per one-pair classifier, two per two-pair, ...
constexpr int32_t SparsePointWords(const qfSparseStage& stage) {
  return stage.nOnePair + 2 * stage.nTwoPair + 3 * stage.nThreePair + 4 * stage.nFourPair;
}

}  // namespace portiva::face_detect
