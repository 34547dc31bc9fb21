// The tracker's samplers on seeded random frames, reduced to digests: the face square cut from the frame and the
// similarity warp of a frame, in each byte step the frame reader takes (grey, packed YUYV, BGR888), with rectangles and
// matrices that reach past every edge; and the gradients of random squares. The digests were taken from the forms
// that read every sample through the reader's per-pixel format test, so a faster form must give them unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"

namespace {

uint64_t Digest(const void* data, size_t size, uint64_t hash) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

struct SeededFrame {
  std::vector<uint8_t> bytes;
  FOT_FRAME frame{};
  SeededFrame(uint32_t format, int32_t step, int32_t width, int32_t height, std::mt19937& random) {
    const int32_t pitch = width * step + 5;  // lines with padding
    bytes.resize(static_cast<size_t>(pitch) * height);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    frame = {format, bytes.data(), width, height, pitch};
  }
};

struct FrameKind {
  uint32_t format;
  int32_t step;
};

constexpr FrameKind kKinds[] = {{QSVL_FMT_GRAY, 1}, {QSVL_FMT_YUYV, 2}, {QSVL_FMT_BGR888, 3}};

TEST(SamplingBytes, FaceSquaresKeepTheirDigest) {
  std::mt19937 random(7);
  uint64_t hash = 1469598103934665603ull;
  for (const FrameKind& kind : kKinds) {
    SeededFrame source(kind.format, kind.step, 173, 131, random);
    for (int i = 0; i < 60; ++i) {
      const int32_t side = i % 2 == 0 ? 100 : 200;
      std::vector<uint8_t> square(static_cast<size_t>(side) * side + 64);
      fot_image dst{side, side, square.data()};
      const auto x = static_cast<int32_t>(random() % 260) - 60, y = static_cast<int32_t>(random() % 200) - 50;
      const auto w = static_cast<int32_t>(4 + random() % 240), h = static_cast<int32_t>(4 + random() % 240);
      const auto keep = static_cast<int32_t>(random() % 2), orient = static_cast<int32_t>(1 + random() % 5);
      int32_t crop[4] = {}, box[4] = {};
      float scale = 0.0f;
      ASSERT_EQ(norm_face(&dst, &source.frame, x, y, w, h, side, crop, &scale, keep, orient, box), 0);
      hash = Digest(square.data(), square.size(), hash);
      hash = Digest(crop, sizeof(crop), hash);
      hash = Digest(box, sizeof(box), hash);
    }
  }
  EXPECT_EQ(hash, 0x871de2a9b7ec0918ull) << std::hex << hash;
}

TEST(SamplingBytes, FrameWarpsKeepTheirDigest) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> turn(-1.5f, 1.5f), shift(-40.0f, 190.0f);
  uint64_t hash = 1469598103934665603ull;
  for (const FrameKind& kind : kKinds) {
    SeededFrame source(kind.format, kind.step, 150, 120, random);
    for (int i = 0; i < 40; ++i) {
      std::vector<uint8_t> patch(48 * 40);
      fot_image dst{48, 40, patch.data()};
      const float a = turn(random), b = turn(random);
      const float m[6] = {a, b, shift(random), -b, a, shift(random)};
      ASSERT_EQ(affine_image_raw(&dst, &source.frame, m), 0);
      hash = Digest(patch.data(), patch.size(), hash);
    }
  }
  EXPECT_EQ(hash, 0x350663f2f39c3321ull) << std::hex << hash;
}

TEST(SamplingBytes, GradientsKeepTheirDigest) {
  std::mt19937 random(13);
  uint64_t hash = 1469598103934665603ull;
  for (const int32_t side : {3, 9, 64, 200}) {
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> pixels(static_cast<size_t>(side) * side);
      // Flat runs beside noise: zero differences in either axis and the largest ones both occur.
      for (uint8_t& p : pixels)
        p = random() % 4 == 0 ? 128 : static_cast<uint8_t>(random() % 2 ? random() : 255 * (random() % 2));
      std::vector<uint16_t> magnitude(pixels.size(), 7), orientation(pixels.size(), 7);
      fot_image src{side, side, pixels.data()}, mag{side, side, magnitude.data()}, ori{side, side, orientation.data()};
      ASSERT_EQ(cal_gradient_NEON(&src, &mag, &ori, nullptr), 0);
      hash = Digest(magnitude.data(), magnitude.size() * sizeof(uint16_t), hash);
      hash = Digest(orientation.data(), orientation.size() * sizeof(uint16_t), hash);
    }
  }
  EXPECT_EQ(hash, 0xfbefe9122af0d6aull) << std::hex << hash;
}

}  // namespace
