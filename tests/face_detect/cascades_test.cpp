// Sparse and Haar cascades: table walking, set-up, normalisation, stage arithmetic and the shipped tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "face_detect/cascade/cascade_tables.h"
#include "face_detect/cascade/haar_cascade.h"
#include "face_detect/cascade/sparse_cascade.h"
#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"

namespace {

using namespace portiva::face_detect;

// A hand-made sparse table: each stage has one one-pair classifier whose bins all hold `response`, so its stage sum
// is that value whatever the window.
std::vector<uint32_t> ConstantSparseTable(const std::vector<int32_t>& responses,
                                          const std::vector<int32_t>& thresholds) {
  // Layout: four header words with the stage count second, then for each stage six words
  // (classifier count, threshold, and how many classifiers have one, two, three and four point
  // pairs), the pairs, and 26 words per classifier. One classifier with one pair makes a stage of
  // 6 + 1 + 26 = 33 words.
  std::vector<uint32_t> words = {0, static_cast<uint32_t>(responses.size()), 20, 20};
  for (size_t s = 0; s < responses.size(); ++s) {
    words.insert(words.end(), {1u, static_cast<uint32_t>(thresholds[s]), 1u, 0u, 0u, 0u});
    const uint32_t plus = EncodeSparsePoint({3, 5, 2});
    const uint32_t minus = EncodeSparsePoint({0, 0, 0});
    words.push_back(plus | (minus << 16));
    words.push_back(100000u);  // offset
    words.push_back(50000u);   // scale
    // Going through int16_t and uint16_t keeps the 16-bit pattern of a negative response, 0xFF9C
    // for -100, without sign bits spilling into the other half of the word.
    const auto bin = static_cast<uint16_t>(static_cast<int16_t>(responses[s]));
    for (int b = 0; b < 24; ++b) words.push_back(bin | (static_cast<uint32_t>(bin) << 16));
  }
  return words;
}

// A 40 x 40 picture with its integrals and level images laid as the still family wants them.
struct ScanImages {
  static constexpr int kW = 40;
  // The row pitch is 2^9, so a position written as (y << 9) | x is also the element index into
  // sums and squares.
  static constexpr int kPitch = 512;
  std::vector<uint8_t> levels = std::vector<uint8_t>(4 * kW * kW);
  // Sums over a large part of the picture pass 65535 and wrap; a box sum is right only as a
  // difference of corners modulo 65536, and only while the box itself stays below 65536.
  std::vector<uint16_t> sums = std::vector<uint16_t>(static_cast<size_t>(kW + 3) * kPitch);
  std::vector<uint32_t> squares = std::vector<uint32_t>(static_cast<size_t>(kW + 3) * kPitch);
  qfImage sumImage{28, kPitch, kW + 1, QF_DEPTH_16S, 1, 2 * kPitch, nullptr};
  qfImage squareImage{28, kPitch, kW + 1, QF_DEPTH_32S, 1, 4 * kPitch, nullptr};
  qfImage level[4];
  // These refer to level in the same object, and the image headers refer to its vectors, so a
  // copied ScanImages would still point into the original.
  qfImage* pointers[4];
  explicit ScanImages(uint8_t (*pixel)(int, int)) {
    for (int y = 0; y < kW; ++y) {
      for (int x = 0; x < kW; ++x) levels[y * kW + x] = pixel(x, y);
    }
    sumImage.data = reinterpret_cast<uint8_t*>(sums.data());
    squareImage.data = reinterpret_cast<uint8_t*>(squares.data());
    // Has to run before the loop below, because levels 1 to 3 are computed from sumImage; level 0
    // is the picture itself.
    iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(levels.data(), kW, sums.data(), 2 * kPitch, squares.data(),
                                                  4 * kPitch, kW, kW);
    for (int k = 0; k < 4; ++k) {
      level[k] = {28, kW, kW, QF_DEPTH_8U, 1, kW, levels.data() + k * kW * kW};
      pointers[k] = &level[k];
      if (k > 0) fpqf_ComputeimgpyramidbasedonIntegral(&level[k], &sumImage, kW, kW, k, 0, 0);
    }
  }
};

// Values vary from pixel to pixel within 0 to 250, so a window has a deviation to invert; Flat is
// the opposite case, with none.
uint8_t Noise(int x, int y) { return static_cast<uint8_t>((x * 37 + y * 91 + x * y * 13) % 251); }
uint8_t Flat(int, int) { return 90; }

TEST(SparseCascades, LoaderWalksStagesAndSetsAreas) {
  const std::vector<uint32_t> table = ConstantSparseTable({5000, 3000}, {0, 0});
  qfSparseCascade* three = fpqf_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->nStages, 2);
  // Each area is the square of 18 x 1.2^k rounded, largest scale first: 25.92, 21.6 and 18 give
  // 26, 22 and 18, squared 676, 484 and 324. Five scales put 37 and 31 in front.
  EXPECT_EQ(std::vector<int32_t>(three->areaByScale, three->areaByScale + 3), (std::vector<int32_t>{676, 484, 324}));
  // A point pair takes two offsets, and the offsets of successive stages follow one another in one
  // run.
  EXPECT_EQ(three->stages[1].offsets[0] - three->stages[0].offsets[0], 2);
  qfSparseCascade* five = fpqf_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(std::vector<int32_t>(five->areaByScale, five->areaByScale + 5),
            (std::vector<int32_t>{1369, 961, 676, 484, 324}));
  // A mirror borrows the base's parameters and look-up tables.
  std::vector<uint32_t> mirror(table.begin(), table.begin() + 4);
  mirror.insert(mirror.end(), {1u, 0u, 1u, 0u, 0u, 0u, table[10], 1u, 0u, 1u, 0u, 0u, 0u, table[10 + 27]});
  qfSparseCascade* mirrored = fpqf_LoadLUTHidSparseCascade(nullptr, three, mirror.data(), 3);
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->stages[1].params, three->stages[1].params);
  EXPECT_EQ(mirrored->stages[1].luts, three->stages[1].luts);
  // The mirror goes first because its stages point into the parameters and tables of three, which
  // has to outlive it.
  ReleaseSparseCascade(nullptr, &mirrored);
  ReleaseSparseCascade(nullptr, &three);
  ReleaseSparseCascade(nullptr, &five);
  EXPECT_EQ(three, nullptr);
}

