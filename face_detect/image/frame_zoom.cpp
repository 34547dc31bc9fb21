// Frame sampling kernels.
#include "face_detect/image/frame_zoom.h"

#include <cstddef>
#include <cstdint>

#include "face_detect/tracking/frame_pixels.h"
#include "portiva/face_detect.h"
#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {

void BilinearZoom(uint8_t* destination, int32_t destinationPitch, const uint8_t* source, int32_t sourcePitch,
                  int32_t step, int32_t width, int32_t height) {
  const int32_t start = (step >> 1) - 512;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t py = start + y * step;
    const int32_t fy = py & 1023;
    const uint8_t* top = source + static_cast<ptrdiff_t>(py >> 10) * sourcePitch;
    const uint8_t* bottom = fy != 0 ? top + sourcePitch : top;
    uint8_t* out = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t px = start + x * step;
      const int32_t b = px >> 10;
      const int32_t fx = px & 1023;
      const int32_t right = fx != 0 ? 1 : 0;
      const int32_t t = fx * (top[b + right] - top[b]) + 1024 * top[b];
      const int32_t u = fx * (bottom[b + right] - bottom[b]) + 1024 * bottom[b];
      out[x] = static_cast<uint8_t>((fy * (u - t) + 1024 * t) >> 20);
    }
  }
}

}  // namespace portiva::face_detect

void ZoomYUV420Y_bilinear(uint8_t* destination, int32_t sourcePitch, int32_t step, int32_t destinationPitch,
                          const uint8_t* source, int32_t width, int32_t height) {
  portiva::face_detect::BilinearZoom(destination, destinationPitch, source, sourcePitch, step, width, height);
}

// ---- The exported frame sampling kernels ----------------------------------------------------------------------

namespace portiva::face_detect {
namespace {

constexpr int32_t Near(int32_t i, int32_t step) { return (512 + i * step) >> 10; }
constexpr int32_t NearChroma(int32_t i, int32_t chromaStep) { return (512 + i * chromaStep) >> 11; }

// The skin-range test of the _WithSkin kernels (threshold 0) and of the grey-UYVY mask (threshold -8225).
constexpr bool SkinSample(int32_t u, int32_t v, int32_t threshold) {
  return 1816 * (u - 128) <= 1437 * (v - 128) && 1437 * (v - 128) + 587 * (u - 128) >= threshold;
}

void LumaZoom(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src, int32_t width,
              int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(Near(y, step)) * srcPitch;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    for (int32_t x = 0; x < width; ++x) out[x] = row[Near(x, step)];
  }
}

// Which chroma row of the source an output row reads.
enum class ChromaRows { k420, kInterleaved422, kPlanar422 };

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

// U and V of one output chroma plane pair from an interleaved plane (uFirst: U, V pairs) or two planes; mask bytes
// below 2 whose sample fails the skin test with threshold 0 become 0 when a mask is given.
struct ChromaZoom {
  uint8_t* dstU;
  uint8_t* dstV;
  int32_t chromaStep;
  int32_t dstPitch;
  const uint8_t* srcU;  // the interleaved plane, or plane U
  const uint8_t* srcV;  // null for an interleaved plane
  bool uFirst;
  int32_t srcPitch;
  int32_t width;
  int32_t height;
  ChromaRows rows;
  uint8_t* mask = nullptr;
  int32_t maskPitch = 0;
};

void ZoomChroma(const ChromaZoom& z) {
  for (int32_t y = 0; y < z.height; ++y) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(ChromaRow(y, z.chromaStep, z.rows)) * z.srcPitch;
    uint8_t* u = z.dstU + static_cast<ptrdiff_t>(y) * z.dstPitch;
    uint8_t* v = z.dstV + static_cast<ptrdiff_t>(y) * z.dstPitch;
    uint8_t* mask = z.mask != nullptr ? z.mask + static_cast<ptrdiff_t>(y) * z.maskPitch : nullptr;
    for (int32_t x = 0; x < z.width; ++x) {
      const int32_t c = NearChroma(x, z.chromaStep);
      if (z.srcV == nullptr) {
        const uint8_t* pair = z.srcU + row + 2 * static_cast<ptrdiff_t>(c);
        u[x] = z.uFirst ? pair[0] : pair[1];
        v[x] = z.uFirst ? pair[1] : pair[0];
      } else {
        u[x] = z.srcU[row + c];
        v[x] = z.srcV[row + c];
      }
      if (mask != nullptr && mask[x] < 2 && !SkinSample(u[x], v[x], 0)) mask[x] = 0;
    }
  }
}

// Packed 4:2:2 frames: which bytes of a macro-pixel are luma and chroma, and whether every byte is inverted.
struct PackedLayout {
  int32_t lumaOffset;  // of the first pixel of a macro-pixel
  int32_t uOffset;
  int32_t vOffset;
  bool inverted;
  bool chromaFromPixel;  // YUYV: chroma from the macro-pixel under pixel (512 + 2k s) >> 10
};

