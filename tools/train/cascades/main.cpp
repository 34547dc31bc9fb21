// train_cascades: trains the face detector's cascade tables from the training folder.
//
//   train_cascades --data ../shared/data/train --out face_detect/tables --checkpoints build/train-cascades
//
// Every table is boosted with the library's own feature, normalisation and scan code, seeded, and checkpointed
// after each stage: run the same command again to resume where it stopped. Mirror tables are derived from their
// bases at the end of each base.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "face_data.h"
#include "haar_trainer.h"
#include "judging.h"
#include "negative_mining.h"
#include "parallel.h"
#include "sample_render.h"
#include "sparse_samples.h"
#include "sparse_trainer.h"
#include "table_writer.h"
#include "tools/common/image_io.h"
#include "tools/common/judging_split.h"
#include "tools/common/labels_csv.h"

namespace portiva::train {
namespace {

enum class Pose { kFrontal, kYaw, kRoll };

struct SparseJob {
  SparseCascadeSpec spec;
  Pose pose = Pose::kFrontal;
  std::string mirrorName;      // empty: no mirror
  std::string sharesStagesOf;  // a table whose leading stages this one starts from
  int sharedStages = 0;
};

bool Eligible(const FaceRecord& face, Pose pose) {
  switch (pose) {
    case Pose::kFrontal:
    case Pose::kRoll:
      return std::abs(face.yaw) <= 30;
    case Pose::kYaw:
      return std::abs(face.yaw) >= 25;
  }
  return false;
}

// The faces of one pose, every group (the portraits without a group label count as one) drawn equally often: each
// group's shuffled faces are repeated up to the largest group's count and the groups interleaved, so that any
// leading run of the list holds them in equal shares and a stage threshold keeps every group alike. The faces are
// those of one set: learnt from, setting the thresholds, or judged on.
enum class FaceSet { kTraining, kValidation, kJudging };

FaceSet SetOf(const FaceRecord& face) {
  return face.heldOut ? FaceSet::kJudging : (face.validation ? FaceSet::kValidation : FaceSet::kTraining);
}

std::vector<int> BalancedFaces(const FaceData& data, Pose pose, std::mt19937_64& random,
                               FaceSet set = FaceSet::kTraining) {
  std::map<std::string, std::vector<int>> byGroup;
  for (size_t i = 0; i < data.faces.size(); ++i) {
    const FaceRecord& face = data.faces[i];
    if (SetOf(face) == set && Eligible(face, pose)) {
      byGroup[data.faces[i].group].push_back(static_cast<int>(i));
    }
  }
  size_t largest = 0;
  for (auto& [group, list] : byGroup) {
    std::shuffle(list.begin(), list.end(), random);
    largest = std::max(largest, list.size());
  }
  std::vector<int> out;
  for (size_t k = 0; k < largest; ++k) {
    for (const auto& [group, list] : byGroup) out.push_back(list[k % list.size()]);
  }
  return out;
}

// How a face of the pose is placed in a positive window, before the size and shift that the stages ask for.
Placement PosePlacement(const FaceRecord& face, Pose pose, std::mt19937_64& r, double scaleLow, double scaleHigh,
                        double shift) {
  if (pose == Pose::kRoll) return RandomPlacement(r, 15, 45, scaleLow, scaleHigh, shift, true);
  if (pose == Pose::kYaw) {
    Placement p = RandomPlacement(r, -15, 15, scaleLow, scaleHigh, shift, false);
    p.mirror = face.yaw < 0;  // every turned face is shown with its nose to the picture's right
    return p;
  }
  return RandomPlacement(r, -15, 15, scaleLow, scaleHigh, shift, true);
}

// What a positive window of one kind shows: the core windows every stage learns, the loose ones (the scale that a
// window carried between full grids has, 0.76 to 1.15 of the framing) that the leading stages must accept, and the
// gate ones (the two-pixel shift of the neighbour skips and, for frontal tables, every other one a face of any pose
// up to 45 degrees of roll) that the gating stages must let through to the pose cascades.
enum class Kind { kCore, kLoose, kGate };

Placement KindPlacement(const FaceRecord& face, Pose pose, Kind kind, bool anyPose, double coreScaleLow,
                        std::mt19937_64& r) {
  const bool loose = kind != Kind::kCore;
  const double scaleLow = loose ? std::min(0.76, coreScaleLow) : coreScaleLow;
  const double scaleHigh = loose ? 1.15 : 1.1;
  const double shift = kind == Kind::kGate ? 2.0 : (kind == Kind::kLoose ? 1.25 : 1.0);
  if (anyPose) return RandomPlacement(r, -45, 45, scaleLow, scaleHigh, shift, true);
  return PosePlacement(face, pose, r, scaleLow, scaleHigh, shift);
}

// How positives are rendered: afresh for every stage, and as a camera may have changed them.
struct Rendering {
  double coreScaleLow = 0.9;
  bool fresh = true;       // a new rendering for every stage (false: the same one for all)
  bool cameraLike = true;  // with Degradation's noise, tone curves, compression and blur
  double toneRange = 2;    // the tone curves of positives and mining: gamma 1 / toneRange to toneRange
  Degradation Draw(std::mt19937_64& random) const {
    return cameraLike ? RandomDegradation(random, toneRange) : Degradation{};
  }
};

// The seed of a stage's rendering.
uint64_t RenderSeed(uint64_t seed, int stage, const Rendering& rendering) {
  return rendering.fresh ? seed * 1000033u + static_cast<uint64_t>(stage) * 7919u : seed;
}

// One window of a face as rendered for `kind`, into the 20 x 20 pixels.
void RenderPositive(const FaceData& data, const FaceRecord& face, const Placement& p, const Degradation& d,
                    std::mt19937_64& r, uint8_t* pixels) {
  RenderWindow(data.images[face.image], FaceWindowMap(face, p, 20), 20, p.supersample, p.gain, p.bias, pixels);
  Degrade(d, 20, r, pixels);
}

// The jobs of a positive set: `coreCount` core windows, two fifths as many loose ones and three tenths as many gate
// ones, of the faces in `eligible`.
struct PositiveJob {
  int face;
  Kind kind;
  bool anyPose;
};

std::vector<PositiveJob> PositiveJobs(const FaceData& data, Pose pose, const std::vector<int>& eligible, int coreCount,
                                      uint64_t seed, FaceSet set) {
  std::vector<PositiveJob> jobs;
  if (eligible.empty()) return jobs;
  for (int i = 0; i < coreCount; ++i) jobs.push_back({eligible[i % eligible.size()], Kind::kCore, false});
  for (int i = 0; i < coreCount * 2 / 5; ++i)
    jobs.push_back({eligible[(i * 7 + 3) % eligible.size()], Kind::kLoose, false});
  // Gate windows: for frontal cascades every other one is a face of any pose, which the leading frontal stages must
  // pass on to the pose cascades; the rest are faces of the table's own pose.
  for (int i = 0; i < coreCount * 3 / 10; ++i) {
    const int any = static_cast<int>((static_cast<uint64_t>(i) * 2654435761u + seed) % data.faces.size());
    const FaceRecord& other = data.faces[any];
    const bool anyPose = pose == Pose::kFrontal && i % 2 == 0 && SetOf(other) == set;
    jobs.push_back({anyPose ? any : eligible[(i * 13 + 5) % eligible.size()], Kind::kGate, anyPose});
  }
  return jobs;
}

// One stage's rendering of a face set: its seed and its jobs, of faces drawn evenly from every group.
struct StageRendering {
  uint64_t seed = 0;
  std::vector<PositiveJob> jobs;
};

StageRendering StageJobs(const FaceData& data, Pose pose, int coreCount, uint64_t seed, const Rendering& rendering,
                         int stage, FaceSet set) {
  StageRendering out;
  out.seed = RenderSeed(seed, stage, rendering);
  std::mt19937_64 random(out.seed);
  const std::vector<int> eligible = BalancedFaces(data, pose, random, set);
  out.jobs = PositiveJobs(data, pose, eligible, coreCount, out.seed, set);
  return out;
}

// Where a job's face is placed and how a camera changed it, drawn from `r` in that order.
std::pair<Placement, Degradation> DrawJob(const FaceData& data, Pose pose, const PositiveJob& job,
                                          const Rendering& rendering, std::mt19937_64& r) {
  const Placement p = KindPlacement(data.faces[job.face], pose, job.kind, job.anyPose, rendering.coreScaleLow, r);
  return {p, rendering.Draw(r)};
}

// Renders the positives of one pose for one stage.
std::vector<PositiveWindow> MakePositives(const FaceData& data, Pose pose, int coreCount, uint64_t seed, int threads,
                                          const Rendering& rendering, int stage) {
  const StageRendering rendered = StageJobs(data, pose, coreCount, seed, rendering, stage, FaceSet::kTraining);
  const uint64_t stageSeed = rendered.seed;
  const std::vector<PositiveJob>& jobs = rendered.jobs;
  std::vector<PositiveWindow> out(jobs.size());
  ParallelFor(static_cast<int64_t>(jobs.size()), threads, [&](int64_t i, int) {
    std::mt19937_64 r(stageSeed * 31 + static_cast<uint64_t>(i));
    const PositiveJob& job = jobs[i];
    const auto [p, d] = DrawJob(data, pose, job, rendering, r);
    uint8_t pixels[400];
    RenderPositive(data, data.faces[job.face], p, d, r, pixels);
    MakeSparseWindow(pixels, &out[i].window);
    out[i].gate = job.kind == Kind::kGate;
    out[i].loose = job.kind == Kind::kLoose;
  });
  return out;
}

// The engines' windows around one placed face: the placement and its neighbours a pixel away on the scan grid.
constexpr std::array<std::pair<int, int>, 6> kNeighbourWindows = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-1, 0}, {0, -1}}};

