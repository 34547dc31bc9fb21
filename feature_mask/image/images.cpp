// Interior images: thin wrappers over core/image_ops and platform/image_store with this component's codes.
#include <cstring>

#include "core/image_ops.h"
#include "core/row_copy.h"
#include "feature_mask/image/convert.h"
#include "platform/image_store.h"
#include "portiva/feature_mask_kernels.h"

using portiva::core::Image;
using portiva::feature_mask::FromCore;
using portiva::feature_mask::ToCore;
namespace core = portiva::core;
namespace fm = portiva::feature_mask;

namespace {

// Bits 20 to 23 of the returned code are what qfmImgColorByMask later tests as the family: YUYV
// becomes 0x21200013 and gives 2, BGR becomes 0x700013 and gives 7, while RGB becomes 0x600013 and
// gives 6, which that call leaves uncoloured. A code without a case comes back unchanged, so the
// result does not tell a caller that no mapping was found.
uint32_t InteriorCodeOf(uint32_t code) {
  switch (code) {
    case QFM_FMT_GRAY1:
      return 0x10100011;
    case QFM_FMT_GRAY2:
      return 0x10100012;
    case QFM_FMT_GRAY3:
      return 0x10100013;
    case QFM_FMT_GRAY4:
      return 0x10100014;
    case QFM_FMT_YUYV:
      return 0x21200013;
    case QFM_FMT_Y1VY0U:
      return 0x25200013;
    case QFM_FMT_YUV420LP:
      return 0x51200013;
    case QFM_FMT_YUV420VU:
      return 0x52200013;
    case QFM_FMT_YUV420PLANAR:
      return 0x50200013;
    case QFM_FMT_YUV422PLANAR:
      return 0x30200013;
    case QFM_FMT_YYUV:
      return 0x24200013;
    case QFM_FMT_UYVY:
      return 0x22200013;
    case QFM_FMT_YUV:
      return 0x200013;
    case QFM_FMT_Y8U4V4:
      return 0x23200013;
    case QFM_FMT_YUV422LP:
      return 0x36200013;
    case QFM_FMT_YUV444PLANAR:
      return 0x10200013;
    case QFM_FMT_BGR:
      return 0x700013;
    case QFM_FMT_RGB:
      return 0x600013;
    case QFM_FMT_RGB16:
      return 0x1600013;
    case 52:
      return 0x70700014;
    case 53:
      return 0x70700015;
    default:
      return code;
  }
}

// Statuses other than kOk and kMissingPlane fold into kUnsupportedFormat, so a status added to the
// core shows up as that code until it gets a case here.
int32_t CodeOf(core::ImageStatus status) {
  switch (status) {
    case core::ImageStatus::kOk:
      return fm::kOk;
    case core::ImageStatus::kMissingPlane:
      return fm::kMissingPlane;
    default:
      return fm::kUnsupportedFormat;
  }
}

}  // namespace

