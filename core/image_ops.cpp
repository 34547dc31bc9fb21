/*
 * Turns a 32-bit format code into plane sizes, byte offsets and pixel addresses, and builds
 * copying, drawing, resizing and smoothing on them. Copies, fills and offsets work from the fields
 * that DecodeLayout extracts, while pixel reads and writes go through Locate, which switches on
 * the whole code. To build an image, GeometryOf gives the sizes, the caller supplies a block of
 * that many bytes, and LayOutPlanes points the planes into it. Smoothing likewise uses caller
 * buffers, sized by SmoothPaddedBytes and SmoothSumEntries. No state is kept between calls, and
 * pixel coordinates are mostly the caller's to keep in range.
 */
#include "core/image_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/block_size.h"
#include "core/row_copy.h"

namespace portiva::core {
namespace {

uint8_t* At(uint8_t* row_start, int32_t pitch, int32_t y, int32_t offset) {
  // The row number is widened before the product: row 40000 at a pitch of 60000 lies 2.4 billion
  // bytes in, past int32.
  return row_start + static_cast<ptrdiff_t>(y) * pitch + offset;
}

// Narrower than the range in GeometryOf, which also takes 0x26: a code of count 3 with that
// packing gets a size there, but Plane0PixelBytes answers 0 and a window copy is refused.
bool IsPairPacking(uint32_t packing) { return packing == 0x01 || (packing >= 0x21 && packing <= 0x25); }

// Bytes a pixel of plane 0, or 0 for a packed code of three bytes a pixel with an unknown packing.
int32_t Plane0PixelBytes(const LayoutFields& f) {
  if (f.planar) return f.subsampling == 3 ? 3 : 1;
  if (f.count != 3) return 1;
  if (f.packing == 0x00) return 3;
  if (IsPairPacking(f.packing)) return 2;
  return 0;
}

// True when a chroma plane holds one byte for two pixels across. A two-plane layout holds two
// interleaved bytes for those two pixels, so its byte offset along the row equals the luma's and
// must not be halved.
bool ThreePlaneHalfWidth(const LayoutFields& f) {
  return f.planar && (f.subsampling == 1 || f.subsampling == 2) && !f.two_plane;
}

int32_t RoundUp4(int32_t v) { return static_cast<int32_t>(PaddedPitch(static_cast<uint32_t>(v))); }

// a x b, or 0 (which no allocation serves) for a block past what a pool serves.
size_t SmoothBlockCount(int64_t a, int64_t b) {
  const int64_t count = BlockSize(a, b);
  return count > 0 ? static_cast<size_t>(count) : 0;
}

}  // namespace

// The fields overlap: packing is the whole top byte, which for planar codes also holds variant,
// the planar bit and subsampling. Thus 0x10400013 gives planar 1, subsampling 0, variant 0,
// packing 0x10, sample_bytes 1 and count 3.
LayoutFields DecodeLayout(uint32_t format) {
  LayoutFields f{};
  f.planar = (format >> 28) & 1u;
  f.subsampling = format >> 29;
  f.variant = (format >> 24) & 15u;
  f.packing = format >> 24;
  f.count = format & 15u;
  f.sample_bytes = (format >> 4) & 15u;
  // Subsampling 3 also counts as two planes, although its first plane holds three bytes a pixel
  // and its second one.
  f.two_plane = f.planar && ((f.subsampling == 2 && (f.variant == 1 || f.variant == 2)) ||
                             (f.subsampling == 1 && f.variant == 6) || f.subsampling == 3);
  return f;
}

// The low digit of the code counts channels, so a two-plane code with count 3 still has 2 planes.
// The cap of 4 keeps loops inside the four-entry arrays of GeometryOf.
int32_t PlaneCount(const LayoutFields& f) {
  if (!f.planar) return 1;
  if (f.two_plane) return 2;
  return std::min<int32_t>(static_cast<int32_t>(f.count), 4);
}

// False means an unknown packing, with *out untouched. A layout that is known but too large still
// returns true, with total_bytes 0, so a caller has to test both before allocating.
bool GeometryOf(uint32_t format, int32_t width, int32_t height, PlaneGeometry* out) {
  const LayoutFields f = DecodeLayout(format);
  // Sizes in 64 bits: a host's width near the end of int32 overflowed the rows' bytes, and on a 32-bit build the
  // block's bytes wrapped to a small block laid out for the whole geometry.
  const int64_t w = width, h = height;
  // Odd sizes round up so that the last column and row still have chroma. A three-plane 5 x 3
  // image with subsampling 2 gets 6 x 4 luma and two 3 x 2 chroma planes; with pitches 8, 4 and 4
  // that is 32 + 8 + 8 = 48 bytes.
  const int64_t even_w = (w + 1) & ~int64_t{1};
  const int64_t even_h = (h + 1) & ~int64_t{1};
  const int64_t half_w = (w + 1) >> 1;
  int32_t planes = 1;
  int64_t row_bytes[4] = {};
  int64_t rows[4] = {};
  auto set = [&](int32_t i, int64_t bytes, int64_t count) {
    row_bytes[i] = bytes;
    rows[i] = count;
  };
  if (!f.planar) {
    const int64_t sample = f.sample_bytes;
    if (f.packing == 0x00) {
      set(0, w * 3 * sample, h);
    } else if (f.packing == 0x01 || (f.packing >= 0x21 && f.packing <= 0x26)) {
      set(0, w * 2 * sample, h);
    } else {
      return false;
    }
  } else {
    planes = PlaneCount(f);
    // Full-size planes are the default; the subsampling cases below overwrite them, and
    // subsampling 0 keeps them.
    for (int32_t i = 0; i < planes; ++i) set(i, w, h);
    if (f.subsampling == 2) {
      set(0, even_w, even_h);
      for (int32_t i = 1; i < planes; ++i) set(i, f.two_plane ? even_w : half_w, even_h >> 1);
    } else if (f.subsampling == 1) {
      set(0, even_w, h);
      for (int32_t i = 1; i < planes; ++i) set(i, f.two_plane ? even_w : half_w, h);
    } else if (f.subsampling == 3) {
      set(0, 3 * w, h);
      set(1, w, h);
    }
  }
  PlaneGeometry g;
  g.planes = planes;
  uint64_t total = 0;
  bool fits = true;
  for (int32_t i = 0; i < planes; ++i) {
    const int64_t pitch = (row_bytes[i] + 3) & ~int64_t{3};
    // The pitch is tested, not the row bytes, because rounding up to 4 can itself pass int32. It
    // is at least as large as the row bytes, so one test covers both casts.
    fits = fits && pitch <= INT32_MAX && rows[i] <= INT32_MAX;
    if (!fits) break;
    g.row_bytes[i] = static_cast<int32_t>(row_bytes[i]);
    g.rows[i] = static_cast<int32_t>(rows[i]);
    g.pitch[i] = static_cast<int32_t>(pitch);
    // With non-negative sizes that passed the test, a plane is below 2^62 bytes, so even four of
    // them cannot overflow the 64-bit sum.
    total += static_cast<uint64_t>(pitch) * static_cast<uint64_t>(rows[i]);
  }
  // A block past 4 GiB, or a row past int32, has no bytes: no allocation serves it.
  g.total_bytes = fits && total <= UINT32_MAX ? static_cast<size_t>(total) : 0;
  *out = g;
  return true;
}

// The geometry must come from GeometryOf for the same format and size, and the block must hold its
// total_bytes. The image only points into the block and does not own it; entries past
// geometry.planes keep their old pointers.
void LayOutPlanes(Image* image, uint32_t format, int32_t width, int32_t height, const PlaneGeometry& geometry,
                  uint8_t* block) {
  image->format = format;
  image->width = width;
  image->height = height;
  uint8_t* next = block;
  for (int32_t i = 0; i < geometry.planes; ++i) {
    image->plane[i] = next;
    image->pitch[i] = geometry.pitch[i];
    // Planes follow one another without a gap, in the order in which GeometryOf added them up;
    // changing one side alone would run the last plane past the block.
    next += static_cast<size_t>(geometry.pitch[i]) * static_cast<size_t>(geometry.rows[i]);
  }
}

// ---- Copy, fill, offset -------------------------------------------------------------------------------------------

ImageStatus CopyImageWindow(const Image& source, int32_t sx, int32_t sy, const Image& target, int32_t dx, int32_t dy,
                            int32_t w, int32_t h) {
  // Compares objects, not pixels: moving a window inside one Image object copies nothing and still
  // reports kOk.
  if (&source == &target) return ImageStatus::kOk;
  if (source.format != target.format) return ImageStatus::kFormatMismatch;
  const LayoutFields f = DecodeLayout(source.format);
  const int32_t bytes0 = Plane0PixelBytes(f);
  if (bytes0 == 0) return ImageStatus::kUnsupportedFormat;
  const int32_t planes = PlaneCount(f);
  // Checked for all planes before the first row is copied, so a missing chroma plane cannot leave
  // a target with new luma and old chroma.
  for (int32_t i = 0; i < planes; ++i) {
    if (source.plane[i] == nullptr || target.plane[i] == nullptr) return ImageStatus::kMissingPlane;
  }
  // The window is not clipped to either image; the caller keeps it inside both. A negative width
  // becomes 0 bytes here, where the cast to size_t alone would make it huge.
  CopyRows(At(target.plane[0], target.pitch[0], dy, dx * bytes0), target.pitch[0],
           At(source.plane[0], source.pitch[0], sy, sx * bytes0), source.pitch[0],
           static_cast<size_t>(std::max(0, w * bytes0)), h);
  const bool half_x = ThreePlaneHalfWidth(f);
  const bool half_y = f.planar && f.subsampling == 2;
  for (int32_t i = 1; i < planes; ++i) {
    const int32_t cx = half_x ? 2 : 1;
    const int32_t cy = half_y ? 2 : 1;
    CopyRows(At(target.plane[i], target.pitch[i], dy / cy, dx / cx), target.pitch[i],
             At(source.plane[i], source.pitch[i], sy / cy, sx / cx), source.pitch[i],
             static_cast<size_t>(std::max(0, w / cx)), h / cy);
  }
  return ImageStatus::kOk;
}

ImageStatus CopyImage(const Image& source, const Image& target) {
  if (&source == &target) return ImageStatus::kOk;
  if (source.format != target.format) return ImageStatus::kFormatMismatch;
  // The window is the source's full size, so the target must be at least that large; its own width
  // and height are not consulted.
  return CopyImageWindow(source, 0, 0, target, 0, 0, source.width, source.height);
}

// Only the low byte of value is used, so 256 fills with 0. Rows are filled over their whole pitch,
// padding included, counted from the plane pointer; in a view moved by OffsetImage that reaches
// beyond the window.
void FillImage(const Image& image, int32_t value) {
  const LayoutFields f = DecodeLayout(image.format);
  const auto byte = static_cast<uint8_t>(value);
  if (!f.planar) {
    // Packing 0x40 keeps its extra half height of rows in the single plane: a height of 480 fills
    // 720 rows.
    const int32_t rows = (f.packing == 0x40 && f.count == 3) ? 3 * image.height / 2 : image.height;
    if (image.plane[0]) FillRows(image.plane[0], image.pitch[0], byte, static_cast<size_t>(image.pitch[0]), rows);
    return;
  }
  const int32_t planes = PlaneCount(f);
  for (int32_t i = 0; i < planes; ++i) {
    const int32_t rows = (i > 0 && f.subsampling == 2) ? image.height / 2 : image.height;
    if (image.plane[i]) FillRows(image.plane[i], image.pitch[i], byte, static_cast<size_t>(image.pitch[i]), rows);
  }
}

// Moves only the plane pointers. Width, height and pitch stay, nothing is checked against the
// bounds, and the old pointers are lost, so whoever frees the block must keep its start elsewhere.
void OffsetImage(Image* image, int32_t x, int32_t y) {
  const LayoutFields f = DecodeLayout(image->format);
  // An unknown packing gives 0 bytes a pixel; taking at least 1 makes x count as bytes there.
  const int32_t bytes0 = std::max(1, Plane0PixelBytes(f));
  image->plane[0] = At(image->plane[0], image->pitch[0], y, bytes0 * x);
  if (!f.planar) return;
  const int32_t planes = PlaneCount(f);
  for (int32_t i = 1; i < planes; ++i) {
    int32_t cx = x;
    int32_t cy = y;
    if (f.subsampling == 2) {
      // Two planes: x pixels are x / 2 chroma pairs of two bytes, which is x bytes again for even
      // x. Separate planes hold one byte a pair, hence x / 2.
      cx = f.two_plane ? x : x / 2;
      cy = y / 2;
    } else if (f.subsampling == 1) {
      cx = f.two_plane ? x : x / 2;
    }
    image->plane[i] = At(image->plane[i], image->pitch[i], cy, cx);
  }
}

// ---- Pixel access ------------------------------------------------------------------------------------------------

namespace {

// The first channel lands in bits 16 to 23: channels 1, 2, 3 give 0x010203. SetPixel and the
// resizing code take values apart in the same order.
uint32_t Pack(uint32_t c0, uint32_t c1, uint32_t c2) { return c0 << 16 | c1 << 8 | c2; }

// The pointers lead into the image's own planes, so writing through them changes the image.
struct ChannelBytes {
  uint8_t* c[3] = {};
};

// Where the three channels of pixel (x, y) live; null for a channel the code does not carry.
ChannelBytes Locate(const Image& im, int32_t x, int32_t y) {
  ChannelBytes b;
  uint8_t* row = im.plane[0] ? At(im.plane[0], im.pitch[0], y, 0) : nullptr;
  auto chroma = [&im](int32_t plane, int32_t cy, int32_t cx) { return At(im.plane[plane], im.pitch[plane], cy, cx); };
  // Start of the four-byte group that pixels x and x + 1 share for even x: x = 4 and x = 5 both
  // give 8.
  const int32_t pair = 4 * (x / 2);
  switch (im.format) {
    case layout_code::kGray1:
      b.c[0] = row + x;
      break;
    case layout_code::kBgr:
    case layout_code::kRgb:
    case layout_code::kYuv:
    case 0x00400013:
    case 0x00800013:
      b.c[0] = row + 3 * x;
      b.c[1] = row + 3 * x + 1;
      b.c[2] = row + 3 * x + 2;
      break;
    case layout_code::kYuv444Planar:
      b = {{row + x, chroma(1, y, x), chroma(2, y, x)}};
      break;
    case layout_code::kYuv422Planar:
      b = {{row + x, chroma(1, y, x / 2), chroma(2, y, x / 2)}};
      break;
    case layout_code::kYuv422Lp:
      // 2 * (x / 2) clears the lowest bit, so both pixels of a pair find the same two chroma
      // bytes: x = 4 and x = 5 both read bytes 4 and 5.
      b = {{row + x, chroma(1, y, 2 * (x / 2)), chroma(1, y, 2 * (x / 2) + 1)}};
      break;
    case layout_code::kYuv420Planar:
      b = {{row + x, chroma(1, y / 2, x / 2), chroma(2, y / 2, x / 2)}};
      break;
    case layout_code::kYuv420Lp:
      b = {{row + x, chroma(1, y / 2, 2 * (x / 2)), chroma(1, y / 2, 2 * (x / 2) + 1)}};
      break;
    case layout_code::kYuv420Vu:
      // The chroma bytes are stored in the opposite order to kYuv420Lp; swapping the pointers
      // keeps the channel order of the packed value the same for callers.
      b = {{row + x, chroma(1, y / 2, 2 * (x / 2) + 1), chroma(1, y / 2, 2 * (x / 2))}};
      break;
    case layout_code::kYuyv:
      b = {{row + 2 * x, row + pair + 1, row + pair + 3}};
      break;
    case layout_code::kUyvy:
      b = {{row + 2 * x + 1, row + pair, row + pair + 2}};
      break;
    case layout_code::kYyuv:
      b = {{row + pair + (x & 1), row + pair + 2, row + pair + 3}};
      break;
    case layout_code::kY1VY0U:
      // The lumas are stored in reverse: an even x reads byte 2 of the group, an odd x byte 0.
      b = {{row + pair + 2 - 2 * (x & 1), row + pair + 3, row + pair + 1}};
      break;
    case layout_code::kY8U4V4: {
      // Eight pixels take 16 bytes: 8 lumas, then 4 and 4 chroma bytes. For x = 13 the group
      // starts at 16, the luma is byte 21 and the chroma bytes are 26 and 30.
      const int32_t group = 16 * (x / 8);
      b = {{row + group + x % 8, row + group + 8 + (x % 8) / 2, row + group + 12 + (x % 8) / 2}};
      break;
    }
    default:
      break;
  }
  return b;
}

}  // namespace

// Coordinates are not checked. A code that Locate does not know reads as 0, which a caller cannot
// tell from a pixel whose channels are all 0.
uint32_t GetPixel(const Image& image, int32_t x, int32_t y) {
  if (image.format == layout_code::kGray1) return Pack(At(image.plane[0], image.pitch[0], y, x)[0], 0x80, 0x80);
  const uint32_t format = image.format == 0x10400013 ? layout_code::kYuv444Planar : image.format;
  // The copy lets the format be replaced without touching the caller's image; it shares the same
  // plane memory.
  Image view = image;
  view.format = format;
  const ChannelBytes b = Locate(view, x, y);
  if (b.c[0] == nullptr) return 0;
  return Pack(*b.c[0], *b.c[1], *b.c[2]);
}

void SetPixel(const Image& image, int32_t x, int32_t y, uint32_t value) {
  // The YYUV code is read-only: its two lumas share a pair in a way no writer of ours produces.
  if (image.format == layout_code::kYyuv) return;
  const ChannelBytes b = Locate(image, x, y);
  // Channels without an address are skipped, so gray keeps only the top byte and an unknown code
  // writes nothing. Where pixels share chroma the last write wins: setting x = 4 and then x = 5
  // leaves the chroma of x = 5 on both.
  for (int32_t i = 0; i < 3; ++i) {
    if (b.c[i]) *b.c[i] = static_cast<uint8_t>(value >> (16 - 8 * i));
  }
}

// Reads the bytes as kYuyv whatever the image's format says, so the caller must know that the
// layout fits.
uint32_t GetPixelYuyv(const Image& image, int32_t x, int32_t y) {
  Image view = image;
  view.format = layout_code::kYuyv;
  const ChannelBytes b = Locate(view, x, y);
  return Pack(*b.c[0], *b.c[1], *b.c[2]);
}

void SetPixelYuyv(const Image& image, int32_t x, int32_t y, uint32_t value) {
  Image view = image;
  view.format = layout_code::kYuyv;
  SetPixel(view, x, y, value);
}

// Unlike GetPixel this answers only for the codes listed; others, such as kBgr, give 0 without
// reading a byte.
uint32_t GetLuma(const Image& image, int32_t x, int32_t y) {
  switch (image.format) {
    case layout_code::kGray1:
    case layout_code::kYuv444Planar:
    case layout_code::kYuv422Planar:
    case layout_code::kYuv422Lp:
    case layout_code::kYuv420Planar:
    case layout_code::kYuv420Lp:
    case layout_code::kYuv420Vu:
    case layout_code::kYuv:
    case layout_code::kYuyv:
    case layout_code::kUyvy:
    case layout_code::kYyuv:
    case layout_code::kY1VY0U:
      return *Locate(image, x, y).c[0];
    default:
      return 0;
  }
}

// Bounding box of the pixels that differ from colour, right and bottom exclusive. Differing pixels
// in columns 3 to 7 and rows 2 to 4 give left 3, top 2, right 8, bottom 5. Other formats than kBgr
// get a default Rect.
Rect ValidRect(const Image& image, uint32_t colour) {
  if (image.format != layout_code::kBgr) return {};
  const int32_t w = image.width;
  const int32_t h = image.height;
  auto differs = [&](int32_t x, int32_t y) { return GetPixel(image, x, y) != colour; };
  auto row_differs = [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x) {
      if (differs(x, y)) return true;
    }
    return false;
  };
  int32_t top = 0;
  while (top < h && !row_differs(top)) ++top;
  // No pixel differs: top equals bottom, so the box has no height, which is how a caller can
  // recognise it.
  if (top == h) return {w, h, 1, h};
  int32_t bottom = h;
  while (bottom > top && !row_differs(bottom - 1)) --bottom;
  // Left and right start inverted, so the first differing pixel sets both. Row top is known to
  // differ, so at least one such pixel exists.
  Rect box{w, top, 0, bottom};
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!differs(x, y)) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
    }
  }
  return box;
}

