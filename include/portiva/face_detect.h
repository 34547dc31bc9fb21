/*
 * Face detection and tracking: the tracking engine for video frames (QMFPQF_*, with the QFT_* wrappers over
 * QSVL_OFFSCREEN) and the still-image detector (QFD_*).
 *
 * Tracking engine. A host makes one engine per camera stream with QMFPQF_InitialFaceEngine (or QFT_InitialFaceEngine)
 * for one frame size and format, hands it every frame with QMFPQF_FaceFeatureDetect, and releases it with
 * QMFPQF_UninitialFaceEngine. Each frame call writes the faces of that frame into the QFT_FACERES given at creation:
 * inclusive rectangles (left, top, right, bottom) in frame pixels and one orientation code for all faces.
 *
 * Still-image detector. QFD_InitialFaceEngine makes a detector, QFD_StillImageFaceDetection finds the faces of one
 * image, QFD_FaceDetectionInLocalRegion confirms rectangles the host already has (for instance preview faces) on a
 * larger photograph, and QFD_UninitialFaceEngine releases it.
 *
 * Ownership and lifetime:
 * - Every engine takes all it keeps from the memory handle given at creation (null: the system heap) and gives it
 *   back in its release call. Pass the same memory handle to every call on one engine.
 * - QFT_FACERES: the host owns the record; its rectangle array belongs to the tracking engine (allocated at creation
 *   with room for the maximum face count, freed by QMFPQF_UninitialFaceEngine, which clears the pointer). The
 *   rectangles are rewritten by every frame call.
 * - QFD_FACERES: the host owns the record and both arrays, with room for the maximum face count.
 * - Frames and images belong to the host; no call keeps a pointer to them after it returns. They are only read,
 *   except that QFT_WriteFaceRes(engine, 1) makes the frame call draw the face boxes into NV12 frames.
 * - An engine is a single-threaded object without locks: calls on one engine must not overlap. Callbacks run on the
 *   calling thread inside the call and must not call back into the same engine.
 * - The version records are static and live as long as the library.
 *
 * Result codes of both engines: 0 success, 1 a built-in cascade could not be loaded, 2 invalid argument or
 * unsupported format, 4 out of memory, 5 tracking switched off (frame call only).
 */
#ifndef PORTIVA_FACE_DETECT_H
#define PORTIVA_FACE_DETECT_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"
#include "portiva/offscreen.h"
#include "portiva/version.h"

PORTIVA_BEGIN_DECLS

/* Orientation codes of the faces (degrees of roll, counter-clockwise). Tracking reports 1..4, still detection
 * 1..12. */
typedef int32_t QFD_ORIENTCODE;
#define QFD_OC_0 1
#define QFD_OC_90 2
#define QFD_OC_270 3
#define QFD_OC_180 4
#define QFD_OC_30 5
#define QFD_OC_60 6
#define QFD_OC_120 7
#define QFD_OC_150 8
#define QFD_OC_210 9
#define QFD_OC_240 10
#define QFD_OC_300 11
#define QFD_OC_330 12

/* Orientation modes of the tracking engine: 1, 2 search 0, 90 and 270 degrees; 3, 4, 5, 6 fix 0, 90, 270, 180;
 * 7 searches all four; 8 all four, or 0 and 90 on alternate cycles; 9 takes each frame's hint. Other values count
 * as 1. */
#define QMFPQF_OM_DEFAULT 1
#define QMFPQF_OM_FIX_0 3
#define QMFPQF_OM_FIX_90 4
#define QMFPQF_OM_FIX_270 5
#define QMFPQF_OM_FIX_180 6
#define QMFPQF_OM_ALL 7
#define QMFPQF_OM_HINT 9

/* ---- Tracking engine -------------------------------------------------------------------------------------- */

/* What the engine is made for. Accepted formats: RGB565, BGR565, BGR888, RGB888, BGRA8888, YUYV, UYVY, I420, I422H,
 * YV12, NV12, NV21, LPI422H, NEGUYV422, MONOUYV422. */
typedef struct __tag_QMFPQF_IMAGEINFO {
  int32_t lWidth;
  int32_t lHeight;
  uint32_t u32Format; /* a QSVL_FMT_* code */
  int32_t lPitch;     /* bytes per row of plane 0 */
} QMFPQF_IMAGEINFO;

