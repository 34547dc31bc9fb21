#include "face_detect/tracking/mem_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace portiva::face_detect {
namespace {

struct Twelve {
  int32_t a, b, c;
};

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override { storage_ = fpqf_qfCreateMemStorage(0, nullptr); }
  void TearDown() override { EXPECT_EQ(fpqf_qfReleaseMemStorage(&storage_, nullptr), 0); }
  qfSeq* MakeSeq(int32_t elemSize) { return fpqf_qfCreateSeq(0, kSeqHeaderMin, elemSize, storage_, nullptr); }
  qfMemStorage* storage_ = nullptr;
};

TEST(MemStorage, BlockSizeRounding) {
  for (auto [asked, got] : {std::pair{0, 8064}, {100, 104}, {-5, 8064}, {8, 8}}) {
    qfMemStorage* storage = fpqf_qfCreateMemStorage(asked, nullptr);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->blockSize, got) << asked;
    EXPECT_EQ(storage->signature, kStorageSignature);
    EXPECT_EQ(storage->bottom, nullptr);
    fpqf_qfReleaseMemStorage(&storage, nullptr);
    EXPECT_EQ(storage, nullptr);
  }
  EXPECT_EQ(fpqf_qfReleaseMemStorage(nullptr, nullptr), 2);
  qfMemStorage* none = nullptr;
  EXPECT_EQ(fpqf_qfReleaseMemStorage(&none, nullptr), 0);
}

TEST_F(StorageTest, GrowthStepsAndArguments) {
  EXPECT_EQ(MakeSeq(12)->deltaElems, 85);
  EXPECT_EQ(MakeSeq(4)->deltaElems, 256);
  // Elements above 1 KiB still grow one at a time; one that cannot fit a block gives no sequence.
  EXPECT_EQ(MakeSeq(2000)->deltaElems, 1);
  EXPECT_EQ(MakeSeq(8064), nullptr);
  EXPECT_EQ(MakeSeq(0), nullptr);
  EXPECT_EQ(fpqf_qfCreateSeq(0, 55, 4, storage_, nullptr), nullptr);
  EXPECT_EQ(fpqf_qfCreateSeq(0, 56, 4, nullptr, nullptr), nullptr);
  EXPECT_EQ(MakeSeq(4)->flags, kSeqSignature);
}

TEST_F(StorageTest, PushAndIndexAcrossBlocks) {
  qfSeq* seq = MakeSeq(sizeof(Twelve));
  for (int32_t i = 0; i < 1000; ++i) {
    const Twelve t{i, -i, 3 * i};
    ASSERT_NE(fpqf_qfSeqPush(seq, &t, nullptr), nullptr);
  }
  ASSERT_EQ(seq->total, 1000);
  for (int32_t i = 0; i < 1000; ++i) {
    const auto* t = static_cast<const Twelve*>(static_cast<const void*>(fpqf_qfGetSeqElem(seq, i, nullptr)));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->a, i);
    ASSERT_EQ(t->c, 3 * i);
  }
  int32_t seen = 0;
  ForEachSeqElem(seq, [&](uint8_t* p) { EXPECT_EQ(static_cast<Twelve*>(static_cast<void*>(p))->a, seen++); });
  EXPECT_EQ(seen, 1000);
  // The storage took more than one block.
  EXPECT_NE(storage_->bottom, storage_->top);
}

TEST_F(StorageTest, IndexWrapping) {
  qfSeq* seq = MakeSeq(sizeof(int32_t));
  for (int32_t i = 0; i < 10; ++i) fpqf_qfSeqPush(seq, &i, nullptr);
  auto at = [&](int32_t index) {
    const uint8_t* p = fpqf_qfGetSeqElem(seq, index, nullptr);
    return p == nullptr ? -100 : *static_cast<const int32_t*>(static_cast<const void*>(p));
  };
  EXPECT_EQ(at(-1), 9);
  EXPECT_EQ(at(12), 2);
  EXPECT_EQ(at(19), 9);
  EXPECT_EQ(at(20), -100);
  EXPECT_EQ(at(-11), -100);
  EXPECT_EQ(fpqf_qfGetSeqElem(nullptr, 0, nullptr), nullptr);
}

