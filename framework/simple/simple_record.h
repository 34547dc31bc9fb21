// The record behind a QTV_HANDLE: the faces and outlines of the last image, and the framework engine.
#pragma once

#include <cstdint>

#include "portiva/framework.h"
#include "portiva/simple_beauty.h"

namespace portiva::framework {

struct Simple {
  hMemMgr memory = nullptr;
  int32_t mode = 0;  // the caller's mode word of the last set-up
  QNV_FACERECT faces{};
  QNV_POINTS outlines[QNV_MAX_FACES] = {};  // as the landmark road handed them out: into the engine
  QNV_OUTLINE own[QTV_MAX_FACES] = {};      // 25 points a face, or count 0
  QNV_HANDLE engine = nullptr;
};

}  // namespace portiva::framework
