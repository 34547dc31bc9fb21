// Square-window filters on one plane: running column sums over a copy padded by the repeated edge, so source and
// destination may be one buffer; the guided filters on top of them. The 8-bit mean multiplies by a truncated Q20
// reciprocal after its first row, so those rows can be 1 low; that is the filter's known arithmetic.
#include <algorithm>
#include <cstring>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"

using namespace portiva::retouch;

namespace {

// Computes box means in time that does not grow with the radius per sample, and builds
// edge-preserving guided filters from them. Each box filter pads a copy of its plane, then
// WindowSums slides a window over it and passes every sum to a callback that divides and stores.
// GuidedCoefficients runs these filters in place, first on the moments of guide and input and then
// on the coefficients it derives. The two guided entry points apply the result per pixel through
// Linear, the fast one with coefficients from a reduced grid.
constexpr int32_t kReciprocalShift = 20;
constexpr uint32_t kGray = MR31_FMT_GRAY;

// Copies a w x h plane into a buffer with r repeated samples on every side.
template <class T>
void PadPlane(const T* src, int32_t pitch, int32_t w, int32_t h, int32_t r, T* padded, int32_t padded_pitch) {
  // Clamping the row index repeats the first and last rows, corners included, so w and h must be
  // at least 1. With r 2, a row 5 7 9 becomes 5 5 5 7 9 9 9. Pitches count elements of T.
  for (int32_t y = -r; y < h + r; ++y) {
    const T* row = src + static_cast<intptr_t>(std::clamp(y, 0, h - 1)) * pitch;
    T* out = padded + static_cast<intptr_t>(y + r) * padded_pitch;
    for (int32_t x = 0; x < r; ++x) out[x] = row[0];
    std::memcpy(out + r, row, sizeof(T) * static_cast<size_t>(w));
    for (int32_t x = 0; x < r; ++x) out[r + w + x] = row[w - 1];
  }
}

// The running window sums of a padded plane, row by row: Emit(y, x, sum) for every output sample.
template <class T, class Emit>
void WindowSums(const T* padded, int32_t padded_pitch, int32_t w, int32_t h, int32_t r, int32_t* columns, Emit emit) {
  // Output row y covers padded rows y to y + 2r, which are centred on source row y. columns is
  // scratch space of w + 2r entries supplied by the caller.
  const int32_t n = 2 * r + 1;
  const int32_t padded_width = w + 2 * r;
  for (int32_t x = 0; x < padded_width; ++x) {
    int32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += static_cast<int32_t>(padded[static_cast<intptr_t>(k) * padded_pitch + x]);
    columns[x] = sum;
  }
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0) {
      // Moving down one row adds the row that enters and drops the one that leaves, so columns
      // must hold the sums for row y - 1 at this point. Rows cannot be skipped or reordered.
      const T* enter = padded + static_cast<intptr_t>(y + n - 1) * padded_pitch;
      const T* leave = padded + static_cast<intptr_t>(y - 1) * padded_pitch;
      for (int32_t x = 0; x < padded_width; ++x) {
        columns[x] += static_cast<int32_t>(enter[x]) - static_cast<int32_t>(leave[x]);
      }
    }
    int32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += columns[k];
    for (int32_t x = 0; x < w; ++x) {
      // The same step sideways: for r 1, moving to x = 1 adds column 3 and drops column 0.
      if (x > 0) sum += columns[x + n - 1] - columns[x - 1];
      emit(y, x, sum);
    }
  }
}

struct GrayPlane {
  uint8_t* data;
  int32_t pitch;
};

// The plane pointer wins when it is set; otherwise data and pitch both come from the buffer view.
// The data may still be null, so the caller has to check it.
GrayPlane PlaneOf(const MR31Img& image) {
  if (image.u.planes.apu8Plane[0] != nullptr) return {image.u.planes.apu8Plane[0], image.u.planes.ai32Pitch[0]};
  return {image.u.buffer.pu8Data, image.u.buffer.i32Pitch};
}

// The box means of the linear coefficients a (Q8) and b of the guided filter, dense w x h planes.
struct Coefficients {
  portiva::Pooled<int32_t[]> a;
  portiva::Pooled<int32_t[]> b;
};

