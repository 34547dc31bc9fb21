// Interior images: the 11-word image record whose format word is a self-describing layout code, and the operations
// that read that code instead of a table per format. The one body behind the image utilities that the feature masks
// and the framework export under their own names; creation, which allocates, is platform/image_store.h.
//
// A layout code describes its planes in bit fields:
//   bit 28      planar (1) or packed into plane 0 (0)
//   bits 29-31  planar subsampling class: 0 all planes full size, 1 chroma at half width, 2 chroma at half width and
//               height, 3 a 3-byte colour plane and one 8-bit plane
//   bits 24-27  planar variant: class 2: 0 three planes, 1 U,V interleaved, 2 V,U interleaved; class 1: 0 three
//               planes, 6 U,V interleaved. Packed: the top byte names the packing, 0x00 three bytes a pixel, 0x01 two
//               bytes a pixel, 0x21 YUYV, 0x22 UYVY, 0x23 Y8U4V4, 0x24 YYUV, 0x25 Y1VY0U
//   bits 0-3    planes of a planar code (two-plane variants and class 3 have 2), bytes a pixel of a packed one
//   bits 4-7    bytes a sample, a factor on packed row bytes
//   bits 20-23  colour family: 1 gray, 2 YUV, 6 RGB, 7 BGR
//
// Pixels travel as a packed u32: channel 0 in bits 16-23, channel 1 in 8-15, channel 2 in 0-7 (Y, U, V for YUV
// codes; the three bytes in memory order for three-byte codes). Pixel access has no bounds check.
//
// Where the flavours differ the detail is a parameter, chosen by each exported wrapper:
//   ResizeMethod   the reduction of the gray resize: the feature masks number it 0 nearest, 2 centre and maximum,
//                  4 box mean; the framework numbers the same methods 0, 1 and 3
//   EllipseTrig    the ellipse drawer takes the cosine and sine from its caller: the feature masks pass their table
//                  sine, the framework its own
//   Class 3 (a colour plane with an 8-bit plane) is laid out here for every caller; the framework's wrapper refuses
//   such codes, which its own interface does not have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rect.h"

