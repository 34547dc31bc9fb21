// Where each face is cut from the image, how far its crop is reduced, and how its matte goes back into the mask.
#include "skin_extract/api/face_geometry.h"

#include <algorithm>
#include <cstdint>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Turns a face rectangle and its roll into a reduced crop, and later lays the resulting matte over
// a mask. Cutting goes in a fixed order: the enlarged region comes first, the zoom is derived from
// that region and the face's size, and the crop needs both. The region and zoom are handed back
// with the crop. Pasting stretches the matte over a rectangle in mask coordinates and keeps the
// larger value at each pixel, so several faces can share one mask.
constexpr float kPi = 3.1415927f;
constexpr float kCropPixels = 90000.0f;  // crops aim at about 300 x 300
// Dividing the face size by this gives the reduction that leaves the face about 65 pixels wide.
constexpr float kFaceWidthInCrop = 65.0f;
// Caps the reduction so that a face isn't shrunk below about 45 pixels.
constexpr float kLeastFaceWidth = 45.0f;
constexpr int32_t kLargeFace = 300;
bool WithinReach(const QSE_RECT& r) {
  return NearOrigin(r.left) && NearOrigin(r.top) && NearOrigin(r.right) && NearOrigin(r.bottom);
}

int32_t AbsInt(int32_t v) { return v < 0 ? -v : v; }

int32_t Round(float v) { return RoundHalfUp(v); }

}  // namespace

// Near a right angle the margins are fixed fractions of the face; at other tilts the rectangle is
// stretched along the roll direction. Both results are clipped to the image at the end.
int32_t GetFaceRegion(const QSE_RECT& face, int32_t roll, int32_t width, int32_t height, int32_t tolerance,
                      QSE_RECT* region) {
  if (region == nullptr) return kBadGeometry;
  const int32_t w = face.right - face.left;
  const int32_t h = face.bottom - face.top;
  const int32_t r = roll;
  const bool near_right_angle = AbsInt(r) < tolerance || AbsInt(r - 90) < tolerance || AbsInt(r - 180) < tolerance ||
                                AbsInt(r - 270) < tolerance || AbsInt(r - 360) < tolerance;
  QSE_RECT out = face;
  if (near_right_angle) {
    if (IsUprightGroup(r)) {
      const int32_t m = w / 6;
      const bool upright = r <= 45 || r > 314;
      // The 0.6 share goes to the side that is below for an upright face and above for an inverted
      // one. An upright face from (100, 100) to (220, 200) has m = 20, above = 40 and below = 60,
      // giving (80, 60) to (240, 260).
      const auto above = static_cast<int32_t>((upright ? 0.4 : 0.6) * h);
      const auto below = static_cast<int32_t>((upright ? 0.6 : 0.4) * h);
      out = {face.left - m, face.top - above, face.right + m, face.bottom + below};
    } else {
      const int32_t m = h / 6;
      const bool chin_right = r >= 46 && r <= 134;
      const auto left = static_cast<int32_t>((chin_right ? 0.4 : 0.6) * w);
      const auto right = static_cast<int32_t>((chin_right ? 0.6 : 0.4) * w);
      out = {face.left - left, face.top - m, face.right + right, face.bottom + m};
    }
  } else {
    if (h == 0 || w == 0) return kNoExtent;  // a tilted face without height (or width) has no reach
    const float a = static_cast<float>(r) * kPi / 180.0f;
    const float t = FATAN(static_cast<float>(w) / static_cast<float>(h));
    const float sine = FSIN(a);
    const float cosine = FCOS(a);
    // Tells whether a line through the centre at the roll angle leaves by the left and right sides
    // or by the top and bottom. Dividing by the matching sine or cosine keeps the divisor away
    // from zero for a face with positive sides.
    const bool across = (t < a && a < kPi - t) || (kPi + t < a && a < 2 * kPi - t);
    const float reach = across ? static_cast<float>(w) / std::abs(sine) : static_cast<float>(h) / std::abs(cosine);
    // The region grows a third of the reach one way and the full reach the other. For a 90 by 90
    // face at 60 degrees the reach is about 104, so it gains about 30 on the left, 90 on the
    // right, 17 above and 52 below.
    const auto d1x = static_cast<int32_t>(-reach / 3 * sine);
    const auto d1y = static_cast<int32_t>(-reach / 3 * cosine);
    const auto d2x = static_cast<int32_t>(reach * sine);
    const auto d2y = static_cast<int32_t>(reach * cosine);
    out = {face.left + std::min(d1x, d2x), face.top + std::min(d1y, d2y), face.right + std::max(d1x, d2x),
           face.bottom + std::max(d1y, d2y)};
  }
  out.left = std::max(out.left, 0);
  out.top = std::max(out.top, 0);
  out.right = std::min(out.right, width - 1);
  out.bottom = std::min(out.bottom, height - 1);
  *region = out;
  return kOk;
}

