/*
 * Fills, copies, measures, combines and reshapes 8-bit masks in buffers the caller owns.
 * Rect-limited operations first clip the rect with OnMask, so a rect reaching past the mask is
 * harmless to their loops. Union and intersection accumulate in the output: PartnerOf makes it
 * hold one operand, and the other is then merged in. Copying, and everything built on it, compares
 * data pointers to notice that output and input are the same pixels. The shapes work in integers,
 * with 64-bit squares and floored roots.
 */
#include "core/mask_ops.h"

#include <algorithm>
#include <cstring>

#include "core/fixed_math.h"
#include "core/row_copy.h"

namespace portiva::core {
namespace {

// The part of a rect that lies on the mask: loops over a caller's rect never leave the pixels.
Rect OnMask(const MaskView& mask, const Rect& rect) { return Intersect(rect, Rect::OfSize(mask.width, mask.height)); }

bool ShareData(const MaskView& a, const MaskView& b) { return &a == &b || a.data == b.data; }

bool RowDiffers(const uint8_t* row, int32_t width, int32_t value) {
  for (int32_t x = 0; x < width; ++x) {
    if (row[x] != value) return true;
  }
  return false;
}

// Chooses the operand that stays apart from the output of a union or an intersection, bringing the other into
// the output first when the output is a third mask.
const MaskView* PartnerOf(const MaskView& a, const MaskView& b, MaskView* out) {
  // Union and intersection are symmetric, so either operand may play the partner. When the output
  // already holds one of them no copy is made, and its own rect is taken as that operand's rect.
  if (ShareData(*out, a)) return &b;
  if (ShareData(*out, b)) return &a;
  CopyMask(b, out);
  return &a;
}

// Clamping keeps a far point far instead of letting the sum wrap to a small value: dx = 70000, dy
// = 0 gives 4900000000, which becomes 4294967295 with root 65535.
uint32_t SaturatedSquareSum(int64_t dx, int64_t dy) {
  const int64_t sum = dx * dx + dy * dy;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// IntegerSqrt of a value that moves a little at a time, as the squared distance to a point does along a row: the
// root of the last value is stepped to the new one. The root is the one integer r with r^2 <= n < (r + 1)^2, so
// the steps reach it from any start; along a row they take one or two comparisons where the bit-by-bit root takes
// sixteen rounds.
struct TrackedRoot {
  uint32_t root;

  // At most one of the two loops does any work. From root 10, n = 80 fails 11^2 <= 80, then steps
  // down past 100 and 81 to 8. Roots stay at or below 65535, so root + 1 cannot wrap.
  uint32_t Of(uint32_t n) {
    while (uint64_t{root + 1} * (root + 1) <= n) ++root;
    while (uint64_t{root} * root > n) --root;
    return root;
  }
};

}  // namespace

void SetMask(const MaskView& mask, uint8_t value) {
  // The width test comes before the cast, since a negative width would turn into a huge size_t.
  // The rect is left as it was.
  if (mask.width > 0) FillRows(mask.data, mask.pitch, value, static_cast<size_t>(mask.width), mask.height);
}

void CopyMaskPixels(const MaskView& source, const MaskView& target) {
  if (source.width > 0) {
    CopyRows(target.data, target.pitch, source.data, source.pitch, static_cast<size_t>(source.width), source.height);
  }
}

bool CopyMask(const MaskView& source, MaskView* target) {
  if (!SameSize(source, *target)) return false;
  // Shared data counts as success, but the target keeps its own rect; a caller that needs the
  // source's rect must set it itself, as SubtractMasks does.
  if (ShareData(source, *target)) return true;
  CopyMaskPixels(source, *target);
  target->rect = source.rect;
  return true;
}

Rect DifferingBox(const MaskView& mask, int32_t value, EmptyBox empty) {
  int32_t top = 0;
  while (top < mask.height && !RowDiffers(mask.Row(top), mask.width, value)) ++top;
  if (top == mask.height) {
    const int32_t left = empty == EmptyBox::kOneColumn ? 1 : mask.width;
    return {left, mask.height, 1, mask.height};
  }
  // No lower bound is needed here: row `top` is known to differ, so the scan stops there at the
  // latest.
  int32_t bottom = mask.height - 1;
  while (!RowDiffers(mask.Row(bottom), mask.width, value)) --bottom;
  // Both start values lie outside the columns, so the first row is searched in full. In a mask 8
  // wide, differing pixels at 3 and 5 give left 3 and right 5; later rows then test only columns
  // 0-2 and 7-6, and the returned right is 6.
  int32_t left = mask.width;
  int32_t right = -1;
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = mask.Row(y);
    // Only the columns outside the range found so far can widen it.
    for (int32_t x = 0; x < left; ++x) {
      if (row[x] != value) {
        left = x;
        break;
      }
    }
    for (int32_t x = mask.width - 1; x > right; --x) {
      if (row[x] != value) {
        right = x;
        break;
      }
    }
  }
  return {left, top, right + 1, bottom + 1};
}

Rect NonzeroBox(const MaskView& mask, Edges edges) {
  const Rect box = DifferingBox(mask, 0, EmptyBox::kWidthColumn);
  if (box.right <= box.left) return {};
  Rect result = box;
  // Only an edge that touches the far side is pulled in; others stay exclusive. In a mask 100
  // wide, a right of 99 therefore comes from a last nonzero column of either 98 or 99.
  if (edges == Edges::kLastIndex) {
    if (result.right == mask.width) result.right = mask.width - 1;
    if (result.bottom == mask.height) result.bottom = mask.height - 1;
  }
  return result;
}

uint32_t LineRange(const uint8_t* row, int32_t length, int32_t threshold) {
  if (length <= 0) return 0;
  int32_t first = length;
  int32_t end = 0;
  for (int32_t x = 0; x < length; ++x) {
    if (row[x] >= threshold) {
      // `first` equal to length doubles as the "nothing found yet" mark. For the row 0, 9, 9, 0
      // and threshold 5, first is 1 and end is 3, packed as 0x00030001.
      if (first == length) first = x;
      end = x + 1;
    }
  }
  return static_cast<uint32_t>(first & 0xFFFF) | static_cast<uint32_t>(end & 0xFFFF) << 16;
}

bool SubtractMasks(const MaskView& a, const MaskView& b, MaskView* out) {
  if (!SameSize(a, b) || !SameSize(a, *out)) return false;
  // Set before the copy because CopyMask leaves the rect alone when out and a share their data.
  out->rect = a.rect;
  CopyMask(a, out);
  const Rect area = OnMask(a, a.rect);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint8_t* subtrahend = b.Row(y);
    uint8_t* row = out->Row(y);
    for (int32_t x = area.left; x < area.right; ++x) {
      if (subtrahend[x] != 0) row[x] = subtrahend[x] < row[x] ? static_cast<uint8_t>(row[x] - subtrahend[x]) : 0;
    }
  }
  return true;
}

