// The RGB road of auto skin tone: the face sample, Otsu's split of lit skin from shadow, the trimmed mean colour of
// the lit skin, a luma tone curve that brightens the face toward a target and red and blue gain curves, and the
// strip job that applies them to a B, G, R working copy.
#include <algorithm>
#include <array>
#include <cstdint>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/mask/reduce_image.h"
#include "retouch/tone/face_sample.h"

namespace portiva::retouch {

// Works in two steps: MR31CalcAutoToneInfByRGB measures one face and fills four 256-byte tables,
// and MR31AutoToneStripRGB later reads them through its job argument to change pixels in place.
// Within the first step, Take reduces the face to mask resolution, and MaskAt then decides which
// reduced pixels count, first for the shadow threshold and then for the colour histograms. The
// trimmed means of those histograms give the luma that shapes the tone table, while the red and
// blue gains depend on the levels alone. The reduced image belongs to the FaceSample, and this
// destructor returns it to its pool on early returns too.
FaceSample::~FaceSample() {
  if (taken()) MR31ImgRelease(pool_, &reduced_);
}

namespace {

// The comparison is strict, so the earlier of two equal faces wins. Rectangles with no positive
// area can't win, and index 0 is also the answer for an empty list, so the caller must make sure
// that at least one face exists.
int32_t LargestFace(const MR31Rect* faces, int32_t count) {
  int32_t best = 0;
  int32_t best_area = 0;
  for (int32_t i = 0; i < count; ++i) {
    const MR31Rect& r = faces[i];
    // 32-bit areas, as the face lists of every caller are image rectangles.
    const int32_t area = (r.right - r.left) * (r.bottom - r.top);
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  return best;
}

}  // namespace

// kOk does not mean that a sample exists: a face that can't be measured also returns kOk, and the
// caller has to ask taken(). The mask is kept by address, so it must outlive the sample.
int32_t FaceSample::Take(hMemMgr pool, const MR31Img& image, const MR31Rect* faces, int32_t count, const MR31Mask& mask,
                         int32_t scale) {
  const MR31Rect& chosen = faces[LargestFace(faces, count)];
  // Each edge is rounded down to a multiple of four, so a face from 101 to 206 is measured from
  // 100 to 204. A slightly negative edge such as -1 becomes -4 and is refused below.
  const int32_t left = chosen.left & ~3;
  const int32_t top = chosen.top & ~3;
  const int32_t right = chosen.right & ~3;
  const int32_t bottom = chosen.bottom & ~3;
  // A face that still crosses the image border after rounding is skipped as a whole, not clipped.
  if (right > image.i32Width || bottom > image.i32Height || left < 0 || top < 0 || left >= right || top >= bottom) {
    return kOk;
  }
  const int32_t ws = (right - left) / scale;
  const int32_t hs = (bottom - top) / scale;
  if (ws < 1 || hs < 1) return kOk;  // smaller than one mask pixel: nothing to measure
  // The view is a copy of the descriptor, so moving its origin and size leaves the caller's image
  // as it was.
  MR31Img view = image;
  MR31ImgOffset(&view, left, top);
  view.i32Width = right - left;
  view.i32Height = bottom - top;
  MR31Img reduced{};
  const int32_t code = MR31ImgCreate(pool, &reduced, MR31_FMT_YUV, ws, hs);
  if (code != kOk) return code;
  ReduceImage(view, reduced, scale, scale);
  FillOddLastColumn(view, reduced);
  // The fields are set only once the reduced image exists, so a failed Take leaves nothing for the
  // destructor to release.
  pool_ = pool;
  reduced_ = reduced;
  mask_ = &mask;
  mask_x_ = left / scale;
  mask_y_ = top / scale;
  return kOk;
}

// One reduced pixel matches one mask byte, offset by the face's corner divided by the scale.
// Places past the right or bottom of the mask count as not skin. No lower bound is tested because
// Take refuses negative corners.
uint8_t FaceSample::MaskAt(int32_t x, int32_t y) const {
  const int32_t mx = mask_x_ + x;
  const int32_t my = mask_y_ + y;
  if (mx >= mask_->i32Width || my >= mask_->i32Height) return 0;
  return mask_->pu8Data[static_cast<intptr_t>(my) * mask_->i32Pitch + mx];
}

}  // namespace portiva::retouch

using namespace portiva::retouch;

namespace {

using Histogram = std::array<uint32_t, 256>;

constexpr int32_t kSkinByte = 127;  // mask bytes above this are skin
constexpr int32_t kNoSkinThreshold = 48;
// The split stays at this value when no level scores above zero, as on skin of a single luma. 80 *
// 0.6 then gives 48, the same threshold as for a face without skin pixels.
constexpr int32_t kOtsuStart = 80;
constexpr double kShadowFraction = 0.6;  // the luma threshold is this much of Otsu's split
constexpr int32_t kMinLitPixels = 32;
constexpr int32_t kLitShare = 64;  // at least one lit pixel per this many reduced pixels
constexpr float kLowCut = 0.2f;
constexpr float kHighCut = 0.04f;

// Null is accepted so that MR31CalcAutoToneInfByRGB can reset its tables before it has checked
// them.
void Identity(uint8_t* table) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
}

// Otsu's split of the skin luma, taken at 0.6 of it: shadowed skin lies below.
int32_t ShadowThreshold(const FaceSample& sample) {
  Histogram h{};
  uint32_t n = 0;
  uint32_t total = 0;
  for (int32_t y = 0; y < sample.height(); ++y) {
    for (int32_t x = 0; x < sample.width(); ++x) {
      if (sample.MaskAt(x, y) <= kSkinByte) continue;
      const uint8_t luma = sample.Pixel(x, y)[0];
      ++h[luma];
      ++n;
      total += luma;
    }
  }
  if (n == 0) return kNoSkinThreshold;
  float best = 0.0f;
  int32_t split = kOtsuStart;
  // Level 0 goes into the lower class here and adds nothing to the luma sum, so the loop can start
  // at 1.
  uint32_t cum = h[0];
  uint32_t sum1 = 0;
  for (int32_t t = 1; t < 256; ++t) {
    cum += h[static_cast<size_t>(t)];
    sum1 += static_cast<uint32_t>(t) * h[static_cast<size_t>(t)];
    // An empty class keeps weight 0, which avoids a division by zero and makes the score 0.
    float w0 = 0.0f;
    int32_t m0 = 0;
    if (cum >= 1) {
      w0 = static_cast<float>(cum) / static_cast<float>(n);
      m0 = static_cast<int32_t>(sum1 / cum);
    }
    float w1 = 0.0f;
    int32_t m1 = 0;
    const uint32_t rest = n - cum;
    if (rest >= 1) {
      w1 = static_cast<float>(rest) / static_cast<float>(n);
      m1 = static_cast<int32_t>((total - sum1) / rest);
    }
    const float v = w0 * w1 * static_cast<float>((m0 - m1) * (m0 - m1));
    // With 40 pixels at luma 60 and 60 at 160, the score is 0.4 * 0.6 * 100 * 100 = 2400 for every
    // t from 60 to 159. The strict comparison keeps the first, 60, and the returned threshold is
    // 36.
    if (v > best) {
      best = v;
      split = t;
    }
  }
  return static_cast<int32_t>(split * kShadowFraction);
}

// Each counted pixel adds one entry to each histogram, so count is the total of all three and cuts
// derived from it fit any channel.
struct LitSkin {
  Histogram r{}, g{}, b{};
  int32_t count = 0;
};

LitSkin LitSkinOf(const FaceSample& sample, int32_t threshold) {
  LitSkin lit;
  for (int32_t y = 0; y < sample.height(); ++y) {
    for (int32_t x = 0; x < sample.width(); ++x) {
      const uint8_t* p = sample.Pixel(x, y);
      if (sample.MaskAt(x, y) <= kSkinByte || p[0] < threshold) continue;
      uint32_t rgb = 0;
      // Luma goes in the third byte. The result is read with red in that place and indexed without
      // a mask, so its top byte has to be zero.
      MR31YUV2RGB(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2], &rgb);
      ++lit.r[rgb >> 16];
      ++lit.g[(rgb >> 8) & 0xFFu];
      ++lit.b[rgb & 0xFFu];
      ++lit.count;
    }
  }
  return lit;
}

