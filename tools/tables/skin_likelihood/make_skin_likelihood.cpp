// Makes skin_extract/tables/skin_likelihood.bin: the skin likelihood of every quantised colour, 16 luma slices of
// 128 x 128 chroma cells, indexed [Y >> 4][U >> 1][V >> 1] (see skin_extract/tables/skin_likelihood.h).
//
//   make_skin_likelihood <train folder> <output .bin>
//
// Each slice holds one lobe along the line from gray toward the cheek colours of that luma: steep on the gray side,
// long toward low U and high V, 255 on its core. Its centre and cross spread are fitted to cheek samples of the
// near-frontal training faces, every group weighted alike; its extent is set so that about 17.5 % of all cells
// are non-zero and about 38 % of those are 255, the bright slices weighing more than the dark ones.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/tables/skin_likelihood/face_labels.h"

namespace {

using portiva::tools::skin::LabelledFace;
using portiva::tools::skin::YuvSample;

constexpr int kSlices = 16;
constexpr int kCells = 128;
constexpr double kMaxYaw = 30.0;
constexpr int kThreads = 4;

// The lobe: value = 255 min(1, K exp(-(a^2 + b^2) / 2)), a along the axis (its scale differs on the two sides of
// the centre), b across it. K sets the share of 255 among the non-zero cells (ln K / ln(510 K) for a full lobe; the
// table's edges clip some of the tail, so K lies below the 45.7 that gives 0.38).
constexpr double kPeakGain = 20.0;
constexpr double kNonzeroShare = 0.20;  // before clipping to the chroma range; about 17.5 % after
constexpr double kCrossScale = 2.4;     // times the samples' cross spread
constexpr double kMinCrossSpread = 7.0;
constexpr double kGray = 128.0;

struct Lobe {
  double axis_u, axis_v;  // unit direction from gray
  double centre;          // distance of the centre from gray along the axis
  double near_scale, far_scale, cross_scale;
};

struct Stats {
  double w = 0, t = 0, n = 0, nn = 0;
};

double GrayValueAt(int slice) { return slice <= 1 ? 5.0 : 12.0; }

// Relative weight (area) of slice s: the brightest slices about four times the darkest.
double SliceWeight(int s) { return std::min(1.3, 0.35 + 0.095 * s); }

// The cheek samples of the folder's faces in slices of 16 luma levels, each weighted by its group's share; false
// with the reason in `labels_error` when the labels cannot be read.
bool Collect(const std::string& folder, std::vector<std::vector<std::pair<YuvSample, double>>>* out,
             std::string* labels_error) {
  std::vector<LabelledFace> faces;
  if (!portiva::tools::skin::ReadFaces(folder + "/faces.csv", &faces, labels_error)) return false;
  std::vector<std::vector<YuvSample>> per_face(faces.size());
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (size_t i = static_cast<size_t>(t); i < faces.size(); i += kThreads) {
        if (std::abs(faces[i].yaw) >= kMaxYaw) continue;
        portiva::tools::Picture rgb;
        std::string error;
        if (!portiva::tools::LoadPicture(folder + "/faces/" + faces[i].file, 3, &rgb, &error)) continue;
        auto samples = portiva::tools::skin::CheekSamples(rgb, faces[i]);
        const bool gray = std::all_of(samples.begin(), samples.end(), [](const YuvSample& s) {
          return std::abs(s.u - 128) <= 1 && std::abs(s.v - 128) <= 1;
        });
        if (!gray) per_face[i] = std::move(samples);
      }
    });
  }
  for (auto& w : workers) w.join();
  std::map<std::string, size_t> group_count;
  for (size_t i = 0; i < faces.size(); ++i) group_count[faces[i].group] += per_face[i].size();
  std::vector<std::vector<std::pair<YuvSample, double>>> slices(kSlices);
  for (size_t i = 0; i < faces.size(); ++i) {
    const double w = 1.0 / static_cast<double>(group_count[faces[i].group]);
    for (const YuvSample& s : per_face[i]) slices[s.y >> 4].push_back({s, w});
  }
  for (const auto& [group, count] : group_count) std::printf("group %-16s %zu samples\n", group.c_str(), count);
  *out = std::move(slices);
  return true;
}

// The samples of slice s, widened to neighbouring slices until they weigh enough to fit.
std::vector<std::pair<YuvSample, double>> Around(const std::vector<std::vector<std::pair<YuvSample, double>>>& slices,
                                                 int s) {
  double total = 0;
  for (const auto& v : slices) {
    for (const auto& p : v) total += p.second;
  }
  std::vector<std::pair<YuvSample, double>> out;
  for (int reach = 0; reach < kSlices; ++reach) {
    out.clear();
    double w = 0;
    for (int k = std::max(0, s - reach); k <= std::min(kSlices - 1, s + reach); ++k) {
      for (const auto& p : slices[k]) out.push_back(p), w += p.second;
    }
    if (w >= 0.03 * total) break;
  }
  return out;
}