// ---- Drawing -------------------------------------------------------------------------------------------------------

void DrawPoint(const Image& image, int32_t x, int32_t y, uint32_t colour, int32_t radius) {
  const int64_t r2 = static_cast<int64_t>(radius) * radius;
  for (int32_t py = std::max(0, y - radius); py <= std::min(image.height - 1, y + radius); ++py) {
    for (int32_t px = std::max(0, x - radius); px <= std::min(image.width - 1, x + radius); ++px) {
      const int64_t dx = px - x;
      const int64_t dy = py - y;
      // The comparison is strict: radius 0 draws nothing, radius 1 only the centre, and radius 2 a
      // 3 x 3 block, since 1 + 1 < 4 but 2 * 2 is not.
      if (dx * dx + dy * dy < r2) SetPixel(image, px, py, colour);
    }
  }
}

bool DrawLine(const Image& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t half_width) {
  const Rect bounds = Rect::OfSize(image.width, image.height);
  // An end point outside the image rejects the whole line before anything is drawn; it is not
  // clipped.
  if (!bounds.Contains(x0, y0) || !bounds.Contains(x1, y1)) return false;
  // Equal end points report success but draw nothing. This also keeps the divisions below from
  // dividing by zero, as the longer difference is now at least 1.
  if (x0 == x1 && y0 == y1) return true;
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  // Stepping along the longer axis leaves no gaps, and the thickness is laid across the other one.
  // From (0, 0) to (10, 4), x = 5 gives y = 4 * 5 / 10 = 2, and a half_width of 1 paints rows 1 to
  // 3.
  if (std::abs(dx) < std::abs(dy)) {
    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      const int32_t x = (x0 * dy + dx * (y - y0)) / dy;
      for (int32_t px = std::max(0, x - half_width); px <= std::min(image.width - 1, x + half_width); ++px) {
        SetPixel(image, px, y, colour);
      }
    }
  } else {
    for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
      const int32_t y = (y0 * dx + dy * (x - x0)) / dx;
      for (int32_t py = std::max(0, y - half_width); py <= std::min(image.height - 1, y + half_width); ++py) {
        SetPixel(image, x, py, colour);
      }
    }
  }
  return true;
}

