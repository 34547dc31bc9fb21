/*
 * Colour conversion of whole images between pixel layouts, on the calling thread or on worker threads.
 *
 * Byte order: RGB888 holds B, G, R in memory, BGR888 R, G, B, RGBA8888 A, B, G, R, ARGB8888 B, G, R, A; RGB565 is a
 * little-endian word with red in bits 11-15, BGR565 one with blue there. YUV is full range, chroma centred on 128.
 *
 * Formulas (every kernel alike, so a pixel converts to the same value whichever kernel converts it), all shifts
 * arithmetic and unrounded:
 *   YUV to RGB: R = Y + (45 V' >> 5), G = Y - ((11 U' >> 5) + (23 V' >> 5)), B = Y + (57 U' >> 5), each clamped to
 *               0..255, with U' = U - 128 and V' = V - 128; pixels that share a chroma sample share the offsets.
 *   RGB to YUV: Y = (19 R + 38 G + 7 B) >> 6, U = 128 + ((B - Y) >> 1), V = clamp(128 + ((7 (R - Y)) >> 3)); each
 *               chroma sample is taken from the one pixel at its top-left, never averaged.
 * The two are not inverses of each other.
 *
 * Ownership: the caller owns every image; a kernel reads the source, writes the destination and keeps nothing.
 *
 * Results: 0 done (also when the size leaves nothing to convert); -1 a null image pointer; -2 a format code that
 * does not match (descriptor form), or a size below the kernel's minimum or odd where the layout needs it even (raw
 * form). Nothing is written when the result is not 0.
 */
#ifndef PORTIVA_COLOUR_KERNELS_H
#define PORTIVA_COLOUR_KERNELS_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"
#include "portiva/offscreen.h"

PORTIVA_BEGIN_DECLS

/* ---- Descriptor form -------------------------------------------------------------------------------------------
 * The destination's size is converted, in whole 2 x 2 blocks: an odd last column or row of the destination stays as
 * it was, and a destination below 2 x 2 gets nothing. The source must be at least as large; its size fields are not
 * read. 4:2:0 chroma planes hold one row per row pair. */
PORTIVA_API int32_t mcvColorNV21toRGB888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);
PORTIVA_API int32_t mcvColorNV21toBGR888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);
/* Every destination pixel's A byte is alpha. */
PORTIVA_API int32_t mcvColorNV21toRGBA8888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint8_t alpha);
PORTIVA_API int32_t mcvColorNV21toI420u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);
PORTIVA_API int32_t mcvColorNV12toI420u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);
PORTIVA_API int32_t mcvColorI420toRGB888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);
PORTIVA_API int32_t mcvColorI420toNV21u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);
/* Both rows of a pair carry the pair's chroma row. */
PORTIVA_API int32_t mcvColorI420toYUYVu8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);

/* ---- Raw form --------------------------------------------------------------------------------------------------
 * One buffer per image, every plane tightly packed and the planes one after another: I420 (YUV420) Y, U, V; YV12
 * Y, V, U; NV21 and NV12 Y then the W-byte rows of chroma pairs; I422H Y, U, V with half-width full-height chroma;
 * YV24 three full planes. The minimum size is given as W x H; "even" means both sides must be even, "even W" the
 * width. Going to 4:2:0 or 4:2:2 takes the even rows' (and left pixels') chroma; the other chroma is dropped. */
PORTIVA_API int32_t mcvColorRGB888toYUV420u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                             int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorRGB888toNV21u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorRGB888toNV12u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorRGB888toYUYVu8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x1, even W */
PORTIVA_API int32_t mcvColorRGB888toYVYUu8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x1, even W */
PORTIVA_API int32_t mcvColorRGB888toUYVYu8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x1, even W */
PORTIVA_API int32_t mcvColorRGB888toVYUYu8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x1, even W */
PORTIVA_API int32_t mcvColorRGB888toI422Hu8(const uint8_t* src, uint8_t* dst, int32_t width,
                                            int32_t height); /* 2x1, even W */