TEST(SparseCascades, OrientationsPlacePointsOfTheTurnedWindow) {
  EXPECT_EQ(OrientSparsePoint({0, 0, 0}, 4).x, 19);
  EXPECT_EQ(OrientSparsePoint({0, 0, 0}, 4).y, 19);
  // A level 2 point is a box 4 pixels wide, and the turn has to allow for that width: orientation
  // 2 gives x = 5 and y = 20 - 3 - 4 = 13, orientation 3 gives x = 20 - 5 - 4 = 11 and y = 3.
  const SparsePoint two = OrientSparsePoint({3, 5, 2}, 2);
  EXPECT_EQ(two.x, 5);
  EXPECT_EQ(two.y, 13);
  const SparsePoint three = OrientSparsePoint({3, 5, 2}, 3);
  EXPECT_EQ(three.x, 11);
  EXPECT_EQ(three.y, 3);
}

TEST(SparseCascades, RunnersReportTheRejectingStageAndTheMeanMargin) {
  ScanImages images(Noise);
  struct Case {
    std::vector<int32_t> responses;
    std::vector<int32_t> thresholds;
    int32_t result;
    int32_t score;
  };
  // A stage passes only on a margin (sum minus threshold) above 0 and adds margin >> 10 to the
  // score: 5000, 3000 and 2047 give 4, 2 and 1. The total is divided by the stages run, the
  // rejecting one included. A rejection returns minus the stage's index, so stage 0 returns plain
  // 0. In the last row the margins 100 and 3000 give (0 + 2) / 2 = 1.
  const Case cases[] = {
      {{5000, 3000, 2047}, {0, 0, 0}, 1, 2},      // (4 + 2 + 1) / 3, truncated
      {{5000, 3000, 2047}, {5000, 0, 0}, 0, 0},   // a margin of 0 rejects at stage 0
      {{5000, 3000, 2047}, {0, 0, 2047}, -2, 2},  // rejected by stage 2: 6 / 3
      {{-100, 3000}, {-200, 0}, 1, 1},            // negative sums pass above a negative threshold
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> table = ConstantSparseTable(c.responses, c.thresholds);
    qfSparseCascade* cascade = fpqf_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 5);
    ASSERT_NE(cascade, nullptr);
    // The images are attached first, then the scale is set, and the inverse deviation is computed
    // into the candidate before the runner gets it.
    qfInitialSparseCascade_32shift(cascade, &images.sumImage, &images.squareImage, &images.sumImage, images.pointers,
                                   0);
    qfSetImagesForSparseClassifierCascade(cascade, 1.0, 0);
    qfSparseCandidate candidate{(3 << 9) | 4, 0};
    fpqf_ComputeSparseInvVar_32shift(cascade, 4, &candidate, 1);
    EXPECT_GT(candidate.invStd, 0);
    // The start value -99 shows whether the runner also writes the score when stage 0 rejects,
    // where 0 is expected.
    int32_t score = -99;
    EXPECT_EQ(runSparseClassifier_32shift(cascade, &candidate, 1, &score, 0), c.result);
    EXPECT_EQ(score, c.score);
    ReleaseSparseCascade(nullptr, &cascade);
  }
}

