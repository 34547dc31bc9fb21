// The feature-mask engine end to end: lifecycle, intake, caches, the built-in blob and the masks it shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "feature_mask/engine/engine_record.h"
#include "portiva/feature_mask.h"
#include "portiva/feature_mask_kernels.h"
#include "tests/support/threads.h"

namespace {

// A frontal face of about 200 pixels between the outer eye corners, mouth open.
std::vector<int32_t> Outline(int dx = 0, int dy = 0) {
  // 95 points as x,y pairs. Points not set below stay at (0, 0) and ignore dx and dy. The eyes
  // mirror each other about x = 190: matching points have x values that add up to 380.
  std::vector<int32_t> p(190, 0);
  auto set = [&](int i, int x, int y) {
    p[2 * i] = x + dx;
    p[2 * i + 1] = y + dy;
  };
  // Seven points on odd indices 3 to 15 trace the cheeks and chin: x climbs from 80 to 320 while y
  // goes 260, 290, 320, 350 and back to 260, lowest at k = 3.
  for (int k = 0; k < 7; ++k) set(3 + 2 * k, 80 + 40 * k, 260 + (k < 4 ? 30 * k : 30 * (6 - k)));
  set(19, 95, 170), set(21, 130, 160), set(28, 130, 160), set(24, 165, 168);
  set(29, 215, 168), set(32, 250, 160), set(35, 250, 160), set(34, 285, 170);
  set(39, 100, 200), set(42, 130, 188), set(45, 160, 200), set(48, 130, 210);
  set(51, 220, 200), set(54, 250, 188), set(57, 280, 200), set(60, 250, 210);
  set(75, 150, 320), set(77, 170, 305), set(78, 190, 300), set(79, 210, 305), set(81, 230, 320);
  set(83, 210, 345), set(84, 190, 350), set(85, 170, 345);
  set(87, 158, 320), set(88, 175, 316), set(89, 190, 316), set(90, 205, 316), set(91, 222, 320);
  set(92, 205, 332), set(93, 190, 334), set(94, 175, 332);
  return p;
}

// Outside the mask's rectangle the answer is 0, so tests may probe places the mask does not cover.
// Right and bottom are exclusive, and an empty rectangle returns before the data pointer is read.
uint8_t At(const qfmAreaMask& m, int x, int y) {
  if (x < m.lLeft || y < m.lTop || x >= m.lRight || y >= m.lBottom) return 0;
  return m.pData[(y - m.lTop) * m.lPitch + (x - m.lLeft)];
}

// Each test gets its own engine with the templates loaded but no outline. Masks and curves
// obtained from it belong to the engine, so the tests do not release them.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QFM_InitialEngine(nullptr, &engine_), 0);
    ASSERT_EQ(QFM_SetModelData(engine_, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES), 0);
  }
  // This runs even when an assertion in SetUp has failed; the handle may then be null, which the
  // call accepts.
  void TearDown() override { QFM_UnInitialEngine(engine_); }
  // A failed assertion leaves this helper only: the calling test is marked failed but goes on.
  void SetOutline(const std::vector<int32_t>& p) { ASSERT_EQ(QFM_SetInputFaceOutline(engine_, p.data(), 95), 0); }
  QFM_HANDLE engine_ = nullptr;
};

