// The simple beauty interface over one framework engine.
#include <algorithm>
#include <cstring>

#include "core/image_ops.h"
#include "framework/engine/log_sink.h"
#include "framework/engine/result_codes.h"
#include "framework/image/image_view.h"
#include "framework/landmarks/point_layouts.h"
#include "framework/simple/simple_record.h"
#include "platform/pooled.h"
#include "portiva/framework.h"
#include "portiva/simple_beauty.h"

namespace fw = portiva::framework;
using fw::kNullArgument;
using fw::kNullEngine;
using fw::kOk;
using fw::kOutOfMemory;
using fw::kSizeMismatch;

using portiva::framework::Simple;

namespace {

// Puts a small beauty interface over one framework engine, held with its state in the Simple
// record behind the handle. QTV_FaceDetect stores the faces there, QTV_OutlineDetect stores the
// outlines and the mode word, and the effect calls build on both. An effect resets the engine only
// when its mode word differs from the stored one; otherwise it works on the faces and outlines of
// the last set-up. Detection therefore has to come before the effects.
constexpr int32_t kVideoWord = 0x10000;
constexpr int32_t kVideoModel = 0x10300;
constexpr int32_t kStillModel = 0x100200;
constexpr int32_t kVideoScale = 16;
constexpr int32_t kStillScale = 30;
constexpr int32_t kKeyPoints = 25;
constexpr uint32_t kPointColour = 0xFFFFFF;
constexpr uint32_t kFaceColour = 0xFF;

constexpr QVERSION kVersion = {
    3, 1, 0, 20116, "Portiva simple beauty 3.1.0.20116", "12/28/2026", "Portiva simple beauty interface"};

Simple* SimpleOf(QTV_HANDLE handle) { return static_cast<Simple*>(handle); }
// Only the exact video word gives the video mode; the label tests the bit.
int32_t ModelOf(int32_t word) { return word == kVideoWord ? kVideoModel : kStillModel; }

// Passing faces and outlines keeps QNV_ResetFaceInImage from detecting them again. The outline
// field of the model word then follows the first outline: 95 points select QNV_OUTLINE_95, while 0
// points leave the word from ModelOf as it is.
int32_t Reset(Simple* simple, const QSVL_OFFSCREEN* image, QNV_PARAM* param) {
  const int32_t result = QNV_ResetFaceInImage(simple->engine, image, &simple->faces, simple->outlines, param, nullptr,
                                              ModelOf(simple->mode));
  fw::Report("QNV_ResetFaceInImage", result);
  return result;
}

// The shared pattern of the two effect calls: check, reset on a new mode word, set the slots, process.
template <class SetSlots>
int32_t Effect(QTV_HANDLE handle, const QSVL_OFFSCREEN* source, int32_t word, QSVL_OFFSCREEN* target,
               SetSlots set_slots) {
  QNV_PARAM param{};
  Simple* simple = SimpleOf(handle);
  if (!simple || !source || !target) return kNullArgument;
  if (!fw::SameGeometry(*source, *target)) return kSizeMismatch;
  if (word != simple->mode) {
    // Stored before the call because Reset reads the mode from the record. The next effect with
    // the same word then skips the reset.
    simple->mode = word;
    Reset(simple, source, &param);
  }
  // Runs last so that the caller's levels replace what the reset wrote. Without a reset, the slots
  // not set here are zero.
  set_slots(&param);
  return QNV_Process(simple->engine, source, &param, nullptr, target, nullptr, nullptr);
}

}  // namespace

