// Hostile frames drawn from the portrait: every layout, sizes from 1, odd sizes, padded and unequal pitches, the face
// anywhere from the middle to past the edges. Each plane lies in a buffer of exactly pitch x rows bytes, its own
// heap block, so that the sanitizer sees a read one byte past any plane.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <span>
#include <vector>

#include "portiva/offscreen.h"
#include "tools/common/image_io.h"

namespace portiva::fuzz {

enum class Layout {
  kNv21,
  kNv12,
  kI420,
  kYv12,
  kI422,
  kLp422,
  kYuv444,
  kYuyv,
  kUyvy,
  kY1vy0u,
  kYuvPacked,
  kY8u4v4,
  kGray,
  kRgb565,
  kBgr565,
  kRgb888,
  kBgr888,
  kRgba8888,
  kBgra8888,
};

// Every layout, the host's own first.
inline constexpr Layout kAllLayouts[] = {
    Layout::kNv21,      Layout::kNv12,   Layout::kI420,     Layout::kYv12,     Layout::kI422,
    Layout::kLp422,     Layout::kYuv444, Layout::kYuyv,     Layout::kUyvy,     Layout::kY1vy0u,
    Layout::kYuvPacked, Layout::kY8u4v4, Layout::kGray,     Layout::kRgb565,   Layout::kBgr565,
    Layout::kRgb888,    Layout::kBgr888, Layout::kRgba8888, Layout::kBgra8888,
};

// The QSVL_FMT_* code of a layout.
uint32_t HostCode(Layout layout);

// A window of the portrait (it may reach past the portrait, whose edge pixels then repeat) scaled to width x height.
struct Crop {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 1;
  int32_t height = 1;
};

struct Geometry {
  Layout layout = Layout::kNv21;
  int32_t width = 1;
  int32_t height = 1;
  int32_t pad[4] = {};  // bytes added to each plane's pitch
  Crop crop;
};

// Draws a geometry. An exhausted input gives the natural one: the whole portrait at about `natural_side` pixels on its
// long side, in layouts[0], with tight pitches.
Geometry DrawGeometry(FuzzedDataProvider& in, std::span<const Layout> layouts, int32_t max_side, int32_t natural_side,
                      const tools::Picture& portrait);

struct Frame {
  std::vector<uint8_t> planes[4];
  QSVL_OFFSCREEN image{};
};

Frame Render(const Geometry& geometry, const tools::Picture& portrait);
// A copy whose descriptor points at its own planes.
Frame Clone(const Frame& frame);

// Portrait points into the frame's pixels, as the crop maps them.
void MapPoints(const Geometry& geometry, const int32_t* in, int32_t count, int32_t* out);
void MapRect(const Geometry& geometry, const int32_t in[4], int32_t out[4]);

// Leaves the points, jitters them, collapses them onto one point or a line, mirrors them, pushes them past the
// edges or replaces them with wild values, as the input says. An exhausted input leaves them.
void Perturb(FuzzedDataProvider& in, int32_t* points, int32_t count, int32_t width, int32_t height);

// A level: usually 0..100, sometimes out of range either way.
int32_t DrawLevel(FuzzedDataProvider& in);

}  // namespace portiva::fuzz
