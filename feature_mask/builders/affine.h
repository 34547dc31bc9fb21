// The affine map that takes three points onto three others, shared by the warps and the builders.
#pragma once

#include <cstdint>

namespace portiva::feature_mask {

// x' = a x + b y + tx, y' = d x + e y + ty.
struct Affine {
  float a, b, tx, d, e, ty;
};

// The map taking from[i] onto to[i]; false when `from` is collinear (its matrix has determinant 0), which leaves
// no map to use.
bool AffineBetween(const int32_t from[6], const int32_t to[6], Affine* out);

// The six coefficients in 16.16, each truncated through 64 bits and wrapped to 32, so huge offsets keep their low
// bits the way the row sums use them.
struct AffineQ16 {
  uint32_t a, b, tx, d, e, ty;
};
AffineQ16 ToQ16(const Affine& map);

}  // namespace portiva::feature_mask
