// Images, masks, curves, math and the worker pool of the feature masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "platform/fault_injection.h"
#include "portiva/feature_mask_kernels.h"

namespace {

// Exercises the kernels with inputs small enough to work out by hand: image records and pixel
// access, area masks, splines and pixel chains, table math and the thread pool. Most checks pin
// exact results or error codes, and several make sure that a refused call leaves its record as it
// was. Curves and created images own their blocks, so the tests pair each successful build with
// the matching release.
TEST(FeatureMaskImages, PublicCodesTranslateAndOthersStay) {
  QSVL_OFFSCREEN in{};
  QFM_IMAGE out{};
  in.u32Format = QFM_FMT_BGR;
  EXPECT_EQ(QFM_TransToInteriorImgFmt(&out, &in)->u32Format, 0x700013u);
  in.u32Format = QFM_FMT_YUV420LP;
  EXPECT_EQ(QFM_TransToInteriorImgFmt(&out, &in)->u32Format, 0x51200013u);
  // A code with no translation passes through unchanged instead of failing.
  in.u32Format = 0x99;
  EXPECT_EQ(QFM_TransToInteriorImgFmt(&out, &in)->u32Format, 0x99u);
}

TEST(FeatureMaskImages, CreateLaysPlanesOutInOneBlock) {
  QFM_IMAGE image{};
  // Both sides of 5 are rounded up to 6 for the halved chroma. Luma rows of 6 bytes are padded to
  // a pitch of 8, and chroma rows of 3 to a pitch of 4, so the planes start 8 x 6 and then 4 x 3
  // bytes apart.
  ASSERT_EQ(qfmImgCreate(nullptr, &image, 0x50200013, 5, 5), 0);
  EXPECT_EQ(image.pi32Pitch[0], 8);
  EXPECT_EQ(image.pi32Pitch[1], 4);
  EXPECT_EQ(image.pi32Pitch[2], 4);
  EXPECT_EQ(image.ppu8Plane[1] - image.ppu8Plane[0], 8 * 6);
  EXPECT_EQ(image.ppu8Plane[2] - image.ppu8Plane[1], 4 * 3);
  qfmImgRelease(nullptr, &image);
  EXPECT_EQ(image.ppu8Plane[0], nullptr);
  EXPECT_EQ(qfmImgCreate(nullptr, &image, 0x07000013, 4, 4), -101);
}

// A size whose block passes 4 GiB (which a 32-bit build wrapped to a small block laid out for the whole geometry),
// or whose rows pass int32 (which overflowed), is out of memory, and the record stays as it was.
TEST(FeatureMaskImages, CreateRefusesBlocksPastFourGigabytes) {
  struct Case {
    uint32_t format;
    int32_t width, height;
  };
  const Case cases[] = {{QFM_INTERIOR_GRAY1, 65536, 65537},  // 2^32 + 65536 bytes, 65536 on 32 bits
                        {QFM_INTERIOR_BGR, INT32_MAX, 1},    // rows of 6 GiB
                        {0x50200013, INT32_MAX, 2},          // three-plane 4:2:0, an even width past int32
                        {QFM_INTERIOR_YUYV, 1 << 30, 1}};
  for (const Case& c : cases) {
    QFM_IMAGE image{};
    EXPECT_EQ(qfmImgCreate(nullptr, &image, c.format, c.width, c.height), -201) << std::hex << c.format;
    EXPECT_EQ(image.ppu8Plane[0], nullptr);
  }
}

TEST(FeatureMaskImages, PixelsRoundTripInEveryWritableLayout) {
  const uint32_t codes[] = {0x700013,   0x600013,   0x200013,   0x10200013, 0x30200013, 0x36200013, 0x50200013,
                            0x51200013, 0x52200013, 0x21200013, 0x22200013, 0x25200013, 0x23200013};
  for (const uint32_t code : codes) {
    QFM_IMAGE image{};
    ASSERT_EQ(qfmImgCreate(nullptr, &image, code, 16, 4), 0) << std::hex << code;
    qfmImgSet(&image, 0);
    qfmImgSetPixel(&image, 6, 2, 0x405060);
    EXPECT_EQ(qfmImgGetPixel(&image, 6, 2), 0x405060u) << std::hex << code;
    // Pixel (9, 0) shares neither a column pair nor a row pair with (6, 2), so even where chroma
    // is halved both ways it must not see the write.
    EXPECT_EQ(qfmImgGetPixel(&image, 9, 0) >> 16, 0u) << std::hex << code;
    qfmImgRelease(nullptr, &image);
  }
}

TEST(FeatureMaskImages, CopyRefusesOtherCodesAndOffsetFollowsSubsampling) {
  QFM_IMAGE a{}, b{};
  ASSERT_EQ(qfmImgCreate(nullptr, &a, 0x21200013, 8, 8), 0);
  ASSERT_EQ(qfmImgCreate(nullptr, &b, 0x22200013, 8, 8), 0);
  // The sizes are equal, so the format code alone causes the refusal.
  EXPECT_EQ(qfmImgCpy(&a, &b), -101);
  qfmImgRelease(nullptr, &a);
  qfmImgRelease(nullptr, &b);

  ASSERT_EQ(qfmImgCreate(nullptr, &a, 0x36200013, 20, 10), 0);
  // A shallow copy: the offset moves only its pointers, while a keeps the start of the block and
  // is the one to release.
  QFM_IMAGE moved = a;
  qfmImgOffset(&moved, 10, 4);
  EXPECT_EQ(moved.ppu8Plane[0] - a.ppu8Plane[0], 10 + 4 * a.pi32Pitch[0]);
  // Chroma moves by 4 whole rows as well, so this layout does not halve its rows.
  EXPECT_EQ(moved.ppu8Plane[1] - a.ppu8Plane[1], 10 + 4 * a.pi32Pitch[1]);
  qfmImgRelease(nullptr, &a);
}

TEST(FeatureMaskImages, LineEndsMustLieInsideAndSmoothingSkipsNarrowMasks) {
  std::vector<uint8_t> plane(10 * 10, 0);
  QFM_IMAGE gray{};
  gray.u32Format = QFM_INTERIOR_GRAY1;
  gray.i32Width = gray.i32Height = 10;
  gray.ppu8Plane[0] = plane.data();
  gray.pi32Pitch[0] = 10;
  // Column 10 equals the width and is the first one outside; column 9 is the last that a line may
  // end on.
  const int32_t a[2] = {0, 0}, outside[2] = {10, 3}, b[2] = {9, 3};
  EXPECT_EQ(qfmDrawLineInImage(&gray, a, outside, 0xFF0000, 0), -1202);
  EXPECT_EQ(qfmDrawLineInImage(&gray, a, b, 0xFF0000, 0), 0);
  EXPECT_EQ(plane[0], 255);
  EXPECT_EQ(plane[3 * 10 + 9], 255);

  std::vector<uint8_t> narrow = {10, 200, 30, 40, 50, 60};
  const std::vector<uint8_t> before = narrow;
  // The 3 x 2 plane is smaller than the box of 4. That counts as success, with the pixels left
  // alone.
  EXPECT_EQ(qfmSmoothBlock(nullptr, narrow.data(), 3, 16, narrow.data(), 3, 16, 3, 2, 4), 0);
  EXPECT_EQ(narrow, before);
}

TEST(FeatureMaskImages, BoxSmoothingKeepsFlatAreasAndRoundsDownOffPowersOfTwo) {
  std::vector<uint8_t> plane(32 * 32, 255);
  ASSERT_EQ(qfmSmoothBlock(nullptr, plane.data(), 32, 16, plane.data(), 32, 16, 32, 32, 4), 0);
  EXPECT_EQ(plane[16 * 32 + 16], 255);
  EXPECT_EQ(plane[0], 255 * 4 / 16);  // zeros outside: the corner sees 2 x 2 of the 4 x 4 box
  // Smoothing ran in place and darkened the borders, so the plane is filled again.
  std::fill(plane.begin(), plane.end(), 255);
  ASSERT_EQ(qfmSmoothBlock(nullptr, plane.data(), 32, 16, plane.data(), 32, 16, 32, 32, 5), 0);
  // The 25 pixels average exactly 255, so the lost unit comes from the rounded division by 25. The
  // 16 pixels of the box of 4 divide without loss.
  EXPECT_EQ(plane[16 * 32 + 16], 254);
}

TEST(FeatureMaskMasks, AreaMaskLayoutTrimAndBoxes) {
  qfmAreaMask m{};
  const qfmRect r{10, 20, 15, 22};
  ASSERT_EQ(qfmAreaMaskCreate(nullptr, &m, &r), 0);
  EXPECT_EQ(m.lPitch, 8);
  qfmAreaMaskSet(&m, 0);
  qfmRect box{};
  // When no pixel passes the test, the box is the single pixel at the mask's top left corner, not
  // an empty rectangle. Callers can't use an empty box as the sign of an empty mask.
  qfmAreaMaskValid(&box, &m, qfmfunIsMore, 0);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 11);
  EXPECT_EQ(box.bottom, 21);
  qfmAreaMask unbuilt = m;
  unbuilt.pData = nullptr;  // not built yet: no pixel counts
  qfmRect none{};
  qfmAreaMaskValid(&none, &unbuilt, qfmfunIsMore, 0);
  EXPECT_EQ(none.left, 10);
  EXPECT_EQ(none.top, 20);
  EXPECT_EQ(none.right, 11);
  EXPECT_EQ(none.bottom, 21);
  m.pData[8 + 2] = 9;  // pixel (12, 21)
  // Right and bottom are exclusive, so one pixel at (12, 21) gives 12 to 13 and 21 to 22.
  qfmAreaMaskValid(&box, &m, qfmfunIsMore, 0);
  EXPECT_EQ(box.left, 12);
  EXPECT_EQ(box.top, 21);
  EXPECT_EQ(box.right, 13);
  EXPECT_EQ(box.bottom, 22);
  qfmAreaMask view{};
  const qfmRect all{0, 0, 100, 100};
  // The view shares the mask's pixels, and its bounds are the overlap of both areas, so the right
  // edge stays at 15 and not 100. It must not be used once m is released.
  qfmAreaMaskTrim(&view, &m, &all);
  EXPECT_EQ(view.pData, m.pData);
  EXPECT_EQ(view.lRight, 15);
  qfmAreaMaskRelease(nullptr, &m);
  EXPECT_EQ(m.pData, nullptr);
  EXPECT_EQ(m.lRight, 0);
}