namespace portiva::core {

// The field order of QSVL_OFFSCREEN, with a layout code in `format`.
struct Image {
  uint32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* plane[4] = {};
  int32_t pitch[4] = {};
};

namespace layout_code {
inline constexpr uint32_t kGray1 = 0x10100011;
inline constexpr uint32_t kGray2 = 0x10100012;
inline constexpr uint32_t kGray3 = 0x10100013;
inline constexpr uint32_t kGray4 = 0x10100014;
inline constexpr uint32_t kYuyv = 0x21200013;
inline constexpr uint32_t kUyvy = 0x22200013;
inline constexpr uint32_t kY8U4V4 = 0x23200013;
inline constexpr uint32_t kYyuv = 0x24200013;
inline constexpr uint32_t kY1VY0U = 0x25200013;
inline constexpr uint32_t kYuv420Lp = 0x51200013;
inline constexpr uint32_t kYuv420Vu = 0x52200013;
inline constexpr uint32_t kYuv420Planar = 0x50200013;
inline constexpr uint32_t kYuv422Planar = 0x30200013;
inline constexpr uint32_t kYuv422Lp = 0x36200013;
inline constexpr uint32_t kYuv444Planar = 0x10200013;
inline constexpr uint32_t kYuv = 0x00200013;
inline constexpr uint32_t kBgr = 0x00700013;
inline constexpr uint32_t kRgb = 0x00600013;
inline constexpr uint32_t kRgb16 = 0x01600013;
inline constexpr uint32_t kBgrPlusPlane = 0x70700014;
inline constexpr uint32_t kBgrPlusPlaneB = 0x70700015;
}  // namespace layout_code

// The fields of a layout code, decoded once.
struct LayoutFields {
  bool planar;
  uint32_t subsampling;   // planar class, 0..7
  uint32_t variant;       // bits 24-27
  uint32_t packing;       // top byte of a packed code
  uint32_t count;         // bits 0-3
  uint32_t sample_bytes;  // bits 4-7
  bool two_plane;         // a two-plane variant or class 3
};
LayoutFields DecodeLayout(uint32_t format);

// Number of planes the copy and fill walk: 1 for packed codes, 2 for the two-plane variants and class 3, else bits
// 0-3.
int32_t PlaneCount(const LayoutFields& fields);

// Row bytes and rows of each plane for an image of this size; false for a packed code outside the known packings.
// Every pitch is the row bytes rounded up to a multiple of 4. The total is 0, which no allocation serves, for a block
// of 4 GiB or more or a pitch past int32.
struct PlaneGeometry {
  int32_t planes = 0;
  int32_t row_bytes[4] = {};
  int32_t rows[4] = {};
  int32_t pitch[4] = {};
  size_t total_bytes = 0;
};
bool GeometryOf(uint32_t format, int32_t width, int32_t height, PlaneGeometry* out);

// Points the planes of `image` into one block laid out by `geometry`; the format and size are stored too.
void LayOutPlanes(Image* image, uint32_t format, int32_t width, int32_t height, const PlaneGeometry& geometry,
                  uint8_t* block);

enum class ImageStatus { kOk, kFormatMismatch, kUnsupportedFormat, kMissingPlane };

// Whole image, or the w x h window at (sx, sy) onto (dx, dy). Source first, as every copy of the library.
ImageStatus CopyImage(const Image& source, const Image& target);
ImageStatus CopyImageWindow(const Image& source, int32_t sx, int32_t sy, const Image& target, int32_t dx, int32_t dy,
                            int32_t w, int32_t h);
// Every plane, full pitch, with the low byte of value.
void FillImage(const Image& image, int32_t value);
// Moves the plane pointers to pixel (x, y), each plane by its own subsampling.
void OffsetImage(Image* image, int32_t x, int32_t y);

uint32_t GetPixel(const Image& image, int32_t x, int32_t y);
void SetPixel(const Image& image, int32_t x, int32_t y, uint32_t value);
// The YUYV rule whatever the code says.
uint32_t GetPixelYuyv(const Image& image, int32_t x, int32_t y);
void SetPixelYuyv(const Image& image, int32_t x, int32_t y, uint32_t value);
// Channel 0 for the gray and YUV codes that carry luma in a known place; 0 for every other code.
uint32_t GetLuma(const Image& image, int32_t x, int32_t y);

// For packed BGR only: the box (right, bottom exclusive) of the pixels whose value differs from `colour`; no such
// pixel gives (width, height, 1, height), any other code (0, 0, 0, 0).
Rect ValidRect(const Image& image, uint32_t colour);

// ---- Drawing, clipped to the image ------------------------------------------------------------------------------

// Pixels with dx^2 + dy^2 < r^2 in the square of half side r around (x, y).
void DrawPoint(const Image& image, int32_t x, int32_t y, uint32_t colour, int32_t radius);
// False (nothing drawn) unless both ends lie in the image. Steps along the longer axis and sets the pixels from the
// line's position - half_width to + half_width across it.
bool DrawLine(const Image& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t half_width);
// The four sides of rect (right, bottom exclusive) as bands 2 half_width + 1 wide.
void DrawRect(const Image& image, const Rect& rect, uint32_t colour, int32_t half_width);
// The ring 0.9 <= v <= 1.1 of the ellipse with half axes a, b turned by the angle whose cosine and sine are given.
struct EllipseTrig {
  float cosine;
  float sine;
};
void DrawEllipse(const Image& image, int32_t cx, int32_t cy, int32_t a, int32_t b, EllipseTrig trig, uint32_t colour);

// ---- Resizing -----------------------------------------------------------------------------------------------------

enum class ResizeMethod { kNearest, kCentreAndMaximum, kBoxMean, kNone };

struct GrayPlane {
  uint8_t* data;
  int32_t pitch;
  int32_t width;
  int32_t height;
};
// Same size: a row copy. Smaller or equal in both dimensions: the method; larger: only kNearest does anything.
void ResizeGray(const GrayPlane& source, const GrayPlane& target, ResizeMethod method);
// Two gray images go to ResizeGray. Otherwise a reduction takes the nearest pixel (YUYV pairs in 16.16 steps; BGR
// in kBoxMean as a box mean per channel) and an enlargement interpolates each source pixel's block bilinearly.
void ResizeImage(const Image& source, const Image& target, ResizeMethod method);

// ---- Box smoothing ------------------------------------------------------------------------------------------------

// u16 integral of unsigned (kind 16) or signed (kind 272) bytes, modulo 65536, in (h + 1) rows of `pitch` entries;
// `squares` (may be null) receives the 32-bit sums of squares. Other kinds write nothing.
void Integral(const uint8_t* source, int32_t source_pitch, int32_t kind, uint16_t* sums, uint32_t* squares,
              int32_t pitch, int32_t w, int32_t h);
// Bytes of the two work buffers SmoothBlock needs for a w x h plane and a box of `size`; 0 for one of 4 GiB or more.
size_t SmoothPaddedBytes(int32_t w, int32_t h, int32_t size);
size_t SmoothSumEntries(int32_t w, int32_t h, int32_t size);
// The centred box mean of side `size` with zeros outside, source and target may be one plane; `padded` and `sums`
// hold the sizes above. Only target kind 16 is written.
void SmoothBlock(const uint8_t* source, int32_t source_pitch, int32_t source_kind, uint8_t* target,
                 int32_t target_pitch, int32_t target_kind, int32_t w, int32_t h, int32_t size, uint8_t* padded,
                 uint16_t* sums);

}  // namespace portiva::core
