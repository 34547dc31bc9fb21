// Block records, mirror fill, channel access and the block kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "portiva/retouch_kit.h"

namespace {

TEST(Blocks, InitKeepsACallersBuffer) {
  MR31B block{};
  ASSERT_EQ(MR31B_Init_Ex(nullptr, &block, 0x10, 5, 3), 0);
  EXPECT_EQ(block.i32Pitch, 8);
  EXPECT_EQ(static_cast<uint8_t*>(block.pData)[8 * 3 - 1], 0);  // cleared
  void* data = block.pData;
  EXPECT_EQ(MR31B_Init_Ex(nullptr, &block, 0x10, 9, 9), 0);
  EXPECT_EQ(block.pData, data);
  EXPECT_EQ(block.i32Pitch, 8);
  MR31B_Release(nullptr, &block);
  EXPECT_EQ(block.pData, nullptr);

  MR31CB placed{};
  const MR31Rect margins = {8, 8, 8, 8};
  const int32_t size[2] = {16, 16};
  ASSERT_EQ(MR31CB_Init_Ex(nullptr, &placed, 0x10, &margins, size, 64, 64), 0);
  placed.i32X = 16;
  placed.i32Y = 16;
  MR31CB_OffSetValidRect(&placed, 10, 16);
  EXPECT_EQ(placed.rcExt.left, 2);
  EXPECT_EQ(placed.i32Width, 32);
  MR31CB_Release(nullptr, &placed);
}

// One row of a block: `valid` columns hold 10, 20, 30, ...; everything else 0.
std::vector<uint8_t> FilledRow(int32_t width, int32_t left, int32_t right) {
  std::vector<uint8_t> row(static_cast<size_t>(width), 0);
  for (int32_t x = left; x < right; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>(10 * (x - left + 1));
  return row;
}

TEST(MirrorFill, ReflectsWithoutRepeatingTheEdge) {
  // A plane 3 samples wide in a block 13 wide with left margin 2: columns 0, 1 take 4, 3; the right pass stops at
  // xlimit 8, filling 5..7 from 3, 2 and (through the left pass) 1; 8..12 keep their contents.
  std::vector<uint8_t> row = FilledRow(13, 2, 5);
  row[10] = 99;
  MR31Rect valid = {2, 0, 5, 1};
  MR31MirrorFill(row.data(), 13, 1, 13, 0x10, &valid);
  const uint8_t expected[] = {30, 20, 10, 20, 30, 20, 10, 20, 0, 0, 99, 0, 0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(row[i], expected[i]) << i;

  // Two-byte samples are left alone.
  std::vector<uint8_t> wide = FilledRow(13, 2, 5);
  MR31MirrorFill(wide.data(), 13, 1, 13, 0x20, &valid);
  EXPECT_EQ(wide[0], 0);

  // Margins wider than the block reflect no further than its edge (no read outside).
  std::vector<uint8_t> small = FilledRow(4, 3, 4);
  valid = {3, 0, 4, 1};
  MR31MirrorFill(small.data(), 4, 1, 4, 0x10, &valid);
  EXPECT_EQ(small[0], 10);

  // A corner: the top rows take the doubly reflected rows 2 and 1 of the plane.
  std::vector<uint8_t> block(6 * 6, 0);
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x) block[y * 6 + x] = static_cast<uint8_t>(10 * y + x);
  }
  valid = {2, 2, 6, 6};
  MR31MirrorFill(block.data(), 6, 6, 6, 0x10, &valid);
  EXPECT_EQ(block[0 * 6 + 0], 44);  // row 4, column 4
  EXPECT_EQ(block[1 * 6 + 1], 33);
  EXPECT_EQ(block[0 * 6 + 3], 43);
}

TEST(ChannelAccess, LoadThenStoreIsTheIdentity) {
  std::mt19937 random(3);
  std::vector<uint8_t> image(64 * 4);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  const std::vector<uint8_t> original = image;
  std::vector<uint8_t> y(32 * 4), u(16 * 4), v(16 * 4);
  using Access =
      void (*)(uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, uint32_t);
  for (Access access :
       {MR31AccessChannel_YC1YC2, MR31AccessChannel_C1YC2Y, MR31AccessChannel_Y1VY0U, MR31AccessChannel_Y8C44}) {
    access(image.data(), 64, y.data(), 32, u.data(), 16, v.data(), 16, 32, 4, 1);
    access(image.data(), 64, y.data(), 32, u.data(), 16, v.data(), 16, 32, 4, 0);
    EXPECT_EQ(image, original);
  }
  // Tiles of any width: an odd last pixel moves with its pair's chroma, the byte beyond the width stays.
  uint8_t odd[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t oy[3] = {}, ou[2] = {}, ov[2] = {};
  MR31AccessChannel_YC1YC2(odd, 8, oy, 3, ou, 2, ov, 2, 3, 1, 1);
  EXPECT_EQ(oy[2], 5);
  EXPECT_EQ(ou[1], 6);
  oy[2] = 50;
  MR31AccessChannel_YC1YC2(odd, 8, oy, 3, ou, 2, ov, 2, 3, 1, 0);
  EXPECT_EQ(odd[4], 50);
  EXPECT_EQ(odd[6], 7);  // the luma of pixel 3 lies beyond the width

  const uint8_t pair[4] = {10, 20, 30, 40};
  uint8_t py[2], pu[1], pv[1];
  MR31AccessChannel_Y1VY0U(const_cast<uint8_t*>(pair), 4, py, 2, pu, 1, pv, 1, 2, 1, 1);
  EXPECT_EQ(py[0], 30);
  EXPECT_EQ(py[1], 10);
  EXPECT_EQ(pu[0], 40);
  EXPECT_EQ(pv[0], 20);

  uint8_t rgb[3] = {250, 10, 10};
  uint8_t luma = 0;
  MR31AccessLuminChannel_RGB888(rgb, 3, &luma, 1, 1, 1, 1);
  EXPECT_EQ(luma, 82);
  MR31AccessLuminChannel_RGB888(rgb, 3, &luma, 1, 1, 1, 0);
  EXPECT_EQ(rgb[0], 250);  // unchanged luma: untouched
  luma = 255;
  MR31AccessLuminChannel_RGB888(rgb, 3, &luma, 1, 1, 1, 0);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 183);
  EXPECT_EQ(rgb[2], 183);

  uint16_t deep[3] = {16351, 16352, 0};
  uint8_t planes[3] = {};
  MR31AccessChannel_YC1C2(deep, 3, 0x2020, planes, 1, planes + 1, 1, planes + 2, 1, 0x10, 1, 1, 1);
  EXPECT_EQ(planes[0], 255);
  EXPECT_EQ(planes[1], 255);  // saturates instead of wrapping to 0
  MR31AccessChannel_YC1C2(deep, 3, 0x2020, planes, 1, planes + 1, 1, planes + 2, 1, 0x10, 1, 1, 0);
  EXPECT_EQ(deep[0], 16320);
  EXPECT_EQ(MR31AccessChannel(image.data(), 64, y.data(), 32, 8, 2, 2, 0, 0x40, 1), -701);
}

TEST(BlockKernels, ReduceExpandAndSaturation) {
  // A 160 impulse at an even interior sample reduces to 40; at (0, 0) the two-tap corner weighs it 1/4.
  std::vector<uint8_t> src(8 * 8, 0), dst(4 * 4, 0xEE);
  src[4 * 8 + 4] = 160;
  ASSERT_EQ(MR31ReduceBlock(nullptr, src.data(), 8, 8, 8, 0, 4, 0, 4, dst.data(), 4, 0x10), 0);
  EXPECT_EQ(dst[2 * 4 + 2], 40);
  EXPECT_EQ(dst[2 * 4 + 3], 0);
  // Odd sizes and a size of 1 keep their taps inside the source.
  const uint8_t one = 90;
  uint8_t out = 0;
  ASSERT_EQ(MR31ReduceBlock(nullptr, &one, 1, 1, 1, 0, 1, 0, 1, &out, 1, 0x10), 0);
  EXPECT_EQ(out, 90);
  EXPECT_EQ(MR31ReduceBlock(nullptr, src.data(), 8, 8, 8, 0, 4, 0, 4, dst.data(), 4, 0x110), 0);

  const uint8_t pairs[4] = {0, 1, 1, 1};  // a 2 x 2 source
  uint8_t e[16] = {};
  ASSERT_EQ(MR31ExpandBlock(e, 4, 0, 3, 0, 4, pairs, 2, 2, 2, 0x10), 0);
  EXPECT_EQ(e[1], 0);                     // (0 + 1) >> 1
  EXPECT_EQ(e[1 * 4 + 1], 0);             // the mean of two vertical means
  EXPECT_EQ(e[3 * 4 + 0], e[2 * 4 + 0]);  // the row at twice the height repeats the row above

  uint8_t fine[1] = {255};
  const uint8_t zero = 0;
  ASSERT_EQ(MR31AnalysisBlock(nullptr, fine, 1, 0, 1, 0, 1, &zero, 1, 1, 1, 0x10), 0);
  EXPECT_EQ(static_cast<int8_t>(fine[0]), 127);
  ASSERT_EQ(MR31SynthesisBlock(nullptr, fine, 1, 0, 1, 0, 1, &zero, 1, 1, 1, 0x10), 0);
  EXPECT_EQ(fine[0], 127);
}

}  // namespace

