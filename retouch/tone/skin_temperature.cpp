// Skin colour temperature: the mean colour of sure skin sets three RGB gains that move its red-to-blue and
// green-to-blue ratios toward the targets by the level; the gains then apply to every pixel of the image. The
// colour arithmetic is in double precision, as the effect has always computed it.
#include <cmath>
#include <cstdint>

#include "core/saturate.h"
#include "portiva/retouch.h"

namespace {

constexpr int32_t kBadArgument = -4;
constexpr int32_t kUnknownFormat = -101;
constexpr int32_t kSizeMismatch = -102;
constexpr int32_t kSureSkin = 250;
constexpr int32_t kFullSizeMaskStep = 4;

using portiva::core::SaturateCast;

int32_t Byte(double v) { return SaturateCast<uint8_t>(v); }

struct Rgb {
  int32_t r, g, b;
};

Rgb ToRgb(int32_t y, int32_t u, int32_t v) {
  return {Byte(y + 1.402 * v), Byte(y - 0.344 * u - 0.714 * v), Byte(y + 1.772 * u)};
}

// Where the samples of pixel (x, y) lie; false for a pixel whose chroma the layout does not hold (an odd last
// column, or an odd last row of NV21).
struct Layout {
  uint32_t format;
  int32_t width, height;

  bool Holds(int32_t x, int32_t y) const {
    if ((x | 1) >= width) return false;
    return format == QSVL_FMT_YUYV || (y | 1) < height;
  }
};

struct Planes {
  uint8_t* luma;
  int32_t luma_pitch;
  uint8_t* chroma;
  int32_t chroma_pitch;
};

Planes PlanesOf(const QSVL_OFFSCREEN& image) {
  return {image.ppu8Plane[0], image.pi32Pitch[0], image.ppu8Plane[1], image.pi32Pitch[1]};
}

uint8_t& Luma(const Planes& p, uint32_t format, int32_t x, int32_t y) {
  if (format == QSVL_FMT_YUYV) return p.luma[static_cast<intptr_t>(y) * p.luma_pitch + 2 * x];
  return p.luma[static_cast<intptr_t>(y) * p.luma_pitch + x];
}

// The (U, V) bytes of the pair or block of pixel (x, y).
struct ChromaRef {
  uint8_t* u;
  uint8_t* v;
};

ChromaRef Chroma(const Planes& p, uint32_t format, int32_t x, int32_t y) {
  if (format == QSVL_FMT_YUYV) {
    uint8_t* pair = p.luma + static_cast<intptr_t>(y) * p.luma_pitch + 4 * (x / 2);
    return {pair + 1, pair + 3};
  }
  uint8_t* vu = p.chroma + static_cast<intptr_t>(y / 2) * p.chroma_pitch + (x & ~1);
  return {vu + 1, vu};
}

struct Gains {
  double r, g, b;
};

// The mean colour of the sure-skin samples, or false when there is none.
bool MeanSkin(const Planes& p, const Layout& layout, const QMR_IMAGE& mask, int32_t* y, int32_t* u, int32_t* v) {
  const bool full = mask.i32Width == layout.width && mask.i32Height == layout.height;
  const int32_t step = full ? kFullSizeMaskStep : 1;
  const int32_t sx = full ? 1 : layout.width / mask.i32Width;
  const int32_t sy = full ? 1 : layout.height / mask.i32Height;
  uint32_t sums[3] = {};
  uint32_t count = 0;
  for (int32_t r = 0; r < mask.i32Height; r += step) {
    const uint8_t* row = mask.u.buffer.pu8Data + static_cast<intptr_t>(r) * mask.u.buffer.i32Pitch;
    for (int32_t c = 0; c < mask.i32Width; c += step) {
      const int32_t x = c * sx;
      const int32_t yy = r * sy;
      if (row[c] <= kSureSkin || x >= layout.width || yy >= layout.height || !layout.Holds(x, yy)) continue;
      const ChromaRef chroma = Chroma(p, layout.format, x, yy);
      sums[0] += Luma(p, layout.format, x, yy);
      sums[1] += *chroma.u;
      sums[2] += *chroma.v;
      ++count;
    }
  }
  if (count == 0) return false;
  *y = static_cast<int32_t>(sums[0] / count);
  *u = static_cast<int32_t>(sums[1] / count) - 128;
  *v = static_cast<int32_t>(sums[2] / count) - 128;
  return true;
}

Gains GainsFor(const Rgb& mean, float red_target, float green_target, int32_t level) {
  const double r = mean.r;
  const double g = mean.g;
  const double b = mean.b;
  const double rb = r / b;
  const double gb = g / b;
  const double rb_new = rb + (red_target - rb) / 100.0 * level;
  const double gb_new = gb + level * ((green_target - gb) / 100.0);
  const double b_new = (r + g + b) / (rb_new + gb_new + 1.0);
  const auto red_root = static_cast<float>(std::sqrt(rb / red_target));
  const auto green_root = static_cast<float>(std::sqrt(gb / green_target));
  const float fr = 1.0f + (red_root - 1.0f) * static_cast<float>(level) / 100.0f;
  const float fg = 1.0f + static_cast<float>(level) * (green_root - 1.0f) / 100.0f;
  return {rb_new * b_new * fr / r, gb_new * b_new * fg / g, b_new / b};
}

struct Yuv {
  uint8_t y, u, v;
};

Yuv Apply(const Gains& gains, int32_t y, int32_t u, int32_t v) {
  const Rgb rgb = ToRgb(y, u - 128, v - 128);
  const double r = Byte(gains.r * rgb.r);
  const double g = Byte(gains.g * rgb.g);
  const double b = Byte(gains.b * rgb.b);
  return {static_cast<uint8_t>(Byte(0.587 * g + 0.299 * r + 0.114 * b)),
          static_cast<uint8_t>(Byte(-0.331 * g - 0.169 * r + 0.5 * b + 128)),
          static_cast<uint8_t>(Byte(-0.419 * g + 0.5 * r - 0.081 * b + 128))};
}

// One pair (YUYV) or block (NV21) at a time: its chroma is read before any of it is written, so the result is the
// same in place; the last pixel in scan order gives the shared chroma.
void ApplyToImage(const Planes& src, const Planes& dst, const Layout& layout, const Gains& gains) {
  const int32_t rows_per_group = layout.format == QSVL_FMT_YUYV ? 1 : 2;
  for (int32_t y0 = 0; y0 + rows_per_group <= layout.height; y0 += rows_per_group) {
    for (int32_t x0 = 0; x0 + 2 <= layout.width; x0 += 2) {
      const ChromaRef in = Chroma(src, layout.format, x0, y0);
      const int32_t u = *in.u;
      const int32_t v = *in.v;
      Yuv last{};
      for (int32_t y = y0; y < y0 + rows_per_group; ++y) {
        for (int32_t x = x0; x < x0 + 2; ++x) {
          last = Apply(gains, Luma(src, layout.format, x, y), u, v);
          Luma(dst, layout.format, x, y) = last.y;
        }
      }
      const ChromaRef out = Chroma(dst, layout.format, x0, y0);
      *out.u = last.u;
      *out.v = last.v;
    }
  }
}

}  // namespace

