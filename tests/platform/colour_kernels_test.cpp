/*
 * Checks colour conversions between packed and planar layouts against worked pixels, and checks
 * what they refuse and which bytes they leave alone. Two kinds of kernel appear: raw ones take
 * pointers and a size, descriptor ones take images with a pitch per plane. The threaded conversion
 * is then held to the bytes of the single-threaded kernels, which makes the latter its reference.
 * In the cases tried here, -1 answers a missing pointer and -2 a size or format that does not fit.
 */
#include "portiva/colour_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/bands.h"
#include "platform/processor_files.h"

namespace {

// An image in one of the descriptor layouts, with padded pitches whose padding is filled with a marker.
struct Image {
  // Chroma sizes round up so that odd images keep their last column and row: width 37 gives 19
  // chroma columns and an NV21 chroma pitch of 43. The two I420 chroma planes get different
  // pitches, so using one for the other shows up. Formats not listed get three bytes per pixel.
  Image(uint32_t format, int32_t width, int32_t height, uint8_t fill = 0xA5) {
    desc.u32Format = format;
    desc.i32Width = width;
    desc.i32Height = height;
    const int32_t cw = (width + 1) / 2;
    const int32_t ch = (height + 1) / 2;
    switch (format) {
      case QSVL_FMT_NV21:
      case QSVL_FMT_NV12:
        AddPlane(width + 3, height);
        AddPlane(2 * cw + 5, ch);
        break;
      case QSVL_FMT_I420:
        AddPlane(width + 3, height);
        AddPlane(cw + 2, ch);
        AddPlane(cw + 7, ch);
        break;
      case QSVL_FMT_YUYV:
        AddPlane(2 * width + 4, height);
        break;
      case QSVL_FMT_RGBA8888:
        AddPlane(4 * width + 4, height);
        break;
      default:
        AddPlane(3 * width + 5, height);
        break;
    }
    for (auto& plane : planes) std::fill(plane.begin(), plane.end(), fill);
    for (size_t i = 0; i < planes.size(); ++i) desc.ppu8Plane[i] = planes[i].data();
  }
  // The number of planes so far is the index of the new one, so the pitch must be stored before
  // the plane is appended.
  void AddPlane(int32_t pitch, int32_t rows) {
    desc.pi32Pitch[planes.size()] = pitch;
    planes.emplace_back(static_cast<size_t>(pitch) * rows);
  }
  // Fills the padding as well. Equal seeds give equal bytes for images of the same layout and
  // size.
  void Randomise(uint32_t seed) {
    std::mt19937 random(seed);
    for (auto& plane : planes) {
      for (uint8_t& b : plane) b = static_cast<uint8_t>(random());
    }
  }
  // Points into planes. In a copied Image it still points into the planes of the source, so only
  // the planes of a copy may be used.
  QSVL_OFFSCREEN desc{};
  std::vector<std::vector<uint8_t>> planes;
};

TEST(ColourKernels, WorkedPixelsOfBothFormulas) {
  Image nv21(QSVL_FMT_NV21, 2, 2);
  std::fill(nv21.planes[0].begin(), nv21.planes[0].end(), 100);
  nv21.planes[1][0] = 200;  // V
  nv21.planes[1][1] = 50;   // U
  Image rgb(QSVL_FMT_RGB888, 2, 2);
  ASSERT_EQ(mcvColorNV21toRGB888u8(&nv21.desc, &rgb.desc), 0);
  // U is 78 below the neutral 128, which would push blue under zero, so it is clamped. V is 72
  // above and lifts red from 100 to 201.
  EXPECT_EQ(rgb.planes[0][0], 0);  // B
  EXPECT_EQ(rgb.planes[0][1], 76);
  EXPECT_EQ(rgb.planes[0][2], 201);  // R
  Image bgr(QSVL_FMT_BGR888, 2, 2);
  ASSERT_EQ(mcvColorNV21toBGR888u8(&nv21.desc, &bgr.desc), 0);
  EXPECT_EQ(bgr.planes[0][0], 201);
  Image rgba(QSVL_FMT_RGBA8888, 2, 2);
  ASSERT_EQ(mcvColorNV21toRGBA8888u8(&nv21.desc, &rgba.desc, 200), 0);
  // In memory RGBA8888 here is alpha first, then B, G, R.
  EXPECT_EQ(std::vector<uint8_t>(rgba.planes[0].begin(), rgba.planes[0].begin() + 4),
            (std::vector<uint8_t>{200, 0, 76, 201}));

  // Pure red, green and blue as RGB888 bytes (B, G, R), and a gray.
  const uint8_t src[4 * 3] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 90, 90, 90};
  uint8_t yv24[4 * 3];
  ASSERT_EQ(mcvColorRGB888toYV24u8(src, yv24, 4, 1), 0);
  // Four Y, then four U, then four V. Red is the first entry of each group, 75, 90 and 255; the
  // gray has 128 in both chroma groups.
  EXPECT_EQ(std::vector<uint8_t>(yv24, yv24 + 12),
            (std::vector<uint8_t>{75, 151, 27, 90, 90, 52, 242, 128, 255, 0, 104, 128}));

