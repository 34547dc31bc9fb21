/*
 * Skin retouch: a context per camera stream, still image or face task that holds one image with its faces, builds
 * the reduced skin mask of that image and runs the skin effects on it.
 *
 * Use, in order: QMR_Init once; per image QMR_ResetFacesInImage, then QMR_SkinMaskDetect (or QMR_SkinMaskSet with
 * a mask the host keeps), the level setters and QMR_SkinSoften; QMR_UnInit at the end.
 *
 * Ownership and lifetime:
 * - Every block the component allocates comes from the hMemMgr given to QMR_Init (null: the system heap) and goes
 *   back through it; QMR_UnInit frees everything the context owns. The pool must outlive the context.
 * - Images stay the host's: a context keeps the descriptor given to QMR_ResetFacesInImage (not the pixels) until
 *   the next reset, so the pixels must stay valid while the context works on them.
 * - Faces: QMR_ResetFacesInImage copies rectangles, roll angles and outline points; the host's arrays may go after
 *   the call. The makeup handle is only borrowed and must outlive its use by the context.
 * - The skin-mask view (QMR_SkinMaskDetect) points into the context: valid until the next QMR_ResetFacesInImage or
 *   QMR_UnInit. A QMR_SkinMaskSet in between writes into the bytes the view shows, unless the mask was built on an
 *   image of another size than the context's: then it replaces the mask, and the view ends.
 * - A context serves one thread at a time; it is never locked. Its calls run jobs on the context's own four
 *   workers and return when they are done.
 *
 * Results: 0 success; -2 a null or bad argument; -101 a layout not handled; -102 sizes that differ; -201 out of
 * memory; -905 no faces; other negative codes are passed on from the components beneath.
 */
#ifndef PORTIVA_RETOUCH_H
#define PORTIVA_RETOUCH_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/feature_mask.h"
#include "portiva/memory.h"
#include "portiva/offscreen.h"
#include "portiva/retouch_kit.h"
#include "portiva/skin_extract.h"
#include "portiva/version.h"

PORTIVA_BEGIN_DECLS

/* ---- Records ----------------------------------------------------------------------------------------------- */

/* Format numbers of QMR_IMAGE. */
#define QMR_FMT_GRAY 0 /* one 8-bit plane; also the skin-mask view */
#define QMR_FMT_Y1VY0U 1
#define QMR_FMT_YUYV 2
#define QMR_FMT_YUV420LP 3 /* Y plane, U V pairs at half size */
#define QMR_FMT_YUV420VU 4 /* Y plane, V U pairs at half size */
#define QMR_FMT_YUV420PLANAR 5
#define QMR_FMT_YUV422PLANAR 6
#define QMR_FMT_YYUV 7
#define QMR_FMT_UYVY 8
#define QMR_FMT_YUV422LP 9
#define QMR_FMT_YUV444PLANAR 10
#define QMR_FMT_YUV 12
#define QMR_FMT_Y8U4V4 13
#define QMR_FMT_BGR 14
#define QMR_FMT_RGB 15

/* Mode flags of QMR_Init. */
#define QMR_MODE_VIDEO 0x10000u         /* preview frames: fast soften, a kept skin-extraction handle */
#define QMR_MODE_SKIN_EXTRACT 0x100000u /* skin regions through the skin-extraction component */
#define QMR_MODE_WHOLE_IMAGE 0x10u      /* skin looked for over the whole image, not per face */

/* An image: the interior image record of the retouch kit with a QMR_FMT_* number in u32Format. Planar layouts in
 * per-plane form (u.planes, plane 0 set) or single-buffer form (u.buffer); packed layouts in single-buffer form.
 * The skin-mask view is a QMR_FMT_GRAY image in single-buffer form (width, height, format, pitch, data). */
typedef MR31Img QMR_IMAGE;

/* One face's outline: lPtNum (x, y) pairs of i32 in image pixels; 95, 16, 4 or 0 points. The layout of the
 * framework's QNV_POINTS. */
typedef struct {
  int32_t* pi32Points;
  int32_t lPtNum;
} QMR_POINTS;

/* The faces of an image: lFaceNum rectangles (needed when lFaceNum > 0), roll angles in degrees or null, outlines
 * or null, and the feature-mask engine of the first face or null. */
typedef struct {
  MR31Rect* prtFaces;
  int32_t* plAngles;
  QMR_POINTS* pOutlines;
  int32_t lFaceNum;
  QFM_HANDLE hMakeup;
} QMR_FACES;

typedef struct QMR_CONTEXT* QMR_HANDLE;

/* ---- Context ------------------------------------------------------------------------------------------------ */

/* Makes a context on mem with the mode flags. 0; -2 for a null out pointer; -201 (null stored) when the context
 * cannot be had; or the code of the skin-extraction or worker start, with the context stored all the same: release
 * it with QMR_UnInit. */
PORTIVA_API int32_t QMR_Init(hMemMgr mem, uint32_t u32Mode, QMR_HANDLE* phHandle);
/* Frees the context and all it holds; null is ignored. */
PORTIVA_API void QMR_UnInit(QMR_HANDLE hHandle);
/* Takes a new image with its faces and drops the skin mask. -2 for a null argument, a count above 0 without
 * rectangles or an outline of more than 95 points; -201 (no faces kept) when a copy cannot be had. */
PORTIVA_API int32_t QMR_ResetFacesInImage(QMR_HANDLE hHandle, const QMR_IMAGE* pImage, const QMR_FACES* pFaces);
/* Builds the skin mask of the image (null: the context's) once per reset and fills the view (may be null). */
PORTIVA_API int32_t QMR_SkinMaskDetect(QMR_HANDLE hHandle, QFM_HANDLE hMakeup, const QMR_IMAGE* pImage,
                                       QMR_IMAGE* pMaskView);
