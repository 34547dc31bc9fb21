// Measures the skin extraction through its exported calls on labelled faces, by group:
//   - table: the share of cheek samples to which the skin-likelihood table gives 128 or more;
//   - still: the share of faces whose still-call mask is 128 or more at both cheek centres;
//   - leak: the mean share of the still mask (128 or more) that lies outside a generous face region, the box of the
//     landmarks widened by a quarter of its width on each side, half its height above (forehead and hair line)
//     and half its height below (the neck).
// Near-frontal colour faces only (|yaw| below 30). Optionally draws the masks over the pictures.
//
//   evaluate_skin <faces folder> <faces.csv> [overlay folder [how many]]
//   evaluate_skin --photos <picture>... [--out <overlay folder>]  (per photograph, with the library's own faces and
//                                                                 outlines: the skin's luma and the leak)
//   evaluate_skin --whole <picture>... --out <overlay folder>      (whole-image masks over any pictures)
//   evaluate_skin --cost <picture> <left> <top> <right> <bottom>   (ms per face in a 12-megapixel still, in the
//                                                                 12 MiB pool of a mask task)
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "portiva/framework.h"
#include "portiva/skin_extract.h"
#include "portiva/skin_extract_segmentation.h"
#include "tools/common/captured_faces.h"
#include "tools/common/image_io.h"
#include "tools/common/nv21_frame.h"
#include "tools/tables/skin_likelihood/face_labels.h"

namespace {

using portiva::tools::Picture;
using portiva::tools::skin::LabelledFace;

constexpr float kMaxYaw = 30.0f;
// The 16-point layout from the 68 labels: outer, eyebrow, eyebrow and inner points of each eye, the mouth corners
// and lip centres, the contour at cheek height on both sides, the chin and the nose tip.
constexpr int k16From68[16] = {36, 18, 20, 39, 42, 23, 25, 45, 48, 51, 54, 57, 3, 13, 8, 30};

struct Nv21 {
  std::vector<uint8_t> luma, chroma;
  Img img{};
};

Nv21 ToExtractionFrame(const Picture& rgb) {
  Nv21 out;
  const int w = rgb.width & ~1, h = rgb.height & ~1;
  std::vector<uint8_t> bgr(static_cast<size_t>(3 * w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) bgr[(static_cast<size_t>(y) * w + x) * 3 + c] = rgb.Row(y)[3 * x + 2 - c];
    }
  }
  out.luma.resize(static_cast<size_t>(w) * h);
  out.chroma.resize(static_cast<size_t>(w) * h / 2);
  uint8_t* planes[3] = {out.luma.data(), out.chroma.data(), nullptr};
  int32_t pitches[3] = {w, w, 0};
  qfvideomskd_BGRIMG2YUV420VU(bgr.data(), 3 * w, planes, pitches, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  out.img = Img{QSE_FMT_YUV420VU, w, h, {planes[0], planes[1], nullptr, nullptr}, {w, w, 0, 0}};
  return out;
}

bool IsGray(const Picture& rgb) {
  for (int y = 0; y < rgb.height; y += 7) {
    for (int x = 0; x < rgb.width; x += 7) {
      const uint8_t* p = rgb.Row(y) + 3 * x;
      if (std::abs(p[0] - p[1]) > 6 || std::abs(p[1] - p[2]) > 6) return false;
    }
  }
  return true;
}

// The table's answers for the cheek samples, through the whole-image call on a one-row YUYV image of them.
std::vector<uint8_t> TableAnswers(QSE_HANDLE h, const std::vector<portiva::tools::skin::YuvSample>& samples) {
  const int w = static_cast<int>(2 * samples.size());
  std::vector<uint8_t> row(static_cast<size_t>(2 * w));
  for (size_t i = 0; i < samples.size(); ++i) {
    row[4 * i] = row[4 * i + 2] = samples[i].y;
    row[4 * i + 1] = samples[i].u;
    row[4 * i + 3] = samples[i].v;
  }
  Img img{QSE_FMT_YUYV, w, 1, {row.data(), nullptr, nullptr, nullptr}, {2 * w, 0, 0, 0}};
  Msk mask{};
  std::vector<uint8_t> out;
  if (QSE_Image_AllSkinExtract(h, &img, &mask) != 0) return out;
  for (size_t i = 0; i < samples.size(); ++i) out.push_back(mask.pData[2 * i]);
  return out;
}

void Overlay(const Picture& rgb, const Msk& mask, float scale, const std::string& path) {
  Picture out = rgb;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const int mx = std::min(mask.lWidth - 1, static_cast<int>(x / scale));
      const int my = std::min(mask.lHeight - 1, static_cast<int>(y / scale));
      const float a = 0.6f * mask.pData[my * mask.lPitch + mx] / 255.0f;
      uint8_t* p = out.Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(p[0] * (1 - a) + 255 * a);
      p[1] = static_cast<uint8_t>(p[1] * (1 - a));
      p[2] = static_cast<uint8_t>(p[2] * (1 - a) + 64 * a);
    }
  }
  std::string error;
  if (!portiva::tools::SavePicture(path, out, &error)) std::fprintf(stderr, "%s\n", error.c_str());
}

