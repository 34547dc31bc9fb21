// Region operations of the mask library: seed fills (depth-first with a carried value, and by spans), connected
// regions inside the valid rectangle, a one-pass 4-connected colouring and a convex-like outline.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Also demands positive sizes, so the code below may use width - 1 and height - 1 as valid
// positions.
bool Usable(const Mask* m) { return m != nullptr && m->pData != nullptr && m->lWidth > 0 && m->lHeight > 0; }

// There is no bounds check, so x and y must lie inside the mask. The row offset is widened before
// the multiplication so that a large mask does not overflow 32 bits.
uint8_t* At(const Mask& m, int32_t x, int32_t y) { return m.pData + static_cast<ptrdiff_t>(y) * m.lPitch + x; }

// Without a function this is plain equality. The pixel is then 0 to 255, so a reference outside
// that range matches nothing.
bool Matches(QSE_PIXEL_FUNC match, int32_t pixel, int32_t reference) {
  return match != nullptr ? match(pixel, reference) != 0 : pixel == reference;
}

// The valid rectangle limited to the mask.
QSE_RECT ValidArea(const Mask& m) {
  // The edges are clamped one by one, so an inverted rcValid can stay inverted. Callers must
  // handle a width or height of zero or less.
  return {Clamp(m.rcValid.left, 0, m.lWidth), Clamp(m.rcValid.top, 0, m.lHeight), Clamp(m.rcValid.right, 0, m.lWidth),
          Clamp(m.rcValid.bottom, 0, m.lHeight)};
}

// Collects the bounds of the painted pixels with inclusive edges. The start values make the first
// Add set all four edges, and right = -1 marks a box to which nothing was added.
struct FilledBox {
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  void Add(int32_t x, int32_t y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
  void Store(Mask* m) const {
    // If nothing was painted, the mask keeps its old valid rectangle.
    if (right < 0) return;
    // Turns inclusive edges into exclusive ones: pixels (3, 2) and (5, 2) give {3, 2, 6, 3}.
    m->rcValid = {left, top, std::min(right + 1, m->lWidth), std::min(bottom + 1, m->lHeight)};
  }
};

// A line of painted pixels from (x0, y0) to (x1, y1), stepping along the longer axis.
template <class Paint>
void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Paint paint) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t n = std::max(std::abs(dx), std::abs(dy));
  // A line of a single point is handled here because the step below divides by n.
  if (n == 0) {
    paint(x0, y0);
    return;
  }
  // Both end points are painted. The minor coordinate is truncated: from (0, 0) to (4, 2) the y
  // values are 0, 0, 1, 1, 2.
  for (int32_t i = 0; i <= n; ++i) paint(x0 + dx * i / n, y0 + dy * i / n);
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope
using portiva::Pooled;

// Fills the 4-connected area around the seed, inside the valid rectangle, and returns the number
// of changed pixels or kOutOfMemory. If anything was filled, rcValid shrinks to the filled box, so
// a later fill on the same mask is confined to that box.
int32_t qfvideomskd_MaskFillBySeed(hMemMgr mem, Mask* mask, int32_t seed_x, int32_t seed_y, QSE_PIXEL_FUNC match,
                                   int32_t reference, QSE_PIXEL_FUNC set, int32_t fill) {
  if (!Usable(mask)) return 0;
  const QSE_RECT area = ValidArea(*mask);
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0 || seed_x < area.left || seed_y < area.top || seed_x >= area.right || seed_y >= area.bottom) {
    return 0;  // a seed outside the valid rectangle fills nothing
  }
  if (match == nullptr && set == nullptr && fill == reference) return 0;  // it would refill what it filled
  const int64_t capacity = int64_t{w} * h;
  auto stack = Pooled<uint32_t[]>::MakeForOverwrite(mem, static_cast<size_t>(capacity));
  if (!stack) return kOutOfMemory;
  int64_t used = 0;
  // An entry packs the row into the high 16 bits and the column into the low 16, both counted from
  // the corner of the valid area.
  stack[0] = static_cast<uint32_t>(seed_y - area.top) << 16 | static_cast<uint32_t>(seed_x - area.left);
  used = 1;
  int32_t current = fill;
  int32_t count = 0;
  FilledBox box;
  while (used > 0) {
    const uint32_t top = stack[used - 1];
    --used;
    const int32_t x = static_cast<int32_t>(top & 0xFFFF), y = static_cast<int32_t>(top >> 16);
    uint8_t* pixel = At(*mask, area.left + x, area.top + y);
    // Matching is tested on popping, not on pushing. A pixel can be stacked by several neighbours,
    // and it may have changed since.
    if (!Matches(match, *pixel, reference)) continue;
    const int32_t value = set != nullptr ? set(*pixel, current) : current;
    // A pixel that would keep its value is neither counted nor expanded. With no set function,
    // this keeps a filled pixel that still matches from being filled again. Comparing the low byte
    // matters: a fill of 263 is stored as 7.
    if ((value & 0xFF) == *pixel) continue;
    current = value;  // a new-value function's result is carried to the following pixels
    *pixel = static_cast<uint8_t>(value);
    ++count;
    box.Add(area.left + x, area.top + y);
    auto push = [&](int32_t nx, int32_t ny) {
      if (used < capacity - 4) stack[used++] = static_cast<uint32_t>(ny) << 16 | static_cast<uint32_t>(nx);
    };
    // The last push is popped first, so the walk tries down, then up, right and left. With a set
    // function this order affects the result, because each new value feeds the next pixel.
    if (x > 0) push(x - 1, y);
    if (x < w - 1) push(x + 1, y);
    if (y > 0) push(x, y - 1);
    if (y < h - 1) push(x, y + 1);
  }
  box.Store(mask);
  return count;
}

