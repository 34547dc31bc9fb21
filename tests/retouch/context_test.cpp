// The context: defaults and setter rules, taking faces (and refusing unsound ones), the image bridge.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

using retouch_test::Buffer;
using retouch_test::TwoPlanes;

// Opens a context for one scope and keeps the return code for the test to check, since a
// constructor cannot return it. The member initialisers run before the body, so the 0 given to
// code does not overwrite the result. The destructor also runs after a failed init, perhaps with a
// null handle, which QMR_UnInit has to accept.
struct Context {
  QMR_HANDLE h = nullptr;
  explicit Context(uint32_t mode = 0, hMemMgr mem = nullptr) { code = QMR_Init(mem, mode, &h); }
  ~Context() { QMR_UnInit(h); }
  int32_t code = 0;
};

TEST(Context, DefaultsAndSetterRules) {
  Context c;
  ASSERT_EQ(c.code, 0);
  // The setter returns the value it replaces, so the first call reveals the default, 50, and the
  // next one returns the 70 stored here.
  EXPECT_EQ(QMR_SetSoftenLevel(c.h, 70), 50);
  EXPECT_EQ(QMR_SetSoftenLevel(c.h, 10), 70);
  // 259 is the default model, seen the same way.
  EXPECT_EQ(QMR_SetSoftenModel(c.h, 1), 259);
  EXPECT_EQ(QMR_SetSoftenModel(c.h, 2), 1);
  EXPECT_EQ(QMR_SetSkinWhiteLevel(c.h, 40), 0);
  // The return value here is a status, not the old level; the call on the next line shows that the
  // 40 survived.
  EXPECT_EQ(QMR_SetSoftenWhiteLevel(c.h, -1, 30), 0);
  EXPECT_EQ(QMR_SetSkinWhiteLevel(c.h, -5), 40);  // white kept by the negative, ruddy taken
  EXPECT_EQ(QMR_SetSkinWhiteLevel(c.h, 0), -5);   // this setter stores negatives
  // These setters share one signature, which lets them stand in one list.
  for (auto setter :
       {QMR_SetSoftenBlackLevel, QMR_SetSoftenContrastLevel, QMR_EnableMultiThread, QMR_SetFoundationModel}) {
    EXPECT_EQ(setter(c.h, 5), 0);
    EXPECT_EQ(setter(nullptr, 5), -2);
  }
  EXPECT_EQ(QMR_SetSoftenFoundationParam(c.h, -1, 0x00336699u), 0);
  EXPECT_EQ(QMR_SetSoftenLevel(nullptr, 1), -2);
  EXPECT_EQ(QMR_SetSoftenWhiteLevel(nullptr, 1, 1), -2);
  EXPECT_EQ(QMR_SetAutoSkinToneParam(nullptr, 1, 2, 3, 0, 0), -2);
  // Unlike the setters above, this one accepts a null handle and returns 0.
  EXPECT_EQ(QMR_EnableEdgeLineFix(nullptr, 1), 0);
  EXPECT_EQ(QMR_EnableEdgeLineFix(nullptr, 0), 0);
  QMR_UnInit(nullptr);
}

TEST(Context, VersionRecords) {
  for (auto get :
       {QMR_GetSkinSoftenVersion, QMR_GetFastSkinSoftenVersion, QMR_GetFoundationVersion, QMR_GetSkinBrightVersion,
        QMR_GetSkinBronzerVersion, QMR_GetMarunaVersion, QMR_GetAutoSkinToneVersion, QMR_GetEyeBrightVersion}) {
    const QVERSION* v = get();
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->pcVersion, nullptr);
  }
  // Compares addresses: both getters must hand out the same record, not just equal text.
  EXPECT_EQ(QMR_GetSkinMaskVersion(), QSE_GetVersion());
}

TEST(Context, ResetTakesOrRefusesFaces) {
  Context c;
  // 64 * 64 luma bytes followed by half as many of interleaved chroma, which therefore starts at
  // byte 4096.
  std::vector<uint8_t> pixels(64 * 64 * 3 / 2, 128);
  QMR_IMAGE image = TwoPlanes(QMR_FMT_YUV420VU, 64, 64, pixels.data(), pixels.data() + 64 * 64);

  int32_t roll = 0;
  QMR_FACES none{nullptr, &roll, nullptr, 0, nullptr};
  EXPECT_EQ(QMR_ResetFacesInImage(c.h, &image, &none), 0);
  // Serves as a probe of the stored faces: -905 while the context holds none, 0 once it has taken
  // one.
  EXPECT_EQ(QMR_SkinMaskDetect(c.h, nullptr, nullptr, nullptr), -905);

  // A count of 1 without rectangles is refused, whereas the count of 0 above needs none.
  QMR_FACES no_rects{nullptr, nullptr, nullptr, 1, nullptr};
  EXPECT_EQ(QMR_ResetFacesInImage(c.h, &image, &no_rects), -2);
  // Points are x, y pairs, so 96 of them take 192 values. An outline of that length is refused.
  std::vector<int32_t> points(2 * 96, 10);
  QMR_POINTS outline{points.data(), 96};
  MR31Rect rect{8, 8, 56, 56};
  QMR_FACES too_long{&rect, nullptr, &outline, 1, nullptr};
  EXPECT_EQ(QMR_ResetFacesInImage(c.h, &image, &too_long), -2);
  EXPECT_EQ(QMR_ResetFacesInImage(nullptr, &image, &none), -2);
  EXPECT_EQ(QMR_ResetFacesInImage(c.h, nullptr, &none), -2);

  // A negative count does not make the face unsound: it is taken on its rectangle alone.
  outline.lPtNum = -3;  // no points
  QMR_FACES one{&rect, nullptr, &outline, 1, nullptr};
  EXPECT_EQ(QMR_ResetFacesInImage(c.h, &image, &one), 0);
  EXPECT_EQ(QMR_SkinMaskDetect(c.h, nullptr, nullptr, nullptr), 0);
}

