// evaluate_detection: measures face detection on the evaluation photographs through the library's exported calls.
//
//   evaluate_detection --data ../shared/data/eval --out build/evaluate-detection [--check floors.txt]
//
// Stills go through the still detector as the capture road calls it (QFD_*: all four orientations, scale 24), one
// detector per photograph. Previews go through the tracking engine as the preview road calls it (QFT_*: mode 7,
// scale 16, five local frames between full detections) on NV21 640 x 480 frames: a face of eval/faces placed at a
// seeded position and size on a room picture, in each of the four quarter turns, and found when a reported face
// holds it within ten frames; rooms without a face for thirty frames; and the clips of eval/video. A face is found
// when a reported rectangle holds its nose and its side is within a factor of 1.5 of the training framing.
//
// As a diagnostic it also scans the stills with the still detector's five sparse cascades alone (through the
// exported kernels, no grouping, colour or verification): "cascades" counts a face when one window that passes
// every stage holds it.
//
// It prints the table of the detection issue, writes contact sheets of misses and false faces into --out, draws the
// still detector's faces on the large portraits, writes every figure to <out>/figures.txt, and with --check fails
// (exit 3) when a figure falls below the floor that file names.
//
// Candidate tables are compared on the training folder's judging split (tools/common/judging_split.h), never on
// eval/: --judge measures the tables built into the library there, as judging.cpp says, writing one row for each
// trial of a face (judge_faces.csv) and each picture (judge_pictures.csv), the figures (summary.txt) and pictures to
// look at (judge_misses.png, judge_false_faces.png: contact sheets of still misses and false faces;
// judge_still_faces.png: the still detector's boxes on dark, pale and portrait faces); --compare pairs two such runs
// trial by trial, with the trials that went otherwise under each and a sign test:
//
//   cmake --preset release -B build/judge-now                # the committed tables
//   cmake --preset release -B build/judge-candidate -DPORTIVA_DETECTION_TABLES=/work/ckpt/candidate
//   cmake --build build/judge-now -j4 --target evaluate_detection   # and the same for build/judge-candidate
//   E=tools/evaluate/detection/evaluate_detection
//   build/judge-now/$E --judge ../shared/data/train --out ../ckpt/judge-now --threads 4
//   build/judge-candidate/$E --judge ../shared/data/train --out ../ckpt/judge-candidate --threads 4
//   build/judge-now/$E --compare ../ckpt/judge-now ../ckpt/judge-candidate
//
// The trainer's lists of the engines' own false faces come from the training pictures outside the split alone (a
// judged picture is skipped by name; the trainer rejects a list that names one), and --scores-of gives the scores of
// the windows that the engines' cascades pass on the split's pictures and faces:
//
//   build/judge-now/$E --false-faces-of ../shared/data/train/rooms --stretch 480 --out ../ckpt/lists
//   build/judge-now/$E --false-tracks-of ../shared/data/train --out ../ckpt/lists   # preview_false_tracks.csv
//   build/judge-now/$E --scores-of ../shared/data/train --tables face_detect/tables --out ../ckpt/scores
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cascade_scan.h"
#include "composed_pictures.h"
#include "contact_sheet.h"
#include "engine_calls.h"
#include "face_labels.h"
#include "face_matching.h"
#include "judging.h"
#include "paired_comparison.h"
#include "picture_folders.h"
#include "preview_trials.h"
#include "still_trials.h"
#include "tools/common/image_io.h"
#include "tools/common/parallel.h"

