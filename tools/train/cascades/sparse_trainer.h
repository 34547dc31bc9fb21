// Boosting one sparse cascade: confidence-rated look-up-table classifiers over point features, a guided search for
// the points, a threshold per stage for the recall it must keep, and hard negatives mined before every stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "face_data.h"
#include "negative_mining.h"
#include "sparse_samples.h"
#include "table_writer.h"

namespace portiva::train {

// A positive window with the stages it serves.
struct PositiveWindow {
  SparseWindow window;
  bool gate = false;   // a pose that only the leading (gating) stages must pass
  bool loose = false;  // rendered with the wide shift and scale that only the leading stages must accept
};

struct SparseCascadeSpec {
  std::string name;
  std::vector<int> stageSizes;
  int gateStages = 0;                 // stages that must also pass the gate positives
  int looseStages = 0;                // stages that must also pass the loose positives
  std::vector<double> recallByStage;  // per-stage recall kept on the positives still alive (last entry repeats)
  int negativesPerStage = 12000;
  int64_t miningBudget = 1500000000;  // windows per stage; the last stages train on what that finds
  // Windows of training faces framed wrongly (the window much larger than the face, or shifted by a quarter to a
  // half of its side), which the stages from `misframedFrom` on learn to reject: the detectors report the mean of
  // the agreeing windows, so every accepted window much larger than the face widens the reported rectangle. The
  // stages before keep the scale tolerance that windows carried between full grids need. Drawn in a random order;
  // a stage takes the ones that the stages so far accept, up to `misframedShare` of its mined negatives.
  int paddedEvery = 0;       // one mining scan in this many sees a picture in the still scan's grey frame (0: none)
  bool prefiltered = false;  // mine only windows that pass the pre-filter's first test (MiningRequest)
  const std::vector<SparseWindow>* misframed = nullptr;
  int misframedFrom = 10;
  double misframedShare = 0.33;
};

struct TrainSettings {
  int threads = 8;
  uint64_t seed = 1;
  std::string checkpointFolder;
  int candidates = 1500;     // random candidates per weak classifier before the guided refinement
  bool skinCentres = false;  // mine colour pictures only at windows the still detector's skin test lets it scan
};

// The factor from confidence (half the log odds) to look-up bins, one for all tables: a strong face window then
// ends a hundred-classifier stage near the lone-window admission margin, and a barely passing false window far
// below it.
inline constexpr double kConfidenceToBin = 4096.0;

// Whether the window passes every stage, as the library's runner decides (each sum strictly above its threshold).
bool PassesStages(const std::vector<SparseStageModel>& stages, const SparseWindow& window);

// Trains (or resumes from the checkpoint `<folder>/<name>.stages`) and returns the base table's words.
bool TrainSparseCascade(const SparseCascadeSpec& spec, std::vector<PositiveWindow> positives,
                        const std::vector<MiningSource>& sources, const TrainSettings& settings,
                        std::vector<uint32_t>* table, std::string* error);

}  // namespace portiva::train
