// Point operations on shapes: moving them between the image and the normalised square, turning them, rolls and
// rotation matrices, clamping, border tests, and clearing the frame's border out of a gradient image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/saturate.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

struct EyeGroups {
  int32_t k, first, second;
};

// The two eyes of each layout: k points from index `first` and k points from index `second`.
bool EyeGroupsOf(int32_t n, EyeGroups* groups) {
  switch (n) {
    case 5:
      *groups = {1, 0, 1};
      return true;
    case 10:
      *groups = {2, 0, 2};
      return true;
    case 16:
    case 24:
      *groups = {4, 0, 4};
      return true;
    case 21:
      *groups = {4, 5, 9};
      return true;
    case 25:
      *groups = {4, 9, 13};
      return true;
    case 39:
      *groups = {8, 7, 15};
      return true;
    case 47:
      *groups = {8, 15, 23};
      return true;
    case 49:
      *groups = {8, 17, 25};
      return true;
    case 76:
      *groups = {12, 20, 32};
      return true;
    case 95:
      *groups = {12, 39, 51};
      return true;
    default:
      return false;
  }
}

// Clears at most five pixels per row (or column) along the line, starting two before it.
void ClearBand(uint16_t* pixels, int32_t width, int32_t height, bool by_rows, double origin, double k) {
  const int32_t length = by_rows ? width : height;  // pixels along one walked row (or column)
  const int32_t count = by_rows ? height : width;   // rows (or columns) to walk
  // Crossings with the four borders: the walked coordinate where the line meets each.
  double lo = 1e30, hi = -1e30;
  bool any = false;
  const auto consider = [&](double along, double walked) {
    if (along > -1.0 && along < static_cast<double>(by_rows ? width : height) + 0.0 && walked > -1.0 &&
        walked < static_cast<double>(count)) {
      lo = std::min(lo, walked);
      hi = std::max(hi, walked);
      any = true;
    }
  };
  // Line: position(walked) = origin + k * walked.
  consider(origin, 0.0);
  consider(origin + k * (count - 1), static_cast<double>(count - 1));
  if (k != 0.0) {
    consider(0.0, (0.0 - origin) / k);
    consider(static_cast<double>(length - 1), (static_cast<double>(length - 1) - origin) / k);
  }
  if (!any) return;
  const int32_t first = std::max(core::SaturateCast<int32_t>(lo), 0);
  const int32_t last = std::min(core::SaturateCast<int32_t>(hi), count - 1);
  // 16.16 positions in 64 bits: the line of a segment under a pixel long can be steep enough (k beyond 32,768)
  // that its position or step leaves 32 bits.
  int64_t position = core::SaturateCast<int64_t>((origin + k * first) * 65536.0);
  const int64_t step = core::SaturateCast<int64_t>(k * 65536.0);
  const auto advance = [step](int64_t p) {
    if (step > 0 && p > INT64_MAX - step) return INT64_MAX;
    if (step < 0 && p < INT64_MIN - step) return INT64_MIN;
    return p + step;
  };
  for (int32_t walked = first; walked <= last; ++walked, position = advance(position)) {
    const auto start = static_cast<int32_t>(std::clamp<int64_t>((position >> 16) - 2, 0, length));
    const int32_t n = std::min(length - 1 - start, 5);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t along = start + i;
      if (by_rows) {
        pixels[walked * width + along] = 0;
      } else {
        pixels[along * width + walked] = 0;
      }
    }
  }
}

}  // namespace
}  // namespace portiva::landmark

using portiva::core::SaturateCast;

