// Stages of the segmentation on small fixtures: the cases where an off-by-one or a wrong rounding would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "portiva/skin_extract_segmentation.h"

namespace {

struct Image8 {
  MyImg* image;
  explicit Image8(int w, int h, int depth = 8) : image(qfvideomskd_CreateImg(nullptr, w, h, depth, 1)) {}
  ~Image8() { qfvideomskd_ReleaseImg(nullptr, &image); }
  uint8_t& At(int x, int y) { return image->ppRows[y][x]; }
  int32_t& Value(int x, int y) { return static_cast<int32_t*>(static_cast<void*>(image->ppRows[y]))[x]; }
};

TEST(Records, PitchesAndCreationCodes) {
  Img img{};
  EXPECT_EQ(qfvideomskd_ImgCreate(nullptr, &img, 33, 5, 2), 0);
  EXPECT_EQ(img.pi32Pitch[0], 12);
  qfvideomskd_ImgRelease(nullptr, &img);
  EXPECT_EQ(qfvideomskd_ImgCreate(nullptr, &img, 48, 5, 3), 0);
  EXPECT_EQ(img.pi32Pitch[0], 8);
  EXPECT_EQ(img.pi32Pitch[1], 4);
  qfvideomskd_ImgRelease(nullptr, &img);
  EXPECT_EQ(qfvideomskd_ImgCreate(nullptr, &img, 17, 5, 3), -4004);
  EXPECT_EQ(img.lWidth, 5);
  // Planes of 4 GiB or more (a 32-bit size_t wrapped them to small blocks) and rows past int32 get no pixels.
  for (const auto& [format, width, height] : {std::tuple{16, 65536, 65537}, std::tuple{50, 65536, 65537 * 2},
                                              std::tuple{33, INT32_MAX, 1}, std::tuple{16, 1 << 30, 1}}) {
    img = Img{};
    EXPECT_EQ(qfvideomskd_ImgCreate(nullptr, &img, format, width, height), -201) << format << " " << width;
    EXPECT_EQ(img.ppu8Plane[0], nullptr);
  }
  // So are masks; a width within 3 of the end of int32 pads to no pitch that fits, without overflowing.
  for (const auto& [width, height] : {std::pair{65536, 65537}, std::pair{INT32_MAX, 1}}) {
    Mask mask{};
    EXPECT_EQ(qfvideomskd_MaskCreate(nullptr, &mask, width, height), -201) << width;
    EXPECT_EQ(mask.pData, nullptr);
  }
  Image8 a(5, 1), b(5, 1, 32);
  EXPECT_EQ(a.image->lPitch, 8);
  EXPECT_EQ(b.image->lPitch, 20);
}

TEST(Records, RollFromTheEyeCorners) {
  struct Case {
    int lx, ly, rx, ry, points, expected_low, expected_high;
  } cases[] = {{100, 100, 150, 100, 4, 0, 0},
               {100, 100, 150, 50, 4, 1, 89},
               {150, 100, 100, 100, 4, 180, 180},
               {100, 100, 150, 101, 4, 0, 0},
               {100, 100, 150, 100, 68, 270, 270}};
  for (const Case& c : cases) {
    std::vector<int32_t> pts(2 * c.points, 10);
    pts[0] = c.lx, pts[1] = c.ly, pts[2] = c.rx, pts[3] = c.ry;
    QSE_RECT rect{0, 0, 200, 200};
    int32_t angle = 77;
    QSE_POINTS set{pts.data(), c.points};
    Faceinfo faces{&rect, &angle, &set, 1};
    ASSERT_EQ(qfvideomskd_FaceinfoAdjust(&faces, 400, 400), 0);
    EXPECT_GE(angle, c.expected_low);
    EXPECT_LE(angle, c.expected_high);
  }
}

TEST(Histogram, TrilinearSharesAtTheEdges) {
  std::vector<int32_t> cells(32 * 32 * 32, 0);
  // Channel 0 carries the tested value; the others sit at a bin centre (4), so they give whole shares.
  auto first_bin_share = [&](int value) {
    std::fill(cells.begin(), cells.end(), 0);
    qfvideomskd_Hist_TriLinearAdd(static_cast<uint32_t>(value << 16 | 4 << 8 | 4), cells.data(), 512, 32, 32, 32);
    return std::make_pair(cells[0], cells[32 * 32]);
  };
  EXPECT_EQ(first_bin_share(8), std::make_pair(256, 256));
  EXPECT_EQ(first_bin_share(4), std::make_pair(512, 0));
  EXPECT_EQ(first_bin_share(3), std::make_pair(448, 0));
  std::fill(cells.begin(), cells.end(), 0);
  qfvideomskd_Hist_TriLinearAdd(255u << 16 | 4 << 8 | 4, cells.data(), 512, 32, 32, 32);
  EXPECT_EQ(cells[31 * 32 * 32], 320);
  EXPECT_EQ(qfvideomskd_Hist_TriLinearAdd(0x808080, cells.data(), 512, 12, 32, 32), 0);
}

// A histogram without cells is a missing pointer (-4003) to every counting member but the soft YUYV ones, which
// answer it as bad geometry (-4002).
TEST(Histogram, MissingCellsAnswerByMember) {
  std::vector<uint8_t> pixels(4 * 3 * 2, 100);
  Image8 mask(4, 2);
  std::vector<int32_t> cells(8 * 8 * 8);
  using Member = int32_t (*)(const Img*, const MyImg*, Hist*, Hist*);
  struct Case {
    const char* name;
    int32_t format;
    Member count;
    int32_t code;
  };
  const Case cases[] = {
      {"hard B,G,R", QSE_FMT_BGR,
       [](const Img* i, const MyImg* m, Hist* f, Hist* b) { return qfvideomskd_Histo_BGR(i, m, 255, 0, f, b); }, -4003},
      {"hard YUYV", QSE_FMT_YUYV,
       [](const Img* i, const MyImg* m, Hist* f, Hist* b) { return qfvideomskd_Hist_YUYV(i, m, 255, 0, f, b); }, -4003},
      {"soft B,G,R by mask", QSE_FMT_BGR, qfvideomskd_Histo_TriLinear_BGR, -4003},
      {"soft B,G,R of two values", QSE_FMT_BGR,
       [](const Img* i, const MyImg* m, Hist* f, Hist* b) {
         return qfvideomskd_Histo_BGR_TriLinear(i, m, 255, 0, f, b);
       },
       -4003},
      {"soft YUYV by mask", QSE_FMT_YUYV, qfvideomskd_Hist_TriLinear_YUYV, -4002},
      {"soft YUYV of two values", QSE_FMT_YUYV,
       [](const Img* i, const MyImg* m, Hist* f, Hist* b) {
         return qfvideomskd_Hist_YUYV_TriLinear(i, m, 255, 0, f, b);
       },
       -4002},
  };
  for (const Case& c : cases) {
    const Img img{c.format, 4, 2, {pixels.data(), nullptr, nullptr, nullptr}, {12, 0, 0, 0}};
    for (const bool foreground_missing : {true, false}) {
      Hist fg{8, 8, 8, 0, foreground_missing ? nullptr : cells.data()};
      Hist bg{8, 8, 8, 0, foreground_missing ? cells.data() : nullptr};
      EXPECT_EQ(c.count(&img, mask.image, &fg, &bg), c.code) << c.name;
    }
  }
}

TEST(Drawing, HalfDiscLeavesTheLineAndP1sOwnRow) {
  Image8 m(101, 101);
  const int32_t e[6] = {0, 50, 50, 90, 100, 50};
  ASSERT_EQ(qfvideomskd_FillCircleHalf(m.image, e, 255), 0);
  EXPECT_EQ(m.At(50, 50), 0);
  EXPECT_EQ(m.At(50, 51), 255);
  EXPECT_EQ(m.At(50, 90), 0);
  EXPECT_EQ(m.At(50, 100), 255);
  EXPECT_EQ(m.At(50, 49), 0);
  Image8 n(101, 121);
  const int32_t ellipse[6] = {20, 50, 50, 110, 80, 50};
  ASSERT_EQ(qfvideomskd_FillEllipse(n.image, ellipse, 255), 0);
  EXPECT_EQ(n.At(50, 110), 255);
  EXPECT_EQ(n.At(50, 111), 0);
  EXPECT_EQ(n.At(79, 50), 255);
}

TEST(Morphology, SmoothingThresholdsAndClosing) {
  // A 255 pixel with 13 of its 25 neighbours at 255 stays; with 9 it goes.
  for (int on : {13, 12, 9}) {
    Image8 m(5, 5);
    m.At(2, 2) = 255;
    for (int k = 0, set = 1; set < on; ++k) {
      if (k == 12) continue;
      m.At(k % 5, k / 5) = 255, ++set;
    }
    ASSERT_EQ(qfvideomskd_SmoothBinaryImg(nullptr, m.image, 2, 1, 100, 130), 0);
    EXPECT_EQ(m.At(2, 2), on == 9 ? 0 : 255) << on;
  }
  Image8 c(9, 9);
  for (int y = 0; y < 9; ++y) std::memset(c.image->ppRows[y], 255, 9);
  c.At(4, 4) = 0;
  ASSERT_EQ(qfvideomskd_CloseOperation3(nullptr, c.image, 1), 0);
  EXPECT_EQ(c.At(4, 4), 255);
  EXPECT_EQ(c.At(0, 0), 255);
}

TEST(Labelling, DiagonalsJoinAndTheLastRowCounts) {
  Image8 in(6, 5, 32), labels(6, 5, 32);
  in.Value(1, 1) = 255;
  in.Value(2, 2) = 255;  // diagonal neighbour: same region
  in.Value(5, 4) = 255;  // only in the last row and column
  RgnInfo* regions = nullptr;
  const int32_t n = qfvideomskd_Connectivity_labeling2(nullptr, in.image, 0, labels.image, &regions);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(regions[0].lArea, 2);
  EXPECT_EQ(regions[1].lArea, 1);
  EXPECT_EQ(regions[1].lCenterX, 5);
  EXPECT_EQ(labels.Value(5, 4), 2);
  MMemFree(nullptr, regions);
}

TEST(Labelling, HoleFillingWithBackground255) {
  Image8 plane(12, 12, 32);
  for (int y = 3; y <= 8; ++y) {
    for (int x = 3; x <= 8; ++x) plane.Value(x, y) = 255;
  }
  plane.Value(5, 5) = 0;
  plane.Value(6, 5) = 0;
  ASSERT_EQ(qfvideomskd_Region_Filling(nullptr, plane.image, 0), 0);
  EXPECT_EQ(plane.Value(5, 5), 255);
  EXPECT_EQ(plane.Value(6, 5), 255);
  EXPECT_EQ(plane.Value(0, 0), 0);
}

TEST(InitialRegion, JawShapeWithoutLandmarks) {
  // A YUYV crop with a little variance in every channel, so the colour trim keeps the region.
  Img img{};
  ASSERT_EQ(qfvideomskd_ImgCreate(nullptr, &img, 33, 120, 120), 0);
  for (int y = 0; y < 120; ++y) {
    uint8_t* row = img.ppu8Plane[0] + y * img.pi32Pitch[0];
    for (int k = 0; k < 60; ++k) {
      row[4 * k] = static_cast<uint8_t>(118 + (k + y) % 7);
      row[4 * k + 1] = static_cast<uint8_t>(108 + k % 5);
      row[4 * k + 2] = static_cast<uint8_t>(118 + (k + y + 3) % 7);
      row[4 * k + 3] = static_cast<uint8_t>(148 + y % 5);
    }
  }
  Image8 mask(120, 120);
  FaceItem face{0, 0, 120, 120, 0, 0, nullptr};
  ASSERT_EQ(qfvideomskd_Init_Face_Rgn(nullptr, &img, &face, mask.image), 0);
  EXPECT_EQ(mask.At(60, 30), 255);
  EXPECT_EQ(mask.At(60, 113), 255);
  EXPECT_EQ(mask.At(33, 75), 255);
  EXPECT_EQ(mask.At(20, 60), 0);
  // A face narrower than 6 has no half-width: an empty region and result 0.
  FaceItem thin{10, 10, 15, 60, 0, 0, nullptr};
  ASSERT_EQ(qfvideomskd_Init_Face_Rgn(nullptr, &img, &thin, mask.image), 0);
  EXPECT_EQ(qfvideomskd_GetMskArear(mask.image, 255), 0);
  qfvideomskd_ImgRelease(nullptr, &img);
}

TEST(Zoom, CropsAndConversions) {
  Img src{};
  ASSERT_EQ(qfvideomskd_ImgCreate(nullptr, &src, 33, 200, 240), 0);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 400; ++x) src.ppu8Plane[0][y * src.pi32Pitch[0] + x] = static_cast<uint8_t>(x + y);
  }
  Img out{};
  const QSE_RECT rect{10, 20, 110, 220};
  ASSERT_EQ(qfvideomskd_ImgLocZoom(nullptr, &src, 2.0f, &rect, &out), 0);
  EXPECT_EQ(out.lWidth, 50);
  EXPECT_EQ(out.lHeight, 100);
  EXPECT_EQ(out.ppu8Plane[0][0], src.ppu8Plane[0][20 * src.pi32Pitch[0] + 20]);
  qfvideomskd_ImgRelease(nullptr, &out);
  const QSE_RECT outside{150, 20, 250, 60};
  EXPECT_EQ(qfvideomskd_ImgLocRect(nullptr, &src, &outside, &out), -4002);
  qfvideomskd_ImgRelease(nullptr, &src);

  Img vu{}, yuyv{};
  ASSERT_EQ(qfvideomskd_ImgCreate(nullptr, &vu, 48, 4, 2), 0);
  ASSERT_EQ(qfvideomskd_ImgCreate(nullptr, &yuyv, 33, 4, 2), 0);
  std::memset(vu.ppu8Plane[0], 90, 8);
  for (int k = 0; k < 2; ++k) vu.ppu8Plane[1][2 * k] = 200, vu.ppu8Plane[1][2 * k + 1] = 100;
  ASSERT_EQ(qfvideomskd_ImgTrans(&vu, &yuyv), 0);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(yuyv.ppu8Plane[0][y * yuyv.pi32Pitch[0] + 1], 100);
    EXPECT_EQ(yuyv.ppu8Plane[0][y * yuyv.pi32Pitch[0] + 3], 200);
  }
  qfvideomskd_ImgRelease(nullptr, &vu);
  qfvideomskd_ImgRelease(nullptr, &yuyv);

  QSE_RECT mapped{};
  const QSE_RECT r{100, 50, 300, 250};
  ASSERT_EQ(qfvideomskd_TransformRect(&r, &mapped, 360, 200, 100, 50, 2.0f), 0);
  EXPECT_EQ(mapped.left, 0);
  EXPECT_EQ(mapped.right, 100);
  EXPECT_EQ(mapped.bottom, 100);
}

