/*
 * Reads, writes, copies, resizes and draws on images in many pixel layouts, steered by the bit
 * fields of a 32-bit format code. Work on whole planes (geometry, copy, fill, offset) derives
 * plane counts, pixel sizes and chroma divisors from those fields, while work on single pixels
 * goes through SitesOf, which knows a fixed list of codes. GetPixel and SetPixel exchange a pixel
 * as three packed components, and no colour conversion takes place between layouts. SetPixel does
 * no bounds check, so the drawing functions clip to the image first. Nothing here allocates: the
 * planes belong to the caller.
 */
#include "core/coded_image.h"

#include <algorithm>
#include <cmath>

#include "core/fixed_math.h"
#include "core/row_copy.h"
#include "core/yuv_layout.h"

namespace portiva::core {
namespace {

constexpr uint32_t kGray = 0x10100011;
constexpr uint32_t kBgr = 0x700013;
constexpr uint32_t kYuyv = 0x21200013;

// These are values as Kind returns them, with the planar bit 0x10000000 cleared: code 0x51200013
// has kind 0x41000000, which is kPairsHalfHeight. Comparing a raw planar code with them would not
// match.
constexpr uint32_t kHalfWidth = 0x20000000;
constexpr uint32_t kPairsFullHeight = 0x26000000;
constexpr uint32_t kHalfBoth = 0x40000000;
constexpr uint32_t kPairsHalfHeight = 0x41000000;
constexpr uint32_t kPairsHalfHeightVu = 0x42000000;
constexpr uint32_t kColourAndPlane = 0x60000000;
constexpr uint32_t kThreeBytes = 0x00000000;
constexpr uint32_t kTwoBytes = 0x01000000;

// The fields of a code, traced for 0x30200013: the planar bit is set, the kind is 0x20000000
// (kHalfWidth), the lowest digit gives 3 components and the digit above it 1 byte per sample.
bool Planar(uint32_t format) { return (format & 0x10000000u) != 0; }
uint32_t Kind(uint32_t format) { return format & 0xEF000000u; }
int32_t Components(uint32_t format) { return static_cast<int32_t>(format & 0xFu); }
int32_t SampleBytes(uint32_t format) { return static_cast<int32_t>((format >> 4) & 0xFu); }
bool PackedPairKind(uint32_t kind) { return kind >= 0x21000000u && kind <= 0x25000000u; }
bool HalfHeightKind(uint32_t kind) {
  return kind == kHalfBoth || kind == kPairsHalfHeight || kind == kPairsHalfHeightVu;
}
// Interleaved pair kinds are left out on purpose: half as many chroma pairs at two samples each
// fill as many samples as the luma row, so their x offsets and widths are not halved.
bool ThreePlaneHalfWidth(uint32_t kind) { return kind == kHalfWidth || kind == kHalfBoth; }

// Interleaved chroma shares one plane, so those kinds have two planes although they count three
// components; for the other kinds each component has its own plane. The result can reach 15 for an
// arbitrary code, which is why callers cap it at 4, the planes they handle.
int32_t PlaneCount(uint32_t format) {
  const uint32_t kind = Kind(format);
  if (kind == kPairsFullHeight || kind == kPairsHalfHeight || kind == kPairsHalfHeightVu || kind == kColourAndPlane) {
    return 2;
  }
  return Components(format);
}

// Bytes of one packed pixel as copies and offsets count them; 0 for a 3-component code of an unknown packing.
int32_t PackedPixelBytes(uint32_t format) {
  const uint32_t kind = Kind(format);
  if (Components(format) != 3) return 1;
  if (kind == kThreeBytes) return 3;
  if (kind == kTwoBytes || PackedPairKind(kind)) return 2;
  return 0;
}

// How far a further plane k steps for a move of (x, y) pixels, and its share of a width and height.
struct ChromaScale {
  int32_t x_divisor = 1, y_divisor = 1, x_factor = 1;
};
// Plane 0 is never divided; only kColourAndPlane widens it, to three samples per pixel. For a
// further plane of a kHalfBoth image, a move of (4, 6) pixels becomes 2 samples and 3 rows; with
// kPairsHalfHeight it becomes 4 samples and 3 rows.
ChromaScale ScaleOf(uint32_t format, int32_t k) {
  const uint32_t kind = Kind(format);
  ChromaScale s;
  if (k == 0) {
    s.x_factor = kind == kColourAndPlane ? 3 : 1;
    return s;
  }
  if (ThreePlaneHalfWidth(kind)) s.x_divisor = 2;
  if (HalfHeightKind(kind)) s.y_divisor = 2;
  return s;
}

// Here x counts bytes, not pixels, so callers multiply by the pixel and sample size first. The row
// product is formed in ptrdiff_t because y times pitch may not fit 32 bits.
uint8_t* At(const CodedImage& image, int32_t k, int32_t x, int32_t y) {
  return image.plane[k] + static_cast<ptrdiff_t>(y) * image.pitch[k] + x;
}

// The first component sits in bits 16 to 23, the third in bits 0 to 7. What a component means
// depends on the format: Y, U, V for the YUV codes, the bytes in memory order for the three-byte
// codes.
uint32_t Pack(uint32_t a, uint32_t b, uint32_t c) { return a << 16 | b << 8 | c; }
uint8_t First(uint32_t colour) { return static_cast<uint8_t>(colour >> 16); }
uint8_t Second(uint32_t colour) { return static_cast<uint8_t>(colour >> 8); }
uint8_t Third(uint32_t colour) { return static_cast<uint8_t>(colour); }

// Where the three components of pixel (x, y) lie; null for a component the code does not hold.
struct Sites {
  uint8_t* c[3] = {};
  bool writable = true;
  bool gray = false;
};

// Turns a pixel position into component addresses, the one place that GetPixel and SetPixel share.
// Neither x nor y is checked, so the caller must keep them inside the image. In subsampled layouts
// neighbouring pixels get the same chroma addresses.
Sites SitesOf(const CodedImage& image, int32_t x, int32_t y) {
  Sites s;
  uint8_t* row = image.plane[0] + static_cast<ptrdiff_t>(y) * image.pitch[0];
  // Two pixels share each four-byte group, so x = 5 lies in the group at byte 8, and being odd it
  // takes that group's second luma.
  uint8_t* group = row + 4 * (x / 2);
  auto pair_row = [&](int32_t chroma_y) { return At(image, 1, 2 * (x / 2), chroma_y); };
  auto packed_pair = [&](YuvLayout layout) {
    const PairOffsets at = PairOffsetsOf(layout);
    s.c[0] = group + ((x & 1) == 0 ? at.y0 : at.y1);
    s.c[1] = group + at.u;
    s.c[2] = group + at.v;
  };
  switch (image.format) {
    case kGray:
      s.c[0] = At(image, 0, x, y);
      s.gray = true;
      break;
    case 0x10400013:
      // This code can be read like the planar one below, but SetPixel ignores it.
      s.writable = false;
      [[fallthrough]];
    case 0x10200013:
      for (int32_t k = 0; k < 3; ++k) s.c[k] = At(image, k, x, y);
      break;
    case 0x30200013:
    case 0x50200013: {
      const int32_t cy = image.format == 0x50200013 ? y / 2 : y;
      s.c[0] = At(image, 0, x, y);
      s.c[1] = At(image, 1, x / 2, cy);
      s.c[2] = At(image, 2, x / 2, cy);
      break;
    }
    case 0x36200013:
    case 0x51200013:
    case 0x52200013: {
      uint8_t* pair = pair_row(image.format == 0x36200013 ? y : y / 2);
      // Only 0x52200013 stores V before U; swapping the two offsets here keeps the component order
      // Y, U, V for callers in either case.
      const int32_t u_at = image.format == 0x52200013 ? 1 : 0;
      s.c[0] = At(image, 0, x, y);
      s.c[1] = pair + u_at;
      s.c[2] = pair + 1 - u_at;
      break;
    }
    case 0x200013:
    case 0x400013:
    case 0x600013:
    case 0x700013:
    case 0x800013:
      for (int32_t k = 0; k < 3; ++k) s.c[k] = row + 3 * x + k;
      break;
    case 0x21200013:
      packed_pair(YuvLayout::kYuyv);
      break;
    case 0x22200013:
      packed_pair(YuvLayout::kUyvy);
      break;
    case 0x25200013:
      packed_pair(YuvLayout::kY1vy0u);
      break;
    case 0x24200013:
      packed_pair(YuvLayout::kYyuv);
      s.writable = false;
      break;
    case 0x23200013: {
      uint8_t* g = row + kY8u4v4GroupBytes * (x / kY8u4v4GroupPixels);
      s.c[0] = g + Y8u4v4LumaOffset(x);
      s.c[1] = g + Y8u4v4UOffset(x);
      s.c[2] = g + Y8u4v4VOffset(x);
      break;
    }
    default:
      // An unknown code leaves the addresses null, which GetPixel answers with 0 and SetPixel with
      // no write.
      s.writable = false;
      break;
  }
  return s;
}

bool HasLumaAccess(uint32_t format) {
  switch (format) {
    case 0x10100011:
    case 0x10200013:
    case 0x30200013:
    case 0x36200013:
    case 0x50200013:
    case 0x51200013:
    case 0x52200013:
    case 0x200013:
    case 0x21200013:
    case 0x22200013:
    case 0x24200013:
    case 0x25200013:
      return true;
    default:
      return false;
  }
}

// Copies a window of every plane; plane 0 in bytes per pixel, further planes scaled by the kind.
int32_t CopyPlanes(const CodedImage& source, int32_t sx, int32_t sy, const CodedImage& target, int32_t tx, int32_t ty,
                   int32_t width, int32_t height) {
  // The test compares addresses, not contents: passing one object as both source and target
  // succeeds without moving a byte.
  if (&source == &target) return kImageOk;
  if (source.format != target.format) return kImageUnknownFormat;
  const uint32_t format = source.format;
  const int32_t bps = SampleBytes(format);
  if (!Planar(format)) {
    const int32_t pixel = PackedPixelBytes(format);
    if (pixel == 0) return kImageUnknownFormat;
    if (source.plane[0] == nullptr || target.plane[0] == nullptr) return kImageMissingPlane;
    CopyRows(At(target, 0, tx * pixel * bps, ty), target.pitch[0], At(source, 0, sx * pixel * bps, sy), source.pitch[0],
             static_cast<size_t>(width) * pixel * bps, height);
    return kImageOk;
  }
  const int32_t planes = std::min(PlaneCount(format), 4);
  // Every plane is checked before the first is copied, so a missing plane leaves the target
  // unchanged.
  for (int32_t k = 0; k < planes; ++k) {
    if (source.plane[k] == nullptr || target.plane[k] == nullptr) return kImageMissingPlane;
  }
  for (int32_t k = 0; k < planes; ++k) {
    // Positions are divided before they are scaled to bytes, which keeps the offset on a whole
    // sample. For one-byte kHalfBoth chroma, sx = 7 gives 7 / 2 * 1 = 3.
    const ChromaScale s = ScaleOf(format, k);
    const int32_t unit = s.x_factor * bps;
    CopyRows(At(target, k, tx / s.x_divisor * unit, ty / s.y_divisor), target.pitch[k],
             At(source, k, sx / s.x_divisor * unit, sy / s.y_divisor), source.pitch[k],
             static_cast<size_t>(width / s.x_divisor) * unit, height / s.y_divisor);
  }
  return kImageOk;
}

uint8_t Channel(uint32_t colour, int32_t k) { return static_cast<uint8_t>(colour >> (16 - 8 * k)); }

// Picks source pixels with 16.16 fixed-point steps and writes one two-pixel group at a time. It
// relies on ResizeImage sending it reductions only, which keeps both source columns inside the
// row.
void ResizeYuyvNearest(const CodedImage& source, const CodedImage& target) {
  const int64_t step_x = (int64_t{source.width} << 16) / target.width;
  const int64_t step_y = (int64_t{source.height} << 16) / target.height;
  for (int32_t j = 0; j < target.height; ++j) {
    const uint8_t* in = At(source, 0, 0, static_cast<int32_t>((j * step_y) >> 16));
    uint8_t* out = At(target, 0, 0, j);
    for (int32_t k = 0; k < target.width / 2; ++k) {
      const int64_t a = 2 * k * step_x;
      const auto first = static_cast<int32_t>(a >> 16);
      const auto second = static_cast<int32_t>((a + step_x) >> 16);
      // Each output group holds one U and one V, taken from the source group of its second pixel.
      // Going from 8 to 4 columns the step is 2.0, so group 0 takes luma from columns 0 and 2 and
      // chroma from the group of columns 2 and 3.
      const uint8_t* pair = in + 4 * (second / 2);
      out[4 * k] = in[2 * first];
      out[4 * k + 1] = pair[1];
      out[4 * k + 2] = in[2 * second];
      out[4 * k + 3] = pair[3];
    }
  }
}

// The integer box average of both gray and B,G,R reductions: (sum x k) >> 23 with k = (n / 2 + 2^23) / n.
void BoxReduce(const uint8_t* source, int32_t source_pitch, int32_t source_width, int32_t source_height,
               uint8_t* target, int32_t target_pitch, int32_t target_width, int32_t target_height, int32_t channels) {
  const int32_t fx = source_width / target_width;
  const int32_t fy = source_height / target_height;
  const int64_t n = int64_t{fx} * fy;
  // One cell spans zero source pixels when either axis grows. Leaving here avoids the division by
  // zero below and keeps the target as it was.
  if (n == 0) return;
  // The reciprocal is rounded to nearest, which keeps flat areas exact. For 3 x 3 cells k is
  // 932068, and nine samples of 100 give 900 * 932068 >> 23 = 100; the truncated 932067 would give
  // 99.
  const int64_t k = ((n >> 1) + 0x800000) / n;
  for (int32_t j = 0; j < target_height; ++j) {
    uint8_t* out = target + static_cast<ptrdiff_t>(j) * target_pitch;
    for (int32_t i = 0; i < target_width; ++i) {
      for (int32_t c = 0; c < channels; ++c) {
        int64_t sum = 0;
        for (int32_t y = j * fy; y < (j + 1) * fy; ++y) {
          const uint8_t* in = source + static_cast<ptrdiff_t>(y) * source_pitch;
          for (int32_t x = i * fx; x < (i + 1) * fx; ++x) sum += in[channels * x + c];
        }
        out[channels * i + c] = static_cast<uint8_t>((sum * k) >> 23);
      }
    }
  }
}

// Gives each source pixel a block of target pixels and blends inside it towards the right and
// lower neighbours. A block ends where the next begins, so the blocks cover the target without
// gaps: from 2 to 5 columns they span 0 to 1 and 2 to 4. Working through GetPixel and SetPixel
// lets the two formats differ.
void EnlargeBilinear(const CodedImage& source, const CodedImage& target) {
  const int32_t sw = source.width, sh = source.height, dw = target.width, dh = target.height;
  for (int32_t y = 0; y < sh; ++y) {
    const int32_t row0 = static_cast<int32_t>(int64_t{y} * dh / sh);
    const int32_t bh = static_cast<int32_t>(int64_t{y + 1} * dh / sh) - row0;
    // The last row and column have no further neighbour and blend with themselves, which repeats
    // the edge instead of reading past it.
    const int32_t y1 = std::min(y + 1, sh - 1);
    for (int32_t x = 0; x < sw; ++x) {
      const int32_t column0 = static_cast<int32_t>(int64_t{x} * dw / sw);
      const int32_t bw = static_cast<int32_t>(int64_t{x + 1} * dw / sw) - column0;
      // This function also runs when one axis grows and the other shrinks; on the shrinking axis
      // some source pixels get an empty block and are skipped, which also avoids a zero divisor.
      if (bw <= 0 || bh <= 0) continue;
      const int32_t x1 = std::min(x + 1, sw - 1);
      const uint32_t p00 = GetPixel(source, x, y), p10 = GetPixel(source, x1, y);
      const uint32_t p01 = GetPixel(source, x, y1), p11 = GetPixel(source, x1, y1);
      for (int32_t v = 0; v < bh; ++v) {
        for (int32_t u = 0; u < bw; ++u) {
          uint32_t colour = 0;
          for (int32_t k = 0; k < 3; ++k) {
            const int64_t top = int64_t{bw - u} * Channel(p00, k) + int64_t{u} * Channel(p10, k);
            const int64_t bottom = int64_t{bw - u} * Channel(p01, k) + int64_t{u} * Channel(p11, k);
            // The weights add up to bw * bh, so one division at the end loses less than dividing
            // per axis, and the result stays within 0 to 255 and cannot spill into the next
            // component.
            const int64_t value = ((bh - v) * top + v * bottom) / (int64_t{bw} * bh);
            colour |= static_cast<uint32_t>(value) << (16 - 8 * k);
          }
          SetPixel(target, column0 + u, row0 + v, colour);
        }
      }
    }
  }
}

}  // namespace

// Computes the pitch and rows of each plane and their total size. The output is written only on
// success; a packed code of unknown kind returns false and leaves it alone.
bool GeometryOf(uint32_t format, int32_t width, int32_t height, ImageGeometry* geometry) {
  ImageGeometry g;
  const int32_t bps = SampleBytes(format);
  const auto pitch = [bps](int32_t row_pixels) {
    return static_cast<int32_t>(PaddedPitch(static_cast<uint32_t>(row_pixels * bps)));
  };
  // Subsampled layouts round up so that an odd edge still has chroma. A 5 x 5 kHalfBoth image gets
  // 6 rows of 6 luma samples and 3 rows of 3 samples in each chroma plane, before the pitch is
  // padded.
  const int32_t even_width = (width + 1) & ~1;
  const int32_t even_height = (height + 1) & ~1;
  const uint32_t kind = Kind(format);
  if (!Planar(format)) {
    int32_t row = 0;
    if (kind == kThreeBytes) {
      row = width * Components(format);
    } else if (kind == kTwoBytes || PackedPairKind(kind) || kind == kPairsFullHeight) {
      row = 2 * width;
    } else {
      return false;
    }
    g.planes = 1;
    g.pitch[0] = pitch(row);
    g.rows[0] = height;
  } else {
    g.planes = std::min(PlaneCount(format), 4);
    int32_t luma_width = width, luma_rows = height, chroma_width = width, chroma_rows = height;
    if (kind == kHalfBoth || kind == kPairsHalfHeight || kind == kPairsHalfHeightVu) {
      luma_width = even_width;
      luma_rows = even_height;
      chroma_width = kind == kHalfBoth ? even_width / 2 : even_width;
      chroma_rows = even_height / 2;
    } else if (kind == kHalfWidth || kind == kPairsFullHeight) {
      luma_width = even_width;
      chroma_width = kind == kHalfWidth ? even_width / 2 : even_width;
    } else if (kind == kColourAndPlane) {
      luma_width = 3 * width;
    }
    for (int32_t k = 0; k < g.planes; ++k) {
      g.pitch[k] = pitch(k == 0 ? luma_width : chroma_width);
      g.rows[k] = k == 0 ? luma_rows : chroma_rows;
    }
  }
  for (int32_t k = 0; k < g.planes; ++k) g.bytes += static_cast<size_t>(g.pitch[k]) * static_cast<size_t>(g.rows[k]);
  *geometry = g;
  return true;
}

int32_t CopyImage(const CodedImage& source, const CodedImage& target) {
  return CopyPlanes(source, 0, 0, target, 0, 0, source.width, source.height);
}

int32_t CopyImageWindow(const CodedImage& source, int32_t sx, int32_t sy, const CodedImage& target, int32_t tx,
                        int32_t ty, int32_t width, int32_t height) {
  return CopyPlanes(source, sx, sy, target, tx, ty, width, height);
}

// Every byte of a row is set, the padding up to the pitch included, so the pitch must not reach
// beyond memory the caller owns. The value goes into chroma as well as luma.
void FillImage(const CodedImage& image, uint8_t value) {
  const uint32_t format = image.format;
  if (!Planar(format)) {
    // A kHalfBoth code without the planar bit keeps its chroma below the luma in the same plane,
    // so 3 * height / 2 rows are filled: 1080 rows of luma make 1620.
    const bool tall = Kind(format) == kHalfBoth && Components(format) == 3;
    const int32_t rows = tall ? 3 * image.height / 2 : image.height;
    FillRows(image.plane[0], image.pitch[0], value, static_cast<size_t>(image.pitch[0]), rows);
    return;
  }
  const int32_t planes = std::min(PlaneCount(format), 4);
  for (int32_t k = 0; k < planes; ++k) {
    const int32_t rows = k > 0 && HalfHeightKind(Kind(format)) ? image.height / 2 : image.height;
    FillRows(image.plane[k], image.pitch[k], value, static_cast<size_t>(image.pitch[k]), rows);
  }
}

// Moves the plane pointers so that pixel (x, y) becomes the origin. Width, height and pitch stay
// as they are, so the caller has to shrink the size itself and keep the old pointers if it needs
// them to free the memory.
void OffsetImage(CodedImage* image, int32_t x, int32_t y) {
  const uint32_t format = image->format;
  const int32_t bps = SampleBytes(format);
  if (!Planar(format)) {
    const int32_t pixel = std::max(PackedPixelBytes(format), 1);
    image->plane[0] = At(*image, 0, pixel * bps * x, y);
    return;
  }
  const int32_t planes = std::min(PlaneCount(format), 4);
  for (int32_t k = 0; k < planes; ++k) {
    const ChromaScale s = ScaleOf(format, k);
    image->plane[k] = At(*image, k, x / s.x_divisor * s.x_factor * bps, y / s.y_divisor);
  }
}

// An unknown format returns 0, the same value as a pixel whose components are all zero. Gray
// reports 0x80 for the two components it lacks, the neutral chroma value.
uint32_t GetPixel(const CodedImage& image, int32_t x, int32_t y) {
  const Sites s = SitesOf(image, x, y);
  if (s.c[0] == nullptr) return 0;
  if (s.gray) return Pack(*s.c[0], 0x80, 0x80);
  return Pack(*s.c[0], *s.c[1], *s.c[2]);
}

// With subsampled chroma a write also changes the colour of the pixels that share the sample, a 2
// x 2 block for 0x50200013, and the last write wins. Formats that cannot be written are skipped
// silently.
void SetPixel(const CodedImage& image, int32_t x, int32_t y, uint32_t colour) {
  const Sites s = SitesOf(image, x, y);
  if (!s.writable || s.c[0] == nullptr) return;
  *s.c[0] = First(colour);
  if (s.gray) return;
  *s.c[1] = Second(colour);
  *s.c[2] = Third(colour);
}

uint32_t GetLuma(const CodedImage& image, int32_t x, int32_t y) {
  return HasLumaAccess(image.format) ? GetPixel(image, x, y) >> 16 : 0;
}

// Finds the smallest box around the pixels that differ from the background, with right and bottom
// exclusive. The background must be packed as GetPixel packs it, with the first byte in memory in
// the highest position.
Rect DifferingPixelBox(const CodedImage& image, uint32_t background) {
  if (image.format != kBgr) return {};
  const auto differs = [&](int32_t x, int32_t y) { return GetPixel(image, x, y) != background; };
  const auto row_differs = [&](int32_t y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (differs(x, y)) return true;
    }
    return false;
  };
  int32_t top = 0;
  while (top < image.height && !row_differs(top)) ++top;
  // An image of background only yields left = width, top = bottom = height and right = 1, so
  // callers can tell it by top equal to bottom.
  if (top == image.height) return {image.width, image.height, 1, image.height};
  // No lower limit is needed for the upward scan, because row top is known to differ and stops it.
  int32_t bottom = image.height - 1;
  while (!row_differs(bottom)) --bottom;
  int32_t left = image.width;
  int32_t right = -1;
  for (int32_t y = top; y <= bottom; ++y) {
    // Each row is searched only outside the columns already found, since a pixel between left and
    // right cannot widen the box.
    for (int32_t x = 0; x < left; ++x) {
      if (differs(x, y)) {
        left = x;
        break;
      }
    }
    for (int32_t x = image.width - 1; x > right; --x) {
      if (differs(x, y)) {
        right = x;
        break;
      }
    }
  }
  return {left, top, right + 1, bottom + 1};
}

