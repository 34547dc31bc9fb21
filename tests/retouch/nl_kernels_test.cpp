// The non-local block kernels against the worked cases: the weight table, distances, quarter balance, neighbours,
// enlargement, gain blend, accumulation and reconstruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "portiva/retouch_kernels.h"

namespace {

using Block = std::array<uint8_t, 64>;
using SignedBlock = std::array<int8_t, 64>;

// The scale of the squared distances: the sum of 64 absolute differences, squared and divided by
// 64. The largest sum, 64 * 255 = 16,320, squares to 266,342,400 and still fits in 32 bits.
constexpr int32_t Squared(int32_t s) { return (s * s) >> 6; }

TEST(NLKernels, WeightTable) {
  MR31NLTable t{};
  ASSERT_EQ(MR31CreateNLTable(nullptr, &t), 0);
  ASSERT_EQ(t.lCount, 64);
  // Most pairs sit at the two ends of a run of equal weights, such as 37 and 38, where 2 drops to
  // 1, or 55 and 56, where 1 drops to 0. A table shifted by one entry fails there.
  for (const auto& [k, w] : std::vector<std::pair<int, int>>{
           {0, 16}, {4, 12}, {5, 12}, {15, 6}, {17, 6}, {30, 2}, {37, 2}, {38, 1}, {55, 1}, {56, 0}, {63, 0}}) {
    EXPECT_EQ(t.pu8Weights[k], w) << k;
  }
  MR31ReleaseNLTable(nullptr, &t);
  EXPECT_EQ(t.pu8Weights, nullptr);
}

TEST(NLKernels, Distances) {
  Block a{}, b{};
  a.fill(10);
  b.fill(11);
  EXPECT_EQ(MR31DiffAbsSum(a.data(), 8, a.data(), 8, MR31_TYPE_U8), 0);
  // 64 differences of 1 sum to 64, and 64 * 64 / 64 is 64 again.
  EXPECT_EQ(MR31DiffAbsSum_B8_U8_Arm(a.data(), 8, b.data(), 8), 64);
  a.fill(0);
  b.fill(255);
  EXPECT_EQ(MR31DiffAbsSum_U8_C(a.data(), 8, b.data(), 8), (16320 * 16320) >> 6);
  // A type that is neither U8 nor S8 gives 0, the same value as equal blocks, so a caller cannot
  // tell the two apart by the result.
  EXPECT_EQ(MR31DiffAbsSum(a.data(), 8, b.data(), 8, 0x20), 0);
  SignedBlock sa{}, sb{};
  sa.fill(-1);
  sb.fill(1);
  EXPECT_EQ(MR31DiffAbsSum_I8_C(sa.data(), 8, sb.data(), 8), (128 * 128) >> 6);  // 2 per sample, not 254
  EXPECT_EQ(MR31DiffAbsSum(sa.data(), 8, sb.data(), 8, MR31_TYPE_S8), (128 * 128) >> 6);

  // Quarter balance: every quarter sums to 16 gives 32; an equal quarter beside an unequal one is rejected.
  Block q{}, r{};
  for (int i = 0; i < 64; ++i) r[static_cast<size_t>(i)] = 1;
  EXPECT_EQ(MR31QtrDiffAbsSum_B8(q.data(), 8, r.data(), 8, MR31_TYPE_U8), 32);
  r[0] = 0;
  // Clears the top left quarter of r, so it matches q while the other three quarters still differ
  // by 16 each.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r[static_cast<size_t>(i * 8 + j)] = 0;
  }
  // The largest int32_t stands for a rejected block, so it compares as farther than any real
  // distance.
  EXPECT_EQ(MR31QtrDiffAbsSum_B8_U8_Arm(q.data(), 8, r.data(), 8), 0x7FFFFFFF);
  EXPECT_EQ(MR31QtrDiffAbsSum_B8(q.data(), 8, r.data(), 8, 7), 0);
}

