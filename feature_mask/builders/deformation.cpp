// Point-driven deformation: a whole image bent so that source control points land on destination ones, by moving
// least squares (affine, similarity, rigid) with inverse-squared-distance weights, or by a thin-plate spline.
#include <algorithm>
#include <cmath>

#include "core/saturate.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using portiva::Pooled;
using portiva::core::SaturateCast;

namespace {

// Floor for the divisors in this warp: weight sums, determinants and squared lengths. A weight is
// one over a squared distance, so a single control point 1000 pixels away already weighs just
// 1e-6.
constexpr double kTiny = 1e-6;
constexpr int32_t kMaxTpsPairs = 253;  // the system's order n + 3 stays within the matrix inverse's 256

struct Vec {
  double x, y;
};

// Inverse squared distance, which has no finite value on the control point itself; 0 is returned
// there and the point drops out. DeformMls therefore handles pixels on destination points
// separately.
double MlsWeight(int32_t vx, int32_t vy, int32_t px, int32_t py) {
  const int32_t dx = vx - px, dy = vy - py;
  const int32_t d = dx * dx + dy * dy;
  return d == 0 ? 0.0 : 1.0 / d;
}

Vec Centroid(const int32_t* pts, const double* w, int32_t n) {
  double sw = 0, sx = 0, sy = 0;
  for (int32_t i = 0; i < n; ++i) {
    sw += w[i];
    sx += w[i] * pts[2 * i];
    sy += w[i] * pts[2 * i + 1];
  }
  // Without usable weight the centre is put at the origin instead of dividing by almost nothing.
  if (n < 1 || sw < kTiny) return {0, 0};
  return {sx / sw, sy / sw};
}

// The moving-least-squares image of v: the weights from `from`, the answer in the frame of `to`.
class Mls {
 public:
  // Borrows the point lists and the three scratch arrays, each needing room for n entries. Map
  // overwrites the scratch although it is const, so objects sharing it must not run at the same
  // time.
  Mls(const int32_t* from, const int32_t* to, int32_t n, int32_t mode, double* w, Vec* ph, Vec* qh)
      : from_(from), to_(to), n_(n), mode_(mode), w_(w), ph_(ph), qh_(qh) {}

