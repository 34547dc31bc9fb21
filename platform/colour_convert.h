// The colour kernels' bodies: two pixel formulas in Q5 that truncate, and three walks (YUV to RGB, RGB to YUV, YUV to
// YUV) over views that say where each layout keeps its samples. Every exported converter is one of these walks with
// a layout; none of them allocates.
//
// These formulas are this layer's own and are not the Q15 ones of core/colour.h: they are not inverses of each other
// (RGB 224, 172, 140 comes back as 232, 166, 143), and callers rely on their exact bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/layout.h"

namespace portiva::platform {

// YUV to RGB coefficients in Q5, in the order the table has always held them: V to G, U to B, U to G, V to R.
inline constexpr int16_t kYuvToRgbQ5[4] = {23, 57, 11, 45};

struct ChromaOffsets {
  int32_t red, green, blue;
};

// Shared by every pixel of one chroma sample. Each shift is arithmetic and unrounded; the two parts of green are
// shifted apart before they are added.
constexpr ChromaOffsets OffsetsOf(uint8_t u, uint8_t v) {
  const int32_t du = u - 128;
  const int32_t dv = v - 128;
  return {(kYuvToRgbQ5[3] * dv) >> 5, ((kYuvToRgbQ5[2] * du) >> 5) + ((kYuvToRgbQ5[0] * dv) >> 5),
          (kYuvToRgbQ5[1] * du) >> 5};
}

constexpr uint8_t Clamp8(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : static_cast<uint8_t>(value); }

template <class Layout>
inline void StoreRgb(uint8_t* pixel, uint8_t y, const ChromaOffsets& offsets, uint8_t alpha) {
  pixel[Layout::kRed] = Clamp8(y + offsets.red);
  pixel[Layout::kGreen] = Clamp8(y - offsets.green);
  pixel[Layout::kBlue] = Clamp8(y + offsets.blue);
  if constexpr (Layout::kHasAlpha) pixel[Layout::kAlpha] = alpha;
}

constexpr uint8_t LumaOf(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint8_t>((19 * r + 38 * g + 7 * b) >> 6);
}
// U stays within 14..242 unclamped; V needs the clamp (strong reds reach 255, greens and cyans 0).
constexpr uint8_t ChromaUOf(int32_t b, int32_t y) { return static_cast<uint8_t>(128 + ((b - y) >> 1)); }
constexpr uint8_t ChromaVOf(int32_t r, int32_t y) { return Clamp8(128 + ((7 * (r - y)) >> 3)); }

// Where a YUV image keeps its samples. Luma sample x of row y lies at luma + y * luma_pitch + x * luma_step; chroma
// sample i of chroma row j at u + j * u_pitch + i * chroma_step (and the same for v). A chroma sample covers
// 1 << column_shift pixels across and 1 << row_shift rows down.
template <class Byte>
struct YuvView {
  Byte* luma;
  ptrdiff_t luma_pitch;
  int32_t luma_step;
  Byte* u;
  Byte* v;
  ptrdiff_t u_pitch;
  ptrdiff_t v_pitch;
  int32_t chroma_step;
  int32_t column_shift;
  int32_t row_shift;
};
using YuvSource = YuvView<const uint8_t>;
using YuvTarget = YuvView<uint8_t>;

// A packed 4:2:2 plane as a view.
template <class Pair, class Byte>
constexpr YuvView<Byte> PackedPairView(Byte* data, ptrdiff_t pitch) {
  return {data + Pair::kLuma0, pitch, 2, data + Pair::kChromaU, data + Pair::kChromaV, pitch, pitch, 4, 1, 0};
}

// Two-plane 4:2:0 as a view; `u_first` for NV12, else NV21.
template <class Byte>
constexpr YuvView<Byte> SemiPlanarView(Byte* luma, ptrdiff_t luma_pitch, Byte* chroma, ptrdiff_t chroma_pitch,
                                       bool u_first) {
  return {luma, luma_pitch, 1, chroma + (u_first ? 0 : 1), chroma + (u_first ? 1 : 0), chroma_pitch, chroma_pitch,
          2,    1,          1};
}

// Three planes; shifts 1, 1 for 4:2:0, 1, 0 for 4:2:2 and 0, 0 for 4:4:4.
template <class Byte>
constexpr YuvView<Byte> PlanarView(Byte* luma, ptrdiff_t luma_pitch, Byte* u, ptrdiff_t u_pitch, Byte* v,
                                   ptrdiff_t v_pitch, int32_t column_shift, int32_t row_shift) {
  return {luma, luma_pitch, 1, u, v, u_pitch, v_pitch, 1, column_shift, row_shift};
}

// Rows [0, rows) and pixels [0, width) of a source whose chroma is shared by pairs, to interleaved RGB. `width` is
// even: each pair's two pixels share their offsets.
template <class Layout>
void YuvToRgb(const YuvSource& src, uint8_t* dst, ptrdiff_t dst_pitch, int32_t width, int32_t rows, uint8_t alpha) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* luma = src.luma + y * src.luma_pitch;
    const uint8_t* u = src.u + (y >> src.row_shift) * src.u_pitch;
    const uint8_t* v = src.v + (y >> src.row_shift) * src.v_pitch;
    uint8_t* out = dst + y * dst_pitch;
    for (int32_t x = 0; x < width; x += 2) {
      const ptrdiff_t c = (x >> 1) * src.chroma_step;
      const ChromaOffsets offsets = OffsetsOf(u[c], v[c]);
      StoreRgb<Layout>(out + x * Layout::kPixelBytes, luma[x * src.luma_step], offsets, alpha);
      StoreRgb<Layout>(out + (x + 1) * Layout::kPixelBytes, luma[(x + 1) * src.luma_step], offsets, alpha);
    }
  }
}

