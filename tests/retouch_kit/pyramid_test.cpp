// Block pyramids on whole images: placement, load, analysis, synthesis and store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "portiva/retouch_kit.h"

namespace {

// A smooth test card (details stay well inside -128..127) in a two-plane 4:2:0 image.
struct Card {
  int32_t w, h;
  std::vector<uint8_t> luma, chroma;
  // Its plane pointers refer to this object's own vectors, so a copied Card would still point into
  // the original, and the vectors must not be resized after construction.
  MR31Img image{};
  Card(int32_t width, int32_t height, uint32_t format) : w(width), h(height) {
    luma.resize(static_cast<size_t>(w) * h);
    chroma.resize(static_cast<size_t>(w) * (h / 2));
    for (int32_t y = 0; y < h; ++y) {
      // Luma stays within 60..156, so the cast never wraps and two samples differ by at most 96,
      // which fits a signed detail byte.
      for (int32_t x = 0; x < w; ++x) luma[y * w + x] = static_cast<uint8_t>(60 + (x * 3 + y * 2) % 90 + ((x * y) & 7));
    }
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(100 + i % 40);
    image.i32Width = w;
    image.i32Height = h;
    image.u32Format = format;
    image.u.planes.apu8Plane[0] = luma.data();
    image.u.planes.apu8Plane[1] = chroma.data();
    image.u.planes.ai32Pitch[0] = w;
    image.u.planes.ai32Pitch[1] = w;
  }
};

class PyramidRoundTrip : public ::testing::TestWithParam<int> {};

// Load, analysis, synthesis and store of every tile give the photo back byte for byte.
TEST_P(PyramidRoundTrip, TilesComeBackExactly) {
  const int32_t levels = GetParam();
  // Neither side is a multiple of the tile, so the last column of tiles is 5 pixels wide and the
  // last row 30 high; the odd width also leaves a chroma byte without a partner in each row.
  Card card(101, 62, MR31_FMT_YUV420VU);
  const std::vector<uint8_t> luma = card.luma, chroma = card.chroma;
  MR31IPB pyramid{};
  const int32_t tile[2] = {48, 32};
  // The margin doubles with each added level, so 8 samples of it remain at the coarsest: 64 >> 3 =
  // 8 for four levels.
  const int32_t margin = 8 << (levels - 1);
  const MR31Rect e1 = {margin, margin, margin, margin};
  const MR31Rect e2 = {8, 8, 8, 8};
  ASSERT_EQ(MR31IPB_Init_Ex(nullptr, &pyramid, card.image.u32Format, card.w, card.h, tile, &e1, &e2, levels, levels, 1),
            0);
  EXPECT_EQ(pyramid.i32Planes, 3);
  for (int32_t y = 0; y < card.h; y += tile[1]) {
    for (int32_t x = 0; x < card.w; x += tile[0]) {
      EXPECT_EQ(MR31IPB_SetPosEx(&pyramid, x, y, tile[0], tile[1], card.w, card.h), 1);
      ASSERT_EQ(MR31IPB_UpdateBlock(&pyramid, &card.image, 1), 0);
      ASSERT_EQ(MR31IPB_Analysis(nullptr, &pyramid), 0);
      for (int32_t k = 0; k < pyramid.i32Planes; ++k) {
        MR31PB& pb = pyramid.pPlanes[k];
        // Runs from coarse to fine because each step needs the level below it already rebuilt.
        // With a single level the loop does not run, and the tile is stored as loaded.
        for (int32_t i = pb.i32Levels - 2; i >= 0; --i) {
          ASSERT_EQ(MR31CB_Synthesis(nullptr, &pb.pGauss[i], &pb.pLap[i], &pb.pGauss[i + 1]), 0);
        }
      }
      // Spoil the image under the tile first, so that the store has to write it back.
      for (int32_t ty = y; ty < std::min(y + tile[1], card.h); ++ty) {
        // This has to come after the load, or the pyramid would take in the zeros. Later tiles
        // read their margins from pixels restored here, so a bad store can spread into them.
        std::memset(&card.luma[ty * card.w + x], 0, static_cast<size_t>(std::min(tile[0], card.w - x)));
        if (ty % 2 == 0) {
          // Chroma is cleared in whole pairs: the last tile has 101 - 96 = 5 columns left, so 4
          // bytes are cleared and the unpaired one keeps its value.
          std::memset(&card.chroma[ty / 2 * card.w + x], 0, static_cast<size_t>(std::min(tile[0], card.w - x) & ~1));
        }
      }
      ASSERT_EQ(MR31IPB_UpdateBlock(&pyramid, &card.image, 0), 0);
    }
  }
  MR31IPB_Release(nullptr, &pyramid);
  EXPECT_EQ(pyramid.pPlanes, nullptr);
  EXPECT_EQ(card.luma, luma);
  EXPECT_EQ(card.chroma, chroma);
}

INSTANTIATE_TEST_SUITE_P(Levels, PyramidRoundTrip, ::testing::Values(1, 2, 4));

TEST(Pyramid, StoreWritesOnlyTheTileAndLumaOnlyLeavesChroma) {
  Card card(64, 32, MR31_FMT_YUV420LP);
  const std::vector<uint8_t> chroma = card.chroma;
  MR31IPB pyramid{};
  const int32_t tile[2] = {16, 8};
  const MR31Rect e1 = {16, 16, 16, 16};
  const MR31Rect e2 = {8, 8, 8, 8};
  ASSERT_EQ(MR31IPB_Create(nullptr, &pyramid, card.image.u32Format, card.w, card.h, tile, &e1, &e2, 3, 0, 1), 0);
  EXPECT_EQ(pyramid.i32Planes, 1);
  MR31IPB_SetPosEx(&pyramid, 16, 8, 16, 8, card.w, card.h);
  ASSERT_EQ(MR31IPB_UpdateBlock(&pyramid, &card.image, 1), 0);
  MR31CB& level0 = pyramid.pPlanes[0].pGauss[0];
  // The width counts both margins, 16 + 16 + 16, while i32X is the tile's own left edge without
  // them.
  EXPECT_EQ(level0.i32Width, 48);
  EXPECT_EQ(level0.i32X, 16);
  for (int32_t y = 0; y < level0.i32Height; ++y) {
    // The card's luma is never below 60, so a 9 in the image can only come from the store. Filling
    // the margins too would expose a store that writes past the tile.
    std::memset(static_cast<uint8_t*>(level0.pData) + y * level0.i32Pitch, 9, static_cast<size_t>(level0.i32Width));
  }
  ASSERT_EQ(MR31IPB_UpdateBlock(&pyramid, &card.image, 0), 0);
  for (int32_t y = 0; y < card.h; ++y) {
    for (int32_t x = 0; x < card.w; ++x) {
      const bool inside = x >= 16 && x < 32 && y >= 8 && y < 16;
      ASSERT_EQ(card.luma[y * card.w + x] == 9, inside) << x << "," << y;
    }
  }
  EXPECT_EQ(card.chroma, chroma);
  MR31Img unknown = card.image;
  unknown.u32Format = 0x25000013u;
  EXPECT_EQ(MR31IPB_UpdateBlock(&pyramid, &unknown, 1), -101);
  MR31IPB_Release(nullptr, &pyramid);
}

TEST(Pyramid, LevelSizesRoundUpAtInitialisationAndDownAtPlacement) {
  MR31PB pb{};
  ASSERT_EQ(MR31PB_CreateFrame(nullptr, &pb, 4), 0);
  const int32_t valid[2] = {33, 17};
  ASSERT_EQ(MR31PB_Init_Ex(nullptr, &pb, 0x10, 33, 17, valid, nullptr, nullptr, 4, 1), 0);
  // Initialisation halves as (n + 1) / 2, giving 33, 17, 9, 5, and placement as n / 2, giving 33,
  // 16, 8, 4, so a placed level never outgrows the size it was initialised with.
  const int32_t init_w[] = {33, 17, 9, 5};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pb.pGauss[i].i32Width, init_w[i]);
  MR31PB_SetPosEx(&pb, 0, 0, 33, 17, 1000, 1000);
  const int32_t placed_w[] = {33, 16, 8, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pb.pGauss[i].i32Width, placed_w[i]);
  EXPECT_EQ(pb.pLap[0].u32Type, 0x110u);
  // With one buffer for both, level 0 holds either the samples or their details at a time, so
  // writing one replaces the other.
  EXPECT_EQ(pb.pLap[0].pData, pb.pGauss[0].pData);  // shared, margins equal
  MR31PB_Release(nullptr, &pb);
  EXPECT_EQ(pb.i32Levels, 0);
}

}  // namespace