/* Takes the host's mask (resized by nearest sampling to the context's mask size), into the context's mask where it
 * lies when the context has one of that size. -2 for a null argument, null pixels or a size below 1; -201 (the
 * context keeps such a mask as it was, and has none otherwise). */
PORTIVA_API int32_t QMR_SkinMaskSet(QMR_HANDLE hHandle, const QMR_IMAGE* pMaskView);
PORTIVA_API int32_t QMR_SetMakeupHandle(QMR_HANDLE hHandle, QFM_HANDLE hMakeup);

/* Setters: -2 for a null handle. Levels run 0..100 and are not clamped. */
PORTIVA_API int32_t QMR_SetAutoSkinToneParam(QMR_HANDLE hHandle, int32_t lLevel1, int32_t lLevel2, int32_t lLevel3,
                                             int32_t lPathSwitch, int32_t lMaskSwitch);
PORTIVA_API int32_t QMR_EnableMultiThread(QMR_HANDLE hHandle, int32_t bEnable);
PORTIVA_API int32_t QMR_SetFoundationModel(QMR_HANDLE hHandle, int32_t lModel);
/* The previous soften level. */
PORTIVA_API int32_t QMR_SetSoftenLevel(QMR_HANDLE hHandle, int32_t lLevel);
/* A negative value keeps its field. */
PORTIVA_API int32_t QMR_SetSoftenWhiteLevel(QMR_HANDLE hHandle, int32_t lWhite, int32_t lRuddy);
/* The previous white level. */
PORTIVA_API int32_t QMR_SetSkinWhiteLevel(QMR_HANDLE hHandle, int32_t lWhite);
PORTIVA_API int32_t QMR_SetSoftenBlackLevel(QMR_HANDLE hHandle, int32_t lLevel);
/* Colour 0x00BBGGRR, always stored; a negative level keeps the level. */
PORTIVA_API int32_t QMR_SetSoftenFoundationParam(QMR_HANDLE hHandle, int32_t lLevel, uint32_t u32Colour);
PORTIVA_API int32_t QMR_SetSoftenContrastLevel(QMR_HANDLE hHandle, int32_t lLevel);
/* The previous model. */
PORTIVA_API int32_t QMR_SetSoftenModel(QMR_HANDLE hHandle, uint32_t u32Model);
/* One switch for the whole process (the handle is not looked at); always 0. */
PORTIVA_API int32_t QMR_EnableEdgeLineFix(QMR_HANDLE hHandle, int32_t bEnable);

PORTIVA_API const QVERSION* QMR_GetSkinSoftenVersion(void);
PORTIVA_API const QVERSION* QMR_GetFastSkinSoftenVersion(void);
PORTIVA_API const QVERSION* QMR_GetFoundationVersion(void);
PORTIVA_API const QVERSION* QMR_GetSkinBrightVersion(void);
PORTIVA_API const QVERSION* QMR_GetSkinBronzerVersion(void);
PORTIVA_API const QVERSION* QMR_GetMarunaVersion(void);
/* The skin-extraction component's record. */
PORTIVA_API const QVERSION* QMR_GetSkinMaskVersion(void);
PORTIVA_API const QVERSION* QMR_GetAutoSkinToneVersion(void);
PORTIVA_API const QVERSION* QMR_GetEyeBrightVersion(void);

/* ---- Image helpers ------------------------------------------------------------------------------------------ */

/* The interior form: all words copied, the format number replaced by its interior code. Returns pOut. */
PORTIVA_API MR31Img* QMR_TransToInteriorImgFmt(MR31Img* pOut, const QMR_IMAGE* pIn);
/* The library's descriptor of an interior image (put into per-plane form); format 0 for layouts it lacks. */
PORTIVA_API QSVL_OFFSCREEN* QMR_TransInteriorImgToQSVL(QSVL_OFFSCREEN* pOut, MR31Img* pIn);
/* A buffer in single-buffer form, released with QMR_ImgRelease on the same mem. */
PORTIVA_API int32_t QMR_ImgCreate(hMemMgr mem, QMR_IMAGE* pImage, int32_t lWidth, int32_t lHeight, uint32_t u32Format);
PORTIVA_API void QMR_ImgRelease(hMemMgr mem, QMR_IMAGE* pImage);
/* To or from QMR_FMT_BGR only; -101 otherwise. */
PORTIVA_API int32_t QMR_ImgFmtTrans(const QMR_IMAGE* pSrc, QMR_IMAGE* pDst);
PORTIVA_API int32_t QMR_Cpy(const QMR_IMAGE* pSrc, QMR_IMAGE* pDst);
/* A view of pIn moved to pixel (x, y), owning nothing. Returns pOut. */
PORTIVA_API QMR_IMAGE* QMR_ImgOffSet(QMR_IMAGE* pOut, const QMR_IMAGE* pIn, int32_t x, int32_t y);
/* first << 16 | second << 8 | third, in the layout's component order. */
PORTIVA_API uint32_t QMR_GetPixel(const QMR_IMAGE* pImage, int32_t x, int32_t y);
PORTIVA_API int32_t QMR_SetPixel(const QMR_IMAGE* pImage, int32_t x, int32_t y, uint32_t u32Pixel);
/* Does nothing. */
PORTIVA_API void QMR_SaveSkinMask(void);

/* ---- Skin mask -------------------------------------------------------------------------------------------- */

/* A face working record: the 95-point outline layout of the framework (points not given are 0). */
typedef struct {
  int32_t ai32Points[2 * 95];
  int32_t lPtNum;
} MR31Outline95;