// Fills out->a and out->b with dense w x h planes that are usable only when kOk is returned. eps
// must be above 0, which both callers check.
int32_t GuidedCoefficients(hMemMgr pool, const uint8_t* guide, int32_t guide_pitch, const uint8_t* input,
                           int32_t input_pitch, int32_t w, int32_t h, int32_t r, float eps, Coefficients* out) {
  const auto n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const int32_t pitch = static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(w)));
  auto ii = portiva::Pooled<int32_t[]>::MakeForOverwrite(pool, n);
  auto ip = portiva::Pooled<int32_t[]>::MakeForOverwrite(pool, n);
  auto mean_i = portiva::Pooled<uint8_t[]>::MakeForOverwrite(pool, static_cast<size_t>(pitch) * h);
  auto mean_p = portiva::Pooled<uint8_t[]>::MakeForOverwrite(pool, static_cast<size_t>(pitch) * h);
  out->a = portiva::Pooled<int32_t[]>::MakeForOverwrite(pool, n);
  out->b = portiva::Pooled<int32_t[]>::MakeForOverwrite(pool, n);
  if (!ii || !ip || !mean_i || !mean_p || !out->a || !out->b) return kOutOfMemory;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* gi = guide + static_cast<intptr_t>(y) * guide_pitch;
    const uint8_t* pi = input + static_cast<intptr_t>(y) * input_pitch;
    uint8_t* mi = mean_i.get() + static_cast<intptr_t>(y) * pitch;
    uint8_t* mp = mean_p.get() + static_cast<intptr_t>(y) * pitch;
    for (int32_t x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      ii[k] = gi[x] * gi[x];
      ip[k] = gi[x] * pi[x];
      // The means are filtered in place, so guide and input are copied first and the caller's
      // planes stay unchanged.
      mi[x] = gi[x];
      mp[x] = pi[x];
    }
  }
  int32_t code = MR31MeanFilter_8u(pool, mean_i.get(), pitch, w, h, mean_i.get(), r);
  if (code == kOk) code = MR31MeanFilter_8u(pool, mean_p.get(), pitch, w, h, mean_p.get(), r);
  if (code == kOk) code = MR31BoxFilter_32s(pool, ii.get(), w, h, ii.get(), r);
  if (code == kOk) code = MR31BoxFilter_32s(pool, ip.get(), w, h, ip.get(), r);
  if (code != kOk) return code;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* mi = mean_i.get() + static_cast<intptr_t>(y) * pitch;
    const uint8_t* mp = mean_p.get() + static_cast<intptr_t>(y) * pitch;
    for (int32_t x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      // Truncated means never exceed the true ones, so mi * mi cannot exceed ii and the variance
      // is at least 0. They do affect its size: a flat guide of 200 with r 1 has mi 199 below the
      // first row, which gives 40000 - 39601 = 399.
      const int32_t variance = ii[k] - mi[x] * mi[x];
      const int32_t covariance = (ip[k] - mi[x] * mp[x]) * 256;
      // eps keeps the divisor above 0 on flat windows and decides how much contrast counts as
      // detail. With guide equal to input, variance 300 and eps 100, a is 76800 / 400 = 192, or
      // 0.75 in Q8.
      const auto a =
          portiva::core::SaturateCast<int32_t>(static_cast<float>(covariance) / (static_cast<float>(variance) + eps));
      out->a[k] = a;
      // Makes the line pass through the pair of means: a = 192 with both means at 100 gives b =
      // 100 - 75 = 25. b can be negative when a is large.
      out->b[k] = mp[x] - ((a * mi[x]) >> 8);
    }
  }
  // Each pixel lies in many windows, so the lines of its neighbours are averaged before use.
  // Without this step the coefficients would jump from pixel to pixel.
  code = MR31BoxFilter_32s(pool, out->a.get(), w, h, out->a.get(), r);
  if (code == kOk) code = MR31BoxFilter_32s(pool, out->b.get(), w, h, out->b.get(), r);
  return code;
}

// With a = 192 and b = 25, a guide value of 120 gives 25 + 90 = 115: 20 above the mean of 100
// becomes 15 above. The line can leave the byte range, hence the clamp.
uint8_t Linear(int32_t a, int32_t b, uint8_t guide) {
  return static_cast<uint8_t>(std::clamp(b + ((a * guide) >> 8), 0, 255));
}

}  // namespace

