// The component's colour converters: every one forwards to the library's single encoder and decoder, with the
// pixel layout named once per converter. The two-plane 4:2:2 encoder rounds each pixel's chroma before averaging.
#include <cstdint>

#include "core/colour.h"
#include "portiva/skin_extract_segmentation.h"

namespace {

using portiva::core::ConstYuvPlanes;
using portiva::core::YuvLayout;
using portiva::core::YuvPlanes;

// Gives callers a flat set of colour conversion functions over the core library, with no pixel
// arithmetic here. Each macro line near the end stamps out one function that passes its layout to
// one of four helpers, which pack the caller's pointers and pitches into a plane record and call
// the core encoder or decoder. The helpers differ in direction and in taking one buffer or an
// array of planes. Sizes arrive unsigned and are capped at INT32_MAX on the way, so 0xFFFFFFFF
// becomes 2147483647 and not -1. Nothing is kept between calls.
int32_t Dim(uint32_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

// For layouts held in one buffer: only plane 0 is filled in, and the layout tells the core how the
// samples are interleaved there.
void Encode(const uint8_t* bgr, int32_t pitch, uint8_t* out, int32_t out_pitch, uint32_t w, uint32_t h,
            YuvLayout layout) {
  YuvPlanes planes;
  planes.plane[0] = out;
  planes.pitch[0] = out_pitch;
  portiva::core::EncodeBgr(bgr, pitch, planes, Dim(w), Dim(h), layout);
}

// Three pointers and three pitches are read whatever the layout, so a caller with a two-plane
// format must still pass arrays of three entries. A null array ends the call with nothing written
// and no error reported; a null entry inside the array is passed on to the core as it is.
void EncodePlanes(const uint8_t* bgr, int32_t pitch, uint8_t** out, int32_t* out_pitch, uint32_t w, uint32_t h,
                  YuvLayout layout) {
  if (out == nullptr || out_pitch == nullptr) return;
  YuvPlanes planes;
  for (int k = 0; k < 3; ++k) {
    planes.plane[k] = out[k];
    planes.pitch[k] = out_pitch[k];
  }
  portiva::core::EncodeBgr(bgr, pitch, planes, Dim(w), Dim(h), layout);
}

// The mirror of Encode: the source is the single plane, and the BGR side is the one written.
void Decode(const uint8_t* in, int32_t pitch, uint8_t* bgr, int32_t bgr_pitch, uint32_t w, uint32_t h,
            YuvLayout layout) {
  ConstYuvPlanes planes;
  planes.plane[0] = in;
  planes.pitch[0] = pitch;
  portiva::core::DecodeToBgr(planes, bgr, bgr_pitch, Dim(w), Dim(h), layout);
}

// Has the same three-entry rule as EncodePlanes, here for the source arrays. If either array is
// null the BGR output keeps its previous contents, which the caller cannot tell from the void
// return.
void DecodePlanes(uint8_t* const* in, const int32_t* pitch, uint8_t* bgr, int32_t bgr_pitch, uint32_t w, uint32_t h,
                  YuvLayout layout) {
  if (in == nullptr || pitch == nullptr) return;
  ConstYuvPlanes planes;
  for (int k = 0; k < 3; ++k) {
    planes.plane[k] = in[k];
    planes.pitch[k] = pitch[k];
  }
  portiva::core::DecodeToBgr(planes, bgr, bgr_pitch, Dim(w), Dim(h), layout);
}

}  // namespace

void qfvideomskd_YUV2RGB(uint32_t yuv, uint32_t* rgb) {
  if (rgb != nullptr) *rgb = portiva::core::PackedYuvToRgb(yuv);
}
void qfvideomskd_RGB2YUV(uint32_t rgb, uint32_t* yuv) {
  if (yuv != nullptr) *yuv = portiva::core::PackedRgbToYuv(rgb);
}
// Each channel is cut to its low 8 bits, not clamped: 300 counts as 44 and 256 as 0.
void qfvideomskd_RGB2Y(uint32_t r, uint32_t g, uint32_t b, uint8_t* y) {
  if (y != nullptr)
    *y = portiva::core::LumaOf(static_cast<int32_t>(r & 0xFF), static_cast<int32_t>(g & 0xFF),
                               static_cast<int32_t>(b & 0xFF));
}

// The second argument is a bare enumerator name, which the macro places after YuvLayout::, so a
// layout the enum lacks fails to compile. The other three macros work the same way.
#define QSE_ENCODER(name, layout)                                                                             \
  void name(const uint8_t* bgr, int32_t bgr_pitch, uint8_t* out, int32_t out_pitch, uint32_t w, uint32_t h) { \
    Encode(bgr, bgr_pitch, out, out_pitch, w, h, YuvLayout::layout);                                          \
  }
// Takes the pitches through a non-const pointer, although EncodePlanes only reads them.
#define QSE_PLANE_ENCODER(name, layout)                                                                         \
  void name(const uint8_t* bgr, int32_t bgr_pitch, uint8_t** out, int32_t* out_pitch, uint32_t w, uint32_t h) { \
    EncodePlanes(bgr, bgr_pitch, out, out_pitch, w, h, YuvLayout::layout);                                      \
  }
#define QSE_DECODER(name, layout)                                                                           \
  void name(const uint8_t* in, int32_t in_pitch, uint8_t* bgr, int32_t bgr_pitch, uint32_t w, uint32_t h) { \
    Decode(in, in_pitch, bgr, bgr_pitch, w, h, YuvLayout::layout);                                          \
  }
// The plane pointers arrive as non-const bytes, but DecodePlanes stores them in a ConstYuvPlanes,
// so the source is handed on read-only.
#define QSE_PLANE_DECODER(name, layout)                                                                             \
  void name(uint8_t* const* in, const int32_t* in_pitch, uint8_t* bgr, int32_t bgr_pitch, uint32_t w, uint32_t h) { \
    DecodePlanes(in, in_pitch, bgr, bgr_pitch, w, h, YuvLayout::layout);                                            \
  }

// Within each macro's group the generated functions share one signature, so a name paired with the
// wrong layout still compiles and shows up only as wrong colours. The Y encoder, with layout
// kGray, has no decoder below; the other layouts appear in both directions.
QSE_ENCODER(qfvideomskd_BGRIMG2YUV, kYuv)
QSE_ENCODER(qfvideomskd_BGRIMG2Y, kGray)
QSE_ENCODER(qfvideomskd_BGRIMG2UYVY, kUyvy)
QSE_ENCODER(qfvideomskd_BGRIMG2YUYV, kYuyv)
QSE_ENCODER(qfvideomskd_BGRIMG2Y1VY0U, kY1vy0u)
QSE_ENCODER(qfvideomskd_BGRIMG2YYUV, kYyuv)
QSE_ENCODER(qfvideomskd_BGRIMG2Y8U4V4, kY8u4v4)
QSE_PLANE_ENCODER(qfvideomskd_BGRIMG2YUV420LP, kYuv420Lp)
QSE_PLANE_ENCODER(qfvideomskd_BGRIMG2YUV420VU, kYuv420Vu)
QSE_PLANE_ENCODER(qfvideomskd_BGRIMG2YUV422LP, kYuv422Lp)
QSE_PLANE_ENCODER(qfvideomskd_BGRIMG2YUV444Planar, kYuv444Planar)
QSE_PLANE_ENCODER(qfvideomskd_BGRIMG2YUV422Planar, kYuv422Planar)
QSE_PLANE_ENCODER(qfvideomskd_BGRIMG2YUV420Planar, kYuv420Planar)
QSE_DECODER(qfvideomskd_YUVIMG2BGR, kYuv)
QSE_DECODER(qfvideomskd_UYVYIMG2BGR, kUyvy)
QSE_DECODER(qfvideomskd_YUYVIMG2BGR, kYuyv)
QSE_DECODER(qfvideomskd_Y1VY0UIMG2BGR, kY1vy0u)
QSE_DECODER(qfvideomskd_YYUVIMG2BGR, kYyuv)
QSE_DECODER(qfvideomskd_Y8U4V4IMG2BGR, kY8u4v4)
QSE_PLANE_DECODER(qfvideomskd_YUV420LPIMG2BGR, kYuv420Lp)
QSE_PLANE_DECODER(qfvideomskd_YUV420VUIMG2BGR, kYuv420Vu)
QSE_PLANE_DECODER(qfvideomskd_YUV422LPIMG2BGR, kYuv422Lp)
QSE_PLANE_DECODER(qfvideomskd_YUV444PlanarIMG2BGR, kYuv444Planar)
QSE_PLANE_DECODER(qfvideomskd_YUV422PlanarIMG2BGR, kYuv422Planar)
QSE_PLANE_DECODER(qfvideomskd_YUV420PlanarIMG2BGR, kYuv420Planar)

void qfvideomskd_BGRIMG2RGB565(const uint8_t* bgr, int32_t bgr_pitch, uint8_t* out, int32_t out_pitch, uint32_t w,
                               uint32_t h) {
  // This and the next function differ only in the byte order they name for the source; given the
  // wrong one, red and blue trade places in the packed result.
  portiva::core::EncodeRgb565(bgr, bgr_pitch, portiva::core::ByteOrder::kBgr, out, out_pitch, Dim(w), Dim(h));
}
void qfvideomskd_RGBIMG2RGB565(const uint8_t* rgb, int32_t rgb_pitch, uint8_t* out, int32_t out_pitch, uint32_t w,
                               uint32_t h) {
  portiva::core::EncodeRgb565(rgb, rgb_pitch, portiva::core::ByteOrder::kRgb, out, out_pitch, Dim(w), Dim(h));
}
void qfvideomskd_RGB565IMG2BGR(const uint8_t* in, int32_t in_pitch, uint8_t* bgr, int32_t bgr_pitch, uint32_t w,
                               uint32_t h) {
  // Decoding has no byte order argument: the result is in B,G,R order, and a caller wanting R,G,B
  // can pass it through the swap below.
  portiva::core::DecodeRgb565ToBgr(in, in_pitch, bgr, bgr_pitch, Dim(w), Dim(h));
}
void qfvideomskd_BGRIMG2RGB(const uint8_t* bgr, int32_t bgr_pitch, uint8_t* out, int32_t out_pitch, uint32_t w,
                            uint32_t h) {
  portiva::core::SwapRedBlue(bgr, bgr_pitch, out, out_pitch, Dim(w), Dim(h));
}
void qfvideomskd_RGBIMG2BGR(const uint8_t* rgb, int32_t rgb_pitch, uint8_t* out, int32_t out_pitch, uint32_t w,
                            uint32_t h) {
  // Exchanging the first and third channel undoes itself, so both directions use the same core
  // call.
  portiva::core::SwapRedBlue(rgb, rgb_pitch, out, out_pitch, Dim(w), Dim(h));
}
