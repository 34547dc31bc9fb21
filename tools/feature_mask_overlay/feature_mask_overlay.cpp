// Draws what the feature-mask engine builds over labelled faces, for a person to look at: eye masks tinted green,
// the lip mask red, the mouth mask's edge blue, and the eye, brow and lip curves white. The 68 labelled points are
// mapped onto the engine's 95-point layout only where it reads them. Left panel lip mode 2 (template), right panel
// lip mode 3 (curves).
//
//   feature_mask_overlay FACES.csv FACE_DIR OUT_DIR [COUNT] [--open]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "portiva/feature_mask.h"
#include "portiva/feature_mask_kernels.h"
#include "tools/common/image_io.h"
#include "tools/common/labels_csv.h"

namespace {

using portiva::tools::Picture;

// Paints the engine's masks and curves over labelled faces and saves two variants side by side.
// main reads the whole table first, keeps the faces whose mouth is open or closed as asked, and
// turns each into an engine outline with Outline95. Panel runs a fresh engine on its own copy of
// the picture and paints into that same copy, fetching the three masks before the first pixel is
// tinted. main then crops both copies to the face, enlarges them by a whole factor and joins them.
struct Face {
  std::string file;
  double x[68], y[68];
};

// The faces of a labels table, their file and 68 points by column name; false with the file, line and the missing
// column in `error` when the table cannot be read or a row lacks a point.
bool ReadFaces(const std::string& path, std::vector<Face>* faces, std::string* error) {
  portiva::tools::LabelsCsv table;
  if (!table.Read(path, error)) return false;
  const int file = table.Column("file");
  for (size_t row = 0; row < table.rows(); ++row) {
    Face f;
    f.file = table.Field(row, file);
    for (int i = 0; i < 68; ++i) {
      // Each pair ties a column prefix to the array it fills. The second member is a pointer into
      // `f`, so values land in the face directly: "x" with 7 reads column x7 into f.x[7].
      for (const auto& [axis, values] : {std::pair{"x", f.x}, std::pair{"y", f.y}}) {
        const std::string name = axis + std::to_string(i);
        if (!table.Number(row, name, &values[i])) {
          *error = table.Where(row, "no " + name);
          return false;
        }
      }
    }
    faces->push_back(f);
  }
  return true;
}

// Holds 95 x, y pairs. Points not set below stay at (0, 0), so code that starts reading another
// index must first get a mapping here.
std::vector<int32_t> Outline95(const Face& f) {
  std::vector<int32_t> p(190, 0);
  auto set = [&](int i, double x, double y) {
    p[2 * i] = static_cast<int32_t>(std::lround(x));
    p[2 * i + 1] = static_cast<int32_t>(std::lround(y));
  };
  auto lab = [&](int i, int j) { set(i, f.x[j], f.y[j]); };
  // Midpoint of two labels, used for the middle of an eyelid, which the 68 points mark only by a
  // point on either side.
  auto mid = [&](int i, int a, int b) { set(i, (f.x[a] + f.x[b]) / 2, (f.y[a] + f.y[b]) / 2); };
  // Each pair is the engine index, then the label index.
  const int cheek[7][2] = {{3, 2}, {5, 4}, {7, 6}, {9, 8}, {11, 10}, {13, 12}, {15, 14}};
  for (const auto& c : cheek) lab(c[0], c[1]);
  // Labels 19 and 24 each fill two engine points, so those brow points coincide.
  lab(19, 17), lab(21, 19), lab(28, 19), lab(24, 21);
  lab(29, 22), lab(32, 24), lab(35, 24), lab(34, 26);
  lab(39, 36), mid(42, 37, 38), lab(45, 39), mid(48, 40, 41);
  lab(51, 42), mid(54, 43, 44), lab(57, 45), mid(60, 46, 47);
  const int lips[16][2] = {{75, 48}, {77, 50}, {78, 51}, {79, 52}, {81, 54}, {83, 56}, {84, 57}, {85, 58},
                           {87, 60}, {88, 61}, {89, 62}, {90, 63}, {91, 64}, {92, 65}, {93, 66}, {94, 67}};
  for (const auto& l : lips) lab(l[0], l[1]);
  return p;
}

void Tint(Picture& pic, const qfmAreaMask& m, int r, int g, int b) {
  if (!m.pData) return;
  for (int y = std::max(0, m.lTop); y < std::min(pic.height, m.lBottom); ++y) {
    // The mask's rectangle is in picture coordinates and may hang over the border; clipping the
    // loops keeps the pixel writes inside, and subtracting lTop and lLeft gets back to mask
    // coordinates.
    for (int x = std::max(0, m.lLeft); x < std::min(pic.width, m.lRight); ++x) {
      const int w = m.pData[(y - m.lTop) * m.lPitch + (x - m.lLeft)];
      uint8_t* px = pic.Row(y) + 3 * x;
      const int c[3] = {r, g, b};
      // The mask value is halved so that the skin shows through: at 255 the colour weighs 127 of
      // 255 and the pixel 128, and at 0 the pixel is unchanged.
      for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>((px[k] * (255 - w / 2) + c[k] * (w / 2)) / 255);
    }
  }
}

void Edge(Picture& pic, const qfmAreaMask& m, int r, int g, int b) {
  if (!m.pData) return;
  auto v = [&](int x, int y) {
    // Outside its rectangle the mask reads as 0. That makes looking one pixel right or down legal
    // at the border, and a mask still set there gets its edge drawn.
    if (x < m.lLeft || y < m.lTop || x >= m.lRight || y >= m.lBottom) return 0;
    return static_cast<int>(m.pData[(y - m.lTop) * m.lPitch + (x - m.lLeft)]);
  };
  for (int y = std::max(0, m.lTop); y < std::min(pic.height, m.lBottom); ++y) {
    for (int x = std::max(0, m.lLeft); x < std::min(pic.width, m.lRight); ++x) {
      // A pixel is marked when it and its right or lower neighbour lie on different sides of 128,
      // giving a thin line: of 100 and 200 side by side, the pixel with 100 is painted.
      if ((v(x, y) >= 128) != (v(x + 1, y) >= 128) || (v(x, y) >= 128) != (v(x, y + 1) >= 128)) {
        uint8_t* px = pic.Row(y) + 3 * x;
        px[0] = static_cast<uint8_t>(r), px[1] = static_cast<uint8_t>(g), px[2] = static_cast<uint8_t>(b);
      }
    }
  }
}

void Dots(Picture& pic, const qfmCurve& c, int scale) {
  for (int i = 0; i < c.lCount; ++i) {
    const int x = c.pPoints[2 * i] / scale, y = c.pPoints[2 * i + 1] / scale;
    // Curve points may fall outside the picture; they are skipped, not clamped, so no false dots
    // gather at the border.
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
    uint8_t* px = pic.Row(y) + 3 * x;
    px[0] = px[1] = px[2] = 255;
  }
}

void Panel(Picture& pic, const std::vector<int32_t>& outline, bool curve_mode) {
  QFM_HANDLE engine = nullptr;
  QFM_InitialEngine(nullptr, &engine);
  QSVL_OFFSCREEN image{};
  image.u32Format = QFM_FMT_BGR;
  image.i32Width = pic.width;
  image.i32Height = pic.height;
  // The engine gets the picture's own samples, not a copy, so `pic` must not be resized while the
  // engine is in use.
  image.ppu8Plane[0] = pic.samples.data();
  image.pi32Pitch[0] = 3 * pic.width;
  QFM_SetInputImage(engine, &image);
  QFM_SetModelData(engine, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES);
  QFM_SetInputFaceOutline(engine, outline.data(), 95);
  if (curve_mode) {
    qfmPoints outer{const_cast<int32_t*>(outline.data()) + 0, 0}, inner{nullptr, 0};
    int32_t o[14], in[14];
    // Seven outer and seven inner lip points as indices of the 95-point layout. Each is among
    // those Outline95 fills; an unfilled one would pull the curve to (0, 0).
    const int oi[7] = {75, 77, 78, 79, 81, 83, 85}, ii[7] = {87, 88, 89, 90, 91, 92, 94};
    for (int k = 0; k < 7; ++k) {
      o[2 * k] = outline[2 * oi[k]], o[2 * k + 1] = outline[2 * oi[k] + 1];
      in[2 * k] = outline[2 * ii[k]], in[2 * k + 1] = outline[2 * ii[k] + 1];
    }
    outer = {o, 7};
    inner = {in, 7};
    QFM_SetLipKeyPts(engine, &outer, &inner, 3);
  }
  qfmAreaMask left{}, right{}, lip{}, mouth{};
  const int re = QFM_GetEyeMask(engine, &left, &right);
  const int rl = QFM_GetLipMask(engine, &lip);
  const int rm = QFM_GetMouthMask(engine, &mouth);
  // A failure is reported but does not stop the panel: the masks start zeroed, and Tint and Edge
  // return at once on a null pData.
  if (re || rl || rm) std::fprintf(stderr, "codes eye %d lip %d mouth %d\n", re, rl, rm);
  Tint(pic, left, 0, 255, 0);
  Tint(pic, right, 0, 255, 0);
  Tint(pic, lip, 255, 0, 0);
  Edge(pic, mouth, 0, 80, 255);
  qfmCurve a{}, b{};
  // Curves are read only after a 0 code, since `a` and `b` are reused and could still hold the
  // previous pair.
  if (QFM_GetEyeCurve(engine, &a, &b) == 0) Dots(pic, a, 1), Dots(pic, b, 1);
  if (QFM_GetEyebrowCurve(engine, &a, &b) == 0) Dots(pic, a, 1), Dots(pic, b, 1);
  if (QFM_GetLipCurve(engine, &a, &b) == 0) Dots(pic, a, 1), Dots(pic, b, 1);
  // Released only after the last mask and curve have been drawn, as those were obtained from this
  // engine.
  QFM_UnInitialEngine(engine);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FACES.csv FACE_DIR OUT_DIR [COUNT] [--open]\n", argv[0]);
    return 2;
  }
  // COUNT is positional, so --open is recognised only after it, as the fifth argument.
  const int count = argc > 4 ? std::atoi(argv[4]) : 6;
  const bool open = argc > 5 && std::string(argv[5]) == "--open";
  std::vector<Face> faces;
  std::string labels_error;
  if (!ReadFaces(argv[1], &faces, &labels_error)) {
    std::fprintf(stderr, "%s\n", labels_error.c_str());
    return 1;
  }
  int done = 0;
  for (const Face& f : faces) {
    if (done >= count) break;
    const double gap = f.y[66] - f.y[62];
    const double width = f.x[54] - f.x[48];
    // The mouth counts as open when the inner lips are more than 15 per cent of its width apart:
    // above 9 pixels for a width of 60. The comparison drops the faces of the other kind.
    if (open != (gap > 0.15 * width)) continue;
    Picture pic;
    std::string error;
    if (!portiva::tools::LoadPicture(std::string(argv[2]) + "/" + f.file, 3, &pic, &error)) continue;
    if (pic.width < 200) continue;
    const std::vector<int32_t> outline = Outline95(f);
    // Copied before the first Panel call, so the second panel starts from the unpainted picture.
    Picture second = pic;
    Panel(pic, outline, false);
    Panel(second, outline, true);
    // The face's box from its brows to its chin, enlarged for the eye.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    // Starts at point 17, so the jaw points 0 to 16 do not widen the box.
    for (int i = 17; i < 68; ++i) x0 = std::min(x0, f.x[i]), x1 = std::max(x1, f.x[i]);
    for (int i = 17; i < 68; ++i) y0 = std::min(y0, f.y[i]), y1 = std::max(y1, f.y[i]);
    // A tenth of the width is added on either side: points from 100 to 200 give a start of 90 and
    // a width of 120. The picture's borders cut the result.
    const int cx0 = std::max(0, static_cast<int>(x0 - 0.1 * (x1 - x0)));
    const int cy0 = std::max(0, static_cast<int>(y0 - 0.1 * (y1 - y0)));
    const int cw = std::min(pic.width - cx0, static_cast<int>(1.2 * (x1 - x0)));
    const int ch = std::min(pic.height - cy0, static_cast<int>(1.2 * (y1 - y0)));
    // A whole factor aiming at about 400 rows: 150 rows become 300, and anything above 200 stays
    // as it is. The inner max avoids dividing by zero.
    const int zoom = std::max(1, 400 / std::max(1, ch));
    Picture both{2 * cw * zoom, ch * zoom, 3, std::vector<uint8_t>(static_cast<size_t>(6) * cw * ch * zoom * zoom)};
    for (int y = 0; y < ch * zoom; ++y) {
      for (int x = 0; x < cw * zoom; ++x) {
        // Integer division repeats each source pixel zoom times in both directions, so mask edges
        // stay sharp instead of being blurred.
        const uint8_t* a = pic.Row(cy0 + y / zoom) + 3 * (cx0 + x / zoom);
        const uint8_t* b = second.Row(cy0 + y / zoom) + 3 * (cx0 + x / zoom);
        std::copy(a, a + 3, both.Row(y) + 3 * x);
        std::copy(b, b + 3, both.Row(y) + 3 * (cw * zoom + x));
      }
    }
    const std::string out = std::string(argv[3]) + "/" + (open ? "open_" : "closed_") + std::to_string(done) + ".png";
    if (!portiva::tools::SavePicture(out, both, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    ++done;
  }
  return 0;
}
