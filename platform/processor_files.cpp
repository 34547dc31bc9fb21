/*
 * Holds a constant table of four functions that ask sysconf for processor counts and read or write
 * one character of a processor's sysfs online file. An atomic pointer names the table in use and
 * starts at the system one. Only the address of a replacement is kept, so that table must outlive
 * its use.
 */
#include "platform/processor_files.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace portiva::platform {
namespace {

int32_t ConfiguredCount() { return static_cast<int32_t>(sysconf(_SC_NPROCESSORS_CONF)); }
int32_t OnlineCount() { return static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)); }

std::FILE* OpenOnlineFile(int32_t cpu, const char* mode) {
  char path[64];
  std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/online", static_cast<int>(cpu));
  return std::fopen(path, mode);
}

bool ReadOnline(int32_t cpu, char* first_byte) {
  std::FILE* file = OpenOnlineFile(cpu, "rt");
  if (file == nullptr) return false;
  const int byte = std::fgetc(file);
  std::fclose(file);
  // An empty file counts as a failed read, and `first_byte` is then left untouched.
  if (byte == EOF) return false;
  *first_byte = static_cast<char>(byte);
  return true;
}

bool WriteOnline(int32_t cpu, char state) {
  std::FILE* file = OpenOnlineFile(cpu, "wt");
  if (file == nullptr) return false;
  const bool written = std::fputc(state, file) != EOF;
  // The write reaches the kernel only when the buffer is flushed.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

constexpr ProcessorFiles kSystem = {ConfiguredCount, OnlineCount, ReadOnline, WriteOnline};

std::atomic<const ProcessorFiles*> current{&kSystem};

}  // namespace

const ProcessorFiles& SystemProcessorFiles() { return kSystem; }

const ProcessorFiles& CurrentProcessorFiles() { return *current.load(std::memory_order_acquire); }

void UseProcessorFiles(const ProcessorFiles* files) {
  // The release store pairs with the acquire load, so a table filled before this call is seen
  // complete.
  current.store(files != nullptr ? files : &kSystem, std::memory_order_release);
}

}  // namespace portiva::platform
