// Rendering training windows.
#include "sample_render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace portiva::train {
namespace {

int Reflect(int i, int size) {
  if (size == 1) return 0;
  const int period = 2 * size - 2;
  i %= period;
  if (i < 0) i += period;
  return i < size ? i : period - i;
}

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
  const double eyeDistance = std::max(std::hypot(ex, ey), 1e-6);
  double rightX = ex / eyeDistance;
  double rightY = ey / eyeDistance;
  const double downX = -rightY;
  const double downY = rightX;
  const double midX = 0.5 * (face.eye1.x + face.eye2.x);
  const double midY = 0.5 * (face.eye1.y + face.eye2.y);
  const double reach = (face.mouth.x - midX) * downX + (face.mouth.y - midY) * downY;
  const double perPixel = std::max(reach, 1.0) / (kMouthRowInWindow - kEyeRowInWindow) / placement.scale;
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
  toSource(-(kWindowCentreX + placement.shiftX), -(kEyeRowInWindow + placement.shiftY), &ox, &oy);
  map.originX = midX + ox;
  map.originY = midY + oy;
  return map;
}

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
  map.originX = cx - h * map.stepXx - h * map.stepYx;
  map.originY = cy - h * map.stepXy - h * map.stepYy;
  return map;
}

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
          const double sx = map.originX + wx * map.stepXx + wy * map.stepYx - 0.5;
          const double sy = map.originY + wx * map.stepXy + wy * map.stepYy - 0.5;
          total += Bilinear(image, sx, sy, outside);
        }
      }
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
  placement.scale = scaleLow * std::pow(scaleHigh / scaleLow, unit(random));
  placement.shiftX = shift * (2 * unit(random) - 1);
  placement.shiftY = shift * (2 * unit(random) - 1);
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

}  // namespace portiva::train
