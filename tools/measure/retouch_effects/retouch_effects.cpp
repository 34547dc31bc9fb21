// retouch_effects: how far each skin effect moves a portrait, and whether it moves it more at a higher level.
//
//   retouch_effects [--levels 0,25,50,75,100] [--crops DIR] [--log] PHOTO...
//
// Each photograph goes through the framework as a capture does (its faces and outlines found once), and then, from a
// fresh reset each time, through every skin effect alone at every level; the video soften runs on a preview-sized
// copy with the capture's faces handed over. Auto tone, which the framework does not reach, runs on the retouch
// component with the same face and outline, on its RGB road and on its YUV road. One line a photo, effect and level:
//
//   Y          the skin's mean luma before (inside the skin mask)
//   dY dU dV   mean change inside the skin mask (mask at least 128)
//   sdY        the skin luma's standard deviation after over before (contrast spreads it)
//   off        mean absolute luma change where the mask is 0 (what leaks past the skin)
//   eyeY       mean luma change inside the eye masks
//   R/B G/B    the skin's mean red and green over blue, before > after (temperature moves them toward 1.3, 1.08)
//   cheek eye brow lip hair   detail energy after over before (1: unchanged, lower: smoother): the mean square of
//              luma minus its 5 x 5 box mean, over the cheeks (below the eyes, above the mouth, on skin), the eye and
//              lip masks, a band along the brow curves and the hair just above the face (below sure skin)
//
// With --crops, full-size crops of the face softened at the highest level are written as PNG: before, after and the
// luma change magnified, for looking at band seams, blocks, halos and colour steps. --log passes the framework's log
// lines to the standard error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "portiva/framework.h"
#include "portiva/retouch.h"
#include "tools/common/captured_faces.h"
#include "tools/common/image_io.h"
#include "tools/common/nv21_frame.h"