TEST(FeatureMaskMasks, Operators) {
  EXPECT_EQ(qfmfunSub(10, 200), 0);
  EXPECT_EQ(qfmfunSub(200, 10), 190);
  // Each byte is compared on its own: 10 against 20, 20 against 15 and 30 against 10 give 10, 15,
  // 10. A plain integer minimum would return one of the inputs whole.
  EXPECT_EQ(qfmfunMinColor(static_cast<int32_t>(0xFF102030u), 0x201510), 0x101510);
  EXPECT_EQ(qfmfunIsLess(-1, 0), 1);
  EXPECT_EQ(qfmfunMax(-3, -4), -3);
}

// lCount counts points, and each point is two integers, x then y.
std::vector<int32_t> Points(const qfmCurve& c) { return {c.pPoints, c.pPoints + 2 * c.lCount}; }

TEST(FeatureMaskCurves, SplineSamplesEveryFourPixelsAndRepeatsInnerKeys) {
  const int32_t keys[6] = {0, 0, 40, 0, 80, 0};
  qfmCurve c{};
  ASSERT_EQ(CreateBSpline(nullptr, keys, 3, &c, 1), 0);
  // Each 40-pixel segment yields 11 samples, 0 to 40 in steps of 4. Both segments keep the shared
  // key, so x = 40 stands at index 10 and again at 11.
  ASSERT_EQ(c.lCount, 22);
  for (int i = 0; i < c.lCount; ++i) EXPECT_EQ(c.pPoints[2 * i + 1], 0);
  EXPECT_EQ(c.pPoints[2 * 10], 40);
  EXPECT_EQ(c.pPoints[2 * 11], 40);
  EXPECT_EQ(c.pPoints[2 * 21], 80);
  qfmReleaseCurve(nullptr, &c);
  // A second release is harmless because the first one cleared the pointer.
  qfmReleaseCurve(nullptr, &c);
  EXPECT_EQ(c.pPoints, nullptr);

  const int32_t short_keys[4] = {0, 0, 3, 0};
  // The keys are 3 pixels apart, less than one step, so only the two ends come out.
  ASSERT_EQ(CreateBSpline(nullptr, short_keys, 2, &c, 1), 0);
  EXPECT_EQ(Points(c), (std::vector<int32_t>{0, 0, 3, 0}));
  qfmReleaseCurve(nullptr, &c);
  const int32_t one[2] = {1, 2};
  EXPECT_EQ(CreateBSpline(nullptr, one, 1, &c, 1), -4);
  const int32_t scaled[4] = {1, 2, 1, 2};
  // The last argument scales the output: 1 and 2 become 32768 and 65536. The two keys coincide,
  // and that is accepted.
  ASSERT_EQ(CreateBSpline(nullptr, scaled, 2, &c, 32768), 0);
  EXPECT_EQ(c.pPoints[0], 32768);
  EXPECT_EQ(c.pPoints[1], 65536);
  qfmReleaseCurve(nullptr, &c);
}

