#include "platform/worker_pool.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "platform/fault_injection.h"
#include "platform/pooled.h"

namespace portiva::platform {
namespace {

// Every thread the library starts gets this stack, whatever the C library would give: bionic's default, so a worker
// has the same room on every system, and a 32-bit host on glibc (which gives the 8 MiB of RLIMIT_STACK) does not
// lose a gigabyte of address space to the stacks of two handles' workers. The deepest frame a worker runs is some
// 8 KiB.
constexpr size_t kThreadStackBytes = size_t{1} << 20;

// A pool without its finish condition polls the workers with zero-second sleeps until the batch is done; with it,
// the caller sleeps on the condition, and the workers themselves block on their events.
void Yield() { SleepSeconds(0); }

void WaitForState(const Worker& worker, uint32_t bit) {
  while ((worker.state.load() & bit) == 0) Yield();
}

bool Started(const Worker& worker) { return worker.thread != 0 && worker.event != nullptr; }

// A pool without workers runs the batch itself, in order.
void RunOnCaller(const Job* table, int32_t stride, void* const* arguments, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const Job job = table[i * stride];
    if (job != nullptr) job(arguments[i]);
  }
}

// Draws the next job of the batch under the pool's lock; false when none is left.
bool DrawJob(Worker& worker, Job* job, void** argument) {
  LockAcquire(worker.lock);
  const int32_t i = *worker.next_job;
  const bool left = i < worker.count;
  if (left) {
    *job = worker.table[i * worker.stride];
    *argument = worker.arguments[i];
    *worker.next_job = i + 1;
  }
  LockRelease(worker.lock);
  return left;
}

// A worker is idle from the start and writes nothing until its first wake-up, so the caller need not wait for the
// new threads to run: on a loaded machine a new thread can wait long for a processor, and a pool is started for a
// single batch or two. Its event keeps a signal given before the worker first waits.
bool StartWorkers(Pool& pool, Scheduling scheduling) {
  bool all = true;
  for (int32_t i = 0; i < pool.slots; ++i) {
    Worker& worker = pool.workers[i];
    worker.event = EventCreate(pool.memory);
    worker.state.store(kWorkerIdle);
    worker.pool = &pool;
    worker.index = i;
    worker.next_job = &pool.next_job;
    worker.lock = pool.lock;
    worker.thread = worker.event != nullptr ? ThreadStart(WorkerMain, &worker, scheduling) : 0;
    all = all && Started(worker);
  }
  return all;
}

}  // namespace

int32_t LockCreate(hMemMgr memory, LockRecord** out) {
  auto lock = Pooled<LockRecord>::Make(memory);
  if (!lock || pthread_mutex_init(&lock->mutex, nullptr) != 0) {
    *out = nullptr;
    return kPoolOutOfMemory;
  }
  lock->memory = memory;
  *out = lock.release();
  return kPoolOk;
}

int32_t LockDestroy(LockRecord* lock) {
  if (lock == nullptr) return kPoolOk;
  pthread_mutex_destroy(&lock->mutex);
  Pooled<LockRecord>::Adopt(lock->memory, lock).reset();
  return kPoolOk;
}

int32_t LockAcquire(LockRecord* lock) {
  if (lock == nullptr) return kPoolSystemFailure;
  pthread_mutex_lock(&lock->mutex);
  return kPoolOk;
}

int32_t LockRelease(LockRecord* lock) {
  if (lock == nullptr) return kPoolSystemFailure;
  pthread_mutex_unlock(&lock->mutex);
  return kPoolOk;
}

Event* EventCreate(hMemMgr memory) {
  auto event = Pooled<Event>::Make(memory);
  if (!event) return nullptr;
  if (pthread_mutex_init(&event->mutex, nullptr) != 0) return nullptr;
  if (pthread_cond_init(&event->condition, nullptr) != 0) {
    pthread_mutex_destroy(&event->mutex);
    return nullptr;
  }
  event->signalled = 0;
  return event.release();
}

int32_t EventDestroy(hMemMgr memory, Event* event) {
  if (event == nullptr) return kPoolNullArgument;
  pthread_cond_destroy(&event->condition);
  pthread_mutex_destroy(&event->mutex);
  Pooled<Event>::Adopt(memory, event).reset();
  return kPoolOk;
}

int32_t EventWait(Event* event, int32_t timeout) {
  if (event == nullptr) return kPoolNullArgument;
  if (pthread_mutex_lock(&event->mutex) != 0) return kPoolSystemFailure;
  bool failed = false;
  if (event->signalled == 0 && timeout == -1) {
    while (event->signalled == 0 && !failed) failed = pthread_cond_wait(&event->condition, &event->mutex) != 0;
  }
  event->signalled = 0;  // any other timeout only consumes a pending signal: there is no timed wait
  failed = pthread_mutex_unlock(&event->mutex) != 0 || failed;
  return failed ? kPoolSystemFailure : kPoolOk;
}

int32_t EventSignal(Event* event) {
  if (event == nullptr) return kPoolNullArgument;
  pthread_mutex_lock(&event->mutex);
  event->signalled = 1;
  const bool failed = pthread_cond_signal(&event->condition) != 0;
  pthread_mutex_unlock(&event->mutex);
  return failed ? kPoolSystemFailure : kPoolOk;
}

