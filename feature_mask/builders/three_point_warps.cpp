// Three-point affine warps: matrix routines, the map of three point pairs, point and rectangle mapping, and the
// warp of an area mask with its fixed-point resampling and merge into what the destination holds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/saturate.h"
#include "feature_mask/builders/affine.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using portiva::Pooled;
using portiva::core::SaturateCast;

namespace {

// Solves the affine map that carries three points onto three others and resamples masks and images
// through it. The warps walk the destination and look up the source, so they ask AffineBetween for
// the map with the two point sets exchanged; Splat alone runs from source to destination and takes
// the map the plain way round. Fixed-point paths turn the map into 16.16 words with ToQ16 and step
// them with wrapping unsigned additions. A destination pixel whose source position lacks the
// samples it needs is left as it was, so what the target held before shows through there.
constexpr int32_t kMaxOrder = 256;
// Upper limit for the summed weight of a splat cell: 255 * 16777214 = 4278189570 still fits the
// 32-bit sum kept beside it.
constexpr uint32_t kMaxSplatWeight = 16777214;

// Divides the adjugate by the determinant. All nine cofactors are computed before out is written,
// so out may be m itself, as in AffineBetween. A determinant of exactly 0 returns false and leaves
// out untouched.
bool Invert3(const float* m, float* out) {
  float adj[9];
  adj[0] = m[4] * m[8] - m[5] * m[7];
  adj[1] = m[2] * m[7] - m[1] * m[8];
  adj[2] = m[1] * m[5] - m[2] * m[4];
  adj[3] = m[5] * m[6] - m[3] * m[8];
  adj[4] = m[0] * m[8] - m[2] * m[6];
  adj[5] = m[2] * m[3] - m[0] * m[5];
  adj[6] = m[3] * m[7] - m[4] * m[6];
  adj[7] = m[1] * m[6] - m[0] * m[7];
  adj[8] = m[0] * m[4] - m[1] * m[3];
  const float det =
      m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (det == 0.0f) return false;
  for (int i = 0; i < 9; ++i) out[i] = adj[i] / det;
  return true;
}

// Inverts the n x n matrix in its own storage by Gauss-Jordan elimination with full pivoting: step
// k moves the largest remaining element to (k, k) and records the swaps for undoing at the end.
// The pivot records are fixed arrays, so n must not exceed kMaxOrder.
void GaussJordan(float* a, int32_t n) {
  int32_t row_pivot[kMaxOrder] = {};
  int32_t col_pivot[kMaxOrder] = {};
  auto at = [a, n](int32_t i, int32_t j) -> float& { return a[i * n + j]; };
  for (int32_t k = 0; k < n; ++k) {
    float best = 0.0f;
    for (int32_t i = k; i < n; ++i) {
      for (int32_t j = k; j < n; ++j) {
        if (std::fabs(at(i, j)) > best) {
          best = std::fabs(at(i, j));
          row_pivot[k] = i;
          col_pivot[k] = j;
        }
      }
    }
    if (static_cast<double>(best) < 1e-12) return;
    if (row_pivot[k] != k) {
      for (int32_t j = 0; j < n; ++j) std::swap(at(k, j), at(row_pivot[k], j));
    }
    if (col_pivot[k] != k) {
      for (int32_t i = 0; i < n; ++i) std::swap(at(i, k), at(i, col_pivot[k]));
    }
    // The reciprocal takes the pivot's place because the row scaling and the column step below
    // both multiply by it. Row k has to be scaled before the other rows subtract multiples of it.
    at(k, k) = 1.0f / at(k, k);
    for (int32_t j = 0; j < n; ++j) {
      if (j != k) at(k, j) *= at(k, k);
    }
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      for (int32_t j = 0; j < n; ++j) {
        if (j != k) at(i, j) -= at(i, k) * at(k, j);
      }
    }
    // Column k is rewritten last, since the loop above still needs its old values as elimination
    // factors.
    for (int32_t i = 0; i < n; ++i) {
      if (i != k) at(i, k) = -at(i, k) * at(k, k);
    }
  }
  // At this point the storage holds the inverse of the permuted matrix. The swaps are undone from
  // last to first with their roles crossed: a column swap of the input is a row swap of the
  // inverse, and a row swap is a column swap.
  for (int32_t k = n - 1; k >= 0; --k) {
    if (col_pivot[k] != k) {
      for (int32_t j = 0; j < n; ++j) std::swap(at(k, j), at(col_pivot[k], j));
    }
    if (row_pivot[k] != k) {
      for (int32_t i = 0; i < n; ++i) std::swap(at(i, k), at(i, row_pivot[k]));
    }
  }
}