/* Shrinks the source by fx x fy into the destination (made by the caller; its size drives the loops), into packed
 * Y, U, V (MR31_FMT_YUV) for every named YUV and RGB layout, Y0 U Y1 V into itself when the destination has that
 * code, other layouts through the pixel accessors. Packed 4:2:2 sources leave an odd last column unwritten. */
PORTIVA_API void MR31ReduceImage(const MR31Img* pSrc, MR31Img* pDst, int32_t lScaleX, int32_t lScaleY);
/* The outline road of the skin mask: per face a polygon (95-point outlines) or the whole region around the face
 * weighted by the skin likelihood of its colours, merged by maximum into the mask (cleared first; valid rect the
 * whole mask). Faces outside the image or smaller than a mask cell are skipped. 0, -2, -201. */
PORTIVA_API int32_t MR31FaceMaskFromOutline(hMemMgr hMem, const MR31Img* pImage, const MR31Rect* pFaces,
                                            int32_t lFaceNum, const int32_t* plRolls, const MR31Outline95* pOutlines,
                                            int32_t lScaleX, int32_t lScaleY, MR31Mask* pMask, int32_t bWholeImage);

/* The skin mask's road by the mode flags: the outline polygons (no QMR_MODE_SKIN_EXTRACT), the skin extraction over
 * the whole image (with QMR_MODE_WHOLE_IMAGE) or per face; hSkin is the kept video handle or null (a temporary
 * handle is made). The spare pointer is not read. 0, -101 for a layout the road lacks, or the road's code. */
PORTIVA_API int32_t MR31FaceMaskFromFaceRectEx(hMemMgr hMem, QSE_HANDLE hSkin, const MR31Img* pImage,
                                               const MR31Rect* pFaces, int32_t lFaceNum, const int32_t* plRolls,
                                               const MR31Outline95* pOutlines, int32_t lScaleX, int32_t lScaleY,
                                               MR31Mask* pMask, void* pSpare, uint32_t u32Mode);
/* Copies the source into the target when they differ, grows the target's valid rect by window / 2 and box-smooths
 * that area in place. */
PORTIVA_API int32_t MR31SmoothMask(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t lWindow);
/* Clears bit 0 (the taken flag) of the valid rect grown by 4. */
PORTIVA_API void MR31ClearMaskFlag(MR31Mask* pMask);
/* Takes the next 4-connected region of nonzero bytes with bit 0 clear, from the start row on, into the target
 * (cleared first), sets their bit 0 in the source, stores the region's value sum (pSum may be null) and its seed
 * row. The region's pixel count, 0 when none is left or the stack cannot be had. */
PORTIVA_API uint32_t MR31CatchEachConnectedMask(hMemMgr hMem, MR31Mask* pSrc, MR31Mask* pDst, int32_t* plStartRow,
                                                uint32_t* pu32Sum);
/* Adds the cumulative R, G, B histograms (768 entries) of the middle of the face (clipped to the image), sampled to
 * at most 128 x 128; the caller clears the table. 0, -2 for a null argument or a face outside the image. */
PORTIVA_API int32_t MR31GetTheRGBHisto(hMemMgr hMem, const MR31Img* pImage, const MR31Rect* pFace, int32_t* pi32Histo);

/* ---- Face skin colour and neck fade ------------------------------------------------------------------------ */

/* The mean colour (Y << 16 | U << 8 | V; 0x8C6F96 without samples) and the luma histogram (may be null) of the
 * skin-mask pixels above 149 of the largest face, sampled on the mask's grid of a planar-form image. 0; -2 for a
 * null argument, no faces or mask, or a face partly outside the image; -101 for a layout other than 4:2:0 or
 * YUYV. */
PORTIVA_API int32_t QMR_GetFaceRgnInfo(QMR_HANDLE hHandle, const MR31Img* pImage, uint32_t* pu32Colour,
                                       uint32_t* pu32Histogram);
/* The same for the host's image (null: the context's); -102 when the image is not the mask's. */
PORTIVA_API int32_t QMR_GetFaceInfo(QMR_HANDLE hHandle, const QMR_IMAGE* pImage, uint32_t* pu32Colour);
/* Fades the mask inside an ellipse below the chin of every 95-point face (points 75, 81 and 9 divided by the
 * scale): 10 % kept between the foci, all at the edge. Nothing when the first face has no 95 points. 0, -2. */
PORTIVA_API int32_t _ReduceNeckMask(int32_t lUnused, MR31Mask* pMask, const QMR_POINTS* pOutlines, int32_t lFaceNum,
                                    int32_t lScale);

/* ---- Facial feature exclusion: features cut out of a mask at 1 / lScale of the image ----------------------- */

/* Through the makeup handle's masks and curves when the context has one and the first face 95 points, else by
 * soft thick segments between outline points (mouth corners, eye corners, brow ends). 0; -2 for a null argument or
 * a scale below 1; -905 without faces; -201; the engine's codes. Features outside the mask are skipped. */
PORTIVA_API int32_t QMR_RemoveMouseMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale);
PORTIVA_API int32_t QMR_RemoveEyeMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale);
PORTIVA_API int32_t QMR_RemoveEyebrowMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale);
PORTIVA_API int32_t QMR_RemoveAllFeaturesMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale);
/* Draws the eyes and mouth of every 95-point face into the output mask (cleared first) from the makeup handle's
 * masks, clipped to it and smoothed. 0 (also with nothing to draw: no makeup handle or outlines, a scale of 0 or
 * less); -201; the engine's codes. */
PORTIVA_API int32_t QMR_GetAllFeatureMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale);
/* A 5-pixel-thick segment of 255 between two image points divided by the scale (kept 2 pixels inside the mask). */
PORTIVA_API void MR31MaskDrawThickLine(MR31Mask* pMask, const int32_t* pP1, const int32_t* pP2, int32_t lScale);
/* Lowers the mask by the smoothed thick segment (or the segments of a curve). 0, -2, -201. */
PORTIVA_API int32_t MR31RemoveLineRgn(hMemMgr hMem, MR31Mask* pMask, const int32_t* pP1, const int32_t* pP2,
                                      int32_t lScale);
