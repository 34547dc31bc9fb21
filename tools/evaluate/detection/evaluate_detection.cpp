// evaluate_detection: measures the trained face cascades on the evaluation photographs.
//
//   evaluate_detection --data ../shared/data/eval --tables face_detect/tables --out build/evaluate-detection
//
// It scans each picture with the still detector's five sparse cascades through the library's exported kernels and
// counts a face as found when a window that passes every stage holds its nose and is within a factor of 1.5 of
// the training framing. This is the cascades' own reach; grouping and the Haar verification of the detector come on
// top of it. It prints the table of the detection issue and draws contact sheets of misses and false windows, and
// the detections on the large portraits.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cascade_scan.h"
#include "tools/common/image_io.h"

namespace portiva::evaluate {
namespace {

constexpr double kFramingEyeToMouth = 8.7;  // window pixels between the eyes' and the mouth's midpoints

struct LabelledFace {
  std::string file;
  std::string group;
  double yaw = 0;
  double noseX = 0;
  double noseY = 0;
  double framing = 0;  // side of the training window, picture pixels
  bool due = true;
};

// Runs body(index, worker) for every index; each worker has its own scanner, since a cascade is bound to the
// images of one scan at a time.
template <class Body>
void ParallelFor(int count, int threads, const Body& body) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = next++; i < count; i = next++) body(i, t);
    });
  }
  for (auto& thread : pool) thread.join();
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// The side of the training window from eyes and mouth corners: the eye-to-mouth reach across the eye line.
double Framing(double e1x, double e1y, double e2x, double e2y, double mx, double my) {
  const double ex = e2x - e1x;
  const double ey = e2y - e1y;
  const double d = std::max(std::hypot(ex, ey), 1e-6);
  const double downX = -ey / d;
  const double downY = ex / d;
  const double reach = (mx - 0.5 * (e1x + e2x)) * downX + (my - 0.5 * (e1y + e2y)) * downY;
  return 20.0 * std::max(reach, 1.0) / kFramingEyeToMouth;
}

bool ReadFaces(const std::string& path, bool scenes, std::vector<LabelledFace>* faces, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = Split(line);
  const auto column = [&](const std::string& name) {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
  };
  int lineNumber = 1;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty()) continue;
    const std::vector<std::string> f = Split(line);
    try {
      const auto at = [&](const std::string& name) {
        const int c = column(name);
        if (c < 0 || c >= static_cast<int>(f.size())) throw std::runtime_error("no " + name);
        return std::stod(f[c]);
      };
      LabelledFace face;
      face.file = f[0];
      if (scenes) {
        face.due = at("due") != 0;
        face.noseX = at("nose_x");
        face.noseY = at("nose_y");
        face.framing = Framing(at("eye1_x"), at("eye1_y"), at("eye2_x"), at("eye2_y"),
                               0.5 * (at("mouth1_x") + at("mouth2_x")), 0.5 * (at("mouth1_y") + at("mouth2_y")));
      } else {
        face.group = f[column("group")];
        face.yaw = at("yaw");
        face.noseX = at("x30");
        face.noseY = at("y30");
        double e1x = 0, e1y = 0, e2x = 0, e2y = 0;
        for (int i = 0; i < 6; ++i) {
          e1x += at("x" + std::to_string(36 + i)) / 6;
          e1y += at("y" + std::to_string(36 + i)) / 6;
          e2x += at("x" + std::to_string(42 + i)) / 6;
          e2y += at("y" + std::to_string(42 + i)) / 6;
        }
        face.framing = Framing(e1x, e1y, e2x, e2y, 0.5 * (at("x48") + at("x54")), 0.5 * (at("y48") + at("y54")));
      }
      faces->push_back(face);
    } catch (const std::exception& e) {
      *error = path + " line " + std::to_string(lineNumber) + ": " + e.what();
      return false;
    }
  }
  return true;
}

