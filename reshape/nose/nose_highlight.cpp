// The nose highlight: a narrow strip along the bridge is brightened and the two sides of the nose darkened, each
// through a polygon mask that is blurred and then merges a toned luma into the image. Only luma changes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/saturate.h"
#include "platform/bands.h"
#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/bands.h"
#include "reshape/interface/offscreen_view.h"
#include "reshape/nose/nose_highlight.h"

namespace portiva::reshape {
namespace {

// Tones the nose in two exported forms that share the same steps: take 24 vertices, fill polygons
// into byte masks, blur them, then blend table-mapped luma into the image by mask weight. The
// newer form gives each of the three polygons its own small mask, follows a rolled face by turning
// the vertices, and merges in row bands. The older form uses two masks as large as the region, one
// shared by both sides, and does not turn anything. Both finish all blurring before they touch the
// image.
constexpr int32_t kVertices = 24;
constexpr int32_t kPolygonStart[3] = {0, 6, 15};  // bridge, left side, right side
// The sizes add up to kVertices, and each start is the sum of the sizes before it. The largest, 9,
// also sets the length of the local array in Highlight.
constexpr int32_t kPolygonSize[3] = {6, 9, 9};
constexpr int32_t kBridgeGain = 40;  // luma levels at level 50, before the symmetry factor
constexpr int32_t kSideLoss = 30;
constexpr int32_t kUnsupportedFormat = 3;

int32_t MergeResult(const KLV_NOSE_MERGE_TASK& t) { return t.lResult; }

struct Mask {
  // Left, top, right and bottom, counted from the corner of the possibly turned region rectangle.
  int32_t box[4];
  int32_t w, h, pitch;
  // Points into the one block shared by all three masks; the struct does not own it.
  uint8_t* data;
};

// The 24 vertices of a region in list order.
bool TakeVertices(const KLV_EXP_REGION& region, int32_t* v) {
  int32_t n = 0;
  for (const KLV_POINT_PAIR* p = region.pPointPairs; p != nullptr && n < kVertices; p = p->pNext, ++n) {
    v[2 * n] = p->x0, v[2 * n + 1] = p->y0;
  }
  // Fewer than 24 pairs is a failure; pairs after the 24th are ignored.
  return n == kVertices;
}

// Status of one nose: 0 done or nothing to do, 3 a format without luma bytes to tone (RGB, which the exported
// forms can be handed), 4 memory.
int32_t Highlight(hMemMgr pool, mcvParallelEngine engine, KLV_WARP* warp, KLV_EXP_REGION* region, int32_t angle,
                  bool* empty) {
  *empty = false;
  const uint32_t format = warp->u32Format;
  if (!IsYuv(format)) return kUnsupportedFormat;
  const int32_t g = warp->lNoseWidth;
  // A noseWidth of 30 gives radius 10 and margin 11; anything up to 14 is raised to radius 5 and
  // margin 6. At radius 5 the three passes reach 2 pixels each, so the 6 pixel margin just holds
  // the faded edge.
  int32_t radius = g / 3, margin = radius + 1;
  if (radius <= 4) radius = 5, margin = 6;
  const int32_t step = LumaStep(format);
  // pDstPlane0 is the region's corner. Stepping back t rows and l samples gives the image's
  // origin, which is needed because a turned mask can lie outside the region's own rectangle. It
  // relies on region->l and region->t still being image coordinates.
  uint8_t* base = warp->pDstPlane0 - (static_cast<ptrdiff_t>(warp->lDstPitch0) * region->t + region->l * step);
  int32_t v[2 * kVertices];
  if (!TakeVertices(*region, v)) return 4;
  int32_t rect[4] = {region->l, region->t, region->r, region->b};
  if (angle != 0) {
    int32_t turned_w = 0, turned_h = 0;
    klvRotateFaceFeaturesForNose(warp->lWorkWidth, warp->lWorkHeight, rect, 1, angle, v, kVertices, 0, &turned_w,
                                 &turned_h);
    // The turn gives coordinates on a canvas of turned_w by turned_h with the image in its middle.
    // For a canvas 1200 wide and an image 1000 wide, dx is 100, and taking it off returns to image
    // coordinates. The bounds carry 15 fraction bits, hence the shift.
    const int32_t dx = (turned_w - (warp->lBoundX >> 15)) / 2, dy = (turned_h - (warp->lBoundY >> 15)) / 2;
    qsfBBoxTranslation(rect, dx, dy);
    for (int32_t i = 0; i < kVertices; ++i) v[2 * i] -= dx, v[2 * i + 1] -= dy;
    if (rect[0] <= 0) rect[0] = 0;
    if (rect[1] <= 0) rect[1] = 0;
  }
  const int32_t image_w = warp->lBoundX >> 15, image_h = warp->lBoundY >> 15;
  const int32_t W = rect[2] - rect[0], H = rect[3] - rect[1];
  // Done after the corner has been held at 0, so moving the corner does not move the polygon in
  // the image.
  for (int32_t i = 0; i < kVertices; ++i) v[2 * i] -= rect[0], v[2 * i + 1] -= rect[1];
  Mask masks[3];
  int64_t total = 0;
  for (int m = 0; m < 3; ++m) {
    Mask& k = masks[m];
    qsfPolyBBox(v + 2 * kPolygonStart[m], kPolygonSize[m], k.box);
    qsfBBoxExpansion(k.box, margin);
    k.box[0] = k.box[0] > 0 ? k.box[0] : 0, k.box[2] = k.box[2] < W ? k.box[2] : W;
    k.box[1] = k.box[1] > 0 ? k.box[1] : 0, k.box[3] = k.box[3] < H ? k.box[3] : H;
    // Only the part of the mask inside the image is merged.
    k.box[2] = k.box[2] < image_w - rect[0] ? k.box[2] : image_w - rect[0];
    k.box[3] = k.box[3] < image_h - rect[1] ? k.box[3] : image_h - rect[1];
    k.w = k.box[2] - k.box[0], k.h = k.box[3] - k.box[1];
    // A width of 0 marks the mask as empty; the fill, blur and merge loops below all skip it.
    if (k.w <= 0 || k.h <= 0) k.w = k.h = 0;  // an empty box takes no room
    k.pitch = (k.w + 3) & ~3;
    total += static_cast<int64_t>(k.pitch) * k.h;
  }
  if (total <= 0) {
    *empty = true;
    return 0;
  }
  // The block must start at zero, because the fill writes only the inside of each polygon and the
  // blur needs a dark surround.
  auto block = Pooled<uint8_t[]>::Make(pool, static_cast<size_t>(total));
  if (!block) return 4;
  int32_t crossings[kVertices];
  uint8_t* next = block.get();
  for (int m = 0; m < 3; ++m) {
    Mask& k = masks[m];
    k.data = next;
    next += static_cast<ptrdiff_t>(k.pitch) * k.h;
    if (k.w == 0) continue;
    int32_t local[2 * 9];
    for (int32_t i = 0; i < kPolygonSize[m]; ++i) {
      local[2 * i] = v[2 * (kPolygonStart[m] + i)] - k.box[0];
      local[2 * i + 1] = v[2 * (kPolygonStart[m] + i) + 1] - k.box[1];
    }
    int32_t box[4] = {0, 0, k.w, k.h};
    // The value -1 becomes byte 255. The polygon and the box are both counted from the mask's
    // corner here, so row 0 of the mask is row 0 of the box.
    qsfPolyFill(k.data, k.pitch, box, local, kPolygonSize[m], crossings, static_cast<int8_t>(-1), 255);
  }
  // Blur every mask before any merge, so a failed blur leaves the image unchanged.
  for (Mask& k : masks) {
    if (k.w == 0) continue;
    if (GaussianBlur(pool, engine, k.data, k.w, k.h, k.pitch, k.data, k.pitch, radius) != 0) return 4;
  }
  const int32_t level = warp->lNoseLevel, symmetry = warp->lNoseSymmetry;
  uint8_t tone[256];
  // Symmetry acts as a percentage, and each division drops its remainder. Level 75 with symmetry
  // 50 gives 75 * 40 / 50 = 60, then 30 for the bridge, and 45, then 22, taken off for the sides.
  const int32_t gains[3] = {symmetry * (level * kBridgeGain / 50) / 100, -(symmetry * (level * kSideLoss / 50) / 100),
                            -(symmetry * (level * kSideLoss / 50) / 100)};
  // The merges run one after another, so where blurred masks overlap a later one tones luma that
  // an earlier one has already changed.
  for (int m = 0; m < 3; ++m) {
    const Mask& k = masks[m];
    if (k.w == 0) continue;
    CalcLightTable(gains[m], 0, tone);
    klvNoseHLMregeMT(pool, engine, k.w, k.h, base, warp->lDstPitch0, k.data, k.pitch, rect[0] + k.box[0],
                     rect[1] + k.box[1], step, tone);
  }
  return 0;
}

}  // namespace

// Drops the empty flag: a nose with nothing to merge is reported as 0, like a finished one.
int32_t HighlightNose(hMemMgr pool, mcvParallelEngine engine, KLV_WARP* warp, KLV_EXP_REGION* region, int32_t angle) {
  if (warp == nullptr || region == nullptr) return 2;
  bool empty = false;
  return Highlight(pool, engine, warp, region, angle, &empty);
}

}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

