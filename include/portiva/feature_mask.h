/*
 * Facial feature masks: one engine per face that turns landmark points into eye, lip and mouth masks and eyebrow,
 * eye, lip and cheek curves, by warping the templates of a model blob onto the face.
 *
 * Use, per face slot:
 *   QFM_InitialEngine(mem, &engine);                       once; starts two idle worker threads
 *   QFM_SetInputImage(engine, &image);                     each frame, before the outline
 *   QFM_SetModelData(engine, blob, bytes);                 the host's blob, or QFM_BUILTIN_MODEL
 *   QFM_SetInputFaceOutline(engine, points, 95);           95 or 16 points; unchanged groups keep their masks
 *   QFM_GetEyeMask(engine, &left, &right);                 built on first request, then served from the cache
 *   QFM_UnInitialEngine(engine);
 *
 * Ownership and lifetime:
 * - Every block the engine takes comes from the memory handle given to QFM_InitialEngine (null: the system heap) and
 *   is given back by QFM_UnInitialEngine. Pools have no lock: one engine and its pool serve one thread at a time.
 * - Masks and curves handed out are copies of the engine's records; their pixels and points stay the engine's. Do
 *   not free them. They stay valid until their point group changes (QFM_SetInputFaceOutline, QFM_SetLipKeyPts),
 *   the eyebrow curves are requested again (they are rebuilt on each request), or the engine is released.
 * - The model blob is not copied: it must stay in place, unchanged, as long as the engine uses it.
 * - The image planes given to QFM_SetInputImage stay the caller's; the engine keeps only the descriptor.
 *
 * Masks may reach past the image's right and bottom edge, and a lip mask built from curves may start above or left
 * of it: clip before use. A result of 0 may come with an empty mask (null data) when the points span no area.
 *
 * Result codes: 0 success; -1 a plane missing in a copy, masks of different size, a null lock; -2 a null required
 * argument; -4 a mode or point count the operation does not take; -101 an image format the operation cannot handle;
 * -201 out of memory; -1004 a mask rectangle outside the image; -1202 an outline of neither 16 nor 95 points, a
 * template with the wrong number of points, a line end outside the image; -1203 the point group a getter needs is not
 * set; -1502 a template of the wrong format; -1504 no template.
 */
#ifndef PORTIVA_FEATURE_MASK_H
#define PORTIVA_FEATURE_MASK_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"
#include "portiva/offscreen.h"
#include "portiva/version.h"

PORTIVA_BEGIN_DECLS

/* Public format codes of the descriptors handed to this component (QSVL_OFFSCREEN with one of these in u32Format).
 * QFM_TransToInteriorImgFmt turns them into the interior layout codes that the qfm* operations take. */
#define QFM_FMT_GRAY1 17
#define QFM_FMT_GRAY2 18
#define QFM_FMT_GRAY3 19
#define QFM_FMT_GRAY4 20
#define QFM_FMT_YUYV 0x23
#define QFM_FMT_Y1VY0U 0x123
#define QFM_FMT_YUV420LP 0x223
#define QFM_FMT_YUV420VU 0x323
#define QFM_FMT_YUV420PLANAR 0x423
#define QFM_FMT_YUV422PLANAR 0x523
#define QFM_FMT_YYUV 0x623
#define QFM_FMT_UYVY 0x723
#define QFM_FMT_YUV 0x823
#define QFM_FMT_Y8U4V4 0x923
#define QFM_FMT_YUV422LP 0xA23
#define QFM_FMT_YUV444PLANAR 0xB23
#define QFM_FMT_BGR 0x33
#define QFM_FMT_RGB 0x133
#define QFM_FMT_RGB16 0x233

/* Interior layout codes (the format word of an interior image). */
#define QFM_INTERIOR_GRAY1 0x10100011
#define QFM_INTERIOR_GRAY2 0x10100012
#define QFM_INTERIOR_BGR 0x700013
#define QFM_INTERIOR_YUYV 0x21200013

/* An interior image: the QSVL_OFFSCREEN layout with an interior code in u32Format. */
typedef QSVL_OFFSCREEN QFM_IMAGE;

