// Writes before-and-after pictures of the five reshaping effects at levels 30 and 100, in the layouts and modes a
// camera uses, a grid warped by each effect, and the drawn slim-face field beside the analytic profile, so that a
// person can look for seams, folds, fringes and misplaced points.
//
//   look_reshape OUT_DIR PHOTO POINTS [PHOTO POINTS ...]
//
// POINTS is either "csv:FILE:NAME" (a row of a 68-point label file) or 15 pairs "x,y;x,y;..." in the order: first
// eye outer and inner corner, second eye inner and outer corner, first eye top and bottom, second eye top and
// bottom, mouth corners, nose wings, face contour left and right, chin.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "portiva/reshape.h"
#include "reshape/fields/displacement_fields.h"
#include "tools/common/image_io.h"

namespace {

using portiva::tools::Picture;

// Renders reshaping effects as before-and-after pictures for judging by eye. main draws the slim
// field first, then takes the photo and points arguments in pairs: ReadPoints yields fifteen key
// points and To95 spreads them over the layout the component takes. Each photo is converted by
// ToFrame once per pixel layout, and each effect runs in place on a fresh copy of that frame.
// ToPicture brings the result back to RGB, and SideBySide sets it next to a picture that made the
// same round trip. A grid goes through some of the effects in the same way.
struct Pt {
  double x, y;
};

// The 95-point layout from the handful of landmarks the reshaping component reads.
std::vector<int32_t> To95(const std::vector<Pt>& k) {
  // Each point starts at a spot in the middle of the face, halfway between the outer eye corners
  // and between eye and nose wing height, so those not set below still lie on the face.
  std::vector<Pt> p(95, Pt{(k[0].x + k[3].x) / 2, (k[0].y + k[10].y) / 2});
  p[39] = k[0], p[45] = k[1], p[51] = k[2], p[57] = k[3];
  p[42] = k[4], p[48] = k[5], p[54] = k[6], p[60] = k[7];
  p[75] = k[8], p[81] = k[9], p[67] = k[10], p[70] = k[11];
  p[3] = k[12], p[15] = k[13], p[9] = k[14];
  std::vector<int32_t> flat;
  for (const Pt& q : p)
    flat.push_back(static_cast<int32_t>(std::lround(q.x))), flat.push_back(static_cast<int32_t>(std::lround(q.y)));
  return flat;
}

// Picks the fifteen points in the order a hand-typed list uses, so To95 need not know the source.
// Lid tops and bottoms are midpoints of two labels, and 2, 14 and 8 are the contour sides and the
// chin.
std::vector<Pt> From68(const std::vector<double>& v) {
  const auto at = [&](int i) { return Pt{v[2 * i], v[2 * i + 1]}; };
  const auto mid = [&](int a, int b) { return Pt{(v[2 * a] + v[2 * b]) / 2, (v[2 * a + 1] + v[2 * b + 1]) / 2}; };
  return {at(36), at(39), at(42), at(45), mid(37, 38), mid(40, 41), mid(43, 44), mid(46, 47),
          at(48), at(54), at(31), at(35), at(2),       at(14),      at(8)};
}

bool ReadPoints(const std::string& spec, std::vector<Pt>* out) {
  if (spec.rfind("csv:", 0) == 0) {
    // The search starts after the "csv:" prefix. The next colon ends the file name, so the path
    // itself cannot contain one.
    const size_t colon = spec.find(':', 4);
    std::ifstream file(spec.substr(4, colon - 4));
    const std::string name = spec.substr(colon + 1);
    std::string line;
    while (std::getline(file, line)) {
      // The comma makes the name match the whole first cell; without it "a.jpg" would also match a
      // row for "a.jpg2".
      if (line.rfind(name + ",", 0) != 0) continue;
      std::vector<std::string> cells;
      std::stringstream ss(line);
      for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
      std::vector<double> v;
      // Coordinates start in the sixth column and must alternate x and y, as From68 reads them in
      // pairs. Each cell from there on has to be a number, because std::stod throws on other text.
      for (size_t i = 5; i < cells.size(); ++i) v.push_back(std::stod(cells[i]));
      // 136 values make 68 points; further columns are tolerated.
      if (v.size() < 136) return false;
      *out = From68(v);
      return true;
    }
    return false;
  }
  std::stringstream ss(spec);
  for (std::string pair; std::getline(ss, pair, ';');) {
    double x = 0, y = 0;
    if (std::sscanf(pair.c_str(), "%lf,%lf", &x, &y) != 2) return false;
    out->push_back({x, y});
  }
  // Typed lists must hold exactly fifteen points, because To95 and main index them without
  // checking.
  return out->size() == 15;
}

// A picture held in one YUV or RGB layout.
struct Frame {
  // Its plane pointers lead into `bytes`. Moving a Frame keeps them valid, but copying one leaves
  // the copy's view on the source's bytes until the pointers are set again, as main does.
  QSVL_OFFSCREEN view{};
  std::vector<uint8_t> bytes;
};

// Limits the value before the cast, which would otherwise wrap: -3 gives 0, 254.6 gives 255 and
// 300 gives 255.
uint8_t Clip(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }

Frame ToFrame(const Picture& rgb, uint32_t format) {
  // Drops an odd last column or row, since chroma is stored for pairs of pixels: 641 becomes 640.
  const int w = rgb.width & ~1, h = rgb.height & ~1;
  Frame f;
  f.view.u32Format = format, f.view.i32Width = w, f.view.i32Height = h;
  // Full-range BT.601 conversion, with no offset on luma: white gives Y 255 and U and V 128.
  // ToPicture uses the matching inverse.
  const auto Y = [&](int x, int y) {
    const uint8_t* p = rgb.Row(y) + 3 * x;
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  };
  const auto U = [&](int x, int y) {
    const uint8_t* p = rgb.Row(y) + 3 * x;
    return 128 - 0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2];
  };
  const auto V = [&](int x, int y) {
    const uint8_t* p = rgb.Row(y) + 3 * x;
    return 128 + 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2];
  };
  if (format == QSVL_FMT_BGR888) {
    f.bytes.resize(static_cast<size_t>(3) * w * h);
    f.view.ppu8Plane[0] = f.bytes.data(), f.view.pi32Pitch[0] = 3 * w;
    // The bytes are copied in the order they have. ToPicture copies them back the same way, so
    // colours survive the round trip. Going row by row leaves out a dropped odd column.
    for (int y = 0; y < h; ++y) std::memcpy(f.bytes.data() + static_cast<size_t>(3) * w * y, rgb.Row(y), 3 * w);
  } else if (format == QSVL_FMT_YUYV) {
    f.bytes.resize(static_cast<size_t>(2) * w * h);
    f.view.ppu8Plane[0] = f.bytes.data(), f.view.pi32Pitch[0] = 2 * w;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* row = f.bytes.data() + static_cast<size_t>(2) * w * y;
        row[2 * x] = Clip(Y(x, y));
        // Even pixels store U and odd ones V, and both are computed from the even pixel, so a pair
        // shares one consistent colour.
        row[2 * x + 1] = Clip((x & 1) == 0 ? U(x, y) : V(x - 1, y));
      }
    }
  } else if (format == QSVL_FMT_I420) {
    // One byte per pixel for luma and half as much again for chroma: 640 by 480 takes 460800
    // bytes.
    f.bytes.resize(static_cast<size_t>(w) * h * 3 / 2);
    f.view.ppu8Plane[0] = f.bytes.data(), f.view.pi32Pitch[0] = w;
    f.view.ppu8Plane[1] = f.bytes.data() + static_cast<size_t>(w) * h, f.view.pi32Pitch[1] = w / 2;
    f.view.ppu8Plane[2] = f.view.ppu8Plane[1] + static_cast<size_t>(w / 2) * (h / 2), f.view.pi32Pitch[2] = w / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) f.bytes[static_cast<size_t>(w) * y + x] = Clip(Y(x, y));
    }
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        // Chroma comes from the top left pixel of each 2 by 2 block, without averaging, so sharp
        // colour edges can shift by a pixel. The before picture shows the same shift.
        f.view.ppu8Plane[1][(w / 2) * y + x] = Clip(U(2 * x, 2 * y));
        f.view.ppu8Plane[2][(w / 2) * y + x] = Clip(V(2 * x, 2 * y));
      }
    }
  } else {  // NV21
    f.bytes.resize(static_cast<size_t>(w) * h * 3 / 2);
    f.view.ppu8Plane[0] = f.bytes.data(), f.view.pi32Pitch[0] = w;
    f.view.ppu8Plane[1] = f.bytes.data() + static_cast<size_t>(w) * h, f.view.pi32Pitch[1] = w;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) f.bytes[static_cast<size_t>(w) * y + x] = Clip(Y(x, y));
    }
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        // Chroma is one interleaved plane with V first; swapping these two writes would exchange
        // red and blue tints.
        f.view.ppu8Plane[1][w * y + 2 * x] = Clip(V(2 * x, 2 * y));
        f.view.ppu8Plane[1][w * y + 2 * x + 1] = Clip(U(2 * x, 2 * y));
      }
    }
  }
  return f;
}

