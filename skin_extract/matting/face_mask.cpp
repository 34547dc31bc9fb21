// A soft face mask from an outline polygon, without a graph cut: a fading forehead half-ellipse and neck disc
// pulled toward the skin table, the shrunk outline filled solid, and growth by colour from skin-coloured seeds,
// each seed weaker than the one before.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"
#include "skin_extract/tables/skin_likelihood.h"

namespace portiva::skin {
namespace {

// Capacity of the sample array; both sampling loops stop when it is reached.
constexpr int32_t kMaxSamples = 4096;
constexpr int32_t kMinOutlinePoints = 7;
// Scores are 200 * distance / (weight + 1), so at a weight of 199 this limit equals a colour
// distance of 600; a weaker prior allows less.
constexpr int32_t kSeedScoreLimit = 600;
// Growth stops at output pixels that already have this value, which includes the solid outline at
// 255.
constexpr int32_t kStrongValue = 220;

// Colour distance to a packed Y, U, V colour. Luma counts little, so shading matters less than
// hue: differences of 16, 3 and 2 in Y, U and V give 8 + 18 + 16 = 42.
int32_t GetDist(int32_t y, int32_t u, int32_t v, uint32_t packed) {
  const int32_t y2 = static_cast<int32_t>((packed >> 16) & 0xFF), u2 = static_cast<int32_t>((packed >> 8) & 0xFF),
                v2 = static_cast<int32_t>(packed & 0xFF);
  return 2 * (u - u2) * (u - u2) + (((y - y2) * (y - y2)) >> 5) + 4 * (v - v2) * (v - v2);
}

// The distance used during growth, with about half the weights of GetDist: the same differences of
// 16, 3 and 2 give 4 + 9 + 8 = 21. Limits tuned for one do not carry over to the other.
int32_t GetDistOpti(int32_t y, int32_t u, int32_t v, int32_t y2, int32_t u2, int32_t v2) {
  return (u - u2) * (u - u2) + (((y - y2) * (y - y2)) >> 6) + 2 * (v - v2) * (v - v2);
}

// A grid point that may become a seed. The colour is in the layout made by Pack, the weight is the
// prior's value there, and a lower score is better.
struct Sample {
  int16_t x, y;
  uint32_t colour;
  int32_t weight;
  int32_t score;
};

uint32_t Pack(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// The edge band of the soft prior: pixels within k of a 255 pixel along a row or column become 180.
void EdgeBand(const Mask& prior, Mask* band) {
  const int32_t w = prior.lWidth, h = prior.lHeight;
  // The band is a twentieth of the width, held between 3 and 7 pixels: 100 gives 5 and 640 gives
  // 7.
  const int32_t k = std::min(std::max(w / 20, 3), 7);
  auto p = [&](int32_t x, int32_t y) { return prior.pData[static_cast<ptrdiff_t>(y) * prior.lPitch + x]; };
  auto e = [&](int32_t x, int32_t y) -> uint8_t& { return band->pData[static_cast<ptrdiff_t>(y) * band->lPitch + x]; };
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(band->pData + static_cast<ptrdiff_t>(y) * band->lPitch,
                prior.pData + static_cast<ptrdiff_t>(y) * prior.lPitch, static_cast<size_t>(w));
  for (int32_t y = k; y < h - k; ++y) {
    for (int32_t x = k; x < w - k; ++x) {
      if (p(x, y) == 255) continue;
      bool row = false, column = false;
      for (int32_t d = -k; d <= k && !row; ++d) row = p(x + d, y) == 255;
      for (int32_t d = -k; d <= k && !row && !column; ++d) column = p(x, y + d) == 255;
      if (row) {
        // A hit along the row sets 180 even where the prior was higher, such as 200, whereas a hit
        // along the column can only raise the value.
        e(x, y) = 180;
      } else if (column) {
        e(x, y) = std::max<uint8_t>(e(x, y), 180);
      }
    }
  }
  // The loop above leaves out a border k pixels wide, since its probes would leave the mask. Here
  // border pixels with a zero prior look at a single pixel, exactly k steps inward.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (p(x, y) != 0) continue;
      const bool left = x < k && x + k < w && p(x + k, y) == 255;
      const bool right = x >= w - k && x - k >= 0 && p(x - k, y) == 255;
      const bool top = y < k && y + k < h && p(x, y + k) == 255;
      const bool bottom = y >= h - k && y - k >= 0 && p(x, y - k) == 255;
      if (left || right || top || bottom) e(x, y) = 180;
    }
  }
}

// Tests the x and y values of the outline and the four sides of the face box. The outline pointer
// must have been checked for null before this call.
bool WithinReach(const FaceItem& face) {
  for (int32_t i = 0; i < 2 * face.lPtNum; ++i) {
    if (!NearOrigin(face.pPoints[i])) return false;
  }
  return NearOrigin(face.lLeft) && NearOrigin(face.lTop) && NearOrigin(face.lRight) && NearOrigin(face.lBottom);
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope
using portiva::Pooled;

// Pulls mask values down toward the skin table inside a rectangle whose right and bottom are
// exclusive. Values at or below the table's are kept, so the mask is not raised. The strength is
// in 256ths.
int32_t qfvideomskd_WeightMaskBySkinLUT(const Img* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        int32_t strength, Mask* soft) {
  if (image == nullptr || soft == nullptr || soft->pData == nullptr || image->ppu8Plane[0] == nullptr) {
    return kMissing;
  }
  if (image->lPixelArrayFormat != kFmtYuvView || image->lWidth != soft->lWidth || image->lHeight != soft->lHeight) {
    return kBadGeometry;
  }
  const int32_t x0 = Clamp(left, 0, soft->lWidth - 1), y0 = Clamp(top, 0, soft->lHeight - 1);
  const int32_t x1 = Clamp(right, 0, soft->lWidth), y1 = Clamp(bottom, 0, soft->lHeight);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* pix = PlaneRow(*image, 0, y);
    uint8_t* m = soft->pData + static_cast<ptrdiff_t>(y) * soft->lPitch;
    for (int32_t x = x0; x < x1; ++x) {
      if (m[x] == 0) continue;
      const uint8_t* p = pix + 3 * x;
      const int32_t table = SkinLikelihood(p[0], p[1], p[2]);
      // With a mask value of 200 and a table value of 100, strength 128 gives 150 and strength 40
      // gives 184.
      if (m[x] > table) m[x] = static_cast<uint8_t>((m[x] * (256 - strength) + strength * table) >> 8);
    }
  }
  return kOk;
}

// Works with two masks. The prior collects the soft zones and the solid core; out receives the
// core, then the growth that the prior allows, and last a closing. A failure after out is cleared
// can leave it partly filled, so its content counts only on kOk.
int32_t FaceMaskFromFaceRect(hMemMgr mem, const Img* image, const FaceItem* face, Mask* out) {
  if (image == nullptr || face == nullptr || out == nullptr || out->pData == nullptr || face->lPtNum < 1) {
    return kBadGeometry;
  }
  if (face->pPoints == nullptr || face->lPtNum < kMinOutlinePoints || image->lWidth != out->lWidth ||
      image->lHeight != out->lHeight) {
    return kBadGeometry;  // the outline needs its jaw ends (0, 6) and chin (3); the image must match the mask
  }
  if (!WithinReach(*face)) return kBadGeometry;
  const int32_t n = face->lPtNum;
  const int32_t* p = face->pPoints;
  const int32_t w = out->lWidth, h = out->lHeight;
  auto samples = Pooled<Sample[]>::Make(mem, kMaxSamples);
  auto polygon = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(n) * 2);
  if (!samples || !polygon) return kOutOfMemory;
  OwnedPlanes yuv(mem);
  int32_t status = yuv.Create(kFmtYuv, image->lWidth, image->lHeight);
  if (status == kOk) status = qfvideomskd_ImgTrans(image, &yuv.image());
  if (status != kOk) return status;
  // The view shares the planes of yuv and changes just the layout code, which
  // qfvideomskd_WeightMaskBySkinLUT insists on. It must not be used after yuv is gone.
  Img view = yuv.image();
  view.lPixelArrayFormat = kFmtYuvView;
  qfvideomskd_MaskSet(out, 0);
  Mask prior{};
  if (qfvideomskd_MaskCreate(mem, &prior, w, h) != kOk) return kOutOfMemory;
  // The prior is a plain Mask that does not free itself, so the early returns below call this
  // first.
  auto release_prior = [&] { qfvideomskd_MaskRelease(mem, &prior); };
  qfvideomskd_MaskSet(&prior, 0);
  MyImg prior_view{};
  qfvideomskd_MaskToMyImg(&prior_view, &prior);

