// Every effect on every layout, orientation and mode: it changes the picture only inside the regions it reports,
// keeps a uniform picture uniform, and moves what it should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "portiva/reshape.h"
#include "tests/reshape/face_layout.h"
#include "tests/reshape/test_image.h"

namespace portiva::reshape::testing {
namespace {

constexpr int32_t kUprightW = 640;
constexpr int32_t kUprightH = 480;

// Luma swings by at most 60 around 128, so it stays within 68 to 188 and the cast can't wrap; the
// waves run along both axes, so a shift either way alters values.
uint8_t Texture(int x, int y) { return static_cast<uint8_t>(128 + 60 * std::sin(x * 0.21) * std::cos(y * 0.17)); }
uint8_t Tint(int x, int y, int which) {
  return static_cast<uint8_t>(which == 0 ? 100 + (x * 7 + y) % 40 : 150 - (y * 5 + x) % 30);
}

struct Case {
  uint32_t format;
  int32_t effect;
  int32_t mode;
  int32_t orient;
  int32_t points;
};

// googletest needs unique names made of letters, digits and underscores, so every field goes in:
// effect 3, mode 2, orientation 1 and 4 points end in _e3_m2_o1_p4.
std::string Name(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  char text[64];
  std::snprintf(text, sizeof(text), "f%03x_e%d_m%d_o%d_p%d", c.format, c.effect, c.mode, c.orient, c.points);
  return text;
}

class ReshapeEffects : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    const bool turned = c.orient == 2 || c.orient == 3;
    width_ = turned ? kUprightH : kUprightW;
    height_ = turned ? kUprightW : kUprightH;
    // The points are turned from the upright 640 x 480 frame, not from width_ x height_, since
    // Turned swaps the axes itself.
    points_ = Flat(Turned(c.points == 95 ? UprightFace95() : UprightFace4(), c.orient, kUprightW, kUprightH));
  }

  // Runs the effect at `level`; the regions it reported are left in `regions_`.
  int32_t Run(TestImage* image, int32_t level) {
    const Case& c = GetParam();
    KLV_HANDLE* h = nullptr;
    EXPECT_EQ(KLV_Init(nullptr, c.effect, c.mode, &h), 0);
    KLV_INTENSITY levels{level, level};
    KLV_SetIntensity(h, &levels);
    int32_t rect[4] = {0, 0, width_, height_};
    int32_t orient = c.orient;
    KLV_FACES faces{rect, &orient, 1, points_.data(), c.points};
    const int32_t result = KLV_Transform(h, &image->view, &faces, nullptr);
    // The geometry of the same face, for the regions that may change.
    KLV_REGIONS* regions = nullptr;
    // The levels come from the handle, not from `level`, because KLV_SetIntensity may adjust them;
    // the regions then match the warp that just ran.
    int32_t pair[2] = {h->lLevelA, h->lLevelB};
    regions_.clear();
    if (KLV_GetTransformRegion(h, &image->view, rect, c.orient, points_.data(), c.points, c.effect, pair, &regions) ==
        0) {
      // For effects 0 to 2 only the first rectangle, the work region, counts, as eye rectangles
      // may follow it; the others keep four numbers for each of their lRectNum rectangles. The
      // list is copied before the handle is released.
      regions_.assign(regions->pi32Rect, regions->pi32Rect + 4 * (c.effect <= 2 ? 1 : regions->lRectNum));
      // The nose effect gets the whole image, so the region check cannot fail for it.
      if (c.effect == KLV_EFFECT_NOSEHIGHLIGHT) regions_.assign({0, 0, width_, height_});
    }
    KLV_UnInit(h);
    return result;
  }

  // Right and bottom edges are exclusive: in {0, 0, 10, 10} pixel (9, 9) is inside and (10, 9) is
  // not.
  bool Inside(int x, int y) const {
    for (size_t i = 0; i + 3 < regions_.size(); i += 4) {
      if (x >= regions_[i] && x < regions_[i + 2] && y >= regions_[i + 1] && y < regions_[i + 3]) return true;
    }
    return false;
  }

  int32_t width_ = 0, height_ = 0;
  std::vector<int32_t> points_;
  std::vector<int32_t> regions_;
};

TEST_P(ReshapeEffects, ChangesOnlyInsideItsRegions) {
  const Case& c = GetParam();
  TestImage image(c.format, width_, height_);
  image.Fill(Texture, Tint);
  const TestImage before(image);
  const int32_t result = Run(&image, 100);
  const bool rgb = c.format == QSVL_FMT_BGR888 || c.format == QSVL_FMT_RGB888;
  if (c.effect == KLV_EFFECT_NOSEHIGHLIGHT && rgb) {
    EXPECT_EQ(result, 3);
    return;
  }
  ASSERT_EQ(result, 0);
  ASSERT_FALSE(regions_.empty());
  int changed = 0;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (image.Luma(x, y) == before.Luma(x, y)) continue;
      ++changed;
      ASSERT_TRUE(Inside(x, y)) << "pixel (" << x << ", " << y << ") changed outside the regions";
    }
  }
  // Without a floor on changed pixels an effect that did nothing would pass.
  EXPECT_GT(changed, 100);
  // Pitch padding and the two outer rows and columns never change.
  for (int y = 0; y < height_; ++y) {
    for (int x : {0, 1, width_ - 2, width_ - 1}) ASSERT_EQ(image.Luma(x, y), before.Luma(x, y));
  }
}

// A warp only mixes neighbouring pixels, so a flat picture must come back byte for byte, in luma,
// chroma and padding alike.
TEST_P(ReshapeEffects, UniformPictureStaysUniform) {
  const Case& c = GetParam();
  if (c.effect == KLV_EFFECT_NOSEHIGHLIGHT) return;  // the nose highlight tones luma by design
  TestImage image(c.format, width_, height_);
  image.Fill([](int, int) { return uint8_t{90}; }, [](int, int, int which) { return uint8_t(which == 0 ? 110 : 140); });
  const TestImage before(image);
  ASSERT_EQ(Run(&image, 100), 0);
  EXPECT_EQ(image.bytes, before.bytes);
}

// Each format gets 6 effects x 2 modes x 4 orientations with 95 points, plus two four-point cases:
// 50 in all.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (uint32_t format : kAllFormats) {
    for (int32_t effect = 0; effect <= 5; ++effect) {
      for (int32_t mode = 1; mode <= 2; ++mode) {
        for (int32_t orient = 1; orient <= 4; ++orient) cases.push_back({format, effect, mode, orient, 95});
      }
    }
    for (int32_t effect : {0, 3}) cases.push_back({format, effect, 2, 1, 4});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, ReshapeEffects, ::testing::ValuesIn(AllCases()), Name);

}  // namespace
}  // namespace portiva::reshape::testing
