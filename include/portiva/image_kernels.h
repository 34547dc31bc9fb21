/*
 * Image kernels of the platform layer: bilinear resizers, gradient orientation and magnitude, template alignment
 * sums, integral images, motion cues, luma extraction and down-sampling of packed frames, histogram
 * back-projection and quarter-turn rotations.
 *
 * Ownership: the caller owns every image, table and scratch buffer; a kernel reads its sources, writes its
 * destinations and keeps nothing. None allocates; each runs on the calling thread and is re-entrant.
 *
 * Results: 0 done; -1 a null pointer (or a descriptor of the wrong format, where said); -2 a size or scratch buffer
 * the kernel refuses. Nothing is written when the result is not 0. Pitches count bytes.
 */
#ifndef PORTIVA_IMAGE_KERNELS_H
#define PORTIVA_IMAGE_KERNELS_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/offscreen.h"

PORTIVA_BEGIN_DECLS

/* ---- Bilinear resizers -----------------------------------------------------------------------------------------
 * Luma and RGB are interpolated in 16.16 positions with 8-bit weights and truncated; chroma is picked from the
 * nearest source sample. The last destination row and column come from the stretch between the last two source
 * samples (a same-size resize repeats the last-but-one row's and column's neighbourhood there). Work is scratch the
 * caller supplies, 2-byte aligned, of at least the bytes given for each member.
 * Every member: -1 for a null work buffer, source or destination plane; -2 for a source side outside 2..32767, a
 * destination width outside 1..32767 or height above 32767, or scratch below its size. A destination height of 0 or
 * less returns 0 and writes nothing. Members that write YUYV or half-width chroma write luma in pairs: with an odd
 * dstW the last luma sample of each row stays as it was. */

/* One 8-bit plane. Scratch: 8 * dstW bytes. */
PORTIVA_API int32_t mcvResizeSingleComponentBilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src,
                                                     int32_t srcW, int32_t srcH, int32_t srcPitch, uint8_t* dst,
                                                     int32_t dstW, int32_t dstH, int32_t dstPitch);
/* YUYV to YUYV; each pair's U and V from the source macropixel of its first pixel. Scratch: 16 * dstW. */
PORTIVA_API int32_t mcvResizeYUYVToYUYVBilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                                int32_t srcH, int32_t srcPitch, uint8_t* dst, int32_t dstW,
                                                int32_t dstH, int32_t dstPitch);
/* YUYV (0x501) to LPI422H (0x803: luma, then a full-height plane of U,V pairs); other formats -2. Scratch: 10 *
 * dstW. */
PORTIVA_API int32_t mcvResizeYUYVToLPI422HBilinear(uint16_t* work, uint32_t workBytes, const QSVL_OFFSCREEN* src,
                                                   QSVL_OFFSCREEN* dst);
/* YUYV to three planes, U and V at half width and full height. Scratch: 2 * (dstW / 2 + 4 * dstW). */
PORTIVA_API int32_t mcvResizeYUYVToI422HBilinearY(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                                  int32_t srcH, int32_t srcPitch, uint8_t* dstY, uint8_t* dstU,
                                                  uint8_t* dstV, int32_t dstW, int32_t dstH, int32_t pitchY,
                                                  int32_t pitchU, int32_t pitchV);
/* YUYV to three planes, U and V at half width and half height (chroma of the even rows). Scratch as the previous. */
PORTIVA_API int32_t mcvResizeYUYVToI420BilinearY(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                                 int32_t srcH, int32_t srcPitch, uint8_t* dstY, uint8_t* dstU,
                                                 uint8_t* dstV, int32_t dstW, int32_t dstH, int32_t pitchY,
                                                 int32_t pitchU, int32_t pitchV);
/* The luma of YUYV. Scratch: 12 * dstW. */
PORTIVA_API int32_t mcvResizeYUYVToYBilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                             int32_t srcH, int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH,
                                             int32_t dstPitch);
/* NV21 (0x802) to LPI422H (0x803); other formats -2. Scratch: 2 * (4 * dstW + dstW / 2). */
PORTIVA_API int32_t mcvResizeNV21ToLPI422HBilinear(uint16_t* work, uint32_t workBytes, const QSVL_OFFSCREEN* src,
                                                   QSVL_OFFSCREEN* dst);
