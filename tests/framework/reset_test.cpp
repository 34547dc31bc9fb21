// The per-image reset with given faces and outlines: key-point records, defaults and availability, what stays.
#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/engine.h"
#include "log_capture.h"
#include "platform/fault_injection.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::test::LogCapture;

namespace {

class Reset : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle_), 0);
    pixels_.assign(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
    image_ = {QSVL_FMT_NV21, kWidth, kHeight, {pixels_.data(), pixels_.data() + kWidth * kHeight}, {kWidth, kWidth}};
    faces_.lFaceNum = 1;
    faces_.rcFace[0][0] = 100;
    faces_.rcFace[0][1] = 60;
    faces_.rcFace[0][2] = 220;
    faces_.rcFace[0][3] = 200;
    // A plausible 95-point outline: every point inside the face box, none at the origin.
    for (int k = 0; k < 95; ++k) {
      points_[k][0] = 110 + k;
      points_[k][1] = 70 + k;
    }
    outlines_[0] = {&points_[0][0], 95};
  }
  void TearDown() override { QNV_Release(handle_); }
  fw::Engine& engine() { return *fw::EngineOf(handle_); }

  static constexpr int32_t kWidth = 320;
  static constexpr int32_t kHeight = 240;
  QNV_HANDLE handle_ = nullptr;
  std::vector<uint8_t> pixels_;
  QSVL_OFFSCREEN image_{};
  QNV_FACERECT faces_{};
  int32_t points_[95][2] = {};
  QNV_POINTS outlines_[32] = {};
};

TEST_F(Reset, NothingGivenOnAFreshEngine) {
  LogCapture log;
  QNV_PARAM param;
  QNV_FACEINFO info{};
  EXPECT_EQ(QNV_ResetFaceInImage(handle_, nullptr, nullptr, nullptr, &param, &info, 0x10300), 0);
  EXPECT_EQ(param.eSkinSoften.lStatus, QNV_FEATURE_UNSUPPORT);
  EXPECT_EQ(param.eSlenderFace.lStatus, QNV_FEATURE_UNSUPPORT);
  EXPECT_EQ(info.faces.lFaceNum, 0);
  EXPECT_EQ(info.pKeyPoints, engine().key_points);
  EXPECT_EQ(log.Count("QFM_UnInitialEngine to Reinitialize OK!"), 1);
  EXPECT_EQ(QNV_ResetFaceInImage(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -2);
  QSVL_OFFSCREEN empty = image_;
  empty.i32Height = 0;
  EXPECT_EQ(QNV_ResetFaceInImage(handle_, &empty, nullptr, nullptr, nullptr, nullptr, 0), -2);
}

TEST_F(Reset, GivenOutlineSetsLayoutKeyPointsAndStatuses) {
  LogCapture log;
  points_[21][0] = 10;
  points_[21][1] = 11;
  points_[26][0] = 13;
  points_[26][1] = 14;
  QNV_PARAM param;
  QNV_FACEINFO info{};
  // The outline field says 16 points; the array's 95 wins.
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, outlines_, &param, &info, 0x10301), 0);
  EXPECT_EQ(engine().model & QNV_MODEL_OUTLINE_MASK, QNV_OUTLINE_95);
  const QNV_KEYPOINTS& key = info.pKeyPoints[0];
  const int32_t counts[8] = {2, 3, 3, 4, 4, 2, 4, 2};
  for (int g = 0; g < 8; ++g) EXPECT_EQ(key.group[g].lPtNum, counts[g]) << g;
  EXPECT_EQ(key.group[1].pPoints[2], 11);  // the middle of 21 and 26
  EXPECT_EQ(key.group[1].pPoints[3], 12);
  EXPECT_EQ(key.group[0].pPoints[0], points_[3][0]);
  EXPECT_EQ(key.group[7].pPoints[2], points_[93][0]);
  // Groups lie back to back in one buffer.
  EXPECT_EQ(key.group[1].pPoints, key.group[0].pPoints + 4);
  EXPECT_EQ(info.faces.lFaceNum, 1);
  EXPECT_EQ(info.faces.rcFace[0][2], 220);
  // Every status is 2 after a reset with a 95-point face.
  EXPECT_EQ(param.eEyeBright.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(param.eCheekLift.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(param.eSkinSoften.lLevel, 50);
  EXPECT_EQ(log.Count("Default Parameter Face(0) OK!"), 1);
}

TEST_F(Reset, SixteenPointOutline) {
  outlines_[0].lPtNum = 16;
  QNV_FACEINFO info{};
  QNV_PARAM param;
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, outlines_, &param, &info, 0x10300), 0);
  const QNV_KEYPOINTS& key = info.pKeyPoints[0];
  EXPECT_EQ(key.group[0].lPtNum, 2);
  EXPECT_EQ(key.group[0].pPoints[0], points_[12][0]);
  EXPECT_EQ(key.group[0].pPoints[2], points_[13][0]);
  EXPECT_EQ(key.group[5].lPtNum, 1);
  EXPECT_EQ(key.group[5].pPoints[0], points_[15][0]);
  EXPECT_EQ(key.group[7].lPtNum, 0);
  EXPECT_EQ(param.eNoseHighlight.lStatus, QNV_FEATURE_UNSUPPORT);
  EXPECT_EQ(param.eEyeEnlargment.lStatus, QNV_FEATURE_DISABLE);
}

