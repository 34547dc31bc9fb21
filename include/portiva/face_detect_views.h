/*
 * The tracking engine's frame views, one exported kernel per input format and frame mode, and the RGB plane
 * converters beneath them.
 *
 * Every frame, the tracking engine samples a region of the camera frame into its detection image (luma at detection
 * size) and two half-size chroma images, and on frames on which it searches for new faces it also writes the search
 * mask: 0 = do not search here, 1 = search here, 2 + i = inside tracked face i. Where the frame has colour, the mask
 * keeps 1 only where the chroma is skin. The region depends on the frame mode:
 *   mode 0  the whole frame at the full step          (ZoomAndToGray*)
 *   mode 1  the centred crop at the mid step          (ZoomMideScaleImage*, ZoomMideScaleImiage*)
 *   mode 2  the crop at the crop origin, fine step    (CropFineSearchingRegion_*)
 *   mode 3  a quadrant of the frame, fine step        (CropFineSearchingRegionEx_*, CropFineSearchingSidesRegion)
 *
 * The engine (QMFPQF_FaceFeatureDetect) calls these itself; they are exported for hosts and tools that drive the
 * stages of an engine of their own making. All members of one format share one body, and all formats share one
 * routine: a member differs from another only in the pixel reader and the region it takes.
 *
 * Ownership and lifetime:
 * - The view kernels take the context and track table of a live engine bound to a frame of the member's format (an
 *   engine made for 0x605 frames takes the 0x601 members). A member builds its own mode's view whatever mode the
 *   context is in, placing the track labels by its mode, and leaves the context in its mode. It writes nothing for a
 *   context of another format, and a mid member writes nothing where the mid view does not lie inside the frame: a
 *   frame whose long side is at most 320 and under about 1.5 times the detection image's (176 x 144 at a detection
 *   size of 160 x 130, say), whose mid view the engine never takes either.
 *   They read the bound frame and write only the engine's own detection, chroma and mask images.
 * - The converters write into the caller's planes, which must hold width x height luma bytes at the luma pitch
 *   and (width / 2) x ((height + 1) / 2) chroma bytes at the chroma pitch. They read width x height samples of the
 *   source at the given Q10 step: the caller keeps every sample inside the source.
 * - Nothing here allocates, keeps state or locks; nothing reports an error.
 *
 * Colour: luma Y = (117 B + 601 G + 306 R) >> 10, chroma U = ((B - Y) 578 + 131072) >> 10 and
 * V = ((R - Y) 730 + 131072) >> 10, except where a declaration says otherwise. The same input gives the same bytes on
 * every processor.
 */
#ifndef PORTIVA_FACE_DETECT_VIEWS_H
#define PORTIVA_FACE_DETECT_VIEWS_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/face_detect.h"
#include "portiva/face_detect_kernels.h"

PORTIVA_BEGIN_DECLS

/* ---- RGB plane converters ----------------------------------------------------------------------------------------
 * Output row r reads source row (512 + r step) >> 10 and output pixel x source pixel (512 + x step) >> 10. Luma is
 * written on every row; chroma sample k of chroma row r >> 1 is computed from output pixel 2k + 1 of the odd output
 * rows (the even rows for 16-bit pixels). Nothing is written for a height below 1. */

/* 0x201 (bytes B, G, R) and 0x302 (bytes B, G, R, A; A ignored); chroma into u->data and v->data at u's pitch. */
PORTIVA_API void ZoomYUV_B8G8R8(uint8_t* y, qfImage* u, qfImage* v, int32_t srcPitch, int32_t step, int32_t yPitch,
                                const uint8_t* src, int32_t width, int32_t height);
PORTIVA_API void ZoomYUV_B8G8R8A8(uint8_t* y, qfImage* u, qfImage* v, int32_t srcPitch, int32_t step, int32_t yPitch,
                                  const uint8_t* src, int32_t width, int32_t height);

/* The same with raw chroma planes at uvPitch, for still images. */
PORTIVA_API void ZoomYUV_B8G8R8_still(uint8_t* y, uint8_t* u, uint8_t* v, int32_t uvPitch, int32_t srcPitch,
                                      int32_t step, int32_t yPitch, const uint8_t* src, int32_t width, int32_t height);
PORTIVA_API void ZoomYUV_B8G8R8A8_still(uint8_t* y, uint8_t* u, uint8_t* v, int32_t uvPitch, int32_t srcPitch,
                                        int32_t step, int32_t yPitch, const uint8_t* src, int32_t width,
                                        int32_t height);

