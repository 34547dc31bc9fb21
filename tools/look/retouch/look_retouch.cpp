// Draws what the skin retouch does to a photograph reduced to preview size (longer side at most 1280): the still and
// video skin masks over a reduced copy, and the video soften (a crop around the face before and after, and its luma
// difference magnified eight times).
//
//   look_retouch OUT_DIR PHOTO [LEFT TOP RIGHT BOTTOM] [LEVEL]
//   look_retouch OUT_DIR PHOTO --labels FACES_CSV [LEVEL]
//
// With --still (anywhere after PHOTO) the photo keeps its full size and goes through the still road as a capture
// does (skin extraction, soften model 1, or the model given with --model N): soften, whitening, ruddy, foundation,
// contrast, darkening, auto tone (both roads) and all of the first three together, each alone at LEVEL, every one drawn
// as still_NAME.png: the face before, after, and the luma and chroma differences; still_mask.png shows the skin mask.
//
// With --labels the photo's 68 labelled points (looked up by file name) are spread onto the 95-point layout that
// the retouch reads (contour, brows, eye and mouth corners, nose wings), for looking at the exclusions only.
// Without a face rectangle (in photo pixels) the still road takes the first face and its 95-point outline that the
// framework finds in the photo as a capture does, so its mask is the one a capture gets; the video road finds it the
// same way on its preview-sized copy; a photo without a face takes the middle of the picture (the face of a
// portrait), without an outline.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "portiva/framework.h"
#include "portiva/retouch.h"
#include "tools/common/captured_faces.h"
#include "tools/common/image_io.h"

namespace {

using portiva::tools::Picture;

struct Nv21 {
  int w = 0, h = 0;
  std::vector<uint8_t> y, vu;
  QMR_IMAGE image{};

  Nv21() = default;
  Nv21(const Nv21& other) : w(other.w), h(other.h), y(other.y), vu(other.vu) { Describe(); }
  Nv21& operator=(const Nv21&) = delete;
  // The image record over this copy's own planes.
  void Describe() {
    image.i32Width = w;
    image.i32Height = h;
    image.u32Format = QMR_FMT_YUV420VU;
    image.u.planes.apu8Plane[0] = y.data();
    image.u.planes.apu8Plane[1] = vu.data();
    image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = w;
  }
};

int Clamp8(int v) { return std::clamp(v, 0, 255); }

Nv21 ToNv21(const Picture& rgb) {
  Nv21 out;
  out.w = rgb.width & ~1;
  out.h = rgb.height & ~1;
  out.y.resize(static_cast<size_t>(out.w) * out.h);
  out.vu.resize(static_cast<size_t>(out.w) * out.h / 2);
  for (int r = 0; r < out.h; ++r) {
    for (int c = 0; c < out.w; ++c) {
      const uint8_t* p = rgb.Row(r) + 3 * c;
      uint32_t yuv = 0;
      MR31RGB2YUV(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], &yuv);
      out.y[static_cast<size_t>(r) * out.w + c] = static_cast<uint8_t>(yuv >> 16);
      if (r % 2 == 0 && c % 2 == 0) {
        uint8_t* pair = &out.vu[static_cast<size_t>(r / 2) * out.w + c];
        pair[0] = static_cast<uint8_t>(yuv & 0xFF);
        pair[1] = static_cast<uint8_t>((yuv >> 8) & 0xFF);
      }
    }
  }
  out.Describe();
  return out;
}

Picture ToRgb(const Nv21& f, int x0, int y0, int w, int h) {
  Picture out{w, h, 3, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int x = x0 + c, y = y0 + r;
      const uint8_t* pair = &f.vu[static_cast<size_t>(y / 2) * f.w + (x & ~1)];
      uint32_t rgb = 0;
      MR31YUV2RGB(uint32_t{f.y[static_cast<size_t>(y) * f.w + x]} << 16 | uint32_t{pair[1]} << 8 | pair[0], &rgb);
      uint8_t* o = out.Row(r) + 3 * c;
      o[0] = static_cast<uint8_t>(rgb >> 16);
      o[1] = static_cast<uint8_t>(rgb >> 8);
      o[2] = static_cast<uint8_t>(rgb);
    }
  }
  return out;
}

