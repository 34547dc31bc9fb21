// A long run of one top-engine handle, as a camera app holds one for hours: preview frames whose faces come and go,
// a capture every so often between them, then release. It prints the process's resident memory, address space,
// heap in use and thread count as it goes, and fails when they grow while the handle is busy, or when release leaves
// a thread or heap bytes behind, or when a call does not return.
//
//   soak [--frames N] [--captures N] [--every N]
//     --frames N     preview frames, 1080p NV21 (default 100000)
//     --captures N   12-megapixel captures, spread evenly between the frames (default 500)
//     --every N      a report line every N frames (default 5000)
//
// The preview stream cycles through scenes of one face, no face, three faces and one face again, each held for a
// while, so tracks start, follow and end; captures alternate between one face and ten.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "portiva/beauty_engine.h"
#include "tools/measure/scenes/scenes.h"

namespace {

using portiva::tools::Nv21Frame;

// How long each preview scene is held, frames: long enough for a track to settle, short enough for many to end.
constexpr int kSceneFrames = 150;
// Growth allowed between the first report after warming up and the last, while the handle is busy: a few frames'
// worth of allocator slack, far below what one leaked frame buffer per thousand frames would add.
constexpr int64_t kBusyGrowthBytes = 8 << 20;
// Heap bytes the allocator may count as in use after release though no block is: every malloc arena that a new
// thread opens keeps about 2 KiB of bookkeeping, and the threads of a long run can open up to eight arenas per
// processor. (valgrind finds no block of a released handle left behind.)
constexpr int64_t kReleasedSlackBytes = 256 << 10;

// A call that has not returned after this long hangs: a 12-megapixel capture takes well under a second.
constexpr auto kHungAfter = std::chrono::minutes(2);

// Ends the process with a message when `calls` stops moving for kHungAfter, so a hang in the library shows as a
// failure rather than as a run that never ends.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  void Returned() { calls_.fetch_add(1, std::memory_order_relaxed); }

 private:
  void Watch() {
    int64_t seen = -1;
    auto since = std::chrono::steady_clock::now();
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const int64_t now = calls_.load(std::memory_order_relaxed);
      if (now != seen) {
        seen = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > kHungAfter) {
        std::printf("soak: hung: no call returned for two minutes after %" PRId64 " calls\n", now);
        std::fflush(stdout);
        std::_Exit(4);
      }
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<int64_t> calls_{0};
  std::thread thread_;
};

struct Usage {
  int64_t resident_bytes = 0;
  int64_t address_bytes = 0;
  int64_t heap_bytes = 0;
  int threads = 0;
};

// The process's figures from /proc/self/status and the allocator.
Usage Measure() {
  Usage u;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long long value = 0;
    while (std::fgets(line, sizeof(line), status)) {
      if (std::sscanf(line, "VmRSS: %lld kB", &value) == 1) u.resident_bytes = value << 10;
      if (std::sscanf(line, "VmSize: %lld kB", &value) == 1) u.address_bytes = value << 10;
      if (std::sscanf(line, "Threads: %lld", &value) == 1) u.threads = static_cast<int>(value);
    }
    std::fclose(status);
  }
  const struct mallinfo2 heap = mallinfo2();
  u.heap_bytes = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
  return u;
}

void Report(const char* when, int64_t frames, int64_t captures, const Usage& u) {
  std::printf("%-9s frames %7" PRId64 " captures %4" PRId64
              "  resident %7.1f MiB  address %7.1f MiB  heap %7.1f MiB"
              "  threads %d\n",
              when, frames, captures, static_cast<double>(u.resident_bytes) / (1 << 20),
              static_cast<double>(u.address_bytes) / (1 << 20), static_cast<double>(u.heap_bytes) / (1 << 20),
              u.threads);
  std::fflush(stdout);
}

