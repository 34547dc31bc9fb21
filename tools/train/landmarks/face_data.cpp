/*
 * Turns a table of labelled faces into decoded grey pictures, random training views and the point
 * layouts that models learn from. LoadFaces pairs table rows with pictures; MakeView then draws
 * one face under a random mirror, roll, scale and light, and carries its 68 points and detector
 * rectangle through the same transform. ViewRect gives the rectangle that frames such a view,
 * falling back on DetectorRect, and the To functions reduce the points to smaller layouts. Apart
 * from the constant mirror table the functions share no state, so a view follows from its
 * arguments and seed.
 */
#include "tools/train/landmarks/face_data.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>

#include "tools/common/image_io.h"
#include "tools/common/labels_csv.h"

namespace portiva::train {
namespace {

// The 68-point index of each point after mirroring.
std::array<int, 68> MirrorOrder() {
  // Entry i names the old point that supplies new point i. Mirroring swaps the sides of the face:
  // the jaw runs backwards (0 takes 16), the nose bridge 27 to 30 keeps its numbers, and the eyes
  // cross over, 36 taking 45 and 41 taking 46. The table is its own inverse.
  std::array<int, 68> m{};
  for (int i = 0; i <= 16; ++i) m[i] = 16 - i;
  for (int i = 17; i <= 26; ++i) m[i] = 43 - i;
  for (int i = 27; i <= 30; ++i) m[i] = i;
  for (int i = 31; i <= 35; ++i) m[i] = 66 - i;
  const int eyes[12] = {45, 44, 43, 42, 47, 46, 39, 38, 37, 36, 41, 40};
  for (int i = 0; i < 12; ++i) m[36 + i] = eyes[i];
  for (int i = 48; i <= 54; ++i) m[i] = 102 - i;
  for (int i = 55; i <= 59; ++i) m[i] = 114 - i;
  for (int i = 60; i <= 64; ++i) m[i] = 124 - i;
  for (int i = 65; i <= 67; ++i) m[i] = 132 - i;
  return m;
}

struct Point {
  float x, y;
};

Point P(const Points68& p, int i) { return {p[2 * i], p[2 * i + 1]}; }

// The range includes last, so 36 to 41 averages six points.
Point Mean(const Points68& p, int first, int last) {
  Point m{0, 0};
  for (int i = first; i <= last; ++i) {
    m.x += p[2 * i];
    m.y += p[2 * i + 1];
  }
  const float n = static_cast<float>(last - first + 1);
  return {m.x / n, m.y / n};
}

Point Mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

float Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Folds an index back into 0 to n - 1 without repeating the edge pixel. With n = 5 the period is
// 8, so -1 becomes 7 and then 1, and 5 becomes 3.
int Reflect(int v, int n) {
  // A single pixel would give a period of 0 and a division by zero below.
  if (n == 1) return 0;
  const int period = 2 * (n - 1);
  v %= period;
  if (v < 0) v += period;
  return v < n ? v : period - v;
}

float Bilinear(const Gray& g, float x, float y) {
  // A plain cast would round negative positions toward zero. With floor, -0.25 gives cell -1 and
  // fraction 0.75, so the weights stay between 0 and 1.
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const auto at = [&](int xx, int yy) { return static_cast<float>(g.At(Reflect(xx, g.width), Reflect(yy, g.height))); };
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
         fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

void BoxBlur(Gray& g, int radius) {
  // The row pass writes here and the column pass reads from here, so neither pass averages pixels
  // it has already changed. Positions past an edge repeat the edge pixel, which keeps the divisor
  // at n.
  std::vector<uint8_t> tmp(g.pixels.size());
  const int n = 2 * radius + 1;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += g.At(std::clamp(x + k, 0, g.width - 1), y);
      tmp[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(sum / n);
    }
  }
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k)
        sum += tmp[static_cast<size_t>(std::clamp(y + k, 0, g.height - 1)) * g.width + x];
      g.pixels[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(sum / n);
    }
  }
}

