// Still-image preparation kernels.
#include "face_detect/image/still_zoom.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/yuv_layout.h"
#include "face_detect/image/skin_range.h"
#include "face_detect/image/window_placement.h"
#include "portiva/face_detect_kernels.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

// A Q16 sample position cut into an index and a 16-bit fraction, clamped to a row or column of `size` samples:
// before 0 it takes the first sample, at or past size - 1 the last. Positions are 64-bit: a photograph 32,768
// pixels or more on a side puts them past 2^31.
struct Tap {
  int32_t index;
  int32_t fraction;
};

Tap TapAt(int64_t position, int32_t size) {
  if (position < 0 || size < 2) return {0, 0};
  const int64_t index = position >> 16;
  if (index >= size - 1) return {size - 2, 0x10000};
  return {static_cast<int32_t>(index), static_cast<int32_t>(position & 0xFFFF)};
}

// Position of sample `index` of a row or column that starts at `start` and advances by `step`.
int64_t PositionOf(int32_t start, int32_t index, int64_t step) { return start + index * step; }

// a and b are bytes or blends of bytes and the fraction at most 2^16, so every term fits 32 bits and the sum is never
// negative.
int32_t Lerp(int32_t a, int32_t b, int32_t fraction) { return ((a << 16) + fraction * (b - a)) >> 16; }

// Bilinear sample of a plane whose sample x of a row lies at byte at(x) of the row.
// A tap of fraction 0 takes its first sample alone (the blend would give it exactly): a chroma plane of one row or
// one column, as a photograph two or three pixels on a side has, holds no second.
template <class ByteOf>
int32_t Sample(const uint8_t* plane, int32_t pitch, ByteOf at, Tap tx, Tap ty) {
  const auto across = [&](const uint8_t* row) {
    const int32_t first = row[at(tx.index)];
    return tx.fraction == 0 ? first : Lerp(first, row[at(tx.index + 1)], tx.fraction);
  };
  const uint8_t* top = plane + static_cast<ptrdiff_t>(ty.index) * pitch;
  const int32_t a = across(top);
  return ty.fraction == 0 ? a : Lerp(a, across(top + pitch), ty.fraction);
}

// The same for samples `stride` bytes apart, the first `offset` bytes into the row.
int32_t Sample(const uint8_t* plane, int32_t pitch, int32_t stride, int32_t offset, Tap tx, Tap ty) {
  return Sample(
      plane, pitch, [stride, offset](int32_t x) { return x * stride + offset; }, tx, ty);
}

// A sample column's tap is the same on every row, so the taps are worked out once for each run of up to kTapRun
// columns and `body`(row, first column, taps, count) then samples that run of every row.
constexpr int32_t kTapRun = 256;

template <class TapOf, class Body>
void ByColumnRuns(int32_t width, int32_t height, TapOf tapOf, Body body) {
  Tap taps[kTapRun];
  for (int32_t first = 0; first < width; first += kTapRun) {
    const int32_t count = std::min(kTapRun, width - first);
    for (int32_t i = 0; i < count; ++i) taps[i] = tapOf(first + i);
    for (int32_t j = 0; j < height; ++j) body(j, first, taps, count);
  }
}

// One chroma layout of the separate skin pass: where U and V of chroma sample x lie, and how rows and columns of
// the chroma planes follow the mask's.
struct ChromaLayout {
  int32_t stride;   // bytes from one chroma sample to the next
  int32_t uOffset;  // within a sample
  int32_t vOffset;
  bool twoPlanes;
  int32_t rowStepFactor;         // 2 where chroma has the luma's height
  bool halfColumns;              // I422H: the column position advances by half the step and its index is doubled
  int32_t columnStepFactor = 1;  // 2 where chroma has the luma's width
};