TEST(SparseCascades, AFlatWindowHasNoInverseDeviation) {
  ScanImages images(Flat);
  const std::vector<uint32_t> table = ConstantSparseTable({5000}, {0});
  qfSparseCascade* cascade = fpqf_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 1);
  ASSERT_NE(cascade, nullptr);
  qfInitialSparseCascade_32shift(cascade, &images.sumImage, &images.squareImage, &images.sumImage, images.pointers, 0);
  qfSetImagesForSparseClassifierCascade(cascade, 1.0, 0);
  // The 77 has to be overwritten: the variance of a flat window is 0, which has no inverse, and an
  // invStd of 0 stands for that.
  qfSparseCandidate candidate{(2 << 9) | 2, 77};
  fpqf_ComputeSparseInvVar_32shift(cascade, 0, &candidate, 1);
  EXPECT_EQ(candidate.invStd, 0);
  ReleaseSparseCascade(nullptr, &cascade);
}

TEST(SparseCascades, BinsStayInsideTheTable) {
  // Here scale x (offset + invStd x d) is about 1.4e16, which needs 64 bits, and comes to a bin
  // near 398,000 after the division. That is far past the end, so the last bin is taken; the
  // negated difference ends at bin 0.
  EXPECT_EQ(SparseBin(100000, 50000, 1 << 28, 1020), kLutBins - 1);
  EXPECT_EQ(SparseBin(100000, 50000, 1 << 28, -1020), 0);
  // In range: scale x (offset + invStd x d) / 2^35, rounded.
  EXPECT_EQ(SparseBin(34360, 1000000, 0, 0), 1);
}

TEST(HaarCascades, BinsFollowTheThirtyTwoBitArithmetic) {
  const int32_t offset = 101774008;
  // The three results match scale x (offset + product) / 2^35, rounded: 20.88 gives 21, 22.93
  // gives 23 and 0.36 gives 0.
  EXPECT_EQ(HaarBin(offset, 7048, 0, 0), 21);
  EXPECT_EQ(HaarBin(offset, 7048, 10000000, 1), 23);
  EXPECT_EQ(HaarBin(offset, 7048, -100000000, 1), 0);
}

qfHaarFeature Feature(HaarRect a, HaarRect b, HaarRect c = {}) {
  return {EncodeHaarRect(a), EncodeHaarRect(b), EncodeHaarRect(c)};
}

