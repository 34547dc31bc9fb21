// Pictures as the camera hands them to the library (NV21), and back to R, G, B for drawing and contact sheets.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/common/image_io.h"
#include "tools/common/nv21_frame.h"

namespace portiva::evaluate {

// The camera's layout, as tools/common makes it.
using Nv21 = tools::Nv21Frame;
using tools::ToNv21;  // gray (channels 1) or R, G, B
using tools::ToRgb;

// A rectangle in picture pixels, inclusive of left and top, exclusive of right and bottom.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// `box` grown by `share` of its width on the left and right and of its height above and below, cut to the picture.
Box Grown(const Box& box, double share, int width, int height);

// Draws the outline of `box` in `colour` (R, G, B), `thickness` pixels wide.
void DrawBox(tools::Picture* picture, const Box& box, const uint8_t colour[3], int thickness);
// Draws a square of side 2 * radius + 1 around (x, y).
void DrawDot(tools::Picture* picture, int x, int y, int radius, const uint8_t colour[3]);

// The part of `picture` inside `box`.
tools::Picture Crop(const tools::Picture& picture, const Box& box);

// Every `factor` x `factor` block of pixels averaged into one.
tools::Picture Shrunk(const tools::Picture& picture, int factor);

// Tiles of one size in a grid `columns` wide, with a `gap` of dark grey between them.
tools::Picture Sheet(const std::vector<tools::Picture>& tiles, int columns, int gap);

}  // namespace portiva::evaluate
