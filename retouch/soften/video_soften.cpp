// The video soften. The mouth, eyes and a small area of the nose are first cut out of the skin mask with soft
// ellipses; then, at a quarter of the resolution, every sample gets its local mean and a weight that falls with the
// local variance; last, each luma pixel of the skin box is pulled toward its mean by the weight and the mask.
// Chroma is never touched.
#include "retouch/soften/video_soften.h"
#include "core/exact_divisor.h"
#include "core/saturate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/pooled.h"
#include "retouch/context/context.h"
#include "retouch/mask/outline_spread.h"
#include "retouch/soften/soften_blend.h"
#include "retouch_kit/box_smoothing.h"

namespace portiva::retouch {
namespace {

using retouch_kit::KernelForm;

constexpr int32_t kRadiusExponent = 4;  // R = 16 quarter samples
constexpr int32_t kHalfWindow = 8;
constexpr int32_t kDarkHalfWindow = 16;
constexpr int32_t kDarkMargin = 10;
constexpr float kVarianceHalfWeight = 3000.0f;
constexpr int32_t kExclusionSmoothing = 16;
constexpr int32_t kWeightSmoothing = 4;
constexpr int32_t kMinBoxWidth = 128;
constexpr int32_t kMinBoxHeight = 129;
constexpr int32_t kPoolRowsPerJob = 32;
constexpr int32_t kPoolSparePerJob = 131072;
constexpr int32_t kQuarterMaskBytes = 2048;  // the blend's spread mask row: a box up to 8192 pixels wide

// ---- Feature exclusion ----

struct Pair {
  int32_t a;
  int32_t b;
  uint8_t value;
  bool nose;  // ends pushed apart by 12 %, half axis 5 % (single precision)
};

constexpr std::array<Pair, 4> kExcludedPairs = {
    {{75, 81, 120, false}, {39, 45, 180, false}, {51, 57, 180, false}, {67, 70, 120, true}}};
constexpr float kNosePush = 0.12f;
constexpr float kNoseAxis = 0.05f;
constexpr double kFeatureAxis = 0.25;

struct Point {
  int32_t x;
  int32_t y;
};

// The box an ellipse through A, M and B, centred on the midpoint C of A and B, can touch, clipped to the mask: no
// semi-axis is longer than the city-block length of A - C or M - C.
MR31Rect EllipseReach(const std::array<int32_t, 6>& p, const MR31Mask& mask) {
  const int64_t cx = (int64_t{p[0]} + p[4]) / 2;
  const int64_t cy = (int64_t{p[1]} + p[5]) / 2;
  const int64_t reach =
      std::max(std::abs(p[0] - cx) + std::abs(p[1] - cy), std::abs(p[2] - cx) + std::abs(p[3] - cy)) + 1;
  const auto clip = [](int64_t v, int32_t size) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size)); };
  return {clip(cx - reach, mask.i32Width), clip(cy - reach, mask.i32Height), clip(cx + reach + 1, mask.i32Width),
          clip(cy + reach + 1, mask.i32Height)};
}

