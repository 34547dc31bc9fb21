#include "platform/task_engine.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/fault_injection.h"
#include "platform/processor_files.h"
#include "platform/worker_pool.h"

namespace portiva::platform {

namespace {

// The processors a new engine may use: min(configured, 16), compared as unsigned so an error (-1) caps to 16.
uint32_t ProcessorCap(const ProcessorFiles& files) {
  return std::min(static_cast<uint32_t>(files.configured_count()), TaskEngine::kMaxWorkers);
}

// A machine that reports no processors still gets one worker, or every wait would hang.
uint32_t WorkerCount(const ProcessorFiles& files, uint32_t requested, uint32_t cap) {
  const uint32_t online = static_cast<uint32_t>(files.online_count());
  const uint32_t count = requested > 0 ? std::min(requested, cap) : std::min(online, TaskEngine::kMaxWorkers);
  return std::max(count, 1u);
}

}  // namespace

TaskEngine::TaskEngine(hMemMgr mem, uint32_t processor_cap) : mem_(mem), processor_cap_(processor_cap) {
  std::fill(std::begin(running_), std::end(running_), kIdle);
}

TaskEngine::~TaskEngine() {
  if (sync_ready_ > 3) pthread_cond_destroy(&finished_);
  if (sync_ready_ > 2) sem_destroy(&wake_ups_);
  if (sync_ready_ > 1) pthread_mutex_destroy(&done_lock_);
  if (sync_ready_ > 0) pthread_mutex_destroy(&queue_lock_);
}

bool TaskEngine::InitSync() {
  if (pthread_mutex_init(&queue_lock_, nullptr) != 0) return false;
  ++sync_ready_;
  if (pthread_mutex_init(&done_lock_, nullptr) != 0) return false;
  ++sync_ready_;
  if (sem_init(&wake_ups_, 0, 0) != 0) return false;
  ++sync_ready_;
  // A waiter may wake itself (see Wait): on the monotonic clock, so that setting the time neither hurries nor
  // stalls it.
  pthread_condattr_t monotonic;
  if (pthread_condattr_init(&monotonic) != 0) return false;
  const bool made =
      pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&finished_, &monotonic) == 0;
  pthread_condattr_destroy(&monotonic);
  if (!made) return false;
  ++sync_ready_;
  return true;
}

TaskEngine* TaskEngine::Start(hMemMgr mem, uint32_t requested_workers) {
  const ProcessorFiles& files = CurrentProcessorFiles();
  const uint32_t cap = ProcessorCap(files);
  const uint32_t count = WorkerCount(files, requested_workers, cap);
  auto engine = Pooled<TaskEngine>::Make(mem, mem, cap);
  if (!engine || !engine->InitSync()) return nullptr;
  if (!engine->StartWorkers(count)) {
    // Whatever started is stopped and joined; the owner frees the rest.
    engine->StopAndJoin();
    return nullptr;
  }
  return engine.release();
}

bool TaskEngine::StartWorkers(uint32_t count) {
  threads_ = Pooled<pthread_t[]>::Make(mem_, count);
  if (!threads_) return false;
  for (uint32_t i = 0; i < count; ++i) {
    worker_records_[i] = Pooled<WorkerRecord>::Make(mem_, WorkerRecord{static_cast<int32_t>(i), this});
    if (!worker_records_[i]) return false;
    threads_[i] = ThreadStart(mcvParallelWorker, worker_records_[i].get(), Scheduling::kDefault);
    if (threads_[i] == 0) return false;
    workers_ = i + 1;
  }
  return true;
}

void TaskEngine::StopAndJoin() {
  RequestStop(this);
  for (uint32_t i = 0; i < workers_; ++i) pthread_join(threads_[i], nullptr);
}

void TaskEngine::RequestStop(TaskEngine* engine) {
  pthread_mutex_lock(&engine->queue_lock_);
  const bool told = engine->stopping_;
  engine->stopping_ = true;
  pthread_mutex_unlock(&engine->queue_lock_);
  if (told) return;
  for (uint32_t i = 0; i < engine->workers_; ++i) sem_post(&engine->wake_ups_);
}

int32_t TaskEngine::Stop(TaskEngine* engine) {
  pthread_mutex_lock(&engine->queue_lock_);
  const bool already = engine->stop_claimed_;
  engine->stop_claimed_ = true;
  pthread_mutex_unlock(&engine->queue_lock_);
  if (already) return kStopping;
  engine->StopAndJoin();
  Pooled<TaskEngine>::Adopt(engine->mem_, engine).reset();
  return kOk;
}

