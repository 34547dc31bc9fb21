// Fixed-point helpers. The format is in the name: a Q15 value v stands for v / 2^15, a 16.16 position for v / 2^16.
//
// Arithmetic on signed values stays defined: products go through 64 bits, and a right shift of a negative value is
// arithmetic (C++20 defines it so). Sums that the formulas let wrap are written in unsigned arithmetic where they
// stand.
#pragma once

#include <cstdint>

namespace portiva::core {

inline constexpr int32_t kQ8One = 1 << 8;
inline constexpr int32_t kQ15One = 1 << 15;
inline constexpr int32_t kQ16One = 1 << 16;

// (a * b) >> shift, through 64 bits, truncating toward minus infinity like the shift it replaces.
constexpr int32_t MulShift(int32_t a, int32_t b, int shift) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> shift);
}

// (value + 2^(shift - 1)) >> shift: rounds halves up, as the Q formats "rounded by adding half" do.
constexpr int32_t RoundShift(int32_t value, int shift) {
  return static_cast<int32_t>((static_cast<int64_t>(value) + (int64_t{1} << (shift - 1))) >> shift);
}

// Left shift that stays defined for negative values: the bits move as they would in two's complement.
constexpr int32_t ShiftLeft(int32_t value, int shift) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
}

// Blends two bytes by an 8-bit weight: weight 0 gives a, 256 gives b, truncating.
constexpr uint8_t BlendQ8(uint8_t a, uint8_t b, int32_t weight) {
  return static_cast<uint8_t>(a + (((static_cast<int32_t>(b) - a) * weight) >> 8));
}

// Sums that the formulas let wrap, as 32-bit two's complement does.
constexpr int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrappingMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace portiva::core
