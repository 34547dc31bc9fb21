/*
 * Checks the fixed-point gradient kernels, which give each pixel two orientation bins with a share
 * of the gradient magnitude for each, and the kernels that sum alignment errors over a window.
 * Small cases compare against worked numbers; larger ones compare kernel variants with each other
 * or with a plain recomputation. Gradient outputs are interleaved, two entries to a pixel, so the
 * magnitude pitch is 8 bytes per pixel and the bin pitch 2. Random inputs use fixed seeds and
 * repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "portiva/image_kernels.h"

namespace {

// One pixel's result: mag0 is the share for bin0 and mag1 the share for bin1. Together they come
// to about the gradient length times 1024.
struct Binned {
  uint8_t bin0, bin1;
  uint32_t mag0, mag1;
  bool operator==(const Binned&) const = default;
};

// Lets a failed comparison print readable values. The bins are widened to int because a stream
// would print a uint8_t as a character.
std::ostream& operator<<(std::ostream& out, const Binned& b) {
  return out << "bins " << int{b.bin0} << "," << int{b.bin1} << " mags " << b.mag0 << "," << b.mag1;
}

// The centre pixel of a 3 x 3 image whose neighbours make (dx, dy) with the direction-1 sign.
Binned Centre(int dx, int dy, int32_t bins, int32_t direction) {
  // Only the right and lower neighbours leave the flat 128, so right minus left is dx and lower
  // minus upper is dy. Both must lie in -128..127 to fit a byte.
  uint8_t image[9] = {128, 128, 128, 128, 128, 128, 128, 128, 128};
  image[5] = static_cast<uint8_t>(128 + dx);
  image[7] = static_cast<uint8_t>(128 + dy);
  uint32_t mag[18];
  uint8_t out[18];
  EXPECT_EQ(mcvCalcGradientMagAngleFix_Gray(image, 3, mag, 24, out, 6, 3, 3, bins, direction), 0);
  // Row 1 starts at entry 6 in both arrays, since 24 bytes hold six 32-bit words; column 1 adds 2
  // more.
  return {out[6 + 2], out[6 + 3], mag[2 * 3 + 2], mag[2 * 3 + 3]};
}

TEST(Gradients, WorkedValuesComeOutOfTheTables) {
  // Nine bins over 180 degrees are 20 wide with centres at 10, 30, 50 and so on. 45 degrees lies
  // three quarters of the way from bin 1 to bin 2, so 1448 (1024 times the root of 2) splits into
  // 362 and 1086.
  EXPECT_EQ(Centre(1, 1, 9, 1), (Binned{1, 2, 362, 1086}));
  // 0 degrees is halfway between the centres 170 and 10, so the bins wrap from 8 to 0 and 10240
  // splits evenly.
  EXPECT_EQ(Centre(10, 0, 9, 1), (Binned{8, 0, 5120, 5120}));
  // The opposite sign has the same orientation but rounds one lower in the first share, so the
  // expected values are exact, not symmetric.
  EXPECT_EQ(Centre(-10, 0, 9, 1), (Binned{8, 0, 5119, 5120}));
  EXPECT_EQ(Centre(0, 10, 9, 1), (Binned{3, 4, 0, 10239}));
  EXPECT_EQ(Centre(3, 4, 8, 1), (Binned{1, 2, 709, 4410}));
  EXPECT_EQ(Centre(3, 4, 8, 0), (Binned{5, 6, 4410, 709})) << "direction 0 mirrors dx";
  EXPECT_EQ(Centre(0, 0, 9, 1), (Binned{8, 0, 0, 0}));
}

// Output buffers for a w x h image. The non-zero fill makes an entry that a kernel skips differ
// from a written zero.
struct Outputs {
  Outputs(int32_t w, int32_t h) : width(w), height(h), mag(2 * w * h, 0xDEAD), bins(2 * w * h, 0xEE) {}
  int32_t width, height;
  std::vector<uint32_t> mag;
  std::vector<uint8_t> bins;
};

TEST(Gradients, BordersAreZeroAndTheVariantsAgree) {
  const int32_t w = 19, h = 9;
  std::mt19937 random(11);
  std::vector<uint8_t> image(w * h);
  for (uint8_t& p : image) p = static_cast<uint8_t>(random());
  Outputs by_direction[2] = {{w, h}, {w, h}};
  Outputs left(w, h), right(w, h);
  for (int d = 0; d < 2; ++d) {
    ASSERT_EQ(mcvCalcGradientMagAngleFix_Gray(image.data(), w, by_direction[d].mag.data(), 8 * w,
                                              by_direction[d].bins.data(), 2 * w, w, h, 9, d),
              0);
  }
  ASSERT_EQ(
      mcvCalcGradientMagAngleFix_Gray_left(image.data(), w, left.mag.data(), 8 * w, left.bins.data(), 2 * w, w, h, 9),
      0);
  ASSERT_EQ(mcvCalcGradientMagAngleFix_Gray_right(image.data(), w, right.mag.data(), 8 * w, right.bins.data(), 2 * w, w,
                                                  h, 9),
            0);
  EXPECT_EQ(left.mag, by_direction[1].mag);
  EXPECT_EQ(left.bins, by_direction[1].bins);
  EXPECT_EQ(right.mag, by_direction[0].mag);
  EXPECT_EQ(right.bins, by_direction[0].bins);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Border pixels lack a neighbour on one side, so the kernels must store zeros there rather
      // than leave the fill in place.
      const bool border = y == 0 || y == h - 1 || x == 0 || x == w - 1;
      if (!border) continue;
      EXPECT_EQ(left.mag[2 * (y * w + x)], 0u);
      EXPECT_EQ(left.mag[2 * (y * w + x) + 1], 0u);
      EXPECT_EQ(left.bins[2 * (y * w + x)], 0);
    }
  }
  EXPECT_NE(left.bins, right.bins) << "the sign of dx matters on a random image";
}

TEST(Gradients, I422hTakesTheStrongerOfLumaAndChroma) {
  const int32_t w = 12, h = 5;
  std::vector<uint8_t> luma(w * h, 100), u(w / 2 * h, 128), v(w / 2 * h, 128);
  std::mt19937 random(5);
  // Luma stays within 100..102, so its differences are at most 2 and cannot outweigh the chroma
  // step of 100.
  for (uint8_t& p : luma) p = static_cast<uint8_t>(100 + random() % 3);
  // A strong vertical edge in U at chroma column 3 (luma 6 and 7).
  for (int32_t y = 0; y < h; ++y) u[y * (w / 2) + 4] = 228;
  const uint8_t* planes[3] = {luma.data(), u.data(), v.data()};
  const int32_t pitches[3] = {w, w / 2, w / 2};
  Outputs both(w, h), gray(w, h), left(w, h);
  ASSERT_EQ(mcviCalcGradientMagAngle_I422H_FixPoint(planes, pitches, both.mag.data(), 8 * w, both.bins.data(), 2 * w, w,
                                                    h, 9, 1),
            0);
  ASSERT_EQ(
      mcviCalcGradientMagAngle_I422H_left(planes, pitches, left.mag.data(), 8 * w, left.bins.data(), 2 * w, w, h, 9),
      0);
  EXPECT_EQ(left.mag, both.mag);
  ASSERT_EQ(
      mcvCalcGradientMagAngleFix_Gray(luma.data(), w, gray.mag.data(), 8 * w, gray.bins.data(), 2 * w, w, h, 9, 1), 0);
  // The border is left out here; the loop covers only pixels with neighbours on both sides.
  for (int32_t y = 1; y < h - 1; ++y) {
    for (int32_t x = 1; x < w - 1; ++x) {
      const size_t i = 2 * (y * w + x);
      if (x == 6 || x == 7) {
        // U's dx of 100 at column 3: bins 8, 0 as a horizontal gradient, magnitude 100 in Q10 split evenly.
        EXPECT_EQ(both.bins[i], 8);
        EXPECT_EQ(both.mag[i] + both.mag[i + 1], 102400u);
      } else {
        // Elsewhere chroma contributes nothing stronger, so the result must equal the luma-only
        // run. This includes x = 10, whose chroma column is the last in its row.
        EXPECT_EQ(both.mag[i], gray.mag[i]) << x << "," << y;
        EXPECT_EQ(both.bins[i], gray.bins[i]) << x << "," << y;
      }
    }
  }
  // A missing plane or image gives -1, while a bin count of 0 gives -2.
  planes[1] = nullptr;
  EXPECT_EQ(
      mcviCalcGradientMagAngle_I422H_right(planes, pitches, left.mag.data(), 8 * w, left.bins.data(), 2 * w, w, h, 9),
      -1);
  EXPECT_EQ(
      mcvCalcGradientMagAngleFix_Gray(luma.data(), w, gray.mag.data(), 8 * w, gray.bins.data(), 2 * w, w, h, 0, 1), -2);
  EXPECT_EQ(mcvCalcGradientMagAngleFix_Gray(nullptr, w, gray.mag.data(), 8 * w, gray.bins.data(), 2 * w, w, h, 9, 1),
            -1);
}

TEST(AlignmentSums, InterpolateTruncateAndWrap) {
  const int32_t w = 5, h = 4, pitch = 8;
  std::mt19937 random(2);
  // The extra row is needed because interpolation reads row y + 1; the pitch of 8 leaves room for
  // column x + 1.
  std::vector<uint8_t> templ(pitch * (h + 1)), image(pitch * (h + 1));
  for (uint8_t& p : templ) p = static_cast<uint8_t>(random());
  for (uint8_t& p : image) p = static_cast<uint8_t>(random());
  std::vector<int32_t> grad(2 * 6 * h);
  for (int32_t& g : grad) g = static_cast<int32_t>(random());  // large words: the sums must wrap, not overflow
  const int32_t wx = 77, wy = 200;
  uint32_t bx = 0, by = 0, gxx = 0, gxy = 0, gyy = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Blends two rows with weights that add up to 256, so a column value carries 8 fraction
      // bits.
      auto col = [&](int32_t c) { return wy * image[y * pitch + c] + (256 - wy) * image[(y + 1) * pitch + c]; };
      const int32_t diff = wx * (col(x) - col(x + 1));
      // Rounds towards minus infinity, where plain division rounds towards zero: a diff of -1
      // gives -(256 / 256) = -1, not 0.
      const int32_t floor_div = diff >= 0 ? diff / 256 : -((-diff + 255) / 256);
      const int32_t e = 256 * templ[y * pitch + x] - (col(x + 1) + floor_div);
      const auto gx = static_cast<uint32_t>(grad[y * 12 + 2 * x]);
      const auto gy = static_cast<uint32_t>(grad[y * 12 + 2 * x + 1]);
      // Unsigned products wrap modulo 2^32, which is defined; the same overflow in int32_t would
      // not be.
      bx += gx * static_cast<uint32_t>(e);
      by += gy * static_cast<uint32_t>(e);
      gxx += gx * gx;
      gxy += gx * gy;
      gyy += gy * gy;
    }
  }
  int32_t out[5] = {};
  ASSERT_EQ(mcvIcmCalc_Bx_By_Gxx_Gxy_Gyy(templ.data(), image.data(), pitch, w, h, grad.data(), 12, wx, wy, &out[0],
                                         &out[1], &out[2], &out[3], &out[4]),
            0);
  EXPECT_EQ(static_cast<uint32_t>(out[0]), bx);
  EXPECT_EQ(static_cast<uint32_t>(out[1]), by);
  EXPECT_EQ(static_cast<uint32_t>(out[2]), gxx);
  EXPECT_EQ(static_cast<uint32_t>(out[3]), gxy);
  EXPECT_EQ(static_cast<uint32_t>(out[4]), gyy);
  int32_t two[2] = {};
  ASSERT_EQ(mcvICmCalc_Bx_By(templ.data(), image.data(), pitch, w, h, grad.data(), 12, wx, wy, &two[0], &two[1]), 0);
  EXPECT_EQ(two[0], out[0]);
  EXPECT_EQ(two[1], out[1]);
  // An empty window succeeds and must store zero sums over the earlier results.
  ASSERT_EQ(mcvICmCalc_Bx_By(templ.data(), image.data(), pitch, 0, h, grad.data(), 12, wx, wy, &two[0], &two[1]), 0);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(mcvICmCalc_Bx_By(templ.data(), image.data(), pitch, w, h, nullptr, 12, wx, wy, &two[0], &two[1]), -1);
}

}  // namespace
