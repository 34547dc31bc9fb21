// The Mask record and its library: thin names over the library's shared mask bodies, with this component's codes
// (-202 for sizes that differ) and flavours (exclusive box edges, the (w, h, 1, h) box of an all-equal mask, the
// full reach of the square window for both erosion and dilation).
#include <cstring>

#include "core/block_size.h"
#include "core/mask_ops.h"
#include "core/row_copy.h"
#include "platform/mask_morphology.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

using core::MaskView;

// The view shares the mask's pixels but holds a copy of rcValid. A rectangle changed in the view
// reaches the mask only through StoreRect.
MaskView ViewOf(const Mask& m) {
  MaskView v;
  v.data = m.pData;
  v.pitch = m.lPitch;
  v.width = m.lWidth;
  v.height = m.lHeight;
  v.rect = {m.rcValid.left, m.rcValid.top, m.rcValid.right, m.rcValid.bottom};
  return v;
}

void StoreRect(const MaskView& v, Mask* m) { m->rcValid = {v.rect.left, v.rect.top, v.rect.right, v.rect.bottom}; }

int32_t CodeOf(platform::MaskStatus status) {
  switch (status) {
    case platform::MaskStatus::kOk:
      return kOk;
    case platform::MaskStatus::kSizeMismatch:
      return kMaskSizeDiffers;
    case platform::MaskStatus::kOutOfMemory:
      return kOutOfMemory;
  }
  return kOk;
}

// Tests pointers alone, so a mask with zero or negative sizes can still pass. Callers that divide
// by or index with the sizes have to test them separately.
bool Usable(const Mask* m) { return m != nullptr && m->pData != nullptr; }

