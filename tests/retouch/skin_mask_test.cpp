// Skin mask detection on drawn pictures: mask sizes, where the mask is high, the neck fade, the view's lifetime,
// failures; and the reduction and region helpers it stands on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

using retouch_test::Buffer;
using retouch_test::TwoPlanes;

constexpr uint8_t kSkinU = 110;
constexpr uint8_t kSkinV = 150;

// An NV21 picture: gray background with a skin-coloured ellipse.
struct Picture {
  int w, h;
  std::vector<uint8_t> y, vu;
  QMR_IMAGE image{};

  Picture(int width, int height, int cx, int cy, int rx, int ry) : w(width), h(height) {
    y.assign(static_cast<size_t>(w) * h, 128);
    vu.assign(static_cast<size_t>(w) * h / 2, 128);
    for (int r = 0; r < h; r += 2) {
      for (int c = 0; c < w; c += 2) {
        const double dx = (c - cx) / static_cast<double>(rx);
        const double dy = (r - cy) / static_cast<double>(ry);
        if (dx * dx + dy * dy > 1.0) continue;
        uint8_t* pair = &vu[static_cast<size_t>(r / 2) * w + c];
        pair[0] = kSkinV;
        pair[1] = kSkinU;
      }
    }
    image = TwoPlanes(QMR_FMT_YUV420VU, w, h, y.data(), vu.data());
  }
};

struct Context {
  QMR_HANDLE h = nullptr;
  explicit Context(uint32_t mode = 0) { EXPECT_EQ(QMR_Init(nullptr, mode, &h), 0); }
  ~Context() { QMR_UnInit(h); }
};

// The drawn face of 320 x 240 pixels, reset into a context of its own.
struct OneFace {
  Picture p{320, 240, 160, 120, 50, 60};
  Context c;
  MR31Rect face{120, 70, 200, 170};
  QMR_FACES faces{&face, nullptr, nullptr, 1, nullptr};
  OneFace() { EXPECT_EQ(QMR_ResetFacesInImage(c.h, &p.image, &faces), 0); }
};

uint8_t At(const QMR_IMAGE& view, int x, int y) {
  return view.u.buffer.pu8Data[static_cast<size_t>(y) * view.u.buffer.i32Pitch + x];
}

TEST(SkinMask, SizesFollowTheScaleRule) {
  struct Case {
    int w, h;
    uint32_t mode;
    int mw, mh;
  };
  for (const Case& k : {Case{640, 480, QMR_MODE_VIDEO, 160, 120}, Case{1920, 1080, QMR_MODE_VIDEO, 240, 135},
                        Case{4000, 3000, 0, 250, 187}}) {
    Picture p(k.w, k.h, k.w / 2, k.h / 2, k.w / 8, k.h / 6);
    Context c(k.mode);
    MR31Rect face{k.w / 2 - k.w / 10, k.h / 2 - k.h / 8, k.w / 2 + k.w / 10, k.h / 2 + k.h / 8};
    QMR_FACES faces{&face, nullptr, nullptr, 1, nullptr};
    ASSERT_EQ(QMR_ResetFacesInImage(c.h, &p.image, &faces), 0);
    QMR_IMAGE view{};
    ASSERT_EQ(QMR_SkinMaskDetect(c.h, nullptr, nullptr, &view), 0) << k.w;
    EXPECT_EQ(view.i32Width, k.mw);
    EXPECT_EQ(view.i32Height, k.mh);
    EXPECT_EQ(view.u32Format, 0u);
    EXPECT_GT(At(view, k.mw / 2, k.mh / 2), 200) << k.w;
    EXPECT_EQ(At(view, 2, 2), 0) << k.w;
  }
}

TEST(SkinMask, BuiltOncePerResetAndHandedOutAsAView) {
  OneFace one;
  Picture& p = one.p;
  QMR_IMAGE first{}, second{};
  ASSERT_EQ(QMR_SkinMaskDetect(one.c.h, nullptr, nullptr, &first), 0);
  const std::vector<uint8_t> bytes(first.u.buffer.pu8Data,
                                   first.u.buffer.pu8Data + first.u.buffer.i32Pitch * first.i32Height);
  std::memset(p.vu.data(), 128, p.vu.size());  // a rebuild would now find no skin
  ASSERT_EQ(QMR_SkinMaskDetect(one.c.h, nullptr, nullptr, &second), 0);
  EXPECT_EQ(second.u.buffer.pu8Data, first.u.buffer.pu8Data);
  EXPECT_EQ(0, std::memcmp(bytes.data(), second.u.buffer.pu8Data, bytes.size()));
}

