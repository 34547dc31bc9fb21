// Operations on 8-bit masks with a valid rectangle: the one body behind the mask libraries that the retouch kit,
// the feature masks and the skin extraction export under their own names.
//
// A MaskView has the field order of the kit's and the skin extraction's mask records (data, pitch, width, height,
// rect); the feature masks' record has no rect and passes an empty one. Nothing here allocates: operations that
// work through a second mask take it from the caller (platform/mask_morphology.h does that from a pool).
//
// Where the flavours differ, the detail is a parameter:
//   DifferingBox   the box of an all-equal mask     EmptyBox::kOneColumn (kit: 1, h, 1, h),
//                                                   EmptyBox::kWidthColumn (feature masks, skin extraction: w, h, 1, h)
//   NonzeroBox     a box reaching the far edges     Edges::kLastIndex (kit: width - 1, height - 1),
//                                                   Edges::kExclusive (skin extraction: width, height)
//   MorphSquare    how far the dilation reaches     Reach::kOneShort (kit's dilate: one column and row fewer),
//                                                   Reach::kFull (kit's erode, both of the skin extraction)
// The caller adds the mask's rect origin to DifferingBox where its flavour asks for it (kit, skin extraction).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rect.h"

namespace portiva::core {

struct MaskView {
  uint8_t* data = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  Rect rect;

  uint8_t* Row(int32_t y) const { return data + static_cast<ptrdiff_t>(y) * pitch; }
};

constexpr bool SameSize(const MaskView& a, const MaskView& b) { return a.width == b.width && a.height == b.height; }

// ---- Rectangles: nothing normalises; empty and inverted inputs take part as they stand --------------------------

// Each edge pulled inside the bounds: max of the lefts and tops, min of the rights and bottoms.
constexpr Rect Trim(const Rect& rect, const Rect& bounds) { return Intersect(rect, bounds); }
// min of the lefts and tops, max of the rights and bottoms; unlike Union (core/rect.h) empty inputs count.
constexpr Rect Hull(const Rect& a, const Rect& b) {
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
          a.bottom > b.bottom ? a.bottom : b.bottom};
}

// ---- Records ----------------------------------------------------------------------------------------------------

void SetMask(const MaskView& mask, uint8_t value);
// Width bytes of every row, each side with its own pitch; the sizes must be equal and the data distinct.
void CopyMaskPixels(const MaskView& source, const MaskView& target);
// Pixels and then the rect, for masks of equal size; false (nothing copied) when the sizes differ; nothing is
// copied, not even the rect, when the two share their data.
bool CopyMask(const MaskView& source, MaskView* target);

// ---- Extents ----------------------------------------------------------------------------------------------------

enum class EmptyBox { kOneColumn, kWidthColumn };
enum class Edges { kLastIndex, kExclusive };

// Bounding box (right and bottom exclusive) of the pixels that differ from `value` over the whole mask, in mask
// coordinates. A value above 255 differs from every pixel. All pixels equal: (1, h, 1, h) or (w, h, 1, h).
Rect DifferingBox(const MaskView& mask, int32_t value, EmptyBox empty);
// Bounding box of the nonzero pixels; (0, 0, 0, 0) for none.
Rect NonzeroBox(const MaskView& mask, Edges edges);
// First index at or above the threshold in the low 16 bits (length when none), one past the last in the high 16
// bits (0 when none).
uint32_t LineRange(const uint8_t* row, int32_t length, int32_t threshold);

// ---- Two masks of equal size (the caller checks); `out` may be either input ------------------------------------

// out = a; then inside a's rect, where b is nonzero: a - b when b < a, else 0.
bool SubtractMasks(const MaskView& a, const MaskView& b, MaskView* out);
// Maximum inside the partner's rect, the rects joined; false when the copy it needs finds unequal sizes.
bool UniteMasks(const MaskView& a, const MaskView& b, MaskView* out);
// Minimum inside the intersection of the rects; an empty partner clears out.
bool IntersectMasks(const MaskView& a, const MaskView& b, MaskView* out);

// ---- Pixel rewriting inside the mask's rect ----------------------------------------------------------------------

// match(pixel, value) != 0 selects a pixel (null: pixel == value); set(pixel, fill) gives its new value (null: fill),
// of which the low byte is stored. Returns the number of pixels rewritten.
using PixelTest = int32_t (*)(int32_t pixel, int32_t value);
using PixelSet = int32_t (*)(int32_t pixel, int32_t value);
int32_t FillMatching(const MaskView& mask, PixelTest match, int32_t match_value, PixelSet set, int32_t fill);
void ReplaceValue(const MaskView& mask, int32_t old_value, int32_t new_value);

// ---- Resampling ---------------------------------------------------------------------------------------------------

// Nearest neighbour with 16.16 steps from the top-left corner, the whole source into the whole target (both sizes
// positive). Steps are computed in 64 bits, so large sources do not overflow.
void ZoomNearest(const MaskView& source, const MaskView& target);

// ---- Morphology: source and target are distinct buffers of equal size ------------------------------------------

enum class Morph { kErode, kDilate };
enum class Reach { kOneShort, kFull };

// Each pixel whose (2 half + 1)-square window lies inside the mask (one column and row fewer for kOneShort) gets
// the window's minimum or maximum; the target's other pixels are not written.
void MorphSquare(const MaskView& source, const MaskView& target, int32_t half, Morph op, Reach reach);
// The same over a plus sign with arms of `radius`, for r <= x < w - r and r <= y < h - r; nothing when 2r >= w or
// 2r >= h. Erosion stops an arm at 0, dilation at 255.
void MorphCross(const MaskView& source, const MaskView& target, int32_t radius, Morph op);

// ---- Shapes (clipped to the mask; the rect is not changed) -------------------------------------------------------

// (x - cx)^2 + (y - cy)^2 <= r^2.
void FillCircle(const MaskView& mask, int32_t cx, int32_t cy, int32_t radius, uint8_t value);
// The ellipse with one axis from p0 to p2 and p1 the end of the other; nothing when either half axis is 0.
void FillEllipse(const MaskView& mask, const int32_t points[6], uint8_t value);

}  // namespace portiva::core