extern "C" {

void init_points(float* dst, const float* src, int32_t n) {
  if (dst == nullptr || src == nullptr || n < 1) return;
  std::copy(src, src + 2 * n, dst);
}

int32_t update_points(float* shape, const float* delta, int32_t n) {
  if (shape == nullptr || delta == nullptr || n <= 0) return 0;
  for (int32_t i = 0; i < 2 * n; ++i) shape[i] -= delta[i];
  return 1;
}

int32_t norm_points(const float* src, float* dst, int32_t n, int32_t ox, int32_t oy, float scale) {
  if (src == nullptr || dst == nullptr || n <= 0) return 1;
  for (int32_t i = 0; i < n; ++i) {
    dst[2 * i] = src[2 * i] / scale + static_cast<float>(ox);
    dst[2 * i + 1] = src[2 * i + 1] / scale + static_cast<float>(oy);
  }
  return 0;
}

int32_t norm_pointsback(const float* src, float* dst, int32_t n, int32_t ox, int32_t oy, float scale) {
  if (src == nullptr || dst == nullptr || n <= 0) return 1;
  for (int32_t i = 0; i < n; ++i) {
    dst[2 * i] = (src[2 * i] - static_cast<float>(ox)) * scale;
    dst[2 * i + 1] = (src[2 * i + 1] - static_cast<float>(oy)) * scale;
  }
  return 0;
}

int32_t affine_shape(float* out, const float* in, int32_t n, const float* m) {
  if (out == nullptr || in == nullptr || m == nullptr || n <= 0) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const float x = in[2 * i];
    const float y = in[2 * i + 1];
    out[2 * i] = m[0] * x + m[1] * y + m[2];
    out[2 * i + 1] = m[3] * x + m[4] * y + m[5];
  }
  return 0;
}

int32_t rota_shape(float* out, const float* in, int32_t n, int32_t a, int32_t b, int32_t code) {
  if (out == nullptr || in == nullptr || n <= 0) return 5;
  if (code < 2 || code > 4) return 0;
  const auto fa = static_cast<float>(a);
  const auto fb = static_cast<float>(b);
  for (int32_t i = 0; i < n; ++i) {
    const float x = in[2 * i];
    const float y = in[2 * i + 1];
    if (code == 2) {
      out[2 * i] = y;
      out[2 * i + 1] = fa - x;
    } else if (code == 3) {
      out[2 * i] = fb - y;
      out[2 * i + 1] = x;
    } else {
      out[2 * i] = fa - x;
      out[2 * i + 1] = fb - y;
    }
  }
  return 0;
}

int32_t get_rotagl(const float* shape, int32_t n, float* angle) {
  if (angle == nullptr) return -2;
  *angle = 0.0f;
  if (shape == nullptr || n <= 0) return -1;
  portiva::landmark::EyeGroups g{};
  if (!portiva::landmark::EyeGroupsOf(n, &g)) return 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  for (int32_t i = 0; i < g.k; ++i) {
    x1 += shape[2 * (g.first + i)];
    y1 += shape[2 * (g.first + i) + 1];
    x2 += shape[2 * (g.second + i)];
    y2 += shape[2 * (g.second + i) + 1];
  }
  *angle = static_cast<float>(std::atan2(static_cast<double>(y2 - y1), static_cast<double>(x2 - x1)));
  return 0;
}

int32_t get_rotamat(float angle, int32_t w, int32_t h, float* m) {
  if (m == nullptr) return -1;
  const double c = std::cos(static_cast<double>(angle));
  const double s = std::sin(static_cast<double>(angle));
  m[0] = static_cast<float>(c);
  m[1] = static_cast<float>(-s);
  m[2] = static_cast<float>((w - w * c + h * s) / 2);
  m[3] = static_cast<float>(s);
  m[4] = static_cast<float>(c);
  m[5] = static_cast<float>((h - w * s - h * c) / 2);
  return 0;
}

int32_t cal_affine_back(const float* m, float* inverse) {
  if (m == nullptr || inverse == nullptr) return 1;
  const float det = m[0] * m[4] - m[1] * m[3];
  if (det == 0.0f) return 1;  // no inverse: nothing is written
  inverse[0] = m[4] / det;
  inverse[1] = -m[1] / det;
  inverse[2] = (m[1] * m[5] - m[2] * m[4]) / det;
  inverse[3] = -m[3] / det;
  inverse[4] = m[0] / det;
  inverse[5] = (m[2] * m[3] - m[0] * m[5]) / det;
  return 0;
}

