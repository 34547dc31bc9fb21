// Interior images and the kit's colour conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "portiva/retouch_kit.h"

namespace {

struct Image {
  MR31Img image{};
  MR31Img as_created{};
  Image(uint32_t format, int32_t w, int32_t h) {
    EXPECT_EQ(MR31ImgCreate(nullptr, &image, format, w, h), 0);
    as_created = image;
  }
  ~Image() { MR31ImgRelease(nullptr, &as_created); }
};

TEST(InteriorImage, CreateAndPlanarForm) {
  static_assert(sizeof(void*) == 4 ? sizeof(MR31Img) == 44 : sizeof(MR31Img) == 64,
                "eleven words, or their 64-bit form");
  Image planar(MR31_FMT_YUV420PLANAR, 10, 6);
  EXPECT_EQ(planar.image.u.buffer.i32Pitch, 12);
  uint8_t* buffer = planar.image.u.buffer.pu8Data;
  ASSERT_EQ(MR31ImgChunky2Plannar(&planar.image), 0);
  EXPECT_EQ(planar.image.u.planes.apu8Plane[1], buffer + 72);
  EXPECT_EQ(planar.image.u.planes.apu8Plane[2], buffer + 96);
  EXPECT_EQ(planar.image.u.planes.ai32Pitch[1], 8);
  Image lp(MR31_FMT_YUV420LP, 10, 6);
  buffer = lp.image.u.buffer.pu8Data;
  ASSERT_EQ(MR31ImgChunky2Plannar(&lp.image), 0);
  EXPECT_EQ(lp.image.u.planes.apu8Plane[1], buffer + 6 * 12);
  MR31Img moved = lp.image;
  ASSERT_EQ(MR31ImgOffset(&moved, 4, 6), 0);
  EXPECT_EQ(moved.u.planes.apu8Plane[0] - lp.image.u.planes.apu8Plane[0], 6 * 12 + 4);
  EXPECT_EQ(moved.u.planes.apu8Plane[1] - lp.image.u.planes.apu8Plane[1], 3 * 12 + 4);
  Image yuyv(MR31_FMT_YUYV, 5, 2);
  EXPECT_EQ(yuyv.image.u.buffer.i32Pitch, 12);
  moved = yuyv.image;
  MR31ImgOffset(&moved, 3, 1);
  EXPECT_EQ(moved.u.buffer.pu8Data - yuyv.image.u.buffer.pu8Data, 12 + 6);
  Image bgr(MR31_FMT_BGR, 5, 1);
  EXPECT_EQ(bgr.image.u.buffer.i32Pitch, 16);
  MR31Img unknown{};
  EXPECT_EQ(MR31ImgCreate(nullptr, &unknown, 0x25000013u, 4, 4), -101);
  EXPECT_EQ(MR31ImgCpy(&yuyv.image, &yuyv.image), 0);
  EXPECT_EQ(MR31ImgAlign(MR31_FMT_Y8U4V4, 9), 16);
  EXPECT_EQ(MR31ImgAlign(MR31_FMT_YUYV, 9), 10);
  EXPECT_EQ(MR31ImgAlign(MR31_FMT_YUV420PLANAR, 9), 12);
  EXPECT_EQ(MR31ImgAlign(MR31_FMT_BGR, -1), 0);
}

// Images, masks and blocks of 4 GiB or more (which a 32-bit size_t wrapped to a small block laid out for the whole
// geometry), or whose rows pass int32 (which overflowed), are out of memory and get no pixels.
TEST(InteriorImage, CreationRefusesBlocksPastFourGigabytes) {
  struct Case {
    uint32_t format;
    int32_t width, height;
  };
  const Case images[] = {{MR31_FMT_GRAY, 65536, 65537},
                         {MR31_FMT_BGR, 1 << 30, 1},
                         {MR31_FMT_YUYV, INT32_MAX, 1},
                         {MR31_FMT_YUV420PLANAR, INT32_MAX, 2}};
  for (const Case& c : images) {
    MR31Img image{};
    EXPECT_EQ(MR31ImgCreate(nullptr, &image, c.format, c.width, c.height), -201) << std::hex << c.format;
    EXPECT_EQ(image.u.buffer.pu8Data, nullptr);
  }
  for (const int32_t width : {65536, INT32_MAX}) {
    MR31Mask mask{};
    EXPECT_EQ(MR31MaskCreate(nullptr, &mask, width, 65537), -201) << width;
    EXPECT_EQ(mask.pu8Data, nullptr);
    MR31B block{};
    EXPECT_EQ(MR31B_Create(nullptr, &block, MR31_TYPE_U8, width, 65537), -201) << width;
    EXPECT_EQ(block.pData, nullptr);
  }
  // Samples of four bytes (the block takes any sample size): the bytes would pass int64 before any check.
  MR31B wide{};
  EXPECT_EQ(MR31B_Create(nullptr, &wide, 0x40u, INT32_MAX - 3, INT32_MAX), -201);
  EXPECT_EQ(wide.pData, nullptr);
}

// Every pixel of a small image made here can be written and read back inside its buffer (the sanitizer builds
// check the "inside"): Y8U4V4 rows hold whole 8-pixel groups, and the pairs of a 4:2:2 two-plane image take a full
// luma pitch. A subsampled image one pixel across has no chroma, so its pixels are neither read nor written.
TEST(InteriorImage, EveryPixelOfASmallImageIsReachable) {
  const uint32_t formats[] = {MR31_FMT_GRAY,         MR31_FMT_YUV,          MR31_FMT_RGB,          MR31_FMT_BGR,
                              MR31_FMT_RGB565,       MR31_FMT_YUYV,         MR31_FMT_UYVY,         MR31_FMT_Y8U4V4,
                              MR31_FMT_Y1VY0U,       MR31_FMT_YUV444PLANAR, MR31_FMT_YUV422PLANAR, MR31_FMT_YUV422LP,
                              MR31_FMT_YUV420PLANAR, MR31_FMT_YUV420LP,     MR31_FMT_YUV420VU};
  for (uint32_t format : formats) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{3, 1}, std::pair{9, 2}, std::pair{17, 3}}) {
      SCOPED_TRACE(::testing::Message() << std::hex << format << std::dec << " " << w << " x " << h);
      Image image(format, w, h);
      const bool planar = (format & 0x10000000u) != 0 && format != MR31_FMT_GRAY;
      const uint32_t chroma_class = format >> 29;
      const bool semi_planar =
          format == MR31_FMT_YUV422LP || format == MR31_FMT_YUV420LP || format == MR31_FMT_YUV420VU;
      const bool no_chroma = planar && ((chroma_class >= 1 && !semi_planar && w < 2) || (chroma_class == 2 && h < 2));
      if (format == MR31_FMT_Y8U4V4) {
        EXPECT_GE(image.image.u.buffer.i32Pitch, 16 * ((w + 7) / 8));
      }
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          MR31ImgSetPixel(&image.image, x, y, (0x20u + static_cast<uint32_t>(y * w + x)) << 16 | 0x8090u);
        }
      }
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t pixel = MR31ImgGetPixel(&image.image, x, y);
          if (no_chroma) {
            EXPECT_EQ(pixel, 0u);
          } else if (format == MR31_FMT_RGB565) {
            EXPECT_EQ(pixel >> 16, (0x20u + static_cast<uint32_t>(y * w + x)) & 0xF8u);
          } else {
            EXPECT_EQ(pixel >> 16, 0x20u + static_cast<uint32_t>(y * w + x));
          }
        }
      }
    }
  }
}

