// Integral images, level images and matrix headers.
#include "face_detect/image/integral.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {
namespace {

// The step counts bytes, not elements, so the pointer moves as a byte pointer and is cast back
// only at the end; T keeps its constness on the way. Row 3 at step 40 lies 120 bytes on, whatever
// T is.
template <class T>
T* RowAt(T* base, int32_t step, int32_t row) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return static_cast<T*>(static_cast<std::conditional_t<std::is_const_v<T>, const void, void>*>(
      reinterpret_cast<Byte*>(base) + static_cast<ptrdiff_t>(row) * step));
}

// Where the 64-bit column sums live: the scratch rows behind the squared-sum integral.
enum class SquareAccumulation { kFromRowAbove, kColumnSums64 };

// Writes height + 1 rows of width + 1 entries, where entry (x + 1, y + 1) sums the pixels from (0,
// 0) to (x, y) inclusive. Each row keeps a running row sum and adds it to a per-column total,
// which is then the integral. For rows {1, 2} and {3, 4} the row sums are 1, 3 and then 3, 7, so
// the column totals go from 1, 3 to 4, 10.
void IntegralBody(const uint8_t* source, int32_t sourceStep, uint16_t* sums, int32_t sumStep, uint32_t* squares,
                  int32_t squareStep, int32_t width, int32_t height, IntegralInput input,
                  SquareAccumulation accumulation) {
  // The 32-bit column sums of the 16-bit integral lie in the scratch row behind its H + 1 rows.
  // The row step need only be even, so the scratch row may sit off a 4-byte boundary: it is read and written
  // through memcpy.
  uint8_t* columns = reinterpret_cast<uint8_t*>(sums) + static_cast<ptrdiff_t>(height + 1) * sumStep;
  // Row 0 stays all zero, and each later row gets its zero first entry in the loop, so box
  // differences at the top and left edge need no special case.
  std::memset(sums, 0, static_cast<size_t>(width + 1) * sizeof(uint16_t));
  // This clears sumStep / 2 entries of 4 bytes, which is 2 * sumStep bytes: the buffer behind sums
  // must hold two more rows after its height + 1, and sumStep / 2 must be at least width.
  std::memset(columns, 0, static_cast<size_t>(sumStep / 2) * sizeof(uint32_t));
  // Adds to column x and hands back the new total, so one call both updates the scratch row and
  // yields the integral entry.
  const auto addColumn = [columns](int32_t x, uint32_t add) {
    uint32_t value = 0;
    std::memcpy(&value, columns + 4 * static_cast<ptrdiff_t>(x), sizeof(value));
    value += add;
    std::memcpy(columns + 4 * static_cast<ptrdiff_t>(x), &value, sizeof(value));
    return value;
  };
  uint8_t* squareColumns = nullptr;  // 64-bit entries on a 4-byte boundary, through memcpy too
  if (squares != nullptr) {
    std::memset(squares, 0, static_cast<size_t>(width + 1) * sizeof(uint32_t));
    if (accumulation == SquareAccumulation::kColumnSums64) {
      // Only the 64-bit form touches memory behind the squared sums. It clears squareStep / 4
      // entries of 8 bytes, so it needs two more rows of squareStep there; the other form needs
      // none.
      squareColumns = reinterpret_cast<uint8_t*>(squares) + static_cast<ptrdiff_t>(height + 1) * squareStep;
      std::memset(squareColumns, 0, static_cast<size_t>(squareStep / 4) * sizeof(uint64_t));
    }
  }
  // Used as a shift count: 0 leaves the pixel as it is, 1 turns 255 into 127. The squares are
  // taken after the shift, so both integrals describe the same values.
  const uint32_t halve = input == IntegralInput::kHalvedPixel ? 1u : 0u;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* pixels = source + static_cast<ptrdiff_t>(y) * sourceStep;
    uint16_t* sumRow = RowAt(sums, sumStep, y + 1);
    sumRow[0] = 0;
    uint32_t rowSum = 0;
    uint32_t rowSquares = 0;
    if (squares == nullptr) {
      for (int32_t x = 0; x < width; ++x) {
        rowSum += static_cast<uint32_t>(pixels[x]) >> halve;
        sumRow[x + 1] = static_cast<uint16_t>(addColumn(x, rowSum));
      }
      continue;
    }
    uint32_t* squareRow = RowAt(squares, squareStep, y + 1);
    // For y = 0 this is the zero row cleared above, which the kFromRowAbove sum builds on.
    const uint32_t* squareAbove = RowAt(squares, squareStep, y);
    squareRow[0] = 0;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = static_cast<uint32_t>(pixels[x]) >> halve;
      rowSum += v;
      rowSquares += v * v;
      // Keeps the total modulo 65536. Differences of entries stay exact modulo 65536, so a box
      // whose true sum is below that can still be recovered.
      sumRow[x + 1] = static_cast<uint16_t>(addColumn(x, rowSum));
      if (squareColumns != nullptr) {
        uint64_t column = 0;
        std::memcpy(&column, squareColumns + 8 * static_cast<ptrdiff_t>(x), sizeof(column));
        column += rowSquares;
        std::memcpy(squareColumns + 8 * static_cast<ptrdiff_t>(x), &column, sizeof(column));
        // Keeping the low 32 bits of the 64-bit total matches the other branch, whose unsigned
        // additions wrap modulo 2^32.
        squareRow[x + 1] = static_cast<uint32_t>(column);
      } else {
        squareRow[x + 1] = squareAbove[x + 1] + rowSquares;
      }
    }
  }
}