PORTIVA_API int32_t mcvColorRGB888toYV24u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height); /* 1x1 */
PORTIVA_API int32_t mcvColorYUYVtoRGB888u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x1, even W */
PORTIVA_API int32_t mcvColorYV12toRGB888u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorYUYVtoNV12u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                         int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorYUYVtoNV21u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                         int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorYUYVtoYUV420u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                           int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorYV12toNV21u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                         int32_t height); /* 2x2, even */
PORTIVA_API int32_t mcvColorRGB888toRGB565u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height); /* 1x1 */
PORTIVA_API int32_t mcvColorRGB888toBGR565u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height); /* 2x2 */
PORTIVA_API int32_t mcvColorBGR888toRGB565u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height); /* 2x2 */
PORTIVA_API int32_t mcvColorRGB888toBGR888u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height); /* 1x1 */
/* Alpha 255. */
PORTIVA_API int32_t mcvColorBGR888toARGB8888u8(const uint8_t* src, uint8_t* dst, int32_t width,
                                               int32_t height); /* 1x1 */

/* ---- Row bands -------------------------------------------------------------------------------------------------
 * One band of a descriptor-form conversion: rows [i32FirstRow, i32EndRow) of both images, the first row even. The
 * band functions are task functions (see portiva/parallel.h): each takes a pointer to this record and returns its
 * kernel's result. */
typedef struct __tag_mcvColorCvtBand {
  const QSVL_OFFSCREEN* pSrc;
  QSVL_OFFSCREEN* pDst;
  int32_t i32FirstRow;
  int32_t i32EndRow;
  const uint8_t* pAlpha; /* read only by the RGBA8888 band */
} mcvColorCvtBand;

PORTIVA_API int32_t mcvColorCvtBandNV21toRGBA8888(void* band);
PORTIVA_API int32_t mcvColorCvtBandNV21toRGB888(void* band);
PORTIVA_API int32_t mcvColorCvtBandNV21toBGR888(void* band);
PORTIVA_API int32_t mcvColorCvtBandNV21toI420(void* band);
PORTIVA_API int32_t mcvColorCvtBandNV12toI420(void* band);
PORTIVA_API int32_t mcvColorCvtBandI420toRGB888(void* band);
PORTIVA_API int32_t mcvColorCvtBandI420toNV21(void* band);
PORTIVA_API int32_t mcvColorCvtBandI420toYUYV(void* band);

/* ---- On worker threads -----------------------------------------------------------------------------------------
 * A handle owns a task engine of four workers on the system heap and keeps offline processors awake while it lives.
 * A conversion cuts the destination into four row bands per worker (whole row pairs; the last band takes an odd
 * last row, which is then left as the single kernel leaves it) and returns when all are done. One thread drives a
 * handle; conversions run one at a time. Messages of failures go to standard output. */
typedef struct __tag_mcvColorCvtHandle mcvColorCvtHandle;

/* The handle, or null (with an "[ERROR] ..." line) when the engine or the record cannot be made. The memory handle
 * is not used: the handle and its engine always come from the system heap. */
PORTIVA_API mcvColorCvtHandle* mcvColorCvtInit_MultiThreads(hMemMgr mem);
/* The pair index 0..7 of the two formats, or -1:
 * 0 NV21 to RGBA8888, 1 NV21 to RGB888, 2 NV21 to BGR888, 3 NV21 to I420, 4 NV12 to I420, 5 I420 to RGB888,
 * 6 I420 to NV21, 7 I420 to YUYV. */
PORTIVA_API int32_t mcvColorCvtFunc(const QSVL_OFFSCREEN* src, const QSVL_OFFSCREEN* dst);
/* Converts as the pair's descriptor-form kernel does. 0; -1 a null handle, image, or alpha for an RGBA8888
 * destination (alpha is read only then); -2 a pair not listed above (with an "[ERROR] ..." line). */
PORTIVA_API int32_t mcvColorCvtProcess_MultiThreads(mcvColorCvtHandle* handle, const QSVL_OFFSCREEN* src,
                                                    QSVL_OFFSCREEN* dst, const uint8_t* alpha);
/* Puts the processors back, stops the engine and frees the handle, which must not be used again. 0; -1 a null
 * handle; -6 when the engine could not be stopped. */
PORTIVA_API int32_t mcvColorCvtUnInit_MultiThreads(mcvColorCvtHandle* handle);
/* Does nothing. */
PORTIVA_API void mcvColorCvtProcess(void);

PORTIVA_END_DECLS

#endif /* PORTIVA_COLOUR_KERNELS_H */
