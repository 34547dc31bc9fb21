// The seven YUV layouts whose chroma is shared by a pixel pair or a 2 x 2 block, described once: where a pixel's
// luma and its group's chroma lie. The colouring modes, the luma-adaptive blend and their tests read this one
// description.
#pragma once

#include <cstddef>
#include <cstdint>

#include "portiva/feature_mask.h"

namespace portiva::feature_mask {

enum class FastLayout { kYuyv, kY1vy0u, kYuv422, kYuv422Lp, kYuv420, kYuv420Lp, kYuv420Vu, kNone };

constexpr FastLayout FastLayoutOf(uint32_t code) {
  switch (code) {
    case 0x21200013:
      return FastLayout::kYuyv;
    case 0x25200013:
      return FastLayout::kY1vy0u;
    case 0x30200013:
      return FastLayout::kYuv422;
    case 0x36200013:
      return FastLayout::kYuv422Lp;
    case 0x50200013:
      return FastLayout::kYuv420;
    case 0x51200013:
      return FastLayout::kYuv420Lp;
    case 0x52200013:
      return FastLayout::kYuv420Vu;
    default:
      return FastLayout::kNone;
  }
}

constexpr bool IsPacked(FastLayout l) { return l == FastLayout::kYuyv || l == FastLayout::kY1vy0u; }
constexpr bool IsQuarter(FastLayout l) {
  return l == FastLayout::kYuv420 || l == FastLayout::kYuv420Lp || l == FastLayout::kYuv420Vu;
}

struct Chroma {
  uint8_t* u;
  uint8_t* v;
};

inline uint8_t* RowOf(const QFM_IMAGE& im, int32_t plane, int32_t y) {
  return im.ppu8Plane[plane] + static_cast<ptrdiff_t>(y) * im.pi32Pitch[plane];
}

// The half of a packed pair is the parity of x, whatever the base address and pitch.
inline uint8_t* LumaAt(const QFM_IMAGE& im, FastLayout l, int32_t x, int32_t y) {
  uint8_t* row = RowOf(im, 0, y);
  if (l == FastLayout::kYuyv) return row + 4 * (x / 2) + 2 * (x & 1);
  if (l == FastLayout::kY1vy0u) return row + 4 * (x / 2) + 2 - 2 * (x & 1);
  return row + x;
}

inline Chroma ChromaAt(const QFM_IMAGE& im, FastLayout l, int32_t x, int32_t y) {
  const int32_t pair = x / 2;
  switch (l) {
    case FastLayout::kYuyv:
      return {RowOf(im, 0, y) + 4 * pair + 1, RowOf(im, 0, y) + 4 * pair + 3};
    case FastLayout::kY1vy0u:
      return {RowOf(im, 0, y) + 4 * pair + 3, RowOf(im, 0, y) + 4 * pair + 1};
    case FastLayout::kYuv422:
      return {RowOf(im, 1, y) + pair, RowOf(im, 2, y) + pair};
    case FastLayout::kYuv422Lp:
      return {RowOf(im, 1, y) + 2 * pair, RowOf(im, 1, y) + 2 * pair + 1};
    case FastLayout::kYuv420:
      return {RowOf(im, 1, y / 2) + pair, RowOf(im, 2, y / 2) + pair};
    case FastLayout::kYuv420Lp:
      return {RowOf(im, 1, y / 2) + 2 * pair, RowOf(im, 1, y / 2) + 2 * pair + 1};
    case FastLayout::kYuv420Vu:
      return {RowOf(im, 1, y / 2) + 2 * pair + 1, RowOf(im, 1, y / 2) + 2 * pair};
    default:
      return {nullptr, nullptr};
  }
}

}  // namespace portiva::feature_mask