// The pictures after the mode's flag, and the folder after --out.
std::vector<std::string> PicturesAndOut(int argc, char** argv, std::string* out_dir) {
  std::vector<std::string> inputs;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--out" && i + 1 < argc) {
      *out_dir = argv[++i];
    } else {
      inputs.push_back(argv[i]);
    }
  }
  return inputs;
}

struct Tally {
  int faces = 0, both_cheeks = 0, failed = 0;
  long samples = 0, table_hits = 0;
  double leak = 0;
};

// The generous face region of a set of landmarks, in picture pixels (right and bottom exclusive).
struct Region {
  float left, top, right, bottom;
  bool Holds(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
};

Region Generous(const std::vector<std::array<float, 2>>& points) {
  float l = 1e9f, r = -1e9f, t = 1e9f, b = -1e9f;
  for (const auto& p : points)
    l = std::min(l, p[0]), r = std::max(r, p[0]), t = std::min(t, p[1]), b = std::max(b, p[1]);
  const float w = r - l, h = b - t;
  return {l - w / 4, t - h / 2, r + w / 4, b + h / 2};
}

struct Leak {
  double share = 0;      // of the mask's skin pixels outside every face's region
  double skin_luma = 0;  // mean luma of the skin pixels inside the regions
};

// Skin pixels are mask pixels of 128 or more, each standing for a scale x scale block of the picture.
Leak Leakage(const Msk& mask, float scale, const std::vector<Region>& regions, const uint8_t* luma, int luma_width) {
  long inside = 0, outside = 0;
  double luma_sum = 0;
  for (int y = 0; y < mask.lHeight; ++y) {
    for (int x = 0; x < mask.lWidth; ++x) {
      if (mask.pData[y * mask.lPitch + x] < 128) continue;
      const float px = (static_cast<float>(x) + 0.5f) * scale, py = (static_cast<float>(y) + 0.5f) * scale;
      bool held = false;
      for (const Region& r : regions) held = held || r.Holds(px, py);
      if (!held) {
        ++outside;
        continue;
      }
      ++inside;
      if (luma != nullptr) luma_sum += luma[static_cast<size_t>(py) * luma_width + static_cast<size_t>(px)];
    }
  }
  Leak out;
  if (inside + outside > 0) out.share = static_cast<double>(outside) / static_cast<double>(inside + outside);
  if (inside > 0) out.skin_luma = luma_sum / static_cast<double>(inside);
  return out;
}

// Each photograph through the library's own faces and outlines, as a capture finds them, then the still call with
// every face, its roll and its 95-point outline.
int Photos(int argc, char** argv) {
  std::string out_dir;
  const std::vector<std::string> inputs = PicturesAndOut(argc, argv, &out_dir);
  std::printf("%-12s %6s %8s %7s\n", "photo", "faces", "skin Y", "leak");
  for (const std::string& path : inputs) {
    Picture rgb;
    std::string error;
    if (!portiva::tools::LoadPicture(path, 3, &rgb, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      continue;
    }
    portiva::tools::Nv21Frame frame = portiva::tools::ToNv21(rgb);
    const portiva::tools::CapturedFaces captured(frame.View());
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!captured.found()) {
      std::printf("%-12s no face\n", name.c_str());
      continue;
    }
    const QNV_FACERECT& found = captured.faces();
    const QNV_POINTS* outlines = captured.outlines();
    const int n = found.lFaceNum;
    std::vector<QSE_RECT> rects(static_cast<size_t>(n));
    std::vector<int32_t> rolls(static_cast<size_t>(n));
    std::vector<std::vector<int32_t>> points(static_cast<size_t>(n));
    std::vector<QSE_POINTS> sets(static_cast<size_t>(n));
    std::vector<Region> regions;
    for (size_t i = 0; i < rects.size(); ++i) {
      const int32_t* r = found.rcFace[i];
      rects[i] = {r[0], r[1], r[2], r[3]};
      rolls[i] = found.lRoll[i];
      points[i].assign(outlines[i].pPoints, outlines[i].pPoints + 2 * outlines[i].lPtNum);
      sets[i] = {points[i].data(), outlines[i].lPtNum};
      // The outline's points that are set: the layout leaves the ones the tracker does not place at (0, 0).
      std::vector<std::array<float, 2>> placed;
      for (int32_t k = 0; k < outlines[i].lPtNum; ++k) {
        const int32_t x = points[i][2 * k], y = points[i][2 * k + 1];
        if (x != 0 || y != 0) placed.push_back({static_cast<float>(x), static_cast<float>(y)});
      }
      if (!placed.empty()) regions.push_back(Generous(placed));
    }
    Img img{QSE_FMT_YUV420VU,
            frame.width,
            frame.height,
            {frame.Luma(), frame.Chroma(), nullptr, nullptr},
            {frame.width, frame.width, 0, 0}};
    const Faceinfo faces{rects.data(), rolls.data(), sets.data(), n};
    QSE_HANDLE h = nullptr;
    if (QSE_Create(nullptr, &h) != 0) return 1;
    Msk mask{};
    const int status = QSE_Image_SkinExtract(h, &img, &faces, &mask);
    if (status != 0) {
      std::printf("%-12s %6d failed %d\n", name.c_str(), n, status);
    } else {
      const float scale = static_cast<float>(frame.width) / static_cast<float>(mask.lWidth);
      const Leak leak = Leakage(mask, scale, regions, frame.Luma(), frame.width);
      std::printf("%-12s %6d %8.1f %6.1f%%\n", name.c_str(), n, leak.skin_luma, 100.0 * leak.share);
      if (!out_dir.empty()) Overlay(rgb, mask, scale, out_dir + "/photo_" + name + ".png");
    }
    QSE_Release(h);
  }
  return 0;
}

int WholeImages(int argc, char** argv) {
  std::string out_dir;
  const std::vector<std::string> inputs = PicturesAndOut(argc, argv, &out_dir);
  QSE_HANDLE h = nullptr;
  if (QSE_Create(nullptr, &h) != 0) return 1;
  for (const std::string& path : inputs) {
    Picture rgb;
    std::string error;
    if (!portiva::tools::LoadPicture(path, 3, &rgb, &error)) continue;
    Nv21 frame = ToExtractionFrame(rgb);
    Msk mask{};
    const int status = QSE_Image_AllSkinExtract(h, &frame.img, &mask);
    std::printf("%s: %d, mask %d x %d\n", path.c_str(), status, mask.lWidth, mask.lHeight);
    if (status != 0) continue;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    Overlay(rgb, mask, static_cast<float>(frame.img.lWidth) / mask.lWidth, out_dir + "/whole_" + name + ".png");
  }
  QSE_Release(h);
  return 0;
}

// The picture blown up to 4000 x 3000 (nearest neighbour) and its face rectangle with it, matted repeatedly.
int Cost(int argc, char** argv) {
  if (argc != 7) return 2;
  Picture small;
  std::string error;
  if (!portiva::tools::LoadPicture(argv[2], 3, &small, &error)) return 1;
  constexpr int kWidth = 4000, kHeight = 3000;
  constexpr uint32_t kTaskPool = 12582912;
  Picture big;
  big.width = kWidth, big.height = kHeight, big.channels = 3;
  big.samples.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = small.Row(y * small.height / kHeight) + 3 * (x * small.width / kWidth);
      std::copy(p, p + 3, big.Row(y) + 3 * x);
    }
  }
  Nv21 frame = ToExtractionFrame(big);
  const float sx = static_cast<float>(kWidth) / small.width, sy = static_cast<float>(kHeight) / small.height;
  QSE_RECT rect{static_cast<int32_t>(std::atoi(argv[3]) * sx), static_cast<int32_t>(std::atoi(argv[4]) * sy),
                static_cast<int32_t>(std::atoi(argv[5]) * sx), static_cast<int32_t>(std::atoi(argv[6]) * sy)};
  Faceinfo faces{&rect, nullptr, nullptr, 1};
  std::vector<uint64_t> buffer(kTaskPool / 8);
  constexpr int kRuns = 20;
  double total_ms = 0;
  int status = 0;
  for (int run = 0; run < kRuns && status == 0; ++run) {
    hMemMgr pool = MMemMgrCreate(buffer.data(), kTaskPool);
    QSE_HANDLE h = nullptr;
    if (QSE_Create(pool, &h) != 0) return 1;
    Msk mask{};
    const auto start = std::chrono::steady_clock::now();
    status = QSE_Image_SkinExtract(h, &frame.img, &faces, &mask);
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    QSE_Release(h);
  }
  std::printf("face %d x %d in a %d x %d still, 12 MiB pool: result %d, %.2f ms per face\n", rect.right - rect.left,
              rect.bottom - rect.top, kWidth, kHeight, status, total_ms / kRuns);
  return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--whole") return WholeImages(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--cost") return Cost(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "--photos") return Photos(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <faces folder> <faces.csv> [overlay folder [count]]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string overlay_dir = argc > 3 ? argv[3] : "";
  const int overlay_count = argc > 4 ? std::atoi(argv[4]) : 4;
  std::vector<LabelledFace> labelled;
  std::string labels_error;
  if (!portiva::tools::skin::ReadFaces(argv[2], &labelled, &labels_error)) {
    std::fprintf(stderr, "%s\n", labels_error.c_str());
    return 1;
  }
  std::map<std::string, int> drawn;
  std::map<std::string, Tally> tally;
  QSE_HANDLE h = nullptr;
  if (QSE_Create(nullptr, &h) != 0) return 1;
  for (const LabelledFace& f : labelled) {
    if (std::abs(f.yaw) >= kMaxYaw) continue;
    Picture rgb;
    std::string error;
    if (!portiva::tools::LoadPicture(folder + "/" + f.file, 3, &rgb, &error) || IsGray(rgb)) continue;
    Tally& t = tally[f.group];
    ++t.faces;
    for (uint8_t v : TableAnswers(h, portiva::tools::skin::CheekSamples(rgb, f))) ++t.samples, t.table_hits += v >= 128;

    Nv21 frame = ToExtractionFrame(rgb);
    int32_t points[32];
    for (int i = 0; i < 16; ++i) {
      points[2 * i] = static_cast<int32_t>(std::lround(f.X(k16From68[i])));
      points[2 * i + 1] = static_cast<int32_t>(std::lround(f.Y(k16From68[i])));
    }
    float l = 1e9f, r = -1e9f, top = 1e9f, bottom = -1e9f;
    for (int i = 0; i < 27; ++i) l = std::min(l, f.X(i)), r = std::max(r, f.X(i)), top = std::min(top, f.Y(i));
    bottom = f.Y(8);
    QSE_RECT rect{static_cast<int32_t>(l), static_cast<int32_t>(top), static_cast<int32_t>(r),
                  static_cast<int32_t>(bottom)};
    QSE_POINTS set{points, 16};
    Faceinfo faces{&rect, nullptr, &set, 1};
    Msk mask{};
    const int status = QSE_Image_SkinExtract(h, &frame.img, &faces, &mask);
    if (status != 0) {
      ++t.failed;
      continue;
    }
    const float scale = static_cast<float>(frame.img.lWidth) / static_cast<float>(mask.lWidth);
    bool both = true;
    for (const auto& c : portiva::tools::skin::CheekCentres(f)) {
      const int mx = std::clamp(static_cast<int>(c[0] / scale), 0, mask.lWidth - 1);
      const int my = std::clamp(static_cast<int>(c[1] / scale), 0, mask.lHeight - 1);
      both = both && mask.pData[my * mask.lPitch + mx] >= 128;
    }
    t.both_cheeks += both ? 1 : 0;
    std::vector<std::array<float, 2>> labelled_points;
    for (int i = 0; i < 68; ++i) labelled_points.push_back({f.X(i), f.Y(i)});
    t.leak += Leakage(mask, scale, {Generous(labelled_points)}, nullptr, 0).share;
    if (!overlay_dir.empty() && drawn[f.group] < overlay_count) {
      ++drawn[f.group];
      Overlay(rgb, mask, scale, overlay_dir + "/" + f.group + "_" + f.file + ".png");
    }
  }
  QSE_Release(h);
  std::printf("%-16s %6s %8s %10s %8s %7s\n", "group", "faces", "failed", "table>=128", "still", "leak");
  Tally all;
  double best_still = 0;
  for (const auto& [group, t] : tally) best_still = std::max(best_still, 100.0 * t.both_cheeks / t.faces);
  for (const auto& [group, t] : tally) {
    const int matted = std::max(1, t.faces - t.failed);
    std::printf("%-16s %6d %8d %9.1f%% %7.1f%% %6.1f%%\n", group.c_str(), t.faces, t.failed,
                100.0 * t.table_hits / std::max(1L, t.samples), 100.0 * t.both_cheeks / std::max(1, t.faces),
                100.0 * t.leak / matted);
    all.faces += t.faces, all.failed += t.failed, all.samples += t.samples, all.table_hits += t.table_hits;
    all.both_cheeks += t.both_cheeks, all.leak += t.leak;
  }
  std::printf("%-16s %6d %8d %9.1f%% %7.1f%% %6.1f%%   (best group %.1f%%)\n", "all", all.faces, all.failed,
              100.0 * all.table_hits / std::max(1L, all.samples), 100.0 * all.both_cheeks / std::max(1, all.faces),
              100.0 * all.leak / std::max(1, all.faces - all.failed), best_still);
  return 0;
}
