// The multiply-and-shift quotient against the divide instruction: every divisor up to 4096 and the largest ones,
// at the numerators where a quotient steps and at the top of the range, and on random numerators.
#include "core/exact_divisor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace portiva::core {
namespace {

TEST(ExactDivisor, GivesTheQuotientOfEveryNumerator) {
  std::vector<uint32_t> divisors;
  for (uint32_t d = 1; d <= 4096; ++d) divisors.push_back(d);
  for (uint32_t d : {65535u, 65536u, 65537u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    divisors.push_back(d);
  }
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) divisors.push_back(static_cast<uint32_t>(random()) | 1u);
  for (const uint32_t d : divisors) {
    const ExactDivisor divisor(d);
    const auto expect = [&](uint32_t n) { ASSERT_EQ(divisor.Divide(n), n / d) << n << " / " << d; };
    for (uint32_t n : {0u, 1u, d - 1, d, d + 1, 2 * d - 1, 2 * d, 0xFFFFFFFFu, 0xFFFFFFFFu - d, 0xFFFFFFFFu / d * d,
                       0xFFFFFFFFu / d * d - 1, 65280u, 16646400u}) {
      expect(n);
    }
    for (int i = 0; i < 64; ++i) expect(static_cast<uint32_t>(random()));
  }
}

// The table that a constant expression builds, as the video soften's border rule does.
TEST(ExactDivisor, WorksInAConstantExpression) {
  constexpr ExactDivisor kTwelve(12);
  static_assert(kTwelve.Divide(4'294'967'295u) == 357'913'941u);
  static_assert(ExactDivisor(256).Divide(65'280u) == 255u);
  EXPECT_EQ(kTwelve.Divide(143), 11u);
}

}  // namespace
}  // namespace portiva::core
