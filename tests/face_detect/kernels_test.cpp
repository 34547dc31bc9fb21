// Detection memory, square roots, integral and level images, matrix headers, frame sampling and window zooms.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "face_detect/cascade/square_root.h"
#include "face_detect/tracking/mem_storage.h"
#include "portiva/face_detect_kernels.h"

namespace {

TEST(DetectionMemory, BlocksAre32AlignedWithThePoolAddressJustBefore) {
  for (uint32_t size : {1u, 100u, 4095u, 4096u, 100000u}) {
    void* block = fpqf_qfAlloc(size, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    void* rawPointer = nullptr;
    std::memcpy(&rawPointer, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(rawPointer));
    const auto raw = reinterpret_cast<uintptr_t>(rawPointer);
    const auto at = reinterpret_cast<uintptr_t>(block);
    EXPECT_GE(at - raw, 9u);
    EXPECT_LE(at - raw, 40u);
    fpqf_qfFree(&block, nullptr);
    EXPECT_EQ(block, nullptr);
    fpqf_qfFree(&block, nullptr);  // a second free through the cleared variable is harmless
  }
  EXPECT_EQ(fpqf_qfAlloc(0x40000001u, nullptr), nullptr);
  alignas(32) uint8_t foreign[64] = {};
  void* unaligned = foreign + 4;
  fpqf_qfFree(&unaligned, nullptr);
  EXPECT_EQ(unaligned, foreign + 4);
}

TEST(DetectionMemory, ImageRowsAreRoundedToWholeWords) {
  qfMemManager* allocator = portiva::face_detect::fpqf_qfCreateMemManager(4096, nullptr);
  ASSERT_NE(allocator, nullptr);
  struct Case {
    int32_t width;
    uint32_t depth;
    int32_t channels;
    int32_t step;
  };
  for (const Case& c : {Case{37, QF_DEPTH_8U, 1, 40}, Case{38, QF_DEPTH_16S, 1, 76}, Case{5, QF_DEPTH_32S, 1, 20},
                        Case{5, QF_DEPTH_8U, 3, 16}}) {
    qfImage* image = fpqf_qfCreateImage(c.width, 3, c.depth, c.channels, allocator);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->headerSize, 28);
    EXPECT_EQ(image->widthStep, c.step);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image->data) % 8, 0u);
    image->data[3 * c.step - 1] = 7;  // the last byte of the pixels lies inside the slice
  }
  uint8_t pixels[16];
  qfImage* header = fpqf_qfCreateImageHeader(4, 4, QF_DEPTH_8U, 1, pixels, allocator);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->data, pixels);
  // Sizes whose rows or block pass 32 bits, and negative ones, get no image: the rows' bytes and the row's bits had
  // wrapped, to a block under a header claiming the whole geometry.
  struct Wild {
    int32_t width, height;
    uint32_t depth;
  };
  for (const Wild& w : {Wild{65536, 65537, QF_DEPTH_8U}, Wild{1 << 27, 4, QF_DEPTH_32S}, Wild{-5, 3, QF_DEPTH_8U},
                        Wild{5, -3, QF_DEPTH_8U}}) {
    EXPECT_EQ(fpqf_qfCreateImage(w.width, w.height, w.depth, 1, allocator), nullptr) << w.width << " x " << w.height;
  }
  portiva::face_detect::fpqf_qfDestroyMemManager(&allocator);
}

TEST(SquareRoots, TableRootMatchesItsStatedValues) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 0},       {3, 1},        {255, 15}, {256, 16},          {65535, 255},
                                               {65536, 256}, {100000, 314}, {-5, -1},  {2147483647, 46080}};
  for (const auto& [value, root] : cases) EXPECT_EQ(qfSqrtTab(value), root) << value;
  // Always from below, and within the table's precision.
  std::mt19937 random(5);
  for (int i = 0; i < 1000; ++i) {
    const auto v = static_cast<int32_t>(random() >> 1);
    const double exact = std::sqrt(static_cast<double>(v));
    EXPECT_LE(qfSqrtTab(v), exact + 1e-9);
    EXPECT_GE(qfSqrtTab(v), exact * 0.93 - 1);
  }
}

