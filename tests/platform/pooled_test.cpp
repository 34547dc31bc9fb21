/*
 * Exercises the owning pointer that takes objects and arrays from a memory pool, following both
 * lifetimes and memory. Live-object counters show when constructors and destructors run, and the
 * pool's first word shows whether the memory went back. The fixture builds a new pool over its own
 * buffer for each test.
 */
#include "platform/pooled.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace portiva {
namespace {

// Counts its live instances through the caller's pointer, so that int must outlive the object.
struct Counted {
  explicit Counted(int* alive_count, int initial = 7) : alive(alive_count), value(initial) { ++*alive; }
  ~Counted() { --*alive; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int* alive;
  int value;
};

class PooledTest : public testing::Test {
 protected:
  PooledTest() : buffer_(4096), pool_(MMemMgrCreate(buffer_.data(), 4096)) {}
  uint32_t TailBlock() const { return *static_cast<const uint32_t*>(pool_); }
  // Must be declared before pool_, whose initialiser uses this buffer.
  std::vector<uint8_t> buffer_;
  hMemMgr pool_;
};

TEST_F(PooledTest, ArraysAreZeroedAndGoBackToThePool) {
  // The fill covers all the memory handed to the pool, so the pool has to be created again
  // afterwards.
  MMemSet(buffer_.data(), 0xEE, 4096);
  pool_ = MMemMgrCreate(buffer_.data(), 4096);
  {
    auto sums = Pooled<uint32_t[]>::Make(pool_, 100);
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums.size(), 100u);
    for (uint32_t v : sums) EXPECT_EQ(v, 0u);
    EXPECT_EQ(TailBlock(), 13u);
    auto scratch = Pooled<uint8_t[]>::MakeForOverwrite(pool_, 16);
    ASSERT_TRUE(scratch);
    EXPECT_EQ(scratch[0], 0xEE) << "scratch keeps the pool's bytes";
  }
  EXPECT_EQ(TailBlock(), 0u);
}

TEST_F(PooledTest, RefusalsGiveEmptyOwners) {
  EXPECT_FALSE(Pooled<uint8_t[]>::Make(pool_, 5000));
  EXPECT_FALSE(Pooled<uint8_t[]>::Make(pool_, 0));
  // The byte count overflows size_t here, so the request must fail even though a null pool can
  // serve small arrays.
  EXPECT_FALSE(Pooled<uint64_t[]>::Make(nullptr, SIZE_MAX / 4));
  // (2^30 + 1) * 4 is 2^32 + 4, which would shrink to 4 if cut to 32 bits.
  EXPECT_FALSE((Pooled<uint32_t[]>::Make(pool_, (size_t{1} << 30) + 1))) << "bytes beyond a u32";
  int alive = 0;
  hMemMgr tiny = MMemMgrCreate(buffer_.data(), 20);
  // With no room for the object its constructor must not run, hence the count of 0 below.
  EXPECT_FALSE(Pooled<Counted>::Make(tiny, &alive));
  EXPECT_EQ(alive, 0);
}

TEST_F(PooledTest, ObjectsAreBuiltDestroyedAndHandedOver) {
  int alive = 0;
  Counted* handle = nullptr;
  {
    auto one = Pooled<Counted>::Make(pool_, &alive, 42);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->value, 42);
    EXPECT_EQ(alive, 1);
    Pooled<Counted> moved = std::move(one);
    EXPECT_FALSE(one);  // NOLINT(bugprone-use-after-move)
    handle = moved.release();
  }
  // release() gave up ownership, so leaving the scope neither destroyed the object nor freed its
  // block. Adopt needs the same pool to return it.
  EXPECT_EQ(alive, 1);
  EXPECT_NE(TailBlock(), 0u);
  Pooled<Counted>::Adopt(pool_, handle).reset();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(TailBlock(), 0u);
}

struct Tracked {
  Tracked() { ++count; }
  ~Tracked() { --count; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  static inline int count = 0;
};

TEST_F(PooledTest, ArraysOfObjectsDestroyEveryElement) {
  {
    auto many = Pooled<Tracked[]>::Make(pool_, 10);
    ASSERT_TRUE(many);
    EXPECT_EQ(Tracked::count, 10);
    auto other = Pooled<Tracked[]>::Make(nullptr, 3);
    EXPECT_EQ(Tracked::count, 13);
    // Move assignment first has to destroy the three old elements (13 to 10). The owner also takes
    // over the source's pool, or the block would not return to pool_ at the end.
    other = std::move(many);
    EXPECT_EQ(Tracked::count, 10);
  }
  EXPECT_EQ(Tracked::count, 0);
  EXPECT_EQ(TailBlock(), 0u);
}

}  // namespace
}  // namespace portiva
