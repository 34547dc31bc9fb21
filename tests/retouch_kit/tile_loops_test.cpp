// Tile loops: raster steps, tile margins, the strips that carry shared samples, strip pyramids.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "portiva/retouch_kit.h"

namespace {

TEST(TileLoop, RasterStepsAndMargins) {
  const MR31Rect loop = {0, 0, 100, 60};
  const MR31Rect margin = {4, 4, 4, 4};
  const MR31Rect overlap = {16, 16, 16, 16};
  const int32_t step[2] = {40, 40};
  MR31CL cl{};
  ASSERT_EQ(MR31CL_Create(nullptr, &cl, step, &loop, &margin, &overlap, 0x10, 100, 60), 0);
  EXPECT_EQ(cl.block.rcExt.left, 4);  // min(0, 16) is below the margin
  EXPECT_EQ(cl.block.rcExt.right, 16);
  std::vector<std::array<int32_t, 4>> tiles;
  do {
    tiles.push_back({cl.block.i32X, cl.block.i32Y, cl.block.i32Width - cl.block.rcExt.left - cl.block.rcExt.right,
                     cl.block.rcExt.bottom});
  } while (MR31CL_LoopNext(&cl) == 1);
  ASSERT_EQ(tiles.size(), 6u);
  EXPECT_EQ(tiles[2][0], 80);
  EXPECT_EQ(tiles[2][2], 20);  // the last tile of a row is narrower
  EXPECT_EQ(tiles[3][1], 40);
  EXPECT_EQ(cl.block.i32X, 80);  // the end leaves the last tile in place
  EXPECT_EQ(cl.block.rcExt.right, 4);
  EXPECT_EQ(cl.block.rcExt.bottom, 4);
  MR31CL_Release(nullptr, &cl, 0);

  MR31LT empty{};
  alignas(16) static uint8_t tiny[64];
  EXPECT_EQ(MR31LT_Create(MR31JMemMgrCreate(tiny, sizeof tiny), &empty, 0x10, 0, 10, 40, 0), 0);
  EXPECT_EQ(empty.pRight, nullptr);
}

// Loading every tile (fresh samples from the plane, the shared ones from the strips) and storing its valid area
// gives the plane back; a spoilt strip would show in the seams. In the second case the last column and row of tiles
// lie closer to the plane's edges than the overlap (10 columns and 2 rows against 16), so the strips hold less than
// a full overlap there.
TEST(TileLoop, StripsCarryTheSharedSamples) {
  const struct {
    int32_t w, h, step[2], margin, overlap;
  } cases[] = {{90, 50, {32, 24}, 2, 6}, {90, 50, {40, 24}, 4, 16}, {53, 13, {9, 12}, 0, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step[0] << " overlap " << c.overlap);
    std::vector<uint8_t> plane(static_cast<size_t>(c.w) * c.h), copy(plane.size(), 0);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 13 + i / c.w);
    const MR31Rect margin = {c.margin, c.margin, c.margin, c.margin};
    const MR31Rect overlap = {c.overlap, c.overlap, c.overlap, c.overlap};
    MR31CL cl{};
    ASSERT_EQ(MR31CL_Create(nullptr, &cl, c.step, nullptr, &margin, &overlap, 0x10, c.w, c.h), 0);
    do {
      int32_t load[2];
      MR31CL_GetLoopLT(load, &cl);
      EXPECT_LE(load[0], c.w);
      EXPECT_LE(load[1], c.h);
      MR31CL_UpdateBlock(&cl, 1, plane.data(), c.w, 0x10, 1, 0);
      MR31CL_UpdateBlock(&cl, 0, copy.data(), c.w, 0x10, 1, 0);
    } while (MR31CL_LoopNext(&cl) == 1);
    EXPECT_EQ(copy, plane);
    MR31CL_Release(nullptr, &cl, 0);
  }
}

TEST(StripPyramid, CreateAdvanceAnalyseRelease) {
  MR31PL one{};
  ASSERT_EQ(MR31PL_Create(nullptr, &one, 0x10, 64, 48, nullptr, nullptr, nullptr, nullptr, 1, 1), 0);
  EXPECT_EQ(MR31PL_Analysis(nullptr, &one, nullptr), 0);
  MR31PL_Release(nullptr, &one, 1);
  EXPECT_EQ(one.i32Levels, 0);

  const int32_t w = 64, h = 48;
  std::vector<uint8_t> luma(static_cast<size_t>(w) * h), chroma(static_cast<size_t>(w) * h / 2, 128);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(80 + (i % w) + (i / w));
  MR31Img image{};
  image.i32Width = w;
  image.i32Height = h;
  image.u32Format = MR31_FMT_YUV420LP;
  image.u.planes.apu8Plane[0] = luma.data();
  image.u.planes.apu8Plane[1] = chroma.data();
  image.u.planes.ai32Pitch[0] = w;
  image.u.planes.ai32Pitch[1] = w;
  MR31IPL ipl{};
  const int32_t step[2] = {32, 24};
  const MR31Rect margin = {4, 4, 4, 4};
  const MR31Rect overlap = {8, 8, 8, 8};
  ASSERT_EQ(MR31IPL_Create(nullptr, &ipl, image.u32Format, w, h, step, nullptr, &overlap, &margin, 2, 2, 1), 0);
  EXPECT_EQ(ipl.i32Planes, 3);
  int32_t tiles = 0;
  do {
    ASSERT_EQ(MR31IPL_UpdateBlock(&ipl, &image, 1), 0);
    ASSERT_EQ(MR31PL_Analysis(nullptr, &ipl.pPlanes[0], nullptr), 0);
    ++tiles;
  } while (MR31IPL_LoopNext(&ipl) == 1);
  EXPECT_EQ(tiles, 4);
  MR31IPL_Release(nullptr, &ipl, 1);
  EXPECT_EQ(ipl.pPlanes, nullptr);
}

}  // namespace
