// The Q15 arithmetic shared by the reshaping warps. The reciprocal is deliberately approximate (a coarse seed and
// two Newton steps); the warps' bytes depend on it, so it must never be replaced by an exact division.
#include <cstdint>

#include "portiva/reshape.h"
#include "reshape/geometry/q15.h"

namespace portiva::reshape {
namespace {

// Entry i is floor(131072 / (8 + i)): the reciprocal of the three bits below the leading one.
constexpr int32_t kReciprocalSeeds[8] = {16384, 14563, 13107, 11915, 10922, 10082, 9362, 8738};

constexpr int32_t LeadingZeros(uint32_t a) {
  int32_t z = 0;
  while (z < 32 && (a & (0x80000000U >> z)) == 0) ++z;
  return z;
}

}  // namespace

int32_t Inverse(int32_t x) {
  if (x == 0) return 0x7FFFFFFF;
  const uint32_t magnitude = x < 0 ? 0U - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  const int32_t zeros = LeadingZeros(magnitude);
  const int32_t index = zeros <= 28 ? static_cast<int32_t>((magnitude >> (28 - zeros)) & 7U) : 0;
  int32_t y = 2 * kReciprocalSeeds[index];
  y = zeros > 16 ? static_cast<int32_t>(static_cast<uint32_t>(y) << (zeros - 16)) : y >> (16 - zeros);
  const int64_t a = static_cast<int64_t>(magnitude);
  for (int step = 0; step < 2; ++step) {
    const auto ay = static_cast<int32_t>((a * y) >> 15);
    y = static_cast<int32_t>((static_cast<int64_t>(y) * (0x10000 - static_cast<int64_t>(ay))) >> 15);
  }
  return x < 0 ? -y : y;
}

int32_t Divide(int32_t a, int32_t b) {
  const int32_t top = b >> 24;
  if (top != 0 && top != -1) {
    a >>= 8;
    b >>= 8;
  }
  return static_cast<int32_t>((static_cast<int64_t>(a) * Inverse(b)) >> 15);
}

uint32_t HalfSqrt(uint64_t value) {
  if ((value >> 32) >= (1ULL << 30)) return 0x7FFFFFFF;
  uint64_t root = 0;
  uint64_t bit = 1ULL << 62;
  while (bit > value) bit >>= 2;
  while (bit != 0) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<uint32_t>(root >> 1);
}

int32_t Length(int32_t x, int32_t y) {
  const auto sum =
      static_cast<uint64_t>(static_cast<int64_t>(x) * x) + static_cast<uint64_t>(static_cast<int64_t>(y) * y);
  return static_cast<int32_t>(2U * HalfSqrt(sum));
}

}  // namespace portiva::reshape

using namespace portiva::reshape;

int32_t KLV_Inverse(int32_t x) { return Inverse(x); }
int32_t KLV_Divide(int32_t a, int32_t b) { return Divide(a, b); }
uint32_t KLV_SQRT(uint32_t high, uint32_t low) { return HalfSqrt((static_cast<uint64_t>(high) << 32) | low); }
int32_t KLV_LENTH(int32_t x, int32_t y) { return Length(x, y); }
