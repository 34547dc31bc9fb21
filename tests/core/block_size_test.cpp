#include "core/block_size.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace portiva::core {
namespace {

// The last block a pool serves, the first it cannot, and products that would pass int64 before any check.
TEST(BlockSize, CountsUpToWhatAPoolServesAndNoFurther) {
  struct Case {
    int64_t per_row, rows, size;
  };
  const Case cases[] = {
      {0, 5, 0},
      {5, 0, 0},
      {-4, 5, 0},
      {-4, -5, 0},
      {12, 7, 84},
      {65535, 65537, int64_t{UINT32_MAX}},
      {65536, 65536, -1},
      {1, int64_t{UINT32_MAX} + 1, -1},
      {15 * int64_t{INT32_MAX - 3}, INT32_MAX, -1},
      {INT64_MAX, INT64_MAX, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(BlockSize(c.per_row, c.rows), c.size) << c.per_row << " x " << c.rows;
}

}  // namespace
}  // namespace portiva::core
