// A ten-face capture beside a live preview fits a 32-bit process. A 12-megapixel NV21 still with ten faces goes
// through one handle while another handle keeps running 1080p preview frames with a face, as a camera app does when
// the shutter is pressed; a watcher samples the process's mapped address space (/proc/self/maps, which qemu-user
// shows as the guest's) throughout, and the peak that the two handles add must stay within the library's share of a
// 32-bit Android process. And once the capture has returned, its handle (still open) holds far less than the
// capture's 170 MiB pool block, which goes back with every capture.
//
// The share assumed: a 32-bit process has 3 GiB of address space under a 32-bit kernel (4 GiB under a 64-bit one).
// Before the app runs a line of its own, the zygote has mapped the runtime, its heap reservation, the boot image and
// the framework's libraries into it, about 1.5 GiB on current releases, and the camera app's own preview and capture
// buffers, views and Java heap take much of the rest. The library may take a third of the 1.5 GiB left: 512 MiB for
// both handles, their threads' stacks included, on the machine's core count (the worker count is capped at 16, so a
// machine with 16 cores or more shows the worst case).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "portiva/beauty_engine.h"
#include "tools/measure/scenes/scenes.h"

namespace {

using portiva::tools::Nv21Frame;

constexpr int64_t kLibraryShareBytes = int64_t{512} << 20;
constexpr int kCaptureFaces = 10;
constexpr int64_t kCapturePoolBytes = 178257920;

// Bytes of address space mapped in this process, the sum over /proc/self/maps; -1 where it cannot be read.
int64_t MappedBytes() {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return -1;
  int64_t total = 0;
  char line[512];
  unsigned long long start = 0, end = 0;
  while (std::fgets(line, sizeof(line), maps)) {
    if (std::sscanf(line, "%llx-%llx", &start, &end) == 2) total += static_cast<int64_t>(end - start);
  }
  std::fclose(maps);
  return total;
}

// Samples MappedBytes on its own thread, every millisecond, until destroyed; peak() is the largest seen.
class AddressWatcher {
 public:
  AddressWatcher() : thread_([this] { Watch(); }) {}
  ~AddressWatcher() {
    stop_ = true;
    thread_.join();
  }
  int64_t peak() const { return peak_.load(); }

 private:
  void Watch() {
    while (!stop_) {
      const int64_t now = MappedBytes();
      if (now > peak_.load()) peak_.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> peak_{0};
  std::thread thread_;
};

TEST(AddressSpace, TenFaceCaptureBesideALivePreviewFitsA32BitProcess) {
  portiva::tools::Picture portrait;
  std::string error;
  ASSERT_TRUE(portiva::tools::LoadPortrait(&portrait, &error)) << error;
  Nv21Frame preview = portiva::tools::PortraitScene(portrait, 1920, 1080, 1, 500);
  Nv21Frame preview_out = preview;
  Nv21Frame still = portiva::tools::PortraitScene(portrait, 4000, 3000, kCaptureFaces, 400);
  Nv21Frame still_out = still;
  ASSERT_GE(MappedBytes(), 0) << "/proc/self/maps cannot be read";

  int64_t before = 0, peak = 0, before_capture = 0, after_capture = 0;
  int32_t capture_faces = 0, capture_code = -1;
  std::atomic<int> previews{0}, preview_failures{0}, frames_with_face{0};
  {
    AddressWatcher watcher;
    before = MappedBytes();
    QDE_HANDLE preview_engine = portiva::tools::OpenEngine();
    QDE_HANDLE capture_engine = portiva::tools::OpenEngine();
    ASSERT_NE(preview_engine, nullptr);
    ASSERT_NE(capture_engine, nullptr);
    std::atomic<bool> captured{false};
    std::thread stream([&] {
      const QSVL_OFFSCREEN in = preview.View();
      // Frames until the capture is done, and at least a few before it starts, so that a track is held throughout.
      while (!captured || previews < 4) {
        QDE_PROCESS_RESULT result{};
        result.stOutput = preview_out.View();
        if (QuorvelDetectEngine_Process(preview_engine, &in, &result) != 0) ++preview_failures;
        frames_with_face += result.lFaceNum > 0 ? 1 : 0;
        ++previews;
      }
    });
    while (previews < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QSVL_OFFSCREEN in = still.View();
    QDE_PROCESS_RESULT result{};
    result.stOutput = still_out.View();
    before_capture = MappedBytes();
    capture_code = QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(capture_engine, &in, &result, nullptr);
    after_capture = MappedBytes();
    capture_faces = result.lFaceNum;
    captured = true;
    stream.join();
    QuorvelDetectEngine_UnInit(capture_engine);
    QuorvelDetectEngine_UnInit(preview_engine);
    peak = watcher.peak();
  }
  EXPECT_EQ(capture_code, 0);
  EXPECT_EQ(capture_faces, kCaptureFaces) << "fewer faces would not take the capture down its deepest paths";
  EXPECT_EQ(preview_failures, 0);
  EXPECT_GT(frames_with_face, 0);
  const int64_t added = peak - before;
  std::printf(
      "address space: %.1f MiB before the handles, peak %.1f MiB, %.1f MiB added by the two handles over %d "
      "preview frames and one capture, on %u processors\n",
      static_cast<double>(before) / (1 << 20), static_cast<double>(peak) / (1 << 20),
      static_cast<double>(added) / (1 << 20), previews.load(), std::thread::hardware_concurrency());
  EXPECT_LE(added, kLibraryShareBytes);
  // The preview keeps running meanwhile, and may map a little: what the capture left is well below its block.
  const int64_t kept = after_capture - before_capture;
  std::printf("address space kept by the capture handle after its capture: %.1f MiB\n",
              static_cast<double>(kept) / (1 << 20));
  EXPECT_LT(kept, kCapturePoolBytes / 2);
}

}  // namespace