  // Weights the pairs by nearness to v, centres both point sets on their weighted means, and
  // applies to v's offset the linear map that best carries one set onto the other. Mode 0 allows
  // any affine map, 1 rotation with uniform scale, 2 rotation alone; the result is added to the
  // target centre.
  Vec Map(int32_t vx, int32_t vy) const {
    for (int32_t i = 0; i < n_; ++i) w_[i] = MlsWeight(vx, vy, from_[2 * i], from_[2 * i + 1]);
    const Vec ps = Centroid(from_, w_, n_), qs = Centroid(to_, w_, n_);
    if (n_ < 1) return qs;
    for (int32_t i = 0; i < n_; ++i) {
      ph_[i] = {from_[2 * i] - ps.x, from_[2 * i + 1] - ps.y};
      qh_[i] = {to_[2 * i] - qs.x, to_[2 * i + 1] - qs.y};
    }
    const Vec d{vx - ps.x, vy - ps.y};
    Vec f{0, 0};
    if (mode_ == 0) {
      // The weighted second moments of the centred source points; their inverse turns the sum
      // below into the least-squares affine map.
      double s00 = 0, s01 = 0, s11 = 0;
      for (int32_t i = 0; i < n_; ++i) {
        s00 += w_[i] * ph_[i].x * ph_[i].x;
        s01 += w_[i] * ph_[i].x * ph_[i].y;
        s11 += w_[i] * ph_[i].y * ph_[i].y;
      }
      const double det = s00 * s11 - s01 * s01;
      double m00 = s00, m01 = s01, m10 = s01, m11 = s11;
      if (std::fabs(det) >= kTiny) m00 = s11 / det, m01 = -s01 / det, m10 = -s01 / det, m11 = s00 / det;
      // The offset times the inverse matrix is the same for each pair, so it is worked out once
      // before the loop.
      const double ax = d.x * m00 + d.y * m10, ay = d.x * m01 + d.y * m11;
      for (int32_t i = 0; i < n_; ++i) {
        const double k = w_[i] * (ax * ph_[i].x + ay * ph_[i].y);
        f.x += k * qh_[i].x;
        f.y += k * qh_[i].y;
      }
    } else if (mode_ == 1 || mode_ == 2) {
      double mu = 0;
      for (int32_t i = 0; i < n_; ++i) mu += w_[i] * (ph_[i].x * ph_[i].x + ph_[i].y * ph_[i].y);
      // A single pair, or pairs whose points coincide, has no spread to take a rotation from, so
      // the target centre is the answer.
      if (mu <= kTiny) return qs;
      for (int32_t i = 0; i < n_; ++i) {
        // dot and cross hold the turn from the source point to v's offset, which is then applied
        // to the target point. With one term of weight 1, source (1, 0), target (0, 1) and offset
        // (2, 0), dot is 2, cross is 0 and f is (0, 2): the same quarter turn.
        const double dot = ph_[i].x * d.x + ph_[i].y * d.y;
        const double cross = ph_[i].y * d.x - ph_[i].x * d.y;
        f.x += w_[i] * (qh_[i].x * dot + qh_[i].y * cross);
        f.y += w_[i] * (-qh_[i].x * cross + qh_[i].y * dot);
      }
      // Dividing by the spread gives the scale that fits best. Mode 2 skips this because its
      // length is set afterwards.
      if (mode_ == 1) f = {f.x / mu, f.y / mu};
    } else {
      return qs;
    }
    // Happens when v lies at the source centre. Returning here also keeps the division for mode 2
    // away from zero.
    if (std::fabs(f.x) < kTiny && std::fabs(f.y) < kTiny) return qs;
    if (mode_ == 2) {
      // Ratio of squared lengths; its root stretches f to the length of v's offset, so distance
      // from the centre is kept and no scaling enters.
      const auto ratio = static_cast<float>((d.x * d.x + d.y * d.y) / (f.x * f.x + f.y * f.y));
      const double k = qfmFSQRT(ratio);
      return {qs.x + f.x * k, qs.y + f.y * k};
    }
    return {qs.x + f.x, qs.y + f.y};
  }

