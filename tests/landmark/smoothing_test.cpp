/*
 * Runs three point smoothers on small made-up shapes, stored as interleaved x and y, and checks
 * how they blend the previous and current positions. The point-array cases fill the output
 * beforehand, so a value left alone can be told from one that was smoothed. Exact comparison is
 * kept for results that need no blending error allowance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "portiva/landmark.h"

namespace {

TEST(Avg2Pnts, TenPointStepRule) {
  std::vector<float> prev(20, 100.0f), cur(20, 100.0f);
  cur[0] = 101.0f;  // point 0 moved by (1, 0): damped to 0.9 prev + 0.1 cur
  cur[2] = 105.0f;  // point 1 by (5, 0): beyond the band, halved
  cur[4] = 106.0f;  // point 2 by (6, 0): at the limit, kept
  cur[6] = 100.9f;  // point 3 by (0.9, -0.9): truncated to nothing, stays
  cur[7] = 99.1f;
  std::vector<float> out = cur;
  avg2pnts(prev.data(), cur.data(), 10, out.data(), 6.0f, 1);
  EXPECT_NEAR(out[0], 100.1f, 1e-4);
  EXPECT_FLOAT_EQ(out[2], 102.5f);
  EXPECT_FLOAT_EQ(out[4], 106.0f);
  EXPECT_FLOAT_EQ(out[6], 100.0f);
  EXPECT_FLOAT_EQ(out[7], 100.0f);
}

// Before the call out equals cur, about 0.2 away from prev. Point 0 has 40 + 0.2f, which rounds to
// slightly more than 0.2 above 40, so a call that wrote nothing would fail the strict bound.
TEST(Avg2Pnts, StillFacesHoldStill) {
  std::vector<float> prev(50), cur(50);
  for (int i = 0; i < 50; ++i) prev[i] = static_cast<float>(40 + 3 * i), cur[i] = prev[i] + 0.2f;
  std::vector<float> out = cur;
  avg2pnts(prev.data(), cur.data(), 25, out.data(), 1.0f, 1);
  for (int i = 0; i < 50; ++i) EXPECT_LT(std::fabs(out[i] - prev[i]), 0.2f) << i;
}

TEST(Avg2PntsAsm, ZeroSpreadKeepsTheCurrentValue) {
  const float prev_sim[4] = {1, 0, 0, 5}, cur_sim[4] = {1, 0, 0, 6};
  const float prev_vec[2] = {0, 3}, cur_vec[2] = {0, 3};
  float out_sim[4], out_vec[2];
  ASSERT_EQ(avg2pnts_asm(prev_sim, prev_vec, cur_sim, cur_vec, out_sim, out_vec, 2), 0);
  EXPECT_EQ(out_vec[0], 0.0f);  // 0 in both frames: no 0 / 0
  EXPECT_FLOAT_EQ(out_vec[1], 3.0f);
  EXPECT_FLOAT_EQ(out_sim[2], 0.0f);
  EXPECT_FALSE(std::isnan(out_sim[0]));
}

TEST(Avg2Pnts3Frame, EqualShapesGiveTheReferenceAndOtherLayoutsNothing) {
  std::vector<float> a(50, 7.0f), out(50, -1.0f);
  avg2pnts_3frame(a.data(), a.data(), a.data(), 25, out.data(), 1.0f, 1);
  EXPECT_FLOAT_EQ(out[10], 7.0f);
  // Ten points is a layout this function leaves alone, so the preset -1 must survive.
  std::vector<float> untouched(20, -1.0f);
  avg2pnts_3frame(a.data(), a.data(), a.data(), 10, untouched.data(), 1.0f, 1);
  EXPECT_EQ(untouched[0], -1.0f);
}

}  // namespace
