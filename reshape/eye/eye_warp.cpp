// The eye warps: each magnifies one eye region with the bubble model. A pixel at normalised offset (x, y) from
// the region's centre takes its value from (t x, t y), t rising linearly in r^2 from t(0.7) to 1 at the
// inscribed ellipse, outside which nothing is written. Luma is interpolated; chroma is copied from the sample's
// position, so U and V (and their order in every layout) are treated alike.
#include <cstddef>
#include <cstdint>

#include "portiva/reshape.h"
#include "reshape/eye/eye_warp.h"
#include "reshape/geometry/q15.h"
#include "reshape/sampling.h"

namespace portiva::reshape {
namespace {

constexpr int32_t kFloorQ15 = 22938;  // 0.7: the eye is magnified uniformly inside it

// t of the bubble map at squared radius r2.
constexpr int32_t BubbleScale(int32_t strength, int32_t r2) {
  // With strength 9830, the scale inside the floor is 6881 + 32768 - 9830 = 29819, about 0.91. At
  // r2 = kOne it is exactly kOne, so the warp joins the untouched pixels smoothly.
  const int32_t m = r2 > kFloorQ15 ? r2 : kFloorQ15;
  return Mul15(strength, m) + kOne - strength;
}

// Integer part and fraction of a Q30 product, as the warps split it: (u >> 15) & 0x7FFF and (u >> 15) >> 15.
struct Split {
  int32_t whole;
  int32_t fraction;
};
// The shift floors and the mask yields the matching positive fraction. An offset of -0.25 is -8192
// in Q15 and splits into whole -1 and fraction 24576, which is 0.75.
constexpr Split SplitQ30(int64_t u) {
  const auto q15 = static_cast<int32_t>(u >> 15);
  return {q15 >> 15, q15 & 0x7FFF};
}

// The right half of each row from the centre outwards, written into the column and its mirror w - j. `x0` is the
// normalised x of the centre column, `offset` what the source u subtracts before scaling.
template <class WritePair>
void WalkHalfRows(int32_t w, int32_t first_row, int32_t end_row, int32_t x0, int32_t offset, const BubbleSteps& s,
                  WritePair write) {
  const int32_t cx = w >> 1;
  for (int32_t r = first_row; r < end_row; ++r) {
    // y comes from the row number alone, so a walk may start at any row. Row 0 has y = -1 and ends
    // at once at the ellipse test.
    const int32_t y = -kOne + r * s.step_y;
    const int32_t y2 = Mul15(y, y);
    int64_t x = x0;
    for (int32_t j = cx; j < w - 1; ++j, x += s.step_x) {
      const int32_t r2 = y2 + Mul15(x, x);
      // Moving right, x only grows, so the rest of the row lies outside too and the loop can stop.
      if (r2 >= kOne) break;
      const int32_t t = BubbleScale(s.strength, r2);
      // Example: w = 100 gives a step of 656, and near the middle row column 60 has x = 328 + 10 *
      // 656 = 6888. A scale of 29819 makes that 6268; less the offset 328 and divided by the step,
      // it is about 9.05. Column 60 thus reads from about 59.05, nearer the centre.
      const Split u = SplitQ30(static_cast<int64_t>(Mul15(x, t) - offset) * s.inv_step_x);
      const Split v = SplitQ30(static_cast<int64_t>(Mul15(y, t) + kOne) * s.inv_step_y);
      write(r, j, cx + u.whole, u.fraction, v.whole, v.fraction);
    }
  }
}

}  // namespace

void WarpEyeThreePlane(const QSVL_OFFSCREEN& src, const QSVL_OFFSCREEN& dst, const BubbleSteps& s) {
  const int32_t w = src.i32Width, h = src.i32Height;
  const bool full_height = src.u32Format == QSVL_FMT_I422H;
  const LumaView in{src.ppu8Plane[0], src.pi32Pitch[0], w, h, LumaOrder::kPlanar};
  const LumaView out{dst.ppu8Plane[0], dst.pi32Pitch[0], w, h, LumaOrder::kPlanar};
  const int32_t chroma_w = w >> 1;
  // I422H has a chroma row for each luma row, while the other formats sent here have one for every
  // two.
  const int32_t chroma_h = full_height ? h : h >> 1;
  const auto copy_chroma = [&](int32_t dst_col, int32_t src_col, int32_t dst_row, int32_t src_row) {
    // Only the source position is clamped; the destination position comes from the walk. Both
    // chroma planes use the same position, so their order does not matter.
    src_col = Clamp(src_col, 0, chroma_w - 1);
    src_row = Clamp(src_row, 0, chroma_h - 1);
    for (int p = 1; p <= 2; ++p) {
      const uint8_t value = src.ppu8Plane[p][static_cast<ptrdiff_t>(src.pi32Pitch[p]) * src_row + src_col];
      dst.ppu8Plane[p][static_cast<ptrdiff_t>(dst.pi32Pitch[p]) * dst_row + dst_col] = value;
    }
  };
  // The last row is not walked and keeps what the destination held.
  WalkHalfRows(w, 0, h - 1, s.step_x >> 1, s.step_x >> 1, s,
               [&](int32_t r, int32_t j, int32_t c, int32_t fx, int32_t q, int32_t fy) {
                 out.At(j, r) = static_cast<uint8_t>(Bilinear(in, c, q, fx, fy));
                 out.At(w - j, r) = static_cast<uint8_t>(Bilinear(in, w - 1 - c, q, kOne - fx, fy));
                 // Chroma is written on odd rows only, once for each pair of luma rows. Within a
                 // row, two neighbouring j share a chroma column and the later one stands.
                 if ((r & 1) == 0) return;
                 const int32_t src_row = full_height ? q : q >> 1;
                 // The chroma column of the mirrored source. With w = 100 and c = 60 it is 30 +
                 // (-21 >> 1) = 19, which covers luma columns 38 and 39, and the mirror of 60 is
                 // 39.
                 const int32_t mirror_col = (c >> 1) + ((w - 2 * c - 1) >> 1);
                 // With full-height chroma, rows r - 1 and r both take the same source row;
                 // otherwise the loop runs once, for row r >> 1.
                 for (int32_t dst_row = full_height ? r - 1 : r >> 1; dst_row <= (full_height ? r : r >> 1);
                      ++dst_row) {
                   copy_chroma(j >> 1, c >> 1, dst_row, src_row);
                   copy_chroma((w - j) >> 1, mirror_col, dst_row, src_row);
                 }
               });
}

void WarpEyePacked(const QSVL_OFFSCREEN& src, const QSVL_OFFSCREEN& dst, const BubbleSteps& s) {
  const int32_t w = src.i32Width, h = src.i32Height;
  const LumaOrder order = LumaOrderOf(src.u32Format);
  const LumaView in{src.ppu8Plane[0], src.pi32Pitch[0], w, h, order};
  const LumaView out{dst.ppu8Plane[0], dst.pi32Pitch[0], w, h, order};
  // Destination pixel j (odd) takes the two chroma bytes that follow source pixel c, each into its own slot.
  const auto copy_chroma = [&](int32_t r, int32_t j, int32_t c, int32_t q) {
    // The odd pixel completes a two-pixel group, whose chroma bytes lie at 2j - 1 and 2j + 1. The
    // clamp to w - 2 keeps byte 2c + 3 inside the row.
    if ((j & 1) == 0) return;
    c = Clamp(c, 0, w - 2);
    const uint8_t* s_row = in.Row(Clamp(q, 0, h - 1));
    uint8_t* d_row = out.Row(r);
    const uint8_t first = s_row[2 * c + 1];
    const uint8_t second = s_row[2 * c + 3];
    // An even c starts a group, so its two bytes keep their order. An odd c starts with the
    // group's second chroma byte, so they swap: for j = 61 and c = 59, byte 119 goes to 123 and
    // byte 121 stays at 121.
    d_row[(c & 1) == 0 ? 2 * j - 1 : 2 * j + 1] = first;
    d_row[(c & 1) == 0 ? 2 * j + 1 : 2 * j - 1] = second;
  };
  WalkHalfRows(w, 0, h, s.step_x >> 1, s.step_x >> 1, s,
               [&](int32_t r, int32_t j, int32_t c, int32_t fx, int32_t q, int32_t fy) {
                 out.At(j, r) = static_cast<uint8_t>(Bilinear(in, c, q, fx, fy));
                 out.At(w - j, r) = static_cast<uint8_t>(Bilinear(in, w - 1 - c, q, kOne - fx, fy));
                 copy_chroma(r, j, c, q);
                 copy_chroma(r, w - j, w - 1 - c, q);
               });
}

}  // namespace portiva::reshape

