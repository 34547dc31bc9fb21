// The integral images against sums taken pixel by pixel, and the vector forms of the box smoothing and the masked
// detail gain against their plain forms: the same bytes on random planes of every kernel size, mask shift, gain and
// sample type, in place and into another plane, with rows longer than the plane (pitch) left alone.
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

// A kernel of 4 on a 6 x 6 plane: the inner part is rows and columns 2 and 3. A pixel in row or column 4 has its
// whole box inside the plane, but is a border pixel, whose mean is rounded: a lone 8 in its box gives (8 + 8) / 16 =
// 1 where the inner shift would give 0. Every pixel whose box holds the 8 rounds to 1.
TEST(BoxSmoothing, TheLastRowAndColumnOfWholeBoxesRound) {
  struct Lone {
    int32_t x, y;
  };
  const Lone cases[] = {{5, 5}, {5, 2}, {2, 5}};  // the box of (4, 4); of (4, 2), column only; of (2, 4), row only
  for (const Lone& c : cases) {
    for (const KernelForm form : {KernelForm::kPlain, KernelForm::kVector}) {
      std::vector<uint8_t> plane(36, 0), smooth(36, 0xEE);
      plane[static_cast<size_t>(c.y) * 6 + c.x] = 8;
      ASSERT_EQ(SmoothBlock(nullptr, plane.data(), 6, kU8, smooth.data(), 6, kU8, 6, 6, 4, form), 0);
      for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
          const bool holds = c.x >= x - 2 && c.x <= x + 1 && c.y >= y - 2 && c.y <= y + 1;
          EXPECT_EQ(smooth[static_cast<size_t>(y) * 6 + x], holds ? 1 : 0)
              << "8 at " << c.x << ", " << c.y << ": pixel " << x << ", " << y
              << (form == KernelForm::kPlain ? " plain" : " vector");
        }
      }
    }
  }
}

TEST(MaskedGain, VectorFormGivesThePlainBytes) {
  constexpr int32_t kW = 300, kH = 9, kPitch = kW + 5;
  constexpr int32_t kMaskPitch = 4 * kW;  // room for the finest mask, shift -2
  std::mt19937 random(77);
  const std::vector<uint8_t> source = RandomBytes(static_cast<size_t>(kPitch) * kH, random);
  const std::vector<uint8_t> prior = RandomBytes(source.size(), random);
  std::vector<uint8_t> mask = RandomBytes(static_cast<size_t>(kMaskPitch) * 4 * kH, random);
  for (size_t i = 0; i < mask.size(); i += 3) mask[i] = 0;  // a third of the samples untouched
  for (const int32_t shift : {-2, -1, 0, 1, 3, 32, -40}) {
    for (const int32_t gain : {0, 77, 256, 300, 700, -90}) {
      for (const bool in_place : {false, true}) {
        std::vector<uint8_t> plain = in_place ? source : prior, vector = plain;
        const auto* from_plain = reinterpret_cast<const int8_t*>(in_place ? plain.data() : source.data());
        const auto* from_vector = reinterpret_cast<const int8_t*>(in_place ? vector.data() : source.data());
        ASSERT_EQ(ImgMultiByMask(from_plain, kPitch, kS8, reinterpret_cast<int8_t*>(plain.data()), kPitch, kS8, kW, kH,
                                 mask.data(), kMaskPitch, shift, gain, KernelForm::kPlain),
                  0);
        ASSERT_EQ(ImgMultiByMask(from_vector, kPitch, kS8, reinterpret_cast<int8_t*>(vector.data()), kPitch, kS8, kW,
                                 kH, mask.data(), kMaskPitch, shift, gain, KernelForm::kVector),
                  0);
        ASSERT_EQ(plain, vector) << "shift " << shift << " gain " << gain << (in_place ? " in place" : "");
      }
    }
  }
}

}  // namespace
}  // namespace portiva::retouch_kit