MR31Rect Union(const MR31Rect& a, const MR31Rect& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  if (b.left >= b.right || b.top >= b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Fills the pair's ellipse; returns the box it may have touched.
MR31Rect FillPairEllipse(MR31Mask& mask, Point a, Point b, const Pair& pair) {
  if (pair.nose) {
    const Point pa{
        portiva::core::SaturateCast<int32_t>(static_cast<float>(a.x) + static_cast<float>(a.x - b.x) * kNosePush),
        portiva::core::SaturateCast<int32_t>(static_cast<float>(a.y) + static_cast<float>(a.y - b.y) * kNosePush)};
    const Point pb{
        portiva::core::SaturateCast<int32_t>(static_cast<float>(b.x) + static_cast<float>(b.x - a.x) * kNosePush),
        portiva::core::SaturateCast<int32_t>(static_cast<float>(b.y) + static_cast<float>(b.y - a.y) * kNosePush)};
    a = pa;
    b = pb;
  }
  const int32_t dx = b.x - a.x;
  const int32_t dy = b.y - a.y;
  const auto length2 = static_cast<float>(dx * dx + dy * dy);
  const float length = MR31FSQRT(length2);
  int32_t half = pair.nose ? portiva::core::SaturateCast<int32_t>(length * kNoseAxis)
                           : portiva::core::SaturateCast<int32_t>(static_cast<double>(length) * kFeatureAxis);
  if (pair.a != 75) half = std::max(half, 1);  // only the mouth may vanish
  int32_t ox = 0;
  int32_t oy = half;
  if (dy != 0) {
    const auto h = static_cast<float>(half);
    const float t = MR31FSQRT(h * h * static_cast<float>(dy * dy) / length2);
    ox = static_cast<int32_t>(t);
    oy = portiva::core::SaturateCast<int32_t>(-(t * static_cast<float>(dx)) / static_cast<float>(dy));
  }
  const std::array<int32_t, 6> points = {a.x, a.y, (a.x + b.x) / 2 + ox, (a.y + b.y) / 2 + oy, b.x, b.y};
  MR31MaskFillEllipse(&mask, points.data(), pair.value);
  return EllipseReach(points, mask);
}

int32_t ExcludeFeatures(QMR_CONTEXT& context) {
  MR31Mask& skin = context.mask;
  const int32_t s = context.mask_scale;
  const int32_t r = std::min(s, 4);
  const int32_t ratio = s / r;
  MR31Mask exclusion{};
  int32_t code = MR31MaskCreate(context.pool, &exclusion, skin.i32Width * ratio, skin.i32Height * ratio);
  if (code != kOk) {
    MR31MaskRelease(context.pool, &exclusion);
    return code;
  }
  MR31MaskSet(&exclusion, 0);
  exclusion.rcValid = {0, 0, exclusion.i32Width, exclusion.i32Height};
  MR31Rect drawn{0, 0, 0, 0};
  for (int32_t i = 0; context.outlines != nullptr && i < context.face_count; ++i) {
    const QMR_POINTS& outline = context.outlines[i];
    if (outline.lPtNum != kMaxOutlinePoints || outline.pi32Points == nullptr) continue;
    const auto at = [&](int32_t index) {
      return Point{outline.pi32Points[2 * index] / r, outline.pi32Points[2 * index + 1] / r};
    };
    for (const Pair& pair : kExcludedPairs)
      drawn = Union(drawn, FillPairEllipse(exclusion, at(pair.a), at(pair.b), pair));
  }
  const MR31Rect part = ExclusionSmoothedPart(drawn, exclusion.i32Width, exclusion.i32Height);
  uint8_t* origin = exclusion.pu8Data + static_cast<intptr_t>(part.top) * exclusion.i32Pitch + part.left;
  for (int pass = 0; pass < 2 && code == kOk && part.right > part.left; ++pass) {
    code = MR31SmoothBlock(context.pool, origin, exclusion.i32Pitch, MR31_TYPE_U8, origin, exclusion.i32Pitch,
                           MR31_TYPE_U8, part.right - part.left, part.bottom - part.top, kExclusionSmoothing);
  }
  if (code == kOk) {
    // Skin pixel (x, y) loses the exclusion at (x, y) x ratio, which is 0 outside the smoothed part.
    const auto first = [ratio](int32_t from) { return (from + ratio - 1) / ratio; };
    const int32_t x1 = std::min(first(part.right), skin.i32Width);
    const int32_t y1 = std::min(first(part.bottom), skin.i32Height);
    for (int32_t y = first(part.top); y < y1; ++y) {
      uint8_t* row = skin.pu8Data + static_cast<intptr_t>(y) * skin.i32Pitch;
      const uint8_t* cut = exclusion.pu8Data + static_cast<intptr_t>(y) * ratio * exclusion.i32Pitch;
      for (int32_t x = first(part.left); x < x1; ++x) {
        row[x] = static_cast<uint8_t>(std::max(row[x] - cut[x * ratio], 0));
      }
    }
  }
  MR31MaskRelease(context.pool, &exclusion);
  return code;
}

// ---- The skin box ----

struct Box {
  int32_t left, top, width, height;  // mask pixels
};

void WidenAxis(int32_t from, int32_t to, int32_t size, int32_t* out_from, int32_t* out_to) {
  *out_from = std::max(from - 1, 0) & ~1;
  int32_t end = std::min(to + 1, size);
  end += end & 1;
  if (end > size) end -= 2;
  *out_to = end;
}

Box SkinBox(const MR31Mask& mask) {
  const MR31Rect r = MR31MaskValidRect(&mask, 0);
  Box box{};
  int32_t right = 0;
  int32_t bottom = 0;
  WidenAxis(r.left, r.right, mask.i32Width, &box.left, &right);
  WidenAxis(r.top, r.bottom, mask.i32Height, &box.top, &bottom);
  box.width = right - box.left;
  box.height = bottom - box.top;
  return box;
}

// ---- Statistics at quarter resolution ----

float VarianceWeight(uint32_t variance, int32_t strength) {
  const auto v = static_cast<float>(variance);
  return (1.0f - v / (v + kVarianceHalfWeight)) * static_cast<float>(strength);
}

struct Integrals {
  const uint32_t* sums;
  const uint32_t* squares;
  int32_t pitch;
  int32_t first_row;  // plane row of integral row 0
  int32_t end_row;    // plane row after the last that the integrals cover

  uint32_t Box(const uint32_t* table, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    const uint32_t* top = table + static_cast<intptr_t>(y0 - first_row) * pitch;
    const uint32_t* bottom = table + static_cast<intptr_t>(y1 - first_row) * pitch;
    return bottom[x1] - bottom[x0] - top[x1] + top[x0];
  }
};

// The integrals' rows a half window above and below row y, for the box sums of windows centred on one row.
class WindowRows {
 public:
  WindowRows(const Integrals& in, int32_t y, int32_t half)
      : sums_top_(RowOf(in, in.sums, y - half)),
        sums_bottom_(RowOf(in, in.sums, y + half)),
        squares_top_(RowOf(in, in.squares, y - half)),
        squares_bottom_(RowOf(in, in.squares, y + half)),
        half_(half) {}
  uint32_t Sums(int32_t x) const { return BoxOf(sums_top_, sums_bottom_, x); }
  uint32_t Squares(int32_t x) const { return BoxOf(squares_top_, squares_bottom_, x); }

 private:
  static const uint32_t* RowOf(const Integrals& in, const uint32_t* table, int32_t y) {
    return table + static_cast<intptr_t>(y - in.first_row) * in.pitch;
  }
  uint32_t BoxOf(const uint32_t* top, const uint32_t* bottom, int32_t x) const {
    return bottom[x + half_] - bottom[x - half_] - top[x + half_] + top[x - half_];
  }
  const uint32_t* sums_top_;
  const uint32_t* sums_bottom_;
  const uint32_t* squares_top_;
  const uint32_t* squares_bottom_;
  int32_t half_;
};

// The interior rule of one sample: 16 x 16 statistics and the dark reduction.
void InteriorSample(const MR31FastSoftenInitArg& arg, const Integrals& in, const uint8_t* q, int32_t x, int32_t y,
                    uint8_t* mean, uint8_t* weight) {
  const uint32_t s1 = in.Box(in.sums, x - kHalfWindow, y - kHalfWindow, x + kHalfWindow, y + kHalfWindow);
  const uint32_t s2 = in.Box(in.squares, x - kHalfWindow, y - kHalfWindow, x + kHalfWindow, y + kHalfWindow);
  const uint32_t m = s1 >> 8;
  const uint32_t variance = (s2 >> 8) - m * m;
  auto value = core::SaturateCast<int32_t>(VarianceWeight(variance, arg.lStrength));
  const int32_t wide =
      static_cast<int32_t>(
          in.Box(in.sums, x - kDarkHalfWindow, y - kDarkHalfWindow, x + kDarkHalfWindow, y + kDarkHalfWindow) >> 10) -
      kDarkMargin;
  if (static_cast<int32_t>(q[x]) < wide) value = (q[x] * q[x] * value) / (wide * wide);
  mean[x] = static_cast<uint8_t>(m);
  weight[x] = static_cast<uint8_t>(value);
}

// The interior rule over samples [x0, x1) of row y, for a strength of 0 to 255, in a loop the compiler turns into
// vector code where vectors divide floats (x86-64, AArch64; not ARMv7's NEON); the bytes are those of InteriorSample.
// The weight is then 0 to 255, so the float-to-integer conversion needs no saturation, and the dark reduction (q^2 w) /
// D^2 is taken as a single-precision quotient of two exact integers (q^2 w < 2^24): q < D keeps it below 255, where
// floats lie 2^-16 apart, closer than the quotient can come to the next integer (1 / D^2 > 2^-16), so truncating it
// gives the integer quotient.
void InteriorSpan(const Integrals& in, const uint8_t* q, int32_t x0, int32_t x1, int32_t y, int32_t strength,
                  uint8_t* __restrict mean, uint8_t* __restrict weight) {
  const WindowRows window(in, y, kHalfWindow);
  const WindowRows wide_window(in, y, kDarkHalfWindow);
  const auto level = static_cast<float>(strength);
  for (int32_t x = x0; x < x1; ++x) {
    const uint32_t s1 = window.Sums(x);
    const uint32_t s2 = window.Squares(x);
    const uint32_t wide_sum = wide_window.Sums(x);
    const auto m = static_cast<int32_t>(s1 >> 8);
    const auto variance = static_cast<float>(static_cast<int32_t>(s2 >> 8) - m * m);
    const auto value = static_cast<int32_t>((1.0f - variance / (variance + kVarianceHalfWeight)) * level);
    const int32_t wide = static_cast<int32_t>(wide_sum >> 10) - kDarkMargin;
    const int32_t sample = q[x];
    const auto reduced = static_cast<int32_t>(static_cast<float>(sample * sample * value) /
                                              static_cast<float>(std::max(wide * wide, 1)));
    // A select by mask, not a branch: the compiler then need not take the division as one that may be skipped.
    const int32_t dark = -static_cast<int32_t>(sample < wide);
    mean[x] = static_cast<uint8_t>(m);
    weight[x] = static_cast<uint8_t>((reduced & dark) | (value & ~dark));
  }
}

// The border rule over samples [x0, x1) of row y whose 16 x 16 window lies whole inside the integrals, for a
// strength of 0 to 255, without the rule's clipping and divisor per sample: the window's 256 samples divide by a
// shift, which is the exact quotient, and the variance, below 2^16, converts to the same float from a signed
// integer. The weight is then 0 to the strength, where saturating and truncating agree. The compiler turns the loop
// into vector code where vectors divide floats (x86-64, AArch64); ARMv7's NEON does not, so there it stays scalar.
void WholeWindowSpan(const Integrals& in, int32_t x0, int32_t x1, int32_t y, int32_t strength, uint8_t* __restrict mean,
                     uint8_t* __restrict weight) {
  const WindowRows window(in, y, kHalfWindow);
  const auto level = static_cast<float>(strength);
  constexpr int32_t kWindowShift = 2 * std::countr_zero(static_cast<uint32_t>(2 * kHalfWindow));
  for (int32_t x = x0; x < x1; ++x) {
    const uint32_t s1 = window.Sums(x);
    const uint32_t s2 = window.Squares(x);
    const auto m = static_cast<int32_t>(s1 >> kWindowShift);
    const auto variance = static_cast<float>(static_cast<int32_t>(s2 >> kWindowShift) - m * m);
    mean[x] = static_cast<uint8_t>(m);
    weight[x] =
        static_cast<uint8_t>(static_cast<int32_t>((1.0f - variance / (variance + kVarianceHalfWeight)) * level));
  }
}

// The per-sample rule: the ring keeps its sample and weight 0; the interior takes 16 x 16 statistics and the dark
// reduction; the rest takes the clipped window.
void StatisticsOfRow(const MR31FastSoftenInitArg& arg, const Integrals& in, int32_t y, KernelForm form) {
  const int32_t w4 = arg.lX1;
  const int32_t h4 = arg.lHeight;
  const uint8_t* q = arg.pu8Src + static_cast<intptr_t>(y) * arg.lSrcPitch;
  uint8_t* mean = arg.pu8Mean + static_cast<intptr_t>(y) * arg.lPitch;
  uint8_t* weight = arg.pu8Weight + static_cast<intptr_t>(y) * arg.lPitch;
  const int32_t r = 1 << arg.lRadiusExp;
  if (y == 0 || y == h4 - 1) return;
  const bool interior_row = y >= r && y < h4 - r;
  const bool span = form == KernelForm::kVector && interior_row && r >= kDarkHalfWindow && arg.lStrength >= 0 &&
                    arg.lStrength <= 255 && w4 - r > r;
  for (int32_t x = 1; x < w4 - 1; ++x) {
    if (span && x == r) {
      InteriorSpan(in, q, r, w4 - r, y, arg.lStrength, mean, weight);
      x = w4 - r - 1;
      continue;
    }
    if (interior_row && x >= r && x < w4 - r) {
      InteriorSample(arg, in, q, x, y, mean, weight);
      continue;
    }
    // The run of border samples up to the interior or the ring, in one call; in the vector form the samples whose
    // window is whole take the vector loop.
    const int32_t end = interior_row && x < r ? std::min(r, w4 - 1) : w4 - 1;
    const auto border = [&](int32_t from, int32_t to) {
      if (from >= to) return;
      MR31LocalStatWeightBorder(0, in.first_row, w4, in.end_row, in.sums, in.squares, in.pitch, from, y, to, y + 1, 0,
                                y, w4, mean, weight, kHalfWindow, arg.lStrength);
    };
    const bool whole_rows = y - in.first_row >= kHalfWindow && in.end_row - 1 - y >= kHalfWindow;
    const int32_t whole_from = std::max(x, kHalfWindow);
    const int32_t whole_to = std::min(end, w4 - kHalfWindow);
    if (form == KernelForm::kVector && whole_rows && arg.lStrength >= 0 && arg.lStrength <= 255 &&
        whole_from < whole_to) {
      border(x, whole_from);
      WholeWindowSpan(in, whole_from, whole_to, y, arg.lStrength, mean, weight);
      border(whole_to, end);
    } else {
      border(x, end);
    }
    x = end - 1;
  }
}

}  // namespace

// Each pass spreads the ellipses by at most half a window, so every pixel that can become nonzero has its whole
// window inside the drawn box grown by three half windows, where a smoothing of that part gives the bytes a
// smoothing of the whole mask gives; everything outside stays 0 either way.
MR31Rect ExclusionSmoothedPart(const MR31Rect& drawn, int32_t width, int32_t height) {
  if (drawn.left >= drawn.right || drawn.top >= drawn.bottom) return {0, 0, 0, 0};
  constexpr int32_t kReach = 3 * (kExclusionSmoothing / 2);
  MR31Rect part{std::max(drawn.left - kReach, 0), std::max(drawn.top - kReach, 0),
                std::min(drawn.right + kReach, width), std::min(drawn.bottom + kReach, height)};
  // The smoothing leaves a side no longer than its window alone; so must the part, as the whole mask would.
  if (part.right - part.left <= kExclusionSmoothing || part.bottom - part.top <= kExclusionSmoothing) {
    part = {0, 0, width, height};
  }
  return part;
}

int32_t FastSoftenStatistics(MR31FastSoftenInitArg& arg, KernelForm form) {
  arg.lResult = kOk;
  if (arg.lY1 <= arg.lY0) return kOk;
  const int32_t r = 1 << arg.lRadiusExp;
  const int32_t first = std::max(arg.lY0 - r, 0);
  const int32_t last = std::min(arg.lY1 + r, arg.lHeight);
  const int32_t pitch = arg.lX1 + 1;
  const auto words = static_cast<size_t>(pitch) * static_cast<size_t>(last - first + 1);
  auto sums = Pooled<uint32_t[]>::MakeForOverwrite(arg.hMem, words);
  auto squares = Pooled<uint32_t[]>::MakeForOverwrite(arg.hMem, words);
  if (!sums || !squares) {
    arg.lResult = kOutOfMemory;
    return arg.lResult;
  }
  Integral_neon(arg.pu8Src + static_cast<intptr_t>(first) * arg.lSrcPitch, arg.lSrcPitch, arg.lX1, last - first, pitch,
                sums.get(), squares.get());
  const Integrals in{sums.get(), squares.get(), pitch, first, last};
  for (int32_t y = arg.lY0; y < arg.lY1; ++y) StatisticsOfRow(arg, in, y, form);
  return kOk;
}

}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" PORTIVA_API int32_t MR31FastSoftenInitJob(void* pArg) {
  return FastSoftenStatistics(*static_cast<MR31FastSoftenInitArg*>(pArg), KernelForm::kVector);
}

