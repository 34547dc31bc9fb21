// Cutting the mouth, eyes and eyebrows out of a skin mask with soft edges, so that smoothing keeps their detail:
// from the feature-mask engine's masks and curves when the context has one and 95-point outlines, else from thick
// segments between fixed outline points.
#include <algorithm>
#include <array>
#include <utility>
#include "core/saturate.h"

#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/mask/outline_spread.h"

using namespace portiva::retouch;

namespace {

// Feature shapes are turned into soft maps and subtracted from a mask, or drawn into a blank one.
// The QMR_Remove functions share RemoveFeatures, which prepares every outline and then lets
// CutFace work face by face, through the engine or along fixed segments. Outlines are in image
// pixels, and a mask cell covers lScale of them. The engine holds one outline at a time, so each
// face must set its own before its masks and curves are fetched. QMR_GetAllFeatureMask instead
// scales the outline first, so the engine's shapes arrive in mask cells. The first error stops a
// run, and earlier changes to the mask stay.
constexpr int32_t kLineHalfWidth = 2;
constexpr int32_t kLineSmoothing = 8;
// Counted in mask cells, because MR31RemoveMouthRgn adds it after dividing by the scale. kEyePad
// is added in whatever units the feature mask has: image pixels in MR31PadFeatureMask, output
// cells in DrawFeature.
constexpr int32_t kMouthPad = 24;
constexpr int32_t kEyePad = 16;
constexpr int32_t kEyeSmoothRadius = 8;

// Two outline point indices, not coordinates. PointOf turns index 75 into the x, y pair at array
// positions 150 and 151.
struct Segment {
  int32_t a, b;
};
constexpr Segment kMouthLine{75, 81};
constexpr std::array<Segment, 2> kEyeLines = {{{39, 45}, {51, 57}}};
constexpr std::array<Segment, 2> kBrowLines = {{{19, 24}, {29, 34}}};

const int32_t* PointOf(const MR31Outline95& r, int32_t index) { return r.ai32Points + 2 * index; }

// Does no bounds check, so callers clip x and y to the mask first.
uint8_t& ByteAt(MR31Mask& m, int32_t x, int32_t y) { return m.pu8Data[static_cast<intptr_t>(y) * m.i32Pitch + x]; }

// The subtraction runs in int, so 30 - 50 is -20 and clamps to 0 instead of wrapping to 236.
void Lower(MR31Mask& mask, int32_t x, int32_t y, uint8_t by) {
  uint8_t& v = ByteAt(mask, x, y);
  v = static_cast<uint8_t>(std::max(v - by, 0));
}

int32_t CutSegments(hMemMgr pool, MR31Mask& mask, const MR31Outline95& record, const Segment* segments, size_t count,
                    int32_t s) {
  for (size_t k = 0; k < count; ++k) {
    const int32_t code =
        MR31RemoveLineRgn(pool, &mask, PointOf(record, segments[k].a), PointOf(record, segments[k].b), s);
    if (code != kOk) return code;
  }
  return kOk;
}

// Pads the eye at image scale, softens it there, then samples one image pixel per mask cell and
// subtracts it. Blurring before sampling keeps the edge smooth at the coarser scale.
int32_t CutEye(hMemMgr pool, MR31Mask& mask, const qfmAreaMask& eye, int32_t s) {
  qfmAreaMask padded{};
  int32_t code = MR31PadFeatureMask(pool, &eye, &padded, mask.i32Width * s, mask.i32Height * s);
  // An eye wholly outside the image comes back with kOk and no data, which ends here as success.
  if (code != kOk || padded.pData == nullptr) return code;
  // MR31PadFeatureMask leaves its buffer to the caller. Adopting it at once means the failing
  // returns below give it back to the pool too.
  portiva::Pooled<uint8_t[]> owner = portiva::Pooled<uint8_t[]>::Adopt(
      pool, padded.pData, static_cast<size_t>(padded.lPitch) * static_cast<size_t>(padded.lBottom - padded.lTop));
  const int32_t w = padded.lRight - padded.lLeft;
  const int32_t h = padded.lBottom - padded.lTop;
  code = MR31MeanFilter_8u(pool, padded.pData, padded.lPitch, w, h, padded.pData, kEyeSmoothRadius);
  // Larger eyes get a second smoothing pass. It starts at w + h = 108, where 108 / 12 - 8 = 1; a
  // sum of 120 gives 2, and from 192 on the value is held at 8.
  const int32_t k = std::min((w + h) / 12, 24) - 8;
  if (code == kOk && k > 0) {
    code = MR31MeanFilter_8u(pool, padded.pData, padded.lPitch, w, h, padded.pData, std::min(k, kEyeSmoothRadius));
  }
  if (code != kOk) return code;
  const int32_t x0 = std::max(padded.lLeft / s, 0);
  const int32_t y0 = std::max(padded.lTop / s, 0);
  const int32_t x1 = std::min(padded.lRight / s, mask.i32Width);
  const int32_t y1 = std::min(padded.lBottom / s, mask.i32Height);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      // Offsets count from the padded left and top edges and stay inside the buffer. With s = 4,
      // lLeft = 3 and lRight = 8, cells 0 and 1 read columns 0 and 4 of a buffer five wide.
      Lower(mask, x, y, padded.pData[static_cast<intptr_t>((y - y0) * s) * padded.lPitch + (x - x0) * s]);
    }
  }
  return kOk;
}

