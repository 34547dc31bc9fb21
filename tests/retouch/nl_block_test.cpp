// The non-local denoise of one level block: the flags byte's parameter rules, the flat-window shortcut, one window's
// rebuild, the walk over a block whose margins are narrower than the windows reach, and the edge-line fix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "portiva/retouch_kernels.h"
#include "tests/retouch/level_block.h"

namespace {

using Level = retouch_test::LevelBlock;

// A strength mask of one value, one pixel per level sample, with its four-pixel margin.
struct Strength {
  // Four pixels are added on each side, so 40 x 24 samples at scale 1 need 48 x 32 pixels. The
  // margin holds the same value as the inside, so windows that overlap the border get the same
  // strength.
  Strength(int32_t w, int32_t h, uint8_t value, int32_t scale = 1)
      : pixels(static_cast<size_t>(w / scale + 8) * (h / scale + 8), value) {
    // Points at the corner of the margin, not at the first valid pixel; rcMargin tells the filter
    // how far in that one lies. The pointer refers to this object's own vector, so the object must
    // outlive the filter call.
    mask.pu8Data = pixels.data();
    mask.i32Width = w / scale + 8;
    mask.i32Height = h / scale + 8;
    mask.i32Pitch = mask.i32Width;
    mask.rcMargin = {4, 4, 4, 4};
    mask.i32ScaleX = mask.i32ScaleY = scale;
  }
  std::vector<uint8_t> pixels;
  MR31FltWeightMask mask{};
};

// Fills the margin as well as the valid samples, so windows that reach outside see the same kind
// of noise. The standard leaves the distribution's exact numbers to the library, so tests compare
// results with each other or with a measured variance, not with fixed bytes.
void FillNoise(Level& level, int32_t base, int32_t amplitude, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> noise(-amplitude, amplitude);
  for (auto& s : level.samples) s = static_cast<uint8_t>(std::clamp(base + noise(random), 0, 255));
}

// Mean of the squares minus the square of the mean, over the valid samples only. The margin is
// left out.
double ValidVariance(Level& level) {
  double sum = 0, squares = 0;
  const int32_t n = level.Valid(0) * level.Valid(1);
  for (int32_t y = 0; y < level.Valid(1); ++y) {
    for (int32_t x = 0; x < level.Valid(0); ++x) {
      sum += level.At(x, y);
      squares += level.At(x, y) * level.At(x, y);
    }
  }
  return squares / n - (sum / n) * (sum / n);
}

class EdgeLineFix : public ::testing::Test {
 protected:
  // The switch is set through a null handle, not on an object of the test, so it has to be turned
  // off again for the tests that expect it off. TearDown also runs when an ASSERT has ended the
  // test early.
  void TearDown() override { QMR_EnableEdgeLineFix(nullptr, 0); }
};

TEST(NLBlock, WidenSums) {
  std::vector<uint32_t> wide(2);
  // The narrow sums share the storage of the wide ones and fill its first half. Widening has to
  // start at the last element: writing wide[0] first would overwrite narrow[1] before it is read.
  auto* narrow = reinterpret_cast<uint16_t*>(wide.data());
  narrow[0] = 1;
  narrow[1] = 65535;
  MR31WidenSum_U16_U32(wide.data(), 2);
  EXPECT_EQ(wide[0], 1u);
  EXPECT_EQ(wide[1], 65535u);
  std::vector<int32_t> signed_wide(1);
  *reinterpret_cast<int16_t*>(signed_wide.data()) = -1;
  MR31WidenSum_I16_I32(signed_wide.data(), 1);
  // Needs sign extension; zero extension would give 65535.
  EXPECT_EQ(signed_wide[0], -1);
}

TEST(NLBlock, ShortcutPullsFlatWindowsToTheirMean) {
  std::vector<uint8_t> window(8 * 8, 100);
  std::vector<uint8_t> out = window;
  EXPECT_EQ(MR31PreFilter(out.data(), 8, window.data(), 8, 8, nullptr, 0, 0, MR31_TYPE_U8, 16), 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 100; }));
  // Mean 100 with one sample at 110 in the cell: keep 128 lands halfway.
  window.assign(64, 100);
  window[9] = 110;
  // Balances the 110 above, so the mean stays exactly 100.
  window[54] = 90;
  out = window;
  // The same V of 12,800 worked out below is under 4096 x 16 = 65,536 here, so the window counts
  // as flat.
  EXPECT_EQ(MR31PreFilter(out.data(), 8, window.data(), 8, 8, nullptr, 0, 128, MR31_TYPE_U8, 16), 1);
  EXPECT_EQ(out[9], 105);
  EXPECT_EQ(out[54], 95);
  // V = 64 * 200 - 0 = 12,800 is above 4096 x 1: not flat enough.
  EXPECT_EQ(MR31PreFilter(out.data(), 8, window.data(), 8, 8, nullptr, 0, 128, MR31_TYPE_U8, 1), 0);
}

