// The building blocks behind the effects: blurs, the nose merge, the resizers, and bands that the task engine
// cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"
#include "portiva/reshape.h"
#include "tests/reshape/face_layout.h"
#include "tests/reshape/test_image.h"

namespace portiva::reshape::testing {
namespace {

std::vector<uint8_t> Noise(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  for (auto& b : v) b = static_cast<uint8_t>((seed = seed * 1103515245U + 12345U) >> 24);
  return v;
}

TEST(ReshapeBlur, SeparateDestinationEqualsInPlace) {
  const int32_t w = 37, h = 29;
  const std::vector<uint8_t> src = Noise(w, h, 7);
  std::vector<uint8_t> in_place = src, out(src.size(), 0);
  ASSERT_EQ(GaussianBlur(nullptr, nullptr, in_place.data(), w, h, w, in_place.data(), w, 7), 0);
  ASSERT_EQ(GaussianBlur(nullptr, nullptr, src.data(), w, h, w, out.data(), w, 7), 0);
  EXPECT_EQ(in_place, out);
  EXPECT_NE(out, src);
  EXPECT_EQ(GaussianBlur(nullptr, nullptr, nullptr, w, h, w, out.data(), w, 7), 2);
}

TEST(ReshapeBlur, ConstantStaysWithinOneLevelAndRadiiHalve) {
  const int32_t w = 20, h = 20;
  std::vector<uint8_t> a(static_cast<size_t>(w) * h, 200), b = a;
  ASSERT_EQ(BoxBlur_C1(nullptr, nullptr, a.data(), w, h, w, b.data(), w, 2), 0);
  for (uint8_t v : b) EXPECT_GE(v, 199);
  const std::vector<uint8_t> noise = Noise(w, h, 3);
  std::vector<uint8_t> r4 = noise, r5 = noise;
  GaussianBlur(nullptr, nullptr, r4.data(), w, h, w, r4.data(), w, 4);
  GaussianBlur(nullptr, nullptr, r5.data(), w, h, w, r5.data(), w, 5);
  EXPECT_EQ(r4, r5);
}

TEST(ReshapeNose, ToneTableAndMergeLoseAtMostOneLevel) {
  uint8_t table[256];
  CalcLightTable(0, 0, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
  CalcLightTable(80, 0, table);
  EXPECT_EQ(table[200], 255);
  EXPECT_EQ(table[100], 180);
  std::vector<uint8_t> image(16 * 16, 100), mask(16 * 16, 255);
  klvNoseHLMregeMT(nullptr, nullptr, 16, 16, image.data(), 16, mask.data(), 16, 0, 0, 1, table);
  EXPECT_EQ(image[0], 179);  // (255 * 180) >> 8
}

TEST(ReshapeNose, RolledFaceAtTheImageCornerStaysInsideTheImage) {
  // No pitch padding: a write past the right or bottom edge leaves the buffer.
  TestImage image(QSVL_FMT_NV21, 320, 240, 0);
  image.Fill([](int x, int y) { return static_cast<uint8_t>(x + y); }, [](int, int, int) { return uint8_t{128}; });
  std::vector<Point> face = UprightFace95();
  const double a = 20.0 * 3.14159265358979 / 180.0;
  for (Point& p : face) {  // rolled, and moved so the nose sits near the bottom right corner
    const double x = p.x - 320.0, y = p.y - 240.0;
    p = {static_cast<int32_t>(300.0 + x * std::cos(a) - y * std::sin(a)),
         static_cast<int32_t>(215.0 + x * std::sin(a) + y * std::cos(a))};
  }
  std::vector<int32_t> points = Flat(face);
  KLV_HANDLE* h = nullptr;
  ASSERT_EQ(KLV_Init(nullptr, 5, 2, &h), 0);
  KLV_INTENSITY levels{100, 0};
  KLV_SetIntensity(h, &levels);
  int32_t rect[4] = {0, 0, 320, 240}, orient = 1;
  KLV_FACES faces{rect, &orient, 1, points.data(), 95};
  EXPECT_EQ(KLV_Transform(h, &image.view, &faces, nullptr), 0);
  KLV_UnInit(h);
}

// A nose region at (100, 100) of 100 x 100 pixels whose bridge runs down its middle, its sides beside it: the
// bridge (six vertices), then the left and the right side (nine each), in image coordinates.
struct NoseRegion {
  KLV_POINT_PAIR pairs[24];
  KLV_EXP_REGION region{100, 100, 200, 200, pairs, nullptr, nullptr};
  NoseRegion() {
    const Point vertices[24] = {{140, 110}, {160, 110}, {160, 150}, {160, 190}, {140, 190}, {140, 150},
                                {115, 150}, {125, 150}, {135, 150}, {135, 170}, {135, 190}, {125, 190},
                                {115, 190}, {115, 180}, {115, 160}, {165, 150}, {175, 150}, {185, 150},
                                {185, 170}, {185, 190}, {175, 190}, {165, 190}, {165, 180}, {165, 160}};
    for (int i = 0; i < 24; ++i) {
      pairs[i] = {vertices[i].x, vertices[i].y, vertices[i].x, vertices[i].y, i + 1 < 24 ? &pairs[i + 1] : nullptr};
    }
  }
  // The warp context of the region's view on `image`, at full level, as the reshaping handle fills it.
  KLV_WARP WarpOn(TestImage& image, int32_t step) const {
    QSVL_OFFSCREEN view = image.view;
    view.i32Width = view.i32Height = 100;
    klvFillOffscnData(&view, &image.view, 100, 100, step);
    KLV_WARP warp{};
    klvInitTransformForNose(&warp, &view, nullptr, 0, 0, image.view.i32Width, image.view.i32Height);
    warp.lNoseLevel = 100, warp.lNoseWidth = 20, warp.lNoseSymmetry = 100;
    warp.lWorkWidth = image.view.i32Width, warp.lWorkHeight = image.view.i32Height;
    return warp;
  }
};

// The older, single-threaded nose highlight lights each polygon where it lies in its region: the bridge gains
// light and the sides lose it, while the region's top-left corner, where the masks were once filled from, keeps its
// picture.
TEST(ReshapeNose, OlderFormLightsThePolygonsWhereTheyLie) {
  TestImage image(QSVL_FMT_NV21, 320, 320);
  image.Fill([](int, int) { return uint8_t{100}; }, [](int, int, int) { return uint8_t{128}; });
  NoseRegion nose;
  KLV_WARP warp = nose.WarpOn(image, 1);
  warp.lNoseSymmetry = 0;  // the older form reads no symmetry factor
  ASSERT_EQ(klvDoNoseHighlight(nullptr, &warp, &nose.region), 1);
  EXPECT_GT(image.Luma(150, 150), 160);  // the bridge gains up to 80 levels
  EXPECT_LT(image.Luma(125, 175), 60);   // the sides lose up to 60
  EXPECT_LT(image.Luma(175, 175), 60);
  for (int y = 100; y < 106; ++y) {
    for (int x = 100; x < 110; ++x) ASSERT_EQ(image.Luma(x, y), 100) << x << ", " << y;
  }
}

// A nose region may reach past the image's right or bottom edge: the regions are limited to the upright frame, which
// for a rolled face is larger than the image, and a host may hand the older form any region. It lights the part
// inside the image as it would in a larger one and writes nothing past the image (no pitch padding here, so a row
// written past the right edge ran into the next one, and past the bottom into the chroma or out of the buffer).
TEST(ReshapeNose, OlderFormWritesNothingPastTheImage) {
  for (const auto& [format, step] : {std::pair{QSVL_FMT_NV21, 1}, std::pair{QSVL_FMT_YUYV, 2}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << format);
    const auto picture = [format = format](int32_t w, int32_t h) {
      TestImage image(format, w, h, 0);
      image.Fill([](int x, int y) { return static_cast<uint8_t>(60 + (x + 2 * y) % 64); },
                 [](int, int, int) { return uint8_t{128}; });
      return image;
    };
    const auto lit = [&, step = step](int32_t w, int32_t h) {
      TestImage image = picture(w, h);
      NoseRegion nose;
      KLV_WARP warp = nose.WarpOn(image, step);
      EXPECT_EQ(klvDoNoseHighlight(nullptr, &warp, &nose.region), 1);
      return image;
    };
    const TestImage cut = lit(180, 170), whole = lit(320, 320), unlit = picture(180, 170);
    for (int y = 0; y < 170; ++y) {
      for (int x = 0; x < 180; ++x) ASSERT_EQ(cut.Luma(x, y), whole.Luma(x, y)) << x << ", " << y;
    }
    EXPECT_NE(cut.bytes, unlit.bytes);
    if (format == QSVL_FMT_NV21) {  // the chroma plane follows the luma plane
      EXPECT_TRUE(std::equal(cut.bytes.begin() + 180 * 170, cut.bytes.end(), unlit.bytes.begin() + 180 * 170));
    }
  }
}

// The nose highlight tones a luma byte every step bytes, which only the YUV formats have: given an RGB or other
// image by a host that calls the exported forms itself, the newer form refuses it as the older one does, with 3,
// and leaves every byte as it was, where it once toned bytes two apart across the colour channels. A YUV image is
// still lit.
TEST(ReshapeNose, NewerFormRefusesImagesWithoutALumaPlane) {
  struct Case {
    uint32_t format;
    int32_t step;
  };
  for (const Case c :
       {Case{QSVL_FMT_BGR888, 3}, Case{QSVL_FMT_RGB888, 3}, Case{QSVL_FMT_RGB565, 2}, Case{QSVL_FMT_YUYV, 2}}) {
    TestImage image(c.format, 320, 320);
    for (size_t i = 0; i < image.bytes.size(); ++i) image.bytes[i] = static_cast<uint8_t>(100 + i % 7);
    const std::vector<uint8_t> before = image.bytes;
    NoseRegion nose;
    KLV_WARP warp = nose.WarpOn(image, c.step);
    const int32_t result = klvDoNoseHighlightNew(nullptr, nullptr, &warp, &nose.region, 0);
    if (c.format == QSVL_FMT_YUYV) {
      EXPECT_EQ(result, 0);
      EXPECT_FALSE(image.bytes == before);
      continue;
    }
    EXPECT_EQ(result, 3) << std::hex << c.format;
    EXPECT_TRUE(image.bytes == before) << std::hex << c.format;
  }
}

// The expression warp answers 0, out of memory, and writes nothing when any of its blocks cannot be had, the row
// buffers as well as the working pairs: a warp that did not run is not reported done.
TEST(ReshapeExpression, AWarpWithoutItsBlocksAnswersOutOfMemory) {
  using portiva::platform::Fault;
  TestImage source(QSVL_FMT_I420, 64, 64);
  source.Fill([](int x, int y) { return static_cast<uint8_t>(x * 3 + y); }, [](int, int, int) { return uint8_t{90}; });
  KLV_POINT_PAIR pair{30, 32, 34, 32, nullptr};
  KLV_EXP_REGION region{0, 0, 64, 64, &pair, nullptr, nullptr};
  const auto warp = [&](TestImage& out) {
    KLV_WARP context{};
    klvInitTransform(&context, &source.view, &out.view, 0, 0);
    return klvDoTransform(nullptr, &context, &region);
  };
  TestImage done(source);
  portiva::platform::InjectFault(Fault::kAllocation, -1);
  ASSERT_EQ(warp(done), 1);
  const int64_t blocks = portiva::platform::StopInjecting(Fault::kAllocation);
  ASSERT_GE(blocks, 2);  // the working pair, then the row buffers
  ASSERT_NE(done.bytes, source.bytes);
  for (int64_t failing = 0; failing < blocks; ++failing) {
    TestImage out(source);
    portiva::platform::InjectFault(Fault::kAllocation, failing);
    EXPECT_EQ(warp(out), 0) << "block " << failing;
    portiva::platform::StopInjecting(Fault::kAllocation);
    EXPECT_EQ(out.bytes, source.bytes) << "block " << failing;
  }
}

TEST(ReshapeBands, RefusedBandsRunOnTheCallingThread) {
  TestImage with(QSVL_FMT_NV21, 640, 480);
  with.Fill([](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) & 255); },
            [](int x, int, int) { return static_cast<uint8_t>(x); });
  TestImage without(with);
  std::vector<int32_t> points = Flat(UprightFace95());
  int32_t rect[4] = {0, 0, 640, 480}, orient = 1;
  KLV_FACES faces{rect, &orient, 1, points.data(), 95};
  for (int mode = 1; mode <= 2; ++mode) {
    KLV_HANDLE* a = nullptr;
    KLV_HANDLE* b = nullptr;
    ASSERT_EQ(KLV_Init(nullptr, 0, mode, &a), 0);
    ASSERT_EQ(KLV_Init(nullptr, 0, mode, &b), 0);
    mcvParallelUninit(b->hParallel);  // as after a failed start of the engine
    b->hParallel = nullptr;
    EXPECT_EQ(KLV_Transform(a, &with.view, &faces, nullptr), 0);
    EXPECT_EQ(KLV_Transform(b, &without.view, &faces, nullptr), 0);
    EXPECT_EQ(with.bytes, without.bytes);
    KLV_UnInit(a);
    KLV_UnInit(b);
  }
}

TEST(ReshapeTransform, SeparateDestinationEqualsInPlaceAndKeepsTheSource) {
  for (uint32_t format : {QSVL_FMT_NV21, QSVL_FMT_I420, QSVL_FMT_YUYV}) {
    TestImage src(format, 640, 480);
    src.Fill([](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) & 255); },
             [](int x, int y, int) { return static_cast<uint8_t>(x ^ y); });
    const TestImage original(src);
    TestImage dst(format, 640, 480);
    std::vector<int32_t> points = Flat(UprightFace95());
    int32_t rect[4] = {0, 0, 640, 480}, orient = 1;
    KLV_FACES faces{rect, &orient, 1, points.data(), 95};
    for (int32_t effect : {0, 1, 2, 5}) {
      TestImage in_place(original);
      KLV_HANDLE* h = nullptr;
      ASSERT_EQ(KLV_Init(nullptr, effect, 2, &h), 0);
      ASSERT_EQ(KLV_Transform(h, &src.view, &faces, &dst.view), 0);
      ASSERT_EQ(KLV_Transform(h, &in_place.view, &faces, nullptr), 0);
      EXPECT_EQ(dst.bytes, in_place.bytes) << effect;
      EXPECT_EQ(src.bytes, original.bytes);
      KLV_UnInit(h);
    }
  }
}

