// Boosting Haar verification cascades.
#include "haar_trainer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "face_detect/cascade/haar_cascade.h"
#include "lut_fit.h"
#include "parallel.h"
#include "portiva/face_detect_kernels.h"
#include "table_writer.h"

namespace portiva::train {
namespace {

using face_detect::DecodeHaarRect;
using face_detect::EncodeHaarRect;
using face_detect::HaarBin;
using face_detect::HaarPlacedFeature;
using face_detect::HaarRect;
using face_detect::HaarScale;
using face_detect::HaarScaleAt;
using face_detect::kHaarKinds;
using face_detect::kHaarRects;
using face_detect::kHaarWordsPerWeak;
using face_detect::kLutBins;
using face_detect::PlaceHaarFeature;

constexpr int kScales = 5;        // verification windows of 41, 35, 29, 24 and 20 pixels
constexpr int kCropSide = 50;     // the verification crop
constexpr double kCropFace = 29;  // face side in the crop

// How a feature is drawn: its kind, the unit of its rectangles, the first rectangle's corner and, for the kinds that
// have them, where the second lies. The search moves and resizes features through this.
struct FeatureShape {
  int kind = 1;
  int unitW = 1;
  int unitH = 1;
  int x = 0;
  int y = 0;
  int layout = 0;    // kind 6: same column, same row, or touching at either lower corner
  int other = 0;     // kind 6, same column or row: the second rectangle's row or column
  bool far = false;  // kinds 7 to 11: the second rectangle at the far end
};

// One boosted weak classifier: a feature plus the binning and look-up table that turn its value
// into a response. `shape` serves the random search alone and is not part of the table words, so a
// weak read back by `ParseHaarTable` has a default shape and cannot be passed to `MutateFeature`.
struct HaarWeak {
  FeatureShape shape;
  int kind = 1;
  // Encoded rectangles: `a` is the feature's whole or first rectangle, `b` the second, and `c` is
  // used by kind 5 alone and is 0 for the other kinds.
  qfHaarFeature geometry{};
  // Offset and scale map a normalised value to a bin through `HaarBin`; the table stores the
  // offset as 8192 minus this value.
  int32_t lutOffset = 0;
  int32_t lutScale = 0;
  std::array<int16_t, kLutBins> lut{};
};

// A window passes the stage when the sum of its weak responses is strictly greater than
// `threshold`; an equal sum is rejected.
struct HaarStageModel {
  int32_t threshold = 0;
  std::vector<HaarWeak> weaks;
};

// ---- Table words ----

std::vector<uint32_t> HaarTableWords(const std::vector<HaarStageModel>& stages) {
  // The first header word is the table's size in bytes. It stays 0 here and is filled in once the
  // length is known.
  std::vector<uint32_t> words = {0, static_cast<uint32_t>(stages.size()), 20, 20};
  for (const HaarStageModel& stage : stages) {
    std::vector<const HaarWeak*> ordered;
    for (const HaarWeak& weak : stage.weaks) ordered.push_back(&weak);
    // A stage's header holds one count per kind and no kind per weak, so the weaks must be written
    // grouped by kind. The sort is stable, which keeps the order of selection within a kind, and a
    // table that was parsed and written again comes out in the same order. Responses are summed as
    // integers, so reordering does not change a stage's result.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const HaarWeak* a, const HaarWeak* b) { return a->kind < b->kind; });
    int32_t counts[kHaarKinds] = {};
    for (const HaarWeak* weak : ordered) ++counts[weak->kind - 1];
    words.push_back(static_cast<uint32_t>(ordered.size()));
    for (int32_t c : counts) words.push_back(static_cast<uint32_t>(c));
    words.push_back(static_cast<uint32_t>(stage.threshold));
    // A weak takes four words, or five for kind 5, which has a third rectangle. The look-up tables
    // follow after the records of the whole stage.
    for (const HaarWeak* weak : ordered) {
      words.push_back(weak->geometry.a);
      words.push_back(weak->geometry.b);
      if (weak->kind == 5) words.push_back(weak->geometry.c);
      words.push_back(static_cast<uint32_t>(8192 - weak->lutOffset));
      words.push_back(static_cast<uint32_t>(weak->lutScale));
    }
    // Two bins share a word, the even bin in the low half. The cast to `uint16_t` comes first
    // because a negative entry would otherwise spread its sign bits over its neighbour: the pair
    // -1, 2 becomes 0x0002FFFF.
    const auto pushLut = [&](const HaarWeak& weak) {
      for (int b = 0; b < kLutBins; b += 2) {
        words.push_back(static_cast<uint16_t>(weak.lut[b]) |
                        (static_cast<uint32_t>(static_cast<uint16_t>(weak.lut[b + 1])) << 16));
      }
    };
    // Tables of kinds 1 and 5 come before those of the other kinds. `ParseHaarTable` reads them in
    // this order, and `HaarMirrorWords` writes this first group alone, so the three must change
    // together.
    for (const HaarWeak* weak : ordered) {
      if (weak->kind == 1 || weak->kind == 5) pushLut(*weak);
    }
    for (const HaarWeak* weak : ordered) {
      if (weak->kind != 1 && weak->kind != 5) pushLut(*weak);
    }
  }
  words[0] = static_cast<uint32_t>(words.size() * 4);
  return words;
}

// Inverse of `HaarTableWords`. It returns false when the words run out, when a stage's counts
// disagree, or when words are left over; `stages` may then already hold the stages read before the
// failure.
bool ParseHaarTable(const std::vector<uint32_t>& words, std::vector<HaarStageModel>* stages) {
  stages->clear();
  if (words.size() < 4) return false;
  size_t at = 4;
  for (uint32_t s = 0; s < words[1]; ++s) {
    // A stage header has 13 words: the number of weaks, eleven counts by kind and the threshold.
    if (at + 13 > words.size()) return false;
    HaarStageModel stage;
    const uint32_t nWeak = words[at];
    uint32_t counts[kHaarKinds];
    uint32_t total = 0;
    // Stores the count and adds it to the total in one step; the total must match the stage's own
    // number of weaks before the records are accepted.
    for (int k = 0; k < kHaarKinds; ++k) total += counts[k] = words[at + 1 + k];
    stage.threshold = static_cast<int32_t>(words[at + 12]);
    at += 13;
    if (total != nWeak) return false;
    // The kind is not stored in a record: it follows from the position, since the records lie in
    // ascending order of kind.
    for (int kind = 1; kind <= kHaarKinds; ++kind) {
      for (uint32_t k = 0; k < counts[kind - 1]; ++k) {
        const size_t size = kind == 5 ? 5 : 4;
        if (at + size > words.size()) return false;
        HaarWeak weak;
        weak.kind = kind;
        weak.geometry.a = words[at];
        weak.geometry.b = words[at + 1];
        weak.geometry.c = kind == 5 ? words[at + 2] : 0;
        // Offset and scale are the last two words of a record, so counting back from its end
        // serves both the four-word and the five-word form. The subtraction undoes the one in
        // `HaarTableWords`.
        weak.lutOffset = 8192 - static_cast<int32_t>(words[at + size - 2]);
        weak.lutScale = static_cast<int32_t>(words[at + size - 1]);
        at += size;
        stage.weaks.push_back(weak);
      }
    }
    // Each look-up table takes 24 words, two bins to a word. The space for the whole stage is
    // checked here once, which is why `readLut` can advance `at` without a test of its own.
    if (at + 24 * static_cast<size_t>(nWeak) > words.size()) return false;
    const auto readLut = [&](HaarWeak& weak) {
      for (int b = 0; b < kLutBins; b += 2) {
        const uint32_t word = words[at++];
        weak.lut[b] = static_cast<int16_t>(word & 0xFFFFu);
        weak.lut[b + 1] = static_cast<int16_t>(word >> 16);
      }
    };
    // Two passes over the same weaks, kinds 1 and 5 first, to follow the order in which the writer
    // laid out the tables.
    for (HaarWeak& weak : stage.weaks) {
      if (weak.kind == 1 || weak.kind == 5) readLut(weak);
    }
    for (HaarWeak& weak : stage.weaks) {
      if (weak.kind != 1 && weak.kind != 5) readLut(weak);
    }
    stages->push_back(std::move(stage));
  }
  // The stages must use up the words exactly; trailing words mean that this is not such a table.
  return at == words.size();
}

// Reflects a rectangle left to right in the 20-pixel window: x = 2 with w = 6 becomes x = 12.
// Applying it twice gives the first rectangle back.
HaarRect Mirror(HaarRect r) { return {20 - r.x - r.w, r.y, r.w, r.h}; }

// ---- Random features of the eleven kinds, inside the 20 x 20 window ----

bool Inside(const HaarRect& r) {
  // Right and bottom ends are exclusive, so a rectangle may end exactly at 20. Empty rectangles
  // are refused.
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= 20 && r.y + r.h <= 20;
}

// How many units wide and tall the first rectangle of a kind is: the kinds split it into halves, thirds or quarters.
struct KindUnits {
  int w = 1;
  int h = 1;
};

KindUnits UnitsOf(int kind) {
  // Kinds 6 and 7 are not split, so their unit is the whole rectangle. For the split kinds the
  // multiple makes the divisions by 2, 3 and 4 in `FeatureFrom` exact: kind 8 with `unitW` 3 is 9
  // wide, and its thirds are 3.
  return {kind == 1 || kind == 5 ? 2 : (kind == 3 || kind == 8 ? 3 : (kind == 10 ? 4 : 1)),
          kind == 2 || kind == 5 ? 2 : (kind == 4 || kind == 9 ? 3 : (kind == 11 ? 4 : 1))};
}

// The feature a shape draws; false when it does not fit the window or is not one the set-up places.
bool FeatureFrom(const FeatureShape& shape, HaarWeak* weak) {
  const int kind = shape.kind;
  if (shape.unitW < 1 || shape.unitH < 1) return false;
  const KindUnits units = UnitsOf(kind);
  // A is the whole area of a split kind, and the second rectangle is then a part of it. For kinds
  // 6 and 7, A is simply the first of two separate rectangles.
  const HaarRect A{shape.x, shape.y, shape.unitW * units.w, shape.unitH * units.h};
  if (!Inside(A)) return false;
  HaarRect B = A;
  HaarRect C{};
  const bool far = shape.far;
  switch (kind) {
    case 1:
      B.w = A.w / 2;
      break;
    case 2:
      B.h = A.h / 2;
      break;
    case 3:
      // The middle third; kind 4 does the same with rows. Kinds 8 and 9 use an outer third
      // instead.
      B = {A.x + A.w / 3, A.y, A.w / 3, A.h};
      break;
    case 4:
      B = {A.x, A.y + A.h / 3, A.w, A.h / 3};
      break;
    case 5:
      // Kind 5 has two smaller rectangles, the upper left and lower right quarters of A.
      B = {A.x, A.y, A.w / 2, A.h / 2};
      C = {A.x + A.w / 2, A.y + A.h / 2, A.w / 2, A.h / 2};
      break;
    case 6:
      // The layouts the set-up places: same column, same row, or touching at a corner.
      if (shape.layout == 0) {
        B.y = shape.other;
        // At the same row the second rectangle would coincide with the first, so the shape is
        // refused. The same holds for the column in the next layout.
        if (B.y == A.y) return false;
      } else if (shape.layout == 1) {
        B.x = shape.other;
        if (B.x == A.x) return false;
      } else if (shape.layout == 2) {
        B = {A.x + A.w, A.y + A.h, A.w, A.h};
      } else {
        B = {A.x - A.w, A.y + A.h, A.w, A.h};
      }
      if (B.y - A.y == (A.h >> 1) && shape.layout >= 2) return false;
      break;
    case 7:
      // The second rectangle has the first one's sides swapped and touches one of its lower
      // corners. With A at (4, 2), 3 wide and 5 tall, the far form is at (7, 7), 5 wide and 3
      // tall; the near form would start at x = -1 and is refused by the check below.
      B = far ? HaarRect{A.x + A.w, A.y + A.h, A.h, A.w} : HaarRect{A.x - A.h, A.y + A.h, A.h, A.w};
      break;
    case 8:
      // `far` picks the right third and otherwise the left. A width of 9 puts the far third 6
      // pixels from A's left edge.
      B = {far ? A.x + 2 * A.w / 3 : A.x, A.y, A.w / 3, A.h};
      break;
    case 9:
      B = {A.x, far ? A.y + 2 * A.h / 3 : A.y, A.w, A.h / 3};
      break;
    case 10:
      B = {far ? A.x + 3 * A.w / 4 : A.x, A.y, A.w / 4, A.h};
      break;
    case 11:
      B = {A.x, far ? A.y + 3 * A.h / 4 : A.y, A.w, A.h / 4};
      break;
    default:
      break;
  }
  // Layouts outside A can still leave the window, so the parts are checked too. `weak` is written
  // only after this test, and a refused shape leaves it untouched.
  if (!Inside(B) || (kind == 5 && !Inside(C))) return false;
  weak->shape = shape;
  weak->kind = kind;
  weak->geometry = {EncodeHaarRect(A), EncodeHaarRect(B), kind == 5 ? EncodeHaarRect(C) : 0};
  return true;
}

// Draws one shape and may fail, in which case the caller draws again. The generator is used in a
// fixed order, so adding or moving a draw changes the features that a given seed produces.
bool RandomFeature(std::mt19937_64& random, HaarWeak* weak) {
  FeatureShape shape;
  shape.kind = 1 + static_cast<int>(random() % kHaarKinds);
  shape.unitW = 1 + static_cast<int>(random() % 10);
  shape.unitH = 1 + static_cast<int>(random() % 10);
  const int kind = shape.kind;
  const KindUnits units = UnitsOf(kind);
  const int w = shape.unitW * units.w;
  const int h = shape.unitH * units.h;
  // Must come before the corner is drawn: a width of 21 would make the divisor below zero. Kind 10
  // with `unitW` 6 would be 24 wide and stops here.
  if (w > 20 || h > 20) return false;
  // There are 21 - w columns at which the rectangle fits, 0 to 20 - w.
  shape.x = static_cast<int>(random() % (21 - w));
  shape.y = static_cast<int>(random() % (21 - h));
  shape.far = random() % 2 == 0;
  if (kind == 6) {
    shape.layout = static_cast<int>(random() % 4);
    if (shape.layout == 0) shape.other = static_cast<int>(random() % (21 - h));
    if (shape.layout == 1) shape.other = static_cast<int>(random() % (21 - w));
  }
  return FeatureFrom(shape, weak);
}

// A neighbour of a feature: the whole feature moved by a pixel, or its unit made one wider, taller, narrower or
// shorter about the same corner.
bool MutateFeature(const HaarWeak& from, std::mt19937_64& random, HaarWeak* to) {
  // Works on the drawn shape and not on the encoded rectangles, so that the parts of a split
  // feature keep their proportions. `FeatureFrom` checks the result again, and a neighbour that
  // does not fit makes this return false.
  FeatureShape shape = from.shape;
  if (random() % 2 == 0) {
    // Steps of -1, 0 or 1 on either axis. Both may be 0, which gives the same feature again.
    const int dx = static_cast<int>(random() % 3) - 1;
    const int dy = static_cast<int>(random() % 3) - 1;
    shape.x += dx;
    shape.y += dy;
    // `other` is an absolute row or column, so it has to move along with the first rectangle to
    // keep the distance between the two.
    if (shape.kind == 6 && shape.layout == 0) shape.other += dy;
    if (shape.kind == 6 && shape.layout == 1) shape.other += dx;
  } else {
    // A unit narrowed to 0 is refused by `FeatureFrom`.
    const int delta = random() % 2 == 0 ? 1 : -1;
    (random() % 2 == 0 ? shape.unitW : shape.unitH) += delta;
  }
  return FeatureFrom(shape, to);
}

// ---- Samples: integral images of windows of each verification scale, stored entry-major ----

struct ScaleGroup {
  // One group holds the samples of one verification scale, because the placement of a feature and
  // the length of an integral row depend on the scale.
  HaarScale scale;
  int entries = 0;  // (side + 1)^2
  int count = 0;
  int start = 0;                 // first sample in the global order
  // Integral entry e of sample k lies at e * count + k. `GroupValues` reads the same few entries
  // of every sample, and this layout makes each of those reads a run through adjacent memory.
  std::vector<int32_t> columns;  // entries x count
  std::vector<int32_t> invStd;
};

struct HaarWindow {
  int j = 0;
  std::vector<int32_t> integral;  // (side + 1)^2, row-major
  int32_t invStd = 0;
};

// Number of pixels in the box over which a window is normalised at scale `j`. The box side is 18
// times a power of 1.2, rounded: 18 at `j` = 4, which gives 324, and 37 at `j` = 0, which gives
// 1369.
int32_t Area(int j) {
  double s = 1.0;
  for (int i = 0; i < kScales - 1 - j; ++i) s *= 1.2;
  const auto q = static_cast<int32_t>(0.5 + 18 * s);
  return q * q;
}

// The window's integrals (through the library's verification integral) and its normalisation as the verifier
// computes it.
HaarWindow MakeHaarWindow(const uint8_t* pixels, int j) {
  const HaarScale scale = HaarScaleAt(kScales, j);
  const int side = scale.side;
  const int n = side + 1;
  HaarWindow w;
  w.j = j;
  // An integral image has one more row and column than its picture, hence side + 1.
  w.integral.assign(static_cast<size_t>(n) * n, 0);
  std::vector<int32_t> squares(static_cast<size_t>(n) * n, 0);
  qfImage src{28, side, side, QF_DEPTH_8U, 1, side, const_cast<uint8_t*>(pixels)};
  qfImage sum{28, n, n, QF_DEPTH_32S, 1, 4 * n, reinterpret_cast<uint8_t*>(w.integral.data())};
  qfImage sq{28, n, n, QF_DEPTH_32S, 1, 4 * n, reinterpret_cast<uint8_t*>(squares.data())};
  fpqf_qfIntegral_smallrect(&src, &sum, &sq);
  // The normalising box leaves out a margin of the rounded scale factor. At factor 1 the margin is
  // 1 and the box runs from 1 to 19, the inner 18 x 18 pixels of a 20-pixel window.
  const auto b = static_cast<int32_t>(scale.factor + 0.5);
  const int32_t x2 = static_cast<int32_t>(0.5 + 18 * scale.factor) + b;
  const auto box = [&](const std::vector<int32_t>& t) {
    // The corners are combined as unsigned numbers because partial differences may go below zero;
    // there they wrap, and the final sum is still right.
    return static_cast<uint32_t>(t[b * n + b]) - static_cast<uint32_t>(t[b * n + x2]) -
           static_cast<uint32_t>(t[x2 * n + b]) + static_cast<uint32_t>(t[x2 * n + x2]);
  };
  const auto s = static_cast<int32_t>(box(w.integral));
  const uint64_t q = box(squares);
  // Pixel count times the sum of squares, less the squared sum, is the variance times the squared
  // count. It needs 64 bits: 1369 pixels at 255 alone give a product near 1.2e11. In a flat box
  // the two terms cancel: 324 pixels of value 10 give 324 * 32400 - 3240 * 3240 = 0.
  w.invStd =
      face_detect::HaarInvStd(static_cast<int64_t>(Area(j)) * static_cast<int64_t>(q) - static_cast<int64_t>(s) * s);
  return w;
}

void BuildGroups(const std::vector<const HaarWindow*>& windows, std::vector<ScaleGroup>* groups,
                 std::vector<int>* order) {
  // Sorts the windows into groups by scale and lays the groups end to end. `order` maps a position
  // in this global order to an index in `windows`; the trainer's labels, weights and sums use the
  // global order. Windows with scales 2, 0, 2 give `order` 1, 0, 2, with group 0 starting at 0 and
  // group 2 at 1.
  groups->assign(kScales, ScaleGroup{});
  order->clear();
  int start = 0;
  for (int j = 0; j < kScales; ++j) {
    ScaleGroup& g = (*groups)[j];
    g.scale = HaarScaleAt(kScales, j);
    g.entries = (g.scale.side + 1) * (g.scale.side + 1);
    std::vector<int> members;
    for (size_t i = 0; i < windows.size(); ++i) {
      if (windows[i]->j == j) members.push_back(static_cast<int>(i));
    }
    g.count = static_cast<int>(members.size());
    g.start = start;
    start += g.count;
    g.columns.assign(static_cast<size_t>(g.entries) * g.count, 0);
    g.invStd.assign(g.count, 0);
    for (int k = 0; k < g.count; ++k) {
      const HaarWindow& w = *windows[members[k]];
      // Transposes the window: its integral, stored together in `HaarWindow`, is spread out with
      // one value per entry row.
      for (int e = 0; e < g.entries; ++e) g.columns[static_cast<size_t>(e) * g.count + k] = w.integral[e];
      g.invStd[k] = w.invStd;
      order->push_back(members[k]);
    }
  }
}

// Feature values of every sample of a group, with the library's placement of the feature at that scale.
void GroupValues(const HaarWeak& weak, const ScaleGroup& g, int32_t* out) {
  // Batch form of `WeakResponse` up to the feature value. Both place the feature through the same
  // library calls, so the values a weak is fitted on are those it later responds to.
  const HaarPlacedFeature placed = PlaceHaarFeature(weak.kind, weak.geometry, g.scale, 0);
  int32_t words[kHaarWordsPerWeak];
  face_detect::WriteHaarRects(placed, g.scale.side + 1, words);
  // Cleared first, because the loop below adds one weighted rectangle after another.
  std::fill(out, out + g.count, 0);
  for (int r = 0; r < placed.count; ++r) {
    // Four words describe a rectangle: the entry of its first corner, the two steps that lead to
    // the other corners, and its weight. The entries are independent of the sample, so the four
    // column pointers are found once per rectangle.
    const int32_t* w = words + 4 * r;
    const int32_t* c0 = g.columns.data() + static_cast<size_t>(w[0]) * g.count;
    const int32_t* c1 = g.columns.data() + static_cast<size_t>(w[0] + w[1]) * g.count;
    const int32_t* c2 = g.columns.data() + static_cast<size_t>(w[0] + w[2]) * g.count;
    const int32_t* c3 = g.columns.data() + static_cast<size_t>(w[0] + w[1] + w[2]) * g.count;
    const auto weight = static_cast<uint32_t>(w[3]);
    for (int i = 0; i < g.count; ++i) {
      const uint32_t box = static_cast<uint32_t>(c0[i]) - static_cast<uint32_t>(c1[i]) - static_cast<uint32_t>(c2[i]) +
                           static_cast<uint32_t>(c3[i]);
      // Multiplied and added as unsigned, so that an overflow wraps instead of being undefined.
      out[i] = static_cast<int32_t>(static_cast<uint32_t>(out[i]) + box * weight);
    }
  }
}

struct Evaluation {
  // Infinity marks a feature that `Evaluate` refused; it sorts behind every usable one and cannot
  // replace a track's best.
  double loss = std::numeric_limits<double>::infinity();
  int32_t offset = 0;
  int32_t scale = 0;
  LookUpTable lut{};
};

// Working buffers of one worker, kept between features so that they need not be allocated for each
// candidate.
struct Scratch {
  std::vector<int32_t> values;
  std::vector<int64_t> t;
};

Evaluation Evaluate(const HaarWeak& weak, const std::vector<ScaleGroup>& groups, const std::vector<uint8_t>& labels,
                    const std::vector<double>& weights, const ClassMeans& means, const LutSmoothing& smoothing,
                    Scratch& scratch) {
  Evaluation e;
  size_t total = 0;
  for (const ScaleGroup& g : groups) total += static_cast<size_t>(g.count);
  // Values of all scales lie in one array in the global order, each group writing from its own
  // `start`.
  scratch.values.resize(total);
  for (const ScaleGroup& g : groups) GroupValues(weak, g, scratch.values.data() + g.start);
  // Bins over the middle 98 % of invStd x v; features whose responses would leave 32 bits are not taken.
  const size_t stride = std::max<size_t>(1, total / 2048);
  scratch.t.clear();
  for (const ScaleGroup& g : groups) {
    for (int i = 0; i < g.count; i += static_cast<int>(stride)) {
      scratch.t.push_back(static_cast<int64_t>(g.invStd[i]) * scratch.values[g.start + i]);
    }
  }
  const size_t m = scratch.t.size();
  // Too few responses for a range; the result keeps its infinite loss.
  if (m < 16) return e;
  // One percent is cut from either end. Of 2500 sorted values these are positions 25 and 2474.
  // `nth_element` places just the wanted value, which costs less than a full sort, and the second
  // call may work on what the first rearranged.
  const size_t lowIndex = m / 100;
  const size_t highIndex = m - 1 - m / 100;
  std::nth_element(scratch.t.begin(), scratch.t.begin() + static_cast<ptrdiff_t>(lowIndex), scratch.t.end());
  const int64_t low = scratch.t[lowIndex];
  std::nth_element(scratch.t.begin(), scratch.t.begin() + static_cast<ptrdiff_t>(highIndex), scratch.t.end());
  const int64_t high = scratch.t[highIndex];
  // A range below 65536 is too narrow to spread over the bins, and ends beyond 2^29 either way are
  // refused.
  if (high - low < 65536 || low < -(int64_t{1} << 29) || high > (int64_t{1} << 29)) return e;
  // Scale and offset are chosen so that (offset + t) * scale / 2^35 is about 1 at `low` and 46 at
  // `high`, leaving room at both ends for the tails cut off above. For `low` = 0 and `high` =
  // 65536 the scale is 45 * 2^19 = 23592960 and the offset 2^35 / 23592960, about 1456, the width
  // of one bin.
  const double s = 45.0 * 34359738368.0 / static_cast<double>(high - low);
  if (s < 1.0 || s > 2147483647.0) return e;
  // Uses the scale as it will be stored, with its fraction dropped, so that the offset fits the
  // integer arithmetic.
  const double o = 34359738368.0 / std::floor(s) - static_cast<double>(low);
  if (o < -1e9 || o > 1e9) return e;
  e.scale = static_cast<int32_t>(s);
  e.offset = static_cast<int32_t>(std::lround(o));
  BinMasses positive{};
  BinMasses negative{};
  // The subset above set the range; the bin masses take in every sample, with its boosting weight,
  // separately for faces and non-faces.
  for (const ScaleGroup& g : groups) {
    for (int i = 0; i < g.count; ++i) {
      const size_t index = static_cast<size_t>(g.start + i);
      const int32_t bin = HaarBin(e.offset, e.scale, g.invStd[i], scratch.values[index]);
      (labels[index] != 0 ? positive : negative)[bin] += weights[index];
    }
  }
  const LutFit fit = FitLookUpTable(positive, negative, means, kHaarConfidenceToBin, smoothing);
  e.loss = fit.loss;
  e.lut = fit.lut;
  return e;
}

// Finds the weak with the lowest loss under the current weights in two steps: a pool of random
// features, then a local search from the best few. The generator runs on the calling thread alone,
// so the features tried do not depend on how the workers are scheduled.
HaarWeak SelectWeak(const std::vector<ScaleGroup>& groups, const std::vector<uint8_t>& labels,
                    const std::vector<double>& weights, const TrainSettings& settings, uint64_t seed) {
  std::mt19937_64 random(seed);
  // Depends on labels and weights alone, so one computation serves every candidate of this call.
  const ClassMeans means = MeansOf(labels, weights);
  std::vector<HaarWeak> pool;
  // Shapes that do not fit are drawn again until the pool is full. `settings.candidates` must be
  // at least `kTracks`, since the tracks below start from that many pool entries.
  while (static_cast<int>(pool.size()) < settings.candidates) {
    HaarWeak w;
    if (RandomFeature(random, &w)) pool.push_back(w);
  }
  std::vector<Scratch> scratch(settings.threads);
  const auto evaluateAll = [&](const std::vector<HaarWeak>& list, std::vector<Evaluation>* out) {
    // The results are sized before the workers start; each item writes its own slot and uses its
    // own worker's scratch.
    out->assign(list.size(), Evaluation{});
    ParallelFor(static_cast<int64_t>(list.size()), settings.threads, [&](int64_t i, int worker) {
      (*out)[i] = Evaluate(list[i], groups, labels, weights, means, settings.smoothing, scratch[worker]);
    });
  };
  std::vector<Evaluation> results;
  evaluateAll(pool, &results);
  std::vector<size_t> order(pool.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so that features with equal loss stay in the order drawn and the same seed picks the
  // same starts.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return results[a].loss < results[b].loss; });
  constexpr int kTracks = 4;
  constexpr int kRounds = 3;
  constexpr int kMutations = 16;
  std::vector<HaarWeak> best;
  std::vector<Evaluation> bestEval;
  // The tracks are searched separately: a neighbour competes with the track it came from, so one
  // good feature does not crowd out the others.
  for (int k = 0; k < kTracks; ++k) {
    best.push_back(pool[order[k]]);
    bestEval.push_back(results[order[k]]);
  }
  for (int round = 0; round < kRounds; ++round) {
    std::vector<HaarWeak> trial;
    std::vector<int> track;
    for (int k = 0; k < kTracks; ++k) {
      for (int m = 0; m < kMutations; ++m) {
        HaarWeak w;
        // Neighbours that do not fit are dropped, not drawn again, so a round tries at most 4 * 16
        // = 64 features. `track` remembers the origin of those that remain.
        if (MutateFeature(best[k], random, &w)) {
          trial.push_back(w);
          track.push_back(k);
        }
      }
    }
    std::vector<Evaluation> trialEval;
    evaluateAll(trial, &trialEval);
    for (size_t i = 0; i < trial.size(); ++i) {
      // Strictly lower, so an unchanged neighbour replaces nothing. The neighbours of a round were
      // made before this loop and all start from the best of the round before.
      if (trialEval[i].loss < bestEval[track[i]].loss) {
        bestEval[track[i]] = trialEval[i];
        best[track[i]] = trial[i];
      }
    }
  }
  size_t winner = 0;
  for (size_t k = 1; k < best.size(); ++k) {
    if (bestEval[k].loss < bestEval[winner].loss) winner = k;
  }
  // `Evaluate` does not write to the feature, so the winner's binning and table have to be copied
  // in here.
  HaarWeak weak = best[winner];
  weak.lutOffset = bestEval[winner].offset;
  weak.lutScale = bestEval[winner].scale;
  weak.lut = bestEval[winner].lut;
  return weak;
}

// The response of one weak to one window, going through the steps the trained table uses: place,
// sum the rectangles, find the bin, look it up. `TrainHaarCascade` reweights its samples with this
// value.
int32_t WeakResponse(const HaarWeak& weak, const HaarWindow& w) {
  const HaarScale scale = HaarScaleAt(kScales, w.j);
  const HaarPlacedFeature placed = PlaceHaarFeature(weak.kind, weak.geometry, scale, 0);
  int32_t words[kHaarWordsPerWeak];
  face_detect::WriteHaarRects(placed, scale.side + 1, words);
  const int32_t v = face_detect::HaarValue(words, w.integral.data());
  return weak.lut[HaarBin(weak.lutOffset, weak.lutScale, w.invStd, v)];
}

int32_t StageSum(const HaarStageModel& stage, const HaarWindow& w) {
  int32_t sum = 0;
  for (const HaarWeak& weak : stage.weaks) sum += WeakResponse(weak, w);
  return sum;
}

// ---- The verifier's windows: the small central area of the crop it scans at each of the five sizes ----

struct CropWindow {
  int j;  // scale index: side 41, 35, 29, 24, 20 for 0 to 4
  int x;
  int y;
};

// The windows the still detector's verifier runs over a whole-frame crop (507 of them), in its order of sizes
// (29, 35, 24, 41, 20 pixels) and rows, the two largest on a grid of 1.5 pixels.
const std::vector<CropWindow>& VerifierWindows() {
  // Built once at the first call. Initialisation of a local static is synchronised by the
  // language, so workers may call this at the same time.
  static const std::vector<CropWindow> windows = [] {
    std::vector<CropWindow> out;
    for (const int j : {2, 1, 3, 0, 4}) {
      const int side = HaarScaleAt(kScales, j).side;
      // The range of corners lies around the crop's middle and is held inside the crop. For side
      // 20 it is 11 to 19, nine positions an axis and 81 windows; for 24, 29, 35 and 41 there are
      // 121, 169, 100 and 36, which makes 507.
      const int start = std::max(0, (kCropSide >> 1) - (side >> 2) - (side >> 1) + 1);
      const int centre = (kCropSide >> 1) + (side >> 2) - (side >> 1);
      const int end = std::min(kCropSide - side, centre);
      // Positions have ten fractional bits, so 0x400 is one pixel and 0x600 one and a half.
      const int step = j == 0 || j == 1 ? 0x600 : 0x400;
      for (int yq = start * 1024; yq < end * 1024; yq += step) {
        // Rounded to the nearest pixel, halves upward: the corners of side 41 are 0, 2, 3, 5, 6
        // and 8. The last of side 35 is 14.5, which becomes 15, and 15 + 35 just fits the crop of
        // 50.
        for (int xq = start * 1024; xq < end * 1024; xq += step) out.push_back({j, (xq + 512) >> 10, (yq + 512) >> 10});
      }
    }
    return out;
  }();
  return windows;
}

HaarWindow CropHaarWindow(const uint8_t* crop, const CropWindow& at, std::vector<uint8_t>& pixels) {
  const int side = HaarScaleAt(kScales, at.j).side;
  // `pixels` belongs to the caller, who passes the same buffer for many windows to avoid
  // allocating it again. The window must lie inside the crop, which the positions of
  // `VerifierWindows` do.
  pixels.resize(static_cast<size_t>(side) * side);
  for (int r = 0; r < side; ++r) std::memcpy(&pixels[r * side], crop + (at.y + r) * kCropSide + at.x, side);
  return MakeHaarWindow(pixels.data(), at.j);
}

bool PassesHaar(const std::vector<HaarStageModel>& stages, const HaarWindow& w) {
  // Stops at the first stage that rejects. With no stages yet the window passes, so the first
  // stage trains on everything it is given.
  for (const HaarStageModel& stage : stages) {
    if (StageSum(stage, w) <= stage.threshold) return false;
  }
  return true;
}

// ---- Negatives: the verifier's windows of the crops around the sparse cascade's false hits ----

struct HaarMiner {
  // Stays null until there is a trained stage. `MineHaarNegatives` loads it and releases it; the
  // struct has no destructor that would.
  qfHaarCascade* cascade = nullptr;
  // Integrals of the 50-pixel crop, 51 entries a side; the 204 in the image headers is a row of 51
  // four-byte entries. The headers start without data and are pointed at these vectors before use.
  std::vector<int32_t> sums = std::vector<int32_t>(51 * 51);
  std::vector<int32_t> squares = std::vector<int32_t>(51 * 51);
  qfImage sumImage{28, 51, 51, QF_DEPTH_32S, 1, 204, nullptr};
  qfImage squareImage{28, 51, 51, QF_DEPTH_32S, 1, 204, nullptr};
};

// Windows of one crop that the Haar stages so far accept, through the library's verifier.
// `passing` counts the windows the stages accept, before the cap.
std::vector<HaarWindow> MineCrop(const GrayImage& turned, const MinedSpot& spot, HaarMiner& miner,
                                 std::mt19937_64& random, int cap, int* passing) {
  uint8_t crop[kCropSide * kCropSide];
  // Source pixels per crop pixel, such that the hit spans 29 pixels. A hit of size 58 gives 2, and
  // the crop then covers 100 source pixels around its centre.
  const double perPixel = spot.size / kCropFace;
  const double cx = spot.x + 0.5 * spot.size;
  const double cy = spot.y + 0.5 * spot.size;
  const WindowMap map = SquareWindowMap(cx - 25 * perPixel, cy - 25 * perPixel, kCropSide * perPixel, 0, kCropSide);
  RenderWindow(turned, map, kCropSide, 1, 1.0, 0.0, crop);
  struct Hit {
    int j, x, y;
  };
  std::vector<Hit> hits;
  if (miner.cascade != nullptr) {
    miner.sumImage.data = reinterpret_cast<uint8_t*>(miner.sums.data());
    miner.squareImage.data = reinterpret_cast<uint8_t*>(miner.squares.data());
    qfImage src{28, kCropSide, kCropSide, QF_DEPTH_8U, 1, kCropSide, crop};
    // One pair of integrals serves all the windows of the crop; the loop below changes just the
    // position and the scale.
    fpqf_qfIntegral_smallrect(&src, &miner.sumImage, &miner.squareImage);
    for (const CropWindow& at : VerifierWindows()) {
      qfSetImagesForHaarClassifierCascade(miner.cascade, 0, HaarScaleAt(kScales, at.j).factor, 0);
      int32_t score = 0;
      if (qfRunLUTHaarClassifierCascade(miner.cascade, at.x, at.y, 1, at.j, &score) > 0)
        hits.push_back({at.j, at.x, at.y});
    }
  } else {
    const std::vector<CropWindow>& all = VerifierWindows();
    // Without a stage there is nothing to filter by, so `cap` windows are drawn at random,
    // possibly the same one twice. `passing` then equals `cap`.
    for (int k = 0; k < cap; ++k) {
      const CropWindow& at = all[random() % all.size()];
      hits.push_back({at.j, at.x, at.y});
    }
  }
  *passing = static_cast<int>(hits.size());
  // Shuffled before the cut, because the hits come in order of size and the cap would otherwise
  // favour the sizes scanned first.
  std::shuffle(hits.begin(), hits.end(), random);
  if (static_cast<int>(hits.size()) > cap) hits.resize(cap);
  std::vector<HaarWindow> out;
  std::vector<uint8_t> pixels;
  for (const Hit& h : hits) {
    const int side = HaarScaleAt(kScales, h.j).side;
    pixels.resize(static_cast<size_t>(side) * side);
    // Each kept window is cut out and integrated by itself, so a negative has the same form as a
    // rendered positive, with an integral that starts at its own corner.
    for (int r = 0; r < side; ++r) std::memcpy(&pixels[r * side], crop + (h.y + r) * kCropSide + h.x, side);
    out.push_back(MakeHaarWindow(pixels.data(), h.j));
  }
  return out;
}

// Crops that the pose's whole sparse cascade accepts on pictures without faces (and on face pictures away from the
// face), as many as `spec.cropsPerStage` found within its budget, drawn with the seed of one stage.
std::vector<MinedSpot> MineCropSpots(const HaarCascadeSpec& spec, const std::vector<MiningSource>& sources,
                                     const TrainSettings& settings, size_t stage) {
  MiningRequest request;
  request.table = spec.sparseTable;
  request.quota = spec.cropsPerStage;
  request.windowBudget = spec.cropBudget;
  // The stage enters the seed, so the stages draw different places, and a resumed run can repeat
  // the draw of a finished stage exactly.
  request.seed = settings.seed * 7777u + stage * 104729u;
  request.threads = settings.threads;
  request.skinCentres = settings.skinCentres;
  request.toneRange = settings.toneRange;
  request.perScanCap = 4;
  return MineNegatives(sources, request).spots;
}

// The crops that `MineCropSpots` found before each stage, kept beside the checkpoint (`<name>.crops`) so that a
// resumed table reads them instead of scanning its finished stages' budgets again: mining is most of a verifier's
// time once the budget is large. The file starts with a digest of everything the mining depends on; a file with
// another digest (the sparse table, the budget or the sources changed) is started again.
class CropCache {
 public:
  CropCache(const std::string& path, const HaarCascadeSpec& spec, const std::vector<MiningSource>& sources,
            const TrainSettings& settings)
      : path_(path) {
    // A running hash: each byte is combined by exclusive or and then multiplied in, so the order
    // of the `mix` calls counts. Adding or moving one makes existing cache files start again.
    uint64_t digest = 1469598103934665603ull;
    const auto mix = [&digest](uint64_t v) {
      for (int b = 0; b < 8; ++b) digest = (digest ^ ((v >> (8 * b)) & 0xff)) * 1099511628211ull;
    };
    if (spec.sparseTable != nullptr) {
      for (uint32_t w : *spec.sparseTable) mix(w);
    }
    mix(static_cast<uint64_t>(spec.cropBudget));
    mix(static_cast<uint64_t>(spec.cropsPerStage));
    mix(settings.seed);
    mix(settings.skinCentres ? 1 : 0);
    // Taken as an integer number of millionths, so the digest does not depend on the bits of a
    // floating-point value.
    mix(static_cast<uint64_t>(std::llround(settings.toneRange * 1e6)));
    mix(sources.size());
    // The sources enter through their number, order and image sizes.
    for (const MiningSource& source : sources) {
      mix(static_cast<uint64_t>(source.image->width) << 32 | static_cast<uint64_t>(source.image->height));
    }
    digest_ = digest;
    // Must follow the assignment of `digest_`, against which `Load` compares the file.
    Load();
  }

  // The crops of `stage`, from the file or mined now and added to it.
  std::vector<MinedSpot> Stage(size_t stage, const std::function<std::vector<MinedSpot>()>& mine) {
    // A stage found in memory is returned without mining. Otherwise the result is stored first,
    // because `Save` writes from `stages_`.
    const auto found = stages_.find(stage);
    if (found != stages_.end()) return found->second;
    stages_[stage] = mine();
    Save(stage);
    return stages_[stage];
  }

 private:
  struct Record {
    // Records are written to disk as raw bytes. The fourth integer fills the group to 16 bytes, so
    // the doubles follow without padding; changing a member changes the file format, which the
    // digest does not cover.
    int32_t source, turn, mirror, unused;
    double gamma, x, y, size;
  };

  // Reads the stages of a file with this mining's digest. A file cut short in an entry (a run stopped while it
  // wrote) keeps the entries before it and is written again whole at the next stage.
  void Load() {
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) return;
    uint64_t digest = 0;
    if (std::fread(&digest, sizeof digest, 1, file) == 1 && digest == digest_) {
      // The digest matches, so later stages may be appended.
      fresh_ = false;
      uint64_t header[2];
      while (std::fread(header, sizeof header, 1, file) == 1) {
        // The count comes from the file, so the allocation is limited to 2^26 records. A larger
        // count no longer equals the vector's size and is treated like an entry cut short.
        std::vector<Record> records(std::min<uint64_t>(header[1], 1u << 26));
        if (records.size() != header[1] ||
            std::fread(records.data(), sizeof(Record), records.size(), file) != records.size()) {
          fresh_ = true;
          break;
        }
        std::vector<MinedSpot>& spots = stages_[header[0]];
        // Should a stage occur twice in the file, the later entry replaces the earlier one.
        spots.clear();
        for (const Record& r : records) spots.push_back({r.source, r.turn, r.mirror != 0, r.gamma, r.x, r.y, r.size});
      }
      if (std::ferror(file) != 0) fresh_ = true;
    }
    std::fclose(file);
  }

  // Adds the stage to the file; one with another digest, none or one cut short is written again from the start.
  void Save(size_t stage) {
    // A fresh file is opened with truncation, which drops whatever another digest or a broken end
    // left behind; otherwise the stage is appended.
    std::FILE* file = std::fopen(path_.c_str(), fresh_ ? "wb" : "ab");
    if (file == nullptr) return;  // only a cache: the crops are mined again next time
    if (fresh_) std::fwrite(&digest_, sizeof digest_, 1, file);
    for (const auto& [s, spots] : stages_) {
      // When appending, the other stages are already on disk. A fresh file gets all that are in
      // memory, including those `Load` read before the damage.
      if (!fresh_ && s != stage) continue;
      std::vector<Record> records;
      for (const MinedSpot& m : spots)
        records.push_back({m.source, m.turn, m.mirror ? 1 : 0, 0, m.gamma, m.x, m.y, m.size});
      const uint64_t header[2] = {s, records.size()};
      std::fwrite(header, sizeof header, 1, file);
      std::fwrite(records.data(), sizeof(Record), records.size(), file);
    }
    // Cleared after the loop, which still needs the old value to decide what to write.
    fresh_ = false;
    std::fclose(file);
  }

  std::string path_;
  uint64_t digest_ = 0;
  // True while the next `Save` has to write the file from the start.
  bool fresh_ = true;
  std::map<size_t, std::vector<MinedSpot>> stages_;
};

// The verifier's windows that the stages so far accept on the crops, up to `quota`, and in `confirmed` the share of
// crops they would confirm (two windows passing): of false hits of the sparse cascade, what the verifier lets by.
std::vector<HaarWindow> MineHaarNegatives(const std::vector<HaarStageModel>& stages,
                                          const std::vector<MinedSpot>& spots, const std::vector<MiningSource>& sources,
                                          const TrainSettings& settings, uint64_t seed, size_t quota,
                                          double* confirmed) {
  const std::vector<uint32_t> words = HaarTableWords(stages);
  // One miner a worker: `MineCrop` sets the scale on the cascade and writes the integrals, so
  // these cannot be shared between threads.
  std::vector<HaarMiner> miners(settings.threads);
  for (HaarMiner& m : miners) {
    m.sumImage.data = reinterpret_cast<uint8_t*>(m.sums.data());
    m.squareImage.data = reinterpret_cast<uint8_t*>(m.squares.data());
    // With no stages the cascade stays null, and `MineCrop` draws random windows.
    if (!stages.empty()) {
      m.cascade = fpqf_LoadLUTHidCascade(nullptr, nullptr, words.data(), kScales);
      fpqf_qfInitialCascade(m.cascade, &m.sumImage, &m.squareImage, &m.sumImage);
    }
  }
  // Results are kept by crop index, so the workers write to separate elements and the order of
  // finishing does not matter.
  std::vector<std::vector<HaarWindow>> found(spots.size());
  std::vector<int> passing(spots.size(), 0);
  ParallelFor(static_cast<int64_t>(spots.size()), settings.threads, [&](int64_t i, int worker) {
    const MinedSpot& spot = spots[i];
    const GrayImage turned = SpotPicture(*sources[spot.source].image, spot);
    // Seeded by the crop's index and not by the worker, so a crop yields the same windows with any
    // number of threads.
    std::mt19937_64 random(seed * 7 + static_cast<uint64_t>(i));
    found[i] = MineCrop(turned, spot, miners[worker], random, 3, &passing[i]);
  });
  // Taken in crop order, shuffled by a seeded generator, so the set does not depend on thread timing.
  const auto pairs = std::count_if(passing.begin(), passing.end(), [](int n) { return n >= 2; });
  *confirmed = spots.empty() ? 0 : static_cast<double>(pairs) / static_cast<double>(spots.size());
  std::vector<HaarWindow> all;
  for (auto& list : found) {
    for (HaarWindow& w : list) all.push_back(std::move(w));
  }
  std::mt19937_64 random(seed);
  std::shuffle(all.begin(), all.end(), random);
  // Cut after the shuffle, so the quota takes a random selection and not the first crops.
  if (all.size() > quota) all.resize(quota);
  for (HaarMiner& m : miners) face_detect::ReleaseHaarCascade(nullptr, &m.cascade);
  return all;
}

}  // namespace

// Writes the first `keep` stages of a finished table as a checkpoint, from which
// `TrainHaarCascade` resumes. A negative `keep` gives no stages, and one beyond the end gives the
// whole table. The words are built anew, because the stage count and the size in the header must
// match what was kept.
bool SeedHaarCheckpoint(const std::vector<uint32_t>& table, int keep, const std::string& checkpoint,
                        std::string* error) {
  std::vector<HaarStageModel> stages;
  if (!ParseHaarTable(table, &stages)) {
    *error = "not a Haar table, for " + checkpoint;
    return false;
  }
  stages.resize(std::min<size_t>(stages.size(), static_cast<size_t>(std::max(keep, 0))));
  return WriteWords(checkpoint, HaarTableWords(stages), error);
}

// Builds the table that finds in a picture what `base` finds in its mirror image. `base` must be a
// valid table: its first two words are copied as they are.
std::vector<uint32_t> HaarMirrorWords(const std::vector<uint32_t>& base) {
  std::vector<HaarStageModel> stages;
  ParseHaarTable(base, &stages);
  std::vector<uint32_t> words = {base[0], base[1], 20, 20};
  for (const HaarStageModel& stage : stages) {
    int32_t counts[kHaarKinds] = {};
    for (const HaarWeak& w : stage.weaks) ++counts[w.kind - 1];
    words.push_back(static_cast<uint32_t>(stage.weaks.size()));
    for (int32_t c : counts) words.push_back(static_cast<uint32_t>(c));
    words.push_back(static_cast<uint32_t>(stage.threshold));
    std::vector<HaarWeak> mirrored;
    for (const HaarWeak& weak : stage.weaks) {
      HaarWeak m = weak;
      // For most kinds it is enough to reflect the rectangles; value, binning and look-up table
      // stay as they are.
      const HaarRect A = Mirror(DecodeHaarRect(weak.geometry.a));
      HaarRect B = Mirror(DecodeHaarRect(weak.geometry.b));
      HaarRect C = Mirror(DecodeHaarRect(weak.geometry.c));
      if (weak.kind == 1 || weak.kind == 5) {
        // B (and C) stay where the kind puts them in the mirrored A, which turns the feature's sign: the bins run
        // the other way round.
        B = {A.x, A.y, B.w, B.h};
        if (weak.kind == 5) C = {A.x + A.w / 2, A.y + A.h / 2, C.w, C.h};
        // The feature value t becomes -t. With this offset, (offset + t) * scale / 2^35 turns from
        // b into 47 - b, so what fell in bin 10 now falls in bin 37, where the reversed table
        // holds the old entry 10.
        m.lutOffset = static_cast<int32_t>(std::lround(47.0 * 34359738368.0 / weak.lutScale)) - weak.lutOffset;
        std::reverse(m.lut.begin(), m.lut.end());
      }
      // The reflected C is meaningless for kinds without a third rectangle, so it is replaced by 0
      // here.
      m.geometry = {EncodeHaarRect(A), EncodeHaarRect(B), weak.kind == 5 ? EncodeHaarRect(C) : 0};
      mirrored.push_back(m);
    }
    // No sorting is needed: the parser returned the weaks grouped by kind, and mirroring does not
    // change a kind.
    for (const HaarWeak& m : mirrored) {
      words.push_back(m.geometry.a);
      words.push_back(m.geometry.b);
      if (m.kind == 5) words.push_back(m.geometry.c);
      words.push_back(static_cast<uint32_t>(8192 - m.lutOffset));
      words.push_back(static_cast<uint32_t>(m.lutScale));
    }
    for (const HaarWeak& m : mirrored) {
      // Only kinds 1 and 5 had their tables reversed above, so only theirs are written; the others
      // would equal those in `base`.
      if (m.kind != 1 && m.kind != 5) continue;
      for (int b = 0; b < kLutBins; b += 2) {
        words.push_back(static_cast<uint16_t>(m.lut[b]) |
                        (static_cast<uint32_t>(static_cast<uint16_t>(m.lut[b + 1])) << 16));
      }
    }
  }
  return words;
}

namespace {

// Positives at all five verification scales, the face filling the window as the crop's windows meet it.
std::vector<HaarWindow> RenderHaarPositives(const std::vector<HaarPositive>& faces, int stage,
                                            const TrainSettings& settings) {
  std::vector<HaarWindow> out(faces.size());
  ParallelFor(static_cast<int64_t>(faces.size()), settings.threads, [&](int64_t i, int) {
    const HaarPositive& p = faces[i];
    // The scale moves on with the face and with the stage: face 7 has scale 1, 35 pixels, at stage
    // 4 and scale 2, 29 pixels, at stage 5. Over five stages a given index meets all the scales.
    const int j = static_cast<int>((i + stage) % kScales);
    const int side = HaarScaleAt(kScales, j).side;
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side);
    RenderWindow(*p.image, FaceWindowMap(*p.face, p.placement, side), side, p.placement.supersample, p.placement.gain,
                 p.placement.bias, pixels.data());
    // A generator for each face and stage, so the noise is the same whichever worker renders it.
    std::mt19937_64 noise(settings.seed * 613 + static_cast<uint64_t>(stage) * 7919u + static_cast<uint64_t>(i));
    Degrade(p.degradation, side, noise, pixels.data());
    out[i] = MakeHaarWindow(pixels.data(), j);
  });
  return out;
}

// The validation crops, each with the verifier's windows that every stage so far passes.
struct ValidationState {
  // Not owned; the crops must outlive the state.
  const std::vector<VerificationCrop>* crops = nullptr;
  std::vector<std::vector<uint8_t>> alive;  // per crop, per verifier window
};

// Sets the stage's threshold so that its recall of the crops still confirmed (two windows passing) keep two
// windows above it, marks the windows it rejects, and returns the share of crops confirmed after it.
double ValidationThreshold(const HaarCascadeSpec& spec, size_t s, const TrainSettings& settings, HaarStageModel* model,
                           ValidationState* state) {
  const std::vector<CropWindow>& at = VerifierWindows();
  const size_t n = state->crops->size();
  // Kept from the first pass, so that the rejection below can test every window without computing
  // its sum again.
  std::vector<std::vector<int32_t>> sums(n);
  // The second-best sum decides, because a crop needs two passing windows: while the threshold is
  // below it, both remain. The minimum value marks crops with fewer than two windows left.
  std::vector<int32_t> second(n, std::numeric_limits<int32_t>::min());
  ParallelFor(static_cast<int64_t>(n), settings.threads, [&](int64_t i, int) {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t>& alive = state->alive[i];
    sums[i].assign(at.size(), std::numeric_limits<int32_t>::min());
    int32_t best[2] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    int passing = 0;
    for (size_t k = 0; k < at.size(); ++k) {
      // Windows that an earlier stage rejected never reach this one, so they must not influence
      // its threshold.
      if (!alive[k]) continue;
      const int32_t sum = StageSum(*model, CropHaarWindow((*state->crops)[i].data(), at[k], pixels));
      sums[i][k] = sum;
      ++passing;
      if (sum > best[0]) {
        best[1] = best[0];
        best[0] = sum;
      } else if (sum > best[1]) {
        best[1] = sum;
      }
    }
    if (passing >= 2) second[i] = best[1];
  });
  std::vector<int32_t> found;
  for (const int32_t v : second) {
    if (v != std::numeric_limits<int32_t>::min()) found.push_back(v);
  }
  std::sort(found.begin(), found.end());
  // Stages beyond the list use its last entry; the list must not be empty.
  const double recall = spec.recallByStage[std::min(s, spec.recallByStage.size() - 1)];
  // With 8 crops and a recall of 0.75 the cut is 2: the two lowest sums may be lost, and the
  // threshold is set just under the third.
  const auto cut = static_cast<size_t>((1.0 - recall) * static_cast<double>(found.size()));
  // One less than the chosen sum, because a window must be strictly above the threshold to pass.
  // With no crop left the threshold is 0.
  model->threshold = found.empty() ? 0 : found[std::min(cut, found.size() - 1)] - 1;
  size_t confirmed = 0;
  for (size_t i = 0; i < n; ++i) {
    int passing = 0;
    for (size_t k = 0; k < at.size(); ++k) {
      // Rejection is permanent: the next stage sees just the windows still marked here.
      if (state->alive[i][k] && sums[i][k] <= model->threshold) state->alive[i][k] = 0;
      passing += state->alive[i][k];
    }
    confirmed += passing >= 2;
  }
  return n > 0 ? static_cast<double>(confirmed) / static_cast<double>(n) : 0;
}

}  // namespace

