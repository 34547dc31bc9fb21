// The expression warp of smile define and cheek lift: point pairs and line pairs drag the picture with an
// inverse-distance weighting, anchored at the region's borders and fading out far from every pair. The sum over
// the pairs is evaluated at every second column of every second row; the pixels between take averaged positions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/expression/expression_warp.h"
#include "reshape/geometry/q15.h"
#include "reshape/interface/offscreen_view.h"
#include "reshape/sampling.h"

// Coordinates are whole pixels shifted left by 15, so they must stay below 65536 to fit 32 bits.
// The shifts stay in whole pixels because Divide brings the weighted mean to Q15 at the end.
struct __tag_KLV_POINT_PAIR_AA {
  int32_t sx, sy;          // source point, Q15
  int32_t dx, dy;          // destination point, Q15
  int32_t move_x, move_y;  // source minus destination, whole pixels
  __tag_KLV_POINT_PAIR_AA* next;
};

// A pixel is measured against the destination line, as a fraction along it and a distance off it,
// and the same two numbers are then laid out from the source line.
struct __tag_KLV_LINE_PAIR_AA {
  int32_t x0, y0, x1, y1;        // source line, Q15
  int32_t x2, y2, x3, y3;        // destination line, Q15
  int32_t along_x, along_y;      // destination direction over its squared length
  int32_t normal_bx, normal_by;  // destination unit normal, Q15
  int32_t normal_ax, normal_ay;  // source unit normal, Q15
  int32_t span_x, span_y;        // source direction, whole pixels
  __tag_KLV_LINE_PAIR_AA* next;
};

