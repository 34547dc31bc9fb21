// Pages for generated code: mapped writable, then made executable once written. Nothing inside the library uses
// them; hosts may.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "portiva/memory.h"

#if defined(__arm__) && defined(__linux__)
#include <sys/syscall.h>
#endif

static_assert(sizeof(MCODE) == 2 * sizeof(void*), "a pointer and a u32, padded to pointer width");

namespace {

void FlushInstructionCache(void* address, uint32_t length) {
  char* begin = static_cast<char*>(address);
  char* end = begin + length;
#if defined(__arm__) && defined(__linux__)
  // The private cache-flush call of 32-bit ARM Linux.
  constexpr long kArmCacheFlush = 0xF0002;
  syscall(kArmCacheFlush, begin, end, 0);
#else
  __builtin___clear_cache(begin, end);
#endif
}

}  // namespace

extern "C" {

MCODE* MCodeAlloc(uint32_t size) {
  if (size == 0) return nullptr;
  auto* code = static_cast<MCODE*>(std::malloc(sizeof(MCODE)));
  if (code == nullptr) return nullptr;
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    std::free(code);
    return nullptr;
  }
  code->pAddress = pages;
  code->u32Length = size;
  return code;
}

void* MCodeLock(MCODE* code, uint32_t length) {
  if (code == nullptr || code->pAddress == nullptr) return nullptr;
  return mlock(code->pAddress, length) == 0 ? code->pAddress : nullptr;
}

int32_t MCodeUnlock(MCODE* code) {
  if (code == nullptr || code->pAddress == nullptr) return -1;
  // Unlocking and the protection change may be refused (no lock held, a policy against executable pages); as
  // before, only the final sync is reported.
  munlock(code->pAddress, code->u32Length);
  FlushInstructionCache(code->pAddress, code->u32Length);
  mprotect(code->pAddress, code->u32Length, PROT_READ | PROT_EXEC);
  return msync(code->pAddress, code->u32Length, MS_SYNC | MS_INVALIDATE);
}

void MCodeFree(MCODE* code) {
  if (code == nullptr) return;
  if (code->pAddress != nullptr) munmap(code->pAddress, code->u32Length);
  std::free(code);
}

}  // extern "C"
