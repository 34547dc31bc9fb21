// The kit's box smoothing through a 32-bit integral image (MR31SmoothBlock), with its plain form beside the one the
// kit runs: the inner pixels of a power-of-two kernel go through a loop the compiler turns into vector code, and a
// harness holds the two to the same bytes.
#pragma once

#include <cstdint>

#include "portiva/memory.h"

namespace portiva::retouch_kit {

enum class KernelForm { kPlain, kVector };

// MR31SmoothBlock's arguments and results; `form` picks the pixel loop.
int32_t SmoothBlock(hMemMgr hMem, const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst,
                    int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height, int32_t i32Kernel,
                    KernelForm form);

}  // namespace portiva::retouch_kit
