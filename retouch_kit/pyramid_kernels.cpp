// The four pyramid kernels on unsigned 8-bit blocks: 2:1 reduce, 1:2 expand and the fused expand-subtract and
// expand-add, each over a region of its destination. Taps that would fall outside the source are clamped into it,
// so odd sizes, sizes of 1 and blocks without margins read only the source.
#include <algorithm>

#include "core/saturate.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/blocks.h"
#include "retouch_kit/kit_result.h"
#include "retouch_kit/pyramid_kernels.h"

namespace portiva::retouch_kit {
namespace {

// The exported block entry points compare the whole type word with this value. For any other type
// they return kOk and leave the destination untouched.
constexpr uint32_t kGaussianType = 0x10;

// The taps of one axis of the reduce for destination index k over a source of `size` samples.
struct Taps {
  // Only the first count entries of at and weight are used. A two-tap result pads the third with
  // zeros, so loops must stop at count and not at 3.
  int32_t at[3];
  int32_t weight[3];
  int32_t count;
  int32_t shift;  // log2 of the weights' sum
};

// Column 0 and a last column without a right neighbour drop the missing tap and average two
// samples; others use 1-2-1. With size 5, k = 0 gives samples 0 and 1, k = 1 gives 1, 2, 3 and k =
// 2 gives 3 and 4. k must not be negative, as a negative k would reach the last return, which does
// not clamp.
Taps ReduceTaps(int32_t k, int32_t size) {
  // The inner max keeps the upper bound at 0 or more, because std::clamp is undefined when its
  // bounds are reversed. With size 1 both taps land on sample 0, which then passes through
  // unchanged.
  const auto inside = [size](int32_t i) { return std::clamp(i, 0, std::max(size - 1, 0)); };
  if (k == 0) return {{inside(0), inside(1), 0}, {1, 1, 0}, 2, 1};
  if (2 * k + 1 >= size) return {{inside(2 * k - 1), inside(2 * k), 0}, {1, 1, 0}, 2, 1};
  // No clamp is needed: k is at least 1 here, so 2k - 1 is inside, and the test above has ruled
  // out 2k + 1 reaching size.
  return {{2 * k - 1, 2 * k, 2 * k + 1}, {1, 2, 1}, 3, 2};
}

// One expanded sample at (x, y) of the finer grid: picks, pair means, and the mean of two vertical means.
struct Expander {
  const uint8_t* src;
  int32_t pitch;
  int32_t width;
  int32_t height;

  // The row is widened to ptrdiff_t before the multiplication, so that a large row times the pitch
  // cannot overflow 32 bits.
  int32_t S(int32_t c, int32_t r) const { return src[static_cast<ptrdiff_t>(r) * pitch + c]; }
  int32_t At(int32_t x, int32_t y) const {
    // The shift floors negative positions, so x = -1 gives -1, clamped to column 0. At the far
    // end, x = 5 over width 3 gives c = 2 and c1 = 2, and the sample is averaged with itself.
    const int32_t c = std::clamp(x >> 1, 0, width - 1);
    const int32_t r = std::clamp(y >> 1, 0, height - 1);
    const int32_t c1 = std::min(c + 1, width - 1);
    const int32_t r1 = std::min(r + 1, height - 1);
    const bool odd_x = (x & 1) != 0;
    const bool odd_y = (y & 1) != 0;
    if (!odd_y) return odd_x ? (S(c, r) + S(c1, r)) >> 1 : S(c, r);
    // Each mean truncates on its own, vertical first. Columns holding 0, 1 and 1, 2 give 0 and 1,
    // then 0, while one sum over four would give 1. ExpandSpan truncates in the same order;
    // changing one without the other would put a visible step between edge and inner columns.
    const int32_t left = (S(c, r) + S(c, r1)) >> 1;
    if (!odd_x) return left;
    return (left + ((S(c1, r) + S(c1, r1)) >> 1)) >> 1;
  }
};

}  // namespace

namespace {

// For the subtract and add modes the destination is also an input, so it must hold the other
// operand before the kernel runs. The mode is a template argument, which keeps the choice out of
// the per-sample loop.
template <Combine kCombine>
void Store(uint8_t& sample, int32_t expanded) {
  if constexpr (kCombine == Combine::kStore) {
    sample = static_cast<uint8_t>(expanded);
  } else if constexpr (kCombine == Combine::kSubtract) {
    // The difference is kept as the bit pattern of a signed byte: 10 - 30 = -20 is stored as 236.
    // Differences beyond -128 .. 127 are cut off, so 255 - 0 is stored as 127 and adding it back
    // gives 127.
    sample = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(sample - expanded, -128, 127)));
  } else {
    // Reads the byte back as signed, undoing the subtract: 236 becomes -20, and an expansion of 30
    // gives 10 again.
    sample = core::ClampToByte(expanded + static_cast<int8_t>(sample));
  }
}