// Scales to 16.16 and keeps the low 32 bits, so a negative coefficient becomes its two's
// complement: -0.5 gives -32768, stored as 0xFFFF8000.
uint32_t ToQ16Word(float coefficient) { return static_cast<uint32_t>(SaturateCast<int64_t>(coefficient * 65536.0f)); }

// The half is added in double because a float of 2^23 or more has no bit left for it: 8388609 +
// 0.5 would already become 8388610 in float.
int32_t MapRounded(float a, float b, float t, int32_t x, int32_t y) {
  const float v = a * static_cast<float>(x) + b * static_cast<float>(y) + t;
  return SaturateCast<int32_t>(static_cast<double>(v) + 0.5);
}

// Shifts the row start by lLeft so that callers index with x of the mask's own frame: with lLeft
// 10, element 10 is the first byte of the row. y must lie in [lTop, lBottom).
const uint8_t* SourceRow(const qfmAreaMask& m, int32_t y) {
  return m.pData + static_cast<ptrdiff_t>(y - m.lTop) * m.lPitch - m.lLeft;
}
uint8_t* TargetRow(const qfmAreaMask& m, int32_t y) {
  return m.pData + static_cast<ptrdiff_t>(y - m.lTop) * m.lPitch - m.lLeft;
}

bool Empty(const qfmAreaMask& m) { return m.lTop >= m.lBottom || m.lLeft >= m.lRight; }

// The columns [first, last) of a destination row whose source position can lie in [lo, hi) on both axes, found
// in double and widened by two, so that the exact per-pixel test inside decides; the whole row when a position
// of the row wraps 32 bits.
struct Span {
  // Offsets from the destination's left edge, not coordinates of the frame.
  int32_t first, last;
};
Span ColumnsReaching(int64_t sx, int64_t sy, int64_t ax, int64_t ay, int32_t width, int64_t lo_x, int64_t hi_x,
                     int64_t lo_y, int64_t hi_y) {
  // Positions change linearly along a row, so when both ends fit 32 bits every column between them
  // does too, and the caller's wrapping sums equal these 64-bit values.
  const int64_t end_x = sx + ax * width, end_y = sy + ay * width;
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  if (!fits(sx) || !fits(sy) || !fits(end_x) || !fits(end_y)) return {0, width};
  double first = 0, last = width;
  // Cuts [first, last) to the columns k where s + a * k lies in [lo, hi). With s = -4.0, a = 1.0,
  // lo = 0 and hi = 10.0 in 16.16 and a width of 20, the limits become 4 and 14, widened on return
  // to {2, 16}.
  auto narrow = [&](int64_t s, int64_t a, int64_t lo, int64_t hi) {
    if (a == 0) {
      // A constant position is either inside for the whole row or empties the span. The other axis
      // cannot reopen it, as first only grows and last only shrinks.
      if (s < lo || s >= hi) first = last = 0;
      return;
    }
    double k0 = static_cast<double>(lo - s) / static_cast<double>(a);
    double k1 = static_cast<double>(hi - s) / static_cast<double>(a);
    // With a negative step the row meets hi before lo, so the two limits change places.
    if (k0 > k1) std::swap(k0, k1);
    first = std::max(first, k0);
    last = std::min(last, k1);
  };
  narrow(sx, ax, lo_x, hi_x);
  narrow(sy, ay, lo_y, hi_y);
  if (first >= last) return {0, 0};
  return {std::max(0, static_cast<int32_t>(std::floor(first)) - 2),
          std::min(width, static_cast<int32_t>(std::ceil(last)) + 2)};
}