TEST(Trimap, BandAboutTheEdgeAndAtTheBorder) {
  Image8 dot(20, 20);
  dot.At(10, 10) = 255;
  ASSERT_EQ(qfvideomskd__BandWidth3(nullptr, dot.image), 0);
  EXPECT_EQ(qfvideomskd_GetMskArear(dot.image, 128), 17);
  EXPECT_EQ(qfvideomskd_GetMskArear(dot.image, 0), 400 - 17);
  Image8 full(10, 10);
  for (int y = 0; y < 10; ++y) std::memset(full.image->ppRows[y], 255, 10);
  ASSERT_EQ(qfvideomskd__BandWidth3(nullptr, full.image), 0);
  EXPECT_EQ(qfvideomskd_GetMskArear(full.image, 128), 100);
  Image8 small(4, 8);
  EXPECT_EQ(qfvideomskd__BandWidth3(nullptr, small.image), -4002);
  // By signed distance with r = 2, along row 10 of a square from column 5 to 14.
  Image8 square(20, 20);
  for (int y = 5; y < 15; ++y) std::memset(square.image->ppRows[y] + 5, 255, 10);
  ASSERT_EQ(qfvideomskd__BandWidth(nullptr, square.image, 2), 0);
  EXPECT_EQ(square.At(7, 10), 255);  // 2 steps inside
  EXPECT_EQ(square.At(6, 10), 128);  // 1 step inside
  EXPECT_EQ(square.At(5, 10), 128);  // on the boundary
  EXPECT_EQ(square.At(3, 10), 128);  // 2 outside
  EXPECT_EQ(square.At(2, 10), 0);    // 3 outside
}

