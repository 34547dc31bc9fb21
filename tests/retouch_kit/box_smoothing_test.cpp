// The box smoothing's vector form against its plain form: the same bytes on random planes of every kernel size,
// both sample types, in place and into another plane, with rows longer than the plane (pitch) left alone.
#include "retouch_kit/box_smoothing.h"

#include <gtest/gtest.h>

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
