// Q15 helpers of the reshaping component: 32768 = 1.0, products through 64 bits, arithmetic shifts.
#pragma once

#include <cstdint>

namespace portiva::reshape {

inline constexpr int32_t kOne = 32768;

// About 2^30 / x (the Q15 reciprocal); 0 gives 0x7FFFFFFF.
int32_t Inverse(int32_t x);
// About a * 2^15 / b.
int32_t Divide(int32_t a, int32_t b);
// floor(sqrt(value)) >> 1, exact below 2^61.
uint32_t HalfSqrt(uint64_t value);
// sqrt(x^2 + y^2) rounded down to an even number.
int32_t Length(int32_t x, int32_t y);

// (a * b) >> 15 through 64 bits, kept to 32 bits.
constexpr int32_t Mul15(int64_t a, int64_t b) { return static_cast<int32_t>((a * b) >> 15); }

}  // namespace portiva::reshape
