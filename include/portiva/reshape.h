/*
 * Face reshaping: larger eyes, slimmer face, smile define, cheek lift and nose highlight, warped in place.
 *
 * A handle is made for one effect and one mode (KLV_Init), takes two levels (KLV_SetIntensity) and applies its
 * effect to a list of faces (KLV_Transform); KLV_UnInit releases it with everything it owns.
 *
 * Ownership and lifetime:
 * - Every block a handle owns (the handle itself, its working records, its task engine, the 8,294,400-byte mode-1
 *   scratch and the displacement tables) comes from the hMemMgr given to KLV_Init and goes back in KLV_UnInit.
 *   The pool must outlive the handle. A handle whose KLV_Init failed after it was stored is released the same way.
 * - Images stay the host's. KLV_Transform changes the image (or the destination) in place and keeps no pointer
 *   after it returns. The face record is only read.
 * - A handle is a single-threaded object: calls on one handle must not overlap, and its pool must serve no other
 *   thread meanwhile. Internally the two-plane slim face and the nose highlight spread rows over the handle's own
 *   workers and wait for them before returning.
 *
 * Results: 0 success, 2 invalid argument or geometry, 3 unsupported format, point count or effect, 4 out of memory,
 * 6 a progress callback asked to stop. The functions below the interface proper are the component's building
 * blocks; they are exported for hosts that drive single stages and keep the same codes.
 */
#ifndef PORTIVA_RESHAPE_H
#define PORTIVA_RESHAPE_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"
#include "portiva/offscreen.h"
#include "portiva/parallel.h"
#include "portiva/version.h"

PORTIVA_BEGIN_DECLS

/* Effects, the effect argument of KLV_Init. */
#define KLV_EFFECT_EYE_AND_SLENDER 0 /* larger eyes (lLevelB), then slimmer face (lLevelA) */
#define KLV_EFFECT_SLENDERFACE 1
#define KLV_EFFECT_EYEENLARGEMENT 2
#define KLV_EFFECT_SMILEDEFINE 3
#define KLV_EFFECT_CHEEKLIFT 4
#define KLV_EFFECT_NOSEHIGHLIGHT 5

/* Modes: 1 table-driven (video frames above 921,600 pixels), 2 analytic (stills and small frames). */
#define KLV_MODE_VIDEO 1
#define KLV_MODE_STILL 2

/* Size of the mode-1 scratch (3840 x 2160 bytes). */
#define KLV_SCRATCH_BYTES 8294400

typedef struct __tag_KLV_MODEL KLV_MODEL;

/* Per-pixel coordinate map of a model: m is the floored squared radius (Q15); x and y, normalised Q15 offsets
 * from the region's centre, are rewritten with the source position. */
typedef void (*KLV_UPDATE_VALUE)(int32_t m, int32_t* x, int32_t* y, KLV_MODEL* model);

/* Work regions of the current face: room for three {l, t, r, b} (r, b exclusive). Effects 0 to 2 use one work
 * region (rectangle 0) plus the two eye regions in rectangles 1 and 2; effects 3 to 5 one per expression region. */
typedef struct {
  int32_t* pi32Rect;
  int32_t lRectNum;
} KLV_REGIONS;

/* Faces handed to KLV_Transform (only read). Every face has lPointNum / lFaceNum points. */
typedef struct {
  int32_t* pi32Rect;   /* {l, t, r, b} per face; required, not used for the geometry */
  int32_t* pi32Orient; /* one orientation code 1..12 per face; codes outside are skipped */
  int32_t lFaceNum;
  int32_t* pi32Points; /* (x, y) pairs, face after face: 4, 16, 25 or 95 per face */
  int32_t lPointNum;
} KLV_FACES;

/* The two levels, 0..100 each; KLV_SetIntensity writes clamped values back. */
typedef struct {
  int32_t lLevelA;
  int32_t lLevelB;
} KLV_INTENSITY;

/* Model block of the current face. */
struct __tag_KLV_MODEL {
  int32_t lStrengthX; /* Q15 */
  int32_t lStrengthY;
  int32_t lStepX; /* Q16: 65536 / width + 1 */
  int32_t lStepY;
  int32_t lInvStepX; /* KLV_Inverse of the steps */
  int32_t lInvStepY;
  int32_t lRegionMode;
  int32_t rcFrame[4];  /* slim frame {l, t, r, b}, upright frame */
  int32_t lOrient;     /* 1..4 */
  int32_t ptModel[32]; /* 16 (x, y): key points 0..11, then eye tops and bottoms */
  KLV_UPDATE_VALUE fnUpdateValue;
};

/* Key points of one face: 42 (x, y) pairs. */
typedef struct {
  int32_t pt[84];
} KLV_FACE_POINTS;

