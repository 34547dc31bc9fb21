// The detection, landmark and reset roads on the packaged public-domain portrait, as a still capture and as
// preview frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "framework/engine/engine.h"
#include "portiva/beauty_engine.h"
#include "portiva/framework.h"
#include "portiva/simple_beauty.h"
#include "tests/support/nv21_frame.h"
#include "tools/common/image_io.h"

namespace {

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

using Frame = portiva::test_support::Nv21Frame;

// An NV21 frame of the picture, cropped to even sides.
Frame Nv21Of(const portiva::tools::Picture& rgb) { return portiva::test_support::Nv21Of(rgb, rgb.height); }

// Luma bytes of `out` that differ from `frame`: inside any of `boxes` (left, top, right, bottom), and far from all of
// them (beyond half a box width around each).
void CountChanges(const std::vector<uint8_t>& out, const Frame& frame, const std::vector<const int32_t*>& boxes,
                  int* inside, int* far) {
  const int32_t w = frame.image.i32Width;
  const int32_t h = frame.image.i32Height;
  *inside = *far = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (out[y * w + x] == frame.pixels[y * w + x]) continue;
      bool in_face = false;
      bool away = true;
      for (const int32_t* r : boxes) {
        const int32_t margin = (r[2] - r[0]) / 2;
        in_face = in_face || (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]);
        away = away && (x < r[0] - margin || x > r[2] + margin || y < r[1] - margin || y > r[3] + margin);
      }
      *inside += in_face ? 1 : 0;
      *far += away ? 1 : 0;
    }
  }
}

// An output image over `pixels`, laid out as `like`.
QSVL_OFFSCREEN ImageOver(std::vector<uint8_t>* pixels, const QSVL_OFFSCREEN& like) {
  QSVL_OFFSCREEN image = like;
  image.ppu8Plane[0] = pixels->data();
  image.ppu8Plane[1] = pixels->data() + (like.ppu8Plane[1] - like.ppu8Plane[0]);
  return image;
}

// `rgb` on a mid-gray picture `width` wide, its left edge at column `left` (what passes the right edge is cut).
portiva::tools::Picture Placed(const portiva::tools::Picture& rgb, int width, int left) {
  portiva::tools::Picture placed = rgb;
  placed.width = width;
  placed.samples.assign(static_cast<size_t>(width) * rgb.height * 3, 128);
  const int columns = std::min(rgb.width, width - left);
  for (int y = 0; y < rgb.height; ++y)
    std::memcpy(placed.Row(y) + left * 3, rgb.Row(y), static_cast<size_t>(columns) * 3);
  return placed;
}

class Portrait : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!portiva::tools::LoadPicture(kPortrait, 3, &rgb_, &error)) GTEST_SKIP() << error;
    frame_ = Nv21Of(rgb_);
    ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle_), 0);
  }
  void TearDown() override { QNV_Release(handle_); }

  // The one face of the portrait: a box in the upper middle of the picture.
  void ExpectTheFace(const QNV_FACERECT& faces) const {
    ASSERT_EQ(faces.lFaceNum, 1);
    const int32_t* r = faces.rcFace[0];
    const int32_t w = frame_.image.i32Width;
    EXPECT_GT(r[2] - r[0], w / 5);
    EXPECT_LT(r[2] - r[0], w * 4 / 5);
    EXPECT_LT(r[0], w / 2);
    EXPECT_GT(r[2], w / 2);
  }

  // Points inside the face box: eyes above the nose, the nose above the mouth.
  static void ExpectAnUprightOutline(const QNV_POINTS& outline, const QNV_FACERECT& faces) {
    ASSERT_EQ(outline.lPtNum, 95);
    const int32_t* p = outline.pPoints;
    const int32_t* r = faces.rcFace[0];
    for (int k : {39, 45, 51, 57, 67, 75, 81}) {
      EXPECT_GE(p[2 * k], r[0]) << k;
      EXPECT_LE(p[2 * k], r[2]) << k;
      EXPECT_GE(p[2 * k + 1], r[1]) << k;
      EXPECT_LE(p[2 * k + 1], r[3]) << k;
    }
    EXPECT_LT(p[2 * 39 + 1], p[2 * 70 + 1]);
    EXPECT_LT(p[2 * 70 + 1], p[2 * 84 + 1]);
    EXPECT_LT(p[2 * 39], p[2 * 57]);  // the first eye lies on the image's left
  }

  // Two copies of the portrait side by side, and its face found in each.
  void SideBySide(Frame* pair, QNV_FACERECT* faces) {
    QNV_FACERECT single{};
    ASSERT_EQ(QNV_FaceDetect(handle_, &frame_.image, 0x100200, 24, &single), 0);
    ASSERT_EQ(single.lFaceNum, 1);
    portiva::tools::Picture twice = Placed(rgb_, 2 * rgb_.width, rgb_.width);
    const size_t row_bytes = static_cast<size_t>(rgb_.width) * 3;
    for (int y = 0; y < rgb_.height; ++y) std::memcpy(twice.Row(y), rgb_.Row(y), row_bytes);
    *pair = Nv21Of(twice);
    *faces = QNV_FACERECT{};
    faces->lFaceNum = 2;
    std::memcpy(faces->rcFace[0], single.rcFace[0], sizeof(faces->rcFace[0]));
    std::memcpy(faces->rcFace[1], single.rcFace[0], sizeof(faces->rcFace[1]));
    faces->rcFace[1][0] += rgb_.width;
    faces->rcFace[1][2] += rgb_.width;
  }

  portiva::tools::Picture rgb_;
  Frame frame_;
  QNV_HANDLE handle_ = nullptr;
};