void DrawPoint(const CodedImage& image, int32_t x, int32_t y, uint32_t colour, int32_t radius) {
  const int64_t r2 = int64_t{radius} * radius;
  for (int32_t py = std::max(y - radius, 0); py < std::min(y + radius + 1, image.height); ++py) {
    for (int32_t px = std::max(x - radius, 0); px < std::min(x + radius + 1, image.width); ++px) {
      const int64_t dx = px - x;
      const int64_t dy = py - y;
      // The strict comparison leaves out the circle itself: radius 0 draws nothing, radius 1 only
      // the centre, and radius 2 a 3 x 3 square.
      if (dx * dx + dy * dy < r2) SetPixel(image, px, py, colour);
    }
  }
}

// Both end points must lie inside the image, or nothing is drawn and kImagePointOutside is
// returned. Equal end points succeed without drawing, which also keeps the divisors below from
// being zero.
int32_t DrawLine(const CodedImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                 int32_t half_width) {
  const Rect inside = Rect::OfSize(image.width, image.height);
  if (!inside.Contains(x0, y0) || !inside.Contains(x1, y1)) return kImagePointOutside;
  if (x0 == x1 && y0 == y1) return kImageOk;
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  // Stepping along the longer axis puts a pixel on each of its rows or columns, so steep lines
  // have no gaps. From (0, 0) to (4, 10) the loop runs over y, and y = 5 gives x = 4 * 5 / 10 = 2.
  if (std::abs(dx) < std::abs(dy)) {
    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      const auto x = static_cast<int32_t>((int64_t{x0} * dy + int64_t{dx} * (y - y0)) / dy);
      for (int32_t px = std::max(x - half_width, 0); px <= std::min(x + half_width, image.width - 1); ++px) {
        SetPixel(image, px, y, colour);
      }
    }
  } else {
    for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
      const auto y = static_cast<int32_t>((int64_t{y0} * dx + int64_t{dy} * (x - x0)) / dx);
      for (int32_t py = std::max(y - half_width, 0); py <= std::min(y + half_width, image.height - 1); ++py) {
        SetPixel(image, x, py, colour);
      }
    }
  }
  return kImageOk;
}

