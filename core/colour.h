// Full-range BT.601 colour in Q15, per pixel and over whole images.
//
// Pixels: every decoder and encoder of the library's YUV <-> RGB pairs in Q15 uses these formulas, rounded by
// adding 16384 before the arithmetic shift. Packed words hold R (or Y) in bits 16-23, G (U) in 8-15, B (V) in 0-7.
//
// Images: one encoder from B,G,R bytes and one decoder to them for every YUV layout (YuvLayout), plus the RGB565
// and red-blue swaps. The four packed 4:2:2 decoders walk backwards (last row first, last pair of each row first);
// everything else walks forwards. Groups are converted whole: pair layouts do width & ~1 pixels, Y8U4V4 width & ~7,
// the 4:2:0 layouts also height & ~1 rows; the rest of each row and the row padding stay untouched.
//
// How the encoders reduce chroma (U and V alike):
//   P1  pair, clamped values averaged           packed 4:2:2, three-plane 4:2:2, two-plane 4:2:2
//   (Rounding::kBeforeAveraging) P2  pair, Q15 terms averaged, then clamped  Y8U4V4, two-plane 4:2:2
//   (Rounding::kAfterAveraging) Q1  2x2 block, clamped values averaged      three-plane 4:2:0 Q2  2x2 block, Q15 terms
//   averaged           two-plane 4:2:0 (UV and VU)
// The only flavour difference between the components is the two-plane 4:2:2 encoder: the retouch kit and the skin
// extraction round each pixel first (kBeforeAveraging), the feature masks average first (kAfterAveraging).
#pragma once

#include <cstdint>

#include "core/saturate.h"
#include "core/yuv_layout.h"

namespace portiva::core {

// ---- Pixels ----------------------------------------------------------------------------------------------------

struct Rgb8 {
  uint8_t r, g, b;
};
struct Yuv8 {
  uint8_t y, u, v;
};

// Luma and the unrounded Q15 chroma terms of one RGB pixel; U - 128 and V - 128 are RoundChroma(u_q15), ...
struct YuvQ15 {
  uint8_t y;
  int32_t u_q15;
  int32_t v_q15;
};

inline constexpr int32_t kLumaRedQ15 = 9798;
inline constexpr int32_t kLumaGreenQ15 = 19235;
inline constexpr int32_t kLumaBlueQ15 = 3736;
inline constexpr int32_t kChromaBlueQ15 = 18492;
inline constexpr int32_t kChromaRedQ15 = 23372;
inline constexpr int32_t kRedFromVQ15 = 45941;
inline constexpr int32_t kGreenFromUQ15 = 11277;
inline constexpr int32_t kGreenFromVQ15 = 23401;
inline constexpr int32_t kBlueFromUQ15 = 58065;

constexpr uint8_t LumaOf(int32_t r, int32_t g, int32_t b) {
  // The weights sum to 32769, but 255 of each still rounds to 255: no clamp.
  return static_cast<uint8_t>((kLumaRedQ15 * r + kLumaGreenQ15 * g + kLumaBlueQ15 * b + 16384) >> 15);
}

constexpr YuvQ15 EncodeQ15(int32_t r, int32_t g, int32_t b) {
  const int32_t luma_q15 = kLumaRedQ15 * r + kLumaGreenQ15 * g + kLumaBlueQ15 * b;
  const int32_t luma_q7 = luma_q15 >> 8;
  return {static_cast<uint8_t>((luma_q15 + 16384) >> 15), ((b * 128 - luma_q7) * kChromaBlueQ15) >> 7,
          ((r * 128 - luma_q7) * kChromaRedQ15) >> 7};
}

// A chroma byte from the Q15 term of one pixel, of the sum of two (shift 16) or of four (shift 17).
constexpr uint8_t ChromaByte(int32_t sum_q15, int shift) {
  return ClampToByte(((sum_q15 + (1 << (shift - 1))) >> shift) + 128);
}

constexpr Yuv8 EncodePixel(int32_t r, int32_t g, int32_t b) {
  const YuvQ15 q = EncodeQ15(r, g, b);
  return {q.y, ChromaByte(q.u_q15, 15), ChromaByte(q.v_q15, 15)};
}

constexpr Rgb8 DecodePixel(int32_t y, int32_t u, int32_t v) {
  const int32_t luma = y * 32768 + 16384;
  const int32_t cu = u - 128;
  const int32_t cv = v - 128;
  return {ClampToByte((luma + kRedFromVQ15 * cv) >> 15),
          ClampToByte((luma - kGreenFromUQ15 * cu - kGreenFromVQ15 * cv) >> 15),
          ClampToByte((luma + kBlueFromUQ15 * cu) >> 15)};
}

constexpr uint32_t PackedRgbToYuv(uint32_t rgb) {
  const Yuv8 p = EncodePixel((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  return uint32_t{p.y} << 16 | uint32_t{p.u} << 8 | p.v;
}

constexpr uint32_t PackedYuvToRgb(uint32_t yuv) {
  const Rgb8 p = DecodePixel((yuv >> 16) & 0xFF, (yuv >> 8) & 0xFF, yuv & 0xFF);
  return uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b;
}

constexpr uint16_t Rgb565Of(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
constexpr Rgb8 RgbOf565(uint32_t word) {
  return {static_cast<uint8_t>((word >> 11) << 3 & 0xF8), static_cast<uint8_t>(((word >> 5) & 63) << 2),
          static_cast<uint8_t>((word & 31) << 3)};
}

// ---- Images ----------------------------------------------------------------------------------------------------

enum class Rounding {
  kBeforeAveraging,  // each pixel's chroma clamped to a byte, the bytes averaged (P1)
  kAfterAveraging,   // the Q15 terms averaged, then rounded and clamped once (P2)
};

// One side of a conversion: the packed layouts use plane[0] and pitch[0] only; Y, then U (or the pair plane),
// then V. Pitches are in bytes.
struct YuvPlanes {
  uint8_t* plane[3] = {};
  int32_t pitch[3] = {};
};
struct ConstYuvPlanes {
  const uint8_t* plane[3] = {};
  int32_t pitch[3] = {};
};

// B, G, R pixels to `layout`. The rounding chooses P1 or P2 for kYuv422Lp only; every other layout has its rule.
void EncodeBgr(const uint8_t* bgr, int32_t bgr_pitch, const YuvPlanes& out, int32_t width, int32_t height,
               YuvLayout layout, Rounding yuv422lp_rounding = Rounding::kBeforeAveraging);

// `layout` (not kGray) to B, G, R pixels; a pair or block hands its chroma to each of its pixels.
void DecodeToBgr(const ConstYuvPlanes& in, uint8_t* bgr, int32_t bgr_pitch, int32_t width, int32_t height,
                 YuvLayout layout);

// Bytes 0 and 2 of every 3-byte pixel exchanged: B,G,R to R,G,B and back.
void SwapRedBlue(const uint8_t* in, int32_t in_pitch, uint8_t* out, int32_t out_pitch, int32_t width, int32_t height);

enum class ByteOrder { kBgr, kRgb };

// 3-byte pixels to little-endian RGB565 words, and the words back to B,G,R (low bits 0, not replicated).
void EncodeRgb565(const uint8_t* in, int32_t in_pitch, ByteOrder order, uint8_t* out, int32_t out_pitch, int32_t width,
                  int32_t height);
void DecodeRgb565ToBgr(const uint8_t* in, int32_t in_pitch, uint8_t* out, int32_t out_pitch, int32_t width,
                       int32_t height);

}  // namespace portiva::core