TEST_F(Portrait, StillRoads) {
  QNV_FACERECT faces{};
  ASSERT_EQ(QNV_FaceDetect(handle_, &frame_.image, 0x100200, 24, &faces), 0);
  ExpectTheFace(faces);
  EXPECT_EQ(faces.lRoll[0], 0);
  QNV_POINTS outlines[32] = {};
  ASSERT_EQ(QNV_OutlineDetect(handle_, &frame_.image, &faces, 0x100200, outlines), 0);
  ExpectAnUprightOutline(outlines[0], faces);

  QNV_PARAM param;
  QNV_FACEINFO info{};
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &frame_.image, &faces, nullptr, &param, &info, 0x100200), 0);
  EXPECT_EQ(info.faces.lFaceNum, 1);
  EXPECT_EQ(param.eSkinSoften.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(param.eSlenderFace.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(info.pKeyPoints[0].group[3].lPtNum, 4);
  EXPECT_NE(info.pKeyPoints[0].group[3].pPoints[0], 0);
}

TEST_F(Portrait, PreviewFramesTrackTheFace) {
  QNV_FACERECT faces{};
  QNV_POINTS outlines[32] = {};
  int found = 0;
  for (int frame = 0; frame < 6; ++frame) {
    ASSERT_EQ(QNV_FaceDetect(handle_, &frame_.image, 0x10300, 16, &faces), 0);
    if (faces.lFaceNum == 0) continue;
    ++found;
    ASSERT_EQ(QNV_OutlineDetect(handle_, &frame_.image, &faces, 0x10300, outlines), 0);
  }
  ASSERT_GE(found, 3);
  ExpectTheFace(faces);
  ExpectAnUprightOutline(outlines[0], faces);
  // With no face list the reset finds the faces and outlines itself.
  QNV_FACEINFO info{};
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &frame_.image, nullptr, nullptr, nullptr, &info, 0x10300), 0);
  EXPECT_EQ(info.faces.lFaceNum, 1);
}

