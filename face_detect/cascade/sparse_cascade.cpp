// Sparse cascades: loading a table, binding it to an image's integrals and level images, and running windows.
#include "face_detect/cascade/sparse_cascade.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "face_detect/cascade/square_root.h"
#include "face_detect/cascade/table_words.h"
#include "face_detect/image/integral.h"
#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"

namespace portiva::face_detect {
namespace {

// Inner-box areas of the window at scales 1.2^k, largest first.
void FillAreas(int32_t* areas, int32_t nScales, int32_t width, int32_t height) {
  // The table is filled from its end, so the last entry is the unscaled box that RunWindow uses.
  // For a 20 x 20 window and three scales the sides are 18, 22 and 26, and the array reads 676,
  // 484, 324.
  double factor = 1.0;
  for (int32_t k = 0; k < nScales; ++k) {
    const auto w = static_cast<int32_t>((width - 2) * factor + 0.5);
    const auto h = static_cast<int32_t>((height - 2) * factor + 0.5);
    areas[nScales - 1 - k] = w * h;
    factor *= 1.2;
  }
}

// Binds the matrices and writes every point's offsets, for one or two level sets.
void SetUpOffsets(qfSparseCascade& cascade, const void* runSum, const void* sqSum, const void* listSum,
                  qfImage* const* levels1, qfImage* const* levels2) {
  // One scratch header serves the three calls, so each result is copied into the cascade before
  // the next call. A null result leaves the earlier binding in place.
  qfMat header{};
  if (const qfMat* mat = fpqf_qfGetMat(runSum, &header, nullptr)) cascade.runSum = *mat;
  if (const qfMat* mat = fpqf_qfGetMat(sqSum, &header, nullptr)) cascade.sqSum = *mat;
  if (const qfMat* mat = fpqf_qfGetMat(listSum, &header, nullptr)) cascade.listSum = *mat;
  for (int32_t level = 0; level < 4; ++level) {
    cascade.levels1[level] = levels1[level];
    // Without a second set, levels2 keeps what it held, which is null after loading. RunWindow
    // reads levels2[0] and therefore needs a set-up that passed both sets.
    if (levels2 != nullptr) cascade.levels2[level] = levels2[level];
  }
  // The offsets depend on row steps and plane size, so images of another geometry need a new
  // set-up. They do not depend on the window position, and one set serves any window.
  const LevelSetGeometry first = GeometryOf(levels1);
  const LevelSetGeometry second = levels2 != nullptr ? GeometryOf(levels2) : LevelSetGeometry{};
  for (int32_t s = 0; s < cascade.nStages; ++s) {
    qfSparseStage& stage = cascade.stages[s];
    const int32_t words = SparsePointWords(stage);
    for (int32_t w = 0; w < words; ++w) {
      const uint32_t word = stage.points[w];
      const SparsePoint low = DecodeSparsePoint(word & 0xFFFFu);
      const SparsePoint high = DecodeSparsePoint(word >> 16);
      for (int32_t orientation = 1; orientation <= 4; ++orientation) {
        // Point word w fills entries 2w and 2w + 1, the order PairGroupSum reads. For example,
        // point (2, 5) of level 1 in orientation 2 moves to (5, 16); with planes of 76800 bytes
        // and rows of 320 its offset is 76800 + 16 * 320 + 5 = 81925.
        uint32_t* out = stage.offsets[orientation - 1] + 2 * w;
        out[0] = SparsePointOffset(low, orientation, first);
        out[1] = SparsePointOffset(high, orientation, first);
        if (levels2 == nullptr) continue;
        // Level set 2 uses slots 4 to 7, hence the 3 added to an orientation that starts at 1.
        uint32_t* out2 = stage.offsets[3 + orientation] + 2 * w;
        out2[0] = SparsePointOffset(low, orientation, second);
        out2[1] = SparsePointOffset(high, orientation, second);
      }
    }
  }
}

// Sum of an inner box from a 16-bit sum matrix, split at the middle row so that each part stays below 65536.
uint32_t InnerBoxSum(const uint8_t* const corners[4], ptrdiff_t p, ptrdiff_t middle) {
  const auto at = [](const uint8_t* corner, ptrdiff_t element) {
    uint16_t value = 0;
    std::memcpy(&value, corner + 2 * element, sizeof(value));
    return static_cast<uint32_t>(value);
  };
  // The middle row is reached from the two top corners, so no extra corner pointers are needed. An
  // 18 x 18 box of 255s sums to 82620 and would wrap as a whole, but its upper 10 rows hold 45900
  // and its lower 8 rows 36720, and both survive the mask.
  const uint32_t top =
      (at(corners[0], p) - at(corners[1], p) - at(corners[0], p + middle) + at(corners[1], p + middle)) & 0xFFFFu;
  const uint32_t lower =
      (at(corners[3], p) - at(corners[2], p) - at(corners[1], p + middle) + at(corners[0], p + middle)) & 0xFFFFu;
  return top + lower;
}

// Squared sum of the inner box: 64-bit entries for a type-6 matrix, else 32-bit wrapping.
uint64_t InnerBoxSquares(const qfMat& mat, const uint8_t* const corners[4], ptrdiff_t q) {
  if (MatTypeCode(mat) == 6) {
    const auto at = [q](const uint8_t* corner) {
      uint64_t value = 0;
      std::memcpy(&value, corner + 8 * q, sizeof(value));
      return value;
    };
    return at(corners[3]) - at(corners[2]) - at(corners[1]) + at(corners[0]);
  }
  const auto at = [q](const uint8_t* corner) {
    uint32_t value = 0;
    std::memcpy(&value, corner + 4 * q, sizeof(value));
    return value;
  };
  // Individual entries may have wrapped; the difference is still right while the box's own total
  // is below 2^32. For 18 x 18 pixels of 255 it is 21068100.
  return static_cast<uint32_t>(at(corners[3]) - at(corners[2]) - at(corners[1]) + at(corners[0]));
}

// The candidate-list variance of both families; they differ in how a position is unpacked for the squared sums.
enum class PositionPacking { kShift8, kShift9 };

void ListInvStd(const qfSparseCascade& cascade, int32_t areaIndex, qfSparseCandidate* candidates, int32_t count,
                PositionPacking packing) {
  // areaIndex has to name the scale for which the corner pointers were last set, since the area
  // must match the box they span. Index nScales - 1 is the unscaled window.
  const int32_t area = cascade.areaByScale[areaIndex];
  const ptrdiff_t middle =
      static_cast<ptrdiff_t>(cascade.windowHeight / 2) * (packing == PositionPacking::kShift8 ? 256 : 512);
  const int32_t sqCols = cascade.sqSum.cols;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t pos = candidates[i].pos;
    // With kShift8, pos 1290 is x 10, y 5, and in a squared-sum matrix of 321 columns it becomes
    // entry 1615. With kShift9 the position is used as it stands, so that matrix must have 512
    // entries a row.
    const ptrdiff_t q = packing == PositionPacking::kShift8
                            ? static_cast<ptrdiff_t>(pos & 255) + static_cast<ptrdiff_t>(sqCols) * (pos >> 8)
                            : static_cast<ptrdiff_t>(pos);
    const uint32_t sum = InnerBoxSum(cascade.listCorners, pos, middle);
    const uint64_t squares = InnerBoxSquares(cascade.sqSum, cascade.sqCorners, q);
    // RunCandidate takes invStd from the candidate without computing it, so this pass comes before
    // the candidate runners.
    candidates[i].invStd = SparseInvStd(SparseVarianceTerm(area, sum, squares));
  }
}

// The window runners that normalise a window themselves; they differ in the roots they accept.
enum class RootChoice { kTableOnly, kTableOrExact };

int32_t RunWindow(const qfSparseCascade& cascade, int32_t x, int32_t y, int32_t orientation, int32_t* score,
                  RootChoice roots) {
  const ptrdiff_t cols = cascade.runSum.cols;
  // The two matrices may differ in row length, so each gets its own element index for the same
  // window.
  const ptrdiff_t p = static_cast<ptrdiff_t>(y) * cols + x;
  const ptrdiff_t q = static_cast<ptrdiff_t>(y) * cascade.sqSum.cols + x;
  const uint32_t sum = InnerBoxSum(cascade.runCorners, p, (cascade.windowHeight / 2) * cols);
  const uint64_t squares = InnerBoxSquares(cascade.sqSum, cascade.sqCorners, q);
  const int64_t v = SparseVarianceTerm(cascade.areaByScale[cascade.nScales - 1], sum, squares);
  int32_t root = 0;
  if (roots == RootChoice::kTableOnly) {
    // A flat window returns 0 with score 0, the same result as a rejection by stage 0.
    if (v < 1) {
      *score = 0;
      return 0;
    }
    root = TableRoot(static_cast<int32_t>(static_cast<uint32_t>(v)));
  } else {
    if (v == 0) {
      *score = 0;
      return 0;
    }
    // An 18 x 18 box of 8-bit values stays in the table's range: half black and half white, the
    // extreme case, gives 162 * 162 * 255 * 255 = 1706516100, below 2^31.
    root = v > 0 && v < (int64_t{1} << 31) ? TableRoot(static_cast<int32_t>(v))
                                           : static_cast<int32_t>(ExactRoot(static_cast<uint64_t>(v)));
  }
  // A negative low word has no table root; such a window is flat for this runner.
  if (root <= 0) {
    *score = 0;
    return 0;
  }
  const int32_t invStd = (1 << 28) / root;
  const qfImage* level0 = cascade.levels2[0];
  const uint8_t* base = level0->data + static_cast<ptrdiff_t>(y) * level0->widthStep + x;
  int32_t accumulated = 0;
  // Orientation 1..4 selects slots 4 to 7, whose offsets were built for levels2; base must come
  // from the same level set. The score below is divided by the full stage count even after an
  // early rejection.
  const int32_t result = RunSparseStages(cascade, 3 + orientation, 0, invStd, base, &accumulated);
  *score = cascade.nStages > 0 ? accumulated / cascade.nStages : 0;
  return result;
}

// The candidate runners of both families: (y << 8) | x positions with the score divided by every stage, or
// (y << 9) | x positions divided by the stages run.
int32_t RunCandidate(const qfSparseCascade& cascade, const qfSparseCandidate& candidate, int32_t orientation,
                     int32_t* score, int32_t startStage, PositionPacking packing) {
  // Nothing is left to run, which counts as a pass. The early return also keeps both divisors
  // below from being zero.
  if (startStage >= cascade.nStages) {
    *score = 0;
    return 1;
  }
  const bool narrow = packing == PositionPacking::kShift8;
  const int32_t x = candidate.pos & (narrow ? 255 : 511);
  const int32_t y = candidate.pos >> (narrow ? 8 : 9);
  const qfImage* level0 = cascade.levels1[0];
  const uint8_t* base = level0->data + static_cast<ptrdiff_t>(y) * level0->widthStep + x;
  int32_t accumulated = 0;
  // Slots 0 to 3 belong to levels1. If the stages passed accumulate 60 in a cascade of 10 stages
  // started at stage 4, the score is 6 with kShift8 and 10 with kShift9, however early the run was
  // rejected.
  const int32_t result = RunSparseStages(cascade, orientation - 1, startStage, candidate.invStd, base, &accumulated);
  *score = accumulated / (narrow ? cascade.nStages : cascade.nStages - startStage);
  return result;
}

}  // namespace

