// The exported frame views and RGB plane converters: thin names over the one view routine (BuildFrameView) and the
// one RGB zoom of frame_pixels.h.
#include "portiva/face_detect_views.h"

#include "face_detect/image/frame_pixels.h"
#include "face_detect/tracking/frame_views.h"
#include "face_detect/tracking/view_geometry.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

// A member builds its own format's view in its own mode, whatever mode the context is in: the region and the track
// labels are placed by the member's mode, and the context's own mode is given back afterwards. It writes nothing where
// it cannot read its region: on a context of another format, which binds a frame of another layout (a record where
// pixels would be, or pixels of another size; an engine made for 0x605 frames holds 0x601), and in the mid view of a
// frame too small to hold it, which starts left of and above the frame (the engine leaves that view out).
void BuildMemberView(QMFPQF_CTX* ctx, const QMFPQF_TRACKS* tracks, int32_t format, int32_t mode) {
  if (ctx == nullptr || tracks == nullptr || ctx->pInputImg == nullptr || ctx->lFormat != format) return;
  if (mode == kModeMid && !MidViewFits(*ctx)) return;
  const int32_t contextMode = ctx->lFrameMode;
  ctx->lFrameMode = mode;
  BuildFrameView(ctx, tracks);
  ctx->lFrameMode = contextMode;
}

}  // namespace
}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

void ZoomYUV_B8G8R8(uint8_t* y, qfImage* u, qfImage* v, int32_t srcPitch, int32_t step, int32_t yPitch,
                    const uint8_t* src, int32_t width, int32_t height) {
  fd::ZoomRgbPlanes<fd::B8G8R8Pixels>(y, u->data, v->data, u->widthStep, srcPitch, step, yPitch, src, width, height, 1,
                                      fd::RgbChroma::kFromLuma);
}

void ZoomYUV_B8G8R8A8(uint8_t* y, qfImage* u, qfImage* v, int32_t srcPitch, int32_t step, int32_t yPitch,
                      const uint8_t* src, int32_t width, int32_t height) {
  fd::ZoomRgbPlanes<fd::B8G8R8A8Pixels>(y, u->data, v->data, u->widthStep, srcPitch, step, yPitch, src, width, height,
                                        1, fd::RgbChroma::kFromLuma);
}

void ZoomYUV_B8G8R8_still(uint8_t* y, uint8_t* u, uint8_t* v, int32_t uvPitch, int32_t srcPitch, int32_t step,
                          int32_t yPitch, const uint8_t* src, int32_t width, int32_t height) {
  fd::ZoomRgbPlanes<fd::B8G8R8Pixels>(y, u, v, uvPitch, srcPitch, step, yPitch, src, width, height, 1,
                                      fd::RgbChroma::kFromLuma);
}

void ZoomYUV_B8G8R8A8_still(uint8_t* y, uint8_t* u, uint8_t* v, int32_t uvPitch, int32_t srcPitch, int32_t step,
                            int32_t yPitch, const uint8_t* src, int32_t width, int32_t height) {
  fd::ZoomRgbPlanes<fd::B8G8R8A8Pixels>(y, u, v, uvPitch, srcPitch, step, yPitch, src, width, height, 1,
                                        fd::RgbChroma::kFromLuma);
}

void ZoomB5G6R5_YUV(uint8_t* y, int32_t srcPitch, int32_t step, int32_t yPitch, int32_t uvPitch, const uint8_t* src,
                    int32_t width, int32_t height, uint8_t* u, uint8_t* v) {
  fd::ZoomRgbPlanes<fd::B5G6R5Pixels>(y, u, v, uvPitch, srcPitch, step, yPitch, src, width, height, 0,
                                      fd::RgbChroma::kDirect);
}

// Each member: its name, the frame format it reads and the frame mode it builds.
#define PORTIVA_FRAME_VIEW(name, format, mode) \
  void name(QMFPQF_CTX* ctx, const QMFPQF_TRACKS* tracks) { fd::BuildMemberView(ctx, tracks, format, mode); }

