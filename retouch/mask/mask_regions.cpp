// Mask helpers of the skin roads: the in-place box smoothing of a mask, the taken-flag in bit 0 with which the
// still soften takes its skin regions one at a time, and the colour histograms of a face's centre.
#include <algorithm>
#include <cstdint>

#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/mask/region_fill.h"

using namespace portiva::retouch;

namespace {

// Shared by the fill that sets the flags and the routine that clears them, so clearing reaches
// every pixel the fill could mark as long as rcValid stays the same.
constexpr int32_t kFlagMargin = 4;
constexpr int32_t kHistogramSide = 128;

MR31Rect Grown(const MR31Rect& r, int32_t by, int32_t width, int32_t height) {
  return {std::max(r.left - by, 0), std::max(r.top - by, 0), std::min(r.right + by, width),
          std::min(r.bottom + by, height)};
}

}  // namespace

extern "C" {

PORTIVA_API int32_t MR31SmoothMask(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, int32_t lWindow) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  if (pSrc != pDst) {
    const int32_t code = MR31MaskCpy(pSrc, pDst);
    if (code != kOk) return code;
  }
  // The box grows by half a window before smoothing, since the blur spreads values that far
  // outwards: a window of 5 adds 2 pixels per side, cut at the mask's edges.
  pDst->rcValid = Grown(pDst->rcValid, lWindow / 2, pDst->i32Width, pDst->i32Height);
  const MR31Rect& r = pDst->rcValid;
  if (r.right <= r.left || r.bottom <= r.top) return kOk;
  uint8_t* origin = pDst->pu8Data + static_cast<intptr_t>(r.top) * pDst->i32Pitch + r.left;
  return MR31SmoothBlock(hMem, origin, pDst->i32Pitch, MR31_TYPE_U8, origin, pDst->i32Pitch, MR31_TYPE_U8,
                         r.right - r.left, r.bottom - r.top, lWindow);
}

// Call this before the first MR31CatchEachConnectedMask: an odd value such as 255 would otherwise
// count as already taken. The cleared bit is not restored, so 255 stays 254 and 1 becomes 0.
PORTIVA_API void MR31ClearMaskFlag(MR31Mask* pMask) {
  if (pMask == nullptr || pMask->pu8Data == nullptr) return;
  const MR31Rect& v = pMask->rcValid;
  // Tested before growing, because the margin would turn an empty box into a real area.
  if (v.left >= v.right || v.top >= v.bottom) return;
  const MR31Rect r = Grown(v, kFlagMargin, pMask->i32Width, pMask->i32Height);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = pMask->pu8Data + static_cast<intptr_t>(y) * pMask->i32Pitch;
    for (int32_t x = r.left; x < r.right; ++x) row[x] = static_cast<uint8_t>(row[x] & ~1u);
  }
}

