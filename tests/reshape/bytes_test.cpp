// The same input gives the same bytes on every processor: a digest of every effect's output on one picture,
// pinned here from the x86-64 build and checked again by the ARM builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "portiva/reshape.h"
#include "tests/reshape/face_layout.h"
#include "tests/reshape/test_image.h"

namespace portiva::reshape::testing {
namespace {

uint32_t Fnv(const std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261U;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619U;
  return h;
}

uint32_t Digest(uint32_t format, int32_t effect, int32_t mode, int32_t orient) {
  const bool turned = orient == 2 || orient == 3;
  TestImage image(format, turned ? 480 : 640, turned ? 640 : 480);
  image.Fill([](int x, int y) { return static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05 + y * 0.031)); },
             [](int x, int y, int which) { return static_cast<uint8_t>(which == 0 ? x ^ y : x + y); });
  std::vector<int32_t> points = Flat(Turned(UprightFace95(), orient, 640, 480));
  // A rolled face for the nose, so its rotations are covered too.
  if (effect == KLV_EFFECT_NOSEHIGHLIGHT) {
    for (size_t i = 0; i < points.size(); i += 2) points[i + 1] += static_cast<int32_t>(points[i] / 12) - 26;
  }
  KLV_HANDLE* h = nullptr;
  KLV_Init(nullptr, effect, mode, &h);
  KLV_INTENSITY levels{80, 80};
  KLV_SetIntensity(h, &levels);
  int32_t rect[4] = {0, 0, image.view.i32Width, image.view.i32Height};
  KLV_FACES faces{rect, &orient, 1, points.data(), 95};
  KLV_Transform(h, &image.view, &faces, nullptr);
  KLV_UnInit(h);
  return Fnv(image.bytes);
}

TEST(ReshapeBytes, DigestsMatchAcrossProcessors) {
  struct Pinned {
    uint32_t format;
    int32_t effect, mode, orient;
    uint32_t digest;
  };
  const Pinned pinned[] = {
#include "tests/reshape/bytes_digests.inc"
  };
  for (const Pinned& p : pinned) {
    EXPECT_EQ(Digest(p.format, p.effect, p.mode, p.orient), p.digest)
        << std::hex << p.format << std::dec << " effect " << p.effect << " mode " << p.mode << " orient " << p.orient;
  }
}

// Prints the table above for a new pin: reshape_tests --gtest_also_run_disabled_tests --gtest_filter=*PrintDigests
TEST(ReshapeBytes, DISABLED_PrintDigests) {
  for (uint32_t format :
       {QSVL_FMT_NV21, QSVL_FMT_I420, QSVL_FMT_YUYV, QSVL_FMT_Y1VY0U, QSVL_FMT_LPI422H, QSVL_FMT_BGR888}) {
    for (int32_t effect = 0; effect <= 5; ++effect) {
      for (int32_t mode = 1; mode <= 2; ++mode) {
        for (int32_t orient : {1, 2}) {
          std::printf("    {0x%03x, %d, %d, %d, 0x%08xU},\n", format, effect, mode, orient,
                      Digest(format, effect, mode, orient));
        }
      }
    }
  }
}

}  // namespace
}  // namespace portiva::reshape::testing