PORTIVA_API int32_t MR31RemoveCurveRgn(hMemMgr hMem, const qfmCurve* pCurve, MR31Mask* pMask, int32_t lScale);
/* A copy of the feature mask padded by 16 pixels and clipped to [0, W) x [0, H), from hMem (the caller frees
 * pOut->pData with MR31JMemFree); pOut->pData null when the feature lies wholly outside. 0, -2, -201. */
PORTIVA_API int32_t MR31PadFeatureMask(hMemMgr hMem, const qfmAreaMask* pIn, qfmAreaMask* pOut, int32_t lWidth,
                                       int32_t lHeight);
/* Lowers the mask by the mouth's area mask, shrunk to the mask's scale, eroded and smoothed; clipped to the mask,
 * nothing for a mouth inside one mask pixel. 0, -2, -201. */
PORTIVA_API int32_t MR31RemoveMouthRgn(hMemMgr hMem, MR31Mask* pMask, const qfmAreaMask* pMouth, int32_t lScale);

/* ---- Eye brightening --------------------------------------------------------------------------------------- */

/* Brightens the bright details of the luma inside both eye masks of every face (from the makeup handle), in place
 * on the destination (the source is only compared with it). Nothing without a makeup handle, outlines or a level
 * above 0. 0; -2; -101 (other format); -102 (other size); -201; the pyramid's codes. lUnused is not read. */
PORTIVA_API int32_t QMR_Eye_Brightening(QMR_HANDLE hHandle, const QMR_IMAGE* pSrc, QMR_IMAGE* pDst, int32_t lUnused);
/* Stores the level (default 50; 0 or less switches the effect off). 0, -2. */
PORTIVA_API int32_t QMR_SetEyeBrightLevel(QMR_HANDLE hHandle, int32_t lLevel);
/* One eye, in place on an interior image's luma; the mask is clipped to the image. 0, -2, -201. */
PORTIVA_API int32_t MR31EyeTuningByMask(hMemMgr hMem, MR31Img* pImage, int32_t lLevel, const qfmAreaMask* pEye);

/* ---- Soften ------------------------------------------------------------------------------------------------- */

/* Runs the skin road on the image: builds the skin mask when the context has none, then smooths. The context's
 * image and the destination must have the same size, and that size divided by the mask scale must be the mask's
 * (else -102). Video contexts (QMR_MODE_VIDEO) take the 4:2:0 layouts QMR_FMT_YUV420LP, _YUV420VU and
 * _YUV420PLANAR (-101 otherwise), smooth the luma only and lower the context's skin mask at the eyes, mouth and
 * nose. Still contexts run MR31CleanByMask on the same image (the ruddy and foundation recolour takes the 4:2:0
 * layouts and QMR_FMT_YUYV). Auto skin tone (MR31AutoSkinTone with the context's levels, switches and state) runs
 * first when its level 1 or 2 is above 0. 0 also when every level is 0 (nothing is touched); -1 for a context whose
 * workers could not be started; -2; -905 without faces; -201; the roads' codes. */
PORTIVA_API int32_t QMR_SkinSoften(QMR_HANDLE hHandle, const QMR_IMAGE* pSrc, QMR_IMAGE* pDst);

/* The statistics job of the video soften: local mean and variance weight of the quarter-resolution rows
 * [lY0, lY1) (all lX1 columns) of pu8Src into pu8Mean and pu8Weight, from the job's private pool hMem. */
typedef struct {
  hMemMgr hMem;
  const uint8_t* pu8Src;
  int32_t lSrcPitch;
  uint8_t* pu8Mean;
  uint8_t* pu8Weight;
  int32_t lPitch;
  int32_t lHeight;
  int32_t lX0;
  int32_t lY0;
  int32_t lX1;
  int32_t lY1;
  int32_t lRadiusExp; /* 4 */
  int32_t lStrength;  /* 0..255 */
  int32_t lResult;    /* written by the job: 0 or -201 */
} MR31FastSoftenInitArg;

/* The filter job of the video soften: luma rows [lY0, lY1) of the box pulled toward their quarter-resolution means
 * (pu8Mean, pu8Weight point at quarter row lY0 >> 2) by the weight and the skin mask (one mask pixel per
 * 2^lMaskShift). */
typedef struct {
  uint8_t* pu8Luma;
  int32_t lLumaPitch;
  const uint8_t* pu8Mask;
  int32_t lMaskPitch;
  int32_t lMaskWidth;
  int32_t lMaskHeight;
  int32_t lMaskShift;
  int32_t lX0;
  int32_t lY0;
  int32_t lX1;
  int32_t lY1;
  const uint8_t* pu8Mean;
  const uint8_t* pu8Weight;
  int32_t lQuarterPitch;
  int32_t lSmallArea;
} MR31FastSoftenFilterArg;

/* Job functions for MR31DoWork_Parallel, one record each; both answer 0 (the statistics job reports in lResult). */
PORTIVA_API int32_t MR31FastSoftenInitJob(void* pArg);
PORTIVA_API int32_t MR31FastSoftenFilterJob(void* pArg);

