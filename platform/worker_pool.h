// A small pool of worker threads that runs one batch of jobs at a time while the caller sleeps until the last worker
// is done, and the thread primitives beneath it: an auto-reset event, a lock record, thread start and join, a sleep.
//
// The retouch kit and the feature masks export this pool under their own names; it is one body with two settings:
//
//   flavour         PoolSettings                                  also
//   retouch kit     {4, Scheduling::kRoundRobinTopPriority}       its thread start may print one error line
//   feature masks   {2, Scheduling::kDefault}                     its sleep has no result (ignore SleepSeconds')
//
// Result codes are the same in both: -1 a lock, event or thread call failed, -2 a null event, -201 out of memory.
//
// Lifetime: PoolStart takes every record from `memory` (the pool, its worker slots, its lock, one event per worker)
// and PoolStop gives all of it back after joining the workers. When an event or a thread cannot be made, PoolStart
// answers -201 and still hands out the pool: it then has worker count 0, runs every batch in order on the calling
// thread, and PoolStop ends only the workers that did start. A null pool runs nothing.
//
// Threads: one batch at a time per pool, posted from one thread; a job must not post to its own pool. The pool
// allocates nothing while it runs. A job that allocates uses a memory handle no other job uses at the same time.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "portiva/memory.h"

namespace portiva::platform {

inline constexpr int32_t kPoolOk = 0;
inline constexpr int32_t kPoolSystemFailure = -1;
inline constexpr int32_t kPoolNullArgument = -2;
inline constexpr int32_t kPoolOutOfMemory = -201;

// ---- Primitives ---------------------------------------------------------------------------------------------------

// A mutex that remembers the memory handle it came from.
struct LockRecord {
  hMemMgr memory;
  pthread_mutex_t mutex;
};

// 0, or -201 with null stored when the record cannot be had.
int32_t LockCreate(hMemMgr memory, LockRecord** out);
// Destroys the mutex and frees the record into its own handle; a null record is ignored. 0.
int32_t LockDestroy(LockRecord* lock);
// 0, or -1 for a null record; the mutex call's own result is not looked at.
int32_t LockAcquire(LockRecord* lock);
int32_t LockRelease(LockRecord* lock);

// An auto-reset event: signals given while nobody waits collapse into one pending flag. It does not remember its
// memory handle; EventDestroy is given it.
struct Event {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
  int32_t signalled;
};

// Null when the record, its mutex or its condition cannot be had.
Event* EventCreate(hMemMgr memory);
// 0, or -2 for a null event.
int32_t EventDestroy(hMemMgr memory, Event* event);
// Timeout -1: waits until the flag is set (looping over spurious wake-ups), then clears it. Any other timeout does
// not wait: it only consumes a pending signal. 0; -2 for a null event; -1 when locking, waiting or unlocking fails.
int32_t EventWait(Event* event, int32_t timeout);
// Sets the flag and wakes one waiter. 0; -2 for a null event; -1 when the wake-up fails.
int32_t EventSignal(Event* event);

enum class Scheduling {
  kDefault,
  // Asks for round-robin at that policy's top priority, leaving the inherit-scheduler attribute at its default
  // (on Linux the request is then ignored and needs no privilege); prints
  // "[ERROR]Schedpolicy:not SCHED_RR!!" when the attributes refuse the policy.
  kRoundRobinTopPriority,
};

using ThreadRoutine = void* (*)(void* argument);
// 0 for none: a started thread's id is never 0 on the systems we build for.
using ThreadId = pthread_t;

// A joinable thread with a stack of 1 MiB, whatever the C library would give, or 0 when the routine is null or the
// thread cannot be started.
ThreadId ThreadStart(ThreadRoutine routine, void* argument, Scheduling scheduling);
// Waits for the thread to end, discarding its result; 0 at once for thread 0. Always 0.
int32_t ThreadJoin(ThreadId thread);
// Sleeps whole seconds and answers what sleep() answers; 0 seconds serves the polling loops as a yield.
uint32_t SleepSeconds(uint32_t seconds);

// ---- The pool -------------------------------------------------------------------------------------------------------

// A job's result is ignored: a job reports by writing into its own record, which the caller reads after the batch.
using Job = int32_t (*)(void* argument);

// Worker states: one value at a time, read by single bits. A worker is idle from its start; it reads its state
// only after a wake-up, and the caller writes it only while the worker is idle.
inline constexpr uint32_t kWorkerIdle = 2;
inline constexpr uint32_t kWorkerPosted = 4;
inline constexpr uint32_t kWorkerQuit = 8;

struct Pool;

struct Worker {
  Pool* pool;
  std::atomic<uint32_t> state;
  Event* event;
  int32_t index;
  const Job* table;  // job i runs table[i * stride]
  int32_t stride;    // 0: one function for the batch; 1: one per job
  void* const* arguments;
  int32_t count;
  int32_t* next_job;  // the pool's counter
  LockRecord* lock;   // the pool's lock
  ThreadId thread;    // 0 when it never started
};

struct PoolSettings {
  int32_t workers;
  Scheduling scheduling;
};

struct Pool {
  Worker* workers;       // `slots` of them, in index order; null when they could not be had
  int32_t worker_count;  // the workers that run batches: all slots, or 0 while the pool is incomplete
  int32_t next_job;
  hMemMgr memory;
  LockRecord* lock;
  int32_t slots;
  // Workers of the running batch not yet idle, under `lock`; the last one to finish signals `finished`, which waits
  // on the lock's mutex. Without the condition (its start failed) the caller polls the workers' states instead.
  int32_t busy;
  pthread_cond_t finished;
  bool has_finished;
};

// Starts the pool's workers, without waiting for them to run: a batch posted at once waits in their events. See
// the top of this file for what a failure leaves. 0; -201 (null stored only when the pool record itself cannot be
// had).
int32_t PoolStart(hMemMgr memory, PoolSettings settings, Pool** out);
// Ends and joins every worker that started, then frees every record; a null pool is ignored.
void PoolStop(Pool* pool);
// Runs job i as table[i * stride](arguments[i]) for i = 0 .. count - 1 and returns when all are done. Jobs are drawn
// in index order by whichever worker asks first; a null table entry skips that job and its worker draws no more of
// the batch. A count of 0 or less runs nothing.
void PoolRun(Pool* pool, const Job* table, int32_t stride, void* const* arguments, int32_t count);
// The workers' thread routine; its argument is the worker's slot.
void* WorkerMain(void* worker);

}  // namespace portiva::platform
