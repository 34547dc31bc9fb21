// Creation and release of the skin retouch context, the image and faces it takes, and the preset skin mask.
#include "retouch/context/context.h"

#include <cstring>
#include <new>

#include "platform/pooled.h"

namespace portiva::retouch {

// Owns the life of a QMR_CONTEXT: QMR_Init takes it from the host's pool, QMR_ResetFacesInImage
// loads an image with its own copies of the faces, and QMR_SkinMaskSet fills the reduced mask. The
// mask is sized from the current image, so a reset has to come first, and an accepted reset
// discards the old mask. DropSkinMask and DropFaces return the context to empty, which lets
// resets, error paths and QMR_UnInit share them. The edge-line switch belongs to the process, not
// to one context.
std::atomic<int32_t> g_bMR31EdgeLineFix{0};

// Doubles each factor from 2 until the reduced pixel count fits. A 1000 x 1000 still has 62,500
// pixels at 4, enough for the mask, but the work scale goes on to 8 (15,625); in video both are 8.
Scales ScalesFor(int32_t width, int32_t height, bool video) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  const int64_t mask_limit = video ? 32768 : 65536;
  constexpr int64_t kWorkLimit = 32768;
  Scales scales{2, 2};
  while (pixels / (static_cast<int64_t>(scales.mask) * scales.mask) > mask_limit) scales.mask *= 2;
  while (pixels / (static_cast<int64_t>(scales.work) * scales.work) > kWorkLimit) scales.work *= 2;
  return scales;
}

// The record is emptied after the release, so a second call finds null data and does nothing.
void DropSkinMask(QMR_CONTEXT& context) {
  if (context.mask.pu8Data != nullptr) MR31MaskRelease(context.pool, &context.mask);
  context.mask = MR31Mask{};
}

