// Interior images: creation, per-plane form, copy, origin moves and pixel access.
#include "retouch_kit/interior_image.h"

#include <algorithm>

#include "core/row_copy.h"
#include "core/yuv_layout.h"
#include "platform/mask_morphology.h"
#include "retouch_kit/kit_result.h"

namespace portiva::retouch_kit {
namespace {

// Negative widths count as zero, so the cast to unsigned cannot turn them into huge values.
int32_t L(int32_t v) { return static_cast<int32_t>(core::PaddedPitch(static_cast<uint32_t>(std::max(v, 0)))); }
// The same in 64 bits, for a host's sizes, whose rows may pass int32.
int64_t L64(int64_t v) { return (std::max<int64_t>(v, 0) + 3) & ~int64_t{3}; }

// Tells the two forms of a planar image apart: a non-null first plane pointer means the plane
// fields are already filled and must not be derived again.
bool InPlanarForm(const MR31Img& image) { return image.u.planes.apu8Plane[0] != nullptr; }

// The row number is widened before the multiplication, so the offset of a far row does not
// overflow int32.
uint8_t* At(uint8_t* base, int32_t pitch, int32_t x, int32_t y) { return base + static_cast<ptrdiff_t>(y) * pitch + x; }

// Pixel sites of one pixel: the three components (null when the code holds none) and whether they may be written.
struct Sites {
  // First, second and third component in the order pixel values are packed. Gray and RGB565 fill
  // only the first, which for RGB565 points at a two-byte word.
  uint8_t* c[3] = {};
  // Set from the first component at the end of SitesOf, so every early return leaves it null and
  // MR31ImgGetY answers 0.
  uint8_t* luma = nullptr;
  // Cleared for codes that can be read but not written. A writable result may still hold null
  // sites, so MR31ImgSetPixel tests both.
  bool writable = true;
  bool rgb565 = false;
  bool gray = false;
};

// x and y must lie inside the image, because only the chroma coordinates are clamped here. A
// result with null sites makes reads return 0 and writes do nothing.
Sites SitesOf(const MR31Img& image, int32_t x, int32_t y) {
  Sites s;
  ImagePlanes p;
  if (!PlanesOf(image, &p) || p.plane[0] == nullptr) return s;
  const FormatCode f{image.u32Format};
  uint8_t* row = At(p.plane[0], p.pitch[0], 0, y);
  // Start of the four-byte group that holds the pixel's pair. For x = 5 this is row + 8, shared
  // with x = 4.
  uint8_t* q = row + 4 * (x / 2);
  // The last column and row of an odd-sized subsampled image share the last chroma sample.
  const int32_t half_x = std::min(x / 2, std::max(image.i32Width / 2 - 1, 0));
  // With a height of 5 there are two chroma rows, so y = 4 gives min(2, 1) = 1 and reuses the last
  // one.
  const int32_t half_y = std::min(y / 2, std::max(image.i32Height / 2 - 1, 0));
  // A subsampled plane one pixel across has no chroma sample at all: such a pixel cannot be read or written.
  const bool no_chroma = f.planar() && f.channels() > 1 &&
                         ((f.chroma_class() >= 1 && !f.semi_planar() && image.i32Width < 2) ||
                          (f.chroma_class() == 2 && image.i32Height < 2));
  if (no_chroma) return s;
  // Both pixels of a pair get the same chroma sites and differ only in luma, so writing one pixel
  // also changes the chroma of its neighbour.
  auto packed_pair = [&](core::YuvLayout layout) {
    const core::PairOffsets at = core::PairOffsetsOf(layout);
    s.c[0] = q + ((x & 1) == 0 ? at.y0 : at.y1);
    s.c[1] = q + at.u;
    s.c[2] = q + at.v;
  };
  switch (f.code) {
    case MR31_FMT_GRAY:
      s.c[0] = row + x;
      s.gray = true;
      break;
    case MR31_FMT_YUV:
    case MR31_FMT_RGB:
    case MR31_FMT_BGR:
    case 0x200013u:
    case 0x600013u:
      for (int32_t k = 0; k < 3; ++k) s.c[k] = row + 3 * x + k;
      break;
    case MR31_FMT_RGB565:
      s.c[0] = row + 2 * x;
      s.rgb565 = true;
      break;
    case MR31_FMT_YUYV:
      packed_pair(core::YuvLayout::kYuyv);
      break;
    case MR31_FMT_UYVY:
      packed_pair(core::YuvLayout::kUyvy);
      break;
    case MR31_FMT_Y1VY0U:
      packed_pair(core::YuvLayout::kY1vy0u);
      break;
    case MR31_FMT_YYUV:
      packed_pair(core::YuvLayout::kYyuv);
      s.writable = false;
      break;
    case MR31_FMT_Y8U4V4: {
      // Chroma is stored per group of eight pixels: x = 13 falls in the second group, and the
      // three offsets then pick the bytes inside it.
      uint8_t* g = row + core::kY8u4v4GroupBytes * (x / 8);
      s.c[0] = g + core::Y8u4v4LumaOffset(x);
      s.c[1] = g + core::Y8u4v4UOffset(x);
      s.c[2] = g + core::Y8u4v4VOffset(x);
      break;
    }
    case 0x10200013u:
      // Addressed exactly like YUV444PLANAR, but MR31ImgSetPixel leaves it alone.
      s.writable = false;
      [[fallthrough]];
    case MR31_FMT_YUV444PLANAR:
      for (int32_t k = 0; k < 3; ++k) s.c[k] = At(p.plane[k], p.pitch[k], x, y);
      break;
    case MR31_FMT_YUV422PLANAR:
    case MR31_FMT_YUV420PLANAR: {
      const int32_t cy = f.code == MR31_FMT_YUV420PLANAR ? half_y : y;
      s.c[0] = row + x;
      s.c[1] = At(p.plane[1], p.pitch[1], half_x, cy);
      s.c[2] = At(p.plane[2], p.pitch[2], half_x, cy);
      break;
    }
    case MR31_FMT_YUV422LP:
    case MR31_FMT_YUV420LP:
    case MR31_FMT_YUV420VU: {
      // Rounding x down to even finds the pair: x = 5 uses bytes 4 and 5. At width 5 the last
      // pixel, x = 4, has a pair of its own that ends one byte past the width, which is why copies
      // take whole pairs.
      uint8_t* pair = At(p.plane[1], p.pitch[1], 2 * (x / 2), f.code == MR31_FMT_YUV422LP ? y : half_y);
      const int32_t u_at = f.code == MR31_FMT_YUV420VU ? 1 : 0;
      s.c[0] = row + x;
      s.c[1] = pair + u_at;
      s.c[2] = pair + 1 - u_at;
      break;
    }
    default:
      s.writable = false;
      break;
  }
  s.luma = s.c[0];
  return s;
}

// Puts the word together low byte first, whatever the host's byte order or the pointer's
// alignment.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Fills in plane pointers and pitches without moving pixels. Non-planar images and those already
// in planar form come back unchanged, so repeated calls do no harm. On false the image has not
// been touched.
bool ToPlanar(MR31Img* image) {
  const FormatCode f{image->u32Format};
  if (!f.planar() || InPlanarForm(*image)) return true;
  uint8_t* buffer = image->u.buffer.pu8Data;
  const int32_t stored_pitch = image->u.planes.ai32Pitch[0];
  const int32_t w = image->i32Width;
  const int32_t h = image->i32Height;
  const int32_t bps = f.sample_bytes();
  ImagePlanes p;
  p.plane[0] = buffer;
  p.pitch[0] = stored_pitch;
  if (f.channels() == 1) {
    // one plane
  } else if (f.semi_planar()) {
    // The interleaved chroma plane starts right after h luma rows and keeps the stored pitch.
    p.plane[1] = buffer + static_cast<ptrdiff_t>(bps) * h * stored_pitch;
    p.pitch[1] = stored_pitch;
  } else if (f.layout() == 0 && f.chroma_class() <= 2) {
    // Example for 4:2:0 with one-byte samples, 6 by 4: luma has pitch 8 and takes 32 bytes, chroma
    // is 3 wide with pitch 4 and 2 rows, so the planes start at 0, 32 and 40 and end at 48, the
    // size MR31ImgCreate computes.
    const int32_t chroma_width = f.chroma_class() == 0 ? w : w / 2;
    const int32_t chroma_rows = f.chroma_class() == 2 ? h / 2 : h;
    // Three-plane pitches come from the width, not from the stored pitch, so a buffer in this form
    // must be laid out with exactly this padding.
    p.pitch[0] = L(w);
    p.pitch[1] = p.pitch[2] = L(chroma_width);
    p.plane[1] = buffer + static_cast<ptrdiff_t>(bps) * L(w) * h;
    p.plane[2] = p.plane[1] + static_cast<ptrdiff_t>(bps) * L(chroma_width) * chroma_rows;
  } else {
    return false;
  }
  for (int32_t k = 0; k < 4; ++k) {
    image->u.planes.apu8Plane[k] = p.plane[k];
    // Absent planes get a null pointer, but their pitch entries keep whatever they held.
    if (p.plane[k] != nullptr) image->u.planes.ai32Pitch[k] = p.pitch[k];
  }
  return true;
}

// Works on a copy of the descriptor, so the caller's image keeps its form while the planes still
// point at its pixels. A non-planar image fills only entry 0.
bool PlanesOf(const MR31Img& image, ImagePlanes* planes) {
  MR31Img copy = image;
  const FormatCode f{image.u32Format};
  if (!f.planar()) {
    planes->plane[0] = image.u.buffer.pu8Data;
    planes->pitch[0] = image.u.buffer.i32Pitch;
    return true;
  }
  if (!ToPlanar(&copy)) return false;
  for (int32_t k = 0; k < 4; ++k) {
    planes->plane[k] = copy.u.planes.apu8Plane[k];
    planes->pitch[k] = copy.u.planes.ai32Pitch[k];
  }
  return true;
}

}  // namespace portiva::retouch_kit

using namespace portiva::retouch_kit;

extern "C" {

// The size is worked out before pImg is written, so an unknown format or an excessive size leaves
// it as it was. The pixels belong to the caller until MR31ImgRelease.
int32_t MR31ImgCreate(hMemMgr hMem, MR31Img* pImg, uint32_t u32Format, int32_t i32Width, int32_t i32Height) {
  if (pImg == nullptr) return kNullArgument;
  const FormatCode f{u32Format};
  const int32_t w = i32Width;
  const int32_t h = i32Height;
  const int32_t bps = f.sample_bytes();
  // Row and block bytes in 64 bits: a width near the end of int32 overflowed them; a pitch past int32 or a block of
  // 4 GiB or more is out of memory.
  const int64_t w64 = w;
  int64_t pitch = 0;
  int64_t bytes = 0;
  if (!f.planar()) {
    if (f.kind() == 0x00) {
      pitch = L64(f.channels() * w64);
    } else if (u32Format == MR31_FMT_Y8U4V4) {
      // Its chroma lies at the end of each 8-pixel group, so a row holds whole groups.
      pitch = L64(2 * int64_t{MR31ImgAlign(u32Format, w)});
    } else if (f.kind() == 0x01 || (f.kind() >= 0x20 && f.kind() <= 0x24)) {
      pitch = L64(2 * w64);
    } else {
      return kUnknownFormat;
    }
    // For kind 0x01 the pitch already counts two bytes a pixel, so the sample size must not be
    // multiplied in again.
    bytes = int64_t{f.kind() == 0x01 ? 1 : bps} * pitch * h;
  } else {
    pitch = L64(w64);
    bytes = int64_t{h} * L64(w64);
    const int32_t further = f.channels() - 1;
    if (f.channels() == 1) {
      // one plane
    } else if (f.chroma_class() == 0) {
      bytes += int64_t{further} * h * L64(w64);
    } else if (f.chroma_class() == 1) {
      bytes += int64_t{further} * h * L64(w64 / 2);
      // The pairs of a two-plane layout take a luma pitch a row, which two half-width planes may not cover.
      if (f.semi_planar()) bytes = std::max(bytes, int64_t{2} * h * L64(w64));
    } else if (f.chroma_class() == 2 && f.layout() == 0) {
      // Chroma rows round down: a height of 5 gets two, and SitesOf clamps the last pixel row onto
      // the second.
      bytes += int64_t{further} * (h / 2) * L64(w64 / 2);
    } else {
      bytes += int64_t{h / 2} * L64(w64);
    }
  }
  // The signs need their own test: L64 turns a negative width into 0, and a negative height gives
  // a negative byte count that passes the upper limits.
  if (w < 0 || h < 0 || pitch > INT32_MAX || bytes > UINT32_MAX) return kOutOfMemory;
  pImg->i32Width = w;
  pImg->i32Height = h;
  pImg->u32Format = u32Format;
  pImg->u.buffer.i32Pitch = static_cast<int32_t>(pitch);
  pImg->u.buffer.pu8Data = portiva::platform::AllocatePixels(hMem, static_cast<size_t>(bytes));
  return pImg->u.buffer.pu8Data == nullptr ? kOutOfMemory : kOk;
}

// Clearing the pointer makes a second release a no-op. The size and format fields stay as they
// were.
void MR31ImgRelease(hMemMgr hMem, MR31Img* pImg) {
  if (pImg == nullptr || pImg->u.buffer.pu8Data == nullptr) return;
  portiva::platform::ReleasePixels(hMem, pImg->u.buffer.pu8Data);
  pImg->u.buffer.pu8Data = nullptr;
}

int32_t MR31ImgChunky2Plannar(MR31Img* pImg) {
  if (pImg == nullptr) return kNullArgument;
  return ToPlanar(pImg) ? kOk : kUnknownFormat;
}

// Copies between images of one format, without conversion. The extent comes from the source alone,
// so the destination must have room for it; its own size is neither compared nor changed.
int32_t MR31ImgCpy(const MR31Img* pSrc, MR31Img* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  if (pSrc == pDst) return kOk;
  if (pSrc->u32Format != pDst->u32Format) return kUnknownFormat;
  const FormatCode f{pSrc->u32Format};
  ImagePlanes s, d;
  if (!PlanesOf(*pSrc, &s) || !PlanesOf(*pDst, &d)) return kUnknownFormat;
  const int32_t w = pSrc->i32Width;
  const int32_t h = pSrc->i32Height;
  const int32_t bps = f.sample_bytes();
  if (!f.planar()) {
    int32_t row = w;
    if (f.channels() == 3) {
      if (f.kind() == 0x00) {
        row = 3 * w;
      } else if (f.kind() == 0x01) {
        row = 2 * w;
      } else if (f.kind() >= 0x20 && f.kind() <= 0x24) {
        // Whole pairs, or whole groups of eight for Y8U4V4: the chroma of an odd last pixel, or of a last partial
        // group, lies past two bytes a pixel, where the pixel accessors keep it and every row made here has room.
        row = 2 * MR31ImgAlign(f.code, w);
      } else {
        return kUnknownFormat;
      }
    }
    portiva::core::CopyRows(d.plane[0], d.pitch[0], s.plane[0], s.pitch[0], static_cast<size_t>(bps) * row, h);
    return kOk;
  }
  for (int32_t k = 0; k < std::min(f.plane_count(), 4); ++k) {
    int32_t row = w;
    int32_t rows = h;
    if (k > 0) {
      if (f.semi_planar()) row = (w + 1) & ~1;  // whole pairs, as above
      // A width of 5 has two chroma samples a row, matching the halving in ToPlanar.
      if (!f.semi_planar() && f.chroma_class() >= 1) row = w / 2;
      if (f.chroma_class() == 2) rows = h / 2;
    }
    // Planar pitches count samples, so pitches and row length are all scaled to bytes here.
    portiva::core::CopyRows(d.plane[k], d.pitch[k] * bps, s.plane[k], s.pitch[k] * bps, static_cast<size_t>(row) * bps,
                            rows);
  }
  return kOk;
}

// Moves the origin by advancing pointers; width and height stay, and a planar image is left in
// planar form. Where this moves pu8Data, the caller must keep the allocated address for
// MR31ImgRelease.
int32_t MR31ImgOffset(MR31Img* pImg, int32_t x, int32_t y) {
  if (pImg == nullptr) return kNullArgument;
  const FormatCode f{pImg->u32Format};
  const int32_t bps = f.sample_bytes();
  if (f.code == MR31_FMT_GRAY && !InPlanarForm(*pImg)) {
    pImg->u.buffer.pu8Data += static_cast<ptrdiff_t>(y) * pImg->u.buffer.i32Pitch + x;
    return kOk;
  }
  if (f.planar()) {
    if (!ToPlanar(pImg)) return kOk;
    for (int32_t k = 0; k < std::min(f.plane_count(), 4); ++k) {
      int32_t px = x;
      int32_t py = y;
      if (k > 0) {
        // Interleaved chroma keeps the full x, since x = 6 means pair 3, which starts at sample 6.
        // An odd x would start in the middle of a pair.
        if (f.code == MR31_FMT_YUV422PLANAR || f.code == MR31_FMT_YUV420PLANAR) px = x / 2;
        if (f.chroma_class() == 2) py = y / 2;
      }
      uint8_t*& plane = pImg->u.planes.apu8Plane[k];
      plane += static_cast<ptrdiff_t>(bps) * (static_cast<ptrdiff_t>(py) * pImg->u.planes.ai32Pitch[k] + px);
    }
    return kOk;
  }
  // Samples per pixel. Packed pairs use 2, so x should be even for the new origin to fall on the
  // start of a pair.
  int32_t b = 1;
  if (f.channels() == 3) {
    if (f.chroma_class() == 1 || f.kind() == 0x01) {
      b = 2;
    } else if (f.chroma_class() == 0) {
      b = 3;
    }
  }
  pImg->u.buffer.pu8Data += static_cast<ptrdiff_t>(bps) *
                            (static_cast<ptrdiff_t>(y) * pImg->u.buffer.i32Pitch + static_cast<ptrdiff_t>(x) * b);
  return kOk;
}

uint32_t MR31ImgGetY(const MR31Img* pImg, int32_t x, int32_t y) {
  if (pImg == nullptr) return 0;
  const Sites s = SitesOf(*pImg, x, y);
  if (s.luma == nullptr) return 0;
  // RGB565 has no luma byte, so the top five bits stand in, scaled by 8: 31 gives 248.
  return s.rgb565 ? static_cast<uint32_t>(Word(s.luma) >> 11) * 8 : *s.luma;
}

// Packs the components as first << 16, second << 8 and third, with no colour conversion. A result
// of 0 can mean either a zero pixel or one with no sites.
uint32_t MR31ImgGetPixel(const MR31Img* pImg, int32_t x, int32_t y) {
  if (pImg == nullptr) return 0;
  const Sites s = SitesOf(*pImg, x, y);
  if (s.c[0] == nullptr) return 0;
  if (s.gray) return uint32_t{*s.c[0]} << 16;
  if (s.rgb565) {
    const uint32_t word = Word(s.c[0]);
    // The low bits freed by widening stay zero: 0xF81F becomes 0xF800F8.
    return (word >> 11) << 3 << 16 | ((word >> 5) & 63) << 2 << 8 | (word & 31) << 3;
  }
  return uint32_t{*s.c[0]} << 16 | uint32_t{*s.c[1]} << 8 | *s.c[2];
}

void MR31ImgSetPixel(const MR31Img* pImg, int32_t x, int32_t y, uint32_t u32Pixel) {
  if (pImg == nullptr) return;
  const Sites s = SitesOf(*pImg, x, y);
  if (!s.writable || s.c[0] == nullptr) return;
  const auto first = static_cast<uint8_t>(u32Pixel >> 16);
  const auto second = static_cast<uint8_t>(u32Pixel >> 8);
  const auto third = static_cast<uint8_t>(u32Pixel);
  if (s.rgb565) {
    // Drops the low bits each field cannot hold: 0xFF8040 packs to 0xFC08 and reads back as
    // 0xF88040.
    const uint32_t word = (first & 0xF8u) << 8 | (second & 0xFCu) << 3 | third >> 3;
    s.c[0][0] = static_cast<uint8_t>(word);
    s.c[0][1] = static_cast<uint8_t>(word >> 8);
    return;
  }
  *s.c[0] = first;
  // Gray has no second or third site, so going on would write through null pointers.
  if (s.gray) return;
  *s.c[1] = second;
  *s.c[2] = third;
}

// Rounds a pixel count up to the format's unit: 9 becomes 12 for planar formats and MR31_FMT_YUV,
// 16 for Y8U4V4 and 10 otherwise. Negative counts give 0.
int32_t MR31ImgAlign(uint32_t u32Format, int32_t n) {
  if (n < 0) return 0;
  const FormatCode f{u32Format};
  int32_t unit = 2;
  if (u32Format == MR31_FMT_YUV || f.planar()) unit = 4;
  if (u32Format == MR31_FMT_Y8U4V4) unit = 8;
  return static_cast<int32_t>((int64_t{n} + unit - 1) / unit * unit);
}

}  // extern "C"