extern "C" {

// lPitch serves source and destination alike, and bytes beyond lWidth are not written. Radius 0
// copies the plane.
PORTIVA_API int32_t MR31MeanFilter_8u(hMemMgr hMem, const uint8_t* pSrc, int32_t lPitch, int32_t lWidth,
                                      int32_t lHeight, uint8_t* pDst, int32_t lRadius) {
  if (pSrc == nullptr || pDst == nullptr || lWidth < 1 || lHeight < 1 || lRadius < 0) return kNullArgument;
  const int32_t r = lRadius;
  const int32_t padded_pitch = static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(lWidth + 2 * r)));
  auto padded = portiva::Pooled<uint8_t[]>::MakeForOverwrite(
      hMem, static_cast<size_t>(padded_pitch) * static_cast<size_t>(lHeight + 2 * r));
  auto columns =
      portiva::Pooled<int32_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(lWidth) + 2 * static_cast<size_t>(r));
  if (!padded || !columns) return kOutOfMemory;
  PadPlane(pSrc, lPitch, lWidth, lHeight, r, padded.get(), padded_pitch);
  const int32_t area = (2 * r + 1) * (2 * r + 1);
  // For r 1 this is 1048576 / 9 = 116508. The product with a sum stays within 255 << 20, which
  // fits in 32 bits.
  const int32_t reciprocal = (1 << kReciprocalShift) / area;
  WindowSums(padded.get(), padded_pitch, lWidth, lHeight, r, columns.get(), [&](int32_t y, int32_t x, int32_t sum) {
    // A 3 x 3 window of 200s sums to 1800: row 0 gives 200, and later rows give (1800 * 116508) >>
    // 20 = 199. The guided filters build on these values, so a change here changes their output
    // too.
    const int32_t mean = y == 0 ? sum / area : (sum * reciprocal) >> kReciprocalShift;
    pDst[static_cast<intptr_t>(y) * lPitch + x] = static_cast<uint8_t>(mean);
  });
  return kOk;
}

// Planes are dense, with the width as pitch. Every row uses integer division, which truncates
// toward 0 for negative coefficients as well.
PORTIVA_API int32_t MR31BoxFilter_32s(hMemMgr hMem, const int32_t* pSrc, int32_t lWidth, int32_t lHeight, int32_t* pDst,
                                      int32_t lRadius) {
  if (pSrc == nullptr || pDst == nullptr || lWidth < 1 || lHeight < 1 || lRadius < 0) return kNullArgument;
  const int32_t r = lRadius;
  const int32_t padded_pitch = lWidth + 2 * r;
  auto padded = portiva::Pooled<int32_t[]>::MakeForOverwrite(
      hMem, static_cast<size_t>(padded_pitch) * static_cast<size_t>(lHeight + 2 * r));
  auto columns = portiva::Pooled<int32_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(padded_pitch));
  if (!padded || !columns) return kOutOfMemory;
  PadPlane(pSrc, lWidth, lWidth, lHeight, r, padded.get(), padded_pitch);
  const int32_t area = (2 * r + 1) * (2 * r + 1);
  WindowSums(padded.get(), padded_pitch, lWidth, lHeight, r, columns.get(),
             [&](int32_t y, int32_t x, int32_t sum) { pDst[static_cast<intptr_t>(y) * lWidth + x] = sum / area; });
  return kOk;
}

// All three planes share lPitch. The output may be the guide or the input, because the
// coefficients are finished before the first write and each guide pixel is read before its own
// output is stored.
PORTIVA_API int32_t MR31GuidFilter_1C(hMemMgr hMem, const uint8_t* pGuide, const uint8_t* pInput, uint8_t* pOutput,
                                      int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lRadius, float fEps) {
  // Written as a negated comparison so that a NaN is rejected along with 0 and negative values.
  if (!(fEps > 0.0f)) return kNullArgument;
  if (pGuide == nullptr || pInput == nullptr || pOutput == nullptr || lWidth < 1 || lHeight < 1 || lRadius < 0) {
    return kNullArgument;
  }
  Coefficients c;
  const int32_t code = GuidedCoefficients(hMem, pGuide, lPitch, pInput, lPitch, lWidth, lHeight, lRadius, fEps, &c);
  if (code != kOk) return code;
  for (int32_t y = 0; y < lHeight; ++y) {
    const uint8_t* guide = pGuide + static_cast<intptr_t>(y) * lPitch;
    uint8_t* out = pOutput + static_cast<intptr_t>(y) * lPitch;
    for (int32_t x = 0; x < lWidth; ++x) {
      const size_t k = static_cast<size_t>(y) * static_cast<size_t>(lWidth) + static_cast<size_t>(x);
      out[x] = Linear(c.a[k], c.b[k], guide[x]);
    }
  }
  return kOk;
}

