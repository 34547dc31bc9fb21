// One face crop matted end to end: a prior map from the landmarks (or the rectangle), its signed city-block
// distance, the initial region, the dense graph cut, box-threshold smoothing, the region filter, hole filling and
// a small closing. The still road adds soft values below the mouth and in the upper half of a disc about the eyes.
#include <algorithm>
#include <cstring>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/distance_sweeps.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// SignedDistance counts only levels strictly above kPriorNone as inside, so 200 is inside while 0
// and 100 both read as outside. Changing either level must keep that order.
constexpr int32_t kPriorFace = 200;
constexpr int32_t kPriorNone = 100;
constexpr int32_t kPriorCircleRadius = 128;
constexpr int32_t kFar = kFarDistance;
constexpr int32_t kPointsOf16 = 16;
// The lower-face disc's radius at most, in fifths of the cheek width.
constexpr int32_t kDiscFifthsOfCheekWidth = 3;

// Points lie interleaved as x, y, x, y, so i is a point number and not an array offset: point 3 is
// p[6], p[7].
int32_t Px(const int32_t* p, int32_t i) { return p[2 * i]; }
int32_t Py(const int32_t* p, int32_t i) { return p[2 * i + 1]; }

// The sum of squares is formed in 64 bits and capped before the cast; without the cap a large sum
// would wrap to a small one and give a short length.
int32_t Root(int64_t sum) {
  return static_cast<int32_t>(LSQRT(sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum)));
}

// Gives three points as x, y pairs: e[0..1] and e[4..5] are the ends of the cross axis, e[2..3]
// the far tip. The ends are points 0 and 1, pushed a third of their spacing outward and a quarter
// of the way toward the middle of points 2 and 3. For (40,40), (70,40), (45,80), (65,80) the ends
// are (30,50) and (80,50) and the tip is (55,128).
void FourPointEllipse(const int32_t* p, int32_t e[6]) {
  const int32_t m01x = (p[0] + p[2]) / 2, m01y = (p[1] + p[3]) / 2;
  const int32_t m23x = (p[4] + p[6]) / 2, m23y = (p[5] + p[7]) / 2;
  const int32_t dx = m23x - m01x, dy = m23y - m01y;
  const int32_t qx = dx / 4, qy = dy / 4;
  e[0] = p[0] + (p[0] - p[2]) / 3 + qx, e[1] = p[1] + (p[1] - p[3]) / 3 + qy;
  e[4] = p[2] + (p[2] - p[0]) / 3 + qx, e[5] = p[3] + (p[3] - p[1]) / 3 + qy;
  e[2] = static_cast<int32_t>(m23x + 1.2 * dx), e[3] = static_cast<int32_t>(m23y + 1.2 * dy);
}

void RectangleEllipse(const FaceItem& f, int32_t e[6]) {
  const int32_t w = f.lRight - f.lLeft, h = f.lBottom - f.lTop;
  const int32_t cx = (f.lLeft + f.lRight) / 2, cy = (f.lTop + f.lBottom) / 2;
  const int32_t r = f.lRoll;
  // Expects a roll already normalised to degrees of one turn, as the caller does. Rolls 45, 136,
  // 224 and 316 still count as upright, 46 and 135 as sideways, which swaps the roles of width and
  // height.
  if (r <= 45 || (r >= 136 && r <= 224) || r >= 316) {
    // For a box from (0,0) to (100,100) the side points are (10,50) and (90,50), a tenth of the
    // width inside the box, and the tip is (50,120), a fifth of the height below it.
    const int32_t v[6] = {f.lLeft + w / 10, cy, cx, f.lBottom + h / 5, f.lRight - w / 10, cy};
    std::copy(v, v + 6, e);
  } else {
    const int32_t v[6] = {cx, f.lBottom - h / 10, f.lRight + w / 5, cy, cx, f.lTop + h / 10};
    std::copy(v, v + 6, e);
  }
}