namespace {

using portiva::tools::kCaptureMode;
using portiva::tools::Nv21Frame;
using portiva::tools::Picture;

constexpr int32_t kVideoModel = 0x10200;
constexpr int kPreviewSide = 1280;  // the longer side of the preview copy
constexpr int kBoxRadius = 2;       // of the box mean that detail energy is taken against

// Per-pixel region flags over the full picture.
enum Region : uint8_t { kSkin = 1, kCheek = 2, kEye = 4, kBrow = 8, kLip = 16, kHair = 32, kOffSkin = 64 };

struct Face {
  QNV_FACERECT faces{};
  std::vector<int32_t> points;  // outline of face 0 as the framework reports it
  int32_t count = 0;
  int largest = 0;
};

struct Figures {
  double skin_luma = 0;  // the skin's mean luma before
  double dy = 0, du = 0, dv = 0, spread = 1, off = 0, eye_luma = 0;
  double red_blue[2] = {0, 0}, green_blue[2] = {0, 0};  // the skin's mean R / B and G / B, before and after
  double energy[5] = {1, 1, 1, 1, 1};                   // cheek, eye, brow, lip, hair
};

void MarkArea(const qfmAreaMask& m, int width, int height, uint8_t flag, std::vector<uint8_t>* regions) {
  if (m.pData == nullptr) return;
  for (int y = std::max(m.lTop, 0); y < std::min(m.lBottom, height); ++y) {
    for (int x = std::max(m.lLeft, 0); x < std::min(m.lRight, width); ++x) {
      if (m.pData[static_cast<size_t>(y - m.lTop) * m.lPitch + (x - m.lLeft)] >= 128) {
        (*regions)[static_cast<size_t>(y) * width + x] |= flag;
      }
    }
  }
}

void MarkCurve(const qfmCurve& c, int radius, int width, int height, std::vector<uint8_t>* regions) {
  for (int32_t i = 0; i + 1 < c.lCount; ++i) {
    const int x0 = c.pPoints[2 * i], y0 = c.pPoints[2 * i + 1];
    const int x1 = c.pPoints[2 * i + 2], y1 = c.pPoints[2 * i + 3];
    const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    for (int s = 0; s <= steps; ++s) {
      const int cx = x0 + (x1 - x0) * s / steps, cy = y0 + (y1 - y0) * s / steps;
      for (int y = std::max(cy - radius, 0); y <= std::min(cy + radius, height - 1); ++y) {
        for (int x = std::max(cx - radius, 0); x <= std::min(cx + radius, width - 1); ++x) {
          (*regions)[static_cast<size_t>(y) * width + x] |= kBrow;
        }
      }
    }
  }
}

// The regions of the largest face from the engine's skin mask, eye and lip masks and brow curves, all as they stand
// after the last QNV_Process.
std::vector<uint8_t> Regions(QNV_HANDLE engine, const Face& face, int width, int height) {
  std::vector<uint8_t> regions(static_cast<size_t>(width) * height, 0);
  qfmAreaMask skin{};
  if (QNV_GetSkinMask(engine, &skin) == 0 && skin.pData != nullptr && skin.lRight > 0 && skin.lBottom > 0) {
    const int mw = skin.lRight - skin.lLeft, mh = skin.lBottom - skin.lTop;
    const int f = std::max(1, width / mw);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int mx = std::min(x / f, mw - 1), my = std::min(y / f, mh - 1);
        const uint8_t m = skin.pData[static_cast<size_t>(my) * skin.lPitch + mx];
        uint8_t& r = regions[static_cast<size_t>(y) * width + x];
        if (m >= 128) r |= kSkin;
        if (m == 0) r |= kOffSkin;
      }
    }
  }
  const int k = face.largest;
  qfmAreaMask eyes[2] = {}, lip{};
  QNV_GetEyeMask(engine, k, &eyes[0], &eyes[1]);
  QNV_GetLipMask(engine, k, &lip);
  for (const qfmAreaMask& e : eyes) MarkArea(e, width, height, kEye, &regions);
  MarkArea(lip, width, height, kLip, &regions);
  qfmCurve brows[2] = {};
  if (QNV_GetBrowCurve(engine, k, &brows[0], &brows[1]) == 0) {
    const int radius = std::max(2, (eyes[0].lBottom - eyes[0].lTop) / 5);
    for (const qfmCurve& b : brows) MarkCurve(b, radius, width, height, &regions);
  }
  // Cheeks: under each eye, from one eye height below it down to the lips' top, over the eye's columns, on skin.
  for (const qfmAreaMask& e : eyes) {
    if (e.pData == nullptr || lip.pData == nullptr) continue;
    const int top = e.lBottom + (e.lBottom - e.lTop);
    for (int y = std::max(top, 0); y < std::min(lip.lTop, height); ++y) {
      for (int x = std::max(e.lLeft, 0); x < std::min(e.lRight, width); ++x) {
        uint8_t& r = regions[static_cast<size_t>(y) * width + x];
        if ((r & kSkin) != 0 && (r & (kEye | kLip | kBrow)) == 0) r |= kCheek;
      }
    }
  }
  // Hair: a quarter of the face's height above its rectangle, where the mask is below sure skin (its soft edge
  // reaches into the hair).
  const int32_t* rect = face.faces.rcFace[k];
  const int hair_top = std::max(rect[1] - (rect[3] - rect[1]) / 4, 0);
  for (int y = hair_top; y < std::max(rect[1], 0); ++y) {
    for (int x = std::max(rect[0], 0); x < std::min(rect[2], width); ++x) {
      uint8_t& r = regions[static_cast<size_t>(y) * width + x];
      if ((r & kSkin) == 0) r |= kHair;
    }
  }
  return regions;
}

