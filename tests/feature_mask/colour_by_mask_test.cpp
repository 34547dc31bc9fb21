// Makeup colouring by mask: the named modes on fast and pixel-accessor layouts, and the luma-adaptive blend.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/feature_mask_kernels.h"

namespace {

// A 16 x 8 image of one layout with its own pixels, and a mask over part of it.
struct Picture {
  Picture(uint32_t code, uint8_t luma) {
    qfmImgCreate(nullptr, &image, code, 16, 8);
    qfmImgSet(&image, 128);
    for (int y = 0; y < 8; ++y) {
      // Luma rises by 4 per column over neutral chroma, so a start of 60 runs from 60 to 120
      // across the row. The cast wraps once luma + 4 * x passes 255, so starts above 195 would
      // break the ramp.
      for (int x = 0; x < 16; ++x)
        qfmImgSetPixel(&image, x, y, uint32_t{static_cast<uint8_t>(luma + 4 * x)} << 16 | 0x8080u);
    }
  }
  ~Picture() { qfmImgRelease(nullptr, &image); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // Reads through the pixel accessor, so the tests compare layouts without knowing how they store
  // samples. Pixel (x, y) is at y * 16 + x, with its luma from bit 16 up.
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) out.push_back(qfmImgGetPixel(&image, x, y));
    }
    return out;
  }
  QFM_IMAGE image{};
};

// The right and bottom edges are exclusive and the rows have no padding, so the pitch is r - l.
// mask points into samples, so samples must not be resized and a copied Mask would still point at
// the first one's samples.
struct Mask {
  Mask(int l, int t, int r, int b, uint8_t value) : samples((r - l) * (b - t), value) {
    mask = {samples.data(), r - l, l, t, r, b};
  }
  std::vector<uint8_t> samples;
  qfmAreaMask mask{};
};

const uint32_t kFast[] = {0x21200013, 0x25200013, 0x30200013, 0x36200013, 0x50200013, 0x51200013, 0x52200013};

TEST(FeatureMaskColourByMask, LevelZeroAndZeroMasksChangeNothing) {
  for (const uint32_t code : {0x21200013u, 0x50200013u, 0x52200013u, 0x10200013u}) {
    for (const uint32_t mode : {0x10u, 0x30u, 0u}) {
      Picture p(code, 60);
      const std::vector<uint32_t> before = p.Pixels();
      Mask m(0, 0, 16, 8, 255);
      // Level 0 has to cancel even a full mask. The picture is then used again below, which works
      // because this call left it as it was.
      qfmImgColorByMask(&p.image, &m.mask, 0x3050C0, 0, mode);
      EXPECT_EQ(p.Pixels(), before) << std::hex << code << " " << mode;
      Mask zero(0, 0, 16, 8, 0);
      qfmImgColorByMask(&p.image, &zero.mask, 0x3050C0, 200, mode);
      // For mode 0x30 only the level 0 case is asserted, not the result of a zero mask.
      if (mode == 0x10 || mode == 0) {
        EXPECT_EQ(p.Pixels(), before) << std::hex << code << " " << mode;
      }
    }
  }
}

TEST(FeatureMaskColourByMask, OnlyTheRoundedRectangleChanges) {
  for (const uint32_t code : kFast) {
    for (const uint32_t mode : {0x10u, 0x30u}) {
      Picture p(code, 60);
      const std::vector<uint32_t> before = p.Pixels();
      Mask m(3, 5, 11, 8, 255);
      qfmImgColorByMask(&p.image, &m.mask, 0x2020E0, 256, mode);
      const std::vector<uint32_t> after = p.Pixels();
      int changed = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
          // The mask edges 3, 5, 11, 8 are rounded inwards to even positions: left 3 to 4, top 5
          // to 6, right 11 to 10, while bottom 8 stays. That leaves columns 4 to 9 of rows 6 and
          // 7.
          const bool inside = x >= 4 && x < 10 && y >= 6 && y < 8;
          if (!inside) {
            EXPECT_EQ(after[y * 16 + x], before[y * 16 + x]) << std::hex << code << " " << x << "," << y;
          }
          changed += after[y * 16 + x] != before[y * 16 + x];
        }
      }
      // One changed pixel is enough, which keeps the outside check from passing on a call that
      // does nothing.
      EXPECT_GT(changed, 0) << std::hex << code << " " << mode;
    }
  }
}

