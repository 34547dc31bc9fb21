// Frame sampling kernels.
#include "face_detect/image/frame_zoom.h"

#include <cstddef>
#include <cstdint>

#include "face_detect/image/frame_pixels.h"
#include "face_detect/image/skin_range.h"
#include "portiva/face_detect.h"
#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {

// Each output pixel blends the four source pixels around its mapped position, with positions in
// Q10 (1024 is one source pixel). The function gets no source size and does not clamp, so the
// caller must choose step, width and height so that every sample lies inside the source.
void BilinearZoom(uint8_t* destination, int32_t destinationPitch, const uint8_t* source, int32_t sourcePitch,
                  int32_t step, int32_t width, int32_t height) {
  // Aligns pixel centres: output centre x + 1/2 maps to (x + 1/2) step, less half a source pixel.
  // At step 1024 start is 0 and the zoom is a plain copy; at 2048 it is 512, so output 0 lies
  // midway between source pixels 0 and 1. Below 1024 start is negative and the first sample would
  // fall before the source, so step must be at least 1024.
  const int32_t start = (step >> 1) - 512;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t py = start + y * step;
    const int32_t fy = py & 1023;
    const uint8_t* top = source + static_cast<ptrdiff_t>(py >> 10) * sourcePitch;
    // The next row is touched only when it has weight. A position exactly on the last row
    // therefore does not read beyond the plane; `right` does the same for columns.
    const uint8_t* bottom = fy != 0 ? top + sourcePitch : top;
    uint8_t* out = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t px = start + x * step;
      const int32_t b = px >> 10;
      const int32_t fx = px & 1023;
      const int32_t right = fx != 0 ? 1 : 0;
      // Horizontal blends stay in Q10: pixels 10 and 20 at fx 512 give 512 x 10 + 10240 = 15360,
      // which is 15 x 1024.
      const int32_t t = fx * (top[b + right] - top[b]) + 1024 * top[b];
      const int32_t u = fx * (bottom[b + right] - bottom[b]) + 1024 * bottom[b];
      // The vertical blend brings the value to Q20, at most 255 x 2^20, which fits in 32 bits. The
      // shift truncates: midway between 10 and 11 gives 10.
      out[x] = static_cast<uint8_t>((fy * (u - t) + 1024 * t) >> 20);
    }
  }
}

namespace {

// Source chroma row for output chroma row y; a chromaStep of 2048 is one to one for 4:2:0. The
// 4:2:2 layouts hold chroma on every luma row, so they advance twice as fast, interleaved from the
// even multiple and planar from the odd one. For y = 3 at 2048 the cases give 6 (interleaved), 7
// (planar) and 3 (default).
int32_t ChromaRow(int32_t y, int32_t chromaStep, ChromaRows rows) {
  switch (rows) {
    case ChromaRows::kInterleaved422:
      return (512 + 2 * y * chromaStep) >> 11;
    case ChromaRows::kPlanar422:
      return (512 + (2 * y + 1) * chromaStep) >> 11;
    default:
      return (512 + y * chromaStep) >> 11;
  }
}

// The chroma zoom over one pair reader: read(uRow, vRow, column, u, v) takes the sample of a source column.
template <class Read>
void ZoomChromaRows(const ChromaSource& s, const ChromaTarget& t, int32_t chromaStep, Read read) {
  for (int32_t y = 0; y < t.height; ++y) {
    const auto row = static_cast<ptrdiff_t>(ChromaRow(y, chromaStep, s.rows));
    const uint8_t* uRow = s.u + row * s.uPitch;
    // With interleaved pairs there is no V plane; vRow then just repeats uRow, and the pair reader
    // ignores it.
    const uint8_t* vRow = s.v != nullptr ? s.v + row * s.vPitch : uRow;
    uint8_t* u = t.u + static_cast<ptrdiff_t>(y) * t.pitch;
    uint8_t* v = t.v + static_cast<ptrdiff_t>(y) * t.pitch;
    uint8_t* mask = t.mask != nullptr ? t.mask + static_cast<ptrdiff_t>(y) * t.maskPitch : nullptr;
    for (int32_t x = 0; x < t.width; ++x) {
      // The bias of 512 is a quarter of a chroma sample, so the column moves on once the fraction
      // reaches 3/4. When chromaStep is twice the luma step, this is the chroma sample under luma
      // pixel 2x of the nearest zoom.
      read(uRow, vRow, (512 + x * chromaStep) >> 11, u[x], v[x]);
      // Runs after the read because it tests the zoomed chroma just written, recentred around
      // zero. The mask is only ever cleared: entries of 2 or more are kept untested, and 0 or 1
      // survives only inside the skin range. The caller must therefore fill the mask beforehand,
      // with one entry per output chroma sample.
      if (mask != nullptr && mask[x] < 2 && !SkinRange(u[x] - 128, v[x] - 128, kZoomSkinThreshold)) mask[x] = 0;
    }
  }
}

}  // namespace

