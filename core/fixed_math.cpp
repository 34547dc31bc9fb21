/*
 * Computes roots, trigonometric functions, exponentials, logarithms and powers from embedded
 * tables and short iterations, and draws pseudo-random numbers. The functions build on each other:
 * TableCos takes its size from TableSin and TableSqrt, TableAtan goes through TableSqrt and
 * TableAcos, and TablePow with a positive base goes through TableLog and TableExp. The tables are
 * constant and the random state belongs to the caller, so no function here leaves anything behind
 * for the next call.
 */
#include "core/fixed_math.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/embedded_table.h"
#include "core/saturate.h"

PORTIVA_EMBEDDED_TABLE(portiva_sin_q10);
PORTIVA_EMBEDDED_TABLE(portiva_cos_q10);
PORTIVA_EMBEDDED_TABLE(portiva_exp_frac);
PORTIVA_EMBEDDED_TABLE(portiva_exp_fine);
PORTIVA_EMBEDDED_TABLE(portiva_exp_int);
PORTIVA_EMBEDDED_TABLE(portiva_log_frac);
PORTIVA_EMBEDDED_TABLE(portiva_log_fine);

namespace portiva::core {
namespace {

// Entry copies table bytes straight into a value, which would come out byte-swapped on a
// big-endian target.
static_assert(std::endian::native == std::endian::little, "the tables are stored little-endian");

constexpr float kPi = 3.1415927f;
constexpr double kLn2 = 0.693147;
constexpr int32_t kQuarterDegreesInTable = 360;  // entries 0..360 cover 0..90 degrees
constexpr int32_t kExpIntEntries = 89;           // e^0 .. e^88
// Angles beyond this many degrees are reduced with fmodf first; below it, subtracting 360 is exact, so both give
// the same bits, and the loops stay short.
constexpr float kReduceWithFmodDegrees = 720.0f;

// Entry i of a table of T; the tables are only 16-byte aligned at their start, so read by copy.
template <class T>
T Entry(const uint8_t* table, int32_t i) {
  // The index is not checked against the table, so each caller has to keep it in range.
  T value;
  std::memcpy(&value, table + static_cast<size_t>(i) * sizeof(T), sizeof(T));
  return value;
}

uint16_t SinQ10(int32_t i) { return Entry<uint16_t>(portiva_sin_q10, i); }
uint16_t CosQ10(int32_t i) { return Entry<uint16_t>(portiva_cos_q10, i); }
double ExpFrac(int32_t i) { return Entry<double>(portiva_exp_frac, i); }
double ExpFine(int32_t i) { return Entry<double>(portiva_exp_fine, i); }
double ExpInt(int32_t i) { return Entry<double>(portiva_exp_int, i); }
double LogFrac(int32_t i) { return Entry<double>(portiva_log_frac, i); }
double LogFine(int32_t i) { return Entry<double>(portiva_log_fine, i); }

float ToDegrees(float radians) { return radians * 180.0f / kPi; }

// Quarter-degree index of an angle of 0..90 degrees: the integer part of 4a + 0.5, the sum in double. The angle is
// never negative here, so truncation is the rounding the tables were indexed with.
int32_t QuarterDegreeIndex(float degrees) {
  // 30.1 degrees gives 120.4 + 0.5 and so entry 120; 90 degrees gives 360, the last entry.
  return static_cast<int32_t>(static_cast<double>(4.0f * degrees) + 0.5);  // NOLINT(bugprone-incorrect-roundings)
}

}  // namespace

// Finds the root rounded down, one binary digit per step from the top, while n shrinks to the
// remainder. For 10, bit 4 leaves n 6 and result 4, then bit 1 leaves n 1 and result 3.
uint32_t IntegerSqrt(uint32_t n) {
  uint32_t result = 0;
  for (uint32_t bit = uint32_t{1} << 30; bit > 0; bit >>= 2) {
    if (n >= result + bit) {
      n -= result + bit;
      result = (result >> 1) + bit;
    } else {
      result >>= 1;
    }
  }
  return result;
}

float TableSqrt(float x, SqrtCutoff cutoff) {
  // Negative inputs also end here as 0. Without this cutoff an input of 0 yields a tiny positive
  // number, because the iteration only halves its first guess.
  if (cutoff == SqrtCutoff::kBelowOneMillionth && static_cast<double>(x) < 0.000001) return 0.0f;
  // Halving the bits of a float roughly halves its exponent, which gives a first guess of the root
  // and of its inverse. For 4 they are about 1.976 and 0.483, the latter times 4 being 1.932;
  // three Newton steps from their mean close in on 2.
  const uint32_t half_bits = static_cast<uint32_t>(std::bit_cast<int32_t>(x) >> 1);
  const float direct = std::bit_cast<float>(half_bits + 0x1FBCF800u);
  const float inverse = std::bit_cast<float>(0x5F3759DFu - half_bits);
  float y = 0.5f * (direct + x * inverse);
  for (int step = 0; step < 3; ++step) y = 0.5f * (y + x / y);
  return y;
}

float TableSin(float radians) {
  float d = ToDegrees(radians);
  if (!std::isfinite(d)) return 0.0f;
  if (std::fabs(d) > kReduceWithFmodDegrees) d = std::fmod(d, 360.0f);
  while (d > 360.0f) d -= 360.0f;
  while (d < 0.0f) d += 360.0f;
  if (d == 0.0f || d == 180.0f) return 0.0f;
  if (d == 90.0f) return 1.0f;
  if (d == 270.0f) return -1.0f;
  // The other quadrants are folded onto 0 to 90 degrees: 210 reads the entry for 30 and negates
  // it. An angle of exactly 360 survives the reduction and reads entry 0 in the last branch.
  if (d <= 90.0f) return static_cast<float>(SinQ10(QuarterDegreeIndex(d))) / 1024.0f;
  if (d <= 180.0f) return static_cast<float>(SinQ10(QuarterDegreeIndex(180.0f - d))) / 1024.0f;
  if (d <= 270.0f) return -static_cast<float>(SinQ10(QuarterDegreeIndex(d - 180.0f))) / 1024.0f;
  return -static_cast<float>(SinQ10(QuarterDegreeIndex(360.0f - d))) / 1024.0f;
}

float TableCos(float radians, SqrtCutoff cutoff) {
  float d = ToDegrees(radians);
  if (!std::isfinite(d)) return 0.0f;
  if (std::fabs(d) > kReduceWithFmodDegrees) {
    d = std::fmod(d, 360.0f);  // exact, so the whole degrees and the sine keep their meaning
    radians = d * kPi / 180.0f;
  }
  const float s = TableSin(radians);
  // When the sine is exactly 1 or -1 the cutoff decides between a plain 0 and a tiny positive
  // number.
  const float r = TableSqrt(1.0f - s * s, cutoff);
  // Unlike in TableSin, d may still be negative here, and % keeps the sign: -200 becomes 160.
  int32_t whole = static_cast<int32_t>(d) % 360;
  if (whole < 0) whole += 360;
  return whole >= 91 && whole <= 269 ? -r : r;
}

float TableAcos(float x) {
  const int32_t v = SaturateCast<int32_t>(static_cast<double>(std::fabs(x) * 1024.0f) + 0.5);
  // The bisection relies on cosine entries that do not rise with the index. Since mid lies
  // strictly between lo and hi, mid - 1 and mid + 1 stay inside the table.
  int32_t lo = 0;
  int32_t hi = kQuarterDegreesInTable - 1;  // the bisection never reaches the last entry
  int32_t index = -1;
  while (hi > lo + 1) {
    const int32_t mid = (lo + hi) >> 1;
    const int32_t at = CosQ10(mid);
    if (v == at) {
      index = mid;
      break;
    }
    if (v > at) {
      if (v < CosQ10(mid - 1)) {
        lo = mid - 1;
        hi = mid;
        break;
      }
      hi = mid;
    } else {
      if (v > CosQ10(mid + 1)) {
        lo = mid;
        hi = mid + 1;
        break;
      }
      lo = mid;
    }
  }
  // Without an exact hit, lo and hi are neighbours and the nearer one wins, a tie going to the
  // smaller angle.
  if (index < 0) index = CosQ10(lo) - v > v - CosQ10(hi) ? hi : lo;
  float degrees = static_cast<float>(index) / 4.0f;
  if (x < 0.0f) degrees = 180.0f - degrees;
  return degrees * kPi / 180.0f;
}

float TableAtan(float x) {
  // The cosine of the angle is 1 / sqrt(1 + x^2), which has lost the sign of x; the next line
  // restores it.
  const float a = TableAcos(1.0f / TableSqrt(1.0f + x * x, SqrtCutoff::kBelowOneMillionth));
  return x < 0.0f ? -a : a;
}

float TableExp(float x) {
  if (std::isnan(x)) return x;
  if (x < -88.0f) return 0.0f;
  const float a = std::fabs(x);
  double e = 0.0;
  int32_t i = 0;
  int32_t j = 0;
  if (a <= 1.0f) {
    // i counts steps of 1/4096 and j steps of 2^-20, so j - 256 * i is the rest, 0 to 255. For
    // 0.3, i is 1228, j is 314572 and the rest 204. An a of exactly 1 reads entry 4096.
    i = static_cast<int32_t>(a * 4096.0f);
    j = static_cast<int32_t>(a * 1048576.0f);
    e = ExpFrac(i);
  } else {
    if (a >= static_cast<float>(kExpIntEntries)) return std::numeric_limits<float>::infinity();
    const int32_t n = static_cast<int32_t>(a);
    const float f = a - static_cast<float>(n);
    i = static_cast<int32_t>(f * 4096.0f);
    j = static_cast<int32_t>(f * 1048576.0f);
    e = ExpInt(n) * ExpFrac(i);
  }
  const auto result = static_cast<float>(e * ExpFine(j - 256 * i));
  return x < 0.0f ? 1.0f / result : result;
}

float TableLog(float x) {
  if (std::isnan(x)) return x;
  if (x <= 0.0f) return -std::numeric_limits<float>::infinity();
  if (std::isinf(x)) return x;
  int32_t n = 0;
  float m = 0.0f;
  double sign = 1.0;
  if (x >= 1.0f) {
    while (x > std::ldexp(1.0f, n + 1)) ++n;
    // x lies above 2^n and at most at 2^(n + 1), so a power of two such as 8 gets n 2 and m 1,
    // which reads entry 4096.
    m = std::ldexp(x, -n) - 1.0f;
  } else {
    n = 1;
    while (std::ldexp(x, n) < 1.0f) ++n;
    // Below 1 the power is subtracted: 0.3 becomes 1.2 with n 2, so the result is log 1.2 - 2 ln
    // 2.
    m = std::ldexp(x, n) - 1.0f;
    sign = -1.0;
  }
  const float f = m * 4096.0f;
  const auto i = static_cast<int32_t>(f);
  // The part beyond entry i is divided by 1 + m, the slope of the logarithm there, before it
  // selects the fine correction.
  const auto j = static_cast<int32_t>((f - static_cast<float>(i)) * 1024.0f / (m + 1.0f));
  return static_cast<float>(LogFrac(i) + LogFine(j) + sign * n * kLn2);
}

float TableLogOfInteger(int32_t n) {
  if (n < 2) return 0.0f;
  // 2^k < n <= 2^(k + 1)
  const int32_t k = static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(n - 1))) - 1;
  // Scales n to above 4096 and up to 8192: 1000 has k 9, m 8000 and reads entry 3904. Above k 12
  // the low bits are dropped.
  const int32_t m = k <= 12 ? n << (12 - k) : n >> (k - 12);
  return static_cast<float>(LogFrac(m - 4096) + k * kLn2);
}

