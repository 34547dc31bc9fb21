// Face priors drawn into 8-bit masks: discs and three-point ellipses, whole or on one side of the line P0-P2.
// Whole shapes are the library's shared ones; the halves scan the same window with the side test added.
#include <algorithm>

#include "core/fixed_math.h"
#include "core/mask_ops.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

core::MaskView ViewOf(const MyImg& image) {
  core::MaskView view;
  view.data = image.pData;
  view.pitch = image.lPitch;
  view.width = image.lWidth;
  view.height = image.lHeight;
  return view;
}

uint32_t Distance2(int32_t dx, int32_t dy) {
  const int64_t sum = int64_t{dx} * dx + int64_t{dy} * dy;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}
int32_t Root(int32_t dx, int32_t dy) { return static_cast<int32_t>(core::IntegerSqrt(Distance2(dx, dy))); }

// The three points of an ellipse record, with the centre, half-axes and the side of P1 relative to P0-P2.
struct Ellipse {
  int32_t x0, y0, x1, y1, x2, y2;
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
  if (radius < 0) return kOk;
  portiva::core::FillCircle(ViewOf(*image), centre[0], centre[1], radius, static_cast<uint8_t>(value));
  return kOk;
}

int32_t qfvideomskd_FillEllipse(MyImg* image, const int32_t ellipse[6], int32_t value) {
  if (image == nullptr || ellipse == nullptr || image->pData == nullptr) return kMissing;
  portiva::core::FillEllipse(ViewOf(*image), ellipse, static_cast<uint8_t>(value));
  return kOk;
}

int32_t qfvideomskd_FillCircleHalf(MyImg* image, const int32_t ellipse[6], int32_t value) {
  if (image == nullptr || ellipse == nullptr || image->pData == nullptr) return kMissing;
  const Ellipse e(ellipse);
  if (e.a == 0) return kOk;
  const int32_t side_p1 = e.Side(e.x1, e.y1);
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
  if (e.a == e.b) return qfvideomskd_FillCircleHalf(image, ellipse, value);
  const int32_t major = std::max(e.a, e.b);
  const int32_t minor = std::min(e.a, e.b);
  const int32_t dx = e.b > e.a ? e.x1 - e.cx : e.x0 - e.cx;
  const int32_t dy = e.b > e.a ? e.y1 - e.cy : e.y0 - e.cy;
  const auto focal = static_cast<int32_t>(
      portiva::core::IntegerSqrt(static_cast<uint32_t>(int64_t{major} * major - int64_t{minor} * minor)));
  const int32_t f1x = e.cx + static_cast<int32_t>(int64_t{dx} * focal / major);
  const int32_t f1y = e.cy + static_cast<int32_t>(int64_t{dy} * focal / major);
  const int32_t f2x = e.cx - static_cast<int32_t>(int64_t{dx} * focal / major);
  const int32_t f2y = e.cy - static_cast<int32_t>(int64_t{dy} * focal / major);
  const int64_t inner2 = int64_t{minor} * minor;
  const int64_t outer2 = int64_t{major} * major;
  const int32_t side_p1 = e.Side(e.x1, e.y1);
  ScanWindow(*image, e.cx, e.cy, major, [&](uint8_t* pixel, int32_t x, int32_t y, int64_t d2) {
    if (!e.OnP1Side(side_p1, x, y)) return;
    const bool inside = d2 < inner2 || (d2 <= outer2 && Root(x - f1x, y - f1y) + Root(x - f2x, y - f2y) <= 2 * major);
    if (inside) *pixel = static_cast<uint8_t>(value);
  });
  return kOk;
}
