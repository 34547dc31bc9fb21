// Labelled faces of the photograph sets, and the cheek samples that the skin-likelihood table is fitted to and
// measured on. Both the table maker and the skin evaluator read them through here, so train and eval samples are
// taken the same way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/colour.h"
#include "tools/common/image_io.h"
#include "tools/common/labels_csv.h"

namespace portiva::tools::skin {

struct LabelledFace {
  std::string file;
  std::string group;  // the source's label; "portrait" for the portrait sets, which have none
  float yaw = 0, pitch = 0, roll = 0;
  std::array<float, 136> points{};  // 68 (x, y)

  float X(int i) const { return points[2 * i]; }
  float Y(int i) const { return points[2 * i + 1]; }
};

// The faces of a labels table (file, group, yaw, pitch, roll and the 68 points x0, y0 ... x67, y67, by name); false
// with the file, line and what is missing in `error` when the table cannot be read or a row lacks a number.
inline bool ReadFaces(const std::string& csv, std::vector<LabelledFace>* faces, std::string* error) {
  LabelsCsv table;
  if (!table.Read(csv, error)) return false;
  const int file = table.Column("file");
  const int group = table.Column("group");
  for (size_t row = 0; row < table.rows(); ++row) {
    std::string missing;
    LabelledFace f;
    f.file = table.Field(row, file);
    f.group = table.Field(row, group);
    if (f.group.empty()) f.group = "portrait";
    f.yaw = table.Value(row, "yaw", &missing);
    f.pitch = table.Value(row, "pitch", &missing);
    f.roll = table.Value(row, "roll", &missing);
    table.Points68(row, f.points.data(), &missing);
    if (f.file.empty() || !missing.empty()) {
      *error = table.Where(row, f.file.empty() ? "no file" : "no " + missing);
      return false;
    }
    faces->push_back(f);
  }
  return true;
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
