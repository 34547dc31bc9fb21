// Interior images that own their pixels, and the box smoothing's work buffers, both taken from a memory handle. The
// layout rules and every operation that allocates nothing are core/image_ops.h; this adds only where blocks come
// from.
//
// An image made here owns one block that starts at plane 0 and holds all planes back to back; ReleaseImage gives it
// back and nulls plane 0. Images laid over a host's or a blob's memory own nothing and are never released.
#pragma once

#include <cstdint>

#include "core/image_ops.h"
#include "portiva/memory.h"

namespace portiva::platform {

enum class ImageAlloc { kOk, kUnsupportedFormat, kOutOfMemory };

// Writes format, size, planes and pitches into `image` (planes beyond the code's stay as they were); the pixels are
// not cleared.
ImageAlloc CreateImage(hMemMgr memory, core::Image* image, uint32_t format, int32_t width, int32_t height);
void ReleaseImage(hMemMgr memory, core::Image* image);

// core::SmoothBlock with its padded copy and sums from `memory`: false (plane unchanged) when they cannot be had.
// Nothing happens, and the answer is true, when size is 0 or exceeds w or h.
bool SmoothBlock(hMemMgr memory, const uint8_t* source, int32_t source_pitch, int32_t source_kind, uint8_t* target,
                 int32_t target_pitch, int32_t target_kind, int32_t w, int32_t h, int32_t size);

}  // namespace portiva::platform
