// The top engine: one PortivaEngine per camera stream over a preview framework engine, a temporary framework engine
// on a private pool for every capture, and four sliders turned into feature parameters.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/top_engine/portiva_engine.h"

#include "framework/engine/engine.h"
#include "framework/engine/result_codes.h"
#include "framework/image/image_view.h"
#include "framework/landmarks/point_layouts.h"
#include "framework/top_engine/sliders.h"
#include "platform/android_log.h"
#include "platform/pooled.h"
#include "portiva/memory.h"
#include "portiva/simple_beauty.h"

namespace portiva::framework {
namespace {

// Carries C calls on an opaque handle down to the framework's QNV functions. Beauty frames share
// one path: DetectAndLocate finds faces and outlines, FaceDetect adds key points and the reset
// that readies the parameters, SetSliders writes the levels held in property_, and QNV_Process
// renders. Preview calls reuse preview_ from frame to frame, while a capture takes just the
// property and its face limit from the object. A handle exists only after Init has succeeded, and
// UnInit ends it. The exports turn away null handles and required pointers, so the frame methods
// dereference those arguments without checking them again.
constexpr int32_t kDone = 0;
// The C exports return these same numbers as literals: 2 for a refused argument, 4 for a failed
// allocation.
constexpr int32_t kInvalid = 2;
constexpr int32_t kNoMemory = 4;

constexpr int32_t kPreviewModel = 0x10300;
constexpr int32_t kCaptureModel = 0x100200;
constexpr int32_t kPreviewScale = 16;
constexpr int32_t kCaptureScale = 24;
constexpr uint32_t kCapturePoolBytes = 178257920;  // 0xAA00000
// Bounds both face limits that Init accepts and the number of rectangles WriteFaces puts into a
// result record.
constexpr int32_t kMaxStreamFaces = 10;
constexpr int32_t kFeatureBits = QDE_FEATURE_SOFTEN | QDE_FEATURE_SLENDER | QDE_FEATURE_BRIGHT | QDE_FEATURE_EYES;

constexpr const char* kEngineVersion = "(1.0.0.1)";
constexpr const char* kEngineBuildDate = "(12/28/2026)";
constexpr const char* kEngineNotice = "Portiva face beautification engine for camera applications.";
constexpr size_t kVersionFieldBytes = 256;
constexpr size_t kVersionBytes = 3 * kVersionFieldBytes;

// Reduces each face's full outline to 25 points in the caller's arrays. `key_points` needs an
// entry for each of the `faces` faces, and each entry's pPoints needs room for 50 integers
// wherever the face has an outline. A face without one gets lPtNum 0 and keeps its old
// coordinates, so readers must look at the count first.
void CopyKeyPoints(QNV_POINTS* key_points, int32_t faces, const QNV_POINTS* outlines) {
  for (int32_t i = 0; i < faces; ++i) {
    if (outlines[i].lPtNum == 0 || !outlines[i].pPoints) {
      key_points[i].lPtNum = 0;
      continue;
    }
    for (int32_t k = 0; k < 25; ++k) {
      // Points are stored as x, y pairs, so a table entry of 10 would read integers 20 and 21 of
      // the outline and store them at 2k and 2k + 1.
      key_points[i].pPoints[2 * k] = outlines[i].pPoints[2 * kKeyPoints25[k]];
      key_points[i].pPoints[2 * k + 1] = outlines[i].pPoints[2 * kKeyPoints25[k] + 1];
    }
    key_points[i].lPtNum = 25;
  }
}

// Cuts the list at ten faces and stores the reduced count, so lFaceNum matches the rectangles
// really copied; with 12 faces found, the first 10 are reported.
void WriteFaces(const QNV_FACERECT& faces, QDE_PROCESS_RESULT* result) {
  const int32_t count = std::min(faces.lFaceNum, kMaxStreamFaces);
  result->lFaceNum = count;
  for (int32_t i = 0; i < count; ++i) std::memcpy(result->rcFace[i], faces.rcFace[i], sizeof(result->rcFace[i]));
}

}  // namespace

// Logs the version even when the parameters are then refused. At least one of the four feature
// bits must be set and both face limits must lie in 1..10; these checks come before the first
// allocation, so a refusal has nothing to undo.
int32_t PortivaEngine::Init(const QDE_PARAMETERS* params) {
  std::lock_guard<std::mutex> lock(mutex_);
  platform::AndroidLogFormat(platform::LogPriority::kInfo, "", "========Portiva Version = %s\r\n", kEngineVersion);
  platform::AndroidLogFormat(platform::LogPriority::kInfo, "", "========Portiva build date = %s\r\n", kEngineBuildDate);
  if (!params) return kInvalid;
  if ((params->lFeatureMask & kFeatureBits) == 0) return kInvalid;
  if (params->lMaxPreviewFaces < 1 || params->lMaxPreviewFaces > kMaxStreamFaces || params->lMaxCaptureFaces < 1 ||
      params->lMaxCaptureFaces > kMaxStreamFaces) {
    return kInvalid;
  }
  params_ = static_cast<QDE_PARAMETERS*>(MMemAlloc(nullptr, sizeof(QDE_PARAMETERS)));
  if (!params_) return kNoMemory;
  *params_ = *params;
  // Filled by position, in the order soften, bright, slender, eyes, mask. From here on the sliders
  // are read from property_, not from the parameter copy, which is why SetProperty takes effect on
  // the next frame.
  property_ = {params_->lSoftenLevel,
               params_->lBrightLevel,
               params_->lSlenderLevel,
               params_->lEyesLevel,
               params_->lFeatureMask,
               0,
               {params_->lTuning[0], params_->lTuning[1], params_->lTuning[2]}};
  ClampTuning(property_.lTuning);
  max_preview_faces_ = params_->lMaxPreviewFaces;
  max_capture_faces_ = params_->lMaxCaptureFaces;
  no_outline_ = params_->lNoOutline;
  const int32_t result = Init_QNV();
  // Drops the parameter copy and whatever QNV_Create left in preview_. Uninit also nulls the
  // pointers, so the destructor that runs later does not free them twice.
  if (result != kOk) Uninit();
  return result;
}

int32_t PortivaEngine::Init_QNV() {
  const int32_t result = QNV_Create(nullptr, nullptr, &preview_);
  if (result != kOk) return result;
  if (max_preview_faces_ >= 1) {
    QNV_EnableNoOutlineProcess(preview_, no_outline_);
    QNV_SetMaxFaceNum(preview_, max_preview_faces_);
  }
  return kOk;
}

void PortivaEngine::Release_QNV() {
  QNV_Release(preview_);
  preview_ = nullptr;
}

int32_t PortivaEngine::Process(const QSVL_OFFSCREEN* source, QDE_PROCESS_RESULT* result, QNV_POINTS* key_points) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source->ppu8Plane[0] || !result->stOutput.ppu8Plane[0] || !SameGeometry(*source, result->stOutput)) {
    return kInvalid;
  }
  QNV_FACERECT faces{};
  QNV_PARAM param{};
  const int32_t reset = FaceDetect(preview_, source, kPreviewModel, kPreviewScale, &faces, key_points, &param, result);
  // Init insists on a feature bit, but SetProperty can clear them all later, so the mask is tested
  // on each frame. With no effect wanted or no face found, QNV_Process is not run and the reset's
  // code is the answer.
  if ((property_.lFeatureMask & kFeatureBits) == 0 || faces.lFaceNum < 1) return reset;
  // Stands only until FaceBeauty stores the code of QNV_Process.
  result->lResult = -1;
  return FaceBeauty(source, &param, result);
}

