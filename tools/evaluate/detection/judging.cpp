// Measuring the judging split of a training folder.
//
// Still faces: each judged face of train/faces as its picture is, and the frontal ones at the twelve rolls, as
// eval's faces are measured; each judged face of train/small (96 x 96) laid on a judged room stretched to 480 x 360
// at a seeded place and a framing from a fifteenth to a quarter of the long side, so that the small faces are met
// in scenes. Previews: each judged face of train/faces laid on a judged room in each quarter turn and tracked, as
// eval's preview measure places and tracks its faces. False faces: every judged room stretched to 480 x 360, the
// size of eval's rooms (the training rooms are 256 x 256), and every judged negative as it is; each is also
// stretched to the preview frame and tracked for false tracks. Group scenes: the judged faces of train/small four to
// a grey room picture of 424 x 424, as eval's scenes hold several grey faces, searched upright and turned as a whole
// by a seeded roll of up to 45 degrees, so that the capture road's choice of orientation meets them. Every seed and
// room choice follows from file names, so a run does not depend on the order of the folders or on the threads.
//
// For a person to look at, it also writes contact sheets of the still misses of the frontal faces of train/faces,
// of the faces of the rolled group scenes, and of the still detector's false faces on the judged rooms and negatives,
// in the order of the trials, and the still detector's boxes drawn on a fixed choice of judged faces
// (drawn_still_faces.h).
#include "judging.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "composed_pictures.h"
#include "contact_sheet.h"
#include "drawn_still_faces.h"
#include "engine_calls.h"
#include "face_labels.h"
#include "face_matching.h"
#include "judged_trials.h"
#include "picture_folders.h"
#include "preview_trials.h"
#include "still_trials.h"
#include "tools/common/judging_split.h"
#include "tools/common/parallel.h"

namespace portiva::evaluate {
namespace {

using tools::Picture;

constexpr int kStillRoomWidth = 480;  // eval's rooms are photographs of 480 x 360
constexpr int kStillRoomHeight = 360;
constexpr Stage kSceneStage{kStillRoomWidth, kStillRoomHeight, 32.0, 120.0};
constexpr double kLargestYaw = 50;  // degrees: eval's measures show no face turned more
constexpr int kTurns = 4;
// Group scenes: judged faces of train/small in the cells of a 2 x 2 grid about the centre of a judged room, in grey
// as eval's scenes are, upright and turned as a whole by up to kGroupRoll degrees either way. The room is stretched
// to kGroupFrame a side and the scene is its centre, kGroupScene a side, which the frame covers at any turn (its
// half diagonal is under the frame's half side), so no canvas corner shows; the grid's faces lie within the
// scene's half side of the centre, so that they stay in it at any turn too.
constexpr int kGroupSize = 4;
constexpr int kGroupColumns = 2;
constexpr double kGroupRoll = 45;
constexpr int kGroupFrame = 608;
constexpr int kGroupScene = 424;  // under kGroupFrame / sqrt 2, even
constexpr Stage kGroupCell{150, 150, 32.0, 100.0};
constexpr SheetLayout kMissesLayout{64, 12, 120};
// Rooms' false faces first, then negatives'; the committed tables give some 130.
constexpr SheetLayout kFalseFacesLayout{64, 12, 144};

FaceTrial TrialOf(const LabelledFace& face, const char* kind, int variant, bool found, bool oversized) {
  return FaceTrial{face.file, variant, face.group, face.yaw, kind, found ? 1 : 0, oversized ? 1 : 0};
}

// Collects a failure from any worker; the first message is printed.
class Failure {
 public:
  void operator()(const std::string& what, const std::string& why) {
    if (!failed_.exchange(true)) std::fprintf(stderr, "evaluate_detection: %s: %s\n", what.c_str(), why.c_str());
  }
  explicit operator bool() const { return failed_; }

