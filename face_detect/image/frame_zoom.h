// Frame sampling kernels: nearest and bilinear zooms from a host frame (or a detection plane) into detection planes.
#pragma once

#include <cstdint>

namespace portiva::face_detect {

// Which chroma row of the source an output row y reads at chroma step sC: 4:2:0 (512 + y sC) >> 11, interleaved
// 4:2:2 (512 + 2 y sC) >> 11, planar 4:2:2 (512 + (2 y + 1) sC) >> 11.
enum class ChromaRows { k420, kInterleaved422, kPlanar422 };

// The source of a chroma zoom: one interleaved plane (pairs U, V when uFirst, else V, U), or planes U and V, each
// read with its own pitch.
struct ChromaSource {
  const uint8_t* u;  // the interleaved plane, or plane U
  const uint8_t* v;  // null for an interleaved plane
  int32_t uPitch;
  int32_t vPitch;  // of plane V
  bool uFirst;
  ChromaRows rows;
};

// Where a chroma zoom writes: planes U and V of width x height at one pitch and, when a mask of the same size is
// given, the skin test at threshold 0 on its bytes below 2 (a failing sample clears its byte).
struct ChromaTarget {
  uint8_t* u;
  uint8_t* v;
  int32_t pitch;
  int32_t width;
  int32_t height;
  uint8_t* mask = nullptr;
  int32_t maskPitch = 0;
};

// Nearest chroma zoom: output (x, y) reads source chroma column (512 + x chromaStep) >> 11 of the row that
// source.rows gives.
void ZoomChroma(const ChromaSource& source, const ChromaTarget& target, int32_t chromaStep);

// Bilinear zoom of a whole plane at Q10 step `step`, centre-aligned: output (x, y) samples source position
// ((step >> 1) - 512 + x step) / 1024 (and the same in y). Every sample must lie at least one pixel inside the
// source, except that a neighbour of weight 0 is never read.
void BilinearZoom(uint8_t* destination, int32_t destinationPitch, const uint8_t* source, int32_t sourcePitch,
                  int32_t step, int32_t width, int32_t height);

}  // namespace portiva::face_detect