/* The statistics job's rule for samples near the plane's edges, over the target rectangle [lX0, lX1) x [lY0, lY1)
 * of plane samples: the window of half sizes a = min(y - lIntY0, lIntY1 - 1 - y, lHalf) rows and b (the same
 * with columns) around each sample gives mean = S1 / 4ab and the weight (1 - var / (var + 3000)) x lStrength of
 * var = S2 / 4ab - mean^2; a sample with a or b of 0 is left alone. The integral images (sums and sums of
 * squares, lIntPitch u32 words a row, a zero first row and column) cover plane columns [lIntX0, lIntX1) and rows
 * [lIntY0, lIntY1), so a or b is the distance to the plane's edge where they reach it; the statistics job lays
 * them over its band grown by 16 rows each way and clipped to the plane. Sample (x, y) is written at
 * (y - lBandY0) x (lBandX1 - lBandX0) + (x - lBandX0) of pu8Mean and pu8Weight. */
PORTIVA_API void MR31LocalStatWeightBorder(int32_t lIntX0, int32_t lIntY0, int32_t lIntX1, int32_t lIntY1,
                                           const uint32_t* pu32Sums, const uint32_t* pu32Squares, int32_t lIntPitch,
                                           int32_t lX0, int32_t lY0, int32_t lX1, int32_t lY1, int32_t lBandX0,
                                           int32_t lBandY0, int32_t lBandX1, uint8_t* pu8Mean, uint8_t* pu8Weight,
                                           int32_t lHalf, int32_t lStrength);

/* Seeds: lCount (x, y) pairs of u16 at pu16Points and colours Y << 16 | U << 8 | V; the caller gives room for
 * every grid point (at most 16 x 17 with a margin of 0 or more). */
typedef struct {
  uint16_t* pu16Points;
  uint32_t* pu32Colours;
  int32_t lCount;
} MR31Seeds;

/* An ellipse of 255 per face, from its rectangle scaled down by fx and fy and the first face's roll; the mask is
 * cleared first. 0, -2, or the code of MR31MaskFillEllipse. Image, outlines and hMem are not read. */
PORTIVA_API int32_t MR31FaceMaskFromFaceRect_Simple(hMemMgr hMem, const MR31Img* pImage, const MR31Rect* pFaces,
                                                    int32_t lFaceNum, const int32_t* plRolls,
                                                    const MR31Outline95* pOutlines, int32_t lScaleX, int32_t lScaleY,
                                                    MR31Mask* pMask);
/* Skin-coloured 4 x 4 block means on a 16 x 16 grid inside the ellipse of the rectangle less lMargin grid steps.
 * 0 with seeds (also 0 and none for a box too small), -1001 when none is found. */
PORTIVA_API int32_t MR31GenerateSeeds(const MR31Img* pImage, const MR31Rect* pRect, MR31Seeds* pSeeds, int32_t lMargin);
/* The median luma and the most frequent U and V (4-wide bins) of the colours; 0 when scratch cannot be had. */
PORTIVA_API uint32_t MR31MidColor(hMemMgr hMem, const uint32_t* pu32Colours, int32_t lCount);
/* Sorts the seeds by colour distance to the reference, drops the farthest tenth, thins them by lStep when above 0,
 * and keeps those within distance 512 and the bright ones (luma above 240) behind them. 0, -2, -201. */
PORTIVA_API int32_t MR31FilterSeeds(hMemMgr hMem, uint32_t u32Reference, MR31Seeds* pSeeds, int32_t lStep);
/* Moves into the target (cleared first) the 4-connected regions of the source (values of 15 and more, near the
 * face) that reach the inner ellipse of the face rectangle (mask pixels, clipped to the mask). 0; -1003 when
 * nothing is moved or the rectangle is empty; -2; -201. */
PORTIVA_API int32_t MR31MoveFaceMask(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, const MR31Rect* pFace);

/* ---- Box, mean and guided filters: (2r + 1)-square windows, the edge repeated beyond the plane --------------- */

/* The window mean of an 8-bit plane (source and destination may be one buffer, with one pitch). Rows after the
 * first use a truncated Q20 reciprocal and can come out 1 low. 0, -2, -201. */
PORTIVA_API int32_t MR31MeanFilter_8u(hMemMgr hMem, const uint8_t* pSrc, int32_t lPitch, int32_t lWidth,
                                      int32_t lHeight, uint8_t* pDst, int32_t lRadius);
/* The window mean of a dense plane of signed 32-bit values, truncated toward zero. 0, -2, -201. */
PORTIVA_API int32_t MR31BoxFilter_32s(hMemMgr hMem, const int32_t* pSrc, int32_t lWidth, int32_t lHeight, int32_t* pDst,
                                      int32_t lRadius);
/* Edge-preserving smoothing of the input steered by the guide, three 8-bit planes with one pitch; eps in squared
 * sample units. 0; -2 for eps not above 0 or a null plane; -201. */
PORTIVA_API int32_t MR31GuidFilter_1C(hMemMgr hMem, const uint8_t* pGuide, const uint8_t* pInput, uint8_t* pOutput,
                                      int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lRadius, float fEps);
/* The guided filter on copies point-sampled by lScale, its coefficients enlarged again. Three MR31_FMT_GRAY images
 * (either form) of one size. 0; -2 for a missing record or plane, a scale below 1 or above a side, or eps not
 * above 0; -101 for another format; -102 for planes of other sizes; -201. */
PORTIVA_API int32_t MR31FastGuidedFilter_1C(hMemMgr hMem, const MR31Img* pGuide, const MR31Img* pInput,
                                            MR31Img* pOutput, int32_t lRadius, float fEps, int32_t lScale);

/* ---- Local-statistics beauty filter of one rectangle ------------------------------------------------------- */

/* Smooths the destination's luma (plane 0, in place; may be the source plane) inside [x0, x1) x [y0, y1) (on
 * multiples of 4; partial quarter cells are left alone) toward quarter-grid means over 2^k-pixel windows (k >= 3),
 * weighted by flatness, brightness and the mask (data and pitch read, 1 / lScale of the image). The plain entry
 * blends in 255ths without rounding (a mask of 0 darkens by 1); the vector entry (k = 6 only) rounds in 256ths and
 * reads the mask once per 16 pixels. 0 (also for an empty rectangle); -2; -201. */
