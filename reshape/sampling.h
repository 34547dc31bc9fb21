// Reading the pixels a warp samples: luma addressing per layout and the one Q15 bilinear sample of the analytic
// warps. Every read stays inside the view it is given: a position past the last row or column takes that row or
// column, so a source position that strays (a weight of zero on the sample below a region copy, a displacement
// that overshoots) never reads memory outside the image. Positions inside the view give the same bytes as an
// unbounded read would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "portiva/offscreen.h"

namespace portiva::reshape {

// Where the luma of pixel x lies in its row: one byte per pixel, 0x501 (Y0 U Y1 V) and 0x506 (the second
// pixel's luma first).
enum class LumaOrder { kPlanar, kYuyv, kY1vy0u };

constexpr LumaOrder LumaOrderOf(uint32_t format) {
  return format == QSVL_FMT_YUYV ? LumaOrder::kYuyv
                                 : (format == QSVL_FMT_Y1VY0U ? LumaOrder::kY1vy0u : LumaOrder::kPlanar);
}

constexpr int32_t LumaOffset(LumaOrder order, int32_t x) {
  switch (order) {
    case LumaOrder::kYuyv:
      return 2 * x;
    case LumaOrder::kY1vy0u:
      return (x & 1) != 0 ? 2 * x - 2 : 2 * x + 2;
    default:
      return x;
  }
}

constexpr int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A luma plane of w x h pixels.
struct LumaView {
  uint8_t* base = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  LumaOrder order = LumaOrder::kPlanar;

  uint8_t* Row(int32_t y) const { return base + static_cast<ptrdiff_t>(pitch) * y; }
  uint8_t& At(int32_t x, int32_t y) const { return Row(y)[LumaOffset(order, x)]; }
  // The sample at (x, y) with the position held inside the view.
  int32_t Read(int32_t x, int32_t y) const {
    return Row(Clamp(y, 0, height - 1))[LumaOffset(order, Clamp(x, 0, width - 1))];
  }
};

// The Q15 blend of four samples, the two of a row first, by the fractions fx along the rows and fy across them.
inline int32_t BlendBilinear(int64_t p00, int64_t p01, int64_t p10, int64_t p11, int32_t fx, int32_t fy) {
  const int64_t top = (p01 - p00) * fx + (p00 << 15);
  const int64_t bottom = (p11 - p10) * fx + (p10 << 15);
  return static_cast<int32_t>((top + (((bottom - top) * fy) >> 15)) >> 15);
}

// The Q15 bilinear sample at column c + fx / 32768, row q + fy / 32768, truncated; fractions may be 32768.
inline int32_t Bilinear(const LumaView& v, int32_t c, int32_t q, int32_t fx, int32_t fy) {
  return BlendBilinear(v.Read(c, q), v.Read(c + 1, q), v.Read(c, q + 1), v.Read(c + 1, q + 1), fx, fy);
}

// The linear sample along a row (or down a column) at n + f / 32768.
inline int32_t LinearX(const LumaView& v, int32_t n, int32_t f, int32_t row) {
  const int64_t p0 = v.Read(n, row), p1 = v.Read(n + 1, row);
  return static_cast<int32_t>((f * (p1 - p0) + (p0 << 15)) >> 15);
}
inline int32_t LinearY(const LumaView& v, int32_t column, int32_t n, int32_t f) {
  const int64_t p0 = v.Read(column, n), p1 = v.Read(column, n + 1);
  return static_cast<int32_t>((f * (p1 - p0) + (p0 << 15)) >> 15);
}

// The 8-bit-weight interpolation of the table roads: p0 - ((p0 - p1) * f) >> 8, flooring.
constexpr int32_t Lerp8(int32_t p0, int32_t p1, int32_t f) { return p0 - (((p0 - p1) * f) >> 8); }

}  // namespace portiva::reshape