/* 0x105: one little-endian 16-bit word per pixel, B in bits 11..15, G in 5..10, R in 0..4. Chroma on the even output
 * rows by direct coefficients: U = (512 B - 338 G - 172 R + 131072) >> 10, V = (512 R - 428 G - 82 B + 131072) >> 10.
 */
PORTIVA_API void ZoomB5G6R5_YUV(uint8_t* y, int32_t srcPitch, int32_t step, int32_t yPitch, int32_t uvPitch,
                                const uint8_t* src, int32_t width, int32_t height, uint8_t* u, uint8_t* v);

/* ---- Frame views: (context, tracks), one per format and mode ------------------------------------------------------
 */

#define PORTIVA_FRAME_VIEW(name) PORTIVA_API void name(QMFPQF_CTX* ctx, const QMFPQF_TRACKS* tracks);

/* 0x801 NV12 */
PORTIVA_FRAME_VIEW(ZoomAndToGrayLPYIUV420)
PORTIVA_FRAME_VIEW(ZoomMideScaleImage_LPYIUV420)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_LPYIUV420)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_LPYIUV420)
/* 0x802 NV21 */
PORTIVA_FRAME_VIEW(ZoomAndToGrayLPYUV420)
PORTIVA_FRAME_VIEW(ZoomMideScaleImage_LPYUV420)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_LPYUV420)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_LPYUV420)
/* 0x803 two-plane 4:2:2 */
PORTIVA_FRAME_VIEW(ZoomAndToGrayLPYIUV422)
PORTIVA_FRAME_VIEW(ZoomMideScaleImage_LPYIUV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_LPYIUV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_LPYIUV422)
/* 0x601 (and 0x605) I420; frames whose long side is at most 320 are copied in modes 2 and 3 */
PORTIVA_FRAME_VIEW(ZoomAndToGrayYUV420)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiageYUV420)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_YUV420)
PORTIVA_FRAME_VIEW(CropFineSearchingSidesRegion)
/* 0x603 three-plane 4:2:2 */
PORTIVA_FRAME_VIEW(ZoomAndToGrayYUV422H)
PORTIVA_FRAME_VIEW(ZoomMideScaleImage_YUV422H)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_YUV422H)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_YUV422H)
/* 0x503 UYVY */
PORTIVA_FRAME_VIEW(ZoomAndToGray_UYV422)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiage_UYV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_UYV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_UYV422)
/* 0xA01 grey UYVY: its own skin range */
PORTIVA_FRAME_VIEW(ZoomAndToGray_MONOUYV422)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiage_MONOUYV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_MONOUYV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_MONOUYV422)
/* 0x901 inverted UYVY */
PORTIVA_FRAME_VIEW(ZoomAndToGray_NEGUYV422)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiage_NEGUYV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_NEGUYV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_NEGUYV422)
/* 0x501 YUYV */
PORTIVA_FRAME_VIEW(ZoomAndToGray_YUV422)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiage_YUV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_YUV422)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_YUV422)
/* 0x204 bytes R, G, B */
PORTIVA_FRAME_VIEW(ZoomAndToGray_R8G8B8)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiage_R8G8B8)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_R8G8B8)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_R8G8B8)
/* 0x101 16-bit R5G6B5 */
PORTIVA_FRAME_VIEW(ZoomAndToGray_RGB565)
PORTIVA_FRAME_VIEW(ZoomMideScaleImage_R5G6B5)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_R5G6B5)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_R5G6B5)
/* 0x201 bytes B, G, R */
PORTIVA_FRAME_VIEW(ZoomAndToGray_B8G8R8)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiage_B8G8R8)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_B8G8R8)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_B8G8R8)
/* 0x302 bytes B, G, R, A */
PORTIVA_FRAME_VIEW(ZoomAndToGray_B8G8R8A8)
PORTIVA_FRAME_VIEW(ZoomMideScaleImiage_B8G8R8A8)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_B8G8R8A8)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_B8G8R8A8)
/* 0x105 16-bit B5G6R5; the whole-frame view takes its chroma by the direct coefficients of ZoomB5G6R5_YUV */
PORTIVA_FRAME_VIEW(ZoomAndToGray_BGR565)
PORTIVA_FRAME_VIEW(ZoomMideScaleImage_B5G6R5)
PORTIVA_FRAME_VIEW(CropFineSearchingRegion_B5G6R5)
PORTIVA_FRAME_VIEW(CropFineSearchingRegionEx_B5G6R5)

#undef PORTIVA_FRAME_VIEW

PORTIVA_END_DECLS

#endif /* PORTIVA_FACE_DETECT_VIEWS_H */