TEST(SquareRoots, ExactRootIsTheFloorRoot) {
  std::mt19937_64 random(9);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t v = random() >> 4;  // below 2^60
    const uint64_t r = qfSqrt64(v);
    EXPECT_LE(r * r, v);
    EXPECT_GT((r + 1) * (r + 1), v);
  }
}

// Buffers of the 16-bit integral with its scratch rows, and of the squared sums.
struct Integrals {
  int32_t width;
  int32_t height;
  int32_t step;  // entries per row
  std::vector<uint16_t> sums;
  std::vector<uint32_t> squares;
  Integrals(int32_t w, int32_t h)
      : width(w),
        height(h),
        step(w + 1),
        sums(static_cast<size_t>(h + 3) * (w + 1) + 8),
        squares(static_cast<size_t>(h + 3) * (w + 1) + 8) {}
  uint16_t S(int y, int x) const { return sums[static_cast<size_t>(y) * step + x]; }
  uint32_t Q(int y, int x) const { return squares[static_cast<size_t>(y) * step + x]; }
};

TEST(IntegralImages, SumsWrapAt16BitsAndBoxesStayExact) {
  Integrals small(4, 1);
  const std::vector<uint8_t> ones(4, 255);
  iqfIntegralImage_8u16u_32s_C1R_Sparse_32shift(ones.data(), 4, small.sums.data(), 2 * small.step, small.squares.data(),
                                                4 * small.step, 4, 1);
  for (int x = 0; x <= 4; ++x) {
    EXPECT_EQ(small.S(1, x), 255 * x);
    EXPECT_EQ(small.Q(1, x), 65025u * x);
  }
  // The halving forms sum 127 and 16129 for a pixel of 255.
  Integrals halved(4, 1);
  iqfIntegralImage_8u16u_32s_C1R_FD(ones.data(), 4, halved.sums.data(), 2 * halved.step, halved.squares.data(),
                                    4 * halved.step, 4, 1);
  EXPECT_EQ(halved.S(1, 1), 127);
  EXPECT_EQ(halved.Q(1, 1), 16129u);

  Integrals big(300, 300);
  const std::vector<uint8_t> white(300 * 300, 255);
  iqfIntegralImage_8u16u_32s_C1R_SPARSE_FT(white.data(), 300, big.sums.data(), 2 * big.step, big.squares.data(),
                                           4 * big.step, 300, 300);
  EXPECT_EQ(big.S(300, 300), 22950000 % 65536);
  qfImage integral{28, big.step, 301, QF_DEPTH_16S, 1, 2 * big.step, reinterpret_cast<uint8_t*>(big.sums.data())};
  std::vector<uint8_t> level(300 * 300, 9);
  qfImage out{28, 300, 300, QF_DEPTH_8U, 1, 300, level.data()};
  fpqf_ComputeimgpyramidbasedonIntegral(&out, &integral, 300, 300, 3, 0, 0);
  for (int y = 0; y <= 292; y += 17) {
    for (int x = 0; x <= 292; x += 13) EXPECT_EQ(level[y * 300 + x], 255);
    EXPECT_EQ(level[y * 300 + 299], 0);
  }
  EXPECT_EQ(level[299 * 300], 9);  // the bottom 7 rows are not written
}

