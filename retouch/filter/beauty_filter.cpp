// The local-statistics beauty filter of one rectangle: quarter-grid means and variance weights (a bright
// neighbourhood keeps more of its weight), then each luma pixel is pulled toward its mean and blended by the skin
// mask. The plain entry blends in 255ths without rounding; the vector entry has its own rounded blend in 256ths
// and reads the mask once per group of 16 pixels. Both compute the statistics by the plain rule, so both hosts
// give the same bytes.
#include <algorithm>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"

using namespace portiva::retouch;

namespace {

// Smooths the luma plane of a rectangle in place. Filter samples the source at every fourth pixel
// through Integrals, has Prepare turn box sums into one mean and one weight per quarter cell, then
// blends the luma rows at full resolution. Integral_neon builds the tables that Box reads. The two
// skin entry points differ only in the Blend they hand to Filter, while the other exports offer
// the statistics steps alone. Work buffers come from the caller's pool, and the statistics are
// finished before the first luma byte changes.
constexpr int32_t kStep = 4;
constexpr float kVarianceHalfWeight = 3000.0f;
// Added to the mean before a division by 1024, so the weight is scaled by 0.75 at mean 0 and by
// 1023/1024 at mean 255.
constexpr int32_t kBrightnessBias = 768;
constexpr int32_t kVectorWindowExponent = 6;
constexpr int32_t kVectorGroup = 16;

// Half-open on both axes. The type carries pixel rectangles as well as quarter-grid ones, so check
// which grid a callee expects before passing one on.
struct Rect {
  int32_t x0, y0, x1, y1;
};

// Quarter-grid integral images of a context rectangle: entry (r, c) sums rows [Y0, Y0 + r), columns [X0, X0 + c).
struct Integrals {
  portiva::Pooled<uint32_t[]> sums;
  portiva::Pooled<uint32_t[]> squares;
  int32_t pitch = 0;
  Rect context{};