/* One frame. Planar and two-plane formats (I420, I422H, NV12, NV21, LPI422H; YV12 with planes 1 and 2 exchanged and
 * given as I420) fill pitch[0..2] and plane[0..2]. Packed and RGB formats use the chunky form: pitch[0] is the pitch
 * and the pitch[1] word holds the pixel address. The pitch words are pointer-wide for that reason. */
typedef struct __tag_QMFPQF_IMAGE {
  int32_t lWidth;
  int32_t lHeight;
  uint32_t u32Format;
  intptr_t pitch[4];
  uint8_t* plane[4];
} QMFPQF_IMAGE;

/* The faces of the last frame. rects: four int32 per face (left, top, right, bottom, inclusive); the engine owns the
 * array. count: faces reported. orient: one orientation code (1..4) for all faces, written when count > 0. */
typedef struct __tag_QFT_FACERES {
  int32_t* rects;
  int32_t count;
  int32_t orient;
} QFT_FACERES;

/* The argument of QMFPQF_SetProcessArea: detection rectangle, then tracking rectangle (inclusive, frame pixels). The
 * tracking rectangle clips every reported face; the detection rectangle is kept with the settings. */
typedef struct __tag_QMFPQF_AREA {
  int32_t rcDetect[4];
  int32_t rcTrack[4];
} QMFPQF_AREA;

/* An engine. Opaque; made by QMFPQF_InitialFaceEngine. */
typedef struct QFT_ENGINE* QFT_HANDLE;

/* The engine's context and track table, which the exported stage functions take. Opaque. */
typedef struct QMFPQF_CTX QMFPQF_CTX;
typedef struct QMFPQF_TRACKS QMFPQF_TRACKS;
/* A sequence of the engine's block storage, and the candidate record (seven int32: score, cascade, left, top, width,
 * group or height, count) it holds during a frame. */
typedef struct qfSeq qfSeq;
typedef struct qfMemStorage qfMemStorage;
typedef struct QMFPQF_CAND QMFPQF_CAND;

/* The frame call's two callbacks. progress is called with a null first argument between units of work; a non-zero
 * answer stops the frame's search (the faces found so far are still reported). announce is called at most once per
 * run of frames with the engine's QFT_FACERES when the first faces are written early; its answer is ignored. */
typedef uint32_t (*QMFPQF_PROGRESSPROC)(void* faceResOrNull, void* param);

/* The tracking engine's version record: 128 bytes with inline texts. */
typedef struct __tag_QMFPQF_VERSION {
  int32_t lCodebase;
  int32_t lMajor;
  int32_t lMinor;
  int32_t lBuild;
  char Version[40];
  char BuildDate[20];
  char CopyRight[52];
} QMFPQF_VERSION;

/* Makes an engine for frames of info's size and format and writes its handle to *out; res->rects receives an array
 * for maxFace faces (owned by the engine) and res->count 0. orientMode: QMFPQF_OM_*. scale: the detection image's
 * long side is about 20 x scale pixels (clamped to the frame; 8 to 16 serve preview frames). 0; 1 when a built-in
 * cascade cannot be loaded; 2 for null arguments, maxFace < 1, a size below 1 or another format; 4 without memory.
 * A failed creation frees all it took and leaves *out untouched and res->rects null. */
PORTIVA_API int32_t QMFPQF_InitialFaceEngine(hMemMgr mem, const QMFPQF_IMAGEINFO* info, QFT_FACERES* res,
                                             QFT_HANDLE* out, int32_t orientMode, int32_t scale, int32_t maxFace);
/* Releases the engine in *handle (nothing when null) and clears it; then frees res->rects when res and the array
 * are given, and clears the pointer. 0. */
PORTIVA_API int32_t QMFPQF_UninitialFaceEngine(hMemMgr mem, QFT_HANDLE* handle, QFT_FACERES* res);
/* One frame of the creation size and format: the faces are written into res (the record given at creation).
 * orientHint (1..4) is read in orientation mode 9 only. announce and progress may be null (see
 * QMFPQF_PROGRESSPROC); a given announce also keeps a full track table from searching for more faces. 0, or 1 when a
 * new face found no free colour-model slot (it is tried again); 2 for null arguments, a frame of another size or
 * format, or an engine made with a scale above 16; 4 without memory (count 0); 5 when tracking is off (count 0). */
PORTIVA_API int32_t QMFPQF_FaceFeatureDetect(hMemMgr mem, QFT_HANDLE handle, QMFPQF_IMAGE* frame, QFT_FACERES* res,
                                             int32_t orientHint, QMFPQF_PROGRESSPROC announce, void* announceParam,
                                             QMFPQF_PROGRESSPROC progress, void* progressParam);