// The curves belong to the outline last given to the engine, so CutFace must have set it. Their
// points are in image pixels, and MR31RemoveCurveRgn scales them down.
int32_t CutBrows(hMemMgr pool, QFM_HANDLE makeup, MR31Mask& mask, int32_t s) {
  qfmCurve first{};
  qfmCurve second{};
  int32_t code = QFM_GetEyebrowCurve(makeup, &first, &second);
  if (code == kOk) code = MR31RemoveCurveRgn(pool, &first, &mask, s);
  if (code == kOk) code = MR31RemoveCurveRgn(pool, &second, &mask, s);
  return code;
}

int32_t CutMouth(hMemMgr pool, QFM_HANDLE makeup, MR31Mask& mask, int32_t s) {
  qfmAreaMask mouth{};
  const int32_t code = QFM_GetMouthMask(makeup, &mouth);
  if (code != kOk) return code;
  // An empty rectangle means there is no mouth to cut and counts as success. Testing it first
  // matters because MR31RemoveMouthRgn answers a missing data pointer with an error.
  if (mouth.lRight <= mouth.lLeft || mouth.lBottom <= mouth.lTop) return kOk;
  return MR31RemoveMouthRgn(pool, &mask, &mouth, s);
}

int32_t CutEyes(hMemMgr pool, QFM_HANDLE makeup, MR31Mask& mask, int32_t s) {
  qfmAreaMask left{};
  qfmAreaMask right{};
  int32_t code = QFM_GetEyeMask(makeup, &left, &right);
  // Either eye may come without data; it is skipped and the other is still cut.
  if (code == kOk && left.pData != nullptr) code = CutEye(pool, mask, left, s);
  if (code == kOk && right.pData != nullptr) code = CutEye(pool, mask, right, s);
  return code;
}

enum class Feature { kMouth, kEyes, kBrows, kAll };

// Cuts the chosen features of one face. On the feature road the engine supplies shapes; otherwise
// thick lines between fixed outline points stand for them.
int32_t CutFace(hMemMgr pool, QFM_HANDLE makeup, MR31Mask& mask, const MR31Outline95& record, int32_t s, Feature f,
                bool feature_road) {
  if (feature_road) {
    if (record.lPtNum != kMaxOutlinePoints) return kOk;
    // Must come before the three cuts below, since the engine's masks and curves follow from this
    // outline.
    int32_t code = QFM_SetInputFaceOutline(makeup, record.ai32Points, kMaxOutlinePoints);
    if (code != kOk) return code;
    if (code == kOk && (f == Feature::kMouth || f == Feature::kAll)) code = CutMouth(pool, makeup, mask, s);
    if (code == kOk && (f == Feature::kEyes || f == Feature::kAll)) code = CutEyes(pool, makeup, mask, s);
    if (code == kOk && (f == Feature::kBrows || f == Feature::kAll)) code = CutBrows(pool, makeup, mask, s);
    return code;
  }
  int32_t code = kOk;
  if (f == Feature::kBrows || f == Feature::kAll) code = CutSegments(pool, mask, record, kBrowLines.data(), 2, s);
  if (code == kOk && (f == Feature::kEyes || f == Feature::kAll)) {
    code = CutSegments(pool, mask, record, kEyeLines.data(), 2, s);
  }
  if (code == kOk && (f == Feature::kMouth || f == Feature::kAll))
    code = CutSegments(pool, mask, record, &kMouthLine, 1, s);
  return code;
}

