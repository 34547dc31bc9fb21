// The pool's layout is part of its contract (hosts size buffers by it), so these tests read the headers directly:
// the pool header at the handle, block i at handle + 16 + 32 i, each header four u32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "portiva/memory.h"

namespace {

// One layout with two uses. In a block header, first and count describe the run itself, and
// next_first and next_count the following free run. In the pool header, first and count describe
// the tail, and the next pair is the head of the free list.
struct Header {
  uint32_t first;
  uint32_t count;
  uint32_t next_first;
  uint32_t next_count;
};

const Header& PoolHeader(hMemMgr pool) { return *static_cast<const Header*>(pool); }
const Header& BlockAt(hMemMgr pool, uint32_t i) {
  const void* block = static_cast<const uint8_t*>(pool) + 16 + 32 * static_cast<size_t>(i);
  return *static_cast<const Header*>(block);
}
// Inverse of BlockAt for payload pointers. The payload of block i starts 16 bytes after its
// header, at 16 + 32 i + 16 = 32 (i + 1), so offset 32 gives block 0 and offset 64 block 1. The
// pointer must come from this pool.
uint32_t BlockIndex(hMemMgr pool, const void* p) {
  return static_cast<uint32_t>((static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(pool)) / 32 - 1);
}
// The tail is the stretch at the end of the pool that has not been handed out; it is not part of
// the free list.
uint32_t TailBlock(hMemMgr pool) { return PoolHeader(pool).first; }
uint32_t TailCount(hMemMgr pool) { return PoolHeader(pool).count; }

struct FreeRun {
  uint32_t first;
  uint32_t count;
  bool operator==(const FreeRun&) const = default;
};

// The free list, head first, checked against its own headers.
std::vector<FreeRun> FreeRuns(hMemMgr pool) {
  std::vector<FreeRun> runs;
  uint32_t first = PoolHeader(pool).next_first;
  uint32_t count = PoolHeader(pool).next_count;
  // A count of zero ends the list. The index cannot serve as the end mark, since block 0 is a
  // valid run.
  while (count != 0) {
    const Header& h = BlockAt(pool, first);
    // Each link repeats the start and length of the run it leads to, so both copies must agree.
    EXPECT_EQ(h.first, first);
    EXPECT_EQ(h.count, count);
    runs.push_back({first, count});
    first = h.next_first;
    count = h.next_count;
  }
  return runs;
}

// Buffers at a known alignment, so the handle's place is predictable.
struct Buffer {
  // Rounding up to 32 uses at most 31 of the 64 spare bytes, which leaves room for a small offset.
  explicit Buffer(size_t size, size_t offset = 0)
      : storage(size + 64),
        data(reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t{31}) + offset) {
  }
  // Declared before data because data is computed from it, and members are initialised in
  // declaration order. A copied Buffer would still point into the storage of the first.
  std::vector<uint8_t> storage;
  uint8_t* data;
};

TEST(MemoryPool, CapacityFollowsTheBufferSize) {
  EXPECT_EQ(MMemMgrCreate(nullptr, 1000), nullptr);
  Buffer buffer(1 << 20);
  EXPECT_EQ(MMemMgrCreate(buffer.data, 19), nullptr);
  struct Case {
    uint32_t size;
    uint32_t blocks;
  };
  // The block count is (size - 16) / 32 rounded down: 48 gives 1, 1000 gives 30 and 1 << 20 gives
  // 32767. At 20 bytes the pool exists but has no block to serve.
  for (const Case c : {Case{20, 0}, Case{48, 1}, Case{1000, 30}, Case{1 << 20, 32767}}) {
    hMemMgr pool = MMemMgrCreate(buffer.data, c.size);
    ASSERT_EQ(pool, buffer.data) << c.size;
    EXPECT_EQ(TailBlock(pool), 0u);
    EXPECT_EQ(TailCount(pool), c.blocks) << c.size;
    EXPECT_EQ(FreeRuns(pool).size(), 0u);
  }
  // One byte past a 32-byte boundary, the handle moves up 3 bytes to the next multiple of four.
  // Those 3 bytes count against the size: 23 leaves the minimum of 20, while 22 leaves 19 and
  // fails.
  Buffer shifted(64, 1);
  EXPECT_EQ(MMemMgrCreate(shifted.data, 64), shifted.data + 3);
  // Too small once the alignment gap is paid.
  EXPECT_EQ(MMemMgrCreate(shifted.data, 22), nullptr);
  EXPECT_NE(MMemMgrCreate(shifted.data, 23), nullptr);
  EXPECT_EQ(MMemAlloc(MMemMgrCreate(buffer.data, 20), 1), nullptr);
}

