// The pyramid kernels with their destination addressed by an offset from a buffer's first sample, so that regions
// anchored at plane positions outside a block never form a pointer outside it.
#pragma once

#include <cstdint>

namespace portiva::retouch_kit {

// Kernel indices [x0, x1) x [y0, y1): reduce index k reads source columns 2k - 1 .. 2k + 1; expand index X shows
// source column X / 2.
struct KernelRegion {
  int32_t x0, x1, y0, y1;
};

enum class Combine { kStore, kSubtract, kAdd };

// Destination sample of index (x, y) is dst[(y + dy) * pitch + x + dx].
void ReduceRegion(const uint8_t* src, int32_t src_pitch, int32_t src_width, int32_t src_height,
                  const KernelRegion& region, uint8_t* dst, int32_t dst_pitch, int32_t dx, int32_t dy);
void ExpandRegion(uint8_t* dst, int32_t dst_pitch, int32_t dx, int32_t dy, const KernelRegion& region,
                  const uint8_t* src, int32_t src_pitch, int32_t src_width, int32_t src_height, Combine combine);

}  // namespace portiva::retouch_kit
