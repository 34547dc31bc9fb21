// Creation and release of the coded images of core/coded_image.h (the feature masks' and the framework's image
// records): every plane in one block from the caller's memory handle, laid out by core::GeometryOf.
#pragma once

#include <cstdint>

#include "core/coded_image.h"
#include "portiva/memory.h"

namespace portiva::platform {

inline constexpr int32_t kImageOutOfMemory = -201;

// Writes format, size, pitches and plane pointers; the pixels are not cleared and planes beyond the code's are left
// as they were. kImageUnknownFormat for a packed kind it cannot lay out, kImageOutOfMemory (plane 0 left as it was)
// when the block cannot be had. The record owns the block until ReleaseCodedImage.
int32_t CreateCodedImage(hMemMgr memory, core::CodedImage* image, uint32_t format, int32_t width, int32_t height);
// Frees plane 0's block, which holds every plane, and clears plane 0; a record without one is left alone.
void ReleaseCodedImage(hMemMgr memory, core::CodedImage* image);

}  // namespace portiva::platform