int32_t PortivaEngine::FaceBeauty(const QSVL_OFFSCREEN* source, QNV_PARAM* param, QDE_PROCESS_RESULT* result) {
  SetSliders(param, PreviewSoftenLevel(property_.lSoftenLevel));
  result->lResult = QNV_Process(preview_, source, param, nullptr, &result->stOutput, nullptr, nullptr);
  return result->lResult;
}

int32_t PortivaEngine::BeautyForCapture(const QSVL_OFFSCREEN* source, QSVL_OFFSCREEN* target,
                                        QDE_PROCESS_RESULT* result, QNV_POINTS* key_points) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source->ppu8Plane[0] || !target->ppu8Plane[0]) return kInvalid;
  // The block is the capture's alone and goes back with it, whatever the capture's end: held for the handle's life it
  // would keep 170 MiB of a 32-bit process's address space from everything else. Nothing reads pool memory it did
  // not write, so the block is not cleared: only the pages a capture touches are ever faulted in.
  auto block = Pooled<uint8_t[]>::MakeForOverwrite(nullptr, kCapturePoolBytes);
  // From here each return gives the block back through its owner, but the engine and the pool must
  // be released by hand on each path.
  if (!block) return kNoMemory;
  hMemMgr pool = MMemMgrCreate(block.get(), kCapturePoolBytes);
  if (!pool) return kNoMemory;
  QNV_HANDLE engine = nullptr;
  int32_t code = QNV_Create(pool, nullptr, &engine);
  if (code != kOk) {
    // A half-made engine is released, never used.
    QNV_Release(engine);
    MMemMgrDestroy(pool);
    return kNoMemory;
  }
  if (max_capture_faces_ > 0) QNV_SetMaxFaceNum(engine, max_capture_faces_);
  EngineOf(engine)->stills_on_kept_tracker = true;
  QNV_FACERECT faces{};
  QNV_PARAM param{};
  code = FaceDetect(engine, source, kCaptureModel, kCaptureScale, &faces, key_points, &param, result);
  if (result) result->lResult = code;
  // Effects run only after a successful reset. On failure `code` already holds the reset's answer,
  // and control still falls through to the releases below.
  if (code == kOk) {
    // Captures use their own soften curve: slider 40 gives 60 here, while a preview frame gets 56.
    // The 0 for a cleared soften bit is never written, because SetSliders tests the same bit.
    SetSliders(&param, (property_.lFeatureMask & QDE_FEATURE_SOFTEN) ? CaptureSoftenLevel(property_.lSoftenLevel) : 0);
    code = QNV_Process(engine, source, &param, nullptr, target, nullptr, nullptr);
    if (result) result->lResult = code;
  }
  // The engine was made on the pool and the pool lies in the block, so they go in reverse order:
  // engine, pool, then the block when its owner leaves scope.
  QNV_Release(engine);
  MMemMgrDestroy(pool);
  return code;
}

