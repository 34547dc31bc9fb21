// Out of memory and out of threads: the allocations, and the thread starts, of a whole run are made to fail one
// at a time, on the top engine (system heap) and on the framework over a pool. Every run must come back with result
// codes, neither crashing nor hanging, and leave the pool whole, the heap as it was and no worker behind; and a
// run after all of them must give the bytes it gave before, so no failure left the library in a changed state.
//
// A run holds some 1,700 allocations and 160 thread starts. PORTIVA_FAULT_STRIDE=1 fails every one of them in
// turn (about ten minutes in the release build); by default about kRunsPerFault of each kind, spread evenly over
// the run with the offset moving from run to run, fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/block_pool.h"
#include "platform/fault_injection.h"
#include "portiva/beauty_engine.h"
#include "portiva/framework.h"
#include "portiva/memory.h"
#include "tests/support/nv21_frame.h"
#include "tests/support/threads.h"

namespace {

using portiva::platform::BlockPool;
using portiva::platform::Fault;
using portiva::platform::InjectFault;
using portiva::platform::LiveHeapBlocks;
using portiva::platform::StopInjecting;

constexpr int32_t kLines = 240;  // small enough for a few thousand runs, large enough for the face to be found
constexpr int32_t kStillModel = 0x100200;
constexpr int32_t kPreviewScale = 16;
constexpr int32_t kStillScale = 24;
constexpr uint32_t kPoolBytes = 96u << 20;
// A sanitizer makes each thread start dear: its builds fail fewer events, spread the same way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif
constexpr int64_t kRunsPerFault = kSanitized ? 30 : 120;

// Events between two that fail.
int64_t Stride(int64_t events) {
  if (const char* set = std::getenv("PORTIVA_FAULT_STRIDE"); set && std::atoll(set) > 0) return std::atoll(set);
  return std::max<int64_t>(1, events / kRunsPerFault);
}

using Frame = portiva::test_support::Nv21Frame;

// What a run gave back: every result code and every output frame, to compare a clean run with another.
struct Outcome {
  std::vector<int32_t> codes;
  std::vector<std::vector<uint8_t>> outputs;
  bool operator==(const Outcome&) const = default;
};

// The top engine on the system heap: start, two previews, a capture, end.
Outcome TopEngineRun(const Frame& scene) {
  Outcome o;
  QDE_PARAMETERS params{};
  params.lFeatureMask = QDE_FEATURE_SOFTEN | QDE_FEATURE_BRIGHT | QDE_FEATURE_EYES | QDE_FEATURE_SLENDER;
  params.lMaxPreviewFaces = 2;
  params.lMaxCaptureFaces = 2;
  params.lSoftenLevel = params.lBrightLevel = params.lSlenderLevel = params.lEyesLevel = 70;
  QDE_HANDLE engine = nullptr;
  o.codes.push_back(QuorvelDetectEngine_Init(&engine, &params));
  for (int frame = 0; frame < 2; ++frame) {
    Frame out(scene);
    QDE_PROCESS_RESULT result{};
    result.stOutput = out.image;
    o.codes.push_back(QuorvelDetectEngine_Process(engine, &scene.image, &result));
    o.codes.push_back(result.lFaceNum);
    o.outputs.push_back(out.pixels);
  }
  Frame still(scene);
  o.codes.push_back(QuorvelDetectEngine_BeautyForCapture(engine, &scene.image, &still.image));
  o.outputs.push_back(still.pixels);
  o.codes.push_back(QuorvelDetectEngine_UnInit(engine));
  return o;
}

// The framework over a pool: create, a preview frame and a still through detection, landmarks, reset and effects,
// release.
Outcome FrameworkRun(const Frame& scene, hMemMgr pool) {
  Outcome o;
  QNV_HANDLE engine = nullptr;
  o.codes.push_back(QNV_Create(pool, nullptr, &engine));
  for (const int32_t model : {kStillModel | QNV_MODEL_VIDEO, kStillModel}) {
    QNV_FACERECT faces{};
    o.codes.push_back(
        QNV_FaceDetect(engine, &scene.image, model, (model & QNV_MODEL_VIDEO) ? kPreviewScale : kStillScale, &faces));
    o.codes.push_back(QNV_OutlineDetect(engine, &scene.image, &faces, model, nullptr));
    QNV_PARAM param{};
    QNV_FACEINFO info{};
    o.codes.push_back(QNV_ResetFaceInImage(engine, &scene.image, &faces, nullptr, &param, &info, model));
    for (QNV_LEVEL_SLOT* slot : {&param.eSkinSoften, &param.eEyeBright, &param.eEyeEnlargment, &param.eSlenderFace,
                                 &param.eNoseHighlight, &param.eSmileDefine, &param.eCheekLift}) {
      *slot = {QNV_FEATURE_ENABLE, 70};
    }
    param.eSkinBright = {QNV_FEATURE_ENABLE, 60, 40};
    Frame out(scene);
    o.codes.push_back(QNV_Process(engine, &scene.image, &param, &info, &out.image, nullptr, nullptr));
    o.outputs.push_back(out.pixels);
  }
  o.codes.push_back(QNV_Release(engine));
  return o;
}

class OutOfMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto* scene = new Frame;
    std::string error;
    if (portiva::test_support::PortraitFrame(kLines, scene, &error)) {
      scene_ = scene;
    } else {
      delete scene;
    }
  }
  static void TearDownTestSuite() {
    delete scene_;
    scene_ = nullptr;
  }
  void SetUp() override {
    if (!scene_) GTEST_SKIP() << "no portrait at " << portiva::test_support::kPortraitPath;
  }

  // Runs `run` once to count the events of `fault`, then once for each event that is to fail, with it failing.
  // After each run the heap holds what it held before, `whole` holds, and every worker is gone. Returns the count.
  template <class Run, class Whole>
  int64_t FailEachInTurn(Fault fault, const Run& run, const Whole& whole) {
    InjectFault(fault, -1);
    run();
    const int64_t events = StopInjecting(fault);
    // Counted after a whole run: a sanitizer's runtime starts a thread of its own the first time one starts.
    const int threads = portiva::test_support::SettledThreadCount();
    const int64_t stride = Stride(events);
    std::printf("%lld %s, every %lld failing in turn\n", static_cast<long long>(events),
                fault == Fault::kAllocation ? "allocations" : "thread starts", static_cast<long long>(stride));
    for (int64_t attempt = 0; attempt * stride < events; ++attempt) {
      const int64_t failing = std::min(events - 1, attempt * stride + attempt % stride);
      SCOPED_TRACE(testing::Message() << (fault == Fault::kAllocation ? "allocation " : "thread start ") << failing
                                      << " of " << events << " failing");
      const int64_t heap = LiveHeapBlocks();
      // The heap is counted whenever allocations are injected: with a thread start failing they only count.
      if (fault == Fault::kThreadStart) InjectFault(Fault::kAllocation, -1);
      InjectFault(fault, failing);
      run();
      StopInjecting(fault);
      StopInjecting(Fault::kAllocation);
      EXPECT_EQ(LiveHeapBlocks(), heap);
      whole();
      EXPECT_EQ(portiva::test_support::ThreadsSettledAt(threads), threads);
      if (HasFailure()) break;  // one broken run says enough
    }
    return events;
  }

  static Frame* scene_;
};

