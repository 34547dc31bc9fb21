// The tracking engine with its trained cascades on a real portrait, in every frame format it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "face_detect/tracking/context.h"
#include "face_detect/tracking/full_frame_scan.h"
#include "tests/face_detect/frame_maker.h"
#include "tools/common/image_io.h"

namespace portiva::face_detect {
namespace {

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// The face of the portrait (inclusive, pixels of the 512 x 600 picture), by eye.
constexpr int32_t kFace[4] = {150, 110, 370, 380};

class PortraitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    picture_ = new tools::Picture();
    ASSERT_TRUE(tools::LoadPicture(kPortrait, 3, picture_, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete picture_;
    picture_ = nullptr;
  }
  static tools::Picture* picture_;
};
tools::Picture* PortraitTest::picture_ = nullptr;

bool CentreInsideFace(const int32_t* r) {
  const int32_t cx = (r[0] + r[2]) / 2;
  const int32_t cy = (r[1] + r[3]) / 2;
  return cx > kFace[0] && cx < kFace[2] && cy > kFace[1] && cy < kFace[3];
}

// Runs `frames` frames of one picture and returns the last frame's result code.
int32_t RunFrames(QFT_HANDLE engine, testing::Frame& frame, QFT_FACERES* res, int frames) {
  int32_t result = 0;
  for (int k = 0; k < frames; ++k) {
    QMFPQF_IMAGE record = frame.Record();
    result = QMFPQF_FaceFeatureDetect(nullptr, engine, &record, res, 1, nullptr, nullptr, nullptr, nullptr);
  }
  return result;
}

// The faces of `frames` frames of the portrait in one format, as reported after the last.
std::vector<int32_t> Faces(const tools::Picture& picture, uint32_t format, int32_t orientMode, int frames,
                           int32_t* orient) {
  testing::Frame frame(picture.samples.data(), picture.width, picture.height, format);
  const QMFPQF_IMAGEINFO info = frame.Info();
  QFT_FACERES res{};
  QFT_HANDLE engine = nullptr;
  EXPECT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &engine, orientMode, 12, 4), 0);
  if (engine == nullptr) return {};
  QMFPQF_SetTrackingFrameNumber(engine, 5);
  EXPECT_EQ(RunFrames(engine, frame, &res, frames), 0);
  std::vector<int32_t> faces(res.rects, res.rects + 4 * res.count);
  *orient = res.orient;
  EXPECT_EQ(QMFPQF_UninitialFaceEngine(nullptr, &engine, &res), 0);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(res.rects, nullptr);
  return faces;
}

