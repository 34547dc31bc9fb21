// Steps that the 25-, 10- and 5-point trackers and the eye and mouth refinement share.
#pragma once

#include <cstdint>

#include "landmark/tracker.h"
#include "portiva/landmark.h"

namespace portiva::landmark {

// A linear regression model: `stages` tables of npts x 2 rows of (npts x dims + 1) i16 coefficients; a coefficient
// of 2^shift on a descriptor value of 1024 moves a point by one pixel.
struct LinearModel {
  int32_t npts;
  int32_t patch;
  int32_t dims;
  int32_t stages;
  int32_t shift;
  const int16_t* const* tables;
  bool on_engine;  // descriptors and products on the slot's engine (trackers) or on the calling thread (refinement)
};

// The stage loop: descriptors at `shape` with the bias appended, product with the stage table, shape -= product.
void RunLinearStages(FOT_TRACKER& t, const LinearModel& model, float* shape);

// Descriptors of `shape` on the slot's gradient images into t.features, with the bias entry after them.
void Describe(FOT_TRACKER& t, const LinearModel& model, const float* shape);

// Turns points of the orientation's square upright, and back.
void TurnUpright(float* shape, int32_t n, int32_t side, int32_t orient);
void TurnToOrientation(float* shape, int32_t n, int32_t side, int32_t orient);

// Rotates points about the centre of the side x side square.
void RotateShape(float* out, const float* in, int32_t n, float angle, int32_t side);

// Writes points as (floor x, floor y) or rounded to the nearest integer, and returns them as floats in `copy` (when
// given).
void WriteFloor(const float* shape, int32_t n, int32_t* points, float* copy);
void WriteRounded(const float* shape, int32_t n, int32_t* points, float* copy);

// The start from points a caller gives (still images, flags 2): the slot takes them as its previous shape, its roll
// and the rectangle that the orientation-1 mean fits to them, and `work` holds them in that rectangle's square.
// Returns FOT_BAD_START when every point is (0, 0) or the rectangle is empty; `rect` gets x, y, width, height.
int32_t StartFromGivenPoints(FOT_TRACKER& t, const int32_t* points, int32_t* rect);

// Clears the gradient magnitude along the frame's borders as they appear in the square.
void ClearFrameBorder(FOT_TRACKER& t, const FOT_FRAME& frame, float scale, int32_t orient);

// Orientation codes outside 1..4 count as 1.
inline int32_t ValidOrientation(int32_t orient) { return orient >= 1 && orient <= 4 ? orient : 1; }

}  // namespace portiva::landmark