// The limit comes before the rounding half: 255 becomes 255.5 and truncates to 255, so the byte
// cannot wrap.
uint8_t Clamp8(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

}  // namespace

Points68 Mirror(const Points68& points, int width) {
  static const std::array<int, 68> order = MirrorOrder();
  Points68 m{};
  for (int i = 0; i < 68; ++i) {
    // Columns count from pixel centres, so column 0 lands on width - 1. MakeView relies on the
    // same rule when it samples a mirrored picture.
    m[2 * i] = static_cast<float>(width - 1) - points[2 * order[i]];
    m[2 * i + 1] = points[2 * order[i] + 1];
  }
  return m;
}

// A row without a file name or a needed value fails the whole load, while a picture that cannot be
// decoded just drops its face. Results are appended to faces and pictures.
bool LoadFaces(const std::string& csv, const std::string& folder, int threads, std::vector<Face>* faces,
               std::vector<Gray>* pictures, std::string* error) {
  tools::LabelsCsv table;
  if (!table.Read(csv, error)) return false;
  const int file = table.Column("file");
  const int group = table.Column("group");
  std::vector<Face> all;
  for (size_t row = 0; row < table.rows(); ++row) {
    std::string missing;
    Face face;
    face.file = table.Field(row, file);
    face.group = table.Field(row, group);
    face.yaw = table.Value(row, "yaw", &missing);
    table.Points68(row, face.points.data(), &missing);
    if (face.file.empty() || !missing.empty()) {
      *error = table.Where(row, face.file.empty() ? "no file" : "no " + missing);
      return false;
    }
    all.push_back(face);
  }
  std::vector<Gray> decoded(all.size());
  // One char per face, not vector<bool>, whose packed bits would make workers writing neighbouring
  // flags race.
  std::vector<char> ok(all.size(), 0);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // The atomic counter hands each index to one worker, so the slots of decoded and ok need no
      // lock.
      for (size_t i = next++; i < all.size(); i = next++) {
        tools::Picture picture;
        std::string why;
        if (!tools::LoadPicture(folder + "/" + all[i].file, 1, &picture, &why)) continue;
        decoded[i].width = picture.width;
        decoded[i].height = picture.height;
        decoded[i].pixels = std::move(picture.samples);
        ok[i] = 1;
      }
    });
  }
  for (auto& w : workers) w.join();
  // Gathering after the join, in table order, keeps the result independent of which worker
  // finished first.
  for (size_t i = 0; i < all.size(); ++i) {
    if (!ok[i]) continue;
    // The index is taken before the push, so it names the slot the picture is about to fill.
    all[i].image = static_cast<int>(pictures->size());
    pictures->push_back(std::move(decoded[i]));
    faces->push_back(all[i]);
  }
  return !faces->empty();
}