void DrawRect(const Image& image, const Rect& rect, uint32_t colour, int32_t half_width) {
  auto band = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {  // inclusive
    for (int32_t y = std::max(0, y0); y <= std::min(image.height - 1, y1); ++y) {
      for (int32_t x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x) SetPixel(image, x, y, colour);
    }
  };
  // The edges are centred on the outermost pixels inside the rectangle, hence right - 1 and bottom
  // - 1. Each band ends at the rectangle's own corners, so a thick outline has its outer corner
  // squares left out.
  band(rect.left, rect.right - 1, rect.top - half_width, rect.top + half_width);
  band(rect.left, rect.right - 1, rect.bottom - 1 - half_width, rect.bottom - 1 + half_width);
  band(rect.left - half_width, rect.left + half_width, rect.top, rect.bottom - 1);
  band(rect.right - 1 - half_width, rect.right - 1 + half_width, rect.top, rect.bottom - 1);
}

void DrawEllipse(const Image& image, int32_t cx, int32_t cy, int32_t a, int32_t b, EllipseTrig trig, uint32_t colour) {
  if (a == 0 || b == 0) return;
  const int32_t half = std::max(std::abs(a), std::abs(b));
  const float a2 = static_cast<float>(a) * static_cast<float>(a);
  const float b2 = static_cast<float>(b) * static_cast<float>(b);
  for (int32_t y = std::max(0, cy - half); y <= std::min(image.height - 1, cy + half); ++y) {
    for (int32_t x = std::max(0, cx - half); x <= std::min(image.width - 1, cx + half); ++x) {
      const auto dx = static_cast<float>(x - cx);
      const auto dy = static_cast<float>(y - cy);
      // Turns the offset into the ellipse's own axes: w runs along (cosine, sine), where a is the
      // half axis, and u across it, where b is.
      const float u = trig.sine * dx - trig.cosine * dy;
      const float w = trig.sine * dy + trig.cosine * dx;
      // Equals u^2 / b^2 + w^2 / a^2, which is 1 on the curve. The band from 0.9 to 1.1 makes the
      // line thicker as the ellipse grows: with a = 100 and no rotation, offsets 95 to 100 are
      // painted along that axis, the scan box stopping at 100.
      const float v = (a2 * u * u + b2 * w * w) / (a2 * b2);
      if (v >= 0.9f && v <= 1.1f) SetPixel(image, x, y, colour);
    }
  }
}

