// The orientation histograms on seeded random patches, reduced to one digest: patches that reach past every edge,
// angles past a full turn, empty pixels, both cell grids, and spatial tables whose cells fall outside the grid. The
// digest was taken from the per-pixel form that defines these bytes, so a faster form must give it unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "portiva/landmark.h"

namespace {

uint64_t Digest(const void* data, size_t size, uint64_t hash) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

TEST(HistogramBytes, SeededPatchesKeepTheirDigest) {
  constexpr int32_t kSide = 40;
  std::mt19937 random(2024);
  std::vector<uint16_t> orientation(kSide * kSide), magnitude(kSide * kSide);
  for (uint16_t& o : orientation) o = static_cast<uint16_t>(random() % 1440);
  for (uint16_t& m : magnitude) m = random() % 5 == 0 ? 0 : static_cast<uint16_t>(random() % 4000);
  fot_image ori{kSide, kSide, orientation.data()};
  fot_image mag{kSide, kSide, magnitude.data()};
  uint64_t hash = 1469598103934665603ull;
  for (int i = 0; i < 400; ++i) {
    const int32_t dims = i % 3 == 0 ? 128 : 72;
    const int32_t cells = dims == 128 ? 4 : 3;
    const int32_t size = 1 + static_cast<int32_t>(random() % 32);
    const auto unit = static_cast<int32_t>(1 + random() % 16);
    int8_t table[64];
    for (int k = 0; k < 32; ++k) {
      table[2 * k] = static_cast<int8_t>(static_cast<int32_t>(random() % static_cast<uint32_t>(cells + 3)) - 2);
      table[2 * k + 1] = static_cast<int8_t>(random() % static_cast<uint32_t>(unit + 1));
    }
    const auto x0 = static_cast<int32_t>(random() % 50) - 6, y0 = static_cast<int32_t>(random() % 50) - 6;
    std::vector<int32_t> hist(static_cast<size_t>(dims), -1);
    ASSERT_EQ(get2d_hist(&ori, &mag, table, unit, x0, y0, size, size, dims, hist.data()), 1);
    hash = Digest(hist.data(), hist.size() * sizeof(int32_t), hash);
  }
  EXPECT_EQ(hash, 0x7ae2d32b6643985ull) << std::hex << hash;
}

}  // namespace
