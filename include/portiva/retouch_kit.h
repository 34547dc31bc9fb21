/*
 * The retouch image kit: the records, memory and thread helpers, fixed-point math, colour conversion, interior
 * images, masks, block records and block pyramids beneath the skin retouch component.
 *
 * Conventions.
 * - Results are int32_t, 0 for success: -1 a lock or event failure (or a full label table), -2 a null argument,
 *   -101 a format or format pair not handled, -102 sizes that differ, -201 out of memory, -701 a sample type or
 *   size not handled. The 64-bit arithmetic answers 10 (and -10 on overflow); MR31IPB_SetPosEx answers 1.
 * - Memory: every function that allocates takes an hMemMgr (null: the system heap) and gives the blocks back into
 *   the same handle in its release call. Records are the caller's; the kit fills them. A memory handle has no lock:
 *   one thread at a time per handle.
 * - Pixels: the kit never keeps a pointer to a caller's pixels beyond the call, except for the records it is given
 *   (images made by MR31ImgCreate, masks made by MR31MaskCreate, blocks made by the block initialisers own their
 *   buffers until their release call; a view made by MR31ImgOffset or MR31Mask2Img owns nothing).
 * - Rectangles (MR31Rect) are left, top, right, bottom with right and bottom exclusive; block margins use the same
 *   four words as widths.
 */
#ifndef PORTIVA_RETOUCH_KIT_H
#define PORTIVA_RETOUCH_KIT_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"

PORTIVA_BEGIN_DECLS

/* ---- Shared records ------------------------------------------------------------------------------------------ */

typedef struct __tag_MR31Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} MR31Rect;

/* Image format codes (MR31ImgFmt): bits 0-3 channels or planes, 4-7 bytes per sample, 8 signed, 12-15 headroom
 * bits, 20-23 component order, 24-27 layout, 28 planar, 29-31 chroma class (0 full, 1 half width, 2 half both). */
#define MR31_FMT_GRAY 0x10000011u
#define MR31_FMT_YUV 0x13u
#define MR31_FMT_RGB 0x400013u
#define MR31_FMT_BGR 0x500013u
#define MR31_FMT_RGB565 0x1400013u
#define MR31_FMT_YUYV 0x20000013u
#define MR31_FMT_UYVY 0x21000013u
#define MR31_FMT_Y8U4V4 0x22000013u
#define MR31_FMT_YYUV 0x23000013u
#define MR31_FMT_Y1VY0U 0x24000013u
#define MR31_FMT_YUV444PLANAR 0x10000013u
#define MR31_FMT_YUV422PLANAR 0x30000013u
#define MR31_FMT_YUV422LP 0x35000013u
#define MR31_FMT_YUV420PLANAR 0x50000013u
#define MR31_FMT_YUV420LP 0x51000013u
#define MR31_FMT_YUV420VU 0x52800013u
/* Sample types of blocks, masks and kernels. */
#define MR31_TYPE_U8 0x10u
#define MR31_TYPE_S8 0x110u

/* An interior image. Planar form: plane[k] and pitch[k] per plane, planes.apu8Plane[0] not null. Single-buffer
 * form (what MR31ImgCreate makes, and every packed image): buffer.i32Pitch and buffer.pu8Data, plane 0 null. The
 * two forms share pitch[0]; the buffer pointer never overlaps plane[0]. Pitches count samples (one byte each). */
typedef struct __tag_MR31Img {
  int32_t i32Width;
  int32_t i32Height;
  uint32_t u32Format;
  union {
    struct {
      int32_t ai32Pitch[4];
      uint8_t* apu8Plane[4];
    } planes;
    struct {
      int32_t i32Pitch;
      uint8_t* pu8Data;
    } buffer;
  } u;
} MR31Img;

/* An 8-bit mask with its valid rectangle. Made by MR31MaskCreate, its pixels are its own until MR31MaskRelease. */
typedef struct __tag_MR31Mask {
  uint8_t* pu8Data;
  int32_t i32Pitch; /* bytes; MR31JMemLength(width) when made here */
  int32_t i32Width;
  int32_t i32Height;
  MR31Rect rcValid;
} MR31Mask;

/* Block records, each a prefix of the next. The pitch counts samples. The margins of MR31BE and MR31CB are widths:
 * the valid area is the block less its margins. An MR31CB is placed in a plane: its valid area's first sample shows
 * plane position (i32X, i32Y). */
typedef struct __tag_MR31B {
  void* pData;
  uint32_t u32Type;
  int32_t i32Width;
  int32_t i32Height;
  int32_t i32Pitch;
} MR31B;

typedef struct __tag_MR31BE {
  void* pData;
  uint32_t u32Type;
  int32_t i32Width;
  int32_t i32Height;
  int32_t i32Pitch;
  MR31Rect rcExt;
} MR31BE;

typedef struct __tag_MR31CB {
  void* pData;
  uint32_t u32Type;
  int32_t i32Width;
  int32_t i32Height;
  int32_t i32Pitch;
  MR31Rect rcExt;
  int32_t i32X;
  int32_t i32Y;
  int32_t i32PlaneWidth;
  int32_t i32PlaneHeight;
} MR31CB;

/* The Laplacian pyramid of one plane: n Gaussian levels, n - 1 Laplacian levels, in one allocation. */
typedef struct __tag_MR31PB {
  int32_t i32Levels;
  MR31CB* pGauss;
  MR31CB* pLap;
} MR31PB;

/* One MR31PB per plane of an image, plane 0 first. */
typedef struct __tag_MR31IPB {
  int32_t i32Planes;
  MR31PB* pPlanes;
} MR31IPB;

/* Opaque records of the thread helpers; each lives in the memory handle it was made from. */
typedef struct MR31MEventRec MR31MEventRec;
typedef struct MR31MLockRec MR31MLockRec;
typedef struct MR31ThreadPool MR31ThreadPool;
/* A thread id: 0 for none. */
typedef uintptr_t MR31MThreadID;
typedef void* (*MR31ThreadStart)(void* pArg);
/* A job: its result is ignored; it reports by writing into its own record. */
typedef int32_t (*MR31JobProc)(void* pArg);
/* Mask callbacks: a match test (pixel, value) -> nonzero for a match, and a setter (pixel, value) -> new value. */
typedef int32_t (*MR31PixelFunc)(int32_t i32Pixel, int32_t i32Value);

/* ---- Memory ------------------------------------------------------------------------------------------------- */

PORTIVA_API void* MR31JMemAlloc(hMemMgr hMem, uint32_t u32Size);
PORTIVA_API void MR31JMemFree(hMemMgr hMem, void* p);
/* n rounded up to a multiple of 4: every pitch the kit allocates. */
PORTIVA_API uint32_t MR31JMemLength(uint32_t n);
PORTIVA_API void MR31JMemCpy(void* pDst, const void* pSrc, uint32_t u32Size);
PORTIVA_API void MR31JMemSet(void* pDst, int32_t i32Value, uint32_t u32Size);
/* Row by row; nothing when the two pointers are equal or there are no rows. */
PORTIVA_API void MR31JImgMemCpy(void* pDst, int32_t i32DstPitch, const void* pSrc, int32_t i32SrcPitch,
                                uint32_t u32RowBytes, uint32_t u32Rows);
