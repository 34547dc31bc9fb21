// Makeup colouring by mask: multiply, screen, tint, add and dodge toward one colour, or the luma-adaptive blend
// for every other mode; and the same with a template picture laid on the image. The seven layouts that share
// chroma by pairs or blocks are walked pair by pair; every other YUV or B,G,R layout goes through the pixel access.
#include <algorithm>
#include <cstring>

#include "core/saturate.h"
#include "feature_mask/makeup/fast_layouts.h"
#include "feature_mask/makeup/luma_adaptive_blend.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using fm::FastLayout;
using portiva::core::ClampToByte;

namespace {

constexpr uint32_t kMultiply = 0x10;
constexpr uint32_t kScreen = 0x20;
constexpr uint32_t kTint = 0x30;
constexpr uint32_t kAdd = 0x40;
constexpr uint32_t kDodge = 0x50;
constexpr uint32_t kFamilyYuv = 2;
constexpr uint32_t kFamilyBgr = 7;
// Levels are weights out of 256, so 256 means the full effect and 128 half of it.
constexpr int32_t kFullLevel = 256;
// A template pixel counts as white when all three channels reach 254, so 254 passes as well as
// 255.
constexpr uint8_t kWhiteKey = 254;

struct Colour {
  int32_t r, g, b;
};
// Red sits in the low byte here: 0x0000FF is pure red. RgbOf below takes red from bits 16 to 23
// instead, so passing a word to the wrong one of the two swaps red and blue.
Colour ColourOfBgrWord(uint32_t bgr) {
  return {static_cast<int32_t>(bgr & 0xFF), static_cast<int32_t>((bgr >> 8) & 0xFF),
          static_cast<int32_t>((bgr >> 16) & 0xFF)};
}

struct Rgb {
  int32_t c[3];  // R, G, B
};
Rgb RgbOf(uint32_t packed) {
  return {{static_cast<int32_t>((packed >> 16) & 0xFF), static_cast<int32_t>((packed >> 8) & 0xFF),
           static_cast<int32_t>(packed & 0xFF)}};
}
// Clamps before packing, since a channel of 300 or -5 would otherwise spill into its neighbours'
// bits.
uint32_t Packed(const Rgb& p) {
  return uint32_t{ClampToByte(p.c[0])} << 16 | uint32_t{ClampToByte(p.c[1])} << 8 | ClampToByte(p.c[2]);
}

// The multiply folded into YUV: rows of the RGB product of colour and pixel, once per call.
struct MultiplyRows {
  // The k fields are multiplied by luma and the a fields by chroma, whose letter comes last; the
  // middle letter names the output. They are 64-bit because white gives ky = 8355330, and 255
  // times that is 2130609150, close to the 32-bit limit before the chroma terms are added.
  int64_t ky, ayv, ayu, ku, auv, auu, kv, avv, avu;
};
// The weights are scaled by 32768 and the colour runs to 255, so a product is brought back with a
// shift of 15 + 8 = 23. White with luma 200 and neutral chroma gives 200 * 8355330 >> 23 = 199,
// and black makes all the rows 0.
MultiplyRows RowsOf(const Colour& c) {
  return {9797 * c.r + 19234 * c.g + 3735 * c.b,  11169 * c.r - 11175 * c.g, 7590 * c.b - 7578 * c.g,
          -4816 * c.r - 9469 * c.g + 14286 * c.b, 5502 * c.g - 5491 * c.r,   29030 * c.b + 3731 * c.g,
          20152 * c.r - 16875 * c.g - 3276 * c.b, 22973 * c.r + 9804 * c.g,  6648 * c.g - 6658 * c.b};
}

// The reciprocal estimate of the VRECPE instruction for a positive normal float, written out so that every
// processor gives the same quotients: 8 bits of mantissa in, 8 bits out.
float ReciprocalEstimate(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  const uint32_t exponent = (bits >> 23) & 0xFF;
  // The top 8 mantissa bits place q between 256 and 511. For x = 256 the exponent is 135 and q is
  // 256, so s becomes 511; the result has exponent 253 - 135 = 118 and mantissa bits 255, about
  // 0.0038986 against an exact 0.0039063. The leading bit of s is implied in a float, so the mask
  // drops it.
  const int32_t q = 256 + static_cast<int32_t>((bits >> 15) & 0xFF);
  const double r = 1.0 / ((static_cast<double>(q) + 0.5) / 512.0);
  const auto s = static_cast<uint32_t>(256.0 * r + 0.5);
  const uint32_t out = (253 - exponent) << 23 | (s & 0xFF) << 15;
  float result;
  std::memcpy(&result, &out, sizeof(result));
  return result;
}

int32_t TintQuotient(int32_t k, int32_t p, bool estimate) {
  // Stays at least 1 for byte inputs, with the minimum at p = 0 and k = 255, so the division is
  // defined. k = 200 and p = 100 give 20000 / 156 = 128.
  const int32_t denominator = p + 256 - k;
  int32_t d = estimate ? portiva::core::SaturateCast<int32_t>(static_cast<float>(k * p) *
                                                              ReciprocalEstimate(static_cast<float>(denominator)))
                       : k * p / denominator;
  return std::min(d, 255);
}

// Half open: x1 and y1 are the first column and row outside. The pair loops need all four values
// even, which Rounded provides.
struct Area {
  int32_t x0, y0, x1, y1;
};

class FastColouring {
 public:
  // Keeps the mask by reference, so the mask has to outlive this object. The methods are const but
  // still write pixels through im_.
  FastColouring(QFM_IMAGE* im, FastLayout layout, const qfmAreaMask& mask, Colour c, int32_t level)
      : im_(im), layout_(layout), mask_(mask), c_(c), level_(level), cm_((c.r + c.g + c.b) / 3) {}

