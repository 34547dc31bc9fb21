// Trains every model of the landmark tracker on the labelled training faces and writes landmark/tables/.
//
//   train_landmarks --data /work/shared/data/train --out landmark/tables --checkpoints build/train-landmarks
//
// Seeded and reproducible for a given thread count. Each finished model is kept under --checkpoints and reused on a
// later run, so an interrupted run resumes at the first model it has not finished. Faces are framed by the still
// detector's rectangles (detected_rects.cpp, kept as detections.csv among the checkpoints), carried into every
// augmented view; DetectorRect (face_data.cpp) frames the faces the detector misses.
#include <CLI/CLI.hpp>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <numbers>
#include <random>

#include "tools/common/image_io.h"
#include "tools/train/landmarks/detected_rects.h"
#include "tools/train/landmarks/lbf_cascade.h"
#include "tools/train/landmarks/linear_cascade.h"

namespace portiva::train {
namespace {

constexpr float kTemplate5[10] = {75.5f,     69.0f,    124.5f,   68.0f,    100.49922f,
                                  99.08212f, 79.3861f, 122.321f, 121.692f, 121.878f};
constexpr float kCorners[4] = {50, 100, 150, 100};

struct Shapes {
  std::vector<float> mean25, mean10, mean5, yaw[4], eyes[2], mouth, contour;
};

struct Options {
  std::string data = "/work/shared/data/train";
  std::string out = "landmark/tables";
  std::string checkpoints = "build/train-landmarks";
  int threads = 4;
  uint64_t seed = 20261228;
  int views = 2;
  int max_faces = 0;
  int negatives = 400;
  double refine_lambda = 2e-2;
  float eye_noise = 0.05f;    // scatter of the eye starts about the labels, in parts of the eye's width
  bool eye_from_fit = false;  // eye starts from the 25-point model's own points, floored as a still's are
  float eye_aim = 0;          // pixels right of and below the labels that the eye stages aim at (truncated points)
  double linear_lambda = 2e-3;
  int turned_views = 0;       // further views of faces turned 25 degrees or more
  int dark_views = 0;         // further views of the darkest quarter of the faces
  float ten_point_roll = 45;  // degrees of roll up to which the 10-point model trains in the detector square
  float low_contrast_share = Augment{}.low_contrast_share;
  float rect_size_scatter = Augment{}.rect_size_scatter;
  float rect_shift_scatter = Augment{}.rect_shift_scatter;
  float margin_rect_share = Augment{}.margin_rect_share;
  bool stand_in = false;        // frame every face with the stand-in, not the still detector's rectangle
  bool linear_only = false;     // stop after the shapes, the 5- and 10-point models and the refinement
  int five_start_percent = 45;  // 25-point samples started as a still is, from the 5-point model; the rest as video
  int score_rounds = 4;         // squared-hinge rounds of the 25-point score after its ridge fit
  float start_cap = 0;  // still starts further than this from the labels (pixels of the 200 square) are left out
  int ten_point_fitted_percent = 50;  // 10-point samples in the square fitted to a previous shape; the rest widened
  float ten_point_aim = 0;            // pixels right of and below the labels that the 10-point model aims at
  std::string ten_point_first;        // 10-point stages whose first pass starts the fitted-square samples ("": noise)
};

// ---- Checkpoints ----------------------------------------------------------------------------------------------

template <class T>
bool Load(const Options& o, const std::string& name, std::vector<T>* v, size_t count) {
  v->resize(count);
  return ReadBytes(o.checkpoints + "/" + name, v->data(), count * sizeof(T));
}

template <class T>
void Save(const Options& o, const std::string& name, const std::vector<T>& v) {
  WriteBytes(o.checkpoints + "/" + name, v.data(), v.size() * sizeof(T));
}

std::vector<int16_t> Flatten(const std::vector<std::vector<int16_t>>& tables, size_t pad) {
  std::vector<int16_t> out;
  for (const auto& t : tables) {
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), pad, 0);
  }
  return out;
}

std::vector<std::vector<int16_t>> Split(const std::vector<int16_t>& flat, size_t each, size_t pad, int count) {
  std::vector<std::vector<int16_t>> out;
  for (int i = 0; i < count; ++i) {
    const auto* first = flat.data() + i * (each + pad);
    out.emplace_back(first, first + each);
  }
  return out;
}

// ---- Shapes -----------------------------------------------------------------------------------------------------

// The crop that norm_face makes of a detector rectangle without a previous shape (upright), and its scale.
void WidenedCrop(const std::array<int32_t, 4>& r, int side, int32_t* crop, float* scale) {
  const int32_t s = (r[2] + r[3]) / 2;
  const int32_t e = s / 4;
  crop[0] = r[0] - e;
  crop[1] = static_cast<int32_t>(r[1] - 0.9 * e);
  crop[2] = crop[3] = static_cast<int32_t>(1.5f * static_cast<float>(s));
  *scale = static_cast<float>(side) / static_cast<float>(crop[2]);
}

std::vector<float> IntoCrop(const std::vector<float>& p, const int32_t* crop, float scale) {
  std::vector<float> out(p.size());
  for (size_t i = 0; i < p.size(); i += 2) {
    out[i] = (p[i] - static_cast<float>(crop[0])) * scale;
    out[i + 1] = (p[i + 1] - static_cast<float>(crop[1])) * scale;
  }
  return out;
}

void Accumulate(std::vector<double>& sum, const std::vector<float>& v, double weight = 1) {
  if (sum.empty()) sum.assign(v.size(), 0.0);
  for (size_t i = 0; i < v.size(); ++i) sum[i] += weight * v[i];
}

std::vector<float> Average(const std::vector<double>& sum, double n) {
  std::vector<float> out(sum.size());
  for (size_t i = 0; i < sum.size(); ++i) out[i] = static_cast<float>(sum[i] / std::max(n, 1.0));
  return out;
}

// The points normalised so that points a and b lie on the two corners (50, 100) and (150, 100).
std::vector<float> OnCorners(const std::vector<float>& p, int a, int b) {
  const float from[4] = {p[2 * a], p[2 * a + 1], p[2 * b], p[2 * b + 1]};
  const auto s = FitSimilarity(kCorners, from, 2);
  std::vector<float> out(p.size());
  ApplySimilarity(s, p.data(), out.data(), static_cast<int>(p.size() / 2));
  return out;
}

