/*
 * Skin region extraction: one reduced 8-bit skin mask for a still image or a video frame, from faces and their
 * landmarks, or from colour alone over the whole image.
 *
 * A handle (QSE_Create) serves one thread at a time; the component takes no lock. The still call cuts a work
 * region around each face, shrinks it to about 300 x 300 pixels, segments the face's skin there by a graph cut and
 * pastes each face's matte into the mask by maximum. The whole-image calls classify every pixel of a reduced copy
 * of the image through the compiled-in skin-likelihood table.
 *
 * Ownership and lifetime:
 * - Every block the component allocates comes from the hMemMgr given to QSE_Create (null: the system heap) and
 *   goes back through it; QSE_Release frees everything the handle owns. The pool must outlive the handle.
 * - Images, face records and landmark points stay the host's: no call changes them or keeps a pointer to them.
 * - The output mask: when the host's Msk comes with data, the host owns it and it must fit the image (see the
 *   calls). When it comes with pData null, the call makes the buffer, stores it in the host's record and owns it:
 *   it stays valid until the next extraction call on the handle (which frees it) or QSE_Release.
 *
 * Results: 0 success, negative failure (QSE_ERR_*). A failure inside the per-face loop of the still call leaves the
 * faces already pasted in the mask.
 */
#ifndef PORTIVA_SKIN_EXTRACT_H
#define PORTIVA_SKIN_EXTRACT_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"
#include "portiva/version.h"

PORTIVA_BEGIN_DECLS

/* Image format codes of Img. The extraction calls take 33, 48, 49, 50, 64 and 65; 16 and 32 are work formats of
 * the segmentation; 19 marks a packed Y, U, V view for the skin-table weighting. */
#define QSE_FMT_BGR 16          /* B, G, R bytes */
#define QSE_FMT_YUV_VIEW 19     /* packed Y, U, V bytes, as a view */
#define QSE_FMT_YUV 32          /* Y, U, V bytes */
#define QSE_FMT_YUYV 33         /* Y0, U, Y1, V */
#define QSE_FMT_YUV420VU 48     /* Y plane; half-height plane of V, U pairs */
#define QSE_FMT_YUV420LP 49     /* Y plane; half-height plane of U, V pairs */
#define QSE_FMT_YUV420PLANAR 50 /* Y, U, V planes, chroma at half width and height */
#define QSE_FMT_YUV422LP 64     /* Y plane; full-height plane of U, V pairs */
#define QSE_FMT_YUV422PLANAR 65 /* Y, U, V planes, chroma at half width */

/* Result codes. */
#define QSE_OK 0
#define QSE_ERR_NONE_FOUND (-1)    /* no region or threshold found, a full label table */
#define QSE_ERR_NOTHING (-2)       /* nothing to work on, an empty output mask */
#define QSE_ERR_MEMORY (-201)      /* an allocation failed */
#define QSE_ERR_MASK_SIZE (-202)   /* two Mask records differ in size */
#define QSE_ERR_NO_SKIN (-1001)    /* no skin sample in the face prior */
#define QSE_ERR_NO_EXTENT (-4000)  /* a face or region without extent */
#define QSE_ERR_ZERO_SCALE (-4001) /* zero scale, an empty foreground histogram, an empty initial region */
#define QSE_ERR_GEOMETRY (-4002)   /* bad geometry, or sizes that do not match */
#define QSE_ERR_MISSING (-4003)    /* a required record or pointer is null */
#define QSE_ERR_FORMAT (-4004)     /* unsupported image format */
#define QSE_ERR_NO_FACES (-4005)   /* no faces */
#define QSE_ERR_GRAPH_SIZE (-4007) /* a graph of more than 81,920 node slots */
#define QSE_ERR_FACE_COUNT (-4008) /* more than 20 faces, or a slot above 19 */
#define QSE_ERR_MASK_FIT (-4009)   /* the output mask does not fit the image */
#define QSE_ERR_NO_RECTS (-4010)   /* a face record without rectangles */
#define QSE_ERR_UNSAMPLED (-4012)  /* a face too small to be sampled */

