// Colour spaces of the feature masks: per-pixel RGB, YUV (Q15), HSV (Q12 with a reciprocal table) and HSI (single
// precision), and the whole-image converters between B,G,R and every YUV and RGB layout, over core/colour.
#include <algorithm>
#include <cmath>

#include "core/colour.h"
#include "core/saturate.h"
#include "portiva/feature_mask_kernels.h"

namespace core = portiva::core;
using core::YuvLayout;

namespace {

// Converts single pixels between colour spaces and whole images between B,G,R and other layouts. A
// pixel travels as one integer of three bytes, first component in bits 16 to 23, so the BGR pixel
// functions swap the outer bytes around the shared RGB path. HSV is integer arithmetic on a
// constant table, HSI uses floating point, and YUV is handed to core. The YUV image functions wrap
// their pointers and pitches in core's plane structures and go through Encode or Decode. No
// mutable state is shared, so calls need no particular order.
constexpr float kPi = 3.1415927f;

// Saturation scale (0-255), hue scale (256-511) and, per hue sector, where B, G, R come from in (V, p, q, t).
struct HsvTable {
  // Entries 0 and 256 stay zero from the value initialisation. They stand for the divisors mx = 0
  // and d = 0, so black gets saturation 0 and greys get hue 0 without a branch or a division by
  // zero.
  int32_t t[530];
  constexpr HsvTable() : t() {
    // Both scales are rounded Q12 quotients: 255 / i here, and (256 / 6) / d on the next line,
    // because a sector is a sixth of a 256-step hue circle. For d = 255 the hue entry is 1049341 /
    // 1530 = 685.
    for (int32_t i = 1; i < 256; ++i) t[i] = (255 * 4096 + i / 2) / i;
    for (int32_t d = 1; d < 256; ++d) t[256 + d] = ((1 << 20) + 3 * d) / (6 * d);
    const int32_t sectors[6][3] = {{1, 3, 0}, {1, 0, 2}, {3, 0, 1}, {0, 2, 1}, {0, 1, 3}, {2, 1, 0}};
    for (int32_t s = 0; s < 6; ++s) {
      for (int32_t c = 0; c < 3; ++c) t[512 + 3 * s + c] = sectors[s][c];
    }
  }
};
constexpr HsvTable kHsv;

// The components are not masked, so each must already lie in 0-255; a larger one would spill into
// its neighbour's byte.
uint32_t Pack(uint32_t a, uint32_t b, uint32_t c) { return a << 16 | b << 8 | c; }
uint32_t High(uint32_t v) { return (v >> 16) & 0xFF; }
uint32_t Mid(uint32_t v) { return (v >> 8) & 0xFF; }
uint32_t Low(uint32_t v) { return v & 0xFF; }

// Pure green (0, 255, 0) gives mx = d = 255 and n = 510, so hue = (510 * 685 + 2048) >> 12 = 85,
// with saturation 255 and value 255.
uint32_t RgbToHsv(int32_t r, int32_t g, int32_t b) {
  const int32_t mx = std::max({r, g, b});
  const int32_t d = mx - std::min({r, g, b});
  // A tie for the maximum goes to red, then to green. The offsets 2d and 4d place n between -d and
  // 5d around the circle.
  const int32_t n = r == mx ? g - b : (g == mx ? b - r + 2 * d : r - g + 4 * d);
  const int32_t s = (kHsv.t[mx] * d + 2048) >> 12;
  const int32_t h = n * kHsv.t[256 + d] + 2048;
  // Only red-dominant pixels with more blue than green can go negative; adding 256 wraps them to
  // the top of the circle. At n = -d = -255 the shift gives -43, hence hue 213.
  const int32_t hue = h < 0 ? (h >> 12) + 256 : h >> 12;
  return Pack(static_cast<uint32_t>(hue), static_cast<uint32_t>(s), static_cast<uint32_t>(mx));
}

// (R, G, B) of an HSV value.
core::Rgb8 HsvToRgb(uint32_t hsv) {
  const int32_t hue = static_cast<int32_t>(High(hsv)), s = static_cast<int32_t>(Mid(hsv));
  const int32_t v = static_cast<int32_t>(Low(hsv));
  // Works in whole degrees, so a round trip is not exact. Hue 85 becomes 119 degrees: sector 1, f
  // = 507 - 256 = 251. With saturation and value 255 the result is R = 5, G = 255, B = 0, not the
  // pure green that yields this hue.
  const int32_t deg = (360 * hue) >> 8;
  const int32_t sector = (deg / 60) % 6;
  const int32_t f = (deg * 256) / 60 - 256 * sector;
  // V, p, q and t in the order the sector table indexes. The products stay below 2^24, so 32 bits
  // are enough.
  const int32_t list[4] = {v, (v * (256 - s)) >> 8, (v * (65536 - s * f)) >> 16, (v * (65536 - s * (256 - f))) >> 16};
  const int32_t* pick = kHsv.t + 512 + 3 * sector;
  return {static_cast<uint8_t>(list[pick[2]]), static_cast<uint8_t>(list[pick[1]]),
          static_cast<uint8_t>(list[pick[0]])};
}

uint32_t RgbToHsi(int32_t r, int32_t g, int32_t b) {
  const int32_t sum = r + g + b;
  // Black has to leave here, because sum divides the saturation below.
  if (sum == 0) return 0;
  const float den = qfmFSQRT(static_cast<float>((r - g) * (r - g) + (r - b) * (g - b)));
  const float theta = qfmFACOS(static_cast<float>(2 * r - g - b) / (2.0f * den));
  // The arc cosine covers only half a circle, 0 to pi, which becomes 0 to 127.5. The comparison of
  // blue with green then picks the half: pure blue gives about 85, mirrored to about 170.
  int32_t hue = core::SaturateCast<int32_t>(theta * 127.5f / kPi);
  if (b > g) hue = 255 - hue;
  const int32_t s = ((sum - 3 * std::min({r, g, b})) * 255) / sum;
  // Adding 1 before the division rounds the mean to the nearest integer: 254 gives 85 and 253
  // gives 84.
  const int32_t i = (sum + 1) / 3;
  return Pack(static_cast<uint32_t>(hue) & 0xFF, static_cast<uint32_t>(s), static_cast<uint32_t>(i));
}

// The plane pointers and pitches of one side of a conversion; a packed side has one plane.
template <class Sides>
Sides PlanesOf(uint8_t* const* planes, const int32_t* pitches, int32_t count) {
  Sides sides;
  for (int32_t i = 0; i < count; ++i) {
    sides.plane[i] = planes[i];
    sides.pitch[i] = pitches[i];
  }
  return sides;
}
// Passing the addresses of the by-value parameters is enough, since PlanesOf copies the pointer
// and the pitch before this returns.
core::YuvPlanes Planes(uint8_t* plane, int32_t pitch) { return PlanesOf<core::YuvPlanes>(&plane, &pitch, 1); }
core::YuvPlanes Planes(uint8_t* const* planes, const int32_t* pitches, int32_t count) {
  return PlanesOf<core::YuvPlanes>(planes, pitches, count);
}
core::ConstYuvPlanes ConstPlanes(const uint8_t* plane, int32_t pitch) {
  // Read only: the decoders never write through the source side.
  auto* writable = const_cast<uint8_t*>(plane);
  return PlanesOf<core::ConstYuvPlanes>(&writable, &pitch, 1);
}
core::ConstYuvPlanes ConstPlanes(uint8_t* const* planes, const int32_t* pitches, int32_t count) {
  return PlanesOf<core::ConstYuvPlanes>(planes, pitches, count);
}

// The one two-plane 4:2:2 rule of this component: the pair's Q15 terms averaged, then clamped.
constexpr core::Rounding kPairRounding = core::Rounding::kAfterAveraging;

void Encode(const uint8_t* bgr, int32_t pitch, const core::YuvPlanes& out, int32_t w, int32_t h, YuvLayout layout) {
  // A null B,G,R buffer or a null first plane turns the call into a no-op. The image functions
  // return void, so the caller gets no sign of it.
  if (bgr && out.plane[0]) core::EncodeBgr(bgr, pitch, out, w, h, layout, kPairRounding);
}
void Decode(const core::ConstYuvPlanes& in, uint8_t* bgr, int32_t pitch, int32_t w, int32_t h, YuvLayout layout) {
  if (bgr && in.plane[0]) core::DecodeToBgr(in, bgr, pitch, w, h, layout);
}

}  // namespace

