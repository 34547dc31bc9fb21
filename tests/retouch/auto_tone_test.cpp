// Auto skin tone on flat faces: a dark face brightens on both roads, a bright neutral one is left alone, the U pull
// and its smoothing from call to call worked out by hand, the table builders' corner cases and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "portiva/retouch.h"
#include "tests/retouch/test_images.h"

namespace {

constexpr int kScale = 4;

struct Workers {
  MR31ThreadPool* pool = nullptr;
  Workers() { EXPECT_EQ(MR31Thread_Init(nullptr, &pool), 0); }
  ~Workers() { MR31Thread_UnInit(pool); }
};

// A flat NV21 picture with a face box and a skin mask of one value at a quarter of its size.
struct Picture {
  int w, h;
  std::vector<uint8_t> y, vu, mask_bytes, before;
  MR31Img image{};
  MR31Mask mask{};
  MR31Rect face{8, 8, 56, 56};
  void* state = nullptr;

  Picture(uint8_t luma, uint8_t u, uint8_t v, uint8_t skin = 255, int width = 64, int height = 64)
      : w(width),
        h(height),
        y(static_cast<size_t>(w * h), luma),
        vu(static_cast<size_t>(w * ((h + 1) / 2))),
        mask_bytes(static_cast<size_t>((w / kScale) * (h / kScale)), skin) {
    // Luma within 10 of the given value, as real skin has some texture.
    for (int r = 0; r < h; ++r) {
      for (int x = 0; x < w; ++x)
        y[static_cast<size_t>(r * w + x)] = static_cast<uint8_t>(luma + (x * 7 + r * 13) % 21 - 10);
    }
    for (size_t i = 0; i + 1 < vu.size(); i += 2) {
      vu[i] = v;
      vu[i + 1] = u;
    }
    before = y;
    image = retouch_test::TwoPlanes(MR31_FMT_YUV420VU, w, h, y.data(), vu.data());
    mask.pu8Data = mask_bytes.data();
    mask.i32Pitch = mask.i32Width = w / kScale;
    mask.i32Height = h / kScale;
    mask.rcValid = {0, 0, mask.i32Width, mask.i32Height};
  }
  ~Picture() { MMemFree(nullptr, state); }