  // Forehead and neck.
  const int32_t mx = (p[0] + p[12]) / 2, my = (p[1] + p[13]) / 2;
  // The jaw ends are moved outward by a seventh of the jaw, and the chin is mirrored across their
  // midpoint at 0.85 of its distance. Jaw ends (100, 200) and (240, 200) with chin (170, 300) give
  // ends at x 80 and 260 and a top at (170, 115).
  const int32_t forehead[6] = {p[0] + (p[0] - p[12]) / 7,
                               p[1] + (p[1] - p[13]) / 7,
                               static_cast<int32_t>(mx + 0.85 * (mx - p[6])),
                               static_cast<int32_t>(my + 0.85 * (my - p[7])),
                               p[12] + (p[12] - p[0]) / 7,
                               p[13] + (p[13] - p[1]) / 7};
  QSE_RECT box{-1, -1, -1, -1};
  qfvideomskd_FillEllipseHalf_Weaken(&prior_view, forehead, 250, &box);
  // The box starts at -1, so a left side still negative means there is no area to weight.
  if (box.left >= 0) qfvideomskd_WeightMaskBySkinLUT(&view, box.left, box.top, box.right, box.bottom, 40, &prior);
  const float jaw =
      FSQRT(static_cast<float>(int64_t{p[0] - p[12]} * (p[0] - p[12]) + int64_t{p[1] - p[13]} * (p[1] - p[13])));
  // The neck centre lies beyond the chin by 0.3 of the distance from jaw midpoint to chin. In the
  // example above that is (170, 330), with a radius of about 98.
  const int32_t neck[2] = {static_cast<int32_t>(p[6] + 0.3 * (p[6] - mx)),
                           static_cast<int32_t>(p[7] + 0.3 * (p[7] - my))};
  const auto radius = static_cast<int32_t>(0.7 * jaw);
  qfvideomskd_FillCircle_Weaken(&prior_view, neck, p[6], p[7], radius, 200);
  // Both weightings must run before the solid outline is merged into the prior, or they would pull
  // its 255 values down. The neck is pulled half way to the table, the forehead by 40 / 256.
  qfvideomskd_WeightMaskBySkinLUT(&view, neck[0] - radius, neck[1] - radius, neck[0] + radius, neck[1] + radius, 128,
                                  &prior);