// Renders the validation faces of one pose for one stage: `count` core faces (and the loose and gate ones in the
// positives' shares), each placed once, with one camera's degradation, and seen through its neighbouring windows.
// With `set` the judging split, the core faces alone, as the photographs show them.
std::vector<ValidationFace> MakeValidation(const FaceData& data, Pose pose, int count, uint64_t seed, int threads,
                                           const Rendering& rendering, int stage, FaceSet set = FaceSet::kValidation) {
  StageRendering rendered = StageJobs(data, pose, count, seed, rendering, stage, set);
  const uint64_t stageSeed = rendered.seed;
  std::vector<PositiveJob>& jobs = rendered.jobs;
  if (set == FaceSet::kJudging) jobs.resize(std::min<size_t>(jobs.size(), static_cast<size_t>(count)));
  std::vector<ValidationFace> out(jobs.size());
  ParallelFor(static_cast<int64_t>(jobs.size()), threads, [&](int64_t i, int) {
    std::mt19937_64 r(stageSeed * 37 + static_cast<uint64_t>(i));
    const PositiveJob& job = jobs[i];
    const FaceRecord& face = data.faces[job.face];
    const auto [base, d] = DrawJob(data, pose, job, rendering, r);
    ValidationFace& v = out[i];
    v.face = job.face;
    v.gate = job.kind == Kind::kGate;
    v.loose = job.kind == Kind::kLoose;
    for (const auto& [dx, dy] : kNeighbourWindows) {
      Placement p = base;
      p.shiftX += dx;
      p.shiftY += dy;
      uint8_t pixels[400];
      std::mt19937_64 noise(stageSeed * 41 + static_cast<uint64_t>(i) * 8 + static_cast<uint64_t>(dx + 2 * dy + 4));
      RenderPositive(data, face, p, d, noise, pixels);
      v.windows.emplace_back();
      MakeSparseWindow(pixels, &v.windows.back());
    }
  });
  return out;
}

// Whether the window lies within the picture, give or take a twentieth of its side: beyond that the reflection
// at the edge would show a second face.
bool WindowInside(const GrayImage& image, const WindowMap& map, int side) {
  const double margin = 0.05 * side * std::hypot(map.stepXx, map.stepXy);
  for (const auto& [wx, wy] : {std::pair{0, 0}, {side, 0}, {0, side}, {side, side}}) {
    const double x = map.originX + wx * map.stepXx + wy * map.stepYx;
    const double y = map.originY + wx * map.stepXy + wy * map.stepYy;
    if (x < -margin || y < -margin || x > image.width + margin || y > image.height + margin) return false;
  }
  return true;
}

// A window of the face's picture as the still detector's first scales show it: shrunk to 20 to 24 pixels on its
// short side inside the grey frame, any window that holds the face's centre and is not nearly its framing. False
// when the face is too large for such a window.
bool PaddedMisframed(const GrayImage& image, const FaceRecord& face, std::mt19937_64& r, uint8_t* pixels) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double factor = std::min(image.width, image.height) / (21.0 + (kSmallestUnpadded - 20.5) * unit(r));
  const GrayImage padded = PaddedScale(image, factor);
  const WindowMap map = FaceWindowMap(face, Placement{}, 20);
  const double faceX = (map.originX + 10 * map.stepXx + 10 * map.stepYx) / factor + kStillPadding;
  const double faceY = (map.originY + 10 * map.stepXy + 10 * map.stepYy) / factor + kStillPadding;
  const double framing = 20 * std::hypot(map.stepXx, map.stepXy) / factor;
  if (framing > 20 / 1.25) return false;
  const int lastX = padded.width - 20;
  const int lastY = padded.height - 20;
  for (int attempt = 0; attempt < 32; ++attempt) {
    const int x = static_cast<int>(unit(r) * (lastX + 1));
    const int y = static_cast<int>(unit(r) * (lastY + 1));
    if (faceX < x || faceX >= x + 20 || faceY < y || faceY >= y + 20) continue;
    for (int j = 0; j < 20; ++j) {
      std::memcpy(pixels + 20 * j, padded.pixels.data() + static_cast<size_t>(y + j) * padded.width + x, 20);
    }
    return true;
  }
  return false;
}

// Faces of the pose framed or turned wrongly, as negatives for the late stages, a fifth of the windows each: the
// window 1.25 to 2.2 times the framing with the face in its middle; the face at its size a quarter to a half of
// the side away from its place; both; the whole picture shrunk into the grey frame of the still detector's first
// scales; and the face of the pose, framed as it should be, turned by one, two or three quarter turns. A rolled
// face turned by a quarter is what the roll cascade of the next orientation must find, so the cascade of this one
// must reject it, or the first orientation scanned takes the face with a code a quarter turn off. Faces whose
// shifted window would leave the picture (or, in the frame, that are too large) are drawn again.
std::vector<SparseWindow> MakeMisframed(const FaceData& data, Pose pose, int count, uint64_t seed, int threads) {
  std::mt19937_64 random(seed);
  const std::vector<int> eligible = BalancedFaces(data, pose, random);
  std::vector<SparseWindow> out(eligible.empty() ? 0 : count);
  std::vector<uint8_t> made(out.size(), 0);
  ParallelFor(static_cast<int64_t>(out.size()), threads, [&](int64_t i, int) {
    std::mt19937_64 r(seed * 131 + static_cast<uint64_t>(i));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int kind = static_cast<int>(i % 5);
    for (int attempt = 0; attempt < 16; ++attempt) {
      const FaceRecord& face = data.faces[eligible[(i * 11 + attempt * 7919) % eligible.size()]];
      const GrayImage& image = data.images[face.image];
      uint8_t pixels[400];
      if (kind == 3) {
        if (!PaddedMisframed(image, face, r, pixels)) continue;
      } else if (kind == 4) {
        Placement p = PosePlacement(face, pose, r, 0.9, 1.1, 1.0);
        p.roll += 90.0 * static_cast<double>(1 + r() % 3);
        RenderWindow(image, FaceWindowMap(face, p, 20), 20, p.supersample, p.gain, p.bias, pixels);
      } else {
        const double ratio = kind == 1 ? 0.9 * std::pow(1.1 / 0.9, unit(r)) : 1.25 * std::pow(2.2 / 1.25, unit(r));
        Placement p = PosePlacement(face, pose, r, 1 / ratio, 1 / ratio, 1.0);
        // The eyes' midpoint sits at (10, 6) of the framing; centring a smaller face moves it down by 4 (1 - scale).
        p.shiftY += 4 * (1 - p.scale);
        if (kind != 0) {
          const double angle = 2 * std::numbers::pi * unit(r);
          const double distance = 20 * (0.25 + 0.25 * unit(r));
          p.shiftX += distance * std::cos(angle);
          p.shiftY += distance * std::sin(angle);
        }
        // A window much larger than the face that leaves the picture sees grey beyond its edges, as the still
        // detector's padded scales and a picture turned on a grey canvas show it; a shifted one is drawn again.
        const WindowMap map = FaceWindowMap(face, p, 20);
        const bool inside = WindowInside(image, map, 20);
        if (!inside && kind == 1) continue;
        RenderWindow(image, map, 20, p.supersample, p.gain, p.bias, pixels, inside ? -1 : 128);
      }
      MakeSparseWindow(pixels, &out[i]);
      made[i] = 1;
      return;
    }
  });
  std::vector<SparseWindow> kept;
  for (size_t i = 0; i < out.size(); ++i) {
    if (made[i]) kept.push_back(out[i]);
  }
  return kept;
}

// A face that a whole detector reported on a face-free training picture (of train/negatives or train/rooms): the
// still detector's (grouping, colour and verification included), listed by `evaluate_detection --false-faces-of` in
// the picture's pixels, or a track of the tracking engine, listed by `evaluate_detection --false-tracks-of` in the
// pixels of the preview frame that the picture was stretched to (the columns frame_width and frame_height).
struct DetectorFalseFace {
  int image = 0;   // index into FaceData::images
  int source = 0;  // index of the picture's first copy among the mining sources
  double centreX = 0;
  double centreY = 0;
  double side = 0;
  double toPictureX = 1;  // from the frame the face was reported in to the picture's pixels
  double toPictureY = 1;
  int quarterTurns = -1;  // counter-clockwise turns of the track's orientation code; -1 unknown
};

// The counter-clockwise quarter turns of a tracking orientation code (1 upright, 2 the top at the left edge, 3 at
// the right, 4 upside down); -1 for any other.
int CodeQuarterTurns(int code) {
  static const int turns[5] = {-1, 0, 1, 3, 2};
  return code >= 1 && code <= 4 ? turns[code] : -1;
}

// Reads the list, whose pictures are named by file name among train/negatives and, when mined (--rooms), train/rooms;
// false with the reason when it or a picture it names is missing, or when it names a picture of the judging split.
// A list in a frame's pixels (frame_width, frame_height: the tracker's, or the still detector's on stretched
// pictures) is mapped back to the picture's; `tracks` reads its codes as tracking orientations.
bool ReadDetectorFalseFaces(const FaceData& data, const std::vector<MiningSource>& sources,
                            const std::string& dataFolder, const std::string& list, bool tracks,
                            std::vector<DetectorFalseFace>* out, std::string* error) {
  // Each picture's place in FaceData::images by file name, -1 for one of the judging split.
  std::map<std::string, int> imageOf;
  const auto name = [](const std::string& path) { return std::filesystem::path(path).filename().string(); };
  std::vector<std::string> files;
  if (!ListPictures(dataFolder + "/negatives", &files, error)) return false;
  for (size_t i = 0, mined = 0; i < files.size(); ++i) {
    const bool judged = tools::JudgedPicture(files[i]);
    imageOf[name(files[i])] = judged || mined >= data.negatives.size() ? -1 : data.negatives[mined];
    mined += judged ? 0 : 1;
  }
  if (!data.rooms.empty()) {
    files.clear();
    if (!ListPictures(dataFolder + "/rooms", &files, error)) return false;
    for (const std::string& file : files) imageOf[name(file)] = -1;  // judged, unless loaded
    for (size_t i = 0; i < data.rooms.size(); ++i) imageOf[data.roomNames[i]] = data.rooms[i];
  }
  std::map<const GrayImage*, int> firstSource;  // the drawn sources hold no training picture and are never looked up
  for (size_t k = sources.size(); k-- > 0;) firstSource[sources[k].image] = static_cast<int>(k);
  portiva::tools::LabelsCsv table;
  if (!table.Read(list, error)) return false;
  const bool inFrame = table.Column("frame_width") >= 0;
  for (size_t row = 0; row < table.rows(); ++row) {
    const auto found = imageOf.find(table.Field(row, 0));
    double left = 0, top = 0, right = 0, bottom = 0;
    if (found == imageOf.end() || !table.Number(row, "left", &left) || !table.Number(row, "top", &top) ||
        !table.Number(row, "right", &right) || !table.Number(row, "bottom", &bottom)) {
      *error = table.Where(row, "no picture of train/negatives or of the mined train/rooms, or no rectangle");
      return false;
    }
    if (found->second < 0) {
      *error = table.Where(row, "a picture of the judging split, which is never mined");
      return false;
    }
    DetectorFalseFace face{found->second, firstSource[&data.images[static_cast<size_t>(found->second)]],
                           0.5 * (left + right + 1), 0.5 * (top + bottom + 1), 0.5 * (right - left + bottom - top) + 1};
    if (inFrame) {
      double frameWidth = 0, frameHeight = 0;
      if (!table.Number(row, "frame_width", &frameWidth) || !table.Number(row, "frame_height", &frameHeight) ||
          frameWidth < 1 || frameHeight < 1) {
        *error = table.Where(row, "no frame size");
        return false;
      }
      const GrayImage& image = data.images[face.image];
      face.toPictureX = image.width / frameWidth;
      face.toPictureY = image.height / frameHeight;
      double orientation = 0;
      if (tracks && table.Number(row, "code", &orientation)) {
        face.quarterTurns = CodeQuarterTurns(static_cast<int>(orientation));
      }
    }
    out->push_back(face);
  }
  return true;
}

