// The top engine end to end on NV21 scenes, all four effects at 60, as a camera app drives it: one handle, frames
// through QuorvelDetectEngine_Process into a host buffer, stills through QuorvelDetectEngine_BeautyForCapture.
//
// Counters, beside Google Benchmark's own mean wall time per call:
//   median_ms, p99_ms   wall time of one call over this run's calls
//   cpu_ms              processor time of one call summed over every thread of the process
//   resident_mib        the peak resident memory the handle and its calls added beyond the host's images (Linux)
//   idle_cpu_ms_per_s   processor time an idle handle's own threads take per second, with its workers started
//   idle_wake_ups_per_s how often a thread of the idle handle woke in that time
//   faces               the faces the last call found
// BM_CopyNv21Frame1080p is the unit scripts/bench divides by: these machines are shared and noisy, a multiple of one
// frame copy travels better than milliseconds.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "portiva/beauty_engine.h"
#include "tools/measure/scenes/scenes.h"

namespace {

using portiva::tools::Nv21Frame;

// Preview frames a handle runs before its timing starts. The tracker finds a scene's faces over its first frames, not
// all in one: its full detections take turns over the views of the frame, and a small face is found only in some.
// In the 1080p scenes of 240-pixel faces it has found every face it will by frame 177 (4 of 4 by frame 6, 6 of 6 and
// 8 of 10 by frame 177), and from then on it keeps them (engine_calls trace, 1,000 frames). Timing from frame 200
// on, every row times the same faces, and the face count it reports, the last call's, is the same whatever number of
// iterations the run chose.
constexpr int kWarmUpFrames = 200;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Reads one "Vm...:  N kB" line of /proc/self/status, in KiB; 0 when absent.
long StatusKib(const char* field) {
  FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return 0;
  char line[256];
  long kib = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof(line), file)) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') kib = std::atol(line + length + 1);
  }
  std::fclose(file);
  return kib;
}

// Context switches of every thread of the process but the calling one: each is a wake-up of a thread of the handle.
long OtherThreadsSwitches() {
  const long self = static_cast<long>(gettid());
  long switches = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* entry = readdir(tasks)) {
    const long tid = std::atol(entry->d_name);
    if (tid <= 0 || tid == self) continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/status";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) continue;
    char line[256];
    while (std::fgets(line, sizeof(line), file)) {
      if (std::strstr(line, "ctxt_switches:")) switches += std::atol(std::strchr(line, ':') + 1);
    }
    std::fclose(file);
  }
  closedir(tasks);
  return switches;
}

// Peak resident memory from here on: the kernel's high-water mark is reset to the current resident size.
class ResidentPeak {
 public:
  ResidentPeak() {
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", file);
      std::fclose(file);
    }
    start_kib_ = StatusKib("VmRSS");
  }
  double AddedMib() const { return std::max(0L, StatusKib("VmHWM") - start_kib_) / 1024.0; }

 private:
  long start_kib_;
};

// Each scene is made once per process: making a 12-megapixel one costs more than the call it feeds.
const Nv21Frame* Scene(int width, int height, int faces, int face_width) {
  static std::map<std::tuple<int, int, int, int>, Nv21Frame> scenes;
  static portiva::tools::Picture portrait;
  static bool loaded = false;
  if (!loaded) {
    std::string error;
    if (!portiva::tools::LoadPortrait(&portrait, &error)) return nullptr;
    loaded = true;
  }
  const auto key = std::make_tuple(width, height, faces, face_width);
  auto found = scenes.find(key);
  if (found == scenes.end()) {
    found = scenes.emplace(key, portiva::tools::PortraitScene(portrait, width, height, faces, face_width)).first;
  }
  return &found->second;
}

// Wall and processor time of each call, reported as counters when the run ends.
class CallClock {
 public:
  void Start() {
    wall_ = WallMs();
    cpu_ = ProcessCpuMs();
  }
  void Stop() {
    walls_.push_back(WallMs() - wall_);
    cpu_total_ += ProcessCpuMs() - cpu_;
  }
  void Report(benchmark::State& state) {
    if (walls_.empty()) return;
    std::sort(walls_.begin(), walls_.end());
    state.counters["median_ms"] = walls_[walls_.size() / 2];
    state.counters["p99_ms"] = walls_[std::min(walls_.size() - 1, walls_.size() * 99 / 100)];
    state.counters["cpu_ms"] = cpu_total_ / static_cast<double>(walls_.size());
  }

 private:
  double wall_ = 0, cpu_ = 0, cpu_total_ = 0;
  std::vector<double> walls_;
};

// A handle on one scene, as a host holds it: the source frame, its own output buffer and the result record.
struct Road {
  Nv21Frame source, target;
  QSVL_OFFSCREEN in{};
  QDE_HANDLE engine = nullptr;
  QDE_PROCESS_RESULT result{};

