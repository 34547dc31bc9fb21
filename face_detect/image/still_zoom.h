// Still-image preparation: the grey base image and half-size skin mask of the still detector, zoomed bilinearly in
// Q16 with edge clamping, and the verification crop, zoomed in Q10.
#pragma once

#include <cstdint>

#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {

// The Q16 step of a ratio, rounded as the detector rounds it: (int)((float)(ratio x 65536) + 0.5).
int32_t StillStep(double ratio);

// The source of one still kernel: the luma (or packed) plane, its pitch and size, and the chroma planes the format
// needs (one interleaved plane, or two, each with its own pitch).
struct StillSource {
  const uint8_t* luma = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* chromaU = nullptr;  // the interleaved plane for NV12, NV21 and LPI422H
  const uint8_t* chromaV = nullptr;
  int32_t chromaPitch = 0;
  int32_t chromaVPitch = 0;  // of the second plane, where there are two
};

// The formats the still detector reads: the seven its kernels are named for (I420, I422H, NV12, NV21, LPI422H, YUYV
// and BGR888), and YUV444PLANAR and Y1VY0U, which the retouching reads as well.
bool IsStillFormat(uint32_t format);

// The per-format kernels by format code: luma into `dst`, and the skin test into `mask` (half the destination's size
// rounded down, its own pitch; a null mask skips the skin test). False for a format the still detector does not read
// (0x605 among them); nothing is written then.
bool StillGrayAndSkin(uint32_t format, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                      const StillSource& source, uint8_t* mask, int32_t maskPitch, int32_t step);

// Bilinear Q16 resize of a grey plane (the base image into a scan level), clamped to the source's last row and
// column.
void StillZoomPlane(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, int32_t step);

}  // namespace portiva::face_detect