// The disc of a radius below the mouth, touching the mouth centre on the side away from the eyes.
void DiscBelowMouth(const int32_t* p, int32_t radius, int32_t centre[2]) {
  // The mean of points 8 to 11 is the mouth centre, and the mean of points 0, 3, 4 and 7 the eye
  // centre. The vector from eyes to mouth is the face's own downward direction, so the disc
  // follows a tilted head without using the roll.
  const int32_t qx = (Px(p, 8) + Px(p, 9) + Px(p, 10) + Px(p, 11)) / 4;
  const int32_t qy = (Py(p, 8) + Py(p, 9) + Py(p, 10) + Py(p, 11)) / 4;
  const int32_t ex = (Px(p, 0) + Px(p, 3) + Px(p, 4) + Px(p, 7)) / 4;
  const int32_t ey = (Py(p, 0) + Py(p, 3) + Py(p, 4) + Py(p, 7)) / 4;
  const int32_t vx = qx - ex, vy = qy - ey;
  // The added 1 keeps the divisions defined when both centres coincide; the disc then sits on the
  // mouth centre itself. It also makes the shift slightly short: a vector (0,40) with radius 39
  // moves the centre 39 * 40 / 41 = 38 pixels.
  const int32_t n = Root(int64_t{vx} * vx + int64_t{vy} * vy) + 1;
  centre[0] = qx + (vx * radius) / n;
  centre[1] = qy + (vy * radius) / n;
}

// The matting's lower-face disc: the disc of 128 pixels below the mouth, its radius kept to three fifths of the
// cheek width (points 12 and 13). The crop holds a face some 65 pixels wide, so a disc of 128 covered everything
// below the mouth, and where the ground there has the skin's colours (a dark face on a dark ground) the cut took
// all of it; three fifths of the cheek width still spans the chin and the neck.
void LowerFaceCircle(const int32_t* p, int32_t centre[2], int32_t* radius) {
  const int32_t ux = Px(p, 13) - Px(p, 12), uy = Py(p, 13) - Py(p, 12);
  // Cheek points 65 apart give a radius of 3 * 65 / 5 = 39. The cap of 128 takes over from a
  // distance of 214, where 642 / 5 is 128. Coincident cheek points give a radius of 0.
  const int32_t cheeks = Root(int64_t{ux} * ux + int64_t{uy} * uy);
  *radius = std::min(kPriorCircleRadius, kDiscFifthsOfCheekWidth * cheeks / 5);
  DiscBelowMouth(p, *radius, centre);
}

// The prior map: a face ellipse (and for landmarks a disc below the mouth) of 200 over 0 or 100.
int32_t DrawPrior(const FaceItem& f, const int32_t* points16, MyImg* prior) {
  int32_t e[6];
  if (points16 != nullptr) {
    int32_t centre[2];
    int32_t radius = 0;
    LowerFaceCircle(points16, centre, &radius);
    qfvideomskd_FillCircle(prior, centre, radius, kPriorFace);
    // Coincident cheek points make this fail with kBadGeometry, and the matting then stops before
    // any region is computed.
    const int32_t status = qfvideomskd_GetEllipseFromPts16(points16, e);
    if (status != kOk) return status;
    return qfvideomskd_FillEllipse(prior, e, kPriorFace);
  }
  std::memset(prior->pData, kPriorNone, static_cast<size_t>(prior->lSize));
  // Points are used here only for a count of 4; other counts without 16-point landmarks take the
  // ellipse from the rectangle. In both cases the ground outside the ellipse stays at 100.
  if (f.lPtNum == 4 && f.pPoints != nullptr) {
    FourPointEllipse(f.pPoints, e);
  } else {
    RectangleEllipse(f, e);
  }
  return qfvideomskd_FillEllipse(prior, e, kPriorFace);
}

