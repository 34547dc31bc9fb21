/*
 * Builds the reference face by loading a picture, rendering it as one NV21 frame and running two
 * detectors over that frame. The framework engine goes first, because its rectangle and roll seed
 * both the outline calls and the later key point call. A failed check ends in Fail, which aborts,
 * so callers never see a half-filled record.
 */
#include "fuzz/support/portrait.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/frames.h"
#include "portiva/framework.h"
#include "portiva/simple_beauty.h"

namespace portiva::fuzz {
namespace {

constexpr const char* kPortraitPath = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
constexpr int32_t kStillModel = 0x100200;
constexpr int32_t kStillScale = 24;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "fuzz portrait: %s\n", why.c_str());
  std::abort();
}

// The outline of face 0 in the layout given by the outline field of `model`.
void Outline(QNV_HANDLE engine, const QSVL_OFFSCREEN& image, const QNV_FACERECT& faces, int32_t model, int32_t* out,
             int32_t count) {
  QNV_POINTS outlines[QNV_MAX_FACES] = {};
  if (QNV_OutlineDetect(engine, &image, &faces, model, outlines) != 0 || outlines[0].lPtNum != count) {
    Fail("no outline of " + std::to_string(count) + " points");
  }
  // The array went in zeroed, so pPoints was set by the engine; the points are copied out before
  // Find releases it.
  std::memcpy(out, outlines[0].pPoints, sizeof(int32_t) * 2 * count);
}

Portrait Find() {
  Portrait p;
  std::string error;
  if (!tools::LoadPicture(kPortraitPath, 3, &p.rgb, &error)) Fail(error);
  Geometry whole;
  whole.layout = Layout::kNv21;
  // Clearing the low bit rounds down to an even side, since NV21 shares one chroma pair per 2 x 2
  // block: 601 becomes 600.
  whole.width = p.rgb.width & ~1;
  whole.height = p.rgb.height & ~1;
  whole.crop = {0, 0, whole.width, whole.height};
  Frame frame = Render(whole, p.rgb);

  QNV_HANDLE engine = nullptr;
  if (QNV_Create(nullptr, nullptr, &engine) != 0) Fail("no framework engine");
  QNV_FACERECT faces{};
  if (QNV_FaceDetect(engine, &frame.image, kStillModel, kStillScale, &faces) != 0 || faces.lFaceNum < 1) {
    Fail("no face found");
  }
  // Further faces are dropped, so the outlines belong to the face whose rectangle and roll are
  // kept.
  faces.lFaceNum = 1;
  std::memcpy(p.rect, faces.rcFace[0], sizeof(p.rect));
  p.roll = faces.lRoll[0];
  Outline(engine, frame.image, faces, kStillModel | QNV_OUTLINE_95, p.outline95, 95);
  Outline(engine, frame.image, faces, kStillModel | QNV_OUTLINE_16, p.outline16, 16);
  QNV_Release(engine);

  QTV_HANDLE simple = nullptr;
  if (QTV_Create(nullptr, &simple) != 0) Fail("no simple beauty handle");
  QTV_FACERECT simple_faces{};
  simple_faces.lFaceNum = 1;
  std::memcpy(simple_faces.rcFace[0], p.rect, sizeof(p.rect));
  simple_faces.lRoll[0] = p.roll;
  // Here the caller supplies the buffers: 25 x,y pairs per entry, so entry 2 starts at value 100.
  std::vector<int32_t> points(50 * QTV_MAX_FACES);
  QNV_POINTS outlines[QTV_MAX_FACES] = {};
  for (int32_t k = 0; k < QTV_MAX_FACES; ++k) outlines[k].pPoints = points.data() + 50 * k;
  if (QTV_OutlineDetect(simple, &frame.image, &simple_faces, 0, outlines) != 0) Fail("no key points");
  std::memcpy(p.keypoints25, points.data(), sizeof(p.keypoints25));
  QTV_Release(simple);
  return p;
}

}  // namespace

const Portrait& ThePortrait() {
  static const Portrait portrait = Find();
  return portrait;
}

}  // namespace portiva::fuzz
