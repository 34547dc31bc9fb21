// Fresh masks from three-point warps: the affine modes, a curved warp by point deformation along the splines
// through the two triples, the spline bending that lays one spline onto the other, and the lip builder that bends
// the template's halves by point deformation and patches their seam with the template lip mask.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/saturate.h"
#include "feature_mask/builders/fills.h"
#include "feature_mask/builders/lip_template.h"
#include "feature_mask/builders/scoped_mask.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using fm::ScopedAreaMask;
using fm::ScopedCurve;
using portiva::Pooled;
using portiva::core::SaturateCast;

namespace {

// A template must bring exactly this many key points; the arrays of twelve ints in the lip builder
// hold them as x, y pairs.
constexpr int32_t kLipPoints = 6;
constexpr int32_t kOutsideFill = 100;  // the flood over the bent halves' outside
constexpr int32_t kDarkLeft = 61;      // what the flood left darker than this is opening or seam

// Releases its image on each way out of a function, early error returns included. Copying is
// barred because two owners would release the same pixels twice. Code that wants to keep the
// pixels clears the plane pointer first, as _DeformMaskByThreePts_TPS does.
class ScopedImage {
 public:
  explicit ScopedImage(hMemMgr mem) : mem_(mem) {}
  ~ScopedImage() { qfmImgRelease(mem_, &image); }
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  QFM_IMAGE image{};