// A copy carries every pixel of the source whole. A Y8U4V4 row of 9 pixels ends in a group whose chroma lies past
// 2 x 9 bytes, and the copy stopped there: pixel (8, 1) set to 0x506070 came out as 0x500000. The last pixel of an
// odd width in a pair layout lost its V the same way.
TEST(InteriorImage, CopyCarriesEveryPixel) {
  const uint32_t formats[] = {MR31_FMT_GRAY,         MR31_FMT_BGR,          MR31_FMT_RGB565,   MR31_FMT_YUYV,
                              MR31_FMT_UYVY,         MR31_FMT_Y8U4V4,       MR31_FMT_Y1VY0U,   MR31_FMT_YUV444PLANAR,
                              MR31_FMT_YUV422PLANAR, MR31_FMT_YUV420PLANAR, MR31_FMT_YUV420LP, MR31_FMT_YUV420VU,
                              MR31_FMT_YUV422LP};
  for (uint32_t format : formats) {
    for (const auto& [w, h] : {std::pair{9, 2}, std::pair{8, 2}, std::pair{17, 3}}) {
      SCOPED_TRACE(::testing::Message() << std::hex << format << std::dec << " " << w << " x " << h);
      Image source(format, w, h), copy(format, w, h);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const auto n = static_cast<uint32_t>(y * w + x);
          MR31ImgSetPixel(&source.image, x, y, (0x20u + n) << 16 | (0x40u + n) << 8 | (0x60u + n));
          MR31ImgSetPixel(&copy.image, x, y, 0);
        }
      }
      ASSERT_EQ(MR31ImgCpy(&source.image, &copy.image), 0);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          EXPECT_EQ(MR31ImgGetPixel(&copy.image, x, y), MR31ImgGetPixel(&source.image, x, y)) << x << ", " << y;
        }
      }
    }
  }
}