TEST(Context, ResetWithoutMemoryKeepsNoFaces) {
  // The pool lives in this static buffer of 65536 bytes, so it outlasts the context that allocates
  // from it.
  alignas(16) static uint8_t buffer[1 << 16];
  hMemMgr mem = MR31JMemMgrCreate(buffer, sizeof buffer);
  Context c(0, mem);
  ASSERT_EQ(c.code, 0);
  std::vector<uint8_t> pixels(32 * 32 * 2, 128);
  QMR_IMAGE image = Buffer(QMR_FMT_YUYV, 32, 32, 64, pixels.data());
  // 8000 rectangles of four ints need 128000 bytes, about twice the whole pool, so the copy cannot
  // fit whatever the context itself has used.
  std::vector<MR31Rect> rects(8000, MR31Rect{0, 0, 16, 16});
  QMR_FACES many{rects.data(), nullptr, nullptr, static_cast<int32_t>(rects.size()), nullptr};
  EXPECT_EQ(QMR_ResetFacesInImage(c.h, &image, &many), -201);
  EXPECT_EQ(QMR_SkinMaskDetect(c.h, nullptr, nullptr, nullptr), -905);  // the count went back to 0
}

TEST(Bridge, FormatNumbersAndDescriptors) {
  QMR_IMAGE in{};
  in.i32Width = 7;
  in.u32Format = 11;
  // The third pitch is set to show that the descriptor's planes are carried over even under a
  // format number the bridge does not translate.
  in.u.planes.ai32Pitch[2] = 99;
  MR31Img out{};
  QMR_TransToInteriorImgFmt(&out, &in);
  EXPECT_EQ(out.u32Format, 11u);
  EXPECT_EQ(out.u.planes.ai32Pitch[2], 99);
  // Numbers without a counterpart pass through unchanged; only the format is translated, as in the
  // YUV420VU case below. The function returns its first argument, which allows the chained checks.
  in.u32Format = 40;
  EXPECT_EQ(QMR_TransToInteriorImgFmt(&out, &in)->u32Format, 40u);
  in.u32Format = QMR_FMT_YUV420VU;
  EXPECT_EQ(QMR_TransToInteriorImgFmt(&out, &in)->u32Format, MR31_FMT_YUV420VU);

  std::array<uint8_t, 64> bytes{};
  MR31Img bgr = Buffer(MR31_FMT_BGR, 4, 2, 12, bytes.data());
  QSVL_OFFSCREEN d{};
  QMR_TransInteriorImgToQSVL(&d, &bgr);
  EXPECT_EQ(d.u32Format, static_cast<uint32_t>(QSVL_FMT_BGR888));
  EXPECT_EQ(d.ppu8Plane[0], bytes.data());
  EXPECT_EQ(d.pi32Pitch[0], 12);

  MR31Img planar422 = Buffer(MR31_FMT_YUV422PLANAR, 4, 2, 4, bytes.data());
  // d still holds the BGR result, so the null plane shows that old pointers are cleared. A layout
  // without a counterpart gets format 0 but keeps its size.
  QMR_TransInteriorImgToQSVL(&d, &planar422);
  EXPECT_EQ(d.u32Format, 0u);
  EXPECT_EQ(d.i32Width, 4);
  EXPECT_EQ(d.ppu8Plane[0], nullptr);
}

TEST(Bridge, CreatedImagesKeepTheirNumber) {
  QMR_IMAGE image{};
  ASSERT_EQ(QMR_ImgCreate(nullptr, &image, 6, 4, QMR_FMT_YUV420PLANAR), 0);
  EXPECT_EQ(image.u32Format, static_cast<uint32_t>(QMR_FMT_YUV420PLANAR));
  // The packed value must come back unchanged from the planar, chroma-subsampled layout.
  ASSERT_EQ(QMR_SetPixel(&image, 2, 2, 0x102030u), 0);
  EXPECT_EQ(QMR_GetPixel(&image, 2, 2), 0x102030u);
  MR31Img interior{};
  QMR_TransToInteriorImgFmt(&interior, &image);
  QSVL_OFFSCREEN d{};
  QMR_TransInteriorImgToQSVL(&d, &interior);
  EXPECT_EQ(d.u32Format, static_cast<uint32_t>(QSVL_FMT_I420));
  EXPECT_EQ(d.ppu8Plane[1], d.ppu8Plane[0] + 4 * 8);  // pitch 8 (6 rounded up), 4 rows
  EXPECT_EQ(d.ppu8Plane[2], d.ppu8Plane[1] + 2 * 4);  // chroma pitch 4 (3 rounded up), 2 rows
  QMR_ImgRelease(nullptr, &image);
}

}  // namespace
