// The trials of the judging split: one row for each time a judged face was put to an engine and for each judged
// picture, as evaluate_detection --judge writes them (judge_faces.csv, judge_pictures.csv) and --compare reads them
// back, and the measures of the detection table that both print from them.
#pragma once

#include <string>
#include <vector>

namespace portiva::evaluate {

// A face trial of one kind: "still", the picture of train/faces as it is; "roll", the same turned to one of the
// twelve rolls; "scene", a face of train/small laid on a room; "group" and "rolled group", one of four faces of
// train/small laid on a grey room, upright and turned; "preview", a face of train/faces laid on a room and tracked.
struct FaceTrial {
  std::string item;   // the face's file name in train/faces or train/small
  int variant = 0;    // degrees counter-clockwise: the roll of a "roll" or "rolled group" trial, the quarter turn
                      // of a "preview" one
  std::string group;  // of the labels; "portraits" where they name none
  double yaw = 0;     // degrees, of the labels
  std::string kind;   // "still", "roll", "scene", "group", "rolled group" or "preview"
  int found = 0;      // 1: a reported face held it
  int oversized = 0;  // 1: a reported face held its nose at more than twice its framing
};

struct PictureTrial {
  std::string picture;      // the file name
  std::string folder;       // "rooms", "negatives", or "groups" and "rolled groups" for the group scenes
  int stillFalseFaces = 0;  // the still detector's faces on it (on a group scene, those that hold no face)
  int falseTrack = 0;       // 1: tracked as a preview, it started a track (group scenes are not tracked)
};

// Writes <folder>/judge_faces.csv and <folder>/judge_pictures.csv; false with the reason.
bool WriteTrials(const std::string& folder, const std::vector<FaceTrial>& faces,
                 const std::vector<PictureTrial>& pictures, std::string* error);
// Reads them back; false with the reason.
bool ReadTrials(const std::string& folder, std::vector<FaceTrial>* faces, std::vector<PictureTrial>* pictures,
                std::string* error);

// One figure of the table: a share of face trials in per cent, or a count per 100 pictures. Each trial it counts
// is named by a key that is the same in every run on the split, so that two runs pair up trial by trial.
struct Measure {
  std::string name;
  bool percent = true;  // per cent of trials; else per 100 pictures
  std::vector<std::string> keys;
  std::vector<int> values;

  double Figure() const;
};

// The measures of the judging table, in its order: the still faces and their groups, the rolls, the small faces in
// rooms, the group scenes, the previews, the boxes that hold much more than the face, and the false faces and tracks on
// the pictures.
std::vector<Measure> JudgedMeasures(const std::vector<FaceTrial>& faces, const std::vector<PictureTrial>& pictures);

}  // namespace portiva::evaluate
