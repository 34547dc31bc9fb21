// Failure on demand, for the tests that make each allocation and each thread start fail in turn, and lose a wake-up.
// The memory calls, the place that starts threads and the task engine's post ask FaultNow before they act; while
// nothing is injected that costs one relaxed atomic load. Nothing here is exported: a host cannot reach it.
#pragma once

#include <cstdint>

namespace portiva::platform {

// kLostWakeUp: a task engine's signal to its workers that a task is queued goes missing, as glibc before 2.41 can
// lose one (its bug 25847).
enum class Fault : int32_t { kAllocation, kThreadStart, kLostWakeUp };

// From now on counts the events of `fault` (0 is the next one) and makes event `failing` fail; a negative `failing`
// only counts. Events on any thread count, in the order they happen.
void InjectFault(Fault fault, int64_t failing);
// Stops counting and failing `fault`; returns how many of its events were counted since InjectFault.
int64_t StopInjecting(Fault fault);
// Whether the event now beginning must fail; counts it while `fault` is injected.
bool FaultNow(Fault fault);

// Heap blocks the memory calls handed out and have not taken back, counted while allocations are injected: a run
// that starts and ends at the same count left nothing behind on the heap.
int64_t LiveHeapBlocks();
void CountHeapBlock(int32_t change);

}  // namespace portiva::platform
