// Where a face is cut from the image and how far its crop is reduced: the margins of each roll group, the tilted
// reach, the zoom's limits, and the size of the mask the still call makes when the caller gives none.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "portiva/skin_extract.h"
#include "portiva/skin_extract_segmentation.h"
#include "skin_extract/api/face_geometry.h"
#include "synthetic_faces.h"

namespace {

using portiva::skin::CalcFaceZoom;
using portiva::skin::GetFaceRegion;

// One synthetic face as packed YUYV, with the record that views it.
struct SyntheticImage {
  SyntheticImage(int w, int h, int centre_column, uint32_t seed)
      : bytes(SyntheticFaces(w, h, {centre_column}, seed)),
        img{QSE_FMT_YUYV, w, h, {bytes.data(), nullptr, nullptr, nullptr}, {2 * w, 0, 0, 0}} {}
  std::vector<uint8_t> bytes;
  Img img;
};

struct RegionCase {
  int32_t roll;
  QSE_RECT expected;
};

TEST(FaceGeometry, RegionMarginsFollowTheRollGroup) {
  const QSE_RECT face{100, 100, 160, 200};  // 60 wide, 100 high
  const RegionCase cases[] = {
      {0, {90, 60, 170, 260}},    // w / 6 at the sides, 0.4 h above, 0.6 h below
      {10, {90, 60, 170, 260}},   // within the tolerance of upright
      {350, {90, 60, 170, 260}},  // near 360 and above 314: upright
      {180, {90, 40, 170, 240}},  // upside down: 0.6 h above, 0.4 h below
      {90, {76, 84, 196, 216}},   // on its side: 0.4 w to the left, 0.6 w to the right, h / 6 above and below
      {270, {64, 84, 184, 216}},  // the other side: 0.6 w left, 0.4 w right
      {30, {81, 67, 217, 300}},   // tilted: s = h / cos 30 along (sin, cos) below the face, s / 3 against it
      {120, {80, 66, 220, 211}},  // tilted across: s = w / sin 120, so the reach across is the width
  };
  for (const RegionCase& c : cases) {
    QSE_RECT region{};
    ASSERT_EQ(GetFaceRegion(face, c.roll, 1000, 1000, 15, &region), 0) << c.roll;
    EXPECT_EQ(region.left, c.expected.left) << c.roll;
    EXPECT_EQ(region.top, c.expected.top) << c.roll;
    EXPECT_EQ(region.right, c.expected.right) << c.roll;
    EXPECT_EQ(region.bottom, c.expected.bottom) << c.roll;
  }
  QSE_RECT clipped{};
  ASSERT_EQ(GetFaceRegion({10, 10, 190, 190}, 0, 200, 200, 15, &clipped), 0);
  EXPECT_EQ(clipped.left, 0);
  EXPECT_EQ(clipped.top, 0);
  EXPECT_EQ(clipped.right, 199);
  EXPECT_EQ(clipped.bottom, 199);
  EXPECT_EQ(GetFaceRegion(face, 0, 1000, 1000, 15, nullptr), -4002);
  EXPECT_EQ(GetFaceRegion({100, 100, 160, 100}, 30, 1000, 1000, 15, &clipped), -4000);  // tilted, no height
}

TEST(FaceGeometry, ZoomAimsAtTheCropAndKeepsTheFaceWide) {
  float zoom = 0.0f;
  // A 600-pixel face in a huge region: the area would reduce by 20, the face keeps at least 45 pixels.
  ASSERT_EQ(CalcFaceZoom({0, 0, 6000, 6000}, 600, 0, 1.0f, &zoom, 20), 0);
  EXPECT_FLOAT_EQ(zoom, 600.0f / 45.0f);
  // A small face in a small region is not enlarged.
  ASSERT_EQ(CalcFaceZoom({0, 0, 200, 200}, 50, 0, 1.0f, &zoom, 20), 0);
  EXPECT_FLOAT_EQ(zoom, 1.0f);
  // The least zoom (image over mask) wins over the area and the face terms, within the face's limit.
  ASSERT_EQ(CalcFaceZoom({0, 0, 600, 600}, 260, 0, 4.0f, &zoom, 20), 0);
  EXPECT_FLOAT_EQ(zoom, 4.0f);
  // 300 x 300 is the crop's aim: a 900 x 900 region of a 195-wide face reduces by 3.
  ASSERT_EQ(CalcFaceZoom({0, 0, 900, 900}, 195, 0, 1.0f, &zoom, 20), 0);
  EXPECT_NEAR(zoom, 3.0f, 1e-3f);
  EXPECT_EQ(CalcFaceZoom({0, 0, 900, 900}, 195, 0, 1.0f, nullptr, 20), -4002);
}

// The mask the call makes: the widest face about 70 pixels wide, or the image's size when every face is narrower.
TEST(FaceGeometry, MadeMaskSizeFollowsTheWidestFace) {
  constexpr int w = 1000, h = 800;
  const SyntheticImage frame(w, h, 300, 777u);
  const Img& img = frame.img;
  struct Case {
    QSE_RECT face;
    int32_t mask_w, mask_h;
  } cases[] = {{{230, 60, 370, 210}, 500, 400}, {{270, 90, 330, 170}, 1000, 800}};
  for (const Case& c : cases) {
    QSE_HANDLE handle = nullptr;
    ASSERT_EQ(QSE_Create(nullptr, &handle), 0);
    QSE_RECT rect = c.face;
    Faceinfo faces{&rect, nullptr, nullptr, 1};
    Msk mask{};
    EXPECT_EQ(QSE_Image_SkinExtract(handle, &img, &faces, &mask), 0);
    EXPECT_EQ(mask.lWidth, c.mask_w);
    EXPECT_EQ(mask.lHeight, c.mask_h);
    EXPECT_NE(mask.pData, nullptr);
    QSE_Release(handle);
  }
  // A rectangle 80 times wider than the image would leave a mask without a column: refused before any matting.
  QSE_HANDLE handle = nullptr;
  ASSERT_EQ(QSE_Create(nullptr, &handle), 0);
  QSE_RECT huge{-40000, 0, 40000, 700};
  Faceinfo faces{&huge, nullptr, nullptr, 1};
  Msk mask{};
  EXPECT_EQ(QSE_Image_SkinExtract(handle, &img, &faces, &mask), -4002);
  EXPECT_EQ(mask.pData, nullptr);
  QSE_Release(handle);
}

// The priors' geometry: the circle below the mouth, the face ellipse across the cheeks, and the 95-to-16 table.
TEST(FacePriors, CircleEllipseAndTheSixteenPointSet) {
  int32_t p[32] = {};
  const int32_t eyes[4][2] = {{90, 100}, {95, 100}, {105, 100}, {110, 100}};  // 0, 3, 4, 7: centre (100, 100)
  const int32_t eye_index[4] = {0, 3, 4, 7};
  for (int i = 0; i < 4; ++i) p[2 * eye_index[i]] = eyes[i][0], p[2 * eye_index[i] + 1] = eyes[i][1];
  for (int i = 8; i < 12; ++i) p[2 * i] = 90 + 20 * (i % 2), p[2 * i + 1] = 160;  // mouth centre (100, 160)
  int32_t centre[2] = {}, radius = 0;
  ASSERT_EQ(qfvideomskd_GetCircleFromPts16(p, centre, &radius), 0);
  EXPECT_EQ(centre[0], 100);
  EXPECT_EQ(centre[1], 285);  // 160 + 60 x 128 / 61
  EXPECT_EQ(radius, 128);
  EXPECT_EQ(qfvideomskd_GetCircleFromPts16(p, nullptr, &radius), -4003);

  int32_t ellipse[6] = {};
  p[24] = 50, p[25] = 120, p[26] = 150, p[27] = 120;  // cheeks 100 apart on row 120
  p[28] = 100, p[29] = 200;                           // chin
  p[30] = 100, p[31] = 130;                           // nose
  ASSERT_EQ(qfvideomskd_GetEllipseFromPts16(p, ellipse), 0);
  // K = (100, 110) moves onto the perpendicular through the cheeks' midpoint: C = (100, 110); the first axis is
  // 1.2 times the cheek width, the second half-axis 1.2 times the 90 pixels from C to the chin.
  const int32_t expected[6] = {160, 110, 100, 218, 39, 110};  // 1.2f x 100 lies just above 120
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ellipse[i], expected[i]) << i;
  p[26] = 50;
  EXPECT_EQ(qfvideomskd_GetEllipseFromPts16(p, ellipse), -4002);  // the cheek points coincide

