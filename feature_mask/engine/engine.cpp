// The per-face engine: creation with its two idle workers, the image and face mask it takes, its versions, and the
// release of everything it holds.
#include <cstring>

#include "feature_mask/engine/engine_record.h"
#include "feature_mask/image/convert.h"
#include "platform/pooled.h"

namespace fm = portiva::feature_mask;
using fm::Engine;

namespace {

// Creates, feeds and tears down the engine record behind QFM_HANDLE. QFM_InitialEngine allocates
// it from the caller's memory manager and stores that manager in the record, where later
// allocations and releases find it. QFM_SetInputImage drops the eye data, iris mask and face mask
// held for the previous image, so QFM_SetFaceMask has to come after it. QFM_UnInitialEngine
// releases the contents and finally the record itself.
constexpr uint32_t kDefaultColourKind7 = 0x45423E;
constexpr uint32_t kDefaultColourKind0 = 0x6D80E1;
constexpr uint32_t kDefaultColourWord = 0x7D6EED;
constexpr int32_t kDefaultLevel = 50;

const QVERSION kCommonVersion = {
    1, 2, 0, 1, "Portiva feature mask 1.2.0.1", "12/28/2026", "Copyright Portiva. All rights reserved."};
const QVERSION kIrisVersion = {
    1, 0, 0, 1, "Portiva iris detection 1.0.0.1", "12/28/2026", "Copyright Portiva. All rights reserved."};

// The handle is the engine's own address, so a null handle gives a null engine, which the callers
// test for.
Engine* EngineOf(QFM_HANDLE handle) { return static_cast<Engine*>(handle); }

}  // namespace

namespace portiva::feature_mask {

void FreeEyeBuffer(Engine& e) {
  MMemFree(e.mem, e.eye_buffer);
  e.eye_buffer = nullptr;
}

// The inner buffers go first, because they are reached through the record that is freed after
// them.
void ReleaseEyeData(Engine& e) {
  if (!e.eye_data) return;
  ReleaseBothEyeData(e.mem, e.eye_data);
  MMemFree(e.mem, e.eye_data);
  e.eye_data = nullptr;
}

void ReleaseIrisMask(Engine& e) {
  if (!e.iris_mask) return;
  ReleaseBothIrisMask(e.mem, e.iris_mask);
  MMemFree(e.mem, e.iris_mask);
  e.iris_mask = nullptr;
}

void ReleaseLipCaches(Engine& e) {
  qfmAreaMaskRelease(e.mem, &e.lip_mask);
  qfmAreaMaskRelease(e.mem, &e.mouth_mask);
  qfmReleaseCurve(e.mem, &e.lip_outer);
  qfmReleaseCurve(e.mem, &e.lip_inner);
  qfmReleaseCurve(e.mem, &e.lip_outer_q15);
  qfmReleaseCurve(e.mem, &e.lip_inner_q15);
}

}  // namespace portiva::feature_mask