 private:
  hMemMgr mem_;
};

// Wraps existing gray pixels in an image header without copying them. The view owns nothing, so it
// must not be released and must not outlive the data.
QFM_IMAGE GrayView(uint8_t* data, int32_t pitch, int32_t w, int32_t h) {
  QFM_IMAGE view{};
  view.u32Format = QFM_INTERIOR_GRAY1;
  view.i32Width = w;
  view.i32Height = h;
  view.ppu8Plane[0] = data;
  view.pi32Pitch[0] = pitch;
  return view;
}

// Keeps n of the curve's points, evenly spread.
void Thin(qfmCurve* c, int32_t n) {
  // n must not exceed the curve's count. Then the index read is at least the index written, so the
  // in-place copy does not read a point it has already replaced, and equal counts leave the curve
  // as it was.
  const int32_t count = c->lCount;
  for (int32_t i = 0; i < n; ++i) {
    // Rounded even spacing: thinning 10 points to 4 keeps points 0, 3, 5 and 8. The first point
    // survives, the last need not.
    const int32_t from = (i * count + n / 2) / n;
    c->pPoints[2 * i] = c->pPoints[2 * from];
    c->pPoints[2 * i + 1] = c->pPoints[2 * from + 1];
  }
  c->lCount = n;
}

// To 24.8 fixed point, so 0.5 becomes 128; a product of two such values carries 16 fraction bits.
int32_t Q8(float v) { return SaturateCast<int32_t>(v * 256.0f); }
int32_t Q16(float v) { return SaturateCast<int32_t>(v * 65536.0f); }
int32_t RoundHalfUp(float v) { return SaturateCast<int32_t>(static_cast<double>(v) + 0.5); }

// Splits (dx, dy) into the cosine and sine of its direction. The vector must not be zero because
// its length is the divisor; Bend ensures that by refusing triples whose two ends share an x.
float UnitVector(int32_t dx, int32_t dy, float* c, float* s) {
  const float length = qfmFSQRT(static_cast<float>(dx * dx + dy * dy));
  *c = static_cast<float>(dx) / length;
  *s = static_cast<float>(dy) / length;
  return length;
}

// The spline's height above its chord, column by column, in 24.8.
void Profile(const qfmCurve& c, int32_t max_x, int32_t* profile) {
  for (int32_t i = 0; i + 1 < c.lCount; ++i) {
    int32_t xa = c.pPoints[2 * i], ya = c.pPoints[2 * i + 1];
    int32_t xb = c.pPoints[2 * i + 2], yb = c.pPoints[2 * i + 3];
    // A segment with an end outside the table is skipped whole, and columns that no segment covers
    // keep the value they came with.
    if (xa < 0 || xa > max_x || xb < 0 || xb > max_x) continue;
    if (xa == xb) {
      // A vertical segment has one column for two heights, so it stores their mean: heights 3 and
      // 6 give 9 * 128 = 1152, which is 4.5 in 24.8.
      profile[xa] = (ya + yb) * 128;
      continue;
    }
    // The column loop runs left to right, so a segment going backwards is turned round. Where the
    // spline doubles back over a column, the later segment's height stays.
    if (xa > xb) std::swap(xa, xb), std::swap(ya, yb);
    // Slope per column in 24.8: from height 2 to 5 over 4 columns the step is 768 / 4 = 192, and
    // the last column gets 512 + 768 = 1280, which is 5 again.
    const int32_t step = ((yb - ya) * 256) / (xb - xa);
    for (int32_t x = xa; x <= xb; ++x) profile[x] = ya * 256 + (x - xa) * step;
  }
}

// Turns each triple into a frame whose x axis runs along its chord, with the destination scaled so
// both chords are equally long. The two splines then differ only in height per column, and the
// warp is an affine map plus that difference across the chord. Source edges are mapped forward to
// find the box; its pixels are then mapped backward and sampled, which leaves no holes.
int32_t Bend(hMemMgr mem, const qfmAreaMask& src, const int32_t* P, const int32_t* Q_in, qfmAreaMask* out, uint8_t fill,
             qfmRect* out_rect) {
  // Different x at the ends means a chord of nonzero length, which the divisions below need.
  if (P[0] == P[4] || Q_in[0] == Q_in[4]) return fm::kNullArgument;
  int32_t Q[6];
  std::copy(Q_in, Q_in + 6, Q);
  auto sq = [](int32_t dx, int32_t dy) { return static_cast<float>(dx * dx + dy * dy); };
  // Source chord length over destination chord length, so a value above 1 means the mask shrinks.
  float s = qfmFSQRT(sq(P[4] - P[0], P[5] - P[1])) / qfmFSQRT(sq(Q[4] - Q[0], Q[5] - Q[1]));
  int32_t k = 1;
  // When shrinking more than twofold, single bilinear samples would skip source pixels. The
  // destination is enlarged k times, drawn, and averaged down at the end. With chords of 100 and
  // 20, s is 5, so k is 5, the enlarged chord is 100 and the remaining s is 1.
  if (s > 2.0f) {
    k = SaturateCast<int32_t>(s);
    for (int32_t& v : Q) v *= k;
    s /= static_cast<float>(k);
  }
  float cp, sp, cq, sq_;
  UnitVector(P[4] - P[0], P[5] - P[1], &cp, &sp);
  UnitVector(Q[4] - Q[0], Q[5] - Q[1], &cq, &sq_);
  // Rows of a rotation that lays the chord on the positive x axis. rq does the same for the
  // destination and also multiplies by s, which makes its chord as long as the source's.
  const float rp[4] = {cp, sp, -sp, cp};
  const float rq[4] = {s * cq, s * sq_, -s * sq_, s * cq};
  auto frame = [](const float* r, float x, float y) {
    return std::pair<float, float>{r[0] * x + r[1] * y, r[2] * x + r[3] * y};
  };
  const auto p0 = frame(rp, static_cast<float>(P[0]), static_cast<float>(P[1]));
  const auto q0 = frame(rq, static_cast<float>(Q[0]), static_cast<float>(Q[1]));
  // Points are taken relative to the first one, so index 0 stays at the origin in both frames and
  // the last lands on the x axis.
  int32_t a_pts[6] = {0, 0}, b_pts[6] = {0, 0};
  for (int i = 1; i < 3; ++i) {
    const auto pa = frame(rp, static_cast<float>(P[2 * i] - P[0]), static_cast<float>(P[2 * i + 1] - P[1]));
    const auto qb = frame(rq, static_cast<float>(Q[2 * i] - Q[0]), static_cast<float>(Q[2 * i + 1] - Q[1]));
    a_pts[2 * i] = RoundHalfUp(pa.first), a_pts[2 * i + 1] = RoundHalfUp(pa.second);
    b_pts[2 * i] = RoundHalfUp(qb.first), b_pts[2 * i + 1] = RoundHalfUp(qb.second);
  }
  const int32_t span = b_pts[4];
  // Holds the destination's middle point an eighth of the chord away from either end, so it cannot
  // lie on or beyond one. A span of 80 limits it to 10..70.
  b_pts[2] = std::min(std::max(b_pts[2], span / 8), span - span / 8);
  ScopedCurve a(mem), b(mem);
  if (const int32_t r = CreateBSpline(mem, a_pts, 3, &a.curve, 1); r != fm::kOk) return r;
  if (const int32_t r = CreateBSpline(mem, b_pts, 3, &b.curve, 1); r != fm::kOk) return r;
  int32_t max_x = 0;
  for (int32_t i = 0; i < a.curve.lCount; ++i) max_x = std::max(max_x, a.curve.pPoints[2 * i]);
  // One table size serves both profiles because the two chords have equal length in their frames;
  // points of the second spline past max_x are left out by Profile.
  const int32_t n = max_x + 1;
  auto pa = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(n));
  auto pb = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(n));
  auto d = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(n));
  if (!pa || !pb || !d) return fm::kOutOfMemory;
  Profile(a.curve, max_x, pa.get());
  Profile(b.curve, max_x, pb.get());
  // Source height minus destination height in 24.8. Going forward this is subtracted and going
  // backward it is added, so the two directions must keep opposite signs.
  for (int32_t x = 0; x < n; ++x) d[x] = pa[x] - pb[x];

  float rq_inv[4], rp_inv[4], m[4], am[4];
  qfmMatrixInverse(rq, rq_inv, 2);
  qfmMatrixInverse(rp, rp_inv, 2);
  // m carries source to destination and am carries destination to source. With the shifts t and v
  // they also match the first points, before the bend is added.
  qfmMatrixMulti(rq_inv, 2, 2, rp, 2, 2, m);
  qfmMatrixMulti(rp_inv, 2, 2, rq, 2, 2, am);
  const auto t = frame(rq_inv, q0.first - p0.first, q0.second - p0.second);
  const auto v = frame(rp_inv, p0.first - q0.first, p0.second - q0.second);

  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  // Maps one source pixel forward and grows the box. Column j is the distance along the chord;
  // beyond the spline's end the bend is 0, and before its start the table is mirrored with its
  // sign flipped.
  auto forward = [&](int32_t x, int32_t y) {
    const int32_t u = x * Q8(cp) + y * Q8(sp) - Q8(p0.first);
    const int32_t j = std::abs(u) >> 8;
    const int32_t o = j >= n ? 0 : (u >= 0 ? -d[j] : d[j]);
    // The second column of rq_inv is the across-chord direction in destination pixels, so it is
    // what the height difference multiplies. Two 24.8 factors need the shift by 16.
    const int32_t X = ((x * Q8(m[0]) + y * Q8(m[1]) + Q8(t.first)) >> 8) + ((Q8(rq_inv[1]) * o) >> 16);
    const int32_t Y = ((x * Q8(m[2]) + y * Q8(m[3]) + Q8(t.second)) >> 8) + ((Q8(rq_inv[3]) * o) >> 16);
    x0 = std::min(x0, X), y0 = std::min(y0, Y), x1 = std::max(x1, X), y1 = std::max(y1, Y);
  };
  // lRight and lBottom are exclusive, hence the last column and row at minus 1.
  for (int32_t x = src.lLeft; x < src.lRight; ++x) forward(x, src.lTop), forward(x, src.lBottom - 1);
  for (int32_t y = src.lTop; y < src.lBottom; ++y) forward(src.lLeft, y), forward(src.lRight - 1, y);
  const qfmRect box{std::max(x0, 0), std::max(y0, 0), std::max(x1, x0), std::max(y1, y0)};
  ScopedAreaMask bent(mem);
  if (const int32_t r = bent.Create(box); r != fm::kOk) return r;
  // The fill must be in place first, because pixels whose source position falls outside the mask
  // are skipped below and keep it.
  qfmAreaMaskSet(&bent.mask, fill);
  for (int32_t y = box.top; y < box.bottom; ++y) {
    uint8_t* row = bent.mask.pData + static_cast<ptrdiff_t>(y - box.top) * bent.mask.lPitch;
    for (int32_t x = box.left; x < box.right; ++x) {
      const int32_t u = (Q8(s) * (Q8(sq_) * (y - Q[1]) + Q8(cq) * (x - Q[0]))) >> 8;
      // Linear interpolation between table columns: u = 640 gives j = 2 and frac = 128, the mean
      // of d[2] and d[3]. The absolute value and the later sign change repeat the mirroring used
      // by the forward map.
      const int32_t j = std::abs(u) >> 8, frac = std::abs(u) - 256 * j;
      int32_t p = j + 1 < n ? (d[j + 1] * frac + d[j] * (256 - frac)) >> 8 : 0;
      if (u < 0) p = -p;
      // The matrix is in 16.16 here because its error grows with the pixel coordinates; the shift
      // leaves a 24.8 source position with a fraction for the sampling below.
      const int32_t sx = ((x * Q16(am[0]) + y * Q16(am[1]) + Q16(v.first)) >> 8) + ((Q8(rp_inv[1]) * p) >> 8);
      const int32_t sy = ((x * Q16(am[2]) + y * Q16(am[3]) + Q16(v.second)) >> 8) + ((Q8(rp_inv[3]) * p) >> 8);
      // The shift rounds down for negative positions too, so fractions stay in 0..255: sx = -64
      // gives ix = -1 and fx = 192.
      const int32_t ix = sx >> 8, iy = sy >> 8, fx = sx - 256 * ix, fy = sy - 256 * iy;
      // Sampling also reads the right and lower neighbours, so both must lie inside the source.
      if (ix < src.lLeft || ix + 1 >= src.lRight || iy < src.lTop || iy + 1 >= src.lBottom) continue;
      const uint8_t* r0 = src.pData + static_cast<ptrdiff_t>(iy - src.lTop) * src.lPitch + (ix - src.lLeft);
      const uint8_t* r1 = r0 + src.lPitch;
      // The four weights add up to 65536, which the shift by 16 takes out again.
      const int32_t value =
          ((256 - fx) * ((256 - fy) * r0[0] + fy * r1[0]) + fx * ((256 - fy) * r0[1] + fy * r1[1])) >> 16;
      row[x - box.left] = portiva::core::ClampToByte(value);
    }
  }
  // Rounds the left and top up and the right and bottom down, so the k by k blocks fit in the
  // enlarged mask. With k = 3, columns 7..20 become 3..6: three blocks, 9 of the 13 columns.
  auto ceil_div = [k](int32_t e) { return e >= 0 ? (e + k - 1) / k : -((-e) / k); };
  auto floor_div = [k](int32_t e) { return e >= 0 ? e / k : -((-e + k - 1) / k); };
  *out_rect = {ceil_div(box.left), ceil_div(box.top), floor_div(box.right), floor_div(box.bottom)};
  if (const int32_t r = qfmAreaMaskCreate(mem, out, out_rect); r != fm::kOk) return r;
  if (k == 1) {
    const int32_t rows = std::min(box.bottom - box.top, out->lBottom - out->lTop);
    // Copies whole rows, padding included, which relies on both masks having the same pitch.
    std::copy(bent.mask.pData, bent.mask.pData + static_cast<ptrdiff_t>(bent.mask.lPitch) * rows, out->pData);
    return fm::kOk;
  }
  qfmAreaMaskSet(out, 255);
  // One over the block's area in 16.16, with 32768 added for rounding. For k = 2, q is 16384, and
  // a block summing to 402 has mean 100.5 and is stored as 101.
  const int32_t q = 65536 / (k * k);
  for (int32_t j = 0; j < out->lBottom - out->lTop; ++j) {
    for (int32_t i = 0; i < out->lRight - out->lLeft; ++i) {
      int32_t sum = 0;
      for (int32_t yy = 0; yy < k; ++yy) {
        const uint8_t* r = bent.mask.pData + static_cast<ptrdiff_t>(j * k + yy) * bent.mask.lPitch + i * k;
        for (int32_t xx = 0; xx < k; ++xx) sum += r[xx];
      }
      out->pData[static_cast<ptrdiff_t>(j) * out->lPitch + i] =
          static_cast<uint8_t>(std::min((q * sum + 32768) >> 16, 255));
    }
  }
  return fm::kOk;
}

}  // namespace