/* The slim-face displacement grid of a mode-1 handle. */
typedef struct {
  int16_t* pi16Table; /* lRows x lCols */
  int32_t lCols;
  int32_t lRows;
  int32_t lTableOrient; /* 0 until built, then 1..4 */
  int16_t* pi16Start;   /* column intervals per row [start, end) */
  int16_t* pi16End;
} KLV_DISTORT_TABLE;

/* The eye displacement field (horizontal plane, then vertical plane right after it). */
typedef struct {
  int16_t* pi16Table;
  int16_t* pi16Start;
  int16_t* pi16End;
  int32_t lCols;
  int32_t lRows;
} KLV_EYE_TABLE;

typedef struct __tag_KLV_POINT_PAIR {
  int32_t x0, y0; /* where the picture is taken from */
  int32_t x1, y1; /* where it ends up */
  struct __tag_KLV_POINT_PAIR* pNext;
} KLV_POINT_PAIR;

typedef struct __tag_KLV_LINE_PAIR {
  int32_t x0, y0, x1, y1; /* source line */
  int32_t x2, y2, x3, y3; /* destination line */
  struct __tag_KLV_LINE_PAIR* pNext;
} KLV_LINE_PAIR;

typedef struct __tag_KLV_EXP_REGION {
  int32_t l, t, r, b;
  KLV_POINT_PAIR* pPointPairs;
  KLV_LINE_PAIR* pLinePairs;
  struct __tag_KLV_EXP_REGION* pNext;
} KLV_EXP_REGION;

/* Face measures and expression regions of the current face. */
typedef struct {
  KLV_FACE_POINTS* pPoints;
  int32_t lPointSet; /* 12 */
  int32_t lEyeMouth; /* eye-to-mouth distance */
  int32_t lMarginA;  /* 0.3 x eye-to-mouth, rounded */
  int32_t lMarginB;
  int32_t lMouthWidth;
  int32_t lEyeSpans[4];
  int32_t rcBound[4];
  KLV_EXP_REGION* pRegions;
  int32_t lLevelFactor; /* Q15, about level / 50 */
} KLV_EXPRESSION;

/* Warp context of the expression warp and the nose highlight. */
typedef struct {
  int32_t rcSrc[4];    /* 0, 0, width, height */
  int32_t rcSrcQ15[4]; /* the same << 15 */
  int32_t lBoundX;     /* sampling bound, Q15 */
  int32_t lBoundY;
  int32_t lNoseLevel;
  int32_t lNoseWidth;
  int32_t lNoseSymmetry;
  int32_t lWorkWidth;
  int32_t lWorkHeight;
  uint32_t u32Format;
  int32_t lDstOffsetX;
  int32_t lDstOffsetY;
  int32_t lDstWidth;
  int32_t lDstHeight;
  uint8_t* pSrcPlane0;
  int32_t lSrcPitch0;
  uint8_t* pSrcPlane1;
  uint8_t* pSrcPlane2;
  int32_t lSrcPitch1;
  int32_t lSrcPitch2;
  uint8_t* pDstPlane0;
  int32_t lDstPitch0;
  uint8_t* pDstPlane1;
  uint8_t* pDstPlane2;
  int32_t lDstPitch1;
  int32_t lDstPitch2;
} KLV_WARP;

/* The reshaping handle. Made by KLV_Init; hosts read nothing in it. */
typedef struct {
  hMemMgr hMemMgr;
  int32_t lWidth;
  int32_t lHeight;
  uint32_t u32Format;
  int32_t lMode;
  int32_t lEffect;
  int32_t lLevelA;
  int32_t lLevelB;
  KLV_REGIONS* pRegions;
  int32_t lRotation;
  int32_t lAngle;
  int32_t lWorkWidth;
  int32_t lWorkHeight;
  KLV_MODEL* pModel;
  KLV_EXPRESSION* pExpression;
  KLV_WARP* pWarp;
  KLV_DISTORT_TABLE stSlimTable;
  KLV_EYE_TABLE stEyeTable[2];
  mcvParallelEngine hParallel;
  uint8_t* pDstBuffer;
  int32_t lEyeLevel;
} KLV_HANDLE;

/* Progress callback of the slim-face drivers: nonzero asks them to stop (result 6). */
typedef int32_t (*KLV_PROGRESS)(int32_t lProgress, int32_t lZero, void* pParam);

/* ---- Interface ---- */

/* Makes a handle for one effect (0..5) and mode (1, 2). Mode 1 makes the scratch and the tables its effect needs;
 * effects 0, 1 and 5 get a task engine of eight workers. 2 for a bad mode (out untouched), 4 for memory. When the
 * engine, scratch or tables fail the handle is already in *out; release it with KLV_UnInit. */
PORTIVA_API int32_t KLV_Init(hMemMgr pool, int32_t lEffect, int32_t lMode, KLV_HANDLE** out);
/* Releases the handle and everything it owns; null does nothing. Always 0. */
PORTIVA_API int32_t KLV_UnInit(KLV_HANDLE* handle);
/* Clamps both levels to 0..100 and writes changed values back; 1..4 are stored as 5. */
PORTIVA_API int32_t KLV_SetIntensity(KLV_HANDLE* handle, KLV_INTENSITY* levels);
/* Applies the handle's effect to every face. dst null: the source is changed; else dst (same size and format)
 * receives the result. */
