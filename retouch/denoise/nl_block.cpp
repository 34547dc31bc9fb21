// The non-local block denoiser of one pyramid level: the level block is walked in 8 x 8 windows every 8 or 4
// samples; each window's centre cell is rebuilt from the windows displaced by a few samples, weighted by how alike
// they are, or, when the window is flat enough, pulled to its mean or to the enlarged coarser level. The level's
// flags byte picks the search, the strength mask how much of each window is replaced.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/pooled.h"
#include "portiva/retouch_kernels.h"
#include "retouch/context/context.h"
#include "retouch_kit/blocks.h"

namespace portiva::retouch {
namespace {

// Turns a level's flags byte into filter settings and applies them cell by cell to unsigned or
// signed 8-bit samples. MR31Flt_Block picks the settings, MR31FLT_NL checks them and prepares the
// weight table, the work area and, with the edge-line fix, the unfiltered samples. WalkWindows
// then visits the cells: WindowAccess supplies the pointers, PreFilterWindow tries the flat case,
// and FilterOneWindow searches when that declines. One work area serves the windows in turn, so
// those of one call cannot run side by side. MR31NL_OneBlock and MR31PreFilter offer the two
// window steps on their own.
constexpr int32_t kWorkBytes = 4096;
constexpr int32_t kWindow = 8;
constexpr int32_t kCopyMargin = 8;
constexpr int32_t kFlagsMissingEnable = -800;
constexpr uint32_t kFlagOn = 0x10;
constexpr uint32_t kFlagNoSearch = 0x08;
constexpr uint32_t kFlagWalk = 0x04;
constexpr uint32_t kFlagNeighbours = 0x02;
constexpr uint32_t kFlagFlat = 0x01;
// At the limit 16 * 16 * 255 = 65,280 fits uint16_t, and 16 * 16 * -128 = -32,768 just fits
// int16_t.
constexpr int32_t kMaxNarrowSums = 16;  // 16 contributions of weight 16 fit 16-bit sums
// The widest search this work area serves: R + Wk up to 4, so (2 * 4 + 8) samples square.
constexpr int32_t kMaxSpan = 4;
// The square gives at most 9 x 9 = 81 offsets, centre included, and a walk step adds 3, so 93
// slots cover any split of radius and walk within kMaxSpan.
constexpr int32_t kMaxCandidates = (2 * kMaxSpan + 1) * (2 * kMaxSpan + 1) + 3 * kMaxSpan;

// A byte buffer with its size: the whole allocation of a level block or of the filter's copy. (ox, oy) is where
// the level's valid origin lies in it.
struct Buffer {
  // Start of the allocation, not of the valid area.
  uint8_t* data;
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t ox;
  int32_t oy;

