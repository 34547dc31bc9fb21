// Measures the built landmark tracker through its exported calls on the evaluation faces, and draws its points.
//
//   evaluate_landmarks --data /work/shared/data/eval --draw build/h-landmark/drawn
//
// Errors are mean point distances in per cent of the distance between the outer eye corners (68-point 36 and 45).
// Faces are framed by the still detector's rectangles, found through its exported calls on each colour picture as
// the capture road searches it (tools/train/landmarks/detected_rects.cpp); where it misses a face, or finds it only
// turned, the stand-in DetectorRect frames it and the count is printed. Rolled and quarter-turned pictures carry
// the upright rectangle with them. --stand-in frames every face with the stand-in.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"
#include "tools/common/image_io.h"
#include "tools/train/landmarks/detected_rects.h"
#include "tools/train/landmarks/face_data.h"

namespace {

using portiva::train::Face;
using portiva::train::Gray;
using portiva::train::Points68;

// The frame borrows the picture's own pixels and copies nothing, so the Gray must outlive it. The
// row pitch equals the width, so rows are packed without padding.
FOT_FRAME FrameOf(const Gray& g) {
  return {QSVL_FMT_GRAY, const_cast<uint8_t*>(g.pixels.data()), g.width, g.height, g.width};
}

// Points lie as x, y pairs, so point 36 sits at indices 72 and 73, and point 45 at 90 and 91. The
// result divides every error, which makes faces of different sizes comparable.
float EyeDistance(const Points68& p) { return std::hypot(p[72] - p[90], p[73] - p[91]); }

// Mean distance of points [first, last] in per cent of the eye distance.
double Error(const int32_t* found, const std::vector<float>& truth, int first, int last, float eye) {
  // Both ends of the range count: points 9 to 24 are sixteen points. With a mean distance of 3 px
  // and an eye distance of 60 px the result is 5.
  double sum = 0;
  for (int i = first; i <= last; ++i) {
    sum += std::hypot(static_cast<float>(found[2 * i]) - truth[2 * i],
                      static_cast<float>(found[2 * i + 1]) - truth[2 * i + 1]);
  }
  return 100.0 * sum / (last - first + 1) / eye;
}

// The picture turned about its centre by `degrees` counter-clockwise on screen, with its points.
void Turn(const Gray& in, const Points68& p, float degrees, Gray* out, Points68* q) {
  // The pixels are filled by the inverse turn and the points moved by the forward one. At 30
  // degrees a point 100 px right of the centre goes to 86.6 right and 50 up, and the output pixel
  // there reads back from 100 right. Changing the sign of s in one place only would part the
  // labels from the picture.
  const float a = degrees * std::numbers::pi_v<float> / 180, c = std::cos(a), s = std::sin(a);
  *out = in;
  // The centre is taken between the first and last pixel index, hence the -1. TurnedRect must use
  // the same centre.
  const float cx = static_cast<float>(in.width - 1) / 2, cy = static_cast<float>(in.height - 1) / 2;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      const float u = static_cast<float>(x) - cx, v = static_cast<float>(y) - cy;
      // Each output pixel takes the nearest source pixel, so the turned picture has no holes.
      // Corners that turn in from outside the picture repeat its edge pixels through the clamp.
      const int sx = std::clamp(static_cast<int>(std::lround(c * u - s * v + cx)), 0, in.width - 1);
      const int sy = std::clamp(static_cast<int>(std::lround(s * u + c * v + cy)), 0, in.height - 1);
      out->pixels[static_cast<size_t>(y) * in.width + x] = in.At(sx, sy);
    }
  }
  // Points keep their fractions here and may land outside the picture, as they aren't clamped.
  for (int i = 0; i < 68; ++i) {
    const float u = p[2 * i] - cx, v = p[2 * i + 1] - cy;
    (*q)[2 * i] = c * u + s * v + cx;
    (*q)[2 * i + 1] = -s * u + c * v + cy;
  }
}

