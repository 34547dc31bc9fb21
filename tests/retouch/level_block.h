// A pyramid level block over its own storage, for the tests of the level filters.
#pragma once

#include <cstdint>
#include <vector>

#include "portiva/retouch_kit.h"

namespace retouch_test {

// Valid w x h samples inside a margin on every side, all `fill`.
struct LevelBlock {
  LevelBlock(int32_t w, int32_t h, int32_t margin, uint32_t type = MR31_TYPE_U8, uint8_t fill = 0)
      : pitch(w + 2 * margin), samples(static_cast<size_t>(pitch) * (h + 2 * margin), fill) {
    block.pData = samples.data();
    block.u32Type = type;
    block.i32Width = w + 2 * margin;
    block.i32Height = h + 2 * margin;
    block.i32Pitch = pitch;
    block.rcExt = {margin, margin, margin, margin};
    block.i32PlaneWidth = w;
    block.i32PlaneHeight = h;
  }
  LevelBlock(const LevelBlock& other)
      : LevelBlock(other.Valid(0), other.Valid(1), other.block.rcExt.left, other.block.u32Type) {
    samples = other.samples;
  }
  LevelBlock& operator=(const LevelBlock&) = delete;

  int32_t Valid(int axis) const {
    return axis == 0 ? block.i32Width - block.rcExt.left - block.rcExt.right
                     : block.i32Height - block.rcExt.top - block.rcExt.bottom;
  }
  uint8_t& At(int32_t x, int32_t y) {
    return samples[static_cast<size_t>(y + block.rcExt.top) * pitch + x + block.rcExt.left];
  }

  int32_t pitch;
  std::vector<uint8_t> samples;
  MR31CB block{};
};

}  // namespace retouch_test
