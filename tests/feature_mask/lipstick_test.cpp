// Lipstick and eye-line recolouring, the contrast stretch and the smoothing by mask.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/feature_mask_kernels.h"

namespace {

// Builds small YUYV images that own their bytes and runs the contrast stretch, the recolouring and
// the mask smoothing on them. The fixture's record points into its own buffer, so a kernel writes
// directly into the bytes that a test then compares with a copy taken before. Masks are given as
// data, pitch, left, top, right and bottom, with the last two exclusive.
struct Yuyv {
  explicit Yuyv(int w, int h) : bytes(2 * w * h, 128) {
    image.u32Format = QFM_INTERIOR_YUYV;
    image.i32Width = w;
    image.i32Height = h;
    image.ppu8Plane[0] = bytes.data();
    image.pi32Pitch[0] = 2 * w;
  }
  uint8_t& Y(int x, int y) { return bytes[y * image.pi32Pitch[0] + 2 * x]; }
  // image points into this buffer, so it must not be resized, and a copied Yuyv would still refer
  // to the source's bytes.
  std::vector<uint8_t> bytes;
  QFM_IMAGE image{};
};

TEST(FeatureMaskLipstick, ContrastStretchesRoundTheMean) {
  Yuyv im(4, 1);
  // The first three pixels give (100 + 200 + 0) / 3 = 100. Counting the masked-out 60 would lower
  // the mean to 90.
  im.Y(0, 0) = 100, im.Y(1, 0) = 200, im.Y(2, 0) = 0, im.Y(3, 0) = 60;  // mean 100
  std::vector<uint8_t> full(4, 255);
  full[3] = 0;  // not counted, not changed
  const qfmAreaMask m{full.data(), 4, 0, 0, 4, 1};
  ASSERT_EQ(_AdjustYChannelContrast(nullptr, &im.image, &m), 0);
  EXPECT_EQ(im.Y(0, 0), 100);
  EXPECT_EQ(im.Y(1, 0), 254);  // 255 at weight 255/256
  EXPECT_EQ(im.Y(2, 0), 0);
  EXPECT_EQ(im.Y(3, 0), 60);
  const qfmAreaMask outside{full.data(), 4, 0, 0, 6, 1};
  EXPECT_EQ(_AdjustYChannelContrast(nullptr, &im.image, &outside), -1004);
}

TEST(FeatureMaskLipstick, RecoloursTheRoundedAreaOnly) {
  Yuyv im(12, 2);
  for (int x = 0; x < 12; ++x) im.Y(x, 0) = im.Y(x, 1) = 150;
  const std::vector<uint8_t> before = im.bytes;
  // The colour planes hold 255 minus the channel value, so this is a red of 220 with 40 in green
  // and blue.
  std::vector<uint8_t> b(12 * 2, 255 - 40), g(12 * 2, 255 - 40), r(12 * 2, 255 - 220), w(12 * 2, 255);
  qfmBGRMask t{};
  t.astMask[0] = {b.data(), 12, 3, 0, 9, 2};
  t.astMask[1] = {g.data(), 12, 3, 0, 9, 2};
  t.astMask[2] = {r.data(), 12, 3, 0, 9, 2};
  t.astMask[3] = {w.data(), 12, 3, 0, 9, 2};
  const int32_t levels[2] = {256, 256};
  ASSERT_EQ(qfmImgClrBy_BGR_Mask(nullptr, &im.image, &t, levels, 2), 0);  // eye line
  for (int x = 0; x < 12; ++x) {
    // Two pixels share their chroma, so the area is rounded inward to whole pairs: 3 to 9 becomes
    // 4 to 8.
    const bool inside = x >= 4 && x < 8;
    EXPECT_EQ(im.bytes[2 * x] != before[2 * x] || im.bytes[2 * x + 1] != before[2 * x + 1], inside) << x;
  }
  t.astMask[0].lRight = 4;
  EXPECT_EQ(qfmImgClrBy_BGR_Mask(nullptr, &im.image, &t, levels, 0), -2);
  // Columns 2 to 8 fit, but the bottom of 3 passes the image height of 2.
  t.astMask[0] = {b.data(), 12, 2, 1, 8, 3};
  EXPECT_EQ(qfmImgClrBy_BGR_Mask(nullptr, &im.image, &t, levels, 0), -1004);
}

TEST(FeatureMaskLipstick, SmoothingFollowsTheMask) {
  Yuyv im(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) im.Y(x, y) = static_cast<uint8_t>((x + y) % 2 ? 200 : 100);
  }
  const std::vector<uint8_t> before = im.bytes;
  std::vector<uint8_t> full(64, 255);
  const qfmAreaMask m{full.data(), 8, 0, 0, 8, 8};
  // With 0 as the fourth argument the call succeeds and changes nothing.
  ASSERT_EQ(qfmImgSmoothByMask(nullptr, &im.image, &m, 0, 256), 0);
  EXPECT_EQ(im.bytes, before);
  ASSERT_EQ(qfmImgSmoothByMask(nullptr, &im.image, &m, 1, 256), 0);
  EXPECT_NE(im.bytes, before);
  // The corner starts at 100 and its direct neighbours are 200, so smoothing must brighten it.
  EXPECT_GT(im.Y(0, 0), 100);
  // The mask is still 8 wide, so only its start at -1 puts it outside the image.
  const qfmAreaMask left_of{full.data(), 8, -1, 0, 7, 8};
  EXPECT_EQ(qfmImgSmoothByMask(nullptr, &im.image, &left_of, 1, 256), -1004);
  im.image.u32Format = 0x22200013;
  EXPECT_EQ(qfmImgSmoothByMask_YUYV_Arm(nullptr, &im.image, &m, 1, 256), -101);
}

}  // namespace
