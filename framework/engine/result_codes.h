// The framework's result codes, as its interface documents them. Codes of the components beneath are passed on
// unchanged.
#pragma once

#include <cstdint>

namespace portiva::framework {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kNoLandmarkTracker = -1;  // also a plane missing in the image kit
inline constexpr int32_t kNullArgument = -2;
inline constexpr int32_t kNullEngine = -4;
inline constexpr int32_t kUnsupportedFormat = -101;
inline constexpr int32_t kSizeMismatch = -102;
inline constexpr int32_t kOutOfMemory = -201;
inline constexpr int32_t kUnknownOrientation = -903;
inline constexpr int32_t kFaceRangeBeyond = -903;  // the same code, for a face range
inline constexpr int32_t kLineOutsideImage = -1202;
inline constexpr int32_t kUnsupportedLayout = -1411;
inline constexpr int32_t kUnsupportedOrientation = -1412;
inline constexpr int32_t kBadConfigItem = -1508;

}  // namespace portiva::framework
