// Pictures composed for the detection measures: a face picture turned about its centre, and a face laid at a seeded
// place and size on a room picture stretched to a frame.
#pragma once

#include <cstdint>

#include "face_labels.h"
#include "tools/common/image_io.h"

namespace portiva::evaluate {

inline constexpr int kPreviewWidth = 640;
inline constexpr int kPreviewHeight = 480;

// The picture turned counter-clockwise on screen by `degrees` about its centre, on a mid-grey canvas that holds it
// whole; the nose moves with it.
tools::Picture Rotate(const tools::Picture& in, double degrees, double* noseX, double* noseY);

// Where Rotate moves the point (x, y) of a picture of width x height.
void RotatePoint(int width, int height, double degrees, double* x, double* y);

// The picture in grey (BT.601), kept as three equal channels.
tools::Picture Greyed(const tools::Picture& rgb);

// The frame a room is stretched to and the framings a face laid on it is drawn from (log-uniform).
struct Stage {
  int width = 0;
  int height = 0;
  double minFraming = 0;
  double maxFraming = 0;
};
// The preview frame: framings from a seventh to about half of the long side, the smallest face the full view finds
// being 20 of its 160 pixels.
inline constexpr Stage kPreviewStage{kPreviewWidth, kPreviewHeight, 88.0, 240.0};

// A face laid on a room picture: where its nose lands and how it is turned.
struct Placement {
  int room = 0;
  int turn = 0;  // quarter turns counter-clockwise
  double framing = 0;
  double noseX = 0;
  double noseY = 0;
};

// Composes the frame: the room stretched to the stage, the face picture scaled to a seeded framing (smaller when
// it would not fit), turned, and laid at a seeded place with feathered edges.
tools::Picture PlaceFace(const tools::Picture& room, const tools::Picture& face, const LabelledFace& label, int turn,
                         uint64_t seed, Placement* where, const Stage& stage = kPreviewStage);

}  // namespace portiva::evaluate
