// Frame sampling kernels: nearest and bilinear zooms from a host frame (or a detection plane) into detection planes.
#pragma once

#include <cstdint>

namespace portiva::face_detect {

// Bilinear zoom of a whole plane at Q10 step `step`, centre-aligned: output (x, y) samples source position
// ((step >> 1) - 512 + x step) / 1024 (and the same in y). Every sample must lie at least one pixel inside the
// source, except that a neighbour of weight 0 is never read.
void BilinearZoom(uint8_t* destination, int32_t destinationPitch, const uint8_t* source, int32_t sourcePitch,
                  int32_t step, int32_t width, int32_t height);

}  // namespace portiva::face_detect
