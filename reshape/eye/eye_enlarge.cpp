// Larger eyes: each eye region is copied, warped with the bubble model and, on the analytic road, sharpened.
// klvCallForModel is the one entry for a region of either model: it sets the region's steps and dispatches by
// format and model number to the eye warps, the slim-face warps or the RGB road, which serves both models
// through the model's coordinate callback.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/colour.h"
#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/eye/eye_enlarge.h"
#include "reshape/eye/eye_warp.h"
#include "reshape/geometry/q15.h"
#include "reshape/interface/offscreen_view.h"
#include "reshape/sampling.h"

namespace portiva::reshape {
namespace {

using core::SaturateCast;

// Selects the eye warps in klvCallForModel. Any other number takes the slim-face paths, except
// that the RGB formats run the same code for every number.
constexpr int32_t kEyeModel = 2;
// Largest eye that is copied into the caller's scratch block. The limit counts pixels, not bytes,
// so the scratch block must hold all planes of a region of this size; a larger eye takes a block
// from the pool.
constexpr int32_t kMaxScratchEyePixels = 2073600;
// A region with a side of this many pixels or fewer is left as it is: klvCallForModel returns 0
// before it computes a step.
constexpr int32_t kMinWarpSide = 8;
constexpr float kSharpenStrength = 0.5F;
// The RGB road floors r^2 at 0.5 and lowers the falloff in a notch near the horizontal axis.
constexpr int32_t kRgbFloorQ15 = 16384;

// Drops the returned y so that the bubble fits the model's callback, which hands its result back
// through x and y.
void BubbleMap(int32_t m, int32_t* x, int32_t* y, KLV_MODEL* model) { klvUpdateValueBubble(m, x, y, model); }

// The pixels of the RGB road. Three bytes a pixel, each a channel (0x201, 0x204):
struct BytePixels {
  static constexpr int32_t kBytes = 3;
  static void Unpack(const uint8_t* p, int32_t* channels) {
    for (int ch = 0; ch < 3; ++ch) channels[ch] = p[ch];
  }
  static void Pack(const int32_t* channels, uint8_t* p) {
    for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(channels[ch]);
  }
};

// One little-endian 16-bit word a pixel (0x101, 0x105): the fields of bits 0-4, 5-10 and 11-15, widened to 8 bits
// for the blend and packed back rounding half up. Which field is red does not matter, as every field is blended
// alike. A blend of widened fields stays at or below 248 (252 for the six-bit field), so the rounding never carries
// out of its field.
struct WordPixels {
  static constexpr int32_t kBytes = 2;
  static void Unpack(const uint8_t* p, int32_t* channels) {
    // The word is put together from single bytes, so the low byte comes first on any host and p
    // needs no alignment.
    const core::Rgb8 fields = core::RgbOf565(p[0] | uint32_t{p[1]} << 8);
    channels[0] = fields.b;
    channels[1] = fields.g;
    channels[2] = fields.r;
  }
  // core::Rgb565Of truncates, so each field is first given half of its step.
  static void Pack(const int32_t* channels, uint8_t* p) {
    // Example: a five-bit field blended to 13 is raised to 17 and packs as 2, which widens to 16.
    // Plain truncation would pack 1, which widens to 8 and lies farther from 13.
    const auto raised = [channels](int ch, uint32_t half_step) {
      return static_cast<uint32_t>(channels[ch]) + half_step;
    };
    // The channel order has to undo the one Unpack chose, index 2 for the top field and index 0
    // for the lowest, or the outer fields would swap.
    const uint16_t word = core::Rgb565Of(raised(2, 4), raised(1, 2), raised(0, 4));
    p[0] = static_cast<uint8_t>(word & 0xFFU);
    p[1] = static_cast<uint8_t>(word >> 8);
  }
};

// The RGB road: the right half of every row evaluated, the left half by reflection.
template <class Pixels>
void WarpRgb(KLV_MODEL* model, const QSVL_OFFSCREEN& s, const QSVL_OFFSCREEN& d) {
  constexpr int32_t kBytes = Pixels::kBytes;
  const int32_t w = s.i32Width, h = s.i32Height;
  const int32_t cx = w >> 1;
  // The normalised x of column cx. The same half step is taken off again before the result is
  // scaled back to columns, so an unmoved pixel maps to its own column.
  const int32_t x0 = model->lStepX / 2;
  const auto sample = [&](int32_t row, int32_t col, int32_t fx, int32_t fy, uint8_t* out) {
    // Reads the pixel at (row, col), its right neighbour and the two below them, so col may be at
    // most w - 2 and row at most h - 2. The destination must not overlap the source, since later
    // pixels still read these samples.
    const uint8_t* r0 = s.ppu8Plane[0] + static_cast<ptrdiff_t>(s.pi32Pitch[0]) * row + kBytes * col;
    const uint8_t* r1 = r0 + s.pi32Pitch[0];
    int32_t p00[3], p01[3], p10[3], p11[3], value[3];
    Pixels::Unpack(r0, p00), Pixels::Unpack(r0 + kBytes, p01);
    Pixels::Unpack(r1, p10), Pixels::Unpack(r1 + kBytes, p11);
    for (int ch = 0; ch < 3; ++ch) value[ch] = BlendBilinear(p00[ch], p01[ch], p10[ch], p11[ch], fx, fy);
    Pixels::Pack(value, out);
  };
  for (int32_t r = 0; r < h; ++r) {
    const int32_t y = -kOne + r * model->lStepY;
    const int32_t y2 = Mul15(y, y);
    uint8_t* out_row = d.ppu8Plane[0] + static_cast<ptrdiff_t>(d.pi32Pitch[0]) * r;
    for (int32_t j = cx; j < w; ++j) {
      const int32_t x = x0 + (j - cx) * model->lStepX;
      const int32_t x2 = Mul15(x, x);
      // Pixels on or outside the ellipse keep what the destination held. Row 0 has y = -1, so its
      // y2 is already kOne and none of it is written.
      if (y2 + x2 >= kOne) continue;
      int32_t m = std::max(y2 + x2, kRgbFloorQ15);
      // Here r^2 is about 0.2 to 0.3 in x and below about 0.053 in y, so m still stands at the
      // floor of 16384. The addition is at most 87 (3275 * 1747 in Q15 is 174, halved), which
      // brings the scale slightly closer to 1.
      if (y2 < 1747 && x2 >= 6555 && x2 < 9830) m += Mul15(9830 - x2, 1747 - y2) >> 1;
      int32_t xs = x, ys = y;
      model->fnUpdateValue(m, &xs, &ys, model);
      // Offset from the centre column in Q15 columns. The product of a Q15 coordinate and the
      // inverse step does not fit 32 bits, hence the 64-bit multiplication.
      const auto u = static_cast<int32_t>((static_cast<int64_t>(xs - x0) * model->lInvStepX) >> 15);
      const auto v = static_cast<int32_t>((static_cast<int64_t>(ys + kOne) * model->lInvStepY) >> 15);
      // The arithmetic shift floors and the mask keeps the matching positive fraction, so a source
      // just left of the centre still splits correctly: -0.25 becomes column -1 with fraction
      // 0.75.
      const int32_t fx = u & 0x7FFF, c = cx + (u >> 15);
      const int32_t fy = v & 0x7FFF, q = v >> 15;
      if (c < 0 || c >= w - 1 || q < 0 || q >= h - 1) continue;
      sample(q, c, fx, fy, out_row + kBytes * j);
      // Reflection takes position p to w - p. With w = 100, a source at 60.25 mirrors to 39.75,
      // which is column w - 1 - 60 = 39 with fraction kOne - fx. When fx is 0 the fraction is kOne
      // itself and the whole weight falls on the right neighbour. Column 0 has no partner and is
      // not written.
      sample(q, w - 1 - c, kOne - fx, fy, out_row + kBytes * (w - j));
    }
  }
}

// The RGB road's entry for either pixel size: 2 without a destination or a coordinate callback.
template <class Pixels>
int32_t RgbRoad(KLV_MODEL* model, const QSVL_OFFSCREEN* src, const QSVL_OFFSCREEN* dst) {
  if (dst == nullptr || dst->ppu8Plane[0] == nullptr || model->fnUpdateValue == nullptr) return 2;
  WarpRgb<Pixels>(model, *src, *dst);
  return 0;
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

void klvInitBubble(int32_t level, KLV_MODEL* model) {
  if (model == nullptr) return;
  // Six thousandths of a level in Q15: level 50 gives 9830, or 0.3. Both axes get the same
  // strength, which the warps read from the model later, so this must run before them.
  model->lStrengthX = model->lStrengthY = (level * 196608) / 1000;
}

void klvGetCenterBubble(int32_t* x, int32_t* y) {
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
}

int32_t klvUpdateValueBubble(int32_t m, int32_t* x, int32_t* y, KLV_MODEL* model) {
  const int32_t s = model->lStrengthX;
  // The scale is 1 - s(1 - m). At m = kOne it is exactly 1, so the warp meets the untouched
  // surroundings without a seam; a smaller m gives a scale below 1, which pulls the source
  // position towards the centre and magnifies.
  const int32_t t = Mul15(s, m) + kOne - s;
  *x = Mul15(t, *x);
  *y = Mul15(t, *y);
  return *y;
}

// Builds a box centred between two eye corners, 1.2 times their distance wide and 0.8 times high.
// Corners (100, 50) and (140, 50) are 40 apart, giving width 48 and height 31 and the box 96, 35,
// 144, 66.
void klvCalcEyeRect(int32_t* a, int32_t* b, int32_t* out) {
  const int32_t dx = a[0] - b[0], dy = a[1] - b[1];
  const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
  const int32_t v = SaturateCast<int32_t>(0.5 + 1024.0 * d);
  // The factor and v both carry ten fraction bits, so the product is shifted by twenty; it is
  // formed in 64 bits because it outgrows 32 for ordinary distances.
  const int32_t width = static_cast<int32_t>((1229LL * v) >> 20);
  const int32_t height = static_cast<int32_t>((819LL * v) >> 20);
  out[0] = (a[0] + b[0] - width + 1) >> 1;
  out[1] = (a[1] + b[1] - height + 1) >> 1;
  out[2] = out[0] + width;
  out[3] = out[1] + height;
}

void klvCalcBubbleRect(int32_t* outer1, int32_t* inner1, int32_t* top1, int32_t* bottom1, int32_t* inner2,
                       int32_t* outer2, int32_t* top2, int32_t* bottom2, int32_t level, int32_t* out) {
  (void)top1, (void)bottom1, (void)top2, (void)bottom2;
  const float f = static_cast<float>(level) / 50.0F;
  const auto widen = [f](int32_t span) {
    // A sixteenth of the corner distance at level 50, in proportion for other levels. A span of
    // zero or less counts as 1, so corners in the wrong order are not widened by a negative
    // amount.
    return SaturateCast<int32_t>(f * static_cast<float>(span <= 0 ? 1 : span) * 0.0625F);
  };
  const int32_t d1 = widen(inner1[0] - outer1[0]);
  // The caller's corner arrays are changed in place, so a second call with the same arrays would
  // widen them again. At level 50 a span of 64 grows by 4 at each end, to 72.
  outer1[0] -= d1, inner1[0] += d1;
  klvCalcEyeRect(outer1, inner1, out);
  const int32_t d2 = widen(outer2[0] - inner2[0]);
  inner2[0] -= d2, outer2[0] += d2;
  klvCalcEyeRect(inner2, outer2, out + 4);
  // When the first box runs past the left edge of the second, both edges move to the midpoint: 110
  // and 100 both become 105, and the boxes then only touch.
  if (out[2] > out[4]) out[2] = out[4] = (out[2] + out[4]) >> 1;
}

namespace portiva::reshape {
namespace {

// klvProcessBigEye, the eye cut to `reach`.
int32_t EnlargeEye(hMemMgr pool, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint8_t* scratch, const int32_t* eyeRect,
                   const int32_t* workRect, KLV_MODEL* model, int32_t level, int32_t mode, mcvParallelEngine engine,
                   const KLV_EYE_TABLE& table, ViewReach reach) {
  // The level only decides whether there is work; the strength comes from the model, which must
  // have been set up before. This test comes first, so level 0 succeeds even with null arguments.
  if (level < 1) return 0;
  if (src == nullptr || eyeRect == nullptr || workRect == nullptr || model == nullptr) return 2;
  const uint32_t format = src->u32Format;
  const int32_t step = LumaStep(format);
  // The eye in the work region's coordinates, cut to what the view reaches (ViewReach).
  int32_t e[4] = {std::max(eyeRect[0] - workRect[0], 0), std::max(eyeRect[1] - workRect[1], 0),
                  std::min(eyeRect[2] - workRect[0], reach.width), std::min(eyeRect[3] - workRect[1], reach.height)};
  // An even origin keeps luma and shared chroma samples aligned. Rounding down cannot leave the
  // view, as the values are already at least 0: an offset of 15 becomes 14.
  e[0] &= ~1, e[1] &= ~1;
  const int32_t w = e[2] - e[0], h = e[3] - e[1];
  // Also catches an eye that lies wholly outside the reach, whose width or height comes out zero
  // or negative.
  if (w <= 2 || h <= 2) return 0;
  QSVL_OFFSCREEN s = *src;
  s.i32Width = w, s.i32Height = h;
  klvFillOffscnData(&s, src, e[0], e[1], step);
  // Without a destination the output view is the source view itself, so the warp works in place.
  QSVL_OFFSCREEN o = s;
  if (dst != nullptr) {
    o = *dst;
    o.i32Width = w, o.i32Height = h;
    klvFillOffscnData(&o, dst, e[0], e[1], step);
  }
  const bool analytic = mode == KLV_MODE_STILL && w > kMinWarpSide && h > kMinWarpSide && IsYuv(format);
  // In place, the warp would read pixels it has already overwritten, so it reads a copy. The
  // analytic road warps into the copy instead, which leaves unsharpened pixels for the filter to
  // read while it writes the destination.
  const bool make_copy = dst == nullptr || analytic;
  QSVL_OFFSCREEN copy;
  std::memset(&copy, 0, sizeof(copy));
  // Declared outside the branch because the planes of `copy` point into this block until the
  // function returns.
  Pooled<uint8_t[]> block;
  if (make_copy) {
    const PlaneLayout layout = LayoutOf(format, w, h);
    uint8_t* buffer = nullptr;
    if (mode == KLV_MODE_VIDEO && scratch != nullptr && int64_t{w} * h <= kMaxScratchEyePixels) {
      buffer = scratch;
    } else {
      block = Pooled<uint8_t[]>::MakeForOverwrite(pool, layout.bytes);
      if (!block) return 4;
      buffer = block.get();
    }
    PlaceInBlock(&copy, format, w, h, layout, buffer);
    // The whole region is copied since the warp writes nothing outside the ellipse; on the
    // analytic road those pixels reach the destination through this copy.
    klvCopyOffscnData(&copy, &s, w, h, step);
  }
  int32_t region[4] = {e[0], e[1], e[2], e[3]};
  if (analytic) {
    // Warps from the source view into the copy. On failure the function returns before the
    // destination has been touched.
    const int32_t r = klvCallForModel(pool, model, region, &s, &copy, step, kEyeModel, KLV_MODE_STILL, level, format,
                                      nullptr, nullptr, nullptr, 0, 0, engine, nullptr, 0);
    if (r != 0) return r;
    // Brings over chroma and luma together; the sharpening then rewrites only the luma bytes of
    // the destination.
    klvCopyOffscnData(&o, &copy, w, h, step);
    if (format == QSVL_FMT_YUYV) {
      klvSharpenEdge_YUYV(copy.ppu8Plane[0], w, h, copy.pi32Pitch[0], o.ppu8Plane[0], o.pi32Pitch[0], kSharpenStrength);
    } else if (format == QSVL_FMT_Y1VY0U) {
      klvSharpenEdge_YVYU(copy.ppu8Plane[0], w, h, copy.pi32Pitch[0], o.ppu8Plane[0], o.pi32Pitch[0], kSharpenStrength);
    } else {
      klvSharpenEdge_YUVPlanar(copy.ppu8Plane[0], w, h, copy.pi32Pitch[0], o.ppu8Plane[0], o.pi32Pitch[0],
                               kSharpenStrength);
    }
    return 0;
  }
  // The video mode lets the two-plane formats use the eye's displacement table. A still eye gets
  // here only if it is too small, which the call leaves unwarped, or not YUV.
  return klvCallForModel(pool, model, region, make_copy ? &copy : &s, &o, step, kEyeModel, KLV_MODE_VIDEO, level,
                         format, table.pi16Table, table.pi16Start, table.pi16End, table.lCols, table.lRows, engine,
                         nullptr, 0);
}

}  // namespace

ViewReach ReachOf(const QSVL_OFFSCREEN& src, const QSVL_OFFSCREEN* dst) {
  if (dst == nullptr) return {src.i32Width, src.i32Height};
  return {std::min(src.i32Width, dst->i32Width), std::min(src.i32Height, dst->i32Height)};
}

int32_t EnlargeEyes(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, ViewReach reach) {
  if (handle == nullptr || src == nullptr) return 2;
  const int32_t level = handle->lEyeLevel;
  if (level <= 0) return 0;
  // Strength and callback are stored in the handle's model, which both eyes then share. Only the
  // RGB road calls the callback; the YUV warps compute the bubble themselves.
  klvInitBubble(level, handle->pModel);
  handle->pModel->fnUpdateValue = BubbleMap;
  int32_t* rects = handle->pRegions->pi32Rect;
  for (int eye = 0; eye < 2; ++eye) {
    // The rectangle array starts with the work region, followed by the two eyes, four values each.
    // The eyes run one after the other, so they can share the one scratch buffer.
    const int32_t result = EnlargeEye(handle->hMemMgr, src, dst, handle->pDstBuffer, rects + 4 * (eye + 1), rects,
                                      handle->pModel, level, handle->lMode, nullptr, handle->stEyeTable[eye], reach);
    // An error in the second eye leaves the first one already enlarged.
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace portiva::reshape

int32_t KLV_DoBigEye(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  // Tested here because ReachOf takes the source by reference.
  if (src == nullptr) return 2;
  return EnlargeEyes(handle, src, dst, ReachOf(*src, dst));
}

int32_t klvProcessBigEye(hMemMgr pool, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint8_t* scratch, int32_t* eyeRect,
                         int32_t* workRect, KLV_MODEL* model, int32_t level, int32_t mode, mcvParallelEngine engine,
                         int16_t* table, int16_t* starts, int16_t* ends, int32_t cols, int32_t rows) {
  const KLV_EYE_TABLE eye_table{table, starts, ends, cols, rows};
  // A null source gets an empty reach, which leaves it to EnlargeEye to choose the return code.
  // This entry sets neither strength nor callback, so the caller's model must carry them.
  const ViewReach reach = src != nullptr ? ReachOf(*src, dst) : ViewReach{0, 0};
  return EnlargeEye(pool, src, dst, scratch, eyeRect, workRect, model, level, mode, engine, eye_table, reach);
}

int32_t klvCallForModel(hMemMgr pool, KLV_MODEL* model, int32_t* rect, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst,
                        int32_t step, int32_t modelNumber, int32_t mode, int32_t level, uint32_t format, int16_t* table,
                        int16_t* starts, int16_t* ends, int32_t cols, int32_t rows, mcvParallelEngine engine,
                        uint8_t* scratch, int32_t scratchSize) {
  (void)step, (void)level;
  if (model == nullptr || src == nullptr) return 2;
  const int32_t w = src->i32Width, h = src->i32Height;
  if (w <= kMinWarpSide || h <= kMinWarpSide) return 0;
  // The region spans two units, -1 to 1. Rounding up makes w steps cover it: w = 100 gives 656,
  // and 100 * 656 is 65600. The steps are written into the model, so calls running at the same
  // time need a model each.
  model->lStepX = 65536 / w + 1;
  model->lStepY = 65536 / h + 1;
  model->lInvStepX = Inverse(model->lStepX);
  model->lInvStepY = Inverse(model->lStepY);
  const bool eye = modelNumber == kEyeModel;
  const BubbleSteps steps{model->lStrengthX, model->lStepX, model->lStepY, model->lInvStepX, model->lInvStepY};
  // The slim-face warps are handed null planes and zero pitches when there is no destination,
  // while the eye paths return 2.
  uint8_t* const* dp = dst != nullptr ? dst->ppu8Plane : nullptr;
  const int32_t* dpitch = dst != nullptr ? dst->pi32Pitch : nullptr;
  switch (format) {
    case QSVL_FMT_I420:
    case QSVL_FMT_I422H:
    case QSVL_FMT_YV12:
      if (eye) {
        if (dst == nullptr) return 2;
        WarpEyeThreePlane(*src, *dst, steps);
        return 0;
      }
      return klvDistortSlimface_YUVPlanar(pool, model, src->ppu8Plane[0], src->pi32Pitch[0], src->ppu8Plane[1],
                                          src->ppu8Plane[2], src->pi32Pitch[1], w, h, format, dp ? dp[0] : nullptr,
                                          dpitch ? dpitch[0] : 0, dp ? dp[1] : nullptr, dp ? dp[2] : nullptr,
                                          dpitch ? dpitch[1] : 0, model->lOrient, nullptr, nullptr, 0);
    case QSVL_FMT_NV12:
    case QSVL_FMT_NV21:
    case QSVL_FMT_LPI422H:
      if (eye) {
        if (dst == nullptr) return 2;
        if (format == QSVL_FMT_LPI422H) {
          // The end row is h - 1 because the callee derives the region's height as that row plus
          // one.
          return klvDistortEye_LPI422H(src->ppu8Plane[0], src->pi32Pitch[0], src->ppu8Plane[1], src->pi32Pitch[1],
                                       dst->ppu8Plane[0], dst->pi32Pitch[0], dst->ppu8Plane[1], dst->pi32Pitch[1], w,
                                       format, 0, h - 1, -kOne, steps.step_y, steps.inv_step_y, steps.strength,
                                       steps.step_x, steps.inv_step_x);
        }
        // The table replaces the computed bubble only for video; a still image is evaluated pixel
        // by pixel.
        if (mode == KLV_MODE_VIDEO && table != nullptr) {
          return klvDistortEye_YUV_LP_Offline(src->ppu8Plane[0], src->pi32Pitch[0], src->ppu8Plane[1],
                                              src->pi32Pitch[1], dst->ppu8Plane[0], dst->pi32Pitch[0],
                                              dst->ppu8Plane[1], dst->pi32Pitch[1], w, h, 0, h, model->lStrengthY,
                                              model->lStrengthX, table, starts, ends, cols, rows);
        }
        // Only the top half of the rows is walked, since the callee mirrors each result into all
        // four quarters.
        return klvDistortEye_YUV_LP(src->ppu8Plane[0], src->pi32Pitch[0], src->ppu8Plane[1], src->pi32Pitch[1],
                                    dst->ppu8Plane[0], dst->pi32Pitch[0], dst->ppu8Plane[1], dst->pi32Pitch[1], w, h,
                                    format, 0, h / 2, -kOne, steps.step_y, steps.inv_step_y, steps.strength,
                                    steps.step_x, steps.inv_step_x);
      }
      return klvDistortSlimface_YUV_LP(pool, model, rect, src->ppu8Plane[0], src->pi32Pitch[0], src->ppu8Plane[1],
                                       src->pi32Pitch[1], w, h, format, dp ? dp[0] : nullptr, dpitch ? dpitch[0] : 0,
                                       dp ? dp[1] : nullptr, dpitch ? dpitch[1] : 0, model->lOrient, mode, nullptr,
                                       nullptr, 0, table, starts, ends, cols, rows, engine, scratch, scratchSize);
    case QSVL_FMT_YUYV:
    case QSVL_FMT_Y1VY0U:
      if (eye) {
        if (dst == nullptr || dst->ppu8Plane[0] == nullptr) return 2;
        WarpEyePacked(*src, *dst, steps);
        return 0;
      }
      return klvDistortSlimface_YUVChunky(pool, model, src->ppu8Plane[0], w, h, src->pi32Pitch[0], dp ? dp[0] : nullptr,
                                          dpitch ? dpitch[0] : 0, model->lOrient, format == QSVL_FMT_Y1VY0U ? 1 : 0,
                                          nullptr, nullptr, 0);
    case QSVL_FMT_BGR888:
    case QSVL_FMT_RGB888:
      return RgbRoad<BytePixels>(model, src, dst);
    case QSVL_FMT_RGB565:
    case QSVL_FMT_BGR565:
      return RgbRoad<WordPixels>(model, src, dst);
    default:
      return 0;
  }
}

namespace {

// The luma of pixel x of a row in each sharpened layout.
template <LumaOrder kOrder>
void SharpenEdge(const uint8_t* src, int32_t w, int32_t h, int32_t src_pitch, uint8_t* dst, int32_t dst_pitch,
                 float strength) {
  if (src == nullptr || dst == nullptr) return;
  // The strength divided by the centre weight 14, in Q12; a strength of 0.5 gives about 146.
  const int32_t k = SaturateCast<int32_t>(strength * 4096.0F / 14.0F + 0.5F);
  const auto at = [](const uint8_t* row, int32_t x) -> int32_t { return row[LumaOffset(kOrder, x)]; };
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(src_pitch) * y;
    uint8_t* d = dst + static_cast<ptrdiff_t>(dst_pitch) * y;
    // The filter reaches two rows and three columns, so a border of four keeps all its reads
    // inside the region. The border is copied, and a region with a side of 8 or less is copied
    // entirely.
    const bool border_row = y < 4 || y >= h - 4;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t c = at(s, x);
      if (border_row || x < 4 || x >= w - 4) {
        d[LumaOffset(kOrder, x)] = static_cast<uint8_t>(c);
        continue;
      }
      const uint8_t* up = s - src_pitch;
      const uint8_t* down = s + src_pitch;
      const int32_t l = at(s, x - 1), r = at(s, x + 1), u = at(up, x), dn = at(down, x);
      // The differences are joined by a bitwise OR, not compared one by one: 4 and 3 give 7, so
      // that pixel is sharpened, while 4 and 1 give 5 and it is copied.
      if ((std::abs(l - r) | std::abs(u - dn)) <= 5) {
        d[LumaOffset(kOrder, x)] = static_cast<uint8_t>(c);
        continue;
      }
      const int32_t far = at(s, x - 2) + at(s, x + 2) + at(up - src_pitch, x) + at(down + src_pitch, x);
      const int32_t farther = at(s, x - 3) + at(s, x + 3);
      // The weights 14, -8, -4 and -2 sum to zero, so flat areas do not change. At a vertical step
      // from 100 to 120, the last dark pixel has detail -80 and drops to 97, and the first bright
      // one has +80 and rises to 122.
      const int32_t detail = 14 * c - 2 * (l + r + u + dn) - far - farther;
      d[LumaOffset(kOrder, x)] = core::ClampToByte(c + ((k * detail) >> 12));
    }
  }
}

}  // namespace

void klvSharpenEdge_YUVPlanar(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst,
                              int32_t dstPitch, float strength) {
  SharpenEdge<LumaOrder::kPlanar>(src, w, h, srcPitch, dst, dstPitch, strength);
}
void klvSharpenEdge_YUYV(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                         float strength) {
  SharpenEdge<LumaOrder::kYuyv>(src, w, h, srcPitch, dst, dstPitch, strength);
}
void klvSharpenEdge_YVYU(const uint8_t* src, int32_t w, int32_t h, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                         float strength) {
  SharpenEdge<LumaOrder::kY1vy0u>(src, w, h, srcPitch, dst, dstPitch, strength);
}

// Worker entry for one whole eye. The result is both stored in the record and returned, so the
// record must outlive the worker.
int32_t thread_big_eye(void* record) {
  auto* t = static_cast<KLV_BIG_EYE_TASK*>(record);
  t->lResult = klvProcessBigEye(t->hMemMgr, t->pSrc, t->pDst, t->pScratch, t->pEyeRect, t->pWorkRect, t->pModel,
                                t->lLevel, t->lMode, t->pEngine, t->pTable, t->pStarts, t->pEnds, t->sCols, t->sRows);
  return t->lResult;
}

// Worker entry for a band of rows. lFirstY must be the normalised y of lFirstRow, because the
// two-plane warp counts on from it. The LPI422H warp takes its height from lEndRow, so lHeight is
// not passed there.
int32_t thread_eyee_distort(void* record) {
  auto* t = static_cast<KLV_EYE_BAND_TASK*>(record);
  if (t->u32Format == QSVL_FMT_LPI422H) {
    t->lResult = klvDistortEye_LPI422H(t->pSrcY, t->lSrcPitchY, t->pSrcUV, t->lSrcPitchUV, t->pDstY, t->lDstPitchY,
                                       t->pDstUV, t->lDstPitchUV, t->lWidth, t->u32Format, t->lFirstRow, t->lEndRow,
                                       t->lFirstY, t->lStepY, t->lInvStepY, t->lStrength, t->lStepX, t->lInvStepX);
  } else {
    t->lResult =
        klvDistortEye_YUV_LP(t->pSrcY, t->lSrcPitchY, t->pSrcUV, t->lSrcPitchUV, t->pDstY, t->lDstPitchY, t->pDstUV,
                             t->lDstPitchUV, t->lWidth, t->lHeight, t->u32Format, t->lFirstRow, t->lEndRow, t->lFirstY,
                             t->lStepY, t->lInvStepY, t->lStrength, t->lStepX, t->lInvStepX);
  }
  return t->lResult;
}

// The table version derives its table row from lFirstRow and the height, so a band needs no
// starting y. Here lStrength serves as the horizontal strength.
int32_t thread_eyee_distort_offline(void* record) {
  auto* t = static_cast<KLV_EYE_BAND_TASK*>(record);
  t->lResult =
      klvDistortEye_YUV_LP_Offline(t->pSrcY, t->lSrcPitchY, t->pSrcUV, t->lSrcPitchUV, t->pDstY, t->lDstPitchY,
                                   t->pDstUV, t->lDstPitchUV, t->lWidth, t->lHeight, t->lFirstRow, t->lEndRow,
                                   t->lStrengthY, t->lStrength, t->pTable, t->pStarts, t->pEnds, t->sCols, t->sRows);
  return t->lResult;
}
