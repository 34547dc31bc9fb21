// What the framework's own code needs of the log sink beyond qnvJPrintf.
#pragma once

#include <cstddef>
#include <cstdint>

namespace portiva::framework {

// A formatted line, its NUL included; longer output is cut.
inline constexpr size_t kLogLineBytes = 1024;

// True when a sink is set, so callers can skip work that only feeds the log.
bool LogEnabled();
// Hands a finished line to the sink in force.
void LogText(const char* text);
// The log formats print addresses with %x: their low 32 bits, on either width.
uint32_t LowBits(const void* pointer);
// A failing inner call's line, "Error: name=code!!!"; nothing for a result of 0.
void Report(const char* name, int32_t result);
// The road a mode word names in the log: "Video" with the video bit, else "Image".
const char* LabelOf(int32_t model);

}  // namespace portiva::framework
