// The still soften through QMR_SkinSoften on a drawn noisy face under a preset skin mask, in every layout the road
// takes: the cheeks calm, nothing far from the skin (nor row padding, nor an odd last row or column) changes, each
// tone level moves the skin its own way, and the entry's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "portiva/memory.h"
#include "portiva/retouch.h"

namespace {

constexpr uint8_t kPadding = 77;
constexpr uint8_t kSkinU = 110;
constexpr uint8_t kSkinV = 150;

bool InFace(int x, int y, int w, int h) {
  const double dx = (x - w / 2) / (w * 0.16), dy = (y - h / 2) / (h * 0.27);
  return dx * dx + dy * dy <= 1.0;
}

// A drawn face (luma 150 unless given, with noise; chroma U 110, V 150) on a darker background, in one layout, with
// row padding.
struct Scene {
  uint32_t format;
  int w, h, pitch;
  std::vector<uint8_t> a, b, c;  // luma (or the packed buffer), chroma (U V, V U pairs or U), V
  QMR_IMAGE image{};

  Scene(uint32_t fmt, int width = 640, int height = 480, double skin_luma = 150.0) : format(fmt), w(width), h(height) {
    const bool packed = format == QMR_FMT_YUYV;
    pitch = packed ? 2 * w + 32 : w + 16;
    const int chroma_rows = (h + 1) / 2;
    a.assign(static_cast<size_t>(pitch) * h, kPadding);
    if (!packed) b.assign(static_cast<size_t>(pitch) * chroma_rows, kPadding);
    if (format == QMR_FMT_YUV420PLANAR) c.assign(static_cast<size_t>(pitch) * chroma_rows, kPadding);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 12.0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool skin = InFace(x, y, w, h);
        const double base = skin ? skin_luma : 0.6 * skin_luma;
        Y(x, y) = static_cast<uint8_t>(std::clamp(base + noise(random), 0.0, 255.0));
        if (x % 2 == 0 && (packed || y % 2 == 0) && x + 1 < w && (packed || y + 1 < h)) {
          U(x, y) = skin ? kSkinU : 128;
          V(x, y) = skin ? kSkinV : 128;
        }
      }
    }
    image.i32Width = w;
    image.i32Height = h;
    image.u32Format = format;
    if (packed) {
      image.u.buffer.pu8Data = a.data();
      image.u.buffer.i32Pitch = pitch;
      return;
    }
    image.u.planes.apu8Plane[0] = a.data();
    image.u.planes.apu8Plane[1] = b.data();
    image.u.planes.apu8Plane[2] = c.empty() ? nullptr : c.data();
    image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = image.u.planes.ai32Pitch[2] = pitch;
  }

  uint8_t& Y(int x, int y) {
    return format == QMR_FMT_YUYV ? a[static_cast<size_t>(y * pitch + 2 * x)] : a[static_cast<size_t>(y * pitch + x)];
  }
  // The chroma of the site that luma pixel (x, y) belongs to.
  uint8_t& Chroma(int x, int y, bool v) {
    const int j = x / 2, r = y / 2;
    switch (format) {
      case QMR_FMT_YUYV:
        return a[static_cast<size_t>(y * pitch + 4 * j + (v ? 3 : 1))];
      case QMR_FMT_YUV420LP:
        return b[static_cast<size_t>(r * pitch + 2 * j + (v ? 1 : 0))];
      case QMR_FMT_YUV420VU:
        return b[static_cast<size_t>(r * pitch + 2 * j + (v ? 0 : 1))];
      default:
        return (v ? c : b)[static_cast<size_t>(r * pitch + j)];
    }
  }
  uint8_t& U(int x, int y) { return Chroma(x, y, false); }
  uint8_t& V(int x, int y) { return Chroma(x, y, true); }

  double Variance(int x0, int y0, int x1, int y1) {
    double sum = 0, sum2 = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const double v = Y(x, y);
        sum += v;
        sum2 += v * v;
      }
    }
    const double n = static_cast<double>(x1 - x0) * (y1 - y0), mean = sum / n;
    return sum2 / n - mean * mean;
  }
  double CheekVariance() { return Variance(w * 39 / 100, h * 45 / 100, w * 45 / 100, h * 55 / 100); }
  double MeanSkinLuma() {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (!InFace(x, y, w, h)) continue;
        sum += Y(x, y);
        ++n;
      }
    }
    return sum / n;
  }
};

// Mask shapes at the mask's size: sure skin over the drawn face fading at its edge, skin everywhere, a block in
// the bottom right corner, one pixel.
using Shape = uint8_t (*)(int x, int y, int mw, int mh);