// ---- Resizing ------------------------------------------------------------------------------------------------------

namespace {

uint8_t* GrayAt(const GrayPlane& p, int32_t x, int32_t y) { return At(p.data, p.pitch, y, x); }

void NearestGray(const GrayPlane& s, const GrayPlane& t) {
  for (int32_t j = 0; j < t.height; ++j) {
    // Truncation keeps the index below the source height even for the last row: going from 4 rows
    // to 10, row 9 reads 36 / 10 = 3.
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(j) * s.height / t.height);
    for (int32_t i = 0; i < t.width; ++i) {
      *GrayAt(t, i, j) = *GrayAt(s, static_cast<int32_t>(static_cast<int64_t>(i) * s.width / t.width), sy);
    }
  }
}

// Needs a target no larger than the source, as ResizeGray ensures; otherwise a block could be
// empty. From 10 columns to 4, column 1 covers columns 2 to 4 with its centre at 3; a centre of
// 100 and a maximum of 201 give 150.
void CentreAndMaximum(const GrayPlane& s, const GrayPlane& t) {
  for (int32_t j = 0; j < t.height; ++j) {
    const int32_t y0 = j * s.height / t.height;
    const int32_t y1 = std::min((j + 1) * s.height / t.height, s.height);
    for (int32_t i = 0; i < t.width; ++i) {
      const int32_t x0 = i * s.width / t.width;
      const int32_t x1 = std::min((i + 1) * s.width / t.width, s.width);
      int32_t maximum = 0;
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) maximum = std::max<int32_t>(maximum, *GrayAt(s, x, y));
      }
      const int32_t centre = *GrayAt(s, (x0 + x1) / 2, (y0 + y1) / 2);
      *GrayAt(t, i, j) = static_cast<uint8_t>((centre + maximum) >> 1);
    }
  }
}