// The photo reduced to the mask's size with the mask in red.
Picture Overlay(const Picture& rgb, const QMR_IMAGE& mask) {
  const int w = mask.i32Width, h = mask.i32Height;
  Picture out{w, h, 3, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const uint8_t* p = rgb.Row(r * rgb.height / h) + 3 * (c * rgb.width / w);
      const int m = mask.u.buffer.pu8Data[static_cast<size_t>(r) * mask.u.buffer.i32Pitch + c];
      uint8_t* o = out.Row(r) + 3 * c;
      o[0] = static_cast<uint8_t>(Clamp8((p[0] * (255 - m) + 255 * m) / 255));
      o[1] = static_cast<uint8_t>(p[1] * (255 - m) / 255);
      o[2] = static_cast<uint8_t>(p[2] * (255 - m) / 255);
    }
  }
  return out;
}

// The labelled 68 points of a file, or false.
bool LabelledPoints(const std::string& csv, const std::string& photo, std::vector<float>* points) {
  FILE* f = std::fopen(csv.c_str(), "r");
  if (f == nullptr) return false;
  const std::string name = photo.substr(photo.find_last_of('/') + 1);
  std::vector<char> line(1 << 16);
  bool found = false;
  while (!found && std::fgets(line.data(), static_cast<int>(line.size()), f) != nullptr) {
    std::string row(line.data());
    if (row.rfind(name + ",", 0) != 0) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma = row.find(','); comma != std::string::npos; comma = row.find(',', start)) {
      fields.push_back(row.substr(start, comma - start));
      start = comma + 1;
    }
    fields.push_back(row.substr(start));
    if (fields.size() < 5 + 136) break;
    for (size_t k = 5; k < 5 + 136; ++k) points->push_back(std::strtof(fields[k].c_str(), nullptr));
    found = true;
  }
  std::fclose(f);
  return found;
}

// The 95-point outline from 68 labels, scaled by 1 / k.
std::vector<int32_t> Spread68(const std::vector<float>& p, int k) {
  std::vector<int32_t> out(2 * 95, 0);
  const auto put = [&](int to, float x, float y) {
    out[static_cast<size_t>(2 * to)] = static_cast<int32_t>(x / static_cast<float>(k));
    out[static_cast<size_t>(2 * to + 1)] = static_cast<int32_t>(y / static_cast<float>(k));
  };
  const auto at = [&](int i, int c) { return p[static_cast<size_t>(2 * i + c)]; };
  for (int i = 0; i <= 18; ++i) {  // contour: 19 points over the 17 labelled ones
    const float t = static_cast<float>(i) * 16.0f / 18.0f;
    const int a = static_cast<int>(t);
    const int b = std::min(a + 1, 16);
    const float f = t - static_cast<float>(a);
    put(i, at(a, 0) + (at(b, 0) - at(a, 0)) * f, at(a, 1) + (at(b, 1) - at(a, 1)) * f);
  }
  const int pairs[][2] = {{19, 17}, {24, 21}, {29, 22}, {34, 26}, {39, 36}, {45, 39}, {51, 42},
                          {57, 45}, {67, 31}, {70, 35}, {75, 48}, {78, 51}, {81, 54}, {84, 57}};
  for (const auto& pair : pairs) put(pair[0], at(pair[1], 0), at(pair[1], 1));
  return out;
}

// The first face and its outline as the capture road finds them, when it has a 95-point outline.
bool CapturedFace(const Nv21& frame, MR31Rect* face, int32_t* roll, std::vector<int32_t>* points) {
  uint8_t* luma = const_cast<uint8_t*>(frame.y.data());
  uint8_t* chroma = const_cast<uint8_t*>(frame.vu.data());
  const QSVL_OFFSCREEN image = {QSVL_FMT_NV21, frame.w, frame.h, {luma, chroma}, {frame.w, frame.w}};
  const portiva::tools::CapturedFaces captured(image);
  const QNV_POINTS& outline = captured.outlines()[0];
  if (!captured.found() || outline.lPtNum != QNV_OUTLINE_POINTS) return false;
  const int32_t* r = captured.faces().rcFace[0];
  *face = {r[0], r[1], r[2], r[3]};
  *roll = captured.faces().lRoll[0];
  points->assign(outline.pPoints, outline.pPoints + 2 * QNV_OUTLINE_POINTS);
  return true;
}

