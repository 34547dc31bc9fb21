// The framework's configuration blob, as a host might hand over a file it did not write: QNV_LoadParamFromConfig
// twice (the second load replaces what the first stored) on an engine set up once on the portrait, with a decode
// hook that honours the contract (a plane of the size it reports, from the engine's pool) or fails, as each encoded
// file's first bytes say; then the outputs that read what the blob stored, and QNV_Process with the switches and
// levels the blob gave, so that a blob's levels reach the effects.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/frames.h"
#include "fuzz/support/portrait.h"
#include "portiva/framework.h"

namespace pf = portiva::fuzz;

namespace {

constexpr int32_t kSceneSide = 240;
constexpr int32_t kStillModel = 0x100200;
constexpr int32_t kStillScale = 24;

// Encoded file: width (1..64), height (1..64), bits (odd: 24, even: 8), then anything; 0xFF first fails.
int32_t Decode(hMemMgr memory, uint8_t* data, int32_t bytes, uint8_t** plane, int32_t* width, int32_t* height,
               int32_t* bits) {
  if (bytes < 3 || data[0] == 0xFF) return -1;
  *width = 1 + data[0] % 64;
  *height = 1 + data[1] % 64;
  *bits = (data[2] & 1) ? 24 : 8;
  const int32_t pitch = (*width * (*bits / 8) + 3) & ~3;
  *plane = static_cast<uint8_t*>(MMemAlloc(memory, static_cast<uint32_t>(pitch * *height)));
  if (!*plane) return -1;
  for (int32_t i = 0; i < pitch * *height; ++i) (*plane)[i] = data[i % bytes];
  return 0;
}

// One engine for the process, its image reset on the portrait: creating an engine starts the landmark tracker's
// workers, which would cost more than the blob itself.
struct Scene {
  QNV_HANDLE engine = nullptr;
  pf::Frame frame;
  QNV_FACEINFO info{};
};

Scene& TheScene() {
  static Scene scene = [] {
    Scene s;
    static const QNV_CONFIG config = {0, 0, nullptr, 0, &Decode};
    if (QNV_Create(nullptr, &config, &s.engine) != 0) std::abort();
    const pf::Portrait& p = pf::ThePortrait();
    pf::Geometry natural;
    natural.width = (p.rgb.width * kSceneSide / p.rgb.height) & ~1;
    natural.height = kSceneSide;
    natural.crop = {0, 0, p.rgb.width, p.rgb.height};
    s.frame = pf::Render(natural, p.rgb);
    QNV_FACERECT faces{};
    QNV_FaceDetect(s.engine, &s.frame.image, kStillModel, kStillScale, &faces);
    QNV_OutlineDetect(s.engine, &s.frame.image, &faces, kStillModel, nullptr);
    QNV_PARAM param;
    QNV_ResetFaceInImage(s.engine, &s.frame.image, &faces, nullptr, &param, &s.info, kStillModel);
    return s;
  }();
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scene& scene = TheScene();
  // The blob lies in its own exact-size block.
  auto* blob = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(blob, data, size);
  const auto bytes = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size);
  QNV_PARAM param;
  QNV_LoadParamFromConfig(scene.engine, &param, blob, bytes);
  const int32_t loaded = QNV_LoadParamFromConfig(scene.engine, &param, blob, bytes);
  std::free(blob);
  if (const QVERSION* version = QNV_GetConfigVersion(scene.engine); version && version->pcVersion) {
    volatile size_t length = std::strlen(version->pcVersion);
    (void)length;
  }
  if (loaded == 0) {
    pf::Frame out = pf::Clone(scene.frame);
    QNV_Process(scene.engine, &scene.frame.image, &param, &scene.info, &out.image, nullptr, nullptr);
  }
  return 0;
}