// Common body of the four removal entry points. It checks the arguments, prepares all outlines,
// then cuts face by face and stops at the first error.
int32_t RemoveFeatures(QMR_HANDLE handle, MR31Mask* mask, int32_t s, Feature feature) {
  // A scale below 1 is reported with the same code as a null pointer.
  if (handle == nullptr || mask == nullptr || mask->pu8Data == nullptr || s < 1) return kNullArgument;
  QMR_CONTEXT& c = *handle;
  // Having no faces is an error only outside these three modes. Within them the next line returns
  // kOk and the mask stays as it was.
  if (c.face_count < 1 && (c.mode & (kModeVideo | kModeSkinExtract | kModeWholeImage)) == 0) return kNoFaces;
  if (c.outlines == nullptr || c.face_count < 1 || c.outlines[0].lPtNum <= 0) return kOk;
  auto records = portiva::Pooled<MR31Outline95[]>::MakeForOverwrite(c.pool, static_cast<size_t>(c.face_count));
  if (!records) return kOutOfMemory;
  for (int32_t i = 0; i < c.face_count; ++i) {
    MR31Outline95& r = records[static_cast<size_t>(i)];
    LoadOutline(c.outlines[i], r);
    // The spreading is applied to the local record, which CutFace then uses. A context without
    // roll angles counts as a roll of 0.
    SpreadOutline(r, c.rects[i], c.rolls != nullptr ? c.rolls[i] : 0);
  }
  // The first face decides the road for all. If it lacks 95 points, every face is cut by segments,
  // even those that have 95.
  const bool feature_road = c.makeup != nullptr && c.outlines[0].lPtNum == kMaxOutlinePoints;
  for (int32_t i = 0; i < c.face_count; ++i) {
    // On the feature road only faces that came with 95 points are handed to the engine.
    if (feature_road && c.outlines[i].lPtNum != kMaxOutlinePoints) continue;
    const int32_t code = CutFace(c.pool, c.makeup, *mask, records[static_cast<size_t>(i)], s, feature, feature_road);
    if (code != kOk) return code;
  }
  return kOk;
}

// out = max(out, gain x feature >> shift) over the feature's rectangle clipped to the output; then the rectangle
// grown by 16 is box-smoothed in place.
int32_t DrawFeature(hMemMgr pool, MR31Mask& out, const qfmAreaMask& feature, int32_t gain, int32_t shift,
                    int32_t window) {
  // A feature without data, or one wholly outside the output, is skipped with success, so one
  // missing eye does not stop the other shapes.
  if (feature.pData == nullptr) return kOk;
  const int32_t x0 = std::max(feature.lLeft, 0);
  const int32_t y0 = std::max(feature.lTop, 0);
  const int32_t x1 = std::min(feature.lRight, out.i32Width);
  const int32_t y1 = std::min(feature.lBottom, out.i32Height);
  if (x1 <= x0 || y1 <= y0) return kOk;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t m = feature.pData[static_cast<intptr_t>(y - feature.lTop) * feature.lPitch + (x - feature.lLeft)];
      uint8_t& v = ByteAt(out, x, y);
      // Taking the maximum keeps whatever an earlier, overlapping feature drew, instead of
      // overwriting it with a weaker value.
      v = static_cast<uint8_t>(std::max<int32_t>(v, (gain * m) >> shift));
    }
  }
  // The margin lets the smoothing spread past the feature's edge. Since it works in place on the
  // whole grown rectangle, parts of earlier features lying inside it are smoothed again.
  const int32_t gx0 = std::max(feature.lLeft - kEyePad, 0);
  const int32_t gy0 = std::max(feature.lTop - kEyePad, 0);
  const int32_t gx1 = std::min(feature.lRight + kEyePad, out.i32Width);
  const int32_t gy1 = std::min(feature.lBottom + kEyePad, out.i32Height);
  uint8_t* origin = out.pu8Data + static_cast<intptr_t>(gy0) * out.i32Pitch + gx0;
  return MR31SmoothBlock(pool, origin, out.i32Pitch, MR31_TYPE_U8, origin, out.i32Pitch, MR31_TYPE_U8, gx1 - gx0,
                         gy1 - gy0, window);
}

