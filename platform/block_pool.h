// BlockPool: the allocator behind a non-null memory handle, laid over a buffer its caller owns.
//
// The handle is the pool's 16-byte header; 32-byte blocks follow it, block i starting 16 + 32 i bytes after the
// handle. Every allocation and every free run starts with a 16-byte block header, and the caller's pointer is that
// header plus 16. Free runs form a list threaded through their headers, highest run first; the tail is the run of
// unused blocks that reaches the last block. Hosts and stored pool sizes count on this layout, so it is the same on
// 32 and 64 bits: every field is a u32 block index or count, never an address.
#pragma once

#include <cstdint>

namespace portiva::platform {

class BlockPool {
 public:
  static constexpr uint32_t kHeaderBytes = 16;
  static constexpr uint32_t kBlockBytes = 32;

  // The pool over `size` bytes at `buffer`, or null when there is no room beyond the header. The buffer is not
  // touched beyond the header.
  static BlockPool* LayOver(void* buffer, uint32_t size);

  // Blocks a request of `size` bytes takes, header included; 0 when the count would not fit 32 bits.
  static constexpr uint32_t BlocksFor(uint32_t size) {
    return size > UINT32_MAX - (kHeaderBytes + kBlockBytes - 1) ? 0
                                                                : (size + kHeaderBytes + kBlockBytes - 1) / kBlockBytes;
  }

  void* Allocate(uint32_t size);
  void Free(void* pointer);
  void* Reallocate(void* pointer, uint32_t size);

  uint32_t block_count() const { return tail_block_ + tail_count_; }
  uint32_t tail_block() const { return tail_block_; }
  uint32_t tail_count() const { return tail_count_; }
  // The block count of the free list's first run; 0 when the list is empty.
  uint32_t first_free_count() const { return first_free_.count; }

 private:
  // The link to a free run: its first block and its block count; a count of 0 ends the list.
  struct RunLink {
    uint32_t block;
    uint32_t count;
  };
  struct BlockHeader {
    uint32_t first_block;
    uint32_t block_count;
    RunLink next;  // the next free run; 0, 0 in an allocation
  };

  BlockHeader& Block(uint32_t index);
  void* PayloadOf(uint32_t index) { return reinterpret_cast<uint8_t*>(&Block(index)) + kHeaderBytes; }
  // Headers lie at 4-aligned addresses (the handle's); the casts go through void* for that reason.
  static BlockHeader& HeaderOf(void* pointer) {
    return *static_cast<BlockHeader*>(static_cast<void*>(static_cast<uint8_t*>(pointer) - kHeaderBytes));
  }
  void* TakeFromList(uint32_t blocks);
  void ReleaseRun(uint32_t first, uint32_t count);

  uint32_t tail_block_;
  uint32_t tail_count_;
  RunLink first_free_;
};

static_assert(sizeof(BlockPool) == BlockPool::kHeaderBytes, "the pool header is four u32 on every target");

}  // namespace portiva::platform
