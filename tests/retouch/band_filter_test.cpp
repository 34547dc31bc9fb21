// The band pyramid filter and its schedulers on a small two-plane 4:2:0 image: noise is calmed inside the region
// and nothing changes outside it, a ramp comes through without steps at the band edges, in place equals a
// separate output, the band sizes and cuts, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/block_pool.h"
#include "portiva/memory.h"
#include "portiva/retouch.h"
#include "portiva/retouch_kernels.h"
#include "tests/retouch/test_images.h"

namespace {

constexpr int32_t kScale = 8;

// A 4:2:0 image with its two planes, a region mask at the work scale, and the region's record.
class Region {
 public:
  Region(int32_t width, int32_t height, int32_t levels, uint32_t model, int32_t soften = 80)
      : width_(width),
        height_(height),
        luma_(static_cast<size_t>(width) * height, 150),
        chroma_(static_cast<size_t>(width) * height / 2, 128),
        mask_(static_cast<size_t>(width / kScale) * (height / kScale), 0) {
    image_ = retouch_test::TwoPlanes(MR31_FMT_YUV420LP, width, height, luma_.data(), chroma_.data());
    MR31SetDefaultCleanParam(&param_.stClean, levels, soften, model);
    param_.i32Levels = levels;
    param_.i32ChromaLevels = (model & 0xF00u) != 0 ? levels - 1 : 0;
    if (param_.i32ChromaLevels == 0) param_.stClean.u32ChromaFlags = 0;
    MR31Mask mask{mask_.data(), width / kScale, width / kScale, height / kScale, {0, 0, 0, 0}};
    param_.stNoMouth = param_.stPlain = param_.stNoMouthDetail = mask;
  }
  ~Region() {
    if (workers_ != nullptr) MR31Thread_UnInit(workers_);
  }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  void Noise(int32_t amplitude, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> n(-amplitude, amplitude);
    for (auto& v : luma_) v = static_cast<uint8_t>(std::clamp(v + n(random), 0, 255));
    for (auto& v : chroma_) v = static_cast<uint8_t>(std::clamp(v + n(random) / 2, 0, 255));
  }
  // Mask pixels [left, right) x [top, bottom) set to `value`; the valid rectangle becomes their bounding box.
  void Mark(const MR31Rect& r, uint8_t value = 255) {
    const int32_t mw = width_ / kScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) mask_[static_cast<size_t>(y * mw + x)] = value;
    }
    MR31Rect& v = param_.stNoMouth.rcValid;
    v = (v.right == 0) ? r
                       : MR31Rect{std::min(v.left, r.left), std::min(v.top, r.top), std::max(v.right, r.right),
                                  std::max(v.bottom, r.bottom)};
    param_.stPlain.rcValid = param_.stNoMouthDetail.rcValid = v;
  }
  MR31SkinCleanParam& param() { return param_; }
  MR31ThreadPool* Workers() {
    if (workers_ == nullptr) MR31Thread_Init(nullptr, &workers_);
    param_.pPool = workers_;
    return workers_;
  }
  // Both schedulers from `src` into `dst` over the region's workers.
  int32_t Parallel(const MR31Img& src, MR31Img& dst) {
    Workers();
    return MR31SkinClean_Parallel(nullptr, &src, kScale, &param_, &dst);
  }
  int32_t LineByLine(const MR31Img& src, MR31Img& dst) {
    return MR31SkinClean_LineByLine(nullptr, &src, kScale, &param_, &dst);
  }
  MR31Img& image() { return image_; }
  std::vector<uint8_t>& luma() { return luma_; }
  std::vector<uint8_t>& chroma() { return chroma_; }
  int32_t width() const { return width_; }

  // A copy of the image's planes with a record over them.
  struct Copy {
    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma;
    MR31Img image{};
  };
  Copy Duplicate() const {
    Copy c{luma_, chroma_, {}};
    c.image = retouch_test::TwoPlanes(MR31_FMT_YUV420LP, width_, height_, c.luma.data(), c.chroma.data());
    return c;
  }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> luma_;
  std::vector<uint8_t> chroma_;
  std::vector<uint8_t> mask_;
  MR31Img image_{};
  MR31SkinCleanParam param_{};
  MR31ThreadPool* workers_ = nullptr;
};

double Variance(const std::vector<uint8_t>& plane, int32_t pitch, const MR31Rect& r) {
  double sum = 0, squares = 0;
  const double n = static_cast<double>(r.right - r.left) * (r.bottom - r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      const double v = plane[static_cast<size_t>(y * pitch + x)];
      sum += v;
      squares += v * v;
    }
  }
  return squares / n - (sum / n) * (sum / n);
}