// The outline at the output's scale with the lips drawn in by 30 % and the upper lids lowered by 15 %.
void FeatureOutline(const QMR_POINTS& outline, int32_t s, int32_t* points) {
  for (int32_t k = 0; k < 2 * kMaxOutlinePoints; ++k) points[k] = outline.pi32Points[k] / s;
  for (int32_t c = 0; c < 2; ++c) {
    // The centre is fixed before any lip point moves, so all twelve points shrink towards the same
    // place. With a mean of 100, a coordinate of 120 becomes 100 + 20 x 0.7 = 114.
    const int32_t mean = (points[2 * 75 + c] + points[2 * 78 + c] + points[2 * 81 + c] + points[2 * 84 + c]) / 4;
    for (int32_t k = 75; k <= 86; ++k) {
      points[2 * k + c] = portiva::core::SaturateCast<int32_t>(mean + (points[2 * k + c] - mean) * 0.7);
    }
    // The outer loop runs over x and y, so the upper point moves along the line to its lower
    // partner, not just downwards.
    for (const auto& [upper, lower] : {std::pair<int32_t, int32_t>{42, 48}, std::pair<int32_t, int32_t>{54, 60}}) {
      points[2 * upper + c] +=
          portiva::core::SaturateCast<int32_t>((points[2 * lower + c] - points[2 * upper + c]) * 0.15 + 0.5);
    }
  }
}

}  // namespace

extern "C" {

PORTIVA_API int32_t QMR_GetAllFeatureMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale) {
  // The mask is cleared before the other checks, so a call without an engine or faces returns kOk
  // with an all-zero mask and never leaves old content behind.
  if (pMask != nullptr && pMask->pu8Data != nullptr) MR31MaskSet(pMask, 0);
  if (hHandle == nullptr || hHandle->makeup == nullptr || pMask == nullptr || pMask->pu8Data == nullptr ||
      lScale <= 0) {
    return kOk;
  }
  const QMR_CONTEXT& c = *hHandle;
  if (c.outlines == nullptr || c.face_count < 1 || c.outlines[0].lPtNum != kMaxOutlinePoints) return kOk;
  std::array<int32_t, 2 * kMaxOutlinePoints> points{};
  // Gain and shift form a fraction: eyes are drawn at 25 / 64, so 255 becomes 99, and the mouth at
  // 5 / 16, so 255 becomes 79.
  constexpr int32_t kEyeGain = 25;
  constexpr int32_t kEyeShift = 6;
  constexpr int32_t kMouthGain = 5;
  constexpr int32_t kMouthShift = 4;
  constexpr int32_t kEyeWindow = 8;
  constexpr int32_t kMouthWindow = 16;
  for (int32_t i = 0; i < c.face_count; ++i) {
    if (c.outlines[i].lPtNum != kMaxOutlinePoints || c.outlines[i].pi32Points == nullptr) continue;
    // The points are divided by the scale before the engine sees them. Its masks therefore come
    // back in output cells, and DrawFeature needs no scale of its own.
    FeatureOutline(c.outlines[i], lScale, points.data());
    int32_t code = QFM_SetInputFaceOutline(c.makeup, points.data(), kMaxOutlinePoints);
    qfmAreaMask left{};
    qfmAreaMask right{};
    if (code == kOk) code = QFM_GetEyeMask(c.makeup, &left, &right);
    if (code == kOk) code = DrawFeature(c.pool, *pMask, left, kEyeGain, kEyeShift, kEyeWindow);
    if (code == kOk) code = DrawFeature(c.pool, *pMask, right, kEyeGain, kEyeShift, kEyeWindow);
    qfmAreaMask mouth{};
    if (code == kOk) code = QFM_GetMouthMask(c.makeup, &mouth);
    if (code == kOk) code = DrawFeature(c.pool, *pMask, mouth, kMouthGain, kMouthShift, kMouthWindow);
    if (code != kOk) return code;
  }
  return kOk;
}