void SkinPass(const StillSource& source, const ChromaLayout& layout, uint8_t* mask, int32_t maskPitch,
              int32_t maskWidth, int32_t maskHeight, int32_t step) {
  if (mask == nullptr) return;
  const int32_t start = (step >> 1) - 32768;
  const int32_t chromaWidth = layout.columnStepFactor == 2 ? source.width : source.width / 2;
  const int32_t chromaHeight = layout.rowStepFactor == 2 ? source.height : source.height / 2;
  const int64_t columnStep = layout.halfColumns ? step / 2 : static_cast<int64_t>(step) * layout.columnStepFactor;
  const auto columnTap = [&](int32_t i) {
    Tap tx = TapAt(PositionOf(start, i, columnStep), chromaWidth);
    // Doubling the index of the half-step position lands on the even chroma column under the mask pixel.
    if (layout.halfColumns) tx.index = std::min(2 * tx.index, std::max(chromaWidth - 2, 0));
    return tx;
  };
  const uint8_t* uPlane = source.chromaU;
  const uint8_t* vPlane = layout.twoPlanes ? source.chromaV : source.chromaU;
  const int32_t vPitch = layout.twoPlanes ? source.chromaVPitch : source.chromaPitch;
  ByColumnRuns(maskWidth, maskHeight, columnTap, [&](int32_t j, int32_t first, const Tap* taps, int32_t count) {
    const Tap ty = TapAt(PositionOf(start, j, static_cast<int64_t>(step) * layout.rowStepFactor), chromaHeight);
    uint8_t* out = mask + static_cast<ptrdiff_t>(j) * maskPitch + first;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t u = Sample(uPlane, source.chromaPitch, layout.stride, layout.uOffset, taps[i], ty);
      const int32_t v = Sample(vPlane, vPitch, layout.stride, layout.vOffset, taps[i], ty);
      if (!SkinRangeOfBytes(u, v)) out[i] = 0;
    }
  });
}

void PlaneLuma(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const StillSource& source,
               int32_t stride, int32_t offset, int32_t step) {
  const int32_t start = (step >> 1) - 32768;
  const auto columnTap = [&](int32_t i) { return TapAt(PositionOf(start, i, step), source.width); };
  ByColumnRuns(dstWidth, dstHeight, columnTap, [&](int32_t j, int32_t first, const Tap* taps, int32_t count) {
    const Tap ty = TapAt(PositionOf(start, j, step), source.height);
    uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstPitch + first;
    for (int32_t i = 0; i < count; ++i) {
      out[i] = static_cast<uint8_t>(Sample(source.luma, source.pitch, stride, offset, taps[i], ty));
    }
  });
}

// Packed pairs (YUYV, and Y1VY0U with the luma of the pair's second pixel first and V before U): luma from the two
// luma bytes of each pair; on even rows every second pixel (counted from the row's end) also tests the chroma of
// the pair under it blended with the next pair's by the luma sample's fraction, with positions clamped a pixel early
// so that the next pair lies inside the row.
void PackedGrayAndSkin(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const StillSource& source,
                       uint8_t* mask, int32_t maskPitch, int32_t step, core::PairOffsets pair) {
  const auto lumaByte = [pair](int32_t x) { return 4 * (x >> 1) + ((x & 1) != 0 ? pair.y1 : pair.y0); };
  const int32_t start = (step >> 1) - 32768;
  const int32_t pairs = source.width / 2;
  for (int32_t j = 0; j < dstHeight; ++j) {
    const bool testRow = mask != nullptr && (j & 1) == 0;
    const Tap ty = TapAt(PositionOf(start, j, step), source.height);
    uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstPitch;
    // The last row of an odd height still takes the test row's positions but has no mask row of its own.
    uint8_t* maskRow = testRow && j / 2 < dstHeight / 2 ? mask + static_cast<ptrdiff_t>(j / 2) * maskPitch : nullptr;
    int32_t tested = 0;
    for (int32_t i = 0; i < dstWidth; ++i) {
      const bool test = testRow && ((dstWidth - i) & 1) == 0;
      const Tap tx = TapAt(PositionOf(start, i, step), test ? source.width - 1 : source.width);
      out[i] = static_cast<uint8_t>(Sample(source.luma, source.pitch, lumaByte, tx, ty));
      if (!test) continue;
      // An odd width ends in a pixel without a whole pair of its own: its chroma is the last whole pair's alone.
      const Tap tc = tx.index / 2 < pairs - 1 ? Tap{tx.index / 2, tx.fraction} : Tap{pairs - 1, 0};
      const int32_t u = Sample(source.luma, source.pitch, 4, pair.u, tc, ty);
      const int32_t v = Sample(source.luma, source.pitch, 4, pair.v, tc, ty);
      if (maskRow != nullptr && tested < maskPitch && !SkinRangeOfBytes(u, v)) maskRow[tested] = 0;
      ++tested;
    }
  }
}

