// The still matting on a face crop whose background below the chin is a uniform colour a few deviations from the
// skin: the cut must keep that background out, however far below the mouth it lies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "portiva/skin_extract_segmentation.h"

namespace {

constexpr int kWidth = 120, kHeight = 160;

// Skin with a wide spread (luma 130..169, U 102..113, V 146..161) on a face ellipse and a neck; a bluish ground
// above the mouth and a flat grey one below it, as packed YUYV.
std::vector<uint8_t> FaceOnGreyGround() {
  std::vector<uint8_t> bytes(static_cast<size_t>(2 * kWidth) * kHeight);
  uint32_t seed = 7;
  for (int y = 0; y < kHeight; ++y) {
    for (int k = 0; k < kWidth / 2; ++k) {
      const int x = 2 * k;
      const bool face = (x - 60) * (x - 60) * 16 + (y - 62) * (y - 62) * 9 < 36 * 36 * 9 * 16 / 9;
      const bool neck = y >= 90 && x >= 46 && x < 74;
      uint8_t* p = &bytes[static_cast<size_t>(y) * 2 * kWidth + 4 * k];
      const uint32_t r = RANDOM(&seed);
      if (face || neck) {
        p[0] = static_cast<uint8_t>(130 + r % 40);
        p[2] = static_cast<uint8_t>(130 + (r >> 8) % 40);
        p[1] = static_cast<uint8_t>(102 + (r >> 16) % 12);
        p[3] = static_cast<uint8_t>(146 + (r >> 20) % 16);
      } else if (y < 80) {
        p[0] = p[2] = static_cast<uint8_t>(90 + r % 5);
        p[1] = 160, p[3] = 110;
      } else {
        p[0] = p[2] = static_cast<uint8_t>(165 + r % 3);
        p[1] = 114, p[3] = 150;
      }
    }
  }
  return bytes;
}

TEST(StillMatting, FlatGroundBesideTheNeckStaysOut) {
  std::vector<uint8_t> bytes = FaceOnGreyGround();
  Img img{QSE_FMT_YUYV, kWidth, kHeight, {bytes.data(), nullptr, nullptr, nullptr}, {2 * kWidth, 0, 0, 0}};
  // Eyes, brows, mouth, cheeks at the face's sides, chin and nose, in the 16-point layout.
  int32_t points[32] = {40, 50, 42, 40, 50, 40, 52, 50, 68, 50, 70, 40, 78, 40, 80, 50,
                        50, 80, 60, 77, 70, 80, 60, 84, 28, 62, 92, 62, 60, 96, 60, 66};
  FaceItem face{24, 26, 96, 98, 0, 16, points};
  MyImg* matte = qfvideomskd_CreateImg(nullptr, kWidth, kHeight, 8, 1);
  ASSERT_NE(matte, nullptr);
  ASSERT_EQ(qfvideomskd_Facematting_Img(nullptr, &img, &face, matte, 0), 0);
  auto at = [&](int x, int y) { return matte->ppRows[y][x]; };
  EXPECT_EQ(at(45, 65), 255);  // cheeks
  EXPECT_EQ(at(75, 65), 255);
  EXPECT_EQ(at(60, 120), 255);  // neck
  int ground = 0, taken = 0;
  for (int y = 100; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (x >= 40 && x < 80) continue;
      ++ground;
      taken += at(x, y) >= 128;
    }
  }
  EXPECT_LT(taken, ground / 20) << taken << " of " << ground << " ground pixels beside the neck taken as skin";
  qfvideomskd_ReleaseImg(nullptr, &matte);
}

}  // namespace