  // Takes image coordinates and does not check them. The area lies inside the mask and has even
  // edges, so reading x + 1 for the second pixel of a pair stays inside too.
  int32_t Sample(int32_t x, int32_t y) const {
    return mask_.pData[static_cast<ptrdiff_t>(y - mask_.lTop) * mask_.lPitch + (x - mask_.lLeft)];
  }
  // In the quarter layouts two rows share one chroma row. It is written only on the second of
  // them, because the first row's result would otherwise feed into the second row's calculation.
  // The stored chroma therefore comes from the lower row.
  bool ChromaRow(int32_t y, const Area& a) const { return !fm::IsQuarter(layout_) || ((y - a.y0) & 1); }

  void Multiply(const Area& a, bool test) const {
    const MultiplyRows k = RowsOf(c_);
    const int64_t l = level_;
    for (int32_t y = a.y0; y < a.y1; ++y) {
      for (int32_t x = a.x0; x < a.x1; x += 2) {
        const int64_t m[2] = {Sample(x, y), Sample(x + 1, y)};
        if (test && m[0] <= 1 && m[1] <= 1) continue;
        uint8_t* luma[2] = {fm::LumaAt(*im_, layout_, x, y), fm::LumaAt(*im_, layout_, x + 1, y)};
        const fm::Chroma ch = fm::ChromaAt(*im_, layout_, x, y);
        const int64_t u = *ch.u - 128, v = *ch.v - 128;
        // The averages are taken before the loop overwrites the luma; the chroma rows below need
        // the original brightness of the pair.
        const int64_t ym = (*luma[0] + *luma[1]) >> 1, mm = (m[0] + m[1]) >> 1;
        for (int i = 0; i < 2; ++i) {
          const int64_t yi = *luma[i];
          // p is the fully multiplied luma; the next step mixes it in by mask and level, both out
          // of 256, hence the shift by 16. With yi = 200, p = 100, m = 128 and l = 256 that gives
          // 256 * (12800 + 25600) >> 16 = 150.
          const int64_t p = (yi * k.ky + v * k.ayv + u * k.ayu) >> 23;
          *luma[i] =
              ClampToByte(static_cast<int32_t>((l * (m[i] * p + yi * (256 - m[i])) + yi * (256 - l) * 256) >> 16));
        }
        if (!ChromaRow(y, a)) continue;
        // Chroma is worked out once for the pair, from the averaged luma and mask. It is centred
        // on 0 here, so 128 is added back before the clamp.
        const int64_t pu = (ym * k.ku + v * k.auv + u * k.auu) >> 23;
        const int64_t pv = (ym * k.kv + v * k.avv + u * k.avu) >> 23;
        *ch.u = ClampToByte(static_cast<int32_t>(((l * (mm * pu + u * (256 - mm)) + u * (256 - l) * 256) >> 16) + 128));
        *ch.v = ClampToByte(static_cast<int32_t>(((l * (mm * pv + v * (256 - mm)) + v * (256 - l) * 256) >> 16) + 128));
      }
    }
  }

