// The framework engine's life: creation with its landmark tracker, the post-creation tracking engine, release of
// everything it made, its switches and small getters, and the configuration blob's entry point.
#include <algorithm>
#include <cstring>

#include "framework/config/config_blob.h"
#include "framework/engine/engine.h"
#include "framework/engine/log_sink.h"
#include "framework/engine/result_codes.h"
#include "framework/engine/versions.h"
#include "framework/reset/key_points.h"
#include "platform/pooled.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::Engine;
using fw::EngineOf;

using portiva::framework::kNoLandmarkTracker;
using portiva::framework::kNullArgument;
using portiva::framework::kNullEngine;
using portiva::framework::kOk;
using portiva::framework::kOutOfMemory;

namespace {

// The tracking engine of video frames: orientation mode 7, a full search every fifth frame.
constexpr int32_t kTrackerOrientationMode = 7;
constexpr int32_t kTrackingFrames = 5;

// Frees each record's points before the array, because the pointers to those blocks are stored in
// the array itself. The null test covers an engine whose creation stopped before the array was
// allocated.
void ReleaseKeyPointArray(Engine* engine) {
  if (!engine->key_points) return;
  for (int32_t face = 0; face < QNV_MAX_FACES; ++face) {
    fw::ReleaseKeyPts(engine->memory, &engine->key_points[face]);
  }
  MMemFree(engine->memory, engine->key_points);
  engine->key_points = nullptr;
}

// A switch takes any value; its readers test it against 0 or 1 as each needs.
int32_t StoreSwitch(QNV_HANDLE handle, const char* name, int32_t value, int32_t Engine::*field) {
  qnvJPrintf("\n=============%s %d============\n", name, value);
  Engine* engine = EngineOf(handle);
  if (!engine) return kNullArgument;
  // The member pointer picks which switch is written, so the three exported setters share this log
  // line, null check and store. The value is kept as given, without reducing it to 0 or 1.
  engine->*field = value;
  return kOk;
}

}  // namespace

namespace portiva::framework {

// Only the upper end is bounded: 50 becomes 32, while 5 stays 5 and a zero or negative setting
// passes through unchanged.
int32_t DetectorFaceLimit(const Engine& engine) { return std::min(engine.max_faces, int32_t{QNV_MAX_FACES}); }

}  // namespace portiva::framework

