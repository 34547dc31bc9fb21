// The detection engines through their exported calls, with the framework's settings.
#include "engine_calls.h"

#include <algorithm>
#include <cmath>

namespace portiva::evaluate {

// An odd last column or row is dropped (641 x 481 becomes 640 x 480), so that each chroma pair has
// its full block of four pixels to average.
Nv21Frame ToNv21Averaged(const tools::Picture& rgb) {
  Nv21Frame frame;
  frame.width = rgb.width & ~1;
  frame.height = rgb.height & ~1;
  const int w = frame.width;
  const int h = frame.height;
  frame.bytes.assign(static_cast<size_t>(w) * h * 3 / 2, 128);
  const auto channel = [&](int x, int y, int c) {
    return rgb.channels == 1 ? static_cast<double>(rgb.Row(y)[x]) : static_cast<double>(rgb.Row(y)[3 * x + c]);
  };
  // The clamp is needed even for valid colours: pure blue gives 128 + 127.5 = 255.5, which rounds
  // to 256 and would wrap to 0 in a byte.
  const auto clamp8 = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      frame.bytes[static_cast<size_t>(y) * w + x] =
          clamp8(0.299 * channel(x, y, 0) + 0.587 * channel(x, y, 1) + 0.114 * channel(x, y, 2));
    }
  }
  uint8_t* chroma = frame.bytes.data() + static_cast<size_t>(w) * h;
  for (int y = 0; y < h; y += 2) {
    for (int x = 0; x < w; x += 2) {
      double r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        r += channel(x + (k & 1), y + (k >> 1), 0) / 4;
        g += channel(x + (k & 1), y + (k >> 1), 1) / 4;
        b += channel(x + (k & 1), y + (k >> 1), 2) / 4;
      }
      // One chroma row of w bytes serves two picture rows, and x is even, so it is also the byte
      // offset of the pair. V comes before U.
      uint8_t* vu = chroma + static_cast<size_t>(y / 2) * w + x;
      vu[0] = clamp8(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
      vu[1] = clamp8(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
    }
  }
  return frame;
}

namespace {

// Each face takes four consecutive values in `rects`. With null `codes`, all faces get sharedCode.
// The output is cleared first, so no faces of an earlier call remain.
void CopyFaces(const int32_t* rects, const int32_t* codes, int32_t count, int32_t sharedCode, std::vector<Face>* out) {
  out->clear();
  for (int32_t i = 0; i < count; ++i) {
    Face f;
    f.left = rects[4 * i];
    f.top = rects[4 * i + 1];
    f.right = rects[4 * i + 2];
    f.bottom = rects[4 * i + 3];
    f.code = codes != nullptr ? codes[i] : sharedCode;
    out->push_back(f);
  }
}

}  // namespace

// Makes a new detector for each call, so nothing carries over between pictures. On failure `faces`
// keeps what it held.
bool DetectStill(const tools::Picture& rgb, std::vector<Face>* faces, std::string* error, int32_t orientationMode) {
  Nv21Frame frame = ToNv21Averaged(rgb);
  QSVL_OFFSCREEN image = frame.View();
  QFD_HANDLE detector = nullptr;
  int32_t result = QFD_InitialFaceEngine(nullptr, &detector, orientationMode, kStillScale, kMaxFaces);
  if (result != 0) {
    *error = "QFD_InitialFaceEngine answered " + std::to_string(result);
    return false;
  }
  int32_t rects[4 * kMaxFaces] = {};
  int32_t codes[kMaxFaces] = {};
  // The engine writes into these local arrays, whose length comes from the same kMaxFaces that was
  // given as its limit.
  QFD_FACERES found{rects, 0, codes};
  result = QFD_StillImageFaceDetection(nullptr, detector, &image, &found, nullptr, nullptr);
  // Released before the result is looked at, so a failed detection does not leak the detector.
  QFD_UninitialFaceEngine(nullptr, detector);
  if (result != 0) {
    *error = "QFD_StillImageFaceDetection answered " + std::to_string(result);
    return false;
  }
  // The clamp keeps CopyFaces within the arrays whatever count is reported.
  CopyFaces(rects, codes, std::clamp(found.count, 0, kMaxFaces), 1, faces);
  return true;
}

PreviewTracker::~PreviewTracker() {
  if (handle_ != nullptr) QFT_UninitialFaceEngine(nullptr, &handle_, &result_);
}

// Starts the engine on a uniform grey frame that gives it the size. Width and height should be
// even, as NV21 halves both for chroma. Call it once for a tracker, since the destructor releases
// just the handle held last.
bool PreviewTracker::Open(int width, int height, std::string* error) {
  Nv21Frame blank;
  blank.width = width;
  blank.height = height;
  blank.bytes.assign(static_cast<size_t>(width) * height * 3 / 2, 128);
  QSVL_OFFSCREEN image = blank.View();
  const int32_t result =
      QFT_InitialFaceEngine(nullptr, &image, &result_, &handle_, kPreviewOrientationMode, kPreviewScale, kMaxFaces);
  if (result != 0) {
    *error = "QFT_InitialFaceEngine answered " + std::to_string(result);
    // Keeps the destructor from releasing an engine that did not start.
    handle_ = nullptr;
    return false;
  }
  QFT_SetTrackingFrameNumber(handle_, kPreviewTrackingFrames);
  return true;
}

// Needs a successful Open. The handle and result_ persist between calls, so frames must be fed in
// order; `faces` is replaced only on success.
bool PreviewTracker::Feed(Nv21Frame& frame, std::vector<Face>* faces, std::string* error) {
  QSVL_OFFSCREEN image = frame.View();
  const int32_t result = QFT_FaceFeatureDetect(nullptr, handle_, &image, &result_, kPreviewOrientationHint, nullptr,
                                               nullptr, nullptr, nullptr);
  // 1 only says that a new face found no free colour slot this frame; the faces are still reported.
  if (result != 0 && result != 1) {
    *error = "QFT_FaceFeatureDetect answered " + std::to_string(result);
    return false;
  }
  // The tracking result carries one orientation for the whole frame, so there are no codes to pass
  // and each face receives that one.
  CopyFaces(result_.rects, nullptr, std::clamp(result_.count, 0, kMaxFaces), result_.orient, faces);
  return true;
}

}  // namespace portiva::evaluate
