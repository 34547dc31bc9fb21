/*
 * Turns fuzzer input into test images and matching face coordinates. A geometry is drawn first,
 * then the portrait is resampled pixel by pixel into planes of the chosen layout, and face points
 * go through the same crop so that they land on the painted face. Plane sizing and pixel writing
 * are separate switches over the layout and must agree, or writes would leave the buffers. A
 * frame's image holds raw pointers into the plane buffers beside it, so a duplicate has to be
 * re-pointed. Exhausted input settles on the plain case: first layout, natural size, whole
 * portrait, points untouched.
 */
#include "fuzz/support/frames.h"

#include <algorithm>
#include <climits>

#include "tools/common/nv21_frame.h"

namespace portiva::fuzz {
namespace {

struct Rgb {
  int32_t r, g, b;
};

uint8_t Luma(Rgb c) { return tools::LumaOf(c.r, c.g, c.b); }
uint8_t ChromaU(Rgb c) { return tools::ChromaUOf(c.r, c.g, c.b); }
uint8_t ChromaV(Rgb c) { return tools::ChromaVOf(c.r, c.g, c.b); }

// Bytes of each row and rows of each plane; 0 rows for an unused plane.
struct PlaneShape {
  // Payload only; padding is added when the frame is rendered.
  int32_t row_bytes[4] = {};
  int32_t rows[4] = {};
};

PlaneShape ShapeOf(Layout layout, int32_t w, int32_t h) {
  PlaneShape s;
  // Halves round up so that an odd last column or row still gets a chroma sample: width 5 gives
  // half_w 3 and even_w 6. An interleaved chroma row needs those 6 bytes, as the pair for x 4
  // fills bytes 4 and 5.
  const int32_t half_w = (w + 1) / 2;
  const int32_t half_h = (h + 1) / 2;
  const int32_t even_w = 2 * half_w;
  auto set = [&s](int k, int32_t bytes, int32_t rows) {
    s.row_bytes[k] = bytes;
    s.rows[k] = rows;
  };
  switch (layout) {
    case Layout::kNv21:
    case Layout::kNv12:
      set(0, w, h);
      set(1, even_w, half_h);
      break;
    case Layout::kLp422:
      set(0, w, h);
      set(1, even_w, h);
      break;
    case Layout::kI420:
    case Layout::kYv12:
      set(0, w, h);
      set(1, half_w, half_h);
      set(2, half_w, half_h);
      break;
    case Layout::kI422:
      set(0, w, h);
      set(1, half_w, h);
      set(2, half_w, h);
      break;
    case Layout::kYuv444:
      set(0, w, h);
      set(1, w, h);
      set(2, w, h);
      break;
    // Two pixels share four bytes, so an odd width is paid for as a full pair: width 5 takes 12
    // bytes.
    case Layout::kYuyv:
    case Layout::kUyvy:
    case Layout::kY1vy0u:
      set(0, 2 * even_w, h);
      break;
    // Eight pixels share 16 bytes, and a partial group takes full room: width 9 rounds up to 16
    // pixels, 32 bytes.
    case Layout::kY8u4v4:
      set(0, 2 * ((w + 7) & ~7), h);
      break;
    case Layout::kYuvPacked:
    case Layout::kRgb888:
    case Layout::kBgr888:
      set(0, 3 * w, h);
      break;
    case Layout::kGray:
      set(0, w, h);
      break;
    case Layout::kRgb565:
    case Layout::kBgr565:
      set(0, 2 * w, h);
      break;
    case Layout::kRgba8888:
    case Layout::kBgra8888:
      set(0, 4 * w, h);
      break;
  }
  return s;
}

// Nearest-neighbour lookup at the centre of the target pixel: with a crop 8 wide and a frame 4
// wide, x 1 reads column (8 + 4) / 4 = 3 of the crop. Positions outside the portrait are clamped,
// so its edge pixels repeat there.
Rgb Sample(const tools::Picture& p, const Crop& crop, int32_t w, int32_t h, int32_t x, int32_t y) {
  const int64_t sx = crop.x + (int64_t{x} * crop.width + crop.width / 2) / w;
  const int64_t sy = crop.y + (int64_t{y} * crop.height + crop.height / 2) / h;
  const int32_t cx = static_cast<int32_t>(std::clamp<int64_t>(sx, 0, p.width - 1));
  const int32_t cy = static_cast<int32_t>(std::clamp<int64_t>(sy, 0, p.height - 1));
  const uint8_t* px = p.Row(cy) + 3 * cx;
  return {px[0], px[1], px[2]};
}

void Put565(uint8_t* out, int32_t high, int32_t green, int32_t low) {
  // Keeps the top 5, 6 and 5 bits and stores the low byte first: high 255 with the others 0 makes
  // 0xF800, written as 00 F8.
  const uint32_t word = ((high >> 3) << 11) | ((green >> 2) << 5) | (low >> 3);
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
}

// One pixel into its layout. Chroma of subsampled layouts comes from the top-left pixel of its cell.
void Put(Frame& f, Layout layout, int32_t x, int32_t y, Rgb c) {
  uint8_t* const* plane = f.image.ppu8Plane;
  const int32_t* pitch = f.image.pi32Pitch;
  uint8_t* row0 = plane[0] + static_cast<int64_t>(y) * pitch[0];
  const uint8_t luma = Luma(c);
  const uint8_t u = ChromaU(c);
  const uint8_t v = ChromaV(c);
  // Chroma is written only at the origin of its cell, so the other pixels leave it alone. 4:2:2
  // layouts test x alone, as each of their rows has its own chroma.
  const bool cell_origin_x = x % 2 == 0;
  const bool cell_origin = cell_origin_x && y % 2 == 0;
  switch (layout) {
    case Layout::kNv21:
    case Layout::kNv12:
    case Layout::kLp422: {
      row0[x] = luma;
      const bool origin = layout == Layout::kLp422 ? cell_origin_x : cell_origin;
      if (origin) {
        const int32_t row = layout == Layout::kLp422 ? y : y / 2;
        // Adding x itself is right because x is even here: pair number x / 2 times two bytes.
        uint8_t* pair = plane[1] + static_cast<int64_t>(row) * pitch[1] + x;
        pair[0] = layout == Layout::kNv21 ? v : u;
        pair[1] = layout == Layout::kNv21 ? u : v;
      }
      break;
    }
    case Layout::kI420:
    case Layout::kYv12:
    case Layout::kI422: {
      row0[x] = luma;
      const bool origin = layout == Layout::kI422 ? cell_origin_x : cell_origin;
      if (origin) {
        const int32_t row = layout == Layout::kI422 ? y : y / 2;
        // YV12 stores V before U, so U goes to plane 2 and V to plane 1; 3 - first names the other
        // plane.
        const int first = layout == Layout::kYv12 ? 2 : 1;
        plane[first][static_cast<int64_t>(row) * pitch[first] + x / 2] = u;
        plane[3 - first][static_cast<int64_t>(row) * pitch[3 - first] + x / 2] = v;
      }
      break;
    }
    case Layout::kYuv444:
      row0[x] = luma;
      plane[1][static_cast<int64_t>(y) * pitch[1] + x] = u;
      plane[2][static_cast<int64_t>(y) * pitch[2] + x] = v;
      break;
    case Layout::kYuyv:
    case Layout::kUyvy:
    case Layout::kY1vy0u: {
      // The group covers an even pixel and its right neighbour. Both write their own luma, but
      // only the even one writes the shared chroma.
      uint8_t* group = row0 + 4 * (x / 2);
      const int second = x % 2;
      if (layout == Layout::kYuyv) {
        group[2 * second] = luma;
        if (!second) group[1] = u, group[3] = v;
      } else if (layout == Layout::kUyvy) {
        group[1 + 2 * second] = luma;
        if (!second) group[0] = u, group[2] = v;
      } else {
        // Byte order V-centred: the second pixel's luma comes first, then V, the first pixel's
        // luma and U.
        group[second ? 0 : 2] = luma;
        if (!second) group[1] = v, group[3] = u;
      }
      break;
    }
    case Layout::kY8u4v4: {
      // A group is 8 luma bytes, 4 U and 4 V. For x 10 it starts at byte 16: luma goes to 18, U to
      // 25 and V to 29.
      uint8_t* group = row0 + 16 * (x / 8);
      group[x % 8] = luma;
      if (cell_origin_x) group[8 + (x % 8) / 2] = u, group[12 + (x % 8) / 2] = v;
      break;
    }
    case Layout::kYuvPacked:
      row0[3 * x] = luma, row0[3 * x + 1] = u, row0[3 * x + 2] = v;
      break;
    case Layout::kGray:
      row0[x] = luma;
      break;
    case Layout::kRgb565:
      Put565(row0 + 2 * x, c.r, c.g, c.b);
      break;
    case Layout::kBgr565:
      Put565(row0 + 2 * x, c.b, c.g, c.r);
      break;
    case Layout::kRgb888:  // B, G, R in memory
      row0[3 * x] = static_cast<uint8_t>(c.b), row0[3 * x + 1] = static_cast<uint8_t>(c.g);
      row0[3 * x + 2] = static_cast<uint8_t>(c.r);
      break;
    case Layout::kBgr888:  // R, G, B in memory
      row0[3 * x] = static_cast<uint8_t>(c.r), row0[3 * x + 1] = static_cast<uint8_t>(c.g);
      row0[3 * x + 2] = static_cast<uint8_t>(c.b);
      break;
    case Layout::kRgba8888:  // A, B, G, R
      row0[4 * x] = 255, row0[4 * x + 1] = static_cast<uint8_t>(c.b);
      row0[4 * x + 2] = static_cast<uint8_t>(c.g), row0[4 * x + 3] = static_cast<uint8_t>(c.r);
      break;
    case Layout::kBgra8888:  // B, G, R, A
      row0[4 * x] = static_cast<uint8_t>(c.b), row0[4 * x + 1] = static_cast<uint8_t>(c.g);
      row0[4 * x + 2] = static_cast<uint8_t>(c.r), row0[4 * x + 3] = 255;
      break;
  }
}

}  // namespace

uint32_t HostCode(Layout layout) {
  switch (layout) {
    case Layout::kNv21:
      return QSVL_FMT_NV21;
    case Layout::kNv12:
      return QSVL_FMT_NV12;
    case Layout::kI420:
      return QSVL_FMT_I420;
    case Layout::kYv12:
      return QSVL_FMT_YV12;
    case Layout::kI422:
      return QSVL_FMT_I422H;
    case Layout::kLp422:
      return QSVL_FMT_LPI422H;
    case Layout::kYuv444:
      return QSVL_FMT_YUV444PLANAR;
    case Layout::kYuyv:
      return QSVL_FMT_YUYV;
    case Layout::kUyvy:
      return QSVL_FMT_UYVY;
    case Layout::kY1vy0u:
      return QSVL_FMT_Y1VY0U;
    case Layout::kYuvPacked:
      return QSVL_FMT_YUV;
    case Layout::kY8u4v4:
      return QSVL_FMT_Y8U4V4;
    case Layout::kGray:
      return QSVL_FMT_GRAY;
    case Layout::kRgb565:
      return QSVL_FMT_RGB565;
    case Layout::kBgr565:
      return QSVL_FMT_BGR565;
    case Layout::kRgb888:
      return QSVL_FMT_RGB888;
    case Layout::kBgr888:
      return QSVL_FMT_BGR888;
    case Layout::kRgba8888:
      return QSVL_FMT_RGBA8888;
    case Layout::kBgra8888:
      return QSVL_FMT_BGRA8888;
  }
  // Reached only by a value outside the layouts above, as each case returns.
  return 0;
}

Geometry DrawGeometry(FuzzedDataProvider& in, std::span<const Layout> layouts, int32_t max_side, int32_t natural_side,
                      const tools::Picture& portrait) {
  Geometry g;
  // The list must not be empty, since size() - 1 would wrap. The order of draws from here on is
  // part of what an input means: changing it makes stored inputs produce other frames.
  g.layout = layouts[in.ConsumeIntegralInRange<size_t>(0, layouts.size() - 1)];
  const int32_t pw = portrait.width;
  const int32_t ph = portrait.height;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {  // the natural size, kept even
      const int32_t long_side = std::max(pw, ph);
      // Scales the longer side to natural_side: a 300 by 400 portrait at 360 becomes 270 by 360.
      // The minimum of 2 keeps a very narrow portrait from rounding down to 0.
      g.width = std::max(2, pw * natural_side / long_side) & ~1;
      g.height = std::max(2, ph * natural_side / long_side) & ~1;
      break;
    }
    case 1:
      g.width = in.ConsumeIntegralInRange(1, max_side);
      g.height = in.ConsumeIntegralInRange(1, max_side);
      break;
    case 2:  // tiny
      g.width = in.ConsumeIntegralInRange(1, 9);
      g.height = in.ConsumeIntegralInRange(1, 9);
      break;
    default:  // odd
      // The cap matters at the top: with max_side 480 a draw of 240 makes 481 and is cut to 480,
      // the one even result.
      g.width = std::min(max_side, 2 * in.ConsumeIntegralInRange(0, max_side / 2) + 1);
      g.height = std::min(max_side, 2 * in.ConsumeIntegralInRange(0, max_side / 2) + 1);
      break;
  }
  if (in.ConsumeBool()) {
    // Unequal pitches: each plane its own padding.
    for (int32_t& pad : g.pad) pad = in.ConsumeIntegralInRange(0, 67);
  }
  g.crop = {0, 0, pw, ph};
  if (in.ConsumeBool()) {
    // A window of a quarter to four times the portrait, anywhere from well left of it to well right.
    const int32_t percent = in.ConsumeIntegralInRange(25, 400);
    // At least 1, because point mapping divides by the crop size. At the lowest x the window lies
    // wholly left of the portrait and shows only its repeated edge column.
    g.crop.width = std::max(1, pw * percent / 100);
    g.crop.height = std::max(1, ph * percent / 100);
    g.crop.x = in.ConsumeIntegralInRange(-g.crop.width, pw);
    g.crop.y = in.ConsumeIntegralInRange(-g.crop.height, ph);
  }
  return g;
}

