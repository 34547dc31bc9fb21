/*
 * Checks the image kernels on small planes against results worked out by plain loops or by hand.
 * Random planes come from fixed seeds, so a failure repeats. Most outputs start with a marker such
 * as 0xEE, which tells a byte the kernel cleared from one it left alone. Rectangles are given as
 * left, top, right, bottom with both ends included, and the rectangle forms are checked outside
 * the rectangle as well as inside. Calls with unusable arguments must answer with a negative code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "portiva/image_kernels.h"

namespace {

// The seeds in use run from 1 to 12 without a repeat, so planes compared with each other hold
// different data.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Integral, EntriesAreSumsAboveAndLeft) {
  const uint8_t seven = 7;
  // One pixel needs a 2 x 2 table, because row 0 and column 0 are an extra border of zeros.
  // Filling it with 9 first shows that the kernel writes those zeros itself. The pitch is in
  // bytes: 8 for two words.
  uint32_t tiny[4] = {9, 9, 9, 9};
  ASSERT_EQ(mcvIntegral(&seven, 1, 1, 1, tiny, 8), 0);
  EXPECT_EQ(std::vector<uint32_t>(tiny, tiny + 4), (std::vector<uint32_t>{0, 0, 0, 7}));

  const int32_t w = 13, h = 9;
  const std::vector<uint8_t> src = RandomBytes(w * h, 1);
  std::vector<uint32_t> sums((w + 1) * (h + 1), 0xFFFFFFFF);
  ASSERT_EQ(mcvIntegral(src.data(), w, h, w, sums.data(), 4 * (w + 1)), 0);
  uint32_t total = 0;
  for (uint8_t s : src) total += s;
  EXPECT_EQ(sums.back(), total);
  for (int32_t y = 0; y <= h; ++y) {
    for (int32_t x = 0; x <= w; ++x) {
      // Entry (x, y) sums the pixels strictly above and to the left, columns 0 to x - 1 and rows 0
      // to y - 1, so the last entry is the total of the plane.
      uint32_t expected = 0;
      for (int32_t yy = 0; yy < y; ++yy) {
        for (int32_t xx = 0; xx < x; ++xx) expected += src[yy * w + xx];
      }
      ASSERT_EQ(sums[y * (w + 1) + x], expected) << x << "," << y;
    }
  }
  EXPECT_EQ(mcvIntegral(nullptr, w, h, w, sums.data(), 4 * (w + 1)), -1);
}

TEST(Integral, RectangleFormClearsEveryRowOfAWidePitch) {
  // A row of the table has w + 1 = 5 words, so a pitch of 7 leaves two words of padding.
  const int32_t w = 4, h = 4, pitch_words = 7;
  const std::vector<uint8_t> src = RandomBytes(w * h, 2);
  std::vector<uint32_t> sums(pitch_words * (h + 1), 0xABABABAB);
  const mcvRect rect{1, 1, 2, 2};
  ASSERT_EQ(mcvIntegralWithRect(src.data(), w, sums.data(), 4 * pitch_words, w, h, &rect), 0);
  auto at = [&](int32_t y, int32_t x) { return sums[y * pitch_words + x]; };
  for (int32_t y = 0; y <= h; ++y) {
    for (int32_t x = 0; x <= w; ++x) {
      uint32_t expected = 0;
      for (int32_t yy = 1; yy < y && yy <= 2; ++yy) {
        for (int32_t xx = 1; xx < x && xx <= 2; ++xx) expected += src[yy * w + xx];
      }
      // Pixels 1 to 2 feed entries 2 to 3, one further on because of the zero border. Entry (3, 3)
      // holds the sum of all four pixels, while (4, 4) must be 0: the total is not carried past
      // the rectangle.
      const bool inside = y >= 2 && y <= 3 && x >= 2 && x <= 3;
      EXPECT_EQ(at(y, x), inside ? expected : 0u) << x << "," << y;
    }
    EXPECT_EQ(at(y, w + 1), 0xABABABABu) << "the padding beyond the row is the caller's";
  }
  // The right edge is included, so 4 is one column past the last of a plane 4 wide.
  const mcvRect outside{2, 0, 4, 1};
  EXPECT_EQ(mcvIntegralWithRect(src.data(), w, sums.data(), 4 * pitch_words, w, h, &outside), -2);
}

TEST(MotionCues, DifferencesAndTheSmallerOfTwo) {
  const int32_t w = 37, h = 5;
  const std::vector<uint8_t> photo = RandomBytes(w * h, 3);
  std::vector<uint8_t> cue(w * h, 0xEE);
  ASSERT_EQ(mcvGetMotionCue(photo.data(), photo.data(), w, h, w, cue.data()), 0);
  EXPECT_EQ(cue, std::vector<uint8_t>(w * h, 0));
  EXPECT_EQ(mcvGetMotionCue(photo.data(), photo.data(), w, h, w, nullptr), -1);

  // The middle frame is passed last. From 10 to 50 is a difference of 40 and from 50 to 45 a
  // difference of 5; the smaller one is the result.
  const uint8_t f0 = 10, f1 = 50, f2 = 45;
  uint8_t out = 0;
  ASSERT_EQ(mcvDetectMotion3FrameDiffY(&f0, 1, &f2, 1, &f1, 1, 1, 1, &out, 1), 0);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(mcvDetectMotion3FrameDiffY(&f0, 1, &f2, 1, &f1, 1, 0, 1, &out, 1), -2);

  const std::vector<uint8_t> a = RandomBytes(w * h, 4), b = RandomBytes(w * h, 5), c = RandomBytes(w * h, 6);
  const int32_t out_pitch = w + 5;
  std::vector<uint8_t> whole(out_pitch * h, 0xEE), part(out_pitch * h, 0xEE);
  ASSERT_EQ(mcvDetectMotion3FrameDiffY(a.data(), w, c.data(), w, b.data(), w, w, h, whole.data(), out_pitch), 0);
  const mcvRect rect{3, 1, 20, 3};
  ASSERT_EQ(
      mcvDetectMotion3FrameDiffYWithRect(a.data(), w, c.data(), w, b.data(), w, w, h, part.data(), out_pitch, &rect),
      0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < out_pitch; ++x) {
      // Three cases: the five padding bytes of a row keep the marker, pixels in the rectangle
      // equal the full-frame result, and the other pixels are cleared to 0.
      const uint8_t expected = x >= w ? 0xEE : (x >= 3 && x <= 20 && y >= 1 && y <= 3) ? whole[y * out_pitch + x] : 0;
      ASSERT_EQ(part[y * out_pitch + x], expected) << x << "," << y;
    }
  }
}

TEST(PackedLuma, ExtractionAndHalving) {
  const int32_t w = 16, h = 4;
  const std::vector<uint8_t> yuyv = RandomBytes(2 * w * h, 7);
  std::vector<uint8_t> luma(w * h);
  EXPECT_EQ(mcvExtract_Y_From_YUYV(yuyv.data(), luma.data(), 7, h, 2 * w, w), -2);
  ASSERT_EQ(mcvExtract_Y_From_YUYV(yuyv.data(), luma.data(), w, h, 2 * w, w), 0);
  for (int32_t i = 0; i < w * h; ++i) EXPECT_EQ(luma[i], yuyv[2 * i]);

  // A group is four YUYV pixels, 8 bytes. Halving gives two luma samples and one sample of each
  // chroma per group, from every second row.
  const int32_t groups = w / 4;
  std::vector<uint8_t> y(2 * groups * 2), u(groups * 2), v(groups * 2);
  // Pitch 0 stands for packed rows: the checks below find luma rows 2 * groups apart and V rows
  // groups apart, just like the U rows whose pitch is spelled out.
  ASSERT_EQ(mcvResizeYUYVtoI422HDownSampleby2(yuyv.data(), 2 * w, w, h, y.data(), 0, u.data(), groups, v.data(), 0), 0);
  for (int32_t r = 0; r < h / 2; ++r) {
    for (int32_t g = 0; g < groups; ++g) {
      // Output row r reads source row 2r, so r = 1, g = 2 starts at byte 64 + 16 = 80. Bytes 0 and
      // 4 are the luma of the group's first and third pixels.
      const uint8_t* group = &yuyv[2 * r * 2 * w + 8 * g];
      EXPECT_EQ(y[r * 2 * groups + 2 * g], group[0]);
      EXPECT_EQ(y[r * 2 * groups + 2 * g + 1], group[4]);
      EXPECT_EQ(u[r * groups + g], group[1]);
      EXPECT_EQ(v[r * groups + g], group[3]);
    }
  }
  // The rectangle form: one luma sample per group; an odd right edge reads one group fewer.
  std::vector<uint8_t> ry(8 * 2, 0xEE), ru(8 * 2, 0xEE), rv(8 * 2, 0xEE);
  // The rectangle counts groups and output rows, not source pixels. Row 1 therefore reads source
  // row 2, and the right edge 3 yields groups 0 to 2, with group 3 left at the marker.
  const mcvRect rect{0, 1, 3, 1};
  ASSERT_EQ(mcvResizeYUYVtoI422HDownSampleby2WithRect(yuyv.data(), 2 * w, w, h, ry.data(), 8, ru.data(), 8, rv.data(),
                                                      8, &rect),
            0);
  for (int32_t g = 0; g < 4; ++g) {
    const uint8_t* group = &yuyv[2 * 2 * w + 8 * g];
    EXPECT_EQ(ry[8 + g], g < 3 ? group[0] : 0xEE) << g;
    EXPECT_EQ(ru[8 + g], g < 3 ? group[1] : 0xEE) << g;
  }
  // Sixteen pixels make groups 0 to 3, so a right edge of 4 is refused.
  const mcvRect outside{0, 0, 4, 0};
  EXPECT_EQ(mcvResizeYUYVtoI422HDownSampleby2WithRect(yuyv.data(), 2 * w, w, h, ry.data(), 8, ru.data(), 8, rv.data(),
                                                      8, &outside),
            -2);
}

TEST(BackProjection, LooksUpEachPixelAndStaysInsideAnOddPlane) {
  const int32_t w = 6, h = 5;
  std::vector<uint8_t> y = RandomBytes(w * h, 8), u = RandomBytes(w / 2 * h, 9), v = RandomBytes(w / 2 * h, 10);
  std::vector<uint32_t> histogram(8192);
  for (uint32_t i = 0; i < 8192; ++i) histogram[i] = i * 2654435761u;
  // The 16 bytes after the plane are a guard: with 5 rows, a kernel that writes rows in pairs
  // would run into them.
  std::vector<uint8_t> out(w * h + 16, 0xEE);
  QSVL_OFFSCREEN image{QSVL_FMT_I422H, w, h, {y.data(), u.data(), v.data(), out.data()}, {w, w / 2, w / 2, w}};
  // The bin takes 3 bits of luma and 5 of each chroma, 8 * 32 * 32 = 8192 entries in all. Y 200, U
  // 100, V 50 give 6 * 1024 + 12 * 32 + 6 = 6534. Chroma is halved across only, so its row is py
  // itself; the low byte of the entry is the output.
  auto expected = [&](int32_t px, int32_t py) {
    return static_cast<uint8_t>(
        histogram[(y[py * w + px] >> 5) * 1024 + (u[py * 3 + px / 2] >> 3) * 32 + (v[py * 3 + px / 2] >> 3)]);
  };
  ASSERT_EQ(mcvCalcHistBackProject_I422H(&image, histogram.data()), 0);
  for (int32_t py = 0; py < h; ++py) {
    // The full-image form looks up the top-left pixel of each 2 x 2 block and gives all four its
    // value. The rectangle form further down looks up each pixel by itself.
    for (int32_t px = 0; px < w; ++px) EXPECT_EQ(out[py * w + px], expected(px & ~1, py & ~1)) << px << "," << py;
  }
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + w * h, out.end()), std::vector<uint8_t>(16, 0xEE));
  const mcvRect rect{1, 1, 4, 2};
  ASSERT_EQ(mcvCalcHistBackProject_I422HWithRect(&image, histogram.data(), &rect), 0);
  for (int32_t py = 0; py < h; ++py) {
    for (int32_t px = 0; px < w; ++px) {
      const bool inside = px >= 1 && px <= 4 && py >= 1 && py <= 2;
      EXPECT_EQ(out[py * w + px], inside ? expected(px, py) : 0) << px << "," << py;
    }
  }
  image.u32Format = QSVL_FMT_I420;
  EXPECT_EQ(mcvCalcHistBackProject_I422H(&image, histogram.data()), -1);
}

TEST(Rotation, AQuarterTurnAndBackGivesThePlane) {
  const int32_t w = 7, h = 5;
  const std::vector<uint8_t> src = RandomBytes(w * h, 11);
  std::vector<uint8_t> turned(h * w, 0xEE), back(w * h, 0xEE);
  std::vector<const uint8_t*> rows(8);
  mcvYRotate(90, src.data(), w, w, h, turned.data(), h, h, w, rows.data());
  EXPECT_EQ(turned[0], src[(h - 1) * w]) << "clockwise: the bottom-left sample goes to the top-left";
  mcvYRotate(-90, turned.data(), h, h, w, back.data(), w, w, h, rows.data());
  EXPECT_EQ(back, src);
  std::vector<uint8_t> untouched(h * w, 0xEE);
  // A half turn is not carried out: the output keeps its marker, although the row table points
  // into src afterwards.
  mcvYRotate(180, src.data(), w, w, h, untouched.data(), h, h, w, rows.data());
  EXPECT_EQ(untouched, std::vector<uint8_t>(h * w, 0xEE));
  EXPECT_EQ(rows[2], src.data() + 2 * w);

  // Chroma pairs: 4 source rows of 6 bytes (3 pairs) into 6 output rows of 4 bytes; an odd height stops at pairs.
  const std::vector<uint8_t> uv = RandomBytes(6 * 4, 12);
  // One row more than the six the turn fills.
  std::vector<uint8_t> out(4 * 7, 0xEE);
  mcvUVRotate(90, uv.data(), 6, 6, 4, out.data(), 4, 4, 6, rows.data());
  // Output row 2j, pair k: source row 3 - 2k, bytes 2j, 2j + 1; row 2j + 1 the same of source row 2 - 2k.
  for (int32_t j = 0; j < 3; ++j) {
    // For j = 1, k = 0 the first check compares out[8] with uv[20], the start of the second pair
    // in the last source row.
    for (int32_t k = 0; k < 2; ++k) {
      EXPECT_EQ(out[2 * j * 4 + 2 * k], uv[(3 - 2 * k) * 6 + 2 * j]);
      EXPECT_EQ(out[2 * j * 4 + 2 * k + 1], uv[(3 - 2 * k) * 6 + 2 * j + 1]);
      EXPECT_EQ(out[(2 * j + 1) * 4 + 2 * k], uv[(2 - 2 * k) * 6 + 2 * j]);
    }
  }
  std::fill(out.begin(), out.end(), 0xEE);
  mcvUVRotate(-90, uv.data(), 6, 6, 4, out.data(), 4, 4, 5, rows.data());
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.end()), std::vector<uint8_t>(12, 0xEE))
      << "rows 4 and beyond of a 5-row output stay as they were";
  EXPECT_EQ(out[0], uv[1 * 6 + 3]);
}

}  // namespace