 private:
  std::atomic<bool> failed_{false};
};

// The judged faces of train/faces as they are and, the frontal ones, at every roll: 1 + kRolls slots a face. The
// frontal ones missed as they are go to `misses`.
void TryStillFaces(const std::string& train, const std::vector<LabelledFace>& faces, int threads,
                   std::vector<FaceTrial>* trials, Sheet& misses, Failure& fail) {
  constexpr int kSlots = 1 + kRolls;
  std::vector<FaceTrial> slots(faces.size() * kSlots);
  std::vector<Sheet::Tile> missed(faces.size());
  tools::ParallelFor(static_cast<int>(faces.size()), threads, [&](int k, int) {
    const LabelledFace& face = faces[k];
    Picture picture;
    std::string why;
    if (!tools::LoadPicture(train + "/faces/" + face.file, 3, &picture, &why)) return fail(face.file, why);
    StillOutcome outcome;
    if (!FindStill(picture, face.framing, face.noseX, face.noseY, &outcome, &why)) return fail(face.file, why);
    slots[k * kSlots] = TrialOf(face, "still", 0, outcome.found, outcome.oversized);
    if (std::abs(face.yaw) >= kFrontalYaw) return;
    if (!outcome.found) {
      missed[k] = misses.Cut(picture, face.noseX - face.framing / 2, face.noseY - face.framing / 2, face.framing);
    }
    for (int r = 0; r < kRolls; ++r) {
      Picture turned;
      double nx = 0, ny = 0;
      if (!FindRolled(picture, face, r, &turned, &nx, &ny, &outcome, &why)) return fail(face.file, why);
      slots[k * kSlots + 1 + r] =
          TrialOf(face, "roll", static_cast<int>(kRollDegrees) * r, outcome.found, outcome.oversized);
    }
  });
  for (FaceTrial& t : slots) {
    if (!t.kind.empty()) trials->push_back(std::move(t));
  }
  for (Sheet::Tile& tile : missed) {
    if (!tile.empty()) misses.Add(std::move(tile));
  }
}

// The room a face is laid on: one of the judged rooms, by the face's name and turn.
const std::string& RoomFor(const std::vector<std::string>& rooms, const LabelledFace& face, int turn) {
  return rooms[(tools::NameHash(face.file) + static_cast<uint64_t>(turn)) % rooms.size()];
}

// The judged faces of train/small laid upright on judged rooms and searched as stills.
void TrySceneFaces(const std::string& train, const std::vector<LabelledFace>& faces,
                   const std::vector<std::string>& rooms, int threads, std::vector<FaceTrial>* trials, Failure& fail) {
  std::vector<FaceTrial> slots(faces.size());
  tools::ParallelFor(static_cast<int>(faces.size()), threads, [&](int k, int) {
    const LabelledFace& face = faces[k];
    Picture picture, room;
    std::string why;
    if (!tools::LoadPicture(train + "/small/" + face.file, 3, &picture, &why)) return fail(face.file, why);
    const std::string& roomFile = RoomFor(rooms, face, 0);
    if (!tools::LoadPicture(roomFile, 3, &room, &why)) return fail(roomFile, why);
    Placement where;
    const Picture scene = PlaceFace(room, picture, face, 0, tools::NameHash(face.file), &where, kSceneStage);
    StillOutcome outcome;
    if (!FindStill(scene, where.framing, where.noseX, where.noseY, &outcome, &why)) return fail(face.file, why);
    slots[k] = TrialOf(face, "scene", 0, outcome.found, outcome.oversized);
  });
  trials->insert(trials->end(), slots.begin(), slots.end());
}

// The cell of `frame` at (x, y) as a picture of its own, and back.
Picture CellOf(const Picture& frame, int x, int y, int width, int height) {
  Picture cell;
  cell.width = width;
  cell.height = height;
  cell.channels = 3;
  cell.samples.resize(static_cast<size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    std::copy_n(frame.Row(y + row) + 3 * x, 3 * width, cell.Row(row));
  }
  return cell;
}

void PutCell(const Picture& cell, int x, int y, Picture* frame) {
  for (int row = 0; row < cell.height; ++row) std::copy_n(cell.Row(row), 3 * cell.width, frame->Row(y + row) + 3 * x);
}

// A face of a group scene: where its nose and framing landed.
struct GroupFace {
  const LabelledFace* label = nullptr;
  double framing = 0;
  double noseX = 0;
  double noseY = 0;
};

// The judged faces of train/small, kGroupSize at a time, laid each in its cell of a judged room, the whole in grey;
// searched as it is and turned by a seeded roll. Each face is a trial of each search: "group", and "rolled group"
// with the roll in degrees as its variant; each search is a picture trial of the faces reported that hold no placed
// nose, in the folders "groups" and "rolled groups". The rolled scenes' misses go to `misses` and their false faces
// to `falseFaces`.
void TryGroupScenes(const std::string& train, const std::vector<LabelledFace>& faces,
                    const std::vector<std::string>& rooms, int threads, std::vector<FaceTrial>* trials,
                    std::vector<PictureTrial>* pictureTrials, Sheet& misses, Sheet& falseFaces, Failure& fail) {
  const int groups = (static_cast<int>(faces.size()) + kGroupSize - 1) / kGroupSize;
  std::vector<FaceTrial> slots(static_cast<size_t>(groups) * kGroupSize * 2);
  std::vector<PictureTrial> scenes(static_cast<size_t>(groups) * 2);
  std::vector<std::vector<Sheet::Tile>> missed(groups), wrong(groups);
  tools::ParallelFor(groups, threads, [&](int g, int) {
    const LabelledFace& first = faces[static_cast<size_t>(g) * kGroupSize];
    const uint64_t seed = tools::NameHash(first.file);
    Picture room;
    std::string why;
    const std::string& roomFile = RoomFor(rooms, first, kTurns);  // past the rooms of the previews' turns
    if (!tools::LoadPicture(roomFile, 3, &room, &why)) return fail(roomFile, why);
    Picture frame = tools::Stretched(room, kGroupFrame, kGroupFrame);
    std::vector<GroupFace> placed;
    for (int i = 0; i < kGroupSize && g * kGroupSize + i < static_cast<int>(faces.size()); ++i) {
      const LabelledFace& face = faces[static_cast<size_t>(g) * kGroupSize + i];
      Picture picture;
      if (!tools::LoadPicture(train + "/small/" + face.file, 3, &picture, &why)) return fail(face.file, why);
      const int x = (kGroupFrame - kGroupColumns * kGroupCell.width) / 2 + i % kGroupColumns * kGroupCell.width;
      const int y = (kGroupFrame - kGroupColumns * kGroupCell.height) / 2 + i / kGroupColumns * kGroupCell.height;
      Placement where;
      const Picture cell = CellOf(frame, x, y, kGroupCell.width, kGroupCell.height);
      PutCell(PlaceFace(cell, picture, face, 0, tools::NameHash(face.file) + 1, &where, kGroupCell), x, y, &frame);
      placed.push_back(GroupFace{&face, where.framing, x + where.noseX, y + where.noseY});
    }
    frame = Greyed(frame);
    const double roll = std::round(kGroupRoll * (2.0 * static_cast<double>(seed % 10007) / 10006.0 - 1.0));
    double unused = 0;
    const Picture turnedFrame = Rotate(frame, roll, &unused, &unused);
    const int inset = (kGroupFrame - kGroupScene) / 2;
    const int turnedInset = (turnedFrame.width - kGroupScene) / 2;
    const Picture upright = CellOf(frame, inset, inset, kGroupScene, kGroupScene);
    const Picture rolled = CellOf(turnedFrame, turnedInset, turnedInset, kGroupScene, kGroupScene);
    for (int turned = 0; turned < 2; ++turned) {
      std::vector<Face> got;
      if (!DetectStill(turned ? rolled : upright, &got, &why)) return fail(first.file, why);
      std::vector<bool> holdsANose(got.size(), false);
      for (size_t i = 0; i < placed.size(); ++i) {
        GroupFace at = placed[i];
        if (turned) RotatePoint(frame.width, frame.height, roll, &at.noseX, &at.noseY);
        at.noseX -= turned ? turnedInset : inset;
        at.noseY -= turned ? turnedInset : inset;
        bool found = false, oversized = false;
        for (size_t k = 0; k < got.size(); ++k) {
          found |= Holds(got[k], at.framing, at.noseX, at.noseY);
          oversized |= HoldsOversized(got[k], at.framing, at.noseX, at.noseY);
          if (HoldsNose(got[k], at.noseX, at.noseY)) holdsANose[k] = true;
        }
        if (turned && !found) {
          missed[g].push_back(misses.Cut(rolled, at.noseX - at.framing / 2, at.noseY - at.framing / 2, at.framing));
        }
        slots[(static_cast<size_t>(g) * kGroupSize + i) * 2 + turned] = TrialOf(
            *at.label, turned ? "rolled group" : "group", turned ? static_cast<int>(roll) : 0, found, oversized);
      }
      PictureTrial& scene = scenes[static_cast<size_t>(g) * 2 + turned];
      scene.picture = first.file;
      scene.folder = turned ? "rolled groups" : "groups";
      scene.stillFalseFaces = static_cast<int>(std::count(holdsANose.begin(), holdsANose.end(), false));
      for (size_t k = 0; k < got.size(); ++k) {
        if (turned && !holdsANose[k]) wrong[g].push_back(falseFaces.Cut(rolled, got[k].left, got[k].top, Side(got[k])));
      }
    }
  });
  for (FaceTrial& t : slots) {
    if (!t.kind.empty()) trials->push_back(std::move(t));
  }
  pictureTrials->insert(pictureTrials->end(), scenes.begin(), scenes.end());
  for (std::vector<Sheet::Tile>& of : missed) {
    for (Sheet::Tile& tile : of) misses.Add(std::move(tile));
  }
  for (std::vector<Sheet::Tile>& of : wrong) {
    for (Sheet::Tile& tile : of) falseFaces.Add(std::move(tile));
  }
}

// The judged faces of train/faces laid on judged rooms in each quarter turn and tracked as previews.
void TryPreviewFaces(const std::string& train, const std::vector<LabelledFace>& faces,
                     const std::vector<std::string>& rooms, int threads, std::vector<FaceTrial>* trials,
                     Failure& fail) {
  std::vector<FaceTrial> slots(faces.size() * kTurns);
  tools::ParallelFor(static_cast<int>(slots.size()), threads, [&](int job, int) {
    const LabelledFace& face = faces[job / kTurns];
    const int turn = job % kTurns;
    Picture picture, room, composed;
    std::string why;
    if (!tools::LoadPicture(train + "/faces/" + face.file, 3, &picture, &why)) return fail(face.file, why);
    const std::string& roomFile = RoomFor(rooms, face, turn);
    if (!tools::LoadPicture(roomFile, 3, &room, &why)) return fail(roomFile, why);
    Placement where;
    PreviewOutcome outcome;
    const uint64_t seed = tools::NameHash(face.file) * kTurns + static_cast<uint64_t>(turn);
    if (!TrackPlacedFace(room, picture, face, turn, seed, &composed, &where, &outcome, &why)) {
      return fail(face.file, why);
    }
    slots[job] = TrialOf(face, "preview", 90 * turn, outcome.found, outcome.oversized);
  });
  trials->insert(trials->end(), slots.begin(), slots.end());
}

// Every judged picture searched as a still (rooms at eval's rooms' size, negatives as they are) and tracked. The
// still detector's faces go to `falseFaces`.
void TryPictures(const std::vector<std::string>& pictures, const std::string& folder, int threads,
                 std::vector<PictureTrial>* trials, Sheet& falseFaces, Failure& fail) {
  std::vector<PictureTrial> slots(pictures.size());
  std::vector<std::vector<Sheet::Tile>> tiles(pictures.size());
  tools::ParallelFor(static_cast<int>(pictures.size()), threads, [&](int k, int) {
    Picture picture;
    std::string why;
    if (!tools::LoadPicture(pictures[k], 3, &picture, &why)) return fail(pictures[k], why);
    std::vector<Face> got;
    const bool room = folder == "rooms";
    const Picture searched = room ? tools::Stretched(picture, kStillRoomWidth, kStillRoomHeight) : picture;
    if (!DetectStill(searched, &got, &why)) return fail(pictures[k], why);
    for (const Face& f : got) tiles[k].push_back(falseFaces.Cut(searched, f.left, f.top, Side(f)));
    PictureTrial& t = slots[k];
    t.picture = std::filesystem::path(pictures[k]).filename().string();
    t.folder = folder;
    t.stillFalseFaces = static_cast<int>(got.size());
    int frame = 0;
    const Picture composed = tools::Stretched(picture, kPreviewWidth, kPreviewHeight);
    if (!FirstFalseTrack(composed, tools::NameHash(t.picture), &got, &frame, &why)) return fail(pictures[k], why);
    t.falseTrack = got.empty() ? 0 : 1;
  });
  trials->insert(trials->end(), slots.begin(), slots.end());
  for (std::vector<Sheet::Tile>& of : tiles) {
    for (Sheet::Tile& tile : of) falseFaces.Add(std::move(tile));
  }
}

std::string Summary(const std::vector<Measure>& measures) {
  std::string text = "| measure | judged |\n| --- | --- |\n";
  for (const Measure& m : measures) {
    char line[256];
    std::snprintf(line, sizeof line, "| %s | %.1f%s |\n", m.name.c_str(), m.Figure(), m.percent ? " %" : "");
    text += line;
  }
  return text;
}

}  // namespace

bool JudgedFaces(const std::string& path, LabelTable table, std::vector<LabelledFace>* faces, std::string* error) {
  std::vector<LabelledFace> all;
  if (!ReadFaces(path, table, &all, error)) return false;
  for (const LabelledFace& face : all) {
    if (tools::JudgedFace(face.file) && std::abs(face.yaw) <= kLargestYaw) faces->push_back(face);
  }
  return true;
}

int JudgeSplit(const std::string& train, const std::string& out, int threads) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<LabelledFace> faces, small;
  std::string error;
  if (!JudgedFaces(train + "/faces.csv", LabelTable::kPoints68, &faces, &error) ||
      !JudgedFaces(train + "/small.csv", LabelTable::kFivePoints, &small, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> rooms = PicturesOfSide(train + "/rooms", SplitSide::kJudged);
  const std::vector<std::string> negatives = PicturesOfSide(train + "/negatives", SplitSide::kJudged);
  if (rooms.empty()) {
    std::fprintf(stderr, "evaluate_detection: %s/rooms holds no judged picture\n", train.c_str());
    return 1;
  }
  Failure fail;
  std::vector<FaceTrial> faceTrials;
  std::vector<PictureTrial> pictureTrials;
  Sheet misses("judge_misses", kMissesLayout);
  Sheet falseFaces("judge_false_faces", kFalseFacesLayout);
  Sheet groupMisses("judge_misses_rolled_groups", kMissesLayout);
  Sheet groupFalseFaces("judge_false_faces_rolled_groups", kMissesLayout);
  TryStillFaces(train, faces, threads, &faceTrials, misses, fail);
  if (!fail) TrySceneFaces(train, small, rooms, threads, &faceTrials, fail);
  if (!fail)
    TryGroupScenes(train, small, rooms, threads, &faceTrials, &pictureTrials, groupMisses, groupFalseFaces, fail);
  if (!fail) TryPreviewFaces(train, faces, rooms, threads, &faceTrials, fail);
  if (!fail) TryPictures(rooms, "rooms", threads, &pictureTrials, falseFaces, fail);
  if (!fail) TryPictures(negatives, "negatives", threads, &pictureTrials, falseFaces, fail);
  if (fail) return 1;
  if (!WriteTrials(out, faceTrials, pictureTrials, &error) || !DrawStillFaces(train, faces, out, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return 1;
  }
  misses.Save(out);
  groupMisses.Save(out);
  groupFalseFaces.Save(out);
  falseFaces.Save(out);
  const std::string summary = Summary(JudgedMeasures(faceTrials, pictureTrials));
  std::ofstream(out + "/summary.txt") << summary;
  std::printf(
      "Judged %zu faces of %s/faces and %zu of small, %zu rooms and %zu negatives:\n\n%s\nMeasured in %.0f s.\n",
      faces.size(), train.c_str(), small.size(), rooms.size(), negatives.size(), summary.c_str(),
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return 0;
}

}  // namespace portiva::evaluate
