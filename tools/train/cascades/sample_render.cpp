// Rendering training windows.
#include "sample_render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace portiva::train {
namespace {

// Folds any index back into 0..size-1 by mirroring at the edge pixels without repeating them. With
// size 4 the period is 6, so -1 becomes 5 and then 1, and 4 becomes 2.
int Reflect(int i, int size) {
  // A single pixel would make the period 0, and the remainder below undefined.
  if (size == 1) return 0;
  const int period = 2 * size - 2;
  i %= period;
  // The remainder keeps the sign of a negative index, so it is lifted into range first.
  if (i < 0) i += period;
  return i < size ? i : period - i;
}

// Whole coordinates here are pixel centres. A non-negative `outside` is returned as soon as one of
// the four neighbours is off the picture, even one with zero weight; a negative one selects
// mirrored edges.
double Bilinear(const GrayImage& image, double x, double y, int outside) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const int x0 = static_cast<int>(fx);
  const int y0 = static_cast<int>(fy);
  if (outside >= 0 && (x0 < 0 || y0 < 0 || x0 + 1 >= image.width || y0 + 1 >= image.height)) return outside;
  const double ax = x - fx;
  const double ay = y - fy;
  const int xa = Reflect(x0, image.width);
  const int xb = Reflect(x0 + 1, image.width);
  const int ya = Reflect(y0, image.height);
  const int yb = Reflect(y0 + 1, image.height);
  const double top = image.At(xa, ya) * (1 - ax) + image.At(xb, ya) * ax;
  const double bottom = image.At(xa, yb) * (1 - ax) + image.At(xb, yb) * ax;
  return top * (1 - ay) + bottom * ay;
}

}  // namespace

WindowMap FaceWindowMap(const FaceRecord& face, const Placement& placement, int side) {
  // The face's own frame: right along the eye line, down perpendicular to it; the scale from the eye-to-mouth
  // distance along "down", which a turned head changes least.
  const double ex = face.eye2.x - face.eye1.x;
  const double ey = face.eye2.y - face.eye1.y;
  // The floor avoids a division by zero when both eyes share one point.
  const double eyeDistance = std::max(std::hypot(ex, ey), 1e-6);
  double rightX = ex / eyeDistance;
  double rightY = ey / eyeDistance;
  const double downX = -rightY;
  const double downY = rightX;
  const double midX = 0.5 * (face.eye1.x + face.eye2.x);
  const double midY = 0.5 * (face.eye1.y + face.eye2.y);
  // Signed length along "down": a mouth on or above the eye line gives zero or less, which the
  // floor of 1 below turns into a small positive scale.
  const double reach = (face.mouth.x - midX) * downX + (face.mouth.y - midY) * downY;
  // Source pixels per framing pixel. Dividing by the placement's scale means that 1.25 steps 0.8
  // times as far and so draws the face 1.25 times as large.
  const double perPixel = std::max(reach, 1.0) / (kMouthRowInWindow - kEyeRowInWindow) / placement.scale;
  // Only the right axis flips. "Down" was derived from the unflipped axis above; taken afterwards
  // it would flip too and give a half turn instead of a mirror image.
  if (placement.mirror) {
    rightX = -rightX;
    rightY = -rightY;
  }
  // Window pixels of the 20-pixel framing.
  const double unit = 20.0 / side;
  const double theta = placement.roll * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // A window direction (wx, wy) in the face's frame, for a face turned counter-clockwise on screen by theta:
  // the face's right axis appears at (c, -s), its down axis at (s, c).
  const auto toSource = [&](double wx, double wy, double* sx, double* sy) {
    const double fx = wx * c - wy * s;
    const double fy = wx * s + wy * c;
    *sx = perPixel * (fx * rightX + fy * downX);
    *sy = perPixel * (fx * rightY + fy * downY);
  };
  WindowMap map;
  toSource(unit, 0, &map.stepXx, &map.stepXy);
  toSource(0, unit, &map.stepYx, &map.stepYy);
  // Window point (0, 0) relative to the eyes' midpoint, which sits at (10, 6) of the framing plus the shift.
  double ox = 0;
  double oy = 0;
  // Shifts are in pixels of the 20-pixel framing whatever `side` is: with side 40, a shift of 1
  // moves the face by 2 output pixels, right or down when positive.
  toSource(-(kWindowCentreX + placement.shiftX), -(kEyeRowInWindow + placement.shiftY), &ox, &oy);
  map.originX = midX + ox;
  map.originY = midY + oy;
  return map;
}

