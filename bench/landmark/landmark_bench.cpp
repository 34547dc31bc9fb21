// The landmark tracker's costs per face: a tracked preview face (a video search on a face the handle already
// follows) and a new face (a still search, the 5-point start and the 25 points from the detector's rectangle), each
// with the handle's own workers. The face is the portrait that ships with matplotlib, framed by the still detector
// as the capture road frames it; its frame is grey, which the tracker reads as it reads an NV21 frame's luma.
//
// Counters: median_ms is the median wall time of one search, cpu_ms the processor time of one search summed over
// every thread of the process (the workers included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"
#include "tools/common/image_io.h"
#include "tools/evaluate/detection/engine_calls.h"

namespace {

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
constexpr int32_t kStill = 0;
constexpr int32_t kVideo = 1;
constexpr int32_t kTwentyFivePoints = 1;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double WallMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The portrait's grey pixels and the still detector's upright rectangle (x, y, width, height) of its face.
struct Portrait {
  std::vector<uint8_t> grey;
  int32_t width = 0, height = 0;
  int32_t rect[4] = {0, 0, 0, 0};
  std::string error;
};

const Portrait& PackagedPortrait() {
  static const Portrait portrait = [] {
    Portrait p;
    portiva::tools::Picture rgb, grey;
    if (!portiva::tools::LoadPicture(kPortrait, 3, &rgb, &p.error) ||
        !portiva::tools::LoadPicture(kPortrait, 1, &grey, &p.error)) {
      return p;
    }
    std::vector<portiva::evaluate::Face> faces;
    if (!portiva::evaluate::DetectStill(rgb, &faces, &p.error)) return p;
    const auto upright = std::find_if(faces.begin(), faces.end(), [](const auto& f) { return f.code == 1; });
    if (upright == faces.end()) {
      p.error = "the still detector finds no upright face in the portrait";
      return p;
    }
    p.width = grey.width;
    p.height = grey.height;
    p.grey.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
      std::copy_n(grey.Row(y), p.width, p.grey.data() + static_cast<size_t>(y) * p.width);
    p.rect[0] = upright->left;
    p.rect[1] = upright->top;
    p.rect[2] = upright->right - upright->left;  // as the landmark trainer and measure frame faces
    p.rect[3] = upright->bottom - upright->top;
    return p;
  }();
  return portrait;
}

// Times fot_search with `flags` on the portrait; `warmUp` searches run first on the same handle.
void SearchPortrait(benchmark::State& state, int32_t flags, int warmUp) {
  const Portrait& p = PackagedPortrait();
  if (p.grey.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  hFot handle = fot_create(nullptr);
  if (handle == nullptr) {
    state.SkipWithError("the landmark handle cannot be made");
    return;
  }
  FOT_FRAME frame{QSVL_FMT_GRAY, const_cast<uint8_t*>(p.grey.data()), p.width, p.height, p.width};
  int32_t rect[4], orient = 1, points[50] = {}, result = 0;
  const auto search = [&] {
    std::copy_n(p.rect, 4, rect);
    FOT_FACES faces{rect, 1, &orient};
    return fot_search(nullptr, handle, &frame, &faces, flags, kTwentyFivePoints, points, &result);
  };
  for (int k = 0; k < warmUp; ++k) search();
  if (search() != FOT_OK) state.SkipWithError("the search does not return points for the portrait");
  std::vector<double> walls;
  const double cpu_start = ProcessCpuMs();
  for (auto _ : state) {
    const double start = WallMs();
    benchmark::DoNotOptimize(search());
    walls.push_back(WallMs() - start);
  }
  const double cpu = ProcessCpuMs() - cpu_start;
  if (!walls.empty()) {
    std::sort(walls.begin(), walls.end());
    state.counters["median_ms"] = walls[walls.size() / 2];
    state.counters["cpu_ms"] = cpu / static_cast<double>(walls.size());
  }
  fot_release(nullptr, &handle);
}

void BM_LandmarkTrackedFace(benchmark::State& state) { SearchPortrait(state, kVideo, 12); }
void BM_LandmarkNewFace(benchmark::State& state) { SearchPortrait(state, kStill, 0); }

BENCHMARK(BM_LandmarkTrackedFace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LandmarkNewFace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
