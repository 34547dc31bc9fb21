// FrameReader: the one way the tracker reads pixels of a caller's frame. Only the first plane is read; the format
// decides the byte step between two samples of a line and whether grey is formed from three bytes.
#pragma once

#include <cstdint>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"

namespace portiva::landmark {

class FrameReader {
 public:
  // False for a missing frame or plane, or a format the tracker does not read.
  bool Open(const FOT_FRAME* frame) {
    if (frame == nullptr || frame->plane == nullptr) return false;
    switch (frame->format) {
      case QSVL_FMT_NV21:
      case QSVL_FMT_NV12:
      case QSVL_FMT_I420:
      case QSVL_FMT_YV12:
      case QSVL_FMT_GRAY:
        step_ = 1;
        break;
      case QSVL_FMT_YUYV:
        step_ = 2;
        break;
      case QSVL_FMT_BGR888:
        step_ = 3;
        break;
      default:
        return false;
    }
    plane_ = frame->plane;
    pitch_ = frame->pitch;
    width_ = frame->width;
    height_ = frame->height;
    return true;
  }

  // The frame with a byte step the caller chose, whatever its format says.
  bool OpenWithStep(const FOT_FRAME* frame, int32_t step) {
    if (frame == nullptr || frame->plane == nullptr || step < 1) return false;
    plane_ = frame->plane;
    pitch_ = frame->pitch;
    width_ = frame->width;
    height_ = frame->height;
    step_ = step;
    return true;
  }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t step() const { return step_; }

  // The first byte of the sample: luma, or blue on BGR888. The forests read this one.
  uint32_t First(int32_t x, int32_t y) const { return *Address(x, y); }

  // Grey: luma, or (117 B + 601 G + 306 R) >> 10 of the three bytes in that order on BGR888.
  uint32_t Grey(int32_t x, int32_t y) const {
    const uint8_t* p = Address(x, y);
    if (step_ != 3) return p[0];
    return GreyOf<3>(p);
  }

  // The same for a step fixed at compile time, from the sample's first byte: for loops that choose the step once.
  template <int32_t kStep>
  static uint32_t GreyOf(const uint8_t* p) {
    if constexpr (kStep == 3) {
      return (117u * p[0] + 601u * p[1] + 306u * p[2]) >> 10;
    } else {
      return p[0];
    }
  }

  // The first byte of line y.
  const uint8_t* Line(int32_t y) const { return plane_ + static_cast<intptr_t>(y) * pitch_; }

 private:
  const uint8_t* Address(int32_t x, int32_t y) const { return Line(y) + static_cast<intptr_t>(x) * step_; }

  const uint8_t* plane_ = nullptr;
  int32_t pitch_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t step_ = 1;
};

}  // namespace portiva::landmark
