// Colour spaces, gray morphology and the remaining fills of the feature masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "portiva/feature_mask_kernels.h"

namespace {

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

TEST(FeatureMaskColour, HsvHuesWrapAndRoundTrip) {
  EXPECT_EQ(qfmRGB2HSV(Rgb(255, 0, 0)), Rgb(0, 255, 255));
  EXPECT_EQ(qfmRGB2HSV(Rgb(0, 255, 0)) >> 16, 85u);
  EXPECT_EQ(qfmRGB2HSV(Rgb(0, 0, 255)) >> 16, 171u);
  EXPECT_EQ(qfmRGB2HSV(Rgb(255, 0, 255)) >> 16, 213u);
  EXPECT_EQ(qfmRGB2HSV(Rgb(255, 0, 1)) >> 16, 0u);
  EXPECT_EQ(qfmRGB2HSV(Rgb(255, 0, 3)) >> 16, 255u);
  EXPECT_EQ(qfmBGR2HSV(Rgb(0, 0, 255)), qfmRGB2HSV(Rgb(255, 0, 0)));
  EXPECT_EQ(qfmHSV2RGB(Rgb(0, 255, 255)), Rgb(255, 0, 0));
  for (uint32_t h = 0; h < 256; h += 17) EXPECT_EQ(qfmHSV2RGB(Rgb(h, 0, 77)), Rgb(77, 77, 77));
  EXPECT_EQ(qfmHSV2BGR(Rgb(0, 255, 255)), Rgb(0, 0, 255));
}

TEST(FeatureMaskColour, HsiAndYuv) {
  EXPECT_EQ(qfmRGB2HSI(0), 0u);
  const uint32_t white = qfmRGB2HSI(Rgb(255, 255, 255));
  EXPECT_EQ((white >> 8) & 0xFF, 0u);
  EXPECT_EQ(white & 0xFF, 255u);
  EXPECT_EQ(qfmRGB2YUV(Rgb(255, 255, 255)), Rgb(255, 128, 128));
  EXPECT_EQ(qfmYUV2RGB(Rgb(255, 128, 128)), Rgb(255, 255, 255));
  EXPECT_EQ(qfmBGR2YUV(Rgb(30, 60, 200)), qfmRGB2YUV(Rgb(200, 60, 30)));
  EXPECT_EQ(qfmRGB2Y(255, 255, 255), 255);
  const uint32_t red = qfmHSI2RGB(qfmRGB2HSI(Rgb(200, 40, 40)));
  EXPECT_NEAR(static_cast<int>(red >> 16), 200, 6);
  EXPECT_NEAR(static_cast<int>(red & 0xFF), 40, 6);
}

TEST(FeatureMaskColour, ImageConvertersRoundTripAndLeaveOddColumns) {
  const int w = 5, h = 3;
  std::vector<uint8_t> bgr(3 * w * h);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(60 + (i * 37) % 120);
  std::vector<uint8_t> yuyv(2 * w * h, 7), back(3 * w * h, 9);
  qfmBGRIMG2YUYV(bgr.data(), 3 * w, yuyv.data(), 2 * w, w, h);
  qfmYUYVIMG2BGR(yuyv.data(), 2 * w, back.data(), 3 * w, w, h);
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(yuyv[y * 2 * w + 8], 7);  // the odd fifth pixel is not converted
    EXPECT_EQ(back[y * 3 * w + 12], 9);
    EXPECT_NEAR(back[y * 3 * w + 1], bgr[y * 3 * w + 1], 12);
  }
  std::vector<uint8_t> gray(w * h), luma(w * h), u(w * h), v(w * h);
  uint8_t* planes[3] = {luma.data(), u.data(), v.data()};
  const int32_t pitches[3] = {w, w, w};
  qfmBGRIMG2Y(bgr.data(), 3 * w, gray.data(), w, w, h);
  qfmBGRIMG2YUV444Planar(bgr.data(), 3 * w, planes, pitches, w, h);
  EXPECT_EQ(gray, luma);
}

// The packed 4:2:2 decoders walk backwards so that a YUYV picture can be expanded to B,G,R over its own buffer.
TEST(FeatureMaskColour, PackedPairsDecodeOverTheirOwnBytes) {
  const int w = 6, h = 2;
  std::vector<uint8_t> bgr(3 * w * h);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(40 + (i * 53) % 170);
  std::vector<uint8_t> yuyv(2 * w * h), apart(3 * w * h), shared(3 * w * h);
  qfmBGRIMG2YUYV(bgr.data(), 3 * w, yuyv.data(), 2 * w, w, h);
  qfmYUYVIMG2BGR(yuyv.data(), 2 * w, apart.data(), 3 * w, w, h);
  std::copy(yuyv.begin(), yuyv.end(), shared.begin());  // rows at the B,G,R pitch, each in its row's first bytes
  for (int y = h - 1; y > 0; --y) std::copy_n(yuyv.data() + y * 2 * w, 2 * w, shared.data() + y * 3 * w);
  qfmYUYVIMG2BGR(shared.data(), 3 * w, shared.data(), 3 * w, w, h);
  EXPECT_EQ(shared, apart);
}

