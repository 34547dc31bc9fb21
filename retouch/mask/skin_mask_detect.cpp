// The skin mask of a context's image: built once per reset through one of three roads (the outline polygons, the
// skin extraction per face, or the skin extraction over the whole image), then on stills faded below each chin
// and smoothed, and handed out as a view into the context.
#include <cstring>

#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "portiva/skin_extract.h"
#include "retouch/context/context.h"
#include "retouch/mask/neck_fade.h"
#include "retouch/mask/outline_spread.h"

namespace portiva::retouch {
namespace {

constexpr int32_t kMaskSmoothWindow = 8;

// The extraction component's code for an interior layout, or 0 when it has none on that road.
int32_t ExtractionFormat(uint32_t code, bool whole_image) {
  switch (code) {
    case MR31_FMT_YUYV:
      return QSE_FMT_YUYV;
    case MR31_FMT_YUV420VU:
      return QSE_FMT_YUV420VU;
    case MR31_FMT_YUV420LP:
      return QSE_FMT_YUV420LP;
    case MR31_FMT_YUV420PLANAR:
      return QSE_FMT_YUV420PLANAR;
    case MR31_FMT_YUV422LP:
      return QSE_FMT_YUV422LP;
    case MR31_FMT_YUV422PLANAR:
      return whole_image ? 0 : QSE_FMT_YUV422PLANAR;
    default:
      return 0;
  }
}

// The extraction component's image record of a per-plane interior image.
int32_t ExtractionImage(const MR31Img& planar, bool whole_image, Img* out) {
  *out = Img{};
  out->lPixelArrayFormat = ExtractionFormat(planar.u32Format, whole_image);
  if (out->lPixelArrayFormat == 0) return kUnknownFormat;
  out->lWidth = planar.i32Width;
  out->lHeight = planar.i32Height;
  if (planar.u32Format == MR31_FMT_YUYV) {
    out->ppu8Plane[0] = planar.u.buffer.pu8Data;
    out->pi32Pitch[0] = planar.u.buffer.i32Pitch;
    return kOk;
  }
  for (int k = 0; k < 4; ++k) {
    out->ppu8Plane[k] = planar.u.planes.apu8Plane[k];
    out->pi32Pitch[k] = planar.u.planes.ai32Pitch[k];
  }
  return kOk;
}

Msk ExtractionMask(const MR31Mask& mask) { return {mask.pu8Data, mask.i32Pitch, mask.i32Width, mask.i32Height}; }

// A still image's extraction, on a handle made for the call and released after it.
template <class Extract>
int32_t OnTemporaryHandle(hMemMgr pool, Extract extract) {
  QSE_HANDLE temporary = nullptr;
  int32_t code = QSE_Create(pool, &temporary);
  if (code != kOk) return code;
  code = extract(temporary);
  QSE_Release(temporary);
  return code;
}

int32_t WholeImageRoad(QSE_HANDLE kept, hMemMgr pool, const MR31Img& planar, MR31Mask& mask) {
  Img image{};
  const int32_t format_code = ExtractionImage(planar, true, &image);
  if (format_code != kOk) return format_code;
  Msk out = ExtractionMask(mask);
  if (kept != nullptr) return QSE_Video_AllSkinExtract(kept, &image, &out);
  return OnTemporaryHandle(pool,
                           [&](QSE_HANDLE temporary) { return QSE_Image_AllSkinExtract(temporary, &image, &out); });
}

struct FaceSet {
  const MR31Rect* rects;
  int32_t count;
  const int32_t* rolls;
  const MR31Outline95* records;
};

// The per-face extraction over the faces of `info`, on the kept handle or, for a still image, a temporary one.
int32_t ExtractFaces(QSE_HANDLE kept, hMemMgr pool, const MR31Img& planar, const Faceinfo& info, MR31Mask& mask) {
  Img image{};
  const int32_t format_code = ExtractionImage(planar, false, &image);
  if (format_code != kOk) return format_code;
  Msk out = ExtractionMask(mask);
  if (kept != nullptr) return QSE_Video_SkinExtract(kept, &image, &info, &out);
  return OnTemporaryHandle(pool,
                           [&](QSE_HANDLE temporary) { return QSE_Image_SkinExtract(temporary, &image, &info, &out); });
}

int32_t PerFaceRoad(QSE_HANDLE kept, hMemMgr pool, const MR31Img& planar, const FaceSet& faces, MR31Mask& mask) {
  if (faces.count <= 0) {
    // No faces: the extraction answers for itself that there are none (and a kept handle forgets the faces it
    // followed). The list holds a rectangle, none of it counted, so that a still image's call gets past its check
    // for a list without rectangles to the count.
    QSE_RECT no_rect{};
    const Faceinfo none{&no_rect, nullptr, nullptr, 0};
    return ExtractFaces(kept, pool, planar, none, mask);
  }
  if (faces.rects == nullptr) return kNullArgument;
  const auto n = static_cast<size_t>(faces.count);
  auto rects = Pooled<QSE_RECT[]>::MakeForOverwrite(pool, n);
  if (!rects) return kOutOfMemory;
  for (size_t i = 0; i < n; ++i) {
    rects[i] = {faces.rects[i].left, faces.rects[i].top, faces.rects[i].right, faces.rects[i].bottom};
  }
  Pooled<int32_t[]> rolls;
  if (faces.rolls != nullptr) {
    rolls = Pooled<int32_t[]>::MakeForOverwrite(pool, n);
    if (!rolls) return kOutOfMemory;
    std::memcpy(rolls.get(), faces.rolls, sizeof(int32_t) * n);
  }
  // The outlines as the caller gave them (95, 16, 4 or 0 points), read in place from the working records.
  Pooled<QSE_POINTS[]> outlines;
  if (faces.records != nullptr) {
    outlines = Pooled<QSE_POINTS[]>::Make(pool, n);
    if (!outlines) return kOutOfMemory;
    for (size_t i = 0; i < n; ++i) {
      outlines[i] = {const_cast<int32_t*>(faces.records[i].ai32Points), faces.records[i].lPtNum};
    }
  }
  return ExtractFaces(kept, pool, planar, {rects.get(), rolls.get(), outlines.get(), faces.count}, mask);
}

void FillView(const MR31Mask& mask, QMR_IMAGE* view) {
  if (view == nullptr) return;
  view->i32Width = mask.i32Width;
  view->i32Height = mask.i32Height;
  view->u32Format = QMR_FMT_GRAY;
  view->u.buffer.i32Pitch = mask.i32Pitch;
  view->u.buffer.pu8Data = mask.pu8Data;
}

bool StillWithoutWholeImage(uint32_t mode) { return (mode & (kModeVideo | kModeWholeImage)) == 0; }

int32_t BuildSkinMask(QMR_CONTEXT& context, const MR31Img& image) {
  const bool video = (context.mode & kModeVideo) != 0;
  Pooled<MR31Outline95[]> records;
  if (context.outlines != nullptr && context.face_count > 0) {
    records = Pooled<MR31Outline95[]>::MakeForOverwrite(context.pool, static_cast<size_t>(context.face_count));
    if (!records) return kOutOfMemory;
    for (int32_t i = 0; i < context.face_count; ++i) LoadOutline(context.outlines[i], records[static_cast<size_t>(i)]);
  }
  const Scales scales = ScalesFor(image.i32Width, image.i32Height, video);
  context.mask_scale = scales.mask;
  context.work_scale = scales.work;
  const int32_t f = scales.mask;
  int32_t code = MR31MaskCreate(context.pool, &context.mask, image.i32Width / f, image.i32Height / f);
  if (code != kOk) return code;
  if (context.face_count < 1) {
    MR31MaskSet(&context.mask, 0);
    context.mask.rcValid = {0, 0, context.mask.i32Width, context.mask.i32Height};
  }
  code = MR31FaceMaskFromFaceRectEx(context.pool, context.skin_extract, &image, context.rects, context.face_count,
                                    context.rolls, records.get(), f, f, &context.mask, nullptr, context.mode);
  if (code != kOk) return code;

  if (!video && records) {
    for (int32_t i = 0; i < context.face_count; ++i) {
      const int32_t roll = context.rolls != nullptr ? context.rolls[i] : 0;
      SpreadOutline(records[static_cast<size_t>(i)], context.rects[i], roll);
    }
  }
  if (StillWithoutWholeImage(context.mode) && records && records[0].lPtNum == kMaxOutlinePoints &&
      context.face_count > 0) {
    for (int32_t i = 0; i < context.face_count; ++i) {
      code = FadeNeck(context.pool, context.mask, records[static_cast<size_t>(i)], image.i32Width, image.i32Height, f);
      if (code != kOk) return code;
    }
  }
  const uint32_t whole_extraction = kModeSkinExtract | kModeWholeImage;
  if (context.face_count > 0 || (context.mode & whole_extraction) == whole_extraction) {
    return MR31SmoothMask(context.pool, &context.mask, &context.mask, kMaskSmoothWindow);
  }
  return kOk;
}

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" {

PORTIVA_API int32_t MR31FaceMaskFromFaceRectEx(hMemMgr hMem, QSE_HANDLE hSkin, const MR31Img* pImage,
                                               const MR31Rect* pFaces, int32_t lFaceNum, const int32_t* plRolls,
                                               const MR31Outline95* pOutlines, int32_t lScaleX, int32_t lScaleY,
                                               MR31Mask* pMask, void* /*pSpare*/, uint32_t u32Mode) {
  if (pImage == nullptr || pMask == nullptr) return kNullArgument;
  if ((u32Mode & kModeSkinExtract) == 0) {
    return MR31FaceMaskFromOutline(hMem, pImage, pFaces, lFaceNum, plRolls, pOutlines, lScaleX, lScaleY, pMask,
                                   (u32Mode & kModeWholeImage) != 0 ? 1 : 0);
  }
  MR31Img planar = *pImage;
  int32_t code = MR31ImgChunky2Plannar(&planar);
  if (code != kOk) return code;
  if ((u32Mode & kModeWholeImage) != 0) {
    code = WholeImageRoad(hSkin, hMem, planar, *pMask);
  } else {
    code = PerFaceRoad(hSkin, hMem, planar, FaceSet{pFaces, lFaceNum, plRolls, pOutlines}, *pMask);
  }
  if (code == kOk) pMask->rcValid = {0, 0, pMask->i32Width, pMask->i32Height};
  return code;
}

PORTIVA_API int32_t QMR_SkinMaskDetect(QMR_HANDLE hHandle, QFM_HANDLE hMakeup, const QMR_IMAGE* pImage,
                                       QMR_IMAGE* pMaskView) {
  if (hHandle == nullptr) return kNullArgument;
  QMR_CONTEXT& context = *hHandle;
  if (context.face_count < 1 && (context.mode & (kModeVideo | kModeSkinExtract | kModeWholeImage)) == 0) {
    return kNoFaces;
  }
  MR31Img image = context.image;
  if (pImage != nullptr) QMR_TransToInteriorImgFmt(&image, pImage);
  if (hMakeup != nullptr) context.makeup = hMakeup;
  int32_t code = kOk;
  if (context.mask.pu8Data == nullptr) {
    const bool has_pixels = image.u.buffer.pu8Data != nullptr || image.u.planes.apu8Plane[0] != nullptr;
    if (!has_pixels || image.i32Width < 1 || image.i32Height < 1) {
      code = kNullArgument;
    } else {
      code = BuildSkinMask(context, image);
      if (code != kOk) DropSkinMask(context);
    }
  }
  FillView(context.mask, pMaskView);
  return code;
}

}  // extern "C"
