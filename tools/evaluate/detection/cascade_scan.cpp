// The multi-scale cascade scan.
#include "cascade_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace portiva::evaluate {
namespace {

constexpr int kPitch = 512;    // still-family list sums: 512 entries a row
constexpr int kMaxSide = 510;  // positions keep x below 512

}  // namespace

CascadeScanner::~CascadeScanner() {
  // The records came from the system heap; the library frees them with the engine that loads them, and this
  // scanner is no engine, so it gives the blocks back at exit instead.
}

bool CascadeScanner::Load(const std::string& path, int base, std::string* error) {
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

std::vector<Hit> CascadeScanner::Scan(const GrayPicture& picture, const std::vector<int>& cascades,
                                      const std::vector<int>& orientations, double smallest) const {
  std::vector<Hit> hits;
  double factor = std::max(1.0, smallest / 20.0);
  // Pictures wider than the scan allows start at the factor that fits them.
  factor = std::max(factor, (std::max(picture.width, picture.height) + 1.0) / kMaxSide);
  std::vector<uint8_t> scaled;
  std::vector<uint16_t> sums;
  std::vector<uint32_t> squares;
  std::vector<uint8_t> levels;
  std::vector<qfSparseCandidate> candidates;
  for (; picture.width / factor >= 21 && picture.height / factor >= 21; factor *= 1.2) {
    const int w = static_cast<int>(picture.width / factor) - 1;
    const int h = static_cast<int>(picture.height / factor) - 1;
    const int rowStep = (w + 3) & ~3;
    scaled.assign(static_cast<size_t>(rowStep) * h, 0);
    ZoomYUV420Y_bilinear(scaled.data(), picture.width, static_cast<int32_t>(factor * 1024), rowStep,
                         picture.pixels.data(), w, h);
    sums.assign(static_cast<size_t>(h + 3) * kPitch, 0);
    squares.assign(static_cast<size_t>(h + 3) * kPitch, 0);
    iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(scaled.data(), rowStep, sums.data(), 2 * kPitch, squares.data(),
                                                  4 * kPitch, w, h);
    const size_t plane = static_cast<size_t>(rowStep) * h;
    levels.assign(4 * plane, 0);
    std::memcpy(levels.data(), scaled.data(), plane);
    qfImage sumImage{28, kPitch, h + 1, QF_DEPTH_16S, 1, 2 * kPitch, reinterpret_cast<uint8_t*>(sums.data())};
    qfImage squareImage{28, kPitch, h + 1, QF_DEPTH_32S, 1, 4 * kPitch, reinterpret_cast<uint8_t*>(squares.data())};
    qfImage level[4];
    qfImage* levelPointers[4];
    for (int k = 0; k < 4; ++k) {
      level[k] = {28, w, h, QF_DEPTH_8U, 1, rowStep, levels.data() + k * plane};
      levelPointers[k] = &level[k];
      if (k > 0) fpqf_ComputeimgpyramidbasedonIntegral(&level[k], &sumImage, w, h, k, 0, 0);
    }
    candidates.clear();
    // Positions on a 1.5-pixel grid.
    for (int y2 = 0; (y2 * 3) / 2 + 20 <= h; ++y2) {
      const int y = (y2 * 3) / 2;
      for (int x2 = 0; (x2 * 3) / 2 + 20 <= w; ++x2) {
        const int x = (x2 * 3) / 2;
        candidates.push_back({(y << 9) | x, 0});
      }
    }
    for (int c : cascades) {
      qfSparseCascade* cascade = cascades_[c];
      qfInitialSparseCascade_32shift(cascade, &sumImage, &squareImage, &sumImage, levelPointers, 0);
      qfSetImagesForSparseClassifierCascade(cascade, 1.0, 0);
      fpqf_ComputeSparseInvVar_32shift(cascade, 0, candidates.data(), static_cast<int32_t>(candidates.size()));
      for (int orientation : orientations) {
        for (const qfSparseCandidate& candidate : candidates) {
          int32_t score = 0;
          if (runSparseClassifier_32shift(cascade, &candidate, orientation, &score, 0) != 1) continue;
          Hit hit;
          hit.x = (candidate.pos & 511) * factor;
          hit.y = (candidate.pos >> 9) * factor;
          hit.size = 20 * factor;
          hit.cascade = c;
          hit.orientation = orientation;
          hit.score = score;
          hits.push_back(hit);
        }
      }
    }
  }
  return hits;
}

}  // namespace portiva::evaluate
