/*
 * The framework: one engine per image stream that sequences face detection, landmarks, skin masks and every effect,
 * for hosts that drive each stage themselves.
 *
 * Call order: QNV_Create (optionally QNV_PostCreate); per image QNV_FaceDetect, QNV_OutlineDetect,
 * QNV_ResetFaceInImage (which fills a QNV_PARAM with the defaults this image allows), then QNV_Process with the
 * edited QNV_PARAM; QNV_Release at the end. QNV_LoadParamFromConfig turns a configuration blob into a QNV_PARAM and
 * keeps its template images in the engine; call it after the reset, which rewrites the parameters.
 *
 * Ownership and lifetime:
 * - The host owns every image it passes and every record it fills. Everything an engine makes comes from the hMemMgr
 *   given to QNV_Create (null: the system heap) and goes back in QNV_Release, which also takes back an engine whose
 *   creation failed after the handle was written.
 * - The engine reads the pixels of the image of the last successful QNV_ResetFaceInImage after that call has
 *   returned (QNV_GetSkinMask builds its mask on it; a QNV_UpdateFaceInfo given an image and edited key points puts
 *   its image in that place): the host keeps that image alive, its planes unfreed, until it has taken what it wants
 *   from the engine for it, or until the next successful reset or QNV_Release.
 * - What an engine hands out points into it: key-point records and face information live until the next
 *   QNV_ResetFaceInImage or QNV_Release; the style name of QNV_GetConfigVersion until the next style item.
 * - The version records are static and live as long as the library.
 *
 * Threads: an engine serves one thread at a time. The log sink and clock are process-wide; set them before any
 * engine runs. The engine's components run worker threads of their own, inside the calls.
 *
 * Result codes: 0 done; -1 the landmark tracker could not be made; -2 a null argument; -4 a null engine (config);
 * -201 out of memory; -1508 a configuration item that cannot be read.
 */
#ifndef PORTIVA_FRAMEWORK_H
#define PORTIVA_FRAMEWORK_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/feature_mask.h"
#include "portiva/memory.h"
#include "portiva/offscreen.h"
#include "portiva/version.h"

PORTIVA_BEGIN_DECLS

typedef void* QNV_HANDLE;

#define QNV_MAX_FACES 32
#define QNV_OUTLINE_POINTS 95

/* ---- Records ---------------------------------------------------------------------------------------------------- */

/* Points: lPtNum (x, y) pairs at pPoints. */
typedef struct __tag_QNV_POINTS {
  int32_t* pPoints;
  int32_t lPtNum;
} QNV_POINTS;

/* The faces of an image: rectangles (left, top, right, bottom, image pixels), their count and roll in degrees. */
typedef struct __tag_QNV_FACERECT {
  int32_t rcFace[QNV_MAX_FACES][4];
  int32_t lFaceNum;
  int32_t lRoll[QNV_MAX_FACES];
} QNV_FACERECT;

/* One face's outline: 95, 16 or 4 meaningful pairs, or a count of 0 for no outline. */
typedef struct __tag_QNV_OUTLINE {
  int32_t pts[QNV_OUTLINE_POINTS][2];
  int32_t lPtNum;
} QNV_OUTLINE;

/* Key-point groups of one face: contour pair, two eyebrows, two eyes, nose, outer lip, inner lip. The points lie in
 * one engine-owned buffer; the host may move them and hand the array back through QNV_FACEINFO. */
#define QNV_KEYPOINT_GROUPS 8
typedef struct __tag_QNV_KEYPOINTS {
  QNV_POINTS group[QNV_KEYPOINT_GROUPS];
} QNV_KEYPOINTS;

/* Faces a call works on: faces lFirstFace .. lFirstFace + faces.lFaceNum - 1. pKeyPoints addresses the engine's 32
 * key-point records (absolute face index); pReserved768 an engine buffer nothing reads. */
typedef struct __tag_QNV_FACEINFO {
  QNV_FACERECT faces;
  QNV_KEYPOINTS* pKeyPoints;
  void* pReserved768;
  int32_t lFirstFace;
} QNV_FACEINFO;

