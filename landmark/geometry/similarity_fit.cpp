// The least-squares similarity between two shapes, and the face boxes and placements that rest on it.
#include <algorithm>
#include <cmath>

#include "core/saturate.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

// How one variant of the fit turns coordinates into integers: rounded or truncated.
int64_t ToInteger(float c, bool rounded) {
  return rounded ? core::SaturateCast<int64_t>(static_cast<double>(c) + 0.5) : core::SaturateCast<int64_t>(c);
}

}  // namespace
}  // namespace portiva::landmark

using portiva::core::SaturateCast;

extern "C" {

void GetAffine4Param_fot(const float* to, const float* from, const float* weights, const int32_t* mask, float* out,
                         int32_t first, int32_t last) {
  if (out == nullptr) return;
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (to == nullptr || from == nullptr || last < first || first < 0) return;
  // Without weights and mask, and with both, the coordinates are rounded; with one of the two they are truncated.
  const bool rounded = (weights == nullptr) == (mask == nullptr);
  int64_t n = 0, sx = 0, sy = 0, su = 0, sv = 0, p = 0, q = 0, r = 0;
  for (int32_t i = first; i <= last; ++i) {
    if (mask != nullptr && mask[i] == 0) continue;
    const int64_t w = weights != nullptr ? SaturateCast<int64_t>(weights[i]) : 1;
    const int64_t x = portiva::landmark::ToInteger(to[2 * i], rounded);
    const int64_t y = portiva::landmark::ToInteger(to[2 * i + 1], rounded);
    const int64_t u = portiva::landmark::ToInteger(from[2 * i], rounded);
    const int64_t v = portiva::landmark::ToInteger(from[2 * i + 1], rounded);
    n += w;
    sx += w * x;
    sy += w * y;
    su += w * u;
    sv += w * v;
    p += w * (x * u + y * v);
    q += w * (u * y - v * x);
    r += w * (u * u + v * v);
  }
  const auto d = static_cast<float>(n * r - su * su - sv * sv);
  if (std::fabs(d) <= 1e-6f) return;
  out[0] = static_cast<float>(n * p - sx * su - sy * sv) / d;
  out[1] = static_cast<float>(n * q + sv * sx - su * sy) / d;
  out[2] = static_cast<float>(sx * r - su * p + sv * q) / d;
  out[3] = static_cast<float>(sy * r - sv * p - su * q) / d;
}

int32_t get_rect(const float* to, const float* from, int32_t n, int32_t w, int32_t h, int32_t* box) {
  if (to == nullptr || from == nullptr || box == nullptr || n < 4 || w < 0 || h < 0) return -1;
  float fit[4];
  if (n == 16) {
    float weights[16];
    int32_t mask[16];
    for (int32_t i = 0; i < 16; ++i) {
      weights[i] = i < 8 ? 3.0f : 2.0f;
      mask[i] = 1;
    }
    GetAffine4Param_fot(to, from, weights, mask, fit, 0, 15);
  } else if (n == 25 || n == 37) {
    float weights[37];
    int32_t mask[37];
    for (int32_t i = 0; i < 37; ++i) {
      weights[i] = 1.0f;
      mask[i] = 1;
    }
    GetAffine4Param_fot(to, from, weights, mask, fit, n == 25 ? 0 : 3, n - 1);
  } else {
    GetAffine4Param_fot(to, from, nullptr, nullptr, fit, 0, n - 1);
  }
  const float s = std::sqrt(fit[0] * fit[0] + fit[1] * fit[1]);
  if (s < 1e-5f) return -1;
  float k = 1.0f / s;
  if (k > 0.93f && k < 1.07f) k = 1.0f;
  const int32_t bw = SaturateCast<int32_t>(static_cast<float>(w) / k);
  const int32_t bh = SaturateCast<int32_t>(static_cast<float>(h) / k);
  // The corners use the width for both sides.
  const float corners[4][2] = {
      {0, 0}, {static_cast<float>(w), 0}, {0, static_cast<float>(w)}, {static_cast<float>(w), static_cast<float>(w)}};
  float min_x = 100000, max_x = -100000, min_y = 100000, max_y = -100000;
  for (const auto& c : corners) {
    const float x = fit[0] * c[0] - fit[1] * c[1] + fit[2];
    const float y = fit[1] * c[0] + fit[0] * c[1] + fit[3];
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  box[0] = SaturateCast<int32_t>((min_x + max_x - static_cast<float>(bw)) * 0.5f);
  box[1] = SaturateCast<int32_t>((min_y + max_y - static_cast<float>(bh)) * 0.5f);
  box[2] = bw;
  box[3] = bh;
  return 0;
}

int32_t get_shape_bound(const float* shape, int32_t n, int32_t* box) {
  if (shape == nullptr || box == nullptr || n <= 2) return 1;
  int32_t max_x = -1048575, max_y = -65535, min_x = 65535, min_y = 65535;
  for (int32_t i = 0; i < n; ++i) {
    const float x = shape[2 * i];
    const float y = shape[2 * i + 1];
    if (x > static_cast<float>(max_x)) max_x = SaturateCast<int32_t>(x);
    if (y > static_cast<float>(max_y)) max_y = SaturateCast<int32_t>(y);
    if (x < static_cast<float>(min_x)) min_x = SaturateCast<int32_t>(x);
    if (y < static_cast<float>(min_y)) min_y = SaturateCast<int32_t>(y);
  }
  const int32_t w = max_x - min_x;
  const int32_t h = max_y - min_y;
  const int32_t side = (w + h) / 2;
  int32_t x = min_x + w / 2 - side / 2;
  int32_t y = min_y + h / 2 - side / 2;
  int32_t s = side;
  if (n == 10) {
    s = side * 3 / 2;
    x -= side / 4;
    y -= side / 4;
  }
  box[0] = x;
  box[1] = y;
  box[2] = s;
  box[3] = s;
  return 0;
}

int32_t adjust_face_rect(const float* ref5, const float* shape25, const int32_t* found5, int32_t* out25) {
  if (ref5 == nullptr || shape25 == nullptr || found5 == nullptr || out25 == nullptr) return 1;
  float found[10];
  for (int32_t i = 0; i < 10; ++i) found[i] = static_cast<float>(found5[i]);
  float fit[4];
  GetAffine4Param_fot(found, ref5, nullptr, nullptr, fit, 0, 4);
  for (int32_t i = 0; i < 25; ++i) {
    const float x = shape25[2 * i];
    const float y = shape25[2 * i + 1];
    out25[2 * i] = SaturateCast<int32_t>(fit[0] * x - fit[1] * y + fit[2]);
    out25[2 * i + 1] = SaturateCast<int32_t>(fit[1] * x + fit[0] * y + fit[3]);
  }
  return 0;
}

}  // extern "C"