// The spline's last allocation is its output: when that fails the record says no points, whatever it held.
TEST(FeatureMaskCurves, SplineWithoutMemoryForItsPointsLeavesNoCount) {
  using portiva::platform::Fault;
  const int32_t keys[6] = {0, 0, 40, 0, 80, 0};
  qfmCurve c{};
  // With -1 nothing fails and allocations are only counted. The count then tells the second run
  // which one to break.
  portiva::platform::InjectFault(Fault::kAllocation, -1);
  ASSERT_EQ(CreateBSpline(nullptr, keys, 3, &c, 1), 0);
  const int64_t allocations = portiva::platform::StopInjecting(Fault::kAllocation);
  qfmReleaseCurve(nullptr, &c);
  // A count of zero would turn the limit below into -1, the setting under which nothing fails.
  ASSERT_GT(allocations, 0);
  // A stale count next to a null pointer, so the check for zero proves that the failing call
  // resets it.
  c.lCount = 5;
  portiva::platform::InjectFault(Fault::kAllocation, allocations - 1);
  EXPECT_EQ(CreateBSpline(nullptr, keys, 3, &c, 1), -201);
  portiva::platform::StopInjecting(Fault::kAllocation);
  EXPECT_EQ(c.lCount, 0);
  EXPECT_EQ(c.pPoints, nullptr);
}