// Columns [x, end) of one row, all with both source columns inside; returns end. Works in chunks on the stack: the
// row's vertical means, then the expanded samples, then one contiguous combine, so each loop is a plain stream.
template <Combine kCombine, bool kOddRow>
int32_t ExpandSpan(uint8_t* row, const uint8_t* s0, const uint8_t* s1, int32_t x, int32_t end) {
  // The buffers are sized for a chunk that starts on an odd column. From x = 1 to 513, c0 is 0 and
  // count is 256 + 2 = 258, which fills means exactly; expanded is then read up to index 512.
  constexpr int32_t kChunk = 512;
  uint8_t means[kChunk / 2 + 2];
  uint8_t expanded[kChunk + 2];
  while (x < end) {
    const int32_t chunk_end = std::min(x + kChunk, end);
    const int32_t c0 = x >> 1;
    // The extra neighbour is read even when the last column is even and does not use it. The
    // caller must therefore keep source column ((end - 1) >> 1) + 1 inside the source.
    const int32_t count = ((chunk_end - 1) >> 1) + 2 - c0;  // the last column's right neighbour included
    for (int32_t k = 0; k < count; ++k) {
      if constexpr (kOddRow) {
        means[k] = static_cast<uint8_t>((s0[c0 + k] + s1[c0 + k]) >> 1);
      } else {
        means[k] = s0[c0 + k];
      }
    }
    for (int32_t k = 0; k + 1 < count; ++k) {
      expanded[2 * k] = means[k];
      expanded[2 * k + 1] = static_cast<uint8_t>((means[k] + means[k + 1]) >> 1);
    }
    const int32_t first = x - 2 * c0;  // 0, or 1 for a chunk starting on an odd column
    for (int32_t i = 0; i < chunk_end - x; ++i) Store<kCombine>(row[x + i], expanded[first + i]);
    x = chunk_end;
  }
  // When x starts at or past end nothing is written and x itself comes back, so the tail loop of
  // ExpandRows never steps back to columns before its region.
  return std::max(x, end);
}

// Row by row: v(c) is the source row (even rows) or the mean of two source rows (odd rows), and a sample is v(c)
// on even columns and the mean of v(c) and v(c + 1) on odd ones; only the last source column needs the clamp.
template <Combine kCombine>
void ExpandRows(uint8_t* dst, int32_t dst_pitch, int32_t dx, int32_t dy, const KernelRegion& region,
                const Expander& e) {
  for (int32_t y = region.y0; y < region.y1; ++y) {
    uint8_t* row = dst + static_cast<ptrdiff_t>(y + dy) * dst_pitch + dx;
    const int32_t r = std::clamp(y >> 1, 0, e.height - 1);
    const int32_t r1 = std::min(r + 1, e.height - 1);
    const uint8_t* s0 = e.src + static_cast<ptrdiff_t>(r) * e.pitch;
    const uint8_t* s1 = e.src + static_cast<ptrdiff_t>(r1) * e.pitch;
    const bool odd_row = (y & 1) != 0;
    // The last fast column is at most 2 * width - 3, whose right neighbour is source column width
    // - 1. With width 1 this bound is at most 0, so the whole row goes through Expander::At.
    const int32_t fast_end = std::min(region.x1, 2 * (e.width - 1));
    int32_t x = region.x0;
    // Negative columns need the clamp to source column 0, which ExpandSpan does not do: it would
    // index the source rows below zero.
    for (; x < std::min(fast_end, 0); ++x) Store<kCombine>(row[x], e.At(x, y));
    x = odd_row ? ExpandSpan<kCombine, true>(row, s0, s1, x, fast_end)
                : ExpandSpan<kCombine, false>(row, s0, s1, x, fast_end);
    for (; x < region.x1; ++x) Store<kCombine>(row[x], e.At(x, y));
  }
}

}  // namespace