// Indexed by (bits >> 2) + 1 for signed depths: 8-bit 2 and 3, 16-bit 4 and 5, 32-bit 8 and 9, 64-bit 16 and 17.
constexpr uint8_t kDepthToElement[18] = {255, 255, 0, 1, 255, 2, 255, 255, 4, 3, 255, 255, 255, 255, 255, 255, 5, 6};
// Indexed by type code, eight entries to a channel count: code 18 is element code 2 with 3
// channels, 2 * 3 = 6 bytes.
constexpr uint8_t kElementBytes[32] = {1, 1, 2, 4,  4,  8,  8,  0, 2, 2, 4, 8,  8,  16, 16, 0,
                                       3, 3, 6, 12, 12, 24, 24, 0, 4, 4, 8, 16, 16, 32, 32, 0};

}  // namespace

int32_t ElementBytes(int32_t typeCode) { return typeCode >= 0 && typeCode < 32 ? kElementBytes[typeCode] : 0; }

// Only the low byte (the bit count) and the top bit (signed) of the depth matter. 0x80000010 gives
// (16 >> 2) + 1 = 5, element code 2, while plain 16 gives index 4, which has no code. The bound
// check catches larger bit counts.
int32_t ElementCodeOfDepth(uint32_t depth) {
  const uint32_t index = ((depth & 0xFFu) >> 2) + ((depth & 0x80000000u) != 0 ? 1u : 0u);
  return index < sizeof(kDepthToElement) ? kDepthToElement[index] : 255;
}

// Takes the squared sums from the row above, so squares needs no scratch rows; sums still does.
void Integral16(const uint8_t* source, int32_t sourceStep, uint16_t* sums, int32_t sumStep, uint32_t* squares,
                int32_t squareStep, int32_t width, int32_t height, IntegralInput input) {
  IntegralBody(source, sourceStep, sums, sumStep, squares, squareStep, width, height, input,
               SquareAccumulation::kFromRowAbove);
}

