// What a host reads back and steers between calls: the skin mask out and in, one face's eyebrow curves and lip and
// eye masks, its outline points, the hand-over of preview faces, the face limit and the debug drawing.
#include <algorithm>
#include <cstring>

#include "core/image_ops.h"
#include "framework/engine/engine.h"
#include "framework/engine/log_sink.h"
#include "framework/engine/result_codes.h"
#include "framework/image/image_view.h"
#include "framework/process/pipeline_state.h"
#include "platform/pooled.h"
#include "portiva/feature_mask.h"
#include "portiva/framework.h"
#include "portiva/retouch.h"

namespace fw = portiva::framework;
using fw::Engine;
using fw::kNullArgument;
using fw::kNullEngine;
using fw::kOk;
using fw::kOutOfMemory;

namespace {

constexpr int32_t kEmptyMask = -1003;
constexpr uint32_t kPointColour = 0xFFFFFF;
constexpr uint32_t kFaceColour = 0xFF;
constexpr int32_t kFirstEyebrowPoint = 19;
constexpr int32_t kLastEyebrowPoint = 38;

// The feature-mask engine of one face, with the face's outline handed to it first; null for a face out of range.
QFM_HANDLE FaceMasks(Engine* engine, int32_t face) {
  if (!engine || face < 0 || face >= std::min(engine->face_count, int32_t{QNV_MAX_FACES})) return nullptr;
  const QNV_OUTLINE& outline = engine->outline[face];
  const int32_t result = QFM_SetInputFaceOutline(engine->feature_masks[face], outline.pts[0], outline.lPtNum);
  fw::Report("QFM_SetInputFaceOutline", result);
  return engine->feature_masks[face];
}

bool FaceInRange(const Engine* engine, int32_t face) {
  return engine && face >= 0 && face < std::min(engine->face_count, int32_t{QNV_MAX_FACES});
}

// The mask's bytes copied into the newest block handed out when it has room, else into a new one; null when the pool
// has none. The older blocks stay: their host may still read them.
uint8_t* KeepForHost(Engine* engine, const QMR_IMAGE& view) {
  const auto bytes = static_cast<uint32_t>(static_cast<uint64_t>(view.u.buffer.i32Pitch) * view.i32Height);
  if (!engine->handed_masks || engine->handed_masks->room < bytes) {
    auto data = portiva::Pooled<uint8_t[]>::MakeForOverwrite(engine->memory, bytes);
    auto block = portiva::Pooled<fw::HandedMask>::Make(engine->memory);
    if (!data || !block) return nullptr;
    block->older = engine->handed_masks;
    block->room = bytes;
    block->data = data.release();
    engine->handed_masks = block.release();
  }
  std::memcpy(engine->handed_masks->data, view.u.buffer.pu8Data, bytes);
  return engine->handed_masks->data;
}

}  // namespace

namespace portiva::framework {

void ReleaseHandedMasks(Engine* engine) {
  while (HandedMask* block = engine->handed_masks) {
    engine->handed_masks = block->older;
    MMemFree(engine->memory, block->data);
    Pooled<HandedMask>::Adopt(engine->memory, block);
  }
}

}  // namespace portiva::framework

