// The interface's image records and the kit's interior images: one layout, two kinds of format word. The QMR
// number becomes an interior code and back; the library descriptor is made for the colour conversion service.
#include <array>

#include "portiva/retouch.h"

namespace {

// Interior codes of the QMR format numbers 0..15; 11 has no layout and stays 11.
constexpr std::array<uint32_t, 16> kInteriorCodes = {
    MR31_FMT_GRAY,     MR31_FMT_Y1VY0U,       MR31_FMT_YUYV,         MR31_FMT_YUV420LP,
    MR31_FMT_YUV420VU, MR31_FMT_YUV420PLANAR, MR31_FMT_YUV422PLANAR, MR31_FMT_YYUV,
    MR31_FMT_UYVY,     MR31_FMT_YUV422LP,     MR31_FMT_YUV444PLANAR, 11u,
    MR31_FMT_YUV,      MR31_FMT_Y8U4V4,       MR31_FMT_BGR,          MR31_FMT_RGB};

// Numbers past the table pass through unchanged, which also keeps the index in range: 3 becomes
// MR31_FMT_YUV420LP, while 16 stays 16.
uint32_t InteriorCode(uint32_t number) { return number < kInteriorCodes.size() ? kInteriorCodes[number] : number; }

// The copy is shallow: it carries the caller's plane pointers, so pixels written through it land
// in the caller's image, while changes to its own fields stay local.
MR31Img Interior(const QMR_IMAGE& image) {
  MR31Img out;
  QMR_TransToInteriorImgFmt(&out, &image);
  return out;
}

}  // namespace

extern "C" {

PORTIVA_API MR31Img* QMR_TransToInteriorImgFmt(MR31Img* pOut, const QMR_IMAGE* pIn) {
  *pOut = *pIn;
  pOut->u32Format = InteriorCode(pIn->u32Format);
  return pOut;
}

PORTIVA_API QSVL_OFFSCREEN* QMR_TransInteriorImgToQSVL(QSVL_OFFSCREEN* pOut, MR31Img* pIn) {
  QSVL_OFFSCREEN out{};
  // Runs before the size and format are read, so the switch below sees the record as this call
  // leaves it. It works on pIn itself, not on a copy.
  MR31ImgChunky2Plannar(pIn);
  out.i32Width = pIn->i32Width;
  out.i32Height = pIn->i32Height;
  switch (pIn->u32Format) {
    case MR31_FMT_BGR:
    case MR31_FMT_YUYV:
      out.u32Format = pIn->u32Format == MR31_FMT_BGR ? QSVL_FMT_BGR888 : QSVL_FMT_YUYV;
      out.ppu8Plane[0] = pIn->u.buffer.pu8Data;
      out.pi32Pitch[0] = pIn->u.buffer.i32Pitch;
      break;
    case MR31_FMT_YUV420PLANAR:
    case MR31_FMT_YUV420LP:
    case MR31_FMT_YUV420VU:
    case MR31_FMT_YUV422LP:
      // The last arm stands for YUV422LP alone; a new case label above needs its own arm here, or
      // it would be reported as LPI422H.
      out.u32Format = pIn->u32Format == MR31_FMT_YUV420PLANAR ? QSVL_FMT_I420
                      : pIn->u32Format == MR31_FMT_YUV420LP   ? QSVL_FMT_NV12
                      : pIn->u32Format == MR31_FMT_YUV420VU   ? QSVL_FMT_NV21
                                                              : QSVL_FMT_LPI422H;
      for (int k = 0; k < 4; ++k) {
        out.ppu8Plane[k] = pIn->u.planes.apu8Plane[k];
        out.pi32Pitch[k] = pIn->u.planes.ai32Pitch[k];
      }
      break;
    // Other formats keep the zero format word and null planes from the initialiser; only width and
    // height are filled in.
    default:
      break;
  }
  *pOut = out;
  return pOut;
}

// The record is cleared first, so pixels it still points to must be released beforehand. On
// failure it stays cleared except for the format number.
PORTIVA_API int32_t QMR_ImgCreate(hMemMgr mem, QMR_IMAGE* pImage, int32_t lWidth, int32_t lHeight, uint32_t u32Format) {
  if (pImage == nullptr) return -2;
  *pImage = QMR_IMAGE{};
  pImage->u32Format = u32Format;
  MR31Img made = Interior(*pImage);
  const int32_t code = MR31ImgCreate(mem, &made, made.u32Format, lWidth, lHeight);
  if (code != 0) return code;
  *pImage = made;
  // The record just copied holds the interior code. The caller's number goes back in, because the
  // other calls here translate it again.
  pImage->u32Format = u32Format;
  return 0;
}

PORTIVA_API void QMR_ImgRelease(hMemMgr mem, QMR_IMAGE* pImage) {
  if (pImage == nullptr) return;
  MR31Img copy = Interior(*pImage);
  MR31ImgRelease(mem, &copy);
}

PORTIVA_API int32_t QMR_ImgFmtTrans(const QMR_IMAGE* pSrc, QMR_IMAGE* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return -2;
  const MR31Img src = Interior(*pSrc);
  // Only the pixels reach the caller: fields changed in this local record are not copied back to
  // pDst.
  MR31Img dst = Interior(*pDst);
  return MR31ImgFmtTrans(&src, &dst);
}

PORTIVA_API int32_t QMR_Cpy(const QMR_IMAGE* pSrc, QMR_IMAGE* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return -2;
  const MR31Img src = Interior(*pSrc);
  MR31Img dst = Interior(*pDst);
  return MR31ImgCpy(&src, &dst);
}

PORTIVA_API QMR_IMAGE* QMR_ImgOffSet(QMR_IMAGE* pOut, const QMR_IMAGE* pIn, int32_t x, int32_t y) {
  // Working on a local record lets pOut and pIn be the same image.
  MR31Img moved = Interior(*pIn);
  MR31ImgOffset(&moved, x, y);
  moved.u32Format = pIn->u32Format;
  *pOut = moved;
  return pOut;
}

PORTIVA_API uint32_t QMR_GetPixel(const QMR_IMAGE* pImage, int32_t x, int32_t y) {
  // A null image gives 0, the same value a pixel may have.
  if (pImage == nullptr) return 0;
  const MR31Img image = Interior(*pImage);
  return MR31ImgGetPixel(&image, x, y);
}

PORTIVA_API int32_t QMR_SetPixel(const QMR_IMAGE* pImage, int32_t x, int32_t y, uint32_t u32Pixel) {
  if (pImage == nullptr) return -2;
  const MR31Img image = Interior(*pImage);
  MR31ImgSetPixel(&image, x, y, u32Pixel);
  return 0;
}

PORTIVA_API void QMR_SaveSkinMask(void) {}

}  // extern "C"