TEST(FeatureMaskEngine, AddsTwoThreadsAndGivesItsPoolBackWhole) {
  constexpr uint32_t kBytes = 1u << 23;
  // 608 bytes less than the pool. A single block of this size fits before the engine exists, and
  // fits again afterwards only if the engine has returned its memory and the free space has joined
  // up.
  constexpr uint32_t kAlmostAll = 8388000;
  void* buffer = std::aligned_alloc(16, kBytes);
  hMemMgr pool = MMemMgrCreate(buffer, kBytes);
  void* probe = MMemAlloc(pool, kAlmostAll);
  ASSERT_NE(probe, nullptr);
  MMemFree(pool, probe);

  using portiva::test_support::ThreadsSettledAt;
  // The count is taken before the engine starts, so the two checks measure the engine's own
  // threads: two more while it lives, none left after it is gone.
  const int before = portiva::test_support::SettledThreadCount();
  QFM_HANDLE engine = nullptr;
  ASSERT_EQ(QFM_InitialEngine(pool, &engine), 0);
  EXPECT_EQ(ThreadsSettledAt(before + 2), before + 2);
  const std::vector<int32_t> outline = Outline();
  QFM_SetModelData(engine, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES);
  QFM_SetInputFaceOutline(engine, outline.data(), 95);
  qfmAreaMask m{};
  qfmCurve c{};
  // Both eyes write to the same struct, and later calls reuse it. That loses no memory, because
  // the engine keeps the buffers and frees them itself.
  EXPECT_EQ(QFM_GetEyeMask(engine, &m, &m), 0);
  EXPECT_EQ(QFM_GetLipMask(engine, &m), 0);
  EXPECT_EQ(QFM_GetMouthMask(engine, &m), 0);
  EXPECT_EQ(QFM_GetEyebrowCurve(engine, &c, &c), 0);
  EXPECT_EQ(QFM_GetCheekCurve(engine, &c), 0);
  QFM_UnInitialEngine(engine);
  EXPECT_EQ(ThreadsSettledAt(before), before);
  probe = MMemAlloc(pool, kAlmostAll);
  EXPECT_NE(probe, nullptr);
  // The second probe is not handed back to the pool; the pool's whole buffer goes at once.
  std::free(buffer);
}

TEST(FeatureMaskEngine, CodesForMissingArgumentsGroupsAndTemplates) {
  EXPECT_EQ(QFM_InitialEngine(nullptr, nullptr), -2);
  // Passes by returning: a null engine is accepted and nothing happens.
  QFM_UnInitialEngine(nullptr);
  QFM_HANDLE engine = nullptr;
  ASSERT_EQ(QFM_InitialEngine(nullptr, &engine), 0);
  qfmAreaMask m{};
  qfmCurve c{};
  // Outline and templates are both missing here, and the missing outline is reported first. Once
  // the outline is set, the same request answers -1504 for the template.
  EXPECT_EQ(QFM_GetEyeMask(engine, &m, &m), -1203);
  EXPECT_EQ(QFM_GetLipMask(engine, &m), -1203);
  EXPECT_EQ(QFM_GetEyebrowCurve(engine, &c, &c), -1203);
  const std::vector<int32_t> outline = Outline();
  // The array holds 95 points, so it is the count that is refused, not the data.
  for (const int count : {0, 4, 25}) EXPECT_EQ(QFM_SetInputFaceOutline(engine, outline.data(), count), -1202);
  EXPECT_EQ(QFM_SetInputFaceOutline(engine, nullptr, 95), -2);
  ASSERT_EQ(QFM_SetInputFaceOutline(engine, outline.data(), 95), 0);
  EXPECT_EQ(QFM_GetEyeMask(engine, &m, &m), -1504);  // no blob yet
  EXPECT_EQ(QFM_GetLipMask(engine, &m), -1504);
  EXPECT_EQ(m.pData, nullptr);
  EXPECT_EQ(QFM_GetMouthMask(engine, &m), -1504);
  EXPECT_EQ(QFM_SetModelData(nullptr, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES), -2);
  // Unlike the other calls here, this one answers a null engine with 0.
  EXPECT_EQ(QFM_GetParamBy2FramePts(nullptr, outline.data(), outline.data(), 95), 0);
  QFM_UnInitialEngine(engine);
}

TEST(FeatureMaskEngine, ShortAndLyingBlobsStopTheWalk) {
  QFM_HANDLE engine = nullptr;
  ASSERT_EQ(QFM_InitialEngine(nullptr, &engine), 0);
  const std::vector<int32_t> outline = Outline();
  QFM_SetInputFaceOutline(engine, outline.data(), 95);
  qfmAreaMask m{};
  // The eye record is 17,260 bytes: one byte short leaves the slot empty.
  EXPECT_EQ(QFM_SetModelData(engine, QFM_BUILTIN_MODEL, 17259), 0);
  // Loading the cut blob returned 0, so the shortfall shows up at the request for the mask, not at
  // the load.
  EXPECT_EQ(QFM_GetEyeMask(engine, &m, &m), -1504);
  // A record claiming more points than the blob holds.
  std::vector<uint8_t> lying(QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL + 64);
  // This is 2^29 points. At 8 bytes a point they would take 2^32 bytes, a size that becomes 0 in
  // 32 bits, so a length check in 32-bit arithmetic would let the record through.
  const uint32_t huge = 0x20000000;
  std::memcpy(lying.data() + 4, &huge, 4);
  EXPECT_EQ(QFM_SetModelData(engine, lying.data(), static_cast<int32_t>(lying.size())), 0);
  EXPECT_EQ(QFM_GetEyeMask(engine, &m, &m), -1504);
  // A record of an unknown kind is stepped over.
  std::vector<uint8_t> skipping = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 99, 0, 0, 0};
  // The added record is 24 bytes long, and the eye record follows it directly. The mask below can
  // be built only if the walk lands exactly on byte 24.
  skipping.insert(skipping.end(), QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL + 17260);
  EXPECT_EQ(QFM_SetModelData(engine, skipping.data(), static_cast<int32_t>(skipping.size())), 0);
  EXPECT_EQ(QFM_GetEyeMask(engine, &m, &m), 0);
  EXPECT_NE(m.pData, nullptr);
  QFM_UnInitialEngine(engine);
}

