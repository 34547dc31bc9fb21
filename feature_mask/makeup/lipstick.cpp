// Lipstick and eye-line recolouring of YUYV images from a four-plane colour template, the luma contrast stretch
// the lipstick runs first, and box smoothing whose strength follows a mask.
#include <algorithm>

#include "core/saturate.h"
#include "feature_mask/image/convert.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using portiva::core::ClampToByte;

namespace {

// Edits an image in place under the control of 8-bit masks. Colouring enters through
// qfmImgClrBy_BGR_Mask, which checks the area, aligns it to whole YUYV pairs and dispatches on the
// kind. Both kinds end in Recolour; the lipstick path first stretches the luma, and that order
// matters because Recolour takes each pixel's brightness from the image as it then stands.
// Smoothing is a separate path, where two entry points supply different pixel accessors to one
// shared loop.
constexpr uint32_t kYuyv = QFM_INTERIOR_YUYV;
constexpr float kContrast = 1.75f;
constexpr int32_t kLipstick = 0;
constexpr int32_t kEyeLine = 2;
constexpr int32_t kEyeLineSaturationLift = 30;

// The rectangle is half-open, so right and bottom may equal the image size. An empty or reversed
// rectangle can pass too; the loops over it then do not run.
bool InsideImage(const qfmAreaMask& m, const QFM_IMAGE& im) {
  return m.lLeft >= 0 && m.lRight <= im.i32Width && m.lTop >= 0 && m.lBottom <= im.i32Height;
}

// An even x gives the start of a pair. An odd x gives the pair's second luma byte, so stepping by
// two bytes from either one visits luma only.
uint8_t* PairAt(const QFM_IMAGE& im, int32_t x, int32_t y) {
  return im.ppu8Plane[0] + static_cast<ptrdiff_t>(y) * im.pi32Pitch[0] + 2 * x;
}

uint32_t Channel(uint32_t v, int32_t i) { return (v >> (16 - 8 * i)) & 0xFF; }

// Recolours the pairs of the area from the template's hue (and saturation), keeping each pixel's brightness.
void Recolour(const QFM_IMAGE& im, int32_t x0, int32_t top, int32_t width, int32_t height, const qfmBGRMask& t,
              const int32_t* levels, bool eye_line) {
  const qfmAreaMask& blue = t.astMask[0];
  const qfmAreaMask& weight = t.astMask[3];
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* pair = PairAt(im, x0, top + j);
    const uint8_t* w_row = weight.pData + static_cast<ptrdiff_t>(j) * weight.lPitch;
    auto colour_sample = [&](int32_t plane, int32_t i) {
      // All three colour planes are addressed with plane 0's pitch, so they must share it. The
      // weight plane uses its own.
      return t.astMask[plane].pData[static_cast<ptrdiff_t>(j) * blue.lPitch + i];
    };
    for (int32_t i = 0; i + 1 < width; i += 2, pair += 4) {
      const int32_t m[2] = {w_row[i], w_row[i + 1]};
      // A pair is skipped only if both weights are zero. With one covered pixel, the other gets w
      // = 0 but still goes through the conversions and the shared chroma.
      if (m[0] == 0 && m[1] == 0) continue;
      // Results wait here until both pixels are done, because the second pixel still reads the
      // chroma bytes that the pair shares.
      uint32_t yuv[2];
      for (int32_t k = 0; k < 2; ++k) {
        // Two levels are read, one for each pixel of the pair. Eye-line weights are twice as
        // strong and can pass 256: level 200 with mask 200 gives 312.
        const int32_t w = (levels[k] * m[k]) / (eye_line ? 128 : 256);
        // The template is stored inverted, so every sample is subtracted from 255. Plane 2 lands
        // in the red byte and plane 0 in the blue one.
        const uint32_t tpl = uint32_t{static_cast<uint8_t>(255 - colour_sample(2, i + k))} << 16 |
                             uint32_t{static_cast<uint8_t>(255 - colour_sample(1, i + k))} << 8 |
                             static_cast<uint8_t>(255 - colour_sample(0, i + k));
        const uint32_t th = qfmRGB2HSV(tpl);
        const uint32_t p = qfmYUV2RGB(uint32_t{pair[2 * k]} << 16 | uint32_t{pair[1]} << 8 | pair[3]);
        const uint32_t q = qfmRGB2HSV(p);
        uint32_t saturation = (th >> 8) & 0xFF;
        if (eye_line) {
          // The eye line takes its saturation from the image, not the template: 100 becomes 230,
          // and from 113 upwards it is held at 255.
          const float lifted = 2.0f * static_cast<float>((q >> 8) & 0xFF) + kEyeLineSaturationLift;
          saturation = lifted <= 255.0f ? static_cast<uint32_t>(lifted) : 255;
        }
        const uint32_t n = qfmHSV2RGB((th & 0xFF0000u) | saturation << 8 | (q & 0xFF));
        uint32_t out = 0;
        for (int32_t c = 0; c < 3; ++c) {
          const auto pc = static_cast<int32_t>(Channel(p, c)), nc = static_cast<int32_t>(Channel(n, c));
          // With w above 256 the blend overshoots, hence the clamp. For w = 312, nc = 0 and pc =
          // 255 the shifted sum is -56, which becomes 0.
          out |= uint32_t{ClampToByte((w * nc + (256 - w) * pc) >> 8)} << (16 - 8 * c);
        }
        yuv[k] = qfmRGB2YUV(out);
      }
      pair[0] = static_cast<uint8_t>(yuv[0] >> 16);
      pair[2] = static_cast<uint8_t>(yuv[1] >> 16);
      // The pair has one U and one V, so the two results are averaged, rounding down: 101 and 104
      // give 102.
      pair[1] = static_cast<uint8_t>((((yuv[0] >> 8) & 0xFF) + ((yuv[1] >> 8) & 0xFF)) >> 1);
      pair[3] = static_cast<uint8_t>(((yuv[0] & 0xFF) + (yuv[1] & 0xFF)) >> 1);
    }
  }
}

