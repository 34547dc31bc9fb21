// Training of the linear cascades (5, 10 points, eyes, mouth): descriptors from the library's own warps, gradients
// and histograms, one ridge regression per stage, quantised exactly as the tracker reads it.
#pragma once

#include <functional>
#include <vector>

#include "tools/train/landmarks/trainer_common.h"

namespace portiva::train {

struct LinearLayout {
  int npts;
  int patch;
  int dims;
  int stages;
  int shift;  // 2^shift is one pixel per unit descriptor
  int side;   // of the normalised square
  double lambda;
};

struct LinearTask {
  LinearLayout layout{};
  size_t samples = 0;
  int starts = 1;  // starts per sample
  // Fills ws.mag and ws.ori for sample i and writes its true shape; on the first call (`first` set) also writes the
  // sample's start shapes (starts x npts x 2) into `start`. False drops the sample.
  std::function<bool(size_t i, Workspace& ws, float* truth, float* start, bool first)> prepare;
  std::vector<float> current;  // samples x starts x npts x 2
  std::vector<float> truth;    // samples x npts x 2
  std::vector<char> usable;
  size_t validation_from = static_cast<size_t>(-1);  // samples from here on are only measured
};

// Trains layout.stages tables (each npts x 2 x (npts x dims + 1) i16, coordinate-major).
std::vector<std::vector<int16_t>> TrainLinear(LinearTask& task, const char* name);

// Features of `shape` (npts descriptors and the bias entry) on the workspace's gradient images.
void Describe(Workspace& ws, const LinearLayout& layout, const float* shape, int32_t* features);

// One quantised stage applied as the tracker applies it.
void ApplyStage(const int16_t* table, const LinearLayout& layout, const int32_t* features, float* shape);

// Fits score weights without a bias: features . w x 2^-23 near `target` on good fits and 0 on others, by ridge
// regression and then `margin_rounds` rounds of the squared hinge (only misjudged samples count). Returns i32 weights.
std::vector<int32_t> TrainScore(const std::vector<std::vector<int32_t>>& positives,
                                const std::vector<std::vector<int32_t>>& negatives, int n, double target,
                                const char* name, int margin_rounds = 0);

// Mean error in square pixels of current against truth over the usable training or validation samples.
double MeanError(const LinearTask& task, bool validation);

}  // namespace portiva::train