// Integer blocks of fx x fy samples, each channel of `channels` interleaved ones averaged with a Q23 reciprocal.
void BoxMean(const uint8_t* source, int32_t source_pitch, uint8_t* target, int32_t target_pitch, int32_t channels,
             int32_t sw, int32_t sh, int32_t tw, int32_t th) {
  // Whole blocks only: from 10 columns to 4 each block is 2 wide, and the last two source columns
  // do not count.
  const int32_t fx = sw / tw;
  const int32_t fy = sh / th;
  const uint32_t area = static_cast<uint32_t>(fx) * static_cast<uint32_t>(fy);
  // A target larger than the source in either direction makes a factor 0; leaving here avoids the
  // division by zero below.
  if (area == 0) return;
  // Rounded to nearest so that flat areas keep their value: for 3 x 3 it is 932068, and a block of
  // 255 sums to 2295, which comes back as 255. A truncated 932067 would give 254.
  const uint32_t reciprocal = (area / 2 + 0x800000u) / area;
  for (int32_t j = 0; j < th; ++j) {
    for (int32_t i = 0; i < tw; ++i) {
      for (int32_t c = 0; c < channels; ++c) {
        uint32_t sum = 0;
        for (int32_t y = j * fy; y < (j + 1) * fy; ++y) {
          const uint8_t* row = source + static_cast<ptrdiff_t>(y) * source_pitch;
          for (int32_t x = i * fx; x < (i + 1) * fx; ++x) sum += row[x * channels + c];
        }
        target[static_cast<ptrdiff_t>(j) * target_pitch + i * channels + c] =
            static_cast<uint8_t>((static_cast<uint64_t>(sum) * reciprocal) >> 23);
      }
    }
  }
}

}  // namespace

