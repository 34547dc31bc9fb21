/*
 * The block kernels of the skin retouch's non-local denoiser: 8 x 8 (or 4 x 4) blocks of unsigned (uint8_t) or
 * signed (int8_t) samples addressed by their top-left sample and a row pitch in bytes. Distances return
 * (S * S) >> 6 of the sum S of absolute differences; accumulators are row-major n x n arrays the caller zeroes;
 * reconstructions blend the weighted average with the source block by keep (256ths of the source). The packed
 * (_Arm), vector and plain (_C) names give the same results. Pure functions: nothing is allocated or kept.
 */
#ifndef PORTIVA_RETOUCH_KERNELS_H
#define PORTIVA_RETOUCH_KERNELS_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"
#include "portiva/retouch.h"
#include "portiva/retouch_kit.h"

PORTIVA_BEGIN_DECLS

/* 64 weights by distance index: round(16 exp(-k / 16)). */
PORTIVA_API extern const uint8_t g_pNLWeightTable[64];
typedef struct {
  const uint8_t* pu8Weights;
  int32_t lCount;
} MR31NLTable;
/* Points the record at g_pNLWeightTable (64 entries); nothing is allocated. 0, -2 for a null record. */
PORTIVA_API int32_t MR31CreateNLTable(hMemMgr hMem, MR31NLTable* pTable);
PORTIVA_API void MR31ReleaseNLTable(hMemMgr hMem, MR31NLTable* pTable);

/* Sum and 4096 x the population variance of an 8 x 8 block. */
PORTIVA_API void MR31GetMeanAndVar_B8_U8_Arm(const uint8_t* pBlock, int32_t lPitch, int32_t* plSum, int32_t* plVar);
/* A 5 x 5 window enlarged to 8 x 8 and blended into the destination, which keeps lKeep / 256. */
PORTIVA_API void MR31Expand_88_U8_Arm(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                      int32_t lKeep);
/* lRows rows of lWidth bytes (a multiple of 4). */
PORTIVA_API void MR31CpyBlk_U8_to_U8_Arm(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch,
                                         int32_t lWidth, int32_t lRows);

/* Block distances; the typed entries take MR31_TYPE_U8 or MR31_TYPE_S8 (0 for another). */
PORTIVA_API int32_t MR31DiffAbsSum(const void* a, int32_t pa, const void* b, int32_t pb, uint32_t u32Type);
PORTIVA_API int32_t MR31DiffAbsSum_U8_C(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb);
PORTIVA_API int32_t MR31DiffAbsSum_I8_C(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb);
PORTIVA_API int32_t MR31DiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb);
PORTIVA_API int32_t MR31DiffAbsSum_B8_I8_Arm(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb);
/* The distance scaled by the imbalance of the four 4 x 4 quarters; 0x7FFFFFFF when the largest quarter sum is
 * above 32 times the smallest. */
PORTIVA_API int32_t MR31QtrDiffAbsSum_B8(const void* a, int32_t pa, const void* b, int32_t pb, uint32_t u32Type);
PORTIVA_API int32_t MR31QtrDiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb);
PORTIVA_API int32_t MR31QtrDiffAbsSum_B8_I8_Arm(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb);
/* The block against itself moved one pixel both ways along a direction (reading a one-sample margin): horizontal
 * and vertical write squared distances, the diagonals (-1, -1)/(+1, +1) and (+1, -1)/(-1, +1) plain sums. */
#define MR31_NEIGHBOUR_KERNEL(name, T) \
  PORTIVA_API void name(const T* pBlock, int32_t lPitch, int32_t* pFirst, int32_t* pSecond)
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_H8_U8_Arm, uint8_t);
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_V8_U8_Arm, uint8_t);
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_DL8_U8_Arm, uint8_t);
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_DR8_U8_Arm, uint8_t);
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_H8_I8_Arm, int8_t);
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_V8_I8_Arm, int8_t);
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_DL8_I8_Arm, int8_t);
MR31_NEIGHBOUR_KERNEL(MR31DiffAbsSum_DR8_I8_Arm, int8_t);
#undef MR31_NEIGHBOUR_KERNEL

/* dst = a + gain (b - a), gain = numerator / divisor (0 <= numerator <= divisor, divisor > 0), in 1/131072. */
PORTIVA_API void MR31MMSE_B8_U8_Arm(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb, uint8_t* pDst,
                                    int32_t lDstPitch, int32_t lDivisor, int32_t lNumerator);
PORTIVA_API void MR31MMSE_B8_I8_Arm(const int8_t* a, int32_t pa, const int8_t* b, int32_t pb, int8_t* pDst,
                                    int32_t lDstPitch, int32_t lDivisor, int32_t lNumerator);

