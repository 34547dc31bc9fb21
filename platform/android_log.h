// The system log of Android phones, through a layer of our own: built for Android it writes to the system log;
// built for anything else it hands each line to a sink a test or tool may set, and writes nothing without one.
// Lines are formatted into a fixed buffer (longer ones are cut at kMaxLogLine - 1 bytes); nothing is allocated.
#pragma once

#include <cstdint>

namespace portiva::platform {

// The system log's priorities, numbered as Android numbers them.
enum class LogPriority : int32_t { kVerbose = 2, kDebug = 3, kInfo = 4, kWarn = 5, kError = 6, kFatal = 7 };

inline constexpr int32_t kMaxLogLine = 512;

void AndroidLog(LogPriority priority, const char* tag, const char* text);
void AndroidLogFormat(LogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Off Android: where lines go; null (the default) drops them. Ignored on Android. Set it before the threads that
// log start, and leave it in place while they run.
using LogSink = void (*)(LogPriority priority, const char* tag, const char* text);
void SetAndroidLogSink(LogSink sink);

}  // namespace portiva::platform