Shapes MakeShapes(const std::vector<Face>& faces, const std::vector<Gray>& pictures, uint64_t seed,
                  double margin_share) {
  Progress progress("mean shapes, yaw starts, templates and contour regression");
  std::vector<double> m25, m10, m5, yaw[4], eyes[2], mouth;
  double n_yaw[4] = {0, 0, 0, 0};
  std::mt19937_64 rng(seed);
  std::vector<std::vector<float>> aligned_all;
  double n = 0;
  for (const Face& face : faces) {
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
      const Points68 p = mirrored ? Mirror(face.points, pictures[face.image].width) : face.points;
      const auto s = FitSimilarity(kTemplate5, To5(p).data(), 5);
      std::vector<float> on_template(50);
      ApplySimilarity(s, To25(p).data(), on_template.data(), 25);
      Accumulate(m25, on_template);
      aligned_all.push_back(on_template);
      // The 5- and 10-point means lie where the views' rectangles put them: the detector's as the picture is and
      // on a margin, in the shares the views take them, or the stand-in.
      const int width = pictures[face.image].width;
      std::vector<std::pair<std::array<int32_t, 4>, double>> rects;
      if (face.has_detected) rects.push_back({face.detected, face.has_detected_on_margin ? 1 - margin_share : 1.0});
      if (face.has_detected_on_margin) {
        rects.push_back({face.detected_on_margin, face.has_detected ? margin_share : 1.0});
      }
      if (rects.empty()) rects.push_back({DetectorRect(p, rng), 1.0});
      for (auto& [rect, weight] : rects) {
        if (mirrored && (face.has_detected || face.has_detected_on_margin)) rect = MirrorRect(rect, width);
        int32_t crop[4];
        float scale = 1;
        WidenedCrop(rect, 200, crop, &scale);
        Accumulate(m5, IntoCrop(To5(p), crop, scale), weight);
        WidenedCrop(rect, 100, crop, &scale);
        Accumulate(m10, IntoCrop(To10(p), crop, scale), weight);
      }
      Accumulate(eyes[0], OnCorners(ToEye12(p, 0), 0, 6));
      Accumulate(eyes[1], OnCorners(ToEye12(p, 1), 0, 6));
      Accumulate(mouth, OnCorners(ToMouth20(p), 0, 6));
      n += 1;
    }
  }
  Shapes shapes;
  shapes.mean25 = Average(m25, n);
  shapes.mean10 = Average(m10, n);
  shapes.mean5 = Average(m5, n);
  shapes.eyes[0] = Average(eyes[0], n);
  shapes.eyes[1] = Average(eyes[1], n);
  shapes.mouth = Average(mouth, n);
  // Yaw starts and the contour regression on shapes fitted to the mean.
  Eigen::MatrixXd xtx = Eigen::MatrixXd::Zero(32, 32);
  Eigen::MatrixXd xty = Eigen::MatrixXd::Zero(32, 18);
  double turned = 0;
  for (const auto& shape : aligned_all) {
    const auto s = FitSimilarity(shapes.mean25.data(), shape.data(), 25);
    std::vector<float> a(50);
    ApplySimilarity(s, shape.data(), a.data(), 25);
    const float y = predict_yaw(a.data(), 25);
    const int bin = y <= -25 ? 1 : y < -15 ? 0 : y >= 25 ? 3 : y > 15 ? 2 : -1;
    if (bin >= 0) {
      Accumulate(yaw[bin], a);
      n_yaw[bin] += 1;
    }
    if (std::fabs(y) > 15) {
      Eigen::VectorXd inner(32), contour(18);
      for (int k = 0; k < 32; ++k) inner[k] = a[18 + k];
      for (int k = 0; k < 18; ++k) contour[k] = a[k];
      xtx += inner * inner.transpose();
      xty += inner * contour.transpose();
      turned += 1;
    }
  }
  for (int b = 0; b < 4; ++b) shapes.yaw[b] = n_yaw[b] > 0 ? Average(yaw[b], n_yaw[b]) : shapes.mean25;
  const Eigen::MatrixXd c = Ridge(xtx, xty, 1e-6 * xtx.diagonal().mean(), false);
  shapes.contour.assign(576, 0.0f);
  for (int i = 0; i < 9; ++i) {
    for (int k = 0; k < 32; ++k) {
      shapes.contour[64 * i + k] = static_cast<float>(c(k, 2 * i));
      shapes.contour[64 * i + 32 + k] = static_cast<float>(c(k, 2 * i + 1));
    }
  }
  float on5[10];
  const float* m = shapes.mean25.data();
  on5[0] = (m[18] + m[20] + m[22] + m[24]) / 4, on5[1] = (m[19] + m[21] + m[23] + m[25]) / 4;
  on5[2] = (m[26] + m[28] + m[30] + m[32]) / 4, on5[3] = (m[27] + m[29] + m[31] + m[33]) / 4;
  char note[300];
  std::snprintf(note, sizeof(note),
                "mean eyes (%.1f, %.1f) (%.1f, %.1f), mouth corners (%.1f, %.1f) (%.1f, %.1f); yaw of the mean %.2f; "
                "yaw bins %.0f %.0f %.0f %.0f; %.0f turned shapes for the contour",
                on5[0], on5[1], on5[2], on5[3], m[38], m[39], m[42], m[43], predict_yaw(m, 25), n_yaw[0], n_yaw[1],
                n_yaw[2], n_yaw[3], turned);
  progress.Note(note);
  return shapes;
}

// ---- Linear cascades ----------------------------------------------------------------------------------------

// The trained stages run from `shape`; the final descriptors stay in `features`.
void RunStages(Workspace& ws, const LinearLayout& layout, const std::vector<std::vector<int16_t>>& tables, float* shape,
               int32_t* features) {
  for (const auto& table : tables) {
    Describe(ws, layout, shape, features);
    ApplyStage(table.data(), layout, features, shape);
  }
  Describe(ws, layout, shape, features);
}

bool Gradients(Workspace& ws, const FOT_FRAME& frame, const std::array<int32_t, 4>& rect, int side, int32_t keep,
               int32_t* crop, float* scale) {
  ws.Resize(side);
  int32_t box[4];
  if (norm_face(ws.norm.image, &frame, rect[0], rect[1], rect[2], rect[3], side, crop, scale, keep, 1, box) != 0) {
    return false;
  }
  cal_gradient_NEON(ws.norm.image, ws.mag.image, ws.ori.image, nullptr);
  return true;
}

uint64_t Mix(uint64_t seed, uint64_t i, uint64_t salt) { return seed * 0x9E3779B97F4A7C15ull + i * 1000003ull + salt; }

// A random window of a picture without faces, as a detector's false rectangle.
std::array<int32_t, 4> RandomWindow(const Gray& g, std::mt19937_64& rng) {
  const int smallest = std::min(g.width, g.height);
  const int side = std::max(24, static_cast<int>(rng() % std::max(1, smallest * 2 / 3)) + 24);
  const int x = static_cast<int>(rng() % std::max(1, g.width - side / 2)) - side / 4;
  const int y = static_cast<int>(rng() % std::max(1, g.height - side / 2)) - side / 4;
  return {x, y, side, side};
}

// A window of a picture without faces as large as a face that fills a preview frame: a tracked face that leaves the
// frame leaves its last square on whatever comes in its place.
std::array<int32_t, 4> FillingWindow(const Gray& g, std::mt19937_64& rng) {
  const int smallest = std::min(g.width, g.height);
  const int side = smallest * (45 + static_cast<int>(rng() % 56)) / 100;
  const int x = static_cast<int>(rng() % static_cast<uint64_t>(g.width - side + 1));
  const int y = static_cast<int>(rng() % static_cast<uint64_t>(g.height - side + 1));
  return {x, y, side, side};
}

struct LinearResult {
  std::vector<std::vector<int16_t>> tables;
  std::vector<int32_t> score;
};

// Score weights of a linear model: descriptors at its converged shapes, good fits against bad fits and non-faces.
std::vector<int32_t> LinearScore(LinearTask& task, const std::vector<std::vector<int16_t>>& tables,
                                 const std::vector<std::vector<float>>& starts, const std::vector<Gray>& negatives,
                                 int side, int32_t keep, float good, float bad, uint64_t seed, const char* name) {
  const LinearLayout& layout = task.layout;
  const int rows = layout.npts * layout.dims + 1;
  const int n = layout.npts * layout.dims;
  std::vector<std::vector<int32_t>> pos, neg;
  std::vector<Workspace> spaces(g_threads);
  const size_t stride = std::max<size_t>(1, task.samples / 6000);
  Collected good_fits(task.samples / stride), bad_fits(task.samples / stride), non_faces(negatives.size() * 4);
  ParallelFor(task.samples / stride, [&](size_t j, int t) {
    const size_t i = j * stride;
    if (!task.usable[i] || i >= task.validation_from) return;
    Workspace& ws = spaces[t];
    std::vector<float> truth(2 * layout.npts), start(task.starts * 2 * layout.npts);
    if (!task.prepare(i, ws, truth.data(), start.data(), true)) return;
    std::vector<int32_t> f(rows);
    for (int s = 0; s < task.starts; ++s) {
      float* shape = start.data() + s * 2 * layout.npts;
      RunStages(ws, layout, tables, shape, f.data());
      double e = 0;
      for (int p = 0; p < layout.npts; ++p)
        e += std::hypot(shape[2 * p] - truth[2 * p], shape[2 * p + 1] - truth[2 * p + 1]);
      e /= layout.npts;
      if (e < good) good_fits.Add(j, {f.begin(), f.begin() + n});
      if (e > bad) bad_fits.Add(j, {f.begin(), f.begin() + n});
    }
  });
  ParallelFor(negatives.size() * 4, [&](size_t j, int t) {
    std::mt19937_64 rng(Mix(seed, j, 77));
    const Gray& g = negatives[j % negatives.size()];
    const FOT_FRAME frame = FrameOf(g);
    Workspace& ws = spaces[t];
    int32_t crop[4];
    float scale = 1;
    if (!Gradients(ws, frame, RandomWindow(g, rng), side, keep, crop, &scale)) return;
    std::vector<int32_t> f(rows);
    for (const auto& start : starts) {
      std::vector<float> shape = start;
      RunStages(ws, layout, tables, shape.data(), f.data());
      non_faces.Add(j, {f.begin(), f.begin() + n});
    }
  });
  good_fits.MoveInto(&pos);
  bad_fits.MoveInto(&neg);
  non_faces.MoveInto(&neg);
  return TrainScore(pos, neg, n, 1.25, name);
}

