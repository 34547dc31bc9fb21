// The arithmetic kernels of the non-local block denoiser: block statistics, block and neighbour distances, weighted
// accumulation and reconstruction on 8 x 8 (or 4 x 4) blocks of unsigned or signed samples. Each operation is one
// template over sample type, sum width and block size; the exported names of the packed, vector and plain forms are
// thin wrappers that all give these bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/saturate.h"
#include "portiva/retouch_kernels.h"

namespace {

// Blocks are compared by absolute differences, blended by weight and written back as samples. The
// distance functions reduce to sums of |a - b|, which Squared may then scale; the neighbour forms
// compare a block with itself shifted by one sample. The weighted sums only add to the caller's
// array, so it must be initialised before the first block; the rebuild step then divides by the
// total of those weights and mixes the average with the source. Sums are packed with the block
// side as row stride, so both steps must use the same side. Apart from a constant weight table no
// state is kept.
constexpr int32_t kB8 = 8;
constexpr int32_t kB4 = 4;
// The largest int32_t, so a rejected block never compares as nearer than a real distance.
// QuarterDistance is the one function that returns it.
constexpr int32_t kRejected = 0x7FFFFFFF;

// Samples widen to int32_t here, so the difference of two bytes can go negative without wrapping.
// The row offset is formed in intptr_t, which keeps negative rows valid.
template <class T>
int32_t At(const T* block, int32_t pitch, int32_t i, int32_t j) {
  return block[static_cast<intptr_t>(i) * pitch + j];
}

// Sum of |a - b| over an N x N block (rows r0.., columns c0..).
template <int32_t N = kB8, class T>
int32_t AbsDiffSum(const T* a, int32_t pa, const T* b, int32_t pb, int32_t r0 = 0, int32_t c0 = 0) {
  int32_t s = 0;
  for (int32_t i = r0; i < r0 + N; ++i) {
    for (int32_t j = c0; j < c0 + N; ++j) s += std::abs(At(a, pa, i, j) - At(b, pb, i, j));
  }
  return s;
}

using U8x16 = uint8_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U64x2 = uint64_t __attribute__((vector_size(16)));

// Two rows of eight samples, as bytes whose order is that of the sample type: signed samples have their sign bit
// flipped, which keeps every difference and makes the unsigned order theirs.
// The two rows are read as two 64-bit words that form the vector's halves: written through memory as two halves, a
// vector read back whole would wait on both stores.
template <class T>
U8x16 TwoRows(const T* row, int32_t pitch) {
  // Exactly eight bytes are read from each row, so nothing past the block's right edge is touched,
  // and memcpy puts no alignment demand on the row address.
  uint64_t first = 0;
  uint64_t second = 0;
  std::memcpy(&first, row, sizeof(first));
  std::memcpy(&second, row + pitch, sizeof(second));
  const U64x2 halves = {first, second};
  U8x16 v = reinterpret_cast<U8x16>(halves);
  // The flip adds 128 modulo 256: -1 (0xFF) becomes 127 and 0 becomes 128, so the unsigned
  // comparison in AbsDiffSumByRows orders them correctly and their difference is still 1.
  if constexpr (std::is_signed_v<T>) v ^= 0x80;
  return v;
}

// AbsDiffSum of an 8 x 8 block, two rows at a time: |x - y| of each byte pair is max - min, summed in 16-bit lanes,
// which hold the eight rows' sum of a column (at most 8 x 255). The same sum as the plain loop.
template <class T>
int32_t AbsDiffSumByRows(const T* a, int32_t pa, const T* b, int32_t pb) {
  U16x8 sum = {};
  for (int32_t i = 0; i < kB8; i += 2) {
    const U8x16 x = TwoRows(a + static_cast<intptr_t>(i) * pa, pa);
    const U8x16 y = TwoRows(b + static_cast<intptr_t>(i) * pb, pb);
    // Subtracting the smaller byte from the larger cannot wrap, whereas x - y on unsigned bytes
    // would turn 3 - 5 into 254.
    const U8x16 d = (x > y ? x : y) - (x > y ? y : x);
    // The mask and the shift split each 16-bit lane into its two bytes. A lane therefore gathers
    // two adjacent columns over four rows, eight bytes in all, and peaks at 8 x 255 = 2040.
    const U16x8 low = reinterpret_cast<U16x8>(d) & 0xFF;
    const U16x8 high = reinterpret_cast<U16x8>(d) >> 8;
    sum += low + high;
  }
  int32_t s = 0;
  for (int32_t k = 0; k < kB8; ++k) s += sum[k];
  return s;
}

// For 64 samples this is 64 times the squared mean difference. If every sample differs by 2, s is
// 128 and the result 256, the same as the sum of squared differences. The largest s, 64 x 255 =
// 16320, squares to 266342400, which still fits int32_t.
int32_t Squared(int32_t s) { return (s * s) >> 6; }

// The plain form defines the distance and serves the block kernels too: the compiler turns it into its own vector
// code (psadbw on x86-64). It does not for a block against itself displaced, which the neighbour kernels sum by rows.
template <class T>
int32_t PlainDistance(const T* a, int32_t pa, const T* b, int32_t pb) {
  return Squared(AbsDiffSum(a, pa, b, pb));
}
template <class T>
int32_t Distance(const T* a, int32_t pa, const T* b, int32_t pb) {
  return PlainDistance(a, pa, b, pb);
}

// Punishes a difference concentrated in one 4 x 4 quarter. Quarter sums 7, 7, 31 and 31 total 76,
// and Squared gives 5776 >> 6 = 90; the ratio is 32 / 16 = 2, so the distance becomes 180. Four
// equal quarters give a ratio of 0.5, so an evenly spread difference counts half.
template <class T>
int32_t QuarterDistance(const T* a, int32_t pa, const T* b, int32_t pb) {
  const std::array<int32_t, 4> q = {AbsDiffSum<kB4>(a, pa, b, pb, 0, 0), AbsDiffSum<kB4>(a, pa, b, pb, 0, 4),
                                    AbsDiffSum<kB4>(a, pa, b, pb, 4, 0), AbsDiffSum<kB4>(a, pa, b, pb, 4, 4)};
  const auto [low, high] = std::minmax_element(q.begin(), q.end());
  const int32_t m = *low;
  const int32_t big = *high;
  // If one quarter matches exactly, m is 0 and any difference elsewhere rejects the block.
  // Identical blocks pass, because 0 > 0 is false, and end at distance 0.
  if (big > 32 * m) return kRejected;
  const int32_t d = Squared(q[0] + q[1] + q[2] + q[3]);
  // Adding 1 to both sums keeps the divisor above zero when m is 0. After the test above the ratio
  // stays below 16.
  const float ratio = static_cast<float>(big + 1) / static_cast<float>(2 * (m + 1));
  return portiva::core::SaturateCast<int32_t>(ratio * static_cast<float>(d));
}

// D(dx, dy) of a block against itself displaced.
template <class T>
int32_t Displaced(const T* block, int32_t pitch, int32_t dx, int32_t dy) {
  // The shifted block reaches outside the 8 x 8 area by dx columns and dy rows, so the caller's
  // buffer must hold readable samples there; a block on the image border needs a margin.
  return AbsDiffSumByRows(block, pitch, block + static_cast<intptr_t>(dy) * pitch + dx, pitch);
}

// Moves each sample of a towards b by the fraction numerator / divisor, in 17-bit fixed point.
// With 1 / 4, k is 32768; x = 100 and y = 120 give (655360 + 65536) >> 17 = 5, so 105 is written.
// The divisor must not be zero.
template <class T>
void GainBlend(const T* a, int32_t pa, const T* b, int32_t pb, T* dst, int32_t pd, int32_t divisor, int32_t numerator) {
  // The product is taken in 64 bits because a numerator of 16384 or more times 131072 no longer
  // fits int32_t.
  const int32_t k = static_cast<int32_t>((static_cast<int64_t>(numerator) * 131072) / divisor);
  for (int32_t i = 0; i < kB8; ++i) {
    for (int32_t j = 0; j < kB8; ++j) {
      const int32_t x = At(a, pa, i, j);
      const int32_t y = At(b, pb, i, j);
      // A fraction between 0 and 1 keeps the result between x and y. The cast does not clamp, so a
      // fraction outside that range could wrap.
      dst[static_cast<intptr_t>(i) * pd + j] = static_cast<T>(x + ((k * (y - x) + 65536) >> 17));
    }
  }
}

// The weighted sums run over a block side known when compiled (8 or 4, which the compiler unrolls and
// vectorises) or given at run time; every form gives the same sums.
template <int32_t N, class Sum, class T>
void OneWeightFixed(Sum* sums, const T* block, int32_t pitch, int32_t weight, int32_t bias) {
  for (int32_t i = 0; i < N; ++i) {
    for (int32_t j = 0; j < N; ++j) {
      Sum& s = sums[i * N + j];
      // The cast wraps silently, so the caller must bound the weights. Unsigned samples in 16-bit
      // sums have room for a total weight of 257, since 257 x 255 = 65535.
      s = static_cast<Sum>(s + weight * (At(block, pitch, i, j) + bias));
    }
  }
}

// Sides 8 and 4 go to the fixed loops and other sides run the loop below, with n as the row stride
// of sums. A side of 0 adds nothing.
template <class Sum, class T>
void OneWeight(Sum* sums, const T* block, int32_t pitch, int32_t weight, int32_t n, int32_t bias = 0) {
  if (n == kB8) return OneWeightFixed<kB8>(sums, block, pitch, weight, bias);
  if (n == kB4) return OneWeightFixed<kB4>(sums, block, pitch, weight, bias);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      Sum& s = sums[i * n + j];
      s = static_cast<Sum>(s + weight * (At(block, pitch, i, j) + bias));
    }
  }
}