  // Tint of one pair; `estimate` divides by the reciprocal estimate, as the four-pair steps of the V,U layout do.
  void TintPair(int32_t x, int32_t y, const Area& a, bool estimate) const {
    uint8_t* luma[2] = {fm::LumaAt(*im_, layout_, x, y), fm::LumaAt(*im_, layout_, x + 1, y)};
    const fm::Chroma ch = fm::ChromaAt(*im_, layout_, x, y);
    const int32_t m[2] = {Sample(x, y), Sample(x + 1, y)};
    // Brighter pixels are tinted more strongly. With level 256, cm_ = 120 and luma 128 the weight
    // is 45 + 187 = 232. The first pixel's luma sets it for both pixels of the pair.
    const int32_t w = (level_ * (255 - cm_)) / 765 + ((*luma[0] * level_ * (cm_ + 255)) >> 16);
    const int32_t k[3] = {c_.r, c_.g, c_.b};
    uint32_t yuv[2];
    for (int i = 0; i < 2; ++i) {
      Rgb q = RgbOf(qfmYUV2RGB(uint32_t{*luma[i]} << 16 | uint32_t{*ch.u} << 8 | *ch.v));
      for (int c = 0; c < 3; ++c) {
        const int32_t d = TintQuotient(k[c], q.c[c], estimate);
        // Moves the channel towards d. With q = 100, d = 128, m = 128 and w = 232 the shifted
        // product is -13, so the channel becomes 113.
        q.c[c] = q.c[c] - ((m[i] * w * (q.c[c] - d)) >> 16);
      }
      // Both results are held until the loop ends, because the second pixel still reads the chroma
      // that the pair shares.
      yuv[i] = qfmRGB2YUV(Packed(q));
    }
    *luma[0] = static_cast<uint8_t>(yuv[0] >> 16);
    *luma[1] = static_cast<uint8_t>(yuv[1] >> 16);
    if (!ChromaRow(y, a)) return;
    *ch.u = static_cast<uint8_t>((((yuv[0] >> 8) & 0xFF) + ((yuv[1] >> 8) & 0xFF)) >> 1);
    *ch.v = static_cast<uint8_t>(((yuv[0] & 0xFF) + (yuv[1] & 0xFF)) >> 1);
  }

  void Tint(const Area& a) const {
    const bool groups = layout_ == FastLayout::kYuv420Vu;
    for (int32_t y = a.y0; y < a.y1; ++y) {
      int32_t x = a.x0;
      // The V,U layout takes four pairs a step, skipped only when all eight samples are at most 1.
      for (; groups && x + 8 <= a.x1; x += 8) {
        // One sample above 1 sends all four pairs through the estimate, including pairs whose own
        // samples are 0. With 22 columns, two such steps cover 16 of them and the loop below takes
        // the last three pairs with the exact division.
        bool any = false;
        for (int32_t i = 0; i < 8; ++i) any = any || Sample(x + i, y) > 1;
        if (!any) continue;
        for (int32_t i = 0; i < 8; i += 2) TintPair(x + i, y, a, true);
      }
      for (; x < a.x1; x += 2) {
        if (Sample(x, y) > 1 || Sample(x + 1, y) > 1) TintPair(x, y, a, false);
      }
    }
  }