TEST(IntegralImages, LevelImagesHoldFlooredBlockMeans) {
  std::vector<uint8_t> pixels(36);
  for (int i = 0; i < 36; ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  Integrals integrals(6, 6);
  iqfIntegralImage_8u16u_32s_C1R_SPARSE_FT(pixels.data(), 6, integrals.sums.data(), 2 * integrals.step, nullptr, 0, 6,
                                           6);
  qfImage integral{28, 7, 7, QF_DEPTH_16S, 1, 14, reinterpret_cast<uint8_t*>(integrals.sums.data())};
  std::vector<uint8_t> level(36, 99);
  qfImage out{28, 6, 6, QF_DEPTH_8U, 1, 6, level.data()};
  fpqf_ComputeimgpyramidbasedonIntegral(&out, &integral, 6, 6, 2, 0, 0);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      int expected = 99;
      if (y <= 2 && x <= 2) {
        int sum = 0;
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i) sum += pixels[(y + j) * 6 + x + i];
        }
        expected = sum / 16;
      } else if (y <= 2) {
        expected = 0;
      }
      EXPECT_EQ(level[y * 6 + x], expected) << x << "," << y;
    }
  }
  // Fewer rows than the block side: nothing is written.
  std::vector<uint8_t> untouched(36, 5);
  qfImage flat{28, 6, 6, QF_DEPTH_8U, 1, 6, untouched.data()};
  fpqf_ComputeimgpyramidbasedonIntegral(&flat, &integral, 6, 3, 2, 0, 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(36, 5));
}

TEST(MatrixHeaders, ImagesConvertByTheirDepth) {
  uint8_t pixels[64] = {};
  qfMat header{};
  int32_t coi = 7;
  qfImage unsigned16{28, 4, 4, 16, 1, 8, pixels};
  EXPECT_EQ(fpqf_qfGetMat(&unsigned16, &header, &coi), nullptr);
  EXPECT_EQ(coi, 0);
  qfImage row{28, 5, 1, QF_DEPTH_8U, 1, 8, pixels};
  const qfMat* mat = fpqf_qfGetMat(&row, &header, nullptr);
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->step, 0);
  EXPECT_EQ(mat->type, 0x42420000 | 0x200);
  qfImage wide{28, 3, 4, QF_DEPTH_64S, 1, 32, pixels};
  mat = fpqf_qfGetMat(&wide, &header, nullptr);
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->type & 31, 6);
  EXPECT_EQ(mat->type & 0x200, 0);  // rows of 32 bytes hold 24 bytes of samples
  EXPECT_EQ(fpqf_qfGetMat(mat, &header, nullptr), mat);
}

TEST(MatrixHeaders, TheIntegralOfASmallPatchIsExact) {
  std::vector<uint8_t> pixels(50 * 50);
  std::mt19937 random(3);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
  std::vector<int32_t> sums(51 * 51, -1);
  std::vector<int32_t> squares(51 * 51, -1);
  qfImage src{28, 50, 50, QF_DEPTH_8U, 1, 50, pixels.data()};
  qfImage sum{28, 51, 51, QF_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(sums.data())};
  qfImage sq{28, 51, 51, QF_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(squares.data())};
  fpqf_qfIntegral_smallrect(&src, &sum, &sq);
  int64_t s = 0;
  int64_t q = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 20; ++x) {
      s += pixels[y * 50 + x];
      q += pixels[y * 50 + x] * pixels[y * 50 + x];
    }
  }
  EXPECT_EQ(sums[30 * 51 + 20], s);
  EXPECT_EQ(squares[30 * 51 + 20], q);
  // A float sum matrix is left unwritten.
  std::vector<double> floats(51 * 51, -1.0);
  qfImage floatSum{28, 51, 51, 64, 1, 408, reinterpret_cast<uint8_t*>(floats.data())};
  fpqf_qfIntegral(&src, &floatSum, nullptr);
  EXPECT_EQ(floats[51 * 51 - 1], -1.0);
}