// ---- Refinement shapes ------------------------------------------------------------------------------------------

// The library's two-anchor similarity (weights 1, mask 1) as a matrix.
void TwoPointFit(const float* to, const float* from, float* m) {
  static const float kWeights[2] = {1.0f, 1.0f};
  static const int32_t kMask[2] = {1, 1};
  float p[4];
  GetAffine4Param_fot(to, from, kWeights, kMask, p, 0, 1);
  const float fit[6] = {p[0], -p[1], p[2], p[1], p[0], p[3]};
  std::memcpy(m, fit, sizeof(fit));
}

void FillSegment(float* shape, const float* templ, int a, int b, std::initializer_list<int> inner) {
  const float to[4] = {shape[2 * a], shape[2 * a + 1], shape[2 * b], shape[2 * b + 1]};
  const float from[4] = {templ[2 * a], templ[2 * a + 1], templ[2 * b], templ[2 * b + 1]};
  float m[6];
  TwoPointFit(to, from, m);
  for (int i : inner) affine_shape(shape + 2 * i, templ + 2 * i, 1, m);
}

// Crops the part as the refinement does and turns `shape` and `truth` (image coordinates) into its square.
bool PartSquare(Workspace& ws, const FOT_FRAME& frame, int npts, float* shape, float* truth) {
  int32_t sx = 0, sy = 0;
  for (int i = 0; i < npts; ++i) {
    sx = static_cast<int32_t>(static_cast<float>(sx) + shape[2 * i]);
    sy = static_cast<int32_t>(static_cast<float>(sy) + shape[2 * i + 1]);
  }
  const int32_t cx = sx / npts, cy = sy / npts;
  const auto d = static_cast<int32_t>(std::hypot(shape[0] - shape[12], shape[1] - shape[13]));
  if (d < 1) return false;
  int32_t crop[4], box[4];
  float scale = 1;
  if (norm_face(ws.eye.image, &frame, cx - d, cy - d, 2 * d, 2 * d, 400, crop, &scale, 1, 1, box) != 0) return false;
  norm_pointsback(shape, shape, npts, crop[0], crop[1], scale);
  norm_pointsback(truth, truth, npts, crop[0], crop[1], scale);
  const float corners[4] = {shape[0], shape[1], shape[12], shape[13]};
  float m[6], inverse[6];
  TwoPointFit(corners, kCorners, m);
  if (cal_affine_back(m, inverse) != 0) return false;
  ws.Resize(200);
  affine_image(ws.norm.image, ws.eye.image, m);
  cal_gradient_NEON(ws.norm.image, ws.mag.image, ws.ori.image, nullptr);
  affine_shape(shape, shape, npts, inverse);
  affine_shape(truth, truth, npts, inverse);
  return true;
}

uint32_t Fnv(const std::string& s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// ---- The run ------------------------------------------------------------------------------------------------

struct LbfPlacement {
  float angle = 0;
  int32_t crop[2] = {0, 0};
  float scale = 1;
  float rot[6] = {1, 0, 0, 0, 1, 0};
};

// Everything one run makes, in the order it is made.
struct Run {
  const Options& o;
  Progress* progress;
  std::vector<Face> faces, held;
  std::vector<Gray> pictures, negatives;
  std::vector<View> views;
  Augment augment;
  size_t train_views = 0;  // views from here on are held out
  Shapes shapes;
  std::vector<float> wide5;
  LinearTask t3, t0;
  std::vector<std::vector<int16_t>> model3, model0;
  std::vector<int32_t> score3, score0, score1;
  std::vector<LbfSample> used;
  std::vector<LbfPlacement> used_places;
  size_t used_train = 0;
  LbfModel lbf;
  std::vector<std::vector<int16_t>> eye_tables[2], mouth_tables;
};

// The mean grey level of the face between the eye centres and the mouth corners.
float FaceLevel(const Face& f, const Gray& g) {
  const Points68& p = f.points;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int i = 36; i <= 54; ++i) {
    if (i > 47 && i != 48 && i != 54) continue;
    x0 = std::min(x0, p[2 * i]), x1 = std::max(x1, p[2 * i]);
    y0 = std::min(y0, p[2 * i + 1]), y1 = std::max(y1, p[2 * i + 1]);
  }
  double sum = 0;
  int n = 0;
  for (int y = std::max(0, static_cast<int>(y0)); y <= std::min(g.height - 1, static_cast<int>(y1)); ++y) {
    for (int x = std::max(0, static_cast<int>(x0)); x <= std::min(g.width - 1, static_cast<int>(x1)); ++x) {
      sum += g.At(x, y);
      ++n;
    }
  }
  return n > 0 ? static_cast<float>(sum / n) : 128.0f;
}

// Reads the faces and the pictures without faces, holds out a tenth and makes the augmented views.
bool LoadData(Run& run) {
  const Options& o = run.o;
  auto& faces = run.faces;
  auto& held = run.held;
  auto& pictures = run.pictures;
  auto& negatives = run.negatives;
  auto& views = run.views;
  auto& train_views = run.train_views;
  std::vector<Face> all;
  std::string error;
  if (!LoadFaces(o.data + "/faces.csv", o.data + "/faces", g_threads, &all, &pictures, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (!o.stand_in) {
    Progress detecting("still detector rectangles");
    std::filesystem::create_directories(o.checkpoints);
    const auto tally = DetectFaces(o.data + "/faces", g_threads, o.checkpoints + "/detections.csv", &all);
    char counts[200];
    std::snprintf(counts, sizeof(counts),
                  "%d faces framed by the detector (%d on a margin), the stand-in for %d missed, %d turned",
                  tally.found, tally.found_on_margin, tally.missed, tally.turned);
    detecting.Note(counts);
  }
  // A tenth of the training faces is held out to report the score thresholds; eval/ is never read.
  for (const Face& f : all) ((Fnv(f.file) % 10 == 0) ? held : faces).push_back(f);
  if (o.max_faces > 0 && static_cast<int>(faces.size()) > o.max_faces) faces.resize(o.max_faces);
  std::vector<std::string> negative_files;
  for (const auto& entry : std::filesystem::directory_iterator(o.data + "/negatives")) {
    negative_files.push_back(entry.path().string());
  }
  std::sort(negative_files.begin(), negative_files.end());
  std::shuffle(negative_files.begin(), negative_files.end(), std::mt19937_64(o.seed));
  negative_files.resize(std::min<size_t>(negative_files.size(), o.negatives));
  negatives.assign(negative_files.size(), Gray{});
  ParallelFor(negative_files.size(), [&](size_t i, int) {
    portiva::tools::Picture p;
    std::string why;
    if (!portiva::tools::LoadPicture(negative_files[i], 1, &p, &why)) return;
    // At most 480 pixels a side, like a preview frame.
    const int step = std::max(1, std::max(p.width, p.height) / 480 + 1);
    Gray& g = negatives[i];
    g.width = p.width / step;
    g.height = p.height / step;
    g.pixels.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) g.pixels[static_cast<size_t>(y) * g.width + x] = p.Row(y * step)[x * step];
    }
  });
  negatives.erase(
      std::remove_if(negatives.begin(), negatives.end(), [](const Gray& g) { return g.width < 32 || g.height < 32; }),
      negatives.end());
  char note[256];
  std::snprintf(note, sizeof(note), "%zu training faces, %zu held out, %zu negatives", faces.size(), held.size(),
                negatives.size());
  run.progress->Note(note);

  // Views of the training faces (turned ones more often), then one of each held-out face, which only measures.
  // The darkest quarter by the mean grey level between the eyes and the mouth: dark skin, dim light, where the
  // pixel pairs lie few grey steps apart.
  std::vector<float> level(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) level[i] = FaceLevel(faces[i], pictures[faces[i].image]);
  std::vector<float> sorted = level;
  std::sort(sorted.begin(), sorted.end());
  const float dark = sorted.empty() ? 0 : sorted[sorted.size() / 4];
  std::vector<const Face*> sources;
  for (size_t i = 0; i < faces.size(); ++i) {
    const Face& f = faces[i];
    const int count = o.views + (std::fabs(f.yaw) >= 25 ? o.turned_views : 0) + (level[i] < dark ? o.dark_views : 0);
    for (int v = 0; v < count; ++v) sources.push_back(&f);
  }
  train_views = sources.size();
  for (const Face& f : held) sources.push_back(&f);
  views.resize(sources.size());
  Augment& augment = run.augment;
  augment.low_contrast_share = o.low_contrast_share;
  augment.rect_size_scatter = o.rect_size_scatter;
  augment.rect_shift_scatter = o.rect_shift_scatter;
  augment.margin_rect_share = o.margin_rect_share;
  ParallelFor(views.size(), [&](size_t i, int) {
    const Face& f = *sources[i];
    views[i] = MakeView(f, pictures[f.image], negatives, augment, Mix(o.seed, i, 1));
  });
  run.progress->Note((std::to_string(views.size()) + " augmented views").c_str());
  return true;
}

