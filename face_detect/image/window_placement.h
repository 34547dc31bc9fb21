// Where a window crop lies in its source: the window of width x height pixels centred on (cx, cy) at `scale` source
// pixels per window pixel, its origin in the source and the rows and columns whose samples stay inside it. The
// nearest and the bilinear window zooms place their windows alike and differ only in the margin they keep at the
// source's edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace portiva::face_detect {

// Rows and columns a window zoom skips beyond those whose samples leave the source, at either end: the nearest
// zoom skips one more, the bilinear zoom none. The first column is then rounded up to a multiple of four.
inline constexpr int64_t kNearestWindowMargin = 1;
inline constexpr int64_t kBilinearWindowMargin = 0;

struct WindowPlacement {
  int64_t step;  // Q10 source pixels per window pixel
  int64_t x0;    // source pixel of window pixel (0, 0), before the sampling offset
  int64_t y0;
  int32_t firstRow, endRow;  // the window rows written, within 0..height
  int32_t firstColumn, endColumn;
};

// The placement of a window, or false when the scale is not a positive number or its Q10 step or inverse does not
// fit in 32 bits (a scale outside 2^-21 .. 2^21): then nothing is to be written. Products are taken in 64 bits, so
// a host's wild centre or size cannot wrap them; a source without pixels is refused too.
inline bool PlaceWindow(float scale, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t sourceWidth,
                        int32_t sourceHeight, int64_t margin, WindowPlacement* out) {
  constexpr double kLimit = 2147483648.0;
  const double ratio = static_cast<double>(scale);
  if (!(ratio > 0) || !std::isfinite(ratio) || sourceWidth < 1 || sourceHeight < 1) return false;
  if (1024.0 * ratio >= kLimit || 1024.0 / ratio >= kLimit) return false;
  const auto k = static_cast<int64_t>(1024.0 * ratio);
  const auto inv = static_cast<int64_t>(1024.0 / ratio);
  const int64_t half = (k * width + 512) >> 11;
  const auto skipped = [inv](int64_t beyond) { return (inv * beyond + 512) >> 10; };
  const int64_t firstRow = cy < half ? skipped(half - cy + 1) + margin : 0;
  const int64_t endRow =
      cy + half >= sourceHeight ? height - skipped(cy + half - sourceHeight + 1) - margin : int64_t{height};
  const int64_t firstColumn = cx < half ? ((skipped(half - cx + 1) + margin + 3) & ~int64_t{3}) : 0;
  const int64_t endColumn =
      cx + half >= sourceWidth ? width - skipped(cx + half - sourceWidth + 1) - margin : int64_t{width};
  const auto within = [](int64_t v, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max(size, 0)));
  };
  *out = {k,
          cx - ((k * (width >> 1) + 512) >> 10),
          cy - ((k * (height >> 1) + 512) >> 10),
          within(firstRow, height),
          within(endRow, height),
          within(firstColumn, width),
          within(endColumn, width)};
  return true;
}

// A source coordinate held to 0 .. size - 1.
inline int32_t ClampToSource(int64_t v, int32_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size - 1));
}

}  // namespace portiva::face_detect
