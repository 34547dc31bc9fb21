// The effect pipeline's checks, copy and progress, on a synthetic frame with one given face and outline.
#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/engine.h"
#include "log_capture.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::test::LogCapture;

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// Owns an NV21 frame whose `image` points into `pixels`; a copied Nv21 would still point at the
// original's buffer. Fill 0 asks for a pattern, while other values fill the buffer evenly, so a
// target filled with 1 shows whether a run wrote to it.
struct Nv21 {
  explicit Nv21(int32_t pitch = kWidth, uint8_t fill = 0) : pixels(static_cast<size_t>(pitch) * kHeight * 3 / 2, fill) {
    // The pattern makes misplaced bytes show: at pitch 320, byte 1 is 7, and the first byte of row
    // 1 is 320 * 7 + 1 = 2241, stored as 193.
    for (size_t i = 0; i < pixels.size() && fill == 0; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
    // The interleaved chroma follows pitch * kHeight luma bytes: at pitch 320 it starts at 76800
    // of 115200 bytes.
    image = {QSVL_FMT_NV21, kWidth, kHeight, {pixels.data(), pixels.data() + pitch * kHeight}, {pitch, pitch}};
  }
  std::vector<uint8_t> pixels;
  QSVL_OFFSCREEN image{};
};

// Each test starts from a reset that was given its face and outline, so no face has to be found in
// the synthetic pattern.
class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle_), 0);
    QNV_FACERECT faces{};
    faces.lFaceNum = 1;
    faces.rcFace[0][0] = 100;
    faces.rcFace[0][1] = 60;
    faces.rcFace[0][2] = 220;
    faces.rcFace[0][3] = 200;
    // The points run down a diagonal from (110, 70) to (204, 164), all within the face box.
    for (int k = 0; k < 95; ++k) {
      points_[k][0] = 110 + k;
      points_[k][1] = 70 + k;
    }
    // The record only points at `points_`, a member, so the coordinates last as long as the
    // fixture. The other 31 outlines stay empty.
    QNV_POINTS outlines[32] = {{&points_[0][0], 95}};
    ASSERT_EQ(QNV_ResetFaceInImage(handle_, &source_.image, &faces, outlines, &param_, nullptr, 0x10300), 0);
  }
  void TearDown() override { QNV_Release(handle_); }

  QNV_HANDLE handle_ = nullptr;
  int32_t points_[95][2] = {};
  Nv21 source_;
  QNV_PARAM param_{};
};

TEST_F(Process, RefusedArguments) {
  Nv21 target(kWidth, 1);
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &param_, nullptr, nullptr, nullptr, nullptr), -2);
  EXPECT_EQ(QNV_Process(handle_, nullptr, &param_, nullptr, &target.image, nullptr, nullptr), -2);
  QSVL_OFFSCREEN narrow = target.image;
  narrow.i32Width -= 1;
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &param_, nullptr, &narrow, nullptr, nullptr), -102);
  QSVL_OFFSCREEN yv12_src = source_.image;
  QSVL_OFFSCREEN yv12_dst = target.image;
  // Both sides change format together, so -101 answers the format itself and not a difference
  // between the images.
  yv12_src.u32Format = yv12_dst.u32Format = QSVL_FMT_YV12;
  EXPECT_EQ(QNV_Process(handle_, &yv12_src, &param_, nullptr, &yv12_dst, nullptr, nullptr), -101);
  QNV_FACEINFO beyond{};
  // The range would end at 30 + 5 = 35, past the 32 outline slots that the reset is given.
  beyond.lFirstFace = 30;
  beyond.faces.lFaceNum = 5;
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &param_, &beyond, &target.image, nullptr, nullptr), -2);
  for (uint8_t p : target.pixels) ASSERT_EQ(p, 1);  // nothing copied by any of these
}

TEST_F(Process, CopyRowByRowWithEachPitch) {
  // Rows here are 384 bytes apart against the source's 320, so a copy of the plane as one block
  // would fail from the second row on.
  Nv21 wide(kWidth + 64, 9);
  QNV_PARAM none{};
  ASSERT_EQ(QNV_Process(handle_, &source_.image, &none, nullptr, &wide.image, nullptr, nullptr), 0);
  for (int32_t y = 0; y < kHeight; y += 37) {
    for (int32_t x = 0; x < kWidth; x += 13) {
      ASSERT_EQ(wide.pixels[y * (kWidth + 64) + x], source_.pixels[y * kWidth + x]) << x << "," << y;
    }
    EXPECT_EQ(wide.pixels[y * (kWidth + 64) + kWidth + 3], 9);  // the padding is not written
  }
}

