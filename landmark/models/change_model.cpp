// Switching a face slot between the models: size fields, stage tables, score weights and mean shapes.
#include <cstring>
#include <initializer_list>

#include "landmark/models/model_tables.h"
#include "landmark/tracker.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

struct ModelShape {
  int32_t face_size, rows, npts, dims, patch;
};

constexpr size_t kGradientPixels = 200 * 200;  // as made at creation, for the largest square
constexpr ModelShape kModel0{100, kModel0Rows, 10, 72, 15};
constexpr ModelShape kModel1{200, 1801, 25, 72, 15};
constexpr ModelShape kModel3{200, kModel3Rows, 5, 128, 32};

// Mean shapes for orientation codes 2, 3, 4 are quarter turns of the upright one inside the S x S square.
void FillOrientations(float* means, const float* upright, int32_t npts, int32_t s) {
  const auto side = static_cast<float>(s);
  for (int32_t i = 0; i < npts; ++i) {
    const float x = upright[2 * i];
    const float y = upright[2 * i + 1];
    float* code1 = means;
    float* code2 = means + 2 * npts;
    float* code3 = means + 4 * npts;
    float* code4 = means + 6 * npts;
    code1[2 * i] = x;
    code1[2 * i + 1] = y;
    code2[2 * i] = y;
    code2[2 * i + 1] = side - x;
    code3[2 * i] = side - y;
    code3[2 * i + 1] = x;
    code4[2 * i] = side - x;
    code4[2 * i + 1] = side - y;
  }
}

void Apply(FOT_TRACKER* t, const ModelShape& shape, const int16_t* const* tables, const int32_t* weights,
           const float* mean) {
  // The gradient kernels never write the border, so a square of another size would read the old interior there. A
  // slot being made (face size 0) has images just made, which are clear already.
  if (t->face_size != 0 && t->face_size != shape.face_size) {
    const size_t bytes = sizeof(uint16_t) * kGradientPixels;
    std::memset(t->mag_img->data, 0, bytes);
    std::memset(t->ori_img->data, 0, bytes);
  }
  t->face_size = shape.face_size;
  t->rows = shape.rows;
  t->npts = shape.npts;
  t->dims = shape.dims;
  t->patch = shape.patch;
  t->stages = kStages;
  for (fot_image* image : {t->norm_img, t->rot_img, t->mag_img, t->ori_img}) {
    image->width = shape.face_size;
    image->height = shape.face_size;
  }
  for (int32_t s = 0; s < kStages; ++s) t->stage_tables[s] = tables[s];
  t->score_weights = weights;
  FillOrientations(t->mean_shapes, mean, shape.npts, shape.face_size);
  for (int32_t i = 0; i < 2 * shape.npts; ++i) t->mean[i] = mean[i];
}

}  // namespace
}  // namespace portiva::landmark

extern "C" int32_t change_model(FOT_TRACKER* tracker, int32_t model) {
  namespace lm = portiva::landmark;
  const lm::ModelTables* tables = lm::Models();
  if (tracker == nullptr || model < 0 || model > 3 || tables == nullptr) return FOT_NO_TRACKER;
  if (model == 0) lm::Apply(tracker, lm::kModel0, tables->model0, tables->score0, tables->mean10);
  if (model == 1) lm::Apply(tracker, lm::kModel1, tables->leaves, tables->score1, tables->mean25);
  if (model == 3) lm::Apply(tracker, lm::kModel3, tables->model3, tables->score3, tables->mean5);
  tracker->model = model;
  tracker->has_prev = 0;
  tracker->tracked_frames = 0;
  return FOT_OK;
}
