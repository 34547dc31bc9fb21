// The still detector's image preparation: the base image and skin mask of a photograph, the scan level of a factor,
// and the resampled area of the local-region check, on small hand-made images whose samples can be worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "face_detect/image/still_zoom.h"
#include "face_detect/still/still_detector.h"
#include "portiva/face_detect.h"
#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {
namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// The luma ramp of every test image, small enough to stay below 256.
uint8_t Luma(int32_t x, int32_t y) { return static_cast<uint8_t>(2 * x + y); }

// Chroma at luma position (x, y): grey, except a block of blue chroma (U 160, V 120, outside the skin region) over
// luma columns 32..47 and rows 16..31.
bool InBlueBlock(int32_t x, int32_t y) { return x >= 32 && x < 48 && y >= 16 && y < 32; }

// One photograph in a planar or two-plane layout, with its descriptor.
class Photo {
 public:
  explicit Photo(uint32_t format) {
    const bool fullHeight = format == QSVL_FMT_I422H || format == QSVL_FMT_LPI422H;
    const bool interleaved = format == QSVL_FMT_NV12 || format == QSVL_FMT_NV21 || format == QSVL_FMT_LPI422H;
    const bool vFirst = format == QSVL_FMT_NV21;
    const int32_t chromaRows = fullHeight ? kHeight : kHeight / 2;
    luma_.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) luma_[static_cast<size_t>(y) * kWidth + x] = Luma(x, y);
    }
    const int32_t chromaPitch = interleaved ? kWidth : kWidth / 2;
    u_.assign(static_cast<size_t>(chromaPitch) * chromaRows, 128);
    v_.assign(interleaved ? 0 : u_.size(), 128);
    for (int32_t j = 0; j < chromaRows; ++j) {
      for (int32_t i = 0; i < kWidth / 2; ++i) {
        const bool blue = InBlueBlock(2 * i, fullHeight ? j : 2 * j);
        const uint8_t u = blue ? 160 : 128;
        const uint8_t v = blue ? 120 : 128;
        if (interleaved) {
          u_[static_cast<size_t>(j) * chromaPitch + 2 * i + (vFirst ? 1 : 0)] = u;
          u_[static_cast<size_t>(j) * chromaPitch + 2 * i + (vFirst ? 0 : 1)] = v;
        } else {
          u_[static_cast<size_t>(j) * chromaPitch + i] = u;
          v_[static_cast<size_t>(j) * chromaPitch + i] = v;
        }
      }
    }
    image_ = {format,
              kWidth,
              kHeight,
              {luma_.data(), u_.data(), interleaved ? nullptr : v_.data()},
              {kWidth, chromaPitch, interleaved ? 0 : chromaPitch}};
  }
  const QSVL_OFFSCREEN* image() const { return &image_; }

 private:
  std::vector<uint8_t> luma_, u_, v_;
  QSVL_OFFSCREEN image_{};
};

// A real detector (scale 8: a 160-pixel detection size) holding a photograph at ratio 1, as a detection call sets it.
class StillPreparation : public ::testing::Test {
 protected:
  void SetUp() override {
    const int32_t created = QFD_InitialFaceEngine(nullptr, &handle_, 8, 8, 4);
    if (created == 1) GTEST_SKIP() << "the build carries no trained cascades";
    ASSERT_EQ(created, 0);
    engine_ = handle_->engine;
  }
  void TearDown() override { QFD_UninitialFaceEngine(nullptr, handle_); }

  void Hold(const Photo& photo) {
    engine_->image = photo.image();
    engine_->format = photo.image()->u32Format;
    engine_->imageWidth = kWidth;
    engine_->imageHeight = kHeight;
    engine_->ratio = 1.0f;
    engine_->detWidth = kWidth;
    engine_->detHeight = kHeight;
    engine_->skinMask->width = kWidth / 2;
    engine_->skinMask->height = kHeight / 2;
  }
  uint8_t Base(int32_t x, int32_t y) const { return engine_->base->data[y * engine_->base->widthStep + x]; }
  uint8_t Mask(int32_t x, int32_t y) const { return engine_->skinMask->data[y * engine_->skinMask->widthStep + x]; }

