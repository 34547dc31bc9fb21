/*
 * Pins how out-of-range, fractional and NaN inputs convert to integers, where a plain C++ cast of
 * an unrepresentable float is undefined.
 */
#include "core/saturate.h"

#include <gtest/gtest.h>

#include <limits>

namespace portiva::core {
namespace {

TEST(SaturateCast, DefinesEveryFloatToIntegerConversion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int32_t as_i32;
    uint8_t as_u8;
  };
  // Fractions are cut toward zero, so -1.9 gives -1, while uint8_t gives 0. NaN has no nearest
  // limit and is expected as 0.
  const Case cases[] = {
      {nan, 0, 0},           {inf, INT32_MAX, 255}, {-inf, INT32_MIN, 0}, {3e9f, INT32_MAX, 255},
      {-3e9f, INT32_MIN, 0}, {1.9f, 1, 1},          {-1.9f, -1, 0},       {255.5f, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaturateCast<int32_t>(c.in), c.as_i32) << c.in;
    EXPECT_EQ(SaturateCast<uint8_t>(c.in), c.as_u8) << c.in;
  }
}

TEST(SaturateCast, ClampsIntegers) {
  EXPECT_EQ(SaturateCast<uint8_t>(-5), 0);
  EXPECT_EQ(SaturateCast<uint8_t>(300), 255);
  EXPECT_EQ(SaturateCast<int16_t>(int64_t{-40000}), INT16_MIN);
  EXPECT_EQ(SaturateCast<uint32_t>(int64_t{1} << 40), UINT32_MAX);
  // The unsigned source has to be compared by value: 0xFFFFFFFF is 4294967295, not -1.
  EXPECT_EQ(SaturateCast<int32_t>(uint32_t{0xFFFFFFFF}), INT32_MAX);
}

TEST(SaturateRound, RoundsHalfAwayFromZero) {
  EXPECT_EQ(SaturateRound<int32_t>(2.5), 3);
  EXPECT_EQ(SaturateRound<int32_t>(-2.5), -3);
  EXPECT_EQ(SaturateRound<uint8_t>(254.6), 255);
}

}  // namespace
}  // namespace portiva::core