/* The largest of 5 MB, 4.75 MB, ... 256 KB that the handle can still give (0 when none). */
PORTIVA_API uint32_t MR31JGetMaxAllocMemSize(hMemMgr hMem);
/* A pool over the caller's buffer, which the caller frees after MR31JMemMgrDestroy (which does nothing). */
PORTIVA_API hMemMgr MR31JMemMgrCreate(void* pBuffer, uint32_t u32Size);
PORTIVA_API void MR31JMemMgrDestroy(hMemMgr hMem);

/* ---- Threads ------------------------------------------------------------------------------------------------- */

PORTIVA_API uint32_t MR31MSleep(uint32_t u32Seconds);
/* Auto-reset events: null when out of memory; destroy with the handle they were made from. */
PORTIVA_API MR31MEventRec* MR31MEventCreate(hMemMgr hMem);
PORTIVA_API int32_t MR31MEventDestroy(hMemMgr hMem, MR31MEventRec* pEvent);
/* Time-out -1 waits for a signal; any other value only consumes a pending one (there is no timed wait). */
PORTIVA_API int32_t MR31MEventWait(MR31MEventRec* pEvent, int32_t i32Timeout);
PORTIVA_API int32_t MR31MEventSignal(MR31MEventRec* pEvent);
/* A joinable thread that asks for round-robin at top priority (prints "[ERROR]Schedpolicy:not SCHED_RR!!" when
 * the attributes refuse it); 0 when the routine is null or the thread cannot start. */
PORTIVA_API MR31MThreadID MR31MThreadCreate(MR31ThreadStart pfnStart, void* pArg);
/* Both join the thread (0 returns at once) and answer 0. */
PORTIVA_API int32_t MR31MThreadExit(MR31MThreadID thread);
PORTIVA_API int32_t MR31MThreadDestory(MR31MThreadID thread);
PORTIVA_API int32_t MR31MLockInit(hMemMgr hMem, MR31MLockRec** ppLock);
PORTIVA_API int32_t MR31MLockDestroy(MR31MLockRec* pLock);
PORTIVA_API int32_t MR31MLock(MR31MLockRec* pLock);
PORTIVA_API int32_t MR31MUnLock(MR31MLockRec* pLock);

/* The pool of four workers. Init stores the pool (also a partial one after a failure: -201 when an event or thread
 * could not be made; it then runs batches on the calling thread) and UnInit joins its workers and frees it. A batch
 * runs job i as pfnJob(ppArgs[i]) and returns when all are done; one batch at a time per pool, and a job must not
 * post to its own pool. */
PORTIVA_API int32_t MR31Thread_Init(hMemMgr hMem, MR31ThreadPool** ppPool);
PORTIVA_API int32_t MR31Thread_Init_Common(hMemMgr hMem, MR31ThreadPool** ppPool);
PORTIVA_API void MR31Thread_UnInit(MR31ThreadPool* pPool);
PORTIVA_API void MR31Thread_UnInit_Common(MR31ThreadPool* pPool);
PORTIVA_API int32_t MR31Thread_GetCounts(void);
PORTIVA_API void MR31DoWork_Parallel(MR31ThreadPool* pPool, MR31JobProc pfnJob, void** ppArgs, int32_t i32Count);
PORTIVA_API void MR31DoWork_Parallel_Common(MR31ThreadPool* pPool, MR31JobProc pfnJob, void** ppArgs, int32_t i32Count);
/* Job i runs ppfnJobs[i](ppArgs[i]); a null entry skips it and its worker draws no more of the batch. */
PORTIVA_API void MR31DoWorkEx_Parallel_Common(MR31ThreadPool* pPool, MR31JobProc* ppfnJobs, void** ppArgs,
                                              int32_t i32Count);
/* The workers' start routine; its argument is the worker's slot. */
PORTIVA_API void* MR31WorkerProc(void* pWorker);

/* ---- Fixed-point math ---------------------------------------------------------------------------------------- */

PORTIVA_API int32_t MR31LSQRT(uint32_t n);
PORTIVA_API float MR31FSQRT(float x);
PORTIVA_API float MR31FSIN(float fRadians);
PORTIVA_API float MR31FCOS(float fRadians);
PORTIVA_API float MR31FACOS(float x);
PORTIVA_API float MR31FATAN(float x);
PORTIVA_API float MR31FEXP(float x);
PORTIVA_API float MR31FLOG(float x);
PORTIVA_API float MR31FPOW(float x, float y);
/* A 256-entry tone curve from the quadratic Bezier through (x0, y0), (x1, y1), (x2, y2); 0, -2 for a null curve,
 * -201 when its scratch cannot be had (the curve is then untouched). */
PORTIVA_API int32_t GetBesier2_Curve(hMemMgr hMem, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                     int32_t y2, uint8_t* pu8Curve);

/* A 64-bit signed value as two words. */
typedef struct __tag_MR31BigNum {
  uint32_t u32Low;
  int32_t i32High;
} MR31BigNum;
PORTIVA_API int32_t MR31BigNum_InitFrom32(int32_t v, MR31BigNum* pOut);
PORTIVA_API int32_t MR31BigNum_Shr(const MR31BigNum* pIn, uint32_t n, MR31BigNum* pOut);
/* -1, 0 or 1 by the sign of the result. */
PORTIVA_API int32_t MR31BigNumAdd(uint32_t aLow, int32_t aHigh, uint32_t bLow, int32_t bHigh, MR31BigNum* pOut);
PORTIVA_API int32_t MR31BigNumSub(uint32_t aLow, int32_t aHigh, uint32_t bLow, int32_t bHigh, MR31BigNum* pOut);
PORTIVA_API int32_t MR31BigNumAbs(uint32_t low, int32_t high, MR31BigNum* pOut);
/* 10, or -10 (out not written) when the product does not fit a signed 64-bit value. */
PORTIVA_API int32_t MR31BigNumsignedMul(uint32_t aLow, int32_t aHigh, uint32_t bLow, int32_t bHigh, MR31BigNum* pOut);
/* The sample of rank count / 2 of u8 (type 0x10) or u16 (0x20) samples, which it reorders; -1 for another type or
 * a count below 1. */
PORTIVA_API int32_t MR31FindMidian(void* pSamples, int32_t i32Count, uint32_t u32Type);
/* Index of the first maximum of u16 samples (type 0x20); 0 for a count below 2; -1 for another type. */
PORTIVA_API int32_t MR31FindMaxIndex(const void* pSamples, int32_t i32Count, uint32_t u32Type);

/* ---- Colour -------------------------------------------------------------------------------------------------- */

/* Packed YUV (Y << 16 | U << 8 | V) and RGB (R << 16 | G << 8 | B), full-range BT.601 in Q15. */
PORTIVA_API void MR31YUV2RGB(uint32_t u32Yuv, uint32_t* pu32Rgb);
PORTIVA_API void MR31RGB2YUV(uint32_t u32Rgb, uint32_t* pu32Yuv);
PORTIVA_API void MR31RGB2Y(uint32_t r, uint32_t g, uint32_t b, uint8_t* pu8Y);