PORTIVA_API int32_t _DoSkinBeauty_Ex(hMemMgr hMem, const uint8_t* pSrc, int32_t lSrcPitch, MR31Img* pDst,
                                     const MR31Mask* pMask, int32_t lUnused1, int32_t lX0, int32_t lY0, int32_t lX1,
                                     int32_t lY1, int32_t lScale, int32_t lUnused2, int32_t lK, int32_t lStrength);
PORTIVA_API int32_t DoSkinBeauty_Ex_Neon(hMemMgr hMem, const uint8_t* pSrc, int32_t lSrcPitch, MR31Img* pDst,
                                         const MR31Mask* pMask, int32_t lUnused1, int32_t lX0, int32_t lY0, int32_t lX1,
                                         int32_t lY1, int32_t lScale, int32_t lUnused2, int32_t lK, int32_t lStrength);
/* The means and weights of the quarter rectangle [qx0, qx1) x [qy0, qy1) with context rows [cy0, cy1), windows of
 * 2^lWindowExponent quarter samples (the vector entry passes k - 2). 0, -2, -201. */
PORTIVA_API int32_t GetPrepareData_Ex_Neon(hMemMgr hMem, const uint8_t* pSrc, int32_t lPitch, int32_t lQx0,
                                           int32_t lQy0, int32_t lQx1, int32_t lQy1, int32_t lContextX0,
                                           int32_t lContextY0, int32_t lContextX1, int32_t lContextY1, int32_t lStep,
                                           int32_t lWindowExponent, int32_t lStrength, uint8_t* pu8Mean,
                                           uint8_t* pu8Weight);
/* The clipped-window means (and means of squares) of the target rectangle's quarter samples inside the context,
 * written at (y - lOutY) * lOutPitch + (x - lOutX); samples with a zero half size are skipped. 0, -2, -201. */
PORTIVA_API int32_t GetAverDlt_Border(hMemMgr hMem, const uint8_t* pSrc, int32_t lPitch, int32_t lX0, int32_t lY0,
                                      int32_t lX1, int32_t lY1, int32_t lContextX0, int32_t lContextY0,
                                      int32_t lContextX1, int32_t lContextY1, int32_t lOutX, int32_t lOutY,
                                      int32_t lUnused1, int32_t lUnused2, int32_t lStep, int32_t lOutPitch,
                                      int32_t lUnused3, int32_t lHalfWindow, uint8_t* pu8Mean,
                                      uint16_t* pu16MeanSquares);
/* Integral images (sums and sums of squares, u32, wrapping) with a zero first row and column; lOutPitch words. */
PORTIVA_API void Integral_neon(const uint8_t* pSrc, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lOutPitch,
                               uint32_t* pu32Sums, uint32_t* pu32Squares);

/* ---- Skin colour temperature ------------------------------------------------------------------------------ */

/* Warms or cools the whole image so that the mean colour of sure skin (mask above 250) moves its red-to-blue and
 * green-to-blue ratios lLevel percent of the way to the targets. Source QSVL_FMT_YUYV or QSVL_FMT_NV21, destination
 * of the same format and at least its size (may be the source: the result is the same). An odd last column (and
 * an odd last row of NV21) is left as it is. 0 (also when there is no sure skin); -4 for a null argument or mask
 * pixels, or a mask size of 0; -101 for another format; -102 for a smaller destination. */
PORTIVA_API int32_t SkinTemperature(const QSVL_OFFSCREEN* pSrc, QSVL_OFFSCREEN* pDst, float fRedTarget,
                                    float fGreenTarget, int32_t lLevel, const QMR_IMAGE* pMask);

/* ---- Adaptive histogram equalisation of the luma (chroma untouched) --------------------------------------- */

/* One interpolation job: band rows lFirstBand..lLastBand of the grid, mapped through the tile maps. */
typedef struct {
  MR31Img* pImage;
  const uint32_t* pu32Maps; /* lTilesX x lTilesY maps of 256 entries */
  int32_t lTilesX;
  int32_t lTilesY;
  int32_t lTileWidth;
  int32_t lTileHeight;
  int32_t lWidth; /* even */
  int32_t lHeight;
  int32_t lFirstBand;
  int32_t lLastBand;
} MR31CLAHEInterpArg;
PORTIVA_API int32_t MR31CLAHEInterpJob(void* pArg);
/* Equalises MR31_FMT_YUV420PLANAR, _YUV420LP, _YUV420VU or _YUYV luma in place on an nx x ny grid (2..16) with a
 * clip factor (0 and no change below 1.0000001). 0 (also for an image too small for the grid); -1 without a pool;
 * -2; -101; -201. */
PORTIVA_API int32_t _CLimitAHE(hMemMgr hMem, MR31ThreadPool* pPool, MR31Img* pImage, int32_t lTilesX, int32_t lTilesY,
                               float fClip);
/* The 8 x 8 equalisation at a level 1..100 (clip factor 1.003 to 1.3); a level below 1 changes nothing. */
PORTIVA_API int32_t MR31CLAHistoEqua(hMemMgr hMem, MR31ThreadPool* pPool, MR31Img* pImage, int32_t lLevel);

/* ---- Mask recolour ----------------------------------------------------------------------------------------- */

/* One row band of the mask recolour: rows [lY0, lY1), columns [lX0, lX1) of a QMR 4:2:0 two-plane image in
 * per-plane form, the working mask at 1 / lScale, the foundation weight lFoundation and ruddy weight lRuddy (256ths),
 * the colours Y << 16 | U << 8 | V; tables from the job's private pool hMem. */