int32_t PortivaEngine::Process(int32_t mode, const QSVL_OFFSCREEN* source, int32_t* face_count,
                               QNV_POINTS* key_points) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source->ppu8Plane[0] || !key_points[0].pPoints) return kInvalid;
  QNV_FACERECT faces{};
  QNV_POINTS outlines[QNV_MAX_FACES] = {};
  int32_t result = kDone;
  if (mode == 0) {
    // The outlines point into the preview engine, which outlives this call, so they can be copied
    // after the branch.
    result = DetectAndLocate(preview_, source, kPreviewModel, kPreviewScale, &faces, outlines);
  } else if (mode == 1) {
    QNV_HANDLE engine = nullptr;
    if (QNV_Create(nullptr, nullptr, &engine) != kOk) {
      // A half-made engine is released, never used.
      QNV_Release(engine);
      return kNoMemory;
    }
    result = DetectAndLocate(engine, source, kCaptureModel, kCaptureScale, &faces, outlines);
    // The outlines point into the temporary engine: copy before it goes.
    CopyKeyPoints(key_points, faces.lFaceNum, outlines);
    *face_count = faces.lFaceNum;
    QNV_Release(engine);
    return result;
  }
  // A mode other than 0 or 1 arrives here with `faces` still zeroed: no key points are written,
  // the count becomes 0 and the answer is kDone.
  CopyKeyPoints(key_points, faces.lFaceNum, outlines);
  *face_count = faces.lFaceNum;
  return result;
}

void PortivaEngine::GetProperty(QDE_PROPERTY* property) {
  std::lock_guard<std::mutex> lock(mutex_);
  *property = property_;
}

void PortivaEngine::SetProperty(const QDE_PROPERTY* property) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces everything at once, the feature mask included, so a caller who wants to change one
  // slider should start from GetProperty. Only the tuning values are clamped; the levels are
  // stored as given.
  property_ = *property;
  ClampTuning(property_.lTuning);
}

const char* PortivaEngine::GetVersion() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Built on the first call and kept, so later calls return the same pointer. The text belongs to
  // the object and dies with the handle.
  if (!version_) {
    version_ = static_cast<char*>(MMemAlloc(nullptr, kVersionBytes));
    if (!version_) return nullptr;
    std::memset(version_, 0, kVersionBytes);
    const QVERSION* framework = QNV_GetIntegrateVersion(preview_);
    // Three fixed fields of 256 bytes: build dates at 0, versions at 256, the notice at 512. Read
    // as a plain C string, the returned pointer shows only the dates; snprintf cuts a longer text
    // to 255 characters plus its terminator.
    std::snprintf(version_, kVersionFieldBytes, "%s%s", kEngineBuildDate, framework->pcBuildDate);
    std::snprintf(version_ + kVersionFieldBytes, kVersionFieldBytes, "%s%s", kEngineVersion, framework->pcVersion);
    std::snprintf(version_ + 2 * kVersionFieldBytes, kVersionFieldBytes, "%s", kEngineNotice);
  }
  return version_;
}

