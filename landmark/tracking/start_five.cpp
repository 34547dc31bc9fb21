// The 5-point initialiser: eyes, nose and mouth corners by linear regression in the widened detector square, run
// from two starts (the mean and a widened mean), and the 25-point start shape placed on them.
#include <cstddef>
#include <cstring>

#include "landmark/models/model_tables.h"
#include "landmark/tracking/tracking_steps.h"

namespace portiva::landmark {
namespace {

// Normalises the given rectangle once, then regresses twice over the same gradient images, each
// run working in t.work. The better shape is mapped to the image through t.crop and the scale, and
// leaves its roll in the slot. The slot must already be switched to the 5-point model, because the
// mean, stage tables and descriptor sizes are read from it.
constexpr int32_t kPoints = 5;
constexpr int32_t kShift = 17;
constexpr float kWeakScore = 0.45f;
constexpr float kWideStart = 1.6f;

// Scores the shape in t.work and overwrites t.features. The count leaves out the bias entry: at 72
// values per point, 360 of 361.
float Score(FOT_TRACKER& t, const LinearModel& model) {
  Describe(t, model, t.work);
  float score = 0.0f;
  get_socre(t.features, t.score_weights, kPoints * t.dims, &score);
  return score;
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" int32_t fot_tracking_5pnts(hMemMgr /*mem*/, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x,
                                      int32_t y, int32_t width, int32_t height, int32_t orient, int32_t flags,
                                      int32_t* points) {
  if (tracker == nullptr) return FOT_NO_TRACKER;
  if (frame == nullptr) return FOT_BAD_FRAME;
  if (points == nullptr) return FOT_WEAK_START;
  const lm::ModelTables* models = lm::Models();
  if (models == nullptr) return FOT_NO_TRACKER;
  FOT_TRACKER& t = *tracker;
  const int32_t side = t.face_size;
  orient = flags == 2 ? 1 : lm::ValidOrientation(orient);
  if (flags != 1 && flags != 2) t.has_prev = 0;

  init_points(t.work, t.mean, lm::kPoints);
  float scale = 1.0f;
  int32_t box[4];
  const int32_t code = norm_face(t.norm_img, frame, x, y, width, height, side, t.crop, &scale, t.has_prev, orient, box);
  if (code != 0) return code;
  if (orient != 1) {
    rota_img(t.rot_img, t.norm_img, orient);
    // The gradients are taken from norm_img, so the turned image has to go back there.
    std::memcpy(t.norm_img->data, t.rot_img->data, static_cast<size_t>(side) * static_cast<size_t>(side));
  }
  cal_gradient_mul(t.engine, t.norm_img, t.mag_img, t.ori_img, t.orient_table);

  // Two starts; the better score wins, ties go to the widened one.
  const lm::LinearModel model{lm::kPoints, t.patch, t.dims, t.stages, lm::kShift, t.stage_tables, true};
  lm::RunLinearStages(t, model, t.work);
  const float first_score = lm::Score(t, model);
  float first[2 * lm::kPoints];
  // t.work is about to become the second start, so the first result is kept aside.
  init_points(first, t.work, lm::kPoints);
  const float centre = static_cast<float>(side) / 2;
  // With side 200, a mean coordinate of 80 becomes 100 + 1.6 * (80 - 100) = 68.
  for (int32_t i = 0; i < 2 * lm::kPoints; ++i) t.work[i] = centre + lm::kWideStart * (t.mean[i] - centre);
  lm::RunLinearStages(t, model, t.work);
  t.score = lm::Score(t, model);
  if (t.score < first_score) {
    init_points(t.work, first, lm::kPoints);
    t.score = first_score;
  }

  // To the image.
  lm::TurnToOrientation(t.work, lm::kPoints, side, orient);
  norm_points(t.work, t.shape, lm::kPoints, t.crop[0], t.crop[1], scale);
  // The roll is measured on the upright shape; t.work then returns to the crop's orientation.
  lm::TurnUpright(t.work, lm::kPoints, side, orient);
  lm::RotateShape(t.aligned, t.work, lm::kPoints, -t.angle, side);
  get_rotagl(t.work, lm::kPoints, &t.angle);
  get_rotamat(t.angle, side, side, t.rot);
  lm::TurnToOrientation(t.work, lm::kPoints, side, orient);

  lm::WriteFloor(t.shape, lm::kPoints, points, nullptr);
  bound_output(points, lm::kPoints, 0, 0, frame->width - 1, frame->height - 1);
  // The clamp covers five points only; this step expands them in place, so `points` must hold 25
  // pairs.
  adjust_face_rect(lm::kFivePointTemplate, models->mean25, points, points);
  // A weak start still delivers its points, and fot_tracking goes on with them.
  return t.score < lm::kWeakScore ? FOT_WEAK_START : FOT_OK;
}
