// Per-face geometry shared by the still and video calls: the work region around a face, the zoom of its crop,
// the crop itself and the pastes of a matte back into a mask.
#pragma once

#include <cstdint>

#include "portiva/skin_extract_segmentation.h"

namespace portiva::skin {

// Upright or upside down (0..45, 135..225, above 314) rather than on its side.
constexpr bool IsUprightGroup(int32_t roll) {
  return (roll >= 0 && roll <= 45) || (roll >= 135 && roll <= 225) || roll > 314;
}

int32_t GetFaceRegion(const QSE_RECT& face, int32_t roll, int32_t width, int32_t height, int32_t tolerance,
                      QSE_RECT* region);
int32_t CalcFaceZoom(const QSE_RECT& region, int32_t face_size, int32_t roll, float least_zoom, float* zoom,
                     int32_t weight_percent);
int32_t CropZoomFace(hMemMgr mem, const Img& image, float zoom, const QSE_RECT& region, Img* crop);
int32_t ClampFaceInfo(FaceItem* face, int32_t width, int32_t height);

// One face's size by its roll group, its work region, the zoom and the crop (packed YUYV for every input layout).
struct FaceCut {
  QSE_RECT region;
  float zoom;
};
int32_t CutFace(hMemMgr mem, const Img& image, const QSE_RECT& face, int32_t roll, int32_t tolerance, float least_zoom,
                int32_t weight_percent, FaceCut* cut, Img* crop);
// The still paste: Q10 steps, the region given in image coordinates and mapped by image width / mask width.
int32_t PasteStillMatte(const MyImg& matte, const QSE_RECT& region, int32_t image_width, Msk* mask);
// The video paste: Q8 steps, the rectangle already in mask coordinates.
int32_t PasteFaceMask(const MyImg& matte, const QSE_RECT& rect, Mask* mask);

}  // namespace portiva::skin
