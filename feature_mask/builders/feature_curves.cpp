// Feature curves: eyebrows as one spline piece, eyes and four-point lips as two pieces joined into a closed curve,
// seven-point lips as three pieces laid end to end.
#include <algorithm>

#include "feature_mask/builders/scoped_mask.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using fm::ScopedCurve;
using portiva::Pooled;

namespace {

// Turns key points of eyebrows, eyes and lips into curves of x,y pairs, where lCount counts pairs
// and the buffers hold twice as many values. Piece gathers up to four key points by index and
// passes them to CreateBSpline. ClosedTwoPieces and ThreePieces keep their pieces in scoped
// curves, copy them into one pooled block, and hand that block to the output curve once it is
// complete.
int32_t Piece(hMemMgr mem, const int32_t* k, std::initializer_list<int> order, int32_t scale, qfmCurve* out) {
  int32_t pts[8];
  int32_t n = 0;
  for (const int i : order) {
    pts[2 * n] = k[2 * i];
    pts[2 * n + 1] = k[2 * i + 1];
    ++n;
  }
  return CreateBSpline(mem, pts, n, out, scale);
}

// Where two pieces meet: the mean of their end points, rounded up. In 64 bits, since a spline through far-apart key
// points may swing to the ends of the int32 range.
int32_t Joint(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b + 1) >> 1); }

// Two pieces K0-K1-K2 and K2-K3-K0 joined at both corners into one closed curve.
int32_t ClosedTwoPieces(hMemMgr mem, const int32_t* k, int32_t scale, qfmCurve* out, int32_t* upper_count) {
  ScopedCurve upper(mem), lower(mem);
  if (const int32_t r = Piece(mem, k, {0, 1, 2}, scale, &upper.curve); r != fm::kOk) return r;
  // Written before the lower piece is built, so it is set even if that piece then fails.
  if (upper_count) *upper_count = upper.curve.lCount;
  if (const int32_t r = Piece(mem, k, {2, 3, 0}, scale, &lower.curve); r != fm::kOk) return r;
  const int32_t nu = upper.curve.lCount, nl = lower.curve.lCount;
  // The upper piece is kept whole, the lower one gives its inner points, and one more point
  // repeats the start. With 10 and 8 points that is 10 + 6 + 1 = 17.
  const int32_t total = nu + nl - 1;
  auto points = Pooled<int32_t[]>::MakeForOverwrite(mem, 2 * static_cast<size_t>(total));
  if (!points) {
    *out = {};
    return fm::kOutOfMemory;
  }
  const int32_t* u = upper.curve.pPoints;
  const int32_t* l = lower.curve.pPoints;
  std::copy(u, u + 2 * nu, points.get());
  std::copy(l + 2, l + 2 * (nl - 1), points.get() + 2 * nu);
  int32_t* p = points.get();
  // Both pieces end near K0 but need not agree there; ends at 10 and 13 meet at 12. Writing the
  // same point first and last closes the curve exactly.
  const int32_t start[2] = {Joint(u[0], l[2 * nl - 2]), Joint(u[1], l[2 * nl - 1])};
  p[0] = p[2 * total - 2] = start[0];
  p[1] = p[2 * total - 1] = start[1];
  // The second corner replaces the last upper point, at index nu - 1, and the lower piece's first
  // point was not copied.
  p[2 * (nu - 1)] = Joint(u[2 * nu - 2], l[0]);
  p[2 * (nu - 1) + 1] = Joint(u[2 * nu - 1], l[1]);
  *out = {points.release(), total};
  return fm::kOk;
}

int32_t ThreePieces(hMemMgr mem, const int32_t* k, int32_t scale, qfmCurve* out) {
  ScopedCurve a(mem), b(mem), c(mem);
  if (const int32_t r = Piece(mem, k, {0, 1, 2}, scale, &a.curve); r != fm::kOk) return r;
  if (const int32_t r = Piece(mem, k, {2, 3, 4}, scale, &b.curve); r != fm::kOk) return r;
  if (const int32_t r = Piece(mem, k, {4, 5, 6, 0}, scale, &c.curve); r != fm::kOk) return r;
  // Released only after all three pieces succeed, so a failed spline leaves the old curve in
  // place, while a failed allocation below leaves it released.
  qfmReleaseCurve(mem, out);
  // Nothing is dropped at the seams: pieces of 5, 5 and 7 points give 17, and both pieces' end
  // points stay at each seam.
  const int32_t total = a.curve.lCount + b.curve.lCount + c.curve.lCount;
  auto points = Pooled<int32_t[]>::MakeForOverwrite(mem, 2 * static_cast<size_t>(total));
  if (!points) return fm::kOutOfMemory;
  int32_t* p = points.get();
  for (const qfmCurve* piece : {&a.curve, &b.curve, &c.curve}) {
    p = std::copy(piece->pPoints, piece->pPoints + 2 * piece->lCount, p);
  }
  *out = {points.release(), total};
  return fm::kOk;
}

}  // namespace

extern "C" {

int32_t qfmCreateEyebrowCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut) {
  if (!pKeyPts || !pOut) return fm::kNullArgument;
  if (n != 3) return fm::kBadOutline;
  return CreateBSpline(mem, pKeyPts, 3, pOut, 1);
}

int32_t qfmCreateEyeCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut, int32_t* plUpperCount) {
  if (!pKeyPts || !pOut) return fm::kNullArgument;
  if (n != 4) return fm::kBadOutline;
  return ClosedTwoPieces(mem, pKeyPts, 1, pOut, plUpperCount);
}

// With four points the old curve is released before building, so pOut must hold a valid or empty
// curve on entry. Counts other than 4 and 7 return kOk and leave pOut untouched.
int32_t qfmCreateOuterLipCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut, int32_t lScale) {
  if (!pKeyPts || !pOut) return fm::kNullArgument;
  if (n == 4) {
    qfmReleaseCurve(mem, pOut);
    return ClosedTwoPieces(mem, pKeyPts, lScale, pOut, nullptr);
  }
  return n == 7 ? ThreePieces(mem, pKeyPts, lScale, pOut) : fm::kOk;
}

int32_t qfmCreateInnerLipCurve(hMemMgr mem, const int32_t* pKeyPts, int32_t n, qfmCurve* pOut, int32_t lScale) {
  if (!pKeyPts || !pOut) return fm::kNullArgument;
  if (n == 4) return ClosedTwoPieces(mem, pKeyPts, lScale, pOut, nullptr);
  return n == 7 ? ThreePieces(mem, pKeyPts, lScale, pOut) : fm::kOk;
}

}  // extern "C"