/* The faces of one still image (image and info describe it, in any accepted format) with this engine, whose video
 * settings and geometry are restored afterwards and whose tracks are dropped. 0 with the faces in res; 2 for a null
 * handle, an engine whose detection image is below 160 on both sides, or one made with a scale above 16; 4 without
 * memory. The face count is 0 on every failure. */
PORTIVA_API int32_t QMFPQF_StillImageFaceDetection(hMemMgr mem, QFT_HANDLE handle, const QMFPQF_IMAGE* image,
                                                   QFT_FACERES* res, const QMFPQF_IMAGEINFO* info,
                                                   QMFPQF_PROGRESSPROC announce, void* announceParam,
                                                   QMFPQF_PROGRESSPROC progress, void* progressParam);

/* Converts a still image (any accepted format; size and plane-0 pitch in info) into the planes of a 4:2:0 working
 * image of workWidth x workHeight (chroma at half size and half the pitch), scaled to fit; *outWidth, *outHeight
 * receive the covered size. Returns the Q10 step, still pixels per working pixel. */
PORTIVA_API int32_t ZoomInput2Yuv420(QMFPQF_IMAGE* work, int32_t workWidth, int32_t workHeight, int32_t workPitch,
                                     const QMFPQF_IMAGE* image, const QMFPQF_IMAGEINFO* info, int32_t* outWidth,
                                     int32_t* outHeight);

/* The same calls over QSVL_OFFSCREEN (a YV12 image is handed on as I420 with its chroma planes exchanged). A null
 * image or frame gives 2. */
PORTIVA_API int32_t QFT_InitialFaceEngine(hMemMgr mem, const QSVL_OFFSCREEN* image, QFT_FACERES* res, QFT_HANDLE* out,
                                          int32_t orientMode, int32_t scale, int32_t maxFace);
PORTIVA_API int32_t QFT_FaceFeatureDetect(hMemMgr mem, QFT_HANDLE handle, const QSVL_OFFSCREEN* frame, QFT_FACERES* res,
                                          int32_t orientHint, QMFPQF_PROGRESSPROC announce, void* announceParam,
                                          QMFPQF_PROGRESSPROC progress, void* progressParam);
PORTIVA_API int32_t QFT_StillImageFaceDetection(hMemMgr mem, QFT_HANDLE handle, const QSVL_OFFSCREEN* image,
                                                QFT_FACERES* res, QMFPQF_PROGRESSPROC announce, void* announceParam,
                                                QMFPQF_PROGRESSPROC progress, void* progressParam);
PORTIVA_API int32_t QFT_UninitialFaceEngine(hMemMgr mem, QFT_HANDLE* handle, QFT_FACERES* res);
PORTIVA_API int32_t QFT_SetFaceOutPriority(QFT_HANDLE handle, int32_t priority);
PORTIVA_API int32_t QFT_SetTrackingFrameNumber(QFT_HANDLE handle, int32_t frames);
PORTIVA_API int32_t QFT_EnableFaceTracking(QFT_HANDLE handle, int32_t enable);
PORTIVA_API int32_t QFT_TuneRectangleStability(QFT_HANDLE handle, int32_t level);

/* Settings; each returns 2 for a null handle, else 0 unless stated. They take effect on the next frame. */
/* Weight of a new measurement in the centre smoothing: level < 0 none (1024 of 1024), 0..10 from 1024 down by 51 a
 * level, above 10: 514. */
PORTIVA_API int32_t QMFPQF_TuneRectangleStability(QFT_HANDLE handle, int32_t level);
/* Tracking on (the default) or off; switching off drops the tracks and makes every frame call answer 5. */
PORTIVA_API int32_t QMFPQF_EnableFaceTracking(QFT_HANDLE handle, int32_t enable);
/* Detection and tracking rectangles; null restores the whole frame. 2 when a rectangle leaves the frame. */
PORTIVA_API int32_t QMFPQF_SetProcessArea(QFT_HANDLE handle, const QMFPQF_AREA* area);
/* 1 while the views of the last frame stand, 0 while a frame call rebuilds them. */
PORTIVA_API int32_t QMFPQF_UpdateBufferSignaled(QFT_HANDLE handle);
/* Which new faces win when the table cannot take all: 0 the best scored, 1 and 3 the nearest the centre, 2 the
 * largest; other values count as 0. */