class EveryFormat : public PortraitTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(EveryFormat, FindsTheUprightFace) {
  int32_t orient = 0;
  const std::vector<int32_t> faces = Faces(*picture_, GetParam(), QMFPQF_OM_FIX_0, 1, &orient);
  ASSERT_GE(faces.size(), 4u) << std::hex << GetParam();
  bool found = false;
  for (size_t f = 0; f < faces.size(); f += 4) {
    const int32_t side = faces[f + 2] - faces[f];
    found = found || (CentreInsideFace(&faces[f]) && side > 80 && side < 260);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(orient, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(QSVL_FMT_NV21, QSVL_FMT_NV12, QSVL_FMT_I420, QSVL_FMT_YV12, QSVL_FMT_I422H,
                                           QSVL_FMT_LPI422H, QSVL_FMT_YUYV, QSVL_FMT_UYVY, QSVL_FMT_NEGUYV422,
                                           QSVL_FMT_MONOUYV422, QSVL_FMT_BGR888, QSVL_FMT_RGB888, QSVL_FMT_BGRA8888,
                                           QSVL_FMT_RGB565, QSVL_FMT_BGR565));

// Layouts of the same colours track identically, frame after frame, in every orientation searched.
TEST_F(PortraitTest, LayoutsOfOneKindAgree) {
  const std::vector<std::vector<uint32_t>> kinds = {{QSVL_FMT_NV21, QSVL_FMT_NV12, QSVL_FMT_I420, QSVL_FMT_YV12},
                                                    {QSVL_FMT_YUYV, QSVL_FMT_UYVY, QSVL_FMT_NEGUYV422},
                                                    {QSVL_FMT_BGR888, QSVL_FMT_RGB888, QSVL_FMT_BGRA8888},
                                                    {QSVL_FMT_RGB565, QSVL_FMT_BGR565}};
  for (const auto& kind : kinds) {
    int32_t firstOrient = 0;
    const std::vector<int32_t> first = Faces(*picture_, kind[0], QMFPQF_OM_ALL, 8, &firstOrient);
    for (size_t k = 1; k < kind.size(); ++k) {
      int32_t orient = 0;
      EXPECT_EQ(Faces(*picture_, kind[k], QMFPQF_OM_ALL, 8, &orient), first) << std::hex << kind[k];
      EXPECT_EQ(orient, firstOrient);
    }
  }
}

TEST_F(PortraitTest, SwitchedOffAndRefusedFrames) {
  testing::Frame frame(picture_->samples.data(), picture_->width, picture_->height, QSVL_FMT_NV21);
  const QMFPQF_IMAGEINFO info = frame.Info();
  QFT_FACERES res{};
  QFT_HANDLE engine = nullptr;
  EXPECT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, nullptr, &engine, 7, 12, 4), 2);
  EXPECT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &engine, 7, 12, 0), 2);
  const QMFPQF_IMAGEINFO gray{info.lWidth, info.lHeight, QSVL_FMT_GRAY, info.lPitch};
  EXPECT_EQ(QMFPQF_InitialFaceEngine(nullptr, &gray, &res, &engine, 7, 12, 4), 2);
  EXPECT_EQ(engine, nullptr);
  ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &engine, 7, 12, 4), 0);
  QMFPQF_IMAGE record = frame.Record();
  QMFPQF_IMAGE other = record;
  other.lWidth -= 2;
  EXPECT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &other, &res, 1, nullptr, nullptr, nullptr, nullptr), 2);
  other = record;
  other.u32Format = QSVL_FMT_NV12;
  EXPECT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &other, &res, 1, nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(QMFPQF_EnableFaceTracking(engine, 0), 0);
  EXPECT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &record, &res, 1, nullptr, nullptr, nullptr, nullptr), 5);
  EXPECT_EQ(res.count, 0);
  EXPECT_EQ(QMFPQF_EnableFaceTracking(engine, 1), 0);
  EXPECT_EQ(RunFrames(engine, frame, &res, 3), 0);
  EXPECT_GE(res.count, 1);
  EXPECT_EQ(QMFPQF_UninitialFaceEngine(nullptr, &engine, &res), 0);
  EXPECT_EQ(QMFPQF_UninitialFaceEngine(nullptr, &engine, &res), 0);
}

TEST_F(PortraitTest, FlatFrameHasNoFace) {
  std::vector<uint8_t> flat(static_cast<size_t>(picture_->width) * static_cast<size_t>(picture_->height) * 3, 120);
  testing::Frame frame(flat.data(), picture_->width, picture_->height, QSVL_FMT_NV21);
  const QMFPQF_IMAGEINFO info = frame.Info();
  QFT_FACERES res{};
  QFT_HANDLE engine = nullptr;
  ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &engine, 7, 12, 4), 0);
  EXPECT_EQ(RunFrames(engine, frame, &res, 8), 0);
  EXPECT_EQ(res.count, 0);
  QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);
}

