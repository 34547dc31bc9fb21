// The costs of face detection, single-threaded: a tracked 1080p NV21 preview frame, a 1080p preview frame without a
// face, and a 12-megapixel NV21 still with the still detector made and released around it, as the capture road
// pays it. The face is the portrait that ships with matplotlib, enlarged into the middle of the frame; the frame
// without a face is a shirt on a red cloth of the training negatives (PORTIVA_FACELESS names another picture), on
// which the tracker keeps no track, so that every frame is a full detection in one of its views. A faceless frame on
// which the tracker finds a face, before or while timed, gives no figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "portiva/face_detect.h"
#include "tests/face_detect/frame_maker.h"
#include "tools/common/image_io.h"

namespace {

namespace fdt = portiva::face_detect::testing;

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
constexpr const char* kFaceless = "/work/shared/data/train/negatives/clothes_102.jpg";
constexpr int32_t kVideoScale = 16;  // the framework's preview scale
constexpr int32_t kStillScale = 24;  // and its capture scale
constexpr int32_t kTrackerMode = 7;  // four orientations, as the framework asks
constexpr int32_t kStillMode = 8;
constexpr int32_t kMaxFaces = 4;
constexpr int32_t kTrackingFrames = 5;

// An R, G, B picture of width x height with the picture at `path` enlarged to `pictureHeight` rows in its middle
// and a grey surround; false when the picture cannot be read.
bool PictureScene(const char* path, int32_t width, int32_t height, int32_t pictureHeight, std::vector<uint8_t>* rgb) {
  portiva::tools::Picture picture;
  std::string error;
  if (!portiva::tools::LoadPicture(path, 3, &picture, &error)) return false;
  rgb->assign(static_cast<size_t>(width) * height * 3, 96);
  const double f = static_cast<double>(pictureHeight) / picture.height;
  const int32_t w = static_cast<int32_t>(picture.width * f);
  const int32_t x0 = (width - w) / 2;
  const int32_t y0 = (height - pictureHeight) / 2;
  for (int32_t y = 0; y < pictureHeight; ++y) {
    const uint8_t* src = picture.Row(static_cast<int>(y / f));
    uint8_t* dst = rgb->data() + (static_cast<size_t>(y0 + y) * width + x0) * 3;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = src + 3 * static_cast<int>(x / f);
      dst[3 * x] = p[0];
      dst[3 * x + 1] = p[1];
      dst[3 * x + 2] = p[2];
    }
  }
  return true;
}

// Preview frames of one scene through one tracking engine; `warmUp` frames run before the timing starts.
void TrackScene(benchmark::State& state, const std::vector<uint8_t>& rgb, int warmUp, bool wantFace) {
  fdt::Frame frame(rgb.data(), 1920, 1080, QSVL_FMT_NV21);
  const QMFPQF_IMAGEINFO info = frame.Info();
  QFT_FACERES res{};
  QFT_HANDLE engine = nullptr;
  if (QMFPQF_InitialFaceEngine(nullptr, &info, &res, &engine, kTrackerMode, kVideoScale, kMaxFaces) != 0) {
    state.SkipWithError("the tracking engine cannot be made");
    return;
  }
  QMFPQF_SetTrackingFrameNumber(engine, kTrackingFrames);
  QMFPQF_IMAGE record = frame.Record();
  for (int k = 0; k < warmUp; ++k) {
    QMFPQF_FaceFeatureDetect(nullptr, engine, &record, &res, kTrackerMode, nullptr, nullptr, nullptr, nullptr);
  }
  if (wantFace && res.count < 1) state.SkipWithError("the portrait is not tracked");
  if (!wantFace && res.count > 0) state.SkipWithError("the tracker holds a face in the picture without one");
  int64_t faces = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        QMFPQF_FaceFeatureDetect(nullptr, engine, &record, &res, kTrackerMode, nullptr, nullptr, nullptr, nullptr));
    faces += res.count;
  }
  // A false face found while timing turns the following frames into tracked ones, much cheaper than detections.
  if (!wantFace && faces > 0) state.SkipWithError("the tracker found a face in the picture without one while timed");
  state.counters["faces"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
  QMFPQF_UninitialFaceEngine(nullptr, &engine, &res);
}

void BM_TrackedFrame1080p(benchmark::State& state) {
  std::vector<uint8_t> rgb;
  if (!PictureScene(kPortrait, 1920, 1080, 1080, &rgb)) {
    state.SkipWithError("the portrait cannot be read");
    return;
  }
  TrackScene(state, rgb, 30, true);
}

void BM_FrameWithoutFace1080p(benchmark::State& state) {
  const char* named = std::getenv("PORTIVA_FACELESS");
  std::vector<uint8_t> rgb;
  if (!PictureScene(named != nullptr ? named : kFaceless, 1920, 1080, 1080, &rgb)) {
    state.SkipWithError("the picture without a face cannot be read");
    return;
  }
  TrackScene(state, rgb, 10, false);
}

void BM_Still12MegapixelWithCreation(benchmark::State& state) {
  std::vector<uint8_t> rgb;
  if (!PictureScene(kPortrait, 4000, 3000, 3000, &rgb)) {
    state.SkipWithError("the portrait cannot be read");
    return;
  }
  const fdt::Frame frame(rgb.data(), 4000, 3000, QSVL_FMT_NV21);
  const QSVL_OFFSCREEN image = frame.Offscreen();
  int32_t rects[4 * kMaxFaces] = {};
  int32_t codes[kMaxFaces] = {};
  int64_t faces = 0;
  for (auto _ : state) {
    QFD_HANDLE detector = nullptr;
    if (QFD_InitialFaceEngine(nullptr, &detector, kStillMode, kStillScale, kMaxFaces) != 0) {
      state.SkipWithError("the still detector cannot be made");
      break;
    }
    QFD_FACERES result{rects, 0, codes};
    benchmark::DoNotOptimize(QFD_StillImageFaceDetection(nullptr, detector, &image, &result, nullptr, nullptr));
    faces += result.count;
    QFD_UninitialFaceEngine(nullptr, detector);
  }
  state.counters["faces"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TrackedFrame1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutFace1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Still12MegapixelWithCreation)->Unit(benchmark::kMillisecond);

}  // namespace
