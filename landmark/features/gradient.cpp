// Gradient magnitude and orientation of a tracker image, from the hypot and orientation tables.
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "landmark/features/gradient_tables.h"
#include "portiva/landmark.h"

namespace portiva::landmark {

void Gradients(const fot_image& src, fot_image& mag, fot_image& ori, const uint16_t* orientation) {
  if (src.height < 3 || src.width < 3) return;
  // Each output image is addressed with its own width, so only the pixels that lie in both of them are written: a
  // narrower or shorter output would otherwise take writes wrapped into its next row or past its end.
  const int32_t right = std::min({src.width - 2, mag.width - 1, ori.width - 1});
  const int32_t bottom = std::min({src.height - 2, mag.height - 1, ori.height - 1});
  const uint16_t* hypot = HypotTable();
  const auto* in = static_cast<const uint8_t*>(src.data);
  auto* m = static_cast<uint16_t*>(mag.data);
  auto* o = static_cast<uint16_t*>(ori.data);
  for (int32_t y = 1; y <= bottom; ++y) {
    const uint8_t* row = in + static_cast<ptrdiff_t>(y) * src.width;
    for (int32_t x = 1; x <= right; ++x) {
      const int32_t dx = row[x + 1] - row[x - 1];
      const int32_t dy = row[x + src.width] - row[x - src.width];
      const int32_t ady = std::abs(dy);
      m[static_cast<ptrdiff_t>(y) * mag.width + x] = hypot[ady + 256 * std::abs(dx)];
      const uint16_t t = orientation[ady * 511 + dx + 255];
      o[static_cast<ptrdiff_t>(y) * ori.width + x] = dy < 0 && t != 0 ? static_cast<uint16_t>(360 - t) : t;
    }
  }
}

}  // namespace portiva::landmark

extern "C" {

int32_t cal_gradient_NEON(const fot_image* src, fot_image* mag, fot_image* ori, const uint16_t* table) {
  if (src == nullptr || mag == nullptr || ori == nullptr || src->data == nullptr || mag->data == nullptr ||
      ori->data == nullptr) {
    return 1;
  }
  portiva::landmark::Gradients(*src, *mag, *ori, table != nullptr ? table : portiva::landmark::OrientationTable());
  return 0;
}

void cal_gradient(const fot_image* src, fot_image* mag, fot_image* ori, const uint16_t* table) {
  cal_gradient_NEON(src, mag, ori, table);
}

}  // extern "C"
