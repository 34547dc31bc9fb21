// Row-by-row copies of two-dimensional buffers: the one copy behind every image and mask record of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace portiva::core {

// Copies `row_bytes` bytes of each of `rows` rows, each side stepping by its own pitch (in bytes, may be negative).
// Nothing happens when the two start at the same address or there are no rows; the rows must not overlap
// otherwise.
inline void CopyRows(void* destination, int32_t destination_pitch, const void* source, int32_t source_pitch,
                     size_t row_bytes, int32_t rows) {
  if (destination == source || rows <= 0 || row_bytes == 0) return;
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  // Rows that follow each other without a gap on both sides are one block: one copy of a whole frame lets the C
  // library pick its large-copy form, which does not read the destination into the cache first.
  if (static_cast<size_t>(destination_pitch) == row_bytes && static_cast<size_t>(source_pitch) == row_bytes) {
    std::memcpy(out, in, row_bytes * static_cast<size_t>(rows));
    return;
  }
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(out + static_cast<ptrdiff_t>(r) * destination_pitch, in + static_cast<ptrdiff_t>(r) * source_pitch,
                row_bytes);
  }
}

// Writes `row_bytes` copies of a byte into each of `rows` rows.
inline void FillRows(void* destination, int32_t pitch, uint8_t value, size_t row_bytes, int32_t rows) {
  auto* out = static_cast<uint8_t*>(destination);
  for (int32_t r = 0; r < rows; ++r) std::memset(out + static_cast<ptrdiff_t>(r) * pitch, value, row_bytes);
}

// Rows of this many bytes are padded to a multiple of 4: the pitch of every mask and image the kits allocate.
constexpr uint32_t PaddedPitch(uint32_t row_bytes) { return (row_bytes + 3u) & ~3u; }

}  // namespace portiva::core
