// The kit's memory wrappers, thread primitives and four-worker pool: thin faces over platform/.
#include <cstring>

#include "core/row_copy.h"
#include "platform/worker_pool.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/kit_result.h"

namespace {

using portiva::platform::Event;
using portiva::platform::LockRecord;
using portiva::platform::Pool;

// Passes memory, event, lock, thread and pool calls on to the platform layer, casting between the
// exported record types and the platform's own. Objects are created by the functions here and must
// be handed back to the matching destroy or stop call. The pool is started first, then given
// batches of jobs, and stopped last. The settings below feed the pool, single threads and the
// reported worker count, so a change reaches those three together.
constexpr portiva::platform::PoolSettings kKitPool = {4, portiva::platform::Scheduling::kRoundRobinTopPriority};
// The largest size must stay a multiple of the step: 5 MiB is 20 steps of 256 KiB, so the unsigned
// countdown lands exactly on 0 and ends rather than wrapping past it.
constexpr uint32_t kLargestProbeBytes = 5u << 20;
constexpr uint32_t kProbeStepBytes = 256u << 10;

static_assert(sizeof(pthread_t) <= sizeof(MR31MThreadID), "a thread id must fit the exported word");

// The exported types only label the pointers; the memory holds the platform's objects. Pass in
// pointers that came from the matching create function.
Event* EventOf(MR31MEventRec* event) { return reinterpret_cast<Event*>(event); }
LockRecord* LockOf(MR31MLockRec* lock) { return reinterpret_cast<LockRecord*>(lock); }
Pool* PoolOf(MR31ThreadPool* pool) { return reinterpret_cast<Pool*>(pool); }
pthread_t ThreadOf(MR31MThreadID id) { return static_cast<pthread_t>(id); }

}  // namespace

