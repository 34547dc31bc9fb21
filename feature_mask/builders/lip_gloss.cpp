// The lip-gloss mask: the brightest lip pixels kept as a highlight, stretched by a level; and the mixing of colour
// layers weighted by mask planes into a B,G,R image.
#include <algorithm>

#include "feature_mask/builders/fills.h"
#include "feature_mask/builders/scoped_mask.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using fm::ScopedAreaMask;
using portiva::Pooled;

namespace {

// Turns a lip mask and an image into a highlight mask and, separately, blends tinted layers into
// an image. The highlight path reworks one copy of the lip mask in place: dark areas are marked 1,
// then cleared or restored, and only later does the plane change from mask values to brightness.
// The order of steps matters, since 1 stands for a mark only in the early ones. The finished plane
// passes to the caller.
constexpr int32_t kLipPoints = 6;
constexpr int32_t kFaint = 5;

uint8_t& Px(const qfmAreaMask& m, int32_t x, int32_t y) {
  return m.pData[static_cast<ptrdiff_t>(y - m.lTop) * m.lPitch + (x - m.lLeft)];
}

// 0 at a marked dark pixel from which two or more of the four straight walks over pixels below `mean` reach 0.
bool ReachesDarkTwice(const qfmMask& m, int32_t x, int32_t y, int32_t mean) {
  const int32_t steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  int32_t reached = 0;
  for (const auto& s : steps) {
    int32_t cx = x, cy = y;
    while (true) {
      cx += s[0], cy += s[1];
      // Running off the plane ends a walk without counting it, so the caller zeroes the frame
      // first to give walks an end there.
      if (cx < 0 || cy < 0 || cx >= m.lWidth || cy >= m.lHeight) break;
      const uint8_t v = m.pData[static_cast<ptrdiff_t>(cy) * m.lPitch + cx];
      if (v == 0) {
        ++reached;
        break;
      }
      if (v >= mean) break;
    }
  }
  return reached >= 2;
}

int32_t SmoothWhole(hMemMgr mem, const qfmAreaMask& m, int32_t size) {
  return qfmSmoothBlock(mem, m.pData, m.lPitch, 16, m.pData, m.lPitch, 16, m.lRight - m.lLeft, m.lBottom - m.lTop,
                        size);
}

}  // namespace

