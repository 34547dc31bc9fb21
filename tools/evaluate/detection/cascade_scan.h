// A multi-scale scan of a gray picture with the trained sparse cascades, through the library's exported kernels:
// the bilinear pyramid zoom, the integral and level images, the cascade set-up, normalisation and runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portiva/face_detect_kernels.h"

namespace portiva::evaluate {

// A window that passed every stage, in picture pixels.
struct Hit {
  double x = 0;
  double y = 0;
  double size = 0;
  int cascade = 0;      // index into the scanner's cascades
  int orientation = 1;  // 1..4
  int score = 0;
};

struct GrayPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// How an engine runs its cascades, beyond their stages: where each cascade's score starts (the still scan scores
// from the stage after its pre-filter), and which windows a pose cascade sees at all (the tracking scan gives a
// pose cascade only the windows that the frontal one, cascade 0, rejected at this stage or later; 0: every window).
// The tracking scan also sees only the upright windows whose two eye blocks are together no brighter than the two
// cheek blocks below them (its pre-filter's first test, the one it keeps while pose cascades run).
struct ScanRules {
  int scoreFrom[8] = {};
  int frontalRejectedFrom[8] = {};
  bool eyesNoBrighterThanCheeks = false;
};

class CascadeScanner {
 public:
  ~CascadeScanner();
  // Loads a base table, or a mirror with the index of its already loaded base. False when the file is missing.
  // With `stages` above 0 only the leading stages are loaded, as an engine that runs fewer of them sees the table:
  // windows then pass on those stages and score the mean over them.
  bool Load(const std::string& path, int base, std::string* error, int stages = 0);
  int count() const { return static_cast<int>(cascades_.size()); }

  // Every window of side 20 x 1.2^k (stride 1.5 pixels of the scale, as the still scan steps) that passes all
  // stages of the chosen cascades in the chosen orientations.
  std::vector<Hit> Scan(const GrayPicture& picture, const std::vector<int>& cascades,
                        const std::vector<int>& orientations, double smallest, const ScanRules& rules = {}) const;

 private:
  class Level;
  std::vector<std::vector<uint8_t>> tables_;
  std::vector<qfSparseCascade*> cascades_;
};

}  // namespace portiva::evaluate
