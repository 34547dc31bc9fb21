// The judging split measured: the tables built into the library put to the still detector and the tracking engine
// on the faces and pictures of a training folder that no table is trained on (tools/common/judging_split.h),
// rendered as eval's measures render theirs, every trial written to a file so that two builds can be compared
// trial by trial (paired_comparison.h).
#pragma once

#include <string>
#include <vector>

#include "face_labels.h"

namespace portiva::evaluate {

// The judged faces of a label table (tools::JudgedFace) whose yaw the measures show (at most 50 degrees), in the
// table's order, appended to `faces`; false with the reason when the table cannot be read.
bool JudgedFaces(const std::string& path, LabelTable table, std::vector<LabelledFace>* faces, std::string* error);

// Measures the split of `train`, writes <out>/judge_faces.csv, judge_pictures.csv and summary.txt and prints the
// summary, and draws judge_misses.png, judge_false_faces.png and judge_still_faces.png; the same library gives the
// same files. 0, or 1 when a picture or call fails.
int JudgeSplit(const std::string& train, const std::string& out, int threads);

}  // namespace portiva::evaluate