  // Does no bounds check; x and y may be negative as far as -ox and -oy. Holds answers whether a
  // whole rectangle can be reached this way.
  uint8_t* At(int32_t x, int32_t y) const { return data + static_cast<intptr_t>(oy + y) * pitch + ox + x; }
  bool Holds(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return ox + x >= 0 && oy + y >= 0 && ox + x + w <= width && oy + y + h <= height;
  }
};

Buffer BufferOf(const MR31CB& b) {
  return {static_cast<uint8_t*>(b.pData), b.i32Width, b.i32Height, b.i32Pitch, b.rcExt.left, b.rcExt.top};
}

// w x h samples from (x, y) relative to the valid origin, the buffer's edge repeated where they fall outside it.
// Within a row, the columns before the buffer take its first sample, those past it its last, and those between are
// one block copy.
void CopyClamped(const Buffer& from, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* to, int32_t to_pitch) {
  const int32_t first = from.ox + x;  // the buffer column of the patch's column 0
  // With first = -3, w = 16 and a width of 100, 3 columns repeat the first sample and 13 are
  // copied. With first = 95, 5 are copied and 11 repeat the last sample.
  const int32_t before = std::clamp(-first, 0, w);
  // The lower bound is before, not 0, so a patch lying wholly left of the buffer gets an empty
  // middle part.
  const int32_t inside_end = std::clamp(from.width - first, before, w);
  for (int32_t i = 0; i < h; ++i) {
    const int32_t row = std::clamp(from.oy + y + i, 0, from.height - 1);
    const uint8_t* src = from.data + static_cast<intptr_t>(row) * from.pitch;
    uint8_t* out = to + static_cast<intptr_t>(i) * to_pitch;
    for (int32_t j = 0; j < before; ++j) out[j] = src[0];
    if (inside_end > before) std::memcpy(out + before, src + first + before, static_cast<size_t>(inside_end - before));
    for (int32_t j = inside_end; j < w; ++j) out[j] = src[from.width - 1];
  }
}

// The part of a w x h patch at (x, y) that lies inside the buffer, written back.
void StoreClipped(const uint8_t* patch, int32_t patch_pitch, const Buffer& to, int32_t x, int32_t y, int32_t w,
                  int32_t h) {
  for (int32_t i = 0; i < h; ++i) {
    const int32_t row = to.oy + y + i;
    if (row < 0 || row >= to.height) continue;
    for (int32_t j = 0; j < w; ++j) {
      const int32_t col = to.ox + x + j;
      if (col >= 0 && col < to.width) to.data[static_cast<intptr_t>(row) * to.pitch + col] = patch[i * patch_pitch + j];
    }
  }
}

// Ignores the sign: 8 and 10 both give 3. Zero gives -1, which MaskPosition treats as a mask with
// two pixels per sample.
int32_t FloorLog2(int32_t v) {
  v = std::abs(v);
  if (v == 0) return -1;
  int32_t l = 0;
  while ((v >> (l + 1)) != 0) ++l;
  return l;
}

// The strength-mask pixel of a window coordinate along one axis.
int32_t MaskPosition(int32_t v, int32_t log_scale, int32_t step, int32_t margin) {
  // Rounds to the nearest mask pixel: at log_scale 2 a coordinate of 12 gives (12 + 2) >> 2 = 3. A
  // coordinate of -4 gives -1, so without a margin it falls off the mask and WalkWindows skips
  // that window.
  if (log_scale >= 0) return margin + ((v + ((1 << log_scale) >> 1)) >> log_scale);
  return margin + (v + step / 2) * (1 << -log_scale);
}

// Samples of the area (x, y, w, h) that both buffers hold, copied from one to the other.
void CopyOverlap(const Buffer& from, const Buffer& to, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The bounds are in valid-origin coordinates, so each buffer's own origin limits how far left
  // and up the area may go.
  const int32_t x0 = std::max({x, -from.ox, -to.ox});
  const int32_t x1 = std::min({x + w, from.width - from.ox, to.width - to.ox});
  const int32_t y0 = std::max({y, -from.oy, -to.oy});
  const int32_t y1 = std::min({y + h, from.height - from.oy, to.height - to.oy});
  // std::copy must not be given a reversed range; an empty row range needs no test, as the loop
  // then does not run.
  if (x1 <= x0) return;
  for (int32_t i = y0; i < y1; ++i) std::copy(from.At(x0, i), from.At(x1, i), to.At(x0, i));
}

// ---- One window ------------------------------------------------------------------------------------------------

struct Candidate {
  int32_t dx;
  int32_t dy;
  int32_t distance;
};

// The accumulation and reconstruction kernels of one sample type. Cells of 8 go to the fixed-size forms, whose
// loops the compiler unrolls and vectorises; they give the bytes of the dispatching forms.
template <class T>
struct Kernels;

template <>
struct Kernels<uint8_t> {
  using Narrow = uint16_t;
  using Wide = uint32_t;
  // n is the cell side. The callers of FilterOneWindow admit 8 and 4, which is why the other
  // branch can go straight to the form for 4.
  static void AddNarrow(Narrow* s, const uint8_t* b, int32_t p, int32_t w, int32_t n) {
    if (n == kWindow) {
      MR31OneWeightSum_B8_U8_Arm_16(s, b, p, w);
    } else {
      MR31OneWeightSum_B4_U8_Arm_16(s, b, p, w);
    }
  }
  // Adds two weighted cells in one pass. The signed kernels have no such form, so FilterOneWindow
  // calls it for uint8_t alone.
  static void AddTwoNarrow(Narrow* s, const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb, int32_t p,
                           int32_t n) {
    if (n == kWindow) {
      MR31TwoWeightSum_B8_U8_Arm_16(s, a, p, wa, b, wb);
    } else {
      MR31TwoWeightSum_B4_U8_Arm_16(s, a, p, wa, b, wb);
    }
  }
  static void AddWide(Wide* s, const uint8_t* b, int32_t p, int32_t w, int32_t n) {
    if (n == kWindow) {
      MR31OneWeightSum_B8_U8_Arm_32(s, b, p, w);
    } else {
      MR31OneWeightSum_U8_U32(s, b, p, w, n);
    }
  }
  // Works in place: the narrow sums at the start of the block become wide sums at the same
  // address.
  static void Widen(void* s, int32_t n) { MR31WidenSum_U16_U32(s, n); }
  static void FromNarrow(const uint8_t* x, int32_t xp, int32_t t, int32_t keep, int32_t n, uint8_t* d, int32_t dp,
                         const Narrow* s) {
    MR31ImgFromSum_U8_U16(x, xp, t, keep, n, d, dp, s);
  }
  static void FromWide(const uint8_t* x, int32_t xp, int32_t t, int32_t keep, int32_t n, uint8_t* d, int32_t dp,
                       const Wide* s) {
    MR31ImgFromSum_U8_U32(x, xp, t, keep, n, d, dp, s);
  }
  static constexpr uint32_t kType = MR31_TYPE_U8;
};

template <>
struct Kernels<int8_t> {
  using Narrow = int16_t;
  using Wide = int32_t;
  static void AddNarrow(Narrow* s, const int8_t* b, int32_t p, int32_t w, int32_t n) {
    MR31OneWeightSum_I8_I16(s, b, p, w, n);
  }
  static void AddWide(Wide* s, const int8_t* b, int32_t p, int32_t w, int32_t n) {
    if (n == kWindow) {
      MR31OneWeightSum_B8_I8_Arm_32(s, b, p, w);
    } else {
      MR31OneWeightSum_I8_I32(s, b, p, w, n);
    }
  }
  static void Widen(void* s, int32_t n) { MR31WidenSum_I16_I32(s, n); }
  static void FromNarrow(const int8_t* x, int32_t xp, int32_t t, int32_t keep, int32_t n, int8_t* d, int32_t dp,
                         const Narrow* s) {
    MR31ImgFromSum_I8_I16(x, xp, t, keep, n, d, dp, s);
  }
  static void FromWide(const int8_t* x, int32_t xp, int32_t t, int32_t keep, int32_t n, int8_t* d, int32_t dp,
                       const Wide* s) {
    MR31ImgFromSum_I8_I32(x, xp, t, keep, n, d, dp, s);
  }
  static constexpr uint32_t kType = MR31_TYPE_S8;
};

// Fills the eight distances in pairs of opposite neighbours. The order has to stay that of
// kNeighbourOffsets, since FindCandidates joins the two by index.
void Neighbours(const uint8_t* w, int32_t p, int32_t out[8]) {
  MR31DiffAbsSum_H8_U8_Arm(w, p, &out[0], &out[1]);
  MR31DiffAbsSum_V8_U8_Arm(w, p, &out[2], &out[3]);
  MR31DiffAbsSum_DL8_U8_Arm(w, p, &out[4], &out[5]);
  MR31DiffAbsSum_DR8_U8_Arm(w, p, &out[6], &out[7]);
}
void Neighbours(const int8_t* w, int32_t p, int32_t out[8]) {
  MR31DiffAbsSum_H8_I8_Arm(w, p, &out[0], &out[1]);
  MR31DiffAbsSum_V8_I8_Arm(w, p, &out[2], &out[3]);
  MR31DiffAbsSum_DL8_I8_Arm(w, p, &out[4], &out[5]);
  MR31DiffAbsSum_DR8_I8_Arm(w, p, &out[6], &out[7]);
}

// The offsets of the eight neighbours in the order the kernels write them.
constexpr std::array<std::array<int32_t, 2>, 8> kNeighbourOffsets = {
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}}};