// Signed city-block distance to the prior's edge: negative inside, positive outside; 2^30 without a seed.
void SignedDistance(const MyImg& prior, MyImg* distance) {
  const int32_t w = prior.lWidth, h = prior.lHeight;
  auto inside = [&](int32_t x, int32_t y) { return ByteRow(prior, y)[x] > kPriorNone; };
  for (int32_t y = 0; y < h; ++y) std::fill_n(ValueRow(*distance, y), w, kFar);
  // The outermost rows and columns are left out so that the 3 x 3 test never reads outside the
  // map. A border pixel therefore never becomes a seed, even if the shape runs off the crop.
  for (int32_t y = 1; y + 1 < h; ++y) {
    for (int32_t x = 1; x + 1 < w; ++x) {
      if (!inside(x, y)) continue;
      bool edge = false;
      for (int32_t dy = -1; dy <= 1 && !edge; ++dy) {
        for (int32_t dx = -1; dx <= 1 && !edge; ++dx) edge = !inside(x + dx, y + dy);
      }
      // Seeds are inside pixels with at least one of eight neighbours outside, so the zero line
      // lies on the shape and not beside it.
      if (edge) ValueRow(*distance, y)[x] = 0;
    }
  }
  CityBlockSweeps(distance);
  for (int32_t y = 0; y < h; ++y) {
    int32_t* d = ValueRow(*distance, y);
    for (int32_t x = 0; x < w; ++x) {
      // The sweeps only give unsigned lengths, so the sign is put in last; negating earlier would
      // break the minimum search. On a long straight edge with the inside starting at x = 10,
      // pixel 10 holds 0, pixel 12 holds -2 and pixel 7 holds 3.
      if (inside(x, y)) d[x] = -d[x];
    }
  }
}

int32_t Sign(int64_t v) { return v < 0 ? -1 : 1; }  // negative versus not negative

