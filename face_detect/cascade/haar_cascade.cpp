// Haar look-up-table cascades: loading, binding to the verification integrals, and evaluating windows.
#include "face_detect/cascade/haar_cascade.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/cascade/square_root.h"
#include "face_detect/cascade/table_words.h"
#include "face_detect/image/integral.h"
#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"

namespace portiva::face_detect {
namespace {

// The roundings of the set-up, at a Q10 scale.
struct Rounding {
  // Scale factor times 1024, with the fraction cut off: 1024 keeps lengths as they are, 2123
  // stands for 1.2^4 = 2.0736.
  int32_t s1024;
  // Adding 512, half of 1024, rounds to nearest: 5 at 2123 gives (10615 + 512) >> 10 = 10.
  int32_t r(int32_t v) const { return (v * s1024 + 512) >> 10; }
  // Half of the scaled length, an odd length rounding up.
  int32_t half(int32_t v) const { return (r(v) + 1) >> 1; }
  // The whole scaled length, not half of it. Scaling the double first makes fractions from about a
  // quarter round up: at 2123, hs(4) is (17 + 1) >> 1 = 9 while r(4) is 8.
  int32_t hs(int32_t v) const { return (r(2 * v) + 1) >> 1; }
  // 1365 / 4096 stands for one third, and 2048 rounds to nearest: a scaled length of 14 gives
  // 21158 >> 12 = 5.
  int32_t third(int32_t v) const { return (r(v) * 1365 + 2048) >> 12; }
  // The two extra shift bits divide by four. The added 512 is just an eighth of 4096, so 7 at
  // scale 1.0 gives 7680 >> 12 = 1, not 2.
  int32_t quarter(int32_t v) const { return (v * s1024 + 512) >> 12; }
};

// Appends without a bounds check, so a kind may add at most kHaarRects rectangles. The order of
// the calls matters, because PackedWord reads rectangles 0 and 1 by position.
void Add(HaarPlacedFeature& f, int32_t x, int32_t y, int32_t w, int32_t h, int32_t weight) {
  f.rect[f.count] = {x, y, w, h};
  f.weight[f.count] = weight;
  ++f.count;
}

// Set 0 at the scale, by the kind's rules for anchors and steps.
HaarPlacedFeature PlaceUpright(int32_t kind, const qfHaarFeature& feature, const Rounding& q) {
  const HaarRect A = DecodeHaarRect(feature.a);
  const HaarRect B = DecodeHaarRect(feature.b);
  const HaarRect C = DecodeHaarRect(feature.c);
  HaarPlacedFeature f;
  switch (kind) {
    // Two equal halves side by side. The seam is what gets scaled, and the left half is laid back
    // from it, so the halves always touch and match in width. With A.x = 2, A.w = 6, B.w = 3 at
    // 2123: dx = 6, the seam is r(5) = 10, and the halves span 4..10 and 10..16.
    case 1: {
      const int32_t dx = q.half(A.w), dy = q.r(A.h);
      const int32_t ax = q.r(A.x + B.w) - dx, ay = q.r(A.y);
      Add(f, ax, ay, dx, dy, 1);
      Add(f, ax + dx, ay, dx, dy, -1);
      break;
    }
    case 2: {
      const int32_t dx = q.r(A.w), dy = q.half(A.h);
      const int32_t ax = q.r(A.x), ay = q.r(A.y + B.h) - dy;
      Add(f, ax, ay, dx, dy, 1);
      Add(f, ax, ay + dy, dx, dy, -1);
      break;
    }
    // B is the middle one of three strips. The outer rectangle is rebuilt as 3 * dx instead of
    // being scaled from A.w, so weights 3 and -1 cancel exactly on a flat area at any scale.
    case 3: {
      const int32_t dx = q.third(A.w), dy = q.r(A.h);
      const int32_t ax = q.r(B.x) - dx, ay = q.r(B.y);
      Add(f, ax + dx, ay, dx, dy, 3);
      Add(f, ax, ay, 3 * dx, dy, -1);
      break;
    }
    case 4: {
      const int32_t dx = q.r(A.w), dy = q.third(A.h);
      const int32_t ax = q.r(B.x), ay = q.r(B.y) - dy;
      Add(f, ax, ay + dy, dx, dy, 3);
      Add(f, ax, ay, dx, 3 * dy, -1);
      break;
    }
    // Four quadrants laid out around the point C, with equal weights on each diagonal. This is the
    // one kind that fills all four rectangle slots.
    case 5: {
      const int32_t dx = q.half(A.w), dy = q.half(A.h);
      const int32_t ax = q.r(C.x) - dx, ay = q.r(C.y) - dy;
      Add(f, ax, ay, dx, dy, 1);
      Add(f, ax + dx, ay + dy, dx, dy, 1);
      Add(f, ax + dx, ay, dx, dy, -1);
      Add(f, ax, ay + dy, dx, dy, -1);
      break;
    }
    // Two blocks of equal size, B with weight 1 and A with -1. The branches decide which edges are
    // scaled and which are derived, so that neighbouring blocks do not drift apart through
    // separate rounding.
    case 6: {
      const int32_t dx = q.hs(A.w), dy = q.hs(A.h);
      int32_t ax = 0, ay = 0, bx = 0, by = 0;
      // Blocks in one column or one row reuse A's scaled coordinate on the shared axis, which
      // keeps them aligned.
      if (B.x == A.x || B.y == A.y) {
        ax = q.r(A.x);
        ay = q.r(A.y);
        bx = B.x == A.x ? q.r(A.x) : q.r(B.x);
        by = B.x == A.x ? q.r(B.y) : q.r(A.y);
      } else if (B.y - A.y == (A.h >> 1)) {
        // B starts half of A's height lower, so the blocks do not meet corner to corner and both
        // origins are scaled on their own.
        ax = q.r(A.x);
        ay = q.r(A.y);
        bx = q.r(B.x);
        by = q.r(B.y);
      } else if (A.x < B.x) {
        bx = q.r(B.x);
        by = q.r(B.y);
        // A lies up and to the left of B: it is hung from B's top-left corner, so the two still
        // meet in a point after rounding.
        ax = bx - dx;
        ay = by - dy;
      } else {
        // A lies up and to the right: its left edge is B's scaled right edge, and B is then laid
        // back by one width from there.
        ax = q.r(B.x + B.w);
        ay = q.r(B.y) - dy;
        bx = ax - dx;
        by = q.r(B.y);
      }
      Add(f, bx, by, dx, dy, 1);
      Add(f, ax, ay, dx, dy, -1);
      break;
    }
    // B is A with width and height swapped, hence the step dy in x for B below and the swapped
    // arguments in its Add.
    case 7: {
      const int32_t dx = q.r(A.w), dy = q.r(A.h);
      int32_t ax = 0, ay = 0, bx = 0, by = 0;
      if (A.x < B.x) {
        bx = q.r(B.x);
        by = q.r(B.y);
        ax = bx - dx;
        ay = by - dy;
      } else {
        ax = q.r(B.x + B.w);
        ay = q.r(B.y) - dy;
        bx = ax - dy;
        by = q.r(B.y);
      }
      Add(f, bx, by, dy, dx, 1);
      Add(f, ax, ay, dx, dy, -1);
      break;
    }
    // Like kind 3, but the strip B keeps its own scaled x, so it may lie anywhere across A instead
    // of in the middle.
    case 8: {
      const int32_t dx = q.third(A.w), dy = q.r(A.h);
      Add(f, q.r(B.x), q.r(A.y), dx, dy, 3);
      Add(f, q.r(A.x), q.r(A.y), 3 * dx, dy, -1);
      break;
    }
    case 9: {
      const int32_t dx = q.r(A.w), dy = q.third(A.h);
      Add(f, q.r(A.x), q.r(B.y), dx, dy, 3);
      Add(f, q.r(A.x), q.r(A.y), dx, 3 * dy, -1);
      break;
    }
    case 10: {
      const int32_t dx = q.quarter(A.w), dy = q.r(A.h);
      // The strip of weight 3 and the remaining three quarters do not overlap. With A.x = 2 and
      // A.w = 8 at scale 1.0, dx is 2: a strip at x = 2 puts the rest at 4..10, a strip at x = 8
      // leaves it at 2..8.
      const int32_t rx = B.x == A.x ? q.r(A.x) + dx : q.r(A.x);
      Add(f, q.r(B.x), q.r(A.y), dx, dy, 3);
      Add(f, rx, q.r(A.y), 3 * dx, dy, -1);
      break;
    }
    // Here the strip lies on top of the whole rectangle, so it needs weight 4, not 3, to cancel
    // the -1 over 4 * dy rows.
    case 11: {
      const int32_t dx = q.r(A.w), dy = q.quarter(A.h);
      Add(f, q.r(A.x), q.r(B.y), dx, dy, 4);
      Add(f, q.r(A.x), q.r(A.y), dx, 4 * dy, -1);
      break;
    }
    // An unknown kind leaves count at 0; KeepInside then returns at once and the list writers put
    // out empty rectangles.
    default:
      break;
  }
  return f;
}

// Moves the whole feature back inside the side x side window where rounding pushed it out, and cuts what still
// does not fit.
void KeepInside(HaarPlacedFeature& f, int32_t side) {
  if (f.count == 0) return;
  // The bounding box of the feature decides one common move, so its rectangles keep their places
  // relative to each other.
  int32_t x0 = f.rect[0].x, y0 = f.rect[0].y, x1 = x0 + f.rect[0].w, y1 = y0 + f.rect[0].h;
  for (int32_t i = 1; i < f.count; ++i) {
    x0 = std::min(x0, f.rect[i].x);
    y0 = std::min(y0, f.rect[i].y);
    x1 = std::max(x1, f.rect[i].x + f.rect[i].w);
    y1 = std::max(y1, f.rect[i].y + f.rect[i].h);
  }
  // Most features lie inside already, and the moves and cuts below would change none of their rectangles.
  if (x0 >= 0 && y0 >= 0 && x1 <= side && y1 <= side) return;
  const int32_t dx = x0 < 0 ? -x0 : (x1 > side ? side - x1 : 0);
  const int32_t dy = y0 < 0 ? -y0 : (y1 > side ? side - y1 : 0);
  for (int32_t i = 0; i < f.count; ++i) {
    HaarRect& r = f.rect[i];
    // The clamp matters when the feature is wider than the window: a box 0..42 in side 41 moves by
    // -1, its left edge returns to 0 and its width is cut to 41.
    r.x = std::max(r.x + dx, 0);
    r.y = std::max(r.y + dy, 0);
    r.w = std::min(r.w, side - r.x);
    r.h = std::min(r.h, side - r.y);
  }
}

}  // namespace

namespace {

void FillAreas(int32_t* areas, int32_t nScales, int32_t windowWidth) {
  double s = 1.0;
  for (int32_t i = 0; i < nScales; ++i) {
    const auto q = static_cast<int32_t>(0.5 + (windowWidth - 2) * s);
    // Stored back to front so that the index agrees with j of HaarScaleAt, largest scale first.
    // For a window width of 20 the last entry is 18 * 18 = 324 and the one before it 22 * 22 =
    // 484.
    areas[nScales - 1 - i] = q * q;
    s *= 1.2;
  }
}

// The packed word of a feature's set-0 geometry at scale 1.0: the anchor (the first unit for kinds 1, 2 and 5, the
// whole feature for 3 and 4), the unit's steps and, for kinds 6 to 11, the second anchor. Every rotation set keeps
// this set-0 word; the short evaluators turn the rectangles it describes.
uint32_t PackedWord(int32_t kind, const HaarPlacedFeature& f) {
  const auto field = [](int32_t v, uint32_t bits) {
    // Negative values become 0, while values too large for the field lose their high bits instead
    // of saturating.
    return static_cast<uint32_t>(std::max(v, 0)) & ((1u << bits) - 1);
  };
  const HaarRect& first = f.rect[0];
  const HaarRect& second = f.count > 1 ? f.rect[1] : f.rect[0];
  if (kind <= 5) {
    const HaarRect& anchor = kind == 3 || kind == 4 ? second : first;
    return field(anchor.x, 10) | (field(anchor.y, 10) << 10) | (field(first.w, 5) << 20) | (field(first.h, 7) << 25);
  }
  // Kind 7 keeps A's steps (B is A transposed); the others keep B's, one unit.
  const int32_t dx = kind == 7 ? second.w : first.w;
  const int32_t dy = kind == 7 ? second.h : first.h;
  // For these kinds the second rectangle is the one with weight -1; its coordinates take the lower
  // field of each pair.
  return field(second.x, 5) | (field(first.x, 5) << 5) | (field(second.y, 5) << 10) | (field(first.y, 5) << 15) |
         (field(dx, 5) << 20) | (field(dy, 7) << 25);
}

}  // namespace

// Climbs to the largest factor and then steps down j times, so j = nScales - 1 is about 1.0. The
// repeated products are part of the result: s1024 cuts off the fraction, so another order of
// multiplication could change it by one.
HaarScale HaarScaleAt(int32_t nScales, int32_t j) {
  double s = 1.0;
  for (int32_t i = 0; i < nScales - 1; ++i) s *= 1.2;
  for (int32_t i = 0; i < j; ++i) s *= 0.8333333333333334;
  HaarScale scale;
  scale.factor = s;
  scale.s1024 = static_cast<int32_t>(1024 * s);
  scale.side = static_cast<int32_t>(20 * s + 0.5);
  return scale;
}

// Rounding and moving inside happen before the turn. TurnHaarRect maps the square window onto
// itself, so the four sets stay exact turns of one placement and none needs a second check against
// the border.
HaarPlacedFeature PlaceHaarFeature(int32_t kind, const qfHaarFeature& feature, const HaarScale& scale, int32_t set) {
  HaarPlacedFeature f = PlaceUpright(kind, feature, Rounding{scale.s1024});
  KeepInside(f, scale.side);
  return TurnHaarFeature(f, set, scale.side);
}

HaarPlacedFeature TurnHaarFeature(const HaarPlacedFeature& upright, int32_t set, int32_t side) {
  HaarPlacedFeature f = upright;
  for (int32_t i = 0; i < f.count; ++i) f.rect[i] = TurnHaarRect(f.rect[i], set, side);
  return f;
}

namespace {

// Rectangle i of a feature, turned into rotation set 0..3, as list words; an empty one past the feature's count.
inline void WriteTurnedRect(const HaarPlacedFeature& upright, int32_t i, int32_t set, int32_t side, int32_t rowElements,
                            int32_t* words) {
  if (i >= upright.count) {
    // Zero width, height and weight make HaarValue add nothing for this slot.
    words[0] = words[1] = words[2] = words[3] = 0;
    return;
  }
  const HaarRect r = TurnHaarRect(upright.rect[i], set, side);
  // Offsets count integral entries from the window's top-left entry, so a list fits one row
  // length. With rows of 101 entries, {2, 3, 5, 4} becomes 305, 5, 404 and its weight.
  words[0] = r.x + r.y * rowElements;
  words[1] = r.w;
  words[2] = r.h * rowElements;
  words[3] = upright.weight[i];
}

// The lists of all four rotation sets for a classifier of kRects rectangles.
template <int32_t kRects, int32_t kSet>
void WriteSet(const HaarPlacedFeature& upright, int32_t side, int32_t rowElements, int32_t* list) {
  for (int32_t i = 0; i < kRects; ++i)
    WriteTurnedRect(upright, i, kSet, side, rowElements, list + kHaarWordsPerRect * i);
}
template <int32_t kRects>
void WriteAllSets(const HaarPlacedFeature& upright, int32_t side, int32_t rowElements, int32_t* const lists[4]) {
  WriteSet<kRects, 0>(upright, side, rowElements, lists[0]);
  WriteSet<kRects, 1>(upright, side, rowElements, lists[1]);
  WriteSet<kRects, 2>(upright, side, rowElements, lists[2]);
  WriteSet<kRects, 3>(upright, side, rowElements, lists[3]);
}

}  // namespace

void WriteHaarRects(const HaarPlacedFeature& placed, int32_t rowElements, int32_t* words, int32_t rects) {
  // The feature has already been turned, so set 0 passes the rectangles through and the side of 0
  // is never used.
  for (int32_t i = 0; i < rects; ++i) WriteTurnedRect(placed, i, 0, 0, rowElements, words + kHaarWordsPerRect * i);
}

int32_t HaarInvStd(int64_t var) {
  // The result 0 doubles as the flat-window signal that qfRunLUTHaarClassifierCascade tests for.
  if (var < 1) return 0;
  // TableRoot takes a 32-bit argument, so terms from 2^31 upwards go to ExactRoot.
  const int32_t root = var >= (int64_t{1} << 31) ? static_cast<int32_t>(ExactRoot(static_cast<uint64_t>(var)))
                                                 : TableRoot(static_cast<int32_t>(var));
  // The test keeps a zero root out of the division. A root of 100 gives 2^28 / 100 = 2684354.
  return root > 0 ? (1 << 28) / root : 0;
}

// Walks the records kind by kind with three cursors in step: the rectangle list, the parameter
// index and one of two look-up table runs. The loop follows the kind counts, not nWeak.
int32_t HaarStageSum(const qfHaarStage& stage, const int32_t* list, int32_t invStd, const int32_t* window) {
  int32_t sum = 0;
  const int16_t* kinds15 = stage.lutKinds15;
  const int16_t* others = stage.lutOthers;
  int32_t index = 0;
  for (int32_t kind = 1; kind <= kHaarKinds; ++kind) {
    // A reference to the pointer, so that the loop's increment moves the right cursor. Kind 5 thus
    // carries on where kind 1 stopped, although kinds 2 to 4 come between them.
    const int16_t*& luts = kind == 1 || kind == 5 ? kinds15 : others;
    const int32_t words = HaarListWords(kind);
    for (int32_t k = 0; k < stage.count[kind - 1]; ++k, ++index, list += words, luts += kLutBins) {
      const int32_t v =
          kind == 5 ? HaarValue<HaarRectsOfKind(5)>(list, window) : HaarValue<HaarRectsOfKind(1)>(list, window);
      sum += luts[HaarBin(stage.lutParams[2 * index], stage.lutParams[2 * index + 1], invStd, v)];
    }
  }
  return sum;
}

// Three geometry words for kind 5, two for the others, then two look-up words, at four bytes each.
int32_t HaarRecordBytes(int32_t kind) { return kind == 5 ? 20 : 16; }

namespace {

// Words of a stage's list in one set and scale: its records kind by kind, and any records beyond the kind counts,
// which the set-up places as the last kind.
size_t StageListWords(const qfHaarStage& stage) {
  // Three classifiers of kind 1 and two of kind 5 take 3 * 8 + 2 * 16 = 56 words. Both loader
  // passes and the writes of fpqf_qfInitialCascade rely on this same count, or the stages' lists
  // would overlap.
  size_t words = 0;
  int32_t counted = 0;
  for (int32_t k = 0; k < kHaarKinds; ++k) {
    words += static_cast<size_t>(stage.count[k]) * static_cast<size_t>(HaarListWords(k + 1));
    counted += stage.count[k];
  }
  if (stage.nWeak > counted) {
    words += static_cast<size_t>(stage.nWeak - counted) * static_cast<size_t>(HaarListWords(kHaarKinds));
  }
  return words;
}

}  // namespace

void ReleaseHaarCascade(hMemMgr mem, qfHaarCascade** cascade) {
  if (cascade == nullptr || *cascade == nullptr) return;
  qfHaarCascade* record = *cascade;
  if (record->stages != nullptr) {
    if (record->nStages > 0) {
      // The blocks shared by the stages begin where stage 0's slices begin, so its pointers are
      // the addresses that were allocated. The look-up tables are not freed, since the stages
      // merely point at them.
      const qfHaarStage& first = record->stages[0];
      MMemFree(mem, first.features);
      MMemFree(mem, first.lutParams);
      // These two addresses are read through stage 0's pointer block, so this must come before the
      // loop below frees that block.
      MMemFree(mem, first.packedBySet[0] != nullptr ? first.packedBySet[0][0] : nullptr);
      MMemFree(mem, first.offsetsBySet[0] != nullptr ? first.offsetsBySet[0][0] : nullptr);
    }
    // offsetsBySet[0] is the start of a stage's pointer block, which also holds its packedBySet
    // pointers.
    for (int32_t s = 0; s < record->nStages; ++s) MMemFree(mem, record->stages[s].offsetsBySet[0]);
  }
  MMemFree(mem, record->areaByScale);
  MMemFree(mem, record->stages);
  MMemFree(mem, record);
  *cascade = nullptr;
}

}  // namespace portiva::face_detect