int32_t PortivaEngine::Test_NewAPI() {
  std::lock_guard<std::mutex> lock(mutex_);
  constexpr int32_t kPreviewRounds = 1000;
  constexpr int32_t kPreviewFaces = 3;
  constexpr int32_t kStillFaces = 10;
  QSVL_OFFSCREEN image{};
  QTV_HANDLE simple = nullptr;
  const int32_t created = QTV_Create(nullptr, &simple);
  if (created != kOk) {
    // A record whose framework engine failed is still handed out; it is released and the failure answered.
    QTV_Release(simple);
    return created;
  }
  // Exactly 0x10000 is the simple interface's preview word; 0 is a still.
  const auto round = [&](int32_t mode, int32_t max_faces) {
    // Fresh for each round, so no round starts with the faces of the one before.
    QTV_FACERECT faces{};
    QTV_FaceDetect(simple, &image, max_faces, mode, &faces);
    QTV_OutlineDetect(simple, &image, &faces, mode, nullptr);
    QTV_SkinSoften(simple, &image, mode, property_.lSoftenLevel, property_.lBrightLevel, &image);
    QTV_FaceShapen(simple, &image, mode, property_.lSlenderLevel, property_.lEyesLevel, &image);
  };
  for (int32_t i = 0; i < kPreviewRounds; ++i) round(QNV_MODEL_VIDEO, kPreviewFaces);
  // The still round runs before the release: a round on a released record would read freed memory.
  round(0, kStillFaces);
  return QTV_Release(simple);
}

// Detection and landmarks; after a failed detection the frame goes on with no faces, never the last frame's.
int32_t PortivaEngine::DetectAndLocate(QNV_HANDLE engine, const QSVL_OFFSCREEN* source, int32_t model, int32_t scale,
                                       QNV_FACERECT* faces, QNV_POINTS* outlines) {
  // The detector's own code is not passed on; what the caller sees is the landmark step's answer
  // for the emptied list.
  if (QNV_FaceDetect(engine, source, model, scale, faces) != kOk) *faces = QNV_FACERECT{};
  return QNV_OutlineDetect(engine, source, faces, model, outlines);
}

int32_t PortivaEngine::FaceDetect(QNV_HANDLE engine, const QSVL_OFFSCREEN* source, int32_t model, int32_t scale,
                                  QNV_FACERECT* faces, QNV_POINTS* key_points, QNV_PARAM* param,
                                  QDE_PROCESS_RESULT* result) {
  QNV_POINTS outlines[QNV_MAX_FACES] = {};
  DetectAndLocate(engine, source, model, scale, faces, outlines);
  // Copied now because `outlines` is local to this call and its points belong to the engine.
  if (key_points) CopyKeyPoints(key_points, faces->lFaceNum, outlines);
  const int32_t reset = QNV_ResetFaceInImage(engine, source, faces, outlines, param, nullptr, model);
  if (result) WriteFaces(*faces, result);
  return reset;
}

// Writes only the slots whose feature bit is set; the others stay as the reset left them in
// `param`. The soften level comes in ready-made because preview and capture map it differently,
// while the other three sliders are simply halved on both roads.
void PortivaEngine::SetSliders(QNV_PARAM* param, int32_t soften_level) const {
  const int32_t mask = property_.lFeatureMask;
  if (mask & QDE_FEATURE_SOFTEN) param->eSkinSoften = {QNV_FEATURE_ENABLE, soften_level};
  if (mask & QDE_FEATURE_BRIGHT) {
    param->eSkinBright.lStatus = QNV_FEATURE_ENABLE;
    param->eSkinBright.lLevel = property_.lBrightLevel >> 1;
  }
  if (mask & QDE_FEATURE_EYES) {
    // A slider of 1 enables the effect at level 0, since 1 / 2 rounds down, and 80 gives 40. Below
    // 1 the effect is disabled and the slot keeps its present level.
    param->eEyeEnlargment = property_.lEyesLevel >= 1
                                ? QNV_LEVEL_SLOT{QNV_FEATURE_ENABLE, property_.lEyesLevel / 2}
                                : QNV_LEVEL_SLOT{QNV_FEATURE_DISABLE, param->eEyeEnlargment.lLevel};
  }
  if (mask & QDE_FEATURE_SLENDER) {
    param->eSlenderFace = property_.lSlenderLevel >= 1
                              ? QNV_LEVEL_SLOT{QNV_FEATURE_ENABLE, property_.lSlenderLevel / 2}
                              : QNV_LEVEL_SLOT{QNV_FEATURE_DISABLE, param->eSlenderFace.lLevel};
  }
}