// Maps each destination pixel back to a source position and blends the four samples around it.
// store receives the present destination value and the blended sample, in that order, and returns
// what is written.
template <class Store>
void BilinearWarp(const qfmAreaMask& src, const fm::AffineQ16& q, const qfmAreaMask& dst, Store store) {
  const int32_t width = dst.lRight - dst.lLeft;
  for (int32_t y = dst.lTop; y < dst.lBottom; ++y) {
    // Unsigned arithmetic lets negative coordinates and overflow wrap modulo 2^32; the casts to
    // int32_t below read the sign back. Each row is computed afresh from lLeft and y, so no error
    // carries over from the row before.
    const uint32_t row_x = q.a * static_cast<uint32_t>(dst.lLeft) + q.b * static_cast<uint32_t>(y) + q.tx;
    const uint32_t row_y = q.d * static_cast<uint32_t>(dst.lLeft) + q.e * static_cast<uint32_t>(y) + q.ty;
    const Span span =
        ColumnsReaching(static_cast<int32_t>(row_x), static_cast<int32_t>(row_y), static_cast<int32_t>(q.a),
                        static_cast<int32_t>(q.d), width, int64_t{src.lLeft} << 16, int64_t{src.lRight - 1} << 16,
                        int64_t{src.lTop} << 16, int64_t{src.lBottom - 1} << 16);
    uint32_t sx = row_x + q.a * static_cast<uint32_t>(span.first);
    uint32_t sy = row_y + q.d * static_cast<uint32_t>(span.first);
    uint8_t* out = TargetRow(dst, y);
    for (int32_t x = dst.lLeft + span.first; x < dst.lLeft + span.last; ++x, sx += q.a, sy += q.d) {
      // The signed shift rounds down, so a position of -0.25 gives index -1 with fraction 0xC000
      // and is rejected, where truncation would give column 0.
      const int32_t ix = static_cast<int32_t>(sx) >> 16;
      const int32_t iy = static_cast<int32_t>(sy) >> 16;
      // The blend also reads column ix + 1 and row iy + 1, so the last source column and row serve
      // only as neighbours.
      if (ix < src.lLeft || ix >= src.lRight - 1 || iy < src.lTop || iy >= src.lBottom - 1) continue;
      const int32_t fx = static_cast<int32_t>(sx & 0xFFFFu);
      const int32_t fy = static_cast<int32_t>(sy & 0xFFFFu);
      const uint8_t* r0 = SourceRow(src, iy) + ix;
      const uint8_t* r1 = SourceRow(src, iy + 1) + ix;
      // Samples 100 and 200 at fx 32768 give 100 + 50 = 150. The shift rounds down for a falling
      // pair as well, so 10 and 9 at fx 1 give 9. The result stays between the two samples, which
      // keeps v within a byte.
      const int32_t top = r0[0] + ((fx * (r0[1] - r0[0])) >> 16);
      const int32_t bottom = r1[0] + ((fx * (r1[1] - r1[0])) >> 16);
      const int32_t v = top + ((fy * (bottom - top)) >> 16);
      out[x] = static_cast<uint8_t>(store(out[x], v));
    }
  }
}

// Copies one source sample per destination pixel, without a blend or an operator. No neighbour is
// read, so unlike the bilinear warp it can also take the last source row and column.
void NearestWarp(const qfmAreaMask& src, const fm::AffineQ16& q, const qfmAreaMask& dst) {
  // Non-negative positions round down, so 2.75 gives 2. Negative ones have a half taken off first:
  // -0.25 gives -1 and -0.75 gives -2.
  auto whole = [](uint32_t v) {
    const auto s = static_cast<int32_t>(v);
    return s >= 0 ? s >> 16 : static_cast<int32_t>(v - 32768u) >> 16;
  };
  for (int32_t y = dst.lTop; y < dst.lBottom; ++y) {
    uint32_t sx = q.a * static_cast<uint32_t>(dst.lLeft) + q.b * static_cast<uint32_t>(y) + q.tx;
    uint32_t sy = q.d * static_cast<uint32_t>(dst.lLeft) + q.e * static_cast<uint32_t>(y) + q.ty;
    uint8_t* out = TargetRow(dst, y);
    for (int32_t x = dst.lLeft; x < dst.lRight; ++x, sx += q.a, sy += q.d) {
      const int32_t ix = whole(sx);
      const int32_t iy = whole(sy);
      if (ix < src.lLeft || ix >= src.lRight || iy < src.lTop || iy >= src.lBottom) continue;
      out[x] = SourceRow(src, iy)[ix];
    }
  }
}