// Adds two weighted blocks in one pass over the sums. Both blocks share one pitch, and the result
// equals two OneWeight calls with bias 0.
template <int32_t N, class Sum>
void TwoWeight(Sum* sums, const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb, int32_t pitch) {
  for (int32_t i = 0; i < N; ++i) {
    for (int32_t j = 0; j < N; ++j) {
      Sum& s = sums[i * N + j];
      s = static_cast<Sum>(s + wa * At(a, pitch, i, j) + wb * At(b, pitch, i, j));
    }
  }
}

// The ways to turn a weighted sum into an average. The choice must match how the sums were
// gathered: kBiasedReciprocal expects 128 to have been added to every sample, and the other two
// expect plain samples.
enum class Average { kDivide, kReciprocal, kBiasedReciprocal };

// The forms are not interchangeable bit for bit, because the reciprocal is truncated. For a sum of
// 255 and a total of 1, kDivide gives 255 while kReciprocal gives (65535 x 255) >> 16 = 254.
template <Average How, class Sum>
int32_t AverageOf(Sum sum_word, int32_t total, uint32_t reciprocal) {
  const int64_t sum = sum_word;
  if constexpr (How == Average::kDivide) return static_cast<int32_t>((sum + (total >> 1)) / total);
  if constexpr (How == Average::kReciprocal) {
    return static_cast<int32_t>((reciprocal * static_cast<uint32_t>(sum + (total >> 1))) >> 16);
  }
  // Takes the bias back out as 128 x total before scaling. Sample -28 with total weight 16 was
  // stored as 100 x 16 = 1600; then 1600 + 8 - 2048 = -440, times 4095 and shifted gives -28.
  // Signed 64-bit arithmetic is needed because the value goes negative.
  return static_cast<int32_t>((static_cast<int64_t>(reciprocal) * (sum + (total >> 1) - 128LL * total)) >> 16);
}