TEST(AreaResize, HalvingAveragesBlocksAndEqualSizesCopy) {
  std::vector<uint8_t> pixels(8 * 8);
  for (int i = 0; i < 64; ++i) pixels[i] = static_cast<uint8_t>((i * 29) % 256);
  std::vector<int32_t> sums(9 * 9);
  qfImage src{28, 8, 8, QF_DEPTH_8U, 1, 8, pixels.data()};
  qfImage sum{28, 9, 9, QF_DEPTH_32S, 1, 36, reinterpret_cast<uint8_t*>(sums.data())};
  fpqf_qfIntegral(&src, &sum, nullptr);
  std::vector<uint8_t> half(16, 0);
  qfImage dst{28, 4, 4, QF_DEPTH_8U, 1, 4, half.data()};
  int32_t work[2 * 9];
  qfResize_area(work, &src, &dst, &sum, 8, 8, 4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int total = pixels[(2 * y) * 8 + 2 * x] + pixels[(2 * y) * 8 + 2 * x + 1] +
                        pixels[(2 * y + 1) * 8 + 2 * x] + pixels[(2 * y + 1) * 8 + 2 * x + 1];
      EXPECT_NEAR(half[y * 4 + x], total / 4, 1) << x << "," << y;
    }
  }
  std::vector<uint8_t> copy(64, 0);
  qfImage same{28, 8, 8, QF_DEPTH_8U, 1, 8, copy.data()};
  qfResize_area(work, &src, &same, &sum, 8, 8, 8, 8);
  EXPECT_EQ(copy, pixels);
  // Nearest at step 1024 copies too.
  std::vector<uint8_t> nearest(64, 0);
  NNResize_fixZoomLevel(pixels.data(), 8, nearest.data(), 8, 8, 8, 1024);
  EXPECT_EQ(nearest, pixels);
}

// The area resizes take a host's scale. One that is not a positive number, or whose position table (i f) or gain
// (65536 / f^2) leaves 32 bits, writes nothing; a centre at the end of 32 bits puts the area left of the integral,
// whose first column is zero, so the rect is black.
TEST(AreaResize, RefusesScalesItCannotTabulate) {
  std::vector<uint8_t> pixels(8 * 8, 200);
  std::vector<int32_t> sums(9 * 9);
  qfImage src{28, 8, 8, QF_DEPTH_8U, 1, 8, pixels.data()};
  qfImage sum{28, 9, 9, QF_DEPTH_32S, 1, 36, reinterpret_cast<uint8_t*>(sums.data())};
  fpqf_qfIntegral(&src, &sum, nullptr);
  int32_t work[2 * 5];
  constexpr uint8_t kMark = 7;
  const std::vector<uint8_t> untouched(16, kMark);
  for (const float scale : {0.0f, -2.0f, std::nanf(""), INFINITY, 1e-3f, 3e9f}) {
    SCOPED_TRACE(scale);
    std::vector<uint8_t> rect(16, kMark);
    qfImage dst{28, 4, 4, QF_DEPTH_8U, 1, 4, rect.data()};
    qfResize_area_rect(work, &src, &dst, &sum, scale, 4, 4);
    EXPECT_EQ(rect, untouched);
  }
  std::vector<uint8_t> rect(16, kMark);
  qfImage dst{28, 4, 4, QF_DEPTH_8U, 1, 4, rect.data()};
  qfResize_area(work, &src, &dst, &sum, 8, 8, 0, 4);  // no destination columns: an infinite scale
  EXPECT_EQ(rect, untouched);
  qfResize_area_rect(work, &src, &dst, &sum, 2.0f, INT32_MIN, 4);
  EXPECT_EQ(rect, std::vector<uint8_t>(16, 0));
}

