// The tracker on a real face: the public domain portrait of Grace Hopper.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"
#include "tools/common/image_io.h"

namespace {

// Read from the matplotlib sample data on the machine; without that file SetUp fails and no test
// body of the fixture runs.
constexpr char kPortrait[] = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
// The face as a detector frames it: eye centres near 0.3 and 0.7 of the width, 0.3 of the height.
int32_t kFace[4] = {160, 124, 212, 212};

// Each test gets its own handle, so tracking state built up by one test cannot reach the next. The
// handle and the grey picture belong to the fixture; frames only point into the picture.
class Tracker : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(portiva::tools::LoadPicture(kPortrait, 1, &grey_, &error)) << error;
    handle_ = fot_create(nullptr);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    // Release takes the address of the handle because it also has to clear it, which the next line
    // checks.
    fot_release(nullptr, &handle_);
    EXPECT_EQ(handle_, nullptr);
  }

  // Borrows the picture's samples, with pitch equal to width because there is one byte per pixel.
  // Another format changes only the label and not the bytes, which is enough for a test that
  // expects the frame to be refused.
  FOT_FRAME Frame(uint32_t format = QSVL_FMT_GRAY) {
    return {format, grey_.samples.data(), grey_.width, grey_.height, grey_.width};
  }

  // Gives every face the same orientation code. The code list and results_ hold 12 entries, so
  // count must not exceed 12. The caller sizes points: 50 values per face for model 1 (25 points),
  // 20 for model 0 (10 points). In these tests flags is 0 for a still, 1 for video and 2 for a
  // search that starts from the points passed in.
  int32_t Search(const FOT_FRAME& frame, int32_t flags, int32_t model, int32_t* points, int32_t* rect = kFace,
                 int32_t orient = 1, int32_t count = 1) {
    int32_t orients[12];
    std::fill(orients, orients + 12, orient);
    FOT_FACES faces{rect, count, orients};
    return fot_search(nullptr, handle_, &frame, &faces, flags, model, points, results_);
  }

  portiva::tools::Picture grey_;
  hFot handle_ = nullptr;
  int32_t results_[12] = {};
};

TEST_F(Tracker, PlacesTwentyFivePointsOnTheFace) {
  std::array<int32_t, 50> p{};
  ASSERT_EQ(Search(Frame(), 0, 1, p.data()), 0);
  const auto x = [&](int i) { return p[2 * i]; };
  const auto y = [&](int i) { return p[2 * i + 1]; };
  // Contour from the picture's left over the chin, which is lowest.
  EXPECT_LT(x(0), x(4));
  EXPECT_LT(x(4), x(8));
  // Image y grows downwards, so the chin, point 4, has the largest y; two pixels of slack are
  // allowed.
  for (int i = 0; i < 9; ++i) EXPECT_LE(y(i), y(4) + 2);
  // Eyes between 170 and 215 in y, left eye left of the right eye; nose below them and the mouth below the nose.
  for (int i = 9; i <= 16; ++i) {
    EXPECT_GT(y(i), 165) << i;
    EXPECT_LT(y(i), 220) << i;
  }
  EXPECT_LT(x(11), x(13));
  EXPECT_GT(y(17), y(10));
  EXPECT_GT(y(20), y(17));
  EXPECT_GT(y(22), y(20));
  EXPECT_LT(x(19), x(21));
  for (int i = 0; i < 25; ++i) {
    EXPECT_GE(x(i), 0);
    EXPECT_LT(x(i), grey_.width);
  }
}