void ResizeGray(const GrayPlane& s, const GrayPlane& t, ResizeMethod method) {
  if (s.width <= 0 || s.height <= 0 || t.width <= 0 || t.height <= 0) return;
  if (s.width == t.width && s.height == t.height) {
    CopyRows(t.data, t.pitch, s.data, s.pitch, static_cast<size_t>(s.width), s.height);
    return;
  }
  // Growing in one direction is enough to count as not reducing. The two block methods then do
  // nothing and the target keeps its old bytes.
  const bool reduces = t.width <= s.width && t.height <= s.height;
  if (method == ResizeMethod::kNearest) {
    NearestGray(s, t);
  } else if (reduces && method == ResizeMethod::kCentreAndMaximum) {
    CentreAndMaximum(s, t);
  } else if (reduces && method == ResizeMethod::kBoxMean) {
    BoxMean(s.data, s.pitch, t.data, t.pitch, 1, s.width, s.height, t.width, t.height);
  }
}

void ResizeImage(const Image& s, const Image& t, ResizeMethod method) {
  if (s.width <= 0 || s.height <= 0 || t.width <= 0 || t.height <= 0) return;
  if (s.format == layout_code::kGray1 && t.format == layout_code::kGray1) {
    ResizeGray({s.plane[0], s.pitch[0], s.width, s.height}, {t.plane[0], t.pitch[0], t.width, t.height}, method);
    return;
  }
  if (t.width <= s.width && t.height <= s.height) {
    if (s.format == layout_code::kYuyv && t.format == layout_code::kYuyv && method == ResizeMethod::kNearest) {
      // 16.16 steps, rounded down, so the last position cannot pass the source's edge. From 640 to
      // 320 the step is 2.0, and pair k = 1 reads columns 4 and 6.
      const auto step_x = static_cast<uint32_t>((static_cast<uint64_t>(s.width) << 16) / t.width);
      const auto step_y = static_cast<uint32_t>((static_cast<uint64_t>(s.height) << 16) / t.height);
      for (int32_t j = 0; j < t.height; ++j) {
        const auto sy = static_cast<int32_t>((static_cast<uint64_t>(j) * step_y) >> 16);
        for (int32_t k = 0; 2 * k + 1 < t.width; ++k) {
          const uint64_t a = static_cast<uint64_t>(2 * k) * step_x;
          const auto first = static_cast<int32_t>(a >> 16);
          const auto second = static_cast<int32_t>((a + step_x) >> 16);
          const uint32_t p0 = GetPixelYuyv(s, first, sy);
          const uint32_t p1 = GetPixelYuyv(s, second, sy);
          // Target pixels of a pair share chroma, so both writes carry that of the second source
          // pixel; only the luma of the first differs.
          SetPixelYuyv(t, 2 * k, j, (p0 & 0xFF0000u) | (p1 & 0xFFFFu));
          SetPixelYuyv(t, 2 * k + 1, j, p1);
        }
      }
      return;
    }
    if (s.format == layout_code::kBgr && t.format == layout_code::kBgr && method == ResizeMethod::kBoxMean) {
      BoxMean(s.plane[0], s.pitch[0], t.plane[0], t.pitch[0], 3, s.width, s.height, t.width, t.height);
      return;
    }
    for (int32_t j = 0; j < t.height; ++j) {
      for (int32_t i = 0; i < t.width; ++i) {
        // Nearest pixel for the remaining format pairs, whatever method was asked for; going
        // through packed pixels lets the two layouts differ, but channels are not converted.
        SetPixel(t, i, j, GetPixel(s, i * s.width / t.width, j * s.height / t.height));
      }
    }
    return;
  }
  // Enlarging walks the source, and each source pixel fills its own tile of the target. From 3
  // columns to 8 the tiles start at 0, 2 and 5 with widths 2, 3 and 3, so they meet without gap or
  // overlap.
  for (int32_t j = 0; j < s.height; ++j) {
    const int32_t r0 = j * t.height / s.height;
    const int32_t bh = (j + 1) * t.height / s.height - r0;
    const int32_t j1 = std::min(j + 1, s.height - 1);
    for (int32_t i = 0; i < s.width; ++i) {
      const int32_t c0 = i * t.width / s.width;
      const int32_t bw = (i + 1) * t.width / s.width - c0;
      // A tile is empty when that direction shrinks while the other grows; such source pixels are
      // passed over.
      if (bw <= 0 || bh <= 0) continue;
      // The last column and row have no next neighbour and blend with themselves, which repeats
      // the edge value.
      const int32_t i1 = std::min(i + 1, s.width - 1);
      const uint32_t p00 = GetPixel(s, i, j);
      const uint32_t p10 = GetPixel(s, i1, j);
      const uint32_t p01 = GetPixel(s, i, j1);
      const uint32_t p11 = GetPixel(s, i1, j1);
      for (int32_t v = 0; v < bh; ++v) {
        for (int32_t u = 0; u < bw; ++u) {
          uint32_t value = 0;
          for (int32_t shift = 0; shift <= 16; shift += 8) {
            auto ch = [shift](uint32_t p) { return static_cast<int64_t>((p >> shift) & 0xFF); };
            const int64_t top = (bw - u) * ch(p00) + u * ch(p10);
            const int64_t bottom = (bw - u) * ch(p01) + u * ch(p11);
            // The weights add up to bw * bh, so the result stays within the four corner values and
            // fits a byte. In a tile 4 wide and 1 high, u = 1 between 100 and 200 gives (3 * 100 +
            // 200) / 4 = 125.
            const int64_t mixed = ((bh - v) * top + v * bottom) / (static_cast<int64_t>(bw) * bh);
            value |= static_cast<uint32_t>(mixed & 0xFF) << shift;
          }
          SetPixel(t, c0 + u, r0 + v, value);
        }
      }
    }
  }
}

