// The makeup model blob of the feature-mask engine, on the portrait's face. The input is either the blob itself
// (first byte even) or the built-in blob with the record header fields the rest of the input rewrites (first byte
// odd): six bytes a patch, record index, field index and a new little-endian u32. The built-in blob reaches the
// template warps; the patches put a lying header in front of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/feature_mask_images.h"
#include "fuzz/support/frames.h"
#include "fuzz/support/portrait.h"
#include "portiva/feature_mask.h"

namespace pf = portiva::fuzz;

namespace {

uint32_t U32At(const std::vector<uint8_t>& blob, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= blob.size()) std::memcpy(&v, blob.data() + at, 4);
  return v;
}

// Offsets of the header fields of each built-in record: kind, point count, word count, width, height, format and
// the first pitch.
std::vector<std::vector<size_t>> HeaderFields(const std::vector<uint8_t>& blob) {
  std::vector<std::vector<size_t>> records;
  size_t at = 0;
  while (at + 24 <= blob.size()) {
    std::vector<size_t> fields = {at, at + 4};
    at += 8 + size_t{U32At(blob, at + 4)} * 8;
    fields.push_back(at);
    at += 4 + size_t{U32At(blob, at)} * 4;
    fields.insert(fields.end(), {at, at + 4, at + 8, at + 12});
    const uint32_t width = U32At(blob, at), height = U32At(blob, at + 4), format = U32At(blob, at + 8);
    at += 12;
    uint32_t planes = format >= QFM_FMT_GRAY1 && format <= QFM_FMT_GRAY4 ? (format & 15u) : format == 0x33 ? 1 : 0;
    (void)width;
    for (uint32_t i = 0; i < planes; ++i) at += 4 + size_t{U32At(blob, at)} * height;
    records.push_back(fields);
  }
  return records;
}

struct Scene {
  pf::Frame frame;
  QSVL_OFFSCREEN image{};
  int32_t outline[190] = {};
};

const Scene& TheScene() {
  static const Scene scene = [] {
    const pf::Portrait& p = pf::ThePortrait();
    FuzzedDataProvider none(nullptr, 0);
    const pf::Geometry g = pf::DrawGeometry(none, pf::kFeatureMaskLayouts, 640, 480, p.rgb);
    Scene s;
    s.frame = pf::Render(g, p.rgb);
    s.image = s.frame.image;
    s.image.u32Format = pf::FeatureMaskCode(g.layout);
    pf::MapPoints(g, p.outline95, 95, s.outline);
    return s;
  }();
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> builtin(QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL + QFM_BUILTIN_MODEL_BYTES);
  static const std::vector<std::vector<size_t>> fields = HeaderFields(builtin);
  const Scene& scene = TheScene();

  std::vector<uint8_t> blob;
  if (size > 0 && (data[0] & 1)) {
    blob = builtin;
    for (size_t at = 1; at + 6 <= size; at += 6) {
      const auto& record = fields[data[at] % fields.size()];
      const size_t field = record[data[at + 1] % record.size()];
      std::memcpy(blob.data() + field, data + at + 2, 4);
    }
  } else if (size > 0) {
    blob.assign(data + 1, data + size);
  }

  QFM_HANDLE engine = nullptr;
  if (QFM_InitialEngine(nullptr, &engine) == -201) return 0;
  pf::Frame frame = pf::Clone(scene.frame);
  frame.image.u32Format = scene.image.u32Format;
  QFM_SetInputImage(engine, &frame.image);
  // The blob lies in its own exact-size block.
  std::vector<uint8_t> exact(blob);
  QFM_SetModelData(engine, exact.empty() ? nullptr : exact.data(), static_cast<int32_t>(exact.size()));
  QFM_SetInputFaceOutline(engine, scene.outline, 95);
  pf::AskForEverything(engine, frame.image);
  QFM_UnInitialEngine(engine);
  return 0;
}
