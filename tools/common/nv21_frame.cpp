/*
 * Converts pictures to NV21 frames and back with integer weights scaled by 256. The luma plane
 * comes first and the V, U pairs follow, one pair for each 2 x 2 block. View lends out the frame's
 * own bytes without copying them.
 */
#include "tools/common/nv21_frame.h"

#include <algorithm>

namespace portiva::tools {
namespace {

uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

QSVL_OFFSCREEN Nv21Frame::View() {
  QSVL_OFFSCREEN view{};
  view.u32Format = QSVL_FMT_NV21;
  view.i32Width = width;
  view.i32Height = height;
  view.ppu8Plane[0] = Luma();
  view.ppu8Plane[1] = Chroma();
  // A chroma row holds width / 2 pairs of two bytes, so both planes have the same pitch.
  view.pi32Pitch[0] = view.pi32Pitch[1] = width;
  return view;
}

// The weights add up to 256, so white stays 255; 128 rounds to nearest.
uint8_t LumaOf(int r, int g, int b) { return Clamp255((77 * r + 150 * g + 29 * b + 128) >> 8); }
// An arithmetic shift: the chroma sums round down, negative ones too.
uint8_t ChromaVOf(int r, int g, int b) { return Clamp255(((128 * r - 107 * g - 21 * b) >> 8) + 128); }
uint8_t ChromaUOf(int r, int g, int b) { return Clamp255(((-43 * r - 85 * g + 128 * b) >> 8) + 128); }

Nv21Frame ToNv21(const Picture& picture) {
  Nv21Frame frame(picture.width & ~1, picture.height & ~1);
  // 128 is neutral chroma; a gray picture keeps it, since its loop writes only luma.
  std::fill(frame.bytes.begin() + static_cast<std::ptrdiff_t>(frame.width) * frame.height, frame.bytes.end(), 128);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = picture.Row(y);
    uint8_t* luma = frame.Luma() + static_cast<size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      if (picture.channels == 1) {
        luma[x] = row[x];
        continue;
      }
      const int r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
      luma[x] = LumaOf(r, g, b);
      // Both coordinates are even here, so x is also the byte offset of the pair's V.
      if (((x | y) & 1) == 0) {
        uint8_t* vu = frame.Chroma() + static_cast<size_t>(y / 2) * frame.width + x;
        vu[0] = ChromaVOf(r, g, b);
        vu[1] = ChromaUOf(r, g, b);
      }
    }
  }
  return frame;
}

Picture ToRgb(const Nv21Frame& frame) {
  Picture out;
  out.width = frame.width;
  out.height = frame.height;
  out.channels = 3;
  out.samples.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* row = out.Row(y);
    for (int x = 0; x < frame.width; ++x) {
      const int l = frame.Luma()[static_cast<size_t>(y) * frame.width + x];
      const uint8_t* vu = frame.Chroma() + static_cast<size_t>(y / 2) * frame.width + (x & ~1);
      const int v = vu[0] - 128, u = vu[1] - 128;
      // These sums can leave the byte range, hence the clamp. Pure red is stored as luma 77, V
      // 255, U 85 and comes back as 255, 1, 1.
      row[3 * x] = Clamp255(l + ((359 * v + 128) >> 8));
      row[3 * x + 1] = Clamp255(l - ((88 * u + 183 * v + 128) >> 8));
      row[3 * x + 2] = Clamp255(l + ((454 * u + 128) >> 8));
    }
  }
  return out;
}

}  // namespace portiva::tools
