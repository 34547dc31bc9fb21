/*
 * Checks the table-driven square root, trigonometry, exponential, logarithm and power, bit for bit
 * where the tables fix a result and within a tolerance of the standard library elsewhere. An
 * EXPECT_EQ on a float therefore fails even for a closer approximation. Angles pass through
 * Degrees, which applies the same single-precision pi to inputs and expected results. The tests
 * share constants but no state.
 */
#include "core/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace portiva::core {
namespace {

constexpr float kPi = 3.1415927f;
constexpr SqrtCutoff kKit = SqrtCutoff::kBelowOneMillionth;
constexpr SqrtCutoff kSkin = SqrtCutoff::kNone;

float Degrees(float d) { return d * kPi / 180.0f; }

TEST(IntegerSqrt, FloorsEveryWord) {
  // 4294836225 is 65535 squared, the largest square that fits in 32 bits, so the root of every
  // larger word stays 65535.
  const struct {
    uint32_t n, root;
  } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {4294836225u, 65535}, {0xFFFFFFFFu, 65535}};
  for (const auto& c : cases) EXPECT_EQ(IntegerSqrt(c.n), c.root) << c.n;
  for (uint32_t n = 0; n < 70000; n += 7) {
    const uint32_t r = IntegerSqrt(n);
    EXPECT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << n;
  }
}

// The one difference between the flavours: the cut-off below 0.000001, and through it the cosine at 90 degrees.
TEST(TableSqrt, CutOffIsTheFlavour) {
  EXPECT_EQ(TableSqrt(0.0f, kKit), 0.0f);
  EXPECT_EQ(TableSqrt(0.0000009f, kKit), 0.0f);
  EXPECT_EQ(TableSqrt(-4.0f, kKit), 0.0f);
  EXPECT_GT(TableSqrt(0.0f, kSkin), 0.0f);
  EXPECT_LT(TableSqrt(0.0f, kSkin), 1e-20f);
  for (float x : {0.25f, 2.0f, 100.0f, 12345.0f}) {
    EXPECT_EQ(TableSqrt(x, kKit), TableSqrt(x, kSkin));
    EXPECT_NEAR(TableSqrt(x, kKit), std::sqrt(x), std::sqrt(x) * 1e-6f);
  }
  EXPECT_EQ(TableCos(Degrees(90.0f), kKit), 0.0f);
  EXPECT_GT(TableCos(Degrees(90.0f), kSkin), 0.0f);
  EXPECT_LT(TableCos(Degrees(90.0f), kSkin), 1e-9f);
}

TEST(TableSin, QuarterDegreeTable) {
  EXPECT_EQ(TableSin(kPi / 6.0f), 511.0f / 1024.0f);
  EXPECT_EQ(TableSin(Degrees(180.0f)), 0.0f);
  EXPECT_EQ(TableSin(Degrees(90.0f)), 1.0f);
  EXPECT_EQ(TableSin(Degrees(-90.0f)), -1.0f);
  EXPECT_EQ(TableSin(Degrees(210.0f)), -511.0f / 1024.0f);
  for (float d = -400.0f; d < 400.0f; d += 7.3f) EXPECT_NEAR(TableSin(Degrees(d)), std::sin(Degrees(d)), 4e-3f);
}

