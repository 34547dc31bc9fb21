// The tracker's smaller image helpers: grey conversion, clipping, separable filters, smoothing, mirroring and the
// three resizers. Inside the tracker only Filter1D has a caller (through smooth_img); the rest serve hosts' tools.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/saturate.h"
#include "landmark/image/frame_reader.h"
#include "portiva/landmark.h"
#include "portiva/offscreen.h"

namespace portiva::landmark {
namespace {

// GBK bytes of the three complaints (the input filter, the input image, the output image is wrong, please check).
constexpr char kBadKernel[] =
    "\xca\xe4\xc8\xeb\xb5\xc4\xc2\xcb\xb2\xa8\xc6\xf7\xd3\xd0\xce\xf3\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9!";
constexpr char kBadSource[] = "\xca\xe4\xc8\xeb\xcd\xbc\xcf\xf1\xd3\xd0\xce\xf3\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9!";
constexpr char kBadDestination[] = "\xca\xe4\xb3\xf6\xcd\xbc\xcf\xf1\xd3\xd0\xce\xf3\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9!";

uint8_t* Bytes(const fot_image* image) { return static_cast<uint8_t*>(image->data); }

bool HasPixels(const fot_image* image) {
  return image != nullptr && image->data != nullptr && image->width > 0 && image->height > 0;
}

// Nearest-neighbour and bilinear resizers share their checks. A source without pixels has nothing to sample for a
// destination that has some (its last column and row would lie at -1).
bool ResizeArgumentsOk(const fot_image* dst, const fot_image* src) {
  if (dst == nullptr || dst->data == nullptr || src == nullptr || src->data == nullptr || dst->width < 0 ||
      dst->height < 0 || src->width < 0 || src->height < 0) {
    return false;
  }
  const bool writes = dst->width > 0 && dst->height > 0;
  return !writes || (src->width > 0 && src->height > 0);
}

}  // namespace
}  // namespace portiva::landmark

using portiva::core::SaturateCast;
using portiva::landmark::Bytes;
using portiva::landmark::HasPixels;

extern "C" {

int32_t bgr2gray(fot_image* dst, const FOT_FRAME* frame) {
  if (dst == nullptr || dst->data == nullptr || frame == nullptr) return -1;
  if (frame->format != QSVL_FMT_BGR888) return -2;
  // The frame bounds the loop too: a larger destination must not read past the frame.
  if (dst->width > frame->width || dst->height > frame->height || frame->plane == nullptr) return -1;
  portiva::landmark::FrameReader reader;
  reader.Open(frame);
  uint8_t* out = Bytes(dst);
  for (int32_t y = 0; y < dst->height; ++y) {
    for (int32_t x = 0; x < dst->width; ++x) out[y * dst->width + x] = static_cast<uint8_t>(reader.Grey(x, y));
  }
  return 0;
}

void ClipImageROI(fot_image* dst, const fot_image* src, int32_t x0, int32_t y0) {
  if (dst == nullptr || dst->data == nullptr || src == nullptr || src->data == nullptr) {
    std::puts("Images are not correct when clipping...");
    return;
  }
  const uint8_t* in = Bytes(src);
  uint8_t* out = Bytes(dst);
  for (int32_t j = 0; j < dst->height; ++j) {
    for (int32_t i = 0; i < dst->width; ++i) {
      const int64_t sx = static_cast<int64_t>(x0) + i;
      const int64_t sy = static_cast<int64_t>(y0) + j;
      const bool inside = sx >= 0 && sy >= 0 && sx < src->width && sy < src->height;
      out[j * dst->width + i] = inside ? in[sy * src->width + sx] : 0;
    }
  }
}

void Filter1D(fot_image* dst, const fot_image* src, const int32_t* kernel, int32_t size, int32_t direction) {
  if (kernel == nullptr || size < 0 || !HasPixels(src) || dst == nullptr || dst->data == nullptr || dst->width < 1 ||
      dst->width != src->width || dst->height != src->height) {
    return;
  }
  // An even kernel has no centre and would read past the row; a zero sum has no scale.
  if (size % 2 == 0) return;
  int32_t sum = 0;
  for (int32_t k = 0; k < size; ++k) sum += kernel[k];
  if (sum == 0) return;
  const int32_t r = (size - 1) / 2;
  const int32_t w = src->width;
  const int32_t h = src->height;
  const uint8_t* in = Bytes(src);
  uint8_t* out = Bytes(dst);
  std::memset(out, 0, static_cast<size_t>(w) * static_cast<size_t>(h));
  const int32_t along = direction == 0 ? 1 : w;
  const int32_t x_end = direction == 0 ? w - r : w;
  const int32_t y_begin = direction == 0 ? 0 : r;
  const int32_t y_end = direction == 0 ? h : h - r;
  const int32_t x_begin = direction == 0 ? r : 0;
  for (int32_t y = y_begin; y < y_end; ++y) {
    for (int32_t x = x_begin; x < x_end; ++x) {
      const uint8_t* centre = in + y * w + x;
      int32_t acc = 0;
      for (int32_t k = 0; k < size; ++k) acc += kernel[k] * centre[(k - r) * along];
      out[y * w + x] = static_cast<uint8_t>(acc / sum);
    }
  }
}

void GaussBlur(fot_image* dst, const fot_image* src, const int32_t* kernel, int32_t size) {
  if (kernel == nullptr || size < 0) {
    std::puts(portiva::landmark::kBadKernel);
    return;
  }
  if (!HasPixels(src)) {
    std::puts(portiva::landmark::kBadSource);
    return;
  }
  if (dst == nullptr || dst->width < 1 || dst->width != src->width || dst->height != src->height) {
    std::puts(portiva::landmark::kBadDestination);
    return;
  }
  fot_image* temporary = CreateImage(nullptr, src->width, src->height, 0);
  if (temporary == nullptr) return;
  Filter1D(temporary, src, kernel, size, 0);
  Filter1D(dst, temporary, kernel, size, 1);
  ReleaseImage(nullptr, temporary);
}

int32_t smooth_img(fot_image* dst, fot_image* src, int32_t mode) {
  if (!HasPixels(dst) || !HasPixels(src)) return 7;
  if (mode == 3) {
    static const int32_t kTaps[3] = {1, 4, 1};
    Filter1D(dst, src, kTaps, 3, 0);
    Filter1D(src, dst, kTaps, 3, 1);
    return 0;
  }
  const int32_t w = src->width;
  const int32_t h = src->height;
  if (w < 3 || h < 3 || dst->width < w || dst->height < h || (mode != 1 && mode != 2)) return 0;
  const uint8_t* in = Bytes(src);
  uint8_t* out = Bytes(dst);
  for (int32_t y = 1; y <= h - 2; ++y) {
    for (int32_t x = 1; x <= w - 2; ++x) {
      uint8_t values[9];
      int32_t n = 0;
      uint32_t sum = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          values[n] = in[(y + dy) * w + x + dx];
          sum += values[n++];
        }
      }
      if (mode == 1) {
        out[y * dst->width + x] = static_cast<uint8_t>(sum / 9);
      } else {
        std::nth_element(values, values + 4, values + 9);
        out[y * dst->width + x] = values[4];
      }
    }
  }
  return 0;
}