// Draws four bands 2 * half_width + 1 pixels thick, centred on the outermost rows and columns of
// the rectangle, whose right and bottom are exclusive. With bottom = 20 and half_width = 1 the
// lower band covers rows 18 to 20. The bands do not extend past each other, so the outer corner
// squares stay undrawn.
void DrawRect(const CodedImage& image, const Rect& rect, uint32_t colour, int32_t half_width) {
  const Rect inside = Rect::OfSize(image.width, image.height);
  const auto band = [&](const Rect& area) {
    const Rect clipped = Intersect(area, inside);
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
      for (int32_t x = clipped.left; x < clipped.right; ++x) SetPixel(image, x, y, colour);
    }
  };
  band({rect.left, rect.top - half_width, rect.right, rect.top + half_width + 1});
  band({rect.left, rect.bottom - 1 - half_width, rect.right, rect.bottom + half_width});
  band({rect.left - half_width, rect.top, rect.left + half_width + 1, rect.bottom});
  band({rect.right - 1 - half_width, rect.top, rect.right + half_width, rect.bottom});
}

void DrawEllipse(const CodedImage& image, const Ellipse& e, uint32_t colour, Trig trig) {
  // A zero half-axis would make the divisor a2 * b2 zero.
  if (e.a == 0 || e.b == 0) return;
  const float theta = static_cast<float>(e.angle_degrees) * 3.1415927f / 180.0f;
  const float c = trig == Trig::kTable ? TableCos(theta, SqrtCutoff::kBelowOneMillionth) : std::cos(theta);
  const float s = trig == Trig::kTable ? TableSin(theta) : std::sin(theta);
  const float a2 = static_cast<float>(e.a) * static_cast<float>(e.a);
  const float b2 = static_cast<float>(e.b) * static_cast<float>(e.b);
  // The longer half-axis is used in both directions, so the box suits any rotation.
  const int32_t r = std::max(e.a, e.b);
  const Rect box = Intersect({e.cx - r, e.cy - r, e.cx + r + 1, e.cy + r + 1}, Rect::OfSize(image.width, image.height));
  for (int32_t y = box.top; y < box.bottom; ++y) {
    for (int32_t x = box.left; x < box.right; ++x) {
      const auto dx = static_cast<float>(x - e.cx);
      const auto dy = static_cast<float>(y - e.cy);
      // Rotates the offset into the ellipse's own axes: v runs along the angle and is measured
      // against a, u runs across it and is measured against b. At angle 0, v is dx and u is -dy.
      const float u = s * dx - c * dy;
      const float v = s * dy + c * dx;
      const float distance = (a2 * u * u + b2 * v * v) / (a2 * b2);
      // The distance is squared and relative, 1 on the outline, so the stroke grows thicker with
      // the ellipse instead of having a fixed pixel width.
      if (distance >= 0.9f && distance <= 1.1f) SetPixel(image, x, y, colour);
    }
  }
}