TEST_F(PortraitTest, WrappersTakeTheHostDescriptor) {
  for (uint32_t format : {QSVL_FMT_YV12, QSVL_FMT_YUYV}) {
    testing::Frame frame(picture_->samples.data(), picture_->width, picture_->height, format);
    const QSVL_OFFSCREEN image = frame.Offscreen();
    QFT_FACERES res{};
    QFT_HANDLE engine = nullptr;
    EXPECT_EQ(QFT_InitialFaceEngine(nullptr, nullptr, &res, &engine, 7, 12, 4), 2);
    ASSERT_EQ(QFT_InitialFaceEngine(nullptr, &image, &res, &engine, 7, 12, 4), 0);
    EXPECT_EQ(QFT_SetTrackingFrameNumber(engine, 5), 0);
    EXPECT_EQ(QFT_FaceFeatureDetect(nullptr, engine, nullptr, &res, 7, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(QFT_FaceFeatureDetect(nullptr, engine, &image, &res, 7, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_GE(res.count, 1);
    // The same frame given as the engine's own record gives the same faces.
    QMFPQF_IMAGE record = frame.Record();
    QFT_FACERES direct{};
    QFT_HANDLE other = nullptr;
    const QMFPQF_IMAGEINFO info = frame.Info();
    ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &direct, &other, 7, 12, 4), 0);
    QMFPQF_SetTrackingFrameNumber(other, 5);
    EXPECT_EQ(QMFPQF_FaceFeatureDetect(nullptr, other, &record, &direct, 7, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(direct.count, res.count);
    EXPECT_EQ(std::vector<int32_t>(direct.rects, direct.rects + 4 * direct.count),
              std::vector<int32_t>(res.rects, res.rects + 4 * res.count));
    EXPECT_EQ(QFT_UninitialFaceEngine(nullptr, &engine, &res), 0);
    EXPECT_EQ(QFT_UninitialFaceEngine(nullptr, &engine, &res), 0);
    QMFPQF_UninitialFaceEngine(nullptr, &other, &direct);
  }
}

TEST_F(PortraitTest, StillImageThroughAVideoEngine) {
  // A 640 x 480 NV21 stream engine (detection image 160 x 120) searches the 512 x 600 portrait as a still.
  std::vector<uint8_t> blank(640 * 480 * 3, 0);
  testing::Frame stream(blank.data(), 640, 480, QSVL_FMT_NV21);
  const QMFPQF_IMAGEINFO streamInfo = stream.Info();
  QFT_FACERES res{};
  QFT_HANDLE engine = nullptr;
  ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &streamInfo, &res, &engine, 7, 8, 4), 0);
  testing::Frame still(picture_->samples.data(), picture_->width, picture_->height, QSVL_FMT_I420);
  const QMFPQF_IMAGE record = still.Record();
  const QMFPQF_IMAGEINFO info = still.Info();
  EXPECT_EQ(QMFPQF_StillImageFaceDetection(nullptr, engine, &record, &res, &info, nullptr, nullptr, nullptr, nullptr),
            0);
  ASSERT_GE(res.count, 1);
  bool found = false;
  for (int32_t f = 0; f < res.count; ++f) found = found || CentreInsideFace(res.rects + 4 * f);
  EXPECT_TRUE(found);
  // The engine is a video engine again: a stream frame runs, with the stream's geometry.
  QMFPQF_IMAGE frame = stream.Record();
  EXPECT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &frame, &res, 1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(res.count, 0);
  QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);

  // Detection images below 160 on both sides take no stills.
  ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &streamInfo, &res, &engine, 7, 4, 4), 0);
  EXPECT_EQ(QMFPQF_StillImageFaceDetection(nullptr, engine, &record, &res, &info, nullptr, nullptr, nullptr, nullptr),
            2);
  EXPECT_EQ(res.count, 0);
  QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);
}

}  // namespace
}  // namespace portiva::face_detect

namespace portiva::face_detect {
namespace {

// The picture enlarged to the height of a width x height frame, in its middle, on grey.
std::vector<uint8_t> Enlarged(const tools::Picture& picture, int32_t width, int32_t height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 96);
  const double f = static_cast<double>(height) / picture.height;
  const auto w = static_cast<int32_t>(picture.width * f);
  const int32_t x0 = (width - w) / 2;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = picture.Row(static_cast<int>(y / f));
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = src + 3 * static_cast<int>(x / f);
      std::copy(p, p + 3, rgb.data() + (static_cast<size_t>(y) * width + x0 + x) * 3);
    }
  }
  return rgb;
}

