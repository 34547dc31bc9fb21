/*
 * Passes each log line to one output chosen at build time, with formatted lines going through the
 * plain writer.
 */
#include "platform/android_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

namespace portiva::platform {
namespace {

std::atomic<LogSink> sink{nullptr};

}  // namespace

void AndroidLog(LogPriority priority, const char* tag, const char* text) {
  if (tag == nullptr) tag = "";
  if (text == nullptr) text = "";
#if defined(__ANDROID__)
  __android_log_write(static_cast<int>(priority), tag, text);
#else
  // Loaded once, so the pointer tested is the pointer called even if the sink changes meanwhile.
  if (LogSink to = sink.load(std::memory_order_acquire)) to(priority, tag, text);
#endif
}

void AndroidLogFormat(LogPriority priority, const char* tag, const char* format, ...) {
  if (format == nullptr) return;
  char line[kMaxLogLine];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  // Negative means formatting failed; a cut line reports its full length and is still written.
  if (length < 0) return;
  AndroidLog(priority, tag, line);
}

void SetAndroidLogSink(LogSink to) { sink.store(to, std::memory_order_release); }

}  // namespace portiva::platform
