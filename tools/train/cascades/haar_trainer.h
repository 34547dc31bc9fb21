// Boosting one Haar verification cascade: rectangle features of eleven kinds evaluated through the library's
// set-up at all five verification scales, confidence-rated look-up tables, and negatives mined from the crops that
// the sparse cascade of the same pose accepts on pictures without faces.
#pragma once

#include <cstdint>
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
  std::vector<double> recallByStage;
  int negativesPerStage = 12000;
  const std::vector<uint32_t>* sparseTable = nullptr;  // the pose's sparse cascade, which picks the crops to mine
};

// One face to render as a positive: the face and how it is placed.
struct HaarPositive {
  const FaceRecord* face = nullptr;
  const GrayImage* image = nullptr;
  Placement placement;
};

// Trains (or resumes from `<checkpoints>/<name>.stages`) and returns the base table's words.
bool TrainHaarCascade(const HaarCascadeSpec& spec, const std::vector<HaarPositive>& positives,
                      const std::vector<MiningSource>& sources, const TrainSettings& settings,
                      std::vector<uint32_t>* table, std::string* error);

// The mirror of a Haar base table.
std::vector<uint32_t> HaarMirrorWords(const std::vector<uint32_t>& base);

}  // namespace portiva::train
