/*
 * Keeps one static slot per fault, shared by all threads, and a count of heap blocks. InjectFault
 * arms a slot; while it is armed, FaultNow numbers the events and compares each number with the
 * chosen one, until StopInjecting disarms the slot and reads how many there were.
 */
#include "platform/fault_injection.h"

#include <atomic>

namespace portiva::platform {
namespace {

struct Injection {
  std::atomic<bool> on{false};
  std::atomic<int64_t> events{0};
  std::atomic<int64_t> failing{-1};
};

// Indexed by the enumerator's value, so the length must follow the number of faults.
Injection injections[3];
std::atomic<int64_t> live_heap_blocks{0};

Injection& Of(Fault fault) { return injections[static_cast<int32_t>(fault)]; }

}  // namespace

void InjectFault(Fault fault, int64_t failing) {
  Injection& injection = Of(fault);
  injection.events.store(0, std::memory_order_relaxed);
  injection.failing.store(failing, std::memory_order_relaxed);
  injection.on.store(true, std::memory_order_release);
}

int64_t StopInjecting(Fault fault) {
  Injection& injection = Of(fault);
  injection.on.store(false, std::memory_order_release);
  return injection.events.load(std::memory_order_relaxed);
}

bool FaultNow(Fault fault) {
  Injection& injection = Of(fault);
  if (!injection.on.load(std::memory_order_relaxed)) return false;
  // fetch_add returns the old count: with failing = 2 the third event fails.
  const int64_t event = injection.events.fetch_add(1, std::memory_order_relaxed);
  return event == injection.failing.load(std::memory_order_relaxed);
}

int64_t LiveHeapBlocks() { return live_heap_blocks.load(std::memory_order_relaxed); }

void CountHeapBlock(int32_t change) {
  if (Of(Fault::kAllocation).on.load(std::memory_order_relaxed)) {
    live_heap_blocks.fetch_add(change, std::memory_order_relaxed);
  }
}

}  // namespace portiva::platform
