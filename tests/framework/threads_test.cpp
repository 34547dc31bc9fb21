// The top engine from several threads, for the ThreadSanitizer build: previews, captures and slider changes racing
// on one handle, and four handles each driven by its own thread. A handle's bytes must not depend on what the
// others do: each of the four gives exactly what the same calls give on a handle driven alone. Nor on the machine:
// a handle made where one, two or eight processors are seen gives the bytes of this machine's, on the portrait and
// on four copies of it, whose faces the landmark tracker's tasks share out among the workers.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/processor_files.h"
#include "portiva/beauty_engine.h"
#include "tests/support/nv21_frame.h"

namespace {

constexpr int32_t kLines = 200;
constexpr int kRounds = 3;

using Frame = portiva::test_support::Nv21Frame;

QDE_PARAMETERS Parameters(int32_t level, int32_t max_faces = 2) {
  QDE_PARAMETERS params{};
  params.lFeatureMask = QDE_FEATURE_SOFTEN | QDE_FEATURE_BRIGHT | QDE_FEATURE_EYES | QDE_FEATURE_SLENDER;
  params.lMaxPreviewFaces = max_faces;
  params.lMaxCaptureFaces = max_faces;
  params.lSoftenLevel = params.lBrightLevel = params.lSlenderLevel = params.lEyesLevel = level;
  return params;
}

// kRounds previews and a capture on one handle; the bytes of every output, in order.
std::vector<std::vector<uint8_t>> Drive(QDE_HANDLE engine, const Frame& scene) {
  std::vector<std::vector<uint8_t>> outputs;
  for (int round = 0; round < kRounds; ++round) {
    Frame out(scene);
    QDE_PROCESS_RESULT result{};
    result.stOutput = out.image;
    QuorvelDetectEngine_Process(engine, &scene.image, &result);
    outputs.push_back(out.pixels);
  }
  Frame still(scene);
  QuorvelDetectEngine_BeautyForCapture(engine, &scene.image, &still.image);
  outputs.push_back(still.pixels);
  return outputs;
}

// Runs body(k) on `count` threads at once.
template <class Body>
void OnThreads(int count, const Body& body) {
  struct Job {
    const Body* body;
    int index;
  };
  std::vector<Job> jobs;
  for (int k = 0; k < count; ++k) jobs.push_back({&body, k});
  std::vector<pthread_t> threads(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    ASSERT_EQ(pthread_create(
                  &threads[static_cast<size_t>(k)], nullptr,
                  [](void* argument) -> void* {
                    const Job* job = static_cast<const Job*>(argument);
                    (*job->body)(job->index);
                    return nullptr;
                  },
                  &jobs[static_cast<size_t>(k)]),
              0);
  }
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

// The picture `copies` times across and down, `lines` high.
Frame Tiled(const portiva::tools::Picture& rgb, int copies, int32_t lines) {
  portiva::tools::Picture tiled;
  tiled.width = rgb.width * copies;
  tiled.height = rgb.height * copies;
  tiled.channels = 3;
  tiled.samples.resize(static_cast<size_t>(tiled.width) * tiled.height * 3);
  for (int y = 0; y < tiled.height; ++y) {
    for (int x = 0; x < tiled.width; ++x) {
      const uint8_t* from = rgb.Row(y % rgb.height) + 3 * (x % rgb.width);
      std::copy(from, from + 3, tiled.Row(y) + 3 * x);
    }
  }
  return portiva::test_support::Nv21Of(tiled, lines);
}

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!portiva::tools::LoadPicture(portiva::test_support::kPortraitPath, 3, &portrait_, &error))
      GTEST_SKIP() << error;
    scene_ = portiva::test_support::Nv21Of(portrait_, kLines);
  }
  portiva::tools::Picture portrait_;
  Frame scene_;
};