TEST(HaarCascades, FeaturesArePlacedByTheRoundingOfEachScale) {
  const HaarScale largest = HaarScaleAt(5, 0);
  EXPECT_EQ(largest.s1024, 2123);
  EXPECT_EQ(largest.side, 41);
  EXPECT_EQ(HaarScaleAt(5, 4).side, 20);
  // The scale factor is 2123 / 1024 = 2.073: x 16 becomes 33.17, so 33; y 8 becomes 16.59, so 17;
  // height 9 becomes 18.66, so 19. The first placed rectangle is one half of the feature, 2 x
  // 2.073 = 4.15 wide, hence 4.
  const HaarPlacedFeature kind1 = PlaceHaarFeature(1, Feature({16, 8, 4, 9}, {16, 8, 2, 9}), largest, 0);
  ASSERT_EQ(kind1.count, 2);
  EXPECT_EQ(kind1.rect[0].x, 33);
  EXPECT_EQ(kind1.rect[0].y, 17);
  EXPECT_EQ(kind1.rect[0].w, 4);
  EXPECT_EQ(kind1.rect[0].h, 19);
  const qfHaarFeature five = Feature({4, 3, 6, 10}, {4, 3, 3, 5}, {7, 8, 3, 5});
  const HaarPlacedFeature upright = PlaceHaarFeature(5, five, largest, 0);
  // Kind 5 does not follow plain rounding: x 4 x 2.073 = 8.29 comes out as 9, and the height 5 x
  // 2.073 = 10.37 as 11. One rounding rule shared by the kinds would break this.
  EXPECT_EQ(upright.rect[0].x, 9);
  EXPECT_EQ(upright.rect[0].y, 6);
  EXPECT_EQ(upright.rect[0].w, 6);
  EXPECT_EQ(upright.rect[0].h, 11);
  // Set 1 turns the model's top to the window's left edge: the whole feature's top-right corner is (28, 20).
  const HaarPlacedFeature left = PlaceHaarFeature(5, five, largest, 1);
  // Upright, the whole feature spans x 9 to 21 and y 6 to 28 in a window of side 41. The turn
  // takes y to x, so right is 28, and top becomes 41 - 21 = 20.
  int32_t right = 0;
  int32_t top = 99;
  for (int i = 0; i < left.count; ++i) {
    right = std::max(right, left.rect[i].x + left.rect[i].w);
    top = std::min(top, left.rect[i].y);
  }
  EXPECT_EQ(right, 28);
  EXPECT_EQ(top, 20);
  // Every rectangle of every scale and set stays inside its window.
  for (int j = 0; j < 5; ++j) {
    const HaarScale scale = HaarScaleAt(5, j);
    for (int set = 0; set < 4; ++set) {
      // A feature as large as the window is the tightest case: on side 41 each half would round
      // from 20.73 up to 21, and two halves would need 42.
      const HaarPlacedFeature f = PlaceHaarFeature(1, Feature({0, 0, 20, 20}, {0, 0, 10, 20}), scale, set);
      for (int i = 0; i < f.count; ++i) {
        EXPECT_GE(f.rect[i].x, 0);
        EXPECT_LE(f.rect[i].x + f.rect[i].w, scale.side);
        EXPECT_LE(f.rect[i].y + f.rect[i].h, scale.side);
      }
    }
  }
}

// 32-bit integral of a side x side picture, row-major with side + 1 entries a row.
std::vector<int32_t> IntegralOf(const std::vector<uint8_t>& pixels, int side) {
  // The extra zero row and column let a rectangle at the window's edge use the same four-corner
  // difference as one further in.
  std::vector<int32_t> out(static_cast<size_t>(side + 1) * (side + 1), 0);
  for (int y = 0; y < side; ++y) {
    int32_t row = 0;
    for (int x = 0; x < side; ++x) {
      row += pixels[y * side + x];
      out[(y + 1) * (side + 1) + x + 1] = out[y * (side + 1) + x + 1] + row;
    }
  }
  return out;
}