  // The two formulas are not inverses: RGB 224, 172, 140 comes back as 232, 166, 143.
  const uint8_t skin[6] = {140, 172, 224, 140, 172, 224};
  uint8_t skin_yuv[6];
  ASSERT_EQ(mcvColorRGB888toYV24u8(skin, skin_yuv, 2, 1), 0);
  // Rebuilds a YUYV pair as Y, U, Y, V from the planar result. Both pixels are equal, so sharing
  // one chroma pair loses nothing.
  const uint8_t pair[4] = {skin_yuv[0], skin_yuv[2], skin_yuv[1], skin_yuv[4]};
  uint8_t skin_back[6];
  ASSERT_EQ(mcvColorYUYVtoRGB888u8(pair, skin_back, 2, 1), 0);
  EXPECT_EQ(std::vector<uint8_t>(skin_back, skin_back + 3), (std::vector<uint8_t>{143, 166, 232}));

  // With chroma 128, R = G = B = Y.
  for (int y = 0; y < 256; y += 15) {
    const uint8_t yuyv[4] = {static_cast<uint8_t>(y), 128, static_cast<uint8_t>(y), 128};
    uint8_t out[6];
    ASSERT_EQ(mcvColorYUYVtoRGB888u8(yuyv, out, 2, 1), 0);
    for (uint8_t b : out) EXPECT_EQ(b, y);
  }
}

TEST(ColourKernels, PackingsAndSwaps) {
  const uint8_t blue_first[6] = {0xFF, 0x00, 0x00, 10, 20, 30};
  uint8_t word[4];
  ASSERT_EQ(mcvColorRGB888toRGB565u8(blue_first, word, 1, 1), 0);
  // Read as a little-endian word, RGB565 has blue in the low five bits; BGR565 below has it in the
  // high five, 0xF800.
  EXPECT_EQ(word[0] | word[1] << 8, 0x001F);
  uint8_t block[12];
  const uint8_t four[12] = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
  ASSERT_EQ(mcvColorRGB888toBGR565u8(four, block, 2, 2), 0);
  EXPECT_EQ(block[0] | block[1] << 8, 0xF800);
  // The same pixels pass as 2 x 2, but a single row is refused.
  EXPECT_EQ(mcvColorRGB888toBGR565u8(four, block, 2, 1), -2);
  uint8_t swapped[6];
  uint8_t back[6];
  ASSERT_EQ(mcvColorRGB888toBGR888u8(blue_first, swapped, 2, 1), 0);
  EXPECT_EQ(swapped[3], 30);
  EXPECT_EQ(swapped[5], 10);
  ASSERT_EQ(mcvColorRGB888toBGR888u8(swapped, back, 2, 1), 0);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(blue_first, blue_first + 6));
  uint8_t argb[8];
  ASSERT_EQ(mcvColorBGR888toARGB8888u8(blue_first + 3, argb, 1, 1), 0);
  // The input is 10, 20, 30 as R, G, B; the output is B, G, R and then an opaque alpha.
  EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{30, 20, 10, 255}));
}