struct Options {
  int64_t frames = 100000;
  int64_t captures = 500;
  int64_t every = 5000;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const long long value = std::atoll(argv[i + 1]);
    if (value < 0) return false;
    if (std::strcmp(argv[i], "--frames") == 0) {
      o->frames = value;
    } else if (std::strcmp(argv[i], "--captures") == 0) {
      o->captures = value;
    } else if (std::strcmp(argv[i], "--every") == 0 && value > 0) {
      o->every = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

// A preview frame through the handle into its own output, and a capture likewise; false when the library fails.
bool Preview(QDE_HANDLE engine, Nv21Frame& scene, Nv21Frame& out) {
  const QSVL_OFFSCREEN in = scene.View();
  QDE_PROCESS_RESULT result{};
  result.stOutput = out.View();
  return QuorvelDetectEngine_Process(engine, &in, &result) == 0;
}

bool Capture(QDE_HANDLE engine, Nv21Frame& scene, Nv21Frame& out) {
  const QSVL_OFFSCREEN in = scene.View();
  QSVL_OFFSCREEN target = out.View();
  return QuorvelDetectEngine_BeautyForCapture(engine, &in, &target) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: soak [--frames N] [--captures N] [--every N]\n");
    return 1;
  }
  portiva::tools::Picture portrait;
  std::string error;
  if (!portiva::tools::LoadPortrait(&portrait, &error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 1;
  }
  using portiva::tools::PortraitScene;
  std::vector<Nv21Frame> previews = {
      PortraitScene(portrait, 1920, 1080, 1, 500), PortraitScene(portrait, 1920, 1080, 0, 0),
      PortraitScene(portrait, 1920, 1080, 3, 300), PortraitScene(portrait, 1920, 1080, 1, 350)};
  std::vector<Nv21Frame> stills = {PortraitScene(portrait, 4000, 3000, 1, 900),
                                   PortraitScene(portrait, 4000, 3000, 10, 400)};
  Nv21Frame preview_out = previews[0], still_out = stills[0];

  // A first handle opened and released at once, so that stdio's buffers and the first arenas are in place.
  Report("started", 0, 0, Measure());
  QuorvelDetectEngine_UnInit(portiva::tools::OpenEngine());
  const Usage before = Measure();
  Report("before", 0, 0, before);
  QDE_HANDLE engine = portiva::tools::OpenEngine();
  if (!engine) {
    std::fprintf(stderr, "soak: the engine did not start\n");
    return 2;
  }
  // Captures fall after frames captures_due(k) = (k + 1) * frames / (captures + 1), so they spread over the run.
  int64_t captures = 0, failures = 0;
  Usage settled{}, last{};
  {
    Watchdog watchdog;  // also over the release
    for (int64_t frame = 0; frame < o.frames || captures < o.captures; ++frame) {
      if (frame < o.frames) {
        Nv21Frame& scene = previews[static_cast<size_t>(frame / kSceneFrames) % previews.size()];
        failures += Preview(engine, scene, preview_out) ? 0 : 1;
        watchdog.Returned();
      }
      while (captures < o.captures && (captures + 1) * o.frames / (o.captures + 1) <= frame) {
        failures += Capture(engine, stills[static_cast<size_t>(captures) % stills.size()], still_out) ? 0 : 1;
        watchdog.Returned();
        ++captures;
      }
      if ((frame + 1) % o.every == 0 || frame + 1 == std::max(o.frames, int64_t{1})) {
        last = Measure();
        if (settled.threads == 0) settled = last;
        Report("running", frame + 1, captures, last);
      }
    }
    QuorvelDetectEngine_UnInit(engine);
  }
  // The kernel reaps a joined thread a moment after the join.
  for (int tries = 0; tries < 100 && Measure().threads != before.threads; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Usage after = Measure();
  Report("released", o.frames, captures, after);

  const int64_t grew = std::max(last.resident_bytes - settled.resident_bytes, last.heap_bytes - settled.heap_bytes);
  const int64_t left = after.heap_bytes - before.heap_bytes;
  std::printf("soak: %" PRId64 " failed calls; grew %.1f MiB while busy; %" PRId64
              " heap bytes and %d threads left "
              "after release\n",
              failures, static_cast<double>(grew) / (1 << 20), left, after.threads - before.threads);
  const bool sound =
      failures == 0 && grew <= kBusyGrowthBytes && left <= kReleasedSlackBytes && after.threads == before.threads;
  return sound ? 0 : 3;
}
