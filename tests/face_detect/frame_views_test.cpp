#include "face_detect/tracking/frame_views.h"

#include <gtest/gtest.h>

#include <vector>

#include "face_detect/image/skin_range.h"
#include "face_detect/tracking/view_geometry.h"
#include "tests/face_detect/tracking_fixture.h"

namespace portiva::face_detect {
namespace {

using testing::TrackingFixture;

// A 1:1 view of a small packed frame in one colour.
class PackedView : public TrackingFixture {
 public:
  PackedView(uint32_t format, int32_t bytes, const std::vector<uint8_t>& pixel, int32_t w = 16, int32_t h = 8)
      : TrackingFixture(w, h, w, h) {
    ctx.lFormat = static_cast<int32_t>(format);
    ctx.lFullStep = ctx.lFullStepInv = 1024;
    frame_.resize(static_cast<size_t>(w * h * bytes));
    for (size_t k = 0; k < frame_.size(); ++k) frame_[k] = pixel[k % pixel.size()];
    ctx.pInputImg->data = frame_.data();
    ctx.pInputImg->widthStep = w * bytes;
  }
  std::vector<uint8_t> frame_;
};

TEST(FrameViews, RgbColours) {
  struct Case {
    uint32_t format;
    int32_t bytes;
    std::vector<uint8_t> pixel;
    int32_t y, u, v;
  };
  const Case cases[] = {
      {QSVL_FMT_BGR888, 3, {0, 0, 255}, 76, 85, 255},        // red, bytes B, G, R
      {QSVL_FMT_BGR888, 3, {255, 255, 255}, 255, 128, 128},  // white
      {QSVL_FMT_RGB888, 3, {255, 0, 0}, 76, 85, 255},        // red, bytes R, G, B
      {QSVL_FMT_BGRA8888, 4, {0, 0, 255, 7}, 76, 85, 255},   // red, alpha ignored
      {QSVL_FMT_BGR565, 2, {0x1f, 0x00}, 74, 86, 252},       // red in the low bits, direct coefficients
  };
  for (const Case& c : cases) {
    PackedView view(c.format, c.bytes, c.pixel);
    view.ctx.bFullDetect = 0;
    ASSERT_TRUE(BuildFrameView(&view.ctx, &view.tracks));
    EXPECT_EQ(TrackingFixture::At(view.ctx.pDetImg, 3, 3), c.y) << std::hex << c.format;
    EXPECT_EQ(TrackingFixture::At(view.ctx.pDetU, 1, 1), c.u) << std::hex << c.format;
    EXPECT_EQ(TrackingFixture::At(view.ctx.pDetV, 1, 1), c.v) << std::hex << c.format;
  }
}

TEST(FrameViews, StepTwoTakesEveryOtherPixel) {
  std::vector<uint8_t> ramp;
  for (int x = 0; x < 32; ++x) ramp.push_back(static_cast<uint8_t>(8 * x));
  TrackingFixture f(32, 4, 16, 2);
  f.ctx.lFormat = QSVL_FMT_BGR888;
  f.ctx.lFullStep = 2048;
  std::vector<uint8_t> frame(32 * 4 * 3);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 32; ++x) {
      for (int k = 0; k < 3; ++k) frame[static_cast<size_t>((y * 32 + x) * 3 + k)] = ramp[static_cast<size_t>(x)];
    }
  }
  f.ctx.pInputImg->data = frame.data();
  f.ctx.pInputImg->widthStep = 96;
  f.ctx.bFullDetect = 0;
  ASSERT_TRUE(BuildFrameView(&f.ctx, &f.tracks));
  // (512 + x 2048) >> 10 = 2x: the first of each pair.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(TrackingFixture::At(f.ctx.pDetImg, x, 0), 16 * x);
}