#define PORTIVA_FRAME_VIEWS(full, mid, crop, quadrant, format) \
  PORTIVA_FRAME_VIEW(full, format, fd::kModeFull)              \
  PORTIVA_FRAME_VIEW(mid, format, fd::kModeMid)                \
  PORTIVA_FRAME_VIEW(crop, format, fd::kModeCrop)              \
  PORTIVA_FRAME_VIEW(quadrant, format, fd::kModeQuadrant)

PORTIVA_FRAME_VIEWS(ZoomAndToGrayLPYIUV420, ZoomMideScaleImage_LPYIUV420, CropFineSearchingRegion_LPYIUV420,
                    CropFineSearchingRegionEx_LPYIUV420, QSVL_FMT_NV12)
PORTIVA_FRAME_VIEWS(ZoomAndToGrayLPYUV420, ZoomMideScaleImage_LPYUV420, CropFineSearchingRegion_LPYUV420,
                    CropFineSearchingRegionEx_LPYUV420, QSVL_FMT_NV21)
PORTIVA_FRAME_VIEWS(ZoomAndToGrayLPYIUV422, ZoomMideScaleImage_LPYIUV422, CropFineSearchingRegion_LPYIUV422,
                    CropFineSearchingRegionEx_LPYIUV422, QSVL_FMT_LPI422H)
PORTIVA_FRAME_VIEWS(ZoomAndToGrayYUV420, ZoomMideScaleImiageYUV420, CropFineSearchingRegion_YUV420,
                    CropFineSearchingSidesRegion, QSVL_FMT_I420)
PORTIVA_FRAME_VIEWS(ZoomAndToGrayYUV422H, ZoomMideScaleImage_YUV422H, CropFineSearchingRegion_YUV422H,
                    CropFineSearchingRegionEx_YUV422H, QSVL_FMT_I422H)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_UYV422, ZoomMideScaleImiage_UYV422, CropFineSearchingRegion_UYV422,
                    CropFineSearchingRegionEx_UYV422, QSVL_FMT_UYVY)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_MONOUYV422, ZoomMideScaleImiage_MONOUYV422, CropFineSearchingRegion_MONOUYV422,
                    CropFineSearchingRegionEx_MONOUYV422, QSVL_FMT_MONOUYV422)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_NEGUYV422, ZoomMideScaleImiage_NEGUYV422, CropFineSearchingRegion_NEGUYV422,
                    CropFineSearchingRegionEx_NEGUYV422, QSVL_FMT_NEGUYV422)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_YUV422, ZoomMideScaleImiage_YUV422, CropFineSearchingRegion_YUV422,
                    CropFineSearchingRegionEx_YUV422, QSVL_FMT_YUYV)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_R8G8B8, ZoomMideScaleImiage_R8G8B8, CropFineSearchingRegion_R8G8B8,
                    CropFineSearchingRegionEx_R8G8B8, QSVL_FMT_RGB888)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_RGB565, ZoomMideScaleImage_R5G6B5, CropFineSearchingRegion_R5G6B5,
                    CropFineSearchingRegionEx_R5G6B5, QSVL_FMT_RGB565)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_B8G8R8, ZoomMideScaleImiage_B8G8R8, CropFineSearchingRegion_B8G8R8,
                    CropFineSearchingRegionEx_B8G8R8, QSVL_FMT_BGR888)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_B8G8R8A8, ZoomMideScaleImiage_B8G8R8A8, CropFineSearchingRegion_B8G8R8A8,
                    CropFineSearchingRegionEx_B8G8R8A8, QSVL_FMT_BGRA8888)
PORTIVA_FRAME_VIEWS(ZoomAndToGray_BGR565, ZoomMideScaleImage_B5G6R5, CropFineSearchingRegion_B5G6R5,
                    CropFineSearchingRegionEx_B5G6R5, QSVL_FMT_BGR565)

#undef PORTIVA_FRAME_VIEWS
#undef PORTIVA_FRAME_VIEW
