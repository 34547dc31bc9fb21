// The kit's own helpers and its flavour of the shared bodies: math, 64-bit pairs, median, pool, masks, arithmetic.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "portiva/retouch_kit.h"

namespace {

// Pins the kit's helpers to literal results, rounding, saturation and return codes included, so
// that a change in numeric behaviour shows. Byte-plane calls take sample type codes, 0x10 for
// unsigned bytes and 0x110 for signed ones, and refuse some combinations with -701. Within a test,
// masks and output buffers carry over from one check to the next, so the order of the checks
// matters.
constexpr float kPi = 3.1415927f;

// The comparisons are exact because these are coarse approximations: the sine of 30 degrees is
// 511/1024 instead of 0.5, the arc cosine of 0 is 89.75 degrees, and 0 to the power 0 is 0.
TEST(KitMath, FlavourAndTableCases) {
  EXPECT_EQ(MR31FSQRT(0.0f), 0.0f);
  EXPECT_EQ(MR31FCOS(kPi / 2), 0.0f);
  EXPECT_EQ(MR31FSIN(kPi / 6), 511.0f / 1024.0f);
  EXPECT_EQ(MR31FACOS(0.0f), 89.75f * kPi / 180.0f);
  EXPECT_EQ(MR31FPOW(0.0f, 0.0f), 0.0f);
  // The root is rounded down: 65536 squared is one more than the argument.
  EXPECT_EQ(MR31LSQRT(0xFFFFFFFFu), 65535);
  EXPECT_TRUE(std::isinf(MR31FEXP(100.0f)));
}

TEST(KitMath, BezierToneCurves) {
  uint8_t curve[256];
  ASSERT_EQ(GetBesier2_Curve(nullptr, 0, 0, 128, 128, 255, 255, curve), 0);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(curve[i], i);
  EXPECT_EQ(curve[255], 254);
  // With the middle point at (64, 128) the curve leaves the origin at a slope of 128 / 64 = 2,
  // hence the steps of two; towards the end the slope falls to 127 / 191, so the last six entries
  // rise by only 3.
  ASSERT_EQ(GetBesier2_Curve(nullptr, 0, 0, 64, 128, 255, 255, curve), 0);
  const uint8_t head[] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 17};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(curve[i], head[i]) << i;
  const uint8_t tail[] = {251, 252, 253, 253, 254, 254};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(curve[250 + i], tail[i]) << 250 + i;
  EXPECT_EQ(GetBesier2_Curve(nullptr, 0, 0, 1, 1, 2, 2, nullptr), -2);
  // A pool of 64 bytes cannot hold the working memory; the call must fail before it writes to the
  // caller's curve.
  alignas(16) static uint8_t tiny[64];
  uint8_t untouched[256] = {};
  EXPECT_EQ(GetBesier2_Curve(MR31JMemMgrCreate(tiny, sizeof tiny), 0, 0, 1, 1, 2, 2, untouched), -201);
  EXPECT_EQ(untouched[7], 0);
}

TEST(KitMath, BigNumsAndArrays) {
  MR31BigNum out{};
  // Numbers go in low word first: -3 is (0xFFFFFFFD, -1) and 2^32 is (0, 1), so the product has -3
  // in its high word and 0 in its low word.
  EXPECT_EQ(MR31BigNumsignedMul(static_cast<uint32_t>(-3), -1, 0, 1, &out), 10);
  EXPECT_EQ(out.i32High, -3);
  EXPECT_EQ(out.u32Low, 0u);
  // 2^32 squared is 2^64, past the signed 64-bit range.
  EXPECT_EQ(MR31BigNumsignedMul(0, 1, 0, 1, &out), -10);
  EXPECT_EQ(MR31BigNumsignedMul(0, 0x40000000, 2, 0, &out), -10);  // 2^63 does not fit
  EXPECT_EQ(MR31BigNumAdd(0xFFFFFFFFu, 0, 1, 0, &out), 1);
  EXPECT_EQ(out.i32High, 1);
  EXPECT_EQ(MR31BigNumSub(0, 0, 1, 0, &out), -1);
  // Takes the -1 that the subtraction left in out and overwrites it with its magnitude.
  EXPECT_EQ(MR31BigNumAbs(out.u32Low, out.i32High, &out), 10);
  EXPECT_EQ(out.u32Low, 1u);
  // This is -2 * 2^32; a shift by 32 that keeps the sign gives -2, whose low word is 0xFFFFFFFE.
  const MR31BigNum minus = {0, -2};
  EXPECT_EQ(MR31BigNum_Shr(&minus, 32, &out), -1);
  EXPECT_EQ(out.u32Low, 0xFFFFFFFEu);
  uint8_t samples[] = {5, 1, 4, 2};
  // Sorted, the samples are 1, 2, 4, 5: an even count gives the upper of the two middle values.
  EXPECT_EQ(MR31FindMidian(samples, 4, 0x10), 4);
  EXPECT_EQ(MR31FindMidian(samples, 0, 0x10), -1);
  const uint16_t wide[] = {3, 7, 7, 1};
  // The 7 occurs twice, and the first index wins.
  EXPECT_EQ(MR31FindMaxIndex(wide, 4, 0x20), 1);
  EXPECT_EQ(MR31FindMaxIndex(wide, 4, 0x10), -1);
}