namespace portiva::evaluate {
namespace {

using tools::ParallelFor;
using tools::Picture;

constexpr int kVideoWarmUp = 10;         // video frames counted from this one on
constexpr int32_t kUprightOnlyMode = 3;  // the still detector's orientation mode that searches 0 degrees only

// Every `stride`-th face of the list whose yaw is at most 50 degrees: the faces that the measures show.
std::vector<int> ChooseFaces(const std::vector<LabelledFace>& faces, int stride) {
  std::vector<int> chosen;
  for (size_t i = 0; i < faces.size(); i += static_cast<size_t>(stride)) {
    if (std::abs(faces[i].yaw) <= 50) chosen.push_back(static_cast<int>(i));
  }
  return chosen;
}

// Gray view of a picture for the cascade diagnostic.
GrayPicture Gray(const Picture& rgb) {
  const Picture g = tools::ToGray(rgb);
  return GrayPicture{g.width, g.height, g.samples};
}

bool CascadeHolds(const Hit& hit, double framing, double noseX, double noseY) {
  Face f;
  f.left = static_cast<int>(hit.x);
  f.top = static_cast<int>(hit.y);
  f.right = static_cast<int>(hit.x + hit.size) - 1;
  f.bottom = static_cast<int>(hit.y + hit.size) - 1;
  return Holds(f, framing, noseX, noseY);
}

struct Figure {
  std::string key;
  double value = 0;
};
// Whether two reported rectangles are one track's: centres within a quarter of the larger side, sides within 1.3.
bool SameSpot(const Face& a, const Face& b) {
  const double sa = Side(a);
  const double sb = Side(b);
  const double reach = 0.25 * std::max(sa, sb);
  return std::abs((a.left + a.right) - (b.left + b.right)) * 0.5 < reach &&
         std::abs((a.top + a.bottom) - (b.top + b.bottom)) * 0.5 < reach && std::max(sa, sb) < 1.3 * std::min(sa, sb);
}

// The picture as one of the four views the false-track mining tracks: as it is, mirrored, upside down, or both.
Picture MiningView(const Picture& in, int view) {
  Picture out = in;
  for (int y = 0; y < in.height; ++y) {
    const int sy = (view & 2) != 0 ? in.height - 1 - y : y;
    for (int x = 0; x < in.width; ++x) {
      const int sx = ((view & 1) != 0) != ((view & 2) != 0) ? in.width - 1 - x : x;
      std::copy_n(in.Row(sy) + 3 * sx, 3, out.Row(y) + 3 * x);
    }
  }
  return out;
}

// A rectangle reported on a mining view, with its orientation code, in the preview frame of the picture as it is:
// a flip of the rows swaps codes 1 and 4 (upright, upside down), one of the columns 2 and 3 (top at the left and
// at the right edge).
Face FromMiningView(const Face& f, int view) {
  Face g = f;
  if ((view & 2) != 0) {
    g.top = kPreviewHeight - 1 - f.bottom;
    g.bottom = kPreviewHeight - 1 - f.top;
    if (g.code == 1 || g.code == 4) g.code = 5 - g.code;
  }
  if (((view & 1) != 0) != ((view & 2) != 0)) {
    g.left = kPreviewWidth - 1 - f.right;
    g.right = kPreviewWidth - 1 - f.left;
    if (g.code == 2 || g.code == 3) g.code = 5 - g.code;
  }
  return g;
}

// The stages the tracking engine runs of its five cascades: frontal, yaw +60 and -60, roll +30 and -30.
constexpr int kTrackerStages[5] = {15, 13, 13, 12, 12};

// The tracking engine's false tracks on the pictures of train/negatives and train/rooms outside the judging split,
// which the trainer mines (its --tracker-negatives): each, stretched to the preview frame as the rooms are, is
// tracked for kPreviewRoomFrames frames in four views (as it is, mirrored, upside down and both), and every distinct
// face reported is listed in <out>/preview_false_tracks.csv in the frame's pixels of the picture as it is. The
// judged pictures are measured by --judge. 0, or 1 when a call fails.
int ListFalseTracks(const std::string& train, const std::string& out, int threads) {
  std::vector<std::string> mining = PicturesOfSide(train + "/negatives", SplitSide::kMined);
  const std::vector<std::string> rooms = PicturesOfSide(train + "/rooms", SplitSide::kMined);
  mining.insert(mining.end(), rooms.begin(), rooms.end());
  std::atomic<bool> failed{false};
  const auto fail = [&](const std::string& what, const std::string& why) {
    std::fprintf(stderr, "evaluate_detection: %s: %s\n", what.c_str(), why.c_str());
    failed = true;
  };
  constexpr int kViews = 4;
  std::vector<std::vector<Face>> tracks(mining.size() * kViews);
  std::vector<std::pair<int, int>> sizes(mining.size());
  Sheet mined("preview_false_tracks_mined");
  ParallelFor(static_cast<int>(tracks.size()), threads, [&](int job, int) {
    const int k = job / kViews;
    const int view = job % kViews;
    Picture picture;
    std::string why;
    if (!tools::LoadPicture(mining[k], 3, &picture, &why)) return fail(mining[k], why);
    sizes[k] = {picture.width, picture.height};
    const Picture composed = tools::Stretched(MiningView(picture, view), kPreviewWidth, kPreviewHeight);
    std::vector<Face>& list = tracks[job];
    const bool ok = TrackPicture(composed, static_cast<uint64_t>(job) + 7, kPreviewRoomFrames, &why,
                                 [&](int, const std::vector<Face>& got) {
                                   for (const Face& g : got) {
                                     const Face f = FromMiningView(g, view);
                                     bool known = false;
                                     for (const Face& h : list) known |= SameSpot(f, h);
                                     if (known) continue;
                                     list.push_back(f);
                                     if (view == 0) mined.Add(composed, g.left, g.top, Side(g));
                                   }
                                   return false;
                                 });
    if (!ok) fail(mining[k], why);
  });
  if (failed) return 1;
  std::ofstream list(out + "/preview_false_tracks.csv");
  list << "file,width,height,frame_width,frame_height,left,top,right,bottom,code\n";
  size_t total = 0;
  int picturesWithTracks = 0;
  for (size_t k = 0; k < mining.size(); ++k) {
    bool any = false;
    for (int view = 0; view < kViews; ++view) {
      for (const Face& f : tracks[k * kViews + view]) {
        list << std::filesystem::path(mining[k]).filename().string() << ',' << sizes[k].first << ',' << sizes[k].second
             << ',' << kPreviewWidth << ',' << kPreviewHeight << ',' << f.left << ',' << f.top << ',' << f.right << ','
             << f.bottom << ',' << f.code << '\n';
        ++total;
        any = true;
      }
    }
    picturesWithTracks += any ? 1 : 0;
  }
  mined.Save(out);
  std::printf(
      "Mining: %zu false tracks on %d of the %zu pictures of %s/negatives and rooms outside the judging split (four "
      "views each).\n",
      total, picturesWithTracks, mining.size(), train.c_str());
  return 0;
}

// The still detector's faces on the pictures of a folder without faces that lie outside the judging split (the
// judged ones are skipped by name), written as <out>/still_false_faces.csv with a contact sheet: the trainer's
// --detector-negatives, which rejects a list naming a judged picture. With `side` above 0 each picture is stretched
// to side x side first, as the small training rooms must be to meet as many windows as larger photographs do, and
// the list gives that frame's size (frame_width, frame_height) for the trainer to map back. 0, or 1 when a call
// fails.
int ListFalseFaces(const std::string& folder, int side, const std::string& out, int threads) {
  const std::vector<std::string> pictures = PicturesOfSide(folder, SplitSide::kMined);
  std::vector<std::vector<Face>> found(pictures.size());
  std::vector<std::pair<int, int>> sizes(pictures.size());
  std::atomic<bool> failed{false};
  Sheet sheet("still_false_faces_" + std::filesystem::path(folder).filename().string());
  ParallelFor(static_cast<int>(pictures.size()), threads, [&](int k, int) {
    Picture picture;
    std::string why;
    const bool loaded = tools::LoadPicture(pictures[k], 3, &picture, &why);
    sizes[k] = {picture.width, picture.height};
    if (loaded && side > 0) picture = tools::Stretched(picture, side, side);
    if (!loaded || !DetectStill(picture, &found[k], &why)) {
      std::fprintf(stderr, "evaluate_detection: %s: %s\n", pictures[k].c_str(), why.c_str());
      failed = true;
      return;
    }
    for (const Face& f : found[k]) sheet.Add(picture, f.left, f.top, Side(f));
  });
  if (failed) return 1;
  std::ofstream list(out + "/still_false_faces.csv");
  list << (side > 0 ? "file,width,height,frame_width,frame_height,left,top,right,bottom,code\n"
                    : "file,width,height,left,top,right,bottom,code\n");
  std::map<int, int> byCode;
  size_t total = 0;
  for (size_t k = 0; k < pictures.size(); ++k) {
    for (const Face& f : found[k]) {
      list << std::filesystem::path(pictures[k]).filename().string() << ',' << sizes[k].first << ',' << sizes[k].second;
      if (side > 0) list << ',' << side << ',' << side;
      list << ',' << f.left << ',' << f.top << ',' << f.right << ',' << f.bottom << ',' << f.code << '\n';
      ++byCode[f.code];
      ++total;
    }
  }
  sheet.Save(out);
  std::printf("%zu false faces on the %zu pictures of %s outside the judging split: %.1f per 100; by code:", total,
              pictures.size(), folder.c_str(),
              100.0 * static_cast<double>(total) / static_cast<double>(std::max<size_t>(pictures.size(), 1)));
  for (const auto& [c, count] : byCode) std::printf(" %d: %d", c, count);
  std::printf("\n");
  return 0;
}

// ---- Window scores: what the engines' score rules see.
//
// The engines decide with the score of the windows that pass a cascade (the mean over its stages of each stage's
// margin >> 10): a lone tracking window of 116 or more starts a track, a leftover still window above 100 is admitted,
// and a pose window wins a merge over the frontal one only when it scores more than 29 above it. This measures those
// scores on the training folder's judging split only: its pictures of train/negatives and train/rooms, stretched to
// the preview frame, and its faces of train/faces (yaw up to 50) placed on them as the preview measure places its
// faces.

constexpr int kLoneTrackScore = 116;  // a lone tracking window that starts a track
constexpr int kLeftoverScore = 100;   // a leftover still window admitted (above it)
constexpr int kPoseScoreMargin = 29;  // a pose window beats the frontal one by more than this
constexpr int kScoreBins = 64;        // histogram bins; the last holds every score above

// One engine's five cascades as it runs them: frontal, yaw +60 and -60, roll +30 and -30.
struct EngineCascades {
  const char* engine;
  const char* names[5];
  int stages[5];  // 0: every stage of the table
  int threshold;  // the single-window rule's score, and whether reaching it counts (tracker) or passing it (still)
  bool inclusive;
  ScanRules rules;
};

constexpr EngineCascades kScoredEngines[2] = {
    {"tracking",
     {"qfFaceSparseModelTable", "qfFaceSparseModelTableyaw60", "qfFaceSparseModelTableyawn60",
      "qfFaceSparseModelTableRoll30", "qfFaceSparseModelTableRolln30"},
     {kTrackerStages[0], kTrackerStages[1], kTrackerStages[2], kTrackerStages[3], kTrackerStages[4]},
     kLoneTrackScore,
     true,
     // The tracking scan tries the yaw cascades only on windows that the frontal one rejected at its fourth stage or
     // later, the roll cascades at its third or later, and only windows that pass its pre-filter's first test.
     {{}, {0, 3, 3, 2, 2}, true}},
    {"still",
     {"qfSmallFaceSparseModelTable_P365", "qfFaceSparseModelTableyaw60", "qfFaceSparseModelTableyawn60",
      "qfFaceSparseModelTableRoll30_ext", "qfFaceSparseModelTableRolln30_ext"},
     {0, 0, 0, 0, 0},
     kLeftoverScore,
     false,
     // The still scan scores a window over the stages after its three pre-filter stages.
     {{3, 3, 3, 3, 3}, {}}}};

constexpr const char* kKinds[3] = {"frontal", "yaw", "roll"};
int KindOf(int cascade) { return cascade == 0 ? 0 : cascade <= 2 ? 1 : 2; }

bool Strong(const EngineCascades& e, int score) { return e.inclusive ? score >= e.threshold : score > e.threshold; }

struct ScoreTally {
  std::array<std::array<int64_t, kScoreBins>, 3> falseHist{};  // every passing window on face-free pictures
  std::array<std::array<int64_t, kScoreBins>, 3> trueHist{};   // the best window holding each face of its kind
  std::array<int64_t, 3> falseStrong{};
  std::array<int64_t, 3> faces{}, facesFound{}, facesStrong{};
  std::array<std::vector<int>, 3> best;  // best scores of the faces found, for quantiles
  int64_t turnedBoth = 0, turnedPoseWins = 0, frontalBoth = 0, frontalPoseWins = 0;
  int64_t turnedCount = 0, turnedPoseOnly = 0, frontalCount = 0, frontalPoseOnly = 0;
  // The still detector's own answer on the face's picture, as the stills of eval/faces are measured.
  int64_t stillFrontal = 0, stillFrontalFound = 0, stillTurned = 0, stillTurnedFound = 0;
  std::map<std::string, std::array<int64_t, 2>> stillByGroup;  // yaw under 30: faces, found

