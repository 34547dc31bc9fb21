// Gray morphology on one byte plane: square minimum and maximum filters clipped at the borders, done as a row pass
// and a column pass through a scratch copy; and a linear falloff at the edges of non-zero regions.
#include <algorithm>

#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using portiva::Pooled;

namespace {

// Shrinks, grows and softens the non-zero regions of byte planes. Both square filters run one
// template: the row pass writes to a scratch plane and the column pass reads that back into the
// caller's plane. The mask wrappers copy source to target first and then filter the target. Edge
// softening walks rows and then columns, finding edges in the live plane but taking the values to
// lower from an untouched copy, so the drops of the two passes do not add up.
constexpr int32_t kThreeRadius = 3;

// Minimum (erosion) or maximum (dilation) over the clipped (2r + 1)-square, separably.
template <bool kMinimum>
int32_t SquareFilter(hMemMgr mem, uint8_t* data, int32_t pitch, int32_t w, int32_t h, int32_t r) {
  if (!data || w <= 0 || h <= 0 || pitch < w) return fm::kOk;
  auto scratch = Pooled<uint8_t[]>::Make(mem, fm::MaskBytes(pitch, h));
  if (!scratch) return fm::kOutOfMemory;
  r = std::max(r, 0);
  auto pick = [](uint8_t a, uint8_t b) { return kMinimum ? std::min(a, b) : std::max(a, b); };
  constexpr uint8_t kSettled = kMinimum ? 0 : 255;  // a pixel the filter cannot move
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = data + static_cast<ptrdiff_t>(y) * pitch;
    uint8_t* out = scratch.get() + static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = in[x];
      // The window is clipped to the row: at x = 0 with r = 2 it covers columns 0 to 2.
      for (int32_t k = std::max(x - r, 0); v != kSettled && k <= std::min(x + r, w - 1); ++k) v = pick(v, in[k]);
      out[x] = v;
    }
  }
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t& v = data[static_cast<ptrdiff_t>(y) * pitch + x];
      if (v == kSettled) continue;
      uint8_t best = scratch[static_cast<size_t>(y) * pitch + x];
      // The window is read from the scratch plane, so writing v does not disturb later rows.
      for (int32_t k = std::max(y - r, 0); best != kSettled && k <= std::min(y + r, h - 1); ++k) {
        best = pick(best, scratch[static_cast<size_t>(k) * pitch + x]);
      }
      v = best;
    }
  }
  return fm::kOk;
}

int32_t Lowered(int32_t copy, int32_t drop) { return std::max(copy - drop, 0); }

// Lowers pixels at the ends of non-zero runs. Taking the minimum with the live value means that a
// pixel is never raised.
template <class At>
void Falloff(int32_t length, int32_t step, int32_t count, bool row_pass, At at) {
  bool inside = false;
  int32_t i = 0;
  const int32_t end = row_pass ? count - 1 : count;
  while (i < end) {
    auto [value, copy] = at(i);
    if (*value != 0 && !inside) {
      int32_t k = 0;
      // Entering a run of 200 with length 3 and step 20 gives 140, 160, 180. The ramp can reach
      // past a short run, where the minimum leaves zeros at 0.
      for (; k < length && i + k < count; ++k) {
        auto [v, c] = at(i + k);
        *v = static_cast<uint8_t>(std::min<int32_t>(*v, Lowered(*c, (length - k) * step)));
      }
      inside = true;
      // The ramp is jumped over because a pixel it lowered to 0 would otherwise be taken for the
      // end of the run.
      i += std::max(k, 1);
    } else if (*value == 0 && inside) {
      // Works backwards from the first zero: with the same numbers a column ends in 200, 180, 160
      // and a row in 180, 160, 140.
      for (int32_t j = 1; j <= length && i - j >= 0; ++j) {
        auto [v, c] = at(i - j);
        // Rows end one step stronger than columns, as the shipped masks have always been.
        const int32_t drop = row_pass ? (length - j + 1) * step : (length - j) * step;
        *v = static_cast<uint8_t>(std::min<int32_t>(*v, Lowered(*c, drop)));
      }
      inside = false;
    } else {
      ++i;
    }
    (void)copy;
  }
}

}  // namespace

