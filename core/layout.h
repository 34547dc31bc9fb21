// Pixel layouts as small traits types, so a kernel is written once and instantiated per layout.
//
// RGB names list the components from the most significant byte of the little-endian pixel word, so RGB888 holds
// B, G, R in memory and BGR888 holds R, G, B. Packed 4:2:2 names list their bytes in memory order.
#pragma once

#include <cstdint>

namespace portiva::core {

// Interleaved 8-bit RGB: bytes per pixel and the byte offset of each channel (alpha -1 when there is none).
template <int32_t kBytes, int32_t kR, int32_t kG, int32_t kB, int32_t kA = -1>
struct RgbLayout {
  static constexpr int32_t kPixelBytes = kBytes;
  static constexpr int32_t kRed = kR;
  static constexpr int32_t kGreen = kG;
  static constexpr int32_t kBlue = kB;
  static constexpr int32_t kAlpha = kA;
  static constexpr bool kHasAlpha = kA >= 0;
};

using Rgb888Layout = RgbLayout<3, 2, 1, 0>;       // B, G, R
using Bgr888Layout = RgbLayout<3, 0, 1, 2>;       // R, G, B
using Rgba8888Layout = RgbLayout<4, 3, 2, 1, 0>;  // A, B, G, R
using Argb8888Layout = RgbLayout<4, 2, 1, 0, 3>;  // B, G, R, A

// 16-bit RGB in one little-endian word: the channel in bits 11-15 and the one in bits 0-4 (green is 5-10).
enum class Channel { kRed, kGreen, kBlue };
template <Channel kTop, Channel kBottom>
struct Rgb565Layout {
  static constexpr int32_t kPixelBytes = 2;
  static constexpr Channel kHigh = kTop;
  static constexpr Channel kLow = kBottom;
};

using Rgb565Layout16 = Rgb565Layout<Channel::kRed, Channel::kBlue>;
using Bgr565Layout16 = Rgb565Layout<Channel::kBlue, Channel::kRed>;

// Packed 4:2:2: one 4-byte group per pixel pair; the offsets of both lumas and the shared U and V.
template <int32_t kY0, int32_t kU, int32_t kY1, int32_t kV>
struct PairLayout {
  static constexpr int32_t kGroupBytes = 4;
  static constexpr int32_t kLuma0 = kY0;
  static constexpr int32_t kLuma1 = kY1;
  static constexpr int32_t kChromaU = kU;
  static constexpr int32_t kChromaV = kV;
};

using YuyvLayout = PairLayout<0, 1, 2, 3>;
using YvyuLayout = PairLayout<0, 3, 2, 1>;
using UyvyLayout = PairLayout<1, 0, 3, 2>;
using VyuyLayout = PairLayout<1, 2, 3, 0>;

}  // namespace portiva::core