// The 0 result matters to the walk: an axis on which the offset is 0 is not moved outward.
int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// radius is the reach of the square search and walk the number of steps taken beyond it. Their sum
// is the margin of samples needed around the window.
struct Search {
  int32_t radius;
  int32_t walk;
};

// The candidate offsets of a window with their distances, in the order they are weighed.
template <class T>
int32_t FindCandidates(const T* window, int32_t pitch, Search search, Candidate* out) {
  int32_t n = 0;
  // The window itself comes first at distance 0, so it looks up the first entry of the weight
  // table whatever the strength.
  out[n++] = {0, 0, 0};
  const auto distance = [&](int32_t dx, int32_t dy) {
    return MR31DiffAbsSum(window, pitch, window + dy * pitch + dx, pitch, Kernels<T>::kType);
  };
  // The best offset on the outer ring, where a walk starts: the centre until a ring candidate is seen.
  Candidate best{0, 0, std::numeric_limits<int32_t>::max()};
  const auto consider = [&](const Candidate& c) {
    out[n++] = c;
    // A walk goes outward from the square, so an inner offset is weighed but cannot be its start.
    // On equal distances the first one seen stays.
    const bool ring = std::abs(c.dx) == search.radius || std::abs(c.dy) == search.radius;
    if (ring && c.distance < best.distance) best = c;
  };
  // The eight nearest offsets have kernels that yield two distances per call; other radii measure
  // one offset at a time.
  if (search.radius == 1) {
    int32_t d[8];
    Neighbours(window, pitch, d);
    for (int32_t k = 0; k < 8; ++k) {
      // Diagonals are squared and divided by 64, which leaves 64 as it is, lowers 32 to 16 and
      // raises 128 to 256. Close diagonal matches thus gain weight and poor ones lose it.
      const int32_t v = k < 4 ? d[k] : (d[k] * d[k]) >> 6;
      consider({kNeighbourOffsets[k][0], kNeighbourOffsets[k][1], v});
    }
  } else {
    for (int32_t dy = -search.radius; dy <= search.radius; ++dy) {
      for (int32_t dx = -search.radius; dx <= search.radius; ++dx) {
        if (dx != 0 || dy != 0) consider({dx, dy, distance(dx, dy)});
      }
    }
  }
  if (search.walk <= 0) return n;
  int32_t x = best.dx;
  int32_t y = best.dy;
  for (int32_t step = 0; step < search.walk; ++step) {
    // Each step tries the point one further out and two points beside it. From (1, 0) these are
    // (2, 0), (2, -1) and (2, 1); from (1, 1) they are (2, 2), (1, 2) and (2, 1).
    x += Sign(x);
    y += Sign(y);
    std::array<std::array<int32_t, 2>, 3> at{};
    at[0] = {x, y};
    // The sideways move is made on the shorter axis, so neither coordinate passes radius + walk
    // and the reads stay inside the copied margin.
    if (std::abs(y) < std::abs(x)) {
      at[1] = {x, y - 1};
      at[2] = {x, y + 1};
    } else if (std::abs(x) < std::abs(y)) {
      at[1] = {x - 1, y};
      at[2] = {x + 1, y};
    } else {
      at[1] = {x - Sign(x), y};
      at[2] = {x, y - Sign(y)};
    }
    int32_t next = 0;
    int32_t next_distance = 0;
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t d = distance(at[k][0], at[k][1]);
      out[n++] = {at[k][0], at[k][1], d};
      // k == 0 seeds the comparison; after that a tie keeps the earlier point. All three are
      // weighed later, but the walk goes on from the nearest.
      if (k == 0 || d < next_distance) {
        next = k;
        next_distance = d;
      }
    }
    x = at[next][0];
    y = at[next][1];
  }
  return n;
}

