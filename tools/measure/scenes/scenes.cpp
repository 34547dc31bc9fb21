/*
 * Builds synthetic NV21 pictures, converts them to other pixel layouts, and opens an engine to run
 * them through. PortraitScene paints a background over the whole frame, then pastes resampled
 * portraits on top, one grid cell at a time, so the background must come first. Relayout reads a
 * finished NV21 frame into freshly allocated planes, and View lends those planes out as raw
 * pointers. Arithmetic stays in integers throughout, and no state is kept between calls.
 */
#include "tools/measure/scenes/scenes.h"

#include <algorithm>

namespace portiva::tools {
namespace {

uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A triangle wave of period 2 * half, from 0 to half.
int Triangle(int t, int half) {
  // t must not be negative, since % keeps its sign. With half 137, t = 200 is past the peak and
  // gives 274 - 200 = 74.
  const int phase = t % (2 * half);
  return phase < half ? phase : 2 * half - phase;
}

uint32_t Hash(uint32_t x, uint32_t y) {
  // Unsigned overflow wraps by definition, so the grain is the same on every machine.
  uint32_t h = x * 0x9E3779B1U ^ (y + 0x7F4A7C15U) * 0x85EBCA77U;
  h ^= h >> 15;
  h *= 0x2C1B3C6DU;
  return h ^ (h >> 12);
}

// Broad soft bands with a little grain: texture for the detector to reject and the effects to leave alone.
void FillBackground(Nv21Frame& frame) {
  uint8_t* vu = frame.bytes.data() + static_cast<size_t>(frame.width) * frame.height;
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* luma = frame.bytes.data() + static_cast<size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      // The sum runs from 70 to 70 + 52 + 45 + 7 = 174, so the clamp never bites here. Adding x /
      // 3 to y slants the second set of bands.
      luma[x] = Clamp255(70 + Triangle(x, 211) / 4 + Triangle(y + x / 3, 137) / 3 + static_cast<int>(Hash(x, y) & 7));
    }
  }
  for (int y = 0; y < frame.height / 2; ++y) {
    uint8_t* row = vu + static_cast<size_t>(y) * frame.width;
    for (int x = 0; x < frame.width / 2; ++x) {
      // V comes first in an NV21 pair. V drifts across columns from 120 to 128, U down rows from
      // 136 to 128.
      row[2 * x] = Clamp255(120 + Triangle(x, 173) / 20);
      row[2 * x + 1] = Clamp255(136 - Triangle(y, 97) / 12);
    }
  }
}

// One R, G, B pixel of the picture at (x, y) in Q8 source coordinates, bilinear, clamped to its edge.
void Sample(const Picture& p, int x_q8, int y_q8, int rgb[3]) {
  const int x0 = std::clamp(x_q8 >> 8, 0, p.width - 1), y0 = std::clamp(y_q8 >> 8, 0, p.height - 1);
  // On the last column or row both neighbours are the same pixel, so the fraction has no effect
  // there and nothing is read past the edge.
  const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
  const int fx = x_q8 & 255, fy = y_q8 & 255;
  const uint8_t* a = p.Row(y0);
  const uint8_t* b = p.Row(y1);
  for (int c = 0; c < 3; ++c) {
    const int top = a[3 * x0 + c] * (256 - fx) + a[3 * x1 + c] * fx;
    const int bottom = b[3 * x0 + c] * (256 - fx) + b[3 * x1 + c] * fx;
    // The weights sum to 256 * 256, hence the shift by 16; adding 1 << 15 rounds to nearest.
    rgb[c] = (top * (256 - fy) + bottom * fy + (1 << 15)) >> 16;
  }
}

struct Cell {
  int left, top, right, bottom;
};