// Cross dilation then cross erosion of arm r over the inner part, through a work mask.
int32_t CloseCross(hMemMgr mem, Mask* mask, int32_t radius) {
  Mask work{};
  // On failure MaskCreate leaves no block behind, so the early return has nothing to release.
  int32_t status = qfvideomskd_MaskCreate(mem, &work, mask->lWidth, mask->lHeight);
  if (status != kOk) return status;
  const MaskView view = ViewOf(*mask);
  const MaskView scratch = ViewOf(work);
  // Filling the scratch mask first gives the pixels outside the inner part, which the dilation
  // does not write, their original values.
  core::CopyMaskPixels(view, scratch);
  core::MorphCross(view, scratch, radius, core::Morph::kDilate);
  // The erosion has to read the dilated pixels, so they go back into the mask first. Scratch
  // already equals them at that point, so its outer part needs no second copy. rcValid is left as
  // it was.
  core::CopyMaskPixels(scratch, view);
  core::MorphCross(view, scratch, radius, core::Morph::kErode);
  core::CopyMaskPixels(scratch, view);
  qfvideomskd_MaskRelease(mem, &work);
  return kOk;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

// Unsigned, so that a length within 3 of the end of int32 pads to a negative pitch instead of overflowing.
int32_t qfvideomskd_JMemLength(int32_t n) { return static_cast<int32_t>((static_cast<uint32_t>(n) + 3u) & ~3u); }
void qfvideomskd_JMemSet(void* p, int32_t value, int32_t n) {
  // The test on n comes before the cast, because a negative length would turn into a huge unsigned
  // one. Only the low byte of value is used, so -1 writes 255.
  if (p != nullptr && n > 0) MMemSet(p, value & 0xFF, static_cast<uint32_t>(n));
}
void qfvideomskd_JMemCpy(void* dst, const void* src, int32_t n) {
  if (dst != nullptr && src != nullptr && n > 0) MMemCpy(dst, src, static_cast<uint32_t>(n));
}
void qfvideomskd_JImgMemCpy(void* dst, int32_t dst_pitch, const void* src, int32_t src_pitch, int32_t row_bytes,
                            int32_t rows) {
  if (dst == nullptr || src == nullptr || row_bytes <= 0) return;
  portiva::core::CopyRows(dst, dst_pitch, src, src_pitch, static_cast<size_t>(row_bytes), rows);
}
void* qfvideomskd_JMemAlloc(hMemMgr mem, int32_t n) {
  // Null stands for a length of zero or less as well as for a failed allocation.
  return n > 0 ? MMemAlloc(mem, static_cast<uint32_t>(n)) : nullptr;
}
void qfvideomskd_JMemFree(hMemMgr mem, void* p) {
  if (p != nullptr) MMemFree(mem, p);
}

// Overwrites the record without freeing a block it may already own, so release such a mask first.
// A width of 5 gives a pitch of 8. On failure pData is null while the sizes stay set, so Usable
// rejects the mask. The pixels are not initialised here.
int32_t qfvideomskd_MaskCreate(hMemMgr mem, Mask* mask, int32_t width, int32_t height) {
  if (mask == nullptr) return kMissing;
  *mask = Mask{};
  mask->lWidth = width;
  mask->lHeight = height;
  mask->lPitch = qfvideomskd_JMemLength(width > 0 ? width : 0);
  const int64_t bytes = portiva::core::BlockSize(mask->lPitch, height);
  // A size that yields no positive byte count is reported with the same code as a failed
  // allocation.
  if (bytes <= 0) return kOutOfMemory;
  mask->pData = static_cast<uint8_t*>(MMemAlloc(mem, static_cast<uint32_t>(bytes)));
  return mask->pData == nullptr ? kOutOfMemory : kOk;
}

// Clearing pData makes a second release do nothing. The sizes and the pitch remain. Do not call it
// on a mask that borrows its pixels, such as one from MyImgToMask, or the image's own block is
// freed.
void qfvideomskd_MaskRelease(hMemMgr mem, Mask* mask) {
  if (mask == nullptr) return;
  if (mask->pData != nullptr) MMemFree(mem, mask->pData);
  mask->pData = nullptr;
}

int32_t qfvideomskd_MaskCpy(const Mask* source, Mask* target) {
  if (!Usable(source) || !Usable(target)) return kMissing;
  // Only width and height have to agree. Each view carries its own pitch, so the row padding may
  // differ.
  if (source->lWidth != target->lWidth || source->lHeight != target->lHeight) return kMaskSizeDiffers;
  MaskView out = ViewOf(*target);
  portiva::core::CopyMask(ViewOf(*source), &out);
  StoreRect(out, target);
  return kOk;
}

// Writes pixels through a temporary view, so rcValid keeps its old value.
void qfvideomskd_MaskSet(Mask* mask, int32_t value) {
  if (Usable(mask)) portiva::core::SetMask(ViewOf(*mask), static_cast<uint8_t>(value));
}

// The mask borrows the image's pixels and does not own them, so it must not outlive them. Its
// valid rectangle starts empty, so the fills limited to rcValid find nothing until it is set, for
// instance by MaskRange.
Mask* qfvideomskd_MyImgToMask(Mask* out, const MyImg* image) {
  if (out == nullptr) return out;
  *out = image != nullptr ? Mask{image->pData, image->lPitch, image->lWidth, image->lHeight, {0, 0, 0, 0}} : Mask{};
  return out;
}

// The image borrows the mask's pixels as one plane of 8 bits per pixel. Its byte size counts the
// padding: a 5 by 4 mask with pitch 8 gives 32. The valid rectangle has no place in the image and
// is lost.
MyImg* qfvideomskd_MaskToMyImg(MyImg* out, const Mask* mask) {
  if (out == nullptr) return out;
  *out = mask != nullptr ? MyImg{mask->lWidth, mask->lHeight, mask->lPitch, mask->lPitch * mask->lHeight, 1, 8,
                                 mask->pData,  nullptr}
                         : MyImg{};
  return out;
}

// Each edge is limited on its own, so a rectangle wholly outside the limits comes out inverted:
// left 20, right 30 trimmed to 0..10 gives left 20, right 10. Test right > left before using the
// result as a size.
void qfvideomskd_RectTrim(QSE_RECT* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (rect == nullptr) return;
  rect->left = rect->left < left ? left : rect->left;
  rect->top = rect->top < top ? top : rect->top;
  rect->right = rect->right > right ? right : rect->right;
  rect->bottom = rect->bottom > bottom ? bottom : rect->bottom;
}

void qfvideomskd_RectUnion(QSE_RECT* out, const QSE_RECT* a, const QSE_RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return;
  // The result is built in a local first, so out may be the same rectangle as a or b.
  const portiva::core::Rect r =
      portiva::core::Hull({a->left, a->top, a->right, a->bottom}, {b->left, b->top, b->right, b->bottom});
  *out = {r.left, r.top, r.right, r.bottom};
}

void qfvideomskd_RectIntersect(QSE_RECT* out, const QSE_RECT* a, const QSE_RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return;
  const portiva::core::Rect r =
      portiva::core::Trim({a->left, a->top, a->right, a->bottom}, {b->left, b->top, b->right, b->bottom});
  *out = {r.left, r.top, r.right, r.bottom};
}

void qfvideomskd_MaskRange(Mask* mask) {
  if (!Usable(mask)) return;
  // With exclusive edges, right and bottom lie one past the last nonzero pixel: a single one at x
  // 3, y 2 gives {3, 2, 4, 3}.
  const portiva::core::Rect r = portiva::core::NonzeroBox(ViewOf(*mask), portiva::core::Edges::kExclusive);
  mask->rcValid = {r.left, r.top, r.right, r.bottom};
}

// Leaves the mask unchanged and returns out, so the call can be nested in an expression.
QSE_RECT* qfvideomskd_MaskValidRect(QSE_RECT* out, const Mask* mask, int32_t value) {
  if (out == nullptr) return out;
  if (!Usable(mask)) {
    *out = {0, 0, 0, 0};
    return out;
  }
  const portiva::core::Rect box =
      portiva::core::DifferingBox(ViewOf(*mask), value, portiva::core::EmptyBox::kWidthColumn);
  // The box is moved by the corner of rcValid: {2, 1, 5, 4} with a corner at (10, 20) becomes {12,
  // 21, 15, 24}. The special box of an all-equal mask is moved in the same way.
  const int32_t dx = mask->rcValid.left;
  const int32_t dy = mask->rcValid.top;
  *out = {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
  return out;
}

uint32_t qfvideomskd_MaskLineRange(const uint8_t* row, int32_t length, int32_t threshold) {
  if (row == nullptr) return 0;
  return portiva::core::LineRange(row, length, threshold);
}

// The result is in row, column order: out[0] is the mean y and out[1] the mean x. The whole mask
// is scanned, whatever rcValid says. Finding no pixel gives {0, 0}, which looks the same as a
// centre at the origin.
int32_t* qfvideomskd_MaskCenter(int32_t out[2], const Mask* mask, int32_t threshold) {
  if (out == nullptr) return out;
  out[0] = out[1] = 0;
  if (!Usable(mask)) return out;
  int64_t rows = 0, columns = 0, count = 0;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    const uint8_t* row = mask->pData + static_cast<ptrdiff_t>(y) * mask->lPitch;
    for (int32_t x = 0; x < mask->lWidth; ++x) {
      if (row[x] >= threshold) rows += y, columns += x, ++count;
    }
  }
  // The division drops the fraction: hits at (x 2, y 1) and (x 5, y 2) give rows 3 / 2 = 1 and
  // columns 7 / 2 = 3. The sums are 64-bit so that large masks do not overflow them.
  if (count > 0) out[0] = static_cast<int32_t>(rows / count), out[1] = static_cast<int32_t>(columns / count);
  return out;
}

int32_t qfvideomskd_MaskFill(Mask* mask, QSE_PIXEL_FUNC match, int32_t reference, QSE_PIXEL_FUNC set, int32_t fill) {
  if (!Usable(mask)) return 0;
  return portiva::core::FillMatching(ViewOf(*mask), match, reference, set, fill);
}

void qfvideomskd_MaskFill_Spec(Mask* mask, int32_t from, int32_t to) {
  if (Usable(mask)) portiva::core::ReplaceValue(ViewOf(*mask), from, to);
}

namespace {
// Shared checks for the three set operations. The combining function gets a view of out, and the
// rectangle it leaves there is stored only when it reports success.
template <class Combine>
int32_t Combined(const Mask* a, const Mask* b, Mask* out, Combine combine) {
  if (!Usable(a) || !Usable(b) || !Usable(out)) return kMissing;
  if (a->lWidth != b->lWidth || a->lHeight != b->lHeight || a->lWidth != out->lWidth || a->lHeight != out->lHeight) {
    return kMaskSizeDiffers;  // nothing changes
  }
  MaskView view = ViewOf(*out);
  if (!combine(ViewOf(*a), ViewOf(*b), &view)) return kMaskSizeDiffers;
  StoreRect(view, out);
  return kOk;
}
}  // namespace

int32_t qfvideomskd_MaskUnion(const Mask* a, const Mask* b, Mask* out) {
  return Combined(a, b, out, portiva::core::UniteMasks);
}
int32_t qfvideomskd_MaskIntersect(const Mask* a, const Mask* b, Mask* out) {
  return Combined(a, b, out, portiva::core::IntersectMasks);
}
int32_t qfvideomskd_MaskSub(const Mask* a, const Mask* b, Mask* out) {
  return Combined(a, b, out, portiva::core::SubtractMasks);
}

int32_t qfvideomskd_MaskZoomOut(const Mask* source, Mask* target) {
  // Source and target may differ in size here, unlike in the other two-mask calls. The sizes are
  // tested because Usable looks at pointers alone. The target's rcValid is not updated.
  if (!Usable(source) || !Usable(target) || target->lWidth < 1 || target->lHeight < 1) return kNothing;
  if (source->lWidth < 1 || source->lHeight < 1) return kNothing;
  portiva::core::ZoomNearest(ViewOf(*source), ViewOf(*target));
  return kOk;
}

// Shifts the pixels by (dx, dy) and fills the uncovered ones with 0. rcValid does not move with
// them.
int32_t qfvideomskd_MaskOffset(hMemMgr mem, Mask* mask, int32_t dx, int32_t dy) {
  if (!Usable(mask)) return kNothing;
  Mask work{};
  // Built in a work mask because a shift in place would read pixels it had already overwritten.
  const int32_t status = qfvideomskd_MaskCreate(mem, &work, mask->lWidth, mask->lHeight);
  if (status != kOk) return kOutOfMemory;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    uint8_t* out = work.pData + static_cast<ptrdiff_t>(y) * work.lPitch;
    const int32_t sy = y - dy;
    for (int32_t x = 0; x < mask->lWidth; ++x) {
      // Each output pixel looks back to where it came from: with dx = 2, column 5 takes column 3,
      // while columns 0 and 1 look outside and become 0.
      const int32_t sx = x - dx;
      const bool inside = sx >= 0 && sy >= 0 && sx < mask->lWidth && sy < mask->lHeight;
      out[x] = inside ? mask->pData[static_cast<ptrdiff_t>(sy) * mask->lPitch + sx] : 0;
    }
  }
  portiva::core::CopyMaskPixels(ViewOf(work), ViewOf(*mask));
  qfvideomskd_MaskRelease(mem, &work);
  return kOk;
}

