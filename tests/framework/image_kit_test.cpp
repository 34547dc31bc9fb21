// The framework's image kit: its own codes and resize numbering over the shared image body, and the cases where its
// interface differs from the body's.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "portiva/framework_image.h"

namespace {

// Exercises the image kit on images small enough to work out by hand: pixel access, lines,
// ellipses, resizing, bounds, plane offsets, creation and copying. GrayOver zeroes a vector and
// lays a gray image over it with the pitch equal to the width, so pixel (x, y) is at y * width + x
// and a nonzero byte shows drawing. Such an image only borrows its pixels: the vector must outlive
// it and not be resized. Images from qnvImgCreate are instead given back with qnvImgRelease.
QNV_IMAGE GrayOver(std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  pixels.assign(static_cast<size_t>(width) * height, 0);
  QNV_IMAGE image{};
  image.u32Format = 0x10100011;
  image.i32Width = width;
  image.i32Height = height;
  image.ppu8Plane[0] = pixels.data();
  image.pi32Pitch[0] = width;
  return image;
}

TEST(ImageKit, LengthRoundsUpToFour) {
  // The pairs hold an input and its result; 0 and 4 show that an exact multiple is not pushed up
  // to the next one.
  const int32_t cases[][2] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}};
  for (const auto& c : cases) EXPECT_EQ(qnvJMemLength(c[0]), c[1]) << c[0];
}

TEST(ImageKit, PixelsOfTwoPlaneVuAndGray) {
  std::vector<uint8_t> luma(16, 0);
  std::vector<uint8_t> chroma(8, 0);
  QNV_IMAGE vu{};
  vu.u32Format = 0x52200013;
  vu.i32Width = 4;
  vu.i32Height = 4;
  vu.ppu8Plane[0] = luma.data();
  vu.ppu8Plane[1] = chroma.data();
  vu.pi32Pitch[0] = 4;
  vu.pi32Pitch[1] = 4;
  // A colour packs Y in bits 16 to 23, U in bits 8 to 15 and V in the low byte. Chroma is halved
  // both ways, so pixel (2, 3) uses chroma row 1 and the pair that starts at byte 2.
  qnvImgSetPixel(&vu, 2, 3, (255u << 16) | (128u << 8) | 64u);
  EXPECT_EQ(luma[3 * 4 + 2], 255);
  EXPECT_EQ(chroma[1 * 4 + 2], 64);   // V first
  EXPECT_EQ(chroma[1 * 4 + 3], 128);  // then U
  EXPECT_EQ(qnvImgGetPixel(&vu, 2, 3), (255u << 16) | (128u << 8) | 64u);

  std::vector<uint8_t> pixels;
  QNV_IMAGE gray = GrayOver(pixels, 4, 4);
  pixels[5] = 51;
  // A gray image has no chroma, so the read fills both chroma bytes with the neutral 0x80. Pixel
  // (1, 1) is byte 1 * 4 + 1 = 5.
  EXPECT_EQ(qnvImgGetPixel(&gray, 1, 1), 51u * 65536u + 0x8080u);
  EXPECT_EQ(qnvImgGetY(&gray, 1, 1), 51u);
}

TEST(ImageKit, LineRefusesAnEndOutside) {
  std::vector<uint8_t> pixels;
  QNV_IMAGE gray = GrayOver(pixels, 8, 8);
  const int32_t inside[2] = {0, 0};
  // Column 8 is one past the last column of an image 8 wide. The line is refused as a whole rather
  // than clipped, so even the part inside stays unpainted.
  const int32_t outside[2] = {8, 3};
  EXPECT_EQ(qnvDrawLineInImage(&gray, inside, outside, 0xFF0000, 0), -1202);
  for (uint8_t p : pixels) ASSERT_EQ(p, 0);
  const int32_t end[2] = {7, 0};
  EXPECT_EQ(qnvDrawLineInImage(&gray, inside, end, 0xFF0000, 0), 0);
  // Both ends belong to the line, so column 7 is painted too; the colour 0xFF0000 has a Y of 255.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[x], 255) << x;
}