bool UniteMasks(const MaskView& a, const MaskView& b, MaskView* out) {
  if (!SameSize(a, b) || !SameSize(a, *out)) return false;
  const MaskView& other = *PartnerOf(a, b, out);
  if (other.rect.empty()) return true;
  // With an empty rect, whatever pixels out holds do not count, so the partner replaces them
  // entirely, rect included.
  if (out->rect.empty()) return CopyMask(other, out);
  // Both rects are non-empty by now, which Hull relies on: joining (10, 10, 20, 20) with (0, 0, 0,
  // 0) would stretch the result to (0, 0, 20, 20).
  out->rect = Hull(out->rect, other.rect);
  const Rect area = OnMask(other, other.rect);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint8_t* in = other.Row(y);
    uint8_t* row = out->Row(y);
    for (int32_t x = area.left; x < area.right; ++x) row[x] = std::max(row[x], in[x]);
  }
  return true;
}

bool IntersectMasks(const MaskView& a, const MaskView& b, MaskView* out) {
  if (!SameSize(a, b) || !SameSize(a, *out)) return false;
  const MaskView& other = *PartnerOf(a, b, out);
  if (out->rect.empty()) return true;
  if (other.rect.empty()) {
    // Only the pixels are cleared; out keeps its rect.
    SetMask(*out, 0);
    return true;
  }
  // Pixels outside the new rect keep their old values, so the result is meaningful only together
  // with the rect. Disjoint rects give an inverted one, and the loops do not run.
  out->rect = Intersect(out->rect, other.rect);
  const Rect area = OnMask(*out, out->rect);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint8_t* in = other.Row(y);
    uint8_t* row = out->Row(y);
    for (int32_t x = area.left; x < area.right; ++x) row[x] = std::min(row[x], in[x]);
  }
  return true;
}

