// The thread-entry forms: face ranges of a video frame and bands of the gray resize, posted to the task engine,
// give the bytes and the slot state of the same work done on the calling thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "portiva/parallel.h"
#include "portiva/skin_extract.h"
#include "portiva/skin_extract_segmentation.h"
#include "skin_extract/api/frame_threads.h"
#include "skin_extract/api/handle.h"
#include "synthetic_faces.h"

namespace {

using portiva::skin::DealFaceRecord;
using portiva::skin::DealFaceThread;
using portiva::skin::ExtractFaceVideo;
using portiva::skin::ResizeGrayRecord;
using portiva::skin::ResizeGraySimpleThread;

constexpr int kWidth = 480, kHeight = 240;
constexpr int kWorkHeight = 360 * kHeight / kWidth;
constexpr int kCells = 32 * 32 * 32;

struct WorkMasks {
  Mask masks[2] = {};
  Mask* pointers[2] = {&masks[0], &masks[1]};
  WorkMasks() {
    for (Mask& m : masks) {
      EXPECT_EQ(qfvideomskd_MaskCreate(nullptr, &m, 360, kWorkHeight), 0);
      qfvideomskd_MaskSet(&m, 0);
    }
  }
  ~WorkMasks() {
    for (Mask& m : masks) qfvideomskd_MaskRelease(nullptr, &m);
  }
  WorkMasks(const WorkMasks&) = delete;
  WorkMasks& operator=(const WorkMasks&) = delete;
};

// Run once on fresh handles (still matting of every face) and once after a first frame (tracked faces, matted
// from the previous mask and the slots' colour counts).
TEST(FrameThreads, FaceRangesOnWorkersGiveTheCallersBytesAndSlots) {
  std::vector<uint8_t> bytes = SyntheticFaces(kWidth, kHeight, {120, 360}, 777);
  const Img img{QSE_FMT_YUYV, kWidth, kHeight, {bytes.data(), nullptr, nullptr, nullptr}, {2 * kWidth, 0, 0, 0}};
  QSE_RECT rects[2] = {{75, 80, 165, 190}, {315, 80, 405, 190}};
  const Faceinfo faces{rects, nullptr, nullptr, 2};
  for (const bool tracked : {false, true}) {
    SCOPED_TRACE(tracked ? "tracked" : "fresh");
    QSE_HANDLE alone = nullptr, spread = nullptr;
    ASSERT_EQ(QSE_Create(nullptr, &alone), 0);
    ASSERT_EQ(QSE_Create(nullptr, &spread), 0);
    if (tracked) {
      for (QSE_HANDLE h : {alone, spread}) {
        Msk out{};
        ASSERT_EQ(QSE_Video_SkinExtract(h, &img, &faces, &out), 0);
        ASSERT_EQ(h->plTracked[0] + h->plTracked[1], 2) << "both faces must be taken into tracking";
      }
    }
    WorkMasks a, b;
    ASSERT_EQ(ExtractFaceVideo(nullptr, alone, &faces, &img, 0, 1, a.pointers), 0);

    mcvParallelEngine engine = mcvParallelInit(nullptr, 2);
    ASSERT_NE(engine, nullptr);
    DealFaceRecord ranges[2] = {{nullptr, spread, &faces, b.pointers, &img, 0, 0, -1},
                                {nullptr, spread, &faces, b.pointers, &img, 1, 1, -1}};
    const int32_t first = mcvAddTask(engine, DealFaceThread, &ranges[0]);
    const int32_t second = mcvAddTask(engine, DealFaceThread, &ranges[1]);
    EXPECT_EQ(mcvWaitTask(engine, first), 0);
    EXPECT_EQ(mcvWaitTask(engine, second), 0);
    mcvParallelUninit(engine);
    EXPECT_EQ(ranges[0].result, 0);
    EXPECT_EQ(ranges[1].result, 0);

    for (int f = 0; f < 2; ++f) {
      int skin = 0;
      for (int i = 0; i < a.masks[f].lPitch * kWorkHeight; ++i) {
        ASSERT_EQ(a.masks[f].pData[i], b.masks[f].pData[i]) << "face " << f << " byte " << i;
        skin += a.masks[f].pData[i] == 255;
      }
      EXPECT_GT(skin, 1000) << f;
      EXPECT_EQ(alone->plTracked[f], spread->plTracked[f]);
      EXPECT_EQ(alone->plFgTotal[f], spread->plFgTotal[f]);
      EXPECT_EQ(alone->plBgTotal[f], spread->plBgTotal[f]);
      ASSERT_NE(alone->ppFgCounts[f], nullptr);
      ASSERT_NE(spread->ppFgCounts[f], nullptr);
      EXPECT_EQ(std::memcmp(alone->ppFgCounts[f], spread->ppFgCounts[f], kCells * sizeof(int32_t)), 0);
      EXPECT_EQ(std::memcmp(alone->ppBgCounts[f], spread->ppBgCounts[f], kCells * sizeof(int32_t)), 0);
    }
    EXPECT_EQ(alone->lFrameFlags, 1);
    EXPECT_EQ(spread->lFrameFlags, 1);
    QSE_Release(alone);
    QSE_Release(spread);
  }
}

// Four bands on the engine write what one band on the calling thread writes, and both leave the pixels whose source
// is the last row or column as they were.
TEST(FrameThreads, GrayResizeBandsMatchOneBand) {
  constexpr int sw = 23, sh = 17, dw = 16, dh = 12, pitch = 20;
  std::vector<uint8_t> source(sw * sh);
  uint32_t seed = 99;
  for (uint8_t& v : source) v = static_cast<uint8_t>(RANDOM(&seed));
  const float scale = static_cast<float>(sw) / dw;
  std::vector<uint8_t> whole(pitch * dh, 0xEE), banded(whole);
  ResizeGrayRecord one{whole.data(), pitch, 0, 0, dw, dh, source.data(), sw, sh, sw, scale, -1};
  EXPECT_EQ(ResizeGraySimpleThread(&one), 0);
  EXPECT_EQ(one.result, 0);

  ResizeGrayRecord bands[4];
  mcvParallelEngine engine = mcvParallelInit(nullptr, 4);
  ASSERT_NE(engine, nullptr);
  int32_t ids[4];
  for (int i = 0; i < 4; ++i) {
    const int x0 = (i & 1) ? 7 : 0, x1 = (i & 1) ? dw : 7, y0 = (i & 2) ? 5 : 0, y1 = (i & 2) ? dh : 5;
    bands[i] = {banded.data(), pitch, x0, y0, x1, y1, source.data(), sw, sh, sw, scale, -1};
    ids[i] = mcvAddTask(engine, ResizeGraySimpleThread, &bands[i]);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mcvWaitTask(engine, ids[i]), 0);
  mcvParallelUninit(engine);
  for (const ResizeGrayRecord& r : bands) EXPECT_EQ(r.result, 0);
  EXPECT_EQ(banded, whole);

  // Step 368 (1.4375 in Q8): column 15 and row 11 map to source column 22 and row 16, the last ones.
  for (int y = 0; y < dh; ++y) EXPECT_EQ(whole[y * pitch + 15], 0xEE) << y;
  for (int x = 0; x < dw; ++x) EXPECT_EQ(whole[11 * pitch + x], 0xEE) << x;
  EXPECT_EQ(whole[10 * pitch + 14], source[14 * sw + 20]);
  EXPECT_EQ(whole[pitch - 1], 0xEE);  // beyond the band's end column
}

}  // namespace
