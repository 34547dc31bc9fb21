// Boosting one sparse cascade: confidence-rated look-up-table classifiers over point features, a guided search for
// the points, a threshold per stage for the recall it must keep, and hard negatives mined before every stage.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "face_data.h"
#include "lut_fit.h"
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

// A face the stage thresholds are set on: windows of one rendering of a face that no stage learns from, each drawn
// as the engines' neighbouring windows meet it. The engines keep a face while two of its windows agree, so a face
// passes the stages while at least two of its windows pass them all.
struct ValidationFace {
  int face = -1;  // index into FaceData::faces
  std::vector<SparseWindow> windows;
  bool gate = false;
  bool loose = false;
};

// The faces a stage learns from, and those its threshold is set on, rendered afresh for every stage.
using PositiveSource = std::function<std::vector<PositiveWindow>(int stage)>;
using ValidationSource = std::function<std::vector<ValidationFace>(int stage)>;

// The windows of a validation face that must pass for it to count as found.
inline constexpr int kWindowsPerFoundFace = 2;

struct SparseCascadeSpec {
  std::string name;
  std::vector<int> stageSizes;
  int gateStages = 0;   // stages that must also pass the gate positives
  int looseStages = 0;  // stages that must also pass the loose positives
  // Per-stage recall kept on the faces still found (last entry repeats): of the validation faces when there are any,
  // of the positive windows still passing otherwise.
  std::vector<double> recallByStage;
  int negativesPerStage = 12000;
  int lateNegatives = 0;  // negatives of the stages from `looseStages` on (0: 1.5 times negativesPerStage)
  // The first stage that no engine runs (0: every stage runs). The table format needs those stages, but what they
  // reject matters to nobody, so they learn from negativesPerStage negatives within the early budget.
  int unrunFrom = 0;
  int64_t miningBudget = 1500000000;  // windows per stage; the last stages train on what that finds
  // Windows of training faces framed wrongly (the window much larger than the face, or shifted by a quarter to a
  // half of its side), which the stages from `misframedFrom` on learn to reject: the detectors report the mean of
  // the agreeing windows, so every accepted window much larger than the face widens the reported rectangle. The
  // stages before keep the scale tolerance that windows carried between full grids need. Drawn in a random order;
  // a stage takes the ones that the stages so far accept, up to `misframedShare` of its mined negatives. The list
  // can join several sources (the misframed faces, and the windows around the engines' false faces), each ending
  // where `misframedSourceEnds` says; a stage takes from them in turn, so that a long source leaves the others
  // their share.
  int paddedEvery = 0;       // one mining scan in this many sees a picture in the still scan's grey frame (0: none)
  bool prefiltered = false;  // mine only windows that pass the pre-filter's first test (MiningRequest)
  const std::vector<SparseWindow>* misframed = nullptr;
  std::vector<size_t> misframedSourceEnds;  // empty: one source
  int misframedFrom = 10;
  double misframedShare = 0.33;
};

struct TrainSettings {
  int threads = 8;
  uint64_t seed = 1;
  std::string checkpointFolder;
  int candidates = 1500;  // random candidates per weak classifier before the guided refinement
  LutSmoothing smoothing;
  bool skinCentres = false;  // mine colour pictures only at windows the still detector's skin test lets it scan
  double toneRange = 2;      // half the mining scans see a tone curve of gamma 1 / toneRange to toneRange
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

// The sum of one stage over a window.
int32_t StageSum(const SparseStageModel& stage, const SparseWindow& window);

// Trains (or resumes from the checkpoint `<folder>/<name>.stages`) and returns the base table's words. Every stage
// learns from `positives(stage)` that the stages so far accept; its threshold keeps its recall of the faces of
// `validation(stage)` still found, or, without validation faces, of those positive windows.
bool TrainSparseCascade(const SparseCascadeSpec& spec, const PositiveSource& positives,
                        const ValidationSource& validation, const std::vector<MiningSource>& sources,
                        const TrainSettings& settings, std::vector<uint32_t>* table, std::string* error);

}  // namespace portiva::train