using namespace portiva::face_detect;

// Reads the table twice: first to add up sizes, then to hand each stage its slice of the shared
// blocks. With a base, the table is a mirror and borrows the base's look-up tables for kinds other
// than 1 and 5. The stages point at look-up tables inside the table data, so that data must
// outlive the cascade, as must the base's. The rectangle lists stay unwritten until
// fpqf_qfInitialCascade.
qfHaarCascade* fpqf_LoadLUTHidCascade(hMemMgr mem, const qfHaarCascade* base, const void* table, int32_t nScales) {
  if (table == nullptr || nScales < 1) return nullptr;
  const int32_t* header = WordsAt<int32_t>(table, 0);
  auto* record = AllocateArray<qfHaarCascade>(mem, 1);
  if (record == nullptr) return nullptr;
  // Clearing the record lets ReleaseHaarCascade run after any later failure: it finds nStages 0
  // and null pointers.
  std::memset(record, 0, sizeof(*record));
  const int32_t nStages = header[1] > 0 ? header[1] : 0;
  record->nScales = nScales;
  record->windowWidth = header[2];
  record->windowHeight = header[3];
  // The second pass indexes base->stages by this table's stage number, so the base needs at least
  // as many stages.
  if (base != nullptr && base->nStages < nStages) {
    MMemFree(mem, record);
    return nullptr;
  }
  record->areaByScale = AllocateArray<int32_t>(mem, static_cast<size_t>(nScales));
  record->stages = AllocateArray<qfHaarStage>(mem, static_cast<size_t>(nStages));
  if (record->areaByScale == nullptr || record->stages == nullptr) {
    ReleaseHaarCascade(mem, &record);
    return nullptr;
  }
  std::memset(record->stages, 0, sizeof(qfHaarStage) * std::max<size_t>(static_cast<size_t>(nStages), 1));
  FillAreas(record->areaByScale, nScales, record->windowWidth);

  // First pass: stage headers and the totals of the shared blocks.
  size_t at = 16;
  // The offset starts at 16, past the four header words.
  size_t totalWeak = 0;
  size_t listWords = 0;  // of one set and scale, all stages
  for (int32_t s = 0; s < nStages; ++s) {
    qfHaarStage& stage = record->stages[s];
    const int32_t* words = WordsAt<int32_t>(table, at);
    stage.nWeak = words[0];
    for (int32_t k = 0; k < kHaarKinds; ++k) stage.count[k] = words[1 + k];
    stage.threshold = words[12];
    at += 4 * kHaarStageHeaderWords;
    for (int32_t k = 0; k < kHaarKinds; ++k) at += static_cast<size_t>(stage.count[k]) * HaarRecordBytes(k + 1);
    listWords += StageListWords(stage);
    // A mirror table stores look-up tables for kinds 1 and 5 alone, so the step to the next stage
    // is shorter. The second pass must advance by the same amount.
    const int32_t tables = base == nullptr ? stage.nWeak : stage.count[0] + stage.count[4];
    at += static_cast<size_t>(tables) * 2 * kLutBins;
    totalWeak += static_cast<size_t>(stage.nWeak);
  }
  auto* features = AllocateArray<qfHaarFeature>(mem, totalWeak);
  auto* params = AllocateArray<int32_t>(mem, 2 * totalWeak);
  // One list per rotation set with no factor for the scales, because the scales share it.
  auto* packed = AllocateArray<uint32_t>(mem, 4 * totalWeak);
  auto* offsets = AllocateArray<int32_t>(mem, 4 * static_cast<size_t>(nScales) * listWords);
  if (features == nullptr || params == nullptr || packed == nullptr || offsets == nullptr) {
    // No stage points at these blocks yet, so the release call could not find them.
    MMemFree(mem, features);
    MMemFree(mem, params);
    MMemFree(mem, packed);
    MMemFree(mem, offsets);
    ReleaseHaarCascade(mem, &record);
    return nullptr;
  }
  record->nStages = nStages;

  // Second pass: records and pointers.
  at = 16;
  size_t weakBefore = 0;
  size_t wordsBefore = 0;
  for (int32_t s = 0; s < nStages; ++s) {
    qfHaarStage& stage = record->stages[s];
    // Eight runs of nScales pointers: four for the rectangle lists, then four for the packed
    // words. With five scales, set 1 starts at pointer 5 and its packed run at 25.
    auto** pointers = AllocateArray<int32_t*>(mem, 8 * static_cast<size_t>(nScales));
    if (pointers == nullptr) {
      // Later stages own no pointer block yet; release frees only those made.
      record->nStages = s;
      // Before stage 0 has its pointers the shared blocks can be reached from here alone; later
      // on, the release call finds them through stage 0.
      if (s == 0) {
        MMemFree(mem, features);
        MMemFree(mem, params);
        MMemFree(mem, packed);
        MMemFree(mem, offsets);
      }
      ReleaseHaarCascade(mem, &record);
      return nullptr;
    }
    for (int32_t k = 0; k < 4; ++k) {
      stage.offsetsBySet[k] = pointers + k * nScales;
      stage.packedBySet[k] = static_cast<uint32_t**>(static_cast<void*>(pointers + (4 + k) * nScales));
      for (int32_t j = 0; j < nScales; ++j) {
        // Ordered by set, then scale, then stage. With five scales, set 2 at scale index 3 starts
        // at 13 * listWords.
        stage.offsetsBySet[k][j] = offsets + (k * static_cast<size_t>(nScales) + j) * listWords + wordsBefore;
        stage.packedBySet[k][j] = packed + k * totalWeak + weakBefore;
      }
    }
    stage.features = features + weakBefore;
    stage.lutParams = params + 2 * weakBefore;
    at += 4 * kHaarStageHeaderWords;
    int32_t index = 0;
    for (int32_t kind = 1; kind <= kHaarKinds; ++kind) {
      for (int32_t k = 0; k < stage.count[kind - 1]; ++k, ++index) {
        const uint32_t* words = WordsAt<uint32_t>(table, at);
        qfHaarFeature& feature = stage.features[index];
        feature.a = words[0];
        feature.b = words[1];
        feature.c = kind == 5 ? words[2] : 0;
        // Index of the stored look-up offset, which follows the geometry words.
        const int32_t tail = kind == 5 ? 3 : 2;
        // 8192 is half of 2^14 and makes the shift by 14 in HaarBin round to nearest: with a
        // stored offset of 0, a product of 8192 gives 16384 >> 14 = 1.
        stage.lutParams[2 * index] = 8192 - static_cast<int32_t>(words[tail]);
        stage.lutParams[2 * index + 1] = static_cast<int32_t>(words[tail + 1]);
        at += static_cast<size_t>(HaarRecordBytes(kind));
      }
    }
    // The offset now stands just past the stage's records, where its look-up tables begin.
    stage.lutKinds15 = WordsAt<int16_t>(table, at);
    if (base == nullptr) {
      stage.lutOthers = stage.lutKinds15 + kLutBins * (stage.count[0] + stage.count[4]);
      at += static_cast<size_t>(stage.nWeak) * 2 * kLutBins;
    } else {
      // HaarStageSum steps through these tables by position, so the mirror's other kinds must have
      // the same counts and order as the base's.
      stage.lutOthers = base->stages[s].lutOthers;
      at += static_cast<size_t>(stage.count[0] + stage.count[4]) * 2 * kLutBins;
    }
    weakBefore += static_cast<size_t>(stage.nWeak);
    wordsBefore += StageListWords(stage);
  }
  return record;
}

