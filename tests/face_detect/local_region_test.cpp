// The still detector's check of rectangles a host already has, on a real portrait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/face_detect/frame_maker.h"
#include "tools/common/image_io.h"

namespace portiva::face_detect {
namespace {

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
constexpr int32_t kFace[4] = {150, 110, 370, 380};  // the portrait's face, by eye

// A face cut by the photograph's right edge, by 15 and by 20 of its 220 pixels, is confirmed with a rectangle that
// stays inside the photograph.
TEST(LocalRegion, FaceAtTheEdgeStaysInsideThePhotograph) {
  tools::Picture picture;
  std::string error;
  ASSERT_TRUE(tools::LoadPicture(kPortrait, 3, &picture, &error)) << error;
  QFD_HANDLE detector = nullptr;
  const int32_t created = QFD_InitialFaceEngine(nullptr, &detector, 8, 8, 4);
  if (created == 1) GTEST_SKIP() << "the build carries no trained Haar tables yet";
  ASSERT_EQ(created, 0);
  struct Crop {
    int32_t left, width;
  };
  for (const Crop crop : {Crop{16, 340}, Crop{40, 310}}) {
    SCOPED_TRACE(crop.left);
    const int32_t h = picture.height;
    std::vector<uint8_t> rgb(static_cast<size_t>(crop.width) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(rgb.data() + static_cast<size_t>(y) * crop.width * 3,
                  picture.samples.data() + (static_cast<size_t>(y) * picture.width + crop.left) * 3,
                  static_cast<size_t>(crop.width) * 3);
    }
    testing::Frame frame(rgb.data(), crop.width, h, QSVL_FMT_NV21);
    const QSVL_OFFSCREEN image = frame.Offscreen();
    // The preview is the photograph itself; its face rectangle is cut at the edge as well.
    int32_t face[4] = {kFace[0] - crop.left, kFace[1], crop.width - 1, kFace[3]};
    int32_t code = 1;
    const QFD_FACERES input{face, 1, &code};
    int32_t rects[16] = {};
    int32_t codes[4] = {};
    QFD_FACERES result{rects, 0, codes};
    ASSERT_EQ(QFD_FaceDetectionInLocalRegion(nullptr, detector, &image, &result, &input, crop.width, h), 0);
    ASSERT_EQ(result.count, 1);
    EXPECT_GE(rects[0], 0);
    EXPECT_GE(rects[1], 0);
    // The verified face reaches the cut edge (within the pixel or two that the verifier's windows leave) and not
    // past it.
    EXPECT_LE(rects[2], crop.width - 1);
    EXPECT_GE(rects[2], crop.width - 3);
    EXPECT_LE(rects[3], h - 1);
  }
  EXPECT_EQ(QFD_UninitialFaceEngine(nullptr, detector), 0);
}

// A count no face list could hold is refused before any entry is written, also where twice it passes INT32_MAX.
TEST(LocalRegion, CountsBeyondTheFaceListAreRefused) {
  QFD_HANDLE detector = nullptr;
  const int32_t created = QFD_InitialFaceEngine(nullptr, &detector, 8, 8, 4);
  if (created == 1) GTEST_SKIP() << "the build carries no trained Haar tables yet";
  ASSERT_EQ(created, 0);
  std::vector<uint8_t> luma(64 * 64, 90);
  std::vector<uint8_t> chroma(64 * 32, 128);
  QSVL_OFFSCREEN image{};
  image.u32Format = QSVL_FMT_NV12;
  image.i32Width = image.i32Height = 64;
  image.ppu8Plane[0] = luma.data();
  image.ppu8Plane[1] = chroma.data();
  image.pi32Pitch[0] = image.pi32Pitch[1] = 64;
  int32_t face[4] = {10, 10, 40, 40};
  int32_t code = 1;
  int32_t rects[16] = {};
  int32_t codes[4] = {};
  QFD_FACERES result{rects, 0, codes};
  for (const int32_t count : {18, (1 << 30) + 1, INT32_MAX}) {
    const QFD_FACERES input{face, count, &code};
    EXPECT_EQ(QFD_FaceDetectionInLocalRegion(nullptr, detector, &image, &result, &input, 64, 64), 2) << count;
  }
  EXPECT_EQ(QFD_UninitialFaceEngine(nullptr, detector), 0);
}
}  // namespace
}  // namespace portiva::face_detect
