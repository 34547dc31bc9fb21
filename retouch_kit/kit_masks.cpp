// The kit's masks and rectangles over the shared mask body (core/mask_ops.h, platform/mask_morphology.h): the
// kit's flavour has the (1, h, 1, h) empty box, edges stored one less in MR31MaskRange and a dilation that stops
// one column and row short.
#include <algorithm>

#include "core/block_size.h"
#include "core/fixed_math.h"
#include "core/mask_ops.h"
#include "platform/mask_morphology.h"
#include "platform/pooled.h"
#include "portiva/image_kernels.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/kit_result.h"

namespace {

using portiva::core::MaskView;
using portiva::platform::MaskStatus;
using namespace portiva::retouch_kit;

// Exposes mask and rectangle operations by turning kit records into core views, running the shared
// routine and translating its outcome into a kit code. A view is a local value that points at the
// caller's pixels, so pixel writes land directly but a changed valid box must be stored back into
// the record. Bilinear resizing and polygon filling are worked out here rather than delegated.
// Masks get their pixels from MR31MaskCreate and give them back through MR31MaskRelease, with the
// memory manager passed in by the caller.
int32_t CodeOf(MaskStatus status) {
  switch (status) {
    case MaskStatus::kOk:
      return kOk;
    case MaskStatus::kSizeMismatch:
      return kSizeMismatch;
    case MaskStatus::kOutOfMemory:
      return kOutOfMemory;
  }
  return kOk;
}

// Needed after operations that update the view's rect, because that change is otherwise lost with
// the local view. Callers run it only on success, so a failed operation leaves the old rcValid.
void StoreRect(const MaskView& view, MR31Mask* mask) { mask->rcValid = KitRect(view.rect); }

}  // namespace

extern "C" {

void MR31RectTrim(MR31Rect* pRect, int32_t i32Left, int32_t i32Top, int32_t i32Right, int32_t i32Bottom) {
  if (pRect != nullptr) *pRect = KitRect(portiva::core::Trim(RectOf(*pRect), {i32Left, i32Top, i32Right, i32Bottom}));
}

// The result is computed before it is stored, so pOut may be the same record as pA or pB. With a
// null argument nothing is written.
void MR31RectUnion(MR31Rect* pOut, const MR31Rect* pA, const MR31Rect* pB) {
  if (pOut && pA && pB) *pOut = KitRect(portiva::core::Hull(RectOf(*pA), RectOf(*pB)));
}

void MR31RectIntersect(MR31Rect* pOut, const MR31Rect* pA, const MR31Rect* pB) {
  if (pOut && pA && pB) *pOut = KitRect(portiva::core::Intersect(RectOf(*pA), RectOf(*pB)));
}

// The image borrows the mask's pixels: writes through one show in the other, and the image must
// not be used after the mask is released. The valid box is not carried over.
void MR31Mask2Img(const MR31Mask* pMask, MR31Img* pImg) {
  if (pMask == nullptr || pImg == nullptr) return;
  pImg->i32Width = pMask->i32Width;
  pImg->i32Height = pMask->i32Height;
  pImg->u32Format = MR31_FMT_GRAY;
  pImg->u.buffer.i32Pitch = pMask->i32Pitch;
  pImg->u.buffer.pu8Data = pMask->pu8Data;
}

int32_t MR31MaskCreate(hMemMgr hMem, MR31Mask* pMask, int32_t i32Width, int32_t i32Height) {
  if (pMask == nullptr) return kNullArgument;
  // A negative width is raised to 0 before the unsigned conversion, which would otherwise turn -1
  // into about four billion. Rows are then spaced by the padded pitch, not by the width.
  const auto pitch = static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(std::max(i32Width, 0))));
  // A mask past what a pool serves is out of memory; so is an empty one, or one whose padded pitch passed int32
  // (negative here), which has no bytes and gets no block.
  const int64_t bytes = portiva::core::BlockSize(pitch, i32Height);
  if (bytes < 0) return kOutOfMemory;
  // The size fields are set only once the block exists. If allocation fails, pu8Data is null and
  // the other fields keep their earlier values.
  pMask->pu8Data = portiva::platform::AllocatePixels(hMem, static_cast<size_t>(bytes));
  if (pMask->pu8Data == nullptr) return kOutOfMemory;
  pMask->i32Pitch = pitch;
  pMask->i32Width = i32Width;
  pMask->i32Height = i32Height;
  // The valid box starts empty. MR31MaskRange can compute it once pixels have been written.
  pMask->rcValid = {0, 0, 0, 0};
  return kOk;
}

