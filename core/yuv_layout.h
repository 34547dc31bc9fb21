// Where the samples of each YUV layout lie: one description that the colour converters and the image kits'
// pixel accessors both read, so a layout is spelt out once.
#pragma once

#include <cstdint>

namespace portiva::core {

enum class YuvLayout {
  kYuv,           // packed Y, U, V
  kGray,          // Y only (encoder only)
  kYuyv,          // Y0 U Y1 V
  kUyvy,          // U Y0 V Y1
  kYyuv,          // Y0 Y1 U V
  kY1vy0u,        // Y1 V Y0 U
  kY8u4v4,        // Y0..Y7, U of pairs 0..3, V of pairs 0..3
  kYuv422Lp,      // Y plane; full-height plane of U, V pairs
  kYuv420Lp,      // Y plane; half-height plane of U, V pairs
  kYuv420Vu,      // Y plane; half-height plane of V, U pairs
  kYuv444Planar,  // Y, U, V planes, full size
  kYuv422Planar,  // Y plane; U and V of half width
  kYuv420Planar,  // Y plane; U and V of half width and half height
};

// Byte offsets inside the 4-byte group of a packed 4:2:2 pair.
struct PairOffsets {
  int32_t y0, y1, u, v;
};

constexpr bool IsPackedPair(YuvLayout layout) {
  return layout == YuvLayout::kYuyv || layout == YuvLayout::kUyvy || layout == YuvLayout::kYyuv ||
         layout == YuvLayout::kY1vy0u;
}

constexpr PairOffsets PairOffsetsOf(YuvLayout layout) {
  switch (layout) {
    case YuvLayout::kUyvy:
      return {1, 3, 0, 2};
    case YuvLayout::kYyuv:
      return {0, 1, 2, 3};
    case YuvLayout::kY1vy0u:
      return {2, 0, 3, 1};
    default:
      return {0, 2, 1, 3};  // YUYV
  }
}

// Y8U4V4: pixel x of a 16-byte group of eight.
constexpr int32_t kY8u4v4GroupPixels = 8;
constexpr int32_t kY8u4v4GroupBytes = 16;
constexpr int32_t Y8u4v4LumaOffset(int32_t x) { return x % 8; }
constexpr int32_t Y8u4v4UOffset(int32_t x) { return 8 + (x % 8) / 2; }
constexpr int32_t Y8u4v4VOffset(int32_t x) { return 12 + (x % 8) / 2; }

}  // namespace portiva::core