// Works on a stack owned by the caller. Capacity counts int32 entries and a segment takes three,
// so a capacity of 30 holds ten segments. A segment that does not fit is skipped, which can leave
// pixels unfilled.
int32_t qfvideomskd_MaskFillBySeed_ScanLine_Spec(Mask* mask, int32_t seed_x, int32_t seed_y, int32_t value,
                                                 int32_t fill, int32_t* stack, int32_t capacity) {
  if (!Usable(mask) || stack == nullptr) return 0;
  const QSE_RECT area = ValidArea(*mask);
  if (seed_x < area.left || seed_y < area.top || seed_x >= area.right || seed_y >= area.bottom) return 0;
  // The two low bytes must differ, or painted pixels would still match and the fill would not end.
  if (*At(*mask, seed_x, seed_y) != value || (value & 0xFF) == (fill & 0xFF)) return 0;
  int32_t count = 0;
  FilledBox box;
  int32_t used = 0;
  // Fills the run through (x, y) and pushes the rows above and below it as segments (left, right, row).
  auto fill_run = [&](int32_t x, int32_t y) {
    int32_t l = x, r = x;
    while (l - 1 >= area.left && *At(*mask, l - 1, y) == value) --l;
    while (r + 1 < area.right && *At(*mask, r + 1, y) == value) ++r;
    for (int32_t i = l; i <= r; ++i) *At(*mask, i, y) = static_cast<uint8_t>(fill);
    count += r - l + 1;
    // A run lies in one row, so its two ends are enough for the box.
    box.Add(l, y), box.Add(r, y);
    // The row the fill came from is pushed as well, because a run can reach past its parent: a
    // parent span 3..5 that leads to a run 1..8 opens columns 1, 2 and 6 to 8 of that row.
    for (int32_t ny : {y - 1, y + 1}) {
      if (ny < area.top || ny >= area.bottom || used + 3 > capacity) continue;
      stack[used++] = l, stack[used++] = r, stack[used++] = ny;
    }
  };
  fill_run(seed_x, seed_y);
  while (used >= 3) {
    // Entries come off in the reverse of the push order. They are copied to locals before any new
    // run is filled, since fill_run may reuse the same stack slots.
    const int32_t y = stack[used - 1], r = stack[used - 2], l = stack[used - 3];
    used -= 3;
    for (int32_t x = l; x <= r; ++x) {
      // A run extends beyond l..r by itself, so scanning the span is enough. Pixels it has just
      // painted no longer hold value and are passed over.
      if (*At(*mask, x, y) == value) fill_run(x, y);
    }
  }
  box.Store(mask);
  return count;
}

