// The vector form of the soften blend against the plain one: the same bytes on random rows of every start, length
// and mask shift, on every combination of the values where the 16-bit lanes come closest to overflowing, and for
// every pixel, mean and weight; the filter job against the plain rule row by row.
#include "retouch/soften/soften_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "portiva/retouch.h"

namespace portiva::retouch {
namespace {

struct Rows {
  std::vector<uint8_t> luma, mean, weight, mask;
  SoftenRow View(std::vector<uint8_t>& target, int32_t shift, int32_t x0, int32_t x1) {
    return {target.data(), mean.data(), weight.data(), mask.data(), shift, x0, x1};
  }
};

Rows RandomRows(std::mt19937& random, int32_t width) {
  const auto bytes = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random() >> 24);
    return v;
  };
  const auto size = static_cast<size_t>(width);
  return {bytes(size), bytes(size / 4 + 1), bytes(size / 4 + 1), bytes(size + 1)};
}

// Runs both forms on copies of the row and compares them byte for byte, bytes outside [x0, x1) included.
void ExpectSameBytes(Rows& rows, int32_t shift, int32_t x0, int32_t x1) {
  std::vector<uint8_t> plain = rows.luma, vector = rows.luma;
  SoftenBlendRowPlain(rows.View(plain, shift, x0, x1));
  SoftenBlendRow(rows.View(vector, shift, x0, x1));
  ASSERT_EQ(plain, vector) << "shift " << shift << " x0 " << x0 << " x1 " << x1;
}

TEST(SoftenBlend, VectorFormGivesThePlainBytesOnRandomRows) {
  std::mt19937 random(12);
  for (int32_t width : {1, 15, 31, 32, 33, 47, 64, 100, 333, 1920}) {
    Rows rows = RandomRows(random, width);
    for (int32_t shift = 0; shift <= 5; ++shift) {
      for (int32_t x0 : {0, 1, 2, 3, 5, 8}) {
        if (x0 < width) ExpectSameBytes(rows, shift, x0, width);
      }
      if (width > 3) ExpectSameBytes(rows, shift, 2, width - 3);
    }
  }
}

// Stretches of mask or weight at 0, which the vector form skips a block at a time, beside and across blocks that it
// blends, at every mask shift.
TEST(SoftenBlend, VectorFormGivesThePlainBytesWhereMaskOrWeightVanish) {
  std::mt19937 random(13);
  for (int trial = 0; trial < 50; ++trial) {
    Rows rows = RandomRows(random, 400);
    for (int run = 0; run < 6; ++run) {
      std::vector<uint8_t>& target = run % 2 == 0 ? rows.mask : rows.weight;
      const size_t start = random() % target.size();
      const size_t length = std::min<size_t>(random() % 40, target.size() - start);
      std::fill_n(target.begin() + static_cast<std::ptrdiff_t>(start), length, 0);
    }
    for (int32_t shift = 0; shift <= 5; ++shift) {
      ExpectSameBytes(rows, shift, 0, 400);
      ExpectSameBytes(rows, shift, 3, 397);
    }
  }
}