int32_t FillMatching(const MaskView& mask, PixelTest match, int32_t match_value, PixelSet set, int32_t fill) {
  const Rect area = OnMask(mask, mask.rect);
  int32_t count = 0;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint8_t* row = mask.Row(y);
    for (int32_t x = area.left; x < area.right; ++x) {
      // The pixel is compared as an int, so without a callback a match_value outside 0-255 selects
      // nothing.
      const bool matches = match ? match(row[x], match_value) != 0 : row[x] == match_value;
      if (!matches) continue;
      row[x] = static_cast<uint8_t>(set ? set(row[x], fill) : fill);
      // Counts selected pixels, including those whose new value equals the old one.
      ++count;
    }
  }
  return count;
}

void ReplaceValue(const MaskView& mask, int32_t old_value, int32_t new_value) {
  FillMatching(mask, nullptr, old_value, nullptr, new_value);
}

void ZoomNearest(const MaskView& source, const MaskView& target) {
  // Rounding the step down keeps the last index inside the source. From 100 to 30 columns the step
  // is 218453, and i = 29 reads column 96.
  const int64_t step_x = (int64_t{source.width} << 16) / target.width;
  const int64_t step_y = (int64_t{source.height} << 16) / target.height;
  for (int32_t j = 0; j < target.height; ++j) {
    const uint8_t* in = source.Row(static_cast<int32_t>((j * step_y) >> 16));
    uint8_t* out = target.Row(j);
    for (int32_t i = 0; i < target.width; ++i) out[i] = in[(i * step_x) >> 16];
  }
}

void MorphSquare(const MaskView& source, const MaskView& target, int32_t half, Morph op, Reach reach) {
  if (half < 0) return;
  const int32_t shortfall = reach == Reach::kOneShort ? 1 : 0;
  // The last centre whose window still fits: width 10 and half 2 give 7, covering columns 5-9, or
  // 6 for kOneShort. A window larger than the mask puts the last centre before the first, and
  // nothing is written.
  const int32_t last_x = source.width - half - 1 - shortfall;
  const int32_t last_y = source.height - half - 1 - shortfall;
  for (int32_t y = half; y <= last_y; ++y) {
    uint8_t* out = target.Row(y);
    for (int32_t x = half; x <= last_x; ++x) {
      uint8_t extreme = source.Row(y - half)[x - half];
      for (int32_t wy = y - half; wy <= y + half; ++wy) {
        const uint8_t* row = source.Row(wy);
        for (int32_t wx = x - half; wx <= x + half; ++wx) {
          extreme = op == Morph::kErode ? std::min(extreme, row[wx]) : std::max(extreme, row[wx]);
        }
      }
      out[x] = extreme;
    }
  }
}

void MorphCross(const MaskView& source, const MaskView& target, int32_t radius, Morph op) {
  if (radius < 0 || 2 * radius >= source.width || 2 * radius >= source.height) return;
  // The value no further pixel can push past, so leaving early does not alter the result. If the
  // vertical arm reaches it, the horizontal arm is skipped too.
  const uint8_t stop = op == Morph::kErode ? 0 : 255;
  for (int32_t y = radius; y < source.height - radius; ++y) {
    uint8_t* out = target.Row(y);
    const uint8_t* centre_row = source.Row(y);
    for (int32_t x = radius; x < source.width - radius; ++x) {
      uint8_t extreme = centre_row[x];
      for (int32_t wy = y - radius; wy <= y + radius && extreme != stop; ++wy) {
        const uint8_t v = source.Row(wy)[x];
        extreme = op == Morph::kErode ? std::min(extreme, v) : std::max(extreme, v);
      }
      for (int32_t wx = x - radius; wx <= x + radius && extreme != stop; ++wx) {
        extreme = op == Morph::kErode ? std::min(extreme, centre_row[wx]) : std::max(extreme, centre_row[wx]);
      }
      out[x] = extreme;
    }
  }
}