// Whole bins are kept or dropped: the bin where the low cut is passed counts in full, the one
// where the high cut is passed is left out. With 3 pixels at 10, 5 at 20 and 2 at 30, cuts of 2
// and 1 give lo 10 and hi 30, so the mean is 130 / 8 = 16. An empty range gives 0.
int32_t TrimmedMean(const uint32_t* h, int32_t low, int32_t high) {
  int32_t lo = 0;
  uint32_t running = 0;
  for (int32_t i = 0; i < 256; ++i) {
    running += h[i];
    if (running > static_cast<uint32_t>(low)) {
      lo = i;
      break;
    }
  }
  int32_t hi = 255;
  running = 0;
  for (int32_t i = 255; i >= 0; --i) {
    running += h[i];
    if (running > static_cast<uint32_t>(high)) {
      hi = i;
      break;
    }
  }
  uint32_t n = 0;
  uint32_t m = 0;
  for (int32_t i = lo; i < hi; ++i) {
    n += h[i];
    m += static_cast<uint32_t>(i) * h[i];
  }
  return n == 0 ? 0 : static_cast<int32_t>(m / n);
}

using Curve = std::array<uint32_t, 256>;

// The luma tone table: a Bezier toward the target luma, faded in by level 1 up to 50 and then blended toward the
// face's own brightening curve. A face brighter than the target keeps the identity. The level is the host's,
// unclamped, so the arithmetic on it is 64-bit: a wild level gives a wild table but no overflow.
int32_t ToneTable(hMemMgr pool, int32_t luma, int64_t level1, uint8_t* tone) {
  Curve q1{};
  // The middle pair is the control point, and the higher it lies above the diagonal, the stronger
  // the lift. Luma 150 gives (90, 208), luma 200 gives (98, 158).
  int32_t code = QMR_GetBesier2_Curve(pool, 0, 0, static_cast<uint32_t>(std::max(luma - 102, 90)),
                                      static_cast<uint32_t>(std::min(358 - luma, 220)), 255, 255, q1.data());
  if (code != kOk) return code;
  // Level 75 gives (25 * 180 + 25 * 220) / 50 = 200, and level 100 gives 220.
  const int64_t target = level1 <= 50 ? 190 : ((100 - level1) * 180 + (level1 - 50) * 220) / 50;
  // Nothing has been written to tone yet, so the caller must have filled it with the identity
  // beforehand.
  if (luma > target) return kOk;
  Curve q2{};
  code = QMR_GetBesier2_Curve(pool, 0, 0, static_cast<uint32_t>(std::max<int64_t>(luma - target + 128, 95)),
                              static_cast<uint32_t>(std::min<int64_t>(target - luma + 128, 210)), 255, 255, q2.data());
  if (code != kOk) return code;
  for (int32_t i = 0; i < 256; ++i) {
    const auto a = static_cast<int64_t>(q2[static_cast<size_t>(i)]);
    const auto b = static_cast<int64_t>(q1[static_cast<size_t>(i)]);
    // Level 0 gives the identity, 25 lies halfway to q2, 50 is q2 alone and 100 is q1 alone.
    const int64_t v =
        level1 <= 50 ? (a * level1 + i * (50 - level1)) / 50 : (a * (100 - level1) + b * (level1 - 50)) / 50;
    tone[i] = static_cast<uint8_t>(v);
  }
  return kOk;
}