// An NV21 frame of an R, G, B picture with the framework's own 8-bit weights (77, 150, 29), as the top engine's hosts
// hand frames over; the test frames' rounding differs by a level here and there.
struct Nv21Frame {
  Nv21Frame(const std::vector<uint8_t>& rgb, int32_t width, int32_t height) : pixels(width * height * 3 / 2, 128) {
    uint8_t* luma = pixels.data();
    uint8_t* chroma = luma + static_cast<size_t>(width) * height;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        luma[y * width + x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        if ((x | y) % 2 != 0) continue;
        uint8_t* vu = chroma + (y / 2) * width + x;
        vu[0] = static_cast<uint8_t>(std::clamp((128 * p[0] - 107 * p[1] - 21 * p[2]) / 256 + 128, 0, 255));
        vu[1] = static_cast<uint8_t>(std::clamp((-43 * p[0] - 85 * p[1] + 128 * p[2]) / 256 + 128, 0, 255));
      }
    }
    record = {width, height, QSVL_FMT_NV21, {width, width, 0, 0}, {luma, chroma, nullptr, nullptr}};
  }
  std::vector<uint8_t> pixels;
  QMFPQF_IMAGE record{};
};

// A preview engine for width x height NV21 frames, made as the top engine makes it: orientation mode 7, scale 16,
// five local frames after each full detection.
QFT_HANDLE PreviewEngine(int32_t width, int32_t height, int32_t maxFace, QFT_FACERES* res) {
  const QMFPQF_IMAGEINFO info{width, height, QSVL_FMT_NV21, width};
  QFT_HANDLE engine = nullptr;
  EXPECT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, res, &engine, 7, 16, maxFace), 0);
  if (engine != nullptr) QMFPQF_SetTrackingFrameNumber(engine, 5);
  return engine;
}

// A face that does not move, in a 1080p preview: each local frame finds it again in the same window, so the track's
// own rectangle (before smoothing) neither creeps nor jitters from one local frame to the next. A whole first look
// at every window accepted windows a window pixel to either side and moved it by some 20 frame pixels a frame.
TEST_F(PortraitTest, LocalFramesHoldAStillFace) {
  Nv21Frame frame(Enlarged(*picture_, 1920, 1080), 1920, 1080);
  QFT_FACERES res{};
  QFT_HANDLE engine = PreviewEngine(1920, 1080, 1, &res);
  ASSERT_NE(engine, nullptr);
  std::vector<int32_t> first;
  int32_t localFrames = 0;
  for (int k = 0; k < 16; ++k) {
    QMFPQF_IMAGE record = frame.record;
    ASSERT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &record, &res, 7, nullptr, nullptr, nullptr, nullptr), 0);
    if (engine->ctx->bFullDetect != 0) continue;
    ASSERT_EQ(engine->tracks->lTrackCount, 1) << k;
    const int32_t* r = engine->tracks->prcRect[0];
    if (first.empty()) first.assign(r, r + 4);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), first) << k;
    ++localFrames;
  }
  EXPECT_GE(localFrames, 5);
  ASSERT_EQ(res.count, 1);
  EXPECT_EQ(res.orient, 1);
  QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);
}

// The portrait in a 640 x 480 preview, with up to four faces: one frontal track on the face, frame after frame. A
// rolled window pair over the face, whose centre lay just outside the track and so was not held back by the search
// mask, started a second track over it at the third frame; the face's own detections went to the newcomer, the true
// track was dropped, and the box jumped by some 90 pixels and drifted.
TEST_F(PortraitTest, PreviewKeepsOneTrackOnTheFace) {
  Nv21Frame frame(Enlarged(*picture_, 640, 480), 640, 480);
  QFT_FACERES res{};
  QFT_HANDLE engine = PreviewEngine(640, 480, 4, &res);
  ASSERT_NE(engine, nullptr);
  std::vector<int32_t> first;
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    QMFPQF_IMAGE record = frame.record;
    ASSERT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &record, &res, 7, nullptr, nullptr, nullptr, nullptr), 0);
    const QMFPQF_TRACKS& t = *engine->tracks;
    ASSERT_EQ(t.lTrackCount, 1);
    EXPECT_EQ(t.plCascade[0], kCascadeFrontal);
    const int32_t* r = t.prcRect[0];
    if (first.empty()) first.assign(r, r + 4);
    const int32_t side = first[2] - first[0] + 1;
    EXPECT_LE(std::abs(r[0] + r[2] - first[0] - first[2]), side / 4);  // centres at most side / 8 apart
    EXPECT_LE(std::abs(r[1] + r[3] - first[1] - first[3]), side / 4);
    EXPECT_LE(std::abs(r[2] - r[0] + 1 - side), side / 8);
    EXPECT_EQ(res.count, 1);
    EXPECT_EQ(res.orient, 1);
  }
  QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);
}