TEST_F(EngineTest, RepeatedRequestsServeTheCacheAndOnlyMovedGroupsRebuild) {
  SetOutline(Outline());
  qfmAreaMask left{}, right{}, lip{}, again{};
  ASSERT_EQ(QFM_GetEyeMask(engine_, &left, &right), 0);
  ASSERT_EQ(QFM_GetLipMask(engine_, &lip), 0);
  // The same coordinates arrive in a new array, so the cache has to compare values; equal data
  // pointers below show that nothing was rebuilt.
  SetOutline(Outline());
  qfmAreaMask left2{}, right2{};
  ASSERT_EQ(QFM_GetEyeMask(engine_, &left2, &right2), 0);
  ASSERT_EQ(QFM_GetLipMask(engine_, &again), 0);
  EXPECT_EQ(left2.pData, left.pData);
  EXPECT_EQ(right2.pData, right.pData);
  EXPECT_EQ(again.pData, lip.pData);

  std::vector<int32_t> moved = Outline();
  // This is the y of point 60, the lower lid of the right eye, which goes from 210 to 213. The
  // left eye and the lips do not use it.
  moved[2 * 60 + 1] += 3;
  SetOutline(moved);
  ASSERT_EQ(QFM_GetEyeMask(engine_, &left2, &right2), 0);
  EXPECT_EQ(left2.pData, left.pData);
  // The caller's struct is a copy, so right still holds the old rectangle and the new bottom can
  // be measured against it.
  EXPECT_EQ(right2.lBottom, right.lBottom + 3);
  ASSERT_EQ(QFM_GetLipMask(engine_, &again), 0);
  EXPECT_EQ(again.pData, lip.pData);
}

TEST_F(EngineTest, EyeMasksLieOnTheEyesAndMirror) {
  SetOutline(Outline());
  qfmAreaMask left{}, right{};
  ASSERT_EQ(QFM_GetEyeMask(engine_, &left, &right), 0);
  EXPECT_GE(At(left, 130, 200), 254);
  EXPECT_GE(At(right, 250, 200), 254);
  // The corner of the rectangle must have faded almost to 0, so that the mask ends without a
  // visible edge.
  EXPECT_LT(At(left, left.lLeft, left.lTop), 8);
  EXPECT_LT(At(left, 130, 183), 40);  // above the upper lid
  EXPECT_LT(At(left, 130, 216), 40);  // below the lower lid
  int differing = 0, inside = 0;
  for (int y = left.lTop; y < left.lBottom; ++y) {
    for (int x = left.lLeft; x < left.lRight; ++x) {
      // A column x of the left eye matches 380 - x on the right. Where the mirrored point misses
      // the right mask, At gives 0 and the difference counts in full.
      const int a = At(left, x, y), b = At(right, 380 - x, y);
      inside += a > 0;
      differing += std::abs(a - b) > 64;
    }
  }
  EXPECT_GT(inside, 500);
  // Fewer than 5 percent of the lit pixels may differ by more than 64, which leaves room for
  // rounding along the edges.
  EXPECT_LT(differing, inside / 20);
}

TEST_F(EngineTest, FarFromTheOriginTheMasksKeepTheirShape) {
  SetOutline(Outline(2000, 2500));
  qfmAreaMask left{}, lip{};
  // The second eye may be left out by passing null.
  ASSERT_EQ(QFM_GetEyeMask(engine_, &left, nullptr), 0);
  ASSERT_EQ(QFM_GetLipMask(engine_, &lip), 0);
  // The probes are those of the face near the origin plus the shift: (130, 200) becomes (2130,
  // 2700) and (190, 342) becomes (2190, 2842).
  EXPECT_GE(At(left, 2130, 2700), 254);
  EXPECT_GT(At(lip, 2190, 2842), 200);
}