/* Effect statuses. The host sets 0, 1 or 2; the engine reports 3 and 4 for effects this image cannot carry. */
#define QNV_FEATURE_UNDEFINED 0
#define QNV_FEATURE_ENABLE 1
#define QNV_FEATURE_DISABLE 2
#define QNV_FEATURE_INVALID 3
#define QNV_FEATURE_UNSUPPORT 4

typedef struct __tag_QNV_LEVEL_SLOT {
  int32_t lStatus;
  int32_t lLevel;
} QNV_LEVEL_SLOT;

typedef struct __tag_QNV_BRIGHT_SLOT {
  int32_t lStatus;
  int32_t lLevel;
  int32_t lRuddy;
} QNV_BRIGHT_SLOT;

typedef struct __tag_QNV_FOUNDATION_SLOT {
  int32_t lStatus;
  uint32_t u32Color; /* 0x00BBGGRR */
  int32_t lLevel;
} QNV_FOUNDATION_SLOT;

/* Feature parameters, 111 words; levels 0..100. A negative level in the host's record keeps the engine's. The
 * reserved words are zero and read by nothing. */
typedef struct __tag_QNV_PARAM {
  int32_t lReserved0;
  QNV_LEVEL_SLOT eEyeBright;
  int32_t lReserved3[7];
  QNV_LEVEL_SLOT eSkinSoften;
  QNV_BRIGHT_SLOT eSkinBright;
  QNV_FOUNDATION_SLOT eFoundation;
  QNV_LEVEL_SLOT eShapeStrengthen; /* skin contrast */
  QNV_LEVEL_SLOT eSuntan;
  QNV_LEVEL_SLOT eSkinTemperature;
  int32_t lReserved24[77];
  QNV_LEVEL_SLOT eNoseHighlight;
  QNV_LEVEL_SLOT eEyeEnlargment;
  QNV_LEVEL_SLOT eSmileDefine;
  QNV_LEVEL_SLOT eCheekLift;
  QNV_LEVEL_SLOT eSlenderFace;
} QNV_PARAM;

/* Mode word eModel. */
#define QNV_MODEL_OUTLINE_MASK 0x0000000F
#define QNV_OUTLINE_95 0
#define QNV_OUTLINE_16 1
#define QNV_OUTLINE_NONE 2
#define QNV_OUTLINE_4 3
#define QNV_MODEL_KEYPTS32 0x00000010
#define QNV_MODEL_KEYPTS22 0x00000020
#define QNV_MODEL_SOFTEN_MASK 0x00000F00
#define QNV_MODEL_WHOLEIMAGE 0x00001000
#define QNV_MODEL_VIDEO 0x00010000
#define QNV_MODEL_SKINEXTRACT 0x00100000

/* A template image of a configuration blob: format 0 empty, 17..20 one to four 8-bit planes, 51 a B, G, R plane, 52
 * and 53 that plane with one or two 8-bit planes. Planes, points and name belong to the engine. */
typedef struct __tag_QNV_TEMPLATE_IMG {
  uint32_t u32Format;
  int32_t i32Width;
  int32_t i32Height;
  uint8_t* ppu8Plane[4];
  int32_t pi32Pitch[4];
  int32_t* pPoints;
  int32_t lPtNum;
  char szName[32];
  int32_t lOwned;
} QNV_TEMPLATE_IMG;

/* Turns an encoded template file into one plane: allocate *ppPlane from mem, write its width, height and bits per
 * pixel (8 or 24); 0 on success. The framework computes the pitch (width, or three widths, rounded up to 4). */
typedef int32_t (*QNV_DECODE_FUNC)(hMemMgr mem, uint8_t* pData, int32_t lBytes, uint8_t** ppPlane, int32_t* plWidth,
                                   int32_t* plHeight, int32_t* plBitsPerPixel);

/* Optional record of QNV_Create. pModelData and lModelBytes name a makeup model blob (the built-in one when no record
 * is given); the blob must outlive the engine. fnDecode serves the configuration blob's encoded templates. */
typedef struct __tag_QNV_CONFIG {
  int32_t lReserved1;
  int32_t lReserved2;
  const uint8_t* pModelData;
  int32_t lModelBytes;
  QNV_DECODE_FUNC fnDecode;
} QNV_CONFIG;

