// Lip and mouth masks: the lip template cut into lips (and, with raised corners, the upper lip into halves), each
// piece carried onto the face by three point pairs and merged by maximum, the mouth opening cut back out; and the
// mask filled between float lip curves. Also the hue-like value of YUV pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/colour.h"
#include "core/row_copy.h"
#include "feature_mask/builders/fills.h"
#include "feature_mask/builders/lip_template.h"
#include "feature_mask/builders/scoped_mask.h"
#include "feature_mask/builders/warped_box.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using fm::ScopedAreaMask;
using portiva::Pooled;

namespace {

// Builds lip masks in two ways and converts YUV pixels to a hue-like byte. The template builders
// check their input, copy the key points and meet in CreateLipMaskByTemplate, which closes the
// template's opening, warps one cut piece after another into a shared output by maximum, and then
// subtracts the opening in two halves. There `a` stays the source while `b` is refilled for each
// piece. The curve builder uses no template: it draws outlines, inverts what lies outside them and
// joins two planes by XOR. The hue converters share no state with the masks.
constexpr int32_t kLipPoints = 6;
constexpr int32_t kSealLevel = 230;  // the template's rim values that close the opening for the fill
constexpr int32_t kLipLevel = 65;    // lip against gap in the gap middle line
// Keeps the drawn curves off the box border, because InvertOutside takes its seeds from there.
constexpr int32_t kCurveMargin = 16;

// a, b and c number points, not array entries: 3 reads pts[6] and pts[7].
void Triple(int32_t* out, const int32_t* pts, int a, int b, int c) {
  const int idx[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = pts[2 * idx[i]];
    out[2 * i + 1] = pts[2 * idx[i] + 1];
  }
}

uint8_t* Pixel(const qfmAreaMask& m, int32_t x, int32_t y) {
  return m.pData + static_cast<ptrdiff_t>(y - m.lTop) * m.lPitch + (x - m.lLeft);
}

// Carries the non-zero part of `piece` onto `out` through (from -> to), keeping the larger value.
int32_t CarryPiece(hMemMgr mem, const qfmAreaMask& piece, const int32_t* from, const int32_t* to, qfmAreaMask* out) {
  qfmRect valid{}, mapped{};
  qfmAreaMaskValid(&valid, &piece, qfmfunIsMore, 0);
  qfmDeformRectByThreePts(&mapped, &valid, from, to);
  qfmAreaMask view{};
  qfmAreaMaskTrim(&view, out, &mapped);
  return qfmDeformMaskByThreePts(mem, &piece, from, to, &view, qfmfunMax, 0);
}

// Cuts one half of the opening (in `opening`) out of `out`, on that half's side of the line P4-P5.
int32_t CutOpeningHalf(hMemMgr mem, const qfmAreaMask& opening, const int32_t* from, const int32_t* to,
                       const int32_t* p, bool left_half, qfmAreaMask* out) {
  qfmRect valid{}, mapped{};
  qfmAreaMaskValid(&valid, &opening, qfmfunIsMore, 0);
  qfmDeformRectByThreePts(&mapped, &valid, from, to);
  if (mapped.left >= mapped.right || mapped.top >= mapped.bottom) return fm::kOk;
  ScopedAreaMask cut(mem);
  if (const int32_t r = cut.Create(mapped); r != fm::kOk) return r;
  qfmAreaMaskSet(&cut.mask, 0);
  // The subtraction runs on a copy, because only one side of P4-P5 may be taken back into `out`.
  qfmAreaMaskCpy(out, &cut.mask);
  if (const int32_t r = qfmDeformMaskByThreePts(mem, &opening, from, to, &cut.mask, qfmfunSub, 0); r != fm::kOk) {
    return r;
  }
  const qfmRect outer{out->lLeft, out->lTop, out->lRight, out->lBottom};
  qfmRect common{};
  qfmRectIntersect(&common, &outer, &mapped);
  const int32_t ax = p[8], ay = p[9], bx = p[10], by = p[11];
  for (int32_t y = common.top; y < common.bottom; ++y) {
    for (int32_t x = common.left; x < common.right; ++x) {
      // With P4 (50,40) above P5 (50,60), row 40 and x = 45 give 0 > -100, which is left, while x
      // = 50 gives 0 > 0, which is right. A pixel thus belongs to exactly one half and is not cut
      // twice.
      const bool on_left = (bx - ax) * (y - ay) > (by - ay) * (x - ax);
      if (on_left == left_half) *Pixel(*out, x, y) = *Pixel(cut.mask, x, y);
    }
  }
  return fm::kOk;
}

int32_t Divided(int32_t v, int32_t scale) { return v / scale; }

void DrawClosedCurve(const qfmAreaMask& m, const qfmCurve& c, int32_t scale) {
  // The origin is subtracted in scaled units so that the fraction survives: at scale 16, x = 1000
  // in a box starting at 50 gives 200, or 12.5 pixels.
  const int32_t ox = m.lLeft * scale, oy = m.lTop * scale;
  for (int32_t i = 0; i < c.lCount; ++i) {
    const int32_t j = i + 1 < c.lCount ? i + 1 : 0;
    const int32_t a[2] = {c.pPoints[2 * i] - ox, c.pPoints[2 * i + 1] - oy};
    const int32_t b[2] = {c.pPoints[2 * j] - ox, c.pPoints[2 * j + 1] - oy};
    qfmDrawFloatLineInGray(m.pData, m.lPitch, 0, 0, a, b, scale, 255);
    if (c.lCount == 1) break;
  }
}

int32_t InvertOutside(hMemMgr mem, const qfmAreaMask& m) {
  qfmMask view{};
  qfmAreaMask2Mask(&view, &m);
  const int32_t w = view.lWidth, h = view.lHeight;
  auto visit = [&](int32_t x, int32_t y) {
    // Border pixels already turned to 255 are skipped; a second inversion would undo the first.
    if (view.pData[static_cast<ptrdiff_t>(y) * view.lPitch + x] >= 255) return fm::kOk;
    return fm::InvertRegion(mem, view, x, y);
  };
  for (int32_t x = 0; x < w; ++x) {
    if (const int32_t r = visit(x, 0); r != fm::kOk) return r;
    if (const int32_t r = visit(x, h - 1); r != fm::kOk) return r;
  }
  for (int32_t y = 1; y + 1 < h; ++y) {
    if (const int32_t r = visit(0, y); r != fm::kOk) return r;
    if (const int32_t r = visit(w - 1, y); r != fm::kOk) return r;
  }
  return fm::kOk;
}

}  // namespace

