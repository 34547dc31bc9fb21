/*
 * Converts whole images between B,G,R bytes and the YUV layouts, and 3-byte pixels to RGB565, back
 * again, or to swapped red and blue. EncodeBgr and DecodeToBgr sort the layout into one of four
 * families through FamilyOf, and each family has its own encoding and decoding loop. These loops
 * only locate bytes: the colour arithmetic is in the per-pixel functions of core/colour.h, while
 * Reduce merges the chroma of neighbouring pixels during encoding. Nothing is kept between calls
 * and no pointer, size or pitch is checked, so the caller must supply the planes the layout uses,
 * large enough for the image.
 */
#include "core/colour.h"

#include <cstddef>

namespace portiva::core {
namespace {

struct Chroma {
  uint8_t u, v;
};

// Takes the bytes in B,G,R order but passes them as r, g, b, the parameter order of EncodeQ15.
YuvQ15 EncodeBgrAt(const uint8_t* bgr) { return EncodeQ15(bgr[2], bgr[1], bgr[0]); }

void StoreBgr(uint8_t* bgr, Rgb8 rgb) {
  bgr[0] = rgb.b;
  bgr[1] = rgb.g;
  bgr[2] = rgb.r;
}

// The row number is widened before the multiplication so that the offset is formed in pointer
// width: on a 64-bit target, row 50000 at pitch 50000 lies 2.5 billion bytes in, beyond int32_t.
uint8_t* RowOf(uint8_t* base, int32_t pitch, int32_t y) { return base + static_cast<ptrdiff_t>(y) * pitch; }
const uint8_t* RowOf(const uint8_t* base, int32_t pitch, int32_t y) { return base + static_cast<ptrdiff_t>(y) * pitch; }

// The families differ in how far chroma is shared: by no other pixel, by a pair inside a 4-byte
// group, by a pair inside a group of eight pixels, or by a pair or 2x2 block with chroma in planes
// of its own.
enum class Family { kPerPixel, kPackedPairs, kGroupsOfEight, kSubsampled };

Family FamilyOf(YuvLayout layout) {
  if (layout == YuvLayout::kYuv || layout == YuvLayout::kGray || layout == YuvLayout::kYuv444Planar) {
    return Family::kPerPixel;
  }
  if (IsPackedPair(layout)) return Family::kPackedPairs;
  if (layout == YuvLayout::kY8u4v4) return Family::kGroupsOfEight;
  // A layout not tested above ends here, so a new one needs its own test unless its chroma has
  // half width and separate planes. HalfWidthChroma then treats it as three planes with one row
  // per chroma row unless it is named there too.
  return Family::kSubsampled;
}

// The chroma of a layout whose chroma has half the width: in a plane of pairs (U first, or V first) or in two
// planes, for one row (4:2:2) or for two (4:2:0).
struct HalfWidthChroma {
  bool pairs;
  int32_t u_at;  // byte of U in a pair
  // Luma rows that share one chroma row; also the step of the row loops that use this struct.
  int32_t rows;