bool Save(const std::string& path, const Picture& p) {
  std::string error;
  if (portiva::tools::SavePicture(path, p, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
  return false;
}

// The still road at full size, one effect at a time.
struct Effect {
  const char* name;
  void (*set)(QMR_HANDLE, int32_t);
};

const Effect kEffects[] = {
    {"soften", [](QMR_HANDLE h, int32_t l) { QMR_SetSoftenLevel(h, l); }},
    {"white", [](QMR_HANDLE h, int32_t l) { QMR_SetSoftenWhiteLevel(h, l, 0); }},
    {"ruddy", [](QMR_HANDLE h, int32_t l) { QMR_SetSoftenWhiteLevel(h, 0, l); }},
    // A light warm beige, 0x00BBGGRR.
    {"foundation", [](QMR_HANDLE h, int32_t l) { QMR_SetSoftenFoundationParam(h, l, 0x0090B0E0u); }},
    {"contrast", [](QMR_HANDLE h, int32_t l) { QMR_SetSoftenContrastLevel(h, l); }},
    {"black", [](QMR_HANDLE h, int32_t l) { QMR_SetSoftenBlackLevel(h, l); }},
    // The RGB road as a fresh context has it, then the YUV road; both weighted by the mask, colour balance 30.
    {"autotone", [](QMR_HANDLE h, int32_t l) { QMR_SetAutoSkinToneParam(h, l, l, 30, 1, 1); }},
    {"autotone_yuv", [](QMR_HANDLE h, int32_t l) { QMR_SetAutoSkinToneParam(h, l, l, 30, 0, 1); }},
    {"all",
     [](QMR_HANDLE h, int32_t l) {
       QMR_SetSoftenLevel(h, l);
       QMR_SetSoftenWhiteLevel(h, l / 2, l / 2);
     }},
};

// Before, after, the luma difference (magnified four times, grey is none) and the chroma difference (sixteen
// times, V in red and U in blue) side by side.
Picture Compare(const Nv21& before, const Nv21& after, int x0, int y0, int w, int h) {
  const Picture a = ToRgb(before, x0, y0, w, h);
  const Picture b = ToRgb(after, x0, y0, w, h);
  Picture out{4 * w, h, 3, std::vector<uint8_t>(static_cast<size_t>(12) * w * h)};
  for (int r = 0; r < h; ++r) {
    uint8_t* o = out.Row(r);
    std::copy(a.Row(r), a.Row(r) + 3 * w, o);
    std::copy(b.Row(r), b.Row(r) + 3 * w, o + 3 * w);
    for (int c = 0; c < w; ++c) {
      const int x = x0 + c, y = y0 + r;
      const size_t i = static_cast<size_t>(y) * after.w + x;
      uint8_t* luma = o + 3 * (2 * w + c);
      luma[0] = luma[1] = luma[2] = static_cast<uint8_t>(Clamp8(128 + 4 * (after.y[i] - before.y[i])));
      const size_t k = static_cast<size_t>(y / 2) * after.w + (x & ~1);
      uint8_t* chroma = o + 3 * (3 * w + c);
      chroma[0] = static_cast<uint8_t>(Clamp8(128 + 16 * (after.vu[k] - before.vu[k])));
      chroma[1] = 128;
      chroma[2] = static_cast<uint8_t>(Clamp8(128 + 16 * (after.vu[k + 1] - before.vu[k + 1])));
    }
  }
  return out;
}

int StillRoad(const std::string& out_dir, const Picture& rgb, MR31Rect face, std::vector<int32_t> points, bool labelled,
              bool find, int32_t level, uint32_t model) {
  const Nv21 original = ToNv21(rgb);
  int32_t roll = 0;
  if (find && CapturedFace(original, &face, &roll, &points)) {
    labelled = true;
    std::printf("face found: %d %d %d %d, roll %d\n", face.left, face.top, face.right, face.bottom, roll);
  } else if (find) {
    std::printf("no face found: the middle of the picture is taken, without an outline\n");
  }
  QMR_POINTS outline{points.data(), labelled ? 95 : 0};
  QMR_FACES faces{&face, &roll, labelled ? &outline : nullptr, 1, nullptr};
  const int x0 = std::max(face.left - (face.right - face.left) / 4, 0) & ~1;
  const int y0 = std::max(face.top - (face.bottom - face.top) / 4, 0) & ~1;
  const int w = std::min(original.w - x0, (face.right - face.left) * 3 / 2) & ~1;
  const int h = std::min(original.h - y0, (face.bottom - face.top) * 3 / 2) & ~1;
  for (const Effect& effect : kEffects) {
    Nv21 frame = original;
    QMR_HANDLE handle = nullptr;
    if (QMR_Init(nullptr, QMR_MODE_SKIN_EXTRACT, &handle) != 0 ||
        QMR_ResetFacesInImage(handle, &frame.image, &faces) != 0) {
      QMR_UnInit(handle);
      return 1;
    }
    QMR_SetSoftenModel(handle, model);
    QMR_SetSoftenLevel(handle, 0);
    QMR_EnableEdgeLineFix(handle, 1);
    effect.set(handle, level);
    const auto started = std::chrono::steady_clock::now();
    const int32_t code = QMR_SkinSoften(handle, &frame.image, &frame.image);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    QMR_IMAGE mask{};
    if (&effect == &kEffects[0] && QMR_SkinMaskDetect(handle, nullptr, nullptr, &mask) == 0) {
      Save(out_dir + "/still_mask.png", Overlay(rgb, mask));
    }
    QMR_UnInit(handle);
    // Mean changes over the samples that changed, and how many changed.
    double dy = 0, du = 0, dv = 0;
    size_t luma_changed = 0, chroma_changed = 0;
    for (size_t i = 0; i < frame.y.size(); ++i) {
      if (frame.y[i] == original.y[i]) continue;
      dy += frame.y[i] - original.y[i];
      ++luma_changed;
    }
    for (size_t i = 0; i + 1 < frame.vu.size(); i += 2) {
      if (frame.vu[i] == original.vu[i] && frame.vu[i + 1] == original.vu[i + 1]) continue;
      dv += frame.vu[i] - original.vu[i];
      du += frame.vu[i + 1] - original.vu[i + 1];
      ++chroma_changed;
    }
    const auto mean = [](double sum, size_t n) { return n > 0 ? sum / static_cast<double>(n) : 0.0; };
    std::printf(
        "still %s %d (%d x %d, model 0x%x): %d, %lld ms; %zu luma samples changed by %+.2f, %zu chroma sites by"
        " U %+.2f V %+.2f\n",
        effect.name, level, frame.w, frame.h, model, code, static_cast<long long>(ms), luma_changed,
        mean(dy, luma_changed), chroma_changed, mean(du, chroma_changed), mean(dv, chroma_changed));
    Save(out_dir + "/still_" + effect.name + ".png", Compare(original, frame, x0, y0, w, h));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --still and --model N may stand anywhere after the photo; the rest keeps its places.
  bool still = false;
  uint32_t model = 1;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i >= 3 && arg == "--still") {
      still = true;
    } else if (i >= 3 && arg == "--model" && i + 1 < argc) {
      model = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (argc < 3) {
    std::fprintf(stderr, "look_retouch OUT_DIR PHOTO [--still [--model N]] [LEFT TOP RIGHT BOTTOM] [LEVEL]\n");
    return 2;
  }
  const std::string out_dir = argv[1];
  Picture rgb;
  std::string error;
  if (!portiva::tools::LoadPicture(argv[2], 3, &rgb, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  MR31Rect face{rgb.width * 3 / 10, rgb.height / 4, rgb.width * 7 / 10, rgb.height * 3 / 5};
  std::vector<float> labels;
  const bool labelled = argc >= 5 && std::string(argv[3]) == "--labels";
  if (labelled && !LabelledPoints(argv[4], argv[2], &labels)) {
    std::fprintf(stderr, "no labels for %s\n", argv[2]);
    return 1;
  }
  const bool given = !labelled && argc >= 7;
  if (given) face = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
  const int level = labelled    ? (argc >= 6 ? std::atoi(argv[5]) : 80)
                    : argc >= 8 ? std::atoi(argv[7])
                    : argc == 4 ? std::atoi(argv[3])
                                : 80;
  if (labelled) {
    float x0 = 1e9f, y0 = 1e9f, x1 = 0, y1 = 0;
    for (size_t i = 0; i < 68; ++i) {
      x0 = std::min(x0, labels[2 * i]);
      x1 = std::max(x1, labels[2 * i]);
      y0 = std::min(y0, labels[2 * i + 1]);
      y1 = std::max(y1, labels[2 * i + 1]);
    }
    face = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1), static_cast<int32_t>(y1)};
  }
  if (still)
    return StillRoad(out_dir, rgb, face, labelled ? Spread68(labels, 1) : std::vector<int32_t>(), labelled,
                     !labelled && !given, level, model);
  // The video road serves preview frames: it runs on a preview-sized copy.
  int k = 1;
  rgb = portiva::tools::ReducedToSide(rgb, 1280, &k);
  face = {face.left / k, face.top / k, face.right / k, face.bottom / k};
  Nv21 frame = ToNv21(rgb);
  const Nv21 original = frame;

  std::vector<int32_t> points = labelled ? Spread68(labels, k) : std::vector<int32_t>();
  int32_t roll = 0;
  bool outlined = labelled;
  if (!labelled && !given && CapturedFace(frame, &face, &roll, &points)) {
    outlined = true;
    std::printf("face found: %d %d %d %d, roll %d\n", face.left, face.top, face.right, face.bottom, roll);
  }
  QMR_POINTS outline{points.data(), outlined ? 95 : 0};
  QMR_FACES faces{&face, &roll, outlined ? &outline : nullptr, 1, nullptr};
  for (const uint32_t mode : {0u, static_cast<uint32_t>(QMR_MODE_VIDEO)}) {
    QMR_HANDLE h = nullptr;
    if (QMR_Init(nullptr, mode, &h) != 0 || QMR_ResetFacesInImage(h, &frame.image, &faces) != 0) return 1;
    QMR_IMAGE mask{};
    const int32_t code = QMR_SkinMaskDetect(h, nullptr, nullptr, &mask);
    std::printf("%s mask %d x %d: %d\n", mode != 0 ? "video" : "still", mask.i32Width, mask.i32Height, code);
    if (code == 0) Save(out_dir + (mode != 0 ? "/mask_video.png" : "/mask_still.png"), Overlay(rgb, mask));
    if (mode != 0) {
      QMR_SetSoftenLevel(h, level);
      const int32_t softened = QMR_SkinSoften(h, &frame.image, &frame.image);
      // The mean luma change over the samples that changed: a soften that calms without lifting or dimming the
      // skin keeps it near 0.
      double dy = 0;
      size_t changed = 0;
      for (size_t i = 0; i < frame.y.size(); ++i) {
        if (frame.y[i] == original.y[i]) continue;
        dy += frame.y[i] - original.y[i];
        ++changed;
      }
      std::printf("video soften %d: %d; %zu luma samples changed by %+.2f\n", level, softened, changed,
                  changed > 0 ? dy / static_cast<double>(changed) : 0.0);
      QMR_IMAGE lowered{};
      QMR_SkinMaskDetect(h, nullptr, nullptr, &lowered);
      Save(out_dir + "/mask_video_after.png", Overlay(rgb, lowered));
    }
    QMR_UnInit(h);
  }
  const int x0 = std::max(face.left - (face.right - face.left) / 4, 0) & ~1;
  const int y0 = std::max(face.top - (face.bottom - face.top) / 4, 0) & ~1;
  const int w = std::min(frame.w - x0, (face.right - face.left) * 3 / 2) & ~1;
  const int h = std::min(frame.h - y0, (face.bottom - face.top) * 3 / 2) & ~1;
  Save(out_dir + "/before.png", ToRgb(original, x0, y0, w, h));
  Save(out_dir + "/after.png", ToRgb(frame, x0, y0, w, h));
  Picture diff{w, h, 1, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const size_t i = static_cast<size_t>(y0 + r) * frame.w + x0 + c;
      diff.Row(r)[c] = static_cast<uint8_t>(Clamp8(128 + 8 * (frame.y[i] - original.y[i])));
    }
  }
  Save(out_dir + "/difference.png", diff);
  return 0;
}
