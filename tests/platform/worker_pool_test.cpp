/*
 * Runs batches on the worker pool and checks which thread ran each job, how often, and that no
 * thread is left after the stop. PoolStart hands the pool out through a pointer, PoolRun comes
 * back when the batch is over, and PoolStop ends the workers, so the tests read their records only
 * after PoolRun. Later tests cover the event, lock and thread helpers, mostly with null arguments,
 * and compare mask morphology done in place with the same work into a second mask.
 */
#include "platform/worker_pool.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/mask_morphology.h"
#include "tests/support/threads.h"

namespace portiva::platform {
namespace {

using test_support::SettledThreadCount;
using test_support::ThreadsSettledAt;

// The atomic member makes a record impossible to copy or move, so vectors of it are sized once and
// never grow, and the pointers handed to the pool stay valid.
struct JobRecord {
  std::atomic<int> runs{0};
  pthread_t ran_on{};
};

int32_t CountRun(void* argument) {
  auto* record = static_cast<JobRecord*>(argument);
  // Stored before the count goes up, so whoever sees the new count also sees the thread.
  record->ran_on = pthread_self();
  record->runs.fetch_add(1);
  return 0;
}

class PoolTest : public ::testing::TestWithParam<PoolSettings> {};

TEST_P(PoolTest, EachJobRunsOnceOffTheCaller) {
  const int before = SettledThreadCount();
  Pool* pool = nullptr;
  ASSERT_EQ(PoolStart(nullptr, GetParam(), &pool), kPoolOk);
  EXPECT_EQ(pool->worker_count, GetParam().workers);
  EXPECT_EQ(ThreadsSettledAt(before + GetParam().workers), before + GetParam().workers);
  // An empty batch, one smaller than the pool, and two that do not divide evenly among 4 or 2
  // workers.
  for (int count : {0, 1, 9, 33}) {
    std::vector<JobRecord> records(static_cast<size_t>(count));
    std::vector<void*> arguments;
    for (auto& r : records) arguments.push_back(&r);
    const Job job = CountRun;
    // The third argument is the step through the job table: 0 uses the single entry for every
    // argument, 1 gives each argument its own entry.
    PoolRun(pool, &job, 0, arguments.data(), count);
    for (const auto& r : records) {
      EXPECT_EQ(r.runs.load(), 1);
      EXPECT_FALSE(pthread_equal(r.ran_on, pthread_self()));
    }
  }
  PoolStop(pool);
  EXPECT_EQ(ThreadsSettledAt(before), before);
}

INSTANTIATE_TEST_SUITE_P(Flavours, PoolTest,
                         ::testing::Values(PoolSettings{4, Scheduling::kRoundRobinTopPriority},
                                           PoolSettings{2, Scheduling::kDefault}));

TEST(Pool, NullEntryStopsOnlyItsWorker) {
  Pool* pool = nullptr;
  ASSERT_EQ(PoolStart(nullptr, {4, Scheduling::kDefault}, &pool), kPoolOk);
  std::vector<JobRecord> records(12);
  std::vector<void*> arguments;
  std::vector<Job> table;
  for (auto& r : records) {
    arguments.push_back(&r);
    table.push_back(CountRun);
  }
  // The worker that meets the null entry takes no more jobs from this batch. The other three must
  // pick up the rest, and PoolRun must still return.
  table[5] = nullptr;
  PoolRun(pool, table.data(), 1, arguments.data(), 12);
  EXPECT_EQ(records[5].runs.load(), 0);
  int ran = 0;
  for (const auto& r : records) ran += r.runs.load();
  EXPECT_EQ(ran, 11);  // the other workers finish the batch
  PoolStop(pool);
  PoolRun(nullptr, table.data(), 1, arguments.data(), 12);  // a null pool runs nothing
  EXPECT_EQ(records[0].runs.load(), 1);
}

// A pool whose memory runs short hands out what it made; it runs batches on the caller and stops cleanly.
TEST(Pool, ShortMemoryGivesACallerRunPool) {
  const int before = SettledThreadCount();
  alignas(16) static uint8_t buffer[4096];
  // As the size grows, a start can give no pool at all, a pool without workers, or a full one.
  // Each round lays a new memory manager over the same buffer, so every pool made must be stopped
  // before the next round.
  for (uint32_t size = 64; size <= 2048; size += 32) {
    hMemMgr memory = MMemMgrCreate(buffer, size);
    Pool* pool = nullptr;
    const int32_t result = PoolStart(memory, {4, Scheduling::kDefault}, &pool);
    if (result == kPoolOk) {
      PoolStop(pool);
      continue;
    }
    EXPECT_EQ(result, kPoolOutOfMemory);
    if (pool == nullptr) continue;
    EXPECT_EQ(pool->worker_count, 0);
    JobRecord record;
    void* argument = &record;
    const Job job = CountRun;
    PoolRun(pool, &job, 0, &argument, 1);
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_TRUE(pthread_equal(record.ran_on, pthread_self()));
    PoolStop(pool);
    EXPECT_EQ(ThreadsSettledAt(before), before);
  }
}

int32_t SleepBriefly(void* argument) {
  usleep(static_cast<useconds_t>(*static_cast<int*>(argument)));
  return 0;
}

// Counts the processor time of the calling thread alone, in milliseconds; the workers' time and
// time spent asleep do not show.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The caller sleeps while the workers run: waiting out a batch that lasts 300 ms takes it almost no processor time
// (polling the workers took a tenth of it and more).
TEST(Pool, CallerSleepsThroughTheBatch) {
  Pool* pool = nullptr;
  ASSERT_EQ(PoolStart(nullptr, {4, Scheduling::kDefault}, &pool), kPoolOk);
  int micros = 300000;
  // All four jobs share one int, which they only read. Four workers take one each, so the batch
  // lasts about as long as a single sleep.
  std::vector<void*> arguments(4, &micros);
  const Job job = SleepBriefly;
  const double before = ThreadCpuMs();
  PoolRun(pool, &job, 0, arguments.data(), 4);
  EXPECT_LT(ThreadCpuMs() - before, 5.0);
  PoolStop(pool);
}

TEST(Event, SignalsCollapseIntoOne) {
  Event* event = EventCreate(nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(EventWait(event, 0), kPoolOk);  // nothing pending: returns at once
  // The event is a flag, not a counter: after two signals a single wait leaves it at 0.
  EventSignal(event);
  EventSignal(event);
  EXPECT_EQ(EventWait(event, -1), kPoolOk);
  EXPECT_EQ(event->signalled, 0);
  EXPECT_EQ(EventDestroy(nullptr, event), kPoolOk);
  EXPECT_EQ(EventWait(nullptr, -1), kPoolNullArgument);
  EXPECT_EQ(EventSignal(nullptr), kPoolNullArgument);
  EXPECT_EQ(LockAcquire(nullptr), kPoolSystemFailure);
  EXPECT_EQ(ThreadJoin(0), 0);
  EXPECT_EQ(ThreadStart(nullptr, nullptr, Scheduling::kDefault), ThreadId{});
}

// In place and into a second mask give the same bytes; a pool too short for the work mask changes nothing.
TEST(MaskMorphology, InPlaceMatchesSeparateTarget) {
  std::vector<uint8_t> a(8 * 6), b(8 * 6);
  // 251 is prime, so the 48 bytes all differ and a misplaced one shows up.
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>((i * 37) % 251);
  core::MaskView source{a.data(), 8, 7, 6, {1, 1, 3, 3}};
  core::MaskView target{b.data(), 8, 7, 6, {}};
  // The separate target comes first, because the in-place run overwrites the input both share.
  ASSERT_EQ(MorphSquare(nullptr, source, &target, 3, core::Morph::kDilate, core::Reach::kOneShort), MaskStatus::kOk);
  const std::vector<uint8_t> original = a;
  alignas(16) static uint8_t tiny[64];
  EXPECT_EQ(
      MorphSquare(MMemMgrCreate(tiny, sizeof tiny), source, &source, 3, core::Morph::kDilate, core::Reach::kOneShort),
      MaskStatus::kOutOfMemory);
  EXPECT_EQ(a, original);
  ASSERT_EQ(MorphSquare(nullptr, source, &source, 3, core::Morph::kDilate, core::Reach::kOneShort), MaskStatus::kOk);
  // Rows are 8 bytes apart but 7 wide; the eighth byte is padding and is not compared.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(a[y * 8 + x], b[y * 8 + x]);
  }
  // A new view with an empty rectangle: the erosion must leave the target's rectangle as it finds
  // it, empty here and {1, 1, 3, 3} when run in place.
  core::MaskView cross_target{b.data(), 8, 7, 6, {}};
  ASSERT_EQ(ErodeCross(nullptr, source, &cross_target, 1), MaskStatus::kOk);
  EXPECT_EQ(cross_target.rect, (core::Rect{}));
  ASSERT_EQ(ErodeCross(nullptr, source, &source, 1), MaskStatus::kOk);
  EXPECT_EQ(source.rect, (core::Rect{1, 1, 3, 3}));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(a[y * 8 + x], b[y * 8 + x]);
  }
}

}  // namespace
}  // namespace portiva::platform
