// FOT_TRACKER: one face slot of the landmark tracker, with every buffer its trackers need, all made at creation.
#pragma once

#include <cstdint>

#include "portiva/landmark.h"

// The fields keep the order in which the slot is described to hosts' tools; only this component reads them.
struct __tag_FOT_TRACKER {
  int32_t face_size;  // side S of the normalised face square: 200, or 100 for model 0
  int32_t stages;     // regression stages: 4
  int32_t rows;       // whole-shape descriptor length with its bias: npts * dims + 1
  int32_t npts;       // points of the current model: 25, 10 or 5
  int32_t dims;       // descriptor length per point: 72 or 128
  int32_t patch;      // descriptor patch side in pixels
  int32_t has_prev;   // 1 when the slot holds a shape that tracking may start from
  float score;        // confidence of the last shape
  float angle;        // roll of the last shape, radians
  int32_t crop[4];    // square image region of the last call: x, y, side, side
  fot_image* norm_img;
  fot_image* rot_img;
  fot_image* eye_img;
  fot_image* mag_img;
  fot_image* ori_img;
  fot_image* part_img[4];
  fot_image* part_mag[4];
  fot_image* part_ori[4];
  const int16_t** stage_tables;  // six stage table pointers
  int32_t* features;             // descriptor vector of the current shape, 8001 entries
  uint8_t* scratch;              // 512 bytes for the eye and mouth trackers
  float* offsets;                // shape increment of one stage, npts x 2
  int32_t* offsets_q;            // the same in fixed point
  const int32_t* score_weights;
  const uint16_t* orient_table;
  float* mean_shapes;  // [4][npts][2]: mean shape for orientation codes 1..4
  float* shape;        // image coordinates
  float* work;         // normalised square
  float* prev;         // previous frame, image coordinates
  float* mean;         // orientation-1 mean: the start of every search
  float* aligned;      // normalised square with the roll removed
  float* prev2;        // frame before the previous one, image coordinates
  float* rot;          // rotation by `angle` about the square's centre
  int32_t face_reset;
  int32_t model;
  mcvParallelEngine engine;       // four workers for this slot's kernels
  mcvParallelEngine task_engine;  // slot 0 only: four workers for the per-face tasks
  int32_t tracked_frames;
  int32_t misses;
};

namespace portiva::landmark {

constexpr int kSlots = 10;
constexpr int kMaxPoints = 25;
constexpr int kFeatureEntries = 8001;
constexpr int kScratchBytes = 512;
constexpr int kStagePointers = 6;
constexpr int kWorkers = 4;
// Shapes per slot: four orientation means and shape, work, prev, mean, aligned, prev2.
constexpr int kShapesPerSlot = 10;

}  // namespace portiva::landmark