TEST(ReshapeResize, SameSizeCopiesAndFormatsAreChecked) {
  TestImage rgb(QSVL_FMT_BGR888, 33, 17, 0);
  rgb.Fill([](int x, int y) { return static_cast<uint8_t>(x * 5 + y); },
           [](int x, int y, int c) { return static_cast<uint8_t>(x + y * 3 + c); });
  std::vector<uint8_t> out(rgb.bytes.size());
  ASSERT_EQ(klvImageResize_BL(nullptr, &rgb.view, out.data(), 33, 17, 99), 0);
  EXPECT_EQ(out, rgb.bytes);
  TestImage tiny(QSVL_FMT_BGR888, 2, 2, 0);
  const uint8_t four[12] = {10, 20, 30, 20, 30, 40, 30, 40, 50, 41, 50, 60};
  std::memcpy(tiny.bytes.data(), four, 12);
  uint8_t one[3];
  ASSERT_EQ(klvImageResize_BL(nullptr, &tiny.view, one, 1, 1, 3), 0);
  EXPECT_EQ(one[0], 25);
  EXPECT_EQ(one[1], 35);
  TestImage yuyv(QSVL_FMT_YUYV, 16, 8, 0);
  yuyv.Fill([](int, int) { return uint8_t{90}; }, [](int, int, int) { return uint8_t{128}; });
  std::vector<uint8_t> bgr(3 * 16 * 8), luma(2 * 8 * 4, 7);
  ASSERT_EQ(ImageResize_BL_ToBGR24(nullptr, &yuyv.view, bgr.data(), 16, 8, 48), 0);
  for (uint8_t v : bgr) ASSERT_EQ(v, 90);
  ASSERT_EQ(ImageResize_BL_Y(nullptr, &yuyv.view, luma.data(), 8, 4, 16), 0);
  for (size_t i = 0; i < luma.size(); ++i) ASSERT_EQ(luma[i], (i & 1) != 0 ? 7 : 90);
  TestImage i420(QSVL_FMT_I420, 16, 16);
  EXPECT_EQ(klvImageResize_BL(nullptr, &i420.view, out.data(), 8, 8, 24), 3);
  TestImage wide(QSVL_FMT_BGR888, 21846, 2, 0);
  std::vector<uint8_t> small(3 * 8 * 2);
  EXPECT_EQ(klvImageResize_BL(nullptr, &wide.view, small.data(), 8, 2, 24), 2);
}

}  // namespace
}  // namespace portiva::reshape::testing

