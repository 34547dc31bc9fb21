#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/processor_files.h"
#include "platform/task_engine.h"
#include "portiva/parallel.h"
#include "tests/support/threads.h"

namespace portiva::platform {
namespace {

// A machine of our own making: processor counts and hot-plug files that live in memory.
struct FakeMachine {
  static inline int32_t configured = 4;
  static inline int32_t online = 4;
  static inline std::string files;   // one state character per processor; '-' for a missing file
  static inline std::string writes;  // "<cpu><state>" for every write, in order

  static int32_t Configured() { return configured; }
  static int32_t Online() { return online; }
  static bool Read(int32_t cpu, char* byte) {
    if (cpu >= static_cast<int32_t>(files.size()) || files[cpu] == '-') return false;
    *byte = files[cpu];
    return true;
  }
  static bool Write(int32_t cpu, char state) {
    if (cpu >= static_cast<int32_t>(files.size()) || files[cpu] == '-') return false;
    writes += std::to_string(cpu) + state;
    files[cpu] = state;
    return true;
  }
  static constexpr ProcessorFiles kFiles = {Configured, Online, Read, Write};
};

class TaskEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeMachine::configured = 4;
    FakeMachine::online = 4;
    FakeMachine::files = "1111";
    FakeMachine::writes.clear();
    UseProcessorFiles(&FakeMachine::kFiles);
  }
  void TearDown() override { UseProcessorFiles(nullptr); }
};

using test_support::SettledThreadCount;
using test_support::ThreadsSettledAt;

TEST_F(TaskEngineTest, WorkerCountFollowsTheRequestAndTheMachine) {
  struct Case {
    int32_t configured;
    int32_t online;
    uint32_t requested;
    uint32_t workers;
  };
  const Case cases[] = {
      {4, 4, 8, 4},     {2, 2, 4, 2},    {8, 3, 0, 3},
      {64, 64, 40, 16}, {64, 64, 0, 16}, {-1, -1, 5, 5},  // an unknown count caps to 16
      {0, 0, 4, 1},     {0, 0, 0, 1},                     // a machine that reports no processors still gets one worker
  };
  for (const Case& c : cases) {
    FakeMachine::configured = c.configured;
    FakeMachine::online = c.online;
    mcvParallelEngine engine = mcvParallelInit(nullptr, c.requested);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(mcvParallelEngineCores(engine), c.workers) << c.configured << " " << c.online << " " << c.requested;
    EXPECT_EQ(mcvParallelUninit(engine), 0);
  }
}

struct Job {
  std::atomic<int> runs{0};
  pthread_t thread{};
  uint32_t written = 0;
};

int32_t RunJob(void* argument) {
  auto* job = static_cast<Job*>(argument);
  job->thread = pthread_self();
  job->written = 0xC0FFEE;
  job->runs.fetch_add(1);
  return 0;
}

TEST_F(TaskEngineTest, EachTaskRunsOnceOnAWorkerAndItsWritesAreSeenAfterTheWait) {
  const int before = SettledThreadCount();
  mcvParallelEngine engine = mcvParallelInit(nullptr, 4);
  ASSERT_NE(engine, nullptr);
  for (int batch = 0; batch < 50; ++batch) {
    Job jobs[32];
    int32_t ids[32];
    for (int i = 0; i < 32; ++i) {
      ids[i] = mcvAddTask(engine, RunJob, &jobs[i]);
      ASSERT_EQ(ids[i], batch * 32 + i) << "ids count up from 0";
    }
    for (int i = 0; i < 32; ++i) {
      // Odd batches collect in reverse: finished ids stay collectable in any order.
      const int k = batch % 2 ? 31 - i : i;
      ASSERT_EQ(mcvWaitTask(engine, ids[k]), 0);
      EXPECT_EQ(jobs[k].written, 0xC0FFEEu);
      EXPECT_FALSE(pthread_equal(jobs[k].thread, pthread_self()));
    }
    for (const Job& job : jobs) EXPECT_EQ(job.runs.load(), 1);
  }
  EXPECT_EQ(mcvParallelUninit(engine), 0);
  if (before > 0) {
    EXPECT_LE(ThreadsSettledAt(before), before) << "no worker outlives the engine";
  }
}

// Holds a worker until the test opens it.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  static int32_t Hold(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    std::unique_lock<std::mutex> hold(gate->lock);
    gate->entered = true;
    gate->changed.notify_all();
    gate->changed.wait(hold, [gate] { return gate->open; });
    return 0;
  }
  void AwaitEntry() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return entered; });
  }
  void Open() {
    const std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

TEST_F(TaskEngineTest, AFullQueueRefusesAndAFullDoneRingDropsTheLastId) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 1);
  ASSERT_NE(engine, nullptr);
  Gate gate;
  const int32_t held = mcvAddTask(engine, Gate::Hold, &gate);
  gate.AwaitEntry();
  Job jobs[32];
  int32_t ids[32];
  for (int i = 0; i < 32; ++i) ids[i] = mcvAddTask(engine, RunJob, &jobs[i]);
  Job refused;
  EXPECT_EQ(mcvAddTask(engine, RunJob, &refused), -4);
  gate.Open();
  // One worker records the held task and 31 more; the 32nd finds the done ring full and is lost.
  EXPECT_EQ(mcvWaitTask(engine, ids[31]), -1);
  EXPECT_EQ(mcvWaitTask(engine, held), 0);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(mcvWaitTask(engine, ids[i]), 0);
  for (const Job& job : jobs) EXPECT_EQ(job.runs.load(), 1);
  EXPECT_EQ(refused.runs.load(), 0);
  EXPECT_EQ(mcvAddTask(engine, RunJob, &refused), 33) << "a refused task uses up no id";
  EXPECT_EQ(mcvWaitTask(engine, 33), 0);
  EXPECT_EQ(mcvParallelUninit(engine), 0);
}

