// The eye-line fix: a soft band along the upper eyelid whose luma is pulled toward the darkest luma nearby, so a
// drawn line follows the lid; chroma is left alone.
#include <algorithm>
#include <cstdlib>

#include "core/image_ops.h"
#include "feature_mask/builders/fills.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"
#include "portiva/feature_mask_kernels.h"

namespace fm = portiva::feature_mask;
using portiva::Pooled;

namespace {

// Upper limit, in pixels, for the distance the band reaches to either side of the lid curve.
constexpr int32_t kWidestBand = 8;
// Marks flooded pixels while the band is drawn; it must differ from both the empty 0 and the drawn
// line's 255.
constexpr uint8_t kOutside = 254;

// The luma byte of pixel (x, y) for the layouts that keep it in a known place, else null.
uint8_t* LumaByte(const QFM_IMAGE& im, int32_t x, int32_t y) {
  uint8_t* row = im.ppu8Plane[0] + static_cast<ptrdiff_t>(y) * im.pi32Pitch[0];
  switch (im.u32Format) {
    case 0x21200013:
      return row + 2 * x;
    case 0x25200013:
      // Pixels share four-byte groups with the order reversed: x = 4 reads byte 10 and x = 5 reads
      // byte 8.
      return row + 4 * (x / 2) + 2 - 2 * (x & 1);
    case 0x30200013:
    case 0x36200013:
    case 0x50200013:
    case 0x51200013:
    case 0x52200013:
    case QFM_INTERIOR_GRAY1:
      return row + x;
    default:
      return nullptr;
  }
}

uint32_t LumaOf(const QFM_IMAGE& im, int32_t x, int32_t y) {
  if (const uint8_t* p = LumaByte(im, x, y)) return *p;
  // Formats without a known luma byte go through the generic pixel reader, with luma in bits 16 to
  // 23.
  return (qfmImgGetPixel(&im, x, y) >> 16) & 0xFF;
}

void SetLuma(QFM_IMAGE* im, int32_t x, int32_t y, uint8_t luma) {
  if (uint8_t* p = LumaByte(*im, x, y)) {
    *p = luma;
    return;
  }
  // Keeps the two chroma bytes in the low 16 bits and replaces the luma above them.
  qfmImgSetPixel(im, x, y, (qfmImgGetPixel(im, x, y) & 0xFFFFu) | uint32_t{luma} << 16);
}

// 255 on the band between the two polylines (outlines included), 0 outside.
int32_t DrawBand(hMemMgr mem, QFM_IMAGE* band, const int32_t* a, const int32_t* b, int32_t n) {
  auto line = [band](const int32_t* p, const int32_t* q) { return qfmDrawLineInImage(band, p, q, 0xFFFFFF, 0); };
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (const int32_t r = line(a + 2 * i, a + 2 * i + 2); r != fm::kOk) return r;
    if (const int32_t r = line(b + 2 * i, b + 2 * i + 2); r != fm::kOk) return r;
  }
  // Joins the two polylines at both ends. The outline has to be closed, or the flood from outside
  // would run into the band.
  if (const int32_t r = line(a, b); r != fm::kOk) return r;
  if (const int32_t r = line(a + 2 * (n - 1), b + 2 * (n - 1)); r != fm::kOk) return r;
  // The view shares the band's pixels, so the flood and the final loop change the image itself.
  qfmMask view{};
  qfmImg2Mask(band, &view);
  const int32_t w = view.lWidth, h = view.lHeight;
  int32_t code = fm::kOk;
  // Starts a fill from border pixels that are still empty, so a region already flooded is not
  // filled twice. Once a fill fails, the remaining calls do nothing.
  auto flood = [&](int32_t x, int32_t y) {
    if (code == fm::kOk && view.pData[static_cast<ptrdiff_t>(y) * view.lPitch + x] == 0) {
      code = fm::SpanFill(mem, view, view, nullptr, x, y, nullptr, 0, nullptr, kOutside).code;
    }
  };
  // The whole border is tried because the band can cut the outside into several separate regions.
  for (int32_t x = 0; x < w; ++x) flood(x, 0), flood(x, h - 1);
  for (int32_t y = 1; y + 1 < h; ++y) flood(0, y), flood(w - 1, y);
  if (code != fm::kOk) return code;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = view.pData + static_cast<ptrdiff_t>(y) * view.lPitch;
    // What the flood did not reach is the outline and its inside, and both become full weight.
    for (int32_t x = 0; x < w; ++x) row[x] = row[x] == kOutside ? 0 : 255;
  }
  return fm::kOk;
}

}  // namespace

