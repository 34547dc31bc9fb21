// The expression regions of one face, by their worked values: how far smile define moves the mouth corners and
// cheek lift the cheeks for a face whose eyes lie 100 pixels above its mouth, and where the nose region stops.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/reshape.h"

namespace portiva::reshape::testing {
namespace {

struct Face {
  KLV_FACE_POINTS points{};
  KLV_EXPRESSION expression{};
  int32_t flags[3] = {1, 1, 1};

  explicit Face(int32_t level) {
    const int32_t keys[][3] = {{0, 250, 220},  {1, 390, 220},  {2, 285, 320},  {3, 355, 320},  {4, 240, 200},
                               {5, 280, 202},  {6, 292, 220},  {7, 348, 220},  {8, 400, 200},  {9, 360, 202},
                               {10, 320, 295}, {11, 320, 340}, {12, 306, 262}, {13, 334, 262}, {14, 298, 282},
                               {15, 342, 282}, {16, 200, 270}, {17, 440, 270}, {20, 306, 210}, {23, 334, 210}};
    for (const auto& [k, x, y] : keys) points.pt[2 * k] = x, points.pt[2 * k + 1] = y;
    int32_t bound[4] = {180, 150, 460, 420};
    klvInitFaceParams(&expression, 12, &points, level, bound);
  }
  ~Face() { klvReleaseExpRegion(nullptr, &expression); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

std::vector<int32_t> Pairs(const KLV_POINT_PAIR* p) {
  std::vector<int32_t> out;
  for (; p != nullptr; p = p->pNext) out.insert(out.end(), {p->x0, p->y0, p->x1, p->y1});
  return out;
}

std::vector<int32_t> Line(const KLV_LINE_PAIR* p) {
  return p == nullptr ? std::vector<int32_t>{}
                      : std::vector<int32_t>{p->x0, p->y0, p->x1, p->y1, p->x2, p->y2, p->x3, p->y3};
}

TEST(ExpressionRegions, FaceMeasuresOfAHundredPixelFace) {
  Face face(100);
  EXPECT_EQ(face.expression.lEyeMouth, 100);
  EXPECT_EQ(face.expression.lMarginA, 30);
  EXPECT_EQ(face.expression.lMarginB, 30);
  EXPECT_EQ(face.expression.lLevelFactor, 65400);
}

// Level 100 lifts the corners by 10 and the cheeks by 9; at level 5 the mouth stays and the cheeks still rise by 2.
TEST(ExpressionRegions, SmileAndCheekLiftMoveByTheirLevel) {
  const struct { int32_t level, smile, cheek; } cases[] = {{100, 10, 9}, {5, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Face smile(c.level);
    ASSERT_EQ(klvGetExpression(nullptr, &smile.expression, KLV_EFFECT_SMILEDEFINE, smile.flags), 0);
    const KLV_EXP_REGION* mouth = smile.expression.pRegions;
    ASSERT_NE(mouth, nullptr);
    EXPECT_EQ(mouth->pNext, nullptr);
    const int32_t d = c.smile;
    // Pairs are kept newest first: the right corner, then the left.
    EXPECT_EQ(Pairs(mouth->pPointPairs),
              (std::vector<int32_t>{355, 320, 355 + d, 320 - d, 285, 320, 285 - d, 320 - d}));

    Face cheeks(c.level);
    ASSERT_EQ(klvGetExpression(nullptr, &cheeks.expression, KLV_EFFECT_CHEEKLIFT, cheeks.flags), 0);
    const KLV_EXP_REGION* left = cheeks.expression.pRegions;
    ASSERT_NE(left, nullptr);
    const KLV_EXP_REGION* right = left->pNext;
    ASSERT_NE(right, nullptr);
    const int32_t lift = c.cheek, half = c.cheek / 2;
    // Both cheeks span 98 pixels from contour to wing, and their segment lies a third of the way down to the mouth.
    EXPECT_EQ(Line(left->pLinePairs), (std::vector<int32_t>{224, 288, 273, 288, 224, 288 - lift, 273, 288 - lift}));
    EXPECT_EQ(Pairs(left->pPointPairs), (std::vector<int32_t>{286, 272, 286, 272 - half, 212, 272, 212, 272 - half}));
    EXPECT_EQ(Line(right->pLinePairs), (std::vector<int32_t>{416, 288, 367, 288, 416, 288 - lift, 367, 288 - lift}));
    EXPECT_EQ(Pairs(right->pPointPairs), (std::vector<int32_t>{354, 272, 354, 272 - half, 428, 272, 428, 272 - half}));
  }
}

TEST(ExpressionRegions, AMouthWithoutDistinctPointsGetsNoRegion) {
  Face face(100);
  face.flags[2] = 0;
  EXPECT_EQ(klvGetExpression(nullptr, &face.expression, KLV_EFFECT_SMILEDEFINE, face.flags), 0);
  EXPECT_EQ(face.expression.pRegions, nullptr);
  EXPECT_EQ(klvGetExpression(nullptr, &face.expression, KLV_EFFECT_SLENDERFACE, face.flags), 3);
  EXPECT_EQ(face.expression.pRegions, nullptr);
}

TEST(ExpressionRegions, TheNoseStopsAtTheUpperMouthPointAndCarriesItsVertices) {
  Face face(100);
  ASSERT_EQ(klvGetExpression(nullptr, &face.expression, KLV_EFFECT_NOSEHIGHLIGHT, face.flags), 0);
  const KLV_EXP_REGION* nose = face.expression.pRegions;
  ASSERT_NE(nose, nullptr);
  // Wings 44 apart give a half width of 22: 282 + 22 would pass the upper mouth point at 295.
  EXPECT_EQ(nose->l, 270);
  EXPECT_EQ(nose->t, 180);
  EXPECT_EQ(nose->r, 370);
  EXPECT_EQ(nose->b, 294);
  const std::vector<int32_t> vertices = Pairs(nose->pPointPairs);
  ASSERT_EQ(vertices.size(), 24u * 4);
  for (size_t i = 0; i < vertices.size(); i += 4) {
    EXPECT_EQ(vertices[i], vertices[i + 2]);
    EXPECT_EQ(vertices[i + 1], vertices[i + 3]);
  }
  // The list opens with the bridge, its last vertex first: one pixel right of the middle of k20 and k23.
  EXPECT_EQ(vertices[0], 321);
  EXPECT_EQ(vertices[1], 210);
}

}  // namespace
}  // namespace portiva::reshape::testing
