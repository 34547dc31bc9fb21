// The preview road on a 1080p NV21 frame with a face 600 pixels wide and its 95-point outline: the skin mask alone,
// and the mask with the video soften (a reset, detection and soften per iteration, as a preview frame costs them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "portiva/retouch.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

struct Frame {
  std::vector<uint8_t> y = std::vector<uint8_t>(static_cast<size_t>(kW) * kH);
  std::vector<uint8_t> vu = std::vector<uint8_t>(static_cast<size_t>(kW) * kH / 2, 128);
  QMR_IMAGE image{};
  MR31Rect face{660, 240, 1260, 900};
  std::vector<int32_t> outline = std::vector<int32_t>(2 * 95, 0);
  Frame() {
    // The points the mask and the feature cut-outs read: the contour from one side over the chin (9) to the other,
    // the brow ends, the eye corners, the nose wings and the mouth corners.
    const auto put = [&](int i, double px, double py) {
      outline[static_cast<size_t>(2 * i)] = static_cast<int32_t>(px);
      outline[static_cast<size_t>(2 * i + 1)] = static_cast<int32_t>(py);
    };
    for (int i = 0; i <= 18; ++i) {
      const double angle = 3.14159265 * (1.0 - i / 18.0);
      put(i, 960 + 290 * std::cos(angle), 520 + 360 * std::sin(angle));
    }
    put(19, 720, 430), put(24, 900, 420), put(29, 1020, 420), put(34, 1200, 430);
    put(39, 760, 500), put(45, 900, 500), put(51, 1020, 500), put(57, 1160, 500);
    put(67, 910, 640), put(70, 1010, 640), put(75, 870, 750), put(81, 1050, 750);
    std::mt19937 random(1);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const double dx = (c - 960) / 300.0, dy = (r - 570) / 330.0;
        const bool skin = dx * dx + dy * dy <= 1.0;
        y[static_cast<size_t>(r) * kW + c] = static_cast<uint8_t>((skin ? 150 : 80) + random() % 16);
        if (skin && r % 2 == 0 && c % 2 == 0) {
          vu[static_cast<size_t>(r / 2) * kW + c] = 150;
          vu[static_cast<size_t>(r / 2) * kW + c + 1] = 110;
        }
      }
    }
    image.i32Width = kW;
    image.i32Height = kH;
    image.u32Format = QMR_FMT_YUV420VU;
    image.u.planes.apu8Plane[0] = y.data();
    image.u.planes.apu8Plane[1] = vu.data();
    image.u.planes.ai32Pitch[0] = image.u.planes.ai32Pitch[1] = kW;
  }
};

void Run(benchmark::State& state, bool soften) {
  Frame frame;
  QMR_HANDLE h = nullptr;
  QMR_Init(nullptr, QMR_MODE_VIDEO, &h);
  QMR_POINTS outline{frame.outline.data(), 95};
  QMR_FACES faces{&frame.face, nullptr, &outline, 1, nullptr};
  QMR_SetSoftenLevel(h, 60);
  for (auto _ : state) {
    QMR_ResetFacesInImage(h, &frame.image, &faces);
    benchmark::DoNotOptimize(soften ? QMR_SkinSoften(h, &frame.image, &frame.image)
                                    : QMR_SkinMaskDetect(h, nullptr, nullptr, nullptr));
  }
  QMR_UnInit(h);
}

void BM_SkinMask1080p(benchmark::State& state) { Run(state, false); }
void BM_MaskAndVideoSoften1080p(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_SkinMask1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskAndVideoSoften1080p)->Unit(benchmark::kMillisecond);

}  // namespace