TEST(SkinMask, RefusesMissingPixelsAndKeepsNoHalfMask) {
  Context c;
  QMR_IMAGE empty = Buffer(QMR_FMT_YUV420VU, 320, 240, 0, nullptr);  // no pixels in either form
  MR31Rect face{120, 70, 200, 170};
  QMR_FACES faces{&face, nullptr, nullptr, 1, nullptr};
  ASSERT_EQ(QMR_ResetFacesInImage(c.h, &empty, &faces), 0);
  QMR_IMAGE view{};
  EXPECT_EQ(QMR_SkinMaskDetect(c.h, nullptr, nullptr, &view), -2);
  EXPECT_EQ(view.u.buffer.pu8Data, nullptr);
  // The skin-extraction road refuses a layout it lacks; the context keeps no mask that a later call would take.
  Context extract(QMR_MODE_SKIN_EXTRACT | QMR_MODE_WHOLE_IMAGE);
  Picture p(320, 240, 160, 120, 50, 60);
  p.image.u32Format = QMR_FMT_YUV422PLANAR;
  ASSERT_EQ(QMR_ResetFacesInImage(extract.h, &p.image, &faces), 0);
  EXPECT_EQ(QMR_SkinMaskDetect(extract.h, nullptr, nullptr, &view), -101);
  EXPECT_EQ(QMR_SkinMaskDetect(extract.h, nullptr, nullptr, &view), -101);
  EXPECT_EQ(view.u.buffer.pu8Data, nullptr);
}

// An image without faces on the per-face extraction road: the extraction's own answer, no faces (-4005), whether
// the context keeps a handle (video) or makes one for the call (still); the outline road refuses first (-905).
TEST(SkinMask, WithoutFacesTheExtractionAnswers) {
  const struct {
    uint32_t mode;
    int32_t code;
  } cases[] = {{QMR_MODE_SKIN_EXTRACT, -4005}, {QMR_MODE_SKIN_EXTRACT | QMR_MODE_VIDEO, -4005}, {0, -905}};
  for (const auto& k : cases) {
    Context c(k.mode);
    Picture p(320, 240, 160, 120, 50, 60);
    QMR_FACES none{nullptr, nullptr, nullptr, 0, nullptr};
    ASSERT_EQ(QMR_ResetFacesInImage(c.h, &p.image, &none), 0);
    QMR_IMAGE view{};
    EXPECT_EQ(QMR_SkinMaskDetect(c.h, nullptr, nullptr, &view), k.code) << std::hex << k.mode;
  }
}

TEST(SkinMask, NeckFadesBelowTheChin) {
  // Skin runs from the face down past the bottom of the rectangle; a face without outline points gets its chin
  // line on the rectangle's bottom edge.
  Picture p(512, 512, 256, 300, 90, 200);
  MR31Rect face{176, 130, 336, 330};
  std::vector<int32_t> no_points(2, 0);
  QMR_POINTS outline{no_points.data(), 0};
  QMR_FACES with_outline{&face, nullptr, &outline, 1, nullptr};
  QMR_FACES without{&face, nullptr, nullptr, 1, nullptr};
  Context faded, plain;
  ASSERT_EQ(QMR_ResetFacesInImage(faded.h, &p.image, &with_outline), 0);
  ASSERT_EQ(QMR_ResetFacesInImage(plain.h, &p.image, &without), 0);
  QMR_IMAGE a{}, b{};
  ASSERT_EQ(QMR_SkinMaskDetect(faded.h, nullptr, nullptr, &a), 0);
  ASSERT_EQ(QMR_SkinMaskDetect(plain.h, nullptr, nullptr, &b), 0);
  const int f = 512 / a.i32Width;
  const int chin = 330 / f;
  EXPECT_EQ(At(a, 256 / f, chin - 6), At(b, 256 / f, chin - 6));  // the face itself keeps its mask
  EXPECT_GT(At(b, 256 / f, chin + 8), 150);
  EXPECT_LT(At(a, 256 / f, chin + 8), At(b, 256 / f, chin + 8));
  EXPECT_LE(At(a, 256 / f, chin + 12), At(a, 256 / f, chin + 4));
}