TEST_F(Reset, AnEmptyOutlineKeepsTheEnginesAndAFourPointOneStillResets) {
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, outlines_, nullptr, nullptr, 0x10300), 0);
  int32_t zeros[95][2] = {};
  QNV_POINTS blank[32] = {{&zeros[0][0], 95}};
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, blank, nullptr, nullptr, 0x10300), 0);
  EXPECT_EQ(engine().outline[0].lPtNum, 95);
  EXPECT_EQ(engine().outline[0].pts[50][0], points_[50][0]);
  // A count beyond the outline's 95 pairs counts as no outline: nothing is read past them.
  QNV_POINTS too_long[32] = {{&points_[0][0], 400}};
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, too_long, nullptr, nullptr, 0x10300), 0);
  EXPECT_EQ(engine().outline[0].lPtNum, 95);

  LogCapture log;
  outlines_[0].lPtNum = 4;
  QNV_FACEINFO info{};
  EXPECT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, outlines_, nullptr, &info, 0x10300), 0);
  EXPECT_EQ(info.pKeyPoints[0].group[6].lPtNum, 2);
  EXPECT_EQ(log.Count("Error: QFM_SetInputFaceOutline="), 1);
  EXPECT_EQ(log.Count("QFM_SetLipKeyPts OK"), 0);
}

TEST_F(Reset, AMismatchedOutlineLeavesItsRecordUnfilled) {
  // Face 1's outline has 16 points while the layout is 95: its record keeps its zeroed buffer.
  faces_.lFaceNum = 2;
  std::copy_n(faces_.rcFace[0], 4, faces_.rcFace[1]);
  outlines_[1] = {&points_[0][0], 16};
  QNV_FACEINFO info{};
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, outlines_, nullptr, &info, 0x10300), 0);
  EXPECT_EQ(info.pKeyPoints[1].group[6].lPtNum, 4);
  EXPECT_EQ(info.pKeyPoints[1].group[6].pPoints[0], 0);
  EXPECT_EQ(info.pKeyPoints[0].group[6].pPoints[0], points_[75][0]);
}