// The portrait at a fifth of its contrast in a 320 x 240 preview at scale 12, orientation mode 7: the first frames
// detect windows of the faint face but start no track, and leave the orientation where their scan left it, the last
// of the four searched; the track born later reports its own orientation, 1. The orientation of the best leftovers is
// taken only when a track is born from them.
TEST_F(PortraitTest, OrientationChangesOnlyWithTheFirstTrack) {
  Nv21Frame frame(Enlarged(*picture_, 320, 240), 320, 240);
  for (size_t i = 0; i < 320 * 240; ++i) frame.pixels[i] = static_cast<uint8_t>(128 + (frame.pixels[i] - 128) / 5);
  const QMFPQF_IMAGEINFO info{320, 240, QSVL_FMT_NV21, 320};
  QFT_FACERES res{};
  QFT_HANDLE engine = nullptr;
  ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &engine, 7, 12, 4), 0);
  QMFPQF_SetTrackingFrameNumber(engine, 5);
  int32_t untracked = 0;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    QMFPQF_IMAGE record = frame.record;
    ASSERT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &record, &res, 7, nullptr, nullptr, nullptr, nullptr), 0);
    if (engine->tracks->lTrackCount == 0) {
      ++untracked;
      EXPECT_EQ(engine->ctx->lOrientCode, 4);
    } else {
      EXPECT_EQ(engine->ctx->lOrientCode, 1);
      ASSERT_EQ(res.count, 1);
      EXPECT_EQ(res.orient, 1);
    }
  }
  EXPECT_GE(untracked, 1);
  EXPECT_EQ(engine->tracks->lTrackCount, 1);
  QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);
}

// A textured frame without a face: the first full detection spends the scan's whole budget of weak classifiers and
// stops after the window pass that went past it, which costs at most every window of the longest list at the price
// of a window that passes all stages.
TEST(TrackingEngine, EmptyScanStopsOnceItsBudgetIsSpent) {
  constexpr int32_t kW = 640;
  constexpr int32_t kH = 480;
  std::vector<uint8_t> nv21(static_cast<size_t>(kW) * kH * 3 / 2, 128);
  uint32_t seed = 1;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      nv21[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(((x / 5 + y / 7) % 7) * 30 + ((seed >> 16) & 31));
    }
  }
  const QMFPQF_IMAGEINFO info{kW, kH, QSVL_FMT_NV21, kW};
  for (const int32_t scale : {8, 16}) {
    SCOPED_TRACE(scale);
    QFT_FACERES res{};
    QFT_HANDLE engine = nullptr;
    ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &engine, 7, scale, 4), 0);
    QMFPQF_IMAGE record{kW, kH, QSVL_FMT_NV21, {kW, kW, 0, 0}, {nv21.data(), nv21.data() + kW * kH, nullptr, nullptr}};
    ASSERT_EQ(QMFPQF_FaceFeatureDetect(nullptr, engine, &record, &res, 7, nullptr, nullptr, nullptr, nullptr), 0);
    const QMFPQF_CTX& ctx = *engine->ctx;
    ASSERT_EQ(engine->tracks->lTrackCount, 0);
    int32_t longest = 0;
    for (int32_t o = 0; o < 4; ++o) {
      int32_t windows = ctx.lWindowCount[o];
      for (const int32_t carried : ctx.lCarryCount[o]) windows += carried;
      longest = std::max(longest, windows);
    }
    EXPECT_GT(ctx.lWorkDone, kScanWorkBudget);
    EXPECT_LE(ctx.lWorkDone - kScanWorkBudget, static_cast<uint32_t>(longest * qf_workload[0]));
    QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);
  }
}

TEST(StillDetector, Arguments) {
  QFD_HANDLE detector = nullptr;
  EXPECT_EQ(QFD_InitialFaceEngine(nullptr, nullptr, 8, 8, 4), 2);
  EXPECT_EQ(QFD_InitialFaceEngine(nullptr, &detector, 8, 8, 0), 2);
  EXPECT_EQ(detector, nullptr);
  EXPECT_EQ(QFD_UninitialFaceEngine(nullptr, nullptr), 0);
  EXPECT_EQ(QFD_SetFaceOutPriority(nullptr, 1), 2);
}