float TablePow(float x, float y) {
  // Tested before the exponent, so 0 to the power 0 is 0 here.
  if (x == 0.0f) return 0.0f;
  if (y == 0.0f) return 1.0f;
  if (x > 0.0f) return TableExp(TableLog(x) * y);
  const int32_t k = SaturateCast<int32_t>(y);
  if (k == 0) return 1.0f;
  const float factor = k > 0 ? x : 1.0f / x;
  // Negating as unsigned also handles the smallest int32_t, which has no positive counterpart.
  uint32_t count = k > 0 ? static_cast<uint32_t>(k) : 0u - static_cast<uint32_t>(k);
  float product = 1.0f;
  for (; count > 0; --count) {
    product *= factor;
    // Once the product is 0 or infinite only its sign still changes: every factor is negative.
    if (product == 0.0f || std::isinf(product)) return (count - 1) % 2 == 1 ? -product : product;
  }
  return product;
}

// Advances the caller's state three steps, modulo 2^32, and joins 11, 10 and 10 of their upper
// bits into a value from 0 to 2^31 - 1. Equal states give equal sequences.
uint32_t NextRandom(uint32_t* state) {
  const uint32_t s1 = 1103515245u * *state + 12345u;
  const uint32_t s2 = 1103515245u * s1 + 12345u;
  const uint32_t s3 = 1103515245u * s2 + 12345u;
  *state = s3;
  return ((s1 >> 16) & 0x7FFu) << 20 | ((s2 >> 16) & 0x3FFu) << 10 | ((s3 >> 16) & 0x3FFu);
}

}  // namespace portiva::core