  int32_t Tone(MR31ThreadPool* pool, int32_t l1, int32_t l2, int32_t l3, int32_t path, int32_t mask_switch = 0) {
    return MR31AutoSkinTone(nullptr, pool, &mask, kScale, &face, 1, &image, l1, l2, l3, 0, mask_switch, path, &state);
  }
  uint8_t Y(int x, int r) const { return y[static_cast<size_t>(r * w + x)]; }
  int Lift(int x, int r) const { return Y(x, r) - before[static_cast<size_t>(r * w + x)]; }
  uint8_t U(int j, int r) const { return vu[static_cast<size_t>(r * w + 2 * j + 1)]; }
  uint8_t V(int j, int r) const { return vu[static_cast<size_t>(r * w + 2 * j)]; }
};

TEST(AutoTone, ADarkFaceBrightensAndABrightNeutralOneStays) {
  Workers workers;
  for (int32_t path : {0, 1}) {
    Picture dark(90, 118, 142);
    ASSERT_EQ(dark.Tone(workers.pool, 50, 0, 50, path), 0) << path;
    EXPECT_GT(dark.Lift(30, 30), 10) << path;
    EXPECT_GT(dark.Lift(0, 0), 10) << "the whole image moves, " << path;
    if (path == 0) {
      EXPECT_EQ(dark.U(15, 15), 118);  // level 3 of 50 leaves the chroma
      EXPECT_EQ(dark.V(15, 15), 142);
    }
    Picture stronger(90, 118, 142);
    ASSERT_EQ(stronger.Tone(workers.pool, 100, 0, 50, path), 0);
    EXPECT_GT(stronger.Lift(30, 30), dark.Lift(30, 30)) << path;

    Picture bright(215, 128, 128);
    const std::vector<uint8_t> y = bright.y, vu = bright.vu;
    ASSERT_EQ(bright.Tone(workers.pool, 50, 0, 50, path), 0);
    EXPECT_EQ(bright.y, y) << path;
    EXPECT_EQ(bright.vu, vu) << path;
  }
}

// The levels come from the host unclamped: far past their range they give wild tables, but every step's arithmetic
// stays defined (run under the undefined-behaviour sanitizer, an overflow ends the test).
TEST(AutoTone, LevelsPastTheirRangeStayDefined) {
  Workers workers;
  const std::array<int32_t, 3> wild[] = {
      {INT32_MAX, INT32_MAX, 50}, {INT32_MIN + 1, INT32_MAX, 50}, {60, 60, INT32_MAX}, {60, 60, INT32_MIN}};
  for (const auto& levels : wild) {
    for (int32_t path : {0, 1}) {
      for (int32_t mask_switch : {0, 1}) {
        Picture p(90, 118, 142);
        EXPECT_EQ(p.Tone(workers.pool, levels[0], levels[1], levels[2], path, mask_switch), 0) << path;
        // Path B again without a face: the kept tables faded by level 2.
        EXPECT_EQ(MR31AutoSkinTone(nullptr, workers.pool, &p.mask, kScale, nullptr, 0, &p.image, levels[0], levels[1],
                                   levels[2], 0, mask_switch, 0, &p.state),
                  0);
      }
    }
  }
}

TEST(AutoTone, BothRoadsTakeEveryLayout) {
  Workers workers;
  for (uint32_t format : {MR31_FMT_YUV420LP, MR31_FMT_YUV420PLANAR, MR31_FMT_YUYV}) {
    for (int32_t path : {0, 1}) {
      // The layout made from the NV21 picture through B, G, R, which the kit converts both ways.
      Picture p(90, 118, 142);
      MR31Img bgr{}, made{};
      ASSERT_EQ(MR31ImgCreate(nullptr, &bgr, MR31_FMT_BGR, p.w, p.h), 0);
      ASSERT_EQ(MR31ImgCreate(nullptr, &made, format, p.w, p.h), 0);
      MR31Img image = made;
      ASSERT_EQ(MR31ImgFmtTrans(&p.image, &bgr), 0);
      ASSERT_EQ(MR31ImgFmtTrans(&bgr, &image), 0);
      ASSERT_EQ(MR31ImgChunky2Plannar(&image), 0);
      EXPECT_EQ(
          MR31AutoSkinTone(nullptr, workers.pool, &p.mask, kScale, &p.face, 1, &image, 50, 0, 50, 0, 0, path, &p.state),
          0)
          << format << " " << path;
      ASSERT_EQ(MR31ImgFmtTrans(&image, &bgr), 0);
      ASSERT_EQ(MR31ImgFmtTrans(&bgr, &p.image), 0);
      EXPECT_GT(p.Lift(30, 30), 10) << format << " " << path;
      MR31ImgRelease(nullptr, &made);
      MR31ImgRelease(nullptr, &bgr);
    }
  }
}

TEST(AutoTone, TheYuvRoadPullsUTowardItsTargetAndSmoothsFromCallToCall) {
  Workers workers;
  Picture p(150, 110, 150);
  ASSERT_EQ(p.Tone(workers.pool, 0, 100, 0, 0), 0);
  EXPECT_EQ(p.y, p.before);
  // Mean U 110, target 116: the remap's knee sits on the mean.
  EXPECT_EQ(p.U(10, 10), 116);
  EXPECT_EQ(p.V(10, 10), 150);
  ASSERT_NE(p.state, nullptr);
  // The second call measures 116 (target 122) and applies (3 x kept + new) / 4 at 116: (3 x 121 + 122) >> 2.
  ASSERT_EQ(p.Tone(workers.pool, 0, 100, 0, 0), 0);
  EXPECT_EQ(p.U(10, 10), 121);
  // Without a face the kept tables serve again, the chroma change faded to level 2 of 50.
  const MR31Rect none{};
  ASSERT_EQ(MR31AutoSkinTone(nullptr, workers.pool, &p.mask, kScale, &none, 0, &p.image, 0, 25, 0, 0, 0, 0, &p.state),
            0);
  EXPECT_GT(p.U(10, 10), 121);
}

TEST(AutoTone, TheYuvRoadSparesOddEdgesAndUnmaskedSites) {
  Workers workers;
  Picture odd(90, 118, 142, 255, 65, 65);
  ASSERT_EQ(odd.Tone(workers.pool, 50, 0, 50, 0), 0);
  EXPECT_GT(odd.Lift(63, 63), 10);
  EXPECT_EQ(odd.Lift(64, 10), 0);
  EXPECT_EQ(odd.Lift(10, 64), 0);

  Picture half(90, 118, 142);
  for (size_t i = 0; i < half.mask_bytes.size(); ++i) {
    if (i % 16 >= 8) half.mask_bytes[i] = 0;  // skin in the left half only
  }
  ASSERT_EQ(half.Tone(workers.pool, 50, 0, 50, 0, 1), 0);
  EXPECT_GT(half.Lift(8, 30), 10);
  EXPECT_EQ(half.Lift(60, 30), 0);
}

TEST(AutoTone, NothingToDoRejectedFacesAndErrors) {
  Workers workers;
  Picture p(90, 118, 142);
  EXPECT_EQ(p.Tone(workers.pool, 0, 0, 80, 0), 0);
  EXPECT_EQ(p.Tone(nullptr, 0, 0, 80, 1), 0);
  p.face = {8, 8, 68, 56};  // past the right edge once rounded
  EXPECT_EQ(p.Tone(workers.pool, 50, 50, 20, 0), 0);
  EXPECT_EQ(p.Tone(workers.pool, 50, 50, 20, 1), 0);
  EXPECT_EQ(p.y, p.before);
  EXPECT_EQ(p.state, nullptr);

  p.face = {8, 8, 56, 56};
  EXPECT_EQ(p.Tone(nullptr, 50, 0, 50, 0), -1);
  EXPECT_EQ(
      MR31AutoSkinTone(nullptr, workers.pool, nullptr, kScale, &p.face, 1, &p.image, 50, 0, 50, 0, 0, 0, &p.state), -2);
  EXPECT_EQ(MR31AutoSkinTone(nullptr, workers.pool, &p.mask, kScale, &p.face, 1, nullptr, 50, 0, 50, 0, 0, 0, &p.state),
            -2);
  EXPECT_EQ(MR31AutoSkinTone(nullptr, workers.pool, &p.mask, kScale, &p.face, 1, &p.image, 50, 0, 50, 0, 0, 0, nullptr),
            -2);
  EXPECT_EQ(
      MR31AutoSkinTone(nullptr, workers.pool, &p.mask, kScale, nullptr, 1, &p.image, 50, 0, 50, 0, 0, 1, &p.state), -2);
  EXPECT_EQ(p.y, p.before);
  // The YUV road builds its tables and keeps them before it finds that it cannot write the layout.
  std::vector<uint8_t> uyvy(64 * 64 * 2);
  for (size_t i = 0; i < uyvy.size(); i += 4) {
    uyvy[i] = 118;
    uyvy[i + 1] = uyvy[i + 3] = static_cast<uint8_t>(80 + i % 20);
    uyvy[i + 2] = 142;
  }
  const std::vector<uint8_t> packed = uyvy;
  p.image = retouch_test::Buffer(MR31_FMT_UYVY, 64, 64, 128, uyvy.data());
  EXPECT_EQ(p.Tone(workers.pool, 50, 0, 50, 0), -101);
  EXPECT_NE(p.state, nullptr);
  EXPECT_EQ(uyvy, packed);
}

using Table = std::array<uint8_t, 256>;

bool IsIdentity(const Table& t) {
  for (int i = 0; i < 256; ++i) {
    if (t[static_cast<size_t>(i)] != i) return false;
  }
  return true;
}

TEST(AutoToneTables, NoSkinGivesTheStrongestToneAndNoGains) {
  Picture none(150, 110, 150, 0);
  Table r{}, g{}, b{}, tone{};
  ASSERT_EQ(MR31CalcAutoToneInfByRGB(nullptr, &none.image, &none.face, 1, &none.mask, kScale, r.data(), g.data(),
                                     b.data(), tone.data(), 50, 100, 0),
            0);
  EXPECT_TRUE(IsIdentity(r) && IsIdentity(g) && IsIdentity(b));
  EXPECT_GT(tone[100], 130);

  Picture skin(150, 110, 150);
  Table r2{}, g2{}, b2{}, tone2{};
  ASSERT_EQ(MR31CalcAutoToneInfByRGB(nullptr, &skin.image, &skin.face, 1, &skin.mask, kScale, r2.data(), g2.data(),
                                     b2.data(), tone2.data(), 50, 100, 0),
            0);
  EXPECT_GT(r2[128], 128);  // level 3 of 0 at full strength: red 1.05, blue 1.1
  EXPECT_GT(b2[128], r2[128]);
  EXPECT_LE(std::abs(g2[128] - 128), 1);
  EXPECT_LT(tone2[100], tone[100]);  // a lit face is brightened less than no face at all

  Table r3{}, g3{}, b3{}, tone3{};
  ASSERT_EQ(MR31CalcAutoToneInfByRGB(nullptr, &skin.image, &skin.face, 1, &skin.mask, kScale, r3.data(), g3.data(),
                                     b3.data(), tone3.data(), 50, 100, 50),
            0);
  EXPECT_EQ(r3[128], g3[128]);
  EXPECT_EQ(b3[128], g3[128]);
  EXPECT_EQ(MR31CalcAutoToneInfByRGB(nullptr, &skin.image, &skin.face, 1, &skin.mask, kScale, r3.data(), g3.data(),
                                     nullptr, tone3.data(), 50, 100, 50),
            -2);
  EXPECT_EQ(MR31CalcAutoToneInfByRGB(nullptr, &skin.image, &skin.face, 0, &skin.mask, kScale, r3.data(), g3.data(),
                                     b3.data(), tone3.data(), 50, 100, 0),
            0);
  EXPECT_TRUE(IsIdentity(r3) && IsIdentity(tone3));
}

TEST(AutoToneTables, TrimmedMeansLeaveTheTopBinOut) {
  std::array<uint32_t, 256> one_value{}, two_values{}, spread{};
  one_value[7] = 40;
  two_values[10] = 5;
  two_values[20] = 5;
  for (size_t i = 0; i < 100; ++i) spread[i] = 1;
  int32_t a = -1, b = -1, c = -1;
  MR31TrimmedChannelMeans(one_value.data(), two_values.data(), spread.data(), 0, 0, &a, &b, &c);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(c, 49);  // bins 0..98
  MR31TrimmedChannelMeans(one_value.data(), two_values.data(), spread.data(), 20, 4, &a, &b, &c);
  EXPECT_EQ(c, (20 + 94) / 2);  // bins 20..94
}

}  // namespace
