#include <gtest/gtest.h>

#include "face_detect/tracking/tone_stretch.h"
#include "face_detect/tracking/track_smoothing.h"
#include "face_detect/tracking/track_table.h"
#include "face_detect/tracking/view_geometry.h"
#include "tests/face_detect/tracking_fixture.h"

namespace portiva::face_detect {
namespace {

using testing::TrackingFixture;

TEST(ViewGeometry, FullViewRoundTrip) {
  TrackingFixture f(640, 480, 160, 120);
  int32_t x = 0, y = 0, s = 0;
  TransformDetectionCoordinatestoImageCoordinates(10, 10, 20, &f.ctx, &x, &y, &s);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(s, 80);
  TransformImageCoordinatestoDetectionCoordinates(40, 40, 80, &f.ctx, &x, &y, &s);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(s, 20);
}

TEST(ViewGeometry, QuadrantOriginsStayInsideTheFrame) {
  TrackingFixture f(640, 480, 160, 120);
  f.ctx.lCropStep = 2048;
  f.ctx.lCropStepInv = 512;
  f.ctx.lFrameMode = kModeQuadrant;
  f.ctx.lQuadFull = 3;
  int32_t x = 0, y = 0, s = 0;
  TransformDetectionCoordinatestoImageCoordinates(0, 0, 10, &f.ctx, &x, &y, &s);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  EXPECT_EQ(s, 20);
  f.ctx.lQuadFull = 0;
  TransformDetectionCoordinatestoImageCoordinates(5, 5, 10, &f.ctx, &x, &y, &s);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);

  // 324 x 242 at a crop step of 1037: the lower half at row 121 would sample row 242; it moves up by one.
  TrackingFixture odd(324, 242, 160, 120);
  odd.ctx.lCropStep = 1037;
  const ViewOrigin o = QuadrantOrigin(odd.ctx, 3);
  EXPECT_EQ(o.y, 242 - ViewExtent(120, 1037));
  EXPECT_LE(o.x + ViewExtent(160, 1037), 324);
  EXPECT_LE(o.y + ViewExtent(120, 1037), 242);