PORTIVA_API int32_t KLV_Transform(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, KLV_FACES* faces, QSVL_OFFSCREEN* dst);

/* Version records: the component and each feature. A null record does nothing. */
PORTIVA_API void KLV_GetVersion(QVERSION* version);
PORTIVA_API void KLV_GetSlenderFaceVersion(QVERSION* version);
PORTIVA_API void KLV_GetEyeEnlargementVersion(QVERSION* version);
PORTIVA_API void KLV_GetSmileDefineVersion(QVERSION* version);
PORTIVA_API void KLV_GetCheekLiftVersion(QVERSION* version);
PORTIVA_API void KLV_GetTZoneHighLightVersion(QVERSION* version);

/* ---- Handle and transform steps ---- */

PORTIVA_API int32_t KLV_InitTransform(hMemMgr pool, KLV_HANDLE** out);
PORTIVA_API int32_t KLV_UninitTransform(KLV_HANDLE** handle);
PORTIVA_API int32_t KLV_CreateParallelHandle(KLV_HANDLE* handle);
PORTIVA_API int32_t KLV_CreateDstBuffer(KLV_HANDLE* handle);
/* Geometry of one face: fills the handle's regions, model and expression context; *out receives the regions. */
PORTIVA_API int32_t KLV_GetTransformRegion(KLV_HANDLE* handle, QSVL_OFFSCREEN* image, int32_t* faceRect, int32_t orient,
                                           int32_t* points, int32_t pointNum, int32_t effect, int32_t* levels,
                                           KLV_REGIONS** out);
/* Runs the effect on one work region, given as a view; rect must be a region of the last KLV_GetTransformRegion.
 * At the image's right or bottom edge an eye region can end up to three pixels past its work region: the eye
 * enlargement of these calls cuts it to the view and dst given, which may be tight copies of the region.
 * KLV_Transform, whose views lie in the image, warps such an eye whole. */
PORTIVA_API int32_t KLV_DoTransform(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect);
PORTIVA_API int32_t KLV_DoKelvo(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect);
PORTIVA_API int32_t KLV_DoBigEye(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst);
PORTIVA_API int32_t KLV_DoSlimmerFace(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect);

/* Sub-image views and copies. step is the luma byte step (3 RGB, 1 planar and two-plane, 2 packed). */
PORTIVA_API void klvFillOffscnData(QSVL_OFFSCREEN* view, QSVL_OFFSCREEN* image, int32_t x, int32_t y, int32_t step);
PORTIVA_API void klvCopyOffscnData(QSVL_OFFSCREEN* dst, QSVL_OFFSCREEN* src, int32_t w, int32_t h, int32_t step);
PORTIVA_API int32_t klvCloneOffscnData(hMemMgr pool, QSVL_OFFSCREEN* clone, QSVL_OFFSCREEN* src, int32_t w, int32_t h,
                                       int32_t step);
PORTIVA_API void klvMemCopy2D(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t bytes,
                              int32_t rows);

PORTIVA_API int32_t getThreadsCntPerFace(void);
PORTIVA_API int32_t getThreadsCntFaces(void);
PORTIVA_API int32_t getThreadsCnt(void);
/* Exported for hosts that link against them; they answer 0. */
PORTIVA_API int32_t getPerformanceCounter(void);
PORTIVA_API int32_t getPerformanceFrequency(void);
PORTIVA_API int32_t logger(void);
PORTIVA_API int32_t getTickCount(void);

/* ---- Face geometry and Q15 arithmetic ---- */

PORTIVA_API void klvRotateFeatures(int32_t width, int32_t height, int32_t* rects, int32_t rectNum, int32_t angle,
                                   int32_t* points, int32_t pointNum, int32_t* outWidth, int32_t* outHeight);
PORTIVA_API void klvRotateFaceFeaturesForNose(int32_t width, int32_t height, int32_t* rects, int32_t rectNum,
                                              int32_t angle, int32_t* points, int32_t pointNum, int32_t q15,
                                              int32_t* outWidth, int32_t* outHeight);
PORTIVA_API void klvGetDistortRegion(int32_t width, int32_t height, int32_t slimLevel, int32_t eyeLevel,
                                     KLV_MODEL* model, int32_t* rects, int32_t* count, int32_t shortLayout);
PORTIVA_API int32_t klvInitFaceParams(KLV_EXPRESSION* expression, int32_t pointSet, KLV_FACE_POINTS* points,
                                      int32_t level, int32_t* bound);
