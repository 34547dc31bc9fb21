// The luma-adaptive blend: inside an area mask each pixel's luma is drawn toward the colour's luma (or shifted by
// the gap between it and the area's mean luma) and its chroma toward the colour's, weighted by the mask sample
// and the level. One body for the seven fast layouts and the pixel-accessor road.
#include <algorithm>
#include <cstdlib>

#include "core/saturate.h"
#include "feature_mask/makeup/fast_layouts.h"
#include "feature_mask/makeup/luma_adaptive_blend.h"
#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {
namespace {

constexpr uint32_t kAdapt = 1;
constexpr uint32_t kLumaWeight = 2;
constexpr uint32_t kLumaShift = 4;

uint8_t Sample(const qfmAreaMask& m, int32_t x, int32_t y) {
  return m.pData[static_cast<ptrdiff_t>(y - m.lTop) * m.lPitch + (x - m.lLeft)];
}

uint8_t Mix(int32_t target, int32_t value, int32_t w) {
  return static_cast<uint8_t>((target * w + 128 + value * (256 - w)) >> 8);
}

// Luma and chroma of one pixel, through the fast description or the pixel access.
class Pixels {
 public:
  Pixels(QFM_IMAGE* im, FastLayout layout) : im_(im), layout_(layout) {}
  int32_t Luma(int32_t x, int32_t y) const {
    return layout_ == FastLayout::kNone ? static_cast<int32_t>((qfmImgGetPixel(im_, x, y) >> 16) & 0xFF)
                                        : *LumaAt(*im_, layout_, x, y);
  }
  // Writes the luma and, when asked, the chroma blended toward (uc, vc) by w.
  void Write(int32_t x, int32_t y, uint8_t luma, bool chroma, int32_t uc, int32_t vc, int32_t w) const {
    if (layout_ == FastLayout::kNone) {
      const uint32_t p = qfmImgGetPixel(im_, x, y);
      const uint8_t u = Mix(uc, static_cast<int32_t>((p >> 8) & 0xFF), w);
      const uint8_t v = Mix(vc, static_cast<int32_t>(p & 0xFF), w);
      qfmImgSetPixel(im_, x, y, uint32_t{luma} << 16 | uint32_t{u} << 8 | v);
      return;
    }
    *LumaAt(*im_, layout_, x, y) = luma;
    if (!chroma) return;
    const Chroma c = ChromaAt(*im_, layout_, x, y);
    *c.u = Mix(uc, *c.u, w);
    *c.v = Mix(vc, *c.v, w);
  }
  bool WritesChroma(int32_t x, int32_t y) const {
    if (layout_ == FastLayout::kNone || IsPacked(layout_)) return true;
    return (x & 1) && (!IsQuarter(layout_) || (y & 1));
  }

 private:
  QFM_IMAGE* im_;
  FastLayout layout_;
};

}  // namespace

void LumaAdaptiveBlend(QFM_IMAGE* image, FastLayout layout, const qfmAreaMask& mask, uint32_t yuv, int32_t level,
                       uint32_t mode) {
  if (level == 0 || !mask.pData) return;
  // Clipped to the image on every side: a mask may start left of or above it.
  int32_t left = std::max(mask.lLeft, 0), top = std::max(mask.lTop, 0);
  const int32_t right = std::min(mask.lRight, image->i32Width), bottom = std::min(mask.lBottom, image->i32Height);
  if (right <= left || bottom <= top) return;
  const Pixels px(image, layout);
  const auto yc = static_cast<int32_t>((yuv >> 16) & 0xFF);
  const auto uc = static_cast<int32_t>((yuv >> 8) & 0xFF);
  const auto vc = static_cast<int32_t>(yuv & 0xFF);
  int32_t mean = 0;
  if (mode & (kAdapt | kLumaShift)) {
    int64_t n = 0, s = 0;
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = left; x < right; ++x) {
        const int32_t m = Sample(mask, x, y);
        if (m > 1) n += m, s += static_cast<int64_t>(m) * px.Luma(x, y);
      }
    }
    if (n == 0) return;
    mean = static_cast<int32_t>((s + (n >> 1)) / n);
  }
  if (mode & kAdapt) level = ((mean + 64) * level * 64) / ((std::abs(mean - yc) + 32) * 256);
  if (layout != FastLayout::kNone && !IsPacked(layout)) left += left & 1, top += top & 1;
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      const int32_t luma = px.Luma(x, y);
      int32_t t = (Sample(mask, x, y) * level) / 256;
      if (mode & kLumaWeight) t = (luma * t) / 256;
      if (t <= 0) continue;
      const int32_t w = std::min(t, 256);
      int32_t out = 0;
      if (mode & kLumaShift) {
        const int32_t s = luma * 256 + (yc - mean) * w;
        out = (s >= 0 ? s + 128 : s - 129) / 256;
      } else {
        out = (yc * w + 128 + luma * (256 - w)) >> 8;
      }
      px.Write(x, y, core::ClampToByte(out), px.WritesChroma(x, y), uc, vc, w);
    }
  }
}

}  // namespace portiva::feature_mask

namespace fm = portiva::feature_mask;

#define PORTIVA_QFM_BLEND(name, code)                                                                                  \
  extern "C" void name(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Yuv, int32_t lLevel, uint32_t u32Mode) { \
    if (!pImg || !pMask || pImg->u32Format != (code)) return;                                                          \
    fm::LumaAdaptiveBlend(pImg, fm::FastLayoutOf(code), *pMask, u32Yuv, lLevel, u32Mode);                              \
  }
PORTIVA_QFM_BLEND(qfmImgColorByMask_YUYV_Arm, 0x21200013u)
PORTIVA_QFM_BLEND(qfmImgColorByMask_Y1VY0U_Arm, 0x25200013u)
PORTIVA_QFM_BLEND(qfmImgColorByMask_YUV422_Arm, 0x30200013u)
PORTIVA_QFM_BLEND(qfmImgColorByMask_YUV422LP_Arm, 0x36200013u)
PORTIVA_QFM_BLEND(qfmImgColorByMask_YUV420_Arm, 0x50200013u)
PORTIVA_QFM_BLEND(qfmImgColorByMask_YUV420LP_Arm, 0x51200013u)
PORTIVA_QFM_BLEND(qfmImgColorByMask_YUV420_VUVU_Arm, 0x52200013u)
#undef PORTIVA_QFM_BLEND
