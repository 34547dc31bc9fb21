// Eight bands: seven posted to the handle's task engine and awaited in posting order, the last run by the calling
// thread meanwhile.
//
// The band count is fixed at eight whatever the number of workers: every band truncates its own start, so the
// count decides the bytes. A band the engine refuses (no engine, or a full queue) runs on the calling thread, so
// the picture never depends on whether the engine could be made.
#pragma once

#include <cstdint>

#include "portiva/parallel.h"

namespace portiva::reshape {

inline constexpr int32_t kBandCount = 8;
inline constexpr int32_t kMaxBands = 16;

using BandTask = int32_t (*)(void*);

// Runs task(records[i]) for i in [0, count), spread over the engine and the calling thread, which runs the last
// record itself rather than wait idle. `result_of` reads a record's result after the wait; the answer is the result
// of the highest-numbered record that reported nonzero, else 0.
template <class Record, class ResultOf>
int32_t RunBands(mcvParallelEngine engine, BandTask task, Record* records, int32_t count, ResultOf result_of) {
  int32_t ids[kMaxBands];
  for (int32_t i = 0; i < count; ++i) {
    ids[i] = engine != nullptr && i != count - 1 ? mcvAddTask(engine, task, &records[i]) : -1;
    if (ids[i] < 0) task(&records[i]);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (ids[i] >= 0) mcvWaitTask(engine, ids[i]);
  }
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (result_of(records[i]) != 0) result = result_of(records[i]);
  }
  return result;
}

}  // namespace portiva::reshape
