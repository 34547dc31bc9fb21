/*
 * The operations beneath the feature-mask engine: interior images, masks, curves, math, the worker pool, the mask
 * builders, warps and fills. Records and codes are those of portiva/feature_mask.h.
 *
 * Ownership: an operation that creates a mask, curve or image takes its block from the memory handle it is given;
 * the caller releases it through the same handle with the matching release call. Views (qfmAreaMaskTrim, images
 * over caller memory) own nothing. Temporary memory is given back before every return.
 *
 * Callers keep coordinates inside what was allocated: pixel access and most plane operations check no bounds.
 */
#ifndef PORTIVA_FEATURE_MASK_KERNELS_H
#define PORTIVA_FEATURE_MASK_KERNELS_H

#include <pthread.h>
#include <stdint.h>

#include "portiva/export.h"
#include "portiva/feature_mask.h"
#include "portiva/memory.h"

PORTIVA_BEGIN_DECLS

typedef struct {
  int32_t x;
  int32_t y;
} qfmPoint;

/* A pixel operator: comparisons answer 1 or 0 for (pixel, reference); merges answer the value to store for
 * (destination pixel, new value). */
typedef int32_t (*qfmPixelOp)(int32_t a, int32_t b);

/* ---- Interior images ----------------------------------------------------------------------------------------------
 */

