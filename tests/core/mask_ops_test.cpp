/*
 * Tests the byte-mask operations on small masks whose expected pixels can be worked out by hand. A
 * TestMask owns the bytes and hands their MaskView to the operation; results come back as the
 * target's pixels, its rect and a return value. The rect limits where combining and filling act,
 * so some tests change it between steps, and later steps use masks that earlier ones altered.
 * Ellipses are also compared with a slow per-pixel rule over random shapes from a fixed seed.
 */
#include "core/mask_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/fixed_math.h"

namespace portiva::core {
namespace {

// A mask over its own bytes, with a pitch wider than its width so that padding writes show.
struct TestMask {
  std::vector<uint8_t> bytes;
  // Points into bytes, so a copied TestMask would still view the original's buffer.
  MaskView view;
  // bytes starts as 0xEE everywhere and SetMask then writes the visible columns, so any other
  // value in the last three columns of a row is a write past the width.
  TestMask(int32_t width, int32_t height, uint8_t value = 0) : bytes(static_cast<size_t>(width + 3) * height, 0xEE) {
    view = {bytes.data(), width + 3, width, height, {}};
    SetMask(view, value);
  }
  uint8_t& at(int32_t x, int32_t y) { return view.Row(y)[x]; }
  bool PaddingIntact() const {
    for (int32_t y = 0; y < view.height; ++y) {
      for (int32_t x = view.width; x < view.pitch; ++x) {
        if (bytes[static_cast<size_t>(y) * view.pitch + x] != 0xEE) return false;
      }
    }
    return true;
  }
};

TEST(MaskExtents, FlavoursOfTheEmptyAndEdgeBoxes) {
  TestMask mask(8, 4);
  // Rect is left, top, right, bottom. When no pixel differs, the two flavours disagree only in
  // left: 1 or the mask's width.
  EXPECT_EQ(DifferingBox(mask.view, 0, EmptyBox::kOneColumn), (Rect{1, 4, 1, 4}));
  EXPECT_EQ(DifferingBox(mask.view, 0, EmptyBox::kWidthColumn), (Rect{8, 4, 1, 4}));
  EXPECT_EQ(NonzeroBox(mask.view, Edges::kLastIndex), (Rect{}));
  mask.at(5, 2) = 9;
  EXPECT_EQ(DifferingBox(mask.view, 0, EmptyBox::kOneColumn), (Rect{5, 2, 6, 3}));
  EXPECT_EQ(DifferingBox(mask.view, 300, EmptyBox::kOneColumn), (Rect{0, 0, 8, 4}));
  mask.at(7, 3) = 1;
  mask.at(1, 1) = 1;
  EXPECT_EQ(DifferingBox(mask.view, 0, EmptyBox::kOneColumn), (Rect{1, 1, 8, 4}));
  EXPECT_EQ(NonzeroBox(mask.view, Edges::kLastIndex), (Rect{1, 1, 7, 3}));
  EXPECT_EQ(NonzeroBox(mask.view, Edges::kExclusive), (Rect{1, 1, 8, 4}));
  const uint8_t row[] = {0, 0, 9, 0, 9, 0};
  // The low half is the first index that passes, the high half one past the last: the 9s at 2 and
  // 4 give 2 and 5. At level 10 nothing passes and the start is the length, 6.
  EXPECT_EQ(LineRange(row, 6, 5), 2u | (5u << 16));
  EXPECT_EQ(LineRange(row, 6, 10), 6u);
  EXPECT_EQ(LineRange(row, 0, 1), 0u);
}

TEST(MaskCombine, SubtractUniteIntersect) {
  TestMask a(6, 5, 100), b(6, 5, 0), out(6, 5, 7);
  a.view.rect = {1, 1, 4, 4};
  b.at(2, 2) = 30;
  b.at(3, 3) = 200;
  b.at(0, 0) = 50;  // outside a's rect
  // Inside a's rect the difference stops at 0: 100 - 30 = 70, but 100 - 200 = 0. Outside it, out
  // takes a's 100 in place of its own 7.
  ASSERT_TRUE(SubtractMasks(a.view, b.view, &out.view));
  EXPECT_EQ(out.at(2, 2), 70);
  EXPECT_EQ(out.at(3, 3), 0);
  EXPECT_EQ(out.at(0, 0), 100);
  EXPECT_EQ(out.view.rect, a.view.rect);

  b.view.rect = {2, 2, 6, 5};
  TestMask united(6, 5, 0);
  ASSERT_TRUE(UniteMasks(a.view, b.view, &united.view));  // takes b, then the max inside a's rect
  EXPECT_EQ(united.view.rect, (Rect{1, 1, 6, 5}));
  EXPECT_EQ(united.at(2, 2), 100);
  EXPECT_EQ(united.at(3, 3), 200);
  EXPECT_EQ(united.at(0, 0), 50);

  TestMask met(6, 5, 0);
  ASSERT_TRUE(IntersectMasks(a.view, b.view, &met.view));
  EXPECT_EQ(met.view.rect, (Rect{2, 2, 4, 4}));
  EXPECT_EQ(met.at(2, 2), 30);
  EXPECT_EQ(met.at(0, 0), 50);  // outside the intersection, b's copy stays

  TestMask empty_partner(6, 5, 9);
  a.view.rect = {1, 1, 4, 4};
  // a is both input and target here, so the operation has to work in place.
  ASSERT_TRUE(IntersectMasks(a.view, empty_partner.view, &a.view));
  EXPECT_EQ(a.at(2, 2), 0);  // an empty partner clears

  TestMask wrong(6, 6, 1);
  EXPECT_FALSE(SubtractMasks(a.view, wrong.view, &a.view));
  EXPECT_FALSE(UniteMasks(a.view, wrong.view, &a.view));
  EXPECT_TRUE(a.PaddingIntact() && united.PaddingIntact() && met.PaddingIntact());
}

TEST(MaskMorphology, ReachOfTheSquareAndTheCross) {
  const struct {
    Morph op;
    Reach reach;
    int last;  // last computed column and row of a 5 x 5 mask with size 3
  } cases[] = {
      {Morph::kDilate, Reach::kOneShort, 2}, {Morph::kErode, Reach::kFull, 3}, {Morph::kDilate, Reach::kFull, 3}};
  for (const auto& c : cases) {
    TestMask source(5, 5, 0), target(5, 5, 42);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) source.at(x, y) = static_cast<uint8_t>(10 * y + x);
    }
    MorphSquare(source.view, target.view, 1, c.op, c.reach);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        const bool computed = x >= 1 && y >= 1 && x <= c.last && y <= c.last;
        // The source rises by 1 per column and 10 per row, so the least value of a 3 x 3 square is
        // its top-left pixel and the greatest its bottom-right: (2, 2) erodes to 11 and dilates to
        // 33.
        const int expected = !computed ? 42 : (c.op == Morph::kErode ? 10 * (y - 1) + x - 1 : 10 * (y + 1) + x + 1);
        EXPECT_EQ(target.at(x, y), expected) << x << "," << y;
      }
    }
  }
  TestMask narrow(6, 9, 5), out(6, 9, 42);
  MorphCross(narrow.view, out.view, 3, Morph::kErode);
  EXPECT_EQ(out.at(3, 3), 42);  // 2r >= width: nothing written
  // A square of radius 2 around (2, 2) would take in the 0 at (0, 0) and the 10 at (3, 0); the
  // cross reaches neither and keeps 200.
  TestMask cross(7, 7, 200), eroded(7, 7, 0);
  cross.at(3, 0) = 10;  // on the vertical arm of (3, 2)
  cross.at(0, 0) = 0;   // off every arm of the interior except row 0 / column 0
  MorphCross(cross.view, eroded.view, 2, Morph::kErode);
  EXPECT_EQ(eroded.at(3, 2), 10);
  EXPECT_EQ(eroded.at(2, 2), 200);
  EXPECT_EQ(eroded.at(4, 4), 200);
}

