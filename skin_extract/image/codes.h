// Result codes of the skin extraction, by meaning. The exported header spells the same values for hosts.
#pragma once

#include <cstdint>

namespace portiva::skin {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kNoneFound = -1;
inline constexpr int32_t kNothing = -2;
inline constexpr int32_t kOutOfMemory = -201;
inline constexpr int32_t kMaskSizeDiffers = -202;
inline constexpr int32_t kNoSkinSample = -1001;
inline constexpr int32_t kNoExtent = -4000;
inline constexpr int32_t kZeroScale = -4001;
inline constexpr int32_t kBadGeometry = -4002;
inline constexpr int32_t kMissing = -4003;
inline constexpr int32_t kBadFormat = -4004;
inline constexpr int32_t kNoFaces = -4005;
inline constexpr int32_t kGraphTooLarge = -4007;
inline constexpr int32_t kTooManyFaces = -4008;
inline constexpr int32_t kMaskMisfit = -4009;
inline constexpr int32_t kNoRects = -4010;
inline constexpr int32_t kUnsampleable = -4012;

// Format codes of Img.
inline constexpr int32_t kFmtBgr = 16;
inline constexpr int32_t kFmtYuvView = 19;
inline constexpr int32_t kFmtYuv = 32;
inline constexpr int32_t kFmtYuyv = 33;
inline constexpr int32_t kFmtYuv420Vu = 48;
inline constexpr int32_t kFmtYuv420Lp = 49;
inline constexpr int32_t kFmtYuv420Planar = 50;
inline constexpr int32_t kFmtYuv422Lp = 64;
inline constexpr int32_t kFmtYuv422Planar = 65;

// The formats the extraction calls take.
constexpr bool IsInputFormat(int32_t format) {
  return format == kFmtYuyv || format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv420Planar ||
         format == kFmtYuv422Lp || format == kFmtYuv422Planar;
}

}  // namespace portiva::skin