namespace portiva::feature_mask {

// p is written only when flag is set. tpl is only read, because the opening is found later by
// comparing it with the filled copy in `a`.
int32_t CreateLipMaskByTemplate(hMemMgr mem, int32_t* p, qfmAreaMask* out, const qfmMask& tpl, const int32_t* t,
                                int32_t flag, LipUse use) {
  const bool line = use == LipUse::kLipLine;
  const int32_t w = tpl.lWidth, h = tpl.lHeight;
  if (flag != 0) {
    // P4 and P5 meet midway between P1 and P3, so the opening counts as closed: (60,40) and
    // (60,70) give (60,55).
    p[8] = p[10] = (p[2] + p[6]) / 2;
    p[9] = p[11] = (p[3] + p[7]) / 2;
  }
  ScopedAreaMask a(mem), b(mem);
  if (a.Create({0, 0, w, h}) != kOk || b.Create({0, 0, w, h}) != kOk) return kOutOfMemory;
  portiva::core::CopyRows(a.mask.pData, a.mask.lPitch, tpl.pData, tpl.lPitch, static_cast<size_t>(w), h);

  const int32_t dx = p[4] - p[0], dy = p[5] - p[1];
  // In 64 bits, so that a mouth wider than 46,340 pixels takes its pose from the same test.
  const int64_t cross = int64_t{dx} * (p[3] - p[5]) - int64_t{dy} * (p[2] - p[4]);
  // `plain` holds when P1 lies above the corner line by more than a sixteenth of its length.
  // Corners (0,0) and (160,0) need a y below -10: at -11, 16 * 160 * -11 = -28160 is less than
  // -25600.
  const bool plain = 16 * cross < -(int64_t{dx} * dx + int64_t{dy} * dy);
  Pooled<int32_t[]> gap;
  if (!plain) {
    gap = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(w));
    if (!gap) return kOutOfMemory;
    // Must come before the fill, which would close the very gap this looks for.
    qfmGetLipGapMidLine(gap.get(), &a.mask, t);
  }
  if (!line) {
    const qfmPoint seed = qfmFindNearestZeroPt(tpl.pData, tpl.lPitch, w, h);
    qfmMask whole{};
    qfmAreaMask2Mask(&whole, &a.mask);
    // The fill also runs over the soft rim, up to values of 229, so that no half-dark ring stays
    // between opening and lip.
    if (SpanFill(mem, whole, whole, nullptr, seed.x, seed.y, qfmfunIsLess, kSealLevel, nullptr, 255).code != kOk) {
      return kOutOfMemory;
    }
  }

