// Where a face is cut from the image and how far its crop is reduced: the margins of each roll group, the tilted
// reach, the zoom's limits, and the size of the mask the still call makes when the caller gives none.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/skin_extract.h"
#include "skin_extract/api/face_geometry.h"
#include "synthetic_faces.h"

namespace {

using portiva::skin::CalcFaceZoom;
using portiva::skin::GetFaceRegion;

struct RegionCase {
  int32_t roll;
  QSE_RECT expected;
};

TEST(FaceGeometry, RegionMarginsFollowTheRollGroup) {
  const QSE_RECT face{100, 100, 160, 200};  // 60 wide, 100 high
  const RegionCase cases[] = {
      {0, {90, 60, 170, 260}},    // w / 6 at the sides, 0.4 h above, 0.6 h below
      {10, {90, 60, 170, 260}},   // within the tolerance of upright
      {350, {90, 60, 170, 260}},  // near 360 and above 314: upright
      {180, {90, 40, 170, 240}},  // upside down: 0.6 h above, 0.4 h below
      {90, {76, 84, 196, 216}},   // on its side: 0.4 w to the left, 0.6 w to the right, h / 6 above and below
      {270, {64, 84, 184, 216}},  // the other side: 0.6 w left, 0.4 w right
      {30, {81, 67, 217, 300}},   // tilted: s = h / cos 30 along (sin, cos) below the face, s / 3 against it
      {120, {80, 66, 220, 211}},  // tilted across: s = w / sin 120, so the reach across is the width
  };
  for (const RegionCase& c : cases) {
    QSE_RECT region{};
    ASSERT_EQ(GetFaceRegion(face, c.roll, 1000, 1000, 15, &region), 0) << c.roll;
    EXPECT_EQ(region.left, c.expected.left) << c.roll;
    EXPECT_EQ(region.top, c.expected.top) << c.roll;
    EXPECT_EQ(region.right, c.expected.right) << c.roll;
    EXPECT_EQ(region.bottom, c.expected.bottom) << c.roll;
  }
  QSE_RECT clipped{};
  ASSERT_EQ(GetFaceRegion({10, 10, 190, 190}, 0, 200, 200, 15, &clipped), 0);
  EXPECT_EQ(clipped.left, 0);
  EXPECT_EQ(clipped.top, 0);
  EXPECT_EQ(clipped.right, 199);
  EXPECT_EQ(clipped.bottom, 199);
  EXPECT_EQ(GetFaceRegion(face, 0, 1000, 1000, 15, nullptr), -4002);
  EXPECT_EQ(GetFaceRegion({100, 100, 160, 100}, 30, 1000, 1000, 15, &clipped), -4000);  // tilted, no height
}

TEST(FaceGeometry, ZoomAimsAtTheCropAndKeepsTheFaceWide) {
  float zoom = 0.0f;
  // A 600-pixel face in a huge region: the area would reduce by 20, the face keeps at least 45 pixels.
  ASSERT_EQ(CalcFaceZoom({0, 0, 6000, 6000}, 600, 0, 1.0f, &zoom, 20), 0);
  EXPECT_FLOAT_EQ(zoom, 600.0f / 45.0f);
  // A small face in a small region is not enlarged.
  ASSERT_EQ(CalcFaceZoom({0, 0, 200, 200}, 50, 0, 1.0f, &zoom, 20), 0);
  EXPECT_FLOAT_EQ(zoom, 1.0f);
  // The least zoom (image over mask) wins over the area and the face terms, within the face's limit.
  ASSERT_EQ(CalcFaceZoom({0, 0, 600, 600}, 260, 0, 4.0f, &zoom, 20), 0);
  EXPECT_FLOAT_EQ(zoom, 4.0f);
  // 300 x 300 is the crop's aim: a 900 x 900 region of a 195-wide face reduces by 3.
  ASSERT_EQ(CalcFaceZoom({0, 0, 900, 900}, 195, 0, 1.0f, &zoom, 20), 0);
  EXPECT_NEAR(zoom, 3.0f, 1e-3f);
  EXPECT_EQ(CalcFaceZoom({0, 0, 900, 900}, 195, 0, 1.0f, nullptr, 20), -4002);
}

// The mask the call makes: the widest face about 70 pixels wide, or the image's size when every face is narrower.
TEST(FaceGeometry, MadeMaskSizeFollowsTheWidestFace) {
  constexpr int w = 1000, h = 800;
  std::vector<uint8_t> bytes = SyntheticFaces(w, h, {300}, 777);
  Img img{QSE_FMT_YUYV, w, h, {bytes.data(), nullptr, nullptr, nullptr}, {2 * w, 0, 0, 0}};
  struct Case {
    QSE_RECT face;
    int32_t mask_w, mask_h;
  } cases[] = {{{230, 60, 370, 210}, 500, 400}, {{270, 90, 330, 170}, 1000, 800}};
  for (const Case& c : cases) {
    QSE_HANDLE handle = nullptr;
    ASSERT_EQ(QSE_Create(nullptr, &handle), 0);
    QSE_RECT rect = c.face;
    Faceinfo faces{&rect, nullptr, nullptr, 1};
    Msk mask{};
    EXPECT_EQ(QSE_Image_SkinExtract(handle, &img, &faces, &mask), 0);
    EXPECT_EQ(mask.lWidth, c.mask_w);
    EXPECT_EQ(mask.lHeight, c.mask_h);
    EXPECT_NE(mask.pData, nullptr);
    QSE_Release(handle);
  }
}

}  // namespace