uint8_t OverTheFace(int x, int y, int mw, int mh) {
  const double dx = (x - mw / 2) / (mw * 0.16), dy = (y - mh / 2) / (mh * 0.27);
  return static_cast<uint8_t>(std::clamp((1.0 - std::sqrt(dx * dx + dy * dy)) * 8.0, 0.0, 1.0) * 255);
}
uint8_t Everywhere(int, int, int, int) { return 255; }
uint8_t InTheCorner(int x, int y, int mw, int mh) { return x >= mw - 12 && y >= mh - 9 ? 230 : 0; }
uint8_t OnePixel(int x, int y, int mw, int mh) { return x == mw / 2 && y == mh / 2 ? 255 : 0; }

// A still context holding the scene's face and a preset mask.
struct Still {
  QMR_HANDLE h = nullptr;
  bool ready = false;
  std::vector<uint8_t> mask_bytes;
  explicit Still(Scene& s, int32_t faces = 1, Shape shape = OverTheFace, uint32_t mode = 0, hMemMgr pool = nullptr,
                 QMR_POINTS* outline = nullptr) {
    ready = QMR_Init(pool, mode, &h) == 0;
    if (pool != nullptr && !ready) return;  // a short pool may not even hold the context
    EXPECT_TRUE(ready);
    MR31Rect face{s.w * 3 / 10, s.h / 5, s.w * 7 / 10, s.h * 4 / 5};
    QMR_FACES list{&face, nullptr, outline, faces, nullptr};
    ready = QMR_ResetFacesInImage(h, &s.image, &list) == 0;
    if (pool == nullptr) {
      EXPECT_TRUE(ready);
    }
    const int mw = s.w / 4, mh = s.h / 4;
    mask_bytes.resize(static_cast<size_t>(mw) * mh);
    for (int y = 0; y < mh; ++y) {
      for (int x = 0; x < mw; ++x) mask_bytes[static_cast<size_t>(y * mw + x)] = shape(x, y, mw, mh);
    }
    QMR_IMAGE view{};
    view.i32Width = mw;
    view.i32Height = mh;
    view.u32Format = QMR_FMT_GRAY;
    view.u.buffer.pu8Data = mask_bytes.data();
    view.u.buffer.i32Pitch = mw;
    ready = ready && QMR_SkinMaskSet(h, &view) == 0;
    if (pool == nullptr) {
      EXPECT_TRUE(ready);
    }
    QMR_SetSoftenLevel(h, 0);
  }
  ~Still() { QMR_UnInit(h); }
  Still(const Still&) = delete;
  Still& operator=(const Still&) = delete;
};

int32_t Soften(Still& still, Scene& s) { return QMR_SkinSoften(still.h, &s.image, &s.image); }

// Whether every byte that lies far from the face (or in padding, or past the even area) is as drawn.
void ExpectUntouchedAway(Scene& after, Scene& before) {
  const bool packed = after.format == QMR_FMT_YUYV;
  for (int y = 0; y < after.h; ++y) {
    for (int x = 0; x < after.w; ++x) {
      const double dx = (x - after.w / 2) / (after.w * 0.26), dy = (y - after.h / 2) / (after.h * 0.40);
      const bool away = dx * dx + dy * dy > 1.0 || x >= (after.w & ~1) || y >= (after.h & ~1);
      if (!away) continue;
      ASSERT_EQ(after.Y(x, y), before.Y(x, y)) << x << " " << y;
      if (x + 1 < after.w && (packed || y + 1 < after.h)) {
        ASSERT_EQ(after.U(x, y), before.U(x, y)) << x << " " << y;
        ASSERT_EQ(after.V(x, y), before.V(x, y)) << x << " " << y;
      }
    }
  }
  for (int y = 0; y < after.h; ++y) {
    const int used = packed ? 2 * after.w : after.w;
    for (int x = used; x < after.pitch; ++x) ASSERT_EQ(after.a[static_cast<size_t>(y * after.pitch + x)], kPadding);
  }
}

TEST(StillSoften, CalmsTheCheeksInEveryLayoutAndLeavesTheRestAlone) {
  for (uint32_t format : {QMR_FMT_YUV420VU, QMR_FMT_YUV420LP, QMR_FMT_YUV420PLANAR, QMR_FMT_YUYV}) {
    Scene before(format), after(format);
    Still still(after);
    QMR_SetSoftenLevel(still.h, 80);
    ASSERT_EQ(Soften(still, after), 0) << format;
    EXPECT_LT(after.CheekVariance(), 0.5 * before.CheekVariance()) << format;
    EXPECT_NEAR(after.MeanSkinLuma(), before.MeanSkinLuma(), 2.0) << format;
    ExpectUntouchedAway(after, before);
  }
}