extern "C" {

void* MR31JMemAlloc(hMemMgr hMem, uint32_t u32Size) { return MMemAlloc(hMem, u32Size); }

void MR31JMemFree(hMemMgr hMem, void* p) {
  // A null pointer is stopped here and never reaches MMemFree.
  if (p != nullptr) MMemFree(hMem, p);
}

// MR31MaskCreate uses this for its pitch, so changing the padding changes the row spacing and
// block size of new masks.
uint32_t MR31JMemLength(uint32_t n) { return portiva::core::PaddedPitch(n); }

void MR31JMemCpy(void* pDst, const void* pSrc, uint32_t u32Size) { MMemCpy(pDst, pSrc, u32Size); }

void MR31JMemSet(void* pDst, int32_t i32Value, uint32_t u32Size) { MMemSet(pDst, i32Value, u32Size); }

void MR31JImgMemCpy(void* pDst, int32_t i32DstPitch, const void* pSrc, int32_t i32SrcPitch, uint32_t u32RowBytes,
                    uint32_t u32Rows) {
  // CopyRows takes a signed row count, so larger unsigned counts are capped instead of turning
  // negative.
  portiva::core::CopyRows(pDst, i32DstPitch, pSrc, i32SrcPitch, u32RowBytes,
                          u32Rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(u32Rows));
}

// Finds the answer by trying: it allocates from the largest size downward, frees the first block
// that succeeds and returns its size. The result is a multiple of 256 KiB and at most 5 MiB, even
// if more is free. It describes that moment only; later allocations can change it.
uint32_t MR31JGetMaxAllocMemSize(hMemMgr hMem) {
  for (uint32_t size = kLargestProbeBytes;; size -= kProbeStepBytes) {
    if (void* block = MR31JMemAlloc(hMem, size)) {
      MR31JMemFree(hMem, block);
      return size;
    }
    if (size == 0) return 0;
  }
}

hMemMgr MR31JMemMgrCreate(void* pBuffer, uint32_t u32Size) { return MMemMgrCreate(pBuffer, u32Size); }

void MR31JMemMgrDestroy(hMemMgr hMem) { MMemMgrDestroy(hMem); }

// The argument is in seconds, not milliseconds.
uint32_t MR31MSleep(uint32_t u32Seconds) { return portiva::platform::SleepSeconds(u32Seconds); }

MR31MEventRec* MR31MEventCreate(hMemMgr hMem) {
  return reinterpret_cast<MR31MEventRec*>(portiva::platform::EventCreate(hMem));
}

int32_t MR31MEventDestroy(hMemMgr hMem, MR31MEventRec* pEvent) {
  return portiva::platform::EventDestroy(hMem, EventOf(pEvent));
}

int32_t MR31MEventWait(MR31MEventRec* pEvent, int32_t i32Timeout) {
  return portiva::platform::EventWait(EventOf(pEvent), i32Timeout);
}

int32_t MR31MEventSignal(MR31MEventRec* pEvent) { return portiva::platform::EventSignal(EventOf(pEvent)); }

MR31MThreadID MR31MThreadCreate(MR31ThreadStart pfnStart, void* pArg) {
  // Single threads get the same scheduling as the pool's workers.
  return static_cast<MR31MThreadID>(portiva::platform::ThreadStart(pfnStart, pArg, kKitPool.scheduling));
}

// Joins the thread, so the call blocks until it has finished. MR31MThreadDestory does the same, so
// use just one of the two, once per thread.
int32_t MR31MThreadExit(MR31MThreadID thread) { return portiva::platform::ThreadJoin(ThreadOf(thread)); }

int32_t MR31MThreadDestory(MR31MThreadID thread) { return MR31MThreadExit(thread); }

int32_t MR31MLockInit(hMemMgr hMem, MR31MLockRec** ppLock) {
  if (ppLock == nullptr) return portiva::retouch_kit::kNullArgument;
  LockRecord* lock = nullptr;
  // The result goes into a typed local first, and *ppLock is then written whether or not creation
  // succeeded. Callers should go by the returned code.
  const int32_t result = portiva::platform::LockCreate(hMem, &lock);
  *ppLock = reinterpret_cast<MR31MLockRec*>(lock);
  return result;
}

int32_t MR31MLockDestroy(MR31MLockRec* pLock) { return portiva::platform::LockDestroy(LockOf(pLock)); }

int32_t MR31MLock(MR31MLockRec* pLock) { return portiva::platform::LockAcquire(LockOf(pLock)); }

int32_t MR31MUnLock(MR31MLockRec* pLock) { return portiva::platform::LockRelease(LockOf(pLock)); }

int32_t MR31Thread_Init_Common(hMemMgr hMem, MR31ThreadPool** ppPool) {
  if (ppPool == nullptr) return portiva::retouch_kit::kNullArgument;
  Pool* pool = nullptr;
  // The pool handle follows the same pattern as the lock: *ppPool is overwritten on failure too.
  const int32_t result = portiva::platform::PoolStart(hMem, kKitPool, &pool);
  *ppPool = reinterpret_cast<MR31ThreadPool*>(pool);
  return result;
}

int32_t MR31Thread_Init(hMemMgr hMem, MR31ThreadPool** ppPool) { return MR31Thread_Init_Common(hMem, ppPool); }

void MR31Thread_UnInit_Common(MR31ThreadPool* pPool) { portiva::platform::PoolStop(PoolOf(pPool)); }

void MR31Thread_UnInit(MR31ThreadPool* pPool) { MR31Thread_UnInit_Common(pPool); }

// Reports the configured number without looking at a pool, so it can be called before one is
// started, for example to split work into four parts.
int32_t MR31Thread_GetCounts(void) { return kKitPool.workers; }

void MR31DoWork_Parallel_Common(MR31ThreadPool* pPool, MR31JobProc pfnJob, void** ppArgs, int32_t i32Count) {
  const portiva::platform::Job table[1] = {pfnJob};  // on the caller's stack for the length of the batch
  // The 0 is the step through the job table: each argument is paired with table[0]. The one-entry
  // table on the stack must outlive the workers' use of it, so this relies on PoolRun returning
  // only when the batch is done.
  portiva::platform::PoolRun(PoolOf(pPool), table, 0, ppArgs, i32Count);
}

void MR31DoWork_Parallel(MR31ThreadPool* pPool, MR31JobProc pfnJob, void** ppArgs, int32_t i32Count) {
  MR31DoWork_Parallel_Common(pPool, pfnJob, ppArgs, i32Count);
}

void MR31DoWorkEx_Parallel_Common(MR31ThreadPool* pPool, MR31JobProc* ppfnJobs, void** ppArgs, int32_t i32Count) {
  // With a step of 1, argument k goes to job k, so ppfnJobs needs i32Count entries, as does
  // ppArgs.
  portiva::platform::PoolRun(PoolOf(pPool), ppfnJobs, 1, ppArgs, i32Count);
}

void* MR31WorkerProc(void* pWorker) { return portiva::platform::WorkerMain(pWorker); }

}  // extern "C"