/* About 2^30 / x; 0 gives 0x7FFFFFFF. */
PORTIVA_API int32_t KLV_Inverse(int32_t x);
/* About a * 2^15 / b. */
PORTIVA_API int32_t KLV_Divide(int32_t a, int32_t b);
/* floor(sqrt(high * 2^32 + low)) >> 1. */
PORTIVA_API uint32_t KLV_SQRT(uint32_t high, uint32_t low);
/* sqrt(x^2 + y^2) rounded down to even. */
PORTIVA_API int32_t KLV_LENTH(int32_t x, int32_t y);

/* ---- Displacement tables (mode 1) ---- */

PORTIVA_API int32_t KLV_CreateDistortDataBuf(KLV_HANDLE* handle, int32_t orient);
PORTIVA_API int32_t KLV_CreateDistortDataEyeBuf(KLV_HANDLE* handle);
PORTIVA_API int32_t KLV_CreateDistortDataEyeBuf_Normal(KLV_HANDLE* handle);
PORTIVA_API int32_t klvRotateDistortData(KLV_HANDLE* handle, int32_t orient);
PORTIVA_API int32_t klvFillDistortDataOdd(KLV_HANDLE* handle);
PORTIVA_API int32_t klvCreateDistortDataImage(KLV_HANDLE* handle, int32_t orient);

/* Band record of the table builders (rotation: field, grid; analytic: block; odd cells: grid). The source field
 * is little-endian i16 cells, as compiled in. */
typedef struct {
  int32_t lIndex;
  int32_t lOrient;
  int32_t lFirstRow;
  int32_t lEndRow;
  const uint8_t* pu8Source;
  int16_t* pi16Grid;
  int32_t lCols;
  int32_t lRows;
  int32_t lResult;
} KLV_TABLE_BAND;
/* Record of the 8x upsampling job. */
typedef struct {
  int32_t lFirstRow;
  int32_t lEndRow;
  const int16_t* pi16Source;
  int16_t* pi16Dest;
  const int16_t* pi16Start;
  const int16_t* pi16End;
  int32_t lWidth;
  int32_t lHeight;
  int32_t lMode; /* 1: two intervals per row */
  int32_t lResult;
} KLV_SCALE_TASK;
PORTIVA_API int32_t thread_rotate_databuf_video_normal(void* record);
PORTIVA_API int32_t thread_resize_databuf_video_normal(void* record);
PORTIVA_API int32_t thread_create_databuf_image_normal(void* record);
PORTIVA_API int32_t thread_scale_offline_data(void* record);

/* ---- Eye enlargement and model dispatch ---- */

/* One eye of the work region that src (and dst) show, cut to them as KLV_DoBigEye cuts it. */
PORTIVA_API int32_t klvProcessBigEye(hMemMgr pool, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint8_t* scratch,
                                     int32_t* eyeRect, int32_t* workRect, KLV_MODEL* model, int32_t level, int32_t mode,
                                     mcvParallelEngine engine, int16_t* table, int16_t* starts, int16_t* ends,
                                     int32_t cols, int32_t rows);
PORTIVA_API int32_t klvCallForModel(hMemMgr pool, KLV_MODEL* model, int32_t* rect, QSVL_OFFSCREEN* src,
                                    QSVL_OFFSCREEN* dst, int32_t step, int32_t modelNumber, int32_t mode, int32_t level,
                                    uint32_t format, int16_t* table, int16_t* starts, int16_t* ends, int32_t cols,
                                    int32_t rows, mcvParallelEngine engine, uint8_t* scratch, int32_t scratchSize);
PORTIVA_API void klvInitBubble(int32_t level, KLV_MODEL* model);
PORTIVA_API void klvGetCenterBubble(int32_t* x, int32_t* y);
PORTIVA_API int32_t klvUpdateValueBubble(int32_t m, int32_t* x, int32_t* y, KLV_MODEL* model);
PORTIVA_API void klvCalcBubbleRect(int32_t* outer1, int32_t* inner1, int32_t* top1, int32_t* bottom1, int32_t* inner2,
                                   int32_t* outer2, int32_t* top2, int32_t* bottom2, int32_t level, int32_t* out);
PORTIVA_API void klvCalcEyeRect(int32_t* a, int32_t* b, int32_t* out);
PORTIVA_API void klvSharpenEdge_YUYV(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst,
                                     int32_t dstPitch, float strength);
PORTIVA_API void klvSharpenEdge_YVYU(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst,
                                     int32_t dstPitch, float strength);
PORTIVA_API void klvSharpenEdge_YUVPlanar(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst,
                                          int32_t dstPitch, float strength);

