// The QFT_* face-tracking interface over QSVL_OFFSCREEN: each call turns the descriptor into the engine's image
// records on its own stack and forwards to the QMFPQF_* call of the same name. Nothing is kept, allocated or logged.
#include "portiva/face_detect.h"

#include "face_detect/tracking/frame_views.h"

namespace {

// The engine's frame record of a descriptor: planes and pitches of the planar and two-plane formats (YV12 as I420
// with its chroma planes exchanged), the chunky form otherwise.
QMFPQF_IMAGE RecordOf(const QSVL_OFFSCREEN& image) {
  QMFPQF_IMAGE record{};
  record.lWidth = image.i32Width;
  record.lHeight = image.i32Height;
  record.u32Format = image.u32Format;
  if (portiva::face_detect::IsPlanarFormat(image.u32Format)) {
    for (int k = 0; k < 3; ++k) {
      record.pitch[k] = image.pi32Pitch[k];
      record.plane[k] = image.ppu8Plane[k];
    }
    if (image.u32Format == QSVL_FMT_YV12) {
      record.pitch[1] = image.pi32Pitch[2];
      record.pitch[2] = image.pi32Pitch[1];
      record.plane[1] = image.ppu8Plane[2];
      record.plane[2] = image.ppu8Plane[1];
      record.u32Format = QSVL_FMT_I420;
    }
  } else {
    record.pitch[0] = image.pi32Pitch[0];
    record.pitch[1] = reinterpret_cast<intptr_t>(image.ppu8Plane[0]);
  }
  return record;
}

}  // namespace

int32_t QFT_InitialFaceEngine(hMemMgr mem, const QSVL_OFFSCREEN* image, QFT_FACERES* res, QFT_HANDLE* out,
                              int32_t orientMode, int32_t scale, int32_t maxFace) {
  if (image == nullptr) return 2;
  const QMFPQF_IMAGEINFO info{image->i32Width, image->i32Height, image->u32Format, image->pi32Pitch[0]};
  return QMFPQF_InitialFaceEngine(mem, &info, res, out, orientMode, scale, maxFace);
}

int32_t QFT_FaceFeatureDetect(hMemMgr mem, QFT_HANDLE handle, const QSVL_OFFSCREEN* frame, QFT_FACERES* res,
                              int32_t orientHint, QMFPQF_PROGRESSPROC announce, void* announceParam,
                              QMFPQF_PROGRESSPROC progress, void* progressParam) {
  if (frame == nullptr) return 2;
  QMFPQF_IMAGE record = RecordOf(*frame);
  return QMFPQF_FaceFeatureDetect(mem, handle, &record, res, orientHint, announce, announceParam, progress,
                                  progressParam);
}

int32_t QFT_StillImageFaceDetection(hMemMgr mem, QFT_HANDLE handle, const QSVL_OFFSCREEN* image, QFT_FACERES* res,
                                    QMFPQF_PROGRESSPROC announce, void* announceParam, QMFPQF_PROGRESSPROC progress,
                                    void* progressParam) {
  if (image == nullptr) return 2;
  const QMFPQF_IMAGE record = RecordOf(*image);
  const QMFPQF_IMAGEINFO info{image->i32Width, image->i32Height, record.u32Format, image->pi32Pitch[0]};
  return QMFPQF_StillImageFaceDetection(mem, handle, &record, res, &info, announce, announceParam, progress,
                                        progressParam);
}

int32_t QFT_UninitialFaceEngine(hMemMgr mem, QFT_HANDLE* handle, QFT_FACERES* res) {
  return QMFPQF_UninitialFaceEngine(mem, handle, res);
}

int32_t QFT_SetFaceOutPriority(QFT_HANDLE handle, int32_t priority) {
  return QMFPQF_SetFaceOutPriority(handle, static_cast<uint32_t>(priority));
}

int32_t QFT_SetTrackingFrameNumber(QFT_HANDLE handle, int32_t frames) {
  return QMFPQF_SetTrackingFrameNumber(handle, frames);
}

int32_t QFT_EnableFaceTracking(QFT_HANDLE handle, int32_t enable) { return QMFPQF_EnableFaceTracking(handle, enable); }

int32_t QFT_TuneRectangleStability(QFT_HANDLE handle, int32_t level) {
  return QMFPQF_TuneRectangleStability(handle, level);
}