// A candidate that earned a weight above zero; the rest are left out of the sums.
struct Kept {
  int32_t dx;
  int32_t dy;
  int32_t weight;
};

template <class T>
void FilterOneWindow(const T* src, int32_t src_pitch, T* dst, int32_t dst_pitch, int32_t step, Search search,
                     int32_t keep, int32_t strength, int32_t distance_scale, const MR31NLTable& table, uint8_t* work) {
  using K = Kernels<T>;
  // src points at the cell, not at the window. For a step of 4 the window starts 2 samples further
  // up and left, and the search margin lies outside that.
  const int32_t span = search.radius + search.walk;
  const int32_t lead = (kWindow - step) / 2;  // the window begins this far up and left of the cell
  const int32_t side = kWindow + 2 * span;
  // The side rounded up to a multiple of 16. At the widest span this is 16 x 16 samples behind 256
  // bytes of sums, 512 bytes of the 4,096 required.
  const int32_t pitch = (2 * (span + 4) + 15) & ~15;
  // Work area: 64 accumulator words, then the window with its search margin.
  auto* sums = static_cast<typename K::Wide*>(static_cast<void*>(work));  // the pool aligns the work area
  T* copy = reinterpret_cast<T*>(work + 64 * sizeof(uint32_t));
  const T* from = src - static_cast<intptr_t>(lead + span) * src_pitch - (lead + span);
  // The samples are copied before anything is written, so dst may be the same place as src.
  for (int32_t i = 0; i < side; ++i) std::copy_n(from + static_cast<intptr_t>(i) * src_pitch, side, copy + i * pitch);
  const T* window = copy + span * pitch + span;

  std::array<Candidate, kMaxCandidates> candidates;
  const int32_t found = FindCandidates(window, pitch, search, candidates.data());

  // Weights fall with distance; the index is formed in 64 bits so that a far candidate is dropped, not wrapped.
  const uint32_t k = (static_cast<uint32_t>(strength >> 1) + 256u * static_cast<uint32_t>(distance_scale)) /
                     static_cast<uint32_t>(strength);
  std::array<Kept, kMaxCandidates> kept;
  int32_t n = 0;
  int32_t total = 0;
  for (int32_t c = 0; c < found; ++c) {
    // k is 256 * distance_scale / strength, rounded. Scale 40 and strength 20 give 512, so a
    // distance of 64 becomes (32,768 + 8,192) >> 14 = index 2. A higher strength lowers the index
    // and lets less similar windows count.
    const int64_t index = (static_cast<int64_t>(candidates[c].distance) * k + 8192) >> 14;
    if (index < 0 || index >= table.lCount) continue;
    const int32_t w = table.pu8Weights[index];
    if (w == 0) continue;
    kept[n++] = {candidates[c].dx, candidates[c].dy, w};
    total += w;
  }

  // Distances compare 8 x 8 windows, but the sums cover just the step x step cell in the middle.
  const T* cell = window + lead * pitch + lead;
  const auto at = [&](const Kept& c) { return cell + c.dy * pitch + c.dx; };
  auto* narrow = reinterpret_cast<typename K::Narrow*>(sums);
  // Clears the block at its wide size, which covers the narrow sums sharing its start.
  std::fill_n(sums, 64, typename K::Wide{0});
  const int32_t first = std::min(n, kMaxNarrowSums);
  // c runs on through the loops below: pairs first, then an odd one left over, then those that
  // need wide sums.
  int32_t c = 0;
  if constexpr (std::is_same_v<T, uint8_t>) {
    for (; c + 1 < first; c += 2)
      K::AddTwoNarrow(narrow, at(kept[c]), kept[c].weight, at(kept[c + 1]), kept[c + 1].weight, pitch, step);
  }
  for (; c < first; ++c) K::AddNarrow(narrow, at(kept[c]), pitch, kept[c].weight, step);
  // Past 16 contributions the narrow sums could overflow, so they are widened before the
  // seventeenth is added.
  if (n > kMaxNarrowSums) {
    K::Widen(sums, step * step);
    for (; c < n; ++c) K::AddWide(sums, at(kept[c]), pitch, kept[c].weight, step);
    K::FromWide(cell, pitch, total, keep, step, dst, dst_pitch, sums);
  } else {
    K::FromNarrow(cell, pitch, total, keep, step, dst, dst_pitch, narrow);
  }
}