// Turns the runtime mode into one of three instances of ExpandRows. An empty source returns before
// anything is written, since the clamps to width - 1 and height - 1 would have reversed bounds. A
// region with x1 <= x0 or y1 <= y0 writes nothing, as no loop runs.
void ExpandRegion(uint8_t* dst, int32_t dst_pitch, int32_t dx, int32_t dy, const KernelRegion& region,
                  const uint8_t* src, int32_t src_pitch, int32_t src_width, int32_t src_height, Combine combine) {
  const Expander e{src, src_pitch, src_width, src_height};
  if (e.width <= 0 || e.height <= 0) return;
  switch (combine) {
    case Combine::kStore:
      ExpandRows<Combine::kStore>(dst, dst_pitch, dx, dy, region, e);
      return;
    case Combine::kSubtract:
      ExpandRows<Combine::kSubtract>(dst, dst_pitch, dx, dy, region, e);
      return;
    case Combine::kAdd:
      ExpandRows<Combine::kAdd>(dst, dst_pitch, dx, dy, region, e);
      return;
  }
}

// Each row is split into a generic head, a fast middle and a generic tail. Both paths keep full
// sums and round once at the end, so a column gets the same value from either. Region indices must
// not be negative, as ReduceTaps requires.
void ReduceRegion(const uint8_t* src, int32_t src_pitch, int32_t src_width, int32_t src_height,
                  const KernelRegion& region, uint8_t* dst, int32_t dst_pitch, int32_t dx, int32_t dy) {
  if (src_width <= 0 || src_height <= 0) return;
  // Columns 1 .. src_width / 2 - 1 have all three taps inside the source.
  const int32_t fast_begin = std::max(region.x0, 1);
  // The outer max leaves the fast range empty rather than reversed for narrow sources or regions
  // starting beyond it. With src_width 5, 5 / 2 = 2, so column 1 is fast and column 2, which has
  // no right tap, is left to the tail.
  const int32_t fast_end = std::max(std::min(region.x1, src_width / 2), fast_begin);
  for (int32_t y = region.y0; y < region.y1; ++y) {
    const Taps ty = ReduceTaps(y, src_height);
    uint8_t* out = dst + static_cast<ptrdiff_t>(y + dy) * dst_pitch + dx;
    const auto generic = [&](int32_t x) {
      const Taps tx = ReduceTaps(x, src_width);
      int32_t sum = 0;
      for (int32_t i = 0; i < ty.count; ++i) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(ty.at[i]) * src_pitch;
        int32_t line = 0;
        for (int32_t j = 0; j < tx.count; ++j) line += tx.weight[j] * row[tx.at[j]];
        sum += ty.weight[i] * line;
      }
      // The shifts add up because the weights multiply. In a corner both axes have two taps, so
      // the shift is 2 and the rounding term 2: samples 10, 11, 12 and 14 sum to 47, and 49 >> 2 =
      // 12.
      const int32_t shift = tx.shift + ty.shift;
      out[x] = static_cast<uint8_t>((sum + (1 << (shift - 1))) >> shift);
    };
    for (int32_t x = region.x0; x < std::min(fast_begin, region.x1); ++x) generic(x);
    // The third pointer stays null when the row has two vertical taps; only the branch for count 3
    // reads it.
    const uint8_t* rows[3] = {};
    for (int32_t i = 0; i < ty.count; ++i) rows[i] = src + static_cast<ptrdiff_t>(ty.at[i]) * src_pitch;
    // The 2 stands for the horizontal 1-2-1, whose weights sum to 4 on every fast column.
    const int32_t shift = 2 + ty.shift;
    const int32_t half = 1 << (shift - 1);
    // In chunks on the stack: the vertical 1-2-1 (or 1-1) sums of the source columns, then the horizontal taps.
    constexpr int32_t kChunk = 256;
    // A chunk of n outputs needs 2n + 1 column sums, 513 at most. A sum reaches at most 4 * 255 =
    // 1020, so 16 bits hold it; the full weighted sum is formed in wider integers.
    uint16_t line[2 * kChunk + 2];
    for (int32_t x = fast_begin; x < fast_end;) {
      const int32_t chunk_end = std::min(x + kChunk, fast_end);
      // line[0] is the left tap of output x, source column 2x - 1, so output x + i takes line[2i]
      // to line[2i + 2]. The last column read is 2 * chunk_end - 1, inside the source because
      // chunk_end is at most src_width / 2.
      const int32_t j0 = 2 * x - 1;
      const int32_t columns = 2 * (chunk_end - x) + 1;
      if (ty.count == 3) {
        for (int32_t k = 0; k < columns; ++k) {
          line[k] = static_cast<uint16_t>(rows[0][j0 + k] + 2 * rows[1][j0 + k] + rows[2][j0 + k]);
        }
      } else {
        for (int32_t k = 0; k < columns; ++k) line[k] = static_cast<uint16_t>(rows[0][j0 + k] + rows[1][j0 + k]);
      }
      for (int32_t i = 0; i < chunk_end - x; ++i) {
        out[x + i] = static_cast<uint8_t>((line[2 * i] + 2 * line[2 * i + 1] + line[2 * i + 2] + half) >> shift);
      }
      x = chunk_end;
    }
    for (int32_t x = std::max(fast_end, region.x0); x < region.x1; ++x) generic(x);
  }
}

}  // namespace portiva::retouch_kit