// A null source.v is what marks interleaved chroma; with two planes uFirst has no effect.
void ZoomChroma(const ChromaSource& source, const ChromaTarget& target, int32_t chromaStep) {
  if (source.v != nullptr) {
    ZoomChromaRows(source, target, chromaStep,
                   [](const uint8_t* uRow, const uint8_t* vRow, int32_t c, uint8_t& u, uint8_t& v) {
                     u = uRow[c];
                     v = vRow[c];
                   });
    return;
  }
  // Column c is a byte pair, so column 3 occupies bytes 6 and 7; with V first, U is byte 7 and V
  // byte 6.
  const ptrdiff_t uByte = source.uFirst ? 0 : 1;
  ZoomChromaRows(source, target, chromaStep,
                 [uByte](const uint8_t* pairs, const uint8_t*, int32_t c, uint8_t& u, uint8_t& v) {
                   const uint8_t* pair = pairs + 2 * static_cast<ptrdiff_t>(c);
                   u = pair[uByte];
                   v = pair[1 - uByte];
                 });
}

}  // namespace portiva::face_detect

void ZoomYUV420Y_bilinear(uint8_t* destination, int32_t sourcePitch, int32_t step, int32_t destinationPitch,
                          const uint8_t* source, int32_t width, int32_t height) {
  // The exported order puts sourcePitch and step before destinationPitch. All are int32_t, so the
  // compiler would not notice a swap here.
  portiva::face_detect::BilinearZoom(destination, destinationPitch, source, sourcePitch, step, width, height);
}

// ---- The exported frame sampling kernels ----------------------------------------------------------------------

using namespace portiva::face_detect;

#define PORTIVA_LUMA_ZOOM(name)                                                                                \
  void name(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src, int32_t width, \
            int32_t height) {                                                                                  \
    ZoomLumaPlane<PlaneLuma>(dst, dstPitch, src, srcPitch, 0, 0, step, width, height);                         \
  }
// These names share one body, since each reads a luma plane of one byte per pixel. At step 2048
// output pixel 3 reads source pixel (512 + 6144) >> 10 = 6.
PORTIVA_LUMA_ZOOM(ZoomLPYIUV420Y)
PORTIVA_LUMA_ZOOM(ZoomLPYIUV422Y)
PORTIVA_LUMA_ZOOM(ZoomLPYUV420Y)
PORTIVA_LUMA_ZOOM(ZoomYUV420Y)
PORTIVA_LUMA_ZOOM(ZoomYUV422HY)
#undef PORTIVA_LUMA_ZOOM

namespace {

ChromaSource Interleaved(const uint8_t* src, int32_t srcPitch, bool uFirst, ChromaRows rows) {
  // The null V plane selects the pair reader in ZoomChroma; the second pitch is then multiplied by
  // nothing.
  return {src, nullptr, srcPitch, srcPitch, uFirst, rows};
}

// The exported kernels read both planes with one pitch.
ChromaSource TwoPlanes(const uint8_t* srcU, const uint8_t* srcV, int32_t srcPitch, ChromaRows rows) {
  // srcV must not be null, or ZoomChroma would read srcU as interleaved pairs.
  return {srcU, srcV, srcPitch, srcPitch, true, rows};
}

}  // namespace

// In this and the following chroma kernels width and height count output chroma samples, not luma
// pixels.
void ZoomLPYIUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                     int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma(Interleaved(src, srcPitch, true, ChromaRows::k420), {dstU, dstV, dstPitch, width, height}, chromaStep);
}
void ZoomLPYUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                    int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma(Interleaved(src, srcPitch, false, ChromaRows::k420), {dstU, dstV, dstPitch, width, height}, chromaStep);
}
void ZoomLPYIUV422UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                     int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma(Interleaved(src, srcPitch, true, ChromaRows::kInterleaved422), {dstU, dstV, dstPitch, width, height},
             chromaStep);
}
void ZoomYUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* srcU,
                  const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma(TwoPlanes(srcU, srcV, srcPitch, ChromaRows::k420), {dstU, dstV, dstPitch, width, height}, chromaStep);
}
void ZoomYUV422HUV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* srcU,
                   const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma(TwoPlanes(srcU, srcV, srcPitch, ChromaRows::kPlanar422), {dstU, dstV, dstPitch, width, height},
             chromaStep);
}