// Returns 1 when the window is dealt with and 0 when it is too uneven, in which case dst is
// untouched and the caller may search. The result is blended with what dst already holds, so dst
// must contain the cell beforehand.
template <class T>
int32_t PreFilterWindow(T* dst, int32_t dst_pitch, const T* src, int32_t src_pitch, int32_t step, const uint8_t* guide,
                        int32_t guide_pitch, int32_t keep, int32_t limit) {
  constexpr int32_t lo = std::is_same_v<T, uint8_t> ? 0 : -128;
  constexpr int32_t hi = std::is_same_v<T, uint8_t> ? 255 : 127;
  const int32_t lead = (kWindow - step) / 2;
  const T* window = src - static_cast<intptr_t>(lead) * src_pitch - lead;
  int32_t sum = 0;
  int32_t var = 0;
  if constexpr (std::is_same_v<T, uint8_t>) {
    MR31GetMeanAndVar_B8_U8_Arm(window, src_pitch, &sum, &var);
  } else {
    int32_t squares = 0;
    for (int32_t i = 0; i < kWindow; ++i) {
      for (int32_t j = 0; j < kWindow; ++j) {
        const int32_t v = window[i * src_pitch + j];  // NOLINT(bugprone-signed-char-misuse): detail samples
        sum += v;
        squares += v * v;
      }
    }
    // 64 times the sum of squares less the squared sum is 4,096 times the variance. This avoids a
    // division and matches the factor in the test below.
    var = squares * 64 - sum * sum;
  }
  // limit is therefore a plain variance: with 160, a window of standard deviation 12 (144) passes
  // and one of 13 (169) does not. The 64-bit product keeps a large limit from wrapping.
  if (static_cast<int64_t>(var) > 4096LL * limit) return 0;
  const auto blend = [&](T& o, int32_t target) {
    // keep is the share of the old sample in 256ths: 256 leaves it, 0 gives the target. A sample
    // of 100 with target 120 and keep 64 becomes 29,568 >> 8 = 115.
    o = static_cast<T>(std::clamp(((o - target) * keep + 256 * target + 128) >> 8, lo, hi));
  };
  if (guide == nullptr) {
    const int32_t mean = (sum + 32) >> 6;
    for (int32_t i = 0; i < step; ++i) {
      for (int32_t j = 0; j < step; ++j) blend(dst[i * dst_pitch + j], mean);
    }
    return 1;
  }
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (step == kWindow) {
      MR31Expand_88_U8_Arm(guide, guide_pitch, dst, dst_pitch, keep);
      return 1;
    }
    // One guide sample covers 2 x 2 outputs, the odd positions being averages with the next
    // samples. Guide values 10, 20 over 30, 41 give the targets 10, 15, 20 and 25. The last pair
    // reads one sample further, so a step of 4 needs 3 x 3 guide samples.
    for (int32_t gi = 0; gi < step / 2; ++gi) {
      for (int32_t gj = 0; gj < step / 2; ++gj) {
        const uint8_t* g = guide + gi * guide_pitch + gj;
        const int32_t g00 = g[0], g01 = g[1], g10 = g[guide_pitch], g11 = g[guide_pitch + 1];
        uint8_t* o = dst + 2 * gi * dst_pitch + 2 * gj;
        blend(o[0], g00);
        blend(o[1], (g00 + g01 + 1) >> 1);
        blend(o[dst_pitch], (g00 + g10 + 1) >> 1);
        blend(o[dst_pitch + 1], (g00 + g01 + g10 + g11 + 2) >> 2);
      }
    }
  }
  return 1;  // signed blocks never carry a guide: handled, unchanged
}

// ---- The level walk ----------------------------------------------------------------------------------------------

struct WindowGeometry {
  int32_t lead;  // the 8 x 8 window starts this far up and left of the cell
  int32_t span;  // search margin around the window
};

// Where one window reads and writes: straight into the buffers when the samples it touches lie inside them, or
// through small edge-repeated patches when the window hangs over a buffer's edge.
class WindowAccess {
 public:
  WindowAccess(const Buffer& in, const Buffer& out, int32_t step, WindowGeometry geometry)
      : in_(in), out_(out), step_(step), g_(geometry) {}