// A step longer than 46,341 pixels: the minor coordinate's k x step product passed 32 bits. Steps summing past the
// 32-bit block range, or spanning the whole of int32, are refused and leave the curve as it was.
TEST(FeatureMaskCurves, PixelChainOfWildSteps) {
  auto curve = [](std::vector<int32_t> points) {
    // The curve owns its points and qfmReleaseCurve frees them, so they must come from MMemAlloc
    // and not from the vector.
    auto* p = static_cast<int32_t*>(MMemAlloc(nullptr, static_cast<uint32_t>(points.size() * sizeof(int32_t))));
    std::copy(points.begin(), points.end(), p);
    return qfmCurve{p, static_cast<int32_t>(points.size() / 2)};
  };
  qfmCurve c = curve({0, 0, 100000, 99999});
  ASSERT_EQ(qfmGetAllCurvePoints(nullptr, &c), 0);
  ASSERT_EQ(c.lCount, 100001);
  EXPECT_EQ(c.pPoints[2 * 50000], 50000);
  // The product is 4,999,950,000, past 32 bits, and the quotient 49999.5 is cut down to 49999.
  EXPECT_EQ(c.pPoints[2 * 50000 + 1], 49999);  // 50000 x 99999 / 100000
  EXPECT_EQ(c.pPoints[2 * 99999 + 1], 99998);
  qfmReleaseCurve(nullptr, &c);
  constexpr int32_t kFar = 1 << 30;
  const std::vector<int32_t> wild[] = {{0, 0, kFar, 0, 0, 0, kFar, 0, 0, 0},  // 2^32 + 1 points
                                       {INT32_MIN, 5, INT32_MAX, 5}};
  for (const std::vector<int32_t>& points : wild) {
    c = curve(points);
    EXPECT_EQ(qfmGetAllCurvePoints(nullptr, &c), -201);
    // After a refusal the curve still owns its original points, so it is compared here and then
    // released as usual.
    EXPECT_EQ(std::vector<int32_t>(c.pPoints, c.pPoints + 2 * c.lCount), points);
    qfmReleaseCurve(nullptr, &c);
  }
}