// The skin variants take srcPitch before dstPitch, the reverse of the plain kernels above. The
// mask is both input and output.
void ZoomLPYIUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* src,
                              int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch, int32_t maskPitch) {
  ZoomChroma(Interleaved(src, srcPitch, true, ChromaRows::k420), {dstU, dstV, dstPitch, width, height, mask, maskPitch},
             chromaStep);
}
void ZoomLPYUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* src,
                             int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch, int32_t maskPitch) {
  ZoomChroma(Interleaved(src, srcPitch, false, ChromaRows::k420),
             {dstU, dstV, dstPitch, width, height, mask, maskPitch}, chromaStep);
}
void ZoomLPYIUV422UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* src,
                              int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch, int32_t maskPitch) {
  ZoomChroma(Interleaved(src, srcPitch, true, ChromaRows::kInterleaved422),
             {dstU, dstV, dstPitch, width, height, mask, maskPitch}, chromaStep);
}
void ZoomYUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* srcU,
                           const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch,
                           int32_t maskPitch) {
  ZoomChroma(TwoPlanes(srcU, srcV, srcPitch, ChromaRows::k420), {dstU, dstV, dstPitch, width, height, mask, maskPitch},
             chromaStep);
}
void ZoomYUV422HUV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* srcU,
                            const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch,
                            int32_t maskPitch) {
  ZoomChroma(TwoPlanes(srcU, srcV, srcPitch, ChromaRows::kPlanar422),
             {dstU, dstV, dstPitch, width, height, mask, maskPitch}, chromaStep);
}

// The chroma argument comes wrapped in parentheses: they keep its commas from splitting the macro
// arguments, and then serve as the parentheses of PackedChroma(...).
#define PORTIVA_PACKED_ZOOM(name, luma, chroma)                                                             \
  void name(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step, int32_t lumaPitch, \
            const uint8_t* src, int32_t width, int32_t height, int32_t chromaPitch) {                       \
    ZoomPacked<luma>(dstY, dstU, dstV, srcPitch, step, lumaPitch, src, width, height, chromaPitch,          \
                     PackedChroma chroma);                                                                  \
  }
// Chroma goes to odd output rows, so height 5 fills two chroma rows, from rows 1 and 3. The UYVY
// forms step over macro-pixels directly, while YUYV finds the macro-pixel under output pixel 2k:
// at step 1536, k = 1 reads macro-pixel 2 in the former and 1 in the latter.
PORTIVA_PACKED_ZOOM(ZoomYUV_UYV422, UyvyLuma, ({0, 2, false, false, 1}))
PORTIVA_PACKED_ZOOM(ZoomYUV_MONOUYV422, UyvyLuma, ({0, 2, false, false, 1}))
PORTIVA_PACKED_ZOOM(ZoomYUV_NEGUYV422, InvertedUyvyLuma, ({0, 2, true, false, 1}))
PORTIVA_PACKED_ZOOM(ZoomYUV_YUV422, YuyvLuma, ({1, 3, false, true, 1}))
#undef PORTIVA_PACKED_ZOOM

void ZoomR5G6B5_YUV(uint8_t* dstY, int32_t srcPitch, int32_t step, int32_t lumaPitch, int32_t chromaPitch,
                    const uint8_t* src, int32_t width, int32_t height, uint8_t* dstU, uint8_t* dstV) {
  // Parity 0 takes chroma from even rows, so an odd height needs the extra chroma row: height 5
  // writes three.
  ZoomRgbPlanes<R5G6B5Pixels>(dstY, dstU, dstV, chromaPitch, srcPitch, step, lumaPitch, src, width, height, 0,
                              RgbChroma::kFromLuma);
}

void ZoomYUV_R8G8B8(uint8_t* dstY, qfImage* u, qfImage* v, int32_t srcPitch, int32_t step, int32_t lumaPitch,
                    const uint8_t* src, int32_t width, int32_t height) {
  // Both chroma planes are written with the pitch of u, so v must have the same widthStep.
  ZoomRgbPlanes<R8G8B8Pixels>(dstY, u->data, v->data, u->widthStep, srcPitch, step, lumaPitch, src, width, height, 1,
                              RgbChroma::kFromLuma);
}

