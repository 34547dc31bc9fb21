/*
 * The framework's memory and image kit: thin wrappers over the memory services of portiva/memory.h, a row-by-row
 * block copy, and pixel access, drawing, copying, filling, creating and resizing of QNV_IMAGE records whose format
 * word is a self-describing layout code (below).
 *
 * Ownership: an image made by qnvImgCreate owns one block, at plane 0, that holds all its planes; qnvImgRelease gives
 * it back through the same memory handle. Every other call works on the caller's pixels and keeps nothing.
 *
 * Bounds: pixel access and qnvImgSetPixel test no bounds; keep coordinates inside the image. Drawing clips to the
 * image, and qnvDrawLineInImage refuses end points outside it.
 *
 * Layout codes (u32): bit 28 planar; bits 0-3 the component count (1 gray, 3 colour); bits 4-7 bytes a sample;
 * bits 24-27 and 29-31 the layout kind. The codes these calls know:
 *   0x10100011 gray plane            0x10200013 three full planes (4:4:4)   0x30200013 planar 4:2:2
 *   0x50200013 planar 4:2:0          0x51200013 4:2:0, U,V interleaved       0x52200013 4:2:0, V,U interleaved
 *   0x36200013 4:2:2, U,V interleaved
 *   0x00200013, 0x00600013, 0x00700013 three bytes a pixel (YUV, RGB, BGR)
 *   0x21200013 YUYV   0x22200013 UYVY   0x25200013 Y1VY0U   0x24200013 YYUV (read only)
 *   0x23200013 groups of eight pixels in sixteen bytes (Y8U4V4)
 * A pixel travels as a packed u32: the first component (luma, or the first byte) in bits 16-23, the second in 8-15,
 * the third in 0-7. Any other code reads as 0 and ignores writes.
 *
 * Result codes: 0 done; -1 a plane missing; -101 formats differ or an unknown layout; -201 out of memory; -1202 a line
 * end outside the image.
 */
#ifndef PORTIVA_FRAMEWORK_IMAGE_H
#define PORTIVA_FRAMEWORK_IMAGE_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"

PORTIVA_BEGIN_DECLS

/* The eleven words of QSVL_OFFSCREEN, with a layout code in u32Format. */
typedef struct __tag_QNV_IMAGE {
  uint32_t u32Format;
  int32_t i32Width;
  int32_t i32Height;
  uint8_t* ppu8Plane[4];
  int32_t pi32Pitch[4];
} QNV_IMAGE;

/* Left, top, right, bottom; right and bottom exclusive. */
typedef struct __tag_QNV_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} QNV_RECT;

/* ---- Memory: each a direct pass to the service of portiva/memory.h ---------------------------------------------- */
PORTIVA_API void* qnvJMemAlloc(hMemMgr mem, int32_t lSize);
PORTIVA_API void qnvJMemFree(hMemMgr mem, void* p);
PORTIVA_API void qnvJMemSet(void* pDst, int32_t lValue, int32_t lSize);
PORTIVA_API void qnvJMemCpy(void* pDst, const void* pSrc, int32_t lSize);
PORTIVA_API hMemMgr qnvJMemMgrCreate(void* pBuffer, int32_t lSize);
PORTIVA_API void qnvJMemMgrDestroy(hMemMgr mem);
/* n rounded up to a multiple of 4. */
PORTIVA_API int32_t qnvJMemLength(int32_t n);
/* lRows rows of lRowBytes bytes, each side stepping by its own pitch; nothing when pDst equals pSrc or lRows is 0. */
PORTIVA_API void qnvJImgMemCpy(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch,
                               int32_t lRowBytes, int32_t lRows);

/* ---- Pixels ------------------------------------------------------------------------------------------------------ */
PORTIVA_API uint32_t qnvImgGetPixel(const QNV_IMAGE* pImg, int32_t x, int32_t y);
PORTIVA_API void qnvImgSetPixel(QNV_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Color);
/* The luma (or first) byte for the gray, YUV and packed 4:2:2 codes; 0 for the others. */
PORTIVA_API uint32_t qnvImgGetY(const QNV_IMAGE* pImg, int32_t x, int32_t y);
/* The YUYV rule, whatever the code says. */
PORTIVA_API uint32_t qnvImgGetPixel_YUYV(const QNV_IMAGE* pImg, int32_t x, int32_t y);
PORTIVA_API void qnvImgSetPixel_YUYV(QNV_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Color);

