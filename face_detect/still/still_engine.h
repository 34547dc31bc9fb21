// The still-image detector's records: its context, its face list and the candidate of its scans.
//
// D is the detection size (20 x scale, 40 for scales up to 1); Wdet x Hdet the base detection image of the current
// photograph; rectangles are inclusive (left, top, right, bottom) in detection pixels unless said otherwise.
#pragma once

#include <cstdint>

#include "face_detect/tracking/mem_storage.h"
#include "portiva/face_detect.h"
#include "portiva/face_detect_kernels.h"

// A window or a group of windows: kind is the sparse cascade index 0..4 plus 16 x the rotation index (16 r - 1 for a
// group that held a frontal window); count the windows averaged into it.
struct QFD_CANDIDATE {
  int32_t score;
  int32_t kind;
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;  // equal to w; in a verification's sequence the group id
  int32_t count;
};
static_assert(sizeof(QFD_CANDIDATE) == 28, "candidates are seven words on every target");

// The faces of one detection, maxFace + 30 entries.
struct QFD_FACELIST {
  int32_t count;
  int32_t (*rects)[4];
  int32_t* valid;      // 0 empty or removed, 1 found in this call, 2 reported
  int32_t* confirmed;  // verified, or admitted from a group of more than three windows
  int32_t* kinds;
};

struct QFD_ENGINE {
  qfMemManager* memory;
  qfMemManager* memory2;  // always empty; released if set
  const QSVL_OFFSCREEN* image;
  qfImage* skinMask;
  qfImage* cropSum;
  qfImage* sqSum;
  qfImage* sum16;
  qfImage* crop;
  qfImage* cropSqSum;  // the crop's own squared sums, so that a verification leaves the scan's intact
  int32_t scale;
  QFD_FACERES result;  // the engine's own copy of the last result, maxFace + 30 entries
  float currentFactor;
  uint32_t format;
  int32_t orientMode;
  int32_t imageWidth, imageHeight;
  int32_t rotation;
  int32_t faceCapacity;
  int32_t callbackSet;
  int32_t outPriority;
  int32_t outLimit;
  qfSparseCandidate* positions[4];
  int32_t survivors[4][5];
  int32_t gridCount[4];
  int32_t groupId;
  qfImage* base;
  int32_t detWidth, detHeight;
  float ratio;
  int32_t scaledWidth, scaledHeight;
  int32_t factorQ10;
  double factor;
  double thresholdFactor;
  int32_t orientLock;
  qfHaarCascade* haar[5];
  qfSeq* candidates;
  qfSeq* groups[4];
  qfSeq* scratch;
  qfSeq* found;
  qfSeq* spare[4];
  qfSparseCascade* sparse[5];
  qfImage* levels[4];
  uint8_t* preallocStart;
  int32_t preallocSize;
  double minFactor;
  int32_t widestFace;
  int32_t survivorsOnly;
  qfMemStorage* storage;
  int32_t localRegion;
  int32_t outOfMemory;  // a step of this call could not get its scratch memory; the call reports 4
};

namespace portiva::face_detect {

// The rotation-index range of a group sequence: kinds 16 r - 1 .. 16 r + 4.
constexpr bool KindOfRotation(int32_t kind, int32_t r) { return kind >= 16 * r - 1 && kind <= 16 * r + 4; }

}  // namespace portiva::face_detect