/* Copies the 11 words and replaces a public QFM_FMT_* code by its interior code (other codes stay). */
PORTIVA_API QFM_IMAGE* QFM_TransToInteriorImgFmt(QFM_IMAGE* pDst, const QSVL_OFFSCREEN* pSrc);
/* One block for all planes, not cleared; -101 for a packed code of unknown packing, -201 out of memory. */
PORTIVA_API int32_t qfmImgCreate(hMemMgr mem, QFM_IMAGE* pImg, uint32_t u32Format, int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmImgRelease(hMemMgr mem, QFM_IMAGE* pImg);
/* -101 for different codes, -1 for a missing plane. */
PORTIVA_API int32_t qfmImgCpy(const QFM_IMAGE* pSrc, QFM_IMAGE* pDst);
PORTIVA_API int32_t qfmImgCpyEx(const QFM_IMAGE* pSrc, int32_t lSrcX, int32_t lSrcY, QFM_IMAGE* pDst, int32_t lDstX,
                                int32_t lDstY, int32_t lWidth, int32_t lHeight);
PORTIVA_API int32_t qfmImgSet(QFM_IMAGE* pImg, int32_t lValue);
PORTIVA_API int32_t qfmImgOffset(QFM_IMAGE* pImg, int32_t x, int32_t y);
PORTIVA_API void qfmImgOffset_YUYV(QFM_IMAGE* pImg, int32_t x, int32_t y);
/* Packed pixel: channel 0 in bits 16-23, 1 in 8-15, 2 in 0-7. No bounds check. */
PORTIVA_API uint32_t qfmImgGetPixel(const QFM_IMAGE* pImg, int32_t x, int32_t y);
PORTIVA_API void qfmImgSetPixel(QFM_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Pixel);
PORTIVA_API uint32_t qfmImgGetPixel_YUYV(const QFM_IMAGE* pImg, int32_t x, int32_t y);
PORTIVA_API void qfmImgSetPixel_YUYV(QFM_IMAGE* pImg, int32_t x, int32_t y, uint32_t u32Pixel);
PORTIVA_API uint32_t qfmImgGetY(const QFM_IMAGE* pImg, int32_t x, int32_t y);
PORTIVA_API void qfmImgRect(qfmRect* pRect, int32_t lWidth, int32_t lHeight);
PORTIVA_API qfmRect* qfmImgGetValidRect(qfmRect* pRect, const QFM_IMAGE* pImg, uint32_t u32Color);
PORTIVA_API void qfmJImgMemCpy(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch,
                               int32_t lRowBytes, int32_t lRows);
PORTIVA_API void qfmDrawPointInImage(QFM_IMAGE* pImg, const int32_t pt[2], uint32_t u32Color, int32_t lRadius);
/* -1202 unless both ends lie inside the image. */
PORTIVA_API int32_t qfmDrawLineInImage(QFM_IMAGE* pImg, const int32_t p0[2], const int32_t p1[2], uint32_t u32Color,
                                       int32_t lHalfWidth);
PORTIVA_API void qfmDrawRectInImage(QFM_IMAGE* pImg, const qfmRect* pRect, uint32_t u32Color, int32_t lHalfWidth);
/* ellipse: centre x, y, half axes a, b, angle in whole degrees. */
PORTIVA_API void qfmDrawEllipseInImage(QFM_IMAGE* pImg, const int32_t ellipse[5], uint32_t u32Color);
/* Modes: 0 nearest, 2 centre and block maximum, 4 box mean (reductions only). */
PORTIVA_API void qfmGrayResize(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lSrcWidth, int32_t lSrcHeight,
                               uint8_t* pDst, int32_t lDstPitch, int32_t lDstWidth, int32_t lDstHeight, int32_t lMode);
PORTIVA_API void qfmImgResize(const QFM_IMAGE* pSrc, QFM_IMAGE* pDst, int32_t lMode);
/* Kind 16 unsigned bytes, 272 signed bytes; sums modulo 65536 in (h + 1) rows of lPitch entries. */
PORTIVA_API void qfmIntegral(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lKind, uint16_t* pSum, uint32_t* pSqSum,
                             int32_t lPitch, int32_t lWidth, int32_t lHeight);
/* Centred box mean of side lSize with zeros outside; source and destination may be one plane. -201 out of memory. */
PORTIVA_API int32_t qfmSmoothBlock(hMemMgr mem, const uint8_t* pSrc, int32_t lSrcPitch, int32_t lSrcKind, uint8_t* pDst,
                                   int32_t lDstPitch, int32_t lDstKind, int32_t lWidth, int32_t lHeight, int32_t lSize);

/* ---- Masks, rectangles, operators ------------------------------------------------------------------------------ */

PORTIVA_API void qfmRectSet(qfmRect* pRect, int32_t l, int32_t t, int32_t r, int32_t b);
PORTIVA_API void qfmRectTrim(qfmRect* pOut, const qfmRect* pRect, int32_t l, int32_t t, int32_t r, int32_t b);
PORTIVA_API void qfmRectUnion(qfmRect* pOut, const qfmRect* pA, const qfmRect* pB);
PORTIVA_API void qfmRectIntersect(qfmRect* pOut, const qfmRect* pA, const qfmRect* pB);
PORTIVA_API int32_t qfmMaskCreate(hMemMgr mem, qfmMask* pMask, int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmMaskRelease(hMemMgr mem, qfmMask* pMask);
PORTIVA_API void qfmMaskSet(qfmMask* pMask, int32_t lValue);
/* -1 for different sizes. */
PORTIVA_API int32_t qfmMaskCpy(const qfmMask* pSrc, qfmMask* pDst);
PORTIVA_API int32_t qfmAreaMaskCreate(hMemMgr mem, qfmAreaMask* pMask, const qfmRect* pRect);
PORTIVA_API void qfmAreaMaskRelease(hMemMgr mem, qfmAreaMask* pMask);
PORTIVA_API void qfmAreaMaskSet(qfmAreaMask* pMask, int32_t lValue);
/* The pixels of the two rectangles' intersection. */
PORTIVA_API void qfmAreaMaskCpy(const qfmAreaMask* pSrc, qfmAreaMask* pDst);
/* A view of the part inside pRect; owns nothing. */
PORTIVA_API qfmAreaMask* qfmAreaMaskTrim(qfmAreaMask* pOut, const qfmAreaMask* pMask, const qfmRect* pRect);
/* Moves left and top only. */
PORTIVA_API qfmAreaMask* qfmAreaMaskOffset(qfmAreaMask* pOut, const qfmAreaMask* pMask, int32_t dx, int32_t dy);
PORTIVA_API void qfmAreaMask2Mask(qfmMask* pMask, const qfmAreaMask* pAreaMask);
PORTIVA_API void qfmMask2Img(const qfmMask* pMask, QFM_IMAGE* pImg);
PORTIVA_API void qfmImg2Mask(const QFM_IMAGE* pImg, qfmMask* pMask);
PORTIVA_API qfmRect* qfmMaskValid(qfmRect* pOut, const qfmMask* pMask, int32_t lValue);
PORTIVA_API qfmRect* qfmAreaMaskValid(qfmRect* pOut, const qfmAreaMask* pMask, qfmPixelOp op, int32_t lRef);
PORTIVA_API int32_t qfmfunIsLess(int32_t a, int32_t b);
PORTIVA_API int32_t qfmfunIsMore(int32_t a, int32_t b);
PORTIVA_API int32_t qfmfunIsEqual(int32_t a, int32_t b);
PORTIVA_API int32_t qfmfunSetSrc(int32_t a, int32_t b);
PORTIVA_API int32_t qfmfunSub(int32_t a, int32_t b);
PORTIVA_API int32_t qfmfunMax(int32_t a, int32_t b);
PORTIVA_API int32_t qfmfunMin(int32_t a, int32_t b);
PORTIVA_API int32_t qfmfunMinColor(int32_t a, int32_t b);

/* ---- Curves
 * ---------------------------------------------------------------------------------------------------------- */

PORTIVA_API void qfmReleaseCurve(hMemMgr mem, qfmCurve* pCurve);
/* Interpolating spline through n >= 2 key points (-4 below), sampled every 4 pixels; coordinates x lScale. */
PORTIVA_API int32_t CreateBSpline(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut, int32_t lScale);
/* The 8-connected pixel chain along the curve's polyline; -4 for a curve without points. */
PORTIVA_API int32_t qfmGetAllCurvePoints(hMemMgr mem, qfmCurve* pCurve);
PORTIVA_API int32_t qfmCreateEyebrowCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut);
PORTIVA_API int32_t qfmCreateEyeCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut,
                                      int32_t* plUpperCount);