// Mean shapes, yaw starts, templates and the contour regression.
void MakeShapesOnce(Run& run) {
  const Options& o = run.o;
  auto& faces = run.faces;
  auto& pictures = run.pictures;
  auto& shapes = run.shapes;
  // Shapes.
  {
    std::vector<float> flat;
    if (Load(o, "shapes.f32", &flat, 368 + 576)) {
      shapes.mean25.assign(flat.begin(), flat.begin() + 50);
      shapes.mean10.assign(flat.begin() + 50, flat.begin() + 70);
      shapes.mean5.assign(flat.begin() + 70, flat.begin() + 80);
      for (int k = 0; k < 4; ++k) shapes.yaw[k].assign(flat.begin() + 80 + 50 * k, flat.begin() + 130 + 50 * k);
      shapes.eyes[0].assign(flat.begin() + 280, flat.begin() + 304);
      shapes.eyes[1].assign(flat.begin() + 304, flat.begin() + 328);
      shapes.mouth.assign(flat.begin() + 328, flat.begin() + 368);
      shapes.contour.assign(flat.begin() + 368, flat.end());
    } else {
      shapes = MakeShapes(faces, pictures, o.seed, o.margin_rect_share);
      std::vector<float> out;
      for (const auto* v :
           {&shapes.mean25, &shapes.mean10, &shapes.mean5, &shapes.yaw[0], &shapes.yaw[1], &shapes.yaw[2],
            &shapes.yaw[3], &shapes.eyes[0], &shapes.eyes[1], &shapes.mouth, &shapes.contour}) {
        out.insert(out.end(), v->begin(), v->end());
      }
      Save(o, "shapes.f32", out);
    }
  }
}

// How a linear model's score is trained: the starts it runs from on non-faces, its square, and the mean point
// errors (pixels of the square) below which a fit is good and above which it is bad.
struct LinearScoring {
  std::vector<std::vector<float>> starts;
  int side = 200;
  float good = 0, bad = 0;
  const char* name = "";
};

// A linear model and its score weights: read from the checkpoints `<file>.i16` and `score<n>.i32`, or trained,
// scored and kept there. `pad` zero entries follow each stage table.
void LinearModelOnce(Run& run, LinearTask& task, const char* name, const std::string& file, size_t pad,
                     const LinearScoring& scoring, std::vector<std::vector<int16_t>>* model,
                     std::vector<int32_t>* score) {
  const Options& o = run.o;
  const LinearLayout& l = task.layout;
  const size_t each = static_cast<size_t>(2 * l.npts) * static_cast<size_t>(l.npts * l.dims + 1);
  const std::string score_file = "score" + file.substr(file.size() - 1) + ".i32";
  std::vector<int16_t> flat;
  if (Load(o, file + ".i16", &flat, l.stages * (each + pad)) &&
      Load(o, score_file, score, static_cast<size_t>(l.npts * l.dims))) {
    *model = Split(flat, each, pad, l.stages);
    return;
  }
  *model = TrainLinear(task, name);
  *score = LinearScore(task, *model, scoring.starts, run.negatives, scoring.side, 0, scoring.good, scoring.bad, o.seed,
                       scoring.name);
  Save(o, file + ".i16", Flatten(*model, pad));
  Save(o, score_file, *score);
}

// The 5-point model and its score.
void TrainFivePoint(Run& run) {
  const Options& o = run.o;
  auto& views = run.views;
  auto& train_views = run.train_views;
  auto& shapes = run.shapes;
  auto& wide5 = run.wide5;
  auto& t3 = run.t3;
  auto& model3 = run.model3;
  auto& score3 = run.score3;
  // The 5-point model.
  wide5.assign(10, 0.0f);
  for (int i = 0; i < 10; ++i) wide5[i] = 100 + 1.6f * (shapes.mean5[i] - 100);
  t3.layout = {5, 32, 128, 4, 17, 200, o.linear_lambda};
  t3.samples = views.size();
  t3.starts = 2;
  t3.validation_from = train_views;
  t3.prepare = [&](size_t i, Workspace& ws, float* truth, float* start, bool first) {
    std::mt19937_64 rng(Mix(o.seed, i, 3));
    const View& v = views[i];
    const FOT_FRAME frame = FrameOf(v.frame);
    int32_t crop[4];
    float scale = 1;
    if (!Gradients(ws, frame, ViewRect(v, run.augment, rng), 200, 0, crop, &scale)) return false;
    const auto t = IntoCrop(To5(v.points), crop, scale);
    std::copy(t.begin(), t.end(), truth);
    if (first) {
      std::copy(shapes.mean5.begin(), shapes.mean5.end(), start);
      std::copy(wide5.begin(), wide5.end(), start + 10);
    }
    return true;
  };
  const LinearScoring scoring{{shapes.mean5, wide5}, 200, 5.0f, 20.0f, "5-point score"};
  LinearModelOnce(run, t3, "5-point model", "model3", 2, scoring, &model3, &score3);
}

// The tracker's 5-pixel nudge of a 10-point start toward the eye that the nose of `shape` (in the square) lies nearer.
float YawNudge(const float* shape) {
  const auto left = static_cast<int32_t>((shape[0] + shape[2]) / 2);
  const auto centre = static_cast<int32_t>((shape[8] + shape[10]) / 2);
  const auto right = static_cast<int32_t>((shape[4] + shape[6]) / 2);
  const auto dl = static_cast<float>(centre - left), dr = static_cast<float>(right - centre);
  if (dl < 0.7f * dr) return 5;
  return 0.7f * dl > dr ? -5 : 0;
}

// The points of a still's first 10-point pass (the widened crop of the detector's rectangle, the roll left in) with
// the stages `tables`, as the second pass starts from them: floored image coordinates.
bool FirstTenPointPass(Workspace& ws, const FOT_FRAME& frame, const std::array<int32_t, 4>& rect,
                       const std::vector<float>& mean10, const std::vector<std::vector<int16_t>>& tables,
                       std::vector<float>* points) {
  const LinearLayout layout{10, 15, 72, 4, 20, 100, 0};
  int32_t crop[4], box[4];
  float scale = 1;
  ws.Resize(100);
  if (norm_face(ws.norm.image, &frame, rect[0], rect[1], rect[2], rect[3], 100, crop, &scale, 0, 1, box) != 0) {
    return false;
  }
  cal_gradient_NEON(ws.norm.image, ws.mag.image, ws.ori.image, nullptr);
  const auto w = static_cast<float>(frame.width - 1), h = static_cast<float>(frame.height - 1);
  float quad[8] = {0, 0, w, 0, w, h, 0, h};
  norm_pointsback(quad, quad, 4, crop[0], crop[1], scale);
  zero2edge(ws.mag.image, quad);
  std::vector<float> shape = mean10;
  std::vector<int32_t> features(721);
  RunStages(ws, layout, tables, shape.data(), features.data());
  points->resize(20);
  for (int k = 0; k < 10; ++k) {
    (*points)[2 * k] = std::floor(shape[2 * k] / scale + static_cast<float>(crop[0]));
    (*points)[2 * k + 1] = std::floor(shape[2 * k + 1] / scale + static_cast<float>(crop[1]));
  }
  return true;
}