// Output (x, y) is the floored mean of the side x side box whose top left pixel is (x, y), from
// four integral entries. The integral must hold height + 1 rows of width + 1 entries. Rows past
// height - side are not written, and a region lower than one box leaves the destination untouched.
void LevelImage(uint8_t* destination, int32_t destinationStep, const uint16_t* integral, int32_t integralStep,
                int32_t width, int32_t height, int32_t level) {
  const int32_t side = 1 << level;
  if (height < side) return;
  const int32_t shift = 2 * level;
  for (int32_t y = 0; y <= height - side; ++y) {
    uint8_t* out = destination + static_cast<ptrdiff_t>(y) * destinationStep;
    // With no whole box across, the row is just cleared; the tail clear below would otherwise
    // start before the row.
    if (width < side) {
      std::memset(out, 0, static_cast<size_t>(width));
      continue;
    }
    const uint16_t* top = RowAt(integral, integralStep, y);
    const uint16_t* bottom = RowAt(integral, integralStep, y + side);
    for (int32_t x = 0; x <= width - side; ++x) {
      // The entries are sums modulo 65536; the box of at most 64 pixels of 255 fits, so the wrapped difference,
      // shifted arithmetically, still gives the exact floor of the mean in its low byte.
      const int32_t box = static_cast<int32_t>(top[x]) - top[x + side] - bottom[x] + bottom[x + side];
      // Example at level 2: 16 pixels of 100 sum to 1600. If the entries wrapped, box may be 1600
      // - 65536 = -63936; shifted by 4 that is -3996, whose low byte is again 100.
      out[x] = static_cast<uint8_t>(box >> shift);
    }
    // The last side - 1 columns have no whole box to their right and read as 0. At level 0 this
    // clears nothing.
    std::memset(out + width - side + 1, 0, static_cast<size_t>(side - 1));
  }
}

}  // namespace portiva::face_detect

using portiva::face_detect::IntegralInput;
using portiva::face_detect::SquareAccumulation;

// Full pixel values; scratch rows are needed behind sum only.
void iqfIntegralImage_8u16u_32s_C1R_SPARSE_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum, int32_t sumStep,
                                              uint32_t* sqsum, int32_t sqStep, int32_t width, int32_t height) {
  portiva::face_detect::IntegralBody(src, srcStep, sum, sumStep, sqsum, sqStep, width, height, IntegralInput::kPixel,
                                     SquareAccumulation::kFromRowAbove);
}

// Full pixel values, with 64-bit column totals: sqsum, when given, needs its two scratch rows as
// well as sum.
void iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(const uint8_t* src, int32_t srcStep, uint16_t* sum, int32_t sumStep,
                                                   uint32_t* sqsum, int32_t sqStep, int32_t width, int32_t height) {
  portiva::face_detect::IntegralBody(src, srcStep, sum, sumStep, sqsum, sqStep, width, height, IntegralInput::kPixel,
                                     SquareAccumulation::kColumnSums64);
}

// Halved pixels, so a box sum is that of pixel >> 1; scratch rows behind sum only.
void iqfIntegralImage_8u16u_32s_C1R_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum, int32_t sumStep,
                                       uint32_t* sqsum, int32_t sqStep, int32_t width, int32_t height) {
  portiva::face_detect::IntegralBody(src, srcStep, sum, sumStep, sqsum, sqStep, width, height,
                                     IntegralInput::kHalvedPixel, SquareAccumulation::kFromRowAbove);
}

// Halved pixels and 64-bit column totals, with scratch rows behind both buffers.
void iqfIntegralImage_8u16u_32s_C1R_FD(const uint8_t* src, int32_t srcStep, uint16_t* sum, int32_t sumStep,
                                       uint32_t* sqsum, int32_t sqStep, int32_t width, int32_t height) {
  portiva::face_detect::IntegralBody(src, srcStep, sum, sumStep, sqsum, sqStep, width, height,
                                     IntegralInput::kHalvedPixel, SquareAccumulation::kColumnSums64);
}