TEST(MemoryPool, LaysOverACaptureBufferWithoutTouchingIt) {
  constexpr uint32_t kCaptureBytes = 178257920;
  void* buffer = std::malloc(kCaptureBytes);
  ASSERT_NE(buffer, nullptr);
  hMemMgr pool = MMemMgrCreate(buffer, kCaptureBytes);
  EXPECT_EQ(TailCount(pool), 5570559u);
  // Payload plus the 16-byte header fills exactly 5570558 blocks and leaves one. The 16-byte
  // request takes that one, so the next has nowhere to go.
  void* last = MMemAlloc(pool, 5570558u * 32 - 16);
  EXPECT_NE(last, nullptr);
  EXPECT_NE(MMemAlloc(pool, 16), nullptr);
  EXPECT_EQ(MMemAlloc(pool, 1), nullptr);
  std::free(buffer);
}

TEST(MemoryPool, RequestsTakeHeaderAndPayloadInWholeBlocks) {
  Buffer buffer(1000);
  hMemMgr pool = MMemMgrCreate(buffer.data, 1000);
  EXPECT_EQ(MMemAlloc(pool, 0), nullptr);
  // The smallest size for which adding the 16-byte header and 31 for rounding up passes 32 bits:
  // the sum would wrap to 0 and look like a tiny request.
  EXPECT_EQ(MMemAllocStatic(pool, UINT32_MAX - 46), nullptr);
  EXPECT_EQ(MMemAllocStatic(nullptr, 16), nullptr);
  // A request takes (size + 16) / 32 blocks, rounded up: 16 needs 1, 17 and 48 need 2, 49 needs 3.
  // Together that is 8 of the 30, so the tail starts at block 8 with 22 left.
  void* a = MMemAlloc(pool, 16);
  void* b = MMemAlloc(pool, 17);
  void* c = MMemAlloc(pool, 48);
  void* d = MMemAlloc(pool, 49);
  EXPECT_EQ(a, buffer.data + 32);
  EXPECT_EQ(BlockAt(pool, 0).count, 1u);
  EXPECT_EQ(BlockIndex(pool, b), 1u);
  EXPECT_EQ(BlockAt(pool, 1).count, 2u);
  EXPECT_EQ(BlockIndex(pool, c), 3u);
  EXPECT_EQ(BlockIndex(pool, d), 5u);
  EXPECT_EQ(BlockAt(pool, 5).count, 3u);
  EXPECT_EQ(TailBlock(pool), 8u);
  EXPECT_EQ(TailCount(pool), 22u);
  // The heap path hands 0 to malloc, whatever malloc makes of it.
  MMemFree(nullptr, MMemAlloc(nullptr, 0));
}

TEST(MemoryPool, FreeRunsAreServedHighestFirstAndTheTailBeforeThem) {
  Buffer buffer(16 + 5 * 32);
  hMemMgr pool = MMemMgrCreate(buffer.data, 16 + 5 * 32);
  void* p[5];
  // Takes all five blocks, so the tail is empty and later requests can be met only from freed
  // runs.
  for (void*& q : p) q = MMemAlloc(pool, 1);
  EXPECT_EQ(MMemAlloc(pool, 1), nullptr);
  MMemFree(pool, p[1]);
  MMemFree(pool, p[3]);
  EXPECT_EQ(FreeRuns(pool), (std::vector<FreeRun>{{3, 1}, {1, 1}}));
  EXPECT_EQ(MMemAlloc(pool, 1), p[3]);
  EXPECT_EQ(MMemAlloc(pool, 1), p[1]);

  Buffer wide(1000);
  pool = MMemMgrCreate(wide.data, 1000);
  void* first = MMemAlloc(pool, 1);
  MMemAlloc(pool, 1);
  MMemFree(pool, first);
  EXPECT_EQ(BlockIndex(pool, MMemAlloc(pool, 1)), 2u) << "the tail serves even where a run fits exactly";
}

// Block 0 is a, blocks 1 and 2 are b, block 3 is c. Freeing c moves the tail down to 3, where it
// meets the free run 1 to 2 and takes that in as well, giving 29 blocks from block 1.
TEST(MemoryPool, FreeingAtTheTailTakesTheRunBelowIntoIt) {
  Buffer buffer(1000);
  hMemMgr pool = MMemMgrCreate(buffer.data, 1000);
  void* a = MMemAlloc(pool, 1);
  void* b = MMemAlloc(pool, 40);
  void* c = MMemAlloc(pool, 1);
  MMemFree(pool, b);
  EXPECT_EQ(FreeRuns(pool), (std::vector<FreeRun>{{1, 2}}));
  MMemFree(pool, c);
  EXPECT_EQ(TailBlock(pool), 1u);
  EXPECT_EQ(TailCount(pool), 29u);
  EXPECT_TRUE(FreeRuns(pool).empty());
  EXPECT_EQ(BlockAt(pool, 1).count, 0u) << "an absorbed header is zeroed";
  MMemFree(pool, a);
  EXPECT_EQ(TailBlock(pool), 0u);
  EXPECT_EQ(TailCount(pool), 30u);
}