using namespace portiva::retouch_kit;

extern "C" {

// Runs with zero offsets, so index (0, 0) is the first sample of pDst. Pointers are not tested
// here; MR31ReduceBlock does that.
int32_t MR31ReduceBlock_U8_C(const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight,
                             int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* pDst, int32_t i32DstPitch) {
  ReduceRegion(pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight, {x0, x1, y0, y1}, pDst, i32DstPitch, 0, 0);
  return kOk;
}

// Forwards to the C variant, so both give identical samples.
int32_t MR31ReduceBlock_U8_Arm(const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight,
                               int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* pDst, int32_t i32DstPitch) {
  return MR31ReduceBlock_U8_C(pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight, x0, x1, y0, y1, pDst, i32DstPitch);
}

// A foreign type, an empty region or a null pointer returns kOk without writing, so the result
// code does not tell whether pDst was filled.
int32_t MR31ReduceBlock(hMemMgr /*hMem*/, const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth,
                        int32_t i32SrcHeight, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* pDst,
                        int32_t i32DstPitch, uint32_t u32Type) {
  if (u32Type != kGaussianType || x1 <= x0 || y1 <= y0 || pSrc == nullptr || pDst == nullptr) return kOk;
  return MR31ReduceBlock_U8_Arm(pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight, x0, x1, y0, y1, pDst, i32DstPitch);
}

// One body serves the three expand variants, which differ only in the Combine mode. All use zero
// offsets and do no argument checks.
#define KIT_EXPAND_BACKEND(name, combine)                                                                           \
  int32_t name(uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,                  \
               const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight) {               \
    ExpandRegion(pDst, i32DstPitch, 0, 0, {x0, x1, y0, y1}, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight, combine); \
    return kOk;                                                                                                     \
  }
KIT_EXPAND_BACKEND(MR31ExpandBlock_U8_C, Combine::kStore)
KIT_EXPAND_BACKEND(MR31AnalysisBlock_U8_C, Combine::kSubtract)
KIT_EXPAND_BACKEND(MR31SynthesisBlock_U8_C, Combine::kAdd)
#undef KIT_EXPAND_BACKEND

int32_t MR31ExpandBlock_U8_Arm(uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                               const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight) {
  return MR31ExpandBlock_U8_C(pDst, i32DstPitch, x0, x1, y0, y1, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight);
}
// pDst is both input and output: it holds the finer samples on entry and their signed differences
// from the expansion on return.
int32_t MR31AnalysisBlock_U8_Arm(uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                 const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight) {
  return MR31AnalysisBlock_U8_C(pDst, i32DstPitch, x0, x1, y0, y1, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight);
}
// pDst holds signed differences on entry and the rebuilt unsigned samples on return.
int32_t MR31SynthesisBlock_U8_Arm(uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                  const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight) {
  return MR31SynthesisBlock_U8_C(pDst, i32DstPitch, x0, x1, y0, y1, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight);
}

// Unlike the reduce there is no test for an empty region, because the expand loops already do
// nothing for one.
int32_t MR31ExpandBlock(uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                        const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight,
                        uint32_t u32Type) {
  if (u32Type != kGaussianType || pSrc == nullptr || pDst == nullptr) return kOk;
  return MR31ExpandBlock_U8_Arm(pDst, i32DstPitch, x0, x1, y0, y1, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight);
}

int32_t MR31AnalysisBlock(hMemMgr /*hMem*/, uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0,
                          int32_t y1, const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth,
                          int32_t i32SrcHeight, uint32_t u32Type) {
  if (u32Type != kGaussianType || pSrc == nullptr || pDst == nullptr) return kOk;
  return MR31AnalysisBlock_U8_Arm(pDst, i32DstPitch, x0, x1, y0, y1, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight);
}

int32_t MR31SynthesisBlock(hMemMgr /*hMem*/, uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0,
                           int32_t y1, const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth,
                           int32_t i32SrcHeight, uint32_t u32Type) {
  if (u32Type != kGaussianType || pSrc == nullptr || pDst == nullptr) return kOk;
  return MR31SynthesisBlock_U8_Arm(pDst, i32DstPitch, x0, x1, y0, y1, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight);
}

// Rectangles are in plane coordinates, the source's on the fine plane and the others on the coarse
// one. The source is re-anchored at twice the destination's left and top, so that index k reads
// around fine column 2k. With pDstRect->left 3 and pSrcRect->left 4, base_x is 6; region column 5
// becomes index 2 and reads plane columns 9, 10 and 11.
int32_t MR31ReduceRect(hMemMgr hMem, const uint8_t* pSrc, const MR31Rect* pSrcRect, int32_t i32SrcPitch,
                       const MR31Rect* pRegion, uint8_t* pDst, const MR31Rect* pDstRect, int32_t i32DstPitch,
                       uint32_t u32Type) {
  if (pSrc == nullptr || pSrcRect == nullptr || pRegion == nullptr || pDst == nullptr || pDstRect == nullptr) {
    return kNullArgument;
  }
  const int32_t base_x = 2 * pDstRect->left;
  const int32_t base_y = 2 * pDstRect->top;
  const uint8_t* src = pSrc + (base_x - pSrcRect->left) + static_cast<ptrdiff_t>(base_y - pSrcRect->top) * i32SrcPitch;
  // The source size is counted from the new anchor. Index 0 therefore uses two taps even if
  // pSrcRect has samples further left.
  return MR31ReduceBlock(hMem, src, i32SrcPitch, pSrcRect->right - base_x, pSrcRect->bottom - base_y,
                         pRegion->left - pDstRect->left, pRegion->right - pDstRect->left, pRegion->top - pDstRect->top,
                         pRegion->bottom - pDstRect->top, pDst, i32DstPitch, u32Type);
}

// The mirror case of MR31ReduceRect: the destination is re-anchored at twice the source's left and
// top. With pSrcRect->left 3 and pDstRect->left 4, base_x is 6 and region column 7 becomes index
// 1, the mean of plane columns 3 and 4, written to pDst[3].
int32_t MR31ExpandRect(uint8_t* pDst, const MR31Rect* pDstRect, int32_t i32DstPitch, const MR31Rect* pRegion,
                       const uint8_t* pSrc, const MR31Rect* pSrcRect, int32_t i32SrcPitch, uint32_t u32Type) {
  if (pDst == nullptr || pDstRect == nullptr || pRegion == nullptr || pSrc == nullptr || pSrcRect == nullptr) {
    return kNullArgument;
  }
  if (pRegion->right <= pRegion->left || pRegion->bottom <= pRegion->top) return kOk;
  const int32_t base_x = 2 * pSrcRect->left;
  const int32_t base_y = 2 * pSrcRect->top;
  uint8_t* dst = pDst + (base_x - pDstRect->left) + static_cast<ptrdiff_t>(base_y - pDstRect->top) * i32DstPitch;
  return MR31ExpandBlock(dst, i32DstPitch, pRegion->left - base_x, pRegion->right - base_x, pRegion->top - base_y,
                         pRegion->bottom - base_y, pSrc, i32SrcPitch, pSrcRect->right - pSrcRect->left,
                         pSrcRect->bottom - pSrcRect->top, u32Type);
}

}  // extern "C"

