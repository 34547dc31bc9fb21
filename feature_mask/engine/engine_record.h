// The engine record behind QFM_HANDLE, in the field order the component has always kept, and the cache releases
// that the intake and the getters share.
#pragma once

#include <cstdint>

#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {

inline constexpr int32_t kMakeupSlots = 14;
inline constexpr int32_t kColourWords = 4;
inline constexpr int32_t kLevelWords = 13;

struct ColourList {
  uint32_t words[kColourWords];
  int32_t count;
};

// Per-image eye data: two halves, each owning two buffers; nothing in the component fills them yet.
struct EyeHalf {
  int32_t words[4];
  void* first;
  void* second;
};
struct EyeData {
  EyeHalf half[2];
};
struct IrisRecord {
  int32_t word0;
  void* buffer;
  int32_t words[4];
};
struct IrisMask {
  IrisRecord record[2];
};

struct Engine {
  hMemMgr mem;
  qfmThreadPoolHandle thread_pool;
  QFM_IMAGE* input_image;
  int32_t multi_thread;
  int32_t brow[12];
  int32_t brow_set;
  int32_t left_eye[8];
  int32_t right_eye[8];
  int32_t eye_set;
  int32_t frame[12];
  int32_t frame_set;
  int32_t lip_key[12];
  int32_t lip_full[28];
  int32_t cheek_set;
  int32_t cheek[14];
  int32_t lip_mode;
  int32_t lip_out[28];
  qfmMask face_mask;
  int32_t left_eye_box[4];
  int32_t right_eye_box[4];
  void* eye_buffer;
  int32_t keep_eye_buffer;
  EyeData* eye_data;
  IrisMask* iris_mask;
  qfmAreaMask left_eye_mask;
  qfmAreaMask right_eye_mask;
  qfmCurve left_eye_curve;
  qfmCurve right_eye_curve;
  int32_t left_eye_split;
  int32_t right_eye_split;
  qfmTemplate eye_template;
  qfmAreaMask lip_mask;
  qfmAreaMask mouth_mask;
  qfmCurve lip_outer;
  qfmCurve lip_inner;
  qfmCurve lip_outer_q15;
  qfmCurve lip_inner_q15;
  qfmCurve cheek_curve;
  qfmTemplate makeup[kMakeupSlots];
  ColourList colours_kind7;
  ColourList colours_kind0;
  uint32_t colour_words[2];
  int32_t levels[kLevelWords];
  float left_eye_ratio;
  float right_eye_ratio;
  qfmTemplate lip_template;
  qfmCurve brow_first;
  qfmCurve brow_second;
  int32_t key23[46];
};

void ReleaseLipCaches(Engine& e);
void ReleaseEyeData(Engine& e);
void ReleaseIrisMask(Engine& e);
void FreeEyeBuffer(Engine& e);

}  // namespace portiva::feature_mask
