// Contact sheets and drawn boxes.
#include "contact_sheet.h"

#include <algorithm>

namespace portiva::evaluate {

using tools::Picture;

// Covers 1.4 times the square, starting a fifth of its side before the corner: size 100 at x = 50
// spans 30 to 170. One-channel pictures have their sample repeated into all three colours.
Sheet::Tile Sheet::Cut(const Picture& picture, double x, double y, double size) const {
  const int side = layout_.tile;
  Tile tile(static_cast<size_t>(side) * side * 3, 0);
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const int sx = static_cast<int>(x - size * 0.2 + (i + 0.5) * size * 1.4 / side);
      const int sy = static_cast<int>(y - size * 0.2 + (j + 0.5) * size * 1.4 / side);
      if (sx < 0 || sy < 0 || sx >= picture.width || sy >= picture.height) continue;
      for (int k = 0; k < 3; ++k) {
        tile[(j * side + i) * 3 + k] = picture.channels == 1 ? picture.Row(sy)[sx] : picture.Row(sy)[3 * sx + k];
      }
    }
  }
  return tile;
}

void Sheet::Add(const Picture& picture, double x, double y, double size) {
  {
    // The early test spares cutting a tile for a full sheet. The lock must end with this block,
    // because Add(Tile) locks the same non-recursive mutex and tests again, as other workers may
    // have filled the sheet meanwhile.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (tiles_.size() >= layout_.tiles) return;
  }
  Add(Cut(picture, x, y, size));
}

void Sheet::Add(Tile tile) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (tiles_.size() < layout_.tiles) tiles_.push_back(std::move(tile));
}

// Takes no lock, so adding must be over by then. The picture is sized for the full layout, and
// unused cells stay white: 96 tiles of 64 in 12 columns give 792 x 528.
void Sheet::Save(const std::string& folder) const {
  const int side = layout_.tile;
  const size_t columns = static_cast<size_t>(layout_.columns);
  Picture p;
  p.width = layout_.columns * (side + 2);
  p.height = static_cast<int>((layout_.tiles + columns - 1) / columns) * (side + 2);
  p.channels = 3;
  p.samples.assign(static_cast<size_t>(p.width) * p.height * 3, 255);
  for (size_t k = 0; k < tiles_.size(); ++k) {
    const int ox = static_cast<int>(k % columns) * (side + 2);
    const int oy = static_cast<int>(k / columns) * (side + 2);
    for (int j = 0; j < side; ++j) std::copy_n(&tiles_[k][j * side * 3], side * 3, p.Row(oy + j) + 3 * ox);
  }
  std::string error;
  tools::SavePicture(folder + "/" + name_ + ".png", p, &error);
}

// Needs a three-channel picture of at least one pixel. Parts of the box beyond the picture are
// drawn along its border.
void DrawBox(Picture& p, double x0d, double y0d, double x1d, double y1d, const uint8_t colour[3]) {
  const int x0 = std::clamp(static_cast<int>(x0d), 0, p.width - 1);
  const int y0 = std::clamp(static_cast<int>(y0d), 0, p.height - 1);
  const int x1 = std::clamp(static_cast<int>(x1d), 0, p.width - 1);
  const int y1 = std::clamp(static_cast<int>(y1d), 0, p.height - 1);
  const auto put = [&](int xx, int yy) { std::copy_n(colour, 3, p.Row(yy) + 3 * xx); };
  for (int t = 0; t < 2; ++t) {
    for (int xx = x0; xx <= x1; ++xx) {
      // The second pass goes one pixel inward; min and max keep it from crossing the opposite side
      // when the box is a single pixel thick.
      put(xx, std::min(y0 + t, y1));
      put(xx, std::max(y1 - t, y0));
    }
    for (int yy = y0; yy <= y1; ++yy) {
      put(std::min(x0 + t, x1), yy);
      put(std::max(x1 - t, x0), yy);
    }
  }
}

}  // namespace portiva::evaluate
