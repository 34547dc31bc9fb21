// The multi-scale cascade scan.
#include "cascade_scan.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/common/eye_cheek_test.h"

namespace portiva::evaluate {
namespace {

constexpr int kPitch = 512;    // still-family list sums: 512 entries a row
constexpr int kMaxSide = 510;  // positions keep x below 512

}  // namespace

CascadeScanner::~CascadeScanner() {
  // The records came from the system heap; the library frees them with the engine that loads them, and this
  // scanner is no engine, so it gives the blocks back at exit instead.
}

bool CascadeScanner::Load(const std::string& path, int base, std::string* error, int stages) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 16 || bytes.size() % 4 != 0) {
    *error = path + " is no cascade table";
    return false;
  }
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 4, 4);
  if (stages > 0 && static_cast<uint32_t>(stages) < count) {
    count = static_cast<uint32_t>(stages);
    std::memcpy(bytes.data() + 4, &count, 4);
  }
  tables_.push_back(std::move(bytes));
  const qfSparseCascade* baseRecord = base >= 0 ? cascades_[base] : nullptr;
  qfSparseCascade* cascade = fpqf_LoadLUTHidSparseCascade(nullptr, baseRecord, tables_.back().data(), 1);
  if (cascade == nullptr) {
    *error = "cannot load " + path;
    return false;
  }
  cascades_.push_back(cascade);
  return true;
}

// One scale of a picture: the bilinear zoom, its sums and its four level images, as the still family reads them.
class CascadeScanner::Level {
 public:
  Level(const GrayPicture& picture, double factor)
      : w_(static_cast<int>(picture.width / factor) - 1), h_(static_cast<int>(picture.height / factor) - 1) {
    const int rowStep = (w_ + 3) & ~3;
    const size_t plane = static_cast<size_t>(rowStep) * h_;
    levels_.assign(4 * plane, 0);
    ZoomYUV420Y_bilinear(levels_.data(), picture.width, static_cast<int32_t>(factor * 1024), rowStep,
                         picture.pixels.data(), w_, h_);
    sums_.assign(static_cast<size_t>(h_ + 3) * kPitch, 0);
    squares_.assign(static_cast<size_t>(h_ + 3) * kPitch, 0);
    iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(levels_.data(), rowStep, sums_.data(), 2 * kPitch, squares_.data(),
                                                  4 * kPitch, w_, h_);
    sumImage_ = {28, kPitch, h_ + 1, QF_DEPTH_16S, 1, 2 * kPitch, reinterpret_cast<uint8_t*>(sums_.data())};
    squareImage_ = {28, kPitch, h_ + 1, QF_DEPTH_32S, 1, 4 * kPitch, reinterpret_cast<uint8_t*>(squares_.data())};
    for (int k = 0; k < 4; ++k) {
      level_[k] = {28, w_, h_, QF_DEPTH_8U, 1, rowStep, levels_.data() + k * plane};
      pointers_[k] = &level_[k];
      if (k > 0) fpqf_ComputeimgpyramidbasedonIntegral(&level_[k], &sumImage_, w_, h_, k, 0, 0);
    }
  }
  int width() const { return w_; }
  int height() const { return h_; }
  // The pre-filter's first test on the upright window at (x, y).
  bool EyesNoBrighterThanCheeks(int x, int y) const {
    const int rowStep = (w_ + 3) & ~3;
    return tools::EyesNoBrighterThanCheeks(levels_.data() + static_cast<size_t>(y) * rowStep + x, rowStep);
  }
  // Readies a cascade for this level and fills the candidates' inverse deviations.
  void Prepare(qfSparseCascade* cascade, std::vector<qfSparseCandidate>& candidates) {
    qfInitialSparseCascade_32shift(cascade, &sumImage_, &squareImage_, &sumImage_, pointers_, 0);
    qfSetImagesForSparseClassifierCascade(cascade, 1.0, 0);
    fpqf_ComputeSparseInvVar_32shift(cascade, 0, candidates.data(), static_cast<int32_t>(candidates.size()));
  }

