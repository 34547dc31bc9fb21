// Image records over test buffers.
#pragma once

#include <cstdint>

#include "portiva/retouch.h"

namespace retouch_test {

// A single-buffer record (packed layouts, masks, made images); the format is a QMR number or an interior code.
inline MR31Img Buffer(uint32_t format, int32_t width, int32_t height, int32_t pitch, uint8_t* data) {
  MR31Img image{};
  image.i32Width = width;
  image.i32Height = height;
  image.u32Format = format;
  image.u.buffer.i32Pitch = pitch;
  image.u.buffer.pu8Data = data;
  return image;
}

// A per-plane record of two planes (luma, chroma pairs) with one pitch.
inline MR31Img TwoPlanes(uint32_t format, int32_t width, int32_t height, uint8_t* luma, uint8_t* chroma) {
  MR31Img image{};
  image.i32Width = width;
  image.i32Height = height;
  image.u32Format = format;
  image.u.planes.apu8Plane[0] = luma;
  image.u.planes.apu8Plane[1] = chroma;
  image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = width;
  return image;
}

}  // namespace retouch_test