namespace portiva::reshape::testing {
namespace {

// Luma that tells where a pixel came from along one axis.
struct Ramp {
  bool vertical;
  uint8_t operator()(int x, int y) const { return static_cast<uint8_t>(vertical ? y : x); }
};

// Slim face pulls the cheeks towards the centre line: right of it every pixel comes from further right (its value
// is at least its column), left of it from further left; for the turned faces the same along the columns.
TEST(ReshapeSlim, PullFollowsTheOrientation) {
  for (uint32_t format : {QSVL_FMT_NV21, QSVL_FMT_I420, QSVL_FMT_YUYV, QSVL_FMT_LPI422H}) {
    for (int32_t mode = 1; mode <= 2; ++mode) {
      for (int32_t orient = 1; orient <= 4; ++orient) {
        const bool vertical = orient == 2 || orient == 3;
        TestImage image(format, 256, 256);
        image.Fill(Ramp{vertical}, [](int, int, int) { return uint8_t{128}; });
        KLV_HANDLE* h = nullptr;
        ASSERT_EQ(KLV_Init(nullptr, 1, mode, &h), 0);
        KLV_INTENSITY levels{100, 0};
        KLV_SetIntensity(h, &levels);
        h->pModel->lOrient = orient;
        int32_t rect[4] = {0, 0, 256, 256};
        ASSERT_EQ(KLV_DoSlimmerFace(h, &image.view, nullptr, rect), 0);
        KLV_UnInit(h);
        int moved = 0, largest = 0;
        for (int y = 2; y < 254; ++y) {
          for (int x = 2; x < 254; ++x) {
            const int along = vertical ? y : x;
            const int shift = image.Luma(x, y) - along;
            // One level of slack at the centre line, whose two writes round apart.
            const int outward = along >= 128 ? shift : -shift;
            ASSERT_GE(outward, -1) << format << " mode " << mode << " orient " << orient << " at " << x << ", " << y;
            moved += shift != 0;
            largest = std::max(largest, outward);
          }
        }
        EXPECT_GT(moved, 1000);
        EXPECT_LE(largest, 16) << "no more than about 5 % of the width";
      }
    }
  }
}

// The two-grid table road (a slim table outside video mode) warps the columns from (start x cs) >> 15 up to
// (end x cs) >> 15 without it, the last of them included: here columns 9 to 37 of rows 2 to h - 2, each taking the
// pixel one to its right.
TEST(ReshapeSlim, TwoGridTableRoadReachesTheEndOfItsInterval) {
  const int32_t w = 64, h = 64, cells = 65;
  std::vector<int16_t> grids(2 * cells * cells, 0);                        // horizontal, then vertical
  std::fill(grids.begin(), grids.begin() + cells * cells, int16_t{1024});  // x 32: one pixel
  std::vector<int16_t> starts(cells, 10), ends(cells, 40);
  for (int32_t orient : {1, 2}) {
    TestImage image(QSVL_FMT_NV21, w, h);
    image.Fill(Ramp{false}, [](int, int, int) { return uint8_t{128}; });
    KLV_MODEL model{};
    model.lStrengthX = 32768;
    ASSERT_EQ(klvDistortSlimface_YUV_LP(nullptr, &model, nullptr, image.view.ppu8Plane[0], image.view.pi32Pitch[0],
                                        image.view.ppu8Plane[1], image.view.pi32Pitch[1], w, h, QSVL_FMT_NV21, nullptr,
                                        0, nullptr, 0, orient, KLV_MODE_STILL, nullptr, nullptr, 0, grids.data(),
                                        starts.data(), ends.data(), cells, cells, nullptr, nullptr, 0),
              0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool warped = y >= 2 && y <= h - 2 && x >= 9 && x <= 37;
        ASSERT_EQ(image.Luma(x, y), warped ? x + 1 : x) << "orient " << orient << " at " << x << ", " << y;
      }
    }
  }
}

// The turned faces' two-plane 4:2:0 rows (orientations 2 and 3, nearest luma in video mode, linear otherwise) copy
// each chroma pair from the chroma row of the pixel's integer source row, the mirror rows above the centre too. With
// luma rising one level a row, a written luma is its integer source row, and chroma that holds its chroma row's
// number must read half of it at every odd column.
TEST(ReshapeSlim, TurnedRowsTakeTheChromaOfTheirSourceRow) {
  const int32_t w = 128, h = 128;
  for (int32_t mode = 1; mode <= 2; ++mode) {
    for (int32_t orient : {2, 3}) {
      TestImage image(QSVL_FMT_NV21, w, h);
      image.Fill(Ramp{true}, [](int, int y, int) { return static_cast<uint8_t>(y / 2); });
      KLV_MODEL model{};
      klvInitSharpChin(100, &model);
      model.lOrient = orient;
      int32_t rect[4] = {0, 0, w, h};
      ASSERT_EQ(klvCallForModel(nullptr, &model, rect, &image.view, nullptr, 1, 1, mode, 100, QSVL_FMT_NV21, nullptr,
                                nullptr, nullptr, 0, 0, nullptr, nullptr, 0),
                0);
      int moved = 0;
      for (int c = 0; c < h / 2; ++c) {
        const int written = 2 * c >= h / 2 ? 2 * c : 2 * c + 1;  // the row whose call wrote chroma row c
        const uint8_t* pairs = image.view.ppu8Plane[1] + static_cast<ptrdiff_t>(image.view.pi32Pitch[1]) * c;
        for (int x = 1; x < w; x += 2) {
          const int source = image.Luma(x, written);
          moved += source != written;
          ASSERT_EQ(pairs[x - 1], source >> 1) << "mode " << mode << " orient " << orient << " at " << x << ", " << c;
          ASSERT_EQ(pairs[x], source >> 1) << "mode " << mode << " orient " << orient << " at " << x << ", " << c;
        }
      }
      EXPECT_GT(moved, 100) << "mode " << mode << " orient " << orient;
    }
  }
}

// At level 100 the centre of an eye region is magnified by about 1.22 (analytic YUV warps) or 1.43 (RGB).
TEST(ReshapeEyes, CentreIsMagnified) {
  for (uint32_t format : {QSVL_FMT_NV21, QSVL_FMT_I420, QSVL_FMT_YUYV, QSVL_FMT_LPI422H, QSVL_FMT_BGR888}) {
    TestImage image(format, 200, 200);
    image.Fill(Ramp{false}, [](int, int, int) { return uint8_t{128}; });
    KLV_HANDLE* h = nullptr;
    ASSERT_EQ(KLV_Init(nullptr, 2, 2, &h), 0);
    h->lEyeLevel = 100;
    int32_t* r = h->pRegions->pi32Rect;
    const int32_t regions[12] = {0, 0, 200, 200, 40, 40, 160, 160, 0, 0, 0, 0};
    std::memcpy(r, regions, sizeof(regions));
    TestImage out(image);
    ASSERT_EQ(KLV_DoBigEye(h, &image.view, &out.view), 0);
    KLV_UnInit(h);
    // Within the left half: the two-plane warp shifts its right half by one pixel.
    const double slope = (out.Luma(99, 99) - out.Luma(85, 99)) / 14.0;
    const double expected = format == QSVL_FMT_BGR888 ? 1 / 1.43 : 1 / 1.22;
    EXPECT_NEAR(slope, expected, 0.08) << std::hex << format;
  }
}

// Bytes from one luma sample to the next in plane 0.
int32_t LumaStepOf(uint32_t format) {
  if (format == QSVL_FMT_BGR888 || format == QSVL_FMT_RGB888) return 3;
  return format == QSVL_FMT_YUYV || format == QSVL_FMT_Y1VY0U ? 2 : 1;
}

// The final clamp rounds a work region and its eye regions apart, so at the image's right or bottom edge an eye region
// can end up to three pixels past its work region. A view handed to the eye enlargement directly may show nothing past
// itself, as a host's tight copy of the work region (here without padding) does: each entry cuts the eye to it, as an
// eye region ending there would be warped. Taken whole, the eye was read past the copy (past its end when the eye
// also passed the bottom, into the next row when it passed the right edge only) and written past the destination.
TEST(ReshapeEyes, ADirectCallCutsTheEyeToTheViewItIsGiven) {
  using Entry = int32_t (*)(KLV_HANDLE*, QSVL_OFFSCREEN*, QSVL_OFFSCREEN*, int32_t*);
  const Entry entries[] = {
      [](KLV_HANDLE* k, QSVL_OFFSCREEN* s, QSVL_OFFSCREEN* d, int32_t* r) { return KLV_DoTransform(k, s, d, r); },
      [](KLV_HANDLE* k, QSVL_OFFSCREEN* s, QSVL_OFFSCREEN* d, int32_t*) { return KLV_DoBigEye(k, s, d); },
      [](KLV_HANDLE* k, QSVL_OFFSCREEN* s, QSVL_OFFSCREEN* d, int32_t* r) {
        klvInitBubble(k->lEyeLevel, k->pModel);
        k->pModel->fnUpdateValue = [](int32_t m, int32_t* x, int32_t* y, KLV_MODEL* model) {
          klvUpdateValueBubble(m, x, y, model);
        };
        const KLV_EYE_TABLE& t = k->stEyeTable[0];
        return klvProcessBigEye(k->hMemMgr, s, d, k->pDstBuffer, r + 4, r, k->pModel, k->lEyeLevel, k->lMode, nullptr,
                                t.pi16Table, t.pi16Start, t.pi16End, t.lCols, t.lRows);
      },
  };
  const int32_t w = 128, h = 96, eye[4] = {56, 20, 104, 60};
  for (uint32_t format : {QSVL_FMT_NV21, QSVL_FMT_I420, QSVL_FMT_YUYV, QSVL_FMT_LPI422H, QSVL_FMT_BGR888}) {
    TestImage original(format, w, h);
    original.Fill([](int x, int y) { return static_cast<uint8_t>((x * 5 + y * 11) & 255); },
                  [](int x, int y, int c) { return static_cast<uint8_t>(x + y + 40 * c); });
    for (int32_t mode = 1; mode <= 2; ++mode) {
      // Work regions from the top-left corner that the eye passes on the right, and on the right and below.
      for (const auto& work_size : {std::pair{100, h}, std::pair{100, 56}}) {
        // Named copies: clang 14 lets no lambda capture a structured binding.
        const int32_t work_w = work_size.first, work_h = work_size.second;
        for (size_t entry = 0; entry < std::size(entries); ++entry) {
          SCOPED_TRACE(::testing::Message() << std::hex << format << std::dec << " mode " << mode << " work " << work_w
                                            << " x " << work_h << " entry " << entry);
          // The eye enlarged in the work region of `image`, through a tight copy of the region or in place.
          const auto enlarge = [&](TestImage& image, const int32_t* eye_rect, bool through_a_copy) {
            KLV_HANDLE* handle = nullptr;
            EXPECT_EQ(KLV_Init(nullptr, KLV_EFFECT_EYEENLARGEMENT, mode, &handle), 0);
            handle->lEyeLevel = 100;
            int32_t* r = handle->pRegions->pi32Rect;
            const int32_t regions[12] = {0, 0, work_w, work_h, eye_rect[0], eye_rect[1], eye_rect[2], eye_rect[3]};
            std::memcpy(r, regions, sizeof(regions));
            QSVL_OFFSCREEN work = image.view;
            work.i32Width = work_w, work.i32Height = work_h;
            if (through_a_copy) {
              TestImage copy(format, work_w, work_h, 0);
              klvCopyOffscnData(&copy.view, &work, work_w, work_h, LumaStepOf(format));
              EXPECT_EQ(entries[entry](handle, &copy.view, &work, r), 0);
            } else {
              EXPECT_EQ(entries[entry](handle, &work, nullptr, r), 0);
            }
            KLV_UnInit(handle);
          };
          TestImage through(original), cut(original);
          enlarge(through, eye, true);
          const int32_t inside[4] = {eye[0], eye[1], std::min(eye[2], work_w), std::min(eye[3], work_h)};
          enlarge(cut, inside, false);
          EXPECT_NE(cut.bytes, original.bytes);
          EXPECT_EQ(through.bytes, cut.bytes);
        }
      }
    }
  }
}

// KLV_Transform works in place on the YUV formats, where the view of a work region lies in the whole image: an eye
// region that ends past its work region at the image's edge is warped whole there, as through a view reaching the
// image's edges, and not cut as a view handed in alone is.
TEST(ReshapeEyes, InPlaceAnEyePastItsWorkRegionIsWarpedWhole) {
  // On an image 380 pixels wide the second eye of this face ends two columns past its work region.
  const int32_t w = 380, h = 360;
  std::vector<int32_t> points = Flat(UprightFace95());
  int32_t face_rect[4] = {200, 150, 440, 400}, orient = 1;
  KLV_FACES faces{face_rect, &orient, 1, points.data(), 95};
  for (uint32_t format : {QSVL_FMT_NV21, QSVL_FMT_I420, QSVL_FMT_YUYV, QSVL_FMT_LPI422H}) {
    TestImage original(format, w, h);
    original.Fill([](int x, int y) { return static_cast<uint8_t>((x * 5 + y * 11) & 255); },
                  [](int x, int y, int c) { return static_cast<uint8_t>(x + y + 40 * c); });
    for (int32_t mode = 1; mode <= 2; ++mode) {
      SCOPED_TRACE(::testing::Message() << std::hex << format << std::dec << " mode " << mode);
      KLV_HANDLE* handle = nullptr;
      ASSERT_EQ(KLV_Init(nullptr, KLV_EFFECT_EYEENLARGEMENT, mode, &handle), 0);
      KLV_INTENSITY levels{100, 0};
      KLV_SetIntensity(handle, &levels);
      TestImage transformed(original), whole(original), cut(original);
      ASSERT_EQ(KLV_Transform(handle, &transformed.view, &faces, nullptr), 0);
      KLV_REGIONS* regions = nullptr;
      ASSERT_EQ(KLV_GetTransformRegion(handle, &whole.view, face_rect, orient, points.data(), 95,
                                       KLV_EFFECT_EYEENLARGEMENT, &handle->lLevelA, &regions),
                0);
      int32_t* r = regions->pi32Rect;
      ASSERT_GT(r[10], r[2]);
      QSVL_OFFSCREEN reaching = whole.view, work = cut.view;
      reaching.i32Width = w - r[0], reaching.i32Height = h - r[1];
      work.i32Width = r[2] - r[0], work.i32Height = r[3] - r[1];
      klvFillOffscnData(&reaching, &whole.view, r[0], r[1], LumaStepOf(format));
      klvFillOffscnData(&work, &cut.view, r[0], r[1], LumaStepOf(format));
      ASSERT_EQ(KLV_DoBigEye(handle, &reaching, nullptr), 0);
      ASSERT_EQ(KLV_DoTransform(handle, &work, nullptr, r), 0);
      EXPECT_EQ(transformed.bytes, whole.bytes);
      EXPECT_NE(transformed.bytes, cut.bytes);
      KLV_UnInit(handle);
    }
  }
}

// The RGB road on 16-bit pixels is the three-byte road on the widened fields, packed back rounding half up, for
// both models; without a destination it answers 2 as the three-byte road does.
TEST(ReshapeEyes, SixteenBitPixelsTakeTheRgbRoad) {
  const int32_t w = 40, h = 40;
  const auto pixel = [](const TestImage& image, int x, int y) {
    const QSVL_OFFSCREEN& v = image.view;
    return v.ppu8Plane[0] + static_cast<ptrdiff_t>(v.pi32Pitch[0]) * y + (v.u32Format == QSVL_FMT_BGR888 ? 3 : 2) * x;
  };
  for (uint32_t format : {QSVL_FMT_RGB565, QSVL_FMT_BGR565}) {
    for (int32_t model_number : {1, 2}) {
      TestImage words(format, w, h), bytes(QSVL_FMT_BGR888, w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const auto word = static_cast<uint32_t>((x * 2311 + y * 977 + x * y * 13) & 0xFFFF);
          uint8_t* p = pixel(words, x, y);
          uint8_t* q = pixel(bytes, x, y);
          p[0] = static_cast<uint8_t>(word & 0xFF), p[1] = static_cast<uint8_t>(word >> 8);
          q[0] = static_cast<uint8_t>((word & 31) << 3);
          q[1] = static_cast<uint8_t>(((word >> 5) & 63) << 2);
          q[2] = static_cast<uint8_t>((word >> 11) << 3);
        }
      }
      TestImage words_out(words), bytes_out(bytes);
      KLV_MODEL model{};
      if (model_number == 2) {
        klvInitBubble(100, &model);
        model.fnUpdateValue = [](int32_t m, int32_t* x, int32_t* y, KLV_MODEL* k) { klvUpdateValueBubble(m, x, y, k); };
      } else {
        klvInitSharpChin(100, &model);
        model.fnUpdateValue = klvUpdateValueSharpChin;
      }
      int32_t rect[4] = {0, 0, w, h};
      const auto call = [&](TestImage& src, QSVL_OFFSCREEN* dst) {
        return klvCallForModel(nullptr, &model, rect, &src.view, dst, 2, model_number, KLV_MODE_STILL, 100,
                               src.view.u32Format, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0);
      };
      EXPECT_EQ(call(words, nullptr), 2) << std::hex << format << " model " << model_number;
      ASSERT_EQ(call(words, &words_out.view), 0);
      ASSERT_EQ(call(bytes, &bytes_out.view), 0);
      int changed = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = pixel(words_out, x, y);
          const uint8_t* q = pixel(bytes_out, x, y);
          const uint32_t expected = (q[0] + 4U) >> 3 | ((q[1] + 2U) >> 2) << 5 | ((q[2] + 4U) >> 3) << 11;
          ASSERT_EQ(p[0] | uint32_t{p[1]} << 8, expected)
              << std::hex << format << std::dec << " model " << model_number << " at " << x << ", " << y;
          changed += std::memcmp(p, pixel(words, x, y), 2) != 0;
        }
      }
      EXPECT_GT(changed, 100) << std::hex << format << " model " << model_number;
    }
  }
}

