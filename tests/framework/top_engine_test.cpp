// The top engine: start-up checks, sliders, the preview and capture roads on frames without faces, key points and
// the version text.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/top_engine/portiva_engine.h"
#include "framework/top_engine/sliders.h"
#include "portiva/beauty_engine.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;

namespace {

QDE_PARAMETERS Parameters(int32_t mask) {
  QDE_PARAMETERS p{};
  p.lFeatureMask = mask;
  p.lMaxPreviewFaces = 3;
  p.lMaxCaptureFaces = 5;
  p.lSoftenLevel = 50;
  p.lTuning[0] = -1;
  p.lTuning[1] = 100;
  p.lTuning[2] = 500;
  return p;
}

TEST(TopEngine, StartUpChecks) {
  QDE_HANDLE handle = nullptr;
  QDE_PARAMETERS p = Parameters(0x40);
  EXPECT_EQ(QuorvelDetectEngine_Init(&handle, &p), 2);
  p = Parameters(0x10);
  p.lMaxPreviewFaces = 0;
  EXPECT_EQ(QuorvelDetectEngine_Init(&handle, &p), 2);
  p.lMaxPreviewFaces = 11;
  EXPECT_EQ(QuorvelDetectEngine_Init(&handle, &p), 2);
  EXPECT_EQ(QuorvelDetectEngine_Init(&handle, nullptr), 2);
  EXPECT_EQ(handle, nullptr);
  p = Parameters(0x10);
  ASSERT_EQ(QuorvelDetectEngine_Init(&handle, &p), 0);
  ASSERT_NE(handle, nullptr);
  QDE_PROPERTY property{};
  ASSERT_EQ(QuorvelDetectEngine_GetProperty(handle, &property), 0);
  EXPECT_EQ(property.lTuning[0], 255);  // -1 compares as the largest unsigned value
  EXPECT_EQ(property.lTuning[1], 125);
  EXPECT_EQ(property.lTuning[2], 203);
  property.lTuning[0] = 100;
  ASSERT_EQ(QuorvelDetectEngine_SetProperty(handle, &property), 0);
  QuorvelDetectEngine_GetProperty(handle, &property);
  EXPECT_EQ(property.lTuning[0], 247);
  const char* version = QuorvelDetectEngine_GetVersion(handle);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version[0], '(');
  EXPECT_NE(std::strstr(version + 256, "Portiva framework"), nullptr);
  EXPECT_GT(std::strlen(version + 512), 0u);
  EXPECT_EQ(QuorvelDetectEngine_GetVersion(nullptr), nullptr);
  EXPECT_EQ(QuorvelDetectEngine_UnInit(handle), 0);
  EXPECT_EQ(QuorvelDetectEngine_UnInit(nullptr), 2);
}

TEST(TopEngine, SoftenMaps) {
  const int32_t preview[][2] = {{0, 0}, {15, 16}, {25, 32}, {50, 71}, {65, 90}, {100, 90}, {-4, 0}};
  for (const auto& c : preview) EXPECT_EQ(fw::PreviewSoftenLevel(c[0]), c[1]) << c[0];
  EXPECT_EQ(fw::CaptureSoftenLevel(85), 100);
  EXPECT_EQ(fw::CaptureSoftenLevel(30), 50);
  EXPECT_EQ(fw::CaptureSoftenLevel(0), 0);
}

// Worked by hand from the two curves; divisions round toward zero and the sliders compare as unsigned numbers.
TEST(TopEngine, ColourSliders) {
  const struct {
    int32_t tone, shade;
    uint32_t bgr;
  } cases[] = {
      {0, 50, 0x00817AF1},                                                 // shade 50 keeps the tone's colour
      {0, 0, 0x00813BF1},                                                  // shade 0 gives the cool target
      {100, 100, 0x00427AF8},                                              // shade 100 gives the warm target
      {25, 75, 0x005A72F5},   {75, 30, 0x006544F4}, {101, 0, 0x00813BF1},  // a tone out of range is black, then shaded
      {-1, -1, 0x00000000},                                                // -1 is out of range for both
  };
  for (const auto& c : cases) EXPECT_EQ(fw::ConvertColor(c.tone, c.shade), c.bgr) << c.tone << " " << c.shade;
}

class TopRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    QDE_PARAMETERS p = Parameters(0xB1);
    ASSERT_EQ(QuorvelDetectEngine_Init(&handle_, &p), 0);
    source_.assign(kWidth * kHeight * 3 / 2, 0);
    for (size_t i = 0; i < source_.size(); ++i) source_[i] = static_cast<uint8_t>(i * 13 + i / 7);
    target_.assign(source_.size(), 1);
  }
  void TearDown() override { QuorvelDetectEngine_UnInit(handle_); }
  QSVL_OFFSCREEN Image(std::vector<uint8_t>& pixels) const {
    return {QSVL_FMT_NV21, kWidth, kHeight, {pixels.data(), pixels.data() + kWidth * kHeight}, {kWidth, kWidth}};
  }

  static constexpr int32_t kWidth = 320;
  static constexpr int32_t kHeight = 240;
  QDE_HANDLE handle_ = nullptr;
  std::vector<uint8_t> source_;
  std::vector<uint8_t> target_;
};