TEST(SkinMask, PresetMaskIsResizedIntoTheContext) {
  Picture p(640, 480, 320, 240, 60, 80);
  Context c(QMR_MODE_VIDEO);
  MR31Rect face{260, 160, 380, 320};
  QMR_FACES faces{&face, nullptr, nullptr, 1, nullptr};
  ASSERT_EQ(QMR_ResetFacesInImage(c.h, &p.image, &faces), 0);
  std::vector<uint8_t> host(80 * 60, 0);
  for (int x = 40; x < 80; ++x) host[static_cast<size_t>(30) * 80 + x] = 200;
  QMR_IMAGE preset = Buffer(QMR_FMT_GRAY, 80, 60, 80, host.data());
  ASSERT_EQ(QMR_SkinMaskSet(c.h, &preset), 0);
  QMR_IMAGE view{};
  ASSERT_EQ(QMR_SkinMaskDetect(c.h, nullptr, nullptr, &view), 0);
  ASSERT_EQ(view.i32Width, 160);
  EXPECT_EQ(At(view, 100, 60), 200);
  EXPECT_EQ(At(view, 100, 62), 0);
  EXPECT_EQ(At(view, 60, 60), 0);
  preset.u.buffer.pu8Data = nullptr;
  EXPECT_EQ(QMR_SkinMaskSet(c.h, &preset), -2);
  EXPECT_EQ(QMR_SkinMaskSet(nullptr, &preset), -2);
}

// A mask view handed out stays valid until the next reset: a preset set after it is written into the mask it shows,
// first of the context's own size, then of another size (nearest-sampled to the context's).
TEST(SkinMask, AViewHandedOutShowsEveryPresetSetUntilTheNextReset) {
  OneFace one;
  QMR_IMAGE held{};
  ASSERT_EQ(QMR_SkinMaskDetect(one.c.h, nullptr, nullptr, &held), 0);
  for (const int width : {held.i32Width, held.i32Width / 2}) {
    SCOPED_TRACE(width);
    const int height = held.i32Height * width / held.i32Width;
    std::vector<uint8_t> host(static_cast<size_t>(width) * height, 0);
    host[static_cast<size_t>(height / 2) * width + width / 2] = 200;
    const QMR_IMAGE preset = Buffer(QMR_FMT_GRAY, width, height, width, host.data());
    ASSERT_EQ(QMR_SkinMaskSet(one.c.h, &preset), 0);
    const int f = held.i32Width / width;
    int raised = 0;
    for (int y = 0; y < held.i32Height; ++y) {
      for (int x = 0; x < held.i32Width; ++x) raised += At(held, x, y) == 200 ? 1 : 0;
    }
    EXPECT_EQ(raised, f * f);
    EXPECT_EQ(At(held, width / 2 * f, height / 2 * f), 200);
  }
}