TEST(Priors, ParabolaRegion) {
  Image8 m(100, 100);
  QSE_RECT box{};
  qfvideomskd_Parabola(10, 60, 20, 80, m.image, &box);
  EXPECT_EQ(box.left, 30);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.right, 70);
  EXPECT_EQ(box.bottom, 60);
  for (int y = 10; y < 20; ++y) {
    EXPECT_EQ(m.At(30, y), 255);
    EXPECT_EQ(m.At(70, y), 255);
  }
  EXPECT_EQ(m.At(50, 59), 255);
  EXPECT_EQ(m.At(29, 12), 0);
}

TEST(Statistics, OtsuDistanceBoxesAndClusters) {
  Image8 grey(8, 8), mask(8, 8), out(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) grey.At(x, y) = y < 4 ? 50 : 200, mask.At(x, y) = 255;
  }
  int32_t score = 0;
  EXPECT_EQ(qfvideomskd_Otsu_Local(nullptr, grey.image, mask.image, out.image, &score), 51);
  EXPECT_EQ(score, 5625);
  EXPECT_EQ(out.At(0, 7), 255);
  EXPECT_EQ(out.At(0, 0), 0);
  // A score with a fraction (5229.19 here) keeps the first level of the gap: the bright pixel stays above the
  // threshold instead of the cut moving to the gap's top end, where nothing would lie above it.
  Image8 few(2, 2), all(2, 2), cut(2, 2);
  const uint8_t levels[4] = {20, 20, 60, 200};
  for (int i = 0; i < 4; ++i) few.At(i % 2, i / 2) = levels[i], all.At(i % 2, i / 2) = 255;
  EXPECT_EQ(qfvideomskd_Otsu_Local(nullptr, few.image, all.image, cut.image, &score), 61);
  EXPECT_EQ(score, 5229);
  EXPECT_EQ(cut.At(1, 1), 255);

  Image8 dot(11, 11), distance(11, 11, 32);
  dot.At(5, 5) = 7;
  ASSERT_EQ(qfvideomskd_CalcSignedDistance(dot.image, distance.image, 7), 0);
  EXPECT_EQ(distance.Value(5, 5), 0);
  EXPECT_EQ(distance.Value(1, 2), 7);
  // Full of the value: the image border seeds the distance, negative inside.
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 11; ++x) dot.At(x, y) = 7;
  }
  ASSERT_EQ(qfvideomskd_CalcSignedDistance(dot.image, distance.image, 7), 0);
  EXPECT_EQ(distance.Value(0, 4), 0);
  EXPECT_EQ(distance.Value(2, 1), -1);
  EXPECT_EQ(distance.Value(5, 5), -5);

  Image8 empty(10, 8);
  QSE_RECT box{};
  ASSERT_EQ(qfvideomskd_Get_BoundRect(empty.image, &box), 0);
  EXPECT_EQ(box.left, 9);
  EXPECT_EQ(box.top, 7);
  empty.At(0, 0) = 9;
  empty.At(3, 1) = 9;
  int32_t cx = 0, cy = 0;
  ASSERT_EQ(qfvideomskd_GetMaskCenter(empty.image, 9, &cx, &cy), 0);
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(cy, 0);

  MyImg* colour = qfvideomskd_CreateImg(nullptr, 4, 4, 8, 3);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) colour->ppRows[y][3 * x + 2] = 255;  // pure red
  }
  std::vector<uint32_t> counts(32 * 32 * 32);
  ASSERT_EQ(qfvideomskd_Histgram_RBG(colour, 8, counts.data()), 0);
  EXPECT_EQ(counts[31 * 1024], 16u);
  Image8 labels(4, 4);
  EXPECT_EQ(qfvideomskd_KmeansNew(nullptr, colour, 1, labels.image), -4002);
  EXPECT_EQ(qfvideomskd_KmeansNew(nullptr, colour, 3, labels.image), 0);
  qfvideomskd_ReleaseImg(nullptr, &colour);
}