LevelSetGeometry GeometryOf(qfImage* const* levels) {
  LevelSetGeometry geometry;
  // The plane size is taken from level 0 alone. Offsets reach the other levels by adding multiples
  // of it to a level-0 address, so the four images must lie one after another in memory at that
  // spacing.
  geometry.planeBytes = levels[0]->height * levels[0]->widthStep;
  for (int32_t level = 0; level < 4; ++level) geometry.rowStep[level] = levels[level]->widthStep;
  return geometry;
}

int32_t SparseInvStd(int64_t v) {
  // With an inverse deviation of 0 the point difference drops out of SparseBin, and each
  // classifier lands in the bin fixed by its own parameters.
  if (v == 0) return 0;
  const int32_t root = v > 0 && v < (int64_t{1} << 31) ? TableRoot(static_cast<int32_t>(v))
                                                       : static_cast<int32_t>(ExactRoot(static_cast<uint64_t>(v)));
  return root > 0 ? (1 << 28) / root : 0;
}

namespace {

// The look-up sum of `count` classifiers of kPairs pairs each, advancing the three cursors past them. A g-pair
// classifier owns 2g offsets: its g plus points, then its g minus points.
template <int32_t kPairs>
int32_t PairGroupSum(int32_t count, int32_t invStd, const uint8_t* base, const uint32_t*& offsets,
                     const int32_t*& params, const int16_t*& lut) {
  int32_t sum = 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t d = 0;
    // For two pairs this is o0 - o2 + o1 - o3 in offset order. The difference stays within 255
    // times kPairs either way.
    for (int32_t i = 0; i < kPairs; ++i) d += base[offsets[i]] - base[offsets[kPairs + i]];
    // SparseBin clamps to 0..47, so the read stays inside this classifier's table. With offset 0,
    // scale 524288, invStd 82850 and d 20, the shifted product is 101 and the bin is 25.
    sum += lut[SparseBin(params[0], params[1], invStd, d)];
    // The cursors are references, so the next group starts where this one stopped.
    offsets += 2 * kPairs;
    params += 2;
    lut += kLutBins;
  }
  return sum;
}

}  // namespace

