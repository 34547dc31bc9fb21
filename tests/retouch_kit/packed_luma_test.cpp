// Packed-luma pyramid kernels: luma bytes only, chroma untouched, the three layouts alike.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/retouch_kit.h"

namespace {

using Reduce = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*,
                           int32_t);
using Expand = int32_t (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t,
                           int32_t, const uint8_t*, int32_t, int32_t, int32_t);

// Both luma offsets of a layout have the same parity, so the tests can tell chroma from luma by
// the parity of a byte index alone.
struct Layout {
  Reduce reduce;
  Expand expand;
  int32_t luma_even, luma_odd;  // byte of the luma of pixels 2k and 2k + 1 in pair k
};

const Layout kLayouts[] = {{MR31ReduceYBlock_YUYV, MR31ExpandYBlock_YUYV, 0, 2},
                           {MR31ReduceYBlock_UYVY_ARM, MR31ExpandYBlock_UYVY_ARM, 1, 3},
                           {MR31ReduceYBlockEdge_Y1VY0U, MR31ExpandYBlockEdge_Y1VY0U, 2, 0}};

// Two pixels share four bytes: x / 2 picks the group, the parity of x the byte in it. Pixel 5 lies
// at 4 * 2 + 2 = 10 in the first layout and at 4 * 2 + 0 = 8 in the third.
int32_t LumaAt(const Layout& l, int32_t x) { return 4 * (x / 2) + ((x & 1) == 0 ? l.luma_even : l.luma_odd); }

TEST(PackedLuma, ReduceImpulses) {
  for (const Layout& l : kLayouts) {
    const int32_t w = 16, h = 8, pitch = 2 * w;
    // The values fit weights 1, 2, 1 over 4 on each axis. An impulse at even coordinates reaches
    // one output as 160 / 4 = 40, one at odd coordinates reaches four as 160 / 16 = 10. In the
    // corner the repeated border raises the weight to 3 / 4 per axis: 160 * 9 / 16 = 90.
    const struct {
      int32_t x, y, out_x, out_y, value, count;
    } cases[] = {{6, 4, 3, 2, 40, 1}, {7, 5, 3, 2, 10, 4}, {0, 0, 0, 0, 90, 1}};
    for (const auto& c : cases) {
      std::vector<uint8_t> image(static_cast<size_t>(pitch) * h, 0);
      for (int32_t i = 0; i < pitch * h; ++i) {
        // Nonzero chroma makes a kernel that reads the wrong byte show in the count of nonzero
        // outputs.
        if (i % 2 != l.luma_even % 2) image[i] = 77;  // chroma bytes
      }
      image[c.y * pitch + LumaAt(l, c.x)] = 160;
      const std::vector<uint8_t> before = image;
      std::vector<uint8_t> out(8 * 4, 0);
      ASSERT_EQ(l.reduce(image.data(), pitch, w, h, 0, 8, 0, 4, out.data(), 8), 0);
      EXPECT_EQ(out[c.out_y * 8 + c.out_x], c.value);
      int32_t nonzero = 0;
      for (uint8_t v : out) nonzero += v != 0;
      EXPECT_EQ(nonzero, c.count);
      EXPECT_EQ(image, before);
    }
  }
}

TEST(PackedLuma, ExpandBlendsUnderTheMask) {
  for (const Layout& l : kLayouts) {
    const int32_t w = 8, h = 6, pitch = 2 * w;
    std::vector<uint8_t> image(static_cast<size_t>(pitch) * h, 0);
    for (int32_t i = 0; i < pitch * h; ++i) {
      if (i % 2 != l.luma_even % 2) image[i] = 77;
    }
    std::vector<uint8_t> source(4 * 3, 0);
    source[1 * 4 + 2] = 200;  // half-resolution (2, 1): full resolution (4, 2)
    const uint8_t full[1] = {255};
    ASSERT_EQ(l.expand(image.data(), pitch, 0, w, 0, h, source.data(), 4, 4, 3, full, 1, 64, 64), 0);
    const auto luma = [&](int32_t x, int32_t y) { return image[y * pitch + LumaAt(l, x)]; };
    // Expansion gives 200 on the sample's own pixel, 100 midway between two samples and 50 amid
    // four. At 255 / 256 over zero these become 199.2, 99.6 and 49.8, then round to nearest.
    EXPECT_EQ(luma(4, 2), 199);
    EXPECT_EQ(luma(5, 2), 100);
    EXPECT_EQ(luma(3, 2), 100);
    EXPECT_EQ(luma(4, 3), 100);
    EXPECT_EQ(luma(5, 3), 50);
    for (int32_t i = 0; i < pitch * h; ++i) {
      if (i % 2 != l.luma_even % 2) {
        ASSERT_EQ(image[i], 77);  // chroma untouched
      }
    }
    const std::vector<uint8_t> before = image;
    const uint8_t faint[1] = {1};
    // The luma is already within 1 of the expanded source, so a weight of 1 / 256 changes it by
    // less than half a step and rounds away.
    ASSERT_EQ(l.expand(image.data(), pitch, 0, w, 0, h, source.data(), 4, 4, 3, faint, 1, 64, 64), 0);
    EXPECT_EQ(image, before);
  }
}

TEST(PackedLuma, BlockFormsClipToTheImage) {
  // An odd-sized YUYV image: the expand of a block covering it writes nothing past its last column or row.
  std::vector<uint8_t> pixels(2 * 6 * 5 + 16, 0xEE);
  MR31Img image{};
  image.i32Width = 5;
  image.i32Height = 5;
  image.u32Format = MR31_FMT_YUYV;
  image.u.buffer.i32Pitch = 12;
  image.u.buffer.pu8Data = pixels.data();
  MR31CB block{};
  const int32_t size[2] = {3, 3};
  // Three samples per axis expand to six pixels, one more than the image has.
  ASSERT_EQ(MR31CB_Init_Ex(nullptr, &block, 0x10, nullptr, size, 3, 3), 0);
  for (int32_t i = 0; i < 3 * block.i32Pitch; ++i) static_cast<uint8_t*>(block.pData)[i] = 10;
  uint8_t weights[1] = {255};
  void* mask[2] = {weights, reinterpret_cast<void*>(intptr_t{1})};
  ASSERT_EQ(MR31ExpandYBlock(&image, &block, 64, 64, mask), 0);
  // (10 * 255 + 238) / 256 = 10.9, which rounds to 11.
  EXPECT_EQ(pixels[4 * 12 + 2 * 4], 11);    // pixel (4, 4): 10 blended at 255 / 256 over 0xEE
  EXPECT_EQ(pixels[4 * 12 + 2 * 5], 0xEE);  // column 5 lies outside
  EXPECT_EQ(pixels[5 * 12], 0xEE);          // so does row 5
  EXPECT_EQ(MR31ExpandYBlock(&image, &block, 0, 64, mask), -2);
  ASSERT_EQ(MR31ReduceYBlock(nullptr, &block, &image), 0);
  image.u32Format = MR31_FMT_RGB;
  EXPECT_EQ(MR31ReduceYBlock(nullptr, &block, &image), -101);
  MR31CB_Release(nullptr, &block);
}

}  // namespace
