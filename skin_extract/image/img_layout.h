// Plane sizes of each Img format code: pitch, rows and the bytes of a row that hold pixels.
#pragma once

#include <cstdint>

#include "skin_extract/image/codes.h"

namespace portiva::skin {

struct ImgLayout {
  int planes = 0;  // 0 for a code the component does not know
  int32_t pitch[3] = {};
  int32_t rows[3] = {};
  int32_t row_bytes[3] = {};
};

constexpr int32_t Align4(int32_t n) { return (n + 3) & ~3; }

constexpr ImgLayout LayoutOf(int32_t format, int32_t width, int32_t height) {
  ImgLayout l;
  const int32_t w = width > 0 ? width : 0;
  const int32_t h = height > 0 ? height : 0;
  switch (format) {
    case kFmtBgr:
    case kFmtYuv:
      l.planes = 1;
      l.pitch[0] = Align4(3 * w), l.rows[0] = h, l.row_bytes[0] = 3 * w;
      break;
    case kFmtYuyv:
      l.planes = 1;
      l.pitch[0] = Align4(2 * w), l.rows[0] = h, l.row_bytes[0] = 2 * w;
      break;
    case kFmtYuv420Vu:
    case kFmtYuv420Lp:
    case kFmtYuv422Lp:
      l.planes = 2;
      l.pitch[0] = Align4(w), l.rows[0] = h, l.row_bytes[0] = w;
      l.pitch[1] = Align4(w & ~1), l.rows[1] = format == kFmtYuv422Lp ? h : h / 2, l.row_bytes[1] = w & ~1;
      break;
    case kFmtYuv420Planar:
    case kFmtYuv422Planar:
      l.planes = 3;
      l.pitch[0] = Align4(w), l.rows[0] = h, l.row_bytes[0] = w;
      for (int k = 1; k < 3; ++k) {
        l.pitch[k] = Align4(w / 2), l.rows[k] = format == kFmtYuv422Planar ? h : h / 2, l.row_bytes[k] = w / 2;
      }
      break;
    default:
      break;
  }
  return l;
}

}  // namespace portiva::skin