  template <class Body>
  void Run(int32_t x, int32_t y, Body&& body) {
    // Input and output are tested apart, since a window may need samples beyond the edge while its
    // cell lies fully inside.
    const int32_t reach = g_.lead + g_.span;
    const int32_t side = kWindow + 2 * g_.span;
    const uint8_t* src = nullptr;
    int32_t src_pitch = 0;
    if (in_.Holds(x - reach, y - reach, side, side)) {
      src = in_.At(x, y);
      src_pitch = in_.pitch;
    } else {
      CopyClamped(in_, x - reach, y - reach, side, side, in_patch_.data(), kPatch);
      // Points at the cell within the patch, so the body can step back by lead and span just as it
      // does in the real buffer.
      src = in_patch_.data() + reach * kPatch + reach;
      src_pitch = kPatch;
    }
    if (out_.Holds(x, y, step_, step_)) {
      body(src, src_pitch, out_.At(x, y), out_.pitch);
      return;
    }
    // The patch is loaded first because the flat case blends with the old output, and because a
    // body that changes nothing must write the same samples back.
    CopyClamped(out_, x, y, step_, step_, out_patch_.data(), kPatch);
    body(src, src_pitch, out_patch_.data(), kPatch);
    StoreClipped(out_patch_.data(), kPatch, out_, x, y, step_, step_);
  }

 private:
  // 24 samples a side, more than the 16 that the widest window with its margin takes.
  static constexpr int32_t kPatch = kWindow + 2 * kMaxSpan + 8;
  Buffer in_;
  Buffer out_;
  int32_t step_;
  WindowGeometry g_;
  std::array<uint8_t, kPatch * kPatch> in_patch_{};
  std::array<uint8_t, kPatch * kPatch> out_patch_{};
};

using retouch_kit::ValidHeight;
using retouch_kit::ValidWidth;

bool SameData(const MR31CB& a, const MR31CB& b) { return a.pData == b.pData; }

// Visits the cells in row order. When in and out share their data, later windows read samples that
// earlier ones have already changed.
template <class T>
void WalkWindows(const Buffer& in, const Buffer& out, const MR31FltWeightMask& mask, const MR31NLParam& p,
                 const MR31CB* guide, const MR31NLTable& table, uint8_t* work, int32_t valid_w, int32_t valid_h) {
  const int32_t step = p.i32Step;
  const int32_t lx = FloorLog2(mask.i32ScaleX);
  const int32_t ly = FloorLog2(mask.i32ScaleY);
  const Search search{p.i32Radius, p.i32Walk};
  const WindowGeometry geometry{(kWindow - step) / 2, search.radius + search.walk};
  WindowAccess access(in, out, step, geometry);
  Buffer guide_buffer{};
  if (guide != nullptr) guide_buffer = BufferOf(*guide);
  std::array<uint8_t, 8 * 8> guide_patch{};
  // The walk starts 4 samples before the valid area, so border samples are filtered too; what
  // falls outside the output buffer is dropped on writing.
  for (int32_t y = -4; y + kWindow < valid_h + 12; y += step) {
    const int32_t row = MaskPosition(y, ly, step, mask.rcMargin.top);
    if (row < 0 || row >= mask.i32Height) continue;
    for (int32_t x = -4; x + kWindow < valid_w + 9; x += step) {
      const int32_t col = MaskPosition(x, lx, step, mask.rcMargin.left);
      if (col < 0 || col >= mask.i32Width) continue;
      // The mask value scaled by the level's unit in 256ths: unit 20 and mask 255 give 19. Zero
      // has to be skipped here, as FilterOneWindow divides by the strength.
      const int32_t strength = (p.i32Unit * mask.pu8Data[static_cast<intptr_t>(row) * mask.i32Pitch + col]) >> 8;
      if (strength == 0) continue;
      access.Run(x, y, [&](const uint8_t* src, int32_t src_pitch, uint8_t* dst, int32_t dst_pitch) {
        if (p.i32Flat > 0) {
          const uint8_t* g = nullptr;
          int32_t g_pitch = 0;
          if (guide != nullptr) {
            // 5 x 5 guide samples from (x / 2, y / 2), halves truncated toward zero.
            CopyClamped(guide_buffer, x / 2, y / 2, 5, 5, guide_patch.data(), 8);
            g = guide_patch.data();
            g_pitch = 8;
          }
          // The variance limit grows with the strength, so a strongly masked area counts as flat
          // sooner. The return inside ends this window, not the walk.
          if (PreFilterWindow(reinterpret_cast<T*>(dst), dst_pitch, reinterpret_cast<const T*>(src), src_pitch, step, g,
                              g_pitch, p.i32Keep, p.i32Flat * strength) == 1) {
            return;
          }
        }
        // Without a margin the window would be its own sole candidate, so there is nothing to
        // average.
        if (search.radius + search.walk > 0) {
          FilterOneWindow(reinterpret_cast<const T*>(src), src_pitch, reinterpret_cast<T*>(dst), dst_pitch, step,
                          search, p.i32Keep, strength, p.i32DistScale, table, work);
        }
      });
    }
  }
}

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" {