Frame* OutOfMemory::scene_ = nullptr;

TEST_F(OutOfMemory, EachAllocationAndThreadStartOfTheTopEngine) {
  const Outcome clean = TopEngineRun(*scene_);
  ASSERT_EQ(clean.codes.front(), 0);
  ASSERT_GT(clean.codes[2], 0) << "the preview found no face: the deep paths would go untested";
  const auto run = [] { TopEngineRun(*scene_); };
  EXPECT_GT(FailEachInTurn(Fault::kAllocation, run, [] {}), 100);
  EXPECT_GT(FailEachInTurn(Fault::kThreadStart, run, [] {}), 10);
  EXPECT_EQ(TopEngineRun(*scene_), clean);
}

TEST_F(OutOfMemory, EachAllocationAndThreadStartOfTheFrameworkOnAPool) {
  // A 16-aligned buffer, so that the pool can hold every record.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPoolBytes]);
  hMemMgr pool = MMemMgrCreate(buffer.get(), kPoolBytes);
  ASSERT_NE(pool, nullptr);
  const auto* blocks = static_cast<const BlockPool*>(pool);
  const uint32_t all_blocks = blocks->tail_count();
  const auto whole = [blocks, all_blocks] {
    EXPECT_EQ(blocks->tail_block(), 0u);
    EXPECT_EQ(blocks->tail_count(), all_blocks);
    EXPECT_EQ(blocks->first_free_count(), 0u);
  };
  const Outcome clean = FrameworkRun(*scene_, pool);
  ASSERT_EQ(clean.codes.front(), 0);
  whole();
  const auto run = [pool] { FrameworkRun(*scene_, pool); };
  EXPECT_GT(FailEachInTurn(Fault::kAllocation, run, whole), 100);
  EXPECT_GT(FailEachInTurn(Fault::kThreadStart, run, whole), 10);
  EXPECT_EQ(FrameworkRun(*scene_, pool), clean);
  MMemMgrDestroy(pool);
}

}  // namespace