  QFD_HANDLE handle_ = nullptr;
  QFD_ENGINE* engine_ = nullptr;
};

// At ratio 1 every output pixel samples its own source pixel, so the base image is the luma and the mask is the
// skin test of the chroma under each mask pixel: 0 exactly over the blue block, 1 elsewhere.
TEST_F(StillPreparation, BaseImageAndSkinMaskOfEveryPlanarLayout) {
  for (uint32_t format : {QSVL_FMT_I420, QSVL_FMT_NV12, QSVL_FMT_NV21, QSVL_FMT_I422H, QSVL_FMT_LPI422H}) {
    SCOPED_TRACE(::testing::Message() << std::hex << format);
    const Photo photo(format);
    Hold(photo);
    std::memset(engine_->skinMask->data, 7, static_cast<size_t>(engine_->skinMask->widthStep) * 4);
    ASSERT_EQ(ZoomFDAndToGray_YUV422(engine_, handle_->list, 1), 0);
    int32_t wrongLuma = 0;
    int32_t wrongMask = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) wrongLuma += Base(x, y) != Luma(x, y) ? 1 : 0;
    }
    for (int32_t j = 0; j < kHeight / 2; ++j) {
      for (int32_t i = 0; i < kWidth / 2; ++i) {
        wrongMask += Mask(i, j) != (InBlueBlock(2 * i, 2 * j) ? 0 : 1) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrongLuma, 0);
    EXPECT_EQ(wrongMask, 0);
  }
}

// A format the detector does not read, or a null engine, leaves the base image and the mask as they were.
TEST_F(StillPreparation, RefusesWhatItCannotRead) {
  const Photo photo(QSVL_FMT_I420);
  Hold(photo);
  engine_->format = 0x605;
  engine_->base->data[0] = 201;
  engine_->skinMask->data[0] = 3;
  EXPECT_EQ(ZoomFDAndToGray_YUV422(engine_, handle_->list, 1), 2);
  EXPECT_EQ(Base(0, 0), 201);
  EXPECT_EQ(Mask(0, 0), 3);
  EXPECT_EQ(ZoomFDAndToGray_YUV422(nullptr, nullptr, 1), 2);
  engine_->format = QSVL_FMT_I420;
  EXPECT_EQ(ZoomFDAndToGray_YUV422(engine_, handle_->list, 2), 2);
}

