// Images described by a layout code: the image helpers that the feature masks and the framework export under their
// own names (record, geometry, copy, fill, offset, pixel access, valid rectangle, drawing, resize). Creation and
// release, which allocate, are in platform/coded_image_storage.h.
//
// The record has the eleven words of the shared image descriptor in its order; both components use the same codes:
//   bit 28 planar; bits 0-3 components (also the plane count of a planar code, but 2 for the two-plane kinds);
//   bits 4-7 bytes per sample (1 in every code); code & 0xEF000000 the kind:
//     planar  0x00 full-size planes, 0x20 chroma of half width, 0x26 two planes (U V pairs) at full height,
//             0x40 chroma of half width and height, 0x41 / 0x42 two planes (U V / V U pairs) at half height,
//             0x60 a three-byte colour plane and one 8-bit plane (feature masks only)
//     packed  0x00 three bytes a pixel, 0x01 two bytes, 0x21 YUYV, 0x22 UYVY, 0x23 Y8U4V4, 0x24 YYUV,
//             0x25 Y1VY0U
//
// Flavours: the gray-resize modes are numbered apart (GrayResizeMode names them; the feature masks call
// centre-and-maximum 2 and box 4, the framework 1 and 3), and the ellipse takes its sine and cosine from the table
// math (feature masks, Trig::kTable) or from the math library (framework, Trig::kLibrary). The retouch kit's images
// are not these: its codes collide with these and it shares only core/row_copy.h and core/yuv_layout.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rect.h"

namespace portiva::core {

struct CodedImage {
  uint32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* plane[4] = {};
  int32_t pitch[4] = {};
};

inline constexpr int32_t kImageOk = 0;
inline constexpr int32_t kImageMissingPlane = -1;
inline constexpr int32_t kImageUnknownFormat = -101;
inline constexpr int32_t kImagePointOutside = -1202;

// Pitches, row counts and the one block that holds every plane, as creation lays them out.
struct ImageGeometry {
  int32_t planes = 0;
  int32_t pitch[4] = {};
  int32_t rows[4] = {};
  size_t bytes = 0;
};

// False for a packed kind outside the list above. Even sizes are rounded up for the subsampled planar kinds.
bool GeometryOf(uint32_t format, int32_t width, int32_t height, ImageGeometry* geometry);

// kImageOk, kImageUnknownFormat when the formats differ or a packed code has an unknown kind, kImageMissingPlane
// when a plane that the copy needs is null; the same record copies nothing.
int32_t CopyImage(const CodedImage& source, const CodedImage& target);
// The width x height window at (sx, sy) of the source to (tx, ty) of the target, chroma scaled by the kind.
int32_t CopyImageWindow(const CodedImage& source, int32_t sx, int32_t sy, const CodedImage& target, int32_t tx,
                        int32_t ty, int32_t width, int32_t height);
// Every plane, full pitch, with one byte.
void FillImage(const CodedImage& image, uint8_t value);
// Moves the plane pointers so that the image starts at pixel (x, y).
void OffsetImage(CodedImage* image, int32_t x, int32_t y);

// Components packed as first << 16 | second << 8 | third: Y, U, V, or the three bytes of a 3-byte pixel. A gray
// image reads chroma 0x80. Unknown codes read 0 and write nothing; YYUV and 0x10400013 are read only.
uint32_t GetPixel(const CodedImage& image, int32_t x, int32_t y);
void SetPixel(const CodedImage& image, int32_t x, int32_t y, uint32_t colour);
// The first component for the codes that have a luma plane or byte; 0 otherwise.
uint32_t GetLuma(const CodedImage& image, int32_t x, int32_t y);

// For B,G,R images (0x700013) only, the box of the pixels whose value differs from `background` (all equal:
// (w, h, 1, h)); other codes give an empty rect.
Rect DifferingPixelBox(const CodedImage& image, uint32_t background);

// Drawing clips to the image. A point fills dx^2 + dy^2 < r^2; a line needs both ends inside (else
// kImagePointOutside), steps along its longer axis and covers +-half_width across it; a rect draws its four sides
// as bands of +-half_width around them.
void DrawPoint(const CodedImage& image, int32_t x, int32_t y, uint32_t colour, int32_t radius);
int32_t DrawLine(const CodedImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                 int32_t half_width);
void DrawRect(const CodedImage& image, const Rect& rect, uint32_t colour, int32_t half_width);

enum class Trig { kTable, kLibrary };
struct Ellipse {
  int32_t cx, cy, a, b, angle_degrees;
};
// The ring of pixels whose normalised distance (a^2 u^2 + b^2 v^2) / (a^2 b^2) lies in 0.9 .. 1.1.
void DrawEllipse(const CodedImage& image, const Ellipse& ellipse, uint32_t colour, Trig trig);

enum class GrayResizeMode { kNearest, kCentreAndMaximum, kBox, kNone };
// One 8-bit plane: equal sizes copy; a reduction by any mode, an enlargement by kNearest only (the others write
// nothing).
void ResizeGray(const uint8_t* source, int32_t source_pitch, int32_t source_width, int32_t source_height,
                uint8_t* target, int32_t target_pitch, int32_t target_width, int32_t target_height,
                GrayResizeMode mode);
// Two gray images go to ResizeGray. A reduction samples YUYV pairs in 16.16 (nearest mode), box-averages B,G,R
// (box mode) and takes the nearest pixel otherwise; an enlargement interpolates each source cell bilinearly.
void ResizeImage(const CodedImage& source, const CodedImage& target, GrayResizeMode mode);

}  // namespace portiva::core
