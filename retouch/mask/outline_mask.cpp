// The outline road of the skin mask: per face, a region around the face rectangle is shrunk to the mask's scale,
// weighted by a face-shaped polygon through thirteen contour and brow points (pushed outward) and a soft disc over
// the forehead, multiplied by the skin likelihood of its colours, and merged into the mask by maximum.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include "core/saturate.h"

#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/mask/reduce_image.h"
#include "retouch/mask/skin_table.h"

namespace portiva::retouch {
namespace {

// Every second contour point over the chin, then four brow points back across the forehead.
constexpr std::array<int32_t, 13> kOutlineIndices = {1, 3, 5, 7, 9, 11, 13, 15, 17, 34, 29, 24, 19};
// Sizes the crossings buffer as well: an edge adds at most one entry per row, so one slot per
// point is enough.
constexpr int32_t kPolygonPoints = static_cast<int32_t>(kOutlineIndices.size());
constexpr float kPolygonSpread = 1.3f;
// Weights act as parts of 256 in MergeSkinWeight, so 230 keeps about nine tenths of the skin
// likelihood.
constexpr uint8_t kPolygonWeight = 230;
constexpr int32_t kDiscWeight = 210;
constexpr double kDiscRadiusOfFace = 0.6;
constexpr double kDiscCoreOfRadius = 0.75;

struct Point {
  int32_t x;
  int32_t y;
};

// In image pixels. Width or height can be zero or negative when no whole cell fits, which
// MergeFace tests for.
struct Region {
  int32_t x0, y0, width, height;
};

// Rounds up for b > 0. A negative a needs no extra term because integer division truncates towards
// zero: 7 over 4 gives 2, and -7 over 4 gives -1.
int32_t CeilDiv(int32_t a, int32_t b) { return a >= 0 ? (a + b - 1) / b : a / b; }

// Picks the part of the image to work on and snaps it inward to whole cells of fx by fy. With fx
// 4, a span of 30 to 133 becomes x0 = 4 * 8 = 32 and an end of 4 * 33 = 132, so width 100 and 25
// mask columns.
Region RegionOf(const MR31Rect& face, int32_t roll, int32_t image_width, int32_t image_height, bool whole_image,
                int32_t fx, int32_t fy) {
  MR31Rect grown{0, 0, image_width, image_height};
  if (!whole_image) {
    const int32_t w = face.right - face.left;
    const int32_t h = face.bottom - face.top;
    const bool sideways = roll == 90 || roll == 270;
    // The larger margin runs along the face's up-down axis, and a quarter turn swaps the two. An
    // upright 160 by 160 face gains 20 pixels at each side and 50 above and below. Rolls other
    // than exactly 90 and 270 count as upright.
    const int32_t mx = sideways ? w * 10 / 32 : w / 8;
    const int32_t my = sideways ? h / 8 : h * 10 / 32;
    grown = {std::max(face.left - mx, 0), std::max(face.top - my, 0), std::min(face.right + mx, image_width),
             std::min(face.bottom + my, image_height)};
  }
  // Even corners keep the view on a chroma boundary, since 4:2:2 shares U and V between two
  // columns and 4:2:0 also between two rows. The start moves up and the end down, so the result
  // stays inside the grown rectangle.
  const auto even_up = [](int32_t v) { return v + (v & 1); };
  const auto even_down = [](int32_t v) { return v & ~1; };
  const int32_t x0 = even_up(fx * CeilDiv(grown.left, fx));
  const int32_t y0 = even_up(fy * CeilDiv(grown.top, fy));
  return {x0, y0, even_down(fx * (grown.right / fx)) - x0, even_down(fy * (grown.bottom / fy)) - y0};
}

// The 13 polygon points of a 95-point outline in reduced-region pixels, pushed out from their centre by 1.3 and
// clamped into the region.
std::array<Point, 13> PolygonOf(const int32_t* points, const Region& region, int32_t fx, int32_t fy, int32_t mw,
                                int32_t mh) {
  std::array<Point, 13> polygon{};
  int32_t sum_x = 0;
  int32_t sum_y = 0;
  for (int32_t i = 0; i < kPolygonPoints; ++i) {
    const int32_t* p = points + 2 * kOutlineIndices[static_cast<size_t>(i)];
    // Points left of or above the region are pulled to 0 before the mean is taken; those past the
    // right or bottom keep their place until the final clamp and still draw the centre towards
    // them.
    polygon[static_cast<size_t>(i)] = {std::max((p[0] - region.x0) / fx, 0), std::max((p[1] - region.y0) / fy, 0)};
    sum_x += polygon[static_cast<size_t>(i)].x;
    sum_y += polygon[static_cast<size_t>(i)].y;
  }
  const auto cx = static_cast<float>(sum_x / 13.0);
  const auto cy = static_cast<float>(sum_y / 13.0);
  for (Point& p : polygon) {
    // Only the offset from the centre is scaled: with cx 20, a point at 30 goes to 20 + 10 * 1.3 =
    // 33.
    const auto x = portiva::core::SaturateCast<int32_t>(cx + (static_cast<float>(p.x) - cx) * kPolygonSpread);
    const auto y = portiva::core::SaturateCast<int32_t>(cy + (static_cast<float>(p.y) - cy) * kPolygonSpread);
    // std::clamp needs mw and mh of at least 1, which MergeFace has checked. The fill relies on
    // this clamp, as it writes rows without a bounds test of its own.
    p = {std::clamp(x, 0, mw - 1), std::clamp(y, 0, mh - 1)};
  }
  return polygon;
}

// Even-odd fill of the polygon with 230, row by row over its bounding box. A row crosses at most 13 edges.
void FillPolygon(MR31Mask& weight, const std::array<Point, 13>& polygon) {
  MR31Rect box{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
  for (const Point& p : polygon) {
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  }
  std::array<int32_t, kPolygonPoints> crossings{};
  for (int32_t y = box.top; y < box.bottom; ++y) {
    int32_t count = 0;
    for (int32_t j = 0; j < kPolygonPoints; ++j) {
      const Point& a = polygon[static_cast<size_t>(j)];
      // Edge j runs from point j to the one before it, so j = 0 closes the outline with point 12.
      const Point& b = polygon[static_cast<size_t>((j + kPolygonPoints - 1) % kPolygonPoints)];
      if (a.y == b.y) {
        // Only edges lying on row 0 itself cross row 0.
        if (y == 0 && a.y == 0) crossings[static_cast<size_t>(count++)] = a.x;
        continue;
      }
      // An edge owns its lower end but not its upper one. A vertex where the outline carries on
      // downward is thus counted once and a lowest tip twice, which keeps the crossings in pairs.
      if (y <= std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
      // Linear interpolation, truncated: a (10, 4) and b (20, 9) at y 6 give 10 + 10 * 2 / 5 = 14.
      // Level edges have been skipped, so the divisor is not 0.
      crossings[static_cast<size_t>(count++)] = a.x + ((b.x - a.x) * (y - a.y)) / (b.y - a.y);
    }
    std::sort(crossings.begin(), crossings.begin() + count);
    uint8_t* row = weight.pu8Data + static_cast<intptr_t>(y) * weight.i32Pitch;
    // Inside lies between crossings 0 and 1, 2 and 3, and so on; an unpaired last crossing fills
    // nothing.
    for (size_t k = 0; k + 1 < static_cast<size_t>(count) && crossings[k] < box.right; k += 2) {
      const int32_t from = std::max(crossings[k], box.left);
      const int32_t to = std::min(crossings[k + 1], box.right);
      for (int32_t x = from; x < to; ++x) row[x] = kPolygonWeight;
    }
  }
}

// A soft disc over the forehead, between the contour's ends and the brows, where the polygon left 0.
void FillForeheadDisc(MR31Mask& weight, const std::array<Point, 13>& polygon) {
  // Entries 0 and 8 are contour points 1 and 17, and entries 9 to 12 are the brow points. The
  // centre c lies halfway between the middle of the contour ends and the mean of the brows.
  const Point& left_end = polygon[0];
  const Point& right_end = polygon[8];
  const Point m{(left_end.x + right_end.x) / 2, (left_end.y + right_end.y) / 2};
  const Point e{(polygon[9].x + polygon[10].x + polygon[11].x + polygon[12].x) / 4,
                (polygon[9].y + polygon[10].y + polygon[11].y + polygon[12].y) / 4};
  const Point c{portiva::core::SaturateCast<int32_t>(m.x + (e.x - m.x) * 0.5),
                portiva::core::SaturateCast<int32_t>(m.y + (e.y - m.y) * 0.5)};
  const int32_t dx = right_end.x - left_end.x;
  const int32_t dy = right_end.y - left_end.y;
  const auto radius = portiva::core::SaturateCast<int32_t>(
      kDiscRadiusOfFace * static_cast<double>(MR31FSQRT(static_cast<float>(dx * dx + dy * dy))));
  const auto core = static_cast<int32_t>(kDiscCoreOfRadius * radius);
  const int32_t radius2 = radius * radius;
  const int32_t core2 = core * core;
  for (int32_t y = std::max(c.y - radius, 0); y < std::min(c.y + radius, weight.i32Height); ++y) {
    uint8_t* row = weight.pu8Data + static_cast<intptr_t>(y) * weight.i32Pitch;
    for (int32_t x = std::max(c.x - radius, 0); x < std::min(c.x + radius, weight.i32Width); ++x) {
      const int32_t d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
      // Nonzero means the polygon has been here, so FillPolygon must run first for its 230 to win
      // over the disc.
      if (d2 > radius2 || row[x] != 0) continue;
      // Past the core the weight falls with the squared distance: radius 60 and core 45 give 210 *
      // 2025 / 2500 = 170 at distance 50 and 118 at the rim. Here d2 exceeds core2, so it is never
      // 0.
      row[x] = static_cast<uint8_t>(d2 <= core2 ? kDiscWeight : kDiscWeight * core2 / d2);
    }
  }
}

// mask = max(mask, weight x skin likelihood of the reduced colour) at the region's place in the mask.
void MergeSkinWeight(MR31Mask& mask, const MR31Mask& weight, const MR31Img& reduced, int32_t left, int32_t top) {
  const int32_t width = std::min(weight.i32Width, mask.i32Width - left);
  const int32_t height = std::min(weight.i32Height, mask.i32Height - top);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* w = weight.pu8Data + static_cast<intptr_t>(y) * weight.i32Pitch;
    const uint8_t* yuv = reduced.u.buffer.pu8Data + static_cast<intptr_t>(y) * reduced.u.buffer.i32Pitch;
    uint8_t* out = mask.pu8Data + static_cast<intptr_t>(top + y) * mask.i32Pitch + left;
    for (int32_t x = 0; x < width; ++x) {
      if (w[x] == 0) continue;
      const uint32_t t = SkinWeightOf(yuv[3 * x], yuv[3 * x + 1], yuv[3 * x + 2]);
      // Fixed point with 8 fraction bits: weight 230 and t 128 give 115.
      const auto v = static_cast<uint8_t>((w[x] * t) >> 8);
      // The maximum keeps overlapping faces from lowering each other, whatever their order.
      out[x] = std::max(out[x], v);
    }
  }
}

// What all faces of one call share. It refers to the caller's image and mask, so it must not
// outlive the call.
struct FaceJob {
  hMemMgr pool;
  const MR31Img& image;
  int32_t fx;
  int32_t fy;
  MR31Mask& mask;
};

int32_t MergeFace(const FaceJob& job, const Region& region, const MR31Outline95* outline) {
  const int32_t mw = region.width / job.fx;
  const int32_t mh = region.height / job.fy;
  // An empty region is a success, so a face off the image does not stop the ones after it.
  if (region.width <= 0 || region.height <= 0 || mw < 1 || mh < 1) return kOk;  // outside, or below one cell
  // A copy of the image description, so moving and resizing the view leaves the caller's image as
  // it was.
  MR31Img view = job.image;
  MR31ImgOffset(&view, region.x0, region.y0);
  view.i32Width = region.width;
  view.i32Height = region.height;

  MR31Img reduced{};
  int32_t code = MR31ImgCreate(job.pool, &reduced, MR31_FMT_YUV, mw, mh);
  if (code != kOk) return code;
  ReduceImage(view, reduced, job.fx, job.fy);
  FillOddLastColumn(view, reduced);

  MR31Mask weight{};
  code = MR31MaskCreate(job.pool, &weight, mw, mh);
  if (code == kOk) {
    // Without a 95-point outline, 255 everywhere leaves the decision to colour alone. With one,
    // the weight is cleared again because the disc takes 0 as unfilled.
    MR31MaskSet(&weight, 255);
    if (outline != nullptr && outline->lPtNum == kMaxOutlinePoints) {
      const auto polygon = PolygonOf(outline->ai32Points, region, job.fx, job.fy, mw, mh);
      MR31MaskSet(&weight, 0);
      FillPolygon(weight, polygon);
      FillForeheadDisc(weight, polygon);
    }
    MergeSkinWeight(job.mask, weight, reduced, region.x0 / job.fx, region.y0 / job.fy);
    MR31MaskRelease(job.pool, &weight);
  }
  // Reached whether or not the weight mask was created, so the reduced image is released either
  // way and code still carries the failure.
  MR31ImgRelease(job.pool, &reduced);
  return code;
}

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

// No faces gives an all-zero mask and kOk. A failure ends the loop at that face: earlier faces
// stay merged and rcValid is not set here. When given, pOutlines needs one entry per face.
extern "C" PORTIVA_API int32_t MR31FaceMaskFromOutline(hMemMgr hMem, const MR31Img* pImage, const MR31Rect* pFaces,
                                                       int32_t lFaceNum, const int32_t* plRolls,
                                                       const MR31Outline95* pOutlines, int32_t lScaleX, int32_t lScaleY,
                                                       MR31Mask* pMask, int32_t bWholeImage) {
  if (pImage == nullptr || pMask == nullptr || pMask->pu8Data == nullptr) return kNullArgument;
  if (lFaceNum > 0 && pFaces == nullptr) return kNullArgument;
  if (lScaleX < 1 || lScaleY < 1) return kNullArgument;
  MR31MaskSet(pMask, 0);
  const FaceJob job{hMem, *pImage, lScaleX, lScaleY, *pMask};
  const int32_t roll = plRolls != nullptr && lFaceNum > 0 ? plRolls[0] : 0;  // the first face's roll serves all
  for (int32_t i = 0; i < lFaceNum; ++i) {
    const Region region =
        RegionOf(pFaces[i], roll, pImage->i32Width, pImage->i32Height, bWholeImage != 0, lScaleX, lScaleY);
    const int32_t code = MergeFace(job, region, pOutlines != nullptr ? &pOutlines[i] : nullptr);
    if (code != kOk) return code;
  }
  pMask->rcValid = {0, 0, pMask->i32Width, pMask->i32Height};
  return kOk;
}