// Pushes each source pixel forward through the map and shares it among the four destination cells
// around its landing point; a second pass writes each cell's weighted mean. A failed allocation
// returns kOutOfMemory before dst is touched.
int32_t Splat(hMemMgr mem, const qfmAreaMask& src, const fm::Affine& map, const qfmAreaMask& dst) {
  const int32_t w = dst.lRight - dst.lLeft;
  const int32_t h = dst.lBottom - dst.lTop;
  const size_t cells = fm::BlockCount(w, h);
  // Both arrays are only added to below, so they must start at zero.
  auto weights = Pooled<uint32_t[]>::Make(mem, cells);
  auto sums = Pooled<uint32_t[]>::Make(mem, cells);
  if (!weights || !sums) return fm::kOutOfMemory;
  for (int32_t y = src.lTop; y < src.lBottom; ++y) {
    const uint8_t* row = SourceRow(src, y);
    for (int32_t x = src.lLeft; x < src.lRight; ++x) {
      const auto fx_ = static_cast<float>(x);
      const auto fy_ = static_cast<float>(y);
      // Landing positions are relative to the top left corner of dst and counted in 1/256 of a
      // pixel.
      const int32_t qy =
          SaturateCast<int32_t>((map.d * fx_ + map.e * fy_ + map.ty - static_cast<float>(dst.lTop)) * 256.0f);
      const int32_t qx =
          SaturateCast<int32_t>((map.a * fx_ + map.b * fy_ + map.tx - static_cast<float>(dst.lLeft)) * 256.0f);
      const int32_t iy = qy >> 8;
      const int32_t ix = qx >> 8;
      // A pixel counts only if all four cells exist; one that would reach past an edge is dropped
      // whole, not shared in part.
      if (iy < 0 || iy + 1 >= h || ix < 0 || ix + 1 >= w) continue;
      const auto fx = static_cast<uint32_t>(qx - 256 * ix);
      const auto fy = static_cast<uint32_t>(qy - 256 * iy);
      const uint32_t v = row[x];
      const size_t at = static_cast<size_t>(iy) * w + ix;
      // The four weights add up to 65536: with fx 64 and fy 0 they are 49152, 16384, 0 and 0.
      // Their order has to match that of cell.
      const uint32_t wt[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
      const size_t cell[4] = {at, at + 1, at + w, at + w + 1};
      for (int i = 0; i < 4; ++i) {
        weights[cell[i]] += wt[i];
        sums[cell[i]] += v * wt[i];
      }
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst.pData + static_cast<ptrdiff_t>(y) * dst.lPitch;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t weight = weights[static_cast<size_t>(y) * w + x];
      // Cells that no source pixel reached, and cells whose weight passes the limit, keep the old
      // destination value. The test also keeps the division away from zero.
      if (weight >= 1 && weight <= kMaxSplatWeight) {
        out[x] = static_cast<uint8_t>(sums[static_cast<size_t>(y) * w + x] / weight);
      }
    }
  }
  return fm::kOk;
}

}  // namespace

namespace portiva::feature_mask {

// Sets the from points as the columns of a matrix over a bottom row of ones, inverts it, and
// multiplies the target coordinates by the inverse. Both arrays hold x, y pairs. For example,
// (0,0), (1,0), (0,1) onto (5,7), (7,7), (5,10) gives x' = 2x + 5 and y' = 3y + 7. It returns
// false with out untouched when the determinant comes to 0, as with collinear or repeated points.
bool AffineBetween(const int32_t from[6], const int32_t to[6], Affine* out) {
  float m[9] = {static_cast<float>(from[0]),
                static_cast<float>(from[2]),
                static_cast<float>(from[4]),
                static_cast<float>(from[1]),
                static_cast<float>(from[3]),
                static_cast<float>(from[5]),
                1.0f,
                1.0f,
                1.0f};
  if (!Invert3(m, m)) return false;
  float c[6] = {};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Row k of the inverse belongs to point k; its column i belongs to the factor of x, the
      // factor of y or the constant, in that order.
      c[i] += static_cast<float>(to[2 * k]) * m[3 * k + i];
      c[3 + i] += static_cast<float>(to[2 * k + 1]) * m[3 * k + i];
    }
  }
  *out = {c[0], c[1], c[2], c[3], c[4], c[5]};
  return true;
}

AffineQ16 ToQ16(const Affine& map) {
  return {ToQ16Word(map.a), ToQ16Word(map.b), ToQ16Word(map.tx), ToQ16Word(map.d), ToQ16Word(map.e), ToQ16Word(map.ty)};
}

}  // namespace portiva::feature_mask