// The still detector's version record: its numbers, a 35-character version text, a mm/dd/yyyy date and a one-line
// notice of 49 characters.
TEST(StillDetector, VersionRecord) {
  const QVERSION* v = Quorvel_Face_Detection_GetVersion();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lCodebase, 3);
  EXPECT_EQ(v->lMajor, 0);
  EXPECT_EQ(v->lMinor, 12021);
  EXPECT_EQ(v->lBuild, 177);
  EXPECT_EQ(std::string(v->pcVersion).size(), 35u);
  const std::string date = v->pcBuildDate;
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], '/');
  const std::string notice = v->pcNotice;
  EXPECT_EQ(notice.size(), 49u);
  EXPECT_EQ(notice.find('\n'), std::string::npos);
}

// The tracking engine reads none of the layouts beyond its fifteen: full-chroma planar and byte-swapped YUYV frames
// are refused with 2, so that a host sees the refusal rather than an empty preview.
TEST(TrackingEngine, RefusesLayoutsItDoesNotRead) {
  constexpr int32_t kW = 64;
  constexpr int32_t kH = 48;
  std::vector<uint8_t> planes(static_cast<size_t>(3 * kW * kH), 128);
  for (uint32_t format : {QSVL_FMT_YUV444PLANAR, QSVL_FMT_Y1VY0U}) {
    SCOPED_TRACE(format);
    const bool planar = format == QSVL_FMT_YUV444PLANAR;
    QSVL_OFFSCREEN image{format,
                         kW,
                         kH,
                         {planes.data(), planes.data() + kW * kH, planes.data() + 2 * kW * kH},
                         {planar ? kW : 2 * kW, kW, kW}};
    QFT_FACERES res{};
    QFT_HANDLE tracker = nullptr;
    EXPECT_EQ(QFT_InitialFaceEngine(nullptr, &image, &res, &tracker, 7, 16, 4), 2);
    EXPECT_EQ(tracker, nullptr);
  }
}

// Scale 30, which the simple beauty interface asks for, leaves the portrait unreduced: the scales whose images are
// wider than the 512-column scan integrals are stepped over, and the smaller ones still find the face.
TEST_F(PortraitTest, StillDetectorFindsThePortrait) {
  for (int32_t scale : {8, 24, 30}) {
    SCOPED_TRACE(scale);
    QFD_HANDLE detector = nullptr;
    const int32_t created = QFD_InitialFaceEngine(nullptr, &detector, 3, scale, 4);
    if (created == 1) GTEST_SKIP() << "the build carries no trained Haar tables yet";
    ASSERT_EQ(created, 0);
    testing::Frame frame(picture_->samples.data(), picture_->width, picture_->height, QSVL_FMT_NV21);
    const QSVL_OFFSCREEN image = frame.Offscreen();
    int32_t rects[16] = {};
    int32_t codes[4] = {};
    QFD_FACERES result{rects, 0, codes};
    EXPECT_EQ(QFD_StillImageFaceDetection(nullptr, detector, nullptr, &result, nullptr, nullptr), 2);
    ASSERT_EQ(QFD_StillImageFaceDetection(nullptr, detector, &image, &result, nullptr, nullptr), 0);
    EXPECT_GE(result.count, 1);
    EXPECT_TRUE(CentreInsideFace(rects));
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(QFD_UninitialFaceEngine(nullptr, detector), 0);
  }
}