// labels is the caller's array of one int32 per pixel of the valid area, packed without padding
// and counted from that area's corner. On success *regions is a block from mem with five values
// per region, which the caller must free. The return value is the region count or a status.
int32_t qfvideomskd_GetAllConnectRgn(hMemMgr mem, const Mask* mask, int32_t background, int32_t* labels,
                                     int32_t** regions) {
  if (!Usable(mask) || labels == nullptr || regions == nullptr) return kNothing;
  const QSE_RECT area = ValidArea(*mask);
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  *regions = nullptr;
  if (w <= 0 || h <= 0) return 0;
  OwnedImage values(mem, w, h, 32, 1);
  if (!values) return kOutOfMemory;
  for (int32_t y = 0; y < h; ++y) {
    // Pixels are widened to 32 bits because the labelling works on an image of int32 values.
    int32_t* row = ValueRow(*values, y);
    for (int32_t x = 0; x < w; ++x) row[x] = *At(*mask, area.left + x, area.top + y);
  }
  // This is only a view over the caller's array, so the labelling writes straight into labels.
  MyImg label_view{w, h, 4 * w, 4 * w * h, 1, 32, reinterpret_cast<uint8_t*>(labels), nullptr};  // NOLINT
  RgnInfo* list = nullptr;
  const int32_t n = LabelRegions(mem, *values, background, &label_view, &list, LabelForm::kMaskLibrary);
  if (n <= 0 || list == nullptr) return n;
  // Takes ownership of the list so that it is freed on each return below.
  auto found = Pooled<RgnInfo[]>::Adopt(mem, list, static_cast<size_t>(n));
  // The label array holds 0 on the background; the region records (left, top, right, bottom, count) are in mask
  // coordinates.
  for (int32_t y = 0; y < h; ++y) {
    int32_t* row = ValueRow(label_view, y);
    const int32_t* in = ValueRow(*values, y);
    for (int32_t x = 0; x < w; ++x) {
      // The first row and the first column of the area get label 0 whatever value they hold.
      if (in[x] == background || x == 0 || y == 0) row[x] = 0;
    }
  }
  auto records = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(n) * 5);
  if (!records) return kOutOfMemory;
  for (int32_t i = 0; i < n; ++i) {
    const RgnInfo& r = found[i];
    int32_t* out = &records[5 * i];
    // Adding the area's corner turns area positions into mask positions: a region at left 3 in an
    // area starting at 10 gets 13. The count needs no shift.
    out[0] = r.lLeft + area.left, out[1] = r.lTop + area.top, out[2] = r.lRight + area.left,
    out[3] = r.lBottom + area.top, out[4] = r.lArea;
  }
  *regions = records.release();
  // The records were released from their owner just above, so the block now belongs to the caller.
  return n;
}

// labels gets index + 1 per pixel and 0 for unlabelled ones. table needs two int16 per label: the
// pixel count, then an index with the border flag. Merged labels are not renumbered, so the return
// value counts provisional labels. With rows 1 0 1 and 1 1 1 it returns 2, and both table entries
// end with a count of 5.
int32_t qfvideomskd_MaskColor(const uint8_t* data, int32_t width, int32_t height, int32_t pitch, QSE_PIXEL_FUNC match,
                              int32_t reference, uint16_t* labels, int16_t* table, int32_t capacity) {
  if (data == nullptr || labels == nullptr || table == nullptr || width <= 0 || height <= 0) return kMissing;
  constexpr int16_t kBorder = 1 << 14;
  // Pixels that do not match are skipped without a write, so their labels must already be 0 for
  // the neighbour tests. The array is packed by width, not by pitch.
  std::memset(labels, 0, static_cast<size_t>(width) * height * sizeof(uint16_t));
  // A negative second word links to another label as its complement: -3 leads to index 2. A root's
  // word stays nonnegative, because it uses just the low 14 bits and the border flag in bit 14.
  auto root = [table](int32_t i) {
    while (table[2 * i + 1] < 0) i = ~table[2 * i + 1];
    return i;
  };
  int32_t count = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = data + static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x) {
      if (!Matches(match, row[x], reference)) continue;
      const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      const int32_t left = x > 0 ? labels[y * width + x - 1] : 0;
      const int32_t up = y > 0 ? labels[(y - 1) * width + x] : 0;
      int32_t r = -1;
      if (left == 0 && up == 0) {
        if (count >= capacity || count >= 0xFFFF) continue;  // a full table leaves the pixel unlabelled
        r = count++;
        table[2 * r] = 0;
        table[2 * r + 1] = static_cast<int16_t>(r & 0x3FFF);
      } else {
        // With a single labelled neighbour a and b are equal, so no merge follows.
        const int32_t a = left != 0 ? root(left - 1) : root(up - 1);
        const int32_t b = up != 0 ? root(up - 1) : a;
        r = std::min(a, b);
        // The lower index survives, so links lead to smaller indices and the walk in root comes to
        // an end.
        const int32_t other = std::max(a, b);
        if (other != r) {
          // The survivor takes over the count and the border flag before the other entry's second
          // word becomes a link.
          table[2 * r] = static_cast<int16_t>(table[2 * r] + table[2 * other]);
          table[2 * r + 1] = static_cast<int16_t>(table[2 * r + 1] | (table[2 * other + 1] & kBorder));
          table[2 * other + 1] = static_cast<int16_t>(~r);
        }
      }
      table[2 * r] = static_cast<int16_t>(table[2 * r] + 1);
      if (border) table[2 * r + 1] = static_cast<int16_t>(table[2 * r + 1] | kBorder);
      labels[y * width + x] = static_cast<uint16_t>(r + 1);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t r = root(i);
    if (r != i) table[2 * i] = table[2 * r];
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t r = root(i);
    // This overwrites the links. A later walk may stop at an entry already rewritten here, which
    // is fine: parents have lower indices, so that entry already holds its root's word.
    if (r != i) table[2 * i + 1] = table[2 * r + 1];
  }
  return count;
}