// Interleaved RGB to YUV. Luma for every pixel; each chroma sample from the one pixel at its top-left, never
// averaged.
template <class Layout>
void RgbToYuv(const uint8_t* src, ptrdiff_t src_pitch, const YuvTarget& dst, int32_t width, int32_t rows) {
  const int32_t row_mask = (1 << dst.row_shift) - 1;
  const int32_t column_step = 1 << dst.column_shift;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = src + y * src_pitch;
    uint8_t* luma = dst.luma + y * dst.luma_pitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = in + x * Layout::kPixelBytes;
      luma[x * dst.luma_step] = LumaOf(p[Layout::kRed], p[Layout::kGreen], p[Layout::kBlue]);
    }
    if ((y & row_mask) != 0) continue;
    uint8_t* u = dst.u + (y >> dst.row_shift) * dst.u_pitch;
    uint8_t* v = dst.v + (y >> dst.row_shift) * dst.v_pitch;
    for (int32_t x = 0; x < width; x += column_step) {
      const uint8_t* p = in + x * Layout::kPixelBytes;
      const int32_t luma_value = LumaOf(p[Layout::kRed], p[Layout::kGreen], p[Layout::kBlue]);
      const ptrdiff_t c = (x >> dst.column_shift) * dst.chroma_step;
      u[c] = ChromaUOf(p[Layout::kBlue], luma_value);
      v[c] = ChromaVOf(p[Layout::kRed], luma_value);
    }
  }
}

// Between YUV layouts, samples move unchanged: luma is copied, and each target chroma sample takes the source
// sample that covers its top-left pixel (so a 4:2:2 source gives its even rows' chroma to a 4:2:0 target, and a
// 4:2:0 source serves both rows of a pair of a 4:2:2 target).
inline void ResampleYuv(const YuvSource& src, const YuvTarget& dst, int32_t width, int32_t rows) {
  const int32_t row_mask = (1 << dst.row_shift) - 1;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* luma_in = src.luma + y * src.luma_pitch;
    uint8_t* luma_out = dst.luma + y * dst.luma_pitch;
    for (int32_t x = 0; x < width; ++x) luma_out[x * dst.luma_step] = luma_in[x * src.luma_step];
    if ((y & row_mask) != 0) continue;
    const uint8_t* u_in = src.u + (y >> src.row_shift) * src.u_pitch;
    const uint8_t* v_in = src.v + (y >> src.row_shift) * src.v_pitch;
    uint8_t* u_out = dst.u + (y >> dst.row_shift) * dst.u_pitch;
    uint8_t* v_out = dst.v + (y >> dst.row_shift) * dst.v_pitch;
    for (int32_t x = 0; x < width; x += 1 << dst.column_shift) {
      const ptrdiff_t in = (x >> src.column_shift) * src.chroma_step;
      const ptrdiff_t out = (x >> dst.column_shift) * dst.chroma_step;
      u_out[out] = u_in[in];
      v_out[out] = v_in[in];
    }
  }
}

// Between RGB packings; a destination alpha the source lacks becomes 255.
template <class From, class To>
void RepackRgb(const uint8_t* src, ptrdiff_t src_pitch, uint8_t* dst, ptrdiff_t dst_pitch, int32_t width,
               int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = src + y * src_pitch;
    uint8_t* out = dst + y * dst_pitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = in + x * From::kPixelBytes;
      uint8_t* q = out + x * To::kPixelBytes;
      q[To::kRed] = p[From::kRed];
      q[To::kGreen] = p[From::kGreen];
      q[To::kBlue] = p[From::kBlue];
      if constexpr (To::kHasAlpha) q[To::kAlpha] = From::kHasAlpha ? p[From::kAlpha] : 255;
    }
  }
}

// To 16-bit RGB, truncating each channel; the word is stored low byte first.
template <class From, class To>
void PackRgb565(const uint8_t* src, ptrdiff_t src_pitch, uint8_t* dst, ptrdiff_t dst_pitch, int32_t width,
                int32_t rows) {
  auto channel = [](const uint8_t* p, core::Channel c) {
    return c == core::Channel::kRed ? p[From::kRed] : c == core::Channel::kGreen ? p[From::kGreen] : p[From::kBlue];
  };
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = src + y * src_pitch;
    uint8_t* out = dst + y * dst_pitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = in + x * From::kPixelBytes;
      const auto word = static_cast<uint16_t>((channel(p, To::kHigh) >> 3) << 11 | (p[From::kGreen] >> 2) << 5 |
                                              (channel(p, To::kLow) >> 3));
      out[2 * x] = static_cast<uint8_t>(word & 0xFF);
      out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
}

}  // namespace portiva::platform