extern "C" PORTIVA_API void MR31LocalStatWeightBorder(int32_t lIntX0, int32_t lIntY0, int32_t lIntX1, int32_t lIntY1,
                                                      const uint32_t* pu32Sums, const uint32_t* pu32Squares,
                                                      int32_t lIntPitch, int32_t lX0, int32_t lY0, int32_t lX1,
                                                      int32_t lY1, int32_t lBandX0, int32_t lBandY0, int32_t lBandX1,
                                                      uint8_t* pu8Mean, uint8_t* pu8Weight, int32_t lHalf,
                                                      int32_t lStrength) {
  if (pu32Sums == nullptr || pu32Squares == nullptr || pu8Mean == nullptr || pu8Weight == nullptr) return;
  // The integrals' corner of plane (x, y) is word (y - lIntY0) x pitch + (x - lIntX0).
  const Integrals in{pu32Sums, pu32Squares, lIntPitch, lIntY0, lIntY1};
  const int32_t out_pitch = lBandX1 - lBandX0;
  // Windows of up to 16 x 16 samples, those of the soften's half window 8, divide by a table's divisor.
  using portiva::core::kWindowDivisors;
  for (int32_t y = std::max(lY0, lIntY0); y < std::min(lY1, lIntY1); ++y) {
    const int32_t a = std::min({y - lIntY0, lIntY1 - 1 - y, lHalf});
    uint8_t* mean = pu8Mean + static_cast<intptr_t>(y - lBandY0) * out_pitch - lBandX0;
    uint8_t* weight = pu8Weight + static_cast<intptr_t>(y - lBandY0) * out_pitch - lBandX0;
    for (int32_t x = std::max(lX0, lIntX0); x < std::min(lX1, lIntX1); ++x) {
      const int32_t b = std::min({x - lIntX0, lIntX1 - 1 - x, lHalf});
      if (a <= 0 || b <= 0) continue;
      const auto n = static_cast<uint32_t>(4 * a * b);
      const portiva::core::ExactDivisor divisor =
          n < kWindowDivisors.size() ? kWindowDivisors[n] : portiva::core::ExactDivisor(n);
      const int32_t cx = x - lIntX0;
      const uint32_t m = divisor.Divide(in.Box(in.sums, cx - b, y - a, cx + b, y + a));
      const uint32_t e2 = divisor.Divide(in.Box(in.squares, cx - b, y - a, cx + b, y + a));
      mean[x] = static_cast<uint8_t>(m);
      weight[x] = portiva::core::SaturateCast<uint8_t>(VarianceWeight(e2 - m * m, lStrength));
    }
  }
}

