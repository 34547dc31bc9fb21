// Collects the framework's log lines for a test, and puts the sink back when it ends.
#pragma once

#include <string>
#include <vector>

#include "portiva/framework.h"

namespace portiva::framework::test {

class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    QNV_SetPrintf(&Collect);
  }
  ~LogCapture() { QNV_SetPrintf(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return Lines(); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Collect(const char* text) { Lines().emplace_back(text); }
};

}  // namespace portiva::framework::test