TEST_F(StorageTest, ClearReusesFreedRuns) {
  qfSeq* seq = MakeSeq(sizeof(Twelve));
  const Twelve t{1, 2, 3};
  for (int i = 0; i < 300; ++i) fpqf_qfSeqPush(seq, &t, nullptr);
  qfMemBlock* top = storage_->top;
  const int32_t freeSpace = storage_->freeSpace;
  fpqf_qfClearSeq(seq);
  EXPECT_EQ(seq->total, 0);
  EXPECT_EQ(seq->first, nullptr);
  EXPECT_EQ(fpqf_qfGetSeqElem(seq, 0, nullptr), nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_NE(fpqf_qfSeqPush(seq, &t, nullptr), nullptr);
  EXPECT_EQ(seq->total, 300);
  // Refilled from its own runs: the storage gave out no new space.
  EXPECT_EQ(storage_->top, top);
  EXPECT_EQ(storage_->freeSpace, freeSpace);
}

TEST_F(StorageTest, ChildGivesBlocksBackToParent) {
  qfMemStorage* child = fpqf_qfCreateChildMemStorage(storage_, nullptr);
  ASSERT_NE(child, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(fpqf_qfStorageTake(child, 8000, nullptr), nullptr);
  }
  EXPECT_EQ(storage_->bottom, nullptr);  // the borrowed blocks left the parent's chain
  fpqf_qfReleaseMemStorage(&child, nullptr);
  int blocks = 0;
  for (qfMemBlock* b = storage_->bottom; b != nullptr; b = b->next) ++blocks;
  EXPECT_EQ(blocks, 3);
  // The parent hands them out again before it allocates.
  qfMemBlock* first = storage_->bottom;
  qfMemBlock* second = first->next;
  ASSERT_NE(fpqf_qfStorageTake(storage_, 8000, nullptr), nullptr);
  EXPECT_EQ(storage_->top, first);
  ASSERT_NE(fpqf_qfStorageTake(storage_, 8000, nullptr), nullptr);
  EXPECT_EQ(storage_->top, second);
  EXPECT_EQ(fpqf_qfStorageTake(storage_, 9000, nullptr), nullptr);
}

uint32_t MatchTable(const void* a, const void* b, void* user) {
  const auto* pairs = static_cast<const std::vector<std::pair<int, int>>*>(user);
  const int x = *static_cast<const int32_t*>(a);
  const int y = *static_cast<const int32_t*>(b);
  for (auto [p, q] : *pairs) {
    if ((p == x && q == y) || (p == y && q == x)) return 1;
  }
  return 0;
}

std::vector<int32_t> LabelsOf(qfSeq* labels) {
  std::vector<int32_t> out;
  ForEachSeqElem(labels, [&](uint8_t* p) { out.push_back(*static_cast<int32_t*>(static_cast<void*>(p))); });
  return out;
}

TEST_F(StorageTest, PartitionLabelsInOrderOfAppearance) {
  qfSeq* seq = MakeSeq(sizeof(int32_t));
  for (int32_t i = 0; i < 5; ++i) fpqf_qfSeqPush(seq, &i, nullptr);
  std::vector<std::pair<int, int>> pairs{{0, 3}, {3, 4}};
  qfSeq* labels = nullptr;
  EXPECT_EQ(fpqf_qfPartitionSeq(nullptr, seq, nullptr, &labels, MatchTable, &pairs, 0), 3);
  EXPECT_EQ(LabelsOf(labels), (std::vector<int32_t>{0, 1, 2, 0, 0}));
  EXPECT_EQ(fpqf_qfPartitionSeq(nullptr, seq, nullptr, nullptr, MatchTable, &pairs, 0), 0);
  EXPECT_EQ(fpqf_qfPartitionSeq(nullptr, seq, nullptr, &labels, nullptr, &pairs, 0), 0);
}

TEST_F(StorageTest, PartitionSkipsNegativeElements) {
  qfSeq* seq = MakeSeq(sizeof(int32_t));
  for (int32_t v : {1, -1, 2, -3, 1}) fpqf_qfSeqPush(seq, &v, nullptr);
  int calls = 0;
  struct Ctx {
    int* calls;
  } ctx{&calls};
  auto equal = [](const void* a, const void* b, void* user) -> uint32_t {
    ++*static_cast<Ctx*>(user)->calls;
    EXPECT_GE(*static_cast<const int32_t*>(a), 0);
    EXPECT_GE(*static_cast<const int32_t*>(b), 0);
    return *static_cast<const int32_t*>(a) == *static_cast<const int32_t*>(b);
  };
  qfSeq* labels = nullptr;
  EXPECT_EQ(fpqf_qfPartitionSeq(nullptr, seq, nullptr, &labels, equal, &ctx, 1), 2);
  EXPECT_EQ(LabelsOf(labels), (std::vector<int32_t>{0, -1, 1, -1, 0}));
  EXPECT_EQ(calls, 6);  // every ordered pair of the three kept elements
}

TEST_F(StorageTest, PartitionOfManyElementsIsTransitive) {
  qfSeq* seq = MakeSeq(sizeof(int32_t));
  for (int32_t i = 0; i < 600; ++i) fpqf_qfSeqPush(seq, &i, nullptr);
  // Neighbours join, except across multiples of 100: six chains.
  auto chain = [](const void* a, const void* b, void*) -> uint32_t {
    const int x = *static_cast<const int32_t*>(a);
    const int y = *static_cast<const int32_t*>(b);
    return (x - y == 1 || y - x == 1) && (x / 100 == y / 100);
  };
  qfSeq* labels = nullptr;
  EXPECT_EQ(fpqf_qfPartitionSeq(nullptr, seq, nullptr, &labels, chain, nullptr, 0), 6);
  const auto got = LabelsOf(labels);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i / 100);
}

