// Frame sampling kernels.
#include "face_detect/image/frame_zoom.h"

#include <cstddef>
#include <cstdint>

#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {

void BilinearZoom(uint8_t* destination, int32_t destinationPitch, const uint8_t* source, int32_t sourcePitch,
                  int32_t step, int32_t width, int32_t height) {
  const int32_t start = (step >> 1) - 512;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t py = start + y * step;
    const int32_t fy = py & 1023;
    const uint8_t* top = source + static_cast<ptrdiff_t>(py >> 10) * sourcePitch;
    const uint8_t* bottom = fy != 0 ? top + sourcePitch : top;
    uint8_t* out = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t px = start + x * step;
      const int32_t b = px >> 10;
      const int32_t fx = px & 1023;
      const int32_t right = fx != 0 ? 1 : 0;
      const int32_t t = fx * (top[b + right] - top[b]) + 1024 * top[b];
      const int32_t u = fx * (bottom[b + right] - bottom[b]) + 1024 * bottom[b];
      out[x] = static_cast<uint8_t>((fy * (u - t) + 1024 * t) >> 20);
    }
  }
}

}  // namespace portiva::face_detect

void ZoomYUV420Y_bilinear(uint8_t* destination, int32_t sourcePitch, int32_t step, int32_t destinationPitch,
                          const uint8_t* source, int32_t width, int32_t height) {
  portiva::face_detect::BilinearZoom(destination, destinationPitch, source, sourcePitch, step, width, height);
}