// Luma minus its box mean, squared, per pixel.
std::vector<float> Detail(const Nv21Frame& f) {
  const int w = f.width, h = f.height;
  std::vector<double> sums(static_cast<size_t>(w + 1) * (h + 1), 0);
  for (int y = 0; y < h; ++y) {
    double row = 0;
    for (int x = 0; x < w; ++x) {
      row += f.Luma()[static_cast<size_t>(y) * w + x];
      sums[static_cast<size_t>(y + 1) * (w + 1) + x + 1] = sums[static_cast<size_t>(y) * (w + 1) + x + 1] + row;
    }
  }
  std::vector<float> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(y - kBoxRadius, 0), y1 = std::min(y + kBoxRadius + 1, h);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(x - kBoxRadius, 0), x1 = std::min(x + kBoxRadius + 1, w);
      const double s = sums[static_cast<size_t>(y1) * (w + 1) + x1] - sums[static_cast<size_t>(y0) * (w + 1) + x1] -
                       sums[static_cast<size_t>(y1) * (w + 1) + x0] + sums[static_cast<size_t>(y0) * (w + 1) + x0];
      const double d = f.Luma()[static_cast<size_t>(y) * w + x] - s / ((x1 - x0) * (y1 - y0));
      out[static_cast<size_t>(y) * w + x] = static_cast<float>(d * d);
    }
  }
  return out;
}

Figures Measure(const Nv21Frame& before, const std::vector<float>& detail_before, const Nv21Frame& after,
                const std::vector<uint8_t>& regions) {
  Figures out;
  const int w = before.width, h = before.height;
  const std::vector<float> detail_after = Detail(after);
  double sum_y = 0, sum_u = 0, sum_v = 0, n_skin = 0, off = 0, n_off = 0, eye = 0, n_eye = 0;
  double m0 = 0, m1 = 0, q0 = 0, q1 = 0;
  double e0[5] = {}, e1[5] = {};
  double rgb[2][3] = {};
  const uint8_t flags[5] = {kCheek, kEye, kBrow, kLip, kHair};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const uint8_t r = regions[i];
      const int a = before.Luma()[i], b = after.Luma()[i];
      if ((r & kSkin) != 0) {
        const size_t c = static_cast<size_t>(y / 2) * w + (x & ~1);
        sum_y += b - a;
        sum_v += after.Chroma()[c] - before.Chroma()[c];
        sum_u += after.Chroma()[c + 1] - before.Chroma()[c + 1];
        m0 += a, m1 += b, q0 += a * a, q1 += b * b;
        const Nv21Frame* frames[2] = {&before, &after};
        for (int k = 0; k < 2; ++k) {
          const uint8_t* pair = frames[k]->Chroma() + c;
          const double luma = frames[k]->Luma()[i], v = pair[0] - 128.0, u = pair[1] - 128.0;
          rgb[k][0] += std::clamp(luma + 1.402 * v, 0.0, 255.0);
          rgb[k][1] += std::clamp(luma - 0.344 * u - 0.714 * v, 0.0, 255.0);
          rgb[k][2] += std::clamp(luma + 1.772 * u, 0.0, 255.0);
        }
        ++n_skin;
      }
      if ((r & kOffSkin) != 0) off += std::abs(b - a), ++n_off;
      if ((r & kEye) != 0) eye += b - a, ++n_eye;
      for (int k = 0; k < 5; ++k) {
        if ((r & flags[k]) != 0) e0[k] += detail_before[i], e1[k] += detail_after[i];
      }
    }
  }
  if (n_skin > 0) {
    out.skin_luma = m0 / n_skin;
    out.dy = sum_y / n_skin, out.du = sum_u / n_skin, out.dv = sum_v / n_skin;
    const double v0 = q0 / n_skin - (m0 / n_skin) * (m0 / n_skin), v1 = q1 / n_skin - (m1 / n_skin) * (m1 / n_skin);
    out.spread = v0 > 0 ? std::sqrt(v1 / v0) : 1;
    for (int k = 0; k < 2; ++k) {
      if (rgb[k][2] <= 0) continue;
      out.red_blue[k] = rgb[k][0] / rgb[k][2];
      out.green_blue[k] = rgb[k][1] / rgb[k][2];
    }
  }
  if (n_off > 0) out.off = off / n_off;
  if (n_eye > 0) out.eye_luma = eye / n_eye;
  for (int k = 0; k < 5; ++k) out.energy[k] = e0[k] > 0 ? e1[k] / e0[k] : 1;
  return out;
}