void MR31MaskRelease(hMemMgr hMem, MR31Mask* pMask) {
  if (pMask == nullptr) return;
  // hMem must be the manager the pixels came from. Clearing the pointer afterwards keeps the
  // record from referring to a freed block; pitch and size stay as they were.
  portiva::platform::ReleasePixels(hMem, pMask->pu8Data);
  pMask->pu8Data = nullptr;
}

int32_t MR31MaskCpy(const MR31Mask* pSrc, MR31Mask* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  // Copying a record onto itself is already done. The test compares records, not pixel pointers.
  if (pSrc == pDst) return kOk;
  MaskView target = ViewOf(*pDst);
  if (!portiva::core::CopyMask(ViewOf(*pSrc), &target)) return kSizeMismatch;
  StoreRect(target, pDst);
  return kOk;
}

void MR31MaskSet(MR31Mask* pMask, int32_t i32Value) {
  // The value is cut to its low byte, so 256 clears the mask and -1 fills it with 255. rcValid is
  // not touched.
  if (pMask != nullptr) portiva::core::SetMask(ViewOf(*pMask), static_cast<uint8_t>(i32Value));
}

int32_t MR31MaskZoomOut(const MR31Mask* pSrc, MR31Mask* pDst) {
  // A destination without area is reported with the same code as a null pointer.
  if (pSrc == nullptr || pDst == nullptr || pDst->i32Width <= 0 || pDst->i32Height <= 0) return kNullArgument;
  portiva::core::ZoomNearest(ViewOf(*pSrc), ViewOf(*pDst));
  return kOk;
}

// Bilinear resize in 8-bit fixed point. The destination is cleared before the source is read, so
// the two masks must not share pixels.
int32_t MR31MaskResize(const MR31Mask* pSrc, MR31Mask* pDst) {
  if (pSrc == nullptr || pDst == nullptr || pDst->i32Width <= 0 || pDst->i32Height <= 0) return kNullArgument;
  const MaskView source = ViewOf(*pSrc);
  const MaskView target = ViewOf(*pDst);
  // The loops below stop early at the last source row and column, and the target pixels they don't
  // reach keep this zero. A source under two pixels in either direction has no neighbours to blend
  // and gives an all-zero mask.
  portiva::core::SetMask(target, 0);
  if (source.width < 2 || source.height < 2) return kOk;
  // Source distance per target pixel, in 1/256 pixel. From 100 to 200 columns the step is 128, so
  // i = 3 gives px = 384: column 1 plus one half.
  const int64_t step_x = (int64_t{source.width} * 256) / target.width;
  const int64_t step_y = (int64_t{source.height} * 256) / target.height;
  for (int32_t j = 0; j < target.height; ++j) {
    const int64_t py = j * step_y;
    const auto y = static_cast<int32_t>(py >> 8);
    // Row y + 1 is read below, so y must stay under the last row. The column test works alike:
    // with 100 to 200 columns, i = 198 lands on column 99 and the row ends there.
    if (y >= source.height - 1) break;
    const int64_t wy = 256 - (py & 255);
    const uint8_t* r0 = source.Row(y);
    const uint8_t* r1 = source.Row(y + 1);
    uint8_t* out = target.Row(j);
    for (int32_t i = 0; i < target.width; ++i) {
      const int64_t px = i * step_x;
      const auto x = static_cast<int32_t>(px >> 8);
      if (x >= source.width - 1) break;
      const int64_t wx = 256 - (px & 255);
      // The four weights add up to 256 * 256 = 65536, which the shift by 16 removes. With wy =
      // 256, wx = 128 and upper neighbours 100 and 200, the sum is 9830400 and the result 150.
      const int64_t sum =
          wy * wx * r0[x] + wy * (256 - wx) * r0[x + 1] + (256 - wy) * wx * r1[x] + (256 - wy) * (256 - wx) * r1[x + 1];
      out[i] = static_cast<uint8_t>(sum >> 16);
    }
  }
  return kOk;
}

int32_t MR31MaskResize_mcv(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  const int32_t scratch_bytes = pDst->i32Width * 12;
  // The work buffer is in 16-bit units; 12 bytes a column is more than the resizer's 8.
  auto scratch =
      portiva::Pooled<uint16_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(std::max(scratch_bytes, 2) / 2));
  if (!scratch) return kOutOfMemory;
  // The length is given in bytes although the buffer is counted in 16-bit units: 100 columns make
  // 1200 bytes in 600 units. The resizer's own result is returned without translation.
  return mcvResizeSingleComponentBilinear(scratch.get(), static_cast<uint32_t>(std::max(scratch_bytes, 0)),
                                          pSrc->pu8Data, pSrc->i32Width, pSrc->i32Height, pSrc->i32Pitch, pDst->pu8Data,
                                          pDst->i32Width, pDst->i32Height, pDst->i32Pitch);
}