TEST(MemManager, SlicesAndFallback) {
  EXPECT_EQ(fpqf_qfCreateMemManager(0, nullptr), nullptr);
  qfMemManager* manager = fpqf_qfCreateMemManager(64, nullptr);
  ASSERT_NE(manager, nullptr);
  auto* a = static_cast<uint8_t*>(fpqf_qfAllocMem(5, manager));
  EXPECT_EQ(a, manager->base);
  EXPECT_EQ(manager->used, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  // Beyond the capacity: a block of the pool, and the area's count stays.
  void* big = fpqf_qfAllocMem(100, manager);
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 100);
  EXPECT_EQ(manager->used, 8);
  EXPECT_NE(fpqf_qfAllocMem(100, manager), nullptr);
  EXPECT_EQ(fpqf_qfAllocMem(56, manager), a + 8);
  fpqf_qfDestroyMemManager(&manager);  // frees both fall-back blocks (asan checks)
  EXPECT_EQ(manager, nullptr);
  fpqf_qfDestroyMemManager(&manager);
  fpqf_qfDestroyMemManager(nullptr);
}

TEST(MemStorage, PoolRunsDry) {
  // A small pool: storages and pushes fail cleanly and stay usable.
  alignas(16) static uint8_t buffer[16 * 1024];
  hMemMgr pool = MMemMgrCreate(buffer, sizeof(buffer));
  qfMemStorage* storage = fpqf_qfCreateMemStorage(0, pool);
  ASSERT_NE(storage, nullptr);
  qfSeq* seq = fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(Twelve), storage, pool);
  ASSERT_NE(seq, nullptr);
  const Twelve t{7, 8, 9};
  int32_t pushed = 0;
  while (fpqf_qfSeqPush(seq, &t, pool) != nullptr) ++pushed;
  EXPECT_GT(pushed, 600);
  EXPECT_EQ(seq->total, pushed);
  EXPECT_NE(fpqf_qfGetSeqElem(seq, pushed - 1, nullptr), nullptr);
  fpqf_qfReleaseMemStorage(&storage, pool);
  // Everything went back: a fresh storage gets its two blocks again.
  storage = fpqf_qfCreateMemStorage(0, pool);
  EXPECT_NE(fpqf_qfStorageTake(storage, 8000, pool), nullptr);
  fpqf_qfReleaseMemStorage(&storage, pool);
}

}  // namespace
}  // namespace portiva::face_detect
