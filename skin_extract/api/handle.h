// The record behind QSE_HANDLE: the still path keeps only the mask buffer it made; the video paths keep up to 20
// tracked-face slots with their colour models, previous rectangles and masks, and the previous frame's results.
#pragma once

#include <cstdint>

#include "portiva/skin_extract_segmentation.h"

namespace portiva::skin {

inline constexpr int32_t kMaxFaceSlots = 20;
inline constexpr int32_t kOutlinePoints = 95;

}  // namespace portiva::skin

struct __tag_QSE_HANDLE {
  hMemMgr hMem;  // every allocation of the handle goes through it
  int32_t bMaskGiven;
  int32_t bStarted;
  Msk* pOutMask;  // the buffer the handle made for a caller's data-less mask
  int32_t lFrameFlags;
  int32_t* plTracked;
  int32_t** ppFgCounts;
  int32_t** ppBgCounts;
  int32_t* plFgTotal;
  int32_t* plBgTotal;
  QSE_RECT** ppPrevRect;
  Mask** ppPrevMask;
  Msk* pPrevAllMask;
  Mask* pBlendMask;
  Mask* pPrevMask;
  int32_t aPrevPoints[portiva::skin::kMaxFaceSlots][2 * portiva::skin::kOutlinePoints];
};

namespace portiva::skin {

// The output mask of an extraction call: the caller's when it has data and fits (integer quotients of the image
// by the mask equal on both axes), else a buffer of `width` x `height` made here and held in the handle, the
// earlier one freed first.
int32_t MakeOutputMask(QSE_HANDLE handle, Msk* mask, int32_t width, int32_t height);
// Frees the buffer the handle made for a data-less mask, if any.
void ReleaseOutputMask(QSE_HANDLE handle);

// Gives one of the handle's blocks back to its memory and clears the pointer that held it; a null block is left.
template <class T>
void FreeBlock(hMemMgr mem, T** block) {
  if (*block != nullptr) MMemFree(mem, static_cast<void*>(*block));
  *block = nullptr;
}

}  // namespace portiva::skin

namespace portiva::skin {
bool MaskFits(const Img& image, const Msk& mask);
}  // namespace portiva::skin
