// Cutting features out of a mask: the line road between outline points, the mouth region from an area mask, and
// the edges (border, one-cell mouths, features outside).
#include <gtest/gtest.h>

#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// The mask only points into the caller's vector, so the vector must hold w * h bytes and must not
// be resized or destroyed while the mask is in use. Pitch equals width and the valid rectangle is
// the whole mask.
MR31Mask Full(std::vector<uint8_t>& bytes, int w, int h) { return MR31Mask{bytes.data(), w, w, h, {0, 0, w, h}}; }

TEST(FeatureExclusion, LineRoadCutsASoftBandBetweenTheMouthCorners) {
  std::vector<uint8_t> pixels(256 * 256, 128);
  QMR_IMAGE image = retouch_test::Buffer(QMR_FMT_GRAY, 256, 256, 256, pixels.data());
  // Interleaved x, y pairs. Points that are not put below stay at (0, 0).
  std::vector<int32_t> points(2 * 95, 0);
  const auto put = [&](int i, int x, int y) {
    points[static_cast<size_t>(2 * i)] = x;
    points[static_cast<size_t>(2 * i + 1)] = y;
  };
  // Coordinates are image pixels, and the mask is a quarter of that size. The corners land at mask
  // (24, 45) and (40, 45), so row 45, column 32 is their midpoint.
  put(75, 96, 180);
  put(81, 160, 180);
  // The eye's two points fall on mask row 25, between columns 20 and 27, which is why column 24 is
  // probed.
  put(39, 80, 100);
  put(45, 110, 100);
  QMR_POINTS outline{points.data(), 95};
  MR31Rect face{60, 60, 200, 220};
  QMR_FACES faces{&face, nullptr, &outline, 1, nullptr};
  QMR_HANDLE h = nullptr;
  ASSERT_EQ(QMR_Init(nullptr, 0, &h), 0);
  ASSERT_EQ(QMR_ResetFacesInImage(h, &image, &faces), 0);
  std::vector<uint8_t> bytes(64 * 64, 255);
  MR31Mask mask = Full(bytes, 64, 64);
  ASSERT_EQ(QMR_RemoveMouseMask(h, &mask, 4), 0);
  EXPECT_LT(bytes[45 * 64 + 32], 100);  // between the corners
  EXPECT_EQ(bytes[25 * 64 + 24], 255);  // the eye is not the mouth
  EXPECT_EQ(bytes[5 * 64 + 5], 255);
  // Works on the mask that already lost its mouth, so the cuts add up.
  ASSERT_EQ(QMR_RemoveEyeMask(h, &mask, 4), 0);
  EXPECT_LT(bytes[25 * 64 + 24], 100);
  EXPECT_EQ(QMR_RemoveMouseMask(h, &mask, 0), -2);
  EXPECT_EQ(QMR_RemoveMouseMask(nullptr, &mask, 4), -2);
  QMR_UnInit(h);
}

TEST(FeatureExclusion, ThickLinesStayInsideTheMask) {
  std::vector<uint8_t> bytes(20 * 12, 0);
  MR31Mask mask = Full(bytes, 20, 12);
  const int32_t a[2] = {2, 10};
  // x = 20 is one past the last column, so the line runs into the right edge.
  const int32_t b[2] = {20, 2};
  MR31MaskDrawThickLine(&mask, a, b, 1);
  int drawn = 0;
  for (uint8_t v : bytes) drawn += v == 255;
  // Columns 2 to 19 would give about 18 samples for a line one sample thick. More than 40 shows
  // real thickness.
  EXPECT_GT(drawn, 40);
  // Equal end points give a line without direction, and nothing is drawn for it.
  const int32_t same[2] = {5, 5};
  std::vector<uint8_t> empty(20 * 12, 0);
  MR31Mask none = Full(empty, 20, 12);
  MR31MaskDrawThickLine(&none, same, same, 1);
  EXPECT_EQ(empty, std::vector<uint8_t>(20 * 12, 0));
}

TEST(FeatureExclusion, MouthRegionClippedAndSkipped) {
  std::vector<uint8_t> area(40 * 20, 255);
  std::vector<uint8_t> bytes(64 * 64, 255);
  MR31Mask mask = Full(bytes, 64, 64);
  // A mouth running past the right edge of the image: clipped, and the part inside is cut.
  const qfmAreaMask mouth{area.data(), 40, 230, 100, 270, 120};
  ASSERT_EQ(MR31RemoveMouthRgn(nullptr, &mask, &mouth, 4), 0);
  // Mask (62, 27) is image (248, 108), inside the part of the mouth left of 256.
  EXPECT_LT(bytes[27 * 64 + 62], 100);
  EXPECT_EQ(bytes[5 * 64 + 5], 255);
  // Inside one mask pixel: nothing to cut.
  const qfmAreaMask tiny{area.data(), 40, 4, 4, 6, 6};
  // Taken after the first cut, so the next two calls are each checked for adding nothing to it.
  std::vector<uint8_t> before = bytes;
  ASSERT_EQ(MR31RemoveMouthRgn(nullptr, &mask, &tiny, 4), 0);
  EXPECT_EQ(bytes, before);
  const qfmAreaMask outside{area.data(), 40, 900, 900, 940, 920};
  ASSERT_EQ(MR31RemoveMouthRgn(nullptr, &mask, &outside, 4), 0);
  EXPECT_EQ(bytes, before);
  qfmAreaMask padded{};
  ASSERT_EQ(MR31PadFeatureMask(nullptr, &outside, &padded, 256, 256), 0);
  EXPECT_EQ(padded.pData, nullptr);
  ASSERT_EQ(MR31PadFeatureMask(nullptr, &mouth, &padded, 256, 256), 0);
  ASSERT_NE(padded.pData, nullptr);
  // Sixteen pixels are added on each side, then clipped to the image: 230 - 16 = 214, while 270 +
  // 16 = 286 becomes 256.
  EXPECT_EQ(padded.lLeft, 214);
  EXPECT_EQ(padded.lRight, 256);
  // Row 16, column 16 is the first sample of the source area. Index 0 lies in the added border,
  // which is zero.
  EXPECT_EQ(padded.pData[16 * padded.lPitch + 16], 255);
  EXPECT_EQ(padded.pData[0], 0);
  // The padded samples are allocated by the call and belong to the caller.
  MR31JMemFree(nullptr, padded.pData);
}

}  // namespace

namespace {

TEST(FeatureExclusion, AllFeatureMaskNeedsAnEngineAndOutlines) {
  std::vector<uint8_t> bytes(32 * 32, 77);
  MR31Mask out = Full(bytes, 32, 32);
  QMR_HANDLE h = nullptr;
  ASSERT_EQ(QMR_Init(nullptr, 0, &h), 0);
  EXPECT_EQ(QMR_GetAllFeatureMask(h, &out, 0), 0);
  EXPECT_EQ(bytes[100], 0);  // cleared, nothing drawn
  // Filled again so that the second clear is seen on its own.
  bytes.assign(bytes.size(), 77);
  EXPECT_EQ(QMR_SetMakeupHandle(h, reinterpret_cast<QFM_HANDLE>(&out)), 0);  // never read without outlines
  EXPECT_EQ(QMR_GetAllFeatureMask(h, &out, 4), 0);
  EXPECT_EQ(bytes[100], 0);
  QMR_UnInit(h);
}

}  // namespace
