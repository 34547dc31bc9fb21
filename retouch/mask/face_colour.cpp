// The skin colour of the largest face, measured on the skin mask's grid, and the elliptic fade below each chin.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/saturate.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/mask/outline_spread.h"

using namespace portiva::retouch;

namespace {

// Stands in for the mean when no mask cell in the face counts as skin; packed like the real
// result, Y in bits 16 to 23, U in 8 to 15, V in 0 to 7.
constexpr uint32_t kDefaultFaceColour = 0x8C6F96u;  // Y 140, U 111, V 150
// A mask cell must exceed this, so 149 is skipped and 150 is counted.
constexpr int32_t kSkinSample = 149;

// The strict comparison lets the first of equally large faces win and yields index 0 when no face
// has a positive area. The caller must have checked face_count, since 0 also comes back for an
// empty list. The product is widened to 64 bits before it is formed.
int32_t LargestFace(const QMR_CONTEXT& c) {
  int32_t best = 0;
  int64_t best_area = 0;
  for (int32_t i = 0; i < c.face_count; ++i) {
    const MR31Rect& r = c.rects[i];
    const int64_t area = static_cast<int64_t>(r.bottom - r.top) * (r.right - r.left);
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  return best;
}

struct Sample {
  uint32_t y, u, v;
};

// Reads one pixel as Y, U, V with the chroma shared by its 2 x 2 block, or by its horizontal pair
// in YUYV. Coordinates are not checked here, and an unsupported format leaves *out untouched.
bool SampleAt(const MR31Img& image, int32_t x, int32_t y, Sample* out) {
  const auto& p = image.u.planes;
  switch (image.u32Format) {
    case MR31_FMT_YUV420PLANAR:
      *out = {p.apu8Plane[0][static_cast<intptr_t>(y) * p.ai32Pitch[0] + x],
              p.apu8Plane[1][static_cast<intptr_t>(y / 2) * p.ai32Pitch[1] + x / 2],
              p.apu8Plane[2][static_cast<intptr_t>(y / 2) * p.ai32Pitch[2] + x / 2]};
      return true;
    case MR31_FMT_YUYV: {
      // A YUYV pair takes four bytes, Y U Y V, so x = 5 reads Y at byte 10 and the pair's U and V
      // at bytes 9 and 11.
      const uint8_t* row = image.u.buffer.pu8Data + static_cast<intptr_t>(y) * image.u.buffer.i32Pitch;
      *out = {row[2 * x], row[4 * (x / 2) + 1], row[4 * (x / 2) + 3]};
      return true;
    }
    case MR31_FMT_YUV420LP:
    case MR31_FMT_YUV420VU: {
      // Interleaved chroma keeps one two-byte pair for two columns, so clearing bit 0 of x gives
      // the pair's offset: x = 5 starts at byte 4. Only the order inside the pair differs between
      // the two formats.
      const uint8_t* chroma = p.apu8Plane[1] + static_cast<intptr_t>(y / 2) * p.ai32Pitch[1] + (x & ~1);
      const bool u_first = image.u32Format == MR31_FMT_YUV420LP;
      *out = {p.apu8Plane[0][static_cast<intptr_t>(y) * p.ai32Pitch[0] + x], chroma[u_first ? 0 : 1],
              chroma[u_first ? 1 : 0]};
      return true;
    }
    default:
      return false;
  }
}

// Must list exactly the formats SampleAt handles, because QMR_GetFaceRgnInfo relies on this test
// and ignores SampleAt's result.
bool IsSampled(uint32_t format) {
  return format == MR31_FMT_YUV420PLANAR || format == MR31_FMT_YUYV || format == MR31_FMT_YUV420LP ||
         format == MR31_FMT_YUV420VU;
}

struct Point {
  int32_t x, y;
};

float Distance(float dx, float dy) { return MR31FSQRT(dx * dx + dy * dy); }

}  // namespace

extern "C" {

PORTIVA_API int32_t QMR_GetFaceRgnInfo(QMR_HANDLE hHandle, const MR31Img* pImage, uint32_t* pu32Colour,
                                       uint32_t* pu32Histogram) {
  if (hHandle == nullptr || pImage == nullptr || pu32Colour == nullptr) return kNullArgument;
  const QMR_CONTEXT& c = *hHandle;
  if (c.face_count <= 0 || c.rects == nullptr || c.mask.pu8Data == nullptr) return kNullArgument;
  const MR31Rect face = c.rects[LargestFace(c)];
  // The sides are widened to multiples of four, 13 to 12 and 50 to 52. The bounds test below uses
  // the widened sides, so every sampled x lies inside the picture.
  const int32_t l = face.left & ~3;
  const int32_t r = (face.right + 3) & ~3;
  const int32_t t = face.top;
  const int32_t b = face.bottom;
  if (r > pImage->i32Width || b > pImage->i32Height || b <= t || l >= r || l < 0 || t < 0) return kNullArgument;
  if (!IsSampled(pImage->u32Format)) return kUnknownFormat;
  const int32_t f = c.mask_scale;
  std::array<uint32_t, 256> histogram{};
  uint32_t sums[3] = {};
  uint32_t count = 0;
  // One picture pixel is read per mask cell, at the cell's top left corner. With f = 4 and a face
  // from row 10 to 30, rows 8, 12, 16, 20 and 24 are visited.
  for (int32_t y = (t / f) * f; y < (b / f) * f; y += f) {
    const uint8_t* mask = c.mask.pu8Data + static_cast<intptr_t>(y / f) * c.mask.i32Pitch;
    for (int32_t x = (l / f) * f; x < (r / f) * f; x += f) {
      // The two range tests must come before the mask read, as the face may reach past the mask's
      // last cell.
      if (x / f >= c.mask.i32Width || y / f >= c.mask.i32Height || mask[x / f] <= kSkinSample) continue;
      Sample s{};
      SampleAt(*pImage, x, y, &s);
      ++histogram[s.y];
      sums[0] += s.y;
      sums[1] += s.u;
      sums[2] += s.v;
      ++count;
    }
  }
  *pu32Colour = count == 0 ? kDefaultFaceColour : (sums[0] / count) << 16 | (sums[1] / count) << 8 | sums[2] / count;
  // The luma histogram is optional. When requested, all 256 entries are overwritten, with zeros if
  // no skin was found.
  if (pu32Histogram != nullptr) std::copy(histogram.begin(), histogram.end(), pu32Histogram);
  return kOk;
}

PORTIVA_API int32_t QMR_GetFaceInfo(QMR_HANDLE hHandle, const QMR_IMAGE* pImage, uint32_t* pu32Colour) {
  if (hHandle == nullptr || pu32Colour == nullptr) return kNullArgument;
  // Works on a local copy of the image descriptor, so replacing or converting it leaves the
  // handle's own descriptor as it was.
  MR31Img image = hHandle->image;
  if (pImage != nullptr) QMR_TransToInteriorImgFmt(&image, pImage);
  const int32_t f = hHandle->mask_scale;
  // The mask must match the picture cell for cell: at scale 4 a picture 640 wide needs a mask 160
  // wide. Without a mask this test is skipped, and QMR_GetFaceRgnInfo answers kNullArgument later.
  if (hHandle->mask.pu8Data != nullptr &&
      (image.i32Width / f != hHandle->mask.i32Width || image.i32Height / f != hHandle->mask.i32Height)) {
    return kSizeMismatch;
  }
  const int32_t code = MR31ImgChunky2Plannar(&image);
  if (code != kOk) return code;
  return QMR_GetFaceRgnInfo(hHandle, &image, pu32Colour, nullptr);
}

// Darkens the mask in place inside an ellipse centred on each chin, with its long axis parallel to
// the line through the mouth corners. Outline points are in picture pixels and are divided by
// lScale to reach the mask's grid.
PORTIVA_API int32_t _ReduceNeckMask(int32_t /*lUnused*/, MR31Mask* pMask, const QMR_POINTS* pOutlines, int32_t lFaceNum,
                                    int32_t lScale) {
  if (pMask == nullptr || pOutlines == nullptr || lScale < 1) return kNullArgument;
  // The first outline decides for the whole call: if it is not a full one, no face is processed
  // and the mask stays unchanged, still with kOk.
  if (lFaceNum < 1 || pOutlines[0].lPtNum != kMaxOutlinePoints) return kOk;
  for (int32_t i = 0; i < lFaceNum; ++i) {
    const QMR_POINTS& outline = pOutlines[i];
    if (outline.lPtNum != kMaxOutlinePoints || outline.pi32Points == nullptr) continue;  // no chin to read
    const auto at = [&](int32_t k) {
      return Point{outline.pi32Points[2 * k] / lScale, outline.pi32Points[2 * k + 1] / lScale};
    };
    const Point a = at(kMouthLeft);
    const Point b = at(kMouthRight);
    const Point c = at(kChin);
    // Coinciding mouth corners give no direction and would make ab zero, the divisor for the foci.
    if (a.x == b.x && a.y == b.y) continue;
    const Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // The long half-axis is 1.4 times the distance from mouth centre to chin, and the short one
    // half of that. A distance of 30 gives 42 and 21, and a focal distance of 36 after truncation.
    const auto major = static_cast<int32_t>(
        1.4 * static_cast<double>(Distance(static_cast<float>(m.x - c.x), static_cast<float>(m.y - c.y))));
    if (major < 2) continue;
    const auto minor = portiva::core::SaturateCast<int32_t>(0.5 * major);
    const float focal = MR31FSQRT(static_cast<float>(major * major - minor * minor));
    const auto focal_whole = static_cast<float>(static_cast<int32_t>(focal));
    const float ab = Distance(static_cast<float>(a.x - b.x), static_cast<float>(a.y - b.y));
    const Point f1{c.x + portiva::core::SaturateCast<int32_t>(focal_whole * static_cast<float>(a.x - b.x) / ab),
                   c.y + portiva::core::SaturateCast<int32_t>(focal_whole * static_cast<float>(a.y - b.y) / ab)};
    // Mirroring the first focus keeps the chin exactly midway between the two, whatever rounding
    // the first one took.
    const Point f2{2 * c.x - f1.x, 2 * c.y - f1.y};
    const float e = focal_whole / static_cast<float>(major);
    const float two_a = 2.0f * static_cast<float>(major);
    // The long half-axis bounds the ellipse at any tilt, so this square, cut to the mask, covers
    // it.
    for (int32_t y = std::max(c.y - major, 0); y <= std::min(c.y + major, pMask->i32Height - 1); ++y) {
      uint8_t* row = pMask->pu8Data + static_cast<intptr_t>(y) * pMask->i32Pitch;
      for (int32_t x = std::max(c.x - major, 0); x <= std::min(c.x + major, pMask->i32Width - 1); ++x) {
        const float d = Distance(static_cast<float>(x - f1.x), static_cast<float>(y - f1.y)) +
                        Distance(static_cast<float>(x - f2.x), static_cast<float>(y - f2.y));
        if (d > two_a) continue;
        // Maps the summed distance to the foci onto a factor from about 0.1 between the foci to
        // 1.0 on the rim. With half-axis 42 and focal distance 36, a sum of 72 gives 0.1 and 84
        // gives 1, so the fade joins the surroundings without a step. Ellipses that overlap
        // multiply their factors.
        const float factor = (d / two_a - e) * 0.9f / (1.0f - e) + 0.1f;
        row[x] = portiva::core::SaturateCast<uint8_t>(static_cast<float>(row[x]) * factor);
      }
    }
  }
  return kOk;
}

}  // extern "C"
