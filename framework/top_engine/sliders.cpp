// Slider maps of the top engine. Divisions round toward zero, as the maps have always been computed.
#include "framework/top_engine/sliders.h"

#include <algorithm>

namespace portiva::framework {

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

void ClampTuning(int32_t tuning[3]) {
  static constexpr uint32_t kBounds[3][2] = {{247, 255}, {125, 209}, {87, 203}};
  for (int32_t k = 0; k < 3; ++k) {
    const auto value = static_cast<uint32_t>(tuning[k]);
    tuning[k] = static_cast<int32_t>(std::clamp(value, kBounds[k][0], kBounds[k][1]));
  }
}

}  // namespace portiva::framework