int32_t CountJob(void* argument) {
  static_cast<std::atomic<int>*>(argument)->fetch_add(1);
  return 0;
}

TEST(KitPool, NineJobsOnFourWorkers) {
  MR31ThreadPool* pool = nullptr;
  ASSERT_EQ(MR31Thread_Init(nullptr, &pool), 0);
  EXPECT_EQ(MR31Thread_GetCounts(), 4);
  // One counter per job shows a job that is skipped or run twice; they are atomic because the
  // workers write them.
  std::atomic<int> runs[9] = {};
  void* arguments[9];
  for (int i = 0; i < 9; ++i) arguments[i] = &runs[i];
  // The call must return only after the last job has ended, as the counters are read straight
  // after it.
  MR31DoWork_Parallel(pool, CountJob, arguments, 9);
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
  MR31DoWork_Parallel(pool, CountJob, arguments, 0);
  MR31Thread_UnInit(pool);
  MR31DoWork_Parallel(nullptr, CountJob, arguments, 9);  // a null pool runs nothing
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
  EXPECT_EQ(MR31MThreadExit(0), 0);
  EXPECT_EQ(MR31JMemLength(5), 8u);
}

struct Mask {
  MR31Mask mask{};
  explicit Mask(int w, int h, int value = 0) {
    EXPECT_EQ(MR31MaskCreate(nullptr, &mask, w, h), 0);
    MR31MaskSet(&mask, value);
  }
  ~Mask() { MR31MaskRelease(nullptr, &mask); }
  // Steps by the pitch, which creation may make wider than the mask; the coordinates are not
  // checked.
  uint8_t& at(int x, int y) { return mask.pu8Data[y * mask.i32Pitch + x]; }
};

TEST(KitMasks, FlavourOfTheSharedMaskBody) {
  Mask m(8, 4);
  // With no pixel set, the result is an empty rect whose left equals its right, not a rect of
  // zeros.
  MR31Rect r = MR31MaskValidRect(&m.mask, 0);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 1);
  m.at(5, 2) = 3;
  // Column 5 plus the left edge 2 gives 7, row 2 plus the top edge 1 gives 3, and the exclusive
  // right edge is 6 + 2 = 8.
  m.mask.rcValid = {2, 1, 8, 4};
  r = MR31MaskValidRect(&m.mask, 0);  // plus the rect's origin
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, 8);
  m.at(7, 3) = 1;
  MR31MaskRange(&m.mask);
  EXPECT_EQ(m.mask.rcValid.right, 7);  // an edge at the width is stored one less
  Mask other(8, 5);
  EXPECT_EQ(MR31MaskCpy(&m.mask, &other.mask), -102);
  EXPECT_EQ(MR31MaskSub(&m.mask, &other.mask, &m.mask), -102);
  EXPECT_EQ(MR31MaskDilate(nullptr, &m.mask, &other.mask, 3), -102);
  EXPECT_EQ(m.at(5, 2), 3);
  // The target starts at 9, so a 0 read back from it was written by the dilation.
  Mask five(5, 5), target(5, 5, 9);
  five.at(4, 4) = 200;
  EXPECT_EQ(MR31MaskDilate(nullptr, &five.mask, &target.mask, 3), 0);
  EXPECT_EQ(target.at(3, 3), 0);  // the kit's dilation stops one short of the erosion's reach
  EXPECT_EQ(MR31MaskErode(nullptr, &five.mask, &five.mask, 3), 0);
  EXPECT_EQ(five.at(4, 4), 200);
  const int32_t vertices[] = {1, 1, 6, 1};
  EXPECT_EQ(MR31MaskFillPoly(nullptr, &m.mask, vertices, 2, 255), -2);
  const int32_t square[] = {1, 1, 5, 1, 5, 3, 1, 3};
  Mask poly(8, 6);
  EXPECT_EQ(MR31MaskFillPoly(nullptr, &poly.mask, square, 4, 255), 0);
  EXPECT_EQ(poly.at(2, 2), 255);
  EXPECT_EQ(poly.at(6, 2), 0);
}

