// Key points from outlines: the groups of each layout and the outline indices they come from.
#include "framework/reset/key_points.h"

#include <cstring>
#include <initializer_list>

#include "portiva/memory.h"

namespace portiva::framework {
namespace {

// Builds and fills the key-point records that the reset hands out. KeyLayoutOf picks a layout from
// the mode word, MakeKeyPoints cuts one zeroed buffer into eight groups by CountsOf, and
// FillKeyPoints copies outline points into them. The copying helpers do not check group sizes, so
// the index lists in FillKeyPoints must match the counts in CountsOf.
struct GroupCounts {
  int32_t n[QNV_KEYPOINT_GROUPS];
};

// Points per group. The three 95-point layouts differ only in the last two groups and total 24, 32
// and 22 points.
GroupCounts CountsOf(KeyLayout layout) {
  switch (layout) {
    case KeyLayout::k95:
      return {{2, 3, 3, 4, 4, 2, 4, 2}};
    case KeyLayout::k95With32:
      return {{2, 3, 3, 4, 4, 2, 7, 7}};
    case KeyLayout::k95With22:
      return {{2, 3, 3, 4, 4, 2, 4, 0}};
    case KeyLayout::k16:
      return {{2, 2, 2, 2, 2, 1, 4, 0}};
    case KeyLayout::k4:
      return {{0, 0, 0, 1, 1, 0, 2, 0}};
    default:
      return {{}};
  }
}

bool Is95(KeyLayout layout) {
  return layout == KeyLayout::k95 || layout == KeyLayout::k95With32 || layout == KeyLayout::k95With22;
}

// Which layout column an outline is read with: 4 and 16 points by their own, every other count up to 95 as 95.
KeyLayout ColumnOf(int32_t count) {
  if (count == 4) return KeyLayout::k4;
  if (count == 16) return KeyLayout::k16;
  return (count > 0 && count <= QNV_OUTLINE_POINTS) ? KeyLayout::k95 : KeyLayout::kNone;
}

void Take(const QNV_OUTLINE& outline, QNV_POINTS* group, int32_t k, int32_t index) {
  group->pPoints[2 * k] = outline.pts[index][0];
  group->pPoints[2 * k + 1] = outline.pts[index][1];
}
// The sum is halved as an integer, so 101 and 104 give 102.
void TakeMiddle(const QNV_OUTLINE& outline, QNV_POINTS* group, int32_t k, int32_t a, int32_t b) {
  group->pPoints[2 * k] = (outline.pts[a][0] + outline.pts[b][0]) / 2;
  group->pPoints[2 * k + 1] = (outline.pts[a][1] + outline.pts[b][1]) / 2;
}
void TakeAll(const QNV_OUTLINE& outline, QNV_POINTS* group, std::initializer_list<int32_t> indices) {
  int32_t k = 0;
  for (int32_t index : indices) Take(outline, group, k++, index);
}

}  // namespace

KeyLayout KeyLayoutOf(int32_t model) {
  switch (model & QNV_MODEL_OUTLINE_MASK) {
    case QNV_OUTLINE_95:
      // Tested first, so the 22-point layout wins when both key-point bits are set.
      if (model & QNV_MODEL_KEYPTS22) return KeyLayout::k95With22;
      return (model & QNV_MODEL_KEYPTS32) ? KeyLayout::k95With32 : KeyLayout::k95;
    case QNV_OUTLINE_16:
      return KeyLayout::k16;
    case QNV_OUTLINE_4:
      return KeyLayout::k4;
    default:
      return KeyLayout::kNone;
  }
}

void ReleaseKeyPts(hMemMgr memory, QNV_KEYPOINTS* record) {
  if (!record) return;
  // Group 0 starts at the head of the single buffer, even in the 4-point layout where it has no
  // points, so freeing its pointer frees all eight groups.
  MMemFree(memory, record->group[0].pPoints);
  *record = QNV_KEYPOINTS{};
}

bool MakeKeyPoints(hMemMgr memory, KeyLayout layout, QNV_KEYPOINTS* record) {
  if (layout == KeyLayout::kNone) return true;
  const GroupCounts counts = CountsOf(layout);
  int32_t total = 0;
  for (int32_t n : counts.n) total += n;
  // Two 32-bit coordinates per point: the 24 points of k95 need 192 bytes.
  const auto bytes = static_cast<uint32_t>(sizeof(int32_t) * 2 * static_cast<uint32_t>(total));
  auto* buffer = static_cast<int32_t*>(MMemAlloc(memory, bytes));
  if (!buffer) return false;
  std::memset(buffer, 0, bytes);
  int32_t* next = buffer;
  for (int32_t g = 0; g < QNV_KEYPOINT_GROUPS; ++g) {
    record->group[g] = {next, counts.n[g]};
    next += 2 * counts.n[g];
  }
  return true;
}

void FillKeyPoints(const QNV_OUTLINE& outline, KeyLayout layout, QNV_KEYPOINTS* record) {
  const KeyLayout column = ColumnOf(outline.lPtNum);
  if (column == KeyLayout::kNone || !record->group[0].pPoints) return;
  // A 95-point outline fits any of the three 95-point layouts; a 16- or 4-point outline fits only
  // its own.
  if (column == KeyLayout::k95 ? !Is95(layout) : column != layout) return;
  QNV_POINTS* g = record->group;
  switch (column) {
    case KeyLayout::k4:
      TakeAll(outline, &g[3], {0});
      TakeAll(outline, &g[4], {1});
      TakeAll(outline, &g[6], {2, 3});
      return;
    case KeyLayout::k16:
      TakeAll(outline, &g[0], {12, 13});
      TakeAll(outline, &g[1], {1, 2});
      TakeAll(outline, &g[2], {5, 6});
      TakeAll(outline, &g[3], {0, 3});
      TakeAll(outline, &g[4], {4, 7});
      TakeAll(outline, &g[5], {15});
      TakeAll(outline, &g[6], {8, 9, 10, 11});
      return;
    default:
      break;
  }
  TakeAll(outline, &g[0], {3, 15});
  Take(outline, &g[1], 0, 19);
  TakeMiddle(outline, &g[1], 1, 21, 26);
  Take(outline, &g[1], 2, 24);
  Take(outline, &g[2], 0, 29);
  TakeMiddle(outline, &g[2], 1, 32, 37);
  Take(outline, &g[2], 2, 34);
  TakeAll(outline, &g[3], {39, 42, 45, 48});
  TakeAll(outline, &g[4], {51, 54, 57, 60});
  TakeAll(outline, &g[5], {67, 70});
  // The size given by MakeKeyPoints tells the 95-point layouts apart here.
  if (g[6].lPtNum == 7) {
    TakeAll(outline, &g[6], {75, 77, 78, 79, 81, 83, 85});
    TakeAll(outline, &g[7], {87, 88, 89, 90, 91, 92, 94});
  } else {
    TakeAll(outline, &g[6], {75, 78, 81, 84});
    // With 22 points group 7 is empty and its pointer stands at the end of the buffer, so writing
    // to it would run past the allocation.
    if (g[7].lPtNum == 2) TakeAll(outline, &g[7], {89, 93});
  }
}

}  // namespace portiva::framework