PORTIVA_API int32_t qfmCreateOuterLipCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut,
                                           int32_t lScale);
PORTIVA_API int32_t qfmCreateInnerLipCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut,
                                           int32_t lScale);

/* ---- Math
 * -------------------------------------------------------------------------------------------------------------- */

PORTIVA_API int32_t qfmLSQRT(uint32_t x);
PORTIVA_API float qfmFSQRT(float x);
PORTIVA_API float qfmFSIN(float x);
PORTIVA_API float qfmFCOS(float x);
PORTIVA_API float qfmFACOS(float x);
PORTIVA_API float qfmFATAN(float x);
PORTIVA_API float qfmLLOG(int32_t x);
PORTIVA_API float qfmFLOG(float x);
PORTIVA_API float qfmFEXP(float x);
PORTIVA_API float qfmFPOW(float x, float y);
PORTIVA_API uint32_t qfmRANDOM(uint32_t* pSeed);

/* ---- Worker pool
 * ------------------------------------------------------------------------------------------------------- */

typedef void* qfmThreadPoolHandle;
typedef void* qfmMLockHandle;
typedef void* qfmMEventHandle;
typedef int32_t (*qfmJobFunc)(void* pArg);

PORTIVA_API int32_t qfmThread_GetCounts(void);
/* Two workers. -201 when something could not be made; the pool handed out then runs nothing in parallel and is
 * still released by qfmThread_UnInit. */
PORTIVA_API int32_t qfmThread_Init(hMemMgr mem, qfmThreadPoolHandle* phPool);
PORTIVA_API int32_t qfmThread_Init_Common(hMemMgr mem, qfmThreadPoolHandle* phPool);
PORTIVA_API void qfmThread_UnInit(qfmThreadPoolHandle hPool);
PORTIVA_API void qfmThread_UnInit_Common(qfmThreadPoolHandle hPool);
/* Runs func(args[i]) for i < count and returns when all are done. */
PORTIVA_API void qfmDoWork_Parallel(qfmThreadPoolHandle hPool, qfmJobFunc func, void** args, int32_t count);
PORTIVA_API void qfmDoWork_Parallel_Common(qfmThreadPoolHandle hPool, qfmJobFunc func, void** args, int32_t count);
PORTIVA_API void qfmDoWorkEx_Parallel_Common(qfmThreadPoolHandle hPool, qfmJobFunc* funcs, void** args, int32_t count);
PORTIVA_API int32_t qfmMLockInit(hMemMgr mem, qfmMLockHandle* phLock);
PORTIVA_API int32_t qfmMLock(qfmMLockHandle hLock);
PORTIVA_API int32_t qfmMUnLock(qfmMLockHandle hLock);
PORTIVA_API int32_t qfmMLockDestroy(qfmMLockHandle hLock);
PORTIVA_API qfmMEventHandle qfmMEventCreate(hMemMgr mem);
PORTIVA_API int32_t qfmMEventSignal(qfmMEventHandle hEvent);
/* Timeout -1 waits until signalled; any other value only takes a pending signal. */
PORTIVA_API int32_t qfmMEventWait(qfmMEventHandle hEvent, int32_t lTimeout);
PORTIVA_API int32_t qfmMEventDestroy(hMemMgr mem, qfmMEventHandle hEvent);
/* A joinable thread, or 0. */
PORTIVA_API pthread_t qfmMThreadCreate(void* (*routine)(void*), void* pArg);
PORTIVA_API int32_t qfmMThreadExit(pthread_t hThread);
PORTIVA_API int32_t qfmMThreadDestory(pthread_t hThread);
/* Whole seconds; 0 yields the processor. */
PORTIVA_API void qfmMSleep(int32_t lSeconds);

