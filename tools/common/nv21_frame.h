// Pictures as a camera hands them to the library, for the tools, benchmarks and tests: an NV21 frame with packed
// rows, and the one conversion from R, G, B (or gray) into it and back. Integer arithmetic only, so a frame has the
// same bytes on every machine.
#pragma once

#include <cstdint>
#include <vector>

#include "portiva/offscreen.h"
#include "tools/common/image_io.h"

namespace portiva::tools {

// Full-range BT.601 luma, then V, U interleaved at half size; width and height are even.
struct Nv21Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;

  Nv21Frame() = default;
  // Every byte 0.
  Nv21Frame(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3 / 2) {}

  // A view over these bytes: valid while the frame lives and its bytes are not resized.
  QSVL_OFFSCREEN View();
  uint8_t* Luma() { return bytes.data(); }
  const uint8_t* Luma() const { return bytes.data(); }
  uint8_t* Chroma() { return bytes.data() + static_cast<size_t>(width) * height; }
  const uint8_t* Chroma() const { return bytes.data() + static_cast<size_t>(width) * height; }
};

// One pixel's luma and chroma from R, G, B, each clamped to a byte.
uint8_t LumaOf(int r, int g, int b);
uint8_t ChromaVOf(int r, int g, int b);
uint8_t ChromaUOf(int r, int g, int b);

// The picture (gray, channels 1, or R, G, B) in NV21, an odd last row or column dropped; each chroma pair from the
// pixel at the pair's top left. A gray picture gets neutral chroma.
Nv21Frame ToNv21(const Picture& picture);
// Back to R, G, B, each pixel with its pair's chroma.
Picture ToRgb(const Nv21Frame& frame);

}  // namespace portiva::tools