void FillCircle(const MaskView& mask, int32_t cx, int32_t cy, int32_t radius, uint8_t value) {
  const int64_t r2 = int64_t{radius} * radius;
  // The + 1 makes the far edges exclusive. Radius 0 sets just the centre pixel; a negative radius
  // gives an inverted box and draws nothing.
  const Rect box = OnMask(mask, {cx - radius, cy - radius, cx + radius + 1, cy + radius + 1});
  for (int32_t y = box.top; y < box.bottom; ++y) {
    uint8_t* row = mask.Row(y);
    const int64_t dy = y - cy;
    for (int32_t x = box.left; x < box.right; ++x) {
      const int64_t dx = x - cx;
      if (dx * dx + dy * dy <= r2) row[x] = value;
    }
  }
}

void FillEllipse(const MaskView& mask, const int32_t points[6], uint8_t value) {
  const int32_t x0 = points[0], y0 = points[1], x1 = points[2], y1 = points[3], x2 = points[4], y2 = points[5];
  const int32_t cx = (x0 + x2) / 2;
  const int32_t cy = (y0 + y2) / 2;
  // The saturated sum limits each half axis to 65535, so the squares below fit in 32 bits.
  const auto a = static_cast<int32_t>(IntegerSqrt(SaturatedSquareSum(x0 - cx, y0 - cy)));
  const auto b = static_cast<int32_t>(IntegerSqrt(SaturatedSquareSum(x1 - cx, y1 - cy)));
  if (a == 0 || b == 0) return;
  if (a == b) {
    FillCircle(mask, cx, cy, a, value);
    return;
  }
  const int32_t major = std::max(a, b);
  const int32_t minor = std::min(a, b);
  const int32_t dx = a > b ? x0 - cx : x1 - cx;
  const int32_t dy = a > b ? y0 - cy : y1 - cy;
  const auto focal =
      static_cast<int32_t>(IntegerSqrt(static_cast<uint32_t>(int64_t{major} * major - int64_t{minor} * minor)));
  // Scales the focal distance along the major axis to get the offset from centre to focus. Points
  // (0, 50), (50, 30), (100, 50) give centre (50, 50), half axes 50 and 20, focal 45 and offset
  // (-45, 0), so the foci are (5, 50) and (95, 50).
  const auto fx = static_cast<int32_t>(int64_t{focal} * dx / major);
  const auto fy = static_cast<int32_t>(int64_t{focal} * dy / major);
  const int64_t major2 = int64_t{major} * major;
  const int64_t minor2 = int64_t{minor} * minor;
  const Rect box = OnMask(mask, {cx - major, cy - major, cx + major + 1, cy + major + 1});
  for (int32_t y = box.top; y < box.bottom; ++y) {
    uint8_t* row = mask.Row(y);
    // Seeded anew for each row at its first column; from there the roots follow x.
    TrackedRoot near{IntegerSqrt(SaturatedSquareSum(box.left - cx - fx, y - cy - fy))};
    TrackedRoot far{IntegerSqrt(SaturatedSquareSum(box.left - cx + fx, y - cy + fy))};
    for (int32_t x = box.left; x < box.right; ++x) {
      const int64_t q = int64_t{x - cx} * (x - cx) + int64_t{y - cy} * (y - cy);
      // Nothing beyond the major radius can be inside. The explicit test also matters because
      // floored roots can make the distance sum up to nearly 2 too small.
      if (q > major2) continue;
      // Within the minor radius a pixel is surely inside, so only the ring between the radii needs
      // roots. A tracker skipped for some pixels catches up at its next call. With the foci above,
      // pixel (80, 60) has q = 1000 and distances 75 and 18; 93 <= 100 puts it inside.
      const bool inside = q <= minor2 || near.Of(SaturatedSquareSum(x - cx - fx, y - cy - fy)) +
                                                 far.Of(SaturatedSquareSum(x - cx + fx, y - cy + fy)) <=
                                             static_cast<uint32_t>(2 * major);
      if (inside) row[x] = value;
    }
  }
}

}  // namespace portiva::core
