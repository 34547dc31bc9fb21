// The processors the task engine sees: their counts, and the hot-plug file that says whether each is online.
// Every call goes through one replaceable table, so tests can play a machine without touching the real files.
#pragma once

#include <cstdint>

namespace portiva::platform {

struct ProcessorFiles {
  int32_t (*configured_count)();  // may be -1 or 0 when the system cannot tell
  int32_t (*online_count)();
  // The first byte of processor `cpu`'s online file; false when the file cannot be opened or read.
  bool (*read_online)(int32_t cpu, char* first_byte);
  // Writes the one character `state` to that file; false when it cannot be opened or written.
  bool (*write_online)(int32_t cpu, char state);
};

// sysconf and /sys/devices/system/cpu/cpu<N>/online.
const ProcessorFiles& SystemProcessorFiles();

// The table in use: the system's, unless a test put its own in place. Pass null to go back to the system's.
const ProcessorFiles& CurrentProcessorFiles();
void UseProcessorFiles(const ProcessorFiles* files);

}  // namespace portiva::platform
