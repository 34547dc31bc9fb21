// Key-point records: one pool buffer per face, its eight groups laid out back to back by the outline layout, and
// their filling from an outline.
#pragma once

#include <cstdint>

#include "portiva/framework.h"

namespace portiva::framework {

enum class KeyLayout { kNone, k95, k95With32, k95With22, k16, k4 };

// The layout of the records for a mode word: its outline field and key-point bits.
KeyLayout KeyLayoutOf(int32_t model);

// Frees the record's buffer (when set) and zeroes it.
void ReleaseKeyPts(hMemMgr memory, QNV_KEYPOINTS* record);
// A zeroed buffer for the layout with the groups pointed into it; false when it cannot be had (record left empty).
// kNone makes nothing and succeeds.
bool MakeKeyPoints(hMemMgr memory, KeyLayout layout, QNV_KEYPOINTS* record);
// Fills the record from the outline when the outline's layout is the record's; any other outline leaves it as it is.
void FillKeyPoints(const QNV_OUTLINE& outline, KeyLayout layout, QNV_KEYPOINTS* record);

}  // namespace portiva::framework