// Takes the largest of three wishes: the area target, the face target and the caller's least zoom.
// For a 600 by 600 region and a face of 130 with weight 50, z_area is 2, z_face is (2 * 50 + 50 *
// 1) / 100 = 1.5, and 2 is used as it is under the cap of 130 / 45.
int32_t CalcFaceZoom(const QSE_RECT& region, int32_t face_size, int32_t roll, float least_zoom, float* zoom,
                     int32_t weight_percent) {
  if (zoom == nullptr) return kBadGeometry;
  int32_t work_w = region.right - region.left;
  int32_t work_h = region.bottom - region.top;
  // A clearly tilted crop is measured by its size after rotation.
  if (roll >= 20 && roll <= 340) qfvideomskd_GetRolledSize(work_w, work_h, roll, &work_w, &work_h);
  const float z_area = FSQRT(static_cast<float>(work_w) * static_cast<float>(work_h) / kCropPixels);
  const auto face_in_crop = static_cast<float>(static_cast<double>(face_size) / kFaceWidthInCrop);
  const int32_t p = weight_percent;
  const float z_face =
      (face_in_crop * static_cast<float>(100 - p) + static_cast<float>(p * std::max(1, face_size / kLargeFace))) /
      100.0f;
  const float z = std::max({z_area, z_face, least_zoom});
  const auto z_max = static_cast<float>(static_cast<double>(face_size) / kLeastFaceWidth);
  *zoom = std::max(1.0f, std::min(z_max, z));
  return kOk;
}

int32_t CropZoomFace(hMemMgr mem, const Img& image, float zoom, const QSE_RECT& region, Img* crop) {
  if (crop == nullptr) return kMissing;
  // Written as a negation so that a NaN zoom is refused as well.
  if (!(zoom > 0.0f)) return kBadGeometry;
  const int32_t format = image.lPixelArrayFormat;
  if (format == kFmtBgr || format == kFmtYuv || format == kFmtYuyv) {
    return qfvideomskd_ImgLocZoom(mem, &image, zoom, &region, crop);
  }
  if (!IsInputFormat(format)) return kOk;
  // The remaining input formats are cut in their own format first and then converted, so only the
  // reduced pixels go through the conversion.
  OwnedPlanes cut(mem);
  int32_t status = qfvideomskd_ImgLocZoom(mem, &image, zoom, &region, &cut.image());
  if (status != kOk) return status;
  status = qfvideomskd_ImgCreate(mem, crop, kFmtYuyv, cut.image().lWidth, cut.image().lHeight);
  if (status != kOk) return status;
  return qfvideomskd_ImgTrans(&cut.image(), crop);
}

int32_t CutFace(hMemMgr mem, const Img& image, const QSE_RECT& face, int32_t roll, int32_t tolerance, float least_zoom,
                int32_t weight_percent, FaceCut* cut, Img* crop) {
  // Comes before the subtractions below, which work on the raw coordinates.
  if (!WithinReach(face)) return kBadGeometry;
  // Measures across the face: the rectangle's width when the head is upright or inverted, its
  // height when it lies sideways.
  const int32_t size = IsUprightGroup(roll) ? face.right - face.left : face.bottom - face.top;
  if (size < 1) return kNoExtent;
  cut->zoom = 1.0f;
  // Each step runs only if the one before succeeded, and the first failure is returned.
  int32_t status = GetFaceRegion(face, roll, image.lWidth, image.lHeight, tolerance, &cut->region);
  if (status == kOk) status = CalcFaceZoom(cut->region, size, roll, least_zoom, &cut->zoom, weight_percent);
  if (status == kOk) status = CropZoomFace(mem, image, cut->zoom, cut->region, crop);
  return status;
}