TEST(FeatureMaskCurves, PixelChainAndClosedEyeCurve) {
  qfmCurve c{};
  int32_t* pts = static_cast<int32_t*>(MMemAlloc(nullptr, 4 * sizeof(int32_t)));
  pts[0] = 0, pts[1] = 0, pts[2] = 3, pts[3] = 1;
  c = {pts, 2};
  ASSERT_EQ(qfmGetAllCurvePoints(nullptr, &c), 0);
  // y is k x 1 / 3 cut down, so it stays 0 for k = 1 and 2 and reaches 1 only at the end.
  EXPECT_EQ(Points(c), (std::vector<int32_t>{0, 0, 1, 0, 2, 0, 3, 1}));
  qfmReleaseCurve(nullptr, &c);
  EXPECT_EQ(qfmGetAllCurvePoints(nullptr, &c), -4);

  const int32_t eye[8] = {0, 10, 20, 0, 40, 10, 20, 20};
  int32_t upper = 0;
  ASSERT_EQ(qfmCreateEyeCurve(nullptr, eye, 4, &c, &upper), 0);
  EXPECT_EQ(c.pPoints[0], 0);
  EXPECT_EQ(c.pPoints[1], 10);
  EXPECT_EQ(c.pPoints[2 * (c.lCount - 1)], 0);
  EXPECT_EQ(c.pPoints[2 * (c.lCount - 1) + 1], 10);
  // upper is the number of points on the upper lid, so the last of them, at upper - 1, is the
  // right corner (40, 10). The curve then runs back to its starting point.
  EXPECT_EQ(c.pPoints[2 * (upper - 1)], 40);
  qfmReleaseCurve(nullptr, &c);
  EXPECT_EQ(qfmCreateEyeCurve(nullptr, eye, 3, &c, nullptr), -1202);
  // A return of 0 does not promise a curve: with 5 points none is built, so callers must look at
  // pPoints too.
  EXPECT_EQ(qfmCreateOuterLipCurve(nullptr, eye, 5, &c, 1), 0);
  EXPECT_EQ(c.pPoints, nullptr);
}

TEST(FeatureMaskMath, TableFunctions) {
  EXPECT_EQ(qfmLSQRT(15), 3);
  EXPECT_EQ(qfmLSQRT(16), 4);
  // 65535 squared still fits below 2^32, while 65536 squared does not, so this is the largest
  // possible root.
  EXPECT_EQ(qfmLSQRT(0xFFFFFFFFu), 65535);
  EXPECT_EQ(qfmFSIN(3.1415927f / 2), 1.0f);
  EXPECT_EQ(qfmFCOS(-3.1415927f), -1.0f);
  EXPECT_EQ(qfmFACOS(1.0f), 0.0f);
  // The table answers a quarter of a degree short of the exact 90.
  EXPECT_NEAR(qfmFACOS(0.0f), 89.75f * 3.1415927f / 180, 1e-6);
  EXPECT_EQ(qfmFPOW(-2, 3), -8.0f);
  // Unlike std::pow, which gives 1 here.
  EXPECT_EQ(qfmFPOW(0, 0), 0.0f);
  EXPECT_TRUE(std::isinf(qfmFEXP(89.0f)));
  uint32_t seed = 0;
  // The seed is read and then replaced by the next state, so equal seeds repeat the same sequence.
  EXPECT_EQ(qfmRANDOM(&seed), 0xF7304u);
  EXPECT_EQ(seed, 0xA70427DFu);
}

// Jobs may run on several threads at once, so the counter is atomic.
int32_t CountRun(void* argument) {
  static_cast<std::atomic<int>*>(argument)->fetch_add(1);
  return 0;
}

TEST(FeatureMaskPool, BatchRunsEachJobOnceAndEmptyBatchReturns) {
  qfmThreadPoolHandle pool = nullptr;
  ASSERT_EQ(qfmThread_Init(nullptr, &pool), 0);
  EXPECT_EQ(qfmThread_GetCounts(), 2);
  std::atomic<int> runs[5] = {};
  void* args[5] = {&runs[0], &runs[1], &runs[2], &runs[3], &runs[4]};
  // Five jobs exceed the reported count of 2, so they have to be shared out. The call must return
  // only when all are done, since the counters are read right after it.
  qfmDoWork_Parallel(pool, CountRun, args, 5);
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
  qfmDoWork_Parallel(pool, CountRun, args, 0);
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
  qfmThread_UnInit(pool);
}

}  // namespace
