// The reshaping stages of a run: three single effects on short-lived handles, then larger eyes with a slimmer face on
// the handle the engine keeps between runs.
#include <algorithm>

#include "framework/engine/log_sink.h"
#include "framework/engine/made_handle.h"
#include "framework/engine/result_codes.h"
#include "framework/landmarks/point_layouts.h"
#include "framework/process/pipeline_state.h"
#include "portiva/framework.h"
#include "portiva/reshape.h"

namespace portiva::framework {
namespace {

// Frames above this many pixels use the precomputed displacement tables on video; everything else the analytic
// fields.
constexpr int64_t kTableModePixels = 921600;
constexpr int32_t kModeTables = 1;
constexpr int32_t kModeAnalytic = 2;

struct FaceInput {
  KLV_FACES faces;
  QSVL_OFFSCREEN image;  // the destination with an even width: the last column of an odd width stays as it was
};

// One of nose highlight, smile define or cheek lift on a handle made for this face.
void SingleEffect(Run& run, FaceInput& input, int32_t effect, int32_t mode, const QNV_LEVEL_SLOT& slot,
                  const char* name, const char* title, int32_t face) {
  const int32_t step = ++run.step;
  if (slot.lStatus != QNV_FEATURE_ENABLE) {
    qnvJPrintf("%2d----Face(%1d) %s Skip! \n", step, face, title);
    return;
  }
  const uint32_t started = qnvJGetCurrentTime();
  KLV_HANDLE* handle = nullptr;
  if (!KeepIfMade(name, KLV_Init(run.engine->memory, effect, mode, &handle), handle, KLV_UnInit)) return;
  KLV_INTENSITY levels{slot.lLevel, 0};
  Report(name, KLV_SetIntensity(handle, &levels));
  Report(name, KLV_Transform(handle, &input.image, &input.faces, &input.image));
  KLV_UnInit(handle);
  qnvJPrintf("%d----Face(%1d) %s OK!\t\ttime= %-6dms\n", step, face, title,
             static_cast<int32_t>(qnvJGetCurrentTime() - started));
}

void EyesAndSlender(Run& run, FaceInput& input, int32_t mode, int32_t face) {
  Engine& engine = *run.engine;
  const QNV_LEVEL_SLOT& eyes = engine.param.eEyeEnlargment;
  const QNV_LEVEL_SLOT& slender = engine.param.eSlenderFace;
  const int32_t eye_step = ++run.step;
  const int32_t slender_step = ++run.step;
  if (eyes.lStatus != QNV_FEATURE_ENABLE && slender.lStatus != QNV_FEATURE_ENABLE) {
    qnvJPrintf("%2d----Face(%1d) EyeEnlargment Skip! \n", eye_step, face);
    qnvJPrintf("%2d----Face(%1d) SlenderFace Skip! \n", slender_step, face);
    return;
  }
  const uint32_t started = qnvJGetCurrentTime();
  // The kept handle keeps the mode of the run that made it.
  if (!engine.reshaping) {
    const int32_t made = KLV_Init(engine.memory, KLV_EFFECT_EYE_AND_SLENDER, mode, &engine.reshaping);
    if (!KeepIfMade("KLV_Init", made, engine.reshaping, KLV_UnInit)) return;
  }
  KLV_INTENSITY levels{slender.lStatus == QNV_FEATURE_ENABLE ? slender.lLevel : 0,
                       eyes.lStatus == QNV_FEATURE_ENABLE ? eyes.lLevel : 0};
  Report("eEyeEnlargment", KLV_SetIntensity(engine.reshaping, &levels));
  Report("eEyeEnlargment", KLV_Transform(engine.reshaping, &input.image, &input.faces, &input.image));
  qnvJPrintf("%d----Face(%1d) EyeEnlargment OK!\t\ttime= %-6dms\n", eye_step, face, 0);
  qnvJPrintf("%d----Face(%1d) SlenderFace OK!\t\ttime= %-6dms\n", slender_step, face,
             static_cast<int32_t>(qnvJGetCurrentTime() - started));
}

}  // namespace

bool ReshapeFaces(Run& run) {
  Engine& engine = *run.engine;
  const int64_t pixels = static_cast<int64_t>(run.source->i32Width) * run.source->i32Height;
  const int32_t mode = ((engine.model & QNV_MODEL_VIDEO) && pixels > kTableModePixels) ? kModeTables : kModeAnalytic;
  for (int32_t face = run.first_face; face < run.first_face + run.face_count; ++face) {
    QNV_OUTLINE& outline = engine.outline[face];
    if (!HasPlacedPoint(outline)) continue;
    FaceInput input{{engine.rect[face], &engine.orient[face], 1, outline.pts[0], outline.lPtNum}, *run.target};
    input.image.i32Width &= ~1;
    SingleEffect(run, input, KLV_EFFECT_NOSEHIGHLIGHT, mode, engine.param.eNoseHighlight, "eNoseHighlight",
                 "NoseHighlight", face);
    if (!run.progress.Step()) return false;
    SingleEffect(run, input, KLV_EFFECT_SMILEDEFINE, mode, engine.param.eSmileDefine, "eSmileDefine", "SmileDefine",
                 face);
    if (!run.progress.Step()) return false;
    SingleEffect(run, input, KLV_EFFECT_CHEEKLIFT, mode, engine.param.eCheekLift, "eCheekLift", "CheekLift", face);
    if (!run.progress.Step()) return false;
    EyesAndSlender(run, input, mode, face);
  }
  return true;
}

}  // namespace portiva::framework