// The intake admits points up to 2^28 from the origin; the closed-mouth test answers there as it does near it.
TEST_F(EngineTest, ClosedMouthTestHoldsForTheFarthestAdmittedPoints) {
  struct Case {
    const char* name;
    int32_t scale;
    bool closed;
  };
  // The largest coordinate used is 345, and 345 * 2^19 = 180,879,360 stays under the limit of 2^28
  // = 268,435,456. Scaling keeps the shape, so the answer must not change.
  const Case cases[] = {
      {"open", 1, false},
      {"closed", 1, true},
      {"open, 2^19 times larger", 1 << 19, false},
      {"closed, 2^19 times larger", 1 << 19, true},
  };
  const std::vector<int32_t> p = Outline();
  const int oi[7] = {75, 77, 78, 79, 81, 83, 85}, ii[7] = {87, 88, 89, 90, 91, 92, 94};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t outer[14], inner[14];
    for (int k = 0; k < 14; ++k) {
      // k / 2 selects the point and k % 2 its x or y, so the loop fills seven pairs in order.
      outer[k] = p[2 * oi[k / 2] + k % 2] * c.scale;
      inner[k] = p[2 * ii[k / 2] + k % 2] * c.scale;
    }
    if (c.closed) {  // the lower points of both pairs onto their upper ones
      // Inner points 1 and 6 are P88 and P94, and points 3 and 5 are P90 and P92. Each pair was 16
      // apart vertically; copying makes both gaps 0.
      std::copy(inner + 2, inner + 4, inner + 12);
      std::copy(inner + 6, inner + 8, inner + 10);
    }
    const qfmPoints a{outer, 7}, b{inner, 7};
    ASSERT_EQ(QFM_SetLipKeyPts(engine_, &a, &b, 3), 0);
    // The test needs no mask: it answers from the key points just set.
    EXPECT_EQ(qfmIsLipClosed(engine_), c.closed ? 1 : 0);
  }
}

// The two outlines of the eyes' stillness are not checked at all; far apart, their sums differ by more than 32 bits.
TEST_F(EngineTest, EyeStillnessOfOutlinesFarApart) {
  struct Case {
    const char* name;
    int32_t ref_offset, cur_offset;
  };
  // The outline's largest coordinate is 350, so the shifted points stay below 2^28. The two frames
  // then lie 536,870,112 apart, which fits 32 bits, while its square does not.
  constexpr int32_t kFar = (1 << 28) - 400;
  const Case cases[] = {{"near", 0, 5}, {"far apart", kFar, -kFar}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> ref = Outline(), cur = Outline();
    // The shift goes to every coordinate, including points left at (0, 0), so distances within a
    // frame stay as they were.
    for (int32_t& v : ref) v += c.ref_offset;
    for (int32_t& v : cur) v += c.cur_offset;
    ASSERT_EQ(QFM_GetParamBy2FramePts(engine_, ref.data(), cur.data(), 95), 0);
    // The size is P39 against P43, which the outline leaves at (0, 0); all eight points moved by the same shift.
    const double size = 100.0 * 100.0 + 200.0 * 200.0;
    // Subtracting in double keeps the difference exact. For the near case it is -5, so the ratio
    // is 50000.1 / 50.000001, about 1000.
    const double shift = static_cast<double>(c.ref_offset) - c.cur_offset;
    const auto expected = static_cast<float>((size + 0.1) / (2 * shift * shift + 0.000001));
    // The handle is the engine record itself, which lets the test read the stored ratio; it must
    // match to the last bit after narrowing to float.
    EXPECT_EQ(static_cast<const portiva::feature_mask::Engine*>(engine_)->left_eye_ratio, expected);
  }
}