  // Screen, add and dodge on YUYV pairs.
  void RgbMode(const Area& a, uint32_t mode) const {
    const int32_t k[3] = {c_.r, c_.g, c_.b};
    for (int32_t y = a.y0; y < a.y1; ++y) {
      for (int32_t x = a.x0; x < a.x1; x += 2) {
        const int32_t m[2] = {Sample(x, y), Sample(x + 1, y)};
        // Screen skips a pair only when both samples are 0, while dodge skips at 1 or less. Add
        // skips nothing, so its unmasked pairs still go through the conversion to RGB and back.
        if (mode == kScreen && m[0] == 0 && m[1] == 0) continue;
        if (mode == kDodge && m[0] <= 1 && m[1] <= 1) continue;
        uint8_t* luma[2] = {fm::LumaAt(*im_, layout_, x, y), fm::LumaAt(*im_, layout_, x + 1, y)};
        const fm::Chroma ch = fm::ChromaAt(*im_, layout_, x, y);
        uint32_t yuv[2];
        for (int i = 0; i < 2; ++i) {
          Rgb q = RgbOf(qfmYUV2RGB(uint32_t{*luma[i]} << 16 | uint32_t{*ch.u} << 8 | *ch.v));
          for (int c = 0; c < 3; ++c) {
            // The mask scales the colour, not the blend: kk is the colour's share at this pixel.
            // For p = 100, screen with kk = 100 gives 255 - 94 = 161, and dodge with kk = 105
            // gives 25500 / 150 = 170. Dodge keeps p at kk = 255, where the divisor would be 0.
            const int32_t p = q.c[c], kk = (m[i] * k[c]) / 255;
            int32_t r = 0;
            if (mode == kScreen) r = 255 - ((255 - kk) * (255 - p)) / 255;
            if (mode == kAdd) r = std::min(p + kk, 255);
            if (mode == kDodge) r = kk == 255 ? p : std::min(p * 255 / (255 - kk), 255);
            q.c[c] = (level_ * r + (256 - level_) * p) / 256;
          }
          yuv[i] = qfmRGB2YUV(Packed(q));
        }
        *luma[0] = static_cast<uint8_t>(yuv[0] >> 16);
        *luma[1] = static_cast<uint8_t>(yuv[1] >> 16);
        *ch.u = static_cast<uint8_t>((((yuv[0] >> 8) & 0xFF) + ((yuv[1] >> 8) & 0xFF)) >> 1);
        *ch.v = static_cast<uint8_t>(((yuv[0] & 0xFF) + (yuv[1] & 0xFF)) >> 1);
      }
    }
  }

 private:
  QFM_IMAGE* im_;
  FastLayout layout_;
  const qfmAreaMask& mask_;
  Colour c_;
  int32_t level_;
  int32_t cm_;
};

// Every pixel of the area through the pixel access: family 2 in RGB, family 7 on its B,G,R value as it stands.
void PixelModes(QFM_IMAGE* im, const qfmAreaMask& mask, const Area& a, Colour c, int32_t level, uint32_t mode,
                bool yuv) {
  const int32_t k[3] = {c.r, c.g, c.b};
  const int32_t cm = (c.r + c.g + c.b) / 3;
  // Caps the level for the plain blends only; the tint weight w below uses the level as given.
  const int32_t limited = std::min(level, kFullLevel);
  const int32_t x1 = std::min(a.x1, im->i32Width), y1 = std::min(a.y1, im->i32Height);
  for (int32_t y = a.y0; y < y1; ++y) {
    for (int32_t x = a.x0; x < x1; ++x) {
      const int32_t m = mask.pData[static_cast<ptrdiff_t>(y - mask.lTop) * mask.lPitch + (x - mask.lLeft)];
      const uint32_t raw = qfmImgGetPixel(im, x, y);
      Rgb q = RgbOf(yuv ? qfmYUV2RGB(raw) : raw);
      const int32_t lum = static_cast<int32_t>((raw >> 16) & 0xFF);
      // The tint weight of TintPair with other divisors, so the paths can differ by a step: level
      // 256, cm = 120 and luma 128 give 188 + 45 = 233 here against 232 there. Each pixel uses its
      // own luma.
      const int32_t w = (level * (cm + 255) * lum) / 65025 + (level * (255 - cm)) / 765;
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t p = q.c[ch];
        int32_t r = p;
        // The mask fades the colour towards white, which leaves p as it is. With m = 128 and k =
        // 100 the factor is 45440 >> 8 = 177, and p = 200 becomes 177 * 200 / 255 = 138.
        if (mode == kMultiply) r = (((m * k[ch] + (256 - m) * 255) >> 8) * p) / 255;
        if (mode == kScreen) r = 255 - ((255 - (m * k[ch]) / 255) * (255 - p)) / 255;
        if (mode == kAdd) r = std::min(p + ((m * k[ch]) >> 8), 255);
        if (mode == kTint) {
          // The weights m - 1 and 256 - m add up to 255, so a sample of 1 leaves p unchanged.
          const int32_t b = ((m - 1) * TintQuotient(k[ch], p, false) + (256 - m) * p) / 255;
          q.c[ch] = (w * b + (256 - w) * p) / 256;
        } else {
          q.c[ch] = (limited * r + (256 - limited) * p) / 256;
        }
      }
      const uint32_t out = Packed(q);
      qfmImgSetPixel(im, x, y, yuv ? qfmRGB2YUV(out) : out);
    }
  }
}

