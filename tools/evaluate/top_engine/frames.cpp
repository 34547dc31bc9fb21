/*
 * Does the rectangle and pixel work behind the evaluation pictures: growing a face box, marking
 * it, cutting it out, reducing it and laying the results out as a grid. The drawing functions
 * change the picture they are given and skip pixels outside it, while the others return new
 * pictures. Cropping does no clipping of its own, so a box should pass through Grown first.
 * Drawing and the grid assume three channels; cropping and shrinking take the channel count from
 * their input.
 */
#include "frames.h"

#include <algorithm>

namespace portiva::evaluate {

Box Grown(const Box& box, double share, int width, int height) {
  // The margins are rounded down to whole pixels: a 101x200 box with share 0.25 grows by 25 on the
  // left and right and by 50 above and below, before the cut.
  const int dx = static_cast<int>(share * box.Width()), dy = static_cast<int>(share * box.Height());
  return {std::max(0, box.left - dx), std::max(0, box.top - dy), std::min(width, box.right + dx),
          std::min(height, box.bottom + dy)};
}

void DrawBox(tools::Picture* picture, const Box& box, const uint8_t colour[3], int thickness) {
  for (int y = box.top - thickness; y < box.bottom + thickness; ++y) {
    for (int x = box.left - thickness; x < box.right + thickness; ++x) {
      if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) continue;
      const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      const bool edge = x < box.left || x >= box.right - thickness || y < box.top || y >= box.bottom - thickness;
      if (inside && !edge) continue;
      std::copy_n(colour, 3, picture->Row(y) + 3 * x);
    }
  }
}

void DrawDot(tools::Picture* picture, int x, int y, int radius, const uint8_t colour[3]) {
  for (int yy = y - radius; yy <= y + radius; ++yy) {
    for (int xx = x - radius; xx <= x + radius; ++xx) {
      if (xx < 0 || yy < 0 || xx >= picture->width || yy >= picture->height) continue;
      std::copy_n(colour, 3, picture->Row(yy) + 3 * xx);
    }
  }
}

tools::Picture Crop(const tools::Picture& picture, const Box& box) {
  tools::Picture out;
  out.width = box.Width();
  out.height = box.Height();
  out.channels = picture.channels;
  out.samples.resize(static_cast<size_t>(out.width) * out.height * out.channels);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* from = picture.Row(box.top + y) + static_cast<size_t>(box.left) * picture.channels;
    std::copy_n(from, static_cast<size_t>(out.width) * out.channels, out.Row(y));
  }
  return out;
}

tools::Picture Shrunk(const tools::Picture& picture, int factor) {
  if (factor <= 1) return picture;
  tools::Picture out;
  out.width = picture.width / factor;
  // Rows and columns left over at the bottom and right are dropped: a width of 1001 with factor 4
  // gives 250.
  out.height = picture.height / factor;
  out.channels = picture.channels;
  out.samples.resize(static_cast<size_t>(out.width) * out.height * out.channels);
  const int c = picture.channels;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int k = 0; k < c; ++k) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy) {
          for (int dx = 0; dx < factor; ++dx) sum += picture.Row(y * factor + dy)[(x * factor + dx) * c + k];
        }
        // Adding half the divisor rounds to nearest: with factor 2, a sum of 7 gives (7 + 2) / 4 =
        // 2.
        out.Row(y)[x * c + k] = static_cast<uint8_t>((sum + factor * factor / 2) / (factor * factor));
      }
    }
  }
  return out;
}

tools::Picture Sheet(const std::vector<tools::Picture>& tiles, int columns, int gap) {
  tools::Picture out;
  if (tiles.empty()) return out;
  const int w = tiles[0].width, h = tiles[0].height;
  // Rounds up so that a partly filled last row counts: 14 tiles in 5 columns need 3 rows.
  // `columns` must be at least 1.
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  out.width = columns * w + (columns + 1) * gap;
  out.height = rows * h + (rows + 1) * gap;
  out.channels = 3;
  out.samples.assign(static_cast<size_t>(out.width) * out.height * 3, 40);
  for (size_t i = 0; i < tiles.size(); ++i) {
    // Tiles fill row by row, with a gap before the first too: with 5 columns, w = 100 and gap 8,
    // tile 7 lands in column 2 of row 1, at x0 = 8 + 2 * 108 = 224.
    const int x0 = gap + static_cast<int>(i % columns) * (w + gap);
    const int y0 = gap + static_cast<int>(i / columns) * (h + gap);
    for (int y = 0; y < h; ++y) std::copy_n(tiles[i].Row(y), static_cast<size_t>(w) * 3, out.Row(y0 + y) + 3 * x0);
  }
  return out;
}

}  // namespace portiva::evaluate
