// Eye and mouth refinement: a denser local shape built from a template, cropped and normalised so that its two
// corners lie at (50, 100) and (150, 100) of a 200 x 200 square, then five linear regression stages.
#include <cmath>

#include "core/saturate.h"
#include "landmark/image/frame_reader.h"
#include "landmark/models/model_tables.h"
#include "landmark/tracking/tracking_steps.h"

namespace portiva::landmark {
namespace {

constexpr int32_t kEyePoints = 12;
constexpr int32_t kMouthPoints = 20;
constexpr int32_t kPatch = 24;
constexpr int32_t kDims = 72;
constexpr int32_t kShift = 20;
constexpr int32_t kCropSide = 400;
constexpr float kCorners[4] = {50.0f, 100.0f, 150.0f, 100.0f};

// The similarity {a, -b, tx, b, a, ty} taking the two points `from` onto the two points `to`.
void TwoPointFit(const float* to, const float* from, float* m) {
  static const float kWeights[2] = {1.0f, 1.0f};
  static const int32_t kMask[2] = {1, 1};
  float p[4];
  GetAffine4Param_fot(to, from, kWeights, kMask, p, 0, 1);
  const float fit[6] = {p[0], -p[1], p[2], p[1], p[0], p[3]};
  for (int32_t i = 0; i < 6; ++i) m[i] = fit[i];
}

// Fills shape[inner...] from the template's points of the segment between anchors a and b.
void FillSegment(float* shape, const float* templ, int32_t a, int32_t b, const int32_t* inner, int32_t count) {
  const float to[4] = {shape[2 * a], shape[2 * a + 1], shape[2 * b], shape[2 * b + 1]};
  const float from[4] = {templ[2 * a], templ[2 * a + 1], templ[2 * b], templ[2 * b + 1]};
  float m[6];
  TwoPointFit(to, from, m);
  for (int32_t i = 0; i < count; ++i) affine_shape(shape + 2 * inner[i], templ + 2 * inner[i], 1, m);
}

struct Part {
  int32_t npts;
  int32_t first_corner;   // index of the left corner in the local shape
  int32_t second_corner;  // index of the right corner
  const int16_t* const* tables;
};

// Crops, normalises and regresses the local shape in place (image coordinates in, image coordinates out); false
// when the corners are under a pixel apart or the frame cannot be read.
int32_t Refine(FOT_TRACKER& t, const FOT_FRAME& frame, const Part& part, float* shape) {
  int32_t sx = 0, sy = 0;
  for (int32_t i = 0; i < part.npts; ++i) {
    sx = core::SaturateCast<int32_t>(static_cast<float>(sx) + shape[2 * i]);
    sy = core::SaturateCast<int32_t>(static_cast<float>(sy) + shape[2 * i + 1]);
  }
  const int32_t cx = sx / part.npts;
  const int32_t cy = sy / part.npts;
  const float* a = shape + 2 * part.first_corner;
  const float* b = shape + 2 * part.second_corner;
  const int32_t d = core::SaturateCast<int32_t>(std::hypot(a[0] - b[0], a[1] - b[1]));
  if (d < 1) return FOT_BAD_START;
  int32_t crop[4];
  int32_t box[4];
  float scale = 1.0f;
  const int32_t code = norm_face(t.eye_img, &frame, cx - d, cy - d, 2 * d, 2 * d, kCropSide, crop, &scale, 1, 1, box);
  if (code != 0) return code;
  norm_pointsback(shape, shape, part.npts, crop[0], crop[1], scale);

  // The square's corners onto the crop's corners, and the shape into the square.
  const float corners_in_crop[4] = {shape[2 * part.first_corner], shape[2 * part.first_corner + 1],
                                    shape[2 * part.second_corner], shape[2 * part.second_corner + 1]};
  float m[6];
  TwoPointFit(corners_in_crop, kCorners, m);
  float inverse[6];
  if (cal_affine_back(m, inverse) != 0) return FOT_BAD_START;
  affine_imge_parallel(t.engine, t.norm_img, t.eye_img, m);
  cal_gradient_mul(t.engine, t.norm_img, t.mag_img, t.ori_img, t.orient_table);
  affine_shape(shape, shape, part.npts, inverse);

  const LinearModel model{part.npts, kPatch, kDims, kRefineStages, kShift, part.tables, false};
  RunLinearStages(t, model, shape);

  affine_shape(shape, shape, part.npts, m);
  norm_points(shape, shape, part.npts, crop[0], crop[1], scale);
  return FOT_OK;
}

// Common checks; the refinement runs on a slot in model 1 (a 200 x 200 square).
int32_t Check(const FOT_TRACKER* tracker, const FOT_FRAME* frame, const int32_t* points) {
  if (tracker == nullptr || Models() == nullptr) return FOT_NO_TRACKER;
  if (frame == nullptr) return FOT_BAD_FRAME;
  if (points == nullptr) return FOT_WEAK_START;
  FrameReader reader;
  if (!reader.Open(frame)) return FOT_BAD_FRAME;
  if (tracker->norm_img->width != 200) return FOT_NO_TRACKER;
  return FOT_OK;
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" {

int32_t fot_tracking_eye(hMemMgr /*mem*/, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t eye, int32_t /*unused*/,
                         int32_t* points) {
  const int32_t check = lm::Check(tracker, frame, points);
  if (check != FOT_OK) return check;
  if (eye != 0 && eye != 1) return FOT_NO_TRACKER;  // only two eyes have a model
  const lm::ModelTables& models = *lm::Models();
  const float* templ = models.eye_templates[eye];
  const int32_t first = eye == 0 ? 9 : 13;
  float shape[2 * lm::kEyePoints];
  for (int32_t k = 0; k < 4; ++k) {
    shape[2 * 3 * k] = static_cast<float>(points[2 * (first + k)]);
    shape[2 * 3 * k + 1] = static_cast<float>(points[2 * (first + k) + 1]);
  }
  for (int32_t k = 1; k <= 4; ++k) {
    const int32_t inner[2] = {3 * k - 2, 3 * k - 1};
    lm::FillSegment(shape, templ, 3 * k - 3, (3 * k) % 12, inner, 2);
  }
  const lm::Part part{lm::kEyePoints, 0, 6, models.eyes[eye]};
  const int32_t code = lm::Refine(*tracker, *frame, part, shape);
  if (code != FOT_OK) return code;
  for (int32_t k = 0; k < 4; ++k) {
    points[2 * (first + k)] = portiva::core::SaturateCast<int32_t>(shape[2 * 3 * k]);
    points[2 * (first + k) + 1] = portiva::core::SaturateCast<int32_t>(shape[2 * 3 * k + 1]);
  }
  return FOT_OK;
}

int32_t fot_tracking_mouth(hMemMgr /*mem*/, FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t /*unused1*/,
                           int32_t /*unused2*/, int32_t* points) {
  const int32_t check = lm::Check(tracker, frame, points);
  if (check != FOT_OK) return check;
  const lm::ModelTables& models = *lm::Models();
  const float* templ = models.mouth_template;
  // Points 19..24 of the 25-point layout sit at 0, 3, 6, 9, 14 and 18 of the mouth shape.
  static const int32_t kGiven[6] = {0, 3, 6, 9, 14, 18};
  float shape[2 * lm::kMouthPoints] = {};
  for (int32_t k = 0; k < 6; ++k) {
    shape[2 * kGiven[k]] = static_cast<float>(points[2 * (19 + k)]);
    shape[2 * kGiven[k] + 1] = static_cast<float>(points[2 * (19 + k) + 1]);
  }
  shape[24] = shape[0];
  shape[25] = shape[1];
  shape[32] = shape[12];
  shape[33] = shape[13];
  for (int32_t k = 1; k <= 4; ++k) {
    const int32_t inner[2] = {3 * k - 2, 3 * k - 1};
    lm::FillSegment(shape, templ, 3 * k - 3, (3 * k) % 12, inner, 2);
  }
  // The last inner segment closes on the outer corner 0, on which point 12 starts.
  static const int32_t kInner[4][3] = {{12, 14, 13}, {14, 16, 15}, {16, 18, 17}, {18, 0, 19}};
  for (const auto& segment : kInner) lm::FillSegment(shape, templ, segment[0], segment[1], &segment[2], 1);
  const lm::Part part{lm::kMouthPoints, 0, 6, models.mouth};
  const int32_t code = lm::Refine(*tracker, *frame, part, shape);
  if (code != FOT_OK) return code;
  check_mouth_pnt(shape, lm::kMouthPoints);
  for (int32_t k = 0; k < 6; ++k) {
    points[2 * (19 + k)] = portiva::core::SaturateCast<int32_t>(shape[2 * kGiven[k]] + 0.5f);
    points[2 * (19 + k) + 1] = portiva::core::SaturateCast<int32_t>(shape[2 * kGiven[k] + 1] + 0.5f);
  }
  return FOT_OK;
}

}  // extern "C"
