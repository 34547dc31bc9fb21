// Integral images, level images and matrix headers: what both cascade families read their windows through.
#pragma once

#include <cstdint>

#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {

inline constexpr int32_t kMatMagic = 0x42420000;
inline constexpr int32_t kMatContinuous = 0x200;
inline constexpr int32_t kImageHeaderSize = 28;

// Type code of a qfMat (element code + 8 x (channels - 1)).
constexpr int32_t MatTypeCode(const qfMat& mat) { return mat.type & 31; }
// Bytes per element of a type code; 0 where there is none.
int32_t ElementBytes(int32_t typeCode);
// Element code of a qfImage depth code; 255 where there is none (fpqf_cvDepthToType).
int32_t ElementCodeOfDepth(uint32_t depth);

// How a pixel enters the integral: as it is, or halved.
enum class IntegralInput { kPixel, kHalvedPixel };

// The 16-bit integral and (unless `squares` is null) the 32-bit squared-sum integral of a W by H image; see
// iqfIntegralImage_* for the buffers. The squared sums are the same whichever way the column sums accumulate, so
// one body serves all four exported forms.
void Integral16(const uint8_t* source, int32_t sourceStep, uint16_t* sums, int32_t sumStep, uint32_t* squares,
                int32_t squareStep, int32_t width, int32_t height, IntegralInput input);

// Level image k (box side 2^k) of a W by H region from its 16-bit integral; see
// fpqf_ComputeimgpyramidbasedonIntegral.
void LevelImage(uint8_t* destination, int32_t destinationStep, const uint16_t* integral, int32_t integralStep,
                int32_t width, int32_t height, int32_t level);

}  // namespace portiva::face_detect