Lobe Fit(const std::vector<std::pair<YuvSample, double>>& samples, int s) {
  double w = 0, mu = 0, mv = 0;
  for (const auto& [p, pw] : samples) w += pw, mu += pw * p.u, mv += pw * p.v;
  mu /= w, mv /= w;
  Lobe lobe{};
  double du = mu - kGray, dv = mv - kGray;
  const double len = std::hypot(du, dv);
  lobe.axis_u = len > 4 ? du / len : -0.73;
  lobe.axis_v = len > 4 ? dv / len : 0.68;
  Stats st;
  for (const auto& [p, pw] : samples) {
    const double t = (p.u - kGray) * lobe.axis_u + (p.v - kGray) * lobe.axis_v;
    const double n = -(p.u - kGray) * lobe.axis_v + (p.v - kGray) * lobe.axis_u;
    st.w += pw, st.t += pw * t, st.n += pw * n, st.nn += pw * n * n;
  }
  lobe.centre = std::max(12.0, st.t / st.w);
  const double n_mean = st.n / st.w;
  const double n_sd = std::sqrt(std::max(0.0, st.nn / st.w - n_mean * n_mean));
  lobe.cross_scale = std::max(kMinCrossSpread, kCrossScale * n_sd);
  // Gray lies on the axis: the near side falls from 255 to the gray value between the core and gray.
  lobe.near_scale = lobe.centre / std::sqrt(2.0 * std::log(kPeakGain * 255.0 / GrayValueAt(s)));
  // The far side takes the rest of the slice's share of non-zero cells (area in U, V units; a cell is 2 x 2).
  const double r2 = 2.0 * std::log(510.0 * kPeakGain);
  const double area = 4.0 * kNonzeroShare * kCells * kCells * SliceWeight(s);
  lobe.far_scale = std::max(lobe.near_scale, 2.0 * area / (M_PI * r2 * lobe.cross_scale) - lobe.near_scale);
  return lobe;
}

uint8_t Value(const Lobe& l, double u, double v) {
  const double t = (u - kGray) * l.axis_u + (v - kGray) * l.axis_v - l.centre;
  const double n = -(u - kGray) * l.axis_v + (v - kGray) * l.axis_u;
  const double a = t / (t < 0 ? l.near_scale : l.far_scale);
  const double b = n / l.cross_scale;
  const double value = 255.0 * std::min(1.0, kPeakGain * std::exp(-0.5 * (a * a + b * b)));
  return static_cast<uint8_t>(std::lround(value));
}

// Cells the lookups must answer as stated: (Y, U, V) -> value.
struct Fixed {
  int y, u, v, value;
};
constexpr Fixed kFixed[] = {
    {128, 110, 150, 255}, {128, 100, 160, 255}, {60, 120, 140, 255}, {128, 128, 128, 12}, {30, 128, 128, 5}};

size_t Index(int y, int u, int v) { return static_cast<size_t>((y >> 4) * 16384 + (u >> 1) * 128 + (v >> 1)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <train folder> <output .bin>\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<std::pair<YuvSample, double>>> slices;
  std::string error;
  if (!Collect(argv[1], &slices, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> table(static_cast<size_t>(kSlices) * kCells * kCells, 0);
  for (int s = 0; s < kSlices; ++s) {
    const Lobe lobe = Fit(Around(slices, s), s);
    double weight = 0, cu = 0, cv = 0;
    int nonzero = 0, full = 0;
    for (int cu2 = 0; cu2 < kCells; ++cu2) {
      for (int cv2 = 0; cv2 < kCells; ++cv2) {
        const int u = 2 * cu2, v = 2 * cv2;
        if (u > 212 || v < 30 || v > 246) continue;  // the table's chroma range
        const uint8_t value = Value(lobe, u + 0.5, v + 0.5);
        table[Index(s << 4, u, v)] = value;
        if (value > 0) ++nonzero, weight += value, cu += value * u, cv += value * v;
        if (value == 255) ++full;
      }
    }
    std::printf(
        "slice %2d: centre %5.1f axis (%5.2f, %5.2f) scales %5.1f %5.1f %5.1f  nonzero %4d  255 %4d  "
        "weighted centre (%5.1f, %5.1f) weight %.0f\n",
        s, lobe.centre, lobe.axis_u, lobe.axis_v, lobe.near_scale, lobe.far_scale, lobe.cross_scale, nonzero, full,
        cu / weight, cv / weight, weight);
  }
  for (const Fixed& f : kFixed) {
    const uint8_t fitted = table[Index(f.y, f.u, f.v)];
    if (fitted != f.value) std::printf("fixed (%d, %d, %d): fitted %d, set %d\n", f.y, f.u, f.v, fitted, f.value);
    table[Index(f.y, f.u, f.v)] = static_cast<uint8_t>(f.value);
  }
  size_t nonzero = 0, full = 0;
  for (uint8_t v : table) nonzero += v > 0, full += v == 255;
  std::printf("non-zero %.1f %%, of which 255 %.1f %%\n", 100.0 * nonzero / table.size(), 100.0 * full / nonzero);
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(table.data(), 1, table.size(), out) != table.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::fclose(out);
  return 0;
}
