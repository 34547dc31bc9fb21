/*
 * Moves landmark shapes, x and y interleaved as floats, through a cascade of linear regressions
 * and between frame, crop square and upright coordinates. Each regression stage samples
 * descriptors at the shape the previous stage left, so stages cannot be reordered. Descriptors,
 * offsets and gradient images live in the tracker slot, which every stage overwrites.
 */
#include "landmark/tracking/tracking_steps.h"

#include <cmath>

#include "core/saturate.h"

namespace portiva::landmark {

void Describe(FOT_TRACKER& t, const LinearModel& model, const float* shape) {
  if (model.on_engine) {
    extract_sifts_parallel(t.engine, shape, model.npts, model.patch, model.dims, t.mag_img, t.ori_img, t.features);
    return;
  }
  extract_sifts(shape, model.npts, model.patch, model.dims, t.mag_img, t.ori_img, t.features,
                static_cast<int32_t*>(static_cast<void*>(t.scratch)));
  // The bias takes the last of the `npts * dims + 1` entries that the stage product reads as
  // `rows`.
  t.features[model.npts * model.dims] = 1024;
}

void RunLinearStages(FOT_TRACKER& t, const LinearModel& model, float* shape) {
  const int32_t rows = model.npts * model.dims + 1;
  // Fixed-point offsets become pixels here: with a shift of 3, an offset of 12 gives 1.5.
  const float unit = std::ldexp(1.0f, -model.shift);
  for (int32_t s = 0; s < model.stages; ++s) {
    Describe(t, model, shape);
    // Zeroed per stage so that no correction of the previous stage carries over.
    for (int32_t i = 0; i < 2 * model.npts; ++i) t.offsets_q[i] = 0;
    if (model.on_engine) {
      call_offsets_parallel(t.engine, model.tables[s], t.features, t.offsets_q, model.npts, rows, model.dims);
    } else {
      cal_offsets(model.tables[s], t.features, t.offsets_q, model.npts, rows);
    }
    for (int32_t i = 0; i < 2 * model.npts; ++i) t.offsets[i] = static_cast<float>(t.offsets_q[i]) * unit;
    update_points(shape, t.offsets, model.npts);
  }
}

void TurnUpright(float* shape, int32_t n, int32_t side, int32_t orient) {
  if (orient == 1) return;
  // Orientations 2 and 3 undo each other, so 2 becomes 3 and 3 becomes 2, while 4 is its own
  // inverse. Expects 1..4.
  const int32_t code = orient == 4 ? 4 : 5 - orient;
  rota_shape(shape, shape, n, side, side, code);
}

void TurnToOrientation(float* shape, int32_t n, int32_t side, int32_t orient) {
  if (orient == 1) return;
  rota_shape(shape, shape, n, side, side, orient);
}

void RotateShape(float* out, const float* in, int32_t n, float angle, int32_t side) {
  float m[6];
  get_rotamat(angle, side, side, m);
  affine_shape(out, in, n, m);
}

void WriteFloor(const float* shape, int32_t n, int32_t* points, float* copy) {
  for (int32_t i = 0; i < 2 * n; ++i) {
    points[i] = core::SaturateCast<int32_t>(std::floor(shape[i]));
    if (copy != nullptr) copy[i] = static_cast<float>(points[i]);
  }
}

void WriteRounded(const float* shape, int32_t n, int32_t* points, float* copy) {
  for (int32_t i = 0; i < 2 * n; ++i) {
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    points[i] = core::SaturateCast<int32_t>(std::floor(shape[i] + 0.5f));
    if (copy != nullptr) copy[i] = static_cast<float>(points[i]);
  }
}

int32_t StartFromGivenPoints(FOT_TRACKER& t, const int32_t* points, int32_t* rect) {
  const int32_t n = t.npts;
  const int32_t side = t.face_size;
  float given[2 * kMaxPoints];
  for (int32_t i = 0; i < 2 * n; ++i) given[i] = static_cast<float>(points[i]);
  // Rejected here, the slot is still untouched; the later failure return leaves its shape and
  // angle replaced.
  if (check_pnts_in(given, n) == 0) return FOT_BAD_START;
  // The slot takes the given shape before its square is fitted: a shape too small to fit one still leaves it tracking.
  t.has_prev = 1;
  init_points(t.work, given, n);
  init_points(t.shape, given, n);
  get_rotagl(given, n, &t.angle);
  if (get_rect(given, t.mean_shapes, n, side, side, rect) != 0 || rect[2] == 0 || rect[3] == 0) return FOT_BAD_START;
  for (int32_t i = 0; i < n; ++i) {
    // Integer division drops the fraction: side 128, rectangle x 10 and width 50 take x 33 to 2944
    // / 50 = 58. The zero-size test above guards the divisor.
    t.work[2 * i] = static_cast<float>((side * (points[2 * i] - rect[0])) / rect[2]);
    t.work[2 * i + 1] = static_cast<float>((side * (points[2 * i + 1] - rect[1])) / rect[3]);
  }
  // The negated angle takes the roll out; `work` keeps the unrotated points.
  RotateShape(t.aligned, t.work, n, -t.angle, side);
  return FOT_OK;
}

void ClearFrameBorder(FOT_TRACKER& t, const FOT_FRAME& frame, float scale, int32_t orient) {
  // Image corners into the crop square, then through the inverse of `rot`, then upright.
  const auto w = static_cast<float>(frame.width - 1);
  const auto h = static_cast<float>(frame.height - 1);
  float quad[8] = {0, 0, w, 0, w, h, 0, h};
  norm_pointsback(quad, quad, 4, t.crop[0], t.crop[1], scale);
  float inverse[6];
  // On a nonzero return the quad goes on without this rotation.
  if (cal_affine_back(t.rot, inverse) == 0) affine_shape(quad, quad, 4, inverse);
  TurnUpright(quad, 4, t.face_size, orient);
  zero2edge(t.mag_img, quad);
}

}  // namespace portiva::landmark