// The 10-point model: the widened detector crop with the roll left in, and the fitted crop with it removed. False
// when the stages of --ten-point-first cannot be read.
bool TrainTenPoint(Run& run) {
  const Options& o = run.o;
  auto& views = run.views;
  auto& train_views = run.train_views;
  auto& shapes = run.shapes;
  auto& t0 = run.t0;
  auto& model0 = run.model0;
  auto& score0 = run.score0;
  // The 10-point model: the widened detector crop with the roll left in, and the fitted crop with it removed.
  t0.layout = {10, 15, 72, 4, 20, 100, o.linear_lambda};
  std::vector<std::vector<int16_t>> first_pass;
  if (!o.ten_point_first.empty()) {
    std::vector<int16_t> flat(4 * 14420);
    if (!ReadBytes(o.ten_point_first, flat.data(), flat.size() * 2)) {
      std::fprintf(stderr, "cannot read %s\n", o.ten_point_first.c_str());
      return false;
    }
    first_pass = Split(flat, 14420, 0, 4);
  }
  t0.samples = views.size();
  t0.starts = 1;
  t0.validation_from = train_views;
  t0.prepare = [&](size_t i, Workspace& ws, float* truth, float* start, bool first) {
    std::mt19937_64 rng(Mix(o.seed, i, 5));
    const View& v = views[i];
    const FOT_FRAME frame = FrameOf(v.frame);
    const std::vector<float> truth10 = To10(v.points);
    const float eye = std::hypot(truth10[0] - truth10[6], truth10[1] - truth10[7]);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    int32_t crop[4], box[4];
    float scale = 1;
    float rot[6] = {1, 0, 0, 0, 1, 0};
    // With a first pass to start from, the starts are nudged as the tracker nudges them: the second pass by the
    // first pass's points, the first by the face before it on the same slot (here a face like this one).
    const bool realistic = !first_pass.empty();
    float nudge = 0;
    ws.Resize(100);
    const uint64_t pick = rng();
    if (o.ten_point_fitted_percent == 50 ? pick % 2 == 0 : static_cast<int>(pick % 100) >= o.ten_point_fitted_percent) {
      // Rolls beyond what the detector square is trained for cost the upright faces precision.
      if (std::fabs(v.roll) > o.ten_point_roll * std::numbers::pi_v<float> / 180) return false;
      const auto rect = ViewRect(v, run.augment, rng);
      if (norm_face(ws.norm.image, &frame, rect[0], rect[1], rect[2], rect[3], 100, crop, &scale, 0, 1, box) != 0)
        return false;
      if (realistic) nudge = YawNudge(IntoCrop(truth10, crop, scale).data());
    } else {
      std::vector<float> prev = truth10;
      if (first_pass.empty()) {
        for (float& c : prev) c += noise(rng) * 0.03f * eye;
      } else if (!FirstTenPointPass(ws, frame, ViewRect(v, run.augment, rng), shapes.mean10, first_pass, &prev)) {
        return false;
      }
      int32_t r[4];
      if (get_rect(prev.data(), shapes.mean10.data(), 10, 100, 100, r) != 0 || r[2] < 8) return false;
      if (norm_face(ws.norm.image, &frame, r[0], r[1], r[2], r[3], 100, crop, &scale, 1, 1, box) != 0) return false;
      float angle = 0;
      get_rotagl(prev.data(), 10, &angle);
      get_rotamat(angle + 0.03f * noise(rng), 100, 100, rot);
      affine_image(ws.rot.image, ws.norm.image, rot);
      std::memcpy(ws.norm.image->data, ws.rot.image->data, 100 * 100);
      if (realistic) {
        float upright[6], inverse[6];
        get_rotamat(angle, 100, 100, upright);
        cal_affine_back(upright, inverse);
        auto aligned = IntoCrop(prev, crop, scale);
        affine_shape(aligned.data(), aligned.data(), 10, inverse);
        nudge = YawNudge(aligned.data());
      }
    }
    cal_gradient_NEON(ws.norm.image, ws.mag.image, ws.ori.image, nullptr);
    float inverse[6];
    cal_affine_back(rot, inverse);
    const auto w = static_cast<float>(v.frame.width - 1), h = static_cast<float>(v.frame.height - 1);
    float quad[8] = {0, 0, w, 0, w, h, 0, h};
    norm_pointsback(quad, quad, 4, crop[0], crop[1], scale);
    affine_shape(quad, quad, 4, inverse);
    zero2edge(ws.mag.image, quad);
    // The tracker floors its points, so the model may aim right of and below the labels (--ten-point-aim).
    std::vector<float> aim = truth10;
    for (float& c : aim) c += o.ten_point_aim;
    auto t = IntoCrop(aim, crop, scale);
    affine_shape(t.data(), t.data(), 10, inverse);
    std::copy(t.begin(), t.end(), truth);
    if (first) {
      const float sx = 0.95f + 0.1f * static_cast<float>(rng() % 1000) / 1000.0f;
      const float sy = 0.95f + 0.1f * static_cast<float>(rng() % 1000) / 1000.0f;
      const float shift = realistic ? nudge : 5.0f * static_cast<float>(static_cast<int>(rng() % 3) - 1);
      for (int p = 0; p < 10; ++p) {
        start[2 * p] = 50 + (shapes.mean10[2 * p] - 50) * sx + shift;
        start[2 * p + 1] = 50 + (shapes.mean10[2 * p + 1] - 50) * sy;
      }
    }
    return true;
  };
  const LinearScoring scoring{{shapes.mean10}, 100, 2.5f, 10.0f, "10-point score"};
  LinearModelOnce(run, t0, "10-point model", "model0", 0, scoring, &model0, &score0);
  return true;
}

