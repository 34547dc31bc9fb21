// Boosting one Haar verification cascade: rectangle features of eleven kinds evaluated through the library's
// set-up at all five verification scales, confidence-rated look-up tables, and negatives mined from the crops that
// the sparse cascade of the same pose accepts on pictures without faces.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "face_data.h"
#include "negative_mining.h"
#include "sample_render.h"
#include "sparse_trainer.h"

namespace portiva::train {

struct HaarCascadeSpec {
  std::string name;
  std::vector<int> stageSizes;
  // Per-stage recall of the validation faces still confirmed, or without them of the positive windows still passing.
  std::vector<double> recallByStage;
  int negativesPerStage = 12000;
  int lateNegatives = 0;   // negatives of the stages from the seventh on (0: negativesPerStage)
  int64_t cropBudget = 0;  // windows the sparse cascade scans for new crops before every stage
  int cropsPerStage = 0;   // new crops wanted before every stage
  // The pose's whole sparse cascade of the still detector: the crops it accepts on pictures without faces are what
  // the verifier meets. They are mined anew before every stage and gathered, so that the late stages learn from
  // many more crops than the first.
  const std::vector<uint32_t>* sparseTable = nullptr;
  // Further crops to mine with those, in the same sources: around the faces that the whole still detector reported
  // on face-free pictures, the windows that its verifier let through.
  const std::vector<MinedSpot>* extraSpots = nullptr;
};

// One face to render as a positive: the face, how it is placed and how a camera changed it.
struct HaarPositive {
  const FaceRecord* face = nullptr;
  const GrayImage* image = nullptr;
  Placement placement;
  Degradation degradation;
};

// The verification crop of a validation face, cut as the still detector cuts it around a window on the face.
inline constexpr int kVerificationCrop = 50;
using VerificationCrop = std::array<uint8_t, kVerificationCrop * kVerificationCrop>;

// The positives a stage learns from, rendered afresh for every stage.
using HaarPositiveSource = std::function<std::vector<HaarPositive>(int stage)>;

// Trains (or resumes from `<checkpoints>/<name>.stages`) and returns the base table's words. Each stage's threshold
// keeps its recall of the validation crops still confirmed (two of the verifier's windows passing), or without
// them of the positive windows.
bool TrainHaarCascade(const HaarCascadeSpec& spec, const HaarPositiveSource& positives,
                      const std::vector<VerificationCrop>& validation, const std::vector<MiningSource>& sources,
                      const TrainSettings& settings, std::vector<uint32_t>* table, std::string* error);

// Writes the first `keep` stages of a finished Haar table (words) as the checkpoint file, so that training resumes
// after them; false with the reason when the table cannot be read or the file written.
bool SeedHaarCheckpoint(const std::vector<uint32_t>& table, int keep, const std::string& checkpoint,
                        std::string* error);

// The mirror of a Haar base table.
std::vector<uint32_t> HaarMirrorWords(const std::vector<uint32_t>& base);

}  // namespace portiva::train