Frame Render(const Geometry& g, const tools::Picture& portrait) {
  Frame f;
  const PlaneShape shape = ShapeOf(g.layout, g.width, g.height);
  f.image.u32Format = HostCode(g.layout);
  f.image.i32Width = g.width;
  f.image.i32Height = g.height;
  for (int k = 0; k < 4; ++k) {
    if (shape.rows[k] == 0) continue;
    const int32_t pitch = shape.row_bytes[k] + g.pad[k];
    // The fill gives padding and chroma or luma slots without a pixel a fixed value, so output
    // does not depend on stale memory. The last row has its padding too.
    f.planes[k].assign(static_cast<size_t>(pitch) * shape.rows[k], 0x5A);
    f.image.ppu8Plane[k] = f.planes[k].data();
    f.image.pi32Pitch[k] = pitch;
  }
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) Put(f, g.layout, x, y, Sample(portrait, g.crop, g.width, g.height, x, y));
  }
  return f;
}

Frame Clone(const Frame& frame) {
  Frame copy;
  // Brings format, size and pitches, but also the source's plane pointers, which the loop replaces
  // for each plane that has a buffer. A frame that only borrows its planes would still share them
  // after cloning.
  copy.image = frame.image;
  for (int k = 0; k < 4; ++k) {
    copy.planes[k] = frame.planes[k];
    if (!copy.planes[k].empty()) copy.image.ppu8Plane[k] = copy.planes[k].data();
  }
  return copy;
}