// The portrait scaled by scale_q8 / 256, its face at the cell's centre, cut to the cell.
void PlacePortrait(const Picture& portrait, int scale_q8, Cell cell, Nv21Frame& frame) {
  const int w = portrait.width * scale_q8 / 256, h = portrait.height * scale_q8 / 256;
  // An even origin keeps the chroma grid in step with the copy. For a cell 0 to 1920 wide at scale
  // 512, left is 960 - 524 = 436. It may be negative when the copy outgrows its cell.
  const int left = ((cell.left + cell.right) / 2 - kPortraitFaceX * scale_q8 / 256) & ~1;
  const int top = ((cell.top + cell.bottom) / 2 - kPortraitFaceY * scale_q8 / 256) & ~1;
  // If copy and cell do not overlap, the range is empty and the loops draw nothing.
  const int x_from = std::max(left, cell.left), x_to = std::min(left + w, cell.right);
  const int y_from = std::max(top, cell.top), y_to = std::min(top + h, cell.bottom);
  uint8_t* vu = frame.bytes.data() + static_cast<size_t>(frame.width) * frame.height;
  for (int y = y_from; y < y_to; ++y) {
    uint8_t* luma = frame.bytes.data() + static_cast<size_t>(y) * frame.width;
    for (int x = x_from; x < x_to; ++x) {
      int rgb[3];
      // Dividing by scale_q8 / 256 undoes the scaling and another 256 makes it Q8: at scale 512,
      // offset 3 gives 384, or 1.5 source pixels. The int product needs offsets below 32768.
      Sample(portrait, (x - left) * 65536 / scale_q8, (y - top) * 65536 / scale_q8, rgb);
      luma[x] = LumaOf(rgb[0], rgb[1], rgb[2]);
      // Chroma is taken from the top left pixel of each 2x2 block, not averaged. As x is even
      // here, it is also the byte offset of the pair.
      if (((x | y) & 1) == 0) {
        uint8_t* pair = vu + static_cast<size_t>(y / 2) * frame.width + x;
        pair[0] = ChromaVOf(rgb[0], rgb[1], rgb[2]);
        pair[1] = ChromaUOf(rgb[0], rgb[1], rgb[2]);
      }
    }
  }
}

}  // namespace

// The view points into this frame's vectors, so it is good only while the frame lives and its
// planes are not resized. Unused planes become null.
QSVL_OFFSCREEN Frame::View() {
  QSVL_OFFSCREEN view{};
  view.u32Format = format;
  view.i32Width = width;
  view.i32Height = height;
  for (int k = 0; k < 3; ++k) {
    view.ppu8Plane[k] = planes[k].empty() ? nullptr : planes[k].data();
    view.pi32Pitch[k] = pitches[k];
  }
  return view;
}

