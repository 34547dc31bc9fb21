// Cost of the camera's reshaping call: larger eyes together with slimmer face (effect 0, both levels 100) on a
// face 600 pixels wide in a 1920 x 1080 NV21 frame, in the video mode (tables) and the still mode (analytic).
// Prints the median of RUNS calls (default 200) for each mode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "portiva/reshape.h"

namespace {

// A 95-point face: outer eye corners 260 apart, contour 600 wide, centred in the frame.
std::vector<int32_t> Face() {
  std::vector<int32_t> p(2 * 95, 0);
  const auto set = [&](int i, int x, int y) { p[2 * i] = x, p[2 * i + 1] = y; };
  for (int i = 0; i < 95; ++i) set(i, 960, 560);
  set(39, 830, 450), set(57, 1090, 450), set(45, 910, 452), set(51, 1010, 452);
  set(42, 870, 430), set(48, 870, 470), set(54, 1050, 430), set(60, 1050, 470);
  set(75, 880, 700), set(81, 1040, 700), set(3, 660, 560), set(15, 1260, 560), set(9, 960, 880);
  set(67, 910, 620), set(70, 1010, 620);
  return p;
}

double MedianMs(int32_t mode, int runs) {
  const int32_t w = 1920, h = 1080;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3 / 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761U) >> 24);
  QSVL_OFFSCREEN image{};
  image.u32Format = QSVL_FMT_NV21, image.i32Width = w, image.i32Height = h;
  image.ppu8Plane[0] = frame.data(), image.pi32Pitch[0] = w;
  image.ppu8Plane[1] = frame.data() + static_cast<size_t>(w) * h, image.pi32Pitch[1] = w;
  KLV_HANDLE* handle = nullptr;
  if (KLV_Init(nullptr, KLV_EFFECT_EYE_AND_SLENDER, mode, &handle) != 0) return -1;
  KLV_INTENSITY levels{100, 100};
  KLV_SetIntensity(handle, &levels);
  std::vector<int32_t> points = Face();
  int32_t rect[4] = {660, 300, 1260, 900}, orient = 1;
  KLV_FACES faces{rect, &orient, 1, points.data(), 95};
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    KLV_Transform(handle, &image, &faces, nullptr);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  KLV_UnInit(handle);
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  std::printf("eyes + slim, 1080p NV21, face 600 px: video mode %.3f ms, still mode %.3f ms (median of %d)\n",
              MedianMs(KLV_MODE_VIDEO, runs), MedianMs(KLV_MODE_STILL, runs), runs);
  return 0;
}