// BGR: bilinear B, G, R, luma by the detector's weights; on even rows every second pixel also sets the skin test of
// its chroma. An odd width or height ends in a pixel or row without a mask byte of its own.
void BgrGrayAndSkin(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const StillSource& source,
                    uint8_t* mask, int32_t maskPitch, int32_t step) {
  const int32_t start = (step >> 1) - 32768;
  const int32_t maskColumns = std::min(maskPitch, dstWidth / 2);
  for (int32_t j = 0; j < dstHeight; ++j) {
    const Tap ty = TapAt(PositionOf(start, j, step), source.height);
    uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstPitch;
    uint8_t* maskRow =
        mask != nullptr && j / 2 < dstHeight / 2 ? mask + static_cast<ptrdiff_t>(j / 2) * maskPitch : nullptr;
    for (int32_t i = 0; i < dstWidth; ++i) {
      const Tap tx = TapAt(PositionOf(start, i, step), source.width);
      const int32_t b = Sample(source.luma, source.pitch, 3, 0, tx, ty);
      const int32_t g = Sample(source.luma, source.pitch, 3, 1, tx, ty);
      const int32_t r = Sample(source.luma, source.pitch, 3, 2, tx, ty);
      const int32_t y = (117 * b + 601 * g + 306 * r) >> 10;
      out[i] = static_cast<uint8_t>(y);
      if (maskRow == nullptr || (j & 1) != 0 || (i & 1) != 0) continue;
      const int32_t u = std::clamp((578 * (b - y) + 0x20000) >> 10, 0, 255);
      const int32_t v = std::clamp((730 * (r - y) + 0x20000) >> 10, 0, 255);
      if (i / 2 < maskColumns && !SkinRangeOfBytes(u, v)) maskRow[i / 2] = 0;
    }
  }
}

}  // namespace

void StillZoomPlane(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, int32_t step) {
  PlaneLuma(dst, dstPitch, dstWidth, dstHeight, StillSource{src, srcPitch, srcWidth, srcHeight, nullptr, nullptr, 0}, 1,
            0, step);
}

int32_t StillStep(double ratio) { return static_cast<int32_t>(static_cast<float>(ratio * 65536) + 0.5f); }

bool IsStillFormat(uint32_t format) {
  switch (format) {
    case QSVL_FMT_I420:
    case QSVL_FMT_I422H:
    case QSVL_FMT_NV12:
    case QSVL_FMT_NV21:
    case QSVL_FMT_LPI422H:
    case QSVL_FMT_YUYV:
    case QSVL_FMT_BGR888:
    case QSVL_FMT_YUV444PLANAR:
    case QSVL_FMT_Y1VY0U:
      return true;
    default:
      return false;
  }
}

