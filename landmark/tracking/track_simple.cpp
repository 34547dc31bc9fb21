// The 10-point tracker: cascaded linear regression of gradient-histogram descriptors in a 100 x 100 face square.
#include <cstddef>
#include <cstring>

#include "core/saturate.h"
#include "landmark/image/frame_reader.h"
#include "landmark/models/model_tables.h"
#include "landmark/tracking/tracking_steps.h"

namespace portiva::landmark {
namespace {

// Picks a rectangle, roll and start shape by mode, regresses in the normalised square and carries
// the result back to the image. In video the slot links the calls: t.work and t.crop place the
// next rectangle, t.angle levels the next image, and t.prev smooths the next result. has_prev
// decides whether a frame follows the last one or starts afresh from the caller's rectangle, so
// the frames of one face must go through the same slot in order.
constexpr int32_t kPoints = 10;
constexpr int32_t kShift = 20;
constexpr float kAcceptScore = 0.4f;
constexpr int32_t kYawNudgePixels = 5;
// Eyes and nose count three times, the mouth once, when the start follows the previous shape.
constexpr int32_t kFollowWeights[kPoints] = {3, 3, 3, 3, 3, 3, 1, 1, 1, 1};

// Chosen by `flags`: 2 is kGiven, 1 is kVideo, and any other value is kStill.
enum class Mode { kStill, kVideo, kGiven };

// The rectangle `get_rect` fits from `mean` to `shape`, in the square; false when it is empty.
bool RectFrom(const float* shape, const float* mean, int32_t npts, int32_t side, int32_t* box) {
  if (get_rect(shape, mean, npts, side, side, box) != 0) return false;
  return box[2] != 0 && box[3] != 0;
}

// The nose nearer one eye shifts the whole start toward it.
void NudgeForYaw(FOT_TRACKER& t) {
  const float* a = t.aligned;
  const int32_t left = core::SaturateCast<int32_t>((a[0] + a[2]) / 2);
  const int32_t centre = core::SaturateCast<int32_t>((a[8] + a[10]) / 2);
  const int32_t right = core::SaturateCast<int32_t>((a[4] + a[6]) / 2);
  const auto dl = static_cast<float>(centre - left);
  const auto dr = static_cast<float>(right - centre);
  float shift = 0.0f;
  // With eye centres at 30 and 60 and the nose at 40, dl = 10 is below 0.7 * 20 = 14, so every x
  // of the start grows by 5. Equal distances, including an all-zero shape, give no shift.
  if (dl < 0.7f * dr) {
    shift = kYawNudgePixels;
  } else if (0.7f * dl > dr) {
    shift = -kYawNudgePixels;
  }
  for (int32_t i = 0; i < kPoints; ++i) t.work[2 * i] += shift;
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" int32_t fot_tracking_simple(hMemMgr /*mem*/, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x,
                                       int32_t y, int32_t width, int32_t height, int32_t orient, int32_t flags,
                                       int32_t* points) {
  if (tracker == nullptr) return FOT_NO_TRACKER;
  if (frame == nullptr) return FOT_BAD_FRAME;
  if (points == nullptr) return FOT_WEAK_START;
  FOT_TRACKER& t = *tracker;
  const int32_t side = t.face_size;
  orient = flags == 2 ? 1 : lm::ValidOrientation(orient);
  const lm::Mode mode = flags == 2 ? lm::Mode::kGiven : flags == 1 ? lm::Mode::kVideo : lm::Mode::kStill;

  // Start.
  if (mode == lm::Mode::kGiven) {
    int32_t box[4];
    if (lm::StartFromGivenPoints(t, points, box) != FOT_OK) return FOT_BAD_START;
    x = box[0];
    y = box[1];
    width = box[2];
    height = box[3];
  } else if (mode == lm::Mode::kVideo && t.has_prev == 1) {
    int32_t r[4];
    // The last call left t.work turned to the crop's orientation, hence the mean for `orient`.
    if (!lm::RectFrom(t.work, t.mean_shapes + 2 * lm::kPoints * (orient - 1), lm::kPoints, side, r)) {
      return FOT_BAD_START;
    }
    const int32_t crop_side = t.crop[2];
    // Multiplying first keeps the precision: r[0] = 10 with a crop of 250 at x = 40 and side 100
    // gives 10 * 250 / 100 + 40 = 65.
    x = r[0] * crop_side / side + t.crop[0];
    y = r[1] * crop_side / side + t.crop[1];
    width = height = r[2] * crop_side / side;
    // A rectangle that is not empty in the square can still truncate to nothing here: 1 * 80 / 100
    // is 0.
    if (width == 0) return FOT_BAD_START;
  } else {
    if (mode == lm::Mode::kStill) t.has_prev = 0;
    t.angle = 0.0f;
  }
  get_rotamat(t.angle, side, side, t.rot);
  init_points(t.work, t.mean, lm::kPoints);

  // Start-shape adjustments.
  if (mode == lm::Mode::kVideo && t.has_prev == 1) affine_pnts_xy(t.work, t.aligned, lm::kPoints, lm::kFollowWeights);
  lm::NudgeForYaw(t);

  // Face image, upright and with the roll removed.
  float scale = 1.0f;
  int32_t box[4];
  const int32_t code = norm_face(t.norm_img, frame, x, y, width, height, side, t.crop, &scale, t.has_prev, orient, box);
  if (code != 0) return code;
  const size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side);
  if (orient != 1) {
    rota_img(t.rot_img, t.norm_img, orient);
    std::memcpy(t.norm_img->data, t.rot_img->data, bytes);
  }
  if (t.has_prev == 1) {
    // The regression then sees a level face. The same t.rot, under the same has_prev test, takes
    // the shape back afterwards, so neither may change in between.
    affine_imge_parallel(t.engine, t.rot_img, t.norm_img, t.rot);
    std::memcpy(t.norm_img->data, t.rot_img->data, bytes);
  }
  cal_gradient_mul(t.engine, t.norm_img, t.mag_img, t.ori_img, t.orient_table);
  lm::ClearFrameBorder(t, *frame, scale, orient);