// The neighbour kernels sum two rows of eight samples at a time in vector lanes; the plain loop defines the sums.
// Random planes of both sample types, the extremes included, at an odd pitch.
TEST(NLKernels, VectorDistancesGiveThePlainSums) {
  std::mt19937 random(20261229);
  constexpr int32_t kPitch = 13;
  // The window starts at row 1, column 1 and covers 8 x 8 samples. Shifts by one in any direction
  // then stay within rows 0 to 9 and columns 0 to 9 of the plane.
  std::vector<uint8_t> a(kPitch * 10), b(kPitch * 10);
  // Generic over the sample type: both operands are promoted to int before the subtraction, so
  // signed and unsigned planes share one reference.
  const auto plain = [](const auto* x, int32_t px, const auto* y, int32_t py) {
    int32_t sum = 0;
    for (int32_t i = 0; i < 8; ++i) {
      for (int32_t j = 0; j < 8; ++j) sum += std::abs(x[i * px + j] - y[i * py + j]);
    }
    return sum;
  };
  for (int32_t round = 0; round < 400; ++round) {
    // The first rounds hold the largest differences of each type: 255 against 0, and 127 against -128.
    constexpr uint8_t kExtremes[4][2] = {{255, 0}, {0, 255}, {0x7F, 0x80}, {0x80, 0x7F}};
    for (size_t k = 0; k < a.size(); ++k) {
      a[k] = round < 4 ? kExtremes[round][0] : static_cast<uint8_t>(random());
      b[k] = round < 4 ? kExtremes[round][1] : static_cast<uint8_t>(random());
    }
    const uint8_t* ua = a.data() + kPitch + 1;
    const uint8_t* ub = b.data() + kPitch + 1;
    // The same bytes read as signed samples, so each round tests both kernels.
    const auto* sa = reinterpret_cast<const int8_t*>(ua);
    const auto* sb = reinterpret_cast<const int8_t*>(ub);
    ASSERT_EQ(MR31DiffAbsSum_B8_U8_Arm(ua, kPitch, ub, kPitch), MR31DiffAbsSum_U8_C(ua, kPitch, ub, kPitch));
    ASSERT_EQ(MR31DiffAbsSum_B8_I8_Arm(sa, kPitch, sb, kPitch), MR31DiffAbsSum_I8_C(sa, kPitch, sb, kPitch));
    ASSERT_EQ(MR31DiffAbsSum(ua, kPitch, ub, kPitch, MR31_TYPE_U8), Squared(plain(ua, kPitch, ub, kPitch)));
    ASSERT_EQ(MR31DiffAbsSum(sa, kPitch, sb, kPitch, MR31_TYPE_S8), Squared(plain(sa, kPitch, sb, kPitch)));
    int32_t first = 0, second = 0;
    MR31DiffAbsSum_H8_U8_Arm(ua, kPitch, &first, &second);
    // The first result is the shift to the left, the second the shift to the right, both already
    // squared and scaled.
    ASSERT_EQ(first, Squared(plain(ua, kPitch, ua - 1, kPitch)));
    ASSERT_EQ(second, Squared(plain(ua, kPitch, ua + 1, kPitch)));
    MR31DiffAbsSum_DR8_I8_Arm(sa, kPitch, &first, &second);
    // The diagonal kernels return the plain sums, without the squaring of the horizontal ones, so
    // the two kinds cannot be compared directly. First is one up and to the right, second one down
    // and to the left.
    ASSERT_EQ(first, plain(sa, kPitch, sa - kPitch + 1, kPitch));
    ASSERT_EQ(second, plain(sa, kPitch, sa + kPitch - 1, kPitch));
  }
}