bool StillGrayAndSkin(uint32_t format, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                      const StillSource& source, uint8_t* mask, int32_t maskPitch, int32_t step) {
  if (source.width < 2 || source.height < 2) return false;
  const int32_t maskWidth = dstWidth / 2;
  const int32_t maskHeight = dstHeight / 2;
  switch (format) {
    case 0x601:  // I420
      PlaneLuma(dst, dstPitch, dstWidth, dstHeight, source, 1, 0, step);
      SkinPass(source, {1, 0, 0, true, 1, false}, mask, maskPitch, maskWidth, maskHeight, step);
      return true;
    case 0x801:  // NV12
      PlaneLuma(dst, dstPitch, dstWidth, dstHeight, source, 1, 0, step);
      SkinPass(source, {2, 0, 1, false, 1, false}, mask, maskPitch, maskWidth, maskHeight, step);
      return true;
    case 0x802:  // NV21
      PlaneLuma(dst, dstPitch, dstWidth, dstHeight, source, 1, 0, step);
      SkinPass(source, {2, 1, 0, false, 1, false}, mask, maskPitch, maskWidth, maskHeight, step);
      return true;
    case 0x603:  // I422H
      PlaneLuma(dst, dstPitch, dstWidth, dstHeight, source, 1, 0, step);
      SkinPass(source, {1, 0, 0, true, 2, true}, mask, maskPitch, maskWidth, maskHeight, step);
      return true;
    case 0x803:  // LPI422H
      PlaneLuma(dst, dstPitch, dstWidth, dstHeight, source, 1, 0, step);
      SkinPass(source, {2, 0, 1, false, 2, false}, mask, maskPitch, maskWidth, maskHeight, step);
      return true;
    case 0x604:  // YUV444PLANAR
      PlaneLuma(dst, dstPitch, dstWidth, dstHeight, source, 1, 0, step);
      SkinPass(source, {1, 0, 0, true, 2, false, 2}, mask, maskPitch, maskWidth, maskHeight, step);
      return true;
    case 0x501:  // YUYV
      PackedGrayAndSkin(dst, dstPitch, dstWidth, dstHeight, source, mask, maskPitch, step,
                        core::PairOffsetsOf(core::YuvLayout::kYuyv));
      return true;
    case 0x506:  // Y1VY0U
      PackedGrayAndSkin(dst, dstPitch, dstWidth, dstHeight, source, mask, maskPitch, step,
                        core::PairOffsetsOf(core::YuvLayout::kY1vy0u));
      return true;
    case 0x201:  // BGR888
      BgrGrayAndSkin(dst, dstPitch, dstWidth, dstHeight, source, mask, maskPitch, step);
      return true;
    default:
      return false;
  }
}

}  // namespace portiva::face_detect

using portiva::face_detect::StillSource;

namespace {

StillSource PlanarSource(const uint8_t* y, int32_t pitch, int32_t width, int32_t height, const uint8_t* u,
                         const uint8_t* v, int32_t chromaPitch) {
  return {y, pitch, width, height, u, v, chromaPitch, chromaPitch};
}

}  // namespace

void ZoomFDGrayAndSkin_YUV420(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* srcY,
                              int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, qfImage* mask, int32_t step,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t chromaPitch) {
  portiva::face_detect::StillGrayAndSkin(0x601, dst, dstPitch, dstWidth, dstHeight,
                                         PlanarSource(srcY, srcPitch, srcWidth, srcHeight, srcU, srcV, chromaPitch),
                                         mask->data, mask->widthStep, step);
}

void ZoomFDGrayAndSkin_YUV422H(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* srcY,
                               int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, qfImage* mask, int32_t step,
                               const uint8_t* srcU, const uint8_t* srcV, int32_t chromaPitch) {
  portiva::face_detect::StillGrayAndSkin(0x603, dst, dstPitch, dstWidth, dstHeight,
                                         PlanarSource(srcY, srcPitch, srcWidth, srcHeight, srcU, srcV, chromaPitch),
                                         mask->data, mask->widthStep, step);
}

void ZoomFDGrayAndSkin_LPYIUV420(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                 const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                 qfImage* mask, int32_t step, const uint8_t* srcUV, int32_t chromaPitch) {
  portiva::face_detect::StillGrayAndSkin(0x801, dst, dstPitch, dstWidth, dstHeight,
                                         PlanarSource(srcY, srcPitch, srcWidth, srcHeight, srcUV, nullptr, chromaPitch),
                                         mask->data, mask->widthStep, step);
}

