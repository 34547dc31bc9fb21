// The capture road finds faces with the still detector and a temporary landmark tracker on every call; the preview
// road tracks a stream, so each picture is shown to a fresh stream for a few frames and the last frame counts.
#include "roads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "frames.h"
#include "portiva/beauty_engine.h"
#include "tools/common/image_io.h"
#include "tools/common/labels_csv.h"
#include "tools/common/parallel.h"
#include "tools/train/landmarks/face_data.h"

namespace portiva::evaluate {
namespace {

using tools::ParallelFor;

// Measures face finding and key-point accuracy against labelled pictures, by running them through
// the engine and comparing what comes back. MeasureRoads reads both label tables, then calls
// MeasureSet for each road and set. MeasureSet groups the labels by file and runs the pictures in
// parallel, each result going into its own slot; scoring and drawing start after the workers end,
// so Score can add to one SetReport without a lock. RunRoad makes the timed engine call for both
// roads. The capture road keeps one engine per worker, while RunPreview opens and closes one per
// picture so that no picture inherits another's tracking.
constexpr int kKeyPoints = 25;
// Also the size of RunRoad's arrays and the limit requested in MeasuringParameters, so the engine
// is not asked for more faces than there is room for.
constexpr int kMaxFaces = QDE_MAX_RESULT_FACES;
// A found rectangle must hold the labelled nose and be this many eye distances wide (outer eye corners for the
// faces, eye centres for the scenes, whose eyes are closer).
constexpr double kMinWidthEyes = 0.6;
constexpr double kMaxWidthEyes = 4.0;
// Scenes label eye centres only. Scaling brings them to the unit of the faces set, so one pair of
// width limits serves both: centres 40 pixels apart count as 50.
constexpr double kSceneEyeToCorner = 1.25;  // outer corner distance per eye-centre distance, near-frontal

// One labelled face, in picture pixels. A picture with several faces has several labels with the
// same file name. truth25 stays empty for scenes, so Error must not be called on them.
struct Label {
  std::string file;
  std::string group;  // faces: the ancestry group, "portrait" when empty; scenes: "upright" or "rolled"
  double yaw = 0;
  double nose_x = 0, nose_y = 0;
  double eyes = 0;  // outer eye corner distance
  // A face that is not due may still claim a rectangle in Score, but it enters no tally, whether
  // found or missed.
  bool due = true;
  std::vector<float> truth25;  // faces only
};

// The engine writes straight into `points` through the pointers RunRoad hands it. A point_count of
// 0 means a rectangle without usable key points.
struct Found {
  Box box;
  int32_t points[2 * kKeyPoints] = {};
  int point_count = 0;
};

// A nonzero code marks a failed call. The tool itself sets -1 when a picture cannot be loaded or a
// preview engine cannot start.
struct PictureResult {
  std::vector<Found> faces;
  int code = 0;
  double ms = 0;
};

// Reads faces.csv (68 points) or scenes.csv (eyes, nose, mouth).
bool ReadLabels(const std::string& path, bool scenes, std::vector<Label>* labels, std::string* error) {
  tools::LabelsCsv table;
  if (!table.Read(path, error)) return false;
  for (size_t row = 0; row < table.rows(); ++row) {
    // A missing column or field counts 0.
    const auto at = [&](const std::string& name) {
      double value = 0;
      return table.Number(row, name, &value) ? value : 0.0;
    };
    Label label;
    label.file = table.Field(row, 0);
    if (scenes) {
      // rfind with position 0 tests only the start of the name: "rolled_1.png" is rolled,
      // "unrolled.png" is upright.
      label.group = label.file.rfind("rolled", 0) == 0 ? "rolled" : "upright";
      label.due = at("due") != 0;
      label.nose_x = at("nose_x");
      label.nose_y = at("nose_y");
      label.eyes = kSceneEyeToCorner * std::hypot(at("eye2_x") - at("eye1_x"), at("eye2_y") - at("eye1_y"));
    } else {
      const std::string& group = table.Field(row, table.Column("group"));
      label.group = group.empty() ? "portrait" : group;
      label.yaw = at("yaw");
      train::Points68 p{};
      for (int i = 0; i < 68; ++i) {
        p[2 * i] = static_cast<float>(at("x" + std::to_string(i)));
        p[2 * i + 1] = static_cast<float>(at("y" + std::to_string(i)));
      }
      // Point i sits at 2i and 2i + 1, so 60 is the nose tip (point 30), and 72 and 90 are the
      // outer eye corners (points 36 and 45).
      label.nose_x = p[60];
      label.nose_y = p[61];
      label.eyes = std::hypot(p[72] - p[90], p[73] - p[91]);
      // Reduces the label to the 25-point order of the engine's output, since Error compares the
      // two index by index.
      label.truth25 = train::To25(p);
    }
    labels->push_back(label);
  }
  return true;
}

// With the error code passed in, a folder that cannot be opened gives an empty list instead of an
// exception. Directory order is unspecified, hence the sort.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    files.push_back(entry.path().filename());
  }
  std::sort(files.begin(), files.end());
  return files;
}