void MapPoints(const Geometry& g, const int32_t* in, int32_t count, int32_t* out) {
  for (int32_t k = 0; k < count; ++k) {
    // The inverse of the sampling step: with a crop at 100, 200 wide, and a frame 50 wide, x 140
    // maps to 40 * 50 / 200 = 10 and x 60 to -10. Results outside the frame are kept.
    out[2 * k] = static_cast<int32_t>((int64_t{in[2 * k]} - g.crop.x) * g.width / g.crop.width);
    out[2 * k + 1] = static_cast<int32_t>((int64_t{in[2 * k + 1]} - g.crop.y) * g.height / g.crop.height);
  }
}

void MapRect(const Geometry& g, const int32_t in[4], int32_t out[4]) { MapPoints(g, in, 2, out); }

void Perturb(FuzzedDataProvider& in, int32_t* points, int32_t count, int32_t width, int32_t height) {
  // The count is in x, y pairs. An exhausted input draws 0 below and leaves the points as they
  // are.
  if (count < 1) return;
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      return;
    case 1: {  // jitter by up to a tenth of the frame
      // A 270 by 360 frame allows 36 pixels either way; x and y of each point move independently.
      const int32_t reach = std::max(1, std::max(width, height) / 10);
      for (int32_t k = 0; k < 2 * count; ++k) points[k] += in.ConsumeIntegralInRange(-reach, reach);
      return;
    }
    case 2:  // collapsed onto the first point
      for (int32_t k = 1; k < count; ++k) points[2 * k] = points[0], points[2 * k + 1] = points[1];
      return;
    case 3:  // collapsed onto a horizontal line
      for (int32_t k = 1; k < count; ++k) points[2 * k + 1] = points[1];
      return;
    case 4:  // mirrored: the outline's order runs the wrong way round
      for (int32_t k = 0; k < count; ++k) points[2 * k] = width - 1 - points[2 * k];
      return;
    case 5: {  // the whole face shifted past an edge
      // One offset for all points keeps the shape; up to two frame sizes can take it wholly
      // outside.
      const int32_t dx = in.ConsumeIntegralInRange(-2 * width, 2 * width);
      const int32_t dy = in.ConsumeIntegralInRange(-2 * height, 2 * height);
      for (int32_t k = 0; k < count; ++k) points[2 * k] += dx, points[2 * k + 1] += dy;
      return;
    }
    default:  // a few points wild
      while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
        // Picks a single coordinate, so x can go wild while its y stays. Each edit uses up input,
        // which bounds the loop.
        const int32_t k = in.ConsumeIntegralInRange(0, 2 * count - 1);
        points[k] = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange(-4096, 4096);
      }
      return;
  }
}

int32_t DrawLevel(FuzzedDataProvider& in) {
  // Five of the eight values stay within 0 to 100; the others give 60, any integer, or a moderate
  // overshoot. Exhausted input draws 0 and so returns 60.
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return 60;
    case 1:
      return in.ConsumeIntegral<int32_t>();
    case 2:
      return in.ConsumeIntegralInRange(-200, 300);
    default:
      return in.ConsumeIntegralInRange(0, 100);
  }
}

}  // namespace portiva::fuzz
