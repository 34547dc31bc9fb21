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

PORTIVA_END_DECLS

#endif /* PORTIVA_RETOUCH_KERNELS_H */
