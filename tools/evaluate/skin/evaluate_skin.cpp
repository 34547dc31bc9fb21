// Measures the skin extraction through its exported calls on labelled faces, by group:
//   - table: the share of cheek samples to which the skin-likelihood table gives 128 or more;
//   - still: the share of faces whose still-call mask is 128 or more at both cheek centres.
// Near-frontal colour faces only (|yaw| below 30). Optionally draws the masks over the pictures.
//
//   evaluate_skin <faces folder> <faces.csv> [overlay folder [how many]]
//   evaluate_skin --whole <picture>... --out <overlay folder>      (whole-image masks over any pictures)
//   evaluate_skin --cost <picture> <left> <top> <right> <bottom>   (ms per face in a 12-megapixel still, in the
//                                                                 12 MiB pool of a mask task)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "portiva/skin_extract.h"
#include "portiva/skin_extract_segmentation.h"
#include "tools/common/image_io.h"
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

Nv21 ToNv21(const Picture& rgb) {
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

struct Tally {
  int faces = 0, both_cheeks = 0, failed = 0;
  long samples = 0, table_hits = 0;
};

int WholeImages(int argc, char** argv) {
  std::string out_dir;
  std::vector<std::string> inputs;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else {
      inputs.push_back(argv[i]);
    }
  }
  QSE_HANDLE h = nullptr;
  if (QSE_Create(nullptr, &h) != 0) return 1;
  for (const std::string& path : inputs) {
    Picture rgb;
    std::string error;
    if (!portiva::tools::LoadPicture(path, 3, &rgb, &error)) continue;
    Nv21 frame = ToNv21(rgb);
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
  Nv21 frame = ToNv21(big);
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

    Nv21 frame = ToNv21(rgb);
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
    if (!overlay_dir.empty() && drawn[f.group] < overlay_count) {
      ++drawn[f.group];
      Overlay(rgb, mask, scale, overlay_dir + "/" + f.group + "_" + f.file + ".png");
    }
  }
  QSE_Release(h);
  std::printf("%-16s %6s %8s %10s %8s\n", "group", "faces", "failed", "table>=128", "still");
  Tally all;
  double best_still = 0;
  for (const auto& [group, t] : tally) best_still = std::max(best_still, 100.0 * t.both_cheeks / t.faces);
  for (const auto& [group, t] : tally) {
    std::printf("%-16s %6d %8d %9.1f%% %7.1f%%\n", group.c_str(), t.faces, t.failed,
                100.0 * t.table_hits / std::max(1L, t.samples), 100.0 * t.both_cheeks / std::max(1, t.faces));
    all.faces += t.faces, all.failed += t.failed, all.samples += t.samples, all.table_hits += t.table_hits;
    all.both_cheeks += t.both_cheeks;
  }
  std::printf("%-16s %6d %8d %9.1f%% %7.1f%%   (best group %.1f%%)\n", "all", all.faces, all.failed,
              100.0 * all.table_hits / std::max(1L, all.samples), 100.0 * all.both_cheeks / std::max(1, all.faces),
              best_still);
  return 0;
}