// The rectangle carried with Turn: its centre turns with the picture, its sides stay upright.
std::array<int32_t, 4> TurnedRect(const std::array<int32_t, 4>& r, float degrees, const Gray& in) {
  // Same angle, centre and forward formula as the points in Turn, applied to the middle of the
  // rectangle.
  const float a = degrees * std::numbers::pi_v<float> / 180, c = std::cos(a), s = std::sin(a);
  const float cx = static_cast<float>(in.width - 1) / 2, cy = static_cast<float>(in.height - 1) / 2;
  const float u = static_cast<float>(r[0]) + 0.5f * static_cast<float>(r[2]) - cx;
  const float v = static_cast<float>(r[1]) + 0.5f * static_cast<float>(r[3]) - cy;
  const float x = c * u + s * v + cx, y = -s * u + c * v + cy;
  // Half the unchanged width and height is taken off the turned centre to get back to the left and
  // top.
  return {static_cast<int32_t>(std::lround(x - 0.5f * static_cast<float>(r[2]))),
          static_cast<int32_t>(std::lround(y - 0.5f * static_cast<float>(r[3]))), r[2], r[3]};
}

// A quarter turn of the picture: code 2 puts the face's top toward the left edge, 3 toward the right, 4 upside down.
void QuarterTurn(const Gray& in, const Points68& p, int code, Gray* out, Points68* q) {
  // Every source pixel is pushed to its own place in the output, so no resampling is needed. The
  // output is resized before it is written, so `in` and `out` must be different pictures.
  const int w = in.width, h = in.height;
  out->width = code == 4 ? w : h;
  out->height = code == 4 ? h : w;
  out->pixels.assign(static_cast<size_t>(w) * h, 0);
  // One formula serves pixels and labels, which keeps them together. In a picture 100 wide, code 2
  // sends (10, 20) to (20, 89): a small y, the top of the face, becomes a small x, the left edge.
  const auto map = [&](float x, float y, float* mx, float* my) {
    if (code == 2) *mx = y, *my = static_cast<float>(w - 1) - x;
    if (code == 3) *mx = static_cast<float>(h - 1) - y, *my = x;
    if (code == 4) *mx = static_cast<float>(w - 1) - x, *my = static_cast<float>(h - 1) - y;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float mx = 0, my = 0;
      map(static_cast<float>(x), static_cast<float>(y), &mx, &my);
      // Whole coordinates map to whole coordinates, so the casts lose nothing here, while the
      // labels below keep their fractions.
      out->pixels[static_cast<size_t>(my) * out->width + static_cast<size_t>(mx)] = in.At(x, y);
    }
  }
  for (int i = 0; i < 68; ++i) map(p[2 * i], p[2 * i + 1], &(*q)[2 * i], &(*q)[2 * i + 1]);
}

// The detector rectangle of the upright face, turned with the picture.
std::array<int32_t, 4> TurnRect(const std::array<int32_t, 4>& r, int code, int w, int h) {
  // All four corners go through the formulas of QuarterTurn and the box around them is kept. For
  // code 2 and w = 100, the rectangle (10, 20) of 30 x 40 becomes (20, 59) of 40 x 30. The
  // formulas must stay equal to those in QuarterTurn, or the rectangle leaves the face.
  const float xs[2] = {static_cast<float>(r[0]), static_cast<float>(r[0] + r[2])};
  const float ys[2] = {static_cast<float>(r[1]), static_cast<float>(r[1] + r[3])};
  // The limits start reversed and far out, so the first corner sets all four.
  float lo_x = 1e9f, lo_y = 1e9f, hi_x = -1e9f, hi_y = -1e9f;
  for (float x : xs) {
    for (float y : ys) {
      float mx = x, my = y;
      if (code == 2) mx = y, my = static_cast<float>(w - 1) - x;
      if (code == 3) mx = static_cast<float>(h - 1) - y, my = x;
      if (code == 4) mx = static_cast<float>(w - 1) - x, my = static_cast<float>(h - 1) - y;
      lo_x = std::min(lo_x, mx), lo_y = std::min(lo_y, my), hi_x = std::max(hi_x, mx), hi_y = std::max(hi_y, my);
    }
  }
  return {static_cast<int32_t>(lo_x), static_cast<int32_t>(lo_y), static_cast<int32_t>(hi_x - lo_x),
          static_cast<int32_t>(hi_y - lo_y)};
}