int32_t TaskEngine::Post(mcvTaskFunc function, void* argument) {
  if (function == nullptr) return kNullArgument;
  pthread_mutex_lock(&queue_lock_);
  if (task_count_ == kRingSize) {
    pthread_mutex_unlock(&queue_lock_);
    return kQueueFull;
  }
  int32_t id = 0;
  if (next_id_ <= static_cast<uint32_t>(kMaxTaskId)) {
    id = static_cast<int32_t>(next_id_++);
  } else {
    next_id_ = 1;
  }
  tasks_[(task_head_ + task_count_) % kRingSize] = {function, argument, id};
  ++task_count_;
  pthread_mutex_unlock(&queue_lock_);
  // One task needs one worker: waking them all would only have the rest go back to sleep. A semaphore, since
  // signalling a condition can block the poster until the workers woke before have run.
  if (!FaultNow(Fault::kLostWakeUp)) sem_post(&wake_ups_);
  return id;
}

void TaskEngine::RunWorker(uint32_t index) {
  for (;;) {
    while (sem_wait(&wake_ups_) != 0 && errno == EINTR) {
    }
    pthread_mutex_lock(&queue_lock_);
    // Once the engine stops, queued tasks are dropped: their owner is tearing down and waits for none of them.
    if (stopping_) {
      pthread_mutex_unlock(&queue_lock_);
      return;
    }
    // A wake-up a waiter added (see Wait) may find its task taken already.
    if (task_count_ == 0) {
      pthread_mutex_unlock(&queue_lock_);
      continue;
    }
    const Task task = tasks_[task_head_];
    task_head_ = (task_head_ + 1) % kRingSize;
    --task_count_;
    running_[index] = task.id;
    pthread_mutex_unlock(&queue_lock_);

    task.function(task.argument);

    pthread_mutex_lock(&done_lock_);
    running_[index] = kIdle;
    const bool kept = done_count_ < kRingSize;
    if (kept) {
      done_[(done_head_ + done_count_) % kRingSize] = task.id;
      ++done_count_;
    }
    // Only the task the owner waits for wakes it: any other would have it look, find nothing and sleep again. A lost
    // id wakes it too, so that its wait can answer.
    const bool awaited = awaited_ == task.id;
    pthread_mutex_unlock(&done_lock_);
    if (awaited) pthread_cond_signal(&finished_);
    if (!kept) std::fputs("Task lost\n", stdout);
  }
}

// Under the done lock. Entries before the id move to the back, so the others keep their relative order.
bool TaskEngine::TakeFinished(int32_t id) {
  for (uint32_t scanned = 0, count = done_count_; scanned < count; ++scanned) {
    const int32_t entry = done_[done_head_];
    done_head_ = (done_head_ + 1) % kRingSize;
    if (entry == id) {
      --done_count_;
      return true;
    }
    done_[(done_head_ + done_count_ - 1) % kRingSize] = entry;
  }
  return false;
}

// Under the done lock, so no task can move from running to finished meanwhile; moving from queued to running
// happens under the queue lock, taken here.
TaskEngine::Place TaskEngine::Locate(int32_t id) {
  pthread_mutex_lock(&queue_lock_);
  Place place = Place::kNowhere;
  if (std::find(std::begin(running_), std::begin(running_) + workers_, id) != std::begin(running_) + workers_) {
    place = Place::kRunning;
  }
  for (uint32_t i = 0; i < task_count_ && place == Place::kNowhere; ++i) {
    if (tasks_[(task_head_ + i) % kRingSize].id == id) place = Place::kQueued;
  }
  pthread_mutex_unlock(&queue_lock_);
  return place;
}

// One wake-up for each queued task beyond those pending; a worker that has taken its wake-up but not yet the queue
// lock may make one too many, which finds the queue empty.
void TaskEngine::OweWakeUps() {
  pthread_mutex_lock(&queue_lock_);
  int pending = 0;
  sem_getvalue(&wake_ups_, &pending);
  for (auto owed = static_cast<int32_t>(task_count_) - pending; owed > 0; --owed) sem_post(&wake_ups_);
  pthread_mutex_unlock(&queue_lock_);
}