// The strength follows the coarse luma, full from 144 up, to spare what is dark inside the skin; a dark face reads
// it relative to its own skin, so dark skin is calmed as pale skin is (it was left rougher before).
TEST(StillSoften, CalmsDarkSkinAsItCalmsPaleSkin) {
  for (const double skin_luma : {150.0, 90.0, 40.0}) {
    Scene before(QMR_FMT_YUV420VU, 640, 480, skin_luma), after(QMR_FMT_YUV420VU, 640, 480, skin_luma);
    Still still(after);
    QMR_SetSoftenLevel(still.h, 80);
    ASSERT_EQ(Soften(still, after), 0) << skin_luma;
    EXPECT_LT(after.CheekVariance(), 0.5 * before.CheekVariance()) << skin_luma;
    EXPECT_NEAR(after.MeanSkinLuma(), before.MeanSkinLuma(), 2.0) << skin_luma;
  }
}

// Without a feature engine the mouth is cut out of the mouthless mask along the line between its corners (outline
// points 75 and 81), so the band filter spares it.
TEST(StillSoften, SparesTheMouth) {
  std::vector<int32_t> points(2 * 95, 0);
  const auto put = [&](int i, int x, int y) {
    points[static_cast<size_t>(2 * i)] = x;
    points[static_cast<size_t>(2 * i + 1)] = y;
  };
  put(75, 290, 300);
  put(81, 350, 300);
  QMR_POINTS outline{points.data(), 95};
  Scene before(QMR_FMT_YUV420VU), cut(QMR_FMT_YUV420VU), uncut(QMR_FMT_YUV420VU);
  Still with(cut, 1, OverTheFace, 0, nullptr, &outline), without(uncut);
  QMR_SetSoftenLevel(with.h, 80);
  QMR_SetSoftenLevel(without.h, 80);
  ASSERT_EQ(Soften(with, cut), 0);
  ASSERT_EQ(Soften(without, uncut), 0);
  const double mouth = before.Variance(305, 296, 335, 304);
  const double spared = cut.Variance(305, 296, 335, 304), smoothed = uncut.Variance(305, 296, 335, 304);
  EXPECT_LT(smoothed, 0.2 * mouth);
  EXPECT_GT(spared, 3 * smoothed);  // the cut's edge is soft, so the mouth keeps part of its noise, not all
  EXPECT_LT(cut.CheekVariance(), 0.5 * before.CheekVariance());
}

TEST(StillSoften, OddSizesAndOneThreadAlsoWork) {
  Scene before(QMR_FMT_YUV420VU, 641, 481), after(QMR_FMT_YUV420VU, 641, 481);
  Still still(after);
  QMR_SetSoftenLevel(still.h, 80);
  QMR_EnableMultiThread(still.h, 0);
  ASSERT_EQ(Soften(still, after), 0);
  EXPECT_LT(after.CheekVariance(), 0.5 * before.CheekVariance());
  ExpectUntouchedAway(after, before);
}

// Levels are the host's, unclamped: far past their range the soften still ends with 0, every step's arithmetic
// defined (under the undefined-behaviour sanitizer an overflow ends the test), and leaves the rest alone.
TEST(StillSoften, LevelsPastTheirRangeStayDefined) {
  for (const int32_t level : {INT32_MAX, INT32_MIN}) {
    Scene before(QMR_FMT_YUV420VU), after(QMR_FMT_YUV420VU);
    Still still(after);
    QMR_SetSoftenLevel(still.h, level);
    QMR_SetSoftenWhiteLevel(still.h, INT32_MAX, INT32_MAX);
    QMR_SetSoftenFoundationParam(still.h, INT32_MAX, 0x00406080);
    QMR_SetSoftenBlackLevel(still.h, INT32_MAX);
    QMR_SetSoftenContrastLevel(still.h, INT32_MAX);
    ASSERT_EQ(Soften(still, after), 0) << level;
    ExpectUntouchedAway(after, before);
  }
}

