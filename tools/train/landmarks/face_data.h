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
  // The still detector's upright rectangle of this face (x, y, width, height), when it found the face.
  std::array<int32_t, 4> detected{};
  bool has_detected = false;
  // The same with the picture on a margin, as a face with room around it is framed.
  std::array<int32_t, 4> detected_on_margin{};
  bool has_detected_on_margin = false;
};

// One augmented view: a grey frame and the 68 points in it.
struct View {
  Gray frame;
  Points68 points{};
  float roll = 0;  // radians added by the augmentation
  bool mirrored = false;
  // The face's detector rectangle carried into the view (x, y, width, height), when the detector found the face.
  std::array<float, 4> rect{};
  bool has_rect = false;
};

struct Augment {
  float max_roll_degrees = 45;
  float wide_roll_share = 0.4f;  // views rolled beyond 15 degrees
  float min_eye_distance = 22;   // pixels between the eye centres in the view
  float max_eye_distance = 95;
  float low_contrast_share = 0.3f;  // views pulled toward a grey level; 0 draws nothing, so older views stay
  // Scatter of a carried detector rectangle, in parts of its side: the detector frames one face a little differently
  // in each view (blur, noise, light and size change its windows).
  float rect_size_scatter = 0.03f;
  float rect_shift_scatter = 0.02f;
  // Share of views framed as the face on a margin is, where the detector found it there; the others are framed as
  // the picture itself is.
  float margin_rect_share = 0.5f;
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

// A stand-in for the detector's rectangle (x, y, width, height) of these points, with a detector's scatter: an
// upright square centred between eyes and mouth. It frames the faces the still detector misses.
std::array<int32_t, 4> DetectorRect(const Points68& points, std::mt19937_64& rng);

// The same rectangle in the mirror image of a picture `width` pixels wide.
std::array<int32_t, 4> MirrorRect(const std::array<int32_t, 4>& rect, int width);

// The rectangle a view's face is framed by: its carried detector rectangle with the view's scatter, or the stand-in
// where the detector missed the face.
std::array<int32_t, 4> ViewRect(const View& view, const Augment& augment, std::mt19937_64& rng);

}  // namespace portiva::train
