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

std::atomic<QNV_PRINTF> g_nv_QNV_Printf1{nullptr};
std::atomic<QNV_PRINTF_EX> g_nv_QNV_Printf2{nullptr};
std::atomic<void*> g_nv_QNV_Printf_Param{nullptr};
std::atomic<QNV_TIMER> g_nv_QNV_Timer{nullptr};

}  // namespace

namespace portiva::framework {

bool LogEnabled() {
  return g_nv_QNV_Printf1.load(std::memory_order_relaxed) != nullptr ||
         g_nv_QNV_Printf2.load(std::memory_order_relaxed) != nullptr;
}

void LogText(const char* text) {
  if (QNV_PRINTF sink = g_nv_QNV_Printf1.load(std::memory_order_acquire)) {
    sink(text);
    return;
  }
  if (QNV_PRINTF_EX sink = g_nv_QNV_Printf2.load(std::memory_order_acquire)) {
    sink(text, g_nv_QNV_Printf_Param.load(std::memory_order_acquire));
  }
}

uint32_t LowBits(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

void Report(const char* name, int32_t result) {
  if (result != 0) qnvJPrintf("Error: %s=%d!!!\n", name, result);
}

const char* LabelOf(int32_t model) { return (model & QNV_MODEL_VIDEO) ? "Video" : "Image"; }

}  // namespace portiva::framework

extern "C" {

void QNV_SetPrintf(QNV_PRINTF fnPrintf) { g_nv_QNV_Printf1.store(fnPrintf, std::memory_order_release); }

void QNV_SetPrintfEx(QNV_PRINTF_EX fnPrintf, void* pParam) {
  g_nv_QNV_Printf_Param.store(pParam, std::memory_order_release);
  g_nv_QNV_Printf2.store(fnPrintf, std::memory_order_release);
}

void QNV_SetTimer(QNV_TIMER fnTimer) { g_nv_QNV_Timer.store(fnTimer, std::memory_order_release); }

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
  QNV_TIMER timer = g_nv_QNV_Timer.load(std::memory_order_acquire);
  return timer ? timer() : 0;
}

}  // extern "C"