namespace {

// A block's buffer extent in plane coordinates, optionally clipped to its plane, with its first sample.
struct Extent {
  // rect and data belong together: data addresses the sample at (rect.left, rect.top), so changing
  // one alone would shift the image.
  MR31Rect rect;
  uint8_t* data;
};

Extent ExtentOf(const MR31CB& b, bool clip) {
  MR31Rect r = {BlockLeft(b), BlockTop(b), BlockRight(b), BlockBottom(b)};
  if (clip)
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, b.i32PlaneWidth),
         std::min(r.bottom, b.i32PlaneHeight)};
  // Clipping moves the pointer with the corner. A block starting at -2 and clipped to 0 has its
  // data advanced by two columns; without clipping the offset is zero.
  uint8_t* data = static_cast<uint8_t*>(b.pData) + (r.left - BlockLeft(b)) +
                  static_cast<ptrdiff_t>(r.top - BlockTop(b)) * b.i32Pitch;
  return {r, data};
}

}  // namespace

extern "C" {

// Without clipping the whole destination buffer is the region, margins included. With clipping it
// is cut to the destination's valid area and to what the source covers. The type is taken from
// pDst here, but from pSrc in MR31CB_Expand.
int32_t MR31CB_Reduce(hMemMgr hMem, const MR31CB* pSrc, MR31CB* pDst, int32_t i32Clip, void* /*pUnused*/) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  const bool clip = i32Clip != 0;
  const Extent s = ExtentOf(*pSrc, clip);
  const Extent d = ExtentOf(*pDst, clip);
  MR31Rect region = d.rect;
  if (clip) {
    // The far edge rounds up, so a source ending at column 5 yields coarse columns up to 2, whose
    // centre tap is fine column 4.
    region = {std::max(pSrc->i32X / 2, pDst->i32X), std::max(pSrc->i32Y / 2, pDst->i32Y),
              std::min((s.rect.right + 1) / 2, pDst->i32X + ValidWidth(*pDst)),
              std::min((s.rect.bottom + 1) / 2, pDst->i32Y + ValidHeight(*pDst))};
  }
  return MR31ReduceRect(hMem, s.data, &s.rect, pSrc->i32Pitch, &region, d.data, &d.rect, pDst->i32Pitch, pDst->u32Type);
}

int32_t MR31CB_Expand(const MR31CB* pSrc, MR31CB* pDst, int32_t i32Clip, void* /*pUnused*/) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  const bool clip = i32Clip != 0;
  const Extent s = ExtentOf(*pSrc, clip);
  const Extent d = ExtentOf(*pDst, clip);
  MR31Rect region = d.rect;
  if (clip) {
    // One column and row past the valid area are allowed if both buffers reach that far. With i32X
    // 0, valid width 7, a source ending at 4 and a destination ending at 9, the right edge is
    // min(8, 8, 9) = 8.
    region = {std::max(2 * pSrc->i32X, pDst->i32X), std::max(2 * pSrc->i32Y, pDst->i32Y),
              std::min({pDst->i32X + ValidWidth(*pDst) + 1, 2 * s.rect.right, d.rect.right}),
              std::min({pDst->i32Y + ValidHeight(*pDst) + 1, 2 * s.rect.bottom, d.rect.bottom})};
  }
  return MR31ExpandRect(d.data, &d.rect, pDst->i32Pitch, &region, s.data, &s.rect, pSrc->i32Pitch, pSrc->u32Type);
}

}  // extern "C"