// Soft values in the wedge below the mouth, from the region's Gaussian (still road, YUYV).
int32_t LowerFaceValues(hMemMgr mem, const Img& image, const int32_t* p, MyImg* matte) {
  OwnedImage lower(mem, matte->lWidth, matte->lHeight, 8, 1);
  if (!lower) return kOutOfMemory;
  int32_t centre[2];
  int32_t radius = 0;
  // The same circle as in DrawPrior, so soft values stay within the disc that the prior already
  // marks as face.
  LowerFaceCircle(p, centre, &radius);
  qfvideomskd_FillCircle(lower.get(), centre, radius, 255);
  // The wedge is bounded by two lines. Each starts half a mouth width outside a mouth corner
  // (points 8 and 10) and runs to a point far beyond point 14, spread outward. With corners
  // (40,80) and (60,80) and point 14 at (50,100), the lines run from (30,80) to (10,180) and from
  // (70,80) to (90,180).
  const int32_t mx = (Px(p, 8) + Px(p, 10)) / 2, my = (Py(p, 8) + Py(p, 10)) / 2;
  const int32_t e8x = Px(p, 8) + (Px(p, 8) - Px(p, 10)) / 2, e8y = Py(p, 8) + (Py(p, 8) - Py(p, 10)) / 2;
  const int32_t e10x = Px(p, 10) + (Px(p, 10) - Px(p, 8)) / 2, e10y = Py(p, 10) + (Py(p, 10) - Py(p, 8)) / 2;
  const int32_t gx = Px(p, 14) + 4 * (Px(p, 14) - mx), gy = Py(p, 14) + 4 * (Py(p, 14) - my);
  const int32_t g8x = gx + 2 * (e8x - mx), g8y = gy + 2 * (e8y - my);
  const int32_t g10x = gx + 2 * (e10x - mx), g10y = gy + 2 * (e10y - my);
  // Cross product of the line's direction with the vector to the point; its sign tells the side of
  // the line. The products are taken in 64 bits because the line ends can lie far outside the
  // crop.
  auto side = [](int32_t px, int32_t py, int32_t ex, int32_t ey, int32_t tx, int32_t ty) {
    return int64_t{px - ex} * (ty - ey) - int64_t{py - ey} * (tx - ex);
  };
  // The mouth centre lies between the two lines, so its signs define the wanted side of each. This
  // makes the test independent of the head's rotation and of which corner is on the left.
  const int32_t m8 = Sign(side(mx, my, e8x, e8y, g8x, g8y));
  const int32_t m10 = Sign(side(mx, my, e10x, e10y, g10x, g10y));
  for (int32_t y = 0; y < lower->lHeight; ++y) {
    uint8_t* row = ByteRow(*lower, y);
    for (int32_t x = 0; x < lower->lWidth; ++x) {
      if (row[x] != 255) continue;
      if (Sign(side(x, y, e8x, e8y, g8x, g8y)) != m8 || Sign(side(x, y, e10x, e10y, g10x, g10y)) != m10) row[x] = 0;
    }
  }
  int32_t g[6] = {};
  // The Gaussian (three means, then three variances) is taken before any soft value is written, so
  // it describes the initial region alone.
  const int32_t status = qfvideomskd_Regn_Gauss(&image, matte, g);
  if (status != kOk) return status;
  // Only colours that the initial region's own trimming test keeps get a soft value. The product of the three
  // variance ratios falls off slowly, so a uniform background two or three deviations away got some 7 in 255 on
  // every pixel; weighted by them, the face histogram gave that background a count near its skin peak.
  auto near = [](int32_t value, int32_t mean, int32_t var, int64_t times) {
    // The comparison is strict, so with a variance of 0 even the exact mean is refused. With a
    // variance of 20, luma (factor 6) passes up to a deviation of 10 and chroma (factor 3) up to
    // 7.
    return int64_t{value - mean} * (value - mean) < times * var;
  };
  auto ratio = [](int32_t var, int32_t value, int32_t mean) {
    const int64_t d = int64_t{value - mean} * (value - mean);
    // A value equal to the mean would divide by zero, so it counts as a neutral factor of 1.
    return d == 0 ? 1.0f : static_cast<float>(var) / static_cast<float>(d);
  };
  for (int32_t y = 0; y < image.lHeight; ++y) {
    const uint8_t* pix = PlaneRow(image, 0, y);
    uint8_t* m = ByteRow(*matte, y);
    const uint8_t* l = ByteRow(*lower, y);
    // Each step covers one YUYV group of four bytes: two pixels with their own Y and a shared U
    // and V. The group's first pixel is tested and its value is written to both.
    for (int32_t k = 0; k < image.lWidth / 2; ++k) {
      if (m[2 * k] == 255 || l[2 * k] == 0) continue;
      const uint8_t* q = pix + 4 * k;
      if (!near(q[0], g[0], g[3], 6) || !near(q[1], g[1], g[4], 3) || !near(q[3], g[2], g[5], 3)) continue;
      // With a luma variance of 100, a luma deviation of 20 and both chroma values at their means,
      // the product is 0.25 and the soft value 63.
      const float value = ratio(g[3], q[0], g[0]) * ratio(g[4], q[1], g[1]) * ratio(g[5], q[3], g[2]) * 255.0f;
      // Clamped as a float: the product may pass the range of i32, which processors convert differently.
      const uint8_t v = value >= 255.0f ? 255 : (value > 0.0f ? static_cast<uint8_t>(value) : 0);
      m[2 * k] = v;
      m[2 * k + 1] = v;
    }
  }
  return kOk;
}