// The owner waits for the last of a queue behind a held worker: the tasks before it finish without ending the wait,
// and the last one's finish ends it, whether the wait began with the task queued or running.
TEST_F(TaskEngineTest, AWaitEndsWhenItsOwnTaskFinishesAndNotBefore) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 1);
  ASSERT_NE(engine, nullptr);
  for (const bool queued : {true, false}) {
    Gate gate;
    Job jobs[8];
    int32_t ids[8];
    ids[0] = mcvAddTask(engine, RunJob, &jobs[0]);
    const int32_t held = mcvAddTask(engine, Gate::Hold, &gate);
    for (int i = 1; i < 8; ++i) ids[i] = mcvAddTask(engine, RunJob, &jobs[i]);
    Job target;
    const int32_t awaited = queued ? mcvAddTask(engine, RunJob, &target) : held;
    if (!queued) gate.AwaitEntry();
    std::atomic<int32_t> waited{1};
    std::thread waiter([&] { waited = mcvWaitTask(engine, awaited); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(waited.load(), 1) << "the wait ended before its task ran";
    gate.Open();
    waiter.join();
    EXPECT_EQ(waited.load(), 0);
    if (queued) {
      EXPECT_EQ(target.runs.load(), 1);
      EXPECT_EQ(mcvWaitTask(engine, held), 0);
    }
    for (const int32_t id : ids) EXPECT_EQ(mcvWaitTask(engine, id), 0);
  }
  EXPECT_EQ(mcvParallelUninit(engine), 0);
}

// The post's wake-up lost while every worker sleeps (glibc's condition variables before 2.41 can lose a signal): the
// wait must still end, with the task run once, on a worker.
TEST_F(TaskEngineTest, ATaskWhoseWakeUpIsLostStillRunsOnAWorkerAndItsWaitEnds) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 2);
  ASSERT_NE(engine, nullptr);
  // Time for both workers to reach their sleep, where only a wake-up can move them.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Job job;
  InjectFault(Fault::kLostWakeUp, 0);
  const int32_t id = mcvAddTask(engine, RunJob, &job);
  EXPECT_EQ(StopInjecting(Fault::kLostWakeUp), 1);
  std::atomic<int32_t> waited{1};
  std::thread waiter([&] { waited = mcvWaitTask(engine, id); });
  for (int tries = 0; tries < 500 && job.runs.load() == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Job rescue;
  if (job.runs.load() == 0) {
    ADD_FAILURE() << "the task still waits for a worker after 5 s";
    // A second post wakes a worker, which runs both, so the waiter can be joined.
    mcvWaitTask(engine, mcvAddTask(engine, RunJob, &rescue));
  }
  waiter.join();
  EXPECT_EQ(waited.load(), 0);
  EXPECT_EQ(job.runs.load(), 1);
  EXPECT_FALSE(pthread_equal(job.thread, pthread_self()));
  EXPECT_EQ(mcvParallelUninit(engine), 0);
}

TEST_F(TaskEngineTest, WaitingForAnIdThatCannotFinishAnswersAtOnce) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 2);
  ASSERT_NE(engine, nullptr);
  Job job;
  const int32_t id = mcvAddTask(engine, RunJob, &job);
  EXPECT_EQ(mcvWaitTask(engine, id), 0);
  EXPECT_EQ(mcvWaitTask(engine, id), -1) << "already collected";
  EXPECT_EQ(mcvWaitTask(engine, -4), -1) << "an error code passed on as an id";
  EXPECT_EQ(mcvWaitTask(engine, 12345), -1) << "never issued";
  EXPECT_EQ(mcvAddTask(engine, nullptr, &job), -1);
  EXPECT_EQ(mcvAddTask(nullptr, RunJob, &job), -1);
  EXPECT_EQ(mcvWaitTask(nullptr, 0), -1);
  EXPECT_EQ(mcvParallelUninit(nullptr), -1);
  EXPECT_EQ(mcvParallelEngineCores(nullptr), 0u);
  EXPECT_EQ(mcvParallelUninit(engine), 0);
}