  // Regression and score.
  const lm::LinearModel model{lm::kPoints, t.patch, t.dims, t.stages, lm::kShift, t.stage_tables, true};
  lm::RunLinearStages(t, model, t.work);
  // Stills skip the score, as their decision below does not use it.
  if (mode != lm::Mode::kStill) {
    init_points(t.aligned, t.work, lm::kPoints);
    lm::Describe(t, model, t.work);
    get_socre(t.features, t.score_weights, lm::kPoints * t.dims, &t.score);
  }

  // To the image, smoothed against the last frame.
  if (t.has_prev == 1) affine_shape(t.work, t.work, lm::kPoints, t.rot);
  lm::TurnToOrientation(t.work, lm::kPoints, side, orient);
  norm_points(t.work, t.shape, lm::kPoints, t.crop[0], t.crop[1], scale);
  if (t.has_prev == 1 && mode != lm::Mode::kGiven) {
    // The fifth argument is 1.5 square pixels expressed in image pixels: a crop of 200 and side
    // 100 give 3.
    avg2pnts(t.prev, t.shape, lm::kPoints, t.shape, static_cast<float>(t.crop[2]) * 1.5f / static_cast<float>(side),
             orient);
    // Brings the smoothed shape back into the square, so that the roll and the next rectangle
    // follow it and not the raw result.
    norm_pointsback(t.shape, t.work, lm::kPoints, t.crop[0], t.crop[1], scale);
  }

  // Roll for the next frame.
  lm::TurnUpright(t.work, lm::kPoints, side, orient);
  // Uses the roll this frame started with; the next line replaces it.
  lm::RotateShape(t.aligned, t.work, lm::kPoints, -t.angle, side);
  get_rotagl(t.work, lm::kPoints, &t.angle);
  get_rotamat(t.angle, side, side, t.rot);
  lm::TurnToOrientation(t.work, lm::kPoints, side, orient);

  // Decision.
  int32_t result = FOT_OK;
  int32_t bound[4];
  get_shape_bound(t.shape, lm::kPoints, bound);
  bool lost = false;
  // A followed shape at most 4 pixels wide or high has collapsed. Its score is forced below
  // kAcceptScore, but only video reports it as lost.
  if (t.has_prev == 1 && (bound[2] <= 4 || bound[3] <= 4)) {
    t.score = 0.2f;
    lost = mode == lm::Mode::kVideo;
  } else if (mode == lm::Mode::kVideo) {
    // Written as a negation, so a score equal to the threshold, or NaN, also counts as lost.
    lost = !(t.score > lm::kAcceptScore);
  }
  lm::WriteFloor(t.shape, lm::kPoints, points, mode == lm::Mode::kVideo ? t.prev : nullptr);
  if (mode == lm::Mode::kVideo) {
    if (lost) {
      // A zeroed shape makes NudgeForYaw neutral when the next video frame starts afresh.
      for (int32_t i = 0; i < 2 * lm::kPoints; ++i) t.aligned[i] = 0.0f;
      t.has_prev = 0;
      result = FOT_LOST;
    } else {
      t.has_prev = 1;
    }
  }
  // Runs for lost frames too: the caller gets clamped points along with FOT_LOST.
  bound_output(points, lm::kPoints, 0, 0, frame->width - 1, frame->height - 1);
  return result;
}
