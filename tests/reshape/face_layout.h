// A face in the 95-point layout, with the landmarks the reshaping component reads, and the same face turned.
#pragma once

#include <cstdint>
#include <vector>

namespace portiva::reshape::testing {

struct Point {
  int32_t x, y;
};

// An upright face in a 640 x 480 frame: eyes at (250, 220) and (390, 220), mouth corners at (285, 306) and
// (355, 306).
inline std::vector<Point> UprightFace95() {
  std::vector<Point> p(95, Point{320, 260});
  p[39] = {250, 220}, p[57] = {390, 220};                                          // outer eye corners
  p[45] = {292, 220}, p[51] = {348, 220};                                          // inner eye corners
  p[42] = {271, 210}, p[48] = {271, 230}, p[54] = {369, 210}, p[60] = {369, 230};  // eye tops and bottoms
  p[75] = {285, 306}, p[81] = {355, 306};                                          // mouth corners
  p[3] = {200, 270}, p[15] = {440, 270}, p[9] = {320, 390};                        // contour and chin
  p[67] = {298, 282}, p[70] = {342, 282};                                          // nose wings
  return p;
}

inline std::vector<Point> UprightFace4() { return {{250, 220}, {390, 220}, {285, 306}, {355, 306}}; }

// The image points of a face that stands upright in a `w` x `h` frame after the turn of orientation `code`; the
// image is then w x h for codes 1 and 4 and h x w for 2 and 3.
inline std::vector<Point> Turned(const std::vector<Point>& upright, int code, int32_t w, int32_t h) {
  std::vector<Point> out;
  for (const Point& u : upright) {
    switch (code) {
      case 2:
        out.push_back({u.y, w - u.x});
        break;
      case 3:
        out.push_back({h - u.y, u.x});
        break;
      case 4:
        out.push_back({w - u.x, h - u.y});
        break;
      default:
        out.push_back(u);
        break;
    }
  }
  return out;
}

inline std::vector<int32_t> Flat(const std::vector<Point>& points) {
  std::vector<int32_t> flat;
  for (const Point& p : points) flat.push_back(p.x), flat.push_back(p.y);
  return flat;
}

}  // namespace portiva::reshape::testing