int32_t TaskEngine::Wait(int32_t id) {
  if (id < 0) return kUnknownTask;
  pthread_mutex_lock(&done_lock_);
  int32_t result = kOk;
  bool queued_before = false;
  awaited_ = id;
  while (!TakeFinished(id)) {
    const Place place = Locate(id);
    if (place == Place::kNowhere) {
      result = kUnknownTask;
      break;
    }
    if (place == Place::kRunning) {
      pthread_cond_wait(&finished_, &done_lock_);
      queued_before = false;
      continue;
    }
    // Still queued. Were a post's wake-up lost, every worker could sleep with the task queued and this wait would
    // never end (a camera app's preview hung after some 96,000 frames when posts signalled a condition, whose
    // wake-ups glibc before 2.41 can lose): when the task has not moved since the last look, the waiter makes up
    // the wake-ups the queue lacks. Not at the first look, where the workers the posts woke are usually on their way.
    if (queued_before) OweWakeUps();
    queued_before = true;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += kQueuedRecheckNs;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      ++deadline.tv_sec;
    }
    pthread_cond_timedwait(&finished_, &done_lock_, &deadline);
  }
  awaited_ = kIdle;
  pthread_mutex_unlock(&done_lock_);
  return result;
}

// Reads every processor's state first; only when all could be read are they kept and the missing ones woken.
void TaskEngine::WakeOfflineProcessors() {
  const ProcessorFiles& files = CurrentProcessorFiles();
  const uint32_t configured = static_cast<uint32_t>(files.configured_count());
  const uint32_t online = static_cast<uint32_t>(files.online_count());
  const uint32_t probed = std::min(configured, kMaxWorkers);
  uint8_t states[kMaxWorkers] = {};
  for (uint32_t cpu = 0; cpu < probed; ++cpu) {
    char byte = 0;
    if (!files.read_online(static_cast<int32_t>(cpu), &byte)) return;
    states[cpu] = byte >= '1' && byte <= '9' ? 1 : 0;
  }
  std::copy(std::begin(states), std::end(states), std::begin(saved_online_));
  if (configured <= online) return;
  fired_ = true;
  uint32_t to_wake = configured - online;
  for (uint32_t cpu = 0; cpu < probed && to_wake > 0; ++cpu) {
    if (states[cpu] != 0) continue;
    if (!files.write_online(static_cast<int32_t>(cpu), '1')) return;
    --to_wake;
  }
}

// Every processor below the cap gets its saved state back, the ones that were online as well.
void TaskEngine::RestoreProcessors() {
  if (!fired_) return;
  const ProcessorFiles& files = CurrentProcessorFiles();
  for (uint32_t cpu = 0; cpu < processor_cap_; ++cpu) {
    if (!files.write_online(static_cast<int32_t>(cpu), saved_online_[cpu] != 0 ? '1' : '0')) break;
  }
  fired_ = false;
}

}  // namespace portiva::platform

namespace {

using portiva::platform::TaskEngine;

TaskEngine* EngineOf(mcvParallelEngine engine) { return static_cast<TaskEngine*>(engine); }

}  // namespace

extern "C" {

mcvParallelEngine mcvParallelInit(hMemMgr mem, uint32_t n) { return TaskEngine::Start(mem, n); }

int32_t mcvParallelUninit(mcvParallelEngine engine) {
  return engine ? TaskEngine::Stop(EngineOf(engine)) : TaskEngine::kNullArgument;
}

int32_t mcvAddTask(mcvParallelEngine engine, mcvTaskFunc function, void* argument) {
  return engine ? EngineOf(engine)->Post(function, argument) : TaskEngine::kNullArgument;
}

int32_t mcvWaitTask(mcvParallelEngine engine, int32_t id) {
  return engine ? EngineOf(engine)->Wait(id) : TaskEngine::kNullArgument;
}

uint32_t mcvParallelEngineCores(mcvParallelEngine engine) { return engine ? EngineOf(engine)->workers() : 0; }

void mcvTryFireCpu(mcvParallelEngine engine) {
  if (engine) EngineOf(engine)->WakeOfflineProcessors();
}

void mcvTryRestoreCpu(mcvParallelEngine engine) {
  if (engine) EngineOf(engine)->RestoreProcessors();
}

void* mcvParallelWorker(void* worker) {
  const auto& record = *static_cast<const TaskEngine::WorkerRecord*>(worker);
  record.engine->RunWorker(static_cast<uint32_t>(record.index));
  return nullptr;
}

}  // extern "C"
