// One tile pass of the still-image skin soften on a luma plane: load, analysis, synthesis and store of a
// four-level block pyramid over every tile, as megapixels a second on one thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "portiva/retouch_kit.h"

namespace {

void PyramidPass(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0));
  const int32_t h = w * 3 / 4;
  std::vector<uint8_t> luma(static_cast<size_t>(w) * h), chroma(static_cast<size_t>(w) * (h / 2), 128);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>((i * 7 + i / w * 3) % 200 + 20);
  MR31Img image{};
  image.i32Width = w;
  image.i32Height = h;
  image.u32Format = MR31_FMT_YUV420VU;
  image.u.planes.apu8Plane[0] = luma.data();
  image.u.planes.apu8Plane[1] = chroma.data();
  image.u.planes.ai32Pitch[0] = w;
  image.u.planes.ai32Pitch[1] = w;
  constexpr int32_t kLevels = 4;
  const int32_t tile[2] = {256, 256};
  const MR31Rect e1 = {8 << (kLevels - 1), 8 << (kLevels - 1), 8 << (kLevels - 1), 8 << (kLevels - 1)};
  const MR31Rect e2 = {8, 8, 8, 8};
  MR31IPB pyramid{};
  if (MR31IPB_Create(nullptr, &pyramid, image.u32Format, w, h, tile, &e1, &e2, kLevels, 0, 1) != 0) {
    state.SkipWithError("no memory");
    return;
  }
  for (auto _ : state) {
    for (int32_t y = 0; y < h; y += tile[1]) {
      for (int32_t x = 0; x < w; x += tile[0]) {
        MR31IPB_SetPosEx(&pyramid, x, y, tile[0], tile[1], w, h);
        MR31IPB_UpdateBlock(&pyramid, &image, 1);
        MR31IPB_Analysis(nullptr, &pyramid);
        MR31PB& pb = pyramid.pPlanes[0];
        for (int32_t i = kLevels - 2; i >= 0; --i)
          MR31CB_Synthesis(nullptr, &pb.pGauss[i], &pb.pLap[i], &pb.pGauss[i + 1]);
        MR31IPB_UpdateBlock(&pyramid, &image, 0);
      }
    }
    benchmark::DoNotOptimize(luma.data());
  }
  MR31IPB_Release(nullptr, &pyramid);
  const double megapixels = static_cast<double>(w) * h / 1e6;
  // Megapixels a second; 1000 / this is milliseconds per megapixel.
  state.counters["MP_per_s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(PyramidPass)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
