// Plane arithmetic of the kit: detail differences and sums, gains, tone, thresholds, gray resize, integral images
// and the box smoothing through a 32-bit integral image.
#include <algorithm>
#include <bit>

#include "core/exact_divisor.h"
#include "core/row_copy.h"
#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/box_smoothing.h"
#include "retouch_kit/kit_result.h"

namespace {

using namespace portiva::retouch_kit;

constexpr uint32_t kU8 = 0x10;
constexpr uint32_t kS8 = 0x110;

int8_t SatS8(int32_t v) { return static_cast<int8_t>(std::clamp(v, -128, 127)); }

template <class T>
T* RowOf(T* base, int32_t pitch, int32_t y) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<ptrdiff_t>(y) * pitch);
}

// Entries 1 .. width of one integral row: the row above plus the running sum of `in`. Four samples are summed ahead
// of the running total at a time, so that their four adds to it do not wait one on another; sums wrap, so neither
// that order nor adding the row above in the same pass changes a bit.
template <bool kSquares, class Sample, class Sum>
void IntegralRow(const Sample* in, const Sum* above, Sum* row, int32_t width) {
  const auto value = [in](int32_t j) -> uint32_t {
    const auto v = static_cast<int32_t>(in[j]);  // NOLINT(bugprone-signed-char-misuse): signed samples
    return static_cast<uint32_t>(kSquares ? v * v : v);
  };
  uint32_t running = 0;
  int32_t j = 0;
  for (; j + 4 <= width; j += 4) {
    const uint32_t s0 = value(j);
    const uint32_t s1 = s0 + value(j + 1);
    const uint32_t s2 = s1 + value(j + 2);
    const uint32_t s3 = s2 + value(j + 3);
    row[j + 1] = static_cast<Sum>(running + s0 + above[j + 1]);
    row[j + 2] = static_cast<Sum>(running + s1 + above[j + 2]);
    row[j + 3] = static_cast<Sum>(running + s2 + above[j + 3]);
    row[j + 4] = static_cast<Sum>(running + s3 + above[j + 4]);
    running += s3;
  }
  for (; j < width; ++j) {
    running += value(j);
    row[j + 1] = static_cast<Sum>(running + above[j + 1]);
  }
}

template <class Sample, class Sum>
void Integral(const Sample* src, int32_t src_pitch, Sum* sum, uint32_t* square, int32_t pitch, int32_t width,
              int32_t height) {
  // Row 0 is zero; a height of 0 writes nothing else.
  std::fill(sum, sum + pitch, Sum{0});
  if (square != nullptr) std::fill(square, square + pitch, 0u);
  for (int32_t r = 1; r <= height; ++r) {
    const Sample* in = RowOf(src, src_pitch, r - 1);
    Sum* row = sum + static_cast<ptrdiff_t>(r) * pitch;
    row[0] = 0;
    IntegralRow<false>(in, row - pitch, row, width);
    if (square == nullptr) continue;
    uint32_t* square_row = square + static_cast<ptrdiff_t>(r) * pitch;
    square_row[0] = 0;
    IntegralRow<true>(in, square_row - pitch, square_row, width);
  }
}

// Unsigned (0x10) or signed (0x110) samples; any other type writes nothing.
template <class Sum>
void IntegralOfType(const void* src, int32_t src_pitch, uint32_t type, Sum* sum, uint32_t* square, int32_t pitch,
                    int32_t width, int32_t height) {
  if (src == nullptr || sum == nullptr) return;
  if (type == kU8) {
    Integral(static_cast<const uint8_t*>(src), src_pitch, sum, square, pitch, width, height);
  } else if (type == kS8) {
    Integral(static_cast<const int8_t*>(src), src_pitch, sum, square, pitch, width, height);
  }
}

}  // namespace