TEST(FrameSampling, NearestZoomsCopyAtStep1024AndAgreeAcrossLayouts) {
  // A 6 x 4 frame: luma, and chroma as NV12 (U, V pairs) and NV21 (V, U pairs).
  std::vector<uint8_t> luma(6 * 4);
  for (int i = 0; i < 24; ++i) luma[i] = static_cast<uint8_t>(i * 9);
  std::vector<uint8_t> nv12(6 * 2);
  std::vector<uint8_t> nv21(6 * 2);
  for (int i = 0; i < 6; ++i) {
    nv12[2 * i] = nv21[2 * i + 1] = static_cast<uint8_t>(100 + i);  // U
    nv12[2 * i + 1] = nv21[2 * i] = static_cast<uint8_t>(150 + i);  // V
  }
  std::vector<uint8_t> out(6 * 4, 0);
  ZoomLPYIUV420Y(out.data(), 6, 1024, 6, luma.data(), 6, 4);
  EXPECT_EQ(out, luma);  // a width that is not a multiple of four is written whole
  uint8_t u12[6], v12[6], u21[6], v21[6];
  ZoomLPYIUV420UV(u12, v12, 2048, 3, nv12.data(), 3, 2, 6);
  ZoomLPYUV420UV(u21, v21, 2048, 3, nv21.data(), 3, 2, 6);
  EXPECT_EQ(std::vector<uint8_t>(u12, u12 + 6), std::vector<uint8_t>(u21, u21 + 6));
  EXPECT_EQ(std::vector<uint8_t>(v12, v12 + 6), std::vector<uint8_t>(v21, v21 + 6));
  EXPECT_EQ(u12[1], 101);
  EXPECT_EQ(v12[4], 154);
}

TEST(FrameSampling, SkinTestsClearOnlyLowLabels) {
  // U, V pairs: grey (skin), blue-ish (not skin) and a tracked face's label over blue.
  const uint8_t chroma[6] = {128, 128, 160, 120, 160, 120};
  uint8_t mask[3] = {1, 1, 2};
  uint8_t u[3], v[3];
  ZoomLPYIUV420UV_WithSkin(u, v, 2048, mask, chroma, 3, 1, 6, 3, 3);
  EXPECT_EQ(mask[0], 1);
  EXPECT_EQ(mask[1], 0);
  EXPECT_EQ(mask[2], 2);
  // The grey-UYVY mask also clears the last width mod 4 bytes of a row.
  std::vector<uint8_t> labels = {1, 1, 3, 1, 1, 1};
  const std::vector<uint8_t> gu(6, 128);
  const std::vector<uint8_t> gv(6, 128);
  qfImage m{28, 6, 1, QF_DEPTH_8U, 1, 8, labels.data()};
  const int32_t pitch = 6;
  CreateImageMask_MONOUYV422(&pitch, gu.data(), &pitch, gv.data(), &m);
  EXPECT_EQ(labels, (std::vector<uint8_t>{1, 1, 3, 1, 0, 0}));
}

TEST(FrameSampling, RgbChromaOfPureColours) {
  // Two pixels a pair, the second one's colour: blue, red, yellow; chroma comes from odd rows.
  const uint8_t rows[2][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  struct Case {
    uint8_t r, g, b;
    int u, v;
  };
  for (const Case& c : {Case{0, 0, 255, 255, -1}, Case{255, 0, 0, -1, 255}, Case{255, 255, 0, 0, -1}}) {
    uint8_t frame[2][6];
    std::memcpy(frame, rows, sizeof(frame));
    for (int y = 0; y < 2; ++y) {
      frame[y][3] = c.r;
      frame[y][4] = c.g;
      frame[y][5] = c.b;
    }
    uint8_t y[4], u[1], v[1];
    ZoomYUV_R8G8B8_still(y, u, v, 1, 6, 1024, 2, &frame[0][0], 2, 2);
    if (c.u >= 0) {
      EXPECT_EQ(u[0], c.u);
    }
    if (c.v >= 0) {
      EXPECT_EQ(v[0], c.v);
    }
  }
}

// The window zooms take a host's scale and centre. A 16 x 12 source whose luma is 10 y + x, as a YUYV frame for the
// nearest zoom and as a plane for the bilinear one, cut into an 8 x 8 window cleared to 255.
class WindowZooms : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 16;
  static constexpr int32_t kHeight = 12;
  static constexpr int32_t kSide = 8;
  static constexpr uint8_t kCleared = 255;
  static uint8_t Luma(int32_t x, int32_t y) { return static_cast<uint8_t>(10 * y + x); }

  WindowZooms() : packed_(2 * kWidth * kHeight, 0), plane_(kWidth * kHeight) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) packed_[2 * (y * kWidth + x)] = plane_[y * kWidth + x] = Luma(x, y);
    }
  }
  std::vector<uint8_t> Nearest(float scale, int32_t cx, int32_t cy) const {
    std::vector<uint8_t> window(kSide * kSide, kCleared);
    ZoomYUV422Y_NN_rect(window.data(), kSide, packed_.data(), 2 * kWidth, kWidth, kHeight, kSide, kSide, scale, cx, cy);
    return window;
  }
  std::vector<uint8_t> Bilinear(float scale, int32_t cx, int32_t cy) const {
    std::vector<uint8_t> window(kSide * kSide, kCleared);
    ZoomFDYUV420Y_bilinear_rect(window.data(), kSide, plane_.data(), kWidth, kWidth, kHeight, kSide, kSide, scale, cx,
                                cy);
    return window;
  }

  std::vector<uint8_t> packed_, plane_;
};

