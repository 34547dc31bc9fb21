// The handle, the whole-image calls and their codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "portiva/skin_extract.h"
#include "portiva/skin_extract_segmentation.h"
#include "synthetic_faces.h"

namespace {

// A YUYV image of one colour.
struct Flat {
  std::vector<uint8_t> bytes;
  Img img{};
  Flat(int w, int h, uint8_t y, uint8_t u, uint8_t v) : bytes(static_cast<size_t>(2 * w) * h) {
    for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = y, bytes[i + 1] = u, bytes[i + 2] = y, bytes[i + 3] = v;
    img.lPixelArrayFormat = QSE_FMT_YUYV;
    img.lWidth = w;
    img.lHeight = h;
    img.ppu8Plane[0] = bytes.data();
    img.pi32Pitch[0] = 2 * w;
  }
};

class Handle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QSE_Create(nullptr, &handle_), 0); }
  void TearDown() override { QSE_Release(handle_); }
  QSE_HANDLE handle_ = nullptr;
};

TEST_F(Handle, WholeImageSizesAndTableValues) {
  struct Case {
    int w, h, mw, mh;
  } cases[] = {{640, 480, 320, 240}, {512, 512, 512, 512}, {1920, 1080, 640, 360}};
  for (const Case& c : cases) {
    Flat gray(c.w, c.h, 128, 128, 128);
    Msk mask{};
    ASSERT_EQ(QSE_Image_AllSkinExtract(handle_, &gray.img, &mask), 0);
    EXPECT_EQ(mask.lWidth, c.mw);
    EXPECT_EQ(mask.lHeight, c.mh);
    EXPECT_EQ(mask.pData[0], 12);
    EXPECT_EQ(mask.pData[(c.mh - 1) * mask.lPitch + c.mw - 1], 12);
  }
  Flat skin(64, 48, 128, 110, 150);
  Msk mask{};
  ASSERT_EQ(QSE_Image_AllSkinExtract(handle_, &skin.img, &mask), 0);
  EXPECT_EQ(mask.pData[0], 255);
  std::vector<uint8_t> own(164 * 120);
  Msk padded{own.data(), 164, 160, 120};
  Flat frame(640, 480, 128, 128, 128);
  EXPECT_EQ(QSE_Image_AllSkinExtract(handle_, &frame.img, &padded), -4009);
  // A width near the end of int32 misfits too, with no overflow in its padding.
  Msk wide{own.data(), INT32_MIN, INT32_MAX, 120};
  EXPECT_EQ(QSE_Image_AllSkinExtract(handle_, &frame.img, &wide), -4009);
}

TEST_F(Handle, VideoBlendReads63BothWays) {
  Flat skin(64, 48, 128, 110, 150);
  Flat gray(64, 48, 30, 30, 240);  // far outside every lobe: 0
  std::vector<uint8_t> own(64 * 48);
  Msk mask{own.data(), 64, 64, 48};
  ASSERT_EQ(QSE_Video_AllSkinExtract(handle_, &skin.img, &mask), 0);
  EXPECT_EQ(own[0], 255);
  ASSERT_EQ(QSE_Video_AllSkinExtract(handle_, &gray.img, &mask), 0);
  EXPECT_EQ(own[0], 63);
  QSE_HANDLE other = nullptr;
  ASSERT_EQ(QSE_Create(nullptr, &other), 0);
  ASSERT_EQ(QSE_Video_AllSkinExtract(other, &gray.img, &mask), 0);
  ASSERT_EQ(QSE_Video_AllSkinExtract(other, &skin.img, &mask), 0);
  EXPECT_EQ(own[0], 63);
  QSE_Release(other);
}

