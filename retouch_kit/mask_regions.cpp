// Region operations of the kit's masks: hull outline, seed fills, and two connected-component labellings.
#include <algorithm>
#include <cstring>

#include "core/rect.h"
#include "platform/pooled.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/kit_result.h"

namespace {

using portiva::Pooled;
using namespace portiva::retouch_kit;

// Works on the clipped rectangle of a byte mask, painting an outline, filling from a seed or
// labelling connected areas, with each entry point usable on its own. Most of them clip through
// AreaOf and then address pixels relative to that rectangle through Area, adding its left and top
// again when they report positions. The fills write the mask and shrink its valid rectangle to
// what they reached. The labellings leave the pixels alone and write to the caller's label array,
// resolving touching labels through a table whose links lead to lower entries until a root is met.
constexpr int32_t kMaxLabels = 16384;  // table indices stay below the border bit
// A link with bit 15 set, negative as int16, is a redirect and holds the complement of another
// link; otherwise bit 14 says that the component touches the plane's edge and the low 14 bits are
// the entry's own index.
constexpr uint16_t kBorderBit = 0x4000;
constexpr uint16_t kIndexBits = 0x3FFF;
// A span on the scan-line stack is its left column, its right column and a signed row code.
constexpr int32_t kSpanWords = 3;

// The mask's rect, kept on the mask.
portiva::core::Rect AreaOf(const MR31Mask& mask) {
  // A valid rectangle that reaches past the buffer is cut here, which the unchecked accesses
  // through Area rely on.
  return portiva::core::Intersect(RectOf(mask.rcValid), portiva::core::Rect::OfSize(mask.i32Width, mask.i32Height));
}

// Coordinates count from the rectangle's corner, not the mask's, and At checks no bounds. The row
// is widened before the multiplication so that a large offset does not overflow 32 bits.
struct Area {
  uint8_t* origin;
  int32_t pitch, width, height;
  uint8_t& At(int32_t x, int32_t y) const { return origin[static_cast<ptrdiff_t>(y) * pitch + x]; }
};

Area AreaView(const MR31Mask& mask, const portiva::core::Rect& r) {
  return {mask.pu8Data + static_cast<ptrdiff_t>(r.top) * mask.i32Pitch + r.left, mask.i32Pitch, r.width(), r.height()};
}

// The callback sees the old pixel, and whatever it returns is cut to a byte.
void Paint(uint8_t& pixel, MR31PixelFunc set, int32_t value) {
  pixel = static_cast<uint8_t>(set != nullptr ? set(pixel, value) : value);
}

// Both ends drawn, stepped along the major axis from the end with the smaller coordinate on it.
void DrawLine(const Area& a, int32_t x0, int32_t y0, int32_t x1, int32_t y1, MR31PixelFunc set, int32_t value) {
  if (std::abs(y1 - y0) >= std::abs(x1 - x0)) {
    // In this branch the x distance is no larger than the y distance, so equal rows mean a single
    // point. It draws nothing, and the division by d below cannot meet zero.
    if (y0 == y1) return;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int32_t d = y1 - y0;
    // Coordinates are not negative, so the division rounds down: from (0,0) to (1,3) the columns
    // are 0, 0, 0, 1.
    for (int32_t y = y0; y <= y1; ++y) Paint(a.At((x0 * d + (y - y0) * (x1 - x0)) / d, y), set, value);
    return;
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int32_t d = x1 - x0;
  for (int32_t x = x0; x <= x1; ++x) Paint(a.At(x, (y0 * d + (x - x0) * (y1 - y0)) / d), set, value);
}

// Without a callback the byte is compared with the whole int, so a value outside 0 to 255, such as
// -1, matches nothing.
bool Matches(uint8_t pixel, MR31PixelFunc match, int32_t value) {
  return match != nullptr ? match(pixel, value) != 0 : pixel == value;
}

// Outermost matching column of a row from the left (or right); -1 when none.
int32_t Outermost(const Area& a, int32_t y, bool from_left, MR31PixelFunc match, int32_t value) {
  for (int32_t i = 0; i < a.width; ++i) {
    const int32_t x = from_left ? i : a.width - 1 - i;
    if (Matches(a.At(x, y), match, value)) return x;
  }
  return -1;
}

// Joins (x, y) of each row, from `first` to `last`, to a chain that only moves outwards.
void Chain(const Area& a, int32_t x, int32_t y, int32_t last, bool left_side, MR31PixelFunc match, int32_t mv,
           MR31PixelFunc set, int32_t value) {
  const int32_t step = last >= y ? 1 : -1;
  for (int32_t row = y + step; step > 0 ? row <= last : row >= last; row += step) {
    const int32_t at = Outermost(a, row, left_side, match, mv);
    // Rows without a match or lying further in are skipped, while an equal column is joined. On
    // the left side, starting at column 5, rows with 7, 5 and 3 give lines to the 5 and then from
    // there to the 3.
    if (at < 0 || (left_side ? at > x : at < x)) continue;
    DrawLine(a, x, y, at, row, set, value);
    x = at;
    y = row;
  }
}

// Relies on links that never point upwards; a root is the entry that links to itself.
uint32_t FindRoot(const uint32_t* table, uint32_t label) {
  while (table[label] < label) label = table[label];
  return label;
}

// Relinks each entry on the way from label straight to root, which must not be above the label's
// present root. With 7 to 5 to 3 and root 2, entries 7 and 5 are rewritten in the loop and the old
// root 3 by the final min.
void PointAt(uint32_t* table, uint32_t label, uint32_t root) {
  while (table[label] != label && table[label] != root) {
    const uint32_t next = table[label];
    table[label] = root;
    label = next;
  }
  table[label] = std::min(table[label], root);
}

uint32_t Merge(uint32_t* table, uint32_t a, uint32_t b) {
  // Both roots are looked up before either path is rewritten, and the lower one wins, which keeps
  // links pointing downwards.
  const uint32_t root = std::min(FindRoot(table, a), FindRoot(table, b));
  PointAt(table, a, root);
  PointAt(table, b, root);
  return root;
}

int32_t RootOf(const MR31LabelEntry* table, int32_t index) {
  while (static_cast<int16_t>(table[index].u16Link) < 0) {
    // Undoing the complement and masking off the border bit gives the target: 0xFFFA and 0xBFFA
    // both lead to entry 5.
    index = static_cast<uint16_t>(~table[index].u16Link) & kIndexBits;
  }
  return index;
}

}  // namespace

extern "C" {

void MR31MaskConvex(MR31Mask* pMask, MR31PixelFunc pfnMatch, int32_t i32MatchValue, MR31PixelFunc pfnSet,
                    int32_t i32Value) {
  if (pMask == nullptr || pMask->pu8Data == nullptr) return;
  const Area a = AreaView(*pMask, AreaOf(*pMask));
  // left and right start beyond the opposite ends, so the first matching row replaces both.
  int32_t top = -1, bottom = -1, left = a.width, right = -1;
  for (int32_t y = 0; y < a.height; ++y) {
    const int32_t first = Outermost(a, y, true, pfnMatch, i32MatchValue);
    if (first < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, Outermost(a, y, false, pfnMatch, i32MatchValue));
  }
  if (top < 0) return;
  // y1 is set only on a match; the columns passed in are extremes found above, so each holds at
  // least one.
  const auto column_range = [&](int32_t x, int32_t* y0, int32_t* y1) {
    *y0 = -1;
    for (int32_t y = top; y <= bottom; ++y) {
      if (!Matches(a.At(x, y), pfnMatch, i32MatchValue)) continue;
      if (*y0 < 0) *y0 = y;
      *y1 = y;
    }
  };
  int32_t yl0 = 0, yl1 = 0, yr0 = 0, yr1 = 0;
  column_range(left, &yl0, &yl1);
  column_range(right, &yr0, &yr1);
  // The ends of all four sides are measured before the first pixel is painted, because painting
  // can change what matches.
  const int32_t xt0 = Outermost(a, top, true, pfnMatch, i32MatchValue);
  const int32_t xt1 = Outermost(a, top, false, pfnMatch, i32MatchValue);
  const int32_t xb0 = Outermost(a, bottom, true, pfnMatch, i32MatchValue);
  const int32_t xb1 = Outermost(a, bottom, false, pfnMatch, i32MatchValue);
  // The extreme rows and columns are filled between their outer matches, gaps included; the four
  // chains then join their ends across the corners.
  for (int32_t x = xt0; x <= xt1; ++x) Paint(a.At(x, top), pfnSet, i32Value);
  for (int32_t x = xb0; x <= xb1; ++x) Paint(a.At(x, bottom), pfnSet, i32Value);
  for (int32_t y = yl0; y <= yl1; ++y) Paint(a.At(left, y), pfnSet, i32Value);
  for (int32_t y = yr0; y <= yr1; ++y) Paint(a.At(right, y), pfnSet, i32Value);
  Chain(a, xt0, top, yl0, true, pfnMatch, i32MatchValue, pfnSet, i32Value);
  Chain(a, xb0, bottom, yl1, true, pfnMatch, i32MatchValue, pfnSet, i32Value);
  Chain(a, xt1, top, yr0, false, pfnMatch, i32MatchValue, pfnSet, i32Value);
  Chain(a, xb1, bottom, yr1, false, pfnMatch, i32MatchValue, pfnSet, i32Value);
}

// Four-connected fill with a pooled stack. It returns the number of pixels changed, 0 for unusable
// input, or a negative code if the stack cannot be allocated.
int32_t MR31MaskFillBySeed(hMemMgr hMem, MR31Mask* pMask, int32_t i32SeedX, int32_t i32SeedY, MR31SeedFunc pfnMatch,
                           int32_t i32MatchValue, MR31SeedFunc pfnSet, int32_t i32FillValue) {
  if (pMask == nullptr || pMask->pu8Data == nullptr) return 0;
  const portiva::core::Rect r = AreaOf(*pMask);
  if (r.empty() || !r.Contains(i32SeedX, i32SeedY)) return 0;
  const Area a = AreaView(*pMask, r);
  const auto capacity = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
  auto stack = Pooled<MR31SeedPoint[]>::MakeForOverwrite(hMem, capacity);
  if (!stack) return kOutOfMemory;
  size_t used = 0;
  stack[used++] = {static_cast<int16_t>(i32SeedX - r.left), static_cast<int16_t>(i32SeedY - r.top)};
  // The bounds start at the seed, so a seed that does not match returns 0 but still leaves the
  // valid rectangle as that one pixel.
  int32_t min_x = stack[0].x, max_x = stack[0].x, min_y = stack[0].y, max_y = stack[0].y;
  int32_t count = 0;
  while (used > 0) {
    // A copy, because the pushes below reuse this stack slot.
    MR31SeedPoint point = stack[used - 1];
    uint8_t& pixel = a.At(point.x, point.y);
    const bool matches = pfnMatch != nullptr ? pfnMatch(pixel, i32MatchValue, &point) != 0 : pixel == i32MatchValue;
    const int32_t next = matches ? (pfnSet != nullptr ? pfnSet(pixel, i32FillValue, &point) : i32FillValue) : pixel;
    // Several neighbours may push the same pixel; with plain values the later entries end here,
    // since the stored fill no longer matches.
    if (!matches || static_cast<uint8_t>(next) == pixel) {  // compared as stored, so a fill always ends
      --used;
      continue;
    }
    pixel = static_cast<uint8_t>(next);
    ++count;
    min_x = std::min<int32_t>(min_x, point.x);
    max_x = std::max<int32_t>(max_x, point.x);
    min_y = std::min<int32_t>(min_y, point.y);
    max_y = std::max<int32_t>(max_y, point.y);
    --used;
    // Up to four entries may follow, so this bound keeps them inside the stack: in a 3 x 3 area,
    // capacity 9, neighbours are pushed while used is at most 4.
    if (used + 4 >= capacity) continue;  // nearly full: the pixel is written, its neighbours are not visited
    const auto push = [&](int32_t x, int32_t y) { stack[used++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)}; };
    if (point.x > 0) push(point.x - 1, point.y);
    if (point.x < a.width - 1) push(point.x + 1, point.y);
    if (point.y > 0) push(point.x, point.y - 1);
    if (point.y < a.height - 1) push(point.x, point.y + 1);
  }
  pMask->rcValid = {r.left + min_x, r.top + min_y, std::min(r.left + max_x + 1, pMask->i32Width),
                    std::min(r.top + max_y + 1, pMask->i32Height)};
  return count;
}

// Fills whole runs instead of single pixels and allocates nothing, since the caller lends the
// stack. The early returns leave the valid rectangle untouched.
int32_t MR31MaskFillBySeed_ScanLine_Spec(MR31Mask* pMask, int32_t i32SeedX, int32_t i32SeedY, int32_t i32MatchValue,
                                         int32_t i32FillValue, int32_t* pi32Stack, int32_t i32StackWords) {
  if (pMask == nullptr || pMask->pu8Data == nullptr || pi32Stack == nullptr) return 0;
  const portiva::core::Rect r = AreaOf(*pMask);
  if (r.empty() || !r.Contains(i32SeedX, i32SeedY)) return 0;
  if (static_cast<uint8_t>(i32FillValue) == i32MatchValue) return 0;  // the fill would never end
  const Area a = AreaView(*pMask, r);
  const int32_t sx = i32SeedX - r.left;
  const int32_t sy = i32SeedY - r.top;
  if (a.At(sx, sy) != i32MatchValue) return 0;
  const auto fill = static_cast<uint8_t>(i32FillValue);
  int32_t count = 0, min_x = sx, max_x = sx, min_y = sy, max_y = sy;
  int32_t used = 0;
  const auto mark = [&](int32_t x, int32_t y) {
    a.At(x, y) = fill;
    ++count;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  };
  // The sign of a code is the direction of travel: code + 1 is the row ahead and 1 - code the row
  // behind. Going down at row 3 the code is 3, giving 4 and -2 (row 2); going up it is -3, giving
  // -2 (row 2) and 4. At row 0 reached upwards both give row 1.
  const auto row_of = [](int32_t code) { return code >= 1 ? code : -code; };
  const auto push = [&](int32_t l, int32_t rr, int32_t code) {
    const int32_t row = row_of(code);
    if (row < 0 || row >= a.height) return;
    // Room for one more span is kept free, so six words hold a single span and fewer hold none.
    if (used + kSpanWords > i32StackWords - kSpanWords) return;  // no room: the span and its continuation drop
    pi32Stack[used++] = l;
    pi32Stack[used++] = rr;
    pi32Stack[used++] = code;
  };
  const auto matches = [&](int32_t x, int32_t y) { return a.At(x, y) == i32MatchValue; };
  int32_t l = sx;
  while (l >= 0 && matches(l, sy)) mark(l--, sy);
  // Starts right of the seed, which the leftward loop has already marked and counted.
  int32_t rr = sx + 1;
  while (rr < a.width && matches(rr, sy)) mark(rr++, sy);
  push(l + 1, rr - 1, sy + 1);
  // On row 0 the code would be 1, the same span as the one just pushed.
  if (sy > 0) push(l + 1, rr - 1, 1 - sy);
  while (used >= kSpanWords) {
    // Popped in the reverse of the order in which push stores the words.
    const int32_t code = pi32Stack[--used];
    const int32_t right = pi32Stack[--used];
    const int32_t left = pi32Stack[--used];
    const int32_t y = row_of(code);
    if (matches(left, y)) {
      int32_t x = left - 1;
      while (x >= 0 && matches(x, y)) mark(x--, y);
      if (x + 1 < left) {
        push(x + 1, left - 1, code + 1);
        // The part that sticks out past the parent span may open into the row behind, so it is
        // also sent back. A single pixel is not, as behind it lies the pixel that ended the parent
        // run: with left 5, x stopping at 3 sends nothing back, x stopping at 2 sends columns 3 to
        // 4.
        if (left - 1 - x > 1) push(x + 1, left - 1, 1 - code);
      }
    }
    if (matches(right, y)) {
      int32_t x = right + 1;
      while (x < a.width && matches(x, y)) mark(x++, y);
      if (x - 1 > right) {
        push(right + 1, x - 1, code + 1);
        if (x - 1 - right > 1) push(right + 1, x - 1, 1 - code);
      }
    }
    // Each run under the parent span is sent ahead only, because the row behind is already filled
    // over this width.
    for (int32_t x = left; x <= right;) {
      if (!matches(x, y)) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x <= right && matches(x, y)) mark(x++, y);
      push(start, x - 1, code + 1);
    }
  }
  pMask->rcValid = {r.left + min_x, r.top + min_y, std::min(r.left + 1 + max_x, pMask->i32Width),
                    std::min(r.top + 1 + max_y, pMask->i32Height)};
  return count;
}