int32_t SparseStageSum(const qfSparseStage& stage, const uint32_t* offsets, int32_t invStd, const uint8_t* base) {
  const int32_t* params = stage.params;
  const int16_t* lut = stage.luts;
  // The four calls must keep this order, because offsets, parameters and tables are stored by
  // rising pair count. The cursors are local copies, so the stage and the caller's pointer stay
  // unchanged.
  int32_t sum = PairGroupSum<1>(stage.nOnePair, invStd, base, offsets, params, lut);
  sum += PairGroupSum<2>(stage.nTwoPair, invStd, base, offsets, params, lut);
  sum += PairGroupSum<3>(stage.nThreePair, invStd, base, offsets, params, lut);
  return sum + PairGroupSum<4>(stage.nFourPair, invStd, base, offsets, params, lut);
}

int32_t RunSparseStages(const qfSparseCascade& cascade, int32_t offsetSet, int32_t first, int32_t invStd,
                        const uint8_t* base, int32_t* accumulated) {
  int32_t acc = 0;
  for (int32_t s = first; s < cascade.nStages; ++s) {
    const qfSparseStage& stage = cascade.stages[s];
    const int32_t margin = SparseStageSum(stage, stage.offsets[offsetSet], invStd, base) - stage.threshold;
    // A margin of 0 rejects. Stage 0 rejects with 0 and stage 3 with -3, so a pass is recognised
    // by a positive result. When first is at or past nStages, the loop is skipped and the result
    // is 1 with nothing accumulated.
    if (margin < 1) {
      *accumulated = acc;
      return -s;
    }
    acc += margin >> 10;
  }
  *accumulated = acc;
  return 1;
}

