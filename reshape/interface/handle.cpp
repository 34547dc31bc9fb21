// The reshaping handle: made for one effect and one mode, it owns its working records, its task engine, the
// mode-1 scratch and the displacement tables, all from the caller's pool, and gives them back in KLV_UnInit.
#include <cstring>

#include "platform/pooled.h"
#include "portiva/reshape.h"

namespace portiva::reshape {
namespace {

constexpr int32_t kThreadsPerFace = 8;
constexpr int32_t kStartLevel = 50;

// One owner per record, cleared like calloc; released in one place when a later allocation fails.
template <class T>
T* MakeCleared(hMemMgr pool) {
  // Clearing makes every pointer member start out null, which lets KLV_UninitTransform run on a
  // handle that was only partly built. It is a raw memset, so T has to be a plain record.
  auto owner = Pooled<T>::Make(pool);
  if (owner) std::memset(static_cast<void*>(owner.get()), 0, sizeof(T));
  return owner.release();
}

void FreeBlock(hMemMgr pool, void* block) {
  if (block != nullptr) MMemFree(pool, block);
}

int32_t ClampLevel(int32_t level) { return level < 0 ? 0 : (level > 100 ? 100 : level); }
// Levels 1 to 4 do too little to see; they are stored as 5.
int32_t StoredLevel(int32_t level) { return level >= 1 && level <= 4 ? 5 : level; }

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

int32_t getThreadsCntPerFace(void) { return kThreadsPerFace; }
int32_t getThreadsCntFaces(void) { return 1; }
int32_t getThreadsCnt(void) {
  (void)getThreadsCntFaces();
  return getThreadsCntPerFace();
}
int32_t getPerformanceCounter(void) { return 0; }
int32_t getPerformanceFrequency(void) { return 0; }
int32_t logger(void) { return 0; }
int32_t getTickCount(void) { return 0; }

// Returns 2 for a missing out and 4 when an allocation fails; *out is written only on success.
// Each record is requested only if the one before it was made, so a non-null pRegions proves that
// the model, warp and expression records exist too, and one test covers them all.
int32_t KLV_InitTransform(hMemMgr pool, KLV_HANDLE** out) {
  if (out == nullptr) return 2;
  KLV_HANDLE* handle = MakeCleared<KLV_HANDLE>(pool);
  if (handle == nullptr) return 4;
  handle->hMemMgr = pool;
  handle->pModel = MakeCleared<KLV_MODEL>(pool);
  handle->pWarp = handle->pModel ? MakeCleared<KLV_WARP>(pool) : nullptr;
  handle->pExpression = handle->pWarp ? MakeCleared<KLV_EXPRESSION>(pool) : nullptr;
  handle->pRegions = handle->pExpression ? MakeCleared<KLV_REGIONS>(pool) : nullptr;
  if (handle->pRegions != nullptr) {
    auto rects = Pooled<int32_t[]>::Make(pool, 12);
    handle->pRegions->pi32Rect = rects.release();
  }
  if (handle->pRegions == nullptr || handle->pRegions->pi32Rect == nullptr) {
    KLV_UninitTransform(&handle);
    return 4;
  }
  *out = handle;
  return 0;
}

// Takes the address so that it can null the caller's pointer, which makes a second call a no-op.
// The pool is copied out first and the handle freed last, because everything else is reached
// through it.
int32_t KLV_UninitTransform(KLV_HANDLE** handle_address) {
  if (handle_address == nullptr || *handle_address == nullptr) return 0;
  KLV_HANDLE* handle = *handle_address;
  hMemMgr pool = handle->hMemMgr;
  FreeBlock(pool, handle->pModel);
  klvUninitTransform(pool, handle->pWarp, handle->pExpression);
  // The rectangle array is reached through pRegions, so it has to go first.
  if (handle->pRegions != nullptr) FreeBlock(pool, handle->pRegions->pi32Rect);
  FreeBlock(pool, handle->pRegions);
  FreeBlock(pool, handle->stSlimTable.pi16Table);
  FreeBlock(pool, handle->stEyeTable[0].pi16Table);
  FreeBlock(pool, handle->pDstBuffer);
  if (handle->hParallel != nullptr) mcvParallelUninit(handle->hParallel);
  FreeBlock(pool, handle);
  *handle_address = nullptr;
  return 0;
}

// Only the local copy of the pointer is nulled; the caller's own is unchanged and must not be used
// or released again.
int32_t KLV_UnInit(KLV_HANDLE* handle) { return KLV_UninitTransform(&handle); }

// An effect outside these three returns 0 with hParallel still null, so a result of 0 does not
// prove that an engine exists. An engine already present is kept.
int32_t KLV_CreateParallelHandle(KLV_HANDLE* handle) {
  if (handle == nullptr) return 2;
  const int32_t effect = handle->lEffect;
  if (effect != KLV_EFFECT_EYE_AND_SLENDER && effect != KLV_EFFECT_SLENDERFACE && effect != KLV_EFFECT_NOSEHIGHLIGHT) {
    return 0;
  }
  if (handle->hParallel != nullptr) return 0;
  handle->hParallel = mcvParallelInit(handle->hMemMgr, static_cast<uint32_t>(getThreadsCnt()));
  return handle->hParallel != nullptr ? 0 : 4;
}

int32_t KLV_CreateDstBuffer(KLV_HANDLE* handle) {
  if (handle == nullptr) return 2;
  if (handle->lMode != KLV_MODE_VIDEO || handle->pDstBuffer != nullptr) return 0;
  // Never cleared: every use writes the bytes it later reads.
  handle->pDstBuffer = Pooled<uint8_t[]>::MakeForOverwrite(handle->hMemMgr, KLV_SCRATCH_BYTES).release();
  return handle->pDstBuffer != nullptr ? 0 : 4;
}

// Bad arguments or a failed KLV_InitTransform leave *out untouched. After that *out already holds
// the handle, so a later failure returns nonzero together with a handle that the caller still has
// to pass to KLV_UnInit.
int32_t KLV_Init(hMemMgr pool, int32_t lEffect, int32_t lMode, KLV_HANDLE** out) {
  if (out == nullptr || (lMode != KLV_MODE_VIDEO && lMode != KLV_MODE_STILL)) return 2;
  KLV_HANDLE* handle = nullptr;
  const int32_t made = KLV_InitTransform(pool, &handle);
  if (made != 0) return made;
  handle->lLevelA = kStartLevel;
  handle->lLevelB = lEffect == KLV_EFFECT_EYE_AND_SLENDER ? kStartLevel : 0;
  // Mode and effect must be stored before the create calls below, which read them from the handle
  // to decide whether to allocate.
  handle->lMode = lMode;
  handle->lEffect = lEffect;
  *out = handle;
  int32_t result = KLV_CreateParallelHandle(handle);
  if (result == 0) result = KLV_CreateDstBuffer(handle);
  if (result == 0 && lMode == KLV_MODE_VIDEO) {
    // The combined effect gets both tables, the slender face effect only the first and eye
    // enlargement only the second; still mode gets neither.
    if (lEffect == KLV_EFFECT_EYE_AND_SLENDER || lEffect == KLV_EFFECT_SLENDERFACE) {
      result = KLV_CreateDistortDataBuf(handle, 3);
    }
    if (result == 0 && (lEffect == KLV_EFFECT_EYE_AND_SLENDER || lEffect == KLV_EFFECT_EYEENLARGEMENT)) {
      result = KLV_CreateDistortDataEyeBuf(handle);
    }
  }
  return result;
}

// Clamps the caller's record in place, then stores its levels: 120 becomes 100 in both, while 3
// stays 3 for the caller but is held as 5, and 0 stays 0.
int32_t KLV_SetIntensity(KLV_HANDLE* handle, KLV_INTENSITY* levels) {
  if (handle == nullptr || levels == nullptr) return 2;
  levels->lLevelA = ClampLevel(levels->lLevelA);
  levels->lLevelB = ClampLevel(levels->lLevelB);
  handle->lLevelA = StoredLevel(levels->lLevelA);
  handle->lLevelB = StoredLevel(levels->lLevelB);
  return 0;
}

namespace {

// Three version numbers shared by the component and its features; each record has its own build.
constexpr int32_t kCodebase = 1;
constexpr int32_t kMajor = 2;
constexpr int32_t kMinor = 0;
constexpr const char kBuildDate[] = "12/28/2026";
constexpr const char kNotice[] = "Copyright Portiva. All rights reserved.";

// The record only borrows its strings, which have static storage: they stay valid after the call
// and must not be freed.
void Fill(QVERSION* version, int32_t build, const char* text) {
  if (version == nullptr) return;
  version->lCodebase = kCodebase;
  version->lMajor = kMajor;
  version->lMinor = kMinor;
  version->lBuild = build;
  version->pcVersion = text;
  version->pcBuildDate = kBuildDate;
  version->pcNotice = kNotice;
}

}  // namespace

// Each text repeats codebase, major, minor and build by hand, so a changed number has to be edited
// here as well.
void KLV_GetVersion(QVERSION* version) { Fill(version, 100, "Portiva face reshaping 1.2.0.100"); }
void KLV_GetSlenderFaceVersion(QVERSION* version) { Fill(version, 101, "Portiva slender face 1.2.0.101"); }
void KLV_GetEyeEnlargementVersion(QVERSION* version) { Fill(version, 102, "Portiva eye enlargement 1.2.0.102"); }
void KLV_GetSmileDefineVersion(QVERSION* version) { Fill(version, 103, "Portiva smile define 1.2.0.103"); }
void KLV_GetCheekLiftVersion(QVERSION* version) { Fill(version, 104, "Portiva cheek lift 1.2.0.104"); }
void KLV_GetTZoneHighLightVersion(QVERSION* version) { Fill(version, 105, "Portiva T-zone highlight 1.2.0.105"); }

// The records a host or the framework fills keep one layout per word size: 32-bit ARM and 64-bit hosts alike.
static_assert(sizeof(KLV_INTENSITY) == 8);
static_assert(sizeof(KLV_FACES) == (sizeof(void*) == 8 ? 40 : 20));
static_assert(sizeof(KLV_REGIONS) == (sizeof(void*) == 8 ? 16 : 8));
// Comes to 180 bytes with 4-byte pointers and 184 with 8-byte ones.
static_assert(sizeof(KLV_MODEL) == 44 * sizeof(int32_t) + sizeof(void*));
static_assert(sizeof(KLV_POINT_PAIR) == (sizeof(void*) == 8 ? 24 : 20));
static_assert(sizeof(KLV_LINE_PAIR) == (sizeof(void*) == 8 ? 40 : 36));
static_assert(sizeof(KLV_EXP_REGION) == (sizeof(void*) == 8 ? 40 : 28));