int32_t change_affine(const float* m, float* out, float scale, int32_t ox, int32_t oy, int32_t code) {
  if (m == nullptr || out == nullptr || std::fabs(scale) < 0.0001f || code < 1 || code > 4) return 1;
  // The quarter turns lie inside the 200-pixel square; the matrix is taken as a similarity (M3 = -M1, M4 = M0).
  const float m0 = m[0], m1 = m[1], m2 = m[2], m5 = m[5];
  const float m3 = -m1, m4 = m0;
  float t[6];
  switch (code) {
    case 1:
      t[0] = m0;
      t[1] = m1;
      t[2] = m2;
      t[3] = m3;
      t[4] = m4;
      t[5] = m5;
      break;
    case 2:
      t[0] = -m1;
      t[1] = m0;
      t[2] = m5;
      t[3] = -m0;
      t[4] = -m1;
      t[5] = 199 - m2;
      break;
    case 3:
      t[0] = m1;
      t[1] = -m0;
      t[2] = 199 - m5;
      t[3] = m0;
      t[4] = m1;
      t[5] = m2;
      break;
    default:
      t[0] = -m0;
      t[1] = -m1;
      t[2] = 199 - m2;
      t[3] = m1;
      t[4] = -m0;
      t[5] = 199 - m5;
      break;
  }
  out[0] = t[0] / scale;
  out[1] = t[1] / scale;
  out[2] = t[2] / scale + static_cast<float>(ox);
  out[3] = t[3] / scale;
  out[4] = t[4] / scale;
  out[5] = t[5] / scale + static_cast<float>(oy);
  return 0;
}

int32_t bound_output(int32_t* points, int32_t n, int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) {
  if (points == nullptr || n <= 0) return 1;
  for (int32_t i = 0; i < n; ++i) {
    points[2 * i] = std::max(min_x, std::min(points[2 * i], max_x));
    points[2 * i + 1] = std::max(min_y, std::min(points[2 * i + 1], max_y));
  }
  return 0;
}

int32_t check_pnts_in(const float* points, int32_t n) {
  if (points == nullptr || n < 1) return 0;
  for (int32_t i = 0; i < 2 * n; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &points[i], sizeof(bits));
    if (bits != 0) return 1;
  }
  return 0;
}

int32_t is_near_bound(const float* points, int32_t n, int32_t w, int32_t h) {
  if (points == nullptr || n < 1) return 0;
  const int32_t mx = w / 32;
  const int32_t my = h / 32;
  for (int32_t i = 0; i < n; ++i) {
    const float x = points[2 * i];
    const float y = points[2 * i + 1];
    if (x < static_cast<float>(mx) || x > static_cast<float>(w - 1 - mx) || y < static_cast<float>(my) ||
        y > static_cast<float>(h - 1 - my)) {
      return 1;
    }
  }
  return 0;
}

int32_t affine_pnts_xy(float* points, const float* ref, int32_t n, const int32_t* mask) {
  if (points == nullptr || ref == nullptr || mask == nullptr || n <= 3) return 1;
  float sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, srx = 0, sry = 0, sxr = 0, syr = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (mask[i] == 0) continue;
    const auto w = static_cast<float>(mask[i]);
    const float x = points[2 * i], y = points[2 * i + 1];
    const float rx = ref[2 * i], ry = ref[2 * i + 1];
    sw += w;
    sx += w * x;
    sy += w * y;
    sxx += w * x * x;
    syy += w * y * y;
    srx += w * rx;
    sry += w * ry;
    sxr += w * x * rx;
    syr += w * y * ry;
  }
  if (sw == 0.0f) return 1;
  const float dx = sw * sxx - sx * sx;
  const float dy = sw * syy - sy * sy;
  const float ax = dx != 0.0f ? (sw * sxr - sx * srx) / dx : 2.0f;
  const float ay = dy != 0.0f ? (sw * syr - sy * sry) / dy : 2.0f;
  const float bx = (srx - ax * sx) / sw;
  const float by = (sry - ay * sy) / sw;
  for (int32_t i = 0; i < n; ++i) {
    if (mask[i] == 0) continue;
    if (ax < 1.05f) points[2 * i] = bx + ax * points[2 * i];
    if (ay < 1.15f) points[2 * i + 1] = by + ay * points[2 * i + 1];
  }
  return 0;
}

