// What a host reads back and steers: the preset skin mask, the feature getters' ranges, hand-overs and drawing.
#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/engine.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;

namespace {

// Drives an engine through its handle and checks what a host can set, read back and draw. Each
// test gets a fresh engine from SetUp and gives it back in TearDown. Through engine() a test
// reaches the record behind the handle, either to see what a call stored there or to plant faces,
// boxes and outlines by hand, so that getters and drawing can be checked without running
// detection.
class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle_), 0); }
  void TearDown() override { QNV_Release(handle_); }
  fw::Engine& engine() { return *fw::EngineOf(handle_); }
  // Starts null because gtest runs TearDown even when the assertion in SetUp fails, and the
  // release needs a defined value then.
  QNV_HANDLE handle_ = nullptr;
};

TEST_F(Outputs, PresetMaskIsReusedOrMadeAgain) {
  std::vector<uint8_t> mask(200 * 120, 7);
  // The area is 200 wide (230 - 30) and 100 high (140 - 40). The vector holds 120 rows, so moving
  // the bottom to 160 below still stays inside it.
  qfmAreaMask record{mask.data(), 200, 30, 40, 230, 140};
  ASSERT_EQ(QNV_SetSkinMask(handle_, &record), 0);
  const uint8_t* first = engine().preset_mask.u.buffer.pu8Data;
  EXPECT_EQ(engine().preset_mask_given, 1);
  EXPECT_EQ(engine().preset_mask.i32Width, 200);
  mask[5] = 99;
  ASSERT_EQ(QNV_SetSkinMask(handle_, &record), 0);
  // A mask of the same size keeps its buffer, so the pointer taken earlier still holds and shows
  // the byte changed between the calls. It is not read again once the mask has grown.
  EXPECT_EQ(engine().preset_mask.u.buffer.pu8Data, first);
  EXPECT_EQ(first[5], 99);
  record.lBottom = 160;
  ASSERT_EQ(QNV_SetSkinMask(handle_, &record), 0);
  EXPECT_EQ(engine().preset_mask.i32Height, 120);

  // Left equals right, so the width is 0. The next record fails differently: its rows of 100 bytes
  // cannot hold an area 200 wide.
  qfmAreaMask empty{mask.data(), 200, 30, 40, 30, 140};
  EXPECT_EQ(QNV_SetSkinMask(handle_, &empty), -2);
  qfmAreaMask narrow{mask.data(), 100, 0, 0, 200, 10};
  EXPECT_EQ(QNV_SetSkinMask(handle_, &narrow), -2);
  EXPECT_EQ(engine().preset_mask.i32Height, 120);  // the preset stays as it was
  EXPECT_EQ(QNV_SetSkinMask(nullptr, &record), -2);
}

TEST_F(Outputs, NoMaskWithoutFaces) {
  // A reset with no image and no faces is accepted; the mask getter then answers -1003, which a
  // host can tell from the -2 for a null record.
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, nullptr, nullptr, nullptr, nullptr, nullptr, 0x200), 0);
  qfmAreaMask mask{};
  EXPECT_EQ(QNV_GetSkinMask(handle_, &mask), -1003);
  EXPECT_EQ(QNV_GetSkinMask(handle_, nullptr), -2);
}

