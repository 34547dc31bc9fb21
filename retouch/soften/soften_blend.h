// The last step of the video soften, one luma row at a time: each pixel is pulled toward the local mean of its
// quarter-resolution sample by that sample's weight, the difference is sharpened back by the same weight, and the
// result is blended with the original by the skin mask.
//
// SoftenBlendRowPlain defines the bytes. SoftenBlendRow gives the same bytes sixteen pixels at a time through a
// rounding multiply-high (NEON on ARM, SSSE3 on x86-64), or in the compiler's vector types where neither is there;
// a harness holds the two equal on random rows.
#pragma once

#include <cstdint>

namespace portiva::retouch {

struct SoftenRow {
  uint8_t* luma;          // pixels [x0, x1) are read and rewritten
  const uint8_t* mean;    // quarter samples: pixel x reads mean[x >> 2]
  const uint8_t* weight;  // pixel x reads weight[x >> 2]
  const uint8_t* mask;    // pixel x reads mask[x >> mask_shift]
  int32_t mask_shift;
  int32_t x0;
  int32_t x1;
};

// The row is taken by value: stores to luma could otherwise alias the record and have it read again every block.
void SoftenBlendRowPlain(SoftenRow row);
void SoftenBlendRow(SoftenRow row);

}  // namespace portiva::retouch
