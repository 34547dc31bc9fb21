// The component's worker pool: exported names over platform/worker_pool in its two-worker flavour. No operation of
// the component posts work; an engine starts a pool and stops it.
#include <sched.h>

#include "feature_mask/image/convert.h"
#include "platform/worker_pool.h"
#include "portiva/feature_mask_kernels.h"

namespace platform = portiva::platform;
namespace {
// Shared by three places: the pool start, the count that qfmThread_GetCounts reports, and the
// scheduling given to single threads by qfmMThreadCreate. Changing it here keeps them in step.
constexpr platform::PoolSettings kSettings{2, platform::Scheduling::kDefault};
platform::Pool* PoolOf(qfmThreadPoolHandle handle) { return static_cast<platform::Pool*>(handle); }
}  // namespace

extern "C" {

int32_t qfmThread_GetCounts(void) { return kSettings.workers; }

int32_t qfmThread_Init_Common(hMemMgr mem, qfmThreadPoolHandle* phPool) {
  if (!phPool) return portiva::feature_mask::kNullArgument;
  // Starts as null because the handle is stored whatever the result, so the caller's variable does
  // not keep an older handle after a failed start.
  platform::Pool* pool = nullptr;
  const int32_t result = platform::PoolStart(mem, kSettings, &pool);
  *phPool = pool;
  return result;
}
int32_t qfmThread_Init(hMemMgr mem, qfmThreadPoolHandle* phPool) { return qfmThread_Init_Common(mem, phPool); }

void qfmThread_UnInit_Common(qfmThreadPoolHandle hPool) { platform::PoolStop(PoolOf(hPool)); }
void qfmThread_UnInit(qfmThreadPoolHandle hPool) { qfmThread_UnInit_Common(hPool); }

void qfmDoWork_Parallel_Common(qfmThreadPoolHandle hPool, qfmJobFunc func, void** args, int32_t count) {
  // One function serves all the jobs, so the table has a single entry and PoolRun gets 0 where the
  // Ex variant, with one function per job, passes 1. The table lives on this call's stack and is
  // gone once the call returns.
  const platform::Job table[1] = {func};
  platform::PoolRun(PoolOf(hPool), table, 0, args, count);
}
void qfmDoWork_Parallel(qfmThreadPoolHandle hPool, qfmJobFunc func, void** args, int32_t count) {
  qfmDoWork_Parallel_Common(hPool, func, args, count);
}
void qfmDoWorkEx_Parallel_Common(qfmThreadPoolHandle hPool, qfmJobFunc* funcs, void** args, int32_t count) {
  if (!funcs) return;
  platform::PoolRun(PoolOf(hPool), funcs, 1, args, count);
}

int32_t qfmMLockInit(hMemMgr mem, qfmMLockHandle* phLock) {
  if (!phLock) return portiva::feature_mask::kNullArgument;
  // Follows the pattern of the pool start: the handle is written on failure too, from a pointer
  // that begins as null.
  platform::LockRecord* lock = nullptr;
  const int32_t result = platform::LockCreate(mem, &lock);
  *phLock = lock;
  return result;
}
int32_t qfmMLock(qfmMLockHandle hLock) { return platform::LockAcquire(static_cast<platform::LockRecord*>(hLock)); }
int32_t qfmMUnLock(qfmMLockHandle hLock) { return platform::LockRelease(static_cast<platform::LockRecord*>(hLock)); }
int32_t qfmMLockDestroy(qfmMLockHandle hLock) {
  return platform::LockDestroy(static_cast<platform::LockRecord*>(hLock));
}

qfmMEventHandle qfmMEventCreate(hMemMgr mem) { return platform::EventCreate(mem); }
int32_t qfmMEventSignal(qfmMEventHandle hEvent) { return platform::EventSignal(static_cast<platform::Event*>(hEvent)); }
int32_t qfmMEventWait(qfmMEventHandle hEvent, int32_t lTimeout) {
  return platform::EventWait(static_cast<platform::Event*>(hEvent), lTimeout);
}
int32_t qfmMEventDestroy(hMemMgr mem, qfmMEventHandle hEvent) {
  return platform::EventDestroy(mem, static_cast<platform::Event*>(hEvent));
}

pthread_t qfmMThreadCreate(void* (*routine)(void*), void* pArg) {
  return platform::ThreadStart(routine, pArg, kSettings.scheduling);
}
// Waits for the thread to end; it does not make it end. qfmMThreadDestory does the same join, and
// a POSIX thread may be joined only once, so a thread goes through one of the two, not both.
int32_t qfmMThreadExit(pthread_t hThread) { return platform::ThreadJoin(hThread); }
int32_t qfmMThreadDestory(pthread_t hThread) { return platform::ThreadJoin(hThread); }

void qfmMSleep(int32_t lSeconds) {
  // sleep(0) returns at once without giving the processor away; the polling loops need a real yield.
  if (lSeconds <= 0) {
    sched_yield();
  } else {
    // The unit is whole seconds. The cast relies on the branch above: -1 would otherwise become a
    // wait of 4294967295 seconds.
    platform::SleepSeconds(static_cast<uint32_t>(lSeconds));
  }
}

}  // extern "C"