TEST(NLBlock, WindowOfUnlikeNeighboursRebuildsItself) {
  // Columns alternate 0 and 255: the horizontal and vertical neighbours are as far as can be and drop; the diagonal
  // ones are equal to the window and keep it as it was.
  // The cell at (4, 4) with its window and a search margin of 3 around it.
  constexpr int32_t kSide = 16;
  std::vector<uint8_t> area(kSide * kSide);
  for (int32_t y = 0; y < kSide; ++y) {
    // A checkerboard: a shift by one sample along a row or column flips every sample, while a
    // shift by one along both leaves it equal.
    for (int32_t x = 0; x < kSide; ++x) area[y * kSide + x] = ((x + y) & 1) != 0 ? 255 : 0;
  }
  // Starts as a copy, so the comparison with the whole area also catches writes outside the 8 x 8
  // cell.
  std::vector<uint8_t> out(area);
  MR31NLTable table{};
  ASSERT_EQ(MR31CreateNLTable(nullptr, &table), 0);
  std::vector<uint8_t> work(4096);
  for (const int32_t strength : {1, 16, 255}) {
    MR31NL_OneBlock(&area[4 * kSide + 4], kSide, &out[4 * kSide + 4], kSide, MR31_TYPE_U8, 8, 2, 1, 0, strength, 40,
                    &table, work.data(), 4096);
    EXPECT_EQ(out, area) << strength;
  }
  MR31ReleaseNLTable(nullptr, &table);
}

TEST(NLBlock, FlagsPickTheSearch) {
  struct Case {
    uint32_t flags;
    int32_t plane;
    int32_t level;
    MR31NLParam expected;  // keep, unit, X, step, Z, R, Wk
  };
  // In these rows levels 0 and 1 step by 8 samples and levels 2 to 4 by 4. X also depends on the
  // level: flags 0x14 take 20 at level 0 and 40 at level 3.
  const Case cases[] = {
      {0x14, 0, 0, {64, 256, 20, 8, 0, 1, 2, nullptr}}, {0x10, 0, 4, {64, 256, 80, 4, 0, 3, 0, nullptr}},
      {0x19, 0, 1, {64, 256, 40, 8, 8, 0, 0, nullptr}}, {0x12, 0, 2, {64, 256, 2, 4, 0, 1, 0, nullptr}},
      {0x10, 1, 0, {64, 256, 20, 8, 0, 3, 0, nullptr}}, {0x11, 2, 1, {64, 256, 40, 8, 2, 3, 0, nullptr}},
      {0x14, 0, 3, {64, 256, 40, 4, 0, 1, 2, nullptr}},
  };
  for (const auto& c : cases) {
    Level original(40, 24, 8);
    FillNoise(original, 140, 12, c.flags + 7u * static_cast<uint32_t>(c.level));
    // Each copy owns its samples, so filtering one in place leaves the original and the other copy
    // as they were.
    Level by_flags(original);
    Level by_param(original);
    Strength strength(40, 24, 200);
    const MR31FltLevelParam level{64, 256, c.plane, c.level, c.flags, nullptr, {nullptr, nullptr}};
    ASSERT_EQ(MR31Flt_Block(nullptr, &by_flags.block, &strength.mask, &level, &by_flags.block), 0);
    ASSERT_EQ(MR31FLT_NL(nullptr, &by_param.block, &strength.mask, &c.expected, &by_param.block), 0);
    EXPECT_EQ(by_flags.samples, by_param.samples) << std::hex << c.flags << " level " << c.level;
    // Without this check the test would also pass if neither call filtered anything.
    EXPECT_NE(by_flags.samples, original.samples) << std::hex << c.flags << " level " << c.level;
  }
}

TEST(NLBlock, UnfilteredLevels) {
  Level level(32, 32, 8);
  FillNoise(level, 120, 20, 3);
  const std::vector<uint8_t> before = level.samples;
  Strength strength(32, 32, 255);
  // Keep equals the unit, 256 of 256, so all the detail stays and the level is left alone.
  MR31FltLevelParam param{256, 256, 0, 0, 0x10, nullptr, {nullptr, nullptr}};
  EXPECT_EQ(MR31Flt_Block(nullptr, &level.block, &strength.mask, &param, &level.block), 0);
  param.i32Keep = 0;
  // Keep is now 0, which would remove detail, but flags of 0 choose no filter.
  param.u32Flags = 0;
  EXPECT_EQ(MR31Flt_Block(nullptr, &level.block, &strength.mask, &param, &level.block), 0);
  param.u32Flags = 0x0F;
  EXPECT_EQ(MR31Flt_Block(nullptr, &level.block, &strength.mask, &param, &level.block), -800);
  // A zero strength mask skips every window.
  Strength none(32, 32, 0);
  param.u32Flags = 0x10;
  EXPECT_EQ(MR31Flt_Block(nullptr, &level.block, &none.mask, &param, &level.block), 0);
  // One comparison covers all four calls, the rejected flags included, since none of them may
  // write.
  EXPECT_EQ(level.samples, before);
}