// A retouch context or feature-mask engine whose workers cannot all start is handed out with the failure: the reset
// gives it back and leaves its slot empty, so that the next reset makes it anew instead of keeping a lame one.
TEST_F(Reset, AHalfMadeComponentLeavesItsSlotEmptyForTheNextReset) {
  using portiva::platform::Fault;
  using portiva::platform::InjectFault;
  using portiva::platform::StopInjecting;
  // The thread starts of a first reset: the retouch context's workers, then those of face 0's feature-mask engine.
  QNV_HANDLE counted = nullptr;
  ASSERT_EQ(QNV_Create(nullptr, nullptr, &counted), 0);
  InjectFault(Fault::kThreadStart, -1);
  ASSERT_EQ(QNV_ResetFaceInImage(counted, &image_, &faces_, outlines_, nullptr, nullptr, 0x100200), 0);
  const int64_t starts = StopInjecting(Fault::kThreadStart);
  QNV_Release(counted);
  ASSERT_GE(starts, 2);

  struct Case {
    const char* what;
    int64_t failing;
    const char* error;
  };
  const Case cases[] = {
      {"the retouch context's first worker", 0, "Error: QMR_Init="},
      {"the feature-mask engine's last worker", starts - 1, "Error: QFM_InitialEngine="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QNV_HANDLE handle = nullptr;
    ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle), 0);
    const fw::Engine& made = *fw::EngineOf(handle);
    {
      LogCapture log;
      InjectFault(Fault::kThreadStart, c.failing);
      EXPECT_EQ(QNV_ResetFaceInImage(handle, &image_, &faces_, outlines_, nullptr, nullptr, 0x100200), 0);
      StopInjecting(Fault::kThreadStart);
      EXPECT_EQ(log.Count(c.error), 1);
    }
    EXPECT_EQ(made.retouch[0] == nullptr, c.failing == 0);
    EXPECT_EQ(made.feature_masks[0] == nullptr, c.failing != 0);
    LogCapture log;
    EXPECT_EQ(QNV_ResetFaceInImage(handle, &image_, &faces_, outlines_, nullptr, nullptr, 0x100200), 0);
    EXPECT_EQ(log.Count("Error: "), 0);
    EXPECT_NE(made.retouch[0], nullptr);
    EXPECT_NE(made.feature_masks[0], nullptr);
    QNV_Release(handle);
  }
}

}  // namespace

namespace {

TEST_F(Reset, UpdateFaceInfoTakesKeyPointsBack) {
  faces_.lFaceNum = 2;
  std::copy_n(faces_.rcFace[0], 4, faces_.rcFace[1]);
  outlines_[1] = {&points_[0][0], 95};
  QNV_FACEINFO info{};
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image_, &faces_, outlines_, nullptr, &info, 0x10300), 0);
  EXPECT_EQ(QNV_UpdateFaceInfo(nullptr, nullptr, nullptr, &info, nullptr, nullptr, nullptr), 0);

  QNV_FACEINFO range = info;
  range.lFirstFace = 1;
  range.faces.lFaceNum = 2;
  EXPECT_EQ(QNV_UpdateFaceInfo(handle_, &image_, nullptr, &range, nullptr, nullptr, nullptr), -903);
  range.lFirstFace = -1;
  range.faces.lFaceNum = 1;
  EXPECT_EQ(QNV_UpdateFaceInfo(handle_, &image_, nullptr, &range, nullptr, nullptr, nullptr), -903);
  QNV_FACEINFO no_points = info;
  no_points.pKeyPoints = nullptr;
  EXPECT_EQ(QNV_UpdateFaceInfo(handle_, &image_, nullptr, &no_points, nullptr, nullptr, nullptr), -1203);

  // Face 1's eye moved by the host; face 0's contour points made equal: face 0 is dropped.
  info.lFirstFace = 0;
  info.pKeyPoints[1].group[3].pPoints[0] = 7;
  QNV_POINTS& contour = info.pKeyPoints[0].group[0];
  contour.pPoints[2] = contour.pPoints[0];
  contour.pPoints[3] = contour.pPoints[1];
  QNV_PARAM param;
  EXPECT_EQ(QNV_UpdateFaceInfo(handle_, &image_, nullptr, &info, nullptr, &param, nullptr), 0);
  EXPECT_EQ(engine().outline[0].lPtNum, 0);
  EXPECT_EQ(engine().outline[1].lPtNum, 95);
  EXPECT_EQ(engine().outline[1].pts[39][0], 7);
}

}  // namespace
