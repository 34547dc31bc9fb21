// Slider maps of the top engine. Divisions round toward zero, as the maps have always been computed.
#include "framework/top_engine/sliders.h"

#include <algorithm>

namespace portiva::framework {

// Maps slider positions to framework levels and colours with integer arithmetic and no shared
// state. The preview curve is made of straight pieces that meet at their ends, so s = 35 gives 48
// and s = 40 gives 85 / 10 + 48 = 56. Captures use a plain offset instead.
int32_t PreviewSoftenLevel(int32_t s) {
  if (s <= 0) return 0;
  if (s <= 15) return 16 * s / 15;
  if (s <= 25) return 16 * (s - 15) / 10 + 16;
  if (s <= 35) return 16 * (s - 25) / 10 + 32;
  if (s <= 45) return (17 * s - 595) / 10 + 48;
  if (s <= 50) return (6 * s - 270) / 5 + 65;
  if (s <= 55) return (6 * s - 300) / 5 + 71;
  if (s <= 60) return (6 * s - 330) / 5 + 77;
  if (s <= 65) return (7 * s - 420) / 5 + 83;
  return 90;
}

// min(s + 20, 100), taken so that a slider near the top of the int32 range cannot overflow.
int32_t CaptureSoftenLevel(int32_t s) { return s >= 1 ? std::min(s, 80) + 20 : 0; }

// Changes the array in place; {0, 150, -1} becomes {247, 150, 203}.
void ClampTuning(int32_t tuning[3]) {
  static constexpr uint32_t kBounds[3][2] = {{247, 255}, {125, 209}, {87, 203}};
  for (int32_t k = 0; k < 3; ++k) {
    const auto value = static_cast<uint32_t>(tuning[k]);
    tuning[k] = static_cast<int32_t>(std::clamp(value, kBounds[k][0], kBounds[k][1]));
  }
}

// Both halves of the tone curve meet at (245, 90, 98), so tone 50 with shade 50 packs to
// 0x00625AF5. A tone above 100 starts from black, which the shade still mixes; a shade above 100
// changes nothing.
uint32_t ConvertColor(int32_t tone, int32_t shade) {
  static constexpr int32_t kCoolTarget[3] = {241, 59, 129};
  static constexpr int32_t kWarmTarget[3] = {248, 122, 66};
  const auto a = static_cast<uint32_t>(tone);
  const auto b = static_cast<uint32_t>(shade);
  int32_t rgb[3] = {0, 0, 0};
  if (a <= 50) {
    const auto t = static_cast<int32_t>(a);
    rgb[0] = 4 * t / 50 + 241;
    rgb[1] = -32 * t / 50 + 122;
    rgb[2] = -31 * t / 50 + 129;
  } else if (a <= 100) {
    const auto t = static_cast<int32_t>(a);
    rgb[0] = (3 * t - 150) / 50 + 245;
    rgb[1] = (-31 * t + 1550) / 50 + 90;
    rgb[2] = 32 * (50 - t) / 50 + 98;
  }
  for (int32_t k = 0; k < 3; ++k) {
    const auto t = static_cast<int32_t>(b);
    if (b <= 50) {
      rgb[k] = (rgb[k] - kCoolTarget[k]) * t / 50 + kCoolTarget[k];
    } else if (b <= 100) {
      rgb[k] += (t - 50) * (kWarmTarget[k] - rgb[k]) / 50;
    }
  }
  return static_cast<uint32_t>(rgb[2]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[0]);
}

}  // namespace portiva::framework