extern "C" {

void MR31ImgSubtract_U8_U8_I8_ARM(const uint8_t* pA, int32_t i32APitch, const uint8_t* pB, int32_t i32BPitch,
                                  int8_t* pOut, int32_t i32OutPitch, int32_t i32Width, int32_t i32Height) {
  for (int32_t y = 0; y < i32Height; ++y) {
    const uint8_t* a = RowOf(pA, i32APitch, y);
    const uint8_t* b = RowOf(pB, i32BPitch, y);
    int8_t* out = RowOf(pOut, i32OutPitch, y);
    for (int32_t x = 0; x < i32Width; ++x) out[x] = SatS8(a[x] - b[x]);
  }
}

void MR31ImgAdd_U8_I8_U8_ARM(const uint8_t* pA, int32_t i32APitch, const int8_t* pB, int32_t i32BPitch, uint8_t* pOut,
                             int32_t i32OutPitch, int32_t i32Width, int32_t i32Height) {
  for (int32_t y = 0; y < i32Height; ++y) {
    const uint8_t* a = RowOf(pA, i32APitch, y);
    const int8_t* b = RowOf(pB, i32BPitch, y);
    uint8_t* out = RowOf(pOut, i32OutPitch, y);
    for (int32_t x = 0; x < i32Width; ++x) out[x] = portiva::core::ClampToByte(a[x] + b[x]);
  }
}

int32_t MR31ImgSubtract(const uint8_t* pA, int32_t i32APitch, uint32_t u32AType, const uint8_t* pB, int32_t i32BPitch,
                        uint32_t u32BType, uint8_t* pOut, int32_t i32OutPitch, uint32_t u32OutType, int32_t i32Width,
                        int32_t i32Height) {
  if (u32AType != u32BType || (u32AType & 0xFF0u) != kU8 || (u32OutType & 0xFF0u) != kS8) return kUnknownSampleType;
  MR31ImgSubtract_U8_U8_I8_ARM(pA, i32APitch, pB, i32BPitch, reinterpret_cast<int8_t*>(pOut), i32OutPitch, i32Width,
                               i32Height);
  return kOk;
}

int32_t MR31ImgAdd(const uint8_t* pA, int32_t i32APitch, uint32_t u32AType, const int8_t* pB, int32_t i32BPitch,
                   uint32_t u32BType, uint8_t* pOut, int32_t i32OutPitch, uint32_t u32OutType, int32_t i32Width,
                   int32_t i32Height) {
  if (u32OutType != u32AType || (u32AType & 0xFF0u) != kU8 || (u32BType & 0xFF0u) != kS8) return kUnknownSampleType;
  MR31ImgAdd_U8_I8_U8_ARM(pA, i32APitch, pB, i32BPitch, pOut, i32OutPitch, i32Width, i32Height);
  return kOk;
}

void MR31ImgMultiConst_I8_ARM(const int8_t* pSrc, int32_t i32SrcPitch, int8_t* pDst, int32_t i32DstPitch,
                              int32_t i32Width, int32_t i32Height, int32_t i32Gain) {
  for (int32_t y = 0; y < i32Height; ++y) {
    const int8_t* in = RowOf(pSrc, i32SrcPitch, y);
    int8_t* out = RowOf(pDst, i32DstPitch, y);
    for (int32_t x = 0; x < i32Width; ++x) out[x] = SatS8((i32Gain * in[x] + 128) >> 8);
  }
}

int32_t MR31ImgMulti(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst, int32_t i32DstPitch,
                     uint32_t u32DstType, int32_t i32Width, int32_t i32Height, int32_t i32Gain) {
  if (u32SrcType != u32DstType || (u32SrcType != kU8 && u32SrcType != kS8)) return kUnknownSampleType;
  if (i32Gain == 256) {  // the samples stand as they are: a separate destination gets them
    if (i32Width > 0) {
      portiva::core::CopyRows(pDst, i32DstPitch, pSrc, i32SrcPitch, static_cast<size_t>(i32Width), i32Height);
    }
    return kOk;
  }
  if (u32SrcType == kS8) {
    MR31ImgMultiConst_I8_ARM(static_cast<const int8_t*>(pSrc), i32SrcPitch, static_cast<int8_t*>(pDst), i32DstPitch,
                             i32Width, i32Height, i32Gain);
    return kOk;
  }
  for (int32_t y = 0; y < i32Height; ++y) {
    const uint8_t* in = RowOf(static_cast<const uint8_t*>(pSrc), i32SrcPitch, y);
    uint8_t* out = RowOf(static_cast<uint8_t*>(pDst), i32DstPitch, y);
    for (int32_t x = 0; x < i32Width; ++x) out[x] = portiva::core::ClampToByte((i32Gain * in[x] + 128) >> 8);
  }
  return kOk;
}

int32_t MR31ImgMulti_ByMask(const int8_t* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, int8_t* pDst,
                            int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height,
                            const uint8_t* pMask, int32_t i32MaskPitch, int32_t i32MaskShift, int32_t i32Gain) {
  return portiva::retouch_kit::ImgMultiByMask(pSrc, i32SrcPitch, u32SrcType, pDst, i32DstPitch, u32DstType, i32Width,
                                              i32Height, pMask, i32MaskPitch, i32MaskShift, i32Gain,
                                              portiva::retouch_kit::KernelForm::kVector);
}

int32_t MR31ImgTune(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst, int32_t i32DstPitch,
                    uint32_t u32DstType, int32_t i32Width, int32_t i32Height, int32_t i32Offset, int32_t i32Gain) {
  if (u32SrcType == u32DstType && i32Offset == 0 && i32Gain == 256) {
    if (i32Width > 0) {
      portiva::core::CopyRows(pDst, i32DstPitch, pSrc, i32SrcPitch,
                              static_cast<size_t>(i32Width) * static_cast<size_t>(SampleBytes(u32SrcType)), i32Height);
    }
    return kOk;
  }
  if (u32SrcType != u32DstType || (u32SrcType != kU8 && u32SrcType != kS8)) return kUnknownSampleType;
  for (int32_t y = 0; y < i32Height; ++y) {
    for (int32_t x = 0; x < i32Width; ++x) {
      if (u32SrcType == kU8) {
        const uint8_t v = RowOf(static_cast<const uint8_t*>(pSrc), i32SrcPitch, y)[x];
        RowOf(static_cast<uint8_t*>(pDst), i32DstPitch, y)[x] =
            portiva::core::ClampToByte(((v + i32Offset) * i32Gain) >> 8);
      } else {
        const int8_t v = RowOf(static_cast<const int8_t*>(pSrc), i32SrcPitch, y)[x];
        RowOf(static_cast<int8_t*>(pDst), i32DstPitch, y)[x] = SatS8(((v + i32Offset) * i32Gain) >> 8);
      }
    }
  }
  return kOk;
}

int32_t MR31ImgThresh(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width,
                      int32_t i32Height, int32_t i32Threshold, int32_t i32Mode) {
  for (int32_t y = 0; y < i32Height; ++y) {
    const uint8_t* in = RowOf(pSrc, i32SrcPitch, y);
    uint8_t* out = RowOf(pDst, i32DstPitch, y);
    for (int32_t x = 0; x < i32Width; ++x) {
      const uint8_t v = in[x];
      const bool above = v > i32Threshold;
      switch (i32Mode) {
        case 1:
          out[x] = above ? 0 : 255;
          break;
        case 2:
          out[x] = above ? v : 0;
          break;
        case 3:
          out[x] = above ? 0 : v;
          break;
        case 4:
          out[x] = above ? 255 : v;
          break;
        case 5:
          out[x] = above ? v : 255;
          break;
        default:
          out[x] = above ? 255 : 0;
          break;
      }
    }
  }
  return kOk;
}

void GrayResize(const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight, uint8_t* pDst,
                int32_t i32DstPitch, int32_t i32DstWidth, int32_t i32DstHeight, int32_t i32Mode) {
  const int32_t sw = i32SrcWidth, sh = i32SrcHeight, dw = i32DstWidth, dh = i32DstHeight;
  if (pSrc == nullptr || pDst == nullptr || sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
  if (sw == dw && sh == dh) {
    portiva::core::CopyRows(pDst, i32DstPitch, pSrc, i32SrcPitch, static_cast<size_t>(sw), sh);
    return;
  }
  const auto p = [&](int64_t y, int64_t x) { return int64_t{RowOf(pSrc, i32SrcPitch, static_cast<int32_t>(y))[x]}; };
  const bool reduction = sw >= dw && sh >= dh;
  if (i32Mode == 0) {
    const int64_t step = (int64_t{sw} * 256 + dw / 2) / dw;
    for (int32_t dy = 0; dy < dh; ++dy) {
      const int64_t sy = int64_t{dy} * sh / dh;
      uint8_t* out = RowOf(pDst, i32DstPitch, dy);
      for (int32_t dx = 0; dx < dw; ++dx) {
        const int64_t sx = std::min<int64_t>((128 + dx * step) >> 8, sw - 1);  // never past the row
        out[dx] = static_cast<uint8_t>(p(sy, sx));
      }
    }
    return;
  }
  if (i32Mode == 1) {
    const int64_t step_y = int64_t{sh} * 256 / dh;
    const int64_t step_x = int64_t{sw} * 256 / dw;
    for (int32_t dy = 0; dy < dh; ++dy) {
      const int64_t sy = reduction ? int64_t{dy} * sh * 256 / dh : dy * step_y;
      const int64_t iy = sy >> 8, fy = sy & 255;
      const int64_t iy1 = std::min<int64_t>(iy + 1, sh - 1);
      uint8_t* out = RowOf(pDst, i32DstPitch, dy);
      for (int32_t dx = 0; dx < dw; ++dx) {
        const int64_t sx = reduction ? int64_t{dx} * sw * 256 / dw : dx * step_x;
        const int64_t ix = sx >> 8, fx = sx & 255;
        const int64_t ix1 = std::min<int64_t>(ix + 1, sw - 1);
        if (!reduction && (iy1 == iy || ix1 == ix)) {
          out[dx] = static_cast<uint8_t>(p(iy, ix));
          continue;
        }
        // A neighbour beyond the last row or column has weight 0 and is not read.
        const int64_t wx1 = ix1 == ix ? 0 : fx, wy1 = iy1 == iy ? 0 : fy;
        const int64_t sum = (256 - fx) * (256 - fy) * p(iy, ix) + wx1 * (256 - fy) * p(iy, ix1) +
                            (256 - fx) * wy1 * p(iy1, ix) + wx1 * wy1 * p(iy1, ix1);
        out[dx] = static_cast<uint8_t>(reduction ? sum / 65536 : sum >> 16);
      }
    }
    return;
  }
  if (i32Mode == 2 && reduction) {
    for (int32_t dy = 0; dy < dh; ++dy) {
      const int64_t y0 = int64_t{dy} * sh / dh;
      const int64_t y1 = std::min<int64_t>(int64_t{dy + 1} * sh / dh, sh);
      uint8_t* out = RowOf(pDst, i32DstPitch, dy);
      for (int32_t dx = 0; dx < dw; ++dx) {
        const int64_t x0 = int64_t{dx} * sw / dw;
        const int64_t x1 = std::min<int64_t>(int64_t{dx + 1} * sw / dw, sw);
        int64_t maximum = 0;
        for (int64_t y = y0; y < y1; ++y) {
          for (int64_t x = x0; x < x1; ++x) maximum = std::max(maximum, p(y, x));
        }
        out[dx] = static_cast<uint8_t>((p((y0 + y1) / 2, (x0 + x1) / 2) + maximum) >> 1);
      }
    }
  }
}

void MR31Integral(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, uint16_t* pSum, uint32_t* pSqSum,
                  int32_t i32Pitch, int32_t i32Width, int32_t i32Height) {
  IntegralOfType(pSrc, i32SrcPitch, u32SrcType, pSum, pSqSum, i32Pitch, i32Width, i32Height);
}

void MR31Integral_UINT32(const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, uint32_t* pSum, uint32_t* pSqSum,
                         int32_t i32Pitch, int32_t i32Width, int32_t i32Height) {
  IntegralOfType(pSrc, i32SrcPitch, u32SrcType, pSum, pSqSum, i32Pitch, i32Width, i32Height);
}

int32_t MR31SmoothBlock(hMemMgr hMem, const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst,
                        int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height,
                        int32_t i32Kernel) {
  return portiva::retouch_kit::SmoothBlock(hMem, pSrc, i32SrcPitch, u32SrcType, pDst, i32DstPitch, u32DstType, i32Width,
                                           i32Height, i32Kernel, portiva::retouch_kit::KernelForm::kVector);
}

}  // extern "C"

namespace portiva::retouch_kit {
namespace {

// The box means of one image through its 32-bit integral image; `Pixel` defines every byte.
struct BoxSmoothing {
  const uint32_t* sums;
  int32_t pitch, w, h;
  int32_t kk, half;
  int32_t shift0, log2k;
  bool power_of_two, signed_target, unsigned_source;

  int64_t Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {  // [x0, x1) x [y0, y1) on the image
    const uint32_t* top = sums + static_cast<ptrdiff_t>(y0) * pitch;
    const uint32_t* bottom = sums + static_cast<ptrdiff_t>(y1) * pitch;
    return static_cast<int64_t>(static_cast<int32_t>(bottom[x1] - bottom[x0] - top[x1] + top[x0]));
  }

  // The inner part is rows half .. half + h - kk - 1 and the like columns. The last row and column whose box still
  // lies inside (half + h - kk) are border pixels: their clipped box is the whole box, and its mean is rounded
  // where the inner shift of a power-of-two kernel would truncate.
  bool InnerRow(int32_t y) const { return y >= half && y < half + h - kk; }
  bool InnerColumn(int32_t x) const { return x >= half && x < half + w - kk; }

  // Pixel (x, y), or false where the signed form writes nothing.
  bool Pixel(int32_t x, int32_t y, uint8_t* out) const {
    const bool inner = InnerRow(y) && InnerColumn(x);
    if (inner) {
      const int64_t s = Box(x - half, y - half, x - half + kk, y - half + kk);
      int64_t mean = 0;
      if (power_of_two && !signed_target) {
        mean = s >> (shift0 + 2 * log2k);
      } else {
        const int64_t d = (int64_t{kk} * kk) << std::max(shift0, 0);
        mean = s >= 0 ? (s + d / 2) / d : -((-s + d / 2) / d);
      }
      *out = signed_target ? static_cast<uint8_t>(SatS8(static_cast<int32_t>(mean)))
                           : portiva::core::ClampToByte(static_cast<int32_t>(mean));
      return true;
    }
    if (signed_target) return false;  // the signed form writes only the inner pixels
    const int32_t x0 = std::max(x - half, 0), x1 = std::min(x - half + kk, w);
    const int32_t y0 = std::max(y - half, 0), y1 = std::min(y - half + kk, h);
    const int64_t area = int64_t{x1 - x0} * (y1 - y0);
    *out = portiva::core::ClampToByte(static_cast<int32_t>((Box(x0, y0, x1, y1) + area / 2) / area));
    return true;
  }

  void PlainSpan(int32_t y, int32_t from, int32_t to, uint8_t* out) const {
    for (int32_t x = from; x < to; ++x) {
      uint8_t value = 0;
      if (Pixel(x, y, &value)) out[x] = value;
    }
  }

  // Pixel's bytes for the pixels [from, to) of row y outside the inner part, unsigned target. The sum of a window of
  // bytes is the window's own, at most 256 x 255 below 2^31 for the windows of up to 256 pixels, whatever the
  // integral's wrapping: such a window's rounded mean takes its quotient from a divisor table instead of a 64-bit
  // division per pixel (a call to the library routine on ARMv7). Larger windows and signed samples take Pixel.
  void BorderSpan(int32_t y, int32_t from, int32_t to, uint8_t* out) const {
    if (!unsigned_source) return PlainSpan(y, from, to, out);
    // Locals, since a byte written through `out` could otherwise be this record, read again after every write.
    const int32_t y0 = std::max(y - half, 0), y1 = std::min(y - half + kk, h);
    const auto rows = static_cast<uint32_t>(y1 - y0);
    const uint32_t* top = sums + static_cast<ptrdiff_t>(y0) * pitch;
    const uint32_t* bottom = sums + static_cast<ptrdiff_t>(y1) * pitch;
    const int32_t reach = half, size = kk, width = w;
    // The widest window of the row decides whether the table serves the span whole.
    if (rows * static_cast<uint32_t>(std::min(size, width)) >= portiva::core::kWindowDivisors.size()) {
      return PlainSpan(y, from, to, out);
    }
    for (int32_t x = from; x < to; ++x) {
      const int32_t x0 = std::max(x - reach, 0), x1 = std::min(x - reach + size, width);
      const uint32_t area = static_cast<uint32_t>(x1 - x0) * rows;
      // A rounded mean of bytes is at most 255: no clamp.
      const uint32_t sum = bottom[x1] - bottom[x0] - top[x1] + top[x0] + area / 2;
      out[x] = static_cast<uint8_t>(portiva::core::kWindowDivisors[area].Divide(sum));
    }
  }
};

// The inner pixels of a row with a power-of-two kernel, unsigned: a loop the compiler turns into vector code. A
// 32-bit box sum shifted right matches the 64-bit shift of its sign extension for shifts below 32. The means of
// bytes shifted by at least their window's size lie in 0..255 already (kBytes), and take no clamp.
template <bool kBytes>
void ShiftedBoxMeans(const uint32_t* top, const uint32_t* bottom, int32_t kk, int32_t shift, uint8_t* __restrict out,
                     int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const auto s = static_cast<int32_t>(bottom[i + kk] - bottom[i] - top[i + kk] + top[i]);
    out[i] = kBytes ? static_cast<uint8_t>(s >> shift) : static_cast<uint8_t>(std::clamp(s >> shift, 0, 255));
  }
}

void SmoothRow(const BoxSmoothing& b, int32_t y, uint8_t* out, KernelForm form) {
  const int32_t shift = b.shift0 + 2 * b.log2k;
  const bool vector = form == KernelForm::kVector && b.power_of_two && !b.signed_target && shift >= 0 && shift < 32;
  if (!vector) return b.PlainSpan(y, 0, b.w, out);
  if (!b.InnerRow(y)) return b.BorderSpan(y, 0, b.w, out);
  const int32_t inner = b.w - b.kk;
  b.BorderSpan(y, 0, b.half, out);
  const uint32_t* top = b.sums + static_cast<ptrdiff_t>(y - b.half) * b.pitch;
  const uint32_t* bottom = top + static_cast<ptrdiff_t>(b.kk) * b.pitch;
  if (b.unsigned_source && b.shift0 >= 0) {
    ShiftedBoxMeans<true>(top, bottom, b.kk, shift, out + b.half, inner);
  } else {
    ShiftedBoxMeans<false>(top, bottom, b.kk, shift, out + b.half, inner);
  }
  b.BorderSpan(y, b.half + inner, b.w, out);
}

}  // namespace

int32_t SmoothBlock(hMemMgr hMem, const void* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, void* pDst,
                    int32_t i32DstPitch, uint32_t u32DstType, int32_t i32Width, int32_t i32Height, int32_t i32Kernel,
                    KernelForm form) {
  const auto k = static_cast<uint32_t>(i32Kernel);
  if (k == 0 || k >= static_cast<uint32_t>(i32Width) || k >= static_cast<uint32_t>(i32Height)) return kOk;
  if ((u32DstType & 0xFF0u) != kU8 && (u32DstType & 0xFF0u) != kS8) return kUnknownSampleType;
  const int32_t w = i32Width, h = i32Height, pitch = w + 1;
  auto sums = portiva::Pooled<uint32_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(pitch) * (h + 1));
  if (!sums) return kOutOfMemory;
  MR31Integral_UINT32(pSrc, i32SrcPitch, u32SrcType & 0xFF0u, sums.get(), nullptr, pitch, w, h);
  const auto value_bits = [](uint32_t type) {
    return 8 * SampleBytes(type) - static_cast<int32_t>((type >> 12) & 0xF);
  };
  const auto kk = static_cast<int32_t>(k);
  const BoxSmoothing smoothing{sums.get(),
                               pitch,
                               w,
                               h,
                               kk,
                               kk / 2,
                               value_bits(u32SrcType) - value_bits(u32DstType),
                               std::countr_zero(k),
                               std::has_single_bit(k),
                               (u32DstType & 0xFF0u) == kS8,
                               (u32SrcType & 0xFF0u) == kU8};
  for (int32_t y = 0; y < h; ++y) SmoothRow(smoothing, y, RowOf(static_cast<uint8_t*>(pDst), i32DstPitch, y), form);
  return kOk;
}