  // A small planar frame is copied 1:1, aligned to the frame's edges.
  TrackingFixture small(176, 144, 160, 130);
  small.ctx.lFormat = 0x601;
  EXPECT_EQ(QuadrantOrigin(small.ctx, 3).x, 16);
  EXPECT_EQ(QuadrantOrigin(small.ctx, 3).y, 14);
}

TEST(ViewGeometry, MidViewFitsOnlyWhenInside) {
  TrackingFixture f(230, 170, 160, 118);
  f.ctx.lMidX0 = (230 - ((1536 * 160 + 512) >> 10) + 1) >> 1;
  f.ctx.lMidY0 = 0;
  EXPECT_FALSE(MidViewFits(f.ctx));
  TrackingFixture g(640, 480, 160, 120);
  g.ctx.lMidStep = 3072;
  g.ctx.lMidX0 = 80;
  g.ctx.lMidY0 = 60;
  EXPECT_TRUE(MidViewFits(g.ctx));
}

TEST(TrackTable, CompactionFillsHolesFromTheEnd) {
  TrackingFixture f(640, 480, 160, 120, 5);
  for (int i = 0; i < 5; ++i) f.AddTrack(i, 10 * i, 0, 10 * i + 9, 9);
  f.tracks.plState[1] = f.tracks.plState[3] = 0;
  fpqf_CompactTracks(&f.tracks, 5);
  EXPECT_EQ(f.tracks.lTrackCount, 3);
  EXPECT_EQ(f.tracks.prcRect[0][0], 0);
  EXPECT_EQ(f.tracks.prcRect[1][0], 40);  // slot 4 moved into slot 1
  EXPECT_EQ(f.tracks.prcRect[2][0], 20);
  EXPECT_EQ(f.tracks.plState[4], 0);
  EXPECT_EQ(f.tracks.plHits[4], 0);
}

TEST(TrackTable, OverlapCountsTouchingColumns) {
  TrackingFixture f(640, 480, 160, 120);
  f.AddTrack(0, 10, 0, 19, 9);
  f.AddTrack(1, 100, 100, 109, 109);
  // Rect 0..9 touches track 0 in column 10 only: a tenth of its area, free.
  const int32_t touching[4] = {1, 0, 10, 9};
  EXPECT_EQ(fpqf_IsRectFreeOfTracks(touching, &f.tracks, 1, 1024), 1);
  // Half of it inside track 0: more than a third, not free; but track 0 itself is not counted.
  const int32_t half[4] = {5, 0, 14, 9};
  EXPECT_EQ(fpqf_IsRectFreeOfTracks(half, &f.tracks, 1, 1024), 0);
  EXPECT_EQ(fpqf_IsRectFreeOfTracks(half, &f.tracks, 0, 1024), 1);
  // Scaled by 2 the rect lands on track 1.
  const int32_t scaled[4] = {50, 50, 54, 54};
  EXPECT_EQ(fpqf_IsRectFreeOfTracks(scaled, &f.tracks, 0, 2048), 0);
}

TEST(TrackTable, HistModeOfDarkWindows) {
  for (auto [grey, dark] : {std::pair{64, 1}, {65, 0}}) {
    TrackingFixture f(640, 480, 160, 120);
    qfImage* sum = f.ctx.pWinSumImg;
    for (int32_t r = 0; r < 38; ++r) {
      for (int32_t c = 0; c < 38; ++c) {
        const auto v = static_cast<uint16_t>((r * c * grey) & 0xffff);
        std::memcpy(sum->data + r * sum->widthStep + 2 * c, &v, 2);
      }
    }
    EXPECT_EQ(GetHistMode(&f.ctx, 3, 2, 20), dark) << grey;
    EXPECT_EQ(GetHistMode(&f.ctx, 3, 2, 0), 0);
    f.ctx.bToneStretched = 1;
    EXPECT_EQ(GetHistMode(&f.ctx, 3, 2, 0), 1);
  }
}

TEST(TrackTable, DarkSceneDropsLongHeldBorderTracks) {
  TrackingFixture f(640, 480, 160, 120);
  f.ctx.bToneStretched = 1;
  f.AddTrack(0, 2, 100, 60, 158);
  f.AddTrack(1, 3, 200, 60, 257);
  f.AddTrack(2, 0, 300, 40, 340);
  f.tracks.plHold[0] = f.tracks.plHold[1] = 21;
  f.tracks.plHold[2] = 20;
  f.tracks.plHistSlot[0] = 2;
  f.tracks.plSlotUsed[1] = 1;
  fpqf_PostProcessDarkMode(&f.tracks, &f.ctx);
  EXPECT_EQ(f.tracks.lTrackCount, 2);
  EXPECT_EQ(f.tracks.plSlotUsed[1], 0);
  // Track 2 (held 20 frames) moved into the dropped slot 0; track 1 stays.
  EXPECT_EQ(f.tracks.prcRect[0][1], 300);
  EXPECT_EQ(f.tracks.prcRect[1][1], 200);
}

TEST(ToneStretch, SigmoidAndLogStretch) {
  TrackingFixture f(8, 2, 8, 2);
  qfImage* image = f.ctx.pDetImg;
  const uint8_t in[8] = {0, 1, 2, 4, 8, 16, 128, 255};
  for (int x = 0; x < 8; ++x) TrackingFixture::At(image, x, 0) = in[x];
  int32_t table[256];
  LogTransform(image, f.ctx.pStretchImg, table, 1);
  const uint8_t curve[8] = {0, 8, 17, 32, 57, 92, 182, 194};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(TrackingFixture::At(f.ctx.pStretchImg, x, 0), curve[x]);
  EXPECT_EQ(fpqf_qfLogTab[1], 726817);  // 2^20 ln 2

  // Row 1 is 0; the range is 0..255 in log space: 0 stays 0, 255 becomes 255, in place.
  LogTransform(image, image, table, 2);
  EXPECT_EQ(TrackingFixture::At(image, 0, 0), 0);
  // The scale is a truncated quotient, so the brightest value lands a little below 255.
  EXPECT_GE(TrackingFixture::At(image, 7, 0), 245);
  EXPECT_EQ(TrackingFixture::At(image, 0, 1), 0);
  EXPECT_GT(TrackingFixture::At(image, 4, 0), 8);  // dark values are lifted
  // A flat image maps to 0.
  TrackingFixture::Fill(image, 40);
  LogTransform(image, image, table, 2);
  EXPECT_EQ(TrackingFixture::At(image, 3, 1), 0);
}

TEST(TrackSmoothing, SteadyFaceKeepsItsRectangle) {
  TrackingFixture f(640, 480, 160, 120);
  f.AddTrack(0, 100, 100, 179, 179, 1);
  fpqf_qfExpSmooth(&f.res, &f.tracks, &f.ctx);
  ASSERT_EQ(f.res.count, 1);
  EXPECT_EQ(f.res.orient, 1);
  EXPECT_EQ(f.tracks.plState[0], 2);
  // The same detection again and again: the rectangle settles; then a one-pixel jitter does not move it.
  int32_t settled[4] = {0, 0, 0, 0};
  for (int frame = 0; frame < 30; ++frame) {
    UpdateObservation(&f.tracks, 0);
    const int32_t d = frame == 29 ? 1 : 0;
    f.AddTrack(0, 100 + d, 100, 179 + d, 179, f.tracks.plHits[0] + 1);
    fpqf_qfExpSmooth(&f.res, &f.tracks, &f.ctx);
    ASSERT_EQ(f.res.count, 1);
    if (frame == 27) std::memcpy(settled, f.res.rects, sizeof(settled));
    if (frame >= 28) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(f.res.rects[k], settled[k]) << frame;
    }
  }
  EXPECT_NEAR(settled[0], 100, 4);  // the dead band holds it within a few pixels
  EXPECT_NEAR(settled[2], 179, 4);
}