extern "C" {

int32_t QNV_SetSkinMask(QNV_HANDLE hHandle, const qfmAreaMask* pMask) {
  qnvJPrintf("\n=============QNV_SetSkinMask============\n");
  Engine* engine = fw::EngineOf(hHandle);
  if (!engine || !pMask || !pMask->pData) return kNullArgument;
  const int32_t w = pMask->lRight - pMask->lLeft;
  const int32_t h = pMask->lBottom - pMask->lTop;
  // A pitch below the width would send every later reader of the copy past its rows.
  if (w < 1 || h < 1 || pMask->lPitch < w) return kNullArgument;
  QMR_IMAGE& view = engine->preset_mask;
  const auto bytes = static_cast<uint32_t>(static_cast<uint64_t>(pMask->lPitch) * static_cast<uint64_t>(h));
  const bool reusable =
      view.u.buffer.pu8Data && view.i32Width == w && view.i32Height == h && view.u.buffer.i32Pitch == pMask->lPitch;
  if (!reusable) {
    MMemFree(engine->memory, view.u.buffer.pu8Data);
    view = QMR_IMAGE{};
    view.i32Width = w;
    view.i32Height = h;
    view.u32Format = QMR_FMT_GRAY;
    view.u.buffer.i32Pitch = pMask->lPitch;
    view.u.buffer.pu8Data = static_cast<uint8_t*>(MMemAlloc(engine->memory, bytes));
    if (!view.u.buffer.pu8Data) {
      view = QMR_IMAGE{};
      engine->preset_mask_given = 0;
      return kOutOfMemory;
    }
  }
  std::memcpy(view.u.buffer.pu8Data, pMask->pData, bytes);
  engine->preset_mask_given = 1;
  qnvJPrintf("Set mask with w=%d, h=%d done\n", w, h);
  return kOk;
}

int32_t QNV_GetSkinMask(QNV_HANDLE hHandle, qfmAreaMask* pMask) {
  const uint32_t started = qnvJGetCurrentTime();
  qnvJPrintf("\n=============QNV_GetSkinMask============\n");
  Engine* engine = fw::EngineOf(hHandle);
  if (!engine || !pMask) return kNullArgument;
  QMR_IMAGE view{};
  // The retouch context hands out the mask it keeps or, when no run has built one, builds it on the image of its last
  // reset, whatever was detected since. It cuts the features with its own feature-mask engine: face 0's would be
  // handed every face's outline and drop the masks its host holds. That engine reads outlines alone, never the pixels
  // of the image it is handed, which after a later QNV_FaceDetect is the detection's picture, not the reset's.
  QFM_HANDLE masks = fw::RetouchMasks(*engine, &engine->image);
  const int32_t result = QMR_SkinMaskDetect(engine->retouch[0], masks, nullptr, &view);
  fw::Report("QMR_SkinMaskDetect", result);
  qnvJPrintf("QMR_SkinMaskDetect all face OK! time=%dms\n", static_cast<int32_t>(qnvJGetCurrentTime() - started));
  *pMask = {view.u.buffer.pu8Data, view.u.buffer.i32Pitch, 0, 0, view.i32Width, view.i32Height};
  // A failed detection may have written part of a mask: never hand that out as a good one.
  if (result != kOk || view.i32Width <= 0 || view.i32Height <= 0 || !view.u.buffer.pu8Data) return kEmptyMask;
  // The context's mask goes with a preset run, a run that merges per-face masks and an update of the faces with an
  // image, all before the next reset: the host reads a copy that lives until then.
  pMask->pData = KeepForHost(engine, view);
  return pMask->pData ? kOk : kEmptyMask;
}

int32_t QNV_GetBrowCurve(QNV_HANDLE hHandle, int32_t lFace, qfmCurve* pFirst, qfmCurve* pSecond) {
  Engine* engine = fw::EngineOf(hHandle);
  if (!FaceInRange(engine, lFace)) return kNullArgument;
  return QFM_GetEyebrowCurve(FaceMasks(engine, lFace), pFirst, pSecond);
}

int32_t QNV_GetLipMask(QNV_HANDLE hHandle, int32_t lFace, qfmAreaMask* pMask) {
  qnvJPrintf("\n=============QNV_GetLipMask============\n");
  Engine* engine = fw::EngineOf(hHandle);
  if (!FaceInRange(engine, lFace)) return kNullArgument;
  return QFM_GetLipMask(FaceMasks(engine, lFace), pMask);
}

int32_t QNV_GetEyeMask(QNV_HANDLE hHandle, int32_t lFace, qfmAreaMask* pFirst, qfmAreaMask* pSecond) {
  qnvJPrintf("\n=============QNV_GetEyeMask============\n");
  Engine* engine = fw::EngineOf(hHandle);
  if (!FaceInRange(engine, lFace)) return kNullArgument;
  return QFM_GetEyeMask(FaceMasks(engine, lFace), pFirst, pSecond);
}

void QNV_GetFeaturePoints(QNV_HANDLE hHandle, int32_t lFace, int32_t* pPoints, int32_t* plCount, int32_t* pRect) {
  const Engine* engine = fw::EngineOf(hHandle);
  if (!engine || lFace < 0 || lFace >= QNV_MAX_FACES) return;
  const QNV_OUTLINE& outline = engine->outline[lFace];
  const int32_t count = std::clamp(outline.lPtNum, int32_t{0}, int32_t{QNV_OUTLINE_POINTS});
  if (plCount) *plCount = outline.lPtNum;
  if (pPoints) std::memcpy(pPoints, outline.pts, sizeof(int32_t[2]) * static_cast<size_t>(count));
  if (pRect) std::copy_n(engine->rect[lFace], 4, pRect);
}

int32_t QNV_FaceConsistence(QNV_HANDLE hCapture, QNV_HANDLE hPreview, int32_t lPreviewWidth, int32_t lPreviewHeight) {
  const uint32_t started = qnvJGetCurrentTime();
  qnvJPrintf(
      "=============QNV_FaceConsistence hEngineCapture=%0x, hEnginePreview=%0x, lPreviewWidth=%d, "
      "lPreviewHeight=%d=============\n",
      fw::LowBits(hCapture), fw::LowBits(hPreview), lPreviewWidth, lPreviewHeight);
  Engine* capture = fw::EngineOf(hCapture);
  const Engine* preview = fw::EngineOf(hPreview);
  if (!capture || !preview) return kNullEngine;
  qnvJPrintf("QNV_FaceConsistence w=%d, h=%d, facenum=%d\n", lPreviewWidth, lPreviewHeight, preview->face_count);
  if (lPreviewWidth < 1 || lPreviewHeight < 1) return kNullArgument;
  fw::PreviewFaces& faces = capture->preview;
  faces.width = lPreviewWidth;
  faces.height = lPreviewHeight;
  faces.faces.lFaceNum = preview->face_count;
  for (int32_t i = 0; i < preview->face_count; ++i) {
    std::copy_n(preview->rect[i], 4, faces.faces.rcFace[i]);
    faces.orient[i] = preview->orient[i];
  }
  faces.given = 1;
  qnvJPrintf("QNV_FaceConsistence Done! res=%d, t=%dms\n", 0, static_cast<int32_t>(qnvJGetCurrentTime() - started));
  return kOk;
}

int32_t QNV_EnableOutlineCheck(QNV_HANDLE hHandle, int32_t bCheck) {
  qnvJPrintf("\n=============QNV_EnableOutlineCheck bCheck=%d ============\n", bCheck);
  return fw::EngineOf(hHandle) ? kOk : kNullArgument;
}

int32_t QNV_SetMaxFaceNum(QNV_HANDLE hHandle, int32_t lMaxFaceNum) {
  qnvJPrintf("\n=============QNV_SetMaxFaceNum lMaxFaceNum=%d ============\n", lMaxFaceNum);
  Engine* engine = fw::EngineOf(hHandle);
  if (!engine) return kNullArgument;
  engine->max_faces = lMaxFaceNum;
  return kOk;
}

void QNV_DrawFeaturePoints(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t lPointSize) {
  const Engine* engine = fw::EngineOf(hHandle);
  if (!engine || !pImage) return;
  portiva::core::Image image = fw::ToCore(*pImage);
  image.format = fw::DrawingCodeOf(pImage->u32Format, fw::DrawingLayouts::kAll);
  const int32_t faces = std::clamp(engine->reset_face_count, int32_t{0}, int32_t{QNV_MAX_FACES});
  for (int32_t i = 0; i < faces; ++i) {
    if (lPointSize >= 0) {
      const QNV_OUTLINE& outline = engine->detected_outline[i];
      const int32_t count = std::clamp(outline.lPtNum, int32_t{0}, int32_t{QNV_OUTLINE_POINTS});
      for (int32_t j = 0; j < count; ++j) {
        if (j >= kFirstEyebrowPoint && j <= kLastEyebrowPoint) continue;
        const int32_t x = outline.pts[j][0];
        const int32_t y = outline.pts[j][1];
        if (x == 0 && y == 0) continue;
        portiva::core::DrawRect(image, {x, y, x + 2, y + 2}, kPointColour, lPointSize);
      }
    }
    const int32_t* r = engine->rect[i];
    portiva::core::DrawRect(image, {r[0], r[1], r[2], r[3]}, kFaceColour, 1);
  }
}

}  // extern "C"