void ReleaseSparseCascade(hMemMgr mem, qfSparseCascade** cascade) {
  if (cascade == nullptr || *cascade == nullptr) return;
  qfSparseCascade* record = *cascade;
  if (record->stages != nullptr) {
    // Entries 0 and 4 of the first stage are the starts of the two offset blocks; the other
    // entries point inside them. They are read before the stage array itself is freed. Points,
    // parameters and tables belong to the caller's table memory and are left alone.
    MMemFree(mem, record->stages[0].offsets[0]);
    MMemFree(mem, record->stages[0].offsets[4]);
  }
  MMemFree(mem, record->areaByScale);
  MMemFree(mem, record->stages);
  MMemFree(mem, record);
  *cascade = nullptr;
}

}  // namespace portiva::face_detect

using namespace portiva::face_detect;

// The pointer arrives by value, so the caller's own copy is not cleared and must not be used
// afterwards.
void fpqf_qfReleaseCascade(qfSparseCascade* cascade, hMemMgr mem) { ReleaseSparseCascade(mem, &cascade); }

qfSparseCascade* fpqf_LoadLUTHidSparseCascade(hMemMgr mem, const qfSparseCascade* base, const void* table,
                                              int32_t nScales) {
  if (table == nullptr || nScales < 1) return nullptr;
  const int32_t* header = WordsAt<int32_t>(table, 0);
  auto* record = AllocateArray<qfSparseCascade>(mem, 1);
  if (record == nullptr) return nullptr;
  std::memset(record, 0, sizeof(*record));
  record->nStages = header[1] > 0 ? header[1] : 0;
  record->nScales = nScales;
  record->windowWidth = header[2];
  record->windowHeight = header[3];
  // A mirror borrows parameters and tables by stage index, so its base needs at least as many
  // stages.
  if (base != nullptr && base->nStages < record->nStages) {
    MMemFree(mem, record);
    return nullptr;
  }
  record->areaByScale = AllocateArray<int32_t>(mem, static_cast<size_t>(nScales));
  record->stages = AllocateArray<qfSparseStage>(mem, record->nStages > 0 ? static_cast<size_t>(record->nStages) : 1);
  // The stages are cleared before anything can fail: the release reads their offset pointers.
  if (record->stages != nullptr) {
    std::memset(record->stages, 0,
                sizeof(qfSparseStage) * static_cast<size_t>(record->nStages > 0 ? record->nStages : 1));
  }
  if (record->areaByScale == nullptr || record->stages == nullptr) {
    ReleaseSparseCascade(mem, &record);
    return nullptr;
  }
  FillAreas(record->areaByScale, nScales, record->windowWidth, record->windowHeight);

  // at is a byte position that walks the table in step with its layout. A base stage with three
  // one-pair and two two-pair classifiers takes 24 header bytes, 28 for its 7 point words, 40 for
  // parameters and 480 for look-up tables, 572 in total.
  size_t at = 4 * kSparseTableHeaderWords;
  size_t totalOffsets = 0;
  for (int32_t s = 0; s < record->nStages; ++s) {
    qfSparseStage& stage = record->stages[s];
    const int32_t* words = WordsAt<int32_t>(table, at);
    stage.nWeak = words[0];
    stage.threshold = words[1];
    stage.nOnePair = words[2];
    stage.nTwoPair = words[3];
    stage.nThreePair = words[4];
    stage.nFourPair = words[5];
    at += 4 * kSparseStageHeaderWords;
    // The record keeps pointers into the table, so the table must outlive it.
    stage.points = WordsAt<uint32_t>(table, at);
    const auto pointWords = static_cast<size_t>(SparsePointWords(stage));
    at += 4 * pointWords;
    totalOffsets += 2 * pointWords;
    if (base == nullptr) {
      stage.params = WordsAt<int32_t>(table, at);
      at += 8 * static_cast<size_t>(stage.nWeak);
      stage.luts = WordsAt<int16_t>(table, at);
      at += 2 * kLutBins * static_cast<size_t>(stage.nWeak);
    } else {
      // These pointers lead into the base's table, not into its record, so that table has to stay
      // in place for the mirror's lifetime. The mirror's classifiers must also match the base's in
      // order and count.
      stage.params = base->stages[s].params;
      stage.luts = base->stages[s].luts;
    }
  }
  // Each block holds one level set, four orientations long. The extra word keeps the request above
  // zero when there are no points.
  uint32_t* blocks[2] = {AllocateArray<uint32_t>(mem, 4 * totalOffsets + 1),
                         AllocateArray<uint32_t>(mem, 4 * totalOffsets + 1)};
  if (blocks[0] == nullptr || blocks[1] == nullptr) {
    // The blocks are not yet attached to a stage, so the release below would not find them.
    MMemFree(mem, blocks[0]);
    MMemFree(mem, blocks[1]);
    record->nStages = 0;
    ReleaseSparseCascade(mem, &record);
    return nullptr;
  }
  size_t position = 0;
  for (int32_t s = 0; s < record->nStages; ++s) {
    qfSparseStage& stage = record->stages[s];
    for (int32_t k = 0; k < 4; ++k) {
      // A block is divided by orientation first and by stage second. With stages of 7 and 4 point
      // words, totalOffsets is 22 and the second stage starts at 14, so its slice for orientation
      // 3 begins at 2 * 22 + 14 = 58. Stage 0 with k 0 lands on the block's start, which the
      // release depends on.
      stage.offsets[k] = blocks[0] + k * totalOffsets + position;
      stage.offsets[4 + k] = blocks[1] + k * totalOffsets + position;
    }
    position += 2 * static_cast<size_t>(SparsePointWords(stage));
  }
  if (record->nStages == 0) {
    // A record without stages still owns its two (one-word) offset blocks through a hidden first stage slot.
    record->stages[0].offsets[0] = blocks[0];
    record->stages[0].offsets[4] = blocks[1];
  }
  // The offset blocks have room but no offsets yet; SetUpOffsets must run before any stage is
  // evaluated.
  return record;
}