extern "C" PORTIVA_API int32_t MR31FastSoftenFilterJob(void* pArg) {
  const auto& arg = *static_cast<const MR31FastSoftenFilterArg*>(pArg);
  const int32_t shift = arg.lMaskShift;
  // From a shift of 2 up, pixel x's mask byte is that of its quarter sample x >> 2, and each mask row serves
  // 2^shift luma rows: the row is spread to one byte per quarter sample once, and the blend reads it with shift 2.
  std::array<uint8_t, kQuarterMaskBytes> quarter_mask;
  const int32_t quarters = arg.lX1 > arg.lX0 ? ((arg.lX1 - 1) >> 2) + 1 : 0;
  const bool spread = shift >= 2 && shift <= 30 && arg.lX0 >= 0 && quarters <= kQuarterMaskBytes;
  const uint8_t* spread_row = nullptr;
  for (int32_t y = arg.lY0; y < arg.lY1; ++y) {
    uint8_t* luma = arg.pu8Luma + static_cast<intptr_t>(y) * arg.lLumaPitch;
    const intptr_t quarter_row = static_cast<intptr_t>((y - arg.lY0) >> 2) * arg.lQuarterPitch;
    const uint8_t* mean = arg.pu8Mean + quarter_row;
    const uint8_t* weight = arg.pu8Weight + quarter_row;
    const uint8_t* mask = arg.pu8Mask + static_cast<intptr_t>(y >> shift) * arg.lMaskPitch;
    if (!spread) {
      SoftenBlendRow({luma, mean, weight, mask, shift, arg.lX0, arg.lX1});
      continue;
    }
    if (mask != spread_row) {
      for (int32_t q = arg.lX0 >> 2; q < quarters; ++q) quarter_mask[static_cast<size_t>(q)] = mask[q >> (shift - 2)];
      spread_row = mask;
    }
    SoftenBlendRow({luma, mean, weight, quarter_mask.data(), 2, arg.lX0, arg.lX1});
  }
  return kOk;
}