/* Record of thread_big_eye: the arguments of klvProcessBigEye. */
typedef struct {
  int32_t lIndex;
  hMemMgr hMemMgr;
  QSVL_OFFSCREEN* pSrc;
  QSVL_OFFSCREEN* pDst;
  uint8_t* pScratch;
  int32_t* pEyeRect;
  int32_t* pWorkRect;
  KLV_MODEL* pModel;
  int32_t lLevel;
  int32_t lMode;
  mcvParallelEngine pEngine;
  int16_t* pTable;
  int16_t* pStarts;
  int16_t* pEnds;
  int16_t sCols;
  int16_t sRows;
  int32_t lResult;
} KLV_BIG_EYE_TASK;
/* Record of thread_eyee_distort and thread_eyee_distort_offline: one band of rows of a two-plane eye warp. */
typedef struct {
  int32_t lIndex;
  int32_t lReserved;
  uint8_t* pSrcY;
  uint8_t* pSrcUV;
  int32_t lSrcPitchY;
  int32_t lSrcPitchUV;
  uint8_t* pDstY;
  uint8_t* pDstUV;
  int32_t lDstPitchY;
  int32_t lDstPitchUV;
  int32_t lWidth;
  int32_t lHeight;
  uint32_t u32Format;
  int32_t lReserved2[2];
  int32_t lFirstRow;
  int32_t lEndRow;
  int32_t lFirstY;
  int32_t lStrengthY;
  int32_t lStepY;
  int32_t lInvStepY;
  int32_t lReserved3[3];
  int32_t lStrength;
  int32_t lStepX;
  int32_t lInvStepX;
  int16_t* pTable;
  int16_t* pStarts;
  int16_t* pEnds;
  int16_t sCols;
  int16_t sRows;
  int32_t lResult;
} KLV_EYE_BAND_TASK;
PORTIVA_API int32_t thread_big_eye(void* record);
PORTIVA_API int32_t thread_eyee_distort(void* record);
PORTIVA_API int32_t thread_eyee_distort_offline(void* record);

/* ---- Eye warp kernels ---- */

PORTIVA_API int32_t klvDistortEye_YUV_LP(uint8_t* srcY, int32_t srcPitchY, uint8_t* srcUV, int32_t srcPitchUV,
                                         uint8_t* dstY, int32_t dstPitchY, uint8_t* dstUV, int32_t dstPitchUV,
                                         int32_t w, int32_t h, uint32_t format, int32_t firstRow, int32_t endRow,
                                         int32_t firstY, int32_t stepY, int32_t invStepY, int32_t strength,
                                         int32_t stepX, int32_t invStepX);
PORTIVA_API int32_t klvDistortEye_LPI422H(uint8_t* srcY, int32_t srcPitchY, uint8_t* srcUV, int32_t srcPitchUV,
                                          uint8_t* dstY, int32_t dstPitchY, uint8_t* dstUV, int32_t dstPitchUV,
                                          int32_t w, uint32_t format, int32_t firstRow, int32_t endRow, int32_t firstY,
                                          int32_t stepY, int32_t invStepY, int32_t strength, int32_t stepX,
                                          int32_t invStepX);
PORTIVA_API int32_t klvDistortEye_YUV_LP_Offline(uint8_t* srcY, int32_t srcPitchY, uint8_t* srcUV, int32_t srcPitchUV,
                                                 uint8_t* dstY, int32_t dstPitchY, uint8_t* dstUV, int32_t dstPitchUV,
                                                 int32_t w, int32_t h, int32_t firstRow, int32_t endRow,
                                                 int32_t strengthY, int32_t strengthX, int16_t* table, int16_t* starts,
                                                 int16_t* ends, int32_t cols, int32_t rows);

/* ---- Slim-face warp ---- */

PORTIVA_API void klvInitSharpChin(int32_t level, KLV_MODEL* model);
PORTIVA_API void klvGetCenterSharpChin(int32_t* x, int32_t* y);
PORTIVA_API void klvUpdateValueSharpChin(int32_t v, int32_t* x, int32_t* y, KLV_MODEL* model);
PORTIVA_API int32_t klvDistortSlimface_YUVChunky(hMemMgr pool, KLV_MODEL* model, uint8_t* src, int32_t w, int32_t h,
                                                 int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t orient,
                                                 int32_t byteOrder, KLV_PROGRESS progress, void* param, int32_t range);
PORTIVA_API int32_t klvDistortSlimface_YUVPlanar(hMemMgr pool, KLV_MODEL* model, uint8_t* srcY, int32_t pitchY,
                                                 uint8_t* srcU, uint8_t* srcV, int32_t pitchUV, int32_t w, int32_t h,
                                                 uint32_t format, uint8_t* dstY, int32_t dstPitchY, uint8_t* dstU,
                                                 uint8_t* dstV, int32_t dstPitchUV, int32_t orient,
                                                 KLV_PROGRESS progress, void* param, int32_t range);

/* One row of an analytic slim-face warp: the row r and its mirror h - 1 - r, with the per-region constants. The
 * row kernels below all take it; each reads the fields its layout and orientation need. */