// ---- Box smoothing
// ---------------------------------------------------------------------------------------------------

void Integral(const uint8_t* source, int32_t source_pitch, int32_t kind, uint16_t* sums, uint32_t* squares,
              int32_t pitch, int32_t w, int32_t h) {
  // Only bytes are summed, unsigned for 16 and signed for 272; for another kind the tables are
  // left as they were.
  if (kind != 16 && kind != 272) return;
  const bool is_signed = kind == 272;
  // The tables have one more row and column than the image, both zero, so that a box touching the
  // top or left edge needs no special case. The pitch counts entries, not bytes, and must be at
  // least w + 1.
  std::memset(sums, 0, sizeof(uint16_t) * static_cast<size_t>(w + 1));
  if (squares) std::memset(squares, 0, sizeof(uint32_t) * static_cast<size_t>(w + 1));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = source + static_cast<ptrdiff_t>(y) * source_pitch;
    uint16_t* above = sums + static_cast<ptrdiff_t>(y) * pitch;
    uint16_t* here = above + pitch;
    uint32_t* above_sq = squares ? squares + static_cast<ptrdiff_t>(y) * pitch : nullptr;
    uint32_t* here_sq = squares ? above_sq + pitch : nullptr;
    uint32_t line = 0;
    uint32_t line_sq = 0;
    here[0] = 0;
    if (here_sq) here_sq[0] = 0;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t v = is_signed ? static_cast<int8_t>(row[x]) : row[x];
      line += static_cast<uint32_t>(v);
      // Sums wrap at 16 bits by design: the four-corner difference wraps the same way and is exact
      // as long as the box's own sum fits 16 bits.
      here[x + 1] = static_cast<uint16_t>(above[x + 1] + line);
      if (here_sq) {
        line_sq += static_cast<uint32_t>(v * v);
        here_sq[x + 1] = above_sq[x + 1] + line_sq;
      }
    }
  }
}