/* ---- Whole images ------------------------------------------------------------------------------------------------ */
/* Moves the plane pointers so that the image starts at (x, y), each plane by its own subsampling; 0. */
PORTIVA_API int32_t qnvImgOffset(QNV_IMAGE* pImg, int32_t x, int32_t y);
PORTIVA_API int32_t qnvImgOffset_YUYV(QNV_IMAGE* pImg, int32_t x, int32_t y);
/* (0, 0, width, height). */
PORTIVA_API void qnvImgRect(QNV_RECT* pRect, int32_t lWidth, int32_t lHeight);
/* Fills the record and allocates every plane in one block of mem; pitches are multiples of 4. The pixels are not
 * cleared. Y8U4V4 rows hold whole groups of eight pixels. 0, -201, -101. */
PORTIVA_API int32_t qnvImgCreate(hMemMgr mem, QNV_IMAGE* pImg, uint32_t u32Format, int32_t lWidth, int32_t lHeight);
/* Frees the block of an image made by qnvImgCreate and clears plane 0. */
PORTIVA_API void qnvImgRelease(hMemMgr mem, QNV_IMAGE* pImg);
/* Every plane, pitch by rows, with the low byte of lValue; 0. */
PORTIVA_API int32_t qnvImgSet(QNV_IMAGE* pImg, int32_t lValue);
/* The source's width by height into the destination, plane by plane: 0, -101, -1. */
PORTIVA_API int32_t qnvImgCpy(const QNV_IMAGE* pSrc, QNV_IMAGE* pDst);
PORTIVA_API int32_t qnvImgCpyEx(const QNV_IMAGE* pSrc, int32_t lSrcX, int32_t lSrcY, QNV_IMAGE* pDst, int32_t lDstX,
                                int32_t lDstY, int32_t lWidth, int32_t lHeight);
/* For BGR (0x00700013) only: the box of the pixels that differ from the background; all zeros for other codes. An
 * image of background alone gives (width, height, 1, height). Returns pRect. */
PORTIVA_API QNV_RECT* qnvImgGetValidRect(QNV_RECT* pRect, const QNV_IMAGE* pImg, uint32_t u32Background);

/* ---- Drawing, clipped to the image ------------------------------------------------------------------------------- */
/* The four sides as bands 2 lThickness + 1 wide. */
PORTIVA_API void qnvDrawRectInImage(QNV_IMAGE* pImg, const QNV_RECT* pRect, uint32_t u32Color, int32_t lThickness);
/* The pixels with dx^2 + dy^2 < r^2 around pt (x, y). */
PORTIVA_API void qnvDrawPointInImage(QNV_IMAGE* pImg, const int32_t pt[2], uint32_t u32Color, int32_t lRadius);
/* 0, or -1202 (nothing drawn) when an end lies outside the image. */
PORTIVA_API int32_t qnvDrawLineInImage(QNV_IMAGE* pImg, const int32_t pt1[2], const int32_t pt2[2], uint32_t u32Color,
                                       int32_t lThickness);
/* ellipse: centre x, centre y, semi-axes a and b, angle in degrees. The ring 0.9..1.1 of the ellipse; an axis of 0
 * draws nothing. */
PORTIVA_API void qnvDrawEllipseInImage(QNV_IMAGE* pImg, const int32_t ellipse[5], uint32_t u32Color);

/* ---- Resizing ---------------------------------------------------------------------------------------------------- */
/* Modes of a reduction: 0 nearest sample, 1 mean of each block's centre and maximum, 3 box mean; any other mode
 * does nothing. An enlargement takes the nearest sample whatever the mode. An empty source or destination does
 * nothing. */
PORTIVA_API void qnvGrayResize(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lSrcWidth, int32_t lSrcHeight,
                               uint8_t* pDst, int32_t lDstPitch, int32_t lDstWidth, int32_t lDstHeight, int32_t lMode);
/* Two gray images go to qnvGrayResize. Otherwise a reduction takes the nearest pixel and an enlargement interpolates
 * bilinearly. */
PORTIVA_API void qnvImgResize(const QNV_IMAGE* pSrc, QNV_IMAGE* pDst, int32_t lMode);

PORTIVA_END_DECLS

#endif /* PORTIVA_FRAMEWORK_IMAGE_H */
