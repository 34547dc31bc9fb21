// The labelled faces the detection measures read, and the training framing each is found against: the 68-point
// tables of whole face pictures (faces.csv), the five-point tables of scenes (scenes.csv, with the faces due to be
// found) and of the small training crops (small.csv).
#pragma once

#include <string>
#include <vector>

namespace portiva::evaluate {

struct LabelledFace {
  std::string file;
  std::string group;
  double yaw = 0;
  double noseX = 0;
  double noseY = 0;
  double framing = 0;  // side of the training window, picture pixels
  bool due = true;
};

// Degrees of yaw: faces turned less are the frontal ones, which the measures count apart and also roll.
inline constexpr double kFrontalYaw = 30;

enum class LabelTable {
  kPoints68,    // file, group, yaw and the 68 points x0, y0 ... x67, y67
  kScenes,      // file, due and the five points eye1_x ... mouth2_y
  kFivePoints,  // file, group, yaw and the five points
};

// Appends every row of the table; false with the broken row in `error`. An empty group reads as "portraits".
bool ReadFaces(const std::string& path, LabelTable table, std::vector<LabelledFace>* faces, std::string* error);

}  // namespace portiva::evaluate
