// What the framework does with a component handle whose making failed.
#pragma once

#include <cstdint>

#include "framework/engine/log_sink.h"
#include "framework/engine/result_codes.h"

namespace portiva::framework {

// A handle whose making failed half-way is given back, never kept: its slot is left empty and the next call makes it
// again, where a kept one would serve every later image without what it lacked. The failure is logged under `name`.
// True when `made` says the handle was made.
template <class Handle, class Release>
bool KeepIfMade(const char* name, int32_t made, Handle& slot, Release release) {
  if (made == kOk) return true;
  Report(name, made);
  if (slot) release(slot);
  slot = nullptr;
  return false;
}

}  // namespace portiva::framework
