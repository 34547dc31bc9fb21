// Integer-factor reduction of an interior image, mostly into packed Y, U, V at the skin mask's scale: packed 4:2:2
// sources are box-averaged, planar, semi-planar and RGB sources point-sampled, other layouts read and written
// through the kit's pixel accessors. Averages truncate; no rounding term is added.
#include <cstdint>

#include "core/yuv_layout.h"
#include "portiva/retouch.h"
#include "retouch/mask/reduce_image.h"

namespace portiva::retouch {
namespace {

using core::PairOffsets;
using core::PairOffsetsOf;
using core::YuvLayout;

// Borrowed view of a single-buffer image; pitch is in bytes.
struct Packed {
  const uint8_t* data;
  int32_t pitch;
};

struct Target {
  uint8_t* data;
  int32_t pitch;
  int32_t width;
  int32_t height;
};

// Reads the single-buffer member of the union, so the result is meaningful only for a packed
// destination.
Target TargetOf(const MR31Img& dst) {
  return {dst.u.buffer.pu8Data, dst.u.buffer.i32Pitch, dst.i32Width, dst.i32Height};
}

void WriteYuv(uint8_t* out, uint32_t y, uint32_t u, uint32_t v) {
  out[0] = static_cast<uint8_t>(y);
  out[1] = static_cast<uint8_t>(u);
  out[2] = static_cast<uint8_t>(v);
}

// Y0 U Y1 V into the same layout: each output pair averages the 2 fx pixels of its span over fy rows.
void PairsToPairs(Packed src, Target dst, int32_t fx, int32_t fy) {
  // One divisor serves all four sums: a span of 2 fx pixels holds fx luma samples for each output
  // pixel and fx chroma pairs, over fy rows.
  const int32_t count = fx * fy;
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* rows = src.data + static_cast<intptr_t>(y) * fy * src.pitch;
    uint8_t* out = dst.data + static_cast<intptr_t>(y) * dst.pitch;
    // An odd last column has no partner and is not written.
    for (int32_t k = 0; k < dst.width / 2; ++k) {
      uint32_t y0 = 0;
      uint32_t y1 = 0;
      uint32_t u = 0;
      uint32_t v = 0;
      for (int32_t r = 0; r < fy; ++r) {
        const uint8_t* span = rows + static_cast<intptr_t>(r) * src.pitch + static_cast<intptr_t>(2 * k * fx) * 2;
        for (int32_t p = 0; p < fx; ++p) {
          // Luma sits on even bytes, the first fx pixels going to y0 and the next fx to y1. At fx
          // 2 the span is 8 bytes: y0 takes 0 and 2, y1 takes 4 and 6, u takes 1 and 5, v takes 3
          // and 7.
          y0 += span[2 * p];
          y1 += span[2 * (fx + p)];
        }
        for (int32_t p = 0; p < fx; ++p) {
          u += span[4 * p + 1];
          v += span[4 * p + 3];
        }
      }
      uint8_t* pair = out + 4 * k;
      pair[0] = static_cast<uint8_t>(y0 / count);
      pair[1] = static_cast<uint8_t>(u / count);
      pair[2] = static_cast<uint8_t>(y1 / count);
      pair[3] = static_cast<uint8_t>(v / count);
    }
  }
}

// U Y0 V Y1 or Y1 V Y0 U into packed Y, U, V: each output pixel averages its own box; at fx 1 a pair's two pixels
// share the pair's chroma averaged over the rows.
void PairsToYuvBoxed(Packed src, Target dst, int32_t fx, int32_t fy, PairOffsets at) {
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* rows = src.data + static_cast<intptr_t>(y) * fy * src.pitch;
    uint8_t* out = dst.data + static_cast<intptr_t>(y) * dst.pitch;
    for (int32_t k = 0; k < dst.width / 2; ++k) {
      // A box one pixel wide holds only half a pair, so the loop below, which steps by whole
      // pairs, would add nothing; both pixels are written from the pair here.
      if (fx == 1) {
        uint32_t y0 = 0;
        uint32_t y1 = 0;
        uint32_t u = 0;
        uint32_t v = 0;
        for (int32_t r = 0; r < fy; ++r) {
          const uint8_t* pair = rows + static_cast<intptr_t>(r) * src.pitch + 4 * k;
          y0 += pair[at.y0];
          y1 += pair[at.y1];
          u += pair[at.u];
          v += pair[at.v];
        }
        const auto n = static_cast<uint32_t>(fy);
        WriteYuv(out + 6 * k, y0 / n, u / n, v / n);
        WriteYuv(out + 6 * k + 3, y1 / n, u / n, v / n);
        continue;
      }
      for (int32_t half = 0; half < 2; ++half) {
        const int32_t x = 2 * k + half;
        uint32_t luma = 0;
        uint32_t u = 0;
        uint32_t v = 0;
        for (int32_t r = 0; r < fy; ++r) {
          // Two bytes per pixel; an even fx starts each box on a whole pair, as the offsets in at
          // require.
          const uint8_t* box = rows + static_cast<intptr_t>(r) * src.pitch + static_cast<intptr_t>(x) * fx * 2;
          for (int32_t p = 0; p < fx / 2; ++p) {
            luma += box[4 * p + at.y0] + box[4 * p + at.y1];
            u += box[4 * p + at.u];
            v += box[4 * p + at.v];
          }
        }
        const auto n = static_cast<uint32_t>(fx * fy);
        // A box has half as many chroma as luma samples, hence the doubling. With fx 4 and fy 2, n
        // is 8 and four U samples of 100 give 2 * 400 / 8 = 100. Doubling before the division
        // keeps the odd unit: a sum of 101 with n 2 stays 101.
        WriteYuv(out + 3 * x, luma / n, 2 * u / n, 2 * v / n);
      }
    }
  }
}