// Regions that reach the right and bottom edges take a replicated column and row; the whole-image mode runs one
// pass over the whole mask.
TEST(StillSoften, SkinAtTheEdgesATinyPatchAndTheWholeImage) {
  struct Case {
    const char* name;
    Shape shape;
    uint32_t mode;
    bool changes;  // whether the luma must change (a single mask pixel may change too little to round)
  };
  const Case cases[] = {{"everywhere", Everywhere, 0, true},
                        {"corner", InTheCorner, 0, true},
                        {"one pixel", OnePixel, 0, false},
                        {"whole image", OverTheFace, QMR_MODE_WHOLE_IMAGE, true}};
  for (const Case& c : cases) {
    Scene before(QMR_FMT_YUV420VU, 642, 482), after(QMR_FMT_YUV420VU, 642, 482);
    Still still(after, 1, c.shape, c.mode);
    QMR_SetSoftenLevel(still.h, 60);
    QMR_SetSoftenWhiteLevel(still.h, 40, 40);
    ASSERT_EQ(Soften(still, after), 0) << c.name;
    if (c.changes) {
      EXPECT_NE(after.a, before.a) << c.name;
    }
    if (c.shape == InTheCorner) {
      EXPECT_EQ(after.Y(100, 100), before.Y(100, 100));
      EXPECT_NE(after.Y(630, 470), before.Y(630, 470));
    }
    for (int y = 0; y < after.h; ++y) {
      for (int x = after.w; x < after.pitch; ++x)
        ASSERT_EQ(after.a[static_cast<size_t>(y * after.pitch + x)], kPadding);
    }
  }
}

TEST(StillSoften, TheSameInputGivesTheSameBytesFromHeapOrPool) {
  std::vector<uint8_t> room(48u << 20);
  hMemMgr pool = MMemMgrCreate(room.data(), static_cast<uint32_t>(room.size()));
  ASSERT_NE(pool, nullptr);
  Scene first(QMR_FMT_YUV420VU), second(QMR_FMT_YUV420VU);
  Still a(first), b(second, 1, OverTheFace, 0, pool);
  ASSERT_TRUE(b.ready);
  for (Still* s : {&a, &b}) {
    QMR_SetSoftenLevel(s->h, 60);
    QMR_SetSoftenWhiteLevel(s->h, 40, 40);
  }
  ASSERT_EQ(Soften(a, first), 0);
  ASSERT_EQ(Soften(b, second), 0);
  EXPECT_EQ(first.a, second.a);
  EXPECT_EQ(first.b, second.b);
  QMR_UnInit(b.h);  // before its pool ends
  b.h = nullptr;
  MMemMgrDestroy(pool);
}

TEST(StillSoften, LumaOnlyModelKeepsChromaAndZeroLevelsKeepEverything) {
  Scene before(QMR_FMT_YUV420VU), luma_only(QMR_FMT_YUV420VU), idle(QMR_FMT_YUV420VU);
  Still a(luma_only), b(idle);
  QMR_SetSoftenLevel(a.h, 70);
  QMR_SetSoftenModel(a.h, 1);
  ASSERT_EQ(Soften(a, luma_only), 0);
  EXPECT_LT(luma_only.CheekVariance(), 0.85 * before.CheekVariance());  // level 0 is left to the other models
  EXPECT_EQ(luma_only.b, before.b);
  ASSERT_EQ(Soften(b, idle), 0);  // every level 0
  EXPECT_EQ(idle.a, before.a);
  EXPECT_EQ(idle.b, before.b);
}

TEST(StillSoften, WhiteLiftsBlackLowersAndContrastActs) {
  Scene before(QMR_FMT_YUV420VU), white(QMR_FMT_YUV420VU), black(QMR_FMT_YUV420VU), contrast(QMR_FMT_YUV420VU);
  Still w(white), k(black), c(contrast);
  QMR_SetSoftenWhiteLevel(w.h, 80, 0);
  QMR_SetSoftenBlackLevel(k.h, 80);
  QMR_SetSoftenContrastLevel(c.h, 80);
  ASSERT_EQ(Soften(w, white), 0);
  ASSERT_EQ(Soften(k, black), 0);
  ASSERT_EQ(Soften(c, contrast), 0);
  EXPECT_GT(white.MeanSkinLuma(), before.MeanSkinLuma() + 5);
  EXPECT_LT(black.MeanSkinLuma(), before.MeanSkinLuma() - 5);
  EXPECT_NE(contrast.a, before.a);
  ExpectUntouchedAway(white, before);
  ExpectUntouchedAway(black, before);
}

