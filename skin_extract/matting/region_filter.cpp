// The last clean-up of a face matte: thin strands are cut along zones placed from the landmarks, then the main
// face region is kept together with the other regions whose place, seen in the upright face frame, fits the face.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Roll groups of the upright frame.
enum class Turn { kNone, kQuarter, kHalf, kThreeQuarter };
// Both ends of each range are inclusive, so 45 counts as no turn and 46 as a quarter. Angles
// outside 46 to 315, negative ones included, leave coordinates as they are.
Turn TurnOf(int32_t angle) {
  if (angle >= 46 && angle <= 135) return Turn::kQuarter;
  if (angle >= 136 && angle <= 225) return Turn::kHalf;
  if (angle >= 226 && angle <= 315) return Turn::kThreeQuarter;
  return Turn::kNone;
}

// Clears every run of 255 along a line of `length` samples (step `stride` bytes) that is ended by another value
// and that `erase(start, end)` condemns; runs reaching the end of the line stay.
template <class Erase>
void EraseRuns(uint8_t* line, int32_t length, ptrdiff_t stride, Erase erase) {
  // A start of -1 means that no run is open. Clearing happens only behind i, so it cannot disturb
  // samples still to be read.
  int32_t start = -1;
  for (int32_t i = 0; i < length; ++i) {
    const bool on = line[i * stride] == 255;
    if (on && start < 0) start = i;
    if (!on && start >= 0) {
      if (erase(start, i)) {
        for (int32_t k = start; k < i; ++k) line[k * stride] = 0;
      }
      start = -1;
    }
  }
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope
using portiva::Pooled;

// Maps coordinates of a width by height frame into the turned frame, in place; rect and point may
// each be null. Edges are inclusive pixel positions, hence the - 1, and they trade places so that
// left stays at or below right. With width 100, height 200 and a quarter turn, the point (10, 20)
// becomes (179, 10) and the box {10, 20, 30, 60} becomes {139, 10, 179, 30}.
void qfvideomskd_RotateRect_ByAngle(int32_t angle, int32_t width, int32_t height, QSE_RECT* rect, int32_t* point) {
  const int32_t w = width;
  const int32_t h = height;
  const Turn turn = TurnOf(angle);
  if (rect != nullptr) {
    const QSE_RECT r = *rect;
    switch (turn) {
      case Turn::kQuarter:
        *rect = {h - 1 - r.bottom, r.left, h - 1 - r.top, r.right};
        break;
      case Turn::kHalf:
        *rect = {w - 1 - r.right, h - 1 - r.bottom, w - 1 - r.left, h - 1 - r.top};
        break;
      case Turn::kThreeQuarter:
        *rect = {r.top, w - 1 - r.right, r.bottom, w - 1 - r.left};
        break;
      case Turn::kNone:
        break;
    }
  }
  if (point != nullptr) {
    // Both coordinates are read first, because point[0] is overwritten before point[1] is formed
    // from x.
    const int32_t x = point[0];
    const int32_t y = point[1];
    switch (turn) {
      case Turn::kQuarter:
        point[0] = h - 1 - y, point[1] = x;
        break;
      case Turn::kHalf:
        point[0] = w - 1 - x, point[1] = h - 1 - y;
        break;
      case Turn::kThreeQuarter:
        point[0] = y, point[1] = w - 1 - x;
        break;
      case Turn::kNone:
        break;
    }
  }
}

// Works along the rows first, then along the columns of what the rows left. A single pixel goes
// wherever it lies, while a longer run below min_length goes only when it is clear of the zone.
// The zone's bottom is not read.
int32_t qfvideomskd_Line_Erase(MyImg* image, const QSE_RECT* zone, int32_t min_length) {
  if (image == nullptr || zone == nullptr || image->pData == nullptr) return kBadGeometry;
  const QSE_RECT e = *zone;
  for (int32_t y = 0; y < image->lHeight; ++y) {
    EraseRuns(ByteRow(*image, y), image->lWidth, 1, [&](int32_t s, int32_t end) {
      // The run's end is exclusive, so a run stopping just left of the zone still touches it: with
      // left = 50, columns 47 to 49 give end = 50.
      const bool touches = s <= e.right && end >= e.left && y >= e.top;
      return end - s == 1 || (end - s < min_length && !touches);
    });
  }
  for (int32_t x = 0; x < image->lWidth; ++x) {
    // Columns have no top limit: between left and right only single pixels are erased, at whatever
    // height.
    const bool outside = x < e.left || x > e.right;
    EraseRuns(image->pData + x, image->lHeight, image->lPitch,
              [&](int32_t s, int32_t end) { return end - s == 1 || (end - s < min_length && outside); });
  }
  return kOk;
}

// No point count is passed, so the caller must guarantee it: kind 1 reads up to point 14 and kind
// 2 up to point 21, which takes at least 15 or 22 x, y pairs.
int32_t qfvideomskd_LineFilterByFeaturePts(const MyImg* source, const QSE_RECT* face, int32_t landmark_kind,
                                           const int32_t* points, MyImg* target) {
  if (source == nullptr || target == nullptr || face == nullptr) return kBadGeometry;
  if (source->pData == nullptr || target->pData == nullptr) return kBadGeometry;
  // The flat copy below needs equal byte totals, not equal shapes; the erasing then goes by the
  // target's own width, height and pitch.
  if (int64_t{source->lPitch} * source->lHeight != int64_t{target->lPitch} * target->lHeight) return kBadGeometry;
  if ((landmark_kind == 1 || landmark_kind == 2) && points == nullptr) return kBadGeometry;
  // qfvideomskd_Region_Filter passes one matte as both source and target, and memcpy must not be
  // given overlapping buffers.
  if (source != target)
    std::memcpy(target->pData, source->pData, static_cast<size_t>(source->lPitch) * source->lHeight);
  const QSE_RECT& r = *face;
  auto px = [points](int32_t i) { return points[2 * i]; };
  auto py = [points](int32_t i) { return points[2 * i + 1]; };
  QSE_RECT zone{};
  int32_t length = 5;
  switch (landmark_kind) {
    case 0:
      // The top is lifted by a fifth of the face height, but not above row 0: top 100 and bottom
      // 200 give 80.
      zone = {r.left, std::max(0, r.top + (r.bottom - r.top) / -5), r.right, r.bottom};
      length = 4;
      break;
    case 1:
      // The top is the height of point 14 mirrored in point 2: y = 80 for point 2 and y = 110 for
      // point 14 give 2 * 80 - 110 = 50.
      zone = {px(12), std::max(0, 2 * py(2) - py(14)), px(13), py(14)};
      break;
    case 2:
      zone = {px(1), std::max(0, 2 * py(21) - py(9)), px(17), py(9)};
      break;
    default:
      // Other kinds erase nothing, but the target already holds the copy.
      return kOk;
  }
  return qfvideomskd_Line_Erase(target, &zone, length);
}

namespace {

struct Upright {
  QSE_RECT box;
  int32_t cx, cy;
};

// w and h are the extents of the unturned crop, since the region records are in crop coordinates.
Upright Turned(int32_t angle, int32_t w, int32_t h, const RgnInfo& r) {
  Upright u{{r.lLeft, r.lTop, r.lRight, r.lBottom}, r.lCenterX, r.lCenterY};
  int32_t centre[2] = {u.cx, u.cy};
  qfvideomskd_RotateRect_ByAngle(angle, w, h, &u.box, centre);
  u.cx = centre[0], u.cy = centre[1];
  return u;
}

// The region whose pixels inside the face rectangle are most numerous, among the three largest that overlap it.
int32_t MainRegion(const MyImg& labels, const RgnInfo* regions, int32_t n, const QSE_RECT& face) {
  // Indices held in falling order of area, with -1 for a free slot. Areas 50, 80 and 60 arriving
  // in that order end as regions 1, 2, 0; on equal areas the earlier region stays ahead.
  int32_t candidates[3] = {-1, -1, -1};
  for (int32_t i = 0; i < n; ++i) {
    const RgnInfo& r = regions[i];
    if (!(r.lLeft < face.right && r.lRight > face.left && r.lTop < face.bottom && r.lBottom > face.top)) continue;
    for (int k = 0; k < 3; ++k) {
      if (candidates[k] < 0 || r.lArea > regions[candidates[k]].lArea) {
        for (int m = 2; m > k; --m) candidates[m] = candidates[m - 1];
        candidates[k] = i;
        break;
      }
    }
  }
  // If no candidate has a pixel in the face, region 0 is returned, so the caller gets a valid
  // index as long as n is at least 1.
  int32_t best = 0;
  int32_t best_count = 0;
  for (int32_t c : candidates) {
    if (c < 0) continue;
    const RgnInfo& r = regions[c];
    const int32_t x0 = std::max(r.lLeft, face.left);
    const int32_t x1 = std::min(r.lRight, face.right);
    const int32_t y0 = std::max(r.lTop, face.top);
    const int32_t y1 = std::min(r.lBottom, face.bottom);
    int32_t count = 0;
    for (int32_t y = std::max(y0, 0); y < y1 && y < labels.lHeight; ++y) {
      const int32_t* row = ValueRow(labels, y);
      // Pixels are matched by label because the boxes of different regions can overlap. The limits
      // are clamped to the label image, as the face rectangle may reach beyond it.
      for (int32_t x = std::max(x0, 0); x < x1 && x < labels.lWidth; ++x) count += row[x] == r.lLabel ? 1 : 0;
    }
    if (count > best_count) best = c, best_count = count;
  }
  return best;
}

// Widens `box` to the landmarks that the outline places. An outline leaves at (0, 0) the points its layout does
// not fill: the 95-point outline made from 25 tracked points has 57 of them, the 16-point one from 10 points four
// (the eyebrows). Taken as points, they would stretch the box to the crop's corner, and the small regions kept
// inside it could then lie anywhere above and left of the face. A point before the crop on both axes, clamped to
// the corner, is skipped with them; it tells nothing of where the face lies in the crop. False when no point
// is placed.
bool PlacedPointsBox(const FaceItem& face, QSE_RECT* box) {
  bool placed = false;
  for (int32_t k = 0; k < face.lPtNum; ++k) {
    const int32_t x = face.pPoints[2 * k];
    const int32_t y = face.pPoints[2 * k + 1];
    if (x == 0 && y == 0) continue;
    *box = {std::min(box->left, x), std::min(box->top, y), std::max(box->right, x), std::max(box->bottom, y)};
    placed = true;
  }
  return placed;
}

// Clears a border pixel whose inward neighbour is not 255. This also takes the single pixels at
// the right and bottom edges that EraseRuns leaves, because their run reaches the end of the line.
void TrimEdges(MyImg* matte) {
  const int32_t w = matte->lWidth;
  const int32_t h = matte->lHeight;
  if (w < 2 || h < 2) return;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = ByteRow(*matte, y);
    if (row[0] == 255 && row[1] != 255) row[0] = 0;
    if (row[w - 1] == 255 && row[w - 2] != 255) row[w - 1] = 0;
  }
  uint8_t* first = ByteRow(*matte, 0);
  const uint8_t* second = ByteRow(*matte, 1);
  for (int32_t x = 0; x < w; ++x) {
    if (first[x] == 255 && second[x] != 255) first[x] = 0;
  }
  uint8_t* last = ByteRow(*matte, h - 1);
  const uint8_t* above = ByteRow(*matte, h - 2);
  for (int32_t x = 0; x < w; ++x) {
    if (last[x] == 255 && above[x] != 255) last[x] = 0;
  }
}

}  // namespace

