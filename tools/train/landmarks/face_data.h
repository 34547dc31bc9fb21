// The labelled faces, their layouts, the augmented views the models train on, and the detector rectangle.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace portiva::train {

using Points68 = std::array<float, 136>;

struct Gray {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Face {
  std::string file;
  std::string group;
  float yaw = 0;
  Points68 points{};
  int image = -1;  // index into the decoded pictures
};

// One augmented view: a grey frame and the 68 points in it.
struct View {
  Gray frame;
  Points68 points{};
  float roll = 0;  // radians added by the augmentation
  bool mirrored = false;
};

struct Augment {
  float max_roll_degrees = 45;
  float wide_roll_share = 0.4f;  // views rolled beyond 15 degrees
  float min_eye_distance = 22;   // pixels between the eye centres in the view
  float max_eye_distance = 95;
  float low_contrast_share = 0.3f;  // views pulled toward a grey level; 0 draws nothing, so older views stay
};

// Reads faces.csv and decodes every picture as grey, with `threads` workers. Faces whose picture fails are dropped.
bool LoadFaces(const std::string& csv, const std::string& folder, int threads, std::vector<Face>* faces,
               std::vector<Gray>* pictures, std::string* error);

// A reproducible view of a face: mirror, roll, scale, blur, noise, low light and partial cover.
View MakeView(const Face& face, const Gray& picture, const std::vector<Gray>& negatives, const Augment& augment,
              uint64_t seed);

// The points of the mirrored picture (width pixels wide), renumbered so that "first" stays the picture's left.
Points68 Mirror(const Points68& points, int width);

// The layouts the models use, from the 68 labelled points (x, y pairs).
std::vector<float> To25(const Points68& p);
std::vector<float> To10(const Points68& p);
std::vector<float> To5(const Points68& p);
std::vector<float> ToEye12(const Points68& p, int eye);
std::vector<float> ToMouth20(const Points68& p);

// The face rectangle (x, y, width, height) that detection would report for these points, with a detector's scatter.
// This is the one place that stands in for the face detectors; swap it for a real detector run when they exist.
std::array<int32_t, 4> DetectorRect(const Points68& points, std::mt19937_64& rng);

}  // namespace portiva::train
