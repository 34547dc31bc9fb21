// Skin colour temperature on flat pictures, worked out by hand: in place equals out of place, levels and checks.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// Runs SkinTemperature on flat NV21 pictures, where one hand-worked pixel stands for the whole
// result. Nv21 owns the planes and a view onto them, and Expect holds one level's answer. The
// tests go from full skin, through gray and unsure skin, to odd sizes and refused input.
struct Nv21 {
  std::vector<uint8_t> y, vu;
  QSVL_OFFSCREEN image{};
  Nv21(int w, int h, uint8_t luma, uint8_t u, uint8_t v)
      : y(static_cast<size_t>(w * h), luma), vu(static_cast<size_t>(w * ((h + 1) / 2)), 0) {
    // Writes V, U pairs, so w * ((h + 1) / 2) must be even; 7 x 7 gives 7 * 4 = 28 bytes.
    for (size_t i = 0; i < vu.size(); i += 2) {
      vu[i] = v;
      vu[i + 1] = u;
    }
    // The view points into this object's own vectors, so a copied Nv21 would still show the
    // source's pixels.
    image = QSVL_OFFSCREEN{QSVL_FMT_NV21, w, h, {y.data(), vu.data(), nullptr, nullptr}, {w, w, 0, 0}};
  }
};

struct Expect {
  int level;
  uint8_t y, u, v;
};

TEST(SkinTemperature, FlatSkinMovesTowardTheTargets) {
  std::vector<uint8_t> sure(8 * 8, 255);
  const QMR_IMAGE mask = retouch_test::Buffer(QMR_FMT_GRAY, 8, 8, 8, sure.data());
  // Level 0 is not a no-op: luma 150 comes back as 149 and V 150 as 149.
  for (const Expect& e : {Expect{100, 154, 113, 147}, Expect{50, 152, 111, 148}, Expect{0, 149, 110, 149}}) {
    Nv21 in_place(8, 8, 150, 110, 150);
    ASSERT_EQ(SkinTemperature(&in_place.image, &in_place.image, 1.3f, 1.08f, e.level, &mask), 0);
    EXPECT_EQ(in_place.y[9], e.y) << e.level;
    EXPECT_EQ(in_place.vu[1], e.u) << e.level;
    EXPECT_EQ(in_place.vu[0], e.v) << e.level;
    // The target starts at 0, so a byte left unwritten would differ from the in-place result.
    Nv21 src(8, 8, 150, 110, 150), dst(8, 8, 0, 0, 0);
    ASSERT_EQ(SkinTemperature(&src.image, &dst.image, 1.3f, 1.08f, e.level, &mask), 0);
    EXPECT_EQ(dst.y, in_place.y);
    EXPECT_EQ(dst.vu, in_place.vu);
  }
}

TEST(SkinTemperature, GrayStaysAtLevelZeroAndNoSkinChangesNothing) {
  std::vector<uint8_t> skin(4 * 4, 255);
  const QMR_IMAGE half = retouch_test::Buffer(QMR_FMT_GRAY, 4, 4, 4, skin.data());
  Nv21 picture(8, 8, 150, 110, 150);
  picture.y[0] = 100;  // one gray block at the top left
  // With y[0] these fill the 2 x 2 block that shares the first V, U pair.
  picture.y[1] = picture.y[8] = picture.y[9] = 100;
  picture.vu[0] = picture.vu[1] = 128;
  ASSERT_EQ(SkinTemperature(&picture.image, &picture.image, 1.3f, 1.08f, 0, &half), 0);
  EXPECT_EQ(picture.y[9], 100);
  EXPECT_EQ(picture.vu[1], 128);
  EXPECT_EQ(picture.y[18], 149);  // skin sampled at twice the mask coordinates passes both conversions

  std::vector<uint8_t> unsure(8 * 8, 250);
  unsure[8] = 255;  // row 1 of a full-size mask is never sampled
  const QMR_IMAGE full = retouch_test::Buffer(QMR_FMT_GRAY, 8, 8, 8, unsure.data());
  Nv21 untouched(8, 8, 150, 110, 150);
  ASSERT_EQ(SkinTemperature(&untouched.image, &untouched.image, 1.3f, 1.08f, 100, &full), 0);
  // A sampled 255 would give 154 at level 100, so 150 shows that 250 does not count as skin.
  EXPECT_EQ(untouched.y[0], 150);
}

TEST(SkinTemperature, OddEdgesAndChecks) {
  std::vector<uint8_t> sure(7 * 7, 255);
  const QMR_IMAGE mask = retouch_test::Buffer(QMR_FMT_GRAY, 7, 7, 7, sure.data());
  Nv21 odd(7, 7, 150, 110, 150);
  ASSERT_EQ(SkinTemperature(&odd.image, &odd.image, 1.3f, 1.08f, 100, &mask), 0);
  EXPECT_EQ(odd.y[0], 154);
  EXPECT_EQ(odd.y[6], 150);      // the odd last column has no chroma of its own
  EXPECT_EQ(odd.y[6 * 7], 150);  // nor the odd last row
  Nv21 small(6, 6, 150, 110, 150);
  EXPECT_EQ(SkinTemperature(&odd.image, &small.image, 1.3f, 1.08f, 100, &mask), -102);
  // Copies only the view, so the format is all that differs from the accepted picture.
  QSVL_OFFSCREEN i420 = odd.image;
  i420.u32Format = QSVL_FMT_I420;
  EXPECT_EQ(SkinTemperature(&i420, &i420, 1.3f, 1.08f, 100, &mask), -101);
  EXPECT_EQ(SkinTemperature(&odd.image, &i420, 1.3f, 1.08f, 100, &mask), -101);
  QMR_IMAGE empty = mask;
  empty.i32Width = 0;
  EXPECT_EQ(SkinTemperature(&odd.image, &odd.image, 1.3f, 1.08f, 100, &empty), -4);
  // The reverse case: valid sizes but no pixels.
  empty = retouch_test::Buffer(QMR_FMT_GRAY, 7, 7, 7, nullptr);
  EXPECT_EQ(SkinTemperature(&odd.image, &odd.image, 1.3f, 1.08f, 100, &empty), -4);
  EXPECT_EQ(SkinTemperature(nullptr, &odd.image, 1.3f, 1.08f, 100, &mask), -4);
}

}  // namespace
