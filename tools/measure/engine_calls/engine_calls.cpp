// Drives the top engine for a profiler: CALLS preview frames (or captures) of one scene through one handle, all four
// effects at 60, and nothing else, so that a profile of two runs with different CALLS differs by those calls alone:
//
//   valgrind --tool=callgrind engine_calls preview 1920 1080 1 600 12     # and again with 2; subtract, divide by 10
//   perf record -g engine_calls preview 1920 1080 1 600 500
//
// `trace` runs the preview road with key points and prints one line a frame: its code, its faces' rectangles and
// digests of the key points and of the output bytes. Two runs of one scene must print the same lines whatever the
// machine's load or the processors the run may use:
//
//   diff <(engine_calls trace 1920 1080 10 240 60) <(taskset -c 0 engine_calls trace 1920 1080 10 240 60)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "portiva/beauty_engine.h"
#include "tools/measure/scenes/scenes.h"

namespace {

constexpr int kKeyPoints = 25;

// Frame `index`'s line: the code, the face count, each face's rectangle, the key points' and the output's digests.
void PrintTrace(int index, int32_t code, const QDE_PROCESS_RESULT& result, const std::vector<int32_t>& points,
                const portiva::tools::Nv21Frame& target) {
  std::printf("%d code %d faces %d", index, code, result.lFaceNum);
  for (int f = 0; f < result.lFaceNum && f < QDE_MAX_RESULT_FACES; ++f) {
    const int32_t* rect = result.rcFace[f];
    std::printf(" [%d %d %d %d]", rect[0], rect[1], rect[2], rect[3]);
  }
  const size_t point_values = static_cast<size_t>(result.lFaceNum) * kKeyPoints * 2;
  const uint64_t point_digest = portiva::tools::Fnv1a(points.data(), point_values * sizeof(int32_t));
  const uint64_t output_digest = portiva::tools::Fnv1a(target.bytes.data(), target.bytes.size());
  std::printf(" points %016" PRIx64 " output %016" PRIx64 "\n", point_digest, output_digest);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string road = argc > 1 ? argv[1] : "";
  if (argc != 7 || (road != "preview" && road != "capture" && road != "trace")) {
    std::fprintf(stderr, "usage: engine_calls preview|capture|trace WIDTH HEIGHT FACES FACE_WIDTH CALLS\n");
    return 1;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), faces = std::atoi(argv[4]);
  const int face_width = std::atoi(argv[5]), calls = std::atoi(argv[6]);
  portiva::tools::Picture portrait;
  std::string error;
  if (!portiva::tools::LoadPortrait(&portrait, &error)) {
    std::fprintf(stderr, "engine_calls: %s\n", error.c_str());
    return 1;
  }
  portiva::tools::Nv21Frame source = portiva::tools::PortraitScene(portrait, width, height, faces, face_width);
  portiva::tools::Nv21Frame target = source;
  const QSVL_OFFSCREEN in = source.View();
  QDE_HANDLE engine = portiva::tools::OpenEngine();
  if (!engine) {
    std::fprintf(stderr, "engine_calls: the engine did not start\n");
    return 2;
  }
  QDE_PROCESS_RESULT result{};
  std::vector<int32_t> points(QDE_MAX_RESULT_FACES * kKeyPoints * 2);
  QNV_POINTS key_points[QDE_MAX_RESULT_FACES];
  for (int f = 0; f < QDE_MAX_RESULT_FACES; ++f) key_points[f] = {points.data() + f * kKeyPoints * 2, kKeyPoints};
  for (int i = 0; i < calls; ++i) {
    result.stOutput = target.View();
    if (road == "capture") {
      QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &in, &result, nullptr);
    } else if (road == "preview") {
      QuorvelDetectEngine_Process(engine, &in, &result);
    } else {
      PrintTrace(i, QuorvelDetectEngine_ProcessOutPoint(engine, &in, &result, key_points), result, points, target);
    }
  }
  if (road != "trace")
    std::printf("engine_calls: %d %s call(s), %d face(s) in the last\n", calls, road.c_str(), result.lFaceNum);
  QuorvelDetectEngine_UnInit(engine);
  return 0;
}
