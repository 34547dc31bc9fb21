// The video soften on a drawn noisy face: luma calms more with a higher level, chroma and unmasked luma stay,
// the features are cut out of the mask, and the entry's checks; smoothing only the drawn part of the exclusion
// gives the bytes of smoothing all of it; the vector loop of the statistics gives the bytes of the plain rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "portiva/retouch.h"
#include "retouch/soften/video_soften.h"
#include "tests/retouch/test_images.h"

namespace {

using retouch_test::TwoPlanes;

constexpr int kW = 640;
constexpr int kH = 480;
const MR31Rect kFace{240, 140, 400, 340};

struct Frame {
  std::vector<uint8_t> y, vu;
  QMR_IMAGE image{};
  Frame() : y(static_cast<size_t>(kW) * kH), vu(static_cast<size_t>(kW) * kH / 2, 128) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 12.0);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const double dx = (c - 320) / 100.0, dy = (r - 240) / 130.0;
        const bool skin = dx * dx + dy * dy <= 1.0;
        const double base = skin ? 150.0 : 90.0;
        y[static_cast<size_t>(r) * kW + c] = static_cast<uint8_t>(std::clamp(base + noise(random), 0.0, 255.0));
        if (skin && r % 2 == 0 && c % 2 == 0) {
          vu[static_cast<size_t>(r / 2) * kW + c] = 150;
          vu[static_cast<size_t>(r / 2) * kW + c + 1] = 110;
        }
      }
    }
    image = TwoPlanes(QMR_FMT_YUV420VU, kW, kH, y.data(), vu.data());
  }
};

// A 95-point outline with the eyes, nose and mouth pairs of the exclusion placed on the drawn face.
std::vector<int32_t> Outline() {
  std::vector<int32_t> p(2 * 95, 0);
  const auto put = [&](int i, int x, int y) {
    p[static_cast<size_t>(2 * i)] = x;
    p[static_cast<size_t>(2 * i + 1)] = y;
  };
  // Contour from the first side over the chin (9) to the other, brows above the eyes from 19 across to 38.
  for (int i = 0; i <= 18; ++i) {
    const double angle = 3.14159265 * (1.0 - i / 18.0);
    put(i, static_cast<int>(320 + 95 * std::cos(angle)), static_cast<int>(220 + 125 * std::sin(angle)));
  }
  for (int i = 19; i <= 38; ++i) put(i, 250 + (i - 19) * 7, 190);
  put(39, 270, 210);
  put(45, 300, 210);
  put(51, 340, 210);
  put(57, 370, 210);
  put(67, 310, 260);
  put(70, 330, 260);
  put(75, 290, 300);
  put(81, 350, 300);
  return p;
}

double CheekVariance(const Frame& f) {
  double sum = 0, sum2 = 0;
  int n = 0;
  for (int r = 230; r < 260; ++r) {
    for (int c = 250; c < 280; ++c) {
      const double v = f.y[static_cast<size_t>(r) * kW + c];
      sum += v;
      sum2 += v * v;
      ++n;
    }
  }
  const double mean = sum / n;
  return sum2 / n - mean * mean;
}

struct SoftenContext {
  QMR_HANDLE h = nullptr;
  Frame frame;
  std::vector<int32_t> points = Outline();
  SoftenContext(int level, bool with_outline = true) {
    EXPECT_EQ(QMR_Init(nullptr, QMR_MODE_VIDEO, &h), 0);
    QMR_POINTS outline{points.data(), 95};
    QMR_FACES faces{const_cast<MR31Rect*>(&kFace), nullptr, with_outline ? &outline : nullptr, 1, nullptr};
    EXPECT_EQ(QMR_ResetFacesInImage(h, &frame.image, &faces), 0);
    QMR_SetSoftenLevel(h, level);
  }
  ~SoftenContext() { QMR_UnInit(h); }
  int32_t Soften() { return QMR_SkinSoften(h, &frame.image, &frame.image); }
};

TEST(VideoSoften, CalmsTheCheeksMoreWithAHigherLevel) {
  const Frame original;
  SoftenContext low(30), high(90);
  ASSERT_EQ(low.Soften(), 0);
  ASSERT_EQ(high.Soften(), 0);
  const double before = CheekVariance(original);
  EXPECT_LT(CheekVariance(low.frame), 0.8 * before);
  EXPECT_LT(CheekVariance(high.frame), CheekVariance(low.frame));
  EXPECT_EQ(high.frame.vu, original.vu);  // chroma untouched
  // Far from the face the mask is 0 and the luma stays.
  for (int r = 0; r < 40; ++r) {
    ASSERT_EQ(0, std::memcmp(&high.frame.y[static_cast<size_t>(r) * kW], &original.y[static_cast<size_t>(r) * kW], kW));
  }
}

