// The 25-point tracker: local-binary-feature regression sampled straight from the frame in a 200 x 200 face square,
// contour repair for turned faces, smoothing against the last frame, and scores from frame-sampled descriptors.
#include <cmath>
#include <numbers>

#include "core/saturate.h"
#include "landmark/image/frame_reader.h"
#include "landmark/models/model_tables.h"
#include "landmark/tracking/tracking_steps.h"

namespace portiva::landmark {
namespace {

constexpr int32_t kPoints = 25;
constexpr int32_t kSide = 200;  // the normalised square of the 25-point model
constexpr int32_t kInnerFirst = 9;
constexpr int32_t kInnerPoints = 16;
constexpr int32_t kContourPoints = 9;
constexpr int32_t kScorePatch = 9;
constexpr float kScoreShrink = 0.75f;
constexpr float kRollDeadBand = 0.04f;  // radians: smaller changes keep the old roll
constexpr float kFirstThreshold = 0.75f;
constexpr float kTrackedThreshold = 0.4f;
constexpr float kEarlyScore = 0.95f;
constexpr float kEyeScore = 0.7f;
constexpr int32_t kTrackedFramesForLowThreshold = 6;
constexpr int32_t kEarlyFrames = 5;

enum class Road { kStill, kVideoStart, kVideoFollow, kGiven, kOther };

// The yaw start shape for a previous shape of this yaw, or the mean.
const float* StartShape(const FOT_TRACKER& t, const ModelTables& models, float yaw) {
  if (yaw <= -25) return models.yaw_starts[1];
  if (yaw < -15) return models.yaw_starts[0];
  if (yaw >= 25) return models.yaw_starts[3];
  if (yaw > 15) return models.yaw_starts[2];
  return t.mean;
}

// Contour points re-predicted from the inner points for turned faces, in the frame of the mean shape.
float RepairContour(FOT_TRACKER& t, const ModelTables& models) {
  float p[4];
  GetAffine4Param_fot(t.mean_shapes, t.work, nullptr, nullptr, p, 0, kPoints - 1);
  const float fit[6] = {p[0], -p[1], p[2], p[1], p[0], p[3]};
  affine_shape(t.aligned, t.work, kPoints, fit);
  const float yaw = predict_yaw(t.aligned, kPoints);
  if (yaw < -20 || yaw > 20) {
    for (int32_t i = 0; i < kContourPoints; ++i) {
      const float* cx = models.contour + 64 * i;
      const float* cy = cx + 32;
      float x = 0, y = 0;
      for (int32_t k = 0; k < kInnerPoints; ++k) {
        const float u = t.aligned[2 * (kInnerFirst + k)];
        const float v = t.aligned[2 * (kInnerFirst + k) + 1];
        x += cx[2 * k] * u + cx[2 * k + 1] * v;
        y += cy[2 * k] * u + cy[2 * k + 1] * v;
      }
      t.aligned[2 * i] = x;
      t.aligned[2 * i + 1] = y;
    }
  }
  if (yaw < -25) {
    const float k = std::min(8.0f, std::trunc(-(yaw + 25)));
    for (int32_t i = 0; i <= 4; ++i) t.aligned[2 * i] -= k;
  } else if (yaw > 25) {
    const float k = std::min(6.0f, std::trunc((yaw - 25) / 1.5f));
    for (int32_t i = 4; i <= 8; ++i) t.aligned[2 * i] += k;
  }
  float back[6];
  if (cal_affine_back(fit, back) == 0) affine_shape(t.work, t.aligned, kContourPoints, back);
  return yaw;
}

// Scores of the inner points, the eyes and the mouth from 9-pixel descriptors sampled in the frame.
void ScoreShape(FOT_TRACKER& t, const ModelTables& models, const FOT_FRAME& frame, float* eye0, float* eye1) {
  t.patch = kScorePatch;
  for (int32_t i = 0; i < 2 * kPoints; ++i) t.aligned[i] *= kScoreShrink;
  float q[4];
  GetAffine4Param_fot(t.shape, t.aligned, nullptr, nullptr, q, kInnerFirst, kPoints - 1);
  const float m[6] = {q[0], -q[1], q[2], q[1], q[0], q[3]};
  extract_sift_part_mul(t.engine, &frame, t.aligned + 2 * kInnerFirst, kInnerPoints, kScorePatch, t.part_img,
                        t.part_mag, t.part_ori, t.dims, t.features, m, t.orient_table);
  get_socre(t.features, t.score_weights, kInnerPoints * t.dims, &t.score);
  get_socre(t.features, models.score_eyes[0], 4 * t.dims, eye0);
  get_socre(t.features + 4 * t.dims, models.score_eyes[1], 4 * t.dims, eye1);
  float mouth = 0.0f;
  get_socre(t.features + 10 * t.dims, models.score_mouth, 6 * t.dims, &mouth);
  for (int32_t i = 0; i < 2 * kPoints; ++i) t.aligned[i] /= kScoreShrink;
}

// A video frame accepted or not; returns the result code and writes the points.
int32_t Decide(FOT_TRACKER& t, const FOT_FRAME& frame, float eye0, float eye1, int32_t result, int32_t* points) {
  const bool mouth_at_border = is_near_bound(t.shape + 2 * 19, 6, frame.width, frame.height) != 0;
  const bool eyes_at_border = is_near_bound(t.shape + 2 * 9, 8, frame.width, frame.height) != 0;
  if (mouth_at_border && !eyes_at_border && eye0 > kEyeScore && eye1 > kEyeScore) t.score = 1.0f;
  const float threshold =
      t.has_prev == 1 && t.tracked_frames >= kTrackedFramesForLowThreshold ? kTrackedThreshold : kFirstThreshold;
  if (t.score > threshold) {
    ++t.tracked_frames;
    t.misses = 0;
    if (t.tracked_frames > 10000) {
      t.tracked_frames = 20;
    } else if (t.tracked_frames <= kEarlyFrames && t.face_reset == 0 && t.score < kEarlyScore) {
      result = FOT_LOST;  // the shape is kept and tracking goes on
    }
    const bool was_tracking = t.has_prev == 1;
    init_points(t.prev2, t.prev, kPoints);
    WriteRounded(t.shape, kPoints, points, t.prev);
    if (!was_tracking) init_points(t.prev2, t.prev, kPoints);
    t.has_prev = 1;
    return result;
  }
  ++t.misses;
  WriteRounded(t.shape, kPoints, points, t.prev);
  t.has_prev = 0;
  t.tracked_frames = 0;
  for (int32_t i = 0; i < 2 * kPoints; ++i) t.aligned[i] = 0.0f;
  return FOT_LOST;
}

// Roads of a new face: the 5-point start places the mean shape, whose fitted square and eye line give the rectangle
// and the roll. Returns the start's code (0, 3 for a weak start, or what ended it).
int32_t StartFromFivePoints(hMemMgr mem, FOT_TRACKER& t, const FOT_FRAME* frame, int32_t orient, int32_t flags,
                            int32_t* rect, int32_t* points) {
  change_model(&t, 3);
  const int32_t code = fot_tracking_5pnts(mem, &t, frame, rect[0], rect[1], rect[2], rect[3], orient, flags, points);
  change_model(&t, 1);
  if (code != FOT_OK && code != FOT_WEAK_START) return code;
  for (int32_t i = 0; i < 2 * kPoints; ++i) t.work[i] = t.shape[i] = static_cast<float>(points[i]);
  get_rotagl(t.work, kPoints, &t.angle);
  if (orient == 2) t.angle += std::numbers::pi_v<float> / 2;
  if (orient == 3) t.angle -= std::numbers::pi_v<float> / 2;
  if (orient == 4) t.angle -= std::numbers::pi_v<float>;
  const float* orient_mean = t.mean_shapes + 2 * kPoints * (orient - 1);
  if (get_rect(t.work, orient_mean, kPoints, kSide, kSide, rect) != 0 || rect[2] == 0 || rect[3] == 0) {
    return FOT_BAD_START;
  }
  t.has_prev = 0;
  return code;
}

// The road of a tracked face: the rectangle the mean fits to the last shape, mapped through the last crop, and the
// last shape in the new square, upright and without its roll (for the yaw that picks the start shape).
bool StartFromPrevious(FOT_TRACKER& t, int32_t orient, int32_t* rect) {
  const float* orient_mean = t.mean_shapes + 2 * kPoints * (orient - 1);
  int32_t r[4];
  if (get_rect(t.work, orient_mean, kPoints, kSide, kSide, r) != 0) return false;
  const int32_t crop_side = t.crop[2];
  rect[0] = r[0] * crop_side / kSide + t.crop[0];
  rect[1] = r[1] * crop_side / kSide + t.crop[1];
  rect[2] = rect[3] = r[2] * crop_side / kSide;
  if (rect[2] == 0) return false;
  const auto width = static_cast<float>(rect[2]);
  for (int32_t i = 0; i < kPoints; ++i) {
    t.aligned[2 * i] = (t.prev[2 * i] - static_cast<float>(rect[0])) * static_cast<float>(kSide) / width;
    t.aligned[2 * i + 1] = (t.prev[2 * i + 1] - static_cast<float>(rect[1])) * static_cast<float>(kSide) / width;
  }
  init_points(t.work, t.aligned, kPoints);
  RotateShape(t.aligned, t.aligned, kPoints, -t.angle, kSide);
  TurnUpright(t.aligned, kPoints, kSide, orient);
  return true;
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" int32_t fot_tracking(hMemMgr mem, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t orient, int32_t flags, int32_t* points) {
  if (tracker == nullptr) return FOT_NO_TRACKER;
  if (frame == nullptr) return FOT_BAD_FRAME;
  if (points == nullptr) return FOT_WEAK_START;
  lm::FrameReader reader;
  if (!reader.Open(frame)) return FOT_BAD_FRAME;
  const lm::ModelTables* models = lm::Models();
  if (models == nullptr) return FOT_NO_TRACKER;
  FOT_TRACKER& t = *tracker;
  orient = flags == 2 ? 1 : lm::ValidOrientation(orient);
  const int32_t side = lm::kSide;
  const lm::Road road = flags == 0                      ? lm::Road::kStill
                        : flags == 1 && t.has_prev == 0 ? lm::Road::kVideoStart
                        : flags == 1                    ? lm::Road::kVideoFollow
                        : flags == 2                    ? lm::Road::kGiven
                                                        : lm::Road::kOther;
  int32_t result = FOT_OK;

  // Start: a rectangle, a roll and a start shape.
  int32_t rect[4] = {x, y, width, height};
  if (road == lm::Road::kStill || road == lm::Road::kVideoStart) {
    result = lm::StartFromFivePoints(mem, t, frame, orient, flags, rect, points);
    if (result != FOT_OK && result != FOT_WEAK_START) return result;
  } else if (road == lm::Road::kVideoFollow) {
    if (!lm::StartFromPrevious(t, orient, rect)) return FOT_BAD_START;
  } else if (road == lm::Road::kGiven) {
    if (lm::StartFromGivenPoints(t, points, rect) != FOT_OK) return FOT_BAD_START;
  } else {
    t.has_prev = 0;
    t.angle = 0.0f;
  }
  x = rect[0];
  y = rect[1];
  width = rect[2];
  height = rect[3];
  get_rotamat(t.angle, side, side, t.rot);
  const float* start = t.mean;
  if (road == lm::Road::kVideoFollow || road == lm::Road::kGiven) {
    start = lm::StartShape(t, *models, predict_yaw(t.aligned, lm::kPoints));
  }
  init_points(t.work, start, lm::kPoints);

  // Crop and the map from the upright square into the frame.
  float scale = 1.0f;
  const int32_t code = norm_face_affine(tracker, frame, x, y, width, height, t.crop, &scale, 0);
  if (code != 0) return code;
  for (int32_t s = 0; s < lm::kStages; ++s) t.stage_tables[s] = models->leaves[s];
  float to_frame[6];
  if (change_affine(t.rot, to_frame, scale, t.crop[0], t.crop[1], orient) != 0) return FOT_BAD_START;

  // Regression.
  int32_t* leaves = t.features;
  for (int32_t s = 0; s < t.stages; ++s) {
    extract_lbf_large(t.work, lm::kPoints, frame, models->forests[s], leaves, to_frame, lm::kTreesPerPoint);
    cal_offsets_lbf(t.stage_tables[s], leaves, lm::kPoints * lm::kTreesPerPoint, lm::kPoints, t.offsets);
    update_points(t.work, t.offsets, lm::kPoints);
  }
  check_mouth_pnt(t.work, lm::kPoints);
  affine_shape(t.work, t.work, lm::kPoints, t.rot);
  const float yaw = lm::RepairContour(t, *models);

  // To the image, smoothed against the last frame.
  lm::TurnToOrientation(t.work, lm::kPoints, side, orient);
  norm_points(t.work, t.shape, lm::kPoints, t.crop[0], t.crop[1], scale);
  if (t.has_prev == 1 && flags != 2) {
    float ratio = static_cast<float>(t.crop[2]) / static_cast<float>(side);
    if (yaw <= -25 || yaw >= 25) ratio *= 2;
    avg2pnts(t.prev, t.shape, lm::kPoints, t.shape, ratio, orient);
    norm_pointsback(t.shape, t.work, lm::kPoints, t.crop[0], t.crop[1], scale);
  }

  // Roll for the next frame, and the scores.
  lm::TurnUpright(t.work, lm::kPoints, side, orient);
  float roll = 0.0f;
  get_rotagl(t.work, lm::kPoints, &roll);
  if (std::fabs(t.angle - roll) > lm::kRollDeadBand) t.angle = roll;
  lm::RotateShape(t.aligned, t.work, lm::kPoints, -t.angle, side);
  float eye0 = 0.0f, eye1 = 0.0f;
  lm::ScoreShape(t, *models, *frame, &eye0, &eye1);
  get_rotamat(t.angle, side, side, t.rot);
  lm::TurnToOrientation(t.work, lm::kPoints, side, orient);

  if (flags != 1) {
    lm::WriteFloor(t.shape, lm::kPoints, points, t.prev);
  } else {
    result = lm::Decide(t, *frame, eye0, eye1, result, points);
  }
  bound_output(points, lm::kPoints, 0, 0, frame->width - 1, frame->height - 1);
  t.face_reset = 0;
  return result;
}