typedef void* QFM_HANDLE;

/* Right and bottom are exclusive. */
typedef struct {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} qfmRect;

/* An 8-bit plane: pixel (x, y) is pData[y * lPitch + x]. */
typedef struct {
  uint8_t* pData;
  int32_t lPitch;
  int32_t lWidth;
  int32_t lHeight;
} qfmMask;

/* An 8-bit plane placed at a rectangle of image pixels (right, bottom exclusive): pData[0] is pixel (lLeft, lTop),
 * image pixel (x, y) is pData[(y - lTop) * lPitch + (x - lLeft)]. 0 outside the feature, 255 inside. A null pData is
 * an empty mask. */
typedef struct {
  uint8_t* pData;
  int32_t lPitch;
  int32_t lLeft;
  int32_t lTop;
  int32_t lRight;
  int32_t lBottom;
} qfmAreaMask;

/* lCount (x, y) pairs at pPoints, in pixels (or pixels x 32768 for the curves of QFM_GetFloatLipCurve). */
typedef struct {
  int32_t* pPoints;
  int32_t lCount;
} qfmCurve;

/* A list of (x, y) pairs: the layout of the framework's QNV_POINTS. */
typedef struct {
  int32_t* pPoints;
  int32_t lCount;
} qfmPoints;

/* A template picture of the model blob and its key points, both pointing into the blob. */
typedef struct {
  QFM_IMAGE stImage;
  int32_t* pKeyPts;
  int32_t lKeyPtNum;
} qfmTemplate;

/* ---- Engine ------------------------------------------------------------------------------------------------------ */

/* Creates an engine on mem; -2 for a null phEngine, -201 (null stored) when the record cannot be had. When only its
 * worker pool fails the engine is still handed out with the pool's code, and works without workers. */
PORTIVA_API int32_t QFM_InitialEngine(hMemMgr mem, QFM_HANDLE* phEngine);
/* Stops the workers and gives back every block; null is ignored. */
PORTIVA_API void QFM_UnInitialEngine(QFM_HANDLE hEngine);
/* Keeps a translated copy of the descriptor (not the pixels); drops the per-image eye data and the face mask. */
PORTIVA_API int32_t QFM_SetInputImage(QFM_HANDLE hEngine, const QSVL_OFFSCREEN* pImg);
/* Copies a QFM_FMT_GRAY1 face mask; -101 for any other format (the old mask stays). */
PORTIVA_API int32_t QFM_SetFaceMask(QFM_HANDLE hEngine, const QSVL_OFFSCREEN* pMask);
PORTIVA_API int32_t QFM_EnableMultiThread(QFM_HANDLE hEngine, int32_t bEnable);
/* Draws a rectangle outline (right, bottom exclusive) 2 lHalfWidth + 1 wide into an image with a QFM_FMT_* code. */
PORTIVA_API void QFM_DrawRect(const QSVL_OFFSCREEN* pImg, const int32_t rect[4], int32_t lHalfWidth, uint32_t u32Color);
PORTIVA_API const QVERSION* QFM_GetCommonVersion(void);
PORTIVA_API const QVERSION* QVS_GetIrisDetectionVersion(void);
/* A copy of the iris detection version in one static record of this component (overwritten by each call). */
PORTIVA_API const QVERSION* QFM_GetIrisDetctionVersion(void);
/* Release the buffers of the engine's per-image eye and iris records (the records themselves are the caller's). */
PORTIVA_API void ReleaseBothEyeData(hMemMgr mem, void* pRecord);
PORTIVA_API void ReleaseBothIrisMask(hMemMgr mem, void* pRecord);

/* ---- Points ---------------------------------------------------------------------------------------------------------
 */

/* Picks the key points of a 95- or 16-point outline; drops only the caches whose points moved. An outline with a
 * point more than 2^28 pixels from the origin is refused with -1202, as are such lip points. */
PORTIVA_API int32_t QFM_SetInputFaceOutline(QFM_HANDLE hEngine, const int32_t* pPoints, int32_t lCount);
/* Lip mode 1 (4 + 0 points), 2 (4 + 2) or 3 (7 + 7); copies the caller's points into the engine. */
PORTIVA_API int32_t QFM_SetLipKeyPts(QFM_HANDLE hEngine, const qfmPoints* pFirst, const qfmPoints* pSecond,
                                     int32_t lMode);