  int32_t outline[190];
  for (int i = 0; i < 95; ++i) outline[2 * i] = 1000 + i, outline[2 * i + 1] = 10 * i - 100;
  int32_t set[32] = {};
  ASSERT_EQ(qfvideomskd_Trans95ptsTo16pts(outline, set, 1200, 500), 0);
  const int32_t source[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(set[2 * i], 1000 + source[i]) << i;
    EXPECT_EQ(set[2 * i + 1], std::clamp(10 * source[i] - 100, 0, 499)) << i;  // clamped onto the plane
  }
  EXPECT_EQ(set[30], 1000 + (67 + 70) / 2);
  EXPECT_EQ(set[31], 499);  // (570 + 600) / 2, clamped too
  EXPECT_EQ(qfvideomskd_Trans95ptsTo16pts(nullptr, set, 10, 10), -4003);
}

// The matting itself: plain mode leaves a hard matte; still mode refuses any layout but packed YUYV after the
// initial region was written.
TEST(FaceMatting, PlainModeIsHardAndStillModeNeedsYuyv) {
  constexpr int w = 240, h = 240;
  std::vector<uint8_t> yuyv = SyntheticFaces(w, h, {120}, 4242);
  Img img{QSE_FMT_YUYV, w, h, {yuyv.data(), nullptr, nullptr, nullptr}, {2 * w, 0, 0, 0}};
  int32_t points[8] = {100, 110, 140, 110, 105, 165, 135, 165};
  FaceItem face{75, 80, 165, 190, 0, 4, points};
  MyImg* matte = qfvideomskd_CreateImg(nullptr, w, h, 8, 1);
  ASSERT_NE(matte, nullptr);
  ASSERT_EQ(qfvideomskd_Facematting_Img(nullptr, &img, &face, matte, 1), 0);
  int skin = 0, soft = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = matte->ppRows[y][x];
      skin += v == 255;
      soft += v != 0 && v != 255;
    }
  }
  EXPECT_GT(skin, 3000);
  EXPECT_EQ(soft, 0);
  EXPECT_EQ(matte->ppRows[130][120], 255);

  // The same face as B, G, R bytes (full-range conversion of the two colours).
  std::vector<uint8_t> bgr(static_cast<size_t>(3 * w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* pair = &yuyv[static_cast<size_t>(y) * 2 * w + 4 * (x / 2)];
      const double luma = pair[2 * (x % 2)], u = pair[1] - 128.0, v = pair[3] - 128.0;
      const double rgb[3] = {luma + 1.402 * v, luma - 0.344 * u - 0.714 * v, luma + 1.772 * u};
      for (int c = 0; c < 3; ++c) bgr[(y * w + x) * 3 + c] = static_cast<uint8_t>(std::clamp(rgb[2 - c], 0.0, 255.0));
    }
  }
  Img three{QSE_FMT_BGR, w, h, {bgr.data(), nullptr, nullptr, nullptr}, {3 * w, 0, 0, 0}};
  EXPECT_EQ(qfvideomskd_Facematting_Img(nullptr, &three, &face, matte, 0), -4002);
  EXPECT_EQ(matte->ppRows[130][120], 255);  // the initial region stays
  EXPECT_EQ(matte->ppRows[5][5], 0);
  FaceItem pointless{75, 80, 165, 190, 0, 16, nullptr};
  EXPECT_EQ(qfvideomskd_Facematting_Img(nullptr, &img, &pointless, matte, 1), -4003);
  qfvideomskd_ReleaseImg(nullptr, &matte);
}

