// Training of the 25-point model: per-point pixel-pair forests and the global leaf regression of each stage. The
// forests are walked by the library's own extract_lbf_large, so the leaves the tables learn are those the tracker
// reaches.
#pragma once

#include <vector>

#include "tools/train/landmarks/trainer_common.h"

namespace portiva::train {

struct LbfSample {
  int view = -1;
  float to_frame[6]{};  // the upright 200 square into the frame (change_affine)
  float current[50]{};  // shape in the upright square
  float truth[50]{};
};

// Ridge weight of the leaf regression, per sample that an average leaf holds.
inline float g_leaf_lambda = 0.5f;

struct LbfModel {
  std::vector<float> forests;   // 5 stages x 25 x 10 x 31 x 5
  std::vector<int16_t> leaves;  // 4 stages x (8001 x 50 + 2 zero entries)
};

// Samples from validation_from on are only measured. With `kept_forests` the trees are those given and only the
// leaf tables are fitted, to the starts these samples hold.
LbfModel TrainLbf(std::vector<LbfSample>& samples, const std::vector<View>& views, uint64_t seed,
                  size_t validation_from, const std::vector<float>* kept_forests = nullptr);

// Runs one trained stage on a sample as the tracker does.
void ApplyLbfStage(const LbfModel& model, int stage, const FOT_FRAME& frame, LbfSample& sample);

}  // namespace portiva::train