// The disc about the eyes whose upper half (in the face frame) is softened toward the face histogram.
void EyeDisc(const FaceItem& f, int32_t* ox, int32_t* oy, int32_t* r) {
  const int32_t w = f.lRight - f.lLeft, h = f.lBottom - f.lTop;
  const int32_t cx = (f.lLeft + f.lRight) / 2, cy = (f.lTop + f.lBottom) / 2;
  const int32_t* p = f.pPoints;
  auto dist = [p](int32_t a, int32_t b) {
    const int64_t dx = Px(p, a) - Px(p, b), dy = Py(p, a) - Py(p, b);
    return static_cast<double>(FSQRT(static_cast<float>(dx * dx + dy * dy)));
  };
  // The matting refuses counts 4, 16 and 95 without points, so this branch serves faces known only
  // by their rectangle. The centre lies four tenths of the way in from the side where the forehead
  // is: the top for an upright face, the left for rolls 45 to 134. A 100 x 100 box gives a radius
  // of 44.
  if (p == nullptr) {
    *r = static_cast<int32_t>(0.22 * (w + h));
    const int32_t roll = f.lRoll;
    if (roll < 45 || roll > 315) {
      *ox = cx, *oy = static_cast<int32_t>(f.lTop + 0.4 * h);
    } else if (roll <= 134) {
      *ox = static_cast<int32_t>(f.lLeft + 0.4 * w), *oy = cy;
    } else if (roll <= 224) {
      *ox = cx, *oy = static_cast<int32_t>(f.lBottom - 0.4 * h);
    } else {
      *ox = static_cast<int32_t>(f.lRight - 0.4 * w), *oy = cy;
    }
    return;
  }
  switch (f.lPtNum) {
    // These four are the points that the 95-to-16 conversion places at 0, 3, 4 and 7, so both
    // layouts put the centre on the same landmarks.
    case 95:
      *ox = (Px(p, 39) + Px(p, 45) + Px(p, 51) + Px(p, 57)) / 4,
      *oy = (Py(p, 39) + Py(p, 45) + Py(p, 51) + Py(p, 57)) / 4;
      *r = static_cast<int32_t>(0.6 * dist(0, 18));
      return;
    case 16:
      *ox = (Px(p, 0) + Px(p, 3) + Px(p, 4) + Px(p, 7)) / 4, *oy = (Py(p, 0) + Py(p, 3) + Py(p, 4) + Py(p, 7)) / 4;
      *r = static_cast<int32_t>(0.65 * dist(12, 13));
      return;
    case 4:
      *ox = (Px(p, 0) + Px(p, 1)) / 2, *oy = (Py(p, 0) + Py(p, 1)) / 2;
      *r = static_cast<int32_t>(0.8 * dist(0, 1));
      return;
    // A point count without a known layout gets a zero radius. The box in UpperFaceValues is then
    // empty and the matte is left as it was.
    default:
      *ox = 0, *oy = 0, *r = 0;
  }
}