extern "C" {

// Orders 2 and 3 use closed formulas and leave pDst as it was when the matrix is singular, which
// means a determinant below 1e-6 in size for order 2 and exactly 0 for order 3. Other orders copy
// pSrc into pDst and reduce it there. No status is returned, and an n outside 1 to 256 does
// nothing. pDst may be pSrc.
void qfmMatrixInverse(const float* pSrc, float* pDst, int32_t n) {
  if (!pSrc || !pDst || n < 1 || n > kMaxOrder) return;
  if (n == 3) {
    float m[9];
    std::memcpy(m, pSrc, sizeof(m));
    Invert3(m, pDst);
    return;
  }
  if (n == 2) {
    const float det = pSrc[0] * pSrc[3] - pSrc[1] * pSrc[2];
    if (std::fabs(static_cast<double>(det)) < 1e-6) return;
    const float m[4] = {pSrc[3] / det, -pSrc[1] / det, -pSrc[2] / det, pSrc[0] / det};
    std::memcpy(pDst, m, sizeof(m));
    return;
  }
  if (pSrc != pDst) std::memmove(pDst, pSrc, sizeof(float) * static_cast<size_t>(n) * static_cast<size_t>(n));
  GaussJordan(pDst, n);
}

// Multiplies an m x k matrix by a k x p one, both stored row by row; the row count passed for pB
// is ignored in favour of k. pR is written while the inputs are still being read, so it must not
// overlap them.
void qfmMatrixMulti(const float* pA, int32_t m, int32_t k, const float* pB, int32_t /*lRowsB*/, int32_t p, float* pR) {
  if (!pA || !pB || !pR || m < 1) return;
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < p; ++j) {
      float sum = 0.0f;
      for (int32_t l = 0; l < k; ++l) sum += pA[i * k + l] * pB[l * p + j];
      pR[i * p + j] = sum;
    }
  }
}

// Hands the point back unmoved when src is collinear. The return value is pOut itself, also when
// an argument is null, in which case nothing is written.
int32_t* qfmDeformPtByThreePts(int32_t pOut[2], const int32_t pIn[2], const int32_t src[6], const int32_t dst[6]) {
  fm::Affine map{};
  if (!pOut || !pIn || !src || !dst) return pOut;
  if (!fm::AffineBetween(src, dst, &map)) {
    pOut[0] = pIn[0];
    pOut[1] = pIn[1];
    return pOut;
  }
  // Both coordinates are read before the first write, so pOut may be pIn.
  const int32_t x = pIn[0], y = pIn[1];
  pOut[0] = MapRounded(map.a, map.b, map.tx, x, y);
  pOut[1] = MapRounded(map.d, map.e, map.ty, x, y);
  return pOut;
}

// An affine map turns a rectangle into a parallelogram whose extremes lie at its corners, so the
// box around the four mapped corners bounds it. With x' = 10 - y and y' = x, {0, 0, 4, 2} becomes
// {8, 0, 10, 4}.
qfmRect* qfmDeformRectByThreePts(qfmRect* pOut, const qfmRect* pIn, const int32_t src[6], const int32_t dst[6]) {
  if (!pOut || !pIn || !src || !dst) return pOut;
  fm::Affine map{};
  if (!fm::AffineBetween(src, dst, &map)) {
    *pOut = {0, 0, 0, 0};  // a collinear source maps onto no area
    return pOut;
  }
  const int32_t corners[4][2] = {
      {pIn->left, pIn->top}, {pIn->right, pIn->bottom}, {pIn->right, pIn->top}, {pIn->left, pIn->bottom}};
  // Starts inside out, so that the first corner sets all four sides.
  qfmRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& c : corners) {
    const int32_t x = MapRounded(map.a, map.b, map.tx, c[0], c[1]);
    const int32_t y = MapRounded(map.d, map.e, map.ty, c[0], c[1]);
    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  }
  *pOut = box;
  return pOut;
}

// Picks the merge for the bilinear warp. A null op overwrites. qfmfunMax and qfmfunSub are
// recognised by address and replaced by the lambdas here, so a change to either function has to be
// repeated here. Any other op is called per pixel as op(present, sample), and its result is cut to
// 8 bits.
void qfmDeformByThreePts_Arm(const qfmAreaMask* pSrc, const int32_t src[6], const int32_t dst[6], qfmAreaMask* pDst,
                             qfmPixelOp op) {
  if (!pSrc || !src || !dst || !pDst || !pSrc->pData || !pDst->pData) return;
  fm::Affine map{};
  if (!fm::AffineBetween(dst, src, &map)) return;  // collinear destination: no inverse map, nothing written
  const fm::AffineQ16 q = fm::ToQ16(map);
  if (op == nullptr) {
    BilinearWarp(*pSrc, q, *pDst, [](int32_t, int32_t v) { return v; });
  } else if (op == qfmfunMax) {
    BilinearWarp(*pSrc, q, *pDst, [](int32_t d, int32_t v) { return v > d ? v : d; });
  } else if (op == qfmfunSub) {
    BilinearWarp(*pSrc, q, *pDst, [](int32_t d, int32_t v) { return d > v ? d - v : 0; });
  } else {
    BilinearWarp(*pSrc, q, *pDst, [op](int32_t d, int32_t v) { return op(d, v); });
  }
}

