// The still soften's band filtering of one skin region: a face 1,250 pixels wide in a 4000 x 3000 NV12 capture,
// its region mask at the work scale of 16, four luma levels and three chroma levels, soften level 60. Parallel
// cuts it into four bands on the context's workers, line by line filters it band after band on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/retouch/synthetic_capture.h"
#include "portiva/retouch.h"
#include "portiva/retouch_kernels.h"

namespace {

using portiva::bench::SyntheticCapture;

constexpr int kW = SyntheticCapture::kWidth;
constexpr int kH = SyntheticCapture::kHeight;
constexpr int kScale = 16;
constexpr int kLevels = 4;

struct Capture {
  SyntheticCapture picture;
  std::vector<uint8_t> mask = SyntheticCapture::SkinMask(kScale);
  MR31Img image{};
  MR31SkinCleanParam param{};
  MR31ThreadPool* workers = nullptr;

  Capture() {
    const int mw = kW / kScale;
    const int mh = kH / kScale;
    MR31Rect box{mw, mh, 0, 0};
    for (int r = 0; r < mh; ++r) {
      for (int c = 0; c < mw; ++c) {
        if (mask[static_cast<size_t>(r) * mw + c] == 0) continue;
        box = {std::min(box.left, c), std::min(box.top, r), std::max(box.right, c + 1), std::max(box.bottom, r + 1)};
      }
    }
    image.i32Width = kW;
    image.i32Height = kH;
    image.u32Format = MR31_FMT_YUV420LP;
    image.u.planes.apu8Plane[0] = picture.luma.data();
    image.u.planes.apu8Plane[1] = picture.chroma.data();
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
