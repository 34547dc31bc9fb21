// Mask regions: hull outline, seed fills and labelling.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/retouch_kit.h"

namespace {

// Checks the region calls on small masks drawn as text, where '#' becomes 255 and anything else 0.
// The struct owns the pixels and points its mask record at them with a pitch equal to the width; a
// drawing must supply width times height characters, since its length is not checked. The calls
// work on the pixels in place, and the seed fills also read and rewrite the valid rect, so the
// tests reset it between fills.
struct Mask {
  std::vector<uint8_t> pixels;
  MR31Mask mask{};
  Mask(int32_t w, int32_t h, const char* rows = nullptr) : pixels(static_cast<size_t>(w) * h, 0) {
    mask = {pixels.data(), w, w, h, {0, 0, w, h}};
    if (rows != nullptr) {
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rows[i] == '#' ? 255 : 0;
    }
  }
  uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * mask.i32Width + x]; }
};

TEST(MaskRegions, ConvexOutlinesADiamond) {
  Mask m(7, 7,
         "......."
         "...#..."
         "..###.."
         ".#####."
         "..###.."
         "...#..."
         ".......");
  Mask outline(7, 7);
  // Both vectors have 49 bytes, so the copy reuses the storage that outline.mask already points
  // to.
  outline.pixels = m.pixels;
  MR31MaskConvex(&outline.mask, nullptr, 255, nullptr, 100);
  EXPECT_EQ(outline.at(3, 1), 100);
  EXPECT_EQ(outline.at(2, 2), 100);
  EXPECT_EQ(outline.at(1, 3), 100);
  EXPECT_EQ(outline.at(5, 3), 100);
  EXPECT_EQ(outline.at(3, 5), 100);
  EXPECT_EQ(outline.at(3, 3), 255);  // the interior is not filled
  Mask empty(4, 4);
  MR31MaskConvex(&empty.mask, nullptr, 255, nullptr, 100);
  for (uint8_t v : empty.pixels) EXPECT_EQ(v, 0);
}

TEST(MaskRegions, SeedFills) {
  Mask m(6, 4,
         "##...."
         "##...."
         "..##.."
         "..##..");
  // Starts at (0, 0), replaces connected 255s by 9 and returns how many pixels changed. The valid
  // rect shrinks to the filled block, with exclusive right and bottom edges.
  EXPECT_EQ(MR31MaskFillBySeed(nullptr, &m.mask, 0, 0, nullptr, 255, nullptr, 9), 4);
  EXPECT_EQ(m.at(1, 1), 9);
  EXPECT_EQ(m.at(2, 2), 255);  // joined only diagonally
  EXPECT_EQ(m.mask.rcValid.right, 2);
  EXPECT_EQ(m.mask.rcValid.bottom, 2);
  // The previous fill left the rect around its own block, which would put the next seed outside
  // it.
  m.mask.rcValid = {0, 0, 6, 4};
  EXPECT_EQ(MR31MaskFillBySeed(nullptr, &m.mask, 5, 0, nullptr, 255, nullptr, 9), 0);
  EXPECT_EQ(m.mask.rcValid.left, 5);  // a seed that does not match leaves the one-pixel rect at the seed
  EXPECT_EQ(m.mask.rcValid.right, 6);
  m.mask.rcValid = {0, 0, 3, 3};
  EXPECT_EQ(MR31MaskFillBySeed(nullptr, &m.mask, 4, 3, nullptr, 255, nullptr, 9), 0);  // outside the rect
  EXPECT_EQ(m.mask.rcValid.right, 3);

  Mask spans(6, 4,
             "##...."
             "##...."
             "..##.."
             "..##..");
  // The scan-line form allocates nothing through a manager: the caller lends the stack and passes
  // its capacity in entries.
  int32_t stack[64];
  EXPECT_EQ(MR31MaskFillBySeed_ScanLine_Spec(&spans.mask, 3, 3, 255, 7, stack, 64), 4);
  EXPECT_EQ(spans.at(0, 0), 255);
  EXPECT_EQ(spans.at(2, 2), 7);
  EXPECT_EQ(spans.mask.rcValid.left, 2);
  EXPECT_EQ(MR31MaskFillBySeed_ScanLine_Spec(&spans.mask, 0, 0, 255, 255, stack, 64), 0);  // would never end
}

TEST(MaskRegions, LabelTablesAndRegions) {
  const char* u_shape =
      "#...#"
      "#...#"
      "#####";
  Mask m(5, 3, u_shape);
  std::vector<int16_t> labels(15);
  MR31LabelEntry table[8] = {};
  // The arms of the U get separate labels from the first row on and meet only in the bottom row.
  // Both entries then carry the joined count, 2 + 2 + 5 = 9, and the second links to entry 0 in
  // its low 14 bits.
  EXPECT_EQ(MR31MaskColor(m.pixels.data(), 5, 3, 5, nullptr, 255, labels.data(), table, 8), 2);
  EXPECT_EQ(table[0].u16Count, 9);
  EXPECT_EQ(table[1].u16Count, 9);
  EXPECT_EQ(table[1].u16Link & 0x3FFF, 0);
  EXPECT_NE(table[0].u16Link & 0x4000, 0);
  MR31LabelEntry tiny[1] = {};
  EXPECT_EQ(MR31MaskColor(m.pixels.data(), 5, 3, 5, nullptr, 255, labels.data(), tiny, 1), 1);
  EXPECT_EQ(labels[4], 0);  // no room left: unlabelled

  Mask regions(6, 5,
               "######"
               "#....."
               "..#..."
               "...#.#"
               "......");
  std::vector<uint32_t> ids(30, 0);
  MR31ConnectRgn* found = nullptr;
  ASSERT_EQ(MR31GetAllConnectRgn(nullptr, &regions.mask, 0, ids.data(), &found), 2);
  EXPECT_EQ(ids[0], 0u);            // the first row and column are never labelled
  // The pair is (2, 2) and (3, 3). Its bottom is 3, the last row itself, unlike the exclusive
  // edges of a valid rect.
  EXPECT_EQ(found[0].i32Count, 2);  // diagonal neighbours are one region
  EXPECT_EQ(found[0].i32Left, 2);
  EXPECT_EQ(found[0].i32Bottom, 3);
  EXPECT_EQ(found[1].i32Count, 1);
  // The region array is allocated by the call and freed by the caller, with the same null manager.
  MR31JMemFree(nullptr, found);
  // The only row is the first one, so there is nothing to label.
  Mask one_row(4, 1, "####");
  EXPECT_EQ(MR31GetAllConnectRgn(nullptr, &one_row.mask, 0, ids.data(), &found), 0);
  EXPECT_EQ(MR31GetAllConnectRgn(nullptr, nullptr, 0, ids.data(), &found), -2);
}

}  // namespace