// Multiply by a B,G,R template laid at (tx, ty), white being transparent.
void TemplateMultiply(QFM_IMAGE* im, FastLayout layout, const QFM_IMAGE& tpl, int32_t tx, int32_t ty, const Area& a,
                      int32_t level) {
  const int64_t l = level;
  // Template pixels are three bytes in B,G,R order, so the bytes are reversed to fill Colour. The
  // arguments are image coordinates, and (tx, ty) is the template's first pixel.
  auto colour_at = [&](int32_t x, int32_t y) {
    const uint8_t* p = tpl.ppu8Plane[0] + static_cast<ptrdiff_t>(y - ty) * tpl.pi32Pitch[0] + 3 * (x - tx);
    return Colour{p[2], p[1], p[0]};
  };
  for (int32_t y = a.y0; y < a.y1; ++y) {
    for (int32_t x = a.x0; x < a.x1; x += 2) {
      const Colour even = colour_at(x, y);
      // The even pixel decides for the whole pair; the odd one is not tested for white.
      if (even.r >= kWhiteKey && even.g >= kWhiteKey && even.b >= kWhiteKey) continue;
      uint8_t* luma[2] = {fm::LumaAt(*im, layout, x, y), fm::LumaAt(*im, layout, x + 1, y)};
      const fm::Chroma ch = fm::ChromaAt(*im, layout, x, y);
      const int64_t u = *ch.u - 128, v = *ch.v - 128;
      const int64_t ym = (*luma[0] + *luma[1]) >> 1;
      for (int i = 0; i < 2; ++i) {
        // The colour changes from pixel to pixel, so the rows are rebuilt for both, whereas
        // FastColouring::Multiply builds them once. The shift below is 15, not 23, and the
        // remaining 8 bits go with the level in the final shift by 16.
        const MultiplyRows k = RowsOf(colour_at(x + i, y));
        const int64_t yi = *luma[i];
        *luma[i] = ClampToByte(
            static_cast<int32_t>((yi * (256 - l) * 256 + ((yi * k.ky + v * k.ayv + u * k.ayu) >> 15) * l) >> 16));
      }
      // The rule of ChromaRow: chroma shared by two rows is stored on the second one only. It is
      // computed with the even pixel's template colour.
      if (fm::IsQuarter(layout) && !((y - a.y0) & 1)) continue;
      const MultiplyRows k = RowsOf(even);
      *ch.u = ClampToByte(
          static_cast<int32_t>(((u * (256 - l) * 256 + ((ym * k.ku + v * k.auv + u * k.auu) >> 15) * l) >> 16) + 128));
      *ch.v = ClampToByte(
          static_cast<int32_t>(((v * (256 - l) * 256 + ((ym * k.kv + v * k.avv + u * k.avu) >> 15) * l) >> 16) + 128));
    }
  }
}

// Clips to the image and then shrinks to even edges, so half pairs at the border are left out:
// columns 3 to 9 become 4 to 8. A narrow input can end up empty, as 3 to 4 becomes 4 to 4, so
// callers test the result.
Area Rounded(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t w, int32_t h) {
  const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
  return {x0 + (x0 & 1), y0 + (y0 & 1), std::min(right, w) & ~1, std::min(bottom, h) & ~1};
}

}  // namespace