TEST(StillSoften, RuddyTintsAndFoundationPullsTheChromaOfTheSkinOnly) {
  Scene before(QMR_FMT_YUV420VU), ruddy(QMR_FMT_YUV420VU), foundation(QMR_FMT_YUV420VU);
  Still r(ruddy), f(foundation);
  QMR_SetSoftenModel(r.h, 1);
  QMR_SetSoftenWhiteLevel(r.h, 0, 100);
  ASSERT_EQ(Soften(r, ruddy), 0);
  int raised_u = 0, raised_v = 0;
  for (int y = 0; y + 1 < ruddy.h; y += 2) {
    for (int x = 0; x + 1 < ruddy.w; x += 2) {
      const int du = ruddy.U(x, y) - before.U(x, y), dv = ruddy.V(x, y) - before.V(x, y);
      ASSERT_TRUE(du >= 0 && du <= 9 && dv >= 0 && dv <= 4) << x << " " << y;
      raised_u += du > 0;
      raised_v += dv > 0;
    }
  }
  EXPECT_GT(raised_u, 1000);
  EXPECT_GT(raised_v, 1000);
  EXPECT_EQ(ruddy.a, before.a);  // luma stays at soften 0
  ExpectUntouchedAway(ruddy, before);

  QMR_SetSoftenFoundationParam(f.h, 100, 0x004080E0);  // 0x00BBGGRR: a warm orange, U below and V above the skin's
  ASSERT_EQ(Soften(f, foundation), 0);
  const int cx = foundation.w / 2, cy = foundation.h / 2;
  uint32_t orange = 0;
  MR31RGB2YUV(0xE08040u, &orange);
  const int target_u = static_cast<int>((orange >> 8) & 0xFF), target_v = static_cast<int>(orange & 0xFF);
  EXPECT_LT(std::abs(foundation.U(cx, cy) - target_u), std::abs(kSkinU - target_u));
  EXPECT_LT(std::abs(foundation.V(cx, cy) - target_v), std::abs(kSkinV - target_v));
  ExpectUntouchedAway(foundation, before);
}

// On a pool too short for some step the call fails with -201 (or -1 when a job's pool cannot be laid) and never
// reports success for work it did not do; the region search, too, tells a failed stack from skin used up.
TEST(StillSoften, AShortPoolFailsAndNeverPassesForDone) {
  Scene before(QMR_FMT_YUV420VU);
  int done = 0, failed = 0;
  // Fine steps where the context and the work masks fit but the region search's stack may not, then coarse ones.
  for (uint32_t bytes = 64u << 10; bytes <= 8u << 20; bytes += bytes < (512u << 10) ? 16u << 10 : bytes / 4) {
    std::vector<uint8_t> room(bytes);
    hMemMgr pool = MMemMgrCreate(room.data(), bytes);
    ASSERT_NE(pool, nullptr);
    {
      Scene after(QMR_FMT_YUV420VU);
      Still still(after, 1, OverTheFace, 0, pool);
      if (still.ready) {
        QMR_SetSoftenLevel(still.h, 80);
        const int32_t code = Soften(still, after);
        ASSERT_TRUE(code == 0 || code == -201 || code == -1) << bytes << ": " << code;
        if (code == 0) {
          ++done;
          EXPECT_LT(after.CheekVariance(), 0.85 * before.CheekVariance()) << bytes;
        } else {
          ++failed;
        }
      }
    }  // the context goes back to the pool before the pool ends
    MMemMgrDestroy(pool);
  }
  EXPECT_GT(done, 0);
  EXPECT_GT(failed, 0);
}

TEST(StillSoften, Checks) {
  Scene s(QMR_FMT_YUV420VU);
  Still still(s);
  QMR_SetSoftenLevel(still.h, 50);
  QMR_IMAGE narrow = s.image;
  narrow.i32Width -= 2;
  EXPECT_EQ(QMR_SkinSoften(still.h, &s.image, &narrow), -102);
  QMR_IMAGE other = s.image;
  other.u32Format = QMR_FMT_YUV420LP;
  EXPECT_EQ(QMR_SkinSoften(still.h, &s.image, &other), -101);
  QMR_IMAGE half = s.image;
  half.i32Width /= 2;
  EXPECT_EQ(QMR_SkinSoften(still.h, &half, &half), -102);  // not the mask's image
  EXPECT_EQ(QMR_SkinSoften(still.h, nullptr, &s.image), -2);
  MR31Img plain = s.image;
  EXPECT_EQ(MR31CleanByMask(still.h, &plain, nullptr), -2);

  Scene t(QMR_FMT_YUV420VU);
  Still faceless(t, 0);
  QMR_SetSoftenLevel(faceless.h, 50);
  EXPECT_EQ(Soften(faceless, t), -905);
}

}  // namespace