View MakeView(const Face& face, const Gray& picture, const std::vector<Gray>& negatives, const Augment& augment,
              uint64_t seed) {
  // Every random choice comes from this one generator, so adding, removing or reordering a draw
  // changes what follows it in the view for the same seed.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  View view;
  Points68 src = face.points;
  view.mirrored = unit(rng) < 0.5f;
  if (view.mirrored) src = Mirror(src, picture.width);
  // The share picks the range, not the result: a view given the wide range may still roll by less
  // than 15 degrees.
  const float limit = unit(rng) < augment.wide_roll_share ? augment.max_roll_degrees : 15.0f;
  const float roll_degrees = (2 * unit(rng) - 1) * limit;
  view.roll = roll_degrees * std::numbers::pi_v<float> / 180;
  const Point eye_mid = Mid(Mean(src, 36, 41), Mean(src, 42, 47));
  const Point mouth = Mid(P(src, 48), P(src, 54));
  // Turning the head narrows the eye distance but hardly the eye-to-mouth height, so the larger
  // one sets the size. Eyes 20 apart with the mouth 60 below give 57.
  const float size = std::max(Distance(Mean(src, 36, 41), Mean(src, 42, 47)), 0.95f * Distance(eye_mid, mouth));
  // Uniform in the logarithm, so equal ratios are equally likely: between 22 and 95, half the
  // draws fall below about 46.
  const float target = std::exp(std::log(augment.min_eye_distance) +
                                unit(rng) * (std::log(augment.max_eye_distance) - std::log(augment.min_eye_distance)));
  const float k = target / std::max(size, 1.0f);
  // The frame grows with the face, within limits: a target of 22 gives a side of 101.
  const int side = std::clamp(static_cast<int>(4.6f * target), 96, 640);
  const Point centre = Mid(eye_mid, mouth);
  // Braces fix the evaluation order, so x takes its draw before y.
  const Point shift{(2 * unit(rng) - 1) * 0.25f * target, (2 * unit(rng) - 1) * 0.25f * target};
  const float c = std::cos(view.roll), s = std::sin(view.roll);
  const float half = static_cast<float>(side) / 2;
  // view = R k (p - centre) + half + shift, with R turning counter-clockwise on screen.
  const auto into_view = [&](float x, float y, float* vx, float* vy) {
    const float dx = (x - centre.x) * k, dy = (y - centre.y) * k;
    *vx = c * dx + s * dy + half + shift.x;
    *vy = -s * dx + c * dy + half + shift.y;
  };
  for (int i = 0; i < 68; ++i) into_view(src[2 * i], src[2 * i + 1], &view.points[2 * i], &view.points[2 * i + 1]);
  // The draw happens only when both rectangles exist; with one, that one is used.
  const bool on_margin = face.has_detected_on_margin && (!face.has_detected || unit(rng) < augment.margin_rect_share);
  if (face.has_detected || on_margin) {
    // The detector's square keeps its side and its place on the face; it stays upright in the view, as the
    // detector's windows do.
    const auto& r = on_margin ? face.detected_on_margin : face.detected;
    float cx = static_cast<float>(r[0]) + 0.5f * static_cast<float>(r[2]);
    const float cy = static_cast<float>(r[1]) + 0.5f * static_cast<float>(r[3]);
    if (view.mirrored) cx = static_cast<float>(picture.width - 1) - cx;
    float vx = 0, vy = 0;
    into_view(cx, cy, &vx, &vy);
    const float w = static_cast<float>(r[2]) * k, h = static_cast<float>(r[3]) * k;
    view.rect = {vx - 0.5f * w, vy - 0.5f * h, w, h};
    view.has_rect = true;
  }
  view.frame.width = view.frame.height = side;
  view.frame.pixels.resize(static_cast<size_t>(side) * side);
  const bool pad_with_negative = !negatives.empty() && unit(rng) < 0.3f;
  const Gray* pad = pad_with_negative ? &negatives[rng() % negatives.size()] : nullptr;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float u = static_cast<float>(x) - half - shift.x, v = static_cast<float>(y) - half - shift.y;
      // The inverse of into_view: remove the shift, turn back with the transposed rotation, divide
      // by k. Changing one without the other would part the points from the pixels.
      float sx = (c * u - s * v) / k + centre.x;
      const float sy = (s * u + c * v) / k + centre.y;
      // The points were mirrored up front but the picture was not, so the column is mirrored back
      // before reading.
      if (view.mirrored) sx = static_cast<float>(picture.width - 1) - sx;
      const bool outside =
          sx < 0 || sy < 0 || sx > static_cast<float>(picture.width - 1) || sy > static_cast<float>(picture.height - 1);
      float value = 0;
      // The negative is tiled in view coordinates, neither rolled nor scaled. Without one,
      // Bilinear reflects the picture past its border.
      if (outside && pad != nullptr) {
        value = pad->At(x % pad->width, y % pad->height);
      } else {
        value = Bilinear(picture, sx, sy);
      }
      view.frame.pixels[static_cast<size_t>(y) * side + x] = Clamp8(value);
    }
  }
  if (unit(rng) < 0.25f) BoxBlur(view.frame, unit(rng) < 0.6f ? 1 : 2);
  if (unit(rng) < 0.3f) {
    const float gain = 0.2f + 0.5f * unit(rng);
    const float gamma = 0.8f + 0.6f * unit(rng);
    for (auto& p : view.frame.pixels) p = Clamp8(255.0f * std::pow(static_cast<float>(p) / 255.0f, gamma) * gain);
  }
  if (augment.low_contrast_share > 0 && unit(rng) < augment.low_contrast_share) {
    // Low contrast: a dark face in dim flat light, haze, a washed-out pale face. Pulling values toward a level
    // leaves the pixel pairs only a few grey steps apart, which the trees must still tell apart.
    const float keep = 0.3f + 0.5f * unit(rng);
    const float level = 20.0f + 180.0f * unit(rng);
    // With keep 0.3 and level 100, greys 50 and 150 become 85 and 115.
    for (auto& p : view.frame.pixels) p = Clamp8(level + keep * (static_cast<float>(p) - level));
  }
  if (unit(rng) < 0.2f) {
    // Partial cover: a hand, hair or an object over part of the face.
    const float w = (0.4f + 0.8f * unit(rng)) * target, h = (0.4f + 0.8f * unit(rng)) * target;
    const int anchor = static_cast<int>(rng() % 68);
    // The patch sits around a random landmark, moved by up to 0.3 of the target. The points keep
    // their places, so covered ones still count as labels.
    const float ax = view.points[2 * anchor] - w / 2 + (2 * unit(rng) - 1) * target * 0.3f;
    const float ay = view.points[2 * anchor + 1] - h / 2 + (2 * unit(rng) - 1) * target * 0.3f;
    const int kind = static_cast<int>(rng() % 3);
    const uint8_t flat = static_cast<uint8_t>(rng() % 256);
    const Gray* texture = negatives.empty() ? nullptr : &negatives[rng() % negatives.size()];
    for (int y = std::max(0, static_cast<int>(ay)); y < std::min(side, static_cast<int>(ay + h)); ++y) {
      for (int x = std::max(0, static_cast<int>(ax)); x < std::min(side, static_cast<int>(ax + w)); ++x) {
        uint8_t& p = view.frame.pixels[static_cast<size_t>(y) * side + x];
        if (kind == 0 || texture == nullptr) {
          p = flat;
        } else if (kind == 1) {
          p = static_cast<uint8_t>(rng() % 256);
        } else {
          p = texture->At(x % texture->width, y % texture->height);
        }
      }
    }
  }
  if (unit(rng) < 0.4f) {
    // Noise comes last, so blur does not smooth it and the cover patch receives it too.
    std::normal_distribution<float> noise(0.0f, 1.5f + 6.5f * unit(rng));
    for (auto& p : view.frame.pixels) p = Clamp8(static_cast<float>(p) + noise(rng));
  }
  return view;
}