 private:
  int w_;
  int h_;
  std::vector<uint8_t> levels_;
  std::vector<uint16_t> sums_;
  std::vector<uint32_t> squares_;
  qfImage sumImage_{};
  qfImage squareImage_{};
  qfImage level_[4]{};
  qfImage* pointers_[4]{};
};

std::vector<Hit> CascadeScanner::Scan(const GrayPicture& picture, const std::vector<int>& cascades,
                                      const std::vector<int>& orientations, double smallest,
                                      const ScanRules& rules) const {
  std::vector<Hit> hits;
  double factor = std::max(1.0, smallest / 20.0);
  // Pictures wider than the scan allows start at the factor that fits them.
  factor = std::max(factor, (std::max(picture.width, picture.height) + 1.0) / kMaxSide);
  bool gated = false;
  for (int c : cascades) gated |= c > 0 && rules.frontalRejectedFrom[c] > 0;
  std::vector<qfSparseCandidate> candidates;
  // The frontal cascade's result and score per orientation and candidate, when a rule reads them: run once, first,
  // and read again when the frontal cascade is among those scanned.
  std::vector<int32_t> frontal;
  std::vector<int32_t> frontalScore;
  for (; picture.width / factor >= 21 && picture.height / factor >= 21; factor *= 1.2) {
    Level level(picture, factor);
    candidates.clear();
    // Positions on a 1.5-pixel grid.
    for (int y2 = 0; (y2 * 3) / 2 + 20 <= level.height(); ++y2) {
      const int y = (y2 * 3) / 2;
      for (int x2 = 0; (x2 * 3) / 2 + 20 <= level.width(); ++x2) {
        const int x = (x2 * 3) / 2;
        if (rules.eyesNoBrighterThanCheeks && !level.EyesNoBrighterThanCheeks(x, y)) continue;
        candidates.push_back({(y << 9) | x, 0});
      }
    }
    const size_t n = candidates.size();
    if (gated) {
      frontal.assign(n * orientations.size(), 1);
      frontalScore.assign(n * orientations.size(), 0);
      level.Prepare(cascades_[0], candidates);
      for (size_t o = 0; o < orientations.size(); ++o) {
        for (size_t i = 0; i < n; ++i) {
          frontal[o * n + i] =
              runSparseClassifier_32shift(cascades_[0], &candidates[i], orientations[o], &frontalScore[o * n + i], 0);
        }
      }
    }
    for (int c : cascades) {
      qfSparseCascade* cascade = cascades_[c];
      const bool known = gated && c == 0;
      if (!known) level.Prepare(cascade, candidates);
      for (size_t o = 0; o < orientations.size(); ++o) {
        for (size_t i = 0; i < n; ++i) {
          const qfSparseCandidate& candidate = candidates[i];
          const int gate = c > 0 ? rules.frontalRejectedFrom[c] : 0;
          if (gate > 0 && !(frontal[o * n + i] <= -gate)) continue;
          int32_t score = known ? frontalScore[o * n + i] : 0;
          const int32_t result =
              known ? frontal[o * n + i] : runSparseClassifier_32shift(cascade, &candidate, orientations[o], &score, 0);
          if (result != 1) continue;
          if (rules.scoreFrom[c] > 0) {
            runSparseClassifier_32shift(cascade, &candidate, orientations[o], &score, rules.scoreFrom[c]);
          }
          Hit hit;
          hit.x = (candidate.pos & 511) * factor;
          hit.y = (candidate.pos >> 9) * factor;
          hit.size = 20 * factor;
          hit.cascade = c;
          hit.orientation = orientations[o];
          hit.score = score;
          hits.push_back(hit);
        }
      }
    }
  }
  return hits;
}

}  // namespace portiva::evaluate