TEST(MaskShapes, EllipseAndCircle) {
  TestMask mask(40, 40);
  const int32_t points[6] = {10, 20, 20, 25, 30, 20};  // centre (20, 20), a = 10, b = 5
  FillEllipse(mask.view, points, 255);
  EXPECT_EQ(mask.at(20, 20), 255);
  EXPECT_EQ(mask.at(10, 20), 255);
  EXPECT_EQ(mask.at(30, 20), 255);
  EXPECT_EQ(mask.at(9, 20), 0);
  EXPECT_EQ(mask.at(20, 25), 255);
  EXPECT_EQ(mask.at(20, 28), 0);  // the integer distances round the ellipse outwards
  TestMask clipped(8, 8);
  FillCircle(clipped.view, 0, 0, 3, 7);
  EXPECT_EQ(clipped.at(0, 3), 7);
  EXPECT_EQ(clipped.at(3, 1), 0);
  EXPECT_EQ(clipped.at(2, 2), 7);
  EXPECT_TRUE(clipped.PaddingIntact());
}

// The ellipse's rule pixel by pixel, each distance its own bit-by-bit root: the pixels that FillEllipse, which steps
// the roots along a row, must set. Random ellipses of every tilt, also ones that pass the mask's edges.
TEST(MaskShapes, EllipseSetsThePixelsOfItsPerPixelRule) {
  // Clamping keeps the 64-bit sum within what IntegerSqrt takes.
  const auto square_sum = [](int64_t dx, int64_t dy) {
    return static_cast<uint32_t>(std::min<int64_t>(dx * dx + dy * dy, UINT32_MAX));
  };
  std::mt19937 random(5);
  // Values run from -20 to 99, so points can fall outside the 80 x 70 mask.
  const auto coordinate = [&random] { return static_cast<int32_t>(random() % 120) - 20; };
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t points[6] = {coordinate(), coordinate(), coordinate(), coordinate(), coordinate(), coordinate()};
    TestMask mask(80, 70);
    FillEllipse(mask.view, points, 200);
    const int32_t cx = (points[0] + points[4]) / 2, cy = (points[1] + points[5]) / 2;
    const auto a = static_cast<int32_t>(IntegerSqrt(square_sum(points[0] - cx, points[1] - cy)));
    const auto b = static_cast<int32_t>(IntegerSqrt(square_sum(points[2] - cx, points[3] - cy)));
    const int32_t major = std::max(a, b), minor = std::min(a, b);
    const int32_t dx = a > b ? points[0] - cx : points[2] - cx, dy = a > b ? points[1] - cy : points[3] - cy;
    const auto focal =
        major == 0 ? 0 : static_cast<int32_t>(IntegerSqrt(static_cast<uint32_t>(major * major - minor * minor)));
    const int32_t fx = major == 0 ? 0 : focal * dx / major, fy = major == 0 ? 0 : focal * dy / major;
    for (int32_t y = 0; y < 70; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        // A pixel beyond the major radius is out, one within the minor radius is in, and between
        // them the floored distances to both foci decide. With a = 10 and b = 5 the foci lie 8
        // from the centre: 7 pixels off along the minor axis gives 10 + 10 <= 20, inside; 8 pixels
        // gives 11 + 11, outside.
        const int64_t q = int64_t{x - cx} * (x - cx) + int64_t{y - cy} * (y - cy);
        const bool inside = a > 0 && b > 0 && q <= int64_t{major} * major &&
                            (q <= int64_t{minor} * minor || IntegerSqrt(square_sum(x - cx - fx, y - cy - fy)) +
                                                                    IntegerSqrt(square_sum(x - cx + fx, y - cy + fy)) <=
                                                                static_cast<uint32_t>(2 * major));
        ASSERT_EQ(mask.at(x, y), inside ? 200 : 0) << "trial " << trial << " at " << x << "," << y;
      }
    }
    EXPECT_TRUE(mask.PaddingIntact());
  }
}