void ZoomPacked(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step, int32_t lumaPitch,
                const uint8_t* src, int32_t width, int32_t height, int32_t chromaPitch, const PackedLayout& p) {
  const auto read = [&p](uint8_t b) { return static_cast<uint8_t>(p.inverted ? 255 - b : b); };
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(Near(r, step)) * srcPitch;
    uint8_t* y = dstY + static_cast<ptrdiff_t>(r) * lumaPitch;
    for (int32_t x = 0; x < width; ++x) y[x] = read(row[2 * static_cast<ptrdiff_t>(Near(x, step)) + p.lumaOffset]);
    if ((r & 1) == 0) continue;
    uint8_t* u = dstU + static_cast<ptrdiff_t>(r >> 1) * chromaPitch;
    uint8_t* v = dstV + static_cast<ptrdiff_t>(r >> 1) * chromaPitch;
    for (int32_t k = 0; k < width / 2; ++k) {
      const int32_t m = p.chromaFromPixel ? Near(2 * k, step) >> 1 : Near(k, step);
      u[k] = read(row[4 * static_cast<ptrdiff_t>(m) + p.uOffset]);
      v[k] = read(row[4 * static_cast<ptrdiff_t>(m) + p.vOffset]);
    }
  }
}

// RGB frames: luma of every pixel; on chroma rows U and V from the second pixel of each pair.
template <class Pixels>
void ZoomRgb(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t chromaPitch, int32_t srcPitch, int32_t step,
             int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height, int32_t chromaParity) {
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(Near(r, step)) * srcPitch;
    uint8_t* y = dstY + static_cast<ptrdiff_t>(r) * lumaPitch;
    for (int32_t x = 0; x < width; ++x) y[x] = static_cast<uint8_t>(LumaOf(Pixels::At(row, Near(x, step))));
    if ((r & 1) != chromaParity) continue;
    uint8_t* u = dstU + static_cast<ptrdiff_t>(r >> 1) * chromaPitch;
    uint8_t* v = dstV + static_cast<ptrdiff_t>(r >> 1) * chromaPitch;
    for (int32_t k = 0; k < width / 2; ++k) {
      const Rgb c = Pixels::At(row, Near(2 * k + 1, step));
      const int32_t luma = LumaOf(c);
      // Floor division by 1024 of the signed products.
      u[k] = static_cast<uint8_t>(128 + ((578 * (c.b - luma)) >> 10));
      v[k] = static_cast<uint8_t>(128 + ((730 * (c.r - luma)) >> 10));
    }
  }
}

}  // namespace
}  // namespace portiva::face_detect

using namespace portiva::face_detect;

#define PORTIVA_LUMA_ZOOM(name)                                                                                \
  void name(uint8_t* dst, int32_t srcPitch, int32_t step, int32_t dstPitch, const uint8_t* src, int32_t width, \
            int32_t height) {                                                                                  \
    LumaZoom(dst, srcPitch, step, dstPitch, src, width, height);                                               \
  }
PORTIVA_LUMA_ZOOM(ZoomLPYIUV420Y)
PORTIVA_LUMA_ZOOM(ZoomLPYIUV422Y)
PORTIVA_LUMA_ZOOM(ZoomLPYUV420Y)
PORTIVA_LUMA_ZOOM(ZoomYUV420Y)
PORTIVA_LUMA_ZOOM(ZoomYUV422HY)
#undef PORTIVA_LUMA_ZOOM

void ZoomLPYIUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                     int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, src, nullptr, true, srcPitch, width, height, ChromaRows::k420});
}
void ZoomLPYUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                    int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, src, nullptr, false, srcPitch, width, height, ChromaRows::k420});
}
void ZoomLPYIUV422UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* src,
                     int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma(
      {dstU, dstV, chromaStep, dstPitch, src, nullptr, true, srcPitch, width, height, ChromaRows::kInterleaved422});
}
void ZoomYUV420UV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* srcU,
                  const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, srcU, srcV, true, srcPitch, width, height, ChromaRows::k420});
}
void ZoomYUV422HUV(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, int32_t dstPitch, const uint8_t* srcU,
                   const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, srcU, srcV, true, srcPitch, width, height, ChromaRows::kPlanar422});
}

void ZoomLPYIUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* src,
                              int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch, int32_t maskPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, src, nullptr, true, srcPitch, width, height, ChromaRows::k420, mask,
              maskPitch});
}
void ZoomLPYUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* src,
                             int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch, int32_t maskPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, src, nullptr, false, srcPitch, width, height, ChromaRows::k420, mask,
              maskPitch});
}
void ZoomLPYIUV422UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* src,
                              int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch, int32_t maskPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, src, nullptr, true, srcPitch, width, height,
              ChromaRows::kInterleaved422, mask, maskPitch});
}
void ZoomYUV420UV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* srcU,
                           const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch,
                           int32_t maskPitch) {
  ZoomChroma(
      {dstU, dstV, chromaStep, dstPitch, srcU, srcV, true, srcPitch, width, height, ChromaRows::k420, mask, maskPitch});
}
void ZoomYUV422HUV_WithSkin(uint8_t* dstU, uint8_t* dstV, int32_t chromaStep, uint8_t* mask, const uint8_t* srcU,
                            const uint8_t* srcV, int32_t width, int32_t height, int32_t srcPitch, int32_t dstPitch,
                            int32_t maskPitch) {
  ZoomChroma({dstU, dstV, chromaStep, dstPitch, srcU, srcV, true, srcPitch, width, height, ChromaRows::kPlanar422, mask,
              maskPitch});
}

#define PORTIVA_PACKED_ZOOM(name, layout)                                                                          \
  void name(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step, int32_t lumaPitch,        \
            const uint8_t* src, int32_t width, int32_t height, int32_t chromaPitch) {                              \
    ZoomPacked(dstY, dstU, dstV, srcPitch, step, lumaPitch, src, width, height, chromaPitch, PackedLayout layout); \
  }
PORTIVA_PACKED_ZOOM(ZoomYUV_UYV422, ({1, 0, 2, false, false}))
PORTIVA_PACKED_ZOOM(ZoomYUV_MONOUYV422, ({1, 0, 2, false, false}))
PORTIVA_PACKED_ZOOM(ZoomYUV_NEGUYV422, ({1, 0, 2, true, false}))
PORTIVA_PACKED_ZOOM(ZoomYUV_YUV422, ({0, 1, 3, false, true}))
#undef PORTIVA_PACKED_ZOOM

void ZoomR5G6B5_YUV(uint8_t* dstY, int32_t srcPitch, int32_t step, int32_t lumaPitch, int32_t chromaPitch,
                    const uint8_t* src, int32_t width, int32_t height, uint8_t* dstU, uint8_t* dstV) {
  ZoomRgb<R5G6B5Pixels>(dstY, dstU, dstV, chromaPitch, srcPitch, step, lumaPitch, src, width, height, 0);
}

void ZoomYUV_R8G8B8(uint8_t* dstY, qfImage* u, qfImage* v, int32_t srcPitch, int32_t step, int32_t lumaPitch,
                    const uint8_t* src, int32_t width, int32_t height) {
  ZoomRgb<R8G8B8Pixels>(dstY, u->data, v->data, u->widthStep, srcPitch, step, lumaPitch, src, width, height, 1);
}

void ZoomYUV_R8G8B8_still(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t chromaPitch, int32_t srcPitch,
                          int32_t step, int32_t lumaPitch, const uint8_t* src, int32_t width, int32_t height) {
  ZoomRgb<R8G8B8Pixels>(dstY, dstU, dstV, chromaPitch, srcPitch, step, lumaPitch, src, width, height, 1);
}

void CreateImageMask_MONOUYV422(const int32_t* uPitch, const uint8_t* u, const int32_t* vPitch, const uint8_t* v,
                                qfImage* mask) {
  const int32_t tested = mask->width & ~3;
  for (int32_t y = 0; y < mask->height; ++y) {
    uint8_t* row = mask->data + static_cast<ptrdiff_t>(y) * mask->widthStep;
    const uint8_t* uRow = u + static_cast<ptrdiff_t>(y) * *uPitch;
    const uint8_t* vRow = v + static_cast<ptrdiff_t>(y) * *vPitch;
    for (int32_t x = 0; x < tested; ++x) {
      if (row[x] < 2 && !SkinSample(uRow[x], vRow[x], -8225)) row[x] = 0;
    }
    for (int32_t x = tested; x < mask->width; ++x) row[x] = 0;
  }
}

#define PORTIVA_WINDOW_ZOOM(name, reader)                                                                              \
  void name(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, \
            int32_t winWidth, int32_t winHeight, float scale, int32_t cx, int32_t cy) {                                \
    NearestWindowZoom<reader>(dst, dstPitch, src, srcPitch, srcWidth, srcHeight, winWidth, winHeight, scale, cx, cy);  \
  }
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
  NearestWindowZoom<PlaneLuma>(dst, dstPitch, frame->plane[0], srcPitch, srcWidth, srcHeight, winWidth, winHeight,
                               scale, cx, cy);
}

void ZoomYUV420Y_bilinear_rect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t srcWidth,
                               int32_t srcHeight, int32_t winWidth, int32_t winHeight, float scale, int32_t cx,
                               int32_t cy) {
  // The tracking engine's window crop follows the same rules as the still detector's verification crop.
  ZoomFDYUV420Y_bilinear_rect(dst, dstPitch, src, srcPitch, srcWidth, srcHeight, winWidth, winHeight, scale, cx, cy);
}