extern "C" {

// Turns the three pairs into many by running a spline through each triple and pairing their points
// in order, then lets qfmDeformation bend the mask. On success pOut takes over the result's
// pixels.
int32_t _DeformMaskByThreePts_TPS(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6], const int32_t dst[6],
                                  qfmAreaMask* pOut, int32_t lFill) {
  if (!pSrc || !src || !dst || !pOut || !pSrc->pData) return fm::kNullArgument;
  int32_t shifted[6];
  // The image view starts at pixel (0, 0), so source points are made relative to the mask's
  // corner. Destination points stay in image coordinates, and so does the origin that comes back.
  for (int i = 0; i < 3; ++i)
    shifted[2 * i] = src[2 * i] - pSrc->lLeft, shifted[2 * i + 1] = src[2 * i + 1] - pSrc->lTop;
  ScopedCurve a(mem), b(mem);
  if (const int32_t r = CreateBSpline(mem, shifted, 3, &a.curve, 1); r != fm::kOk) return r;
  if (const int32_t r = CreateBSpline(mem, dst, 3, &b.curve, 1); r != fm::kOk) return r;
  // Control points are matched by index, so both curves need the same count; the longer one is
  // thinned to the shorter.
  const int32_t n = std::min(a.curve.lCount, b.curve.lCount);
  Thin(a.curve.lCount > n ? &a.curve : &b.curve, n);
  const QFM_IMAGE view = GrayView(pSrc->pData, pSrc->lPitch, pSrc->lRight - pSrc->lLeft, pSrc->lBottom - pSrc->lTop);
  ScopedImage result(mem);
  int32_t origin[2] = {0, 0};
  // Mode 0, the affine moving least squares, is what this warp has always used, whatever its name says.
  if (const int32_t r =
          qfmDeformation(mem, &view, &result.image, origin, a.curve.pPoints, b.curve.pPoints, n, lFill, 0);
      r != fm::kOk) {
    return r;
  }
  *pOut = {result.image.ppu8Plane[0],         result.image.pi32Pitch[0],         origin[0], origin[1],
           origin[0] + result.image.i32Width, origin[1] + result.image.i32Height};
  result.image.ppu8Plane[0] = nullptr;  // the mask owns the pixels now
  return fm::kOk;
}