PORTIVA_API int32_t MR31FastGuidedFilter_1C(hMemMgr hMem, const MR31Img* pGuide, const MR31Img* pInput,
                                            MR31Img* pOutput, int32_t lRadius, float fEps, int32_t lScale) {
  if (pGuide == nullptr || pInput == nullptr || pOutput == nullptr) return kNullArgument;
  if (pGuide->u32Format != kGray || pInput->u32Format != kGray || pOutput->u32Format != kGray) return kUnknownFormat;
  const int32_t w = pGuide->i32Width;
  const int32_t h = pGuide->i32Height;
  if (pInput->i32Width != w || pInput->i32Height != h || pOutput->i32Width != w || pOutput->i32Height != h) {
    return kSizeMismatch;
  }
  // Limiting lScale to w and h also rejects empty images and keeps rw and rh at 1 or more, so the
  // divisions below are defined.
  if (lScale < 1 || lScale > w || lScale > h || !(fEps > 0.0f) || lRadius < 0) return kNullArgument;
  const GrayPlane guide = PlaneOf(*pGuide);
  const GrayPlane input = PlaneOf(*pInput);
  const GrayPlane output = PlaneOf(*pOutput);
  if (guide.data == nullptr || input.data == nullptr || output.data == nullptr) return kNullArgument;
  const int32_t rw = w / lScale;
  const int32_t rh = h / lScale;
  // The step is recomputed from the reduced size and can exceed lScale: w 10 with lScale 4 gives
  // rw 2 and sx 5, so columns 0 and 5 are sampled.
  const int32_t sx = w / rw;
  const int32_t sy = h / rh;
  const int32_t pitch = static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(rw)));
  auto small_guide = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(pitch) * rh);
  auto small_input = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(pitch) * rh);
  if (!small_guide || !small_input) return kOutOfMemory;
  for (int32_t y = 0; y < rh; ++y) {
    for (int32_t x = 0; x < rw; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x);
      small_guide[at] = guide.data[static_cast<intptr_t>(y) * sy * guide.pitch + x * sx];
      small_input[at] = input.data[static_cast<intptr_t>(y) * sy * input.pitch + x * sx];
    }
  }
  Coefficients c;
  // The radius shrinks with the grid. A radius below lScale becomes 0, where a is 0 and b is the
  // sampled input, so the guide no longer has any influence.
  const int32_t code =
      GuidedCoefficients(hMem, small_guide.get(), pitch, small_input.get(), pitch, rw, rh, lRadius / lScale, fEps, &c);
  if (code != kOk) return code;
  // Q8 factors from full to reduced coordinates. Rounding down keeps the index below rh and rw: w
  // 10 and rw 2 give fx 51, and column 9 maps to 459 >> 8 = 1.
  const int32_t fy = (rh * 256) / h;
  const int32_t fx = (rw * 256) / w;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* g = guide.data + static_cast<intptr_t>(y) * guide.pitch;
    uint8_t* out = output.data + static_cast<intptr_t>(y) * output.pitch;
    const size_t row = static_cast<size_t>((y * fy) >> 8) * static_cast<size_t>(rw);
    for (int32_t x = 0; x < w; ++x) {
      // The nearest cell is taken without interpolation, so neighbouring pixels share a and b;
      // fine detail comes from the full-size guide value g[x].
      const size_t k = row + static_cast<size_t>((x * fx) >> 8);
      out[x] = Linear(c.a[k], c.b[k], g[x]);
    }
  }
  return kOk;
}

}  // extern "C"
