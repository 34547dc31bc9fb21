/*
 * Tests the bilinear resizers for single planes, packed and planar YUV, and RGB. The plane resizer
 * is checked first against hand-worked positions, then serves as the reference for the luma or
 * colour channels of the other layouts. Chroma is compared with source samples directly, because
 * it is picked and not blended. Destinations are mostly prefilled with 0xEE, which reveals writes
 * to padding or after a refusal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "portiva/image_kernels.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// An 8-bit plane whose rows are padded by default, so mixing up width and pitch shows. pitch must
// be declared before data, which is sized from it.
struct Plane {
  Plane(int32_t w, int32_t h, int32_t pad = 3) : width(w), height(h), pitch(w + pad), data(pitch * h, 0xEE) {}
  uint8_t& at(int32_t x, int32_t y) { return data[y * pitch + x]; }
  int32_t width, height, pitch;
  std::vector<uint8_t> data;
};

int32_t ResizePlane(Plane& src, Plane& dst) {
  // The plane resizer needs 8 bytes of work space per destination column, which is four 16-bit
  // words.
  std::vector<uint16_t> work(4 * dst.width);
  return mcvResizeSingleComponentBilinear(work.data(), 8 * dst.width, src.data.data(), src.width, src.height, src.pitch,
                                          dst.data.data(), dst.width, dst.height, dst.pitch);
}

TEST(BilinearResize, SameSizeRepeatsTheLastButOneRowAndColumn) {
  Plane src(17, 11);
  src.data = RandomBytes(src.data.size(), 1);
  Plane dst(17, 11);
  ASSERT_EQ(ResizePlane(src, dst), 0);
  for (int32_t y = 0; y < 11; ++y) {
    for (int32_t x = 0; x < 17; ++x) {
      // Each sample blends positions k and k + 1, so k stops at size - 2. Column 16 of 17 is
      // clamped to 15 with fraction 0 and repeats that column.
      ASSERT_EQ(dst.at(x, y), src.at(x < 16 ? x : 15, y < 10 ? y : 9)) << x << "," << y;
    }
    EXPECT_EQ(dst.at(17, y), 0xEE) << "pitch padding stays";
  }
}

TEST(BilinearResize, HalvingSamplesEverySecondSourceSample) {
  Plane src(40, 30);
  src.data = RandomBytes(src.data.size(), 2);
  Plane dst(20, 15);
  ASSERT_EQ(ResizePlane(src, dst), 0);
  for (int32_t y = 0; y < 15; ++y) {
    // The step is exactly 2 and the fraction 0, so samples are copied unblended. The last column
    // reads 38, which is still within the clamp.
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(dst.at(x, y), src.at(2 * x, 2 * y));
  }
}

TEST(BilinearResize, EnlargingStretchesTheLastInterval) {
  Plane src(4, 4);
  for (int32_t y = 0; y < 4; ++y) {
    // A linear ramp makes the blend exact: a quarter step adds 4 going down and 16 going across.
    // The largest value, 48 + 192 = 240, fits a byte.
    for (int32_t x = 0; x < 4; ++x) src.at(x, y) = static_cast<uint8_t>(16 * y + 64 * x);
  }
  Plane dst(16, 16);
  ASSERT_EQ(ResizePlane(src, dst), 0);
  // Positions 0, 0.25, ..., 2.75, then 2.0, 2.25, 2.5, 2.75 again after the clamp, down and across.
  const int32_t quarters[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 8, 9, 10, 11};
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(dst.at(x, y), 4 * quarters[y] + 16 * quarters[x]) << x << "," << y;
  }
  // Truncation: halfway between 0 and 255.
  Plane edge(2, 2);
  edge.at(0, 0) = edge.at(0, 1) = 0;
  edge.at(1, 0) = edge.at(1, 1) = 255;
  Plane wide(4, 2);
  ASSERT_EQ(ResizePlane(edge, wide), 0);
  // Column 1 sits at position 0.5, where 127.5 is cut to 127 rather than rounded up.
  EXPECT_EQ(wide.at(1, 0), 127);
}

TEST(BilinearResize, RefusesBeforeItDividesOrWrites) {
  Plane src(8, 8);
  Plane dst(4, 4);
  std::vector<uint16_t> work(64);
  auto run = [&](uint16_t* w, uint32_t bytes, const uint8_t* s, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    return mcvResizeSingleComponentBilinear(w, bytes, s, sw, sh, src.pitch, dst.data.data(), dw, dh, dst.pitch);
  };
  const uint8_t* s = src.data.data();
  // Four destination columns need 32 bytes, so 31 is one too few. The next call shows that a null
  // pointer is reported ahead of a short buffer.
  EXPECT_EQ(run(work.data(), 31, s, 8, 8, 4, 4), -2);
  EXPECT_EQ(run(work.data(), 31, nullptr, 8, 8, 4, 4), -1);
  EXPECT_EQ(run(nullptr, 128, s, 8, 8, 4, 4), -1);
  EXPECT_EQ(run(work.data(), 128, s, 1, 8, 4, 4), -2) << "one column cannot be interpolated";
  EXPECT_EQ(run(work.data(), 128, s, 8, 1, 4, 4), -2);
  // The source rows hold only 11 bytes, so this width must be refused before a row is read.
  EXPECT_EQ(run(work.data(), 128, s, 40000, 8, 4, 4), -2);
  EXPECT_EQ(run(work.data(), 128, s, 8, 8, 0, 4), -2);
  EXPECT_EQ(run(work.data(), 128, s, 8, 8, -3, 4), -2);
  // No rows to produce counts as success, unlike a destination width of zero or less, which gives
  // -2.
  EXPECT_EQ(run(work.data(), 128, s, 8, 8, 4, 0), 0);
  EXPECT_EQ(run(work.data(), 128, s, 8, 8, 4, -1), 0);
  // Covers all the calls above: neither a refusal nor an empty height may touch the destination.
  EXPECT_EQ(dst.data, std::vector<uint8_t>(dst.data.size(), 0xEE));
}

// The layout members share the plane core: their luma equals the plane resizer's, their chroma is the source's.
TEST(BilinearResize, YuyvMembersPickTheMacropixelOfEachPairsFirstPixel) {
  // The odd destination width leaves a last pixel without a partner, so only three full pairs
  // carry chroma.
  const int32_t sw = 12, sh = 6, dw = 7, dh = 5;
  std::vector<uint8_t> yuyv = RandomBytes(2 * sw * sh, 3);
  Plane luma(sw, sh, 0);
  for (int32_t y = 0; y < sh; ++y) {
    // In YUYV the luma samples are the even bytes, so pixel x is at byte 2x.
    for (int32_t x = 0; x < sw; ++x) luma.at(x, y) = yuyv[y * 2 * sw + 2 * x];
  }
  Plane expected(dw, dh, 0);
  ASSERT_EQ(ResizePlane(luma, expected), 0);

  std::vector<uint16_t> work(8 * dw);
  std::vector<uint8_t> out(2 * dw * dh, 0xEE);
  ASSERT_EQ(mcvResizeYUYVToYUYVBilinear(work.data(), 16 * dw, yuyv.data(), sw, sh, 2 * sw, out.data(), dw, dh, 2 * dw),
            0);
  std::vector<uint8_t> only_y(dw * dh, 0xEE);
  ASSERT_EQ(mcvResizeYUYVToYBilinear(work.data(), 12 * dw, yuyv.data(), sw, sh, 2 * sw, only_y.data(), dw, dh, dw), 0);
  std::vector<uint8_t> y(dw * dh, 0xEE), u(3 * dh, 0xEE), v(3 * dh, 0xEE);
  // Each member has its own work size: this one takes half a row of words on top of the four rows.
  ASSERT_EQ(mcvResizeYUYVToI422HBilinearY(work.data(), 2 * (dw / 2 + 4 * dw), yuyv.data(), sw, sh, 2 * sw, y.data(),
                                          u.data(), v.data(), dw, dh, dw, 3, 3),
            0);
  // Columns 0, 2, 4, 6 start pairs at source positions 0, 3.43, 6.86, 10 -> clamped 10: source columns 0, 3, 6, 10.
  const int32_t pair_columns[3] = {0, 3, 6};
  const int32_t rows[5] = {0, 1, 2, 3, 4};  // 6 rows into 5: k = 0, 1, 2, 3, 4
  for (int32_t j = 0; j < dh; ++j) {
    for (int32_t x = 0; x < dw; ++x) {
      EXPECT_EQ(only_y[j * dw + x], expected.at(x, j));
      // Column 6 is compared only for the luma-only member; the other two work in pairs.
      if (x < 6) {
        EXPECT_EQ(out[j * 2 * dw + 2 * x], expected.at(x, j));
        EXPECT_EQ(y[j * dw + x], expected.at(x, j));
      }
    }
    EXPECT_EQ(y[j * dw + 6], 0xEE) << "odd last luma sample left as it was";
    for (int32_t n = 0; n < 3; ++n) {
      // A macropixel is 4 bytes for 2 columns. Source column 3 gives 3 / 2 = 1, so bytes 4 to 7,
      // with U at offset 1 and V at offset 3.
      const uint8_t* macro = &yuyv[rows[j] * 2 * sw + 4 * (pair_columns[n] / 2)];
      EXPECT_EQ(out[j * 2 * dw + 4 * n + 1], macro[1]);
      EXPECT_EQ(out[j * 2 * dw + 4 * n + 3], macro[3]);
      EXPECT_EQ(u[j * 3 + n], macro[1]);
      EXPECT_EQ(v[j * 3 + n], macro[3]);
    }
  }
}

TEST(BilinearResize, OneBufferMembersNeedAnEvenHeightAndNv21EqualsNv12) {
  const int32_t sw = 16, sh = 12, dw = 10, dh = 6;
  const std::vector<uint8_t> src = RandomBytes(sw * sh * 3 / 2, 4);
  std::vector<uint16_t> work(dw * 5);
  const uint32_t bytes = 2 * (4 * dw + dw / 2);
  std::vector<uint8_t> a(dw * dh * 3 / 2, 0xEE), b(a.size(), 0xEE), c(a.size(), 0xEE);
  ASSERT_EQ(mcvResizeNV21Bilinear(work.data(), bytes, src.data(), sw, sh, sw, a.data(), dw, dh, dw), 0);
  ASSERT_EQ(mcvResizeNV12Bilinear(work.data(), bytes, src.data(), sw, sh, sw, b.data(), dw, dh, dw), 0);
  // The two formats differ only in the order of U and V. Chroma pairs are copied whole, so one
  // source must give equal bytes.
  EXPECT_EQ(a, b);
  for (int32_t j = 0; j < dh / 2; ++j) {
    // Destination row 2j samples source row floor(2j * 2) = 4j: chroma row 2j; column 2n samples 3.2n.
    for (int32_t n = 0; n < dw / 2; ++n) {
      // Clearing the low bit moves to the start of a chroma pair: for n = 1, 32 / 10 = 3 becomes
      // 2.
      const int32_t column = (n * 2 * sw / dw) & ~1;
      EXPECT_EQ(a[dw * dh + j * dw + 2 * n], src[sw * sh + 2 * j * sw + column]);
      EXPECT_EQ(a[dw * dh + j * dw + 2 * n + 1], src[sw * sh + 2 * j * sw + column + 1]);
    }
  }
  ASSERT_EQ(mcvResizeI420Bilinear(work.data(), bytes, src.data(), sw, sh, sw, c.data(), dw, dh, dw), 0);
  // Only luma can be compared, because I420 keeps its chroma in separate planes.
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + dw * dh), std::vector<uint8_t>(a.begin(), a.begin() + dw * dh));
  std::vector<uint8_t> odd(dw * 7 * 3 / 2, 0xEE);
  // Chroma has one row for two luma rows, so a height of 7 is refused and the buffer stays as it
  // was.
  EXPECT_EQ(mcvResizeNV21Bilinear(work.data(), bytes, src.data(), sw, sh, sw, odd.data(), dw, 7, dw), -2);
  EXPECT_EQ(mcvResizeI420Bilinear(work.data(), bytes, src.data(), sw, sh, sw, odd.data(), dw, 7, dw), -2);
  EXPECT_EQ(odd, std::vector<uint8_t>(odd.size(), 0xEE));
}

TEST(BilinearResize, ChromaGridMembersRefuseTinyDestinationsAndMissingPlanes) {
  const int32_t sw = 8, sh = 8;
  const std::vector<uint8_t> y = RandomBytes(sw * sh, 5);
  std::vector<uint8_t> vu = RandomBytes(sw * sh / 2, 6);
  std::vector<uint16_t> work(64);
  std::vector<uint8_t> dy(64, 0xEE), du(16, 0xEE), dv(16, 0xEE);
  auto run = [&](const uint8_t* chroma, int32_t dw, int32_t dh) {
    return mcvResizeNV21ToI420Bilinear(work.data(), 128, y.data(), sw, chroma, sw, sw, sh, dy.data(), dw, du.data(), 4,
                                       dv.data(), 4, dw, dh);
  };
  EXPECT_EQ(run(nullptr, 4, 4), -1);
  EXPECT_EQ(run(vu.data(), 1, 4), -2);
  EXPECT_EQ(run(vu.data(), 4, 1), -2);
  // Must come before the successful call below, which overwrites the fill.
  EXPECT_EQ(dy, std::vector<uint8_t>(64, 0xEE));
  ASSERT_EQ(run(vu.data(), 4, 4), 0);
  // 4 x 4 chroma samples to 2 x 2: step (4 * 65536 + 1) / 2, so rows and columns 0 and 2.
  EXPECT_EQ(du[0], vu[1]);
  // NV21 stores V before U, so even chroma bytes go to the V plane and odd ones to U.
  EXPECT_EQ(dv[0], vu[0]);
  EXPECT_EQ(du[4 + 1], vu[2 * sw + 2 * 2 + 1]);
  EXPECT_EQ(dv[4 + 1], vu[2 * sw + 2 * 2]);
  // The descriptor holds non-const plane pointers, hence the cast on the const luma source.
  QSVL_OFFSCREEN src{QSVL_FMT_NV21, sw, sh, {const_cast<uint8_t*>(y.data()), vu.data()}, {sw, sw}};
  std::vector<uint8_t> packed(2 * 4 * 4, 0xEE);
  QSVL_OFFSCREEN dst{QSVL_FMT_YUYV, 4, 4, {packed.data()}, {8}};
  EXPECT_EQ(mcvResizeNV21toYUYVBilinear(nullptr, &dst, work.data(), 128), -1);
  EXPECT_EQ(mcvResizeNV21toYUYVBilinear(&src, nullptr, work.data(), 128), -1);
  // An odd source width cannot hold whole chroma pairs and gives -2. It is restored before the
  // call that should succeed.
  src.i32Width = 7;
  EXPECT_EQ(mcvResizeNV21toYUYVBilinear(&src, &dst, work.data(), 128), -2);
  EXPECT_EQ(packed, std::vector<uint8_t>(packed.size(), 0xEE));
  src.i32Width = sw;
  ASSERT_EQ(mcvResizeNV21toYUYVBilinear(&src, &dst, work.data(), 128), 0);
  std::vector<uint8_t> luma(16);
  ASSERT_EQ(mcvResizeSingleComponentBilinear(work.data(), 128, y.data(), sw, sh, sw, luma.data(), 4, 4, 4), 0);
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(packed[j * 8 + 2 * x], luma[j * 4 + x]);
    // Rows 0, 2, 4, 6 of the source, chroma rows 0..3; pairs at source columns 0 and 4.
    for (int32_t n = 0; n < 2; ++n) {
      // The order changes between the layouts: YUYV has U at byte 1 and V at byte 3, while the
      // source pair has V first.
      EXPECT_EQ(packed[j * 8 + 4 * n + 1], vu[j * sw + 4 * n + 1]);
      EXPECT_EQ(packed[j * 8 + 4 * n + 3], vu[j * sw + 4 * n]);
    }
  }
}

TEST(BilinearResize, RgbChannelsShareTheWeightsOfThePlane) {
  const int32_t sw = 9, sh = 7, dw = 13, dh = 5;
  Plane gray(sw, sh, 0);
  gray.data = RandomBytes(gray.data.size(), 7);
  std::vector<uint8_t> rgb(3 * sw * sh);
  for (size_t i = 0; i < gray.data.size(); ++i) {
    rgb[3 * i] = gray.data[i];
    // Inverting the middle channel makes a mix-up between channels visible in the outer two. It is
    // not compared itself, since truncation breaks the mirror: halfway between 0 and 255 gives 127
    // both ways, not 127 and 128.
    rgb[3 * i + 1] = static_cast<uint8_t>(255 - gray.data[i]);
    rgb[3 * i + 2] = gray.data[i];
  }
  Plane expected(dw, dh, 0);
  ASSERT_EQ(ResizePlane(gray, expected), 0);
  std::vector<uint16_t> work(8 * dw);
  std::vector<uint8_t> out(3 * dw * dh);
  ASSERT_EQ(mcvResizeRGB888Bilinear(work.data(), 16 * dw, rgb.data(), sw, sh, 3 * sw, out.data(), dw, dh, 3 * dw), 0);
  for (size_t i = 0; i < expected.data.size(); ++i) {
    EXPECT_EQ(out[3 * i], expected.data[i]);
    EXPECT_EQ(out[3 * i + 2], expected.data[i]);
  }
  // The source buffer is far smaller than this width implies, so the refusal must come before any
  // row is read.
  EXPECT_EQ(mcvResizeRGB888Bilinear(work.data(), 16 * dw, rgb.data(), 21848, sh, 3 * sw, out.data(), dw, dh, 3 * dw),
            -2);
}

}  // namespace
