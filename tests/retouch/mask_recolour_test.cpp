// The mask recolour on a flat NV12 picture: ruddy lifts luma, foundation pulls chroma, a zero mask keeps pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

struct Workers {
  MR31ThreadPool* pool = nullptr;
  Workers() { EXPECT_EQ(MR31Thread_Init(nullptr, &pool), 0); }
  ~Workers() { MR31Thread_UnInit(pool); }
};

struct Picture {
  std::vector<uint8_t> y = std::vector<uint8_t>(16 * 16, 120);
  std::vector<uint8_t> uv = std::vector<uint8_t>(16 * 8);
  MR31Img image{};
  Picture() {
    for (size_t i = 0; i < uv.size(); i += 2) {
      uv[i] = 110;
      uv[i + 1] = 150;
    }
    image = retouch_test::TwoPlanes(MR31_FMT_YUV420LP, 16, 16, y.data(), uv.data());
  }
};

TEST(MaskRecolour, RuddyLiftsLumaFoundationPullsChroma) {
  Workers workers;
  std::vector<uint8_t> bytes(8 * 8, 255);
  for (int y = 0; y < 8; ++y) {
    for (int x = 4; x < 8; ++x) bytes[static_cast<size_t>(y * 8 + x)] = 0;  // the right half is not skin
  }
  const MR31Mask mask{bytes.data(), 8, 8, 8, {0, 0, 8, 8}};
  const uint32_t target = 120u << 16 | 100u << 8 | 170u;
  const uint32_t reference = 120u << 16;

  Picture ruddy;
  ASSERT_EQ(SkinReColorByMask(nullptr, workers.pool, &ruddy.image, &mask, 2, target, reference, 0, 100), 0);
  EXPECT_GT(ruddy.y[3 * 16 + 2], 140);
  EXPECT_EQ(ruddy.y[3 * 16 + 12], 120);
  EXPECT_EQ(ruddy.uv[0], 110);  // no foundation: chroma stays

  Picture tinted;
  ASSERT_EQ(SkinReColorByMask(nullptr, workers.pool, &tinted.image, &mask, 2, target, reference, 100, -5), 0);
  EXPECT_EQ(tinted.y[3 * 16 + 2], 120);  // the negative ruddy level takes no part; the reference is the target
  EXPECT_LT(tinted.uv[2], 110);
  EXPECT_GT(tinted.uv[3], 150);
  EXPECT_EQ(tinted.uv[12], 110);

  Picture more;
  ASSERT_EQ(SkinReColorByMask(nullptr, workers.pool, &more.image, &mask, 2, target, reference, 100, 0), 0);
  Picture less;
  ASSERT_EQ(SkinReColorByMask(nullptr, workers.pool, &less.image, &mask, 2, target, reference, 20, 0), 0);
  EXPECT_LT(more.uv[2], less.uv[2]);

  // Levels far past 100 are taken as they are, in arithmetic wide enough for them.
  Picture wild;
  EXPECT_EQ(SkinReColorByMask(nullptr, workers.pool, &wild.image, &mask, 2, target, reference, INT32_MAX, INT32_MAX),
            0);
  EXPECT_EQ(wild.y[3 * 16 + 12], 120);
}

TEST(MaskRecolour, Checks) {
  Workers workers;
  std::vector<uint8_t> bytes(8 * 8, 255);
  const MR31Mask mask{bytes.data(), 8, 8, 8, {0, 0, 8, 8}};
  Picture p;
  const std::vector<uint8_t> before = p.y;
  EXPECT_EQ(SkinReColorByMask(nullptr, workers.pool, &p.image, &mask, 2, 0, 0, 0, 0), 0);
  EXPECT_EQ(SkinReColorByMask(nullptr, workers.pool, &p.image, &mask, 3, 0, 0, 10, 0), -2);
  EXPECT_EQ(SkinReColorByMask(nullptr, workers.pool, nullptr, &mask, 2, 0, 0, 10, 0), -2);
  EXPECT_EQ(SkinReColorByMask(nullptr, nullptr, &p.image, &mask, 2, 0, 0, 10, 0), -1);
  const MR31Mask small{bytes.data(), 4, 4, 4, {0, 0, 4, 4}};
  EXPECT_EQ(SkinReColorByMask(nullptr, workers.pool, &p.image, &small, 2, 0, 0, 10, 0), -102);
  MR31Img planar = p.image;
  planar.u32Format = MR31_FMT_YUV420PLANAR;
  EXPECT_EQ(SkinReColorByMask(nullptr, workers.pool, &planar, &mask, 2, 0, 0, 10, 0), -101);
  EXPECT_EQ(p.y, before);
  Picture tiny;  // two rows: one band, the empty ones are not run
  tiny.image.i32Height = 2;
  EXPECT_EQ(SkinReColorByMask(nullptr, workers.pool, &tiny.image, &mask, 2, 0, 0, 0, 100), 0);
  EXPECT_GT(tiny.y[0], 120);
  EXPECT_EQ(tiny.y[2 * 16], 120);
}

}  // namespace