QDE_PARAMETERS MeasuringParameters() {
  // Larger eyes at level 0: the road runs whole, the picture is only copied.
  QDE_PARAMETERS p{};
  p.lFeatureMask = QDE_FEATURE_EYES;
  p.lMaxPreviewFaces = kMaxFaces;
  p.lMaxCaptureFaces = kMaxFaces;
  return p;
}

// One call of the road on `frame`: the faces of the result record with their key points.
PictureResult RunRoad(QDE_HANDLE engine, Nv21& frame, bool capture) {
  PictureResult out;
  // The output gets a buffer of its own with the same size and layout, so `frame` keeps the
  // original picture and RunPreview can show it again.
  Nv21 copy = frame;
  QDE_PROCESS_RESULT result{};
  result.stOutput = copy.View();
  Found found[kMaxFaces];
  QNV_POINTS key_points[kMaxFaces];
  // Each record points into its own Found, so the key points need no copying after the call. The
  // count starts at 0 in case the call leaves it alone.
  for (int i = 0; i < kMaxFaces; ++i) key_points[i] = {found[i].points, 0};
  const QSVL_OFFSCREEN source = frame.View();
  // The clock covers the engine call alone, not the buffer copy above or the unpacking below.
  const auto start = std::chrono::steady_clock::now();
  out.code = capture ? QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &source, &result, key_points)
                     : QuorvelDetectEngine_ProcessOutPoint(engine, &source, &result, key_points);
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The count is capped at the array size. The result starts zeroed, so a call that fails before
  // filling it yields no faces.
  for (int i = 0; i < std::min(result.lFaceNum, kMaxFaces); ++i) {
    const int32_t* r = result.rcFace[i];
    found[i].box = {r[0], r[1], r[2], r[3]};
    // A face whose landmark search failed keeps the count with every point at (0, 0): it has no key points.
    const bool lost = std::all_of(found[i].points, found[i].points + 2 * kKeyPoints, [](int32_t v) { return v == 0; });
    found[i].point_count = lost ? 0 : key_points[i].lPtNum;
    out.faces.push_back(found[i]);
  }
  return out;
}

// The preview road on a fresh stream that sees the picture `frames` times.
PictureResult RunPreview(Nv21& frame, int frames) {
  QDE_HANDLE engine = nullptr;
  const QDE_PARAMETERS p = MeasuringParameters();
  PictureResult out;
  if (QuorvelDetectEngine_Init(&engine, &p) != 0) {
    out.code = -1;
    return out;
  }
  double ms = 0;
  for (int t = 0; t < frames; ++t) {
    // The faces and the code are those of the last frame, while the times are summed apart because
    // `out` is replaced on each pass.
    out = RunRoad(engine, frame, false);
    ms += out.ms;
  }
  // Mean time per frame: 20, 10, 10 and 10 ms give 12.5 ms. `frames` must be at least 1, as it is
  // the divisor.
  out.ms = ms / frames;
  QuorvelDetectEngine_UnInit(engine);
  return out;
}

// Mean distance over the points first to last, both included, in per cent of `eyes`. Points that
// are each 3 pixels off with eyes 60 pixels apart give 5. `eyes` must not be 0.
double Error(const int32_t* found, const std::vector<float>& truth, int first, int last, double eyes) {
  double sum = 0;
  for (int i = first; i <= last; ++i) {
    sum += std::hypot(found[2 * i] - truth[2 * i], found[2 * i + 1] - truth[2 * i + 1]);
  }
  return 100.0 * sum / (last - first + 1) / eyes;
}

// For the faces set, found equals measured plus lost; for scenes both of those stay 0 and Print
// leaves the error columns out. inner and contour are sums, turned into means only when printed.
struct Tally {
  int labelled = 0, found = 0, measured = 0, inner_above8 = 0, lost = 0;
  double inner = 0, contour = 0;
  void Print(const char* name) const {
    // Skipping an empty tally also keeps the division by `labelled` below away from zero.
    if (labelled == 0) return;
    std::printf("  %-18s %5d faces  found %5.1f %%", name, labelled, 100.0 * found / labelled);
    if (measured > 0) {
      std::printf("  inner %5.2f  contour %5.2f  inner above 8: %4.1f %%", inner / measured, contour / measured,
                  100.0 * inner_above8 / measured);
    }
    if (lost > 0) std::printf("  found without key points: %4.1f %%", 100.0 * lost / found);
    std::printf("\n");
  }
};

