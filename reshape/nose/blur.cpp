// Blur kernels of the nose highlight: three running-sum box passes make a Gaussian-like blur whose cost does not
// depend on the radius. BoxBlur_C1 replicates edge pixels and runs in eight bands; the older qdlBoxBlurA shrinks
// its window at the edges and runs on the calling thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bands.h"
#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/bands.h"
#include "reshape/sampling.h"

namespace portiva::reshape {
namespace {

// Smooths 8-bit masks and images by averaging over a box three times. The newer path keeps one
// line of running sums per band, fills it with the rows around the band's first row, then slides
// it down a row at a time; its three passes alternate between dst and a scratch image. The older
// path keeps one sum per column, adds those sums across the window for each pixel and divides by
// the pixels really covered. The two report differently: the newer functions return 0 for success,
// the older ones 1.
constexpr int32_t kLineSlack = 100;

int32_t BandResult(const BOXBLUR_BAND& b) { return b.lResult; }

void CopyImage(const uint8_t* src, int32_t src_pitch, uint8_t* dst, int32_t dst_pitch, int32_t w, int32_t h) {
  // Only the pointers are compared, so a call in place leaves the pixels as they are.
  if (src == dst) return;
  klvMemCopy2D(dst, dst_pitch, src, src_pitch, w, h);
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

// Adds the row's running total to line, with r copies of the edge pixel on either side. For row
// {10, 20, 30} and r = 1 the widened row is 10, 10, 20, 30, 30, and line[1] to line[5] grow by 10,
// 20, 40, 70, 100. line[0] stays 0, so any window sum is the difference of two entries.
void BoxBlur_AddRow(int32_t* line, const uint8_t* row, int32_t w, int32_t r) {
  int32_t sum = 0;
  for (int32_t j = 0; j < w + 2 * r; ++j) {
    sum += row[Clamp(j - r, 0, w - 1)];
    line[j + 1] += sum;
  }
}

// Has the effect of adding one row and taking another away, in a single walk. Both rows must be
// widened exactly as in BoxBlur_AddRow, or the totals drift from row to row.
void BoxBlur_SlideRow(int32_t* line, const uint8_t* entering, const uint8_t* leaving, int32_t w, int32_t r) {
  int32_t sum = 0;
  for (int32_t j = 0; j < w + 2 * r; ++j) {
    const int32_t c = Clamp(j - r, 0, w - 1);
    sum += entering[c] - leaving[c];
    line[j + 1] += sum;
  }
}

void BoxBlur_StoreRow(uint8_t* out, const int32_t* line, int32_t w, int32_t r, int32_t multiplier) {
  const int32_t k = 2 * r + 1;
  for (int32_t x = 0; x < w; ++x) {
    // line[x + k] - line[x] is the total over columns x - r to x + r of all rows held. The
    // multiplier is 2^22 / k² rounded down, so the mean never rounds up: for r = 1 it is 466033,
    // and nine pixels of 20 give 180 * 466033 >> 22 = 19. The product stays within 255 * 2^22,
    // which fits 32 bits.
    const int32_t v = ((line[x + k] - line[x]) * multiplier) >> 22;
    out[x] = (v & ~0xFF) != 0 ? (v > 0 ? 255 : 0) : static_cast<uint8_t>(v);
  }
}

// Each band builds its own starting sum from src, so the result does not depend on how the rows
// are split. It reads up to r rows beyond either end of the band, so src and dst must be different
// images.
void BoxBlur_C1_Band(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                     int32_t firstRow, int32_t endRow, int32_t r, int32_t* line) {
  if (firstRow >= endRow) return;
  const int32_t k = 2 * r + 1;
  const int32_t multiplier = (1 << 22) / (k * k);
  std::memset(line, 0, sizeof(int32_t) * static_cast<size_t>(w + k + kLineSlack));
  const auto row = [&](int32_t y) { return src + static_cast<ptrdiff_t>(srcPitch) * Clamp(y, 0, h - 1); };
  for (int32_t y = firstRow - r; y <= firstRow + r; ++y) BoxBlur_AddRow(line, row(y), w, r);
  for (int32_t y = firstRow; y < endRow; ++y) {
    // Row numbers outside the image stand for its edge row. With r = 2, row 0 starts out counted
    // three times (rows -2, -1 and 0); moving to y = 1 adds row 3 and drops row -2, leaving it
    // counted twice.
    if (y > firstRow) BoxBlur_SlideRow(line, row(y + r), row(y - r - 1), w, r);
    BoxBlur_StoreRow(dst + static_cast<ptrdiff_t>(dstPitch) * y, line, w, r, multiplier);
  }
}

int32_t thread_boxblur_c1(void* record) {
  auto* b = static_cast<BOXBLUR_BAND*>(record);
  BoxBlur_C1_Band(b->pSrc, b->lWidth, b->lHeight, b->lSrcPitch, b->pDst, b->lDstPitch, b->lFirstRow, b->lEndRow,
                  b->lRadius, b->pLine);
  b->lResult = 0;
  return 0;
}

int32_t BoxBlur_C1(hMemMgr pool, mcvParallelEngine engine, const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch,
                   uint8_t* dst, int32_t dstPitch, int32_t r) {
  if (src == nullptr || dst == nullptr || w < 1 || h < 1 || r < 0) return 2;
  const int32_t per_line = w + 2 * r + 1 + kLineSlack;
  const int32_t n = engine != nullptr ? (getThreadsCntPerFace() < kMaxBands ? getThreadsCntPerFace() : kMaxBands) : 1;
  // Every band gets its own stretch of per_line sums, so bands running at once share nothing that
  // they write.
  auto lines = Pooled<int32_t[]>::MakeForOverwrite(pool, static_cast<size_t>(per_line) * n);
  if (!lines) return 4;
  platform::RowBand bands[kMaxBands];
  platform::SplitIntoEvenBands(h, n, bands);
  BOXBLUR_BAND records[kMaxBands];
  for (int32_t k = 0; k < n; ++k) {
    records[k] = BOXBLUR_BAND{k,
                              0,
                              w,
                              h,
                              src,
                              srcPitch,
                              dst,
                              dstPitch,
                              bands[k].first,
                              bands[k].end,
                              r,
                              lines.get() + static_cast<ptrdiff_t>(per_line) * k};
  }
  RunBands(engine, thread_boxblur_c1, records, n, BandResult);
  return 0;
}

int32_t GaussianBlur(hMemMgr pool, mcvParallelEngine engine, const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch,
                     uint8_t* dst, int32_t dstPitch, int32_t radius) {
  if (src == nullptr || dst == nullptr) return 2;
  if (w < 1 || h < 1) return 0;
  if (radius < 2) {
    CopyImage(src, srcPitch, dst, dstPitch, w, h);
    return 0;
  }
  // Radii 2 and 3 both give r = 1, a window of three pixels.
  const int32_t r = radius / 2;
  const int32_t pitch = (w + 3) & ~3;
  auto scratch = Pooled<uint8_t[]>::MakeForOverwrite(pool, static_cast<size_t>(pitch) * h);
  if (!scratch) return 4;
  // The first pass reads a copy, so in place and with a separate destination the passes give the same bytes.
  klvMemCopy2D(scratch.get(), pitch, src, srcPitch, w, h);
  const uint8_t* first = scratch.get();
  const int32_t first_pitch = pitch;
  // The passes go scratch to dst, dst to scratch, scratch to dst: no pass reads the image it
  // writes, and the third leaves the result in dst. If a later pass fails, dst already holds a
  // partly blurred image.
  int32_t result = BoxBlur_C1(pool, engine, first, w, h, first_pitch, dst, dstPitch, r);
  if (result == 0) result = BoxBlur_C1(pool, engine, dst, w, h, dstPitch, scratch.get(), pitch, r);
  if (result == 0) result = BoxBlur_C1(pool, engine, scratch.get(), w, h, pitch, dst, dstPitch, r);
  return result == 0 ? 0 : 4;
}

// Gives the range of pixel counts for a window [x - a, x + b] cut to a row of n, as a half-open
// pair. For n = 10 and a = b = 2 the ends cover 3 pixels and the middle 5, so out is {3, 6}; n = 0
// gives {0, 1}.
void qdlBoxBlurWindowRange(int32_t* out, int32_t a, int32_t b, int32_t n) {
  if (out == nullptr) return;
  int32_t smallest = INT32_MAX, largest = 0;
  for (int32_t x = 0; x < n; ++x) {
    const int32_t count = Clamp(x + b, 0, n - 1) - Clamp(x - a, 0, n - 1) + 1;
    smallest = count < smallest ? count : smallest;
    largest = count > largest ? count : largest;
  }
  out[0] = n > 0 ? smallest : 0;
  out[1] = largest + 1;
}

// Column sums of one row: one sum per pixel, three per pixel (three bytes, or luma and both chroma of a pair).
void qdlBoxBlurAccRowC1(int32_t* sums, const uint8_t* row, int32_t w, int32_t sign) {
  for (int32_t x = 0; x < w; ++x) sums[x] += sign * row[x];
}
void qdlBoxBlurAccRowC3(int32_t* sums, const uint8_t* row, int32_t w, int32_t sign) {
  for (int32_t x = 0; x < 3 * w; ++x) sums[x] += sign * row[x];
}
// Both pixels of a pair add the pair's chroma to their own columns, so a window may start or end
// in the middle of a pair. Bytes 1 and 3 are kept apart without regard to which chroma each is,
// which lets both packed orders use this code.
void qdlBoxBlurAccRowYUYV(int32_t* sums, const uint8_t* row, int32_t w, int32_t sign) {
  for (int32_t x = 0; x < w; ++x) {
    const uint8_t* pair = row + 4 * (x >> 1);
    sums[3 * x] += sign * pair[2 * (x & 1)];
    sums[3 * x + 1] += sign * pair[1];
    sums[3 * x + 2] += sign * pair[3];
  }
}

namespace {

// The window sum of column x over [x - left, x + right] cut to the row, from the column sums.
template <int kChannels>
int32_t WindowSum(const int32_t* sums, int32_t w, int32_t x, int32_t left, int32_t right, int32_t channel) {
  // Adds the window's columns afresh for every pixel, so the cost grows with left + right; only
  // the column sums slide. The cut at the row's ends must match the column count behind the
  // reciprocals.
  int32_t total = 0;
  for (int32_t c = (x - left > 0 ? x - left : 0); c <= (x + right < w - 1 ? x + right : w - 1); ++c) {
    total += sums[kChannels * c + channel];
  }
  return total;
}

}  // namespace

void qdlBoxBlurOutRowC1(uint8_t* out, const int32_t* sums, int32_t w, int32_t left, int32_t right,
                        const int32_t* reciprocals) {
  for (int32_t x = 0; x < w; ++x) {
    out[x] =
        static_cast<uint8_t>((static_cast<int64_t>(WindowSum<1>(sums, w, x, left, right, 0)) * reciprocals[x]) >> 23);
  }
}
void qdlBoxBlurOutRowC3(uint8_t* out, const int32_t* sums, int32_t w, int32_t left, int32_t right,
                        const int32_t* reciprocals) {
  for (int32_t x = 0; x < w; ++x) {
    for (int c = 0; c < 3; ++c) {
      out[3 * x + c] =
          static_cast<uint8_t>((static_cast<int64_t>(WindowSum<3>(sums, w, x, left, right, c)) * reciprocals[x]) >> 23);
    }
  }
}
void qdlBoxBlurOutRowYUYV(uint8_t* out, const int32_t* sums, int32_t w, int32_t left, int32_t right,
                          const int32_t* reciprocals) {
  for (int32_t x = 0; x + 1 < w; x += 2) {
    int32_t values[2][3];
    for (int32_t p = 0; p < 2; ++p) {
      for (int c = 0; c < 3; ++c) {
        values[p][c] = static_cast<int32_t>(
            (static_cast<int64_t>(WindowSum<3>(sums, w, x + p, left, right, c)) * reciprocals[x + p]) >> 23);
      }
    }
    uint8_t* pair = out + 2 * x;
    pair[0] = static_cast<uint8_t>(values[0][0]);
    pair[2] = static_cast<uint8_t>(values[1][0]);
    // The pair has one byte for each chroma, so the means of its two columns are averaged: 100 and
    // 103 give 101.
    pair[1] = static_cast<uint8_t>((values[0][1] + values[1][1]) >> 1);
    pair[3] = static_cast<uint8_t>((values[0][2] + values[1][2]) >> 1);
  }
}

int32_t qdlBoxBlurA(hMemMgr pool, uint8_t* src, int32_t w, int32_t h, int32_t pitch, int32_t format, uint8_t* dst,
                    int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (src == nullptr || dst == nullptr || left < 0 || top < 0 || right < 0 || bottom < 0) return 0;
  if (top + bottom == 0 || left + right == 0 || w < 1 || h < 1) return 0;
  const bool three = format == QSVL_FMT_BGR888;
  const bool packed = format == QSVL_FMT_YUYV || format == QSVL_FMT_Y1VY0U;
  const int32_t channels = three || packed ? 3 : 1;
  const int32_t row_bytes = three ? 3 * w : (packed ? 2 * w : w);
  // The sums have to start at zero because rows are only ever added to them or taken away.
  auto sums = Pooled<int32_t[]>::Make(pool, static_cast<size_t>(channels) * w);
  auto reciprocals = Pooled<int32_t[]>::MakeForOverwrite(pool, static_cast<size_t>(w));
  // Rows the output has overwritten but the window still needs: the whole source, kept aside when in place.
  Pooled<uint8_t[]> saved;
  const uint8_t* source = src;
  int32_t source_pitch = pitch;
  if (src == dst) {
    saved = Pooled<uint8_t[]>::MakeForOverwrite(pool, static_cast<size_t>(row_bytes) * h);
    if (saved) klvMemCopy2D(saved.get(), row_bytes, src, pitch, row_bytes, h);
    source = saved.get(), source_pitch = row_bytes;
  }
  // If the copy for in-place work could not be made, source is null and the call ends here with
  // dst untouched.
  if (!sums || !reciprocals || source == nullptr) return 0;
  const auto accumulate = [&](int32_t y, int32_t sign) {
    const uint8_t* row = source + static_cast<ptrdiff_t>(source_pitch) * y;
    if (three) {
      qdlBoxBlurAccRowC3(sums.get(), row, w, sign);
    } else if (packed) {
      qdlBoxBlurAccRowYUYV(sums.get(), row, w, sign);
    } else {
      qdlBoxBlurAccRowC1(sums.get(), row, w, sign);
    }
  };
  for (int32_t y = 0; y <= bottom && y < h; ++y) accumulate(y, 1);
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0) {
      // Rows outside the image add nothing. With top = bottom = 2 in ten rows, y = 3 adds row 5
      // and drops row 0, while y = 9 only drops row 6.
      if (y + bottom < h) accumulate(y + bottom, 1);
      if (y - top - 1 >= 0) accumulate(y - top - 1, -1);
    }
    const int32_t rows = Clamp(y + bottom, 0, h - 1) - Clamp(y - top, 0, h - 1) + 1;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t cols = Clamp(x + right, 0, w - 1) - Clamp(x - left, 0, w - 1) + 1;
      // Divides by the pixels really covered: with 2 on every side a corner covers 3 * 3 = 9 and
      // gives 932067, and the middle of the image covers 25 and gives 335544.
      reciprocals[x] = (1 << 23) / (rows * cols);
    }
    uint8_t* out = dst + static_cast<ptrdiff_t>(pitch) * y;
    if (three) {
      qdlBoxBlurOutRowC3(out, sums.get(), w, left, right, reciprocals.get());
    } else if (packed) {
      qdlBoxBlurOutRowYUYV(out, sums.get(), w, left, right, reciprocals.get());
    } else {
      qdlBoxBlurOutRowC1(out, sums.get(), w, left, right, reciprocals.get());
    }
  }
  return 1;
}

int32_t qdlGaussianBlurA(hMemMgr pool, uint8_t* src, int32_t w, int32_t h, int32_t pitch, int32_t format, uint8_t* dst,
                         int32_t radius) {
  if (src == nullptr || dst == nullptr) return 0;
  if (radius < 2) {
    if (src != dst) std::memcpy(dst, src, static_cast<size_t>(pitch) * h);
    return 1;
  }
  const int32_t r = radius / 2;
  // The row must be wider than the window's reach: for radius 5, r is 2, so a width of 4 is
  // refused and 5 is accepted.
  if (w <= 2 * r) return 0;
  if (qdlBoxBlurA(pool, src, w, h, pitch, format, dst, r, r, r, r) == 0) return 0;
  if (qdlBoxBlurA(pool, dst, w, h, pitch, format, dst, r, r, r, r) == 0) return 0;
  if (qdlBoxBlurA(pool, dst, w, h, pitch, format, dst, r, r, r, r) == 0) return 0;
  return 1;
}