Frame Relayout(const Nv21Frame& nv21, uint32_t format) {
  const int w = nv21.width, h = nv21.height;
  const uint8_t* luma = nv21.bytes.data();
  const uint8_t* vu = luma + static_cast<size_t>(w) * h;
  // The chroma pair that covers pixel (x, y).
  const auto v_at = [&](int x, int y) { return vu[static_cast<size_t>(y / 2) * w + (x & ~1)]; };
  const auto u_at = [&](int x, int y) { return vu[static_cast<size_t>(y / 2) * w + (x & ~1) + 1]; };
  Frame out;
  out.format = format;
  out.width = w;
  out.height = h;
  // Plane k of `rows` rows of `pitch` bytes, byte (x, y) set by fill(x, y).
  const auto plane = [&](int k, int pitch, int rows, auto fill) {
    out.pitches[k] = pitch;
    out.planes[k].resize(static_cast<size_t>(pitch) * rows);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < pitch; ++x) out.planes[k][static_cast<size_t>(y) * pitch + x] = fill(x, y);
    }
  };
  const auto y_at = [&](int x, int y) { return luma[static_cast<size_t>(y) * w + x]; };
  switch (format) {
    case QSVL_FMT_NV21:
    case QSVL_FMT_NV12: {
      const int first = format == QSVL_FMT_NV21 ? 0 : 1;
      plane(0, w, h, y_at);
      // XOR with 1 swaps the bytes of each pair, 0 with 1 and 2 with 3, turning VU into UV; XOR
      // with 0 copies them.
      plane(1, w, h / 2, [&](int x, int y) { return vu[static_cast<size_t>(y) * w + (x ^ first)]; });
      break;
    }
    case QSVL_FMT_I420:
      plane(0, w, h, y_at);
      plane(1, w / 2, h / 2, [&](int x, int y) { return u_at(2 * x, 2 * y); });
      plane(2, w / 2, h / 2, [&](int x, int y) { return v_at(2 * x, 2 * y); });
      break;
    case QSVL_FMT_I422H:
      plane(0, w, h, y_at);
      // y is passed unhalved, so chroma rows 0 and 1 both read NV21 chroma row 0.
      plane(1, w / 2, h, [&](int x, int y) { return u_at(2 * x, y); });
      plane(2, w / 2, h, [&](int x, int y) { return v_at(2 * x, y); });
      break;
    case QSVL_FMT_YUV444PLANAR:
      plane(0, w, h, y_at);
      plane(1, w, h, u_at);
      plane(2, w, h, v_at);
      break;
    case QSVL_FMT_LPI422H:
      plane(0, w, h, y_at);
      plane(1, w, h, [&](int x, int y) { return (x & 1) ? v_at(x, y) : u_at(x, y); });
      break;
    case QSVL_FMT_YUYV:
      // Bytes run Y, U, Y, V for two pixels. Byte 7 belongs to pixel 3 and takes the V shared by
      // pixels 2 and 3.
      plane(0, 2 * w, h, [&](int x, int y) {
        const int pixel = x / 2;
        if ((x & 1) == 0) return y_at(pixel, y);
        return (x & 3) == 1 ? u_at(pixel, y) : v_at(pixel, y);
      });
      break;
    case QSVL_FMT_Y1VY0U:
      plane(0, 2 * w, h, [&](int x, int y) {
        // Left pixel of the pair held in this group of four bytes: x = 6 gives 2.
        const int pair = x / 4 * 2;
        switch (x & 3) {
          case 0:
            return y_at(pair + 1, y);
          case 1:
            return v_at(pair, y);
          case 2:
            return y_at(pair, y);
          default:
            return u_at(pair, y);
        }
      });
      break;
    default:
      // Format 0 with empty planes tells the caller that the layout is not supported.
      out.format = 0;
      break;
  }
  return out;
}

Nv21Frame PortraitScene(const Picture& portrait, int width, int height, int faces, int face_width) {
  Nv21Frame frame(width & ~1, height & ~1);
  FillBackground(frame);
  if (faces <= 0) return frame;
  // Smallest square grid that holds all faces, with spare rows then dropped: 5 faces give 3
  // columns and 2 rows, leaving the last cell as background.
  int columns = 1;
  while (columns * columns < faces) ++columns;
  const int rows = (faces + columns - 1) / columns;
  // The floor of 1 keeps PlacePortrait from dividing by zero.
  const int scale_q8 = std::max(1, face_width * 256 / kPortraitFaceWidth);
  for (int i = 0; i < faces; ++i) {
    const int column = i % columns, row = i / columns;
    // Multiplying before dividing makes neighbours share an edge and the grid fill the frame: 1000
    // pixels in 3 columns split at 333 and 666.
    const Cell cell{frame.width * column / columns, frame.height * row / rows, frame.width * (column + 1) / columns,
                    frame.height * (row + 1) / rows};
    PlacePortrait(portrait, scale_q8, cell, frame);
  }
  return frame;
}

// The caller owns the handle and releases it with QuorvelDetectEngine_UnInit.
QDE_HANDLE OpenEngine(int32_t effects) {
  constexpr int32_t kLevel = 60;
  constexpr int32_t kMaxFaces = 10;
  QDE_PARAMETERS p{};
  p.lFeatureMask = effects;
  p.lMaxPreviewFaces = p.lMaxCaptureFaces = kMaxFaces;
  p.lSoftenLevel = p.lBrightLevel = p.lSlenderLevel = p.lEyesLevel = kLevel;
  QDE_HANDLE engine = nullptr;
  return QuorvelDetectEngine_Init(&engine, &p) == 0 ? engine : nullptr;
}

uint64_t Fnv1a(const void* bytes, size_t size, uint64_t digest) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Feeding one call's result into the next hashes several buffers as if they were joined; size 0
  // returns digest unchanged.
  for (size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 0x100000001B3ULL;
  return digest;
}

}  // namespace portiva::tools
