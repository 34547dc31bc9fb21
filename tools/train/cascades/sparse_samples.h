// Training windows for the sparse cascades, as the library's level images see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace portiva::train {

// Points a sparse classifier may use: level L boxes at (x, y) with x, y in 0..20 - 2^L.
inline constexpr int kPointCount = 400 + 361 + 289 + 169;

constexpr int PointIndex(int x, int y, int level) {
  constexpr int kStart[4] = {0, 400, 761, 1050};
  const int span = 21 - (1 << level);
  return kStart[level] + y * span + x;
}

// One 20 x 20 window turned into what a classifier reads: the four level images (through the library's integral
// and level routines) and the window's inverse standard deviation (through its normalisation).
struct SparseWindow {
  uint8_t levels[kPointCount];
  int32_t invStd = 0;
};

void MakeSparseWindow(const uint8_t* pixels20, SparseWindow* window);

// Rebuilds the 20 x 20 pixels of a window (level 0).
void WindowPixels(const SparseWindow& window, uint8_t* pixels20);

// Samples stored point-major, so that one classifier over all samples streams a few arrays.
class SampleColumns {
 public:
  void Build(const std::vector<const SparseWindow*>& windows);
  int count() const { return count_; }
  const uint8_t* Point(int index) const { return values_.data() + static_cast<size_t>(index) * count_; }
  const int32_t* invStd() const { return invStd_.data(); }

 private:
  int count_ = 0;
  std::vector<uint8_t> values_;
  std::vector<int32_t> invStd_;
};

}  // namespace portiva::train
