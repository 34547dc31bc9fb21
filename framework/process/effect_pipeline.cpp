// QNV_Process: copy, merge the caller's parameters, take edited key points, build or take the skin mask, run the skin
// stages once on the retouch context, then reshape face by face, all in place on the destination.
#include <algorithm>
#include <cstring>

#include "core/row_copy.h"
#include "framework/engine/log_sink.h"
#include "framework/engine/made_handle.h"
#include "framework/engine/result_codes.h"
#include "framework/landmarks/point_layouts.h"
#include "framework/params/feature_params.h"
#include "framework/process/pipeline_state.h"
#include "framework/reset/component_images.h"
#include "portiva/feature_mask.h"
#include "portiva/framework.h"
#include "portiva/retouch.h"

namespace fw = portiva::framework;
using fw::Engine;
using fw::kNullArgument;
using fw::kOk;
using fw::kSizeMismatch;
using fw::kUnsupportedFormat;
using fw::Report;

namespace {

// QNV_Process returns this when a whole-image engine is asked to soften or brighten a face range
// that does not start at face 0; the check comes before the copy, so the destination is still
// untouched.
constexpr int32_t kRefusedRange = -1509;
constexpr float kRedToBlueTarget = 1.3f;
constexpr float kGreenToBlueTarget = 1.08f;

// Rows of each plane of the layouts the copy knows; false for any other layout.
bool PlaneRows(const QSVL_OFFSCREEN& image, int32_t rows[4], int32_t* planes) {
  const int32_t h = image.i32Height;
  switch (image.u32Format) {
    case QSVL_FMT_YUYV:
    case QSVL_FMT_Y1VY0U:
      *planes = 1;
      rows[0] = h;
      return true;
    case QSVL_FMT_I420:
      *planes = 3;
      rows[0] = h;
      // The chroma planes have half the rows: a height of 480 gives 480, 240 and 240.
      rows[1] = rows[2] = h / 2;
      return true;
    // Every plane of these two layouts has full height, so they share a case; differences in width
    // reach the copy through the pitches.
    case QSVL_FMT_I422H:
    case QSVL_FMT_YUV444PLANAR:
      *planes = 3;
      rows[0] = rows[1] = rows[2] = h;
      return true;
    case QSVL_FMT_NV12:
    case QSVL_FMT_NV21:
      *planes = 2;
      rows[0] = h;
      rows[1] = h / 2;
      return true;
    case QSVL_FMT_LPI422H:
      *planes = 2;
      rows[0] = rows[1] = h;
      return true;
    default:
      // Nothing has been written to the outputs here; CopyImage answers kUnsupportedFormat before
      // it looks at a plane.
      return false;
  }
}

// Row by row with each image's own pitch: a destination with another pitch is neither overrun nor sheared.
int32_t CopyImage(const QSVL_OFFSCREEN& source, const QSVL_OFFSCREEN& target) {
  int32_t rows[4] = {};
  int32_t planes = 0;
  // Only the source's layout is looked up, because QNV_Process has already refused a destination
  // of another size or format.
  if (!PlaneRows(source, rows, &planes)) return kUnsupportedFormat;
  for (int32_t k = 0; k < planes; ++k) {
    // Planes are checked as their turn comes, so a null pointer in a later plane is reported after
    // the earlier planes were copied.
    if (!source.ppu8Plane[k] || !target.ppu8Plane[k]) return kNullArgument;
    // Bytes a row holds: the smaller pitch covers the row on both sides.
    const int32_t row_bytes = std::min(source.pi32Pitch[k], target.pi32Pitch[k]);
    // A negative count must stop here: the cast to size_t below would turn it into a huge one.
    if (row_bytes <= 0) return kSizeMismatch;
    portiva::core::CopyRows(target.ppu8Plane[k], target.pi32Pitch[k], source.ppu8Plane[k], source.pi32Pitch[k],
                            static_cast<size_t>(row_bytes), rows[k]);
  }
  return kOk;
}

// True only when all plane pointers match, which marks a run in place that needs no copy. Pitches
// are not compared.
bool SamePlanes(const QSVL_OFFSCREEN& a, const QSVL_OFFSCREEN& b) {
  return std::equal(std::begin(a.ppu8Plane), std::end(a.ppu8Plane), std::begin(b.ppu8Plane));
}

// An enabled slot at level 0 does not count as a request, so it does not cause a mask to be built.
bool Asks(const QNV_LEVEL_SLOT& slot) { return slot.lStatus == QNV_FEATURE_ENABLE && slot.lLevel > 0; }
// Either level is enough: white 0 with ruddy 20 still asks for the effect.
bool AsksBright(const QNV_BRIGHT_SLOT& slot) {
  return slot.lStatus == QNV_FEATURE_ENABLE && (slot.lLevel > 0 || slot.lRuddy > 0);
}

// The caller's record asks for a skin effect: the only reason to build a mask.
bool AsksForSkin(const QNV_PARAM* param) {
  // This looks at the caller's record, not the engine's merged one. A run without parameters
  // therefore builds no mask, even if earlier runs left skin effects enabled in the engine.
  if (!param) return false;
  return Asks(param->eSkinSoften) || AsksBright(param->eSkinBright) ||
         (param->eFoundation.lStatus == QNV_FEATURE_ENABLE && param->eFoundation.lLevel > 0) ||
         Asks(param->eShapeStrengthen) || Asks(param->eSuntan) || Asks(param->eSkinTemperature);
}

// Translates the engine's model bits into the retouch library's soften model, carrying over the
// video flag and dropping the other flags. For a still model, 0x300 gives 0, 0x200 gives 1 and
// 0x100 gives 0x102.
uint32_t SoftenModelOf(int32_t model) {
  const auto video = static_cast<uint32_t>(model) & QNV_MODEL_VIDEO;
  switch (model & QNV_MODEL_SOFTEN_MASK) {
    case 0x300:
      return video;
    case 0x200:
      return video | 1u;
    case 0x100:
      return video | 0x102u;
    // Any other value of the soften bits, including none set, selects 0x103.
    default:
      return video | 0x103u;
  }
}

void LogOutline(const Engine& engine, int32_t face) {
  // `face` must lie in 0 to 31 for the shift to be defined; the range check in QNV_Process ensures
  // this for a range given by the caller.
  if (engine.invalid_outline_bits & (1u << face)) {
    qnvJPrintf("Face(%d) No Feature Points Valid!\n", face);
    return;
  }
  qnvJPrintf("Face(%d) Feature Points Updated!\n", face);
  // With logging off, the point table is not walked at all.
  if (!fw::LogEnabled()) return;
  const QNV_OUTLINE& o = engine.outline[face];
  // The stored count is clamped so that a wrong lPtNum cannot make the loop read beyond pts.
  const int32_t count = std::clamp(o.lPtNum, int32_t{0}, int32_t{QNV_OUTLINE_POINTS});
  int32_t k = 0;
  // Four points go on a line and the tail gets a line of its own: with 10 points the loop prints 0
  // to 7 and stops at k = 8, and the two-point case prints 8 and 9.
  for (; k + 4 <= count; k += 4) {
    qnvJPrintf("----%2d=(%4d,%4d)\t%2d=(%4d,%4d)\t%2d=(%4d,%4d)\t%2d=(%4d,%4d)\n", k, o.pts[k][0], o.pts[k][1], k + 1,
               o.pts[k + 1][0], o.pts[k + 1][1], k + 2, o.pts[k + 2][0], o.pts[k + 2][1], k + 3, o.pts[k + 3][0],
               o.pts[k + 3][1]);
  }
  if (count - k == 1) qnvJPrintf("----%2d=(%4d,%4d)\n", k, o.pts[k][0], o.pts[k][1]);
  if (count - k == 2) {
    qnvJPrintf("----%2d=(%4d,%4d)\t%2d=(%4d,%4d)\n", k, o.pts[k][0], o.pts[k][1], k + 1, o.pts[k + 1][0],
               o.pts[k + 1][1]);
  }
  if (count - k == 3) {
    qnvJPrintf("----%2d=(%4d,%4d)\t%2d=(%4d,%4d)\t%2d=(%4d,%4d)\n", k, o.pts[k][0], o.pts[k][1], k + 1, o.pts[k + 1][0],
               o.pts[k + 1][1], k + 2, o.pts[k + 2][0], o.pts[k + 2][1]);
  }
}

// The skin mask of the run: the preset, the per-face tasks or one detection. `owned` is set when the run must free
// the mask's data. kOk with an empty view when no mask is wanted.
int32_t BuildMask(fw::Run& run, const QNV_PARAM* param, QMR_IMAGE* mask, bool* owned) {
  Engine& engine = *run.engine;
  *owned = false;
  if (engine.preset_mask_given) {
    // A preset serves one run: the flag is cleared as the mask is taken. Its data stays outside
    // the run's ownership, so `owned` remains false.
    engine.preset_mask_given = 0;
    *mask = engine.preset_mask;
    qnvJPrintf("%s Mask From Preset\n", run.label);
    return kOk;
  }
  // This is success with an empty mask, which makes QNV_Process skip the skin stages and go on to
  // reshaping.
  if (!AsksForSkin(param) || run.face_count < 1) return kOk;
  // Per-face tasks need at least two faces and a model that is neither video nor whole-image;
  // other runs use the single detection below. Only the tasks' merged mask is allocated for the
  // run, so only this branch can set `owned`.
  if (run.face_count >= 2 && (engine.model & (QNV_MODEL_VIDEO | QNV_MODEL_WHOLEIMAGE)) == 0) {
    const int32_t result = fw::DetectMasksPerFace(run, mask);
    *owned = result == kOk;
    return result;
  }
  const uint32_t started = qnvJGetCurrentTime();
  const QMR_IMAGE source = fw::Img2WorkImg(run.source);
  const int32_t result = QMR_SkinMaskDetect(engine.retouch[0], fw::RetouchMasks(run), &source, mask);
  if (result != kOk) {
    qnvJPrintf("Error: %s=%d!!!\n", "QMR_SkinMaskDetect", result);
    return result;
  }
  qnvJPrintf("%s Single-Thread Skin Mask Detect OK!\tFace total =%1d, time= %-6dms\n", run.label, run.face_count,
             static_cast<int32_t>(qnvJGetCurrentTime() - started));
  return kOk;
}

// The skin stages, once for the image. `kept` receives the contrast setter's answer when the soften setters ran.
bool RunSkinStages(fw::Run& run, const QMR_IMAGE& mask, int32_t* kept) {
  Engine& engine = *run.engine;
  // Levels come from the engine's merged record, so ParamUpdate must have run before this; slots
  // enabled by an earlier call still take effect.
  const QNV_PARAM& p = engine.param;
  const int32_t face = run.first_face;
  QMR_HANDLE context = engine.retouch[face];
  QMR_IMAGE target = fw::Img2WorkImg(run.target);
  Report("QMR_EnableMultiThread", QMR_EnableMultiThread(context, engine.multi_thread));
  Report("QMR_SkinMaskSet", QMR_SkinMaskSet(context, &mask));
  qnvJPrintf("QMR_SkinMaskSet W=%d, H=%d\n", mask.i32Width, mask.i32Height);
  // Progress advances by a fixed count per stage, whether the stage ran or was skipped.
  // QNV_Process has reported 4, so the reports here are 8, then 12 and 16, then 20, 24 and 28, and
  // finally 32.
  if (!run.progress.Step()) return false;

  // The number is taken before the status test, so the OK line and the Skip line of a stage carry
  // the same one.
  const int32_t temperature_step = ++run.step;
  if (p.eSkinTemperature.lStatus == QNV_FEATURE_ENABLE) {
    const uint32_t started = qnvJGetCurrentTime();
    QMR_IMAGE mask_copy = mask;
    // This stage is handed the untouched source and writes to the target, while the later ones
    // work on the target in place. Moving it after them would put their results at risk.
    Report("SkinTemperature", SkinTemperature(run.source, run.target, kRedToBlueTarget, kGreenToBlueTarget,
                                              p.eSkinTemperature.lLevel, &mask_copy));
    qnvJPrintf("%2d----Face(%1d) SkinTemperature OK!\t\ttime= %-6dms\n", temperature_step, face,
               static_cast<int32_t>(qnvJGetCurrentTime() - started));
  } else {
    qnvJPrintf("%2d----Face(%1d) SkinTemperature Skip! \n", temperature_step, face);
  }
  // The short circuit matters: once the host answers non-zero, no further call is made that could
  // overwrite that answer.
  if (!run.progress.Step() || !run.progress.Step()) return false;

  const int32_t eye_step = ++run.step;
  if (p.eEyeBright.lStatus == QNV_FEATURE_ENABLE) {
    const uint32_t started = qnvJGetCurrentTime();
    QMR_SetEyeBrightLevel(context, p.eEyeBright.lLevel);
    Report("QEB_Eye_Brightening", QMR_Eye_Brightening(context, &target, &target, 0));
    qnvJPrintf("%2d----Face(%1d) EyeBright OK!\t\ttime= %-6dms\n", eye_step, face,
               static_cast<int32_t>(qnvJGetCurrentTime() - started));
  } else {
    qnvJPrintf("%2d----Face(%1d) EyeBright Skip! \n", eye_step, face);
  }
  if (!run.progress.Step() || !run.progress.Step() || !run.progress.Step()) return false;

  const bool contrast_on = p.eShapeStrengthen.lStatus == QNV_FEATURE_ENABLE;
  const bool suntan_on = p.eSuntan.lStatus == QNV_FEATURE_ENABLE;
  // Skip lines use up step numbers, so the soften line's number varies: it is 3 when contrast and
  // suntan are both on, and 5 when both are off.
  if (!contrast_on) qnvJPrintf("%2d----Face(%1d) ShapeStrength Skip! \n", ++run.step, face);
  if (!suntan_on) qnvJPrintf("%2d----Face(%1d) Suntan Skip! \n", ++run.step, face);
  const int32_t contrast = contrast_on ? p.eShapeStrengthen.lLevel : 0;
  const int32_t black = suntan_on ? p.eSuntan.lLevel : 0;
  const bool soften_on = p.eSkinSoften.lStatus == QNV_FEATURE_ENABLE;
  const bool bright_on = p.eSkinBright.lStatus == QNV_FEATURE_ENABLE;
  const bool foundation_on = p.eFoundation.lStatus == QNV_FEATURE_ENABLE;
  // Five effects share one soften call, so any one of them is enough to run it; the others take
  // part at level 0.
  if (soften_on || bright_on || foundation_on || suntan_on || contrast_on) {
    const uint32_t started = qnvJGetCurrentTime();
    const int32_t soften = soften_on ? p.eSkinSoften.lLevel : 0;
    const int32_t white = bright_on ? p.eSkinBright.lLevel : 0;
    const int32_t ruddy = bright_on ? p.eSkinBright.lRuddy : 0;
    const int32_t foundation = foundation_on ? p.eFoundation.lLevel : 0;
    QMR_SetSoftenModel(context, SoftenModelOf(engine.model));
    // Every level is set on each run, with 0 for a disabled effect, because the context lives on
    // in the engine and could otherwise apply a level from an earlier image.
    QMR_SetSoftenLevel(context, soften);
    QMR_SetSoftenWhiteLevel(context, white, ruddy);
    QMR_SetSoftenFoundationParam(context, foundation, p.eFoundation.u32Color);
    QMR_SetSoftenBlackLevel(context, black);
    *kept = QMR_SetSoftenContrastLevel(context, contrast);
    // The edge-line switch is process-wide and only the still soften reads it: a video frame leaves it alone, so it
    // cannot change a capture running on another engine.
    if ((engine.model & QNV_MODEL_VIDEO) == 0) QMR_EnableEdgeLineFix(context, 1);
    Report("QMR_SkinSoften", QMR_SkinSoften(context, &target, &target));
    qnvJPrintf(
        "%2d----Face(%1d) %s QMR_SkinSoften(model=%0x, soften=%d,ruddy=%d, white=%d,foundation=%d,black=%d,"
        "contrast=%d) OK! \ttime= %-6dms\n",
        ++run.step, face, run.label, engine.model, soften, ruddy, white, foundation, black, contrast,
        static_cast<int32_t>(qnvJGetCurrentTime() - started));
  } else {
    qnvJPrintf("%2d----Face(%1d) SkinSoften Skip! \n", ++run.step, face);
    qnvJPrintf("%2d----Face(%1d) SkinBright Skip! \n", ++run.step, face);
    qnvJPrintf("%2d----Face(%1d) Foundation Skip! \n", ++run.step, face);
  }
  return run.progress.Step();
}

}  // namespace

