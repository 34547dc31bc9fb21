/*
 * Sorts pixel formats by how their planes are stored, and uses that to lay out, address, copy and
 * clone images. LayoutOf works out pitches, chroma offsets and total size, and PlaceInBlock then
 * points a descriptor into a block of that size. The klv functions work on existing images
 * instead: one makes a view that shares the image's memory, one copies plane by plane, and the
 * clone allocates a block when it has none and then goes through the same copy. Nothing is
 * remembered between calls.
 */
#include "reshape/interface/offscreen_view.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/block_size.h"
#include "portiva/reshape.h"

namespace portiva::reshape {

bool IsThreePlane(uint32_t format) {
  return format == QSVL_FMT_I420 || format == QSVL_FMT_I422H || format == QSVL_FMT_YV12;
}
bool IsTwoPlane(uint32_t format) {
  return format == QSVL_FMT_NV12 || format == QSVL_FMT_NV21 || format == QSVL_FMT_LPI422H;
}
bool IsPacked(uint32_t format) { return format == QSVL_FMT_YUYV || format == QSVL_FMT_Y1VY0U; }
bool IsYuv(uint32_t format) { return IsPacked(format) || IsThreePlane(format) || IsTwoPlane(format); }
bool IsRgb(uint32_t format) { return format == QSVL_FMT_BGR888 || format == QSVL_FMT_RGB888; }
bool IsNv(uint32_t format) { return format == QSVL_FMT_NV12 || format == QSVL_FMT_NV21; }

// Bytes per pixel in plane 0. A format that is neither RGB nor planar, an unknown one included,
// counts as 2.
int32_t LumaStep(uint32_t format) {
  if (IsRgb(format)) return 3;
  return IsThreePlane(format) || IsTwoPlane(format) ? 1 : 2;
}

namespace {

// Chroma rows of an h-row image: full height for the 4:2:2 layouts, half for 4:2:0.
int32_t ChromaRows(uint32_t format, int32_t h) {
  return format == QSVL_FMT_I422H || format == QSVL_FMT_LPI422H ? h : h / 2;
}

constexpr int64_t RoundUp4(int64_t v) { return (v + 3) & ~int64_t{3}; }

}  // namespace

// In 64 bits: a host's image can hold a region whose pitch x height passes 32 bits, which wrapped to a small block
// that the copy into it then overran. A layout past what a pool counts has no bytes, and so gets no block.
PlaneLayout LayoutOf(uint32_t format, int32_t w, int32_t h) {
  // For I420 at 101 x 51 the pitch rounds up to 104 and luma takes 5304 bytes. Each chroma plane
  // has pitch 52 and 25 rows, 1300 bytes, so they start at 5304 and 6604 and the total is 7904.
  const int64_t pitch = RoundUp4(int64_t{LumaStep(format)} * w);
  const int64_t luma_bytes = core::BlockSize(pitch, h);
  int64_t chroma_pitch = 0;
  int64_t chroma_bytes = 0;  // of each chroma plane
  int64_t chroma_planes = 0;
  if (IsThreePlane(format) || IsTwoPlane(format)) {
    chroma_planes = IsThreePlane(format) ? 2 : 1;
    chroma_pitch = IsThreePlane(format) ? pitch / 2 : pitch;
    chroma_bytes = core::BlockSize(chroma_pitch, ChromaRows(format, h));
  }
  // Negative sizes are ruled out one by one, since the other part could hide them in the sum.
  if (pitch > INT32_MAX || luma_bytes < 0 || chroma_bytes < 0 ||
      static_cast<uint64_t>(luma_bytes + chroma_planes * chroma_bytes) > core::kMaxBlockSize) {
    return {};
  }
  PlaneLayout layout;
  layout.pitch[0] = static_cast<int32_t>(pitch);
  for (int64_t k = 1; k <= chroma_planes; ++k) {
    layout.pitch[k] = static_cast<int32_t>(chroma_pitch);
    layout.offset[k] = static_cast<uint32_t>(luma_bytes + (k - 1) * chroma_bytes);
  }
  layout.bytes = static_cast<uint32_t>(luma_bytes + chroma_planes * chroma_bytes);
  return layout;
}

void PlaceInBlock(QSVL_OFFSCREEN* view, uint32_t format, int32_t w, int32_t h, const PlaneLayout& layout,
                  uint8_t* block) {
  // Clearing first leaves the planes a format lacks null. The view does not own block, which must
  // hold layout.bytes and outlive it.
  std::memset(view, 0, sizeof(*view));
  view->u32Format = format;
  view->i32Width = w;
  view->i32Height = h;
  const int32_t planes = IsThreePlane(format) ? 3 : (IsTwoPlane(format) ? 2 : 1);
  for (int32_t i = 0; i < planes; ++i) {
    view->ppu8Plane[i] = block + layout.offset[i];
    view->pi32Pitch[i] = layout.pitch[i];
  }
}

}  // namespace portiva::reshape

using namespace portiva::reshape;