// The video call works in a frame 360 wide; an image narrow and tall enough to put that frame's height past 32 bits
// is refused as bad geometry before anything is made.
TEST(FaceGeometry, VideoFrameOfATallNarrowImageIsRefused) {
  constexpr int32_t kHeight = 6000000;  // 360 x 6,000,000 passes 2^31
  std::vector<uint8_t> column(static_cast<size_t>(4) * kHeight, 120);
  Img img{QSE_FMT_YUYV, 1, kHeight, {column.data(), nullptr, nullptr, nullptr}, {4, 0, 0, 0}};
  QSE_RECT rect{0, 0, 1, 100};
  Faceinfo faces{&rect, nullptr, nullptr, 1};
  QSE_HANDLE handle = nullptr;
  ASSERT_EQ(QSE_Create(nullptr, &handle), 0);
  Msk mask{};
  EXPECT_EQ(QSE_Video_SkinExtract(handle, &img, &faces, &mask), -4002);
  EXPECT_EQ(mask.pData, nullptr);
  QSE_Release(handle);
}

// Rectangles far outside any image: the still call's widest face and the video call's work region are measured
// without overflowing 32 bits, and both refuse them as bad geometry.
TEST(FaceGeometry, FarRectanglesAreRefusedWithoutOverflow) {
  constexpr int w = 200, h = 200;
  const SyntheticImage frame(w, h, 100, 99u);
  const Img& img = frame.img;
  QSE_RECT far{-2000000000, -2000000000, 2000000000, 2000000000};
  int32_t roll = 30;
  Faceinfo faces{&far, &roll, nullptr, 1};
  QSE_HANDLE handle = nullptr;
  ASSERT_EQ(QSE_Create(nullptr, &handle), 0);
  Msk still{};
  EXPECT_EQ(QSE_Image_SkinExtract(handle, &img, &faces, &still), -4002);
  Msk video{};
  EXPECT_EQ(QSE_Video_SkinExtract(handle, &img, &faces, &video), -4002);
  QSE_Release(handle);
}