// v = keep (x - avg) + 256 avg + 128, shifted and clamped to the sample range, over an N x N block (N = 0: n).
template <Average How, int32_t N, class T, class Sum>
void RebuildFixed(const T* src, int32_t sp, int32_t total, int32_t keep, int32_t n, T* dst, int32_t dp,
                  const Sum* sums) {
  constexpr int32_t kLow = std::is_signed_v<T> ? -128 : 0;
  constexpr int32_t kHigh = std::is_signed_v<T> ? 127 : 255;
  const int32_t side = N > 0 ? N : n;
  // Computed for every form, kDivide included, so total must not be zero even when the side is 0.
  const auto reciprocal = static_cast<uint32_t>(65535 / total);
  for (int32_t i = 0; i < side; ++i) {
    for (int32_t j = 0; j < side; ++j) {
      const int32_t avg = AverageOf<How>(sums[i * side + j], total, reciprocal);
      const int32_t x = At(src, sp, i, j);
      // keep is in 256ths: 256 returns the source sample and 0 returns the average. With keep =
      // 64, x = 120 and avg = 100 the sum is 1280 + 25600 + 128 = 27008, which shifts down to 105.
      const int32_t v = (keep * (x - avg) + avg * 256 + 128) >> 8;
      dst[static_cast<intptr_t>(i) * dp + j] = static_cast<T>(std::clamp(v, kLow, kHigh));
    }
  }
}