  // The outline shrunk toward its mean, filled solid within its bounding box.
  int64_t sx = 0, sy = 0;
  QSE_RECT bounds{p[0], p[1], p[0], p[1]};
  for (int32_t i = 0; i < n; ++i) {
    sx += p[2 * i], sy += p[2 * i + 1];
    bounds = {std::min(bounds.left, p[2 * i]), std::min(bounds.top, p[2 * i + 1]), std::max(bounds.right, p[2 * i]),
              std::max(bounds.bottom, p[2 * i + 1])};
  }
  const double mean_x = static_cast<double>(sx / n), mean_y = static_cast<double>(sy / n);
  for (int32_t i = 0; i < n; ++i) {
    // With a mean of 170, a point at 100 moves to 170 - 63 = 107.
    polygon[2 * i] = static_cast<int32_t>(mean_x + 0.9 * (p[2 * i] - mean_x));
    polygon[2 * i + 1] = static_cast<int32_t>(mean_y + 0.9 * (p[2 * i + 1] - mean_y));
  }
  const QSE_RECT fill{Clamp(bounds.left, 0, w), Clamp(bounds.top, 0, h), Clamp(bounds.right, 0, w),
                      Clamp(bounds.bottom, 0, h)};
  status = qfvideomskd_FillPolyRgn(mem, out->pData, out->lPitch, &fill, polygon.get(), n, 255);
  if (status != kOk) return release_prior(), status;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* a = prior.pData + static_cast<ptrdiff_t>(y) * prior.lPitch;
    const uint8_t* b = out->pData + static_cast<ptrdiff_t>(y) * out->lPitch;
    // From here on 255 in the prior marks the solid core, since the soft zones are drawn with at
    // most 250.
    for (int32_t x = 0; x < w; ++x) a[x] = std::max(a[x], b[x]);
  }
  Mask band{};
  if (qfvideomskd_MaskCreate(mem, &band, w, h) != kOk) return release_prior(), kOutOfMemory;
  EdgeBand(prior, &band);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(prior.pData + static_cast<ptrdiff_t>(y) * prior.lPitch,
                band.pData + static_cast<ptrdiff_t>(y) * band.lPitch, static_cast<size_t>(w));
  }
  qfvideomskd_MaskRelease(mem, &band);

  // Skin-coloured samples of the soft zones, on a grid of the face's sixteenths.
  const int32_t step_x = (face->lRight + 15 - face->lLeft) / 16;
  const int32_t step_y = (face->lBottom + 15 - face->lTop) / 16;
  // Refuses a face so wide that the sampled columns would cover half the image or less: for w =
  // 200 a step of 49 passes and 50 does not. A step of zero would keep the sampling loops from
  // advancing.
  if (w - 2 * step_x <= w / 2 || h < 1 || step_x < 1 || step_y < 1) return release_prior(), kUnsampleable;
  int32_t count = 0;
  for (int32_t y = 0; y < h && count < kMaxSamples; y += step_y) {
    const uint8_t* pix = PlaneRow(view, 0, y);
    const uint8_t* m = prior.pData + static_cast<ptrdiff_t>(y) * prior.lPitch;
    for (int32_t x = 2 * step_x; x < w - 2 * step_x && count < kMaxSamples; x += step_x) {
      const uint8_t* c = pix + 3 * x;
      // Besides a nonzero prior, a sample needs Y of at least 32, U in 75..140, V in 127..189 and
      // V not below U.
      if (m[x] == 0 || c[1] < 75 || c[1] > 140 || c[2] < 127 || c[2] > 189 || c[0] < 32 || c[2] < c[1]) continue;
      samples[count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), Pack(c), m[x], 0};
    }
  }
  if (count == 0) return release_prior(), kNoSkinSample;
  int64_t weight = 0, my_sum[3] = {};
  // The first pass leaves out samples with luma above 229. The second runs only if that left
  // nothing, and then counts them, so the mean always has a sample behind it.
  for (int pass = 0; pass < 2 && weight == 0; ++pass) {
    for (int32_t i = 0; i < count; ++i) {
      const Sample& s = samples[i];
      if (pass == 0 && ((s.colour >> 16) & 0xFF) > 229) continue;
      weight += s.weight;
      my_sum[0] += int64_t{s.weight} * ((s.colour >> 16) & 0xFF);
      my_sum[1] += int64_t{s.weight} * ((s.colour >> 8) & 0xFF);
      my_sum[2] += int64_t{s.weight} * (s.colour & 0xFF);
    }
  }
  if (weight == 0) weight = 1;
  const uint32_t mean = static_cast<uint32_t>(my_sum[0] / weight) << 16 |
                        static_cast<uint32_t>(my_sum[1] / weight) << 8 | static_cast<uint32_t>(my_sum[2] / weight);
  for (int32_t i = 0; i < count; ++i) {
    Sample& s = samples[i];
    // Dividing by the weight favours samples from strong parts of the prior: a distance of 100
    // scores 110 at weight 180 but 200 at weight 99.
    s.score = 200 *
              GetDist(static_cast<int32_t>((s.colour >> 16) & 0xFF), static_cast<int32_t>((s.colour >> 8) & 0xFF),
                      static_cast<int32_t>(s.colour & 0xFF), mean) /
              (s.weight + 1);
  }
  for (int32_t i = 0; i < count; ++i) {  // selection sort: each place takes the first smallest remaining score
    int32_t best = i;
    for (int32_t j = i + 1; j < count; ++j) best = samples[j].score < samples[best].score ? j : best;
    std::swap(samples[i], samples[best]);
  }
  // The worst tenth is dropped, so 50 samples leave 45. A single sample gives a limit of 0; the
  // searches below do nothing and sample 0 remains the seed.
  const int32_t limit = (9 * count) / 10;
  int32_t first = 0;
  for (int32_t i = limit - 1; i >= 0; --i) {
    if (samples[i].score <= kSeedScoreLimit) {
      first = i;
      break;
    }
  }
  int32_t last = first;
  for (int32_t i = first; i < limit; ++i) {
    if (((samples[i].colour >> 16) & 0xFF) > 240) samples[last++] = samples[i];
  }

  // Growth from each seed in turn, depth-first through the soft zones.
  Mask visited{};
  auto stack = Pooled<uint32_t[]>::MakeForOverwrite(mem, static_cast<size_t>(w) * h);
  if (!stack || qfvideomskd_MaskCreate(mem, &visited, w, h) != kOk) {
    qfvideomskd_MaskRelease(mem, &visited);
    return release_prior(), kOutOfMemory;
  }
  // Pushes stop four entries short of the stack's size, and neighbours that find no room are
  // dropped.
  const int64_t room = int64_t{w} * h - 4;
  int32_t visited_last = 2;
  for (int32_t i = 0; i <= last && i < count; ++i) {
    const Sample& seed = samples[i];
    // Seeds in the first third keep full strength, later ones fade. With last = 9, seed 2 gives
    // 284, capped to 256, seed 3 gives 213 and seed 9 gives 85.
    const int32_t strength = std::min(256, (256 * (last + 1)) / (3 * (i + 1)));
    // Clearing is skipped when the previous seed marked at most one pixel; such a mark stays until
    // the next clearing. The starting value of 2 forces a clear for the first seed.
    if (visited_last > 1) qfvideomskd_MaskSet(&visited, 0);
    visited_last = 0;
    int64_t used = 0;
    stack[0] = static_cast<uint32_t>(seed.y) << 16 | static_cast<uint16_t>(seed.x);
    used = 1;
    while (used > 0) {
      const uint32_t top = stack[--used];
      const int32_t x = static_cast<int32_t>(top & 0xFFFF), y = static_cast<int32_t>(top >> 16);
      uint8_t& seen = visited.pData[static_cast<ptrdiff_t>(y) * visited.lPitch + x];
      // A pixel can be pushed by several neighbours before it is first taken off, so the mark is
      // tested again here.
      if (seen != 0) continue;
      seen = 1;
      ++visited_last;
      uint8_t& m = out->pData[static_cast<ptrdiff_t>(y) * out->lPitch + x];
      const int32_t pv = prior.pData[static_cast<ptrdiff_t>(y) * prior.lPitch + x];
      // Growth moves through the soft zones alone: a prior of 0 is outside them and 255 is the
      // solid core, which out already holds.
      if (m >= kStrongValue || pv < 1 || pv > 254) continue;
      const uint8_t* c = PlaneRow(view, 0, y) + 3 * x;
      const int32_t dist =
          GetDistOpti(c[0], c[1], c[2], static_cast<int32_t>((seed.colour >> 16) & 0xFF),
                      static_cast<int32_t>((seed.colour >> 8) & 0xFF), static_cast<int32_t>(seed.colour & 0xFF));
      // A prior of 180 and a distance of 15 give 180 * 240 / 200 = 216; at strength 213 that
      // becomes 179. Distances above 255 make v negative, and the test on t then ends the growth.
      const int32_t v = (pv * (255 - dist)) / 200;
      const int32_t t = (strength * v) >> 8;
      // A seed may not lower what an earlier one wrote, but an equal value lets it pass on to the
      // neighbours.
      if (t <= 63 || t < m) continue;
      // The cap is needed because a prior of 254 at distance 0 gives v = 323.
      m = static_cast<uint8_t>(std::min(t, 255));
      auto push = [&](int32_t nx, int32_t ny) {
        if (used < room && visited.pData[static_cast<ptrdiff_t>(ny) * visited.lPitch + nx] == 0) {
          stack[used++] = static_cast<uint32_t>(ny) << 16 | static_cast<uint32_t>(nx);
        }
      };
      if (y + 1 < h) push(x, y + 1);
      if (x > 0) push(x - 1, y);
      if (x + 1 < w) push(x + 1, y);
      if (y > 0) push(x, y - 1);
    }
  }
  qfvideomskd_MaskRelease(mem, &visited);
  release_prior();
  // The closing needs just out, so the working masks are released first, and its status becomes
  // the result.
  return qfvideomskd_MaskClose_Cross(mem, out, 3);
}