using namespace portiva::reshape;

int32_t klvDistortEye_LPI422H(uint8_t* srcY, int32_t srcPitchY, uint8_t* srcUV, int32_t srcPitchUV, uint8_t* dstY,
                              int32_t dstPitchY, uint8_t* dstUV, int32_t dstPitchUV, int32_t w, uint32_t format,
                              int32_t firstRow, int32_t endRow, int32_t firstY, int32_t stepY, int32_t invStepY,
                              int32_t strength, int32_t stepX, int32_t invStepX) {
  (void)format;
  (void)firstY;  // the walk derives y from the row
  if (srcY == nullptr || dstY == nullptr || srcUV == nullptr || dstUV == nullptr) return 0;
  const int32_t h = endRow + 1;  // the region's rows: the walk never reads past the row below the last one
  const LumaView in{srcY, srcPitchY, w, h, LumaOrder::kPlanar};
  const LumaView out{dstY, dstPitchY, w, h, LumaOrder::kPlanar};
  const BubbleSteps s{strength, stepX, stepY, invStepX, invStepY};
  const auto pair = [&](int32_t dst_byte, int32_t src_byte, int32_t dst_row, int32_t src_row) {
    // Chroma bytes are interleaved, so the pair of column c starts at the even byte c & ~1. The
    // upper clamp leaves room for both of its bytes.
    src_byte = Clamp(src_byte & ~1, 0, (w - 2) & ~1);
    src_row = Clamp(src_row, 0, h - 1);
    const uint8_t* from = srcUV + static_cast<ptrdiff_t>(srcPitchUV) * src_row + src_byte;
    uint8_t* to = dstUV + static_cast<ptrdiff_t>(dstPitchUV) * dst_row + dst_byte;
    to[0] = from[0];
    to[1] = from[1];
  };
  // Both x arguments are zero here, so the centre column sits exactly at x = 0, not half a step
  // beside it.
  WalkHalfRows(w, firstRow, endRow, 0, 0, s, [&](int32_t r, int32_t j, int32_t c, int32_t fx, int32_t q, int32_t fy) {
    out.At(j, r) = static_cast<uint8_t>(Bilinear(in, c, q, fx, fy));
    out.At(w - j, r) = static_cast<uint8_t>(Bilinear(in, w - 1 - c, q, kOne - fx, fy));
    if ((r & 1) == 0) return;
    for (int32_t row = r - 1; row <= r; ++row) {
      pair(j & ~1, c & ~1, row, q);
      // The mask rounds negative differences down to even. With w = 100 and j = 61 the target is
      // 60 - 22 = 38, the pair that holds column w - j = 39.
      pair((j & ~1) + ((w - 2 * j) & ~1), (c & ~1) + ((w - 2 * c - 1) & ~1), row, q);
    }
  });
  return 0;
}

