// Pixel readers of the tracking engine's frame layouts, and the window zoom written once over a luma reader.
//
// RGB: 0x101 (R5G6B5) and 0x105 (B5G6R5): one little-endian 16-bit word, R (or B) in bits 11..15, G in 5..10, the
// third in 0..4; 0x201 (B8G8R8): bytes B, G, R; 0x204 (R8G8B8): bytes R, G, B; 0x302 (B8G8R8A8): bytes B, G, R, A.
// Luma (117 B + 601 G + 306 R) >> 10; chroma from luma U = ((B - Y) 578 + 131072) >> 10,
// V = ((R - Y) 730 + 131072) >> 10. YUV: the luma byte of pixel x in its row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "face_detect/image/window_placement.h"

namespace portiva::face_detect {

struct Rgb {
  int32_t r, g, b;
};

constexpr int32_t LumaOf(Rgb c) { return (117 * c.b + 601 * c.g + 306 * c.r) >> 10; }
constexpr uint8_t ChromaU(Rgb c, int32_t y) { return static_cast<uint8_t>(((c.b - y) * 578 + 131072) >> 10); }
constexpr uint8_t ChromaV(Rgb c, int32_t y) { return static_cast<uint8_t>(((c.r - y) * 730 + 131072) >> 10); }

struct R5G6B5Pixels {
  static constexpr int32_t kBytes = 2;
  static Rgb At(const uint8_t* row, int32_t x) {
    uint16_t w = 0;
    std::memcpy(&w, row + 2 * static_cast<ptrdiff_t>(x), sizeof(w));
    return {(w >> 8) & 248, (w >> 3) & 252, (w << 3) & 255};
  }
};
struct B5G6R5Pixels {
  static constexpr int32_t kBytes = 2;
  static Rgb At(const uint8_t* row, int32_t x) {
    uint16_t w = 0;
    std::memcpy(&w, row + 2 * static_cast<ptrdiff_t>(x), sizeof(w));
    return {(w << 3) & 255, (w >> 3) & 252, (w >> 8) & 248};
  }
};
struct B8G8R8Pixels {
  static constexpr int32_t kBytes = 3;
  static Rgb At(const uint8_t* row, int32_t x) {
    const uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x);
    return {p[2], p[1], p[0]};
  }
};
struct R8G8B8Pixels {
  static constexpr int32_t kBytes = 3;
  static Rgb At(const uint8_t* row, int32_t x) {
    const uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x);
    return {p[0], p[1], p[2]};
  }
};
struct B8G8R8A8Pixels {
  static constexpr int32_t kBytes = 4;
  static Rgb At(const uint8_t* row, int32_t x) {
    const uint8_t* p = row + 4 * static_cast<ptrdiff_t>(x);
    return {p[2], p[1], p[0]};
  }
};

// The luma reader of an RGB layout.
template <class Pixels>
struct RgbLuma {
  static uint8_t At(const uint8_t* row, int32_t x) { return static_cast<uint8_t>(LumaOf(Pixels::At(row, x))); }
};

// Luma readers of the YUV layouts: planar and semi-planar plane 0, YUYV, UYVY (and its grey form), inverted UYVY.
struct PlaneLuma {
  static uint8_t At(const uint8_t* row, int32_t x) { return row[x]; }
};
struct YuyvLuma {
  static uint8_t At(const uint8_t* row, int32_t x) { return row[2 * static_cast<ptrdiff_t>(x)]; }
};
struct UyvyLuma {
  static uint8_t At(const uint8_t* row, int32_t x) { return row[2 * static_cast<ptrdiff_t>(x) + 1]; }
};
struct InvertedUyvyLuma {
  static uint8_t At(const uint8_t* row, int32_t x) {
    return static_cast<uint8_t>(255 - row[2 * static_cast<ptrdiff_t>(x) + 1]);
  }
};

constexpr int32_t NearestSample(int32_t i, int32_t step) { return (512 + i * step) >> 10; }

// Luma of a view at Q10 step: output (x, y) reads input pixel (ox + ((512 + x step) >> 10), oy + ((512 + y step)
// >> 10)) through the layout's luma reader.
template <class Luma>
void ZoomLumaPlane(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t ox, int32_t oy,
                   int32_t step, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(oy + NearestSample(y, step)) * srcPitch;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    for (int32_t x = 0; x < width; ++x) out[x] = Luma::At(row, ox + NearestSample(x, step));
  }
}

// Packed 4:2:2 frames: where U and V lie in a macro-pixel, whether every byte is inverted, and which output rows
// carry chroma. Luma comes through the layout's luma reader.
struct PackedChroma {
  int32_t uOffset;
  int32_t vOffset;
  bool inverted;
  bool fromPixel;     // YUYV: chroma from the macro-pixel under pixel (512 + 2k s) >> 10
  int32_t rowParity;  // chroma on the output rows of this parity (1: odd rows), into chroma row r >> 1
};