/* Image converters: source, source pitch, destination, destination pitch, width, height. Planar sides pass plane
 * and pitch arrays (Y, U or the pair plane, V). Pairs convert width & ~1 pixels, groups of 8 width & ~7, 4:2:0
 * also height & ~1 rows; the rest stays untouched. */
#define MR31_PACKED_CONVERTER(name)                                                                   \
  PORTIVA_API void name(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, \
                        int32_t i32Width, int32_t i32Height)
#define MR31_ENCODER_TO_PLANES(name)                                                                            \
  PORTIVA_API void name(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t** ppDst, const int32_t* pi32DstPitch, \
                        int32_t i32Width, int32_t i32Height)
#define MR31_DECODER_FROM_PLANES(name)                                                                                \
  PORTIVA_API void name(const uint8_t* const* ppSrc, const int32_t* pi32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, \
                        int32_t i32Width, int32_t i32Height)
MR31_PACKED_CONVERTER(MR31BGRIMG2YUV);
MR31_PACKED_CONVERTER(MR31YUVIMG2BGR);
MR31_PACKED_CONVERTER(MR31BGRIMG2Y);
MR31_PACKED_CONVERTER(MR31BGRIMG2RGB);
MR31_PACKED_CONVERTER(MR31RGBIMG2BGR);
MR31_PACKED_CONVERTER(MR31BGRIMG2RGB565);
MR31_PACKED_CONVERTER(MR31RGBIMG2RGB565);
MR31_PACKED_CONVERTER(MR31RGB565IMG2BGR);
MR31_PACKED_CONVERTER(MR31BGRIMG2YUYV);
MR31_PACKED_CONVERTER(MR31BGRIMG2UYVY);
MR31_PACKED_CONVERTER(MR31BGRIMG2YYUV);
MR31_PACKED_CONVERTER(MR31BGRIMG2Y1VY0U);
MR31_PACKED_CONVERTER(MR31YUYVIMG2BGR);
MR31_PACKED_CONVERTER(MR31UYVYIMG2BGR);
MR31_PACKED_CONVERTER(MR31YYUVIMG2BGR);
MR31_PACKED_CONVERTER(MR31Y1VY0UIMG2BGR);
MR31_PACKED_CONVERTER(MR31BGRIMG2Y8U4V4);
MR31_PACKED_CONVERTER(MR31Y8U4V4IMG2BGR);
MR31_ENCODER_TO_PLANES(MR31BGRIMG2YUV422LP);
MR31_ENCODER_TO_PLANES(MR31BGRIMG2YUV422Planar);
MR31_ENCODER_TO_PLANES(MR31BGRIMG2YUV420LP);
MR31_ENCODER_TO_PLANES(MR31BGRIMG2YUV420VU);
MR31_ENCODER_TO_PLANES(MR31BGRIMG2YUV420Planar);
MR31_ENCODER_TO_PLANES(MR31BGRIMG2YUV444Planar);
MR31_DECODER_FROM_PLANES(MR31YUV422LPIMG2BGR);
MR31_DECODER_FROM_PLANES(MR31YUV422PlanarIMG2BGR);
MR31_DECODER_FROM_PLANES(MR31YUV420LPIMG2BGR);
MR31_DECODER_FROM_PLANES(MR31YUV420VUIMG2BGR);
MR31_DECODER_FROM_PLANES(MR31YUV420PlanarIMG2BGR);
MR31_DECODER_FROM_PLANES(MR31YUV444PlanarIMG2BGR);
#undef MR31_PACKED_CONVERTER
#undef MR31_ENCODER_TO_PLANES
#undef MR31_DECODER_FROM_PLANES
/* Translates the source into the destination's format through B,G,R (to or from BGR only, or RGB to RGB565, or
 * a copy between equal formats); -101 for any other pair, the destination then untouched. The destination must be
 * at least as large as the source. */
PORTIVA_API int32_t MR31ImgFmtTrans(const MR31Img* pSrc, MR31Img* pDst);

/* ---- Interior images ----------------------------------------------------------------------------------------- */

/* Allocates the buffer (not cleared) in single-buffer form: 0, -101 for a packed code it does not know, -201. */
PORTIVA_API int32_t MR31ImgCreate(hMemMgr hMem, MR31Img* pImg, uint32_t u32Format, int32_t i32Width, int32_t i32Height);
/* Frees the single buffer of a record as MR31ImgCreate left it. */
PORTIVA_API void MR31ImgRelease(hMemMgr hMem, MR31Img* pImg);
/* Single-buffer to planar form; packed records and records already planar stay as they are. 0 or -101. After it
 * the buffer is known only as plane 0: release a copy made before. */
PORTIVA_API int32_t MR31ImgChunky2Plannar(MR31Img* pImg);
/* Pixels only; 0, -101 when the formats differ or are not handled. A row of chroma pairs, or of Y8U4V4 groups of
 * eight, is copied whole, so both rows must hold the last pair or group whole, as those of MR31ImgCreate do. */
PORTIVA_API int32_t MR31ImgCpy(const MR31Img* pSrc, MR31Img* pDst);
/* Moves the record's origin to pixel (x, y); the width and height stay. */
PORTIVA_API int32_t MR31ImgOffset(MR31Img* pImg, int32_t x, int32_t y);
PORTIVA_API uint32_t MR31ImgGetY(const MR31Img* pImg, int32_t x, int32_t y);
/* first << 16 | second << 8 | third; 0 for codes it does not handle. The last chroma of an odd-sized image is
 * clamped to the last chroma sample. */
PORTIVA_API uint32_t MR31ImgGetPixel(const MR31Img* pImg, int32_t x, int32_t y);
PORTIVA_API void MR31ImgSetPixel(const MR31Img* pImg, int32_t x, int32_t y, uint32_t u32Pixel);
PORTIVA_API int32_t MR31ImgAlign(uint32_t u32Format, int32_t n);

/* ---- Image arithmetic, resize and smoothing ------------------------------------------------------------------ */

/* out = sat_s8(a - b) from unsigned a and b; -701 unless a and b are 0x10 and out 0x110. */
PORTIVA_API int32_t MR31ImgSubtract(const uint8_t* pA, int32_t i32APitch, uint32_t u32AType, const uint8_t* pB,
                                    int32_t i32BPitch, uint32_t u32BType, uint8_t* pOut, int32_t i32OutPitch,
                                    uint32_t u32OutType, int32_t i32Width, int32_t i32Height);
/* out = sat_u8(a + b) from unsigned a and signed b; -701 unless a and out are 0x10 and b 0x110. */
PORTIVA_API int32_t MR31ImgAdd(const uint8_t* pA, int32_t i32APitch, uint32_t u32AType, const int8_t* pB,
                               int32_t i32BPitch, uint32_t u32BType, uint8_t* pOut, int32_t i32OutPitch,
                               uint32_t u32OutType, int32_t i32Width, int32_t i32Height);
PORTIVA_API void MR31ImgSubtract_U8_U8_I8_ARM(const uint8_t* pA, int32_t i32APitch, const uint8_t* pB,
                                              int32_t i32BPitch, int8_t* pOut, int32_t i32OutPitch, int32_t i32Width,
                                              int32_t i32Height);