void ResizeGray(const uint8_t* source, int32_t source_pitch, int32_t source_width, int32_t source_height,
                uint8_t* target, int32_t target_pitch, int32_t target_width, int32_t target_height,
                GrayResizeMode mode) {
  const int32_t sw = source_width, sh = source_height, dw = target_width, dh = target_height;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  if (sw == dw && sh == dh) {
    CopyRows(target, target_pitch, source, source_pitch, static_cast<size_t>(sw), sh);
    return;
  }
  const auto in = [&](int32_t x, int32_t y) { return source[static_cast<ptrdiff_t>(y) * source_pitch + x]; };
  const bool reduction = dw <= sw && dh <= sh;
  if (mode == GrayResizeMode::kBox && reduction) {
    BoxReduce(source, source_pitch, sw, sh, target, target_pitch, dw, dh, 1);
    return;
  }
  // Only kNearest can enlarge. The other modes return here with the target untouched when either
  // axis grows, and past this point kCentreAndMaximum is known to be a reduction, so its windows
  // hold at least one pixel.
  if (mode != GrayResizeMode::kNearest && !(mode == GrayResizeMode::kCentreAndMaximum && reduction)) return;
  for (int32_t j = 0; j < dh; ++j) {
    uint8_t* out = target + static_cast<ptrdiff_t>(j) * target_pitch;
    const auto y0 = static_cast<int32_t>(int64_t{j} * sh / dh);
    const auto y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{j + 1} * sh / dh, sh));
    for (int32_t i = 0; i < dw; ++i) {
      const auto x0 = static_cast<int32_t>(int64_t{i} * sw / dw);
      if (mode == GrayResizeMode::kNearest) {
        out[i] = in(x0, y0);
        continue;
      }
      const auto x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{i + 1} * sw / dw, sw));
      int32_t maximum = 0;
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) maximum = std::max<int32_t>(maximum, in(x, y));
      }
      // Averaging the centre sample with the window's maximum keeps small bright details that
      // plain sampling could miss: centre 100 and maximum 200 give 150.
      out[i] = static_cast<uint8_t>((in((x0 + x1) / 2, (y0 + y1) / 2) + maximum) >> 1);
    }
  }
}

