// Drives the top engine for a profiler: CALLS preview frames (or captures) of one scene through one handle, all four
// effects at 60, and nothing else, so that a profile of two runs with different CALLS differs by those calls alone:
//
//   valgrind --tool=callgrind engine_calls preview 1920 1080 1 600 12     # and again with 2; subtract, divide by 10
//   perf record -g engine_calls preview 1920 1080 1 600 500
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portiva/beauty_engine.h"
#include "tools/measure/scenes/scenes.h"

int main(int argc, char** argv) {
  if (argc != 7 || (std::strcmp(argv[1], "preview") != 0 && std::strcmp(argv[1], "capture") != 0)) {
    std::fprintf(stderr, "usage: engine_calls preview|capture WIDTH HEIGHT FACES FACE_WIDTH CALLS\n");
    return 1;
  }
  const bool capture = std::strcmp(argv[1], "capture") == 0;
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
  for (int i = 0; i < calls; ++i) {
    result.stOutput = target.View();
    if (capture) {
      QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &in, &result, nullptr);
    } else {
      QuorvelDetectEngine_Process(engine, &in, &result);
    }
  }
  std::printf("engine_calls: %d %s call(s), %d face(s) in the last\n", calls, argv[1], result.lFaceNum);
  QuorvelDetectEngine_UnInit(engine);
  return 0;
}
