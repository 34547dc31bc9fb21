// Face priors drawn into 8-bit masks: discs and three-point ellipses, whole or on one side of the line P0-P2.
// Whole shapes are the library's shared ones; the halves scan the same window with the side test added.
#include <algorithm>

#include "core/fixed_math.h"
#include "core/mask_ops.h"
#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// The view borrows the image's pixel pointer, so whatever the core routines draw lands in the
// image itself. Callers check pData for null first.
core::MaskView ViewOf(const MyImg& image) {
  core::MaskView view;
  view.data = image.pData;
  view.pitch = image.lPitch;
  view.width = image.lWidth;
  view.height = image.lHeight;
  return view;
}

// The sum is taken in 64 bits and held at UINT32_MAX, because the integer root takes a 32-bit
// argument; a far point therefore gives a large distance instead of a wrapped small one.
uint32_t Distance2(int32_t dx, int32_t dy) {
  const int64_t sum = int64_t{dx} * dx + int64_t{dy} * dy;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}
int32_t Root(int32_t dx, int32_t dy) { return static_cast<int32_t>(core::IntegerSqrt(Distance2(dx, dy))); }

// The three points of an ellipse record, with the centre, half-axes and the side of P1 relative to P0-P2.
struct Ellipse {
  int32_t x0, y0, x1, y1, x2, y2;
  // The declaration order matters: members are initialised in this order, and a and b are measured
  // from cx and cy. P0 = (10,20), P1 = (20,14), P2 = (30,20) gives centre (20,20), a = 10 and b =
  // 6. Only P1's distance enters b, so P1 need not lie square to P0-P2.
  int32_t cx, cy, a, b;

  explicit Ellipse(const int32_t p[6])
      : x0(p[0]),
        y0(p[1]),
        x1(p[2]),
        y1(p[3]),
        x2(p[4]),
        y2(p[5]),
        cx((p[0] + p[4]) / 2),
        cy((p[1] + p[5]) / 2),
        a(Root(p[0] - cx, p[1] - cy)),
        b(Root(p[2] - cx, p[3] - cy)) {}

  // Cross product of P0-P2 with P0-(x, y): its sign tells the side and 0 means on the line. With
  // P0 = (10,20) and P2 = (30,20), the point (20,14) gives 120 and (20,25) gives -100; their XOR
  // is negative, so the two lie on opposite sides. A pixel on the line gives 0, which leaves P1's
  // own value as the XOR: it passes when that value is positive and fails when it is negative.
  int32_t Side(int32_t x, int32_t y) const {
    return static_cast<int32_t>(int64_t{y2 - y0} * (x - x0) - int64_t{x2 - x0} * (y - y0));
  }
  // On P1's side: the XOR of the two side values, as a signed integer, is above 0 (so the line itself and the
  // points whose side value equals P1's own stay out).
  bool OnP1Side(int32_t side_p1, int32_t x, int32_t y) const { return (Side(x, y) ^ side_p1) > 0; }
};

// Calls draw(x, y, d2) for each pixel of the square window of `radius` about (cx, cy) that lies in the image.
template <class Draw>
void ScanWindow(const MyImg& image, int32_t cx, int32_t cy, int32_t radius, Draw draw) {
  // The window is clipped to half-open ranges, hence the + 1 that keeps the last row and column.
  // With cx = 5, radius 3 and width 7, x runs from 2 to 6. A window wholly outside the image gives
  // an empty range, so draw is not called.
  const int32_t top = std::max(cy - radius, 0);
  const int32_t bottom = std::min(cy + radius + 1, image.lHeight);
  const int32_t left = std::max(cx - radius, 0);
  const int32_t right = std::min(cx + radius + 1, image.lWidth);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = ByteRow(image, y);
    for (int32_t x = left; x < right; ++x) draw(row + x, x, y, int64_t{x - cx} * (x - cx) + int64_t{y - cy} * (y - cy));
  }
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t qfvideomskd_FillCircle(MyImg* image, const int32_t centre[2], int32_t radius, int32_t value) {
  if (image == nullptr || centre == nullptr || image->pData == nullptr) return kMissing;
  // A negative radius counts as an empty shape, not as an error. The value is cut to its low byte
  // below, so 300 would be drawn as 44.
  if (radius < 0) return kOk;
  portiva::core::FillCircle(ViewOf(*image), centre[0], centre[1], radius, static_cast<uint8_t>(value));
  return kOk;
}

