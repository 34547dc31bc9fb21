// The four-way (two-way for frame-sampled descriptors) wrappers: each cuts its kernel into parts, posts them to the
// slot's engine and waits for all of them. Records, band images and band matrices live in the wrapper's frame.
#include <algorithm>
#include <cstddef>

#include "landmark/parallel/task_records.h"
#include "landmark/tracker.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

// Rows [first, first + rows) of an image as a record of its own that shares the pixels.
fot_image Band(const fot_image& image, int32_t first, int32_t rows, size_t element) {
  return {image.width, rows, static_cast<uint8_t*>(image.data) + static_cast<size_t>(first) * image.width * element};
}

// Rows [first, first + rows) of a gradient output, cut where the output ends: one shorter than the source takes only
// the rows it has, and one with no pixels takes none.
fot_image OutputBand(const fot_image& image, int32_t first, int32_t rows) {
  if (image.width <= 0 || image.height <= first) return {image.width, 0, image.data};
  return Band(image, first, std::min(rows, image.height - first), 2);
}

// Four bands of height / 4 rows; the last band also takes the rows that do not divide.
void WarpBands(mcvParallelEngine engine, mcvTaskFunc task, fot_image* dst, const fot_image* src, const FOT_FRAME* frame,
               const float* m) {
  const int32_t q = dst->height / 4;
  AffineTask records[4];
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t rows = k == 3 ? dst->height - 3 * q : q;
    const auto shift = static_cast<float>(k);
    records[k] = {src,
                  Band(*dst, k * q, rows, 1),
                  frame,
                  {m[0], m[1], m[2] + (m[1] * static_cast<float>(q)) * shift, m[3], m[4],
                   m[5] + (m[0] * static_cast<float>(q)) * shift}};
  }
  RunParts(engine, task, records, 4);
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" {

int32_t cal_sift_parallel(void* record) {
  auto* task = static_cast<lm::SiftTask*>(record);
  if (task == nullptr || task->count <= 0) return 0;
  extract_sifts(task->points, task->count, task->size, task->dims, task->mag, task->ori, task->out, task->work);
  return 0;
}

int32_t extract_sift_part_parallel(void* record) {
  auto* task = static_cast<lm::SiftFrameTask*>(record);
  if (task == nullptr || task->count <= 0) return 0;
  extract_sift_part(task->frame, task->points, task->count, task->size, task->patch, task->patch_mag, task->patch_ori,
                    task->dims, task->out, task->m, task->table);
  return 0;
}

int32_t cal_mul_parallel(void* record) {
  auto* task = static_cast<lm::MulTask*>(record);
  if (task == nullptr || task->count <= 0) return 0;
  cal_offsets(task->rows, task->features, task->out, task->count, task->row_length);
  return 0;
}

int32_t cal_grad_parallel(void* record) {
  auto* task = static_cast<lm::GradientTask*>(record);
  if (task == nullptr) return 0;
  cal_gradient_NEON(&task->src, &task->mag, &task->ori, task->table);
  return 0;
}

int32_t cal_affine_parallel(void* record) {
  auto* task = static_cast<lm::AffineTask*>(record);
  if (task == nullptr) return 0;
  affine_image(&task->band, task->src, task->m);
  return 0;
}

int32_t cal_affine2_parallel(void* record) {
  auto* task = static_cast<lm::AffineTask*>(record);
  if (task == nullptr) return 0;
  affine_image_raw(&task->band, task->frame, task->m);
  return 0;
}

int32_t extract_lbf_mul(void* record) {
  auto* task = static_cast<lm::LbfTask*>(record);
  if (task == nullptr || task->count <= 0) return 0;
  extract_lbf(task->points, task->count, task->image, task->forest, task->leaves, task->m);
  return 0;
}

int32_t cal_off_parallel(void* record) {
  auto* task = static_cast<lm::GemmTask*>(record);
  if (task == nullptr) return 0;
  Gemm_NEON(task->a, task->x, task->y, task->rows, task->k, task->columns);
  return 0;
}

int32_t cal_gradient_mul(mcvParallelEngine engine, const fot_image* src, fot_image* mag, fot_image* ori,
                         const uint16_t* table) {
  if (src == nullptr || mag == nullptr || ori == nullptr || src->data == nullptr || mag->data == nullptr ||
      ori->data == nullptr) {
    return 1;
  }
  const int32_t q = src->height / 4;
  if (q < 2) {
    cal_gradient_NEON(src, mag, ori, table);
    return 0;
  }
  // Bands overlap by the row each side that the gradient reads; the last one runs to the bottom.
  const int32_t first[4] = {0, q - 1, 2 * q - 1, 3 * q - 1};
  const int32_t last[4] = {q, 2 * q, 3 * q, src->height - 1};
  lm::GradientTask records[4];
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t rows = last[k] - first[k] + 1;
    records[k] = {lm::Band(*src, first[k], rows, 1), lm::OutputBand(*ori, first[k], rows),
                  lm::OutputBand(*mag, first[k], rows), table};
  }
  lm::RunParts(engine, cal_grad_parallel, records, 4);
  return 0;
}

