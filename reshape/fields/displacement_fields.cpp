#include "reshape/fields/displacement_fields.h"

#include <cmath>
#include <cstring>

#include "core/saturate.h"

namespace portiva::reshape {
namespace {

using core::SaturateRound;

// Hermite step from 0 at a to 1 at b (a may exceed b for a falling edge).
double SmoothStep(double a, double b, double v) {
  double t = (v - a) / (b - a);
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return t * t * (3.0 - 2.0 * t);
}

// The cheek window: zero inside an ellipse about the face's centre line (the nose and mouth do not move), rising
// over the cheeks, falling again before the field's disk ends, and cut on the forehead side where the pull of the
// plain profile would still reach the temples.
double CheekWindow(double x, double y) {
  const double inner = (x / 0.59) * (x / 0.59) + (y / 0.4) * (y / 0.4);
  // The outer edge reaches 0.92 of the half-width at the centre row, so no cheek pulls from beyond the region.
  const double outer = (x / 0.92) * (x / 0.92) + y * y;
  return SmoothStep(1.0, 2.2, inner) * SmoothStep(1.0, 0.4, outer) * SmoothStep(-0.51, 0.0, y);
}

// One cell of the orientation-3 grid, from the even cells as the table builder fills them.
int32_t Even(const int16_t* s, int32_t i, int32_t j) { return s[i * kSlimSide + j]; }

int32_t Orient3Grid(const int16_t* s, int32_t row, int32_t col) {
  const int32_t i = row >> 1, j = col >> 1;
  const bool odd_row = (row & 1) != 0, odd_col = (col & 1) != 0;
  if (!odd_row && !odd_col) return Even(s, i, j);
  if (!odd_row) return (Even(s, i, j) + Even(s, i, j + 1)) >> 1;
  if (!odd_col) return (Even(s, i, j) + Even(s, i + 1, j)) >> 1;
  return (((Even(s, i, j) + Even(s, i + 1, j)) >> 1) + ((Even(s, i, j + 1) + Even(s, i + 1, j + 1)) >> 1)) >> 1;
}

// Orientation 1 places S[i][j] at G[1024 - 2j][2i]: the orientation-3 grid turned a quarter turn.
int32_t Orient1Grid(const int16_t* s, int32_t row, int32_t col) {
  // G1[1024 - 2j][2i] = S[i][j] = G3[2i][2j]; the odd cells average the same neighbours, turned.
  return Orient3Grid(s, col, 1024 - row);
}

void BuildSlim(SlimField* f) {
  for (int32_t i = 0; i < kSlimSide; ++i) {
    for (int32_t j = 0; j < kSlimSide; ++j) f->cells[i * kSlimSide + j] = SaturateRound<int16_t>(SlimProfile(i, j));
  }
  for (int32_t row = 0; row < kGridSide; ++row) {
    int32_t first = -1, last = -1;
    for (int32_t col = 0; col < kGridSide; ++col) {
      if (Orient3Grid(f->cells, row, col) != 0) {
        if (first < 0) first = col;
        last = col;
      }
    }
    f->p_start[row] = static_cast<int16_t>(first < 0 ? 0 : first);
    f->p_end[row] = static_cast<int16_t>(first < 0 ? 0 : last + 1);
    // Orientation 1: the two cheeks lie left and right of column 512 (row 256 of the field, which is zero).
    for (int side = 0; side < 2; ++side) {
      first = last = -1;
      const int32_t from = side == 0 ? 0 : 513, to = side == 0 ? 512 : kGridSide;
      for (int32_t col = from; col < to; ++col) {
        if (Orient1Grid(f->cells, row, col) != 0) {
          if (first < 0) first = col;
          last = col;
        }
      }
      f->l_start[2 * row + side] = static_cast<int16_t>(first < 0 ? 0 : first);
      f->l_end[2 * row + side] = static_cast<int16_t>(first < 0 ? 0 : last + 1);
    }
  }
}

void BuildEye(EyeField* f) {
  for (int32_t row = 0; row < kEyeSide; ++row) {
    int32_t first = -1, last = -1;
    for (int32_t col = 0; col < kEyeSide; ++col) {
      const double x = 128 - col, y = 128 - row;
      const double rho = (x * x + y * y) / (128.0 * 128.0);
      const double g = rho <= 0.7 ? 1.0 : (rho < 1.0 ? (1.0 - rho) / 0.3 : 0.0);
      const int16_t v = SaturateRound<int16_t>(76.8 * x * g);
      f->cells[row * kEyeSide + col] = v;
      if (v != 0) {
        if (first < 0) first = col;
        last = col;
      }
    }
    f->start[row] = static_cast<int16_t>(first < 0 ? 0 : first);
    f->end[row] = static_cast<int16_t>(first < 0 ? 0 : last + 1);
  }
}

}  // namespace

double SlimProfile(int32_t row, int32_t column) {
  const double x = (row - 256) / 256.0;
  const double y = (256 - column) / 256.0;
  const double falloff = 1.0 - x * x - y * y;
  if (falloff <= 0.0 || row == 256) return 0.0;
  return 32768.0 * x * falloff * (0.6 + y / 2.0) * CheekWindow(x, y);
}

const SlimField& TheSlimField() {
  static SlimField field;
  static const bool built = [] {
    BuildSlim(&field);
    return true;
  }();
  (void)built;
  return field;
}

const EyeField& TheEyeField() {
  static EyeField field;
  static const bool built = [] {
    BuildEye(&field);
    return true;
  }();
  (void)built;
  return field;
}

int16_t ImageSpanStart(int32_t row) {
  if (row <= 0 || row >= 1024) return 512;
  const int32_t d = row - 512;
  return static_cast<int16_t>(512 -
                              static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(512 * 512 - d * d)))));
}
int16_t ImageSpanEnd(int32_t row) {
  if (row <= 0 || row >= 1024) return 512;
  return static_cast<int16_t>(1025 - ImageSpanStart(row));
}

}  // namespace portiva::reshape
