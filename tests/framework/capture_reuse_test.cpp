// A capture keeps nothing on its handle: each one gives its 170 MiB pool block back before it returns, whether it
// found faces, none, or failed on the way; and every capture on a handle that has captured before, or whose last
// capture failed for want of memory or of a thread, gives the codes, faces and bytes that the same capture gives on a
// fresh handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "portiva/beauty_engine.h"
#include "tests/support/nv21_frame.h"

namespace {

using Frame = portiva::test_support::Nv21Frame;
using portiva::platform::Fault;
using portiva::platform::InjectFault;
using portiva::platform::LiveHeapBlocks;
using portiva::platform::StopInjecting;

QDE_PARAMETERS Parameters() {
  QDE_PARAMETERS params{};
  params.lFeatureMask = QDE_FEATURE_SOFTEN | QDE_FEATURE_BRIGHT | QDE_FEATURE_EYES | QDE_FEATURE_SLENDER;
  params.lMaxPreviewFaces = 2;
  params.lMaxCaptureFaces = 2;
  params.lSoftenLevel = params.lBrightLevel = params.lSlenderLevel = params.lEyesLevel = 60;
  return params;
}

struct Still {
  int32_t code = -1;
  int32_t faces = -1;
  std::vector<int32_t> rectangles;
  std::vector<uint8_t> pixels;
  bool operator==(const Still&) const = default;
};

Still Capture(QDE_HANDLE engine, const Frame& scene) {
  Frame out(scene);
  QDE_PROCESS_RESULT result{};
  result.stOutput = out.image;
  Still still;
  still.code = QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &scene.image, &result, nullptr);
  still.faces = result.lFaceNum;
  for (int32_t i = 0; i < std::clamp(result.lFaceNum, 0, 10); ++i) {
    still.rectangles.insert(still.rectangles.end(), result.rcFace[i], result.rcFace[i] + 4);
  }
  still.pixels = out.pixels;
  return still;
}

Still OnAFreshHandle(const Frame& scene) {
  const QDE_PARAMETERS params = Parameters();
  QDE_HANDLE engine = nullptr;
  EXPECT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
  Still still = Capture(engine, scene);
  QuorvelDetectEngine_UnInit(engine);
  return still;
}

class CaptureReuse : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!portiva::test_support::PortraitFrame(240, &small_, &error) ||
        !portiva::test_support::PortraitFrame(360, &large_, &error)) {
      GTEST_SKIP() << error;
    }
    blank_ = small_;
    std::fill(blank_.pixels.begin(), blank_.pixels.end(), uint8_t{128});
    blank_.Repoint();
  }
  Frame small_, large_, blank_;
};

// The heap is counted while allocations are injected; nothing of the capture may stay on it, the pool's block least
// of all: held for the handle's life it would take 170 MiB of a 32-bit process's address space.
TEST_F(CaptureReuse, EveryCaptureGivesItsBlockBackBeforeItReturns) {
  const QDE_PARAMETERS params = Parameters();
  QDE_HANDLE engine = nullptr;
  ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
  InjectFault(Fault::kAllocation, -1);
  Capture(engine, small_);
  const int64_t events = StopInjecting(Fault::kAllocation);
  QuorvelDetectEngine_UnInit(engine);
  ASSERT_GT(events, 2);
  // From the handle's first capture on.
  ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
  struct Case {
    const char* name;
    const Frame* scene;
    int64_t failing;  // the allocation that fails; -1 for none
  };
  const Case cases[] = {
      {"a capture with a face", &small_, -1},
      {"a capture without faces", &blank_, -1},
      {"a capture whose block cannot be had", &small_, 0},
      {"a capture failing half-way", &small_, events / 2},
      {"a capture failing at its last allocation", &small_, events - 1},
      {"a larger capture after them", &large_, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InjectFault(Fault::kAllocation, c.failing);
    const int64_t before = LiveHeapBlocks();
    Capture(engine, *c.scene);
    StopInjecting(Fault::kAllocation);
    EXPECT_EQ(LiveHeapBlocks(), before);
  }
  EXPECT_EQ(QuorvelDetectEngine_UnInit(engine), 0);
}

TEST_F(CaptureReuse, EachCaptureOnOneHandleGivesWhatAFreshHandleGives) {
  const std::vector<const Frame*> order = {&large_, &small_, &blank_, &small_, &large_};
  const QDE_PARAMETERS params = Parameters();
  QDE_HANDLE engine = nullptr;
  ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
  for (size_t i = 0; i < order.size(); ++i) {
    const Still fresh = OnAFreshHandle(*order[i]);
    EXPECT_TRUE(Capture(engine, *order[i]) == fresh) << "capture " << i;
    if (order[i] != &blank_) {
      EXPECT_GT(fresh.faces, 0) << "capture " << i << " found no face to retouch";
    }
  }
  EXPECT_EQ(QuorvelDetectEngine_UnInit(engine), 0);
}

// A failure anywhere in a capture (the first on the handle or a later one) leaves nothing that the next capture would
// see.
TEST_F(CaptureReuse, ACaptureAfterAFailedOneGivesWhatAFreshHandleGives) {
  const Still fresh = OnAFreshHandle(small_);
  ASSERT_GT(fresh.faces, 0);
  const QDE_PARAMETERS params = Parameters();
  for (const Fault fault : {Fault::kAllocation, Fault::kThreadStart}) {
    for (const bool first : {true, false}) {
      QDE_HANDLE engine = nullptr;
      ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
      if (!first) Capture(engine, small_);
      InjectFault(fault, -1);
      Capture(engine, small_);
      const int64_t events = StopInjecting(fault);
      QuorvelDetectEngine_UnInit(engine);
      ASSERT_GT(events, 0);
      // A dozen failures spread over the capture, its first event and its last among them.
      for (int64_t k = 0; k < 12; ++k) {
        const int64_t failing = k * (events - 1) / 11;
        SCOPED_TRACE(testing::Message() << (fault == Fault::kAllocation ? "allocation " : "thread start ") << failing
                                        << " of " << events << (first ? " of the first capture" : " of a later one"));
        ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
        if (!first) Capture(engine, small_);
        InjectFault(fault, failing);
        Capture(engine, small_);
        StopInjecting(fault);
        EXPECT_TRUE(Capture(engine, small_) == fresh);
        QuorvelDetectEngine_UnInit(engine);
      }
    }
  }
}

}  // namespace
