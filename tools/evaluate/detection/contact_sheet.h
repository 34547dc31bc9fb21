// What the detection evaluator writes for a person to look at: contact sheets of squares cut about faces or windows,
// and boxes drawn on a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/common/image_io.h"

namespace portiva::evaluate {

// The tiles of a sheet: their side, how many to a row, and how many the sheet holds.
struct SheetLayout {
  int tile = 64;  // pixels a side
  int columns = 12;
  size_t tiles = 96;
};

// A sheet of square colour tiles in rows, each a square of a picture around a face or a window with a fifth of its
// side about it, saved as <folder>/<name>.png. Tiles past the sheet's count are dropped; workers may add at once,
// in which case the order is theirs.
class Sheet {
 public:
  using Tile = std::vector<uint8_t>;  // tile x tile R, G, B samples

  explicit Sheet(std::string name, SheetLayout layout = {}) : name_(std::move(name)), layout_(layout) {}

  // The tile of the square of side `size` whose corner is (x, y), sampled at the nearest pixel; black off the
  // picture. With size = tile / 1.4 and the corner at (0.2 size, 0.2 size) it is the picture's top-left tile x tile
  // pixels as they are.
  Tile Cut(const tools::Picture& picture, double x, double y, double size) const;
  void Add(const tools::Picture& picture, double x, double y, double size);
  void Add(Tile tile);

  void Save(const std::string& folder) const;
  size_t size() const { return tiles_.size(); }

 private:
  std::string name_;
  SheetLayout layout_;
  std::mutex mutex_;
  std::vector<Tile> tiles_;
};

// A box two pixels wide with corners (x0, y0) and (x1, y1), clamped to the picture (R, G, B).
void DrawBox(tools::Picture& p, double x0d, double y0d, double x1d, double y1d, const uint8_t colour[3]);

}  // namespace portiva::evaluate
