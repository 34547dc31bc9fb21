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
  // Further crops to mine with those, in the same sources: around the faces that the whole still detector reported
  // on face-free pictures, the windows that its verifier let through.
  const std::vector<MinedSpot>* extraSpots = nullptr;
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

// Writes the first `keep` stages of a finished Haar table (words) as the checkpoint file, so that training resumes
// after them; false with the reason when the table cannot be read or the file written.
bool SeedHaarCheckpoint(const std::vector<uint32_t>& table, int keep, const std::string& checkpoint,
                        std::string* error);

// The mirror of a Haar base table.
std::vector<uint32_t> HaarMirrorWords(const std::vector<uint32_t>& base);

}  // namespace portiva::train