namespace portiva::retouch {
namespace {

bool IsVideoLayout(uint32_t code) {
  return code == MR31_FMT_YUV420PLANAR || code == MR31_FMT_YUV420LP || code == MR31_FMT_YUV420VU;
}

struct QuarterPlanes {
  Pooled<uint8_t[]> mean;
  Pooled<uint8_t[]> copy;
  Pooled<uint8_t[]> weight;
};

int32_t RunStatistics(QMR_CONTEXT& context, QuarterPlanes& planes, int32_t w4, int32_t h4, int32_t strength) {
  const int32_t n = MR31Thread_GetCounts();
  const auto piece = ((static_cast<size_t>(w4 + 1) * static_cast<size_t>(h4 + 1 + kPoolRowsPerJob * n) +
                       static_cast<size_t>(kPoolSparePerJob) * static_cast<size_t>(n)) *
                          8 / static_cast<size_t>(n) +
                      15) &
                     ~static_cast<size_t>(15);
  auto block = Pooled<uint8_t[]>::MakeForOverwrite(context.pool, piece * static_cast<size_t>(n) + 16);
  if (!block) return kOutOfMemory;
  uint8_t* base = block.get() + ((16 - reinterpret_cast<uintptr_t>(block.get()) % 16) % 16);
  std::array<MR31FastSoftenInitArg, 4> args{};
  std::array<void*, 4> pointers{};
  const int32_t rows = h4 / n;
  for (int32_t j = 0; j < n; ++j) {
    args[static_cast<size_t>(j)] =
        MR31FastSoftenInitArg{MR31JMemMgrCreate(base + piece * static_cast<size_t>(j), static_cast<uint32_t>(piece)),
                              planes.copy.get(),
                              w4,
                              planes.mean.get(),
                              planes.weight.get(),
                              w4,
                              h4,
                              0,
                              j * rows,
                              w4,
                              j == n - 1 ? h4 : (j + 1) * rows,
                              kRadiusExponent,
                              strength,
                              kOk};
    pointers[static_cast<size_t>(j)] = &args[static_cast<size_t>(j)];
  }
  MR31DoWork_Parallel(context.workers, MR31FastSoftenInitJob, pointers.data(), n);
  for (const MR31FastSoftenInitArg& arg : args) {
    MR31JMemMgrDestroy(arg.hMem);
    if (arg.lResult != kOk) return arg.lResult;
  }
  return MR31SmoothBlock(context.pool, planes.weight.get(), w4, MR31_TYPE_U8, planes.weight.get(), w4, MR31_TYPE_U8, w4,
                         h4, kWeightSmoothing);
}

}  // namespace

int32_t CleanSimpleByMask(QMR_CONTEXT& context, const MR31Img& source, const MR31Img& destination) {
  if (!IsVideoLayout(destination.u32Format) || source.u32Format != destination.u32Format) return kUnknownFormat;
  if (context.soften <= 0 && context.white <= 0 && context.foundation <= 0) return kOk;
  MR31Img dst = destination;
  int32_t code = MR31ImgChunky2Plannar(&dst);
  if (code != kOk) return code;

  code = ExcludeFeatures(context);
  if (code != kOk) return code;
  // Levels are not clamped; the strength is a byte whatever the level.
  const int32_t strength = std::min(
      portiva::core::SaturateCast<int32_t>(MR31FPOW(static_cast<float>(context.soften) / 100.0f, 0.5f) * 255.0f), 255);
  const int32_t s = context.mask_scale;
  const Box box = SkinBox(context.mask);
  if (s * box.width < kMinBoxWidth || s * box.height < kMinBoxHeight) return kOk;
  code = MR31ImgOffset(&dst, s * box.left, s * box.top);
  if (code != kOk) return code;
  if (strength < 1 && context.white <= 0) return kOk;

  const int32_t width = s * box.width;
  const int32_t height = s * box.height;
  const int32_t w4 = width >> 2;
  const int32_t h4 = height >> 2;
  const auto quarter = static_cast<size_t>(w4) * static_cast<size_t>(h4);
  QuarterPlanes planes{Pooled<uint8_t[]>::MakeForOverwrite(context.pool, quarter),
                       Pooled<uint8_t[]>::MakeForOverwrite(context.pool, quarter),
                       Pooled<uint8_t[]>::Make(context.pool, quarter)};
  if (!planes.mean || !planes.copy || !planes.weight) return kOutOfMemory;
  uint8_t* luma = dst.u.planes.apu8Plane[0];
  const int32_t luma_pitch = dst.u.planes.ai32Pitch[0];
  for (int32_t j = 0; j < h4; ++j) {
    const uint8_t* row = luma + static_cast<intptr_t>(4 * j) * luma_pitch;
    uint8_t* out = planes.mean.get() + static_cast<size_t>(j) * static_cast<size_t>(w4);
    for (int32_t i = 0; i < w4; ++i) out[i] = row[4 * i];
  }
  std::memcpy(planes.copy.get(), planes.mean.get(), quarter);
  code = RunStatistics(context, planes, w4, h4, strength);
  if (code != kOk) return code;

  const int32_t n = MR31Thread_GetCounts();
  std::array<MR31FastSoftenFilterArg, 4> args{};
  std::array<void*, 4> pointers{};
  const int32_t rows = height / n;
  const uint8_t* mask_origin = context.mask.pu8Data + static_cast<intptr_t>(box.top) * context.mask.i32Pitch + box.left;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t y0 = j * rows;
    args[static_cast<size_t>(j)] = MR31FastSoftenFilterArg{luma,
                                                           luma_pitch,
                                                           mask_origin,
                                                           context.mask.i32Pitch,
                                                           box.width,
                                                           box.height,
                                                           MaskShiftFor(s),
                                                           0,
                                                           y0,
                                                           width,
                                                           j == n - 1 ? height : y0 + rows,
                                                           planes.mean.get() + static_cast<intptr_t>(y0 >> 2) * w4,
                                                           planes.weight.get() + static_cast<intptr_t>(y0 >> 2) * w4,
                                                           w4,
                                                           width * height < 518401 ? 1 : 0};
    pointers[static_cast<size_t>(j)] = &args[static_cast<size_t>(j)];
  }
  MR31DoWork_Parallel(context.workers, MR31FastSoftenFilterJob, pointers.data(), n);
  return kOk;
}

}  // namespace portiva::retouch