int32_t qfvideomskd_MaskClose_Cross(hMemMgr mem, Mask* mask, int32_t radius) {
  if (!Usable(mask) || radius < 0) return kBadGeometry;
  return CloseCross(mem, mask, radius);
}

int32_t qfvideomskd_MaskErod_Cross(hMemMgr mem, const Mask* source, Mask* target, int32_t radius) {
  if (!Usable(source) || !Usable(target)) return kNothing;
  if (radius < 0) return kBadGeometry;
  if (source->lWidth != target->lWidth || source->lHeight != target->lHeight) return kMaskSizeDiffers;
  MaskView view = ViewOf(*target);
  const int32_t status = CodeOf(portiva::platform::ErodeCross(mem, ViewOf(*source), &view, radius));
  // After a failure the target keeps its old valid rectangle.
  if (status == kOk) StoreRect(view, target);
  return status;
}

namespace {
// Shared body of MaskErode and MaskDilate. The view's rectangle is not written back, so the
// target's rcValid stays as it was, in contrast to MaskErod_Cross.
int32_t Square(hMemMgr mem, const Mask* source, Mask* target, int32_t size, portiva::core::Morph op) {
  if (!Usable(source) || !Usable(target)) return kMissing;
  if (size < 0) return kBadGeometry;
  if (source->lWidth != target->lWidth || source->lHeight != target->lHeight) return kMaskSizeDiffers;
  MaskView view = ViewOf(*target);
  return CodeOf(portiva::platform::MorphSquare(mem, ViewOf(*source), &view, size, op, portiva::core::Reach::kFull));
}
}  // namespace

int32_t qfvideomskd_MaskErode(hMemMgr mem, const Mask* source, Mask* target, int32_t size) {
  return Square(mem, source, target, size, portiva::core::Morph::kErode);
}
int32_t qfvideomskd_MaskDilate(hMemMgr mem, const Mask* source, Mask* target, int32_t size) {
  return Square(mem, source, target, size, portiva::core::Morph::kDilate);
}