// Box mean of the window clipped to the mask's rectangle, blended by the mask through the given pixel access.
template <class Get, class Set>
void SmoothByMask(const qfmAreaMask& m, int32_t radius, int32_t level, Get get, Set set) {
  for (int32_t y = m.lTop; y < m.lBottom; ++y) {
    for (int32_t x = m.lLeft; x < m.lRight; ++x) {
      const int32_t sample = m.pData[static_cast<ptrdiff_t>(y - m.lTop) * m.lPitch + (x - m.lLeft)];
      // Even a full mask does not replace the pixel at level 256: sample 255 scales to 159, so w =
      // 159 of 256. Weights of 0 and 1 leave the pixel untouched.
      const int32_t w = (level * ((sample * 5) >> 3)) >> 8;
      if (w <= 1) continue;
      // Clipping to the mask's rectangle, which callers have checked against the image, keeps
      // reads inside the image. The window always holds (x, y) itself, so the divisor n is at
      // least 1.
      const int32_t x0 = std::max(x - radius, m.lLeft), x1 = std::min(x + radius + 1, m.lRight);
      const int32_t y0 = std::max(y - radius, m.lTop), y1 = std::min(y + radius + 1, m.lBottom);
      int64_t sum[3] = {0, 0, 0};
      for (int32_t yy = y0; yy < y1; ++yy) {
        for (int32_t xx = x0; xx < x1; ++xx) {
          const uint32_t v = get(xx, yy);
          for (int32_t c = 0; c < 3; ++c) sum[c] += Channel(v, c);
        }
      }
      const int64_t n = static_cast<int64_t>(x1 - x0) * (y1 - y0);
      const uint32_t p = get(x, y);
      uint32_t out = 0;
      for (int32_t c = 0; c < 3; ++c) {
        const int64_t mean = (sum[c] + n / 2) / n;
        // With w = 62, pixel 100 and mean 60 this is 23120, which rounds to 90. The result is
        // written straight back, so later windows include already smoothed pixels and the scan
        // order affects the output.
        const int64_t s = (256 - w) * static_cast<int64_t>(Channel(p, c)) + w * mean;
        out |= static_cast<uint32_t>(((s >= 0 ? s + 128 : s - 129) / 256) & 0xFF) << (16 - 8 * c);
      }
      set(x, y, out);
    }
  }
}

}  // namespace