extern "C" {

int32_t qfmErose_Gray(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lRadius) {
  // The seven-tap road gives the same pixels as the general one, which needs no 7 x 7 minimum size.
  return SquareFilter<true>(mem, pData, lPitch, lWidth, lHeight, lRadius);
}

int32_t qfmDilate_Gray(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lRadius) {
  return SquareFilter<false>(mem, pData, lPitch, lWidth, lHeight, lRadius);
}

// The result is transposed, with lWidth rows of lHeight bytes and no padding: in a plane 4 wide
// and 3 high, pixel (2,1) lands at 2 * 3 + 1 = 7. pSrc and pDst must not overlap.
void Erose_Gray_H_3_EX(const uint8_t* pSrc, uint8_t* pDst, int32_t lSrcPitch, int32_t lWidth, int32_t lHeight) {
  if (!pSrc || !pDst) return;
  for (int32_t y = 0; y < lHeight; ++y) {
    const uint8_t* row = pSrc + static_cast<ptrdiff_t>(y) * lSrcPitch;
    for (int32_t x = 0; x < lWidth; ++x) {
      uint8_t v = 255;
      for (int32_t k = std::max(x - kThreeRadius, 0); k <= std::min(x + kThreeRadius, lWidth - 1); ++k) {
        v = std::min(v, row[k]);
      }
      pDst[static_cast<ptrdiff_t>(x) * lHeight + y] = v;
    }
  }
}

int32_t qfmSmoothEdge_U8(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lStep,
                         int32_t lLength) {
  if (!pData || lWidth <= 0 || lHeight <= 0) return fm::kOk;
  auto copy = Pooled<uint8_t[]>::MakeForOverwrite(mem, fm::MaskBytes(lPitch, lHeight));
  if (!copy) return fm::kOutOfMemory;
  // Whole rows with their padding are copied, so the plane must hold lPitch * lHeight bytes, the
  // last row included.
  std::copy(pData, pData + static_cast<ptrdiff_t>(lPitch) * lHeight, copy.get());
  if (lLength <= 0) return fm::kOk;
  for (int32_t y = 0; y < lHeight; ++y) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(y) * lPitch;
    Falloff(lLength, lStep, lWidth, true, [&](int32_t x) {
      return std::pair<uint8_t*, const uint8_t*>{pData + row + x, copy.get() + row + x};
    });
  }
  for (int32_t x = 0; x < lWidth; ++x) {
    Falloff(lLength, lStep, lHeight, false, [&](int32_t y) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(y) * lPitch + x;
      return std::pair<uint8_t*, const uint8_t*>{pData + at, copy.get() + at};
    });
  }
  return fm::kOk;
}

// The filter runs on pDst after the copy, with the sizes found in pDst. A failed copy is answered
// with kMissingPlane, whatever its own code was.
int32_t qfmMaskErode(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, int32_t lRadius) {
  if (!pSrc || !pDst) return fm::kNullArgument;
  if (qfmMaskCpy(pSrc, pDst) != fm::kOk) return fm::kMissingPlane;
  return qfmErose_Gray(mem, pDst->pData, pDst->lPitch, pDst->lWidth, pDst->lHeight, lRadius);
}

int32_t qfmMaskDilate(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, int32_t lRadius) {
  if (!pSrc || !pDst) return fm::kNullArgument;
  if (qfmMaskCpy(pSrc, pDst) != fm::kOk) return fm::kMissingPlane;
  return qfmDilate_Gray(mem, pDst->pData, pDst->lPitch, pDst->lWidth, pDst->lHeight, lRadius);
}

}  // extern "C"