/* Rectangle: left, top, right, bottom; right and bottom exclusive unless an operation says otherwise. */
typedef struct {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} QSE_RECT;

/* The landmark points of one face: lPtNum (x, y) pairs of i32. The layout is that of the framework's point
 * record: count 95, 16 or 4 selects the 95-point, 16-point or 4-point outline. */
typedef struct {
  int32_t* pi32Points;
  int32_t lPtNum;
} QSE_POINTS;

/* An image: the field order of QSVL_OFFSCREEN, with the component's own format codes. Plane use per code:
 * 16, 32, 33 plane 0 only; 48, 49, 64 planes 0 (Y) and 1 (chroma pairs); 50, 65 planes 0, 1 (U) and 2 (V). */
typedef struct __tag_QSE_IMG {
  int32_t lPixelArrayFormat;
  int32_t lWidth;
  int32_t lHeight;
  uint8_t* ppu8Plane[4];
  int32_t pi32Pitch[4];
} Img;

/* The faces of one image: lFaceNum rectangles (right and bottom exclusive); roll angles in degrees (may be null:
 * all 0; 0 upright, counter-clockwise); landmark sets (may be null, an entry may have no points). */
typedef struct {
  QSE_RECT* prtFaces;
  int32_t* plAngles;
  QSE_POINTS* pLandmarks;
  int32_t lFaceNum;
} Faceinfo;

/* A plain mask, one byte a pixel: 255 skin, 0 not, values between graded. */
typedef struct {
  uint8_t* pData;
  int32_t lPitch;
  int32_t lWidth;
  int32_t lHeight;
} Msk;

typedef struct __tag_QSE_HANDLE* QSE_HANDLE;

/* Makes a handle whose every allocation goes through mem. 0, QSE_ERR_MISSING for a null out pointer, or
 * QSE_ERR_MEMORY (nothing is kept and *handle is not written). */
PORTIVA_API int32_t QSE_Create(hMemMgr mem, QSE_HANDLE* handle);
/* Frees everything the handle owns, the mask buffers it made included. A null handle is ignored. */
PORTIVA_API void QSE_Release(QSE_HANDLE handle);
/* The component's static version record. */
PORTIVA_API const QVERSION* QSE_GetVersion(void);

/* Still image: one skin mask for the faces of an image in format 33, 48, 49, 50, 64 or 65. A mask with data must
 * be at least 1 x 1, no wider than its pitch, and image width / mask width must equal image height / mask height
 * (integer quotients), else QSE_ERR_MASK_FIT. Without data the mask is made so that the widest face is about 70
 * pixels wide (never larger than the image). Face records with landmarks get their roll from the eye corners.
 * No faces: QSE_ERR_NO_FACES, the mask untouched. */
PORTIVA_API int32_t QSE_Image_SkinExtract(QSE_HANDLE handle, const Img* image, const Faceinfo* faces, Msk* mask);

/* Video frame: the same per face, in a 360-wide working frame; faces keep slots from frame to frame (at most 20,
 * else QSE_ERR_FACE_COUNT) with their previous masks and colour models, and the result is blended with the
 * previous frame's. The mask given on the first frame (with data) is used on every later frame; otherwise a
 * buffer is made on every frame. A frame without faces releases all slots and returns QSE_ERR_NO_FACES. */
PORTIVA_API int32_t QSE_Video_SkinExtract(QSE_HANDLE handle, const Img* image, const Faceinfo* faces, Msk* mask);

/* Whole image by colour: each pixel of the image reduced to the mask size gets its skin likelihood from the table.
 * A mask with data needs equal integer quotients image / mask on both axes and a pitch of the width rounded up to
 * a multiple of 4; without data it is made at image size / k, the least k that brings it to 262,144 pixels or
 * fewer. The video form blends with the previous result: (3 min + max) / 4. */
PORTIVA_API int32_t QSE_Image_AllSkinExtract(QSE_HANDLE handle, const Img* image, Msk* mask);
PORTIVA_API int32_t QSE_Video_AllSkinExtract(QSE_HANDLE handle, const Img* image, Msk* mask);

PORTIVA_END_DECLS

#endif /* PORTIVA_SKIN_EXTRACT_H */