/* Hands out the engine's lip points for a mode; the lists point into the engine until the next call. */
PORTIVA_API int32_t QFM_GetLipKeyPts(QFM_HANDLE hEngine, qfmPoints* pFirst, qfmPoints* pSecond, int32_t lMode);
/* Stillness of each eye between two 95-point outlines (stored; nothing reads it). Always 0. */
PORTIVA_API int32_t QFM_GetParamBy2FramePts(QFM_HANDLE hEngine, const int32_t* pRefPoints, const int32_t* pCurPoints,
                                            int32_t lCount);
/* Moves the outer eye corners 1/16 inward and the lower lids along the corner normal, in place. Always 0. */
PORTIVA_API int32_t QFM_AutoTuneOutlinePts(QFM_HANDLE hEngine, int32_t* pPoints, int32_t lCount);
/* 1 when the inner lip points of lip mode 3 show a closed mouth, else 0. */
PORTIVA_API int32_t qfmIsLipClosed(QFM_HANDLE hEngine);

/* ---- Masks and curves ------------------------------------------------------------------------------------------- */

PORTIVA_API int32_t QFM_GetEyeMask(QFM_HANDLE hEngine, qfmAreaMask* pLeft, qfmAreaMask* pRight);
/* The lips without the mouth opening, box-smoothed. pOut receives the engine's record whatever the result. */
PORTIVA_API int32_t QFM_GetLipMask(QFM_HANDLE hEngine, qfmAreaMask* pOut);
/* The lips with the opening closed. pOut receives the engine's record whatever the result. */
PORTIVA_API int32_t QFM_GetMouthMask(QFM_HANDLE hEngine, qfmAreaMask* pOut);
/* Rebuilt on every call: a curve handed out before is freed by the next call for the same side. */
PORTIVA_API int32_t QFM_GetEyebrowCurve(QFM_HANDLE hEngine, qfmCurve* pFirst, qfmCurve* pSecond);
/* Closed curves round each eye. */
PORTIVA_API int32_t QFM_GetEyeCurve(QFM_HANDLE hEngine, qfmCurve* pLeft, qfmCurve* pRight);
/* -4 in lip mode 1. */
PORTIVA_API int32_t QFM_GetLipCurve(QFM_HANDLE hEngine, qfmCurve* pOuter, qfmCurve* pInner);
/* The lip curves in pixels x 32768. -4 in lip mode 1. */
PORTIVA_API int32_t QFM_GetFloatLipCurve(QFM_HANDLE hEngine, qfmCurve* pOuter, qfmCurve* pInner);
PORTIVA_API int32_t QFM_GetCheekCurve(QFM_HANDLE hEngine, qfmCurve* pOut);

/* Pulls the luma of a soft band along each upper eyelid toward the darkest luma nearby, in place on an image with a
 * QFM_FMT_* code; chroma is not touched. -1203 before a 95-point outline. */
PORTIVA_API int32_t QFM_AutoEyeLineFix(QFM_HANDLE hEngine, const QSVL_OFFSCREEN* pImg);

/* ---- Model blob
 * ------------------------------------------------------------------------------------------------------ */

/* Points the engine's template slots into the blob (records of kind, key points, extra words and planes). A record
 * that does not fit what remains stops the walk; earlier records stay. 0, or -2 for a null engine. */
PORTIVA_API int32_t QFM_SetModelData(QFM_HANDLE hEngine, const uint8_t* pBlob, int32_t lBytes);
/* The built-in blob: an eye and a lip template and three makeup pictures, QFM_BUILTIN_MODEL_BYTES long, read-only
 * and valid for the life of the library. The framework hands it over when the host gives no blob. */
#define QFM_BUILTIN_MODEL_BYTES 460588
PORTIVA_API extern const uint8_t QFM_BUILTIN_MODEL[];

PORTIVA_END_DECLS

#endif /* PORTIVA_FEATURE_MASK_H */