TEST(Reduce, BoxesTruncateAndLayoutsAgree) {
  // Y0 U Y1 V into itself, 2 x 2: luma 1, 2 / 2, 2 sums to 7 and gives 1.
  std::vector<uint8_t> yuyv = {1, 10, 2, 20, 9, 9, 9, 9, 2, 12, 2, 22, 9, 9, 9, 9};
  MR31Img src = Buffer(MR31_FMT_YUYV, 4, 2, 8, yuyv.data());
  std::vector<uint8_t> out(8, 0);
  MR31Img dst = Buffer(MR31_FMT_YUYV, 2, 1, 4, out.data());
  MR31ReduceImage(&src, &dst, 2, 2);
  EXPECT_EQ(out[0], 1);   // (1 + 2 + 2 + 2) / 4
  EXPECT_EQ(out[1], 10);  // (10 + 9 + 12 + 9) / 4: both pairs of the span on both rows
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(out[3], 15);

  // NV21 and NV12 of one picture reduce to the same packed Y, U, V.
  std::vector<uint8_t> luma(8 * 4), vu(8 * 2), uv(8 * 2);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < vu.size(); i += 2) {
    vu[i] = static_cast<uint8_t>(100 + i);
    vu[i + 1] = static_cast<uint8_t>(50 + i);
    uv[i] = vu[i + 1];
    uv[i + 1] = vu[i];
  }
  const MR31Img a = TwoPlanes(MR31_FMT_YUV420VU, 8, 4, luma.data(), vu.data());
  const MR31Img b = TwoPlanes(MR31_FMT_YUV420LP, 8, 4, luma.data(), uv.data());
  std::vector<uint8_t> ra(4 * 2 * 3), rb(4 * 2 * 3);
  MR31Img da = Buffer(MR31_FMT_YUV, 4, 2, 12, ra.data());
  MR31Img db = Buffer(MR31_FMT_YUV, 4, 2, 12, rb.data());
  MR31ReduceImage(&a, &da, 2, 2);
  MR31ReduceImage(&b, &db, 2, 2);
  EXPECT_EQ(ra, rb);
  EXPECT_EQ(ra[3], luma[2]);
  EXPECT_EQ(ra[4], uv[2]);
  EXPECT_EQ(ra[5], vu[2]);

  // U Y0 V Y1 at factors 1 x 4: both pixels of a pair share the vertically averaged chroma.
  std::vector<uint8_t> uyvy(4 * 4);
  for (int r = 0; r < 4; ++r) {
    uint8_t* q = &uyvy[static_cast<size_t>(4 * r)];
    q[0] = static_cast<uint8_t>(100 + r);
    q[1] = 50;
    q[2] = static_cast<uint8_t>(200 - r);
    q[3] = 60;
  }
  const MR31Img u = Buffer(MR31_FMT_UYVY, 2, 4, 4, uyvy.data());
  std::vector<uint8_t> ru(6);
  MR31Img du = Buffer(MR31_FMT_YUV, 2, 1, 6, ru.data());
  MR31ReduceImage(&u, &du, 1, 4);
  EXPECT_EQ(ru, (std::vector<uint8_t>{50, 101, 198, 60, 101, 198}));
}

MR31Mask MaskOver(std::vector<uint8_t>& bytes, int w, int h) { return MR31Mask{bytes.data(), w, w, h, {0, 0, w, h}}; }

TEST(MaskRegions, TakesRegionsOneAtATime) {
  const int w = 12, h = 8;
  std::vector<uint8_t> src(static_cast<size_t>(w * h), 0), dst(src.size(), 0);
  for (int y = 1; y < 3; ++y) {
    for (int x = 1; x < 4; ++x) src[static_cast<size_t>(y * w + x)] = 100;
  }
  for (int y = 5; y < 7; ++y) {
    for (int x = 8; x < 11; ++x) src[static_cast<size_t>(y * w + x)] = 40;
  }
  MR31Mask s = MaskOver(src, w, h), d = MaskOver(dst, w, h);
  MR31ClearMaskFlag(&s);
  int32_t row = 0;
  uint32_t sum = 0;
  EXPECT_EQ(MR31CatchEachConnectedMask(nullptr, &s, &d, &row, &sum), 6u);
  EXPECT_EQ(sum, 600u);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(d.rcValid.left, 1);
  EXPECT_EQ(d.rcValid.right, 4);
  EXPECT_EQ(d.rcValid.bottom, 3);
  EXPECT_EQ(MR31CatchEachConnectedMask(nullptr, &s, &d, &row, &sum), 6u);
  EXPECT_EQ(sum, 240u);
  EXPECT_EQ(dst[static_cast<size_t>(1 * w + 1)], 0);  // the target holds the second region only
  EXPECT_EQ(MR31CatchEachConnectedMask(nullptr, &s, &d, &row, &sum), 0u);
  EXPECT_EQ(src[static_cast<size_t>(1 * w + 1)], 101);  // taken: bit 0 set
  MR31ClearMaskFlag(&s);
  EXPECT_EQ(src[static_cast<size_t>(1 * w + 1)], 100);
}

}  // namespace
