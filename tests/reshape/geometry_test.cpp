/*
 * Pins the numbers behind the reshaping effects: the fixed-point helpers, the levels and memory a
 * handle holds, and the rectangles computed from a face's key points. The geometry tests mostly
 * open a handle for one effect and mode, pass points and levels to KLV_GetTransformRegion, and
 * compare the rectangles it returns. Some results are read from the handle instead, such as the
 * model points, the eye level and the roll angle, so they must be read after that call and before
 * the handle is released. The images are left unfilled, as no effect is run on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "portiva/reshape.h"
#include "tests/reshape/face_layout.h"
#include "tests/reshape/test_image.h"

namespace portiva::reshape::testing {
namespace {

// In Q15, 32768 stands for 1.0 and the inverse of x is 2^30 / x, with 0 answering the largest
// int32. The expected values include the helpers' errors: the inverse of 3 is 335544320 where the
// exact quotient is 357913941, equal operands divide to 32700, and the length of (3, 4) is 4. More
// exact arithmetic would fail here.
TEST(ReshapeQ15, HelpersKeepTheirApproximations) {
  EXPECT_EQ(KLV_Inverse(0), 0x7FFFFFFF);
  EXPECT_EQ(KLV_Inverse(32768), 32768);
  EXPECT_EQ(KLV_Inverse(65536), 16384);
  EXPECT_EQ(KLV_Inverse(100), 10737564);
  EXPECT_EQ(KLV_Inverse(3), 335544320);
  EXPECT_EQ(KLV_Inverse(-32768), -32768);
  EXPECT_EQ(KLV_Divide(3276800, 3276800), 32700);
  EXPECT_EQ(KLV_LENTH(3, 4), 4);
  EXPECT_EQ(KLV_LENTH(300, 400), 500);
  EXPECT_EQ(KLV_SQRT(0, 1000000), 500U);
  EXPECT_EQ(KLV_SQRT(1U << 30, 0), 0x7FFFFFFFU);
}

// Releases the handle at the end of the scope, also when an ASSERT leaves the test early. The
// constructor uses EXPECT because googletest's fatal assertions cannot stand in one.
struct Handle {
  KLV_HANDLE* h = nullptr;
  Handle(int32_t effect, int32_t mode) { EXPECT_EQ(KLV_Init(nullptr, effect, mode, &h), 0); }
  ~Handle() { KLV_UnInit(h); }
};

TEST(ReshapeHandle, InitChecksModeAndSetsLevels) {
  KLV_HANDLE* h = nullptr;
  EXPECT_EQ(KLV_Init(nullptr, 0, 0, &h), 2);
  EXPECT_EQ(KLV_Init(nullptr, 0, 3, &h), 2);
  EXPECT_EQ(h, nullptr);
  Handle eyes(0, 2), smile(3, 2);
  EXPECT_EQ(eyes.h->lLevelA, 50);
  EXPECT_EQ(eyes.h->lLevelB, 50);
  EXPECT_EQ(smile.h->lLevelB, 0);
  EXPECT_EQ(smile.h->hParallel, nullptr);
  EXPECT_NE(eyes.h->hParallel, nullptr);
  KLV_INTENSITY levels{-5, 250};
  EXPECT_EQ(KLV_SetIntensity(eyes.h, &levels), 0);
  EXPECT_EQ(levels.lLevelA, 0);
  EXPECT_EQ(levels.lLevelB, 100);
  // Levels are limited in two places: the caller's struct is clamped to 0 to 100 and written back,
  // while the handle also raises small levels to 5. So 3 stays 3 in the struct but is 5 in the
  // handle.
  levels = {3, 4};
  KLV_SetIntensity(eyes.h, &levels);
  EXPECT_EQ(eyes.h->lLevelA, 5);
  EXPECT_EQ(eyes.h->lLevelB, 5);
  EXPECT_EQ(levels.lLevelA, 3);
}

TEST(ReshapeHandle, VideoModeOwnsItsTablesAndAPoolGetsEverythingBack) {
  std::vector<uint8_t> buffer(24u << 20);
  hMemMgr pool = MMemMgrCreate(buffer.data(), static_cast<uint32_t>(buffer.size()));
  ASSERT_NE(pool, nullptr);
  // Shows that the empty 24 MiB pool can give one 20 MiB block, so if the same request fails after
  // KLV_UnInit, the handle has kept memory.
  void* probe = MMemAlloc(pool, 20u << 20);
  ASSERT_NE(probe, nullptr);
  MMemFree(pool, probe);
  KLV_HANDLE* h = nullptr;
  ASSERT_EQ(KLV_Init(pool, 0, 1, &h), 0);
  EXPECT_EQ(h->stSlimTable.lTableOrient, 3);
  EXPECT_NE(h->stEyeTable[0].pi16Table, nullptr);
  EXPECT_NE(h->pDstBuffer, nullptr);
  KLV_UnInit(h);
  probe = MMemAlloc(pool, 20u << 20);  // the whole pool is free again
  EXPECT_NE(probe, nullptr);
  MMemFree(pool, probe);
}

TEST(ReshapeGeometry, FourPointFaceGetsTheSlimRegionOfTheFormula) {
  Handle slim(1, 2);
  TestImage image(QSVL_FMT_NV21, 640, 480);
  std::vector<int32_t> points = Flat(UprightFace4());
  int32_t rect[4] = {200, 150, 440, 400};
  int32_t levels[2] = {0, 0};
  KLV_REGIONS* regions = nullptr;
  ASSERT_EQ(KLV_GetTransformRegion(slim.h, &image.view, rect, 1, points.data(), 4, 1, levels, &regions), 0);
  ASSERT_EQ(regions->lRectNum, 1);
  EXPECT_EQ(std::vector<int32_t>(regions->pi32Rect, regions->pi32Rect + 4), (std::vector<int32_t>{194, 184, 446, 356}));
  // Level 30 widens the region by 8 pixels on each side, still centred on x = 320, and moves its
  // top up by 2 and its bottom down by 6.
  levels[0] = 30;
  ASSERT_EQ(KLV_GetTransformRegion(slim.h, &image.view, rect, 1, points.data(), 4, 1, levels, &regions), 0);
  EXPECT_EQ(std::vector<int32_t>(regions->pi32Rect, regions->pi32Rect + 4), (std::vector<int32_t>{186, 182, 454, 362}));
  // Twelve x, y points: the four given ones, then points derived from them. The inner eye corners,
  // for example, lie 42 pixels, three tenths of the 140 between the outer corners, inwards at 292
  // and 348.
  const std::vector<int32_t> model(slim.h->pModel->ptModel, slim.h->pModel->ptModel + 24);
  EXPECT_EQ(model, (std::vector<int32_t>{250, 220, 390, 220, 285, 306, 355, 306, 228, 193, 314, 198,
                                         292, 220, 348, 220, 412, 193, 326, 198, 320, 298, 320, 322}));
}

TEST(ReshapeGeometry, PointCountsAndOrientationsAreChecked) {
  Handle cheek(4, 2);
  TestImage image(QSVL_FMT_NV21, 640, 480);
  std::vector<int32_t> points = Flat(UprightFace4());
  int32_t rect[4] = {200, 150, 440, 400};
  int32_t levels[2] = {50, 0};
  KLV_REGIONS* regions = nullptr;
  EXPECT_EQ(KLV_GetTransformRegion(cheek.h, &image.view, rect, 1, points.data(), 4, 4, levels, &regions), 2);
  EXPECT_EQ(KLV_GetTransformRegion(cheek.h, &image.view, rect, 1, points.data(), 7, 4, levels, &regions), 3);
  // Four points all at (100, 100) leave no distance to measure the face by. Effect 3 does accept
  // four points, so the count is not what is refused here.
  std::vector<int32_t> same(8, 100);
  EXPECT_EQ(KLV_GetTransformRegion(cheek.h, &image.view, rect, 1, same.data(), 4, 3, levels, &regions), 2);
  TestImage odd(QSVL_FMT_I420, 641, 480);
  EXPECT_EQ(KLV_GetTransformRegion(cheek.h, &odd.view, rect, 1, points.data(), 4, 3, levels, &regions), 2);
}

TEST(ReshapeGeometry, EyeRectanglesFollowTheEyeCorners) {
  int32_t a[2] = {38, 36}, b[2] = {84, 36}, out[4];
  klvCalcEyeRect(a, b, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{34, 18, 89, 54}));
  // Corners at 40 and 82 with level 50 give the same rectangle as klvCalcEyeRect gives for 38 and
  // 84, so this level acts like moving each corner out by 2. Only the first eye's four numbers are
  // compared.
  int32_t o1[2] = {40, 36}, i1[2] = {82, 36}, i2[2] = {140, 36}, o2[2] = {182, 36}, unused[2] = {0, 0}, two[8];
  klvCalcBubbleRect(o1, i1, unused, unused, i2, o2, unused, unused, 50, two);
  EXPECT_EQ(std::vector<int32_t>(two, two + 4), (std::vector<int32_t>{34, 18, 89, 54}));
}

// Key points anywhere in 32 bits: the slim frame's spans and margins overflowed int32 (the components fuzzer: 2 x a
// span of 1,459,354,822), and so did the layout's sums. Points past 2^26 from the origin are refused; up to it every
// region lies in the image.
TEST(ReshapeGeometry, WildKeyPointsGiveRegionsInsideTheImage) {
  Handle slim(1, 2);
  TestImage image(QSVL_FMT_NV21, 640, 480);
  int32_t rect[4] = {200, 150, 440, 400};
  int32_t levels[2] = {30, 0};
  const std::vector<int32_t> wild[] = {{INT32_MIN + 5, 220, INT32_MAX - 5, 220, 285, 306, 355, 306},
                                       {250, INT32_MIN, 390, INT32_MAX, 285, 306, 355, 306},
                                       {-1459354822, 1459354822, 1459354822, -1459354822, 0, 0, 639, 479}};
  for (std::vector<int32_t> points : wild) {
    KLV_REGIONS* regions = nullptr;
    EXPECT_EQ(KLV_GetTransformRegion(slim.h, &image.view, rect, 1, points.data(), 4, 1, levels, &regions), 2);
  }
  constexpr int32_t kReach = 1 << 26;
  const std::vector<int32_t> far[] = {{-kReach, 220, kReach, 220, 285, 306, 355, 306},
                                      {250, -kReach, 390, kReach, -kReach, kReach, kReach, -kReach},
                                      {kReach, kReach, -kReach, -kReach, kReach, -kReach, -kReach, kReach}};
  for (std::vector<int32_t> points : far) {
    KLV_REGIONS* regions = nullptr;
    // Points within the limit may still be refused for their shape; only regions that are handed
    // out have to lie in the image.
    if (KLV_GetTransformRegion(slim.h, &image.view, rect, 1, points.data(), 4, 1, levels, &regions) != 0) continue;
    for (int32_t i = 0; i < regions->lRectNum; ++i) {
      const int32_t* r = regions->pi32Rect + 4 * i;
      EXPECT_TRUE(0 <= r[0] && r[0] <= r[2] && r[2] <= 640 && 0 <= r[1] && r[1] <= r[3] && r[3] <= 480) << points[0];
    }
  }
}

// Eye regions grow with the eye level; in mode 2 eyes that are narrow for their width raise the level first.
TEST(ReshapeGeometry, EyeLevelFollowsTheEyeOpeningInStillMode) {
  TestImage image(QSVL_FMT_NV21, 640, 480);
  int32_t rect[4] = {200, 150, 440, 400};
  // The eyes are 42 pixels wide. At level 50 in still mode an opening of 20 leaves the level
  // alone, 12 raises it to 58 and 4 raises it to 100, which gives the same rectangles as asking
  // for 100 in video mode.
  const struct {
    int32_t mode, level, opening, eye_level;
    std::vector<int32_t> eyes;
  } cases[] = {
      {1, 50, 4, 50, {244, 202, 296, 238, 342, 202, 394, 238}},  // no boost in video mode
      {2, 50, 20, 50, {244, 202, 296, 238, 342, 202, 394, 238}},
      {2, 50, 12, 58, {242, 200, 298, 236, 340, 200, 396, 236}},
      {2, 50, 4, 100, {240, 200, 300, 240, 338, 200, 398, 240}},
      {2, 50, 0, 50, {244, 202, 296, 238, 342, 202, 394, 238}},  // closed eyes: nothing to measure
      {1, 100, 20, 100, {240, 200, 300, 240, 338, 200, 398, 240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.level << " " << c.opening);
    Handle eyes(2, c.mode);
    std::vector<Point> face = UprightFace95();
    face[42].y = face[54].y = 220 - c.opening / 2;  // eye tops
    face[48].y = face[60].y = 220 + c.opening / 2;  // eye bottoms
    std::vector<int32_t> points = Flat(face);
    int32_t levels[2] = {c.level, 0};
    KLV_REGIONS* regions = nullptr;
    ASSERT_EQ(KLV_GetTransformRegion(eyes.h, &image.view, rect, 1, points.data(), 95, 2, levels, &regions), 0);
    EXPECT_EQ(eyes.h->lEyeLevel, c.eye_level);
    // The first four numbers are the work region; the two eye rectangles follow it.
    EXPECT_EQ(std::vector<int32_t>(regions->pi32Rect + 4, regions->pi32Rect + 12), c.eyes);
  }
}

TEST(ReshapeGeometry, RolledNoseFaceMeasuresItsRoll) {
  Handle nose(5, 2);
  TestImage image(QSVL_FMT_NV21, 640, 480);
  std::vector<Point> face = UprightFace95();
  // Turn the face by 10 degrees clockwise on screen about the image centre.
  const double a = 10.0 * 3.14159265358979 / 180.0;
  for (Point& p : face) {
    const double x = p.x - 320.0, y = p.y - 240.0;
    p = {static_cast<int32_t>(320.0 + x * std::cos(a) - y * std::sin(a)),
         static_cast<int32_t>(240.0 + x * std::sin(a) + y * std::cos(a))};
  }
  std::vector<int32_t> points = Flat(face);
  int32_t rect[4] = {200, 150, 440, 400};
  int32_t levels[2] = {80, 0};
  KLV_REGIONS* regions = nullptr;
  ASSERT_EQ(KLV_GetTransformRegion(nose.h, &image.view, rect, 1, points.data(), 95, 5, levels, &regions), 0);
  EXPECT_NEAR(nose.h->lAngle, 10, 2);
  // The work frame is the upright box around the turned image: 640 cos 10° + 480 sin 10° is about
  // 713.6 wide and 640 sin 10° + 480 cos 10° about 583.8 high. The tolerance covers key points cut
  // to whole pixels.
  EXPECT_NEAR(nose.h->lWorkWidth, 713, 3);
  EXPECT_NEAR(nose.h->lWorkHeight, 584, 3);
}

}  // namespace
}  // namespace portiva::reshape::testing
