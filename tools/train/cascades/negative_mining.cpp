// Mining hard negatives with the library's scan path.
#include "negative_mining.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/image/frame_zoom.h"
#include "parallel.h"
#include "portiva/face_detect_kernels.h"
#include "tools/common/eye_cheek_test.h"

namespace portiva::train {
namespace {

constexpr int kMaxSide = 500;  // still-family positions and list sums allow up to 511 columns
constexpr int kPitch = 512;    // entries per integral row

struct ScanTask {
  int source = 0;
  int turn = 0;       // quarter turns of the picture
  double factor = 1;  // source pixels per scanned pixel
  int cropX = 0;      // in the turned picture
  int cropY = 0;
  int stride = 1;
  bool mirror = false;  // left-right mirror before the turn
  double gamma = 1;     // tone curve: 255 (v / 255)^gamma
  uint64_t seed = 0;
  bool padded = false;  // scan the whole picture at `factor` inside the still scan's grey frame
};

}  // namespace

GrayImage Turn(const GrayImage& image, int turn) {
  if (turn == 0) return image;
  GrayImage out;
  const bool swap = turn % 2 == 1;
  out.width = swap ? image.height : image.width;
  out.height = swap ? image.width : image.height;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x;
      int sy = y;
      if (turn == 1) {  // a quarter turn counter-clockwise
        sx = image.width - 1 - y;
        sy = x;
      } else if (turn == 2) {
        sx = image.width - 1 - x;
        sy = image.height - 1 - y;
      } else {
        sx = y;
        sy = image.height - 1 - x;
      }
      out.pixels[static_cast<size_t>(y) * out.width + x] = image.At(sx, sy);
    }
  }
  return out;
}

namespace {

// The picture mirrored and put through a tone curve, as another camera or the tracker's tone maps would show it.
GrayImage MirrorAndTone(const GrayImage& image, bool mirror, double gamma) {
  if (!mirror && gamma == 1) return image;
  uint8_t curve[256];
  for (int v = 0; v < 256; ++v) curve[v] = static_cast<uint8_t>(std::lround(255 * std::pow(v / 255.0, gamma)));
  GrayImage out = image;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* from = image.pixels.data() + static_cast<size_t>(y) * image.width;
    uint8_t* to = out.pixels.data() + static_cast<size_t>(y) * image.width;
    for (int x = 0; x < image.width; ++x) to[x] = curve[from[mirror ? image.width - 1 - x : x]];
  }
  return out;
}

}  // namespace

GrayImage PaddedScale(const GrayImage& image, double factor) {
  const int w = static_cast<int>(image.width / factor) - 1;
  const int h = static_cast<int>(image.height / factor) - 1;
  GrayImage out;
  out.width = std::max(w, 0) + 2 * kStillPadding;
  out.height = std::max(h, 0) + 2 * kStillPadding;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 128);
  if (w < 1 || h < 1) return out;
  const int rowStep = (w + 3) & ~3;
  std::vector<uint8_t> scaled(static_cast<size_t>(rowStep) * h);
  face_detect::BilinearZoom(scaled.data(), rowStep, image.pixels.data(), image.width,
                            static_cast<int32_t>(factor * 1024), w, h);
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.pixels.data() + static_cast<size_t>(y + kStillPadding) * out.width + kStillPadding,
                scaled.data() + static_cast<size_t>(y) * rowStep, static_cast<size_t>(w));
  }
  return out;
}

GrayImage SpotPicture(const GrayImage& source, const MinedSpot& spot) {
  return Turn(MirrorAndTone(source, spot.mirror, spot.gamma), spot.turn);
}