bool LoadGray(const std::string& path, GrayPicture* picture, std::string* error) {
  tools::Picture p;
  if (!tools::LoadPicture(path, 1, &p, error)) {
    *error = path + ": " + *error;
    return false;
  }
  picture->width = p.width;
  picture->height = p.height;
  picture->pixels = std::move(p.samples);
  return true;
}

// The picture turned counter-clockwise on screen by `degrees` about its centre, on a canvas that holds it whole.
GrayPicture Rotate(const GrayPicture& in, double degrees, double* noseX, double* noseY) {
  const double t = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const int side = static_cast<int>(std::ceil(std::hypot(in.width, in.height)));
  GrayPicture out;
  out.width = side;
  out.height = side;
  out.pixels.assign(static_cast<size_t>(side) * side, 128);
  const double icx = in.width / 2.0;
  const double icy = in.height / 2.0;
  const double ocx = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Counter-clockwise on screen (y down): a source offset (u, v) lands at (u c + v s, -u s + v c).
      const double dx = x + 0.5 - ocx;
      const double dy = y + 0.5 - ocx;
      const double u = dx * c - dy * s + icx - 0.5;
      const double v = dx * s + dy * c + icy - 0.5;
      const int x0 = static_cast<int>(std::floor(u));
      const int y0 = static_cast<int>(std::floor(v));
      if (x0 < 0 || y0 < 0 || x0 + 1 >= in.width || y0 + 1 >= in.height) continue;
      const double fx = u - x0;
      const double fy = v - y0;
      const auto p = [&](int xx, int yy) { return in.pixels[static_cast<size_t>(yy) * in.width + xx]; };
      const double value = (p(x0, y0) * (1 - fx) + p(x0 + 1, y0) * fx) * (1 - fy) +
                           (p(x0, y0 + 1) * (1 - fx) + p(x0 + 1, y0 + 1) * fx) * fy;
      out.pixels[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(std::lround(value));
    }
  }
  const double u = *noseX - icx;
  const double v = *noseY - icy;
  *noseX = u * c + v * s + ocx;
  *noseY = -u * s + v * c + ocx;
  return out;
}

bool Holds(const Hit& hit, const LabelledFace& face, double noseX, double noseY) {
  const double ratio = hit.size / face.framing;
  return noseX >= hit.x && noseX < hit.x + hit.size && noseY >= hit.y && noseY < hit.y + hit.size && ratio <= 1.5 &&
         ratio >= 1 / 1.5;
}

// Roll of the face a window stands for, degrees counter-clockwise: orientation base plus the cascade's lean.
double HitRoll(const Hit& hit) {
  const double base[5] = {0, 0, 90, 270, 180};
  const double lean[5] = {0, 0, 0, 30, -30};  // frontal, yaw, yawn, roll, rolln
  return base[hit.orientation] + lean[hit.cascade];
}