TEST(ColourKernels, RawKernelsRefuseSizesTheirLayoutsCannotHoldAndWriteNothing) {
  using Kernel = int32_t (*)(const uint8_t*, uint8_t*, int32_t, int32_t);
  struct Case {
    Kernel kernel;
    int32_t width, height;
  };
  // Layouts that share chroma between pixels refuse odd sizes: 3 x 2 and 2 x 3 for 4:2:0, and an
  // odd width for the packed YUYV family. The byte swaps at the end are tried with zero or
  // negative sizes.
  const Case refused[] = {
      {mcvColorRGB888toYUV420u8, 3, 2},    {mcvColorRGB888toNV21u8, 2, 3},   {mcvColorRGB888toNV12u8, 4, 1},
      {mcvColorRGB888toYUYVu8, 1, 1},      {mcvColorRGB888toYVYUu8, 3, 1},   {mcvColorRGB888toUYVYu8, 5, 2},
      {mcvColorRGB888toVYUYu8, 0, 1},      {mcvColorRGB888toI422Hu8, 3, 4},  {mcvColorRGB888toYV24u8, 1, 0},
      {mcvColorYUYVtoRGB888u8, 3, 1},      {mcvColorYV12toRGB888u8, 2, 5},   {mcvColorYUYVtoNV12u8, 4, 3},
      {mcvColorYUYVtoNV21u8, 3, 2},        {mcvColorYUYVtoYUV420u8, 2, 1},   {mcvColorYV12toNV21u8, 6, 7},
      {mcvColorRGB888toRGB565u8, 0, 0},    {mcvColorBGR888toRGB565u8, 1, 2}, {mcvColorRGB888toBGR888u8, -1, 1},
      {mcvColorBGR888toARGB8888u8, 1, -3},
  };
  std::vector<uint8_t> src(1024, 7);
  for (const Case& c : refused) {
    std::vector<uint8_t> dst(1024, 0xEE);
    EXPECT_EQ(c.kernel(src.data(), dst.data(), c.width, c.height), -2) << c.width << "x" << c.height;
    // A size of 2 x 2 suits these kernels, so -1 here can come only from the null pointer.
    EXPECT_EQ(c.kernel(nullptr, dst.data(), 2, 2), -1);
    EXPECT_EQ(c.kernel(src.data(), nullptr, 2, 2), -1);
    EXPECT_EQ(dst, std::vector<uint8_t>(1024, 0xEE));
  }
}

TEST(ColourKernels, YuyvToI420KeepsTheEvenRowsChroma) {
  // Row 0 has luma 1 to 4 with U 10, 30 and V 20, 40. The chroma of row 1, 99 to 96, must be
  // dropped and not averaged in. NV21 then holds the kept pairs with V first: 20, 10, 40, 30.
  const uint8_t yuyv[16] = {1, 10, 2, 20, 3, 30, 4, 40, 5, 99, 6, 98, 7, 97, 8, 96};
  uint8_t i420[12] = {};
  ASSERT_EQ(mcvColorYUYVtoYUV420u8(yuyv, i420, 4, 2), 0);
  EXPECT_EQ(std::vector<uint8_t>(i420, i420 + 12), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 30, 20, 40}));
  uint8_t nv21[12] = {};
  ASSERT_EQ(mcvColorYUYVtoNV21u8(yuyv, nv21, 4, 2), 0);
  EXPECT_EQ(std::vector<uint8_t>(nv21 + 8, nv21 + 12), (std::vector<uint8_t>{20, 10, 40, 30}));
}

TEST(ColourKernels, Nv21ToI420AndBackIsExact) {
  Image nv21(QSVL_FMT_NV21, 64, 48);
  nv21.Randomise(3);
  Image i420(QSVL_FMT_I420, 64, 48);
  Image again(QSVL_FMT_NV21, 64, 48);
  ASSERT_EQ(mcvColorNV21toI420u8(&nv21.desc, &i420.desc), 0);
  ASSERT_EQ(mcvColorI420toNV21u8(&i420.desc, &again.desc), 0);
  for (int plane = 0; plane < 2; ++plane) {
    // Both planes have 64 bytes of payload per row, since the 24 chroma rows hold 32 pairs.
    // Padding is skipped: it is random in the source and still 0xA5 in the result.
    for (int32_t y = 0; y < (plane ? 24 : 48); ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        ASSERT_EQ(again.planes[plane][y * again.desc.pi32Pitch[plane] + x],
                  nv21.planes[plane][y * nv21.desc.pi32Pitch[plane] + x]);
      }
    }
  }
}