 private:
  const int32_t* from_;
  const int32_t* to_;
  int32_t n_;
  int32_t mode_;
  double* w_;
  Vec* ph_;
  Vec* qh_;
};

// Covers the packed single-plane layouts that Resample can read. 0 marks any other format, and
// both warps turn it into kUnsupportedFormat.
int32_t BytesPerPixel(uint32_t format) {
  if (format == QFM_INTERIOR_GRAY1) return 1;
  if (format == QFM_INTERIOR_BGR || format == 0x600013) return 3;
  return 0;
}

// Bilinear resampling of source position (x, y) into result pixel (col, row); false outside the inner source.
bool Resample(const QFM_IMAGE& src, double x, double y, const QFM_IMAGE& out, int32_t col, int32_t row) {
  const int32_t ix = SaturateCast<int32_t>(x), iy = SaturateCast<int32_t>(y);
  // Reading needs the neighbours at ix + 1 and iy + 1. The strict lower bounds also exclude column
  // 0 and row 0; a pixel refused here keeps the fill.
  if (!(0 < ix && ix + 1 < src.i32Width && 0 < iy && iy + 1 < src.i32Height)) return false;
  const int32_t bpp = BytesPerPixel(src.u32Format);
  // The fractions weight the four neighbours: x = 2.25 takes 0.75 of column 2 and 0.25 of column
  // 3.
  const double fx = x - ix, fy = y - iy;
  const uint8_t* r0 = src.ppu8Plane[0] + static_cast<ptrdiff_t>(iy) * src.pi32Pitch[0] + bpp * ix;
  const uint8_t* r1 = r0 + src.pi32Pitch[0];
  uint8_t* o = out.ppu8Plane[0] + static_cast<ptrdiff_t>(row) * out.pi32Pitch[0] + bpp * col;
  for (int32_t c = 0; c < bpp; ++c) {
    const double v =
        (1 - fx) * (1 - fy) * r0[c] + fx * (1 - fy) * r0[c + bpp] + (1 - fx) * fy * r1[c] + fx * fy * r1[c + bpp];
    o[c] = static_cast<uint8_t>(SaturateCast<uint32_t>(v));
  }
  return true;
}

// Creates the result over [x0, x1) x [y0, y1), filled; the caller releases it on a later failure.
int32_t CreateResult(hMemMgr mem, const QFM_IMAGE& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fill,
                     QFM_IMAGE* out, int32_t* origin) {
  if (const int32_t r = qfmImgCreate(mem, out, src.u32Format, x1 - x0, y1 - y0); r != fm::kOk) return r;
  qfmImgSet(out, fill);
  // The origin is where the result's pixel (0, 0) lies in destination coordinates. Later loops add
  // it to go from result pixels to destination positions.
  origin[0] = x0;
  origin[1] = y0;
  return fm::kOk;
}

// Maps the source's border forward to size the result, then maps each result pixel back to the
// source. The backward pass is the same method with the point lists swapped, not an exact inverse
// of the forward one.
int32_t DeformMls(hMemMgr mem, const QFM_IMAGE& src, QFM_IMAGE* out, int32_t* origin, const int32_t* p,
                  const int32_t* q, int32_t n, int32_t fill, int32_t mode) {
  // At least one entry is requested, so having no pairs does not lead to an empty allocation.
  const auto count = static_cast<size_t>(std::max(n, 1));
  auto w = Pooled<double[]>::Make(mem, count);
  auto ph = Pooled<Vec[]>::Make(mem, count);
  auto qh = Pooled<Vec[]>::Make(mem, count);
  if (!w || !ph || !qh) return fm::kOutOfMemory;
  const int32_t W = src.i32Width, H = src.i32Height;
  const Mls forward(p, q, n, mode, w.get(), ph.get(), qh.get());
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  auto extend = [&](int32_t x, int32_t y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  };
  auto border = [&](int32_t x, int32_t y) {
    const Vec v = forward.Map(x, y);
    extend(SaturateCast<int32_t>(v.x), SaturateCast<int32_t>(v.y));
  };
  border(0, 0);
  for (int32_t y = 1; y < H; ++y) border(0, y);
  for (int32_t y = 0; y < H; ++y) border(W - 1, y);
  for (int32_t x = 1; x < W; ++x) border(x, 0);
  for (int32_t x = 0; x < W; ++x) border(x, H - 1);
  // The destination points join the box because they are used below as indexes into done without a
  // bounds check.
  for (int32_t i = 0; i < n; ++i) extend(q[2 * i], q[2 * i + 1]);
  // One pixel of margin on each side, with exclusive right and bottom. For x from 10 to 20 the
  // origin is 9 and the width 12, so a point at 20 falls in column 11, the last one.
  if (const int32_t r = CreateResult(mem, src, x0 - 1, y0 - 1, x1 + 1, y1 + 1, fill, out, origin); r != fm::kOk) {
    return r;
  }
  const int32_t bpp = BytesPerPixel(src.u32Format);
  if (bpp == 0) return fm::kUnsupportedFormat;
  const int32_t ow = out->i32Width, oh = out->i32Height;
  auto done = Pooled<uint8_t[]>::Make(mem, fm::BlockCount(ow, oh));
  if (!done) return fm::kOutOfMemory;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t cx = q[2 * i] - origin[0], cy = q[2 * i + 1] - origin[1];
    // On a destination point the inverse map would give that pair no weight, so the pixel is
    // marked done and gets its source pixel directly. A pair whose source lies outside the image
    // leaves the fill there.
    done[static_cast<size_t>(cy) * ow + cx] = 1;
    if (p[2 * i] < 0 || p[2 * i + 1] < 0 || p[2 * i] >= W || p[2 * i + 1] >= H) continue;
    const uint8_t* s = src.ppu8Plane[0] + static_cast<ptrdiff_t>(p[2 * i + 1]) * src.pi32Pitch[0] + bpp * p[2 * i];
    std::copy(s, s + bpp, out->ppu8Plane[0] + static_cast<ptrdiff_t>(cy) * out->pi32Pitch[0] + bpp * cx);
  }
  // Reuses the forward map's scratch, which is free because the box is finished.
  const Mls inverse(q, p, n, mode, w.get(), ph.get(), qh.get());
  for (int32_t row = 0; row < oh; ++row) {
    for (int32_t col = 0; col < ow; ++col) {
      if (done[static_cast<size_t>(row) * ow + col]) continue;
      const Vec v = inverse.Map(col + origin[0], row + origin[1]);
      Resample(src, v.x, v.y, *out, col, row);
    }
  }
  return fm::kOk;
}

