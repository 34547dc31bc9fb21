// The effects run through the framework interface on the capture road's mode word, one at a time from a fresh reset,
// so each tile shows one effect and nothing else. Tiles are full-resolution crops around the largest face.
#include "gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "frames.h"
#include "portiva/framework.h"
#include "tools/common/captured_faces.h"
#include "tools/common/image_io.h"

namespace portiva::evaluate {
namespace {

constexpr double kCropMargin = 0.35;  // of the face rectangle, on every side

struct Effect {
  const char* name;
  void (*set)(QNV_PARAM*, int32_t level);
};

void Enable(QNV_LEVEL_SLOT* slot, int32_t level) { *slot = {QNV_FEATURE_ENABLE, level}; }

// In the order of the sheet, after the two "before" tiles. Eye brightening works only beside a skin effect, so it
// rides on the faintest soften.
const Effect kEffects[] = {
    {"eye brightening (with soften 1)",
     [](QNV_PARAM* p, int32_t l) {
       Enable(&p->eEyeBright, l);
       Enable(&p->eSkinSoften, 1);
     }},
    {"skin soften", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSkinSoften, l); }},
    {"skin bright",
     [](QNV_PARAM* p, int32_t l) {
       p->eSkinBright.lStatus = QNV_FEATURE_ENABLE;
       p->eSkinBright.lLevel = l;
     }},
    {"foundation",
     [](QNV_PARAM* p, int32_t l) {
       p->eFoundation.lStatus = QNV_FEATURE_ENABLE;
       p->eFoundation.lLevel = l;
     }},
    {"skin contrast", [](QNV_PARAM* p, int32_t l) { Enable(&p->eShapeStrengthen, l); }},
    {"suntan", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSuntan, l); }},
    {"skin temperature", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSkinTemperature, l); }},
    {"nose highlight", [](QNV_PARAM* p, int32_t l) { Enable(&p->eNoseHighlight, l); }},
    {"larger eyes", [](QNV_PARAM* p, int32_t l) { Enable(&p->eEyeEnlargment, l); }},
    {"smile define", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSmileDefine, l); }},
    {"cheek lift", [](QNV_PARAM* p, int32_t l) { Enable(&p->eCheekLift, l); }},
    {"slimmer face", [](QNV_PARAM* p, int32_t l) { Enable(&p->eSlenderFace, l); }},
};

// Mean absolute luma change inside `box` and the count of changed luma bytes outside it.
void Change(const Nv21& before, const Nv21& after, const Box& box, double* inside, long* outside) {
  double sum = 0;
  *outside = 0;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      const size_t i = static_cast<size_t>(y) * before.width + x;
      const int d = std::abs(before.Luma()[i] - after.Luma()[i]);
      if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
        sum += d;
      } else if (d != 0) {
        ++*outside;
      }
    }
  }
  *inside = sum / std::max(1, box.Width() * box.Height());
}

int SheetOf(const std::string& path, const GalleryOptions& o) {
  tools::Picture picture;
  std::string error;
  if (!tools::LoadPicture(path, 3, &picture, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  Nv21 source = ToNv21(picture);
  QSVL_OFFSCREEN image = source.View();
  const tools::CapturedFaces captured(image);
  if (!captured.created()) {
    std::fprintf(stderr, "QNV_Create failed\n");
    return 2;
  }
  const QNV_FACERECT& faces = captured.faces();
  const QNV_POINTS* outlines = captured.outlines();
  const std::string name = std::filesystem::path(path).stem();
  std::printf("%s: %dx%d, %d faces (detection %d, landmarks %d)\n", name.c_str(), source.width, source.height,
              faces.lFaceNum, captured.detected(), captured.located());

  // The crop: the largest face, or the middle of the picture without one.
  Box face{source.width / 4, source.height / 4, 3 * source.width / 4, 3 * source.height / 4};
  const int32_t largest = captured.Widest();
  if (largest >= 0) {
    const int32_t* r = faces.rcFace[largest];
    face = {r[0], r[1], r[2], r[3]};
  }
  const Box crop = Grown(face, kCropMargin, source.width, source.height);

  const tools::Picture before = ToRgb(source);
  tools::Picture marked = before;
  const uint8_t red[3] = {255, 40, 40}, green[3] = {40, 255, 80};
  for (int32_t i = 0; i < faces.lFaceNum; ++i) {
    const int32_t* r = faces.rcFace[i];
    // Marks grow with the shrink factor so that they stay visible on a reduced tile.
    DrawBox(&marked, {r[0], r[1], r[2], r[3]}, red, 2 * std::max(1, o.shrink));
    for (int32_t k = 0; k < outlines[i].lPtNum; ++k) {
      DrawDot(&marked, outlines[i].pPoints[2 * k], outlines[i].pPoints[2 * k + 1], 2 * std::max(1, o.shrink), green);
    }
  }
  std::vector<tools::Picture> tiles = {Shrunk(Crop(before, crop), o.shrink), Shrunk(Crop(marked, crop), o.shrink)};
  for (const Effect& effect : kEffects) {
    QNV_PARAM param{};
    const int32_t reset =
        QNV_ResetFaceInImage(captured.engine(), &image, &faces, outlines, &param, nullptr, tools::kCaptureMode);
    effect.set(&param, o.level);
    Nv21 after = source;
    QSVL_OFFSCREEN target = after.View();
    const int32_t processed = QNV_Process(captured.engine(), &image, &param, nullptr, &target, nullptr, nullptr);
    double inside = 0;
    long outside = 0;
    Change(source, after, face, &inside, &outside);
    std::printf("  %-32s reset %d, process %d: mean luma change on the face %.2f, changed bytes off it %ld\n",
                effect.name, reset, processed, inside, outside);
    tiles.push_back(Shrunk(Crop(ToRgb(after), crop), o.shrink));
  }
  const std::string out = o.out + "/" + name + ".png";
  if (!tools::SavePicture(out, Sheet(tiles, o.columns, 8), &error)) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int DrawGallery(const GalleryOptions& o) {
  std::filesystem::create_directories(o.out);
  std::vector<std::string> photos;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(o.photos, code)) photos.push_back(entry.path());
  std::sort(photos.begin(), photos.end());
  std::printf("Tiles, left to right and top down: before, before with the faces and outline, then");
  for (const Effect& e : kEffects) std::printf(" | %s", e.name);
  std::printf("; every effect at level %d alone.\n", o.level);
  int status = 0;
  for (const std::string& photo : photos) status = std::max(status, SheetOf(photo, o));
  return status;
}

}  // namespace portiva::evaluate
