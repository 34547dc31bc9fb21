// Blending a tracked shape with the previous frame's: small moves are damped, moderate ones halved, large ones kept.
// One step rule and one Gaussian blend serve every layout; the constants differ by layout.
#include <cmath>
#include <cstdio>

#include "core/saturate.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

struct StepRule {
  float limit;  // L: a point that moved this far or further keeps its current position
  float band;   // B: below it both coordinates are damped
  float start;  // w0
  float unit;   // t3 (or A): the distance over which the damping weight falls by 0.2
};

float Damped(float prev, float cur, float d, const StepRule& rule, float drop) {
  const auto w = static_cast<float>(static_cast<double>(rule.start) - drop * static_cast<double>(d) / rule.unit);
  return w * prev + (1 - w) * cur;
}

// The step rule on one point with displacements (dx, dy).
void ApplyStep(const float* prev, const float* cur, float* out, float dx, float dy, const StepRule& rule) {
  if (dx >= rule.limit || dy >= rule.limit) return;
  if (dx < rule.band && dy < rule.band) {
    out[0] = Damped(prev[0], cur[0], dx, rule, 0.2);
    out[1] = Damped(prev[1], cur[1], dy, rule, 0.2);
  } else {
    out[0] = (prev[0] + cur[0]) / 2;
    out[1] = (prev[1] + cur[1]) / 2;
  }
}

float Truncated(float delta) { return static_cast<float>(std::abs(core::SaturateCast<int32_t>(delta))); }

float Gauss(float prev, float cur, float sigma2) {
  if (sigma2 == 0.0f) return cur;
  const float delta = cur - prev;
  const float exponent = -(delta * delta) / sigma2;
  const auto e = static_cast<float>(std::exp(static_cast<double>(exponent)));
  return (cur + e * prev) / (1 + e);
}

void GaussianBlend(const float* prev, const float* cur, float* out, int32_t n, float t, int32_t wide_until,
                   float wide_factor) {
  for (int32_t i = 0; i < n; ++i) {
    const float sigma2 = i < wide_until ? wide_factor * t : t;
    out[2 * i] = Gauss(prev[2 * i], cur[2 * i], sigma2);
    out[2 * i + 1] = Gauss(prev[2 * i + 1], cur[2 * i + 1], sigma2);
  }
}

double Distance(const float* a, const float* b) {
  const double dx = static_cast<double>(a[0]) - b[0];
  const double dy = static_cast<double>(a[1]) - b[1];
  return std::sqrt(dx * dx + dy * dy);
}

// Pulls the points whose move stands out against the mean move mu back toward the previous frame.
void MouthAndEyeCheck(const float* prev, float* out, float mu, float strong, float mild, float eye_limit,
                      bool both_mouth) {
  const auto ratio = [&](int32_t i) { return static_cast<float>(Distance(prev + 2 * i, out + 2 * i)) / mu; };
  const float r24 = ratio(24);
  const float r22 = ratio(22);
  const auto blend = [&](int32_t i, float keep) {
    out[2 * i] = (out[2 * i] + keep * prev[2 * i]) / (1 + keep);
    out[2 * i + 1] = (out[2 * i + 1] + keep * prev[2 * i + 1]) / (1 + keep);
  };
  const bool very = both_mouth ? (r24 > strong && r22 > strong) : (r24 > strong || r22 > strong);
  if (very) {
    blend(24, both_mouth ? 1.0f : 3.0f);
    blend(22, both_mouth ? 1.0f : 3.0f);
  } else if (!both_mouth && (r24 > mild || r22 > mild)) {
    blend(24, 1.0f);
    blend(22, 1.0f);
  }
  if (ratio(9) > eye_limit && ratio(10) > eye_limit) {
    blend(9, 1.0f);
    blend(10, 1.0f);
  }
  if (ratio(14) > eye_limit && ratio(15) > eye_limit) {
    blend(14, 1.0f);
    blend(15, 1.0f);
  }
}

float MeanMove(const float* prev, const float* out, int32_t n) {
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += static_cast<float>(Distance(prev + 2 * i, out + 2 * i));
  return sum / static_cast<float>(n) + 1e-5f;
}