namespace {

// One masked gain step: the sample pulled toward gain * v / 256 by m / 256.
int8_t MaskedGain(int32_t v, int32_t m, int32_t gain) {
  const int32_t g = (gain * v + 128) >> 8;
  return SatS8((m * g + (256 - m) * v + 128) >> 8);
}

// The mask byte of sample x of a row: a coarser mask (shift > 0) repeats its bytes, a finer one (shift < 0) is
// sampled every 2^-shift bytes, and a shift of 32 or more either way reads its first byte alone.
uint8_t MaskAt(const uint8_t* mask, int32_t pitch, int32_t shift, int32_t x, int32_t y) {
  if (shift >= 32 || shift <= -32) return mask[0];
  if (shift >= 0) return RowOf(mask, pitch, y >> shift)[x >> shift];
  const int32_t t = -shift;
  return RowOf(mask, pitch, y << t)[x << t];
}

void MultiplyRowPlain(const int8_t* in, int8_t* out, const uint8_t* mask, int32_t pitch, int32_t shift, int32_t y,
                      int32_t width, int32_t gain, bool in_place) {
  for (int32_t x = 0; x < width; ++x) {
    const int32_t m = MaskAt(mask, pitch, shift, x, y);
    if (m == 0) continue;
    const auto v = static_cast<int32_t>(in[x]);  // NOLINT(bugprone-signed-char-misuse): detail samples
    if (gain == 256) {
      if (!in_place) out[x] = in[x];  // gain 256 keeps the samples: copy them where the mask is set
      continue;
    }
    out[x] = MaskedGain(v, m, gain);
  }
}

// A run of samples whose mask bytes lie in `weights`: loops the compiler vectorises, writing back the old byte
// where the mask is 0, which is the byte the plain form leaves.
constexpr int32_t kRun = 256;
void MultiplyRunInPlace(int8_t* samples, const uint8_t* weights, int32_t count, int32_t gain) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = samples[i];  // NOLINT(bugprone-signed-char-misuse): detail samples
    const int8_t changed = MaskedGain(v, weights[i], gain);
    samples[i] = weights[i] != 0 ? changed : samples[i];
  }
}
void MultiplyRun(const int8_t* __restrict in, int8_t* __restrict out, const uint8_t* weights, int32_t count,
                 int32_t gain) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = in[i];  // NOLINT(bugprone-signed-char-misuse): detail samples
    const int8_t changed = MaskedGain(v, weights[i], gain);
    out[i] = weights[i] != 0 ? changed : out[i];
  }
}

