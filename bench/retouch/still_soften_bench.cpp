// The still road as the framework drives it on a capture: QMR_SkinSoften with soften 60 and white 40 on a face
// 1,250 pixels wide in a 4000 x 3000 NV12 capture, under a preset skin mask (mask detection is not timed), with the
// capture's luma-only model 1 and the default model 0x103; and the same with ruddy 50 and foundation 50, which adds
// the chroma recolour. Each round works on the previous round's output, in place, as the framework does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "portiva/retouch.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

struct Capture {
  std::vector<uint8_t> y = std::vector<uint8_t>(static_cast<size_t>(kW) * kH);
  std::vector<uint8_t> uv = std::vector<uint8_t>(static_cast<size_t>(kW) * kH / 2, 128);
  QMR_IMAGE image{};
  QMR_HANDLE context = nullptr;

  explicit Capture(uint32_t model) {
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
    image.i32Width = kW;
    image.i32Height = kH;
    image.u32Format = QMR_FMT_YUV420LP;
    image.u.planes.apu8Plane[0] = y.data();
    image.u.planes.apu8Plane[1] = uv.data();
    image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = kW;

    QMR_Init(nullptr, QMR_MODE_SKIN_EXTRACT, &context);
    MR31Rect face{1375, 700, 2625, 2300};
    QMR_FACES faces{&face, nullptr, nullptr, 1, nullptr};
    QMR_ResetFacesInImage(context, &image, &faces);
    // The mask view at a sixteenth of the capture, sure skin over the drawn face and a soft edge.
    const int mw = kW / 16, mh = kH / 16;
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh);
    for (int r = 0; r < mh; ++r) {
      for (int c = 0; c < mw; ++c) {
        const double d = inside((c + 0.5) * 16, (r + 0.5) * 16);
        mask[static_cast<size_t>(r) * mw + c] = static_cast<uint8_t>(std::clamp((1.2 - d) * 5 * 255, 0.0, 255.0));
      }
    }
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