// Takes one region per call and returns its pixel count. Zero means that none is left or that the
// call failed, and then pDst, the row and the sum are untouched. Callers repeat with the same
// plStartRow until zero.
PORTIVA_API uint32_t MR31CatchEachConnectedMask(hMemMgr hMem, MR31Mask* pSrc, MR31Mask* pDst, int32_t* plStartRow,
                                                uint32_t* pu32Sum) {
  if (pSrc == nullptr || pDst == nullptr || plStartRow == nullptr) return 0;
  const auto room = static_cast<size_t>(pSrc->i32Width + 8) * static_cast<size_t>(pSrc->i32Height + 8);
  auto stack = portiva::Pooled<GridPoint[]>::MakeForOverwrite(hMem, room);
  if (!stack) return 0;
  const MR31Rect& valid = pSrc->rcValid;
  // Reads the live mask, so pixels flagged during the fill fail this test at once and are not
  // taken twice.
  const auto free_at = [&](int32_t x, int32_t y) {
    const uint8_t v = pSrc->pu8Data[static_cast<intptr_t>(y) * pSrc->i32Pitch + x];
    return v != 0 && (v & 1u) == 0;
  };
  GridPoint seed{};
  bool found = false;
  for (int32_t y = std::max(*plStartRow, 0); y < valid.bottom && !found; ++y) {
    for (int32_t x = valid.left; x < valid.right; ++x) {
      if (!free_at(x, y)) continue;
      seed = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
      found = true;
      break;
    }
  }
  if (!found) return 0;

  MR31MaskSet(pDst, 0);
  // The fill may leave the valid box by the margin, though pDst's box is cut back to it below. The
  // count and sum can therefore include pixels outside pDst->rcValid.
  const MR31Rect reach = Grown(valid, kFlagMargin, pSrc->i32Width, pSrc->i32Height);
  uint32_t sum = 0;
  uint32_t count = 0;
  MR31Rect box{seed.x, seed.y, seed.x + 1, seed.y + 1};
  Fill4(stack.get(), static_cast<int32_t>(room) - 4, FillBounds{reach.left, reach.top, reach.right, reach.bottom}, seed,
        StepOrder{Step::kDown, Step::kLeft, Step::kRight, Step::kUp}, free_at, [&](int32_t x, int32_t y) {
          uint8_t& v = pSrc->pu8Data[static_cast<intptr_t>(y) * pSrc->i32Pitch + x];
          // The value is copied and summed before the flag is set, so pDst and the sum carry the
          // even original: 200 goes out, and 201 stays in the source.
          pDst->pu8Data[static_cast<intptr_t>(y) * pDst->i32Pitch + x] = v;
          sum += v;
          ++count;
          v = static_cast<uint8_t>(v | 1u);
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        });
  pDst->rcValid = {std::max(box.left, valid.left), std::max(box.top, valid.top), std::min(box.right, valid.right),
                   std::min(box.bottom, valid.bottom)};
  if (pu32Sum != nullptr) *pu32Sum = sum;
  *plStartRow = seed.y;
  // The start row is set to the seed's own row, not the next one, as further regions may begin on
  // it.
  return count;
}

// Fills three tables of 256 entries for red, green and blue. The counts are added to what
// pi32Histo holds, so the caller must zero all 768 entries first.
PORTIVA_API int32_t MR31GetTheRGBHisto(hMemMgr /*hMem*/, const MR31Img* pImage, const MR31Rect* pFace,
                                       int32_t* pi32Histo) {
  if (pImage == nullptr || pFace == nullptr || pi32Histo == nullptr) return kNullArgument;
  MR31Rect face = *pFace;
  MR31RectTrim(&face, 0, 0, pImage->i32Width, pImage->i32Height);
  const int32_t w = face.right - face.left;
  const int32_t h = face.bottom - face.top;
  if (w < 1 || h < 1) return kNullArgument;
  // The face is sampled to at most 128 x 128 with 8.8 steps; the middle half of the samples is counted.
  const int32_t columns = std::min(w, kHistogramSide);
  const int32_t rows = std::min(h, kHistogramSide);
  // A face 200 wide gives a step of 400, or 1.5625 pixels; samples 32 to 95 then fall on columns
  // 50 to 148. A smaller face uses 256, one pixel per sample.
  const int32_t step_x = w > kHistogramSide ? (w * 256) / kHistogramSide : 256;
  const int32_t step_y = h > kHistogramSide ? (h * 256) / kHistogramSide : 256;
  const int32_t first_column = columns / 4;
  const int32_t last_column = first_column + columns - 2 * (columns / 4);
  for (int32_t j = rows / 4; j < rows - rows / 4; ++j) {
    const int32_t y = face.top + ((j * step_y) >> 8);
    for (int32_t i = first_column; i < last_column; ++i) {
      const int32_t x = face.left + ((i * step_x) >> 8);
      uint32_t rgb = 0;
      MR31YUV2RGB(MR31ImgGetPixel(pImage, x, y), &rgb);
      ++pi32Histo[rgb >> 16];
      ++pi32Histo[256 + ((rgb >> 8) & 0xFFu)];
      ++pi32Histo[512 + (rgb & 0xFFu)];
    }
  }
  // Turns the counts into running totals, so entry k tells how many samples are at most k, and
  // entry 255 of each table holds the number of samples added.
  for (int32_t part = 0; part < 3; ++part) {
    for (int32_t k = 1; k < 256; ++k) pi32Histo[part * 256 + k] += pi32Histo[part * 256 + k - 1];
  }
  return kOk;
}

}  // extern "C"