/* ---- Mask builders
 * ----------------------------------------------------------------------------------------------------- */

/* Eye points: corner, upper lid, other corner, lower lid. The mask is created here; 0 with no mask when the points
 * span no area. */
PORTIVA_API int32_t qfmCreateLeftEyeMask(hMemMgr mem, const int32_t pts[8], qfmAreaMask* pOut, const qfmTemplate* pTpl);
PORTIVA_API int32_t qfmCreateRightEyeMask(hMemMgr mem, const int32_t pts[8], qfmAreaMask* pOut,
                                          const qfmTemplate* pTpl);
PORTIVA_API int32_t qfmGetStandEye4Pts(int32_t pts[8], const qfmTemplate* pTpl);
/* Fills the closed polygon of the curve; the margin follows the distance from point 0 to point n - 1. */
PORTIVA_API int32_t qfmCreateEyeMask(hMemMgr mem, const qfmCurve* pCurve, int32_t n, qfmAreaMask* pOut);
/* Topmost-leftmost zero pixel on the smallest square ring round the centre that has one. */
PORTIVA_API qfmPoint qfmFindNearestZeroPt(const uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight);
/* Lip points: left corner, upper top, right corner, lower bottom, inner upper, inner lower (the last two written
 * when lFlag is set). */
PORTIVA_API int32_t qfmCreateLipMask(hMemMgr mem, int32_t pts[12], qfmAreaMask* pOut, const qfmTemplate* pTpl,
                                     int32_t lFlag);
PORTIVA_API int32_t qfmCreateLipMaskByCurve(hMemMgr mem, const qfmCurve* pOuter, const qfmCurve* pInner, int32_t lScale,
                                            qfmAreaMask* pOut, int32_t bClosed);
PORTIVA_API void qfmGetLipGapMidLine(int32_t* pLine, const qfmAreaMask* pTpl, const int32_t* pKeyPts);
PORTIVA_API void qfmTrimMaskBy2Pt(qfmAreaMask* pMask, const int32_t a[2], const int32_t b[2], const qfmAreaMask* pSrc,
                                  int32_t bRestore);