  explicit HalfWidthChroma(YuvLayout layout)
      : pairs(layout == YuvLayout::kYuv422Lp || layout == YuvLayout::kYuv420Lp || layout == YuvLayout::kYuv420Vu),
        u_at(layout == YuvLayout::kYuv420Vu ? 1 : 0),
        rows(layout == YuvLayout::kYuv420Lp || layout == YuvLayout::kYuv420Vu || layout == YuvLayout::kYuv420Planar
                 ? 2
                 : 1) {}
};

// Reduces the chroma of 2 (pair) or 4 (block) pixels by one rule.
template <int kCount>
Chroma Reduce(const YuvQ15 (&pixels)[kCount], Rounding rounding) {
  // The shift divides by the pixel count as well as by 2^15: 2^16 for the sum of two terms, 2^17
  // for four. The two rules can differ by one: terms 13107 and 16384 averaged first give (29491 +
  // 32768) >> 16 = 0, so 128, while rounded one by one they give 128 and 129, whose mean rounds up
  // to 129.
  constexpr int kShift = kCount == 2 ? 16 : 17;
  if (rounding == Rounding::kAfterAveraging) {
    int32_t u = 0;
    int32_t v = 0;
    for (const YuvQ15& p : pixels) {
      u += p.u_q15;
      v += p.v_q15;
    }
    return {ChromaByte(u, kShift), ChromaByte(v, kShift)};
  }
  int32_t u = 0;
  int32_t v = 0;
  for (const YuvQ15& p : pixels) {
    u += ChromaByte(p.u_q15, 15);
    v += ChromaByte(p.v_q15, 15);
  }
  // Adding half the count rounds a tie upwards, for two bytes as for four.
  return {static_cast<uint8_t>((u + kCount / 2) / kCount), static_cast<uint8_t>((v + kCount / 2) / kCount)};
}

// ---- Encoders --------------------------------------------------------------------------------------------------

void EncodePerPixel(const uint8_t* bgr, int32_t bgr_pitch, const YuvPlanes& out, int32_t width, int32_t height,
                    YuvLayout layout) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = RowOf(bgr, bgr_pitch, y);
    uint8_t* luma = RowOf(out.plane[0], out.pitch[0], y);
    for (int32_t x = 0; x < width; ++x, in += 3) {
      const Yuv8 p = EncodePixel(in[2], in[1], in[0]);
      // Gray drops the chroma that was computed and never touches planes 1 and 2, so they may be
      // null for it.
      if (layout == YuvLayout::kGray) {
        luma[x] = p.y;
      } else if (layout == YuvLayout::kYuv) {
        luma[3 * x] = p.y;
        luma[3 * x + 1] = p.u;
        luma[3 * x + 2] = p.v;
      } else {
        luma[x] = p.y;
        RowOf(out.plane[1], out.pitch[1], y)[x] = p.u;
        RowOf(out.plane[2], out.pitch[2], y)[x] = p.v;
      }
    }
  }
}

// Both pixels are read and encoded before their group is stored, and a 4-byte group never runs
// ahead of its 6-byte source, so a row can be encoded over itself.
void EncodePackedPairs(const uint8_t* bgr, int32_t bgr_pitch, const YuvPlanes& out, int32_t width, int32_t height,
                       PairOffsets at) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = RowOf(bgr, bgr_pitch, y);
    uint8_t* group = RowOf(out.plane[0], out.pitch[0], y);
    for (int32_t pair = 0; pair < width / 2; ++pair, in += 6, group += 4) {
      const YuvQ15 pixels[2] = {EncodeBgrAt(in), EncodeBgrAt(in + 3)};
      const Chroma c = Reduce(pixels, Rounding::kBeforeAveraging);
      group[at.y0] = pixels[0].y;
      group[at.y1] = pixels[1].y;
      group[at.u] = c.u;
      group[at.v] = c.v;
    }
  }
}

// The output must not overlay the input: pair 0 already stores its chroma at bytes 8 and 12 of the
// group, where an input at the same address still holds pixels of pairs 1 and 2.
void EncodeY8u4v4(const uint8_t* bgr, int32_t bgr_pitch, const YuvPlanes& out, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = RowOf(bgr, bgr_pitch, y);
    uint8_t* group = RowOf(out.plane[0], out.pitch[0], y);
    for (int32_t g = 0; g < width / kY8u4v4GroupPixels; ++g, group += kY8u4v4GroupBytes) {
      for (int32_t pair = 0; pair < 4; ++pair, in += 6) {
        const YuvQ15 pixels[2] = {EncodeBgrAt(in), EncodeBgrAt(in + 3)};
        const Chroma c = Reduce(pixels, Rounding::kAfterAveraging);
        // A group is eight luma bytes, then four U, then four V: pair 3 writes luma at 6 and 7, U
        // at 11 and V at 15.
        group[2 * pair] = pixels[0].y;
        group[2 * pair + 1] = pixels[1].y;
        group[8 + pair] = c.u;
        group[12 + pair] = c.v;
      }
    }
  }
}