int32_t klvDoNoseHighlightNew(hMemMgr pool, mcvParallelEngine engine, KLV_WARP* warp, KLV_EXP_REGION* region,
                              int32_t angle) {
  if (warp == nullptr || region == nullptr) return 0;
  bool empty = false;
  const int32_t status = Highlight(pool, engine, warp, region, angle, &empty);
  // Memory failures answer 0 here, as success does; a format it cannot tone answers 3, as the older form's does.
  if (status == kUnsupportedFormat) return status;
  // A result of 1 means that all three masks were empty; a finished highlight gives 0.
  return empty ? 1 : 0;
}

int32_t klvNoseHLMrege(int32_t index, int32_t w, int32_t h, uint8_t* base, int32_t pitch, const uint8_t* mask,
                       int32_t maskPitch, int32_t x, int32_t y, int32_t firstRow, int32_t endRow, int32_t step,
                       const uint8_t* table) {
  (void)index, (void)h;
  for (int32_t j = firstRow; j < endRow; ++j) {
    const uint8_t* m = mask + static_cast<ptrdiff_t>(maskPitch) * j;
    uint8_t* row = base + static_cast<ptrdiff_t>(pitch) * (y + j);
    for (int32_t i = 0; i < w; ++i) {
      const int32_t weight = m[i];
      // The skip keeps pixels outside the mask exact. The blend below shifts by 8 while its
      // weights add up to 255, so at weight 0 a luma of 100 would become 25500 >> 8 = 99.
      if (weight == 0) continue;
      uint8_t& luma = row[static_cast<ptrdiff_t>(x + i) * step];
      // With weight 128, luma 100 and table value 140, this is (17920 + 12700) >> 8 = 119.
      luma = static_cast<uint8_t>((weight * table[luma] + (255 - weight) * luma) >> 8);
    }
  }
  return 0;
}

