// The per-image reset: faces and outlines (given or found), key-point records, default parameters and what the
// first face allows, the retouch context's faces and one feature-mask engine per face.
#include <algorithm>
#include <cstring>

#include "framework/engine/engine.h"
#include "framework/engine/log_sink.h"
#include "framework/engine/made_handle.h"
#include "framework/engine/result_codes.h"
#include "framework/landmarks/point_layouts.h"
#include "framework/params/feature_params.h"
#include "framework/reset/component_images.h"
#include "framework/reset/key_points.h"
#include "portiva/feature_mask.h"
#include "portiva/framework.h"
#include "portiva/retouch.h"

namespace fw = portiva::framework;
using fw::Engine;
using fw::kNullArgument;
using fw::kOk;
using fw::kOutOfMemory;

namespace {

// Prepares an engine for a new image and later takes edited key points back in.
// QNV_ResetFaceInImage settles the faces and outlines, rebuilds the key-point records for the
// chosen layout, then sets up the retouch context and the feature-mask engines. The order matters:
// both set-ups read the stored model word, and the lip points come from records that must be
// filled by then. QNV_UpdateFaceInfo turns edited records into outlines again and hands the faces
// to the retouch context in one call. Both report through WriteOutputs, which gives out pointers
// to the engine's own records.
constexpr int32_t kStillScale = 24;
constexpr int32_t kGroupNotSet = -1203;
constexpr int32_t kVideoScale = 16;

// Two bits pass straight through, which relies on the model word holding them at the same
// positions as the retouch mode; the whole-image bit is translated by name.
uint32_t RetouchModeOf(int32_t model) {
  const auto word = static_cast<uint32_t>(model);
  return (word & QMR_MODE_SKIN_EXTRACT) | (word & QMR_MODE_VIDEO) |
         ((word & QNV_MODEL_WHOLEIMAGE) ? QMR_MODE_WHOLE_IMAGE : 0);
}

// The caller's outlines replace the engine's for every face that has a point placed.
void TakeOutlines(Engine* engine, const QNV_POINTS* outlines) {
  for (int32_t i = 0; i < engine->face_count; ++i) {
    if (!fw::HasPlacedPoint(outlines[i])) continue;
    const int32_t count = outlines[i].lPtNum;
    QNV_OUTLINE& kept = engine->outline[i];
    std::memcpy(engine->previous_outline, kept.pts, sizeof(int32_t[2]) * static_cast<size_t>(count));
    kept.lPtNum = count;
    std::memcpy(kept.pts, outlines[i].pPoints, sizeof(int32_t[2]) * static_cast<size_t>(count));
  }
}

// Makes the model word agree with the outlines the caller gave. With 16 points the outline field
// becomes QNV_OUTLINE_16, so the records get the 16-point layout and FillKeyPoints accepts the
// outline. The other bits stay, and a count without a layout of its own leaves the word as it was.
int32_t OverrideLayout(int32_t model, int32_t count) {
  const int32_t others = model & ~QNV_MODEL_OUTLINE_MASK;
  switch (count) {
    case 4:
      return others | QNV_OUTLINE_4;
    case 16:
      return others | QNV_OUTLINE_16;
    case QNV_OUTLINE_POINTS:
      return others | QNV_OUTLINE_95;
    default:
      return model;
  }
}

// The first record that cannot get its buffer ends the build: -201.
int32_t RebuildKeyPoints(Engine* engine, fw::KeyLayout layout) {
  // Runs over all QNV_MAX_FACES records, not just the current faces, so a face without an outline
  // still has a zeroed record of the right layout.
  for (int32_t face = 0; face < QNV_MAX_FACES; ++face) {
    // Buffers handed out through an earlier QNV_FACEINFO end here: group pointers read from it
    // must not be used after the next reset.
    fw::ReleaseKeyPts(engine->memory, &engine->key_points[face]);
    if (!fw::MakeKeyPoints(engine->memory, layout, &engine->key_points[face])) return kOutOfMemory;
  }
  return kOk;
}

// Brings the retouch context in line with the model word and gives it the current faces. Failures
// are only logged and do not change the result of the reset.
void ResetRetouchContext(Engine* engine, const QMR_IMAGE& image, const char* label) {
  const uint32_t started = qnvJGetCurrentTime();
  const uint32_t mode = RetouchModeOf(engine->model);
  // The mode is fixed when a context is made, so a new mode closes the contexts of all slots.
  // Clearing the handles lets the code below make slot 0 anew.
  if (mode != engine->retouch_mode) {
    engine->retouch_mode = mode;
    for (QMR_HANDLE& context : engine->retouch) {
      QMR_UnInit(context);
      context = nullptr;
    }
  }
  if (!engine->retouch[0]) {
    fw::KeepIfMade("QMR_Init", QMR_Init(engine->memory, mode, &engine->retouch[0]), engine->retouch[0], QMR_UnInit);
  }
  const uint32_t call = qnvJGetCurrentTime();
  // The context drops its skin mask, and the copies the host was handed end with it.
  fw::ReleaseHandedMasks(engine);
  const int32_t result = fw::HandFacesToRetouch(engine, image);
  fw::Report("QMR_ResetFacesInImage", result);
  if (result == kOk) {
    qnvJPrintf("%s Face(all) QMR_ResetFacesInImage OK! face=%d, time= %-6dms\n", label, engine->face_count,
               static_cast<int32_t>(qnvJGetCurrentTime() - call));
  }
  qnvJPrintf("Init QMR OK! time= %-6dms\n", static_cast<int32_t>(qnvJGetCurrentTime() - started));
}

// Lip key points for a face's feature-mask engine. A detected 95-point outline carries only the four outer and two
// inner lip points of the tracker; seven-point groups of it would hand the engine ten points at the origin, so such
// an outline goes with the six points it has.
void SetLipKeyPoints(QFM_HANDLE masks, const QNV_OUTLINE& outline, const QNV_KEYPOINTS& record, int32_t face) {
  // The group sizes, set by the key layout, choose the mode: 7 outer points give 3, 2 inner points
  // give 2, and 4 outer points with no inner ones give 1. The 4-point layout has 2 outer points
  // and no inner ones, so its mode stays 0 and nothing is sent.
  const QNV_POINTS& outer = record.group[6];
  const QNV_POINTS& inner = record.group[7];
  int32_t six[6][2] = {};
  qfmPoints first{outer.pPoints, outer.lPtNum};
  qfmPoints second{inner.pPoints, inner.lPtNum};
  int32_t mode = 0;
  if (outer.lPtNum == 7) {
    mode = 3;
    static constexpr int32_t kSevenPointOnly[] = {77, 79, 83, 85};
    const bool sparse = outline.lPtNum == QNV_OUTLINE_POINTS &&
                        std::all_of(std::begin(kSevenPointOnly), std::end(kSevenPointOnly), [&](int32_t index) {
                          return outline.pts[index][0] == 0 && outline.pts[index][1] == 0;
                        });
    if (sparse) {
      // Read from the outline and not from the record, because the seven-point groups leave out
      // index 84. These are the lip indices FillKeyPoints uses for the plain 95-point layout: four
      // outer ones, then two inner ones.
      const int32_t indices[6] = {75, 78, 81, 84, 89, 93};
      for (int32_t k = 0; k < 6; ++k) std::copy_n(outline.pts[indices[k]], 2, six[k]);
      first = {six[0], 4};
      second = {six[4], 2};
      mode = 2;
    }
  } else if (inner.lPtNum == 2) {
    mode = 2;
  } else if (outer.lPtNum == 4 && inner.lPtNum == 0) {
    mode = 1;
  }
  if (mode == 0 || !outer.pPoints) return;
  const uint32_t started = qnvJGetCurrentTime();
  const int32_t result = QFM_SetLipKeyPts(masks, &first, &second, mode);
  if (result != kOk) {
    qnvJPrintf("Error: %s=%d!!!\n", "QFM_SetLipKeyPts", result);
    return;
  }
  // For the log only: 7 + 7, 4 + 2 or 4 + 0 points.
  const int32_t key_points = mode == 3 ? 14 : (mode == 2 ? 6 : 4);
  qnvJPrintf("----Face(%d) QFM_SetLipKeyPts OK! KeyPoints=%d, time= %-6dms\n", face, key_points,
             static_cast<int32_t>(qnvJGetCurrentTime() - started));
}

// Keeps one feature-mask engine per face, made when a face first needs it and reused by later
// resets. Results are logged, not returned.
void PrepareFeatureMasks(Engine* engine, const QSVL_OFFSCREEN& image) {
  const uint32_t started = qnvJGetCurrentTime();
  // An image without faces closes the engines of all slots, so the next image with faces starts
  // with new ones.
  if (engine->face_count == 0) {
    for (QFM_HANDLE& masks : engine->feature_masks) {
      QFM_UnInitialEngine(masks);
      masks = nullptr;
    }
    qnvJPrintf("QFM_UnInitialEngine to Reinitialize OK!");
  }
  const bool video = (engine->model & QNV_MODEL_VIDEO) != 0;
  for (int32_t i = 0; i < engine->face_count; ++i) {
    QFM_HANDLE& masks = engine->feature_masks[i];
    // A half-made engine goes back, and the face's calls meet an empty slot this time.
    if (!masks)
      fw::KeepIfMade("QFM_InitialEngine", QFM_InitialEngine(engine->memory, &masks), masks, QFM_UnInitialEngine);
    fw::Report("QFM_SetInputImage", QFM_SetInputImage(masks, &image));
    if (engine->config.pModelData) {
      fw::Report("QFM_SetModelData", QFM_SetModelData(masks, engine->config.pModelData, engine->config.lModelBytes));
    }
    const QNV_OUTLINE& outline = engine->outline[i];
    if (video) {
      fw::Report("QFM_GetParamBy2FramePts",
                 QFM_GetParamBy2FramePts(masks, engine->previous_outline[0], outline.pts[0], outline.lPtNum));
    }
    fw::Report("QFM_SetInputFaceOutline", QFM_SetInputFaceOutline(masks, outline.pts[0], outline.lPtNum));
    // Relies on the records having been filled from these same outlines earlier in the reset.
    SetLipKeyPoints(masks, outline, engine->key_points[i], i);
  }
  qnvJPrintf("Init QFM OK! time= %-6dms\n", static_cast<int32_t>(qnvJGetCurrentTime() - started));
}

// Copies the parameters and rectangles but hands out the key-point array by pointer, so the caller
// sees, and may edit, the engine's own records. lFirstFace stays as the caller had it.
void WriteOutputs(const Engine& engine, QNV_PARAM* param, QNV_FACEINFO* info) {
  if (param) *param = engine.param;
  if (!info) return;
  // Counts the faces of the last completed reset, not those of a detection made since, so the
  // count fits the records.
  info->faces.lFaceNum = engine.reset_face_count;
  for (int32_t i = 0; i < engine.reset_face_count; ++i) {
    std::copy_n(engine.rect[i], 4, info->faces.rcFace[i]);
    info->faces.lRoll[i] = engine.roll[i];
  }
  info->pKeyPoints = engine.key_points;
  info->pReserved768 = engine.reserved;
}

// Tells whether both contour points coincide, which marks a face as having no outline. A zeroed
// record with two contour points passes too, as (0, 0) equals (0, 0); a 4-point record has no
// contour points and never does.
bool ContourPointsEqual(const QNV_KEYPOINTS& record) {
  const QNV_POINTS& contour = record.group[0];
  return contour.lPtNum == 2 && contour.pPoints[0] == contour.pPoints[2] && contour.pPoints[1] == contour.pPoints[3];
}

}  // namespace