double AngleGap(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// Groups of at least `minimum` windows.
int Groups(const std::vector<Hit>& hits, int minimum) {
  int count = 0;
  for (const Group& g : GroupHits(hits)) count += g.windows >= minimum ? 1 : 0;
  return count;
}

// A sheet of 48 x 48 tiles, each a square of the picture around a window or a face.
class Sheet {
 public:
  void Add(const GrayPicture& picture, double x, double y, double size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (tiles_.size() >= 96) return;
    std::vector<uint8_t> tile(48 * 48, 0);
    for (int j = 0; j < 48; ++j) {
      for (int i = 0; i < 48; ++i) {
        const int sx = static_cast<int>(x - size * 0.2 + (i + 0.5) * size * 1.4 / 48);
        const int sy = static_cast<int>(y - size * 0.2 + (j + 0.5) * size * 1.4 / 48);
        if (sx >= 0 && sy >= 0 && sx < picture.width && sy < picture.height) {
          tile[j * 48 + i] = picture.pixels[static_cast<size_t>(sy) * picture.width + sx];
        }
      }
    }
    tiles_.push_back(tile);
  }
  void Save(const std::string& path) {
    tools::Picture p;
    p.width = 12 * 50;
    p.height = 8 * 50;
    p.channels = 1;
    p.samples.assign(static_cast<size_t>(p.width) * p.height, 255);
    for (size_t k = 0; k < tiles_.size(); ++k) {
      const int ox = static_cast<int>(k % 12) * 50;
      const int oy = static_cast<int>(k / 12) * 50;
      for (int j = 0; j < 48; ++j) {
        for (int i = 0; i < 48; ++i) p.Row(oy + j)[ox + i] = tiles_[k][j * 48 + i];
      }
    }
    std::string error;
    tools::SavePicture(path, p, &error);
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> tiles_;
};

void DrawBox(tools::Picture& p, double x, double y, double size, uint8_t r, uint8_t g, uint8_t b) {
  const int x0 = std::max(0, static_cast<int>(x));
  const int y0 = std::max(0, static_cast<int>(y));
  const int x1 = std::min(p.width - 1, static_cast<int>(x + size));
  const int y1 = std::min(p.height - 1, static_cast<int>(y + size));
  const auto put = [&](int xx, int yy) {
    uint8_t* px = p.Row(yy) + 3 * xx;
    px[0] = r;
    px[1] = g;
    px[2] = b;
  };
  for (int t = 0; t < 2; ++t) {
    for (int xx = x0; xx <= x1; ++xx) {
      put(xx, std::min(y0 + t, y1));
      put(xx, std::max(y1 - t, y0));
    }
    for (int yy = y0; yy <= y1; ++yy) {
      put(std::min(x0 + t, x1), yy);
      put(std::max(x1 - t, x0), yy);
    }
  }
}

}  // namespace
}  // namespace portiva::evaluate