// Y0 U Y1 V into packed Y, U, V by point sampling at each pixel's anchor.
void YuyvToYuvSampled(Packed src, Target dst, int32_t fx, int32_t fy) {
  for (int32_t y = 0; y < dst.height; ++y) {
    // Only the top row of each group of fy is read.
    const uint8_t* row = src.data + static_cast<intptr_t>(y) * fy * src.pitch;
    uint8_t* out = dst.data + static_cast<intptr_t>(y) * dst.pitch;
    for (int32_t k = 0; k < dst.width / 2; ++k) {
      if (fx == 1) {
        const uint8_t* pair = row + 4 * k;
        WriteYuv(out + 6 * k, pair[0], pair[1], pair[3]);
        WriteYuv(out + 6 * k + 3, pair[2], pair[1], pair[3]);
        continue;
      }
      // With an even fx both anchors fall on the first pixel of a pair, so bytes 0, 1 and 3 are
      // its Y, U and V. At fx 2 and k 1 they are pixels 4 and 6, at bytes 8 and 12.
      const uint8_t* first = row + static_cast<intptr_t>(2 * k * fx) * 2;
      WriteYuv(out + 6 * k, first[0], first[1], first[3]);
      const uint8_t* second = row + static_cast<intptr_t>((2 * k + 1) * fx) * 2;
      WriteYuv(out + 6 * k + 3, second[0], second[1], second[3]);
    }
  }
}