// The order of the tests decides the method: gray to gray follows the mode, any other enlargement
// is bilinear whatever the mode, and the two special reductions need matching formats and their
// own mode.
void ResizeImage(const CodedImage& source, const CodedImage& target, GrayResizeMode mode) {
  const int32_t sw = source.width, sh = source.height, dw = target.width, dh = target.height;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  if (source.format == kGray && target.format == kGray) {
    ResizeGray(source.plane[0], source.pitch[0], sw, sh, target.plane[0], target.pitch[0], dw, dh, mode);
    return;
  }
  if (dw > sw || dh > sh) {
    EnlargeBilinear(source, target);
    return;
  }
  if (source.format == kYuyv && target.format == kYuyv && mode == GrayResizeMode::kNearest) {
    ResizeYuyvNearest(source, target);
    return;
  }
  if (source.format == kBgr && target.format == kBgr && mode == GrayResizeMode::kBox) {
    BoxReduce(source.plane[0], source.pitch[0], sw, sh, target.plane[0], target.pitch[0], dw, dh, 3);
    return;
  }
  // The remaining reductions take the nearest pixel, whatever the mode. Components are carried
  // over by position, so a target of another colour model receives them unconverted.
  for (int32_t y = 0; y < dh; ++y) {
    const auto sy = static_cast<int32_t>(int64_t{y} * sh / dh);
    for (int32_t x = 0; x < dw; ++x) {
      SetPixel(target, x, y, GetPixel(source, static_cast<int32_t>(int64_t{x} * sw / dw), sy));
    }
  }
}

}  // namespace portiva::core