// A three-plane frame's chroma planes each keep their own pitch: here the V plane's rows are 12 bytes apart and the
// U plane's 8, with zeros in the padding. The view reads both planes at their own pitch, and the skin test on the
// search mask sees the one blue sample (U 160, V 120) at chroma (2, 1), the rest grey.
TEST(FrameViews, ThreePlaneChromaTakesEachPlanesPitch) {
  constexpr int32_t kWidth = 16;
  constexpr int32_t kHeight = 8;
  constexpr int32_t kUPitch = 8;
  constexpr int32_t kVPitch = 12;
  TrackingFixture f(kWidth, kHeight, kWidth, kHeight);
  f.ctx.lFormat = QSVL_FMT_I420;
  f.ctx.lFullStep = f.ctx.lFullStepInv = 1024;
  std::vector<uint8_t> luma(kWidth * kHeight, 100);
  std::vector<uint8_t> u(kUPitch * kHeight / 2, 128);
  std::vector<uint8_t> v(kVPitch * kHeight / 2, 0);
  for (int32_t y = 0; y < kHeight / 2; ++y) {
    for (int32_t x = 0; x < kWidth / 2; ++x) v[y * kVPitch + x] = 128;
  }
  u[1 * kUPitch + 2] = 160;
  v[1 * kVPitch + 2] = 120;
  QMFPQF_IMAGE frame{kWidth, kHeight, QSVL_FMT_I420, {kWidth, kUPitch, kVPitch, 0}, {luma.data(), u.data(), v.data()}};
  f.ctx.pInputImg->data = reinterpret_cast<uint8_t*>(&frame);
  ASSERT_TRUE(BuildFrameView(&f.ctx, &f.tracks));
  for (int32_t y = 0; y < kHeight / 2; ++y) {
    for (int32_t x = 0; x < kWidth / 2; ++x) {
      const bool blue = x == 2 && y == 1;
      EXPECT_EQ(TrackingFixture::At(f.ctx.pDetU, x, y), blue ? 160 : 128) << x << "," << y;
      EXPECT_EQ(TrackingFixture::At(f.ctx.pDetV, x, y), blue ? 120 : 128) << x << "," << y;
      EXPECT_EQ(TrackingFixture::At(f.ctx.pSearchMask, x, y), blue ? 0 : 1) << x << "," << y;
    }
  }
}

TEST(FrameViews, SearchMaskStartLabelsAndSkin) {
  // Grey frame (U = V = 128): the coarse test 40 V - 48 U = -1024 fails, the fine test fails too.
  PackedView grey(QSVL_FMT_BGR888, 3, {128, 128, 128}, 90, 40);
  grey.ctx.lMaskPhase = 0;
  ASSERT_TRUE(BuildFrameView(&grey.ctx, &grey.tracks));
  EXPECT_EQ(TrackingFixture::At(grey.ctx.pSearchMask, 0, 0), 0);

  // Skin-coloured frame (B 120, G 150, R 220): the mask stays 1, except its last width mod 4 pixels (45 wide).
  PackedView skin(QSVL_FMT_BGR888, 3, {120, 150, 220}, 90, 40);
  skin.AddTrack(0, 10, 10, 29, 29);
  skin.ctx.lMaxFace = 4;
  ASSERT_TRUE(BuildFrameView(&skin.ctx, &skin.tracks));
  const qfImage* mask = skin.ctx.pSearchMask;
  EXPECT_EQ(mask->width, 45);
  EXPECT_EQ(TrackingFixture::At(skin.ctx.pSearchMask, 40, 2), 1);
  EXPECT_EQ(TrackingFixture::At(skin.ctx.pSearchMask, 44, 2), 0);
  // Track 0 is labelled 2 over its area (centre (20, 20), side 20: mask 5..15).
  EXPECT_EQ(TrackingFixture::At(skin.ctx.pSearchMask, 10, 10), 2);
  EXPECT_EQ(TrackingFixture::At(skin.ctx.pSearchMask, 16, 10), 1);

  // A full table with priority 0: 0 everywhere but the labels, and no skin test.
  PackedView full(QSVL_FMT_BGR888, 3, {120, 150, 220}, 90, 40);
  full.ctx.lMaxFace = 1;
  full.AddTrack(0, 10, 10, 29, 29);
  ASSERT_TRUE(BuildFrameView(&full.ctx, &full.tracks));
  EXPECT_EQ(TrackingFixture::At(full.ctx.pSearchMask, 30, 10), 0);
  EXPECT_EQ(TrackingFixture::At(full.ctx.pSearchMask, 10, 10), 2);
  // Priority 1 searches on.
  full.ctx.lOutPriority = 1;
  ASSERT_TRUE(BuildFrameView(&full.ctx, &full.tracks));
  EXPECT_EQ(TrackingFixture::At(full.ctx.pSearchMask, 30, 10), 1);
}

TEST(FrameViews, ImageMaskGroups) {
  TrackingFixture f(16, 2, 16, 2);
  // Mask row: group 0 starts with a label (left alone), group 1 starts with 1 and holds a label at its second pixel.
  uint8_t* m = f.ctx.pSearchMask->data;
  const uint8_t row[8] = {3, 1, 1, 1, 1, 3, 1, 1};
  std::memcpy(m, row, 8);
  TrackingFixture::Fill(f.ctx.pDetU, 128);
  TrackingFixture::Fill(f.ctx.pDetV, 128);  // grey fails the coarse test
  fpqf_CreateImageMask(f.ctx.pDetU, f.ctx.pDetV, f.ctx.pSearchMask);
  EXPECT_EQ(m[0], 3);
  EXPECT_EQ(m[1], 1);
  EXPECT_EQ(m[4], 0);
  EXPECT_EQ(m[5], 0);  // a label in a group whose first pixel is 1 is cleared too
  EXPECT_EQ(SkinRange(0, 0, 0), true);
  EXPECT_EQ(SkinRange(32, -8, 0), false);
}

}  // namespace
}  // namespace portiva::face_detect