TEST_F(EngineTest, OpenMouthLipMaskIsDarkBetweenTheLipsAndTheMouthMaskBright) {
  SetOutline(Outline());
  qfmAreaMask lip{}, mouth{};
  ASSERT_EQ(QFM_GetLipMask(engine_, &lip), 0);
  ASSERT_EQ(QFM_GetMouthMask(engine_, &mouth), 0);
  // At x = 190 the opening runs from 316 to 334. The lip mask has to be dark there, while the
  // mouth mask covers lips and opening together.
  EXPECT_LT(At(lip, 190, 325), 64);
  EXPECT_GT(At(lip, 190, 307), 200);
  EXPECT_GT(At(lip, 190, 342), 200);
  EXPECT_GT(At(mouth, 190, 325), 200);
  EXPECT_GT(At(mouth, 190, 342), 200);
  // The probes lie 10 above the top of the lips at 300 and 12 below their bottom at 350.
  EXPECT_LT(At(mouth, 190, 290), 8);
  EXPECT_LT(At(mouth, 190, 362), 8);

  // The same points through the curves of lip mode 3.
  const std::vector<int32_t> p = Outline();
  int32_t outer[14], inner[14];
  // P84 and P93, the lowest middle points, are not among the seven of either set, so the curves
  // pass x = 190 between P83 and P85 outside and between P92 and P94 inside.
  const int oi[7] = {75, 77, 78, 79, 81, 83, 85}, ii[7] = {87, 88, 89, 90, 91, 92, 94};
  for (int k = 0; k < 7; ++k) {
    outer[2 * k] = p[2 * oi[k]], outer[2 * k + 1] = p[2 * oi[k] + 1];
    inner[2 * k] = p[2 * ii[k]], inner[2 * k + 1] = p[2 * ii[k] + 1];
  }
  const qfmPoints a{outer, 7}, b{inner, 7};
  // These points replace the ones the outline gave the lips, so the next two requests must build
  // new masks in the same structs.
  ASSERT_EQ(QFM_SetLipKeyPts(engine_, &a, &b, 3), 0);
  EXPECT_EQ(qfmIsLipClosed(engine_), 0);
  ASSERT_EQ(QFM_GetLipMask(engine_, &lip), 0);
  ASSERT_EQ(QFM_GetMouthMask(engine_, &mouth), 0);
  EXPECT_LT(At(lip, 190, 325), 64);
  EXPECT_GT(At(lip, 190, 340), 150);
  EXPECT_GT(At(mouth, 190, 325), 200);
}

