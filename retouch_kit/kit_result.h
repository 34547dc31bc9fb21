// Result codes of the retouch kit and the conversions between its C records and the shared views.
#pragma once

#include <cstdint>

#include "core/mask_ops.h"
#include "core/rect.h"
#include "portiva/retouch_kit.h"

namespace portiva::retouch_kit {

// The host-visible records keep their field order; on 32 bits they are the words the callers count.
constexpr bool k32Bit = sizeof(void*) == 4;
static_assert(sizeof(MR31Rect) == 16 && sizeof(MR31BigNum) == 8 && sizeof(MR31ConnectRgn) == 20);
static_assert(sizeof(MR31LabelEntry) == 4 && sizeof(MR31SeedPoint) == 4);
static_assert(sizeof(MR31Img) == (k32Bit ? 44 : 64));
static_assert(sizeof(MR31Mask) == (k32Bit ? 32 : 40));
static_assert(sizeof(MR31B) == (k32Bit ? 20 : 24) && sizeof(MR31BE) == (k32Bit ? 36 : 40));
static_assert(sizeof(MR31CB) == (k32Bit ? 52 : 56));
static_assert(sizeof(MR31PB) == (k32Bit ? 12 : 24) && sizeof(MR31IPB) == (k32Bit ? 8 : 16));
static_assert(sizeof(MR31LT) == (k32Bit ? 16 : 32) && sizeof(MR31LoopState) == (k32Bit ? 72 : 88));
static_assert(sizeof(MR31CL) == (k32Bit ? 124 : 144));

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kSystemFailure = -1;
inline constexpr int32_t kNullArgument = -2;
inline constexpr int32_t kUnknownFormat = -101;
inline constexpr int32_t kSizeMismatch = -102;
inline constexpr int32_t kOutOfMemory = -201;
inline constexpr int32_t kUnknownSampleType = -701;

inline core::Rect RectOf(const MR31Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
inline MR31Rect KitRect(const core::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

inline core::MaskView ViewOf(const MR31Mask& m) {
  return {m.pu8Data, m.i32Pitch, m.i32Width, m.i32Height, RectOf(m.rcValid)};
}

// Bytes per sample of a sample type or format code (bits 4-7).
constexpr int32_t SampleBytes(uint32_t type) { return static_cast<int32_t>((type >> 4) & 0xFu); }

}  // namespace portiva::retouch_kit