TEST(BandFilter, LumaWeightTable) {
  const std::pair<int, int> cases[] = {{0, 1},   {63, 4},  {64, 5},   {79, 8},   {80, 9},
                                       {95, 16}, {96, 17}, {143, 64}, {144, 64}, {255, 64}};
  for (const auto& [l, w] : cases) EXPECT_EQ(g_pLumaWeightTable[l], w) << l;
}

TEST(BandFilter, BandMemory) {
  const int32_t size[2] = {64, 32};
  EXPECT_EQ(MR31CalcBandMemSize(size, 2, 0, 8, 8, 0x0101u, 0, MR31_FMT_YUV420LP),
            6144 + 1536 + 6144 + 2 * (16 * 12) + 16384);
  EXPECT_EQ(MR31CalcBandMemSize(size, 0, 0, 8, 8, 0, 0, MR31_FMT_YUV420LP), 72 * 40 + 16384);
  // Full-size chroma counts two planes per level and per flagged buffer; 4:2:0 half of one.
  const int32_t full = MR31CalcBandMemSize(size, 2, 1, 8, 8, 0, 0x01u, MR31_FMT_YUV);
  const int32_t quarter = MR31CalcBandMemSize(size, 2, 1, 8, 8, 0, 0x01u, MR31_FMT_YUV420LP);
  EXPECT_EQ(full - quarter, (2 * 6144 + 2 * 192) - (6144 / 2 + 192 / 2));
}

TEST(BandFilter, OneBandCalmsSkinAndLeavesTheRest) {
  for (const uint32_t model : {0x103u, 0x001u}) {
    Region r(256, 160, 3, model);
    r.Noise(12, model);
    r.Mark({8, 4, 24, 16});
    const Region::Copy before = r.Duplicate();
    ASSERT_EQ(MR31Flt_OneBlock(nullptr, &r.image(), &before.image, kScale, 0, &r.param()), 0);
    const MR31Rect inside{96, 56, 160, 104};
    // Model 1 leaves the finest level's noise and raises the detail above it; the other models calm it.
    if (model != 0x001u) {
      EXPECT_LT(Variance(r.luma(), 256, inside), 0.5 * Variance(before.luma, 256, inside));
    }
    EXPECT_NE(r.luma(), before.luma);
    // Rows above the band and columns left of it stay as they were.
    for (int32_t y = 0; y < 160; ++y) {
      for (int32_t x = 0; x < 256; ++x) {
        if (y >= 32 && y < 128 && x >= 64 && x < 192) continue;
        ASSERT_EQ(r.luma()[static_cast<size_t>(y * 256 + x)], before.luma[static_cast<size_t>(y * 256 + x)])
            << model << ": " << x << "," << y;
      }
    }
    EXPECT_EQ(r.chroma() == before.chroma, model == 0x001u) << model;
  }
}

TEST(BandFilter, EmptyBandsAndNoSkin) {
  Region r(128, 64, 2, 0x103u);
  r.Noise(10, 1);
  const Region::Copy before = r.Duplicate();
  // No set pixel in the region: no band.
  r.param().stNoMouth.rcValid = r.param().stPlain.rcValid = r.param().stNoMouthDetail.rcValid = {2, 2, 10, 6};
  EXPECT_EQ(r.Parallel(r.image(), r.image()), 0);
  EXPECT_EQ(r.LineByLine(r.image(), r.image()), 0);
  // A band narrower than the column alignment makes no pyramid.
  r.param().stNoMouth.rcValid = {3, 2, 3, 6};
  EXPECT_EQ(MR31Flt_OneBlock(nullptr, &r.image(), &r.image(), kScale, 0, &r.param()), 0);
  EXPECT_EQ(r.luma(), before.luma);
  EXPECT_EQ(r.chroma(), before.chroma);
}

TEST(BandFilter, ChromaThePyramidCannotMoveIsRefused) {
  Region r(64, 32, 2, 0x103u);
  r.Mark({1, 1, 6, 3});
  std::vector<uint8_t> packed(64 * 2 * 32, 100);
  const MR31Img yyuv = retouch_test::Buffer(MR31_FMT_YYUV, 64, 32, 128, packed.data());
  MR31Img out = yyuv;
  EXPECT_EQ(MR31Flt_OneBlock(nullptr, &out, &yyuv, kScale, 0, &r.param()), -101);
  EXPECT_TRUE(std::all_of(packed.begin(), packed.end(), [](uint8_t v) { return v == 100; }));
}

TEST(BandSchedule, NoWorkersAndNullArguments) {
  Region r(64, 32, 2, 0x103u);
  r.Mark({1, 1, 6, 3});
  EXPECT_EQ(MR31SkinClean_Parallel(nullptr, &r.image(), kScale, &r.param(), &r.image()), -1);
  EXPECT_EQ(MR31SkinClean_Parallel(nullptr, nullptr, kScale, &r.param(), &r.image()), -2);
  EXPECT_EQ(MR31SkinClean_LineByLine(nullptr, &r.image(), kScale, nullptr, &r.image()), -2);
}

