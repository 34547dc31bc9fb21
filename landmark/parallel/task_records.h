// The records that the parallel wrappers and fot_search hand to their task functions, one per part.
#pragma once

#include <cstdint>

#include "portiva/landmark.h"

namespace portiva::landmark {

constexpr int32_t kMaxDims = 128;

struct SiftTask {
  const float* points;
  int32_t count;
  const fot_image* mag;
  const fot_image* ori;
  int32_t size;
  int32_t dims;
  int32_t* out;
  int32_t work[kMaxDims];
};

struct SiftFrameTask {
  const FOT_FRAME* frame;
  const float* points;
  int32_t count;
  int32_t size;
  fot_image* patch;
  fot_image* patch_mag;
  fot_image* patch_ori;
  int32_t dims;
  int32_t* out;
  const float* m;
  const uint16_t* table;
};

struct MulTask {
  const int16_t* rows;
  const int32_t* features;
  int32_t* out;
  int32_t count;
  int32_t row_length;
};

struct GradientTask {
  fot_image src;
  fot_image ori;
  fot_image mag;
  const uint16_t* table;
};

struct AffineTask {
  const fot_image* src;
  fot_image band;
  const FOT_FRAME* frame;
  float m[6];
};

struct LbfTask {
  const float* points;
  int32_t count;
  const fot_image* image;
  const float* forest;
  int32_t* leaves;
  const float* m;
};

struct TrackingTask {
  hMemMgr mem;
  FOT_TRACKER* tracker;
  const FOT_FRAME* frame;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t orient;
  int32_t flags;
  int32_t result;
  int32_t* points;
};

// The six words of cal_off_parallel: a Gemm_NEON call as it stands.
struct GemmTask {
  const int16_t* a;
  const int32_t* x;
  int32_t* y;
  int32_t rows;
  int32_t k;
  int32_t columns;
};

// Posts every record but the last to the engine, runs the last on the calling thread, which would otherwise only
// wait, and then waits for the others in order; a part the engine refuses (or a missing engine) also runs on the
// calling thread, so no wait can hang. Each part writes only its own outputs, so which thread runs it changes no
// byte.
template <class Record>
void RunParts(mcvParallelEngine engine, mcvTaskFunc task, Record* records, int32_t count) {
  int32_t ids[16];
  for (int32_t k = 0; k < count; ++k) {
    ids[k] = k == count - 1 ? -1 : mcvAddTask(engine, task, &records[k]);
    if (ids[k] < 0) task(&records[k]);
  }
  for (int32_t k = 0; k < count; ++k) {
    if (ids[k] >= 0) mcvWaitTask(engine, ids[k]);
  }
}

// Four parts by count: q each, the first n mod 4 one more; part k starts after parts 0..k-1.
struct Split {
  int32_t first[4];
  int32_t count[4];
};

inline Split SplitByCount(int32_t n) {
  Split split{};
  const int32_t q = (n - n % 4) / 4;
  int32_t start = 0;
  for (int32_t k = 0; k < 4; ++k) {
    split.first[k] = start;
    split.count[k] = q + (k < n % 4 ? 1 : 0);
    start += split.count[k];
  }
  return split;
}

}  // namespace portiva::landmark