int32_t qfmDeformMskByThreePts_BSplin(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6], const int32_t dst[6],
                                      qfmAreaMask* pOut, uint8_t u8Fill, qfmRect* pOutRect) {
  if (!pSrc || !src || !dst || !pOut || !pSrc->pData) return fm::kNullArgument;
  qfmRect scratch{};
  // Bend writes the rectangle without testing the pointer, so a caller who passes none gets a
  // local one.
  return Bend(mem, *pSrc, src, dst, pOut, u8Fill, pOutRect ? pOutRect : &scratch);
}

// Picks the warp: mode 6 deforms by points, mode 7 bends along splines, and other values go to the
// three-point warp, which sizes its own box here.
int32_t qfmCreateMaskByThreePts(hMemMgr mem, const qfmAreaMask* pSrc, const int32_t src[6], const int32_t dst[6],
                                qfmAreaMask* pOut, int32_t lMode, int32_t lFill) {
  if (!pSrc || !src || !dst || !pOut) return fm::kNullArgument;
  if (lMode == 6) return _DeformMaskByThreePts_TPS(mem, pSrc, src, dst, pOut, lFill);
  if (lMode == 7) return qfmDeformMskByThreePts_BSplin(mem, pSrc, src, dst, pOut, static_cast<uint8_t>(lFill), nullptr);
  const qfmRect in{pSrc->lLeft, pSrc->lTop, pSrc->lRight, pSrc->lBottom};
  qfmRect box{};
  qfmDeformRectByThreePts(&box, &in, src, dst);
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  // Tested before anything is allocated. Success with an empty mask is a possible outcome, so
  // callers must look at pOut's data as well as the code.
  if (box.left >= box.right || box.top >= box.bottom) {
    *pOut = {};  // a box wholly left of or above the image
    return fm::kOk;
  }
  if (const int32_t r = qfmAreaMaskCreate(mem, pOut, &box); r != fm::kOk) return r;
  // Has to precede the warp; filling afterwards would wipe what it drew.
  qfmAreaMaskSet(pOut, lFill);
  return qfmDeformMaskByThreePts(mem, pSrc, src, dst, pOut, nullptr, lMode);
}

