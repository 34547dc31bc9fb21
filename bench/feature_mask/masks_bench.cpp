// All masks and curves of a face about 600 pixels wide, built afresh and served again from the cache.
#include <benchmark/benchmark.h>

#include <vector>

#include "portiva/feature_mask.h"

namespace {

// A frontal face: contour 600 pixels wide, eyes 150 wide, mouth open.
std::vector<int32_t> Outline(int dx) {
  // Room for 95 points as x, y pairs; an index that is not set below stays at (0, 0) whatever dx
  // is.
  std::vector<int32_t> p(190, 0);
  // Coordinates are scaled by 5/2 with integer division, so 95 becomes 237; dx is added after the
  // scaling and therefore shifts x by whole pixels.
  auto set = [&](int i, int x, int y) {
    p[2 * i] = (x * 5) / 2 + dx;
    p[2 * i + 1] = (y * 5) / 2;
  };
  // Seven contour points at odd indices 3 to 15: x runs from 200 to 800 after scaling, and y goes
  // from 650 down to the chin at 875 (k = 3) and back.
  for (int k = 0; k < 7; ++k) set(3 + 2 * k, 80 + 40 * k, 260 + (k < 4 ? 30 * k : 30 * (6 - k)));
  set(19, 95, 170), set(21, 130, 160), set(28, 130, 160), set(24, 165, 168);
  set(29, 215, 168), set(32, 250, 160), set(35, 250, 160), set(34, 285, 170);
  set(39, 100, 200), set(42, 130, 188), set(45, 160, 200), set(48, 130, 210);
  set(51, 220, 200), set(54, 250, 188), set(57, 280, 200), set(60, 250, 210);
  set(75, 150, 320), set(78, 190, 300), set(81, 230, 320), set(84, 190, 350), set(89, 190, 316), set(93, 190, 334);
  return p;
}

// Needs an outline set on the engine first. The lip curves overwrite the eye curves in a and b, as
// only the calls' cost matters here.
void RunGetters(QFM_HANDLE engine) {
  qfmAreaMask left{}, right{}, lip{}, mouth{};
  qfmCurve a{}, b{};
  benchmark::DoNotOptimize(QFM_GetEyeMask(engine, &left, &right));
  benchmark::DoNotOptimize(QFM_GetLipMask(engine, &lip));
  benchmark::DoNotOptimize(QFM_GetMouthMask(engine, &mouth));
  benchmark::DoNotOptimize(QFM_GetEyeCurve(engine, &a, &b));
  benchmark::DoNotOptimize(QFM_GetLipCurve(engine, &a, &b));
}

void BM_AllMasksOfAFace(benchmark::State& state) {
  QFM_HANDLE engine = nullptr;
  QFM_InitialEngine(nullptr, &engine);
  QFM_SetModelData(engine, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES);
  // The index flips before use, so rounds take outlines 1, 0, 1 and so on, and no round repeats
  // the one before.
  const std::vector<int32_t> outlines[2] = {Outline(0), Outline(1)};
  int turn = 0;
  for (auto _ : state) {
    // Every point moves by a pixel, so every mask is rebuilt.
    QFM_SetInputFaceOutline(engine, outlines[turn ^= 1].data(), 95);
    RunGetters(engine);
  }
  QFM_UnInitialEngine(engine);
}
BENCHMARK(BM_AllMasksOfAFace)->Unit(benchmark::kMicrosecond);

void BM_RepeatedRequest(benchmark::State& state) {
  QFM_HANDLE engine = nullptr;
  QFM_InitialEngine(nullptr, &engine);
  QFM_SetModelData(engine, QFM_BUILTIN_MODEL, QFM_BUILTIN_MODEL_BYTES);
  const std::vector<int32_t> outline = Outline(0);
  QFM_SetInputFaceOutline(engine, outline.data(), 95);
  // This untimed pass builds everything once, so that the loop, which sets the identical outline,
  // times only repeats.
  RunGetters(engine);
  for (auto _ : state) {
    QFM_SetInputFaceOutline(engine, outline.data(), 95);
    RunGetters(engine);
  }
  QFM_UnInitialEngine(engine);
}
BENCHMARK(BM_RepeatedRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
