// The process-wide log sink and clock that every framework call writes through.
//
// Worker threads of the skin-mask tasks log too, so the three callbacks are atomics: a host that swaps its sink while
// engines run gets one sink or the other for each line, never a torn pointer.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "framework/engine/log_sink.h"
#include "portiva/framework.h"

namespace {

std::atomic<QNV_PRINTF> g_printf_text{nullptr};
std::atomic<QNV_PRINTF_EX> g_printf_with_value{nullptr};
std::atomic<void*> g_printf_value{nullptr};
std::atomic<QNV_TIMER> g_timer{nullptr};

}  // namespace

namespace portiva::framework {

bool LogEnabled() {
  return g_printf_text.load(std::memory_order_relaxed) != nullptr ||
         g_printf_with_value.load(std::memory_order_relaxed) != nullptr;
}

void LogText(const char* text) {
  if (QNV_PRINTF sink = g_printf_text.load(std::memory_order_acquire)) {
    sink(text);
    return;
  }
  if (QNV_PRINTF_EX sink = g_printf_with_value.load(std::memory_order_acquire)) {
    sink(text, g_printf_value.load(std::memory_order_acquire));
  }
}

uint32_t LowBits(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace portiva::framework

extern "C" {

void QNV_SetPrintf(QNV_PRINTF fnPrintf) { g_printf_text.store(fnPrintf, std::memory_order_release); }

void QNV_SetPrintfEx(QNV_PRINTF_EX fnPrintf, void* pParam) {
  g_printf_value.store(pParam, std::memory_order_release);
  g_printf_with_value.store(fnPrintf, std::memory_order_release);
}

void QNV_SetTimer(QNV_TIMER fnTimer) { g_timer.store(fnTimer, std::memory_order_release); }

void qnvJPrintf(const char* pFormat, ...) {
  // Dozens of lines a face and frame: without a sink nothing is formatted.
  if (!pFormat || !portiva::framework::LogEnabled()) return;
  char line[portiva::framework::kLogLineBytes];
  va_list arguments;
  va_start(arguments, pFormat);
  std::vsnprintf(line, sizeof(line), pFormat, arguments);
  va_end(arguments);
  portiva::framework::LogText(line);
}

uint32_t qnvJGetCurrentTime(void) {
  QNV_TIMER timer = g_timer.load(std::memory_order_acquire);
  return timer ? timer() : 0;
}

}  // extern "C"
