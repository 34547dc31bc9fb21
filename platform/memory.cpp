// The exported memory calls: a null handle is the system heap, any other a BlockPool.
#include "portiva/memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/block_pool.h"

namespace {

using portiva::platform::BlockPool;

BlockPool* PoolOf(hMemMgr mem) { return static_cast<BlockPool*>(mem); }

}  // namespace

extern "C" {

hMemMgr MMemMgrCreate(void* buffer, uint32_t size) { return BlockPool::LayOver(buffer, size); }

void MMemMgrDestroy(hMemMgr /*mem*/) {}

void* MMemAllocStatic(hMemMgr mem, uint32_t size) { return mem ? PoolOf(mem)->Allocate(size) : nullptr; }

void MMemFreeStatic(hMemMgr mem, void* pointer) {
  if (mem) PoolOf(mem)->Free(pointer);
}

void* MMemReallocStatic(hMemMgr mem, void* pointer, uint32_t size) {
  return mem ? PoolOf(mem)->Reallocate(pointer, size) : nullptr;
}

void* MMemAlloc(hMemMgr mem, uint32_t size) { return mem ? PoolOf(mem)->Allocate(size) : std::malloc(size); }

void MMemFree(hMemMgr mem, void* pointer) {
  if (mem) {
    PoolOf(mem)->Free(pointer);
  } else {
    std::free(pointer);
  }
}

void* MMemRealloc(hMemMgr mem, void* pointer, uint32_t size) {
  return mem ? PoolOf(mem)->Reallocate(pointer, size) : std::realloc(pointer, size);
}

void* mcvMemAlloc(hMemMgr mem, uint32_t size) { return MMemAlloc(mem, size); }

void mcvMemFree(hMemMgr mem, void* pointer) { MMemFree(mem, pointer); }

void* MMemCpy(void* destination, const void* source, uint32_t size) { return std::memcpy(destination, source, size); }

void* MMemSet(void* destination, int32_t value, uint32_t size) { return std::memset(destination, value, size); }

void* MMemMove(void* destination, const void* source, uint32_t size) { return std::memmove(destination, source, size); }

int32_t MMemCmp(const void* a, const void* b, uint32_t size) { return std::memcmp(a, b, size); }

void* MHugeMemAlloc(hMemMgr /*mem*/, uint32_t size) { return std::malloc(size); }

void* MHugeMemReAlloc(hMemMgr /*mem*/, void* pointer, uint32_t size) { return std::realloc(pointer, size); }

void MHugeMemFree(hMemMgr /*mem*/, void* pointer) { std::free(pointer); }

void* MHugeMemLock(hMemMgr /*mem*/, void* pointer) { return pointer; }

void MHugeMemUnlock(hMemMgr /*mem*/, void* /*pointer*/) {}

}  // extern "C"