// The Otsu cut of a rectangle is written only when the two classes lie side by side: a dark ramp beside a bright
// block is cut at threshold - 8; the same picture turned on its side (one class above the other) writes nothing.
TEST(Statistics, OtsuRectangleCutsSideBySideClassesOnly) {
  Image8 grey(12, 12), upright(12, 12), mask(12, 12), out(12, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const int v = x <= 5 ? (x - 1) * 5 : 200;  // columns 1..5 hold 0, 5, .., 20
      grey.At(x, y) = static_cast<uint8_t>(std::max(v, 0));
      upright.At(y, x) = grey.At(x, y);
      mask.At(x, y) = 255;
      out.At(x, y) = 77;
    }
  }
  const QSE_RECT rect{1, 1, 10, 10};  // inclusive
  int32_t score = 0;
  ASSERT_EQ(qfvideomskd_Otsu_Local_Rect(nullptr, grey.image, mask.image, &rect, 0, out.image, &score), 13);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 10;
      ASSERT_EQ(out.At(x, y), !inside ? 77 : grey.At(x, y) > 13 ? 255 : 0) << x << "," << y;
    }
  }
  ASSERT_EQ(qfvideomskd_Otsu_Local_Rect(nullptr, upright.image, mask.image, &rect, 0, out.image, &score), 13);
  for (int y = 0; y < 12; ++y) EXPECT_EQ(out.At(y, 1), y == 0 || y == 11 ? 77 : grey.At(y, 1) > 13 ? 255 : 0);
  EXPECT_EQ(out.At(6, 4), 255) << "left as the first cut wrote it";

  // Too little contrast: the threshold comes back and nothing is written; a rectangle on the last column is refused.
  Image8 flat(12, 12), untouched(12, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) flat.At(x, y) = x < 6 ? 100 : 110, untouched.At(x, y) = 77;
  }
  EXPECT_EQ(qfvideomskd_Otsu_Local_Rect(nullptr, flat.image, mask.image, &rect, 0, untouched.image, &score), 101);
  EXPECT_EQ(untouched.At(8, 5), 77);
  const QSE_RECT last{1, 1, 11, 10};
  EXPECT_EQ(qfvideomskd_Otsu_Local_Rect(nullptr, flat.image, mask.image, &last, 0, untouched.image, &score), -2);
}