// The 25-point samples, started from the real 5-point results or from a previous shape.
void MakeLbfStarts(Run& run) {
  const Options& o = run.o;
  auto& views = run.views;
  auto& train_views = run.train_views;
  auto& shapes = run.shapes;
  auto& t3 = run.t3;
  auto& model3 = run.model3;
  auto& score3 = run.score3;
  auto& used = run.used;
  auto& used_places = run.used_places;
  auto& used_train = run.used_train;
  // The 25-point model, started from the real 5-point results or from a previous shape.
  std::vector<LbfSample> samples(views.size());
  std::vector<LbfPlacement> places(views.size());
  std::vector<char> keep(views.size(), 0), still_start(views.size(), 0);
  {
    Progress starts("25-point starts (the 5-point model on every view)");
    std::vector<Workspace> spaces(g_threads);
    ParallelFor(views.size(), [&](size_t i, int t) {
      std::mt19937_64 rng(Mix(o.seed, i, 11));
      const View& v = views[i];
      const FOT_FRAME frame = FrameOf(v.frame);
      const std::vector<float> truth25 = To25(v.points);
      const float eye = std::hypot(truth25[18] - truth25[30], truth25[19] - truth25[31]);
      std::normal_distribution<float> noise(0.0f, 1.0f);
      LbfSample& s = samples[i];
      LbfPlacement& place = places[i];
      s.view = static_cast<int>(i);
      int32_t r[4];
      const bool from_five = static_cast<int>(rng() % 100) < o.five_start_percent;
      still_start[i] = from_five ? 1 : 0;
      std::vector<float> prev;
      if (from_five) {
        Workspace& ws = spaces[t];
        std::vector<float> truth(10), start(20);
        if (!t3.prepare(i, ws, truth.data(), start.data(), true)) return;
        int32_t crop[4];
        float scale = 1;
        std::mt19937_64 same(Mix(o.seed, i, 3));
        Gradients(ws, frame, ViewRect(v, run.augment, same), 200, 0, crop, &scale);
        std::vector<int32_t> f(641);
        float best[10];
        float best_score = -1e30f;
        for (int k = 0; k < 2; ++k) {
          RunStages(ws, t3.layout, model3, start.data() + 10 * k, f.data());
          float sc = 0;
          get_socre(f.data(), score3.data(), 640, &sc);
          if (sc >= best_score) {
            best_score = sc;
            std::copy(start.data() + 10 * k, start.data() + 10 * k + 10, best);
          }
        }
        int32_t five[50];
        for (int k = 0; k < 5; ++k) {
          five[2 * k] =
              std::clamp(static_cast<int32_t>(std::floor(best[2 * k] / scale + crop[0])), 0, v.frame.width - 1);
          five[2 * k + 1] =
              std::clamp(static_cast<int32_t>(std::floor(best[2 * k + 1] / scale + crop[1])), 0, v.frame.height - 1);
        }
        adjust_face_rect(kTemplate5, shapes.mean25.data(), five, five);
        prev.assign(50, 0);
        for (int k = 0; k < 50; ++k) prev[k] = static_cast<float>(five[k]);
        get_rotagl(prev.data(), 25, &place.angle);
        if (get_rect(prev.data(), shapes.mean25.data(), 25, 200, 200, r) != 0 || r[2] < 8) return;
      } else {
        prev = truth25;
        const float gx = noise(rng) * 0.02f * eye, gy = noise(rng) * 0.02f * eye;
        for (int k = 0; k < 25; ++k) {
          prev[2 * k] += gx + noise(rng) * 0.02f * eye;
          prev[2 * k + 1] += gy + noise(rng) * 0.02f * eye;
        }
        if (get_rect(prev.data(), shapes.mean25.data(), 25, 200, 200, r) != 0 || r[2] < 8) return;
        const float grow = 0.93f + 0.14f * static_cast<float>(rng() % 1000) / 1000.0f;
        const int32_t side = static_cast<int32_t>(static_cast<float>(r[2]) * grow);
        r[0] += (r[2] - side) / 2 + static_cast<int32_t>(noise(rng) * 0.02f * static_cast<float>(side));
        r[1] += (r[3] - side) / 2 + static_cast<int32_t>(noise(rng) * 0.02f * static_cast<float>(side));
        r[2] = r[3] = side;
        get_rotagl(prev.data(), 25, &place.angle);
        place.angle += 0.05f * noise(rng);
      }
      const int32_t side = (r[2] + r[3]) / 2;
      place.crop[0] = r[0];
      place.crop[1] = r[1];
      place.scale = 200.0f / static_cast<float>(side);
      get_rotamat(place.angle, 200, 200, place.rot);
      if (change_affine(place.rot, s.to_frame, place.scale, r[0], r[1], 1) != 0) return;
      float inverse[6];
      if (cal_affine_back(s.to_frame, inverse) != 0) return;
      affine_shape(s.truth, truth25.data(), 25, inverse);
      const float* start = shapes.mean25.data();
      if (!from_five && rng() % 4 != 0) {
        float aligned[50];
        affine_shape(aligned, prev.data(), 25, inverse);
        const float yaw = predict_yaw(aligned, 25);
        if (yaw <= -25)
          start = shapes.yaw[1].data();
        else if (yaw < -15)
          start = shapes.yaw[0].data();
        else if (yaw >= 25)
          start = shapes.yaw[3].data();
        else if (yaw > 15)
          start = shapes.yaw[2].data();
      }
      std::copy(start, start + 50, s.current);
      keep[i] = 1;
    });
  }
  // How far the starts lie from the labels, in pixels of the 200 square, for still starts (from the 5-point model)
  // and video starts apart: a 5-point start on a face framed far off its centre lies beyond anything the four
  // stages can mend, and pulls their squared errors toward itself (--start-cap leaves such still starts out).
  {
    std::vector<float> far[2];
    size_t capped = 0;
    for (size_t i = 0; i < train_views; ++i) {
      if (!keep[i]) continue;
      double e = 0;
      for (int p = 0; p < 25; ++p) {
        e += std::hypot(samples[i].current[2 * p] - samples[i].truth[2 * p],
                        samples[i].current[2 * p + 1] - samples[i].truth[2 * p + 1]);
      }
      far[still_start[i]].push_back(static_cast<float>(e / 25));
      if (still_start[i] && o.start_cap > 0 && e / 25 > o.start_cap) {
        keep[i] = 0;
        ++capped;
      }
    }
    for (int k = 0; k < 2; ++k) {
      std::sort(far[k].begin(), far[k].end());
      if (far[k].empty()) continue;
      const auto& f = far[k];
      char note[200];
      std::snprintf(note, sizeof(note), "%s starts: p50 %.1f p90 %.1f p98 %.1f p99.5 %.1f px", k ? "still" : "video",
                    f[f.size() / 2], f[f.size() * 9 / 10], f[f.size() * 98 / 100], f[f.size() * 995 / 1000]);
      run.progress->Note(note);
    }
    if (o.start_cap > 0) {
      run.progress->Note((std::to_string(capped) + " still starts beyond the cap left out").c_str());
    }
  }
  used_train = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (keep[i]) {
      used.push_back(samples[i]);
      used_places.push_back(places[i]);
      if (i < train_views) used_train = used.size();
    }
  }
}