extern "C" {

// pOut is written only on the successful returns; with an error code it keeps what it held.
int32_t qfmCreateLipGlossMask(hMemMgr mem, const QFM_IMAGE* pImg, const int32_t pts[12], const qfmAreaMask* pLip,
                              int32_t lLevel, const qfmTemplate* pTpl, qfmAreaMask* pOut) {
  if (!pImg || !pts || !pLip || !pLip->pData || !pOut) return fm::kNullArgument;
  if (pTpl && pTpl->stImage.u32Format != 0) {
    if (pTpl->lKeyPtNum != kLipPoints) return fm::kBadOutline;
    if (pTpl->stImage.u32Format != QFM_INTERIOR_GRAY1) return fm::kBadTemplateFormat;
  }
  const qfmRect rect{pLip->lLeft, pLip->lTop, pLip->lRight, pLip->lBottom};
  ScopedAreaMask out(mem);
  if (const int32_t r = out.Create(rect); r != fm::kOk) return r;
  qfmAreaMaskCpy(pLip, &out.mask);
  const qfmAreaMask& o = out.mask;
  // The lip box may reach outside the image, so the image is read only within this clipped box.
  const qfmRect inside{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, pImg->i32Width),
                       std::min(rect.bottom, pImg->i32Height)};
  uint32_t sum = 0, count = 0;
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    for (int32_t x = inside.left; x < inside.right; ++x) {
      if (Px(o, x, y) != 0) sum += Px(o, x, y), ++count;
    }
  }
  // No lip pixel lies in the image, so there is nothing to take a mean of; the plain copy is
  // handed out.
  if (count == 0) {
    *pOut = out.mask;
    out.mask = {};
    return fm::kOk;
  }
  const auto mean = static_cast<int32_t>(sum / count);
  qfmMask view{};
  qfmAreaMask2Mask(&view, &o);
  const int32_t w = view.lWidth, h = view.lHeight;
  auto fill = [&](int32_t x, int32_t y) {
    // A mean of 120 gives a reference of 60: darker pixels joined to the seed become 1. Seeds
    // count from the corner of the box.
    return fm::SpanFill(mem, view, view, nullptr, x, y, qfmfunIsLess, mean / 2, nullptr, 1).code;
  };
  const int32_t corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
  for (const auto& c : corners) {
    if (fill(c[0], c[1]) != fm::kOk) return fm::kOutOfMemory;
  }
  for (int32_t x = 0; x < w; ++x) view.pData[x] = view.pData[static_cast<ptrdiff_t>(h - 1) * view.lPitch + x] = 0;
  for (int32_t y = 0; y < h; ++y) {
    view.pData[static_cast<ptrdiff_t>(y) * view.lPitch] = 0;
    view.pData[static_cast<ptrdiff_t>(y) * view.lPitch + w - 1] = 0;
  }
  for (int32_t y = 1; y + 1 < h; ++y) {
    for (int32_t x = 1; x + 1 < w; ++x) {
      uint8_t& v = view.pData[static_cast<ptrdiff_t>(y) * view.lPitch + x];
      // A cleared pixel ends later walks. A marked (1,1) has the zeroed frame to its left and
      // above, so it becomes 0, and a marked (2,1) then finds a 0 on the same two sides.
      if (v == 1 && ReachesDarkTwice(view, x, y, mean)) v = 0;
    }
  }
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    for (int32_t x = rect.left; x < rect.right; ++x) {
      // A mark left here reached 0 on fewer than two walks, so it counts as a dark spot within the
      // lip and gets its lip value back.
      if (Px(o, x, y) == 1) Px(o, x, y) = Px(*pLip, x, y);
    }
  }
  // The second fill starts midway between P4 and P5, moved into the box frame. The 1s it leaves
  // are below kFaint and are zeroed later.
  if (fill((pts[8] + pts[10]) / 2 - rect.left, (pts[9] + pts[11]) / 2 - rect.top) != fm::kOk) {
    return fm::kOutOfMemory;
  }
  // This is (w + h) / 120 rounded: a box of 200 by 100 gives 360 / 120 = 3.
  const int32_t k = std::clamp((w + h + 60) / 120, 2, 8);
  ScopedAreaMask eroded(mem), kept(mem);
  if (const int32_t r = eroded.Create(rect); r != fm::kOk) return r;
  if (const int32_t r = kept.Create(rect); r != fm::kOk) return r;
  qfmAreaMaskCpy(pLip, &eroded.mask);
  if (const int32_t r = qfmErose_Gray(mem, eroded.mask.pData, eroded.mask.lPitch, w, h, k); r != fm::kOk) return r;
  // The copy must be taken before the smoothing below: `kept` becomes the weight, `eroded` the
  // cut-off.
  qfmAreaMaskCpy(&eroded.mask, &kept.mask);
  qfmRect lit{};
  qfmAreaMaskValid(&lit, &eroded.mask, qfmfunIsMore, 0);
  qfmAreaMask lit_view{};
  qfmAreaMaskTrim(&lit_view, &eroded.mask, &lit);
  if (const int32_t r = SmoothWhole(mem, lit_view, 5); r != fm::kOk) return r;
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    for (int32_t x = inside.left; x < inside.right; ++x) {
      uint8_t& v = Px(o, x, y);
      v = (v < kFaint || Px(eroded.mask, x, y) < kFaint) ? 0 : static_cast<uint8_t>(qfmImgGetY(pImg, x, y));
    }
  }
  if (const int32_t r = SmoothWhole(mem, kept.mask, k); r != fm::kOk) return r;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    for (int32_t x = rect.left; x < rect.right; ++x)
      Px(o, x, y) = static_cast<uint8_t>((Px(kept.mask, x, y) * Px(o, x, y)) >> 8);
  }
  auto table = Pooled<uint8_t[]>::Make(mem, 256);
  // Without the table the stretch and the last smoothing are skipped, and the weighted mask still
  // counts as success.
  if (table) {
    uint32_t histogram[256] = {};
    uint32_t n = 0;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
      for (int32_t x = inside.left; x < inside.right; ++x) {
        if (Px(o, x, y) != 0) ++histogram[Px(o, x, y)], ++n;
      }
    }
    const auto level = static_cast<uint64_t>(std::max(lLevel, 0));
    // Going down from 255: t2 where the brightest 1/614 of the level is reached, t1 where 1/77 of it is.
    int32_t t1 = -1, t2 = -1;
    uint64_t q = 0;
    for (int32_t v = 255; v >= 0 && t1 < 0; --v) {
      q += histogram[v];
      // Level 100 with 10000 lit pixels gives 1000000: t2 is set once 33 pixels are counted, t1
      // once 261 are.
      if (t2 < 0 && level * n <= 30720 * q) t2 = v;
      if (level * n <= 3840 * q) t1 = v;
    }
    t1 = std::max(t1, 0);
    t2 = std::max(t2, t1);
    if (t2 == t1) t2 = t1 + 1;
    // Level 0 sets both to 255 and the step above makes t2 256, which no byte can hold; the pair
    // becomes 254 and 255.
    if (t2 >= 256) t2 = 255, t1 = 254;
    for (int32_t v = 0; v < 256; ++v) {
      // With t1 = 100 and t2 = 200, 150 maps to 200 * 50 / 100 = 100 and 230 maps to 200, so t2 is
      // the ceiling.
      table[v] = static_cast<uint8_t>(v < t1 ? 0 : (v < t2 ? t2 * (v - t1) / (t2 - t1) : t2));
    }
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
      for (int32_t x = inside.left; x < inside.right; ++x) Px(o, x, y) = table[Px(o, x, y)];
    }
    if (const int32_t r = SmoothWhole(mem, o, 3); r != fm::kOk) return r;
  }
  *pOut = out.mask;
  out.mask = {};
  return fm::kOk;
}

