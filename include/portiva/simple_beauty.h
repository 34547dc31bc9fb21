/*
 * The simple beauty interface: a small front end over one framework engine that chooses the framework's mode words,
 * parameters and scales itself. A host needs only QTV_FACERECT (at most ten faces).
 *
 * Call order per image: QTV_FaceDetect, QTV_OutlineDetect (which sets the image up), then QTV_SkinSoften and
 * QTV_FaceShapen with the same mode word. Mode word: exactly 0x10000 for preview frames; anything else is a still.
 *
 * Ownership: the handle's record and engine come from the pool given to QTV_Create and go back in QTV_Release.
 * Outlines handed out by QTV_OutlineDetect point into the handle until its next QTV_OutlineDetect or QTV_Release.
 * Images stay the host's, but the handle keeps the image it was last set up on: the one given to QTV_OutlineDetect,
 * or to a QTV_SkinSoften or QTV_FaceShapen whose mode word differs from the one before. A later QTV_SkinSoften reads
 * that image's pixels again when it has to rebuild the skin mask, whatever image it is given, so keep the image alive,
 * its planes unfreed, until the next QTV_OutlineDetect (or mode change) or QTV_Release. Calling QTV_OutlineDetect on
 * each image before its effect calls makes the kept image the one being processed.
 *
 * Threads: one handle serves one thread at a time.
 */
#ifndef PORTIVA_SIMPLE_BEAUTY_H
#define PORTIVA_SIMPLE_BEAUTY_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/framework.h"
#include "portiva/memory.h"
#include "portiva/offscreen.h"
#include "portiva/version.h"

PORTIVA_BEGIN_DECLS

#define QTV_MAX_FACES 10

typedef struct __tag_QTV_FACERECT {
  int32_t rcFace[QTV_MAX_FACES][4]; /* left, top, right, bottom */
  int32_t lFaceNum;
  int32_t lRoll[QTV_MAX_FACES]; /* degrees */
} QTV_FACERECT;

typedef void* QTV_HANDLE;

/* 0; -201 (null handle); the framework's code when its engine cannot be made (the handle is still written: release
 * it). */
PORTIVA_API int32_t QTV_Create(hMemMgr mem, QTV_HANDLE* phHandle);
PORTIVA_API int32_t QTV_Release(QTV_HANDLE hHandle);
/* Up to lMaxFaces faces (clamped to 0..10) into *pFaces when given. 0 or the framework's code; -2. */
PORTIVA_API int32_t QTV_FaceDetect(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t lMaxFaces, int32_t lMode,
                                   QTV_FACERECT* pFaces);
/* Landmarks for pFaces (or the last detected faces) and the set-up of the image; 25 points a face into pOutlines
 * (ten entries) when given. 0 (also for a face whose landmarks were lost: its 25 points are 0); -2; the set-up's
 * code when it fails. */
PORTIVA_API int32_t QTV_OutlineDetect(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QTV_FACERECT* pFaces,
                                      int32_t lMode, QNV_POINTS* pOutlines);
/* Soften and brighten skin from pSrc into pDst (same format and size). QNV_Process's code; -2; -102. */
PORTIVA_API int32_t QTV_SkinSoften(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, int32_t lMode, int32_t lSoften,
                                   int32_t lBright, QSVL_OFFSCREEN* pDst);
/* Slimmer face and larger eyes (levels halved) from pSrc into pDst. As QTV_SkinSoften. */
PORTIVA_API int32_t QTV_FaceShapen(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, int32_t lMode, int32_t lSlender,
                                   int32_t lEyes, QSVL_OFFSCREEN* pDst);
/* Hands a preview handle's faces to a capture handle. QNV_FaceConsistence's code; -4. */
PORTIVA_API int32_t QTV_FaceConsistence(QTV_HANDLE hCapture, QTV_HANDLE hPreview, int32_t lPreviewWidth,
                                        int32_t lPreviewHeight);
/* Debug drawing of the 25 points and the rectangle of each face. */
PORTIVA_API void QTV_DrawFeaturePoints(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t lPointSize);
PORTIVA_API const QVERSION* QTV_GetVersion(void);

PORTIVA_END_DECLS

#endif /* PORTIVA_SIMPLE_BEAUTY_H */
