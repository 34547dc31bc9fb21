// Turned and composed pictures for the detection measures.
#include "composed_pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace portiva::evaluate {
namespace {

using tools::Picture;

// Bilinear sample of channel c, 128 outside the picture.
double Sample(const Picture& p, double x, double y, int c) {
  // Floor rather than a plain cast keeps positions left of or above the picture out: -0.3 floors
  // to -1 and is rejected below, where a cast would give 0.
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  // Both neighbours must exist, so the last column itself already counts as outside: at width 100,
  // x = 98.9 is sampled but x = 99 gives 128.
  if (x0 < 0 || y0 < 0 || x0 + 1 >= p.width || y0 + 1 >= p.height) return 128;
  const double fx = x - x0;
  const double fy = y - y0;
  const auto at = [&](int xx, int yy) { return static_cast<double>(p.Row(yy)[3 * xx + c]); };
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// The side of the square canvas that holds a picture of width x height at any turn.
int TurnedSide(int width, int height) { return static_cast<int>(std::ceil(std::hypot(width, height))) & ~1; }

}  // namespace

// Walks the canvas and looks up the source position of each pixel, so the turned picture has no
// holes. The nose must hold its position in `in` on entry; RotatePoint moves it the opposite way,
// from source to canvas, and both rely on TurnedSide for the same centre.
Picture Rotate(const Picture& in, double degrees, double* noseX, double* noseY) {
  const double t = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const int side = TurnedSide(in.width, in.height);
  Picture out;
  out.width = side;
  out.height = side;
  out.channels = 3;
  out.samples.assign(static_cast<size_t>(side) * side * 3, 128);
  const double icx = in.width / 2.0;
  const double icy = in.height / 2.0;
  const double ocx = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Counter-clockwise on screen (y down): a source offset (u, v) lands at (u c + v s, -u s + v c).
      const double dx = x + 0.5 - ocx;
      const double dy = y + 0.5 - ocx;
      // The inverse of the turn; 0.5 is added to work at pixel centres and taken off again for
      // Sample. A 640 x 480 picture gets a side of 800, so at 0 degrees column 80 gives -319.5 +
      // 320 - 0.5 = 0, the first source column.
      const double u = dx * c - dy * s + icx - 0.5;
      const double v = dx * s + dy * c + icy - 0.5;
      for (int k = 0; k < 3; ++k) out.Row(y)[3 * x + k] = static_cast<uint8_t>(std::lround(Sample(in, u, v, k)));
    }
  }
  RotatePoint(in.width, in.height, degrees, noseX, noseY);
  return out;
}

void RotatePoint(int width, int height, double degrees, double* x, double* y) {
  const double t = degrees * std::numbers::pi / 180.0;
  // Both offsets are taken before either output is written, because x and y are overwritten in
  // place. For 640 x 480 turned by 90 degrees, the top centre (320, 0) has offsets (0, -240) and
  // lands at (160, 400), on the left.
  const double u = *x - width / 2.0;
  const double v = *y - height / 2.0;
  const double centre = TurnedSide(width, height) / 2.0;
  *x = u * std::cos(t) + v * std::sin(t) + centre;
  *y = -u * std::sin(t) + v * std::cos(t) + centre;
}

Picture Greyed(const Picture& rgb) {
  const Picture grey = tools::ToGray(rgb);
  Picture out;
  out.width = grey.width;
  out.height = grey.height;
  out.channels = 3;
  out.samples.resize(grey.samples.size() * 3);
  for (size_t i = 0; i < grey.samples.size(); ++i) {
    out.samples[3 * i] = out.samples[3 * i + 1] = out.samples[3 * i + 2] = grey.samples[i];
  }
  return out;
}