// Binds the integrals and writes the rectangle lists for each stage, scale and set. It must run
// before qfSetImagesForHaarClassifierCascade, which derives its corners from the matrices stored
// here. A null result from fpqf_qfGetMat leaves the earlier matrix in place.
void fpqf_qfInitialCascade(qfHaarCascade* cascade, const void* sum, const void* sqsum, const void* sum16) {
  qfMat header{};
  // The matrix is copied out at once, because the next call reuses the same scratch header.
  if (const qfMat* mat = fpqf_qfGetMat(sum, &header, nullptr)) cascade->sumMat = *mat;
  if (const qfMat* mat = fpqf_qfGetMat(sqsum, &header, nullptr)) cascade->sqsumMat = *mat;
  if (const qfMat* mat = fpqf_qfGetMat(sum16, &header, nullptr)) cascade->aux16Mat = *mat;
  // The row length is baked into the lists, so a sum integral with another number of columns needs
  // this call again.
  const int32_t rowElements = cascade->sumMat.cols;
  const int32_t last = cascade->nScales - 1;
  for (int32_t s = 0; s < cascade->nStages; ++s) {
    qfHaarStage& stage = cascade->stages[s];
    for (int32_t j = 0; j < cascade->nScales; ++j) {
      const HaarScale scale = HaarScaleAt(cascade->nScales, j);
      const Rounding rounding{scale.s1024};
      // Records come grouped by kind; the four sets turn one upright placement.
      int32_t kind = 1;
      // The end of the current kind's run. With counts 2, 0, 3, record 2 moves the end from 2 to 2
      // and then to 5, which skips the empty kind 2 and lands on kind 3.
      int32_t end = stage.count[0];
      size_t at = 0;  // words of the list before record i
      for (int32_t i = 0; i < stage.nWeak; ++i) {
        while (i >= end && kind < kHaarKinds) end += stage.count[kind++];
        HaarPlacedFeature upright = PlaceUpright(kind, stage.features[i], rounding);
        KeepInside(upright, scale.side);
        int32_t* const lists[4] = {stage.offsetsBySet[0][j] + at, stage.offsetsBySet[1][j] + at,
                                   stage.offsetsBySet[2][j] + at, stage.offsetsBySet[3][j] + at};
        if (kind == 5) {
          WriteAllSets<HaarRectsOfKind(5)>(upright, scale.side, rowElements, lists);
        } else {
          WriteAllSets<HaarRectsOfKind(1)>(upright, scale.side, rowElements, lists);
        }
        at += static_cast<size_t>(HaarListWords(kind));
        // The last index is scale 1.0, the scale whose geometry the packed words describe.
        if (j == last) {
          const uint32_t word = PackedWord(kind, upright);
          for (int32_t k = 0; k < 4; ++k) stage.packedBySet[k][j][i] = word;
        }
      }
    }
  }
}