int32_t thread_noseHL_merge(void* record) {
  auto* t = static_cast<KLV_NOSE_MERGE_TASK*>(record);
  t->lResult = klvNoseHLMrege(t->lIndex, t->lWidth, t->lHeight, t->pBase, t->lPitch, t->pMask, t->lMaskPitch, t->lX,
                              t->lY, t->lFirstRow, t->lEndRow, t->lStep, t->pTable);
  return t->lResult;
}

// Splits the mask's rows into separate bands, so no two tasks write the same image row; the mask
// and the table are only read.
int32_t klvNoseHLMregeMT(hMemMgr pool, mcvParallelEngine engine, int32_t w, int32_t h, uint8_t* base, int32_t pitch,
                         const uint8_t* mask, int32_t maskPitch, int32_t x, int32_t y, int32_t step,
                         const uint8_t* table) {
  const int32_t n = getThreadsCntPerFace() < kMaxBands ? getThreadsCntPerFace() : kMaxBands;
  if (n < 1) return 0;
  platform::RowBand bands[kMaxBands];
  platform::SplitIntoEvenBands(h, n, bands);
  KLV_NOSE_MERGE_TASK records[kMaxBands];
  for (int32_t k = 0; k < n; ++k) {
    records[k] = KLV_NOSE_MERGE_TASK{
        k, pool, w, h, base, pitch, mask, maskPitch, x, y, bands[k].first, bands[k].end, step, table, 0};
  }
  return RunBands(engine, thread_noseHL_merge, records, n, MergeResult);
}

