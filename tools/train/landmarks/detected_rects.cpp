#include "tools/train/landmarks/detected_rects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tools/evaluate/detection/engine_calls.h"

namespace portiva::train {
namespace {

// The tracker's orientation code of a still detector code (1..12): the framework turns the code into a roll and
// the roll into one of the tracker's four codes, 0, 30 and 330 degrees upright, and so on.
int32_t TrackerOrient(int32_t code) {
  switch (code) {
    case 2:
    case 6:
    case 7:
      return 2;
    case 3:
    case 10:
    case 11:
      return 3;
    case 4:
    case 8:
    case 9:
      return 4;
    default:
      return 1;
  }
}

// The same face's entries in a cache file: "file,x,y,w,h,orient", orient 0 for a face the detector missed.
struct CacheEntry {
  std::array<int32_t, 4> rect{};
  int32_t orient = 0;
};

std::string Key(const Face& f) {
  char nose[48];
  std::snprintf(nose, sizeof(nose), "%.1f:%.1f", f.points[60], f.points[61]);
  return f.file + "@" + nose;
}

bool ReadCache(const std::string& path, std::map<std::string, CacheEntry>* entries) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string key;
    CacheEntry e;
    char comma = 0;
    if (!std::getline(fields, key, ',')) continue;
    fields >> e.rect[0] >> comma >> e.rect[1] >> comma >> e.rect[2] >> comma >> e.rect[3] >> comma >> e.orient;
    if (fields) (*entries)[key] = e;
  }
  return true;
}

}  // namespace

bool FindFaces(const tools::Picture& picture, std::vector<FoundRect>* found) {
  std::vector<evaluate::Face> faces;
  std::string error;
  found->clear();
  if (!evaluate::DetectStill(picture, &faces, &error)) return false;
  for (const evaluate::Face& f : faces) {
    found->push_back({{f.left, f.top, f.right - f.left, f.bottom - f.top}, TrackerOrient(f.code)});
  }
  return true;
}

int MatchFace(const std::vector<FoundRect>& found, const Points68& points) {
  std::mt19937_64 unused(0);
  const auto stand_in = DetectorRect(points, unused);
  const float sx = static_cast<float>(stand_in[0]) + 0.5f * static_cast<float>(stand_in[2]);
  const float sy = static_cast<float>(stand_in[1]) + 0.5f * static_cast<float>(stand_in[3]);
  const float nose_x = points[60], nose_y = points[61];
  int best = -1;
  float best_distance = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    const auto& r = found[i].rect;
    const bool holds = nose_x >= static_cast<float>(r[0]) && nose_x <= static_cast<float>(r[0] + r[2]) &&
                       nose_y >= static_cast<float>(r[1]) && nose_y <= static_cast<float>(r[1] + r[3]);
    const float ratio = static_cast<float>(r[2] + r[3]) / static_cast<float>(std::max(1, stand_in[2] + stand_in[3]));
    if (!holds || ratio < 1 / 1.5f || ratio > 1.5f) continue;
    const float distance = std::hypot(static_cast<float>(r[0]) + 0.5f * static_cast<float>(r[2]) - sx,
                                      static_cast<float>(r[1]) + 0.5f * static_cast<float>(r[3]) - sy);
    if (best < 0 || distance < best_distance) best = static_cast<int>(i), best_distance = distance;
  }
  return best;
}

DetectionTally DetectFaces(const std::string& folder, int threads, const std::string& cache, std::vector<Face>* faces) {
  std::map<std::string, CacheEntry> entries;
  bool complete = !cache.empty() && ReadCache(cache, &entries);
  for (const Face& f : *faces) complete = complete && entries.count(Key(f)) > 0;
  if (!complete) {
    std::vector<CacheEntry> results(faces->size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (size_t i = next++; i < faces->size(); i = next++) {
          const Face& f = (*faces)[i];
          tools::Picture picture;
          std::string why;
          std::vector<FoundRect> found;
          if (!tools::LoadPicture(folder + "/" + f.file, 3, &picture, &why) || !FindFaces(picture, &found)) continue;
          const int k = MatchFace(found, f.points);
          if (k >= 0) results[i] = {found[k].rect, found[k].orient};
        }
      });
    }
    for (auto& w : workers) w.join();
    entries.clear();
    for (size_t i = 0; i < faces->size(); ++i) entries[Key((*faces)[i])] = results[i];
    if (!cache.empty()) {
      std::ofstream out(cache);
      for (const auto& [key, e] : entries) {
        out << key << ',' << e.rect[0] << ',' << e.rect[1] << ',' << e.rect[2] << ',' << e.rect[3] << ',' << e.orient
            << '\n';
      }
    }
  }
  DetectionTally tally;
  for (Face& f : *faces) {
    const CacheEntry& e = entries[Key(f)];
    f.has_detected = e.orient == 1;
    f.detected = e.rect;
    if (e.orient == 0) ++tally.missed;
    if (e.orient > 1) ++tally.turned;
    if (e.orient == 1) ++tally.found;
  }
  return tally;
}

}  // namespace portiva::train