// Two copies of the portrait side by side, with the faces given (the detector is measured on its own): each face gets
// its outline, both lie in the one skin mask, and a slimmer face reaches both and nothing far from them.
TEST_F(Portrait, TwoFacesAreEachSetUpAndReshaped) {
  Frame pair;
  QNV_FACERECT faces{};
  ASSERT_NO_FATAL_FAILURE(SideBySide(&pair, &faces));

  QNV_POINTS outlines[32] = {};
  ASSERT_EQ(QNV_OutlineDetect(handle_, &pair.image, &faces, 0x100200, outlines), 0);
  ASSERT_EQ(outlines[0].lPtNum, 95);
  ASSERT_EQ(outlines[1].lPtNum, 95);
  // The same face found again one portrait to the right.
  for (int k : {39, 45, 51, 57, 70, 84}) {
    EXPECT_NEAR(outlines[1].pPoints[2 * k], outlines[0].pPoints[2 * k] + rgb_.width, 3) << k;
    EXPECT_NEAR(outlines[1].pPoints[2 * k + 1], outlines[0].pPoints[2 * k + 1], 3) << k;
  }
  QNV_PARAM param;
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &pair.image, &faces, outlines, &param, nullptr, 0x100200), 0);

  qfmAreaMask mask{};
  ASSERT_EQ(QNV_GetSkinMask(handle_, &mask), 0);
  const int32_t scale = pair.image.i32Width / mask.lRight;
  ASSERT_GE(scale, 1);
  for (int face = 0; face < 2; ++face) {
    const int32_t* r = faces.rcFace[face];
    int64_t sum = 0;
    int64_t count = 0;
    for (int32_t y = r[1] / scale; y < r[3] / scale; ++y) {
      for (int32_t x = r[0] / scale; x < r[2] / scale; ++x, ++count) sum += mask.pData[y * mask.lPitch + x];
    }
    EXPECT_GT(sum, 40 * count) << "face " << face;
  }

  param.eSlenderFace = {QNV_FEATURE_ENABLE, 80};
  std::vector<uint8_t> out(pair.pixels.size(), 0);
  QSVL_OFFSCREEN target = ImageOver(&out, pair.image);
  ASSERT_EQ(QNV_Process(handle_, &pair.image, &param, nullptr, &target, nullptr, nullptr), 0);
  for (int face = 0; face < 2; ++face) {
    int inside = 0;
    int far = 0;
    CountChanges(out, pair, {faces.rcFace[face]}, &inside, &far);
    EXPECT_GT(inside, 500) << "face " << face;
  }
  int inside = 0;
  int far = 0;
  CountChanges(out, pair, {faces.rcFace[0], faces.rcFace[1]}, &inside, &far);
  EXPECT_EQ(far, 0);

  // Face 0's eye masks, held by the host, stay as they are while the skin mask of both faces is read back, preset and
  // softened with: the retouch context hands every face's outline only to a feature-mask engine of its own.
  qfmAreaMask first_eye{};
  ASSERT_EQ(QNV_GetEyeMask(handle_, 0, &first_eye, nullptr), 0);
  ASSERT_LT(first_eye.lRight, rgb_.width);
  ASSERT_EQ(QNV_GetSkinMask(handle_, &mask), 0);
  ASSERT_EQ(QNV_SetSkinMask(handle_, &mask), 0);
  QNV_PARAM soften = param;
  soften.eSlenderFace.lStatus = QNV_FEATURE_DISABLE;
  soften.eSkinSoften = {QNV_FEATURE_ENABLE, 60};
  ASSERT_EQ(QNV_Process(handle_, &pair.image, &soften, nullptr, &target, nullptr, nullptr), 0);
  qfmAreaMask held{};
  ASSERT_EQ(QFM_GetEyeMask(portiva::framework::EngineOf(handle_)->feature_masks[0], &held, nullptr), 0);
  EXPECT_EQ(held.pData, first_eye.pData);
  EXPECT_EQ(held.lLeft, first_eye.lLeft);
  EXPECT_EQ(held.lRight, first_eye.lRight);
}