extern "C" {

int32_t QNV_Create(hMemMgr mem, const QNV_CONFIG* pConfig, QNV_HANDLE* phHandle) {
  qnvJPrintf("\n=============QNV_Create============\n");
  if (!phHandle) return kNullArgument;
  *phHandle = nullptr;
  auto made = portiva::Pooled<Engine>::Make(mem);
  if (!made) return kOutOfMemory;
  Engine* engine = made.release();
  // The handle is handed out before the remaining steps run. When a later step fails, the caller
  // gets an error code together with a non-null, partly built engine, and passing that handle to
  // QNV_Release is what frees it.
  engine->memory = mem;
  *phHandle = engine;

  const uint32_t started = qnvJGetCurrentTime();
  engine->landmarks = fot_create(mem);
  qnvJPrintf("----fot_create done! hFot=0x%0x time=%6dms\n", fw::LowBits(engine->landmarks),
             static_cast<int32_t>(qnvJGetCurrentTime() - started));
  if (!engine->landmarks) return kNoLandmarkTracker;

  // The record is copied, but the pointers inside it still refer to the host's data. Without a
  // configuration only the model fields are filled, from the built-in model, and the decode
  // callback keeps its default.
  if (pConfig) {
    engine->config = *pConfig;
  } else {
    engine->config.pModelData = QFM_BUILTIN_MODEL;
    engine->config.lModelBytes = QFM_BUILTIN_MODEL_BYTES;
  }

  const auto key_point_bytes = static_cast<uint32_t>(sizeof(QNV_KEYPOINTS) * QNV_MAX_FACES);
  engine->key_points = static_cast<QNV_KEYPOINTS*>(MMemAlloc(mem, key_point_bytes));
  if (!engine->key_points) return kOutOfMemory;
  // QNV_Release walks all 32 records whether or not a reset ever filled them, so they must start
  // zeroed; otherwise it would act on stray point pointers.
  std::memset(static_cast<void*>(engine->key_points), 0, key_point_bytes);
  engine->reserved = MMemAlloc(mem, fw::kReservedBytes);
  if (!engine->reserved) return kOutOfMemory;
  std::memset(engine->reserved, 0, fw::kReservedBytes);

  fw::LogComponentVersions();
  return kOk;
}

// Makes the video tracker on the first successful call. A later call with a tracker in place
// replaces only max_faces and image and returns 0: the tracker keeps the size, format, scale and
// face limit it was made with. After a failed attempt tracker_image stays as it was.
int32_t QNV_PostCreate(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t eModel, int32_t lScale,
                       int32_t lMaxFaceNum) {
  qnvJPrintf("\n=============QNV_PostCreate, eModel=0x%08x, lScale=%d, lMaxFaceNum=%d============\n", eModel, lScale,
             lMaxFaceNum);
  Engine* engine = EngineOf(hHandle);
  if (!engine || !pImage) return kNullArgument;
  const uint32_t started = qnvJGetCurrentTime();
  engine->max_faces = lMaxFaceNum;
  engine->image = *pImage;
  int32_t result = kOk;
  if (!engine->tracker) {
    result = QFT_InitialFaceEngine(engine->memory, pImage, &engine->tracked, &engine->tracker, kTrackerOrientationMode,
                                   lScale, fw::DetectorFaceLimit(*engine));
    if (result == kOk) {
      // The detection road compares every frame with the size and format the tracker was made for.
      engine->tracker_image = *pImage;
      QFT_SetTrackingFrameNumber(engine->tracker, kTrackingFrames);
    }
  }
  qnvJPrintf("%s QNV_PostCreate DONE! time=%dms, res=%d\n", fw::LabelOf(eModel),
             static_cast<int32_t>(qnvJGetCurrentTime() - started), result);
  return result;
}

// Tears down in dependency order: what the engine's fields point to goes first, the engine record
// last. The pool itself is left to whoever created it. A null handle counts as success.
int32_t QNV_Release(QNV_HANDLE hHandle) {
  qnvJPrintf("\n=============QNV_Release============\n");
  Engine* engine = EngineOf(hHandle);
  if (!engine) return kOk;
  // Kept in a local because the pool is still needed to give back the very record that holds this
  // field.
  hMemMgr mem = engine->memory;
  for (QNV_TEMPLATE_IMG& slot : engine->templates) fw::ReleaseTemplate(mem, &slot);
  ReleaseKeyPointArray(engine);
  MMemFree(mem, engine->reserved);
  engine->reserved = nullptr;
  QFT_UninitialFaceEngine(mem, &engine->tracker, &engine->tracked);
  for (QMR_HANDLE& context : engine->retouch) {
    QMR_UnInit(context);
    context = nullptr;
  }
  for (QFM_HANDLE& masks : engine->feature_masks) {
    QFM_UnInitialEngine(masks);
    masks = nullptr;
  }
  QFM_UnInitialEngine(engine->retouch_masks);
  if (engine->reshaping) KLV_UnInit(engine->reshaping);
  if (engine->landmarks) fot_release(mem, &engine->landmarks);
  // The preset mask's pixels are freed to the engine's pool, so this field must hold a block from
  // that pool and not a plane the host still owns.
  MMemFree(mem, engine->preset_mask.u.buffer.pu8Data);
  fw::ReleaseHandedMasks(engine);
  MMemFree(mem, engine->config_data);
  portiva::Pooled<Engine>::Adopt(mem, engine);
  return kOk;
}

hMemMgr QNV_GetMemMgr(QNV_HANDLE hHandle) {
  const Engine* engine = EngineOf(hHandle);
  return engine ? engine->memory : nullptr;
}

// Returns the address of the slot, not its content, so the host can store a block there.
// QNV_Release frees whatever the slot holds to the engine's pool, so the block must come from that
// pool (QNV_GetMemMgr).
void** QNV_GetConfigData(QNV_HANDLE hHandle) {
  Engine* engine = EngineOf(hHandle);
  return engine ? &engine->config_data : nullptr;
}

const char* QNV_GetModelName(QNV_HANDLE /*hHandle*/, const QNV_TEMPLATE_IMG* pTemplate) {
  return pTemplate ? pTemplate->szName : nullptr;
}

int32_t QNV_EnableNoOutlineProcess(QNV_HANDLE hHandle, int32_t lEnable) {
  return StoreSwitch(hHandle, "QNV_EnableNoOutlineProcess", lEnable, &Engine::no_outline);
}

int32_t QNV_EnableIrisDetectInAdvance(QNV_HANDLE hHandle, int32_t lEnable) {
  return StoreSwitch(hHandle, "QNV_EnableIrisDetectInAdvance", lEnable, &Engine::iris_in_advance);
}

int32_t QNV_EnableMultiThread(QNV_HANDLE hHandle, int32_t lEnable) {
  return StoreSwitch(hHandle, "QNV_EnableMultiThread", lEnable, &Engine::multi_thread);
}

int32_t QNV_LoadParamFromConfig(QNV_HANDLE hHandle, QNV_PARAM* pParam, const uint8_t* pConfig, int32_t lConfigBytes) {
  qnvJPrintf("\n=============QNV_LoadParamFromConfig pConfig=0x%08x, lConfigBytes=%d============\n",
             fw::LowBits(pConfig), lConfigBytes);
  Engine* engine = EngineOf(hHandle);
  if (!engine || !pParam) return kNullEngine;
  // The length is tested before the pointer: a null blob of length 0 succeeds and leaves pParam
  // untouched, while a null blob with a positive length is a bad item.
  if (lConfigBytes < 1) return kOk;
  if (!pConfig) return fw::kConfigBadItem;
  // The target lends the loader the engine's own template slots and style name rather than copies.
  // The style name is the text QNV_GetConfigVersion points to.
  const fw::ConfigTarget target{engine->memory, engine->config.fnDecode, engine->templates, engine->style_name};
  return fw::LoadConfig(target, pConfig, static_cast<size_t>(lConfigBytes), pParam);
}

}  // extern "C"
