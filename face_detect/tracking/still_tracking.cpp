// Still-image detection with a tracking engine: the image becomes a 4:2:0 working image twice the detection size,
// the engine's frame call runs on it once per view (full, mid, crop, the four quadrants) and per orientation until
// faces are found, and the faces of the passes are merged and mapped back to the image. The engine's video settings
// and geometry are restored afterwards.
#include <cstring>
#include <initializer_list>

#include "face_detect/tracking/frame_views.h"
#include "face_detect/tracking/track_table.h"
#include "face_detect/tracking/tracking_engine.h"
#include "face_detect/tracking/view_geometry.h"
#include "platform/pooled.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

// The smallest detection image (either side) that still images are searched on.
constexpr int32_t kLeastDetectionSide = 160;
constexpr int32_t kLargestScale = 16;

// What the still run changes and gives back.
struct SavedState {
  int32_t format, orientMode;
  int32_t width, height, pitch;
  uint8_t* data;
  int32_t fullStep, fullStepInv, cropStep, cropStepInv, midStep, midStepInv;
  int32_t cropX0, cropY0, midX0, midY0, midFits;
  int32_t detectArea[4], trackArea[4];

  explicit SavedState(const QMFPQF_CTX& c)
      : format(c.lFormat),
        orientMode(c.lOrientMode),
        width(c.pInputImg->width),
        height(c.pInputImg->height),
        pitch(c.pInputImg->widthStep),
        data(c.pInputImg->data),
        fullStep(c.lFullStep),
        fullStepInv(c.lFullStepInv),
        cropStep(c.lCropStep),
        cropStepInv(c.lCropStepInv),
        midStep(c.lMidStep),
        midStepInv(c.lMidStepInv),
        cropX0(c.lCropX0),
        cropY0(c.lCropY0),
        midX0(c.lMidX0),
        midY0(c.lMidY0),
        midFits(c.bMidFits) {
    std::memcpy(detectArea, c.rcDetectArea, sizeof(detectArea));
    std::memcpy(trackArea, c.rcTrackArea, sizeof(trackArea));
  }

  void Restore(QMFPQF_CTX* c) const {
    c->bStillMode = 0;
    c->lFrameCount = 0;
    c->lOrientMode = orientMode;
    c->bRotSign = 0;
    c->bCancelled = 0;
    c->lDarkTry = c->lEnhance = 0;
    c->bWholeImage = 1;
    c->lNextKind = 3;
    c->lQuadFull = c->lQuadLocal = -1;
    c->lFormat = format;
    c->pInputImg->width = width;
    c->pInputImg->height = height;
    c->pInputImg->widthStep = pitch;
    c->pInputImg->data = data;
    c->lFullStep = fullStep;
    c->lFullStepInv = fullStepInv;
    c->lCropStep = cropStep;
    c->lCropStepInv = cropStepInv;
    c->lMidStep = midStep;
    c->lMidStepInv = midStepInv;
    c->lCropX0 = cropX0;
    c->lCropY0 = cropY0;
    c->lMidX0 = midX0;
    c->lMidY0 = midY0;
    c->bMidFits = midFits;
    std::memcpy(c->rcDetectArea, detectArea, sizeof(detectArea));
    std::memcpy(c->rcTrackArea, trackArea, sizeof(trackArea));
    c->lOrientCode = orientMode == 4 ? 2 : (orientMode == 5 ? 3 : 1);
  }
};

void EnterStillMode(QMFPQF_CTX* c) {
  const int32_t dw = c->pDetImg->width;
  const int32_t dh = c->pDetImg->height;
  c->bCancelled = 0;
  c->lOrientMode = 9;
  c->bStillMode = 1;
  c->lFormat = QSVL_FMT_I420;
  c->pInputImg->width = 2 * dw;
  c->pInputImg->height = 2 * dh;
  c->pInputImg->widthStep = 2 * dw;
  // The full view halves the working image, the crop view is its 1:1 centre, the mid view 1.5 times larger.
  c->lFullStep = 2048;
  c->lFullStepInv = 512;
  c->lCropStep = c->lCropStepInv = 1024;
  c->lMidStep = 1536;
  c->lMidStepInv = 682;
  c->lCropX0 = (dw + 1) >> 1;
  c->lCropY0 = (dh + 1) >> 1;
  c->lMidX0 = (2 * dw - ((1536 * dw + 512) >> 10) + 1) >> 1;
  c->lMidY0 = (2 * dh - ((1536 * dh + 512) >> 10) + 1) >> 1;
  c->bMidFits = 1;
}

}  // namespace

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

int32_t ZoomInput2Yuv420(QMFPQF_IMAGE* work, int32_t workWidth, int32_t workHeight, int32_t workPitch,
                         const QMFPQF_IMAGE* image, const QMFPQF_IMAGEINFO* info, int32_t* outWidth,
                         int32_t* outHeight) {
  const int32_t w = info->lWidth;
  const int32_t h = info->lHeight;
  int32_t step = 0;
  *outWidth = workWidth;
  *outHeight = workHeight;
  if (workWidth <= workHeight) {
    step = (h * 1024) / workHeight;
    if (w < (step * (workWidth - 1) + 512) >> 10) *outWidth = (w * workHeight) / h;
  } else {
    step = (w * 1024) / workWidth;
    if (h <= (step * (workHeight - 1) + 512) >> 10) *outHeight = (h * workWidth) / w;
  }
  // Working pixel x samples image column (512 + x * step) >> 10: an image under half the working size would be read
  // one past its last column or row at the working image's edge, so the covered size ends where the image does.
  while (*outWidth > 1 && ((512 + (*outWidth - 1) * step) >> 10) >= w) --*outWidth;
  while (*outHeight > 1 && ((512 + (*outHeight - 1) * step) >> 10) >= h) --*outHeight;
  const int32_t halfPitch = workPitch >> 1;
  qfImage y{28, *outWidth, *outHeight, QF_DEPTH_8U, 1, workPitch, work->plane[0]};
  qfImage u{28, *outWidth >> 1, *outHeight >> 1, QF_DEPTH_8U, 1, halfPitch, work->plane[1]};
  qfImage v{28, *outWidth >> 1, *outHeight >> 1, QF_DEPTH_8U, 1, halfPitch, work->plane[2]};
  const uint32_t format = fd::Canonical(info->u32Format);
  const bool planar = fd::IsPlanarFormat(format);
  const fd::FrameSource source{format, planar ? image : nullptr,
                               planar ? nullptr : reinterpret_cast<const uint8_t*>(image->pitch[1]), info->lPitch,
                               fd::kModeFull};
  fd::SampleWholeFrame(source, step, &y, &u, &v);
  return step;
}

