// Result codes of the retouch kit and the conversions between its C records and the shared views.
#pragma once

#include <cstdint>

#include "core/mask_ops.h"
#include "core/rect.h"
#include "portiva/retouch_kit.h"

namespace portiva::retouch_kit {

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
