// The detection and landmark roads without a photograph: arguments, layouts the road refuses, and what stays.
#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/engine.h"
#include "log_capture.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::test::LogCapture;

namespace {

// Drives face and outline detection on a flat grey I420 frame, so the results come from argument
// checks, mode words and stored state rather than from a real face. Each test gets a fresh handle,
// released afterwards. Tests plant values directly in the engine's outline records, make a call,
// then read the same records to see what was cleared and what survived.
class Roads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle_), 0);
    pixels_.assign(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
    image_.u32Format = QSVL_FMT_I420;
    image_.i32Width = kWidth;
    image_.i32Height = kHeight;
    image_.ppu8Plane[0] = pixels_.data();
    image_.ppu8Plane[1] = pixels_.data() + kWidth * kHeight;
    // The three planes share one buffer of 115200 bytes: luma takes 320 * 240 = 76800, the second
    // plane 19200 more, so the third starts at 96000 and ends exactly at the buffer's end.
    image_.ppu8Plane[2] = image_.ppu8Plane[1] + kWidth * kHeight / 4;
    image_.pi32Pitch[0] = kWidth;
    image_.pi32Pitch[1] = kWidth / 2;
    image_.pi32Pitch[2] = kWidth / 2;
  }
  void TearDown() override { QNV_Release(handle_); }

  QNV_FACERECT OneFace(int32_t roll) const {
    QNV_FACERECT faces{};
    faces.lFaceNum = 1;
    faces.rcFace[0][0] = 100;
    faces.rcFace[0][1] = 80;
    faces.rcFace[0][2] = 220;
    faces.rcFace[0][3] = 200;
    faces.lRoll[0] = roll;
    return faces;
  }
  fw::Engine& engine() { return *fw::EngineOf(handle_); }

  static constexpr int32_t kWidth = 320;
  static constexpr int32_t kHeight = 240;
  QNV_HANDLE handle_ = nullptr;
  std::vector<uint8_t> pixels_;
  QSVL_OFFSCREEN image_{};
};

TEST_F(Roads, NullArguments) {
  QNV_FACERECT faces{};
  EXPECT_EQ(QNV_FaceDetect(handle_, nullptr, 0x10300, 16, &faces), -2);
  EXPECT_EQ(QNV_FaceDetect(nullptr, &image_, 0x10300, 16, &faces), -2);
  EXPECT_EQ(QNV_OutlineDetect(handle_, &image_, nullptr, 0x10300, nullptr), -2);
  EXPECT_EQ(QNV_OutlineDetect(nullptr, &image_, &faces, 0x10300, nullptr), -2);
}

TEST_F(Roads, AFlatFrameHasNoFaces) {
  QNV_FACERECT faces{};
  // Starts at 5 so that the 0 expected below can only come from the call writing the count.
  faces.lFaceNum = 5;
  EXPECT_EQ(QNV_FaceDetect(handle_, &image_, 0x10300, 16, &faces), 0);
  EXPECT_EQ(faces.lFaceNum, 0);
  EXPECT_NE(engine().tracker, nullptr);
  // Another size makes the tracking engine again for that size.
  image_.i32Width = 240;
  image_.i32Height = 160;
  // The plane pointers keep their 320x240 offsets. The smaller frame needs 38400 luma bytes and
  // 9600 per chroma plane, so each plane still ends before the next begins.
  image_.pi32Pitch[0] = 240;
  image_.pi32Pitch[1] = image_.pi32Pitch[2] = 120;
  EXPECT_EQ(QNV_FaceDetect(handle_, &image_, 0x10300, 16, &faces), 0);
  EXPECT_EQ(engine().tracker_image.i32Width, 240);
}

TEST_F(Roads, EmptyListAndNoLayoutLeaveTheTrackerAlone) {
  LogCapture log;
  QNV_FACERECT none{};
  engine().outline[0].lPtNum = 95;
  EXPECT_EQ(QNV_OutlineDetect(handle_, &image_, &none, 0x10300, nullptr), 0);
  EXPECT_EQ(engine().outline[0].lPtNum, 95);
  QNV_FACERECT faces = OneFace(0);
  engine().outline[0].pts[7][0] = 33;
  EXPECT_EQ(QNV_OutlineDetect(handle_, &image_, &faces, 0x10302, nullptr), 0);
  EXPECT_EQ(engine().outline[0].lPtNum, 0);
  // Dropping an outline zeroes its count but leaves the old coordinates in place, so lPtNum has to
  // be checked before pts is read.
  EXPECT_EQ(engine().outline[0].pts[7][0], 33);
  EXPECT_EQ(log.Count("fot_search"), 0);
  // The faces become the engine's, each reported with its rectangle and roll.
  EXPECT_EQ(log.Count("----Face(0):FaceRect=(100,80,220,200)\n"), 1);
  EXPECT_EQ(log.Count("----Face(0):FaceRoll=0\n"), 1);
}

TEST_F(Roads, RefusedLayoutAndRoll) {
  QNV_FACERECT faces = OneFace(0);
  engine().outline[0].lPtNum = 95;
  EXPECT_EQ(QNV_OutlineDetect(handle_, &image_, &faces, 0x10303, nullptr), -1411);
  // With the no-outline switch untouched, even a refused call has already emptied the previous
  // outline; it is therefore planted again below.
  EXPECT_EQ(engine().outline[0].lPtNum, 0);

  QNV_EnableNoOutlineProcess(handle_, 1);
  engine().outline[0].lPtNum = 95;
  faces = OneFace(45);
  EXPECT_EQ(QNV_OutlineDetect(handle_, &image_, &faces, 0x10300, nullptr), -1412);
  EXPECT_EQ(engine().outline[0].lPtNum, 95);  // the switch keeps the previous outline
}

TEST_F(Roads, OutlinesAreHandedOutForEveryGivenFace) {
  QNV_FACERECT faces{};
  faces.lFaceNum = 12;
  for (int i = 0; i < 12; ++i) {
    // Six boxes to a row, two rows: face 7 gets (30,110,90,170). Neighbours overlap, yet no side
    // passes 170, so all lie inside the frame.
    faces.rcFace[i][0] = 10 + 20 * (i % 6);
    faces.rcFace[i][1] = 10 + 100 * (i / 6);
    faces.rcFace[i][2] = faces.rcFace[i][0] + 60;
    faces.rcFace[i][3] = faces.rcFace[i][1] + 60;
  }
  QNV_POINTS outlines[32] = {};
  EXPECT_EQ(QNV_OutlineDetect(handle_, &image_, &faces, 0x100200, outlines), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(outlines[i].lPtNum, 95) << i;
  EXPECT_EQ(outlines[10].lPtNum, 0);
  EXPECT_EQ(outlines[11].lPtNum, 0);
  // The caller receives pointers into the engine's own records, not copies, so they must be read
  // while the handle lives.
  EXPECT_EQ(outlines[0].pPoints, &engine().detected_outline[0].pts[0][0]);
  for (int k = 0; k < 95; ++k) {
    ASSERT_GE(outlines[3].pPoints[2 * k], 0);
    ASSERT_LT(outlines[3].pPoints[2 * k], kWidth);
  }
}

}  // namespace