Picture ToPicture(const Frame& f) {
  const int w = f.view.i32Width, h = f.view.i32Height;
  Picture p;
  p.width = w, p.height = h, p.channels = 3;
  p.samples.resize(static_cast<size_t>(3) * w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double Y = 0, U = 128, V = 128;
      const uint32_t fmt = f.view.u32Format;
      if (fmt == QSVL_FMT_BGR888) {
        std::memcpy(p.Row(y) + 3 * x, f.view.ppu8Plane[0] + f.view.pi32Pitch[0] * y + 3 * x, 3);
        continue;
      }
      if (fmt == QSVL_FMT_YUYV) {
        const uint8_t* row = f.view.ppu8Plane[0] + f.view.pi32Pitch[0] * y;
        // Two pixels share four bytes. For x = 5 luma is at 10, U at 9 and V at 11.
        Y = row[2 * x], U = row[4 * (x / 2) + 1], V = row[4 * (x / 2) + 3];
      } else if (fmt == QSVL_FMT_I420) {
        Y = f.view.ppu8Plane[0][f.view.pi32Pitch[0] * y + x];
        U = f.view.ppu8Plane[1][f.view.pi32Pitch[1] * (y / 2) + x / 2];
        V = f.view.ppu8Plane[2][f.view.pi32Pitch[2] * (y / 2) + x / 2];
      } else {
        Y = f.view.ppu8Plane[0][f.view.pi32Pitch[0] * y + x];
        // Clearing the lowest bit finds the V byte of the pair, with U right after it: x = 4 and x
        // = 5 both read V at 4 and U at 5.
        V = f.view.ppu8Plane[1][f.view.pi32Pitch[1] * (y / 2) + (x & ~1)];
        U = f.view.ppu8Plane[1][f.view.pi32Pitch[1] * (y / 2) + (x & ~1) + 1];
      }
      uint8_t* o = p.Row(y) + 3 * x;
      o[0] = Clip(Y + 1.402 * (V - 128));
      o[1] = Clip(Y - 0.344136 * (U - 128) - 0.714136 * (V - 128));
      o[2] = Clip(Y + 1.772 * (U - 128));
    }
  }
  return p;
}

