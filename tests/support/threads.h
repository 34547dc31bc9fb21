// How many threads this process runs, for tests that check no worker outlives its engine or pool.
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

namespace portiva::test_support {

// Threads of this process, as /proc shows them; -1 where the system does not.
inline int CountThreads() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// The kernel reaps a joined thread's task a moment later (under qemu noticeably later), so a count taken right after
// a join may still hold it: this waits up to a second for the count to reach `expected`, and returns the last count.
inline int ThreadsSettledAt(int expected) {
  int count = CountThreads();
  for (int tries = 0; tries < 200 && count != expected; ++tries) {
    usleep(5000);
    count = CountThreads();
  }
  return count;
}

inline void* NoWork(void* /*unused*/) { return nullptr; }

// The count once the kernel has reaped the threads of earlier tests: it has held still for 50 ms (at most 2 s). A
// thread is started and joined first, since ThreadSanitizer's runtime starts a thread of its own with the first one
// a process starts: in a test that runs first (a shuffled or filtered run) it would count among the test's own.
inline int SettledThreadCount() {
  pthread_t first{};
  if (pthread_create(&first, nullptr, NoWork, nullptr) == 0) pthread_join(first, nullptr);
  int count = CountThreads();
  for (int still = 0, tries = 0; still < 5 && tries < 200; ++tries) {
    usleep(10000);
    const int now = CountThreads();
    still = now == count ? still + 1 : 0;
    count = now;
  }
  return count;
}

}  // namespace portiva::test_support
