// The component engines beneath the framework, each through its own exported interface, on hostile frames of the
// portrait: reshaping with every effect and mode, the tracking engine over a stream whose frames may change size,
// the still detector and its local confirmation, the landmark trackers, and the feature masks. Faces, rectangles and
// outlines start as the portrait's own and are moved past the edges, collapsed or made wild as the input says; an
// exhausted input gives each component its natural call on the face.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/support/feature_mask_images.h"
#include "fuzz/support/frames.h"
#include "fuzz/support/portrait.h"
#include "portiva/face_detect.h"
#include "portiva/feature_mask.h"
#include "portiva/landmark.h"
#include "portiva/reshape.h"

namespace pf = portiva::fuzz;

namespace {

constexpr int32_t kMaxSide = 480;
constexpr int32_t kNaturalSide = 360;
constexpr int32_t kMaxFaces = 4;

struct Shot {
  pf::Geometry geometry;
  pf::Frame frame;
  int32_t rect[4] = {};
};

Shot Take(FuzzedDataProvider& in, std::span<const pf::Layout> layouts) {
  const pf::Portrait& p = pf::ThePortrait();
  Shot s;
  s.geometry = pf::DrawGeometry(in, layouts, kMaxSide, kNaturalSide, p.rgb);
  s.frame = pf::Render(s.geometry, p.rgb);
  pf::MapRect(s.geometry, p.rect, s.rect);
  return s;
}

// Up to kMaxFaces copies of the portrait's face (rectangle and points of one layout), each perturbed on its own.
struct Faces {
  int32_t count = 1;
  int32_t pairs = 95;
  std::vector<int32_t> rects;
  std::vector<int32_t> points;
  std::vector<int32_t> orients;
};

Faces DrawFaces(FuzzedDataProvider& in, const Shot& shot) {
  const pf::Portrait& p = pf::ThePortrait();
  Faces f;
  const bool natural = in.remaining_bytes() == 0;
  f.count = natural ? 1 : in.ConsumeIntegralInRange(0, kMaxFaces);
  f.pairs = natural ? 95 : in.PickValueInArray({95, 16, 25, 4, 0, 7});
  const int32_t* source = f.pairs == 16 ? p.outline16 : f.pairs == 25 ? p.keypoints25 : p.outline95;
  const int32_t kept = std::min(f.pairs, 95);
  f.rects.assign(4 * static_cast<size_t>(std::max(f.count, 1)), 0);
  f.points.assign(2 * static_cast<size_t>(std::max(kept, 1)) * static_cast<size_t>(std::max(f.count, 1)), 0);
  f.orients.assign(static_cast<size_t>(std::max(f.count, 1)), 1);
  for (int32_t k = 0; k < f.count; ++k) {
    int32_t* rect = f.rects.data() + 4 * k;
    std::memcpy(rect, shot.rect, sizeof(shot.rect));
    pf::Perturb(in, rect, 2, shot.geometry.width, shot.geometry.height);
    int32_t* points = f.points.data() + 2 * kept * k;
    pf::MapPoints(shot.geometry, source, kept, points);
    pf::Perturb(in, points, kept, shot.geometry.width, shot.geometry.height);
    f.orients[static_cast<size_t>(k)] = natural ? 1 : in.ConsumeIntegralInRange(-1, 13);
  }
  return f;
}

void Reshape(FuzzedDataProvider& in) {
  const bool natural = in.remaining_bytes() == 0;
  const int32_t effect = natural ? KLV_EFFECT_EYE_AND_SLENDER : in.ConsumeIntegralInRange(-1, 6);
  const int32_t mode = natural ? KLV_MODE_STILL : in.ConsumeIntegralInRange(0, 3);
  KLV_HANDLE* handle = nullptr;
  if (KLV_Init(nullptr, effect, mode, &handle) != 0) {
    KLV_UnInit(handle);
    return;
  }
  KLV_INTENSITY levels = {natural ? 80 : pf::DrawLevel(in), natural ? 80 : pf::DrawLevel(in)};
  KLV_SetIntensity(handle, &levels);
  Shot shot = Take(in, pf::kAllLayouts);
  for (int round = 0; round < 2; ++round) {
    Faces faces = DrawFaces(in, shot);
    KLV_FACES record = {faces.rects.data(), faces.orients.data(), faces.count, faces.points.data(),
                        faces.pairs * faces.count};
    if (in.ConsumeBool()) {
      pf::Frame out = in.ConsumeBool() ? pf::Clone(shot.frame) : Take(in, pf::kAllLayouts).frame;
      KLV_Transform(handle, &shot.frame.image, &record, &out.image);
    } else {
      KLV_Transform(handle, &shot.frame.image, &record, nullptr);
    }
    if (in.remaining_bytes() == 0) break;
    if (in.ConsumeBool()) shot = Take(in, pf::kAllLayouts);
  }
  KLV_UnInit(handle);
}

// Touches every rectangle the engine reports, so that a count beyond its array is seen.
void ReadRects(const int32_t* rects, int32_t count, int32_t max_faces) {
  if (!rects || count < 0 || count > max_faces) {
    if (count != 0) __builtin_trap();  // a count the engine's array cannot hold
    return;
  }
  volatile int64_t sum = 0;
  for (int32_t k = 0; k < 4 * count; ++k) sum = sum + rects[k];
}

QMFPQF_PROGRESSPROC DrawStop(FuzzedDataProvider& in) {
  if (in.remaining_bytes() == 0 || in.ConsumeIntegralInRange(0, 7) != 0) return nullptr;
  return [](void*, void*) -> uint32_t { return 1; };
}

void Tracking(FuzzedDataProvider& in) {
  Shot shot = Take(in, pf::kAllLayouts);
  const bool natural = in.remaining_bytes() == 0;
  const int32_t orient_mode = natural ? QMFPQF_OM_DEFAULT : in.ConsumeIntegralInRange(0, 10);
  const int32_t scale = natural ? 16 : in.ConsumeIntegralInRange(-1, 26);
  const int32_t max_faces = natural ? 4 : in.ConsumeIntegralInRange(0, 12);
  QFT_FACERES result{};
  QFT_HANDLE engine = nullptr;
  if (QFT_InitialFaceEngine(nullptr, &shot.frame.image, &result, &engine, orient_mode, scale, max_faces) != 0) {
    QFT_UninitialFaceEngine(nullptr, &engine, &result);
    return;
  }
  if (!natural && in.ConsumeBool()) QFT_SetTrackingFrameNumber(engine, in.ConsumeIntegralInRange(-1, 30));
  if (!natural && in.ConsumeBool()) QFT_TrackingFaceLevel(engine, in.ConsumeIntegralInRange(-1, 3));
  if (!natural && in.ConsumeBool()) QFT_WriteFaceRes(engine, in.ConsumeIntegralInRange(0, 2));
  const int frames = natural ? 4 : in.ConsumeIntegralInRange(1, 8);
  for (int k = 0; k < frames; ++k) {
    if (!natural && in.ConsumeIntegralInRange(0, 5) == 0) shot = Take(in, pf::kAllLayouts);  // mid-stream change
    if (!natural && in.ConsumeIntegralInRange(0, 5) == 0) {
      QFT_StillImageFaceDetection(nullptr, engine, &shot.frame.image, &result, nullptr, nullptr, DrawStop(in), nullptr);
    } else {
      QFT_FaceFeatureDetect(nullptr, engine, &shot.frame.image, &result, in.ConsumeIntegralInRange(0, 5), nullptr,
                            nullptr, DrawStop(in), nullptr);
    }
    ReadRects(result.rects, result.count, max_faces);
  }
  QFT_UninitialFaceEngine(nullptr, &engine, &result);
}

void Still(FuzzedDataProvider& in) {
  const bool natural = in.remaining_bytes() == 0;
  const int32_t max_faces = natural ? 4 : in.ConsumeIntegralInRange(0, 12);
  QFD_HANDLE detector = nullptr;
  if (QFD_InitialFaceEngine(nullptr, &detector, natural ? 2 : in.ConsumeIntegralInRange(0, 10),
                            natural ? 24 : in.ConsumeIntegralInRange(-1, 30), max_faces) != 0) {
    return;
  }
  if (!natural) QFD_SetFaceOutPriority(detector, in.ConsumeIntegralInRange(0, 3));
  Shot shot = Take(in, pf::kAllLayouts);
  // The caller's arrays, exactly as long as the maximum face count promises.
  std::vector<int32_t> rects(static_cast<size_t>(4 * max_faces) + (max_faces ? 0 : 1));
  std::vector<int32_t> codes(static_cast<size_t>(max_faces) + (max_faces ? 0 : 1));
  QFD_FACERES result = {rects.data(), 0, codes.data()};
  QFD_StillImageFaceDetection(nullptr, detector, &shot.frame.image, &result, nullptr, nullptr);
  if (natural || in.ConsumeBool()) {
    // The preview's faces confirmed on this photograph: the portrait's face in a preview of another size.
    Faces faces = DrawFaces(in, shot);
    std::vector<int32_t> codes_in(faces.orients);
    for (int32_t& code : codes_in) code = std::clamp(code, 1, 4);
    const QFD_FACERES input = {faces.rects.data(), faces.count, codes_in.data()};
    const int32_t pw = natural ? shot.geometry.width : in.ConsumeIntegralInRange(-1, 2 * kMaxSide);
    const int32_t ph = natural ? shot.geometry.height : in.ConsumeIntegralInRange(-1, 2 * kMaxSide);
    result.count = 0;
    QFD_FaceDetectionInLocalRegion(nullptr, detector, &shot.frame.image, &result, &input, pw, ph);
  }
  QFD_UninitialFaceEngine(nullptr, detector);
}

void Landmarks(FuzzedDataProvider& in) {
  static hFot trackers = fot_create(nullptr);  // its forty workers start once per process
  if (!trackers) return;
  Shot shot = Take(in, pf::kAllLayouts);
  const bool natural = in.remaining_bytes() == 0;
  const int32_t flags = natural ? 0 : in.ConsumeIntegralInRange(0, 3);
  const int32_t model = natural ? 1 : in.ConsumeIntegralInRange(0, 1);
  Faces faces = DrawFaces(in, shot);
  // The trackers' rectangles are (x, y, width, height).
  for (int32_t k = 0; k < faces.count; ++k) {
    int32_t* r = faces.rects.data() + 4 * k;
    // Wild corners may lie a whole int32 range apart; the conversion itself must stay defined.
    r[2] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r[2]} - r[0], INT32_MIN, INT32_MAX));
    r[3] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r[3]} - r[1], INT32_MIN, INT32_MAX));
  }
  const FOT_FRAME frame = {shot.frame.image.u32Format, shot.frame.image.ppu8Plane[0], shot.frame.image.i32Width,
                           shot.frame.image.i32Height, shot.frame.image.pi32Pitch[0]};
  const FOT_FACES record = {faces.rects.data(), faces.count, faces.orients.data()};
  const int32_t pairs = model == 0 ? 10 : 25;
  const int rounds = natural ? 3 : in.ConsumeIntegralInRange(1, 4);
  for (int k = 0; k < rounds; ++k) {
    // Room for exactly count x pairs points, a start shape from the portrait's key points when flags ask for one.
    std::vector<int32_t> points(static_cast<size_t>(2 * pairs * std::max(faces.count, 1)));
    for (int32_t f = 0; f < faces.count; ++f) {
      pf::MapPoints(shot.geometry, pf::ThePortrait().keypoints25, pairs, points.data() + 2 * pairs * f);
    }
    std::vector<int32_t> results(static_cast<size_t>(std::max(faces.count, 1)));
    fot_search(nullptr, trackers, &frame, &record, flags, model, points.data(), results.data());
  }
}

void FeatureMasks(FuzzedDataProvider& in) {
  QFM_HANDLE engine = nullptr;
  if (QFM_InitialEngine(nullptr, &engine) == -201) return;
  Shot shot = Take(in, pf::kFeatureMaskLayouts);
  shot.frame.image.u32Format = pf::FeatureMaskCode(shot.geometry.layout);
  QFM_SetInputImage(engine, &shot.frame.image);
  const int rounds = in.remaining_bytes() == 0 ? 1 : in.ConsumeIntegralInRange(1, 3);
  for (int k = 0; k < rounds; ++k) {
    Faces faces = DrawFaces(in, shot);
    QFM_SetInputFaceOutline(engine, faces.count > 0 ? faces.points.data() : nullptr, faces.pairs);
    pf::AskForEverything(engine, shot.frame.image);
  }
  QFM_UnInitialEngine(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      Reshape(in);
      break;
    case 1:
      Tracking(in);
      break;
    case 2:
      Still(in);
      break;
    case 3:
      Landmarks(in);
      break;
    default:
      FeatureMasks(in);
      break;
  }
  return 0;
}
