// Three-point warps, seed fills and line drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "portiva/feature_mask_kernels.h"

namespace {

struct OwnedMask {
  explicit OwnedMask(qfmRect r, int value = 0) {
    qfmAreaMaskCreate(nullptr, &mask, &r);
    qfmAreaMaskSet(&mask, value);
  }
  ~OwnedMask() { qfmAreaMaskRelease(nullptr, &mask); }
  OwnedMask(const OwnedMask&) = delete;
  OwnedMask& operator=(const OwnedMask&) = delete;
  uint8_t& at(int x, int y) { return mask.pData[(y - mask.lTop) * mask.lPitch + (x - mask.lLeft)]; }
  qfmAreaMask mask{};
};

TEST(FeatureMaskWarps, IdentityCopiesAllButTheLastRowAndColumn) {
  OwnedMask src({0, 0, 6, 5}), dst({0, 0, 6, 5}, 7);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) src.at(x, y) = static_cast<uint8_t>(10 * y + x);
  }
  const int32_t pts[6] = {0, 0, 1, 0, 0, 1};
  ASSERT_EQ(qfmDeformMaskByThreePts(nullptr, &src.mask, pts, pts, &dst.mask, nullptr, 0), 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, y), (x < 5 && y < 4) ? 10 * y + x : 7) << x << "," << y;
  }
}

TEST(FeatureMaskWarps, MergeOperatorsOnlyGrowOrShrink) {
  OwnedMask src({0, 0, 4, 4}, 100), grow({0, 0, 4, 4}, 150), shrink({0, 0, 4, 4}, 150);
  const int32_t pts[6] = {0, 0, 1, 0, 0, 1};
  qfmDeformMaskByThreePts(nullptr, &src.mask, pts, pts, &grow.mask, qfmfunMax, 0);
  qfmDeformMaskByThreePts(nullptr, &src.mask, pts, pts, &shrink.mask, qfmfunSub, 0);
  EXPECT_EQ(grow.at(1, 1), 150);
  EXPECT_EQ(shrink.at(1, 1), 50);
}

TEST(FeatureMaskWarps, CollinearDestinationWritesNothing) {
  OwnedMask src({0, 0, 8, 8}, 200), dst({0, 0, 8, 8}, 3);
  const int32_t from[6] = {0, 0, 7, 0, 0, 7};
  const int32_t to[6] = {0, 0, 4, 4, 4, 4};
  EXPECT_EQ(qfmDeformMaskByThreePts(nullptr, &src.mask, from, to, &dst.mask, nullptr, 0), 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y), 3);
  }
}

TEST(FeatureMaskWarps, AThinTargetFarFromTheOriginStillLands) {
  // A 120-row template onto a 3-pixel lip at y = 2900: the inverse map's offset is about 116,000 pixels, beyond
  // what 16.16 holds in 32 bits.
  OwnedMask src({0, 0, 40, 120}, 255), dst({2000, 2898, 2040, 2906});
  const int32_t from[6] = {0, 0, 30, 0, 0, 120};
  const int32_t to[6] = {2000, 2900, 2030, 2900, 2000, 2903};
  ASSERT_EQ(qfmDeformMaskByThreePts(nullptr, &src.mask, from, to, &dst.mask, nullptr, 0), 0);
  EXPECT_EQ(dst.at(2010, 2901), 255);
  EXPECT_EQ(dst.at(2010, 2899), 0);
}

TEST(FeatureMaskWarps, PointRoundingAndMatrices) {
  const int32_t from[6] = {0, 0, 2, 0, 0, 10};
  const int32_t to[6] = {0, 0, 5, 0, 0, -7};
  const int32_t in[2] = {1, 1};
  int32_t out[2];
  qfmDeformPtByThreePts(out, in, from, to);
  EXPECT_EQ(out[0], 3);  // 2.5
  EXPECT_EQ(out[1], 0);  // -0.7
  float singular[4] = {1, 2, 2, 4};
  float inverse[4] = {9, 9, 9, 9};
  qfmMatrixInverse(singular, inverse, 2);
  EXPECT_EQ(inverse[0], 9.0f);
  const float m[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
  float inv[9];
  qfmMatrixInverse(m, inv, 3);
  EXPECT_EQ(inv[0], 0.5f);
  EXPECT_EQ(inv[8], 0.125f);
  float big[16] = {2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 1, 0, 0, 1, 5};
  float product[16];
  float copy[16];
  std::copy(big, big + 16, copy);
  qfmMatrixInverse(big, big, 4);
  qfmMatrixMulti(copy, 4, 4, big, 4, 4, product);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5);
}

