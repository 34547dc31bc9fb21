// Rect: four 32-bit edges, as every record of the interface stores them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace portiva::core {

// Right and bottom are exclusive here: the rectangle covers columns left .. right - 1. Interfaces whose records
// store inclusive edges convert at their boundary (`FromInclusive`, `ToInclusive`), so the arithmetic inside has
// one meaning.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr int32_t width() const { return right - left; }
  constexpr int32_t height() const { return bottom - top; }
  constexpr bool empty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }

  static constexpr Rect FromInclusive(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r + 1, b + 1}; }
  static constexpr Rect OfSize(int32_t width, int32_t height) { return {0, 0, width, height}; }
};

constexpr Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// The smallest rectangle holding both; an empty one adds nothing.
constexpr Rect Union(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

constexpr bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace portiva::core
