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
  // Above 0, each stage from `scoreWeightedFrom` on starts its boosting with every window weighted by its score over
  // the stages so far (the engines' score, the mean of each stage's margin >> 10): a negative by exp(score / this), a
  // face by exp(-score / this), each class then summing to a half. The score is what the engines' single-window
  // rules read, so a stage so started learns most from the false windows that score like faces and the faces that
  // score like false windows; evenly weighted it learns from the bulk that barely passes.
  double scoreTemperature = 0;
  int scoreWeightedFrom = 0;
  // The share of each class's weight that the scores place; the rest stays even, so that the stage still learns to
  // reject the bulk of what passes, which the pairs of agreeing windows need.
  double scoreShare = 1;
};

// The factor from confidence (half the log odds) to sparse look-up bins, one for every sparse table. The engines
// read a window's score, the mean over its stages of (stage sum - threshold) >> 10, against fixed numbers: a lone
// tracking window of 116 or more starts a track, a leftover still window above 100 is admitted, and a pose window
// wins over the frontal one only by more than 29. With the tables trained at 4096, on held-out pictures and faces
// placed on them, the best window on a face scored a median of 17 in the tracker's frontal stages and no face-free
// window above 13; at seven times that factor half the faces reach 116, the face-free frontal windows stay below it,
// and a turned face's yaw window beats its frontal one by more than 29 three times in four. A bin then holds a
// confidence of at most 32767 / 28672, about 1.14; 99.5 % of the bins trained at 4096 lay within it.
inline constexpr double kSparseConfidenceToBin = 28672.0;
// The factor the sparse tables were trained with before, for rescaling them (--rescale).
inline constexpr double kEarlierSparseConfidenceToBin = 4096.0;
// The Haar verifiers' factor: their scores are only compared with each other (a verified pair keeps the higher).
inline constexpr double kHaarConfidenceToBin = 4096.0;

// The look-up bin of a confidence at `factor`, within the 16-bit bins.
int16_t ConfidenceBin(double confidence, double factor);

// A sparse base table trained at kEarlierSparseConfidenceToBin, with every bin and threshold carried to
// kSparseConfidenceToBin: the same decisions but where a bin reaches the 16-bit limit.
std::vector<uint32_t> RescaledSparseTable(const std::vector<uint32_t>& words, bool* ok);

// Whether the window passes every stage, as the library's runner decides (each sum strictly above its threshold).
bool PassesStages(const std::vector<SparseStageModel>& stages, const SparseWindow& window);

// Trains (or resumes from the checkpoint `<folder>/<name>.stages`) and returns the base table's words.
bool TrainSparseCascade(const SparseCascadeSpec& spec, std::vector<PositiveWindow> positives,
                        const std::vector<MiningSource>& sources, const TrainSettings& settings,
                        std::vector<uint32_t>* table, std::string* error);

}  // namespace portiva::train
