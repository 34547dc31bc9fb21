// Rendering training windows: a face placed in the detector's framing, at a chosen roll, size and shift.
#pragma once

#include <cstdint>
#include <random>

#include "face_data.h"

namespace portiva::train {

// The framing every cascade is trained on, in window pixels of a 20 x 20 window: the eyes' midpoint and the mouth's
// (the midpoint of its corners) lie on the window's vertical centre line. Eye centres then fall near (6, 6) and
// (14, 6) on a frontal face, where the detectors' pre-filter looks for them.
inline constexpr double kEyeRowInWindow = 6.0;
inline constexpr double kMouthRowInWindow = 14.7;
inline constexpr double kWindowCentreX = 10.0;

// How a face is placed in a window of side `side` (the 20-pixel framing scaled to it).
struct Placement {
  double roll = 0;    // degrees, counter-clockwise on screen, added to the face made upright
  double scale = 1;   // face size relative to the framing
  double shiftX = 0;  // window pixels of the 20-pixel framing
  double shiftY = 0;
  bool mirror = false;  // left-right mirror of the face
  int supersample = 1;  // samples per axis averaged into one pixel: 1 aliases as the engines' zooms do
  double gain = 1;      // contrast about mid-grey
  double bias = 0;
};

// An affine map from window pixel centres to source positions.
struct WindowMap {
  double originX = 0;  // source position of window point (0, 0)
  double originY = 0;
  double stepXx = 1;  // source step for one window pixel right
  double stepXy = 0;
  double stepYx = 0;  // for one window pixel down
  double stepYy = 1;
};

// The map that puts `face` into a side x side window with `placement`.
WindowMap FaceWindowMap(const FaceRecord& face, const Placement& placement, int side);

// An upright square window of `size` source pixels at (x, y), turned by `roll` degrees about its centre.
WindowMap SquareWindowMap(double x, double y, double size, double roll, int side);

// Renders the window by bilinear sampling, reflecting at the picture's edges, or with `outside` (0..255) beyond
// them when it is not negative.
void RenderWindow(const GrayImage& image, const WindowMap& map, int side, int supersample, double gain, double bias,
                  uint8_t* out, int outside = -1);

// How a camera may have changed a face before the engines see it, applied to a rendered window in this order: sensor
// noise, a tone curve, block compression and a soft lens. The window normalisation cancels gain and offset, not
// these, so faces must carry them as the negatives do (mining puts half its scans through tone curves): otherwise
// the curve's shape alone tells a face from a room.
struct Degradation {
  double noise = 0;   // standard deviation of Gaussian noise, grey levels
  double gamma = 1;   // 255 (v / 255)^gamma
  int blockStep = 0;  // above 0: 4 x 4 blocks coded with this step on their lowest frequencies, more on the others
  double blur = 0;    // weight of each neighbour in a separable [b, 1 - 2b, b] blur
};

// Noise in two windows of three, a tone curve of gamma 1 / toneRange to toneRange in one of two (as mining's),
// compression and blur in one of four each.
Degradation RandomDegradation(std::mt19937_64& random, double toneRange = 2);

// Applies `degradation` to a side x side window, the noise drawn from `random`.
void Degrade(const Degradation& degradation, int side, std::mt19937_64& random, uint8_t* pixels);

// A random placement for a positive: roll uniform in [rollLow, rollHigh], scale in [scaleLow, scaleHigh], shift
// within +-shift, mirrored when allowed and drawn so.
Placement RandomPlacement(std::mt19937_64& random, double rollLow, double rollHigh, double scaleLow, double scaleHigh,
                          double shift, bool mayMirror);

}  // namespace portiva::train