/* sums += weight x block. 16-bit sums hold 16 contributions of weight 16 at most. _B8_I8_Arm_16 adds the samples
 * raised by 128 into unsigned sums (read only by MR31ImgFromSum_B8_I8_I16_Arm). The _U8_U16 entry takes every n
 * other than 8 as 4. */
PORTIVA_API void MR31OneWeightSum_B8_U8_Arm_16(uint16_t* pSums, const uint8_t* pBlock, int32_t lPitch, int32_t lWeight);
PORTIVA_API void MR31OneWeightSum_B4_U8_Arm_16(uint16_t* pSums, const uint8_t* pBlock, int32_t lPitch, int32_t lWeight);
PORTIVA_API void MR31OneWeightSum_B8_U8_Arm_32(uint32_t* pSums, const uint8_t* pBlock, int32_t lPitch, int32_t lWeight);
PORTIVA_API void MR31OneWeightSum_B8_I8_Arm_32(int32_t* pSums, const int8_t* pBlock, int32_t lPitch, int32_t lWeight);
PORTIVA_API void MR31OneWeightSum_B8_I8_Arm_16(uint16_t* pSums, const int8_t* pBlock, int32_t lPitch, int32_t lWeight);
PORTIVA_API void MR31OneWeightSum_U8_U16(uint16_t* pSums, const uint8_t* pBlock, int32_t lPitch, int32_t lWeight,
                                         int32_t n);
PORTIVA_API void MR31OneWeightSum_U8_U32(uint32_t* pSums, const uint8_t* pBlock, int32_t lPitch, int32_t lWeight,
                                         int32_t n);
PORTIVA_API void MR31OneWeightSum_I8_I16(int16_t* pSums, const int8_t* pBlock, int32_t lPitch, int32_t lWeight,
                                         int32_t n);
PORTIVA_API void MR31OneWeightSum_I8_I32(int32_t* pSums, const int8_t* pBlock, int32_t lPitch, int32_t lWeight,
                                         int32_t n);
/* sums += wa x a + wb x b for n = 8 or 4 (nothing otherwise); one pitch for both blocks. */
PORTIVA_API void MR31TwoWeightSum_U8_U16(uint16_t* pSums, const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb,
                                         int32_t lPitch, int32_t n);
PORTIVA_API void MR31TwoWeightSum_B8_U8_Arm_16(uint16_t* pSums, const uint8_t* a, int32_t lPitch, int32_t wa,
                                               const uint8_t* b, int32_t wb);
PORTIVA_API void MR31TwoWeightSum_B4_U8_Arm_16(uint16_t* pSums, const uint8_t* a, int32_t lPitch, int32_t wa,
                                               const uint8_t* b, int32_t wb);

/* dst = (keep (src - avg) + 256 avg + 128) >> 8 with avg = the rounded weighted average (total > 0): by division
 * for 32-bit and signed sums (clamped), by the block's reciprocal 65535 / total for unsigned 16-bit sums (at times
 * 1 low). The _U8_U16 entry takes every n other than 8 as 4. */
PORTIVA_API void MR31ImgFromSum_B8_U8_U16_Arm(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lTotal, int32_t lKeep,
                                              uint8_t* pDst, int32_t lDstPitch, const uint16_t* pSums);
PORTIVA_API void MR31ImgFromSum_B4_U8_U16_Arm(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lTotal, int32_t lKeep,
                                              uint8_t* pDst, int32_t lDstPitch, const uint16_t* pSums);
PORTIVA_API void MR31ImgFromSum_B8_I8_I16_Arm(const int8_t* pSrc, int32_t lSrcPitch, int32_t lTotal, int32_t lKeep,
                                              int8_t* pDst, int32_t lDstPitch, const uint16_t* pSums);
PORTIVA_API void MR31ImgFromSum_U8_U16(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lTotal, int32_t lKeep, int32_t n,
                                       uint8_t* pDst, int32_t lDstPitch, const uint16_t* pSums);
PORTIVA_API void MR31ImgFromSum_U8_U32(const uint8_t* pSrc, int32_t lSrcPitch, int32_t lTotal, int32_t lKeep, int32_t n,
                                       uint8_t* pDst, int32_t lDstPitch, const uint32_t* pSums);
PORTIVA_API void MR31ImgFromSum_I8_I16(const int8_t* pSrc, int32_t lSrcPitch, int32_t lTotal, int32_t lKeep, int32_t n,
                                       int8_t* pDst, int32_t lDstPitch, const int16_t* pSums);
PORTIVA_API void MR31ImgFromSum_I8_I32(const int8_t* pSrc, int32_t lSrcPitch, int32_t lTotal, int32_t lKeep, int32_t n,
                                       int8_t* pDst, int32_t lDstPitch, const int32_t* pSums);