namespace portiva::reshape {
namespace {

// Weight that carries no shift, so it draws each pixel towards its own place. It equals roughly
// one pair 128 pixels away, whose table weight is 2048, and it keeps the divisor above zero when
// no pair is near.
constexpr int32_t kBaseWeight = 2052;

// weightTable[i]: the weight of a picture border at whole-pixel distance i, floor(2^25 / ((i + 0.5)^2 + 4)) - 513.
struct BorderWeights {
  int32_t w[256];
  constexpr BorderWeights() : w() {
    for (int i = 0; i < 256; ++i) {
      // (i + 0.5)^2 + 4 = (4 i^2 + 4 i + 17) / 4, so the quotient is exact in integers.
      const int64_t d = 4LL * i * i + 4LL * i + 17;
      // Taking off 513 brings the last entry, i = 255, to exactly 0, so the border's pull ends
      // without a step where the table ends.
      w[i] = static_cast<int32_t>((int64_t{1} << 27) / d) - 513;
    }
  }
};
constexpr BorderWeights kBorderWeights;

// inverseTable[i]: 2^18 / i rounded to nearest, with 853 and 948 as they were first shipped.
struct InverseWeights {
  int32_t w[1024];
  constexpr InverseWeights() : w() {
    // Doubling, adding one and halving rounds to nearest: for i = 9, 524288 / 9 = 58254, and 58255
    // / 2 = 29127. Entry 0 stays 0 and is not looked up.
    for (int i = 1; i < 1024; ++i) w[i] = static_cast<int32_t>(((int64_t{1} << 19) / i + 1) / 2);
    // Rounding would give 307 here and 277 for 948; tidying either one changes output pixels.
    w[853] = 308;
    w[948] = 276;
  }
};
constexpr InverseWeights kInverseWeights;

static_assert(kBorderWeights.w[0] == 7894647 && kBorderWeights.w[1] == 5368196 && kBorderWeights.w[255] == 0);
static_assert(kInverseWeights.w[8] == 32768 && kInverseWeights.w[9] == 29127 && kInverseWeights.w[1023] == 256);

// The range keeps the index within 8 to 1023, which covers distances from about 32 to 362 pixels.
// At 40 pixels s = 1604 * 32 = 51328, index 12, weight 21845. Nearer and farther pairs go through
// Inverse.
int32_t WeightOf(int32_t s) { return s >= 32768 && s <= 4194303 ? kInverseWeights.w[s >> 12] : Inverse(s); }

// Squared distance term: (d^2 + 4) * 32 from Q15 differences.
int32_t DistanceTerm(int32_t ex, int32_t ey) {
  // Dropping 5 bits first makes the squares come out times 32: 3 pixels is 98304, then 3072, and
  // 3072 * 3072 >> 15 = 288 = 9 * 32. The 128 added is 4 * 32 and keeps the term above zero on the
  // pair itself.
  const int64_t a = ex >> 5, b = ey >> 5;
  return static_cast<int32_t>(static_cast<uint32_t>((a * a) >> 15) + static_cast<uint32_t>((b * b) >> 15) + 128U);
}

// Owns both working lists and frees them on every way out, also when BuildLists stops halfway.
// Pass it by reference, since a copy would free the same nodes twice.
struct Lists {
  hMemMgr pool;
  KLV_POINT_PAIR_AA* points = nullptr;
  KLV_LINE_PAIR_AA* lines = nullptr;
  ~Lists() {
    klvDestroyPointPairAA(pool, &points);
    klvDestroyLinePairAA(pool, &lines);
  }
};

// False means out of memory, with the nodes made so far left in the lists for their destructor.
// The lists come out reversed, which does not matter because the sums over them are exact
// integers.
bool BuildLists(hMemMgr pool, const KLV_EXP_REGION& region, Lists* lists) {
  for (const KLV_POINT_PAIR* p = region.pPointPairs; p != nullptr; p = p->pNext) {
    auto aa = Pooled<KLV_POINT_PAIR_AA>::Make(pool);
    if (!aa) return false;
    aa->sx = p->x0 << 15, aa->sy = p->y0 << 15, aa->dx = p->x1 << 15, aa->dy = p->y1 << 15;
    aa->move_x = p->x0 - p->x1, aa->move_y = p->y0 - p->y1;
    aa->next = lists->points;
    lists->points = aa.release();
  }
  for (const KLV_LINE_PAIR* p = region.pLinePairs; p != nullptr; p = p->pNext) {
    auto aa = Pooled<KLV_LINE_PAIR_AA>::Make(pool);
    if (!aa) return false;
    aa->x0 = p->x0 << 15, aa->y0 = p->y0 << 15, aa->x1 = p->x1 << 15, aa->y1 = p->y1 << 15;
    aa->x2 = p->x2 << 15, aa->y2 = p->y2 << 15, aa->x3 = p->x3 << 15, aa->y3 = p->y3 << 15;
    aa->span_x = p->x1 - p->x0, aa->span_y = p->y1 - p->y0;
    const int32_t len_a = Length(aa->span_x << 15, aa->span_y << 15);
    // The direction turned by a quarter, (-y, x), over its length. Both lines turn the same way,
    // so a positive distance lies on the matching side of each.
    aa->normal_ax = Divide(-(aa->span_y << 15), len_a), aa->normal_ay = Divide(aa->span_x << 15, len_a);
    const int32_t bx = (p->x3 - p->x2) << 15, by = (p->y3 - p->y2) << 15;
    const int32_t len_b = Length(bx, by);
    aa->normal_bx = Divide(-by, len_b), aa->normal_by = Divide(bx, len_b);
    // With 3 bits dropped, q is the squared length times 512, which fits 31 bits for lines shorter
    // than 2048 pixels. For a horizontal line of 40 pixels q = 819200 and along_x = 13107; a pixel
    // 20 along then gets u = 13107 * 20 >> 4 = 16383, half of one in Q15.
    const int64_t sx = bx >> 3, sy = by >> 3;
    const auto q =
        static_cast<int32_t>(static_cast<uint32_t>((sx * sx) >> 15) + static_cast<uint32_t>((sy * sy) >> 15));
    aa->along_x = Divide(bx, q) >> 2, aa->along_y = Divide(by, q) >> 2;
    aa->next = lists->lines;
    lists->lines = aa.release();
  }
  return true;
}

struct SourcePos {
  int32_t x;
  int32_t y;
};

// Maps backwards: given a destination position, it answers the source position to read. With a
// single pair 40 pixels away that moves by 6, and no border within 255 pixels, the shift is 21845
// * 6 / (21845 + 2052), about 5.48 pixels.
SourcePos CalcSourcePos(const KLV_WARP& warp, const Lists& lists, int32_t X, int32_t Y) {
  int64_t W = 0, Sx = 0, Sy = 0;
  for (const KLV_POINT_PAIR_AA* p = lists.points; p != nullptr; p = p->next) {
    const int32_t w = WeightOf(DistanceTerm(X - p->dx, Y - p->dy));
    W += w, Sx += static_cast<int64_t>(w) * p->move_x, Sy += static_cast<int64_t>(w) * p->move_y;
  }
  for (const KLV_LINE_PAIR_AA* p = lists.lines; p != nullptr; p = p->next) {
    // px and py are whole pixels from the line's start, which leaves u and v in Q15: u runs from 0
    // to kOne along the line, and v is the signed distance from it.
    const int32_t px = (X - p->x2) >> 15, py = (Y - p->y2) >> 15;
    const auto u =
        static_cast<int32_t>((static_cast<int64_t>(p->along_x) * px + static_cast<int64_t>(p->along_y) * py) >> 4);
    const auto v =
        static_cast<int32_t>(static_cast<int64_t>(p->normal_bx) * px + static_cast<int64_t>(p->normal_by) * py);
    const int32_t xs = p->x0 + p->span_x * u + Mul15(v, p->normal_ax);
    const int32_t ys = p->y0 + p->span_y * u + Mul15(v, p->normal_ay);
    int32_t s;
    // Beyond either end the distance is taken to that end, and between them straight to the line.
    // All three branches use the scale of DistanceTerm, so one weight function serves them.
    if (u < 0) {
      s = DistanceTerm(X - p->x2, Y - p->y2);
    } else if (u > kOne) {
      s = DistanceTerm(p->x3 - X, p->y3 - Y);
    } else {
      const int64_t vv = v >> 5;
      s = static_cast<int32_t>(static_cast<uint32_t>((vv * vv) >> 15) + 128U);
    }
    const int32_t w = WeightOf(s);
    // The shift is cut to whole pixels to match move_x and move_y of the point pairs, as both go
    // into the same sums.
    W += w, Sx += static_cast<int64_t>(w) * ((xs - X) >> 15), Sy += static_cast<int64_t>(w) * ((ys - Y) >> 15);
  }
  int64_t anchor = kBaseWeight;
  const int32_t borders[4] = {(X - warp.rcSrcQ15[0]) >> 15, (warp.rcSrcQ15[2] - X) >> 15, (Y - warp.rcSrcQ15[1]) >> 15,
                              (warp.rcSrcQ15[3] - Y) >> 15};
  for (int32_t d : borders) {
    // A border adds to W only, so it holds nearby pixels still: at distance 0 its weight is
    // 7894647. A negative distance is outside the picture and adds nothing, and the check also
    // guards the table index.
    if (d >= 0 && d <= 255) anchor += kBorderWeights.w[d];
  }
  W += anchor;
  // Divide takes 32-bit operands, so a total that is too large is capped rather than wrapped to a
  // negative divisor.
  const auto w32 = static_cast<int32_t>(W > INT32_MAX ? INT32_MAX : W);
  return {X + Divide(static_cast<int32_t>(Sx), w32), Y + Divide(static_cast<int32_t>(Sy), w32)};
}

// Reads and writes pixels of the YUV layouts at their source positions.
class YuvWriter {
 public:
  explicit YuvWriter(const KLV_WARP& w) : w_(w) {
    in_ = LumaView{w.pSrcPlane0, w.lSrcPitch0, w.rcSrc[2], w.rcSrc[3], LumaOrderOf(w.u32Format)};
    out_ = LumaView{w.pDstPlane0, w.lDstPitch0, w.lDstWidth, w.lDstHeight, LumaOrderOf(w.u32Format)};
  }