PORTIVA_API int32_t QMFPQF_SetFaceOutPriority(QFT_HANDLE handle, uint32_t priority);
/* At most this many faces are reported (1..maxFace; other values restore maxFace). */
PORTIVA_API int32_t QMFPQF_SetFaceOutNumber(QFT_HANDLE handle, int32_t number);
/* Local frames between full detections (0: every frame detects afresh); negative values are ignored. */
PORTIVA_API int32_t QMFPQF_SetTrackingFrameNumber(QFT_HANDLE handle, int32_t frames);
/* Local frames re-detect every track (2), three tracks in turn (other values) or none (0, colour only). */
PORTIVA_API int32_t QFT_TrackingFaceLevel(QFT_HANDLE handle, int32_t level);
/* 1: the frame call draws the reported boxes into NV12 frames (luma 255, chroma 128); 0: it does not. 2 above 1. */
PORTIVA_API int32_t QFT_WriteFaceRes(QFT_HANDLE handle, uint32_t flag);
/* The engine's static version record. */
PORTIVA_API const QMFPQF_VERSION* Quorvel_Face_Tracking_GetVersion(void);

/* ---- Still-image detector ------------------------------------------------------------------------------------ */

/* The faces of one photograph. The caller provides both arrays with room for the maximum face count. rects: four
 * int32 per face (left, top, right, bottom, inclusive, image pixels); codes: one QFD_ORIENTCODE (1..12) per face. */
typedef struct __tag_QFD_FACERES {
  int32_t* rects;
  int32_t count;
  int32_t* codes;
} QFD_FACERES;

/* Called during a detection each time faces are added, with the detector's own QFD_FACERES-shaped record (valid
 * only during the call) and the caller's parameter; the answer is ignored. */
typedef int32_t (*QFD_FACEPROC)(QFD_FACERES* faces, void* param);

/* A detector. Opaque; made by QFD_InitialFaceEngine. */
typedef struct QFD_DETECTOR* QFD_HANDLE;

/* Makes a detector for up to maxFace faces per photograph. orientMode: 2 searches 0, 90 and 270 degrees, 8 all four,
 * 3..6 fix 0, 90, 270, 180; 7 and 9 search upright; other values count as 2. scale: photographs are searched at a
 * long side of about 20 x scale pixels (up to 24). 0; 1 when a built-in cascade cannot be loaded; 2 for a null out
 * or maxFace < 1; 4 without memory. A failed creation frees all it took. */
PORTIVA_API int32_t QFD_InitialFaceEngine(hMemMgr mem, QFD_HANDLE* out, int32_t orientMode, int32_t scale,
                                          int32_t maxFace);
/* The faces of one photograph (I420, I422H, NV12, NV21, LPI422H, YUYV, BGR888, YUV444PLANAR or Y1VY0U) into result;
 * callback may be null.
 * 0 (also for an aspect above 7, which leaves result untouched); 2 for null arguments, another format or a side
 * below 2; 4 without memory. */
PORTIVA_API int32_t QFD_StillImageFaceDetection(hMemMgr mem, QFD_HANDLE handle, const QSVL_OFFSCREEN* image,
                                                QFD_FACERES* result, QFD_FACEPROC callback, void* param);
/* Confirms faces the host already has on a photograph of another size (typically the preview's faces, rectangles in
 * a pw x ph frame, codes 1..4): each is scaled onto the image, tried mirrored and as given, and verified; the faces
 * that pass go to result. 0 (also for an empty input, which leaves result untouched); 2 for null arguments, pw or ph
 * below 1, another format or more input faces than maxFace + 30 halved; 4 without memory. */
PORTIVA_API int32_t QFD_FaceDetectionInLocalRegion(hMemMgr mem, QFD_HANDLE handle, const QSVL_OFFSCREEN* image,
                                                   QFD_FACERES* result, const QFD_FACERES* input, int32_t pw,
                                                   int32_t ph);
/* Which faces are kept when more are found than reported: 0 the best scored, 1 the nearest the centre, 2 the
 * largest; values above 2 count as 0. 2 for a null handle. */
PORTIVA_API int32_t QFD_SetFaceOutPriority(QFD_HANDLE handle, uint32_t priority);
/* Releases the detector and all it holds; 0, also for a null handle. */
PORTIVA_API int32_t QFD_UninitialFaceEngine(hMemMgr mem, QFD_HANDLE handle);
/* The detector's static version record. */
PORTIVA_API const QVERSION* Quorvel_Face_Detection_GetVersion(void);

