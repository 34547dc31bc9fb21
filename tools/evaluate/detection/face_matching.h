// Whether a reported face holds a labelled one: its rectangle holds the nose and its side is within a factor of 1.5
// of the training framing; and the orientation codes the engines report, in degrees.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine_calls.h"

namespace portiva::evaluate {

// The rectangle's side: the mean of width and height.
inline double Side(const Face& f) { return 0.5 * ((f.right - f.left + 1) + (f.bottom - f.top + 1)); }

inline bool HoldsNose(const Face& f, double noseX, double noseY) {
  return noseX >= f.left && noseX <= f.right + 1 && noseY >= f.top && noseY <= f.bottom + 1;
}

inline bool Holds(const Face& f, double framing, double noseX, double noseY) {
  const double ratio = Side(f) / framing;
  return HoldsNose(f, noseX, noseY) && ratio <= 1.5 && ratio >= 1 / 1.5;
}

// A rectangle that holds the nose but is more than twice the face's height (its framing) along its longer side, so
// that a face turned on screen counts as an upright one does: a box that a host would draw, or retouch within,
// around much more than the face.
inline bool HoldsOversized(const Face& f, double framing, double noseX, double noseY) {
  return HoldsNose(f, noseX, noseY) && std::max(f.right - f.left + 1, f.bottom - f.top + 1) > 2 * framing;
}

// Degrees counter-clockwise of an orientation code.
inline double CodeDegrees(int code) {
  static const double degrees[13] = {-1, 0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};
  return code >= 1 && code <= 12 ? degrees[code] : -1000;
}

inline double AngleGap(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

}  // namespace portiva::evaluate