TEST(ColourKernels, DescriptorKernelsWriteWholeBlocksOnly) {
  Image src(QSVL_FMT_NV21, 6, 4);
  src.Randomise(5);
  Image dst(QSVL_FMT_RGB888, 5, 3);
  ASSERT_EQ(mcvColorNV21toRGB888u8(&src.desc, &dst.desc), 0);
  const int32_t pitch = dst.desc.pi32Pitch[0];
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < pitch; ++x) {
      // A 5 x 3 target has room for two whole 2 x 2 blocks across and one down, so only 4 pixels
      // (12 bytes) of the first two rows change. The fifth column, the third row and the padding
      // keep the marker.
      const bool written = y < 2 && x < 12;
      if (!written) {
        EXPECT_EQ(dst.planes[0][y * pitch + x], 0xA5) << x << "," << y;
      }
    }
  }
  // One row holds no whole block, so the kernel succeeds and writes nothing.
  Image flat(QSVL_FMT_RGB888, 4, 1);
  EXPECT_EQ(mcvColorNV21toRGB888u8(&src.desc, &flat.desc), 0);
  EXPECT_EQ(flat.planes[0], std::vector<uint8_t>(flat.planes[0].size(), 0xA5));
  Image wrong(QSVL_FMT_NV12, 6, 4);
  EXPECT_EQ(mcvColorNV21toRGB888u8(&wrong.desc, &dst.desc), -2);
  EXPECT_EQ(mcvColorNV21toRGB888u8(nullptr, &dst.desc), -1);
}

TEST(ColourKernels, BandsFollowWholeRowPairs) {
  using portiva::platform::RowBand;
  RowBand bands[16];
  portiva::platform::SplitIntoPairBands(1080, 16, bands);
  // 1080 rows are 540 pairs. Sixteen bands get 33 pairs each, and the 12 left over go one each to
  // the last 12 bands: 4 * 66 + 12 * 68 = 1080.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bands[i].end - bands[i].first, i < 4 ? 66 : 68) << i;
  EXPECT_EQ(bands[15].first, 1012);
  EXPECT_EQ(bands[15].end, 1080);
  portiva::platform::SplitIntoPairBands(720, 16, bands);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bands[i].end - bands[i].first, i < 8 ? 44 : 46) << i;
  // Three pairs for four bands leave the first band empty, and the odd seventh row joins the last
  // band, which runs from 4 to 7.
  portiva::platform::SplitIntoPairBands(7, 4, bands);
  EXPECT_EQ(bands[0].end - bands[0].first, 0);
  EXPECT_EQ(bands[1].end - bands[1].first, 2);
  EXPECT_EQ(bands[3].first, 4);
  EXPECT_EQ(bands[3].end, 7);
  portiva::platform::SplitIntoPairBands(2, 16, bands);
  EXPECT_EQ(bands[14].end, 0);
  EXPECT_EQ(bands[15].first, 0);
  EXPECT_EQ(bands[15].end, 2);
  // These bands need not hold whole pairs: 1025 / 8 is 128, and the last band takes the extra row.
  portiva::platform::SplitIntoEvenBands(1025, 8, bands);
  EXPECT_EQ(bands[0].end, 128);
  EXPECT_EQ(bands[7].first, 896);
  EXPECT_EQ(bands[7].end, 1025);
}

using SingleKernel = int32_t (*)(const QSVL_OFFSCREEN*, QSVL_OFFSCREEN*);
// Adapts the RGBA kernel to the two-argument type. Its 77 must equal the alpha given to the
// threaded call, or the planes would differ.
int32_t ToRgba(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) { return mcvColorNV21toRGBA8888u8(src, dst, 77); }

// The threaded conversion wakes processors through the hot-plug files; here it meets a machine of four processors
// whose files cannot be read, so nothing is ever written to the real ones.
class ColourThreads : public testing::Test {
 protected:
  static int32_t Four() { return 4; }
  static bool NoFile(int32_t, char*) { return false; }
  static bool NoWrite(int32_t, char) {
    ADD_FAILURE() << "a processor file was written";
    return false;
  }
  // Static because UseProcessorFiles receives its address, which has to stay valid until TearDown
  // replaces it with null.
  static constexpr portiva::platform::ProcessorFiles kMachine = {Four, Four, NoFile, NoWrite};
  void SetUp() override { portiva::platform::UseProcessorFiles(&kMachine); }
  void TearDown() override { portiva::platform::UseProcessorFiles(nullptr); }
};

