// Gradient magnitude and orientation of a tracker image, from the hypot and orientation tables.
#include <algorithm>
#include <cstddef>

#include "landmark/features/gradient_tables.h"
#include "portiva/landmark.h"

namespace portiva::landmark {

namespace {

constexpr int32_t kRun = 64;

// Table indices of a run of pixels of one row, in a loop the compiler vectorises: only the table reads, which are
// gathers, stay one pixel at a time.
struct GradientIndices {
  int32_t hypot[kRun];
  int32_t orientation[kRun];
  uint8_t upward[kRun];  // dy < 0: the angle lies in the lower half turn
};

void IndicesOf(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t count, GradientIndices& out) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t dx = row[k + 1] - row[k - 1];
    const int32_t dy = below[k] - above[k];
    const int32_t ady = dy < 0 ? -dy : dy;
    const int32_t adx = dx < 0 ? -dx : dx;
    out.hypot[k] = ady + 256 * adx;
    out.orientation[k] = ady * 511 + dx + 255;
    out.upward[k] = dy < 0 ? 1 : 0;
  }
}

}  // namespace

void Gradients(const fot_image& src, fot_image& mag, fot_image& ori, const uint16_t* orientation) {
  if (src.height < 3 || src.width < 3) return;
  // Each output image is addressed with its own width, so only the pixels that lie in both of them are written: a
  // narrower or shorter output would otherwise take writes wrapped into its next row or past its end.
  const int32_t right = std::min({src.width - 2, mag.width - 1, ori.width - 1});
  const int32_t bottom = std::min({src.height - 2, mag.height - 1, ori.height - 1});
  const uint16_t* hypot = HypotTable();
  const auto* in = static_cast<const uint8_t*>(src.data);
  GradientIndices indices;
  for (int32_t y = 1; y <= bottom; ++y) {
    const uint8_t* row = in + static_cast<ptrdiff_t>(y) * src.width;
    uint16_t* magnitudes = static_cast<uint16_t*>(mag.data) + static_cast<ptrdiff_t>(y) * mag.width;
    uint16_t* angles = static_cast<uint16_t*>(ori.data) + static_cast<ptrdiff_t>(y) * ori.width;
    for (int32_t x = 1; x <= right; x += kRun) {
      const int32_t count = std::min(kRun, right + 1 - x);
      IndicesOf(row + x - src.width, row + x, row + x + src.width, count, indices);
      for (int32_t k = 0; k < count; ++k) {
        magnitudes[x + k] = hypot[indices.hypot[k]];
        const uint16_t t = orientation[indices.orientation[k]];
        angles[x + k] = indices.upward[k] != 0 && t != 0 ? static_cast<uint16_t>(360 - t) : t;
      }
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