TEST(NLKernels, NeighboursReadTheMargin) {
  // Rows constant, column -1 equal to column 0: the left displacement costs nothing.
  std::vector<uint8_t> plane(10 * 10);
  for (int y = 0; y < 10; ++y) {
    // Each column holds its own index, except that column 0 repeats the 1 of column 1. The block
    // tested starts at plane[11], row 1, column 1.
    for (int x = 0; x < 10; ++x) plane[static_cast<size_t>(y * 10 + x)] = static_cast<uint8_t>(x == 0 ? 1 : x);
  }
  int32_t left = -1, right = -1;
  MR31DiffAbsSum_H8_U8_Arm(&plane[11], 10, &left, &right);
  // The first column matches its left neighbour and the other seven differ by 1 over 8 rows: 56 *
  // 56 / 64 = 49.
  EXPECT_EQ(left, Squared(0 + 7 * 8));
  EXPECT_EQ(right, (64 * 64) >> 6);
  int32_t up = -1, down = -1;
  MR31DiffAbsSum_V8_U8_Arm(&plane[11], 10, &up, &down);
  // All rows are equal, so a vertical shift changes nothing.
  EXPECT_EQ(up, 0);
  EXPECT_EQ(down, 0);
  int32_t dl1 = -1, dl2 = -1;
  MR31DiffAbsSum_DL8_U8_Arm(&plane[11], 10, &dl1, &dl2);
  // All 64 samples differ by 1, which is the shift to the right; a shift to the left would sum to
  // 56, as column 0 repeats column 1.
  EXPECT_EQ(dl2, 64);  // plain sums, not squared
}

TEST(NLKernels, ExpandAndGainBlend) {
  // Five samples a side feed eight outputs at half steps, so the last output lies between samples
  // 3 and 4.
  std::vector<uint8_t> src(5 * 5, 10);
  for (int i = 0; i < 5; ++i) src[static_cast<size_t>(i * 5 + 1)] = 20;
  Block dst{};
  dst.fill(100);
  // Keep 256 leaves the destination as it was; keep 0 below replaces it with the enlarged source.
  MR31Expand_88_U8_Arm(src.data(), 5, dst.data(), 8, 256);
  EXPECT_EQ(dst[1], 100);
  MR31Expand_88_U8_Arm(src.data(), 5, dst.data(), 8, 0);
  EXPECT_EQ(dst[0], 10);
  // Halfway between source samples 10 and 20. The even outputs beside it take the source samples
  // themselves.
  EXPECT_EQ(dst[1], 15);
  EXPECT_EQ(dst[2], 20);
  Block a{}, b{}, out{};
  a.fill(100);
  b.fill(200);
  // Moves from a toward b by the gain over the divisor: 100 + (200 - 100) * 1 / 4 = 125. With 4 of
  // 4 the result is b.
  MR31MMSE_B8_U8_Arm(a.data(), 8, b.data(), 8, out.data(), 8, 4, 1);
  EXPECT_EQ(out[9], 125);
  MR31MMSE_B8_U8_Arm(a.data(), 8, b.data(), 8, out.data(), 8, 4, 4);
  EXPECT_EQ(out[9], 200);
  int32_t sum = 0, var = 0;
  MR31GetMeanAndVar_B8_U8_Arm(a.data(), 8, &sum, &var);
  // The sum of the 64 samples, not their mean, although the function speaks of a mean.
  EXPECT_EQ(sum, 6400);
  EXPECT_EQ(var, 0);
}

