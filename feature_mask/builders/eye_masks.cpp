// Eye masks: the eye template cut along its corner line, each half carried onto the face by the affine map of three
// point pairs, merged by the side of the eye's corner line, and box-smoothed by the eye's size. The right eye takes
// the same template mirrored. Also the polygon eye mask and the scan for the zero pixel nearest a plane's centre.
#include <algorithm>
#include <cstring>

#include "core/row_copy.h"
#include "feature_mask/builders/fills.h"
#include "feature_mask/builders/scoped_mask.h"
#include "feature_mask/builders/warped_box.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using fm::ScopedAreaMask;

namespace {

// Builds 8-bit eye masks by two routes and searches a plane for a zero pixel. In the template
// route, BuildEyeMask warps one private copy of the template twice into maps with the same box,
// MergeHalves joins them, and the result is smoothed in place. In the curve route,
// qfmCreateEyeMask draws a closed outline, marks what the box corners can reach and turns the
// remaining zeros into 255. Four-point eyes are x,y pairs P0 to P3, where P0-P2 is the corner
// line, P1 shapes the upper map and P3 the lower.
constexpr int32_t kEyePoints = 4;
constexpr int32_t kLargestSmoothing = 16;

int32_t CheckTemplate(const qfmTemplate* tpl, int32_t points) {
  if (tpl == nullptr || tpl->stImage.u32Format == 0) return fm::kNoTemplate;
  if (tpl->lKeyPtNum != points) return fm::kBadOutline;
  if (tpl->stImage.u32Format != QFM_INTERIOR_GRAY1 || !tpl->stImage.ppu8Plane[0]) return fm::kBadTemplateFormat;
  return fm::kOk;
}

// In 64 bits: the same sign as the 32-bit form wherever that one does not overflow.
int64_t Side(const int32_t* p0, const int32_t* p2, int32_t x, int32_t y) {
  // A cross product that is zero on the line and changes sign across it. With P0 = (0,0) and P2 =
  // (10,0), y = -3 gives 30 and y = 3 gives -30.
  return int64_t{p0[0] - p2[0]} * (y - p2[1]) - int64_t{p0[1] - p2[1]} * (x - p2[0]);
}

// Writes the merged halves into `out` (the upper map) with `lower` (the lower map) by the corner line P0-P2.
void MergeHalves(const int32_t* p, const qfmAreaMask& out, const qfmAreaMask& lower) {
  // A half is flipped when its middle point has crossed the corner line; a point exactly on the
  // line counts as not flipped.
  const bool upper_flipped = Side(p, p + 4, p[2], p[3]) < 0;
  const bool lower_flipped = Side(p, p + 4, p[6], p[7]) > 0;
  for (int32_t y = out.lTop; y < out.lBottom; ++y) {
    uint8_t* o = out.pData + static_cast<ptrdiff_t>(y - out.lTop) * out.lPitch;
    // t is read with the column offset of out, so both maps need the same left edge and rows.
    // BuildEyeMask ensures this by creating lower from out's box.
    const uint8_t* t = lower.pData + static_cast<ptrdiff_t>(y - lower.lTop) * lower.lPitch;
    for (int32_t x = out.lLeft; x < out.lRight; ++x) {
      const int32_t i = x - out.lLeft;
      const int64_t side = Side(p, p + 4, x, y);
      if (upper_flipped && lower_flipped) {
        o[i] = 0;
      } else if (upper_flipped) {
        if (side > 0) {
          o[i] = 0;
        } else if (o[i] == 0) {
          o[i] = t[i];
        } else {
          // Where both maps cover the pixel, the upper value is cut out of the lower half, so 200
          // becomes 55.
          o[i] = t[i] != 0 ? static_cast<uint8_t>(255 - o[i]) : 0;
        }
      } else if (lower_flipped) {
        if (side < 0) {
          o[i] = 0;
        } else if (o[i] != 0 && t[i] != 0) {
          o[i] = static_cast<uint8_t>(255 - t[i]);
        }
      } else if (side < 0) {
        o[i] = t[i];
      }
    }
  }
}

int32_t BuildEyeMask(hMemMgr mem, const int32_t* eye, qfmAreaMask* out, const qfmTemplate* tpl, bool mirrored) {
  if (!eye || !out) return fm::kNullArgument;
  if (const int32_t r = CheckTemplate(tpl, kEyePoints); r != fm::kOk) return r;
  const int32_t w = tpl->stImage.i32Width;
  const int32_t h = tpl->stImage.i32Height;
  // A mirrored eye reverses the rows in place, so the work is done on a copy and the template
  // stays unchanged.
  ScopedAreaMask copy(mem);
  if (copy.Create({0, 0, w, h}) != fm::kOk) return fm::kOutOfMemory;
  portiva::core::CopyRows(copy.mask.pData, copy.mask.lPitch, tpl->stImage.ppu8Plane[0], tpl->stImage.pi32Pitch[0],
                          static_cast<size_t>(w), h);
  int32_t t[8];
  fm::ReadPoints(tpl->pKeyPts, kEyePoints, t);
  int32_t upper_dst[6], lower_dst[6];
  if (mirrored) {
    for (int32_t y = 0; y < h; ++y)
      std::reverse(copy.mask.pData + static_cast<ptrdiff_t>(y) * copy.mask.lPitch,
                   copy.mask.pData + static_cast<ptrdiff_t>(y) * copy.mask.lPitch + w);
    for (int i = 0; i < 4; ++i) t[2 * i] = w - 1 - t[2 * i];
    // Mirroring moves template point 0 to the opposite end, so it is now paired with P2, and
    // template point 2 with P0.
    const int32_t u[6] = {eye[4], eye[5], eye[2], eye[3], eye[0], eye[1]};
    const int32_t l[6] = {eye[4], eye[5], eye[6], eye[7], eye[0], eye[1]};
    std::memcpy(upper_dst, u, sizeof(u));
    std::memcpy(lower_dst, l, sizeof(l));
  } else {
    const int32_t u[6] = {eye[0], eye[1], eye[2], eye[3], eye[4], eye[5]};
    const int32_t l[6] = {eye[0], eye[1], eye[6], eye[7], eye[4], eye[5]};
    std::memcpy(upper_dst, u, sizeof(u));
    std::memcpy(lower_dst, l, sizeof(l));
  }
  const int32_t upper_src[6] = {t[0], t[1], t[2], t[3], t[4], t[5]};
  const int32_t lower_src[6] = {t[0], t[1], t[6], t[7], t[4], t[5]};
  if (const int32_t r = fm::CreateWarpedBox(mem, w, h, upper_src, upper_dst, lower_src, lower_dst, out);
      r != fm::kOk || !out->pData) {
    return r;
  }
  const qfmRect box{out->lLeft, out->lTop, out->lRight, out->lBottom};
  ScopedAreaMask lower(mem);
  if (const int32_t r = lower.Create(box); r != fm::kOk) return r;
  qfmAreaMaskSet(&lower.mask, 0);
  qfmDeformMaskByThreePts(mem, &copy.mask, upper_src, upper_dst, out, nullptr, 0);
  qfmDeformMaskByThreePts(mem, &copy.mask, lower_src, lower_dst, &lower.mask, nullptr, 0);
  MergeHalves(eye, *out, lower.mask);
  // Smoothing follows the distance P0-P1, not the corner distance: 100 gives 6, 255 gives 15, and
  // from 256 on it stays at 16.
  const int32_t dx = eye[0] - eye[2], dy = eye[1] - eye[3];
  const int32_t d = qfmLSQRT(fm::SquaredLength(dx, dy));
  const int32_t size = d <= 255 ? d / 16 : kLargestSmoothing;
  return qfmSmoothBlock(mem, out->pData, out->lPitch, 16, out->pData, out->lPitch, 16, box.right - box.left,
                        box.bottom - box.top, size);
}

}  // namespace