TEST_F(EdgeLineFix, NoiseIsCalmedAndFlatStaysFlat) {
  QMR_EnableEdgeLineFix(nullptr, 1);
  for (const uint32_t flags : {0x10u, 0x14u, 0x19u}) {
    // Margins of 2 samples: the outer windows reach past the block on every side.
    Level noisy(48, 40, 2);
    FillNoise(noisy, 150, 10, flags);
    const double before = ValidVariance(noisy);
    Strength strength(48, 40, 255);
    const MR31FltLevelParam param{0, 256, 0, 1, flags, nullptr, {nullptr, nullptr}};
    ASSERT_EQ(MR31Flt_Block(nullptr, &noisy.block, &strength.mask, &param, &noisy.block), 0);
    // Even noise of -10 to 10 has a variance of (21 * 21 - 1) / 12, about 37, so the result has to
    // fall to about 22 or less.
    EXPECT_LT(ValidVariance(noisy), 0.6 * before) << std::hex << flags;

    Level flat(48, 40, 2);
    // The margin is filled too, so nothing but 90 can enter a window and any rounding loss in the
    // rebuild would show.
    std::fill(flat.samples.begin(), flat.samples.end(), 90);
    ASSERT_EQ(MR31Flt_Block(nullptr, &flat.block, &strength.mask, &param, &flat.block), 0);
    EXPECT_TRUE(std::all_of(flat.samples.begin(), flat.samples.end(), [](uint8_t v) { return v == 90; }));
  }
}

TEST_F(EdgeLineFix, InPlaceEqualsSeparateOutput) {
  QMR_EnableEdgeLineFix(nullptr, 1);
  for (const int32_t level_index : {0, 2}) {
    // Neither 36 nor 28 is a multiple of 8, so the last windows of a row and a column do not line
    // up with whole blocks.
    Level in_place(36, 28, 8);
    FillNoise(in_place, 128, 16, 11u + static_cast<uint32_t>(level_index));
    Level source(in_place);
    Level separate(36, 28, 8);
    Strength strength(36, 28, 180);
    const MR31FltLevelParam param{32, 256, 0, level_index, 0x10, nullptr, {nullptr, nullptr}};
    // In place, later windows must still compare against unfiltered neighbours. Reading samples
    // already written would make this result differ from the separate one.
    ASSERT_EQ(MR31Flt_Block(nullptr, &in_place.block, &strength.mask, &param, &in_place.block), 0);
    ASSERT_EQ(MR31Flt_Block(nullptr, &source.block, &strength.mask, &param, &separate.block), 0);
    // Only valid samples are compared, because the margin of the separate block was never filled
    // from the source.
    for (int32_t y = 0; y < 28; ++y) {
      for (int32_t x = 0; x < 36; ++x) ASSERT_EQ(in_place.At(x, y), separate.At(x, y)) << x << "," << y;
    }
  }
}

TEST_F(EdgeLineFix, SignedDetailIsCalmed) {
  QMR_EnableEdgeLineFix(nullptr, 1);
  Level detail(32, 32, 4, MR31_TYPE_S8);
  FillNoise(detail, 128, 20, 5);
  // Turns 108..148 into signed detail of -20..20, kept as two's complement bytes in the unsigned
  // storage.
  for (auto& s : detail.samples) s = static_cast<uint8_t>(static_cast<int8_t>(s - 128));
  // Detail is centred on zero, so the plain sum of squares measures it. The cast matters: the byte
  // 0xFF has to count as -1, not as 255.
  const auto energy = [&] {
    double e = 0;
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < 32; ++x) e += static_cast<int8_t>(detail.At(x, y)) * static_cast<int8_t>(detail.At(x, y));
    }
    return e;
  };
  const double before = energy();
  Strength strength(32, 32, 255);
  const MR31FltLevelParam param{0, 256, 1, 0, 0x10, nullptr, {nullptr, nullptr}};
  ASSERT_EQ(MR31Flt_Block(nullptr, &detail.block, &strength.mask, &param, &detail.block), 0);
  EXPECT_LT(energy(), 0.6 * before);
}

}  // namespace