int32_t qfmMixBGRbyMultiMask(const QFM_IMAGE* pMasks, const uint32_t* pColors, QFM_IMAGE* pOut) {
  if (!pMasks || !pColors || !pOut) return fm::kNullArgument;
  const uint32_t f = pMasks->u32Format;
  const auto layers = static_cast<int32_t>(f & 15u);
  if (((f >> 20) & 15u) != 1 || ((f >> 28) & 1u) == 0 || layers < 1 || layers > 4) return fm::kUnsupportedFormat;
  for (int32_t y = 0; y < pOut->i32Height; ++y) {
    uint8_t* out = pOut->ppu8Plane[0] + static_cast<ptrdiff_t>(y) * pOut->pi32Pitch[0];
    for (int32_t x = 0; x < pOut->i32Width; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t shift = 16 - 8 * c;  // blue, green, red
        uint64_t product = 1;
        for (int32_t i = 0; i < layers; ++i) {
          const uint32_t a = pMasks->ppu8Plane[i][static_cast<ptrdiff_t>(y) * pMasks->pi32Pitch[i] + x];
          const uint32_t k = (pColors[i] >> shift) & 0xFF;
          // Weight 0 gives 65408 >> 8 = 255, which is white, so a layer has no tint where its mask
          // is empty.
          product *= ((256 - a) * 255 + 128 + k * a) >> 8;  // the layer's colour over white by its weight
        }
        const int32_t back = 8 * (layers - 1);
        // Every layer after the first adds a factor of up to 255, which 8 bits take out again. Two
        // white layers give (65025 + 128) >> 8 = 254, and adding layers - 1 brings back 255.
        if (back > 0) product = (product + (uint64_t{1} << (back - 1))) >> back;
        out[3 * x + c] = static_cast<uint8_t>(std::min<uint64_t>(product + static_cast<uint64_t>(layers - 1), 255));
      }
    }
  }
  return fm::kOk;
}

}  // extern "C"