void Enable(QNV_LEVEL_SLOT* slot, int32_t level) { *slot = {QNV_FEATURE_ENABLE, level}; }

struct Effect {
  const char* name;
  std::function<void(QNV_PARAM*, int32_t)> set;
};

const Effect kEffects[] = {
    {"soften", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSkinSoften, l); }},
    {"white",
     [](QNV_PARAM* p, int32_t l) {
       p->eSkinBright = {QNV_FEATURE_ENABLE, l, 0};
     }},
    {"ruddy",
     [](QNV_PARAM* p, int32_t l) {
       p->eSkinBright = {QNV_FEATURE_ENABLE, 0, l};
     }},
    // A light warm beige, 0x00BBGGRR.
    {"foundation",
     [](QNV_PARAM* p, int32_t l) {
       p->eFoundation = {QNV_FEATURE_ENABLE, 0x0090B0E0u, l};
     }},
    {"contrast", [](QNV_PARAM* p, int32_t l) { Enable(&p->eShapeStrengthen, l); }},
    {"suntan", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSuntan, l); }},
    {"temperature", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSkinTemperature, l); }},
    // Eye brightening runs only beside a skin effect, so it rides on the faintest soften.
    {"eyes",
     [](QNV_PARAM* p, int32_t l) {
       Enable(&p->eEyeBright, l);
       Enable(&p->eSkinSoften, 1);
     }},
};

// The faces as a capture finds them, when the first has a 95-point outline.
bool FindFace(const Nv21Frame& frame, Face* face) {
  Nv21Frame copy = frame;
  const portiva::tools::CapturedFaces captured(copy.View());
  const QNV_POINTS& outline = captured.outlines()[0];
  if (!captured.found() || outline.lPtNum != QNV_OUTLINE_POINTS) return false;
  face->faces = captured.faces();
  face->largest = captured.Widest();
  face->count = outline.lPtNum;
  face->points.assign(outline.pPoints, outline.pPoints + 2 * face->count);
  return true;
}

// Every effect at every level through the framework, from a fresh reset each time. `faces` and `outline` are handed
// over (the capture's, scaled for a preview) so that both roads see one face.
struct Run {
  const Nv21Frame& source;
  const Face& face;
  int32_t model;
};

// One effect at one level; `after` receives the picture, `regions` the regions when it is empty.
int32_t Apply(const Run& run, const Effect& effect, int32_t level, Nv21Frame* after, std::vector<uint8_t>* regions) {
  QNV_HANDLE engine = nullptr;
  if (QNV_Create(nullptr, nullptr, &engine) != 0) {
    QNV_Release(engine);
    return -1;
  }
  Nv21Frame source = run.source;
  QSVL_OFFSCREEN image = source.View();
  std::vector<int32_t> points = run.face.points;
  QNV_POINTS outlines[QNV_MAX_FACES] = {};
  outlines[0] = {points.data(), run.face.count};
  QNV_PARAM param{};
  int32_t code = QNV_ResetFaceInImage(engine, &image, &run.face.faces, outlines, &param, nullptr, run.model);
  if (code == 0) {
    effect.set(&param, level);
    *after = run.source;
    QSVL_OFFSCREEN target = after->View();
    code = QNV_Process(engine, &image, &param, nullptr, &target, nullptr, nullptr);
    if (regions->empty()) *regions = Regions(engine, run.face, source.width, source.height);
  }
  QNV_Release(engine);
  return code;
}