namespace {

// The scanning images of one task and the cascade bound to them; one per thread.
struct Scanner {
  std::vector<uint8_t> scaled;
  std::vector<uint16_t> sums;
  std::vector<uint32_t> squares;
  std::vector<uint8_t> levelPlanes;
  qfImage sumImage{};
  qfImage squareImage{};
  qfImage levels[4]{};
  std::vector<qfSparseCandidate> candidates;
};

// The source's skin plane mirrored and turned as the scan sees the picture; empty when every pixel passes or the
// scan ignores colour.
GrayImage TurnedSkin(const GrayImage& source, const ScanTask& task, bool skinCentres) {
  if (!skinCentres || source.skin.empty()) return {};
  GrayImage plane;
  plane.width = source.width;
  plane.height = source.height;
  plane.pixels = source.skin;
  return Turn(MirrorAndTone(plane, task.mirror, 1), task.turn);
}

// Whether the skin plane passes at (x, y) of its picture, clamped to the picture as the still scan clamps its mask.
bool SkinAt(const GrayImage& skin, double x, double y) {
  const int column = std::clamp(static_cast<int>(x), 0, skin.width - 1);
  const int row = std::clamp(static_cast<int>(y), 0, skin.height - 1);
  return skin.At(column, row) != 0;
}

void ScanOne(const MiningSource& source, const ScanTask& task, qfSparseCascade* cascade, Scanner& scanner,
             const MiningRequest& request, MiningResult* result) {
  const GrayImage turned = Turn(MirrorAndTone(*source.image, task.mirror, task.gamma), task.turn);
  const GrayImage skin = TurnedSkin(*source.image, task, request.skinCentres);
  int fullW = static_cast<int>(turned.width / task.factor) - 1;
  int fullH = static_cast<int>(turned.height / task.factor) - 1;
  // A padded scan sees the whole picture in its grey frame, whose corner lies kStillPadding pixels before the
  // picture's.
  const int frame = task.padded ? kStillPadding : 0;
  if (task.padded) {
    fullW += 2 * frame;
    fullH += 2 * frame;
  }
  if (fullW < 20 || fullH < 20) return;
  const int w = std::min(fullW, kMaxSide);
  const int h = std::min(fullH, kMaxSide);
  // Crop in scanned pixels, then sample through the library's bilinear pyramid zoom.
  const int cx = task.padded ? -frame : std::min(task.cropX, fullW - w);
  const int cy = task.padded ? -frame : std::min(task.cropY, fullH - h);
  const int rowStep = (w + 3) & ~3;
  scanner.scaled.assign(static_cast<size_t>(rowStep) * h, 0);
  if (task.padded) {
    const GrayImage padded = PaddedScale(turned, task.factor);
    for (int y = 0; y < h; ++y) {
      std::memcpy(scanner.scaled.data() + static_cast<size_t>(y) * rowStep,
                  padded.pixels.data() + static_cast<size_t>(y) * padded.width, static_cast<size_t>(w));
    }
  } else {
    const auto step = static_cast<int32_t>(task.factor * 1024);
    const int sourceX = static_cast<int>(cx * task.factor);
    const int sourceY = static_cast<int>(cy * task.factor);
    face_detect::BilinearZoom(scanner.scaled.data(), rowStep,
                              turned.pixels.data() + static_cast<size_t>(sourceY) * turned.width + sourceX,
                              turned.width, step, w, h);
  }
  // Integrals with the still family's 512-entry rows, and the four level images in one buffer.
  scanner.sums.assign(static_cast<size_t>(h + 3) * kPitch, 0);
  scanner.squares.assign(static_cast<size_t>(h + 3) * kPitch, 0);
  iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(scanner.scaled.data(), rowStep, scanner.sums.data(), 2 * kPitch,
                                                scanner.squares.data(), 4 * kPitch, w, h);
  const size_t plane = static_cast<size_t>(rowStep) * h;
  scanner.levelPlanes.assign(4 * plane, 0);
  std::memcpy(scanner.levelPlanes.data(), scanner.scaled.data(), plane);
  scanner.sumImage = {28, kPitch, h + 1, QF_DEPTH_16S, 1, 2 * kPitch, reinterpret_cast<uint8_t*>(scanner.sums.data())};
  scanner.squareImage = {
      28, kPitch, h + 1, QF_DEPTH_32S, 1, 4 * kPitch, reinterpret_cast<uint8_t*>(scanner.squares.data())};
  for (int level = 0; level < 4; ++level) {
    scanner.levels[level] = {28, w, h, QF_DEPTH_8U, 1, rowStep, scanner.levelPlanes.data() + level * plane};
    if (level > 0) fpqf_ComputeimgpyramidbasedonIntegral(&scanner.levels[level], &scanner.sumImage, w, h, level, 0, 0);
  }
  // Windows on the upright face itself are no negatives; turned by a quarter or a half they are.
  double fx = -1e9;
  double fy = -1e9;
  double fs = 1;
  if (source.hasFace && task.turn == 0) {
    fx = (task.mirror ? source.image->width - 1 - source.faceX : source.faceX) / task.factor - cx;
    fy = source.faceY / task.factor - cy;
    fs = source.faceSize / task.factor;
  }
  scanner.candidates.clear();
  for (int y = 0; y + 20 <= h; y += task.stride) {
    for (int x = 0; x + 20 <= w; x += task.stride) {
      const double dx = x + 10 - fx;
      const double dy = y + 10 - fy;
      // Windows on the face at nearly its size and place are left out: they are faces in the framing, or too close
      // to one to be clean negatives. Half faces, brows and hair, chins and necks, and the face at the wrong scale
      // are kept: they are the hardest negatives there are.
      if (std::abs(dx) < 0.3 * fs && std::abs(dy) < 0.3 * fs && fs > 20 / 1.6 && fs < 20 * 1.6) continue;
      if (!skin.pixels.empty() && !SkinAt(skin, (cx + x + 10) * task.factor, (cy + y + 10) * task.factor)) continue;
      if (request.prefiltered && !tools::EyesNoBrighterThanCheeks(scanner.scaled.data() + y * rowStep + x, rowStep))
        continue;
      scanner.candidates.push_back({(y << 9) | x, 0});
    }
  }
  result->scanned += static_cast<int64_t>(scanner.candidates.size());
  std::vector<int> hits;
  if (cascade != nullptr) {
    qfImage* levelPointers[4] = {&scanner.levels[0], &scanner.levels[1], &scanner.levels[2], &scanner.levels[3]};
    qfInitialSparseCascade_32shift(cascade, &scanner.sumImage, &scanner.squareImage, &scanner.sumImage, levelPointers,
                                   0);
    qfSetImagesForSparseClassifierCascade(cascade, 1.0, 0);
    fpqf_ComputeSparseInvVar_32shift(cascade, cascade->nScales - 1, scanner.candidates.data(),
                                     static_cast<int32_t>(scanner.candidates.size()));
    for (size_t i = 0; i < scanner.candidates.size(); ++i) {
      int32_t score = 0;
      if (runSparseClassifier_32shift(cascade, &scanner.candidates[i], 1, &score, 0) == 1) {
        hits.push_back(static_cast<int>(i));
      }
    }
  } else {
    for (size_t i = 0; i < scanner.candidates.size(); ++i) hits.push_back(static_cast<int>(i));
  }
  result->accepted += static_cast<int64_t>(hits.size());
  std::mt19937_64 random(task.seed);
  std::shuffle(hits.begin(), hits.end(), random);
  if (static_cast<int>(hits.size()) > request.perScanCap) hits.resize(request.perScanCap);
  uint8_t pixels[400];
  for (int index : hits) {
    const int pos = scanner.candidates[index].pos;
    const int x = pos & 511;
    const int y = pos >> 9;
    for (int r = 0; r < 20; ++r) std::memcpy(pixels + 20 * r, scanner.scaled.data() + (y + r) * rowStep + x, 20);
    SparseWindow window;
    MakeSparseWindow(pixels, &window);
    result->windows.push_back(window);
    result->spots.push_back({task.source, task.turn, task.mirror, task.gamma, (cx + x) * task.factor,
                             (cy + y) * task.factor, 20 * task.factor});
  }
}

}  // namespace

