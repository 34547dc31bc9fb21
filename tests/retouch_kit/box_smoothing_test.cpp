// The integral images against sums taken pixel by pixel, and the box smoothing's vector form against its plain form:
// the same bytes on random planes of every kernel size, both sample types, in place and into another plane, with
// rows longer than the plane (pitch) left alone.
#include "retouch_kit/box_smoothing.h"

#include <gtest/gtest.h>

#include "portiva/retouch_kit.h"

#include <random>
#include <vector>

namespace portiva::retouch_kit {
namespace {

constexpr uint32_t kU8 = 0x10;
constexpr uint32_t kS8 = 0x110;

std::vector<uint8_t> RandomBytes(size_t size, std::mt19937& random) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() >> 24);
  return bytes;
}

// Entry (x, y) of an integral image is the wrapping sum of the samples above and left of it, squares likewise.
TEST(Integral, EveryEntryIsTheSumAboveAndLeft) {
  constexpr int32_t kW = 37, kH = 23, kPitch = kW + 1;
  std::mt19937 random(5);
  const std::vector<uint8_t> plane = RandomBytes(static_cast<size_t>(kW) * kH, random);
  for (const uint32_t type : {kU8, kS8}) {
    std::vector<uint32_t> sums(static_cast<size_t>(kPitch) * (kH + 1)), squares(sums.size());
    std::vector<uint16_t> short_sums(sums.size());
    MR31Integral_UINT32(plane.data(), kW, type, sums.data(), squares.data(), kPitch, kW, kH);
    MR31Integral(plane.data(), kW, type, short_sums.data(), nullptr, kPitch, kW, kH);
    for (int32_t y = 0; y <= kH; ++y) {
      for (int32_t x = 0; x <= kW; ++x) {
        uint32_t sum = 0, square = 0;
        for (int32_t i = 0; i < y; ++i) {
          for (int32_t j = 0; j < x; ++j) {
            const uint8_t byte = plane[static_cast<size_t>(i) * kW + j];
            const int32_t v = type == kS8 ? static_cast<int8_t>(byte) : byte;
            sum += static_cast<uint32_t>(v);
            square += static_cast<uint32_t>(v * v);
          }
        }
        const size_t at = static_cast<size_t>(y) * kPitch + x;
        ASSERT_EQ(sums[at], sum) << x << " " << y;
        ASSERT_EQ(squares[at], square) << x << " " << y;
        ASSERT_EQ(short_sums[at], static_cast<uint16_t>(sum)) << x << " " << y;
      }
    }
  }
}

struct Case {
  int32_t width, height;
  uint32_t source_type, target_type;
};

TEST(BoxSmoothing, VectorFormGivesThePlainBytes) {
  const Case cases[] = {{40, 33, kU8, kU8}, {97, 53, kU8, kU8}, {480, 270, kU8, kU8},
                        {61, 40, kU8, kS8}, {64, 47, kS8, kS8}, {50, 50, kS8, kU8}};
  std::mt19937 random(31);
  for (const Case& c : cases) {
    const int32_t pitch = c.width + 7;
    const std::vector<uint8_t> source = RandomBytes(static_cast<size_t>(pitch) * c.height, random);
    const std::vector<uint8_t> prior = RandomBytes(source.size(), random);
    for (int32_t kernel : {1, 2, 3, 4, 5, 8, 16, 31, 32}) {
      for (const bool in_place : {false, true}) {
        std::vector<uint8_t> plain = in_place ? source : prior, vector = plain;
        const uint8_t* from_plain = in_place ? plain.data() : source.data();
        const uint8_t* from_vector = in_place ? vector.data() : source.data();
        ASSERT_EQ(SmoothBlock(nullptr, from_plain, pitch, c.source_type, plain.data(), pitch, c.target_type, c.width,
                              c.height, kernel, KernelForm::kPlain),
                  0);
        ASSERT_EQ(SmoothBlock(nullptr, from_vector, pitch, c.source_type, vector.data(), pitch, c.target_type, c.width,
                              c.height, kernel, KernelForm::kVector),
                  0);
        ASSERT_EQ(plain, vector) << c.width << " x " << c.height << " kernel " << kernel << " types " << c.source_type
                                 << " " << c.target_type << (in_place ? " in place" : "");
      }
    }
  }
}

}  // namespace
}  // namespace portiva::retouch_kit