TEST(HaarCascades, EachRotationSetReadsTheTurnedWindowAsTheUprightOne) {
  const int side = 29;
  const HaarScale scale = HaarScaleAt(5, 2);
  ASSERT_EQ(scale.side, side);
  std::mt19937 random(11);
  std::vector<uint8_t> upright(side * side);
  for (uint8_t& p : upright) p = static_cast<uint8_t>(random());
  // Turned counter-clockwise on screen: the top goes to the left edge (set 1); clockwise (set 2); half (set 3).
  std::vector<uint8_t> turned[4];
  for (int set = 0; set < 4; ++set) turned[set].resize(side * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint8_t v = upright[y * side + x];
      turned[0][y * side + x] = v;
      // Pixel (x, y) lands in column y of row side - 1 - x, so the upright top-right corner (28,
      // 0) becomes the top-left (0, 0).
      turned[1][(side - 1 - x) * side + y] = v;
      turned[2][x * side + (side - 1 - y)] = v;
      turned[3][(side - 1 - y) * side + (side - 1 - x)] = v;
    }
  }
  const std::vector<std::pair<int, qfHaarFeature>> features = {
      {1, Feature({4, 4, 8, 6}, {4, 4, 4, 6})},  {2, Feature({6, 3, 6, 8}, {6, 3, 6, 4})},
      {3, Feature({3, 5, 9, 4}, {6, 5, 3, 4})},  {5, Feature({4, 3, 6, 10}, {4, 3, 3, 5}, {7, 8, 3, 5})},
      {7, Feature({3, 3, 4, 2}, {7, 5, 2, 4})},  {10, Feature({2, 6, 12, 5}, {11, 6, 3, 5})},
      {11, Feature({5, 2, 6, 12}, {5, 2, 6, 3})}};
  for (const auto& [kind, feature] : features) {
    int32_t values[4];
    for (int set = 0; set < 4; ++set) {
      const std::vector<int32_t> integral = IntegralOf(turned[set], side);
      int32_t words[kHaarWordsPerWeak];
      // The stride is that of the integral, side + 1 = 30, not of the picture, because HaarValue
      // applies the words to the integral.
      WriteHaarRects(PlaceHaarFeature(kind, feature, scale, set), side + 1, words);
      values[set] = HaarValue(words, integral.data());
    }
    EXPECT_EQ(values[1], values[0]) << "kind " << kind;
    EXPECT_EQ(values[2], values[0]) << "kind " << kind;
    EXPECT_EQ(values[3], values[0]) << "kind " << kind;
  }
}