PORTIVA_API int32_t qfmInvertRegionBySeed(hMemMgr mem, qfmMask* pMask, int32_t x, int32_t y);
PORTIVA_API int32_t qfmYUV2Hue(uint32_t y, uint32_t u, uint32_t v);
PORTIVA_API void qfmYUVIMG2Hue(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                               int32_t lHeight);
PORTIVA_API void qfmYUYVIMG2Hue(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmY1VY0UIMG2Hue(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                  int32_t lWidth, int32_t lHeight);

/* ---- Gray morphology ------------------------------------------------------------------------------------------ */

/* Minimum and maximum over the (2 radius + 1)-square clipped at the borders, in place. -201 (plane unchanged) when
 * the scratch copy cannot be had. */
PORTIVA_API int32_t qfmErose_Gray(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                  int32_t lRadius);
PORTIVA_API int32_t qfmDilate_Gray(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                   int32_t lRadius);
/* A horizontal 7-tap minimum, clipped at the row's ends, written transposed: pDst[x * lHeight + y]. */
PORTIVA_API void Erose_Gray_H_3_EX(const uint8_t* pSrc, uint8_t* pDst, int32_t lSrcPitch, int32_t lWidth,
                                   int32_t lHeight);
/* A falloff of lLength pixels, lStep per pixel, at the edges of non-zero regions, rows then columns. */
PORTIVA_API int32_t qfmSmoothEdge_U8(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                     int32_t lStep, int32_t lLength);
/* Copy, then erode or dilate the copy; -1 when the sizes differ. */
PORTIVA_API int32_t qfmMaskErode(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, int32_t lRadius);
PORTIVA_API int32_t qfmMaskDilate(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, int32_t lRadius);

/* ---- Eye line, lip line, lip gloss, mixing ----------------------------------------------------------------------- */

/* The eye-line fix along n points of an upper lid, in place. */
PORTIVA_API int32_t qfmFixEyeLineSkin(hMemMgr mem, QFM_IMAGE* pImg, const int32_t* pPoints, int32_t n);
/* The template lip builder keeping the template's own opening; -1504 without a template. */
PORTIVA_API int32_t _CreateLipLineMask(hMemMgr mem, int32_t pts[12], qfmAreaMask* pOut, const qfmMask* pTpl,
                                       const int32_t* pTplPts);
/* A highlight mask of the brightest lip pixels under the lip mask, stretched by lLevel. */
PORTIVA_API int32_t qfmCreateLipGlossMask(hMemMgr mem, const QFM_IMAGE* pImg, const int32_t pts[12],
                                          const qfmAreaMask* pLip, int32_t lLevel, const qfmTemplate* pTpl,
                                          qfmAreaMask* pOut);
/* Colour layers over white, each weighted by one plane of a gray mask image, multiplied into a B,G,R image. */
PORTIVA_API int32_t qfmMixBGRbyMultiMask(const QFM_IMAGE* pMasks, const uint32_t* pColors, QFM_IMAGE* pOut);

/* ---- Three-point warps ---------------------------------------------------------------------------------------------
 */

PORTIVA_API void qfmMatrixInverse(const float* pSrc, float* pDst, int32_t n);
PORTIVA_API void qfmMatrixMulti(const float* pA, int32_t m, int32_t k, const float* pB, int32_t lRowsB, int32_t p,
                                float* pR);
PORTIVA_API int32_t* qfmDeformPtByThreePts(int32_t pOut[2], const int32_t pIn[2], const int32_t src[6],
                                           const int32_t dst[6]);
PORTIVA_API qfmRect* qfmDeformRectByThreePts(qfmRect* pOut, const qfmRect* pIn, const int32_t src[6],
                                             const int32_t dst[6]);
/* Modes: 1 nearest (null operator only), 4 reduce first, 5 forward splat, others bilinear. Points that are collinear
 * map nothing. */
PORTIVA_API int32_t qfmDeformMaskByThreePts(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6],
                                            const int32_t dst[6], qfmAreaMask* pDst, qfmPixelOp op, int32_t lMode);
PORTIVA_API void qfmDeformByThreePts_Arm(const qfmAreaMask* pSrc, const int32_t src[6], const int32_t dst[6],
                                         qfmAreaMask* pDst, qfmPixelOp op);

/* Images: packed BGR and gray warp in 16.16 (gray through the mask warp), other layouts in single precision through
 * the pixel access; -101 for different formats. Pixel (i, j) of each image lies at (i + x, j + y) of the points. */
PORTIVA_API int32_t qfmDeformImgByThreePts(hMemMgr mem, const QFM_IMAGE* pSrc, int32_t lSrcX, int32_t lSrcY,
                                           const int32_t src[6], const int32_t dst[6], QFM_IMAGE* pDst, int32_t lDstX,
                                           int32_t lDstY, qfmPixelOp op, int32_t lMode);
/* A new image in the source's format over the mapped source rectangle (raised to 0 at the left and top), filled
 * with lFill and then warped into; released with qfmImgRelease. An empty box gives an image without pixels. */
PORTIVA_API int32_t qfmCreateImgByThreePts(hMemMgr mem, const QFM_IMAGE* pSrc, const qfmRect* pSrcRect,
                                           const int32_t src[6], const int32_t dst[6], QFM_IMAGE* pOut,
                                           qfmRect* pOutRect, int32_t lFill, int32_t lMode);