extern "C" {

uint32_t qfmRGB2HSV(uint32_t rgb) {
  return RgbToHsv(static_cast<int32_t>(High(rgb)), static_cast<int32_t>(Mid(rgb)), static_cast<int32_t>(Low(rgb)));
}
uint32_t qfmBGR2HSV(uint32_t bgr) {
  return RgbToHsv(static_cast<int32_t>(Low(bgr)), static_cast<int32_t>(Mid(bgr)), static_cast<int32_t>(High(bgr)));
}
uint32_t qfmHSV2RGB(uint32_t hsv) {
  const core::Rgb8 p = HsvToRgb(hsv);
  return Pack(p.r, p.g, p.b);
}
uint32_t qfmHSV2BGR(uint32_t hsv) {
  const core::Rgb8 p = HsvToRgb(hsv);
  return Pack(p.b, p.g, p.r);
}
uint32_t qfmRGB2HSI(uint32_t rgb) {
  return RgbToHsi(static_cast<int32_t>(High(rgb)), static_cast<int32_t>(Mid(rgb)), static_cast<int32_t>(Low(rgb)));
}
uint32_t qfmBGR2HSI(uint32_t bgr) {
  return RgbToHsi(static_cast<int32_t>(Low(bgr)), static_cast<int32_t>(Mid(bgr)), static_cast<int32_t>(High(bgr)));
}

uint32_t qfmHSI2RGB(uint32_t hsi) {
  // Hue 0-255 spans the full circle here, matching the mirrored half circle RgbToHsi produces.
  const float theta = 2.0f * static_cast<float>(High(hsi)) * kPi / 255.0f;
  const float s = static_cast<float>(Mid(hsi)) / 255.0f;
  const auto i = static_cast<float>(Low(hsi));
  const float third = 2.0f * kPi / 3.0f;
  const int32_t sector = theta < third ? 0 : (theta < 2.0f * third ? 1 : 2);
  // The angle inside the sector stays within 0 to 2 pi / 3, so pi / 3 - local stays within pi / 3
  // of zero and the cosine used as divisor below does not fall under about 0.5.
  const float local = theta - static_cast<float>(sector) * third;
  const int32_t low = core::SaturateCast<int32_t>(i * (1.0f - s));
  const int32_t high = core::SaturateCast<int32_t>(i * (s * qfmFCOS(local) / qfmFCOS(kPi / 3.0f - local) + 1.0f));
  // The third component is whatever keeps the sum at three times the intensity. Hue 0, saturation
  // 255, intensity 85 gives low 0, high 255 and rest 0, which is pure red.
  const int32_t rest = 3 * static_cast<int32_t>(Low(hsi)) - low - high;
  int32_t r = 0, g = 0, b = 0;
  if (sector == 0) b = low, r = high, g = rest;
  if (sector == 1) r = low, g = high, b = rest;
  if (sector == 2) g = low, b = high, r = rest;
  // The clamp matters for bright saturated input: the same hue and saturation at intensity 255
  // makes high about 765.
  return Pack(core::ClampToByte(r), core::ClampToByte(g), core::ClampToByte(b));
}

uint32_t qfmYUV2RGB(uint32_t yuv) { return core::PackedYuvToRgb(yuv); }
uint32_t qfmRGB2YUV(uint32_t rgb) { return core::PackedRgbToYuv(rgb); }
uint32_t qfmBGR2YUV(uint32_t bgr) { return core::PackedRgbToYuv(Pack(Low(bgr), Mid(bgr), High(bgr))); }
int32_t qfmRGB2Y(int32_t r, int32_t g, int32_t b) { return core::LumaOf(r, g, b); }

// ---- Whole images ------------------------------------------------------------------------------------------------

#define PORTIVA_QFM_PACKED_PAIR(encoder, decoder, layout)                                                \
  void encoder(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth, \
               int32_t lHeight) {                                                                        \
    Encode(pSrc, lSrcPitch, Planes(pDst, lDstPitch), lWidth, lHeight, layout);                           \
  }                                                                                                      \
  void decoder(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth, \
               int32_t lHeight) {                                                                        \
    Decode(ConstPlanes(pSrc, lSrcPitch), pDst, lDstPitch, lWidth, lHeight, layout);                      \
  }
// The pointer and pitch arrays are tested here because PlanesOf reads their elements before Encode
// or Decode can check anything.
#define PORTIVA_QFM_PLANAR_PAIR(encoder, decoder, layout, planes)                                                      \
  void encoder(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t** ppDst, const int32_t* plDstPitch, int32_t lWidth,     \
               int32_t lHeight) {                                                                                      \
    if (ppDst && plDstPitch) Encode(pSrc, lSrcPitch, Planes(ppDst, plDstPitch, planes), lWidth, lHeight, layout);      \
  }                                                                                                                    \
  void decoder(uint8_t** ppSrc, const int32_t* plSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,           \
               int32_t lHeight) {                                                                                      \
    if (ppSrc && plSrcPitch) Decode(ConstPlanes(ppSrc, plSrcPitch, planes), pDst, lDstPitch, lWidth, lHeight, layout); \
  }

// Each line defines two exported functions, encoder first. The last argument of a planar line is
// how many entries are read from the caller's arrays: 2 for luma with interleaved chroma, 3 for
// separate planes.
PORTIVA_QFM_PACKED_PAIR(qfmBGRIMG2YUV, qfmYUVIMG2BGR, YuvLayout::kYuv)
PORTIVA_QFM_PACKED_PAIR(qfmBGRIMG2UYVY, qfmUYVYIMG2BGR, YuvLayout::kUyvy)
PORTIVA_QFM_PACKED_PAIR(qfmBGRIMG2YUYV, qfmYUYVIMG2BGR, YuvLayout::kYuyv)
PORTIVA_QFM_PACKED_PAIR(qfmBGRIMG2Y1VY0U, qfmY1VY0UIMG2BGR, YuvLayout::kY1vy0u)
PORTIVA_QFM_PACKED_PAIR(qfmBGRIMG2YYUV, qfmYYUVIMG2BGR, YuvLayout::kYyuv)
PORTIVA_QFM_PACKED_PAIR(qfmBGRIMG2Y8U4V4, qfmY8U4V4IMG2BGR, YuvLayout::kY8u4v4)
PORTIVA_QFM_PLANAR_PAIR(qfmBGRIMG2YUV420LP, qfmYUV420LPIMG2BGR, YuvLayout::kYuv420Lp, 2)
PORTIVA_QFM_PLANAR_PAIR(qfmBGRIMG2YUV420VU, qfmYUV420VUIMG2BGR, YuvLayout::kYuv420Vu, 2)
PORTIVA_QFM_PLANAR_PAIR(qfmBGRIMG2YUV422LP, qfmYUV422LPIMG2BGR, YuvLayout::kYuv422Lp, 2)
PORTIVA_QFM_PLANAR_PAIR(qfmBGRIMG2YUV444Planar, qfmYUV444PlanarIMG2BGR, YuvLayout::kYuv444Planar, 3)
PORTIVA_QFM_PLANAR_PAIR(qfmBGRIMG2YUV422Planar, qfmYUV422PlanarIMG2BGR, YuvLayout::kYuv422Planar, 3)
PORTIVA_QFM_PLANAR_PAIR(qfmBGRIMG2YUV420Planar, qfmYUV420PlanarIMG2BGR, YuvLayout::kYuv420Planar, 3)
#undef PORTIVA_QFM_PACKED_PAIR
#undef PORTIVA_QFM_PLANAR_PAIR

void qfmBGRIMG2Y(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                 int32_t lHeight) {
  Encode(pSrc, lSrcPitch, Planes(pDst, lDstPitch), lWidth, lHeight, YuvLayout::kGray);
}

void qfmBGRIMG2RGB(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                   int32_t lHeight) {
  if (pSrc && pDst) core::SwapRedBlue(pSrc, lSrcPitch, pDst, lDstPitch, lWidth, lHeight);
}
void qfmRGBIMG2BGR(const uint8_t* pSrc, int32_t lSrcPitch, uint8_t* pDst, int32_t lDstPitch, int32_t lWidth,
                   int32_t lHeight) {
  // Exchanging the first and third bytes is its own inverse, so both directions share one
  // implementation.
  qfmBGRIMG2RGB(pSrc, lSrcPitch, pDst, lDstPitch, lWidth, lHeight);
}

}  // extern "C"