// A gain of 1 leaves a channel neutral. Green has no field because its curve is built with a fixed
// 1.
struct Gains {
  float red, blue;
};

// Level 3 below 50 leans toward a light red and a stronger blue lift, above 50 toward a stronger red; level 2
// scales both from none to the full factor. The levels are the host's, unclamped: their arithmetic is 64-bit.
Gains GainsFor(int64_t level2, int64_t level3) {
  const bool low = level3 <= 50;
  const int64_t d = low ? 50 - level3 : level3 - 50;
  const int64_t base = low ? level3 : 100 - level3;
  const float fr = low ? 1.05f : 1.2f;
  const float fb = low ? 1.1f : 1.09f;
  // Level 3 at 50 gives d = 0 and a factor of 1. At 0 the factors are 1.05 for red and 1.1 for
  // blue, at 100 they are 1.2 and 1.09.
  const auto factor = [&](float f) {
    return static_cast<float>((static_cast<double>(static_cast<float>(d) * f) + static_cast<double>(base)) / 50.0);
  };
  const auto gain = [&](float k) {
    return static_cast<float>(
        (static_cast<double>(static_cast<float>(level2) * k) + static_cast<double>(100 - level2)) / 100.0);
  };
  return {gain(factor(fr)), gain(factor(fb))};
}

}  // namespace