TEST(TrackSmoothing, OutputLimitsAndClipping) {
  TrackingFixture f(640, 480, 160, 120);
  f.AddTrack(0, 100, 100, 139, 139);
  f.AddTrack(1, 300, 100, 339, 139);
  f.ctx.lOutNumber = 1;
  fpqf_qfExpSmooth(&f.res, &f.tracks, &f.ctx);
  EXPECT_EQ(f.res.count, 1);
  EXPECT_EQ(f.res.rects[0], 100);
  EXPECT_EQ(f.tracks.prcOut[1][0], 300);  // both still keep their output

  // A face more than half outside the tracking area is dropped, the next takes its place.
  TrackingFixture g(640, 480, 160, 120);
  g.ctx.rcTrackArea[0] = 130;
  g.AddTrack(0, 100, 100, 139, 139);
  g.AddTrack(1, 300, 100, 339, 139);
  fpqf_qfExpSmooth(&g.res, &g.tracks, &g.ctx);
  EXPECT_EQ(g.res.count, 1);
  EXPECT_EQ(g.res.rects[0], 300);

  // Small-face detections are reported 1.3 times larger about their centre; unconfirmed tracks not at all.
  TrackingFixture h(640, 480, 160, 120);
  h.AddTrack(0, 100, 100, 139, 139);
  h.tracks.plCascade[0] = kCascadeSmall;
  h.AddTrack(1, 300, 100, 339, 139);
  h.tracks.plConfirmed[1] = 0;
  fpqf_qfExpSmooth(&h.res, &h.tracks, &h.ctx);
  ASSERT_EQ(h.res.count, 1);
  EXPECT_EQ(h.res.rects[0], 120 - 26);
  EXPECT_EQ(h.res.rects[2], 120 + 26);
}

}  // namespace
}  // namespace portiva::face_detect