// Auto tone on the retouch component alone: the RGB road as a fresh context has it (`rgb`) or the YUV road, colour
// balance 30, weighted by the mask, soften model 1 at level 0.
int32_t AutoTone(const Run& run, int32_t level, bool rgb, Nv21Frame* after) {
  *after = run.source;
  QMR_IMAGE image{};
  image.i32Width = after->width;
  image.i32Height = after->height;
  image.u32Format = QMR_FMT_YUV420VU;
  image.u.planes.apu8Plane[0] = after->Luma();
  image.u.planes.apu8Plane[1] = after->Chroma();
  image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = after->width;
  const int32_t* r = run.face.faces.rcFace[0];
  MR31Rect rect{r[0], r[1], r[2], r[3]};
  int32_t roll = run.face.faces.lRoll[0];
  std::vector<int32_t> points = run.face.points;
  QMR_POINTS outline{points.data(), run.face.count};
  QMR_FACES faces{&rect, &roll, &outline, 1, nullptr};
  QMR_HANDLE handle = nullptr;
  int32_t code = QMR_Init(nullptr, QMR_MODE_SKIN_EXTRACT, &handle);
  if (code == 0) code = QMR_ResetFacesInImage(handle, &image, &faces);
  if (code == 0) {
    QMR_SetSoftenModel(handle, 1);
    QMR_SetSoftenLevel(handle, 0);
    QMR_SetAutoSkinToneParam(handle, level, level, 30, rgb ? 1 : 0, 1);
    code = QMR_SkinSoften(handle, &image, &image);
  }
  QMR_UnInit(handle);
  return code;
}

void Print(const std::string& name, const char* road, const char* effect, int32_t level, int32_t code,
           const Figures& f) {
  std::printf(
      "%-9s %-5s %-11s %3d  %5d  Y %5.1f  dY %+6.2f dU %+6.2f dV %+6.2f  sdY %.3f  off %.3f  eyeY %+6.2f  cheek %.3f "
      "eye %.3f"
      " brow %.3f lip %.3f hair %.3f  R/B %.3f>%.3f G/B %.3f>%.3f\n",
      name.c_str(), road, effect, level, code, f.skin_luma, f.dy, f.du, f.dv, f.spread, f.off, f.eye_luma, f.energy[0],
      f.energy[1], f.energy[2], f.energy[3], f.energy[4], f.red_blue[0], f.red_blue[1], f.green_blue[0],
      f.green_blue[1]);
}

// Before, after and the luma change magnified eight times (grey is none), side by side, around the largest face.
void SaveCrop(const std::string& path, const Nv21Frame& before, const Nv21Frame& after, const int32_t* rect) {
  const int fw = rect[2] - rect[0], fh = rect[3] - rect[1];
  const int x0 = std::max(rect[0] - fw / 5, 0), y0 = std::max(rect[1] - fh / 5, 0);
  const int x1 = std::min(rect[2] + fw / 5, before.width), y1 = std::min(rect[3] + fh / 5, before.height);
  const int w = x1 - x0, h = y1 - y0;
  const Picture a = portiva::tools::ToRgb(before), b = portiva::tools::ToRgb(after);
  Picture out{3 * w, h, 3, std::vector<uint8_t>(static_cast<size_t>(9) * w * h)};
  for (int y = 0; y < h; ++y) {
    uint8_t* o = out.Row(y);
    std::copy(a.Row(y0 + y) + 3 * x0, a.Row(y0 + y) + 3 * x1, o);
    std::copy(b.Row(y0 + y) + 3 * x0, b.Row(y0 + y) + 3 * x1, o + 3 * w);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y0 + y) * before.width + x0 + x;
      const int d = std::clamp(128 + 8 * (after.Luma()[i] - before.Luma()[i]), 0, 255);
      uint8_t* p = o + 3 * (2 * w + x);
      p[0] = p[1] = p[2] = static_cast<uint8_t>(d);
    }
  }
  std::string error;
  if (!portiva::tools::SavePicture(path, out, &error)) std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
}