// Draws a line five cells across with value 255. Bad arguments and masks under six cells a side
// are ignored without an error code.
PORTIVA_API void MR31MaskDrawThickLine(MR31Mask* pMask, const int32_t* pP1, const int32_t* pP2, int32_t lScale) {
  if (pMask == nullptr || pP1 == nullptr || pP2 == nullptr || lScale < 1) return;
  MR31Mask& m = *pMask;
  // With at least six cells the clamp range from 2 to size - 3 is never empty; at six it is 2 to
  // 3. std::clamp requires its low bound not to exceed the high one.
  if (m.i32Width < 6 || m.i32Height < 6) return;
  const auto place = [&](const int32_t* p) {
    return std::array<int32_t, 2>{std::clamp(p[0] / lScale, 2, m.i32Width - 3),
                                  std::clamp(p[1] / lScale, 2, m.i32Height - 3)};
  };
  std::array<int32_t, 2> a = place(pP1);
  std::array<int32_t, 2> b = place(pP2);
  // Points that fall in one cell draw nothing. This also protects the division below: once the
  // points differ, the longer axis has a nonzero length.
  if (a == b) return;
  // Walk the longer axis; the accumulator advances before each step is drawn, so writes are clipped.
  const bool along_x = std::abs(b[0] - a[0]) > std::abs(b[1] - a[1]);
  const int axis = along_x ? 0 : 1;
  // Walking upwards makes the divisor positive and lets the loop count from a to b. Both
  // coordinates swap together, so the slope is unchanged.
  if (a[axis] > b[axis]) std::swap(a, b);
  // The slope is a fixed-point number with 15 fraction bits. From (2, 2) to (10, 6) it is 4 x
  // 32768 / 8 = 16384, half a cell per step.
  const int32_t step = ((b[1 - axis] - a[1 - axis]) * 32768) / (b[axis] - a[axis]);
  int32_t accumulator = a[1 - axis] * 32768;
  const int32_t across_limit = along_x ? m.i32Height : m.i32Width;
  for (int32_t t = a[axis]; t <= b[axis]; ++t) {
    accumulator += step;
    const int32_t centre = accumulator >> 15;
    for (int32_t d = -kLineHalfWidth; d <= kLineHalfWidth; ++d) {
      const int32_t across = centre + d;
      // End points keep two cells from the border, yet a slope of one puts the last centre one
      // cell further. From size - 3 it reaches size - 2, and d = 2 then lands on size, just
      // outside.
      if (across < 0 || across >= across_limit) continue;
      if (along_x) {
        ByteAt(m, t, across) = 255;
      } else {
        ByteAt(m, across, t) = 255;
      }
    }
  }
}

// Draws the curve as a thick polyline into a blank scratch mask of the same size, smooths it and
// subtracts it. Drawing all segments first means shared points and overlaps are subtracted once,
// not once per segment.
PORTIVA_API int32_t MR31RemoveCurveRgn(hMemMgr hMem, const qfmCurve* pCurve, MR31Mask* pMask, int32_t lScale) {
  if (pMask == nullptr || pCurve == nullptr || lScale < 1) return kNullArgument;
  MR31Mask line{};
  int32_t code = MR31MaskCreate(hMem, &line, pMask->i32Width, pMask->i32Height);
  if (code == kOk) {
    MR31MaskSet(&line, 0);
    // A curve without points, or with only one, draws nothing, and the remaining steps then run on
    // a blank scratch mask.
    for (int32_t k = 0; pCurve->pPoints != nullptr && k + 1 < pCurve->lCount; ++k) {
      MR31MaskDrawThickLine(&line, pCurve->pPoints + 2 * k, pCurve->pPoints + 2 * k + 2, lScale);
    }
    // The rectangle first spans the whole scratch mask, because MR31MaskValidRect is given that
    // same mask; its result then replaces the rectangle before smoothing.
    line.rcValid = {0, 0, line.i32Width, line.i32Height};
    line.rcValid = MR31MaskValidRect(&line, 0);
    code = MR31SmoothMask(hMem, &line, &line, kLineSmoothing);
    if (code == kOk) code = MR31MaskSub(pMask, &line, pMask);
  }
  // Reached on success and failure alike, including a failed creation, which is why line starts
  // zero-initialised.
  MR31MaskRelease(hMem, &line);
  return code;
}

