/*
 * Feeds small hand-made or seeded inputs through the feature stages of the landmark code: gradient
 * images, descriptors built from them, the linear regression, and the forests that turn pixels
 * into leaf numbers and leaf numbers into point offsets. Expected values come from hand
 * arithmetic, from a second route to the same result, or from a plain float loop. Stages that can
 * run on a parallel engine get one of four bands, which must outlive the calls that use it.
 * Outputs are often pre-filled with a marker value, so that an element left alone can be told from
 * one written as zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"

namespace {

TEST(Gradients, MagnitudeAndOrientationFromTheTables) {
  // In a 3x3 image only the centre, index 4, has all four neighbours, so it is the one pixel
  // checked. Kind 0 holds bytes here and kind 1 holds 16-bit values.
  fot_image* src = CreateImage(nullptr, 3, 3, 0);
  fot_image* mag = CreateImage(nullptr, 3, 3, 1);
  fot_image* ori = CreateImage(nullptr, 3, 3, 1);
  auto* in = static_cast<uint8_t*>(src->data);
  // Around the centre: dx = I(2,1) - I(0,1) = -5, dy = I(1,2) - I(1,0) = -5.
  in[1 * 3 + 0] = 10, in[1 * 3 + 2] = 5, in[0 * 3 + 1] = 10, in[2 * 3 + 1] = 5;
  ASSERT_EQ(cal_gradient_NEON(src, mag, ori, nullptr), 0);
  // The root of 25 + 25 is 7.07, stored as 7. Both differences are negative, which puts the angle
  // in the third quadrant: 180 + 45 = 225 degrees.
  EXPECT_EQ(static_cast<uint16_t*>(mag->data)[4], 7);
  EXPECT_EQ(static_cast<uint16_t*>(ori->data)[4], 225);
  in[0 * 3 + 1] = in[2 * 3 + 1] = 0;  // dy = 0, dx = -5
  cal_gradient_NEON(src, mag, ori, nullptr);
  EXPECT_EQ(static_cast<uint16_t*>(ori->data)[4], 180);
  ReleaseImage(nullptr, src);
  ReleaseImage(nullptr, mag);
  ReleaseImage(nullptr, ori);
}

TEST(Gradients, FourBandsGiveTheWholeImage) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 4);
  fot_image* src = CreateImage(nullptr, 200, 200, 0);
  fot_image* m1 = CreateImage(nullptr, 200, 200, 1);
  fot_image* o1 = CreateImage(nullptr, 200, 200, 1);
  fot_image* m2 = CreateImage(nullptr, 200, 200, 1);
  fot_image* o2 = CreateImage(nullptr, 200, 200, 1);
  uint32_t seed = 5;
  auto* px = static_cast<uint8_t*>(src->data);
  for (int i = 0; i < 40000; ++i) px[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  cal_gradient_NEON(src, m1, o1, nullptr);
  ASSERT_EQ(cal_gradient_mul(engine, src, m2, o2, nullptr), 0);
  // The comparison takes in the outermost pixels too, which the gradient does not write. They
  // agree because CreateImage hands out zeroed pixels, so both pairs must come from it.
  EXPECT_EQ(std::memcmp(m1->data, m2->data, 200 * 200 * 2), 0);
  EXPECT_EQ(std::memcmp(o1->data, o2->data, 200 * 200 * 2), 0);
  mcvParallelUninit(engine);
  for (fot_image* i : {src, m1, o1, m2, o2}) ReleaseImage(nullptr, i);
}

// Outputs narrower or shorter than the source take the pixels they have and nothing past them, on one call and on
// four bands alike; each output lies in an exact buffer followed by a guard.
TEST(Gradients, SmallerOutputsTakeOnlyTheirOwnPixels) {
  constexpr int32_t kWidth = 14, kHeight = 24;
  constexpr uint16_t kUnwritten = 0xBEEF;
  std::vector<uint8_t> pixels(kWidth * kHeight);
  uint32_t seed = 11;
  for (uint8_t& p : pixels) p = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  fot_image src{kWidth, kHeight, pixels.data()};
  // The full-size run is the reference: a smaller output must hold the same values at the same
  // coordinates, not a rescaled image.
  std::vector<uint16_t> full_mag(kWidth * kHeight), full_ori(kWidth * kHeight);
  fot_image fm{kWidth, kHeight, full_mag.data()}, fo{kWidth, kHeight, full_ori.data()};
  ASSERT_EQ(cal_gradient_NEON(&src, &fm, &fo, nullptr), 0);
  struct Case {
    int32_t mag_width, mag_height, ori_width, ori_height;
  };
  // Each case shrinks one output or both. The empty magnitude image must also keep the orientation
  // image unwritten, and the last case, larger than the source, must still stop at the source's
  // own interior.
  const Case cases[] = {{kWidth, kHeight, kWidth, kHeight},
                        {5, kHeight, kWidth, kHeight},
                        {kWidth, 7, kWidth, kHeight},
                        {kWidth, kHeight, 3, 2},
                        {kWidth, kHeight, kWidth, 13},
                        {1, 1, 1, 1},
                        {0, 0, kWidth, kHeight},
                        {kWidth + 3, kHeight + 2, kWidth, kHeight}};
  mcvParallelEngine engine = mcvParallelInit(nullptr, 4);
  for (bool banded : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (banded ? "four bands, " : "one call, ") << "mag " << c.mag_width << "x"
                                      << c.mag_height << ", ori " << c.ori_width << "x" << c.ori_height);
      constexpr size_t kGuard = 64;
      std::vector<uint16_t> mag(static_cast<size_t>(c.mag_width * c.mag_height) + kGuard, kUnwritten);
      std::vector<uint16_t> ori(static_cast<size_t>(c.ori_width * c.ori_height) + kGuard, kUnwritten);
      fot_image m{c.mag_width, c.mag_height, mag.data()}, o{c.ori_width, c.ori_height, ori.data()};
      ASSERT_EQ(banded ? cal_gradient_mul(engine, &src, &m, &o, nullptr) : cal_gradient_NEON(&src, &m, &o, nullptr), 0);
      // The source loses its outer columns because they lack a neighbour, while an output loses
      // none on its right. A magnitude 5 wide gives min(12, 4, 13) = 4, so its last column is
      // written, and the orientation stops at column 4 as well. Pixels are written only where both
      // outputs have them.
      const int32_t right = std::min({kWidth - 2, c.mag_width - 1, c.ori_width - 1});
      const int32_t bottom = std::min({kHeight - 2, c.mag_height - 1, c.ori_height - 1});
      const auto expect = [&](const std::vector<uint16_t>& out, int32_t width, const std::vector<uint16_t>& full) {
        for (size_t i = 0; i < out.size(); ++i) {
          // An output of width 0 still has its guard to walk, so the divisor is held at 1 or more.
          const auto x = static_cast<int32_t>(i % static_cast<size_t>(std::max(width, 1)));
          const auto y = static_cast<int32_t>(i / static_cast<size_t>(std::max(width, 1)));
          // The guard has to be excluded by index, since its elements would otherwise map to
          // coordinates in rows below the image.
          const bool written = i < out.size() - kGuard && x >= 1 && x <= right && y >= 1 && y <= bottom;
          ASSERT_EQ(out[i], written ? full[static_cast<size_t>(y * kWidth + x)] : kUnwritten) << "at " << i;
        }
      };
      expect(mag, c.mag_width, full_mag);
      expect(ori, c.ori_width, full_ori);
    }
  }
  mcvParallelUninit(engine);
}

TEST(Descriptors, NormalisationKeepsZeroAndMakesUnitVectors) {
  std::vector<int32_t> zero(72, 0);
  EXPECT_EQ(norm_sift_NEON(zero.data(), 72), 0);
  for (int32_t v : zero) EXPECT_EQ(v, 0);
  std::vector<int32_t> one(72, 0);
  one[5] = 12345;
  norm_sift_NEON(one.data(), 72);
  // A lone entry carries the whole length, so it shows the scale directly: a unit vector has
  // length 1024.
  EXPECT_EQ(one[5], 1024);
}

TEST(Descriptors, PointsOutsideAndUnknownSizesGiveZeros) {
  fot_image* mag = CreateImage(nullptr, 50, 50, 1);
  fot_image* ori = CreateImage(nullptr, 50, 50, 1);
  auto* m = static_cast<uint16_t*>(mag->data);
  for (int i = 0; i < 2500; ++i) m[i] = 30;
  // Starting from 9 shows that the refused point clears the descriptor instead of leaving it as it
  // was.
  std::vector<int32_t> d(72, 9);
  EXPECT_EQ(compute_sift(-1.0f, 10.0f, 15, 72, mag, ori, d.data(), 0), 0);
  for (int32_t v : d) EXPECT_EQ(v, 0);
  // The return value tells whether the point lies in the image, not whether a descriptor was made:
  // patch size 10 returns 1 yet gives zeros.
  EXPECT_EQ(compute_sift(25.0f, 25.0f, 10, 72, mag, ori, d.data(), 0), 1);
  for (int32_t v : d) EXPECT_EQ(v, 0);
  EXPECT_EQ(compute_sift(25.0f, 25.0f, 15, 72, mag, ori, d.data(), 0), 1);
  int64_t sq = 0;
  for (int32_t v : d) sq += int64_t{v} * v;
  // Entries are integers, so the length is only close to 1024. The tolerance of 40960 on the
  // square allows about 20 either way, as 2 * 1024 * 20 = 40960.
  EXPECT_NEAR(static_cast<double>(sq), 1024.0 * 1024.0, 1024.0 * 40);
  ReleaseImage(nullptr, mag);
  ReleaseImage(nullptr, ori);
}

TEST(Descriptors, WrapperWritesTheBiasAndRefusesLongDescriptors) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 4);
  fot_image* mag = CreateImage(nullptr, 100, 100, 1);
  fot_image* ori = CreateImage(nullptr, 100, 100, 1);
  std::vector<float> points(20, 50.0f);
  std::vector<int32_t> out(8001, -1);
  ASSERT_EQ(extract_sifts_parallel(engine, points.data(), 10, 15, 72, mag, ori, out.data()), 0);
  // Ten descriptors of 72 fill entries 0 to 719, the bias follows directly, and entry 721 keeps
  // its -1 to show that nothing is written after it.
  EXPECT_EQ(out[720], 1024);
  EXPECT_EQ(out[721], -1);
  // Ten descriptors of 200 would need 2001 entries and fit in the buffer, so it is the length of
  // one descriptor that is refused.
  EXPECT_EQ(extract_sifts_parallel(engine, points.data(), 10, 15, 200, mag, ori, out.data()), 1);
  mcvParallelUninit(engine);
  ReleaseImage(nullptr, mag);
  ReleaseImage(nullptr, ori);
}

TEST(Regression, ProductsWrapLikeThirtyTwoBitLanes) {
  const int16_t a[2] = {32767, 32767};
  const int32_t x[2] = {65536, 65536};
  int32_t y = 0;
  ASSERT_EQ(Gemm_NEON(a, x, &y, 1, 2, 1), 0);
  // Each product, 2147418112, fits a signed 32-bit integer, but their sum does not: it wraps to
  // -131072. Comparing as unsigned states the wrapped bits without signed overflow in the test.
  EXPECT_EQ(static_cast<uint32_t>(y), (2u * 32767u * 65536u));
  const int32_t f[1] = {1024}, w[1] = {8192};
  float score = 0;
  get_socre(f, w, 1, &score);
  // 1024 * 8192 is 2 to the power 23, so the score is the integer sum divided by that.
  EXPECT_FLOAT_EQ(score, 1.0f);
}

TEST(Forests, BlackSamplesTakeTheSecondChildAndOutsideTreesAddNothing) {
  // A tree takes 155 floats, 31 nodes of 5, which is a full binary tree of five levels with 32
  // leaves. There are ten trees to each of 25 points.
  std::vector<float> forest(25 * 10 * 155, 0.0f);
  for (size_t n = 0; n < forest.size(); n += 5) forest[n + 4] = 0.5f;  // thresholds 0.5, offsets 0
  fot_image* black = CreateImage(nullptr, 40, 40, 0);
  std::vector<float> points = {20, 20};
  const float identity[6] = {1, 0, 0, 0, 1, 0};
  std::vector<int32_t> leaves(10, -1);
  ASSERT_EQ(extract_lbf(points.data(), 1, black, forest.data(), leaves.data(), identity), 0);
  // Taking the second child at all five levels ends in the last leaf, 31.
  EXPECT_EQ(leaves[0], 31);
  std::vector<uint8_t> luma(40 * 40, 0);
  FOT_FRAME frame{QSVL_FMT_GRAY, luma.data(), 40, 40, 40};
  points = {500, 500};
  ASSERT_EQ(extract_lbf_large(points.data(), 1, &frame, forest.data(), leaves.data(), identity, 10), 0);
  // Leaf 1000 marks a tree whose point lies outside the frame; the summing step below skips it
  // because it is not in 0 to 31.
  EXPECT_EQ(leaves[0], 1000);
  frame.format = QSVL_FMT_RGB888;
  EXPECT_EQ(extract_lbf_large(points.data(), 1, &frame, forest.data(), leaves.data(), identity, 10), 7);
  std::vector<int16_t> table(8001 * 2, 0);
  // Row 8000 follows the 250 * 32 leaf rows and is added whatever the leaves are. With no leaf
  // counted, the result is -2048 / 1024 = -2.
  table[8000 * 2] = 2048;
  std::vector<int32_t> outside(10, 1000);
  float out[2];
  ASSERT_EQ(cal_offsets_lbf(table.data(), outside.data(), 10, 1, out), 0);
  EXPECT_FLOAT_EQ(out[0], -2.0f);
  // Samples of the image walk are kept inside the image, wherever the point lies.
  points = {-300, 900};
  EXPECT_EQ(extract_lbf(points.data(), 1, black, forest.data(), leaves.data(), identity), 0);
  ReleaseImage(nullptr, black);
}

// The leaf sums give the bits of the float sums that define them, whichever way they add: on random tables that
// reach both ends of 16 bits, with leaves outside and out of range, for the tracker's 250 trees of 25 points, for more
// points than the integer sums hold and for more trees than they keep exact.
TEST(Forests, LeafSumsGiveTheBitsOfFloatSums) {
  std::mt19937 random(11);
  // A float holds integers exactly up to 2 to the power 24, which is 512 terms of 32768. The 250
  // trees stay below that; 600 trees can pass it, and then the order of the additions shows in the
  // result.
  for (const auto& [trees, npts] : {std::pair{250, 25}, std::pair{250, 70}, std::pair{600, 1}, std::pair{3, 2}}) {
    const int32_t width = 2 * npts;
    // The bias stays at row 8000 for any number of trees, so three trees still need 8001 rows.
    // With 600 trees that row is also leaf 0 of tree 250 and may be added twice, here and in the
    // function alike.
    std::vector<int16_t> table(static_cast<size_t>(std::max(8001, 32 * trees)) * width);
    for (int16_t& v : table) v = static_cast<int16_t>(random() % 4 == 0 ? (random() % 2 ? 32767 : -32768) : random());
    std::vector<int32_t> leaves(static_cast<size_t>(trees));
    for (int32_t& leaf : leaves) {
      const uint32_t pick = random() % 20;
      leaf = pick == 0 ? 1000 : pick == 1 ? -1 : pick == 2 ? 32 : static_cast<int32_t>(random() % 32);
    }
    std::vector<float> expected(static_cast<size_t>(width), 0.0f), out(expected.size());
    for (int32_t t = 0; t < trees; ++t) {
      if (leaves[t] < 0 || leaves[t] >= 32) continue;
      // Trees are added in rising order and the bias last. Keep this order, because the expected
      // bits depend on it once sums are rounded.
      for (int32_t k = 0; k < width; ++k) expected[k] += static_cast<float>(table[(32 * t + leaves[t]) * width + k]);
    }
    for (int32_t k = 0; k < width; ++k) {
      expected[k] += static_cast<float>(table[8000 * width + k]);
      expected[k] = -expected[k] * 0.0009765625f;
    }
    ASSERT_EQ(cal_offsets_lbf(table.data(), leaves.data(), trees, npts, out.data()), 0);
    // Comparing bytes is stricter than comparing floats: it also tells -0 from 0, which the
    // negation can produce.
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
        << trees << " trees of " << npts << " points";
  }
}

}  // namespace
