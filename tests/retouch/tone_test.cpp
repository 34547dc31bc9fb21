// Tone curves and the still soften's per-level parameters, against values worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "portiva/retouch.h"

namespace {

using Table = std::array<uint8_t, 256>;

struct Expect {
  int index;
  int value;
};

void ExpectEntries(const Table& t, const std::vector<Expect>& cases) {
  for (const Expect& e : cases) EXPECT_EQ(t[static_cast<size_t>(e.index)], e.value) << "entry " << e.index;
}

TEST(ToneCurves, WeightZeroIsTheIdentity) {
  Table conic{}, cubic{}, level{}, offset{}, contrast{};
  QMR_GetCurveByConic(100, conic.data(), 0);
  QMR_GetCurveByCubic(100, cubic.data(), 0);
  QMR_GetTransByLevel(200, level.data(), 0);
  QMR_GetOffsetTrans(120, 100, offset.data(), 0);
  QMR_GetContrastCurve(128, 0, contrast.data());
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(conic[i], i);
    ASSERT_EQ(cubic[i], i);
    ASSERT_EQ(level[i], i);
    ASSERT_EQ(offset[i], i);
    ASSERT_EQ(contrast[i], i);
  }
}

TEST(ToneCurves, WorkedEntries) {
  Table t{};
  QMR_GetCurveByConic(0, t.data(), 256);
  ExpectEntries(t, {{0, 0}, {64, 16}, {128, 64}, {200, 156}, {255, 254}});
  QMR_GetCurveByConic(128, t.data(), 256);
  ExpectEntries(t, {{0, 0}, {32, 56}, {64, 96}, {128, 128}, {192, 160}, {255, 254}});
  QMR_GetContrastCurve(128, 256, t.data());
  ExpectEntries(t, {{0, 0}, {32, 8}, {64, 32}, {127, 127}, {128, 128}, {192, 224}, {255, 255}});
  QMR_GetTransByLevel(200, t.data(), 128);
  ExpectEntries(t, {{0, 100}, {255, 227}});
  QMR_GetOffsetTrans(120, 100, t.data(), 256);
  ExpectEntries(t, {{0, 0}, {50, 60}, {99, 118}, {100, 120}, {200, 220}, {255, 255}});
  QMR_GetOffsetTrans(100, 120, t.data(), 256);  // darkening: no steeper foot
  ExpectEntries(t, {{0, 0}, {20, 0}, {21, 1}, {255, 235}});
}

TEST(ToneCurves, CubicIsMonotoneThroughItsKnee) {
  Table t{};
  QMR_GetCurveByCubic(96, t.data(), 256);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[96], 96);
  for (int i = 1; i < 256; ++i) ASSERT_GE(t[i], t[i - 1]) << i;
}

TEST(ToneCurves, BezierTable) {
  std::array<uint32_t, 256> t{};
  ASSERT_EQ(QMR_GetBesier2_Curve(nullptr, 0, 0, 128, 128, 255, 255, t.data()), 0);
  for (uint32_t i = 0; i < 255; ++i) ASSERT_EQ(t[i], i);
  EXPECT_EQ(t[255], 254u);
  ASSERT_EQ(QMR_GetBesier2_Curve(nullptr, 0, 0, 100, 180, 255, 255, t.data()), 0);
  EXPECT_EQ(t[2], 4u);  // the later of two samples on X = 2 wins
  EXPECT_EQ(QMR_GetBesier2_Curve(nullptr, 0, 0, 1, 1, 2, 2, nullptr), -2);
  alignas(16) static uint8_t tiny[64];
  std::array<uint32_t, 256> untouched{};
  EXPECT_EQ(QMR_GetBesier2_Curve(MR31JMemMgrCreate(tiny, sizeof tiny), 0, 0, 1, 1, 2, 2, untouched.data()), -201);
  EXPECT_EQ(untouched[7], 0u);
}

TEST(CleanParam, LevelsZeroAndHundred) {
  MR31CleanParam p{};
  MR31SetDefaultCleanParam(&p, 5, 0, 0x103);
  EXPECT_EQ(p.ai32LumaStrength[0], 256);
  EXPECT_EQ(p.ai32LumaBlend[0], 0);
  EXPECT_EQ(p.ai32LumaBlend[3], 0);
  EXPECT_EQ(p.ai32DetailGain[0], 256);
  EXPECT_EQ(p.ai32DetailGain[4], 256);
  EXPECT_EQ(p.u32LumaFlags, 0x10101014u);
  MR31SetDefaultCleanParam(&p, 5, 100, 0x101);
  EXPECT_EQ(p.ai32LumaStrength[5], 1024);
  EXPECT_EQ(p.ai32LumaBlend[0], 256);
  EXPECT_EQ(p.ai32LumaBlend[1], 256);    // 70 % of 512, capped
  EXPECT_EQ(p.ai32ChromaBlend[0], 358);  // not capped
  EXPECT_EQ(p.ai32ChromaBlend[1], 409);
  EXPECT_EQ(p.ai32ChromaBlend[5], 512);
  EXPECT_EQ(p.ai32DetailGain[1], 384);
  EXPECT_EQ(p.u32LumaFlags, 0x14141400u);
  EXPECT_EQ(p.ai32Unused[2], 256);
}

// Levels come from the host unclamped: the gains of a wild one are wild but defined, and a curve weight far past
// 256 extrapolates (each entry goes to the side its curve lies on) instead of wrapping.
TEST(CleanParam, WildLevelsGiveDefinedGains) {
  MR31CleanParam p{};
  MR31SetDefaultCleanParam(&p, 5, INT32_MAX, 0x103);
  EXPECT_EQ(p.ai32LumaBlend[0], 256);
  EXPECT_EQ(p.ai32LumaBlend[4], 256);
  EXPECT_EQ(p.ai32ChromaBlend[0], 1503238552);  // 70 % of the saturated K
  EXPECT_EQ(p.ai32ChromaBlend[5], INT32_MAX);
  MR31SetDefaultCleanParam(&p, 5, -(1 << 30), 0x103);
  EXPECT_EQ(p.ai32LumaBlend[0], INT32_MIN / 2);
  EXPECT_EQ(p.ai32DetailGain[1], -1374389278);
  uint8_t table[256];
  QMR_GetContrastCurve(128, 0x7FFFFFFFu, table);
  EXPECT_EQ(table[32], 0);
  EXPECT_EQ(table[128], 128);
  EXPECT_EQ(table[192], 255);
}

TEST(CleanParam, FewLevelsMoveTheCoarsestFlags) {
  MR31CleanParam p{};
  MR31SetDefaultCleanParam(&p, 3, 50, 0x103);
  // Byte 2 becomes 16 (it was), then chroma byte 1 takes chroma byte 3.
  EXPECT_EQ(p.u32LumaFlags, 0x10101014u);
  EXPECT_EQ(p.u32ChromaFlags, 0x10101014u);
  MR31SetDefaultCleanParam(&p, 2, 50, 0x100);
  // Byte 1 becomes 20 in both; chroma byte 0 takes chroma byte 3.
  EXPECT_EQ(p.u32LumaFlags, 0x14141400u);
  EXPECT_EQ(p.u32ChromaFlags, 0x14141414u);
}

}  // namespace
