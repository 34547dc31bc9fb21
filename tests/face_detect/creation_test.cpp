// Creating the two detection engines with face maxima that no memory block can hold.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "portiva/face_detect.h"

namespace {

// The per-face arrays of such maxima need more than the 1 GiB one block may hold, and their byte counts wrap 32 bits:
// creation reports out of memory and makes nothing.
TEST(EngineCreation, FaceMaximaBeyondAnyBlockRunOutOfMemory) {
  for (const int32_t maxFace : {268435426, 1 << 28, INT32_MAX - 31, INT32_MAX}) {
    SCOPED_TRACE(maxFace);
    QFD_HANDLE detector = nullptr;
    EXPECT_EQ(QFD_InitialFaceEngine(nullptr, &detector, 8, 8, maxFace), 4);
    EXPECT_EQ(detector, nullptr);
    const QMFPQF_IMAGEINFO info{64, 64, QSVL_FMT_NV12, 64};
    QFT_FACERES res{};
    QFT_HANDLE tracker = nullptr;
    EXPECT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &tracker, 7, 8, maxFace), 4);
    EXPECT_EQ(tracker, nullptr);
    EXPECT_EQ(res.rects, nullptr);
  }
  // Ten faces, as the framework asks, still make both, every compiled-in table loading.
  QFD_HANDLE detector = nullptr;
  ASSERT_EQ(QFD_InitialFaceEngine(nullptr, &detector, 8, 8, 10), 0);
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(QFD_UninitialFaceEngine(nullptr, detector), 0);
  const QMFPQF_IMAGEINFO info{64, 64, QSVL_FMT_NV12, 64};
  QFT_FACERES res{};
  QFT_HANDLE tracker = nullptr;
  ASSERT_EQ(QMFPQF_InitialFaceEngine(nullptr, &info, &res, &tracker, 7, 8, 10), 0);
  EXPECT_EQ(QMFPQF_UninitialFaceEngine(nullptr, &tracker, &res), 0);
}

}  // namespace