void qfInitialSparseCascade_32shift(qfSparseCascade* cascade, const void* runSum, const void* sqSum,
                                    const void* listSum, qfImage* const* levels, int32_t /*unused*/) {
  // Binds level set 1 only, which serves the candidate runners.
  SetUpOffsets(*cascade, runSum, sqSum, listSum, levels, nullptr);
}

void fpqf_InitialSparseCascade(qfSparseCascade* cascade, const void* runSum, const void* sqSum, const void* listSum,
                               qfImage* const* levels1, qfImage* const* levels2) {
  SetUpOffsets(*cascade, runSum, sqSum, listSum, levels1, levels2);
}

void qfSetImagesForSparseClassifierCascade(qfSparseCascade* cascade, double scale, int32_t /*unused*/) {
  // Written as a negation so that a NaN scale is refused as well.
  if (!(scale > 0.0)) return;
  // The box is inset by one scaled pixel. At scale 1.0 it runs from 1 to 19; at 1.2 it runs from 1
  // to 23, and its side of 22 matches the area 484 from FillAreas.
  const auto e = static_cast<int32_t>(scale + 0.5);
  const int32_t right = static_cast<int32_t>((cascade->windowWidth - 2) * scale + 0.5) + e;
  const int32_t bottom = static_cast<int32_t>((cascade->windowHeight - 2) * scale + 0.5) + e;
  const auto corners = [&](const qfMat& mat, int32_t elementBytes, const uint8_t** out) {
    // A step of zero is taken to mean rows without padding.
    const ptrdiff_t step = mat.step != 0 ? mat.step : static_cast<ptrdiff_t>(mat.cols) * elementBytes;
    const auto at = [&](int32_t row, int32_t column) {
      return mat.data == nullptr ? nullptr : mat.data + row * step + static_cast<ptrdiff_t>(column) * elementBytes;
    };
    out[0] = at(e, e);
    out[1] = at(e, right);
    out[2] = at(bottom, e);
    out[3] = at(bottom, right);
  };
  // The corners are raw addresses into the bound matrices, so this must follow the set-up and be
  // repeated when other matrices are bound or the scale changes.
  corners(cascade->sqSum, MatTypeCode(cascade->sqSum) == 6 ? 8 : 4, cascade->sqCorners);
  corners(cascade->runSum, 2, cascade->runCorners);
  corners(cascade->listSum, 2, cascade->listCorners);
}

