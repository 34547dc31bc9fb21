// A photograph's faces and outlines as the capture road finds them: the framework's still detection and landmarks,
// on the capture's mode word and scale. For the tools that judge the effects on photographs.
#pragma once

#include <cstdint>

#include "portiva/framework.h"

namespace portiva::tools {

// The capture road's mode word (a still with skin extraction, soften model 2 and 95-point outlines) and its
// detection scale.
inline constexpr int32_t kCaptureMode = 0x100200;
inline constexpr int32_t kCaptureScale = 24;

// A framework engine on the system heap that has looked for the faces of one image and placed their outlines. The
// outlines point into the engine, which lives as long as this record, so a caller can also reset and process with it.
// The landmarks are placed whatever the detection answered; each tool decides what a usable result is.
class CapturedFaces {
 public:
  explicit CapturedFaces(const QSVL_OFFSCREEN& image);
  ~CapturedFaces();
  CapturedFaces(const CapturedFaces&) = delete;
  CapturedFaces& operator=(const CapturedFaces&) = delete;

  // False when the engine could not be made; then nothing was looked for.
  bool created() const { return created_; }
  int32_t detected() const { return detected_; }  // QNV_FaceDetect's code
  int32_t located() const { return located_; }    // QNV_OutlineDetect's code
  // Both calls answered 0 and found at least one face.
  bool found() const { return created_ && detected_ == 0 && located_ == 0 && faces_.lFaceNum > 0; }

  QNV_HANDLE engine() const { return engine_; }
  const QNV_FACERECT& faces() const { return faces_; }
  // QNV_MAX_FACES entries, one for each face found.
  const QNV_POINTS* outlines() const { return outlines_; }
  // The widest face, the first of equals; -1 without faces.
  int32_t Widest() const;

 private:
  QNV_HANDLE engine_ = nullptr;
  bool created_ = false;
  int32_t detected_ = -1;
  int32_t located_ = -1;
  QNV_FACERECT faces_{};
  QNV_POINTS outlines_[QNV_MAX_FACES] = {};
};

}  // namespace portiva::tools