int main(int argc, char** argv) {
  using namespace portiva::evaluate;
  CLI::App app{"Measures the face cascades on the evaluation photographs"};
  std::string data;
  std::string tables;
  std::string out;
  int threads = 4;
  bool rolls = true;
  app.add_option("--data", data, "the evaluation folder")->required();
  app.add_option("--tables", tables, "the folder of the trained tables")->required();
  app.add_option("--out", out, "where contact sheets and drawings go")->required();
  app.add_option("--threads", threads, "worker threads");
  app.add_flag("!--no-rolls", rolls, "skip the twelve rolls");
  CLI11_PARSE(app, argc, argv);
  std::error_code code;
  std::filesystem::create_directories(out, code);

  std::vector<CascadeScanner> scanners(threads);
  std::string error;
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
  // The Haar verifiers that are trained; a pose without one is not verified.
  std::vector<HaarVerifier> verifiers(threads);
  const char* haarNames[5] = {"qfFaceModelTable", "qfFaceModelTableyaw60", "qfFaceModelTableyawn60",
                              "qfFaceModelTableRoll30", "qfFaceModelTableRolln30"};
  const int haarBases[5] = {-1, -1, 1, -1, 3};
  for (HaarVerifier& verifier : verifiers) {
    for (int i = 0; i < 5; ++i) {
      if (haarBases[i] >= 0 && !verifier.Has(haarBases[i])) continue;
      std::string why;
      verifier.Load(i, tables + "/" + haarNames[i] + ".bin", haarBases[i], &why);
    }
  }
  // Faces as the still detector admits them: groups of four or more windows, or of two or three that the verifier
  // confirms.
  const auto admitted = [&](const GrayPicture& picture, const std::vector<Hit>& hits, int worker) {
    std::vector<Group> faces;
    for (const Group& g : GroupHits(hits)) {
      if (g.windows >= 4 || (g.windows >= 2 && verifiers[worker].Confirms(picture, g))) faces.push_back(g);
    }
    return faces;
  };
  const auto holdsGroup = [](const Group& g, const LabelledFace& face, double nx, double ny) {
    Hit h;
    h.x = g.x;
    h.y = g.y;
    h.size = g.size;
    return Holds(h, face, nx, ny);
  };
  const std::vector<int> all = {0, 1, 2, 3, 4};
  const std::vector<int> upright = {1};
  const std::vector<int> turns = {1, 2, 3, 4};

  // Faces, upright.
  std::vector<LabelledFace> faces;
  if (!ReadFaces(data + "/faces.csv", false, &faces, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return 1;
  }
  std::vector<GrayPicture> pictures(faces.size());
  std::vector<int> found(faces.size(), 0);
  std::vector<int> admittedFound(faces.size(), 0);
  std::vector<std::vector<int>> rollFound(faces.size(), std::vector<int>(12, 0));
  std::atomic<bool> failed{false};
  Sheet misses;
  ParallelFor(static_cast<int>(faces.size()), threads, [&](int i, int worker) {
    const CascadeScanner& scanner = scanners[worker];
    std::string why;
    if (!LoadGray(data + "/faces/" + faces[i].file, &pictures[i], &why)) {
      std::fprintf(stderr, "evaluate_detection: %s\n", why.c_str());
      failed = true;
      return;
    }
    const double smallest = faces[i].framing / 1.6;
    const std::vector<Hit> hits = scanner.Scan(pictures[i], all, upright, smallest);
    for (const Hit& hit : hits) {
      if (Holds(hit, faces[i], faces[i].noseX, faces[i].noseY)) found[i] = 1;
    }
    for (const Group& g : admitted(pictures[i], hits, worker)) {
      if (holdsGroup(g, faces[i], faces[i].noseX, faces[i].noseY)) admittedFound[i] = 1;
    }
    if (!found[i] && std::abs(faces[i].yaw) < 30) {
      misses.Add(pictures[i], faces[i].noseX - faces[i].framing / 2, faces[i].noseY - faces[i].framing / 2,
                 faces[i].framing);
    }
    if (!rolls || std::abs(faces[i].yaw) >= 30) return;
    for (int r = 0; r < 12; ++r) {
      double nx = faces[i].noseX;
      double ny = faces[i].noseY;
      const GrayPicture turned = Rotate(pictures[i], 30.0 * r, &nx, &ny);
      for (const Hit& hit : scanner.Scan(turned, {0, 3, 4}, turns, smallest)) {
        if (Holds(hit, faces[i], nx, ny) && AngleGap(HitRoll(hit), 30.0 * r) <= 30.0) rollFound[i][r] = 1;
      }
    }
  });
  if (failed) return 1;
  std::map<std::string, std::pair<int, int>> byGroup;
  int frontalFound = 0, frontalCount = 0, turnedFound = 0, turnedCount = 0, rollHits = 0, rollCount = 0;
  int frontalAdmitted = 0, turnedAdmitted = 0;
  for (size_t i = 0; i < faces.size(); ++i) {
    const double yaw = std::abs(faces[i].yaw);
    if (yaw < 30) {
      ++frontalCount;
      frontalFound += found[i];
      frontalAdmitted += admittedFound[i];
      auto& g = byGroup[faces[i].group.empty() ? "portraits" : faces[i].group];
      ++g.second;
      g.first += found[i];
      for (int r = 0; r < 12; ++r) {
        ++rollCount;
        rollHits += rollFound[i][r];
      }
    } else if (yaw <= 50) {
      ++turnedCount;
      turnedFound += found[i];
      turnedAdmitted += admittedFound[i];
    }
  }
  misses.Save(out + "/misses_faces.png");
  const auto percent = [](int a, int b) { return b > 0 ? 100.0 * a / b : 0.0; };

  // Scenes.
  std::vector<LabelledFace> scene;
  if (!ReadFaces(data + "/scenes.csv", true, &scene, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return 1;
  }
  std::map<std::string, std::vector<int>> sceneFaces;
  for (size_t i = 0; i < scene.size(); ++i) sceneFaces[scene[i].file].push_back(static_cast<int>(i));
  std::vector<std::string> sceneFiles;
  for (const auto& [file, list] : sceneFaces) sceneFiles.push_back(file);
  std::vector<int> sceneFound(scene.size(), 0);
  std::vector<int> sceneAdmitted(scene.size(), 0);
  Sheet sceneMisses;
  ParallelFor(static_cast<int>(sceneFiles.size()), threads, [&](int k, int worker) {
    const CascadeScanner& scanner = scanners[worker];
    GrayPicture picture;
    std::string why;
    if (!LoadGray(data + "/scenes/" + sceneFiles[k], &picture, &why)) {
      std::fprintf(stderr, "evaluate_detection: %s\n", why.c_str());
      failed = true;
      return;
    }
    const bool rolled = sceneFiles[k].rfind("rolled", 0) == 0;
    const std::vector<Hit> hits =
        scanner.Scan(picture, rolled ? std::vector<int>{0, 3, 4} : all, rolled ? turns : upright, 20);
    const std::vector<Group> groups = admitted(picture, hits, worker);
    for (int i : sceneFaces[sceneFiles[k]]) {
      for (const Hit& hit : hits) {
        if (Holds(hit, scene[i], scene[i].noseX, scene[i].noseY)) sceneFound[i] = 1;
      }
      for (const Group& g : groups) {
        if (holdsGroup(g, scene[i], scene[i].noseX, scene[i].noseY)) sceneAdmitted[i] = 1;
      }
      if (!sceneFound[i] && scene[i].due) {
        sceneMisses.Add(picture, scene[i].noseX - scene[i].framing / 2, scene[i].noseY - scene[i].framing / 2,
                        scene[i].framing);
      }
    }
  });
  if (failed) return 1;
  int uprightFound = 0, uprightDue = 0, rolledFound = 0, rolledDue = 0, uprightAdmitted = 0, rolledAdmitted = 0;
  for (size_t i = 0; i < scene.size(); ++i) {
    if (!scene[i].due) continue;
    const bool rolled = scene[i].file.rfind("rolled", 0) == 0;
    (rolled ? rolledDue : uprightDue) += 1;
    (rolled ? rolledFound : uprightFound) += sceneFound[i];
    (rolled ? rolledAdmitted : uprightAdmitted) += sceneAdmitted[i];
  }
  sceneMisses.Save(out + "/misses_scenes.png");

  // Rooms.
  std::vector<std::string> rooms;
  for (const auto& entry : std::filesystem::directory_iterator(data + "/rooms", code)) rooms.push_back(entry.path());
  std::sort(rooms.begin(), rooms.end());
  std::atomic<int> windows{0}, groups{0}, groupsTurned{0}, falseFaces{0};
  Sheet falseFaceSheet;
  Sheet falseWindows;
  ParallelFor(static_cast<int>(rooms.size()), threads, [&](int k, int worker) {
    const CascadeScanner& scanner = scanners[worker];
    GrayPicture picture;
    std::string why;
    if (!LoadGray(rooms[k], &picture, &why)) {
      failed = true;
      return;
    }
    const std::vector<Hit> hits = scanner.Scan(picture, all, upright, 20);
    windows += static_cast<int>(hits.size());
    groups += Groups(hits, 2);
    for (const Group& g : admitted(picture, hits, worker)) {
      ++falseFaces;
      falseFaceSheet.Add(picture, g.x, g.y, g.size);
    }
    groupsTurned += Groups(scanner.Scan(picture, {0, 3, 4}, {2, 3, 4}, 20), 2);
    for (const Hit& hit : hits) falseWindows.Add(picture, hit.x, hit.y, hit.size);
  });
  if (failed) return 1;
  falseWindows.Save(out + "/false_windows_rooms.png");
  falseFaceSheet.Save(out + "/false_faces_rooms.png");

  // The large portraits, with every window drawn.
  std::vector<std::string> photos;
  for (const auto& entry : std::filesystem::directory_iterator(data + "/photos", code)) photos.push_back(entry.path());
  std::sort(photos.begin(), photos.end());
  ParallelFor(static_cast<int>(photos.size()), threads, [&](int k, int worker) {
    const CascadeScanner& scanner = scanners[worker];
    portiva::tools::Picture rgb;
    std::string why;
    if (!portiva::tools::LoadPicture(photos[k], 3, &rgb, &why)) return;
    // Drawn at most 640 pixels on the long side.
    const double shrink = std::max(1.0, std::max(rgb.width, rgb.height) / 640.0);
    portiva::tools::Picture small;
    small.width = static_cast<int>(rgb.width / shrink);
    small.height = static_cast<int>(rgb.height / shrink);
    small.channels = 3;
    small.samples.resize(static_cast<size_t>(small.width) * small.height * 3);
    for (int y = 0; y < small.height; ++y) {
      for (int x = 0; x < small.width; ++x) {
        const uint8_t* s = rgb.Row(static_cast<int>(y * shrink)) + 3 * static_cast<int>(x * shrink);
        std::copy(s, s + 3, small.Row(y) + 3 * x);
      }
    }
    const portiva::tools::Picture gray = portiva::tools::ToGray(small);
    GrayPicture picture{gray.width, gray.height, gray.samples};
    for (const Hit& hit : scanner.Scan(picture, all, upright, 20)) {
      const uint8_t colour[5][3] = {{0, 255, 0}, {255, 0, 255}, {255, 128, 0}, {0, 160, 255}, {255, 255, 0}};
      DrawBox(small, hit.x, hit.y, hit.size, colour[hit.cascade][0], colour[hit.cascade][1], colour[hit.cascade][2]);
    }
    portiva::tools::SavePicture(out + "/photo_" + std::to_string(k) + ".png", small, &why);
  });

  std::printf("| measure | reached | reach |\n| --- | --- | --- |\n");
  std::printf("| still cascades, eval/faces, yaw under 30 | %.1f %% (%d of %d) | 97 %% |\n",
              percent(frontalFound, frontalCount), frontalFound, frontalCount);
  for (const auto& [group, counts] : byGroup) {
    std::printf("|   group %s | %.1f %% (%d of %d) | |\n", group.c_str(), percent(counts.first, counts.second),
                counts.first, counts.second);
  }
  std::printf("| still cascades, yaw 30 to 50 | %.1f %% (%d of %d) | 88 %% |\n", percent(turnedFound, turnedCount),
              turnedFound, turnedCount);
  if (rolls) {
    std::printf("| still cascades, the same faces at 12 rolls, code right or one step off | %.1f %% | 94 %% |\n",
                percent(rollHits, rollCount));
  }
  std::printf("| still cascades, due faces of eval/scenes, upright | %.1f %% (%d of %d) | 90 %% |\n",
              percent(uprightFound, uprightDue), uprightFound, uprightDue);
  std::printf("| still cascades, due faces of eval/scenes, rolled | %.1f %% (%d of %d) | 85 %% |\n",
              percent(rolledFound, rolledDue), rolledFound, rolledDue);
  std::printf(
      "| admitted (groups of 4+, or 2 to 3 that the Haar verifier confirms), eval/faces, yaw under 30 | %.1f %% | 97 "
      "%% |\n",
      percent(frontalAdmitted, frontalCount));
  std::printf("| admitted, yaw 30 to 50 | %.1f %% | 88 %% |\n", percent(turnedAdmitted, turnedCount));
  std::printf("| admitted, due faces of eval/scenes, upright | %.1f %% | 90 %% |\n",
              percent(uprightAdmitted, uprightDue));
  std::printf("| admitted, due faces of eval/scenes, rolled | %.1f %% | 85 %% |\n", percent(rolledAdmitted, rolledDue));
  std::printf("| admitted false faces per 100 of eval/rooms (upright scan) | %.0f | at most 2 |\n",
              100.0 * falseFaces / std::max<size_t>(rooms.size(), 1));
  std::printf("| eval/rooms: windows passing a whole cascade, per 100 rooms | %.0f | |\n",
              100.0 * windows / std::max<size_t>(rooms.size(), 1));
  std::printf(
      "| eval/rooms: groups of 2 or more windows (before Haar verification), per 100 rooms, upright | %.0f | 2 |\n",
      100.0 * groups / std::max<size_t>(rooms.size(), 1));
  std::printf("| eval/rooms: the same in the three other turns | %.0f | |\n",
              100.0 * groupsTurned / std::max<size_t>(rooms.size(), 1));
  return 0;
}