// The threaded conversion against the single kernel, for every pair, on sizes with odd rows and columns.
TEST_F(ColourThreads, GivesTheSingleKernelsBytesForEveryPair) {
  struct Pair {
    uint32_t from, to;
    SingleKernel kernel;
  };
  // The order matters: mcvColorCvtFunc must return the position of each pair in this table, which
  // index counts along.
  const Pair pairs[] = {
      {QSVL_FMT_NV21, QSVL_FMT_RGBA8888, ToRgba},
      {QSVL_FMT_NV21, QSVL_FMT_RGB888, mcvColorNV21toRGB888u8},
      {QSVL_FMT_NV21, QSVL_FMT_BGR888, mcvColorNV21toBGR888u8},
      {QSVL_FMT_NV21, QSVL_FMT_I420, mcvColorNV21toI420u8},
      {QSVL_FMT_NV12, QSVL_FMT_I420, mcvColorNV12toI420u8},
      {QSVL_FMT_I420, QSVL_FMT_RGB888, mcvColorI420toRGB888u8},
      {QSVL_FMT_I420, QSVL_FMT_NV21, mcvColorI420toNV21u8},
      {QSVL_FMT_I420, QSVL_FMT_YUYV, mcvColorI420toYUYVu8},
  };
  // One handle serves every pair and size, so a conversion must leave it usable for the next.
  mcvColorCvtHandle* handle = mcvColorCvtInit_MultiThreads(nullptr);
  ASSERT_NE(handle, nullptr);
  const uint8_t alpha = 77;
  int index = 0;
  for (const Pair& pair : pairs) {
    // Besides odd sizes, 64 x 2 has a single pair of rows, fewer than the threads could share, and
    // 20 x 1 has no whole pair at all.
    for (const auto& [w, h] : {std::pair{37, 29}, std::pair{64, 2}, std::pair{8, 7}, std::pair{20, 1}}) {
      Image src(pair.from, w, h);
      src.Randomise(static_cast<uint32_t>(w * h));
      const Image src_copy = src;
      Image single(pair.to, w, h);
      Image threaded(pair.to, w, h);
      ASSERT_EQ(pair.kernel(&src.desc, &single.desc), 0);
      EXPECT_EQ(mcvColorCvtFunc(&src.desc, &threaded.desc), index);
      ASSERT_EQ(mcvColorCvtProcess_MultiThreads(handle, &src.desc, &threaded.desc, &alpha), 0);
      // Compares whole planes with their padding, so a band writing past its rows or columns is
      // caught too.
      EXPECT_EQ(threaded.planes, single.planes)
          << std::hex << pair.from << " to " << pair.to << std::dec << " " << w << "x" << h;
      EXPECT_EQ(src.planes, src_copy.planes);
    }
    ++index;
  }
  Image nv21(QSVL_FMT_NV21, 8, 8);
  Image yuyv(QSVL_FMT_YUYV, 8, 8);
  EXPECT_EQ(mcvColorCvtFunc(&nv21.desc, &yuyv.desc), -1);
  EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle, &nv21.desc, &yuyv.desc, nullptr), -2);
  // A refused pair must leave the target untouched, and so must the missing alpha below.
  EXPECT_EQ(yuyv.planes[0], std::vector<uint8_t>(yuyv.planes[0].size(), 0xA5));
  Image rgba(QSVL_FMT_RGBA8888, 8, 8);
  EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle, &nv21.desc, &rgba.desc, nullptr), -1) << "RGBA needs alpha";
  EXPECT_EQ(rgba.planes[0], std::vector<uint8_t>(rgba.planes[0].size(), 0xA5));
  Image rgb(QSVL_FMT_RGB888, 8, 8);
  EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle, &nv21.desc, &rgb.desc, nullptr), 0) << "others do not";
  EXPECT_EQ(mcvColorCvtProcess_MultiThreads(nullptr, &nv21.desc, &rgb.desc, nullptr), -1);
  EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle, nullptr, &rgb.desc, nullptr), -1);
  mcvColorCvtProcess();
  EXPECT_EQ(mcvColorCvtUnInit_MultiThreads(handle), 0);
  EXPECT_EQ(mcvColorCvtUnInit_MultiThreads(nullptr), -1);
}

}  // namespace
