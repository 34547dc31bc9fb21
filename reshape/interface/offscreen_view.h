// Sub-image views, region copies and the layout of temporary region images, for every format the component takes.
#pragma once

#include <cstdint>

#include "portiva/offscreen.h"

namespace portiva::reshape {

// Bytes from one luma sample to the next in plane 0: 3 for the RGB formats, 1 for the planar and two-plane
// formats, 2 for the packed ones (and any other code).
int32_t LumaStep(uint32_t format);

bool IsThreePlane(uint32_t format);
bool IsTwoPlane(uint32_t format);
// The two-plane 4:2:0 formats, NV12 and NV21 (not the 4:2:2 LPI422H).
bool IsNv(uint32_t format);
bool IsPacked(uint32_t format);
// Any of the three above: the formats the component warps as luma and chroma.
bool IsYuv(uint32_t format);
// Three bytes a pixel, B, G, R or R, G, B.
bool IsRgb(uint32_t format);

// A w x h image of `format` held in one block: pitches and plane offsets, every row padded to a multiple of 4.
struct PlaneLayout {
  int32_t pitch[3] = {0, 0, 0};
  uint32_t offset[3] = {0, 0, 0};
  uint32_t bytes = 0;
};
PlaneLayout LayoutOf(uint32_t format, int32_t w, int32_t h);

// Points `view` (format, size, planes, pitches) at a block laid out by LayoutOf.
void PlaceInBlock(QSVL_OFFSCREEN* view, uint32_t format, int32_t w, int32_t h, const PlaneLayout& layout,
                  uint8_t* block);

}  // namespace portiva::reshape
