// The one bilinear core behind every resizer: 16.16 positions, 8-bit weights, truncation throughout.
//
// Columns: destination column i samples source column k = p >> 16 with weight w = ((k + 1) * 65536 - p) >> 8 for k
// and 256 - w for k + 1, p stepping by (srcW * 65536) / dstW. A position at or past the last column is pulled back to
// (srcW - 2) * 65536, and the stepping goes on from there: a same-size resize therefore repeats the last-but-one
// column's neighbourhood in its last column. Rows step and clamp alike. Each source row is interpolated across once
// into a row of 8.8 values and kept while destination rows fall between it and the next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace portiva::platform {

inline constexpr int32_t kMaxResizeSide = 32767;

struct ResizeGrid {
  int32_t src_width;
  int32_t src_height;
  int32_t dst_width;
  int32_t dst_height;
};

struct ColumnTap {
  uint16_t column;  // k
  uint16_t weight;  // of column k, 0..256
};

// Where the scratch goes: the column table, two interpolated rows of `channels` values per column, and, for the
// members that pick chroma, the source luma column of the first pixel of each destination pair.
struct ResizeScratch {
  ColumnTap* taps;
  uint16_t* rows[2];
  uint16_t* pair_columns;  // dst_width / 2 entries, or null
};

// The scratch a member's callers must supply is larger than this; the checks use the exported sizes.
inline ResizeScratch LayOutScratch(uint16_t* work, int32_t dst_width, int32_t channels, bool pair_columns) {
  ResizeScratch s{};
  s.taps = reinterpret_cast<ColumnTap*>(work);  // NOLINT: two u16 per tap, u16-aligned like the work buffer
  uint16_t* rows = work + 2 * static_cast<ptrdiff_t>(dst_width);
  s.rows[0] = rows;
  s.rows[1] = rows + static_cast<ptrdiff_t>(dst_width) * channels;
  s.pair_columns = pair_columns ? rows + 2 * static_cast<ptrdiff_t>(dst_width) * channels : nullptr;
  return s;
}

struct Tap {
  int32_t index;
  int32_t weight;
};

// Steps positions along one axis with the clamp feeding back into the stepping.
class AxisWalk {
 public:
  AxisWalk(int32_t src_size, int32_t dst_size)
      : step_((src_size * 65536) / dst_size), limit_((src_size - 1) * 65536), clamp_to_((src_size - 2) * 65536) {}

  Tap Next() {
    if (position_ >= limit_) position_ = clamp_to_;
    const int32_t index = position_ >> 16;
    const Tap tap{index, ((index + 1) * 65536 - position_) >> 8};
    position_ += step_;
    return tap;
  }

 private:
  int32_t step_;
  int32_t limit_;
  int32_t clamp_to_;
  int32_t position_ = 0;
};

// Column table; for pair pickers also the source column of each pair's first pixel (whole pairs only).
inline void FillColumns(const ResizeGrid& grid, const ResizeScratch& scratch) {
  AxisWalk walk(grid.src_width, grid.dst_width);
  for (int32_t i = 0; i < grid.dst_width; ++i) {
    const Tap tap = walk.Next();
    scratch.taps[i] = {static_cast<uint16_t>(tap.index), static_cast<uint16_t>(tap.weight)};
    if (scratch.pair_columns != nullptr && i % 2 == 0 && i + 1 < grid.dst_width) {
      scratch.pair_columns[i / 2] = static_cast<uint16_t>(tap.index);
    }
  }
}

// One source row across: value (c) of column i is s[k] * w + s[k + 1] * (256 - w) in 8.8, exact. Samples of one
// channel lie `kStride` bytes apart, starting at `row`.
template <int32_t kChannels, int32_t kStride>
void InterpolateRow(const uint8_t* row, const ResizeScratch& scratch, int32_t dst_width, uint16_t* out) {
  for (int32_t i = 0; i < dst_width; ++i) {
    const ColumnTap tap = scratch.taps[i];
    const uint8_t* s = row + static_cast<ptrdiff_t>(tap.column) * kStride;
    for (int32_t c = 0; c < kChannels; ++c) {
      const int32_t left = s[c];
      const int32_t right = s[c + kStride];
      out[i * kChannels + c] = static_cast<uint16_t>((right << 8) + (left - right) * tap.weight);
    }
  }
}

// (wy * top + (256 - wy) * bottom) >> 16, truncated; `step` bytes between destination samples.
inline void BlendRows(const uint16_t* top, const uint16_t* bottom, int32_t count, int32_t wy, uint8_t* dst,
                      int32_t step) {
  const uint32_t upper = static_cast<uint32_t>(wy);
  const uint32_t lower = 256u - upper;
  for (int32_t i = 0; i < count; ++i) {
    dst[static_cast<ptrdiff_t>(i) * step] = static_cast<uint8_t>((upper * top[i] + lower * bottom[i]) >> 16);
  }
}

// The row walk: interpolates the source rows it needs, swapping the two buffers as the rows advance, and hands
// each destination row j to `emit(j, k, wy, top, bottom)`, k being the upper source row. `row_of(k)` gives the start
// of source row k (its first sample of the interpolated channel).
template <int32_t kChannels, int32_t kStride, class RowOf, class Emit>
void WalkRows(const ResizeGrid& grid, const ResizeScratch& scratch, RowOf row_of, Emit emit) {
  uint16_t* upper = scratch.rows[0];
  uint16_t* lower = scratch.rows[1];
  InterpolateRow<kChannels, kStride>(row_of(0), scratch, grid.dst_width, upper);
  InterpolateRow<kChannels, kStride>(row_of(1), scratch, grid.dst_width, lower);
  AxisWalk walk(grid.src_height, grid.dst_height);
  int32_t held = 0;  // the source row in `upper`
  for (int32_t j = 0; j < grid.dst_height; ++j) {
    const Tap tap = walk.Next();
    if (tap.index == held + 1) {
      InterpolateRow<kChannels, kStride>(row_of(tap.index + 1), scratch, grid.dst_width, upper);
      uint16_t* swap = upper;
      upper = lower;
      lower = swap;
    } else if (tap.index >= held + 2) {
      InterpolateRow<kChannels, kStride>(row_of(tap.index), scratch, grid.dst_width, upper);
      InterpolateRow<kChannels, kStride>(row_of(tap.index + 1), scratch, grid.dst_width, lower);
    }
    held = tap.index;
    emit(j, tap.index, tap.weight, static_cast<const uint16_t*>(upper), static_cast<const uint16_t*>(lower));
  }
}

// Sizes every member needs before it may step: sources of 2 to 32,767 samples a side (so positions fit 31 bits and
// the clamp has a column to go back to), destinations of at least one column and at most 32,767 either way.
inline bool GridFits(const ResizeGrid& grid) {
  return grid.src_width >= 2 && grid.src_width <= kMaxResizeSide && grid.src_height >= 2 &&
         grid.src_height <= kMaxResizeSide && grid.dst_width >= 1 && grid.dst_width <= kMaxResizeSide &&
         grid.dst_height <= kMaxResizeSide;
}

// Scratch bytes as the exported checks count them, without overflow.
inline bool ScratchHolds(uint32_t work_bytes, uint64_t needed) { return work_bytes >= needed; }

}  // namespace portiva::platform