qfmMask View(std::vector<uint8_t>& plane, int w, int h) { return {plane.data(), w, w, h}; }

TEST(FeatureMaskFills, SeedFillCountsAllButTheSeed) {
  std::vector<uint8_t> plane(5 * 5, 1);
  for (int y = 1; y <= 3; ++y) {
    for (int x = 1; x <= 3; ++x) plane[y * 5 + x] = 0;
  }
  qfmMask m = View(plane, 5, 5);
  EXPECT_EQ(qfmMaskFillBySeed(nullptr, &m, &m, nullptr, 2, 2, nullptr, 0, nullptr, 255), 8);
  for (int y = 1; y <= 3; ++y) {
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(plane[y * 5 + x], 255);
  }
  EXPECT_EQ(plane[0], 1);
  EXPECT_EQ(qfmMaskFillBySeed(nullptr, &m, &m, nullptr, 5, 2, nullptr, 0, nullptr, 255), 0);
  std::vector<uint8_t> zeros(16, 0);
  qfmMask z = View(zeros, 4, 4);
  EXPECT_EQ(qfmMaskFillBySeed(nullptr, &z, &z, nullptr, 1, 1, nullptr, 0, nullptr, 0), 0);
}

TEST(FeatureMaskFills, InvertRegionClimbsButCannotStepDown) {
  std::vector<uint8_t> plane(7 * 7, 0);
  for (int i = 1; i <= 5; ++i) {
    plane[1 * 7 + i] = plane[5 * 7 + i] = plane[i * 7 + 1] = plane[i * 7 + 5] = 255;
  }
  qfmMask m = View(plane, 7, 7);
  ASSERT_EQ(qfmInvertRegionBySeed(nullptr, &m, 0, 0), 0);
  EXPECT_EQ(plane[0], 255);        // outside inverted
  EXPECT_EQ(plane[1 * 7 + 1], 0);  // ring inverted
  EXPECT_EQ(plane[3 * 7 + 3], 0);  // inside untouched
  std::vector<uint8_t> zeros(9, 0);
  qfmMask z = View(zeros, 3, 3);
  qfmInvertRegionBySeed(nullptr, &z, 1, 1);
  for (const uint8_t v : zeros) EXPECT_EQ(v, 255);
}