TEST(FeatureMaskMorphology, ErosionSpreadsZerosAndDilationGrowsSquares) {
  std::vector<uint8_t> plane(9 * 9, 255);
  plane[4 * 9 + 4] = 0;
  ASSERT_EQ(qfmErose_Gray(nullptr, plane.data(), 9, 9, 9, 3), 0);
  int zeros = 0;
  for (const uint8_t p : plane) zeros += p == 0;
  EXPECT_EQ(zeros, 49);
  std::fill(plane.begin(), plane.end(), 0);
  plane[0] = 255;
  ASSERT_EQ(qfmDilate_Gray(nullptr, plane.data(), 9, 9, 9, 3), 0);
  int full = 0;
  for (const uint8_t p : plane) full += p == 255;
  EXPECT_EQ(full, 16);  // 4 x 4 after clipping at the corner
  std::vector<uint8_t> copy = plane;
  qfmDilate_Gray(nullptr, plane.data(), 9, 9, 9, 0);
  EXPECT_EQ(plane, copy);

  // Too little memory for the scratch: -201 and the plane as it was.
  std::vector<uint8_t> small_pool(256);
  hMemMgr pool = MMemMgrCreate(small_pool.data(), 256);
  std::vector<uint8_t> big(64 * 64, 200);
  big[100] = 0;
  EXPECT_EQ(qfmErose_Gray(pool, big.data(), 64, 64, 64, 2), -201);
  EXPECT_EQ(big[101], 200);
}

TEST(FeatureMaskMorphology, EdgeFalloffAlongARow) {
  // A tall block, so that the middle row shows the row pass alone: the column pass ramps only the top and bottom.
  std::vector<uint8_t> tall(14 * 8, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 2; x < 12; ++x) tall[y * 14 + x] = 255;
  }
  ASSERT_EQ(qfmSmoothEdge_U8(nullptr, tall.data(), 14, 14, 8, 50, 3), 0);
  const std::vector<uint8_t> expected = {0, 0, 105, 155, 205, 255, 255, 255, 255, 205, 155, 105, 0, 0};
  for (int x = 0; x < 14; ++x) EXPECT_EQ(tall[4 * 14 + x], expected[x]) << x;
  EXPECT_EQ(tall[0 * 14 + 6], 105);  // the column pass ramps the block's top
}

TEST(FeatureMaskFills, HollowsConvexOutlineAndLimitedFill) {
  // A ring of 255 round a patch of 0 in a 0 background.
  std::vector<uint8_t> plane(9 * 9, 0);
  for (int i = 2; i <= 6; ++i) plane[2 * 9 + i] = plane[6 * 9 + i] = plane[i * 9 + 2] = plane[i * 9 + 6] = 255;
  ASSERT_EQ(qfmFillHollowInGray(nullptr, plane.data(), 9, 9, 9, qfmfunIsLess, 128, 77), 0);
  EXPECT_EQ(plane[4 * 9 + 4], 77);
  EXPECT_EQ(plane[0], 0);

  std::vector<uint8_t> zeros(16, 0), limit(16, 0);
  qfmMask z{zeros.data(), 4, 4, 4}, l{limit.data(), 4, 4, 4};
  EXPECT_EQ(qfmMaskFillBySeedEx(nullptr, &z, &z, nullptr, &l, 1, 1, nullptr, 0, nullptr, 9), 0);
  EXPECT_EQ(qfmMaskFillBySeedEx(nullptr, &z, &z, nullptr, nullptr, 1, 1, nullptr, 0, nullptr, 9), 16);

  std::vector<uint8_t> line(8 * 8, 0);
  for (int x = 1; x < 7; ++x) line[3 * 8 + x] = 200;
  qfmMask m{line.data(), 8, 8, 8};
  qfmMaskConvex(&m, qfmfunIsMore, 100, nullptr, 255);
  for (int x = 1; x < 7; ++x) EXPECT_EQ(line[3 * 8 + x], 200);  // a single row draws nothing

  std::vector<uint8_t> blob(10 * 10, 0);
  const int cells[][2] = {{5, 1}, {2, 4}, {8, 5}, {4, 8}};
  for (const auto& c : cells) blob[c[1] * 10 + c[0]] = 200;
  qfmMask b{blob.data(), 10, 10, 10};
  qfmMaskConvex(&b, qfmfunIsMore, 100, nullptr, 255);
  EXPECT_EQ(blob[1 * 10 + 5], 255);
  EXPECT_EQ(blob[4 * 10 + 2], 255);
  EXPECT_GT(blob[2 * 10 + 4] + blob[3 * 10 + 3], 0);  // the chain from the top to the left column
  EXPECT_EQ(blob[5 * 10 + 5], 0);                     // the inside stays
}

}  // namespace