TEST_F(Tracker, EveryLumaLayoutGivesTheSamePoints) {
  std::array<int32_t, 50> reference{};
  ASSERT_EQ(Search(Frame(), 0, 1, reference.data()), 0);
  const int w = grey_.width, h = grey_.height;
  // The same luma, padded to a wider pitch, as NV21, as YUYV and as grey BGR888.
  std::vector<uint8_t> padded(static_cast<size_t>(w + 24) * h), yuyv(static_cast<size_t>(2 * w) * h),
      bgr(static_cast<size_t>(3 * w) * h);
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const uint8_t v = grey_.samples[static_cast<size_t>(yy) * w + xx];
      padded[static_cast<size_t>(yy) * (w + 24) + xx] = v;
      yuyv[static_cast<size_t>(yy) * 2 * w + 2 * xx] = v;
      // Neutral chroma. Only the even bytes of a YUYV line carry luma, so the points must not
      // depend on this value.
      yuyv[static_cast<size_t>(yy) * 2 * w + 2 * xx + 1] = 128;
      for (int c = 0; c < 3; ++c) bgr[static_cast<size_t>(yy) * 3 * w + 3 * xx + c] = v;
    }
  }
  // The NV21 buffer holds the luma plane alone, (w + 24) * h bytes with nothing behind it, so the
  // tracker must find the face without reading chroma.
  const FOT_FRAME frames[3] = {{QSVL_FMT_NV21, padded.data(), w, h, w + 24},
                               {QSVL_FMT_YUYV, yuyv.data(), w, h, 2 * w},
                               {QSVL_FMT_BGR888, bgr.data(), w, h, 3 * w}};
  for (const FOT_FRAME& frame : frames) {
    std::array<int32_t, 50> p{};
    ASSERT_EQ(Search(frame, 0, 1, p.data()), 0);
    // BGR888 stores no luma byte to read directly, so its points may be one pixel off; the other
    // two layouts must match exactly.
    for (int i = 0; i < 50; ++i) EXPECT_NEAR(p[i], reference[i], frame.format == QSVL_FMT_BGR888 ? 1 : 0) << i;
  }
}

TEST_F(Tracker, UnreadableFramesAndMissingStartsLeaveThePointsAlone) {
  std::array<int32_t, 50> p{};
  // The value -3 marks the array so that any write by the refused call shows up.
  p.fill(-3);
  EXPECT_EQ(Search(Frame(QSVL_FMT_RGB888), 0, 1, p.data()), FOT_BAD_FRAME);
  EXPECT_EQ(p[0], -3);
  p.fill(0);
  EXPECT_EQ(Search(Frame(), 2, 1, p.data()), 0);  // no start shape: that face is skipped
  EXPECT_EQ(p[0], 0);
}

TEST_F(Tracker, TenPointsAndOnlyTenFacesOfTwelve) {
  std::array<int32_t, 20> ten{};
  ASSERT_EQ(Search(Frame(), 0, 0, ten.data()), 0);
  // Values are x, y pairs: ten[0] and ten[6] are the x of points 0 and 3, ten[1] and ten[13] the y
  // of points 0 and 6.
  EXPECT_LT(ten[0], ten[6]);   // eye corners left to right
  EXPECT_GT(ten[13], ten[1]);  // the mouth below the eyes
  std::vector<int32_t> rects, points(12 * 50, -1);
  for (int i = 0; i < 12; ++i) rects.insert(rects.end(), kFace, kFace + 4);
  ASSERT_EQ(Search(Frame(), 0, 1, points.data(), rects.data(), 1, 12), 0);
  // Face i starts at value 50 * i. Face 9, at 450, is the last one filled; faces 10 and 11, at 500
  // and 550, keep their -1 although the call still returns 0.
  EXPECT_NE(points[9 * 50], -1);
  EXPECT_EQ(points[10 * 50], -1);
  EXPECT_EQ(points[11 * 50], -1);
}

// Both calls use the same handle and the same two rectangles in opposite order. Slot 0 of one
// result must equal slot 1 of the other exactly, so neither the list position nor anything left in
// the handle by the first call may influence a still search.
TEST_F(Tracker, StillResultsDoNotDependOnListOrderOrEarlierCalls) {
  int32_t two[8] = {160, 124, 212, 212, 150, 130, 230, 230};
  int32_t swapped[8] = {150, 130, 230, 230, 160, 124, 212, 212};
  std::array<int32_t, 100> a{}, b{};
  ASSERT_EQ(Search(Frame(), 0, 1, a.data(), two, 1, 2), 0);
  ASSERT_EQ(Search(Frame(), 0, 1, b.data(), swapped, 1, 2), 0);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(a[i], b[50 + i]) << i;
    EXPECT_EQ(a[50 + i], b[i]) << i;
  }
}