/* NV21 planes to I420 planes; chroma is picked on its own grid, so dstW and dstH must be at least 2. Scratch:
 * 2 * (dstW / 2 + 4 * dstW). */
PORTIVA_API int32_t mcvResizeNV21ToI420Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* srcY,
                                                int32_t srcPitchY, const uint8_t* srcVU, int32_t srcPitchVU,
                                                int32_t srcW, int32_t srcH, uint8_t* dstY, int32_t dstPitchY,
                                                uint8_t* dstU, int32_t dstPitchU, uint8_t* dstV, int32_t dstPitchV,
                                                int32_t dstW, int32_t dstH);
/* LPI422H planes to I420 planes, as the previous. Scratch: 8 * dstW. */
PORTIVA_API int32_t mcvResizeLPI422HToI420Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* srcY,
                                                   int32_t srcPitchY, const uint8_t* srcUV, int32_t srcPitchUV,
                                                   int32_t srcW, int32_t srcH, uint8_t* dstY, int32_t dstPitchY,
                                                   uint8_t* dstU, int32_t dstPitchU, uint8_t* dstV, int32_t dstPitchV,
                                                   int32_t dstW, int32_t dstH);
/* One buffer each: luma rows, then the chroma rows of pairs at src + srcH * srcPitch with the same pitch (the same
 * at dst). The two are the same kernel. dstH must be even. Scratch: 2 * (4 * dstW + dstW / 2). */
PORTIVA_API int32_t mcvResizeNV21Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                          int32_t srcH, int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH,
                                          int32_t dstPitch);
PORTIVA_API int32_t mcvResizeNV12Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                          int32_t srcH, int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH,
                                          int32_t dstPitch);
/* One buffer each: luma, then U at src + srcH * srcPitch, then V a quarter of srcH * srcPitch further, chroma pitch
 * srcPitch / 2 (the same at dst). dstH must be even. Scratch: 2 * (4 * dstW + dstW / 2). */
PORTIVA_API int32_t mcvResizeI420Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                          int32_t srcH, int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH,
                                          int32_t dstPitch);
/* Three bytes a pixel, all channels with the same weights; srcW at most 21847. Scratch: 16 * dstW. */
PORTIVA_API int32_t mcvResizeRGB888Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                            int32_t srcH, int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH,
                                            int32_t dstPitch);
/* NV21 (planes 0, 1) to YUYV (plane 0); the source size must be even. Scratch: 2 * (4 * dstW + dstW / 2). */
PORTIVA_API int32_t mcvResizeNV21toYUYVBilinear(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint16_t* work,
                                                uint32_t workBytes);

/* ---- Gradients -------------------------------------------------------------------------------------------------
 * Per pixel, the gradient (dx, dy) with dy = I(x, y + 1) - I(x, y - 1) and dx = I(x + 1) - I(x - 1) (direction 1 or
 * more, and the _left kernels) or I(x - 1) - I(x + 1) (direction below 1, and the _right kernels). Its orientation
 * modulo pi falls between two of nBins bins spread over [0, pi), centred on whole bins; its magnitude is split
 * linearly between them. Outputs per pixel: in mag two u32, the lower and the upper bin's share in Q10 (1024 is a
 * magnitude of 1), the row pitch in bytes rounded down to a multiple of 4; in bins two u8, the two bin indices. The
 * first and last rows and the first and last pixel of every row are 0 in both. nBins must be 1 to 255 (else -2).
 * A width or height below 1 writes nothing. */
PORTIVA_API int32_t mcvCalcGradientMagAngleFix_Gray(const uint8_t* src, int32_t srcPitch, uint32_t* mag,
                                                    int32_t magPitch, uint8_t* bins, int32_t binPitch, int32_t width,
                                                    int32_t height, int32_t nBins, int32_t direction);
PORTIVA_API int32_t mcvCalcGradientMagAngleFix_Gray_left(const uint8_t* src, int32_t srcPitch, uint32_t* mag,
                                                         int32_t magPitch, uint8_t* bins, int32_t binPitch,
                                                         int32_t width, int32_t height, int32_t nBins);
PORTIVA_API int32_t mcvCalcGradientMagAngleFix_Gray_right(const uint8_t* src, int32_t srcPitch, uint32_t* mag,
                                                          int32_t magPitch, uint8_t* bins, int32_t binPitch,
                                                          int32_t width, int32_t height, int32_t nBins);