TEST(TableSin, HugeAndNonFiniteAnglesEnd) {
  EXPECT_EQ(TableSin(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(TableSin(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(TableCos(-std::numeric_limits<float>::infinity(), kKit), 0.0f);
  // 1e30 - 360 is still 1e30 in a float, so a reduction by repeated subtraction would never end.
  const float huge = 1e30f;
  EXPECT_LE(std::fabs(TableSin(huge)), 1.0f);
  EXPECT_LE(std::fabs(TableCos(huge, kKit)), 1.0f);
  // Below 2^26 degrees the reduction is exact either way, so far angles agree with their near twins.
  EXPECT_EQ(TableSin(Degrees(30.0f + 360.0f * 10.0f)), TableSin(Degrees(30.0f)));
}

// The sign follows the angle cut to whole degrees: 90.5 counts as 90 and stays positive although
// its true cosine is about -0.0087, while 91 is negative.
TEST(TableCos, SignByWholeDegrees) {
  const struct {
    float degrees;
    bool negative;
  } cases[] = {{0, false},   {60, false}, {90.5f, false},  {91, true},  {180, true},
               {-120, true}, {269, true}, {270.5f, false}, {-60, false}};
  for (const auto& c : cases) EXPECT_EQ(TableCos(Degrees(c.degrees), kKit) < 0.0f, c.negative) << c.degrees;
  EXPECT_EQ(TableCos(-kPi, kKit), -1.0f);
}

// 0.711 lies between the cosines of 44.5 degrees (0.7133) and 44.75 degrees (0.7102) and gives the
// larger angle. An input of 0 ends at 89.75, not 90, and 2 gives the same angle as 1.
TEST(TableAcos, BisectionInQuarterDegrees) {
  const struct {
    float x, degrees;
  } cases[] = {{0.5f, 60.0f}, {0.711f, 44.75f}, {0.708f, 45.0f}, {0.0f, 89.75f},
               {1.0f, 0.0f},  {-1.0f, 180.0f},  {2.0f, 0.0f},    {-0.5f, 120.0f}};
  for (const auto& c : cases) EXPECT_EQ(TableAcos(c.x), Degrees(c.degrees)) << c.x;
  EXPECT_EQ(TableAtan(1.0f), Degrees(45.0f));
  EXPECT_EQ(TableAtan(-1.0f), -Degrees(45.0f));
}

TEST(TableExp, TablesAndTheirEnds) {
  EXPECT_EQ(TableExp(0.0f), 1.0f);
  EXPECT_EQ(TableExp(1.0f), 2.718282f);
  EXPECT_EQ(TableExp(-1.0f), 1.0f / 2.718282f);
  // e^-88.5, about 3.7e-39, is below the smallest normal float and is expected as exactly 0.
  EXPECT_EQ(TableExp(-88.5f), 0.0f);
  EXPECT_EQ(TableExp(-89.0f), 0.0f);
  EXPECT_EQ(TableExp(89.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(TableExp(1e30f), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isfinite(TableExp(88.5f)));
  EXPECT_NEAR(TableExp(3.0f), 20.085535f, 1e-4f);
  for (float x = -20.0f; x < 20.0f; x += 0.37f) {
    EXPECT_NEAR(TableExp(x) / std::exp(x), 1.0f, 3e-6f) << x;
  }
}

TEST(TableLog, PowersOfTwoAndWideRange) {
  EXPECT_EQ(TableLog(1.0f), 0.0f);
  EXPECT_EQ(TableLog(2.0f), 0.693147f);
  EXPECT_EQ(TableLog(0.5f), -0.693147f);
  EXPECT_EQ(TableLog(0.0f), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(TableLog(-3.0f), -std::numeric_limits<float>::infinity());
  for (float x : {1e-40f, 1e-20f, 3e-9f, 0.3f, 7.0f, 1e9f, 3e20f, 3e38f}) {
    EXPECT_NEAR(TableLog(x), std::log(x), 2e-5f * std::fabs(std::log(x)) + 2e-6f) << x;
  }
}

// The integer is taken as a power of two times a mantissa: 3 is 1.5 x 2, hence 0.405465 +
// 0.693147. A negative input gives 0 here, where TableLog gives minus infinity.
TEST(TableLogOfInteger, TopBitsOfTheInteger) {
  EXPECT_EQ(TableLogOfInteger(1), 0.0f);
  EXPECT_EQ(TableLogOfInteger(-5), 0.0f);
  EXPECT_EQ(TableLogOfInteger(2), 0.693147f);
  EXPECT_EQ(TableLogOfInteger(4096), static_cast<float>(12 * 0.693147));
  EXPECT_EQ(TableLogOfInteger(3), static_cast<float>(0.405465 + 0.693147));
  EXPECT_NEAR(TableLogOfInteger(0x7FFFFFFF), std::log(2147483647.0), 3e-4);
}

// A negative base takes the exponent cut to a whole number: 3.7 acts as 3 and gives -8, 1/3 acts
// as 0 and gives 1. Zero to the power of zero is 0.
TEST(TablePow, SignsAndWholeExponents) {
  const struct {
    float x, y, result;
  } cases[] = {{0, 0, 0},      {0, 5, 0},       {3, 0, 1},         {-2, 3, -8},
               {-2, 3.7f, -8}, {-2, -2, 0.25f}, {-8, 1.0f / 3, 1}, {-2, 0.5f, 1}};
  for (const auto& c : cases) EXPECT_EQ(TablePow(c.x, c.y), c.result) << c.x << "^" << c.y;
  EXPECT_NEAR(TablePow(0.25f, 0.5f), 0.5f, 1e-6f);
  // 2147483647 rounds to 2147483648 in a float, yet the result has the sign of an odd exponent, as
  // a clamp to INT32_MAX gives.
  EXPECT_EQ(TablePow(-2.0f, 2147483647.0f), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(TablePow(-2.0f, 2000000000.0f), std::numeric_limits<float>::infinity());
}

// One call returns a value and writes the new state back through the pointer; the two numbers
// differ.
TEST(NextRandom, ThreeStepsOfTheGenerator) {
  uint32_t seed = 0;
  EXPECT_EQ(NextRandom(&seed), 1012484u);
  EXPECT_EQ(seed, 2802067423u);
}

}  // namespace
}  // namespace portiva::core