/* ---- Non-local block denoise of one pyramid level -------------------------------------------------------------- */

/* Widens n 16-bit sums to 32 bits in place (zero- or sign-extended), from the last one back. */
PORTIVA_API void MR31WidenSum_U16_U32(void* pSums, int32_t n);
PORTIVA_API void MR31WidenSum_I16_I32(void* pSums, int32_t n);

/* The strength mask of a level: one byte per x scale by y scale level samples, four pixels of margin on every
 * side; buffer pixel (margin, margin) stands for the level's valid origin. */
typedef struct {
  uint8_t* pu8Data;
  int32_t i32Width;
  int32_t i32Height;
  int32_t i32Pitch;
  MR31Rect rcMargin;
  int32_t i32ScaleX;
  int32_t i32ScaleY;
} MR31FltWeightMask;

/* The per-level record of MR31Flt_Block: keep (256ths of the unfiltered sample), unit (256), plane (0 luma),
 * level, the level's flags byte (0x10 on; 0x08 no search, 0x04 eight neighbours and a walk, 0x02 eight
 * neighbours, 0x01 flat-window shortcut), the coarser Gaussian block as guide (or null), two unused words. */
typedef struct {
  int32_t i32Keep;
  int32_t i32Unit;
  int32_t i32Plane;
  int32_t i32Level;
  uint32_t u32Flags;
  MR31CB* pGuide;
  void* pReserved[2];
} MR31FltLevelParam;

/* The window filter's parameters: keep, unit, distance scale X, window step (8 or 4), flat factor Z, search
 * radius R, walk length Wk, guide block or null. */
typedef struct {
  int32_t i32Keep;
  int32_t i32Unit;
  int32_t i32DistScale;
  int32_t i32Step;
  int32_t i32Flat;
  int32_t i32Radius;
  int32_t i32Walk;
  MR31CB* pGuide;
} MR31NLParam;

/* Denoises one level block in place (input and output may be one block) under the strength mask: 0; -800 for a
 * flags byte without 0x10; -201 when the work area or the copy cannot be had (the block is then unchanged). Keep
 * 256 or flags 0 do nothing. */
PORTIVA_API int32_t MR31Flt_Block(hMemMgr hMem, MR31CB* pSrc, const MR31FltWeightMask* pMask,
                                  const MR31FltLevelParam* pParam, MR31CB* pDst);
PORTIVA_API int32_t MR31FLT_NL(hMemMgr hMem, MR31CB* pSrc, const MR31FltWeightMask* pMask, const MR31NLParam* pParam,
                               MR31CB* pDst);
/* One window: the step x step cell at pSrc (its 8 x 8 window centred on it, with R + Wk samples around that,
 * readable) is rebuilt into pDst from similar windows. The work area holds at least 4,096 bytes. */
PORTIVA_API void MR31NL_OneBlock(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch,
                                 uint32_t u32Type, int32_t lStep, int32_t lWalk, int32_t lRadius, int32_t lKeep,
                                 int32_t lStrength, int32_t lDistScale, const MR31NLTable* pTable, void* pWork,
                                 int32_t lWorkSize);
/* A flat window (4096 x variance at most the limit) pulled to its mean, or to the guide enlarged 2:1: 1 when
 * handled, 0 when not flat enough. */
PORTIVA_API int32_t MR31PreFilter(uint8_t* pDst, int32_t lDstPitch, const uint8_t* pSrc, int32_t lSrcPitch,
                                  int32_t lStep, const uint8_t* pGuide, int32_t lGuidePitch, int32_t lKeep,
                                  uint32_t u32Type, int32_t lLimit);

/* ---- Tone filters of the coarse luma level ---------------------------------------------------------------------- */

/* Each enlarges the region mask (one pixel per s x s samples, its valid rectangle on the block's valid origin)
 * bilinearly onto the block and moves every nonzero sample toward its target by the local weight. In place when
 * the two blocks are one; a separate output first gets the whole input block. 0; -201 for a table. */
PORTIVA_API int32_t MR31Flt_Block_White(hMemMgr hMem, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                        int32_t lWhite, MR31CB* pDst);
PORTIVA_API int32_t MR31Flt_Block_Black(hMemMgr hMem, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                        int32_t lBlack, MR31CB* pDst);
PORTIVA_API int32_t MR31Flt_Block_Contrast(hMemMgr hMem, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                           int32_t lContrast, int32_t lFaceLuma, MR31CB* pDst);
PORTIVA_API int32_t MR31Flt_Block_FoundationY(hMemMgr hMem, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                              int32_t lStrength, uint8_t u8FoundationLuma, uint8_t u8FaceLuma,
                                              MR31CB* pDst);
