// Hard negatives: windows of face-free pictures (and of face pictures away from the face) that the cascade trained
// so far still accepts, found by scanning with the library's own set-up, normalisation and runner.
#pragma once

#include <cstdint>
#include <vector>

#include "face_data.h"
#include "sparse_samples.h"

namespace portiva::train {

// A picture to mine, with the face it holds (if any) so that windows on that face are skipped when it is upright.
struct MiningSource {
  const GrayImage* image = nullptr;
  bool hasFace = false;
  double faceX = 0;  // centre and side of the face's window, source pixels
  double faceY = 0;
  double faceSize = 0;
};

// Where a mined window lies: its 20-pixel window covers `size` pixels of the source (mirrored when `mirror`, put
// through the tone curve `gamma`, then turned by `turn` quarter turns), from (x, y) of that picture.
struct MinedSpot {
  int source = 0;
  int turn = 0;
  bool mirror = false;
  double gamma = 1;
  double x = 0;
  double y = 0;
  double size = 0;
};

struct MiningResult {
  std::vector<SparseWindow> windows;
  std::vector<MinedSpot> spots;  // one per window
  int64_t scanned = 0;           // windows evaluated
  int64_t accepted = 0;          // windows that passed every stage (before the per-scan cap)
};

struct MiningRequest {
  const std::vector<uint32_t>* table = nullptr;  // the stages trained so far, as a base table; null: accept all
  int quota = 0;                                 // windows wanted
  int64_t windowBudget = 0;                      // stop after this many evaluated windows
  uint64_t seed = 0;
  int threads = 1;
  int perScanCap = 24;
  double toneRange = 2;  // half the scans see a tone curve of gamma 1 / toneRange to toneRange
  // One scan in this many (0: none) sees the picture as the still detector's largest scales do: shrunk to 20 to 24
  // pixels on its short side inside a frame of 10 grey (128) pixels.
  int paddedEvery = 0;
  // Scan a colour picture only where the still detector's scan would: at windows whose centre passes its skin test.
  bool skinCentres = false;
  // Only windows whose eye blocks are no brighter than their cheek blocks, the pre-filter's first test that every
  // window the tracking engine scans passes: its stages then learn from the windows it meets, not from those that
  // the test already removes.
  bool prefiltered = false;
};

// The frame of grey around the still detector's smallest images, and the short side below which they get it.
inline constexpr int kStillPadding = 10;
inline constexpr int kSmallestUnpadded = 25;

// The picture zoomed down by `factor` (source pixels per pixel) through the library's bilinear zoom, inside a
// frame of kStillPadding grey pixels, as the still scan pads its smallest images.
GrayImage PaddedScale(const GrayImage& image, double factor);

// A picture turned by quarter turns counter-clockwise.
GrayImage Turn(const GrayImage& image, int turn);

// The picture a spot was mined on: the source mirrored, toned and turned as the scan saw it.
GrayImage SpotPicture(const GrayImage& source, const MinedSpot& spot);

MiningResult MineNegatives(const std::vector<MiningSource>& sources, const MiningRequest& request);

}  // namespace portiva::train