TEST(NLKernels, AccumulateAndRebuild) {
  Block x{};
  x.fill(8);
  std::array<uint32_t, 64> s32{};
  std::array<uint16_t, 64> s16{};
  s32.fill(8);
  s16.fill(8);
  Block out{};
  MR31ImgFromSum_U8_U32(x.data(), 8, 16, 0, 8, out.data(), 8, s32.data());
  EXPECT_EQ(out[0], 1);  // (8 + 8) / 16
  MR31ImgFromSum_U8_U16(x.data(), 8, 16, 0, 8, out.data(), 8, s16.data());
  // The reciprocal is 65535 / 16 = 4095, and (8 + 8) * 4095 = 65,520 shifted right by 16 gives 0,
  // where the exact division above gives 1.
  EXPECT_EQ(out[0], 0);  // the reciprocal is 1 low here
  MR31ImgFromSum_U8_U16(x.data(), 8, 16, 256, 8, out.data(), 8, s16.data());
  EXPECT_EQ(out[0], 8);  // keep 256 reproduces the source

  std::array<uint16_t, 64> acc{};
  MR31OneWeightSum_U8_U16(acc.data(), x.data(), 8, 3, 8);
  MR31TwoWeightSum_U8_U16(acc.data(), x.data(), 1, x.data(), 2, 8, 8);
  // The calls add to what is there: 3 * 8 = 24 from the first, (1 + 2) * 8 = 24 from the second.
  EXPECT_EQ(acc[63], 48);
  MR31TwoWeightSum_U8_U16(acc.data(), x.data(), 1, x.data(), 2, 8, 6);  // other sizes do nothing
  EXPECT_EQ(acc[63], 48);

  SignedBlock sx{};
  sx.fill(0);
  std::array<int32_t, 64> high{};
  // Averages to 130, which has to be clamped to 127 and not wrap to a negative sample.
  high.fill(130 * 4);
  SignedBlock sout{};
  MR31ImgFromSum_I8_I32(sx.data(), 8, 4, 0, 8, sout.data(), 8, high.data());
  EXPECT_EQ(sout[0], 127);
  high.fill(-129 * 4);
  MR31ImgFromSum_I8_I32(sx.data(), 8, 4, 0, 8, sout.data(), 8, high.data());
  EXPECT_EQ(sout[0], -128);

  // Raised sums: samples of -5 with weight 2 twice, rebuilt to -5.
  SignedBlock minus{};
  minus.fill(-5);
  std::array<uint16_t, 64> raised{};
  MR31OneWeightSum_B8_I8_Arm_16(raised.data(), minus.data(), 8, 2);
  // The total of 4 passed to the rebuild has to equal the weights added, 2 + 2.
  MR31OneWeightSum_B8_I8_Arm_16(raised.data(), minus.data(), 8, 2);
  MR31ImgFromSum_B8_I8_I16_Arm(minus.data(), 8, 4, 0, sout.data(), 8, raised.data());
  EXPECT_EQ(sout[0], -5);
}