TEST(VideoSoften, CutsTheFeaturesOutOfTheMask) {
  SoftenContext with(60), without(60, false);
  QMR_IMAGE a{}, b{};
  ASSERT_EQ(QMR_SkinMaskDetect(with.h, nullptr, nullptr, &a), 0);
  ASSERT_EQ(QMR_SkinMaskDetect(without.h, nullptr, nullptr, &b), 0);
  const int f = kW / a.i32Width;
  const auto at = [&](const QMR_IMAGE& m, int x, int y) {
    return m.u.buffer.pu8Data[static_cast<size_t>(y / f) * m.u.buffer.i32Pitch + x / f];
  };
  const uint8_t eye_before = at(a, 285, 210);
  const uint8_t cheek_before = at(a, 250, 280);
  ASSERT_EQ(with.Soften(), 0);
  ASSERT_EQ(without.Soften(), 0);
  EXPECT_LT(at(a, 285, 210), eye_before);        // the eye
  EXPECT_LT(at(a, 320, 300), at(b, 320, 300));   // the mouth
  EXPECT_GE(at(a, 250, 280), cheek_before - 4);  // a cheek away from the features keeps nearly all its mask
  EXPECT_GT(cheek_before, 150);
}

TEST(VideoSoften, LevelsZeroChangeNothingAndChecksHold) {
  const Frame original;
  SoftenContext zero(0);
  QMR_SetSoftenWhiteLevel(zero.h, 40, -1);  // white alone changes no pixel in video
  ASSERT_EQ(zero.Soften(), 0);
  EXPECT_EQ(zero.frame.y, original.y);
  QMR_SetSoftenWhiteLevel(zero.h, 0, -1);
  QMR_IMAGE yuyv = zero.frame.image;
  yuyv.u32Format = QMR_FMT_YUYV;
  QMR_SetSoftenLevel(zero.h, 50);
  EXPECT_EQ(QMR_SkinSoften(zero.h, &yuyv, &yuyv), -101);
  EXPECT_EQ(QMR_SkinSoften(zero.h, &zero.frame.image, &yuyv), -101);
  QMR_IMAGE narrow = zero.frame.image;
  narrow.i32Width -= 1;
  EXPECT_EQ(QMR_SkinSoften(zero.h, &zero.frame.image, &narrow), -102);
  QMR_IMAGE half = zero.frame.image;
  half.i32Width /= 2;
  EXPECT_EQ(QMR_SkinSoften(zero.h, &half, &half), -102);  // not the mask's image
  EXPECT_EQ(QMR_SkinSoften(nullptr, &half, &half), -2);
}

// Ellipses of every size anywhere on masks of every size, the mask edges included: two window-16 smoothings of the
// part give the bytes of two smoothings of the whole mask, and a mask with nothing drawn has no part.
TEST(VideoSoften, SmoothingTheDrawnPartEqualsSmoothingTheWhole) {
  std::mt19937 random(11);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 200; ++trial) {
    const int w = uniform(8, 200), h = uniform(8, 150);
    std::vector<uint8_t> whole(static_cast<size_t>(w) * h, 0);
    MR31Mask mask{whole.data(), w, w, h, {0, 0, w, h}};
    const MR31Rect none = portiva::retouch::ExclusionSmoothedPart(MR31MaskValidRect(&mask, 0), w, h);
    EXPECT_TRUE(none.left >= none.right || none.top >= none.bottom);
    for (int k = uniform(1, 3); k > 0; --k) {
      const int cx = uniform(0, w - 1), cy = uniform(0, h - 1), a = uniform(1, 30), b = uniform(1, 20);
      const int32_t points[6] = {cx - a, cy, cx, cy + b, cx + a, cy};
      MR31MaskFillEllipse(&mask, points, static_cast<int32_t>(uniform(100, 255)));
    }
    std::vector<uint8_t> part_only = whole;
    const MR31Rect part = portiva::retouch::ExclusionSmoothedPart(MR31MaskValidRect(&mask, 0), w, h);
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(MR31SmoothBlock(nullptr, whole.data(), w, MR31_TYPE_U8, whole.data(), w, MR31_TYPE_U8, w, h, 16), 0);
      if (part.right <= part.left) continue;
      uint8_t* origin = part_only.data() + static_cast<size_t>(part.top) * w + part.left;
      ASSERT_EQ(MR31SmoothBlock(nullptr, origin, w, MR31_TYPE_U8, origin, w, MR31_TYPE_U8, part.right - part.left,
                                part.bottom - part.top, 16),
                0);
    }
    ASSERT_EQ(part_only, whole) << "trial " << trial << ": " << w << " x " << h;
  }
}

