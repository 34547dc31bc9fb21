// The expression regions of one face: the mouth for smile define, one region per cheek for cheek lift, and the
// nose with the 24 vertices of its three polygons for the nose highlight.
#include <cstdint>
#include <cstring>

#include "platform/pooled.h"
#include "portiva/reshape.h"

namespace portiva::reshape {
namespace {

// Looks into the caller's array and copies nothing: point k lies at pt[2k] and pt[2k + 1], so a
// later write to the array shows through.
struct Keys {
  const int32_t* pt;
  int32_t X(int k) const { return pt[2 * k]; }
  int32_t Y(int k) const { return pt[2 * k + 1]; }
};

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// The zero fill gives the region empty pair lists and a null pNext, which Append relies on to find
// the end of the list. Null when out of memory; otherwise the caller owns the region until Append
// links it.
KLV_EXP_REGION* NewRegion(hMemMgr pool) {
  auto region = Pooled<KLV_EXP_REGION>::Make(pool);
  if (region) std::memset(region.get(), 0, sizeof(KLV_EXP_REGION));
  return region.release();
}

// Adds at the tail, so the left cheek's region stays ahead of the right one's. From here
// klvReleaseExpRegion frees the region with the expression.
void Append(KLV_EXPRESSION* e, KLV_EXP_REGION* region) {
  KLV_EXP_REGION** tail = &e->pRegions;
  while (*tail != nullptr) tail = &(*tail)->pNext;
  *tail = region;
}

void SetRect(KLV_EXP_REGION* region, const int32_t* rect) {
  region->l = rect[0], region->t = rect[1], region->r = rect[2], region->b = rect[3];
}

// A zero flags[2] is a success that adds no region.
int32_t SmileDefine(hMemMgr pool, KLV_EXPRESSION* e, const int32_t* flags) {
  if (flags[2] == 0) return 0;
  KLV_EXP_REGION* region = NewRegion(pool);
  if (region == nullptr) return 4;
  int32_t rect[4];
  klvGetExpressionRect(e->rcBound, e->pPoints, 3, rect);
  SetRect(region, rect);
  const Keys k{e->pPoints->pt};
  // 10922 / 32768 is about a third. With lMarginB 48 and a level factor of 32768 this gives
  // 524256, which the next line rounds to 16 and halves to a shift of 8 pixels.
  const auto third = static_cast<int32_t>(((static_cast<int64_t>(10922 * e->lMarginB) * e->lLevelFactor) >> 15));
  const int32_t d = ((third + 16384) >> 15) / 2;
  // The corners move up and outward.
  const bool made = klvAddPointPair(pool, &region->pPointPairs, k.X(2), k.Y(2), k.X(2) - d, k.Y(2) - d) == 0 &&
                    klvAddPointPair(pool, &region->pPointPairs, k.X(3), k.Y(3), k.X(3) + d, k.Y(3) - d) == 0;
  // Linked before the result is known, so that a region with a missing pair is still freed with
  // the expression.
  Append(e, region);
  // A lift with one corner only would tilt the mouth: a missing pair fails the face.
  return made ? 0 : 4;
}

// One cheek: a line pair that lifts a horizontal segment, and two point pairs that lift its ends by half as much.
int32_t Cheek(hMemMgr pool, KLV_EXPRESSION* e, bool left, int32_t lift) {
  KLV_EXP_REGION* region = NewRegion(pool);
  if (region == nullptr) return 4;
  KLV_FACE_POINTS* points = e->pPoints;
  const Keys k{points->pt};
  const int contour = left ? 16 : 17, wing = left ? 14 : 15, bridge = left ? 12 : 13, corner = left ? 2 : 3;
  const int32_t ym = (k.Y(bridge) + k.Y(wing)) / 2;
  // klvGetExpressionRect takes the contour point's height from the array, so ym stands in for it
  // during the call. The old value must go back afterwards: the points belong to the caller, and
  // later steps read them.
  const int32_t saved = points->pt[2 * contour + 1];
  points->pt[2 * contour + 1] = ym;
  int32_t rect[4];
  klvGetExpressionRect(e->rcBound, points, left ? 6 : 7, rect);
  points->pt[2 * contour + 1] = saved;
  SetRect(region, rect);
  // The sign mirrors the cheek, so one set of formulas measures from the contour point towards the
  // nose on both sides.
  const int32_t sign = left ? 1 : -1;
  const int32_t w = sign * (k.X(wing) - k.X(contour));
  // A third of the way from ym down to the mouth corner: heights 300 and 360 give 320.
  const int32_t y = ym + (k.Y(corner) - ym) / 3;
  auto line = Pooled<KLV_LINE_PAIR>::Make(pool);
  if (line) {
    // The middle half of the cheek. A left contour at 100 and wing at 180 give w = 80 and ends 120
    // and 160; a right contour at 300 and wing at 220 give 280 and 240.
    const int32_t xa = k.X(contour) + sign * (w / 4), xb = k.X(contour) + sign * (3 * w / 4);
    *line = KLV_LINE_PAIR{xa, y, xb, y, xa, y - lift, xb, y - lift, region->pLinePairs};
    region->pLinePairs = line.release();
  }
  // The point pairs sit an eighth of the width in from either end, outside the line's ends: 110
  // and 170 for the left cheek above.
  const int32_t outer = k.X(contour) + sign * (w / 8), inner = k.X(wing) - sign * (w / 8);
  klvAddPointPair(pool, &region->pPointPairs, outer, ym, outer, ym - lift / 2);
  klvAddPointPair(pool, &region->pPointPairs, inner, ym, inner, ym - lift / 2);
  Append(e, region);
  return 0;
}

int32_t CheekLift(hMemMgr pool, KLV_EXPRESSION* e) {
  // The lift grows with both the level and lEyeMouth: 32768 * 100 / 655360 = 5 pixels. The floor
  // of 2 keeps lift / 2, the shift of the point pairs, at 1 or more.
  int32_t lift = (e->lLevelFactor * e->lEyeMouth) / 655360;
  if (lift < 2) lift = 2;
  const int32_t left = Cheek(pool, e, true, lift);
  return left != 0 ? left : Cheek(pool, e, false, lift);
}

int32_t NosePoints(hMemMgr pool, KLV_EXPRESSION* e) {
  KLV_EXP_REGION* region = NewRegion(pool);
  if (region == nullptr) return 4;
  const Keys k{e->pPoints->pt};
  // The floors of 1 cover points that coincide or are swapped, so the margin hw cannot turn
  // negative.
  const int32_t nw = Max(k.X(15) - k.X(14), 1), nh = Max(k.Y(14) - k.Y(12), 1), hw = nw / 2;
  int32_t l = Min(k.X(6), k.X(14)) - hw, t = Min(k.Y(5), k.Y(9)) - hw;
  int32_t r = Max(k.X(7), k.X(15)) + hw, b = Min(Max(k.Y(14), k.Y(15)) + hw, k.Y(10));
  if (l > r) r = l + 1;
  if (b < t) b = t + 1;
  const int32_t* bound = e->rcBound;
  // Left and top round up to even and right and bottom round down, so the rectangle stays inside
  // the bound: 101 becomes 102, 205 becomes 204.
  region->l = (Max(l, bound[0]) + 1) & ~1, region->t = (Max(t, bound[1]) + 1) & ~1;
  region->r = Min(r, bound[2]) & ~1, region->b = Min(b, bound[3]) & ~1;
  const int32_t a = k.X(13) - k.X(12), g = k.X(23) - k.X(20);
  const int32_t v[24][2] = {
      // right side
      {k.X(9) + (k.X(8) - k.X(9)) / 3, (3 * k.Y(9) + k.Y(7)) / 4},
      {(3 * k.X(23) + k.X(9)) / 4, (k.Y(9) + k.Y(7)) / 2},
      {k.X(23) - g / 8, k.Y(23)},
      {(k.X(13) + k.X(23)) / 2 - a / 8, (k.Y(13) + k.Y(23)) / 2},
      {k.X(13) - a / 8, k.Y(13)},
      {k.X(13), (3 * k.Y(13) + k.Y(15)) / 4},
      {(k.X(15) + k.X(13)) / 2, (k.Y(15) + k.Y(13)) / 2},
      {(3 * k.X(13) + k.X(23)) / 4, (3 * k.Y(13) + k.Y(23)) / 4},
      {k.X(13) + g / 12, (15 * k.Y(23) + k.Y(13)) / 16},
      // left side
      {k.X(5) - (k.X(6) - k.X(4)) / 3, (3 * k.Y(5) + k.Y(6)) / 4},
      {k.X(12) - g / 12, (15 * k.Y(20) + k.Y(12)) / 16},
      {(3 * k.X(12) + k.X(20)) / 4, (3 * k.Y(12) + k.Y(20)) / 4},
      {(k.X(14) + k.X(12)) / 2, (k.Y(14) + k.Y(12)) / 2},
      {k.X(12), (3 * k.Y(12) + k.Y(14)) / 4},
      {k.X(12) + a / 8, k.Y(12)},
      {(k.X(12) + k.X(20)) / 2 + a / 8, (k.Y(12) + k.Y(20)) / 2},
      {k.X(20) + g / 8, k.Y(20)},
      {(3 * k.X(20) + k.X(5)) / 4, (k.Y(5) + k.Y(6)) / 2},
      // bridge
      {(k.X(20) + k.X(23)) / 2 - 1, k.Y(20)},
      {k.X(12) + 7 * a / 16, k.Y(12)},
      {k.X(12) + 7 * a / 16, k.Y(14) - nh / 5},
      {k.X(13) - 7 * a / 16, k.Y(15) - nh / 5},
      {k.X(13) - 7 * a / 16, k.Y(13)},
      {(k.X(20) + k.X(23)) / 2 + 1, k.Y(23)},
  };
  // Pairs go to the head of the list, so the list runs bridge, left side, right side.
  for (const auto& p : v) {
    // Source and destination are the same point, since these pairs serve as a list of vertices and
    // carry no shift.
    if (klvAddPointPair(pool, &region->pPointPairs, p[0], p[1], p[0], p[1]) != 0) {
      Append(e, region);
      return 4;  // the nose needs all 24 vertices
    }
  }
  Append(e, region);
  return 0;
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

// Puts the new pair at the head. On a failure, 2 for a null head or 4 for no memory, the list is
// left as it was.
int32_t klvAddPointPair(hMemMgr pool, KLV_POINT_PAIR** head, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (head == nullptr) return 2;
  auto pair = Pooled<KLV_POINT_PAIR>::Make(pool);
  if (!pair) return 4;
  *pair = KLV_POINT_PAIR{x0, y0, x1, y1, *head};
  *head = pair.release();
  return 0;
}

// Null flags are refused for every effect, although only smile define reads them. An unknown
// effect answers 3 and adds nothing.
int32_t klvGetExpression(hMemMgr pool, KLV_EXPRESSION* expression, int32_t effect, int32_t* flags) {
  if (expression == nullptr || expression->pPoints == nullptr || flags == nullptr) return 2;
  switch (effect) {
    case KLV_EFFECT_SMILEDEFINE:
      return SmileDefine(pool, expression, flags);
    case KLV_EFFECT_CHEEKLIFT:
      return CheekLift(pool, expression);
    case KLV_EFFECT_NOSEHIGHLIGHT:
      return NosePoints(pool, expression);
    default:
      return 3;
  }
}

// Modes 6 and 7 also enlarge the caller's bound. A mode other than 3, 6 or 7 answers the bound
// itself, trimmed to even coordinates.
void klvGetExpressionRect(int32_t* bound, KLV_FACE_POINTS* points, int32_t mode, int32_t* out) {
  if (bound == nullptr || points == nullptr || out == nullptr) return;
  const Keys k{points->pt};
  int32_t l = bound[0], t = bound[1], r = bound[2], b = bound[3];
  const auto widen = [&]() {
    bound[0] = Min(bound[0], l), bound[1] = Min(bound[1], t), bound[2] = Max(bound[2], r), bound[3] = Max(bound[3], b);
  };
  if (mode == 3) {
    const int idx[4] = {2, 3, 10, 11};
    int32_t xmin = k.X(2), xmax = k.X(2), ymin = k.Y(2), ymax = k.Y(2);
    for (int i : idx)
      xmin = Min(xmin, k.X(i)), xmax = Max(xmax, k.X(i)), ymin = Min(ymin, k.Y(i)), ymax = Max(ymax, k.Y(i));
    // h is half the width, so each side gains a quarter: x from 100 to 179 gives h = 40 and a span
    // of 80 to 199.
    const int32_t h = (xmax - xmin + 1) >> 1;
    const int32_t em = ((k.Y(2) + k.Y(3) + 1) >> 1) - ((k.Y(0) + k.Y(1) + 1) >> 1);
    // About 0.3 of the height between points 0 and 1 and points 2 and 3, rounded: 100 gives 30.
    const int32_t m = (9830 * em + 16384) >> 15;
    l = xmin - h / 2, r = xmax + h / 2, t = ymin - m, b = ymax + m;
  } else if (mode == 6 || mode == 7) {
    const bool left = mode == 6;
    const int corner = left ? 2 : 3, contour = left ? 16 : 17, wing = left ? 14 : 15;
    const int32_t xmin = Min(Min(k.X(corner), k.X(contour)), k.X(wing));
    const int32_t xmax = Max(Max(k.X(corner), k.X(contour)), k.X(wing));
    const int32_t h = (xmax - xmin + 1) / 2;
    const int32_t sum = k.X(12) + k.X(13) + k.X(14) + k.X(15);
    // The mean of four x values, with 3 more added to a negative sum so that the shift truncates
    // towards zero as a division would.
    const int32_t xn = (sum + 2 < 0 ? sum + 5 : sum + 2) >> 2;
    const int32_t ym = k.Y(contour), cy = k.Y(corner);
    if (left) {
      // xn stops each cheek at the middle of the nose, so the two rectangles do not reach across
      // it.
      l = xmin - h / 3, r = Min(xmax + h / 3, xn);
    } else {
      l = Max(xmin - h / 3, xn), r = xmax + h / 3;
    }
    const int eye_outer = left ? 0 : 1, eye_inner = left ? 6 : 7;
    t = Max(Min(Min(ym, cy), k.Y(wing)) - (cy - ym), (k.Y(eye_outer) + k.Y(eye_inner)) / 2);
    b = Min(Max(Max(ym, cy), k.Y(wing)) + (cy - ym) / 3, cy);
    if (r < l) r = l + 1;
    if (b < t) b = t + 1;
    // Runs after the order is repaired and before the clip below, which therefore cannot cut the
    // cheek. The second cheek starts from the bound the first one widened.
    widen();
  }
  if (r < l) r = l + 1;
  if (b < t) b = t + 1;
  out[0] = (Max(l, bound[0]) + 1) & ~1;
  out[1] = (Max(t, bound[1]) + 1) & ~1;
  out[2] = Min(r, bound[2]) & ~1;
  out[3] = Min(b, bound[3]) & ~1;
}
