// The kit's colour conversions: the shared Q15 converters (core/colour.h), with the two-plane 4:2:2 encoder
// rounding each pixel before it averages, and the format translation through B,G,R.
#include "core/colour.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/interior_image.h"
#include "retouch_kit/kit_result.h"

namespace {

using portiva::core::ConstYuvPlanes;
using portiva::core::Rounding;
using portiva::core::YuvLayout;
using portiva::core::YuvPlanes;
using namespace portiva::retouch_kit;

// Converts images between B,G,R and the YUV, R,G,B and RGB565 forms by wrapping the caller's
// pointers and pitches in plane sets and passing them to portiva::core. Encoding to YUV goes
// through Encode, which adds the rounding choice below; decoding calls DecodeToBgr directly.
// Macros produce the exported functions for fixed layouts, while MR31ImgFmtTrans chooses a
// conversion at run time from the two records' format codes. No state is kept between calls, so a
// result depends on the arguments alone.
constexpr Rounding kKit422Lp = Rounding::kBeforeAveraging;

// A packed image has one buffer, so only entry 0 is filled; the layout passed alongside tells the
// converter how the samples lie inside it.
YuvPlanes PackedOut(uint8_t* data, int32_t pitch) {
  YuvPlanes out;
  out.plane[0] = data;
  out.pitch[0] = pitch;
  return out;
}

ConstYuvPlanes PackedIn(const uint8_t* data, int32_t pitch) {
  ConstYuvPlanes in;
  in.plane[0] = data;
  in.pitch[0] = pitch;
  return in;
}

// Reads exactly count entries from both arrays, so count must not exceed what the caller supplied.
// Pixel data is not copied: the converter writes straight into the caller's planes.
YuvPlanes PlanesOut(uint8_t* const* planes, const int32_t* pitches, int32_t count) {
  YuvPlanes out;
  for (int32_t k = 0; k < count; ++k) {
    out.plane[k] = planes[k];
    out.pitch[k] = pitches[k];
  }
  return out;
}

ConstYuvPlanes PlanesIn(const uint8_t* const* planes, const int32_t* pitches, int32_t count) {
  ConstYuvPlanes in;
  for (int32_t k = 0; k < count; ++k) {
    in.plane[k] = planes[k];
    in.pitch[k] = pitches[k];
  }
  return in;
}

// Decides how many entries the planar wrappers read from the caller's arrays. The semi-planar
// layouts keep both chroma components in one plane, so a caller may pass two-entry arrays, and
// answering 3 for them would read past the end. The default suits the fully planar layouts; packed
// layouts are not sent here.
int32_t PlaneCountOf(YuvLayout layout) {
  switch (layout) {
    case YuvLayout::kYuv422Lp:
    case YuvLayout::kYuv420Lp:
    case YuvLayout::kYuv420Vu:
      return 2;
    default:
      return 3;
  }
}

// The one route to EncodeBgr in these conversions, so that the exported encoders and
// MR31ImgFmtTrans round alike and give the same bytes for the same layout.
void Encode(const uint8_t* src, int32_t src_pitch, const YuvPlanes& out, int32_t w, int32_t h, YuvLayout layout) {
  portiva::core::EncodeBgr(src, src_pitch, out, w, h, layout, kKit422Lp);
}

// The YUV layout of a kit format code, or false for the RGB codes and codes without a converter.
bool LayoutOf(uint32_t format, YuvLayout* layout) {
  // On false the output is left as it was, so callers must test the result before using the
  // layout. Gray is accepted here although it can only be encoded to; MR31ImgFmtTrans rules it out
  // on the decoding side.
  switch (format) {
    case MR31_FMT_YUV:
      *layout = YuvLayout::kYuv;
      return true;
    case MR31_FMT_GRAY:
      *layout = YuvLayout::kGray;
      return true;
    case MR31_FMT_YUYV:
      *layout = YuvLayout::kYuyv;
      return true;
    case MR31_FMT_UYVY:
      *layout = YuvLayout::kUyvy;
      return true;
    case MR31_FMT_YYUV:
      *layout = YuvLayout::kYyuv;
      return true;
    case MR31_FMT_Y1VY0U:
      *layout = YuvLayout::kY1vy0u;
      return true;
    case MR31_FMT_Y8U4V4:
      *layout = YuvLayout::kY8u4v4;
      return true;
    case MR31_FMT_YUV444PLANAR:
      *layout = YuvLayout::kYuv444Planar;
      return true;
    case MR31_FMT_YUV422PLANAR:
      *layout = YuvLayout::kYuv422Planar;
      return true;
    case MR31_FMT_YUV422LP:
      *layout = YuvLayout::kYuv422Lp;
      return true;
    case MR31_FMT_YUV420PLANAR:
      *layout = YuvLayout::kYuv420Planar;
      return true;
    case MR31_FMT_YUV420LP:
      *layout = YuvLayout::kYuv420Lp;
      return true;
    case MR31_FMT_YUV420VU:
      *layout = YuvLayout::kYuv420Vu;
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

void MR31YUV2RGB(uint32_t u32Yuv, uint32_t* pu32Rgb) { *pu32Rgb = portiva::core::PackedYuvToRgb(u32Yuv); }
void MR31RGB2YUV(uint32_t u32Rgb, uint32_t* pu32Yuv) { *pu32Yuv = portiva::core::PackedRgbToYuv(u32Rgb); }
// Only the low byte of each component counts, so 0x1FF is taken as 255 and 0x100 as 0.
void MR31RGB2Y(uint32_t r, uint32_t g, uint32_t b, uint8_t* pu8Y) {
  *pu8Y = portiva::core::LumaOf(static_cast<int32_t>(r & 0xFF), static_cast<int32_t>(g & 0xFF),
                                static_cast<int32_t>(b & 0xFF));
}

// Defines a B,G,R to single-buffer function. It is expanded inside the extern "C" block, which
// gives the generated functions C linkage, and the definition is complete, so its uses need no
// semicolon.
#define KIT_ENCODER(name, layout)                                                                           \
  void name(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width, \
            int32_t i32Height) {                                                                            \
    Encode(pSrc, i32SrcPitch, PackedOut(pDst, i32DstPitch), i32Width, i32Height, layout);                   \
  }
// The reverse direction: the packed side is now the source. There is no rounding argument, because
// that choice concerns averaging chroma while encoding.
#define KIT_DECODER(name, layout)                                                                            \
  void name(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width,  \
            int32_t i32Height) {                                                                             \
    portiva::core::DecodeToBgr(PackedIn(pSrc, i32SrcPitch), pDst, i32DstPitch, i32Width, i32Height, layout); \
  }
// For layouts with separate planes, where ppDst and pi32DstPitch are parallel arrays: entry k of
// one belongs to entry k of the other. PlaneCountOf fixes how many entries must be valid, for
// example two for kYuv420Lp and three for kYuv420Planar.
#define KIT_PLANAR_ENCODER(name, layout)                                                                              \
  void name(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t** ppDst, const int32_t* pi32DstPitch, int32_t i32Width, \
            int32_t i32Height) {                                                                                      \
    Encode(pSrc, i32SrcPitch, PlanesOut(ppDst, pi32DstPitch, PlaneCountOf(layout)), i32Width, i32Height, layout);     \
  }
#define KIT_PLANAR_DECODER(name, layout)                                                                         \
  void name(const uint8_t* const* ppSrc, const int32_t* pi32SrcPitch, uint8_t* pDst, int32_t i32DstPitch,        \
            int32_t i32Width, int32_t i32Height) {                                                               \
    portiva::core::DecodeToBgr(PlanesIn(ppSrc, pi32SrcPitch, PlaneCountOf(layout)), pDst, i32DstPitch, i32Width, \
                               i32Height, layout);                                                               \
  }

// Each line ties an exported name to its layout, and an encoder and decoder pair must name the
// same layout for a round trip to work. MR31BGRIMG2Y has no partner because gray holds no colour
// to restore.
KIT_ENCODER(MR31BGRIMG2YUV, YuvLayout::kYuv)
KIT_DECODER(MR31YUVIMG2BGR, YuvLayout::kYuv)
KIT_ENCODER(MR31BGRIMG2Y, YuvLayout::kGray)
KIT_ENCODER(MR31BGRIMG2YUYV, YuvLayout::kYuyv)
KIT_ENCODER(MR31BGRIMG2UYVY, YuvLayout::kUyvy)
KIT_ENCODER(MR31BGRIMG2YYUV, YuvLayout::kYyuv)
KIT_ENCODER(MR31BGRIMG2Y1VY0U, YuvLayout::kY1vy0u)
KIT_DECODER(MR31YUYVIMG2BGR, YuvLayout::kYuyv)
KIT_DECODER(MR31UYVYIMG2BGR, YuvLayout::kUyvy)
KIT_DECODER(MR31YYUVIMG2BGR, YuvLayout::kYyuv)
KIT_DECODER(MR31Y1VY0UIMG2BGR, YuvLayout::kY1vy0u)
KIT_ENCODER(MR31BGRIMG2Y8U4V4, YuvLayout::kY8u4v4)
KIT_DECODER(MR31Y8U4V4IMG2BGR, YuvLayout::kY8u4v4)
KIT_PLANAR_ENCODER(MR31BGRIMG2YUV422LP, YuvLayout::kYuv422Lp)
KIT_PLANAR_ENCODER(MR31BGRIMG2YUV422Planar, YuvLayout::kYuv422Planar)
KIT_PLANAR_ENCODER(MR31BGRIMG2YUV420LP, YuvLayout::kYuv420Lp)
KIT_PLANAR_ENCODER(MR31BGRIMG2YUV420VU, YuvLayout::kYuv420Vu)
KIT_PLANAR_ENCODER(MR31BGRIMG2YUV420Planar, YuvLayout::kYuv420Planar)
KIT_PLANAR_ENCODER(MR31BGRIMG2YUV444Planar, YuvLayout::kYuv444Planar)
KIT_PLANAR_DECODER(MR31YUV422LPIMG2BGR, YuvLayout::kYuv422Lp)
KIT_PLANAR_DECODER(MR31YUV422PlanarIMG2BGR, YuvLayout::kYuv422Planar)
KIT_PLANAR_DECODER(MR31YUV420LPIMG2BGR, YuvLayout::kYuv420Lp)
KIT_PLANAR_DECODER(MR31YUV420VUIMG2BGR, YuvLayout::kYuv420Vu)
KIT_PLANAR_DECODER(MR31YUV420PlanarIMG2BGR, YuvLayout::kYuv420Planar)
KIT_PLANAR_DECODER(MR31YUV444PlanarIMG2BGR, YuvLayout::kYuv444Planar)

void MR31BGRIMG2RGB(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width,
                    int32_t i32Height) {
  // Exchanging the first and third samples undoes itself, so this direction and MR31RGBIMG2BGR
  // share one body.
  portiva::core::SwapRedBlue(pSrc, i32SrcPitch, pDst, i32DstPitch, i32Width, i32Height);
}
void MR31RGBIMG2BGR(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width,
                    int32_t i32Height) {
  portiva::core::SwapRedBlue(pSrc, i32SrcPitch, pDst, i32DstPitch, i32Width, i32Height);
}
void MR31BGRIMG2RGB565(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width,
                       int32_t i32Height) {
  // The byte order argument describes the source; it is all that separates this function from
  // MR31RGBIMG2RGB565.
  portiva::core::EncodeRgb565(pSrc, i32SrcPitch, portiva::core::ByteOrder::kBgr, pDst, i32DstPitch, i32Width,
                              i32Height);
}
void MR31RGBIMG2RGB565(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width,
                       int32_t i32Height) {
  portiva::core::EncodeRgb565(pSrc, i32SrcPitch, portiva::core::ByteOrder::kRgb, pDst, i32DstPitch, i32Width,
                              i32Height);
}
void MR31RGB565IMG2BGR(const uint8_t* pSrc, int32_t i32SrcPitch, uint8_t* pDst, int32_t i32DstPitch, int32_t i32Width,
                       int32_t i32Height) {
  portiva::core::DecodeRgb565ToBgr(pSrc, i32SrcPitch, pDst, i32DstPitch, i32Width, i32Height);
}

// The format already stored in pDst is an input: it selects the conversion, so the caller must set
// it, along with the planes and pitches, before the call. B,G,R has to be one end of the
// conversion, except for equal formats and R,G,B to RGB565.
int32_t MR31ImgFmtTrans(const MR31Img* pSrc, MR31Img* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return kNullArgument;
  if (pSrc->u32Format == pDst->u32Format) return MR31ImgCpy(pSrc, pDst);  // the copy's own code
  ImagePlanes s, d;
  // Both records are resolved before a conversion starts, so an unknown planar layout on either
  // side leaves the destination pixels alone. The originals are const or unmodified here, since
  // PlanesOf works on its own copy of the record.
  if (!PlanesOf(*pSrc, &s) || !PlanesOf(*pDst, &d)) return kUnknownFormat;
  // The size comes from the source record alone, so the destination planes must have room for that
  // many pixels.
  const int32_t w = pSrc->i32Width;
  const int32_t h = pSrc->i32Height;
  const uint32_t from = pSrc->u32Format;
  const uint32_t to = pDst->u32Format;
  YuvLayout layout{};
  if (to == MR31_FMT_BGR) {
    if (from == MR31_FMT_RGB) {
      MR31RGBIMG2BGR(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], w, h);
    } else if (from == MR31_FMT_RGB565) {
      MR31RGB565IMG2BGR(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], w, h);
    } else if (LayoutOf(from, &layout) && layout != YuvLayout::kGray) {
      // Three entries are passed whatever the layout, which is within bounds because ImagePlanes
      // holds four. This differs from the planar wrappers, where the caller's array may be
      // shorter. The layout tells the converter which entries matter.
      portiva::core::DecodeToBgr(PlanesIn(s.plane, s.pitch, 3), d.plane[0], d.pitch[0], w, h, layout);
    } else {
      return kUnknownFormat;
    }
    return kOk;
  }
  if (from == MR31_FMT_BGR) {
    if (to == MR31_FMT_RGB) {
      MR31BGRIMG2RGB(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], w, h);
    } else if (to == MR31_FMT_RGB565) {
      MR31BGRIMG2RGB565(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], w, h);
    } else if (LayoutOf(to, &layout)) {
      // Gray is allowed in this direction, so B,G,R to gray succeeds while gray to B,G,R returns
      // kUnknownFormat.
      Encode(s.plane[0], s.pitch[0], PlanesOut(d.plane, d.pitch, 3), w, h, layout);
    } else {
      return kUnknownFormat;
    }
    return kOk;
  }
  // The one pair of differing formats handled without B,G,R at either end, because EncodeRgb565
  // can read R,G,B order directly.
  if (from == MR31_FMT_RGB && to == MR31_FMT_RGB565) {
    MR31RGBIMG2RGB565(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], w, h);
    return kOk;
  }
  // Two different YUV formats end here. To convert between them, a caller goes through a B,G,R
  // image in two calls.
  return kUnknownFormat;
}

}  // extern "C"
