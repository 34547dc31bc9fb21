// A parallel loop over indices for the trainer: each index runs exactly once, on one of `threads` threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace portiva::train {

template <class Body>
void ParallelFor(int64_t count, int threads, const Body& body) {
  if (count <= 0) return;
  const int workers = static_cast<int>(std::min<int64_t>(std::max(threads, 1), count));
  std::atomic<int64_t> next{0};
  auto run = [&](int worker) {
    for (int64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i, worker);
  };
  std::vector<std::thread> pool;
  for (int w = 1; w < workers; ++w) pool.emplace_back(run, w);
  run(0);
  for (auto& thread : pool) thread.join();
}

}  // namespace portiva::train