// Quarter planes of every size with flat, noisy and dark patches (dark samples below their wide mean take the
// reduction) under every strength, in bands of several heights: the vector loop gives the bytes of the plain rule.
TEST(VideoSoften, StatisticsVectorLoopGivesThePlainBytes) {
  std::mt19937 random(17);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 60; ++trial) {
    const int w = uniform(20, 180), h = uniform(20, 120);
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
    const int base = uniform(0, 255), noise = uniform(0, 80);
    for (uint8_t& q : plane) q = static_cast<uint8_t>(std::clamp(base + uniform(-noise, noise), 0, 255));
    for (int spot = uniform(0, 6); spot > 0; --spot) {
      const int cx = uniform(0, w - 1), cy = uniform(0, h - 1), r = uniform(1, 12), value = uniform(0, 255);
      for (int y = std::max(cy - r, 0); y < std::min(cy + r, h); ++y) {
        for (int x = std::max(cx - r, 0); x < std::min(cx + r, w); ++x) plane[static_cast<size_t>(y) * w + x] = value;
      }
    }
    const int strength = trial % 10 == 0 ? 255 : uniform(0, 255);
    const int y0 = uniform(0, h / 2), y1 = uniform(y0, h);
    std::vector<uint8_t> means[2], weights[2];
    for (int form = 0; form < 2; ++form) {
      means[form] = plane;
      weights[form].assign(plane.size(), 0);
      MR31FastSoftenInitArg arg{nullptr, plane.data(), w, means[form].data(), weights[form].data(), w, h, 0, y0, w, y1,
                                4,       strength,     -7};
      ASSERT_EQ(portiva::retouch::FastSoftenStatistics(arg, form == 0 ? portiva::retouch_kit::KernelForm::kPlain
                                                                      : portiva::retouch_kit::KernelForm::kVector),
                0);
      ASSERT_EQ(arg.lResult, 0);
    }
    ASSERT_EQ(means[0], means[1]) << "trial " << trial;
    ASSERT_EQ(weights[0], weights[1]) << "trial " << trial << " strength " << strength;
  }
}

// The border rule on a random plane, against sums taken directly: the window's half sizes are the distances to the
// integrals' edges, capped at 8; a sample on the edge is left alone; the output is addressed from the band.
TEST(VideoSoften, BorderRuleTakesTheClippedWindow) {
  constexpr int kPlaneW = 30, kPlaneH = 24, kStrength = 200;
  std::mt19937 random(19);
  std::vector<uint8_t> plane(kPlaneW * kPlaneH);
  for (uint8_t& q : plane) q = static_cast<uint8_t>(90 + random() % 40);
  std::vector<uint32_t> sums((kPlaneW + 1) * (kPlaneH + 1)), squares(sums.size());
  Integral_neon(plane.data(), kPlaneW, kPlaneW, kPlaneH, kPlaneW + 1, sums.data(), squares.data());
  // Band rows 4 to 20, all columns; the integrals cover the whole plane.
  std::vector<uint8_t> mean(kPlaneW * 16, 7), weight(kPlaneW * 16, 7);
  MR31LocalStatWeightBorder(0, 0, kPlaneW, kPlaneH, sums.data(), squares.data(), kPlaneW + 1, 0, 4, kPlaneW, 20, 0, 4,
                            kPlaneW, mean.data(), weight.data(), 8, kStrength);
  for (int y = 4; y < 20; ++y) {
    for (int x = 0; x < kPlaneW; ++x) {
      const size_t at = static_cast<size_t>(y - 4) * kPlaneW + x;
      const int a = std::min({y, kPlaneH - 1 - y, 8}), b = std::min({x, kPlaneW - 1 - x, 8});
      if (b == 0) {
        EXPECT_EQ(mean[at], 7);
        EXPECT_EQ(weight[at], 7);
        continue;
      }
      uint32_t s1 = 0, s2 = 0;
      for (int j = y - a; j < y + a; ++j) {
        for (int i = x - b; i < x + b; ++i) {
          const uint32_t q = plane[static_cast<size_t>(j) * kPlaneW + i];
          s1 += q;
          s2 += q * q;
        }
      }
      const uint32_t n = 4 * a * b, m = s1 / n;
      const auto variance = static_cast<float>(s2 / n - m * m);
      ASSERT_EQ(mean[at], m) << x << ", " << y;
      ASSERT_EQ(weight[at], static_cast<int>((1.0f - variance / (variance + 3000.0f)) * kStrength)) << x << ", " << y;
    }
  }
}

}  // namespace
