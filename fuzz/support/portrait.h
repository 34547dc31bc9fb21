// The real face every fuzzer starts from: the packaged public-domain portrait, with its face, 95- and 16-point
// outlines and 25 key points as the library's own still road finds them, once per process. Starting from a face
// the library recognises is what carries hostile geometry past the early refusals into the deep paths.
#pragma once

#include <cstdint>

#include "tools/common/image_io.h"

namespace portiva::fuzz {

struct Portrait {
  tools::Picture rgb;    // R, G, B
  int32_t rect[4] = {};  // left, top, right, bottom
  int32_t roll = 0;      // degrees
  int32_t outline95[190] = {};
  int32_t outline16[32] = {};
  int32_t keypoints25[50] = {};
};

// Aborts when the portrait is missing or the still road finds no face in it: a fuzzer that never reaches a face
// would report coverage it does not have.
const Portrait& ThePortrait();

}  // namespace portiva::fuzz