PORTIVA_API void MR31ImgAdd_U8_I8_U8_ARM(const uint8_t* pA, int32_t i32APitch, const int8_t* pB, int32_t i32BPitch,
                                         uint8_t* pOut, int32_t i32OutPitch, int32_t i32Width, int32_t i32Height);
/* dst = sat((gain * src + 128) >> 8) for types 0x10 or 0x110 (equal); gain 256 copies (in place it does nothing). */
PORTIVA_API int32_t MR31ImgMulti(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst,
                                 int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height,
                                 int32_t i32Gain);
PORTIVA_API void MR31ImgMultiConst_I8_ARM(const int8_t* pSrc, int32_t i32SrcPitch, int8_t* pDst, int32_t i32DstPitch,
                                          int32_t i32Width, int32_t i32Height, int32_t i32Gain);
/* Signed samples (0x110) scaled by gain where the mask (reduced by 2^shift, or enlarged for a negative shift) is
 * not 0, blended by the mask value; gain 256 copies where the mask is not 0 (in place it does nothing). */
PORTIVA_API int32_t MR31ImgMulti_ByMask(const int8_t* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, int8_t* pDst,
                                        int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height,
                                        const uint8_t* pMask, int32_t i32MaskPitch, int32_t i32MaskShift,
                                        int32_t i32Gain);
/* dst = sat(((src + offset) * gain) >> 8) for equal types 0x10 or 0x110; -701 for other types. */
PORTIVA_API int32_t MR31ImgTune(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst,
                                int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height,
                                int32_t i32Offset, int32_t i32Gain);
PORTIVA_API int32_t MR31ImgThresh(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch,
                                  int32_t i32Width, int32_t i32Height, int32_t i32Threshold, int32_t i32Mode);
/* Mode 0 nearest, 1 bilinear, 2 centre and maximum (reductions only); nothing for a size below 1. */
PORTIVA_API void GrayResize(const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight,
                            uint8_t* pDst, int32_t i32DstPitch, int32_t i32DstWidth, int32_t i32DstHeight,
                            int32_t i32Mode);
/* (height + 1) rows of pitch elements; row 0 and column 0 are 0. The 16-bit sums wrap. */
PORTIVA_API void MR31Integral(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, uint16_t* pSum,
                              uint32_t* pSqSum, int32_t i32Pitch, int32_t i32Width, int32_t i32Height);
PORTIVA_API void MR31Integral_UINT32(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, uint32_t* pSum,
                                     uint32_t* pSqSum, int32_t i32Pitch, int32_t i32Width, int32_t i32Height);
/* Box mean of k x k (borders: the rounded mean of the clipped box); src and dst may be one plane. 0 without
 * writing unless k is below both sizes; -201; -701 for a target type it does not handle. */
PORTIVA_API int32_t MR31SmoothBlock(hMemMgr hMem, const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType,
                                    void* pDst, int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width,
                                    int32_t i32Height, int32_t i32Kernel);

/* ---- Masks and rectangles ------------------------------------------------------------------------------------ */

PORTIVA_API void MR31RectTrim(MR31Rect* pRect, int32_t i32Left, int32_t i32Top, int32_t i32Right, int32_t i32Bottom);
PORTIVA_API void MR31RectUnion(MR31Rect* pOut, const MR31Rect* pA, const MR31Rect* pB);
PORTIVA_API void MR31RectIntersect(MR31Rect* pOut, const MR31Rect* pA, const MR31Rect* pB);
/* A gray single-buffer view of the mask's pixels (the image's other fields are left as they were). */
PORTIVA_API void MR31Mask2Img(const MR31Mask* pMask, MR31Img* pImg);
PORTIVA_API int32_t MR31MaskCreate(hMemMgr hMem, MR31Mask* pMask, int32_t i32Width, int32_t i32Height);
PORTIVA_API void MR31MaskRelease(hMemMgr hMem, MR31Mask* pMask);
/* Pixels and rect; -102 when the sizes differ. */
PORTIVA_API int32_t MR31MaskCpy(const MR31Mask* pSrc, MR31Mask* pDst);
PORTIVA_API void MR31MaskSet(MR31Mask* pMask, int32_t i32Value);
PORTIVA_API int32_t MR31MaskZoomOut(const MR31Mask* pSrc, MR31Mask* pDst);
PORTIVA_API int32_t MR31MaskResize(const MR31Mask* pSrc, MR31Mask* pDst);
PORTIVA_API int32_t MR31MaskResize_mcv(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst);
/* Rect of the nonzero pixels; an edge at the width or height is stored one less. */
PORTIVA_API void MR31MaskRange(MR31Mask* pMask);
/* Box of the pixels that differ from the value, plus the rect's origin; (1, h, 1, h) from the origin when none. */
PORTIVA_API MR31Rect MR31MaskValidRect(const MR31Mask* pMask, int32_t i32Value);
PORTIVA_API uint32_t MR31MaskLineRange(const uint8_t* pRow, int32_t i32Length, int32_t i32Threshold);
/* The combining operations need equal sizes: -102 (or, without a result, nothing) otherwise. */
PORTIVA_API int32_t MR31MaskSub(const MR31Mask* pA, const MR31Mask* pB, MR31Mask* pOut);
PORTIVA_API int32_t MR31MaskUnion(const MR31Mask* pA, const MR31Mask* pB, MR31Mask* pOut);
PORTIVA_API int32_t MR31MaskIntersect(const MR31Mask* pA, const MR31Mask* pB, MR31Mask* pOut);
PORTIVA_API int32_t MR31MaskDilate(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t i32Size);
PORTIVA_API int32_t MR31MaskErode(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t i32Size);
PORTIVA_API int32_t MR31MaskErod_Cross(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t i32Radius);
PORTIVA_API int32_t MR31MaskFill(MR31Mask* pMask, MR31PixelFunc pfnMatch, int32_t i32MatchValue, MR31PixelFunc pfnSet,
                                 int32_t i32FillValue);
PORTIVA_API void MR31MaskFill_Spec(MR31Mask* pMask, int32_t i32Old, int32_t i32New);
PORTIVA_API int32_t MR31MaskFillCircle(MR31Mask* pMask, const int32_t* pi32Centre, int32_t i32Radius, int32_t i32Value);
PORTIVA_API int32_t MR31MaskFillEllipse(MR31Mask* pMask, const int32_t* pi32Points, int32_t i32Value);
PORTIVA_API int32_t MR31MaskFillPoly(hMemMgr hMem, MR31Mask* pMask, const int32_t* pi32Vertices, int32_t i32Count,
                                     int32_t i32Value);

/* ---- Mask regions (inside the mask's rect, coordinates relative to its top-left unless said otherwise) ------ */

/* The point record the seed fill hands its callbacks: x, y relative to the rect. */
typedef struct __tag_MR31SeedPoint {
  int16_t x;
  int16_t y;
} MR31SeedPoint;
typedef int32_t (*MR31SeedFunc)(int32_t i32Pixel, int32_t i32Value, MR31SeedPoint* pPoint);
/* One entry of MR31MaskColor's label table: the component's pixel count (saturating) and its link (root index in
 * bits 0-13, bit 14 set when it touches the plane's border; negative as int16_t: merged into the complement). */