  // c is in grid units and src is the origin of the whole plane, not of the rectangle. The packed
  // samples are released on return; only the two tables stay. False means that a buffer could not
  // be had.
  bool Make(hMemMgr pool, const uint8_t* src, int32_t src_pitch, int32_t step, const Rect& c) {
    context = c;
    const int32_t w = c.x1 - c.x0;
    const int32_t h = c.y1 - c.y0;
    // The extra column and row hold zeros, so Box needs no special case at the top or left edge of
    // the context.
    pitch = w + 1;
    const auto words = static_cast<size_t>(pitch) * static_cast<size_t>(h + 1);
    sums = portiva::Pooled<uint32_t[]>::MakeForOverwrite(pool, words);
    squares = portiva::Pooled<uint32_t[]>::MakeForOverwrite(pool, words);
    auto samples = portiva::Pooled<uint8_t[]>::MakeForOverwrite(pool, static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!sums || !squares || !samples) return false;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = src + static_cast<intptr_t>(step) * (c.y0 + y) * src_pitch;
      for (int32_t x = 0; x < w; ++x)
        samples[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = row[step * (c.x0 + x)];
    }
    Integral_neon(samples.get(), w, w, h, pitch, sums.get(), squares.get());
    return true;
  }
  // Sums over quarter rows [y0, y1) and columns [x0, x1) in plane coordinates.
  uint32_t Box(const uint32_t* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    // Four corners give the sum; the part above and left of the box is subtracted twice, so top[a]
    // is added back. Table entries may have wrapped at 32 bits, but the unsigned result is right
    // as long as the box's own sum fits.
    const uint32_t* top = t + static_cast<intptr_t>(y0 - context.y0) * pitch;
    const uint32_t* bottom = t + static_cast<intptr_t>(y1 - context.y0) * pitch;
    const int32_t a = x0 - context.x0;
    const int32_t b = x1 - context.x0;
    return bottom[b] - bottom[a] - top[b] + top[a];
  }
};

// With mean 200, mean square 43000 and strength 200, the variance is 3000, w0 is 100 and the
// weight is (968 * 100) >> 10 = 94.
uint8_t WeightOf(uint32_t mean, uint32_t mean_square, int32_t strength) {
  // Rounding can push the squared mean above the mean square: equal numbers of 10s and 11s round
  // to mean 11 and mean square 111, which gives 111 - 121 = -10, so the floor of 0 is needed.
  const int64_t var = std::max<int64_t>(static_cast<int64_t>(mean_square) - static_cast<int64_t>(mean) * mean, 0);
  const auto v = static_cast<float>(var);
  const int32_t w0 =
      portiva::core::SaturateCast<int32_t>((1.0f - v / (v + kVarianceHalfWeight)) * static_cast<float>(strength));
  // 64 bits: a strength past 255 (the host's, unchecked) must not overflow on its way to the clamp.
  return static_cast<uint8_t>(
      std::clamp<int64_t>((static_cast<int64_t>(mean) + kBrightnessBias) * int64_t{w0} >> 10, 0, 255));
}

// Means and weights of the quarter rectangle q (rows of context [ys, ye)), window 2 hq.
int32_t Prepare(hMemMgr pool, const uint8_t* src, int32_t src_pitch, const Rect& q, int32_t ys, int32_t ye, int32_t hq,
                int32_t strength, uint8_t* mean, uint8_t* weight) {
  // Both outputs are dense, wq cells per row from the corner of q. The context extends q only
  // vertically, so the outer columns of q always lie on its border. ys must not exceed q.y0, and
  // ye must not be less than q.y1.
  const int32_t wq = q.x1 - q.x0;
  const int32_t hq_rows = q.y1 - q.y0;
  auto squares = portiva::Pooled<uint16_t[]>::Make(pool, static_cast<size_t>(wq) * static_cast<size_t>(hq_rows));
  Integrals in;
  if (!squares || !in.Make(pool, src, src_pitch, kStep, Rect{q.x0, ys, q.x1, ye})) return kOutOfMemory;
  // Both callers pass a power of two as hq, so the sample count is exactly 1 << s and the shift is
  // a true division: hq 8 gives 256 samples and s 8.
  int32_t s = 0;
  while ((1 << s) < 4 * hq * hq) ++s;
  for (int32_t y = q.y0; y < q.y1; ++y) {
    for (int32_t x = q.x0; x < q.x1; ++x) {
      const size_t at = static_cast<size_t>(y - q.y0) * static_cast<size_t>(wq) + static_cast<size_t>(x - q.x0);
      uint32_t m = 0;
      uint32_t e2 = 0;
      // The full window fits here and its mean is rounded: a sum of 25728 over 256 samples (100.5)
      // gives 101. The border branch below truncates instead.
      if (x >= q.x0 + hq && x < q.x1 - hq && y >= ys + hq && y < ye - hq) {
        const uint32_t round = 1u << (s - 1);
        m = (in.Box(in.sums.get(), x - hq, y - hq, x + hq, y + hq) + round) >> s;
        e2 = (in.Box(in.squares.get(), x - hq, y - hq, x + hq, y + hq) + round) >> s;
      } else if (hq > 1) {
        // Near a border the window shrinks on each axis separately but stays centred. With hq 8, a
        // cell 3 rows below ys and far from the sides gets a = 3, b = 7 and n = 84.
        const int32_t a = std::min({y - ys, ye - 1 - y, hq - 1});
        const int32_t b = std::min({x - q.x0, q.x1 - 1 - x, hq - 1});
        // Skipped cells leave mean[at] as it was. They are the same cells that the ring test below
        // gives weight 0, so keep the two conditions in step.
        if (a <= 0 || b <= 0) continue;
        const auto n = static_cast<uint32_t>(4 * a * b);
        m = in.Box(in.sums.get(), x - b, y - a, x + b, y + a) / n;
        e2 = in.Box(in.squares.get(), x - b, y - a, x + b, y + a) / n;
      } else {
        continue;
      }
      mean[at] = static_cast<uint8_t>(std::min(m, 255u));
      squares[at] = static_cast<uint16_t>(e2);
    }
  }
  for (int32_t y = 0; y < hq_rows; ++y) {
    for (int32_t x = 0; x < wq; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(wq) + static_cast<size_t>(x);
      // The first and last rows count as ring only where the context ends with them; otherwise
      // their windows can reach into the rows beyond.
      const bool ring = x == 0 || x == wq - 1 || (y == 0 && ys == q.y0) || (y == hq_rows - 1 && ye == q.y1);
      weight[at] = ring ? 0 : WeightOf(mean[at], squares[at], strength);
    }
  }
  return kOk;
}

enum class Blend { kPlain, kVector };

int32_t Filter(hMemMgr pool, const uint8_t* src, int32_t src_pitch, MR31Img* dst, const MR31Mask* mask, Rect r,
               int32_t scale, int32_t k, int32_t strength, Blend blend) {
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return kOk;
  // The lower limit on k keeps the shift for hq from going negative. An empty rectangle has
  // already returned kOk without a look at the pointers.
  if (src == nullptr || dst == nullptr || mask == nullptr || mask->pu8Data == nullptr || k < 3) return kNullArgument;
  if (blend == Blend::kVector && k != kVectorWindowExponent) return kNullArgument;
  const MR31Img planar = [&] {
    MR31Img p = *dst;
    MR31ImgChunky2Plannar(&p);
    return p;
  }();
  uint8_t* luma = planar.u.planes.apu8Plane[0];
  const int32_t pitch = planar.u.planes.ai32Pitch[0];
  // h and hq are the same half window in pixels and in quarter cells: k 6 gives 32 pixels and 8
  // cells.
  const int32_t h = 1 << (k - 1);
  const int32_t hq = 1 << (k - 3);
  const Rect q{r.x0 >> 2, r.y0 >> 2, r.x1 >> 2, r.y1 >> 2};
  const int32_t wq = q.x1 - q.x0;
  const int32_t rows = q.y1 - q.y0;
  if (wq <= 0 || rows <= 0) return kOk;
  const int32_t ys = std::max(r.y0 - h, 0) >> 2;
  const int32_t ye = std::min(r.y1 + h, dst->i32Height) >> 2;
  const auto cells = static_cast<size_t>(wq) * static_cast<size_t>(rows);
  auto mean = portiva::Pooled<uint8_t[]>::Make(pool, cells);
  auto weight = portiva::Pooled<uint8_t[]>::Make(pool, cells);
  if (!mean || !weight) return kOutOfMemory;
  const int32_t code = Prepare(pool, src, src_pitch, q, ys, ye, hq, strength, mean.get(), weight.get());
  if (code != kOk) return code;
  const int32_t shift = MaskShiftFor(scale);
  // Partial quarter cells at the right and bottom have no statistics and are left alone.
  const int32_t x_end = std::min(r.x1, r.x0 + 4 * wq);
  const int32_t y_end = std::min(r.y1, r.y0 + 4 * rows);
  for (int32_t y = r.y0; y < y_end; ++y) {
    uint8_t* row = luma + static_cast<intptr_t>(y) * pitch;
    // The mask is addressed by absolute image coordinates, whereas the cells count from the
    // rectangle's corner.
    const uint8_t* mask_row = mask->pu8Data + static_cast<intptr_t>(y >> shift) * mask->i32Pitch;
    const size_t quarter_row = static_cast<size_t>((y - r.y0) >> 2) * static_cast<size_t>(wq);
    for (int32_t x = r.x0; x < x_end; ++x) {
      const size_t at = quarter_row + static_cast<size_t>((x - r.x0) >> 2);
      const int32_t m = mean[at];
      const int32_t w = weight[at];
      const int32_t v = row[x];
      if (blend == Blend::kPlain) {
        const int32_t a = mask_row[x >> shift];
        // t moves v toward the mean, then t2 gives back w/256 of the distance left. With m 100, v
        // 140, w 128 and a 255, t is 30580 >> 8 = 119, t2 is 119 + 9 = 128 and the pixel becomes
        // 127.
        const int32_t t = (m * w + (255 - w) * v) >> 8;
        const int32_t t2 = std::clamp(t + ((w * (t - m)) >> 8), 0, 255);
        row[x] = static_cast<uint8_t>((v * (255 - a) + t2 * a) >> 8);
      } else {
        // Groups start at the rectangle's left edge, not at column 0: with x0 = 10, pixel 30 reads
        // the mask for column 26. Moving the rectangle can thus change which mask sample a pixel
        // gets.
        const int32_t group = r.x0 + ((x - r.x0) / kVectorGroup) * kVectorGroup;
        const int32_t a = mask_row[group >> shift];
        // The numbers of the plain example give t = 120, t2 = 130 and a result of 130 here. A
        // weight of 0 or a mask of 0 returns v unchanged.
        const int32_t t = (m * w + (256 - w) * v + 128) >> 8;
        const int32_t t2 = std::clamp(t + (((t - m) * w + 128) >> 8), 0, 255);
        row[x] = static_cast<uint8_t>((t2 * a + (256 - a) * v + 128) >> 8);
      }
    }
  }
  return kOk;
}

}  // namespace