PORTIVA_API int32_t MR31RemoveLineRgn(hMemMgr hMem, MR31Mask* pMask, const int32_t* pP1, const int32_t* pP2,
                                      int32_t lScale) {
  if (pMask == nullptr || pP1 == nullptr || pP2 == nullptr) return kNullArgument;
  // The curve only points at this local array, which stays alive until the call below returns.
  std::array<int32_t, 4> points = {pP1[0], pP1[1], pP2[0], pP2[1]};
  const qfmCurve segment{points.data(), 2};
  return MR31RemoveCurveRgn(hMem, &segment, pMask, lScale);
}

// Copies a feature mask into a new buffer with up to 16 empty pixels on each side, cut at the
// image border. pOut is cleared first, so its data stays null on failure or when nothing overlaps.
PORTIVA_API int32_t MR31PadFeatureMask(hMemMgr hMem, const qfmAreaMask* pIn, qfmAreaMask* pOut, int32_t lWidth,
                                       int32_t lHeight) {
  if (pIn == nullptr || pOut == nullptr) return kNullArgument;
  *pOut = qfmAreaMask{};
  const int32_t x0 = std::max(pIn->lLeft - kEyePad, 0);
  const int32_t y0 = std::max(pIn->lTop - kEyePad, 0);
  const int32_t x1 = std::min(pIn->lRight + kEyePad, lWidth);
  const int32_t y1 = std::min(pIn->lBottom + kEyePad, lHeight);
  if (x1 <= x0 || y1 <= y0 || pIn->pData == nullptr) return kOk;  // wholly outside: nothing to cut
  MR31Mask padded{};
  const int32_t code = MR31MaskCreate(hMem, &padded, x1 - x0, y1 - y0);
  if (code != kOk) {
    MR31MaskRelease(hMem, &padded);
    return code;
  }
  MR31MaskSet(&padded, 0);
  for (int32_t y = std::max(pIn->lTop, 0); y < std::min(pIn->lBottom, lHeight); ++y) {
    for (int32_t x = std::max(pIn->lLeft, 0); x < std::min(pIn->lRight, lWidth); ++x) {
      // Subtracting x0 and y0 places the feature inside its margin. With lLeft = 30, x0 is 14 and
      // the first column lands at 16; with lLeft = 10 the border limits x0 to 0 and it lands at
      // 10.
      ByteAt(padded, x - x0, y - y0) =
          pIn->pData[static_cast<intptr_t>(y - pIn->lTop) * pIn->lPitch + (x - pIn->lLeft)];
    }
  }
  *pOut = qfmAreaMask{padded.pu8Data, padded.i32Pitch, x0, y0, x1, y1};
  // The padded buffer is deliberately not released here: pOut now carries it, and the caller must
  // return it to the pool.
  return kOk;
}