// Samples luma and chroma separately, because the chroma planes have their own pitch and, for
// 4:2:0, half the rows. The source must already have its plane pointers set, which ReduceImage
// arranges.
void PlanarToYuvSampled(const MR31Img& src, Target dst, int32_t fx, int32_t fy) {
  const auto& planes = src.u.planes;
  const uint32_t code = src.u32Format;
  const bool half_height = code == MR31_FMT_YUV420PLANAR || code == MR31_FMT_YUV420LP || code == MR31_FMT_YUV420VU;
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* luma = planes.apu8Plane[0] + static_cast<intptr_t>(y) * fy * planes.ai32Pitch[0];
    // The product is halved, not fy, so an odd fy still finds the right row: y 3 and fy 3 give
    // luma row 9 and chroma row 4.
    const int32_t chroma_row = half_height ? y * fy / 2 : y * fy;
    const uint8_t* c1 = planes.apu8Plane[1] + static_cast<intptr_t>(chroma_row) * planes.ai32Pitch[1];
    // Semi-planar layouts keep both chroma channels in plane 1, and the cases that read c2 are the
    // fully planar ones. The test avoids pointer arithmetic on null.
    const uint8_t* c2 = planes.apu8Plane[2] == nullptr
                            ? nullptr
                            : planes.apu8Plane[2] + static_cast<intptr_t>(chroma_row) * planes.ai32Pitch[2];
    uint8_t* out = dst.data + static_cast<intptr_t>(y) * dst.pitch;
    for (int32_t x = 0; x < dst.width; ++x) {
      const int32_t ax = x * fx;
      // Column in a separate chroma plane, which has one sample per two pixels: at fx 4, x 5 reads
      // luma 20 and chroma 10.
      const int32_t half = x * (fx / 2);
      switch (code) {
        case MR31_FMT_YUV422PLANAR:
        case MR31_FMT_YUV420PLANAR:
          WriteYuv(out + 3 * x, luma[ax], c1[half], c2[half]);
          break;
        // Interleaved chroma has two bytes per two pixels, so an even luma column is also the byte
        // offset of its pair: column 20 belongs to pair 10, which starts at byte 20. Here V comes
        // first.
        case MR31_FMT_YUV420VU:
          WriteYuv(out + 3 * x, luma[ax], c1[ax + 1], c1[ax]);
          break;
        default:  // U, V pairs
          WriteYuv(out + 3 * x, luma[ax], c1[ax], c1[ax + 1]);
          break;
      }
    }
  }
}

// Returns the pixel as R, G, B from bit 16 down, the order RgbToYuvSampled hands to MR31RGB2YUV. A
// code other than RGB565 and RGB is read as BGR.
uint32_t RgbAt(const uint8_t* row, int32_t x, uint32_t code) {
  if (code == MR31_FMT_RGB565) {
    // The low byte comes first in memory. Channels are widened by shifting alone, so full white
    // becomes 248, 252, 248.
    const uint32_t word = row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
    const uint32_t r = (word >> 11) << 3;
    const uint32_t g = ((word >> 5) & 0x3Fu) << 2;
    const uint32_t b = (word & 0x1Fu) << 3;
    return r << 16 | g << 8 | b;
  }
  const uint8_t* p = row + 3 * x;
  return code == MR31_FMT_RGB ? (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2])
                              : (uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

void RgbToYuvSampled(Packed src, uint32_t code, Target dst, int32_t fx, int32_t fy) {
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* row = src.data + static_cast<intptr_t>(y) * fy * src.pitch;
    uint8_t* out = dst.data + static_cast<intptr_t>(y) * dst.pitch;
    for (int32_t x = 0; x < dst.width; ++x) {
      uint32_t yuv = 0;
      // Conversion happens after sampling, once per output pixel. Y, U and V come back in one
      // word, Y in bits 16 to 23.
      MR31RGB2YUV(RgbAt(row, x * fx, code), &yuv);
      WriteYuv(out + 3 * x, yuv >> 16, (yuv >> 8) & 0xFFu, yuv & 0xFFu);
    }
  }
}

// Takes its loop bounds from dst and passes each value from getter to setter unchanged, so it
// needs no knowledge of either layout.
void ThroughAccessors(const MR31Img& src, const MR31Img& dst, int32_t fx, int32_t fy) {
  for (int32_t y = 0; y < dst.i32Height; ++y) {
    for (int32_t x = 0; x < dst.i32Width; ++x) MR31ImgSetPixel(&dst, x, y, MR31ImgGetPixel(&src, x * fx, y * fy));
  }
}

}  // namespace