TEST(BandSchedule, RampComesThroughWithoutSteps) {
  for (const bool parallel : {true, false}) {
    Region r(320, 256, 3, 0x103u, 100);
    for (int32_t y = 0; y < 256; ++y) {
      for (int32_t x = 0; x < 320; ++x)
        r.luma()[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(60 + x / 4 + y / 3);
    }
    r.Mark({2, 2, 38, 30});
    const Region::Copy before = r.Duplicate();
    ASSERT_EQ(parallel ? r.Parallel(before.image, r.image()) : r.LineByLine(before.image, r.image()), 0);
    int32_t worst = 0;
    for (size_t i = 0; i < r.luma().size(); ++i) worst = std::max(worst, std::abs(r.luma()[i] - before.luma[i]));
    EXPECT_LE(worst, 2) << parallel;
  }
}

TEST(BandSchedule, InPlaceEqualsSeparateOutputAndRepeats) {
  // Three bands with no whitening: each band's margins are its neighbours' rows, which must be loaded before any
  // band is stored.
  Region r(256, 192, 3, 0x103u);
  r.Noise(14, 9);
  r.Mark({4, 2, 28, 22});
  r.Mark({4, 2, 6, 24});
  r.param().i32White = 0;
  const Region::Copy source = r.Duplicate();
  Region::Copy separate = r.Duplicate();
  ASSERT_EQ(r.Parallel(source.image, separate.image), 0);
  ASSERT_EQ(r.Parallel(r.image(), r.image()), 0);
  EXPECT_EQ(r.luma(), separate.luma);
  EXPECT_EQ(r.chroma(), separate.chroma);
  Region::Copy again = source;
  again.image = retouch_test::TwoPlanes(MR31_FMT_YUV420LP, 256, 192, again.luma.data(), again.chroma.data());
  ASSERT_EQ(r.Parallel(source.image, again.image), 0);
  EXPECT_EQ(again.luma, separate.luma);
}

TEST(BandSchedule, BandRunToTheEndTakesItsWiderRows) {
  // Rows 0..6 hold 8 set pixels each, row 7 24: the second band reaches its quota one row before the end and runs
  // to it, and the wide last row is filtered across its whole width.
  Region r(256, 64, 2, 0x003u);
  r.Noise(14, 4);
  r.Mark({4, 0, 12, 7});
  r.Mark({4, 7, 28, 8});
  const Region::Copy before = r.Duplicate();
  ASSERT_EQ(r.Parallel(before.image, r.image()), 0);
  const MR31Rect wide_end{160, 56, 216, 64};
  EXPECT_LT(Variance(r.luma(), 256, wide_end), 0.8 * Variance(before.luma, 256, wide_end));
}

TEST(BandSchedule, ShortPools) {
  // The caller's pool from too small to enough: every run fills the image as a full run does or reports -201, and
  // gives back everything it took.
  for (const bool parallel : {true, false}) {
    Region r(256, 128, 3, 0x103u);
    r.Noise(12, 2);
    r.Mark({4, 2, 28, 14});
    r.param().i32White = 40;
    r.param().i32Black = 30;
    r.Workers();
    const Region::Copy source = r.Duplicate();
    const MR31SkinCleanParam record = r.param();
    const auto run = [&](hMemMgr pool, Region::Copy& out) {
      r.param() = record;
      return parallel ? MR31SkinClean_Parallel(pool, &source.image, kScale, &r.param(), &out.image)
                      : MR31SkinClean_LineByLine(pool, &source.image, kScale, &r.param(), &out.image);
    };
    Region::Copy clean = r.Duplicate();
    ASSERT_EQ(run(nullptr, clean), 0);
    int32_t refused = 0;
    int32_t done = 0;
    for (uint32_t bytes = 4096; bytes < (8u << 20); bytes += bytes / 3) {
      std::vector<uint64_t> room(bytes / sizeof(uint64_t));
      hMemMgr pool = MMemMgrCreate(room.data(), bytes);
      ASSERT_NE(pool, nullptr);
      const auto* blocks = static_cast<const portiva::platform::BlockPool*>(pool);
      const uint32_t free_before = blocks->tail_count();
      Region::Copy out = r.Duplicate();
      const int32_t code = run(pool, out);
      EXPECT_EQ(blocks->tail_count(), free_before) << bytes;
      MMemMgrDestroy(pool);
      if (code == 0) {
        EXPECT_EQ(out.luma, clean.luma) << bytes;
        ++done;
      } else {
        EXPECT_EQ(code, -201) << parallel << ": " << bytes << " bytes";
        ++refused;
      }
    }
    EXPECT_GT(refused, 0) << parallel;
    EXPECT_GT(done, 0) << parallel;
  }
}

}  // namespace