// lMode selects a resampling only where the sizes and op allow it; whatever matches no case ends
// in the plain bilinear warp. When no map can be solved, the result is still kOk and the
// destination stays unchanged.
int32_t qfmDeformMaskByThreePts(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6], const int32_t dst[6],
                                qfmAreaMask* pDst, qfmPixelOp op, int32_t lMode) {
  if (!pSrc || !src || !dst || !pDst) return fm::kNullArgument;
  // Past this test all widths and heights are at least 1, which the divisions below rely on.
  if (Empty(*pDst) || Empty(*pSrc) || !pSrc->pData || !pDst->pData) return fm::kOk;
  const int32_t sw = pSrc->lRight - pSrc->lLeft, sh = pSrc->lBottom - pSrc->lTop;
  const int32_t dw = pDst->lRight - pDst->lLeft, dh = pDst->lBottom - pDst->lTop;
  if (lMode == 4 && dw <= sw && dh <= sh) {
    // The factors round down and are at least 1 here. A source 300 wide with lLeft 30, going onto
    // 100 columns, gives rx 3 and a reduced box from 10 to 110.
    const int32_t rx = sw / dw, ry = sh / dh;
    qfmAreaMask reduced{};
    const qfmRect box{pSrc->lLeft / rx, pSrc->lTop / ry, pSrc->lLeft / rx + sw / rx, pSrc->lTop / ry + sh / ry};
    if (const int32_t r = qfmAreaMaskCreate(mem, &reduced, &box); r != fm::kOk) return r;
    qfmAreaMaskSet(&reduced, 255);
    qfmGrayResize(pSrc->pData, pSrc->lPitch, sw, sh, reduced.pData, reduced.lPitch, sw / rx, sh / ry, 4);
    int32_t scaled[6];
    for (int i = 0; i < 3; ++i) {
      // The source points have to shrink by the same factors as the mask, or the map would read
      // the wrong places. Integer division drops the remainder: 100 / 3 gives 33.
      scaled[2 * i] = src[2 * i] / rx;
      scaled[2 * i + 1] = src[2 * i + 1] / ry;
    }
    qfmDeformByThreePts_Arm(&reduced, scaled, dst, pDst, op);
    qfmAreaMaskRelease(mem, &reduced);
    return fm::kOk;
  }
  // Needs a strict reduction on both axes. The map runs from src to dst here, the reverse of the
  // other modes, and op takes no part in the result.
  if (lMode == 5 && sw > dw && sh > dh) {
    fm::Affine map{};
    if (!fm::AffineBetween(src, dst, &map)) return fm::kOk;
    return Splat(mem, *pSrc, map, *pDst);
  }
  // With an operator set, mode 1 falls through to the bilinear warp.
  if (lMode == 1 && op == nullptr) {
    fm::Affine map{};
    if (fm::AffineBetween(dst, src, &map)) NearestWarp(*pSrc, fm::ToQ16(map), *pDst);
    return fm::kOk;
  }
  qfmDeformByThreePts_Arm(pSrc, src, dst, pDst, op);
  return fm::kOk;
}

}  // extern "C"

