// Draws the built-in model blob of the feature masks: five gray templates, each a record of kind, key points, no
// extra words, width, height, format 17 and one plane whose pitch equals its width. Nothing is trained: the eye is
// an almond and the lips two lips round a closed opening, both drawn from their key points.
//
//   make_feature_mask_model feature_mask/tables/builtin_model.bin
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRimPixels = 3.0;  // the soft ramp at a shape's outer edge

struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A bump 0 at u = 0 and 1, 1 at u = peak, shaped by a half sine on either side.
double Bump(double u, double peak) {
  if (u <= 0.0 || u >= 1.0) return 0.0;
  const double g = u < peak ? 0.5 * u / peak : 0.5 + 0.5 * (u - peak) / (1.0 - peak);
  return std::sin(kPi * g);
}

uint8_t Ramp(double inside_by) { return static_cast<uint8_t>(std::clamp(inside_by / kRimPixels, 0.0, 1.0) * 255.0); }

// Corners (x0, y0) and (x2, y2); upper tip (x1, y1) above the corner line, lower tip (x3, y3) below it.
struct Almond {
  double x0, y0, x1, y1, x2, y2, x3, y3;
  double U(double x) const { return (x - x0) / (x2 - x0); }
  double Corner(double x) const { return y0 + (y2 - y0) * U(x); }
  double Upper(double x) const {
    const double u1 = U(x1);
    return Corner(x) - (Corner(x1) - y1) * Bump(U(x), u1);
  }
  double Lower(double x) const {
    const double u3 = U(x3);
    return Corner(x) + (y3 - Corner(x3)) * Bump(U(x), u3);
  }
};

Picture Eye() {
  Picture p{200, 86, std::vector<uint8_t>(200 * 86)};
  const Almond eye{-4, 52, 102, -2, 200, 60, 94, 88};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      p.at(x, y) = Ramp(std::min(py - eye.Upper(px), eye.Lower(px) - py));
    }
  }
  return p;
}

// Two lips round an opening that closes well inside both corners, so that values of 230 and more wall it in.
Picture Lips(int width, int height, double sx, double sy) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  const Almond outer{-2 * sx, 36 * sy, 59 * sx, 4 * sy, 120 * sx, 36 * sy, 59 * sx, 96 * sy};
  constexpr double kOpeningStart = 0.1;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      uint8_t v = Ramp(std::min(py - outer.Upper(px), outer.Lower(px) - py));
      const double u = (outer.U(px) - kOpeningStart) / (1.0 - 2 * kOpeningStart);
      const double bump = Bump(u, (outer.U(59 * sx) - kOpeningStart) / (1.0 - 2 * kOpeningStart));
      const double top = 36 * sy + 4 * sy * bump;
      const double bottom = 36 * sy + 30 * sy * bump;
      if (bump > 0.0 && py > top && py < bottom) v = 0;
      p.at(x, y) = v;
    }
  }
  return p;
}

Picture Disc(int width, int height) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  const double cx = width / 2.0, cy = height / 2.0, r = std::min(cx, cy) * 0.9;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.at(x, y) = Ramp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy));
  }
  return p;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Record(std::vector<uint8_t>& out, uint32_t kind, const std::vector<int>& points, const Picture& p) {
  PutU32(out, kind);
  PutU32(out, static_cast<uint32_t>(points.size() / 2));
  for (const int v : points) PutU32(out, static_cast<uint32_t>(v));
  PutU32(out, 0);  // no extra words
  PutU32(out, static_cast<uint32_t>(p.width));
  PutU32(out, static_cast<uint32_t>(p.height));
  PutU32(out, 17);
  PutU32(out, static_cast<uint32_t>(p.width));
  out.insert(out.end(), p.pixels.begin(), p.pixels.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const std::vector<int> lip_points = {-2, 36, 59, 4, 120, 36, 59, 96, 59, 40, 59, 66};
  std::vector<uint8_t> blob;
  Record(blob, 14, {-4, 52, 102, -2, 200, 60, 94, 88}, Eye());
  Record(blob, 9, {}, Disc(608, 608));
  Record(blob, 8, {25, 170, 231, 170}, Disc(256, 184));
  Record(blob, 10, lip_points, Lips(128, 112, 1.0, 1.0));
  Record(blob, 15, lip_points, Lips(120, 100, 120.0 / 128.0, 100.0 / 112.0));
  if (blob.size() != 460588) {
    std::fprintf(stderr, "blob is %zu bytes, not 460588\n", blob.size());
    return 1;
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(blob.data(), 1, blob.size(), f) != blob.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
