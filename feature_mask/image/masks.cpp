// Masks, area masks, rectangles and pixel operators, over core/mask_ops.
#include <algorithm>

#include "core/mask_ops.h"
#include "core/row_copy.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace core = portiva::core;
namespace fm = portiva::feature_mask;

namespace {

// Takes image coordinates, not offsets into the mask. With lLeft = 10, lTop = 20 and a pitch of 8,
// pixel (12, 21) lies 1 * 8 + 2 = 10 bytes after pData. There is no range check, so the point must
// lie inside the mask's rectangle. The row difference is widened before the multiplication so that
// the product is not limited to 32 bits.
uint8_t* AreaPixel(const qfmAreaMask& m, int32_t x, int32_t y) {
  return m.pData + static_cast<ptrdiff_t>(y - m.lTop) * m.lPitch + (x - m.lLeft);
}

}  // namespace

extern "C" {

void qfmRectSet(qfmRect* pRect, int32_t l, int32_t t, int32_t r, int32_t b) {
  if (pRect) *pRect = {l, t, r, b};
}
void qfmRectTrim(qfmRect* pOut, const qfmRect* pRect, int32_t l, int32_t t, int32_t r, int32_t b) {
  if (pOut && pRect) *pOut = fm::ToRecord(core::Trim(fm::ToCore(*pRect), {l, t, r, b}));
}
void qfmRectUnion(qfmRect* pOut, const qfmRect* pA, const qfmRect* pB) {
  if (pOut && pA && pB) *pOut = fm::ToRecord(core::Hull(fm::ToCore(*pA), fm::ToCore(*pB)));
}
void qfmRectIntersect(qfmRect* pOut, const qfmRect* pA, const qfmRect* pB) {
  if (pOut && pA && pB) *pOut = fm::ToRecord(core::Intersect(fm::ToCore(*pA), fm::ToCore(*pB)));
}

int32_t qfmMaskCreate(hMemMgr mem, qfmMask* pMask, int32_t lWidth, int32_t lHeight) {
  if (!pMask) return fm::kNullArgument;
  // A negative width counts as 0 here, because the cast to unsigned would otherwise make it a huge
  // pitch.
  const auto pitch = static_cast<int32_t>(core::PaddedPitch(static_cast<uint32_t>(std::max(lWidth, 0))));
  auto data = portiva::Pooled<uint8_t[]>::MakeForOverwrite(mem, fm::MaskBytes(pitch, lHeight));
  if (!data) {
    pMask->pData = nullptr;
    return fm::kOutOfMemory;
  }
  *pMask = {data.release(), pitch, lWidth, lHeight};
  return fm::kOk;
}

void qfmMaskRelease(hMemMgr mem, qfmMask* pMask) {
  if (!pMask) return;
  MMemFree(mem, pMask->pData);
  pMask->pData = nullptr;
}

void qfmMaskSet(qfmMask* pMask, int32_t lValue) {
  if (pMask && pMask->pData) core::SetMask(fm::ViewOf(*pMask), static_cast<uint8_t>(lValue));
}

// Sizes must match exactly, and a mismatch is reported as kMissingPlane before the test for shared
// pixels. Pitches are not compared, as two masks of one size may pad their rows differently.
int32_t qfmMaskCpy(const qfmMask* pSrc, qfmMask* pDst) {
  if (!pSrc || !pDst) return fm::kNullArgument;
  if (pSrc->lWidth != pDst->lWidth || pSrc->lHeight != pDst->lHeight) return fm::kMissingPlane;
  if (pSrc == pDst || pSrc->pData == pDst->pData) return fm::kOk;
  core::CopyMaskPixels(fm::ViewOf(*pSrc), fm::ViewOf(*pDst));
  return fm::kOk;
}

int32_t qfmAreaMaskCreate(hMemMgr mem, qfmAreaMask* pMask, const qfmRect* pRect) {
  if (!pMask || !pRect) return fm::kNullArgument;
  // Rounds the width up to a multiple of 4: left = 10 and right = 15 give (15 + 3 - 10) & ~3 = 8,
  // and a width of 8 stays 8. The 64-bit arithmetic keeps extreme coordinates from overflowing
  // before the limit test below.
  const int64_t pitch = (int64_t{pRect->right} + 3 - pRect->left) & ~int64_t{3};
  const int64_t rows = int64_t{pRect->bottom} - pRect->top;
  if (pitch > INT32_MAX) return fm::kOutOfMemory;
  auto data = portiva::Pooled<uint8_t[]>::MakeForOverwrite(mem, fm::MaskBytes(pitch, rows));
  if (!data) {
    // Only the pointer is cleared on failure; the rectangle and pitch keep their old values, so
    // pData is the field that tells whether the mask is usable.
    pMask->pData = nullptr;
    return fm::kOutOfMemory;
  }
  *pMask = {data.release(), static_cast<int32_t>(pitch), pRect->left, pRect->top, pRect->right, pRect->bottom};
  return fm::kOk;
}

void qfmAreaMaskRelease(hMemMgr mem, qfmAreaMask* pMask) {
  if (!pMask) return;
  if (pMask->pData) MMemFree(mem, pMask->pData);
  *pMask = {};
}

void qfmAreaMaskSet(qfmAreaMask* pMask, int32_t lValue) {
  if (!pMask || !pMask->pData) return;
  // Rows are filled over the whole pitch, so the bytes between lRight and the end of the row are
  // written too.
  core::FillRows(pMask->pData, pMask->lPitch, static_cast<uint8_t>(lValue), static_cast<size_t>(pMask->lPitch),
                 pMask->lBottom - pMask->lTop);
}

void qfmAreaMaskCpy(const qfmAreaMask* pSrc, qfmAreaMask* pDst) {
  if (!pSrc || !pDst || !pSrc->pData || !pDst->pData || pSrc->pData == pDst->pData) return;
  // Both masks are addressed in image coordinates, so only their common rectangle is copied. With
  // a source over columns 0 to 9 and a target over 5 to 14, columns 5 to 9 are copied, from source
  // offset 5 to target offset 0. The rest of the target keeps its values.
  const core::Rect common = core::Intersect(fm::RectOf(*pSrc), fm::RectOf(*pDst));
  if (common.empty()) return;
  core::CopyRows(AreaPixel(*pDst, common.left, common.top), pDst->lPitch, AreaPixel(*pSrc, common.left, common.top),
                 pSrc->lPitch, static_cast<size_t>(common.width()), common.height());
}

qfmAreaMask* qfmAreaMaskTrim(qfmAreaMask* pOut, const qfmAreaMask* pMask, const qfmRect* pRect) {
  if (!pOut || !pMask || !pRect) return pOut;
  const core::Rect common = core::Intersect(fm::RectOf(*pMask), fm::ToCore(*pRect));
  // The inputs are read before pOut is written, so pOut may be the same record as pMask. The
  // result is a view: it borrows the source's pixels and keeps its pitch, so it must not outlive
  // them or be released as well.
  const qfmAreaMask source = *pMask;
  *pOut = {source.pData ? AreaPixel(source, common.left, common.top) : nullptr,
           source.lPitch,
           common.left,
           common.top,
           common.right,
           common.bottom};
  return pOut;
}

qfmAreaMask* qfmAreaMaskOffset(qfmAreaMask* pOut, const qfmAreaMask* pMask, int32_t dx, int32_t dy) {
  if (!pOut || !pMask) return pOut;
  *pOut = *pMask;
  pOut->lLeft += dx;
  pOut->lTop += dy;
  return pOut;
}

void qfmAreaMask2Mask(qfmMask* pMask, const qfmAreaMask* pAreaMask) {
  if (pMask && pAreaMask) {
    *pMask = {pAreaMask->pData, pAreaMask->lPitch, pAreaMask->lRight - pAreaMask->lLeft,
              pAreaMask->lBottom - pAreaMask->lTop};
  }
}

void qfmMask2Img(const qfmMask* pMask, QFM_IMAGE* pImg) {
  if (!pMask || !pImg) return;
  // The image borrows the mask's pixels and fills in plane 0 only; the other plane fields keep
  // what they held.
  pImg->u32Format = QFM_INTERIOR_GRAY1;
  pImg->i32Width = pMask->lWidth;
  pImg->i32Height = pMask->lHeight;
  pImg->ppu8Plane[0] = pMask->pData;
  pImg->pi32Pitch[0] = pMask->lPitch;
}

void qfmImg2Mask(const QFM_IMAGE* pImg, qfmMask* pMask) {
  if (!pImg || !pMask) return;
  // Other formats give an empty mask with a null pointer instead of an error code, so the caller
  // has to test pData.
  if (pImg->u32Format != QFM_INTERIOR_GRAY1) {
    *pMask = {};
    return;
  }
  *pMask = {pImg->ppu8Plane[0], pImg->pi32Pitch[0], pImg->i32Width, pImg->i32Height};
}

qfmRect* qfmMaskValid(qfmRect* pOut, const qfmMask* pMask, int32_t lValue) {
  if (!pOut || !pMask) return pOut;
  *pOut = fm::ToRecord(core::DifferingBox(fm::ViewOf(*pMask), lValue, core::EmptyBox::kWidthColumn));
  return pOut;
}

qfmRect* qfmAreaMaskValid(qfmRect* pOut, const qfmAreaMask* pMask, qfmPixelOp op, int32_t lRef) {
  if (!pOut || !pMask) return pOut;
  // An area mask without data is an empty one still to be built: no pixel of it counts.
  const int32_t w = pMask->pData ? pMask->lRight - pMask->lLeft : 0;
  const int32_t h = pMask->pData ? pMask->lBottom - pMask->lTop : 0;
  // Offsets count from the mask's corner, and the extremes start inverted so that the first hit
  // sets them. With lLeft = 10 and hits in columns 3 to 7 the box runs from 13 to 18, the right
  // edge being exclusive. If nothing counts, the start values remain and the result is the one
  // pixel at the top left corner, cut to the mask's rectangle, not an empty box.
  int32_t min_x = w, max_x = 0, min_y = h, max_y = 0;
  // Per row only the first and the last counting pixel matter.
  auto scan = [&](auto counts) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = pMask->pData + static_cast<ptrdiff_t>(y) * pMask->lPitch;
      int32_t first = 0;
      while (first < w && !counts(row[first])) ++first;
      if (first == w) continue;
      // The backward search has no lower bound of its own; it stops at the latest at first, which
      // has already counted. This requires op to give the same answer when asked twice about the
      // same values.
      int32_t last = w - 1;
      while (!counts(row[last])) --last;
      min_x = std::min(min_x, first);
      max_x = std::max(max_x, last);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  };
  // The box of the non-zero pixels is what the builders ask for; it is scanned without a call per pixel.
  if (op == qfmfunIsMore) {
    scan([lRef](int32_t v) { return v > lRef; });
  } else if (op) {
    scan([op, lRef](int32_t v) { return op(v, lRef) != 0; });
  } else {
    // Without an operator the test is equality with lRef.
    scan([lRef](int32_t v) { return v == lRef; });
  }
  *pOut = {pMask->lLeft + std::min(min_x, max_x), pMask->lTop + std::min(min_y, max_y),
           std::min(pMask->lLeft + max_x + 1, pMask->lRight), std::min(pMask->lTop + max_y + 1, pMask->lBottom)};
  return pOut;
}

int32_t qfmfunIsLess(int32_t a, int32_t b) { return a < b ? 1 : 0; }
int32_t qfmfunIsMore(int32_t a, int32_t b) { return a > b ? 1 : 0; }
int32_t qfmfunIsEqual(int32_t a, int32_t b) { return a == b ? 1 : 0; }
int32_t qfmfunSetSrc(int32_t a, int32_t /*b*/) { return a; }
int32_t qfmfunSub(int32_t a, int32_t b) {
  // Subtracting as unsigned makes an overflow wrap instead of being undefined. Negative
  // differences become 0, so 5 - 9 gives 0.
  const auto difference = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  return difference > 0 ? difference : 0;
}
int32_t qfmfunMax(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t qfmfunMin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t qfmfunMinColor(int32_t a, int32_t b) {
  uint32_t out = 0;
  // Takes the minimum of each of the three low bytes separately, and the top byte of the result is
  // 0: 0x102030 and 0x300520 give 0x100520.
  for (int shift = 0; shift <= 16; shift += 8) {
    out |= std::min((static_cast<uint32_t>(a) >> shift) & 0xFFu, (static_cast<uint32_t>(b) >> shift) & 0xFFu) << shift;
  }
  return static_cast<int32_t>(out);
}

}  // extern "C"