void fpqf_ComputeimgpyramidbasedonIntegral(qfImage* destination, const qfImage* integral, int32_t width, int32_t height,
                                           int32_t level, int32_t x0, int32_t y0) {
  // The same offset (x0, y0) applies to integral and destination, as integral entry (x0, y0) is
  // the corner above and left of pixel (x0, y0). widthStep is in bytes, hence the halving for
  // 16-bit entries. width and height are those of the region, not of the image.
  const auto* entries = static_cast<const uint16_t*>(static_cast<const void*>(integral->data)) +
                        static_cast<ptrdiff_t>(y0) * (integral->widthStep / 2) + x0;
  uint8_t* out = destination->data + static_cast<ptrdiff_t>(y0) * destination->widthStep + x0;
  portiva::face_detect::LevelImage(out, destination->widthStep, entries, integral->widthStep, width, height, level);
}

// Tells a matrix from an image by the first four bytes. A matrix comes back as the caller's own
// pointer with header untouched; an image is described in header, so callers must use the returned
// pointer. Anything else gives null.
qfMat* fpqf_qfGetMat(const void* array, qfMat* header, int32_t* coi) {
  using namespace portiva::face_detect;
  if (coi != nullptr) *coi = 0;
  // A header is required even when the array turns out to be a matrix.
  if (array == nullptr || header == nullptr) return nullptr;
  int32_t first = 0;
  std::memcpy(&first, array, sizeof(first));
  if ((first & static_cast<int32_t>(0xFFFF0000u)) == kMatMagic) {
    // A matrix already; the caller's array is returned as it is.
    auto* mat = static_cast<qfMat*>(const_cast<void*>(array));
    return mat->data != nullptr ? mat : nullptr;
  }
  if (first != kImageHeaderSize) return nullptr;
  const auto* image = static_cast<const qfImage*>(array);
  const int32_t element = ElementCodeOfDepth(image->depth);
  if (image->data == nullptr || element == 255 || image->width < 1 || image->height < 1 || image->channels < 1 ||
      image->channels > 4) {
    return nullptr;
  }
  const int32_t typeCode = element + 8 * (image->channels - 1);
  // A single row is given step 0, which readers must take as "no step" and not as a row length.
  const int32_t rowBytes = image->height == 1 ? 0 : ElementBytes(typeCode) * image->width;
  int32_t step = rowBytes;
  bool continuous = true;
  // These two values count as no step given, and the rows are taken as packed. Any other step must
  // cover a full row.
  if (image->widthStep != 0 && image->widthStep != 0x7FFFFFFF) {
    if (image->widthStep < rowBytes) return nullptr;
    step = image->height == 1 ? 0 : image->widthStep;
    // Continuous means no padding between rows: a one-channel 8-bit image 10 wide is continuous at
    // step 10, not at 12.
    continuous = step == rowBytes;
  }
  header->type = kMatMagic | (continuous ? kMatContinuous : 0) | typeCode;
  header->step = step;
  header->reference = 0;
  // The pixels are shared, not copied, so the header is good only as long as the image's buffer.
  header->data = image->data;
  header->rows = image->height;
  header->cols = image->width;
  return header;
}