// Each of the twelve effects alone on the portrait as a still, each from a fresh reset: it changes the face, and all
// but skin colour temperature (which warms or cools the whole picture) leave the far background byte for byte. Eye
// brightening needs a skin request, so it rides on the faintest soften and is measured against that soften alone.
TEST_F(Portrait, EveryEffectAloneChangesTheFace) {
  struct Effect {
    const char* name;
    void (*set)(QNV_PARAM*);
    bool whole_picture;
    bool over_faintest_soften = false;
  };
  const auto faintest_soften = [](QNV_PARAM* p) { p->eSkinSoften = {QNV_FEATURE_ENABLE, 1}; };
  const Effect effects[] = {
      {"eye brightening",
       [](QNV_PARAM* p) {
         p->eEyeBright = {QNV_FEATURE_ENABLE, 80};
         p->eSkinSoften = {QNV_FEATURE_ENABLE, 1};
       },
       false, true},
      {"skin soften",
       [](QNV_PARAM* p) {
         p->eSkinSoften = {QNV_FEATURE_ENABLE, 80};
       },
       false},
      {"skin bright", [](QNV_PARAM* p) { p->eSkinBright.lStatus = QNV_FEATURE_ENABLE, p->eSkinBright.lLevel = 80; },
       false},
      {"foundation", [](QNV_PARAM* p) { p->eFoundation.lStatus = QNV_FEATURE_ENABLE, p->eFoundation.lLevel = 80; },
       false},
      {"skin contrast",
       [](QNV_PARAM* p) {
         p->eShapeStrengthen = {QNV_FEATURE_ENABLE, 80};
       },
       false},
      {"suntan",
       [](QNV_PARAM* p) {
         p->eSuntan = {QNV_FEATURE_ENABLE, 80};
       },
       false},
      {"skin temperature",
       [](QNV_PARAM* p) {
         p->eSkinTemperature = {QNV_FEATURE_ENABLE, 80};
       },
       true},
      {"nose highlight",
       [](QNV_PARAM* p) {
         p->eNoseHighlight = {QNV_FEATURE_ENABLE, 80};
       },
       false},
      {"larger eyes",
       [](QNV_PARAM* p) {
         p->eEyeEnlargment = {QNV_FEATURE_ENABLE, 80};
       },
       false},
      {"smile define",
       [](QNV_PARAM* p) {
         p->eSmileDefine = {QNV_FEATURE_ENABLE, 80};
       },
       false},
      {"cheek lift",
       [](QNV_PARAM* p) {
         p->eCheekLift = {QNV_FEATURE_ENABLE, 80};
       },
       false},
      {"slimmer face",
       [](QNV_PARAM* p) {
         p->eSlenderFace = {QNV_FEATURE_ENABLE, 80};
       },
       false},
  };
  QNV_FACERECT faces{};
  ASSERT_EQ(QNV_FaceDetect(handle_, &frame_.image, 0x100200, 24, &faces), 0);
  ASSERT_EQ(faces.lFaceNum, 1);
  QNV_POINTS outlines[32] = {};
  ASSERT_EQ(QNV_OutlineDetect(handle_, &frame_.image, &faces, 0x100200, outlines), 0);
  const auto run = [&](void (*set)(QNV_PARAM*), std::vector<uint8_t>* out) {
    QNV_PARAM param;
    EXPECT_EQ(QNV_ResetFaceInImage(handle_, &frame_.image, &faces, outlines, &param, nullptr, 0x100200), 0);
    set(&param);
    out->assign(frame_.pixels.size(), 0);
    QSVL_OFFSCREEN target = ImageOver(out, frame_.image);
    return QNV_Process(handle_, &frame_.image, &param, nullptr, &target, nullptr, nullptr);
  };
  std::vector<uint8_t> softened;
  ASSERT_EQ(run(faintest_soften, &softened), 0);
  for (const Effect& effect : effects) {
    std::vector<uint8_t> out;
    EXPECT_EQ(run(effect.set, &out), 0) << effect.name;
    int inside = 0;
    int far = 0;
    CountChanges(out, frame_, {faces.rcFace[0]}, &inside, &far);
    if (effect.over_faintest_soften) {
      Frame reference = frame_;
      reference.pixels = softened;
      CountChanges(out, reference, {faces.rcFace[0]}, &inside, &far);
    }
    EXPECT_GT(inside, 100) << effect.name;
    if (!effect.whole_picture) {
      EXPECT_EQ(far, 0) << effect.name;
    }
  }
}

// The simple interface on the portrait as a still: one face, 25 key points inside it, and face shaping that changes
// the face and leaves the far background byte for byte.
TEST_F(Portrait, SimpleInterfaceShapesTheFace) {
  QTV_HANDLE simple = nullptr;
  ASSERT_EQ(QTV_Create(nullptr, &simple), 0);
  QTV_FACERECT faces{};
  EXPECT_EQ(QTV_FaceDetect(simple, &frame_.image, 4, 0, &faces), 0);
  ASSERT_EQ(faces.lFaceNum, 1);
  QNV_POINTS outlines[QTV_MAX_FACES] = {};
  EXPECT_EQ(QTV_OutlineDetect(simple, &frame_.image, nullptr, 0, outlines), 0);
  ASSERT_EQ(outlines[0].lPtNum, 25);
  const int32_t* r = faces.rcFace[0];
  for (int k = 9; k < 25; ++k) {  // eyes, nose and lips
    EXPECT_GE(outlines[0].pPoints[2 * k], r[0]) << k;
    EXPECT_LE(outlines[0].pPoints[2 * k], r[2]) << k;
    EXPECT_GE(outlines[0].pPoints[2 * k + 1], r[1]) << k;
    EXPECT_LE(outlines[0].pPoints[2 * k + 1], r[3]) << k;
  }
  std::vector<uint8_t> out(frame_.pixels.size(), 0);
  QSVL_OFFSCREEN target = ImageOver(&out, frame_.image);
  EXPECT_EQ(QTV_FaceShapen(simple, &frame_.image, 0, 80, 80, &target), 0);
  int inside = 0;
  int far = 0;
  CountChanges(out, frame_, {r}, &inside, &far);
  EXPECT_GT(inside, 500);
  EXPECT_EQ(far, 0);
  EXPECT_EQ(QTV_Release(simple), 0);
}