// Colour clustering on a picture of two colours: a warm patch in the central block and one in the corner on a pale
// ground. Every form ends with the classes following the colours; quantile seeding puts a level into the class above
// its threshold, ascends strictly, and copes with more classes than grey levels.
TEST(Statistics, ClustersFollowTheColours) {
  constexpr int w = 12, h = 9;
  MyImg* colour = qfvideomskd_CreateImg(nullptr, w, h, 8, 3);
  auto warm = [](int x, int y) { return (x >= 4 && x < 8 && y >= 3 && y < 6) || (x < 2 && y < 2); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = colour->ppRows[y] + 3 * x;
      p[0] = warm(x, y) ? 40 : 230, p[1] = warm(x, y) ? 60 : 200, p[2] = warm(x, y) ? 220 : 160;
    }
  }
  Image8 two(w, h);
  qfvideomskd_Kmeans(colour, two.image);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ASSERT_EQ(two.At(x, y), warm(x, y) ? 255 : 0) << x << "," << y;
  }

  Image8 region(w, h), none(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) region.At(x, y) = 255, none.At(x, y) = (x < 3 || y < 2) ? 255 : 0;
  }
  ASSERT_EQ(qfvideomskd_Kmeans_local(colour, region.image, two.image), 0);
  EXPECT_EQ(two.At(0, 0), 255);
  EXPECT_EQ(two.At(10, 8), 0);
  EXPECT_EQ(qfvideomskd_Kmeans_local(colour, none.image, two.image), -2);  // misses the central block

  // Three classes: the top third starts at 128 and the bottom at 0; warm pixels end at 255 wherever they are.
  Image8 three(w, h);
  ASSERT_EQ(qfvideomskd_Kmeans3(colour, three.image), 0);
  EXPECT_EQ(three.At(0, 0), 255);
  EXPECT_EQ(three.At(5, 4), 255);
  EXPECT_NE(three.At(10, 8), 255);

  int32_t centres[6] = {};
  ASSERT_EQ(qfvideomskd_KmeansInitial(nullptr, colour, 2, centres), 0);
  const int32_t expected[6] = {40, 60, 220, 230, 200, 160};  // grey 105 for the warm patches, 191 for the ground
  for (int i = 0; i < 6; ++i) EXPECT_EQ(centres[i], expected[i]) << i;
  int32_t four[12];
  std::fill_n(four, 12, -1);
  ASSERT_EQ(qfvideomskd_KmeansInitial(nullptr, colour, 4, four), 0);  // thresholds 191, 192, 193
  for (int i = 0; i < 12; ++i) EXPECT_EQ(four[i], i < 6 ? expected[i] : 0) << i;
  for (const int k : {2, 4}) {
    Image8 labels(w, h);
    ASSERT_EQ(qfvideomskd_KmeansNew(nullptr, colour, k, labels.image), 0) << k;
    const uint8_t warm_label = labels.At(0, 0), cool_label = labels.At(11, 8);
    EXPECT_NE(warm_label, cool_label) << k;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(labels.At(x, y), warm(x, y) ? warm_label : cool_label) << k << ": " << x << "," << y;
        ASSERT_LT(labels.At(x, y), k);
      }
    }
  }

  // No pixel of the value: the centre reads (-1, -1) and the radius is left as it was.
  int32_t centre[2] = {}, radius = 42;
  ASSERT_EQ(qfvideomskd_CalcuCentrRadius(two.image, centre, &radius, 7), 0);
  EXPECT_EQ(centre[0], -1);
  EXPECT_EQ(centre[1], -1);
  EXPECT_EQ(radius, 42);
  qfvideomskd_ReleaseImg(nullptr, &colour);
}