  // Adds another worker's tally.
  void Add(const ScoreTally& t) {
    for (int kind = 0; kind < 3; ++kind) {
      for (int b = 0; b < kScoreBins; ++b) {
        falseHist[kind][b] += t.falseHist[kind][b];
        trueHist[kind][b] += t.trueHist[kind][b];
      }
      falseStrong[kind] += t.falseStrong[kind];
      faces[kind] += t.faces[kind];
      facesFound[kind] += t.facesFound[kind];
      facesStrong[kind] += t.facesStrong[kind];
      best[kind].insert(best[kind].end(), t.best[kind].begin(), t.best[kind].end());
    }
    int64_t ScoreTally::*const counts[] = {
        &ScoreTally::turnedBoth,        &ScoreTally::turnedPoseWins,  &ScoreTally::frontalBoth,
        &ScoreTally::frontalPoseWins,   &ScoreTally::turnedCount,     &ScoreTally::turnedPoseOnly,
        &ScoreTally::frontalCount,      &ScoreTally::frontalPoseOnly, &ScoreTally::stillFrontal,
        &ScoreTally::stillFrontalFound, &ScoreTally::stillTurned,     &ScoreTally::stillTurnedFound};
    for (const auto count : counts) this->*count += t.*count;
    for (const auto& [group, tally] : t.stillByGroup) {
      stillByGroup[group][0] += tally[0];
      stillByGroup[group][1] += tally[1];
    }
  }
};

// Prints a line of the score report to standard output and to `report`, as printf formats it.
__attribute__((format(printf, 2, 3))) void PrintBoth(std::ofstream& report, const char* format, ...) {
  char line[512];
  va_list values;
  va_start(values, format);
  std::vsnprintf(line, sizeof line, format, values);
  va_end(values);
  std::fputs(line, stdout);
  report << line;
}

int ReportScores(const std::string& train, int binWidth, const std::string& tables, const std::string& out,
                 int threads) {
  const auto ScoreBin = [binWidth](int score) { return std::clamp(score / binWidth, 0, kScoreBins - 1); };
  if (tables.empty()) {
    std::fprintf(stderr, "evaluate_detection: --scores-of needs --tables\n");
    return 1;
  }
  std::vector<std::string> judging = PicturesOfSide(train + "/negatives", SplitSide::kJudged);
  const std::vector<std::string> rooms = PicturesOfSide(train + "/rooms", SplitSide::kJudged);
  judging.insert(judging.end(), rooms.begin(), rooms.end());
  std::vector<LabelledFace> faces;
  std::string error;
  if (!JudgedFaces(train + "/faces.csv", LabelTable::kPoints68, &faces, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return 1;
  }
  if (judging.empty()) {
    std::fprintf(stderr, "evaluate_detection: %s holds no judged picture\n", train.c_str());
    return 1;
  }
  std::vector<std::array<CascadeScanner, 2>> scanners(threads);
  for (auto& pair : scanners) {
    for (int e = 0; e < 2; ++e) {
      const int bases[5] = {-1, -1, 1, -1, 3};
      for (int c = 0; c < 5; ++c) {
        if (!pair[e].Load(tables + "/" + kScoredEngines[e].names[c] + ".bin", bases[c], &error,
                          kScoredEngines[e].stages[c])) {
          std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
          return 1;
        }
      }
    }
  }
  std::vector<std::array<ScoreTally, 2>> tallies(threads);
  std::atomic<bool> failed{false};
  const auto fail = [&](const std::string& what, const std::string& why) {
    std::fprintf(stderr, "evaluate_detection: %s: %s\n", what.c_str(), why.c_str());
    failed = true;
  };
  const std::vector<int> upright = {1};
  const std::vector<int> all = {0, 1, 2, 3, 4};
  // Face-free pictures: every passing window, upright, as the preview frame holds them.
  ParallelFor(static_cast<int>(judging.size()), threads, [&](int k, int worker) {
    Picture picture;
    std::string why;
    if (!tools::LoadPicture(judging[k], 3, &picture, &why)) return fail(judging[k], why);
    const GrayPicture gray = Gray(tools::Stretched(picture, kPreviewWidth, kPreviewHeight));
    for (int e = 0; e < 2; ++e) {
      ScoreTally& t = tallies[worker][e];
      for (const Hit& hit : scanners[worker][e].Scan(gray, all, upright, 20, kScoredEngines[e].rules)) {
        const int kind = KindOf(hit.cascade);
        ++t.falseHist[kind][ScoreBin(hit.score)];
        t.falseStrong[kind] += Strong(kScoredEngines[e], hit.score) ? 1 : 0;
      }
    }
  });
  if (failed) return 1;
  // Placed faces: the best window of each kind that holds the face; rolled faces (the frame turned by 30 degrees)
  // for the roll cascades.
  ParallelFor(static_cast<int>(faces.size()), threads, [&](int k, int worker) {
    const LabelledFace& label = faces[k];
    Picture face, room;
    std::string why;
    if (!tools::LoadPicture(train + "/faces/" + label.file, 3, &face, &why)) return fail(label.file, why);
    const std::string& roomFile = judging[static_cast<size_t>(k) % judging.size()];
    if (!tools::LoadPicture(roomFile, 3, &room, &why)) return fail(roomFile, why);
    Placement where;
    const Picture composed = PlaceFace(room, face, label, 0, static_cast<uint64_t>(k) * 4, &where);
    double rx = where.noseX, ry = where.noseY;
    const int sign = (k % 2 == 0) ? 1 : -1;
    const Picture rolled = Rotate(composed, 30.0 * sign, &rx, &ry);
    const GrayPicture gray = Gray(composed);
    const GrayPicture grayRolled = Gray(rolled);
    const double yaw = std::abs(label.yaw);
    std::vector<Face> still;
    if (!DetectStill(face, &still, &why)) return fail(label.file, why);
    bool stillFound = false;
    for (const Face& f : still) stillFound |= Holds(f, label.framing, label.noseX, label.noseY);
    ScoreTally& stillTally = tallies[worker][1];
    (yaw >= 30 ? stillTally.stillTurned : stillTally.stillFrontal) += 1;
    (yaw >= 30 ? stillTally.stillTurnedFound : stillTally.stillFrontalFound) += stillFound ? 1 : 0;
    if (yaw < 30) {
      std::array<int64_t, 2>& byGroup = stillTally.stillByGroup[label.group];
      byGroup[0] += 1;
      byGroup[1] += stillFound ? 1 : 0;
    }
    for (int e = 0; e < 2; ++e) {
      ScoreTally& t = tallies[worker][e];
      int bestOf[3] = {-1, -1, -1};
      const ScanRules& rules = kScoredEngines[e].rules;
      for (const Hit& hit : scanners[worker][e].Scan(gray, {0, 1, 2}, upright, where.framing / 1.6, rules)) {
        if (CascadeHolds(hit, where.framing, where.noseX, where.noseY)) {
          bestOf[KindOf(hit.cascade)] = std::max(bestOf[KindOf(hit.cascade)], hit.score);
        }
      }
      for (const Hit& hit :
           scanners[worker][e].Scan(grayRolled, {sign > 0 ? 3 : 4}, upright, where.framing / 1.6, rules)) {
        if (CascadeHolds(hit, where.framing, rx, ry)) bestOf[2] = std::max(bestOf[2], hit.score);
      }
      // Which kind each face counts for: near-frontal faces for the frontal and (rolled) roll cascades, faces
      // turned 30 to 50 degrees for the yaw cascades.
      const bool turned = yaw >= 30;
      for (int kind = 0; kind < 3; ++kind) {
        if ((kind == 1) != turned) continue;
        ++t.faces[kind];
        if (bestOf[kind] < 0) continue;
        ++t.facesFound[kind];
        t.facesStrong[kind] += Strong(kScoredEngines[e], bestOf[kind]) ? 1 : 0;
        ++t.trueHist[kind][ScoreBin(bestOf[kind])];
        t.best[kind].push_back(bestOf[kind]);
      }
      const bool poseWins = bestOf[1] >= 0 && (bestOf[0] < 0 || bestOf[1] > bestOf[0] + kPoseScoreMargin);
      if (turned) {
        ++t.turnedCount;
        t.turnedPoseOnly += bestOf[1] >= 0 && bestOf[0] < 0 ? 1 : 0;
        if (bestOf[0] >= 0 && bestOf[1] >= 0) {
          ++t.turnedBoth;
          t.turnedPoseWins += poseWins ? 1 : 0;
        }
      } else if (yaw < 15) {
        ++t.frontalCount;
        t.frontalPoseOnly += bestOf[1] >= 0 && bestOf[0] < 0 ? 1 : 0;
        if (bestOf[0] >= 0 && bestOf[1] >= 0) {
          ++t.frontalBoth;
          t.frontalPoseWins += poseWins ? 1 : 0;
        }
      }
    }
  });
  if (failed) return 1;
  std::ofstream report(out + "/window_scores.txt");
  const auto percent = [](int64_t a, int64_t b) { return b > 0 ? 100.0 * static_cast<double>(a) / b : 0.0; };
  PrintBoth(report,
            "Window scores on the %zu judged pictures of train/negatives and train/rooms and %zu judged faces of "
            "train/faces placed on them, tables of %s\n",
            judging.size(), faces.size(), tables.c_str());
  for (int e = 0; e < 2; ++e) {
    ScoreTally sum;
    for (const auto& pair : tallies) sum.Add(pair[e]);
    const EngineCascades& engine = kScoredEngines[e];
    PrintBoth(report, "\n%s engine (single-window rule: score %s %d)\n", engine.engine, engine.inclusive ? ">=" : ">",
              engine.threshold);
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<int>& best = sum.best[kind];
      std::sort(best.begin(), best.end());
      const auto at = [&](double q) {
        return best.empty() ? 0 : best[std::min(best.size() - 1, static_cast<size_t>(q * best.size()))];
      };
      int64_t falseCount = 0;
      for (int64_t n : sum.falseHist[kind]) falseCount += n;
      PrintBoth(
          report,
          "  %-7s faces %lld: a window holds %.1f %%, the best is strong for %.1f %% (best 10/50/90 %%: %d %d %d); "
          "face-free: %.1f passing windows per 100 pictures, %.2f strong\n",
          kKinds[kind], static_cast<long long>(sum.faces[kind]), percent(sum.facesFound[kind], sum.faces[kind]),
          percent(sum.facesStrong[kind], sum.faces[kind]), at(0.1), at(0.5), at(0.9),
          percent(falseCount, static_cast<int64_t>(judging.size())),
          percent(sum.falseStrong[kind], static_cast<int64_t>(judging.size())));
    }
    PrintBoth(
        report,
        "  pose beats frontal by more than %d: faces turned 30 to 50 %.1f %% of %lld with both (%lld of %lld with the "
        "pose only); faces under 15 %.1f %% of %lld with both (%lld of %lld with the pose only)\n",
        kPoseScoreMargin, percent(sum.turnedPoseWins, sum.turnedBoth), static_cast<long long>(sum.turnedBoth),
        static_cast<long long>(sum.turnedPoseOnly), static_cast<long long>(sum.turnedCount),
        percent(sum.frontalPoseWins, sum.frontalBoth), static_cast<long long>(sum.frontalBoth),
        static_cast<long long>(sum.frontalPoseOnly), static_cast<long long>(sum.frontalCount));
    if (sum.stillFrontal + sum.stillTurned > 0) {
      PrintBoth(
          report,
          "  the still detector on the faces' own pictures: yaw under 30 %.1f %% of %lld, 30 to 50 %.1f %% of %lld\n",
          percent(sum.stillFrontalFound, sum.stillFrontal), static_cast<long long>(sum.stillFrontal),
          percent(sum.stillTurnedFound, sum.stillTurned), static_cast<long long>(sum.stillTurned));
      PrintBoth(report, "  the same, yaw under 30, by group:");
      for (const auto& [group, tally] : sum.stillByGroup) {
        PrintBoth(report, " %s %.1f %% of %lld", group.c_str(), percent(tally[1], tally[0]),
                  static_cast<long long>(tally[0]));
      }
      PrintBoth(report, "\n");
    }
    PrintBoth(report, "  score    false frontal  faces  | false yaw  faces  | false roll  faces\n");
    for (int b = 0; b < kScoreBins; ++b) {
      bool any = false;
      for (int kind = 0; kind < 3; ++kind) any |= sum.falseHist[kind][b] > 0 || sum.trueHist[kind][b] > 0;
      if (!any) continue;
      PrintBoth(report, "  %3d%s %12lld %6lld | %9lld %6lld | %10lld %6lld\n", b * binWidth,
                b == kScoreBins - 1 ? "+  " : "-up", static_cast<long long>(sum.falseHist[0][b]),
                static_cast<long long>(sum.trueHist[0][b]), static_cast<long long>(sum.falseHist[1][b]),
                static_cast<long long>(sum.trueHist[1][b]), static_cast<long long>(sum.falseHist[2][b]),
                static_cast<long long>(sum.trueHist[2][b]));
    }
  }
  return 0;
}

}  // namespace
}  // namespace portiva::evaluate

