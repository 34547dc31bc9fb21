// Where the samples of the four layouts that the skin tone stages write lie: luma pixel (x, y), and the U and V of
// chroma site (j, r). Three layouts carry chroma at half width and half height; packed Y0 U Y1 V carries one U, V
// pair per two pixels of every row.
#pragma once

#include <cstdint>

#include "portiva/retouch_kit.h"

namespace portiva::retouch {

struct YuvSites {
  uint8_t* luma;
  int32_t luma_pitch;
  int32_t luma_step;  // bytes from one luma sample of a row to the next
  uint8_t* u;
  uint8_t* v;
  int32_t chroma_pitch;  // the U and V planes of the three-plane layout share one pitch only when they say so
  int32_t v_pitch;
  int32_t chroma_step;  // bytes from one chroma site of a row to the next
  bool half_height;     // chroma rows are luma rows / 2 (else one chroma row per luma row)

  uint8_t& Y(int32_t x, int32_t y) const { return luma[static_cast<intptr_t>(y) * luma_pitch + x * luma_step]; }
  uint8_t& U(int32_t j, int32_t r) const { return u[static_cast<intptr_t>(r) * chroma_pitch + j * chroma_step]; }
  uint8_t& V(int32_t j, int32_t r) const { return v[static_cast<intptr_t>(r) * v_pitch + j * chroma_step]; }
};

// The sites of a 4:2:0 (three planes, U V pairs or V U pairs; per-plane form) or Y0 U Y1 V image; false for any
// other layout or a missing plane.
inline bool YuvSitesOf(const MR31Img& image, YuvSites* out) {
  const auto& p = image.u.planes;
  switch (image.u32Format) {
    case MR31_FMT_YUV420PLANAR:
      *out = {
          p.apu8Plane[0], p.ai32Pitch[0], 1, p.apu8Plane[1], p.apu8Plane[2], p.ai32Pitch[1], p.ai32Pitch[2], 1, true};
      return p.apu8Plane[0] != nullptr && p.apu8Plane[1] != nullptr && p.apu8Plane[2] != nullptr;
    case MR31_FMT_YUV420LP:
    case MR31_FMT_YUV420VU: {
      const bool u_first = image.u32Format == MR31_FMT_YUV420LP;
      uint8_t* pairs = p.apu8Plane[1];
      if (p.apu8Plane[0] == nullptr || pairs == nullptr) return false;
      *out = {p.apu8Plane[0],
              p.ai32Pitch[0],
              1,
              pairs + (u_first ? 0 : 1),
              pairs + (u_first ? 1 : 0),
              p.ai32Pitch[1],
              p.ai32Pitch[1],
              2,
              true};
      return true;
    }
    case MR31_FMT_YUYV: {
      uint8_t* data = image.u.buffer.pu8Data;
      const int32_t pitch = image.u.buffer.i32Pitch;
      if (data == nullptr) return false;
      *out = {data, pitch, 2, data + 1, data + 3, pitch, pitch, 4, false};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace portiva::retouch
