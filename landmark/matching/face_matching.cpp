// Matching the faces of a new frame to the slots that tracked them on the last one.
#include <cstdint>
#include <cstdlib>

#include "landmark/tracker.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

// Forgets the tracked face: map_faces skips a slot whose has_prev is 0 when it gathers boxes.
void ResetSlot(FOT_TRACKER* slot) {
  slot->has_prev = 0;
  for (int32_t i = 0; i < 2 * slot->npts; ++i) slot->shape[i] = 0.0f;
}

// A rectangle in 64 bits: a host's rectangles may lie anywhere in 32 bits, where their centres, edges and sums
// overflowed.
struct WideRect {
  int64_t x, y, w, h;
};

bool SameFace(const WideRect& a, const WideRect& b) {
  const int64_t cx1 = a.x + a.w / 2, cy1 = a.y + a.h / 2;
  const int64_t cx2 = b.x + b.w / 2, cy2 = b.y + b.h / 2;
  // Half the mean side of the two rectangles. For 80 x 80 boxes at (100, 100) and (110, 100), d is
  // 320 / 8 = 40, the centres lie 10 apart and the ratio is 1, so they match.
  const int64_t d = (a.w + a.h + b.w + b.h) / 8;
  const float ratio = static_cast<float>(a.w + a.h) / static_cast<float>(b.w + b.h);
  if (std::abs(cx1 - cx2) < d && std::abs(cy1 - cy2) < d && ratio > 0.5f && ratio < 1.5f) return true;
  const auto centre_inside = [](int64_t cx, int64_t cy, const WideRect& r) {
    // The centre must fall strictly within the middle half: for x 0 and width 100, between 25 and
    // 75.
    return r.x + r.w / 4 < cx && cx < r.x + 3 * r.w / 4 && r.y + r.h / 4 < cy && cy < r.y + 3 * r.h / 4;
  };
  if (centre_inside(cx1, cy1, b) || centre_inside(cx2, cy2, a)) return true;
  const int64_t r1 = a.x + a.w, b1 = a.y + a.h, r2 = b.x + b.w, b2 = b.y + b.h;
  return (a.x > b.x && a.y > b.y && r1 < r2 && b1 < b2) || (b.x > a.x && b.y > a.y && r2 < r1 && b2 < b1);
}

}  // namespace
}  // namespace portiva::landmark

extern "C" {

int32_t is_same_rct(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2, int32_t h2) {
  // Slots without a previous shape keep an all-zero box in map_faces, and this test stops them
  // from matching.
  if (w1 == 0 || w2 == 0) return 0;
  return portiva::landmark::SameFace({x1, y1, w1, h1}, {x2, y2, w2, h2}) ? 1 : 0;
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
      // Greedy in face order: the first free slot that fits wins, even if a later one fits better.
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
    // Slots below p are already taken or null, so the search need not start again from 0.
    int32_t k = p;
    while (k < kSlots && (used[k] || handle[k] == nullptr)) ++k;
    if (k == kSlots) break;
    slots[i] = k;
    used[k] = true;
    portiva::landmark::ResetSlot(handle[k]);
    p = k;
  }
  for (int32_t k = 0; k < kSlots; ++k) {
    // A slot that no face claimed loses its history, so a face missing for one frame starts afresh
    // when it returns.
    if (!used[k] && handle[k] != nullptr) portiva::landmark::ResetSlot(handle[k]);
  }
  return 0;
}

}  // extern "C"