// The 25-point forests, leaf tables and scores.
void TrainTwentyFivePoint(Run& run) {
  const Options& o = run.o;
  auto& faces = run.faces;
  auto& negatives = run.negatives;
  auto& views = run.views;
  auto& shapes = run.shapes;
  auto& used = run.used;
  auto& used_places = run.used_places;
  auto& used_train = run.used_train;
  auto& lbf = run.lbf;
  auto& score1 = run.score1;
  const bool kept_forests = Load(o, "forests.f32", &lbf.forests, 5 * 38750);
  if (kept_forests && Load(o, "leaves.i16", &lbf.leaves, 4 * (400050 + 2))) {
    // The kept forests move the starts as training would have, so the scores below see the same shapes.
    Progress regressing("25-point shapes from the kept forests");
    ParallelFor(used.size(), [&](size_t i, int) {
      const FOT_FRAME frame = FrameOf(views[used[i].view].frame);
      for (int stage = 0; stage < 4; ++stage) ApplyLbfStage(lbf, stage, frame, used[i]);
    });
  } else {
    // Kept forests without their leaf tables keep their trees: only the leaves learn the current starts.
    lbf = TrainLbf(used, views, o.seed, used_train, kept_forests ? &lbf.forests : nullptr);
    Save(o, "forests.f32", lbf.forests);
    Save(o, "leaves.i16", lbf.leaves);
  }
  if (!Load(o, "score1.i32", &score1, 1152 + 288 + 288 + 432)) {
    // Scores from 9-pixel descriptors sampled in the frame, as the tracker takes them.
    std::vector<std::vector<int32_t>> pos, neg;
    std::vector<Workspace> spaces(g_threads);
    const auto features = [&](Workspace& ws, const FOT_FRAME& frame, const LbfSample& s, const LbfPlacement& place,
                              std::vector<int32_t>* f) {
      float work[50], shape[50], aligned[50];
      std::copy(s.current, s.current + 50, work);
      check_mouth_pnt(work, 25);
      affine_shape(work, work, 25, place.rot);
      norm_points(work, shape, 25, place.crop[0], place.crop[1], place.scale);
      float roll = 0;
      get_rotagl(work, 25, &roll);
      const float angle = std::fabs(place.angle - roll) > 0.04f ? roll : place.angle;
      float m[6];
      get_rotamat(-angle, 200, 200, m);
      affine_shape(aligned, work, 25, m);
      for (float& c : aligned) c *= 0.75f;
      float q[4];
      GetAffine4Param_fot(shape, aligned, nullptr, nullptr, q, 9, 24);
      const float fit[6] = {q[0], -q[1], q[2], q[1], q[0], q[3]};
      f->assign(1152, 0);
      extract_sift_part(&frame, aligned + 18, 16, 9, ws.patch.image, ws.patch_mag.image, ws.patch_ori.image, 72,
                        f->data(), fit, nullptr);
    };
    const size_t stride = std::max<size_t>(1, used_train / 8000);
    const size_t bad_count = negatives.size() * 6 + used_train / (2 * stride);
    Collected good_fits(used_train / stride), bad_fits(used_train / stride), framed_badly(bad_count);
    ParallelFor(used_train / stride, [&](size_t j, int t) {
      const LbfSample& s = used[j * stride];
      double e = 0;
      for (int p = 9; p < 25; ++p)
        e += std::hypot(s.current[2 * p] - s.truth[2 * p], s.current[2 * p + 1] - s.truth[2 * p + 1]);
      e /= 16;
      if (e > 5 && e < 14) return;
      std::vector<int32_t> f;
      features(spaces[t], FrameOf(views[s.view].frame), s, used_places[j * stride], &f);
      (e <= 5 ? good_fits : bad_fits).Add(j, std::move(f));
    });
    // Non-faces and faces framed badly: the regression runs there from the mean, as after a false start.
    ParallelFor(bad_count, [&](size_t j, int t) {
      std::mt19937_64 rng(Mix(o.seed, j, 19));
      LbfSample s;
      LbfPlacement place;
      const Gray* g = nullptr;
      std::array<int32_t, 4> r{};
      if (j < negatives.size() * 6) {
        g = &negatives[j % negatives.size()];
        r = j % 2 == 0 ? RandomWindow(*g, rng) : FillingWindow(*g, rng);
      } else {
        const size_t which = (j - negatives.size() * 6) * stride * 2 % used_train;
        g = &views[used[which].view].frame;
        const LbfPlacement& p = used_places[which];
        const auto side = static_cast<int32_t>(200.0f / p.scale);
        const float grow = (rng() % 2 == 0) ? 0.5f : 1.9f;
        const int32_t ns = static_cast<int32_t>(static_cast<float>(side) * grow);
        const int32_t dx = static_cast<int32_t>(rng() % 3) - 1, dy = static_cast<int32_t>(rng() % 3) - 1;
        r = {p.crop[0] + dx * side / 2 + (side - ns) / 2, p.crop[1] + dy * side / 2 + (side - ns) / 2, ns, ns};
      }
      s.view = -1;
      place.crop[0] = r[0];
      place.crop[1] = r[1];
      place.scale = 200.0f / static_cast<float>(std::max(r[2], 8));
      if (change_affine(place.rot, s.to_frame, place.scale, r[0], r[1], 1) != 0) return;
      std::copy(shapes.mean25.begin(), shapes.mean25.end(), s.current);
      const FOT_FRAME frame = FrameOf(*g);
      for (int stage = 0; stage < 4; ++stage) ApplyLbfStage(lbf, stage, frame, s);
      std::vector<int32_t> f;
      features(spaces[t], frame, s, place, &f);
      framed_badly.Add(j, std::move(f));
    });
    good_fits.MoveInto(&pos);
    bad_fits.MoveInto(&neg);
    framed_badly.MoveInto(&neg);
    const auto part = [](const std::vector<std::vector<int32_t>>& v, int first, int count) {
      std::vector<std::vector<int32_t>> out;
      for (const auto& f : v) out.emplace_back(f.begin() + first, f.begin() + first + count);
      return out;
    };
    score1 = TrainScore(pos, neg, 1152, 1.3, "25-point score", o.score_rounds);
    const auto e0 = TrainScore(part(pos, 0, 288), part(neg, 0, 288), 288, 1.1, "first eye score");
    const auto e1 = TrainScore(part(pos, 288, 288), part(neg, 288, 288), 288, 1.1, "second eye score");
    const auto mo = TrainScore(part(pos, 720, 432), part(neg, 720, 432), 432, 1.1, "mouth score");
    score1.insert(score1.end(), e0.begin(), e0.end());
    score1.insert(score1.end(), e1.begin(), e1.end());
    score1.insert(score1.end(), mo.begin(), mo.end());
    Save(o, "score1.i32", score1);
  }
}

// Eye and mouth refinement from the 25-point layout's own points, moved as a tracker's would be.
void TrainRefinement(Run& run) {
  const Options& o = run.o;
  auto& views = run.views;
  auto& train_views = run.train_views;
  auto& shapes = run.shapes;
  auto& eye_tables = run.eye_tables;
  auto& mouth_tables = run.mouth_tables;
  // Eye and mouth refinement from the 25-point layout's own points, moved as a tracker's would be.
  // With --eye-from-fit the eyes start where the trained 25-point model put them on each view it ran on.
  std::vector<std::vector<float>> fits(views.size());
  if (o.eye_from_fit) {
    for (const LbfSample& s : run.used) {
      auto& fit = fits[static_cast<size_t>(s.view)];
      fit.resize(50);
      affine_shape(fit.data(), s.current, 25, s.to_frame);
      for (float& c : fit) c = std::floor(c);
    }
  }
  for (int eye = 0; eye < 2; ++eye) {
    const std::string name = "eye" + std::to_string(eye) + ".i16";
    std::vector<int16_t> flat;
    if (Load(o, name, &flat, 5 * 20760)) {
      eye_tables[eye] = Split(flat, 20760, 0, 5);
      continue;
    }
    LinearTask te;
    te.layout = {12, 24, 72, 5, 20, 200, o.refine_lambda};
    te.samples = views.size();
    te.validation_from = train_views;
    te.prepare = [&, eye](size_t i, Workspace& ws, float* truth, float* start, bool first) {
      std::mt19937_64 rng(Mix(o.seed, i, 13 + eye));
      const View& v = views[i];
      const FOT_FRAME frame = FrameOf(v.frame);
      const std::vector<float> p25 = To25(v.points);
      std::vector<float> t12 = ToEye12(v.points, eye);
      const int first_point = eye == 0 ? 9 : 13;
      float shape[24] = {};
      const float width = std::hypot(t12[0] - t12[12], t12[1] - t12[13]);
      std::normal_distribution<float> noise(0.0f, o.eye_noise * width);
      // The 25-point model's own points where it ran on the view (floored, as a still gives them), else the labels.
      const bool fitted = !fits[i].empty();
      const float* from = fitted ? fits[i].data() : p25.data();
      for (int k = 0; k < 4; ++k) {
        shape[6 * k] = from[2 * (first_point + k)] + noise(rng);
        shape[6 * k + 1] = from[2 * (first_point + k) + 1] + noise(rng);
      }
      // The refined points are truncated, so the stages may aim right of and below the labels (--eye-aim).
      for (float& c : t12) c += o.eye_aim;
      const float* templ = shapes.eyes[eye].data();
      for (int k = 1; k <= 4; ++k) FillSegment(shape, templ, 3 * k - 3, (3 * k) % 12, {3 * k - 2, 3 * k - 1});
      if (!PartSquare(ws, frame, 12, shape, t12.data())) return false;
      std::copy(t12.begin(), t12.end(), truth);
      if (first) std::copy(shape, shape + 24, start);
      return true;
    };
    eye_tables[eye] = TrainLinear(te, eye == 0 ? "first eye refinement" : "second eye refinement");
    Save(o, name, Flatten(eye_tables[eye], 0));
  }
  {
    std::vector<int16_t> flat;
    if (Load(o, "mouth.i16", &flat, 5 * 57640)) {
      mouth_tables = Split(flat, 57640, 0, 5);
    } else {
      LinearTask tm;
      tm.layout = {20, 24, 72, 5, 20, 200, o.refine_lambda};
      tm.samples = views.size();
      tm.validation_from = train_views;
      tm.prepare = [&](size_t i, Workspace& ws, float* truth, float* start, bool first) {
        std::mt19937_64 rng(Mix(o.seed, i, 17));
        const View& v = views[i];
        const FOT_FRAME frame = FrameOf(v.frame);
        const std::vector<float> p25 = To25(v.points);
        std::vector<float> t20 = ToMouth20(v.points);
        const float width = std::hypot(t20[0] - t20[12], t20[1] - t20[13]);
        std::normal_distribution<float> noise(0.0f, 0.04f * width);
        float shape[40] = {};
        const int given[6] = {0, 3, 6, 9, 14, 18};
        for (int k = 0; k < 6; ++k) {
          shape[2 * given[k]] = p25[2 * (19 + k)] + noise(rng);
          shape[2 * given[k] + 1] = p25[2 * (19 + k) + 1] + noise(rng);
        }
        shape[24] = shape[0], shape[25] = shape[1], shape[32] = shape[12], shape[33] = shape[13];
        const float* templ = shapes.mouth.data();
        for (int k = 1; k <= 4; ++k) FillSegment(shape, templ, 3 * k - 3, (3 * k) % 12, {3 * k - 2, 3 * k - 1});
        FillSegment(shape, templ, 12, 14, {13});
        FillSegment(shape, templ, 14, 16, {15});
        FillSegment(shape, templ, 16, 18, {17});
        FillSegment(shape, templ, 18, 0, {19});  // the last inner segment closes on the outer corner
        if (!PartSquare(ws, frame, 20, shape, t20.data())) return false;
        std::copy(t20.begin(), t20.end(), truth);
        if (first) std::copy(shape, shape + 40, start);
        return true;
      };
      mouth_tables = TrainLinear(tm, "mouth refinement");
      Save(o, "mouth.i16", Flatten(mouth_tables, 0));
    }
  }
}