TEST_F(Tracker, QuarterTurnsGiveTheTurnedPoints) {
  std::array<int32_t, 50> upright{};
  ASSERT_EQ(Search(Frame(), 0, 1, upright.data()), 0);
  // Turned so that the face's top points to the picture's left (orientation code 2).
  const int w = grey_.width, h = grey_.height;
  // A source pixel (x, y) lands at (y, w - 1 - x), so the turned picture is h wide and w high and
  // its pitch is h.
  std::vector<uint8_t> turned(static_cast<size_t>(w) * h);
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx)
      turned[static_cast<size_t>(w - 1 - xx) * h + yy] = grey_.samples[static_cast<size_t>(yy) * w + xx];
  }
  FOT_FRAME frame{QSVL_FMT_GRAY, turned.data(), h, w, h};
  // The same mapping applied to the rectangle. Columns 160 to 371 become rows w - 372 to w - 161,
  // so the new top is w - 160 - 212, the new left is the old top, and width and height change
  // places.
  int32_t rect[4] = {kFace[1], w - kFace[0] - kFace[2], kFace[3], kFace[2]};
  std::array<int32_t, 50> p{};
  ASSERT_EQ(Search(frame, 0, 1, p.data(), rect, 2), 0);
  // Contour points 0 to 8 are left out; eyes, nose and mouth must agree within 14 pixels after the
  // upright result is turned the same way.
  for (int i = 9; i < 25; ++i) {
    EXPECT_NEAR(p[2 * i], upright[2 * i + 1], 14) << i;
    EXPECT_NEAR(p[2 * i + 1], w - 1 - upright[2 * i], 14) << i;
  }
}

TEST_F(Tracker, VideoHoldsStillLosesAFlatFrameAndFindsTheFaceAgain) {
  std::array<int32_t, 50> p{}, last{};
  int32_t code = 0;
  for (int t = 0; t < 12; ++t) {
    code = Search(Frame(), 1, 1, p.data());
    // The first nine frames may still settle. From the tenth on, an unchanged picture must give
    // exactly the points of the frame before.
    if (t > 8) {
      EXPECT_EQ(p, last);
    }
    last = p;
  }
  EXPECT_EQ(code, 0);
  std::vector<uint8_t> flat(grey_.samples.size(), 128);
  FOT_FRAME blank{QSVL_FMT_GRAY, flat.data(), grey_.width, grey_.height, grey_.width};
  EXPECT_EQ(Search(blank, 1, 1, p.data()), FOT_LOST);
  EXPECT_EQ(results_[0], FOT_LOST);
  int found_after = -1;
  // Recovery may take several frames, so up to eight are tried and the loop ends at the first one
  // that returns 0.
  for (int t = 0; t < 8 && found_after < 0; ++t) {
    if (Search(Frame(), 1, 1, p.data()) == 0) found_after = t;
  }
  EXPECT_GE(found_after, 0);
}

TEST_F(Tracker, RefinementTouchesOnlyItsOwnPoints) {
  std::array<int32_t, 50> p{};
  ASSERT_EQ(Search(Frame(), 0, 1, p.data()), 0);
  const FOT_FRAME frame = Frame();
  std::array<int32_t, 50> q = p;
  ASSERT_EQ(fot_tracking_eye(nullptr, handle_[0], &frame, 1, 0, q.data()), 0);
  for (int i = 0; i < 50; ++i) {
    // Eye 1 owns points 13 to 16, which are values 26 to 33; everything outside that range must be
    // untouched.
    if (i < 26 || i >= 34) {
      EXPECT_EQ(q[i], p[i]) << i;
    }
  }
  q = p;
  ASSERT_EQ(fot_tracking_mouth(nullptr, handle_[0], &frame, 0, 0, q.data()), 0);
  // The mouth may move points 19 to 24, so values 0 to 37 must stay as they were.
  for (int i = 0; i < 38; ++i) EXPECT_EQ(q[i], p[i]) << i;
  EXPECT_EQ(fot_tracking_eye(nullptr, handle_[0], &frame, 2, 0, q.data()), FOT_NO_TRACKER);
  std::array<int32_t, 50> same{};
  // All points in one spot give the eye no extent to start from. The call must refuse them and
  // leave same[18], the x of the first eye point, at 100.
  same.fill(100);
  EXPECT_EQ(fot_tracking_eye(nullptr, handle_[0], &frame, 0, 0, same.data()), FOT_BAD_START);
  EXPECT_EQ(same[18], 100);
}

TEST(Version, IsConstant) {
  const FOT_VERSION* v = FOT_GetVersion();
  EXPECT_EQ(v->lCodebase, 2);
  EXPECT_EQ(v->lMajor, 0);
  EXPECT_EQ(v->lMinor, 12012);
  EXPECT_EQ(v->lBuild, 77);
  // Comparing addresses, not contents: repeated calls must hand out the same structure.
  EXPECT_EQ(v, FOT_GetVersion());
  EXPECT_EQ(std::string(v->BuildDate).size(), 10u);
}

}  // namespace