TEST(InteriorImage, PixelAccess) {
  Image rgb565(MR31_FMT_RGB565, 2, 1);
  rgb565.image.u.buffer.pu8Data[0] = 0xFF;
  rgb565.image.u.buffer.pu8Data[1] = 0xFF;
  EXPECT_EQ(MR31ImgGetPixel(&rgb565.image, 0, 0), 0xF8FCF8u);
  Image vu(MR31_FMT_YUV420VU, 4, 4);
  MR31ImgSetPixel(&vu.image, 2, 2, 0x112233);
  EXPECT_EQ(MR31ImgGetPixel(&vu.image, 2, 2), 0x112233u);
  MR31Img planes = vu.image;
  MR31ImgChunky2Plannar(&planes);
  EXPECT_EQ(planes.u.planes.apu8Plane[1][planes.u.planes.ai32Pitch[1] + 2], 0x33);  // V first
  // The last row of an odd-sized 4:2:0 image shares the last chroma row instead of reading past it.
  Image odd(MR31_FMT_YUV420PLANAR, 5, 5);
  MR31ImgSetPixel(&odd.image, 4, 4, 0x405060);
  EXPECT_EQ(MR31ImgGetPixel(&odd.image, 2, 2) & 0xFFFF, 0x5060u);
  // A gray record in planar form is read and moved through its plane.
  uint8_t gray_pixels[16] = {};
  gray_pixels[5] = 77;
  MR31Img gray{};
  gray.i32Width = 4;
  gray.i32Height = 4;
  gray.u32Format = MR31_FMT_GRAY;
  gray.u.planes.apu8Plane[0] = gray_pixels;
  gray.u.planes.ai32Pitch[0] = 4;
  EXPECT_EQ(MR31ImgGetY(&gray, 1, 1), 77u);
  MR31ImgOffset(&gray, 1, 1);
  EXPECT_EQ(MR31ImgGetY(&gray, 0, 0), 77u);
}

TEST(KitColour, KnownColoursAndTranslation) {
  uint32_t out = 0;
  MR31RGB2YUV(0xFF0000, &out);
  EXPECT_EQ(out, 0x4C55FFu);
  MR31YUV2RGB(out, &out);
  EXPECT_EQ(out, 0xFE0000u);
  uint8_t y = 0;
  MR31RGB2Y(0, 0, 255, &y);
  EXPECT_EQ(y, 29);

  Image rgb(MR31_FMT_RGB, 4, 2), bgr(MR31_FMT_BGR, 4, 2), nv21(MR31_FMT_YUV420VU, 4, 2), yuyv(MR31_FMT_YUYV, 4, 2);
  for (int i = 0; i < 12 * 2; ++i) rgb.image.u.buffer.pu8Data[i] = static_cast<uint8_t>(i * 9);
  ASSERT_EQ(MR31ImgFmtTrans(&rgb.image, &bgr.image), 0);
  EXPECT_EQ(bgr.image.u.buffer.pu8Data[0], rgb.image.u.buffer.pu8Data[2]);
  EXPECT_EQ(MR31ImgFmtTrans(&yuyv.image, &nv21.image), -101);
  ASSERT_EQ(MR31ImgFmtTrans(&bgr.image, &nv21.image), 0);
  ASSERT_EQ(MR31ImgFmtTrans(&bgr.image, &yuyv.image), 0);
  EXPECT_EQ(MR31ImgFmtTrans(&bgr.image, &bgr.image), 0);

  // A 5 x 3 BGR image to two-plane 4:2:0 converts its top-left 4 x 2 only.
  std::vector<uint8_t> source(16 * 3, 200), luma(8 * 3, 0xEE), chroma(8 * 2, 0xEE);
  uint8_t* planes[2] = {luma.data(), chroma.data()};
  const int32_t pitches[2] = {8, 8};
  MR31BGRIMG2YUV420LP(source.data(), 16, planes, pitches, 5, 3);
  EXPECT_NE(luma[3], 0xEE);
  EXPECT_EQ(luma[4], 0xEE);
  EXPECT_EQ(luma[2 * 8], 0xEE);
  EXPECT_EQ(chroma[8], 0xEE);
}

}  // namespace
