// Fitting look-up tables.
#include "lut_fit.h"

#include <algorithm>
#include <cmath>

#include "sparse_trainer.h"

namespace portiva::train {
namespace {

using face_detect::kLutBins;

// Reads only `mass` and writes `out`, so a blended bin never feeds the next. The tail bins stay as
// they are, and an interior bin beside a tail uses its own mass for the missing neighbour: masses
// 8 and 4 in bins 1 and 2 give bin 1 the value 2 + 4 + 1 = 7.
BinMasses Blended(const BinMasses& mass) {
  BinMasses out = mass;
  for (int b = 1; b < kLutBins - 1; ++b) {
    const double before = b > 1 ? mass[b - 1] : mass[b];
    const double after = b < kLutBins - 2 ? mass[b + 1] : mass[b];
    out[b] = 0.25 * before + 0.5 * mass[b] + 0.25 * after;
  }
  return out;
}

// The earlier fit: 1 / N in every bin, scored by the Bhattacharyya bound of the raw masses.
LutFit EarlierFit(const BinMasses& positive, const BinMasses& negative, int64_t windows, double factor) {
  LutFit fit;
  const double smoothing = 1.0 / static_cast<double>(std::max<int64_t>(windows, 1));
  double z = 0;
  for (int b = 0; b < kLutBins; ++b) {
    // With masses 0.04 and 0.01 the root is 0.02, and twice that is the least loss any confidence
    // could reach in this bin.
    z += std::sqrt(positive[b] * negative[b]);
    fit.lut[b] = ConfidenceBin(0.5 * std::log((positive[b] + smoothing) / (negative[b] + smoothing)), factor);
  }
  fit.loss = 2 * z;
  return fit;
}

}  // namespace

LutFit FitLookUpTable(const BinMasses& positive, const BinMasses& negative, const ClassMeans& means, double factor,
                      const LutSmoothing& smoothing) {
  if (smoothing.priorWindows <= 0) return EarlierFit(positive, negative, means.windows, factor);
  const BinMasses p = smoothing.neighbourKernel ? Blended(positive) : positive;
  const BinMasses n = smoothing.neighbourKernel ? Blended(negative) : negative;
  // Each class's prior follows its own mean weight, so an empty bin falls back to half the log
  // ratio of the two means: 0 when they are equal.
  const double priorP = smoothing.priorWindows * means.positive;
  const double priorN = smoothing.priorWindows * means.negative;
  LutFit fit;
  for (int b = 0; b < kLutBins; ++b) {
    // The tiny constant keeps the logarithm finite when a bin's mass and its prior are both zero.
    fit.lut[b] = ConfidenceBin(0.5 * std::log((p[b] + priorP + 1e-300) / (n[b] + priorN + 1e-300)), factor);
    // The loss of the confidence the table holds, as boosting will weigh the windows by it.
    const double h = fit.lut[b] / factor;
    fit.loss += positive[b] * std::exp(-h) + negative[b] * std::exp(h);
  }
  return fit;
}

// Interior bins 1 to 46 give 46 values and 45 differences. Subtracting the mean difference makes a
// straight ramp score 0, and a constant table also returns 0 through the final check.
double Roughness(const LookUpTable& lut) {
  double mean = 0;
  double meanDiff = 0;
  constexpr int kFirst = 1;
  constexpr int kLast = kLutBins - 2;
  for (int b = kFirst; b <= kLast; ++b) mean += lut[b];
  mean /= kLast - kFirst + 1;
  for (int b = kFirst; b < kLast; ++b) meanDiff += lut[b + 1] - lut[b];
  meanDiff /= kLast - kFirst;
  double variance = 0;
  double diffVariance = 0;
  for (int b = kFirst; b <= kLast; ++b) variance += (lut[b] - mean) * (lut[b] - mean);
  for (int b = kFirst; b < kLast; ++b) {
    const double d = lut[b + 1] - lut[b] - meanDiff;
    diffVariance += d * d;
  }
  variance /= kLast - kFirst + 1;
  diffVariance /= kLast - kFirst;
  return variance > 0 ? diffVariance / variance : 0;
}

}  // namespace portiva::train