int32_t extract_sifts_parallel(mcvParallelEngine engine, const float* points, int32_t n, int32_t size, int32_t dims,
                               const fot_image* mag, const fot_image* ori, int32_t* out) {
  if (engine == nullptr || points == nullptr || mag == nullptr || ori == nullptr || out == nullptr || n <= 0) return 1;
  if (dims <= 0 || dims > lm::kMaxDims) return 1;  // each part's work buffer holds 128 values
  const lm::Split split = lm::SplitByCount(n);
  lm::SiftTask records[4];
  for (int32_t k = 0; k < 4; ++k) {
    records[k].points = points + 2 * split.first[k];
    records[k].count = split.count[k];
    records[k].mag = mag;
    records[k].ori = ori;
    records[k].size = size;
    records[k].dims = dims;
    records[k].out = out + split.first[k] * dims;
  }
  lm::RunParts(engine, cal_sift_parallel, records, 4);
  out[n * dims] = 1024;
  return 0;
}

int32_t extract_sift_part_mul(mcvParallelEngine engine, const FOT_FRAME* frame, const float* points, int32_t n,
                              int32_t size, fot_image** patch, fot_image** patch_mag, fot_image** patch_ori,
                              int32_t dims, int32_t* out, const float* m, const uint16_t* table) {
  if (engine == nullptr || points == nullptr || patch == nullptr || patch_mag == nullptr || patch_ori == nullptr ||
      out == nullptr || n <= 0) {
    return 1;
  }
  const int32_t counts[2] = {n / 2 + n % 2, n / 2};
  lm::SiftFrameTask records[2];
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t first = k == 0 ? 0 : counts[0];
    records[k] = {frame, points + 2 * first, counts[k], size, patch[k], patch_mag[k], patch_ori[k],
                  dims,  out + first * dims, m,         table};
  }
  lm::RunParts(engine, extract_sift_part_parallel, records, 2);
  return 0;
}

int32_t call_offsets_parallel(mcvParallelEngine engine, const int16_t* table, const int32_t* features, int32_t* out,
                              int32_t npts, int32_t row_length, int32_t dims) {
  if (engine == nullptr || table == nullptr || features == nullptr || out == nullptr || npts < 1) return 1;
  const lm::Split split = lm::SplitByCount(npts);
  const ptrdiff_t stride = 2 * (static_cast<ptrdiff_t>(dims) * npts + 1);
  lm::MulTask records[4];
  for (int32_t k = 0; k < 4; ++k) {
    records[k] = {table + split.first[k] * stride, features, out + 2 * split.first[k], split.count[k], row_length};
  }
  lm::RunParts(engine, cal_mul_parallel, records, 4);
  return 0;
}

int32_t affine_imge_parallel(mcvParallelEngine engine, fot_image* dst, const fot_image* src, const float* m) {
  if (engine == nullptr || dst == nullptr || dst->data == nullptr || src == nullptr || src->data == nullptr ||
      m == nullptr) {
    return 1;
  }
  lm::WarpBands(engine, cal_affine_parallel, dst, src, nullptr, m);
  return 0;
}

int32_t affine_imgeraw_parallel(mcvParallelEngine engine, fot_image* dst, const FOT_FRAME* frame, const float* m) {
  if (engine == nullptr || dst == nullptr || dst->data == nullptr || frame == nullptr || m == nullptr) return 1;
  lm::WarpBands(engine, cal_affine2_parallel, dst, nullptr, frame, m);
  return 0;
}

int32_t extract_lbf_parallel(mcvParallelEngine engine, const float* points, int32_t n, const fot_image* image,
                             const float* forest, int32_t* leaves, const float* m) {
  if (engine == nullptr || points == nullptr || image == nullptr || image->data == nullptr || forest == nullptr ||
      leaves == nullptr || m == nullptr || n < 1) {
    return 1;
  }
  constexpr int32_t kTrees = 10;
  constexpr int32_t kFloatsPerPoint = kTrees * 31 * 5;
  const lm::Split split = lm::SplitByCount(n);
  lm::LbfTask records[4];
  for (int32_t k = 0; k < 4; ++k) {
    records[k] = {points + 2 * split.first[k],
                  split.count[k],
                  image,
                  forest + split.first[k] * kFloatsPerPoint,
                  leaves + split.first[k] * kTrees,
                  m};
  }
  lm::RunParts(engine, extract_lbf_mul, records, 4);
  return 0;
}

}  // extern "C"
