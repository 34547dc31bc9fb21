// The integer products of the linear regression stages, and the small exported helpers on integer work images.
#include <cstddef>

#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

// Products of i16 coefficients and i32 descriptors summed in 32 bits, wrapping as the vector lanes do.
uint32_t Dot(const int16_t* a, const int32_t* x, int32_t k) {
  // A negative coefficient is sign-extended before it turns unsigned, so the product is right
  // modulo 2^32: -1 times 5 becomes 2^32 - 5, which the callers' cast to int32_t reads as -5.
  uint32_t sum = 0;
  for (int32_t j = 0; j < k; ++j) sum += static_cast<uint32_t>(a[j]) * static_cast<uint32_t>(x[j]);
  return sum;
}

bool IntImage(const fot_image* image) { return image != nullptr && image->data != nullptr; }

// Both ranges are half-open and the caller must have checked them against the image. Values equal
// to the limit stay, and so do negative ones.
void ClearAbove(fot_image* image, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t limit) {
  auto* pixels = static_cast<int32_t*>(image->data);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      int32_t& v = pixels[static_cast<ptrdiff_t>(y) * image->width + x];
      if (v > limit) v = 0;
    }
  }
}

}  // namespace
}  // namespace portiva::landmark

extern "C" {

// k is both the length of x and the row stride of a. x is read again for each row, so y must not
// overlap it.
int32_t Gemm_NEON(const int16_t* a, const int32_t* x, int32_t* y, int32_t rows, int32_t k, int32_t /*columns*/) {
  if (a == nullptr || x == nullptr || y == nullptr) return 1;
  for (int32_t r = 0; r < rows; ++r) {
    y[r] = static_cast<int32_t>(portiva::landmark::Dot(a + static_cast<ptrdiff_t>(r) * k, x, k));
  }
  return 0;
}

// b is row-major with n columns, so its column j is read n elements apart; with n = 1 this gives
// the sums of Gemm_NEON.
void Gemm(const int16_t* a, const int32_t* b, int32_t* c, int32_t m, int32_t k, int32_t n) {
  if (a == nullptr || b == nullptr || c == nullptr) return;
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      uint32_t sum = 0;
      for (int32_t t = 0; t < k; ++t) {
        sum += static_cast<uint32_t>(a[static_cast<ptrdiff_t>(i) * k + t]) *
               static_cast<uint32_t>(b[static_cast<ptrdiff_t>(t) * n + j]);
      }
      c[static_cast<ptrdiff_t>(i) * n + j] = static_cast<int32_t>(sum);
    }
  }
}

// Each count takes two consecutive rows, so out receives 2 * count values.
int32_t cal_offsets(const int16_t* rows, const int32_t* features, int32_t* out, int32_t count, int32_t row_length) {
  return Gemm_NEON(rows, features, out, 2 * count, row_length, 1);
}

int32_t locate_bin(int32_t v, const int32_t* edges, int32_t n) {
  if (edges == nullptr || n <= 0) return -2;
  if (n == 1) return 0;
  // Edges are compared with twice v, in 64 bits so that doubling cannot overflow: with edges {10,
  // 20, 30}, v = 7 gives 14 and bin 0.
  const int64_t twice = 2 * int64_t{v};
  if (twice < edges[0]) return -1;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (edges[i] <= twice && twice < edges[i + 1]) return i;
  }
  // With ascending edges, only values at or past the last edge get here.
  return n - 1;
}

int32_t smooth_grad_y(fot_image* image, int32_t y0) {
  if (!portiva::landmark::IntImage(image) || y0 < 0 || y0 > image->height - 1) return 1;
  portiva::landmark::ClearAbove(image, 0, image->width, y0, image->height, 10);
  return 0;
}

int32_t smooth_grad_x(fot_image* image, int32_t x0, int32_t x1) {
  // x1 is exclusive but must itself be a valid column; x1 <= x0 clears nothing and still returns
  // 0.
  if (!portiva::landmark::IntImage(image) || x0 < 0 || x0 > image->width - 1 || x1 < 0 || x1 > image->width - 1) {
    return 1;
  }
  portiva::landmark::ClearAbove(image, x0, x1, 0, image->height, 25);
  return 0;
}

int32_t smooth_grad_xy(fot_image* image, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (!portiva::landmark::IntImage(image) || x0 < 0 || x0 > image->width - 1 || x1 < 0 || x1 > image->width - 1 ||
      y0 < 0 || y0 > image->height - 1 || y1 < 0 || y1 > image->height - 1) {
    return 1;
  }
  portiva::landmark::ClearAbove(image, x0, x1, y0, y1, 25);
  return 0;
}

}  // extern "C"