// Left the picture before, right after, cropped to `box` and scaled by `zoom`.
Picture SideBySide(const Picture& a, const Picture& b, const int* box, int zoom) {
  // The box is left, top, right, bottom, with right and bottom excluded. It must lie inside both
  // pictures, as the copies below do no clipping.
  const int w = box[2] - box[0], h = box[3] - box[1];
  Picture out;
  out.width = 2 * w * zoom + 4, out.height = h * zoom, out.channels = 3;
  // Filled with white, so the four columns between the halves stay visible as a divider.
  out.samples.assign(static_cast<size_t>(3) * out.width * out.height, 255);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < w * zoom; ++x) {
      const int sx = box[0] + x / zoom, sy = box[1] + y / zoom;
      std::memcpy(out.Row(y) + 3 * x, a.Row(sy) + 3 * sx, 3);
      std::memcpy(out.Row(y) + 3 * (x + w * zoom + 4), b.Row(sy) + 3 * sx, 3);
    }
  }
  return out;
}

// Indexed by the effect number that is passed to KLV_Init, so the order must follow the
// component's numbering.
const char* kEffectNames[6] = {"eyes_and_slim", "slim", "eyes", "smile", "cheek", "nose"};

// Runs one effect in place on the frame and returns the component's code, or -1 when no handle
// could be made. The handle lives for this one call, so no setting carries over between pictures.
int32_t Apply(Frame* frame, int effect, int mode, int level, int orient, std::vector<int32_t>& points) {
  KLV_HANDLE* h = nullptr;
  if (KLV_Init(nullptr, effect, mode, &h) != 0) return -1;
  // Both strengths get the same level, so the combined effect runs its two parts equally strong.
  KLV_INTENSITY levels{level, level};
  KLV_SetIntensity(h, &levels);
  // The whole frame serves as the face rectangle, which spares the tool a detector; the face is
  // placed by the points alone.
  int32_t rect[4] = {0, 0, frame->view.i32Width, frame->view.i32Height};
  KLV_FACES faces{rect, &orient, 1, points.data(), 95};
  const int32_t result = KLV_Transform(h, &frame->view, &faces, nullptr);
  KLV_UnInit(h);
  return result;
}