void ZoomYUV_R8G8B8_still(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t chromaPitch, int32_t srcPitch,
                          int32_t step, int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height) {
  ZoomRgbPlanes<R8G8B8Pixels>(dstY, dstU, dstV, chromaPitch, srcPitch, step, lumaPitch, src, width, height, 1,
                              RgbChroma::kFromLuma);
}

void CreateImageMask_MONOUYV422(const int32_t* uPitch, const uint8_t* u, const int32_t* vPitch, const uint8_t* v,
                                qfImage* mask) {
  // Only whole groups of four columns are tested; at width 30 these are columns 0 to 27.
  const int32_t tested = mask->width & ~3;
  for (int32_t y = 0; y < mask->height; ++y) {
    uint8_t* row = mask->data + static_cast<ptrdiff_t>(y) * mask->widthStep;
    const uint8_t* uRow = u + static_cast<ptrdiff_t>(y) * *uPitch;
    const uint8_t* vRow = v + static_cast<ptrdiff_t>(y) * *vPitch;
    for (int32_t x = 0; x < tested; ++x) {
      // Same clearing rule as in ZoomChromaRows, with its own threshold.
      if (row[x] < 2 && !SkinRange(uRow[x] - 128, vRow[x] - 128, kGreyUyvySkinThreshold)) row[x] = 0;
    }
    // Leftover columns are cleared whatever they held, including values of 2 or more that the test
    // above would keep.
    for (int32_t x = tested; x < mask->width; ++x) row[x] = 0;
  }
}

#define PORTIVA_WINDOW_ZOOM(name, reader)                                                                              \
  void name(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, \
            int32_t winWidth, int32_t winHeight, float scale, int32_t cx, int32_t cy) {                                \
    NearestWindowZoom<reader>(dst, dstPitch, src, srcPitch, srcWidth, srcHeight, winWidth, winHeight, scale, cx, cy);  \
  }
// These kernels differ only in the luma reader, so placement, margins and clamping change for all
// of them together in NearestWindowZoom.
PORTIVA_WINDOW_ZOOM(ZoomUYV422Y_NN_rect, UyvyLuma)
PORTIVA_WINDOW_ZOOM(ZoomYUV422Y_NN_rect, YuyvLuma)
PORTIVA_WINDOW_ZOOM(ZoomNEGUYV422Y_NN_rect, InvertedUyvyLuma)
PORTIVA_WINDOW_ZOOM(ZoomR5G6B5Y_NN_rect, RgbLuma<R5G6B5Pixels>)
PORTIVA_WINDOW_ZOOM(ZoomR8G8B8Y_NN_rect, RgbLuma<R8G8B8Pixels>)
PORTIVA_WINDOW_ZOOM(ZoomB5G6R5Y_NN_rect, RgbLuma<B5G6R5Pixels>)
PORTIVA_WINDOW_ZOOM(ZoomB8G8R8A8Y_NN_rect, RgbLuma<B8G8R8A8Pixels>)
PORTIVA_WINDOW_ZOOM(ZoomB8G8R8Y_NN_rect, RgbLuma<B8G8R8Pixels>)
#undef PORTIVA_WINDOW_ZOOM

void ZoomYUV420Y_NN_rect(uint8_t* dst, int32_t dstPitch, const struct __tag_QMFPQF_IMAGE* frame, int32_t srcPitch,
                         int32_t srcWidth, int32_t srcHeight, int32_t winWidth, int32_t winHeight, float scale,
                         int32_t cx, int32_t cy) {
  // Only the frame's first plane is read, and its pitch comes from srcPitch, not from the frame.
  NearestWindowZoom<PlaneLuma>(dst, dstPitch, frame->plane[0], srcPitch, srcWidth, srcHeight, winWidth, winHeight,
                               scale, cx, cy);
}

void ZoomYUV420Y_bilinear_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t srcWidth,
                               int32_t srcHeight, int32_t winWidth, int32_t winHeight, float scale, int32_t cx,
                               int32_t cy) {
  // The tracking engine's window crop follows the same rules as the still detector's verification crop.
  ZoomFDYUV420Y_bilinear_rect(dst, dstPitch, src, srcPitch, srcWidth, srcHeight, winWidth, winHeight, scale, cx, cy);
}