/* The table under the enlarged mask: pBlock is the sample under the mask's valid rectangle's first pixel. */
PORTIVA_API void MR31MaskExpandToBlock(uint8_t* pBlock, int32_t lPitch, const MR31Mask* pMask, int32_t lScale,
                                       const uint8_t* pu8Table);

/* ---- Band pyramid filter and band scheduling of the still soften --------------------------------------------- */

/* Strength by coarse luma: dark skin is smoothed little, skin from luma 144 up the most (1..64). */
PORTIVA_API extern const uint8_t g_pLumaWeightTable[256];

/* One skin region's record: the worker pool, the per-level filter block, the pyramid depths, the tone gains and
 * three region masks at the work scale whose valid rectangle is the band (mouthless: darkening, foundation, band
 * cutting and strengths; plain: whitening; the second mouthless copy: contrast and detail gain). */
typedef struct {
  MR31ThreadPool* pPool;
  MR31CleanParam stClean;
  int32_t i32Levels;       /* luma pyramid levels, 2..6 */
  int32_t i32ChromaLevels; /* below 1: luma only */
  int32_t i32White;
  int32_t i32Black;
  int32_t i32Foundation;
  int32_t i32FoundationLuma; /* a byte */
  int32_t i32Contrast;
  int32_t i32FaceLuma; /* a byte */
  MR31Mask stNoMouth;
  MR31Mask stPlain;
  MR31Mask stNoMouthDetail;
} MR31SkinCleanParam;

/* A band job's record: its working block and the private pool over it, the images, the work scale, the band's
 * copy of the region record, the job's result and the pyramid stage 1 built. */
typedef struct {
  void* pBlock;
  hMemMgr hPool;
  const MR31Img* pSrc;
  MR31Img* pDst;
  int32_t i32Scale;
  MR31SkinCleanParam* pParam;
  int32_t i32Result;
  MR31IPB* pPyramid;
} MR31SkinCleanJobArg;

/* Filters one band (the record's region masks carry its rectangle) from the source into the destination, which
 * may be one image: 0 (also for an empty band); -101 for a layout the pyramid cannot move; -201; -800; -701. */
PORTIVA_API int32_t MR31Flt_OneBlock(hMemMgr hMem, MR31Img* pDst, const MR31Img* pSrc, int32_t lScale, int32_t lPyramid,
                                     MR31SkinCleanParam* pParam);
/* The two halves of MR31Flt_OneBlock as pool jobs on MR31SkinCleanJobArg records: loading the band's pyramid, and
 * everything after it. Each writes its result into the record. */
PORTIVA_API int32_t MR31SkinCleanBuildJob(void* pArg);
PORTIVA_API int32_t MR31SkinCleanFilterJob(void* pArg);
/* MR31Flt_OneBlock as one pool job. */
PORTIVA_API int32_t MR31FltOneBlockJob(void* pArg);
/* The level loop: every plane from its top level down, denoised under a strength mask from the region mask and
 * the coarse luma, the luma levels each guided by the coarser one. */
PORTIVA_API int32_t MR31FltPyramidBand(hMemMgr hMem, MR31IPB* pPyramid, const MR31Mask* pMask, int32_t lScale,
                                       int32_t lPyramid, const MR31CleanParam* pParam);
/* Working bytes of one band of lSize[0] x lSize[1] image pixels: pyramid planes with margins, one full plane, the
 * strength buffers of the flagged levels and 16,384 bytes of slack. */
PORTIVA_API int32_t MR31CalcBandMemSize(const int32_t* plSize, int32_t lLumaLevels, int32_t lChromaLevels,
                                        int32_t lScaleX, int32_t lScaleY, uint32_t u32LumaFlags,
                                        uint32_t u32ChromaFlags, uint32_t u32Format);
/* Filters one skin region band by band: in up to four bands of equal skin on the pool's workers, each in a
 * private pool (Parallel), or band after band on the calling thread within about 50 MB each (LineByLine, which
 * leaves the last band's rectangle in the record). 0; -1 without workers; -201; a band's code. */
PORTIVA_API int32_t MR31SkinClean_Parallel(hMemMgr hMem, const MR31Img* pSrc, int32_t lScale,
                                           MR31SkinCleanParam* pParam, MR31Img* pDst);
PORTIVA_API int32_t MR31SkinClean_LineByLine(hMemMgr hMem, const MR31Img* pSrc, int32_t lScale,
                                             MR31SkinCleanParam* pParam, MR31Img* pDst);

PORTIVA_END_DECLS

#endif /* PORTIVA_RETOUCH_KERNELS_H */