/* Bends the image so that pSrcPts land on pDstPts: modes 0 affine, 1 similarity, 2 rigid moving least squares, 3
 * thin-plate spline (at most 253 pairs, else -4); other modes do nothing. The result is created here (release
 * with qfmImgRelease); pOrigin receives the position of its pixel (0, 0). -201 out of memory (no result then),
 * -101 for a layout other than gray, BGR and RGB (the result holds the fill value). */
PORTIVA_API int32_t qfmDeformation(hMemMgr mem, const QFM_IMAGE* pSrc, QFM_IMAGE* pOut, int32_t* pOrigin,
                                   const int32_t* pSrcPts, const int32_t* pDstPts, int32_t n, int32_t lFill,
                                   int32_t lMode);

/* A new mask (release with qfmAreaMaskRelease) carried by the three point pairs: modes 6 (curved, by point
 * deformation along the splines through both triples) and 7 (the source spline laid onto the destination spline);
 * other modes are the warp modes of qfmDeformMaskByThreePts over the mapped box raised to 0 at the left and top.
 * Pixels that no source pixel reaches hold lFill. */
PORTIVA_API int32_t qfmCreateMaskByThreePts(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6],
                                            const int32_t dst[6], qfmAreaMask* pOut, int32_t lMode, int32_t lFill);
PORTIVA_API int32_t _DeformMaskByThreePts_TPS(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6],
                                              const int32_t dst[6], qfmAreaMask* pOut, int32_t lFill);
/* -2 when either chord's ends share their x. pOutRect (may be null) receives the output's rectangle. */
PORTIVA_API int32_t qfmDeformMskByThreePts_BSplin(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6],
                                                  const int32_t dst[6], qfmAreaMask* pOut, uint8_t u8Fill,
                                                  qfmRect* pOutRect);
/* The lip template's halves bent by rigid point deformation onto the six lip points, the seam patched with the
 * template lip mask. -1504, -1202, -1502 as qfmCreateLipMask. */
PORTIVA_API int32_t qfmCreateLipMaskNew(hMemMgr mem, int32_t pts[12], qfmAreaMask* pOut, const qfmTemplate* pTpl);

/* ---- Fills and lines --------------------------------------------------------------------------------------------- */

PORTIVA_API int32_t qfmMaskFill(qfmMask* pMask, int32_t lUnused, qfmPixelOp op, int32_t lRef, qfmPixelOp setOp,
                                int32_t lFill);
/* Number of pixels written by the span scans (the seed is not counted). */
PORTIVA_API int32_t qfmMaskFillBySeed(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, qfmRect* pRect, int32_t x,
                                      int32_t y, qfmPixelOp op, int32_t lRef, qfmPixelOp setOp, int32_t lFill);
/* A 4-connected pixel-stack fill limited to where pLimit (may be null) is non-zero; the rectangle is inclusive. */
PORTIVA_API int32_t qfmMaskFillBySeedEx(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, qfmRect* pRect,
                                        const qfmMask* pLimit, int32_t x, int32_t y, qfmPixelOp op, int32_t lRef,
                                        qfmPixelOp setOp, int32_t lFill);
/* Matching pixels that no border zero pixel reaches become lHole. -201 (plane unchanged) out of memory. */
PORTIVA_API int32_t qfmFillHollowInGray(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                        qfmPixelOp op, int32_t lRef, int32_t lHole);
/* Draws a closed outline through the extreme points of the matching pixels; the inside is not filled. */
PORTIVA_API void qfmMaskConvex(qfmMask* pMask, qfmPixelOp op, int32_t lRef, qfmPixelOp setOp, int32_t lValue);
PORTIVA_API void qfmDrawLineInGray(uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight, const int32_t p0[2],
                                   const int32_t p1[2], int32_t lValue, int32_t lHalfWidth);
PORTIVA_API void qfmDrawFloatLineInGray(uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                        const int32_t p0[2], const int32_t p1[2], int32_t lScale, int32_t lValue);

/* ---- Colour spaces ------------------------------------------------------------------------------------------------
 */

/* Packed values: RGB is R in bits 16-23, G, B in 0-7; BGR the reverse; YUV Y, U, V; HSV hue (256 a turn), saturation,
 * value; HSI hue (255 a turn), saturation, intensity. Full-range BT.601 in Q15. */