typedef struct __tag_MR31LabelEntry {
  uint16_t u16Count;
  uint16_t u16Link;
} MR31LabelEntry;
/* A region of MR31GetAllConnectRgn: inclusive box in mask coordinates and pixel count. */
typedef struct __tag_MR31ConnectRgn {
  int32_t i32Left;
  int32_t i32Top;
  int32_t i32Right;
  int32_t i32Bottom;
  int32_t i32Count;
} MR31ConnectRgn;

/* Outlines the hull of the matching pixels (their rows' outermost pixels joined by lines); the rect stays. */
PORTIVA_API void MR31MaskConvex(MR31Mask* pMask, MR31PixelFunc pfnMatch, int32_t i32MatchValue, MR31PixelFunc pfnSet,
                                int32_t i32Value);
/* 4-connected fill from a seed in mask coordinates; the rect becomes the filled box. The number of pixels written;
 * 0 and nothing changed for a seed outside the rect; -201 (mask and rect unchanged) when the stack cannot be had. */
PORTIVA_API int32_t MR31MaskFillBySeed(hMemMgr hMem, MR31Mask* pMask, int32_t i32SeedX, int32_t i32SeedY,
                                       MR31SeedFunc pfnMatch, int32_t i32MatchValue, MR31SeedFunc pfnSet,
                                       int32_t i32FillValue);
/* Span fill of the pixels equal to the match value, with the caller's stack of i32 words; 0 and nothing changed for
 * a seed outside the rect, a seed that does not match, or a fill value equal to the match value. */
PORTIVA_API int32_t MR31MaskFillBySeed_ScanLine_Spec(MR31Mask* pMask, int32_t i32SeedX, int32_t i32SeedY,
                                                     int32_t i32MatchValue, int32_t i32FillValue, int32_t* pi32Stack,
                                                     int32_t i32StackWords);
/* 4-connected labels of the matching pixels into an int16 map (width per row) and a table of at most 16,384
 * entries; a pixel that would need an entry beyond the table stays unlabelled. The number of labels made. */
PORTIVA_API int32_t MR31MaskColor(const uint8_t* pPlane, int32_t i32Width, int32_t i32Height, int32_t i32Pitch,
                                  MR31PixelFunc pfnMatch, int32_t i32MatchValue, int16_t* pi16Labels,
                                  MR31LabelEntry* pTable, int32_t i32Capacity);
/* 8-connected regions of the pixels that differ from the background inside the rect; labels 1..n into the caller's
 * cleared u32 array (rect width per row), the regions into an array allocated from hMem that the caller frees.
 * The number of regions; -1 too many labels; -2 a null argument; -201. */
PORTIVA_API int32_t MR31GetAllConnectRgn(hMemMgr hMem, const MR31Mask* pMask, int32_t i32Background,
                                         uint32_t* pu32Labels, MR31ConnectRgn** ppRegions);

/* ---- Block records and mirror fill --------------------------------------------------------------------------- */

PORTIVA_API void MR31SetRectExt(MR31Rect* pExt, int32_t i32Value);
/* Allocates pitch * height samples unless pData is already set (then the caller's buffer and pitch stay). */
PORTIVA_API int32_t MR31B_Init_Ex(hMemMgr hMem, MR31B* pBlock, uint32_t u32Type, int32_t i32Width, int32_t i32Height);
PORTIVA_API int32_t MR31B_Create(hMemMgr hMem, MR31B* pBlock, uint32_t u32Type, int32_t i32Width, int32_t i32Height);
PORTIVA_API void MR31B_Release(hMemMgr hMem, MR31B* pBlock);
/* Copies the block to (direction 0) or from (nonzero) the image at (x, y); channels 1 copies a plane, more go
 * through MR31AccessChannel with the selector. */
PORTIVA_API void MR31B_UpdateBlock(MR31B* pBlock, void* pImage, int32_t i32ImagePitch, uint32_t u32ImageType,
                                   int32_t i32Channels, int32_t i32Channel, int32_t x, int32_t y, int32_t i32Direction);
PORTIVA_API int32_t MR31BE_Init_Ex(hMemMgr hMem, MR31BE* pBlock, uint32_t u32Type, const MR31Rect* pExt,
                                   int32_t i32Width, int32_t i32Height);
PORTIVA_API int32_t MR31BE_Init(MR31BE* pBlock, uint32_t u32Type, const MR31Rect* pExt, int32_t i32Width,
                                int32_t i32Height);
PORTIVA_API void MR31BE_Release(hMemMgr hMem, MR31BE* pBlock);
PORTIVA_API MR31B MR31BE_ValidBlock(const MR31BE* pBlock);
PORTIVA_API int32_t MR31CB_Init_Ex(hMemMgr hMem, MR31CB* pBlock, uint32_t u32Type, const MR31Rect* pExt,
                                   const int32_t* pi32ValidSize, int32_t i32PlaneWidth, int32_t i32PlaneHeight);
PORTIVA_API void MR31CB_Release(hMemMgr hMem, MR31CB* pBlock);
PORTIVA_API void MR31CB_UpdateValid(MR31CB* pBlock, int32_t i32Direction, void* pImage, int32_t i32ImagePitch,
                                    uint32_t u32ImageType, int32_t i32Channels, int32_t i32Channel);
PORTIVA_API void MR31CB_OffSetValidRect(MR31CB* pBlock, int32_t x, int32_t y);
/* Reflects the valid rect (block coordinates) into the rest of a block of 1-byte samples, never repeating the edge;
 * sources outside the block take the nearest sample inside it. */
PORTIVA_API void MR31MirrorFill(void* pData, int32_t i32Width, int32_t i32Height, int32_t i32Pitch, uint32_t u32Type,
                                const MR31Rect* pValid);
PORTIVA_API void MR31CB_AutoMirrorFill(MR31CB* pBlock, int32_t i32ExtraWidth, int32_t i32ExtraHeight);

/* ---- Channel access (direction nonzero: image to planes; 0: planes to image) --------------------------------- */

/* One channel of n-sample pixels; pitches in samples; 0, or -701 for samples other than 1 or 2 bytes. */
PORTIVA_API int32_t MR31AccessChannel(void* pImage, int32_t i32ImagePitch, void* pPlane, int32_t i32PlanePitch,
                                      int32_t i32Width, int32_t i32Height, int32_t i32Samples, int32_t i32Channel,
                                      uint32_t u32PlaneType, uint32_t u32Direction);
#define MR31_ACCESS_THREE_PLANES(name)                                                                             \
  PORTIVA_API void name(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch, uint8_t* pC1,      \
                        int32_t i32C1Pitch, uint8_t* pC2, int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height, \
                        uint32_t u32Direction)
#define MR31_ACCESS_LUMA(name)                                                                                    \
  PORTIVA_API void name(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch, int32_t i32Width, \
                        int32_t i32Height, uint32_t u32Direction)