namespace portiva::framework {

// Stores image, rectangles, rolls and outlines in the engine before the call, so the same set can
// be handed over again after a later detection has changed the engine's faces.
int32_t HandFacesToRetouch(Engine* engine, const QMR_IMAGE& image) {
  RetouchFaces& handed = engine->retouch_faces;
  handed.image = image;
  handed.count = engine->face_count;
  for (int32_t i = 0; i < engine->face_count; ++i) {
    handed.rects[i] = {engine->rect[i][0], engine->rect[i][1], engine->rect[i][2], engine->rect[i][3]};
    handed.rolls[i] = engine->roll[i];
    handed.outlines[i] = engine->outline[i];
  }
  return HandFacesToRetouchAgain(engine);
}

int32_t HandFacesToRetouchAgain(Engine* engine) {
  RetouchFaces& handed = engine->retouch_faces;
  QMR_POINTS outlines[QNV_MAX_FACES] = {};
  // The point pointers lead into the engine's kept copies; only this array of descriptors is local
  // to the call.
  for (int32_t i = 0; i < handed.count; ++i) outlines[i] = {handed.outlines[i].pts[0], handed.outlines[i].lPtNum};
  QMR_FACES faces{handed.rects, handed.rolls, outlines, handed.count, nullptr};
  return engine->retouch[0] ? QMR_ResetFacesInImage(engine->retouch[0], &handed.image, &faces) : kNullArgument;
}

}  // namespace portiva::framework

