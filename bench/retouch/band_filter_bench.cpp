// The still soften's band filtering of one skin region: a face 1,250 pixels wide in a 4000 x 3000 NV12 capture,
// its region mask at the work scale of 16, four luma levels and three chroma levels, soften level 60. Parallel
// cuts it into four bands on the context's workers, line by line filters it band after band on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "portiva/retouch.h"
#include "portiva/retouch_kernels.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;
constexpr int kScale = 16;
constexpr int kLevels = 4;

struct Capture {
  std::vector<uint8_t> y = std::vector<uint8_t>(static_cast<size_t>(kW) * kH);
  std::vector<uint8_t> uv = std::vector<uint8_t>(static_cast<size_t>(kW) * kH / 2, 128);
  std::vector<uint8_t> mask = std::vector<uint8_t>(static_cast<size_t>(kW / kScale) * (kH / kScale));
  MR31Img image{};
  MR31SkinCleanParam param{};
  MR31ThreadPool* workers = nullptr;

  Capture() {
    std::mt19937 random(1);
    const auto inside = [](double px, double py) {
      const double dx = (px - 2000) / 625.0, dy = (py - 1500) / 800.0;
      return dx * dx + dy * dy;
    };
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const bool skin = inside(c, r) <= 1.0;
        y[static_cast<size_t>(r) * kW + c] = static_cast<uint8_t>((skin ? 150 : 80) + random() % 16);
        if (skin && r % 2 == 0 && c % 2 == 0) {
          uv[static_cast<size_t>(r / 2) * kW + c] = 110;
          uv[static_cast<size_t>(r / 2) * kW + c + 1] = 150;
        }
      }
    }
    const int mw = kW / kScale;
    const int mh = kH / kScale;
    MR31Rect box{mw, mh, 0, 0};
    for (int r = 0; r < mh; ++r) {
      for (int c = 0; c < mw; ++c) {
        const double d = inside((c + 0.5) * kScale, (r + 0.5) * kScale);
        const auto m = static_cast<uint8_t>(std::clamp((1.2 - d) * 5 * 255, 0.0, 255.0));
        mask[static_cast<size_t>(r) * mw + c] = m;
        if (m == 0) continue;
        box = {std::min(box.left, c), std::min(box.top, r), std::max(box.right, c + 1), std::max(box.bottom, r + 1)};
      }
    }
    image.i32Width = kW;
    image.i32Height = kH;
    image.u32Format = MR31_FMT_YUV420LP;
    image.u.planes.apu8Plane[0] = y.data();
    image.u.planes.apu8Plane[1] = uv.data();
    image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = kW;
    MR31SetDefaultCleanParam(&param.stClean, kLevels, 60, 0x103);
    param.i32Levels = kLevels;
    param.i32ChromaLevels = kLevels - 1;
    param.stNoMouth = {mask.data(), mw, mw, mh, box};
    param.stPlain = param.stNoMouthDetail = param.stNoMouth;
    MR31Thread_Init(nullptr, &workers);
    param.pPool = workers;
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() { MR31Thread_UnInit(workers); }
};

void Run(benchmark::State& state, bool parallel) {
  Capture c;
  const MR31Rect region = c.param.stNoMouth.rcValid;
  for (auto _ : state) {
    // The single-thread scheduler leaves its last band in the record.
    c.param.stNoMouth.rcValid = c.param.stPlain.rcValid = c.param.stNoMouthDetail.rcValid = region;
    benchmark::DoNotOptimize(parallel ? MR31SkinClean_Parallel(nullptr, &c.image, kScale, &c.param, &c.image)
                                      : MR31SkinClean_LineByLine(nullptr, &c.image, kScale, &c.param, &c.image));
  }
}

void BM_StillBandsParallel12MP(benchmark::State& state) { Run(state, true); }
void BM_StillBandsLineByLine12MP(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_StillBandsParallel12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillBandsLineByLine12MP)->Unit(benchmark::kMillisecond);