TEST_F(TaskEngineTest, StoppingLetsTheRunningTaskFinishAndDropsTheQueuedOnes) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 1);
  ASSERT_NE(engine, nullptr);
  Gate gate;
  mcvAddTask(engine, Gate::Hold, &gate);
  gate.AwaitEntry();
  Job queued[5];
  for (Job& job : queued) mcvAddTask(engine, RunJob, &job);
  // The stop is raised while the worker still holds its task, as the uninit raises it before it joins; opened after
  // a fixed wait instead, the gate could beat a stop that the machine's load held back, and the queue would run.
  TaskEngine::RequestStop(static_cast<TaskEngine*>(engine));
  gate.Open();
  EXPECT_EQ(mcvParallelUninit(engine), 0);
  for (const Job& job : queued) EXPECT_EQ(job.runs.load(), 0);
}

// An owner of several engines tells them all to stop first: their workers end without being joined, a second
// request changes nothing, and the stop that follows only joins, answers 0 and gives every block back.
TEST_F(TaskEngineTest, AStopAskedForAheadEndsTheWorkersAndTheStopAfterItFreesTheEngine) {
  const int before = SettledThreadCount();
  std::vector<uint8_t> storage(1 << 16);
  void* buffer = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15});
  hMemMgr pool = MMemMgrCreate(buffer, 1 << 15);
  ASSERT_NE(pool, nullptr);
  mcvParallelEngine engines[3];
  for (mcvParallelEngine& engine : engines) {
    engine = mcvParallelInit(pool, 2);
    ASSERT_NE(engine, nullptr);
    Job job;
    EXPECT_EQ(mcvWaitTask(engine, mcvAddTask(engine, RunJob, &job)), 0);
  }
  for (mcvParallelEngine engine : engines) TaskEngine::RequestStop(static_cast<TaskEngine*>(engine));
  TaskEngine::RequestStop(static_cast<TaskEngine*>(engines[0]));
  if (before > 0) {
    EXPECT_EQ(ThreadsSettledAt(before), before) << "every worker ended before any join";
  }
  for (mcvParallelEngine engine : engines) EXPECT_EQ(mcvParallelUninit(engine), 0);
  EXPECT_EQ(*static_cast<const uint32_t*>(pool), 0u) << "every block back in the tail";
}

// Engines on pools of every size around what one needs: each either starts and later gives everything back, or
// fails and leaves nothing allocated and no thread running.
TEST_F(TaskEngineTest, AFailedStartLeavesNothingBehind) {
  const int before = SettledThreadCount();
  std::vector<uint8_t> storage(1 << 16);
  void* buffer = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15});
  int failures = 0;
  int successes = 0;
  for (uint32_t size = 64; size < 8192 && successes < 3; size += 16) {
    hMemMgr pool = MMemMgrCreate(buffer, size);
    ASSERT_NE(pool, nullptr);
    mcvParallelEngine engine = mcvParallelInit(pool, 4);
    if (engine == nullptr) {
      ++failures;
    } else {
      ++successes;
      EXPECT_EQ(mcvParallelEngineCores(engine), 4u);
      Job job;
      const uint32_t tail = *static_cast<const uint32_t*>(pool);
      EXPECT_EQ(mcvWaitTask(engine, mcvAddTask(engine, RunJob, &job)), 0);
      EXPECT_EQ(*static_cast<const uint32_t*>(pool), tail) << "posting and waiting allocate nothing";
      EXPECT_EQ(mcvParallelUninit(engine), 0);
    }
    EXPECT_EQ(*static_cast<const uint32_t*>(pool), 0u) << "every block back in the tail, pool of " << size;
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(successes, 3);
  if (before > 0) {
    EXPECT_LE(ThreadsSettledAt(before), before);
  }
}

TEST_F(TaskEngineTest, WakesOfflineProcessorsAndRestoresEveryState) {
  FakeMachine::configured = 8;
  FakeMachine::online = 4;
  FakeMachine::files = "10101010";
  mcvParallelEngine engine = mcvParallelInit(nullptr, 8);
  ASSERT_NE(engine, nullptr);
  mcvTryFireCpu(engine);
  EXPECT_EQ(FakeMachine::writes, "11315171");
  FakeMachine::writes.clear();
  mcvTryRestoreCpu(engine);
  EXPECT_EQ(FakeMachine::writes, "0110213041506170");
  FakeMachine::writes.clear();
  mcvTryRestoreCpu(engine);
  EXPECT_EQ(FakeMachine::writes, "") << "restoring twice writes nothing";
  EXPECT_EQ(mcvParallelUninit(engine), 0);
}

TEST_F(TaskEngineTest, AnUnreadableProcessorFileChangesNothing) {
  FakeMachine::configured = 4;
  FakeMachine::online = 2;
  FakeMachine::files = "-101";
  mcvParallelEngine engine = mcvParallelInit(nullptr, 4);
  ASSERT_NE(engine, nullptr);
  mcvTryFireCpu(engine);
  mcvTryRestoreCpu(engine);
  EXPECT_EQ(FakeMachine::writes, "");
  EXPECT_EQ(FakeMachine::files, "-101");
  EXPECT_EQ(mcvParallelUninit(engine), 0);
}

}  // namespace
}  // namespace portiva::platform