// An eye region whose copy no pool can count (more than 4 GiB) is refused before anything is copied. Its size in 32
// bits wrapped to a small block that the copy then overran: 65,544 x 65,536 bytes of BGR are 512 KiB past 4 GiB. The
// video road took 2^32 pixels for none and copied them into its scratch. Every row of these images is one real row.
TEST(ReshapeEyes, ARegionTooLargeForAPoolIsRefused) {
  struct Case {
    uint32_t format;
    int32_t mode, w, h;
  };
  const Case cases[] = {
      {QSVL_FMT_BGR888, KLV_MODE_STILL, 21847, 65536},
      {QSVL_FMT_YUYV, KLV_MODE_STILL, 32770, 65536},  // 256 KiB past
      {QSVL_FMT_NV21, KLV_MODE_STILL, 43692, 65536},  // luma and chroma 128 KiB past
      {QSVL_FMT_NV21, KLV_MODE_VIDEO, 65536, 65536},
  };
  KLV_HANDLE* h = nullptr;
  ASSERT_EQ(KLV_Init(nullptr, 2, 2, &h), 0);
  std::vector<uint8_t> row(3 * 65536, 128), scratch(4096);
  for (const Case& c : cases) {
    QSVL_OFFSCREEN image{};
    image.u32Format = c.format;
    image.i32Width = c.w;
    image.i32Height = c.h;
    image.ppu8Plane[0] = image.ppu8Plane[1] = row.data();  // pitches 0
    int32_t region[4] = {0, 0, c.w, c.h};
    EXPECT_EQ(klvProcessBigEye(nullptr, &image, nullptr, scratch.data(), region, region, h->pModel, 100, c.mode,
                               nullptr, nullptr, nullptr, nullptr, 0, 0),
              4)
        << std::hex << c.format << std::dec << " " << c.w << " x " << c.h;
  }
  KLV_UnInit(h);
}

}  // namespace
}  // namespace portiva::reshape::testing