// Turns the square about its own centre. A positive roll turns the window counter-clockwise on the
// picture, whereas in FaceWindowMap it turns the face within the window, so the two sample in
// opposite senses.
WindowMap SquareWindowMap(double x, double y, double size, double roll, int side) {
  const double theta = roll * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double step = size / side;
  WindowMap map;
  map.stepXx = step * c;
  map.stepXy = -step * s;
  map.stepYx = step * s;
  map.stepYy = step * c;
  const double cx = x + 0.5 * size;
  const double cy = y + 0.5 * size;
  const double h = 0.5 * side;
  // Steps back half a window from the centre along both axes. For x 100, size 40, side 20 and no
  // roll, the step is 2 and the origin 120 - 10 * 2 = 100.
  map.originX = cx - h * map.stepXx - h * map.stepYx;
  map.originY = cy - h * map.stepXy - h * map.stepYy;
  return map;
}

// Averages n x n samples spread evenly over each window pixel; `out` must hold side * side bytes.
void RenderWindow(const GrayImage& image, const WindowMap& map, int side, int supersample, double gain, double bias,
                  uint8_t* out, int outside) {
  const int n = std::max(supersample, 1);
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      double total = 0;
      for (int b = 0; b < n; ++b) {
        for (int a = 0; a < n; ++a) {
          const double wx = i + (a + 0.5) / n;
          const double wy = j + (b + 0.5) / n;
          // Maps count from pixel corners and Bilinear from pixel centres, hence the half pixel:
          // with origin 0 and step 1, window point 0.5 reads exactly pixel 0.
          const double sx = map.originX + wx * map.stepXx + wy * map.stepYx - 0.5;
          const double sy = map.originY + wx * map.stepXy + wy * map.stepYy - 0.5;
          total += Bilinear(image, sx, sy, outside);
        }
      }
      // Gain pivots on mid grey, so contrast changes without moving 128: a mean of 28 with gain
      // 0.5 and bias 10 gives 88.
      const double value = (total / (n * n) - 128.0) * gain + 128.0 + bias;
      out[j * side + i] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
}

Placement RandomPlacement(std::mt19937_64& random, double rollLow, double rollHigh, double scaleLow, double scaleHigh,
                          double shift, bool mayMirror) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Placement placement;
  placement.roll = rollLow + (rollHigh - rollLow) * unit(random);
  // Uniform in the logarithm, so a range of 0.5 to 2 shrinks as often as it enlarges. Both bounds
  // must be positive.
  placement.scale = scaleLow * std::pow(scaleHigh / scaleLow, unit(random));
  placement.shiftX = shift * (2 * unit(random) - 1);
  placement.shiftY = shift * (2 * unit(random) - 1);
  // Without `mayMirror` no number is drawn here, so the same seed then gives different values for
  // everything below.
  placement.mirror = mayMirror && unit(random) < 0.5;
  const double pick = unit(random);
  placement.supersample = pick < 0.5 ? 1 : (pick < 0.8 ? 2 : 4);
  // Most windows vary contrast a little; one in four is shown as a dim, underexposed or washed-out face, whose
  // few grey levels the normalisation stretches with their rounding and noise, as it does for dark and pale skin
  // in poor light.
  if (unit(random) < 0.25) {
    placement.gain = 0.35 + 0.45 * unit(random);
    placement.bias = 70 * (2 * unit(random) - 1);
  } else {
    placement.gain = 0.8 + 0.4 * unit(random);
    placement.bias = 20 * (2 * unit(random) - 1);
  }
  return placement;
}

