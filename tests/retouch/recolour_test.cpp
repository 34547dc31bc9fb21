// The ruddy tint and foundation colour of one recolour band, worked out by hand on flat pictures: the chroma moves
// by the mask's weight, luma and unmasked chroma never change, and the record's errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

constexpr int kSide = 32;
constexpr int kScale = 4;
constexpr int kMaskSide = kSide / kScale;

// A flat NV21 picture and a work-scale mask of one value.
struct Picture {
  std::vector<uint8_t> y, vu, mask_bytes;
  MR31Img image{};
  MR31Mask mask{};
  Picture(uint8_t u, uint8_t v, uint8_t mask_value, uint32_t format = MR31_FMT_YUV420VU)
      : y(kSide * kSide, 120), vu(kSide * kSide / 2), mask_bytes(kMaskSide * kMaskSide, mask_value) {
    const bool v_first = format == MR31_FMT_YUV420VU;
    for (size_t i = 0; i < vu.size(); i += 2) {
      vu[i] = v_first ? v : u;
      vu[i + 1] = v_first ? u : v;
    }
    image = retouch_test::TwoPlanes(format, kSide, kSide, y.data(), vu.data());
    mask.pu8Data = mask_bytes.data();
    mask.i32Pitch = mask.i32Width = mask.i32Height = kMaskSide;
    mask.rcValid = {0, 0, kMaskSide, kMaskSide};
  }
  uint8_t U(int cx, int cy) const { return vu[static_cast<size_t>(cy * kSide + 2 * cx + 1)]; }
  uint8_t V(int cx, int cy) const { return vu[static_cast<size_t>(cy * kSide + 2 * cx)]; }
};

MR31ReColorBandArg Band(Picture& p, int32_t ruddy, int32_t foundation, uint32_t colour) {
  return MR31ReColorBandArg{nullptr, 0, 0, kSide, kSide, &p.image, &p.mask, colour, kScale, ruddy, foundation, 1};
}

struct Case {
  int32_t ruddy, foundation;
  uint32_t colour;  // Y << 16 | U << 8 | V
  uint8_t u, v, want_u, want_v;
};

TEST(Recolour, SureSkinMovesAsWorkedOutByHand) {
  const Case cases[] = {
      {102, 0, 0, 100, 160, 104, 161},        // ruddy 50: r = 101
      {102, 0, 0, 128, 128, 128, 128},        // neutral chroma has no tint to gain
      {204, 0, 0, 128, 200, 128, 204},        // ruddy 100: V + 5 is capped to 4
      {204, 0, 0, 20, 128, 29, 128},          // U rises by at most 9
      {0, 41, 0x806496, 140, 150, 133, 150},  // foundation 100, its U 100 and V 150
      {0, 8, 0x80FF00, 128, 128, 130, 124},   // foundation 1 pulls a little toward U 255, V 0
      {INT32_MAX, 0, 0, 100, 160, 109, 164},  // an unclamped ruddy level still takes the capped steps
  };
  for (const Case& c : cases) {
    Picture p(c.u, c.v, 255);
    MR31ReColorBandArg band = Band(p, c.ruddy, c.foundation, c.colour);
    EXPECT_EQ(MR31ReColorBandJob(&band), 0);
    EXPECT_EQ(band.lResult, 0);
    EXPECT_EQ(p.U(5, 5), c.want_u) << c.ruddy << " " << c.foundation;
    EXPECT_EQ(p.V(5, 5), c.want_v) << c.ruddy << " " << c.foundation;
    EXPECT_EQ(p.U(kSide / 2 - 1, kSide / 2 - 1), c.want_u) << "last row and column";
    for (uint8_t luma : p.y) ASSERT_EQ(luma, 120);
  }
}

TEST(Recolour, ZeroWeightAndZeroLevelsChangeNothing) {
  Picture unmasked(100, 160, 0);
  const std::vector<uint8_t> before = unmasked.vu;
  MR31ReColorBandArg band = Band(unmasked, 204, 41, 0x806496);
  EXPECT_EQ(MR31ReColorBandJob(&band), 0);
  EXPECT_EQ(unmasked.vu, before);

  Picture masked(100, 160, 255);
  MR31ReColorBandArg idle = Band(masked, 0, 0, 0x806496);
  idle.pImage = nullptr;  // nothing is read
  EXPECT_EQ(MR31ReColorBandJob(&idle), 0);
  EXPECT_EQ(idle.lResult, 0);
}

TEST(Recolour, TheMaskEdgeFadesBilinearlyAndOnlyTheBandChanges) {
  Picture p(100, 200, 0);
  // Skin in the left half of the mask: the tint fades over the cell that crosses its edge.
  for (int my = 0; my < kMaskSide; ++my) {
    for (int mx = 0; mx < kMaskSide / 2; ++mx) p.mask_bytes[static_cast<size_t>(my * kMaskSide + mx)] = 255;
  }
  MR31ReColorBandArg band = Band(p, 204, 0, 0);
  band.lY0 = 8;
  band.lY1 = 24;
  EXPECT_EQ(MR31ReColorBandJob(&band), 0);
  EXPECT_EQ(p.V(2, 6), 204);   // inside
  EXPECT_EQ(p.V(7, 6), 202);   // the last sure column: its cell blends with the unmasked one by half
  EXPECT_EQ(p.V(8, 6), 200);   // outside
  EXPECT_EQ(p.V(2, 2), 200);   // above the band (chroma rows 4..11 belong to it)
  EXPECT_EQ(p.V(2, 12), 200);  // below it
}

TEST(Recolour, PackedPairsTakeTheWeightOfTheirOwnPixel) {
  std::vector<uint8_t> packed(kSide * kSide * 2);
  for (size_t i = 0; i < packed.size(); i += 4) {
    packed[i] = packed[i + 2] = 120;
    packed[i + 1] = 100;
    packed[i + 3] = 160;
  }
  Picture p(0, 0, 255);
  p.image = retouch_test::Buffer(MR31_FMT_YUYV, kSide, kSide, kSide * 2, packed.data());
  MR31ReColorBandArg band = Band(p, 102, 0, 0);
  EXPECT_EQ(MR31ReColorBandJob(&band), 0);
  EXPECT_EQ(packed[1], 104);
  EXPECT_EQ(packed[3], 161);
  EXPECT_EQ(packed[0], 120);
  EXPECT_EQ(packed[2], 120);
}

TEST(Recolour, Errors) {
  EXPECT_EQ(MR31ReColorBandJob(nullptr), 0);
  Picture p(100, 160, 255);
  MR31ReColorBandArg empty = Band(p, 102, 0, 0);
  empty.lY1 = empty.lY0;
  MR31ReColorBandJob(&empty);
  EXPECT_EQ(empty.lResult, -2);
  MR31ReColorBandArg narrow = Band(p, 102, 0, 0);
  narrow.lX1 = 0;
  MR31ReColorBandJob(&narrow);
  EXPECT_EQ(narrow.lResult, -2);
  const std::vector<uint8_t> before = p.vu;
  p.image.u32Format = MR31_FMT_YUV422LP;
  MR31ReColorBandArg other = Band(p, 102, 0, 0);
  MR31ReColorBandJob(&other);
  EXPECT_EQ(other.lResult, -101);
  EXPECT_EQ(p.vu, before);
}

}  // namespace
