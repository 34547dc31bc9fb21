/*
 * Memory: the system heap, or pools laid over buffers the caller owns.
 *
 * Every create call of the library takes a memory handle and allocates all it keeps through it. A null handle
 * means the system heap (malloc, free, realloc). Any other handle is a pool made by MMemMgrCreate over one
 * contiguous buffer that the caller owns; the pool hands out pieces of that buffer in 32-byte blocks.
 *
 * Ownership and lifetime:
 * - The caller owns the buffer under a pool. It must outlive every allocation from the pool, and it is freed by the
 *   caller, after the last use of the pool. MMemMgrDestroy changes nothing; allocations still live then are simply
 *   abandoned with the buffer.
 * - A pointer from MMemAlloc, MMemAllocStatic or MMemRealloc is freed through the same handle it came from. Pools
 *   check nothing: freeing a pointer the pool did not hand out, or one already freed, corrupts the pool.
 * - Pools have no lock. A pool serves one thread at a time; work that runs in parallel needs a pool of its own.
 *
 * Alignment: a pool's handle is its buffer start rounded up to a multiple of 4, and its allocations are as aligned
 * as that buffer: 4-byte aligned at least, 16-byte aligned when the buffer is. Pass a 16-aligned buffer (as malloc
 * gives) when the pool will hold records with pointers, doubles or locks.
 *
 * Capacity: a pool over S bytes at a 4-aligned address has floor(((S rounded down to 4) - 16) / 32) blocks; a
 * request of s bytes takes floor((s + 47) / 32) of them (a 16-byte block header and the payload). Allocation and
 * freeing at the unused end of the pool take constant time; nothing ever clears or touches the whole buffer, and a
 * new allocation holds whatever the buffer held.
 *
 * Failure is a null result; no call here reports a code.
 */
#ifndef PORTIVA_MEMORY_H
#define PORTIVA_MEMORY_H

#include <stdint.h>

#include "portiva/export.h"

PORTIVA_BEGIN_DECLS

/* A memory handle: null for the system heap, else a pool made by MMemMgrCreate. */
typedef void* hMemMgr;

/* A pool over size bytes at buffer, or null when buffer is null or holds no room beyond the pool's 16-byte header
 * (at a 4-aligned address, 19 bytes or fewer). The buffer is not cleared. */
PORTIVA_API hMemMgr MMemMgrCreate(void* buffer, uint32_t size);
/* Does nothing: the caller frees the buffer once it no longer uses the pool. */
PORTIVA_API void MMemMgrDestroy(hMemMgr mem);

/* Null handle: malloc(size) (so size 0 is malloc's business). Pool: MMemAllocStatic. */
PORTIVA_API void* MMemAlloc(hMemMgr mem, uint32_t size);
/* Null handle: free(pointer). Pool: MMemFreeStatic. */
PORTIVA_API void MMemFree(hMemMgr mem, void* pointer);
/* Null handle: realloc(pointer, size). Pool: MMemReallocStatic. */
PORTIVA_API void* MMemRealloc(hMemMgr mem, void* pointer, uint32_t size);

/* A piece of the pool, or null for a null handle, size 0, or a request the pool has no room for. */
PORTIVA_API void* MMemAllocStatic(hMemMgr mem, uint32_t size);
/* Gives an allocation back to its pool; a null handle or pointer does nothing. */
PORTIVA_API void MMemFreeStatic(hMemMgr mem, void* pointer);
/* Resizes an allocation of the pool. Unlike realloc, a null handle, a null pointer or size 0 gives null and leaves
 * the allocation as it was. Shrinking keeps the pointer; growing moves the payload to a new allocation (one block
 * larger than a fresh request would be) and frees the old one; when that fails the result is null and the old
 * allocation stays valid. */
PORTIVA_API void* MMemReallocStatic(hMemMgr mem, void* pointer, uint32_t size);

/* The allocation entry points of the task engine: the same as MMemAlloc and MMemFree. */
PORTIVA_API void* mcvMemAlloc(hMemMgr mem, uint32_t size);
PORTIVA_API void mcvMemFree(hMemMgr mem, void* pointer);

/* memcpy, memset (the low byte of value), memmove and memcmp. Each returns what the C library call returns. */
PORTIVA_API void* MMemCpy(void* destination, const void* source, uint32_t size);
PORTIVA_API void* MMemSet(void* destination, int32_t value, uint32_t size);
PORTIVA_API void* MMemMove(void* destination, const void* source, uint32_t size);
PORTIVA_API int32_t MMemCmp(const void* a, const void* b, uint32_t size);

/* Heap-only allocation: the handle is ignored and the system heap always serves. */
PORTIVA_API void* MHugeMemAlloc(hMemMgr mem, uint32_t size);
PORTIVA_API void* MHugeMemReAlloc(hMemMgr mem, void* pointer, uint32_t size);
PORTIVA_API void MHugeMemFree(hMemMgr mem, void* pointer);
/* Returns the pointer unchanged. */
PORTIVA_API void* MHugeMemLock(hMemMgr mem, void* pointer);
/* Does nothing. */
PORTIVA_API void MHugeMemUnlock(hMemMgr mem, void* pointer);

/* Pages for generated code. The record comes from the system heap and owns the mapping until MCodeFree. */
typedef struct __tag_MCODE {
  void* pAddress;     /* the mapped pages, readable and writable until MCodeUnlock */
  uint32_t u32Length; /* the mapped length in bytes */
} MCODE;

/* Maps size bytes of private pages for writing; null for size 0 or when the record or the mapping fails. */
PORTIVA_API MCODE* MCodeAlloc(uint32_t size);
/* Locks length bytes of the pages in memory: their address, or null when the system refuses (it may). */
PORTIVA_API void* MCodeLock(MCODE* code, uint32_t length);
/* Unlocks the pages, flushes the instruction cache over them and makes them readable and executable (which the
 * system may refuse); the result is that of the final msync, 0 on success. */
PORTIVA_API int32_t MCodeUnlock(MCODE* code);
/* Unmaps the pages and frees the record; a null record does nothing. */
PORTIVA_API void MCodeFree(MCODE* code);

PORTIVA_END_DECLS

#endif /* PORTIVA_MEMORY_H */