int MeasurePhoto(const std::string& path, const std::vector<int32_t>& levels, const std::string& crops) {
  Picture rgb;
  std::string error;
  if (!portiva::tools::LoadPicture(path, 3, &rgb, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  const std::string name = std::filesystem::path(path).stem();
  const Nv21Frame still = portiva::tools::ToNv21(rgb);
  Face face;
  if (!FindFace(still, &face)) {
    std::printf("%s: no face with a 95-point outline\n", name.c_str());
    return 0;
  }
  const int32_t* rect = face.faces.rcFace[face.largest];
  std::printf("%s: %d x %d, %d faces, largest %d pixels wide\n", name.c_str(), still.width, still.height,
              face.faces.lFaceNum, rect[2] - rect[0]);
  const std::vector<float> detail = Detail(still);
  const Run capture{still, face, kCaptureMode};
  std::vector<uint8_t> regions;
  for (const Effect& effect : kEffects) {
    for (const int32_t level : levels) {
      Nv21Frame after;
      const int32_t code = Apply(capture, effect, level, &after, &regions);
      Print(name, "still", effect.name, level, code, code == 0 ? Measure(still, detail, after, regions) : Figures{});
      if (!crops.empty() && &effect == &kEffects[0] && level == levels.back()) {
        SaveCrop(crops + "/" + name + "_still_soften.png", still, after, rect);
      }
    }
  }
  for (const bool rgb_road : {true, false}) {
    for (const int32_t level : levels) {
      Nv21Frame after;
      const int32_t code = AutoTone(capture, level, rgb_road, &after);
      Print(name, "still", rgb_road ? "autotone" : "autotoneyuv", level, code,
            code == 0 ? Measure(still, detail, after, regions) : Figures{});
    }
  }

  // The video soften on the preview copy, with the capture's faces scaled to it.
  int k = 1;
  const Nv21Frame preview = portiva::tools::ToNv21(portiva::tools::ReducedToSide(rgb, kPreviewSide, &k));
  Face small = face;
  for (int32_t i = 0; i < small.faces.lFaceNum; ++i) {
    for (int32_t& v : small.faces.rcFace[i]) v /= k;
  }
  for (int32_t& v : small.points) v /= k;
  const std::vector<float> preview_detail = Detail(preview);
  const Run video{preview, small, kVideoModel};
  std::vector<uint8_t> preview_regions;
  for (const int32_t level : levels) {
    Nv21Frame after;
    const int32_t code = Apply(video, kEffects[0], level, &after, &preview_regions);
    Print(name, "video", "soften", level, code,
          code == 0 ? Measure(preview, preview_detail, after, preview_regions) : Figures{});
    if (!crops.empty() && level == levels.back()) {
      SaveCrop(crops + "/" + name + "_video_soften.png", preview, after, small.faces.rcFace[small.largest]);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> levels = {0, 25, 50, 75, 100};
  std::string crops;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--levels" && i + 1 < argc) {
      levels.clear();
      for (const char* p = argv[++i]; *p != '\0';) {
        char* end = nullptr;
        levels.push_back(static_cast<int32_t>(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg == "--log") {
      QNV_SetPrintf([](const char* text) { std::fputs(text, stderr); });
    } else if (arg == "--crops" && i + 1 < argc) {
      crops = argv[++i];
      std::filesystem::create_directories(crops);
    } else {
      photos.push_back(arg);
    }
  }
  if (photos.empty() || levels.empty()) {
    std::fprintf(stderr, "retouch_effects [--levels 0,25,50,75,100] [--crops DIR] [--log] PHOTO...\n");
    return 2;
  }
  int status = 0;
  for (const std::string& photo : photos) status = std::max(status, MeasurePhoto(photo, levels, crops));
  return status;
}
