// Detection and landmarks measured through the top engine's calls on the labelled evaluation pictures.
#pragma once

#include <string>

namespace portiva::evaluate {

struct RoadOptions {
  std::string data;  // the evaluation folder: faces/, faces.csv, scenes/, scenes.csv, rooms/
  std::string draw;  // where to draw a few faces per group with their rectangles and key points; empty: nowhere
  int threads = 4;
  int limit = 0;           // pictures per set; 0 for all
  int preview_frames = 4;  // frames of one picture a fresh preview stream sees before it is measured
  bool preview = true;     // also measure the preview road
};

// Prints the found faces, false faces and key-point errors of the capture road (and of the preview road) on
// eval/faces, eval/scenes and eval/rooms. Returns the process exit status.
int MeasureRoads(const RoadOptions& options);

}  // namespace portiva::evaluate