namespace {

// Needs face_count to match the outline array: the point blocks are freed through it before the
// array itself.
void DropFaces(QMR_CONTEXT& context) {
  if (context.outlines != nullptr) {
    for (int32_t i = 0; i < context.face_count; ++i) MMemFree(context.pool, context.outlines[i].pi32Points);
  }
  MMemFree(context.pool, context.outlines);
  MMemFree(context.pool, context.rects);
  MMemFree(context.pool, context.rolls);
  context.outlines = nullptr;
  context.rects = nullptr;
  context.rolls = nullptr;
  context.face_count = 0;
}

template <class T>
T* CopyOf(hMemMgr pool, const T* source, int32_t count) {
  // The local owner gives up the block on return; from then on the caller must free it through the
  // same pool.
  auto copy = Pooled<T[]>::MakeForOverwrite(pool, static_cast<size_t>(count));
  if (!copy) return nullptr;
  std::memcpy(copy.get(), source, sizeof(T) * static_cast<size_t>(count));
  return copy.release();
}

// Copies the faces; false when a block could not be had (the copies made so far stay for DropFaces).
bool CopyFaces(QMR_CONTEXT& context, const QMR_FACES& faces) {
  const int32_t count = faces.lFaceNum;
  // Set before anything is copied, because DropFaces uses this count to free a half-built outline
  // array.
  context.face_count = count;
  if (count <= 0) return true;
  context.rects = CopyOf(context.pool, faces.prtFaces, count);
  if (context.rects == nullptr) return false;
  if (faces.plAngles != nullptr) {
    context.rolls = CopyOf(context.pool, faces.plAngles, count);
    if (context.rolls == nullptr) return false;
  }
  if (faces.pOutlines == nullptr) return true;
  auto outlines = Pooled<QMR_POINTS[]>::Make(context.pool, static_cast<size_t>(count));
  if (!outlines) return false;
  // Handed to the context before the points are copied, so a failure in the loop leaves them where
  // DropFaces finds them.
  context.outlines = outlines.release();
  for (int32_t i = 0; i < count; ++i) {
    const QMR_POINTS& given = faces.pOutlines[i];
    // A face without usable points stays in the list with an outline of 0 points.
    const int32_t points = given.pi32Points != nullptr && given.lPtNum > 0 ? given.lPtNum : 0;
    context.outlines[i].lPtNum = points;
    if (points == 0) continue;
    // A point is two values, so 95 points copy 190; FacesAreSound has already capped the count.
    context.outlines[i].pi32Points = CopyOf(context.pool, given.pi32Points, 2 * points);
    if (context.outlines[i].pi32Points == nullptr) return false;
  }
  return true;
}

// Runs before the context is touched, so a rejected call leaves the previous image, faces and mask
// in place.
bool FacesAreSound(const QMR_FACES& faces) {
  if (faces.lFaceNum > 0 && faces.prtFaces == nullptr) return false;
  if (faces.pOutlines == nullptr) return true;
  for (int32_t i = 0; i < faces.lFaceNum; ++i) {
    if (faces.pOutlines[i].lPtNum > kMaxOutlinePoints) return false;
  }
  return true;
}

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" {

// A null handle comes back when the context itself could not be had. If the extractor or the
// workers fail, the handle is still handed out beside the error code and has to go to QMR_UnInit.
PORTIVA_API int32_t QMR_Init(hMemMgr mem, uint32_t u32Mode, QMR_HANDLE* phHandle) {
  if (phHandle == nullptr) return kNullArgument;
  auto context = portiva::Pooled<QMR_CONTEXT>::Make(mem);
  if (!context) {
    *phHandle = nullptr;
    return kOutOfMemory;
  }
  context->pool = mem;
  context->mode = u32Mode;
  if ((u32Mode & kModeVideo) != 0) {
    const int32_t code = QSE_Create(mem, &context->skin_extract);
    if (code != kOk) {
      context->skin_extract = nullptr;
      *phHandle = context.release();
      return code;
    }
  }
  const int32_t code = MR31Thread_Init(mem, &context->workers);
  *phHandle = context.release();
  return code;
}

PORTIVA_API void QMR_UnInit(QMR_HANDLE hHandle) {
  if (hHandle == nullptr) return;
  QMR_CONTEXT& context = *hHandle;
  QSE_Release(context.skin_extract);
  if (context.workers != nullptr) MR31Thread_UnInit(context.workers);
  DropSkinMask(context);
  DropFaces(context);
  MMemFree(context.pool, context.auto_tone_state);
  // Has to come last: the steps above, and the pool used here, are reached through the context.
  portiva::Pooled<QMR_CONTEXT>::Adopt(context.pool, hHandle);
}

PORTIVA_API int32_t QMR_ResetFacesInImage(QMR_HANDLE hHandle, const QMR_IMAGE* pImage, const QMR_FACES* pFaces) {
  if (hHandle == nullptr || pImage == nullptr || pFaces == nullptr) return kNullArgument;
  if (!FacesAreSound(*pFaces)) return kNullArgument;
  QMR_CONTEXT& context = *hHandle;
  QMR_TransToInteriorImgFmt(&context.image, pImage);
  // The mask was reduced from the earlier image and does not describe the new one.
  DropSkinMask(context);
  DropFaces(context);
  if (!CopyFaces(context, *pFaces)) {
    DropFaces(context);
    return kOutOfMemory;
  }
  context.makeup = pFaces->hMakeup;
  return kOk;
}

PORTIVA_API int32_t QMR_SkinMaskSet(QMR_HANDLE hHandle, const QMR_IMAGE* pMaskView) {
  if (hHandle == nullptr || pMaskView == nullptr) return kNullArgument;
  const MR31Img& view = *pMaskView;
  if (view.u.buffer.pu8Data == nullptr || view.i32Width < 1 || view.i32Height < 1) return kNullArgument;
  QMR_CONTEXT& context = *hHandle;
  const Scales scales = ScalesFor(context.image.i32Width, context.image.i32Height, (context.mode & kModeVideo) != 0);
  context.mask_scale = scales.mask;
  context.work_scale = scales.work;
  const int32_t width = context.image.i32Width / scales.mask;
  const int32_t height = context.image.i32Height / scales.mask;
  // Also the result before the first reset, when the image is still 0 x 0.
  if (width < 1 || height < 1) {
    DropSkinMask(context);
    return kNullArgument;
  }
  // A kept mask of this size takes the new one where it lies, so the views QMR_SkinMaskDetect handed out of it stay
  // valid until the next reset; a failure below has not touched it yet and keeps it.
  const bool fits =
      context.mask.pu8Data != nullptr && context.mask.i32Width == width && context.mask.i32Height == height;
  // When the view is the context's own mask, dropping it here would free the samples about to be
  // read.
  const bool made = view.u.buffer.pu8Data != context.mask.pu8Data && !fits;
  if (made) {
    DropSkinMask(context);
    const int32_t code = MR31MaskCreate(context.pool, &context.mask, width, height);
    if (code != kOk) {
      DropSkinMask(context);
      return code;
    }
  }
  MR31Mask given{view.u.buffer.pu8Data,
                 view.u.buffer.i32Pitch,
                 view.i32Width,
                 view.i32Height,
                 {0, 0, view.i32Width, view.i32Height}};
  // Resizing goes through a temporary, so the source may be the kept mask and a failed resize
  // leaves that mask as it was.
  MR31Mask resized{};
  int32_t code = MR31MaskCreate(context.pool, &resized, context.mask.i32Width, context.mask.i32Height);
  if (code == kOk) code = MR31MaskZoomOut(&given, &resized);
  if (code == kOk) {
    resized.rcValid = {0, 0, resized.i32Width, resized.i32Height};
    code = MR31MaskCpy(&resized, &context.mask);
  }
  if (resized.pu8Data != nullptr) MR31MaskRelease(context.pool, &resized);
  // A mask made in this call has no content yet if a later step failed; an older one is kept.
  if (code != kOk && made) DropSkinMask(context);
  return code;
}

// The handle is borrowed: QMR_UnInit does not release it, and the next successful reset replaces
// it.
PORTIVA_API int32_t QMR_SetMakeupHandle(QMR_HANDLE hHandle, QFM_HANDLE hMakeup) {
  if (hHandle == nullptr) return kNullArgument;
  hHandle->makeup = hMakeup;
  return kOk;
}

}  // extern "C"
