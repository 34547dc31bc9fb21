// Draws the displacement fields of the table-driven (video) reshaping warps and writes them as little-endian i16:
//
//   slim_field.bin  513 x 513: the slim-face field as laid out for orientation 3
//   slim_spans.bin  the column spans [start, end) of the 1025 x 1025 grids built from it: one per row for
//                   orientation 3 (1025 starts, 1025 ends), two per row for orientation 1 (2050 starts, 2050 ends)
//   eye_field.bin   257 x 257: the eye field (horizontal component), then its row spans (257 starts, 257 ends)
//
// The slim field follows the plain analytic profile 32768 x (1 - x^2 - y^2)(0.6 + y / 2) of the still warps, with
// x = (row - 256) / 256 across the face and y = (256 - column) / 256 from forehead to chin, times a window that
// keeps the nose and mouth still and fades before the field's disk ends, so no cheek pulls from beyond the
// region. Every value points away from row 256 and the field never folds at level 100 (a value v moves about
// v / 320 cells). The eye field is 76.8 x g(rho) with g = 1 up to rho = 0.7 and falling linearly to 0 at 1: the
// bubble map at strength 1 in units of 1/256 cell.
//
//   make_reshape_fields OUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSlim = 513;
constexpr int kGrid = 1025;
constexpr int kEye = 257;

double SmoothStep(double a, double b, double v) {
  double t = (v - a) / (b - a);
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return t * t * (3.0 - 2.0 * t);
}

// The cheek window: zero inside an ellipse about the face's centre line (the nose and mouth stay still), rising
// over the cheeks; falling from |x| = 0.6 to 0.96 so that no cheek pulls from beyond the region; cut on the forehead
// side and at the chin's far end. The 0.97 keeps the largest value below 7562.
double CheekWindow(double x, double y) {
  const double inner = (x / 0.59) * (x / 0.59) + (y / 0.4) * (y / 0.4);
  return 0.97 * SmoothStep(0.95, 1.9, inner) * SmoothStep(0.96, 0.6, std::fabs(x)) * SmoothStep(-0.51, -0.15, y) *
         SmoothStep(0.95, 0.5, y);
}

int16_t Round16(double v) { return static_cast<int16_t>(std::lround(v)); }

double SlimProfile(int row, int column) {
  const double x = (row - 256) / 256.0, y = (256 - column) / 256.0;
  const double falloff = 1.0 - x * x - y * y;
  if (falloff <= 0.0 || row == 256) return 0.0;
  return 32768.0 * x * falloff * (0.6 + y / 2.0) * CheekWindow(x, y);
}

// The 1025 x 1025 grid as the library fills it for orientation 3 (G[2i][2j] = S[i][j]) or 1
// (G[1024 - 2j][2i] = S[i][j]): even cells from the field, the cells between by integer halving.
std::vector<int> Grid(const std::vector<int16_t>& s, bool orientation_one) {
  std::vector<int> g(kGrid * kGrid, 0);
  for (int i = 0; i < kSlim; ++i) {
    for (int j = 0; j < kSlim; ++j) {
      if (orientation_one) {
        g[(1024 - 2 * j) * kGrid + 2 * i] = s[i * kSlim + j];
      } else {
        g[2 * i * kGrid + 2 * j] = s[i * kSlim + j];
      }
    }
  }
  const auto even = [&](int i, int j) { return g[2 * i * kGrid + 2 * j]; };
  for (int i = 0; i < 512; ++i) {
    for (int j = 0; j < 512; ++j) {
      g[2 * i * kGrid + 2 * j + 1] = (even(i, j) + even(i, j + 1)) >> 1;
      g[(2 * i + 2) * kGrid + 2 * j + 1] = (even(i + 1, j) + even(i + 1, j + 1)) >> 1;
      const int left = (even(i, j) + even(i + 1, j)) >> 1;
      const int right = (even(i, j + 1) + even(i + 1, j + 1)) >> 1;
      g[(2 * i + 1) * kGrid + 2 * j] = left;
      g[(2 * i + 1) * kGrid + 2 * j + 1] = (left + right) >> 1;
    }
    g[(2 * i + 1) * kGrid + 1024] = (even(i, 512) + even(i + 1, 512)) >> 1;
  }
  return g;
}

template <class Cell>
void Span(Cell cell, int from, int to, int16_t* start, int16_t* end) {
  int first = -1, last = -1;
  for (int col = from; col < to; ++col) {
    if (cell(col) != 0) {
      if (first < 0) first = col;
      last = col;
    }
  }
  *start = static_cast<int16_t>(first < 0 ? 0 : first);
  *end = static_cast<int16_t>(first < 0 ? 0 : last + 1);
}

bool Write(const std::string& path, const std::vector<int16_t>& values) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  for (int16_t v : values) {
    const auto u = static_cast<uint16_t>(v);
    const unsigned char bytes[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
    std::fwrite(bytes, 1, 2, f);
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "make_reshape_fields OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<int16_t> slim(kSlim * kSlim);
  for (int i = 0; i < kSlim; ++i) {
    for (int j = 0; j < kSlim; ++j) slim[i * kSlim + j] = Round16(SlimProfile(i, j));
  }
  std::vector<int16_t> p_start(kGrid), p_end(kGrid), l_start(2 * kGrid), l_end(2 * kGrid);
  const std::vector<int> three = Grid(slim, false), one = Grid(slim, true);
  for (int row = 0; row < kGrid; ++row) {
    const int* r3 = three.data() + row * kGrid;
    const int* r1 = one.data() + row * kGrid;
    Span([&](int col) { return r3[col]; }, 0, kGrid, &p_start[row], &p_end[row]);
    // The two cheeks lie left and right of column 512 (row 256 of the field, which is zero).
    Span([&](int col) { return r1[col]; }, 0, 512, &l_start[2 * row], &l_end[2 * row]);
    Span([&](int col) { return r1[col]; }, 513, kGrid, &l_start[2 * row + 1], &l_end[2 * row + 1]);
  }
  std::vector<int16_t> spans;
  for (const auto* part : {&p_start, &p_end, &l_start, &l_end}) spans.insert(spans.end(), part->begin(), part->end());
  std::vector<int16_t> eye(kEye * kEye), eye_start(kEye), eye_end(kEye);
  for (int row = 0; row < kEye; ++row) {
    for (int col = 0; col < kEye; ++col) {
      const double x = 128 - col, y = 128 - row;
      const double rho = (x * x + y * y) / (128.0 * 128.0);
      const double g = rho <= 0.7 ? 1.0 : (rho < 1.0 ? (1.0 - rho) / 0.3 : 0.0);
      eye[row * kEye + col] = Round16(76.8 * x * g);
    }
    Span([&](int col) { return eye[row * kEye + col]; }, 0, kEye, &eye_start[row], &eye_end[row]);
  }
  eye.insert(eye.end(), eye_start.begin(), eye_start.end());
  eye.insert(eye.end(), eye_end.begin(), eye_end.end());
  if (!Write(dir + "/slim_field.bin", slim) || !Write(dir + "/slim_spans.bin", spans) ||
      !Write(dir + "/eye_field.bin", eye)) {
    std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
