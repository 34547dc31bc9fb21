// The skin-range test of both face engines: one chroma rule with a threshold. The tracking engine's chroma zooms
// and the still detector's skin mask test at threshold 0, the tracking engine's fine image mask at 4225 and the grey
// UYVY mask at -8225. The still detector's raw-byte form, 1816 U - 1437 V <= 48512 and 587 U + 1437 V >= 259072, is
// the same rule at threshold 0: 48512 and 259072 are what centring U and V on 128 moves to the right-hand sides.
#pragma once

#include <cstdint>

namespace portiva::face_detect {

inline constexpr int32_t kZoomSkinThreshold = 0;
inline constexpr int32_t kFineMaskSkinThreshold = 4225;
inline constexpr int32_t kGreyUyvySkinThreshold = -8225;

// A chroma sample (u, v centred on 0) is skin when 1816 u <= 1437 v and 1437 v + 587 u >= threshold.
constexpr bool SkinRange(int32_t u, int32_t v, int32_t threshold) {
  return 1816 * u <= 1437 * v && 1437 * v + 587 * u >= threshold;
}

// The same test on raw 0..255 samples at threshold 0. Grey (128, 128) lies on both bounds.
constexpr bool SkinRangeOfBytes(int32_t u, int32_t v) { return SkinRange(u - 128, v - 128, kZoomSkinThreshold); }

}  // namespace portiva::face_detect