// Windows around the detector's false faces, `perFace` each: the detector reports the mean of the windows that
// agreed, so they are drawn at 0.8 to 1.25 times the face's side, shifted by up to a sixth of it, in a random
// quarter turn and mirror image; where the orientation is known (a track's code), three in four are drawn turned
// upright from it and the rest as they stand. Whichever cascade, orientation and roll made the face, some of these are
// windows that the table accepted; the late stages learn to reject them with the misframed faces.
//
// With `mustPass`, only the windows that those stages accept are kept: around a false track, the few windows that
// the stages kept from the earlier table accept are what the stages trained after them must learn to reject, and
// a window a fraction of a pixel or a few per cent of size away from them mostly fails early.
std::vector<SparseWindow> DetectorWindows(const FaceData& data, const std::vector<DetectorFalseFace>& faces,
                                          int perFace, uint64_t seed,
                                          const std::vector<SparseStageModel>* mustPass = nullptr) {
  std::vector<SparseWindow> out;
  std::mt19937_64 r(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const DetectorFalseFace& face : faces) {
    const GrayImage& image = data.images[face.image];
    for (int k = 0; k < perFace; ++k) {
      const double size = face.side * 0.8 * std::pow(1.25 / 0.8, unit(r));
      const double x = face.centreX + face.side * (unit(r) - 0.5) / 3 - 0.5 * size;
      const double y = face.centreY + face.side * (unit(r) - 0.5) / 3 - 0.5 * size;
      const int drawn = static_cast<int>(r() % 4);
      const int turns = face.quarterTurns >= 0 ? (drawn != 0 ? face.quarterTurns : 0) : drawn;
      WindowMap map = SquareWindowMap(x, y, size, 90.0 * turns, 20);
      map.originX *= face.toPictureX;
      map.stepXx *= face.toPictureX;
      map.stepYx *= face.toPictureX;
      map.originY *= face.toPictureY;
      map.stepXy *= face.toPictureY;
      map.stepYy *= face.toPictureY;
      uint8_t pixels[400];
      RenderWindow(image, map, 20, 1 + static_cast<int>(r() % 2), 1, 0, pixels, 128);
      if (r() % 2 == 1) {
        for (int j = 0; j < 20; ++j) std::reverse(pixels + 20 * j, pixels + 20 * j + 20);
      }
      SparseWindow window;
      MakeSparseWindow(pixels, &window);
      if (mustPass == nullptr || PassesStages(*mustPass, window)) out.push_back(window);
    }
  }
  return out;
}

// The verification crops around the detector's false faces, for the Haar tables: each face in all four quarter
// turns and both mirror images of its picture (spots of the picture's first copy in the mining sources), so that
// the verifier of every pose and orientation meets them upright as it met them in the detector.
std::vector<MinedSpot> DetectorSpots(const FaceData& data, const std::vector<DetectorFalseFace>& faces) {
  std::vector<MinedSpot> out;
  for (const DetectorFalseFace& face : faces) {
    const GrayImage& image = data.images[face.image];
    const double w = image.width;
    const double h = image.height;
    for (int mirror = 0; mirror < 2; ++mirror) {
      const double mx = mirror != 0 ? w - face.centreX : face.centreX;
      for (int turn = 0; turn < 4; ++turn) {
        // Where the centre lands in the picture turned counter-clockwise by `turn` quarter turns (as Turn does).
        const std::pair<double, double> centres[4] = {
            {mx, face.centreY}, {face.centreY, w - mx}, {w - mx, h - face.centreY}, {h - face.centreY, mx}};
        MinedSpot spot;
        spot.source = face.source;
        spot.turn = turn;
        spot.mirror = mirror != 0;
        spot.x = centres[turn].first - 0.5 * face.side;
        spot.y = centres[turn].second - 0.5 * face.side;
        spot.size = face.side;
        out.push_back(spot);
      }
    }
  }
  return out;
}

// The share of training faces that a table's whole cascade accepts, by the window's size relative to the framing
// and its shift (a share of the side, in a random direction; the face centred at shift 0): how far from the framing
// the windows that the detectors average may lie. Pose tables are measured on their own pose and on frontal faces,
// which the still detector's pose cascades also scan.
void ReportFraming(const FaceData& data, const std::string& folder, uint64_t seed, int threads) {
  const std::vector<std::pair<std::string, Pose>> tables = {
      {"qfFaceSparseModelTable", Pose::kFrontal},        {"qfSmallFaceSparseModelTable_P365", Pose::kFrontal},
      {"qfFaceSparseModelTableyaw60", Pose::kYaw},       {"qfFaceSparseModelTableRoll30", Pose::kRoll},
      {"qfFaceSparseModelTableRoll30_ext", Pose::kRoll},
  };
  const std::vector<double> ratios = {0.8, 0.9, 1.0, 1.1, 1.25, 1.45, 1.7, 2.0, 2.2};
  const std::vector<double> shifts = {0, 0.05, 0.1, 0.15, 0.25, 0.35, 0.5};
  constexpr int kFaces = 3000;
  for (const auto& [name, tablePose] : tables) {
    std::vector<uint32_t> words;
    std::vector<SparseStageModel> stages;
    if (!ReadWords(folder + "/" + name + ".bin", &words) || !ParseSparseTable(words, &stages)) {
      std::printf("%s: no table in %s\n", name.c_str(), folder.c_str());
      continue;
    }
    for (const Pose pose : {tablePose, Pose::kFrontal}) {
      if (pose == Pose::kFrontal && tablePose != Pose::kFrontal) std::printf("  on frontal faces:\n");
      std::mt19937_64 random(seed);
      const std::vector<int> eligible = BalancedFaces(data, pose, random);
      // The share (per cent) of the windows that `draw` makes for the faces which the cascade accepts; `draw`
      // renders one face's window and says whether it could.
      const auto acceptedShare = [&](uint64_t stream, const auto& draw) {
        std::vector<uint8_t> pass(kFaces, 0);
        ParallelFor(kFaces, threads, [&](int64_t i, int) {
          std::mt19937_64 r(seed * stream + static_cast<uint64_t>(i));
          const FaceRecord& face = data.faces[eligible[i % eligible.size()]];
          uint8_t pixels[400];
          if (!draw(face, r, pixels)) return;
          SparseWindow window;
          MakeSparseWindow(pixels, &window);
          pass[i] = PassesStages(stages, window) ? 2 : 1;
        });
        int tried = 0;
        int passed = 0;
        for (uint8_t v : pass) {
          tried += v > 0;
          passed += v == 2;
        }
        return 100.0 * passed / std::max(tried, 1);
      };
      // A face of the pose with the given window size, shift and extra roll.
      const auto placed = [&](double ratio, double shift, double turn) {
        return [&, ratio, shift, turn](const FaceRecord& face, std::mt19937_64& r, uint8_t* pixels) {
          Placement p = PosePlacement(face, pose, r, 1 / ratio, 1 / ratio, 0.0);
          p.shiftY += 4 * (1 - p.scale);
          const double angle = 2 * std::numbers::pi * std::uniform_real_distribution<double>(0.0, 1.0)(r);
          p.shiftX += 20 * shift * std::cos(angle);
          p.shiftY += 20 * shift * std::sin(angle);
          p.roll += turn;
          RenderWindow(data.images[face.image], FaceWindowMap(face, p, 20), 20, p.supersample, p.gain, p.bias, pixels);
          return true;
        };
      };
      if (pose == tablePose)
        std::printf("%s (%zu stages), %% of %d faces accepted\n", name.c_str(), stages.size(), kFaces);
      std::printf("  window / framing    ");
      for (double ratio : ratios) std::printf(" %6.2f", ratio);
      std::printf("\n");
      for (double shift : shifts) {
        std::printf("  shift %.2f of side  ", shift);
        for (double ratio : ratios) std::printf(" %6.1f", acceptedShare(37, placed(ratio, shift, 0)));
        std::printf("\n");
      }
      // Windows of the whole picture in the grey frame of the still scan's first scales.
      std::printf("  in the grey frame: %.1f %%\n",
                  acceptedShare(41, [&](const FaceRecord& face, std::mt19937_64& r, uint8_t* pixels) {
                    return PaddedMisframed(data.images[face.image], face, r, pixels);
                  }));
      // Faces framed as they should be, turned by one, two or three quarter turns.
      std::printf("  turned by 90, 180, 270 degrees:");
      for (int quarter = 1; quarter <= 3; ++quarter)
        std::printf(" %.1f %%", acceptedShare(43, placed(1, 0, 90.0 * quarter)));
      std::printf("\n");
      std::fflush(stdout);
      if (tablePose == Pose::kFrontal) break;
    }
  }
}

