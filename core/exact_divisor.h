// Unsigned division by a divisor that serves many numerators, through a multiply and shifts (the round-up method):
// ARMv7 has no divide instruction, and a call to the library routine for every quotient of a pixel loop costs more
// than the pixel's arithmetic. Exact for every 32-bit numerator and every divisor from 1.
#pragma once

#include <array>
#include <cstdint>

namespace portiva::core {

class ExactDivisor {
 public:
  constexpr ExactDivisor() = default;

  // For d of 2 and more, with l = ceil(log2 d): m = floor(2^32 (2^l - d) / d) + 1 fits 32 bits, and
  // n / d = (t + ((n - t) >> 1)) >> (l - 1) for t = (m n) >> 32. A divisor of 1 keeps n (m 0, no shifts).
  constexpr explicit ExactDivisor(uint32_t d) {
    if (d <= 1) return;
    uint32_t l = 0;
    while ((uint64_t{1} << l) < d) ++l;
    multiplier_ = static_cast<uint32_t>(((uint64_t{1} << 32) * ((uint64_t{1} << l) - d)) / d + 1);
    first_shift_ = 1;
    second_shift_ = l - 1;
  }

  constexpr uint32_t Divide(uint32_t n) const {
    const auto t = static_cast<uint32_t>((uint64_t{multiplier_} * n) >> 32);
    return (t + ((n - t) >> first_shift_)) >> second_shift_;
  }

 private:
  uint32_t multiplier_ = 0;
  uint32_t first_shift_ = 0;
  uint32_t second_shift_ = 0;
};

// The divisors 0 to 256 (0 and 1 keep n): the pixel counts of windows up to 16 x 16, for loops whose divisor
// changes from pixel to pixel.
inline constexpr std::array<ExactDivisor, 257> kWindowDivisors = [] {
  std::array<ExactDivisor, 257> divisors{};
  for (uint32_t n = 1; n < divisors.size(); ++n) divisors[n] = ExactDivisor(n);
  return divisors;
}();

}  // namespace portiva::core