size_t SmoothPaddedBytes(int32_t w, int32_t h, int32_t size) {
  const int64_t pitch = (int64_t{w} + size + 3) & ~int64_t{3};
  return SmoothBlockCount(pitch, int64_t{h} + size);
}

// Counts 16-bit entries, not bytes. The extra row and column are the zero ones that Integral
// writes, and the pitch must stay equal to sum_pitch in SmoothBlock.
size_t SmoothSumEntries(int32_t w, int32_t h, int32_t size) {
  const int64_t pitch = (int64_t{w} + size + 4) & ~int64_t{3};
  return SmoothBlockCount(pitch, int64_t{h} + size + 1);
}

void SmoothBlock(const uint8_t* source, int32_t source_pitch, int32_t source_kind, uint8_t* target,
                 int32_t target_pitch, int32_t target_kind, int32_t w, int32_t h, int32_t size, uint8_t* padded,
                 uint16_t* sums) {
  const int32_t padded_pitch = RoundUp4(w + size);
  // A size of 0 from SmoothPaddedBytes would clear nothing here, so a caller has to stop at 0
  // before it allocates and calls.
  std::memset(padded, 0, SmoothPaddedBytes(w, h, size));
  // The offset of size / 2 centres the window: size 3 covers source columns x - 1 to x + 1, size 4
  // covers x - 2 to x + 1. Pixels outside the source count as 0 and still divide, so borders
  // darken; at size 3 a corner averages four pixels and five zeros.
  CopyRows(padded + static_cast<ptrdiff_t>(size / 2) * padded_pitch + size / 2, padded_pitch, source, source_pitch,
           static_cast<size_t>(w), h);
  const int32_t sum_pitch = (w + size + 4) & ~3;
  Integral(padded, padded_pitch, source_kind, sums, nullptr, sum_pitch, w + size, h + size);
  // The padded copy and the sums are already complete here, so another target kind yields just
  // those and leaves the target alone.
  if (target_kind != 16) return;
  // Comes to 0 for both kinds that Integral accepts: 16 and 272 each have 1 in bits 4 to 7 and 0
  // in bits 12 to 15, so 8 - 0 - 8.
  const int32_t base = 8 * ((source_kind >> 4) & 15) - ((source_kind >> 12) & 15) - 8;
  int32_t log2 = -1;
  if ((size & (size - 1)) == 0) {
    log2 = 0;
    while ((1 << log2) < size) ++log2;
  }
  // Truncated, unlike the reciprocal in BoxMean: size 3 gives 932067, so a flat area of 255 comes
  // out as 254. Powers of two use the exact shift instead; size 4 shifts by 4.
  const uint32_t factor = log2 < 0 ? 0x800000u / (static_cast<uint32_t>(size * size) << base) : 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* upper = sums + static_cast<ptrdiff_t>(y) * sum_pitch;
    const uint16_t* lower = upper + static_cast<ptrdiff_t>(size) * sum_pitch;
    uint8_t* out = target + static_cast<ptrdiff_t>(y) * target_pitch;
    for (int32_t x = 0; x < w; ++x) {
      // Cutting back to 16 bits cancels the wrap of the sums. The true sum has to fit: with bytes
      // up to 255, size 16 reaches 65280, while size 17 could reach 73695.
      const auto box = static_cast<uint16_t>(lower[x + size] - lower[x] - upper[x + size] + upper[x]);
      out[x] = log2 >= 0 ? static_cast<uint8_t>(box >> (base + 2 * log2))
                         : static_cast<uint8_t>((static_cast<uint32_t>(box) * factor) >> 23);
    }
  }
}

}  // namespace portiva::core
