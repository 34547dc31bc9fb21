// One face's geometry: its landmark layout read into key points, the frame in which it stands upright, its work
// regions, the model block of the slim-face and eye warps, and, for the expression effects, its measures and
// expression regions. Widths and roundings follow the warps' needs: every work region must equal its expression
// region, and the warps sample where these numbers say.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/geometry/q15.h"
#include "reshape/interface/offscreen_view.h"

namespace portiva::reshape {
namespace {

using core::SaturateCast;

constexpr int32_t kMinSide = 32;
// Pairs 0 to 29 are the working points; 30 to 41 take a second copy of the twelve points of
// LayOutTwelve.
constexpr int32_t kKeyPairs = 42;
constexpr int32_t kTurnedKeys = 30;  // k0 to k29 follow the face upright

// Key point k of the record.
struct Keys {
  int32_t* pt;
  int32_t& X(int k) const { return pt[2 * k]; }
  int32_t& Y(int k) const { return pt[2 * k + 1]; }
  void Set(int k, int32_t x, int32_t y) const { X(k) = x, Y(k) = y; }
  void Copy(int k, const int32_t* points, int index) const { Set(k, points[2 * index], points[2 * index + 1]); }
};

// Codes 5 to 12 fold onto 1 to 4. Other codes pass through unchanged, and RotationOf treats an
// unknown one as upright.
int32_t FoldOrientation(int32_t code) {
  switch (code) {
    case 5:
    case 12:
      return 1;
    case 6:
    case 7:
      return 2;
    case 8:
    case 9:
      return 4;
    case 10:
    case 11:
      return 3;
    default:
      return code;
  }
}

int32_t RotationOf(int32_t folded) {
  switch (folded) {
    case 2:
      return 90;
    case 3:
      return 270;
    case 4:
      return 180;
    default:
      return 0;
  }
}

bool IsAcceptedFormat(uint32_t f) { return IsRgb(f) || IsYuv(f); }

// Formats with chroma halved across need an even width, and the planar 4:2:0 ones an even height
// as well. Formats not named here pass at any size.
bool HasBadParity(uint32_t f, int32_t w, int32_t h) {
  const bool odd_w = (w & 1) != 0;
  if (f == QSVL_FMT_YUYV || f == QSVL_FMT_Y1VY0U || f == QSVL_FMT_I422H || f == QSVL_FMT_LPI422H) return odd_w;
  if (f == QSVL_FMT_I420 || f == QSVL_FMT_YV12) return odd_w || (h & 1) != 0;
  return false;
}

// Where the eye points, mouth corners, contour and chin of each layout go.
// A key point past this from the origin lies far outside any image. Up to it, the layouts' sums and differences of
// a few coordinates times their small factors fit int32; past it they overflowed.
constexpr int32_t kFarthestKeyPoint = 1 << 26;

// Whether n, a point count that Repack knows, has every coordinate within kFarthestKeyPoint of the origin.
bool WithinReach(const int32_t* p, int32_t n) {
  if (n != 4 && n != 16 && n != 25 && n != 95) return true;  // Repack refuses the count
  for (int32_t k = 0; k < 2 * n; ++k) {
    if (p[k] < -kFarthestKeyPoint || p[k] > kFarthestKeyPoint) return false;
  }
  return true;
}

// Clears all 42 pairs first, so points that a layout lacks are 0. The 4-point layout has no
// contour or chin, and SlimFrame must not read them there. Returns false for an unknown count.
bool Repack(const int32_t* p, int32_t n, const Keys& k) {
  std::memset(k.pt, 0, sizeof(int32_t) * 2 * kKeyPairs);
  switch (n) {
    case 4:
      for (int i = 0; i < 4; ++i) k.Copy(i, p, i);
      return true;
    case 16:
      k.Copy(0, p, 0), k.Copy(1, p, 7), k.Copy(2, p, 8), k.Copy(3, p, 10);
      k.Copy(16, p, 12), k.Copy(17, p, 13), k.Copy(24, p, 14);
      return true;
    case 25:
      k.Copy(0, p, 9), k.Copy(1, p, 15), k.Copy(2, p, 19), k.Copy(3, p, 21);
      k.Copy(16, p, 1), k.Copy(17, p, 7), k.Copy(24, p, 4);
      return true;
    case 95: {
      k.Copy(0, p, 39), k.Copy(1, p, 57), k.Copy(2, p, 75), k.Copy(3, p, 81);
      k.Copy(16, p, 3), k.Copy(17, p, 15), k.Copy(24, p, 9);
      k.Copy(14, p, 67), k.Copy(15, p, 70);
      k.Copy(25, p, 42), k.Copy(26, p, 48), k.Copy(27, p, 54), k.Copy(28, p, 60);
      const int32_t* c1 = p + 2 * 45;  // inner eye corners
      const int32_t* c2 = p + 2 * 51;
      const int32_t* w1 = p + 2 * 67;  // nose wings
      const int32_t* w2 = p + 2 * 70;
      // The derived points sit a quarter of the way in from each inner eye corner. With corners at
      // (100, 100) and (140, 100) and nose wings at y = 160, k12 is (110, 140), k20 (110, 90), k13
      // (130, 140) and k23 (130, 90).
      k.Set(12, c1[0] + (c2[0] - c1[0]) / 4, c1[1] + 2 * (w1[1] - c1[1]) / 3);
      k.Set(20, k.X(12), c1[1] - (w1[1] - c1[1]) / 6);
      k.Set(13, c2[0] - (c2[0] - c1[0]) / 4, c2[1] + 2 * (w2[1] - c2[1]) / 3);
      k.Set(23, k.X(13), c2[1] - (w2[1] - c2[1]) / 6);
      return true;
    }
    default:
      return false;
  }
}

// Grows the face's points into a box with even edges inside the image. Short layouts widen the box
// of k0 to k3 by two fifths at the sides and below and three fifths above: points spanning 100 to
// 200 both ways in a large image give 60, 40, 240, 240. Longer layouts go by contour, eyes and
// chin.
void SlimFrame(const Keys& k, bool short_layout, int32_t W, int32_t H, int32_t* frame) {
  int32_t l, t, r, b;
  if (short_layout) {
    int32_t min_x = std::min(k.X(0), W), min_y = std::min(k.Y(0), H), max_x = std::max(k.X(0), 0),
            max_y = std::max(k.Y(0), 0);
    for (int i = 1; i < 4; ++i) {
      min_x = std::min(min_x, std::min(k.X(i), W));
      min_y = std::min(min_y, std::min(k.Y(i), H));
      max_x = std::max(max_x, std::max(k.X(i), 0));
      max_y = std::max(max_y, std::max(k.Y(i), 0));
    }
    // Spans and margins in 64 bits, held to int32: a host's key points may lie anywhere in 32 bits, and the frame
    // is clipped to the image below.
    const int64_t dx = int64_t{max_x} - min_x;
    const int64_t dy = int64_t{max_y} - min_y;
    r = std::max(SaturateCast<int32_t>(max_x + 2 * dx / 5), k.X(1));
    l = std::max(0, std::min(SaturateCast<int32_t>(min_x - 2 * dx / 5), k.X(0)));
    t = std::max(0, SaturateCast<int32_t>(min_y - 3 * dy / 5));
    b = SaturateCast<int32_t>(max_y + 2 * dy / 5);
  } else {
    const int64_t cw = int64_t{k.X(17)} - k.X(16);
    const int32_t eye_top = std::min(k.Y(0), k.Y(1));
    const int64_t fh = int64_t{k.Y(24)} - eye_top;
    const double q = 0.13 * static_cast<double>(cw);
    r = std::max(SaturateCast<int32_t>(q + k.X(17)), SaturateCast<int32_t>(k.X(1) + (cw >> 3)));
    l = std::max(0, std::min(SaturateCast<int32_t>(k.X(16) - q), SaturateCast<int32_t>(k.X(0) - (cw >> 3))));
    t = std::max(0, SaturateCast<int32_t>(eye_top - 0.275 * static_cast<double>(fh)));
    b = SaturateCast<int32_t>(k.Y(24) + 0.056 * static_cast<double>(fh));
  }
  // Left and top are held two pixels before the far edge and then made even, so an empty or
  // inverted box can still become 2 x 2 without leaving the image.
  if (l >= W - 1) l = W - 2;
  if (t >= H - 1) t = H - 2;
  l &= ~1;
  t &= ~1;
  b = std::min(b, H) & ~1;
  r = std::min(r, W) & ~1;
  if (t >= b) b = t + 2;
  if (l >= r) r = l + 2;
  if (r > W) r = (W & 1) == 0 ? W : W - 1;
  if (b > H) b = (H & 1) == 0 ? H : H - 1;
  frame[0] = l, frame[1] = t, frame[2] = r, frame[3] = b;
}

// True when no two of the four points lie within 2 pixels of each other in both x and y.
int32_t GroupIsDistinct(const int32_t (*g)[2]) {
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (std::abs(g[i][0] - g[j][0]) <= 2 && std::abs(g[i][1] - g[j][1]) <= 2) return 0;
    }
  }
  return 1;
}