// One effect at a time through the top engine's capture road: it changes the face and leaves the far background
// byte for byte.
class PortraitCapture : public Portrait {
 protected:
  std::vector<uint8_t> Capture(int32_t mask, int32_t level, QDE_PROCESS_RESULT* result) {
    QDE_PARAMETERS p{};
    p.lFeatureMask = mask;
    p.lMaxPreviewFaces = 1;
    p.lMaxCaptureFaces = 4;
    p.lSoftenLevel = p.lBrightLevel = p.lSlenderLevel = p.lEyesLevel = level;
    QDE_HANDLE engine = nullptr;
    EXPECT_EQ(QuorvelDetectEngine_Init(&engine, &p), 0);
    std::vector<uint8_t> out(frame_.pixels.size(), 0);
    *result = QDE_PROCESS_RESULT{};
    result->stOutput = ImageOver(&out, frame_.image);
    EXPECT_EQ(QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &frame_.image, result, nullptr), 0);
    QuorvelDetectEngine_UnInit(engine);
    return out;
  }
};

// Skin texture: the mean absolute step between horizontal neighbours of the luma inside `box`.
double Texture(const uint8_t* luma, int32_t width, const int32_t* box) {
  int64_t sum = 0;
  int64_t count = 0;
  for (int32_t y = box[1]; y < box[3]; ++y) {
    for (int32_t x = box[0]; x + 1 < box[2]; ++x, ++count) {
      sum += std::abs(luma[y * width + x + 1] - luma[y * width + x]);
    }
  }
  return count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
}

TEST_F(PortraitCapture, SoftenLowersTheSkinTexture) {
  QDE_PROCESS_RESULT result;
  const std::vector<uint8_t> out = Capture(QDE_FEATURE_SOFTEN, 80, &result);
  ASSERT_EQ(result.lFaceNum, 1);
  // The first cheek: below the eye, beside the nose, above the mouth's corner.
  const int32_t* r = result.rcFace[0];
  const int32_t w = r[2] - r[0];
  const int32_t h = r[3] - r[1];
  const int32_t cheek[4] = {r[0] + w / 5, r[1] + h / 2, r[0] + w * 2 / 5, r[1] + h * 13 / 20};
  const double before = Texture(frame_.pixels.data(), frame_.image.i32Width, cheek);
  const double after = Texture(out.data(), frame_.image.i32Width, cheek);
  // The still soften keeps wrinkle edges on this portrait: level 100 takes about a tenth off the cheeks' texture.
  EXPECT_LT(after, 0.95 * before);
}

// The 32-key-point layout asks for seven-point lip groups, of which a detected outline (the tracker's 25 points
// expanded) places three outer points and one inner one, the other ten standing at (0, 0). Such lips go to the
// feature masks as the six points the outline has, so the lip mask is the usual layout's, not one drawn towards the
// image's origin.
TEST_F(Portrait, ADetectedOutlineGivesTheLipsOfItsSixPoints) {
  const int32_t models[2] = {0x100200, 0x100200 | QNV_MODEL_KEYPTS32};
  qfmAreaMask lips[2] = {};
  std::vector<uint8_t> bytes[2];
  QNV_FACERECT faces{};
  for (int m = 0; m < 2; ++m) {
    QNV_HANDLE engine = nullptr;
    ASSERT_EQ(QNV_Create(nullptr, nullptr, &engine), 0);
    ASSERT_EQ(QNV_FaceDetect(engine, &frame_.image, models[m], 24, &faces), 0);
    QNV_POINTS outlines[32] = {};
    ASSERT_EQ(QNV_OutlineDetect(engine, &frame_.image, &faces, models[m], outlines), 0);
    QNV_FACEINFO info{};
    ASSERT_EQ(QNV_ResetFaceInImage(engine, &frame_.image, &faces, outlines, nullptr, &info, models[m]), 0);
    EXPECT_EQ(info.pKeyPoints[0].group[6].lPtNum, m == 0 ? 4 : 7);
    ASSERT_EQ(QNV_GetLipMask(engine, 0, &lips[m]), 0);
    const qfmAreaMask& l = lips[m];
    for (int32_t y = 0; y < l.lBottom - l.lTop; ++y) {
      bytes[m].insert(bytes[m].end(), l.pData + y * l.lPitch, l.pData + y * l.lPitch + (l.lRight - l.lLeft));
    }
    QNV_Release(engine);
  }
  EXPECT_EQ(std::vector<int32_t>({lips[1].lLeft, lips[1].lTop, lips[1].lRight, lips[1].lBottom}),
            std::vector<int32_t>({lips[0].lLeft, lips[0].lTop, lips[0].lRight, lips[0].lBottom}));
  EXPECT_EQ(bytes[1], bytes[0]);
  EXPECT_GT(lips[1].lLeft, faces.rcFace[0][0]);
  EXPECT_GT(lips[1].lTop, faces.rcFace[0][1]);
}