  int32_t from[6], to[6];
  int32_t upper_src[6], upper_dst[6], lower_src[6], lower_dst[6];
  Triple(upper_src, t, 0, 1, 2);
  Triple(upper_dst, p, 0, 1, 2);
  Triple(lower_src, t, 0, 3, 2);
  Triple(lower_dst, p, 0, 3, 2);
  // Points that span no area end here as a success, so `out` may have no plane even with kOk.
  if (const int32_t r = CreateWarpedBox(mem, w, h, upper_src, upper_dst, lower_src, lower_dst, out);
      r != kOk || !out->pData) {
    return r;
  }

  // A cut destroys part of `b`, so each piece starts from a fresh copy of `a`. The same three
  // indices pick the template triangle and the face triangle, which keeps the point pairs matched.
  auto piece = [&](auto&& cut, int i0, int i1, int i2) {
    qfmAreaMaskCpy(&a.mask, &b.mask);
    cut();
    Triple(from, t, i0, i1, i2);
    Triple(to, p, i0, i1, i2);
    return CarryPiece(mem, b.mask, from, to, out);
  };
  auto clear_rows = [&](bool above_gap) {
    for (int32_t x = 0; x < w; ++x) {
      // Row g survives either way: with g = 20 and h = 50, rows 0 to 19 or rows 21 to 49 are
      // cleared. The shared row does no harm because pieces merge by maximum.
      const int32_t g = gap[static_cast<size_t>(x)];
      const int32_t y0 = above_gap ? 0 : g + 1, y1 = above_gap ? g : h;
      for (int32_t y = std::max(y0, 0); y < std::min(y1, h); ++y)
        b.mask.pData[static_cast<ptrdiff_t>(y) * b.mask.lPitch + x] = 0;
    }
  };
  const int32_t* T0 = t;
  const int32_t* T1 = t + 2;
  const int32_t* T2 = t + 4;
  const int32_t* T4 = t + 8;
  const int32_t* T5 = t + 10;
  int32_t r = kOk;
  if (plain) {
    // The point order picks the side: with T0 left of T2 this clears above the line and leaves the
    // lower lip for P3, and the swapped order leaves the upper lip for P1.
    r = piece([&] { qfmTrimMaskBy2Pt(&b.mask, T0, T2, nullptr, 0); }, 0, 3, 2);
    if (r == kOk) r = piece([&] { qfmTrimMaskBy2Pt(&b.mask, T2, T0, nullptr, 0); }, 0, 1, 2);
  } else {
    r = piece([&] { clear_rows(true); }, 0, 3, 2);
    // Each upper half keeps the disc on the line T1-T4 from A, so the halves meet without a seam.
    auto upper_half = [&](const int32_t* from_pt, const int32_t* to_pt, int corner) {
      return piece(
          [&] {
            clear_rows(false);
            qfmTrimMaskBy2Pt(&b.mask, from_pt, to_pt, line ? nullptr : &a.mask, line ? 0 : 1);
          },
          corner, 1, 4);
    };
    // With T1 above T4, this order clears the right side and the swapped one the left, so each
    // half moves with its own mouth corner.
    if (r == kOk) r = upper_half(T1, T4, 0);
    if (r == kOk) r = upper_half(T4, T1, 2);
  }
  if (r != kOk) return r;
  // With P4 = P5 the opening's destination triangles are degenerate: the mouth stays closed.
  const bool opening_closed = p[8] == p[10] && p[9] == p[11];
  if (flag != 0 || opening_closed || line) return kOk;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = a.mask.pData + static_cast<ptrdiff_t>(y) * a.mask.lPitch;
    const uint8_t* src = tpl.pData + static_cast<ptrdiff_t>(y) * tpl.lPitch;
    // What the fill added is the opening: 255 - 0 = 255 inside it, 255 - 100 = 155 on a soft rim,
    // and 0 where the fill changed nothing.
    for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(row[x] > src[x] ? row[x] - src[x] : 0);
  }
  for (const bool left_half : {true, false}) {
    qfmAreaMaskCpy(&a.mask, &b.mask);
    if (left_half) {
      qfmTrimMaskBy2Pt(&b.mask, T4, T5, &a.mask, 1);
      Triple(from, t, 0, 4, 5);
      Triple(to, p, 0, 4, 5);
    } else {
      qfmTrimMaskBy2Pt(&b.mask, T5, T4, &a.mask, 1);
      Triple(from, t, 2, 4, 5);
      Triple(to, p, 2, 4, 5);
    }
    if (const int32_t c = CutOpeningHalf(mem, b.mask, from, to, p, left_half, out); c != kOk) return c;
  }
  return kOk;
}

}  // namespace portiva::feature_mask