// The twelve layout points from the eyes and mouth corners; 2 when all three groups are degenerate.
int32_t LayOutTwelve(const Keys& k, int32_t W, int32_t H, int32_t* flags) {
  int32_t e1[2] = {k.X(0), k.Y(0)}, e2[2] = {k.X(1), k.Y(1)};
  const int32_t m1[2] = {k.X(2), k.Y(2)}, m2[2] = {k.X(3), k.Y(3)};
  // Keeps dX at 6 or more in size, so the points between the eyes do not collapse onto one column.
  if (std::abs(e1[0] - e2[0]) <= 5) e2[0] = e1[0] + 6;
  // About 0.3 of the height from eyes to mouth. Eyes at (100, 100) and (200, 100) with the mouth
  // at y = 200 give D = 30, I1 at (130, 100), the points above the first eye at (90, 67) and (140,
  // 73), and mouth points 10 above and 20 below its middle.
  const int32_t D = 3 * (m1[1] + m2[1] - e1[1] - e2[1]) / 20;
  const int32_t dX = e2[0] - e1[0];
  const int32_t dY = e2[1] - e1[1];
  int32_t p[12][2];
  const int32_t i1[2] = {e1[0] + 3 * dX / 10, e1[1] + 3 * dY / 10};
  const int32_t i2[2] = {e2[0] - 3 * dX / 10, e2[1] - 3 * dY / 10};
  const int32_t cx = (m1[0] + m2[0]) / 2;
  const int32_t cy = (m1[1] + m2[1]) / 2;
  // Final order: e1, e2, m1, m2, above-first-outer, above-first-inner, I1, I2, above-second-outer,
  // above-second-inner, upper mouth, lower mouth. The x offsets above the eyes are a tenth of a y coordinate.
  const int32_t values[12][2] = {
      {e1[0], e1[1]},
      {e2[0], e2[1]},
      {m1[0], m1[1]},
      {m2[0], m2[1]},
      {e1[0] - e1[1] / 10, i1[1] - 10 * D / 9},
      {i1[0] + e1[1] / 10, i1[1] - 9 * D / 10},
      {i1[0], i1[1]},
      {i2[0], i2[1]},
      {e2[0] + e2[1] / 10, i2[1] - 10 * D / 9},
      {i2[0] - i2[1] / 10, i2[1] - 9 * D / 10},
      {cx, cy - D / 3},
      {cx, cy + 2 * (D / 3)},
  };
  // Clamping comes before the group tests, because points pushed onto the image edge can coincide.
  for (int i = 0; i < 12; ++i) {
    p[i][0] = std::min(std::max(values[i][0], 0), W - 1);
    p[i][1] = std::min(std::max(values[i][1], 0), H - 1);
  }
  const int32_t first[4][2] = {{p[0][0], p[0][1]}, {p[4][0], p[4][1]}, {p[5][0], p[5][1]}, {p[6][0], p[6][1]}};
  const int32_t second[4][2] = {{p[7][0], p[7][1]}, {p[9][0], p[9][1]}, {p[8][0], p[8][1]}, {p[1][0], p[1][1]}};
  const int32_t mouth[4][2] = {{p[2][0], p[2][1]}, {p[10][0], p[10][1]}, {p[3][0], p[3][1]}, {p[11][0], p[11][1]}};
  flags[0] = GroupIsDistinct(first);
  flags[1] = GroupIsDistinct(second);
  flags[2] = GroupIsDistinct(mouth);
  // k0 to k3 are overwritten with their clamped forms, so SlimFrame, which needs the raw points,
  // must run earlier. One distinct group is enough for success; the flags carry the state of each
  // group on to klvGetExpression.
  for (int i = 0; i < 12; ++i) {
    k.Set(30 + i, p[i][0], p[i][1]);
    k.Set(i, p[i][0], p[i][1]);
  }
  return flags[0] == 0 && flags[1] == 0 && flags[2] == 0 ? 2 : 0;
}