void MR31MaskRange(MR31Mask* pMask) {
  if (pMask == nullptr) return;
  // Scans the pixels afresh. Run it after MR31MaskSet or the circle and ellipse fills, which leave
  // rcValid unchanged.
  pMask->rcValid = KitRect(portiva::core::NonzeroBox(ViewOf(*pMask), portiva::core::Edges::kLastIndex));
}

MR31Rect MR31MaskValidRect(const MR31Mask* pMask, int32_t i32Value) {
  if (pMask == nullptr) return {0, 0, 0, 0};
  const portiva::core::Rect box =
      portiva::core::DifferingBox(ViewOf(*pMask), i32Value, portiva::core::EmptyBox::kOneColumn);
  // The scan counts from the first stored pixel, while rcValid's corner says where that pixel lies
  // in the wider image. With a corner of (10, 20), a box of 2, 3, 5, 6 becomes 12, 23, 15, 26.
  const int32_t dx = pMask->rcValid.left;
  const int32_t dy = pMask->rcValid.top;
  return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

uint32_t MR31MaskLineRange(const uint8_t* pRow, int32_t i32Length, int32_t i32Threshold) {
  if (pRow == nullptr) return 0;
  return portiva::core::LineRange(pRow, i32Length, i32Threshold);
}

int32_t MR31MaskSub(const MR31Mask* pA, const MR31Mask* pB, MR31Mask* pOut) {
  if (pA == nullptr || pB == nullptr || pOut == nullptr) return kNullArgument;
  MaskView out = ViewOf(*pOut);
  // The sizes are judged by the core routine. On a mismatch the function returns before rcValid is
  // written; union and intersection follow the same pattern.
  if (!portiva::core::SubtractMasks(ViewOf(*pA), ViewOf(*pB), &out)) return kSizeMismatch;
  StoreRect(out, pOut);
  return kOk;
}

int32_t MR31MaskUnion(const MR31Mask* pA, const MR31Mask* pB, MR31Mask* pOut) {
  if (pA == nullptr || pB == nullptr || pOut == nullptr) return kNullArgument;
  MaskView out = ViewOf(*pOut);
  if (!portiva::core::UniteMasks(ViewOf(*pA), ViewOf(*pB), &out)) return kSizeMismatch;
  StoreRect(out, pOut);
  return kOk;
}

int32_t MR31MaskIntersect(const MR31Mask* pA, const MR31Mask* pB, MR31Mask* pOut) {
  if (pA == nullptr || pB == nullptr || pOut == nullptr) return kNullArgument;
  MaskView out = ViewOf(*pOut);
  if (!portiva::core::IntersectMasks(ViewOf(*pA), ViewOf(*pB), &out)) return kSizeMismatch;
  StoreRect(out, pOut);
  return kOk;
}

int32_t MR31MaskDilate(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t i32Size) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  MaskView target = ViewOf(*pDst);
  // Dilation and erosion share MorphSquare and differ in the operation and the reach. Neither
  // stores the target's rect, so pDst->rcValid keeps its earlier value.
  return CodeOf(portiva::platform::MorphSquare(hMem, ViewOf(*pSrc), &target, i32Size, portiva::core::Morph::kDilate,
                                               portiva::core::Reach::kOneShort));
}

int32_t MR31MaskErode(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t i32Size) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  MaskView target = ViewOf(*pDst);
  return CodeOf(portiva::platform::MorphSquare(hMem, ViewOf(*pSrc), &target, i32Size, portiva::core::Morph::kErode,
                                               portiva::core::Reach::kFull));
}

int32_t MR31MaskErod_Cross(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t i32Radius) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  MaskView target = ViewOf(*pDst);
  const int32_t result = CodeOf(portiva::platform::ErodeCross(hMem, ViewOf(*pSrc), &target, i32Radius));
  // The box is stored only when erosion succeeded, so it is not replaced after a size mismatch or
  // failed allocation.
  if (result == kOk) StoreRect(target, pDst);
  return result;
}

int32_t MR31MaskFill(MR31Mask* pMask, MR31PixelFunc pfnMatch, int32_t i32MatchValue, MR31PixelFunc pfnSet,
                     int32_t i32FillValue) {
  if (pMask == nullptr) return 0;
  return portiva::core::FillMatching(ViewOf(*pMask), pfnMatch, i32MatchValue, pfnSet, i32FillValue);
}

void MR31MaskFill_Spec(MR31Mask* pMask, int32_t i32Old, int32_t i32New) {
  if (pMask != nullptr) portiva::core::ReplaceValue(ViewOf(*pMask), i32Old, i32New);
}