extern "C" {

void qfmImgColorByMask(QFM_IMAGE* pImg, const qfmAreaMask* pMask, uint32_t u32Color, int32_t lLevel, uint32_t u32Mode) {
  if (!pImg || !pMask || !pMask->pData) return;
  const uint32_t family = (pImg->u32Format >> 20) & 15u;
  if (family != kFamilyYuv && family != kFamilyBgr) return;
  const Area a = Rounded(pMask->lLeft, pMask->lTop, pMask->lRight, pMask->lBottom, pImg->i32Width, pImg->i32Height);
  if (a.x0 >= a.x1 || a.y0 >= a.y1) return;
  const Colour c = ColourOfBgrWord(u32Color);
  const FastLayout layout = fm::FastLayoutOf(pImg->u32Format);
  // Dodge is missing here on purpose of the dispatch below: on family 7 it does nothing, and on a
  // YUV layout without a fast path it becomes the luma-adaptive blend with mode 0.
  const bool named = u32Mode == kMultiply || u32Mode == kScreen || u32Mode == kTint || u32Mode == kAdd;
  if (family == kFamilyBgr) {
    if (named) PixelModes(pImg, *pMask, a, c, lLevel, u32Mode, false);
    return;
  }
  if (layout == FastLayout::kNone) {
    if (named) {
      PixelModes(pImg, *pMask, a, c, lLevel, u32Mode, true);
    } else {
      fm::LumaAdaptiveBlend(pImg, layout, *pMask, qfmBGR2YUV(u32Color), lLevel, u32Mode == kDodge ? 0 : u32Mode);
    }
    return;
  }
  const FastColouring fast(pImg, layout, *pMask, c, lLevel);
  switch (u32Mode) {
    case kMultiply:
      // The V,U layout runs without the skip test, so its pairs are recomputed even where the mask
      // is 0.
      fast.Multiply(a, layout != FastLayout::kYuv420Vu);
      return;
    case kTint:
      fast.Tint(a);
      return;
    case kScreen:
    case kAdd:
      // Screen and add change nothing on the fast layouts other than YUYV.
      if (layout == FastLayout::kYuyv) fast.RgbMode(a, u32Mode);
      return;
    case kDodge:
      if (layout == FastLayout::kYuyv) {
        fast.RgbMode(a, u32Mode);
        return;
      }
      fm::LumaAdaptiveBlend(pImg, layout, *pMask, qfmBGR2YUV(u32Color), lLevel, 0);
      return;
    default:
      fm::LumaAdaptiveBlend(pImg, layout, *pMask, qfmBGR2YUV(u32Color), lLevel, u32Mode);
  }
}

void qfmImgColorByMaskEx(QFM_IMAGE* pImg, const QFM_IMAGE* pTpl, int32_t x, int32_t y, int32_t lLevel,
                         uint32_t u32Color, uint32_t u32Mode) {
  if (!pImg || !pTpl || !pTpl->ppu8Plane[0]) return;
  const Area a = Rounded(x, y, x + pTpl->i32Width, y + pTpl->i32Height, pImg->i32Width, pImg->i32Height);
  if (a.x0 >= a.x1 || a.y0 >= a.y1) return;
  const int32_t level = std::min(lLevel, kFullLevel);
  if (pTpl->u32Format == QFM_INTERIOR_GRAY1) {
    // A gray template acts as the mask itself: the record borrows its pixels and places them at
    // (x, y), and the call below clips it to the image again.
    const qfmAreaMask mask{pTpl->ppu8Plane[0], pTpl->pi32Pitch[0], x, y, x + pTpl->i32Width, y + pTpl->i32Height};
    qfmImgColorByMask(pImg, &mask, u32Color, level, u32Mode);
    return;
  }
  const FastLayout layout = fm::FastLayoutOf(pImg->u32Format);
  // Other template formats, modes or image layouts leave the image untouched. u32Color plays no
  // part here, because the template brings its own colours.
  if (pTpl->u32Format == QFM_INTERIOR_BGR && u32Mode == kMultiply && layout != FastLayout::kNone) {
    TemplateMultiply(pImg, layout, *pTpl, x, y, a, level);
  }
}

}  // extern "C"