TEST(SoftenBlend, VectorFormGivesThePlainBytesAtTheExtremes) {
  constexpr uint8_t kValues[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
  constexpr int32_t kWidth = 4 * 9 * 9 * 9;  // each quarter sample a (mean, weight, mask) triple, four pixels each
  for (const uint8_t value : kValues) {
    Rows rows{std::vector<uint8_t>(kWidth, value), {}, {}, {}};
    for (const uint8_t m : kValues) {
      for (const uint8_t w : kValues) {
        for (const uint8_t a : kValues) {
          rows.mean.push_back(m);
          rows.weight.push_back(w);
          for (int i = 0; i < 4; ++i) rows.mask.push_back(a);
        }
      }
    }
    ExpectSameBytes(rows, 0, 0, kWidth);
  }
}

// Every (pixel, mean, weight) triple, under random mask bytes: one row per mean, its quarter samples walking the
// weights, each over four pixels of a run of 256 that walks the pixel values.
TEST(SoftenBlend, VectorFormGivesThePlainBytesForEveryPixelMeanAndWeight) {
  constexpr int32_t kWidth = 256 * 256;
  std::mt19937 random(14);
  for (int32_t m = 0; m < 256; ++m) {
    Rows rows{std::vector<uint8_t>(kWidth), std::vector<uint8_t>(kWidth / 4, static_cast<uint8_t>(m)),
              std::vector<uint8_t>(kWidth / 4), std::vector<uint8_t>(kWidth)};
    for (int32_t x = 0; x < kWidth; ++x) {
      rows.luma[static_cast<size_t>(x)] = static_cast<uint8_t>(x % 256);
      rows.mask[static_cast<size_t>(x)] = static_cast<uint8_t>(random() >> 24);
    }
    for (int32_t q = 0; q < kWidth / 4; ++q) rows.weight[static_cast<size_t>(q)] = static_cast<uint8_t>(q / 64);
    ExpectSameBytes(rows, 0, 0, kWidth);
  }
}

// The filter job over random planes, at every mask shift and for bands that start on any row: each luma row is
// what the plain rule gives it with the mask row of its own y >> shift (the job spreads a mask row to the quarter
// samples once for the rows that share it).
TEST(SoftenBlend, FilterJobGivesThePlainRowsAtEveryMaskShift) {
  constexpr int32_t kWidth = 203, kHeight = 70, kMaskPitch = 211, kQuarterPitch = 51;
  std::mt19937 random(15);
  const auto bytes = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random() >> 24);
    return v;
  };
  for (int32_t shift = 0; shift <= 5; ++shift) {
    for (int32_t y0 : {0, 3, 9}) {
      const std::vector<uint8_t> luma = bytes(static_cast<size_t>(kWidth) * kHeight);
      const std::vector<uint8_t> mask = bytes(static_cast<size_t>(kMaskPitch) * kHeight);
      const std::vector<uint8_t> mean = bytes(static_cast<size_t>(kQuarterPitch) * kHeight);
      const std::vector<uint8_t> weight = bytes(static_cast<size_t>(kQuarterPitch) * kHeight);
      std::vector<uint8_t> job = luma, plain = luma;
      MR31FastSoftenFilterArg arg{job.data(), kWidth, mask.data(), kMaskPitch,  kWidth,        kHeight,       shift, 0,
                                  y0,         kWidth, kHeight,     mean.data(), weight.data(), kQuarterPitch, 0};
      EXPECT_EQ(MR31FastSoftenFilterJob(&arg), 0);
      for (int32_t y = y0; y < kHeight; ++y) {
        const auto quarter = static_cast<size_t>((y - y0) >> 2) * kQuarterPitch;
        SoftenBlendRowPlain({plain.data() + static_cast<size_t>(y) * kWidth, mean.data() + quarter,
                             weight.data() + quarter, mask.data() + static_cast<size_t>(y >> shift) * kMaskPitch, shift,
                             0, kWidth});
      }
      ASSERT_EQ(job, plain) << "shift " << shift << " first row " << y0;
    }
  }
}

// The blend itself, at points worked by hand: no weight leaves the pixel, a full mask and weight take the mean.
TEST(SoftenBlend, PlainFormAtHandWorkedPoints) {
  struct Case {
    uint8_t v, m, w, a, expected;
  };
  // w 255, v 200, m 100: t = (200 + 25500 + 128) >> 8 = 100, t2 = 100; a 255: (25500 + 200 + 128) >> 8 = 100.
  // w 128, v 200, m 100: t = (25600 + 12800 + 128) >> 8 = 150, t2 = 150 + 25 = 175; a 128: (22400 + 25600 + 128)
  // >> 8 = 188.
  const Case cases[] = {
      {200, 100, 0, 255, 200}, {200, 100, 255, 0, 200}, {200, 100, 255, 255, 100}, {200, 100, 128, 128, 188}};
  for (const Case& c : cases) {
    std::vector<uint8_t> luma(4, c.v), mean(1, c.m), weight(1, c.w), mask(4, c.a);
    SoftenBlendRowPlain({luma.data(), mean.data(), weight.data(), mask.data(), 0, 0, 4});
    EXPECT_EQ(luma[0], c.expected) << int{c.v} << " " << int{c.m} << " " << int{c.w} << " " << int{c.a};
  }
}

}  // namespace
}  // namespace portiva::retouch