// Edits the matte in place. Every region starts out marked for erasing; the mode and then the
// landmarks can only lift marks, so neither step undoes what the other kept.
int32_t qfvideomskd_Region_Filter(hMemMgr mem, MyImg* matte, int32_t mode, int32_t landmark_kind,
                                  const FaceItem* face) {
  if (matte == nullptr || face == nullptr || matte->pData == nullptr) return kMissing;
  const int32_t w = matte->lWidth;
  const int32_t h = matte->lHeight;
  OwnedImage values(mem, w, h, 32, 1);
  OwnedImage labels(mem, w, h, 32, 1);
  if (!values || !labels) return kOutOfMemory;
  const QSE_RECT rect{face->lLeft, face->lTop, face->lRight, face->lBottom};
  // The result is not checked: when kind 1 or 2 comes without points, no strands are cut and the
  // region step still runs.
  qfvideomskd_LineFilterByFeaturePts(matte, &rect, landmark_kind, face->pPoints, matte);
  qfvideomskd_U1to_I32(matte, values.get());
  RgnInfo* list = nullptr;
  const int32_t n = LabelRegions(mem, *values, 0, labels.get(), &list);
  // A negative count is an error code and is passed on. By now the matte already carries the
  // strand cuts, and with no regions these are the whole result.
  if (n < 0) return n;
  if (n == 0 || list == nullptr) return kOk;
  auto regions = Pooled<RgnInfo[]>::Adopt(mem, list, static_cast<size_t>(n));
  auto erase = Pooled<uint8_t[]>::MakeForOverwrite(mem, static_cast<size_t>(n));
  if (!erase) return kOutOfMemory;
  std::memset(erase.get(), 1, static_cast<size_t>(n));

  const int32_t main = MainRegion(*labels, regions.get(), n, rect);
  const int32_t roll = face->lRoll;
  QSE_RECT upright_face = rect;
  qfvideomskd_RotateRect_ByAngle(roll, w, h, &upright_face, nullptr);
  const int32_t uw = upright_face.right - upright_face.left;
  const int32_t uh = upright_face.bottom - upright_face.top;
  // Any other mode keeps nothing here, so without a usable outline the whole labelled matte is
  // cleared.
  if (mode == 0 || mode == 1 || mode == 2) erase[main] = 0;
  const Upright m = Turned(roll, w, h, regions[main]);
  for (int32_t i = 0; i < n && (mode == 1 || mode == 2); ++i) {
    if (i == main || regions[i].lArea <= 19) continue;
    // Mode 1 looks below the main region, mode 2 around and under its top. For an upright face 90
    // wide and 120 high, mode 1 wants a centre less than 30 columns from the main centre and a gap
    // below 12 rows; mode 2 allows 44 columns and a region ending up to 11 rows above the main
    // box.
    const Upright u = Turned(roll, w, h, regions[i]);
    const bool keep =
        mode == 1 ? (u.cy >= m.box.bottom && std::abs(u.cx - m.cx) < uw / 3 && u.box.top - m.box.bottom < uh / 10)
                  : (upright_face.left < u.cx && u.cx < upright_face.right && std::abs(u.cx - m.cx) < uw / 2 &&
                     u.box.bottom - m.box.top > -12);
    if (keep) erase[i] = 0;
  }
  const bool has_points = face->pPoints != nullptr && (face->lPtNum == 16 || face->lPtNum == 95);
  if (has_points) {
    // The box starts inside out so that the first placed point sets its edges: in a 100 by 100
    // crop, (40, 30) gives {40, 30, 40, 30}.
    QSE_RECT box{w, h, 0, 0};
    const bool placed = PlacedPointsBox(*face, &box);
    qfvideomskd_RotateRect_ByAngle(roll, w, h, &box, nullptr);
    // With an outline the main region is kept in every mode, even when no point is placed.
    erase[main] = 0;
    for (int32_t i = 0; i < n && placed; ++i) {
      // Only regions well below the main one in size are added: with a main area of 1000, those of
      // 11 to 499 pixels. This can bring back areas of 11 to 19, which the mode step passes over.
      if (erase[i] == 0 || regions[i].lArea <= 10 || regions[i].lArea >= regions[main].lArea / 2) continue;
      const Upright u = Turned(roll, w, h, regions[i]);
      if (box.top - 11 <= u.box.bottom && u.box.bottom < box.bottom && box.left - 9 <= u.box.left && box.left < u.cx &&
          u.cx < box.right && u.box.right <= box.right + 9) {
        erase[i] = 0;
      }
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    int32_t* value = ValueRow(*values, y);
    const int32_t* label = ValueRow(*labels, y);
    for (int32_t x = 0; x < w; ++x) {
      // Region i is taken to carry label i + 1, and the range test keeps other labels from
      // indexing outside erase.
      if (value[x] == 255 && label[x] >= 1 && label[x] <= n && erase[label[x] - 1] != 0) value[x] = 0;
    }
  }
  qfvideomskd_I32to_U1(values.get(), matte);
  // Runs last, because only now is the matte's border final.
  TrimEdges(matte);
  return kOk;
}

int32_t qfvideomskd_Line_Erase2(MyImg* image, int32_t min_length) {
  if (image == nullptr || image->pData == nullptr) return kMissing;
  // The limit is inclusive here: with min_length 5 a run of five goes, while
  // qfvideomskd_Line_Erase would keep it.
  auto short_run = [min_length](int32_t s, int32_t end) { return end - s <= min_length; };
  for (int32_t y = 0; y < image->lHeight; ++y) EraseRuns(ByteRow(*image, y), image->lWidth, 1, short_run);
  for (int32_t x = 0; x < image->lWidth; ++x) EraseRuns(image->pData + x, image->lHeight, image->lPitch, short_run);
  return kOk;
}

// Turns interleaved x, y pairs in place; width and height are those of the frame before the turn.
int32_t qfvideomskd_RotatePts(int32_t angle, int32_t width, int32_t height, int32_t* points, int32_t count) {
  if (points == nullptr) return kMissing;
  for (int32_t k = 0; k < count; ++k) qfvideomskd_RotateRect_ByAngle(angle, width, height, nullptr, points + 2 * k);
  return kOk;
}