// The patterns of home interiors, drawn over a picture: 1 wood grain, 2 tiles and grout, 3 panelled doors and
// drawers with bevelled edges, 4 a lamp's light falling off across a wall; 0 leaves the picture as it is.
void DrawInteriorPattern(int kind, std::mt19937_64& r, GrayImage* image) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int w = image->width;
  const int h = image->height;
  const auto put = [&](int x, int y, double v) {
    image->pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  };
  const auto at = [&](int x, int y) { return static_cast<double>(image->pixels[static_cast<size_t>(y) * w + x]); };
  if (kind == 1) {
    const double angle = u(r) * 3.14159265358979;
    const double period = 3 + 20 * u(r);
    const double warp = 2 + 12 * u(r);
    const double depth = 8 + 40 * u(r);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double along = x * std::cos(angle) + y * std::sin(angle);
        const double across = -x * std::sin(angle) + y * std::cos(angle);
        const double phase = across / period + warp / period * std::sin(along / (30 + 10 * period));
        put(x, y, at(x, y) + depth * std::sin(6.2831853 * phase) * std::sin(3.1 * phase + 1));
      }
    }
  } else if (kind == 2) {
    const int tile = 10 + static_cast<int>(r() % 60);
    const int grout = 1 + static_cast<int>(r() % 3);
    const double groutShade = -60 + 120 * u(r);
    std::vector<double> shade(64);
    for (double& v : shade) v = 12 * (u(r) - 0.5);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool line = x % tile < grout || y % tile < grout;
        put(x, y, at(x, y) + (line ? groutShade : shade[((x / tile) * 7 + y / tile) % 64]));
      }
    }
  } else if (kind == 3) {
    const int doors = 1 + static_cast<int>(r() % 4);
    for (int d = 0; d < doors; ++d) {
      const int x0 = static_cast<int>(r() % w);
      const int y0 = static_cast<int>(r() % h);
      const int x1 = std::min(w - 1, x0 + 16 + static_cast<int>(r() % 120));
      const int y1 = std::min(h - 1, y0 + 16 + static_cast<int>(r() % 160));
      const int bevel = 1 + static_cast<int>(r() % 5);
      const double light = 20 + 40 * u(r);
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const int in = std::min({x - x0, y - y0, x1 - x, y1 - y});
          if (in >= bevel) continue;
          put(x, y, at(x, y) + ((x - x0 < bevel || y - y0 < bevel) ? light : -light));
        }
      }
      // A knob or handle.
      const int kx = (x0 + x1) / 2 + static_cast<int>(r() % 9) - 4;
      const int ky = y0 + (y1 - y0) * static_cast<int>(1 + r() % 3) / 4;
      const int radius = 1 + static_cast<int>(r() % 4);
      for (int y = std::max(0, ky - radius); y <= std::min(h - 1, ky + radius); ++y) {
        for (int x = std::max(0, kx - 2 * radius); x <= std::min(w - 1, kx + 2 * radius); ++x)
          put(x, y, at(x, y) - light);
      }
    }
  } else if (kind == 4) {
    const double cx = w * u(r);
    const double cy = -h * 0.3 + h * 0.6 * u(r);
    const double reach = 40 + 200 * u(r);
    const double strength = 30 + 90 * u(r);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double d = std::hypot(x - cx, (y - cy) * 0.7) / reach;
        put(x, y, at(x, y) * 0.6 + strength / (1 + d * d));
      }
    }
  }
}

// Drawn pictures without faces: gradients, near-flat noise, interior patterns, shapes and borders of 0 and 128.
std::vector<GrayImage> SyntheticNegatives(int count, uint64_t seed) {
  std::vector<GrayImage> images(count);
  for (int n = 0; n < count; ++n) {
    std::mt19937_64 r(seed + static_cast<uint64_t>(n));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    GrayImage& image = images[n];
    image.width = 256;
    image.height = 256;
    image.pixels.resize(256 * 256);
    const double gx = (u(r) - 0.5) * 2;
    const double gy = (u(r) - 0.5) * 2;
    const double base = 255 * u(r);
    const double sigma = n % 3 == 0 ? 0.6 : 12 * u(r);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const double v = base + gx * (x - 128) + gy * (y - 128) + sigma * noise(r);
        image.pixels[y * 256 + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
    DrawInteriorPattern(n % 5, r, &image);
    const int shapes = static_cast<int>(r() % 8);
    for (int s = 0; s < shapes; ++s) {
      const int x0 = static_cast<int>(r() % 256);
      const int y0 = static_cast<int>(r() % 256);
      const int w = 4 + static_cast<int>(r() % 80);
      const int h = 4 + static_cast<int>(r() % 80);
      const auto value = static_cast<uint8_t>(r() % 256);
      const bool ellipse = r() % 2 == 0;
      for (int y = y0; y < std::min(256, y0 + h); ++y) {
        for (int x = x0; x < std::min(256, x0 + w); ++x) {
          const double ex = (x - x0 - w / 2.0) / (w / 2.0);
          const double ey = (y - y0 - h / 2.0) / (h / 2.0);
          if (!ellipse || ex * ex + ey * ey <= 1) image.pixels[y * 256 + x] = value;
        }
      }
    }
    if (n % 4 == 1) {
      // A border of 0 or 128, as padded images and cropped frames have.
      const uint8_t border = n % 8 == 1 ? 0 : 128;
      const int edge = 8 + static_cast<int>(r() % 60);
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < edge; ++x) image.pixels[y * 256 + x] = border;
      }
    }
  }
  return images;
}

// The pictures mining scans, each picked as often as it appears: the negatives eight times, the rooms `roomCopies`
// times (stretched to the engines' frame sizes they hold many more windows a scan, so a few copies make them most
// of what is mined), the face pictures away from their faces and the drawn pictures. Nothing of the judging split,
// nor the validation faces' pictures.
std::vector<MiningSource> MakeSources(const FaceData& data, const std::vector<GrayImage>& synthetic, int roomCopies) {
  std::vector<MiningSource> sources;
  for (int copy = 0; copy < 8; ++copy) {
    for (int negative : data.negatives) sources.push_back({&data.images[negative], false, 0, 0, 0});
    for (int extra : data.extras) sources.push_back({&data.images[extra], false, 0, 0, 0});
  }
  for (int copy = 0; copy < roomCopies; ++copy) {
    for (int room : data.rooms) sources.push_back({&data.images[room], false, 0, 0, 0});
  }
  for (size_t i = 0; i < data.faces.size(); ++i) {
    const FaceRecord& face = data.faces[i];
    const GrayImage& image = data.images[face.image];
    if (face.heldOut || face.validation || (image.width < 100 && i % 3 != 0)) continue;
    const WindowMap map = FaceWindowMap(face, Placement{}, 20);
    MiningSource source;
    source.image = &image;
    source.hasFace = true;
    source.faceX = map.originX + 10 * map.stepXx + 10 * map.stepYx;
    source.faceY = map.originY + 10 * map.stepXy + 10 * map.stepYy;
    source.faceSize = 20 * std::hypot(map.stepXx, map.stepXy);
    sources.push_back(source);
  }
  for (int copy = 0; copy < 20; ++copy) {
    for (const GrayImage& image : synthetic) sources.push_back({&image, false, 0, 0, 0});
  }
  return sources;
}

// The share of the faces that each sparse stage from the twelfth on keeps, by pose.
// The shares are of validation faces found (two windows passing every stage so far), or with `perFace` false of the
// positive windows still passing, as an earlier trainer set them (0.992, 0.97 and 0.985 late).
struct LateRecall {
  bool perFace = true;
  double frontal = 0.997;
  double yaw = 0.995;
  double roll = 0.996;
  // Above 0, the share that each of the last three stages the tracking engine runs keeps, in the three tables it
  // runs.
  double tracking = 0;
  // Above 0, the same for the yaw table in place of `tracking`: the still detector runs that table whole, so its
  // tracked stages weigh on the still false faces and turned faces as well as on the false tracks.
  double yawTracking = 0;
  // Above 0, the share that each stage of the roll table that the tracking engine runs keeps after the gating ones
  // (its fourth to its twelfth), in place of `tracking` and `early`: the tracking engine runs twelve stages of its
  // roll table against fifteen of its frontal one, in every orientation of every frame, so at the other tables'
  // recalls the roll table started most false tracks.
  double rollTracking = 0;
  // Above 0, the share that each stage after the gating ones up to the last loose one (the fourth to the tenth)
  // keeps, in every table: an empty preview scan stops at a budget of weak classifiers, and these stages decide
  // how much of it one window spends.
  double early = 0;
  // Above 0, the share that the last stage the tracking engine runs of its frontal table keeps, in place of
  // `tracking`: that stage decides most of the frontal windows that start a track.
  double trackingLast = 0;
  // Above 0, the share that the still frontal table's last stage keeps, in place of `frontal`: the still detector
  // takes a group of four or more of its windows as a face without verification, and half its false faces are such
  // groups.
  double stillLast = 0;
};

// How many leading stages of a table the tracking engine runs (it drops the frontal table's last three stages and
// the pose tables' last one); 0 for the tables it does not run.
int TrackingStages(const std::string& name) {
  if (name == "qfFaceSparseModelTable") return 15;
  if (name == "qfFaceSparseModelTableyaw60") return 13;
  if (name == "qfFaceSparseModelTableRoll30") return 12;
  return 0;
}

// How many of the windows drawn around the tracker's false tracks the stages that tracking runs of each tracked
// table in `folder` accept: the share that the late stages can learn from, and a check that the windows are drawn
// as the engine saw them.
void ReportTrackerWindows(const std::vector<SparseWindow>& windows, const std::string& folder) {
  if (folder.empty()) return;
  for (const char* name : {"qfFaceSparseModelTable", "qfFaceSparseModelTableyaw60", "qfFaceSparseModelTableRoll30"}) {
    std::vector<uint32_t> words;
    std::vector<SparseStageModel> stages;
    if (!ReadWords(folder + "/" + name + ".bin", &words) || !ParseSparseTable(words, &stages)) continue;
    stages.resize(std::min<size_t>(stages.size(), static_cast<size_t>(TrackingStages(name))));
    size_t passed = 0;
    for (const SparseWindow& window : windows) passed += PassesStages(stages, window) ? 1 : 0;
    std::printf("  %s, its first %zu stages: %zu of them pass\n", name, stages.size(), passed);
  }
}

// Where a table's stages that no engine runs begin: the tracking engine's frontal and roll tables end with stages
// that it drops and the still detector does not load (it runs qfSmallFaceSparseModelTable_P365 and
// qfFaceSparseModelTableRoll30_ext), and the local check runs fewer still. The yaw table runs whole in the still
// detector. 0 for a table whose every stage runs.
int UnrunFrom(const std::string& name) {
  if (name == "qfFaceSparseModelTable" || name == "qfFaceSparseModelTableRoll30") return TrackingStages(name);
  return 0;
}