/* ---- Log sink and clock (process-wide) --------------------------------------------------------------------------- */

typedef void (*QNV_PRINTF)(const char* pText);
typedef void (*QNV_PRINTF_EX)(const char* pText, void* pParam);
typedef uint32_t (*QNV_TIMER)(void);

/* The one-argument sink wins when both are set; a null sink silences it. */
PORTIVA_API void QNV_SetPrintf(QNV_PRINTF fnPrintf);
PORTIVA_API void QNV_SetPrintfEx(QNV_PRINTF_EX fnPrintf, void* pParam);
/* A clock in milliseconds; elapsed times in the log are 0 without one. */
PORTIVA_API void QNV_SetTimer(QNV_TIMER fnTimer);
/* Formats into 1,024 bytes (longer lines are cut at 1,023 characters) and hands the text to the sink; returns before
 * formatting when no sink is set. */
PORTIVA_API void qnvJPrintf(const char* pFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* The clock's value, 0 without a clock. */
PORTIVA_API uint32_t qnvJGetCurrentTime(void);

/* ---- Engine ------------------------------------------------------------------------------------------------------ */

/* Makes an engine on mem (null: the system heap) and its landmark tracker, whose worker threads start here. The handle
 * is written in every case; after -1 or -201 with a non-null handle, QNV_Release takes it back. */
PORTIVA_API int32_t QNV_Create(hMemMgr mem, const QNV_CONFIG* pConfig, QNV_HANDLE* phHandle);
/* Stores the maximum face count (the detectors are handed at most 32) and the image, and makes the tracking engine
 * of video frames for that image's size and format when there is none: the tracking engine's code (0 when one
 * exists), -2 for a null handle or image. */
PORTIVA_API int32_t QNV_PostCreate(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t eModel, int32_t lScale,
                                   int32_t lMaxFaceNum);
/* Frees everything the engine made; 0, also for a null handle. */
PORTIVA_API int32_t QNV_Release(QNV_HANDLE hHandle);
PORTIVA_API hMemMgr QNV_GetMemMgr(QNV_HANDLE hHandle);
/* The address of the engine's configuration-data slot, which nothing in the library fills. */
PORTIVA_API void** QNV_GetConfigData(QNV_HANDLE hHandle);
/* The template's name, null for a null record. */
PORTIVA_API const char* QNV_GetModelName(QNV_HANDLE hHandle, const QNV_TEMPLATE_IMG* pTemplate);

/* Switches: 0, -2 for a null handle. */
PORTIVA_API int32_t QNV_EnableNoOutlineProcess(QNV_HANDLE hHandle, int32_t lEnable);
PORTIVA_API int32_t QNV_EnableIrisDetectInAdvance(QNV_HANDLE hHandle, int32_t lEnable);
PORTIVA_API int32_t QNV_EnableMultiThread(QNV_HANDLE hHandle, int32_t lEnable);

/* ---- Detection and landmarks ------------------------------------------------------------------------------------ */

/* Finds the faces of one image and makes them the engine's current faces; copies them into *pFaces when given.
 * Video frames (eModel with QNV_MODEL_VIDEO) go to the kept tracking engine, made for the first frame's size and
 * format and made again when they change; still images to a still detector made for the call. lScale: the detection
 * scale (16 for previews, 24 for captures). 0; -2 for a null engine or image; -903 for an orientation code outside
 * 1..12; else the detector's code. After a failure *pFaces holds the engine's faces as they stood. */
PORTIVA_API int32_t QNV_FaceDetect(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t eModel, int32_t lScale,
                                   QNV_FACERECT* pFaces);
/* Places the landmarks of the given faces (the first ten are searched) and expands them into 95- or 16-point
 * outlines by the outline field of eModel. pOutlines (32 entries, may be null) receives each given face's outline,
 * which points into the engine until its next QNV_OutlineDetect or QNV_Release. 0; -1 when a tracker cannot be made;
 * -2 for a null argument; -1411 for a layout other than 95 or 16 points; -1412 for a roll other than 0, 30, ..., 330
 * degrees; else the tracker's code. */
PORTIVA_API int32_t QNV_OutlineDetect(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QNV_FACERECT* pFaces,
                                      int32_t eModel, QNV_POINTS* pOutlines);

/* Sets one image up for QNV_Process. Faces: pFaces, or detection on pImage. Outlines: pOutlines (32 entries; entry
 * 0's count, 95, 16 or 4, sets the layout), or landmark detection. Builds one key-point record per face, restores
 * the default parameters with what face 0's outline allows, and prepares the retouch context and one feature-mask
 * engine per face. *pParam receives the engine's parameters and *pFaceInfo the faces and key points (both may be
 * null), also after -201. 0; -2 for a null engine or an image below 1 x 1; -201 when a key-point record cannot be
 * made. Failures of the components beneath are logged and do not reach the result. */
PORTIVA_API int32_t QNV_ResetFaceInImage(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QNV_FACERECT* pFaces,
                                         const QNV_POINTS* pOutlines, QNV_PARAM* pParam, QNV_FACEINFO* pFaceInfo,
                                         int32_t eModel);

/* Progress of QNV_Process: the percent so far, a word that is always 0, the host's value. Any answer but 0 stops the
 * run and becomes its result. */
typedef int32_t (*QNV_PROGRESS)(int32_t lPercent, int32_t lReserved, void* pParam);

/* Applies the effects to one image set up by QNV_ResetFaceInImage: copies pSrc into pDst (row by row, each with its
 * own pitch) unless they share their planes, merges pParam into the engine's parameters, takes edited key points of
 * pFaceInfo back, builds the skin mask when pParam asks for a skin effect (or takes the preset of QNV_SetSkinMask
 * once), runs the skin stages and then reshapes face by face, all in place on pDst. pFaceInfo's lFirstFace and
 * lFaceNum choose the faces (default: all). 0; -2 for a null engine, image or a range beyond 32 faces; -102 images
 * of different format or size; -101 a layout the copy does not know; -1509 a skin request for a range that does not
 * start at face 0 in whole-image mode; -201; the mask step's code; the progress callback's answer. Single effects
 * that fail are logged and skipped. */
PORTIVA_API int32_t QNV_Process(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, const QNV_PARAM* pParam,
                                const QNV_FACEINFO* pFaceInfo, QSVL_OFFSCREEN* pDst, QNV_PROGRESS fnProgress,
                                void* pParam2);

/* ---- Outputs and hand-overs ------------------------------------------------------------------------------------- */

/* Copies a host's skin mask (right - left by bottom - top bytes, pitch at least the width) into the engine as the
 * preset of the next QNV_Process, which takes it once. The mask is taken to start at the image's corner. 0; -2 for
 * a null engine, record or data, an empty mask or a pitch below its width; -201 (no preset then). */
PORTIVA_API int32_t QNV_SetSkinMask(QNV_HANDLE hHandle, const qfmAreaMask* pMask);
/* The skin mask of the image of the last reset, at the retouch component's reduced scale, built on that image's pixels
 * when no QNV_Process has built it yet: the image must still be alive. The mask belongs to the engine and lives until
 * the next QNV_ResetFaceInImage or QNV_Release, whatever runs or updates come between; a later QNV_GetSkinMask may
 * write the mask of that moment into the same bytes. 0; -2; -1003 when no mask could be made or kept. */
PORTIVA_API int32_t QNV_GetSkinMask(QNV_HANDLE hHandle, qfmAreaMask* pMask);
/* One face's eyebrow curves, lip mask and eye masks from its feature-mask engine, which owns them: a curve lives until
 * the next QNV_GetBrowCurve for that face, a mask until the face's outline changes. -2 for a null engine or a face
 * outside 0 .. face count - 1; else the feature-mask engine's code. */
PORTIVA_API int32_t QNV_GetBrowCurve(QNV_HANDLE hHandle, int32_t lFace, qfmCurve* pFirst, qfmCurve* pSecond);
PORTIVA_API int32_t QNV_GetLipMask(QNV_HANDLE hHandle, int32_t lFace, qfmAreaMask* pMask);
PORTIVA_API int32_t QNV_GetEyeMask(QNV_HANDLE hHandle, int32_t lFace, qfmAreaMask* pFirst, qfmAreaMask* pSecond);
/* Face lFace's outline (room for 95 pairs), its count and its rectangle, each when its pointer is given; nothing for
 * a null engine or a face outside 0..31. */
PORTIVA_API void QNV_GetFeaturePoints(QNV_HANDLE hHandle, int32_t lFace, int32_t* pPoints, int32_t* plCount,
                                      int32_t* pRect);
/* Hands a preview engine's faces to a capture engine, whose still detection then looks for them in the photo when it
 * finds fewer. 0; -4 for a null engine; -2 for a preview side below 1. */
PORTIVA_API int32_t QNV_FaceConsistence(QNV_HANDLE hCapture, QNV_HANDLE hPreview, int32_t lPreviewWidth,
                                        int32_t lPreviewHeight);
/* Has no effect; 0, -2 for a null engine. */
PORTIVA_API int32_t QNV_EnableOutlineCheck(QNV_HANDLE hHandle, int32_t bCheck);
/* The most faces detection reports (at most 32 whatever the value). 0; -2. */
PORTIVA_API int32_t QNV_SetMaxFaceNum(QNV_HANDLE hHandle, int32_t lMaxFaceNum);
/* Debug drawing into the host's image: each face's landmarks (not the eyebrows) as small squares of side about
 * 2 lPointSize + 2 (none for a negative size) and its rectangle. */
PORTIVA_API void QNV_DrawFeaturePoints(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t lPointSize);

/* Takes edited key points and parameters back between QNV_Process calls without a new reset: each face of
 * pFaceInfoIn's range whose two contour key points are equal counts as removed (no outline, no outline effects);
 * the others' key points are written into their outlines. pNewParam is merged into the engine's parameters; the
 * outputs are filled as by the reset. 0 (also for a null engine); -1203 without a key-point array; -903 for a range
 * outside the faces of the last reset. pFaces is only compared with the engine's faces, in the log. */
PORTIVA_API int32_t QNV_UpdateFaceInfo(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QNV_FACERECT* pFaces,
                                       const QNV_FACEINFO* pFaceInfoIn, const QNV_PARAM* pNewParam,
                                       QNV_PARAM* pParamOut, QNV_FACEINFO* pFaceInfoOut);

/* ---- Configuration blob ------------------------------------------------------------------------------------------ */

/* Reads a blob of lConfigBytes bytes: its switches and levels into *pParam (first zeroed), its template images and
 * style name into the engine. 0; 0 without touching anything for lConfigBytes below 1; -4 for a null engine or
 * record; -1508 for an item that runs past the blob's end, breaks a limit (four integers, four files, a 63-byte
 * style name), asks for an encoded image without a decode hook, or cannot be stored. After -1508 *pParam stays zeroed;
 * templates already loaded stay in the engine. */
PORTIVA_API int32_t QNV_LoadParamFromConfig(QNV_HANDLE hHandle, QNV_PARAM* pParam, const uint8_t* pConfig,
                                            int32_t lConfigBytes);

/* ---- Versions ---------------------------------------------------------------------------------------------------- */

PORTIVA_API const QVERSION* QNV_GetIntegrateVersion(QNV_HANDLE hHandle);
/* Zero numbers and the engine's style name as the version text; null for a null handle. */
PORTIVA_API const QVERSION* QNV_GetConfigVersion(QNV_HANDLE hHandle);

/* The components' records, filled once. */
PORTIVA_API const QVERSION* QNV_GetKelvoVersion(void);
PORTIVA_API const QVERSION* QNV_GetFaceMakeupVersion(void);
PORTIVA_API const QVERSION* QNV_GetFaceMaskVersion(void);
PORTIVA_API const QVERSION* QNV_GetMarunaVersion(void);
PORTIVA_API const QVERSION* QNV_GetOutlineVersion(void);
PORTIVA_API const QVERSION* QNV_GetFaceTrackingVersion(void);
PORTIVA_API const QVERSION* QNV_GetFaceDetectionVersion(void);

PORTIVA_END_DECLS

#endif /* PORTIVA_FRAMEWORK_H */