int32_t klvDistortEye_YUV_LP(uint8_t* srcY, int32_t srcPitchY, uint8_t* srcUV, int32_t srcPitchUV, uint8_t* dstY,
                             int32_t dstPitchY, uint8_t* dstUV, int32_t dstPitchUV, int32_t w, int32_t h,
                             uint32_t format, int32_t firstRow, int32_t endRow, int32_t firstY, int32_t stepY,
                             int32_t invStepY, int32_t strength, int32_t stepX, int32_t invStepX) {
  (void)format;
  if (srcY == nullptr || dstY == nullptr || srcUV == nullptr || dstUV == nullptr) return 0;
  const LumaView in{srcY, srcPitchY, w, h, LumaOrder::kPlanar};
  const LumaView out{dstY, dstPitchY, w, h, LumaOrder::kPlanar};
  const int32_t chroma_rows = h >> 1;
  const auto pair = [&](int32_t dst_byte, int32_t dst_row, int32_t src_byte, int32_t src_row) {
    src_byte = Clamp(src_byte & ~1, 0, (w - 2) & ~1);
    src_row = Clamp(src_row, 0, chroma_rows - 1);
    const uint8_t* from = srcUV + static_cast<ptrdiff_t>(srcPitchUV) * src_row + src_byte;
    uint8_t* to = dstUV + static_cast<ptrdiff_t>(dstPitchUV) * dst_row + dst_byte;
    to[0] = from[0];
    to[1] = from[1];
  };
  // y counts on from firstY instead of being derived from the row, so the two arguments must
  // describe the same row.
  int32_t y = firstY;
  for (int32_t r = firstRow; r < endRow; ++r, y += stepY) {
    const int32_t y2 = Mul15(y, y);
    int32_t x = -kOne;
    for (int32_t j = 0; j < w / 2; ++j, x += stepX) {
      const int32_t r2 = y2 + Mul15(x, x);
      // The walk runs from the left edge towards the centre, so later columns may still enter the
      // ellipse and the loop must go on.
      if (r2 >= kOne) continue;
      const int32_t t = BubbleScale(strength, r2);
      const auto u = static_cast<int32_t>((static_cast<int64_t>(Mul15(t, x) + kOne) * invStepX) >> 15);
      const auto v = static_cast<int32_t>((static_cast<int64_t>(Mul15(t, y) + kOne) * invStepY) >> 15);
      const int32_t c = u >> 15, fx = u & 0x7FFF;
      const int32_t q = v >> 15, fy = v & 0x7FFF;
      // The unsigned comparison also rejects negatives and accepts c from 1 to w - 2. Column 0 is
      // excluded because its mirror w - 1 would need a right neighbour at w.
      if (static_cast<uint32_t>(c - 1) < static_cast<uint32_t>(w - 2) &&
          static_cast<uint32_t>(q) < static_cast<uint32_t>(h - 1)) {
        // The sixteen samples of the four pixels lie inside the image: the clamps of Bilinear would change nothing.
        const uint8_t* a = in.Row(q);
        const uint8_t* b = in.Row(h - 2 - q);
        const ptrdiff_t p = srcPitchY;
        const int32_t m = w - 1 - c;
        out.At(j, r) = static_cast<uint8_t>(BlendBilinear(a[c], a[c + 1], a[c + p], a[c + p + 1], fx, fy));
        out.At(w - 1 - j, r) =
            static_cast<uint8_t>(BlendBilinear(a[m], a[m + 1], a[m + p], a[m + p + 1], kOne - fx, fy));
        // A vertical position p mirrors to h - 1 - p. With h = 80, row 20.25 becomes 58.75, which
        // is row h - 2 - 20 = 58 with fraction kOne - fy.
        out.At(w - 1 - j, h - 1 - r) =
            static_cast<uint8_t>(BlendBilinear(b[m], b[m + 1], b[m + p], b[m + p + 1], kOne - fx, kOne - fy));
        out.At(j, h - 1 - r) =
            static_cast<uint8_t>(BlendBilinear(b[c], b[c + 1], b[c + p], b[c + p + 1], fx, kOne - fy));
      } else {
        out.At(j, r) = static_cast<uint8_t>(Bilinear(in, c, q, fx, fy));
        out.At(w - 1 - j, r) = static_cast<uint8_t>(Bilinear(in, w - 1 - c, q, kOne - fx, fy));
        out.At(w - 1 - j, h - 1 - r) = static_cast<uint8_t>(Bilinear(in, w - 1 - c, h - 2 - q, kOne - fx, kOne - fy));
        out.At(j, h - 1 - r) = static_cast<uint8_t>(Bilinear(in, c, h - 2 - q, fx, kOne - fy));
      }
      if ((r & 1) == 0) continue;
      const int32_t col = c & ~1;
      const int32_t mirror_col = col + ((w - 2 * c - 1) & ~1);
      const int32_t row = q >> 1;
      // Example with h = 80: q = 20 gives 10 + (38 >> 1) = 29, the chroma row of luma row h - 2 -
      // q = 58. The mirrored destination row 39 - (r >> 1) agrees: r = 21 gives 29.
      const int32_t mirror_row = row + ((h - 2 * q - 2) >> 1);
      const int32_t dst_col = j & ~1;
      const int32_t dst_mirror_col = dst_col + ((w - 2 * j - 1) & ~1);
      const int32_t dst_row = r >> 1;
      const int32_t dst_mirror_row = ((h - 1) >> 1) - (r >> 1);
      pair(dst_col, dst_row, col, row);
      pair(dst_mirror_col, dst_row, mirror_col, row);
      pair(dst_mirror_col, dst_mirror_row, mirror_col, mirror_row);
      pair(dst_col, dst_mirror_row, col, mirror_row);
    }
  }
  return 0;
}

