// One template serves every analytic slim-face row kernel: the packed, three-plane and two-plane layouts, each
// orientation class, one or two axes, and linear, bilinear or nearest sampling. A call handles the row r of the
// lower half and its mirror h - 1 - r, and in both the column j right of the centre and its mirror w - j, from
// one evaluation of the displacement profile.
//
// Orientation 3 is orientation 2 with the two column factors exchanged; orientation 4 is orientation 1 with the
// two row factors exchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "portiva/reshape.h"
#include "reshape/geometry/q15.h"
#include "reshape/sampling.h"

namespace portiva::reshape::slim {

enum class Profile { kPlain, kFloored };
enum class Axes { kHorizontal, kVertical, kBoth };
enum class Sampling { kLinear, kBilinear, kNearest };
// Where chroma lives and which writes carry it.
enum class Chroma { kPacked, kPlanar420, kPlanar422, kPairs420, kPairs422 };

constexpr int32_t kRowFactorQ15 = 19661;  // 0.6: the pull at the centre row
constexpr int32_t kFloorQ15 = 19661;

// Falloff t and the squared radius the vertical term uses.
struct Falloff {
  int32_t t;
  int32_t floored_r2;
};
template <Profile kProfile>
constexpr Falloff FalloffAt(int32_t x2, int32_t y2) {
  const int32_t r2 = x2 + y2;
  int32_t floored = r2 > kFloorQ15 ? r2 : kFloorQ15;
  if (y2 <= 1746 && x2 >= 6555 && x2 < 9830) floored += (9830 - x2) >> 1;
  return {kProfile == Profile::kPlain ? kOne - r2 : kOne - floored, floored};
}

// A Q15 position split into its whole part and fraction (arithmetic shift).
struct Position {
  int32_t whole;
  int32_t fraction;
};
constexpr Position Split(int32_t q15) { return {q15 >> 15, q15 & 0x7FFF}; }

struct Planes {
  LumaView luma;
  uint8_t* chroma = nullptr;   // plane 1 (interleaved pairs, or U)
  uint8_t* chroma2 = nullptr;  // plane 2 (V) of the three-plane layouts
  int32_t chroma_pitch = 0;
};

// `order` is the layout's luma order, LumaOrderOf(row.u32Format), given as a constant so that every read and write of
// a row kernel addresses its pixels without a switch on the order.
inline Planes ReadPlanes(const KLV_SLIM_ROW& row, LumaOrder order) {
  Planes p;
  p.luma = LumaView{row.pSrcY, row.lSrcPitchY, row.lWidth, row.lHeight, order};
  p.chroma = row.pSrcUV, p.chroma2 = row.pSrcV, p.chroma_pitch = row.lSrcPitchUV;
  return p;
}
inline Planes WritePlanes(const KLV_SLIM_ROW& row, LumaOrder order) {
  if (row.pDstY == nullptr) return ReadPlanes(row, order);
  Planes p;
  p.luma = LumaView{row.pDstY, row.lDstPitchY, row.lWidth, row.lHeight, order};
  p.chroma = row.pDstUV, p.chroma2 = row.pDstV, p.chroma_pitch = row.lDstPitchUV;
  return p;
}

// Luma of the position (X, Y), both Q15, by the kernel's sampling along its axes.
template <Axes kAxes, Sampling kSampling>
inline int32_t SampleLuma(const LumaView& v, int32_t X, int32_t Y, int32_t column, int32_t row) {
  const Position px = Split(X), py = Split(Y);
  if constexpr (kSampling == Sampling::kNearest) {
    return v.Read(kAxes == Axes::kVertical ? column : px.whole, kAxes == Axes::kHorizontal ? row : py.whole);
  } else if constexpr (kAxes == Axes::kHorizontal) {
    return LinearX(v, px.whole, px.fraction, row);
  } else if constexpr (kAxes == Axes::kVertical) {
    return LinearY(v, column, py.whole, py.fraction);
  } else {
    return Bilinear(v, px.whole, py.whole, px.fraction, py.fraction);
  }
}

// The horizontal form of SampleLuma on a row already chosen: the same clamped columns, in 32 bits, which hold every
// term (a byte difference times a Q15 fraction).
template <Sampling kSampling>
inline int32_t SampleAlongRow(const uint8_t* row, LumaOrder order, int32_t w, int32_t X) {
  const Position px = Split(X);
  const int32_t p0 = row[LumaOffset(order, Clamp(px.whole, 0, w - 1))];
  if constexpr (kSampling == Sampling::kNearest) return p0;
  const int32_t p1 = row[LumaOffset(order, Clamp(px.whole + 1, 0, w - 1))];
  return (px.fraction * (p1 - p0) + (p0 << 15)) >> 15;
}

// Chroma of the written pixel (column, row) copied from the chroma cell of its integer source pixel (sx, sy).
template <Chroma kChroma, Axes kAxes>
inline void CopyChroma(const Planes& in, const Planes& out, int32_t w, int32_t h, int32_t column, int32_t row,
                       int32_t sx, int32_t sy) {
  sx = Clamp(sx, 0, w - 1);
  sy = Clamp(sy, 0, h - 1);
  if constexpr (kChroma == Chroma::kPacked) {
    // Bytes 2s - 1 and 2s + 1 for an odd pixel s, 2s + 1 and 2s + 3 for an even one; to pixel column's pair (odd
    // columns) in the row and the row below it.
    const int32_t s = (sx & 1) != 0 ? sx : (sx + 1 < w ? sx + 1 : sx - 1);
    const uint8_t* from = in.luma.Row(sy);
    for (int32_t r = row; r <= row + 1 && r < h; ++r) {
      uint8_t* to = out.luma.Row(r);
      to[2 * column - 1] = from[2 * s - 1];
      to[2 * column + 1] = from[2 * s + 1];
    }
  } else if constexpr (kChroma == Chroma::kPlanar420 || kChroma == Chroma::kPlanar422) {
    const bool tall = kChroma == Chroma::kPlanar422;
    const int32_t offset = sy - row;
    const int32_t rows = tall ? h : h >> 1;
    const int32_t to_row = tall ? row : row >> 1;
    const int32_t from_row = Clamp(to_row + (tall ? offset : offset >> 1), 0, rows - 1);
    const int32_t from_col = Clamp(sx >> 1, 0, (w >> 1) - 1);
    const auto copy = [&](const uint8_t* from, uint8_t* to) {
      const uint8_t value = from[static_cast<ptrdiff_t>(in.chroma_pitch) * from_row + from_col];
      to[static_cast<ptrdiff_t>(out.chroma_pitch) * to_row + (column >> 1)] = value;
      if (tall && to_row + 1 < rows)
        to[static_cast<ptrdiff_t>(out.chroma_pitch) * (to_row + 1) + (column >> 1)] = value;
    };
    copy(in.chroma, out.chroma);
    copy(in.chroma2, out.chroma2);
  } else {
    const bool tall = kChroma == Chroma::kPairs422;
    const int32_t rows = tall ? h : h >> 1;
    const int32_t to_row = tall ? row : row >> 1;
    // 4:2:0: the one-axis vertical kernels take the chroma row of the integer source row; the two-axis ones, as the
    // three-plane kernels do, move the written row's chroma row by half the row offset, which for an odd row is one
    // chroma row higher whenever the source row is even. Along a row both are the row's own chroma row.
    const int32_t chroma_row = kAxes == Axes::kVertical ? sy >> 1 : to_row + ((sy - row) >> 1);
    const int32_t from_row = Clamp(tall ? sy : chroma_row, 0, rows - 1);
    const int32_t from_byte = Clamp(sx & ~1, 0, (w - 2) & ~1);
    const uint8_t* from = in.chroma + static_cast<ptrdiff_t>(in.chroma_pitch) * from_row + from_byte;
    for (int32_t r = to_row; r <= to_row + (tall ? 1 : 0) && r < rows; ++r) {
      uint8_t* to = out.chroma + static_cast<ptrdiff_t>(out.chroma_pitch) * r + (column & ~1);
      to[0] = from[0];
      to[1] = from[1];
    }
  }
}

// Two-plane 4:2:0 analytic rows interpolate chroma: sample m sits at luma column 2m + 1 and takes half the luma
// fraction. `s` and `f` are the integer source column and fraction of the column j; the mirror column w - j
// reflects them. Both bytes of the pair blend the same two pairs, L and H, by the same weight: for an odd s from
// L's value up, for an even one from the pairs' mean. Every term fits 32 bits (bytes times a Q15 weight).
// The chroma rows a luma row reads and writes.
struct ChromaRows {
  const uint8_t* in;
  uint8_t* out;
};
inline ChromaRows ChromaRowsOf(const Planes& in, const Planes& out, int32_t h, int32_t row) {
  const int32_t rows = h >> 1;
  return {in.chroma + static_cast<ptrdiff_t>(in.chroma_pitch) * Clamp(row >> 1, 0, rows - 1),
          out.chroma + static_cast<ptrdiff_t>(out.chroma_pitch) * (row >> 1)};
}

inline void InterpolateChromaPair(const ChromaRows& chroma, int32_t w, int32_t column, int32_t s, int32_t f,
                                  bool mirror) {
  const uint8_t* q = chroma.in;
  uint8_t* to = chroma.out + (column & ~1);
  const int32_t last = (w - 2) & ~1;
  const bool odd = (s & 1) != 0;
  int32_t low = 0, weight = f;
  if (!mirror) {
    low = odd ? s - 1 : s - 2;
  } else {
    low = (w - 1 - s) & ~1;
    weight = kOne - f;
  }
  const uint8_t* L = q + Clamp(low, 0, last);
  const uint8_t* H = q + Clamp(low + 2, 0, last);
  for (int b = 0; b < 2; ++b) {
    const int32_t l = L[b], u = H[b];
    const int32_t value = ((u - l) * weight + (odd ? l << 16 : (l + u) << 15)) >> 16;
    to[b] = static_cast<uint8_t>(Clamp(value, 0, 255));
  }
}

// Whether the call for row r writes chroma, and for which columns.
template <Chroma kChroma>
constexpr bool CallWritesChroma(int32_t r, int32_t h) {
  if constexpr (kChroma == Chroma::kPacked) return (r & 1) == 0;  // the Second kernels
  return ((h - 1 - r) & 1) != 0;
}
template <Chroma kChroma>
constexpr bool ColumnTakesChroma(int32_t column) {
  return kChroma == Chroma::kPlanar420 || kChroma == Chroma::kPlanar422 || kChroma == Chroma::kPairs422 ||
         (column & 1) != 0;
}

template <Profile kProfile, Axes kAxes, Sampling kSampling, Chroma kChroma, LumaOrder kOrder>
void ProcessRowInOrder(const KLV_SLIM_ROW& row) {
  const int32_t w = row.lWidth, h = row.lHeight, r = row.lRow, y = row.lY;
  const int32_t orient = row.lOrient;
  if (orient < 1 || orient > 4 || r < 0 || r >= h) return;
  const Planes in = ReadPlanes(row, kOrder);
  const Planes out = WritePlanes(row, kOrder);
  const int32_t cx = w >> 1, cy = h >> 1;
  const int32_t mirror = h - 1 - r;
  const int32_t y2 = Mul15(y, y);
  const int32_t k = Mul15(y - row.lStepY, row.lInvStepY);
  const int32_t pix = Mul15(row.lStepX, row.lInvStepX);
  const bool horizontal_main = orient == 1 || orient == 4;
  const int32_t A = row.lStrengthA, B = row.lStrengthB;
  // Orientation 1 or 4: the row factors (0.6 +- y/2) A w/2; orientation 2 or 3: the vertical amplitude y B h/2.
  const int32_t p_plus = Mul15(Mul15(kRowFactorQ15 + (y >> 1), A), row.lInvStepX);
  const int32_t p_minus = Mul15(Mul15(kRowFactorQ15 + ((-y) >> 1), A), row.lInvStepX);
  const int32_t p_row = orient == 1 ? p_plus : p_minus;
  const int32_t p_mirror = orient == 1 ? p_minus : p_plus;
  const int32_t yB = Mul15(y, B);
  const int32_t a = Mul15(yB, row.lInvStepY);
  const bool chroma_call = CallWritesChroma<kChroma>(r, h);
  // Both rows lie inside the image, so the rows a horizontal sample reads and the rows written are known here.
  const uint8_t* const read_rows[2] = {in.luma.Row(r), in.luma.Row(mirror)};
  uint8_t* const written_rows[2] = {out.luma.Row(r), out.luma.Row(mirror)};
  constexpr bool kInterpolated =
      kChroma == Chroma::kPairs420 && kAxes == Axes::kHorizontal && kSampling == Sampling::kLinear;
  ChromaRows chroma_rows[2] = {};
  if constexpr (kInterpolated) {
    if (chroma_call) chroma_rows[0] = ChromaRowsOf(in, out, h, r), chroma_rows[1] = ChromaRowsOf(in, out, h, mirror);
  }
  // The loop's bounds and step in locals: a byte written through a row pointer could be the record itself, and its
  // fields would be read again after every write.
  const int32_t end_column = row.lEndCol < w - 1 ? row.lEndCol : w - 1;
  const int32_t step_x = row.lStepX;
  int64_t x = row.lFirstX;
  for (int32_t j = row.lFirstCol; j < end_column; ++j, x += step_x) {
    const auto xi = static_cast<int32_t>(x);
    const int32_t x2 = Mul15(xi, xi);
    if (x2 + y2 >= kOne) break;
    const Falloff f = FalloffAt<kProfile>(x2, y2);
    const int32_t q = Mul15(xi, f.t);
    const int32_t hoff = (j - cx) * pix;
    const int32_t base_x = (cx << 15) + hoff;
    const int32_t base_y = (cy << 15) + k;
    // Source positions of (r, j), (r, w - j), (mirror, j), (mirror, w - j).
    int32_t X[4], Y[4];
    if (horizontal_main) {
      const int32_t xr = base_x + Mul15(q, p_row);
      const int32_t xm = base_x + Mul15(q, p_mirror);
      X[0] = xr, X[1] = (w << 15) - xr, X[2] = xm, X[3] = (w << 15) - xm;
      const int32_t yr = kAxes == Axes::kBoth ? base_y + yB - Mul15(f.floored_r2, yB) : r << 15;
      Y[0] = Y[1] = yr;
      Y[2] = Y[3] = ((h - 1) << 15) - yr;
    } else {
      const int32_t va = k + Mul15(kRowFactorQ15 + (xi >> 1), Mul15(f.t, a));
      const int32_t vb = va - Mul15(q, a);
      const int32_t vj = orient == 2 ? va : vb;
      const int32_t vm = orient == 2 ? vb : va;
      Y[0] = (cy << 15) + vj, Y[1] = (cy << 15) + vm;
      Y[2] = ((h - 1) << 15) - Y[0], Y[3] = ((h - 1) << 15) - Y[1];
      const int32_t xs = kAxes == Axes::kBoth ? base_x + Mul15(q, A) : j << 15;
      X[0] = X[2] = xs;
      X[1] = X[3] = (w << 15) - xs;
    }
    const int32_t cols[4] = {j, w - j, j, w - j};
    const int32_t rows[4] = {r, r, mirror, mirror};
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
      if constexpr (kAxes == Axes::kHorizontal) {
        values[i] = SampleAlongRow<kSampling>(read_rows[i >> 1], kOrder, w, X[i]);
      } else {
        values[i] = SampleLuma<kAxes, kSampling>(in.luma, X[i], Y[i], cols[i], rows[i]);
      }
    }
    for (int i = 0; i < 4; ++i) {
      written_rows[i >> 1][LumaOffset(kOrder, cols[i])] = static_cast<uint8_t>(values[i]);
      if (!chroma_call || !ColumnTakesChroma<kChroma>(cols[i])) continue;
      if constexpr (kInterpolated) {
        const int32_t own = i & 2;  // the column j of the same row
        InterpolateChromaPair(chroma_rows[i >> 1], w, cols[i], X[own] >> 15, X[own] & 0x7FFF, (i & 1) != 0);
      } else {
        CopyChroma<kChroma, kAxes>(in, out, w, h, cols[i], rows[i], X[i] >> 15, Y[i] >> 15);
      }
    }
  }
}

// The luma order is decided once per row, not per pixel.
template <Profile kProfile, Axes kAxes, Sampling kSampling, Chroma kChroma>
void ProcessRow(const KLV_SLIM_ROW& row) {
  switch (LumaOrderOf(row.u32Format)) {
    case LumaOrder::kYuyv:
      return ProcessRowInOrder<kProfile, kAxes, kSampling, kChroma, LumaOrder::kYuyv>(row);
    case LumaOrder::kY1vy0u:
      return ProcessRowInOrder<kProfile, kAxes, kSampling, kChroma, LumaOrder::kY1vy0u>(row);
    default:
      return ProcessRowInOrder<kProfile, kAxes, kSampling, kChroma, LumaOrder::kPlanar>(row);
  }
}

}  // namespace portiva::reshape::slim