void ZoomFDGrayAndSkin_LPYUV420(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                qfImage* mask, int32_t step, const uint8_t* srcVU, int32_t chromaPitch) {
  portiva::face_detect::StillGrayAndSkin(0x802, dst, dstPitch, dstWidth, dstHeight,
                                         PlanarSource(srcY, srcPitch, srcWidth, srcHeight, srcVU, nullptr, chromaPitch),
                                         mask->data, mask->widthStep, step);
}

void ZoomFDGrayAndSkin_LPYIUV422(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                 const uint8_t* srcY, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight,
                                 qfImage* mask, int32_t step, const uint8_t* srcUV, int32_t chromaPitch) {
  portiva::face_detect::StillGrayAndSkin(0x803, dst, dstPitch, dstWidth, dstHeight,
                                         PlanarSource(srcY, srcPitch, srcWidth, srcHeight, srcUV, nullptr, chromaPitch),
                                         mask->data, mask->widthStep, step);
}

void ZoomFDGrayAndSkin_YUV422(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                              int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, uint8_t* mask, int32_t maskPitch,
                              int32_t step) {
  portiva::face_detect::StillGrayAndSkin(0x501, dst, dstPitch, dstWidth, dstHeight,
                                         PlanarSource(src, srcPitch, srcWidth, srcHeight, nullptr, nullptr, 0), mask,
                                         maskPitch, step);
}

void B8G8R8ToYUV420_Bistretch(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                              int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, qfImage* mask, int32_t step) {
  portiva::face_detect::StillGrayAndSkin(0x201, dst, dstPitch, dstWidth, dstHeight,
                                         PlanarSource(src, srcPitch, srcWidth, srcHeight, nullptr, nullptr, 0),
                                         mask->data, mask->widthStep, step);
}

void ZoomFDYUV420Y_bilinear_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t srcWidth,
                                 int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, float ratio, int32_t cx,
                                 int32_t cy) {
  portiva::face_detect::WindowPlacement w{};
  if (!portiva::face_detect::PlaceWindow(ratio, cx, cy, dstWidth, dstHeight, srcWidth, srcHeight,
                                         portiva::face_detect::kBilinearWindowMargin, &w)) {
    return;
  }
  // The skip rules leave samples just outside the source at some centres; they are clamped to its edge.
  using portiva::face_detect::ClampToSource;
  for (int32_t j = w.firstRow; j < w.endRow; ++j) {
    const int64_t py = (w.step >> 1) - 512 + j * w.step;
    // Each of the two rows is clamped on its own: a first row just above the source takes row 0 for both.
    const int32_t a = ClampToSource(w.y0 + (py >> 10), srcHeight);
    const int32_t a1 = ClampToSource(w.y0 + (py >> 10) + 1, srcHeight);
    const auto fy = static_cast<int32_t>(py & 1023);
    const uint8_t* top = src + static_cast<ptrdiff_t>(a) * srcPitch;
    const uint8_t* bottom = src + static_cast<ptrdiff_t>(a1) * srcPitch;
    uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstPitch;
    for (int32_t i = w.firstColumn; i < w.endColumn; ++i) {
      const int64_t px = (w.step >> 1) - 512 + i * w.step;
      const int32_t b = ClampToSource(w.x0 + (px >> 10), srcWidth);
      const int32_t b1 = ClampToSource(w.x0 + (px >> 10) + 1, srcWidth);
      const auto fx = static_cast<int32_t>(px & 1023);
      const int32_t t = top[b] * 1024 + fx * (top[b1] - top[b]);
      const int32_t u = bottom[b] * 1024 + fx * (bottom[b1] - bottom[b]);
      out[i] = static_cast<uint8_t>((t * 1024 + fy * (u - t)) >> 20);
    }
  }
}