PORTIVA_API uint32_t qfmRGB2HSV(uint32_t rgb);
PORTIVA_API uint32_t qfmBGR2HSV(uint32_t bgr);
PORTIVA_API uint32_t qfmHSV2RGB(uint32_t hsv);
PORTIVA_API uint32_t qfmHSV2BGR(uint32_t hsv);
PORTIVA_API uint32_t qfmRGB2HSI(uint32_t rgb);
PORTIVA_API uint32_t qfmBGR2HSI(uint32_t bgr);
PORTIVA_API uint32_t qfmHSI2RGB(uint32_t hsi);
PORTIVA_API uint32_t qfmYUV2RGB(uint32_t yuv);
PORTIVA_API uint32_t qfmRGB2YUV(uint32_t rgb);
PORTIVA_API uint32_t qfmBGR2YUV(uint32_t bgr);
PORTIVA_API int32_t qfmRGB2Y(int32_t r, int32_t g, int32_t b);

/* Image converters between B,G,R bytes and each layout: source, its pitch, destination, its pitch, width, height. A
 * multi-plane side passes its plane pointers (Y, then U or the chroma pairs, then V) and its pitches. Pairs convert
 * width & ~1 pixels, Y8U4V4 width & ~7, the 4:2:0 layouts also height & ~1 rows; the rest stays untouched. The
 * two-plane 4:2:2 and the Y8U4V4 encoders average a pair's chroma before rounding; the other pair encoders round
 * each pixel first. */