int32_t ClampFaceInfo(FaceItem* face, int32_t width, int32_t height) {
  if (face == nullptr) return kMissing;
  // A face without points returns here, with its rectangle left unclamped too.
  if (face->pPoints == nullptr) return kOk;
  if (face->lPtNum < 0) return kBadGeometry;
  face->lLeft = ClampIndex(face->lLeft, width);
  face->lTop = ClampIndex(face->lTop, height);
  face->lRight = ClampIndex(face->lRight, width);
  face->lBottom = ClampIndex(face->lBottom, height);
  for (int32_t k = 0; k < face->lPtNum; ++k) {
    face->pPoints[2 * k] = ClampIndex(face->pPoints[2 * k], width);
    face->pPoints[2 * k + 1] = ClampIndex(face->pPoints[2 * k + 1], height);
  }
  return kOk;
}

namespace {

// Pastes the matte by maximum with one fixed-point step for both axes: destination pixel k of the clamped
// rectangle reads matte index (half + k step) >> shift.
void PasteByStep(const MyImg& matte, const QSE_RECT& rect, int32_t step, int32_t shift, uint8_t* data, int32_t pitch,
                 int32_t width, int32_t height) {
  // Half a unit, added for rounding. With shift 10 and step 512, pixels 0, 1, 2 and 3 read matte
  // indices 0, 1, 1 and 2.
  const int32_t half = 1 << (shift - 1);
  const int32_t x0 = Clamp(rect.left, 0, width - 1);
  const int32_t y0 = Clamp(rect.top, 0, height - 1);
  const int32_t columns = std::max(0, std::min(rect.right, width)) - x0;
  const int32_t rows = std::max(0, std::min(rect.bottom, height)) - y0;
  for (int32_t j = 0; j < rows; ++j) {
    const int32_t sy = static_cast<int32_t>((int64_t{half} + int64_t{j} * step) >> shift);
    // The index doesn't fall as j rises, because the callers' steps aren't negative, so no later
    // row could fit either.
    if (sy >= matte.lHeight) break;
    const uint8_t* in = ByteRow(matte, sy);
    uint8_t* out = data + static_cast<ptrdiff_t>(y0 + j) * pitch + x0;
    for (int32_t i = 0; i < columns; ++i) {
      const int32_t sx = static_cast<int32_t>((int64_t{half} + int64_t{i} * step) >> shift);
      if (sx >= matte.lWidth) continue;
      // The maximum lets overlapping mattes add to the mask without wiping what an earlier one
      // wrote.
      out[i] = std::max(out[i], in[sx]);
    }
  }
}

}  // namespace

int32_t PasteStillMatte(const MyImg& matte, const QSE_RECT& region, int32_t image_width, Msk* mask) {
  if (mask == nullptr || mask->pData == nullptr || mask->lWidth <= 0) return kMissing;
  // One factor, taken from the widths, scales both axes, so the mask must have the image's
  // proportions.
  const float f = static_cast<float>(image_width) / static_cast<float>(mask->lWidth);
  if (!(f > 0.0f)) return kZeroScale;
  const QSE_RECT mapped{Round(static_cast<float>(region.left) / f), Round(static_cast<float>(region.top) / f),
                        Round(static_cast<float>(region.right) / f), Round(static_cast<float>(region.bottom) / f)};
  if (mapped.right - mapped.left <= 0 || matte.lWidth <= 0) return kOk;  // nothing to paste, nothing to divide by
  const float span = static_cast<float>(mapped.right - mapped.left) / static_cast<float>(matte.lWidth);
  // The numerator 1024 must match the shift of 10 passed below. Image width 1200 and mask width
  // 400 give f = 3; a region 600 wide maps to 200, and a matte 100 wide then has span 2 and step
  // 512.
  const auto step = static_cast<int32_t>(1024.0f / span);
  PasteByStep(matte, mapped, step, 10, mask->pData, mask->lPitch, mask->lWidth, mask->lHeight);
  return kOk;
}

// The rectangle is already in mask coordinates here, so no image scale is applied.
int32_t PasteFaceMask(const MyImg& matte, const QSE_RECT& rect, Mask* mask) {
  if (mask == nullptr || mask->pData == nullptr) return kMissing;
  if (rect.right - rect.left <= 0 || matte.lWidth <= 0 || matte.lHeight <= 0) return kOk;
  const float span = static_cast<float>(rect.right - rect.left) / static_cast<float>(matte.lWidth);
  // Eight fraction bits, matching the shift of 8: a matte 100 wide on a rectangle 200 wide gives
  // step 128.
  const auto step = static_cast<int32_t>(256.0f / span);
  PasteByStep(matte, rect, step, 8, mask->pData, mask->lPitch, mask->lWidth, mask->lHeight);
  return kOk;
}

}  // namespace portiva::skin