MR31_ACCESS_THREE_PLANES(MR31AccessChannel_YC1YC2);
MR31_ACCESS_THREE_PLANES(MR31AccessChannel_YC1YC2_Arm);
MR31_ACCESS_THREE_PLANES(MR31AccessChannel_C1YC2Y);
MR31_ACCESS_THREE_PLANES(MR31AccessChannel_C1YC2Y_Arm);
MR31_ACCESS_THREE_PLANES(MR31AccessChannel_Y1VY0U);
MR31_ACCESS_THREE_PLANES(MR31AccessChannel_Y8C44);
MR31_ACCESS_LUMA(MR31AccessLuminChannel_Y8C44);
MR31_ACCESS_LUMA(MR31AccessLuminChannel_Y1VY0U);
MR31_ACCESS_LUMA(MR31AccessLuminChannel_Y2C11);
MR31_ACCESS_LUMA(MR31AccessLuminChannel_RGB888);
MR31_ACCESS_LUMA(MR31AccessLuminChannel_BGR888);
MR31_ACCESS_LUMA(MR31AccessLuminChannel_RGB565);
MR31_ACCESS_LUMA(MR31AccessLuminChannel_YUYV_Arm);
#undef MR31_ACCESS_THREE_PLANES
#undef MR31_ACCESS_LUMA
/* Pixels of three samples; image types 0x10 or 0x2020 (16-bit, the value times 64), plane types 0x10 or 0x20. */
PORTIVA_API void MR31AccessChannel_YC1C2(void* pImage, int32_t i32ImagePitch, uint32_t u32ImageType, void* pY,
                                         int32_t i32YPitch, void* pC1, int32_t i32C1Pitch, void* pC2,
                                         int32_t i32C2Pitch, uint32_t u32PlaneType, int32_t i32Width, int32_t i32Height,
                                         uint32_t u32Direction);
/* Pairs of chroma samples (the chroma plane of the two-plane layouts); the width counts pairs. */
PORTIVA_API void MR31AccessChannel_C1C2(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pC1, int32_t i32C1Pitch,
                                        uint8_t* pC2, int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height,
                                        uint32_t u32Direction);
PORTIVA_API void MR31AccessChannel_C1C2_Arm(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pC1, int32_t i32C1Pitch,
                                            uint8_t* pC2, int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height,
                                            uint32_t u32Direction);

/* ---- Pyramid block kernels (sample type exactly 0x10, else nothing) ------------------------------------------ */

PORTIVA_API int32_t MR31ReduceBlock(hMemMgr hMem, const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth,
                                    int32_t i32SrcHeight, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* pDst,
                                    int32_t i32DstPitch, uint32_t u32Type);
PORTIVA_API int32_t MR31ExpandBlock(uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                    const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight,
                                    uint32_t u32Type);
/* In place: dst := sat_s8(dst - expand(src)) and dst := sat_u8(expand(src) + (int8_t)dst). */
PORTIVA_API int32_t MR31AnalysisBlock(hMemMgr hMem, uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1,
                                      int32_t y0, int32_t y1, const uint8_t* pSrc, int32_t i32SrcPitch,
                                      int32_t i32SrcWidth, int32_t i32SrcHeight, uint32_t u32Type);
PORTIVA_API int32_t MR31SynthesisBlock(hMemMgr hMem, uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1,
                                       int32_t y0, int32_t y1, const uint8_t* pSrc, int32_t i32SrcPitch,
                                       int32_t i32SrcWidth, int32_t i32SrcHeight, uint32_t u32Type);
#define MR31_REDUCE_BACKEND(name)                                                                               \
  PORTIVA_API int32_t name(const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight, \
                           int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* pDst, int32_t i32DstPitch)
#define MR31_EXPAND_BACKEND(name)                                                                              \
  PORTIVA_API int32_t name(uint8_t* pDst, int32_t i32DstPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1, \
                           const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight)
MR31_REDUCE_BACKEND(MR31ReduceBlock_U8_Arm);
MR31_REDUCE_BACKEND(MR31ReduceBlock_U8_C);
MR31_EXPAND_BACKEND(MR31ExpandBlock_U8_Arm);
MR31_EXPAND_BACKEND(MR31ExpandBlock_U8_C);
MR31_EXPAND_BACKEND(MR31AnalysisBlock_U8_Arm);
MR31_EXPAND_BACKEND(MR31AnalysisBlock_U8_C);
MR31_EXPAND_BACKEND(MR31SynthesisBlock_U8_Arm);
MR31_EXPAND_BACKEND(MR31SynthesisBlock_U8_C);
#undef MR31_REDUCE_BACKEND
#undef MR31_EXPAND_BACKEND
PORTIVA_API int32_t MR31ReduceRect(hMemMgr hMem, const uint8_t* pSrc, const MR31Rect* pSrcRect, int32_t i32SrcPitch,
                                   const MR31Rect* pRegion, uint8_t* pDst, const MR31Rect* pDstRect,
                                   int32_t i32DstPitch, uint32_t u32Type);
PORTIVA_API int32_t MR31ExpandRect(uint8_t* pDst, const MR31Rect* pDstRect, int32_t i32DstPitch,
                                   const MR31Rect* pRegion, const uint8_t* pSrc, const MR31Rect* pSrcRect,
                                   int32_t i32SrcPitch, uint32_t u32Type);
PORTIVA_API int32_t MR31CB_Reduce(hMemMgr hMem, const MR31CB* pSrc, MR31CB* pDst, int32_t i32Clip, void* pUnused);
PORTIVA_API int32_t MR31CB_Expand(const MR31CB* pSrc, MR31CB* pDst, int32_t i32Clip, void* pUnused);

/* ---- Packed-luma pyramid kernels: the luma of YUYV, UYVY, Y1VY0U (in place, chroma untouched) or plane 0 -- */

/* Reduces the image's luma 2:1 into the half-resolution level D over D's in-plane extent, then mirror-fills D; taps
 * beyond the image are clamped into it. 0, or -101 for a format that is neither planar nor one of the three. */
PORTIVA_API int32_t MR31ReduceYBlock(hMemMgr hMem, MR31CB* pDst, const MR31Img* pImg);
/* Expands the half-resolution block 1:2 and blends it into the image's luma under a mask of one weight (1/256) per
 * cell of cellW x cellH pixels (ppMask: mask data, then its pitch as an intptr_t); the region is clipped to the
 * image. 0; -101 for another format; -2 for a null argument or a cell size below 1. */
PORTIVA_API int32_t MR31ExpandYBlock(const MR31Img* pImg, const MR31CB* pSrc, int32_t i32CellWidth,
                                     int32_t i32CellHeight, void* const* ppMask);
/* The layout kernels: the reduce region [x0, x1) x [y0, y1) is in half-resolution coordinates, dst at its index
 * (0, 0); the expand region is in full-resolution coordinates, src at half-resolution (0, 0). The _ARM and Edge
 * members give the same bytes as the plain ones and take the same arguments. */
#define MR31_REDUCE_Y(name)                                                                                     \
  PORTIVA_API int32_t name(const uint8_t* pImg, int32_t i32ImgPitch, int32_t i32ImgWidth, int32_t i32ImgHeight, \
                           int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* pDst, int32_t i32DstPitch)
