// Trained cascades as the library's table formats, and their mirrors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "face_detect/cascade/sparse_cascade.h"

namespace portiva::train {

// One sparse weak classifier: g pairs of points (g plus, g minus), its bin parameters and its look-up table.
struct SparseWeak {
  std::vector<face_detect::SparsePoint> plus;
  std::vector<face_detect::SparsePoint> minus;
  int32_t offset = 0;
  int32_t scale = 0;
  std::array<int16_t, face_detect::kLutBins> lut{};
};

struct SparseStageModel {
  int32_t threshold = 0;
  std::vector<SparseWeak> weaks;
};

// A base table: stages with their classifiers grouped by pair count, as the loader walks them.
std::vector<uint32_t> SparseTableWords(const std::vector<SparseStageModel>& stages);
// The mirror of a base table: the same headers, every point mirrored left-right, no parameters or look-up tables.
std::vector<uint32_t> SparseMirrorWords(const std::vector<uint32_t>& base);
// Reads a base table back (for resuming); false when it is malformed.
bool ParseSparseTable(const std::vector<uint32_t>& words, std::vector<SparseStageModel>* stages);

bool WriteWords(const std::string& path, const std::vector<uint32_t>& words, std::string* error);
bool ReadWords(const std::string& path, std::vector<uint32_t>* words);

}  // namespace portiva::train
