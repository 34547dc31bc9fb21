#include "retouch/soften/soften_blend.h"

#include <algorithm>
#include <cstring>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__SSSE3__)
#include <tmmintrin.h>
#endif

namespace portiva::retouch {
namespace {

using U8x16 = uint8_t __attribute__((vector_size(16)));
using U8x8 = uint8_t __attribute__((vector_size(8)));
using U8x4 = uint8_t __attribute__((vector_size(4)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U32x4 = uint32_t __attribute__((vector_size(16)));
using I16x8 = int16_t __attribute__((vector_size(16)));

constexpr int32_t kBlock = 16;

int32_t BlendPixel(int32_t v, int32_t m, int32_t w, int32_t a) {
  const int32_t t = ((256 - w) * v + w * m + 128) >> 8;
  const int32_t t2 = std::clamp(t + (((t - m) * w + 128) >> 8), 0, 255);
  return (t2 * a + (256 - a) * v + 128) >> 8;
}

template <class Vector>
Vector Load(const uint8_t* from) {
  Vector v;
  std::memcpy(&v, from, sizeof(v));
  return v;
}

// Sixteen bytes holding four bytes four times each, and eight bytes twice each: a widened byte ORed with itself
// shifted fills its lane.
U8x16 RepeatFourTimes(U8x4 v) {
  U32x4 lanes = __builtin_convertvector(v, U32x4);
  lanes |= lanes << 8;
  lanes |= lanes << 16;
  return reinterpret_cast<U8x16>(lanes);
}

U8x16 RepeatTwice(U8x8 v) {
  U16x8 lanes = __builtin_convertvector(v, U16x8);
  lanes |= lanes << 8;
  return reinterpret_cast<U8x16>(lanes);
}

// The mask bytes of sixteen pixels from x, a multiple of four. From a shift of 2 up, each run of four pixels shares
// one mask byte.
U8x16 MaskBlock(const uint8_t* mask, int32_t x, int32_t shift) {
  if (shift == 0) return Load<U8x16>(mask + x);
  if (shift == 1) return RepeatTwice(Load<U8x8>(mask + (x >> 1)));
  if (shift == 2) return RepeatFourTimes(Load<U8x4>(mask + (x >> 2)));
  const U8x4 runs = {mask[x >> shift], mask[(x + 4) >> shift], mask[(x + 8) >> shift], mask[(x + 12) >> shift]};
  return RepeatFourTimes(runs);
}

#if !defined(__ARM_NEON) && !defined(__SSSE3__)
// The even and the odd bytes of sixteen, each in a 16-bit lane; which half of a lane holds the even byte does not
// matter, as both are blended alike and put back where they were.
U16x8 Even(U8x16 v) { return reinterpret_cast<U16x8>(v) & 0xFF; }
U16x8 Odd(U8x16 v) { return reinterpret_cast<U16x8>(v) >> 8; }

// BlendPixel in 16-bit lanes. Every unsigned intermediate stays below 65536: (256 - w) v + w m + 128 <= 65408, and
// the sharpening term is split by sign, floor((d w + 128) / 256) being (|d| w + 128) >> 8 for d >= 0 and
// -((|d| w + 127) >> 8) for d < 0, with |d| w <= 65025.
U16x8 BlendLanes(U16x8 v, U16x8 m, U16x8 w, U16x8 a) {
  const U16x8 t = ((256 - w) * v + w * m + 128) >> 8;
  const I16x8 d = reinterpret_cast<I16x8>(t - m);
  const I16x8 negative = d >> 15;  // all ones where d < 0
  const U16x8 magnitude = reinterpret_cast<U16x8>((d ^ negative) - negative) * w;
  const I16x8 up = reinterpret_cast<I16x8>((magnitude + 128) >> 8);
  const I16x8 down = -reinterpret_cast<I16x8>((magnitude + 127) >> 8);
  I16x8 t2 = reinterpret_cast<I16x8>(t) + ((up & ~negative) | (down & negative));
  t2 = t2 & ~(t2 >> 15);        // below 0: 0
  const I16x8 over = t2 > 255;  // all ones above 255
  t2 = (t2 & ~over) | (255 & over);
  const U16x8 kept = reinterpret_cast<U16x8>(t2);
  return (kept * a + (256 - a) * v + 128) >> 8;
}

#endif

bool AllZero(U8x16 v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof(v));
  return (halves[0] | halves[1]) == 0;
}

// The blend in signed 16-bit lanes through a rounding multiply-high. Every term of BlendPixel is a pixel plus a
// rounded product: t = v + [(m - v) w], t2 = clamp(t + [(t - m) w]) and the result v + [(t2 - v) a], where [p] is
// floor((p + 128) / 256), as 256 v is a multiple of 256. With the weight scaled to w x 128 (at most 32640), the
// instruction's (x y + 2^14) >> 15 is exactly [x w] for every difference |x| <= 510, in one step instead of the
// widening, the split by sign and the shifts that the compiler's vector types need. The lanes hold the 16 pixels
// v (as v0, v1), their means m, weights w x 128 and masks a x 128, eight pixels a lane set.
#if defined(__ARM_NEON)
using Lanes = int16x8_t;
Lanes Scaled(Lanes x, Lanes y) { return vqrdmulhq_s16(x, y); }
Lanes Add(Lanes x, Lanes y) { return vaddq_s16(x, y); }
Lanes Sub(Lanes x, Lanes y) { return vsubq_s16(x, y); }
Lanes Clamp(Lanes x) { return vminq_s16(vmaxq_s16(x, vdupq_n_s16(0)), vdupq_n_s16(255)); }
#elif defined(__SSSE3__)
using Lanes = __m128i;
Lanes Scaled(Lanes x, Lanes y) { return _mm_mulhrs_epi16(x, y); }
Lanes Add(Lanes x, Lanes y) { return _mm_add_epi16(x, y); }
Lanes Sub(Lanes x, Lanes y) { return _mm_sub_epi16(x, y); }
Lanes Clamp(Lanes x) { return _mm_min_epi16(_mm_max_epi16(x, _mm_setzero_si128()), _mm_set1_epi16(255)); }
#endif

#if defined(__ARM_NEON) || defined(__SSSE3__)
constexpr int32_t kMultiplyHighShift = 7;  // w x 2^7 times x, rounded and shifted by 15, is [x w]

Lanes BlendScaledLanes(Lanes v, Lanes m, Lanes w, Lanes a) {
  const Lanes t = Add(v, Scaled(Sub(m, v), w));
  const Lanes t2 = Clamp(Add(t, Scaled(Sub(t, m), w)));
  return Add(v, Scaled(Sub(t2, v), a));
}
#endif

#if defined(__ARM_NEON)
// Two quarter samples' bytes, four times each, from the four at q: the low pick gives lanes 0-3 byte 0 and lanes
// 4-7 byte 1, the high pick bytes 2 and 3.
uint8x8_t RepeatedQuarters(const uint8_t* q, uint64_t pick) {
  uint32_t four = 0;
  std::memcpy(&four, q, sizeof(four));
  return vtbl1_u8(vreinterpret_u8_u32(vdup_n_u32(four)), vcreate_u8(pick));
}
constexpr uint64_t kLowPick = 0x0101010100000000ULL;
constexpr uint64_t kHighPick = 0x0303030302020202ULL;

Lanes Widened(uint8x8_t bytes) { return vreinterpretq_s16_u16(vmovl_u8(bytes)); }
Lanes ScaledBytes(uint8x8_t bytes) { return vreinterpretq_s16_u16(vshll_n_u8(bytes, kMultiplyHighShift)); }

struct MaskLanes {
  Lanes low;
  Lanes high;
};
MaskLanes PixelMask(U8x16 mask) {
  const uint8x16_t a = vld1q_u8(reinterpret_cast<const uint8_t*>(&mask));
  return {ScaledBytes(vget_low_u8(a)), ScaledBytes(vget_high_u8(a))};
}
MaskLanes QuarterMask(const uint8_t* q) {
  return {ScaledBytes(RepeatedQuarters(q, kLowPick)), ScaledBytes(RepeatedQuarters(q, kHighPick))};
}

[[gnu::always_inline]] inline void BlendBlockScaled(SoftenRow row, int32_t x, MaskLanes a) {
  const uint8x16_t v = vld1q_u8(row.luma + x);
  const uint8_t* mean = row.mean + (x >> 2);
  const uint8_t* weight = row.weight + (x >> 2);
  const Lanes low = BlendScaledLanes(Widened(vget_low_u8(v)), Widened(RepeatedQuarters(mean, kLowPick)),
                                     ScaledBytes(RepeatedQuarters(weight, kLowPick)), a.low);
  const Lanes high = BlendScaledLanes(Widened(vget_high_u8(v)), Widened(RepeatedQuarters(mean, kHighPick)),
                                      ScaledBytes(RepeatedQuarters(weight, kHighPick)), a.high);
  vst1q_u8(row.luma + x, vcombine_u8(vqmovun_s16(low), vqmovun_s16(high)));
}
#elif defined(__SSSE3__)
__m128i FourBytes(const uint8_t* from) {
  int32_t four = 0;
  std::memcpy(&four, from, sizeof(four));
  return _mm_cvtsi32_si128(four);
}
// Byte i of four into the low byte of lanes 4i to 4i + 3 (a pick of -1 gives 0), or into their high byte, where a
// shift right by one leaves the byte x 2^7.
__m128i LowPick() { return _mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1); }
__m128i HighPick() { return _mm_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1); }
__m128i LowPickUp() { return _mm_setr_epi8(-1, 0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1); }
__m128i HighPickUp() { return _mm_setr_epi8(-1, 2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3); }
__m128i ScaledFromHighBytes(__m128i up) { return _mm_srli_epi16(up, 8 - kMultiplyHighShift); }

struct MaskLanes {
  Lanes low;
  Lanes high;
};
MaskLanes PixelMask(U8x16 mask) {
  __m128i a;
  std::memcpy(&a, &mask, sizeof(a));
  const __m128i zero = _mm_setzero_si128();
  return {ScaledFromHighBytes(_mm_unpacklo_epi8(zero, a)), ScaledFromHighBytes(_mm_unpackhi_epi8(zero, a))};
}
MaskLanes QuarterMask(const uint8_t* q) {
  const __m128i four = FourBytes(q);
  return {ScaledFromHighBytes(_mm_shuffle_epi8(four, LowPickUp())),
          ScaledFromHighBytes(_mm_shuffle_epi8(four, HighPickUp()))};
}

[[gnu::always_inline]] inline void BlendBlockScaled(SoftenRow row, int32_t x, MaskLanes a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.luma + x));
  const __m128i m4 = FourBytes(row.mean + (x >> 2));
  const __m128i w4 = FourBytes(row.weight + (x >> 2));
  const __m128i low = BlendScaledLanes(_mm_unpacklo_epi8(v, zero), _mm_shuffle_epi8(m4, LowPick()),
                                       ScaledFromHighBytes(_mm_shuffle_epi8(w4, LowPickUp())), a.low);
  const __m128i high = BlendScaledLanes(_mm_unpackhi_epi8(v, zero), _mm_shuffle_epi8(m4, HighPick()),
                                        ScaledFromHighBytes(_mm_shuffle_epi8(w4, HighPickUp())), a.high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row.luma + x), _mm_packus_epi16(low, high));
}
#else
// The compiler's vector types alone: BlendLanes on the even and the odd bytes.
using MaskLanes = U8x16;
MaskLanes PixelMask(U8x16 mask) { return mask; }
MaskLanes QuarterMask(const uint8_t* q) { return RepeatFourTimes(Load<U8x4>(q)); }

