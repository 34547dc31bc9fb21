// Fitting a confidence-rated look-up table to the weighted face and non-face mass in each bin, and the criterion a
// weak classifier is chosen by: one home for the sparse and the Haar trainers.
//
// A late stage boosts on a few tens of thousands of windows whose weights have gathered on the hardest ones, so
// most of a table's 48 bins hold the mass of a handful of windows. Half the log odds of raw bin masses then fits
// those windows' noise, and a search that scores candidates on the raw masses prefers the noisiest. Both classes
// therefore get a prior worth a few average windows in every bin, each interior bin borrows from its neighbours,
// and a candidate is scored by the boosting loss its smoothed table gives on the raw masses.
#pragma once

#include <array>
#include <cstdint>

#include "face_detect/cascade/sparse_cascade.h"

namespace portiva::train {

using BinMasses = std::array<double, face_detect::kLutBins>;
using LookUpTable = std::array<int16_t, face_detect::kLutBins>;

struct LutSmoothing {
  // Windows' worth of each class's mean weight added to each bin; 0 keeps the earlier fit (1 / N in every bin,
  // candidates scored by the Bhattacharyya bound of the raw masses).
  double priorWindows = 4;
  // Each interior bin's mass (bins 1 to 46; 0 and 47 gather the tails) blended with its neighbours' by 1/4, 1/2, 1/4.
  bool neighbourKernel = true;
};

// What one class's weights give a bin's prior: their sum over the class's window count.
struct ClassMeans {
  double positive = 0;
  double negative = 0;
  int64_t windows = 0;  // both classes, for the earlier 1 / N fit
};

struct LutFit {
  double loss = 0;  // the weighted exponential loss of the table on the raw masses (or the bound, for the earlier fit)
  LookUpTable lut{};
};

// The table for bins of `positive` and `negative` mass at confidence-to-bin `factor`, with its loss.
LutFit FitLookUpTable(const BinMasses& positive, const BinMasses& negative, const ClassMeans& means, double factor,
                      const LutSmoothing& smoothing);

// Each class's mean weight over the windows (labels 1 for faces).
template <class Labels, class Weights>
ClassMeans MeansOf(const Labels& labels, const Weights& weights) {
  ClassMeans means;
  double sum[2] = {0, 0};
  int64_t count[2] = {0, 0};
  for (size_t i = 0; i < labels.size(); ++i) {
    const int c = labels[i] != 0 ? 1 : 0;
    sum[c] += weights[i];
    ++count[c];
  }
  means.positive = count[1] > 0 ? sum[1] / static_cast<double>(count[1]) : 0;
  means.negative = count[0] > 0 ? sum[0] / static_cast<double>(count[0]) : 0;
  means.windows = count[0] + count[1];
  return means;
}

// How noisy a table is: the variance of its bin-to-bin differences over the variance of its bins (interior bins).
// A smooth table gives a few hundredths, independent noise about 2.
double Roughness(const LookUpTable& lut);

}  // namespace portiva::train