extern "C" PORTIVA_API int32_t SkinTemperature(const QSVL_OFFSCREEN* pSrc, QSVL_OFFSCREEN* pDst, float fRedTarget,
                                               float fGreenTarget, int32_t lLevel, const QMR_IMAGE* pMask) {
  if (pSrc == nullptr || pDst == nullptr || pMask == nullptr) return kBadArgument;
  if (pSrc->u32Format != QSVL_FMT_YUYV && pSrc->u32Format != QSVL_FMT_NV21) return kUnknownFormat;
  if (pMask->i32Width <= 0 || pMask->i32Height <= 0 || pMask->u.buffer.pu8Data == nullptr) return kBadArgument;
  if (pDst->u32Format != pSrc->u32Format) return kUnknownFormat;
  if (pDst->i32Width < pSrc->i32Width || pDst->i32Height < pSrc->i32Height) return kSizeMismatch;
  const Layout layout{pSrc->u32Format, pSrc->i32Width, pSrc->i32Height};
  const Planes src = PlanesOf(*pSrc);
  const Planes dst = PlanesOf(*pDst);
  int32_t y = 0;
  int32_t u = 0;
  int32_t v = 0;
  if (!MeanSkin(src, layout, *pMask, &y, &u, &v)) return 0;
  const Rgb mean = ToRgb(y, u, v);
  if (mean.r == 0 || mean.g == 0 || mean.b == 0) return 0;
  ApplyToImage(src, dst, layout, GainsFor(mean, fRedTarget, fGreenTarget, lLevel));
  return 0;
}