// The tables of landmark/tables/.
bool WriteTables(Run& run) {
  const Options& o = run.o;
  auto& shapes = run.shapes;
  auto& model3 = run.model3;
  auto& score3 = run.score3;
  auto& model0 = run.model0;
  auto& score0 = run.score0;
  auto& lbf = run.lbf;
  auto& score1 = run.score1;
  auto& eye_tables = run.eye_tables;
  auto& mouth_tables = run.mouth_tables;
  // The tables.
  std::vector<float> forests = lbf.forests;
  std::fill(forests.begin() + 4 * 38750, forests.end(), 0.0f);
  std::vector<int16_t> eyes = Flatten(eye_tables[0], 0);
  const std::vector<int16_t> second = Flatten(eye_tables[1], 0);
  eyes.insert(eyes.end(), second.begin(), second.end());
  std::vector<int32_t> scores = score1;
  scores.insert(scores.end(), score0.begin(), score0.end());
  scores.insert(scores.end(), score3.begin(), score3.end());
  std::vector<float> shape_table;
  for (const auto* v : {&shapes.mean25, &shapes.mean10, &shapes.mean5, &shapes.yaw[0], &shapes.yaw[1], &shapes.yaw[2],
                        &shapes.yaw[3], &shapes.eyes[0], &shapes.eyes[1], &shapes.mouth}) {
    shape_table.insert(shape_table.end(), v->begin(), v->end());
  }
  const std::vector<int16_t> m3 = Flatten(model3, 2), m0 = Flatten(model0, 0), mouth = Flatten(mouth_tables, 0);
  const bool ok = WriteBytes(o.out + "/forests.bin", forests.data(), forests.size() * 4) &&
                  WriteBytes(o.out + "/leaves.bin", lbf.leaves.data(), lbf.leaves.size() * 2) &&
                  WriteBytes(o.out + "/model3_stages.bin", m3.data(), m3.size() * 2) &&
                  WriteBytes(o.out + "/model0_stages.bin", m0.data(), m0.size() * 2) &&
                  WriteBytes(o.out + "/eye_stages.bin", eyes.data(), eyes.size() * 2) &&
                  WriteBytes(o.out + "/mouth_stages.bin", mouth.data(), mouth.size() * 2) &&
                  WriteBytes(o.out + "/score_weights.bin", scores.data(), scores.size() * 4) &&
                  WriteBytes(o.out + "/shapes.bin", shape_table.data(), shape_table.size() * 4) &&
                  WriteBytes(o.out + "/contour.bin", shapes.contour.data(), shapes.contour.size() * 4);
  run.progress->Note(ok ? "tables written" : "cannot write the tables");
  return ok;
}

int RunTraining(const Options& o) {
  Progress progress("landmark training");
  Run run{o, &progress, {}, {}, {}, {}, {}, {}, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0, {}, {}, {}};
  if (!LoadData(run)) return 1;
  MakeShapesOnce(run);
  TrainFivePoint(run);
  if (!TrainTenPoint(run)) return 1;
  if (o.linear_only) {
    // The linear models train on views without low contrast; the 25-point model follows in a run of its own.
    TrainRefinement(run);
    return 0;
  }
  MakeLbfStarts(run);
  TrainTwentyFivePoint(run);
  TrainRefinement(run);
  return WriteTables(run) ? 0 : 1;
}

}  // namespace
}  // namespace portiva::train

int main(int argc, char** argv) {
  using namespace portiva::train;
  Options o;
  CLI::App app{"Trains the landmark tracker's models"};
  app.add_option("--data", o.data, "folder with faces/, faces.csv and negatives/");
  app.add_option("--out", o.out, "where the tables are written");
  app.add_option("--checkpoints", o.checkpoints, "finished models, reused by later runs");
  app.add_option("--threads", o.threads, "worker threads");
  app.add_option("--seed", o.seed, "random seed");
  app.add_option("--views", o.views, "augmented views per face");
  app.add_option("--max-faces", o.max_faces, "use only this many faces (0: all)");
  app.add_option("--negatives", o.negatives, "pictures without faces to decode");
  app.add_option("--leaf-lambda", g_leaf_lambda, "ridge weight of the leaf regression per sample of a leaf");
  app.add_option("--refine-lambda", o.refine_lambda, "ridge weight of the eye and mouth stages");
  app.add_option("--eye-noise", o.eye_noise, "scatter of the eye refinement's starts, in parts of the eye's width");
  app.add_flag("--eye-from-fit", o.eye_from_fit,
               "start the eye refinement from the trained 25-point model's floored points, scattered by --eye-noise");
  app.add_option("--eye-aim", o.eye_aim,
                 "pixels right of and below the labels that the eye refinement aims at (its points are truncated)");
  app.add_option("--linear-lambda", o.linear_lambda, "ridge weight of the 5- and 10-point stages");
  app.add_option("--turned-views", o.turned_views, "further views of each face turned 25 degrees or more");
  app.add_option("--dark-views", o.dark_views, "further views of each face of the darkest quarter");
  app.add_option("--ten-point-roll", o.ten_point_roll, "largest roll (degrees) of the 10-point detector-square views");
  app.add_option("--low-contrast", o.low_contrast_share, "share of views pulled toward a grey level (0: none)");
  app.add_option("--rect-size-scatter", o.rect_size_scatter, "scatter of a detector rectangle's side in a view");
  app.add_option("--rect-shift-scatter", o.rect_shift_scatter, "scatter of its place, in parts of its side");
  app.add_option("--five-starts", o.five_start_percent,
                 "per cent of 25-point samples started from the 5-point model (the rest from a previous shape)");
  app.add_flag("--linear-only", o.linear_only, "keep the shapes and the linear models as checkpoints, then stop");
  app.add_option("--margin-rects", o.margin_rect_share,
                 "share of views framed as the detector frames the face on a margin (a face with room around it)");
  app.add_option("--ten-point-first", o.ten_point_first,
                 "10-point stages (model0.i16) whose still first pass starts the fitted-square samples");
  app.add_option("--ten-point-fitted", o.ten_point_fitted_percent,
                 "per cent of 10-point samples in the square fitted to a previous shape (the rest: the widened crop)");
  app.add_option("--ten-point-aim", o.ten_point_aim,
                 "pixels right of and below the labels that the 10-point model aims at (its points are floored)");
  app.add_option("--start-cap", o.start_cap,
                 "leave out the 25-point training samples started as a still whose start lies further than this "
                 "from the labels (pixels of the 200 square; 0: keep all)");
  app.add_option("--score-rounds", o.score_rounds, "squared-hinge rounds of the 25-point score after its ridge fit");
  app.add_flag("--stand-in", o.stand_in, "frame every face with the stand-in rectangle, not the still detector's");
  CLI11_PARSE(app, argc, argv);
  g_threads = std::max(1, o.threads);
  std::filesystem::create_directories(o.checkpoints);
  std::filesystem::create_directories(o.out);
  return RunTraining(o);
}