// A preset all-zero mask holds the soften off for one run; the next run of the same image builds its own mask.
TEST_F(Portrait, AZeroPresetMaskServesOneRunOnly) {
  QNV_PARAM param;
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &frame_.image, nullptr, nullptr, &param, nullptr, 0x100200), 0);
  param.eSkinSoften = {QNV_FEATURE_ENABLE, 60};
  qfmAreaMask mask{};
  ASSERT_EQ(QNV_GetSkinMask(handle_, &mask), 0);
  std::vector<uint8_t> zeros(static_cast<size_t>(mask.lPitch) * mask.lBottom, 0);
  const qfmAreaMask zero{zeros.data(), mask.lPitch, 0, 0, mask.lRight, mask.lBottom};
  ASSERT_EQ(QNV_SetSkinMask(handle_, &zero), 0);
  std::vector<uint8_t> out(frame_.pixels.size(), 0);
  QSVL_OFFSCREEN target = ImageOver(&out, frame_.image);
  ASSERT_EQ(QNV_Process(handle_, &frame_.image, &param, nullptr, &target, nullptr, nullptr), 0);
  EXPECT_EQ(out, frame_.pixels);
  ASSERT_EQ(QNV_Process(handle_, &frame_.image, &param, nullptr, &target, nullptr, nullptr), 0);
  EXPECT_NE(out, frame_.pixels);
}

// The retouch context works on the image and the faces of the last reset, whatever was detected since: a preset
// mask's run hands it those faces again over that image, never the last detection's faces or picture, which the host
// need not keep. The detection's picture holds the face in place (the skin tinted), a quarter of the portrait's width
// to the right, or beyond the reset's image (the portrait placed one width to the right on a picture twice as wide).
TEST_F(Portrait, APresetRunKeepsTheImageAndTheFacesOfTheReset) {
  Frame tinted = frame_;
  const size_t luma = static_cast<size_t>(frame_.image.i32Width) * frame_.image.i32Height;
  for (size_t i = luma; i < tinted.pixels.size(); ++i) tinted.pixels[i] = static_cast<uint8_t>(i % 2 == 0 ? 170 : 90);
  const struct {
    const char* name;
    Frame picture;
    int32_t shift;  // of the face, in pixels
  } cases[] = {
      {"tinted", tinted, 0},
      {"a quarter to the right", Nv21Of(Placed(rgb_, rgb_.width, rgb_.width / 4)), rgb_.width / 4},
      {"beyond the reset's image", Nv21Of(Placed(rgb_, 2 * rgb_.width, rgb_.width)), rgb_.width},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QNV_PARAM param;
    ASSERT_EQ(QNV_ResetFaceInImage(handle_, &frame_.image, nullptr, nullptr, &param, nullptr, 0x100200), 0);
    const int32_t reset_left = portiva::framework::EngineOf(handle_)->rect[0][0];
    qfmAreaMask mask{};
    ASSERT_EQ(QNV_GetSkinMask(handle_, &mask), 0);
    const std::vector<uint8_t> of_the_reset(mask.pData, mask.pData + static_cast<size_t>(mask.lPitch) * mask.lBottom);
    ASSERT_EQ(QNV_SetSkinMask(handle_, &mask), 0);

    QNV_FACERECT found{};
    ASSERT_EQ(QNV_FaceDetect(handle_, &c.picture.image, 0x100200, 24, &found), 0);
    ASSERT_EQ(found.lFaceNum, 1);
    EXPECT_GE(found.rcFace[0][0] - reset_left, c.shift / 2) << "the face has not moved";
    std::vector<uint8_t> out(frame_.pixels.size(), 0);
    QSVL_OFFSCREEN target = ImageOver(&out, frame_.image);
    param.eSkinSoften = {QNV_FEATURE_ENABLE, 60};
    ASSERT_EQ(QNV_Process(handle_, &frame_.image, &param, nullptr, &target, nullptr, nullptr), 0);

    ASSERT_EQ(QNV_GetSkinMask(handle_, &mask), 0);
    const auto differ = std::inner_product(of_the_reset.begin(), of_the_reset.end(), mask.pData, size_t{0},
                                           std::plus<>(), std::not_equal_to<>());
    EXPECT_EQ(differ, 0u) << "bytes of " << of_the_reset.size() << " differ from the reset's mask";
  }
}