  // False, with the reason given to the benchmark, when the scene or the engine cannot be had.
  bool Open(benchmark::State& state, const Nv21Frame* scene) {
    if (!scene) {
      state.SkipWithError("the packaged portrait cannot be read");
      return false;
    }
    source = target = *scene;
    in = source.View();
    engine = portiva::tools::OpenEngine();
    if (!engine) state.SkipWithError("the engine did not start");
    return engine != nullptr;
  }
  ~Road() {
    if (engine) QuorvelDetectEngine_UnInit(engine);
  }
  int32_t Preview() {
    result.stOutput = target.View();
    return QuorvelDetectEngine_Process(engine, &in, &result);
  }
  int32_t Capture() {
    result.stOutput = target.View();
    return QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &in, &result, nullptr);
  }
};

// One call per iteration: preview frames after a warm-up, or stills on a handle that has seen no preview.
void Calls(benchmark::State& state, const Nv21Frame* scene, bool capture) {
  ResidentPeak peak;
  Road road;
  if (!road.Open(state, scene)) return;
  for (int i = 0; !capture && i < kWarmUpFrames; ++i) road.Preview();
  CallClock clock;
  for (auto _ : state) {
    clock.Start();
    benchmark::DoNotOptimize(capture ? road.Capture() : road.Preview());
    clock.Stop();
  }
  clock.Report(state);
  state.counters["faces"] = road.result.lFaceNum;
  state.counters["resident_mib"] = peak.AddedMib();
}

void Preview(benchmark::State& state, int width, int height, int faces, int face_width) {
  Calls(state, Scene(width, height, faces, face_width), false);
}

void Capture(benchmark::State& state, int width, int height, int face_width) {
  Calls(state, Scene(width, height, 1, face_width), true);
}

void BM_CopyNv21Frame1080p(benchmark::State& state) {
  std::vector<uint8_t> from(1920 * 1080 * 3 / 2, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyNv21Frame1080p)->Unit(benchmark::kMillisecond);

void BM_Preview1080pOneFace(benchmark::State& state) { Preview(state, 1920, 1080, 1, 600); }
void BM_Preview720pOneFace(benchmark::State& state) { Preview(state, 1280, 720, 1, 400); }
void BM_Preview1080pNoFace(benchmark::State& state) { Preview(state, 1920, 1080, 0, 0); }
BENCHMARK(BM_Preview1080pOneFace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Preview720pOneFace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Preview1080pNoFace)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1 to 10 faces of one size in a 1080p frame: the cost should grow no faster than the faces' total area.
void BM_Preview1080pFaces(benchmark::State& state) {
  Preview(state, 1920, 1080, static_cast<int>(state.range(0)), 240);
}
BENCHMARK(BM_Preview1080pFaces)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// One face at a constant share of the frame, 720p to 4K: the argument is the frame's height.
void BM_PreviewFrameSize(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  Preview(state, height * 16 / 9, height, 1, 600 * height / 1080);
}
BENCHMARK(BM_PreviewFrameSize)->Arg(720)->Arg(1080)->Arg(1440)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Capture12MpOneFace(benchmark::State& state) { Capture(state, 4000, 3000, 1250); }
BENCHMARK(BM_Capture12MpOneFace)->Unit(benchmark::kMillisecond)->UseRealTime();

// From nothing to a handle ready for its first frame.
void BM_StartUp(benchmark::State& state) {
  CallClock clock;
  for (auto _ : state) {
    clock.Start();
    QDE_HANDLE engine = portiva::tools::OpenEngine();
    clock.Stop();
    if (!engine) return state.SkipWithError("the engine did not start");
    state.PauseTiming();
    QuorvelDetectEngine_UnInit(engine);
    state.ResumeTiming();
  }
  clock.Report(state);
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// A handle that has run a preview frame and a capture, then waits: its threads should take no processor time. The
// thread that measures is left out, since its own sleeping and clock reading are the host's cost, not the handle's;
// so is a settling pause, in which the workers of the last call finish going back to sleep. The two processor clocks
// are read apart, so the processor time carries some ten microseconds of noise a reading; the count of the other
// threads' context switches is exact, and zero of them means no processor time.
void BM_IdleHandle(benchmark::State& state) {
  constexpr int kIdleMs = 200;
  constexpr int kSettleMs = 20;
  Road road;
  if (!road.Open(state, Scene(1920, 1080, 1, 600))) return;
  road.Preview();
  road.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  double cpu_ms = 0;
  long wake_ups = 0;
  for (auto _ : state) {
    const long switches = OtherThreadsSwitches();
    const double start = ProcessCpuMs() - ThreadCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    cpu_ms += ProcessCpuMs() - ThreadCpuMs() - start;
    wake_ups += OtherThreadsSwitches() - switches;
  }
  const double seconds = kIdleMs * static_cast<double>(state.iterations()) / 1000.0;
  state.counters["idle_cpu_ms_per_s"] = cpu_ms / seconds;
  state.counters["idle_wake_ups_per_s"] = static_cast<double>(wake_ups) / seconds;
}
BENCHMARK(BM_IdleHandle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
