// The two detection engines as the framework's roads call them: the still detector as a capture is searched, the
// tracking engine as preview frames are fed to it. Pictures go in as NV21, the camera's layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portiva/face_detect.h"
#include "tools/common/image_io.h"
#include "tools/common/nv21_frame.h"

namespace portiva::evaluate {

// One reported face: an inclusive rectangle in picture pixels and its orientation code.
struct Face {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int code = 1;
};

// A picture in NV21 (tools/common), and the evaluators' own conversion into it: BT.601 in floating point, each
// chroma pair the mean of its four pixels, as a camera's processor averages them. The detection floors were set
// through it, so it stays apart from tools::ToNv21, which takes each pair's top-left pixel.
using Nv21Frame = tools::Nv21Frame;
Nv21Frame ToNv21Averaged(const tools::Picture& rgb);

// The settings of the framework's roads: captures are searched in all four orientations at scale 24, previews
// tracked in orientation mode 7 at scale 16 with five local frames between full detections.
inline constexpr int32_t kStillOrientationMode = 8;
inline constexpr int32_t kStillScale = 24;
inline constexpr int32_t kPreviewOrientationMode = 7;
inline constexpr int32_t kPreviewOrientationHint = 7;
inline constexpr int32_t kPreviewScale = 16;
inline constexpr int32_t kPreviewTrackingFrames = 5;
inline constexpr int32_t kMaxFaces = 10;

// One capture: a still detector made, run and released, as the capture road does for every photograph. False when
// a call fails (the message says which). Another orientation mode serves the diagnostics (3: upright only).
bool DetectStill(const tools::Picture& rgb, std::vector<Face>* faces, std::string* error,
                 int32_t orientationMode = kStillOrientationMode);

// A tracking engine for frames of one size, made as the preview road makes it.
class PreviewTracker {
 public:
  PreviewTracker() = default;
  PreviewTracker(const PreviewTracker&) = delete;
  PreviewTracker& operator=(const PreviewTracker&) = delete;
  ~PreviewTracker();

  bool Open(int width, int height, std::string* error);
  // One frame (of the opened size); the faces the engine reports for it.
  bool Feed(Nv21Frame& frame, std::vector<Face>* faces, std::string* error);

 private:
  QFT_HANDLE handle_ = nullptr;
  QFT_FACERES result_{};
};

}  // namespace portiva::evaluate
