// The face helpers of the outline family: the rectangle ellipse, seeds by colour, and the centre-region cleaner.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

// Wraps a tightly packed plane as a mask that is valid everywhere. It only borrows the bytes, so
// the vector must outlive the mask and keep its size.
MR31Mask MaskOver(std::vector<uint8_t>& bytes, int w, int h) { return MR31Mask{bytes.data(), w, w, h, {0, 0, w, h}}; }

TEST(FaceHelpers, RectangleEllipse) {
  // Filled with 7, so both a cleared 0 and a set 255 prove a write.
  std::vector<uint8_t> bytes(64 * 64, 7);
  MR31Mask mask = MaskOver(bytes, 64, 64);
  // In mask pixels, at scale 2, the face is 20..44 by 20..52, with its centre at (32, 36). The
  // sample at column 4 lies well to its left.
  const MR31Rect face{40, 40, 88, 104};
  ASSERT_EQ(MR31FaceMaskFromFaceRect_Simple(nullptr, nullptr, &face, 1, nullptr, nullptr, 2, 2, &mask), 0);
  EXPECT_EQ(bytes[36 * 64 + 32], 255);  // the centre
  EXPECT_EQ(bytes[0], 0);               // cleared
  EXPECT_EQ(bytes[36 * 64 + 4], 0);
}

TEST(FaceHelpers, SeedsOnSkinAndTheirFilter) {
  const int w = 64, h = 64;
  std::vector<uint8_t> yuv(static_cast<size_t>(w * h * 3));
  for (size_t i = 0; i < yuv.size(); i += 3) {
    yuv[i] = 150;
    yuv[i + 1] = 110;
    yuv[i + 2] = 150;
  }
  const MR31Img image = retouch_test::Buffer(MR31_FMT_YUV, w, h, 3 * w, yuv.data());
  // The caller provides the storage: 272 colours, and two coordinates for each seed.
  std::vector<uint16_t> points(2 * 16 * 17);
  std::vector<uint32_t> colours(16 * 17);
  MR31Seeds seeds{points.data(), colours.data(), 0};
  const MR31Rect rect{0, 0, 64, 64};
  ASSERT_EQ(MR31GenerateSeeds(&image, &rect, &seeds, 0), 0);
  EXPECT_GT(seeds.lCount, 100);
  EXPECT_EQ(colours[0], 150u << 16 | 110u << 8 | 150u);
  // One pixel wide: no seeds, yet a success, and the count left by the previous call is reset to
  // 0.
  const MR31Rect narrow{10, 10, 11, 40};
  EXPECT_EQ(MR31GenerateSeeds(&image, &narrow, &seeds, 0), 0);
  EXPECT_EQ(seeds.lCount, 0);
  EXPECT_EQ(MR31MidColor(nullptr, colours.data(), 3), 150u << 16 | 110u << 8 | 150u);

  // Ten seeds: near ones, far ones and one far but bright; the farthest tenth goes first.
  const uint32_t ref = 150u << 16 | 110u << 8 | 150u;
  std::vector<uint32_t> c = {ref + 40, ref,     250u << 16 | 80u << 8 | 180u, ref + 1, 90u << 16 | 140u << 8 | 130u,
                             ref + 2,  ref + 3, 60u << 16 | 75u << 8 | 189u,  ref + 4, 100u << 16 | 75u << 8 | 189u};
  std::vector<uint16_t> p(2 * c.size());
  // Each seed's x holds its place in the input, so p shows which seeds survive and that points
  // move along with their colours.
  for (size_t i = 0; i < c.size(); ++i) p[2 * i] = static_cast<uint16_t>(i);
  MR31Seeds list{p.data(), c.data(), static_cast<int32_t>(c.size())};
  ASSERT_EQ(MR31FilterSeeds(nullptr, ref, &list, 0), 0);
  // Of ten, four go: the three far ones and ref + 40, whose last byte is 190 instead of 150.
  ASSERT_EQ(list.lCount, 6);  // five near, then the bright one
  EXPECT_EQ(c[0], ref);
  // ref stood at index 1 in the input and now comes first.
  EXPECT_EQ(p[0], 1);
  // The bright seed stood third in the input but ends up last, so the input order is not kept.
  EXPECT_EQ(c[5], 250u << 16 | 80u << 8 | 180u);
  MR31Seeds empty{p.data(), c.data(), 0};
  EXPECT_EQ(MR31FilterSeeds(nullptr, ref, &empty, 0), 0);
  EXPECT_EQ(empty.lCount, 0);
}

TEST(FaceHelpers, CleanerKeepsTheCentreRegions) {
  const int w = 40, h = 40;
  // The output starts at 9, so the zeros expected below must have been written.
  std::vector<uint8_t> src(static_cast<size_t>(w * h), 0), dst(src.size(), 9);
  for (int y = 15; y < 25; ++y) {
    for (int x = 15; x < 25; ++x) src[static_cast<size_t>(y * w + x)] = 200;  // at the centre
  }
  for (int y = 2; y < 6; ++y) src[static_cast<size_t>(y * w + 30)] = 200;  // away from it
  // Touches the right side of the central block, so keeping it would push the valid area's right
  // edge from 25 to 26.
  src[static_cast<size_t>(20 * w + 25)] = 10;                              // too faint to be kept
  MR31Mask s = MaskOver(src, w, h), d = MaskOver(dst, w, h);
  const MR31Rect face{10, 10, 30, 30};
  ASSERT_EQ(MR31MoveFaceMask(nullptr, &s, &d, &face), 0);
  EXPECT_EQ(dst[static_cast<size_t>(20 * w + 20)], 200);
  EXPECT_EQ(dst[static_cast<size_t>(3 * w + 30)], 0);
  EXPECT_EQ(dst[static_cast<size_t>(20 * w + 25)], 0);
  // The valid area closes tightly around what was kept: columns 15 to 24, with the right edge
  // exclusive.
  EXPECT_EQ(d.rcValid.left, 15);
  EXPECT_EQ(d.rcValid.right, 25);
  // Lies wholly outside the 40 by 40 mask. This and the empty mask below share the code -1003.
  const MR31Rect outside{50, 50, 60, 60};
  EXPECT_EQ(MR31MoveFaceMask(nullptr, &s, &d, &outside), -1003);
  std::vector<uint8_t> none(src.size(), 0);
  MR31Mask n = MaskOver(none, w, h);
  EXPECT_EQ(MR31MoveFaceMask(nullptr, &n, &d, &face), -1003);
}

}  // namespace