int32_t qfvideomskd_FillEllipse(MyImg* image, const int32_t ellipse[6], int32_t value) {
  if (image == nullptr || ellipse == nullptr || image->pData == nullptr) return kMissing;
  portiva::core::FillEllipse(ViewOf(*image), ellipse, static_cast<uint8_t>(value));
  return kOk;
}

// Half a disc centred midway between P0 and P2 with radius a. P1 only chooses the side; its
// distance b plays no part.
int32_t qfvideomskd_FillCircleHalf(MyImg* image, const int32_t ellipse[6], int32_t value) {
  if (image == nullptr || ellipse == nullptr || image->pData == nullptr) return kMissing;
  const Ellipse e(ellipse);
  if (e.a == 0) return kOk;
  const int32_t side_p1 = e.Side(e.x1, e.y1);
  // Comparing squares keeps the rim test exact and spares a root for each pixel.
  const int64_t r2 = int64_t{e.a} * e.a;
  ScanWindow(*image, e.cx, e.cy, e.a, [&](uint8_t* pixel, int32_t x, int32_t y, int64_t d2) {
    if (d2 <= r2 && e.OnP1Side(side_p1, x, y)) *pixel = static_cast<uint8_t>(value);
  });
  return kOk;
}

int32_t qfvideomskd_FillEllipseHalf(MyImg* image, const int32_t ellipse[6], int32_t value) {
  if (image == nullptr || ellipse == nullptr || image->pData == nullptr) return kMissing;
  const Ellipse e(ellipse);
  if (e.a == 0 || e.b == 0) return kOk;
  // Equal half-axes put both foci on the centre, so the disc's exact squared test replaces the sum
  // of two integer roots.
  if (e.a == e.b) return qfvideomskd_FillCircleHalf(image, ellipse, value);
  const int32_t major = std::max(e.a, e.b);
  const int32_t minor = std::min(e.a, e.b);
  // The longer half-axis sets the direction: towards P1 when b is larger, otherwise towards P0.
  // The shorter one contributes its length alone.
  const int32_t dx = e.b > e.a ? e.x1 - e.cx : e.x0 - e.cx;
  const int32_t dy = e.b > e.a ? e.y1 - e.cy : e.y0 - e.cy;
  // Distance from the centre to each focus, the root of major² - minor². Half-axes 10 and 6 give
  // the root of 64, which is 8.
  const auto focal = static_cast<int32_t>(
      portiva::core::IntegerSqrt(static_cast<uint32_t>(int64_t{major} * major - int64_t{minor} * minor)));
  // The foci lie at +focal and -focal along the major axis. Multiplying before dividing keeps the
  // precision: dx = -10, focal 8 and major 10 give -8, so centre (20,20) has its foci at (12,20)
  // and (28,20).
  const int32_t f1x = e.cx + static_cast<int32_t>(int64_t{dx} * focal / major);
  const int32_t f1y = e.cy + static_cast<int32_t>(int64_t{dy} * focal / major);
  const int32_t f2x = e.cx - static_cast<int32_t>(int64_t{dx} * focal / major);
  const int32_t f2y = e.cy - static_cast<int32_t>(int64_t{dy} * focal / major);
  const int64_t inner2 = int64_t{minor} * minor;
  const int64_t outer2 = int64_t{major} * major;
  const int32_t side_p1 = e.Side(e.x1, e.y1);
  ScanWindow(*image, e.cx, e.cy, major, [&](uint8_t* pixel, int32_t x, int32_t y, int64_t d2) {
    if (!e.OnP1Side(side_p1, x, y)) return;
    // The two circles settle most of the cost: inside the minor radius is in, beyond the major
    // radius is out, and roots are needed only in the ring between. For half-axes 10 and 6 about
    // (20,20), pixel (27,16) has d2 = 65, between 36 and 100; its distances to the foci add up to
    // about 19.6, within 20, so it is drawn.
    const bool inside = d2 < inner2 || (d2 <= outer2 && Root(x - f1x, y - f1y) + Root(x - f2x, y - f2y) <= 2 * major);
    if (inside) *pixel = static_cast<uint8_t>(value);
  });
  return kOk;
}

