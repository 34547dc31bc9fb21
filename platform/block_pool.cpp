#include "platform/block_pool.h"

#include <cstddef>
#include <cstring>

namespace portiva::platform {

static_assert(sizeof(uint32_t) * 4 == BlockPool::kHeaderBytes, "block headers are four u32 as well");

BlockPool* BlockPool::LayOver(void* buffer, uint32_t size) {
  if (buffer == nullptr) return nullptr;
  // Address arithmetic at pointer width: a buffer may lie anywhere in a 64-bit address space.
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t handle = (start + 3) & ~uintptr_t{3};
  const uintptr_t end = start + size;
  if (end < handle + kHeaderBytes + 4) return nullptr;  // the usable bytes beyond the header, rounded to 4, are 0
  const uintptr_t usable = ((end - handle) & ~uintptr_t{3}) - kHeaderBytes;
  auto* pool = reinterpret_cast<BlockPool*>(handle);
  pool->tail_block_ = 0;
  pool->tail_count_ = static_cast<uint32_t>(usable / kBlockBytes);
  pool->first_free_ = {0, 0};
  return pool;
}

BlockPool::BlockHeader& BlockPool::Block(uint32_t index) {
  auto* blocks = reinterpret_cast<uint8_t*>(this) + kHeaderBytes;
  return *static_cast<BlockHeader*>(static_cast<void*>(blocks + static_cast<size_t>(index) * kBlockBytes));
}

void* BlockPool::Allocate(uint32_t size) {
  const uint32_t blocks = BlocksFor(size);
  if (size == 0 || blocks == 0) return nullptr;
  // The tail serves whenever it is long enough, even when a free run would fit exactly: that keeps allocation in
  // stack order at constant time.
  if (tail_count_ >= blocks) {
    const uint32_t first = tail_block_;
    Block(first) = {first, blocks, {0, 0}};
    tail_block_ += blocks;
    tail_count_ -= blocks;
    return PayloadOf(first);
  }
  return TakeFromList(blocks);
}

// First fit from the highest run down; a longer run gives its lower part back in its own place in the list.
void* BlockPool::TakeFromList(uint32_t blocks) {
  RunLink* link = &first_free_;
  while (link->count != 0) {
    BlockHeader& run = Block(link->block);
    if (run.block_count >= blocks) {
      const uint32_t first = run.first_block;
      if (run.block_count == blocks) {
        *link = run.next;
      } else {
        const uint32_t rest = first + blocks;
        Block(rest) = {rest, run.block_count - blocks, run.next};
        *link = {rest, run.block_count - blocks};
      }
      run = {first, blocks, {0, 0}};
      return PayloadOf(first);
    }
    link = &run.next;
  }
  return nullptr;
}

void BlockPool::Free(void* pointer) {
  if (pointer == nullptr) return;
  const BlockHeader& header = HeaderOf(pointer);
  ReleaseRun(header.first_block, header.block_count);
}

// Gives the blocks [first, first + count) back, merged with the tail or with the free runs they touch, so that no
// two runs touch and no run touches the tail. Headers swallowed by a run below them are zeroed.
void BlockPool::ReleaseRun(uint32_t first, uint32_t count) {
  BlockHeader& freed = Block(first);
  if (first + count == tail_block_) {
    tail_block_ = first;
    tail_count_ += count;
    freed = {0, 0, {0, 0}};
    // The list runs from high to low, so only its first run can end where the tail now begins.
    if (first > 0 && first_free_.count != 0 && first_free_.block + first_free_.count == first) {
      BlockHeader& below = Block(first_free_.block);
      tail_block_ = below.first_block;
      tail_count_ += below.block_count;
      first_free_ = below.next;
      below = {0, 0, {0, 0}};
    }
    return;
  }
  // Walk down to the place that keeps the order: `above` is the run just above the freed blocks (null at the
  // head), `above_link` the link that names it, and `link` names the run just below (count 0 at the end).
  RunLink* above_link = nullptr;
  BlockHeader* above = nullptr;
  RunLink* link = &first_free_;
  while (link->count != 0 && link->block > first) {
    above_link = link;
    above = &Block(link->block);
    link = &above->next;
  }
  BlockHeader* below = link->count != 0 ? &Block(link->block) : nullptr;
  const bool joins_below = below != nullptr && below->first_block + below->block_count == first;
  const bool joins_above = above != nullptr && first + count == above->first_block;
  if (joins_below && joins_above) {
    below->block_count += count + above->block_count;
    *above_link = {below->first_block, below->block_count};
    *above = {0, 0, {0, 0}};
    freed = {0, 0, {0, 0}};
  } else if (joins_below) {
    below->block_count += count;
    link->count = below->block_count;
    freed = {0, 0, {0, 0}};
  } else if (joins_above) {
    freed = {first, count + above->block_count, above->next};
    *above_link = {first, freed.block_count};
    *above = {0, 0, {0, 0}};
  } else {
    freed = {first, count, *link};
    *link = {first, count};
  }
}

void* BlockPool::Reallocate(void* pointer, uint32_t size) {
  if (pointer == nullptr || size == 0) return nullptr;
  // Without this test a request near 4 GiB would wrap to a few blocks and shrink the allocation under the caller.
  const uint32_t blocks = BlocksFor(size);
  if (blocks == 0) return nullptr;
  BlockHeader& header = HeaderOf(pointer);
  const uint32_t held = header.block_count;
  if (blocks == held) return pointer;
  if (blocks < held) {
    header.block_count = blocks;
    ReleaseRun(header.first_block + blocks, held - blocks);
    return pointer;
  }
  // Growing asks for whole blocks' worth of bytes, which with the header rounds up to one block more.
  void* grown = Allocate(blocks * kBlockBytes);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, pointer, static_cast<size_t>(held) * kBlockBytes - kHeaderBytes);
  Free(pointer);
  return grown;
}

}  // namespace portiva::platform
