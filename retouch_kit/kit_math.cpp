// The kit's fixed-point math: the shared table math (core/fixed_math.h) with the 0.000001 square-root cut-off,
// and the helpers only the kit has: the Bezier tone curve, 64-bit pairs, median and maximum index.
#include <cstring>

#include "core/fixed_math.h"
#include "platform/pooled.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/kit_result.h"

namespace {

using portiva::core::SqrtCutoff;
using namespace portiva::retouch_kit;

// Supplies scalar math, a 256-entry tone curve, 64-bit arithmetic on split low and high words, and
// searches over sample arrays. The scalar functions forward to the core tables, with the cut-off
// below shared by square root and cosine. The 64-bit functions join the words with ToInt64,
// compute, and split the result again with Store. Their return values differ by function: a sign,
// the high word or a status.
constexpr SqrtCutoff kCutoff = SqrtCutoff::kBelowOneMillionth;
constexpr int32_t kCurveEntries = 256;
// Status values of the absolute value and multiply functions. Success is 10, so a test against 0
// would misread it.
constexpr int32_t kBigNumOk = 10;
constexpr int32_t kBigNumOverflow = -10;
constexpr uint32_t kU8Samples = 0x10;
constexpr uint32_t kU16Samples = 0x20;

int64_t ToInt64(uint32_t low, int32_t high) {
  // The high word goes through unsigned types so that shifting a negative one is well defined. The
  // low word is unsigned too, so it cannot spread sign bits upward: low 0xFFFFFFFF with high 0
  // gives 4294967295, not -1.
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}

void Store(int64_t value, MR31BigNum* out) {
  const auto bits = static_cast<uint64_t>(value);
  out->u32Low = static_cast<uint32_t>(bits);
  out->i32High = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
}

int32_t SignOf(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Q16 point of the quadratic Bezier at t = i / 256 for one coordinate.
int32_t BezierAt(int32_t i, int32_t p0, int32_t p1, int32_t p2) {
  // The Bezier formula multiplied out and scaled by 65536, with 32768 added to round to nearest.
  // For points 0, 64, 256 at i = 128 the terms are 0 + 4194304 + 2097152, and the shift gives 96.
  const int64_t value = int64_t{p0} * 65536 + int64_t{i} * ((p1 - p0) * 512) + int64_t{i} * i * (p0 - 2 * p1 + p2);
  return static_cast<int32_t>((value + 32768) >> 16);
}

// Quickselect of rank k around the last element of the range, as a partition scan from both ends.
template <class T>
T SelectRank(T* samples, int32_t count, int32_t k) {
  // Reorders the caller's array. For {5,1,4,2,3} and rank 2 the pivot is 3; one exchange and the
  // pivot's move give {2,1,3,5,4}, and the pivot now sits at index 2, so 3 is returned. Otherwise
  // only the side holding rank k is searched further.
  int32_t lo = 0;
  int32_t hi = count - 1;
  while (lo < hi) {
    const T pivot = samples[hi];
    int32_t i = lo;
    int32_t j = hi - 1;
    for (;;) {
      while (i <= j && samples[i] < pivot) ++i;
      while (j >= i && samples[j] >= pivot) --j;
      if (i >= j) break;
      std::swap(samples[i], samples[j]);
    }
    std::swap(samples[i], samples[hi]);
    if (i == k) return samples[i];
    if (k < i) {
      hi = i - 1;
    } else {
      lo = i + 1;
    }
  }
  return samples[k];
}

}  // namespace

extern "C" {

int32_t MR31LSQRT(uint32_t n) { return static_cast<int32_t>(portiva::core::IntegerSqrt(n)); }
float MR31FSQRT(float x) { return portiva::core::TableSqrt(x, kCutoff); }
float MR31FSIN(float fRadians) { return portiva::core::TableSin(fRadians); }
float MR31FCOS(float fRadians) { return portiva::core::TableCos(fRadians, kCutoff); }
float MR31FACOS(float x) { return portiva::core::TableAcos(x); }
float MR31FATAN(float x) { return portiva::core::TableAtan(x); }
float MR31FEXP(float x) { return portiva::core::TableExp(x); }
float MR31FLOG(float x) { return portiva::core::TableLog(x); }
float MR31FPOW(float x, float y) { return portiva::core::TablePow(x, y); }

int32_t GetBesier2_Curve(hMemMgr hMem, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         uint8_t* pu8Curve) {
  if (pu8Curve == nullptr) return kNullArgument;
  // The flags are read before all of them are written, so they must start at zero; this is why
  // Make is used and not MakeForOverwrite.
  auto set = portiva::Pooled<int32_t[]>::Make(hMem, kCurveEntries);
  if (!set) return kOutOfMemory;
  for (int32_t i = 0; i < kCurveEntries; ++i) pu8Curve[i] = static_cast<uint8_t>(i);
  for (int32_t i = 0; i < kCurveEntries; ++i) {  // t = 1 is not evaluated
    const int32_t x = BezierAt(i, x0, x1, x2);
    const int32_t y = BezierAt(i, y0, y1, y2);
    // Points left or right of the table are dropped. When several points round to the same x, the
    // last one with a valid y wins; a y out of range marks the entry as set but leaves its earlier
    // value.
    if (x < 0 || x >= kCurveEntries) continue;
    set[static_cast<size_t>(x)] = 1;
    if (y >= 0 && y < kCurveEntries) pu8Curve[x] = static_cast<uint8_t>(y);
  }
  // Fills the gaps between curve points from left to right. It starts at 1 because each step reads
  // the entry before it; entry 0 stays 0 if no point landed there.
  for (int32_t p = 1; p < kCurveEntries; ++p) {
    if (set[static_cast<size_t>(p)] != 0) continue;
    int32_t j = p + 1;
    while (j < kCurveEntries && set[static_cast<size_t>(j)] == 0) ++j;
    // No curve point follows, so the last value is held to the end of the table.
    if (j == kCurveEntries) {
      std::memset(pu8Curve + p, pu8Curve[p - 1], static_cast<size_t>(kCurveEntries - p));
      break;
    }
    // Moves one step along the straight line to the next point. With 20 at index 9 and 50 at index
    // 12, index 10 gets (50 + 2 * 20) / 3 = 30, and index 11 then gets (50 + 30) / 2 = 40.
    pu8Curve[p] = static_cast<uint8_t>((pu8Curve[j] + (j - p) * pu8Curve[p - 1]) / (j - p + 1));
  }
  return kOk;
}

// Sign-extends, so the returned high word is -1 for a negative input and 0 otherwise.
int32_t MR31BigNum_InitFrom32(int32_t v, MR31BigNum* pOut) {
  Store(v, pOut);
  return pOut->i32High;
}

int32_t MR31BigNum_Shr(const MR31BigNum* pIn, uint32_t n, MR31BigNum* pOut) {
  // Beyond 63 only the sign is left.
  Store(ToInt64(pIn->u32Low, pIn->i32High) >> (n > 63 ? 63 : n), pOut);
  return pOut->i32High;
}

int32_t MR31BigNumAdd(uint32_t aLow, int32_t aHigh, uint32_t bLow, int32_t bHigh, MR31BigNum* pOut) {
  // Adding as unsigned makes overflow wrap instead of being undefined. The returned sign is that
  // of the wrapped result.
  const auto sum =
      static_cast<int64_t>(static_cast<uint64_t>(ToInt64(aLow, aHigh)) + static_cast<uint64_t>(ToInt64(bLow, bHigh)));
  Store(sum, pOut);
  return SignOf(sum);
}

int32_t MR31BigNumSub(uint32_t aLow, int32_t aHigh, uint32_t bLow, int32_t bHigh, MR31BigNum* pOut) {
  const auto difference =
      static_cast<int64_t>(static_cast<uint64_t>(ToInt64(aLow, aHigh)) - static_cast<uint64_t>(ToInt64(bLow, bHigh)));
  Store(difference, pOut);
  return SignOf(difference);
}

int32_t MR31BigNumAbs(uint32_t low, int32_t high, MR31BigNum* pOut) {
  const int64_t value = ToInt64(low, high);
  // Negating as unsigned avoids signed overflow. The smallest 64-bit value has no positive
  // counterpart and comes out unchanged.
  Store(value < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value, pOut);
  return kBigNumOk;
}

int32_t MR31BigNumsignedMul(uint32_t aLow, int32_t aHigh, uint32_t bLow, int32_t bHigh, MR31BigNum* pOut) {
  int64_t product = 0;
  // On overflow pOut is not written, so check the status before reading it.
  if (__builtin_mul_overflow(ToInt64(aLow, aHigh), ToInt64(bLow, bHigh), &product)) return kBigNumOverflow;
  Store(product, pOut);
  return kBigNumOk;
}

// Partly reorders the caller's samples. For an even count it takes the upper of the two middle
// values: 10, 20, 30, 40 gives 30.
int32_t MR31FindMidian(void* pSamples, int32_t i32Count, uint32_t u32Type) {
  if (pSamples == nullptr || i32Count < 1) return kSystemFailure;
  if (u32Type == kU8Samples) return SelectRank(static_cast<uint8_t*>(pSamples), i32Count, i32Count / 2);
  if (u32Type == kU16Samples) return SelectRank(static_cast<uint16_t*>(pSamples), i32Count, i32Count / 2);
  return kSystemFailure;
}

int32_t MR31FindMaxIndex(const void* pSamples, int32_t i32Count, uint32_t u32Type) {
  if (u32Type != kU16Samples) return kSystemFailure;
  // Answered before the samples are touched, so an empty or one-element array gives index 0 even
  // with a null pointer.
  if (i32Count < 2) return 0;
  const auto* samples = static_cast<const uint16_t*>(pSamples);
  int32_t best = 0;
  for (int32_t i = 1; i < i32Count; ++i) {
    // The strict comparison keeps the first of equal maxima: 3, 9, 9 gives index 1.
    if (samples[i] > samples[best]) best = i;
  }
  return best;
}

}  // extern "C"