#define MR31_EXPAND_Y(name)                                                                                     \
  PORTIVA_API int32_t name(uint8_t* pImg, int32_t i32ImgPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,  \
                           const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight, \
                           const uint8_t* pMask, int32_t i32MaskPitch, int32_t i32CellWidth, int32_t i32CellHeight)
MR31_REDUCE_Y(MR31ReduceYBlock_YUYV);
MR31_REDUCE_Y(MR31ReduceYBlock_YUYV_ARM);
MR31_REDUCE_Y(MR31ReduceYBlockEdge_YUYV);
MR31_REDUCE_Y(MR31ReduceYBlock_UYVY);
MR31_REDUCE_Y(MR31ReduceYBlock_UYVY_ARM);
MR31_REDUCE_Y(MR31ReduceYBlockEdge_UYVY);
MR31_REDUCE_Y(MR31ReduceYBlock_Y1VY0U);
MR31_REDUCE_Y(MR31ReduceYBlock_Y1VY0U_ARM);
MR31_REDUCE_Y(MR31ReduceYBlockEdge_Y1VY0U);
MR31_EXPAND_Y(MR31ExpandYBlock_YUYV);
MR31_EXPAND_Y(MR31ExpandYBlock_YUYV_ARM);
MR31_EXPAND_Y(MR31ExpandYBlockEdge_YUYV);
MR31_EXPAND_Y(MR31ExpandYBlock_UYVY);
MR31_EXPAND_Y(MR31ExpandYBlock_UYVY_ARM);
MR31_EXPAND_Y(MR31ExpandYBlockEdge_UYVY);
MR31_EXPAND_Y(MR31ExpandYBlock_Y1VY0U);
MR31_EXPAND_Y(MR31ExpandYBlock_Y1VY0U_ARM);
MR31_EXPAND_Y(MR31ExpandYBlockEdge_Y1VY0U);
/* The planar form, on one luma plane: cells with a weight below 6 stay, from 250 up take the expansion. */
MR31_EXPAND_Y(MR31ExpandBlockByMask);
MR31_EXPAND_Y(MR31ExpandBlockByMaskPart);
#undef MR31_REDUCE_Y
#undef MR31_EXPAND_Y

/* ---- Block pyramids -------------------------------------------------------------------------------------------- */

/* Valid size, Gaussian margins E1 and Laplacian margins E2 may be null (the plane size; all 0). With the share flag
 * each Laplacian level lies in its Gaussian level's buffer. */
PORTIVA_API int32_t MR31PB_CreateFrame(hMemMgr hMem, MR31PB* pPyramid, int32_t i32Levels);
PORTIVA_API void MR31PB_ReleaseFrame(hMemMgr hMem, MR31PB* pPyramid);
PORTIVA_API int32_t MR31PB_Init_Ex(hMemMgr hMem, MR31PB* pPyramid, uint32_t u32Type, int32_t i32PlaneWidth,
                                   int32_t i32PlaneHeight, const int32_t* pi32ValidSize, const MR31Rect* pE1,
                                   const MR31Rect* pE2, int32_t i32Levels, int32_t i32Share);
PORTIVA_API int32_t MR31PB_Create(hMemMgr hMem, MR31PB* pPyramid, uint32_t u32Type, int32_t i32PlaneWidth,
                                  int32_t i32PlaneHeight, const int32_t* pi32ValidSize, const MR31Rect* pE1,
                                  const MR31Rect* pE2, int32_t i32Levels, int32_t i32Share);
PORTIVA_API void MR31PB_Release(hMemMgr hMem, MR31PB* pPyramid);
PORTIVA_API void MR31PB_SetPosEx(MR31PB* pPyramid, int32_t x, int32_t y, int32_t w, int32_t h, int32_t i32PlaneWidth,
                                 int32_t i32PlaneHeight);
PORTIVA_API void MR31PB_SetPos(MR31PB* pPyramid, int32_t x, int32_t y);
PORTIVA_API int32_t MR31PB_Analysis(hMemMgr hMem, MR31PB* pPyramid, MR31BE* pLevelCopies);
PORTIVA_API int32_t MR31PB_Synthesis(hMemMgr hMem, MR31PB* pPyramid);
PORTIVA_API int32_t MR31CB_Synthesis(hMemMgr hMem, MR31CB* pGauss, MR31CB* pLap, MR31CB* pCoarse);
PORTIVA_API int32_t MR31IPB_CreateFrame(hMemMgr hMem, MR31IPB* pPyramid, int32_t i32Planes, int32_t i32LumaLevels,
                                        int32_t i32ChromaLevels);
PORTIVA_API void MR31IPB_ReleaseFrame(hMemMgr hMem, MR31IPB* pPyramid);
PORTIVA_API int32_t MR31IPB_Create(hMemMgr hMem, MR31IPB* pPyramid, uint32_t u32Format, int32_t i32Width,
                                   int32_t i32Height, const int32_t* pi32ValidSize, const MR31Rect* pE1,
                                   const MR31Rect* pE2, int32_t i32LumaLevels, int32_t i32ChromaLevels,
                                   int32_t i32Share);
PORTIVA_API int32_t MR31IPB_Init_Ex(hMemMgr hMem, MR31IPB* pPyramid, uint32_t u32Format, int32_t i32Width,
                                    int32_t i32Height, const int32_t* pi32ValidSize, const MR31Rect* pE1,
                                    const MR31Rect* pE2, int32_t i32LumaLevels, int32_t i32ChromaLevels,
                                    int32_t i32Share);
PORTIVA_API void MR31IPB_Release(hMemMgr hMem, MR31IPB* pPyramid);
/* Places every plane's tile; always 1 (an empty plane is skipped). */
PORTIVA_API int32_t MR31IPB_SetPosEx(MR31IPB* pPyramid, int32_t x, int32_t y, int32_t w, int32_t h,
                                     int32_t i32ImageWidth, int32_t i32ImageHeight);
PORTIVA_API void MR31IPB_SetPos(MR31IPB* pPyramid, int32_t x, int32_t y);
/* Loads (1) or stores (0) level 0 of the planes; 0, or -101 (nothing moved) for a format it does not know. */
PORTIVA_API int32_t MR31IPB_UpdateBlock(MR31IPB* pPyramid, const MR31Img* pImg, int32_t i32Direction);
PORTIVA_API int32_t MR31IPB_Analysis(hMemMgr hMem, MR31IPB* pPyramid);
/* Level-0 moves of one block, as MR31IPB_UpdateBlock does them (the loop state is not used and may be null). */
PORTIVA_API int32_t MR31CB_UpdateLumin(MR31CB* pBlock, const MR31Img* pImg, int32_t i32Direction, void* pLoop);
PORTIVA_API int32_t MR31CB_UpdateChannels(MR31CB* pY, MR31CB* pC1, MR31CB* pC2, const MR31Img* pImg,
                                          int32_t i32Direction, void* pLoop);
PORTIVA_API int32_t MR31CB_UpdatePlane(MR31CB* pBlock, void* pPlane, int32_t i32Pitch, int32_t i32Direction,
                                       void* pLoop);