// Read positions follow from the destination's size times the factors, so the source must cover at
// least that many pixels; MergeFace ensures it by dividing the region's size. The format of dst
// matters only for YUYV sources and in the default branch; the others write three bytes per pixel
// and need a packed YUV destination.
void ReduceImage(const MR31Img& source, MR31Img& dst, int32_t fx, int32_t fy) {
  const Target target = TargetOf(dst);
  const Packed packed{source.u.buffer.pu8Data, source.u.buffer.i32Pitch};
  switch (source.u32Format) {
    case MR31_FMT_YUYV:
      if (dst.u32Format == MR31_FMT_YUYV) {
        if (fx == 1 && fy == 1) {
          MR31ImgCpy(&source, &dst);
        } else {
          PairsToPairs(packed, target, fx, fy);
        }
      } else {
        YuyvToYuvSampled(packed, target, fx, fy);
      }
      return;
    case MR31_FMT_UYVY:
      PairsToYuvBoxed(packed, target, fx, fy, PairOffsetsOf(YuvLayout::kUyvy));
      return;
    case MR31_FMT_Y1VY0U:
      PairsToYuvBoxed(packed, target, fx, fy, PairOffsetsOf(YuvLayout::kY1vy0u));
      return;
    case MR31_FMT_YUV422PLANAR:
    case MR31_FMT_YUV422LP:
    case MR31_FMT_YUV420PLANAR:
    case MR31_FMT_YUV420LP:
    case MR31_FMT_YUV420VU: {
      // The conversion sets up plane pointers in a copy, as source is const. If it fails, the
      // function returns with dst unwritten and no status.
      MR31Img planar = source;
      if (MR31ImgChunky2Plannar(&planar) != 0) return;
      PlanarToYuvSampled(planar, target, fx, fy);
      return;
    }
    case MR31_FMT_RGB:
    case MR31_FMT_BGR:
    case MR31_FMT_RGB565:
      RgbToYuvSampled(packed, source.u32Format, target, fx, fy);
      return;
    default:
      ThroughAccessors(source, dst, fx, fy);
      return;
  }
}

// Packed 4:2:2 sources leave an odd last column of the destination unwritten; callers that read it fill it here.
void FillOddLastColumn(const MR31Img& source, MR31Img& dst) {
  const uint32_t code = source.u32Format;
  // The samplers for other layouts go over the full width and leave no gap.
  if (code != MR31_FMT_YUYV && code != MR31_FMT_UYVY && code != MR31_FMT_Y1VY0U) return;
  if (dst.i32Width < 2 || dst.i32Width % 2 == 0) return;
  const int32_t bytes = dst.u32Format == MR31_FMT_YUV ? 3 : 0;
  if (bytes == 0) return;
  for (int32_t y = 0; y < dst.i32Height; ++y) {
    uint8_t* last = dst.u.buffer.pu8Data + static_cast<intptr_t>(y) * dst.u.buffer.i32Pitch +
                    static_cast<intptr_t>(dst.i32Width - 1) * bytes;
    // Repeats the left neighbour, so ReduceImage must have run. At width 25 the pairs fill columns
    // 0 to 23, and 24 copies 23.
    for (int32_t c = 0; c < bytes; ++c) last[c] = last[c - bytes];
  }
}

}  // namespace portiva::retouch

// Null pointers or factors below 1 do nothing. FillOddLastColumn is not called here, so an odd
// last column skipped by the pair loops keeps its old bytes.
extern "C" PORTIVA_API void MR31ReduceImage(const MR31Img* pSrc, MR31Img* pDst, int32_t lScaleX, int32_t lScaleY) {
  if (pSrc == nullptr || pDst == nullptr || lScaleX < 1 || lScaleY < 1) return;
  portiva::retouch::ReduceImage(*pSrc, *pDst, lScaleX, lScaleY);
}
