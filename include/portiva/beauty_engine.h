/*
 * The top engine: one object per camera stream that beautifies preview frames and captured stills with four sliders
 * (soften, bright, slender face, larger eyes).
 *
 * Call order: QuorvelDetectEngine_Init once per stream; QuorvelDetectEngine_Process for every preview frame;
 * QuorvelDetectEngine_BeautyForCapture for a still; QuorvelDetectEngine_SetProperty at any time between calls;
 * QuorvelDetectEngine_UnInit at the end.
 *
 * Ownership and lifetime: the host owns every image and record it passes; the engine keeps none of them after a call.
 * Key points go into buffers the host provides (room for 25 pairs per entry). The version text belongs to the engine
 * and lives until QuorvelDetectEngine_UnInit.
 *
 * Threads: every call on one handle holds the handle's lock for its whole run, so calls on a handle never overlap; a
 * capture blocks that handle's previews meanwhile. Different handles share nothing but the framework's log sink.
 *
 * Memory: a capture takes a 178,257,920-byte pool from the system heap for its run and gives it back at the end.
 *
 * Result codes: 0 done; 2 a missing pointer or a mismatched image; 4 out of memory; else the framework's code.
 */
#ifndef PORTIVA_BEAUTY_ENGINE_H
#define PORTIVA_BEAUTY_ENGINE_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/framework.h"
#include "portiva/offscreen.h"

PORTIVA_BEGIN_DECLS

/* Feature mask bits. */
#define QDE_FEATURE_SOFTEN 0x01
#define QDE_FEATURE_SLENDER 0x10
#define QDE_FEATURE_BRIGHT 0x20
#define QDE_FEATURE_EYES 0x80

/* Read once by QuorvelDetectEngine_Init. Levels 0..100; face counts 1..10. */
typedef struct __tag_QDE_PARAMETERS {
  int32_t lFeatureMask;
  int32_t lMaxPreviewFaces;
  int32_t lMaxCaptureFaces;
  int32_t lSoftenLevel;
  int32_t lBrightLevel;
  int32_t lSlenderLevel;
  int32_t lEyesLevel;
  int32_t lReserved7[4];
  int32_t lNoOutline; /* handed to QNV_EnableNoOutlineProcess */
  int32_t lReserved12;
  int32_t lTuning[3]; /* stored clamped to 247..255, 125..209, 87..203; nothing reads them */
} QDE_PARAMETERS;

/* The sliders, copied in and out whole. */
typedef struct __tag_QDE_PROPERTY {
  int32_t lSoftenLevel;
  int32_t lBrightLevel;
  int32_t lSlenderLevel;
  int32_t lEyesLevel;
  int32_t lFeatureMask;
  int32_t lReserved;
  int32_t lTuning[3];
} QDE_PROPERTY;

#define QDE_MAX_RESULT_FACES 10

/* The host fills the output image with its destination buffer; the engine writes the rest. */
typedef struct __tag_QDE_PROCESS_RESULT {
  QSVL_OFFSCREEN stOutput;
  int32_t lResult;
  int32_t rcFace[QDE_MAX_RESULT_FACES][4];
  int32_t lFaceNum;
} QDE_PROCESS_RESULT;

typedef void* QDE_HANDLE;

PORTIVA_API int32_t QuorvelDetectEngine_Init(QDE_HANDLE* phHandle, const QDE_PARAMETERS* pParams);
PORTIVA_API int32_t QuorvelDetectEngine_UnInit(QDE_HANDLE hHandle);
/* A preview frame into pResult->stOutput (same format and size as pSrc). Without faces the output is left as it was
 * and the face count is 0. */
PORTIVA_API int32_t QuorvelDetectEngine_Process(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc,
                                                QDE_PROCESS_RESULT* pResult);
/* The same, with 25 key points per face into pKeyPoints (one entry per face, each with room for 25 pairs). */
PORTIVA_API int32_t QuorvelDetectEngine_ProcessOutPoint(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc,
                                                        QDE_PROCESS_RESULT* pResult, QNV_POINTS* pKeyPoints);
/* Key points alone: mode 0 on the preview engine, mode 1 on a still engine made for the call (up to 32 faces: give
 * 32 entries), any other mode no faces. */
PORTIVA_API int32_t QuorvelDetectEngine_GetPoint(QDE_HANDLE hHandle, int32_t lMode, const QSVL_OFFSCREEN* pSrc,
                                                 int32_t* plFaceNum, QNV_POINTS* pKeyPoints);
PORTIVA_API int32_t QuorvelDetectEngine_GetProperty(QDE_HANDLE hHandle, QDE_PROPERTY* pProperty);
PORTIVA_API int32_t QuorvelDetectEngine_SetProperty(QDE_HANDLE hHandle, const QDE_PROPERTY* pProperty);
/* A still from pSrc into pDst. A still without faces is copied unchanged. */
PORTIVA_API int32_t QuorvelDetectEngine_BeautyForCapture(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc,
                                                         QSVL_OFFSCREEN* pDst);
PORTIVA_API int32_t QuorvelDetectEngine_BeautyForCaptureOutPoint(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc,
                                                                 QSVL_OFFSCREEN* pDst, QNV_POINTS* pKeyPoints);
/* Into pResult->stOutput, with the faces and the code in pResult. */
PORTIVA_API int32_t QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc,
                                                                    QDE_PROCESS_RESULT* pResult,
                                                                    QNV_POINTS* pKeyPoints);
/* Three texts of 256 bytes each: build date, version, notice; null for a null handle. */
PORTIVA_API const char* QuorvelDetectEngine_GetVersion(QDE_HANDLE hHandle);

PORTIVA_END_DECLS

#endif /* PORTIVA_BEAUTY_ENGINE_H */