TEST(ImageKit, BoxMeanIsModeThreeAndTruncates) {
  std::vector<uint8_t> source = {1, 2, 0, 0,  //
                                 3, 1, 0, 0,  //
                                 9, 9, 4, 4,  //
                                 9, 9, 4, 4};
  uint8_t target[4] = {};
  qnvGrayResize(source.data(), 4, 4, 4, target, 2, 2, 2, 3);
  // The first block holds 1, 2, 3 and 1. Their mean is 1.75, which rounding would make 2.
  EXPECT_EQ(target[0], 1);  // 7 / 4, truncated
  EXPECT_EQ(target[1], 0);
  EXPECT_EQ(target[2], 9);
  EXPECT_EQ(target[3], 4);
  // Mode 1 is the centre-and-maximum reduction here (2 in the feature masks' numbering): a real value, not nothing.
  uint8_t centre[4] = {77, 77, 77, 77};
  qnvGrayResize(source.data(), 4, 4, 4, centre, 2, 2, 2, 1);
  EXPECT_NE(centre[0], 77);
  uint8_t none[4] = {77, 77, 77, 77};
  // Mode 2 writes nothing in this numbering, so the 77 put there beforehand survives.
  qnvGrayResize(source.data(), 4, 4, 4, none, 2, 2, 2, 2);
  EXPECT_EQ(none[0], 77);
}

TEST(ImageKit, ResizeToAnEmptyDestinationDoesNothing) {
  std::vector<uint8_t> pixels;
  QNV_IMAGE gray = GrayOver(pixels, 4, 4);
  // Each empty destination points at this one byte, so a stray first write would change it.
  uint8_t guard = 0x33;
  for (int mode : {0, 1, 3}) qnvGrayResize(pixels.data(), 4, 4, 4, &guard, 0, 0, 0, mode);
  QNV_IMAGE empty = gray;
  // Only the width becomes 0 while the height stays 4: one empty side is enough to make the whole
  // resize do nothing.
  empty.i32Width = 0;
  empty.ppu8Plane[0] = &guard;
  qnvImgResize(&gray, &empty, 3);
  EXPECT_EQ(guard, 0x33);
}

TEST(ImageKit, EllipseWithAZeroAxisDrawsNothing) {
  std::vector<uint8_t> pixels;
  QNV_IMAGE gray = GrayOver(pixels, 16, 16);
  const int32_t flat[5] = {8, 8, 0, 5, 30};
  qnvDrawEllipseInImage(&gray, flat, 0xFF0000);
  for (uint8_t p : pixels) ASSERT_EQ(p, 0);
  const int32_t ring[5] = {8, 8, 6, 4, 0};
  qnvDrawEllipseInImage(&gray, ring, 0xFF0000);
  // Centre 8 plus axis 6 gives column 14 on row 8.
  EXPECT_EQ(pixels[8 * 16 + 14], 255);  // on the long axis
  EXPECT_EQ(pixels[8 * 16 + 8], 0);     // the centre is not on the ring
}

TEST(ImageKit, ValidRectOfBackgroundAlone) {
  std::vector<uint8_t> pixels(5 * 3 * 4, 7);
  QNV_IMAGE bgr{};
  bgr.u32Format = 0x00700013;
  bgr.i32Width = 5;
  bgr.i32Height = 4;
  bgr.ppu8Plane[0] = pixels.data();
  bgr.pi32Pitch[0] = 15;
  QNV_RECT rect{};
  qnvImgGetValidRect(&rect, &bgr, 0x070707);
  // No pixel differs from the background 0x070707, so left and top come back as the width 5 and
  // the height 4. Left is then past right: an empty result is an inverted rectangle, not a zeroed
  // one, and a caller must compare the sides before using it.
  EXPECT_EQ(rect.left, 5);
  EXPECT_EQ(rect.top, 4);
  EXPECT_EQ(rect.right, 1);
  EXPECT_EQ(rect.bottom, 4);
}

TEST(ImageKit, OffsetOfTwoPlane422) {
  uint8_t base[128] = {};
  QNV_IMAGE image{};
  image.u32Format = 0x36200013;
  image.ppu8Plane[0] = base;
  image.ppu8Plane[1] = base + 8;
  image.ppu8Plane[2] = base + 16;
  image.pi32Pitch[0] = 20;
  image.pi32Pitch[1] = 24;
  // The call moves the plane pointers in the record itself. In 4:2:2 the chroma keeps every row,
  // and half the columns at two bytes each leave the byte offset at 6, so the second plane moves
  // by 6 + 3 * 24 = 78. The third pointer is not part of a two-plane format and stays.
  EXPECT_EQ(qnvImgOffset(&image, 6, 3), 0);
  EXPECT_EQ(image.ppu8Plane[0], base + 6 + 3 * 20);
  EXPECT_EQ(image.ppu8Plane[1], base + 8 + 6 + 3 * 24);
  EXPECT_EQ(image.ppu8Plane[2], base + 16);
}

