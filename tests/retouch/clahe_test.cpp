// Adaptive histogram equalisation: contrast grows with the level, chroma stays, and the small and wrong cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// Holds the thread pool for one test. The constructor uses EXPECT because ASSERT returns from its
// function and cannot stand in a constructor. Declared first in each test, it is destroyed after
// the images that the pool worked on.
struct Workers {
  MR31ThreadPool* pool = nullptr;
  Workers() { EXPECT_EQ(MR31Thread_Init(nullptr, &pool), 0); }
  ~Workers() { MR31Thread_UnInit(pool); }
};

// A diagonal luma ramp over constant chroma. The member order matters: y is sized from w and h,
// and vu from y.size(), so moving y or vu up would read members not yet initialised.
struct Gradient {
  int w, h;
  std::vector<uint8_t> y, vu;
  MR31Img image{};
  Gradient(int width, int height) : w(width), h(height), y(static_cast<size_t>(w * h)), vu(y.size() / 2, 140) {
    for (int r = 0; r < h; ++r) {
      // For 96 by 64 the last sample is 100 + 158 * 30 / 160 = 129, which makes the starting range
      // 29.
      for (int c = 0; c < w; ++c)
        y[static_cast<size_t>(r * w + c)] = static_cast<uint8_t>(100 + (r + c) * 30 / (w + h));
    }
    image = retouch_test::TwoPlanes(MR31_FMT_YUV420VU, w, h, y.data(), vu.data());
  }
  // Spread between the darkest and the brightest luma sample, the tests' measure of contrast; y
  // must not be empty.
  int Range() const {
    const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    return *hi - *lo;
  }
};

TEST(Clahe, StretchesMoreWithAHigherLevelAndKeepsChroma) {
  Workers workers;
  Gradient low(96, 64), high(96, 64);
  const int before = low.Range();
  ASSERT_EQ(MR31CLAHistoEqua(nullptr, workers.pool, &low.image, 1), 0);
  ASSERT_EQ(MR31CLAHistoEqua(nullptr, workers.pool, &high.image, 100), 0);
  EXPECT_GT(low.Range(), before);
  // Equality is allowed here, while the low level itself must widen the range strictly.
  EXPECT_GE(high.Range(), low.Range());
  EXPECT_TRUE(std::all_of(high.vu.begin(), high.vu.end(), [](uint8_t v) { return v == 140; }));
}

TEST(Clahe, NothingToDoAndChecks) {
  Workers workers;
  Gradient g(96, 64);
  // Compared only at the very end, so it covers all the calls on g in between, the refused ones
  // included.
  const std::vector<uint8_t> before = g.y;
  EXPECT_EQ(MR31CLAHistoEqua(nullptr, workers.pool, &g.image, 0), 0);
  EXPECT_EQ(_CLimitAHE(nullptr, workers.pool, &g.image, 8, 8, 1.0f), 0);
  Gradient tiny(16, 16);
  const std::vector<uint8_t> tiny_before = tiny.y;
  EXPECT_EQ(MR31CLAHistoEqua(nullptr, workers.pool, &tiny.image, 100), 0);  // tiles of width 0
  EXPECT_EQ(tiny.y, tiny_before);
  // A grid count of 1 is refused in one direction and 17 in the other.
  EXPECT_EQ(_CLimitAHE(nullptr, workers.pool, &g.image, 1, 8, 1.2f), -2);
  EXPECT_EQ(_CLimitAHE(nullptr, workers.pool, &g.image, 8, 17, 1.2f), -2);
  EXPECT_EQ(MR31CLAHistoEqua(nullptr, workers.pool, nullptr, 50), -2);
  // A missing pool has its own code, -1, apart from the -2 for a missing image.
  EXPECT_EQ(MR31CLAHistoEqua(nullptr, nullptr, &g.image, 50), -1);
  // Only the descriptor is copied; it still points at g's samples, so the final comparison guards
  // this call too.
  MR31Img planar422 = g.image;
  planar422.u32Format = MR31_FMT_YUV422PLANAR;
  EXPECT_EQ(_CLimitAHE(nullptr, workers.pool, &planar422, 8, 8, 1.2f), -101);
  EXPECT_EQ(g.y, before);
}

}  // namespace