int main(int argc, char** argv) {
  using namespace portiva::evaluate;
  using portiva::tools::Picture;
  CLI::App app{"Measures face detection on the evaluation photographs through the library's calls"};
  std::string data;
  std::string tables;
  std::string out;
  std::string check;
  int threads = 4;
  int stride = 1;
  bool rolls = true;
  bool video = true;
  app.add_option("--data", data, "the evaluation folder (not for the modes that stop)");
  app.add_option("--out", out, "where contact sheets, drawings and figures.txt go (not with --compare)");
  app.add_option("--tables", tables,
                 "a folder of tables for the cascade-only diagnostic and --scores-of (empty: none)");
  app.add_option("--check", check, "a file of floors: fail when a figure falls below one");
  app.add_option("--threads", threads, "worker threads")->check(CLI::Range(1, 64));
  app.add_option("--stride", stride, "measure every n-th face, scene, room and clip (1: all)")
      ->check(CLI::Range(1, 64));
  app.add_flag("!--no-rolls", rolls, "skip the twelve rolls of the stills");
  app.add_flag("!--no-video", video, "skip eval/video (it needs ffmpeg)");
  std::string falseFacesOf;
  app.add_option("--false-faces-of", falseFacesOf,
                 "list the still detector's faces on this folder of face-free pictures (a part of train/, never "
                 "eval/), skipping those of the judging split, into <out>/still_false_faces.csv, and stop");
  int stretch = 0;
  app.add_option("--stretch", stretch, "with --false-faces-of: each picture stretched to N x N first (0: as it is)")
      ->check(CLI::Range(0, 4096));
  std::string tracksOf;
  app.add_option("--false-tracks-of", tracksOf,
                 "track the pictures of this training folder's negatives/ and rooms/ outside the judging split as "
                 "rooms, list the false tracks into <out>/preview_false_tracks.csv, and stop");
  std::string scoresOf;
  app.add_option("--scores-of", scoresOf,
                 "with --tables: the scores of the windows that pass each engine's cascades on this training "
                 "folder's judged pictures and on its judged faces placed on them, into <out>/window_scores.txt, "
                 "and stop");
  int scoreBin = 8;
  app.add_option("--score-bin", scoreBin, "with --scores-of: the histograms' bin width")->check(CLI::Range(1, 64));
  std::string judge;
  app.add_option("--judge", judge,
                 "measure the library's tables on this training folder's judging split, write every trial into "
                 "<out>/judge_faces.csv and judge_pictures.csv, the figures into <out>/summary.txt and contact "
                 "sheets beside them, and stop");
  std::vector<std::string> compare;
  app.add_option("--compare", compare, "compare two --judge outputs (A_FOLDER B_FOLDER) trial by trial, and stop")
      ->expected(2);
  CLI11_PARSE(app, argc, argv);
  if (compare.size() == 2) return ComparePaired(compare[0], compare[1]);
  const bool stops = !judge.empty() || !falseFacesOf.empty() || !scoresOf.empty() || !tracksOf.empty();
  if (out.empty() || (data.empty() && !stops)) {
    std::fprintf(stderr, "evaluate_detection: --out and --data (or a mode that stops) are needed\n");
    return 1;
  }
  std::error_code code;
  std::filesystem::create_directories(out, code);
  if (!judge.empty()) return JudgeSplit(judge, out, threads);
  if (!falseFacesOf.empty()) return ListFalseFaces(falseFacesOf, stretch, out, threads);
  if (!scoresOf.empty()) return ReportScores(scoresOf, scoreBin, tables, out, threads);
  if (!tracksOf.empty()) return ListFalseTracks(tracksOf, out, threads);
  const auto started = std::chrono::steady_clock::now();
  std::string error;
  std::atomic<bool> failed{false};
  const auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "evaluate_detection: %s\n", why.c_str());
    failed = true;
  };

  // The cascade-only diagnostic.
  std::vector<CascadeScanner> scanners;
  if (!tables.empty()) {
    scanners.resize(threads);
    const char* names[5] = {"qfSmallFaceSparseModelTable_P365", "qfFaceSparseModelTableyaw60",
                            "qfFaceSparseModelTableyawn60", "qfFaceSparseModelTableRoll30_ext",
                            "qfFaceSparseModelTableRolln30_ext"};
    const int bases[5] = {-1, -1, 1, -1, 3};
    for (CascadeScanner& scanner : scanners) {
      for (int i = 0; i < 5; ++i) {
        if (!scanner.Load(tables + "/" + names[i] + ".bin", bases[i], &error)) {
          std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
          return 1;
        }
      }
    }
  }
  const bool diagnose = !scanners.empty();
  const std::vector<int> allCascades = {0, 1, 2, 3, 4};
  const std::vector<int> upright = {1};
  const std::vector<int> turns = {1, 2, 3, 4};

  std::vector<LabelledFace> faces;
  if (!ReadFaces(data + "/faces.csv", LabelTable::kPoints68, &faces, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return 1;
  }
  const std::vector<int> chosen = ChooseFaces(faces, stride);
  const int n = static_cast<int>(chosen.size());

  // ---- Stills: eval/faces upright and at twelve rolls.
  std::vector<int> found(n, 0), noseOnly(n, 0), cascadeFound(n, 0), oversized(n, 0);
  std::vector<std::vector<int>> rollFound(n, std::vector<int>(12, 0));
  std::vector<double> sideRatio(n, 0);
  Sheet stillMisses("still_misses_faces");
  Sheet stillRollMisses("still_misses_rolls");
  ParallelFor(n, threads, [&](int k, int worker) {
    const LabelledFace& face = faces[chosen[k]];
    Picture picture;
    std::string why;
    if (!portiva::tools::LoadPicture(data + "/faces/" + face.file, 3, &picture, &why))
      return fail(face.file + ": " + why);
    StillOutcome outcome;
    if (!FindStill(picture, face.framing, face.noseX, face.noseY, &outcome, &why)) return fail(face.file + ": " + why);
    found[k] = outcome.found ? 1 : 0;
    noseOnly[k] = outcome.noseHeld ? 1 : 0;
    oversized[k] = outcome.oversized ? 1 : 0;
    sideRatio[k] = outcome.noseSide;
    if (!found[k]) {
      stillMisses.Add(picture, face.noseX - face.framing / 2, face.noseY - face.framing / 2, face.framing);
    }
    if (diagnose) {
      for (const Hit& hit : scanners[worker].Scan(Gray(picture), allCascades, upright, face.framing / 1.6)) {
        if (CascadeHolds(hit, face.framing, face.noseX, face.noseY)) cascadeFound[k] = 1;
      }
    }
    if (!rolls || std::abs(face.yaw) >= 30) return;
    for (int r = 0; r < kRolls; ++r) {
      double nx = 0, ny = 0;
      Picture turned;
      if (!FindRolled(picture, face, r, &turned, &nx, &ny, &outcome, &why)) return fail(face.file + ": " + why);
      rollFound[k][r] = outcome.found ? 1 : 0;
      if (!rollFound[k][r] && k % 5 == 0) {
        stillRollMisses.Add(turned, nx - face.framing / 2, ny - face.framing / 2, face.framing);
      }
    }
  });
  if (failed) return 1;

  // ---- Stills: scenes.
  std::vector<LabelledFace> scene;
  if (!ReadFaces(data + "/scenes.csv", LabelTable::kScenes, &scene, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return 1;
  }
  std::map<std::string, std::vector<int>> sceneFaces;
  for (size_t i = 0; i < scene.size(); ++i) sceneFaces[scene[i].file].push_back(static_cast<int>(i));
  std::vector<std::string> sceneFiles;
  int sceneIndex = 0;
  for (const auto& [file, list] : sceneFaces) {
    if (sceneIndex++ % stride == 0) sceneFiles.push_back(file);
  }
  std::vector<int> sceneFound(scene.size(), -1), sceneCascade(scene.size(), 0), sceneNose(scene.size(), 0);
  // Diagnostic: the upright scenes again, searched upright only. What this finds beyond the capture road's search of
  // all four orientations is lost to the orientation that the first face found fixes for the rest of the scan.
  std::vector<int> sceneUprightOnly(scene.size(), 0), sceneUprightOnlyNose(scene.size(), 0);
  std::atomic<int> sceneFalse{0};
  Sheet sceneMisses("still_misses_scenes");
  ParallelFor(static_cast<int>(sceneFiles.size()), threads, [&](int k, int worker) {
    Picture picture;
    std::string why;
    if (!portiva::tools::LoadPicture(data + "/scenes/" + sceneFiles[k], 3, &picture, &why)) {
      return fail(sceneFiles[k] + ": " + why);
    }
    std::vector<Face> got;
    if (!DetectStill(picture, &got, &why)) return fail(sceneFiles[k] + ": " + why);
    std::vector<Hit> hits;
    const bool rolled = sceneFiles[k].rfind("rolled", 0) == 0;
    std::vector<Face> uprightOnly;
    if (diagnose) {
      hits = scanners[worker].Scan(Gray(picture), rolled ? std::vector<int>{0, 3, 4} : allCascades,
                                   rolled ? turns : upright, 20);
      if (!rolled && !DetectStill(picture, &uprightOnly, &why, kUprightOnlyMode)) {
        return fail(sceneFiles[k] + ": " + why);
      }
    }
    for (int i : sceneFaces[sceneFiles[k]]) {
      sceneFound[i] = 0;
      for (const Face& f : got) {
        sceneFound[i] |= Holds(f, scene[i].framing, scene[i].noseX, scene[i].noseY) ? 1 : 0;
        sceneNose[i] |= HoldsNose(f, scene[i].noseX, scene[i].noseY) ? 1 : 0;
      }
      for (const Hit& hit : hits) {
        sceneCascade[i] |= CascadeHolds(hit, scene[i].framing, scene[i].noseX, scene[i].noseY) ? 1 : 0;
      }
      for (const Face& f : uprightOnly) {
        sceneUprightOnly[i] |= Holds(f, scene[i].framing, scene[i].noseX, scene[i].noseY) ? 1 : 0;
        sceneUprightOnlyNose[i] |= HoldsNose(f, scene[i].noseX, scene[i].noseY) ? 1 : 0;
      }
      if (!sceneFound[i] && scene[i].due) {
        sceneMisses.Add(picture, scene[i].noseX - scene[i].framing / 2, scene[i].noseY - scene[i].framing / 2,
                        scene[i].framing);
      }
    }
    // Reported faces that hold no labelled nose, for the record (the scenes' small faces are labelled too).
    for (const Face& f : got) {
      bool any = false;
      for (int i : sceneFaces[sceneFiles[k]]) any |= HoldsNose(f, scene[i].noseX, scene[i].noseY);
      if (!any) ++sceneFalse;
    }
  });
  if (failed) return 1;

  // ---- Stills: rooms.
  const std::vector<std::string> allRooms = ListFolder(data + "/rooms");
  std::vector<std::string> rooms;
  for (size_t i = 0; i < allRooms.size(); i += stride) rooms.push_back(allRooms[i]);
  std::atomic<int> roomFaces{0}, roomWindows{0};
  std::array<std::atomic<int>, 5> roomWindowsByCascade{};
  std::mutex stillLogMutex;
  std::ofstream stillLog(out + "/false_faces_still.txt");
  Sheet roomFalse("still_false_faces_rooms");
  Sheet roomFalseWindows("cascade_false_windows_rooms");
  ParallelFor(static_cast<int>(rooms.size()), threads, [&](int k, int worker) {
    Picture picture;
    std::string why;
    if (!portiva::tools::LoadPicture(rooms[k], 3, &picture, &why)) return fail(rooms[k] + ": " + why);
    std::vector<Face> got;
    if (!DetectStill(picture, &got, &why)) return fail(rooms[k] + ": " + why);
    roomFaces += static_cast<int>(got.size());
    for (const Face& f : got) {
      roomFalse.Add(picture, f.left, f.top, Side(f));
      const std::lock_guard<std::mutex> lock(stillLogMutex);
      stillLog << "still " << std::filesystem::path(rooms[k]).filename().string() << " " << picture.width << "x"
               << picture.height << ": " << f.left << ' ' << f.top << ' ' << f.right << ' ' << f.bottom << " code "
               << f.code << '\n';
    }
    if (diagnose) {
      const std::vector<Hit> hits = scanners[worker].Scan(Gray(picture), allCascades, upright, 20);
      roomWindows += static_cast<int>(hits.size());
      for (const Hit& hit : hits) {
        ++roomWindowsByCascade[hit.cascade];
        roomFalseWindows.Add(picture, hit.x, hit.y, hit.size);
      }
    }
  });
  if (failed) return 1;

  // ---- Previews: faces placed on rooms, four turns each.
  std::vector<std::vector<int>> previewFound(n, std::vector<int>(4, 0));
  std::vector<std::vector<int>> previewCode(n, std::vector<int>(4, 0));
  std::vector<std::vector<int>> previewFrames(n, std::vector<int>(4, 0));
  Sheet previewMisses("preview_misses_faces");
  ParallelFor(n * 4, threads, [&](int job, int) {
    const int k = job / 4;
    const int turn = job % 4;
    const LabelledFace& label = faces[chosen[k]];
    Picture face, room;
    std::string why;
    if (!portiva::tools::LoadPicture(data + "/faces/" + label.file, 3, &face, &why))
      return fail(label.file + ": " + why);
    const std::string& roomFile = allRooms[(static_cast<size_t>(chosen[k]) * 4 + turn) % allRooms.size()];
    if (!portiva::tools::LoadPicture(roomFile, 3, &room, &why)) return fail(roomFile + ": " + why);
    Placement where;
    Picture composed;
    PreviewOutcome outcome;
    const uint64_t seed = static_cast<uint64_t>(chosen[k]) * 4 + turn;
    if (!TrackPlacedFace(room, face, label, turn, seed, &composed, &where, &outcome, &why)) {
      return fail(label.file + ": " + why);
    }
    previewFound[k][turn] = outcome.found ? 1 : 0;
    previewCode[k][turn] = outcome.codeRight ? 1 : 0;
    previewFrames[k][turn] = outcome.frame;
    if (!previewFound[k][turn] && std::abs(label.yaw) < 30) {
      previewMisses.Add(composed, where.noseX - where.framing / 2, where.noseY - where.framing / 2, where.framing);
    }
  });
  if (failed) return 1;

  // ---- Previews: rooms for thirty frames.
  std::atomic<int> falseTracks{0};
  std::mutex logMutex;
  std::ofstream falseLog(out + "/false_faces.txt");
  Sheet previewFalse("preview_false_faces_rooms");
  ParallelFor(static_cast<int>(rooms.size()), threads, [&](int k, int) {
    Picture room;
    std::string why;
    if (!portiva::tools::LoadPicture(rooms[k], 3, &room, &why)) return fail(rooms[k] + ": " + why);
    const Picture composed = portiva::tools::Stretched(room, kPreviewWidth, kPreviewHeight);
    std::vector<Face> got;
    int f = 0;
    if (!FirstFalseTrack(composed, static_cast<uint64_t>(k) + 99, &got, &f, &why)) return fail(rooms[k] + ": " + why);
    if (got.empty()) return;
    ++falseTracks;
    const std::lock_guard<std::mutex> lock(logMutex);
    for (const Face& g : got) {
      previewFalse.Add(composed, g.left, g.top, Side(g));
      falseLog << "preview " << std::filesystem::path(rooms[k]).filename().string() << " frame " << f << ": " << g.left
               << ' ' << g.top << ' ' << g.right << ' ' << g.bottom << " code " << g.code << '\n';
    }
  });
  if (failed) return 1;

  // ---- Previews: the clips of eval/video, decoded to NV21 by ffmpeg.
  int videoFrames = 0, videoWithFace = 0, clipsRead = 0;
  Sheet videoMisses("preview_misses_video");
  if (video) {
    const std::vector<std::string> allClips = ListFolder(data + "/video");
    std::vector<std::string> clips;
    for (size_t i = 0; i < allClips.size(); i += stride) clips.push_back(allClips[i]);
    std::vector<int> clipFrames(clips.size(), 0), clipFaces(clips.size(), 0), clipOk(clips.size(), 0);
    ParallelFor(static_cast<int>(clips.size()), threads, [&](int k, int) {
      const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                                clips[k] + "' 2>/dev/null";
      FILE* pipe = popen(probe.c_str(), "r");
      if (pipe == nullptr) return;
      int width = 0, height = 0;
      const int read = std::fscanf(pipe, "%d,%d", &width, &height);
      pclose(pipe);
      if (read != 2 || width < 2 || height < 2) return;
      width &= ~1;
      height &= ~1;
      const std::string decode = "ffmpeg -v error -i '" + clips[k] + "' -vf crop=" + std::to_string(width) + ":" +
                                 std::to_string(height) + ":0:0 -f rawvideo -pix_fmt nv21 - 2>/dev/null";
      pipe = popen(decode.c_str(), "r");
      if (pipe == nullptr) return;
      PreviewTracker tracker;
      std::string why;
      if (!tracker.Open(width, height, &why)) {
        pclose(pipe);
        return fail(why);
      }
      Nv21Frame frame;
      frame.width = width;
      frame.height = height;
      frame.bytes.resize(static_cast<size_t>(width) * height * 3 / 2);
      std::vector<Face> got;
      int index = 0;
      while (std::fread(frame.bytes.data(), 1, frame.bytes.size(), pipe) == frame.bytes.size()) {
        if (!tracker.Feed(frame, &got, &why)) {
          fail(clips[k] + ": " + why);
          break;
        }
        if (index++ >= kVideoWarmUp) {
          ++clipFrames[k];
          clipFaces[k] += got.empty() ? 0 : 1;
          if (got.empty() && clipFrames[k] % 25 == 1) {
            Picture view;
            view.width = width;
            view.height = height;
            view.channels = 1;
            view.samples.assign(frame.bytes.begin(), frame.bytes.begin() + static_cast<ptrdiff_t>(width) * height);
            videoMisses.Add(view, 0, 0, std::max(width, height) / 1.4);
          }
        }
      }
      pclose(pipe);
      clipOk[k] = index > 0 ? 1 : 0;
    });
    for (size_t k = 0; k < clips.size(); ++k) {
      videoFrames += clipFrames[k];
      videoWithFace += clipFaces[k];
      clipsRead += clipOk[k];
    }
    if (clipsRead == 0 && !clips.empty()) {
      std::fprintf(stderr, "evaluate_detection: no clip of %s/video could be decoded (is ffmpeg installed?)\n",
                   data.c_str());
      return 1;
    }
  }
  if (failed) return 1;

  // ---- The large portraits with the still detector's faces drawn.
  const std::vector<std::string> photos = ListFolder(data + "/photos");
  ParallelFor(static_cast<int>(photos.size()), threads, [&](int k, int) {
    Picture rgb;
    std::string why;
    if (!portiva::tools::LoadPicture(photos[k], 3, &rgb, &why)) return;
    std::vector<Face> got;
    if (!DetectStill(rgb, &got, &why)) return fail(photos[k] + ": " + why);
    const double shrink = std::max(1.0, std::max(rgb.width, rgb.height) / 640.0);
    Picture small =
        portiva::tools::Stretched(rgb, static_cast<int>(rgb.width / shrink), static_cast<int>(rgb.height / shrink));
    const uint8_t green[3] = {0, 255, 0};
    for (const Face& f : got)
      DrawBox(small, f.left / shrink, f.top / shrink, f.right / shrink, f.bottom / shrink, green);
    portiva::tools::SavePicture(out + "/photo_" + std::filesystem::path(photos[k]).stem().string() + ".png", small,
                                &why);
  });
  if (failed) return 1;

  // ---- Tally.
  std::map<std::string, std::array<int, 3>> byGroup;
  int frontalCount = 0, frontalFound = 0, frontalNose = 0, frontalCascade = 0;
  int turnedCount = 0, turnedFound = 0, turnedNose = 0, turnedCascade = 0;
  int rollCount = 0, rollHits = 0;
  int previewFrontal = 0, previewFrontalCount = 0, previewTurned = 0, previewTurnedCount = 0, previewCodes = 0;
  int previewFoundAll = 0;
  std::array<int, 4> previewByTurn{}, previewByTurnCount{};
  std::vector<double> ratios;
  for (int k = 0; k < n; ++k) {
    const LabelledFace& face = faces[chosen[k]];
    const bool frontal = std::abs(face.yaw) < 30;
    if (frontal) {
      ++frontalCount;
      frontalFound += found[k];
      frontalNose += noseOnly[k];
      frontalCascade += cascadeFound[k];
      auto& g = byGroup[face.group];
      ++g[1];
      g[0] += found[k];
      g[2] += noseOnly[k];
      if (rolls) {
        for (int r = 0; r < 12; ++r) {
          ++rollCount;
          rollHits += rollFound[k][r];
        }
      }
    } else {
      ++turnedCount;
      turnedFound += found[k];
      turnedNose += noseOnly[k];
      turnedCascade += cascadeFound[k];
    }
    if (noseOnly[k]) ratios.push_back(sideRatio[k]);
    for (int t = 0; t < 4; ++t) {
      (frontal ? previewFrontalCount : previewTurnedCount) += 1;
      (frontal ? previewFrontal : previewTurned) += previewFound[k][t];
      previewFoundAll += previewFound[k][t];
      previewCodes += previewCode[k][t];
      if (frontal) {
        ++previewByTurnCount[t];
        previewByTurn[t] += previewFound[k][t];
      }
    }
  }
  int uprightDue = 0, uprightFound = 0, rolledDue = 0, rolledFound = 0, uprightCascade = 0, rolledCascade = 0;
  int uprightNose = 0, rolledNose = 0, uprightOnlyFound = 0, uprightOnlyNose = 0;
  for (size_t i = 0; i < scene.size(); ++i) {
    if (!scene[i].due || sceneFound[i] < 0) continue;
    const bool rolled = scene[i].file.rfind("rolled", 0) == 0;
    uprightOnlyFound += sceneUprightOnly[i];
    uprightOnlyNose += sceneUprightOnlyNose[i];
    (rolled ? rolledDue : uprightDue) += 1;
    (rolled ? rolledFound : uprightFound) += sceneFound[i];
    (rolled ? rolledCascade : uprightCascade) += sceneCascade[i];
    (rolled ? rolledNose : uprightNose) += sceneNose[i];
  }
  std::sort(ratios.begin(), ratios.end());
  const auto percent = [](int a, int b) { return b > 0 ? 100.0 * a / b : 0.0; };
  double bestGroup = 0, worstGroup = 100;
  for (const auto& [group, counts] : byGroup) {
    bestGroup = std::max(bestGroup, percent(counts[0], counts[1]));
    worstGroup = std::min(worstGroup, percent(counts[0], counts[1]));
  }
  const double roomCount = std::max<double>(static_cast<double>(rooms.size()), 1);

  const auto cascades = [&](int a, int b) {
    if (!diagnose) return std::string("");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", percent(a, b));
    return std::string(text);
  };
  std::printf(
      "| measure | reached | reach | nose held, any size | cascades alone |\n| --- | --- | --- | --- | --- |\n");
  std::printf("| still, eval/faces, yaw under 30 (%d) | %.1f %% | 97 %% | %.1f %% | %s |\n", frontalCount,
              percent(frontalFound, frontalCount), percent(frontalNose, frontalCount),
              cascades(frontalCascade, frontalCount).c_str());
  for (const auto& [group, counts] : byGroup) {
    std::printf("| - group %s (%d) | %.1f %% | best %.1f - 3 | %.1f %% | |\n", group.c_str(), counts[1],
                percent(counts[0], counts[1]), bestGroup, percent(counts[2], counts[1]));
  }
  std::printf("| still, yaw 30 to 50 (%d) | %.1f %% | 88 %% | %.1f %% | %s |\n", turnedCount,
              percent(turnedFound, turnedCount), percent(turnedNose, turnedCount),
              cascades(turnedCascade, turnedCount).c_str());
  if (rolls) {
    std::printf("| still, the same faces at each of the 12 rolls, code right or one step off | %.1f %% | 94 %% | | |\n",
                percent(rollHits, rollCount));
  }
  std::printf("| still, due faces of eval/scenes, upright (%d) | %.1f %% | 90 %% | %.1f %% | %s |\n", uprightDue,
              percent(uprightFound, uprightDue), percent(uprightNose, uprightDue),
              cascades(uprightCascade, uprightDue).c_str());
  std::printf("| still, due faces of eval/scenes, rolled (%d) | %.1f %% | 85 %% | %.1f %% | %s |\n", rolledDue,
              percent(rolledFound, rolledDue), percent(rolledNose, rolledDue),
              cascades(rolledCascade, rolledDue).c_str());
  std::printf("| still, false faces per 100 of eval/rooms (%zu) | %.1f | at most 2 | | %s |\n", rooms.size(),
              100.0 * roomFaces / roomCount,
              diagnose ? (std::to_string(static_cast<int>(100.0 * roomWindows / roomCount)) + " windows").c_str() : "");
  std::printf("| preview, found within %d frames, all four turns, yaw under 30 (%d) | %.1f %% | 96 %% | | |\n",
              kPreviewFrames, previewFrontalCount, percent(previewFrontal, previewFrontalCount));
  std::printf("| - turns 0, 90, 180, 270 | %.1f, %.1f, %.1f, %.1f %% | | | |\n",
              percent(previewByTurn[0], previewByTurnCount[0]), percent(previewByTurn[1], previewByTurnCount[1]),
              percent(previewByTurn[2], previewByTurnCount[2]), percent(previewByTurn[3], previewByTurnCount[3]));
  std::printf("| preview, yaw 30 to 50 (%d) | %.1f %% | 85 %% | | |\n", previewTurnedCount,
              percent(previewTurned, previewTurnedCount));
  std::printf("| preview, rooms that start a false track in %d frames, per 100 (%zu) | %.1f | at most 1 | | |\n",
              kPreviewRoomFrames, rooms.size(), 100.0 * falseTracks / roomCount);
  if (video) {
    std::printf("| preview, frames of eval/video with the face, after the tenth (%d) | %.1f %% | 99 %% | | |\n",
                videoFrames, percent(videoWithFace, videoFrames));
  }
  std::printf("\nStill faces that hold the nose: rectangle side / framing, median %.2f (10 %% %.2f, 90 %% %.2f).\n",
              ratios.empty() ? 0 : ratios[ratios.size() / 2], ratios.empty() ? 0 : ratios[ratios.size() / 10],
              ratios.empty() ? 0 : ratios[ratios.size() * 9 / 10]);
  std::printf("Still faces held by a box over twice their height: %d of %d.\n",
              static_cast<int>(std::count(oversized.begin(), oversized.end(), 1)), n);
  std::printf("Preview faces found with the right orientation code: %.1f %% of those found.\n",
              percent(previewCodes, previewFoundAll));
  std::printf("Scenes: %d reported faces hold no labelled nose.\n", sceneFalse.load());
  if (diagnose) {
    std::printf("Upright scenes searched upright only (orientation mode 3): %.1f %% found, %.1f %% nose held.\n",
                percent(uprightOnlyFound, uprightDue), percent(uprightOnlyNose, uprightDue));
    std::printf(
        "Cascade windows per 100 rooms: frontal %.0f, yaw %.0f, yaw mirrored %.0f, roll %.0f, roll mirrored %.0f.\n",
        100.0 * roomWindowsByCascade[0] / roomCount, 100.0 * roomWindowsByCascade[1] / roomCount,
        100.0 * roomWindowsByCascade[2] / roomCount, 100.0 * roomWindowsByCascade[3] / roomCount,
        100.0 * roomWindowsByCascade[4] / roomCount);
  }
  std::printf("Measured in %.0f s.\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  for (const Sheet* sheet : {&stillMisses, &stillRollMisses, &sceneMisses, &roomFalse, &roomFalseWindows,
                             &previewMisses, &previewFalse, &videoMisses}) {
    if (sheet->size() > 0) sheet->Save(out);
  }

  std::vector<Figure> figures = {
      {"still_frontal", percent(frontalFound, frontalCount)},
      {"still_worst_group", worstGroup},
      {"still_group_gap", bestGroup - worstGroup},
      {"still_yaw", percent(turnedFound, turnedCount)},
      {"scenes_upright", percent(uprightFound, uprightDue)},
      {"scenes_rolled", percent(rolledFound, rolledDue)},
      {"rooms_false_faces_per_100", 100.0 * roomFaces / roomCount},
      {"preview_frontal", percent(previewFrontal, previewFrontalCount)},
      {"preview_yaw", percent(previewTurned, previewTurnedCount)},
      {"preview_false_tracks_per_100", 100.0 * falseTracks / roomCount},
  };
  if (rolls) figures.push_back({"still_rolls", percent(rollHits, rollCount)});
  if (video) figures.push_back({"video_frames", percent(videoWithFace, videoFrames)});
  {
    std::ofstream file(out + "/figures.txt");
    for (const Figure& f : figures) file << f.key << ' ' << f.value << '\n';
  }
  if (check.empty()) return 0;
  // Floors: "name >= value" or "name <= value" a line; # starts a comment. A figure that was not measured is skipped.
  std::ifstream floors(check);
  if (!floors) {
    std::fprintf(stderr, "evaluate_detection: cannot open %s\n", check.c_str());
    return 1;
  }
  int broken = 0;
  std::string line;
  while (std::getline(floors, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, op;
    double bound = 0;
    if (!(fields >> key >> op >> bound) || (op != ">=" && op != "<=")) {
      std::fprintf(stderr, "evaluate_detection: %s: cannot read \"%s\"\n", check.c_str(), line.c_str());
      return 1;
    }
    const auto it = std::find_if(figures.begin(), figures.end(), [&](const Figure& f) { return f.key == key; });
    if (it == figures.end()) continue;
    const bool ok = op == ">=" ? it->value >= bound : it->value <= bound;
    if (!ok) {
      std::fprintf(stderr, "evaluate_detection: %s is %.2f, the floor is %s %.2f\n", key.c_str(), it->value, op.c_str(),
                   bound);
      ++broken;
    }
  }
  return broken > 0 ? 3 : 0;
}
