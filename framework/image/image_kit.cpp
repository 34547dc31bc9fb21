// The framework's memory and image kit: the exported names over core/image_ops and platform/image_store, with this
// interface's codes and its resize numbering (0 nearest, 1 centre and maximum, 3 box mean).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/image_ops.h"
#include "core/row_copy.h"
#include "framework/engine/result_codes.h"
#include "framework/image/image_view.h"
#include "platform/image_store.h"
#include "portiva/framework_image.h"

namespace core = portiva::core;
using portiva::framework::FromCore;
using portiva::framework::ToCore;

using portiva::framework::kLineOutsideImage;
using portiva::framework::kOk;
using portiva::framework::kOutOfMemory;
using portiva::framework::kUnsupportedFormat;

namespace {

// The copy functions also return this for a null image record, so -1 does not tell a missing
// record from a missing plane.
constexpr int32_t kMissingPlane = -1;

// Groups of eight pixels in sixteen bytes: a row must end on a whole group.
constexpr int32_t kY8U4V4GroupPixels = 8;

// Mode 2 and any other number outside 0, 1 and 3 become kNone and are passed on to the core resize
// rather than rejected here.
constexpr core::ResizeMethod ResizeMethodOf(int32_t mode) {
  switch (mode) {
    case 0:
      return core::ResizeMethod::kNearest;
    case 1:
      return core::ResizeMethod::kCentreAndMaximum;
    case 3:
      return core::ResizeMethod::kBoxMean;
    default:
      return core::ResizeMethod::kNone;
  }
}

// Every status other than success and a missing plane collapses into kUnsupportedFormat, so a
// status added to the core would be reported as -101 until it gets a case here.
int32_t CodeOf(core::ImageStatus status) {
  switch (status) {
    case core::ImageStatus::kOk:
      return kOk;
    case core::ImageStatus::kMissingPlane:
      return kMissingPlane;
    default:
      return kUnsupportedFormat;
  }
}

// A colour plane with an 8-bit plane beside it (planar class 3) belongs to the feature masks' kit, not this one.
bool IsColourPlusPlane(uint32_t code) { return (code & 0x10000000u) != 0 && (code >> 29) == 3; }

}  // namespace

namespace portiva::framework {

uint32_t DrawingCodeOf(uint32_t format, DrawingLayouts known) {
  static constexpr uint32_t kCodes[][2] = {
      {0x105, 0x01600013}, {0x201, 0x00700013}, {0x204, 0x00600013}, {0x401, 0x00200013}, {0x501, 0x21200013},
      {0x502, 0x25200013}, {0x503, 0x22200013}, {0x601, 0x50200013}, {0x603, 0x30200013}, {0x604, 0x10200013},
      {0x701, 0x10100011}, {0x801, 0x51200013}, {0x802, 0x52200013}, {0x803, 0x36200013}, {0xB03, 0x23200013},
  };
  static constexpr uint32_t kSimpleFour[] = {0x501, 0x601, 0x801, 0x802};
  // The restriction is applied before the table lookup. Format 0x201 gives 0x00700013 with kAll
  // but comes back as 0x201 with kSimpleFour, while 0x501 gives 0x21200013 with both.
  if (known == DrawingLayouts::kSimpleFour &&
      std::find(std::begin(kSimpleFour), std::end(kSimpleFour), format) == std::end(kSimpleFour)) {
    return format;
  }
  for (const auto& pair : kCodes) {
    if (pair[0] == format) return pair[1];
  }
  return format;
}

}  // namespace portiva::framework