// The mask bytes of samples x0 .. x0 + count - 1 of row y, as MaskAt gives them, with the shift's case decided once.
void SpreadMask(const uint8_t* mask, int32_t pitch, int32_t shift, int32_t x0, int32_t y, int32_t count,
                uint8_t* weights) {
  if (shift >= 32 || shift <= -32) {
    std::fill(weights, weights + count, mask[0]);
  } else if (shift >= 0) {
    const uint8_t* row = RowOf(mask, pitch, y >> shift);
    for (int32_t i = 0; i < count; ++i) weights[i] = row[(x0 + i) >> shift];
  } else {
    const int32_t t = -shift;
    const uint8_t* row = RowOf(mask, pitch, y << t);
    for (int32_t i = 0; i < count; ++i) weights[i] = row[(x0 + i) << t];
  }
}

void MultiplyRowVector(const int8_t* in, int8_t* out, const uint8_t* mask, int32_t pitch, int32_t shift, int32_t y,
                       int32_t width, int32_t gain, bool in_place) {
  uint8_t weights[kRun];
  for (int32_t x0 = 0; x0 < width; x0 += kRun) {
    const int32_t count = std::min(kRun, width - x0);
    SpreadMask(mask, pitch, shift, x0, y, count, weights);
    if (in_place) {
      MultiplyRunInPlace(out + x0, weights, count, gain);
    } else {
      MultiplyRun(in + x0, out + x0, weights, count, gain);
    }
  }
}

}  // namespace