extern "C" {

int32_t QFM_InitialEngine(hMemMgr mem, QFM_HANDLE* phEngine) {
  if (!phEngine) return fm::kNullArgument;
  auto engine = portiva::Pooled<Engine>::Make(mem);
  if (!engine) {
    *phEngine = nullptr;
    return fm::kOutOfMemory;
  }
  Engine& e = *engine;
  // Fields not set below start at zero or null, which ReleaseEyeData and ReleaseIrisMask read as
  // nothing held. This has to precede the assignments, mem included.
  std::memset(&e, 0, sizeof(e));
  e.mem = mem;
  e.multi_thread = 1;
  e.colours_kind7 = {{kDefaultColourKind7}, 1};
  e.colours_kind0 = {{kDefaultColourKind0}, 1};
  e.colour_words[0] = e.colour_words[1] = kDefaultColourWord;
  for (int32_t& level : e.levels) level = kDefaultLevel;
  // A failure here does not undo the engine: the handle is set either way and the code returned,
  // so the caller still has to pass the handle to QFM_UnInitialEngine.
  const int32_t result = qfmThread_Init(mem, &e.thread_pool);
  *phEngine = engine.release();
  return result;
}

void QFM_UnInitialEngine(QFM_HANDLE hEngine) {
  Engine* e = EngineOf(hEngine);
  if (!e) return;
  // The thread pool is shut down before the data is freed that its workers could be using.
  qfmThread_UnInit(e->thread_pool);
  e->thread_pool = nullptr;
  fm::ReleaseEyeData(*e);
  fm::FreeEyeBuffer(*e);
  fm::ReleaseIrisMask(*e);
  qfmAreaMaskRelease(e->mem, &e->left_eye_mask);
  qfmAreaMaskRelease(e->mem, &e->right_eye_mask);
  qfmReleaseCurve(e->mem, &e->left_eye_curve);
  qfmReleaseCurve(e->mem, &e->right_eye_curve);
  qfmReleaseCurve(e->mem, &e->cheek_curve);
  fm::ReleaseLipCaches(*e);
  qfmReleaseCurve(e->mem, &e->brow_first);
  qfmReleaseCurve(e->mem, &e->brow_second);
  qfmMaskRelease(e->mem, &e->face_mask);
  MMemFree(e->mem, e->input_image);
  // Hands the record to an owner for freeing. It must stay last, since the calls above read their
  // pointers and the memory manager from e.
  portiva::Pooled<Engine>::Adopt(e->mem, e);
}

int32_t QFM_SetInputImage(QFM_HANDLE hEngine, const QSVL_OFFSCREEN* pImg) {
  Engine* e = EngineOf(hEngine);
  if (!e || !pImg) return fm::kNullArgument;
  // The image record is allocated for the first image and reused for later ones.
  if (!e->input_image) {
    auto copy = portiva::Pooled<QFM_IMAGE>::Make(e->mem);
    if (!copy) return fm::kOutOfMemory;
    e->input_image = copy.release();
  }
  QFM_TransToInteriorImgFmt(e->input_image, pImg);
  fm::ReleaseEyeData(*e);
  fm::FreeEyeBuffer(*e);
  fm::ReleaseIrisMask(*e);
  qfmMaskRelease(e->mem, &e->face_mask);
  return fm::kOk;
}

// Keeps the pixels in a mask of the engine's own. A wrong format is refused with the old mask
// intact; past that test the old mask is gone, even if creating the new one fails.
int32_t QFM_SetFaceMask(QFM_HANDLE hEngine, const QSVL_OFFSCREEN* pMask) {
  Engine* e = EngineOf(hEngine);
  if (!e || !pMask) return fm::kNullArgument;
  if (pMask->u32Format != QFM_FMT_GRAY1) return fm::kUnsupportedFormat;
  qfmMaskRelease(e->mem, &e->face_mask);
  if (const int32_t r = qfmMaskCreate(e->mem, &e->face_mask, pMask->i32Width, pMask->i32Height); r != fm::kOk) {
    return r;
  }
  qfmJImgMemCpy(e->face_mask.pData, e->face_mask.lPitch, pMask->ppu8Plane[0], pMask->pi32Pitch[0], pMask->i32Width,
                pMask->i32Height);
  return fm::kOk;
}

int32_t QFM_EnableMultiThread(QFM_HANDLE hEngine, int32_t bEnable) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  e->multi_thread = bEnable;
  return fm::kOk;
}

void QFM_DrawRect(const QSVL_OFFSCREEN* pImg, const int32_t rect[4], int32_t lHalfWidth, uint32_t u32Color) {
  if (!pImg || !rect) return;
  QFM_IMAGE image;
  QFM_TransToInteriorImgFmt(&image, pImg);
  // The four numbers are taken as left, top, right and bottom.
  const qfmRect r{rect[0], rect[1], rect[2], rect[3]};
  qfmDrawRectInImage(&image, &r, u32Color, lHalfWidth);
}

const QVERSION* QFM_GetCommonVersion(void) { return &kCommonVersion; }
const QVERSION* QVS_GetIrisDetectionVersion(void) { return &kIrisVersion; }

// Copies the version into one static record, so each call returns the same address.
const QVERSION* QFM_GetIrisDetctionVersion(void) {
  static QVERSION copy;
  copy = *QVS_GetIrisDetectionVersion();
  return &copy;
}

// Frees both buffers of each half but not pRecord itself, which ReleaseEyeData frees afterwards.
void ReleaseBothEyeData(hMemMgr mem, void* pRecord) {
  auto* data = static_cast<fm::EyeData*>(pRecord);
  if (!data) return;
  for (fm::EyeHalf& half : data->half) {
    MMemFree(mem, half.first);
    MMemFree(mem, half.second);
    half.first = half.second = nullptr;
  }
}

// Leaves pRecord itself to the caller, as ReleaseBothEyeData does; ReleaseIrisMask frees it next.
void ReleaseBothIrisMask(hMemMgr mem, void* pRecord) {
  auto* iris = static_cast<fm::IrisMask*>(pRecord);
  if (!iris) return;
  for (fm::IrisRecord& record : iris->record) {
    MMemFree(mem, record.buffer);
    record.buffer = nullptr;
  }
}

}  // extern "C"