// Each effect is drawn independently, so several can meet in one window; one that is not drawn
// keeps its default.
Degradation RandomDegradation(std::mt19937_64& random, double toneRange) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Degradation d;
  if (unit(random) < 2.0 / 3) d.noise = 5 * unit(random);
  const double range = std::log(std::max(toneRange, 1.0));
  // Symmetric in the logarithm: a range of 2 gives gammas from 0.5 to 2, and a range of 1 or less
  // gives exactly 1.
  if (unit(random) < 0.5) d.gamma = std::exp(range * (2 * unit(random) - 1));
  if (unit(random) < 0.25) d.blockStep = 4 + static_cast<int>(20 * unit(random));
  // Staying at or below 0.25 leaves the centre pixel at least half the weight in each pass of
  // Blur.
  if (unit(random) < 0.25) d.blur = 0.08 + 0.17 * unit(random);
  return d;
}

namespace {

// Codes each 4 x 4 block of a window through its cosine transform, the step growing with frequency as in
// still-picture coding; a block cut by the window's edge is left as it is.
void CodeBlocks(int step, int side, std::vector<double>& v) {
  double basis[4][4];
  for (int u = 0; u < 4; ++u) {
    for (int x = 0; x < 4; ++x) {
      // These factors make the basis orthonormal, so the same table serves the forward and the
      // inverse transform.
      basis[u][x] = (u == 0 ? 0.5 : std::sqrt(0.5)) * std::cos((2 * x + 1) * u * std::numbers::pi / 8);
    }
  }
  for (int by = 0; by + 4 <= side; by += 4) {
    for (int bx = 0; bx + 4 <= side; bx += 4) {
      double coefficient[4][4] = {};
      for (int u = 0; u < 4; ++u) {
        for (int w = 0; w < 4; ++w) {
          for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) coefficient[w][u] += basis[u][x] * basis[w][y] * v[(by + y) * side + bx + x];
          }
        }
      }
      for (int w = 0; w < 4; ++w) {
        for (int u = 0; u < 4; ++u) {
          // The first coefficient is four times the block's mean, so its fixed step of 2 keeps
          // brightness to half a grey level. With step 8 the others run from 8 at the lowest
          // frequency to 28 at the highest; those below half their step vanish.
          const double q = u + w == 0 ? 2.0 : step * (1 + u + w) / 2.0;
          coefficient[w][u] = q * std::round(coefficient[w][u] / q);
        }
      }
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          double value = 0;
          for (int w = 0; w < 4; ++w) {
            for (int u = 0; u < 4; ++u) value += basis[u][x] * basis[w][y] * coefficient[w][u];
          }
          v[(by + y) * side + bx + x] = value;
        }
      }
    }
  }
}

void Blur(double b, int side, std::vector<double>& v) {
  // The horizontal pass writes to a copy, since blurring in place would feed changed neighbours
  // into the next pixel. Edge pixels stand in for their missing neighbours, and the weights sum to
  // 1, so flat areas keep their level.
  std::vector<double> t(v.size());
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double left = v[y * side + std::max(x - 1, 0)];
      const double right = v[y * side + std::min(x + 1, side - 1)];
      t[y * side + x] = b * (left + right) + (1 - 2 * b) * v[y * side + x];
    }
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double up = t[std::max(y - 1, 0) * side + x];
      const double down = t[std::min(y + 1, side - 1) * side + x];
      v[y * side + x] = b * (up + down) + (1 - 2 * b) * t[y * side + x];
    }
  }
}

}  // namespace

// The order matters: noise goes in first, so the tone curve, block coding and blur act on it as
// part of the picture. Values stay fractional until the single rounding at the end.
void Degrade(const Degradation& degradation, int side, std::mt19937_64& random, uint8_t* pixels) {
  const size_t count = static_cast<size_t>(side) * side;
  std::vector<double> v(pixels, pixels + count);
  if (degradation.noise > 0) {
    std::normal_distribution<double> noise(0.0, degradation.noise);
    // The clamp also protects the tone curve, as a negative value raised to a fractional power is
    // not a number.
    for (double& value : v) value = std::clamp(value + noise(random), 0.0, 255.0);
  }
  if (degradation.gamma != 1) {
    for (double& value : v) value = 255 * std::pow(value / 255, degradation.gamma);
  }
  if (degradation.blockStep > 0) CodeBlocks(degradation.blockStep, side, v);
  if (degradation.blur > 0) Blur(degradation.blur, side, v);
  // Block coding can overshoot the grey range, so values are clamped before the narrowing cast,
  // which would wrap them.
  for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(v[i]), 0L, 255L));
}

}  // namespace portiva::train
