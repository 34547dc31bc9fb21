/*
 * Runs detection and then landmarks on one image with a single engine; the landmark call takes the
 * face record that detection filled, so their order matters.
 */
#include "tools/common/captured_faces.h"

namespace portiva::tools {

CapturedFaces::CapturedFaces(const QSVL_OFFSCREEN& image) {
  created_ = QNV_Create(nullptr, nullptr, &engine_) == 0;
  if (!created_) return;
  detected_ = QNV_FaceDetect(engine_, &image, kCaptureMode, kCaptureScale, &faces_);
  located_ = QNV_OutlineDetect(engine_, &image, &faces_, kCaptureMode, outlines_);
}

// A failed creation can leave a handle to take back.
CapturedFaces::~CapturedFaces() { QNV_Release(engine_); }

int32_t CapturedFaces::Widest() const {
  int32_t widest = -1;
  for (int32_t i = 0; i < faces_.lFaceNum; ++i) {
    const int32_t* r = faces_.rcFace[i];
    const int32_t* best = widest < 0 ? nullptr : faces_.rcFace[widest];
    // Only a strictly wider face replaces the best: widths 80, 120, 120 give index 1.
    if (best == nullptr || r[2] - r[0] > best[2] - best[0]) widest = i;
  }
  return widest;
}

}  // namespace portiva::tools
