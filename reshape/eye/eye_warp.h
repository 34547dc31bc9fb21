#pragma once

#include <cstdint>

#include "portiva/reshape.h"

namespace portiva::reshape {

// Steps and strength of one eye region, as klvCallForModel set them.
struct BubbleSteps {
  int32_t strength;
  int32_t step_x;
  int32_t step_y;
  int32_t inv_step_x;
  int32_t inv_step_y;
};

// The analytic eye warps of the three-plane and packed layouts (the two-plane ones are exported kernels).
void WarpEyeThreePlane(const QSVL_OFFSCREEN& src, const QSVL_OFFSCREEN& dst, const BubbleSteps& steps);
void WarpEyePacked(const QSVL_OFFSCREEN& src, const QSVL_OFFSCREEN& dst, const BubbleSteps& steps);

}  // namespace portiva::reshape