TEST(FeatureMaskLipMasks, CurveBuilderRefusesBeforeItAllocates) {
  int32_t points[2] = {5, 5};
  struct Case {
    const char* name;
    bool outer_given, out_given;
    qfmCurve outer;
    int32_t expected;
  };
  // The table fixes the order of the checks: an outer curve with no points is -4 whether or not it
  // has an array, while a count of 3 with a null array is -2.
  const Case cases[] = {
      {"no outer curve", false, true, {points, 1}, -2},
      {"no output", true, false, {points, 1}, -2},
      {"outer curve without points", true, true, {nullptr, 0}, -4},
      {"outer curve with an array but no points", true, true, {points, 0}, -4},
      {"outer curve whose points are missing", true, true, {nullptr, 3}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qfmAreaMask out{};
    // The value 7 is a marker: if the builder cleared or filled the output before refusing, it
    // would be gone.
    out.lRight = 7;  // left alone on a refusal
    EXPECT_EQ(qfmCreateLipMaskByCurve(nullptr, c.outer_given ? &c.outer : nullptr, nullptr, 32768,
                                      c.out_given ? &out : nullptr, 0),
              c.expected);
    EXPECT_EQ(out.pData, nullptr);
    EXPECT_EQ(out.lRight, 7);
  }
}

TEST_F(EngineTest, RaisedCornersTakeTheGapLineAndKeepTheOpening) {
  std::vector<int32_t> p = Outline();
  // The lambda changes p itself, so the points must be set before the outline is handed over.
  auto set = [&p](int i, int x, int y) { p[2 * i] = x, p[2 * i + 1] = y; };
  // The top of the upper lip lies less than |P2 - P0| / 16 above the corner line: a smile.
  set(75, 150, 300), set(81, 230, 300), set(78, 190, 298), set(84, 190, 350), set(89, 190, 312), set(93, 190, 334);
  // The corners are 80 apart, so the limit is 80 / 16 = 5, and the top of the lip at 298 is 2
  // above the corner line at 300. In the plain outline it is 20 above.
  SetOutline(p);
  qfmAreaMask lip{}, mouth{};
  ASSERT_EQ(QFM_GetLipMask(engine_, &lip), 0);
  ASSERT_EQ(QFM_GetMouthMask(engine_, &mouth), 0);
  // The opening now runs from 312 to 334, and 323 is its middle.
  EXPECT_LT(At(lip, 190, 323), 64);
  EXPECT_GT(At(lip, 190, 342), 200);
  EXPECT_GT(At(lip, 170, 304), 150);  // the upper lip's left half
  EXPECT_GT(At(lip, 210, 304), 150);  // and its right half
  EXPECT_GT(At(mouth, 190, 323), 200);
}

TEST_F(EngineTest, CurvesStartOnTheirKeyPoints) {
  SetOutline(Outline());
  qfmCurve first{}, second{}, eye{};
  ASSERT_EQ(QFM_GetEyebrowCurve(engine_, &first, &second), 0);
  // The first brow runs from P19 at x = 95 to P24 at x = 165, and the second starts on P29 at x =
  // 215. The last point's x sits at index 2 * lCount - 2.
  EXPECT_EQ(first.pPoints[0], 95);
  EXPECT_EQ(first.pPoints[2 * first.lCount - 2], 165);
  EXPECT_EQ(second.pPoints[0], 215);
  ASSERT_EQ(QFM_GetEyeCurve(engine_, &eye, nullptr), 0);
  // The eye curve is closed: it ends on the x it started from.
  EXPECT_EQ(eye.pPoints[0], eye.pPoints[2 * eye.lCount - 2]);
  qfmCurve outer{}, outer_q15{};
  ASSERT_EQ(QFM_GetLipCurve(engine_, &outer, nullptr), 0);
  ASSERT_EQ(QFM_GetFloatLipCurve(engine_, &outer_q15, nullptr), 0);
  // The float variant carries the same curve scaled by 32768, so its first x must be an exact
  // multiple of the plain one.
  EXPECT_EQ(outer_q15.pPoints[0], outer.pPoints[0] * 32768);
}

TEST_F(EngineTest, ShortOutlineDropsEyesAndForcesLipModeOne) {
  // The full outline comes first so that the engine holds eyes, brows and cheeks; the errors after
  // the short outline then show that it drops them.
  SetOutline(Outline());
  qfmAreaMask m{};
  ASSERT_EQ(QFM_GetLipMask(engine_, &m), 0);
  std::vector<int32_t> short_outline(32, 0);
  // Points 8 to 11 are the four lip points, the same places as P75, P78, P81 and P84 of the full
  // outline. No inner lip points are given.
  const int32_t pts[16][2] = {{100, 200}, {0, 0},     {0, 0},     {160, 210}, {220, 200}, {0, 0},
                              {0, 0},     {280, 210}, {150, 320}, {190, 300}, {230, 320}, {190, 350},
                              {60, 300},  {320, 300}, {0, 0},     {0, 0}};
  for (int i = 0; i < 16; ++i) short_outline[2 * i] = pts[i][0], short_outline[2 * i + 1] = pts[i][1];
  ASSERT_EQ(QFM_SetInputFaceOutline(engine_, short_outline.data(), 16), 0);
  qfmCurve c{};
  EXPECT_EQ(QFM_GetEyeMask(engine_, &m, &m), -1203);
  EXPECT_EQ(QFM_GetEyebrowCurve(engine_, &c, &c), -1203);
  EXPECT_EQ(QFM_GetCheekCurve(engine_, &c), -1203);
  // The lips themselves are present, so the answer is -4 and not the -1203 of a missing group.
  EXPECT_EQ(QFM_GetLipCurve(engine_, &c, &c), -4);
  qfmAreaMask lip{}, mouth{};
  ASSERT_EQ(QFM_GetLipMask(engine_, &lip), 0);
  ASSERT_EQ(QFM_GetMouthMask(engine_, &mouth), 0);
  EXPECT_GT(At(lip, 190, 325), 200);  // flag 1: the opening is closed
  EXPECT_GT(At(mouth, 190, 325), 200);
  qfmPoints first{}, second{};
  // This has to follow the mask requests, because the fifth point does not exist until a mask has
  // been built. Its y is (300 + 350) / 2 = 325.
  ASSERT_EQ(QFM_GetLipKeyPts(engine_, &first, &second, 2), 0);
  EXPECT_EQ(first.pPoints[8], 190);  // K4 written by the builder: mid(K1, K3)
  EXPECT_EQ(first.pPoints[9], 325);
}

TEST(FeatureMaskEngine, AFailedBuildIsNotServedLater) {
  const std::vector<int32_t> outline = Outline();
  int failures = 0;
  // The sizes climb in 2 KB steps, so memory runs out at many different places in the building of
  // the masks.
  for (uint32_t bytes = 16 * 1024; bytes <= 160 * 1024; bytes += 2048) {
    std::vector<uint8_t> buffer(bytes + 16);
    // Rounds the address up to a multiple of 16. At most 15 bytes are skipped, and the 16 spare
    // bytes of the vector keep the pool inside it.
    auto* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer.data()) + 15) & ~uintptr_t{15});
    hMemMgr pool = MMemMgrCreate(start, bytes);
    QFM_HANDLE engine = nullptr;
    // A pool too small for the engine itself is no case for this test; the handle, null or not, is
    // cleaned up and the size does not count as a failure.
    if (QFM_InitialEngine(pool, &engine) != 0 || !engine) {
      QFM_UnInitialEngine(engine);
      continue;
    }
    QFM_SetModelData(engine, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES);
    QFM_SetInputFaceOutline(engine, outline.data(), 95);
    qfmAreaMask left{}, right{}, lip{};
    const int32_t eye = QFM_GetEyeMask(engine, &left, &right);
    if (eye != 0) {
      ++failures;
      EXPECT_EQ(eye, -201);
      // The second request repeats the first with nothing changed. A cache entry marked valid
      // before its mask was finished would answer 0 here.
      EXPECT_EQ(QFM_GetEyeMask(engine, &left, &right), -201) << bytes;
    }
    const int32_t mouth = QFM_GetLipMask(engine, &lip);
    if (mouth != 0) {
      ++failures;
      EXPECT_EQ(lip.pData, nullptr);
      EXPECT_NE(QFM_GetLipMask(engine, &lip), 0) << bytes;
    }
    // The engine lives in the vector's memory, so it must go before the vector does at the end of
    // the turn.
    QFM_UnInitialEngine(engine);
  }
  // If no size had failed, the loop would have tested nothing.
  EXPECT_GT(failures, 0);
}

}  // namespace

