// The tone filters of the coarse luma level: the lift and table rules under a full mask, the mask's placement on
// the block (also with cells larger than the margins), the mask's edges, a separate output and a short pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "portiva/memory.h"
#include "portiva/retouch_kernels.h"
#include "tests/retouch/level_block.h"

namespace {

// Level blocks of one value.
struct Level : retouch_test::LevelBlock {
  Level(int32_t w, int32_t h, int32_t margin, uint8_t value) : LevelBlock(w, h, margin, MR31_TYPE_U8, value) {}
};

struct Mask {
  Mask(int32_t w, int32_t h, uint8_t value, MR31Rect valid) : pixels(static_cast<size_t>(w) * h, value) {
    mask = {pixels.data(), w, w, h, valid};
  }
  std::vector<uint8_t> pixels;
  MR31Mask mask{};
};

TEST(CoarseTone, WhiteLiftsMidTonesAndKeepsTheEnds) {
  Level level(8, 4, 2, 128);
  level.samples[0] = 0;
  level.samples[level.samples.size() - 1] = 255;
  Mask mask(20, 20, 255, {4, 4, 12, 8});
  ASSERT_EQ(MR31Flt_Block_White(nullptr, &level.block, &mask.mask, 1, 192, &level.block), 0);
  // k = (192 * 4096 * 255) >> 20 = 191.
  EXPECT_EQ(level.At(3, 2), 175);
  EXPECT_EQ(level.samples[0], 0);
  EXPECT_EQ(level.samples.back(), 255);
}

TEST(CoarseTone, TableUnderTheMask) {
  std::array<uint8_t, 256> table{};
  for (int32_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 2);
  std::vector<uint8_t> block(4 * 4, 100);
  Mask full(4, 4, 255, {0, 0, 4, 4});
  MR31MaskExpandToBlock(block.data(), 4, &full.mask, 1, table.data());
  // The corner cell at the mask's right and bottom edges keeps its sample; every other one moves to T[100].
  for (size_t i = 0; i + 1 < block.size(); ++i) EXPECT_EQ(block[i], 50) << i;
  EXPECT_EQ(block.back(), 100);
  std::vector<uint8_t> untouched(4 * 4, 100);
  Mask none(4, 4, 0, {0, 0, 4, 4});
  MR31MaskExpandToBlock(untouched.data(), 4, &none.mask, 1, table.data());
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t v) { return v == 100; }));
}

TEST(CoarseTone, CellsLargerThanTheMarginsStillCoverTheValidArea) {
  // 16 samples a mask pixel over margins of 8: the band (2..5, 1..3) lands on the valid origin, and every valid
  // sample of a uniformly masked band is lifted alike.
  for (const int32_t s : {4, 16}) {
    Level level(3 * s, 2 * s, 8, 120);
    Mask mask(10, 6, 255, {2, 1, 5, 3});
    ASSERT_EQ(MR31Flt_Block_White(nullptr, &level.block, &mask.mask, s, 128, &level.block), 0);
    const uint8_t lifted = level.At(0, 0);
    EXPECT_GT(lifted, 120);
    for (int32_t y = 0; y < 2 * s; ++y) {
      for (int32_t x = 0; x < 3 * s; ++x) ASSERT_EQ(level.At(x, y), lifted) << s << ": " << x << "," << y;
    }
  }
}

TEST(CoarseTone, MaskRampGivesASmoothRamp) {
  // A mask rising by 32 per pixel across the band: the enlarged weight rises every sample, without steps at cells.
  constexpr int32_t kScale = 8;
  Level level(4 * kScale, kScale, 8, 128);
  Mask mask(8, 3, 0, {2, 1, 6, 2});
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 8; ++x) mask.pixels[static_cast<size_t>(y * 8 + x)] = static_cast<uint8_t>(32 * x);
  }
  ASSERT_EQ(MR31Flt_Block_White(nullptr, &level.block, &mask.mask, kScale, 256, &level.block), 0);
  for (int32_t x = 1; x < 4 * kScale; ++x) {
    const int32_t rise = level.At(x, 3) - level.At(x - 1, 3);
    EXPECT_GE(rise, 0) << x;
    EXPECT_LE(rise, 2) << x;
  }
}

TEST(CoarseTone, SeparateOutputGetsTheWholeBlock) {
  Level in(16, 8, 4, 90);
  Level out(16, 8, 4, 0);
  Mask mask(8, 8, 0, {2, 2, 6, 4});
  ASSERT_EQ(MR31Flt_Block_Contrast(nullptr, &in.block, &mask.mask, 4, 128, 120, &out.block), 0);
  EXPECT_EQ(out.samples, in.samples);
}

TEST(CoarseTone, DarkeningAndItsShortPool) {
  Level level(16, 16, 4, 150);
  Mask mask(12, 12, 255, {4, 4, 8, 8});
  ASSERT_EQ(MR31Flt_Block_Black(nullptr, &level.block, &mask.mask, 4, 128, &level.block), 0);
  EXPECT_LT(level.At(8, 8), 150);

  // A pool too small for the curves: -201 and the block as it was.
  std::vector<uint8_t> room(300);
  hMemMgr pool = MMemMgrCreate(room.data(), static_cast<uint32_t>(room.size()));
  ASSERT_NE(pool, nullptr);
  Level other(16, 16, 4, 150);
  EXPECT_EQ(MR31Flt_Block_Black(pool, &other.block, &mask.mask, 4, 128, &other.block), -201);
  EXPECT_TRUE(std::all_of(other.samples.begin(), other.samples.end(), [](uint8_t v) { return v == 150; }));
  MMemMgrDestroy(pool);
}

TEST(CoarseTone, FoundationMovesTowardItsLuma) {
  Level level(16, 16, 4, 150);
  Mask mask(12, 12, 255, {4, 4, 8, 8});
  ASSERT_EQ(MR31Flt_Block_FoundationY(nullptr, &level.block, &mask.mask, 4, 128, 110, 150, &level.block), 0);
  EXPECT_LT(level.At(8, 8), 150);
  EXPECT_GT(level.At(8, 8), 110);
}

}  // namespace
