// Box, mean and guided filters against worked values: the Q20 rows, the repeated edge, and the fast form at s 1.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// A reciprocal cut to Q20 explains the lost one: for radius 1 it is 1048576 / 9 = 116508, and 77 *
// 9 * 116508 >> 20 gives 76. The first row is expected to stay exact.
TEST(MeanFilter, ConstantPlanesLoseOneAfterTheFirstRow) {
  // Radius 37 reaches past the plane's 12 rows on both sides, so the repeated edge must supply the
  // rest of the window.
  for (int r : {1, 2, 5, 37}) {
    std::vector<uint8_t> plane(40 * 12, 77);
    ASSERT_EQ(MR31MeanFilter_8u(nullptr, plane.data(), 40, 40, 12, plane.data(), r), 0);
    EXPECT_EQ(plane[5], 77) << r;
    EXPECT_EQ(plane[40 * 7 + 5], 76) << r;
  }
  std::vector<uint8_t> plane(16 * 4, 9), out(plane.size(), 0);
  // Radius 0 is valid and gives a plain copy; out starts at zero so that a skipped write would
  // show.
  ASSERT_EQ(MR31MeanFilter_8u(nullptr, plane.data(), 16, 16, 4, out.data(), 0), 0);
  EXPECT_EQ(out, plane);
}

TEST(MeanFilter, SpikesAndTheRepeatedEdge) {
  std::vector<uint8_t> plane(10 * 10, 0);
  plane[5 * 10 + 5] = 255;
  plane[0] = 255;
  ASSERT_EQ(MR31MeanFilter_8u(nullptr, plane.data(), 10, 10, 10, plane.data(), 1), 0);
  // One spike in a window of nine gives 255 / 9 = 28. The sample at (6, 6) also shows that
  // filtering in place still averages the source values, not rows already written.
  EXPECT_EQ(plane[4 * 10 + 4], 28);
  EXPECT_EQ(plane[6 * 10 + 6], 28);
  EXPECT_EQ(plane[7 * 10 + 7], 0);
  // 4 * 255 / 9 = 113.
  EXPECT_EQ(plane[0], 113);  // the corner counted four times
  std::vector<uint8_t> edge(8 * 6, 0);
  for (int y = 0; y < 6; ++y) edge[static_cast<size_t>(y * 8)] = 90;
  ASSERT_EQ(MR31MeanFilter_8u(nullptr, edge.data(), 8, 8, 6, edge.data(), 1), 0);
  // At column 0 the window sees 90, 90 and 0 across, hence 60; at column 1 it sees 90, 0 and 0,
  // hence 30. Row 3 gives one less each: 540 * 116508 >> 20 = 59.
  EXPECT_EQ(edge[0], 60);
  EXPECT_EQ(edge[1], 30);
  EXPECT_EQ(edge[8 * 3], 59);
  EXPECT_EQ(edge[8 * 3 + 1], 29);
}

TEST(BoxFilter, SignedMeansTruncateTowardZero) {
  std::vector<int32_t> plane(6 * 6, -8);
  ASSERT_EQ(MR31BoxFilter_32s(nullptr, plane.data(), 6, 6, plane.data(), 1), 0);
  EXPECT_EQ(plane[14], -8);
  std::vector<int32_t> spike(6 * 6, 0);
  // -10 / 9 is -1.1: truncation gives -1 where rounding down would give -2.
  spike[14] = -10;
  ASSERT_EQ(MR31BoxFilter_32s(nullptr, spike.data(), 6, 6, spike.data(), 1), 0);
  EXPECT_EQ(spike[15], -1);
}

TEST(GuidedFilter, SmoothsFlatNoiseKeepsEdgesAndFastAtOneAgrees) {
  const int w = 48, h = 32;
  std::vector<uint8_t> guide(static_cast<size_t>(w * h));
  std::mt19937 random(3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The left half lies in 60..68 and the right in 190..198, so the step at column 24 is far
      // larger than the noise.
      guide[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x < 24 ? 60 : 190) + random() % 9);
    }
  }
  std::vector<uint8_t> out(guide.size()), fast(guide.size());
  ASSERT_EQ(MR31GuidFilter_1C(nullptr, guide.data(), guide.data(), out.data(), w, w, h, 4, 100.0f), 0);
  // Columns 5 and 40 are at least 16 columns from the step, and the limits lie just beyond the
  // noise ranges.
  EXPECT_LT(out[16 * w + 5], 70);    // the dark side stays dark
  EXPECT_GT(out[16 * w + 40], 180);  // and the bright side bright
  const MR31Img g = retouch_test::Buffer(MR31_FMT_GRAY, w, h, w, guide.data());
  // q writes into fast, which is why the vectors can be compared after the call.
  MR31Img q = retouch_test::Buffer(MR31_FMT_GRAY, w, h, w, fast.data());
  ASSERT_EQ(MR31FastGuidedFilter_1C(nullptr, &g, &g, &q, 4, 100.0f, 1), 0);
  // With a last argument of 1 the fast form must match the full one byte for byte; with 2 only the
  // return code is checked.
  EXPECT_EQ(fast, out);
  ASSERT_EQ(MR31FastGuidedFilter_1C(nullptr, &g, &g, &q, 4, 100.0f, 2), 0);

  EXPECT_EQ(MR31GuidFilter_1C(nullptr, guide.data(), guide.data(), out.data(), w, w, h, 4, 0.0f), -2);
  EXPECT_EQ(MR31FastGuidedFilter_1C(nullptr, &g, &g, &q, 4, 100.0f, 0), -2);
  EXPECT_EQ(MR31FastGuidedFilter_1C(nullptr, &g, &g, &q, 4, 100.0f, 64), -2);
  EXPECT_EQ(MR31FastGuidedFilter_1C(nullptr, &g, nullptr, &q, 4, 100.0f, 1), -2);
  // Copying q and changing one field isolates each mismatch: -101 for the format, -102 for the
  // size.
  MR31Img other = q;
  other.u32Format = MR31_FMT_YUV;
  EXPECT_EQ(MR31FastGuidedFilter_1C(nullptr, &g, &g, &other, 4, 100.0f, 1), -101);
  MR31Img narrow = q;
  narrow.i32Width = w - 2;
  EXPECT_EQ(MR31FastGuidedFilter_1C(nullptr, &g, &g, &narrow, 4, 100.0f, 1), -102);
}

}  // namespace