extern "C" {

int32_t QTV_Create(hMemMgr mem, QTV_HANDLE* phHandle) {
  qnvJPrintf("\n=============QTV_Create============\n");
  if (!phHandle) return kNullArgument;
  auto made = portiva::Pooled<Simple>::Make(mem);
  *phHandle = nullptr;
  if (!made) return kOutOfMemory;
  // From here the handle owns the record, and only QTV_Release gives it back.
  Simple* simple = made.release();
  simple->memory = mem;
  *phHandle = simple;
  // The handle is already given out at this point, so after a failure here the caller still holds
  // a record to release.
  const int32_t result = QNV_Create(mem, nullptr, &simple->engine);
  if (result != kOk) return result;
  return QNV_EnableNoOutlineProcess(simple->engine, 1);
}

int32_t QTV_Release(QTV_HANDLE hHandle) {
  qnvJPrintf("\n=============QTV_Release============\n");
  Simple* simple = SimpleOf(hHandle);
  if (!simple) return kOk;
  const int32_t result = QNV_Release(simple->engine);
  // The record is kept when the engine does not close, so the handle stays valid for another try.
  if (result != kOk) return result;
  // The record goes back to the pool it was made from; the handle must not be used afterwards.
  portiva::Pooled<Simple>::Adopt(simple->memory, simple);
  return kOk;
}

// Finds faces and keeps them in the record for the outline, effect and drawing calls; pFaces only
// receives a copy and may be null.
int32_t QTV_FaceDetect(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t lMaxFaces, int32_t lMode,
                       QTV_FACERECT* pFaces) {
  const uint32_t started = qnvJGetCurrentTime();
  qnvJPrintf("\n=============QTV_FaceDetect============\n");
  Simple* simple = SimpleOf(hHandle);
  if (!simple || !pImage) return kNullArgument;
  int32_t result = QNV_SetMaxFaceNum(simple->engine, std::clamp(lMaxFaces, int32_t{0}, int32_t{QTV_MAX_FACES}));
  if (result == kOk) {
    // The scale follows the video bit, while ModelOf wants the exact word: 0x10001 is detected
    // with scale 16 but later set up with the still model.
    result =
        QNV_FaceDetect(simple->engine, pImage, lMode, (lMode & kVideoWord) ? kVideoScale : kStillScale, &simple->faces);
  }
  if (pFaces) {
    // The count is clamped again before it bounds the copy into the caller's fixed arrays.
    const int32_t count = std::clamp(simple->faces.lFaceNum, int32_t{0}, int32_t{QTV_MAX_FACES});
    pFaces->lFaceNum = count;
    for (int32_t i = 0; i < count; ++i) {
      std::copy_n(simple->faces.rcFace[i], 4, pFaces->rcFace[i]);
      pFaces->lRoll[i] = simple->faces.lRoll[i];
    }
  }
  qnvJPrintf("%s QTV_FaceDetect Ok! lFaceNum=%d, time=%dms, res=%d\n", fw::LabelOf(lMode), simple->faces.lFaceNum,
             static_cast<int32_t>(qnvJGetCurrentTime() - started), result);
  return result;
}

// Finds the outlines, sets the engine up with them and gives the caller a 25-point form of each
// 95-point outline. The full outlines stay in the record for later resets.
int32_t QTV_OutlineDetect(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QTV_FACERECT* pFaces, int32_t lMode,
                          QNV_POINTS* pOutlines) {
  const uint32_t started = qnvJGetCurrentTime();
  qnvJPrintf("\n=============QTV_OutlineDetect============\n");
  QNV_PARAM param{};
  Simple* simple = SimpleOf(hHandle);
  if (!simple || !pImage) return kNullArgument;
  // Given faces replace the stored ones, cut to QTV_MAX_FACES; with null the faces of the last
  // detection are used.
  if (pFaces) {
    const int32_t count = std::clamp(pFaces->lFaceNum, int32_t{0}, int32_t{QTV_MAX_FACES});
    simple->faces.lFaceNum = count;
    for (int32_t i = 0; i < count; ++i) {
      std::copy_n(pFaces->rcFace[i], 4, simple->faces.rcFace[i]);
      simple->faces.lRoll[i] = pFaces->lRoll[i];
    }
  }
  // Storing the word here lets an effect with the same word go straight to processing.
  simple->mode = lMode;
  const int32_t found = QNV_OutlineDetect(simple->engine, pImage, &simple->faces, ModelOf(lMode), simple->outlines);
  fw::Report("QNV_OutlineDetect", found);
  // A set-up that fails is the call's answer; a lost face is not.
  const int32_t result = Reset(simple, pImage, &param);
  const int32_t faces = std::clamp(simple->faces.lFaceNum, int32_t{0}, int32_t{QTV_MAX_FACES});
  for (int32_t i = 0; i < faces; ++i) {
    const QNV_POINTS& outline = simple->outlines[i];
    QNV_OUTLINE& own = simple->own[i];
    if (outline.lPtNum == 0) {
      own.lPtNum = 0;
    } else if (outline.lPtNum == QNV_OUTLINE_POINTS && outline.pPoints) {
      for (int32_t k = 0; k < kKeyPoints; ++k) {
        // Coordinates lie flat as x, y pairs, so the point with index 7 is read from elements 14
        // and 15.
        own.pts[k][0] = outline.pPoints[2 * fw::kKeyPoints25[k]];
        own.pts[k][1] = outline.pPoints[2 * fw::kKeyPoints25[k] + 1];
      }
      own.lPtNum = kKeyPoints;
    }
    // The caller gets pointers into the record, not copies: the next outline detection overwrites
    // the points and QTV_Release ends them. The array needs room for every stored face.
    if (pOutlines) pOutlines[i] = {own.pts[0], own.lPtNum};
  }
  qnvJPrintf("%s QTV_OutlineDetect Ok! time=%dms, res=%d\n", fw::LabelOf(lMode),
             static_cast<int32_t>(qnvJGetCurrentTime() - started), result);
  return result;
}

// Switches softening and brightening on together; a level of 0 does not switch its feature off.
int32_t QTV_SkinSoften(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, int32_t lMode, int32_t lSoften, int32_t lBright,
                       QSVL_OFFSCREEN* pDst) {
  const uint32_t started = qnvJGetCurrentTime();
  qnvJPrintf("\n=============QTV_SkinSoften============\n");
  const int32_t result = Effect(hHandle, pSrc, lMode, pDst, [&](QNV_PARAM* param) {
    param->eSkinSoften = {QNV_FEATURE_ENABLE, lSoften};
    // Set member by member, so any other field of this slot keeps what the reset put there.
    param->eSkinBright.lStatus = QNV_FEATURE_ENABLE;
    param->eSkinBright.lLevel = lBright;
  });
  qnvJPrintf("%s QTV_SkinSoften Ok! time=%dms, res=%d\n", fw::LabelOf(lMode),
             static_cast<int32_t>(qnvJGetCurrentTime() - started), result);
  return result;
}

int32_t QTV_FaceShapen(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, int32_t lMode, int32_t lSlender, int32_t lEyes,
                       QSVL_OFFSCREEN* pDst) {
  const uint32_t started = qnvJGetCurrentTime();
  qnvJPrintf("\n=============QTV_FaceShapen============\n");
  const int32_t result = Effect(hHandle, pSrc, lMode, pDst, [&](QNV_PARAM* param) {
    // Both levels are halved as integers for the engine: 100 becomes 50 and 75 becomes 37.
    param->eSlenderFace = {QNV_FEATURE_ENABLE, lSlender / 2};
    param->eEyeEnlargment = {QNV_FEATURE_ENABLE, lEyes / 2};
  });
  qnvJPrintf("%s QTV_FaceShapen Ok! time=%dms, res=%d\n", fw::LabelOf(lMode),
             static_cast<int32_t>(qnvJGetCurrentTime() - started), result);
  return result;
}

// Works on the engines of two handles, neither of which may be null; a missing one gives
// kNullEngine where the other calls give kNullArgument.
int32_t QTV_FaceConsistence(QTV_HANDLE hCapture, QTV_HANDLE hPreview, int32_t lPreviewWidth, int32_t lPreviewHeight) {
  const uint32_t started = qnvJGetCurrentTime();
  qnvJPrintf("=============QTV_FaceConsistence=============\n");
  const Simple* capture = SimpleOf(hCapture);
  const Simple* preview = SimpleOf(hPreview);
  if (!capture || !preview) return kNullEngine;
  const int32_t result = QNV_FaceConsistence(capture->engine, preview->engine, lPreviewWidth, lPreviewHeight);
  qnvJPrintf("QTV_FaceConsistence Done! res=%d, t=%dms\n", result,
             static_cast<int32_t>(qnvJGetCurrentTime() - started));
  return result;
}

// Draws the stored points and face rectangles into the caller's image; const covers the
// descriptor, not the pixels it points to.
void QTV_DrawFeaturePoints(QTV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t lPointSize) {
  const Simple* simple = SimpleOf(hHandle);
  if (!simple || !pImage) return;
  portiva::core::Image image = fw::ToCore(*pImage);
  // Replaces the format that ToCore set with the code the drawing routines expect for this
  // interface's layouts.
  image.format = fw::DrawingCodeOf(pImage->u32Format, fw::DrawingLayouts::kSimpleFour);
  const int32_t faces = std::clamp(simple->faces.lFaceNum, int32_t{0}, int32_t{QTV_MAX_FACES});
  for (int32_t i = 0; i < faces; ++i) {
    const QNV_OUTLINE& own = simple->own[i];
    // A negative size leaves out the points but not the face rectangles.
    if (lPointSize >= 0) {
      for (int32_t k = 0; k < std::clamp(own.lPtNum, int32_t{0}, kKeyPoints); ++k) {
        const int32_t x = own.pts[k][0];
        const int32_t y = own.pts[k][1];
        // Each point becomes a small square: (10, 20) is drawn from (10, 20) to (12, 22).
        portiva::core::DrawRect(image, {x, y, x + 2, y + 2}, kPointColour, lPointSize);
      }
    }
    const int32_t* r = simple->faces.rcFace[i];
    portiva::core::DrawRect(image, {r[0], r[1], r[2], r[3]}, kFaceColour, 1);
  }
}

// Needs no handle, and the record is static, so the caller must not free it.
const QVERSION* QTV_GetVersion(void) { return &kVersion; }

}  // extern "C"