TEST(FeatureMaskColourByMask, LumaAdaptiveBlendRules) {
  Picture p(0x21200013, 40);
  Mask m(0, 0, 16, 8, 255);
  // The layout operations called directly below take a YUV colour, so it is converted first; its
  // luma is the top part.
  const uint32_t yuv = qfmBGR2YUV(0x2020E0);
  const uint32_t yc = yuv >> 16;
  const std::vector<uint32_t> before = p.Pixels();
  qfmImgColorByMask_YUYV_Arm(&p.image, &m.mask, yuv, 256, 0);
  const std::vector<uint32_t> after = p.Pixels();
  // A 255 mask at level 256 weighs the colour 255 and the old pixel 1, with 128 for rounding. A
  // colour luma of 100 over a pixel of 40 gives (25500 + 128 + 40) >> 8 = 100.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i] >> 16, (yc * 255 + 128 + (before[i] >> 16)) >> 8);

  Picture q(0x21200013, 40);
  Mask ones(0, 0, 16, 8, 1);
  const std::vector<uint32_t> q_before = q.Pixels();
  qfmImgColorByMask_YUYV_Arm(&q.image, &ones.mask, yuv, 256, 1);
  EXPECT_EQ(q.Pixels(), q_before);  // no sample above 1: no mean, nothing done
  qfmImgColorByMask_YUV420_Arm(&q.image, &m.mask, yuv, 256, 0);
  EXPECT_EQ(q.Pixels(), q_before);  // another layout's operation leaves it alone

  // A mask that starts left of and above the image is clipped, not written outside.
  Picture r(0x50200013, 40);
  // The mask is as large as the image but shifted, so it overlaps only columns 0 to 9 of rows 0 to
  // 4. Pixel (0, 0) must change and pixel (15, 7) must not.
  Mask outside(-6, -3, 10, 5, 255);
  const std::vector<uint32_t> r_before = r.Pixels();
  qfmImgColorByMask_YUV420_Arm(&r.image, &outside.mask, yuv, 256, 0);
  const std::vector<uint32_t> r_after = r.Pixels();
  EXPECT_NE(r_after[0], r_before[0]);
  EXPECT_EQ(r_after[7 * 16 + 15], r_before[7 * 16 + 15]);
}

TEST(FeatureMaskColourByMask, ScreenAndAddActOnYuyvOnlyAndBgrUsesPixels) {
  Picture lp(0x51200013, 60);
  const std::vector<uint32_t> before = lp.Pixels();
  Mask m(0, 0, 16, 8, 255);
  // Both modes run on the same picture before the one comparison, so a change made by either shows
  // up.
  qfmImgColorByMask(&lp.image, &m.mask, 0x808080, 256, 0x20);
  qfmImgColorByMask(&lp.image, &m.mask, 0x808080, 256, 0x40);
  EXPECT_EQ(lp.Pixels(), before);

  Picture yuyv(0x21200013, 60);
  const std::vector<uint32_t> y_before = yuyv.Pixels();
  qfmImgColorByMask(&yuyv.image, &m.mask, 0x808080, 256, 0x40);
  EXPECT_GT(yuyv.Pixels()[0] >> 16, y_before[0] >> 16);

  // Made by hand because Picture writes its pixels as YUV; it therefore needs its own release at
  // the end.
  QFM_IMAGE bgr{};
  ASSERT_EQ(qfmImgCreate(nullptr, &bgr, QFM_INTERIOR_BGR, 16, 8), 0);
  qfmImgSet(&bgr, 200);
  qfmImgColorByMask(&bgr, &m.mask, 0x000000, 256, 0x10);  // multiply by black
  EXPECT_EQ(qfmImgGetPixel(&bgr, 3, 3), 0u);
  qfmImgRelease(nullptr, &bgr);
}

TEST(FeatureMaskColourByMask, TemplateVariant) {
  Picture p(0x21200013, 60);
  const std::vector<uint32_t> before = p.Pixels();
  std::vector<uint8_t> white(3 * 8 * 4, 255);
  QFM_IMAGE tpl{};
  tpl.u32Format = QFM_INTERIOR_BGR;
  tpl.i32Width = 8;
  tpl.i32Height = 4;
  // The template header borrows the vector's storage, so there is nothing to release, and
  // refilling the vector below changes the template in place. The pitch is 8 pixels of 3 bytes.
  tpl.ppu8Plane[0] = white.data();
  tpl.pi32Pitch[0] = 24;
  qfmImgColorByMaskEx(&p.image, &tpl, 2, 2, 256, 0, 0x10);
  EXPECT_EQ(p.Pixels(), before);                                               // white is transparent
  for (size_t i = 0; i < white.size(); ++i) white[i] = i % 3 == 2 ? 250 : 20;  // red
  qfmImgColorByMaskEx(&p.image, &tpl, 2, 2, 256, 0, 0x10);
  const std::vector<uint32_t> after = p.Pixels();
  // Placed at 2, 2, the 8 x 4 template covers columns 2 to 9 of rows 2 to 5, so (4, 3) is inside
  // it and (0, 0) outside.
  EXPECT_NE(after[3 * 16 + 4], before[3 * 16 + 4]);
  EXPECT_EQ(after[0], before[0]);
}

}  // namespace
