// The still road as the framework drives it on a capture: QMR_SkinSoften with soften 60 and white 40 on a face
// 1,250 pixels wide in a 4000 x 3000 NV12 capture, under a preset skin mask (mask detection is not timed), with the
// capture's luma-only model 1 and the default model 0x103; and the same with ruddy 50 and foundation 50, which adds
// the chroma recolour. Each round works on the previous round's output, in place, as the framework does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/retouch/synthetic_capture.h"
#include "portiva/retouch.h"

namespace {

using portiva::bench::SyntheticCapture;

struct Capture {
  SyntheticCapture picture;
  QMR_IMAGE image{};
  QMR_HANDLE context = nullptr;

  explicit Capture(uint32_t model) {
    image.i32Width = SyntheticCapture::kWidth;
    image.i32Height = SyntheticCapture::kHeight;
    image.u32Format = QMR_FMT_YUV420LP;
    image.u.planes.apu8Plane[0] = picture.luma.data();
    image.u.planes.apu8Plane[1] = picture.chroma.data();
    image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = SyntheticCapture::kWidth;

    QMR_Init(nullptr, QMR_MODE_SKIN_EXTRACT, &context);
    const int* f = SyntheticCapture::kFace;
    MR31Rect face{f[0], f[1], f[2], f[3]};
    QMR_FACES faces{&face, nullptr, nullptr, 1, nullptr};
    QMR_ResetFacesInImage(context, &image, &faces);
    // The mask view at a sixteenth of the capture.
    const int mw = SyntheticCapture::kWidth / 16, mh = SyntheticCapture::kHeight / 16;
    std::vector<uint8_t> mask = SyntheticCapture::SkinMask(16);
    QMR_IMAGE view{};
    view.i32Width = mw;
    view.i32Height = mh;
    view.u32Format = QMR_FMT_GRAY;
    view.u.buffer.pu8Data = mask.data();
    view.u.buffer.i32Pitch = mw;
    QMR_SkinMaskSet(context, &view);
    QMR_SetSoftenModel(context, model);
    QMR_SetSoftenLevel(context, 60);
    QMR_SetSoftenWhiteLevel(context, 40, 0);
    QMR_EnableEdgeLineFix(context, 1);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() { QMR_UnInit(context); }
};

void Run(benchmark::State& state, uint32_t model, bool recolour) {
  Capture c(model);
  if (recolour) {
    QMR_SetSoftenWhiteLevel(c.context, 40, 50);
    QMR_SetSoftenFoundationParam(c.context, 50, 0x0090B0E0u);
  }
  for (auto _ : state) {
    const int32_t code = QMR_SkinSoften(c.context, &c.image, &c.image);
    if (code != 0) state.SkipWithError("QMR_SkinSoften failed");
    benchmark::DoNotOptimize(code);
  }
}

void BM_StillSoftenWhiteModel1_12MP(benchmark::State& state) { Run(state, 1, false); }
void BM_StillSoftenWhiteModel103_12MP(benchmark::State& state) { Run(state, 0x103, false); }
void BM_StillSoftenWhiteRuddyFoundation12MP(benchmark::State& state) { Run(state, 1, true); }

}  // namespace

BENCHMARK(BM_StillSoftenWhiteModel1_12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillSoftenWhiteModel103_12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillSoftenWhiteRuddyFoundation12MP)->Unit(benchmark::kMillisecond);