extern "C" {

int32_t qfmCreateLipMask(hMemMgr mem, int32_t pts[12], qfmAreaMask* pOut, const qfmTemplate* pTpl, int32_t lFlag) {
  if (!pts || !pOut) return fm::kNullArgument;
  if (!pTpl || pTpl->stImage.u32Format == 0 || !pTpl->pKeyPts) return fm::kNoTemplate;
  if (pTpl->lKeyPtNum != kLipPoints) return fm::kBadOutline;
  if (pTpl->stImage.u32Format != QFM_INTERIOR_GRAY1 || !pTpl->stImage.ppu8Plane[0]) return fm::kBadTemplateFormat;
  const int32_t w = pTpl->stImage.i32Width, h = pTpl->stImage.i32Height;
  auto copy = Pooled<uint8_t[]>::MakeForOverwrite(mem, fm::BlockCount(w, h));
  if (!copy) return fm::kOutOfMemory;
  // Row by row: a padded template keeps its shape.
  portiva::core::CopyRows(copy.get(), w, pTpl->stImage.ppu8Plane[0], pTpl->stImage.pi32Pitch[0], static_cast<size_t>(w),
                          h);
  int32_t t[12];
  fm::ReadPoints(pTpl->pKeyPts, kLipPoints, t);
  return fm::CreateLipMaskByTemplate(mem, pts, pOut, {copy.get(), w, w, h}, t, lFlag);
}

// Scans each column downwards through background, first lip and gap to the second lip. A first lip
// on rows 10 to 19 and a second from row 26 give (20 + 26) >> 1 = 23. pLine needs one entry for
// each template column.
void qfmGetLipGapMidLine(int32_t* pLine, const qfmAreaMask* pTpl, const int32_t* pKeyPts) {
  if (!pLine || !pTpl || !pKeyPts) return;
  const int32_t w = pTpl->lRight - pTpl->lLeft, h = pTpl->lBottom - pTpl->lTop;
  int32_t key[12];
  fm::ReadPoints(pKeyPts, kLipPoints, key);
  int32_t first = -1, last = -1;
  auto at = [pTpl](int32_t x, int32_t y) { return pTpl->pData[static_cast<ptrdiff_t>(y) * pTpl->lPitch + x]; };
  for (int32_t x = 0; x < w; ++x) {
    int32_t y = 0;
    while (y < h && at(x, y) < kLipLevel) ++y;
    while (y < h && at(x, y) >= kLipLevel) ++y;
    const int32_t g0 = y;
    while (y < h && at(x, y) < kLipLevel) ++y;
    if (y >= h) continue;
    pLine[x] = (g0 + y) >> 1;
    if (first < 0) first = x;
    last = x;
  }
  const int32_t lx = key[0] - pTpl->lLeft, ly = key[1], qx = key[4] - pTpl->lLeft, qy = key[5];
  if (first < 0) {
    // No column shows a gap: the straight line between the two corners.
    for (int32_t x = 0; x < w; ++x) pLine[x] = qx == lx ? ly : ly + (x - lx) * (qy - ly) / (qx - lx);
  } else {
    for (int32_t i = 0; i < first; ++i) {
      // Slopes from the first row found towards the corner: column 10 at row 30 and a corner at
      // (4,24) give column 7 the row 30 + 18 / -6 = 27. A corner in column `first` itself would
      // divide by zero.
      pLine[i] = lx == first ? pLine[first] : pLine[first] + (i - first) * (ly - pLine[first]) / (lx - first);
    }
    for (int32_t k = 1; last + k < w; ++k) {
      pLine[last + k] = qx == last ? pLine[last] : pLine[last] + k * (qy - pLine[last]) / (qx - last);
    }
  }
  // Columns beyond a corner are extrapolated and can leave the mask, while the lip builder uses
  // these values as row numbers.
  for (int32_t x = 0; x < w; ++x) pLine[x] = std::clamp(pLine[x], 0, std::max(h - 1, 0));
}

// The side that is cleared depends on the order of a and b, so callers swap them to get the other
// half. pSrc is read at the same coordinates without a check, so it must cover the restored part
// of the mask.
void qfmTrimMaskBy2Pt(qfmAreaMask* pMask, const int32_t a[2], const int32_t b[2], const qfmAreaMask* pSrc,
                      int32_t bRestore) {
  if (!pMask || !pMask->pData || !a || !b) return;
  qfmAreaMask& m = *pMask;
  auto clear = [&m](int32_t y, int32_t x0, int32_t x1) {
    const int32_t from = std::max(x0, m.lLeft), to = std::min(x1, m.lRight);
    if (to > from) std::memset(Pixel(m, from, y), 0, static_cast<size_t>(to - from));
  };
  // A level line has no single crossing per row and would divide by zero below. Row a[1] is
  // cleared only when b is left of a, so the two orders split the rows without overlap.
  if (a[1] == b[1]) {
    const int32_t y0 = b[0] < a[0] ? std::max(a[1], m.lTop) : m.lTop;
    const int32_t y1 = b[0] < a[0] ? m.lBottom : std::min(a[1], m.lBottom);
    for (int32_t y = y0; y < y1; ++y) clear(y, m.lLeft, m.lRight);
  } else {
    for (int32_t y = m.lTop; y < m.lBottom; ++y) {
      const int32_t x = a[0] + (a[0] - b[0]) * (y - a[1]) / (a[1] - b[1]);
      if (a[1] < b[1]) {
        if (x < m.lRight) clear(y, x, m.lRight);
      } else if (x > m.lLeft) {
        clear(y, m.lLeft, x);
      }
    }
  }
  if (!bRestore || !pSrc || !pSrc->pData) return;
  const int32_t mx = (a[0] + b[0]) / 2, my = (a[1] + b[1]) / 2;
  const int32_t s = (std::abs(a[1] - b[1]) + std::abs(a[0] - b[0])) / 2;
  // The disc has a-b as its diameter: (20,10) and (20,30) give the centre (20,20), s = 10 and r2 =
  // 100.
  const int32_t r2 = (a[0] - mx) * (a[0] - mx) + (a[1] - my) * (a[1] - my);
  for (int32_t y = std::max(my - s, m.lTop); y < std::min(my + s, m.lBottom); ++y) {
    for (int32_t x = std::max(mx - s, m.lLeft); x < std::min(mx + s, m.lRight); ++x) {
      if ((x - mx) * (x - mx) + (y - my) * (y - my) <= r2) *Pixel(m, x, y) = *Pixel(*pSrc, x, y);
    }
  }
}

// Curve coordinates are in units of 1 / lScale pixel. A missing or empty inner curve is treated
// like a closed mouth.
int32_t qfmCreateLipMaskByCurve(hMemMgr mem, const qfmCurve* pOuter, const qfmCurve* pInner, int32_t lScale,
                                qfmAreaMask* pOut, int32_t bClosed) {
  if (!pOuter || !pOut) return fm::kNullArgument;
  if (pOuter->lCount < 1) return fm::kBadMode;  // a curve without points, whether or not it has an array
  if (!pOuter->pPoints) return fm::kNullArgument;
  if (lScale <= 0) return fm::kBadMode;
  const bool has_inner = pInner && pInner->pPoints && pInner->lCount > 0;
  int32_t min_x = INT32_MAX, min_y = INT32_MAX, max_x = INT32_MIN, max_y = INT32_MIN;
  auto extend = [&](const qfmCurve& c) {
    for (int32_t i = 0; i < c.lCount; ++i) {
      const int32_t x = Divided(c.pPoints[2 * i], lScale), y = Divided(c.pPoints[2 * i + 1], lScale);
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  };
  extend(*pOuter);
  if (has_inner) extend(*pInner);
  const qfmRect box{min_x - kCurveMargin, min_y - kCurveMargin, max_x + kCurveMargin + 1, max_y + kCurveMargin + 1};
  ScopedAreaMask inner(mem);
  if (const int32_t r = inner.Create(box); r != fm::kOk) return r;
  if (bClosed || !has_inner) {
    // A plane full of 255 turns the XOR below into a plain inversion, so the whole inside of the
    // outer curve is filled.
    qfmAreaMaskSet(&inner.mask, 255);
  } else {
    qfmAreaMaskSet(&inner.mask, 0);
    DrawClosedCurve(inner.mask, *pInner, lScale);
    if (const int32_t r = InvertOutside(mem, inner.mask); r != fm::kOk) return r;
  }
  // The inner plane is finished first, so a failure there leaves the old mask in pOut.
  qfmAreaMaskRelease(mem, pOut);
  if (const int32_t r = qfmAreaMaskCreate(mem, pOut, &box); r != fm::kOk) return r;
  qfmAreaMaskSet(pOut, 0);
  DrawClosedCurve(*pOut, *pOuter, lScale);
  if (const int32_t r = InvertOutside(mem, *pOut); r != fm::kOk) return r;
  const int32_t w = box.right - box.left, h = box.bottom - box.top;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* o = pOut->pData + static_cast<ptrdiff_t>(y) * pOut->lPitch;
    const uint8_t* i = inner.mask.pData + static_cast<ptrdiff_t>(y) * inner.mask.lPitch;
    // Outside both curves 255 ^ 255 = 0, between them 0 ^ 255 = 255, and in the opening 0 ^ 0 = 0.
    for (int32_t x = 0; x < w; ++x) o[x] = static_cast<uint8_t>(o[x] ^ i[x]);
  }
  return fm::kOk;
}

int32_t _CreateLipLineMask(hMemMgr mem, int32_t pts[12], qfmAreaMask* pOut, const qfmMask* pTpl,
                           const int32_t* pTplPts) {
  if (!pts || !pOut) return fm::kNullArgument;
  if (!pTpl || !pTpl->pData || !pTplPts) return fm::kNoTemplate;
  int32_t t[12];
  fm::ReadPoints(pTplPts, kLipPoints, t);
  return fm::CreateLipMaskByTemplate(mem, pts, pOut, *pTpl, t, 0, fm::LipUse::kLipLine);
}

int32_t qfmYUV2Hue(uint32_t y, uint32_t u, uint32_t v) {
  // Fixed point with 15 fraction bits; 16384 is the half that makes the shift round.
  const int32_t luma = static_cast<int32_t>(y) * 32768 + 16384;
  const int32_t cu = static_cast<int32_t>(u) - 128, cv = static_cast<int32_t>(v) - 128;
  const int32_t r = portiva::core::ClampToByte((luma + 45941 * cv) >> 15);
  const int32_t g = portiva::core::ClampToByte((luma - 11277 * cu - 23401 * cv) >> 15);
  if (r == 0 || r <= g) return 255;
  // y = 100, u = 128 and v = 178 give r = 170 and g = 64, so the result is 16384 / 170 = 96.
  return 256 * g / r;
}

}  // extern "C"

