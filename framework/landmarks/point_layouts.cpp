// Point layouts: which outline index is which facial point, and the integer constructions between layouts.
#include "framework/landmarks/point_layouts.h"

#include <algorithm>
#include <cstring>

namespace portiva::framework {
namespace {

// Converts between point layouts with integer arithmetic and fixed index tables, keeping no state.
// Expand25 and Expand10 zero a whole outline and then place or construct points from the
// tracker's, after which the landmark road clamps them to the image. KeyPts2Outline goes the other
// way in, from key-point groups, and writes only the indices its groups cover. A zero coordinate
// means "not placed" to HasPlacedPoint, which is why the expansions start from zeroed pairs.
constexpr int32_t kDegreesOfCode[12] = {0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};

struct Point {
  int32_t x;
  int32_t y;
};

Point At(const int32_t* points, int32_t k) { return {points[2 * k], points[2 * k + 1]}; }
void Put(int32_t (*outline)[2], int32_t index, Point p) {
  outline[index][0] = p.x;
  outline[index][1] = p.y;
}
Point Middle(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// An eyebrow from its eye's two corners: the ends lie above the corners, half an eye further out; the middle goes to
// every index in `middles`.
void Eyebrow(Point first, Point second, int32_t (*outline)[2], int32_t outer, int32_t inner,
             const int32_t (&middles)[3]) {
  // Corners (100, 200) and (140, 200) give dx = 40, dy = 0, so the ends are (80, 160) and (160,
  // 160) and the middle (120, 160). The shift is upward only while `first` lies left of `second`.
  const int32_t dx = second.x - first.x;
  const int32_t dy = second.y - first.y;
  const Point a = {first.x + dy - dx / 2, first.y - dx - dy / 2};
  const Point b = {second.x + dy + dx / 2, second.y - dx + dy / 2};
  Put(outline, outer, a);
  Put(outline, inner, b);
  for (int32_t index : middles) Put(outline, index, Middle(a, b));
}

int32_t Clamp(int32_t v, int32_t size) {
  if (v <= 0) return 0;
  if (v < size) return v;
  return size > 1 ? size - 1 : 0;
}

void CopyGroup(const QNV_POINTS& group, const int32_t* indices, QNV_OUTLINE* outline) {
  // The group's own count drives the copy, so `indices` must hold at least that many entries;
  // callers compare the counts first.
  for (int32_t k = 0; k < group.lPtNum; ++k) {
    outline->pts[indices[k]][0] = group.pPoints[2 * k];
    outline->pts[indices[k]][1] = group.pPoints[2 * k + 1];
  }
}

}  // namespace

int32_t DegreesOfCode(int32_t code) { return (code >= 1 && code <= 12) ? kDegreesOfCode[code - 1] : -1; }

// Matches exact values only: 45, 360 or -90 gives 0, so a roll has to be brought to a multiple of
// 30 within 0..330 beforehand.
int32_t CodeOfRoll(int32_t degrees) {
  switch (degrees) {
    case 0:
    case 30:
    case 330:
      return 1;
    case 60:
    case 90:
    case 120:
      return 2;
    case 240:
    case 270:
    case 300:
      return 3;
    case 150:
    case 180:
    case 210:
      return 4;
    default:
      return 0;
  }
}

void Expand25(const int32_t* p, int32_t (*q)[2]) {
  std::memset(q, 0, sizeof(int32_t[QNV_OUTLINE_POINTS][2]));
  // Each row is two outline indices and the tracker point they share; where both indices are equal
  // the point is simply written twice.
  const int32_t contour[][3] = {{0, 1, 0},   {3, 3, 1},   {5, 6, 2},   {7, 7, 3},  {9, 9, 4},
                                {11, 12, 5}, {13, 13, 6}, {15, 15, 7}, {17, 18, 8}};
  for (const auto& c : contour) {
    Put(q, c[0], At(p, c[2]));
    Put(q, c[1], At(p, c[2]));
  }
  // Each eyebrow's middle goes to every pair its readers use: 21 and 28 for the feature masks, 21 and 26 for the
  // key points (32, 35 and 37 on the other side), so no reader finds a middle at the image origin.
  Eyebrow(At(p, 9), At(p, 11), q, 19, 24, {21, 28, 26});
  // Index 23 repeats the inner end at 24, so this has to follow the Eyebrow call that writes it.
  q[23][0] = q[24][0];
  q[23][1] = q[24][1];
  Eyebrow(At(p, 13), At(p, 15), q, 29, 34, {32, 35, 37});
  for (int32_t k = 9; k < 25; ++k) Put(q, kKeyPoints25[k], At(p, k));
}

void Expand10(const int32_t* p, int32_t (*q)[2]) {
  // Clears all 95 pairs although 16 are used, so the buffer must have full outline size.
  std::memset(q, 0, sizeof(int32_t[QNV_OUTLINE_POINTS][2]));
  const int32_t copies[][2] = {{0, 0}, {3, 1}, {4, 2}, {7, 3}, {8, 6}, {9, 7}, {10, 8}, {11, 9}};
  for (const auto& c : copies) Put(q, c[0], At(p, c[1]));
  const Point p0 = At(p, 0);
  const Point p3 = At(p, 3);
  const Point p6 = At(p, 6);
  const Point p7 = At(p, 7);
  const Point p8 = At(p, 8);
  const Point p9 = At(p, 9);
  // The middle of p0 and p6, pushed sideways by a quarter of their distance. With p0 = (100, 100)
  // and p6 = (120, 180) the middle (110, 140) moves to (90, 145). The next line mirrors this for
  // p3 and p8.
  Put(q, 12, {(p0.x + p6.x) / 2 + (p0.y - p6.y) / 4, (p0.y + p6.y) / 2 - (p0.x - p6.x) / 4});
  Put(q, 13, {(p3.x + p8.x) / 2 - (p3.y - p8.y) / 4, (p3.y + p8.y) / 2 + (p3.x - p8.x) / 4});
  // Reflects p7 through p9: (150, 170) and (150, 190) give (150, 210).
  Put(q, 14, {2 * p9.x - p7.x, 2 * p9.y - p7.y});
  Put(q, 15, Middle(At(p, 4), At(p, 5)));
}

void ClampOutline(QNV_OUTLINE* outline, int32_t width, int32_t height) {
  for (auto& pair : outline->pts) {
    pair[0] = Clamp(pair[0], width);
    pair[1] = Clamp(pair[1], height);
  }
}

bool HasPlacedPoint(const int32_t* pairs, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    // A point on the left or top edge, such as (0, 50), does not count, and clamping puts outside
    // points there.
    if (pairs[2 * k] != 0 && pairs[2 * k + 1] != 0) return true;
  }
  return false;
}

bool HasPlacedPoint(const QNV_OUTLINE& outline) {
  return HasPlacedPoint(outline.pts[0], std::clamp(outline.lPtNum, int32_t{0}, int32_t{QNV_OUTLINE_POINTS}));
}

bool HasPlacedPoint(const QNV_POINTS& outline) {
  if (!outline.pPoints || outline.lPtNum < 0 || outline.lPtNum > QNV_OUTLINE_POINTS) return false;
  return HasPlacedPoint(outline.pPoints, outline.lPtNum);
}

void KeyPts2Outline(const QNV_KEYPOINTS& key, QNV_OUTLINE* outline) {
  int32_t n[QNV_KEYPOINT_GROUPS];
  bool all_empty = true;
  for (int32_t g = 0; g < QNV_KEYPOINT_GROUPS; ++g) {
    // A group without points counts as empty whatever its lPtNum says.
    n[g] = key.group[g].pPoints ? key.group[g].lPtNum : 0;
    all_empty = all_empty && n[g] == 0;
  }
  if (all_empty) {
    outline->lPtNum = 0;
    return;
  }
  if (n[3] == 1 && n[4] == 1 && n[6] == 2 && n[0] == 0 && n[1] == 0 && n[2] == 0 && n[5] == 0 && n[7] == 0) {
    static constexpr int32_t kEye1[] = {0};
    static constexpr int32_t kEye2[] = {1};
    static constexpr int32_t kMouth[] = {2, 3};
    outline->lPtNum = 4;
    CopyGroup(key.group[3], kEye1, outline);
    CopyGroup(key.group[4], kEye2, outline);
    CopyGroup(key.group[6], kMouth, outline);
    return;
  }
  if (n[0] == 2 && n[1] == 2 && n[2] == 2 && n[3] == 2 && n[4] == 2 && n[5] == 1 && n[6] == 4 && n[7] == 0) {
    static constexpr int32_t kIndices[8][4] = {{12, 13}, {1, 2}, {5, 6}, {0, 3}, {4, 7}, {15}, {8, 9, 10, 11}, {}};
    outline->lPtNum = 16;
    for (int32_t g = 0; g < 7; ++g) CopyGroup(key.group[g], kIndices[g], outline);
    return;
  }
  // Any other mix of counts is taken as the 95-point layout. Nothing is zeroed, so a group whose
  // count fits no row leaves its indices at their former values.
  outline->lPtNum = QNV_OUTLINE_POINTS;
  struct GroupLayout {
    int32_t count;
    int32_t indices[7];
  };
  static constexpr GroupLayout kLayouts[][2] = {
      {{2, {3, 15}}, {}},
      {{3, {19, 21, 24}}, {}},
      {{3, {29, 32, 34}}, {}},
      {{4, {39, 42, 45, 48}}, {}},
      {{4, {51, 54, 57, 60}}, {}},
      {{2, {67, 70}}, {}},
      {{4, {75, 78, 81, 84}}, {7, {75, 77, 78, 79, 81, 83, 85}}},
      {{2, {89, 93}}, {7, {87, 88, 89, 90, 91, 92, 94}}},
  };
  for (int32_t g = 0; g < QNV_KEYPOINT_GROUPS; ++g) {
    for (const GroupLayout& layout : kLayouts[g]) {
      // The zero test matters: a group with a null pointer has n = 0 and would match an empty row,
      // and CopyGroup would then read through the null pointer using lPtNum.
      if (layout.count == 0 || layout.count != n[g]) continue;
      CopyGroup(key.group[g], layout.indices, outline);
    }
  }
  // The eyebrow middles stand in two pairs.
  if (n[1] == 3) std::memcpy(outline->pts[26], outline->pts[21], sizeof(outline->pts[21]));
  if (n[2] == 3) std::memcpy(outline->pts[37], outline->pts[32], sizeof(outline->pts[32]));
}

}  // namespace portiva::framework
