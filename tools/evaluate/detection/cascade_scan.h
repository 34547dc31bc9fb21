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

// A group of windows as the still detector joins them, with its mean rectangle.
struct Group {
  double x = 0;
  double y = 0;
  double size = 0;
  int windows = 0;
  int pose = 0;  // 0 frontal, 1 yaw, 2 yawn, 3 roll, 4 rolln: frontal when any window is, else the best score's
  int orientation = 1;
};

// Joins windows whose centres lie within a quarter of the larger side and whose sizes differ by less than 1.5.
std::vector<Group> GroupHits(const std::vector<Hit>& hits);

// The Haar verification of a group: a 50 x 50 crop with the group's face at 29 pixels, every window of the five
// verification scales tried; a face when two or more pass.
class HaarVerifier {
 public:
  ~HaarVerifier();
  // Loads the verifier of one pose (0 frontal, 1 yaw, 2 yawn, 3 roll, 4 rolln); a mirror with its base's index.
  bool Load(int pose, const std::string& path, int base, std::string* error);
  bool Has(int pose) const { return cascades_[pose] != nullptr; }
  bool Confirms(const GrayPicture& picture, const Group& group);

 private:
  std::vector<uint8_t> tables_[5];
  qfHaarCascade* cascades_[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  std::vector<uint8_t> crop_ = std::vector<uint8_t>(50 * 50);
  std::vector<int32_t> sums_ = std::vector<int32_t>(51 * 51);
  std::vector<int32_t> squares_ = std::vector<int32_t>(51 * 51);
};

class CascadeScanner {
 public:
  ~CascadeScanner();
  // Loads a base table, or a mirror with the index of its already loaded base. False when the file is missing.
  bool Load(const std::string& path, int base, std::string* error);
  int count() const { return static_cast<int>(cascades_.size()); }

  // Every window of side 20 x 1.2^k (stride 1.5 pixels of the scale, as the still scan steps) that passes all
  // stages of the chosen cascades in the chosen orientations.
  std::vector<Hit> Scan(const GrayPicture& picture, const std::vector<int>& cascades,
                        const std::vector<int>& orientations, double smallest) const;

 private:
  std::vector<std::vector<uint8_t>> tables_;
  std::vector<qfSparseCascade*> cascades_;
};

}  // namespace portiva::evaluate