// A scale that is not a positive number, or whose Q10 step or inverse leaves 32 bits, writes nothing; so does a
// centre so far out that no sample of the window reaches the source (its distance overflowed 32 bits before).
TEST_F(WindowZooms, RefuseWhatCannotBePlaced) {
  struct Case {
    const char* what;
    float scale;
    int32_t cx, cy;
  };
  const Case cases[] = {
      {"zero", 0.0f, 8, 6},
      {"negative", -2.0f, 8, 6},
      {"not a number", std::nanf(""), 8, 6},
      {"infinite", INFINITY, 8, 6},
      {"below 2^-21", 1e-30f, 8, 6},
      {"2^21 and above", 3e6f, 8, 6},
      {"the largest float", 3.4e38f, 8, 6},
      {"centre at the right end of 32 bits", 1.0f, INT32_MAX, 6},
      {"centre at the top end of 32 bits", 1.0f, 8, INT32_MIN},
  };
  const std::vector<uint8_t> untouched(kSide * kSide, kCleared);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Nearest(c.scale, c.cx, c.cy), untouched);
    EXPECT_EQ(Bilinear(c.scale, c.cx, c.cy), untouched);
  }
}

// At two million source pixels a window pixel the products of step and size pass 32 bits. Exactly, the nearest zoom
// then takes the centre's row and column at window position 4 and the source's edges on either side of it, within
// its one-pixel margin (and a first column rounded up to 4); the bilinear zoom samples half a step off the centre,
// so each half of the window takes the edge on its side.
TEST_F(WindowZooms, AWildScaleSamplesAsExactArithmeticWould) {
  const std::vector<uint8_t> nearest = Nearest(2e6f, 5, 7);
  const auto at = [](const std::vector<uint8_t>& w, int32_t i, int32_t j) { return w[j * kSide + i]; };
  EXPECT_EQ(at(nearest, 4, 4), Luma(5, 7));
  EXPECT_EQ(at(nearest, 4, 1), Luma(5, 0));
  EXPECT_EQ(at(nearest, 5, 4), Luma(kWidth - 1, 7));
  EXPECT_EQ(at(nearest, 6, 6), Luma(kWidth - 1, kHeight - 1));
  EXPECT_EQ(at(nearest, 3, 4), kCleared);
  EXPECT_EQ(at(nearest, 4, 0), kCleared);
  EXPECT_EQ(at(nearest, 7, 4), kCleared);
  EXPECT_EQ(at(nearest, 4, 7), kCleared);
  const std::vector<uint8_t> bilinear = Bilinear(2e6f, 5, 7);
  EXPECT_EQ(at(bilinear, 0, 0), Luma(0, 0));
  EXPECT_EQ(at(bilinear, 3, 4), Luma(0, kHeight - 1));
  EXPECT_EQ(at(bilinear, 4, 3), Luma(kWidth - 1, 0));
  EXPECT_EQ(at(bilinear, 7, 7), Luma(kWidth - 1, kHeight - 1));
}

}  // namespace
