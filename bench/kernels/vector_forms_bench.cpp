// Plain and vector forms of the kernels the profiles of the preview and capture roads picked, on inputs of the size
// that road gives them. Argument 0 times the plain form, 1 the vector form.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "retouch/soften/soften_blend.h"
#include "retouch_kit/box_smoothing.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() >> 24);
  return bytes;
}

// The soften blend over a 600 x 600 skin box, as the preview of a 600-pixel face runs it, the mask at half size.
void BM_SoftenBlend(benchmark::State& state) {
  constexpr int32_t kSide = 600;
  std::vector<uint8_t> luma = RandomBytes(kSide * kSide, 1);
  const std::vector<uint8_t> mean = RandomBytes(kSide * kSide / 16, 2), weight = RandomBytes(kSide * kSide / 16, 3);
  const std::vector<uint8_t> mask = RandomBytes(kSide * kSide / 4, 4);
  const bool vector = state.range(0) == 1;
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide; ++y) {
      const portiva::retouch::SoftenRow row{luma.data() + y * kSide,
                                            mean.data() + (y >> 2) * (kSide / 4),
                                            weight.data() + (y >> 2) * (kSide / 4),
                                            mask.data() + (y >> 1) * (kSide / 2),
                                            1,
                                            0,
                                            kSide};
      vector ? portiva::retouch::SoftenBlendRow(row) : portiva::retouch::SoftenBlendRowPlain(row);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SoftenBlend)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The box smoothing of the feature cut-outs, as the preview of a 1080p frame runs it: a 480 x 270 mask, kernel 16.
void BM_BoxSmoothing(benchmark::State& state) {
  constexpr int32_t kWidth = 480, kHeight = 270, kKernel = 16;
  constexpr uint32_t kU8 = 0x10;
  const std::vector<uint8_t> source = RandomBytes(kWidth * kHeight, 5);
  std::vector<uint8_t> target(source.size());
  const auto form =
      state.range(0) == 1 ? portiva::retouch_kit::KernelForm::kVector : portiva::retouch_kit::KernelForm::kPlain;
  for (auto _ : state) {
    portiva::retouch_kit::SmoothBlock(nullptr, source.data(), kWidth, kU8, target.data(), kWidth, kU8, kWidth, kHeight,
                                      kKernel, form);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BoxSmoothing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The masked detail gain of the still soften on one 1,024 x 1,024 detail level, in place, the mask at half size.
void BM_MaskedGain(benchmark::State& state) {
  constexpr int32_t kSide = 1024, kGain = 300;
  constexpr uint32_t kS8 = 0x110;
  std::vector<uint8_t> detail = RandomBytes(kSide * kSide, 6);
  const std::vector<uint8_t> mask = RandomBytes(kSide * kSide / 4, 7);
  auto* samples = reinterpret_cast<int8_t*>(detail.data());
  const auto form =
      state.range(0) == 1 ? portiva::retouch_kit::KernelForm::kVector : portiva::retouch_kit::KernelForm::kPlain;
  for (auto _ : state) {
    portiva::retouch_kit::ImgMultiByMask(samples, kSide, kS8, samples, kSide, kS8, kSide, kSide, mask.data(), kSide / 2,
                                         1, kGain, form);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_MaskedGain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