/* The detector's context and face list, which the exported grouping stages take. Opaque. */
typedef struct QFD_ENGINE QFD_ENGINE;
typedef struct QFD_FACELIST QFD_FACELIST;

/* 1 bit 0: the areas of two inclusive rectangles differ more than 4 times; bit 1: their overlap exceeds a quarter
 * of either. 0 when a rectangle has no area. */
PORTIVA_API int32_t isOverlappedRect(int32_t l1, int32_t t1, int32_t r1, int32_t b1, int32_t l2, int32_t t2, int32_t r2,
                                     int32_t b2);
/* Keeps the records of seq whose group id (sixth word) is not -1, in order, with the id set back to the side;
 * scratch ends holding the same records. */
PORTIVA_API void FDPurifyFaceSeqEle(hMemMgr mem, qfSeq* seq, qfSeq* scratch);
/* Pairs the newest candidate of seq with an earlier one of the same face; a pair clears the skin mask around it,
 * joins groups and is merged into the face list (the merge's result, 1 when the list is full and every unverified
 * face found its group). 0 without a pair. */
PORTIVA_API int32_t FDGroupSeqEleandDataAssociation(hMemMgr mem, qfSeq* seq, qfSeq* groups, qfSeq* scratch,
                                                    QFD_ENGINE* engine, QFD_FACELIST* list, QFD_FACERES* result,
                                                    QFD_FACEPROC callback, void* param);
/* Centre and side from image to detection pixels at the current factor; returns the new x. */
PORTIVA_API int32_t TransformImageCoordinatestoDetectionCoordinatesFD(int32_t x, int32_t y, int32_t size,
                                                                      const QFD_ENGINE* engine, int32_t* outX,
                                                                      int32_t* outY, int32_t* outSize);
/* Appends the detector's four spare sequences to its candidate sequence. */
PORTIVA_API void CollectRemainRect(hMemMgr mem, QFD_ENGINE* engine);
/* The detector's image preparation, by the format of the image it holds (I420, I422H, NV12, NV21, LPI422H, YUYV,
 * BGR888, YUV444PLANAR, Y1VY0U). mode 1: the whole image is zoomed bilinearly into the grey base image and the
 * half-size skin mask is remade (1 where a face centre may lie, 0 where the chroma is not skin); mode 0: the base image
 * is resized into the first pyramid level for the factor being scanned. list is not read. 0; 2 for a null engine,
 * another mode, another format or a side below 2, in which case nothing is written. */
PORTIVA_API int32_t ZoomFDAndToGray_YUV422(QFD_ENGINE* engine, QFD_FACELIST* list, int32_t mode);
/* Resamples the area (x0, y0)-(x1, y1) of the detector's current image (inclusive, image pixels) into crop, grey,
 * over crop's whole width and height. 0; 2 for null arguments, another format, or an area that leaves the image or
 * is narrower or lower than two pixels. No skin mask is written. */
PORTIVA_API int32_t ZoomFDAndToGray_Verify_ROI(QFD_ENGINE* engine, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                               qfImage* crop);

/* ---- Tracking engine stages ----------------------------------------------------------------------------------
 * The engine's own steps, for hosts and tools that drive or inspect it. They take the engine's context and track
 * table (QFT_HANDLE's second and third references are internal; these calls exist for the library's tools). */

/* Centre (x, y) and side between the current view's detection pixels and input pixels, by the frame mode. */
PORTIVA_API void TransformDetectionCoordinatestoImageCoordinates(int32_t x, int32_t y, int32_t size,
                                                                 const QMFPQF_CTX* ctx, int32_t* outX, int32_t* outY,
                                                                 int32_t* outSize);
PORTIVA_API void TransformImageCoordinatestoDetectionCoordinates(int32_t x, int32_t y, int32_t size,
                                                                 const QMFPQF_CTX* ctx, int32_t* outX, int32_t* outY,
                                                                 int32_t* outSize);
/* 1 when a face window of side `size` at (x, y) of the local window integral is dark (mean below 65) or the frame is
 * tone-stretched: its histograms then use the dark binning. */
PORTIVA_API int32_t GetHistMode(const QMFPQF_CTX* ctx, int32_t x, int32_t y, int32_t size);
/* In a tone-stretched frame, drops the tracks at the frame border that colour alone has held for over 20 frames. */
PORTIVA_API void fpqf_PostProcessDarkMode(QMFPQF_TRACKS* tracks, const QMFPQF_CTX* ctx);