/* I422H: planes Y, U, V (U and V at half width, full height), each with its pitch. Each pixel takes the strongest
 * (by dx^2 + dy^2) of its luma gradient and the stronger of the U and V gradients of its chroma column; the second
 * and the last-but-one pixel of each row, which have no full chroma neighbourhood, take luma alone. */
PORTIVA_API int32_t mcviCalcGradientMagAngle_I422H_FixPoint(const uint8_t* const* planes, const int32_t* pitches,
                                                            uint32_t* mag, int32_t magPitch, uint8_t* bins,
                                                            int32_t binPitch, int32_t width, int32_t height,
                                                            int32_t nBins, int32_t direction);
PORTIVA_API int32_t mcviCalcGradientMagAngle_I422H_left(const uint8_t* const* planes, const int32_t* pitches,
                                                        uint32_t* mag, int32_t magPitch, uint8_t* bins,
                                                        int32_t binPitch, int32_t width, int32_t height, int32_t nBins);
PORTIVA_API int32_t mcviCalcGradientMagAngle_I422H_right(const uint8_t* const* planes, const int32_t* pitches,
                                                         uint32_t* mag, int32_t magPitch, uint8_t* bins,
                                                         int32_t binPitch, int32_t width, int32_t height,
                                                         int32_t nBins);

/* ---- Template alignment sums -----------------------------------------------------------------------------------
 * For each template pixel, the image patch (one column and one row larger, same pitch) is interpolated at the
 * fraction (wx, wy) in 1/256 (weights of the left column and the upper row), e = (T << 8) - value, and with the
 * pixel's gradient words (gx, gy) (grad, gradPitch counted in words): Bx += gx e, By += gy e, and for the second
 * kernel Gxx += gx gx, Gxy += gx gy, Gyy += gy gy. The sums are 32-bit and wrap; an empty patch gives 0. */
PORTIVA_API int32_t mcvICmCalc_Bx_By(const uint8_t* templ, const uint8_t* image, int32_t pitch, int32_t width,
                                     int32_t height, const int32_t* grad, int32_t gradPitch, int32_t wx, int32_t wy,
                                     int32_t* outBx, int32_t* outBy);
PORTIVA_API int32_t mcvIcmCalc_Bx_By_Gxx_Gxy_Gyy(const uint8_t* templ, const uint8_t* image, int32_t pitch,
                                                 int32_t width, int32_t height, const int32_t* grad, int32_t gradPitch,
                                                 int32_t wx, int32_t wy, int32_t* outBx, int32_t* outBy,
                                                 int32_t* outGxx, int32_t* outGxy, int32_t* outGyy);

/* ---- Integral images, motion cues and small kernels ------------------------------------------------------------
 * A rectangle is four i32, left, top, right, bottom, all inclusive; a null rectangle means the whole image. One
 * with right < left or bottom < top covers nothing; one reaching outside the image is refused with -2. */
typedef struct __tag_mcvRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} mcvRect;

/* The (width + 1) x (height + 1) integral of a plane: entry (y, x) is the sum of rows 0..y-1, columns 0..x-1, u32,
 * wrapping beyond 4294967295; dstPitch counts bytes. -1 null; -2 a negative size. */
PORTIVA_API int32_t mcvIntegral(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch, uint32_t* dst,
                                int32_t dstPitch);
/* The same, over the rectangle only, at its own place in a (width + 1) x (height + 1) integral that is otherwise 0
 * (the entries left of and above the rectangle included). -1 null; -2 a negative size or a rectangle outside. */
PORTIVA_API int32_t mcvIntegralWithRect(const uint8_t* src, int32_t srcPitch, uint32_t* dst, int32_t dstPitch,
                                        int32_t width, int32_t height, const mcvRect* rect);
/* out = |a - b| per pixel; one pitch for all three. -1 null; -2 a negative size. */
PORTIVA_API int32_t mcvGetMotionCue(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height, int32_t pitch,
                                    uint8_t* out);
/* out = min(|f1 - f0|, |f1 - f2|) per pixel, f1 the middle frame, each with its pitch. -1 null; -2 a size of 0 or
 * less. */