// The rule of the 25- and 49-point layouts: the contour follows only when the whole face moves, the inner points
// by the step rule, and the mouth and eyes are checked against the mean move.
void FaceAndMouth(const float* prev, const float* cur, float* out, int32_t n, float t) {
  const float t3 = t / 3;
  const float a = t3 * 3;
  const float b5 = a * 5;
  const float c = 3 * t;
  float p = 0, q = 0, r = 0, s = 0;
  for (int32_t i = 0; i < 9; ++i) {
    p += static_cast<float>(std::fabs(static_cast<double>(cur[2 * i] - prev[2 * i])) / b5);
    q += static_cast<float>(std::fabs(static_cast<double>(cur[2 * i + 1] - prev[2 * i + 1])) / b5);
  }
  p /= 9;
  q /= 9;
  for (int32_t i = 9; i < 25; ++i) {
    r += static_cast<float>(std::fabs(static_cast<double>(cur[2 * i] - prev[2 * i])) / a);
    s += static_cast<float>(std::fabs(static_cast<double>(cur[2 * i + 1] - prev[2 * i + 1])) / a);
  }
  r *= 0.0625f;
  s *= 0.0625f;
  const bool still = r < 1 && s < 1;
  for (int32_t i = 0; i < 9; ++i) {
    const float dx = std::fabs(cur[2 * i] - prev[2 * i]) / 5;
    const float dy = std::fabs(cur[2 * i + 1] - prev[2 * i + 1]) / 5;
    if (!(dx < c && dy < c)) continue;
    const bool near = dx < a && dy < a;
    const auto follow = [&](int32_t k, float d) {
      const float w = 1 - 0.25f * d / a;
      out[k] = near ? w * prev[k] + (1 - w) * cur[k] : (prev[k] + cur[k]) / 2;
    };
    if (p < 1 || still) follow(2 * i, dx);
    if (q < 1 || still) follow(2 * i + 1, dy);
  }
  const StepRule inner{c, 2 * a, 1.0f, a};
  for (int32_t i = 9; i < n; ++i) {
    ApplyStep(prev + 2 * i, cur + 2 * i, out + 2 * i, std::fabs(cur[2 * i] - prev[2 * i]),
              std::fabs(cur[2 * i + 1] - prev[2 * i + 1]), inner);
  }
  MouthAndEyeCheck(prev, out, MeanMove(prev, out, n), 10.0f, 6.0f, 6.0f, false);
  smooth_pnts_outlier(prev, cur, out, n);
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" {

int32_t avg2pnts(const float* prev, const float* cur, int32_t n, float* out, float t, int32_t code) {
  if (prev == nullptr || cur == nullptr || out == nullptr || n < 1) return 0;
  const float t3 = t / 3;
  const lm::StepRule plain{t, 2 * t3, 1.0f, t3};
  const auto delta = [&](int32_t i, int32_t axis) { return lm::Truncated(cur[2 * i + axis] - prev[2 * i + axis]); };
  switch (n) {
    case 10:
      for (int32_t i = 0; i < n; ++i)
        lm::ApplyStep(prev + 2 * i, cur + 2 * i, out + 2 * i, delta(i, 0), delta(i, 1), plain);
      return 0;
    case 16: {
      const lm::StepRule rule{t, 2 * t3, 0.9f, t3};
      for (int32_t i = 0; i < n; ++i) {
        const float k = i < 8 ? 2.0f : 1.0f;
        lm::ApplyStep(prev + 2 * i, cur + 2 * i, out + 2 * i, k * delta(i, 0), k * delta(i, 1), rule);
      }
      return 0;
    }
    case 21: {
      float mx = 0, my = 0;
      for (int32_t i = 0; i < n; ++i) {
        mx += prev[2 * i] - cur[2 * i];
        my += prev[2 * i + 1] - cur[2 * i + 1];
      }
      mx /= 21;
      my /= 21;
      const bool calm = t3 > mx && t3 > my;
      for (int32_t i = 0; i < n; ++i) {
        float dx = delta(i, 0), dy = delta(i, 1);
        if (i < 5 && calm) {
          dx /= 3;
          dy /= 3;
        } else if (i >= 5 && i <= 12) {
          dy *= 2;
        }
        lm::ApplyStep(prev + 2 * i, cur + 2 * i, out + 2 * i, dx, dy, plain);
      }
      return 0;
    }
    case 24:
      for (int32_t i = 0; i < n; ++i) {
        float dx = delta(i, 0), dy = delta(i, 1);
        if (i < 8) {
          const bool upright = code == 1 || code == 4;
          dx *= upright ? 1.25f : 3.0f;
          dy *= upright ? 3.0f : 1.25f;
        }
        lm::ApplyStep(prev + 2 * i, cur + 2 * i, out + 2 * i, dx, dy, plain);
      }
      return 0;
    case 37:
      for (int32_t i = 0; i < 3; ++i) {
        const auto half = [&](int32_t axis) {
          return static_cast<float>(
              std::abs(portiva::core::SaturateCast<int32_t>(cur[2 * i + axis] - prev[2 * i + axis])) >> 1);
        };
        lm::ApplyStep(prev + 2 * i, cur + 2 * i, out + 2 * i, half(0), half(1), plain);
      }
      return 0;
    case 25:
    case 49:
      lm::FaceAndMouth(prev, cur, out, n, t);
      return 0;
    case 95:
      lm::GaussianBlend(prev, cur, out, n, t, 19, 100.0f);
      return 0;
    case 47:
      lm::GaussianBlend(prev, cur, out, n, t, 7, 100.0f);
      return 0;
    default:
      lm::GaussianBlend(prev, cur, out, n, t, 0, 1.0f);
      return 0;
  }
}

int32_t avg2pnts_3frame(const float* a, const float* b, const float* c, int32_t n, float* out, float t,
                        int32_t /*code*/) {
  if (a == nullptr || b == nullptr || c == nullptr || out == nullptr) return 0;
  if (n == 25) {
    for (int32_t i = 0; i < 2 * n; ++i) {
      const float da = a[i] - c[i];
      const float db = b[i] - c[i];
      const auto ea = static_cast<float>(std::exp(static_cast<double>(-(da * da) / t)));
      const auto eb = static_cast<float>(std::exp(static_cast<double>(-(db * db) / t)));
      out[i] = (eb * b[i] + ea * a[i] + c[i]) / (ea + eb + 1);
    }
    return 0;
  }
  if (n != 49) return 0;
  // The two-frame face rule with a in place of prev and b of cur, without the inner-motion term.
  const float t3 = t / 3;
  const float big = t3 * 3;
  const float b5 = big * 5;
  const float limit = 3 * t;
  float p = 0, q = 0;
  for (int32_t i = 0; i < 9; ++i) {
    p += static_cast<float>(std::fabs(static_cast<double>(b[2 * i] - a[2 * i])) / b5);
    q += static_cast<float>(std::fabs(static_cast<double>(b[2 * i + 1] - a[2 * i + 1])) / b5);
  }
  p /= 9;
  q /= 9;
  for (int32_t i = 0; i < 9; ++i) {
    const float dx = std::fabs(b[2 * i] - a[2 * i]) / 5;
    const float dy = std::fabs(b[2 * i + 1] - a[2 * i + 1]) / 5;
    if (!(dx < limit && dy < limit)) continue;
    if (dx >= 2 * big || dy >= 2 * big) {
      out[2 * i] = b[2 * i];
      out[2 * i + 1] = b[2 * i + 1];
      continue;
    }
    const bool near = dx < big && dy < big;
    const auto follow = [&](int32_t k, float d) {
      if (near) {
        const float w = 1 - 0.2f * d / big;
        out[k] = w * a[k] + (1 - w) * b[k];
      } else {
        out[k] = (a[k] + b[k]) / 2;
      }
    };
    if (p < 1) follow(2 * i, dx);
    if (q < 1) follow(2 * i + 1, dy);
  }
  const lm::StepRule inner{limit, 2 * big, 1.0f, big};
  for (int32_t i = 9; i < n; ++i) {
    lm::ApplyStep(a + 2 * i, b + 2 * i, out + 2 * i, std::fabs(b[2 * i] - a[2 * i]),
                  std::fabs(b[2 * i + 1] - a[2 * i + 1]), inner);
  }
  const float mu = lm::MeanMove(a, out, n);
  const float r9 = static_cast<float>(lm::Distance(a + 18, out + 18)) / mu;
  const float r10 = static_cast<float>(lm::Distance(a + 20, out + 20)) / mu;
  std::printf("the ratio mouth in is: %2.0f, mouth out is: %2.0f\n", static_cast<double>(r9), static_cast<double>(r10));
  lm::MouthAndEyeCheck(a, out, mu, 10.0f, 10.0f, 8.0f, true);
  return 0;
}

int32_t avg2pnts_asm(const float* prev_sim, const float* prev_vec, const float* cur_sim, const float* cur_vec,
                     float* out_sim, float* out_vec, int32_t n) {
  if (prev_sim == nullptr || prev_vec == nullptr || cur_sim == nullptr || cur_vec == nullptr || out_sim == nullptr ||
      out_vec == nullptr || n < 1) {
    return 1;
  }
  // A Gaussian pull of cur toward prev with sigma = spread x the mean magnitude; a zero sigma keeps cur.
  const auto pull = [](float prev, float cur, float spread) {
    const float sigma = ((prev + cur) / 2) * spread;
    if (sigma == 0.0f) return cur;
    const auto e = static_cast<float>(std::exp(-static_cast<double>((prev - cur) * (prev - cur)) / (sigma * sigma)));
    return (cur + e * prev) / (e + 1);
  };
  const float s1 = std::sqrt(prev_sim[0] * prev_sim[0] + prev_sim[1] * prev_sim[1]);
  const float s2 = std::sqrt(cur_sim[0] * cur_sim[0] + cur_sim[1] * cur_sim[1]);
  const auto a1 = static_cast<float>(std::atan2(prev_sim[1], prev_sim[0]));
  const auto a2 = static_cast<float>(std::atan2(cur_sim[1], cur_sim[0]));
  const float s = pull(s1, s2, 0.005f);
  const auto ea = static_cast<float>(std::exp(-static_cast<double>((a1 - a2) * (a1 - a2)) / 7.6154356e-5));
  const float angle = (a2 + ea * a1) / (ea + 1);
  out_sim[0] = s * std::cos(angle);
  out_sim[1] = s * std::sin(angle);
  out_sim[2] = pull(prev_sim[2], cur_sim[2], 0.005f);
  out_sim[3] = pull(prev_sim[3], cur_sim[3], 0.005f);
  for (int32_t i = 0; i < n; ++i) out_vec[i] = pull(prev_vec[i], cur_vec[i], 0.01f);
  return 0;
}

}  // extern "C"