typedef struct {
  uint8_t* pSrcY;  /* plane 0 of the region (read) */
  uint8_t* pSrcUV; /* chroma plane(s) */
  uint8_t* pSrcV;
  int32_t lSrcPitchY;
  int32_t lSrcPitchUV;
  uint8_t* pDstY; /* written planes */
  uint8_t* pDstUV;
  uint8_t* pDstV;
  int32_t lDstPitchY;
  int32_t lDstPitchUV;
  int32_t lWidth;
  int32_t lHeight;
  uint32_t u32Format;
  int32_t lRow;      /* r, cy <= r <= h - 2 */
  int32_t lY;        /* normalised Q15 y of the row */
  int32_t lFirstCol; /* first and end column of the walk (column bands) */
  int32_t lEndCol;
  int32_t lFirstX;
  int32_t lStepX;
  int32_t lInvStepX;
  int32_t lStepY;
  int32_t lInvStepY;
  int32_t lStrengthA; /* the horizontal and vertical strength terms of the driver */
  int32_t lStrengthB;
  int32_t lOrient;
  int32_t lVariant; /* two-plane 4:2:0: 1 nearest (video), 2 interpolated */
} KLV_SLIM_ROW;

PORTIVA_API void klvProcessOneRow_YUVChunky_Slimface(const KLV_SLIM_ROW* row, int32_t byteOrder);
PORTIVA_API void klvProcessOneRow_YUYV_SlimfaceFirst(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUYV_SlimfaceSecond(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUYV_SlimfaceFirst_90(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUYV_SlimfaceSecond_90(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUYV_SlimfaceFirst_270(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUYV_SlimfaceSecond_270(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YVYU_SlimfaceFirst(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YVYU_SlimfaceSecond(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YVYU_SlimfaceFirst_90(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YVYU_SlimfaceSecond_90(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YVYU_SlimfaceFirst_270(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YVYU_SlimfaceSecond_270(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUVPlanar_Slimface(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUVPlanar_Slimface_0(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUVPlanar_Slimface_90(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUVPlanar_Slimface_270(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface_0(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface_90(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface_270(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface_90_Reduced(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface_270_Reduced(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface_90_Reduced_Video(const KLV_SLIM_ROW* row);
PORTIVA_API void klvProcessOneRow_YUV_LP_Slimface_270_Reduced_Video(const KLV_SLIM_ROW* row);

/* Record of thread_slimmer_face: the arguments of klvCallForModel. */
typedef struct {
  int32_t lIndex;
  hMemMgr hMemMgr;
  KLV_MODEL* pModel;
  int32_t* pRect;
  QSVL_OFFSCREEN* pSrc;
  QSVL_OFFSCREEN* pDst;
  int32_t lStep;
  int32_t lModelNumber;
  int32_t lMode;
  int32_t lLevel;
  uint32_t u32Format;
  int16_t* pTable;
  int16_t* pStarts;
  int16_t* pEnds;
  int32_t lCols;
  int32_t lRows;
  mcvParallelEngine pEngine;
  uint8_t* pScratch;
  int32_t lReserved;
  int32_t lScratchSize; /* in: the scratch size; out: the result */
} KLV_SLIMMER_FACE_TASK;
PORTIVA_API int32_t thread_slimmer_face(void* record);

/* ---- Two-plane slim-face warp ---- */

/* One band of the two-plane warp. */
typedef struct {
  int32_t lIndex;
  int32_t lStatus;
  int32_t lCount;
  int32_t lBand;
  uint8_t* pReadY;
  int32_t lReadPitchY;
  uint8_t* pReadUV;
  int32_t lReadPitchUV;
  uint8_t* pWriteY;
  int32_t lWritePitchY;
  uint8_t* pWriteUV;
  int32_t lWritePitchUV;
  int32_t lWidth;
  int32_t lHeight;
  uint32_t u32Format;
  int32_t lMode;
  int32_t lOrient;
  int32_t lRowOffset;
  int32_t lFirstY;
  int32_t lStrengthY;
  int32_t lStepY;
  int32_t lInvStepY;
  int32_t lColOffset;
  int32_t lFirstX;
  int32_t lStrengthX;
  int32_t lStepX;
  int32_t lInvStepX;
  int16_t* pTable;
  int16_t* pStarts;
  int16_t* pEnds;
  int32_t lTableCols;
  int32_t lTableRows;
} KLV_SLIM_BAND;

PORTIVA_API int32_t klvDistortSlimface_YUV_LP(hMemMgr pool, KLV_MODEL* model, int32_t* rect, uint8_t* srcY,
                                              int32_t pitchY, uint8_t* srcUV, int32_t pitchUV, int32_t w, int32_t h,
                                              uint32_t format, uint8_t* dstY, int32_t dstPitchY, uint8_t* dstUV,
                                              int32_t dstPitchUV, int32_t orient, int32_t mode, KLV_PROGRESS progress,
                                              void* param, int32_t range, int16_t* table, int16_t* starts,
                                              int16_t* ends, int32_t tableCols, int32_t tableRows,
                                              mcvParallelEngine engine, uint8_t* scratch, int32_t scratchSize);
PORTIVA_API int32_t thread_slim_face(void* record);
/* Warps one band; the record's read and write planes, ranges and constants as thread_slim_face sets them. */
PORTIVA_API void klvDistortSlimface_YUV_LP_Band(const KLV_SLIM_BAND* band, int32_t firstRow, int32_t endRow,
                                                int32_t firstY, int32_t firstCol, int32_t endCol, int32_t firstX);
PORTIVA_API void klvDistortSlimfaceTable_YUV_LP_0(const KLV_SLIM_BAND* band, int32_t firstRow, int32_t endRow);
PORTIVA_API void klvDistortSlimfaceTable_YUV_LP_90(const KLV_SLIM_BAND* band, int32_t firstRow, int32_t endRow,
                                                   int32_t firstCol, int32_t endCol);
PORTIVA_API void klvDistortSlimfaceTable_YUV_LP_90_Half(const KLV_SLIM_BAND* band, int32_t firstRow, int32_t endRow,
                                                        int32_t firstCol, int32_t endCol);

/* ---- Expression warp and regions ---- */

PORTIVA_API void klvInitTransform(KLV_WARP* warp, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t dstX, int32_t dstY);
PORTIVA_API void klvInitTransformForNose(KLV_WARP* warp, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t dstX,
                                         int32_t dstY, int32_t imageWidth, int32_t imageHeight);
/* 1 done, 0 out of memory. */
PORTIVA_API int32_t klvDoTransform(hMemMgr pool, KLV_WARP* warp, KLV_EXP_REGION* region);
/* Working point and line pairs of klvDoTransform (freed by it). */
typedef struct __tag_KLV_POINT_PAIR_AA KLV_POINT_PAIR_AA;
typedef struct __tag_KLV_LINE_PAIR_AA KLV_LINE_PAIR_AA;
PORTIVA_API void klvDestroyPointPairAA(hMemMgr pool, KLV_POINT_PAIR_AA** head);
PORTIVA_API void klvDestroyLinePairAA(hMemMgr pool, KLV_LINE_PAIR_AA** head);
PORTIVA_API void klvReleaseExpRegion(hMemMgr pool, KLV_EXPRESSION* expression);
PORTIVA_API void klvUninitTransform(hMemMgr pool, KLV_WARP* warp, KLV_EXPRESSION* expression);
PORTIVA_API int32_t klvGetExpression(hMemMgr pool, KLV_EXPRESSION* expression, int32_t effect, int32_t* flags);
PORTIVA_API int32_t klvAddPointPair(hMemMgr pool, KLV_POINT_PAIR** head, int32_t x0, int32_t y0, int32_t x1,
                                    int32_t y1);
PORTIVA_API void klvGetExpressionRect(int32_t* bound, KLV_FACE_POINTS* points, int32_t mode, int32_t* out);

/* ---- Nose highlight ---- */

/* Both forms tone the luma of the YUV formats only and answer 3, changing nothing, for any other. */
PORTIVA_API int32_t klvDoNoseHighlightNew(hMemMgr pool, mcvParallelEngine engine, KLV_WARP* warp,
                                          KLV_EXP_REGION* region, int32_t angle);
PORTIVA_API int32_t klvDoNoseHighlight(hMemMgr pool, KLV_WARP* warp, KLV_EXP_REGION* region);
PORTIVA_API int32_t klvNoseHLMregeMT(hMemMgr pool, mcvParallelEngine engine, int32_t w, int32_t h, uint8_t* base,
                                     int32_t pitch, const uint8_t* mask, int32_t maskPitch, int32_t x, int32_t y,
                                     int32_t step, const uint8_t* table);
PORTIVA_API int32_t klvNoseHLMrege(int32_t index, int32_t w, int32_t h, uint8_t* base, int32_t pitch,
                                   const uint8_t* mask, int32_t maskPitch, int32_t x, int32_t y, int32_t firstRow,
                                   int32_t endRow, int32_t step, const uint8_t* table);
/* One band of the nose merge. */
typedef struct {
  int32_t lIndex;
  hMemMgr hMemMgr;
  int32_t lWidth;
  int32_t lHeight;
  uint8_t* pBase;
  int32_t lPitch;
  const uint8_t* pMask;
  int32_t lMaskPitch;
  int32_t lX;
  int32_t lY;
  int32_t lFirstRow;
  int32_t lEndRow;
  int32_t lStep;
  const uint8_t* pTable;
  int32_t lResult;
} KLV_NOSE_MERGE_TASK;
PORTIVA_API int32_t thread_noseHL_merge(void* record);
PORTIVA_API void qsfPolyBBox(const int32_t* points, int32_t n, int32_t* out);
PORTIVA_API int32_t qsfPolyFill(uint8_t* mask, int32_t pitch, const int32_t* rect, const int32_t* points, int32_t n,
                                int32_t* crossings, int8_t value, uint8_t threshold);
PORTIVA_API void qsfBBoxExpansion(int32_t* rect, int32_t e);
PORTIVA_API void qsfBBoxTranslation(int32_t* rect, int32_t dx, int32_t dy);
PORTIVA_API void CalcLightTable(int32_t b, int32_t k, uint8_t* table);

/* ---- Blur kernels ---- */

PORTIVA_API int32_t GaussianBlur(hMemMgr pool, mcvParallelEngine engine, const uint8_t* src, int32_t w, int32_t h,
                                 int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t radius);
PORTIVA_API int32_t BoxBlur_C1(hMemMgr pool, mcvParallelEngine engine, const uint8_t* src, int32_t w, int32_t h,
                               int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t r);
/* One band of BoxBlur_C1. */
typedef struct {
  int32_t lIndex;
  int32_t lResult;
  int32_t lWidth;
  int32_t lHeight;
  const uint8_t* pSrc;
  int32_t lSrcPitch;
  uint8_t* pDst;
  int32_t lDstPitch;
  int32_t lFirstRow;
  int32_t lEndRow;
  int32_t lRadius;
  int32_t* pLine;
} BOXBLUR_BAND;
PORTIVA_API int32_t thread_boxblur_c1(void* record);
PORTIVA_API void BoxBlur_C1_Band(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst,
                                 int32_t dstPitch, int32_t firstRow, int32_t endRow, int32_t r, int32_t* line);
PORTIVA_API void BoxBlur_AddRow(int32_t* line, const uint8_t* row, int32_t w, int32_t r);
PORTIVA_API void BoxBlur_SlideRow(int32_t* line, const uint8_t* entering, const uint8_t* leaving, int32_t w, int32_t r);
PORTIVA_API void BoxBlur_StoreRow(uint8_t* out, const int32_t* line, int32_t w, int32_t r, int32_t multiplier);
PORTIVA_API int32_t qdlGaussianBlurA(hMemMgr pool, uint8_t* src, int32_t w, int32_t h, int32_t pitch, int32_t format,
                                     uint8_t* dst, int32_t radius);
PORTIVA_API int32_t qdlBoxBlurA(hMemMgr pool, uint8_t* src, int32_t w, int32_t h, int32_t pitch, int32_t format,
                                uint8_t* dst, int32_t left, int32_t top, int32_t right, int32_t bottom);
PORTIVA_API void qdlBoxBlurWindowRange(int32_t* out, int32_t a, int32_t b, int32_t n);
/* Row kernels of qdlBoxBlurA: add (sign 1) or subtract (sign -1) one row of w pixels to the column sums; write
 * one output row from the sums and the reciprocal of each column's window area (Q23). */
PORTIVA_API void qdlBoxBlurAccRowC1(int32_t* sums, const uint8_t* row, int32_t w, int32_t sign);
PORTIVA_API void qdlBoxBlurAccRowC3(int32_t* sums, const uint8_t* row, int32_t w, int32_t sign);
PORTIVA_API void qdlBoxBlurAccRowYUYV(int32_t* sums, const uint8_t* row, int32_t w, int32_t sign);
PORTIVA_API void qdlBoxBlurOutRowC1(uint8_t* out, const int32_t* sums, int32_t w, int32_t left, int32_t right,
                                    const int32_t* reciprocals);
PORTIVA_API void qdlBoxBlurOutRowC3(uint8_t* out, const int32_t* sums, int32_t w, int32_t left, int32_t right,
                                    const int32_t* reciprocals);
PORTIVA_API void qdlBoxBlurOutRowYUYV(uint8_t* out, const int32_t* sums, int32_t w, int32_t left, int32_t right,
                                      const int32_t* reciprocals);

/* ---- Resize routines (whole images into a caller's buffer) ---- */

PORTIVA_API int32_t klvImageResize_BL(hMemMgr pool, QSVL_OFFSCREEN* src, uint8_t* dst, int32_t dw, int32_t dh,
                                      int32_t dstPitch);
PORTIVA_API int32_t ImageResize_BL_ToBGR24(hMemMgr pool, QSVL_OFFSCREEN* src, uint8_t* dst, int32_t dw, int32_t dh,
                                           int32_t dstPitch);
PORTIVA_API int32_t ImageResize_BL_Y(hMemMgr pool, QSVL_OFFSCREEN* src, uint8_t* dst, int32_t dw, int32_t dh,
                                     int32_t dstPitch);
PORTIVA_API void ImageResize_BL_RGB24(const uint8_t* src, int32_t srcPitch, int32_t sh, uint8_t* dst, int32_t dstPitch,
                                      int32_t dw, int32_t dh, int32_t edge, const uint16_t* hTable,
                                      const uint16_t* vTable, int32_t* rowA, int32_t* rowB);

PORTIVA_END_DECLS

#endif /* PORTIVA_RESHAPE_H */