// The still detector also reads the two layouts that the retouching takes beyond its seven: Y1VY0U holds the bytes of
// YUYV in another order and gives the same faces; YUV444PLANAR gives those of the same picture in I422H, whose luma
// is the same and whose chroma it samples at full width. A preview face is confirmed in both as well.
TEST_F(PortraitTest, StillDetectorReadsYuv444AndY1vy0u) {
  const auto detect = [&](uint32_t format, std::vector<int32_t>* faces, bool* confirmed) {
    testing::Frame frame(picture_->samples.data(), picture_->width, picture_->height, format);
    const QSVL_OFFSCREEN image = frame.Offscreen();
    QFD_HANDLE detector = nullptr;
    ASSERT_EQ(QFD_InitialFaceEngine(nullptr, &detector, 8, 24, 4), 0);
    int32_t rects[16] = {};
    int32_t codes[4] = {};
    QFD_FACERES result{rects, 0, codes};
    ASSERT_EQ(QFD_StillImageFaceDetection(nullptr, detector, &image, &result, nullptr, nullptr), 0);
    faces->assign(rects, rects + 4 * result.count);
    for (int32_t i = 0; i < result.count; ++i) faces->push_back(codes[i]);
    int32_t preview[4] = {95, 70, 175, 150};  // the face in a half-size preview
    int32_t previewCode = 1;
    const QFD_FACERES given{preview, 1, &previewCode};
    QFD_FACERES checked{rects, 0, codes};
    ASSERT_EQ(QFD_FaceDetectionInLocalRegion(nullptr, detector, &image, &checked, &given, 256, 300), 0);
    *confirmed = checked.count == 1;
    EXPECT_EQ(QFD_UninitialFaceEngine(nullptr, detector), 0);
  };
  for (const auto& [format, sibling] :
       {std::pair{QSVL_FMT_Y1VY0U, QSVL_FMT_YUYV}, std::pair{QSVL_FMT_YUV444PLANAR, QSVL_FMT_I422H}}) {
    SCOPED_TRACE(format);
    std::vector<int32_t> faces, expected;
    bool confirmed = false, siblingConfirmed = false;
    detect(format, &faces, &confirmed);
    detect(sibling, &expected, &siblingConfirmed);
    ASSERT_GE(faces.size(), 5u);
    EXPECT_TRUE(CentreInsideFace(faces.data()));
    EXPECT_EQ(faces, expected);
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(siblingConfirmed);
  }
}

}  // namespace
}  // namespace portiva::face_detect

namespace portiva::face_detect {
namespace {

TEST_F(PortraitTest, LocalRegionConfirmsPreviewFaces) {
  QFD_HANDLE detector = nullptr;
  const int32_t created = QFD_InitialFaceEngine(nullptr, &detector, 8, 8, 4);
  if (created == 1) GTEST_SKIP() << "the build carries no trained Haar tables yet";
  ASSERT_EQ(created, 0);
  testing::Frame frame(picture_->samples.data(), picture_->width, picture_->height, QSVL_FMT_NV21);
  const QSVL_OFFSCREEN image = frame.Offscreen();
  // A half-size preview: its face, a patch of the flag, and the face mirrored.
  int32_t preview[12] = {95, 70, 175, 150, 10, 200, 90, 280, 81, 70, 161, 150};
  int32_t previewCodes[3] = {1, 1, 1};
  const bool confirmed[3] = {true, false, true};
  for (int k = 0; k < 3; ++k) {
    const QFD_FACERES input{preview + 4 * k, 1, previewCodes + k};
    int32_t rects[16] = {};
    int32_t codes[4] = {};
    QFD_FACERES result{rects, 0, codes};
    ASSERT_EQ(QFD_FaceDetectionInLocalRegion(nullptr, detector, &image, &result, &input, 256, 300), 0);
    EXPECT_EQ(result.count, confirmed[k] ? 1 : 0) << k;
    if (result.count == 1) {
      EXPECT_TRUE(CentreInsideFace(rects));
      EXPECT_EQ(codes[0], 1);
    }
  }
  const QFD_FACERES empty{preview, 0, previewCodes};
  int32_t rects[16] = {7};
  QFD_FACERES untouched{rects, 9, previewCodes};
  EXPECT_EQ(QFD_FaceDetectionInLocalRegion(nullptr, detector, &image, &untouched, &empty, 256, 300), 0);
  EXPECT_EQ(untouched.count, 9);
  EXPECT_EQ(QFD_FaceDetectionInLocalRegion(nullptr, detector, &image, &untouched, &empty, 0, 300), 0);
  const QFD_FACERES one{preview, 1, previewCodes};
  EXPECT_EQ(QFD_FaceDetectionInLocalRegion(nullptr, detector, &image, &untouched, &one, 0, 300), 2);
  EXPECT_EQ(QFD_UninitialFaceEngine(nullptr, detector), 0);
}

}  // namespace
}  // namespace portiva::face_detect
