// The local-statistics beauty filter: it calms a noisy rectangle, leaves the rest, and its two blends differ as
// documented under a zero mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// Width and height of the square test planes, and also their pitch, so sample (c, r) lies at r *
// kSide + c.
constexpr int kSide = 128;

// Pairs the samples with the descriptor the filters take. The image points into y, so a copied
// Plane would still describe the first one's samples, and y must not be resized.
struct Plane {
  std::vector<uint8_t> y;
  MR31Img image{};
  explicit Plane(bool noisy) : y(static_cast<size_t>(kSide * kSide), 128) {
    // The fixed seed gives both passes of the loop below the same noise, and every run too.
    std::mt19937 random(5);
    if (noisy) {
      // The remainder is 0 to 20, so the noise runs from 118 to 138 around the flat value 128.
      for (uint8_t& v : y) v = static_cast<uint8_t>(118 + random() % 21);
    }
    image = retouch_test::Buffer(MR31_FMT_GRAY, kSide, kSide, kSide, y.data());
  }
};

// Mean of the squares minus the square of the mean, over a half-open rectangle. An empty one would
// divide zero by zero.
double Variance(const std::vector<uint8_t>& y, int x0, int y0, int x1, int y1) {
  double s = 0, s2 = 0;
  int n = 0;
  for (int r = y0; r < y1; ++r) {
    for (int c = x0; c < x1; ++c) {
      const double v = y[static_cast<size_t>(r * kSide + c)];
      s += v;
      s2 += v * v;
      ++n;
    }
  }
  return s2 / n - (s / n) * (s / n);
}

TEST(BeautyFilter, CalmsTheRectangleOnly) {
  std::vector<uint8_t> skin(64 * 64, 255);
  const MR31Mask mask{skin.data(), 64, 64, 64, {0, 0, 64, 64}};
  // Both entries must pass the same bounds, each on a freshly built plane because they filter in
  // place.
  for (const bool vector : {false, true}) {
    Plane p(true);
    const std::vector<uint8_t> before = p.y;
    const auto entry = vector ? DoSkinBeauty_Ex_Neon : _DoSkinBeauty_Ex;
    ASSERT_EQ(entry(nullptr, p.y.data(), kSide, &p.image, &mask, 0, 32, 32, 96, 96, 2, 0, 6, 255), 0);
    // The measured square stays 8 samples inside the filtered 32..96, so its border does not enter
    // the figure.
    EXPECT_LT(Variance(p.y, 40, 40, 88, 88), 0.6 * Variance(before, 40, 40, 88, 88)) << vector;
    // Column 50 lies within the rectangle's columns, so these 32 rows would show a spill past its
    // upper edge.
    for (int r = 0; r < 32; ++r)
      ASSERT_EQ(p.y[static_cast<size_t>(r * kSide + 50)], before[static_cast<size_t>(r * kSide + 50)]);
  }
}

// A strength past 255 is the host's to give: the weight saturates at 255 instead of overflowing. A flat 128 under
// full skin then becomes t = 127, t2 = 126 and 126 * 255 / 256 = 125.
TEST(BeautyFilter, AStrengthPastItsRangeTakesTheFullWeight) {
  std::vector<uint8_t> skin(64 * 64, 255);
  const MR31Mask mask{skin.data(), 64, 64, 64, {0, 0, 64, 64}};
  Plane p(false);
  ASSERT_EQ(_DoSkinBeauty_Ex(nullptr, p.y.data(), kSide, &p.image, &mask, 0, 32, 32, 96, 96, 2, 0, 6, INT32_MAX), 0);
  EXPECT_EQ(p.y[static_cast<size_t>(64 * kSide + 64)], 125);
}

TEST(BeautyFilter, ZeroMaskAndChecks) {
  std::vector<uint8_t> none(64 * 64, 0);
  const MR31Mask mask{none.data(), 64, 64, 64, {0, 0, 64, 64}};
  // Flat planes leave nothing to smooth, so a change from 128 comes from the blend alone.
  Plane plain(false), vector(false);
  ASSERT_EQ(_DoSkinBeauty_Ex(nullptr, plain.y.data(), kSide, &plain.image, &mask, 0, 32, 32, 96, 96, 2, 0, 6, 200), 0);
  ASSERT_EQ(
      DoSkinBeauty_Ex_Neon(nullptr, vector.y.data(), kSide, &vector.image, &mask, 0, 32, 32, 96, 96, 2, 0, 6, 200), 0);
  EXPECT_EQ(plain.y[static_cast<size_t>(50 * kSide + 50)], 127);  // the 255ths blend darkens by one
  EXPECT_EQ(vector.y[static_cast<size_t>(50 * kSide + 50)], 128);
  // Left equals right here: an empty rectangle is a success, not an error.
  EXPECT_EQ(_DoSkinBeauty_Ex(nullptr, plain.y.data(), kSide, &plain.image, &mask, 0, 32, 32, 32, 96, 2, 0, 6, 200), 0);
  // The last argument but one is 6 in the accepted calls; here 2 is refused, and 5 by the other
  // entry.
  EXPECT_EQ(_DoSkinBeauty_Ex(nullptr, plain.y.data(), kSide, &plain.image, &mask, 0, 32, 32, 96, 96, 2, 0, 2, 200), -2);
  EXPECT_EQ(DoSkinBeauty_Ex_Neon(nullptr, plain.y.data(), kSide, &plain.image, &mask, 0, 32, 32, 96, 96, 2, 0, 5, 200),
            -2);

  std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6};
  // The tables have one row and one column more than the 3 by 2 source. Entry (r, c) covers the r
  // rows and c columns before it: the last holds 1 + ... + 6 = 21 and, squared, 91, while row 1,
  // column 2 holds 1 + 2 = 3.
  std::vector<uint32_t> sums(4 * 3), squares(4 * 3);
  Integral_neon(src.data(), 3, 3, 2, 4, sums.data(), squares.data());
  EXPECT_EQ(sums[4 * 2 + 3], 21u);
  EXPECT_EQ(squares[4 * 2 + 3], 91u);
  EXPECT_EQ(sums[4 * 1 + 2], 3u);
}

}  // namespace