namespace {

// A flat face 50,000 pixels wide: squared lengths and the mouth's pose test pass 32 bits, and are taken in 64.
TEST(FeatureMaskEngine, AVeryWideFaceKeepsItsArithmeticInRange) {
  // The eyes and the mouth are 50,000 wide, and 50,000 squared is 2.5 billion, above the int32
  // maximum of 2,147,483,647.
  constexpr int32_t kHalf = 25000;
  std::vector<int32_t> p(190, 0);
  auto set = [&](int i, int x, int y) { p[2 * i] = x, p[2 * i + 1] = y; };
  set(39, 0, 50), set(42, kHalf, 0), set(45, 2 * kHalf, 50), set(48, kHalf, 100);
  set(51, 0, 250), set(54, kHalf, 200), set(57, 2 * kHalf, 250), set(60, kHalf, 300);
  set(75, 0, 500), set(78, kHalf, 450), set(81, 2 * kHalf, 500), set(84, kHalf, 600), set(89, kHalf, 480);
  set(93, kHalf, 560);
  QFM_HANDLE engine = nullptr;
  ASSERT_EQ(QFM_InitialEngine(nullptr, &engine), 0);
  ASSERT_EQ(QFM_SetModelData(engine, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES), 0);
  ASSERT_EQ(QFM_SetInputFaceOutline(engine, p.data(), 95), 0);
  qfmAreaMask left{}, right{}, mouth{}, lips{};
  EXPECT_EQ(QFM_GetEyeMask(engine, &left, &right), 0);
  EXPECT_GT(At(left, kHalf, 50), 0);
  EXPECT_EQ(QFM_GetMouthMask(engine, &mouth), 0);
  EXPECT_EQ(QFM_GetLipMask(engine, &lips), 0);
  EXPECT_GT(At(mouth, kHalf, 520), 0);
  QFM_UnInitialEngine(engine);

  // The nudge of the lower lid: the outer corner moves 1/16 toward the inner one, then P48 moves along the normal
  // of the corner line by its length squared / 4096.
  ASSERT_EQ(QFM_AutoTuneOutlinePts(nullptr, p.data(), 95), 0);
  // The corner moves by 50000 / 16 = 3125, which leaves a length of 46,875. Its square,
  // 2,197,265,625, already exceeds int32; divided by 4096 it gives 536,441, so P48 ends at y =
  // 536,541.
  const int64_t corner = 2 * kHalf / 16;
  const int64_t length = 2 * kHalf - corner;
  EXPECT_EQ(p[2 * 39], corner);
  // Both corners lie at y = 50, so the normal of their line is vertical and the whole shift goes
  // into y.
  EXPECT_EQ(p[2 * 48 + 1], 100 + length * length / 4096);
}

// What a host may hand over: points past 2^28 pixels from the origin are refused, and the outline before them kept;
// outlines that span the whole reach are taken, and every mask and curve asked of them (the sanitizer builds see a
// sum or product that overflows). The first swings its splines to the ends of the int32 range, the second is the
// face scaled a million times.
TEST(FeatureMaskEngine, FarOutlinesAreRefusedAndTheFarthestTakenKeepTheirArithmeticInRange) {
  constexpr int32_t kReach = 1 << 28;
  QFM_HANDLE engine = nullptr;
  ASSERT_EQ(QFM_InitialEngine(nullptr, &engine), 0);
  ASSERT_EQ(QFM_SetModelData(engine, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES), 0);
  // One luma plane of 640 x 480 bytes is followed by half as many chroma bytes; both planes use a
  // pitch of 640.
  std::vector<uint8_t> pixels(640 * 480 * 3 / 2, 120);
  QSVL_OFFSCREEN image{QFM_FMT_YUV420VU, 640, 480, {pixels.data(), pixels.data() + 640 * 480}, {640, 640}};
  ASSERT_EQ(QFM_SetInputImage(engine, &image), 0);
  ASSERT_EQ(QFM_SetInputFaceOutline(engine, Outline().data(), 95), 0);
  // One step past the limit on either side is refused, as are the ends of int32, whose magnitude
  // is hard to take because -INT32_MIN does not fit. The limit itself is accepted further down.
  for (const int32_t far : {INT32_MAX, INT32_MIN, kReach + 1, -kReach - 1}) {
    std::vector<int32_t> p = Outline();
    p[2 * 84 + 1] = far;
    EXPECT_EQ(QFM_SetInputFaceOutline(engine, p.data(), 95), -1202) << far;
    int32_t lips[8] = {150, 320, 190, 300, 230, 320, 190, far};
    // The lip points have an entry of their own, so the range check must hold there too and not
    // just for whole outlines.
    const qfmPoints first{lips, 4}, none{nullptr, 0};
    EXPECT_EQ(QFM_SetLipKeyPts(engine, &first, &none, 1), -1202) << far;
  }
  qfmAreaMask left{};
  ASSERT_EQ(QFM_GetEyeMask(engine, &left, nullptr), 0);
  EXPECT_GE(At(left, 130, 200), 254) << "the outline before the refused ones";

  std::vector<int32_t> swinging(190), scaled = Outline();
  // Neighbouring points alternate between (2^28, 2^28) and (-2^28, -2^28), the largest jump the
  // limit admits.
  for (size_t k = 0; k < swinging.size(); ++k) swinging[k] = k % 4 < 2 ? kReach : -kReach;
  // Coordinates run from 0 to 350, so after the shift they lie between -240 and 110. Times 2^20
  // that stays within 256 * 2^20 = 2^28.
  for (int32_t& c : scaled) c = (c - 240) * (1 << 20);
  for (const std::vector<int32_t>* p : {&swinging, &scaled}) {
    ASSERT_EQ(QFM_SetInputFaceOutline(engine, p->data(), 95), 0);
    qfmAreaMask right{}, lip{}, mouth{};
    // The return codes are left unchecked from here on, since these calls are made for the
    // arithmetic they run.
    QFM_GetEyeMask(engine, &left, &right);
    QFM_GetLipMask(engine, &lip);
    QFM_GetMouthMask(engine, &mouth);
    qfmCurve a{}, b{};
    QFM_GetEyebrowCurve(engine, &a, &b);
    QFM_GetEyeCurve(engine, &a, &b);
    QFM_GetLipCurve(engine, &a, &b);
    QFM_GetFloatLipCurve(engine, &a, &b);
    QFM_GetCheekCurve(engine, &a);
    QFM_AutoEyeLineFix(engine, &image);
  }
  QFM_UnInitialEngine(engine);
}

}  // namespace