// Runs from the last sum down, because the two arrays share their start. Writing wide[1] covers
// narrow[2] and narrow[3], already read by then; going upward, wide[0] would destroy narrow[1].
// The block must have room for n wide sums.
PORTIVA_API void MR31WidenSum_U16_U32(void* pSums, int32_t n) {
  if (pSums == nullptr) return;
  auto* narrow = static_cast<uint16_t*>(pSums);
  auto* wide = static_cast<uint32_t*>(pSums);
  for (int32_t i = n - 1; i >= 0; --i) wide[i] = narrow[i];
}

// The signed twin, with the same downward order; the assignment carries the sign over.
PORTIVA_API void MR31WidenSum_I16_I32(void* pSums, int32_t n) {
  if (pSums == nullptr) return;
  auto* narrow = static_cast<int16_t*>(pSums);
  auto* wide = static_cast<int32_t*>(pSums);
  for (int32_t i = n - 1; i >= 0; --i) wide[i] = narrow[i];
}

// A null pointer gives 0, the same answer as a window that is not flat. Any type other than
// MR31_TYPE_S8 is read as unsigned.
PORTIVA_API int32_t MR31PreFilter(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch,
                                  int32_t lStep, const uint8_t* pGuide, int32_t lGuidePitch, int32_t lKeep,
                                  uint32_t u32Type, int32_t lLimit) {
  if (pDst == nullptr || pSrc == nullptr) return 0;
  if (u32Type == MR31_TYPE_S8) {
    return PreFilterWindow(reinterpret_cast<int8_t*>(pDst), lDstPitch, reinterpret_cast<const int8_t*>(pSrc), lSrcPitch,
                           lStep, pGuide, lGuidePitch, lKeep, lLimit);
  }
  return PreFilterWindow(pDst, lDstPitch, pSrc, lSrcPitch, lStep, pGuide, lGuidePitch, lKeep, lLimit);
}

// Filters a single cell with a work area from the caller, which is viewed as 32-bit sums and so
// must be aligned for them. Rejected arguments leave pDst as it was, with no code to tell. The
// source has to be readable around the cell as far as the window and its search margin reach.
PORTIVA_API void MR31NL_OneBlock(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                 uint32_t u32Type, int32_t lStep, int32_t lWalk, int32_t lRadius, int32_t lKeep,
                                 int32_t lStrength, int32_t lDistScale, const MR31NLTable* pTable, void* pWork,
                                 int32_t lWorkSize) {
  if (pSrc == nullptr || pDst == nullptr || pTable == nullptr || pTable->pu8Weights == nullptr || pWork == nullptr)
    return;
  if (lWorkSize < kWorkBytes || lStrength <= 0 || (lStep != 8 && lStep != 4)) return;
  if (lRadius < 0 || lWalk < 0 || lRadius + lWalk > kMaxSpan) return;
  auto* work = static_cast<uint8_t*>(pWork);
  const Search search{lRadius, lWalk};
  if (u32Type == MR31_TYPE_U8) {
    FilterOneWindow(pSrc, lSrcPitch, pDst, lDstPitch, lStep, search, lKeep, lStrength, lDistScale, *pTable, work);
  } else if (u32Type == MR31_TYPE_S8) {
    FilterOneWindow(reinterpret_cast<const int8_t*>(pSrc), lSrcPitch, reinterpret_cast<int8_t*>(pDst), lDstPitch, lStep,
                    search, lKeep, lStrength, lDistScale, *pTable, work);
  }
}