extern "C" {

// Starts the engine on an image: missing faces or outlines are detected, given ones are taken as
// they are. The result reports whether the key-point records could be rebuilt; a failed detection
// is logged and the reset goes on with the faces it has.
int32_t QNV_ResetFaceInImage(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QNV_FACERECT* pFaces,
                             const QNV_POINTS* pOutlines, QNV_PARAM* pParam, QNV_FACEINFO* pFaceInfo, int32_t eModel) {
  qnvJPrintf("\n=============QNV_ResetFaceInImage============\n");
  // The image may be null; then nothing is detected when rectangles are missing too, and the face
  // count stays 0. An image that is given must be at least 1 by 1.
  if (pImage) {
    if (pImage->i32Width < 1 || pImage->i32Height < 1) return kNullArgument;
    qnvJPrintf("Input image format=%0x, width=%d, height=%d\n", pImage->u32Format, pImage->i32Width, pImage->i32Height);
  }
  qnvJPrintf("eModel=0x%08x, pFaceRect=0x%08x, pOutlinePts=0x%08x, pParam=0x%08x, pFaceInfo=0x%08x\n", eModel,
             fw::LowBits(pFaces), fw::LowBits(pOutlines), fw::LowBits(pParam), fw::LowBits(pFaceInfo));
  Engine* engine = fw::EngineOf(hHandle);
  if (!engine) return kNullArgument;
  // An engine whose creation failed has no key-point array to rebuild.
  if (!engine->key_points) return kOutOfMemory;
  const uint32_t started = qnvJGetCurrentTime();
  const char* label = fw::LabelOf(eModel);

  QNV_FACERECT faces{};
  if (pFaces) {
    faces = *pFaces;
    qnvJPrintf("Input pFaceRect: lFaceNum=%d\n", faces.lFaceNum);
  } else if (pImage) {
    const uint32_t call = qnvJGetCurrentTime();
    const bool video = (eModel & QNV_MODEL_VIDEO) != 0;
    const int32_t result = QNV_FaceDetect(hHandle, pImage, eModel, video ? kVideoScale : kStillScale, &faces);
    qnvJPrintf("%s QNV_FaceDetect done! lFaceNum=%d, time=%dms, res=%d\n", label, faces.lFaceNum,
               static_cast<int32_t>(qnvJGetCurrentTime() - call), result);
  }
  // Keeps the descriptor only; its plane pointers still lead to the caller's pixels.
  if (pImage) engine->image = *pImage;
  const QMR_IMAGE retouch_image = fw::Img2WorkImg(pImage);
  const QSVL_OFFSCREEN mask_image = fw::FeatureMaskImageOf(pImage);

  if (!pOutlines) {
    const int32_t result = QNV_OutlineDetect(hHandle, pImage, &faces, eModel, nullptr);
    fw::Report("QNV_OutlineDetect", result);
  } else {
    // The faces go in first, because TakeOutlines walks the engine's faces up to face_count.
    fw::SetFaceRect(engine, faces);
    TakeOutlines(engine, pOutlines);
    // The first outline alone decides the layout for all faces. An outline of another layout is
    // later passed over by FillKeyPoints and its record stays zero.
    eModel = OverrideLayout(eModel, pOutlines[0].lPtNum);
  }

  // Must follow the choice of eModel above, since the buffer sizes depend on it. On failure the
  // stored model word and parameters stay as they were and both set-ups are skipped.
  int32_t result = RebuildKeyPoints(engine, fw::KeyLayoutOf(eModel));
  if (result == kOk) {
    // Stored before the two set-ups, which read the mode bits and the video bit from the engine
    // and not from the argument.
    engine->model = eModel;
    fw::WriteDefaultParams(&engine->param);
    engine->invalid_outline_bits = 0;
    const fw::KeyLayout layout = fw::KeyLayoutOf(eModel);
    for (int32_t i = 0; i < engine->face_count; ++i) {
      if (engine->outline[i].lPtNum != 0) fw::FillKeyPoints(engine->outline[i], layout, &engine->key_points[i]);
    }
    engine->reset_face_count = engine->face_count;
    ResetRetouchContext(engine, retouch_image, label);
    PrepareFeatureMasks(engine, mask_image);
    if (engine->face_count >= 1) {
      fw::ParamWords words = fw::WordsOf(engine->param);
      // Every feature starts out disabled, so that a status left by the defaults cannot stand for
      // a face whose outline does not bear it out. The first face's outline then decides.
      for (int32_t s = 0; s < fw::kSlotCount; ++s) words[fw::InfoAt(s).status_word] = QNV_FEATURE_DISABLE;
      fw::StoreWords(words, &engine->param);
      fw::DefaultParamByOutline(engine->outline, engine->invalid_outline_bits, &engine->param, 0);
      qnvJPrintf("Default Parameter Face(%d) OK!\n", 0);
    }
  }
  // Reached after a failed rebuild as well, so the caller's structures are filled even when the
  // result is an error.
  WriteOutputs(*engine, pParam, pFaceInfo);
  qnvJPrintf("%s QNV_ResetFaceInImage DONE! with face=%d, time=%dms, res=%d\n", label, engine->face_count,
             static_cast<int32_t>(qnvJGetCurrentTime() - started), result);
  return result;
}

}  // extern "C"