namespace portiva::framework {

QFM_HANDLE RetouchMasks(Run& run) { return RetouchMasks(*run.engine, run.source); }

QFM_HANDLE RetouchMasks(Engine& engine, const QSVL_OFFSCREEN* image) {
  // The engine is made once and kept, and the model data is handed over only at that moment.
  // Failing to set the data is reported but does not stop the call.
  if (!engine.retouch_masks) {
    const int32_t made = QFM_InitialEngine(engine.memory, &engine.retouch_masks);
    if (!KeepIfMade("QFM_InitialEngine", made, engine.retouch_masks, QFM_UnInitialEngine)) return nullptr;
    if (engine.config.pModelData) {
      Report("QFM_SetModelData",
             QFM_SetModelData(engine.retouch_masks, engine.config.pModelData, engine.config.lModelBytes));
    }
  }
  // The image is set on every call, since the kept engine may still refer to the picture of an
  // earlier run.
  const QSVL_OFFSCREEN view = FeatureMaskImageOf(image);
  Report("QFM_SetInputImage", QFM_SetInputImage(engine.retouch_masks, &view));
  return engine.retouch_masks;
}

}  // namespace portiva::framework

extern "C" {

int32_t QNV_Process(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, const QNV_PARAM* pParam,
                    const QNV_FACEINFO* pFaceInfo, QSVL_OFFSCREEN* pDst, QNV_PROGRESS fnProgress, void* pParam2) {
  Engine* engine = fw::EngineOf(hHandle);
  if (!engine || !pSrc) return kNullArgument;
  fw::Run run;
  run.engine = engine;
  run.source = pSrc;
  run.target = pDst;
  run.label = fw::LabelOf(engine->model);
  run.progress.callback = fnProgress;
  run.progress.value = pParam2;
  qnvJPrintf("\n=============QNV_Process============\n");
  qnvJPrintf("Input image format=0x%0x, width=%d, height=%d\n", pSrc->u32Format, pSrc->i32Width, pSrc->i32Height);
  qnvJPrintf("Input image ppu8Plane[0]=08x%0x, ppu8Plane[1]=0x%08x, pi32Pitch[0]=%d, pi32Pitch[1]=%d\n",
             fw::LowBits(pSrc->ppu8Plane[0]), fw::LowBits(pSrc->ppu8Plane[1]), pSrc->pi32Pitch[0], pSrc->pi32Pitch[1]);
  if (!pDst) return kNullArgument;
  // Size and format must match because the stages after the copy treat the destination as the same
  // picture. Pitches may differ.
  if (pDst->i32Width != pSrc->i32Width || pDst->i32Height != pSrc->i32Height || pDst->u32Format != pSrc->u32Format) {
    return kSizeMismatch;
  }
  // Without face information the run covers the engine's own faces, starting at 0.
  run.face_count = engine->face_count;
  if (pFaceInfo) {
    run.first_face = pFaceInfo->lFirstFace;
    // The sum is avoided so that large values cannot overflow: first 30 with count 2 passes, as 30
    // is not above 32 - 2, while first 31 with count 2 is refused.
    run.face_count = pFaceInfo->faces.lFaceNum;
    // The range must lie within the engine's 32 face slots.
    if (run.first_face < 0 || run.face_count < 0 || run.first_face > QNV_MAX_FACES - run.face_count) {
      return kNullArgument;
    }
    const bool asks = pParam && (Asks(pParam->eSkinSoften) || AsksBright(pParam->eSkinBright));
    if ((engine->model & QNV_MODEL_WHOLEIMAGE) && run.first_face != 0 && asks) return kRefusedRange;
  }

  const uint32_t started = qnvJGetCurrentTime();
  int32_t result = kOk;
  // A run in place skips the copy. If the copy fails, all stages are passed over, but the closing
  // line is still logged.
  if (!SamePlanes(*pSrc, *pDst)) {
    result = CopyImage(*pSrc, *pDst);
    if (result == kOk) qnvJPrintf("_CpyImg OK!\ttime= %-6dms\n", static_cast<int32_t>(qnvJGetCurrentTime() - started));
  }
  QMR_IMAGE mask{};
  bool owned = false;
  if (result == kOk) {
    // The merge must precede the stages, which read engine->param. A face count of 0 is valid here
    // and merges for all slots from the first face on, although the loops below then do nothing.
    if (pParam) fw::ParamUpdate(&engine->param, *pParam, run.first_face, run.face_count);
    if (pFaceInfo && pFaceInfo->pKeyPoints) {
      for (int32_t i = run.first_face; i < run.first_face + run.face_count; ++i) {
        qnvJPrintf("Update Key Points Face(%d) ...\n", i);
        // The key points are indexed by absolute face number: first 2 with count 2 reads entries 2
        // and 3, so the caller's array must start at face 0.
        fw::KeyPts2Outline(pFaceInfo->pKeyPoints[i], &engine->outline[i]);
      }
    }
    for (int32_t i = run.first_face; i < run.first_face + run.face_count; ++i) LogOutline(*engine, i);
    // A stop here puts the host's non-zero answer in `result`, which skips every later stage.
    if (!run.progress.Step()) result = run.progress.answer;
  }
  if (result == kOk) {
    qnvJPrintf("Process all features...\n");
    const uint32_t stages = qnvJGetCurrentTime();
    // This must be read before BuildMask, which clears the flag.
    const bool preset = engine->preset_mask_given != 0;
    result = BuildMask(run, pParam, &mask, &owned);
    int32_t kept = kOk;
    bool going = true;
    // An empty mask is not an error: the skin stages are left out and reshaping still runs.
    if (result == kOk && mask.u.buffer.pu8Data && run.face_count >= 1) {
      going = RunSkinStages(run, mask, &kept);
      // The context keeps the mask it was set and would hand the preset to every later run of this image: handing it
      // its faces again drops it, so the next run builds its own mask. Its image and faces stay those it was handed
      // (by the reset), not those of a detection since, whose picture its host need not keep.
      if (preset) Report("QMR_ResetFacesInImage", fw::HandFacesToRetouchAgain(engine));
    }
    // A host that stops the run goes straight to the closing line: no stage reports itself done.
    if (result == kOk && going) {
      qnvJPrintf("%s Maruna (Total=%d) DONE! time=%dms\n", run.label, run.face_count,
                 static_cast<int32_t>(qnvJGetCurrentTime() - stages));
      const uint32_t reshaping = qnvJGetCurrentTime();
      going = fw::ReshapeFaces(run);
      if (going) {
        qnvJPrintf("%s Kelvo (Total=%d) DONE! time=%dms\n", run.label, run.face_count,
                   static_cast<int32_t>(qnvJGetCurrentTime() - reshaping));
      }
    }
    // A stopped run returns the host's answer. A completed one returns that answer too if there is
    // a callback, which is then 0, and otherwise the contrast setter's code.
    if (result == kOk) result = !going ? run.progress.answer : (fnProgress ? run.progress.answer : kept);
  }
  // Reached by every run that passed the argument checks, stopped and failed ones included, so a
  // merged mask is released exactly once. It goes back to the engine's pool, where
  // DetectMasksPerFace allocated it.
  if (owned) MMemFree(engine->memory, mask.u.buffer.pu8Data);
  qnvJPrintf("%s QNV_Process DONE! with face=%d, time=%dms, res=%d\n", run.label, run.face_count,
             static_cast<int32_t>(qnvJGetCurrentTime() - started), result);
  return result;
}

}  // extern "C"