// The unrolled forms of 8 and 4 against plain loops over random samples, weights and sums.
TEST(NLKernels, FixedSizesGiveThePlainBytes) {
  std::mt19937 random(7);
  const auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  constexpr int kPitch = 13;
  for (int trial = 0; trial < 200; ++trial) {
    // Rows are 13 apart and at most 8 wide, which leaves room for the two-weight sum to read one
    // sample to the right of each row.
    std::array<uint8_t, kPitch * 8> u{};
    std::array<int8_t, kPitch * 8> v{};
    for (auto& e : u) e = static_cast<uint8_t>(draw(0, 255));
    for (auto& e : v) e = static_cast<int8_t>(draw(-128, 127));
    const int w = draw(0, 16);
    // Starts at 1, since the total is a divisor below.
    const int total = draw(1, 400);
    const int keep = draw(0, 256);
    // Side 6 takes the route for other sizes. The 16-bit U8 kernels skip it because they do
    // nothing there.
    for (const int n : {8, 4, 6}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", side " << n);
      std::array<uint32_t, 64> u32{};
      std::array<int32_t, 64> i32{};
      std::array<int16_t, 64> i16{};
      std::array<uint16_t, 64> u16{};
      // Only the first n * n sums are drawn and the rest stay zero. The whole arrays are compared
      // later, so a write past a smaller block is caught.
      for (int k = 0; k < n * n; ++k) {
        u32[static_cast<size_t>(k)] = static_cast<uint32_t>(draw(0, 70000));
        i32[static_cast<size_t>(k)] = draw(-60000, 60000);
        // A weighted sample adds at most 16 * 128 = 2,048 in size, so these sums stay within
        // int16_t.
        i16[static_cast<size_t>(k)] = static_cast<int16_t>(draw(-30000, 30000));
        u16[static_cast<size_t>(k)] = static_cast<uint16_t>(draw(0, 65535));
      }
      auto want_u32 = u32;
      auto want_i32 = i32;
      auto want_i16 = i16;
      auto want_u16 = u16;
      auto two_u16 = u16;
      auto want_two = u16;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          // Sums are packed n to a row, while the samples lie at the pitch; the two indices must
          // not be mixed up.
          const auto k = static_cast<size_t>(i * n + j);
          const auto at = static_cast<size_t>(i * kPitch + j);
          want_u32[k] += static_cast<uint32_t>(w * u[at]);
          want_i32[k] += w * v[at];
          want_i16[k] = static_cast<int16_t>(want_i16[k] + w * v[at]);
          // Starting values reach 65,535, so the addition may wrap, and the kernel has to wrap the
          // same way.
          want_u16[k] = static_cast<uint16_t>(want_u16[k] + w * u[at]);
          want_two[k] = static_cast<uint16_t>(want_two[k] + w * u[at] + (16 - w) * u[at + 1]);
        }
      }
      MR31OneWeightSum_U8_U32(u32.data(), u.data(), kPitch, w, n);
      MR31OneWeightSum_I8_I32(i32.data(), v.data(), kPitch, w, n);
      MR31OneWeightSum_I8_I16(i16.data(), v.data(), kPitch, w, n);
      EXPECT_EQ(u32, want_u32);
      EXPECT_EQ(i32, want_i32);
      EXPECT_EQ(i16, want_i16);
      if (n != 6) {
        MR31OneWeightSum_U8_U16(u16.data(), u.data(), kPitch, w, n);
        MR31TwoWeightSum_U8_U16(two_u16.data(), u.data(), w, u.data() + 1, 16 - w, kPitch, n);
        EXPECT_EQ(u16, want_u16);
        EXPECT_EQ(two_u16, want_two);
      }

      // Rebuilt blocks: the rounded average (exact, or by the 16-bit reciprocal) with `keep` of the detail.
      const auto rebuilt = [&](int x, int avg, int lo, int hi) {
        // Fixed point with 256 as one and 128 for rounding. Keep 128, sample 110 and average 100
        // give (1,280 + 25,600 + 128) >> 8 = 105.
        return std::clamp((keep * (x - avg) + avg * 256 + 128) >> 8, lo, hi);
      };
      const auto reciprocal = static_cast<uint32_t>(65535 / total);
      std::array<uint8_t, kPitch * 8> out_u{};
      std::array<int8_t, kPitch * 8> out_v{};
      std::array<uint8_t, kPitch * 8> out_r{};
      // The sums were drawn independently of the total, so averages often fall far outside the
      // sample range and exercise the clamp.
      MR31ImgFromSum_U8_U32(u.data(), kPitch, total, keep, n, out_u.data(), kPitch, u32.data());
      MR31ImgFromSum_I8_I32(v.data(), kPitch, total, keep, n, out_v.data(), kPitch, i32.data());
      if (n != 6) MR31ImgFromSum_U8_U16(u.data(), kPitch, total, keep, n, out_r.data(), kPitch, u16.data());
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          const auto k = static_cast<size_t>(i * n + j);
          const auto at = static_cast<size_t>(i * kPitch + j);
          // Adds half the total, then truncates toward zero, so negative sums round differently:
          // -7 over 4 becomes -5 / 4 = -1.
          const auto div = [&](int64_t sum) { return static_cast<int>((sum + (total >> 1)) / total); };
          ASSERT_EQ(out_u[at], rebuilt(u[at], div(u32[k]), 0, 255)) << i << "," << j;
          ASSERT_EQ(out_v[at], rebuilt(v[at], div(i32[k]), -128, 127)) << i << "," << j;
          if (n == 6) continue;
          // Needs unsigned arithmetic: with a total of 1 the product can reach 65,535 * 65,535,
          // which fits in 32 bits only without a sign.
          const auto avg = static_cast<int>((reciprocal * static_cast<uint32_t>(u16[k] + (total >> 1))) >> 16);
          ASSERT_EQ(out_r[at], rebuilt(u[at], avg, 0, 255)) << i << "," << j;
        }
      }
    }
  }
}

}  // namespace
