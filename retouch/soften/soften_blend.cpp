#include "retouch/soften/soften_blend.h"

#include <algorithm>
#include <cstring>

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

bool AllZero(U8x16 v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof(v));
  return (halves[0] | halves[1]) == 0;
}

void BlendBlock(SoftenRow row, int32_t x) {
  // A mask of 0 keeps the pixel, and so does a weight of 0 (t and t2 are then the pixel itself): a block with either
  // all 0 is left as it is, as the plain rule would leave it. Most blocks of a skin box's corners are such blocks.
  const U8x16 a = MaskBlock(row.mask, x, row.mask_shift);
  if (AllZero(a)) return;
  const U8x4 quarter_weights = Load<U8x4>(row.weight + (x >> 2));
  uint32_t weights = 0;
  std::memcpy(&weights, &quarter_weights, sizeof(weights));
  if (weights == 0) return;
  const U8x16 v = Load<U8x16>(row.luma + x);
  const U8x16 m = RepeatFourTimes(Load<U8x4>(row.mean + (x >> 2)));
  const U8x16 w = RepeatFourTimes(quarter_weights);
  const U16x8 even = BlendLanes(Even(v), Even(m), Even(w), Even(a));
  const U16x8 odd = BlendLanes(Odd(v), Odd(m), Odd(w), Odd(a));
  const auto out = reinterpret_cast<U8x16>(even | (odd << 8));
  std::memcpy(row.luma + x, &out, sizeof(out));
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
  for (; x + kBlock <= row.x1; x += kBlock) BlendBlock(row, x);
  BlendSpan(row, x, row.x1);
}

}  // namespace portiva::retouch