int32_t UpperFaceValues(hMemMgr mem, const Img& image, const FaceItem& f, MyImg* matte) {
  OwnedHist fg(mem, 4, 16, 16);
  OwnedHist bg(mem, 4, 16, 16);
  int32_t status = fg.Create();
  if (status == kOk) status = bg.Create();
  if (status != kOk) return status;
  OwnedImage disc(mem, image.lWidth, image.lHeight, 8, 1);
  if (!disc) return kOutOfMemory;
  int32_t ox = 0, oy = 0, r = 0;
  EyeDisc(f, &ox, &oy, &r);
  int32_t x0 = ox - r, x1 = ox + r, y0 = oy - r, y1 = oy + r;
  const int32_t roll = f.lRoll;
  // Softening is done only within about 15 degrees of a quarter turn, because the half disc is cut
  // along rows or columns. At a roll of 45, for example, the matte stays unchanged.
  const bool half = roll < 15 || roll > 345 || (roll >= 76 && roll <= 104) || (roll >= 166 && roll <= 194) ||
                    (roll >= 256 && roll <= 284);
  // The box is cut at the eye centre so that only the forehead side remains: rows above it for an
  // upright face, columns left of it near 90 degrees, and so on round the turn, in step with
  // EyeDisc.
  if (roll < 15 || roll > 345) {
    y1 = oy;
  } else if (roll >= 76 && roll <= 104) {
    x1 = ox;
  } else if (roll >= 166 && roll <= 194) {
    y0 = oy;
  } else if (roll >= 256 && roll <= 284) {
    x0 = ox;
  }
  // A disc near the crop's border reaches past it, so the box is clamped before it serves as loop
  // bounds.
  x0 = ClampIndex(x0, image.lWidth), x1 = ClampIndex(x1, image.lWidth);
  y0 = ClampIndex(y0, image.lHeight), y1 = ClampIndex(y1, image.lHeight);
  if (!half) return kOk;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = ByteRow(*disc, y);
    for (int32_t x = x0; x < x1; ++x) {
      if (int64_t{x - ox} * (x - ox) + int64_t{y - oy} * (y - oy) <= int64_t{r} * r) row[x] = 255;
    }
  }
  // The face histogram is built from the matte as it stands after the cut, the filter and the hole
  // filling, and before this method writes to it, so soft values cannot feed back into their own
  // colour model.
  status = qfvideomskd_Hist_YUYV_TriLinear(&image, matte, 255, 0, &fg.hist(), &bg.hist());
  if (status != kOk) return status;
  const int32_t peak = fg.hist().lTotal;
  // An empty face histogram is not an error: there is nothing to compare with, and the return also
  // avoids a division by zero below.
  if (peak == 0) return kOk;
  // Rounded down to an even column so that each step starts on a whole YUYV group; an x0 of 13
  // starts at 12. The extra pixel is held back by the disc test in the inner loop.
  const int32_t start = (x0 / 2) * 2;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* pix = PlaneRow(image, 0, y);
    uint8_t* a = ByteRow(*matte, y);
    const uint8_t* b = ByteRow(*disc, y);
    for (int32_t k = 0; k < (x1 - start) / 2; ++k) {
      const int32_t x = start + 2 * k;
      if ((a[x] == 255 && a[x + 1] == 255) || (b[x] != 255 && b[x + 1] != 255)) continue;
      const uint8_t* q = pix + 2 * x;
      for (int i = 0; i < 2; ++i) {
        if (b[x + i] != 255 || a[x + i] == 255) continue;
        // Each pixel uses its own Y with the group's shared U and V. The shifts match the 4 x 16 x
        // 16 bins, so changing the histogram's size means changing this index too.
        const int32_t bin = fg.hist().plCounts[(q[2 * i] >> 6) * 256 + (q[1] >> 4) * 16 + (q[3] >> 4)];
        // The bin is scaled against lTotal: a bin of 50 with an lTotal of 200 gives 63. Larger
        // bins are capped at 255.
        const int64_t v = int64_t{255} * bin / peak;
        a[x + i] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
  }
  return kOk;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t qfvideomskd_Trans95ptsTo16pts(const int32_t* points95, int32_t* points16, int32_t width, int32_t height) {
  if (points95 == nullptr || points16 == nullptr) return kMissing;
  // Entry i names the 95-point landmark that becomes point i. The order matters, as the other
  // methods address eyes, mouth and cheeks by these fixed positions; the last point has no single
  // source and is the middle of 67 and 70.
  static constexpr int32_t kSource[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  for (int32_t i = 0; i < 15; ++i) {
    points16[2 * i] = Px(points95, kSource[i]);
    points16[2 * i + 1] = Py(points95, kSource[i]);
  }
  points16[30] = (Px(points95, 67) + Px(points95, 70)) / 2;
  points16[31] = (Py(points95, 67) + Py(points95, 70)) / 2;
  for (int32_t i = 0; i < kPointsOf16; ++i) {
    // Converted points are clamped to the crop. Landmarks that arrive as 16 points do not pass
    // through here and keep their coordinates.
    points16[2 * i] = ClampIndex(points16[2 * i], width);
    points16[2 * i + 1] = ClampIndex(points16[2 * i + 1], height);
  }
  return kOk;
}

int32_t qfvideomskd_GetCircleFromPts16(const int32_t* p, int32_t centre[2], int32_t* radius) {
  if (p == nullptr || centre == nullptr || radius == nullptr) return kMissing;
  // Uses the full radius of 128 whatever the cheek width, so for a small face this disc is larger
  // than the one LowerFaceCircle gives.
  DiscBelowMouth(p, kPriorCircleRadius, centre);
  *radius = kPriorCircleRadius;
  return kOk;
}

int32_t qfvideomskd_GetEllipseFromPts16(const int32_t* p, int32_t e[6]) {
  if (p == nullptr || e == nullptr) return kMissing;
  const int32_t ux = Px(p, 13) - Px(p, 12), uy = Py(p, 13) - Py(p, 12);
  const int32_t d = Root(int64_t{ux} * ux + int64_t{uy} * uy);
  if (d == 0) return kBadGeometry;
  const int32_t kx = (Px(p, 3) + Px(p, 4) + Px(p, 15)) / 3, ky = (Py(p, 3) + Py(p, 4) + Py(p, 15)) / 3;
  const int32_t mx = (Px(p, 12) + Px(p, 13)) / 2, my = (Py(p, 12) + Py(p, 13)) / 2;
  // Signed offset of the upper-face mean from the middle of the cheek points, measured along the
  // cheek line. Taking it off again moves the centre onto the face's midline and keeps its height.
  // With cheeks (20,50) and (80,50) and a mean of (53,40), t is 3 and the centre (50,40).
  const auto t = static_cast<int32_t>((int64_t{ux} * (kx - mx) + int64_t{uy} * (ky - my)) / d);
  const int32_t cx = kx + static_cast<int32_t>(-(int64_t{t} * ux) / d);
  const int32_t cy = ky + static_cast<int32_t>(-(int64_t{t} * uy) / d);
  const float ax = 1.2f * static_cast<float>(ux), ay = 1.2f * static_cast<float>(uy);
  e[0] = static_cast<int32_t>(static_cast<float>(cx) + 0.5f * ax);
  e[1] = static_cast<int32_t>(static_cast<float>(cy) + 0.5f * ay);
  e[4] = static_cast<int32_t>(static_cast<float>(cx) - 0.5f * ax);
  e[5] = static_cast<int32_t>(static_cast<float>(cy) - 0.5f * ay);
  const int32_t g = Root(int64_t{cx - Px(p, 14)} * (cx - Px(p, 14)) + int64_t{cy - Py(p, 14)} * (cy - Py(p, 14)));
  const auto fd = static_cast<float>(d);
  // The tip lies 1.2 times the distance to point 14 from the centre, at right angles to the cheek
  // line. The direction depends on point order: point 13 must be right of point 12 in an upright
  // face for the tip to point down. With the centre (50,40) and point 14 at (50,100) it is
  // (50,112).
  e[2] = static_cast<int32_t>(static_cast<float>(cx) + static_cast<float>(-uy * g) * 1.2f / fd);
  e[3] = static_cast<int32_t>(static_cast<float>(cy) + static_cast<float>(ux * g) * 1.2f / fd);
  return kOk;
}

int32_t qfvideomskd_Facematting_Img(hMemMgr mem, const Img* image, const FaceItem* face, MyImg* matte, int32_t flag) {
  if (image == nullptr || face == nullptr || matte == nullptr || matte->pData == nullptr) return kMissing;
  const int32_t count = face->lPtNum;
  if ((count == 4 || count == 16 || count == 95) && face->pPoints == nullptr) return kMissing;
  // Cleared before anything that can fail later, so an early error leaves an empty matte. Errors
  // after the initial region can leave a partial one.
  std::memset(matte->pData, 0, static_cast<size_t>(matte->lSize));
  const int32_t w = matte->lWidth, h = matte->lHeight;
  OwnedImage fill(mem, w, h, 32, 1);
  OwnedImage prior(mem, w, h, 8, 1);
  OwnedImage distance(mem, w, h, 32, 1);
  if (!fill || !prior || !distance) return kOutOfMemory;
  const int32_t kind = count == 16 ? 1 : (count == 95 ? 2 : 0);
  // Works on a copy, so the caller's face keeps its own roll while the later steps all see the
  // normalised one. The copy still points to the caller's landmarks.
  FaceItem f = *face;
  f.lRoll = NormaliseRoll(face->lRoll);

  int32_t points16[2 * kPointsOf16];
  const int32_t* p16 = nullptr;
  if (count == 16) {
    p16 = face->pPoints;
  } else if (count == 95) {
    qfvideomskd_Trans95ptsTo16pts(face->pPoints, points16, w, h);
    p16 = points16;
  }
  int32_t status = DrawPrior(f, p16, prior.get());
  if (status != kOk) return status;
  if (p16 != nullptr) {
    SignedDistance(*prior, distance.get());
  } else {
    // Without 16-point landmarks the distance is zero everywhere. The cut adds a cost only for
    // positive distances, so the prior then has no say.
    std::memset(distance->pData, 0, static_cast<size_t>(distance->lSize));
  }

  // The converted copy serves only the initial region and is released at the end of this block;
  // the cut further down still reads the crop in its own format.
  if (image->lPixelArrayFormat == kFmtBgr) {
    OwnedPlanes yuv(mem);
    status = yuv.Create(kFmtYuv, image->lWidth, image->lHeight);
    if (status != kOk) return status;
    qfvideomskd_BGRIMG2YUV(image->ppu8Plane[0], image->pi32Pitch[0], yuv.image().ppu8Plane[0], yuv.image().pi32Pitch[0],
                           static_cast<uint32_t>(image->lWidth), static_cast<uint32_t>(image->lHeight));
    status = qfvideomskd_Init_Face_Rgn(mem, &yuv.image(), &f, matte);
  } else {
    status = qfvideomskd_Init_Face_Rgn(mem, image, &f, matte);
  }
  if (status != kOk) return status;

  if (flag == 0) {
    // Both soft-value steps read four-byte YUYV groups, so the still road refuses other formats
    // before either runs.
    if (image->lPixelArrayFormat != kFmtYuyv) return kBadGeometry;
    if (p16 != nullptr) {
      status = LowerFaceValues(mem, *image, p16, matte);
      if (status != kOk) return status;
    }
  }
  qfvideomskd_Set_Foreground(1);
  const int32_t work_rect[4] = {0, 0, w, h};
  // The matte is both mask and output. This works because the cut reads the whole mask before it
  // writes its first result pixel. Soft values from LowerFaceValues act here as graded hints, and
  // the result is again only 0 or 255.
  status = qfvideomskd_Grabcuts_Img(mem, image, matte, work_rect, matte, distance.get());
  if (status != kOk) return status;
  status = qfvideomskd_SmoothBinaryImg(mem, matte, 2, 1, 100, 130);
  if (status != kOk) return status;
  status = qfvideomskd_Region_Filter(mem, matte, 1, kind, &f);
  if (status != kOk) return status;
  qfvideomskd_U1to_I32(matte, fill.get());
  status = qfvideomskd_Region_Filling(mem, fill.get(), 0);
  if (status != kOk) return status;
  qfvideomskd_I32to_U1(fill.get(), matte);
  if (flag == 0) {
    // Runs after the cut, so unlike the values below the mouth these go into the matte as they are
    // and are changed only by the closing.
    status = UpperFaceValues(mem, *image, f, matte);
    if (status != kOk) return status;
  }
  return qfvideomskd_CloseOperation3(mem, matte, 1);
}
