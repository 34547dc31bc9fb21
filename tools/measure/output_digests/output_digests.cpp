// Digests of everything the top engine writes, preview and capture, on the packaged portrait and on synthetic
// scenes, with all four effects at 60 and with each effect alone, in NV21; and one scene in every other layout the
// roads take, all four effects. One line per road, scene, layout and effect:
//
//   preview 1080p-one-face nv21 all faces 1 code 0 digest 5f0c...
//
// A digest covers the output image, the result code, the face count, the rectangles and the key points of every
// frame of the case. Compare two builds by diffing their output; no line should change for a change that is only
// about speed. tools/measure/output_digests/expected.txt holds the digests the tests expect; scripts/digests --update
// writes them anew after a change that is meant to change outputs.
//
//   output_digests [--frames N] [--detail]
//     --frames N   N preview frames per case through one handle (default 4)
//     --detail     also one line per frame: its code, faces, rectangles and digests of its points and image, to see
//                  where two builds part
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "portiva/beauty_engine.h"
#include "tools/measure/scenes/scenes.h"

namespace {

using portiva::tools::Fnv1a;
using portiva::tools::Frame;
using portiva::tools::Nv21Frame;

struct Effect {
  const char* name;
  int32_t mask;
};
constexpr Effect kEffects[] = {
    {"all", portiva::tools::kAllEffects}, {"soften", QDE_FEATURE_SOFTEN}, {"bright", QDE_FEATURE_BRIGHT},
    {"slender", QDE_FEATURE_SLENDER},     {"eyes", QDE_FEATURE_EYES},
};
struct Layout {
  const char* name;
  uint32_t format;
};
constexpr Layout kOtherLayouts[] = {
    {"nv12", QSVL_FMT_NV12},           {"i420", QSVL_FMT_I420},       {"i422h", QSVL_FMT_I422H},
    {"yuv444", QSVL_FMT_YUV444PLANAR}, {"lpi422h", QSVL_FMT_LPI422H}, {"yuyv", QSVL_FMT_YUYV},
    {"y1vy0u", QSVL_FMT_Y1VY0U},
};
constexpr int kKeyPoints = 25;
constexpr int kPointEntries = 32;

struct Scene {
  std::string name;
  const char* layout;
  Frame frame;
};

struct Outcome {
  int32_t code = 0;
  int32_t faces = 0;
  uint64_t digest = 0xcbf29ce484222325ULL;
};

// Folds one call's results into the outcome.
void Fold(Outcome& out, int32_t code, const QDE_PROCESS_RESULT& result, const Frame& target,
          const std::vector<int32_t>& points, const QNV_POINTS* entries) {
  out.code = code;
  out.faces = result.lFaceNum;
  out.digest = Fnv1a(&code, sizeof(code), out.digest);
  out.digest = Fnv1a(&result.lFaceNum, sizeof(result.lFaceNum), out.digest);
  out.digest = Fnv1a(result.rcFace, sizeof(result.rcFace), out.digest);
  for (const std::vector<uint8_t>& plane : target.planes) out.digest = Fnv1a(plane.data(), plane.size(), out.digest);
  for (int f = 0; f < result.lFaceNum && f < kPointEntries; ++f) {
    out.digest = Fnv1a(&entries[f].lPtNum, sizeof(int32_t), out.digest);
  }
  out.digest = Fnv1a(points.data(), points.size() * sizeof(int32_t), out.digest);
}

// One frame's results on one line, for --detail.
void PrintFrame(int frame, int32_t code, const QDE_PROCESS_RESULT& result, const Frame& target,
                const std::vector<int32_t>& points) {
  std::printf("  frame %d code %d faces %d", frame, code, result.lFaceNum);
  for (int f = 0; f < result.lFaceNum && f < kPointEntries; ++f) {
    const int32_t* r = result.rcFace[f];
    std::printf(" [%d %d %d %d]", r[0], r[1], r[2], r[3]);
  }
  uint64_t image = Fnv1a(nullptr, 0);
  for (const std::vector<uint8_t>& plane : target.planes) image = Fnv1a(plane.data(), plane.size(), image);
  std::printf(" points %016llx image %016llx\n",
              static_cast<unsigned long long>(Fnv1a(points.data(), points.size() * sizeof(int32_t))),
              static_cast<unsigned long long>(image));
}

Outcome Run(bool capture, int32_t mask, Scene& scene, int frames, bool detail) {
  Outcome out;
  QDE_HANDLE engine = portiva::tools::OpenEngine(mask);
  if (!engine) {
    out.code = -1;
    return out;
  }
  const QSVL_OFFSCREEN source = scene.frame.View();
  Frame target = scene.frame;
  std::vector<int32_t> points(static_cast<size_t>(kPointEntries) * 2 * kKeyPoints);
  QNV_POINTS entries[kPointEntries];
  for (int i = 0; i < (capture ? 1 : frames); ++i) {
    for (int k = 0; k < 3; ++k) target.planes[k] = scene.frame.planes[k];
    std::fill(points.begin(), points.end(), 0);
    for (int e = 0; e < kPointEntries; ++e) entries[e] = {points.data() + 2 * kKeyPoints * e, 0};
    QDE_PROCESS_RESULT result{};
    result.stOutput = target.View();
    const int32_t code = capture ? QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &source, &result, entries)
                                 : QuorvelDetectEngine_ProcessOutPoint(engine, &source, &result, entries);
    Fold(out, code, result, target, points, entries);
    if (detail) PrintFrame(i, code, result, target, points);
  }
  QuorvelDetectEngine_UnInit(engine);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 4;
  bool detail = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--detail") == 0) {
      detail = true;
    } else {
      std::fprintf(stderr, "usage: output_digests [--frames N] [--detail]\n");
      return 1;
    }
  }
  portiva::tools::Picture portrait;
  std::string error;
  if (!portiva::tools::LoadPortrait(&portrait, &error)) {
    std::fprintf(stderr, "output_digests: %s\n", error.c_str());
    return 1;
  }
  using portiva::tools::PortraitScene;
  using portiva::tools::Relayout;
  std::vector<Scene> scenes;
  const auto nv21 = [&](const char* name, const Nv21Frame& frame) {
    scenes.push_back({name, "nv21", Relayout(frame, QSVL_FMT_NV21)});
  };
  nv21("portrait", portiva::tools::ToNv21(portrait));
  nv21("1080p-one-face", PortraitScene(portrait, 1920, 1080, 1, 600));
  nv21("720p-one-face", PortraitScene(portrait, 1280, 720, 1, 400));
  nv21("1080p-three-faces", PortraitScene(portrait, 1920, 1080, 3, 300));
  nv21("1080p-no-face", PortraitScene(portrait, 1920, 1080, 0, 0));
  const size_t nv21_scenes = scenes.size();
  const Nv21Frame layout_scene = PortraitScene(portrait, 1280, 720, 1, 400);
  for (const Layout& layout : kOtherLayouts) {
    scenes.push_back({"720p-one-face", layout.name, Relayout(layout_scene, layout.format)});
  }
  for (const bool capture : {false, true}) {
    for (size_t s = 0; s < scenes.size(); ++s) {
      for (const Effect& effect : kEffects) {
        if (s >= nv21_scenes && effect.mask != portiva::tools::kAllEffects) continue;
        const Outcome out = Run(capture, effect.mask, scenes[s], frames, detail);
        std::printf("%s %s %s %s faces %d code %d digest %016llx\n", capture ? "capture" : "preview",
                    scenes[s].name.c_str(), scenes[s].layout, effect.name, out.faces, out.code,
                    static_cast<unsigned long long>(out.digest));
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
