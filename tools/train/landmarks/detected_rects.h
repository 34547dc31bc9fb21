// The still detector's rectangles for labelled faces: each picture searched as a capture is searched, and the
// reported face that holds the labelled nose tip taken as that face's rectangle, as the framework hands it on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/image_io.h"
#include "tools/train/landmarks/face_data.h"

namespace portiva::train {

// A rectangle as the framework hands a detected face to the landmark tracker: x = left, y = top, w = right - left,
// h = bottom - top, with the tracker's orientation code (1 upright, 2 top toward the left edge, 3 toward the right
// edge, 4 upside down).
struct FoundRect {
  std::array<int32_t, 4> rect{};
  int32_t orient = 1;
};

// The still detector's faces of one picture (R, G, B or grey), in the tracker's terms. False when a call fails.
bool FindFaces(const tools::Picture& picture, std::vector<FoundRect>* found);

// The found face that belongs to the labelled points: it holds the nose tip (68-point 30) and its side lies within a
// factor of 1.5 of the stand-in's; of several, the one whose centre lies nearest the stand-in's. -1 when none does.
int MatchFace(const std::vector<FoundRect>& found, const Points68& points);

// How many faces the detector framed, and how many fell back to the stand-in.
struct DetectionTally {
  int found = 0;
  int missed = 0;
  int turned = 0;  // found with an orientation code other than upright; these use the stand-in too
  int found_on_margin = 0;
};

// Fills Face::detected for every face: the upright rectangle the still detector gives for it, or none; and
// Face::detected_on_margin, the same with the picture on a grey margin half its longer side wide. A face that
// fills its picture gets a box cut by the picture's edges; on the margin it gets the box a face with room around
// it gets. Pictures are read in colour from `folder`, with `threads` workers. With a `cache` path the rectangles
// are read from it when it lists every face, and written to it otherwise.
DetectionTally DetectFaces(const std::string& folder, int threads, const std::string& cache, std::vector<Face>* faces);

}  // namespace portiva::train