// Chooses the loop with a compile-time side for 8 and 4. The 0 instance takes its side from n at
// run time and reads the sums with stride n, as OneWeight wrote them.
template <Average How, class T, class Sum>
void Rebuild(const T* src, int32_t sp, int32_t total, int32_t keep, int32_t n, T* dst, int32_t dp, const Sum* sums) {
  if (n == kB8) return RebuildFixed<How, kB8>(src, sp, total, keep, n, dst, dp, sums);
  if (n == kB4) return RebuildFixed<How, kB4>(src, sp, total, keep, n, dst, dp, sums);
  RebuildFixed<How, 0>(src, sp, total, keep, n, dst, dp, sums);
}

}  // namespace

extern "C" {

// round(16 exp(-k / 16)), halves up.
const uint8_t g_pNLWeightTable[64] = {16, 15, 14, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 6, 5, 5, 5, 4,
                                      4,  4,  4,  3,  3,  3,  3,  3,  2,  2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                                      1,  1,  1,  1,  1,  1,  1,  1,  1,  1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};

// Hands out a pointer to the constant table and allocates nothing, so the pool goes unused.
// Weights fall from 16 at index 0 to 0 from index 56 on, and an index must stay below lCount.
PORTIVA_API int32_t MR31CreateNLTable(hMemMgr /*hMem*/, MR31NLTable* pTable) {
  if (pTable == nullptr) return -2;
  pTable->pu8Weights = g_pNLWeightTable;
  pTable->lCount = 64;
  return 0;
}

// Only clears the fields. The table is static, so nothing is freed and other holders of the same
// pointer are unaffected.
PORTIVA_API void MR31ReleaseNLTable(hMemMgr /*hMem*/, MR31NLTable* pTable) {
  if (pTable == nullptr) return;
  pTable->pu8Weights = nullptr;
  pTable->lCount = 0;
}

// Despite the name, plSum receives the plain sum and plVar receives 64 x (sum of squares) - sum²,
// which is 4096 times the variance. A block of half 0s and half 2s gives a sum of 64 and 64 x 128
// - 4096 = 4096, for a variance of 1. Staying in integers avoids any division.
PORTIVA_API void MR31GetMeanAndVar_B8_U8_Arm(const uint8_t* pBlock, int32_t lPitch, int32_t* plSum, int32_t* plVar) {
  uint32_t s = 0;
  uint32_t q = 0;
  for (int32_t i = 0; i < kB8; ++i) {
    for (int32_t j = 0; j < kB8; ++j) {
      const uint32_t x = pBlock[static_cast<intptr_t>(i) * lPitch + j];
      s += x;
      q += x * x;
    }
  }
  *plSum = static_cast<int32_t>(s);
  *plVar = static_cast<int32_t>((q << 6) - s * s);
}

// Doubles a 4 x 4 area to 8 x 8 by interpolation and blends it into pDst. The interpolation reads
// one further row and column, so 5 x 5 source samples must be readable.
PORTIVA_API void MR31Expand_88_U8_Arm(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                      int32_t lKeep) {
  std::array<std::array<int32_t, 8>, 8> u{};
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t s00 = At(pSrc, lSrcPitch, i, j);
      const int32_t s01 = At(pSrc, lSrcPitch, i, j + 1);
      const int32_t s10 = At(pSrc, lSrcPitch, i + 1, j);
      const int32_t s11 = At(pSrc, lSrcPitch, i + 1, j + 1);
      const int32_t h = (s00 + s01 + 1) >> 1;
      u[2 * i][2 * j] = s00;
      u[2 * i][2 * j + 1] = h;
      u[2 * i + 1][2 * j] = (s00 + s10 + 1) >> 1;
      // Reuses h, which is already rounded up, so the result can exceed a direct four-way mean.
      // Samples 0, 1, 0, 0 give h = 1 and (0 + 2 + 2) >> 2 = 1, where (1 + 2) >> 2 would be 0.
      u[2 * i + 1][2 * j + 1] = (s10 + s11 + 2 * h + 2) >> 2;
    }
  }
  for (int32_t i = 0; i < kB8; ++i) {
    uint8_t* row = pDst + static_cast<intptr_t>(i) * lDstPitch;
    for (int32_t j = 0; j < kB8; ++j) {
      // The old destination counts for lKeep / 256, so pDst must already hold samples. With lKeep
      // = 64, an old 200 and a new 100 give 32128 >> 8 = 125.
      row[j] = static_cast<uint8_t>((lKeep * row[j] + (256 - lKeep) * u[i][j] + 128) >> 8);
    }
  }
}