/* A full-detection frame in the full view (TwoScale) or the mid, crop or quadrant view (FineScale): the full-frame
 * scan, re-detection of the tracks it did not confirm, resolution of the leftover detections. 0, 2 for an
 * unsupported format, 4 without memory. */
PORTIVA_API int32_t fpqf_qfSparseDetectObjects_TwoScale(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx,
                                                        qfSparseCascade* frontal, QFT_FACERES* res,
                                                        qfMemStorage* storage, QMFPQF_PROGRESSPROC announce,
                                                        void* announceParam, QMFPQF_PROGRESSPROC progress,
                                                        void* progressParam);
PORTIVA_API int32_t fpqf_qfSparseDetectObjects_FineScale(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx,
                                                         qfSparseCascade* frontal, QFT_FACERES* res,
                                                         qfMemStorage* storage, QMFPQF_PROGRESSPROC announce,
                                                         void* announceParam, QMFPQF_PROGRESSPROC progress,
                                                         void* progressParam);

/* A local frame: re-detects the tracks (all, or three in rotation by the tracking level) in small windows around
 * their last place and follows the others by colour. 0, 2 for an unsupported format, 4 without memory. announce is
 * not used. */
PORTIVA_API int32_t fpqf_LocalSparseFaceDetect(hMemMgr mem, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx,
                                               qfSparseCascade* frontal, QFT_FACERES* res, qfMemStorage* storage,
                                               QMFPQF_PROGRESSPROC announce, void* announceParam,
                                               QMFPQF_PROGRESSPROC progress, void* progressParam);

/* Groups the newest candidate of cands with an earlier one of the same face; a merged pair is associated with the
 * tracks at once (taken, swallowed or started), and announce, when given, sees the first faces early. 1 when a pair
 * was formed, every track not yet found took one and the track table is full. */
PORTIVA_API int32_t GroupSeqEleandDataAssociation(hMemMgr mem, qfSeq* cands, qfSeq* groups, qfSeq* tmp, QMFPQF_CTX* ctx,
                                                  QMFPQF_TRACKS* tracks, QFT_FACERES* res, QMFPQF_PROGRESSPROC announce,
                                                  void* announceParam);
/* The grouping alone: 1 with the merged pair in *out when the newest record of seq joined an earlier one. */
PORTIVA_API int32_t GroupSeqElement(hMemMgr mem, qfSeq* seq, QMFPQF_CTX* ctx, QMFPQF_CAND* out);
/* Removes the consumed candidates from seq (order kept) and turns the others into rectangles; tmp is scratch and
 * ends holding the same records. */
PORTIVA_API void PurifyFaceSeqEle(hMemMgr mem, qfSeq* seq, qfSeq* tmp);

/* Skin tests on the search mask (U, V and the mask of one size): in each group of four mask bytes whose first is
 * not a track label (below 2), the bytes whose chroma is not skin become 0; the last width mod 4 bytes of every row
 * become 0. The fine test: 1816 u <= 1437 v and 587 u + 1437 v >= 4225 (u, v centred on 128); the coarse one:
 * 40 V - 48 U >= -480. */
PORTIVA_API void fpqf_CreateImagefineMask(const qfImage* u, const qfImage* v, qfImage* mask);
PORTIVA_API void fpqf_CreateImageMask(const qfImage* u, const qfImage* v, qfImage* mask);

/* Moments of an 8-bit image over the inclusive rectangle rect (left, top, right, bottom): m00 the sum, m10 and m01
 * the sums weighted by the 1-based column and row within the rectangle. */
PORTIVA_API void qfMoments_00_10_01(const qfImage* img, const int32_t* rect, int32_t* m00, int32_t* m10, int32_t* m01);

/* Six-block tests over twelve arrays of integral values P0..P11 (grid points of windows), for window `index`;
 * 1 when the window passes. No stage of the engine uses them. */
PORTIVA_API int32_t qfSixSeg1_feature(const int32_t* const* corners, int32_t index);
PORTIVA_API int32_t qfSixSeg1_feature_Looser(const int32_t* const* corners, int32_t index);
PORTIVA_API int32_t qfSixSeg23_feature(const int32_t* const* corners, int32_t index, int32_t orientation);
PORTIVA_API int32_t qfSixSeg23_feature_Looser(const int32_t* const* corners, int32_t index, int32_t orientation);

PORTIVA_END_DECLS

#endif /* PORTIVA_FACE_DETECT_H */