// The skin mask handed out lives until the next reset, whatever drops the retouch context's own mask before then: a
// preset run, a run that merges the masks of two faces, an update of the key points with an image, and one with a
// larger image after which the getter hands out a larger mask. Read after each (where the sanitizers see a freed
// block), it holds what it held.
TEST_F(Portrait, TheHandedOutSkinMaskLivesUntilTheNextReset) {
  Frame pair;
  QNV_FACERECT two{};
  ASSERT_NO_FATAL_FAILURE(SideBySide(&pair, &two));
  enum class Then { kPresetRun, kRunMergingTwoFaces, kUpdateWithAnImage, kUpdateWithALargerImageAndGetAgain };
  const struct {
    const char* name;
    Then then;
    const Frame* picture;
  } cases[] = {
      {"a preset run", Then::kPresetRun, &frame_},
      {"a run merging two faces' masks", Then::kRunMergingTwoFaces, &pair},
      {"QNV_UpdateFaceInfo with an image", Then::kUpdateWithAnImage, &frame_},
      {"QNV_UpdateFaceInfo with a larger image, then QNV_GetSkinMask", Then::kUpdateWithALargerImageAndGetAgain,
       &frame_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSVL_OFFSCREEN& image = c.picture->image;
    QNV_PARAM param;
    QNV_FACEINFO info{};
    if (c.picture == &pair) {
      QNV_POINTS outlines[32] = {};
      ASSERT_EQ(QNV_OutlineDetect(handle_, &image, &two, 0x100200, outlines), 0);
      ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image, &two, outlines, &param, &info, 0x100200), 0);
    } else {
      ASSERT_EQ(QNV_ResetFaceInImage(handle_, &image, nullptr, nullptr, &param, &info, 0x100200), 0);
    }
    qfmAreaMask held{};
    ASSERT_EQ(QNV_GetSkinMask(handle_, &held), 0);
    const std::vector<uint8_t> bytes(held.pData, held.pData + static_cast<size_t>(held.lPitch) * held.lBottom);

    std::vector<uint8_t> out(c.picture->pixels.size(), 0);
    QSVL_OFFSCREEN target = ImageOver(&out, image);
    param.eSkinSoften = {QNV_FEATURE_ENABLE, 60};
    switch (c.then) {
      case Then::kPresetRun:
        ASSERT_EQ(QNV_SetSkinMask(handle_, &held), 0);
        [[fallthrough]];
      case Then::kRunMergingTwoFaces:
        ASSERT_EQ(QNV_Process(handle_, &image, &param, nullptr, &target, nullptr, nullptr), 0);
        break;
      case Then::kUpdateWithAnImage:
        ASSERT_EQ(QNV_UpdateFaceInfo(handle_, &image, nullptr, &info, nullptr, nullptr, nullptr), 0);
        break;
      case Then::kUpdateWithALargerImageAndGetAgain: {
        ASSERT_EQ(QNV_UpdateFaceInfo(handle_, &pair.image, nullptr, &info, nullptr, nullptr, nullptr), 0);
        qfmAreaMask larger{};
        ASSERT_EQ(QNV_GetSkinMask(handle_, &larger), 0);
        EXPECT_GT(larger.lRight, held.lRight);
        break;
      }
    }
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), held.pData));
  }
}