// A due label is added to `all` and to its group, and in the faces set also to exactly one yaw
// band, so the three bands add up to `all` there.
struct SetReport {
  std::map<std::string, Tally> groups;
  Tally all, frontal, half, profile;
  int false_faces = 0, pictures = 0, failed_calls = 0;
  double ms = 0;
};

// Borders count as inside. With eyes 100 pixels apart, widths from 60 to 400 pass, which rejects
// rectangles that hold the nose but are far off in size.
bool Holds(const Found& f, const Label& l) {
  const double w = f.box.Width();
  return l.nose_x >= f.box.left && l.nose_x <= f.box.right && l.nose_y >= f.box.top && l.nose_y <= f.box.bottom &&
         w >= kMinWidthEyes * l.eyes && w <= kMaxWidthEyes * l.eyes;
}

// Matches the labels of one picture with its found faces and adds them up.
void Score(const std::vector<const Label*>& labels, const PictureResult& result, bool faces, SetReport* report) {
  // One rectangle can answer only one label, so two labels close together cannot both be credited
  // with the same found face.
  std::vector<bool> used(result.faces.size(), false);
  // Labels are served in table order, and each takes the nearest rectangle still free; an earlier
  // choice is not revisited.
  for (const Label* l : labels) {
    int best = -1;
    double best_distance = 1e18;
    for (size_t k = 0; k < result.faces.size(); ++k) {
      const Found& f = result.faces[k];
      if (used[k] || !Holds(f, *l)) continue;
      const double d =
          std::hypot(0.5 * (f.box.left + f.box.right) - l->nose_x, 0.5 * (f.box.top + f.box.bottom) - l->nose_y);
      if (d < best_distance) best_distance = d, best = static_cast<int>(k);
    }
    // Marked before the `due` test, so a face that is not due keeps its rectangle from being
    // offered to a later label.
    if (best >= 0) used[best] = true;
    if (!l->due) continue;
    const double yaw = std::fabs(l->yaw);
    std::vector<Tally*> tallies = {&report->all, &report->groups[l->group]};
    // The sign of the yaw is dropped, and both 30 and 50 fall into the middle band: -35 counts as
    // half, 51 as profile.
    if (faces) tallies.push_back(yaw < 30 ? &report->frontal : yaw <= 50 ? &report->half : &report->profile);
    for (Tally* t : tallies) {
      ++t->labelled;
      if (best < 0) continue;
      ++t->found;
      const Found& f = result.faces[best];
      if (!faces) continue;
      // The face still counts as found, but with no key points there is no error to average, so it
      // stays out of `measured`.
      if (f.point_count != kKeyPoints) {
        ++t->lost;
        continue;
      }
      // Points 9 to 24 are the inner ones and 0 to 8 the contour. Draw colours its dots by the
      // same split at 9.
      const double inner = Error(f.points, l->truth25, 9, 24, l->eyes);
      ++t->measured;
      t->inner += inner;
      t->contour += Error(f.points, l->truth25, 0, 8, l->eyes);
      t->inner_above8 += inner > 8 ? 1 : 0;
    }
  }
  for (size_t k = 0; k < result.faces.size(); ++k) {
    if (used[k]) continue;
    // A face that holds a labelled nose (a small one, not due) is not false.
    bool labelled = false;
    for (const Label* l : labels) {
      const Box& b = result.faces[k].box;
      labelled =
          labelled || (l->nose_x >= b.left && l->nose_x <= b.right && l->nose_y >= b.top && l->nose_y <= b.bottom);
    }
    // Pictures from rooms carry no labels, so any face found in them ends up here.
    if (!labelled) ++report->false_faces;
  }
  ++report->pictures;
  report->ms += result.ms;
  report->failed_calls += result.code != 0 ? 1 : 0;
}

void Draw(const std::string& path, const PictureResult& result, const std::string& out) {
  tools::Picture picture;
  std::string error;
  if (!tools::LoadPicture(path, 3, &picture, &error)) return;
  const uint8_t box[3] = {255, 60, 60}, contour[3] = {255, 220, 0}, inner[3] = {0, 255, 120};
  for (const Found& f : result.faces) {
    DrawBox(&picture, f.box, box, 1);
    for (int k = 0; k < f.point_count; ++k)
      DrawDot(&picture, f.points[2 * k], f.points[2 * k + 1], 1, k < 9 ? contour : inner);
  }
  tools::SavePicture(out, picture, &error);
}