namespace {

// The hue by a table of 2^25 / R instead of a division; equal to 256 G / R for every G < R.
struct HueReciprocals {
  uint32_t t[256];
  constexpr HueReciprocals() : t() {
    // Entry 0 stays 0 and is not used, since TableHue returns early when r is 0.
    for (uint32_t i = 1; i < 256; ++i) t[i] = (1u << 25) / i;
  }
};
constexpr HueReciprocals kHue;

uint8_t TableHue(uint32_t y, uint32_t u, uint32_t v) {
  const int32_t luma = static_cast<int32_t>(y) * 32768 + 16384;
  const int32_t cu = static_cast<int32_t>(u) - 128, cv = static_cast<int32_t>(v) - 128;
  const uint32_t r = portiva::core::ClampToByte((luma + 45941 * cv) >> 15);
  const uint32_t g = portiva::core::ClampToByte((luma - 11277 * cu - 23401 * cv) >> 15);
  if (g >= r) return 255;
  // The small addend makes up for the truncated reciprocal: g = 3 and r = 6 would give 16777215 >>
  // 17 = 127, and with it the result is the exact 128.
  return static_cast<uint8_t>((g * kHue.t[r] + (kHue.t[r] >> 9)) >> 17);
}

template <class Row>
void ForRows(const uint8_t* source, int32_t source_pitch, uint8_t* target, int32_t target_pitch, int32_t rows,
             Row row) {
  if (!source || !target) return;
  for (int32_t y = 0; y < rows; ++y) {
    row(source + static_cast<ptrdiff_t>(y) * source_pitch, target + static_cast<ptrdiff_t>(y) * target_pitch);
  }
}

}  // namespace

