// Point layouts: the expansions of the tracker's points, the clamp, and key points back into an outline.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/landmarks/point_layouts.h"

namespace fw = portiva::framework;

namespace {

// Checks the ways between a tracker's few points and the numbered points of an outline. The
// expansions copy some points and work others out from their neighbours, the clamp pulls
// coordinates into the image, and KeyPts2Outline goes from groups of key points to an outline
// whose layout depends on the group sizes. Inputs are chosen so that a coordinate tells which
// point it came from, and outlines start zeroed or marked so that untouched entries can be seen.
TEST(PointLayouts, Expansion25) {
  int32_t p[50];
  for (int k = 0; k < 25; ++k) {
    // Steps of 10 in x and 3 in y give each point its own values, and keep a swap of the axes from
    // going unnoticed.
    p[2 * k] = 100 + 10 * k;
    p[2 * k + 1] = 200 + 3 * k;
  }
  QNV_OUTLINE outline{};
  fw::Expand25(p, outline.pts);
  for (int zero : {2, 4, 8, 10, 14, 16}) {
    EXPECT_EQ(outline.pts[zero][0], 0) << zero;
    EXPECT_EQ(outline.pts[zero][1], 0) << zero;
  }
  EXPECT_EQ(outline.pts[0][0], p[0]);
  EXPECT_EQ(outline.pts[18][0], p[16]);
  EXPECT_EQ(outline.pts[23][0], outline.pts[24][0]);
  EXPECT_EQ(outline.pts[23][1], outline.pts[24][1]);
  // The eyebrow middle stands in 21, 26 and 28 (32, 35 and 37), never at the origin.
  for (int same : {26, 28}) {
    EXPECT_EQ(outline.pts[same][0], outline.pts[21][0]);
    EXPECT_EQ(outline.pts[same][1], outline.pts[21][1]);
  }
  for (int same : {35, 37}) EXPECT_EQ(outline.pts[same][0], outline.pts[32][0]);
  EXPECT_NE(outline.pts[26][0], 0);
  // First eyebrow from the eye corners P9 and P11: dx = 20, dy = 6.
  EXPECT_EQ(outline.pts[19][0], p[18] + 6 - 10);
  EXPECT_EQ(outline.pts[19][1], p[19] - 20 - 3);
  for (int k = 9; k < 25; ++k) EXPECT_EQ(outline.pts[fw::kKeyPoints25[k]][0], p[2 * k]) << k;
}

TEST(PointLayouts, Expansion10) {
  const int32_t p[20] = {10, 50, 30, 50, 60, 50, 80, 50, 44, 70, 46, 72, 20, 100, 45, 95, 70, 100, 45, 110};
  QNV_OUTLINE outline{};
  fw::Expand10(p, outline.pts);
  for (int zero : {1, 2, 5, 6}) EXPECT_EQ(outline.pts[zero][0], 0);
  // Point 14 mirrors P7 (45, 95) through P9 (45, 110), which gives (45, 125).
  EXPECT_EQ(outline.pts[14][0], 2 * 45 - 45);
  EXPECT_EQ(outline.pts[14][1], 2 * 110 - 95);
  EXPECT_EQ(outline.pts[15][0], 45);
  EXPECT_EQ(outline.pts[15][1], 71);
  // The middle of P0 (10, 50) and P6 (20, 100) is moved a quarter of their distance sideways.
  // Integer division drops fractions toward zero, so -50 / 4 is -12 and -10 / 4 is -2, giving (3,
  // 77).
  EXPECT_EQ(outline.pts[12][0], (10 + 20) / 2 + (50 - 100) / 4);
  EXPECT_EQ(outline.pts[12][1], (50 + 100) / 2 - (10 - 20) / 4);
}

TEST(PointLayouts, ClampKeepsPointsInside) {
  QNV_OUTLINE outline{};
  outline.pts[0][0] = -3;
  outline.pts[1][0] = 105;
  outline.pts[2][0] = 50;
  fw::ClampOutline(&outline, 100, 80);
  EXPECT_EQ(outline.pts[0][0], 0);
  EXPECT_EQ(outline.pts[1][0], 99);
  EXPECT_EQ(outline.pts[2][0], 50);
  outline.pts[2][0] = 50;
  // An image one pixel wide has only column 0, since the upper limit is the width less 1.
  fw::ClampOutline(&outline, 1, 80);
  EXPECT_EQ(outline.pts[2][0], 0);
}

TEST(PointLayouts, RollsAndCodes) {
  EXPECT_EQ(fw::DegreesOfCode(8), 150);
  EXPECT_EQ(fw::DegreesOfCode(3), 270);
  EXPECT_EQ(fw::DegreesOfCode(13), -1);
  EXPECT_EQ(fw::CodeOfRoll(330), 1);
  // The two functions are not exact inverses: a roll of 300 gives code 3, which stands for 270
  // degrees.
  EXPECT_EQ(fw::CodeOfRoll(120), 2);
  EXPECT_EQ(fw::CodeOfRoll(300), 3);
  EXPECT_EQ(fw::CodeOfRoll(210), 4);
  EXPECT_EQ(fw::CodeOfRoll(45), 0);
}

// Builds key points in which 1000 + 10 * group + index is the x, so 1061 means group 6, second
// point. The groups point into this object's own array, so it must outlive the call; a temporary
// does, as it lasts to the end of the full expression.
struct Groups {
  int32_t points[8][7][2] = {};
  QNV_KEYPOINTS key{};
  explicit Groups(std::initializer_list<int32_t> counts) {
    int g = 0;
    for (int32_t n : counts) {
      key.group[g].pPoints = &points[g][0][0];
      key.group[g].lPtNum = n;
      for (int k = 0; k < 7; ++k) {
        points[g][k][0] = 1000 + 10 * g + k;
        points[g][k][1] = 2000 + 10 * g + k;
      }
      ++g;
    }
  }
};

TEST(PointLayouts, KeyPointsChooseTheLayout) {
  QNV_OUTLINE outline{};
  outline.lPtNum = 95;
  outline.pts[5][0] = 77;
  fw::KeyPts2Outline(Groups({0, 0, 0, 0, 0, 0, 0, 0}).key, &outline);
  // With every group empty the count drops to 0, but old coordinates stay, so readers must go by
  // lPtNum.
  EXPECT_EQ(outline.lPtNum, 0);
  EXPECT_EQ(outline.pts[5][0], 77);

  outline.pts[14][0] = 99;
  fw::KeyPts2Outline(Groups({2, 2, 2, 2, 2, 1, 4, 0}).key, &outline);
  EXPECT_EQ(outline.lPtNum, 16);
  // Index 14 lies within the count of 16 yet is not written by this layout, so the 99 put there
  // remains.
  EXPECT_EQ(outline.pts[14][0], 99);
  EXPECT_EQ(outline.pts[0][0], 1030);   // first eye, first point
  EXPECT_EQ(outline.pts[15][0], 1050);  // nose
  EXPECT_EQ(outline.pts[13][0], 1001);  // contour, second point

  QNV_OUTLINE four{};
  fw::KeyPts2Outline(Groups({0, 0, 0, 1, 1, 0, 2, 0}).key, &four);
  EXPECT_EQ(four.lPtNum, 4);
  // One point for each eye and two from group 6 select the four-point layout.
  EXPECT_EQ(four.pts[3][0], 1061);

  QNV_OUTLINE lips{};
  fw::KeyPts2Outline(Groups({0, 0, 0, 0, 0, 0, 7, 0}).key, &lips);
  EXPECT_EQ(lips.lPtNum, 95);
  // Seven points in group 6 are enough to select the 95-point layout. They land at these indexes,
  // and those between, such as 76, are not filled in.
  const int lip7[] = {75, 77, 78, 79, 81, 83, 85};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(lips.pts[lip7[k]][0], 1060 + k);
  EXPECT_EQ(lips.pts[76][0], 0);

  QNV_OUTLINE brows{};
  fw::KeyPts2Outline(Groups({2, 3, 3, 4, 4, 2, 4, 2}).key, &brows);
  // The middle point of a three-point eyebrow, 1011, is written to both 21 and 26, as in the
  // 25-point expansion.
  EXPECT_EQ(brows.pts[21][0], 1011);
  EXPECT_EQ(brows.pts[26][0], 1011);
  EXPECT_EQ(brows.pts[37][0], 1021);
  EXPECT_EQ(brows.pts[93][0], 1071);
}

}  // namespace