PORTIVA_API void qfmBGRIMG2YUV(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                               int32_t lHeight);
PORTIVA_API void qfmYUVIMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                               int32_t lHeight);
PORTIVA_API void qfmBGRIMG2UYVY(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmUYVYIMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YUYV(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYUYVIMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2Y1VY0U(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                  int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmY1VY0UIMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                  int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YYUV(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYYUVIMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2Y8U4V4(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                  int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmY8U4V4IMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                  int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YUV420LP(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t** ppDst, const int32_t* plDstPitch,
                                    int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYUV420LPIMG2BGR(uint8_t** ppSrc, const int32_t* plSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                    int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YUV420VU(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t** ppDst, const int32_t* plDstPitch,
                                    int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYUV420VUIMG2BGR(uint8_t** ppSrc, const int32_t* plSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                    int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YUV422LP(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t** ppDst, const int32_t* plDstPitch,
                                    int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYUV422LPIMG2BGR(uint8_t** ppSrc, const int32_t* plSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                    int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YUV444Planar(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t** ppDst,
                                        const int32_t* plDstPitch, int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYUV444PlanarIMG2BGR(uint8_t** ppSrc, const int32_t* plSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                        int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YUV422Planar(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t** ppDst,
                                        const int32_t* plDstPitch, int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYUV422PlanarIMG2BGR(uint8_t** ppSrc, const int32_t* plSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                        int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2YUV420Planar(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t** ppDst,
                                        const int32_t* plDstPitch, int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmYUV420PlanarIMG2BGR(uint8_t** ppSrc, const int32_t* plSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                        int32_t lWidth, int32_t lHeight);
PORTIVA_API void qfmBGRIMG2Y(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                             int32_t lHeight);
PORTIVA_API void qfmBGRIMG2RGB(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                               int32_t lHeight);
PORTIVA_API void qfmRGBIMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                               int32_t lHeight);

/* ---- Colour by mask ---------------------------------------------------------------------------------------------- */

/* Modes of qfmImgColorByMask: the five named blends, or for any other value the luma-adaptive blend steered by the
 * three flags. */
#define QFM_CLR_MULTIPLY 0x10
#define QFM_CLR_SCREEN 0x20
#define QFM_CLR_TINT 0x30
#define QFM_CLR_ADD 0x40
#define QFM_CLR_DODGE 0x50
#define QFM_CLR_ADAPT 1
#define QFM_CLR_LUMA_WEIGHT 2
#define QFM_CLR_LUMA_SHIFT 4

/* Colours the pixels under the mask toward a B,G,R colour word (red in bits 0-7, blue in 16-23) with a level in Q8,
 * in place, on YUV and B,G,R images. The named modes work on the mask's rectangle clipped to the image and rounded
 * to whole chroma pairs; screen and add act on YUYV and the pixel-accessor layouts only, dodge on YUYV only. */
PORTIVA_API void qfmImgColorByMask(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Color, int32_t lLevel,
                                   uint32_t u32Mode);
/* The same with a template laid at (x, y): a gray template is the mask; a B,G,R template multiplies the fast YUV
 * layouts by its own colours (mode QFM_CLR_MULTIPLY only), white being transparent. */
PORTIVA_API void qfmImgColorByMaskEx(QFM_IMAGE* pImg, const QFM_IMAGE* pTpl, int32_t x, int32_t y, int32_t lLevel,
                                     uint32_t u32Color, uint32_t u32Mode);
/* The luma-adaptive blend toward a YUV colour, one layout each; other layouts are left alone. The mask is clipped
 * to the image. */
PORTIVA_API void qfmImgColorByMask_YUYV_Arm(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv, int32_t lLevel,
                                            uint32_t u32Mode);
PORTIVA_API void qfmImgColorByMask_Y1VY0U_Arm(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv,
                                              int32_t lLevel, uint32_t u32Mode);
PORTIVA_API void qfmImgColorByMask_YUV422_Arm(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv,
                                              int32_t lLevel, uint32_t u32Mode);
PORTIVA_API void qfmImgColorByMask_YUV422LP_Arm(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv,
                                                int32_t lLevel, uint32_t u32Mode);
PORTIVA_API void qfmImgColorByMask_YUV420_Arm(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv,
                                              int32_t lLevel, uint32_t u32Mode);
PORTIVA_API void qfmImgColorByMask_YUV420LP_Arm(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv,
                                                int32_t lLevel, uint32_t u32Mode);
PORTIVA_API void qfmImgColorByMask_YUV420_VUVU_Arm(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv,
                                                   int32_t lLevel, uint32_t u32Mode);

/* ---- Lipstick, eye line, contrast, smoothing ----------------------------------------------------------------- */

/* A colour template: planes of 255 - B, 255 - G, 255 - R (read at the pitch of the first) and a weight plane. The
 * first record's rectangle selects the area. */
typedef struct {
  qfmAreaMask astMask[4];
} qfmBGRMask;

/* Lipstick (lKind 0) or eye line (2) on a YUYV image: hue (and for lipstick saturation) from the template, the
 * image's brightness kept; plLevels weigh the even and the odd pixel of each pair. -2 for an empty area, -1004
 * (image unchanged) for rows or columns outside the image. pOpaque is passed on and never read. */
PORTIVA_API int32_t qfmImgClrBy_BGR_Mask(void* pOpaque, QFM_IMAGE* pImg, const qfmBGRMask* pMask,
                                         const int32_t* plLevels, int32_t lKind);
PORTIVA_API int32_t _TransImgBy_BGRMask_YUYV_Lipstick(void* pOpaque, QFM_IMAGE* pImg, uint8_t* pFirstPair,
                                                      int32_t lPitch, const qfmBGRMask* pMask, int32_t lWidth,
                                                      int32_t lHeight, const int32_t* plLevels);
PORTIVA_API int32_t _TransImgBy_BGRMask_YUYV_Eyeline(void* pOpaque, QFM_IMAGE* pImg, uint8_t* pFirstPair,
                                                     int32_t lPitch, const qfmBGRMask* pMask, int32_t lWidth,
                                                     int32_t lHeight, const int32_t* plLevels);
/* Stretches the luma of a YUYV image by 1.75 round the mean luma of the masked pixels; -1004 outside the image. */
PORTIVA_API int32_t _AdjustYChannelContrast(void* pOpaque, QFM_IMAGE* pImg, const qfmAreaMask* pMask);
/* Box smoothing of radius lRadius whose strength follows the mask; -1004 when the mask leaves the image, -101 for
 * the YUYV member on another layout. */
PORTIVA_API int32_t qfmImgSmoothByMask(void* pOpaque, QFM_IMAGE* pImg, const qfmAreaMask* pMask, int32_t lRadius,
                                       int32_t lLevel);
PORTIVA_API int32_t qfmImgSmoothByMask_YUYV_Arm(void* pOpaque, QFM_IMAGE* pImg, const qfmAreaMask* pMask,
                                                int32_t lRadius, int32_t lLevel);

PORTIVA_END_DECLS

#endif /* PORTIVA_FEATURE_MASK_KERNELS_H */