// The width is rounded down to a multiple of four bytes: a width of 10 copies 8 and leaves the
// last two destination bytes as they were. Source and destination rows must not overlap, as memcpy
// requires.
PORTIVA_API void MR31CpyBlk_U8_to_U8_Arm(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch,
                                         int32_t lWidth, int32_t lRows) {
  for (int32_t i = 0; i < lRows; ++i) {
    std::memcpy(pDst + static_cast<intptr_t>(i) * lDstPitch, pSrc + static_cast<intptr_t>(i) * lSrcPitch,
                static_cast<size_t>(lWidth / 4) * 4);
  }
}

PORTIVA_API int32_t MR31DiffAbsSum_U8_C(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb) {
  return PlainDistance(a, pa, b, pb);
}
PORTIVA_API int32_t MR31DiffAbsSum_I8_C(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb) {
  return PlainDistance(a, pa, b, pb);
}
PORTIVA_API int32_t MR31DiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb) {
  return Distance(a, pa, b, pb);
}
PORTIVA_API int32_t MR31DiffAbsSum_B8_I8_Arm(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb) {
  return Distance(a, pa, b, pb);
}
// An unknown type returns 0, the same value as a perfect match, so the result alone cannot tell
// the two apart.
PORTIVA_API int32_t MR31DiffAbsSum(const void* a, int32_t pa, const void* b, int32_t pb, uint32_t u32Type) {
  if (u32Type == MR31_TYPE_U8) return Distance(static_cast<const uint8_t*>(a), pa, static_cast<const uint8_t*>(b), pb);
  if (u32Type == MR31_TYPE_S8) return Distance(static_cast<const int8_t*>(a), pa, static_cast<const int8_t*>(b), pb);
  return 0;
}
PORTIVA_API int32_t MR31QtrDiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb) {
  return QuarterDistance(a, pa, b, pb);
}
PORTIVA_API int32_t MR31QtrDiffAbsSum_B8_I8_Arm(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb) {
  return QuarterDistance(a, pa, b, pb);
}
PORTIVA_API int32_t MR31QtrDiffAbsSum_B8(const void* a, int32_t pa, const void* b, int32_t pb, uint32_t u32Type) {
  if (u32Type == MR31_TYPE_U8) {
    return QuarterDistance(static_cast<const uint8_t*>(a), pa, static_cast<const uint8_t*>(b), pb);
  }
  if (u32Type == MR31_TYPE_S8) {
    return QuarterDistance(static_cast<const int8_t*>(a), pa, static_cast<const int8_t*>(b), pb);
  }
  return 0;
}

// Generates one function per direction pair and sample type. Both neighbours are read from the
// block's own surroundings, and the flag decides whether the sums go through Squared.
#define MR31_NEIGHBOURS(name, T, dx1, dy1, dx2, dy2, squared)                                 \
  PORTIVA_API void name(const T* pBlock, int32_t lPitch, int32_t* pFirst, int32_t* pSecond) { \
    const int32_t first = Displaced(pBlock, lPitch, dx1, dy1);                                \
    const int32_t second = Displaced(pBlock, lPitch, dx2, dy2);                               \
    *pFirst = (squared) ? Squared(first) : first;                                             \
    *pSecond = (squared) ? Squared(second) : second;                                          \
  }
