// The size of a block laid out for a host's geometry: the exported creations take widths and heights from outside,
// so the product is formed only once it is known to fit, and a block that no pool can serve has no size.
#pragma once

#include <cstdint>

namespace portiva::core {

// Pools count a block's bytes in 32 bits, and a 32-bit size_t wraps anything larger to a small block that the
// geometry then overruns.
constexpr uint64_t kMaxBlockSize = UINT32_MAX;

// The size of `rows` rows of `per_row` elements (bytes, samples or entries): 0 where either is 0 or negative, -1 past
// kMaxBlockSize. Any two int64 sizes are safe.
constexpr int64_t BlockSize(int64_t per_row, int64_t rows) {
  if (per_row <= 0 || rows <= 0) return 0;
  if (static_cast<uint64_t>(rows) > kMaxBlockSize / static_cast<uint64_t>(per_row)) return -1;
  return per_row * rows;
}

}  // namespace portiva::core