TEST_F(Handle, StillCallCodes) {
  Flat image(400, 300, 128, 110, 150);
  QSE_RECT rect{100, 80, 200, 200};
  Faceinfo none{&rect, nullptr, nullptr, 0};
  std::vector<uint8_t> own(100 * 80, 7);
  Msk mask{own.data(), 100, 100, 80};
  EXPECT_EQ(QSE_Image_SkinExtract(handle_, &image.img, &none, &mask), -4005);
  EXPECT_EQ(own[0], 7);  // untouched
  Faceinfo one{&rect, nullptr, nullptr, 1};
  EXPECT_EQ(QSE_Image_SkinExtract(handle_, &image.img, &one, &mask), -4009);
  Img bgr = image.img;
  bgr.lPixelArrayFormat = QSE_FMT_BGR;
  EXPECT_EQ(QSE_Image_SkinExtract(handle_, &bgr, &one, &mask), -4004);
  EXPECT_EQ(QSE_Image_SkinExtract(nullptr, &image.img, &one, &mask), -4003);
  Faceinfo no_rects{nullptr, nullptr, nullptr, 1};
  EXPECT_EQ(QSE_Image_SkinExtract(handle_, &image.img, &no_rects, &mask), -4003);
}

TEST(SkinHandle, VersionAndPoolRelease) {
  const QVERSION* v = QSE_GetVersion();
  EXPECT_EQ(v->lBuild, 1902);
  EXPECT_STREQ(v->pcBuildDate, "10/15/2015");
  std::vector<uint64_t> buffer(1 << 16);
  hMemMgr pool = MMemMgrCreate(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
  void* probe_before = MMemAlloc(pool, 64);
  MMemFree(pool, probe_before);
  QSE_HANDLE h = nullptr;
  ASSERT_EQ(QSE_Create(pool, &h), 0);
  Flat gray(64, 48, 128, 128, 128);
  Msk mask{};
  ASSERT_EQ(QSE_Video_AllSkinExtract(h, &gray.img, &mask), 0);
  QSE_Release(h);
  // Everything went back: the first free block is where it was.
  void* probe_after = MMemAlloc(pool, 64);
  EXPECT_EQ(probe_after, probe_before);
  // Pools that hold the handle's record but not all its arrays: each failure hands out nothing and gives back
  // what it had taken, so the whole pool is free again.
  int failures_after_the_record = 0;
  for (uint32_t bytes = 15000; bytes < 17500; bytes += 16) {
    std::vector<uint64_t> small(bytes / 8 + 1);
    hMemMgr tight = MMemMgrCreate(small.data(), bytes);
    QSE_HANDLE made = nullptr;
    const int32_t status = QSE_Create(tight, &made);
    if (status == 0) {
      QSE_Release(made);
      break;
    }
    EXPECT_EQ(status, -201);
    EXPECT_EQ(made, nullptr);
    void* whole = MMemAlloc(tight, bytes - 512);
    EXPECT_NE(whole, nullptr) << bytes;
    failures_after_the_record += whole != nullptr && bytes > 15500 ? 1 : 0;
  }
  EXPECT_GT(failures_after_the_record, 0);
}

// A synthetic face, matted by the still call. The mask's bytes are pinned, so a processor or compiler that rounds
// differently fails here (this test also runs under the 32-bit ARM preset).
TEST_F(Handle, StillMaskBytesArePinnedOnEveryProcessor) {
  constexpr int w = 240, h = 240;
  std::vector<uint8_t> bytes = SyntheticFaces(w, h, {120}, 12345);
  Img img{QSE_FMT_YUYV, w, h, {bytes.data(), nullptr, nullptr, nullptr}, {2 * w, 0, 0, 0}};
  QSE_RECT rect{75, 80, 165, 190};
  int32_t points[8] = {100, 110, 140, 110, 105, 165, 135, 165};
  QSE_POINTS set{points, 4};
  Faceinfo faces{&rect, nullptr, &set, 1};
  std::vector<uint8_t> own(w * h);
  Msk mask{own.data(), w, w, h};
  ASSERT_EQ(QSE_Image_SkinExtract(handle_, &img, &faces, &mask), 0);
  uint32_t hash = 2166136261u;
  int skin = 0;
  for (uint8_t v : own) hash = (hash ^ v) * 16777619u, skin += v >= 128;
  EXPECT_GT(skin, 3000);
  EXPECT_EQ(own[130 * w + 120], 255);
  EXPECT_EQ(own[10 * w + 10], 0);
  EXPECT_EQ(hash, 1521199539u) << skin;
}

}  // namespace