namespace {

// The bilinear warp of packed B,G,R pixels, each byte interpolated like a mask sample. Origins place pixel (i, j)
// of each image at (i + x0, j + y0) of the points' frame.
void WarpBgr(const QFM_IMAGE& src, int32_t sx0, int32_t sy0, const fm::AffineQ16& q, const QFM_IMAGE& dst, int32_t dx0,
             int32_t dy0) {
  for (int32_t row = 0; row < dst.i32Height; ++row) {
    // Adding the origin turns image rows and columns into the points' frame, in which the map was
    // solved. Stepping then works as in BilinearWarp, but each column is tested, with no span
    // worked out first.
    const auto y = static_cast<uint32_t>(row + dy0);
    uint32_t sx = q.a * static_cast<uint32_t>(dx0) + q.b * y + q.tx;
    uint32_t sy = q.d * static_cast<uint32_t>(dx0) + q.e * y + q.ty;
    uint8_t* out = dst.ppu8Plane[0] + static_cast<ptrdiff_t>(row) * dst.pi32Pitch[0];
    for (int32_t col = 0; col < dst.i32Width; ++col, sx += q.a, sy += q.d) {
      const int32_t ix = static_cast<int32_t>(sx) >> 16;
      const int32_t iy = static_cast<int32_t>(sy) >> 16;
      if (ix < sx0 || iy < sy0 || ix + 1 >= sx0 + src.i32Width || iy + 1 >= sy0 + src.i32Height) continue;
      const int32_t fx = static_cast<int32_t>(sx & 0xFFFFu);
      const int32_t fy = static_cast<int32_t>(sy & 0xFFFFu);
      const uint8_t* r0 = src.ppu8Plane[0] + static_cast<ptrdiff_t>(iy - sy0) * src.pi32Pitch[0] + 3 * (ix - sx0);
      const uint8_t* r1 = r0 + src.pi32Pitch[0];
      for (int c = 0; c < 3; ++c) {
        // Index c + 3 is the same channel of the pixel to the right.
        const int32_t top = r0[c] + ((fx * (r0[c + 3] - r0[c])) >> 16);
        const int32_t bottom = r1[c] + ((fx * (r1[c + 3] - r1[c])) >> 16);
        out[3 * col + c] = static_cast<uint8_t>(top + ((fy * (bottom - top)) >> 16));
      }
    }
  }
}

// Any other layout, in single precision through the pixel access; an operator merges with what the pixel holds.
void WarpByPixels(const QFM_IMAGE& src, int32_t sx0, int32_t sy0, const fm::Affine& m, QFM_IMAGE* dst, int32_t dx0,
                  int32_t dy0, qfmPixelOp op) {
  for (int32_t row = 0; row < dst->i32Height; ++row) {
    for (int32_t col = 0; col < dst->i32Width; ++col) {
      const auto x = static_cast<float>(col + dx0);
      const auto y = static_cast<float>(row + dy0);
      const float fx = m.a * x + m.b * y + m.tx;
      const float fy = m.d * x + m.e * y + m.ty;
      const int32_t ix = SaturateCast<int32_t>(fx);
      const int32_t iy = SaturateCast<int32_t>(fy);
      // The lower bounds are tested on the float positions, since a truncated -0.5 would pass as
      // column 0. The negated form also skips a NaN position, for which the comparisons are false.
      if (!(static_cast<float>(sx0) <= fx && static_cast<float>(sy0) <= fy && ix + 1 < sx0 + src.i32Width &&
            iy + 1 < sy0 + src.i32Height)) {
        continue;
      }
      // The samples run down the left column and then down the right one; the weights in w follow
      // the same order.
      const uint32_t p[4] = {qfmImgGetPixel(&src, ix - sx0, iy - sy0), qfmImgGetPixel(&src, ix - sx0, iy + 1 - sy0),
                             qfmImgGetPixel(&src, ix + 1 - sx0, iy - sy0),
                             qfmImgGetPixel(&src, ix + 1 - sx0, iy + 1 - sy0)};
      const float gx = fx - static_cast<float>(ix), gy = fy - static_cast<float>(iy);
      const float w[4] = {(1 - gx) * (1 - gy), (1 - gx) * gy, gx * (1 - gy), gx * gy};
      uint32_t value = 0;
      // Blends the three low bytes one at a time; the top byte of value stays 0.
      for (int shift = 0; shift <= 16; shift += 8) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += w[k] * static_cast<float>((p[k] >> shift) & 0xFF);
        value |= (SaturateCast<uint32_t>(static_cast<double>(sum) + 0.5) & 0xFF) << shift;
      }
      // The operator sees both pixels as whole packed words, not channel by channel.
      if (op) value = static_cast<uint32_t>(op(static_cast<int32_t>(qfmImgGetPixel(dst, col, row)), value));
      qfmImgSetPixel(dst, col, row, value);
    }
  }
}

}  // namespace