extern "C" {

// Takes edited key points and new parameters into an engine that was reset before. A null engine
// counts as nothing to do and gives kOk, unlike in the reset.
int32_t QNV_UpdateFaceInfo(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QNV_FACERECT* pFaces,
                           const QNV_FACEINFO* pFaceInfoIn, const QNV_PARAM* pNewParam, QNV_PARAM* pParamOut,
                           QNV_FACEINFO* pFaceInfoOut) {
  qnvJPrintf("\n=============QNV_UpdateFaceInfo============\n");
  Engine* engine = fw::EngineOf(hHandle);
  if (!engine) return kOk;
  // Rectangles given here are only compared and logged; the engine goes on with its own.
  if (pFaces) {
    if (pFaces->lFaceNum != engine->face_count) {
      qnvJPrintf("The face number is not equal to the number in QNV_ResetFaceInImage\n");
    } else if (!std::equal(pFaces->rcFace[0], pFaces->rcFace[0] + 4, engine->rect[0])) {
      qnvJPrintf("Don't support for face zoom or tuned\n");
    }
  }
  if (pFaceInfoIn) {
    const int32_t first = pFaceInfoIn->lFirstFace;
    const int32_t count = pFaceInfoIn->faces.lFaceNum;
    if (!pFaceInfoIn->pKeyPoints) return kGroupNotSet;
    // Comparing with the difference avoids overflow in first + count. With 3 faces, first 2 and
    // count 2 are refused, as 2 > 1; a count of 0 passes and changes no face.
    if (first < 0 || count < 0 || first > engine->face_count - count) return fw::kFaceRangeBeyond;
    bool updated = false;
    for (int32_t i = first; i < first + count; ++i) {
      // Records are indexed by face number, not from lFirstFace: with first 1 the array must still
      // start at face 0.
      const QNV_KEYPOINTS& record = pFaceInfoIn->pKeyPoints[i];
      // A record without a buffer (no outline layout) has no contour points to read.
      if (!record.group[0].pPoints) continue;
      if (ContourPointsEqual(record)) {
        // Comes before the count is cleared, because the call is given the outlines and still
        // needs this face's points in them.
        fw::DefaultParamByOutline(engine->outline, engine->invalid_outline_bits, &engine->param, i);
        engine->outline[i].lPtNum = 0;
        continue;
      }
      fw::KeyPts2Outline(record, &engine->outline[i]);
      updated = true;
    }
    // One hand-over with every face: a context told about one face at a time would keep only the last.
    if (pImage && updated) {
      const uint32_t started = qnvJGetCurrentTime();
      const int32_t result = fw::HandFacesToRetouch(engine, fw::Img2WorkImg(pImage));
      fw::Report("QMR_ResetFacesInImage", result);
      qnvJPrintf("----QMR_ResetFacesInImage in _UpdateFFByOutline with face=%d time=%dms\n", engine->face_count,
                 static_cast<int32_t>(qnvJGetCurrentTime() - started));
    }
  }
  // Follows the key points, so the new parameters go on top of what a dropped outline has just
  // changed.
  if (pNewParam) fw::ParamUpdate(&engine->param, *pNewParam, 0, engine->face_count);
  WriteOutputs(*engine, pParamOut, pFaceInfoOut);
  return kOk;
}

}  // extern "C"
