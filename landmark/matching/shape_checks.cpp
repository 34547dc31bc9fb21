// Predictors and checks on a finished shape: yaw, crossed inner lips, outlier points, and two exported helpers.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

constexpr int32_t kYawPoints = 25;

// (x weight, y weight) of each point of the 25-point layout.
constexpr float kYawWeights[2 * kYawPoints] = {
    -41.970276f, 3.471076f,   -34.561607f, 2.524241f,   -36.10406f, 7.338526f,   -13.55441f, 6.176503f,   2.369394f,
    0.006279f,   -17.414013f, -5.208396f,  -34.639812f, -7.62741f,  -31.972431f, -3.585823f, -41.110394f, -3.444864f,
    -8.980693f,  0.894857f,   2.293529f,   -2.206563f,  7.166815f,  2.184538f,   -1.638285f, 0.709546f,   3.983265f,
    -0.731978f,  -0.41509f,   1.55973f,    -11.742957f, -0.755117f, -4.227255f,  0.060367f,  60.060417f,  -3.028148f,
    57.62322f,   -2.788365f,  8.540287f,   -4.432272f,  46.092377f, -0.53867f,   10.038641f, 6.971108f,   19.383625f,
    -0.845528f,  34.313683f,  -0.600185f,  17.588057f,  -0.0726f};

// Point indices of facing inner-lip points. Only the first count pairs are valid; the rest are
// zero filler that must not be read as point 0.
struct LipPairs {
  int32_t count;
  int32_t pairs[3][2];
};

bool LipPairsOf(int32_t n, LipPairs* lips) {
  switch (n) {
    case 25:
      *lips = {1, {{23, 24}, {0, 0}, {0, 0}}};
      return true;
    case 39:
      *lips = {3, {{33, 38}, {34, 37}, {35, 36}}};
      return true;
    case 47:
      *lips = {3, {{41, 46}, {42, 45}, {43, 44}}};
      return true;
    case 49:
      *lips = {3, {{43, 48}, {44, 47}, {45, 46}}};
      return true;
    case 95:
      *lips = {3, {{88, 94}, {89, 93}, {90, 92}}};
      return true;
    default:
      return false;
  }
}

}  // namespace
}  // namespace portiva::landmark

extern "C" {

// Centres the shape, scales it to unit length and takes its dot product with the weights, so
// neither position nor size affects the result. With fewer than 25 points only the leading weights
// are used.
float predict_yaw(const float* shape, int32_t n) {
  using portiva::landmark::kYawPoints;
  // The weights cover the 25-point layout only; larger shapes have none.
  if (shape == nullptr || n < 1 || n > kYawPoints) return 0.0f;
  float mx = 0.0f, my = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    mx += shape[2 * i];
    my += shape[2 * i + 1];
  }
  mx /= static_cast<float>(n);
  my /= static_cast<float>(n);
  float centred[2 * kYawPoints];
  float norm = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    centred[2 * i] = shape[2 * i] - mx;
    centred[2 * i + 1] = shape[2 * i + 1] - my;
    norm += centred[2 * i] * centred[2 * i] + centred[2 * i + 1] * centred[2 * i + 1];
  }
  norm = std::sqrt(norm);
  // Happens when the points coincide, or when n is 1; dividing by this norm would give NaN.
  if (norm == 0.0f) return 0.0f;
  float yaw = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    yaw += centred[2 * i] / norm * portiva::landmark::kYawWeights[2 * i] +
           centred[2 * i + 1] / norm * portiva::landmark::kYawWeights[2 * i + 1];
  }
  return yaw;
}