int32_t ImgMultiByMask(const int8_t* pSrc, int32_t i32SrcPitch, uint32_t u32SrcType, int8_t* pDst, int32_t i32DstPitch,
                       uint32_t u32DstType, int32_t i32Width, int32_t i32Height, const uint8_t* pMask,
                       int32_t i32MaskPitch, int32_t i32MaskShift, int32_t i32Gain, KernelForm form) {
  if (u32SrcType != u32DstType || u32SrcType != kS8) return kUnknownSampleType;
  // Past 3 x 2^22 either way every changed sample other than 0 is already saturated, even at mask 1, so a host's
  // wilder gain is held there: the products stay within 32 bits and the bytes are those of exact arithmetic.
  constexpr int32_t kGainLimit = 3 << 22;
  i32Gain = std::clamp(i32Gain, -kGainLimit, kGainLimit);
  const bool in_place = pSrc == pDst;
  // Gain 256 only copies where the mask is set; it keeps the plain form.
  const bool vector = form == KernelForm::kVector && i32Gain != 256;
  for (int32_t y = 0; y < i32Height; ++y) {
    const int8_t* in = RowOf(pSrc, i32SrcPitch, y);
    int8_t* out = RowOf(pDst, i32DstPitch, y);
    if (vector) {
      MultiplyRowVector(in, out, pMask, i32MaskPitch, i32MaskShift, y, i32Width, i32Gain, in_place);
    } else {
      MultiplyRowPlain(in, out, pMask, i32MaskPitch, i32MaskShift, y, i32Width, i32Gain, in_place);
    }
  }
  return kOk;
}

}  // namespace portiva::retouch_kit