extern "C" {

int32_t _AdjustYChannelContrast(void* /*pOpaque*/, QFM_IMAGE* pImg, const qfmAreaMask* pMask) {
  if (!pImg || !pMask || !pMask->pData || pImg->u32Format != kYuyv) return fm::kOk;
  if (!InsideImage(*pMask, *pImg)) return fm::kOutsideImage;
  // An odd last column is left out of both the mean and the stretch.
  const int32_t pairs = (pMask->lRight - pMask->lLeft) / 2;
  auto sample = [pMask](int32_t i, int32_t j) {
    return static_cast<int32_t>(pMask->pData[static_cast<ptrdiff_t>(j) * pMask->lPitch + i]);
  };
  int64_t sum = 0, count = 0;
  for (int32_t j = 0; j < pMask->lBottom - pMask->lTop; ++j) {
    const uint8_t* row = PairAt(*pImg, pMask->lLeft, pMask->lTop + j);
    for (int32_t i = 0; i < 2 * pairs; ++i) {
      // Any non-zero mask value counts fully towards the mean; the mask's strength matters only in
      // the blend below.
      if (sample(i, j) != 0) sum += row[2 * i], ++count;
    }
  }
  if (count == 0) return fm::kOk;
  const auto mean = static_cast<float>(sum / count);
  uint8_t table[256];
  for (int32_t v = 0; v < 256; ++v) {
    // With mean 100, luma 140 becomes 170, while 30 falls below zero and is held at 0.
    table[v] = ClampToByte(portiva::core::SaturateCast<int32_t>(mean + (static_cast<float>(v) - mean) * kContrast));
  }
  for (int32_t j = 0; j < pMask->lBottom - pMask->lTop; ++j) {
    uint8_t* row = PairAt(*pImg, pMask->lLeft, pMask->lTop + j);
    for (int32_t i = 0; i < 2 * pairs; ++i) {
      const int32_t m = sample(i, j);
      if (m != 0) row[2 * i] = static_cast<uint8_t>((table[row[2 * i]] * m + row[2 * i] * (256 - m)) / 256);
    }
  }
  return fm::kOk;
}

int32_t _TransImgBy_BGRMask_YUYV_Lipstick(void* pOpaque, QFM_IMAGE* pImg, uint8_t* pFirstPair, int32_t lPitch,
                                          const qfmBGRMask* pMask, int32_t lWidth, int32_t lHeight,
                                          const int32_t* plLevels) {
  if (!pImg || !pFirstPair || !pMask || !plLevels) return fm::kNullArgument;
  // This uses plane 3's own rectangle, whereas Recolour places the same plane at the first pair,
  // so the two positions should agree. The result is not looked at: if the stretch is refused,
  // recolouring still runs.
  _AdjustYChannelContrast(pOpaque, pImg, &pMask->astMask[3]);
  // Turns the pointer back into coordinates, so lPitch must equal the image's own pitch. With
  // pitch 640, offset 1304 is row 2, column 12.
  const auto offset = pFirstPair - pImg->ppu8Plane[0];
  Recolour(*pImg, static_cast<int32_t>((offset % lPitch) / 2), static_cast<int32_t>(offset / lPitch), lWidth, lHeight,
           *pMask, plLevels, false);
  return fm::kOk;
}

int32_t _TransImgBy_BGRMask_YUYV_Eyeline(void* /*pOpaque*/, QFM_IMAGE* pImg, uint8_t* pFirstPair, int32_t lPitch,
                                         const qfmBGRMask* pMask, int32_t lWidth, int32_t lHeight,
                                         const int32_t* plLevels) {
  if (!pImg || !pFirstPair || !pMask || !plLevels) return fm::kNullArgument;
  const auto offset = pFirstPair - pImg->ppu8Plane[0];
  Recolour(*pImg, static_cast<int32_t>((offset % lPitch) / 2), static_cast<int32_t>(offset / lPitch), lWidth, lHeight,
           *pMask, plLevels, true);
  return fm::kOk;
}

int32_t qfmImgClrBy_BGR_Mask(void* pOpaque, QFM_IMAGE* pImg, const qfmBGRMask* pMask, const int32_t* plLevels,
                             int32_t lKind) {
  if (!pImg || !pMask || !plLevels) return fm::kNullArgument;
  const qfmAreaMask& area = pMask->astMask[0];
  // Shrinks the area inwards to whole pairs: columns 7 to 21 become 8 to 20. The right edge is
  // also cut to the image width, which is why only the other three sides are tested later.
  const int32_t x0 = area.lLeft + (area.lLeft & 1);
  const int32_t x1 = std::min(pImg->i32Width, area.lRight) & ~1;
  if (x0 >= x1 || area.lTop >= area.lBottom) return fm::kNullArgument;
  if (pImg->u32Format != kYuyv) return fm::kOk;
  // Rows and columns outside the image would be written: refuse them and leave the image as it is.
  if (x0 < 0 || area.lTop < 0 || area.lBottom > pImg->i32Height) return fm::kOutsideImage;
  uint8_t* first = PairAt(*pImg, x0, area.lTop);
  const int32_t w = x1 - x0, h = area.lBottom - area.lTop;
  if (lKind == kEyeLine) {
    return _TransImgBy_BGRMask_YUYV_Eyeline(pOpaque, pImg, first, pImg->pi32Pitch[0], pMask, w, h, plLevels);
  }
  if (lKind == kLipstick) {
    return _TransImgBy_BGRMask_YUYV_Lipstick(pOpaque, pImg, first, pImg->pi32Pitch[0], pMask, w, h, plLevels);
  }
  // A kind other than the two above leaves the image unchanged and still reports success.
  return fm::kOk;
}

int32_t qfmImgSmoothByMask_YUYV_Arm(void* /*pOpaque*/, QFM_IMAGE* pImg, const qfmAreaMask* pMask, int32_t lRadius,
                                    int32_t lLevel) {
  if (!pImg || !pMask || !pMask->pData) return fm::kNullArgument;
  // This comes before the format test, so a zero radius or level succeeds for any format.
  if (lRadius <= 0 || lLevel <= 0) return fm::kOk;
  if (pImg->u32Format != kYuyv) return fm::kUnsupportedFormat;
  if (pMask->lTop >= pMask->lBottom) return fm::kOk;
  if (!InsideImage(*pMask, *pImg)) return fm::kOutsideImage;
  SmoothByMask(
      *pMask, lRadius, lLevel, [pImg](int32_t x, int32_t y) { return qfmImgGetPixel_YUYV(pImg, x, y); },
      [pImg](int32_t x, int32_t y, uint32_t v) { qfmImgSetPixel_YUYV(pImg, x, y, v); });
  return fm::kOk;
}

int32_t qfmImgSmoothByMask(void* pOpaque, QFM_IMAGE* pImg, const qfmAreaMask* pMask, int32_t lRadius, int32_t lLevel) {
  if (!pImg || !pMask || !pMask->pData) return fm::kNullArgument;
  // Tested before the radius and level, so a rectangle outside the image is an error here even if
  // no smoothing is requested.
  if (!InsideImage(*pMask, *pImg)) return fm::kOutsideImage;
  if (pImg->u32Format == kYuyv) return qfmImgSmoothByMask_YUYV_Arm(pOpaque, pImg, pMask, lRadius, lLevel);
  if (lRadius <= 0 || lLevel <= 0 || pMask->lTop >= pMask->lBottom) return fm::kOk;
  SmoothByMask(
      *pMask, lRadius, lLevel, [pImg](int32_t x, int32_t y) { return qfmImgGetPixel(pImg, x, y); },
      [pImg](int32_t x, int32_t y, uint32_t v) { qfmImgSetPixel(pImg, x, y, v); });
  return fm::kOk;
}

}  // extern "C"