void fpqf_ComputeSparseInvVar(const qfSparseCascade* cascade, int32_t areaIndex, qfSparseCandidate* candidates,
                              int32_t count) {
  ListInvStd(*cascade, areaIndex, candidates, count, PositionPacking::kShift8);
}

void fpqf_ComputeSparseInvVar_32shift(const qfSparseCascade* cascade, int32_t areaIndex, qfSparseCandidate* candidates,
                                      int32_t count) {
  ListInvStd(*cascade, areaIndex, candidates, count, PositionPacking::kShift9);
}

int32_t fpqf_runSparseClassifier(const qfSparseCascade* cascade, const qfSparseCandidate* candidate,
                                 int32_t orientation, int32_t* score, int32_t startStage) {
  // The candidate's position must be packed as (y << 8) | x, with x below 256.
  return RunCandidate(*cascade, *candidate, orientation, score, startStage, PositionPacking::kShift8);
}

int32_t runSparseClassifier_32shift(const qfSparseCascade* cascade, const qfSparseCandidate* candidate,
                                    int32_t orientation, int32_t* score, int32_t startStage) {
  return RunCandidate(*cascade, *candidate, orientation, score, startStage, PositionPacking::kShift9);
}

int32_t fpqf_qfRunLUTSparseClassifierCascade(const qfSparseCascade* cascade, int32_t x, int32_t y, int32_t orientation,
                                             int32_t* score) {
  return RunWindow(*cascade, x, y, orientation, score, RootChoice::kTableOnly);
}

int32_t fpqf_qfRunLUTSparseClassifierCascade_32shift(const qfSparseCascade* cascade, int32_t x, int32_t y,
                                                     int32_t orientation, int32_t* score) {
  // Unlike the table-only runner, this one takes terms of 2^31 and above to the exact root.
  return RunWindow(*cascade, x, y, orientation, score, RootChoice::kTableOrExact);
}