extern "C" {

void qfmYUVIMG2Hue(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                   int32_t lHeight) {
  ForRows(pSrc, lSrcPitch, pDst, lDstPitch, lHeight, [lWidth](const uint8_t* s, uint8_t* d) {
    for (int32_t x = 0; x < lWidth; ++x) d[x] = TableHue(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
  });
}

// Two pixels share one U and one V in four bytes; an odd last column is left unwritten.
void qfmYUYVIMG2Hue(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                    int32_t lHeight) {
  ForRows(pSrc, lSrcPitch, pDst, lDstPitch, lHeight, [lWidth](const uint8_t* s, uint8_t* d) {
    for (int32_t x = 0; x + 1 < lWidth; x += 2, s += 4) {
      d[x] = TableHue(s[0], s[1], s[3]);
      d[x + 1] = TableHue(s[2], s[1], s[3]);
    }
  });
}

void qfmY1VY0UIMG2Hue(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                      int32_t lHeight) {
  ForRows(pSrc, lSrcPitch, pDst, lDstPitch, lHeight, [lWidth](const uint8_t* s, uint8_t* d) {
    for (int32_t x = 0; x + 1 < lWidth; x += 2, s += 4) {
      // Here the second pixel's Y comes first, in s[0], and the first pixel's Y is in s[2].
      d[x] = static_cast<uint8_t>(qfmYUV2Hue(s[2], s[3], s[1]));
      d[x + 1] = static_cast<uint8_t>(qfmYUV2Hue(s[0], s[3], s[1]));
    }
  });
}

}  // extern "C"
