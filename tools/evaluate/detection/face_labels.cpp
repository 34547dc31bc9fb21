// Reading the face tables and the framing of each face.
#include "face_labels.h"

#include <algorithm>
#include <cmath>

#include "tools/common/labels_csv.h"

namespace portiva::evaluate {
namespace {

// Turns label table rows into LabelledFace records. ReadFaces picks columns by table kind, reduces
// both point layouts to two eye points and a mouth midpoint, and hands these to Framing for the
// window side in picture pixels.
constexpr double kFramingEyeToMouth = 8.7;  // window pixels between the eyes' and the mouth's midpoints

// The side of the training window from eyes and mouth corners: the eye-to-mouth reach across the eye line.
double Framing(double e1x, double e1y, double e2x, double e2y, double mx, double my) {
  const double ex = e2x - e1x;
  const double ey = e2y - e1y;
  // The floors here and on the reach keep the side above zero, since Holds divides by it;
  // coinciding eyes give 20 / 8.7, about 2.3.
  const double d = std::max(std::hypot(ex, ey), 1e-6);
  // The eye line turned a quarter, towards the mouth if eye 1 is the left one in an upright
  // picture: eyes (0, 0) and (40, 0) with mouth (20, 43.5) give reach 43.5 and side 100.
  const double downX = -ey / d;
  const double downY = ex / d;
  const double reach = (mx - 0.5 * (e1x + e2x)) * downX + (my - 0.5 * (e1y + e2y)) * downY;
  return 20.0 * std::max(reach, 1.0) / kFramingEyeToMouth;
}

}  // namespace

bool ReadFaces(const std::string& path, LabelTable kind, std::vector<LabelledFace>* faces, std::string* error) {
  tools::LabelsCsv table;
  if (!table.Read(path, error)) return false;
  for (size_t row = 0; row < table.rows(); ++row) {
    std::string missing;
    const auto at = [&](const std::string& name) {
      double value = 0;
      // Keeps the first failed name and goes on with 0, so one check ends the row.
      if (!table.Number(row, name, &value) && missing.empty()) missing = name;
      return value;
    };
    LabelledFace face;
    face.file = table.Field(row, 0);
    if (kind != LabelTable::kScenes) {
      const std::string& group = table.Field(row, table.Column("group"));
      face.group = group.empty() ? "portraits" : group;
      face.yaw = at("yaw");
    }
    if (kind == LabelTable::kPoints68) {
      face.noseX = at("x30");
      face.noseY = at("y30");
      double e1x = 0, e1y = 0, e2x = 0, e2y = 0;
      for (int i = 0; i < 6; ++i) {
        e1x += at("x" + std::to_string(36 + i)) / 6;
        e1y += at("y" + std::to_string(36 + i)) / 6;
        e2x += at("x" + std::to_string(42 + i)) / 6;
        e2y += at("y" + std::to_string(42 + i)) / 6;
      }
      face.framing = Framing(e1x, e1y, e2x, e2y, 0.5 * (at("x48") + at("x54")), 0.5 * (at("y48") + at("y54")));
    } else {
      if (kind == LabelTable::kScenes) face.due = at("due") != 0;
      face.noseX = at("nose_x");
      face.noseY = at("nose_y");
      face.framing = Framing(at("eye1_x"), at("eye1_y"), at("eye2_x"), at("eye2_y"),
                             0.5 * (at("mouth1_x") + at("mouth2_x")), 0.5 * (at("mouth1_y") + at("mouth2_y")));
    }
    if (!missing.empty()) {
      *error = table.Where(row, "no " + missing);
      // Rows appended before the broken one stay in `faces`.
      return false;
    }
    faces->push_back(face);
  }
  return true;
}

}  // namespace portiva::evaluate