  // x and y count in the source picture; the offset moves them into the destination, and pixels
  // that fall outside it are dropped.
  void Write(int32_t x, int32_t y, SourcePos p) const {
    const int32_t ox = x - w_.lDstOffsetX, oy = y - w_.lDstOffsetY;
    if (ox < 0 || oy < 0 || ox >= out_.width || oy >= out_.height) return;
    out_.At(ox, oy) = static_cast<uint8_t>(Bilinear(in_, p.x >> 15, p.y >> 15, p.x & 0x7FFF, p.y & 0x7FFF));
    WriteChroma(ox, oy, p);
  }

 private:
  // Chroma is copied from the nearest sample, not interpolated, and is written once per chroma
  // sample although Write runs for every pixel.
  void WriteChroma(int32_t ox, int32_t oy, SourcePos p) const {
    const uint32_t f = w_.u32Format;
    const int32_t sw = in_.width, sh = in_.height;
    if ((ox & 1) == 0) return;  // every layout writes chroma from the second pixel of a pair
    if (IsPacked(f)) {
      // Setting the low bit picks the second pixel of the source pair, to match ox, which is odd
      // here. For s = 5 the pair's chroma bytes lie at 9 and 11 from the row pointer.
      const int32_t s = Clamp(p.x >> 15, 0, sw - 1) | 1;
      const uint8_t* from = in_.Row(Clamp(p.y >> 15, 0, sh - 1)) + 2 * (s < sw ? s : sw - 1) - 1;
      uint8_t* to = out_.Row(oy) + 2 * ox - 1;
      to[0] = from[0];
      to[2] = from[2];
      return;
    }
    const bool half_height = f == QSVL_FMT_I420 || f == QSVL_FMT_YV12 || f == QSVL_FMT_NV12 || f == QSVL_FMT_NV21;
    if (half_height && (oy & 1) == 0) return;  // a 2 x 2 block takes the chroma of its bottom-right pixel
    const int32_t rows = half_height ? sh >> 1 : sh;
    // Shifting by 16 instead of 15 halves the luma position: a source x of 11 reads chroma column
    // 5.
    const int32_t col = Clamp(p.x >> 16, 0, (sw >> 1) - 1);
    const int32_t row = Clamp(half_height ? p.y >> 16 : p.y >> 15, 0, rows - 1);
    const int32_t to_row = half_height ? oy >> 1 : oy;
    if (IsThreePlane(f)) {
      w_.pDstPlane1[static_cast<ptrdiff_t>(w_.lDstPitch1) * to_row + (ox >> 1)] =
          w_.pSrcPlane1[static_cast<ptrdiff_t>(w_.lSrcPitch1) * row + col];
      w_.pDstPlane2[static_cast<ptrdiff_t>(w_.lDstPitch2) * to_row + (ox >> 1)] =
          w_.pSrcPlane2[static_cast<ptrdiff_t>(w_.lSrcPitch2) * row + col];
    } else {
      const uint8_t* from = w_.pSrcPlane1 + static_cast<ptrdiff_t>(w_.lSrcPitch1) * row + 2 * col;
      // Each interleaved pair covers two luma columns, so ox = 7 writes bytes 6 and 7. The bytes
      // keep their order, which lets both interleaved orders share this branch.
      uint8_t* to = w_.pDstPlane1 + static_cast<ptrdiff_t>(w_.lDstPitch1) * to_row + (ox & ~1);
      to[0] = from[0];
      to[1] = from[1];
    }
  }