// Four-connected labelling in one pass. Labels are stored without row padding and are not
// renumbered after merges, so a pixel's component is read through pTable[label - 1]. The result
// counts table entries, merged ones included, and not components.
int32_t MR31MaskColor(const uint8_t* pPlane, int32_t i32Width, int32_t i32Height, int32_t i32Pitch,
                      MR31PixelFunc pfnMatch, int32_t i32MatchValue, int16_t* pi16Labels, MR31LabelEntry* pTable,
                      int32_t i32Capacity) {
  if (pPlane == nullptr || pi16Labels == nullptr || pTable == nullptr || i32Width <= 0 || i32Height <= 0) return 0;
  // With at most 16384 entries the largest label, index plus one, still fits in int16.
  const int32_t capacity = std::clamp(i32Capacity, 0, kMaxLabels);
  std::memset(pi16Labels, 0, static_cast<size_t>(i32Width) * static_cast<size_t>(i32Height) * sizeof(int16_t));
  int32_t created = 0;
  const auto label_at = [&](int32_t x, int32_t y) { return pi16Labels[static_cast<ptrdiff_t>(y) * i32Width + x]; };
  const auto add_count = [&](int32_t root, uint32_t n) {
    // Counts stop at 65535 instead of wrapping.
    pTable[root].u16Count = static_cast<uint16_t>(std::min<uint32_t>(pTable[root].u16Count + n, 0xFFFF));
  };
  for (int32_t y = 0; y < i32Height; ++y) {
    const uint8_t* row = pPlane + static_cast<ptrdiff_t>(y) * i32Pitch;
    for (int32_t x = 0; x < i32Width; ++x) {
      if (!Matches(row[x], pfnMatch, i32MatchValue)) continue;
      // A neighbour that matched but stayed unlabelled (the table was full) takes no part.
      const int32_t left = x > 0 ? label_at(x - 1, y) : 0;
      const int32_t up = y > 0 ? label_at(x, y - 1) : 0;
      int32_t root = -1;
      if (left > 0 && up > 0) {
        const int32_t a = RootOf(pTable, left - 1);
        const int32_t b = RootOf(pTable, up - 1);
        root = std::min(a, b);
        const int32_t other = std::max(a, b);
        if (a != b) {
          // The border flag and count are taken from the losing entry first, because its link is
          // about to become a redirect.
          const bool border = (pTable[other].u16Link & kBorderBit) != 0;
          add_count(root, pTable[other].u16Count);
          pTable[other].u16Link = static_cast<uint16_t>(~pTable[root].u16Link);
          if (border) pTable[root].u16Link |= kBorderBit;
        }
        add_count(root, 1);
      } else if (left > 0 || up > 0) {
        root = RootOf(pTable, (left > 0 ? left : up) - 1);
        add_count(root, 1);
      } else if (created < capacity) {
        root = created++;
        // A new entry counts its first pixel and links to itself.
        pTable[root] = {1, static_cast<uint16_t>(root)};
      } else {
        continue;
      }
      if (x == 0 || y == 0 || x == i32Width - 1 || y == i32Height - 1) pTable[root].u16Link |= kBorderBit;
      pi16Labels[static_cast<ptrdiff_t>(y) * i32Width + x] = static_cast<int16_t>(root + 1);
    }
  }
  for (int32_t i = 0; i < created; ++i) {
    // Merged entries receive a copy of their root's entry, so one lookup gives the final count,
    // index and border flag. A later search may stop at such a copy, which holds the same content.
    if (static_cast<int16_t>(pTable[i].u16Link) < 0) pTable[i] = pTable[RootOf(pTable, i)];
  }
  return created;
}