[[gnu::always_inline]] inline void BlendBlockScaled(SoftenRow row, int32_t x, MaskLanes a) {
  const U8x16 v = Load<U8x16>(row.luma + x);
  const U8x16 m = RepeatFourTimes(Load<U8x4>(row.mean + (x >> 2)));
  const U8x16 w = RepeatFourTimes(Load<U8x4>(row.weight + (x >> 2)));
  const U16x8 even = BlendLanes(Even(v), Even(m), Even(w), Even(a));
  const U16x8 odd = BlendLanes(Odd(v), Odd(m), Odd(w), Odd(a));
  const auto out = reinterpret_cast<U8x16>(even | (odd << 8));
  std::memcpy(row.luma + x, &out, sizeof(out));
}
#endif

uint32_t FourBytesWord(const uint8_t* from) {
  uint32_t four = 0;
  std::memcpy(&four, from, sizeof(four));
  return four;
}

// A mask of 0 keeps the pixel, and so does a weight of 0 (t and t2 are then the pixel itself): a block with either
// all 0 is left as it is, as the plain rule would leave it. Most blocks of a skin box's corners are such blocks.
// With a mask shift of 2 the block's mask is four bytes, one a quarter sample, read as the weights are. Each of the
// two block loops gets its own copy of BlendBlockScaled (always inlined): a call a block would pass the row and the
// mask lanes through memory.
template <bool kQuarterMask>
void BlendBlock(SoftenRow row, int32_t x) {
  if (FourBytesWord(row.weight + (x >> 2)) == 0) return;
  if constexpr (kQuarterMask) {
    if (FourBytesWord(row.mask + (x >> 2)) == 0) return;
    BlendBlockScaled(row, x, QuarterMask(row.mask + (x >> 2)));
  } else {
    const U8x16 a = MaskBlock(row.mask, x, row.mask_shift);
    if (AllZero(a)) return;
    BlendBlockScaled(row, x, PixelMask(a));
  }
}

void BlendSpan(SoftenRow row, int32_t from, int32_t to) {
  for (int32_t x = from; x < to; ++x) {
    row.luma[x] = static_cast<uint8_t>(
        BlendPixel(row.luma[x], row.mean[x >> 2], row.weight[x >> 2], row.mask[x >> row.mask_shift]));
  }
}

}  // namespace

void SoftenBlendRowPlain(SoftenRow row) { BlendSpan(row, row.x0, row.x1); }

void SoftenBlendRow(SoftenRow row) {
  if (row.mask_shift < 0 || row.mask_shift > 30 || row.x1 - row.x0 < 2 * kBlock) return SoftenBlendRowPlain(row);
  // Blocks start on a multiple of four, where the quarter samples and the mask bytes may change.
  const int32_t first = std::min((row.x0 + 3) & ~3, row.x1);
  BlendSpan(row, row.x0, first);
  int32_t x = first;
  if (row.mask_shift == 2) {
    for (; x + kBlock <= row.x1; x += kBlock) BlendBlock<true>(row, x);
  } else {
    for (; x + kBlock <= row.x1; x += kBlock) BlendBlock<false>(row, x);
  }
  BlendSpan(row, x, row.x1);
}

}  // namespace portiva::retouch