TEST_F(Threads, PreviewsCapturesAndSlidersRaceOnOneHandle) {
  const QDE_PARAMETERS params = Parameters(60);
  QDE_HANDLE engine = nullptr;
  ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
  OnThreads(3, [&](int k) {
    for (int round = 0; round < kRounds; ++round) {
      if (k == 0) {
        Frame out(scene_);
        QDE_PROCESS_RESULT result{};
        result.stOutput = out.image;
        EXPECT_EQ(QuorvelDetectEngine_Process(engine, &scene_.image, &result), 0);
      } else if (k == 1) {
        Frame still(scene_);
        EXPECT_EQ(QuorvelDetectEngine_BeautyForCapture(engine, &scene_.image, &still.image), 0);
      } else {
        QDE_PROPERTY property{};
        EXPECT_EQ(QuorvelDetectEngine_GetProperty(engine, &property), 0);
        property.lSoftenLevel = 20 + 30 * round;
        property.lEyesLevel = 90 - 30 * round;
        EXPECT_EQ(QuorvelDetectEngine_SetProperty(engine, &property), 0);
      }
    }
  });
  EXPECT_EQ(QuorvelDetectEngine_UnInit(engine), 0);
}

TEST_F(Threads, FourHandlesGiveWhatEachGivesAlone) {
  constexpr int kHandles = 4;
  std::array<std::vector<std::vector<uint8_t>>, kHandles> alone, together;
  for (int k = 0; k < kHandles; ++k) {
    const QDE_PARAMETERS params = Parameters(40 + 15 * k);
    QDE_HANDLE engine = nullptr;
    ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
    alone[static_cast<size_t>(k)] = Drive(engine, scene_);
    QuorvelDetectEngine_UnInit(engine);
  }
  // The effects changed the frames: a test of bytes that no effect touched would prove nothing.
  ASSERT_NE(alone[0].back(), scene_.pixels);
  OnThreads(kHandles, [&](int k) {
    const QDE_PARAMETERS params = Parameters(40 + 15 * k);
    QDE_HANDLE engine = nullptr;
    ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
    together[static_cast<size_t>(k)] = Drive(engine, scene_);
    QuorvelDetectEngine_UnInit(engine);
  });
  for (int k = 0; k < kHandles; ++k)
    EXPECT_TRUE(together[static_cast<size_t>(k)] == alone[static_cast<size_t>(k)]) << k;
}

// A machine of `count` processors, all online, as the task engine reads it.
struct Machine {
  static inline int32_t count = 1;
  static int32_t Count() { return count; }
  static bool Read(int32_t cpu, char* byte) {
    if (cpu >= count) return false;
    *byte = '1';
    return true;
  }
  static bool Write(int32_t cpu, char /*state*/) { return cpu < count; }
  static constexpr portiva::platform::ProcessorFiles kFiles = {Count, Count, Read, Write};
};

TEST_F(Threads, TheBytesDoNotDependOnTheProcessorCount) {
  // Four copies 400 lines high: the tracker has all four faces from the second frame on.
  const Frame four = Tiled(portrait_, 2, 400);
  const struct {
    const Frame* scene;
    int32_t max_faces;
    int32_t faces;  // at least these found by the second preview
  } cases[] = {{&scene_, 2, 1}, {&four, 4, 3}};
  for (const auto& c : cases) {
    const QDE_PARAMETERS params = Parameters(60, c.max_faces);
    const auto drive_handle = [&] {
      QDE_HANDLE engine = nullptr;
      EXPECT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
      std::vector<std::vector<uint8_t>> outputs = Drive(engine, *c.scene);
      QuorvelDetectEngine_UnInit(engine);
      return outputs;
    };
    QDE_HANDLE engine = nullptr;
    ASSERT_EQ(QuorvelDetectEngine_Init(&engine, &params), 0);
    QDE_PROCESS_RESULT result{};
    for (int frame = 0; frame < 2; ++frame) {
      Frame out(*c.scene);
      result.stOutput = out.image;
      QuorvelDetectEngine_Process(engine, &c.scene->image, &result);
    }
    QuorvelDetectEngine_UnInit(engine);
    EXPECT_GE(result.lFaceNum, c.faces);
    const std::vector<std::vector<uint8_t>> here = drive_handle();
    ASSERT_NE(here.back(), c.scene->pixels);
    for (const int32_t count : {1, 2, 8}) {
      Machine::count = count;
      portiva::platform::UseProcessorFiles(&Machine::kFiles);
      const std::vector<std::vector<uint8_t>> there = drive_handle();
      portiva::platform::UseProcessorFiles(nullptr);
      EXPECT_TRUE(there == here) << count << " processors, " << c.max_faces << " faces at most";
    }
  }
}

}  // namespace
