/*
 * Collects every line the sink receives into one string and compares it as a whole, so a message
 * logged while no sink is set must leave no trace.
 */
#include "platform/android_log.h"

#include <gtest/gtest.h>

#include <string>

namespace portiva::platform {
namespace {

std::string lines;

void Collect(LogPriority priority, const char* tag, const char* text) {
  lines += std::to_string(static_cast<int>(priority)) + " " + tag + ": " + text + "\n";
}

TEST(AndroidLog, OffTheDeviceLinesReachOnlyTheSink) {
  lines.clear();
  AndroidLog(LogPriority::kInfo, "portiva", "dropped without a sink");
  SetAndroidLogSink(Collect);
  AndroidLog(LogPriority::kInfo, "portiva", "engine ready");
  AndroidLogFormat(LogPriority::kError, "portiva", "code %d, %s", -4, "queue full");
  // Null tag and text must reach the sink as empty strings; Collect appends both and could not
  // take a null pointer.
  AndroidLog(LogPriority::kWarn, nullptr, nullptr);
  // Twice the limit long, of which kMaxLogLine - 1 characters must survive.
  const std::string wide(2 * kMaxLogLine, 'x');
  AndroidLogFormat(LogPriority::kDebug, "t", "%s", wide.c_str());
  SetAndroidLogSink(nullptr);
  AndroidLog(LogPriority::kInfo, "portiva", "dropped again");
  const std::string cut(kMaxLogLine - 1, 'x');
  EXPECT_EQ(lines, "4 portiva: engine ready\n6 portiva: code -4, queue full\n5 : \n3 t: " + cut + "\n");
}

}  // namespace
}  // namespace portiva::platform