// The seed fixes three draws in this order: framing, x, y. Another draw ahead of them would move
// the placements of existing seeds. `turn` must be 0 to 3, and where->room is left untouched.
Picture PlaceFace(const Picture& room, const Picture& face, const LabelledFace& label, int turn, uint64_t seed,
                  Placement* where, const Stage& stage) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Picture frame = tools::Stretched(room, stage.width, stage.height);
  // Drawn evenly in the logarithm, so minFraming must be above 0. With 88 to 240, a draw of 0.5
  // gives about 145, not the arithmetic middle of 164.
  double framing =
      std::exp(std::log(stage.minFraming) + (std::log(stage.maxFraming) - std::log(stage.minFraming)) * unit(random));
  double k = framing / label.framing;
  const bool swap = turn % 2 == 1;
  const double fitW = (swap ? face.height : face.width) * k;
  const double fitH = (swap ? face.width : face.height) * k;
  // Leaves 4 pixels free on each side. A patch of 600 x 800 on a 640 x 480 stage shrinks by 472 /
  // 800 = 0.59; the framing shrinks with it and may end below minFraming.
  const double shrink = std::min({1.0, (stage.width - 8) / fitW, (stage.height - 8) / fitH});
  k *= shrink;
  framing *= shrink;
  const double pw = (swap ? face.height : face.width) * k;
  const double ph = (swap ? face.width : face.height) * k;
  const double ox = 4 + (stage.width - 8 - pw) * unit(random);
  const double oy = 4 + (stage.height - 8 - ph) * unit(random);
  // Patch pixel (px, py) -> face picture position, for each quarter turn counter-clockwise.
  const auto toFace = [&](double px, double py, double* fx, double* fy) {
    // These cases and the nose's switch below are inverses of each other and have to change
    // together. Here 3 is the default, while there the default is 0.
    switch (turn) {
      case 0:
        *fx = px / k;
        *fy = py / k;
        break;
      case 1:  // the face's top at the patch's left: patch (px, py) shows face (w - py, px)
        *fx = face.width - py / k;
        *fy = px / k;
        break;
      case 2:
        *fx = face.width - px / k;
        *fy = face.height - py / k;
        break;
      default:  // the top at the right
        *fx = py / k;
        *fy = face.height - px / k;
        break;
    }
  };
  const double feather = std::max(2.0, 0.06 * std::min(pw, ph));
  for (int y = static_cast<int>(oy); y < std::min<int>(stage.height, static_cast<int>(oy + ph) + 1); ++y) {
    for (int x = static_cast<int>(ox); x < std::min<int>(stage.width, static_cast<int>(ox + pw) + 1); ++x) {
      const double px = x + 0.5 - ox;
      const double py = y + 0.5 - oy;
      // Distance to the nearest patch side. With a feather of 12, a pixel centre 3 pixels in gets
      // alpha 0.25; centres on or beyond the side keep the room.
      const double edge = std::min({px, py, pw - px, ph - py});
      if (edge <= 0) continue;
      const double alpha = std::min(1.0, edge / feather);
      double fx = 0, fy = 0;
      toFace(px, py, &fx, &fy);
      // Stops just short of the last column, since Sample would answer 128 there and blend a grey
      // rim into the frame. A width of 300 clamps to 298.999, whose neighbours are 298 and 299.
      fx = std::clamp(fx - 0.5, 0.0, face.width - 1.001);
      fy = std::clamp(fy - 0.5, 0.0, face.height - 1.001);
      uint8_t* pixel = frame.Row(y) + 3 * x;
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<uint8_t>(std::lround(pixel[c] * (1 - alpha) + Sample(face, fx, fy, c) * alpha));
      }
    }
  }
  // The nose, from face picture to frame.
  const double nx = label.noseX * k;
  const double ny = label.noseY * k;
  // The scaled sides before the turn, unlike pw and ph, which are already swapped for odd turns.
  const double fw = face.width * k;
  const double fh = face.height * k;
  double px = nx, py = ny;
  switch (turn) {
    case 1:
      px = ny;
      py = fw - nx;
      break;
    case 2:
      px = fw - nx;
      py = fh - ny;
      break;
    case 3:
      px = fh - ny;
      py = nx;
      break;
    default:
      break;
  }
  where->turn = turn;
  where->framing = framing;
  where->noseX = ox + px;
  where->noseY = oy + py;
  return frame;
}

}  // namespace portiva::evaluate
