// Quarter turns of a luma plane and of a plane of chroma pairs, through a table of source row addresses.
#include <cstddef>
#include <cstdint>

#include "portiva/image_kernels.h"

namespace {

// Fills the row table (at least entry 0); false when the arguments cannot describe a rotation.
bool FillRows(const uint8_t* src, int32_t src_pitch, int32_t src_height, uint8_t* dst, int32_t dst_width,
              const uint8_t** rows) {
  if (src == nullptr || dst == nullptr || rows == nullptr) return false;
  rows[0] = src;
  for (int32_t i = 1; i < src_height; ++i) rows[i] = src + static_cast<ptrdiff_t>(i) * src_pitch;
  // The output's rows run across the source's rows; there must be that many.
  return dst_width <= (src_height > 0 ? src_height : 1);
}

}  // namespace

extern "C" {

void mcvYRotate(int32_t angle, const uint8_t* src, int32_t srcPitch, int32_t /*srcWidth*/, int32_t srcHeight,
                uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t** rowTable) {
  if (!FillRows(src, srcPitch, srcHeight, dst, dstWidth, rowTable)) return;
  if (angle != 90 && angle != -90) return;
  for (int32_t r = 0; r < dstHeight; ++r) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dstPitch;
    for (int32_t x = 0; x < dstWidth; ++x) {
      out[x] = angle == 90 ? rowTable[dstWidth - 1 - x][r] : rowTable[x][dstHeight - 1 - r];
    }
  }
}

// Output rows come in pairs, one per source byte column pair; only whole pairs are written, so an odd output height
// leaves the last row as it was.
void mcvUVRotate(int32_t angle, const uint8_t* src, int32_t srcPitch, int32_t /*srcWidth*/, int32_t srcHeight,
                 uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t** rowTable) {
  if (!FillRows(src, srcPitch, srcHeight, dst, dstWidth, rowTable)) return;
  if (angle != 90 && angle != -90) return;
  for (int32_t j = 0; j < dstHeight / 2; ++j) {
    uint8_t* first = dst + 2 * static_cast<ptrdiff_t>(j) * dstPitch;
    uint8_t* second = first + dstPitch;
    const int32_t column = angle == 90 ? 2 * j : dstHeight - 2 - 2 * j;
    for (int32_t k = 0; k < dstWidth / 2; ++k) {
      const uint8_t* upper = angle == 90 ? rowTable[dstWidth - 1 - 2 * k] : rowTable[2 * k + 1];
      const uint8_t* lower = angle == 90 ? rowTable[dstWidth - 2 - 2 * k] : rowTable[2 * k];
      first[2 * k] = upper[column];
      first[2 * k + 1] = upper[column + 1];
      second[2 * k] = lower[column];
      second[2 * k + 1] = lower[column + 1];
    }
  }
}

}  // extern "C"
