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

std::vector<Group> GroupHits(const std::vector<Hit>& hits) {
  std::vector<int> label(hits.size());
  for (size_t i = 0; i < hits.size(); ++i) label[i] = static_cast<int>(i);
  const auto find = [&](int i) {
    while (label[i] != i) i = label[i] = label[label[i]];
    return i;
  };
  for (size_t i = 0; i < hits.size(); ++i) {
    for (size_t j = i + 1; j < hits.size(); ++j) {
      const Hit& a = hits[i];
      const Hit& b = hits[j];
      const double larger = std::max(a.size, b.size);
      if (larger / std::min(a.size, b.size) >= 1.5) continue;
      if (std::abs(a.x + a.size / 2 - b.x - b.size / 2) > larger / 4) continue;
      if (std::abs(a.y + a.size / 2 - b.y - b.size / 2) > larger / 4) continue;
      label[find(static_cast<int>(i))] = find(static_cast<int>(j));
    }
  }
  std::vector<int> index(hits.size(), -1);
  std::vector<Group> groups;
  std::vector<int> bestScore;
  for (size_t i = 0; i < hits.size(); ++i) {
    const int root = find(static_cast<int>(i));
    if (index[root] < 0) {
      index[root] = static_cast<int>(groups.size());
      groups.emplace_back();
      bestScore.push_back(-1);
      groups.back().pose = -1;
    }
    Group& g = groups[index[root]];
    const Hit& h = hits[i];
    g.x += h.x;
    g.y += h.y;
    g.size += h.size;
    ++g.windows;
    if (g.pose != 0 && (h.cascade == 0 || h.score > bestScore[index[root]])) {
      g.pose = h.cascade;
      g.orientation = h.orientation;
      bestScore[index[root]] = h.score;
    }
  }
  for (Group& g : groups) {
    g.x /= g.windows;
    g.y /= g.windows;
    g.size /= g.windows;
  }
  return groups;
}

HaarVerifier::~HaarVerifier() = default;

bool HaarVerifier::Load(int pose, const std::string& path, int base, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  tables_[pose].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  cascades_[pose] = fpqf_LoadLUTHidCascade(nullptr, base >= 0 ? cascades_[base] : nullptr, tables_[pose].data(), 5);
  if (cascades_[pose] == nullptr) {
    *error = "cannot load " + path;
    return false;
  }
  qfImage sum{28, 51, 51, QF_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(sums_.data())};
  qfImage sq{28, 51, 51, QF_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(squares_.data())};
  fpqf_qfInitialCascade(cascades_[pose], &sum, &sq, &sum);
  return true;
}

bool HaarVerifier::Confirms(const GrayPicture& picture, const Group& group) {
  qfHaarCascade* cascade = cascades_[group.pose];
  if (cascade == nullptr) return true;
  std::fill(crop_.begin(), crop_.end(), 0);
  const float ratio = static_cast<float>(group.size / 29.0);
  ZoomFDYUV420Y_bilinear_rect(crop_.data(), 50, picture.pixels.data(), picture.width, picture.width, picture.height, 50,
                              50, ratio, static_cast<int32_t>(group.x + group.size / 2),
                              static_cast<int32_t>(group.y + group.size / 2));
  qfImage src{28, 50, 50, QF_DEPTH_8U, 1, 50, crop_.data()};
  qfImage sum{28, 51, 51, QF_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(sums_.data())};
  qfImage sq{28, 51, 51, QF_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(squares_.data())};
  fpqf_qfIntegral_smallrect(&src, &sum, &sq);
  int agreeing = 0;
  double factor = 1.0;
  for (int k = 0; k < 4; ++k) factor *= 1.2;
  for (int j = 0; j < 5; ++j, factor *= 0.8333333333333334) {
    qfSetImagesForHaarClassifierCascade(cascade, 0, factor, 0);
    const int side = static_cast<int>(20 * factor + 0.5);
    for (int y = 0; y + side <= 50; ++y) {
      for (int x = 0; x + side <= 50; ++x) {
        int32_t score = 0;
        if (qfRunLUTHaarClassifierCascade(cascade, x, y, group.orientation, j, &score) > 0 && ++agreeing >= 2) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace portiva::evaluate