TEST(MemoryPool, NeighboursFreedInAnyOrderBecomeOneRun) {
  // All six orders, so a freed run meets a free neighbour below it, above it, on both sides or not
  // at all.
  const int orders[][3] = {{0, 2, 1}, {0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}};
  for (const auto& order : orders) {
    Buffer buffer(1000);
    hMemMgr pool = MMemMgrCreate(buffer.data, 1000);
    MMemAlloc(pool, 1);  // keeps the run off block 0
    // These take 1, 2 and 3 blocks, which makes the single run of six starting at block 1.
    void* p[3] = {MMemAlloc(pool, 1), MMemAlloc(pool, 20), MMemAlloc(pool, 60)};
    MMemAlloc(pool, 1);  // keeps the run off the tail
    for (int i : order) MMemFree(pool, p[i]);
    EXPECT_EQ(FreeRuns(pool), (std::vector<FreeRun>{{1, 6}})) << order[0] << order[1] << order[2];
  }
}

TEST(MemoryPool, ReallocationShrinksInPlaceAndGrowsByMoving) {
  Buffer buffer(1000);
  hMemMgr pool = MMemMgrCreate(buffer.data, 1000);
  auto* p = static_cast<uint8_t*>(MMemAlloc(pool, 10));
  // Ten bytes were asked for, but one block carries 16 bytes of payload, so all 16 can be written.
  // That is also why the reallocation to 16 returns the same pointer.
  for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(MMemReallocStatic(pool, p, 0), nullptr);
  EXPECT_EQ(MMemReallocStatic(pool, nullptr, 10), nullptr);
  EXPECT_EQ(MMemReallocStatic(nullptr, p, 10), nullptr);
  EXPECT_EQ(MMemRealloc(pool, p, 16), p);
  MMemAlloc(pool, 1);  // block 1: the grown copy cannot stay in place
  auto* grown = static_cast<uint8_t*>(MMemRealloc(pool, p, 100));
  ASSERT_NE(grown, nullptr);
  ASSERT_NE(grown, p);
  // Growing to 100 bytes yields five blocks here, whereas MMemAlloc takes four for the same size
  // in the next test.
  EXPECT_EQ(BlockAt(pool, BlockIndex(pool, grown)).count, 5u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i + 1);
  EXPECT_EQ(FreeRuns(pool), (std::vector<FreeRun>{{0, 1}}));
  EXPECT_EQ(MMemRealloc(pool, grown, 20), grown);
  EXPECT_EQ(BlockAt(pool, BlockIndex(pool, grown)).count, 2u);
  // The copy sat in blocks 2 to 6. Cut to two blocks it keeps 2 and 3, and the rest borders the
  // tail, so it goes there instead of onto the free list.
  EXPECT_EQ(TailBlock(pool), 4u) << "the three blocks given up return to the tail";
}

TEST(MemoryPool, AHugeReallocationFailsAndKeepsTheAllocation) {
  Buffer buffer(1000);
  hMemMgr pool = MMemMgrCreate(buffer.data, 1000);
  void* p = MMemAlloc(pool, 100);
  // With header and rounding added, the first two sizes pass 32 bits; 4096 is simply more than the
  // pool holds.
  for (uint32_t size : {UINT32_MAX, UINT32_MAX - 46, 4096u}) {
    EXPECT_EQ(MMemReallocStatic(pool, p, size), nullptr) << size;
    EXPECT_EQ(BlockAt(pool, 0).count, 4u) << size;
  }
}