// Takes the squared distance d and returns d * log d. Both d = 0, where the logarithm has no
// value, and d = 1, where it is zero, give 0.
float TpsKernel(int32_t d) { return d < 2 ? 0.0f : static_cast<float>(d) * qfmLLOG(d); }

// Solves the thin-plate system through `from` with right-hand sides `to`; k holds n + 3 pairs.
int32_t SolveTps(hMemMgr mem, const int32_t* from, const int32_t* to, int32_t n, Vec* k) {
  const int32_t order = n + 3;
  // A square system: n rows for the pairs and three for the affine part.
  auto l = Pooled<float[]>::Make(mem, static_cast<size_t>(order) * order);
  if (!l) return fm::kOutOfMemory;
  auto at = [&](int32_t i, int32_t j) -> float& { return l[static_cast<size_t>(i) * order + j]; };
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      const int32_t dx = from[2 * i] - from[2 * j], dy = from[2 * i + 1] - from[2 * j + 1];
      at(i, j) = i == j ? 0.0f : TpsKernel(dx * dx + dy * dy);
    }
    // The borders hold 1, x and y of each point, which keeps the kernel weights from taking over
    // the affine part. The 3 by 3 corner where they meet is not written here, and the system needs
    // zeros in it.
    at(n, i) = at(i, n) = 1.0f;
    at(n + 1, i) = at(i, n + 1) = static_cast<float>(from[2 * i]);
    at(n + 2, i) = at(i, n + 2) = static_cast<float>(from[2 * i + 1]);
  }
  // Inverted in place; from here on l holds the inverse.
  qfmMatrixInverse(l.get(), l.get(), order);
  for (int32_t i = 0; i < order; ++i) {
    Vec sum{0, 0};
    // The right-hand side is zero in its last three rows, so summing over the first n columns is
    // enough. Entries 0..n-1 of k become kernel weights, n the constant, n + 1 and n + 2 the
    // factors of x and y.
    for (int32_t j = 0; j < n; ++j) {
      sum.x += static_cast<double>(at(i, j)) * to[2 * j];
      sum.y += static_cast<double>(at(i, j)) * to[2 * j + 1];
    }
    k[i] = sum;
  }
  return fm::kOk;
}

// The forward map, which only places the result, takes its affine part narrowed to f32; the inverse map, which
// finds every result pixel's source position, takes it in f64.
enum class AffinePart { kNarrowed, kWide };

// Evaluates the affine part plus one kernel term per control point. k must come from SolveTps with
// this same point list, because each weight belongs to the point at its index.
Vec TpsMap(const Vec* k, const int32_t* from, int32_t n, int32_t vx, int32_t vy, AffinePart affine) {
  Vec v{};
  if (affine == AffinePart::kNarrowed) {
    const auto fx = static_cast<float>(vx), fy = static_cast<float>(vy);
    v = {static_cast<float>(k[n].x) + static_cast<float>(k[n + 1].x) * fx + static_cast<float>(k[n + 2].x) * fy,
         static_cast<float>(k[n].y) + static_cast<float>(k[n + 1].y) * fx + static_cast<float>(k[n + 2].y) * fy};
  } else {
    v = {k[n].x + k[n + 1].x * vx + k[n + 2].x * vy, k[n].y + k[n + 1].y * vx + k[n + 2].y * vy};
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t dx = vx - from[2 * i], dy = vy - from[2 * i + 1];
    const double u = TpsKernel(dx * dx + dy * dy);
    v.x += k[i].x * u;
    v.y += k[i].y * u;
  }
  return v;
}