// The shipped tables: each walks to its end with the stated stage sizes, loads, and its mirror loads on its base.
TEST(ShippedTables, SparseTablesHaveTheirStatedStages) {
  struct Case {
    CascadeTable table;
    std::vector<int> sizes;
  };
  const std::vector<Case> cases = {
      {CascadeTable::kFaceSparse, {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90, 100, 110, 120, 135, 150, 128, 117}},
      {CascadeTable::kSmallFaceSparse, {3, 10, 15, 20, 30, 40, 52, 65, 75, 85, 90, 100}},
      {CascadeTable::kFaceSparseYaw60, {3, 10, 15, 20, 30, 45, 55, 65, 67, 85, 90, 100, 110, 120}},
      {CascadeTable::kFaceSparseRoll30, {3, 10, 15, 20, 30, 45, 51, 65, 75, 85, 90, 100, 110}},
      {CascadeTable::kFaceSparseRoll30Ext, {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90, 100, 110, 120, 135}},
      {CascadeTable::kSmallFaceSparseP365, {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90, 100, 110, 120, 135, 150, 170}},
  };
  for (const Case& c : cases) {
    const portiva::core::Bytes bytes = CascadeTableBytes(c.table);
    ASSERT_NE(bytes.data, nullptr);
    const auto* words = static_cast<const uint32_t*>(static_cast<const void*>(bytes.data));
    ASSERT_EQ(words[1], c.sizes.size());
    size_t at = 4;
    for (int size : c.sizes) {
      EXPECT_EQ(static_cast<int>(words[at]), size);
      EXPECT_EQ(words[at + 2] + words[at + 3] + words[at + 4] + words[at + 5], words[at]);
      EXPECT_LT(static_cast<int32_t>(words[at + 1]), 0);
      const uint32_t points = words[at + 2] + 2 * words[at + 3] + 3 * words[at + 4] + 4 * words[at + 5];
      for (uint32_t p = 0; p < points; ++p) {
        for (uint32_t half : {words[at + 6 + p] & 0xFFFFu, words[at + 6 + p] >> 16}) {
          const SparsePoint point = DecodeSparsePoint(half);
          EXPECT_LE(point.level, 3);
          // A point of level k covers 2^k pixels a side, at most 8, and has to end within the 20 x
          // 20 window, or it would read pixels outside it.
          EXPECT_LE(point.x + (1 << point.level), 20);
          EXPECT_LE(point.y + (1 << point.level), 20);
        }
      }
      // Moves to the next stage: six header words, the point pairs, then offset, scale and 24
      // words of bins for each classifier. A stage of 3 classifiers thus takes 6 + points + 78
      // words.
      at += 6 + points + 26 * words[at];
    }
    EXPECT_EQ(at * 4, bytes.size);
    qfSparseCascade* cascade = fpqf_LoadLUTHidSparseCascade(nullptr, nullptr, bytes.data, 3);
    ASSERT_NE(cascade, nullptr);
    ReleaseSparseCascade(nullptr, &cascade);
  }
  const std::pair<CascadeTable, CascadeTable> mirrors[] = {
      {CascadeTable::kFaceSparseYaw60, CascadeTable::kFaceSparseYawn60},
      {CascadeTable::kFaceSparseRoll30, CascadeTable::kFaceSparseRolln30},
      {CascadeTable::kFaceSparseRoll30Ext, CascadeTable::kFaceSparseRolln30Ext}};
  for (const auto& [baseTable, mirrorTable] : mirrors) {
    const portiva::core::Bytes base = CascadeTableBytes(baseTable);
    const portiva::core::Bytes mirror = CascadeTableBytes(mirrorTable);
    ASSERT_NE(mirror.data, nullptr);
    const auto* b = static_cast<const uint32_t*>(static_cast<const void*>(base.data));
    const auto* m = static_cast<const uint32_t*>(static_cast<const void*>(mirror.data));
    EXPECT_EQ(b[0], m[0]);
    // The first point of stage 0 is its base's, mirrored left-right.
    const SparsePoint bp = DecodeSparsePoint(b[10] & 0xFFFFu);
    const SparsePoint mp = DecodeSparsePoint(m[10] & 0xFFFFu);
    // The box's width has to come off too: one 4 wide at x = 3 mirrors to 20 - 3 - 4 = 13.
    EXPECT_EQ(mp.x, 20 - bp.x - (1 << bp.level));
    EXPECT_EQ(mp.y, bp.y);
    qfSparseCascade* baseRecord = fpqf_LoadLUTHidSparseCascade(nullptr, nullptr, base.data, 5);
    qfSparseCascade* mirrorRecord = fpqf_LoadLUTHidSparseCascade(nullptr, baseRecord, mirror.data, 5);
    ASSERT_NE(mirrorRecord, nullptr);
    EXPECT_EQ(mirrorRecord->stages[2].luts, baseRecord->stages[2].luts);
    ReleaseSparseCascade(nullptr, &mirrorRecord);
    ReleaseSparseCascade(nullptr, &baseRecord);
  }
}