namespace {

// The kernels' definitions sample by sample, taps clamped into the source.
int ReferenceReduce(const std::vector<uint8_t>& s, int w, int h, int x, int y) {
  const auto taps = [](int k, int size, int* at, int* weight) {
    const auto in = [size](int i) { return std::clamp(i, 0, size - 1); };
    if (k == 0) {
      at[0] = in(0), at[1] = in(1), weight[0] = weight[1] = 1;
      return 2;
    }
    if (2 * k + 1 >= size) {
      at[0] = in(2 * k - 1), at[1] = in(2 * k), weight[0] = weight[1] = 1;
      return 2;
    }
    at[0] = 2 * k - 1, at[1] = 2 * k, at[2] = 2 * k + 1, weight[0] = 1, weight[1] = 2, weight[2] = 1;
    return 3;
  };
  int ax[3], wx[3], ay[3], wy[3];
  const int nx = taps(x, w, ax, wx);
  const int ny = taps(y, h, ay, wy);
  int sum = 0, total = 0;
  for (int i = 0; i < ny; ++i) {
    for (int j = 0; j < nx; ++j) {
      sum += wy[i] * wx[j] * s[ay[i] * w + ax[j]];
      total += wy[i] * wx[j];
    }
  }
  return (sum + total / 2) / total;
}

int ReferenceExpand(const std::vector<uint8_t>& s, int w, int h, int x, int y) {
  const auto at = [&](int c, int r) { return int{s[std::clamp(r, 0, h - 1) * w + std::clamp(c, 0, w - 1)]}; };
  const int c = x / 2, r = y / 2;
  const auto vertical = [&](int cc) { return y % 2 == 0 ? at(cc, r) : (at(cc, r) + at(cc, r + 1)) >> 1; };
  return x % 2 == 0 ? vertical(c) : (vertical(c) + vertical(c + 1)) >> 1;
}

TEST(BlockKernels, MatchTheirDefinitionOnRandomBlocks) {
  std::mt19937 random(11);
  for (int w : {1, 2, 3, 5, 8, 13, 40}) {
    for (int h : {1, 2, 5, 9}) {
      std::vector<uint8_t> s(static_cast<size_t>(w) * h);
      for (auto& v : s) v = static_cast<uint8_t>(random());
      const int rw = (w + 1) / 2, rh = (h + 1) / 2;
      std::vector<uint8_t> reduced(static_cast<size_t>(rw) * rh, 0xEE);
      ASSERT_EQ(MR31ReduceBlock(nullptr, s.data(), w, w, h, 0, rw, 0, rh, reduced.data(), rw, 0x10), 0);
      for (int y = 0; y < rh; ++y) {
        for (int x = 0; x < rw; ++x) {
          ASSERT_EQ(reduced[y * rw + x], ReferenceReduce(s, w, h, x, y)) << w << "x" << h << " at " << x << "," << y;
        }
      }
      const int ew = 2 * w, eh = 2 * h;
      std::vector<uint8_t> expanded(static_cast<size_t>(ew) * eh, 0xEE);
      ASSERT_EQ(MR31ExpandBlock(expanded.data(), ew, 1, ew - 1, 1, eh, s.data(), w, w, h, 0x10), 0);
      for (int y = 1; y < eh; ++y) {
        for (int x = 1; x < ew - 1; ++x) {
          ASSERT_EQ(expanded[y * ew + x], ReferenceExpand(s, w, h, x, y)) << w << "x" << h << " at " << x << "," << y;
        }
      }
      EXPECT_EQ(expanded[0], 0xEE);  // outside the region
    }
  }
}

}  // namespace