// The first stage of a table that nothing reads: the stages no engine runs, but those that another table starts
// from (the still frontal table takes the first sixteen of the tracker's frontal one). 0 when every stage is read.
int UnreadFrom(const std::string& name, const std::vector<SparseJob>& jobs) {
  int from = UnrunFrom(name);
  if (from == 0) return 0;
  for (const SparseJob& other : jobs) {
    if (other.sharesStagesOf == name) from = std::max(from, other.sharedStages);
  }
  return from;
}

// Trains up to the stages that no engine runs and takes those from the earlier table (`<folder>/<name>.bin`)
// unchanged: they must be there, with their sizes, but their mining budget would buy nothing. Or, with `from` above
// 0, takes every stage from that one on. False, with nothing changed, when the table runs whole or the earlier table
// is missing or too short.
bool TakeUnrunFromEarlier(SparseJob* job, const std::string& folder, int from, std::vector<SparseStageModel>* tail) {
  if (from <= 0) from = UnrunFrom(job->spec.name);
  if (from <= 0 || from >= static_cast<int>(job->spec.stageSizes.size()) || folder.empty()) return false;
  std::vector<uint32_t> words;
  std::vector<SparseStageModel> stages;
  if (!ReadWords(folder + "/" + job->spec.name + ".bin", &words) || !ParseSparseTable(words, &stages) ||
      stages.size() != job->spec.stageSizes.size()) {
    return false;
  }
  tail->assign(stages.begin() + from, stages.end());
  job->spec.stageSizes.resize(from);
  return true;
}

// Stage `stage` of the table keeps `recall` of the faces; the stages after it keep what they kept before (a stage
// past the end of the list keeps its last entry).
void SetStageRecall(SparseCascadeSpec* spec, int stage, double recall) {
  std::vector<double>& byStage = spec->recallByStage;
  if (static_cast<int>(byStage.size()) < stage + 2) byStage.resize(stage + 2, byStage.back());
  byStage[stage] = recall;
}

// The last three stages that the tracking engine runs of a table keep `tracking` of the faces; the stages after
// them keep the table's late recall. A preview frame without a face scans some hundred thousand windows in four
// orientations with five cascades, two neighbouring windows start a track, the track's own check runs the same
// cascade again, and a false track stays while its colour matches: at the still detector's late recall nearly
// every room started one within a second.
// With `from`, the stages from that one up to the last that tracking runs keep `tracking` instead.
void SetTrackingRecall(SparseCascadeSpec* spec, double tracking, int from = -1) {
  const int stages = TrackingStages(spec->name);
  if (tracking <= 0 || stages == 0) return;
  for (int stage = from >= 0 ? from : stages - 3; stage < stages; ++stage) SetStageRecall(spec, stage, tracking);
}

std::vector<SparseJob> SparseJobs(const LateRecall& late) {
  // Per stage, the share of the faces still passing that a stage keeps: strict where the gate and loose windows
  // are, looser later, where several windows stand for every face and the false rate decides. The pose cascades
  // are shorter and pass several times the frontal cascades' false windows on rooms, so their late stages keep
  // fewer faces.
  const auto schedule = [&late](double lateRecall) {
    std::vector<double> recall = {0.9995, 0.999, 0.999, 0.998, 0.998, 0.997, 0.997, 0.996, 0.995, 0.995};
    // A face lost is lost for good, where a window lost has neighbours: per face the stages keep more.
    if (late.perFace) recall = {0.9995, 0.9995, 0.9995, 0.999, 0.999, 0.999, 0.999, 0.999, 0.999, 0.999};
    if (late.early > 0) std::fill(recall.begin() + 3, recall.end(), late.early);
    recall.push_back(late.perFace ? std::max(lateRecall, recall.back()) : std::max(lateRecall, 0.993));
    recall.push_back(lateRecall);
    return recall;
  };
  std::vector<SparseJob> jobs;
  const auto add = [&](const std::string& name, std::vector<int> sizes, Pose pose, const std::string& mirror) {
    SparseJob job;
    job.spec.name = name;
    job.spec.stageSizes = std::move(sizes);
    job.spec.recallByStage = schedule(pose == Pose::kYaw ? late.yaw : (pose == Pose::kRoll ? late.roll : late.frontal));
    job.spec.gateStages = 3;
    job.spec.looseStages = 10;
    SetTrackingRecall(&job.spec, pose == Pose::kYaw && late.yawTracking > 0 ? late.yawTracking : late.tracking);
    if (pose == Pose::kRoll) SetTrackingRecall(&job.spec, late.rollTracking, job.spec.gateStages);
    job.pose = pose;
    job.mirrorName = mirror;
    jobs.push_back(job);
  };
  // The last table added: its stage `stage` keeps `recall` instead, when that is above 0.
  const auto setStage = [&jobs](int stage, double recall) {
    if (recall > 0) SetStageRecall(&jobs.back().spec, stage, recall);
  };
  add("qfFaceSparseModelTable", {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90, 100, 110, 120, 135, 150, 128, 117},
      Pose::kFrontal, "");
  setStage(TrackingStages("qfFaceSparseModelTable") - 1, late.trackingLast);
  add("qfSmallFaceSparseModelTable_P365", {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90, 100, 110, 120, 135, 150, 170},
      Pose::kFrontal, "");
  setStage(static_cast<int>(jobs.back().spec.stageSizes.size()) - 1, late.stillLast);
  jobs.back().sharesStagesOf = "qfFaceSparseModelTable";
  jobs.back().sharedStages = 16;
  add("qfFaceSparseModelTableyaw60", {3, 10, 15, 20, 30, 45, 55, 65, 67, 85, 90, 100, 110, 120}, Pose::kYaw,
      "qfFaceSparseModelTableyawn60");
  add("qfFaceSparseModelTableRoll30_ext", {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90, 100, 110, 120, 135}, Pose::kRoll,
      "qfFaceSparseModelTableRolln30_ext");
  add("qfFaceSparseModelTableRoll30", {3, 10, 15, 20, 30, 45, 51, 65, 75, 85, 90, 100, 110}, Pose::kRoll,
      "qfFaceSparseModelTableRolln30");
  add("qfSmallFaceSparseModelTable", {3, 10, 15, 20, 30, 40, 52, 65, 75, 85, 90, 100}, Pose::kFrontal, "");
  return jobs;
}

// Starts a table from the leading stages of another's checkpoint, when it has no checkpoint of its own.
void SeedFromShared(const SparseJob& job, const TrainSettings& settings) {
  if (job.sharesStagesOf.empty()) return;
  const std::string own = settings.checkpointFolder + "/" + job.spec.name + ".stages";
  if (std::filesystem::exists(own)) return;
  std::vector<uint32_t> words;
  std::vector<SparseStageModel> stages;
  if (!ReadWords(settings.checkpointFolder + "/" + job.sharesStagesOf + ".stages", &words) ||
      !ParseSparseTable(words, &stages) || static_cast<int>(stages.size()) < job.sharedStages) {
    return;
  }
  stages.resize(job.sharedStages);
  std::string error;
  WriteWords(own, SparseTableWords(stages), &error);
}

// Starts a table from the leading stages of an earlier finished table (`<folder>/<name>.bin`), when it has no
// checkpoint of its own: retraining the late stages then costs a fraction of a full run.
void SeedFromEarlier(const std::string& name, const std::string& folder, int keep, const TrainSettings& settings) {
  if (folder.empty() || keep <= 0) return;
  const std::string own = settings.checkpointFolder + "/" + name + ".stages";
  if (std::filesystem::exists(own)) return;
  std::vector<uint32_t> words;
  std::vector<SparseStageModel> stages;
  if (!ReadWords(folder + "/" + name + ".bin", &words) || !ParseSparseTable(words, &stages)) {
    std::printf("%s: no earlier table in %s; training every stage\n", name.c_str(), folder.c_str());
    return;
  }
  stages.resize(std::min<size_t>(stages.size(), static_cast<size_t>(keep)));
  std::string error;
  if (WriteWords(own, SparseTableWords(stages), &error)) {
    std::printf("%s: starting from the first %zu stages of %s\n", name.c_str(), stages.size(), folder.c_str());
  }
}

struct HaarJob {
  HaarCascadeSpec spec;
  Pose pose = Pose::kFrontal;
  std::string sparseName;  // the pose's sparse cascade of the still detector, which picks the crops to mine
  std::string mirrorName;
};

// The share of the validation crops that each Haar stage from the seventh on keeps confirmed; `yaw` above 0 takes
// the place of `all` for the yaw verifier, which passed the most false faces.
struct HaarLateRecall {
  double all = 0.999;
  double yaw = 0;
};

std::vector<HaarJob> HaarJobs(const HaarLateRecall& late, bool perFace) {
  // Any two of the crop's 507 windows confirm a face, so the late stages may give up a few windows of each face;
  // per face, a stage keeps nearly all.
  const auto schedule = [perFace](double lateRecall) {
    return perFace ? std::vector<double>{0.9995, 0.9995, 0.9995, 0.9995, 0.9995, 0.9995, lateRecall}
                   : std::vector<double>{0.999, 0.999, 0.998, 0.998, 0.998, std::max(lateRecall, 0.997), lateRecall};
  };
  std::vector<HaarJob> jobs;
  const auto add = [&](const std::string& name, std::vector<int> sizes, Pose pose, const std::string& sparse,
                       const std::string& mirror) {
    HaarJob job;
    job.spec.name = name;
    job.spec.stageSizes = std::move(sizes);
    job.spec.recallByStage = schedule(pose == Pose::kYaw && late.yaw > 0 ? late.yaw : late.all);
    job.pose = pose;
    job.sparseName = sparse;
    job.mirrorName = mirror;
    jobs.push_back(job);
  };
  const std::vector<int> head = {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90};
  const auto series = [&](int hundreds) {
    std::vector<int> sizes = head;
    sizes.insert(sizes.end(), hundreds, 100);
    return sizes;
  };
  add("qfFaceModelTable", series(5), Pose::kFrontal, "qfSmallFaceSparseModelTable_P365", "");
  add("qfFaceModelTableyaw60", series(3), Pose::kYaw, "qfFaceSparseModelTableyaw60", "qfFaceModelTableyawn60");
  add("qfFaceModelTableRoll30", series(9), Pose::kRoll, "qfFaceSparseModelTableRoll30_ext", "qfFaceModelTableRolln30");
  return jobs;
}