TEST(Rotation, QuarterTurnsAndTheMapBack) {
  MyImg* src = qfvideomskd_CreateImg(nullptr, 6, 4, 8, 1);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) src->ppRows[y][x] = static_cast<uint8_t>(10 * y + x);
  }
  MyImg* out = nullptr;
  ASSERT_EQ(qfvideomskd_rotate_clockwise_90(nullptr, src, &out), 0);
  EXPECT_EQ(out->lWidth, 4);
  EXPECT_EQ(out->lHeight, 6);
  EXPECT_EQ(out->ppRows[0][0], 30);  // the bottom-left corner comes to the top-left
  ASSERT_EQ(qfvideomskd_rotate_unclockwise_90(nullptr, src, &out), 0);
  EXPECT_EQ(out->ppRows[0][0], 5);
  MyImg* map = nullptr;
  MyImg* back = nullptr;
  ASSERT_EQ(qfvideomskd_RotateImg(nullptr, src, 30, &out, &map, 15), 0);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(qfvideomskd_ReRotateImg(nullptr, map, out, &back), 0);
  EXPECT_EQ(back->ppRows[2][3], src->ppRows[2][3]);
  qfvideomskd_ReleaseImg(nullptr, &src);
  qfvideomskd_ReleaseImg(nullptr, &out);
  qfvideomskd_ReleaseImg(nullptr, &map);
  qfvideomskd_ReleaseImg(nullptr, &back);
}

// The angle is brought into 0..360 before the road is chosen: -270 and 450 take the clockwise quarter turn (and make
// no map); 45 rotates about the centre, keeps the centre pixel and paints the uncovered corners 255.
TEST(Rotation, AngleRoadsAndTheUncoveredCorners) {
  MyImg* src = qfvideomskd_CreateImg(nullptr, 9, 9, 8, 1);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) src->ppRows[y][x] = static_cast<uint8_t>(10 * y + x);
  }
  MyImg* quarter = nullptr;
  ASSERT_EQ(qfvideomskd_rotate_clockwise_90(nullptr, src, &quarter), 0);
  for (const int angle : {-270, 450}) {
    MyImg* out = nullptr;
    MyImg* map = nullptr;
    ASSERT_EQ(qfvideomskd_RotateImg(nullptr, src, angle, &out, &map, 5), 0) << angle;
    EXPECT_EQ(map, nullptr) << angle;
    for (int y = 0; y < 9; ++y) {
      ASSERT_EQ(std::memcmp(out->ppRows[y], quarter->ppRows[y], 9), 0) << angle << " row " << y;
    }
    qfvideomskd_ReleaseImg(nullptr, &out);
  }
  MyImg* out = nullptr;
  MyImg* map = nullptr;
  ASSERT_EQ(qfvideomskd_RotateImg(nullptr, src, 45, &out, &map, 5), 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(out->ppRows[0][0], 255);
  EXPECT_EQ(out->ppRows[out->lHeight - 1][out->lWidth - 1], 255);
  EXPECT_EQ(out->ppRows[out->lHeight / 2][out->lWidth / 2], 44);
  qfvideomskd_ReleaseImg(nullptr, &src);
  qfvideomskd_ReleaseImg(nullptr, &quarter);
  qfvideomskd_ReleaseImg(nullptr, &out);
  qfvideomskd_ReleaseImg(nullptr, &map);
}

// Pruning by the region's own colour model: an outlying colour leaves the Gaussian region, the body stays; the
// levels outside the tables change nothing (histogram) or keep nothing (YUV Gaussian).
TEST(RegionModels, PruneTheOutlierAndHonourTheLevelTables) {
  MyImg* colour = qfvideomskd_CreateImg(nullptr, 10, 10, 8, 3);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      uint8_t* p = colour->ppRows[y] + 3 * x;
      const auto n = static_cast<uint8_t>((x + y) % 3);
      p[0] = 100 + n, p[1] = 120 + n, p[2] = 140 + n;
    }
  }
  uint8_t* odd = colour->ppRows[4] + 3 * 6;
  odd[0] = 250, odd[1] = 10, odd[2] = 10;
  Image8 mask(10, 10);
  auto fill = [&] {
    for (int y = 0; y < 10; ++y) std::memset(mask.image->ppRows[y], 255, 10);
  };
  auto kept = [&] {
    int n = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) n += mask.At(x, y) == 255;
    }
    return n;
  };
  fill();
  ASSERT_EQ(qfvideomskd_RemoveReg_byGauss_BGR(colour, mask.image), 0);
  EXPECT_EQ(mask.At(6, 4), 0);
  EXPECT_EQ(kept(), 99);
  fill();
  ASSERT_EQ(qfvideomskd_RemoveRegion_ByHistgram(nullptr, colour, mask.image, 3), 0);
  EXPECT_EQ(kept(), 100);
  ASSERT_EQ(qfvideomskd_RemoveReg_byGauss_YUV(colour, mask.image, 5), 0);
  EXPECT_EQ(kept(), 0);
  qfvideomskd_ReleaseImg(nullptr, &colour);
}

// The head filter drops a small region near the top and one right of the face, keeps the main one, and reports the
// main region's edges.
TEST(RegionFilters, HeadFilterKeepsTheMainRegion) {
  Image8 mask(60, 60), out(60, 60);
  auto block = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) std::memset(mask.image->ppRows[y] + x0, 255, x1 - x0 + 1);
  };
  block(15, 45, 20, 45);  // the head
  block(30, 37, 10, 11);  // 16 pixels above top + h / 8
  block(48, 56, 30, 35);  // left edge beyond right - w / 10
  const QSE_RECT rect{10, 10, 50, 50};
  int32_t left = -1, right = -1;
  ASSERT_EQ(qfvideomskd_Head_Region_Filter(nullptr, mask.image, &rect, out.image, &left, &right), 0);
  EXPECT_EQ(out.At(30, 30), 255);
  EXPECT_EQ(out.At(33, 10), 0);
  EXPECT_EQ(out.At(50, 32), 0);
  EXPECT_EQ(left, 15);
  EXPECT_EQ(right, 45);
}

