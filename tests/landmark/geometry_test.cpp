#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "landmark/tracker.h"
#include "portiva/landmark.h"

namespace {

std::vector<float> Grid(int n) {
  std::vector<float> p(2 * n);
  for (int i = 0; i < n; ++i) {
    p[2 * i] = static_cast<float>(20 + 7 * (i % 5));
    p[2 * i + 1] = static_cast<float>(30 + 9 * (i / 5));
  }
  return p;
}

TEST(SimilarityFit, IdentityDegenerateAndEmpty) {
  const auto p = Grid(25);
  float out[4] = {9, 9, 9, 9};
  GetAffine4Param_fot(p.data(), p.data(), nullptr, nullptr, out, 0, 24);
  EXPECT_FLOAT_EQ(out[0], 1);
  EXPECT_FLOAT_EQ(out[1], 0);
  EXPECT_NEAR(out[2], 0, 1e-3);
  const std::vector<float> same(50, 3.0f);
  GetAffine4Param_fot(same.data(), same.data(), nullptr, nullptr, out, 0, 24);
  EXPECT_EQ(out[0], 0);
  GetAffine4Param_fot(p.data(), p.data(), nullptr, nullptr, out, 5, 4);
  EXPECT_EQ(out[3], 0);
  const std::vector<float> halves(25, 0.5f);  // truncated to 0: no weight at all
  GetAffine4Param_fot(p.data(), p.data(), halves.data(), nullptr, out, 0, 24);
  EXPECT_EQ(out[0], 0);
}

TEST(GetRect, KeepsTheSizeInsideItsDeadBandAndScalesOutside) {
  const auto from = Grid(25);
  std::vector<float> near(50), twice(50);
  for (int i = 0; i < 50; ++i) near[i] = from[i] * 1.05f, twice[i] = from[i] * 2;
  int32_t box[4];
  ASSERT_EQ(get_rect(near.data(), from.data(), 25, 200, 200, box), 0);
  EXPECT_EQ(box[2], 200);
  ASSERT_EQ(get_rect(twice.data(), from.data(), 25, 200, 200, box), 0);
  EXPECT_EQ(box[2], 400);
  EXPECT_EQ(get_rect(twice.data(), from.data(), 3, 200, 200, box), -1);
}

TEST(ShapeBound, TenPointBoxesAreHalfAgainLarger) {
  const auto p = Grid(10);
  int32_t a[4], b[4];
  ASSERT_EQ(get_shape_bound(p.data(), 10, a), 0);
  ASSERT_EQ(get_shape_bound(p.data(), 9, b), 0);
  EXPECT_EQ(a[2], b[2] * 3 / 2);
  EXPECT_EQ(get_shape_bound(p.data(), 2, a), 1);
}

TEST(SetLine, ClearsFivePixelsAlongALineAndNothingForOnePoint) {
  fot_image* mag = CreateImage(nullptr, 100, 100, 1);
  auto* px = static_cast<uint16_t*>(mag->data);
  for (int i = 0; i < 100 * 100; ++i) px[i] = 1;
  set_line(mag, 3, 3, 3, 3);
  EXPECT_EQ(px[3 * 100 + 3], 1);
  set_line(mag, 0, 50, 10, 50);
  for (int x = 0; x < 100; ++x) {
    EXPECT_EQ(px[47 * 100 + x], 1);
    for (int y = 48; y <= 52; ++y) ASSERT_EQ(px[y * 100 + x], 0) << x << "," << y;
    EXPECT_EQ(px[53 * 100 + x], 1);
  }
  ReleaseImage(nullptr, mag);
}

// A segment under a pixel long that is nearly level is walked row by row with a slope near 90,000: its 16.16
// position leaves 32 bits, and the band must still sit on the line where it crosses its own row.
TEST(SetLine, ASteepSubPixelSegmentStaysOnItsLine) {
  fot_image* mag = CreateImage(nullptr, 20, 20, 1);
  auto* px = static_cast<uint16_t*>(mag->data);
  for (int i = 0; i < 20 * 20; ++i) px[i] = 1;
  set_line(mag, 5.5f, 5.0f, 6.4f, 5.00001f);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(px[5 * 20 + x], x >= 3 && x <= 7 ? 0 : 1) << x;
  ReleaseImage(nullptr, mag);
}

TEST(ShapeGeometry, UndefinedCasesAreRefusedWithoutWriting) {
  const float singular[6] = {1, 2, 0, 2, 4, 0};
  float out[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(cal_affine_back(singular, out), 1);
  EXPECT_EQ(out[0], 7);
  const float m[6] = {1, 0, 0, 0, 1, 0};
  EXPECT_EQ(change_affine(m, out, 1.0f, 0, 0, 5), 1);
  EXPECT_EQ(out[0], 7);
  std::vector<float> eye(26, 1.0f), flipped(26, 0.0f);
  EXPECT_EQ(flip_eye_pnts(eye.data(), flipped.data(), 13, 100), 1);
  EXPECT_EQ(flip_eye_pnts(eye.data(), flipped.data(), 12, 100), 0);
  EXPECT_EQ(flipped[0], 99.0f);
}

TEST(ChangeAffine, TurnsAboutThe199Square) {
  const float m[6] = {1, 0, 0, 0, 1, 0};
  float out[6];
  ASSERT_EQ(change_affine(m, out, 2.0f, 10, 20, 4), 0);
  // (0, 0) of the upright square is (199, 199) of the upside-down one, then halved and moved.
  EXPECT_FLOAT_EQ(out[2], 199.0f / 2 + 10);
  EXPECT_FLOAT_EQ(out[5], 199.0f / 2 + 20);
  EXPECT_FLOAT_EQ(out[0], -0.5f);
}

TEST(ShapeGeometry, RollNearBoundAndPresence) {
  std::vector<float> p(50, 0.0f);
  EXPECT_EQ(check_pnts_in(p.data(), 25), 0);
  for (int i = 9; i < 13; ++i) p[2 * i] = 50, p[2 * i + 1] = 50;
  for (int i = 13; i < 17; ++i) p[2 * i] = 100, p[2 * i + 1] = 100;
  float angle = 0;
  ASSERT_EQ(get_rotagl(p.data(), 25, &angle), 0);
  EXPECT_NEAR(angle, std::atan2(1.0, 1.0), 1e-6);
  EXPECT_EQ(get_rotagl(p.data(), 30, &angle), 0);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(check_pnts_in(p.data(), 25), 1);
  const float x5[2] = {5, 100}, x6[2] = {6, 100};
  EXPECT_EQ(is_near_bound(x5, 1, 200, 200), 1);
  EXPECT_EQ(is_near_bound(x6, 1, 200, 200), 0);
}

TEST(FaceMatching, ContainedBoxesMatchAndNewFacesTakeFreeSlots) {
  EXPECT_EQ(is_same_rct(100, 100, 50, 50, 100, 100, 50, 50), 1);
  EXPECT_EQ(is_same_rct(120, 120, 10, 10, 100, 100, 100, 100), 1);  // inside, though the sizes differ a lot
  EXPECT_EQ(is_same_rct(0, 0, 10, 10, 300, 300, 10, 10), 0);
  // A host's rectangles anywhere in 32 bits are compared as exact arithmetic would compare them: centres and edges
  // past the ends of int32 once wrapped to the far side, sums of sides to negative distances.
  struct Wild {
    int32_t a[4], b[4], same;
  };
  const Wild wild[] = {
      {{INT32_MAX - 20, 0, 100, 100}, {INT32_MIN, 0, 100, 100}, 0},         // wrapped, the centres were 21 apart
      {{300000000, 0, 10, 1000000000}, {0, 0, 1000000000, 1000000000}, 1},  // centre in the middle half
      {{0, 0, -1154311363, 5}, {0, 0, 7, 7}, 0},
      {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 0},
  };
  for (const Wild& w : wild) {
    EXPECT_EQ(is_same_rct(w.a[0], w.a[1], w.a[2], w.a[3], w.b[0], w.b[1], w.b[2], w.b[3]), w.same) << w.a[0];
  }
  hFot handle = fot_create(nullptr);
  ASSERT_NE(handle, nullptr);
  int32_t rects[44];
  for (int i = 0; i < 11; ++i) {
    rects[4 * i] = 60 * i, rects[4 * i + 1] = 0, rects[4 * i + 2] = 50, rects[4 * i + 3] = 50;
  }
  FOT_FACES faces{rects, 11, nullptr};
  int32_t slots[11];
  map_faces(&faces, handle, slots);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(slots[i], i);
  EXPECT_EQ(slots[10], -1);
  fot_release(nullptr, &handle);
  EXPECT_EQ(handle, nullptr);
}

TEST(ShapeChecks, YawIgnoresScaleAndRefusesLargeShapes) {
  auto p = Grid(25);
  p[34] += 9;  // one nose wing aside
  std::vector<float> q(50);
  for (int i = 0; i < 50; ++i) q[i] = p[i] * 3 + 11;
  EXPECT_NEAR(predict_yaw(p.data(), 25), predict_yaw(q.data(), 25), 1e-3);
  std::vector<float> big(60, 1.0f);
  EXPECT_EQ(predict_yaw(big.data(), 30), 0.0f);
  std::vector<float> lips(50, 0.0f);
  lips[46] = 10, lips[47] = 20, lips[48] = 10, lips[49] = 19.5f;  // 24 above 23
  check_mouth_pnt(lips.data(), 25);
  EXPECT_FLOAT_EQ(lips[47], 19.75f);
  EXPECT_FLOAT_EQ(lips[49], 19.75f);
}

}  // namespace

namespace {

TEST(ChangeModel, AnotherSquareSizeStartsFromClearedGradients) {
  FOT_TRACKER* t = fot_create_one(nullptr, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(change_model(t, 4), FOT_NO_TRACKER);
  EXPECT_EQ(t->model, 1);
  t->has_prev = 1;
  EXPECT_EQ(change_model(t, 2), 0);
  EXPECT_EQ(t->has_prev, 0);
  EXPECT_EQ(t->face_size, 200);
  auto* mag = static_cast<uint16_t*>(t->mag_img->data);
  std::fill(mag, mag + 200 * 200, uint16_t{7});
  ASSERT_EQ(change_model(t, 3), 0);  // the same 200 square: nothing to clear
  EXPECT_EQ(mag[0], 7);
  ASSERT_EQ(change_model(t, 0), 0);
  EXPECT_EQ(t->face_size, 100);
  EXPECT_EQ(t->mag_img->width, 100);
  EXPECT_EQ(mag[0], 0);
  EXPECT_EQ(mag[200 * 200 - 1], 0);
  // The orientation-2 mean is the upright one turned in the 100 square.
  EXPECT_FLOAT_EQ(t->mean_shapes[20], t->mean_shapes[1]);
  EXPECT_FLOAT_EQ(t->mean_shapes[21], 100 - t->mean_shapes[0]);
  fot_release_one(nullptr, &t);
  EXPECT_EQ(t, nullptr);
}

}  // namespace

namespace {

// The whole tracker without photographs (cross builds have none): a flat frame still gives points inside it, and
// on video the flat frame is no face.
TEST(TrackerOnAFlatFrame, StillPointsStayInsideAndVideoLosesTheFace) {
  std::vector<uint8_t> luma(320 * 240, 120);
  FOT_FRAME frame{0x701, luma.data(), 320, 240, 320};
  int32_t rect[4] = {100, 60, 120, 120};
  int32_t orient = 1;
  FOT_FACES faces{rect, 1, &orient};
  hFot handle = fot_create(nullptr);
  ASSERT_NE(handle, nullptr);
  std::vector<int32_t> points(50, -1);
  int32_t result = -1;
  EXPECT_EQ(fot_search(nullptr, handle, &frame, &faces, 0, 1, points.data(), &result), 0);
  for (int i = 0; i < 25; ++i) {
    EXPECT_GE(points[2 * i], 0);
    EXPECT_LE(points[2 * i], 319);
    EXPECT_GE(points[2 * i + 1], 0);
    EXPECT_LE(points[2 * i + 1], 239);
  }
  EXPECT_EQ(fot_search(nullptr, handle, &frame, &faces, 1, 1, points.data(), &result), FOT_LOST);
  EXPECT_EQ(result, FOT_LOST);
  EXPECT_EQ(fot_search(nullptr, handle, &frame, &faces, 0, 0, points.data(), &result), 0);

  // Given points that all coincide fit no square: code 5, the points untouched, but the slot has taken the shape.
  for (int32_t model : {1, 0}) {
    std::vector<int32_t> same(50, 7);
    ASSERT_EQ(change_model(handle[0], model), FOT_OK);
    handle[0]->has_prev = 0;
    const auto track = model == 1 ? fot_tracking : fot_tracking_simple;
    EXPECT_EQ(track(nullptr, handle[0], &frame, 100, 60, 120, 120, 1, 2, same.data()), FOT_BAD_START) << model;
    EXPECT_EQ(handle[0]->has_prev, 1) << model;
    EXPECT_EQ(same[0], 7);
  }
  fot_release(nullptr, &handle);
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