int32_t MR31MaskFillCircle(MR31Mask* pMask, const int32_t* pi32Centre, int32_t i32Radius, int32_t i32Value) {
  if (pMask == nullptr || pi32Centre == nullptr) return kNullArgument;
  portiva::core::FillCircle(ViewOf(*pMask), pi32Centre[0], pi32Centre[1], i32Radius, static_cast<uint8_t>(i32Value));
  return kOk;
}

int32_t MR31MaskFillEllipse(MR31Mask* pMask, const int32_t* pi32Points, int32_t i32Value) {
  if (pMask == nullptr || pi32Points == nullptr) return kNullArgument;
  portiva::core::FillEllipse(ViewOf(*pMask), pi32Points, static_cast<uint8_t>(i32Value));
  return kOk;
}

// Fills a polygon by scanning rows: for each row it collects where the edges cross, sorts those
// columns and fills between pairs. Vertices are x, y pairs, and the last one is joined to the
// first.
int32_t MR31MaskFillPoly(hMemMgr hMem, MR31Mask* pMask, const int32_t* pi32Vertices, int32_t i32Count,
                         int32_t i32Value) {
  if (pMask == nullptr || pi32Vertices == nullptr || i32Count < 3) return kNullArgument;
  const auto n = static_cast<size_t>(i32Count);
  auto vertices = portiva::Pooled<int32_t[]>::MakeForOverwrite(hMem, 2 * n);
  if (!vertices) return kOutOfMemory;
  // An edge adds at most one crossing to a row, so n entries are enough for n edges.
  auto crossings = portiva::Pooled<int32_t[]>::MakeForOverwrite(hMem, n);
  if (!crossings) return kOutOfMemory;
  const int32_t w = pMask->i32Width;
  const int32_t h = pMask->i32Height;
  int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
  for (size_t i = 0; i < n; ++i) {
    // Outside vertices are moved onto the border, which can change the slope of their edges; this
    // is not clipping. The inner max keeps the upper limit from falling below 0 for an empty mask.
    vertices[2 * i] = std::clamp(pi32Vertices[2 * i], 0, std::max(w - 1, 0));
    vertices[2 * i + 1] = std::clamp(pi32Vertices[2 * i + 1], 0, std::max(h - 1, 0));
    min_x = std::min(min_x, vertices[2 * i]);
    max_x = std::max(max_x, vertices[2 * i]);
    min_y = std::min(min_y, vertices[2 * i + 1]);
    max_y = std::max(max_y, vertices[2 * i + 1]);
  }
  // The box is one pixel wider than the vertices on each side, with exclusive right and bottom
  // ends, and is cut to the mask. Columns 10 to 20 give xs = 9 and xe = 22.
  const int32_t xs = std::max(min_x - 1, 0);
  const int32_t xe = std::min(max_x + 2, w);
  const int32_t ys = std::max(min_y - 1, 0);
  const int32_t ye = std::min(max_y + 2, h);
  const MaskView mask = ViewOf(*pMask);
  for (int32_t y = ys; y < ye; ++y) {
    size_t count = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const int32_t xi = vertices[2 * i], yi = vertices[2 * i + 1];
      const int32_t xj = vertices[2 * j], yj = vertices[2 * j + 1];
      // Leaving out the upper end and including the lower one counts a vertex shared by two
      // descending edges once, which keeps the pairs matched. It also excludes horizontal edges,
      // so yj - yi is never 0 in the division. For (0,0) to (10,20), row 5 gives 10 * 5 / 20 = 2.
      if (std::min(yi, yj) < y && y <= std::max(yi, yj)) {
        crossings[count++] = xi + static_cast<int32_t>(int64_t{xj - xi} * (y - yi) / (yj - yi));
      } else if (y == 0 && yi == 0 && yj == 0) {
        crossings[count++] = xi;
      }
    }
    std::sort(crossings.get(), crossings.get() + count);
    uint8_t* row = mask.Row(y);
    // After sorting, columns between the first and second crossing are inside, those between the
    // second and third outside, and so on. The right end is exclusive: crossings 4 and 9 fill
    // columns 4 to 8. Writing k + 1 < count avoids unsigned wrap-around when a row has no
    // crossings.
    for (size_t k = 0; k + 1 < count; k += 2) {
      if (crossings[k] >= xe) break;
      for (int32_t x = std::max(crossings[k], xs); x < std::min(crossings[k + 1], xe); ++x) {
        row[x] = static_cast<uint8_t>(i32Value);
      }
    }
  }
  // Replaces the former valid box with this polygon's widened one, rather than joining the two.
  pMask->rcValid = {xs, ys, xe, ye};
  return kOk;
}

}  // extern "C"