int32_t RoundAway(double v) { return SaturateCast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

// Solves the spline twice: from source to destination to find the box, then from destination to
// source to fetch pixels. Control points need no special treatment as in DeformMls, because the
// kernel is finite at distance 0.
int32_t DeformTps(hMemMgr mem, const QFM_IMAGE& src, QFM_IMAGE* out, int32_t* origin, const int32_t* p,
                  const int32_t* q, int32_t n, int32_t fill) {
  // Refused before any allocation, so pOut is untouched.
  if (n > kMaxTpsPairs) return fm::kBadMode;
  auto k = Pooled<Vec[]>::Make(mem, static_cast<size_t>(n) + 3);
  if (!k) return fm::kOutOfMemory;
  if (const int32_t r = SolveTps(mem, p, q, n, k.get()); r != fm::kOk) return r;
  const int32_t W = src.i32Width, H = src.i32Height;
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  auto border = [&](int32_t x, int32_t y) {
    const Vec v = TpsMap(k.get(), p, n, x, y, AffinePart::kNarrowed);
    const int32_t rx = RoundAway(v.x), ry = RoundAway(v.y);
    x0 = std::min(x0, rx), y0 = std::min(y0, ry), x1 = std::max(x1, rx), y1 = std::max(y1, ry);
  };
  border(0, 0);
  for (int32_t x = 0; x < W; ++x) border(x, 0), border(x, H - 1);
  for (int32_t y = 1; y < H; ++y) border(0, y), border(W - 1, y);
  // The box has no margin here, unlike DeformMls, and its right and bottom are exclusive.
  if (const int32_t r = CreateResult(mem, src, x0, y0, x1, y1, fill, out, origin); r != fm::kOk) return r;
  if (BytesPerPixel(src.u32Format) == 0) return fm::kUnsupportedFormat;
  // Overwrites the forward solution in k, so this has to wait until the border has been mapped.
  if (const int32_t r = SolveTps(mem, q, p, n, k.get()); r != fm::kOk) return r;
  for (int32_t row = 0; row < out->i32Height; ++row) {
    for (int32_t col = 0; col < out->i32Width; ++col) {
      const Vec v = TpsMap(k.get(), q, n, col + origin[0], row + origin[1], AffinePart::kWide);
      Resample(src, v.x, v.y, *out, col, row);
    }
  }
  return fm::kOk;
}

}  // namespace

// Modes 0, 1 and 2 are the affine, similarity and rigid least-squares warps, 3 the thin-plate
// spline. pOut must arrive with a null plane: after an out-of-memory code any plane found there is
// released, even if it was present before the call. Other failures can leave a created image for
// the caller to release.
extern "C" int32_t qfmDeformation(hMemMgr mem, const QFM_IMAGE* pSrc, QFM_IMAGE* pOut, int32_t* pOrigin,
                                  const int32_t* pSrcPts, const int32_t* pDstPts, int32_t n, int32_t lFill,
                                  int32_t lMode) {
  if (!pSrc || !pOut || !pOrigin || (n > 0 && (!pSrcPts || !pDstPts))) return fm::kNullArgument;
  // The unsigned comparison catches negative modes as well. An unknown mode reports success and
  // leaves pOut and pOrigin untouched.
  if (static_cast<uint32_t>(lMode) > 3) return fm::kOk;
  n = std::max(n, 0);
  const int32_t r = lMode == 3 ? DeformTps(mem, *pSrc, pOut, pOrigin, pSrcPts, pDstPts, n, lFill)
                               : DeformMls(mem, *pSrc, pOut, pOrigin, pSrcPts, pDstPts, n, lFill, lMode);
  // A result made before a later step ran out of memory is not handed to a caller who sees only the code.
  if (r == fm::kOutOfMemory && pOut->ppu8Plane[0]) qfmImgRelease(mem, pOut);
  return r;
}