// Runs one road over one labelled set and prints its report.
void MeasureSet(const RoadOptions& o, const std::string& set, const std::vector<Label>& labels, bool capture) {
  // The map holds pointers into `labels`, which must stay unchanged until the scoring below is
  // done.
  std::map<std::string, std::vector<const Label*>> by_file;
  for (const Label& l : labels) by_file[l.file].push_back(&l);
  if (set == "rooms") {
    // Indexing alone creates an entry with an empty label list, which is how pictures without
    // labels get into the run.
    for (const std::string& file : ListFolder(o.data + "/rooms")) by_file[file];
  }
  std::vector<std::string> files;
  for (const auto& [file, _] : by_file) files.push_back(file);
  // Names come out of the map sorted, so a limit picks the same pictures on each run of an
  // unchanged set.
  if (o.limit > 0 && static_cast<int>(files.size()) > o.limit) files.resize(o.limit);
  std::vector<PictureResult> results(files.size());
  // One engine per worker for the capture road. On the preview road these stay null and the
  // release loop skips them.
  std::vector<QDE_HANDLE> engines(o.threads, nullptr);
  const QDE_PARAMETERS p = MeasuringParameters();
  if (capture) {
    for (QDE_HANDLE& e : engines) QuorvelDetectEngine_Init(&e, &p);
  }
  const auto start = std::chrono::steady_clock::now();
  // Relies on ParallelFor passing worker numbers below o.threads and never the same one to two
  // calls running at once, since the number picks the engine.
  ParallelFor(static_cast<int>(files.size()), o.threads, [&](int i, int worker) {
    tools::Picture picture;
    std::string error;
    if (!tools::LoadPicture(o.data + "/" + set + "/" + files[i], 3, &picture, &error)) {
      results[i].code = -1;
      return;
    }
    Nv21 frame = ToNv21(picture);
    results[i] = capture ? RunRoad(engines[worker], frame, true) : RunPreview(frame, o.preview_frames);
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (QDE_HANDLE e : engines) {
    if (e) QuorvelDetectEngine_UnInit(e);
  }
  SetReport report;
  std::map<std::string, int> drawn;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<const Label*>& here = by_file[files[i]];
    Score(here, results[i], set == "faces", &report);
    // The first label names the group of the whole picture; a picture without labels goes under
    // the set's name. At most three pictures are drawn per group.
    const std::string group = here.empty() ? set : here[0]->group;
    if (!o.draw.empty() && drawn[group] < 3) {
      ++drawn[group];
      Draw(o.data + "/" + set + "/" + files[i], results[i],
           o.draw + "/" + (capture ? "capture_" : "preview_") + group + "_" + std::to_string(drawn[group]) + ".png");
    }
  }
  // The seconds are wall time for the whole set, loading included, while the milliseconds average
  // the engine calls alone, so threads shorten only the first directly.
  std::printf("%s road, eval/%s: %d pictures in %.0f s, %.1f ms a call, %d calls failed, %d false faces\n",
              capture ? "capture" : "preview", set.c_str(), report.pictures, seconds,
              report.ms / std::max(1, report.pictures), report.failed_calls, report.false_faces);
  if (set == "rooms") return;
  for (const auto& [name, tally] : report.groups) tally.Print(name.c_str());
  if (set == "faces") {
    report.frontal.Print("yaw under 30");
    report.half.Print("yaw 30 to 50");
    report.profile.Print("yaw above 50");
  }
  report.all.Print("all");
}

}  // namespace

int MeasureRoads(const RoadOptions& o) {
  std::vector<Label> faces, scenes;
  std::string error;
  if (!ReadLabels(o.data + "/faces.csv", false, &faces, &error) ||
      !ReadLabels(o.data + "/scenes.csv", true, &scenes, &error)) {
    std::fprintf(stderr, "evaluate_top_engine: %s\n", error.c_str());
    return 1;
  }
  if (!o.draw.empty()) std::filesystem::create_directories(o.draw);
  std::printf(
      "Found: the rectangle holds the labelled nose and is %.1f to %.1f outer eye distances wide. Key-point "
      "error: mean distance in per cent of the outer eye corner distance; inner = eyes, nose, lips.\n",
      kMinWidthEyes, kMaxWidthEyes);
  for (bool capture : {true, false}) {
    if (!capture && !o.preview) continue;
    MeasureSet(o, "faces", faces, capture);
    MeasureSet(o, "scenes", scenes, capture);
    // The empty label list is deliberate: MeasureSet fills the rooms set from the folder instead.
    MeasureSet(o, "rooms", {}, capture);
  }
  return 0;
}

}  // namespace portiva::evaluate