// Sets only plane pointers and pitches; the view's format, width and height are left to the
// caller.
void klvFillOffscnData(QSVL_OFFSCREEN* view, QSVL_OFFSCREEN* image, int32_t x, int32_t y, int32_t step) {
  if (view == nullptr || image == nullptr) return;
  const uint32_t format = image->u32Format;
  const auto at = [](uint8_t* plane, int32_t pitch, int32_t column, int32_t row) {
    return plane + static_cast<ptrdiff_t>(pitch) * row + column;
  };
  if (IsThreePlane(format)) {
    const int32_t cy = format == QSVL_FMT_I422H ? y : y / 2;
    for (int i = 0; i < 3; ++i) view->pi32Pitch[i] = image->pi32Pitch[i];
    view->ppu8Plane[0] = at(image->ppu8Plane[0], image->pi32Pitch[0], x, y);
    view->ppu8Plane[1] = at(image->ppu8Plane[1], image->pi32Pitch[1], x >> 1, cy);
    view->ppu8Plane[2] = at(image->ppu8Plane[2], image->pi32Pitch[2], x >> 1, cy);
  } else if (IsTwoPlane(format)) {
    const int32_t cy = format == QSVL_FMT_LPI422H ? y : (y >> 1);
    for (int i = 0; i < 2; ++i) view->pi32Pitch[i] = image->pi32Pitch[i];
    view->ppu8Plane[0] = at(image->ppu8Plane[0], image->pi32Pitch[0], x, y);
    // Interleaved chroma takes two bytes for two pixels, so the column is rounded down to even: x
    // = 7 starts at byte 6, where byte 7 would swap the two components.
    view->ppu8Plane[1] = at(image->ppu8Plane[1], image->pi32Pitch[1], x & ~1, cy);
  } else {
    view->pi32Pitch[0] = image->pi32Pitch[0];
    view->ppu8Plane[0] = at(image->ppu8Plane[0], image->pi32Pitch[0], step * x, y);
  }
}

void klvMemCopy2D(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t bytes, int32_t rows) {
  if (dst == nullptr || src == nullptr || bytes <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    // memmove copes with overlap inside a row. Rows run top to bottom, so a destination further
    // down in the same memory would overwrite source rows not yet read.
    std::memmove(dst + static_cast<ptrdiff_t>(dstPitch) * y, src + static_cast<ptrdiff_t>(srcPitch) * y,
                 static_cast<size_t>(bytes));
  }
}

void klvCopyOffscnData(QSVL_OFFSCREEN* dst, QSVL_OFFSCREEN* src, int32_t w, int32_t h, int32_t step) {
  if (dst == nullptr || src == nullptr) return;
  const uint32_t format = src->u32Format;
  const auto copy = [&](int plane, int32_t bytes, int32_t rows) {
    // An equal start address means dst already shares this plane with src.
    if (dst->ppu8Plane[plane] == src->ppu8Plane[plane]) return;
    klvMemCopy2D(dst->ppu8Plane[plane], dst->pi32Pitch[plane], src->ppu8Plane[plane], src->pi32Pitch[plane], bytes,
                 rows);
  };
  if (IsThreePlane(format)) {
    const int32_t rows = format == QSVL_FMT_I422H ? h : h / 2;
    copy(0, w, h);
    copy(1, w >> 1, rows);
    copy(2, w >> 1, rows);
  } else if (format == QSVL_FMT_LPI422H) {
    copy(0, w, h);
    copy(1, w, h);
  } else if (IsTwoPlane(format)) {
    copy(0, w, h);
    copy(1, w, h >> 1);
  } else {
    copy(0, step * w, h);
  }
}

int32_t klvCloneOffscnData(hMemMgr pool, QSVL_OFFSCREEN* clone, QSVL_OFFSCREEN* src, int32_t w, int32_t h,
                           int32_t step) {
  if (clone == nullptr || src == nullptr) return 2;
  // A clone that already has plane 0 keeps its block and is only copied into, so that block must
  // fit w x h at the clone's own pitches.
  if (clone->ppu8Plane[0] == nullptr) {
    const uint32_t format = src->u32Format;
    const int32_t rows = (format == QSVL_FMT_I422H || format == QSVL_FMT_LPI422H) ? h : h / 2;
    int64_t bytes = static_cast<int64_t>(h) * src->pi32Pitch[0];
    if (IsTwoPlane(format)) bytes += static_cast<int64_t>(src->pi32Pitch[1]) * rows;
    if (IsThreePlane(format)) bytes += static_cast<int64_t>(src->pi32Pitch[1] + src->pi32Pitch[2]) * rows;
    if (bytes <= 0 || bytes > UINT32_MAX) return 2;
    auto* block = static_cast<uint8_t*>(MMemAlloc(pool, static_cast<uint32_t>(bytes)));
    if (block == nullptr) return 4;
    *clone = *src;
    // The struct copy brought over src's plane pointers, so those in use are replaced here, while
    // the pitches stay, which is why the block was sized from them. All planes lie in one block,
    // released through plane 0.
    clone->ppu8Plane[0] = block;
    uint8_t* next = block + static_cast<ptrdiff_t>(h) * src->pi32Pitch[0];
    if (IsTwoPlane(format) || IsThreePlane(format)) {
      clone->ppu8Plane[1] = next;
      next += static_cast<ptrdiff_t>(src->pi32Pitch[1]) * rows;
    }
    if (IsThreePlane(format)) clone->ppu8Plane[2] = next;
  }
  klvCopyOffscnData(clone, src, w, h, step);
  return 0;
}
