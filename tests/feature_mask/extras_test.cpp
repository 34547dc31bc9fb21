// The eye-line fix, the lip line and lip gloss, and the mixing of colour layers.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/feature_mask.h"
#include "portiva/feature_mask_kernels.h"

namespace {

// Runs the eye-line fix on a raw image, its automatic form on an engine, and the colour mix, all
// on small images built in memory. The image records only point at the vectors' bytes, so each
// call's result is read straight from those vectors. Each test builds its own data and depends on
// no other.
TEST(FeatureMaskExtras, EyeLineFixDarkensOnlyLumaNearTheLid) {
  const int w = 120, h = 80;
  std::vector<uint8_t> yuyv(2 * w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      yuyv[y * 2 * w + 2 * x] = static_cast<uint8_t>(y == 40 || y == 41 ? 40 : 180);  // a dark lid line
      yuyv[y * 2 * w + 2 * x + 1] = static_cast<uint8_t>(x % 2 ? 150 : 110);
    }
  }
  const std::vector<uint8_t> before = yuyv;
  QFM_IMAGE image{};
  image.u32Format = QFM_INTERIOR_YUYV;
  image.i32Width = w;
  image.i32Height = h;
  image.ppu8Plane[0] = yuyv.data();
  image.pi32Pitch[0] = 2 * w;
  const int32_t short_lid[6] = {10, 40, 20, 38, 30, 40};
  ASSERT_EQ(qfmFixEyeLineSkin(nullptr, &image, short_lid, 3), 0);
  EXPECT_EQ(yuyv, before);  // ends under 32 pixels apart: nothing to do

  const int32_t lid[10] = {20, 44, 40, 38, 60, 36, 80, 38, 100, 44};
  ASSERT_EQ(qfmFixEyeLineSkin(nullptr, &image, lid, 5), 0);
  int darker = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t at = y * 2 * w + 2 * x;
      EXPECT_EQ(yuyv[at + 1], before[at + 1]);  // chroma stays
      EXPECT_LE(yuyv[at], before[at]);
      if (yuyv[at] < before[at]) {
        ++darker;
        EXPECT_LT(std::abs(y - 40), 16);
      }
    }
  }
  // The checks in the loop would also hold if the call had changed nothing, so this count proves
  // that it did some work.
  EXPECT_GT(darker, 100);
}

TEST(FeatureMaskExtras, AutoEyeLineFixNeedsEyes) {
  QFM_HANDLE engine = nullptr;
  ASSERT_EQ(QFM_InitialEngine(nullptr, &engine), 0);
  QSVL_OFFSCREEN image{};
  EXPECT_EQ(QFM_AutoEyeLineFix(engine, nullptr), -2);
  EXPECT_EQ(QFM_AutoEyeLineFix(engine, &image), -1203);
  // The checks above are EXPECT, not ASSERT, so a failure there still reaches this release.
  QFM_UnInitialEngine(engine);
}

TEST(FeatureMaskExtras, MixingWeighsColoursOverWhite) {
  std::vector<uint8_t> a(4, 0), b(4, 255), out(12, 0);
  QFM_IMAGE masks{};
  masks.u32Format = QFM_INTERIOR_GRAY2;
  masks.i32Width = 4;
  masks.i32Height = 1;
  masks.ppu8Plane[0] = a.data();
  masks.ppu8Plane[1] = b.data();
  masks.pi32Pitch[0] = masks.pi32Pitch[1] = 4;
  QFM_IMAGE bgr{};
  bgr.u32Format = QFM_INTERIOR_BGR;
  bgr.i32Width = 4;
  bgr.i32Height = 1;
  bgr.ppu8Plane[0] = out.data();
  bgr.pi32Pitch[0] = 12;
  // The top byte of a colour goes to byte 0 of the pixel: 0x405060 is stored as 0x40, 0x50, 0x60.
  const uint32_t colours[2] = {0x102030, 0x405060};
  // The format decides how many layers are mixed: here only plane 0 counts, although plane 1 is
  // set too.
  masks.u32Format = QFM_INTERIOR_GRAY1;
  ASSERT_EQ(qfmMixBGRbyMultiMask(&masks, colours, &bgr), 0);
  EXPECT_EQ(out[0], 255);  // weight 0: white
  masks.u32Format = QFM_INTERIOR_GRAY2;
  ASSERT_EQ(qfmMixBGRbyMultiMask(&masks, colours, &bgr), 0);
  EXPECT_NEAR(out[0], 0x40, 2);  // white times the second colour at full weight
  EXPECT_NEAR(out[2], 0x60, 2);
  masks.u32Format = QFM_INTERIOR_BGR;
  EXPECT_EQ(qfmMixBGRbyMultiMask(&masks, colours, &bgr), -101);
}

}  // namespace