// Answers 1 when done or when nothing lies inside the image, 0 for a null argument, missing
// vertices, lack of memory or a failed blur, and 3 for a format without separate luma. It uses
// neither the symmetry factor nor an angle.
int32_t klvDoNoseHighlight(hMemMgr pool, KLV_WARP* warp, KLV_EXP_REGION* region) {
  if (warp == nullptr || region == nullptr) return 0;
  const uint32_t f = warp->u32Format;
  if (!IsYuv(f)) return kUnsupportedFormat;
  const int32_t W = region->r - region->l, H = region->b - region->t;
  // The masks cover the region from its corner, but only the part inside the image is merged: the nose regions are
  // limited to the upright frame, which for a rolled face is larger than the image, and a caller may hand any.
  const int32_t merge_w = std::min(W, (warp->lBoundX >> 15) - region->l);
  const int32_t merge_h = std::min(H, (warp->lBoundY >> 15) - region->t);
  // Passing this test also means that W and H are positive, since neither merge size can exceed
  // them; the mask size below depends on that.
  if (merge_w <= 0 || merge_h <= 0) return 1;
  int32_t v[2 * kVertices];
  if (!TakeVertices(*region, v)) return 0;
  for (int32_t i = 0; i < kVertices; ++i) v[2 * i] -= region->l, v[2 * i + 1] -= region->t;
  const int32_t pitch = (W + 3) & ~3;
  auto masks = Pooled<uint8_t[]>::Make(pool, 2 * static_cast<size_t>(pitch) * H);
  if (!masks) return 0;
  uint8_t* bridge = masks.get();
  uint8_t* sides = masks.get() + static_cast<ptrdiff_t>(pitch) * H;
  int32_t crossings[kVertices];
  for (int m = 0; m < 3; ++m) {
    int32_t box[4];
    qsfPolyBBox(v + 2 * kPolygonStart[m], kPolygonSize[m], box);
    box[0] = box[0] > 0 ? box[0] : 0, box[1] = box[1] > 0 ? box[1] : 0;
    box[2] = box[2] < W ? box[2] : W, box[3] = box[3] < H ? box[3] : H;
    if (box[2] <= box[0] || box[3] <= box[1]) continue;
    // qsfPolyFill counts its mask from the box's corner; these masks cover the region, so each polygon is filled
    // from its box's place in them.
    uint8_t* at_box = (m == 0 ? bridge : sides) + static_cast<ptrdiff_t>(pitch) * box[1] + box[0];
    qsfPolyFill(at_box, pitch, box, v + 2 * kPolygonStart[m], kPolygonSize[m], crossings, static_cast<int8_t>(-1), 255);
  }
  const int32_t g = warp->lNoseWidth;
  const int32_t radius = g / 3 > 5 ? g / 3 : 5;
  // This blur refuses a region no wider than twice half the radius, which ends the call with the
  // image unchanged.
  if (qdlGaussianBlurA(pool, bridge, W, H, pitch, 0, bridge, radius) == 0) return 0;
  if (qdlGaussianBlurA(pool, sides, W, H, pitch, 0, sides, radius) == 0) return 0;
  const int32_t step = LumaStep(f);
  uint8_t tone[256];
  CalcLightTable(warp->lNoseLevel * kBridgeGain / 50, 0, tone);
  // The masks start at the region's corner, as pDstPlane0 does, so x and y are 0; only the merge
  // size is cut to the image, while the mask keeps its full pitch.
  klvNoseHLMrege(0, merge_w, merge_h, warp->pDstPlane0, warp->lDstPitch0, bridge, pitch, 0, 0, 0, merge_h, step, tone);
  CalcLightTable(-(warp->lNoseLevel * kSideLoss / 50), 0, tone);
  klvNoseHLMrege(0, merge_w, merge_h, warp->pDstPlane0, warp->lDstPitch0, sides, pitch, 0, 0, 0, merge_h, step, tone);
  return 1;
}