TEST_F(Outputs, FeatureGettersStayInRange) {
  qfmAreaMask first{};
  qfmAreaMask second{};
  EXPECT_EQ(QNV_GetEyeMask(handle_, 0, &first, &second), -2);  // no faces yet
  EXPECT_EQ(QNV_GetLipMask(handle_, -1, &first), -2);
  EXPECT_EQ(QNV_GetBrowCurve(nullptr, 0, nullptr, nullptr), -2);
  int32_t points[190];
  int32_t count = -7;
  int32_t rect[4] = {-7, -7, -7, -7};
  // Indexes -1 and 32 lie just outside the 32 face slots. The outputs start at -7 to show that a
  // refused call writes nothing.
  QNV_GetFeaturePoints(handle_, -1, points, &count, rect);
  QNV_GetFeaturePoints(handle_, 32, points, &count, rect);
  EXPECT_EQ(count, -7);
  EXPECT_EQ(rect[0], -7);
  engine().outline[3].lPtNum = 16;
  engine().outline[3].pts[15][1] = 44;
  engine().rect[3][2] = 91;
  QNV_GetFeaturePoints(handle_, 3, points, &count, rect);
  EXPECT_EQ(count, 16);
  // Points are laid out as x, y pairs, so the y of point 15 is at 15 * 2 + 1 = 31.
  EXPECT_EQ(points[31], 44);
  EXPECT_EQ(rect[2], 91);
}

TEST_F(Outputs, FaceHandOverAndLimit) {
  QNV_HANDLE preview = nullptr;
  ASSERT_EQ(QNV_Create(nullptr, nullptr, &preview), 0);
  fw::EngineOf(preview)->face_count = 2;
  fw::EngineOf(preview)->rect[1][0] = 55;
  fw::EngineOf(preview)->orient[1] = 3;
  // A frame width of 0 is refused before anything is taken over, so the given flag stays 0. A null
  // preview engine has its own code, -4.
  EXPECT_EQ(QNV_FaceConsistence(handle_, preview, 0, 480), -2);
  EXPECT_EQ(engine().preview.given, 0);
  EXPECT_EQ(QNV_FaceConsistence(handle_, nullptr, 640, 480), -4);
  EXPECT_EQ(QNV_FaceConsistence(handle_, preview, 640, 480), 0);
  EXPECT_EQ(engine().preview.given, 1);
  EXPECT_EQ(engine().preview.faces.lFaceNum, 2);
  EXPECT_EQ(engine().preview.faces.rcFace[1][0], 55);
  EXPECT_EQ(engine().preview.orient[1], 3);
  QNV_Release(preview);

  // The setter accepts 100 without complaint; the limit is applied where it is used, and gives 32.
  EXPECT_EQ(QNV_SetMaxFaceNum(handle_, 100), 0);
  EXPECT_EQ(fw::DetectorFaceLimit(engine()), 32);
  EXPECT_EQ(QNV_SetMaxFaceNum(nullptr, 1), -2);
  EXPECT_EQ(QNV_EnableOutlineCheck(handle_, 1), 0);
}

TEST_F(Outputs, DrawingWithoutPointsDrawsOnlyRectangles) {
  std::vector<uint8_t> gray(64 * 64, 100);
  QSVL_OFFSCREEN image{QSVL_FMT_GRAY, 64, 64, {gray.data()}, {64}};
  engine().reset_face_count = 1;
  engine().rect[0][0] = 10;
  engine().rect[0][1] = 10;
  engine().rect[0][2] = 40;
  engine().rect[0][3] = 40;
  // The point at (25, 25) and the one at (30, 30) lie well inside the box from 10 to 40, so no
  // side of the rectangle can paint them by chance.
  engine().detected_outline[0].lPtNum = 95;
  engine().detected_outline[0].pts[50][0] = 25;
  engine().detected_outline[0].pts[50][1] = 25;
  engine().detected_outline[0].pts[20][0] = 30;  // an eyebrow point: never drawn
  engine().detected_outline[0].pts[20][1] = 30;
  // With -1 only the box appears and the point keeps the grey 100; with 1, below, the point is
  // painted 255.
  QNV_DrawFeaturePoints(handle_, &image, -1);
  EXPECT_EQ(gray[25 * 64 + 25], 100);
  EXPECT_EQ(gray[10 * 64 + 20], 0);  // the top side of the face box: colour 0xFF has luma bits 0
  QNV_DrawFeaturePoints(handle_, &image, 1);
  EXPECT_EQ(gray[25 * 64 + 25], 255);
  EXPECT_EQ(gray[30 * 64 + 30], 100);
}

}  // namespace