PORTIVA_API int32_t MR31CB_Analysis(hMemMgr hMem, MR31CB* pLap, MR31CB* pGauss, MR31CB* pCoarse);
PORTIVA_API int32_t MR31CB_SaveLevel(MR31BE* pCopy, const MR31CB* pLevel);

/* ---- Tile loops and strip pyramids ---------------------------------------------------------------------------- */

/* The overlap strips a tile hands on: the right strip (columns for the tile on the right, all block rows) and the
 * bottom strip (rows for the tile below, one column per plane column of the loop). Pitches count samples. */
typedef struct __tag_MR31LT {
  void* pRight;
  int32_t i32RightPitch;
  void* pBottom;
  int32_t i32BottomPitch;
} MR31LT;

/* The state of a tile loop: tile size and stride, the margins every tile has, the overlap carried by the strips,
 * the plane rectangle the tiles cover, and the strips. */
typedef struct __tag_MR31LoopState {
  int32_t ai32Step[2];
  MR31Rect rcMargin;
  MR31Rect rcOverlap;
  MR31Rect rcLoop;
  MR31LT lt;
} MR31LoopState;

/* A placed block walked over its loop rectangle in raster order; block describes the current tile. */
typedef struct __tag_MR31CL {
  MR31CB block;
  MR31LoopState loop;
} MR31CL;

/* One plane's strip pyramid (2n - 1 loops in one allocation, Gaussian first) and one per plane of an image. */
typedef struct __tag_MR31PL {
  int32_t i32Levels;
  MR31CL* pGauss;
  MR31CL* pLap;
} MR31PL;
typedef struct __tag_MR31IPL {
  int32_t i32Planes;
  MR31PL* pPlanes;
} MR31IPL;

/* Step, margin and overlap may be null (the plane size; 0); a null loop rectangle is (0, 0, W, H). The block is made
 * for the first, largest tile; strips of no width or height take no memory. 0 or -201. */
PORTIVA_API int32_t MR31CL_Create(hMemMgr hMem, MR31CL* pLoop, const int32_t* pi32Step, const MR31Rect* pLoopRect,
                                  const MR31Rect* pMargin, const MR31Rect* pOverlap, uint32_t u32Type,
                                  int32_t i32PlaneWidth, int32_t i32PlaneHeight);
/* 1 after moving to the next tile (the buffer re-described, nothing allocated), 0 at the end (tile unchanged). */
PORTIVA_API int32_t MR31CL_LoopNext(MR31CL* pLoop);
/* Raster step of a position over a loop rectangle; 1 or 0. */
PORTIVA_API int32_t MR31LoopNext(int32_t* pi32Position, const int32_t* pi32Step, const MR31Rect* pLoopRect);
/* The margins of a tile; returns pOut. */
PORTIVA_API MR31Rect* MR31UpdateLoopExt(MR31Rect* pOut, int32_t i32PlaneWidth, int32_t i32PlaneHeight,
                                        const MR31Rect* pTile, const MR31Rect* pLoopRect, const MR31Rect* pMargin,
                                        const MR31Rect* pOverlap);
PORTIVA_API MR31CL* MR31CL_Init(MR31CL* pOut, const MR31CB* pBlock, const MR31LoopState* pState);
/* The load point (samples left of or above it come from the strips) and the save point. */
PORTIVA_API void MR31CL_GetLoopLT(int32_t* pi32Out, const MR31CL* pLoop);
PORTIVA_API void MR31CL_GetLoopRB(int32_t* pi32Out, const MR31CL* pLoop);
/* The block with its valid area from the load point to its ends, clipped to the plane. */
PORTIVA_API void MR31CL_GetLoopValid(MR31CB* pOut, const MR31CL* pLoop);
/* Restores the left and top overlap from the strips, then saves the right and bottom overlap into them. */
PORTIVA_API void MR31CL_UpdateBlockLoop(MR31CL* pLoop);
PORTIVA_API void MR31CL_UpdateBlock(MR31CL* pLoop, int32_t i32Direction, void* pImage, int32_t i32ImagePitch,
                                    uint32_t u32ImageType, int32_t i32Channels, int32_t i32Channel);
PORTIVA_API int32_t MR31CL_ReduceLoop(hMemMgr hMem, MR31CL* pCoarse, const MR31CB* pFine, void* pUnused);
PORTIVA_API int32_t MR31CL_ExpandLoop(MR31CL* pFine, const MR31CB* pCoarse, void* pUnused);
PORTIVA_API void MR31CL_Release(hMemMgr hMem, MR31CL* pLoop, int32_t i32Unused);
PORTIVA_API int32_t MR31LT_Create(hMemMgr hMem, MR31LT* pStrips, uint32_t u32Type, int32_t i32RightWidth,
                                  int32_t i32RightHeight, int32_t i32BottomWidth, int32_t i32BottomHeight);
PORTIVA_API void MR31LT_Release(hMemMgr hMem, MR31LT* pStrips, int32_t i32Unused);
PORTIVA_API void MR31LT_LoadFromBlockRB(MR31LT* pStrips, const MR31CB* pBlock, int32_t i32RightWidth,
                                        int32_t i32BottomHeight, int32_t i32Offset);
PORTIVA_API void MR31LT_SaveToBlock(const MR31LT* pStrips, MR31CB* pBlock, int32_t i32LeftWidth, int32_t i32TopHeight,
                                    int32_t i32Offset);
PORTIVA_API int32_t MR31PL_Create(hMemMgr hMem, MR31PL* pPyramid, uint32_t u32Type, int32_t i32PlaneWidth,
                                  int32_t i32PlaneHeight, const int32_t* pi32Step, const MR31Rect* pLoopRect,
                                  const MR31Rect* pOverlap, const MR31Rect* pMargin, int32_t i32Levels,
                                  int32_t i32Share);
PORTIVA_API void MR31PL_Release(hMemMgr hMem, MR31PL* pPyramid, int32_t i32Share);
PORTIVA_API int32_t MR31PL_LoopNext(MR31PL* pPyramid);
PORTIVA_API int32_t MR31PL_Analysis(hMemMgr hMem, MR31PL* pPyramid, MR31BE* pLevelCopies);
PORTIVA_API int32_t MR31IPL_Create(hMemMgr hMem, MR31IPL* pPyramid, uint32_t u32Format, int32_t i32Width,
                                   int32_t i32Height, const int32_t* pi32Step, const MR31Rect* pLoopRect,
                                   const MR31Rect* pOverlap, const MR31Rect* pMargin, int32_t i32LumaLevels,
                                   int32_t i32ChromaLevels, int32_t i32Share);
PORTIVA_API void MR31IPL_Release(hMemMgr hMem, MR31IPL* pPyramid, int32_t i32Share);
PORTIVA_API int32_t MR31IPL_LoopNext(MR31IPL* pPyramid);
PORTIVA_API int32_t MR31IPL_UpdateBlock(MR31IPL* pPyramid, const MR31Img* pImg, int32_t i32Direction);

PORTIVA_END_DECLS

#endif /* PORTIVA_RETOUCH_KIT_H */