// Sets the corners of the variance rectangle, which is inset from the window by the rounded scale.
// The scale must belong to the index j passed to the run, since areaByScale[j] is the matching
// pixel count. At 2.0736 and width 20, b is 2 and x2 is 39: 37 entries across, the same rounding
// as in FillAreas.
void qfSetImagesForHaarClassifierCascade(qfHaarCascade* cascade, int32_t /*unused1*/, double scale,
                                         int32_t /*unused2*/) {
  // Written as a negation so that NaN is turned away too; the earlier corners then stay.
  if (!(scale > 0.0)) return;
  const auto b = static_cast<int32_t>(scale + 0.5);
  const int32_t x2 = static_cast<int32_t>(0.5 + (cascade->windowWidth - 2) * scale) + b;
  const int32_t y2 = static_cast<int32_t>(0.5 + (cascade->windowHeight - 2) * scale) + b;
  const auto corners = [&](const qfMat& mat, int32_t elementBytes, const uint8_t** out) {
    // A step of 0 means rows without padding, so the step is worked out from the columns.
    const ptrdiff_t step = mat.step != 0 ? mat.step : static_cast<ptrdiff_t>(mat.cols) * elementBytes;
    const auto at = [&](int32_t column, int32_t row) {
      return mat.data == nullptr ? nullptr : mat.data + row * step + static_cast<ptrdiff_t>(column) * elementBytes;
    };
    out[0] = at(b, b);
    out[1] = at(x2, b);
    out[2] = at(b, y2);
    out[3] = at(x2, y2);
  };
  corners(cascade->sumMat, 4, cascade->sumCorner);
  // The entry width must agree with the branch on the same type code in
  // qfRunLUTHaarClassifierCascade.
  corners(cascade->sqsumMat, MatTypeCode(cascade->sqsumMat) == 6 ? 8 : 4, cascade->sqsumCorner);
  corners(cascade->aux16Mat, 2, cascade->aux16Corner);
}