// Two-plane and three-plane layouts with chroma of half width.
void EncodeSubsampled(const uint8_t* bgr, int32_t bgr_pitch, const YuvPlanes& out, int32_t width, int32_t height,
                      YuvLayout layout, Rounding rounding) {
  const HalfWidthChroma chroma(layout);
  const bool block = chroma.rows == 2;
  const bool pairs = chroma.pairs;
  const int32_t u_at = chroma.u_at;
  const int32_t rows = chroma.rows;
  // Only complete row groups are entered: with height 5 and two rows a step, y takes 0 and 2, and
  // row 4 keeps its old luma and has no chroma written.
  for (int32_t y = 0; y + rows <= height; y += rows) {
    const int32_t chroma_row = block ? y / 2 : y;
    uint8_t* u_row = RowOf(out.plane[1], out.pitch[1], chroma_row);
    uint8_t* v_row = pairs ? u_row : RowOf(out.plane[2], out.pitch[2], chroma_row);
    for (int32_t x = 0; x + 2 <= width; x += 2) {
      // With one row a step only entries 0 and 1 are filled, so 2 and 3 must not be read in that
      // case.
      YuvQ15 pixels[4];
      for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* in = RowOf(bgr, bgr_pitch, y + r) + 3 * x;
        uint8_t* luma = RowOf(out.plane[0], out.pitch[0], y + r) + x;
        pixels[2 * r] = EncodeBgrAt(in);
        pixels[2 * r + 1] = EncodeBgrAt(in + 3);
        luma[0] = pixels[2 * r].y;
        luma[1] = pixels[2 * r + 1].y;
      }
      Chroma c{};
      if (block) {
        // Reduce takes its pixel count, and with it the divisor, from the array type, hence the
        // separate arrays of four and two.
        const YuvQ15 four[4] = {pixels[0], pixels[1], pixels[2], pixels[3]};
        c = Reduce(four, rounding);
      } else {
        const YuvQ15 two[2] = {pixels[0], pixels[1]};
        c = Reduce(two, rounding);
      }
      if (pairs) {
        // x is even and a chroma pair takes two bytes for two pixels, so x is also the byte offset
        // of the pair. With u_at 1, V goes to x and U to x + 1.
        u_row[x + u_at] = c.u;
        v_row[x + 1 - u_at] = c.v;
      } else {
        u_row[x / 2] = c.u;
        v_row[x / 2] = c.v;
      }
    }
  }
}

// ---- Decoders --------------------------------------------------------------------------------------------------

void DecodePerPixel(const ConstYuvPlanes& in, uint8_t* bgr, int32_t bgr_pitch, int32_t width, int32_t height,
                    YuvLayout layout) {
  // Must not be called for kGray: any layout but kYuv takes the branch that reads planes 1 and 2.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* luma = RowOf(in.plane[0], in.pitch[0], y);
    uint8_t* out = RowOf(bgr, bgr_pitch, y);
    for (int32_t x = 0; x < width; ++x, out += 3) {
      if (layout == YuvLayout::kYuv) {
        StoreBgr(out, DecodePixel(luma[3 * x], luma[3 * x + 1], luma[3 * x + 2]));
      } else {
        StoreBgr(out,
                 DecodePixel(luma[x], RowOf(in.plane[1], in.pitch[1], y)[x], RowOf(in.plane[2], in.pitch[2], y)[x]));
      }
    }
  }
}

