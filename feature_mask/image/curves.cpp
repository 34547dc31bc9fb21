// Curve records, the interpolating spline through key points, and the pixel chain along a polyline.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/saturate.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using portiva::Pooled;
using portiva::core::SaturateCast;

namespace {

constexpr double kTinyDiagonal = 0.000001;
constexpr int kSweeps = 10;
// Samples of one spline segment at the most: a segment gets one for every four pixels it spans, so this is reached
// only by a segment 65,536 pixels long, wider than any picture; past it, key points billions of pixels apart would
// ask for gigabytes of samples.
constexpr int32_t kMaxSegmentSamples = 1 << 14;

// Ten Jacobi sweeps over the tridiagonal system (a sub-, d main, c super-diagonal): an approximation that the
// curves' shape depends on, not an exact solve.
int32_t SolveTridiagonal(hMemMgr mem, float* b, int32_t n, const float* a, const float* d, const float* c) {
  auto work = Pooled<float[]>::MakeForOverwrite(mem, 2 * static_cast<size_t>(n));
  if (!work) return fm::kOutOfMemory;
  float* x = work.get();
  float* p = x + n;
  auto usable = [](float v) { return std::fabs(static_cast<double>(v)) > kTinyDiagonal; };
  for (int32_t i = 0; i < n; ++i) x[i] = usable(d[i]) ? b[i] / d[i] : b[i];
  std::copy(x, x + n, p);
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    if (usable(d[0])) x[0] = (b[0] - c[0] * p[1]) / d[0];
    for (int32_t i = 1; i + 1 < n; ++i) {
      const float v = b[i] - a[i] * p[i - 1] - c[i] * p[i + 1];
      x[i] = usable(d[i]) ? v / d[i] : v;
    }
    const float last = b[n - 1] - a[n - 1] * p[n - 2];
    x[n - 1] = usable(d[n - 1]) ? last / d[n - 1] : last;
    std::copy(x, x + n, p);
  }
  std::copy(x, x + n, b);
  return fm::kOk;
}

int32_t Rounded(double v) { return SaturateCast<int32_t>(v + 0.5); }

}  // namespace

extern "C" {

void qfmReleaseCurve(hMemMgr mem, qfmCurve* pCurve) {
  if (!pCurve) return;
  if (pCurve->pPoints) MMemFree(mem, pCurve->pPoints);
  pCurve->pPoints = nullptr;
  pCurve->lCount = 0;
}

int32_t CreateBSpline(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut, int32_t lScale) {
  if (!pKeyPts || !pOut) return fm::kNullArgument;
  if (n < 2) return fm::kBadMode;
  const auto count = static_cast<size_t>(n);
  auto work = Pooled<float[]>::Make(mem, 10 * count);
  if (!work) return fm::kOutOfMemory;
  float* dx = work.get();
  float* dy = dx + count;
  float* ratio = dy + count;
  float* sub = ratio + count;
  float* diag = sub + count;
  float* super = diag + count;
  float* tx = super + count;
  float* ty = tx + count;
  float* ex = ty + count;
  float* ey = ex + count;
  auto kx = [pKeyPts](int32_t i) { return pKeyPts[2 * i]; };
  auto ky = [pKeyPts](int32_t i) { return pKeyPts[2 * i + 1]; };
  float length_next = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    dx[i] = static_cast<float>(kx(i + 1) - kx(i));
    dy[i] = static_cast<float>(ky(i + 1) - ky(i));
  }
  for (int32_t k = 0; k + 2 < n; ++k) {
    const float length = qfmFSQRT(dx[k] * dx[k] + dy[k] * dy[k]);
    length_next = qfmFSQRT(dx[k + 1] * dx[k + 1] + dy[k + 1] * dy[k + 1]);
    ratio[k] = static_cast<double>(length_next) < kTinyDiagonal ? 0.0f : length / length_next;
  }
  ratio[n - 2] = 1.0f;
  diag[0] = 2.0f;
  super[0] = ratio[0];
  tx[0] = 3.0f * dx[0];
  ty[0] = 3.0f * dy[0];
  for (int32_t i = 1; i + 1 < n; ++i) {
    const float r = ratio[i - 1];
    sub[i] = 1.0f;
    diag[i] = 2.0f * r * (r + 1.0f);
    super[i] = r * r * ratio[i];
    tx[i] = 3.0f * (dx[i - 1] + r * r * dx[i]);
    ty[i] = 3.0f * (dy[i - 1] + r * r * dy[i]);
  }
  sub[n - 1] = 1.0f;
  diag[n - 1] = 2.0f * ratio[n - 2];
  tx[n - 1] = 3.0f * dx[n - 2];
  ty[n - 1] = 3.0f * dy[n - 2];
  if (const int32_t r = SolveTridiagonal(mem, tx, n, sub, diag, super); r != fm::kOk) return r;
  if (const int32_t r = SolveTridiagonal(mem, ty, n, sub, diag, super); r != fm::kOk) return r;

  size_t total = 0;
  auto samples = [dx, dy](int32_t i) {
    const int64_t span =
        std::max(std::abs(int64_t{SaturateCast<int32_t>(dx[i])}), std::abs(int64_t{SaturateCast<int32_t>(dy[i])}));
    return static_cast<int32_t>(std::clamp<int64_t>(span / 4, 1, kMaxSegmentSamples));
  };
  for (int32_t i = 0; i + 1 < n; ++i) {
    ex[i] = ratio[i] * tx[i + 1];
    ey[i] = ratio[i] * ty[i + 1];
    total += static_cast<size_t>(samples(i)) + 1;
  }
  auto points = Pooled<int32_t[]>::MakeForOverwrite(mem, 2 * total);
  if (!points) {
    pOut->lCount = 0;  // no curve came of it, whatever count the record held
    return fm::kOutOfMemory;
  }
  const auto scale = static_cast<float>(lScale);
  int32_t* out = points.get();
  for (int32_t i = 0; i + 1 < n; ++i) {
    const auto x0 = static_cast<float>(kx(i));
    const auto y0 = static_cast<float>(ky(i));
    *out++ = Rounded(static_cast<double>(x0 * scale));
    *out++ = Rounded(static_cast<double>(y0 * scale));
    const int32_t s = samples(i);
    const float step = 1.0f / static_cast<float>(s);
    for (int32_t k = 1; k <= s; ++k) {
      const float t = step * static_cast<float>(k);
      const float h1 = t * t * (3.0f - 2.0f * t);
      const float h2 = t * (t - 1.0f) * (t - 1.0f);
      const float h3 = t * t * (t - 1.0f);
      *out++ = Rounded(static_cast<double>(scale * (x0 + dx[i] * h1 + tx[i] * h2 + ex[i] * h3)));
      *out++ = Rounded(static_cast<double>(scale * (y0 + dy[i] * h1 + ty[i] * h2 + ey[i] * h3)));
    }
  }
  pOut->lCount = static_cast<int32_t>(total);
  pOut->pPoints = points.release();
  return fm::kOk;
}