TEST(ShippedTables, HaarTablesLoadWithTheirStatedStages) {
  const std::vector<int> head = {3, 10, 15, 20, 30, 45, 55, 65, 75, 85, 90};
  struct Case {
    CascadeTable table;
    // Counts the 100-classifier stages that follow the eleven in head, so the frontal table has 11
    // + 5 = 16 stages.
    int hundreds;
  };
  for (const Case& c : {Case{CascadeTable::kFaceHaar, 5}, Case{CascadeTable::kFaceHaarYaw60, 3},
                        Case{CascadeTable::kFaceHaarRoll30, 9}}) {
    const portiva::core::Bytes bytes = CascadeTableBytes(c.table);
    if (bytes.data == nullptr) GTEST_SKIP() << "a Haar table is not trained yet";
    qfHaarCascade* cascade = fpqf_LoadLUTHidCascade(nullptr, nullptr, bytes.data, 5);
    ASSERT_NE(cascade, nullptr);
    ASSERT_EQ(cascade->nStages, static_cast<int>(head.size()) + c.hundreds);
    for (int s = 0; s < cascade->nStages; ++s) {
      EXPECT_EQ(cascade->stages[s].nWeak, s < static_cast<int>(head.size()) ? head[s] : 100);
    }
    EXPECT_EQ(std::vector<int32_t>(cascade->areaByScale, cascade->areaByScale + 5),
              (std::vector<int32_t>{1369, 961, 676, 484, 324}));
    // The mirror loads on its base and borrows the look-up tables of every kind but 1 and 5.
    const CascadeTable mirrorOf = c.table == CascadeTable::kFaceHaarYaw60    ? CascadeTable::kFaceHaarYawn60
                                  : c.table == CascadeTable::kFaceHaarRoll30 ? CascadeTable::kFaceHaarRolln30
                                                                             : c.table;
    if (mirrorOf != c.table) {
      const portiva::core::Bytes mirrorBytes = CascadeTableBytes(mirrorOf);
      ASSERT_NE(mirrorBytes.data, nullptr);
      qfHaarCascade* mirror = fpqf_LoadLUTHidCascade(nullptr, cascade, mirrorBytes.data, 5);
      ASSERT_NE(mirror, nullptr);
      EXPECT_EQ(mirror->nStages, cascade->nStages);
      EXPECT_EQ(mirror->stages[3].lutOthers, cascade->stages[3].lutOthers);
      EXPECT_NE(mirror->stages[3].lutKinds15, cascade->stages[3].lutKinds15);
      ReleaseHaarCascade(nullptr, &mirror);
    }
    ReleaseHaarCascade(nullptr, &cascade);
  }
}

TEST(ShippedTables, ExportedStageSumsDecideAsTheWindowRunner) {
  const portiva::core::Bytes bytes = CascadeTableBytes(CascadeTable::kFaceHaar);
  if (bytes.data == nullptr) GTEST_SKIP() << "the frontal Haar table is not trained yet";
  constexpr int kSide = 48;
  std::vector<uint8_t> pixels(kSide * kSide);
  std::mt19937 random(7);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() & 255u);
  std::vector<int32_t> sums((kSide + 1) * (kSide + 1));
  std::vector<int32_t> squares((kSide + 1) * (kSide + 1));
  const auto header = [](int side, uint32_t depth, int elementBytes, void* data) {
    return qfImage{28, side, side, depth, 1, side * elementBytes, static_cast<uint8_t*>(data)};
  };
  qfImage source = header(kSide, QF_DEPTH_8U, 1, pixels.data());
  qfImage sum = header(kSide + 1, QF_DEPTH_32S, 4, sums.data());
  qfImage sqsum = header(kSide + 1, QF_DEPTH_32S, 4, squares.data());
  fpqf_qfIntegral(&source, &sum, &sqsum);
  qfHaarCascade* cascade = fpqf_LoadLUTHidCascade(nullptr, nullptr, bytes.data, 5);
  ASSERT_NE(cascade, nullptr);
  fpqf_qfInitialCascade(cascade, &sum, &sqsum, nullptr);
  const int j = 4;  // scale 1.0
  qfSetImagesForHaarClassifierCascade(cascade, 0, 1.0, 0);
  const int32_t stages = cascade->nStages;
  // One stage is left so that the runner's verdict and score depend on stage 0 alone and can be
  // compared with a single exported sum. The real count is put back before the release.
  cascade->nStages = 1;
  const qfHaarStage& stage = cascade->stages[0];
  using StageSum = int32_t (*)(const qfHaarStage*, const int32_t*, int32_t, const int32_t*);
  const StageSum bySet[4] = {qfComputeStageSum, qfComputeStageSum2, qfComputeStageSum3, qfComputeStageSum4};
  const auto at = [](const uint8_t* corner, int p) {
    int32_t v = 0;
    // p counts 32-bit entries while corner is a byte pointer, hence the factor 4; memcpy reads the
    // value without any assumption about aliasing or alignment.
    std::memcpy(&v, corner + 4 * p, sizeof(v));
    return v;
  };
  int passed = 0;
  int rejected = 0;
  for (int rotation = 1; rotation <= 4; ++rotation) {
    for (int y = 0; y + 20 <= kSide; y += 3) {
      for (int x = 0; x + 20 <= kSide; x += 3) {
        const int p = y * (kSide + 1) + x;
        const int64_t s = at(cascade->sumCorner[0], p) - at(cascade->sumCorner[1], p) - at(cascade->sumCorner[2], p) +
                          at(cascade->sumCorner[3], p);
        const int64_t q = static_cast<uint32_t>(at(cascade->sqsumCorner[0], p) - at(cascade->sqsumCorner[1], p) -
                                                at(cascade->sqsumCorner[2], p) + at(cascade->sqsumCorner[3], p));
        // area x q - s x s is the variance times the squared area. With an area of 324 and bright
        // pixels each term can reach about 6.8e9, past 32 bits, hence the int64_t operands.
        const int32_t invStd = HaarInvStd(cascade->areaByScale[j] * q - s * s);
        ASSERT_NE(invStd, 0);
        const int32_t margin =
            bySet[rotation - 1](&stage, stage.offsetsBySet[rotation - 1][j], invStd, sums.data() + p) - stage.threshold;
        int32_t score = -12345;
        const int32_t result = qfRunLUTHaarClassifierCascade(cascade, x, y, rotation, j, &score);
        EXPECT_EQ(result == 1, margin > 0) << "rotation " << rotation << " at " << x << ", " << y;
        if (result == 1) {
          // With a single stage the mean is just that stage's margin in units of 1024, as in the
          // sparse runner.
          EXPECT_EQ(score, margin >> 10);
        }
        (result == 1 ? passed : rejected) += 1;
      }
    }
  }
  // Agreement proves little if every window goes the same way, so both outcomes have to occur
  // among the 400 windows tried.
  EXPECT_GT(passed, 0);
  EXPECT_GT(rejected, 0);
  cascade->nStages = stages;
  ReleaseHaarCascade(nullptr, &cascade);
}

