/*
 * Checks the image helpers under the face tracker: creating images, cropping and scaling a face
 * out of a camera frame, warping, turning, filtering, grey conversion and resizing. Each test
 * draws a small source whose result can be worked out by hand, calls one helper, and looks at the
 * return code and at chosen pixels. Refusals matter as much as results, so destinations and crop
 * boxes are first filled with a marker that shows whether a refused call wrote to them.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "portiva/landmark.h"
#include "portiva/offscreen.h"

namespace {

// Releases its image at the end of the scope, even when an ASSERT leaves the test early. It must
// not be copied, since both copies would release the same image.
struct Owned {
  fot_image* image;
  Owned(int w, int h, int kind) : image(CreateImage(nullptr, w, h, kind)) {}
  ~Owned() { ReleaseImage(nullptr, image); }
  uint8_t* Bytes() const { return static_cast<uint8_t*>(image->data); }
};

// The sequence depends on the seed alone, so a failure repeats. It takes the top byte of each
// state because the low bits of such a generator have short periods.
std::vector<uint8_t> Noise(int w, int h, uint32_t seed) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  for (auto& p : v) p = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return v;
}

TEST(TrackerImage, CreateZeroesAndRejectsBadSizes) {
  Owned mag(200, 200, 1);
  ASSERT_NE(mag.image, nullptr);
  const auto* p = static_cast<const uint16_t*>(mag.image->data);
  for (int i = 0; i < 200 * 200; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(CreateImage(nullptr, 0, 5, 0), nullptr);
  EXPECT_EQ(CreateImage(nullptr, 5, 5, -1), nullptr);
}

TEST(TrackerImage, HeaderOverABufferPutsPixelsRightAfterIt) {
  // The header lies at the start of the buffer itself, hence the alignment. Nothing is released
  // here, as the memory belongs to the test.
  alignas(16) uint8_t buffer[sizeof(fot_image) + 16];
  fot_image* image = nullptr;
  setImageChar(&image, buffer, 4, 4);
  ASSERT_EQ(static_cast<void*>(image), static_cast<void*>(buffer));
  EXPECT_EQ(image->data, buffer + sizeof(fot_image));
}

TEST(NormFace, WidensTheDetectorRectangleAndReportsItsCrop) {
  std::vector<uint8_t> luma(400 * 400, 100);
  FOT_FRAME frame{QSVL_FMT_GRAY, luma.data(), 400, 400, 400};
  Owned dst(200, 200, 0);
  int32_t crop[4], box[4];
  float scale = 0;
  ASSERT_EQ(norm_face(dst.image, &frame, 100, 100, 80, 80, 200, crop, &scale, 0, 1, box), 0);
  // The side grows by half, from 80 to 120. Centred on the rectangle, the crop would start at 80
  // both ways; it starts 2 lower vertically.
  EXPECT_EQ(crop[0], 80);
  EXPECT_EQ(crop[1], 82);
  EXPECT_EQ(crop[2], 120);
  EXPECT_FLOAT_EQ(scale, 200.0f / 120.0f);
  EXPECT_EQ(dst.Bytes()[100 * 200 + 100], 100);
}

TEST(NormFace, RefusedFormatAndEmptyRectangle) {
  std::vector<uint8_t> rgb(64 * 64 * 3, 50);
  FOT_FRAME frame{QSVL_FMT_RGB888, rgb.data(), 64, 64, 64 * 3};
  Owned dst(100, 100, 0);
  std::memset(dst.Bytes(), 7, 100 * 100);
  int32_t crop[4] = {-1, -1, -1, -1}, box[4];
  float scale = 0;
  // An unsupported format still clears the destination and reports the crop, whose side is 30 * 3
  // / 2 = 45, whereas the bad rectangles below leave both alone.
  EXPECT_EQ(norm_face(dst.image, &frame, 10, 10, 30, 30, 100, crop, &scale, 0, 1, box), 7);
  EXPECT_EQ(crop[2], 45);  // written before the format is checked
  EXPECT_EQ(dst.Bytes()[5050], 0);
  // A rectangle without size would divide by zero: nothing is written.
  frame.format = QSVL_FMT_GRAY;
  std::memset(dst.Bytes(), 7, 100 * 100);
  crop[0] = -1;
  EXPECT_EQ(norm_face(dst.image, &frame, 10, 10, 0, 1, 100, crop, &scale, 0, 1, box), 5);
  EXPECT_EQ(crop[0], -1);
  EXPECT_EQ(dst.Bytes()[0], 7);
  // Wild rectangles, whose size, margins or scale would overflow 32 bits, are refused the same way.
  for (const auto& r : {std::array<int32_t, 4>{INT32_MAX - 5, 10, 40, 40}, std::array<int32_t, 4>{10, 10, INT32_MAX, 9},
                        std::array<int32_t, 4>{INT32_MIN, INT32_MIN, 40, 40}}) {
    EXPECT_EQ(norm_face(dst.image, &frame, r[0], r[1], r[2], r[3], 100, crop, &scale, 0, 1, box), 5);
  }
  EXPECT_EQ(crop[0], -1);
}

// The tracked square's side is the mean of the rectangle's sides, which a host's wild sizes overflowed in 32 bits.
TEST(NormFace, AffineSideIsTheMeanOfWildSizes) {
  hFot handle = fot_create(nullptr);
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> luma(64 * 64, 50);
  FOT_FRAME frame{QSVL_FMT_GRAY, luma.data(), 64, 64, 64};
  int32_t crop[4] = {};
  float scale = 0;
  ASSERT_EQ(norm_face_affine(handle[0], &frame, 3, 4, INT32_MAX, INT32_MAX - 2, crop, &scale, 0), 0);
  // The two sides add up to more than 32 bits can hold, though their mean, INT32_MAX - 1, fits.
  EXPECT_EQ(crop[2], INT32_MAX - 1);
  EXPECT_EQ(crop[3], INT32_MAX - 1);
  EXPECT_EQ(norm_face_affine(handle[0], &frame, 3, 4, INT32_MIN, INT32_MIN, crop, &scale, 0), 5);
  fot_release(nullptr, &handle);
}

TEST(AffineImage, IdentityIsTheMeanOfEachTwoByTwoBlock) {
  Owned src(8, 8, 0), dst(8, 8, 0);
  const auto noise = Noise(8, 8, 3);
  std::memcpy(src.Bytes(), noise.data(), 64);
  const float identity[6] = {1, 0, 0, 0, 1, 0};
  ASSERT_EQ(affine_image(dst.image, src.image, identity), 0);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int sum = noise[y * 8 + x] + noise[y * 8 + x + 1] + noise[(y + 1) * 8 + x] + noise[(y + 1) * 8 + x + 1];
      // Even the identity samples half a pixel in, so no pixel is simply copied. The sum is
      // divided as an integer and drops its fraction.
      ASSERT_EQ(dst.Bytes()[y * 8 + x], sum / 4) << x << "," << y;
    }
  }
  EXPECT_EQ(dst.Bytes()[7], 0);  // the last column has no right neighbour
}

TEST(AffineImage, BandsCoverEveryRowEvenWhenTheHeightDoesNotDivide) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, 4);
  ASSERT_NE(engine, nullptr);
  Owned src(50, 50, 0), dst(50, 50, 0);
  std::memset(src.Bytes(), 90, 50 * 50);
  const float shift[6] = {1, 0, 0.25f, 0, 1, 0.25f};
  // Four equal bands of 50 rows take 12 each and reach row 47, so the last band must also take
  // what is left.
  ASSERT_EQ(affine_imge_parallel(engine, dst.image, src.image, shift), 0);
  // Rows 48 (the last band's remainder) are filled; row 49 lies outside the source's last pair of rows.
  EXPECT_EQ(dst.Bytes()[48 * 50 + 10], 90);
  mcvParallelUninit(engine);
}

TEST(RotaImg, QuarterTurnsUndoEachOther) {
  Owned a(16, 16, 0), b(16, 16, 0), c(16, 16, 0);
  const auto noise = Noise(16, 16, 9);
  std::memcpy(a.Bytes(), noise.data(), 256);
  rota_img(b.image, a.image, 2);
  rota_img(c.image, b.image, 3);
  EXPECT_EQ(std::memcmp(a.Bytes(), c.Bytes(), 256), 0);
  // Without this check, a rotation that merely copied its source would pass the one above.
  EXPECT_NE(std::memcmp(a.Bytes(), b.Bytes(), 256), 0);
}

TEST(Filter1D, SmoothsTheInteriorAndRefusesKernelsWithoutACentreOrScale) {
  Owned src(5, 1, 0), dst(5, 1, 0);
  const uint8_t row[5] = {0, 3, 6, 9, 12};
  std::memcpy(src.Bytes(), row, 5);
  const int32_t box[3] = {1, 1, 1};
  Filter1D(dst.image, src.image, box, 3, 0);
  // The kernel's sum is the divisor: (0 + 3 + 6) / 3 = 3. The last pixel has no right neighbour
  // and stays 0, although its source is 12.
  const uint8_t expected[5] = {0, 3, 6, 9, 0};
  EXPECT_EQ(std::memcmp(dst.Bytes(), expected, 5), 0);
  std::memset(dst.Bytes(), 77, 5);
  // These weights add up to 0 and would divide by zero. The two-entry kernel after them has no
  // middle entry; both calls must leave the 77s in place.
  const int32_t zero_sum[3] = {1, -2, 1};
  Filter1D(dst.image, src.image, zero_sum, 3, 0);
  const int32_t even[2] = {1, 1};
  Filter1D(dst.image, src.image, even, 2, 0);
  EXPECT_EQ(dst.Bytes()[2], 77);
}

TEST(Bgr2Gray, ADestinationLargerThanTheFrameIsRefused) {
  std::vector<uint8_t> bgr(4 * 4 * 3, 200);
  FOT_FRAME frame{QSVL_FMT_BGR888, bgr.data(), 4, 4, 12};
  Owned small(4, 4, 0), large(8, 8, 0);
  EXPECT_EQ(bgr2gray(small.image, &frame), 0);
  // The weights add up to 1024, so the shift by 10 restores the scale and an even 200 stays 200.
  EXPECT_EQ(small.Bytes()[5], (117 * 200 + 601 * 200 + 306 * 200) >> 10);
  EXPECT_EQ(bgr2gray(large.image, &frame), -1);
  frame.format = QSVL_FMT_GRAY;
  EXPECT_EQ(bgr2gray(small.image, &frame), -2);
}

TEST(Resizers, AnEmptySourceCannotFillADestination) {
  alignas(16) uint8_t buffer[sizeof(fot_image) + 16] = {};
  fot_image* empty = nullptr;
  // The empty image is built over a local buffer because CreateImage refuses a size of 0.
  setImage(&empty, buffer, 0, 0);
  Owned bytes(2, 2, 0), words(2, 2, 2);
  std::memset(bytes.Bytes(), 9, 4);
  EXPECT_EQ(ResizeImageChar(bytes.image, empty), -1);
  EXPECT_EQ(ResizeImage(words.image, empty), -1);
  EXPECT_EQ(ResizeImageBili(words.image, empty), -1);
  EXPECT_EQ(bytes.Bytes()[3], 9);
}

}  // namespace