// A nonzero answer from a progress callback ends the run and becomes the result of QNV_Process;
// zero lets it go on.
int32_t StopAtOnce(int32_t, int32_t, void*) { return 5; }
std::vector<int32_t> g_percents;
int32_t Record(int32_t percent, int32_t reserved, void*) {
  EXPECT_EQ(reserved, 0);
  g_percents.push_back(percent);
  return 0;
}

TEST_F(Process, ProgressStopsTheRun) {
  Nv21 target(kWidth, 1);
  QNV_PARAM wanted{};
  wanted.eSkinSoften = {QNV_FEATURE_ENABLE, 60};
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &wanted, nullptr, &target.image, &StopAtOnce, nullptr), 5);
  // The copy precedes the first progress call, so even a run stopped there leaves a full picture
  // in the target.
  EXPECT_EQ(target.pixels, source_.pixels);  // the plain copy

  g_percents.clear();
  QNV_PARAM none{};
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &none, nullptr, &target.image, &Record, nullptr), 0);
  // No mask: the first call, then three per face for the reshaping stages.
  EXPECT_EQ(g_percents, (std::vector<int32_t>{4, 8, 12, 16}));

  // Stopped during the reshaping stages: the answer is the result, and the run closes without a stage's DONE line.
  LogCapture log;
  // The calls at 4 and 8 answer 0 and the one at 12 answers 7, which falls after Maruna's DONE
  // line and before Kelvo's.
  const auto stop_at_twelve = [](int32_t percent, int32_t, void*) { return percent == 12 ? 7 : 0; };
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &none, nullptr, &target.image, stop_at_twelve, nullptr), 7);
  EXPECT_EQ(log.Count("Maruna (Total=1) DONE!"), 1);
  EXPECT_EQ(log.Count("Kelvo (Total=1) DONE!"), 0);
  EXPECT_EQ(log.Count("QNV_Process DONE! with face=1"), 1);
}

TEST_F(Process, EyeBrightAloneChangesNothing) {
  Nv21 target(kWidth, 1);
  QNV_PARAM wanted{};
  wanted.eEyeBright = {QNV_FEATURE_ENABLE, 80};
  LogCapture log;
  // The request is accepted with 0, yet without a skin effect beside it no skin mask is built and
  // the output remains the plain copy.
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &wanted, nullptr, &target.image, nullptr, nullptr), 0);
  EXPECT_EQ(target.pixels, source_.pixels);
  EXPECT_EQ(log.Count("Skin Mask Detect OK"), 0);
}

TEST_F(Process, WholeImageRefusesARangeAwayFromFaceZero) {
  // The flag is added to the engine's model after the reset, keeping the other model bits.
  fw::EngineOf(handle_)->model |= QNV_MODEL_WHOLEIMAGE;
  Nv21 target(kWidth, 1);
  QNV_PARAM wanted{};
  wanted.eSkinSoften = {QNV_FEATURE_ENABLE, 10};
  QNV_FACEINFO info{};
  // An empty range starting at 1 stays within the face limit, so the answer is -1509 and not the
  // -2 of a range that is too long. The refusal comes before the copy, leaving the target
  // untouched.
  info.lFirstFace = 1;
  info.faces.lFaceNum = 0;
  EXPECT_EQ(QNV_Process(handle_, &source_.image, &wanted, &info, &target.image, nullptr, nullptr), -1509);
  for (uint8_t p : target.pixels) ASSERT_EQ(p, 1);
}

TEST_F(Process, PresetMaskServesOneRun) {
  std::vector<uint8_t> mask(80 * 60, 255);
  // The preset is a quarter of the frame's size each way, 80 x 60 for 320 x 240.
  qfmAreaMask record{mask.data(), 80, 0, 0, 80, 60};
  ASSERT_EQ(QNV_SetSkinMask(handle_, &record), 0);
  LogCapture log;
  Nv21 target(kWidth, 1);
  // A run with no effect enabled still uses up the preset and clears its flag.
  QNV_PARAM none{};
  QNV_Process(handle_, &source_.image, &none, nullptr, &target.image, nullptr, nullptr);
  EXPECT_EQ(log.Count("Mask From Preset"), 1);
  EXPECT_EQ(fw::EngineOf(handle_)->preset_mask_given, 0);
  QNV_Process(handle_, &source_.image, &none, nullptr, &target.image, nullptr, nullptr);
  // The log spans both runs, so a count still at 1 means the second run took no preset.
  EXPECT_EQ(log.Count("Mask From Preset"), 1);
}

}  // namespace