// Cuts the template in two at the mouth corners, bends each half on its own, and unites them by
// the brighter pixel. Dark areas that a flood from outside cannot reach are then raised to the lip
// mask built from the same template.
int32_t qfmCreateLipMaskNew(hMemMgr mem, int32_t pts[12], qfmAreaMask* pOut, const qfmTemplate* pTpl) {
  if (!pts || !pOut) return fm::kNullArgument;
  if (!pTpl || pTpl->stImage.u32Format == 0 || !pTpl->pKeyPts) return fm::kNoTemplate;
  if (pTpl->lKeyPtNum != kLipPoints) return fm::kBadOutline;
  if (pTpl->stImage.u32Format != QFM_INTERIOR_GRAY1 || !pTpl->stImage.ppu8Plane[0]) return fm::kBadTemplateFormat;
  int32_t t[12];
  fm::ReadPoints(pTpl->pKeyPts, kLipPoints, t);
  uint8_t* plane = pTpl->stImage.ppu8Plane[0];
  const int32_t pitch = pTpl->stImage.pi32Pitch[0], w = pTpl->stImage.i32Width, h = pTpl->stImage.i32Height;
  // The split row stays inside the template, so both halves are real rows of it.
  const int32_t m = std::clamp(std::max(t[1], t[5]), 0, std::max(h - 1, 0));
  // The upper half runs five rows past the split, so the halves overlap. With m = 40 and 100 rows,
  // the upper half is rows 0..44 and the lower 40..99.
  const int32_t upper_rows = std::min(m + 5, h);
  const QFM_IMAGE upper_view = GrayView(plane, pitch, w, upper_rows);
  const QFM_IMAGE lower_view = GrayView(plane + static_cast<ptrdiff_t>(m) * pitch, pitch, w, h - m);
  // Points 0 and 2 go into both halves, which ties them together at the corners; 1 and 4 steer the
  // upper half, 5 and 3 the lower.
  const int32_t upper_src[8] = {t[0], t[1], t[2], t[3], t[4], t[5], t[8], t[9]};
  const int32_t upper_dst[8] = {pts[0], pts[1], pts[2], pts[3], pts[4], pts[5], pts[8], pts[9]};
  // The lower view begins at row m, so its source points lose m in y; the destination points need
  // no such shift.
  const int32_t lower_src[8] = {t[0], t[1] - m, t[10], t[11] - m, t[4], t[5] - m, t[6], t[7] - m};
  const int32_t lower_dst[8] = {pts[0], pts[1], pts[10], pts[11], pts[4], pts[5], pts[6], pts[7]};
  ScopedImage upper(mem), lower(mem);
  int32_t uo[2] = {0, 0}, lo[2] = {0, 0};
  // Mode 2 is the rigid map, with fill 0 around each bent half so that the outside counts as dark.
  if (const int32_t r = qfmDeformation(mem, &upper_view, &upper.image, uo, upper_src, upper_dst, 4, 0, 2);
      r != fm::kOk) {
    return r;
  }
  if (const int32_t r = qfmDeformation(mem, &lower_view, &lower.image, lo, lower_src, lower_dst, 4, 0, 2);
      r != fm::kOk) {
    return r;
  }
  ScopedAreaMask lips(mem);
  int32_t lip_pts[12];
  // The builder is given a copy, so pts stays as the caller passed it.
  std::copy(pts, pts + 12, lip_pts);
  if (const int32_t r = fm::CreateLipMaskByTemplate(mem, lip_pts, &lips.mask, {plane, pitch, w, h}, t, 0);
      r != fm::kOk) {
    return r;
  }
  // These headers borrow the bent images' pixels; upper and lower must stay alive as long as they
  // are used.
  const qfmAreaMask up{upper.image.ppu8Plane[0],     upper.image.pi32Pitch[0],     uo[0], uo[1],
                       uo[0] + upper.image.i32Width, uo[1] + upper.image.i32Height};
  const qfmAreaMask down{lower.image.ppu8Plane[0],     lower.image.pi32Pitch[0],     lo[0], lo[1],
                         lo[0] + lower.image.i32Width, lo[1] + lower.image.i32Height};
  const qfmRect ub{up.lLeft, up.lTop, up.lRight, up.lBottom}, db{down.lLeft, down.lTop, down.lRight, down.lBottom};
  qfmRect box{};
  qfmRectUnion(&box, &ub, &db);
  ScopedAreaMask united(mem), dark(mem);
  if (const int32_t r = united.Create(box); r != fm::kOk) return r;
  qfmAreaMaskSet(&united.mask, 0);
  qfmAreaMaskCpy(&up, &united.mask);
  qfmRect common{};
  qfmRectIntersect(&common, &box, &db);
  // Takes image coordinates and does no bounds check, so loops must stay within the intersection
  // of the masks they touch.
  auto at = [](const qfmAreaMask& a, int32_t x, int32_t y) -> uint8_t& {
    return a.pData[static_cast<ptrdiff_t>(y - a.lTop) * a.lPitch + (x - a.lLeft)];
  };
  for (int32_t y = common.top; y < common.bottom; ++y) {
    for (int32_t x = common.left; x < common.right; ++x)
      at(united.mask, x, y) = std::max(at(united.mask, x, y), at(down, x, y));
  }
  if (const int32_t r = dark.Create(box); r != fm::kOk) return r;
  // The flood overwrites its mask, while the patching below still needs the original values; hence
  // a second copy.
  qfmAreaMaskCpy(&united.mask, &dark.mask);
  int32_t sx = 0, sy = 0;
  bool found = false;
  // The first zero pixel in row order serves as the flood's starting point. If there is none, the
  // start stays at the top left corner.
  for (int32_t y = box.top; y < box.bottom && !found; ++y) {
    for (int32_t x = box.left; x < box.right && !found; ++x) {
      if (at(united.mask, x, y) == 0) sx = x - box.left, sy = y - box.top, found = true;
    }
  }
  qfmMask flood{};
  // flood is a view of dark's pixels, so the fill and the threshold loop below show up in
  // dark.mask.
  qfmAreaMask2Mask(&flood, &dark.mask);
  if (fm::SpanFill(mem, flood, flood, nullptr, sx, sy, qfmfunIsLess, kOutsideFill, nullptr, 255).code != fm::kOk) {
    return fm::kOutOfMemory;
  }
  for (int32_t y = 0; y < flood.lHeight; ++y) {
    uint8_t* row = flood.pData + static_cast<ptrdiff_t>(y) * flood.lPitch;
    // The flooded outside is 255 by now and drops out with the bright lips. An enclosed pixel of
    // 20 becomes 255, a lip pixel of 200 becomes 0.
    for (int32_t x = 0; x < flood.lWidth; ++x) row[x] = row[x] < kDarkLeft ? 255 : 0;
  }
  // The lip builder can succeed without producing a mask; the united halves then stand unpatched.
  if (lips.mask.pData) {
    const qfmRect lb{lips.mask.lLeft, lips.mask.lTop, lips.mask.lRight, lips.mask.lBottom};
    qfmRectIntersect(&common, &box, &lb);
    for (int32_t y = common.top; y < common.bottom; ++y) {
      for (int32_t x = common.left; x < common.right; ++x) {
        const uint8_t lip = at(lips.mask, x, y);
        // Patching can only brighten, and just inside the marked dark areas, so the bent lips
        // themselves are left alone.
        if (at(dark.mask, x, y) != 0 && at(united.mask, x, y) < lip) at(united.mask, x, y) = lip;
      }
    }
  }
  *pOut = united.mask;
  // Clearing the header hands the pixels to pOut; otherwise the scope's end would release them.
  united.mask = {};
  return fm::kOk;
}

}  // extern "C"