// Geometry whose scratch would pass 4 GiB is refused before a pixel is touched. The sizes are chosen so that a
// 32-bit size_t product wraps to a small block (65536 x 65537 to 65536 bytes, 4 x 32768 x 32769 to 131072 entries,
// 65540 x 65540 to 524304 bytes) that the walk over the plane would then overrun; the plane behind each record is a
// few bytes.
TEST(FeatureMaskFills, ScratchPastFourGigabytesIsRefused) {
  constexpr int32_t kWide = 65536, kTall = 65537, kSide = 32768;
  std::vector<uint8_t> plane(64, 7);
  struct Case {
    const char* name;
    int32_t (*run)(uint8_t* data);
    int32_t expected;
  };
  const Case cases[] = {
      {"erosion", [](uint8_t* d) { return qfmErose_Gray(nullptr, d, kWide, kWide, kTall, 1); }, -201},
      {"dilation", [](uint8_t* d) { return qfmDilate_Gray(nullptr, d, kWide, kWide, kTall, 1); }, -201},
      {"edge falloff", [](uint8_t* d) { return qfmSmoothEdge_U8(nullptr, d, kWide, kWide, kTall, 50, 3); }, -201},
      {"box mean",  // its padded copy of 65540 x 65540 bytes
       [](uint8_t* d) { return qfmSmoothBlock(nullptr, d, kWide, 16, d, kWide, 16, kWide, kWide, 4); }, -201},
      {"region inversion",
       [](uint8_t* d) {
         qfmMask m{d, kSide, kSide, kSide + 1};
         return qfmInvertRegionBySeed(nullptr, &m, 0, 0);
       },
       -201},
      {"seed fill within a limit",
       [](uint8_t* d) {
         qfmMask m{d, kSide, kSide, kSide + 1};
         return qfmMaskFillBySeedEx(nullptr, &m, &m, nullptr, nullptr, 0, 0, nullptr, 7, nullptr, 9);
       },
       0},
      {"seed fill of 2^30 rows",  // two spans a row passed the 32-bit range
       [](uint8_t* d) {
         qfmMask m{d + 1, 1, 1, (1 << 30) + 1};
         return qfmMaskFillBySeed(nullptr, &m, &m, nullptr, 0, 0, nullptr, 7, nullptr, 9);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(plane.begin(), plane.end(), 7);
    EXPECT_EQ(c.run(plane.data()), c.expected);
    // The seed fill sets its seed before it asks for the span stack.
    for (size_t i = 2; i < plane.size(); ++i) ASSERT_EQ(plane[i], 7) << "byte " << i;
  }
}

TEST(FeatureMaskFills, ThinThickAndFloatLines) {
  std::vector<uint8_t> plane(6 * 5, 0);
  const int32_t a[2] = {0, 0}, b[2] = {4, 2};
  qfmDrawLineInGray(plane.data(), 6, 6, 5, a, b, 9, 0);
  const int expected[5][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  int written = 0;
  for (const uint8_t v : plane) written += v == 9;
  EXPECT_EQ(written, 5);
  for (const auto& p : expected) EXPECT_EQ(plane[p[1] * 6 + p[0]], 9);

  std::fill(plane.begin(), plane.end(), 0);
  qfmDrawLineInGray(plane.data(), 6, 6, 5, a, b, 9, 1);
  const int rows[5][2] = {{0, 1}, {0, 1}, {0, 2}, {0, 2}, {1, 3}};
  for (int x = 0; x <= 4; ++x) {
    for (int y = 0; y < 5; ++y) EXPECT_EQ(plane[y * 6 + x] == 9, y >= rows[x][0] && y <= rows[x][1]) << x << y;
  }

  std::fill(plane.begin(), plane.end(), 0);
  const int32_t f0[2] = {16384, 16383}, f1[2] = {16384, 16383};
  qfmDrawFloatLineInGray(plane.data(), 6, 6, 5, f0, f1, 32768, 7);
  EXPECT_EQ(plane[0 * 6 + 1], 7);  // x rounds to 1, y to 0
  qfmDrawLineInGray(plane.data(), 6, 6, 5, a, a, 5, 0);
  EXPECT_EQ(plane[0], 0);
}

// The thin line walks from the end with the smaller coordinate on its long axis and ends on the other end, whichever
// of the two the caller gave first.
TEST(FeatureMaskFills, ThinLineWritesBothEndsInEitherDirection) {
  struct Case {
    const char* name;
    int32_t p0[2], p1[2];
    std::vector<std::pair<int, int>> pixels;
  };
  const std::vector<std::pair<int, int>> shallow = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  const std::vector<std::pair<int, int>> steep = {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}};
  // The step is added before each write, so a falling line leaves its starting row at once.
  const std::vector<std::pair<int, int>> falling = {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 1}};
  const Case cases[] = {
      {"along x, given forward", {0, 0}, {4, 2}, shallow},
      {"along x, given backward", {4, 2}, {0, 0}, shallow},
      {"along y, given forward", {0, 0}, {1, 4}, steep},
      {"along y, given backward", {1, 4}, {0, 0}, steep},
      {"along x, falling, given backward", {4, 1}, {0, 3}, falling},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> plane(6 * 5, 0);
    qfmDrawLineInGray(plane.data(), 6, 6, 5, c.p0, c.p1, 9, 0);
    std::vector<uint8_t> expected(6 * 5, 0);
    for (const auto& [x, y] : c.pixels) expected[y * 6 + x] = 9;
    EXPECT_EQ(plane, expected);
  }
}

TEST(FeatureMaskFills, NearestZeroPixelToTheCentre) {
  std::vector<uint8_t> plane(9 * 7, 9);
  qfmPoint p = qfmFindNearestZeroPt(plane.data(), 9, 9, 7);
  EXPECT_EQ(p.x, 4 + 3);  // none within the central square: one step beyond its corner
  EXPECT_EQ(p.y, 3 + 3);
  plane[2 * 9 + 3] = 0;
  plane[4 * 9 + 5] = 0;
  p = qfmFindNearestZeroPt(plane.data(), 9, 9, 7);
  EXPECT_EQ(p.x, 3);  // the topmost-leftmost zero of the smallest ring that has one
  EXPECT_EQ(p.y, 2);
  plane[3 * 9 + 4] = 0;
  p = qfmFindNearestZeroPt(plane.data(), 9, 9, 7);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 3);
  p = qfmFindNearestZeroPt(plane.data(), 9, 9, 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

}  // namespace