// Eight-connected labelling in two passes. The caller must pass the label array zeroed, as
// background pixels are not written but are read later. On success with regions the caller takes
// over the array in ppRegions; a return of 0 leaves ppRegions unset.
int32_t MR31GetAllConnectRgn(hMemMgr hMem, const MR31Mask* pMask, int32_t i32Background, uint32_t* pu32Labels,
                             MR31ConnectRgn** ppRegions) {
  if (pMask == nullptr || pMask->pu8Data == nullptr || pu32Labels == nullptr || ppRegions == nullptr) {
    return kNullArgument;
  }
  const portiva::core::Rect r = AreaOf(*pMask);
  if (r.height() < 2 || r.width() < 1) return 0;  // before anything is allocated
  const int32_t w = r.width();
  const int32_t h = r.height();
  const auto area = static_cast<size_t>(w) * static_cast<size_t>(h);
  const size_t table_size = std::max<size_t>(area / 32, 1000);
  auto table = Pooled<uint32_t[]>::Make(hMem, table_size);
  if (!table) return kOutOfMemory;
  auto work = Pooled<uint8_t[]>::MakeForOverwrite(hMem, area);
  if (!work) return kOutOfMemory;
  const Area source = AreaView(*pMask, r);
  const auto background = static_cast<uint8_t>(i32Background);
  for (int32_t y = 0; y < h; ++y) {
    // The copy lets the first row and column be blanked without touching the mask, so no region
    // includes them.
    for (int32_t x = 0; x < w; ++x)
      work[static_cast<size_t>(y) * w + x] = (x == 0 || y == 0) ? background : source.At(x, y);
  }
  const auto is_bg = [&](int32_t x, int32_t y) {
    // The first row and column, and whatever lies outside the rect, are background.
    return x <= 0 || y <= 0 || x >= w || work[static_cast<size_t>(y) * w + x] == i32Background;
  };
  const auto label = [&](int32_t x, int32_t y) -> uint32_t& { return pu32Labels[static_cast<size_t>(y) * w + x]; };
  uint32_t next = 1;
  for (int32_t y = 1; y < h; ++y) {
    for (int32_t x = 1; x < w; ++x) {
      if (is_bg(x, y)) continue;
      uint32_t value = 0;
      // The pixel above touches the other three visited neighbours, so its label already stands
      // for them all.
      if (!is_bg(x, y - 1)) {
        value = label(x, y - 1);
      } else if (is_bg(x + 1, y - 1)) {
        if (!is_bg(x - 1, y - 1)) {
          value = label(x - 1, y - 1);
        } else if (!is_bg(x - 1, y)) {
          value = label(x - 1, y);
        } else {
          // Running out of provisional labels ends the call: a table of 1000 entries allows 998,
          // and the labels written so far stay in the caller's array.
          if (next + 1 >= table_size) return kSystemFailure;
          value = next;
          table[next] = next;
          ++next;
        }
      } else if (!is_bg(x - 1, y - 1)) {
        // With background between them, the two upper corners may belong to separate components
        // until this pixel joins them. The left pixel needs no merge, as it touches the upper left
        // one.
        value = Merge(table.get(), label(x - 1, y - 1), label(x + 1, y - 1));
      } else if (is_bg(x - 1, y)) {
        value = label(x + 1, y - 1);
      } else {
        value = Merge(table.get(), label(x + 1, y - 1), label(x - 1, y));
      }
      label(x, y) = value;
    }
  }
  // Roots get region numbers in the order of their labels (a root is below every label that points to it).
  auto numbers = Pooled<uint32_t[]>::Make(hMem, next);
  if (!numbers) return kOutOfMemory;
  uint32_t regions = 0;
  // Going upwards, a root has its number before any label that leads to it: with 3 linked to 1,
  // labels 1, 2, 3 become 1, 2, 1.
  for (uint32_t l = 1; l < next; ++l) numbers[l] = table[l] == l ? ++regions : numbers[FindRoot(table.get(), l)];
  if (regions == 0) return 0;
  for (size_t i = 0; i < area; ++i) {
    if (pu32Labels[i] != 0) pu32Labels[i] = numbers[pu32Labels[i]];
  }
  auto out = Pooled<MR31ConnectRgn[]>::MakeForOverwrite(hMem, regions);
  if (!out) return kOutOfMemory;
  // Left and top start at the mask's size and right and bottom at 0, so the first pixel sets all
  // four.
  for (uint32_t i = 0; i < regions; ++i) out[i] = {pMask->i32Width, pMask->i32Height, 0, 0, 0};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = label(x, y);
      if (v == 0) continue;
      MR31ConnectRgn& region = out[v - 1];
      region.i32Left = std::min(region.i32Left, r.left + x);
      region.i32Top = std::min(region.i32Top, r.top + y);
      // Right and bottom name the last pixel inside the region, in mask coordinates, unlike the
      // exclusive ends of the valid rectangle.
      region.i32Right = std::max(region.i32Right, r.left + x);
      region.i32Bottom = std::max(region.i32Bottom, r.top + y);
      ++region.i32Count;
    }
  }
  *ppRegions = out.release();
  return static_cast<int32_t>(regions);
}

}  // extern "C"
