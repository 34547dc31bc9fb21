// A parallel loop over indices for the tools: each index runs exactly once, on one of `threads` threads (the calling
// thread is worker 0).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace portiva::tools {

template <class Index, class Body>
void ParallelFor(Index count, int threads, const Body& body) {
  if (count <= 0) return;
  const int workers = static_cast<int>(std::min<int64_t>(std::max(threads, 1), count));
  std::atomic<Index> next{0};
  auto run = [&](int worker) {
    for (Index i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i, worker);
  };
  std::vector<std::thread> pool;
  for (int w = 1; w < workers; ++w) pool.emplace_back(run, w);
  run(0);
  for (auto& thread : pool) thread.join();
}

}  // namespace portiva::tools