void DecodePackedPairs(const ConstYuvPlanes& in, uint8_t* bgr, int32_t bgr_pitch, int32_t width, int32_t height,
                       PairOffsets at) {
  // Rows run from the last to the first for the same in-place use. It holds when both images start
  // at one address and bgr_pitch is at least the input pitch, because row y is then written at or
  // beyond the end of the rows still to be read.
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = RowOf(in.plane[0], in.pitch[0], y);
    uint8_t* out = RowOf(bgr, bgr_pitch, y);
    for (int32_t pair = width / 2 - 1; pair >= 0; --pair) {
      // The walk runs backwards so that a pair can be decoded over its own bytes; the first pixel written overlaps
      // the group of the first two pairs, so the group is read whole before either pixel is stored.
      const uint8_t* group = row + 4 * pair;
      const uint8_t y0 = group[at.y0], y1 = group[at.y1], u = group[at.u], v = group[at.v];
      StoreBgr(out + 6 * pair, DecodePixel(y0, u, v));
      StoreBgr(out + 6 * pair + 3, DecodePixel(y1, u, v));
    }
  }
}

void DecodeY8u4v4(const ConstYuvPlanes& in, uint8_t* bgr, int32_t bgr_pitch, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* group = RowOf(in.plane[0], in.pitch[0], y);
    uint8_t* out = RowOf(bgr, bgr_pitch, y);
    // Rounded down to whole groups: width 21 converts 16 pixels, and the last 5 output pixels keep
    // their old bytes.
    const int32_t converted = width / kY8u4v4GroupPixels * kY8u4v4GroupPixels;
    for (int32_t x = 0; x < converted; ++x, out += 3) {
      const uint8_t* g = group + kY8u4v4GroupBytes * (x / kY8u4v4GroupPixels);
      StoreBgr(out, DecodePixel(g[Y8u4v4LumaOffset(x)], g[Y8u4v4UOffset(x)], g[Y8u4v4VOffset(x)]));
    }
  }
}

void DecodeSubsampled(const ConstYuvPlanes& in, uint8_t* bgr, int32_t bgr_pitch, int32_t width, int32_t height,
                      YuvLayout layout) {
  const HalfWidthChroma chroma(layout);
  const bool block = chroma.rows == 2;
  const bool pairs = chroma.pairs;
  const int32_t u_at = chroma.u_at;
  const int32_t rows = chroma.rows;
  for (int32_t y = 0; y + rows <= height; y += rows) {
    const int32_t chroma_row = block ? y / 2 : y;
    const uint8_t* u_row = RowOf(in.plane[1], in.pitch[1], chroma_row);
    const uint8_t* v_row = pairs ? u_row : RowOf(in.plane[2], in.pitch[2], chroma_row);
    for (int32_t x = 0; x + 2 <= width; x += 2) {
      // Three separate planes hold one chroma byte per two pixels, hence x / 2; the pair plane is
      // indexed by x itself, mirroring EncodeSubsampled.
      const uint8_t u = pairs ? u_row[x + u_at] : u_row[x / 2];
      const uint8_t v = pairs ? v_row[x + 1 - u_at] : v_row[x / 2];
      for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* luma = RowOf(in.plane[0], in.pitch[0], y + r) + x;
        uint8_t* out = RowOf(bgr, bgr_pitch, y + r) + 3 * x;
        StoreBgr(out, DecodePixel(luma[0], u, v));
        StoreBgr(out + 3, DecodePixel(luma[1], u, v));
      }
    }
  }
}

}  // namespace

