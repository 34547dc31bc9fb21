// Matching the faces of a new frame to the slots that tracked them on the last one.
#include <cstdlib>

#include "landmark/tracker.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

void ResetSlot(FOT_TRACKER* slot) {
  slot->has_prev = 0;
  for (int32_t i = 0; i < 2 * slot->npts; ++i) slot->shape[i] = 0.0f;
}

}  // namespace
}  // namespace portiva::landmark

extern "C" {

int32_t is_same_rct(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2, int32_t h2) {
  if (w1 == 0 || w2 == 0) return 0;
  const int32_t cx1 = x1 + w1 / 2, cy1 = y1 + h1 / 2;
  const int32_t cx2 = x2 + w2 / 2, cy2 = y2 + h2 / 2;
  const int32_t d = (w1 + h1 + w2 + h2) / 8;
  const float ratio = static_cast<float>(w1 + h1) / static_cast<float>(w2 + h2);
  if (std::abs(cx1 - cx2) < d && std::abs(cy1 - cy2) < d && ratio > 0.5f && ratio < 1.5f) return 1;
  const auto centre_inside = [](int32_t cx, int32_t cy, int32_t x, int32_t y, int32_t w, int32_t h) {
    return x + w / 4 < cx && cx < x + 3 * w / 4 && y + h / 4 < cy && cy < y + 3 * h / 4;
  };
  if (centre_inside(cx1, cy1, x2, y2, w2, h2)) return 1;
  if (centre_inside(cx2, cy2, x1, y1, w1, h1)) return 1;
  const int32_t r1 = x1 + w1, b1 = y1 + h1, r2 = x2 + w2, b2 = y2 + h2;
  if (x1 > x2 && y1 > y2 && r1 < r2 && b1 < b2) return 1;
  if (x2 > x1 && y2 > y1 && r2 < r1 && b2 < b1) return 1;
  return 0;
}

int32_t map_faces(const FOT_FACES* faces, hFot handle, int32_t* slots) {
  using portiva::landmark::kSlots;
  if (faces == nullptr || handle == nullptr || slots == nullptr) return 0;
  int32_t box[kSlots][4] = {};
  bool used[kSlots] = {};
  for (int32_t k = 0; k < kSlots; ++k) {
    const FOT_TRACKER* slot = handle[k];
    if (slot != nullptr && slot->has_prev != 0) get_shape_bound(slot->shape, slot->npts, box[k]);
  }
  for (int32_t i = 0; i < faces->count; ++i) {
    const int32_t* r = faces->rects + 4 * i;
    slots[i] = -1;
    for (int32_t k = 0; k < kSlots; ++k) {
      if (handle[k] == nullptr || used[k]) continue;
      if (is_same_rct(box[k][0], box[k][1], box[k][2], box[k][3], r[0], r[1], r[2], r[3]) == 1) {
        slots[i] = k;
        used[k] = true;
        break;
      }
    }
  }
  int32_t p = 0;
  for (int32_t i = 0; i < faces->count; ++i) {
    if (slots[i] != -1) continue;
    int32_t k = p;
    while (k < kSlots && (used[k] || handle[k] == nullptr)) ++k;
    if (k == kSlots) break;
    slots[i] = k;
    used[k] = true;
    portiva::landmark::ResetSlot(handle[k]);
    p = k;
  }
  for (int32_t k = 0; k < kSlots; ++k) {
    if (!used[k] && handle[k] != nullptr) portiva::landmark::ResetSlot(handle[k]);
  }
  return 0;
}

}  // extern "C"