// Trains stage after stage: gather crops, mine windows that the stages so far accept, render
// faces, boost the stage's weaks, set its threshold, and write a checkpoint. On failure it returns
// false with `error` set and `table` untouched.
bool TrainHaarCascade(const HaarCascadeSpec& spec, const HaarPositiveSource& positivesOf,
                      const std::vector<VerificationCrop>& validation, const std::vector<MiningSource>& sources,
                      const TrainSettings& settings, std::vector<uint32_t>* table, std::string* error) {
  std::vector<HaarStageModel> stages;
  std::vector<uint32_t> words;
  const std::string checkpoint = settings.checkpointFolder + "/" + spec.name + ".stages";
  // Without a readable checkpoint training starts at the first stage. A checkpoint that reads but
  // does not parse stops the run instead of being overwritten.
  if (ReadWords(checkpoint, &words)) {
    if (!ParseHaarTable(words, &stages)) {
      *error = checkpoint + " is broken; delete it to start this table again";
      return false;
    }
    std::printf("%s: resuming after %zu stages\n", spec.name.c_str(), stages.size());
  }
  // The validation crops' windows that the stages so far pass.
  ValidationState state;
  state.crops = &validation;
  state.alive.resize(validation.size());
  // The checkpoint does not hold these marks, so after resuming they are worked out again from the
  // loaded stages. Without stages every window is marked.
  ParallelFor(static_cast<int64_t>(validation.size()), settings.threads, [&](int64_t i, int) {
    std::vector<uint8_t> pixels;
    state.alive[i].assign(VerifierWindows().size(), 0);
    for (size_t k = 0; k < VerifierWindows().size(); ++k) {
      state.alive[i][k] = PassesHaar(stages, CropHaarWindow(validation[i].data(), VerifierWindows()[k], pixels));
    }
  });
  // The crops gathered so far: those mined before every finished stage, read from the cache or mined again with the
  // same seeds (none when every stage is finished).
  std::vector<MinedSpot> spots;
  // A finished table mines nothing, so it leaves the cache unread.
  const bool unfinished = stages.size() < spec.stageSizes.size();
  std::optional<CropCache> cache;
  if (unfinished) cache.emplace(settings.checkpointFolder + "/" + spec.name + ".crops", spec, sources, settings);
  // Usable only while `unfinished` holds, since `cache` is empty otherwise; both loops that call
  // it respect this.
  const auto cropsOf = [&](size_t s) {
    return cache->Stage(s, [&] { return MineCropSpots(spec, sources, settings, s); });
  };
  for (size_t s = 0; s < stages.size() && unfinished; ++s) {
    const std::vector<MinedSpot> more = cropsOf(s);
    spots.insert(spots.end(), more.begin(), more.end());
  }
  if (spec.extraSpots != nullptr) spots.insert(spots.end(), spec.extraSpots->begin(), spec.extraSpots->end());
  for (size_t s = stages.size(); s < spec.stageSizes.size(); ++s) {
    const auto started = std::chrono::steady_clock::now();
    // Crops accumulate: each stage adds its own, and the mining below goes through all of them
    // again with the stages trained since.
    const std::vector<MinedSpot> more = cropsOf(s);
    spots.insert(spots.end(), more.begin(), more.end());
    const bool late = s >= 6;
    const size_t quota =
        static_cast<size_t>(late && spec.lateNegatives > 0 ? spec.lateNegatives : spec.negativesPerStage);
    double falseConfirmed = 0;
    const std::vector<HaarWindow> negatives =
        MineHaarNegatives(stages, spots, sources, settings, settings.seed * 1000033u + s, quota, &falseConfirmed);
    // Faces rendered afresh for this stage, those that the stages so far accept.
    const std::vector<HaarWindow> positives =
        RenderHaarPositives(positivesOf(static_cast<int>(s)), static_cast<int>(s), settings);
    // Bytes and not `vector<bool>`, whose elements share storage and could not be written from
    // several threads.
    std::vector<uint8_t> passing(positives.size(), 0);
    ParallelFor(static_cast<int64_t>(positives.size()), settings.threads,
                [&](int64_t i, int) { passing[i] = PassesHaar(stages, positives[i]); });
    // Pointers into `positives` and `negatives`, which must therefore not be resized while the
    // stage is trained.
    std::vector<const HaarWindow*> windows;
    for (size_t i = 0; i < positives.size(); ++i) {
      if (passing[i]) windows.push_back(&positives[i]);
    }
    // Positives come first in `windows`, so comparing an index with this count tells the class
    // after the grouping has changed the order.
    const size_t positiveCount = windows.size();
    for (const HaarWindow& w : negatives) windows.push_back(&w);
    const size_t negativeCount = negatives.size();
    std::vector<ScaleGroup> groups;
    std::vector<int> order;
    BuildGroups(windows, &groups, &order);
    // Labels and weights follow the grouped order.
    std::vector<uint8_t> labels(order.size());
    std::vector<double> weights(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      const bool positive = static_cast<size_t>(order[k]) < positiveCount;
      labels[k] = positive ? 1 : 0;
      // Each class has half of the total weight, whatever its size: with 2000 faces and 5000
      // negatives a face weighs 0.00025 and a negative 0.0001. The lower bound of 1 avoids
      // dividing by zero for an empty class.
      weights[k] = positive ? 0.5 / static_cast<double>(std::max<size_t>(positiveCount, 1))
                            : 0.5 / static_cast<double>(std::max<size_t>(negativeCount, 1));
    }
    std::vector<int32_t> sums(order.size(), 0);
    HaarStageModel model;
    double roughness = 0;
    for (int k = 0; k < spec.stageSizes[s]; ++k) {
      // The seed differs for each stage and weak, so every search draws its own pool.
      HaarWeak weak = SelectWeak(groups, labels, weights, settings,
                                 (settings.seed * 1000033u + s) * 7919u + static_cast<uint64_t>(k));
      roughness += Roughness(weak.lut) / spec.stageSizes[s];
      double norm = 0;
      for (size_t i = 0; i < order.size(); ++i) {
        const int32_t response = WeakResponse(weak, *windows[order[i]]);
        sums[i] += response;
        // A response of the right sign lowers a sample's weight, a wrong one raises it. A response
        // of `kHaarConfidenceToBin` multiplies the weight of a face by 0.37 and that of a negative
        // by 2.72, so the next weak attends to what is still misjudged.
        weights[i] *= std::exp(-(labels[i] != 0 ? 1.0 : -1.0) * response / kHaarConfidenceToBin);
        norm += weights[i];
      }
      // Brings the total back to 1, so that losses stay comparable and the weights do not drift
      // over many weaks.
      for (double& w : weights) w /= norm;
      model.weaks.push_back(weak);
    }
    double confirmed = 0;
    if (!validation.empty()) {
      confirmed = ValidationThreshold(spec, s, settings, &model, &state);
    } else {
      // Without validation crops the recall is taken over the training faces' windows, one by one,
      // and not over crops with two passing windows.
      std::vector<int32_t> positiveSums;
      for (size_t i = 0; i < order.size(); ++i) {
        if (labels[i] != 0) positiveSums.push_back(sums[i]);
      }
      std::sort(positiveSums.begin(), positiveSums.end());
      const double recall = spec.recallByStage[std::min(s, spec.recallByStage.size() - 1)];
      const auto cut = static_cast<size_t>((1.0 - recall) * static_cast<double>(positiveSums.size()));
      model.threshold = positiveSums.empty() ? 0 : positiveSums[std::min(cut, positiveSums.size() - 1)] - 1;
    }
    // These counts serve the printed report and do not affect the model.
    size_t kept = 0;
    size_t negativesPassing = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      const bool pass = sums[i] > model.threshold;
      if (labels[i] != 0) {
        kept += pass;
      } else {
        negativesPassing += pass;
      }
    }
    stages.push_back(std::move(model));
    words = HaarTableWords(stages);
    // Written after every stage, so a stopped run loses no more than the stage it was working on.
    if (!WriteWords(checkpoint, words, error)) return false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%s stage %2zu (%3d weak): threshold %7d  windows kept %.4f of %zu  validation crops confirmed %.4f  "
        "negatives %zu from %zu crops (%.3f of them confirmed before)  stage passes %.3f of them  roughness %.2f  "
        "%.0f s\n",
        spec.name.c_str(), s, spec.stageSizes[s], stages.back().threshold,
        positiveCount > 0 ? static_cast<double>(kept) / static_cast<double>(positiveCount) : 0, positiveCount,
        confirmed, negativeCount, spots.size(), falseConfirmed,
        negativeCount > 0 ? static_cast<double>(negativesPassing) / static_cast<double>(negativeCount) : 0, roughness,
        seconds);
    std::fflush(stdout);
  }
  *table = HaarTableWords(stages);
  return true;
}

}  // namespace portiva::train
