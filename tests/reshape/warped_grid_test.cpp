// The warps as a displacement field: each effect is run on luma ramps, so that every output sample tells which
// source position it was taken from. A slimming warp moves pixels across the face only, so a grid line drawn
// across the face stays where it was; the eye and slim warps are continuous, so neighbouring pixels never take
// their samples from far apart, at a region's edge no more than inside it (a seam or a hard eye outline would).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "portiva/reshape.h"
#include "tests/reshape/face_layout.h"
#include "tests/reshape/test_image.h"

namespace portiva::reshape::testing {
namespace {

constexpr int32_t kUprightW = 640;
constexpr int32_t kUprightH = 480;
// A ramp rises one level per pixel from its base; only samples well inside 0..255 count, so that no clipped part
// of the ramp is mistaken for a displacement.
constexpr int32_t kRampStride = 200;
constexpr int32_t kRampMargin = 16;

struct Case {
  uint32_t format;
  int32_t effect;
  int32_t mode;
  int32_t orient;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  char text[48];
  std::snprintf(text, sizeof(text), "f%03x_e%d_m%d_o%d", c.format, c.effect, c.mode, c.orient);
  return text;
}

// Where each pixel's sample came from along one image axis, minus its own position; kUnknown where no ramp saw it.
struct Field {
  static constexpr int32_t kUnknown = 1 << 20;
  int32_t w = 0, h = 0;
  std::vector<int32_t> shift;
  int32_t At(int x, int y) const { return shift[static_cast<size_t>(y) * w + x]; }
};

class WarpedGrid : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    turned_ = c.orient == 2 || c.orient == 3;
    w_ = turned_ ? kUprightH : kUprightW;
    h_ = turned_ ? kUprightW : kUprightH;
    points_ = Flat(Turned(UprightFace95(), c.orient, kUprightW, kUprightH));
  }

  void Warp(TestImage* image) const {
    const Case& c = GetParam();
    KLV_HANDLE* h = nullptr;
    ASSERT_EQ(KLV_Init(nullptr, c.effect, c.mode, &h), 0);
    KLV_INTENSITY levels{100, 100};
    KLV_SetIntensity(h, &levels);
    int32_t rect[4] = {0, 0, w_, h_};
    int32_t orient = c.orient;
    std::vector<int32_t> points = points_;
    KLV_FACES faces{rect, &orient, 1, points.data(), 95};
    EXPECT_EQ(KLV_Transform(h, &image->view, &faces, nullptr), 0);
    KLV_UnInit(h);
  }

  // The displacement along image x (axis 0) or y (axis 1), from ramps laid every kRampStride pixels.
  Field Displacement(int axis) const {
    Field field{w_, h_, std::vector<int32_t>(static_cast<size_t>(w_) * h_, Field::kUnknown)};
    const int32_t extent = axis == 0 ? w_ : h_;
    for (int32_t base = 0; base < extent; base += kRampStride) {
      TestImage image(GetParam().format, w_, h_);
      const auto ramp = [&](int x, int y) {
        const int v = (axis == 0 ? x : y) - base;
        return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      };
      image.Fill(ramp, [](int, int, int) { return uint8_t{128}; });
      Warp(&image);
      for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
          const int own = ramp(x, y);
          if (own < kRampMargin || own >= 256 - kRampMargin) continue;
          field.shift[static_cast<size_t>(y) * w_ + x] = image.Luma(x, y) - own;
        }
      }
    }
    return field;
  }

  // The largest difference between the displacements of two neighbouring pixels, and where it lies.
  static int32_t LargestJump(const Field& f, int* at_x, int* at_y) {
    int32_t largest = 0;
    for (int y = 0; y + 1 < f.h; ++y) {
      for (int x = 0; x + 1 < f.w; ++x) {
        const int32_t here = f.At(x, y);
        if (here == Field::kUnknown) continue;
        for (const int32_t next : {f.At(x + 1, y), f.At(x, y + 1)}) {
          if (next == Field::kUnknown || std::abs(next - here) <= largest) continue;
          largest = std::abs(next - here), *at_x = x, *at_y = y;
        }
      }
    }
    return largest;
  }

  static int32_t Largest(const Field& f) {
    int32_t largest = 0;
    for (const int32_t v : f.shift) {
      if (v != Field::kUnknown && std::abs(v) > largest) largest = std::abs(v);
    }
    return largest;
  }

  bool turned_ = false;
  int32_t w_ = 0, h_ = 0;
  std::vector<int32_t> points_;
};

// No seam: across the whole picture, region edges and band edges included, neighbouring pixels sample from
// neighbouring places. The ramps are read in whole levels, so one level of rounding comes on top of the warp's
// own stretch; the bubble's edge ring compresses by up to 1 + 2 s (2.2 at level 100).
TEST_P(WarpedGrid, NoSeamAnywhere) {
  const int32_t allowed = GetParam().effect == KLV_EFFECT_SLENDERFACE ? 2 : 3;
  for (int axis = 0; axis < 2; ++axis) {
    const Field field = Displacement(axis);
    int x = -1, y = -1;
    EXPECT_LE(LargestJump(field, &x, &y), allowed) << "axis " << axis << " at (" << x << ", " << y << ")";
  }
}

// The slim warp moves pixels across the face: a ramp along the face keeps its values, so every grid line that runs
// across the face stays a whole line. The one-axis kernels (two-plane and YUYV) leave it exactly; the three-plane
// kernels add a pull towards the centre along the face of y B (1 - r^2), B a thirty-second of the strength, which
// stays below a pixel and bends such a line at most.
class SlimGrid : public WarpedGrid {};
TEST_P(SlimGrid, MovesNothingAlongTheFace) {
  const int32_t allowed = GetParam().format == QSVL_FMT_I420 ? 1 : 0;
  EXPECT_LE(Largest(Displacement(turned_ ? 0 : 1)), allowed);
  EXPECT_GE(Largest(Displacement(turned_ ? 1 : 0)), 4);  // while it does move the cheeks across
}

std::vector<Case> Cases(std::initializer_list<int32_t> effects) {
  std::vector<Case> cases;
  for (const int32_t effect : effects) {
    for (const int32_t orient : {1, 2}) {
      for (const int32_t mode : {KLV_MODE_VIDEO, KLV_MODE_STILL})
        cases.push_back({QSVL_FMT_NV21, effect, mode, orient});
      cases.push_back({QSVL_FMT_I420, effect, KLV_MODE_STILL, orient});
      cases.push_back({QSVL_FMT_YUYV, effect, KLV_MODE_STILL, orient});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Warps, WarpedGrid,
    ::testing::ValuesIn(Cases({KLV_EFFECT_SLENDERFACE, KLV_EFFECT_EYEENLARGEMENT, KLV_EFFECT_EYE_AND_SLENDER})), Name);
INSTANTIATE_TEST_SUITE_P(Warps, SlimGrid, ::testing::ValuesIn(Cases({KLV_EFFECT_SLENDERFACE})), Name);

}  // namespace
}  // namespace portiva::reshape::testing
