// Kit kernels with a plain form beside the one the kit runs, held to the same bytes by a harness: the box smoothing
// through a 32-bit integral image (MR31SmoothBlock), whose inner pixels of a power-of-two kernel go through a loop
// the compiler turns into vector code, and the masked detail gain (MR31ImgMulti_ByMask), whose rows are spread
// mask first and then run through such loops.
#pragma once

#include <cstdint>

#include "portiva/memory.h"

namespace portiva::retouch_kit {

enum class KernelForm { kPlain, kVector };

// MR31SmoothBlock's arguments and results; `form` picks the pixel loop.
int32_t SmoothBlock(hMemMgr hMem, const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst,
                    int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height, int32_t i32Kernel,
                    KernelForm form);

// MR31ImgMulti_ByMask's arguments and results; `form` picks the row loop.
int32_t ImgMultiByMask(const int8_t* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, int8_t* pDst, int32_t i32DstPitch,
                       uint32_t u32DstType, int32_t i32Width, int32_t i32Height, const uint8_t* pMask,
                       int32_t i32MaskPitch, int32_t i32MaskShift, int32_t i32Gain, KernelForm form);

}  // namespace portiva::retouch_kit