// Any mix of allocations, reallocations and frees keeps every block in exactly one place, keeps the payloads, and
// gives the whole pool back once everything is freed.
TEST(MemoryPool, RandomUseKeepsTheInvariantsAndReturnsEveryBlock) {
  constexpr uint32_t kBytes = 1 << 20;
  Buffer buffer(kBytes);
  hMemMgr pool = MMemMgrCreate(buffer.data, kBytes);
  std::mt19937 random(7);
  // size counts the bytes known to hold tag, which may be fewer than the allocation has after it
  // has grown.
  struct Live {
    uint8_t* p;
    uint32_t size;
    uint8_t tag;
  };
  std::vector<Live> live;
  // A failed ASSERT leaves only this lambda, so the main loop must look at HasFatalFailure after
  // calling it.
  auto check = [&] {
    uint32_t used = 0;
    for (const Live& a : live) {
      const Header& h = BlockAt(pool, BlockIndex(pool, a.p));
      ASSERT_EQ(h.first, BlockIndex(pool, a.p));
      ASSERT_GE(h.count * 32 - 16, a.size);
      used += h.count;
      for (uint32_t i = 0; i < a.size; i += 7) {
        ASSERT_EQ(a.p[i], a.tag);
      }
    }
    const std::vector<FreeRun> runs = FreeRuns(pool);
    uint32_t free_blocks = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      free_blocks += runs[i].count;
      // A run that touches the tail must already have been taken into it.
      ASSERT_NE(runs[i].first + runs[i].count, TailBlock(pool));
      if (i > 0) {
        // Strictly below: the list runs from high to low, and two runs that touch should have
        // become one.
        ASSERT_LT(runs[i].first + runs[i].count, runs[i - 1].first);
      }
    }
    // Used, free and tail blocks must add up to the whole pool, so none is lost or counted twice.
    ASSERT_EQ(used + free_blocks + TailCount(pool), 32767u);
    ASSERT_EQ(TailBlock(pool) + TailCount(pool), 32767u);
  };
  for (int step = 0; step < 4000; ++step) {
    const uint32_t choice = random() % 10;
    if (choice < 5 || live.empty()) {
      const uint32_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
      auto* p = static_cast<uint8_t*>(MMemAlloc(pool, size));
      if (p == nullptr) continue;
      const auto tag = static_cast<uint8_t>(random());
      std::memset(p, tag, size);
      live.push_back({p, size, tag});
    } else if (choice < 8) {
      const size_t i = random() % live.size();
      MMemFree(pool, live[i].p);
      live.erase(live.begin() + static_cast<ptrdiff_t>(i));
    } else {
      Live& a = live[random() % live.size()];
      const uint32_t size = 1 + random() % 2000;
      auto* p = static_cast<uint8_t*>(MMemRealloc(pool, a.p, size));
      // A failed reallocation keeps the old allocation valid, so the entry stays in the list
      // unchanged.
      if (p == nullptr) continue;
      a.p = p;
      // Only the bytes common to the old and new size are known to hold the tag; bytes gained by
      // growing were never written.
      a.size = std::min(a.size, size);
    }
    check();
    if (HasFatalFailure()) return;
  }
  std::shuffle(live.begin(), live.end(), random);
  for (const Live& a : live) MMemFree(pool, a.p);
  live.clear();
  check();
  // All 32767 blocks less one header: 32767 * 32 - 16 = 1048528. It succeeds only if the tail
  // covers the whole pool again.
  EXPECT_NE(MMemAlloc(pool, 1048528), nullptr);
}

TEST(MemoryPool, HeapCallsForwardToTheSystemLibrary) {
  auto* p = static_cast<uint8_t*>(MHugeMemAlloc(nullptr, 8));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MHugeMemLock(nullptr, p), p);
  MHugeMemUnlock(nullptr, p);
  // As with memset, only the low byte of the value counts.
  EXPECT_EQ(MMemSet(p, 0x1AB, 8), p);
  EXPECT_EQ(p[7], 0xAB);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(MMemCpy(p, bytes, 8), p);
  EXPECT_EQ(MMemCmp(p, bytes, 8), 0);
  // Source and destination overlap by six bytes. A correct move leaves 1, 1, 2, 3, 4, 5, 6, 7.
  EXPECT_EQ(MMemMove(p + 1, p, 7), p + 1);
  EXPECT_EQ(p[7], 7);
  EXPECT_LT(MMemCmp(p, bytes + 1, 1), 0);
  p = static_cast<uint8_t*>(MHugeMemReAlloc(nullptr, p, 64));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1], 1);
  MHugeMemFree(nullptr, p);
  void* q = mcvMemAlloc(nullptr, 32);
  mcvMemFree(nullptr, q);
}

TEST(CodePages, MapWriteAndRelease) {
  EXPECT_EQ(MCodeAlloc(0), nullptr);
  MCODE* code = MCodeAlloc(4096);
  ASSERT_NE(code, nullptr);
  ASSERT_NE(code->pAddress, nullptr);
  EXPECT_EQ(code->u32Length, 4096u);
  std::memset(code->pAddress, 0, 4096);
  MCodeLock(code, 4096);  // the system may refuse to lock; nothing else depends on it
  EXPECT_EQ(MCodeUnlock(code), 0);
  MCodeFree(code);
  MCodeFree(nullptr);
}

}  // namespace