extern "C" {

// Sizes are signed in this interface and unsigned in the pool's. Without the test a size of -1
// would turn into a request for 4294967295 bytes.
void* qnvJMemAlloc(hMemMgr mem, int32_t lSize) {
  if (lSize <= 0) return nullptr;
  return MMemAlloc(mem, static_cast<uint32_t>(lSize));
}
void qnvJMemFree(hMemMgr mem, void* p) { MMemFree(mem, p); }
void qnvJMemSet(void* pDst, int32_t lValue, int32_t lSize) {
  if (pDst && lSize > 0) MMemSet(pDst, lValue, static_cast<uint32_t>(lSize));
}
void qnvJMemCpy(void* pDst, const void* pSrc, int32_t lSize) {
  if (pDst && pSrc && lSize > 0) MMemCpy(pDst, pSrc, static_cast<uint32_t>(lSize));
}
hMemMgr qnvJMemMgrCreate(void* pBuffer, int32_t lSize) {
  if (lSize <= 0) return nullptr;
  return MMemMgrCreate(pBuffer, static_cast<uint32_t>(lSize));
}
void qnvJMemMgrDestroy(hMemMgr mem) { MMemMgrDestroy(mem); }
int32_t qnvJMemLength(int32_t n) { return static_cast<int32_t>(core::PaddedPitch(static_cast<uint32_t>(n))); }

void qnvJImgMemCpy(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch, int32_t lRowBytes,
                   int32_t lRows) {
  // The row length becomes a size_t below, where a negative value would turn into a huge count, so
  // it is stopped here. The row count is passed on as given.
  if (!pDst || !pSrc || lRowBytes <= 0) return;
  core::CopyRows(pDst, lDstPitch, pSrc, lSrcPitch, static_cast<size_t>(lRowBytes), lRows);
}

uint32_t qnvImgGetPixel(const QNV_IMAGE* pImg, int32_t x, int32_t y) {
  return pImg ? core::GetPixel(ToCore(*pImg), x, y) : 0;
}
void qnvImgSetPixel(QNV_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Color) {
  // The view is a temporary, but it carries the caller's plane pointers, so the write lands in the
  // caller's pixels. The other pixel and drawing functions rely on the same thing.
  if (pImg) core::SetPixel(ToCore(*pImg), x, y, u32Color);
}
uint32_t qnvImgGetY(const QNV_IMAGE* pImg, int32_t x, int32_t y) {
  return pImg ? core::GetLuma(ToCore(*pImg), x, y) : 0;
}
uint32_t qnvImgGetPixel_YUYV(const QNV_IMAGE* pImg, int32_t x, int32_t y) {
  return pImg ? core::GetPixelYuyv(ToCore(*pImg), x, y) : 0;
}
void qnvImgSetPixel_YUYV(QNV_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Color) {
  if (pImg) core::SetPixelYuyv(ToCore(*pImg), x, y, u32Color);
}

// The offset is applied to a local view, so it has to be written back with FromCore to reach the
// caller's record. A null image is accepted and returns 0.
int32_t qnvImgOffset(QNV_IMAGE* pImg, int32_t x, int32_t y) {
  if (!pImg) return kOk;
  core::Image image = ToCore(*pImg);
  core::OffsetImage(&image, x, y);
  FromCore(image, pImg);
  return kOk;
}

int32_t qnvImgOffset_YUYV(QNV_IMAGE* pImg, int32_t x, int32_t y) {
  // Packed pixels take two bytes each, and only plane 0 moves: with a pitch of 640, x = 10 and y =
  // 3 advance it by 20 + 1920 = 1940 bytes. Width and height stay as they were, so the caller must
  // keep later accesses inside the original image.
  if (pImg) pImg->ppu8Plane[0] += 2 * static_cast<ptrdiff_t>(x) + static_cast<ptrdiff_t>(pImg->pi32Pitch[0]) * y;
  return kOk;
}

void qnvImgRect(QNV_RECT* pRect, int32_t lWidth, int32_t lHeight) {
  // The right and bottom edges are set to the width and height themselves, one past the last
  // column and row.
  if (pRect) *pRect = {0, 0, lWidth, lHeight};
}

// Works on a local view and writes the caller's record only on success, so a failed call leaves it
// unchanged. It does not free a plane the record already holds; the caller has to release that
// first.
int32_t qnvImgCreate(hMemMgr mem, QNV_IMAGE* pImg, uint32_t u32Format, int32_t lWidth, int32_t lHeight) {
  if (!pImg || lWidth < 0 || lHeight < 0) return kUnsupportedFormat;
  if (IsColourPlusPlane(u32Format)) return kUnsupportedFormat;
  int32_t laid_width = lWidth;
  if (u32Format == core::layout_code::kY8U4V4) {
    // Whole groups, in 64 bits: a width within a group of the end of int32 overflowed; no such row can be had.
    const int64_t groups = (int64_t{lWidth} + kY8U4V4GroupPixels - 1) / kY8U4V4GroupPixels;
    // A width of 13 gives (13 + 7) / 8 = 2 groups, so the row is laid out for 16 pixels. A width
    // of 2147483647 would need 2147483648 and is refused as out of memory before the narrowing
    // cast.
    if (groups * kY8U4V4GroupPixels > INT32_MAX) return kOutOfMemory;
    laid_width = static_cast<int32_t>(groups * kY8U4V4GroupPixels);
  }
  core::Image image = ToCore(*pImg);
  switch (portiva::platform::CreateImage(mem, &image, u32Format, laid_width, lHeight)) {
    case portiva::platform::ImageAlloc::kOk:
      // The record reports the width that was asked for, 13 in a row laid out for 16, so the
      // padding pixels do not count as image.
      image.width = lWidth;
      FromCore(image, pImg);
      return kOk;
    case portiva::platform::ImageAlloc::kUnsupportedFormat:
      return kUnsupportedFormat;
    default:
      return kOutOfMemory;
  }
}

// Only plane 0 is freed and cleared; the other planes, the pitches and the size keep their old
// values and must not be used afterwards. Plane 0 must be the address the allocation gave, so an
// image shifted by qnvImgOffset_YUYV cannot be released through the shifted record.
void qnvImgRelease(hMemMgr mem, QNV_IMAGE* pImg) {
  if (!pImg) return;
  MMemFree(mem, pImg->ppu8Plane[0]);
  pImg->ppu8Plane[0] = nullptr;
}

int32_t qnvImgSet(QNV_IMAGE* pImg, int32_t lValue) {
  if (pImg) core::FillImage(ToCore(*pImg), lValue);
  return kOk;
}

int32_t qnvImgCpy(const QNV_IMAGE* pSrc, QNV_IMAGE* pDst) {
  if (!pSrc || !pDst) return kMissingPlane;
  // Compares the records, not their pixels: two records over the same planes still go on to the
  // copy.
  if (pSrc == pDst) return kOk;
  return CodeOf(core::CopyImage(ToCore(*pSrc), ToCore(*pDst)));
}

int32_t qnvImgCpyEx(const QNV_IMAGE* pSrc, int32_t lSrcX, int32_t lSrcY, QNV_IMAGE* pDst, int32_t lDstX, int32_t lDstY,
                    int32_t lWidth, int32_t lHeight) {
  if (!pSrc || !pDst) return kMissingPlane;
  // With one record as source and destination nothing is copied, even when the two windows differ,
  // so this cannot move a region within an image.
  if (pSrc == pDst) return kOk;
  return CodeOf(core::CopyImageWindow(ToCore(*pSrc), lSrcX, lSrcY, ToCore(*pDst), lDstX, lDstY, lWidth, lHeight));
}

QNV_RECT* qnvImgGetValidRect(QNV_RECT* pRect, const QNV_IMAGE* pImg, uint32_t u32Background) {
  // The rectangle is returned in every case for use within an expression; with a null image its
  // content is left as the caller had it.
  if (!pRect || !pImg) return pRect;
  const core::Rect box = core::ValidRect(ToCore(*pImg), u32Background);
  *pRect = {box.left, box.top, box.right, box.bottom};
  return pRect;
}

void qnvDrawRectInImage(QNV_IMAGE* pImg, const QNV_RECT* pRect, uint32_t u32Color, int32_t lThickness) {
  if (!pImg || !pRect) return;
  core::DrawRect(ToCore(*pImg), {pRect->left, pRect->top, pRect->right, pRect->bottom}, u32Color, lThickness);
}

void qnvDrawPointInImage(QNV_IMAGE* pImg, const int32_t pt[2], uint32_t u32Color, int32_t lRadius) {
  if (pImg && pt) core::DrawPoint(ToCore(*pImg), pt[0], pt[1], u32Color, lRadius);
}

int32_t qnvDrawLineInImage(QNV_IMAGE* pImg, const int32_t pt1[2], const int32_t pt2[2], uint32_t u32Color,
                           int32_t lThickness) {
  if (!pImg || !pt1 || !pt2) return kLineOutsideImage;
  // The core's false result shares its code with the null arguments above, so -1202 covers both.
  return core::DrawLine(ToCore(*pImg), pt1[0], pt1[1], pt2[0], pt2[1], u32Color, lThickness) ? kOk : kLineOutsideImage;
}

void qnvDrawEllipseInImage(QNV_IMAGE* pImg, const int32_t ellipse[5], uint32_t u32Color) {
  if (!pImg || !ellipse) return;
  // Single precision, as the angle has always been taken here.
  const float radians = static_cast<float>(ellipse[4]) * 3.1415927f / 180.0f;
  // The fifth value is an angle in degrees, which the core takes as a cosine and sine pair: 90
  // gives about (0, 1). The first four values are passed through in order.
  core::DrawEllipse(ToCore(*pImg), ellipse[0], ellipse[1], ellipse[2], ellipse[3],
                    {std::cos(radians), std::sin(radians)}, u32Color);
}

void qnvGrayResize(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lSrcWidth, int32_t lSrcHeight, uint8_t* pDst,
                   int32_t lDstPitch, int32_t lDstWidth, int32_t lDstHeight, int32_t lMode) {
  if (!pSrc || !pDst) return;
  // The core uses one view type for source and destination, with a writable pointer, so the
  // source's const has to be cast away here.
  core::ResizeGray({const_cast<uint8_t*>(pSrc), lSrcPitch, lSrcWidth, lSrcHeight},
                   {pDst, lDstPitch, lDstWidth, lDstHeight}, ResizeMethodOf(lMode));
}

void qnvImgResize(const QNV_IMAGE* pSrc, QNV_IMAGE* pDst, int32_t lMode) {
  if (!pSrc || !pDst) return;
  // A box-mean reduction between two BGR images is this interface's one case that leaves the destination alone.
  const bool reduces = pDst->i32Width <= pSrc->i32Width && pDst->i32Height <= pSrc->i32Height;
  // Equal sizes count as a reduction, and both dimensions must qualify: 640x480 to 320x240 returns
  // here, while 640x480 to 320x600 goes on to the core resize.
  if (lMode == 3 && reduces && pSrc->u32Format == core::layout_code::kBgr &&
      pDst->u32Format == core::layout_code::kBgr) {
    return;
  }
  core::ResizeImage(ToCore(*pSrc), ToCore(*pDst), ResizeMethodOf(lMode));
}

}  // extern "C"