// Horizontal and vertical pairs are squared and the diagonal pairs are raw sums, so the two kinds
// are on different scales: a raw sum of 128 is 256 once squared.
MR31_NEIGHBOURS(MR31DiffAbsSum_H8_U8_Arm, uint8_t, -1, 0, 1, 0, true)
MR31_NEIGHBOURS(MR31DiffAbsSum_V8_U8_Arm, uint8_t, 0, -1, 0, 1, true)
MR31_NEIGHBOURS(MR31DiffAbsSum_DL8_U8_Arm, uint8_t, -1, -1, 1, 1, false)
MR31_NEIGHBOURS(MR31DiffAbsSum_DR8_U8_Arm, uint8_t, 1, -1, -1, 1, false)
MR31_NEIGHBOURS(MR31DiffAbsSum_H8_I8_Arm, int8_t, -1, 0, 1, 0, true)
MR31_NEIGHBOURS(MR31DiffAbsSum_V8_I8_Arm, int8_t, 0, -1, 0, 1, true)
MR31_NEIGHBOURS(MR31DiffAbsSum_DL8_I8_Arm, int8_t, -1, -1, 1, 1, false)
MR31_NEIGHBOURS(MR31DiffAbsSum_DR8_I8_Arm, int8_t, 1, -1, -1, 1, false)
#undef MR31_NEIGHBOURS

PORTIVA_API void MR31MMSE_B8_U8_Arm(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb, uint8_t* pDst,
                                    int32_t lDstPitch, int32_t lDivisor, int32_t lNumerator) {
  GainBlend(a, pa, b, pb, pDst, lDstPitch, lDivisor, lNumerator);
}
PORTIVA_API void MR31MMSE_B8_I8_Arm(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb, int8_t* pDst,
                                    int32_t lDstPitch, int32_t lDivisor, int32_t lNumerator) {
  GainBlend(a, pa, b, pb, pDst, lDstPitch, lDivisor, lNumerator);
}

PORTIVA_API void MR31OneWeightSum_B8_U8_Arm_16(uint16_t* s, const uint8_t* b, int32_t p, int32_t w) {
  OneWeight(s, b, p, w, kB8);
}
PORTIVA_API void MR31OneWeightSum_B4_U8_Arm_16(uint16_t* s, const uint8_t* b, int32_t p, int32_t w) {
  OneWeight(s, b, p, w, kB4);
}
PORTIVA_API void MR31OneWeightSum_B8_U8_Arm_32(uint32_t* s, const uint8_t* b, int32_t p, int32_t w) {
  OneWeight(s, b, p, w, kB8);
}
PORTIVA_API void MR31OneWeightSum_B8_I8_Arm_32(int32_t* s, const int8_t* b, int32_t p, int32_t w) {
  OneWeight(s, b, p, w, kB8);
}
// The bias of 128 moves signed samples into 0 to 255 so that they fit unsigned sums. Such sums
// must be read back by MR31ImgFromSum_B8_I8_I16_Arm, which removes the bias.
PORTIVA_API void MR31OneWeightSum_B8_I8_Arm_16(uint16_t* s, const int8_t* b, int32_t p, int32_t w) {
  OneWeight(s, b, p, w, kB8, 128);
}
// Any side other than 8 is treated as 4. MR31ImgFromSum_U8_U16 applies the same rule, so the two
// agree on the layout of the sums.
PORTIVA_API void MR31OneWeightSum_U8_U16(uint16_t* s, const uint8_t* b, int32_t p, int32_t w, int32_t n) {
  OneWeight(s, b, p, w, n == kB8 ? kB8 : kB4);
}
PORTIVA_API void MR31OneWeightSum_U8_U32(uint32_t* s, const uint8_t* b, int32_t p, int32_t w, int32_t n) {
  OneWeight(s, b, p, w, std::max(n, 0));
}
// No bias is added here, so the sums are signed and pair with MR31ImgFromSum_I8_I16. A total
// weight of up to 256 fits, since 256 x -128 = -32768.
PORTIVA_API void MR31OneWeightSum_I8_I16(int16_t* s, const int8_t* b, int32_t p, int32_t w, int32_t n) {
  OneWeight(s, b, p, w, std::max(n, 0));
}
PORTIVA_API void MR31OneWeightSum_I8_I32(int32_t* s, const int8_t* b, int32_t p, int32_t w, int32_t n) {
  OneWeight(s, b, p, w, std::max(n, 0));
}
// Sides other than 8 and 4 leave the sums untouched, unlike MR31OneWeightSum_U8_U16, which falls
// back to 4.
PORTIVA_API void MR31TwoWeightSum_U8_U16(uint16_t* s, const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb,
                                         int32_t p, int32_t n) {
  if (n == kB8) TwoWeight<kB8>(s, a, wa, b, wb, p);
  if (n == kB4) TwoWeight<kB4>(s, a, wa, b, wb, p);
}
// Here the pitch comes before the first weight, while MR31TwoWeightSum_U8_U16 takes it after both
// blocks. Both are int32_t, so the compiler does not notice a swap.
PORTIVA_API void MR31TwoWeightSum_B8_U8_Arm_16(uint16_t* s, const uint8_t* a, int32_t p, int32_t wa, const uint8_t* b,
                                               int32_t wb) {
  TwoWeight<kB8>(s, a, wa, b, wb, p);
}
PORTIVA_API void MR31TwoWeightSum_B4_U8_Arm_16(uint16_t* s, const uint8_t* a, int32_t p, int32_t wa, const uint8_t* b,
                                               int32_t wb) {
  TwoWeight<kB4>(s, a, wa, b, wb, p);
}

