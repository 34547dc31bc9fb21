// The exported memory calls: a null handle is the system heap, any other a BlockPool. Every request, heap or pool,
// may be made to fail on demand (platform/fault_injection.h).
#include "portiva/memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/block_pool.h"
#include "platform/fault_injection.h"

namespace {

using portiva::platform::BlockPool;
using portiva::platform::CountHeapBlock;
using portiva::platform::Fault;
using portiva::platform::FaultNow;

// The handle is the pool's own address, so any non-null value must come from MMemMgrCreate.
BlockPool* PoolOf(hMemMgr mem) { return static_cast<BlockPool*>(mem); }

void* HeapAllocate(uint32_t size) {
  // Asked before malloc, so an injected failure leaves the heap and the block count untouched.
  if (FaultNow(Fault::kAllocation)) return nullptr;
  void* block = std::malloc(size);
  if (block) CountHeapBlock(+1);
  return block;
}

void HeapFree(void* pointer) {
  // free accepts null and does nothing, so null must not lower the count.
  if (pointer) CountHeapBlock(-1);
  std::free(pointer);
}

void* HeapReallocate(void* pointer, uint32_t size) {
  // As with a real realloc failure, the old block stays valid and still belongs to the caller.
  if (FaultNow(Fault::kAllocation)) return nullptr;
  void* block = std::realloc(pointer, size);
  // realloc of null acts as malloc and adds a block; resizing an existing one leaves the count
  // alone.
  if (!pointer && block) CountHeapBlock(+1);
  if (pointer && !block && size == 0) CountHeapBlock(-1);  // realloc to nothing freed it
  return block;
}

void* PoolAllocate(hMemMgr mem, uint32_t size) {
  // Shares the heap's fault, so one event numbering runs across both, but pool blocks do not enter
  // LiveHeapBlocks.
  return FaultNow(Fault::kAllocation) ? nullptr : PoolOf(mem)->Allocate(size);
}

void* PoolReallocate(hMemMgr mem, void* pointer, uint32_t size) {
  return FaultNow(Fault::kAllocation) ? nullptr : PoolOf(mem)->Reallocate(pointer, size);
}

}  // namespace

extern "C" {

hMemMgr MMemMgrCreate(void* buffer, uint32_t size) { return BlockPool::LayOver(buffer, size); }

// Releases nothing: the buffer given to MMemMgrCreate remains the caller's to dispose of.
void MMemMgrDestroy(hMemMgr /*mem*/) {}

// The static calls need a pool: a null handle yields null here instead of falling back to the
// heap.
void* MMemAllocStatic(hMemMgr mem, uint32_t size) { return mem ? PoolAllocate(mem, size) : nullptr; }

void MMemFreeStatic(hMemMgr mem, void* pointer) {
  if (mem) PoolOf(mem)->Free(pointer);
}

void* MMemReallocStatic(hMemMgr mem, void* pointer, uint32_t size) {
  return mem ? PoolReallocate(mem, pointer, size) : nullptr;
}

void* MMemAlloc(hMemMgr mem, uint32_t size) { return mem ? PoolAllocate(mem, size) : HeapAllocate(size); }

// The handle must be the one the block was allocated with, since it alone decides between pool and
// heap.
void MMemFree(hMemMgr mem, void* pointer) {
  if (mem) {
    PoolOf(mem)->Free(pointer);
  } else {
    HeapFree(pointer);
  }
}

void* MMemRealloc(hMemMgr mem, void* pointer, uint32_t size) {
  return mem ? PoolReallocate(mem, pointer, size) : HeapReallocate(pointer, size);
}

void* mcvMemAlloc(hMemMgr mem, uint32_t size) { return MMemAlloc(mem, size); }

void mcvMemFree(hMemMgr mem, void* pointer) { MMemFree(mem, pointer); }

void* MMemCpy(void* destination, const void* source, uint32_t size) { return std::memcpy(destination, source, size); }

// memset uses the low byte of value: 0x101 fills with 1.
void* MMemSet(void* destination, int32_t value, uint32_t size) { return std::memset(destination, value, size); }

void* MMemMove(void* destination, const void* source, uint32_t size) { return std::memmove(destination, source, size); }

int32_t MMemCmp(const void* a, const void* b, uint32_t size) { return std::memcmp(a, b, size); }

// The MHuge calls ignore the handle and use the heap, so their blocks must go back through
// MHugeMemFree or MMemFree with a null handle.
void* MHugeMemAlloc(hMemMgr /*mem*/, uint32_t size) { return HeapAllocate(size); }

void* MHugeMemReAlloc(hMemMgr /*mem*/, void* pointer, uint32_t size) { return HeapReallocate(pointer, size); }

void MHugeMemFree(hMemMgr /*mem*/, void* pointer) { HeapFree(pointer); }

// Heap blocks do not move, so locking is the identity and unlocking has nothing to do.
void* MHugeMemLock(hMemMgr /*mem*/, void* pointer) { return pointer; }

void MHugeMemUnlock(hMemMgr /*mem*/, void* /*pointer*/) {}

}  // extern "C"