extern "C" {

QFM_IMAGE* QFM_TransToInteriorImgFmt(QFM_IMAGE* pDst, const QSVL_OFFSCREEN* pSrc) {
  if (!pDst || !pSrc) return pDst;
  // Copies the record, not the pixels, so both records then point at the same planes.
  // QSVL_OFFSCREEN must lay out its fields as QFM_IMAGE does and be at least as large. memmove
  // also allows a record to be converted in place.
  std::memmove(pDst, pSrc, sizeof(QFM_IMAGE));
  pDst->u32Format = InteriorCodeOf(pSrc->u32Format);
  return pDst;
}

int32_t qfmImgCreate(hMemMgr mem, QFM_IMAGE* pImg, uint32_t u32Format, int32_t lWidth, int32_t lHeight) {
  if (!pImg) return fm::kNullArgument;
  Image image = ToCore(*pImg);
  switch (portiva::platform::CreateImage(mem, &image, u32Format, lWidth, lHeight)) {
    case portiva::platform::ImageAlloc::kOk:
      // The record is written back on success only. After a failure pImg keeps what it held
      // before, an old plane pointer included, so callers have to check the return code.
      FromCore(image, pImg);
      return fm::kOk;
    case portiva::platform::ImageAlloc::kUnsupportedFormat:
      return fm::kUnsupportedFormat;
    default:
      return fm::kOutOfMemory;
  }
}

void qfmImgRelease(hMemMgr mem, QFM_IMAGE* pImg) {
  if (!pImg) return;
  // Only the pointer of plane 0 is freed and cleared; the other planes and the pitches stay as
  // they were. It must be the pointer that creation stored, so a shift made with qfmImgOffset_YUYV
  // has to be undone first by a call with -x and -y.
  MMemFree(mem, pImg->ppu8Plane[0]);
  pImg->ppu8Plane[0] = nullptr;
}

int32_t qfmImgCpy(const QFM_IMAGE* pSrc, QFM_IMAGE* pDst) {
  if (!pSrc || !pDst) return fm::kNullArgument;
  if (pSrc == pDst) return fm::kOk;
  return CodeOf(core::CopyImage(ToCore(*pSrc), ToCore(*pDst)));
}

int32_t qfmImgCpyEx(const QFM_IMAGE* pSrc, int32_t lSrcX, int32_t lSrcY, QFM_IMAGE* pDst, int32_t lDstX, int32_t lDstY,
                    int32_t lWidth, int32_t lHeight) {
  if (!pSrc || !pDst) return fm::kNullArgument;
  if (pSrc == pDst) return fm::kOk;
  return CodeOf(core::CopyImageWindow(ToCore(*pSrc), lSrcX, lSrcY, ToCore(*pDst), lDstX, lDstY, lWidth, lHeight));
}

int32_t qfmImgSet(QFM_IMAGE* pImg, int32_t lValue) {
  if (pImg) core::FillImage(ToCore(*pImg), lValue);
  return fm::kOk;
}

int32_t qfmImgOffset(QFM_IMAGE* pImg, int32_t x, int32_t y) {
  if (!pImg) return fm::kOk;
  // The shift is applied to a core copy, and the caller's record moves only through the write-back
  // by FromCore. A null image reports kOk here, unlike in the copy calls.
  Image image = ToCore(*pImg);
  core::OffsetImage(&image, x, y);
  FromCore(image, pImg);
  return fm::kOk;
}

void qfmImgOffset_YUYV(QFM_IMAGE* pImg, int32_t x, int32_t y) {
  // A pixel takes two bytes: x = 4 and y = 2 with a pitch of 640 move the pointer by 8 + 1280 =
  // 1288. x should be even, because a pair shares its U and V and an odd x would start in the
  // middle of one. Width and height keep their values.
  if (pImg) pImg->ppu8Plane[0] += 2 * static_cast<ptrdiff_t>(x) + static_cast<ptrdiff_t>(pImg->pi32Pitch[0]) * y;
}

// The pixel accessors dereference pImg at once without a null test, so the caller must pass a real
// record.
uint32_t qfmImgGetPixel(const QFM_IMAGE* pImg, int32_t x, int32_t y) { return core::GetPixel(ToCore(*pImg), x, y); }
void qfmImgSetPixel(QFM_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Pixel) {
  core::SetPixel(ToCore(*pImg), x, y, u32Pixel);
}
uint32_t qfmImgGetPixel_YUYV(const QFM_IMAGE* pImg, int32_t x, int32_t y) {
  return core::GetPixelYuyv(ToCore(*pImg), x, y);
}
void qfmImgSetPixel_YUYV(QFM_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Pixel) {
  core::SetPixelYuyv(ToCore(*pImg), x, y, u32Pixel);
}
uint32_t qfmImgGetY(const QFM_IMAGE* pImg, int32_t x, int32_t y) { return core::GetLuma(ToCore(*pImg), x, y); }

void qfmImgRect(qfmRect* pRect, int32_t lWidth, int32_t lHeight) {
  if (pRect) *pRect = {0, 0, lWidth, lHeight};
}

qfmRect* qfmImgGetValidRect(qfmRect* pRect, const QFM_IMAGE* pImg, uint32_t u32Color) {
  if (!pRect || !pImg) return pRect;
  *pRect = fm::ToRecord(core::ValidRect(ToCore(*pImg), u32Color));
  return pRect;
}

void qfmJImgMemCpy(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch, int32_t lRowBytes,
                   int32_t lRows) {
  // The row length is tested before the cast below, where a negative value would turn into a huge
  // size_t.
  if (!pDst || !pSrc || lRowBytes <= 0) return;
  core::CopyRows(pDst, lDstPitch, pSrc, lSrcPitch, static_cast<size_t>(lRowBytes), lRows);
}

void qfmDrawPointInImage(QFM_IMAGE* pImg, const int32_t pt[2], uint32_t u32Color, int32_t lRadius) {
  if (pImg && pt) core::DrawPoint(ToCore(*pImg), pt[0], pt[1], u32Color, lRadius);
}

int32_t qfmDrawLineInImage(QFM_IMAGE* pImg, const int32_t p0[2], const int32_t p1[2], uint32_t u32Color,
                           int32_t lHalfWidth) {
  if (!pImg || !p0 || !p1) return fm::kNullArgument;
  return core::DrawLine(ToCore(*pImg), p0[0], p0[1], p1[0], p1[1], u32Color, lHalfWidth) ? fm::kOk : fm::kBadOutline;
}

void qfmDrawRectInImage(QFM_IMAGE* pImg, const qfmRect* pRect, uint32_t u32Color, int32_t lHalfWidth) {
  if (pImg && pRect) core::DrawRect(ToCore(*pImg), fm::ToCore(*pRect), u32Color, lHalfWidth);
}

void qfmDrawEllipseInImage(QFM_IMAGE* pImg, const int32_t ellipse[5], uint32_t u32Color) {
  if (!pImg || !ellipse) return;
  // The last entry is an angle in degrees and is turned into radians for the sine and cosine: 90
  // becomes about 1.5708. The first four entries go through unchanged.
  const float radians = static_cast<float>(ellipse[4]) * 3.1415927f / 180.0f;
  core::DrawEllipse(ToCore(*pImg), ellipse[0], ellipse[1], ellipse[2], ellipse[3], {qfmFCOS(radians), qfmFSIN(radians)},
                    u32Color);
}

void qfmGrayResize(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lSrcWidth, int32_t lSrcHeight, uint8_t* pDst,
                   int32_t lDstPitch, int32_t lDstWidth, int32_t lDstHeight, int32_t lMode) {
  if (!pSrc || !pDst) return;
  // The view type holds a mutable pointer and serves source and target alike, hence the const_cast
  // on the source.
  core::ResizeGray({const_cast<uint8_t*>(pSrc), lSrcPitch, lSrcWidth, lSrcHeight},
                   {pDst, lDstPitch, lDstWidth, lDstHeight}, fm::ResizeMethodOf(lMode));
}

void qfmImgResize(const QFM_IMAGE* pSrc, QFM_IMAGE* pDst, int32_t lMode) {
  if (pSrc && pDst) core::ResizeImage(ToCore(*pSrc), ToCore(*pDst), fm::ResizeMethodOf(lMode));
}

void qfmIntegral(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lKind, uint16_t* pSum, uint32_t* pSqSum,
                 int32_t lPitch, int32_t lWidth, int32_t lHeight) {
  if (!pSrc || !pSum || lWidth < 0 || lHeight < 0) return;
  core::Integral(pSrc, lSrcPitch, lKind, pSum, pSqSum, lPitch, lWidth, lHeight);
}

int32_t qfmSmoothBlock(hMemMgr mem, const uint8_t* pSrc, int32_t lSrcPitch, int32_t lSrcKind, uint8_t* pDst,
                       int32_t lDstPitch, int32_t lDstKind, int32_t lWidth, int32_t lHeight, int32_t lSize) {
  if (!pSrc || !pDst) return fm::kNullArgument;
  return portiva::platform::SmoothBlock(mem, pSrc, lSrcPitch, lSrcKind, pDst, lDstPitch, lDstKind, lWidth, lHeight,
                                        lSize)
             ? fm::kOk
             : fm::kOutOfMemory;
}

}  // extern "C"
