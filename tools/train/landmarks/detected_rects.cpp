/*
 * Gives each labelled face the rectangle the still detector reports for it, once on the picture as
 * it is and once on a grey margin. Worker threads load the pictures, run the detector and pick the
 * reported face that fits the labelled points; results are then keyed by file and nose position
 * and can be kept in a text cache. An orientation of 0 stands for a face not found all the way
 * through, from the detection and the cache to the tally. Only upright results are flagged as
 * usable on the faces.
 */
#include "tools/train/landmarks/detected_rects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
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
  // Codes 1, 5 and 12 reach the default and count as upright, as does any code outside the range.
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

// A face's entry in a cache file: "key,x,y,w,h,orient" for the picture as it is and again for the picture on a
// margin; orient 0 where the detector missed the face.
struct CacheEntry {
  // The orientation is set to 0 here because FoundRect itself starts at 1; an entry nobody fills
  // then reads as a missed face.
  FoundRect found[2] = {{{}, 0}, {{}, 0}};
};

std::string Key(const Face& f) {
  char nose[48];
  std::snprintf(nose, sizeof(nose), "%.1f:%.1f", f.points[60], f.points[61]);
  return f.file + "@" + nose;
}

// True means only that the file opened. Lines that do not parse are left out, and DetectFaces
// notices the missing keys.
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
    bool read = true;
    for (FoundRect& f : e.found) {
      // The comma before the first rectangle went with the key, so only the second has one left to
      // read here.
      if (&f != e.found) read = read && (fields >> comma) && comma == ',';
      read = read && (fields >> f.rect[0] >> comma >> f.rect[1] >> comma >> f.rect[2] >> comma >> f.rect[3] >> comma >>
                      f.orient);
    }
    if (read) (*entries)[key] = e;
  }
  return true;
}

// The picture in the middle of a mid-grey margin `margin` pixels wide on every side.
tools::Picture OnMargin(const tools::Picture& picture, int margin) {
  tools::Picture out;
  out.width = picture.width + 2 * margin;
  out.height = picture.height + 2 * margin;
  out.channels = picture.channels;
  // A 640 by 480 picture with a margin of 320 becomes 1280 by 1120, filled with grey before its
  // rows are copied in.
  out.samples.assign(static_cast<size_t>(out.width) * out.height * out.channels, 128);
  const size_t row = static_cast<size_t>(picture.width) * picture.channels;
  for (int y = 0; y < picture.height; ++y) {
    std::copy(picture.Row(y), picture.Row(y) + row, out.Row(y + margin) + static_cast<size_t>(margin) * out.channels);
  }
  return out;
}

// A failed call and a picture without a matching face both come back with orientation 0.
FoundRect Detect(const tools::Picture& picture, const Points68& points, int margin) {
  std::vector<FoundRect> found;
  Points68 moved = points;
  // The labels move with the picture, x and y alike, so that matching happens in the padded
  // picture's coordinates.
  for (float& v : moved) v += static_cast<float>(margin);
  if (!FindFaces(margin > 0 ? OnMargin(picture, margin) : picture, &found)) return {{}, 0};
  const int k = MatchFace(found, moved);
  if (k < 0) return {{}, 0};
  FoundRect r = found[k];
  // Back to the original picture's coordinates, where a box may start outside the picture: left
  // 300 with a margin of 320 becomes -20.
  r.rect[0] -= margin;
  r.rect[1] -= margin;
  return r;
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
    // The first box to qualify is taken whatever its distance; a later one must be strictly
    // nearer.
    if (best < 0 || distance < best_distance) best = static_cast<int>(i), best_distance = distance;
  }
  return best;
}

DetectionTally DetectFaces(const std::string& folder, int threads, const std::string& cache, std::vector<Face>* faces) {
  std::map<std::string, CacheEntry> entries;
  bool complete = !cache.empty() && ReadCache(cache, &entries);
  // The cache serves all faces or none: one missing key sends every face through the detector
  // again and rewrites the file.
  for (const Face& f : *faces) complete = complete && entries.count(Key(f)) > 0;
  if (!complete) {
    std::vector<CacheEntry> results(faces->size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        // The shared counter hands each index to one worker, which writes only its own element of
        // a vector sized beforehand, so no lock is needed.
        for (size_t i = next++; i < faces->size(); i = next++) {
          const Face& f = (*faces)[i];
          tools::Picture picture;
          std::string why;
          // A picture that cannot be loaded keeps its default entry and is tallied as missed.
          if (!tools::LoadPicture(folder + "/" + f.file, 3, &picture, &why)) continue;
          results[i].found[0] = Detect(picture, f.points, 0);
          results[i].found[1] = Detect(picture, f.points, std::max(picture.width, picture.height) / 2);
        }
      });
    }
    for (auto& w : workers) w.join();
    entries.clear();
    // The map is filled after the join because std::map does not allow concurrent insertion.
    for (size_t i = 0; i < faces->size(); ++i) entries[Key((*faces)[i])] = results[i];
    if (!cache.empty()) {
      std::ofstream out(cache);
      for (const auto& [key, e] : entries) {
        out << key;
        for (const FoundRect& f : e.found) {
          out << ',' << f.rect[0] << ',' << f.rect[1] << ',' << f.rect[2] << ',' << f.rect[3] << ',' << f.orient;
        }
        out << '\n';
      }
    }
  }
  DetectionTally tally;
  for (Face& f : *faces) {
    // Every key is present by now, from the complete cache or from the loop above.
    const CacheEntry& e = entries[Key(f)];
    // A turned face leaves this false although its rectangle is still stored below, so check the
    // flag before using the rectangle.
    f.has_detected = e.found[0].orient == 1;
    f.detected = e.found[0].rect;
    f.has_detected_on_margin = e.found[1].orient == 1;
    f.detected_on_margin = e.found[1].rect;
    // Missed, turned and found divide the faces by the plain picture's result alone;
    // found_on_margin is counted independently of them.
    tally.missed += e.found[0].orient == 0 ? 1 : 0;
    tally.turned += e.found[0].orient > 1 ? 1 : 0;
    tally.found += e.found[0].orient == 1 ? 1 : 0;
    tally.found_on_margin += e.found[1].orient == 1 ? 1 : 0;
  }
  return tally;
}

}  // namespace portiva::train
