#include <gtest/gtest.h>

#include "face_detect/tracking/colour_bins.h"
#include "face_detect/tracking/colour_tracking.h"
#include "face_detect/tracking/track_histogram.h"
#include "tests/face_detect/tracking_fixture.h"

namespace portiva::face_detect {
namespace {

using testing::TrackingFixture;

TEST(ColourBins, Boundaries) {
  const ColourBinning colour;
  EXPECT_EQ(colour(23, 0, 0), 0);
  EXPECT_EQ(colour(24, 0, 0), 121);
  EXPECT_EQ(colour(240, 240, 240), colour(255, 255, 255));
  EXPECT_EQ(colour(255, 255, 255), 1330);
  const DarkBinning dark;
  EXPECT_EQ(dark(0, 111, 111), 0);
  EXPECT_EQ(dark(0, 112, 0), 11);
  EXPECT_EQ(dark(0, 148, 148), 120);
  EXPECT_EQ(MonoBinning{}(255, 0, 0), 63);
}

TEST(ColourBins, InnerFaceRects) {
  const int32_t face[4] = {100, 100, 139, 139};  // width 40: e = 5
  int32_t inner[4];
  InnerFaceRect(face, kCascadeFrontal, 1, inner);
  EXPECT_EQ(inner[0], 105);
  EXPECT_EQ(inner[1], 105);
  EXPECT_EQ(inner[2], 134);
  EXPECT_EQ(inner[3], 149);
  InnerFaceRect(face, kCascadeYaw60, 3, inner);
  EXPECT_EQ(inner[0], 90);
  EXPECT_EQ(inner[3], 124);
}

// A 160 x 120 frame seen 1:1, grey background and one skin-coloured square.
class ColourFixture : public TrackingFixture {
 public:
  ColourFixture() : TrackingFixture(160, 120, 160, 120) {
    Fill(ctx.pDetImg, 60);
    ctx.pSqSumImg = ctx.pStretchImg;  // scratch for tone tables
  }
  void PaintFace(int32_t l, int32_t t, int32_t side) {
    Fill(ctx.pDetImg, 60);
    Fill(ctx.pDetU, 128);
    Fill(ctx.pDetV, 128);
    for (int32_t y = t; y < t + side; ++y) {
      for (int32_t x = l; x < l + side; ++x) {
        At(ctx.pDetImg, x, y) = 170;
        At(ctx.pDetU, x >> 1, y >> 1) = 100;
        At(ctx.pDetV, x >> 1, y >> 1) = 170;
      }
    }
  }
};

TEST(TrackHistogram, SlotsRunOut) {
  ColourFixture f;
  f.PaintFace(40, 30, 40);
  for (int i = 0; i < 4; ++i) f.AddTrack(i, 10 + 30 * i, 30, 35 + 30 * i, 55);
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  EXPECT_EQ(f.ctx.bFollowUp, 1);
  EXPECT_EQ(f.tracks.plHistSlot[3], 4);
  // A fifth table entry cannot exist with N = 4; free a slot's owner and add an unmodelled track instead.
  f.tracks.plHistSlot[3] = 0;
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 1);
  EXPECT_EQ(f.tracks.plHistSlot[3], 0);
  f.tracks.plSlotUsed[3] = 0;
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  EXPECT_EQ(f.tracks.plHistSlot[3], 4);
}

TEST(TrackHistogram, LikelihoodPeaksOnTheFaceColour) {
  ColourFixture f;
  f.PaintFace(40, 30, 40);
  f.AddTrack(0, 40, 30, 79, 69);
  ASSERT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  const int32_t* likelihood = LikelihoodOf(f.tracks, 1);
  EXPECT_EQ(likelihood[ColourBinning{}(170, 100, 170)], 255);
  EXPECT_EQ(likelihood[ColourBinning{}(60, 128, 128)], 0);
  // Updating with the same picture keeps the peak.
  HistogramMaintenance(&f.ctx, &f.tracks);
  EXPECT_EQ(likelihood[ColourBinning{}(170, 100, 170)], 255);
}

TEST(ColourTracking, FollowsAMovedFace) {
  ColourFixture f;
  f.PaintFace(40, 30, 40);
  f.AddTrack(0, 40, 30, 79, 69);
  ASSERT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  f.PaintFace(48, 34, 40);
  int32_t rect[4] = {40, 30, 79, 69};
  ASSERT_EQ(fpqf_TrackByColour(&f.tracks, rect, 1, &f.ctx, 0, kCascadeFrontal), 1);
  EXPECT_NEAR(rect[0], 48, 2);
  // The window reaches a quarter below the face (toward the body), so it settles a little higher than the square.
  EXPECT_NEAR(rect[1], 32, 4);
  EXPECT_EQ(rect[2] - rect[0], 39);  // the track keeps its size

  // The face is gone: nothing in the window has likelihood, the track is lost.
  f.Fill(f.ctx.pDetU, 128);
  f.Fill(f.ctx.pDetV, 128);
  f.Fill(f.ctx.pDetImg, 60);
  int32_t lost[4] = {40, 30, 79, 69};
  EXPECT_EQ(fpqf_TrackByColour(&f.tracks, lost, 1, &f.ctx, 0, kCascadeFrontal), 0);
}

// A face the colour of its whole surround has no likelihood anywhere: the track is lost at once, even though the
// colours under it still match its reference.
TEST(ColourTracking, AWindowWithoutLikelihoodLosesTheTrack) {
  ColourFixture f;
  f.PaintFace(0, 0, 120);
  for (int32_t y = 0; y < 120; ++y) {
    for (int32_t x = 120; x < 160; ++x) {
      TrackingFixture::At(f.ctx.pDetImg, x, y) = 170;
      TrackingFixture::At(f.ctx.pDetU, x >> 1, y >> 1) = 100;
      TrackingFixture::At(f.ctx.pDetV, x >> 1, y >> 1) = 170;
    }
  }
  f.AddTrack(0, 60, 40, 99, 79);
  ASSERT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  ASSERT_EQ(LikelihoodOf(f.tracks, 1)[ColourBinning{}(170, 100, 170)], 0);
  int32_t rect[4] = {60, 40, 99, 79};
  EXPECT_EQ(fpqf_TrackByColour(&f.tracks, rect, 1, &f.ctx, 0, kCascadeFrontal), 0);
}

TEST(ColourTracking, DuplicatesGiveTheirSlotBack) {
  ColourFixture f;
  f.PaintFace(40, 30, 40);
  f.AddTrack(0, 40, 30, 79, 69);
  f.AddTrack(1, 42, 31, 81, 70);
  ASSERT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  ASSERT_EQ(f.tracks.plSlotUsed[1], 1);
  fpqf_TrackAllByColour(&f.tracks, &f.ctx);
  EXPECT_EQ(f.tracks.lTrackCount, 1);
  EXPECT_EQ(f.tracks.plSlotUsed[0] + f.tracks.plSlotUsed[1], 1);
  EXPECT_EQ(f.tracks.plHold[0], 1);
  EXPECT_EQ(f.tracks.plHits[0], 2);
}

TEST(ColourTracking, Moments) {
  ColourFixture f;
  f.Fill(f.ctx.pAuxImg, 0);
  TrackingFixture::At(f.ctx.pAuxImg, 12, 7) = 10;
  const int32_t rect[4] = {10, 5, 20, 9};
  int32_t m00 = 0, m10 = 0, m01 = 0;
  qfMoments_00_10_01(f.ctx.pAuxImg, rect, &m00, &m10, &m01);
  EXPECT_EQ(m00, 10);
  EXPECT_EQ(m10, 30);
  EXPECT_EQ(m01, 30);
  const int32_t empty[4] = {10, 5, 20, 4};
  qfMoments_00_10_01(f.ctx.pAuxImg, empty, &m00, &m10, &m01);
  EXPECT_EQ(m00, 0);
}

}  // namespace
}  // namespace portiva::face_detect
