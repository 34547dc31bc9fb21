// Labelled faces of the photograph sets, and the cheek samples that the skin-likelihood table is fitted to and
// measured on. Both the table maker and the skin evaluator read them through here, so train and eval samples are
// taken the same way.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/colour.h"
#include "tools/common/image_io.h"

namespace portiva::tools::skin {

struct LabelledFace {
  std::string file;
  std::string group;  // the source's label; empty for the portrait sets, which count as one group of their own
  float yaw = 0, pitch = 0, roll = 0;
  std::array<float, 136> points{};  // 68 (x, y)

  float X(int i) const { return points[2 * i]; }
  float Y(int i) const { return points[2 * i + 1]; }
};

inline std::vector<LabelledFace> ReadFaces(const std::string& csv) {
  std::vector<LabelledFace> faces;
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    LabelledFace f;
    std::string field;
    std::getline(s, f.file, ',');
    std::getline(s, f.group, ',');
    if (f.group.empty()) f.group = "portrait";
    std::getline(s, field, ',');
    f.yaw = std::stof(field);
    std::getline(s, field, ',');
    f.pitch = std::stof(field);
    std::getline(s, field, ',');
    f.roll = std::stof(field);
    for (float& v : f.points) {
      std::getline(s, field, ',');
      v = std::stof(field);
    }
    faces.push_back(f);
  }
  return faces;
}

struct YuvSample {
  uint8_t y, u, v;
};

// The two cheek centres: the mean of a contour point at cheek height, the nostril and the lower lid on each side.
inline std::array<std::array<float, 2>, 2> CheekCentres(const LabelledFace& f) {
  return {{{(f.X(2) + f.X(31) + f.X(41)) / 3, (f.Y(2) + f.Y(31) + f.Y(41)) / 3},
           {(f.X(14) + f.X(35) + f.X(46)) / 3, (f.Y(14) + f.Y(35) + f.Y(46)) / 3}}};
}

// The 3 x 3 pixels about each cheek centre, in full-range BT.601 Y, U, V (the library's own conversion).
inline std::vector<YuvSample> CheekSamples(const Picture& rgb, const LabelledFace& f) {
  std::vector<YuvSample> out;
  for (const auto& c : CheekCentres(f)) {
    const int cx = static_cast<int>(c[0]);
    const int cy = static_cast<int>(c[1]);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = cx + dx;
        const int y = cy + dy;
        if (x < 0 || y < 0 || x >= rgb.width || y >= rgb.height) continue;
        const uint8_t* p = rgb.Row(y) + 3 * x;
        const core::Yuv8 q = core::EncodePixel(p[0], p[1], p[2]);
        out.push_back({q.y, q.u, q.v});
      }
    }
  }
  return out;
}

}  // namespace portiva::tools::skin
