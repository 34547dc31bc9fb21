// Training windows for the sparse cascades.
#include "sparse_samples.h"

#include <cstring>

#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/image/integral.h"

namespace portiva::train {

void MakeSparseWindow(const uint8_t* pixels20, SparseWindow* window) {
  using namespace portiva::face_detect;
  // Integral buffers as the library asks for them: H + 3 rows (two scratch rows behind H + 1).
  constexpr int kStep = 24;  // entries per integral row, at least 21
  uint16_t sums[23 * kStep];
  Integral16(pixels20, 20, sums, kStep * 2, nullptr, 0, 20, 20, IntegralInput::kPixel);
  std::memcpy(window->levels, pixels20, 400);
  uint8_t level[400];
  for (int k = 1; k <= 3; ++k) {
    LevelImage(level, 20, sums, kStep * 2, 20, 20, k);
    const int span = 21 - (1 << k);
    for (int y = 0; y < span; ++y) {
      for (int x = 0; x < span; ++x) window->levels[PointIndex(x, y, k)] = level[y * 20 + x];
    }
  }
  // The inner 18 x 18 box. The library splits its 16-bit sums at the tenth row so that the sum is exact; the
  // exact sum is taken here directly.
  uint32_t sum = 0;
  uint64_t sq = 0;
  for (int y = 1; y < 19; ++y) {
    for (int x = 1; x < 19; ++x) {
      const uint32_t v = pixels20[y * 20 + x];
      sum += v;
      sq += v * v;
    }
  }
  window->invStd = SparseInvStd(SparseVarianceTerm(18 * 18, sum, sq));
}

void WindowPixels(const SparseWindow& window, uint8_t* pixels20) { std::memcpy(pixels20, window.levels, 400); }

void SampleColumns::Build(const std::vector<const SparseWindow*>& windows) {
  count_ = static_cast<int>(windows.size());
  values_.assign(static_cast<size_t>(kPointCount) * count_, 0);
  invStd_.assign(count_, 0);
  for (int i = 0; i < count_; ++i) {
    const SparseWindow& w = *windows[i];
    for (int p = 0; p < kPointCount; ++p) values_[static_cast<size_t>(p) * count_ + i] = w.levels[p];
    invStd_[i] = w.invStd;
  }
}

}  // namespace portiva::train