extern "C" {

int32_t qfmCreateLeftEyeMask(hMemMgr mem, const int32_t pts[8], qfmAreaMask* pOut, const qfmTemplate* pTpl) {
  return BuildEyeMask(mem, pts, pOut, pTpl, false);
}

int32_t qfmCreateRightEyeMask(hMemMgr mem, const int32_t pts[8], qfmAreaMask* pOut, const qfmTemplate* pTpl) {
  return BuildEyeMask(mem, pts, pOut, pTpl, true);
}

// Returns kOk even when nothing could be read, in which case pts keeps its old contents.
int32_t qfmGetStandEye4Pts(int32_t pts[8], const qfmTemplate* pTpl) {
  if (pts && pTpl && pTpl->stImage.u32Format != 0 && pTpl->pKeyPts) fm::ReadPoints(pTpl->pKeyPts, kEyePoints, pts);
  return fm::kOk;
}

int32_t qfmCreateEyeMask(hMemMgr mem, const qfmCurve* pCurve, int32_t n, qfmAreaMask* pOut) {
  if (!pCurve || !pCurve->pPoints || pCurve->lCount < 1 || !pOut) return fm::kMissingPlane;
  const int32_t* p = pCurve->pPoints;
  const int32_t count = pCurve->lCount;
  // n is a point count, and point n - 1 is taken as the far corner. The upper count reported by
  // qfmCreateEyeCurve fits here, since the second joint sits at that index.
  const int32_t last = std::clamp(n, 1, count) - 1;
  const int32_t ex = p[0] - p[2 * last], ey = p[1] - p[2 * last + 1];
  // One 32nd of the corner distance, held to 2..8: 40 gives 2, 100 gives 3 and 300 gives 8.
  const uint32_t margin_raw = static_cast<uint32_t>(qfmLSQRT(fm::SquaredLength(ex, ey))) >> 5;
  const auto margin = static_cast<int32_t>(margin_raw < 2 ? 2 : (margin_raw > 7 ? 8 : margin_raw));
  int32_t min_x = p[0], max_x = p[0], min_y = p[1], max_y = p[1];
  for (int32_t i = 1; i < count; ++i) {
    min_x = std::min(min_x, p[2 * i]);
    max_x = std::max(max_x, p[2 * i]);
    min_y = std::min(min_y, p[2 * i + 1]);
    max_y = std::max(max_y, p[2 * i + 1]);
  }
  // Right and bottom are exclusive, hence the + 1. The margin keeps the curve points off the
  // border, so the corners start as background.
  const qfmRect box{min_x - margin, min_y - margin, max_x + margin + 1, max_y + margin + 1};
  if (const int32_t r = qfmAreaMaskCreate(mem, pOut, &box); r != fm::kOk) return r;
  qfmAreaMaskSet(pOut, 0);
  QFM_IMAGE view{};
  view.u32Format = QFM_INTERIOR_GRAY1;
  view.i32Width = box.right - box.left;
  view.i32Height = box.bottom - box.top;
  view.ppu8Plane[0] = pOut->pData;
  view.pi32Pitch[0] = pOut->lPitch;
  for (int32_t i = 0; i < count; ++i) {
    // The modulo closes the outline; for a curve whose last point repeats the first, the closing
    // segment has no length.
    const int32_t j = (i + 1) % count;
    const int32_t a[2] = {p[2 * i] - box.left, p[2 * i + 1] - box.top};
    const int32_t b[2] = {p[2 * j] - box.left, p[2 * j + 1] - box.top};
    if (const int32_t r = qfmDrawLineInImage(&view, a, b, 0xFFFFFF, 0); r != fm::kOk) return r;
  }
  qfmMask mask{};
  qfmAreaMask2Mask(&mask, pOut);
  // Marks the outside with 1 so that it differs from the still zero interior. A corner reached by
  // an earlier fill no longer holds 0, so its own fill returns at once.
  const int32_t corners[4][2] = {
      {0, 0}, {0, mask.lHeight - 1}, {mask.lWidth - 1, 0}, {mask.lWidth - 1, mask.lHeight - 1}};
  for (const auto& c : corners) {
    if (fm::SpanFill(mem, mask, mask, nullptr, c[0], c[1], nullptr, 0, nullptr, 1).code != fm::kOk) {
      return fm::kOutOfMemory;
    }
  }
  qfmMaskFill(&mask, 0, nullptr, 0, nullptr, 255);
  return qfmSmoothBlock(mem, mask.pData, mask.lPitch, 16, mask.pData, mask.lPitch, 16, mask.lWidth, mask.lHeight,
                        2 * margin);
}

qfmPoint qfmFindNearestZeroPt(const uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight) {
  const int32_t reach = std::min(lWidth, lHeight) / 2;
  if (!pData || reach < 1) return {0, 0};
  const int32_t cx = lWidth / 2, cy = lHeight / 2;
  // Each square contains the previous one, which held no zero, so a hit lies on the new ring.
  // Nearest thus means the larger of the x and y distances, with ties going to the upper row, then
  // to the left. For an 8 by 8 plane the squares cover columns and rows 1 to 7.
  for (int32_t r = 0; r < reach; ++r) {
    for (int32_t y = cy - r; y <= cy + r; ++y) {
      const uint8_t* row = pData + static_cast<ptrdiff_t>(y) * lPitch;
      for (int32_t x = cx - r; x <= cx + r; ++x) {
        if (row[x] == 0) return {x, y};
      }
    }
  }
  // One step beyond the last square: callers take it as a seed that may lie outside the plane.
  return {cx + reach, cy + reach};
}

}  // extern "C"