MiningResult MineNegatives(const std::vector<MiningSource>& sources, const MiningRequest& request) {
  MiningResult total;
  if (sources.empty() || request.quota <= 0) return total;
  std::mt19937_64 random(request.seed);
  constexpr int kBatch = 96;
  std::vector<Scanner> scanners(std::max(request.threads, 1));
  std::vector<qfSparseCascade*> cascades(scanners.size(), nullptr);
  if (request.table != nullptr) {
    for (auto& cascade : cascades) cascade = fpqf_LoadLUTHidSparseCascade(nullptr, nullptr, request.table->data(), 1);
  }
  while (static_cast<int>(total.windows.size()) < request.quota && total.scanned < request.windowBudget) {
    std::vector<ScanTask> tasks(kBatch);
    for (ScanTask& task : tasks) {
      task.source = static_cast<int>(random() % sources.size());
      task.turn = static_cast<int>(random() % 4);
      const GrayImage& image = *sources[task.source].image;
      const double shortest = std::min(image.width, image.height);
      // Window sizes from 20 source pixels up to the picture's short side.
      const double largest = std::max(1.0, shortest / 21.0);
      task.factor = std::exp(std::uniform_real_distribution<double>(0.0, std::log(largest))(random));
      task.factor = std::max(task.factor, 1.0);
      task.cropX = static_cast<int>(random() % 4096);
      task.cropY = static_cast<int>(random() % 4096);
      task.stride = 1 + static_cast<int>(random() % 2);
      // Half the scans see the picture mirrored, half through a tone curve (gamma 0.5 to 2 by default): the same rooms
      // and textures give windows the normalisation cannot map onto each other.
      task.mirror = random() % 2 == 1;
      const bool toned = random() % 2 == 1;
      const double range = std::log(std::max(request.toneRange, 1.0));
      task.gamma = toned ? std::exp(std::uniform_real_distribution<double>(-range, range)(random)) : 1;
      task.seed = random();
      if (request.paddedEvery > 0 && random() % request.paddedEvery == 0) {
        // The short side shrunk to 20 to 24 pixels, as at the still scan's first scales.
        task.padded = true;
        task.factor = shortest / std::uniform_real_distribution<double>(21.0, kSmallestUnpadded + 0.5)(random);
        task.stride = 1;
      }
    }
    std::vector<MiningResult> results(kBatch);
    ParallelFor(kBatch, request.threads, [&](int64_t i, int worker) {
      ScanTask task = tasks[i];
      const GrayImage& image = *sources[task.source].image;
      const bool swap = task.turn % 2 == 1;
      const int tw = static_cast<int>((swap ? image.height : image.width) / task.factor) - 1;
      const int th = static_cast<int>((swap ? image.width : image.height) / task.factor) - 1;
      task.cropX = tw > kMaxSide ? task.cropX % (tw - kMaxSide + 1) : 0;
      task.cropY = th > kMaxSide ? task.cropY % (th - kMaxSide + 1) : 0;
      ScanOne(sources[task.source], task, cascades[worker], scanners[worker], request, &results[i]);
    });
    // Results are taken in task order, so the set does not depend on which thread finished first.
    for (MiningResult& result : results) {
      total.scanned += result.scanned;
      total.accepted += result.accepted;
      for (size_t k = 0; k < result.windows.size(); ++k) {
        if (static_cast<int>(total.windows.size()) >= request.quota) break;
        total.windows.push_back(result.windows[k]);
        total.spots.push_back(result.spots[k]);
      }
    }
  }
  for (auto& cascade : cascades) face_detect::ReleaseSparseCascade(nullptr, &cascade);
  return total;
}

}  // namespace portiva::train