// The scan level at factor 2: output pixel i samples source position 0.5 + 2 i, the mean of pixels 2 i and 2 i + 1
// on both axes; the last row and column clamp to the base image's edge.
TEST_F(StillPreparation, ScanLevelHalvesTheBaseImage) {
  const Photo photo(QSVL_FMT_NV21);
  Hold(photo);
  ASSERT_EQ(ZoomFDAndToGray_YUV422(engine_, handle_->list, 1), 0);
  engine_->factor = 2.0;
  engine_->scaledWidth = kWidth / 2;
  engine_->scaledHeight = kHeight / 2;
  ASSERT_EQ(ZoomFDAndToGray_YUV422(engine_, handle_->list, 0), 0);
  const qfImage* level = engine_->levels[0];
  int32_t wrong = 0;
  for (int32_t j = 0; j < kHeight / 2; ++j) {
    for (int32_t i = 0; i < kWidth / 2; ++i) {
      // 2 x + y at (2 i + 0.5, 2 j + 0.5), truncated by each of the three lerps.
      const int32_t expected = 4 * i + 1 + 2 * j;
      wrong += level->data[j * level->widthStep + i] != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The local-region area: a 20 x 10 area into a 10 x 5 crop halves it; areas outside the image, of one pixel, or
// with a null crop are refused and write nothing.
TEST_F(StillPreparation, AreaIntoTheCrop) {
  const Photo photo(QSVL_FMT_I420);
  Hold(photo);
  std::vector<uint8_t> pixels(16 * 5, 0);
  qfImage crop{28, 10, 5, QF_DEPTH_8U, 1, 16, pixels.data()};
  ASSERT_EQ(ZoomFDAndToGray_Verify_ROI(engine_, 30, 20, 49, 29, &crop), 0);
  int32_t wrong = 0;
  for (int32_t j = 0; j < 5; ++j) {
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t expected = i < 10 ? Luma(30, 20) + 4 * i + 1 + 2 * j : 0;
      wrong += pixels[static_cast<size_t>(j) * 16 + i] != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  pixels.assign(pixels.size(), 9);
  EXPECT_EQ(ZoomFDAndToGray_Verify_ROI(engine_, 50, 20, kWidth, 29, &crop), 2);
  EXPECT_EQ(ZoomFDAndToGray_Verify_ROI(engine_, -1, 20, 10, 29, &crop), 2);
  EXPECT_EQ(ZoomFDAndToGray_Verify_ROI(engine_, 30, 20, 30, 29, &crop), 2);
  EXPECT_EQ(ZoomFDAndToGray_Verify_ROI(engine_, 30, 20, 49, 29, nullptr), 2);
  engine_->format = 0x605;
  EXPECT_EQ(ZoomFDAndToGray_Verify_ROI(engine_, 30, 20, 49, 29, &crop), 2);
  EXPECT_EQ(pixels[0], 9);
}

// Sample positions of a photograph 32,768 pixels or more across pass 2^31 in Q16: the right half of a row
// 40,000 pixels wide must still be read from the right half, not wrap round to its first pixel.
TEST(StillZoom, PositionsOfAVeryWidePhotographStayInTheRow) {
  constexpr int32_t kSourceWidth = 40000;
  constexpr int32_t kZoomedWidth = 1000;
  std::vector<uint8_t> row(kSourceWidth, 0);
  std::fill(row.begin() + kSourceWidth / 2, row.end(), 200);
  std::vector<uint8_t> zoomed(kZoomedWidth, 1);
  const int32_t step = (kSourceWidth << 6) / kZoomedWidth << 10;  // Q16 of 40
  StillZoomPlane(zoomed.data(), kZoomedWidth, kZoomedWidth, 1, row.data(), kSourceWidth, kSourceWidth, 1, step);
  EXPECT_EQ(zoomed[kZoomedWidth / 4], 0);
  EXPECT_EQ(zoomed[kZoomedWidth - 1], 200);
  EXPECT_EQ(zoomed[kZoomedWidth * 3 / 4], 200);
}

// The window crop clamps each source row to the plane on its own: at a ratio of 1.75 round a centre on row 0, dst
// row 10 samples row -1 with a fraction of 896/1024, and both its rows are row 0 then, not rows 0 and 1.
TEST(StillZoom, ACropAboveThePlaneTakesItsFirstRowForBoth) {
  constexpr int32_t kSide = 100;
  constexpr int32_t kCrop = 20;
  std::vector<uint8_t> plane(kSide * kSide, 200);
  std::fill(plane.begin(), plane.begin() + kSide, 0);
  std::vector<uint8_t> crop(kCrop * kCrop, 7);
  ZoomFDYUV420Y_bilinear_rect(crop.data(), kCrop, plane.data(), kSide, kSide, kSide, kCrop, kCrop, 1.75f, kSide / 2, 0);
  for (int32_t i = 0; i < kCrop; ++i) EXPECT_EQ(crop[10 * kCrop + i], 0) << "column " << i;
  EXPECT_EQ(crop[11 * kCrop + kCrop / 2], 200);
}

// The YUYV skin test blends the chroma of the pair under the luma sample with the next pair's by the sample's
// fraction. Pairs A (U 150, V 150) and B (U 90, V 140) each fail one bound of the skin region, yet every blend of the
// two at a quarter or three quarters lies inside it; grey blended a quarter with blue chroma falls outside. A row of
// eight pixels zoomed into four tests output pixels 0 and 2; at step 3 the second lies past the clamped end and
// takes the last pair whole, and a ninth pixel, without a whole pair of its own, adds no pair to read.
TEST(StillZoom, YuyvSkinTestBlendsTheNextPair) {
  struct Chroma {
    uint8_t u, v;
  };
  constexpr Chroma kA{150, 150};
  constexpr Chroma kB{90, 140};
  constexpr Chroma kGrey{128, 128};
  constexpr Chroma kBlue{160, 120};
  struct Case {
    const char* what;
    int32_t width;
    double ratio;
    std::vector<Chroma> pairs;
    std::vector<uint8_t> mask;
  };
  const Case cases[] = {
      {"A and B at a quarter", 8, 1.5, {kA, kB, kA, kB}, {1, 1}},
      {"A and B at three quarters", 8, 2.5, {kA, kB, kA, kB}, {1, 1}},
      {"grey and blue at a quarter", 8, 1.5, {kGrey, kBlue, kGrey, kGrey}, {0, 0}},
      {"grey and grey", 8, 1.5, {kGrey, kGrey, kGrey, kBlue}, {1, 1}},
      {"the clamped end takes the last pair", 8, 3.0, {kGrey, kGrey, kGrey, kBlue}, {1, 0}},
      {"an odd width reads its last whole pair", 9, 3.0, {kGrey, kGrey, kGrey, kA}, {1, 0}},
  };
  constexpr int32_t kRows = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t pitch = 2 * c.width;
    std::vector<uint8_t> packed(static_cast<size_t>(pitch) * kRows, 100);
    for (int32_t y = 0; y < kRows; ++y) {
      for (size_t p = 0; p < c.pairs.size(); ++p) {
        packed[y * pitch + 4 * p + 1] = c.pairs[p].u;
        packed[y * pitch + 4 * p + 3] = c.pairs[p].v;
      }
    }
    std::vector<uint8_t> grey(4 * kRows);
    std::vector<uint8_t> mask(2, 1);
    ZoomFDGrayAndSkin_YUV422(grey.data(), 4, 4, kRows, packed.data(), pitch, c.width, kRows, mask.data(), 2,
                             StillStep(c.ratio));
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(grey[0], 100);
  }
}

// The mask is half the destination's size rounded down: a 5 x 3 zoom has a 2 x 1 mask, and the kernels that test
// inline on even rows and columns (YUYV, BGR) write no byte for the last row or column. The picture's chroma is blue
// throughout, so every byte they may test becomes 0; the bytes past the mask keep their mark.
TEST(StillZoom, AnOddSizeWritesOnlyTheMask) {
  constexpr int32_t kSource = 10;
  constexpr int32_t kZoomWidth = 5;
  constexpr int32_t kZoomHeight = 3;
  constexpr int32_t kMaskPitch = 4;
  constexpr uint8_t kMark = 7;
  std::vector<uint8_t> yuyv(2 * kSource * kSource);
  for (size_t p = 0; p < yuyv.size(); p += 4) {
    yuyv[p] = yuyv[p + 2] = 100;
    yuyv[p + 1] = 160;  // U
    yuyv[p + 3] = 120;  // V
  }
  // B, G, R of a blue-grey whose chroma lies outside the skin region.
  std::vector<uint8_t> bgr(3 * kSource * kSource);
  for (size_t p = 0; p < bgr.size(); p += 3) {
    bgr[p] = 200;
    bgr[p + 1] = 100;
    bgr[p + 2] = 60;
  }
  const int32_t step = StillStep(2.0);
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "YUYV" : "BGR");
    std::vector<uint8_t> grey(kZoomWidth * kZoomHeight);
    std::vector<uint8_t> mask(2 * kMaskPitch, kMark);
    std::fill_n(mask.begin(), 2, 1);
    if (packed) {
      ZoomFDGrayAndSkin_YUV422(grey.data(), kZoomWidth, kZoomWidth, kZoomHeight, yuyv.data(), 2 * kSource, kSource,
                               kSource, mask.data(), kMaskPitch, step);
    } else {
      qfImage image{28, 2, 1, QF_DEPTH_8U, 1, kMaskPitch, mask.data()};
      B8G8R8ToYUV420_Bistretch(grey.data(), kZoomWidth, kZoomWidth, kZoomHeight, bgr.data(), 3 * kSource, kSource,
                               kSource, &image, step);
    }
    EXPECT_EQ(mask, (std::vector<uint8_t>{0, 0, kMark, kMark, kMark, kMark, kMark, kMark}));
  }
}

}  // namespace
}  // namespace portiva::face_detect