PORTIVA_API int32_t MR31FLT_NL(hMemMgr hMem, MR31CB* pSrc, const MR31FltWeightMask* pMask, const MR31NLParam* pParam,
                               MR31CB* pDst) {
  if (pSrc == nullptr || pMask == nullptr || pParam == nullptr || pDst == nullptr) return kNullArgument;
  if (pSrc->pData == nullptr || pDst->pData == nullptr || pMask->pu8Data == nullptr) return kNullArgument;
  const uint32_t type = pSrc->u32Type & 0xFF0u;
  // Other sample types are passed over as a success, with the destination left alone.
  if (type != MR31_TYPE_U8 && type != MR31_TYPE_S8) return kOk;
  if (pParam->i32Step != 8 && pParam->i32Step != 4) return kNullArgument;
  if (pParam->i32Radius < 0 || pParam->i32Walk < 0 || pParam->i32Radius + pParam->i32Walk > kMaxSpan)
    return kNullArgument;
  const int32_t w = ValidWidth(*pSrc);
  const int32_t h = ValidHeight(*pSrc);
  // An empty level ends here, before anything is taken from the pool.
  if (w < 1 || h < 1) return kOk;

  MR31NLTable table{};
  MR31CreateNLTable(hMem, &table);
  Buffer in = BufferOf(*pSrc);
  const Buffer out = BufferOf(*pDst);
  // With the edge-line fix every window reads the level as it stood before filtering.
  portiva::Pooled<uint8_t[]> copy;
  if (g_bMR31EdgeLineFix.load(std::memory_order_relaxed) != 0) {
    // The copy spans the valid area and 8 samples on each side. A window reaching further gets the
    // edge of the copy repeated by WindowAccess.
    const int32_t cw = w + 2 * kCopyMargin;
    const int32_t ch = h + 2 * kCopyMargin;
    const auto pitch = static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(cw)));
    // In place, filtered cells would overwrite what later windows read, so the source is copied
    // and in is pointed at the copy, with the margin as its origin.
    if (SameData(*pSrc, *pDst)) {
      copy = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(pitch) * ch);
      if (!copy) return kOutOfMemory;
      CopyClamped(in, -kCopyMargin, -kCopyMargin, cw, ch, copy.get(), pitch);
      in = {copy.get(), cw, ch, pitch, kCopyMargin, kCopyMargin};
    } else {
      // With separate blocks the filter writes to pDst, so no copy is needed. Seeding pDst gives
      // the blend its old samples and fills the cells that the walk skips.
      CopyOverlap(in, out, -kCopyMargin, -kCopyMargin, cw, ch);
    }
  }
  auto work = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, kWorkBytes);
  if (!work) return kOutOfMemory;
  if (type == MR31_TYPE_U8) {
    WalkWindows<uint8_t>(in, out, *pMask, *pParam, pParam->pGuide, table, work.get(), w, h);
  } else {
    WalkWindows<int8_t>(in, out, *pMask, *pParam, pParam->pGuide, table, work.get(), w, h);
  }
  MR31ReleaseNLTable(hMem, &table);
  return kOk;
}

// Chooses step, search, distance scale and flat limit from the flags, the level and the plane.
// Where flags conflict, the no-search flag decides the radius first, and the neighbours flag
// overrules the walk flag.
PORTIVA_API int32_t MR31Flt_Block(hMemMgr hMem, MR31CB* pSrc, const MR31FltWeightMask* pMask,
                                  const MR31FltLevelParam* pParam, MR31CB* pDst) {
  if (pSrc == nullptr || pMask == nullptr || pParam == nullptr || pDst == nullptr) return kNullArgument;
  const uint32_t f = pParam->u32Flags & 0xFFu;
  if (f == 0) return kOk;
  // Flag bits without the enabling bit are reported as an error, while a byte of 0 simply means no
  // filtering.
  if ((f & kFlagOn) == 0) return kFlagsMissingEnable;
  // 256 would keep the old samples whole, so the work is saved and pDst is not written.
  if (pParam->i32Keep == 256) return kOk;
  const int32_t level = pParam->i32Level;
  const bool luma = pParam->i32Plane == 0;
  MR31NLParam nl{};
  nl.i32Keep = pParam->i32Keep;
  nl.i32Unit = pParam->i32Unit;
  nl.pGuide = pParam->pGuide;
  nl.i32Step = level <= 1 ? 8 : 4;
  // Radius 3 weighs 7 x 7 = 49 windows. Radius 1 weighs 9, or 15 with the two walk steps, which
  // stays within the narrow sums.
  nl.i32Radius = (f & kFlagNoSearch) != 0 ? 0 : (f & (kFlagNeighbours | kFlagWalk)) != 0 ? 1 : 3;
  nl.i32Walk = (f & kFlagWalk) != 0 && (f & kFlagNeighbours) == 0 ? 2 : 0;
  // A larger scale makes weights fall faster with distance. The tests follow the same precedence
  // as the walk above.
  if ((f & kFlagNeighbours) != 0) {
    nl.i32DistScale = 2;
  } else if ((f & kFlagWalk) != 0) {
    nl.i32DistScale = level <= 1 ? 20 : 40;
  } else if (luma) {
    // Constant up to level 3, then rising: level 4 gives 80 and level 5 gives 120.
    nl.i32DistScale = level <= 3 ? 40 : 40 * (level - 2);
  } else {
    nl.i32DistScale = level == 0 ? 20 : 40;
  }
  // Otherwise i32Flat stays 0 from the initialiser, and WalkWindows goes straight to the search.
  if ((f & kFlagFlat) != 0 && level <= 2) {
    constexpr std::array<int32_t, 3> kLumaFlat = {16, 8, 1};
    constexpr std::array<int32_t, 3> kChromaFlat = {4, 2, 1};
    // Level 0 luma at strength 10 allows a variance of 160, chroma 40. A negative level is read as
    // 0, which keeps the index inside the table.
    nl.i32Flat = luma ? kLumaFlat[static_cast<size_t>(std::max(level, 0))]
                      : kChromaFlat[static_cast<size_t>(std::max(level, 0))];
  }
  return MR31FLT_NL(hMem, pSrc, pMask, &nl, pDst);
}

}  // extern "C"