int32_t check_mouth_pnt(float* shape, int32_t n) {
  portiva::landmark::LipPairs lips{};
  if (shape == nullptr || !portiva::landmark::LipPairsOf(n, &lips)) return 0;
  for (int32_t p = 0; p < lips.count; ++p) {
    float* a = shape + 2 * lips.pairs[p][0];
    float* b = shape + 2 * lips.pairs[p][1];
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    // Joins a pair at its midpoint when the second point has the smaller y, or when the two are
    // closer than the square root of 2. Points (10, 20) and (10, 21) both become (10, 20.5); (10,
    // 20) and (10, 22) stay.
    if (b[1] < a[1] || dx * dx + dy * dy < 2.0f) {
      const float x = (a[0] + b[0]) / 2;
      const float y = (a[1] + b[1]) / 2;
      a[0] = b[0] = x;
      a[1] = b[1] = y;
    }
  }
  return 0;
}

// Pulls a point halfway back to its previous place when it moved far more than the others did.
// Only such points are written, so the caller must fill out beforehand; it may be the same array
// as cur.
int32_t smooth_pnts_outlier(const float* prev, const float* cur, float* out, int32_t n) {
  constexpr int32_t kMaxPoints = 95;
  if (prev == nullptr || cur == nullptr || out == nullptr || n <= 1 || n > kMaxPoints) return 5;
  float d[kMaxPoints];
  float total = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const double dx = static_cast<double>(cur[2 * i]) - prev[2 * i];
    const double dy = static_cast<double>(cur[2 * i + 1]) - prev[2 * i + 1];
    d[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    total += d[i];
  }
  float mid[2 * kMaxPoints];
  for (int32_t i = 0; i < n; ++i) {
    mid[2 * i] = (prev[2 * i] + cur[2 * i]) / 2;
    mid[2 * i + 1] = (prev[2 * i + 1] + cur[2 * i + 1]) / 2;
  }
  for (int32_t i = 0; i < n; ++i) {
    // The point's own move is left out so that it cannot raise its own limit; this division is why
    // n must exceed 1. If four points move 1 and a fifth moves 5, its limit is 4 * (9 - 5) / 4 =
    // 4, and it is pulled back.
    const float others = (total - d[i]) / static_cast<float>(n - 1);
    const float limit = (i == 22 || i == 24 ? 7.0f : 4.0f) * others;
    // When no other point moved the limit is 0, so any move at all counts as an outlier.
    if (d[i] > limit) {
      out[2 * i] = mid[2 * i];
      out[2 * i + 1] = mid[2 * i + 1];
    }
  }
  return 0;
}

// Multiplies the shape by a matrix of 2 * m rows and 2 * n columns, stored row by row with no
// constant term. For n 25 and m 3, w holds 6 * 50 = 300 floats. out must not overlap shape, which
// is read again for each row.
int32_t predict_cheek(const float* shape, float* out, int32_t n, int32_t m, const float* w) {
  if (shape == nullptr || out == nullptr || w == nullptr || n <= 0 || m < 1) return 1;
  for (int32_t j = 0; j < 2 * m; ++j) {
    const float* row = w + static_cast<ptrdiff_t>(j) * 2 * n;
    float sum = 0.0f;
    for (int32_t k = 0; k < 2 * n; ++k) sum += row[k] * shape[k];
    out[j] = sum;
  }
  return 0;
}

int32_t get_pnts_ratio(const float* shape, int32_t n, float* mean, float* width, float* height) {
  if (shape == nullptr || mean == nullptr || width == nullptr || height == nullptr || n < 4) return -1;
  // The starting limits assume coordinates between -100000 and 100000; beyond that the extents
  // would come from these values instead of the points.
  float sx = 0, sy = 0, min_x = 100000, max_x = -100000, min_y = 100000, max_y = -100000;
  for (int32_t i = 0; i < n; ++i) {
    const float x = shape[2 * i], y = shape[2 * i + 1];
    sx += x;
    sy += y;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  // Gives the average of the points, not the centre of their bounding box; width and height are
  // the box's extents, and no ratio is formed here.
  mean[0] = sx / static_cast<float>(n);
  mean[1] = sy / static_cast<float>(n);
  *width = max_x - min_x;
  *height = max_y - min_y;
  return 0;
}

}  // extern "C"