// Returns 1 when the window passes each stage, 0 when it is flat and -s when stage s rejects it,
// so a rejection by stage 0 also gives 0. A rejection leaves *score untouched.
int32_t qfRunLUTHaarClassifierCascade(const qfHaarCascade* cascade, int32_t x, int32_t y, int32_t rotation, int32_t j,
                                      int32_t* score) {
  const ptrdiff_t p = static_cast<ptrdiff_t>(y) * cascade->sumMat.cols + x;
  const ptrdiff_t q = static_cast<ptrdiff_t>(y) * cascade->sqsumMat.cols + x;
  const auto at32 = [](const uint8_t* corner, ptrdiff_t element) {
    uint32_t value = 0;
    std::memcpy(&value, corner + 4 * element, sizeof(value));
    return value;
  };
  // Unsigned differences wrap, so the box sum is right even where the integral itself has passed
  // 2^32.
  const uint32_t sum = at32(cascade->sumCorner[0], p) - at32(cascade->sumCorner[1], p) -
                       at32(cascade->sumCorner[2], p) + at32(cascade->sumCorner[3], p);
  uint64_t sq = 0;
  if (MatTypeCode(cascade->sqsumMat) == 6) {
    const auto at64 = [q](const uint8_t* corner) {
      uint64_t value = 0;
      std::memcpy(&value, corner + 8 * q, sizeof(value));
      return value;
    };
    sq = at64(cascade->sqsumCorner[0]) - at64(cascade->sqsumCorner[1]) - at64(cascade->sqsumCorner[2]) +
         at64(cascade->sqsumCorner[3]);
  } else {
    // This arithmetic wraps at 32 bits before it is widened, so the sum of squares inside the
    // rectangle must stay below 2^32.
    sq = at32(cascade->sqsumCorner[0], q) - at32(cascade->sqsumCorner[1], q) - at32(cascade->sqsumCorner[2], q) +
         at32(cascade->sqsumCorner[3], q);
  }
  // Count times the sum of squares minus the squared sum: the variance times the squared count,
  // without a division. Two pixels 1 and 3 give 2 * 10 - 16 = 4, whose root 2 is the count times
  // the deviation 1.
  const int64_t var = static_cast<int64_t>(cascade->areaByScale[j]) * static_cast<int64_t>(sq) -
                      static_cast<int64_t>(static_cast<int32_t>(sum)) * static_cast<int32_t>(sum);
  const int32_t invStd = HaarInvStd(var);
  if (invStd == 0) {
    *score = 0;
    return 0;
  }
  // Rotations 1 to 4 become sets 0 to 3; values outside that range take the nearest one.
  const int32_t set = std::clamp(rotation, 1, 4) - 1;
  const auto* window = static_cast<const int32_t*>(static_cast<const void*>(cascade->sumMat.data)) + p;
  int32_t acc = 0;
  for (int32_t s = 0; s < cascade->nStages; ++s) {
    const qfHaarStage& stage = cascade->stages[s];
    const int32_t margin = HaarStageSum(stage, stage.offsetsBySet[set][j], invStd, window) - stage.threshold;
    // A sum equal to the threshold is rejected as well. Leaving here spares the remaining stages.
    if (margin <= 0) return -s;
    // Margins are added in units of 1024, and the score is their mean over the stages that ran.
    acc += margin >> 10;
  }
  *score = acc / cascade->nStages;
  return 1;
}

// The rectangle list names the rotation set, so one body serves the four sets' names.
#define PORTIVA_STAGE_SUM(name)                                                                           \
  int32_t name(const qfHaarStage* stage, const int32_t* offsets, int32_t invStd, const int32_t* window) { \
    return HaarStageSum(*stage, offsets, invStd, window);                                                 \
  }
// The stage still supplies the counts, parameters and look-up tables; offsets must be that stage's
// own list for the wanted set and scale.
PORTIVA_STAGE_SUM(qfComputeStageSum)
PORTIVA_STAGE_SUM(qfComputeStageSum2)
PORTIVA_STAGE_SUM(qfComputeStageSum3)
PORTIVA_STAGE_SUM(qfComputeStageSum4)
#undef PORTIVA_STAGE_SUM