typedef struct {
  hMemMgr hMem;
  MR31Img* pImage;
  int32_t lX0;
  int32_t lY0;
  int32_t lX1;
  int32_t lY1;
  const MR31Mask* pMask;
  int32_t lScale;
  int32_t lFoundation;
  int32_t lRuddy;
  uint32_t u32Reference;
  uint32_t u32Target;
  int32_t lResult; /* written by the job: 0, -2, -101, -201 */
} MR31ReColorArg;
PORTIVA_API int32_t MR31ReColorJob(void* pArg);

/* Tints a MR31_FMT_YUV420LP or _YUV420VU image in place under a skin mask at 1 / lScale (even, at least 2): the
 * foundation level pulls luma (from the reference luma to the target's) and chroma toward the target colour, the
 * ruddy level lifts the luma along a brightening curve; both levels 0..100, a negative one takes no part. Rows are
 * cut into bands run on the pool. 0 (also when both levels are 0 or less); -1 without a pool; -2; -101 for another
 * layout; -102 for a mask smaller than the image / lScale; -201. */
PORTIVA_API int32_t SkinReColorByMask(hMemMgr hMem, MR31ThreadPool* pPool, MR31Img* pImage, const MR31Mask* pMask,
                                      int32_t lScale, uint32_t u32Target, uint32_t u32Reference,
                                      int32_t lFoundationLevel, int32_t lRuddyLevel);

/* ---- Still soften ------------------------------------------------------------------------------------------ */

/* The still-image road of QMR_SkinSoften: smooths, whitens, darkens and contrasts the skin of every connected skin
 * region of the context's mask band by band on its pyramid, then tints and recolours the chroma of the skin (ruddy,
 * foundation). Source and destination are interior images of one size and format (per-plane form; may be one
 * image); the context's mask must exist. 0 (also when every level is 0); -1 without workers; -2 for a null argument,
 * a missing mask or a mask scale above the work scale; -101; -102; -201; -1003 when the recolour finds no skin; the
 * codes of the face colour, the feature exclusion and the band filters. */
PORTIVA_API int32_t MR31CleanByMask(QMR_HANDLE hHandle, const MR31Img* pSrc, MR31Img* pDst);

/* ---- Ruddy and foundation recolour of the still soften --------------------------------------------------- */

/* One row band of the still soften's recolour: image rows [lY0, lY1) and columns [lX0, lX1) (multiples of the work
 * scale are used; lX0 a multiple of 4) of a MR31_FMT_YUV420PLANAR, _YUV420LP, _YUV420VU (per-plane form) or
 * _YUYV image. The chroma is weighted by the mask at 1 / lScale of the image (lScale a power of two, at least 2),
 * enlarged bilinearly to the chroma grid: the ruddy strength lRuddy (0..204) lifts reddish V by at most 4 and
 * bluish U by at most 9, the foundation strength lFoundation (0 or 8..41) pulls U and V toward those of the
 * foundation colour (Y << 16 | U << 8 | V). Luma is not touched; tables come from the job's private pool hMem. */
typedef struct {
  hMemMgr hMem;
  int32_t lX0;
  int32_t lY0;
  int32_t lX1;
  int32_t lY1;
  MR31Img* pImage;
  const MR31Mask* pMask;
  uint32_t u32Foundation;
  int32_t lScale;
  int32_t lRuddy;
  int32_t lFoundation;
  int32_t lResult; /* written by the job: 0; -2 for an empty band or a bad record; -101 another layout; -201 */
} MR31ReColorBandArg;
/* Job function for MR31DoWork_Parallel; a null record does nothing. Returns the result it writes. */
PORTIVA_API int32_t MR31ReColorBandJob(void* pArg);

/* ---- Auto skin tone ------------------------------------------------------------------------------------------ */

/* Measures the skin of the largest face (box rounded down to multiples of 4, reduced by lScale, paired with the skin
 * mask at 1 / lScale) and corrects the whole image toward a preferred skin tone by 256-entry tables: level 1 (tone)
 * brightens a dark face, level 2 (colour strength, 0..100) scales the colour pull and level 3 (balance, 50 neutral)
 * pulls U (below 50) or V (above 50) toward its target; the mask switch weights every table by the skin mask. The
 * path switch picks the RGB road (nonzero: red and blue gains and a luma tone curve applied to a B, G, R working
 * copy, converted there and back) or the YUV road (0: Y, U, V tables applied in place and smoothed from call to
 * call through the state block at *ppState, which the caller frees with MMemFree on hMem). The equalisation level
 * (0 does nothing) runs MR31CLAHistoEqua first. Layouts MR31_FMT_YUV420PLANAR, _YUV420LP, _YUV420VU (per-plane
 * form) and _YUYV; the RGB road also any layout MR31ImgFmtTrans converts. An odd last row or column is kept by
 * the YUV road. 0 (also with nothing to do, no face or no measured skin); -1 without a pool; -2 for a null mask,
 * state field or image, or the RGB road without rectangles; -101; -201. */
PORTIVA_API int32_t MR31AutoSkinTone(hMemMgr hMem, MR31ThreadPool* pPool, const MR31Mask* pMask, int32_t lScale,
                                     const MR31Rect* pFaces, int32_t lFaceNum, MR31Img* pImage, int32_t lLevel1,
                                     int32_t lLevel2, int32_t lLevel3, int32_t lEqualiseLevel, int32_t lMaskSwitch,
                                     int32_t lPathSwitch, void** ppState);
/* The YUV road's tables (identity unless measured) and the state update. 0; -2 for a null table; -201; the curve
 * builder's codes. */