int32_t Distance(const int32_t* a, const int32_t* b) {
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  return SaturateCast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

// Roll of a 95-point face in degrees (0..359) and how evenly its two halves are seen (0..100); false when both
// half-widths are 0 and the ratio has no value.
bool MeasureRoll(const int32_t* p, int32_t* roll, int32_t* symmetry) {
  const int32_t* c1 = p + 2 * 3;
  const int32_t* c2 = p + 2 * 15;
  const int32_t* w1 = p + 2 * 67;
  const int32_t* w2 = p + 2 * 70;
  const int32_t m1[2] = {(c1[0] + w1[0] + 1) / 2, (c1[1] + w1[1] + 1) / 2};
  const int32_t m2[2] = {(c2[0] + w2[0] + 1) / 2, (c2[1] + w2[1] + 1) / 2};
  const int32_t s1 = Distance(c1, m1) + Distance(w1, m1);
  const int32_t s2 = Distance(c2, m2) + Distance(w2, m2);
  if (s1 == 0 && s2 == 0) return false;
  // r becomes the smaller half-width over the larger, or 0 when one of them is 0. A ratio of 0.55
  // or more scores 100 and 0.25 or less scores 0, with a straight line between: 0.4 scores about
  // 50.
  float r = s2 != 0 ? static_cast<float>(s1) / static_cast<float>(s2) : 0.0F;
  if (r > 1.0F) r = 1.0F / r;
  if (r >= 0.55F) {
    *symmetry = 100;
  } else if (r > 0.25F) {
    *symmetry = 100 - SaturateCast<int32_t>((1.0F - r - 0.45F) * 100.0F / 0.3F);
  } else {
    *symmetry = 0;
  }
  float nx, ny;
  // The nose point leans towards the wing of the narrower half: that wing weighs 1 and the other
  // r, so equal halves give the midpoint.
  if (s2 < s1) {
    nx = (static_cast<float>(w2[0]) + r * static_cast<float>(w1[0])) / (1.0F + r);
    ny = (static_cast<float>(w2[1]) + r * static_cast<float>(w1[1])) / (1.0F + r);
  } else {
    nx = (static_cast<float>(w1[0]) + r * static_cast<float>(w2[0])) / (1.0F + r);
    ny = (static_cast<float>(w1[1]) + r * static_cast<float>(w2[1])) / (1.0F + r);
  }
  const int32_t ex = (p[2 * 57] + p[2 * 39]) / 2;
  const int32_t ey = (p[2 * 57 + 1] + p[2 * 39 + 1]) / 2;
  const int32_t dx = SaturateCast<int32_t>(nx) - ex;
  const int32_t dy = SaturateCast<int32_t>(ny) - ey;
  // Direction from the middle of the eyes to the nose point, with y growing downwards: down is 0,
  // left 90, up 180 and right 270. An offset of 10 right and 10 down gives about 315. A rounded
  // 360 wraps to 0 at the end.
  int32_t angle;
  if (dy == 0) {
    angle = dx >= 0 ? 270 : 90;
  } else if (dx == 0) {
    angle = dy > 0 ? 0 : 180;
  } else {
    const double a =
        std::atan2(std::abs(static_cast<double>(dx)), std::abs(static_cast<double>(dy))) * 57.295780181884766;
    if (dx > 0 && dy > 0) {
      angle = SaturateCast<int32_t>(360.0 - a + 0.5);
    } else if (dx > 0) {
      angle = SaturateCast<int32_t>(180.0 + a + 0.5);
    } else if (dy < 0) {
      angle = SaturateCast<int32_t>(180.0 - a + 0.5);
    } else {
      angle = SaturateCast<int32_t>(a + 0.5);
    }
  }
  *roll = (angle + 360) % 360;
  return true;
}

// Keeps 2 pixels free at the image edges, makes the origin even and the size a multiple of 4. The
// size is taken before the origin is rounded down, so the far edge cannot move outwards. With W =
// 640, left 1 and right 103 become 2 and 102. An inverted region ends with size 0.
void ClampRegion(int32_t* r, int32_t W, int32_t H) {
  int32_t l = r[0], t = r[1], rr = r[2], b = r[3];
  if (l <= 1) {
    l = 2;
  } else if (l >= W - 1) {
    l = W - 2;
  }
  if (rr >= W - 1) rr = W - 2;
  if (t <= 1) {
    t = 2;
  } else if (t >= H - 1) {
    t = H - 2;
  }
  if (b >= H - 1) b = H - 2;
  const int32_t width = l > rr ? 0 : (rr - l) & ~3;
  const int32_t height = t > b ? 0 : (b - t) & ~3;
  r[0] = l & ~1;
  r[1] = t & ~1;
  r[2] = r[0] + width;
  r[3] = r[1] + height;
}

// The eye level grows for narrow or nearly closed eyes (analytic mode only).
int32_t BoostedEyeLevel(const KLV_MODEL& m, int32_t eye) {
  // Points 0 and 6, and 7 and 1, span the eye widths; 12 and 13, and 14 and 15, the openings.
  // Widths of 60 and openings of 15 give u = 4, so level 60 becomes 80. When both openings are 0
  // the level is not raised.
  const int32_t* p = m.ptModel;
  const int32_t d1 = Distance(p + 0, p + 12);
  const int32_t d2 = Distance(p + 24, p + 26);
  const int32_t d3 = Distance(p + 14, p + 2);
  const int32_t d4 = Distance(p + 28, p + 30);
  if (d2 + d4 > 0) {
    const float u = static_cast<float>(d1 + d3) / static_cast<float>(d2 + d4);
    if (u > 3.0F) eye = SaturateCast<int32_t>(u / 3.0F * static_cast<float>(eye));
  }
  return std::min(eye, 100);
}

// Model points 12 to 15 are the lids. The 95-point layout supplies them; for the others they go
// above and below each eye's middle at 0.3 of its width: an eye from x = 100 to 130 at y = 50 gets
// lids at x = 115, 9 pixels up and down.
void FillModelPoints(KLV_MODEL* m, const Keys& k, int32_t n) {
  for (int i = 0; i < 12; ++i) m->ptModel[2 * i] = k.X(i), m->ptModel[2 * i + 1] = k.Y(i);
  if (n == 95) {
    for (int i = 0; i < 4; ++i) m->ptModel[24 + 2 * i] = k.X(25 + i), m->ptModel[25 + 2 * i] = k.Y(25 + i);
    return;
  }
  const int32_t x1 = (k.X(6) + k.X(0)) >> 1;
  const int32_t y1 = (k.Y(6) + k.Y(0)) >> 1;
  const double o1 = 0.3 * (k.X(6) - k.X(0));
  const int32_t x2 = (k.X(1) + k.X(7)) >> 1;
  const int32_t y2 = (k.Y(7) + k.Y(1)) >> 1;
  const double o2 = 0.3 * (k.X(1) - k.X(7));
  const int32_t eyes[8] = {x1, SaturateCast<int32_t>(y1 - o1), x1, SaturateCast<int32_t>(y1 + o1),
                           x2, SaturateCast<int32_t>(y2 - o2), x2, SaturateCast<int32_t>(y2 + o2)};
  std::memcpy(m->ptModel + 24, eyes, sizeof(eyes));
}

// State of one KLV_GetTransformRegion call. keys points into a pooled record that lives only as
// long as that call.
struct Face {
  KLV_HANDLE* handle;
  Keys keys;
  int32_t n;
  int32_t effect;
  int32_t levels[2];
  int32_t width;  // image
  int32_t height;
  int32_t work_w;  // upright frame
  int32_t work_h;
  int32_t rotation;
  int32_t orient;  // folded
  int32_t frame[4];
  // One per group of LayOutTwelve: first eye, second eye, mouth. 0 marks a degenerate group.
  int32_t flags[3];
  int32_t symmetry;
};

// Effects 0 to 2: model block and work region; returns how many rectangles follow the face back.
int32_t ModelPath(Face& f) {
  KLV_HANDLE* h = f.handle;
  KLV_MODEL* m = h->pModel;
  std::memcpy(m->rcFrame, f.frame, sizeof(f.frame));
  FillModelPoints(m, f.keys, f.n);
  const int32_t short_flag = f.n <= 16 ? 1 : 0;
  int32_t slim = 0, eye = 0;
  if (f.effect == KLV_EFFECT_SLENDERFACE) slim = f.levels[0];
  if (f.effect == KLV_EFFECT_EYE_AND_SLENDER) slim = f.levels[0], eye = f.levels[1];
  if (f.effect == KLV_EFFECT_EYEENLARGEMENT) eye = f.levels[0];
  int32_t* rects = h->pRegions->pi32Rect;
  if (f.effect == KLV_EFFECT_SLENDERFACE) {
    klvGetDistortRegion(f.work_w, f.work_h, slim, 0, m, rects, &h->pRegions->lRectNum, short_flag);
    m->lOrient = f.orient;
    return 1;
  }
  if (h->lMode == KLV_MODE_STILL) eye = BoostedEyeLevel(*m, eye);
  h->lEyeLevel = eye;
  klvGetDistortRegion(f.work_w, f.work_h, slim, eye, m, rects, &h->pRegions->lRectNum, short_flag);
  m->lOrient = f.orient;
  return eye != 0 ? 3 : 1;
}

// Turns a point back from the upright frame with the warp pairs' own rounding.
struct TurnBack {
  float cs, sn;
  int32_t mx, my;
  // The turned corners of the frame give the smallest x and y; subtracting them moves the turned
  // frame back to the origin. A 640-wide frame turned back by 90 degrees reaches y near -640, so
  // my is about -640.
  TurnBack(int32_t rotation, int32_t w, int32_t h) {
    const auto theta = static_cast<float>(-rotation) * 0.017453292F;
    cs = static_cast<float>(std::cos(static_cast<double>(theta)));
    sn = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float xs[4] = {0.0F, static_cast<float>(w), 0.0F, static_cast<float>(w)};
    const float ys[4] = {0.0F, 0.0F, static_cast<float>(h), static_cast<float>(h)};
    mx = my = INT32_MAX;
    for (int i = 0; i < 4; ++i) {
      mx = std::min(mx, SaturateCast<int32_t>(std::floor(xs[i] * cs - ys[i] * sn)));
      my = std::min(my, SaturateCast<int32_t>(std::floor(xs[i] * sn + ys[i] * cs)));
    }
  }
  void operator()(int32_t* x, int32_t* y) const {
    const auto fx = static_cast<float>(*x);
    const auto fy = static_cast<float>(*y);
    *x = SaturateCast<int32_t>(std::floor(fx * cs - fy * sn + 0.5F)) - mx;
    *y = SaturateCast<int32_t>(std::floor(fx * sn + fy * cs + 0.5F)) - my;
  }
};

// Builds the expression regions in the upright frame, copies up to three of their rectangles,
// clipped to that frame, to the handle, and turns the warp pairs back into the image.
// KLV_GetTransformRegion turns the rectangles back later.
int32_t ExpressionPath(Face& f) {
  KLV_HANDLE* h = f.handle;
  KLV_EXPRESSION* e = h->pExpression;
  int32_t bound[4] = {std::max(f.frame[0], 0), std::max(f.frame[1], 0), std::min(f.frame[2], f.work_w),
                      std::min(f.frame[3], f.work_h)};
  klvInitFaceParams(e, 12, reinterpret_cast<KLV_FACE_POINTS*>(f.keys.pt), h->lLevelA, bound);
  const int32_t made = klvGetExpression(h->hMemMgr, e, f.effect, f.flags);
  e->pPoints = nullptr;  // the key points live for this call only
  if (made != 0) return made;
  if (f.effect == KLV_EFFECT_NOSEHIGHLIGHT) {
    h->pWarp->lNoseLevel = h->lLevelA;
    h->pWarp->lNoseWidth = f.keys.X(23) - f.keys.X(20);
    h->pWarp->lNoseSymmetry = f.symmetry;
  }
  int32_t count = 0;
  int32_t* rects = h->pRegions->pi32Rect;
  for (KLV_EXP_REGION* r = e->pRegions; r != nullptr && count < 3; r = r->pNext, ++count) {
    rects[4 * count + 0] = std::max(r->l, 0);
    rects[4 * count + 1] = std::max(r->t, 0);
    rects[4 * count + 2] = std::min(r->r, f.work_w);
    rects[4 * count + 3] = std::min(r->b, f.work_h);
  }
  h->pRegions->lRectNum = count;
  if (f.effect == KLV_EFFECT_NOSEHIGHLIGHT) return 0;
  if (f.rotation != 0) {
    const TurnBack turn(f.rotation, f.work_w, f.work_h);
    for (KLV_EXP_REGION* r = e->pRegions; r != nullptr; r = r->pNext) {
      for (KLV_POINT_PAIR* p = r->pPointPairs; p != nullptr; p = p->pNext) turn(&p->x0, &p->y0), turn(&p->x1, &p->y1);
      for (KLV_LINE_PAIR* p = r->pLinePairs; p != nullptr; p = p->pNext) {
        turn(&p->x0, &p->y0), turn(&p->x1, &p->y1), turn(&p->x2, &p->y2), turn(&p->x3, &p->y3);
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

// Repacks one face's points, turns them upright, frames them and lays them out, lets the effect's
// path set the regions, then turns the results back into the image and clamps them. Returns 2 for
// bad arguments or degenerate points, 3 for an unknown format or point count and 4 when memory
// runs out; codes from ExpressionPath are passed on. On success out points to the handle's own
// regions, which the next call overwrites.
int32_t KLV_GetTransformRegion(KLV_HANDLE* handle, QSVL_OFFSCREEN* image, int32_t* faceRect, int32_t orient,
                               int32_t* points, int32_t pointNum, int32_t effect, int32_t* levels, KLV_REGIONS** out) {
  if (handle == nullptr || image == nullptr || faceRect == nullptr || points == nullptr || out == nullptr) return 2;
  if (levels == nullptr) return 2;
  const int32_t folded = FoldOrientation(orient);
  const int32_t W = image->i32Width;
  const int32_t H = image->i32Height;
  if (W < kMinSide || H < kMinSide) return 2;
  if (!IsAcceptedFormat(image->u32Format)) return 3;
  if (HasBadParity(image->u32Format, W, H)) return 2;
  // Regions a failed face or a direct caller left behind must not be warped again.
  klvReleaseExpRegion(handle->hMemMgr, handle->pExpression);
  handle->pRegions->lRectNum = 0;
  auto key_points = Pooled<KLV_FACE_POINTS>::Make(handle->hMemMgr);
  if (!key_points) return 4;
  handle->lWidth = W;
  handle->lHeight = H;
  handle->u32Format = image->u32Format;
  Face f{};
  f.handle = handle;
  f.keys = Keys{key_points->pt};
  f.n = pointNum;
  f.effect = effect;
  // Both levels are read whatever the effect, so the array needs two entries.
  f.levels[0] = levels[0];
  f.levels[1] = levels[1];
  f.width = W;
  f.height = H;
  f.orient = folded;
  f.work_w = W;
  f.work_h = H;
  // Has to precede Repack, whose sums on the 95-point layout could otherwise overflow.
  if (!WithinReach(points, pointNum)) return 2;
  if (!Repack(points, pointNum, f.keys)) return 3;
  if (pointNum != 95 && (effect == KLV_EFFECT_CHEEKLIFT || effect == KLV_EFFECT_NOSEHIGHLIGHT)) return 2;
  f.rotation = RotationOf(folded);
  int32_t rect[4] = {faceRect[0], faceRect[1], faceRect[2], faceRect[3]};
  if (effect == KLV_EFFECT_NOSEHIGHLIGHT) {
    int32_t roll = 0;
    if (!MeasureRoll(points, &roll, &f.symmetry)) return 2;
    handle->lAngle = roll;
    if (roll != 0) {
      // The raw points are turned and repacked, because Repack derives k12, k13, k20 and k23 along
      // the image axes and they have to be worked out in the upright frame.
      auto turned = Pooled<int32_t[]>::MakeForOverwrite(handle->hMemMgr, 2 * 95);
      if (!turned) return 4;
      std::memcpy(turned.get(), points, sizeof(int32_t) * 2 * 95);
      klvRotateFaceFeaturesForNose(W, H, rect, 1, -roll, turned.get(), 95, 0, &f.work_w, &f.work_h);
      Repack(turned.get(), 95, f.keys);
    }
    // With rotation 0 nothing is turned back below: the nose regions stay in the upright frame,
    // and lAngle carries the roll.
    f.rotation = 0;
  } else if (f.rotation != 0) {
    // For four points only k0 to k3 are turned; LayOutTwelve sets k4 to k11 afterwards in the
    // upright frame.
    klvRotateFeatures(W, H, rect, 1, f.rotation, f.keys.pt, pointNum == 4 ? 4 : kTurnedKeys, &f.work_w, &f.work_h);
  }
  SlimFrame(f.keys, pointNum <= 16, f.work_w, f.work_h, f.frame);
  const int32_t laid = LayOutTwelve(f.keys, f.work_w, f.work_h, f.flags);
  if (laid != 0) return laid;
  handle->lWorkWidth = f.work_w;
  handle->lWorkHeight = f.work_h;
  const bool model = effect >= KLV_EFFECT_EYE_AND_SLENDER && effect <= KLV_EFFECT_EYEENLARGEMENT;
  int32_t turned_back = 0;
  if (model) {
    turned_back = ModelPath(f);
  } else {
    const int32_t result = ExpressionPath(f);
    if (result != 0) return result;
    turned_back = handle->pRegions->lRectNum;
  }
  int32_t* rects = handle->pRegions->pi32Rect;
  // The size arguments are now those of the upright frame. For the model effects the 16 model
  // points go back with the rectangles; expression pairs were already turned in ExpressionPath.
  if (f.rotation != 0) {
    klvRotateFeatures(f.work_w, f.work_h, rects, turned_back, -f.rotation, model ? handle->pModel->ptModel : nullptr,
                      model ? 16 : 0, nullptr, nullptr);
  }
  // Clamped rectangles are copied to the expression regions in list order, the order in which
  // ExpressionPath wrote them, so each pair matches.
  if (effect != KLV_EFFECT_NOSEHIGHLIGHT) {
    KLV_EXP_REGION* region = model ? nullptr : handle->pExpression->pRegions;
    for (int32_t i = 0; i < turned_back; ++i) {
      ClampRegion(rects + 4 * i, W, H);
      if (region != nullptr) {
        region->l = rects[4 * i], region->t = rects[4 * i + 1], region->r = rects[4 * i + 2],
        region->b = rects[4 * i + 3];
        region = region->pNext;
      }
    }
  }
  handle->lRotation = f.rotation;
  *out = handle->pRegions;
  return 0;
}

// Sets the face rectangle and, for a nonzero eye level, two eye rectangles behind it, so rects
// needs room for 12 values. Only short layouts have the frame grown with the slim level, and the
// result also replaces rcFrame.
void klvGetDistortRegion(int32_t width, int32_t height, int32_t slimLevel, int32_t eyeLevel, KLV_MODEL* model,
                         int32_t* rects, int32_t* count, int32_t shortLayout) {
  if (model == nullptr || rects == nullptr || count == nullptr) return;
  model->lRegionMode = 1;
  *count = 1;
  int32_t* fr = model->rcFrame;
  if (shortLayout == 1) {
    int32_t l = fr[0], t = fr[1], r = fr[2], b = fr[3];
    const float f = static_cast<float>(7 * slimLevel) / 500.0F;
    // Sideways growth flattens at higher levels: level 50 gives 0.7, level 100 gives 1.115 where f
    // is 1.4. At level 50 a 240-pixel frame gains about 14 pixels on each side. The vertical
    // growth uses f as it is.
    const float factor = slimLevel < 66   ? f
                         : slimLevel < 86 ? static_cast<float>(4 * slimLevel + 195) / 500.0F
                                          : (407.5F + 1.5F * static_cast<float>(slimLevel)) / 500.0F;
    const int32_t d = SaturateCast<int32_t>(factor * static_cast<float>(r - l) / 12.0F);
    l -= d;
    r += d;
    if (l < 0) l = 0;
    if (r > width) r = width;
    const float g = f * static_cast<float>(b - t);
    b += SaturateCast<int32_t>(g / 12.0F);
    t -= SaturateCast<int32_t>(g * 0.0625F);
    if (t < 0) t = 0;
    if (b > height) b = height;
    const int32_t fw = r - l;
    const int32_t fh = b - t;
    int32_t x0 = l;
    // 6554 / 65536 is a tenth: the frame slides down by a tenth of its height, 20 pixels for 200,
    // and is cut at the image bottom below. The product is formed in 64 bits.
    int32_t y0 = t + static_cast<int32_t>((6554LL * fh + 32768) / 65536);
    if (x0 > width) x0 = width - 1;
    if (y0 > height) y0 = height - 1;
    const int32_t h4 = std::max((y0 + fh > height ? height - y0 : fh) & ~3, 2);
    const int32_t w4 = std::max((x0 + fw > width ? width - x0 : fw) & ~3, 2);
    fr[0] = x0 & ~1;
    fr[1] = y0 & ~1;
    fr[2] = fr[0] + w4;
    fr[3] = fr[1] + h4;
  }
  std::memcpy(rects, fr, sizeof(int32_t) * 4);
  if (eyeLevel == 0) return;
  const int32_t l0 = rects[0], t0 = rects[1];
  const int32_t fw = rects[2] - rects[0], fh = rects[3] - rects[1];
  int32_t pts[8][2];
  const int order[4] = {0, 6, 7, 1};  // outer and inner of the first eye, inner and outer of the second
  // klvCalcBubbleRect gets points relative to the face rectangle, so l0 and t0 come off here and
  // are added back to its results.
  for (int i = 0; i < 4; ++i) {
    pts[i][0] = model->ptModel[2 * order[i]] - l0;
    pts[i][1] = model->ptModel[2 * order[i] + 1] - t0;
  }
  int32_t eyes[8];
  int32_t unused[2] = {0, 0};
  klvCalcBubbleRect(pts[0], pts[1], unused, unused, pts[2], pts[3], unused, unused, eyeLevel, eyes);
  for (int e = 0; e < 2; ++e) {
    int32_t x = eyes[4 * e], y = eyes[4 * e + 1];
    int32_t w = eyes[4 * e + 2] - x, h = eyes[4 * e + 3] - y;
    x = x < 0 ? 0 : std::min(x, fw - 1);
    y = y < 0 ? 0 : std::min(y, fh - 1);
    // A box that crosses the far edge is cut one pixel short of it, then rounded down to a
    // multiple of 4: with fw = 100, x = 90 and w = 30 the width becomes 9, then 8.
    if (w + x > fw) w = fw - x - 1;
    if (h + y > fh) h = fh - y - 1;
    int32_t* out = rects + 4 * (e + 1);
    out[0] = (x & ~1) + l0;
    out[1] = (y & ~1) + t0;
    out[2] = out[0] + (w & ~3);
    out[3] = out[1] + (h & ~3);
  }
}

// Derives the face's measures from the points of LayOutTwelve, which must have run. The points
// pointer is stored, not copied, so the record has to stay alive until pPoints is cleared. Returns
// 0 for a null argument.
int32_t klvInitFaceParams(KLV_EXPRESSION* expression, int32_t pointSet, KLV_FACE_POINTS* points, int32_t level,
                          int32_t* bound) {
  if (expression == nullptr || points == nullptr || bound == nullptr) return 0;
  const Keys k{points->pt};
  expression->pPoints = points;
  expression->lPointSet = pointSet;
  const int32_t em = ((k.Y(2) + k.Y(3) + 1) >> 1) - ((k.Y(0) + k.Y(1) + 1) >> 1);
  expression->lEyeMouth = em;
  // 0.3 of the eye-to-mouth height in rounded Q15: em = 100 gives 30.
  expression->lMarginA = expression->lMarginB = (9830 * em + 16384) >> 15;
  expression->lMouthWidth = k.X(3) - k.X(2);
  expression->lEyeSpans[0] = k.X(6) - k.X(0);
  expression->lEyeSpans[1] = k.X(1) - k.X(7);
  expression->lEyeSpans[2] = k.X(5) - k.X(4);
  expression->lEyeSpans[3] = k.X(8) - k.X(9);
  std::memcpy(expression->rcBound, bound, sizeof(expression->rcBound));
  const int32_t twice = SaturateCast<int32_t>(2.0 * level);
  // 3276800 is 100 in Q15, so the ratio is twice the level over 100. The shift is done unsigned to
  // keep a negative level out of a signed left shift.
  expression->lLevelFactor = Divide(static_cast<int32_t>(static_cast<uint32_t>(twice) << 15), 3276800);
  return expression->lLevelFactor;
}
