// The largest face's skin colour and the elliptic neck fade.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// Paints a skin-coloured square, registers two faces, presets the skin mask and reads the mean
// back. Faces come first and the mask second; the test repeats both steps whenever a rectangle
// changes.
TEST(FaceColour, MeanOfTheLargestFaceSkin) {
  const int w = 320, h = 240;
  std::vector<uint8_t> y(static_cast<size_t>(w * h), 90), vu(static_cast<size_t>(w * h / 2), 128);
  for (int r = 60; r < 180; ++r) {
    for (int c = 100; c < 220; ++c) {
      y[static_cast<size_t>(r * w + c)] = 160;
      // Chroma has half the resolution, so one pair is written per 2 by 2 block: V at the even
      // byte, U after it.
      if (r % 2 == 0 && c % 2 == 0) {
        vu[static_cast<size_t>(r / 2 * w + c)] = 150;
        vu[static_cast<size_t>(r / 2 * w + c + 1)] = 110;
      }
    }
  }
  QMR_IMAGE image = retouch_test::TwoPlanes(QMR_FMT_YUV420VU, w, h, y.data(), vu.data());
  QMR_HANDLE hnd = nullptr;
  ASSERT_EQ(QMR_Init(nullptr, 0, &hnd), 0);
  // The larger face is deliberately second, and lies wholly inside the painted square, so its mean
  // is exactly the painted colour.
  MR31Rect faces[2] = {{10, 10, 30, 30}, {110, 70, 210, 170}};
  QMR_FACES in{faces, nullptr, nullptr, 2, nullptr};
  ASSERT_EQ(QMR_ResetFacesInImage(hnd, &image, &in), 0);
  // The preset mask has half the image's width and height, with full weight everywhere.
  std::vector<uint8_t> sure(static_cast<size_t>(w / 2 * h / 2), 255);
  QMR_IMAGE preset = retouch_test::Buffer(QMR_FMT_GRAY, w / 2, h / 2, w / 2, sure.data());
  ASSERT_EQ(QMR_SkinMaskSet(hnd, &preset), 0);
  uint32_t colour = 0;
  ASSERT_EQ(QMR_GetFaceInfo(hnd, nullptr, &colour), 0);
  // Packed as Y, U, V from the high byte down: 160, 110, 150.
  EXPECT_EQ(colour, 160u << 16 | 110u << 8 | 150u);
  QMR_IMAGE half = image;
  half.i32Width /= 2;
  EXPECT_EQ(QMR_GetFaceInfo(hnd, &half, &colour), -102);
  // The faces record points at this array, so the edit reaches the context only through the next
  // reset.
  faces[1].right = 321;  // rounded up to 324, past the image
  ASSERT_EQ(QMR_ResetFacesInImage(hnd, &image, &in), 0);
  ASSERT_EQ(QMR_SkinMaskSet(hnd, &preset), 0);
  EXPECT_EQ(QMR_GetFaceInfo(hnd, nullptr, &colour), -2);
  EXPECT_EQ(QMR_GetFaceInfo(hnd, nullptr, nullptr), -2);
  // The face is checked against the image before the layout: outside it is -2 whatever the layout, inside an
  // unmeasured layout is -101.
  MR31Img other = retouch_test::TwoPlanes(MR31_FMT_YUV422LP, w, h, y.data(), vu.data());
  EXPECT_EQ(QMR_GetFaceRgnInfo(hnd, &other, &colour, nullptr), -2);
  // Back inside the image, so that the layout check is reached.
  faces[1].right = 210;
  ASSERT_EQ(QMR_ResetFacesInImage(hnd, &image, &in), 0);
  ASSERT_EQ(QMR_SkinMaskSet(hnd, &preset), 0);
  EXPECT_EQ(QMR_GetFaceRgnInfo(hnd, &other, &colour, nullptr), -101);
  QMR_UnInit(hnd);
}

TEST(NeckFade, FadesBelowTheChinOnly) {
  std::vector<uint8_t> bytes(64 * 64, 200);
  MR31Mask mask{bytes.data(), 64, 64, 64, {0, 0, 64, 64}};
  // Room for 95 x, y pairs; only the three points set below differ from the origin.
  std::vector<int32_t> points(2 * 95, 0);
  const auto put = [&](int i, int x, int y) {
    points[static_cast<size_t>(2 * i)] = x;
    points[static_cast<size_t>(2 * i + 1)] = y;
  };
  // At scale 2 these points fall on (20, 30) and (44, 30) of the mask, and the chin on (32, 40),
  // the sample read below.
  put(75, 40, 60);
  put(81, 88, 60);
  put(9, 64, 80);  // the chin 10 mask pixels below the mouth at scale 2
  QMR_POINTS outline{points.data(), 95};
  ASSERT_EQ(_ReduceNeckMask(0, &mask, &outline, 1, 2), 0);
  // About 10 % of 200 is 20, so the limit of 60 leaves ample room.
  EXPECT_LT(bytes[40 * 64 + 32], 60);  // the chin, between the foci: about 10 %
  EXPECT_EQ(bytes[5 * 64 + 5], 200);   // far away
  // With 16 points the indices 75 and 81 do not exist; the call succeeds and leaves the mask
  // alone.
  QMR_POINTS short_outline{points.data(), 16};
  std::vector<uint8_t> untouched(64 * 64, 200);
  MR31Mask other{untouched.data(), 64, 64, 64, {0, 0, 64, 64}};
  ASSERT_EQ(_ReduceNeckMask(0, &other, &short_outline, 1, 2), 0);
  EXPECT_EQ(untouched[40 * 64 + 32], 200);
  // A scale of 0 is refused, as is a missing mask.
  EXPECT_EQ(_ReduceNeckMask(0, &other, &outline, 1, 0), -2);
  EXPECT_EQ(_ReduceNeckMask(0, nullptr, &outline, 1, 2), -2);
}

}  // namespace