  // Held by reference, so the warp must outlive the writer.
  const KLV_WARP& w_;
  LumaView in_;
  LumaView out_;
};

// The pixel-centre rule of the three-byte formats.
void WriteRgb(const KLV_WARP& w, int32_t x, int32_t y, SourcePos p) {
  const int32_t ox = x - w.lDstOffsetX, oy = y - w.lDstOffsetY;
  if (ox < 0 || oy < 0 || ox >= w.lDstWidth || oy >= w.lDstHeight) return;
  const int32_t sw = w.rcSrc[2], sh = w.rcSrc[3];
  uint8_t* out = w.pDstPlane0 + static_cast<ptrdiff_t>(w.lDstPitch0) * oy + 3 * ox;
  const auto pixel = [&](int32_t i, int32_t j) {
    return w.pSrcPlane0 + static_cast<ptrdiff_t>(w.lSrcPitch0) * Clamp(j, 0, sh - 1) + 3 * Clamp(i, 0, sw - 1);
  };
  const int32_t bx = w.lBoundX, by = w.lBoundY;
  // Pixels that map at least one pixel inside the bound are interpolated, those in the outermost
  // band copy one source pixel, and those that map outside leave the destination as it was.
  if (p.x >= kOne && p.x < bx - kOne && p.y >= kOne && p.y < by - kOne) {
    // Positions refer to pixel centres, so half a pixel comes off first: 10.5 becomes pixel 10
    // with fraction 0, and an unmoved pixel is copied exactly.
    const int32_t xx = p.x - 16384, yy = p.y - 16384;
    const int32_t i0 = xx >> 15, i1 = (p.x + 16384) >> 15, j0 = yy >> 15, j1 = (p.y + 16384) >> 15;
    const int32_t fx = xx & 0x7FFF, fy = yy & 0x7FFF;
    // w00 is the remainder, so the four weights add up to kOne and a flat area keeps its value.
    const int32_t w11 = Mul15(fx, fy), w10 = fx - w11, w01 = fy - w11, w00 = kOne - fy - w10;
    const uint8_t *p00 = pixel(i0, j0), *p10 = pixel(i1, j0), *p01 = pixel(i0, j1), *p11 = pixel(i1, j1);
    for (int c = 0; c < 3; ++c) {
      out[c] = static_cast<uint8_t>((w10 * p10[c] + w00 * p00[c] + w01 * p01[c] + w11 * p11[c]) >> 15);
    }
  } else if (p.x >= 0 && p.x < bx && p.y >= 0 && p.y < by) {
    std::memcpy(out, pixel(p.x >> 15, p.y >> 15), 3);
  }
}

SourcePos Mean(SourcePos a, SourcePos b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

// Leaves a margin at the picture's edges unwritten, and a picture too small for the grid is a
// success with nothing written. Answers 4 when the row buffer cannot be had, before any pixel is
// written.
int32_t WarpYuv(hMemMgr pool, const KLV_WARP& warp, const Lists& lists) {
  const int32_t l = warp.rcSrc[0], t = warp.rcSrc[1], r = warp.rcSrc[2], b = warp.rcSrc[3];
  // For 640 x 480 the grid columns run from 2 to 636 and the rows from 3 to 477. The write loops
  // stop before x1, which serves only as the right neighbour for column 635.
  const int32_t x0 = (l + 3) & ~1, x1 = (r - 3) & ~1, y0 = t + 3;
  if (!(x0 < x1 && y0 <= b - 3)) return 0;
  const int32_t y_last = y0 + ((b - t - 6) & ~1);
  const int32_t columns = x1 - x0 + 1;
  auto rows = Pooled<SourcePos[]>::MakeForOverwrite(pool, 2 * static_cast<size_t>(columns));
  if (!rows) return 4;
  SourcePos* above = rows.get();
  SourcePos* below = rows.get() + columns;
  const YuvWriter writer(warp);
  for (int32_t y = y0; y <= y_last; y += 2) {
    for (int32_t x = x0; x <= x1; x += 2) below[x - x0] = CalcSourcePos(warp, lists, x << 15, y << 15);
    // Needs the whole row of even columns first, because each odd column averages the neighbours
    // on both sides.
    for (int32_t x = x0 + 1; x < x1; x += 2) below[x - x0] = Mean(below[x - x0 - 1], below[x - x0 + 1]);
    // On the first pass the upper row still holds uninitialised memory, so the row between is
    // written from the second pass on.
    if (y > y0) {
      for (int32_t x = x0; x < x1; ++x) writer.Write(x, y - 1, Mean(above[x - x0], below[x - x0]));
    }
    for (int32_t x = x0; x < x1; ++x) writer.Write(x, y, below[x - x0]);
    SourcePos* swap = above;
    above = below;
    below = swap;
  }
  return 0;
}

// Unlike WarpYuv it stores only the grid columns and averages the pixels between as it writes
// them. For a width of 640, n = 318 columns run from 3 to 637.
int32_t WarpRgbGrid(hMemMgr pool, const KLV_WARP& warp, const Lists& lists) {
  const int32_t l = warp.rcSrc[0], t = warp.rcSrc[1], r = warp.rcSrc[2], b = warp.rcSrc[3];
  const int32_t x0 = l + 3;
  const int32_t n = ((r - 3) - x0 + 2) >> 1;
  if (n <= 0 || t + 3 > b - 3) return 0;
  const int32_t last_x = x0 + 2 * (n - 1);
  auto rows = Pooled<SourcePos[]>::MakeForOverwrite(pool, 2 * static_cast<size_t>(n));
  if (!rows) return 4;
  SourcePos* above = rows.get();
  SourcePos* below = rows.get() + n;
  // Adds the half pixel that WriteRgb takes off again; the two must change together.
  const auto centre = [](int32_t v) { return (v << 15) + 0x4000; };
  for (int32_t y = t + 3; y <= b - 3; y += 2) {
    for (int32_t j = 0; j < n; ++j) {
      below[j] = CalcSourcePos(warp, lists, centre(x0 + 2 * j), centre(y));
      WriteRgb(warp, x0 + 2 * j, y, below[j]);
      if (j > 0) WriteRgb(warp, x0 + 2 * j - 1, y, Mean(below[j - 1], below[j]));
    }
    if (y > t + 3) {
      for (int32_t j = 0; j < n; ++j) {
        WriteRgb(warp, x0 + 2 * j, y - 1, Mean(above[j], below[j]));
        if (j + 1 < n) {
          // A pixel between both rows and columns takes the mean of its four grid neighbours.
          const SourcePos sum{(above[j].x + above[j + 1].x + below[j].x + below[j + 1].x) >> 2,
                              (above[j].y + above[j + 1].y + below[j].y + below[j + 1].y) >> 2};
          WriteRgb(warp, x0 + 2 * j + 1, y - 1, sum);
        }
      }
    }
    SourcePos* swap = above;
    above = below;
    below = swap;
  }
  (void)last_x;
  return 0;
}

}  // namespace

// Reads only the region's pair lists, not its rectangle: the area warped is the whole of rcSrc,
// and the pairs must count from the source's top left corner. Answers 2 for a null argument, 4
// when out of memory, else 0.
int32_t WarpExpressionRegion(hMemMgr pool, KLV_WARP* warp, KLV_EXP_REGION* region) {
  if (warp == nullptr || region == nullptr) return 2;
  Lists lists{pool};
  if (!BuildLists(pool, *region, &lists)) return 4;
  const uint32_t f = warp->u32Format;
  if (IsYuv(f)) return WarpYuv(pool, *warp, lists);
  return WarpRgbGrid(pool, *warp, lists);
}

}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

namespace {

// Stores the plane pointers without copying pixels, so the pictures must outlive the warp. A null
// dst makes the source its own destination, and planes the format lacks become null with pitch 0.
void FillWarp(KLV_WARP* w, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t dx, int32_t dy) {
  const int32_t width = src->i32Width, height = src->i32Height;
  w->rcSrc[0] = w->rcSrc[1] = 0, w->rcSrc[2] = width, w->rcSrc[3] = height;
  w->rcSrcQ15[0] = w->rcSrcQ15[1] = 0, w->rcSrcQ15[2] = width << 15, w->rcSrcQ15[3] = height << 15;
  w->lBoundX = width << 15, w->lBoundY = height << 15;
  w->u32Format = src->u32Format;
  w->lDstOffsetX = dx, w->lDstOffsetY = dy;
  QSVL_OFFSCREEN* out = dst != nullptr ? dst : src;
  w->lDstWidth = out->i32Width, w->lDstHeight = out->i32Height;
  const bool three = IsThreePlane(src->u32Format), two = IsTwoPlane(src->u32Format);
  const auto planes = [&](QSVL_OFFSCREEN* v, uint8_t** p0, int32_t* s0, uint8_t** p1, uint8_t** p2, int32_t* s1,
                          int32_t* s2) {
    *p0 = v->ppu8Plane[0], *s0 = v->pi32Pitch[0];
    *p1 = three || two ? v->ppu8Plane[1] : nullptr, *s1 = three || two ? v->pi32Pitch[1] : 0;
    *p2 = three ? v->ppu8Plane[2] : nullptr, *s2 = three ? v->pi32Pitch[2] : 0;
  };
  planes(src, &w->pSrcPlane0, &w->lSrcPitch0, &w->pSrcPlane1, &w->pSrcPlane2, &w->lSrcPitch1, &w->lSrcPitch2);
  planes(out, &w->pDstPlane0, &w->lDstPitch0, &w->pDstPlane1, &w->pDstPlane2, &w->lDstPitch1, &w->lDstPitch2);
}

}  // namespace

void klvInitTransform(KLV_WARP* warp, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t dstX, int32_t dstY) {
  if (warp == nullptr || src == nullptr) return;
  FillWarp(warp, src, dst, dstX, dstY);
}

void klvInitTransformForNose(KLV_WARP* warp, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t dstX, int32_t dstY,
                             int32_t imageWidth, int32_t imageHeight) {
  if (warp == nullptr || src == nullptr) return;
  FillWarp(warp, src, dst, dstX, dstY);
  // Must follow FillWarp, which sets both bounds to the source's own size. Here only WriteRgb
  // reads them, so the YUV path is unaffected.
  warp->lBoundX = imageWidth << 15;
  warp->lBoundY = imageHeight << 15;
}

// Row buffers that cannot be had answer 0 as the working pairs do: nothing was written, so the warp is not done.
int32_t klvDoTransform(hMemMgr pool, KLV_WARP* warp, KLV_EXP_REGION* region) {
  const int32_t result = WarpExpressionRegion(pool, warp, region);
  return result == 4 ? 0 : 1;
}

// Reads next before freeing the node and leaves the head null, so a second call does nothing. The
// handle must be the one the nodes were made with.
void klvDestroyPointPairAA(hMemMgr pool, KLV_POINT_PAIR_AA** head) {
  if (head == nullptr) return;
  while (*head != nullptr) {
    KLV_POINT_PAIR_AA* next = (*head)->next;
    MMemFree(pool, *head);
    *head = next;
  }
}

void klvDestroyLinePairAA(hMemMgr pool, KLV_LINE_PAIR_AA** head) {
  if (head == nullptr) return;
  while (*head != nullptr) {
    KLV_LINE_PAIR_AA* next = (*head)->next;
    MMemFree(pool, *head);
    *head = next;
  }
}

// Frees each region's pairs before the region that holds their heads. The expression itself stays
// usable, with an empty list.
void klvReleaseExpRegion(hMemMgr pool, KLV_EXPRESSION* expression) {
  if (expression == nullptr) return;
  KLV_EXP_REGION* region = expression->pRegions;
  while (region != nullptr) {
    KLV_EXP_REGION* next = region->pNext;
    for (KLV_POINT_PAIR* p = region->pPointPairs; p != nullptr;) {
      KLV_POINT_PAIR* n = p->pNext;
      MMemFree(pool, p);
      p = n;
    }
    for (KLV_LINE_PAIR* p = region->pLinePairs; p != nullptr;) {
      KLV_LINE_PAIR* n = p->pNext;
      MMemFree(pool, p);
      p = n;
    }
    MMemFree(pool, region);
    region = next;
  }
  expression->pRegions = nullptr;
}

// Frees the warp and expression records themselves, so both must have come from this pool and
// neither pointer may be used afterwards. The face points and picture planes are not freed here.
void klvUninitTransform(hMemMgr pool, KLV_WARP* warp, KLV_EXPRESSION* expression) {
  if (warp != nullptr) MMemFree(pool, warp);
  if (expression != nullptr) {
    klvReleaseExpRegion(pool, expression);
    MMemFree(pool, expression);
  }
}
