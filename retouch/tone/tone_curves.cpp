// The 256-entry tone tables of the skin effects. Each byte builder computes a curve y(i) and blends it with the
// identity by a weight in 256ths; the precision of every step (single or double) is part of the bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include "core/saturate.h"

#include "portiva/retouch.h"

namespace {

constexpr int32_t kEntries = 256;

// A curve value "rounded": taken to double, 0.5 added, truncated toward zero.
int32_t Rounded(double v) { return portiva::core::SaturateCast<int32_t>(v + 0.5); }

enum class Store { kClamped, kLowByte };

// ((256 - w) * i + w * y(i)) >> 8 with an arithmetic shift; the table's entry is that value clamped to a byte, or
// its low byte where the builder's range keeps it in a byte anyway.
template <class Curve>
void Blend(uint8_t* table, uint32_t weight, int32_t first, int32_t last, Store store, Curve curve) {
  // Weights up to 256 never leave 32 bits; the products are taken in 64 so that a wild weight extrapolates the curve
  // instead of overflowing.
  const int64_t w = static_cast<int32_t>(weight);
  for (int32_t i = first; i <= last; ++i) {
    const int64_t value = ((256 - w) * i + w * curve(i)) >> 8;
    table[i] = store == Store::kClamped ? static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255))
                                        : static_cast<uint8_t>(value & 0xFF);
  }
}

// The two-part curves with a knee: the lower part through (0, 0) and (k, k), the upper one through (k, k).
template <class Lower, class Upper>
void KneeCurve(int32_t knee, uint8_t* table, uint32_t weight, Lower lower, Upper upper) {
  if (knee > 0) Blend(table, weight, 0, knee, Store::kClamped, lower);
  if (knee == 255) return;
  Blend(table, weight, knee, kEntries - 1, Store::kClamped, upper);
}

}  // namespace

extern "C" {

PORTIVA_API void QMR_GetCurveByConic(int32_t lKnee, uint8_t* pu8Table, uint32_t u32Weight) {
  const auto t = static_cast<float>(static_cast<double>(lKnee) / 256.0);
  const float inverse = 1.0f / t;
  const float upper_scale = 1.0f / (1.0f - t);
  KneeCurve(
      lKnee, pu8Table, u32Weight,
      [&](int32_t i) {
        const float d = t - static_cast<float>(i) / 256.0f;
        return Rounded(256.0f * (t - d * d * inverse));
      },
      [&](int32_t i) {
        const double d = static_cast<double>(i) / 256.0 - static_cast<double>(t);
        return lKnee + Rounded(256.0 * (d * d * static_cast<double>(upper_scale)));
      });
}

PORTIVA_API void QMR_GetCurveByCubic(int32_t lKnee, uint8_t* pu8Table, uint32_t u32Weight) {
  const auto t = static_cast<float>(static_cast<double>(lKnee) / 256.0);
  const float inverse_square = 1.0f / (t * t);
  const float upper_scale = 1.0f / ((1.0f - t) * (1.0f - t));
  KneeCurve(
      lKnee, pu8Table, u32Weight,
      [&](int32_t i) {
        const float d = t - static_cast<float>(i) / 256.0f;
        return Rounded(256.0f * (t - d * d * d * inverse_square));
      },
      [&](int32_t i) {
        const double d = static_cast<double>(i) / 256.0 - static_cast<double>(t);
        return lKnee + Rounded(256.0 * (d * d * d * static_cast<double>(upper_scale)));
      });
}

PORTIVA_API void QMR_GetTransByLevel(uint32_t u32Level, uint8_t* pu8Table, uint32_t u32Weight) {
  const auto level = static_cast<int32_t>(u32Level);
  Blend(pu8Table, u32Weight, 0, kEntries - 1, Store::kLowByte, [&](int32_t) { return level; });
}

PORTIVA_API void QMR_GetOffsetTrans(uint32_t u32Target, int32_t lKnee, uint8_t* pu8Table, uint32_t u32Weight) {
  const auto target = static_cast<int32_t>(u32Target);
  const bool brightening = static_cast<uint32_t>(lKnee) < u32Target;
  Blend(pu8Table, u32Weight, 0, kEntries - 1, Store::kLowByte, [&](int32_t i) {
    const int32_t y = brightening && i < lKnee ? static_cast<int32_t>(target + 1.2 * (i - lKnee)) : i + target - lKnee;
    return std::clamp(y, 0, 255);
  });
}

PORTIVA_API void QMR_GetContrastCurve(int32_t lKnee, uint32_t u32Weight, uint8_t* pu8Table) {
  // The knee divides by 256 and the input by 255, as the curve has always done.
  const auto t = static_cast<float>(lKnee) / 256.0f;
  Blend(pu8Table, u32Weight, 0, std::min(lKnee, kEntries) - 1, Store::kClamped, [&](int32_t i) {
    const float x = static_cast<float>(i) / 255.0f;
    return Rounded(255.0f * (x * x / t));
  });
  if (lKnee > 255) return;
  Blend(pu8Table, u32Weight, std::max(lKnee, 0), kEntries - 1, Store::kClamped, [&](int32_t i) {
    const float r = 1.0f - static_cast<float>(i) / 255.0f;
    return Rounded(255.0f * (1.0f - r * r / (1.0f - t)));
  });
}

PORTIVA_API int32_t QMR_GetBesier2_Curve(hMemMgr mem, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t x2,
                                         uint32_t y2, uint32_t* pu32Table) {
  if (pu32Table == nullptr) return -2;
  // The kit's byte curve has the same formulas; every entry it can make lies in 0..255.
  std::array<uint8_t, kEntries> bytes{};
  const int32_t code =
      GetBesier2_Curve(mem, static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                       static_cast<int32_t>(y1), static_cast<int32_t>(x2), static_cast<int32_t>(y2), bytes.data());
  if (code != 0) return code;
  std::copy(bytes.begin(), bytes.end(), pu32Table);
  return 0;
}

}  // extern "C"