TEST(KitArithmetic, SaturationGainsAndSmoothing) {
  const uint8_t a[] = {10, 200, 250, 5};
  const uint8_t b[] = {200, 10, 0, 0};
  int8_t d[4];
  // 10 - 200 = -190 and 200 - 10 = 190 saturate to the ends of the signed range.
  ASSERT_EQ(MR31ImgSubtract(a, 4, 0x10, b, 4, 0x10, reinterpret_cast<uint8_t*>(d), 4, 0x110, 2, 1), 0);
  EXPECT_EQ(d[0], -128);
  EXPECT_EQ(d[1], 127);
  EXPECT_EQ(MR31ImgSubtract(a, 4, 0x10, b, 4, 0x10, reinterpret_cast<uint8_t*>(d), 4, 0x10, 2, 1), -701);
  const int8_t detail[] = {0, 0, 10, -10};
  uint8_t sum[4];
  ASSERT_EQ(MR31ImgAdd(a, 4, 0x10, detail, 4, 0x110, sum, 4, 0x10, 4, 1), 0);
  EXPECT_EQ(sum[2], 255);
  EXPECT_EQ(sum[3], 0);

  const int8_t forty[] = {40, 40};
  int8_t out[2] = {7, 7};
  const uint8_t mask[] = {255, 0};
  // Gain 256 is unity, so 512 doubles 40 to 80 under a full mask; under a mask of 0 the target
  // keeps its earlier 7.
  ASSERT_EQ(MR31ImgMulti_ByMask(forty, 2, 0x110, out, 2, 0x110, 2, 1, mask, 2, 0, 512), 0);
  EXPECT_EQ(out[0], 80);
  EXPECT_EQ(out[1], 7);
  ASSERT_EQ(MR31ImgMulti_ByMask(forty, 2, 0x110, out, 2, 0x110, 2, 1, mask, 2, 0, 256), 0);
  EXPECT_EQ(out[0], 40);  // gain 256 copies where the mask is set
  EXPECT_EQ(out[1], 7);
  // A host's gain far past any real one saturates every changed sample by its sign, as exact arithmetic would,
  // instead of overflowing the products.
  const int8_t samples[] = {-128, -1, 0, 1, 127, -128, -1, 0, 1, 127};
  const uint8_t faint[] = {1, 1, 1, 1, 1, 255, 255, 255, 255, 255};
  // The last gain is -49152 times unity; even a mask of 1 in 255 leaves a factor of about -192,
  // enough to push a sample of 1 past -128.
  for (const int32_t gain : {INT32_MAX, INT32_MIN, -(3 << 22)}) {
    int8_t scaled[10];
    ASSERT_EQ(MR31ImgMulti_ByMask(samples, 10, 0x110, scaled, 10, 0x110, 10, 1, faint, 10, 0, gain), 0);
    for (int32_t i = 0; i < 10; ++i) {
      const int32_t sign = (samples[i] > 0) - (samples[i] < 0);
      const int32_t expected = sign * (gain > 0 ? 1 : -1) > 0 ? 127 : sign == 0 ? 0 : -128;
      EXPECT_EQ(scaled[i], expected) << "gain " << gain << ", sample " << i;
    }
  }

  std::vector<uint8_t> plane(25, 0), smooth(25, 0xEE);
  plane[0] = 8;
  ASSERT_EQ(MR31SmoothBlock(nullptr, plane.data(), 5, 0x10, smooth.data(), 5, 0x10, 5, 5, 3), 0);
  EXPECT_EQ(smooth[0], 2);  // (8 + 2) / 4 over the clipped 2 x 2 box
  EXPECT_EQ(smooth[6], 1);  // (8 + 4) / 9 inside
  // Source and target are the same buffer, and a flat plane must stay flat, so a wrong pixel count
  // in a clipped border box would show.
  std::vector<uint8_t> flat(16 * 12, 77);
  ASSERT_EQ(MR31SmoothBlock(nullptr, flat.data(), 16, 0x10, flat.data(), 16, 0x10, 16, 12, 4), 0);
  for (uint8_t v : flat) ASSERT_EQ(v, 77);
  EXPECT_EQ(MR31SmoothBlock(nullptr, flat.data(), 16, 0x10, flat.data(), 16, 0x10, 16, 12, 0), 0);
  EXPECT_EQ(MR31SmoothBlock(nullptr, flat.data(), 16, 0x10, flat.data(), 16, 0x40, 16, 12, 4), -701);

  // Each value is ten times its row plus its column, so an output byte names the pixel it came
  // from.
  const uint8_t grid[16] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  uint8_t small[4] = {};
  GrayResize(grid, 4, 4, 4, small, 2, 2, 2, 0);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[1], 2);
  EXPECT_EQ(small[2], 20);
  std::vector<uint8_t> wide(8, 0xEE);
  // Only two of the four columns belong to the source; reading beyond them would bring in the 2.
  GrayResize(grid, 4, 2, 1, wide.data(), 8, 8, 1, 0);  // columns clamp inside the row
  EXPECT_EQ(wide[7], 1);
  GrayResize(grid, 4, 4, 4, small, 2, 0, 2, 0);  // nothing for a size of 0

  uint16_t sums[2 * 301];
  std::vector<uint8_t> row(300, 255);
  MR31Integral(row.data(), 300, 0x10, sums, nullptr, 301, 300, 1);
  // 300 * 255 = 76500 wraps to 10964 in 16 bits. The sums have an extra leading row and column,
  // hence the pitch of 301.
  EXPECT_EQ(sums[301 + 300], static_cast<uint16_t>(300 * 255));
}

}  // namespace