extern "C" {

// Draws a band around the curve, softens it into weights, finds the darkest luma near each band
// pixel, and blends toward it. The band image changes meaning on the way: first weights, then
// finished luma values.
int32_t qfmFixEyeLineSkin(hMemMgr mem, QFM_IMAGE* pImg, const int32_t* pPoints, int32_t n) {
  if (!pImg || !pPoints) return fm::kNullArgument;
  if (n < 2) return fm::kOk;
  // An eye curve swung far outside any image by wild key points: its band would reach past the int32 range.
  if (!fm::WithinReach(pPoints, n)) return fm::kBadOutline;
  const int32_t* first = pPoints;
  const int32_t* last = pPoints + 2 * (n - 1);
  const int32_t ex = last[0] - first[0], ey = last[1] - first[1];
  // A 32nd of the distance between the curve's ends: 100 pixels give 3. Below 32 pixels this is 0
  // and nothing is drawn; from 256 on the limit of 8 holds.
  int32_t m = static_cast<int32_t>(static_cast<uint32_t>(qfmLSQRT(fm::SquaredLength(ex, ey))) >> 5);
  if (m == 0) return fm::kOk;
  m = std::min(m, kWidestBand);
  auto a = Pooled<int32_t[]>::MakeForOverwrite(mem, 2 * static_cast<size_t>(n));
  auto b = Pooled<int32_t[]>::MakeForOverwrite(mem, 2 * static_cast<size_t>(n));
  if (!a || !b) return fm::kOutOfMemory;
  // A mostly vertical curve is widened sideways instead of up and down; shifting it along its own
  // direction would leave the band almost without width.
  const bool steep = std::abs(ey) > std::abs(ex);
  int32_t x0 = std::min(first[0], last[0]), y0 = std::min(first[1], last[1]);
  int32_t x1 = std::max(first[0], last[0]), y1 = std::max(first[1], last[1]);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = pPoints[2 * i], y = pPoints[2 * i + 1];
    a[2 * i] = steep ? x + m : x, a[2 * i + 1] = steep ? y : y + m;
    b[2 * i] = steep ? x - m : x, b[2 * i + 1] = steep ? y : y - m;
    x0 = std::min({x0, a[2 * i], b[2 * i]}), x1 = std::max({x1, a[2 * i], b[2 * i]});
    y0 = std::min({y0, a[2 * i + 1], b[2 * i + 1]}), y1 = std::max({y1, a[2 * i + 1], b[2 * i + 1]});
  }
  // A further m pixels of room around the band, cut to the image.
  const qfmRect box{std::max(x0 - m, 0), std::max(y0 - m, 0), std::min(x1 + m, pImg->i32Width),
                    std::min(y1 + m, pImg->i32Height)};
  if (box.right <= box.left || box.bottom <= box.top) return fm::kOk;
  for (int32_t i = 0; i < n; ++i) {
    // From here the polylines are relative to the box, matching the band image; adding box.left
    // and box.top leads back to the image.
    a[2 * i] -= box.left, a[2 * i + 1] -= box.top, b[2 * i] -= box.left, b[2 * i + 1] -= box.top;
  }
  const int32_t w = box.right - box.left, h = box.bottom - box.top;
  QFM_IMAGE band{};
  if (const int32_t r = qfmImgCreate(mem, &band, QFM_INTERIOR_GRAY1, w, h); r != fm::kOk) return r;
  qfmImgSet(&band, 0);
  int32_t code = DrawBand(mem, &band, a.get(), b.get(), n);
  if (code == fm::kOk) {
    // Blurs the hard 0 and 255 into graded weights, so the darkening fades out at the band's
    // edges.
    code = qfmSmoothBlock(mem, band.ppu8Plane[0], band.pi32Pitch[0], 16, band.ppu8Plane[0], band.pi32Pitch[0], 16, w, h,
                          2 * m);
  }
  auto darkest = Pooled<uint8_t[]>::Make(mem, fm::BlockCount(w, h));
  // Once the band exists, failures are kept in code instead of returned, so that the release at
  // the end is reached.
  if (code == fm::kOk && !darkest) code = fm::kOutOfMemory;
  if (code == fm::kOk) {
    auto at = [&band](int32_t x, int32_t y) -> uint8_t& {
      return band.ppu8Plane[0][static_cast<ptrdiff_t>(y) * band.pi32Pitch[0] + x];
    };
    // First half of a minimum over a square of 2m + 1 pixels: along the row, counting only pixels
    // with weight. Splitting it by direction costs two short scans per pixel instead of a full
    // square.
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (at(x, y) == 0) continue;
        uint32_t v = 255;
        for (int32_t k = std::max(x - m, 0); k <= std::min(x + m, w - 1); ++k) {
          if (at(k, y) != 0) v = std::min(v, LumaOf(*pImg, box.left + k, box.top + y));
        }
        darkest[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
      }
    }
    // Second half, down the columns. It takes its neighbours from darkest, because the band's
    // weights are being overwritten with results as it goes.
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t weight = at(x, y);
        if (weight == 0) continue;
        uint32_t v = 255;
        for (int32_t k = std::max(y - m, 0); k <= std::min(y + m, h - 1); ++k) {
          const uint8_t d = darkest[static_cast<size_t>(k) * w + x];
          // 0 in darkest stands for a pixel without a value and is passed over.
          if (d != 0) v = std::min<uint32_t>(v, d);
        }
        const uint32_t luma = LumaOf(*pImg, box.left + x, box.top + y);
        // Weight 128 with darkest 40 and own luma 120 gives (5120 + 15360) >> 8 = 80. If nothing
        // darker than 255 was found, 0 is stored, which means leave the pixel alone.
        at(x, y) = v == 255 ? 0 : static_cast<uint8_t>((weight * v + luma * (256 - weight)) >> 8);
      }
    }
    // The image is written after all luma has been read, so no minimum is taken from pixels
    // already darkened.
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (at(x, y) != 0) SetLuma(pImg, box.left + x, box.top + y, at(x, y));
      }
    }
  }
  qfmImgRelease(mem, &band);
  return code;
}

}  // extern "C"