PORTIVA_API int32_t mcvDetectMotion3FrameDiffY(const uint8_t* f0, int32_t pitch0, const uint8_t* f2, int32_t pitch2,
                                               const uint8_t* f1, int32_t pitch1, int32_t width, int32_t height,
                                               uint8_t* out, int32_t outPitch);
/* The same inside the rectangle, 0 elsewhere in the width x height output. -1 null; -2 as above. */
PORTIVA_API int32_t mcvDetectMotion3FrameDiffYWithRect(const uint8_t* f0, int32_t pitch0, const uint8_t* f2,
                                                       int32_t pitch2, const uint8_t* f1, int32_t pitch1, int32_t width,
                                                       int32_t height, uint8_t* out, int32_t outPitch,
                                                       const mcvRect* rect);
/* The Y bytes of each YUYV row. -1 null; -2 a width below 8 or a negative height. */
PORTIVA_API int32_t mcvExtract_Y_From_YUYV(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                           int32_t srcPitch, int32_t dstPitch);
/* Half-size I422H from YUYV: source rows 0, 2, 4, ... (height / 2 of them), groupCount 8-byte groups (two
 * macropixels) of each; a group gives luma bytes 0 and 4, U byte 1 and V byte 3. The output rows are packed: 2 *
 * groupCount luma bytes and groupCount U and V bytes a row, without gaps. pitchY and pitchV are not read (they keep
 * the places of the rectangle form's arguments). -1 null; -2 a negative width, height or group count. */
PORTIVA_API int32_t mcvResizeYUYVtoI422HDownSampleby2(const uint8_t* src, int32_t srcPitch, int32_t width,
                                                      int32_t height, uint8_t* dstY, int32_t pitchY, uint8_t* dstU,
                                                      int32_t groupCount, uint8_t* dstV, int32_t pitchV);
/* A rectangle of output positions, counted in 8-byte source groups across and output rows down (output row r reads
 * source row 2 r); the whole frame (width / 4 groups, height / 2 rows) without one. left is rounded down to even, each
 * plane starts at its own top * pitch + left, and each output row takes ((right + 2) rounded down to even) - 1 - left
 * groups, one luma (byte 0), U (byte 1) and V (byte 3) sample from each. -1 null; -2 a rectangle outside. */
PORTIVA_API int32_t mcvResizeYUYVtoI422HDownSampleby2WithRect(const uint8_t* src, int32_t srcPitch, int32_t width,
                                                              int32_t height, uint8_t* dstY, int32_t pitchY,
                                                              uint8_t* dstU, int32_t pitchU, uint8_t* dstV,
                                                              int32_t pitchV, const mcvRect* rect);
/* Back-projects a colour histogram of 8192 entries, indexed (Y >> 5) * 1024 + (U >> 3) * 32 + (V >> 3), onto an
 * I422H (0x603) image: plane 3 (pitch 3) gets the low byte of each pixel's entry. This form samples each 2 x 2 block
 * at its top-left pixel. -1 null descriptor, histogram or plane, or another format. */
PORTIVA_API int32_t mcvCalcHistBackProject_I422H(QSVL_OFFSCREEN* image, const uint32_t* histogram);
/* Every pixel inside the rectangle, 0 elsewhere in plane 3. -1 as the previous; -2 a rectangle outside. */
PORTIVA_API int32_t mcvCalcHistBackProject_I422HWithRect(QSVL_OFFSCREEN* image, const uint32_t* histogram,
                                                         const mcvRect* rect);
/* Rotates a luma plane a quarter turn: angle 90 clockwise, -90 anticlockwise, anything else nothing. dstWidth is
 * the number of source rows and dstHeight of source columns. rowTable, one pointer per source row, is filled with
 * each row's address (for any angle). srcWidth is not read. Does nothing for null pointers, or when dstWidth
 * exceeds srcHeight. */
PORTIVA_API void mcvYRotate(int32_t angle, const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                            uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                            const uint8_t** rowTable);
/* The same on a plane of U,V byte pairs of full height (an LPI422H chroma plane): dstWidth is the output row length
 * in bytes, dstHeight the number of output rows (the source row length in bytes); output rows are written in pairs,
 * whole pairs only. */
PORTIVA_API void mcvUVRotate(int32_t angle, const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                             uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                             const uint8_t** rowTable);

PORTIVA_END_DECLS

#endif /* PORTIVA_IMAGE_KERNELS_H */
