// Frames of every format the face engines take, made from an R, G, B picture, for the engine tests.
#pragma once

#include <cstdint>
#include <vector>

#include "portiva/face_detect.h"

namespace portiva::face_detect::testing {

// One frame in one format: its planes and the QMFPQF_IMAGE / QSVL_OFFSCREEN that describe them.
class Frame {
 public:
  // rgb: width x height x 3 bytes, R, G, B.
  Frame(const uint8_t* rgb, int32_t width, int32_t height, uint32_t format);

  QMFPQF_IMAGE Record() const;       // as the tracking engine takes it (YV12 as I420 with planes exchanged)
  QSVL_OFFSCREEN Offscreen() const;  // as a host hands it over
  QMFPQF_IMAGEINFO Info() const;
  uint32_t format() const { return format_; }

 private:
  uint32_t format_;
  int32_t width_, height_;
  std::vector<uint8_t> planes_[3];
  int32_t pitch_[3] = {0, 0, 0};
};

// The YUV of an R, G, B pixel (BT.601, full range, integer).
void RgbToYuv(int32_t r, int32_t g, int32_t b, uint8_t* y, uint8_t* u, uint8_t* v);

}  // namespace portiva::face_detect::testing
