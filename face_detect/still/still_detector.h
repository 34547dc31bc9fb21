// The still detector's steps between its interface and its grouping: the scan of one photograph over scales and
// rotations, the verification of weak faces by the Haar cascades, the final regrouping and selection, and the
// preparation of the base image.
#pragma once

#include <cstdint>

#include "face_detect/still/still_engine.h"

// What QFD_HANDLE points to.
struct QFD_DETECTOR {
  QFD_ENGINE* engine;
  QFD_FACELIST* list;
  QFD_FACERES* result;
};

namespace portiva::face_detect {

// The scan's first factor and the boundary of its large-face scales, from the detection size.
void StillScaleSetUp(QFD_ENGINE* engine);

// One detection over the prepared base image: 0, or 4 when a sequence cannot be made (the storage is released).
int32_t fpqf_qfHaarDetectObjects(hMemMgr mem, QFD_DETECTOR* detector, qfMemStorage* storage, QFD_FACEPROC callback,
                                 void* param);

// Verifies every valid, unconfirmed face of the list with the Haar cascade of its kind; failures leave the list
// (which is compacted).
void FDVerifyNewFaces(hMemMgr mem, QFD_FACELIST* list, QFD_ENGINE* engine);

// Searches the verification crop around (cx, cy) at five window sizes for two agreeing windows; 1 with face j's
// rectangle rewritten, else 0.
int32_t FDVerifyFaceWindows(hMemMgr mem, const qfHaarCascade* cascade, int32_t (*rects)[4], QFD_ENGINE* engine,
                            int32_t j, int32_t cx, int32_t cy, int32_t kindOffset, float ratio);

// After the last scale: leftover windows are grouped once more, merged, verified, and the best remaining ones
// admitted. When the split of the leftovers by rotation runs out of storage, nothing more is done: the detection ends
// with the faces found so far.
void FinalRegrouping(hMemMgr mem, QFD_FACELIST* list, QFD_ENGINE* engine, QFD_FACERES* result, QFD_FACEPROC callback,
                     void* param);

// The Haar cascade of a face kind in rotation r: frontal for kind 16 r - 1, else the kind's pose.
const qfHaarCascade* HaarOfKind(const QFD_ENGINE& engine, int32_t kind, int32_t r);

}  // namespace portiva::face_detect
