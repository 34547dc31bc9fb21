// Turning key points and rectangles between the image and the frame in which the face stands upright.
#include <cmath>
#include <cstdint>

#include "core/saturate.h"
#include "portiva/reshape.h"

namespace {

using portiva::core::SaturateCast;

// Single-precision angle and its cosine and sine, computed in double and narrowed.
struct Turn {
  float cs;
  float sn;
  explicit Turn(int32_t degrees) {
    const float theta = static_cast<float>(degrees) * 0.017453292F;
    cs = static_cast<float>(std::cos(static_cast<double>(theta)));
    sn = static_cast<float>(std::sin(static_cast<double>(theta)));
  }
  // A positive angle turns the x axis towards the y axis, so 90 degrees takes (100, 50) to (-50,
  // 100), give or take a tiny residue, because the narrowed cosine is not exactly zero.
  float X(float x, float y) const { return x * cs - y * sn; }
  float Y(float x, float y) const { return x * sn + y * cs; }
};

// Half away from zero.
int32_t RoundAway(float v) { return v > 0.0F ? SaturateCast<int32_t>(v + 0.5F) : SaturateCast<int32_t>(v - 0.5F); }
// Parts from RoundAway on fractions: 2.7 gives 2 here and 3 there, -0.2 gives -1 here and 0 there.
int32_t Floor(float v) { return SaturateCast<int32_t>(std::floor(v)); }

// Finds the box around the four turned image corners; callers subtract its top left from what they
// map, so that the turned image starts at (0, 0). Round has to be the rounding the caller maps
// with, or corners could land a pixel outside. A 640 x 480 image at 90 degrees under RoundAway
// spans x from -480 to 0 and y from 0 to 640: offsets (-480, 0), size 480 x 640.
template <class Round>
void FrameOffsets(const Turn& turn, int32_t w, int32_t h, Round round, int32_t* mx, int32_t* my, int32_t* out_w,
                  int32_t* out_h) {
  const float cx[4] = {0.0F, static_cast<float>(w), 0.0F, static_cast<float>(w)};
  const float cy[4] = {0.0F, 0.0F, static_cast<float>(h), static_cast<float>(h)};
  int32_t min_x = round(turn.X(cx[0], cy[0]));
  int32_t min_y = round(turn.Y(cx[0], cy[0]));
  int32_t max_x = min_x;
  int32_t max_y = min_y;
  for (int i = 1; i < 4; ++i) {
    const int32_t x = round(turn.X(cx[i], cy[i]));
    const int32_t y = round(turn.Y(cx[i], cy[i]));
    min_x = x < min_x ? x : min_x;
    min_y = y < min_y ? y : min_y;
    max_x = x > max_x ? x : max_x;
    max_y = y > max_y ? y : max_y;
  }
  *mx = min_x;
  *my = min_y;
  if (out_w != nullptr) *out_w = max_x - min_x;
  if (out_h != nullptr) *out_h = max_y - min_y;
}

}  // namespace

void klvRotateFeatures(int32_t width, int32_t height, int32_t* rects, int32_t rectNum, int32_t angle, int32_t* points,
                       int32_t pointNum, int32_t* outWidth, int32_t* outHeight) {
  const Turn turn(angle);
  int32_t mx = 0;
  int32_t my = 0;
  FrameOffsets(turn, width, height, RoundAway, &mx, &my, outWidth, outHeight);
  // x and y arrive by value, so the point loop can write each result over the slots it was read
  // from.
  const auto map = [&](int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    *ox = RoundAway(turn.X(fx, fy)) - mx;
    *oy = RoundAway(turn.Y(fx, fy)) - my;
  };
  for (int32_t i = 0; rects != nullptr && i < rectNum; ++i) {
    int32_t* r = rects + 4 * i;
    int32_t ax, ay, bx, by;
    map(r[0], r[1], &ax, &ay);
    map(r[2], r[3], &bx, &by);
    // Turning can swap left with right or top with bottom, so the corners are sorted again. Two
    // opposite corners give the whole box at quarter turns; the nose variant maps all four.
    r[0] = ax < bx ? ax : bx;
    r[1] = ay < by ? ay : by;
    r[2] = ax > bx ? ax : bx;
    r[3] = ay > by ? ay : by;
  }
  for (int32_t i = 0; points != nullptr && i < pointNum; ++i)
    map(points[2 * i], points[2 * i + 1], &points[2 * i], &points[2 * i + 1]);
}

void klvRotateFaceFeaturesForNose(int32_t width, int32_t height, int32_t* rects, int32_t rectNum, int32_t angle,
                                  int32_t* points, int32_t pointNum, int32_t q15, int32_t* outWidth,
                                  int32_t* outHeight) {
  const Turn turn(angle);
  int32_t mx = 0;
  int32_t my = 0;
  FrameOffsets(turn, width, height, Floor, &mx, &my, outWidth, outHeight);
  if (q15 != 0) {
    // With q15 set, points and rectangles are in Q15 but width and height are whole pixels, so the
    // offsets are scaled to match: -480 becomes -15728640. The output sizes were written before
    // this and stay in pixels.
    mx = static_cast<int32_t>(static_cast<uint32_t>(mx) << 15);
    my = static_cast<int32_t>(static_cast<uint32_t>(my) << 15);
  }
  const auto map_x = [&](int32_t x, int32_t y) { return Floor(turn.X(static_cast<float>(x), static_cast<float>(y))); };
  const auto map_y = [&](int32_t x, int32_t y) { return Floor(turn.Y(static_cast<float>(x), static_cast<float>(y))); };
  for (int32_t i = 0; points != nullptr && i < pointNum; ++i) {
    // Both inputs are saved first, because storing the new x would otherwise feed it into y.
    const int32_t x = points[2 * i];
    const int32_t y = points[2 * i + 1];
    points[2 * i] = map_x(x, y) - mx;
    points[2 * i + 1] = map_y(x, y) - my;
  }
  for (int32_t i = 0; rects != nullptr && i < rectNum; ++i) {
    int32_t* r = rects + 4 * i;
    const int32_t xs[4] = {r[0], r[2], r[0], r[2]};
    const int32_t ys[4] = {r[1], r[1], r[3], r[3]};
    int32_t l = map_x(xs[0], ys[0]), t = map_y(xs[0], ys[0]), rr = l, b = t;
    for (int k = 1; k < 4; ++k) {
      const int32_t x = map_x(xs[k], ys[k]);
      const int32_t y = map_y(xs[k], ys[k]);
      l = x < l ? x : l;
      t = y < t ? y : t;
      rr = x > rr ? x : rr;
      b = y > b ? y : b;
    }
    r[0] = l - mx;
    r[1] = t - my;
    r[2] = rr - mx;
    r[3] = b - my;
  }
}