// Takes no lock: Init calls it with mutex_ already held, and a std::mutex must not be locked twice
// by one thread.
void PortivaEngine::Uninit() {
  Release_QNV();
  MMemFree(nullptr, params_);
  MMemFree(nullptr, version_);
  Reset();
}

void PortivaEngine::Reset() {
  preview_ = nullptr;
  params_ = nullptr;
  version_ = nullptr;
}

}  // namespace portiva::framework

using portiva::framework::PortivaEngine;

namespace {

PortivaEngine* EngineOf(QDE_HANDLE handle) { return static_cast<PortivaEngine*>(handle); }

}  // namespace

extern "C" {

int32_t QuorvelDetectEngine_Init(QDE_HANDLE* phHandle, const QDE_PARAMETERS* pParams) {
  if (!phHandle || !pParams) return 2;
  auto engine = portiva::Pooled<PortivaEngine>::Make(nullptr);
  if (!engine) return 4;
  const int32_t result = engine->Init(pParams);
  // The caller's handle is written only on success; on failure the owner destroys the engine on
  // return.
  if (result != 0) return result;
  *phHandle = engine.release();
  return 0;
}

int32_t QuorvelDetectEngine_UnInit(QDE_HANDLE hHandle) {
  if (!hHandle) return 2;
  // The adopting temporary ends with this statement and destroys the engine, so the handle must
  // not be used afterwards or by a call still running.
  portiva::Pooled<PortivaEngine>::Adopt(nullptr, EngineOf(hHandle));
  return 0;
}

int32_t QuorvelDetectEngine_Process(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, QDE_PROCESS_RESULT* pResult) {
  if (!pResult || !hHandle || !pSrc) return 2;
  return EngineOf(hHandle)->Process(pSrc, pResult, nullptr);
}

int32_t QuorvelDetectEngine_ProcessOutPoint(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, QDE_PROCESS_RESULT* pResult,
                                            QNV_POINTS* pKeyPoints) {
  // `pKeyPoints` is left out of the test because null simply means that no points are wanted.
  if (!pResult || !hHandle || !pSrc) return 2;
  return EngineOf(hHandle)->Process(pSrc, pResult, pKeyPoints);
}

int32_t QuorvelDetectEngine_GetPoint(QDE_HANDLE hHandle, int32_t lMode, const QSVL_OFFSCREEN* pSrc, int32_t* plFaceNum,
                                     QNV_POINTS* pKeyPoints) {
  // Here the key points are required, since the method reads the first entry before doing anything
  // else.
  if (!plFaceNum || !hHandle || !pKeyPoints || !pSrc) return 2;
  return EngineOf(hHandle)->Process(lMode, pSrc, plFaceNum, pKeyPoints);
}

int32_t QuorvelDetectEngine_GetProperty(QDE_HANDLE hHandle, QDE_PROPERTY* pProperty) {
  if (!pProperty || !hHandle) return 2;
  EngineOf(hHandle)->GetProperty(pProperty);
  return 0;
}

int32_t QuorvelDetectEngine_SetProperty(QDE_HANDLE hHandle, const QDE_PROPERTY* pProperty) {
  if (!pProperty || !hHandle) return 2;
  EngineOf(hHandle)->SetProperty(pProperty);
  return 0;
}

int32_t QuorvelDetectEngine_BeautyForCapture(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc, QSVL_OFFSCREEN* pDst) {
  if (!pDst || !hHandle || !pSrc) return 2;
  return EngineOf(hHandle)->BeautyForCapture(pSrc, pDst, nullptr, nullptr);
}

int32_t QuorvelDetectEngine_BeautyForCaptureOutPoint(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc,
                                                     QSVL_OFFSCREEN* pDst, QNV_POINTS* pKeyPoints) {
  if (!pDst || !hHandle || !pSrc) return 2;
  return EngineOf(hHandle)->BeautyForCapture(pSrc, pDst, nullptr, pKeyPoints);
}

int32_t QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(QDE_HANDLE hHandle, const QSVL_OFFSCREEN* pSrc,
                                                        QDE_PROCESS_RESULT* pResult, QNV_POINTS* pKeyPoints) {
  if (!pResult || !hHandle || !pSrc) return 2;
  // The record serves twice: its stOutput is the target image, and the faces and result code are
  // written beside it.
  return EngineOf(hHandle)->BeautyForCapture(pSrc, &pResult->stOutput, pResult, pKeyPoints);
}

const char* QuorvelDetectEngine_GetVersion(QDE_HANDLE hHandle) {
  return hHandle ? EngineOf(hHandle)->GetVersion() : nullptr;
}

}  // extern "C"