namespace portiva::face_detect {
namespace {

// kSmallRect refuses 64-bit squared sums; otherwise the two run alike.
enum class IntegralCheck { kGeneral, kSmallRect };

// The 32-bit integral, and the squared sums in 32 or (type code 6) 64 bits.
void StandardIntegral(const void* srcArray, void* sumArray, void* sqsumArray, IntegralCheck check) {
  // Local headers that serve only arguments given as images; the pointers below may refer to them
  // or to the caller's matrices.
  qfMat srcHeader{};
  qfMat sumHeader{};
  qfMat sqHeader{};
  const qfMat* src = fpqf_qfGetMat(srcArray, &srcHeader, nullptr);
  const qfMat* sum = fpqf_qfGetMat(sumArray, &sumHeader, nullptr);
  const qfMat* sq = sqsumArray != nullptr ? fpqf_qfGetMat(sqsumArray, &sqHeader, nullptr) : nullptr;
  if (src == nullptr || sum == nullptr || MatTypeCode(*src) != 0) return;
  // Only 32-bit integer sums are written; a 64-bit float sum matrix, which the type rule lets through, gets
  // nothing rather than integers in its bytes.
  if (MatTypeCode(*sum) != 3) return;
  if (sum->rows != src->rows + 1 || sum->cols != src->cols + 1) return;
  const bool wide = sq != nullptr && MatTypeCode(*sq) == 6;
  if (sq != nullptr && (sq->rows != src->rows + 1 || sq->cols != src->cols + 1)) return;
  if (sq != nullptr && !wide && MatTypeCode(*sq) != 3) return;
  // The last check: all of them come before the first write, so a refused call leaves the outputs
  // unchanged.
  if (check == IntegralCheck::kSmallRect && wide) return;
  // Step 0, as a one-row image gets, falls back to the packed row length.
  const auto rowOf = [](const qfMat& m, int32_t row, int32_t elementBytes) {
    const ptrdiff_t step = m.step != 0 ? m.step : static_cast<ptrdiff_t>(m.cols) * elementBytes;
    return m.data + row * step;
  };
  const int32_t width = src->cols;
  // Row y + 1 is built from row y, so row 0 must be zero before the loop starts. No scratch rows
  // are needed here.
  std::memset(rowOf(*sum, 0, 4), 0, static_cast<size_t>(width + 1) * 4);
  if (sq != nullptr) std::memset(rowOf(*sq, 0, wide ? 8 : 4), 0, static_cast<size_t>(width + 1) * (wide ? 8 : 4));
  for (int32_t y = 0; y < src->rows; ++y) {
    const uint8_t* pixels = rowOf(*src, y, 1);
    auto* sumRow = static_cast<uint32_t*>(static_cast<void*>(rowOf(*sum, y + 1, 4)));
    const auto* sumAbove = static_cast<const uint32_t*>(static_cast<const void*>(rowOf(*sum, y, 4)));
    sumRow[0] = 0;
    uint32_t rowSum = 0;
    uint32_t rowSquares = 0;
    for (int32_t x = 0; x < width; ++x) {
      rowSum += pixels[x];
      sumRow[x + 1] = sumAbove[x + 1] + rowSum;
    }
    if (sq == nullptr) continue;
    if (wide) {
      auto* sqRow = static_cast<uint64_t*>(static_cast<void*>(rowOf(*sq, y + 1, 8)));
      const auto* sqAbove = static_cast<const uint64_t*>(static_cast<const void*>(rowOf(*sq, y, 8)));
      sqRow[0] = 0;
      for (int32_t x = 0; x < width; ++x) {
        rowSquares += static_cast<uint32_t>(pixels[x]) * pixels[x];
        sqRow[x + 1] = sqAbove[x + 1] + rowSquares;
      }
    } else {
      auto* sqRow = static_cast<uint32_t*>(static_cast<void*>(rowOf(*sq, y + 1, 4)));
      const auto* sqAbove = static_cast<const uint32_t*>(static_cast<const void*>(rowOf(*sq, y, 4)));
      sqRow[0] = 0;
      for (int32_t x = 0; x < width; ++x) {
        rowSquares += static_cast<uint32_t>(pixels[x]) * pixels[x];
        sqRow[x + 1] = sqAbove[x + 1] + rowSquares;
      }
    }
  }
}

}  // namespace
}  // namespace portiva::face_detect

// Accepts squared sums in 32 or 64 bits, or a null sqsum for the plain sums alone.
void fpqf_qfIntegral(const void* src, void* sum, void* sqsum) {
  portiva::face_detect::StandardIntegral(src, sum, sqsum, portiva::face_detect::IntegralCheck::kGeneral);
}

// Same sums, but with a 64-bit sqsum nothing is written, not even sum.
void fpqf_qfIntegral_smallrect(const void* src, void* sum, void* sqsum) {
  portiva::face_detect::StandardIntegral(src, sum, sqsum, portiva::face_detect::IntegralCheck::kSmallRect);
}