namespace portiva::skin {
namespace {

float Distance(int64_t d2) { return FSQRT(static_cast<float>(d2)); }

// The box of the pixels a fading half touched, grown from the centre.
struct Touched {
  // Right and bottom are inclusive while the box grows. Both users seed all four sides with the
  // centre, so the box contains the centre even when no pixel was reached.
  int32_t left, top, right, bottom;
  void Add(int32_t x, int32_t y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
  // Turns the inclusive right and bottom into exclusive ones and clips them to the image size: a
  // last column of 30 becomes 31.
  QSE_RECT Limited(int32_t w, int32_t h) const { return {left, top, std::min(right + 1, w), std::min(bottom + 1, h)}; }
};

// The caller must have ruled out e.a == 0, since the fade divides by it. The value falls linearly
// from full at the centre to about 0.4 of it at the rim: 255 becomes 178 halfway out.
int32_t FadingCircleHalf(MyImg* image, const Ellipse& e, int32_t value, QSE_RECT* box) {
  const int32_t side_p1 = e.Side(e.x1, e.y1);
  const int64_t r2 = int64_t{e.a} * e.a;
  Touched touched{e.cx, e.cy, e.cx, e.cy};
  ScanWindow(*image, e.cx, e.cy, e.a, [&](uint8_t* pixel, int32_t x, int32_t y, int64_t d2) {
    if (d2 > r2 || !e.OnP1Side(side_p1, x, y)) return;
    *pixel = static_cast<uint8_t>(static_cast<float>(value) * (1.0f - 0.6f * Distance(d2) / static_cast<float>(e.a)));
    touched.Add(x, y);
  });
  if (box != nullptr) *box = touched.Limited(image->lWidth, image->lHeight);
  return kOk;
}

// A disc whose value falls with the distance to the nearer-than-all reference point (the largest distance).
template <class Reach>
int32_t FadingDisc(MyImg* image, const int32_t centre[2], int32_t radius, int32_t value, Reach reach) {
  if (image == nullptr || centre == nullptr || image->pData == nullptr) return kMissing;
  if (radius <= 0) return kOk;  // a zero radius would divide by zero: nothing is drawn
  const int64_t r2 = int64_t{radius} * radius;
  ScanWindow(*image, centre[0], centre[1], radius, [&](uint8_t* pixel, int32_t x, int32_t y, int64_t d2) {
    // Membership is judged from the centre, but the fade from the reference points, which may lie
    // elsewhere.
    if (d2 > r2) return;
    // A reference point away from the centre can be farther off than the radius, which makes v
    // negative; such pixels are written as 0, not skipped. With value 200 and radius 20, a reach
    // of 5 gives 150 and a reach of 25 gives -50, stored as 0.
    const float v = static_cast<float>(value) * (1.0f - reach(x, y) / static_cast<float>(radius));
    *pixel = static_cast<uint8_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
  });
  return kOk;
}

}  // namespace
}  // namespace portiva::skin

int32_t qfvideomskd_FillCircleHalf_Weaken(MyImg* image, const int32_t ellipse[6], int32_t value, QSE_RECT* box) {
  if (image == nullptr || ellipse == nullptr || image->pData == nullptr) return kMissing;
  const Ellipse e(ellipse);
  // The box is left as the caller passed it on this path.
  if (e.a == 0) return kOk;
  return FadingCircleHalf(image, e, value, box);
}

int32_t qfvideomskd_FillEllipseHalf_Weaken(MyImg* image, const int32_t ellipse[6], int32_t value, QSE_RECT* box) {
  if (image == nullptr || ellipse == nullptr || image->pData == nullptr) return kMissing;
  const Ellipse e(ellipse);
  if (e.a == 0 || e.b == 0) return kOk;  // nothing drawn, no box
  if (e.a == e.b) return FadingCircleHalf(image, e, value, box);
  const int32_t major = std::max(e.a, e.b);
  const int32_t minor = std::min(e.a, e.b);
  const int32_t dx = e.b > e.a ? e.x1 - e.cx : e.x0 - e.cx;
  const int32_t dy = e.b > e.a ? e.y1 - e.cy : e.y0 - e.cy;
  const auto focal = static_cast<int32_t>(
      portiva::core::IntegerSqrt(static_cast<uint32_t>(int64_t{major} * major - int64_t{minor} * minor)));
  // Kept as an offset from the centre; the focal test subtracts it for one focus and adds it for
  // the other.
  const int32_t fx = static_cast<int32_t>(int64_t{dx} * focal / major);
  const int32_t fy = static_cast<int32_t>(int64_t{dy} * focal / major);
  const int64_t inner2 = int64_t{minor} * minor;
  const int64_t outer2 = int64_t{major} * major;
  const int32_t side_p1 = e.Side(e.x1, e.y1);
  Touched touched{e.cx, e.cy, e.cx, e.cy};
  ScanWindow(*image, e.cx, e.cy, major, [&](uint8_t* pixel, int32_t x, int32_t y, int64_t d2) {
    // The box covers the touched half of the major-radius disc, not just the ellipse. With
    // half-axes 10 and 6 and P1 on the short axis, it reaches 10 pixels out on P1's side, not 6.
    if (!e.OnP1Side(side_p1, x, y) || d2 > outer2) return;
    touched.Add(x, y);  // the box grows before the focal test
    const bool inside =
        d2 < inner2 || Root(x - e.cx - fx, y - e.cy - fy) + Root(x - e.cx + fx, y - e.cy + fy) <= 2 * major;
    // The fade is measured against the major half-axis in every direction, so the rim is brighter
    // at the short axis: for 10 and 6 the factor is about 0.64 there and 0.4 at the long ends.
    if (inside) {
      *pixel =
          static_cast<uint8_t>(static_cast<float>(value) * (1.0f - 0.6f * Distance(d2) / static_cast<float>(major)));
    }
  });
  if (box != nullptr) *box = touched.Limited(image->lWidth, image->lHeight);
  return kOk;
}

int32_t qfvideomskd_FillCircle_Weaken(MyImg* image, const int32_t centre[2], int32_t ref_x, int32_t ref_y,
                                      int32_t radius, int32_t value) {
  return FadingDisc(image, centre, radius, value, [&](int32_t x, int32_t y) {
    return Distance(int64_t{x - ref_x} * (x - ref_x) + int64_t{y - ref_y} * (y - ref_y));
  });
}

// Taking the larger of the two distances makes a pixel 0 as soon as either point is a full radius
// away; the brightest pixels are those close to both.
int32_t qfvideomskd_FillCircle_Weaken2(MyImg* image, const int32_t centre[2], int32_t x1, int32_t y1, int32_t x2,
                                       int32_t y2, int32_t radius, int32_t value) {
  return FadingDisc(image, centre, radius, value, [&](int32_t x, int32_t y) {
    const float e1 = Distance(int64_t{x - x1} * (x - x1) + int64_t{y - y1} * (y - y1));
    const float e2 = Distance(int64_t{x - x2} * (x - x2) + int64_t{y - y2} * (y - y2));
    return std::max(e1, e2);
  });
}

// Scan-line fill of the closed polygon whose vertices are x, y pairs, the last joined to the
// first. Coordinates count from data's row 0 and column 0, and the rectangle (right and bottom
// exclusive) is the only clipping, so it must lie within the buffer.
int32_t qfvideomskd_FillPolyRgn(hMemMgr mem, uint8_t* data, int32_t pitch, const QSE_RECT* rect, const int32_t* points,
                                int32_t count, int32_t value) {
  if (data == nullptr || rect == nullptr || points == nullptr || count < 1) return kOk;
  auto crossings = portiva::Pooled<int32_t[]>::MakeForOverwrite(mem, static_cast<size_t>(count) * 3);
  if (!crossings) return kOutOfMemory;
  const int32_t l = rect->left, r = rect->right;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t* a = points + 2 * k;
      const int32_t* b = points + 2 * (k == 0 ? count - 1 : k - 1);
      const int32_t ya = a[1], yb = b[1];
      // Each edge leaves out its smaller y and includes its larger one, so an outline passing
      // through a vertex is counted once there. Horizontal edges fail both halves, which keeps the
      // divisor non-zero. The edge (10,0)-(20,10) crosses row 5 at x = 15.
      if ((ya < y && y <= yb) || (yb < y && y <= ya)) {
        crossings[n++] = a[0] + static_cast<int32_t>(int64_t{b[0] - a[0]} * (y - ya) / (yb - ya));
      } else if (y == 0 && ya == yb && ya == 0) {
        crossings[n++] = a[0];  // only a horizontal edge lying on row 0 counts there
      }
    }
    // Sorted crossings pair up into inside spans by the even-odd rule; a leftover odd crossing
    // draws nothing.
    std::sort(crossings.get(), crossings.get() + n);
    uint8_t* row = data + static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t i = 0; i + 1 < n; i += 2) {
      const int32_t start = std::max(crossings[i], l);
      const int32_t end = std::min(crossings[i + 1], r);
      // The crossings ascend, so once a span starts at or past the right side all later ones do
      // too. A span ending left of the rectangle is merely skipped.
      if (start >= r) break;
      if (crossings[i + 1] <= l) continue;
      for (int32_t x = start; x < end; ++x) row[x] = static_cast<uint8_t>(value);
    }
  }
  return kOk;
}