TEST_F(TopRoads, PreviewWithoutFacesLeavesTheOutput) {
  const QSVL_OFFSCREEN source = Image(source_);
  QDE_PROCESS_RESULT result{};
  result.stOutput = Image(target_);
  result.lResult = 77;
  result.lFaceNum = 9;
  EXPECT_EQ(QuorvelDetectEngine_Process(handle_, &source, &result), 0);
  EXPECT_EQ(result.lFaceNum, 0);
  EXPECT_EQ(result.lResult, 77);
  for (uint8_t p : target_) ASSERT_EQ(p, 1);
  result.stOutput.i32Height -= 2;
  EXPECT_EQ(QuorvelDetectEngine_Process(handle_, &source, &result), 2);
  EXPECT_EQ(QuorvelDetectEngine_Process(handle_, nullptr, &result), 2);
}

TEST_F(TopRoads, CaptureWithoutFacesCopies) {
  const QSVL_OFFSCREEN source = Image(source_);
  QSVL_OFFSCREEN target = Image(target_);
  EXPECT_EQ(QuorvelDetectEngine_BeautyForCapture(handle_, &source, &target), 0);
  EXPECT_EQ(target_, source_);
  QSVL_OFFSCREEN no_plane = target;
  no_plane.ppu8Plane[0] = nullptr;
  EXPECT_EQ(QuorvelDetectEngine_BeautyForCapture(handle_, &source, &no_plane), 2);

  QDE_PROCESS_RESULT result{};
  std::vector<uint8_t> other(source_.size(), 3);
  result.stOutput = Image(other);
  int32_t points[32][50] = {};
  QNV_POINTS key_points[32];
  for (int i = 0; i < 32; ++i) key_points[i] = {points[i], 0};
  EXPECT_EQ(QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(handle_, &source, &result, key_points), 0);
  EXPECT_EQ(result.lResult, 0);
  EXPECT_EQ(result.lFaceNum, 0);
  EXPECT_EQ(other, source_);
}

TEST_F(TopRoads, KeyPointModes) {
  const QSVL_OFFSCREEN source = Image(source_);
  int32_t points[32][50] = {};
  QNV_POINTS key_points[32];
  for (int i = 0; i < 32; ++i) key_points[i] = {points[i], 0};
  int32_t faces = -1;
  EXPECT_EQ(QuorvelDetectEngine_GetPoint(handle_, 2, &source, &faces, key_points), 0);
  EXPECT_EQ(faces, 0);
  faces = -1;
  EXPECT_EQ(QuorvelDetectEngine_GetPoint(handle_, 0, &source, &faces, key_points), 0);
  EXPECT_EQ(faces, 0);
  key_points[0].pPoints = nullptr;
  EXPECT_EQ(QuorvelDetectEngine_GetPoint(handle_, 0, &source, &faces, key_points), 2);
}

// The tracking engine reads no YUV444PLANAR or Y1VY0U frame: its creation refuses them with 2, which the
// detection call returns. The preview road looks at no detection result, so such a frame goes on without faces
// and answers with the reset's code, 0, its result record's code and output untouched, as any frame without a face.
TEST(TopEngine, PreviewInALayoutTheTrackerRefusesGoesOnWithoutFaces) {
  constexpr int32_t kWidth = 64;
  constexpr int32_t kHeight = 48;
  std::vector<uint8_t> source(3 * kWidth * kHeight, 128), target(source.size(), 1);
  const auto image = [](std::vector<uint8_t>& pixels, uint32_t format) {
    QSVL_OFFSCREEN i{format, kWidth, kHeight, {pixels.data()}, {2 * kWidth}};
    if (format == QSVL_FMT_YUV444PLANAR) {
      i.ppu8Plane[1] = pixels.data() + kWidth * kHeight;
      i.ppu8Plane[2] = pixels.data() + 2 * kWidth * kHeight;
      i.pi32Pitch[0] = i.pi32Pitch[1] = i.pi32Pitch[2] = kWidth;
    }
    return i;
  };
  QNV_HANDLE framework = nullptr;
  ASSERT_EQ(QNV_Create(nullptr, nullptr, &framework), 0);
  QDE_HANDLE handle = nullptr;
  const QDE_PARAMETERS p = Parameters(0xB1);
  ASSERT_EQ(QuorvelDetectEngine_Init(&handle, &p), 0);
  for (const uint32_t format : {QSVL_FMT_YUV444PLANAR, QSVL_FMT_Y1VY0U}) {
    SCOPED_TRACE(format);
    QSVL_OFFSCREEN frame = image(source, format);
    QNV_FACERECT faces{};
    EXPECT_EQ(QNV_FaceDetect(framework, &frame, 0x10300, 16, &faces), 2);
    QDE_PROCESS_RESULT result{};
    result.stOutput = image(target, format);
    result.lResult = 77;
    result.lFaceNum = 9;
    EXPECT_EQ(QuorvelDetectEngine_Process(handle, &frame, &result), 0);
    EXPECT_EQ(result.lFaceNum, 0);
    EXPECT_EQ(result.lResult, 77);
    EXPECT_EQ(target, std::vector<uint8_t>(source.size(), 1));
  }
  QuorvelDetectEngine_UnInit(handle);
  QNV_Release(framework);
}

// The simple interface's exercise on an empty image descriptor: a thousand preview rounds and a still round that
// find nothing, crash on nothing and leave nothing behind (the sanitizer builds check the last).
TEST(TopEngine, SimpleInterfaceExercise) {
  fw::PortivaEngine engine;
  const QDE_PARAMETERS p = Parameters(0x01);
  ASSERT_EQ(engine.Init(&p), 0);
  EXPECT_EQ(engine.Test_NewAPI(), 0);
}

}  // namespace