std::vector<HaarPositive> MakeHaarPositives(const FaceData& data, Pose pose, int count, uint64_t seed,
                                            const Rendering& rendering, int stage) {
  std::mt19937_64 random(RenderSeed(seed, stage, rendering));
  const std::vector<int> eligible = BalancedFaces(data, pose, random);
  std::vector<HaarPositive> out;
  for (int i = 0; i < count && !eligible.empty(); ++i) {
    const FaceRecord& face = data.faces[eligible[i % eligible.size()]];
    HaarPositive p;
    p.face = &face;
    p.image = &data.images[face.image];
    p.placement = PosePlacement(face, pose, random, 0.9, 1.1, 1.0);
    p.degradation = rendering.Draw(random);
    out.push_back(p);
  }
  return out;
}

// The verification crops of the validation faces of a pose, as the still detector cuts them around the window its
// sparse cascade reported: that window 0.83 to 1.2 times the face's framing and a pixel or two off its place, the
// face then about 29 pixels wide in the 50 x 50 crop; each with one camera's degradation.
std::vector<VerificationCrop> MakeVerificationCrops(const FaceData& data, Pose pose, int count, uint64_t seed,
                                                    const Rendering& rendering, int threads) {
  std::mt19937_64 random(seed);
  const std::vector<int> eligible = BalancedFaces(data, pose, random, FaceSet::kValidation);
  std::vector<VerificationCrop> out(eligible.empty() ? 0 : static_cast<size_t>(count));
  ParallelFor(static_cast<int64_t>(out.size()), threads, [&](int64_t i, int) {
    std::mt19937_64 r(seed * 43 + static_cast<uint64_t>(i));
    const FaceRecord& face = data.faces[eligible[i % eligible.size()]];
    // The reported window as a placement of 20 pixels; the crop is that window's centre, 50 / 29 of its side.
    Placement p = PosePlacement(face, pose, r, 0.83, 1.2, 1.5);
    p.shiftY += 4 * (1 - p.scale);
    WindowMap map = FaceWindowMap(face, p, kVerificationCrop);
    const double grow = kVerificationCrop / 29.0;
    const double centreX = map.originX + 0.5 * kVerificationCrop * (map.stepXx + map.stepYx);
    const double centreY = map.originY + 0.5 * kVerificationCrop * (map.stepXy + map.stepYy);
    map.stepXx *= grow;
    map.stepXy *= grow;
    map.stepYx *= grow;
    map.stepYy *= grow;
    map.originX = centreX - 0.5 * kVerificationCrop * (map.stepXx + map.stepYx);
    map.originY = centreY - 0.5 * kVerificationCrop * (map.stepXy + map.stepYy);
    RenderWindow(data.images[face.image], map, kVerificationCrop, p.supersample, p.gain, p.bias, out[i].data());
    Degrade(rendering.Draw(r), kVerificationCrop, r, out[i].data());
  });
  return out;
}

// Carries the sparse tables of `folder` from the earlier confidence factor to the current one: each base table's
// bins and thresholds, with its mirror written anew from it.
int RescaleTables(const std::string& folder, const std::string& outFolder) {
  std::string error;
  for (const SparseJob& job : SparseJobs(LateRecall{})) {
    std::vector<uint32_t> words;
    if (!ReadWords(folder + "/" + job.spec.name + ".bin", &words)) continue;
    bool ok = false;
    const std::vector<uint32_t> table = RescaledSparseTable(words, &ok);
    if (!ok || !WriteWords(outFolder + "/" + job.spec.name + ".bin", table, &error) ||
        (!job.mirrorName.empty() &&
         !WriteWords(outFolder + "/" + job.mirrorName + ".bin", SparseMirrorWords(table), &error))) {
      std::fprintf(stderr, "train_cascades: %s: %s\n", job.spec.name.c_str(), ok ? error.c_str() : "broken table");
      return 1;
    }
    std::printf("%s: rescaled\n", job.spec.name.c_str());
  }
  return 0;
}

// Judges the finished sparse tables of `folder` (those named in `only`, or all) on the judging split.
int JudgeTables(const FaceData& data, const std::string& folder, const std::vector<std::string>& only,
                const Rendering& rendering, int64_t budget, int threads) {
  JudgingSources sources;
  for (int room : data.judgedRooms) sources.rooms.push_back({&data.images[room], false, 0, 0, 0});
  for (int negative : data.judgedNegatives) sources.negatives.push_back({&data.images[negative], false, 0, 0, 0});
  constexpr int kJudgedRenderings = 8000;
  for (const SparseJob& job : SparseJobs(LateRecall{})) {
    if (!only.empty() && std::find(only.begin(), only.end(), job.spec.name) == only.end()) continue;
    std::vector<uint32_t> words;
    std::vector<SparseStageModel> stages;
    if (!ReadWords(folder + "/" + job.spec.name + ".bin", &words) || !ParseSparseTable(words, &stages)) {
      std::printf("%s: no table in %s\n", job.spec.name.c_str(), folder.c_str());
      continue;
    }
    // The judged photographs as they are, and as a camera's tone curve, noise and compression may change them.
    Rendering camera = rendering;
    for (const bool cameraLike : {false, true}) {
      camera.cameraLike = cameraLike;
      const std::vector<ValidationFace> faces =
          MakeValidation(data, job.pose, kJudgedRenderings, 4243, threads, camera, 0, FaceSet::kJudging);
      std::vector<std::string> groups;
      for (const ValidationFace& face : faces) {
        const std::string& group = data.faces[static_cast<size_t>(face.face)].group;
        groups.push_back(group.empty() ? "portraits" : group);
      }
      std::printf("%s faces:\n", cameraLike ? "camera-changed" : "plain");
      JudgeSparseTable(job.spec.name, stages, faces, groups, sources, budget, threads,
                       folder + "/" + job.spec.name + (cameraLike ? ".camera" : ".plain") + ".judged.txt");
    }
  }
  return 0;
}

}  // namespace
}  // namespace portiva::train