// Whether a tracked face held still is judged from its landmarks against the last frame's; points a host puts
// billions of pixels apart between two frames are measured without overflowing 32 bits.
TEST(FaceGeometry, VideoStillnessOfFarLandmarks) {
  constexpr int w = 240, h = 240;
  const SyntheticImage frame(w, h, 120, 5u);
  const Img& img = frame.img;
  QSE_RECT rect{75, 80, 165, 190};
  std::vector<int32_t> points(190, 0);
  QSE_POINTS set{points.data(), 95};
  Faceinfo faces{&rect, nullptr, &set, 1};
  QSE_HANDLE handle = nullptr;
  ASSERT_EQ(QSE_Create(nullptr, &handle), 0);
  Msk mask{};
  for (int call = 0; call < 3; ++call) {
    for (size_t k = 0; k < points.size(); ++k) points[k] = (call % 2 == 0 ? 1 : -1) * (2000000000 - 10 * int32_t(k));
    EXPECT_EQ(QSE_Video_SkinExtract(handle, &img, &faces, &mask), 0) << call;
  }
  QSE_Release(handle);
}

// The face mask grown from an outline: points far outside any image are refused before its forehead and neck are
// placed, where their sums passed 32 bits.
TEST(FaceGeometry, FaceMaskFromAFarOutlineIsRefused) {
  constexpr int w = 200, h = 200;
  const SyntheticImage frame(w, h, 100, 17u);
  const Img& img = frame.img;
  std::vector<int32_t> points(22);
  for (size_t k = 0; k < points.size(); ++k) points[k] = (k % 2 == 0 ? -1 : 1) * 2000000000;
  FaceItem face{50, 50, 150, 180, 0, 11, points.data()};
  Mask out{};
  ASSERT_EQ(qfvideomskd_MaskCreate(nullptr, &out, w, h), 0);
  EXPECT_EQ(FaceMaskFromFaceRect(nullptr, &img, &face, &out), -4002);
  qfvideomskd_MaskRelease(nullptr, &out);
}

}  // namespace