extern "C" {

// Sends each layout to its own warp: gray goes to the mask routine with all its modes, packed BGR
// to the fixed-point warp, which takes no operator, and the rest to WarpByPixels. Both images must
// share one format, and empty ones return kOk at once.
int32_t qfmDeformImgByThreePts(hMemMgr mem, const QFM_IMAGE* pSrc, int32_t lSrcX, int32_t lSrcY, const int32_t src[6],
                               const int32_t dst[6], QFM_IMAGE* pDst, int32_t lDstX, int32_t lDstY, qfmPixelOp op,
                               int32_t lMode) {
  if (!pSrc || !pDst || !src || !dst) return fm::kNullArgument;
  if (pSrc->u32Format != pDst->u32Format) return fm::kUnsupportedFormat;
  if (pSrc->i32Width <= 0 || pSrc->i32Height <= 0 || pDst->i32Width <= 0 || pDst->i32Height <= 0) return fm::kOk;
  if (pSrc->u32Format == QFM_INTERIOR_GRAY1) {
    // The two records only describe the images' own planes, placed at their origins, so there is
    // nothing to release afterwards.
    const qfmAreaMask s{pSrc->ppu8Plane[0],     pSrc->pi32Pitch[0],     lSrcX, lSrcY,
                        lSrcX + pSrc->i32Width, lSrcY + pSrc->i32Height};
    qfmAreaMask d{pDst->ppu8Plane[0],     pDst->pi32Pitch[0],     lDstX, lDstY,
                  lDstX + pDst->i32Width, lDstY + pDst->i32Height};
    return qfmDeformMaskByThreePts(mem, &s, src, dst, &d, op, lMode);
  }
  fm::Affine map{};
  if (!fm::AffineBetween(dst, src, &map)) return fm::kOk;
  if (pSrc->u32Format != QFM_INTERIOR_BGR) {
    WarpByPixels(*pSrc, lSrcX, lSrcY, map, pDst, lDstX, lDstY, op);
    return fm::kOk;
  }
  // One axis reduced to half or less is enough for the two-stage path: 400 x 300 onto 200 x 200
  // fails the width test and gets the factors 2 and 1. The 64-bit product keeps doubling a large
  // size from overflowing.
  const bool direct =
      lMode == 0 || (pSrc->i32Width < 2 * int64_t{pDst->i32Width} && pSrc->i32Height < 2 * int64_t{pDst->i32Height});
  if (direct) {
    WarpBgr(*pSrc, lSrcX, lSrcY, fm::ToQ16(map), *pDst, lDstX, lDstY);
    return fm::kOk;
  }
  // Reduce by whole factors first, at least 1 each, so a strong reduction is not sampled point-wise.
  const int32_t rx = std::max(pSrc->i32Width / pDst->i32Width, 1);
  const int32_t ry = std::max(pSrc->i32Height / pDst->i32Height, 1);
  QFM_IMAGE reduced{};
  if (const int32_t r = qfmImgCreate(mem, &reduced, QFM_INTERIOR_BGR, pSrc->i32Width / rx, pSrc->i32Height / ry);
      r != fm::kOk) {
    return r;
  }
  qfmImgSet(&reduced, 255);
  qfmImgResize(pSrc, &reduced, 4);
  int32_t scaled[6];
  for (int i = 0; i < 3; ++i) {
    scaled[2 * i] = src[2 * i] / rx;
    scaled[2 * i + 1] = src[2 * i + 1] / ry;
  }
  // The map is solved again from the scaled points, because the reduced image lives in a smaller
  // frame; its origin is divided by the same factors. The release below runs whether or not a map
  // exists.
  fm::Affine reduced_map{};
  if (fm::AffineBetween(dst, scaled, &reduced_map)) {
    WarpBgr(reduced, lSrcX / rx, lSrcY / ry, fm::ToQ16(reduced_map), *pDst, lDstX, lDstY);
  }
  qfmImgRelease(mem, &reduced);
  return fm::kOk;
}

// Sizes the output from the mapped source rectangle, fills it and warps into it. pOutRect reports
// where the output lies in the destination frame and is written even if the creation fails.
// Collinear src points give an empty box and so an empty output with kOk.
int32_t qfmCreateImgByThreePts(hMemMgr mem, const QFM_IMAGE* pSrc, const qfmRect* pSrcRect, const int32_t src[6],
                               const int32_t dst[6], QFM_IMAGE* pOut, qfmRect* pOutRect, int32_t lFill, int32_t lMode) {
  if (!pSrc || !pSrcRect || !src || !dst || !pOut || !pOutRect) return fm::kNullArgument;
  qfmDeformRectByThreePts(pOutRect, pSrcRect, src, dst);
  // Only the left and top edges are clipped. A box from -10 to 90 becomes 0 to 90 and 90 wide, and
  // since the warp gets the clipped origin, the picture does not shift.
  pOutRect->left = std::max(pOutRect->left, 0);
  pOutRect->top = std::max(pOutRect->top, 0);
  const int32_t w = pOutRect->right - pOutRect->left, h = pOutRect->bottom - pOutRect->top;
  if (w <= 0 || h <= 0) {
    // A box wholly left of or above the image: an empty output, not a negative size.
    *pOut = {};
    pOut->u32Format = pSrc->u32Format;
    return fm::kOk;
  }
  if (const int32_t r = qfmImgCreate(mem, pOut, pSrc->u32Format, w, h); r != fm::kOk) return r;
  // The fill has to precede the warp, which skips pixels that map outside the source and so leaves
  // lFill showing there.
  qfmImgSet(pOut, lFill);
  return qfmDeformImgByThreePts(mem, pSrc, pSrcRect->left, pSrcRect->top, src, dst, pOut, pOutRect->left, pOutRect->top,
                                nullptr, lMode);
}

}  // extern "C"