// Draws a closed outline around all matching pixels of the mask. Neither reads nor updates
// rcValid.
void qfvideomskd_MaskConvex(Mask* mask, QSE_PIXEL_FUNC match, int32_t reference, QSE_PIXEL_FUNC set, int32_t fill) {
  if (!Usable(mask)) return;
  const int32_t w = mask->lWidth, h = mask->lHeight;
  auto hit = [&](int32_t x, int32_t y) { return Matches(match, *At(*mask, x, y), reference); };
  int32_t top = -1, bottom = -1, left = -1, right = -1;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!hit(x, y)) continue;
      if (top < 0) top = y;
      bottom = y;
      left = left < 0 ? x : std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (top < 0) return;
  auto first_in_row = [&](int32_t y, bool from_left) {
    for (int32_t i = 0; i < w; ++i) {
      const int32_t x = from_left ? i : w - 1 - i;
      if (hit(x, y)) return x;
    }
    return -1;
  };
  auto first_in_column = [&](int32_t x, bool from_top) {
    for (int32_t i = 0; i < h; ++i) {
      const int32_t y = from_top ? i : h - 1 - i;
      if (hit(x, y)) return y;
    }
    return -1;
  };
  // Lines share their end points, so a pixel can be painted more than once, and a set function
  // then receives its own earlier result.
  auto paint = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = At(*mask, x, y);
    *p = static_cast<uint8_t>(set != nullptr ? set(*p, fill) : fill);
  };
  // The eight contact points are found before anything is painted, because painting changes what
  // hit sees.
  const int32_t top_l = first_in_row(top, true), top_r = first_in_row(top, false);
  const int32_t bottom_l = first_in_row(bottom, true), bottom_r = first_in_row(bottom, false);
  const int32_t left_t = first_in_column(left, true), left_b = first_in_column(left, false);
  const int32_t right_t = first_in_column(right, true), right_b = first_in_column(right, false);
  // The four chains, each from a row span's end toward a column span's end, joined only to points further out.
  auto chain = [&](int32_t x, int32_t y, int32_t end_y, int32_t step, bool from_left) {
    // Runs through end_y inclusive and does nothing when y equals end_y. It ends only if step
    // leads from y toward end_y, which holds for the four calls below.
    for (int32_t row = y + step; row != end_y + step; row += step) {
      const int32_t c = first_in_row(row, from_left);
      if (c < 0 || (from_left ? c >= x : c <= x)) continue;
      Line(x, y, c, row, paint);
      x = c, y = row;
    }
  };
  chain(top_l, top, left_t, 1, true);
  chain(bottom_l, bottom, left_b, -1, true);
  chain(top_r, top, right_t, 1, false);
  chain(bottom_r, bottom, right_b, -1, false);
  // The chains stop at the extreme points, so these four straight sides close the outline between
  // them.
  Line(top_l, top, top_r, top, paint);
  Line(bottom_l, bottom, bottom_r, bottom, paint);
  Line(left, left_t, left, left_b, paint);
  Line(right, right_t, right, right_b, paint);
}