int32_t QMFPQF_StillImageFaceDetection(hMemMgr mem, QFT_HANDLE handle, const QMFPQF_IMAGE* image, QFT_FACERES* res,
                                       const QMFPQF_IMAGEINFO* info, QMFPQF_PROGRESSPROC announce, void* announceParam,
                                       QMFPQF_PROGRESSPROC progress, void* progressParam) {
  if (res != nullptr) res->count = 0;
  if (handle == nullptr || image == nullptr || res == nullptr || info == nullptr || info->lWidth < 1 ||
      info->lHeight < 1 || !fd::IsEngineFormat(info->u32Format)) {
    return 2;
  }
  QMFPQF_CTX* c = handle->ctx;
  QMFPQF_TRACKS* t = handle->tracks;
  const int32_t dw = c->pDetImg->width;
  const int32_t dh = c->pDetImg->height;
  if ((dw < fd::kLeastDetectionSide && dh < fd::kLeastDetectionSide) || c->lMaxFace <= 0 ||
      c->lScale > fd::kLargestScale) {
    return 2;
  }
  const int32_t n = c->lMaxFace;
  auto faces = portiva::Pooled<int32_t[]>::Make(mem, 4 * static_cast<size_t>(n));
  const size_t lumaBytes = 4 * static_cast<size_t>(dw) * static_cast<size_t>(dh);
  const size_t chromaBytes = static_cast<size_t>(dw) * static_cast<size_t>(dh);
  auto planes = portiva::Pooled<uint8_t[]>::MakeForOverwrite(mem, lumaBytes + 2 * chromaBytes);
  if (!faces || !planes) return 4;
  // The part of the working image the still does not cover reads as black without colour.
  std::memset(planes.get(), 0, lumaBytes);
  std::memset(planes.get() + lumaBytes, 128, 2 * chromaBytes);
  QMFPQF_IMAGE work{};
  work.lWidth = 2 * dw;
  work.lHeight = 2 * dh;
  work.u32Format = QSVL_FMT_I420;
  work.pitch[0] = 2 * dw;
  work.pitch[1] = work.pitch[2] = dw;
  work.plane[0] = planes.get();
  work.plane[1] = planes.get() + lumaBytes;
  work.plane[2] = planes.get() + lumaBytes + chromaBytes;

  const fd::SavedState saved(*c);
  // Video tracks are in frame pixels: none may take part in the still passes.
  fd::DropAllTracks(t, n);
  fd::EnterStillMode(c);
  int32_t outW = 0, outH = 0;
  const int32_t step = ZoomInput2Yuv420(&work, 2 * dw, 2 * dh, 2 * dw, image, info, &outW, &outH);
  for (int32_t* area : {c->rcDetectArea, c->rcTrackArea}) {
    area[0] = area[1] = 0;
    area[2] = outW - 1;
    area[3] = outH - 1;
  }
  const int32_t lastHint = saved.orientMode > 5 ? 4 : 3;
  int32_t count = 0;
  int32_t orient = 1;
  bool cancelled = false;
  for (int32_t hint = 1; hint <= lastHint && count == 0 && !cancelled; ++hint) {
    for (int32_t pass = 0; pass < 7 && count < n; ++pass) {
      c->lFrameCount = 0;
      c->lFrameMode = pass < 3 ? pass : fd::kModeQuadrant;
      if (pass >= 3) c->lQuadFull = pass - 3;
      QMFPQF_FaceFeatureDetect(mem, handle, &work, res, hint, announce, announceParam, progress, progressParam);
      for (int32_t f = 0; f < res->count && count < n; ++f) {
        const int32_t* r = res->rects + 4 * f;
        const int32_t cx = (r[0] + r[2] + 1) >> 1;
        const int32_t cy = (r[1] + r[3] + 1) >> 1;
        bool known = false;
        for (int32_t k = 0; k < count && !known; ++k) {
          const int32_t* q = faces.get() + 4 * k;
          known = cx > q[0] && cx < q[2] && cy > q[1] && cy < q[3];
        }
        if (known) continue;
        std::memcpy(faces.get() + 4 * count, r, 4 * sizeof(int32_t));
        ++count;
      }
      if (res->count > 0) orient = res->orient;
      fd::DropAllTracks(t, n);
      if (c->bCancelled != 0) {
        cancelled = true;
        break;
      }
    }
  }
  if (!cancelled) {
    for (int32_t k = 0; k < 4 * count; ++k) res->rects[k] = (faces[static_cast<size_t>(k)] * step) >> 10;
    res->count = count;
    if (count > 0) res->orient = orient;
  }
  saved.Restore(c);
  return 0;
}