// Holds sums, not means, so faces can be added in any order. The means divide by at least one,
// which gives 0 for an empty tally.
struct Tally {
  double inner = 0, contour = 0, above8 = 0;
  int count = 0;
  // Only the inner error decides whether a face counts as above 8, and exactly 8 does not.
  void Add(double i, double c) { inner += i, contour += c, above8 += i > 8 ? 1 : 0, ++count; }
  double Inner() const { return inner / std::max(1, count); }
  double Contour() const { return contour / std::max(1, count); }
  double Above8() const { return 100.0 * above8 / std::max(1, count); }
  void Print(const char* name) const {
    if (count == 0) return;
    std::printf("  %-22s %5d faces  inner %5.2f  contour %5.2f  inner above 8: %4.1f %%\n", name, count, inner / count,
                contour / count, 100.0 * above8 / count);
  }
};

// The figures a run reaches, by name, and the check against a floors file: lines "name max value" (an error that
// must not grow past value) or "name min value" (a share that must not fall below it); '#' starts a comment.
class Figures {
 public:
  void Set(const std::string& name, double value) { values_[name] = value; }
  // An unreadable file fails the check, and so does a floor for a figure that was never set, so a
  // misspelt name can't pass unnoticed.
  bool Check(const std::string& path) const {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return false;
    }
    // The loop goes on after a miss, so one run prints every floor that isn't held.
    bool ok = true;
    std::string line;
    while (std::getline(in, line)) {
      // Without a '#', find returns npos and substr keeps the whole line.
      line = line.substr(0, line.find('#'));
      std::istringstream fields(line);
      std::string name, bound;
      double limit = 0;
      // Blank lines and lines of comment alone yield no three fields and are skipped.
      if (!(fields >> name >> bound >> limit)) continue;
      const auto it = values_.find(name);
      if (it == values_.end()) {
        std::printf("  floor %s: not measured\n", name.c_str());
        ok = false;
        continue;
      }
      // The limit itself passes on both sides: "rolled_inner max 5" holds at 5.0 and fails at 5.1.
      const bool held = bound == "max" ? it->second <= limit : it->second >= limit;
      if (!held) std::printf("  floor %s: %.3f against %s %.3f\n", name.c_str(), it->second, bound.c_str(), limit);
      ok = ok && held;
    }
    return ok;
  }

 private:
  std::map<std::string, double> values_;
};

// Runs the search for a single face. The face list points at the local copies r and o, which live
// until the call returns. Callers give room for 50 values with model 1 (25 points) and 20 with
// model 0 (10 points).
int32_t Search(hFot handle, const Gray& g, const std::array<int32_t, 4>& rect, int orient, int flags, int model,
               int32_t* points, int32_t* result) {
  const FOT_FRAME frame = FrameOf(g);
  int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
  int32_t o = orient;
  FOT_FACES faces{r, 1, &o};
  return fot_search(nullptr, handle, &frame, &faces, flags, model, points, result);
}