// A still face matte: the face below the brows, an island between them (inside the landmarks) and a patch of
// background above and left of the face. The 95-point outline places only some points, as the framework's does,
// and leaves the rest at (0, 0); the landmark box must be that of the placed points, not reach the crop's corner.
TEST(RegionFilters, LandmarkBoxOfThePlacedPointsOnly) {
  struct Case {
    const char* what;
    bool placed;  // the face's points set, or all of them left at (0, 0)
    uint8_t island, patch;
  };
  const Case cases[] = {{"placed points", true, 255, 0}, {"no point placed", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image8 matte(100, 100);
    auto block = [&](int x0, int x1, int y0, int y1) {
      for (int y = y0; y <= y1; ++y) std::memset(matte.image->ppRows[y] + x0, 255, x1 - x0 + 1);
    };
    block(30, 69, 42, 79);  // the face
    block(40, 47, 34, 39);  // an island between the brows: 48 pixels
    block(10, 17, 10, 15);  // background above and left of the face: 48 pixels
    std::vector<int32_t> points(2 * 95, 0);
    auto set = [&](int k, int x, int y) { points[2 * k] = x, points[2 * k + 1] = y; };
    if (c.placed) {
      set(1, 30, 40), set(17, 70, 40), set(9, 50, 80);    // contour
      set(19, 32, 32), set(21, 40, 32), set(34, 68, 32);  // brows
    }
    FaceItem face{30, 30, 70, 80, 0, 95, points.data()};
    ASSERT_EQ(qfvideomskd_Region_Filter(nullptr, matte.image, 1, 2, &face), 0);
    EXPECT_EQ(matte.At(50, 60), 255);
    EXPECT_EQ(matte.At(43, 36), c.island);
    EXPECT_EQ(matte.At(13, 12), c.patch);
  }
}

// The skin-table weighting refuses a missing image, plane, mask or mask buffer as a missing pointer (-4003), and an
// image of another format or size as bad geometry (-4002).
TEST(FaceMask, SkinTableWeightingRefusals) {
  std::vector<uint8_t> pixels(4 * 3 * 2, 128), bytes(8, 250);
  Mask soft{bytes.data(), 4, 4, 2, {0, 0, 4, 2}};
  Mask empty = soft;
  empty.pData = nullptr;
  const Img view{QSE_FMT_YUV_VIEW, 4, 2, {pixels.data(), nullptr, nullptr, nullptr}, {12, 0, 0, 0}};
  Img no_plane = view;
  no_plane.ppu8Plane[0] = nullptr;
  Img packed = view;
  packed.lPixelArrayFormat = QSE_FMT_YUV;
  Img narrower = view;
  narrower.lWidth = 3;
  const struct {
    const Img* image;
    Mask* mask;
    int32_t code;
  } cases[] = {{nullptr, &soft, -4003}, {&view, nullptr, -4003}, {&no_plane, &soft, -4003},
               {&view, &empty, -4003},  {&packed, &soft, -4002}, {&narrower, &soft, -4002}};
  for (const auto& c : cases) {
    EXPECT_EQ(qfvideomskd_WeightMaskBySkinLUT(c.image, 0, 0, 4, 2, 40, c.mask), c.code) << &c - cases;
  }
}

TEST(ShapeEdits, FadeRunsAndHollows) {
  Image8 square(12, 12);
  for (int y = 3; y < 9; ++y) std::memset(square.image->ppRows[y] + 3, 255, 6);
  ASSERT_EQ(qfvideomskd_WeakenEdge(nullptr, square.image, 1, 2), 0);
  EXPECT_EQ(square.At(3, 5), 152);
  EXPECT_EQ(square.At(5, 5), 255);
  // A step of 0 (whose eight points are the pixel itself) or below changes nothing, and returns.
  for (const int32_t step : {0, -1}) {
    Image8 sharp(12, 12);
    for (int y = 3; y < 9; ++y) std::memset(sharp.image->ppRows[y] + 3, 255, 6);
    ASSERT_EQ(qfvideomskd_WeakenEdge(nullptr, sharp.image, step, 3), 0) << step;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) EXPECT_EQ(sharp.At(x, y), (x >= 3 && x < 9 && y >= 3 && y < 9) ? 255 : 0);
    }
  }

  Image8 row(6, 1);
  const uint8_t values[6] = {255, 255, 0, 255, 255, 255};
  std::memcpy(row.image->ppRows[0], values, 6);
  const QSE_RECT any{0, 0, 6, 1};
  ASSERT_EQ(qfvideomskd_Line_Erase_X(row.image, &any, 3), 0);
  EXPECT_EQ(row.At(0, 0), 0);
  EXPECT_EQ(row.At(3, 0), 255);

  Image8 column(100, 60);
  for (int y = 0; y < 60; ++y) column.At(50, y) = (y >= 20 && y <= 24) ? 0 : 255;
  for (int y = 0; y < 60; ++y) column.At(40, y) = (y >= 10 && y <= 12) ? 0 : 255;
  const QSE_RECT rect{0, 0, 100, 60};
  ASSERT_EQ(qfvideomskd_Hollow_Fill(column.image, &rect), 0);
  for (int y = 20; y <= 24; ++y) EXPECT_EQ(column.At(50, y), 255) << y;
  EXPECT_EQ(column.At(40, 11), 0);
}