TEST(ImageKit, CreatedY8U4V4RowsHoldTheLastPartialGroup) {
  QNV_IMAGE image{};
  ASSERT_EQ(qnvImgCreate(nullptr, &image, 0x23200013, 10, 3), 0);
  EXPECT_EQ(image.i32Width, 10);
  // A group covers eight pixels in sixteen bytes, so 10 pixels need two groups. Pixel 9 lies in
  // the second, partly used one.
  EXPECT_GE(image.pi32Pitch[0], 32);  // two groups of sixteen bytes
  for (int32_t y = 0; y < 3; ++y) qnvImgSetPixel(&image, 9, y, 0x102030);
  EXPECT_EQ(qnvImgGetPixel(&image, 9, 2), 0x102030u);
  qnvImgRelease(nullptr, &image);
  EXPECT_EQ(image.ppu8Plane[0], nullptr);
  // Widths whose groups or blocks pass int32 or 4 GiB (a 32-bit size_t wrapped them to small blocks) get no pixels.
  for (const auto& [format, width, height] :
       {std::tuple{0x23200013u, INT32_MAX - 3, 1}, std::tuple{0x50200013u, 65536, 65537},
        std::tuple{0x23200013u, 1 << 30, 1}}) {
    QNV_IMAGE wild{};
    // 65536 * 65537 is 65,536 more than 4 GiB, and a width of 1 << 30 makes 1 << 27 groups, or
    // 2^31 bytes a row, one more than int32 can hold.
    EXPECT_EQ(qnvImgCreate(nullptr, &wild, format, width, height), -201) << std::hex << format << " " << width;
    EXPECT_EQ(wild.ppu8Plane[0], nullptr);
  }
}

TEST(ImageKit, CreateAndCopyRoundTrip) {
  QNV_IMAGE a{};
  QNV_IMAGE b{};
  QNV_IMAGE odd{};
  ASSERT_EQ(qnvImgCreate(nullptr, &odd, 0x50200013, 7, 5), 0);
  EXPECT_EQ(odd.pi32Pitch[0], 8);        // the width rounded up to even, then to 4
  qnvImgSetPixel(&odd, 6, 4, 0x405060);  // the last chroma sample of an odd size lies inside the block
  EXPECT_EQ(qnvImgGetPixel(&odd, 6, 4), 0x405060u);
  qnvImgRelease(nullptr, &odd);
  ASSERT_EQ(qnvImgCreate(nullptr, &a, 0x50200013, 8, 6), 0);
  ASSERT_EQ(qnvImgCreate(nullptr, &b, 0x50200013, 8, 6), 0);
  qnvImgSet(&a, 9);
  qnvImgSet(&b, 0);
  // The last pixel is changed after the fill, so the copy must carry both it and the plain 9s at
  // the origin. The target was filled with 0 so that neither value can be there already.
  qnvImgSetPixel(&a, 7, 5, 0x405060);
  EXPECT_EQ(qnvImgCpy(&a, &b), 0);
  EXPECT_EQ(qnvImgGetPixel(&b, 7, 5), 0x405060u);
  EXPECT_EQ(qnvImgGetPixel(&b, 0, 0), 0x090909u);
  QNV_IMAGE other{};
  ASSERT_EQ(qnvImgCreate(nullptr, &other, 0x51200013, 8, 6), 0);
  // The sizes agree and only the formats differ: the copy does not convert, it refuses.
  EXPECT_EQ(qnvImgCpy(&a, &other), -101);
  qnvImgRelease(nullptr, &a);
  qnvImgRelease(nullptr, &b);
  qnvImgRelease(nullptr, &other);
}

TEST(ImageKit, CreateRefusesColourPlusPlaneAndUnknownPackings) {
  QNV_IMAGE image{};
  EXPECT_EQ(qnvImgCreate(nullptr, &image, 0x70700014, 4, 4), -101);
  EXPECT_EQ(qnvImgCreate(nullptr, &image, 0x0F200013, 4, 4), -101);
  uint8_t tiny[64];
  hMemMgr pool = qnvJMemMgrCreate(tiny, sizeof(tiny));
  // A null manager would make the next call take its pixels from the heap and succeed, so the pool
  // has to exist for this check to mean something. Its 64 bytes cannot hold 64 * 64 = 4096 pixels.
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(qnvImgCreate(pool, &image, 0x10100011, 64, 64), -201);
}

}  // namespace
