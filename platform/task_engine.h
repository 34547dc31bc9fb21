// TaskEngine: the body behind mcvParallelEngine. Workers sleep on one semaphore between tasks; a fixed ring of 32
// queued tasks and one of 32 finished ids live inside the record, so posting and finishing allocate nothing.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstdint>

#include "platform/pooled.h"
#include "portiva/parallel.h"

struct __tag_mcvParallelEngine {};

namespace portiva::platform {

class TaskEngine : public __tag_mcvParallelEngine {
 public:
  static constexpr uint32_t kMaxWorkers = 16;
  static constexpr uint32_t kRingSize = 32;
  static constexpr int32_t kMaxTaskId = 0x7FFFFFFE;

  // Results, as the exported calls give them.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNullArgument = -1;
  static constexpr int32_t kUnknownTask = -1;
  static constexpr int32_t kStopping = -3;
  static constexpr int32_t kQueueFull = -4;

  // An engine whose record and workers come from `mem`, or null with nothing left running or allocated.
  static TaskEngine* Start(hMemMgr mem, uint32_t requested_workers);
  // Stops and frees the engine (kOk), unless a stop is under way (kStopping).
  static int32_t Stop(TaskEngine* engine);
  // Tells the workers to end and returns at once; the Stop that follows only joins them. An owner of several
  // engines lets all their workers end together this way, instead of waking and joining one engine after another.
  static void RequestStop(TaskEngine* engine);

  int32_t Post(mcvTaskFunc function, void* argument);
  int32_t Wait(int32_t id);
  uint32_t workers() const { return workers_; }

  void WakeOfflineProcessors();
  void RestoreProcessors();

  // What one worker thread runs until the engine stops.
  void RunWorker(uint32_t index);

  struct WorkerRecord {
    int32_t index;
    TaskEngine* engine;
  };

  TaskEngine(hMemMgr mem, uint32_t processor_cap);
  ~TaskEngine();
  TaskEngine(const TaskEngine&) = delete;
  TaskEngine& operator=(const TaskEngine&) = delete;

 private:
  struct Task {
    mcvTaskFunc function;
    void* argument;
    int32_t id;
  };
  static constexpr int32_t kIdle = -1;
  // How long a wait for a task still queued sleeps before it looks again, and makes up wake-ups when the task has
  // not moved: the most a lost wake-up can delay a task. A waiter whose task queues behind long ones wakes this often.
  static constexpr long kQueuedRecheckNs = 10 * 1000 * 1000;
  // Where a task is: queued, run by a worker, or neither (finished and collected, lost, or never issued).
  enum class Place { kQueued, kRunning, kNowhere };

  bool InitSync();
  bool StartWorkers(uint32_t count);
  void StopAndJoin();
  bool TakeFinished(int32_t id);
  Place Locate(int32_t id);
  void OweWakeUps();

  pthread_mutex_t queue_lock_;  // the task ring, the id counter, the stop flag, and setting `running_`
  pthread_mutex_t done_lock_;   // the done ring, and clearing `running_`
  sem_t wake_ups_;              // one per task posted, and one per worker at the stop
  pthread_cond_t finished_;     // with done_lock_, on the monotonic clock
  Task tasks_[kRingSize] = {};
  uint32_t task_head_ = 0;
  uint32_t task_count_ = 0;
  int32_t done_[kRingSize] = {};
  uint32_t done_head_ = 0;
  uint32_t done_count_ = 0;
  bool stopping_ = false;      // the workers were told to end
  bool stop_claimed_ = false;  // a Stop is under way
  Pooled<pthread_t[]> threads_;
  uint32_t workers_ = 0;  // threads started
  Pooled<WorkerRecord> worker_records_[kMaxWorkers];
  int32_t running_[kMaxWorkers];  // the id each worker runs, or kIdle
  int32_t awaited_ = kIdle;       // the id the owner waits for, or kIdle; with done_lock_
  hMemMgr mem_;
  uint32_t processor_cap_;  // configured processors at start, at most 16
  bool fired_ = false;
  uint8_t saved_online_[kMaxWorkers] = {};
  uint32_t next_id_ = 0;
  uint32_t sync_ready_ = 0;  // how many of the four primitives above were made, in declaration order
};

}  // namespace portiva::platform