int32_t klvDistortEye_YUV_LP_Offline(uint8_t* srcY, int32_t srcPitchY, uint8_t* srcUV, int32_t srcPitchUV,
                                     uint8_t* dstY, int32_t dstPitchY, uint8_t* dstUV, int32_t dstPitchUV, int32_t w,
                                     int32_t h, int32_t firstRow, int32_t endRow, int32_t strengthY, int32_t strengthX,
                                     int16_t* table, int16_t* starts, int16_t* ends, int32_t cols, int32_t rows) {
  if (srcY == nullptr || srcUV == nullptr || table == nullptr || w < 2 || h < 2 || cols < 2 || rows < 2) return 0;
  // Without a destination luma plane, both output planes are replaced by the source planes and a
  // dstUV that was passed is ignored.
  if (dstY == nullptr) {
    dstY = srcY, dstPitchY = srcPitchY, dstUV = srcUV, dstPitchUV = srcPitchUV;
  }
  const LumaView in{srcY, srcPitchY, w, h, LumaOrder::kPlanar};
  const LumaView out{dstY, dstPitchY, w, h, LumaOrder::kPlanar};
  // The table holds rows * cols horizontal displacements, followed by as many vertical ones.
  const int16_t* vertical = table + static_cast<ptrdiff_t>(rows) * cols;
  const int32_t col_step = ((cols - 1) << 15) / w;
  const int32_t row_step = ((rows - 1) << 15) / h;
  const int32_t pixels_per_col = ((w - 1) << 15) / cols;
  // Pixels moved by a displacement of 1.0. Strength 9830 at w = 100 gives 14. The value is kept in
  // 16 bits, so strength times half the side must fit there.
  const auto amp_x = static_cast<int16_t>(Mul15(strengthX, w >> 1));
  const auto amp_y = static_cast<int16_t>(Mul15(strengthY, h >> 1));
  // The starting table row is derived from firstRow, which lets a band begin anywhere in the
  // region.
  int32_t row_pos = ((firstRow << 15) / h) * (rows - 1);
  for (int32_t r = firstRow; r < endRow; ++r, row_pos += row_step) {
    // The table is read at the floored row and column, without interpolation between its entries.
    const int32_t k = Clamp(row_pos >> 15, 0, rows - 1);
    int32_t a = 0;
    int32_t b = ((pixels_per_col * (cols - 1)) >> 15);
    // Start and end are table columns, scaled here to pixels. With w = 100 and cols = 11 a table
    // column spans 9 pixels, so 2 and 9 become 18 and 81. Pixels outside the range are not
    // written.
    if (starts != nullptr && ends != nullptr) {
      a = (starts[k] * pixels_per_col) >> 15;
      b = (ends[k] * pixels_per_col) >> 15;
    }
    b = b > w ? w : b;
    int32_t col_pos = a * col_step;
    for (int32_t j = a; j < b; ++j, col_pos += col_step) {
      const int32_t n = Clamp(col_pos >> 15, 0, cols - 1);
      const int32_t dx = table[static_cast<ptrdiff_t>(k) * cols + n];
      const int32_t dy = vertical[static_cast<ptrdiff_t>(k) * cols + n];
      const int32_t hx = dx * amp_x;
      const int32_t vy = amp_y * dy;
      const int32_t sc = j + static_cast<int16_t>(hx >> 15);
      const int32_t sr = r + static_cast<int16_t>(vy >> 15);
      // The next eight bits below the whole pixel, consistent with the floor above. With amplitude
      // 14, an entry of -8192 moves by -3.5 pixels: whole part -4 and fraction 128 of 256.
      const int32_t fx = (hx >> 7) & 255;
      const int32_t fy = (vy >> 7) & 255;
      int32_t top = 0, bottom = 0;
      if (static_cast<uint32_t>(sc) < static_cast<uint32_t>(w - 1) &&
          static_cast<uint32_t>(sr) < static_cast<uint32_t>(h - 1)) {
        // All four samples inside the image: the clamps of Read would change nothing.
        const uint8_t* p = in.Row(sr) + sc;
        top = Lerp8(p[0], p[1], fx);
        bottom = Lerp8(p[srcPitchY], p[srcPitchY + 1], fx);
      } else {
        top = Lerp8(in.Read(sc, sr), in.Read(sc + 1, sr), fx);
        bottom = Lerp8(in.Read(sc, sr + 1), in.Read(sc + 1, sr + 1), fx);
      }
      out.At(j, r) = static_cast<uint8_t>(Lerp8(top, bottom, fy));
      if ((r & 1) != 0 && (j & 1) != 0) {
        // Adds half the vertical displacement, floored, to the chroma row: r = 21 and sr = 17 give
        // 10 - 2 = 8. The odd row and column test above makes this run once for each two-by-two
        // block.
        const int32_t src_row = Clamp((r >> 1) + ((sr - r) >> 1), 0, (h >> 1) - 1);
        const int32_t src_byte = Clamp(sc & ~1, 0, (w - 2) & ~1);
        const uint8_t* from = srcUV + static_cast<ptrdiff_t>(srcPitchUV) * src_row + src_byte;
        uint8_t* to = dstUV + static_cast<ptrdiff_t>(dstPitchUV) * (r >> 1) + (j & ~1);
        to[0] = from[0];
        to[1] = from[1];
      }
    }
  }
  return 0;
}