// Only the subsampled family leaves the switch, because it alone needs a rounding rule chosen; the
// packed pairs and Y8U4V4 loops fix theirs themselves.
void EncodeBgr(const uint8_t* bgr, int32_t bgr_pitch, const YuvPlanes& out, int32_t width, int32_t height,
               YuvLayout layout, Rounding yuv422lp_rounding) {
  switch (FamilyOf(layout)) {
    case Family::kPerPixel:
      EncodePerPixel(bgr, bgr_pitch, out, width, height, layout);
      return;
    case Family::kPackedPairs:
      EncodePackedPairs(bgr, bgr_pitch, out, width, height, PairOffsetsOf(layout));
      return;
    case Family::kGroupsOfEight:
      EncodeY8u4v4(bgr, bgr_pitch, out, width, height);
      return;
    case Family::kSubsampled:
      break;
  }
  // Two-plane 4:2:0 averages the Q15 terms, three-plane 4:2:0 and 4:2:2 the bytes; two-plane 4:2:2 is the flavour.
  Rounding rounding = Rounding::kBeforeAveraging;
  if (layout == YuvLayout::kYuv420Lp || layout == YuvLayout::kYuv420Vu) rounding = Rounding::kAfterAveraging;
  if (layout == YuvLayout::kYuv422Lp) rounding = yuv422lp_rounding;
  EncodeSubsampled(bgr, bgr_pitch, out, width, height, layout, rounding);
}

void DecodeToBgr(const ConstYuvPlanes& in, uint8_t* bgr, int32_t bgr_pitch, int32_t width, int32_t height,
                 YuvLayout layout) {
  // Gray leaves the output untouched. It has to be caught before the switch, since FamilyOf puts
  // it with the per-pixel layouts, whose decoder would read chroma planes.
  if (layout == YuvLayout::kGray) return;
  switch (FamilyOf(layout)) {
    case Family::kPerPixel:
      DecodePerPixel(in, bgr, bgr_pitch, width, height, layout);
      return;
    case Family::kPackedPairs:
      DecodePackedPairs(in, bgr, bgr_pitch, width, height, PairOffsetsOf(layout));
      return;
    case Family::kGroupsOfEight:
      DecodeY8u4v4(in, bgr, bgr_pitch, width, height);
      return;
    case Family::kSubsampled:
      DecodeSubsampled(in, bgr, bgr_pitch, width, height, layout);
      return;
  }
}

void SwapRedBlue(const uint8_t* in, int32_t in_pitch, uint8_t* out, int32_t out_pitch, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = RowOf(in, in_pitch, y);
    uint8_t* d = RowOf(out, out_pitch, y);
    for (int32_t x = 0; x < width; ++x, s += 3, d += 3) {
      const uint8_t first = s[0];  // in place, s and d are one pixel
      d[0] = s[2];
      d[1] = s[1];
      d[2] = first;
    }
  }
}

void EncodeRgb565(const uint8_t* in, int32_t in_pitch, ByteOrder order, uint8_t* out, int32_t out_pitch, int32_t width,
                  int32_t height) {
  // Red is at byte 2 of B,G,R and byte 0 of R,G,B; blue is at the opposite end, 2 - red_at.
  const int32_t red_at = order == ByteOrder::kBgr ? 2 : 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = RowOf(in, in_pitch, y);
    uint8_t* d = RowOf(out, out_pitch, y);
    for (int32_t x = 0; x < width; ++x, s += 3, d += 2) {
      // Red 255, green 128, blue 0 give 31 << 11 | 32 << 5 = 0xFC00, stored as 0x00, 0xFC. Writing
      // byte by byte keeps the low byte first on any host and needs no alignment.
      const uint16_t word = Rgb565Of(s[red_at], s[1], s[2 - red_at]);
      d[0] = static_cast<uint8_t>(word & 0xFF);
      d[1] = static_cast<uint8_t>(word >> 8);
    }
  }
}

// Needs separate buffers: the first pixel written covers bytes 0 to 2, and byte 2 belongs to the
// second word. The word 0xFC00 comes back as red 248, green 128, blue 0.
void DecodeRgb565ToBgr(const uint8_t* in, int32_t in_pitch, uint8_t* out, int32_t out_pitch, int32_t width,
                       int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = RowOf(in, in_pitch, y);
    uint8_t* d = RowOf(out, out_pitch, y);
    for (int32_t x = 0; x < width; ++x, s += 2, d += 3) StoreBgr(d, RgbOf565(uint32_t{s[0]} | uint32_t{s[1]} << 8));
  }
}

}  // namespace portiva::core