extern "C" {

// The cuts are pixel counts, not percentages. The channels are independent: one with a null
// histogram or output is skipped.
PORTIVA_API void MR31TrimmedChannelMeans(const uint32_t* pu32First, const uint32_t* pu32Second,
                                         const uint32_t* pu32Third, int32_t lLow, int32_t lHigh, int32_t* plFirst,
                                         int32_t* plSecond, int32_t* plThird) {
  if (pu32First != nullptr && plFirst != nullptr) *plFirst = TrimmedMean(pu32First, lLow, lHigh);
  if (pu32Second != nullptr && plSecond != nullptr) *plSecond = TrimmedMean(pu32Second, lLow, lHigh);
  if (pu32Third != nullptr && plThird != nullptr) *plThird = TrimmedMean(pu32Third, lLow, lHigh);
}

// The gain moves the control point across the diagonal: 1.2 gives e = 30 and the point (98, 158),
// 1 gives (128, 128), and a gain below 1 bends the curve down. The table is written only after the
// curve has succeeded.
PORTIVA_API int32_t MR31GainToneCurve(hMemMgr hMem, uint8_t* pu8Table, float fGain) {
  if (pu8Table == nullptr) return kNullArgument;
  const auto e = static_cast<int32_t>((fGain - 1.0f) * 150.0f);
  auto curve = portiva::Pooled<uint32_t[]>::MakeForOverwrite(hMem, 256);
  if (!curve) return kOutOfMemory;
  const int32_t code = QMR_GetBesier2_Curve(hMem, 0, 0, static_cast<uint32_t>(std::clamp(128 - e, 0, 255)),
                                            static_cast<uint32_t>(std::clamp(128 + e, 0, 255)), 255, 255, curve.get());
  if (code != kOk) return code;
  for (size_t i = 0; i < 256; ++i) pu8Table[i] = static_cast<uint8_t>(curve[i]);
  return kOk;
}

PORTIVA_API int32_t MR31CalcAutoToneInfByRGB(hMemMgr hMem, const MR31Img* pImage, const MR31Rect* pFaces,
                                             int32_t lFaceNum, const MR31Mask* pMask, int32_t lScale,
                                             uint8_t* pu8RTable, uint8_t* pu8GTable, uint8_t* pu8BTable,
                                             uint8_t* pu8ToneTable, int32_t lLevel1, int32_t lLevel2, int32_t lLevel3) {
  // This comes before all checks so that a call without a face, or one that fails on its
  // arguments, still leaves usable tables.
  for (uint8_t* table : {pu8RTable, pu8GTable, pu8BTable, pu8ToneTable}) Identity(table);
  if (pImage == nullptr || pFaces == nullptr || lFaceNum <= 0) return kOk;
  if (pu8RTable == nullptr || pu8GTable == nullptr || pu8BTable == nullptr || pu8ToneTable == nullptr) {
    return kNullArgument;
  }
  if (pMask == nullptr || pMask->pu8Data == nullptr || lScale < 1) return kNullArgument;
  FaceSample sample;
  int32_t code = sample.Take(hMem, *pImage, pFaces, lFaceNum, *pMask, lScale);
  if (code != kOk || !sample.taken()) return code;

  const LitSkin lit = LitSkinOf(sample, ShadowThreshold(sample));
  // An 80 by 80 sample needs 100 lit pixels. With fewer, the means are taken without cuts and
  // still shape the tone table, but the colour gains are left out.
  const bool qualifies = lit.count >= kMinLitPixels && lit.count * kLitShare >= sample.width() * sample.height();
  const int32_t low = qualifies ? static_cast<int32_t>(static_cast<float>(lit.count) * kLowCut) : 0;
  const int32_t high = qualifies ? static_cast<int32_t>(static_cast<float>(lit.count) * kHighCut) : 0;
  int32_t mr = 0;
  int32_t mg = 0;
  int32_t mb = 0;
  MR31TrimmedChannelMeans(lit.r.data(), lit.g.data(), lit.b.data(), low, high, &mr, &mg, &mb);
  const auto luma = static_cast<int32_t>(0.587 * mg + 0.299 * mr + 0.114 * mb);
  code = ToneTable(hMem, luma, lLevel1, pu8ToneTable);
  if (code != kOk) return code;

  // The three channels are built in local tables and copied at the end, so a failed curve can't
  // leave the caller with only some of them changed.
  std::array<uint8_t, 256> red{};
  std::array<uint8_t, 256> green{};
  std::array<uint8_t, 256> blue{};
  Identity(red.data());
  Identity(green.data());
  Identity(blue.data());
  if (qualifies && lLevel2 > 0) {
    const Gains gains = GainsFor(lLevel2, lLevel3);
    code = MR31GainToneCurve(hMem, red.data(), gains.red);
    if (code == kOk) code = MR31GainToneCurve(hMem, green.data(), 1.0f);
    if (code == kOk) code = MR31GainToneCurve(hMem, blue.data(), gains.blue);
    if (code != kOk) return code;
  }
  std::copy(red.begin(), red.end(), pu8RTable);
  std::copy(green.begin(), green.end(), pu8GTable);
  std::copy(blue.begin(), blue.end(), pu8BTable);
  return kOk;
}

// The result goes both into the job and to the caller, except for a null argument, which has no
// job to write to. The mask switch picks one of two blends: the masked one needs no tone table and
// doesn't apply it.
PORTIVA_API int32_t MR31AutoToneStripRGB(void* pArg) {
  if (pArg == nullptr) return kNullArgument;
  auto& job = *static_cast<MR31AutoToneRGBArg*>(pArg);
  const MR31Img& image = job.image;
  const uint8_t* r = job.pu8RTable;
  const uint8_t* g = job.pu8GTable;
  const uint8_t* b = job.pu8BTable;
  const bool masked = job.lMaskSwitch != 0;
  if (image.u.buffer.pu8Data == nullptr || r == nullptr || g == nullptr || b == nullptr ||
      (masked ? job.mask.pu8Data == nullptr : job.pu8ToneTable == nullptr)) {
    job.lResult = kNullArgument;
    return job.lResult;
  }
  if (image.u32Format != MR31_FMT_BGR) {
    job.lResult = kUnknownFormat;
    return job.lResult;
  }
  const uint8_t* tone = job.pu8ToneTable;
  for (int32_t y = 0; y < image.i32Height; ++y) {
    uint8_t* px = image.u.buffer.pu8Data + static_cast<intptr_t>(y) * image.u.buffer.i32Pitch;
    const uint8_t* weights = masked ? job.mask.pu8Data + static_cast<intptr_t>(y) * job.mask.i32Pitch : nullptr;
    for (int32_t x = 0; x < image.i32Width; ++x, px += 3) {
      if (masked) {
        // The weights add up to 256 but a mask byte ends at 255, so full mask stops just short of
        // the table: 100 mapped to 120 gives (255 * 120 + 100) >> 8 = 119.
        const int32_t m = weights[x];
        if (m == 0) continue;
        px[0] = static_cast<uint8_t>((m * b[px[0]] + (256 - m) * px[0]) >> 8);
        px[1] = static_cast<uint8_t>((m * g[px[1]] + (256 - m) * px[1]) >> 8);
        px[2] = static_cast<uint8_t>((m * r[px[2]] + (256 - m) * px[2]) >> 8);
        continue;
      }
      // Dark pixels take less of the gains.
      const int32_t w = std::min(2 * ((px[0] + px[1] + px[2]) / 3), 256);
      // Both weights add up to 256, so the index into tone stays within 0 to 255.
      px[0] = tone[((256 - w) * px[0] + w * b[px[0]]) >> 8];
      px[1] = tone[((256 - w) * px[1] + w * g[px[1]]) >> 8];
      px[2] = tone[((256 - w) * px[2] + w * r[px[2]]) >> 8];
    }
  }
  job.lResult = kOk;
  return kOk;
}

}  // extern "C"