TEST(ShippedTables, ReleasedSparseCascadesGiveTheirPoolBack) {
  const portiva::core::Bytes bytes = CascadeTableBytes(CascadeTable::kFaceSparse);
  ASSERT_NE(bytes.data, nullptr);
  std::vector<uint8_t> buffer(8u << 20);
  hMemMgr pool = MMemMgrCreate(buffer.data(), static_cast<uint32_t>(buffer.size()));
  ASSERT_NE(pool, nullptr);
  // How many loads the pool holds at once, then the same number again after every one was released.
  std::vector<qfSparseCascade*> loaded;
  // Loading until a null comes back measures the pool's capacity; the bound of 4096 ends the loop
  // if the pool never refuses.
  for (qfSparseCascade* c; loaded.size() < 4096 && (c = fpqf_LoadLUTHidSparseCascade(pool, nullptr, bytes.data, 3));) {
    loaded.push_back(c);
  }
  ASSERT_GE(loaded.size(), 2u);
  ASSERT_LT(loaded.size(), 4096u) << "the pool should run out";
  const size_t fit = loaded.size();
  for (int round = 0; round < 3; ++round) {
    // Releases run in loading order, not reversed, and the same number of cascades has to fit
    // again in each of three rounds, so blocks left behind by a release, or freed memory that
    // stays split, can show up as a failed load.
    for (qfSparseCascade* c : loaded) fpqf_qfReleaseCascade(c, pool);
    loaded.clear();
    for (size_t k = 0; k < fit; ++k) {
      qfSparseCascade* c = fpqf_LoadLUTHidSparseCascade(pool, nullptr, bytes.data, 3);
      ASSERT_NE(c, nullptr) << "round " << round << ", load " << k;
      loaded.push_back(c);
    }
  }
  for (qfSparseCascade* c : loaded) fpqf_qfReleaseCascade(c, pool);
  fpqf_qfReleaseCascade(nullptr, pool);
  MMemMgrDestroy(pool);
}
}  // namespace