// Nine jaw points, four per eye and eight of nose and mouth make 25 points, or 50 floats. Each
// eyelid's two points merge into their midpoint.
std::vector<float> To25(const Points68& p) {
  std::vector<Point> q;
  for (int i : {0, 2, 4, 6, 8, 10, 12, 14, 16}) q.push_back(P(p, i));
  q.push_back(P(p, 36));
  q.push_back(Mid(P(p, 37), P(p, 38)));
  q.push_back(P(p, 39));
  q.push_back(Mid(P(p, 40), P(p, 41)));
  q.push_back(P(p, 42));
  q.push_back(Mid(P(p, 43), P(p, 44)));
  q.push_back(P(p, 45));
  q.push_back(Mid(P(p, 46), P(p, 47)));
  for (int i : {31, 35, 48, 51, 54, 57, 62, 66}) q.push_back(P(p, i));
  std::vector<float> out;
  for (const Point& v : q) {
    out.push_back(v.x);
    out.push_back(v.y);
  }
  return out;
}

std::vector<float> To10(const Points68& p) {
  std::vector<float> out;
  for (int i : {36, 39, 42, 45, 31, 35, 48, 51, 54, 57}) {
    out.push_back(p[2 * i]);
    out.push_back(p[2 * i + 1]);
  }
  return out;
}