extern "C" {

// Both tables need lHeight + 1 rows of lOutPitch entries. The rows { 1, 2 } and { 3, 4 } give sums
// of { 0, 0, 0 }, { 0, 1, 3 } and { 0, 4, 10 }. Bad arguments return with the tables untouched and
// no error code.
PORTIVA_API void Integral_neon(const uint8_t* pSrc, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lOutPitch,
                               uint32_t* pu32Sums, uint32_t* pu32Squares) {
  if (pSrc == nullptr || pu32Sums == nullptr || pu32Squares == nullptr || lOutPitch < lWidth + 1) return;
  std::fill(pu32Sums, pu32Sums + lWidth + 1, 0u);
  std::fill(pu32Squares, pu32Squares + lWidth + 1, 0u);
  for (int32_t y = 0; y < lHeight; ++y) {
    const uint8_t* row = pSrc + static_cast<intptr_t>(y) * lPitch;
    uint32_t* s = pu32Sums + static_cast<intptr_t>(y + 1) * lOutPitch;
    uint32_t* s2 = pu32Squares + static_cast<intptr_t>(y + 1) * lOutPitch;
    const uint32_t* above = s - lOutPitch;
    const uint32_t* above2 = s2 - lOutPitch;
    uint32_t run = 0;
    uint32_t run2 = 0;
    s[0] = 0;
    s2[0] = 0;
    // The row's running sums, then the row above added in a loop the compiler vectorises; sums wrap, so the split
    // changes no bit.
    for (int32_t x = 0; x < lWidth; ++x) {
      run += row[x];
      run2 += static_cast<uint32_t>(row[x]) * row[x];
      s[x + 1] = run;
      s2[x + 1] = run2;
    }
    // The row above must already be complete, so rows have to be processed from top to bottom.
    for (int32_t x = 1; x <= lWidth; ++x) {
      s[x] += above[x];
      s2[x] += above2[x];
    }
  }
}

// Works on the part of the target inside the context, in units of lStep pixels. Each window is the
// shrinking, truncating kind that Prepare uses at borders. Cells on the context's edge are not
// written, and a half window of 1 or less writes nothing yet returns kOk.
PORTIVA_API int32_t GetAverDlt_Border(hMemMgr hMem, const uint8_t* pSrc, int32_t lPitch, int32_t lX0, int32_t lY0,
                                      int32_t lX1, int32_t lY1, int32_t lContextX0, int32_t lContextY0,
                                      int32_t lContextX1, int32_t lContextY1, int32_t lOutX, int32_t lOutY,
                                      int32_t /*lUnused1*/, int32_t /*lUnused2*/, int32_t lStep, int32_t lOutPitch,
                                      int32_t /*lUnused3*/, int32_t lHalfWindow, uint8_t* pu8Mean,
                                      uint16_t* pu16MeanSquares) {
  if (pSrc == nullptr || pu8Mean == nullptr || pu16MeanSquares == nullptr) return kNullArgument;
  const Rect target{std::max(lX0, lContextX0), std::max(lY0, lContextY0), std::min(lX1, lContextX1),
                    std::min(lY1, lContextY1)};
  if (target.x1 <= target.x0 || target.y1 <= target.y0) return kOk;
  Integrals in;
  if (!in.Make(hMem, pSrc, lPitch, lStep, Rect{lContextX0, lContextY0, lContextX1, lContextY1})) return kOutOfMemory;
  for (int32_t y = target.y0; y < target.y1; ++y) {
    for (int32_t x = target.x0; x < target.x1; ++x) {
      const int32_t a = std::min({y - lContextY0, lContextY1 - 1 - y, lHalfWindow - 1});
      const int32_t b = std::min({x - lContextX0, lContextX1 - 1 - x, lHalfWindow - 1});
      if (a <= 0 || b <= 0) continue;
      const auto n = static_cast<uint32_t>(4 * a * b);
      // lOutX and lOutY are the grid position of element 0 of both outputs, and lOutPitch counts
      // elements, not bytes, for the 16-bit plane too.
      const intptr_t at = static_cast<intptr_t>(y - lOutY) * lOutPitch + (x - lOutX);
      pu8Mean[at] = static_cast<uint8_t>(std::min(in.Box(in.sums.get(), x - b, y - a, x + b, y + a) / n, 255u));
      pu16MeanSquares[at] =
          static_cast<uint16_t>(std::min(in.Box(in.squares.get(), x - b, y - a, x + b, y + a) / n, 65535u));
    }
  }
  return kOk;
}

// The window is 1 << lWindowExponent quarter cells wide, so exponent 4 matches k 6 in Filter. Each
// weight is written, but the means of skipped border cells keep the caller's values.
PORTIVA_API int32_t GetPrepareData_Ex_Neon(hMemMgr hMem, const uint8_t* pSrc, int32_t lPitch, int32_t lQx0,
                                           int32_t lQy0, int32_t lQx1, int32_t lQy1, int32_t /*lContextX0*/,
                                           int32_t lContextY0, int32_t /*lContextX1*/, int32_t lContextY1,
                                           int32_t /*lStep*/, int32_t lWindowExponent, int32_t lStrength,
                                           uint8_t* pu8Mean, uint8_t* pu8Weight) {
  if (pSrc == nullptr || pu8Mean == nullptr || pu8Weight == nullptr || lWindowExponent < 1) return kNullArgument;
  if (lQx1 <= lQx0 || lQy1 <= lQy0) return kOk;
  return Prepare(hMem, pSrc, lPitch, Rect{lQx0, lQy0, lQx1, lQy1}, lContextY0, lContextY1, 1 << (lWindowExponent - 1),
                 lStrength, pu8Mean, pu8Weight);
}

// Accepts any k from 3 up, unlike the vector entry.
PORTIVA_API int32_t _DoSkinBeauty_Ex(hMemMgr hMem, const uint8_t* pSrc, int32_t lSrcPitch, MR31Img* pDst,
                                     const MR31Mask* pMask, int32_t /*lUnused1*/, int32_t lX0, int32_t lY0, int32_t lX1,
                                     int32_t lY1, int32_t lScale, int32_t /*lUnused2*/, int32_t lK, int32_t lStrength) {
  return Filter(hMem, pSrc, lSrcPitch, pDst, pMask, Rect{lX0, lY0, lX1, lY1}, lScale, lK, lStrength, Blend::kPlain);
}

// For a rectangle that is not empty, a k other than 6 gives kNullArgument.
PORTIVA_API int32_t DoSkinBeauty_Ex_Neon(hMemMgr hMem, const uint8_t* pSrc, int32_t lSrcPitch, MR31Img* pDst,
                                         const MR31Mask* pMask, int32_t /*lUnused1*/, int32_t lX0, int32_t lY0,
                                         int32_t lX1, int32_t lY1, int32_t lScale, int32_t /*lUnused2*/, int32_t lK,
                                         int32_t lStrength) {
  return Filter(hMem, pSrc, lSrcPitch, pDst, pMask, Rect{lX0, lY0, lX1, lY1}, lScale, lK, lStrength, Blend::kVector);
}

}  // extern "C"