// Marks go on the colour file loaded afresh, not on the grey picture that was searched. A picture
// that can't be loaded is left out and the run goes on.
void Draw(const std::string& path, const std::string& out, const int32_t* points, int n) {
  portiva::tools::Picture picture;
  std::string error;
  if (!portiva::tools::LoadPicture(path, 3, &picture, &error)) return;
  for (int i = 0; i < n; ++i) {
    const int px = points[2 * i], py = points[2 * i + 1];
    // Three colours by index: points 0 to 8 get (255, 40, 0), 9 to 16 get (0, 255, 0), and the
    // rest (0, 40, 255).
    const uint8_t colour[3] = {static_cast<uint8_t>(i < 9 ? 255 : 0), static_cast<uint8_t>(i >= 9 && i < 17 ? 255 : 40),
                               static_cast<uint8_t>(i >= 17 ? 255 : 0)};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = px + dx, y = py + dy;
        // Each mark is a 3 x 3 square clipped pixel by pixel, so a point at or beyond the border
        // writes nothing outside the picture.
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
        for (int c = 0; c < 3; ++c) picture.Row(y)[3 * x + c] = colour[c];
      }
    }
  }
  portiva::tools::SavePicture(out, picture, &error);
}

}  // namespace

// Runs the still measures, then the video clips, then the optional floors check. It returns 1 when
// the faces can't be loaded or the tracker can't be created, and 3 when a floor is missed.
int main(int argc, char** argv) {
  std::string data = "/work/shared/data/eval";
  std::string draw, check, cache, errors_file;
  int stride = 1, threads = 4, clips_wanted = 30;
  bool stand_in = false;
  CLI::App app{"Measures the landmark tracker on the evaluation faces"};
  app.add_option("--data", data, "the evaluation folder (faces/, faces.csv, rooms/)");
  app.add_option("--draw", draw, "write pictures with the points drawn into this folder");
  app.add_option("--stride", stride, "measure every n-th face (1: all)");
  app.add_option("--threads", threads, "workers of the detector run");
  app.add_option("--clips", clips_wanted,
                 "at most this many drifting portraits for the video figures, from every seventh face");
  app.add_option("--detections", cache, "keep the detector's rectangles in this file and reuse them");
  app.add_flag("--stand-in", stand_in, "frame every face with the stand-in rectangle instead of the detector's");
  app.add_option("--errors", errors_file, "write each face's still 25-point errors and rectangle to this file");
  app.add_option("--check", check, "fail (exit 3) when a figure falls below the floor this file names");
  // The macro returns from main by itself on --help or on arguments it can't parse.
  CLI11_PARSE(app, argc, argv);

  std::vector<Face> faces;
  std::vector<Gray> pictures;
  std::string error;
  if (!portiva::train::LoadFaces(data + "/faces.csv", data + "/faces", 4, &faces, &pictures, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Only the face list is thinned. Each face refers to its picture by index, so `pictures` must
  // stay whole. Thinning comes before detection, so the detector is given the kept faces only.
  if (stride > 1) {
    std::vector<Face> every;
    for (size_t k = 0; k < faces.size(); k += static_cast<size_t>(stride)) every.push_back(faces[k]);
    faces = std::move(every);
  }
  // Must come before the measuring loops, which read has_detected and detected to choose each
  // face's rectangle.
  if (!stand_in) {
    const auto tally = portiva::train::DetectFaces(data + "/faces", threads, cache, &faces);
    std::printf(
        "rectangles: the still detector frames %d faces; the stand-in frames %d it missed and %d it found "
        "turned\n",
        tally.found, tally.missed, tally.turned);
  }
  hFot handle = fot_create(nullptr);
  if (handle == nullptr) {
    std::fprintf(stderr, "fot_create failed\n");
    return 1;
  }
  if (!draw.empty()) std::filesystem::create_directories(draw);
  // Keyed by group name, so the groups print in alphabetical order.
  std::map<std::string, Tally> by_group;
  // `quarter` is indexed by the orientation code itself, 2 to 4, so entries 0 and 1 stay empty.
  Tally frontal, half, profile, rolled, quarter[5], ten;
  double eye_before = 0, eye_after = 0, mouth_before = 0, mouth_after = 0;
  int refined = 0;
  double still_ms = 0;
  std::map<std::string, int> drawn;
  std::ofstream errors;
  if (!errors_file.empty()) {
    errors.open(errors_file);
    errors << "file,group,yaw,inner,contour,framing,x,y,width,height\n";
  }
  for (size_t i = 0; i < faces.size(); ++i) {
    const Face& f = faces[i];
    const Gray& g = pictures[f.image];
    std::mt19937_64 rng(i);
    const auto stand_in_rect = portiva::train::DetectorRect(f.points, rng);
    const auto rect = f.has_detected ? f.detected : stand_in_rect;
    const std::vector<float> t25 = portiva::train::To25(f.points);
    const float eye = EyeDistance(f.points);
    int32_t p[50] = {}, result = 0;
    // The clock spans the search alone, not the loading, framing or error sums.
    const auto start = std::chrono::steady_clock::now();
    Search(handle, g, rect, 1, 0, 1, p, &result);
    still_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // In the 25-point layout 0 to 8 are the contour and 9 to 24 the inner points. They are kept
    // apart throughout.
    const double inner = Error(p, t25, 9, 24, eye), contour = Error(p, t25, 0, 8, eye);
    if (errors) {
      errors << f.file << ',' << (f.group.empty() ? "portraits" : f.group) << ',' << f.yaw << ',' << inner << ','
             << contour << ',' << (f.has_detected ? "detector" : "stand-in") << ',' << rect[0] << ',' << rect[1] << ','
             << rect[2] << ',' << rect[3] << '\n';
    }
    const float yaw = std::fabs(f.yaw);
    // A yaw of exactly 30 falls in the middle band, and so does exactly 50. The group figures take
    // faces under 30 only, so differences in pose don't pass for differences between groups.
    if (yaw < 30) {
      frontal.Add(inner, contour);
      by_group[f.group.empty() ? "portraits" : f.group].Add(inner, contour);
    } else if (yaw <= 50) {
      half.Add(inner, contour);
    } else {
      profile.Add(inner, contour);
    }
    // This name is for drawings only. The tallies use "portraits", and the spread below skips that
    // exact spelling.
    const std::string group = f.group.empty() ? "portrait" : f.group;
    std::string drawn_as;  // the drawing's name without its ending, where this face is drawn
    // Up to three faces a group are drawn, numbered from 1, at any yaw. drawn_as stays empty for
    // the others, which also suppresses their refined drawing.
    if (!draw.empty() && drawn[group] < 3 &&
        (group == "black" || group == "white" || group == "portrait" || group == "east_asian" || group == "indian")) {
      ++drawn[group];
      drawn_as = draw + "/" + group + "_" + std::to_string(drawn[group]);
      Draw(data + "/faces/" + f.file, drawn_as + ".png", p, 25);
    }
    // Eye and mouth refinement from the 25 points.
    if (yaw < 30) {
      // The refinement calls rewrite the points in place, so they work on a copy and the errors
      // before them are taken first.
      int32_t q[50];
      std::copy(p, p + 50, q);
      const FOT_FRAME frame = FrameOf(g);
      const double eb = Error(q, t25, 9, 16, eye), mb = Error(q, t25, 19, 24, eye);
      // A face counts only when all three calls succeed. The sums before and after then cover the
      // same faces, and their difference is the gain.
      if (fot_tracking_eye(nullptr, handle[0], &frame, 0, 0, q) == 0 &&
          fot_tracking_eye(nullptr, handle[0], &frame, 1, 0, q) == 0 &&
          fot_tracking_mouth(nullptr, handle[0], &frame, 0, 0, q) == 0) {
        eye_before += eb, mouth_before += mb;
        eye_after += Error(q, t25, 9, 16, eye), mouth_after += Error(q, t25, 19, 24, eye);
        ++refined;
        if (!drawn_as.empty()) Draw(data + "/faces/" + f.file, drawn_as + "_refined.png", q, 25);
      }
      // 10 points.
      int32_t p10[20] = {};
      Search(handle, g, rect, 1, 0, 0, p10, &result);
      const std::vector<float> t10 = portiva::train::To10(f.points);
      // No contour is measured for the 10 points, so that share is entered as 0.
      ten.Add(Error(p10, t10, 0, 9, eye), 0);
      // Rolled by 30 degrees either way.
      Gray turned;
      Points68 tp{};
      // Even faces turn counter-clockwise and odd ones clockwise, so both directions are measured
      // at the cost of one search a face.
      const float degrees = (i % 2 == 0) ? 30.0f : -30.0f;
      Turn(g, f.points, degrees, &turned, &tp);
      const auto turned_rect = f.has_detected ? TurnedRect(rect, degrees, g) : portiva::train::DetectorRect(tp, rng);
      // Overwrites p, so whatever needs the still points must come before this. The eye distance
      // is still valid, since a turn doesn't change distances.
      Search(handle, turned, turned_rect, 1, 0, 1, p, &result);
      rolled.Add(Error(p, portiva::train::To25(tp), 9, 24, eye), Error(p, portiva::train::To25(tp), 0, 8, eye));
      // Quarter turns with their orientation codes.
      for (int code = 2; code <= 4; ++code) {
        QuarterTurn(g, f.points, code, &turned, &tp);
        Search(handle, turned, TurnRect(rect, code, g.width, g.height), code, 0, 1, p, &result);
        quarter[code].Add(Error(p, portiva::train::To25(tp), 9, 24, eye),
                          Error(p, portiva::train::To25(tp), 0, 8, eye));
      }
    }
  }
  std::printf("still 25 points (per cent of the outer eye corner distance)\n");
  // The spread is the worst group mean less the best: means of 3.1 and 4.0 give 0.9.
  double best_group = 1e9, worst_group = 0;
  for (const auto& [name, tally] : by_group) {
    tally.Print(name.c_str());
    // The spread is taken over the labelled groups; the unlabelled portraits come from other cameras and light.
    if (name == "portraits") continue;
    best_group = std::min(best_group, tally.Inner());
    worst_group = std::max(worst_group, tally.Inner());
  }
  std::printf("  %-22s %.2f\n", "group spread, inner", worst_group - best_group);
  frontal.Print("all, yaw under 30");
  half.Print("yaw 30 to 50");
  profile.Print("yaw above 50");
  rolled.Print("rolled by 30");
  quarter[2].Print("turned, code 2");
  quarter[3].Print("turned, code 3");
  quarter[4].Print("turned, code 4");
  ten.Print("10 points");
  if (refined > 0) {
    std::printf("  refinement on %d faces: eyes %.2f -> %.2f, mouth %.2f -> %.2f\n", refined, eye_before / refined,
                eye_after / refined, mouth_before / refined, mouth_after / refined);
  }
  std::printf("  cost per new still face (search with its own threads): %.2f ms\n", still_ms / faces.size());

  // Video: a portrait drifting by a third of a pixel a frame under noise of sigma 3, then a room, then the face.
  std::vector<std::string> rooms;
  // Directory order is unspecified, so the names are sorted to give each clip the same room in
  // every run.
  for (const auto& e : std::filesystem::directory_iterator(data + "/rooms")) rooms.push_back(e.path().string());
  std::sort(rooms.begin(), rooms.end());
  // The same measure on the labelled points moved by the drift and rounded as video points are: what a tracker
  // without any error of its own would score, since whole-pixel points cannot follow a third of a pixel a frame.
  double jitter = 0, jitter_eye = 0, tracked_ms = 0, rounding = 0;
  int jitter_count = 0, tracked = 0, frames = 0, lost_within3 = 0, found_again = 0, clips = 0;
  for (size_t i = 0, used = 0; i < faces.size() && used < static_cast<size_t>(clips_wanted); i += 7) {
    const Face& f = faces[i];
    // Faces turned further than 15 degrees are passed over without using up a clip.
    if (std::fabs(f.yaw) > 15) continue;
    ++used;
    const Gray& g = pictures[f.image];
    std::mt19937_64 rng(1000 + i);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    const auto stand_in_rect = portiva::train::DetectorRect(f.points, rng);
    const auto rect = f.has_detected ? f.detected : stand_in_rect;
    Gray room;
    {
      portiva::tools::Picture picture;
      std::string why;
      portiva::tools::LoadPicture(rooms[used % rooms.size()], 1, &picture, &why);
      // The room is scaled to the size of the face picture, so the frame size never changes within
      // a clip. In a face picture 240 high, row 100 reads row 200 of a room 480 high.
      room.width = g.width, room.height = g.height;
      room.pixels.resize(g.pixels.size());
      for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
          room.pixels[static_cast<size_t>(y) * g.width + x] =
              picture.Row(y * picture.height / g.height)[x * picture.width / g.width];
        }
      }
    }
    // Each clip gets its own handle, so nothing tracked in one clip reaches the next.
    hFot video = fot_create(nullptr);
    int32_t prev[50] = {};
    int lost_at = -1, back_at = -1;
    // Frames 0 to 29 show the drifting face, 30 to 35 the room, and 36 to 59 the face again.
    for (int t = 0; t < 60; ++t) {
      const bool is_room = t >= 30 && t < 36;
      // The drift starts over at frame 30, so the face comes back at frame 36 shifted by 1.98 px
      // across. Movement is measured within the first 30 frames only, where no such jump occurs.
      const float dx = 0.33f * static_cast<float>(t % 30), dy = 0.15f * static_cast<float>(t % 30);
      Gray frame = g;
      for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
          const Gray& src = is_room ? room : g;
          // Reading from x - dx moves the picture right by dx. With dx = 0.33, column 10 reads
          // position 9.67: 0.33 of column 9 and 0.67 of column 10.
          const float sx = std::clamp(static_cast<float>(x) - dx, 0.0f, static_cast<float>(g.width - 1));
          const float sy = std::clamp(static_cast<float>(y) - dy, 0.0f, static_cast<float>(g.height - 1));
          const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
          // Holds the second sample inside the picture at the last column and row.
          const int x1 = std::min(x0 + 1, g.width - 1), y1 = std::min(y0 + 1, g.height - 1);
          const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
          const float v = (1 - fy) * ((1 - fx) * src.At(x0, y0) + fx * src.At(x1, y0)) +
                          fy * ((1 - fx) * src.At(x0, y1) + fx * src.At(x1, y1));
          // Noise is drawn anew for every pixel of every frame, room frames included. The clamp
          // must come before the cast, since a float outside the range of uint8_t has no defined
          // result.
          frame.pixels[static_cast<size_t>(y) * g.width + x] =
              static_cast<uint8_t>(std::clamp(v + noise(rng), 0.0f, 255.0f));
        }
      }
      // The rectangle follows by the whole pixels of the drift, so 3.3 px moves it by 3. It's
      // passed in room frames too, where no face is under it.
      const std::array<int32_t, 4> moved = {rect[0] + static_cast<int32_t>(dx), rect[1] + static_cast<int32_t>(dy),
                                            rect[2], rect[3]};
      int32_t p[50] = {}, result = 0;
      const auto start = std::chrono::steady_clock::now();
      const int32_t code = Search(video, frame, moved, 1, 1, 1, p, &result);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (t < 30) {
        ++frames;
        // Frames 10 to 29 count, twenty a clip, which matches the divisor frames - 10 * clips
        // below.
        if (t >= 10 && code == 0) ++tracked;
        // Starting at 11 leaves the first ten frames out of both sides of each pair, giving 19
        // pairs a clip.
        if (t >= 11 && t < 30) {
          tracked_ms += ms;
          double m = 0;
          for (int k = 0; k < 25; ++k) {
            // The expected step is taken off before the length is. A point that stands still
            // scores 0.36 px, and one that jumps a whole pixel across scores 0.69.
            m += std::hypot(static_cast<float>(p[2 * k] - prev[2 * k]) - 0.33f,
                            static_cast<float>(p[2 * k + 1] - prev[2 * k + 1]) - 0.15f);
          }
          const std::vector<float> exact = portiva::train::To25(f.points);
          // Rounds to the nearest whole pixel. A label at x = 50 lies at 53 in frame 10 and at 54
          // in frame 11, so it is 0.67 px off the drift across.
          const auto rounded = [](float v, float drift) { return std::floor(v + drift + 0.5f); };
          double r = 0;
          for (int k = 0; k < 25; ++k) {
            const float px = 0.33f * static_cast<float>(t - 1), py = 0.15f * static_cast<float>(t - 1);
            r += std::hypot(rounded(exact[2 * k], dx) - rounded(exact[2 * k], px) - 0.33f,
                            rounded(exact[2 * k + 1], dy) - rounded(exact[2 * k + 1], py) - 0.15f);
          }
          rounding += r / 25;
          jitter += m / 25;
          jitter_eye += 100.0 * m / 25 / EyeDistance(f.points);
          ++jitter_count;
        }
      }
      // Keeps the first room frame reported lost, counted from the start of the room; -1 means
      // there was none.
      if (is_room && lost_at < 0 && code == FOT_LOST) lost_at = t - 30;
      // Likewise the first frame with points after the face returns, counted from frame 36.
      if (t >= 36 && back_at < 0 && code == 0) back_at = t - 36;
      // Copied after the comparison above, so prev still holds the previous frame when it is read.
      std::copy(p, p + 50, prev);
    }
    fot_release(nullptr, &video);
    ++clips;
    // Frames 30 to 32 count as lost in time, and the line below accepts 36 to 45 as found again.
    // The -1 must be ruled out, as it would pass the upper bound.
    if (lost_at >= 0 && lost_at < 3) ++lost_within3;
    if (back_at >= 0 && back_at < 10) ++found_again;
  }
  std::printf("video, drifting portraits under noise of sigma 3 (%d clips)\n", clips);
  std::printf("  frames with points after the tenth: %.1f %%\n", 100.0 * tracked / std::max(1, frames - 10 * clips));
  std::printf("  movement between frames beyond the drift: %.2f px, %.2f %% of the eye distance\n",
              jitter / std::max(1, jitter_count), jitter_eye / std::max(1, jitter_count));
  std::printf("  the exact points rounded to whole pixels would give %.2f px\n", rounding / std::max(1, jitter_count));
  std::printf("  face replaced by a room: code 8 within 3 frames in %d of %d, found again in %d\n", lost_within3, clips,
              found_again);
  std::printf("  cost per tracked face: %.2f ms\n", tracked_ms / std::max(1, jitter_count));
  fot_release(nullptr, &handle);

  // The names set here are the keys a floors file refers to, so renaming one makes its floor fail
  // as not measured.
  Figures figures;
  figures.Set("frontal_inner", frontal.Inner());
  figures.Set("frontal_contour", frontal.Contour());
  figures.Set("frontal_above8", frontal.Above8());
  figures.Set("group_spread", worst_group - best_group);
  figures.Set("half_turned_inner", half.Inner());
  figures.Set("rolled_inner", rolled.Inner());
  // Takes the worst of the three turns, so a weak one can't hide in a mean.
  figures.Set("quarter_inner", std::max({quarter[2].Inner(), quarter[3].Inner(), quarter[4].Inner()}));
  figures.Set("ten_points", ten.Inner());
  // How much the refinement lowers the eye and mouth errors of the still points it starts from.
  figures.Set("eye_refinement_gain", (eye_before - eye_after) / std::max(1, refined));
  figures.Set("mouth_refinement_gain", (mouth_before - mouth_after) / std::max(1, refined));
  figures.Set("video_tracked", 100.0 * tracked / std::max(1, frames - 10 * clips));
  figures.Set("video_jitter", jitter / std::max(1, jitter_count));
  figures.Set("video_lost_within3", 100.0 * lost_within3 / std::max(1, clips));
  if (!check.empty()) {
    if (!figures.Check(check)) {
      std::printf("landmark figures fell below their floors (%s)\n", check.c_str());
      return 3;
    }
    std::printf("landmark figures hold their floors\n");
  }
  return 0;
}