int32_t flip_img(fot_image* image, int32_t mode) {
  if (image == nullptr || image->data == nullptr || image->width < 0 || image->height < 0) return 1;
  if (mode != 0) return 0;
  uint8_t* pixels = Bytes(image);
  for (int32_t y = 0; y < image->height; ++y) {
    uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * image->width;
    std::reverse(row, row + image->width);
  }
  return 0;
}

int32_t ResizeImageBili(fot_image* dst, const fot_image* src) {
  if (!portiva::landmark::ResizeArgumentsOk(dst, src)) return -1;
  if (dst->width == 0 || dst->height == 0) return 0;
  const auto* in = static_cast<const float*>(src->data);
  auto* out = static_cast<float*>(dst->data);
  const float rx = static_cast<float>(src->width) / static_cast<float>(dst->width);
  const float ry = static_cast<float>(src->height) / static_cast<float>(dst->height);
  for (int32_t y = 0; y < dst->height; ++y) {
    const float fy = static_cast<float>(y) * ry;
    const int32_t y0 = std::min(SaturateCast<int32_t>(std::floor(fy)), src->height - 1);
    const int32_t y1 = y0 < src->height - 1 ? y0 + 1 : y0;
    const float ty = fy - static_cast<float>(y0);
    for (int32_t x = 0; x < dst->width; ++x) {
      const float fx = static_cast<float>(x) * rx;
      const int32_t x0 = std::min(SaturateCast<int32_t>(std::floor(fx)), src->width - 1);
      const int32_t x1 = x0 < src->width - 1 ? x0 + 1 : x0;
      const float tx = fx - static_cast<float>(x0);
      const auto at = [&](int32_t cx, int32_t cy) { return in[cy * src->width + cx]; };
      out[y * dst->width + x] =
          tx * (ty * at(x1, y1) + (1 - ty) * at(x1, y0)) + (1 - tx) * (ty * at(x0, y1) + (1 - ty) * at(x0, y0));
    }
  }
  return 0;
}

int32_t ResizeImage(fot_image* dst, const fot_image* src) {
  if (!portiva::landmark::ResizeArgumentsOk(dst, src)) return -1;
  if (dst->width == 0 || dst->height == 0) return 0;
  const auto* in = static_cast<const int32_t*>(src->data);
  auto* out = static_cast<int32_t*>(dst->data);
  const float rx = static_cast<float>(src->width) / static_cast<float>(dst->width);
  const float ry = static_cast<float>(src->height) / static_cast<float>(dst->height);
  for (int32_t y = 0; y < dst->height; ++y) {
    const int32_t sy = std::min(SaturateCast<int32_t>(std::floor(static_cast<float>(y) * ry)), src->height - 1);
    for (int32_t x = 0; x < dst->width; ++x) {
      const int32_t sx = std::min(SaturateCast<int32_t>(std::floor(static_cast<float>(x) * rx)), src->width - 1);
      out[y * dst->width + x] = in[sy * src->width + sx];
    }
  }
  return 0;
}

int32_t ResizeImageChar(fot_image* dst, const fot_image* src) {
  if (!portiva::landmark::ResizeArgumentsOk(dst, src)) return -1;
  if (dst->width == 0 || dst->height == 0) return 0;
  const uint8_t* in = Bytes(src);
  uint8_t* out = Bytes(dst);
  const float rx = static_cast<float>(src->width) / static_cast<float>(dst->width);
  const float ry = static_cast<float>(src->height) / static_cast<float>(dst->height);
  for (int32_t y = 0; y < dst->height; ++y) {
    const int32_t sy = std::min(SaturateCast<int32_t>(std::floor(static_cast<float>(y) * ry + 0.5f)), src->height - 1);
    for (int32_t x = 0; x < dst->width; ++x) {
      const int32_t sx = std::min(SaturateCast<int32_t>(std::floor(static_cast<float>(x) * rx + 0.5f)), src->width - 1);
      out[y * dst->width + x] = in[sy * src->width + sx];
    }
  }
  return 0;
}

}  // extern "C"
