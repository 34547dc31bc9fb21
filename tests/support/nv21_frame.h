// An NV21 frame that owns its pixels, and the packaged portrait as one: for tests that drive the engines end to end on
// a real face.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "portiva/offscreen.h"
#include "tools/common/image_io.h"
#include "tools/common/nv21_frame.h"

namespace portiva::test_support {

inline constexpr const char* kPortraitPath = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// Tight pitches; copies point at their own pixels.
struct Nv21Frame {
  std::vector<uint8_t> pixels;
  QSVL_OFFSCREEN image{};

  Nv21Frame() = default;
  Nv21Frame(const Nv21Frame& other) : pixels(other.pixels), image(other.image) { Repoint(); }
  Nv21Frame& operator=(Nv21Frame other) {
    pixels = std::move(other.pixels);
    image = other.image;
    Repoint();
    return *this;
  }
  void Repoint() {
    image.ppu8Plane[0] = pixels.data();
    image.ppu8Plane[1] = pixels.data() + static_cast<size_t>(image.i32Width) * image.i32Height;
  }
};

// An R, G, B picture sampled nearest into an NV21 frame `lines` high (the width even, the aspect kept), each pixel
// converted as tools/common/nv21_frame.h converts.
inline Nv21Frame Nv21Of(const tools::Picture& rgb, int32_t lines) {
  Nv21Frame f;
  const int32_t h = lines & ~1;
  const int32_t w = (rgb.width * h / rgb.height) & ~1;
  f.pixels.assign(static_cast<size_t>(w) * h * 3 / 2, 128);
  f.image.u32Format = QSVL_FMT_NV21;
  f.image.i32Width = w;
  f.image.i32Height = h;
  f.image.pi32Pitch[0] = w;
  f.image.pi32Pitch[1] = w;
  f.Repoint();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = rgb.Row(y * rgb.height / h) + 3 * (x * rgb.width / w);
      f.pixels[static_cast<size_t>(y) * w + x] = tools::LumaOf(p[0], p[1], p[2]);
      if ((x | y) % 2 == 0) {
        uint8_t* vu = f.image.ppu8Plane[1] + static_cast<size_t>(y / 2) * w + x;
        vu[0] = tools::ChromaVOf(p[0], p[1], p[2]);
        vu[1] = tools::ChromaUOf(p[0], p[1], p[2]);
      }
    }
  }
  return f;
}

// The portrait `lines` high; false (and why in `error`) when the picture cannot be read.
inline bool PortraitFrame(int32_t lines, Nv21Frame* frame, std::string* error) {
  tools::Picture rgb;
  if (!tools::LoadPicture(kPortraitPath, 3, &rgb, error)) return false;
  *frame = Nv21Of(rgb, lines);
  return true;
}

}  // namespace portiva::test_support
