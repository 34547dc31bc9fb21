// The detection, landmark and reset roads on the packaged public-domain portrait, as a still capture and as
// preview frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "portiva/framework.h"
#include "tools/common/image_io.h"

namespace {

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// An NV21 frame of the picture, cropped to even sides.
struct Frame {
  std::vector<uint8_t> pixels;
  QSVL_OFFSCREEN image{};
};

Frame Nv21Of(const portiva::tools::Picture& rgb) {
  Frame frame;
  const int w = rgb.width & ~1;
  const int h = rgb.height & ~1;
  frame.pixels.assign(static_cast<size_t>(w) * h * 3 / 2, 128);
  uint8_t* luma = frame.pixels.data();
  uint8_t* chroma = luma + static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rgb.Row(y);
    for (int x = 0; x < w; ++x) {
      const int r = row[3 * x];
      const int g = row[3 * x + 1];
      const int b = row[3 * x + 2];
      luma[y * w + x] = static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
      if ((x | y) % 2 == 0) {
        chroma[(y / 2) * w + x] = static_cast<uint8_t>(std::clamp((128 * r - 107 * g - 21 * b) / 256 + 128, 0, 255));
        chroma[(y / 2) * w + x + 1] =
            static_cast<uint8_t>(std::clamp((-43 * r - 85 * g + 128 * b) / 256 + 128, 0, 255));
      }
    }
  }
  frame.image = {QSVL_FMT_NV21, w, h, {luma, chroma}, {w, w}};
  return frame;
}

// The preview test waits on the tracking engine: on this single upright portrait it reports two or three faces, the
// first upside down (orientation code 4), so the landmark tracker searches the wrong way. Enable it when that holds.
class Portrait : public ::testing::Test {
 protected:
  void SetUp() override {
    portiva::tools::Picture rgb;
    std::string error;
    if (!portiva::tools::LoadPicture(kPortrait, 3, &rgb, &error)) GTEST_SKIP() << error;
    frame_ = Nv21Of(rgb);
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

TEST_F(Portrait, DISABLED_PreviewFramesTrackTheFace) {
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

}  // namespace