TEST(MaskResample, ZoomFromTheTopLeftCorner) {
  TestMask source(4, 4), target(2, 2);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) source.at(x, y) = static_cast<uint8_t>(10 * y + x);
  }
  // Each target pixel reads source (2x, 2y), the top-left of its 2 x 2 block, so (1, 1) reads 22.
  ZoomNearest(source.view, target.view);
  EXPECT_EQ(target.at(0, 0), 0);
  EXPECT_EQ(target.at(1, 0), 2);
  EXPECT_EQ(target.at(0, 1), 20);
  EXPECT_EQ(target.at(1, 1), 22);
}

TEST(MaskFill, MatchAndSetInsideTheRect) {
  TestMask mask(5, 3, 4);
  mask.view.rect = {1, 0, 3, 3};
  const auto more = [](int32_t pixel, int32_t value) { return static_cast<int32_t>(pixel > value); };
  const auto add = [](int32_t pixel, int32_t value) { return pixel + value; };
  // The rect covers two columns and three rows, hence six matches. The setter returns 304, of
  // which only the low byte, 48, is stored.
  EXPECT_EQ(FillMatching(mask.view, more, 3, add, 300), 6);
  EXPECT_EQ(mask.at(1, 0), (4 + 300) & 0xFF);
  EXPECT_EQ(mask.at(0, 0), 4);
  ReplaceValue(mask.view, 4, 9);
  EXPECT_EQ(mask.at(0, 0), 4);
  mask.view.rect = {};
  EXPECT_EQ(FillMatching(mask.view, nullptr, 4, nullptr, 1), 0);
}

}  // namespace
}  // namespace portiva::core