void qsfPolyBBox(const int32_t* points, int32_t n, int32_t* out) {
  if (points == nullptr || out == nullptr) return;
  // Reads the first point without looking at n, so there must be at least one. The right and
  // bottom results are the largest coordinates themselves, not one past them.
  out[0] = out[2] = points[0];
  out[1] = out[3] = points[1];
  for (int32_t i = 1; i < n; ++i) {
    out[0] = points[2 * i] < out[0] ? points[2 * i] : out[0];
    out[2] = points[2 * i] > out[2] ? points[2 * i] : out[2];
    out[1] = points[2 * i + 1] < out[1] ? points[2 * i + 1] : out[1];
    out[3] = points[2 * i + 1] > out[3] ? points[2 * i + 1] : out[3];
  }
}

// Fills by the even-odd rule, one row at a time. rect and points share one coordinate system, and
// mask starts at rect's top left corner. crossings needs room for n entries, as an edge adds at
// most one per row.
int32_t qsfPolyFill(uint8_t* mask, int32_t pitch, const int32_t* rect, const int32_t* points, int32_t n,
                    int32_t* crossings, int8_t value, uint8_t threshold) {
  if (mask == nullptr || rect == nullptr || points == nullptr || crossings == nullptr || n < 1) return 0;
  const auto fill = static_cast<uint8_t>(value);
  for (int32_t y = rect[1]; y < rect[3]; ++y) {
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t j = i == 0 ? n - 1 : i - 1;
      const int32_t xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
      // An edge counts its lower end but not its upper one, so two edges that continue downwards
      // through a shared vertex give one crossing and the total stays even. A level edge never
      // passes the test, so the divisor is never 0. For the edge (0, 0) to (8, 8), row 4 crosses
      // at x = 4.
      if ((yi < y && y <= yj) || (yj < y && y <= yi)) crossings[count++] = xi + (xj - xi) * (y - yi) / (yj - yi);
    }
    // Sorts the crossings from left to right, so that neighbouring pairs bound the inside and the
    // loop below can stop at the first pair beyond the right edge.
    for (int32_t i = 1; i < count; ++i) {
      for (int32_t k = i; k > 0 && crossings[k - 1] > crossings[k]; --k) {
        const int32_t swap = crossings[k];
        crossings[k] = crossings[k - 1];
        crossings[k - 1] = swap;
      }
    }
    uint8_t* row = mask + static_cast<ptrdiff_t>(pitch) * (y - rect[1]);
    for (int32_t i = 0; i + 1 < count; i += 2) {
      int32_t start = crossings[i], end = crossings[i + 1];
      if (start >= rect[2]) break;
      if (end <= rect[0]) continue;
      start = start > rect[0] ? start : rect[0];
      end = end < rect[2] ? end : rect[2];
      for (int32_t x = start; x < end; ++x) {
        if (row[x - rect[0]] < threshold) row[x - rect[0]] = fill;
      }
    }
  }
  return 0;
}

void qsfBBoxExpansion(int32_t* rect, int32_t e) {
  if (rect == nullptr) return;
  rect[0] -= e, rect[1] -= e, rect[2] += e, rect[3] += e;
}

// Subtracts the offset: with dx = 20, a left edge of 100 becomes 80.
void qsfBBoxTranslation(int32_t* rect, int32_t dx, int32_t dy) {
  if (rect == nullptr) return;
  rect[0] -= dx, rect[1] -= dy, rect[2] -= dx, rect[3] -= dy;
}

void CalcLightTable(int32_t b, int32_t k, uint8_t* table) {
  if (table == nullptr) return;
  const float slope = static_cast<float>(k + 100) / 100.0F;
  for (int32_t i = 0; i < 256; ++i) {
    // b shifts all levels, and k stretches them around 128 in percent. With k = 0 the slope is 1,
    // so b = 40 takes level 100 to 140.5 before the cast; results outside 0 to 255 are clamped.
    const float v = static_cast<float>(b + 128) + static_cast<float>(i - 128) * slope + 0.5F;
    table[i] = core::ClampToByte(core::SaturateCast<int32_t>(v));
  }
}