// The skin mask handed out is that of the image of the last reset, whatever the host detected on since: with a
// QNV_FaceDetect on another picture between QNV_Process and QNV_GetSkinMask, the getter hands out the mask the run
// built, or builds it on the reset's image when the run built none, and never reads the detection's picture, which
// the host has freed by then.
TEST_F(Portrait, ADetectionAfterTheRunLeavesTheSkinMaskOfTheReset) {
  const auto bytes_of = [](const qfmAreaMask& mask) {
    return std::vector<uint8_t>(mask.pData, mask.pData + static_cast<size_t>(mask.lPitch) * mask.lBottom);
  };
  // The same face, its skin tinted: found again, but with another skin mask.
  const auto tinted = [this] {
    std::vector<uint8_t> pixels = frame_.pixels;
    const size_t luma = static_cast<size_t>(frame_.image.i32Width) * frame_.image.i32Height;
    for (size_t i = luma; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 2 == 0 ? 170 : 90);
    return pixels;
  };
  const auto mask_after_reset = [&](const QSVL_OFFSCREEN& image) {
    QNV_PARAM param;
    EXPECT_EQ(QNV_ResetFaceInImage(handle_, &image, nullptr, nullptr, &param, nullptr, 0x100200), 0);
    qfmAreaMask mask{};
    EXPECT_EQ(QNV_GetSkinMask(handle_, &mask), 0);
    return bytes_of(mask);
  };
  std::vector<uint8_t> tinted_pixels = tinted();
  const std::vector<uint8_t> of_the_frame = mask_after_reset(frame_.image);
  ASSERT_NE(mask_after_reset(ImageOver(&tinted_pixels, frame_.image)), of_the_frame);

  for (const int32_t soften : {0, 60}) {  // the run builds no mask, or builds it
    QNV_PARAM param;
    ASSERT_EQ(QNV_ResetFaceInImage(handle_, &frame_.image, nullptr, nullptr, &param, nullptr, 0x100200), 0);
    if (soften > 0) param.eSkinSoften = {QNV_FEATURE_ENABLE, soften};
    std::vector<uint8_t> out(frame_.pixels.size(), 0);
    QSVL_OFFSCREEN target = ImageOver(&out, frame_.image);
    ASSERT_EQ(QNV_Process(handle_, &frame_.image, &param, nullptr, &target, nullptr, nullptr), 0);
    {
      std::vector<uint8_t> other = tinted();
      const QSVL_OFFSCREEN detected = ImageOver(&other, frame_.image);
      QNV_FACERECT found{};
      ASSERT_EQ(QNV_FaceDetect(handle_, &detected, 0x100200, 24, &found), 0);
      ASSERT_GE(found.lFaceNum, 1);
    }
    qfmAreaMask mask{};
    ASSERT_EQ(QNV_GetSkinMask(handle_, &mask), 0);
    EXPECT_EQ(bytes_of(mask), of_the_frame) << "soften " << soften;
  }
}

TEST_F(PortraitCapture, EachEffectStaysOnTheFace) {
  const int32_t masks[] = {QDE_FEATURE_SOFTEN, QDE_FEATURE_BRIGHT, QDE_FEATURE_EYES, QDE_FEATURE_SLENDER};
  for (int32_t mask : masks) {
    QDE_PROCESS_RESULT result;
    const std::vector<uint8_t> out = Capture(mask, 80, &result);
    ASSERT_EQ(result.lFaceNum, 1) << mask;
    int inside = 0;
    int far = 0;
    CountChanges(out, frame_, {result.rcFace[0]}, &inside, &far);
    EXPECT_GT(inside, 500) << "mask " << mask;
    EXPECT_EQ(far, 0) << "mask " << mask;
  }
}

// The video soften on the portrait's still-found face: luma changes on the face, no chroma byte changes, and the far
// background stays byte for byte.
TEST_F(PortraitCapture, VideoSoftenTouchesOnlyTheFacesLuma) {
  QNV_FACERECT faces{};
  ASSERT_EQ(QNV_FaceDetect(handle_, &frame_.image, 0x100200, 24, &faces), 0);
  ASSERT_EQ(faces.lFaceNum, 1);
  QNV_POINTS outlines[32] = {};
  ASSERT_EQ(QNV_OutlineDetect(handle_, &frame_.image, &faces, 0x100200, outlines), 0);
  QNV_PARAM param;
  ASSERT_EQ(QNV_ResetFaceInImage(handle_, &frame_.image, &faces, outlines, &param, nullptr, 0x10300), 0);
  param.eSkinSoften = {QNV_FEATURE_ENABLE, 70};
  std::vector<uint8_t> out(frame_.pixels.size(), 0);
  QSVL_OFFSCREEN target = ImageOver(&out, frame_.image);
  const size_t luma = static_cast<size_t>(frame_.image.i32Width) * frame_.image.i32Height;
  ASSERT_EQ(QNV_Process(handle_, &frame_.image, &param, nullptr, &target, nullptr, nullptr), 0);
  int inside = 0;
  int far = 0;
  CountChanges(out, frame_, {faces.rcFace[0]}, &inside, &far);
  EXPECT_GT(inside, 500);
  EXPECT_EQ(far, 0);
  EXPECT_TRUE(std::equal(out.begin() + static_cast<ptrdiff_t>(luma), out.end(),
                         frame_.pixels.begin() + static_cast<ptrdiff_t>(luma)));
}

}  // namespace