Picture Grid(int w, int h) {
  Picture g;
  g.width = w, g.height = h, g.channels = 3;
  g.samples.assign(static_cast<size_t>(3) * w * h, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = g.Row(y) + 3 * x;
      // A line every 12 pixels, with red crossings, so that a fold or a shift can be followed from
      // one crossing to the next.
      if (x % 12 == 0 || y % 12 == 0) p[0] = p[1] = p[2] = 0;
      if ((x % 12 == 0) && (y % 12 == 0)) p[0] = 255, p[1] = p[2] = 0;
    }
  }
  return g;
}

void Save(const std::string& path, const Picture& p) {
  std::string error;
  if (!portiva::tools::SavePicture(path, p, &error)) std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
}

// The slim field as drawn into the table (left) and the plain analytic profile it follows (right), grey 128 at
// zero, darker for negative values.
void DrawFields(const std::string& dir) {
  const uint8_t* field = portiva::reshape::SlimFieldBytes();
  const int n = portiva::reshape::kSlimSide;
  Picture p;
  p.width = 2 * n + 4, p.height = n, p.channels = 3;
  p.samples.assign(static_cast<size_t>(3) * p.width * p.height, 255);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Maps cell 256 to 0 on both axes, in steps of 1/256. The row index i gives x and the column
      // j gives y, so x runs downwards in the saved picture.
      const double x = (i - 256) / 256.0, y = (256 - j) / 256.0;
      const double fall = 1 - x * x - y * y;
      // The profile fades to zero at the unit circle and stays zero beyond it. At i = 384, j =
      // 256, x is 0.5, y 0 and fall 0.75, which gives 7372.8 and a grey of 243.
      const double analytic = fall > 0 ? 32768 * x * fall * (0.6 + y / 2) : 0;
      // Table and formula are scaled by the same 64 around 128, so equal greys mean equal values
      // and a difference between the halves is a real one.
      const uint8_t drawn = Clip(128 + portiva::reshape::CellAt(field, i * n + j) / 64.0);
      const uint8_t plain = Clip(128 + analytic / 64.0);
      std::memset(p.Row(i) + 3 * j, drawn, 3);
      std::memset(p.Row(i) + 3 * (j + n + 4), plain, 3);
    }
  }
  Save(dir + "/slim_field_drawn_vs_analytic.png", p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "look_reshape OUT_DIR [PHOTO POINTS ...]\n");
    return 2;
  }
  const std::string dir = argv[1];
  DrawFields(dir);
  // Takes two arguments at a time; a last photo without points is left out. A photo that fails to
  // load or has bad points is reported and the next pair still runs.
  for (int a = 2; a + 1 < argc; a += 2) {
    Picture photo;
    std::string error;
    if (!portiva::tools::LoadPicture(argv[a], 3, &photo, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[a], error.c_str());
      continue;
    }
    std::vector<Pt> keys;
    if (!ReadPoints(argv[a + 1], &keys)) {
      std::fprintf(stderr, "%s: no points\n", argv[a + 1]);
      continue;
    }
    std::vector<int32_t> points = To95(keys);
    std::string stem = argv[a];
    // Without a slash the search gives npos, and adding 1 wraps to 0, so the whole name is kept.
    // The first dot then ends the stem: "face.01.jpg" becomes "face".
    stem = stem.substr(stem.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    // The face width between the contour points scales the margins. Contours at x 100 and 300 give
    // a crop from 40 to 360.
    const double span = keys[13].x - keys[12].x;
    int box[4] = {static_cast<int>(keys[12].x - 0.3 * span), static_cast<int>(keys[4].y - 0.8 * span),
                  static_cast<int>(keys[13].x + 0.3 * span), static_cast<int>(keys[14].y + 0.2 * span)};
    box[0] = box[0] < 0 ? 0 : box[0], box[1] = box[1] < 0 ? 0 : box[1];
    // Limited to the even size because ToFrame cuts the odd column and row, and SideBySide must
    // not read past them.
    box[2] = box[2] > (photo.width & ~1) ? (photo.width & ~1) : box[2];
    box[3] = box[3] > (photo.height & ~1) ? (photo.height & ~1) : box[3];
    const int zoom = box[2] - box[0] < 300 ? 2 : 1;
    for (uint32_t format : {QSVL_FMT_NV21, QSVL_FMT_I420, QSVL_FMT_YUYV, QSVL_FMT_BGR888}) {
      const Frame original = ToFrame(photo, format);
      // Taken from the converted frame, not from the photo, so conversion losses show on both
      // sides and only the effect differs.
      const Picture before = ToPicture(original);
      for (int effect = 0; effect <= 5; ++effect) {
        for (int mode = 1; mode <= 2; ++mode) {
          // Mode 1 runs on NV21 only. With six effects and two levels that makes 24 pictures for
          // NV21 and 12 for each other layout, 60 per photo.
          if (format != QSVL_FMT_NV21 && mode == 1) continue;
          for (int level : {30, 100}) {
            Frame frame = original;
            // The copied view still leads into the original's bytes. Applying each plane's offset
            // to the copy's buffer redirects it; without this the effect would change `original`
            // and spoil the runs after it.
            frame.view.ppu8Plane[0] = frame.bytes.data() + (original.view.ppu8Plane[0] - original.bytes.data());
            for (int i = 1; i < 3; ++i) {
              // Layouts with fewer planes leave the later pointers null, and those must stay null.
              if (original.view.ppu8Plane[i] != nullptr) {
                frame.view.ppu8Plane[i] = frame.bytes.data() + (original.view.ppu8Plane[i] - original.bytes.data());
              }
            }
            const int32_t result = Apply(&frame, effect, mode, level, 1, points);
            char name[256];
            // The layout's code is part of the name, so the same effect and level in two layouts
            // do not overwrite each other.
            std::snprintf(name, sizeof(name), "%s/%s_%03x_m%d_%s_%d.png", dir.c_str(), stem.c_str(), format, mode,
                          kEffectNames[effect], level);
            if (result != 0) {
              std::fprintf(stderr, "%s: result %d\n", name, result);
              continue;
            }
            Save(name, SideBySide(before, ToPicture(frame), box, zoom));
          }
        }
      }
    }
    // A grid with the photo's face: every effect at level 100 on NV21 in both modes.
    const Picture grid = Grid(photo.width & ~1, photo.height & ~1);
    const Frame original = ToFrame(grid, QSVL_FMT_NV21);
    // Effect 0 bends eyes and contour in one picture, so the two need no grids of their own here;
    // 3 and 4 are the smile and the cheek.
    for (int effect : {0, 3, 4}) {
      for (int mode = 1; mode <= 2; ++mode) {
        Frame frame = original;
        frame.view.ppu8Plane[0] = frame.bytes.data();
        // NV21 has two planes, so redirecting these two is enough for the copy to stand on its
        // own.
        frame.view.ppu8Plane[1] = frame.bytes.data() + (original.view.ppu8Plane[1] - original.bytes.data());
        Apply(&frame, effect, mode, 100, 1, points);
        char name[256];
        std::snprintf(name, sizeof(name), "%s/%s_grid_m%d_%s.png", dir.c_str(), stem.c_str(), mode,
                      kEffectNames[effect]);
        Save(name, SideBySide(ToPicture(original), ToPicture(frame), box, zoom));
      }
    }
  }
  return 0;
}
