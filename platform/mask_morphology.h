// Mask operations that need a second mask, and the pixel storage of the kits' mask and image records, both taken
// from the caller's memory handle. The pure operations are in core/mask_ops.h; this adds only where the work mask
// comes from, and when the target starts as a copy of the source.
//
// The flavours of the square window (core::Reach) are passed through: the retouch kit dilates with
// Reach::kOneShort and erodes with Reach::kFull; the skin extraction uses kFull for both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mask_ops.h"
#include "portiva/memory.h"

namespace portiva::platform {

enum class MaskStatus { kOk, kSizeMismatch, kOutOfMemory };

// Pixels for a record the caller holds: `bytes` from `memory` (not cleared), or null. The record's release call
// hands them back with ReleasePixels.
uint8_t* AllocatePixels(hMemMgr memory, size_t bytes);
void ReleasePixels(hMemMgr memory, void* pixels);

// The target starts as a copy of the source's pixels (its own rect kept), then each pixel whose window fits gets
// the window's extreme. When target and source share their pixels the work goes through a work mask taken from
// `memory`, and kOutOfMemory leaves the mask unchanged.
MaskStatus MorphSquare(hMemMgr memory, const core::MaskView& source, core::MaskView* target, int32_t size,
                       core::Morph op, core::Reach reach);

// Erosion over a plus sign of arm `radius`: the target is cleared and its inner part written, the border band
// `radius` wide stays 0. When 2 radius >= width or height nothing is written. In place, through a work mask that
// takes the source's rect; kOutOfMemory leaves the mask unchanged.
MaskStatus ErodeCross(hMemMgr memory, const core::MaskView& source, core::MaskView* target, int32_t radius);

}  // namespace portiva::platform
