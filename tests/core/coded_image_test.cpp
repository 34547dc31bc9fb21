/*
 * Exercises images described by a format code, a size and plane pointers: their memory layout,
 * pixel access, copying, shifting, drawing and resizing. The tests build small images over their
 * own buffers and compare single bytes with positions worked out by hand, so a change of byte
 * order or pitch shows at once. Several cases pin down refusals, where the target must stay as it
 * was.
 */
#include "core/coded_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace portiva::core {
namespace {

// An image over its own bytes with the geometry that creation gives it.
struct TestImage {
  std::vector<uint8_t> bytes;
  CodedImage image;
  // The planes lie one after another in bytes, and image points into that buffer. Copying a
  // TestImage or resizing its bytes would leave the pointers on the old buffer.
  TestImage(uint32_t format, int32_t width, int32_t height, uint8_t fill = 0) {
    ImageGeometry g;
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(GeometryOf(format, width, height, &g));
    bytes.assign(g.bytes, fill);
    image = {format, width, height, {}, {}};
    uint8_t* next = bytes.data();
    for (int k = 0; k < g.planes; ++k) {
      image.plane[k] = next;
      image.pitch[k] = g.pitch[k];
      next += static_cast<size_t>(g.pitch[k]) * g.rows[k];
    }
  }
};

// Pitches are multiples of 4 bytes, and odd sizes grow to whole chroma groups. In the first case
// width 5 gives pitches 8 and 4, and height 5 gives 6 luma and 3 chroma rows, so 48 + 12 + 12 = 72
// bytes. The third case shares chroma only along a row, so its 3 rows stay 3.
TEST(CodedImage, GeometryOfTheKinds) {
  const struct {
    uint32_t format;
    int32_t width, height;
    int32_t planes, pitch0, pitch1;
    size_t bytes;
  } cases[] = {
      {0x50200013, 5, 5, 3, 8, 4, 8 * 6 + 4 * 3 + 4 * 3},
      {0x51200013, 5, 5, 2, 8, 8, 8 * 6 + 8 * 3},
      {0x30200013, 5, 3, 3, 8, 4, 8 * 3 + 2 * 4 * 3},
      {0x36200013, 6, 2, 2, 8, 8, 8 * 2 + 8 * 2},
      {0x10100011, 5, 2, 1, 8, 0, 16},
      {0x70700014, 3, 2, 2, 12, 4, 12 * 2 + 4 * 2},
      {0x700013, 5, 2, 1, 16, 0, 32},
      {0x21200013, 5, 2, 1, 12, 0, 24},
  };
  for (const auto& c : cases) {
    ImageGeometry g;
    ASSERT_TRUE(GeometryOf(c.format, c.width, c.height, &g)) << std::hex << c.format;
    EXPECT_EQ(g.planes, c.planes) << std::hex << c.format;
    EXPECT_EQ(g.pitch[0], c.pitch0) << std::hex << c.format;
    EXPECT_EQ(g.pitch[1], c.pitch1) << std::hex << c.format;
    EXPECT_EQ(g.bytes, c.bytes) << std::hex << c.format;
  }
  ImageGeometry g;
  EXPECT_FALSE(GeometryOf(0x05200013, 4, 4, &g));
}

TEST(CodedImage, PixelAccessByCode) {
  TestImage gray(0x10100011, 4, 2);
  // A pixel is packed as Y << 16 | U << 8 | V. The gray image stores only the 51; reading supplies
  // the neutral 128 for both chroma bytes, so 0x1234 is gone.
  SetPixel(gray.image, 1, 1, 51u << 16 | 0x1234);
  EXPECT_EQ(GetPixel(gray.image, 1, 1), 51u * 65536 + 0x8080);
  EXPECT_EQ(GetLuma(gray.image, 1, 1), 51u);

  TestImage vu(0x52200013, 4, 4);
  SetPixel(vu.image, 2, 2, 0xFF8040);
  EXPECT_EQ(vu.image.plane[0][2 * vu.image.pitch[0] + 2], 255);
  EXPECT_EQ(vu.image.plane[1][vu.image.pitch[1] + 2], 64);   // V first
  EXPECT_EQ(vu.image.plane[1][vu.image.pitch[1] + 3], 128);  // then U
  // Pixel (3, 3) shares the chroma pair of (2, 2) but still has its own luma of 0.
  EXPECT_EQ(GetPixel(vu.image, 3, 3), 0x008040u);

  const struct {
    uint32_t format;
    int32_t x;
    int32_t y_byte, u_byte, v_byte;
  } packed[] = {{0x21200013, 3, 6, 5, 7},
                {0x22200013, 3, 7, 4, 6},
                {0x25200013, 2, 6, 7, 5},
                {0x25200013, 3, 4, 7, 5},
                {0x23200013, 9, 17, 24, 28}};
  // The byte positions follow from the group size. In the first case pixel 3 has its luma at 2 * 3
  // = 6, and its pair starts at byte 4 with U at 5 and V at 7. In the last, groups hold 8 pixels
  // in 16 bytes, so pixel 9 has luma at 16 + 1, U at 16 + 8 and V at 16 + 12.
  for (const auto& c : packed) {
    TestImage image(c.format, 16, 1);
    SetPixel(image.image, c.x, 0, 0x112233);
    EXPECT_EQ(image.bytes[c.y_byte], 0x11) << std::hex << c.format << " " << c.x;
    EXPECT_EQ(image.bytes[c.u_byte], 0x22) << std::hex << c.format;
    EXPECT_EQ(image.bytes[c.v_byte], 0x33) << std::hex << c.format;
    EXPECT_EQ(GetPixel(image.image, c.x, 0), 0x112233u);
  }
  TestImage yyuv(0x24200013, 4, 1, 7);
  SetPixel(yyuv.image, 1, 0, 0x112233);  // read only
  EXPECT_EQ(GetPixel(yyuv.image, 1, 0), 0x070707u);
  TestImage y8(0x23200013, 8, 1);
  EXPECT_EQ(GetLuma(y8.image, 0, 0), 0u);  // no luma access for Y8U4V4
}

TEST(CodedImage, CopyFillOffset) {
  TestImage yuyv(0x21200013, 4, 2, 1), uyvy(0x22200013, 4, 2);
  // Both images have the same size in bytes, but copying does not convert between codes.
  EXPECT_EQ(CopyImage(yuyv.image, uyvy.image), kImageUnknownFormat);
  TestImage a(0x50200013, 6, 4, 9), b(0x50200013, 6, 4, 0);
  EXPECT_EQ(CopyImage(a.image, b.image), kImageOk);
  // The last of the three chroma columns in the second row, so the copy has to cover the full
  // chroma width.
  EXPECT_EQ(b.image.plane[2][b.image.pitch[2] + 2], 9);
  EXPECT_EQ(b.image.plane[0][6], 0);  // pitch padding is not copied
  CodedImage missing = b.image;
  missing.plane[2] = nullptr;
  EXPECT_EQ(CopyImage(a.image, missing), kImageMissingPlane);
  EXPECT_EQ(CopyImageWindow(a.image, 2, 2, b.image, 0, 0, 2, 2), kImageOk);

  FillImage(b.image, 0x33);
  // The whole buffer is compared, so the fill includes the row padding that a copy leaves out.
  for (uint8_t v : b.bytes) EXPECT_EQ(v, 0x33);

  TestImage lp(0x36200013, 16, 8);
  CodedImage moved = lp.image;
  // The chroma offset depends on the layout. Here 6 columns are 3 pairs of 2 bytes and rows are
  // not halved; in the planar image (4, 6) becomes 2 columns and 3 rows; in the packed one 3
  // pixels are 6 bytes.
  OffsetImage(&moved, 6, 3);
  EXPECT_EQ(moved.plane[0] - lp.image.plane[0], 6 + 3 * lp.image.pitch[0]);
  EXPECT_EQ(moved.plane[1] - lp.image.plane[1], 6 + 3 * lp.image.pitch[1]);
  TestImage planar(0x50200013, 16, 8);
  moved = planar.image;
  OffsetImage(&moved, 4, 6);
  EXPECT_EQ(moved.plane[2] - planar.image.plane[2], 2 + 3 * planar.image.pitch[2]);
  TestImage packed(0x21200013, 8, 4);
  moved = packed.image;
  OffsetImage(&moved, 3, 1);
  EXPECT_EQ(moved.plane[0] - packed.image.plane[0], 6 + packed.image.pitch[0]);
}

TEST(CodedImage, DrawingClipsAndRefuses) {
  TestImage bgr(0x700013, 8, 6);
  // For a blank image the expected box has its left, 8, beyond its right, 1.
  EXPECT_EQ(DifferingPixelBox(bgr.image, 0), (Rect{8, 6, 1, 6}));
  // Column 8 is just outside a width of 8. The whole line is refused rather than clipped, and the
  // unchanged box proves that nothing was drawn.
  EXPECT_EQ(DrawLine(bgr.image, 0, 0, 8, 3, 0xFFFFFF, 0), kImagePointOutside);
  EXPECT_EQ(DifferingPixelBox(bgr.image, 0), (Rect{8, 6, 1, 6}));
  EXPECT_EQ(DrawLine(bgr.image, 1, 1, 5, 3, 0x010203, 0), kImageOk);
  EXPECT_EQ(GetPixel(bgr.image, 3, 2), 0x010203u);
  // Right and bottom are exclusive: the line ends at (5, 3), the box at (6, 4).
  EXPECT_EQ(DifferingPixelBox(bgr.image, 0), (Rect{1, 1, 6, 4}));
  DrawPoint(bgr.image, 0, 0, 0x0A0A0A, 2);
  EXPECT_EQ(GetPixel(bgr.image, 1, 1), 0x0A0A0Au);
  EXPECT_EQ(GetPixel(bgr.image, 2, 0), 0x000000u);  // 4 is not below 4
  TestImage gray(0x10100011, 10, 10);
  DrawRect(gray.image, {2, 2, 8, 8}, 200u << 16, 0);
  EXPECT_EQ(GetLuma(gray.image, 2, 5), 200u);
  // The rectangle's far sides are exclusive too, so its last drawn corner is (7, 7), and the
  // inside stays empty.
  EXPECT_EQ(GetLuma(gray.image, 7, 7), 200u);
  EXPECT_EQ(GetLuma(gray.image, 5, 5), 0u);
  TestImage ring(0x10100011, 21, 21);
  DrawEllipse(ring.image, {10, 10, 8, 4, 0}, 255u << 16, Trig::kLibrary);
  EXPECT_EQ(GetLuma(ring.image, 18, 10), 255u);  // angle 0: a along x, b along y
  EXPECT_EQ(GetLuma(ring.image, 10, 6), 255u);
  // This point would be hit if the two axes were swapped.
  EXPECT_EQ(GetLuma(ring.image, 10, 2), 0u);
  EXPECT_EQ(GetLuma(ring.image, 10, 10), 0u);
}

TEST(CodedImage, ResizeModes) {
  std::vector<uint8_t> source(16), target(4, 0xEE);
  for (int i = 0; i < 16; ++i) source[i] = static_cast<uint8_t>(i < 4 ? (i == 0 ? 7 : 0) : 100);
  source[1] = 0;
  source[4] = 0;
  source[5] = 0;  // the top-left 2 x 2 block sums to 7
  ResizeGray(source.data(), 4, 4, 4, target.data(), 2, 2, 2, GrayResizeMode::kBox);
  // 7 / 4 is cut to 1; rounding would give 2.
  EXPECT_EQ(target[0], 1);
  ResizeGray(source.data(), 4, 4, 4, target.data(), 2, 2, 2, GrayResizeMode::kCentreAndMaximum);
  // The block's maximum, 7, is averaged with a 0 and the half is dropped, which gives 3.
  EXPECT_EQ(target[0], (0 + 7) >> 1);
  ResizeGray(source.data(), 4, 4, 4, target.data(), 2, 2, 2, GrayResizeMode::kNearest);
  EXPECT_EQ(target[0], 7);
  std::vector<uint8_t> big(64, 0xEE);
  ResizeGray(source.data(), 4, 4, 4, big.data(), 8, 8, 8, GrayResizeMode::kBox);
  EXPECT_EQ(big[0], 0xEE);  // enlargement only by the nearest mode

  TestImage bgr(0x700013, 4, 2, 0), half(0x700013, 2, 1, 0xEE);
  bgr.bytes[0] = 4;
  bgr.bytes[3] = 8;  // blue of the first block: 4, 8, 0, 0
  ResizeImage(bgr.image, half.image, GrayResizeMode::kBox);
  // Blue is averaged apart from the other channels: (4 + 8 + 0 + 0) / 4 = 3.
  EXPECT_EQ(half.bytes[0], 3);

  TestImage small(0x10200013, 2, 2, 0), large(0x10200013, 4, 4, 0xEE);
  SetPixel(small.image, 1, 0, 0x404040);
  ResizeImage(small.image, large.image, GrayResizeMode::kNearest);
  EXPECT_EQ(GetPixel(large.image, 0, 0), 0u);
  // Enlarging in this mode still blends: column 1 falls halfway between source columns 0 and 1, so
  // (0 + 0x40) / 2 = 0x20, while column 2 is source column 1 itself.
  EXPECT_EQ(GetPixel(large.image, 1, 0), 0x202020u);
  EXPECT_EQ(GetPixel(large.image, 2, 0), 0x404040u);
}

}  // namespace
}  // namespace portiva::core