PORTIVA_API void MR31ImgFromSum_B8_U8_U16_Arm(const uint8_t* src, int32_t sp, int32_t total, int32_t keep, uint8_t* dst,
                                              int32_t dp, const uint16_t* sums) {
  Rebuild<Average::kReciprocal>(src, sp, total, keep, kB8, dst, dp, sums);
}
PORTIVA_API void MR31ImgFromSum_B4_U8_U16_Arm(const uint8_t* src, int32_t sp, int32_t total, int32_t keep, uint8_t* dst,
                                              int32_t dp, const uint16_t* sums) {
  Rebuild<Average::kReciprocal>(src, sp, total, keep, kB4, dst, dp, sums);
}
PORTIVA_API void MR31ImgFromSum_B8_I8_I16_Arm(const int8_t* src, int32_t sp, int32_t total, int32_t keep, int8_t* dst,
                                              int32_t dp, const uint16_t* sums) {
  Rebuild<Average::kBiasedReciprocal>(src, sp, total, keep, kB8, dst, dp, sums);
}
PORTIVA_API void MR31ImgFromSum_U8_U16(const uint8_t* src, int32_t sp, int32_t total, int32_t keep, int32_t n,
                                       uint8_t* dst, int32_t dp, const uint16_t* sums) {
  Rebuild<Average::kReciprocal>(src, sp, total, keep, n == kB8 ? kB8 : kB4, dst, dp, sums);
}
// Takes any side, with negative ones treated as 0. The 32-bit sums lift the weight limit of the
// 16-bit forms, and the real division avoids the truncated reciprocal.
PORTIVA_API void MR31ImgFromSum_U8_U32(const uint8_t* src, int32_t sp, int32_t total, int32_t keep, int32_t n,
                                       uint8_t* dst, int32_t dp, const uint32_t* sums) {
  Rebuild<Average::kDivide>(src, sp, total, keep, std::max(n, 0), dst, dp, sums);
}
PORTIVA_API void MR31ImgFromSum_I8_I16(const int8_t* src, int32_t sp, int32_t total, int32_t keep, int32_t n,
                                       int8_t* dst, int32_t dp, const int16_t* sums) {
  Rebuild<Average::kDivide>(src, sp, total, keep, std::max(n, 0), dst, dp, sums);
}
PORTIVA_API void MR31ImgFromSum_I8_I32(const int8_t* src, int32_t sp, int32_t total, int32_t keep, int32_t n,
                                       int8_t* dst, int32_t dp, const int32_t* sums) {
  Rebuild<Average::kDivide>(src, sp, total, keep, std::max(n, 0), dst, dp, sums);
}

}  // extern "C"