// Reduces the mouth to mask cells, places it in a padded work area, shrinks and blurs it, then
// subtracts it. The mask is written only in the last step, so a failure before that leaves it
// unchanged.
PORTIVA_API int32_t MR31RemoveMouthRgn(hMemMgr hMem, MR31Mask* pMask, const qfmAreaMask* pMouth, int32_t lScale) {
  if (pMask == nullptr || pMouth == nullptr || pMouth->pData == nullptr) return kNullArgument;
  if (lScale < 1) return kNullArgument;
  const int32_t s = lScale;
  const int32_t l = pMouth->lLeft / s;
  const int32_t t = pMouth->lTop / s;
  const int32_t r = pMouth->lRight / s;
  const int32_t b = pMouth->lBottom / s;
  const int32_t wm = r - l;
  const int32_t hm = b - t;
  if (wm < 1 || hm < 1) return kOk;  // inside one work cell
  const MR31Rect box{std::max(l - kMouthPad, 0), std::max(t - kMouthPad, 0), std::min(r + kMouthPad, pMask->i32Width),
                     std::min(b + kMouthPad, pMask->i32Height)};
  if (box.right <= box.left || box.bottom <= box.top) return kOk;  // wholly outside the mask
  // A view onto the caller's mouth data in the form MR31MaskZoomOut takes. It owns nothing and
  // must not be released, unlike m and p.
  const MR31Mask area{pMouth->pData,
                      pMouth->lPitch,
                      pMouth->lRight - pMouth->lLeft,
                      pMouth->lBottom - pMouth->lTop,
                      {0, 0, pMouth->lRight - pMouth->lLeft, pMouth->lBottom - pMouth->lTop}};
  MR31Mask m{};
  MR31Mask p{};
  int32_t code = MR31MaskCreate(hMem, &m, wm, hm);
  if (code == kOk) code = MR31MaskZoomOut(&area, &m);
  if (code == kOk) code = MR31MaskCreate(hMem, &p, box.right - box.left, box.bottom - box.top);
  if (code == kOk) {
    MR31MaskSet(&p, 0);
    p.rcValid = {0, 0, p.i32Width, p.i32Height};
    // The loop bounds are the overlap of the mouth and the clipped box, so a mouth hanging over
    // the mask edge reads only cells of m and writes only cells of p.
    for (int32_t y = std::max(t, box.top); y < std::min(b, box.bottom); ++y) {
      for (int32_t x = std::max(l, box.left); x < std::min(r, box.right); ++x) {
        ByteAt(p, x - box.left, y - box.top) = ByteAt(m, x - l, y - t);
      }
    }
    // Shrinking first makes up for some of the spread of the blur that follows. The amount grows
    // with the mouth: wm + hm = 80 gives 1, 90 gives 2, and 150 or more gives 3.
    code = MR31MaskErod_Cross(hMem, &p, &p, std::clamp((wm + hm + 30) / 60, 1, 3));
    // Repeated box means come close to a Gaussian, so the edge falls off smoothly. A mouth of 60
    // by 40 cells passes 100 / 20 = 5 to each round.
    for (int pass = 0; pass < 3 && code == kOk; ++pass) {
      code = MR31MeanFilter_8u(hMem, p.pu8Data, p.i32Pitch, p.i32Width, p.i32Height, p.pu8Data, (wm + hm) / 20);
    }
  }
  if (code == kOk) {
    for (int32_t y = box.top; y < box.bottom; ++y) {
      for (int32_t x = box.left; x < box.right; ++x) Lower(*pMask, x, y, ByteAt(p, x - box.left, y - box.top));
    }
  }
  MR31MaskRelease(hMem, &p);
  MR31MaskRelease(hMem, &m);
  return code;
}

// Cuts the mouth and no other feature, whatever the name suggests.
PORTIVA_API int32_t QMR_RemoveMouseMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale) {
  return RemoveFeatures(hHandle, pMask, lScale, Feature::kMouth);
}
PORTIVA_API int32_t QMR_RemoveEyeMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale) {
  return RemoveFeatures(hHandle, pMask, lScale, Feature::kEyes);
}
PORTIVA_API int32_t QMR_RemoveEyebrowMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale) {
  return RemoveFeatures(hHandle, pMask, lScale, Feature::kBrows);
}
// Runs mouth, eyes and brows in one pass, so outlines are prepared once and the engine receives
// each face's outline once, not three times.
PORTIVA_API int32_t QMR_RemoveAllFeaturesMask(QMR_HANDLE hHandle, MR31Mask* pMask, int32_t lScale) {
  return RemoveFeatures(hHandle, pMask, lScale, Feature::kAll);
}

}  // extern "C"