int32_t set_line(fot_image* image, float x1, float y1, float x2, float y2) {
  if (image == nullptr || image->data == nullptr || image->width < 1 || image->height < 1) return 0;
  // Two equal points give no line (the slope would be 0 / 0).
  if (x1 == x2 && y1 == y2) return 0;
  auto* pixels = static_cast<uint16_t*>(image->data);
  const bool by_rows = std::abs(SaturateCast<int32_t>(x1 - x2)) <= std::abs(SaturateCast<int32_t>(y1 - y2)) && y1 != y2;
  if (by_rows) {
    const double k = static_cast<double>((x1 - x2) / (y1 - y2)) + 1e-6;
    portiva::landmark::ClearBand(pixels, image->width, image->height, true, x1 - k * y1, k);
  } else {
    const double k = static_cast<double>((y1 - y2) / (x1 - x2)) + 1e-7;
    portiva::landmark::ClearBand(pixels, image->width, image->height, false, y1 - k * x1, k);
  }
  return 0;
}

int32_t zero2edge(fot_image* image, const float* quad) {
  if (image == nullptr || image->data == nullptr || quad == nullptr) return 1;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t j = (i + 1) % 4;
    set_line(image, quad[2 * i], quad[2 * i + 1], quad[2 * j], quad[2 * j + 1]);
  }
  return 0;
}

int32_t affine_bound(float* quad, const float* m, const int32_t* box) {
  if (quad == nullptr || m == nullptr || box == nullptr) return 1;
  const float cx[4] = {static_cast<float>(box[0]), static_cast<float>(box[2]), static_cast<float>(box[2]),
                       static_cast<float>(box[0])};
  const float cy[4] = {static_cast<float>(box[1]), static_cast<float>(box[1]), static_cast<float>(box[3]),
                       static_cast<float>(box[3])};
  float px[4], py[4];
  bool taken[4] = {false, false, false, false};
  for (int32_t i = 0; i < 4; ++i) {
    px[i] = m[0] * cx[i] + m[1] * cy[i] + m[2];
    py[i] = m[3] * cx[i] + m[4] * cy[i] + m[5];
  }
  const auto pick = [&](int32_t slot, bool by_x, bool largest, float start) {
    int32_t best = -1;
    float value = start;
    for (int32_t i = 0; i < 4; ++i) {
      if (taken[i]) continue;
      const float v = by_x ? px[i] : py[i];
      if (largest ? v > value : v < value) {
        value = v;
        best = i;
      }
    }
    if (best < 0) {
      for (int32_t i = 0; i < 4 && best < 0; ++i) {
        if (!taken[i]) best = i;
      }
    }
    taken[best] = true;
    quad[2 * slot] = px[best];
    quad[2 * slot + 1] = py[best];
  };
  pick(1, true, true, -1000.0f);
  pick(2, false, true, -1000.0f);
  pick(0, false, false, 1000.0f);
  pick(3, true, true, -1e30f);
  return 0;
}

int32_t flip_eye_pnts(const float* in, float* out, int32_t n, int32_t w) {
  constexpr int32_t kMaxEyePoints = 12;
  if (in == nullptr || out == nullptr || n < 2 || w < 0 || n > kMaxEyePoints) return 1;
  float copy[2 * kMaxEyePoints];
  std::copy(in, in + 2 * n, copy);
  const int32_t h = n / 2;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = k <= h ? h - k : 3 * h - k;
    if (j < 0 || j >= n) continue;
    out[2 * k] = static_cast<float>(w) - copy[2 * j];
    out[2 * k + 1] = copy[2 * j + 1];
  }
  return 0;
}

int32_t change_pnts(const float* in, float* out, int32_t n) {
  static const int32_t kKept[24] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 17, 18, 19,
                                    20, 21, 22, 23, 24, 25, 27, 28, 29, 31, 32, 33};
  if (n != 34 || in == nullptr || out == nullptr) return 0;
  float copy[68];
  std::copy(in, in + 68, copy);
  for (int32_t i = 0; i < 24; ++i) {
    out[2 * i] = copy[2 * kKept[i]];
    out[2 * i + 1] = copy[2 * kKept[i] + 1];
  }
  return 0;
}

}  // extern "C"