std::vector<float> To5(const Points68& p) {
  const Point l = Mean(p, 36, 41), r = Mean(p, 42, 47);
  // Indices 60, 96 and 108 are the x values of points 30, 48 and 54.
  return {l.x, l.y, r.x, r.y, p[60], p[61], p[96], p[97], p[108], p[109]};
}

std::vector<float> ToEye12(const Points68& p, int eye) {
  const int first = eye == 0 ? 36 : 42;
  std::vector<float> out(24);
  for (int k = 0; k < 6; ++k) {
    out[4 * k] = p[2 * (first + k)];
    out[4 * k + 1] = p[2 * (first + k) + 1];
  }
  // The labelled points already fill the even slots; the odd ones take the midpoint of their
  // neighbours. For k = 5, b wraps to 0 and closes the outline.
  for (int k = 0; k < 6; ++k) {
    const int a = 2 * k, b = (2 * k + 2) % 12;
    out[2 * (a + 1)] = (out[2 * a] + out[2 * b]) / 2;
    out[2 * (a + 1) + 1] = (out[2 * a + 1] + out[2 * b + 1]) / 2;
  }
  return out;
}

// Floats 96 to 135 are points 48 to 67.
std::vector<float> ToMouth20(const Points68& p) { return {p.begin() + 96, p.begin() + 136}; }

std::array<int32_t, 4> DetectorRect(const Points68& points, std::mt19937_64& rng) {
  const Point left = Mean(points, 36, 41), right = Mean(points, 42, 47);
  const Point eye_mid = Mid(left, right);
  const Point mouth = Mid(P(points, 48), P(points, 54));
  // Eye centres at 0.3 and 0.7 of the width and 0.3 of the height of an upright frontal box; the mouth line near
  // 0.74. Turned faces keep the box of their eye-to-mouth height.
  const float width = std::max(Distance(left, right) / 0.4f, Distance(eye_mid, mouth) / 0.44f);
  const Point centre = Mid(eye_mid, mouth);
  std::normal_distribution<float> scatter(0.0f, 1.0f);
  const float scale = std::clamp(1.0f + 0.06f * scatter(rng), 0.85f, 1.15f);
  const float w = width * scale;
  const float x = centre.x - 0.5f * w + std::clamp(0.04f * scatter(rng), -0.1f, 0.1f) * w;
  // The midpoint of eyes and mouth lies at (0.3 + 0.74) / 2 = 0.52 of the height, hence not 0.5.
  const float y = centre.y - 0.52f * w + std::clamp(0.04f * scatter(rng), -0.1f, 0.1f) * w;
  const auto side = static_cast<int32_t>(std::lround(w));
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)), side, side};
}

std::array<int32_t, 4> MirrorRect(const std::array<int32_t, 4>& rect, int width) {
  // The old right edge becomes the left one. In a width of 100, x = 10 with side 20 becomes 69,
  // and its centre moves from 20 to 79.
  return {width - 1 - rect[0] - rect[2], rect[1], rect[2], rect[3]};
}

std::array<int32_t, 4> ViewRect(const View& view, const Augment& augment, std::mt19937_64& rng) {
  if (!view.has_rect) return DetectorRect(view.points, rng);
  std::normal_distribution<float> scatter(0.0f, 1.0f);
  const float grow = std::clamp(1.0f + augment.rect_size_scatter * scatter(rng), 0.85f, 1.15f);
  const float w = view.rect[2] * grow, h = view.rect[3] * grow;
  // The shift is in parts of the side carried into the view, before growth, so size and position
  // scatter independently.
  const float cx = view.rect[0] + 0.5f * view.rect[2] + augment.rect_shift_scatter * scatter(rng) * view.rect[2];
  const float cy = view.rect[1] + 0.5f * view.rect[3] + augment.rect_shift_scatter * scatter(rng) * view.rect[3];
  return {static_cast<int32_t>(std::lround(cx - 0.5f * w)), static_cast<int32_t>(std::lround(cy - 0.5f * h)),
          static_cast<int32_t>(std::lround(w)), static_cast<int32_t>(std::lround(h))};
}

}  // namespace portiva::train