int main(int argc, char** argv) {
  using namespace portiva::train;
  CLI::App app{"Trains the face detector's cascade tables"};
  std::string dataFolder;
  std::string outFolder;
  TrainSettings settings;
  std::vector<std::string> only;
  int positives = 16000;
  int negatives = 16000;
  app.add_option("--data", dataFolder, "the training folder (faces.csv, small.csv, faces/, small/, negatives/)")
      ->required();
  app.add_option("--out", outFolder, "where the finished tables go")->required();
  app.add_option("--checkpoints", settings.checkpointFolder, "where each table's stages are kept as they finish")
      ->required();
  app.add_option("--threads", settings.threads, "worker threads")->check(CLI::Range(1, 64));
  app.add_option("--seed", settings.seed, "seed of every random choice");
  app.add_option("--candidates", settings.candidates, "random candidates per weak classifier");
  app.add_option("--positives", positives, "positive windows per table");
  app.add_option("--negatives", negatives, "negative windows mined per stage");
  app.add_option("--only", only, "train only these tables");
  LateRecall lateRecall;
  app.add_option("--late-recall", lateRecall.frontal,
                 "share of the faces each frontal sparse stage from the twelfth on keeps")
      ->check(CLI::Range(0.9, 1.0));
  app.add_option("--yaw-late-recall", lateRecall.yaw, "the same for the yaw sparse cascades")
      ->check(CLI::Range(0.9, 1.0));
  app.add_option("--roll-late-recall", lateRecall.roll, "the same for the roll sparse cascades")
      ->check(CLI::Range(0.9, 1.0));
  app.add_option("--tracking-recall", lateRecall.tracking,
                 "share of the faces each of the last three stages that the tracking engine runs keeps, in the "
                 "frontal, yaw and roll tables it runs (0: their late recall)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--yaw-tracking-recall", lateRecall.yawTracking,
                 "the same for the yaw table in place of --tracking-recall (0: --tracking-recall)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--roll-tracking-recall", lateRecall.rollTracking,
                 "share of the faces each stage of the tracker's roll table after the gating ones keeps, up to the "
                 "last one the tracking engine runs (0: --early-recall, then --tracking-recall)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--tracking-last-recall", lateRecall.trackingLast,
                 "share of the faces the last stage that the tracking engine runs of the tracker's frontal table "
                 "keeps, in place of --tracking-recall (0: --tracking-recall)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--still-last-recall", lateRecall.stillLast,
                 "share of the faces the still frontal table's last stage keeps, in place of --late-recall (0: "
                 "--late-recall)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--early-recall", lateRecall.early,
                 "share of the faces each sparse stage from the fourth to the tenth keeps (0: 99.8 to 99.5 %)")
      ->check(CLI::Range(0.0, 1.0));
  int lateNegatives = 90000;
  app.add_option("--late-negatives", lateNegatives,
                 "negative windows mined for each sparse stage from the eleventh on, where the false rate is decided")
      ->check(CLI::Range(1000, 1000000));
  double lateBudget = 2.0e10;
  app.add_option("--late-budget", lateBudget, "windows scanned at most to find them, per stage");
  app.add_option("--bin-prior", settings.smoothing.priorWindows,
                 "windows' worth of each class's mean weight in every look-up bin (0: the earlier fit, 1 / N, "
                 "candidates chosen on the raw bins)")
      ->check(CLI::Range(0.0, 1000.0));
  bool noKernel = false;
  app.add_flag("--no-bin-kernel", noKernel, "fit each bin on its own mass, without its neighbours'");
  Rendering rendering;
  bool sameRendering = false;
  bool plainFaces = false;
  app.add_flag("--same-positives", sameRendering, "render the positives once for every stage, not afresh for each");
  app.add_flag("--plain-faces", plainFaces, "render the positives without noise, tone curves, compression and blur");
  app.add_option("--tone-range", rendering.toneRange,
                 "the tone curves that half the positives and half the mining scans see: gamma 1 / N to N")
      ->check(CLI::Range(1.0, 4.0));
  bool perWindow = false;
  app.add_flag("--per-window-thresholds", perWindow,
               "set each stage's threshold on the positive windows it learnt from (the earlier way), not on the "
               "validation faces");
  int validationFaces = 6000;
  app.add_option("--validation-faces", validationFaces,
                 "renderings of validation faces per table and stage that the thresholds are set on")
      ->check(CLI::Range(100, 100000));
  int shortStages = 0;
  app.add_option("--stages", shortStages,
                 "train only the first N stages of each table (a short cascade to compare methods on; 0: all)")
      ->check(CLI::Range(0, 40));
  bool judge = false;
  app.add_flag("--judge", judge,
               "judge the finished sparse tables in --out (those of --only) on the judging split, and stop");
  double judgeBudget = 3e8;
  app.add_option("--judge-budget", judgeBudget, "with --judge: room and negative windows scanned, each");
  int haarLateNegatives = 48000;
  app.add_option("--haar-late-negatives", haarLateNegatives,
                 "negative windows mined for each Haar stage from the seventh on");
  int cropsPerStage = 20000;
  double cropBudget = 1e9;
  app.add_option("--crops-per-stage", cropsPerStage,
                 "crops of the whole sparse cascade's false hits mined before every Haar stage");
  app.add_option("--crop-budget", cropBudget, "windows scanned at most to find them, per stage");
  int roomCopies = 4;
  app.add_option("--room-copies", roomCopies, "how many times each room is among the mining sources")
      ->check(CLI::Range(0, 100));
  HaarLateRecall haarLateRecall;
  app.add_option("--haar-late-recall", haarLateRecall.all,
                 "share of the validation faces each Haar stage from the seventh on keeps confirmed (0.997 of the "
                 "windows with --per-window-thresholds)")
      ->check(CLI::Range(0.9, 1.0));
  app.add_option("--yaw-haar-late-recall", haarLateRecall.yaw, "the same for the yaw verifier (0: --haar-late-recall)")
      ->check(CLI::Range(0.9, 1.0) | CLI::Range(0.0, 0.0));
  std::string earlier;
  int keep = 0;
  app.add_option("--start-from", earlier, "a folder of finished tables whose leading stages a table starts from");
  app.add_option("--keep", keep, "how many leading stages --start-from keeps")->check(CLI::Range(0, 40));
  int keepOwn = 0;
  app.add_option("--keep-own", keepOwn,
                 "start the frontal still table from the first N stages of its own --start-from table instead of the "
                 "other frontal table's first sixteen (0: as before)")
      ->check(CLI::Range(0, 40));
  int haarKeep = 0;
  app.add_option("--haar-keep", haarKeep,
                 "how many leading stages of the Haar tables --start-from keeps (0: Haar tables start afresh)")
      ->check(CLI::Range(0, 40));
  int misframed = 0;
  app.add_option("--misframed", misframed,
                 "windows of wrongly framed faces per table, which the late sparse stages learn to reject (0: none)");
  int paddedEvery = 0;
  app.add_option("--padded-every", paddedEvery,
                 "one sparse mining scan in this many sees the picture in the still scan's grey frame (0: none)")
      ->check(CLI::Range(0, 1000));
  std::vector<std::string> detectorLists;
  int detectorWindows = 24;
  app.add_option("--detector-negatives", detectorLists,
                 "lists of the still detector's false faces on train/negatives or the mined train/rooms "
                 "(evaluate_detection --false-faces-of), whose windows the late sparse stages also learn to reject "
                 "and whose verification crops the Haar tables do");
  app.add_option("--detector-windows", detectorWindows,
                 "windows drawn around each face of --detector-negatives and --tracker-negatives")
      ->check(CLI::Range(1, 1000));
  std::string trackerList;
  int trackerWindows = 400;
  app.add_option("--tracker-windows", trackerWindows,
                 "windows drawn around each track of --tracker-negatives; with --start-from and --keep only those "
                 "that the kept stages accept are kept")
      ->check(CLI::Range(1, 10000));
  app.add_option("--tracker-negatives", trackerList,
                 "a list of the tracking engine's false tracks on train/negatives or the mined train/rooms "
                 "(evaluate_detection --false-tracks-of), whose windows the late sparse stages learn to reject before "
                 "the misframed faces");
  std::string framing;
  app.add_option("--framing-report", framing,
                 "print how far from the framing the sparse tables of this folder accept training faces, and stop");
  bool unrunFromEarlier = false;
  app.add_flag("--unrun-from-earlier", unrunFromEarlier,
               "take the stages that no engine runs (the tracker's frontal table from its sixteenth, its roll table's "
               "last) from the --start-from tables unchanged instead of training them");
  std::string extraNegatives;
  app.add_option("--extra-negatives", extraNegatives,
                 "a folder of further pictures without faces (photographs of home surfaces, say), mined as "
                 "negatives/ is");
  app.add_option("--score-temperature", settings.scoreTemperature,
                 "above 0, each stage from --score-weighted-from on starts with its windows weighted by their scores "
                 "so far, exp(+-score / this) (0: evenly)");
  app.add_option("--score-weighted-from", settings.scoreWeightedFrom,
                 "the first stage that --score-temperature weights");
  app.add_option("--score-share", settings.scoreShare,
                 "the share of each class's weight that --score-temperature places by score (the rest even)")
      ->check(CLI::Range(0.0, 1.0));
  bool rooms = true;
  app.add_flag("!--no-rooms", rooms, "mine no train/rooms, the photographs of home interiors");
  int roomsStretch = 480;
  app.add_option("--rooms-stretch", roomsStretch,
                 "each room stretched to N x N (0: as it is), so that mining meets as many windows as on "
                 "the larger photographs the detectors see; a list of false faces on the rooms then names the frame "
                 "it was made in (evaluate_detection --false-faces-of --stretch N)")
      ->check(CLI::Range(0, 2048));
  std::string rescale;
  app.add_option("--rescale", rescale,
                 "write the sparse tables of this folder, trained at the earlier confidence factor, into --out at "
                 "the current one (mirrors as they are), and stop");
  app.add_flag("--skin-centres", settings.skinCentres,
               "mine colour pictures only at windows whose centre the still detector's skin test passes, the only "
               "windows its scan evaluates");
  bool prefiltered = false;
  app.add_flag("--prefiltered", prefiltered,
               "mine only sparse negatives whose eye blocks are no brighter than their cheek blocks, as every window "
               "the engines scan is");
  int earlierFrom = 0;
  app.add_option("--earlier-from", earlierFrom,
                 "take every sparse stage from this one on (counting from 0) from the --start-from tables unchanged "
                 "instead of training it (0: none, or those of --unrun-from-earlier)")
      ->check(CLI::Range(0, 40));
  std::string keepFrom;
  app.add_option("--keep-from", keepFrom,
                 "a folder of finished tables whose leading --keep sparse stages a table starts from, instead of "
                 "those of --start-from");
  double coreScaleLow = 0.9;
  app.add_option("--core-scale-low", coreScaleLow,
                 "the smallest size, relative to its framing, at which the positives every stage learns show the "
                 "face (their largest is 1.1): a view with one grid of windows meets a face framed up to 1.2 times "
                 "smaller than its window")
      ->check(CLI::Range(0.7, 1.0));
  std::string mosaic;
  app.add_option("--mosaic", mosaic, "draw the positives of each pose into PNG files with this prefix, and stop");
  CLI11_PARSE(app, argc, argv);

  std::error_code code;
  std::filesystem::create_directories(settings.checkpointFolder, code);
  std::filesystem::create_directories(outFolder, code);
  if (!rescale.empty()) return RescaleTables(rescale, outFolder);
  FaceData data;
  std::string error;
  std::printf("reading %s\n", dataFolder.c_str());
  std::fflush(stdout);
  if (!LoadFaceData(dataFolder, settings.threads, settings.skinCentres, &data, &error) ||
      (!extraNegatives.empty() &&
       !LoadExtraNegatives(extraNegatives, settings.threads, settings.skinCentres, &data, &error)) ||
      (rooms &&
       !LoadRooms(dataFolder + "/rooms", settings.threads, settings.skinCentres, roomsStretch, &data, &error))) {
    std::fprintf(stderr, "train_cascades: %s\n", error.c_str());
    return 1;
  }
  settings.smoothing.neighbourKernel = !noKernel;
  rendering.coreScaleLow = coreScaleLow;
  rendering.fresh = !sameRendering;
  rendering.cameraLike = !plainFaces;
  settings.toneRange = rendering.toneRange;
  lateRecall.perFace = !perWindow;
  size_t judgedFaces = 0;
  size_t validation = 0;
  for (const FaceRecord& face : data.faces) {
    judgedFaces += face.heldOut;
    validation += face.validation;
  }
  std::printf(
      "%zu faces (%zu judged, %zu validation), %zu negative pictures (%zu judged), %zu further, %zu rooms "
      "(%zu judged)\n",
      data.faces.size(), judgedFaces, validation, data.negatives.size(), data.judgedNegatives.size(),
      data.extras.size(), data.rooms.size(), data.judgedRooms.size());
  const std::vector<GrayImage> synthetic = SyntheticNegatives(240, settings.seed * 17);
  const std::vector<MiningSource> sources = MakeSources(data, synthetic, rooms ? roomCopies : 0);
  std::vector<DetectorFalseFace> detectorFaces;
  std::vector<DetectorFalseFace> trackerFaces;
  bool listsRead = true;
  for (const std::string& list : detectorLists) {
    listsRead = listsRead && ReadDetectorFalseFaces(data, sources, dataFolder, list, false, &detectorFaces, &error);
  }
  if (!listsRead || (!trackerList.empty() &&
                     !ReadDetectorFalseFaces(data, sources, dataFolder, trackerList, true, &trackerFaces, &error))) {
    std::fprintf(stderr, "train_cascades: %s\n", error.c_str());
    return 1;
  }
  if (!trackerFaces.empty()) std::printf("%zu false tracks of the tracking engine\n", trackerFaces.size());
  const std::vector<SparseWindow> detectorWrong =
      DetectorWindows(data, detectorFaces, detectorWindows, settings.seed * 191);
  const std::vector<MinedSpot> detectorSpots = DetectorSpots(data, detectorFaces);
  if (!detectorFaces.empty()) {
    std::printf("%zu false faces of the still detector: %zu sparse windows, %zu verification crops\n",
                detectorFaces.size(), detectorWrong.size(), detectorSpots.size());
  }

  if (!framing.empty()) {
    ReportFraming(data, framing, settings.seed, settings.threads);
    return 0;
  }
  if (judge) return JudgeTables(data, outFolder, only, rendering, static_cast<int64_t>(judgeBudget), settings.threads);
  if (!mosaic.empty()) {
    for (Pose pose : {Pose::kFrontal, Pose::kYaw, Pose::kRoll}) {
      const std::vector<PositiveWindow> windows =
          MakePositives(data, pose, 600, settings.seed, settings.threads, rendering, 0);
      portiva::tools::Picture sheet;
      constexpr int kZoom = 4;
      sheet.width = 16 * 21 * kZoom;
      sheet.height = 8 * 21 * kZoom;
      sheet.channels = 1;
      sheet.samples.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
      for (int k = 0; k < 128 && k < static_cast<int>(windows.size()); ++k) {
        const int at = k < 64 ? k : static_cast<int>(windows.size()) - 128 + k;
        uint8_t pixels[400];
        WindowPixels(windows[at].window, pixels);
        for (int y = 0; y < 20; ++y) {
          for (int x = 0; x < 20 * kZoom; ++x) {
            for (int z = 0; z < kZoom; ++z) {
              sheet.Row(((k / 16) * 21 + y) * kZoom + z)[(k % 16) * 21 * kZoom + x] = pixels[y * 20 + x / kZoom];
            }
          }
        }
      }
      portiva::tools::SavePicture(mosaic + std::to_string(static_cast<int>(pose)) + ".png", sheet, &error);
    }
    // The first ten drawn negatives at half size, one of each kind in every column.
    portiva::tools::Picture drawn;
    drawn.width = 5 * 130;
    drawn.height = 2 * 130;
    drawn.channels = 1;
    drawn.samples.assign(static_cast<size_t>(drawn.width) * drawn.height, 255);
    for (int k = 0; k < 10; ++k) {
      for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
          drawn.Row((k / 5) * 130 + y)[(k % 5) * 130 + x] = synthetic[k].At(2 * x, 2 * y);
        }
      }
    }
    portiva::tools::SavePicture(mosaic + "drawn.png", drawn, &error);
    return 0;
  }
  const std::vector<SparseJob> allJobs = SparseJobs(lateRecall);
  for (SparseJob job : allJobs) {
    if (!only.empty() && std::find(only.begin(), only.end(), job.spec.name) == only.end()) continue;
    job.spec.unrunFrom = UnreadFrom(job.spec.name, allJobs);
    job.spec.negativesPerStage = negatives;
    job.spec.lateNegatives = lateNegatives;
    if (shortStages > 0 && shortStages < static_cast<int>(job.spec.stageSizes.size())) {
      job.spec.stageSizes.resize(shortStages);
    }
    job.spec.miningBudget = static_cast<int64_t>(lateBudget / 3);
    job.spec.paddedEvery = paddedEvery;
    job.spec.prefiltered = prefiltered;
    // The frontal still table starts from the other frontal table's stages unless --keep-own names how many of its
    // own earlier stages to start from.
    if (!job.sharesStagesOf.empty() && keepOwn > 0) SeedFromEarlier(job.spec.name, earlier, keepOwn, settings);
    SeedFromShared(job, settings);
    if (job.sharesStagesOf.empty())
      SeedFromEarlier(job.spec.name, keepFrom.empty() ? earlier : keepFrom, keep, settings);
    const uint64_t positiveSeed = settings.seed * 101 + static_cast<uint64_t>(job.pose);
    const PositiveSource windows = [&, pose = job.pose](int stage) {
      return MakePositives(data, pose, positives, positiveSeed, settings.threads, rendering, stage);
    };
    const ValidationSource validationFacesOf = [&, pose = job.pose](int stage) {
      if (perWindow) return std::vector<ValidationFace>{};
      return MakeValidation(data, pose, validationFaces, positiveSeed * 7 + 3, settings.threads, rendering, stage);
    };
    // Three sources of misframed windows: around the tracker's false tracks, the misframed faces, and around the
    // still detector's false faces. A stage takes those its stages so far accept, from each in turn, up to a third
    // of its mined negatives: the false tracks give ten times the windows of the others, and taken in list order
    // they would leave the stages after the kept ones nothing else.
    std::vector<SparseStageModel> kept;
    if (!trackerFaces.empty()) {
      std::vector<uint32_t> words;
      if (ReadWords((keepFrom.empty() ? earlier : keepFrom) + "/" + job.spec.name + ".bin", &words) &&
          ParseSparseTable(words, &kept)) {
        kept.resize(std::min<size_t>(kept.size(), static_cast<size_t>(keep)));
      }
    }
    std::vector<SparseWindow> wrong =
        trackerFaces.empty() ? std::vector<SparseWindow>{}
                             : DetectorWindows(data, trackerFaces, trackerWindows, settings.seed * 197, &kept);
    // In a seeded random order, so that the share a stage takes comes from every track and not from the pictures
    // first in name order.
    std::mt19937_64 order(settings.seed * 199);
    std::shuffle(wrong.begin(), wrong.end(), order);
    if (!trackerFaces.empty()) {
      std::printf("%s: %zu windows around the false tracks pass its first %zu stages\n", job.spec.name.c_str(),
                  wrong.size(), kept.size());
      ReportTrackerWindows(wrong, earlier);
    }
    const std::vector<SparseWindow> misframedFaces = MakeMisframed(
        data, job.pose, misframed, settings.seed * 173 + static_cast<uint64_t>(job.pose), settings.threads);
    job.spec.misframedSourceEnds = {wrong.size()};
    wrong.insert(wrong.end(), misframedFaces.begin(), misframedFaces.end());
    job.spec.misframedSourceEnds.push_back(wrong.size());
    wrong.insert(wrong.end(), detectorWrong.begin(), detectorWrong.end());
    job.spec.misframed = &wrong;
    std::printf("%s: %d positive windows a stage, %zu misframed\n", job.spec.name.c_str(), positives * 17 / 10,
                wrong.size());
    std::vector<SparseStageModel> unrun;
    if ((unrunFromEarlier || earlierFrom > 0) && TakeUnrunFromEarlier(&job, earlier, earlierFrom, &unrun)) {
      std::printf("%s: stages %zu to %zu taken from %s\n", job.spec.name.c_str(), job.spec.stageSizes.size(),
                  job.spec.stageSizes.size() + unrun.size() - 1, earlier.c_str());
    }
    std::vector<uint32_t> table;
    if (!TrainSparseCascade(job.spec, windows, validationFacesOf, sources, settings, &table, &error)) {
      std::fprintf(stderr, "train_cascades: %s\n", error.c_str());
      return 1;
    }
    if (!unrun.empty()) {
      std::vector<SparseStageModel> stages;
      if (!ParseSparseTable(table, &stages)) {
        std::fprintf(stderr, "train_cascades: %s: the trained table does not read back\n", job.spec.name.c_str());
        return 1;
      }
      stages.insert(stages.end(), unrun.begin(), unrun.end());
      table = SparseTableWords(stages);
    }
    if (!WriteWords(outFolder + "/" + job.spec.name + ".bin", table, &error) ||
        (!job.mirrorName.empty() &&
         !WriteWords(outFolder + "/" + job.mirrorName + ".bin", SparseMirrorWords(table), &error))) {
      std::fprintf(stderr, "train_cascades: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: written (%zu bytes)\n", job.spec.name.c_str(), table.size() * 4);
  }
  for (HaarJob& job : HaarJobs(haarLateRecall, !perWindow)) {
    if (!only.empty() && std::find(only.begin(), only.end(), job.spec.name) == only.end()) continue;
    std::vector<uint32_t> sparse;
    if (!ReadWords(outFolder + "/" + job.sparseName + ".bin", &sparse) || sparse.size() < 4) {
      std::fprintf(stderr, "train_cascades: %s needs %s/%s.bin, the sparse cascade that picks its crops\n",
                   job.spec.name.c_str(), outFolder.c_str(), job.sparseName.c_str());
      return 1;
    }
    job.spec.sparseTable = &sparse;
    job.spec.negativesPerStage = negatives;
    job.spec.lateNegatives = haarLateNegatives;
    if (shortStages > 0 && shortStages < static_cast<int>(job.spec.stageSizes.size())) {
      job.spec.stageSizes.resize(shortStages);
    }
    job.spec.cropsPerStage = cropsPerStage;
    job.spec.cropBudget = static_cast<int64_t>(cropBudget);
    job.spec.extraSpots = &detectorSpots;
    const std::string checkpoint = settings.checkpointFolder + "/" + job.spec.name + ".stages";
    std::vector<uint32_t> earlierTable;
    if (!earlier.empty() && haarKeep > 0 && !std::filesystem::exists(checkpoint)) {
      if (!ReadWords(earlier + "/" + job.spec.name + ".bin", &earlierTable) ||
          !SeedHaarCheckpoint(earlierTable, haarKeep, checkpoint, &error)) {
        std::fprintf(stderr, "train_cascades: %s has no earlier Haar table to start from\n", earlier.c_str());
        return 1;
      }
      std::printf("%s: starting from the first %d stages of %s\n", job.spec.name.c_str(), haarKeep, earlier.c_str());
    }
    const uint64_t haarSeed = settings.seed * 211 + static_cast<uint64_t>(job.pose);
    const HaarPositiveSource faces = [&, pose = job.pose](int stage) {
      return MakeHaarPositives(data, pose, positives, haarSeed, rendering, stage);
    };
    const std::vector<VerificationCrop> crops =
        perWindow
            ? std::vector<VerificationCrop>{}
            : MakeVerificationCrops(data, job.pose, validationFaces / 2, haarSeed * 5 + 1, rendering, settings.threads);
    std::vector<uint32_t> table;
    if (!TrainHaarCascade(job.spec, faces, crops, sources, settings, &table, &error)) {
      std::fprintf(stderr, "train_cascades: %s\n", error.c_str());
      return 1;
    }
    if (!WriteWords(outFolder + "/" + job.spec.name + ".bin", table, &error) ||
        (!job.mirrorName.empty() &&
         !WriteWords(outFolder + "/" + job.mirrorName + ".bin", HaarMirrorWords(table), &error))) {
      std::fprintf(stderr, "train_cascades: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: written (%zu bytes)\n", job.spec.name.c_str(), table.size() * 4);
  }
  return 0;
}
