// The simple beauty interface: its handle, limits, mode words and checks.
#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/engine.h"
#include "framework/simple/simple_record.h"
#include "log_capture.h"
#include "portiva/simple_beauty.h"

namespace fw = portiva::framework;
using fw::test::LogCapture;

namespace {

// Exercises the simple interface on a grey NV21 frame and checks its effect in the framework
// engine underneath. Calls go through the QTV handle, while engine() unwraps that handle to read
// the face limit, mode word and levels that the calls left there. Teardown also requires each
// release to return 0.
class Simple : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QTV_Create(nullptr, &handle_), 0);
    pixels_.assign(kWidth * kHeight * 3 / 2, 120);
    image_ = {QSVL_FMT_NV21, kWidth, kHeight, {pixels_.data(), pixels_.data() + kWidth * kHeight}, {kWidth, kWidth}};
  }
  void TearDown() override { EXPECT_EQ(QTV_Release(handle_), 0); }
  fw::Engine& engine() { return *fw::EngineOf(static_cast<fw::Simple*>(handle_)->engine); }

  static constexpr int32_t kWidth = 320;
  static constexpr int32_t kHeight = 240;
  QTV_HANDLE handle_ = nullptr;
  std::vector<uint8_t> pixels_;
  QSVL_OFFSCREEN image_{};
};

TEST_F(Simple, FaceLimitsAndChecks) {
  QTV_FACERECT faces{};
  // The requested limit is clamped to 0..10: 25 becomes 10 here, and -3 becomes 0 below.
  EXPECT_EQ(QTV_FaceDetect(handle_, &image_, 25, 0x10000, &faces), 0);
  EXPECT_EQ(engine().max_faces, 10);
  EXPECT_EQ(QTV_FaceDetect(handle_, &image_, -3, 0x10000, &faces), 0);
  EXPECT_EQ(engine().max_faces, 0);
  EXPECT_EQ(faces.lFaceNum, 0);
  EXPECT_EQ(engine().no_outline, 1);
  EXPECT_EQ(QTV_FaceDetect(handle_, nullptr, 3, 0, &faces), -2);
  std::vector<uint8_t> other(pixels_.size(), 1);
  QSVL_OFFSCREEN target = image_;
  target.ppu8Plane[0] = other.data();
  target.u32Format = QSVL_FMT_NV12;
  // The NV12 target differs from the NV21 source, and the call fails before it writes any luma:
  // the whole buffer must still hold 1.
  EXPECT_EQ(QTV_SkinSoften(handle_, &image_, 0, 50, 50, &target), -102);
  for (uint8_t p : other) ASSERT_EQ(p, 1);
  EXPECT_EQ(QTV_FaceShapen(nullptr, &image_, 0, 50, 50, &target), -2);
  EXPECT_EQ(QTV_FaceConsistence(handle_, nullptr, 640, 480), -4);
  EXPECT_EQ(QTV_Release(nullptr), 0);
  const QVERSION* version = QTV_GetVersion();
  EXPECT_EQ(version->lCodebase, 3);
  EXPECT_EQ(version->lMajor, 1);
  EXPECT_EQ(version->lMinor, 0);
  EXPECT_EQ(version->lBuild, 20116);
}

TEST_F(Simple, OutlinesCarryTwentyFivePointsAndTheModeWordChoosesTheRoad) {
  QTV_FACERECT faces{};
  faces.lFaceNum = 1;
  faces.rcFace[0][0] = 100;
  faces.rcFace[0][1] = 60;
  faces.rcFace[0][2] = 220;
  faces.rcFace[0][3] = 200;
  QNV_POINTS outlines[QTV_MAX_FACES] = {};
  LogCapture log;
  EXPECT_EQ(QTV_OutlineDetect(handle_, &image_, &faces, 0x10001, outlines), 0);
  EXPECT_EQ(outlines[0].lPtNum, 25);
  // The two layers judge the word differently: 0x10001 is logged as video here, yet reaches the
  // framework as 0x100200.
  EXPECT_EQ(log.Count("Video QTV_OutlineDetect Ok!"), 1);
  EXPECT_EQ(engine().model, 0x100200);  // only the exact word 0x10000 is video for the framework
  EXPECT_EQ(QTV_OutlineDetect(handle_, &image_, &faces, 0x10000, outlines), 0);
  EXPECT_EQ(engine().model, 0x10300);
  std::vector<uint8_t> out(pixels_.size(), 1);
  QSVL_OFFSCREEN target = image_;
  target.ppu8Plane[0] = out.data();
  target.ppu8Plane[1] = out.data() + kWidth * kHeight;
  EXPECT_EQ(QTV_FaceShapen(handle_, &image_, 0x10000, 41, -5, &target), 0);
  // Levels are halved with division toward zero: 41 gives 20, and -5 gives -2 rather than -3.
  EXPECT_EQ(engine().param.eSlenderFace.lLevel, 20);
  EXPECT_EQ(engine().param.eEyeEnlargment.lLevel, 50);  // -2 is negative: the engine's level stays
  std::vector<uint8_t> drawing(pixels_.size(), 120);
  QSVL_OFFSCREEN canvas = image_;
  canvas.ppu8Plane[0] = drawing.data();
  canvas.ppu8Plane[1] = drawing.data() + kWidth * kHeight;
  QTV_DrawFeaturePoints(handle_, &canvas, -1);
  // Row 60 is the box's top and column 150 lies between its sides at 100 and 220. The canvas was
  // filled with 120, so a 0 must have been drawn.
  EXPECT_EQ(drawing[60 * kWidth + 150], 0);  // the top side of the face box: 0xFF has luma bits 0
}

}  // namespace