int32_t qfmGetAllCurvePoints(hMemMgr mem, qfmCurve* pCurve) {
  if (!pCurve) return fm::kNullArgument;
  if (!pCurve->pPoints || pCurve->lCount < 1) return fm::kBadMode;
  const int32_t* p = pCurve->pPoints;
  // Counted in 64 bits: the steps between wild points pass 32 bits, and on a 32-bit build their sum would wrap to a
  // small chain that the walk then overruns. A chain past the 32-bit block range is refused.
  int64_t total = 1;
  for (int32_t i = 0; i + 1 < pCurve->lCount; ++i) {
    total += std::max(std::abs(int64_t{p[2 * i + 2]} - p[2 * i]), std::abs(int64_t{p[2 * i + 3]} - p[2 * i + 1]));
  }
  auto chain = Pooled<int32_t[]>::MakeForOverwrite(mem, fm::BlockCount(2, total));
  if (!chain) return fm::kOutOfMemory;
  int32_t* out = chain.get();
  for (int32_t i = 0; i + 1 < pCurve->lCount; ++i) {
    const int32_t x = p[2 * i], y = p[2 * i + 1];
    const int32_t ddx = p[2 * i + 2] - x, ddy = p[2 * i + 3] - y;
    const int32_t sx = ddx > 0 ? 1 : -1, sy = ddy > 0 ? 1 : -1;
    if (std::abs(ddx) >= std::abs(ddy)) {
      for (int32_t k = 0; k < std::abs(ddx); ++k) {
        *out++ = x + k * sx;
        *out++ = y + static_cast<int32_t>(int64_t{k} * ddy / std::abs(ddx));  // past 2^31 on a long step
      }
    } else {
      for (int32_t k = 0; k < std::abs(ddy); ++k) {
        *out++ = x + static_cast<int32_t>(int64_t{k} * ddx / std::abs(ddy));
        *out++ = y + k * sy;
      }
    }
  }
  *out++ = p[2 * (pCurve->lCount - 1)];
  *out = p[2 * (pCurve->lCount - 1) + 1];
  qfmReleaseCurve(mem, pCurve);
  pCurve->lCount = static_cast<int32_t>(total);
  pCurve->pPoints = chain.release();
  return fm::kOk;
}

}  // extern "C"
