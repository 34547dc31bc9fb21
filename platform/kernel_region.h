// The rectangle argument of the small kernels: inclusive edges from the host, a half-open core::Rect inside.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "portiva/image_kernels.h"

static_assert(sizeof(mcvRect) == 16, "four i32 on every target");

namespace portiva::platform {

enum class RegionCheck { kInside, kEmpty, kOutside };

// A null rectangle is the whole width x height image. A rectangle with right < left or bottom < top covers nothing;
// any other must lie inside the image.
inline RegionCheck RegionOf(const mcvRect* rect, int32_t width, int32_t height, core::Rect* region) {
  *region = rect == nullptr ? core::Rect::OfSize(width, height)
                            : core::Rect::FromInclusive(rect->left, rect->top, rect->right, rect->bottom);
  if (region->empty()) return RegionCheck::kEmpty;
  const bool inside = region->left >= 0 && region->top >= 0 && region->right <= width && region->bottom <= height;
  return inside ? RegionCheck::kInside : RegionCheck::kOutside;
}

}  // namespace portiva::platform