// Luma of every output row; on the chroma rows also chroma sample k of both planes from a macro-pixel of the row.
template <class Luma>
void ZoomPacked(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t srcPitch, int32_t step, int32_t lumaPitch,
                const uint8_t* src, int32_t width, int32_t height, int32_t chromaPitch, const PackedChroma& p) {
  ZoomLumaPlane<Luma>(dstY, lumaPitch, src, srcPitch, 0, 0, step, width, height);
  const auto read = [&p](uint8_t b) { return static_cast<uint8_t>(p.inverted ? 255 - b : b); };
  for (int32_t r = p.rowParity; r < height; r += 2) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(NearestSample(r, step)) * srcPitch;
    uint8_t* u = dstU + static_cast<ptrdiff_t>(r >> 1) * chromaPitch;
    uint8_t* v = dstV + static_cast<ptrdiff_t>(r >> 1) * chromaPitch;
    for (int32_t k = 0; k < width / 2; ++k) {
      const int32_t m = p.fromPixel ? NearestSample(2 * k, step) >> 1 : NearestSample(k, step);
      u[k] = read(row[4 * static_cast<ptrdiff_t>(m) + p.uOffset]);
      v[k] = read(row[4 * static_cast<ptrdiff_t>(m) + p.vOffset]);
    }
  }
}

// How RGB chroma is formed: from the pixel's luma, or by the direct coefficients of the 0x105 frame conversion.
enum class RgbChroma { kFromLuma, kDirect };

// Where a view's RGB chroma goes: chromaWidth samples per chroma row, one chroma row for each output row of the
// given parity (1: odd rows, 0: even rows) among `rows` output rows.
struct RgbChromaPlanes {
  uint8_t* u;
  uint8_t* v;
  int32_t pitch;
  int32_t chromaWidth;
  int32_t rows;
  int32_t rowParity;
  RgbChroma rule;
};

// RGB chroma of a view: chroma sample k of a chroma row comes from the second pixel of output pair k.
template <class Pixels>
void ZoomRgbChroma(const RgbChromaPlanes& p, const uint8_t* src, int32_t srcPitch, int32_t ox, int32_t oy,
                   int32_t step) {
  for (int32_t y = p.rowParity; y < p.rows; y += 2) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(oy + NearestSample(y, step)) * srcPitch;
    uint8_t* u = p.u + static_cast<ptrdiff_t>(y >> 1) * p.pitch;
    uint8_t* v = p.v + static_cast<ptrdiff_t>(y >> 1) * p.pitch;
    for (int32_t k = 0; k < p.chromaWidth; ++k) {
      const Rgb c = Pixels::At(row, ox + NearestSample(2 * k + 1, step));
      if (p.rule == RgbChroma::kDirect) {
        u[k] = static_cast<uint8_t>((512 * c.b - 338 * c.g - 172 * c.r + 131072) >> 10);
        v[k] = static_cast<uint8_t>((512 * c.r - 428 * c.g - 82 * c.b + 131072) >> 10);
      } else {
        const int32_t luma = LumaOf(c);
        u[k] = ChromaU(c, luma);
        v[k] = ChromaV(c, luma);
      }
    }
  }
}

// An RGB frame into luma and chroma planes from its origin: luma of every pixel, chroma of the rows of the given
// parity (1: odd rows, 0: even rows) from the second pixel of each output pair.
template <class Pixels>
void ZoomRgbPlanes(uint8_t* y, uint8_t* u, uint8_t* v, int32_t uvPitch, int32_t srcPitch, int32_t step, int32_t yPitch,
                   const uint8_t* src, int32_t width, int32_t height, int32_t rowParity, RgbChroma rule) {
  if (height < 1 || width < 1) return;
  ZoomLumaPlane<RgbLuma<Pixels>>(y, yPitch, src, srcPitch, 0, 0, step, width, height);
  ZoomRgbChroma<Pixels>({u, v, uvPitch, width / 2, height, rowParity, rule}, src, srcPitch, 0, 0, step);
}

// Cuts a window of dstWidth x dstHeight pixels centred on (cx, cy) of the source at `scale` source pixels per
// window pixel. Rows and columns whose samples would leave the source are not written (the left margin in steps of
// four); the caller clears the window first. Samples are also clamped to the source, which the margins alone do
// not guarantee at large zooms. A scale PlaceWindow refuses writes nothing.
template <class Luma>
void NearestWindowZoom(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t srcWidth,
                       int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, float scale, int32_t cx, int32_t cy) {
  WindowPlacement w{};
  if (!PlaceWindow(scale, cx, cy, dstWidth, dstHeight, srcWidth, srcHeight, kNearestWindowMargin, &w)) return;
  for (int32_t j = w.firstRow; j < w.endRow; ++j) {
    const int32_t sy = ClampToSource(w.y0 + ((512 + j * w.step) >> 10), srcHeight);
    const uint8_t* row = src + static_cast<ptrdiff_t>(sy) * srcPitch;
    uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstPitch;
    for (int32_t i = w.firstColumn; i < w.endColumn; ++i) {
      out[i] = Luma::At(row, ClampToSource(w.x0 + ((512 + i * w.step) >> 10), srcWidth));
    }
  }
}

}  // namespace portiva::face_detect