TEST(MaskLibrary, SeedFillsAndRegions) {
  Mask m{};
  ASSERT_EQ(qfvideomskd_MaskCreate(nullptr, &m, 10, 8), 0);
  qfvideomskd_MaskSet(&m, 0);
  for (int x = 0; x < 10; ++x) m.pData[4 * m.lPitch + x] = 255;  // a wall across row 4
  m.rcValid = {0, 0, 10, 8};
  EXPECT_EQ(qfvideomskd_MaskFillBySeed(nullptr, &m, 2, 2, nullptr, 0, nullptr, 9), 40);
  EXPECT_EQ(m.pData[0], 9);
  EXPECT_EQ(m.pData[6 * m.lPitch], 0);
  EXPECT_EQ(m.rcValid.bottom, 4);
  m.rcValid = {0, 0, 10, 8};
  EXPECT_EQ(qfvideomskd_MaskFillBySeed(nullptr, &m, 20, 2, nullptr, 0, nullptr, 9), 0);  // seed outside
  std::vector<int32_t> stack(300);
  EXPECT_EQ(qfvideomskd_MaskFillBySeed_ScanLine_Spec(&m, 3, 6, 0, 7, stack.data(), 300), 30);
  EXPECT_EQ(m.pData[7 * m.lPitch + 9], 7);

  qfvideomskd_MaskSet(&m, 0);
  m.pData[2 * m.lPitch + 2] = 255;
  m.pData[6 * m.lPitch + 7] = 255;
  m.rcValid = {0, 0, 10, 8};
  std::vector<int32_t> labels(80, 0);
  int32_t* regions = nullptr;
  ASSERT_EQ(qfvideomskd_GetAllConnectRgn(nullptr, &m, 0, labels.data(), &regions), 2);
  EXPECT_EQ(regions[0], 2);
  EXPECT_EQ(regions[4], 1);
  EXPECT_EQ(labels[6 * 10 + 7], 2);
  MMemFree(nullptr, regions);
  qfvideomskd_MaskRelease(nullptr, &m);
}

int32_t AddTo(int32_t pixel, int32_t value) { return pixel + value; }

// The outline runs through the extreme points of the matching pixels, bridges a concave notch with one straight line,
// leaves the inside as it was, and looks at the whole mask whatever its valid rectangle says.
TEST(MaskLibrary, ConvexOutlineOfTheMatchingPixels) {
  constexpr int w = 21, h = 21;
  Mask m{};
  ASSERT_EQ(qfvideomskd_MaskCreate(nullptr, &m, w, h), 0);
  auto at = [&](int x, int y) -> uint8_t& { return m.pData[y * m.lPitch + x]; };

  // Nothing matches: nothing changes.
  qfvideomskd_MaskSet(&m, 0);
  qfvideomskd_MaskConvex(&m, nullptr, 1, nullptr, 200);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y), 0);
  }

  // A diamond of radius 6 about (10, 10): exactly its 24 edge pixels are painted.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) at(x, y) = std::abs(x - 10) + std::abs(y - 10) <= 6 ? 1 : 0;
  }
  m.rcValid = {0, 0, 0, 0};
  qfvideomskd_MaskConvex(&m, nullptr, 1, nullptr, 200);
  int painted = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int d = std::abs(x - 10) + std::abs(y - 10);
      ASSERT_EQ(at(x, y), d == 6 ? 200 : d < 6 ? 1 : 0) << x << "," << y;
      painted += at(x, y) == 200;
    }
  }
  EXPECT_EQ(painted, 24);

  // Two bars, the lower one set in from the left: the lower-left chain joins (6, 10) straight to (2, 3), one pixel
  // a row across the empty rows between, each painted by the new-value function.
  qfvideomskd_MaskSet(&m, 0);
  for (int x = 2; x <= 12; ++x) at(x, 2) = at(x, 3) = 1;
  for (int x = 6; x <= 12; ++x) at(x, 9) = at(x, 10) = 1;
  qfvideomskd_MaskConvex(&m, nullptr, 1, AddTo, 50);
  int last_x = 6;
  for (int y = 8; y >= 4; --y) {
    int count = 0;
    for (int x = 0; x <= 12; ++x) count += at(x, y) != 0;
    EXPECT_EQ(count, 2) << y;  // the bridge on the left, the right column's span on the right
    EXPECT_EQ(at(12, y), 50) << y;
    int left = -1;
    for (int x = 0; x < 12; ++x) {
      if (at(x, y) != 0 && left < 0) left = x;
    }
    EXPECT_EQ(at(left, y), 50) << y;
    EXPECT_LE(left, last_x) << y;
    EXPECT_GE(left, 2) << y;
    last_x = left;
  }
  EXPECT_EQ(at(2, 2), 101);   // painted twice: the top row's span and the left column's
  EXPECT_EQ(at(7, 3), 1);     // inside the upper bar: untouched
  EXPECT_EQ(at(8, 9), 1);     // inside the lower bar: untouched
  EXPECT_EQ(at(10, 10), 51);  // the bottom row's span
  qfvideomskd_MaskRelease(nullptr, &m);
}

}  // namespace