ThreadId ThreadStart(ThreadRoutine routine, void* argument, Scheduling scheduling) {
  if (routine == nullptr) return 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, kThreadStackBytes);
  if (scheduling == Scheduling::kRoundRobinTopPriority) {
    pthread_attr_setschedpolicy(&attributes, SCHED_RR);
    int policy = SCHED_OTHER;
    pthread_attr_getschedpolicy(&attributes, &policy);
    if (policy != SCHED_RR) std::puts("[ERROR]Schedpolicy:not SCHED_RR!!");
    sched_param parameter{};
    parameter.sched_priority = sched_get_priority_max(policy);
    pthread_attr_setschedparam(&attributes, &parameter);
  }
  ThreadId thread = 0;
  if (FaultNow(Fault::kThreadStart) || pthread_create(&thread, &attributes, routine, argument) != 0) thread = 0;
  pthread_attr_destroy(&attributes);
  return thread;
}

int32_t ThreadJoin(ThreadId thread) {
  if (thread != 0) pthread_join(thread, nullptr);
  return 0;
}

uint32_t SleepSeconds(uint32_t seconds) { return sleep(seconds); }

void* WorkerMain(void* slot) {
  Worker& worker = *static_cast<Worker*>(slot);
  for (;;) {
    EventWait(worker.event, -1);
    if (worker.state.load() == kWorkerQuit) break;
    Job job = nullptr;
    void* argument = nullptr;
    if (DrawJob(worker, &job, &argument) && job != nullptr) {
      job(argument);
      EventSignal(worker.event);  // the next wait returns at once and this worker draws again
      continue;
    }
    LockAcquire(worker.lock);
    worker.state.store(kWorkerIdle);
    Pool& pool = *worker.pool;
    if (--pool.busy == 0 && pool.has_finished) pthread_cond_signal(&pool.finished);
    LockRelease(worker.lock);
  }
  return nullptr;
}

int32_t PoolStart(hMemMgr memory, PoolSettings settings, Pool** out) {
  auto pool = Pooled<Pool>::Make(memory);
  if (!pool) {
    *out = nullptr;
    return kPoolOutOfMemory;
  }
  pool->memory = memory;
  pool->has_finished = pthread_cond_init(&pool->finished, nullptr) == 0;
  const int32_t locked = LockCreate(memory, &pool->lock);
  if (locked != kPoolOk) {
    *out = pool.release();
    return locked;
  }
  auto workers = Pooled<Worker[]>::Make(memory, static_cast<size_t>(settings.workers));
  if (!workers) {
    *out = pool.release();
    return kPoolOutOfMemory;
  }
  pool->slots = settings.workers;
  pool->workers = workers.release();
  const bool complete = StartWorkers(*pool, settings.scheduling);
  pool->worker_count = complete ? settings.workers : 0;
  *out = pool.release();
  return complete ? kPoolOk : kPoolOutOfMemory;
}

void PoolStop(Pool* pool) {
  if (pool == nullptr) return;
  if (pool->workers != nullptr) {
    for (int32_t i = 0; i < pool->slots; ++i) {
      Worker& worker = pool->workers[i];
      if (!Started(worker)) continue;
      WaitForState(worker, kWorkerIdle);
      worker.state.store(kWorkerQuit);
      EventSignal(worker.event);
    }
    for (int32_t i = 0; i < pool->slots; ++i) {
      Worker& worker = pool->workers[i];
      // The join sleeps until the worker has ended; polling for its exit state first only burned the caller's time.
      if (Started(worker)) ThreadJoin(worker.thread);
      if (worker.event != nullptr) EventDestroy(pool->memory, worker.event);
    }
    Pooled<Worker[]>::Adopt(pool->memory, pool->workers, static_cast<size_t>(pool->slots)).reset();
    pool->workers = nullptr;
  }
  LockDestroy(pool->lock);
  if (pool->has_finished) pthread_cond_destroy(&pool->finished);
  Pooled<Pool>::Adopt(pool->memory, pool).reset();
}

void PoolRun(Pool* pool, const Job* table, int32_t stride, void* const* arguments, int32_t count) {
  if (pool == nullptr) return;
  if (pool->worker_count == 0) {
    RunOnCaller(table, stride, arguments, count);
    return;
  }
  pool->next_job = 0;
  LockAcquire(pool->lock);
  pool->busy = pool->worker_count;
  LockRelease(pool->lock);
  for (int32_t i = 0; i < pool->worker_count; ++i) {
    Worker& worker = pool->workers[i];
    worker.stride = stride;
    worker.table = table;
    worker.arguments = arguments;
    worker.count = count;
    worker.next_job = &pool->next_job;
    worker.lock = pool->lock;
    worker.state.store(kWorkerPosted);  // before the signal, so no stale idle state of the last batch is seen
    EventSignal(worker.event);
  }
  if (pool->has_finished) {
    LockAcquire(pool->lock);
    while (pool->busy > 0) pthread_cond_wait(&pool->finished, &pool->lock->mutex);
    LockRelease(pool->lock);
    return;
  }
  for (int32_t i = 0; i < pool->worker_count; ++i) {
    for (;;) {
      LockAcquire(pool->lock);
      const uint32_t state = pool->workers[i].state.load();
      LockRelease(pool->lock);
      if ((state & kWorkerIdle) != 0) break;
      Yield();
    }
  }
}

}  // namespace portiva::platform
