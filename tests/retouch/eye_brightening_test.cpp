// Eye brightening on one drawn eye: the bright details rise with the level, only inside the mask, chroma stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// Image width and also the luma pitch. Both sizes are even, so the chroma plane takes exactly half
// the luma's bytes.
constexpr int kW = 96;
constexpr int kH = 64;

// A flat 90 image with a 16 by 8 block of stripes as the eye: every fourth column is 200, the
// others 120. One row sums to 4 * 200 + 12 * 120 = 2240 and the block to 17920. The image points
// into the vectors, so an Eye should not be copied.
struct Eye {
  std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH, 90);
  std::vector<uint8_t> vu = std::vector<uint8_t>(kW * kH / 2, 128);
  MR31Img image{};
  Eye() {
    for (int r = 28; r < 36; ++r) {
      for (int c = 40; c < 56; ++c) y[static_cast<size_t>(r * kW + c)] = static_cast<uint8_t>(c % 4 == 0 ? 200 : 120);
    }
    image = retouch_test::TwoPlanes(MR31_FMT_YUV420VU, kW, kH, y.data(), vu.data());
  }
  // Total luma of a half-open rectangle, enough to compare brightness over equal areas.
  int Sum(int x0, int y0, int x1, int y1) const {
    int s = 0;
    for (int r = y0; r < y1; ++r) {
      for (int c = x0; c < x1; ++c) s += y[static_cast<size_t>(r * kW + c)];
    }
    return s;
  }
};

TEST(EyeBrightening, BrightDetailsRiseMoreWithTheLevel) {
  std::vector<uint8_t> weights(40 * 24, 255);
  // The box 28..68 by 20..44 is 40 by 24, the size of the weights, and surrounds the drawn
  // stripes.
  const qfmAreaMask eye{weights.data(), 40, 28, 20, 68, 44};
  // All three start identical; original is never filtered and serves as the reference.
  Eye original, low, high;
  ASSERT_EQ(MR31EyeTuningByMask(nullptr, &low.image, 30, &eye), 0);
  ASSERT_EQ(MR31EyeTuningByMask(nullptr, &high.image, 100, &eye), 0);
  EXPECT_GT(low.Sum(40, 28, 56, 36), original.Sum(40, 28, 56, 36));
  EXPECT_GT(high.Sum(40, 28, 56, 36), low.Sum(40, 28, 56, 36));
  EXPECT_EQ(high.vu, original.vu);
  for (int r = 0; r < 16; ++r) ASSERT_EQ(high.y[static_cast<size_t>(r * kW + 10)], 90);  // outside the eye's block
  // A mask past the image's edge is clipped.
  const qfmAreaMask edge{weights.data(), 40, 80, 50, 120, 74};
  Eye clipped;
  // Only 96 - 80 = 16 columns and 64 - 50 = 14 rows of this mask lie in the image.
  EXPECT_EQ(MR31EyeTuningByMask(nullptr, &clipped.image, 100, &edge), 0);
}

TEST(EyeBrightening, EntryChecks) {
  QMR_HANDLE h = nullptr;
  ASSERT_EQ(QMR_Init(nullptr, 0, &h), 0);
  Eye e;
  const std::vector<uint8_t> before = e.y;
  // A level above zero, so that the unchanged image below cannot be put down to a level of 0.
  EXPECT_EQ(QMR_SetEyeBrightLevel(h, 80), 0);
  EXPECT_EQ(QMR_Eye_Brightening(h, &e.image, &e.image, 0), 0);  // no makeup handle, no outlines: nothing
  EXPECT_EQ(e.y, before);
  QMR_IMAGE other = e.image;
  other.i32Width -= 2;
  EXPECT_EQ(QMR_Eye_Brightening(h, &e.image, &other, 0), -102);
  // Restores the width first, so the format is the only difference left.
  other = e.image;
  other.u32Format = QMR_FMT_YUV420LP;
  EXPECT_EQ(QMR_Eye_Brightening(h, &e.image, &other, 0), -101);
  EXPECT_EQ(QMR_Eye_Brightening(nullptr, &e.image, &e.image, 0), -2);
  EXPECT_EQ(QMR_SetEyeBrightLevel(nullptr, 1), -2);
  QMR_UnInit(h);
}

}  // namespace