PORTIVA_API int32_t MR31CalcAutoToneInfByYUV(hMemMgr hMem, const MR31Img* pImage, const MR31Mask* pMask, int32_t lScale,
                                             const MR31Rect* pFaces, int32_t lFaceNum, uint8_t* pu8YTable,
                                             uint8_t* pu8UTable, uint8_t* pu8VTable, int32_t lLevel1, int32_t lLevel2,
                                             int32_t lLevel3, void** ppState);
/* The RGB road's red, green, blue gain tables and luma tone table (identity unless measured). 0; -2 for a null
 * table; -201; the curve builder's codes. */
PORTIVA_API int32_t MR31CalcAutoToneInfByRGB(hMemMgr hMem, const MR31Img* pImage, const MR31Rect* pFaces,
                                             int32_t lFaceNum, const MR31Mask* pMask, int32_t lScale,
                                             uint8_t* pu8RTable, uint8_t* pu8GTable, uint8_t* pu8BTable,
                                             uint8_t* pu8ToneTable, int32_t lLevel1, int32_t lLevel2, int32_t lLevel3);
/* For each of three histograms of 256 counts, the mean bin after cutting lLow counts from the bottom and lHigh from
 * the top (the top bin reached is left out); 0 for an empty range. */
PORTIVA_API void MR31TrimmedChannelMeans(const uint32_t* pu32First, const uint32_t* pu32Second,
                                         const uint32_t* pu32Third, int32_t lLow, int32_t lHigh, int32_t* plFirst,
                                         int32_t* plSecond, int32_t* plThird);
/* A byte table bending the channel by the gain (above 1 lifts it). 0, -2 for a null table, -201. */
PORTIVA_API int32_t MR31GainToneCurve(hMemMgr hMem, uint8_t* pu8Table, float fGain);

/* A strip of the RGB road: a MR31_FMT_BGR view, the full-size mask rows of the same strip (read only with the mask
 * switch), the tables. Without the mask switch the tone table follows the gains, which reach dark pixels less. */
typedef struct {
  MR31Img image;
  MR31Mask mask;
  int32_t lMaskSwitch;
  const uint8_t* pu8RTable;
  const uint8_t* pu8GTable;
  const uint8_t* pu8BTable;
  const uint8_t* pu8ToneTable;
  int32_t lResult; /* written by the job: 0, -2, -101 */
} MR31AutoToneRGBArg;
PORTIVA_API int32_t MR31AutoToneStripRGB(void* pArg);

/* A strip of the YUV road: rows [lY0, lY1) and columns [lX0, lX1) (even bounds) of the image through the tables,
 * weighted with the mask switch by the half-size mask (lMaskScale 2) at each chroma site. */
typedef struct {
  MR31Img* pImage;
  int32_t lX0;
  int32_t lY0;
  int32_t lX1;
  int32_t lY1;
  const uint8_t* pu8YTable;
  const uint8_t* pu8UTable;
  const uint8_t* pu8VTable;
  int32_t lMaskSwitch;
  const MR31Mask* pMask;
  int32_t lMaskScale;
  int32_t lResult; /* written by the job: 0, -2, -101 */
} MR31AutoToneYUVArg;
PORTIVA_API int32_t MR31AutoToneStripYUV(void* pArg);

/* ---- Tone curves: 256-entry tables blended with the identity by a weight w in 256ths --------------------- */

PORTIVA_API void QMR_GetCurveByConic(int32_t lKnee, uint8_t* pu8Table, uint32_t u32Weight);
PORTIVA_API void QMR_GetCurveByCubic(int32_t lKnee, uint8_t* pu8Table, uint32_t u32Weight);
/* The identity pulled toward the constant level. */
PORTIVA_API void QMR_GetTransByLevel(uint32_t u32Level, uint8_t* pu8Table, uint32_t u32Weight);
/* Maps the knee to the target, shifting the rest; a brightening foot has slope 1.2. */
PORTIVA_API void QMR_GetOffsetTrans(uint32_t u32Target, int32_t lKnee, uint8_t* pu8Table, uint32_t u32Weight);
/* An S around the knee (0..256); the weight comes before the table. */
PORTIVA_API void QMR_GetContrastCurve(int32_t lKnee, uint32_t u32Weight, uint8_t* pu8Table);
/* A 32-bit table from the quadratic Bezier through three points; 0, -2 for a null table, -201. */
PORTIVA_API int32_t QMR_GetBesier2_Curve(hMemMgr mem, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t x2,
                                         uint32_t y2, uint32_t* pu32Table);

/* ---- Still soften parameters ------------------------------------------------------------------------------ */

/* The per-level filter parameters of the still soften (words 0..36). */
typedef struct {
  int32_t ai32LumaStrength[6];
  int32_t ai32LumaBlend[6];
  int32_t ai32DetailGain[5];
  uint32_t u32LumaFlags; /* byte i: level i (levels from 4 up use byte 3) */
  int32_t ai32ChromaStrength[6];
  int32_t ai32ChromaBlend[6];
  /* Word 30: the coarse luma that picks a level's strength is read x this / 256 when it is above 256 (the still
   * soften raises it for a face darker than luma 144, to 256 x 144 / the face's luma); 256 by default. */
  int32_t i32StrengthLumaQ8;
  int32_t ai32Unused[4];
  uint32_t u32ChromaFlags;
  MR31IPB* pPyramids; /* a pyramid set made by the caller, or null */
} MR31CleanParam;

/* Fills words 0..35 from the level count (2..6), soften level and model; pPyramids is left alone. */
PORTIVA_API void MR31SetDefaultCleanParam(MR31CleanParam* pParam, int32_t lLevels, int32_t lSoftenLevel,
                                          uint32_t u32Model);

PORTIVA_END_DECLS

#endif /* PORTIVA_RETOUCH_H */
