// Gradient orientation bins and magnitudes from two compiled-in tables, and the sums of one template alignment step.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/embedded_table.h"
#include "portiva/image_kernels.h"
#include "portiva/memory.h"

PORTIVA_EMBEDDED_TABLE(portiva_gradient_angle_q20);
PORTIVA_EMBEDDED_TABLE(portiva_gradient_magnitude_q20);

namespace portiva::platform {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kNull = -1;
constexpr int32_t kRefused = -2;

// Pi times 2^20, rounded; angles and bin positions here carry 20 fraction bits.
constexpr int64_t kPiQ20 = 3294199;
constexpr int64_t kHalfBinQ20 = 524288;
constexpr int64_t kOneQ20 = 1 << 20;
// One angle for each pair of absolute differences 0..255, 256 x 256.
constexpr size_t kAngleEntries = 65536;
// Magnitude does not depend on the order of the two differences, so the table keeps pairs with a
// >= b: 256 * 257 / 2.
constexpr size_t kMagnitudeEntries = 32896;

uint32_t EntryOf(const uint8_t* table, size_t index) {
  uint32_t value;
  // The table is plain bytes with no promised alignment, so the entry is copied out instead of
  // read through a uint32_t pointer.
  std::memcpy(&value, table + 4 * index, sizeof value);  // little-endian on every target we build for
  return value;
}

struct Gradient {
  int32_t dx;
  int32_t dy;
  // Squared length, enough for comparing gradients. With both differences within 255 it is at most
  // 130050, far from overflow.
  int32_t Energy() const { return dx * dx + dy * dy; }
};

// Turns gradients into two bins and two Q10 shares; one per call, since the bin scale depends on nBins.
class Binner {
 public:
  // The scale turns a Q20 angle into a Q20 bin position; 9 bins give 3003949.
  explicit Binner(int32_t bins)
      // The integer part of (nBins / pi * 2^20 + 0.5), in double precision.
      : bins_(bins), scale_(static_cast<int64_t>(std::floor(bins / 3.14159265358979323846 * 1048576.0 + 0.5))) {
    const core::Bytes angles = PORTIVA_TABLE_BYTES(portiva_gradient_angle_q20);
    const core::Bytes magnitudes = PORTIVA_TABLE_BYTES(portiva_gradient_magnitude_q20);
    // A table shorter than the index range leaves its pointer null. The callers test ready()
    // before they write any output, because Store reads through both pointers unchecked.
    angles_ = angles.size >= 4 * kAngleEntries ? angles.data : nullptr;
    magnitudes_ = magnitudes.size >= 4 * kMagnitudeEntries ? magnitudes.data : nullptr;
  }
  bool ready() const { return angles_ != nullptr && magnitudes_ != nullptr; }

  // Splits one gradient between the two bins whose centres lie on either side of its angle, in
  // proportion to nearness. Needs ready() and differences within -255..255, since they index the
  // tables directly.
  void Store(Gradient g, uint32_t* mag, uint8_t* bin) const {
    const int32_t ax = g.dx < 0 ? -g.dx : g.dx;
    const int32_t ay = g.dy < 0 ? -g.dy : g.dy;
    const int64_t t = EntryOf(angles_, static_cast<size_t>(ax) + 256 * static_cast<size_t>(ay));
    // Orientation modulo pi: the first and third quadrants keep the table angle, the others mirror it.
    const int64_t theta = (g.dx < 0) == (g.dy < 0) ? t : kPiQ20 - t;
    // Bin centres sit half a bin above the bin's lower edge, so half a bin is taken off to measure
    // from centres. Angles below the first centre become negative here and wrap to the last bin
    // below.
    const int64_t position = ((theta * scale_) >> 20) - kHalfBinQ20;
    // The shift rounds down where a division would round toward zero, which keeps the fraction in
    // 0..2^20 - 1 for negative positions too. With 9 bins and theta 0, position is -524288, lower
    // is -1 and fraction is 524288, so bins 8 and 0 get half each.
    int64_t lower = position >> 20;
    const int64_t fraction = position - lower * kOneQ20;
    if (lower < 0) lower += bins_;
    if (lower >= bins_) lower -= bins_;
    // Orientation is circular, so the last bin's neighbour is bin 0. With a single bin both
    // entries name bin 0.
    const int64_t upper = lower + 1 == bins_ ? 0 : lower + 1;
    const int32_t a = ax > ay ? ax : ay;
    const int32_t b = ax > ay ? ay : ax;
    // Row a of the triangle starts at a(a + 1) / 2: differences 3 and 4 read entry 3 + 10 = 13,
    // and 255 with 255 reads 32895, the last one.
    const int64_t magnitude = EntryOf(magnitudes_, static_cast<size_t>(b) + static_cast<size_t>(a) * (a + 1) / 2);
    // Q20 times Q20 is Q40, and dropping 30 bits leaves Q10: magnitude 5.0 at fraction one half
    // stores 2560, which is 2.5. Both shares are cut down, so their sum can be one below the full
    // Q10 value.
    mag[0] = static_cast<uint32_t>((magnitude * (kOneQ20 - fraction)) >> 30);
    mag[1] = static_cast<uint32_t>((magnitude * fraction) >> 30);
    bin[0] = static_cast<uint8_t>(lower);
    bin[1] = static_cast<uint8_t>(upper);
  }

 private:
  int32_t bins_;
  int64_t scale_;
  const uint8_t* angles_ = nullptr;
  const uint8_t* magnitudes_ = nullptr;
};

struct GradientOutputs {
  uint8_t* mag;  // bytes, since the pitch counts bytes
  ptrdiff_t mag_pitch;
  uint8_t* bins;
  ptrdiff_t bin_pitch;
  int32_t width;
  int32_t height;

  // CheckOutputs has made the pitch a multiple of four, so every row is aligned for uint32_t as
  // long as the first one is.
  uint32_t* MagRow(int32_t y) const { return static_cast<uint32_t*>(static_cast<void*>(mag + y * mag_pitch)); }
  uint8_t* BinRow(int32_t y) const { return bins + y * bin_pitch; }
};

// One source plane: the gradient at (x, y), with the horizontal sign of the caller.
struct PlaneGradients {
  const uint8_t* data;
  ptrdiff_t pitch;
  int32_t sign;  // +1: I(x + 1) - I(x - 1)

  Gradient At(int32_t x, int32_t y) const {
    const uint8_t* row = data + y * pitch;
    // Reads the four direct neighbours, so (x, y) must be an inner pixel. The sign touches dx
    // alone: flipping it mirrors the orientation and leaves the magnitude as it was.
    return {sign * (row[x + 1] - row[x - 1]), row[x + pitch] - row[x - pitch]};
  }
};

// Zeros on the border; every inner pixel from `gradient(x, y)`.
template <class GradientOf>
void BinImage(const GradientOutputs& out, const Binner& binner, GradientOf gradient) {
  // Each pixel has two entries side by side, two u32 shares and two bin bytes.
  const size_t mag_row_bytes = 8 * static_cast<size_t>(out.width);
  const size_t bin_row_bytes = 2 * static_cast<size_t>(out.width);
  MMemSet(out.MagRow(0), 0, static_cast<uint32_t>(mag_row_bytes));
  MMemSet(out.BinRow(0), 0, static_cast<uint32_t>(bin_row_bytes));
  // With height 1 this is the first row again, and the loop below does not run.
  MMemSet(out.MagRow(out.height - 1), 0, static_cast<uint32_t>(mag_row_bytes));
  MMemSet(out.BinRow(out.height - 1), 0, static_cast<uint32_t>(bin_row_bytes));
  for (int32_t y = 1; y + 1 < out.height; ++y) {
    uint32_t* mag = out.MagRow(y);
    uint8_t* bins = out.BinRow(y);
    const int32_t last = out.width - 1;
    // The first and last pixel lack a horizontal neighbour. With width 1 both are the same pixel
    // and the inner loop is empty. Bytes between the row's end and the pitch are left alone.
    mag[0] = mag[1] = mag[2 * last] = mag[2 * last + 1] = 0;
    bins[0] = bins[1] = bins[2 * last] = bins[2 * last + 1] = 0;
    for (int32_t x = 1; x < last; ++x) binner.Store(gradient(x, y), mag + 2 * x, bins + 2 * x);
  }
}

int32_t CheckOutputs(uint32_t* mag, int32_t mag_pitch, uint8_t* bins, int32_t bin_pitch, int32_t width, int32_t height,
                     int32_t n_bins, GradientOutputs* out) {
  if (mag == nullptr || bins == nullptr) return kNull;
  // Bin numbers are stored as bytes, and with at most 255 bins the highest is 254. A count below 1
  // would leave the wrap-around in Store with no bin to go to.
  if (n_bins < 1 || n_bins > 255) return kRefused;
  *out = {static_cast<uint8_t*>(static_cast<void*>(mag)), mag_pitch & ~3, bins, bin_pitch, width, height};
  return kOk;
}

int32_t GrayGradients(const uint8_t* src, int32_t src_pitch, uint32_t* mag, int32_t mag_pitch, uint8_t* bins,
                      int32_t bin_pitch, int32_t width, int32_t height, int32_t n_bins, int32_t sign) {
  if (src == nullptr) return kNull;
  GradientOutputs out{};
  const int32_t checked = CheckOutputs(mag, mag_pitch, bins, bin_pitch, width, height, n_bins, &out);
  // An image without pixels still has its pointers and bin count checked, then returns kOk with
  // nothing written. This must come before BinImage, which clears row 0 and row height - 1
  // unconditionally.
  if (checked != kOk || width < 1 || height < 1) return checked;
  const Binner binner(n_bins);
  if (!binner.ready()) return kRefused;
  const PlaneGradients plane{src, src_pitch, sign};
  // The lambda is handed inner pixels alone, which is what PlaneGradients::At requires.
  BinImage(out, binner, [&](int32_t x, int32_t y) { return plane.At(x, y); });
  return kOk;
}

// Like GrayGradients, but each pixel takes the strongest of its luma, U and V gradients. The
// chroma planes are half as wide and equally high, so a row y is shared and a column x becomes x /
// 2.
int32_t I422hGradients(const uint8_t* const* planes, const int32_t* pitches, uint32_t* mag, int32_t mag_pitch,
                       uint8_t* bins, int32_t bin_pitch, int32_t width, int32_t height, int32_t n_bins, int32_t sign) {
  if (planes == nullptr || pitches == nullptr || !planes[0] || !planes[1] || !planes[2]) return kNull;
  GradientOutputs out{};
  const int32_t checked = CheckOutputs(mag, mag_pitch, bins, bin_pitch, width, height, n_bins, &out);
  if (checked != kOk || width < 1 || height < 1) return checked;
  const Binner binner(n_bins);
  if (!binner.ready()) return kRefused;
  const PlaneGradients luma{planes[0], pitches[0], sign};
  const PlaneGradients u{planes[1], pitches[1], sign};
  const PlaneGradients v{planes[2], pitches[2], sign};
  // Column j reads j - 1 and j + 1, so the last usable one is width / 2 - 2. At width 8 the chroma
  // columns are 0..3 and j may be 1 or 2: pixels 2..5 consult chroma, the others use luma alone.
  const int32_t last_column = width / 2 - 2;
  BinImage(out, binner, [&](int32_t x, int32_t y) {
    const Gradient own = luma.At(x, y);
    const int32_t j = x / 2;
    if (j < 1 || j > last_column) return own;
    const Gradient gu = u.At(j, y);
    const Gradient gv = v.At(j, y);
    // One gradient is taken whole, never a mix of dx and dy from different planes. On equal energy
    // V wins over U here, and luma wins over chroma below.
    const Gradient chroma = gu.Energy() > gv.Energy() ? gu : gv;
    return own.Energy() < chroma.Energy() ? chroma : own;
  });
  return kOk;
}

// bx and by add up gradient times error; gxx, gxy and gyy are the gradient products, the three
// distinct entries of a symmetric 2 x 2 matrix.
struct AlignmentSums {
  uint32_t bx = 0, by = 0, gxx = 0, gxy = 0, gyy = 0;
};

// The sums wrap as u32, as callers have always read them.
AlignmentSums SumAlignment(const uint8_t* templ, const uint8_t* image, ptrdiff_t pitch, int32_t width, int32_t height,
                           const int32_t* grad, ptrdiff_t grad_pitch, int32_t wx, int32_t wy) {
  AlignmentSums sums;
  for (int32_t y = 0; y < height; ++y) {
    // Template and image share one pitch in bytes, whereas grad_pitch counts int32 elements and
    // each pixel has a dx, dy pair.
    const uint8_t* t = templ + y * pitch;
    const uint8_t* upper = image + y * pitch;
    // The blend reads one row below and one column right of the window, so the image needs height
    // + 1 rows and width + 1 columns readable.
    const uint8_t* lower = upper + pitch;
    const int32_t* g = grad + y * grad_pitch;
    // In 64 bits, so weights outside 0..256 cannot overflow; for real weights the values fit 17 bits.
    auto column = [&](int32_t x) { return (int64_t{lower[x]} << 8) + int64_t{wy} * (upper[x] - lower[x]); };
    for (int32_t x = 0; x < width; ++x) {
      const int64_t left = column(x);
      const int64_t right = column(x + 1);
      // wx weighs the left column and wy the upper row, in 256ths, and values are Q8. With wy =
      // 64, upper 100 and lower 20 give 10240, which is 40. With wx = 64, left 10240 and right
      // 20480 give 17920, which is 70.
      const int64_t value = right + ((int64_t{wx} * (left - right)) >> 8);
      const auto error = static_cast<uint32_t>((int64_t{t[x]} << 8) - value);
      const auto gx = static_cast<uint32_t>(g[2 * x]);
      const auto gy = static_cast<uint32_t>(g[2 * x + 1]);
      // Negative factors are held modulo 2^32, and the products stay right under that rule: 3
      // times -2 adds 2^32 - 6, which reads back as -6 once cast to int32_t. Signed arithmetic
      // would be undefined on overflow.
      sums.bx += gx * error;
      sums.by += gy * error;
      sums.gxx += gx * gx;
      sums.gxy += gx * gy;
      sums.gyy += gy * gy;
    }
  }
  return sums;
}

}  // namespace
}  // namespace portiva::platform

namespace pf = portiva::platform;

extern "C" {

int32_t mcvCalcGradientMagAngleFix_Gray(const uint8_t* src, int32_t srcPitch, uint32_t* mag, int32_t magPitch,
                                        uint8_t* bins, int32_t binPitch, int32_t width, int32_t height, int32_t nBins,
                                        int32_t direction) {
  // Any direction below 1, zero and negatives included, selects the mirrored sign.
  return pf::GrayGradients(src, srcPitch, mag, magPitch, bins, binPitch, width, height, nBins, direction >= 1 ? 1 : -1);
}

int32_t mcvCalcGradientMagAngleFix_Gray_left(const uint8_t* src, int32_t srcPitch, uint32_t* mag, int32_t magPitch,
                                             uint8_t* bins, int32_t binPitch, int32_t width, int32_t height,
                                             int32_t nBins) {
  // Same result as the general call with direction 1.
  return pf::GrayGradients(src, srcPitch, mag, magPitch, bins, binPitch, width, height, nBins, 1);
}

int32_t mcvCalcGradientMagAngleFix_Gray_right(const uint8_t* src, int32_t srcPitch, uint32_t* mag, int32_t magPitch,
                                              uint8_t* bins, int32_t binPitch, int32_t width, int32_t height,
                                              int32_t nBins) {
  // Same result as the general call with direction 0.
  return pf::GrayGradients(src, srcPitch, mag, magPitch, bins, binPitch, width, height, nBins, -1);
}

int32_t mcviCalcGradientMagAngle_I422H_FixPoint(const uint8_t* const* planes, const int32_t* pitches, uint32_t* mag,
                                                int32_t magPitch, uint8_t* bins, int32_t binPitch, int32_t width,
                                                int32_t height, int32_t nBins, int32_t direction) {
  return pf::I422hGradients(planes, pitches, mag, magPitch, bins, binPitch, width, height, nBins,
                            direction >= 1 ? 1 : -1);
}

int32_t mcviCalcGradientMagAngle_I422H_left(const uint8_t* const* planes, const int32_t* pitches, uint32_t* mag,
                                            int32_t magPitch, uint8_t* bins, int32_t binPitch, int32_t width,
                                            int32_t height, int32_t nBins) {
  return pf::I422hGradients(planes, pitches, mag, magPitch, bins, binPitch, width, height, nBins, 1);
}

int32_t mcviCalcGradientMagAngle_I422H_right(const uint8_t* const* planes, const int32_t* pitches, uint32_t* mag,
                                             int32_t magPitch, uint8_t* bins, int32_t binPitch, int32_t width,
                                             int32_t height, int32_t nBins) {
  return pf::I422hGradients(planes, pitches, mag, magPitch, bins, binPitch, width, height, nBins, -1);
}

int32_t mcvICmCalc_Bx_By(const uint8_t* templ, const uint8_t* image, int32_t pitch, int32_t width, int32_t height,
                         const int32_t* grad, int32_t gradPitch, int32_t wx, int32_t wy, int32_t* outBx,
                         int32_t* outBy) {
  // Checked before any work, so a null argument leaves the outputs untouched. An empty window is
  // no error: it writes zeros.
  if (!templ || !image || !grad || !outBx || !outBy) return pf::kNull;
  const pf::AlignmentSums sums = pf::SumAlignment(templ, image, pitch, width, height, grad, gradPitch, wx, wy);
  *outBx = static_cast<int32_t>(sums.bx);
  *outBy = static_cast<int32_t>(sums.by);
  return pf::kOk;
}

int32_t mcvIcmCalc_Bx_By_Gxx_Gxy_Gyy(const uint8_t* templ, const uint8_t* image, int32_t pitch, int32_t width,
                                     int32_t height, const int32_t* grad, int32_t gradPitch, int32_t wx, int32_t wy,
                                     int32_t* outBx, int32_t* outBy, int32_t* outGxx, int32_t* outGxy,
                                     int32_t* outGyy) {
  if (!templ || !image || !grad || !outBx || !outBy || !outGxx || !outGxy || !outGyy) return pf::kNull;
  // The same pass as mcvICmCalc_Bx_By, which drops the three gradient products; bx and by agree
  // between the two calls for equal input.
  const pf::AlignmentSums sums = pf::SumAlignment(templ, image, pitch, width, height, grad, gradPitch, wx, wy);
  *outBx = static_cast<int32_t>(sums.bx);
  *outBy = static_cast<int32_t>(sums.by);
  *outGxx = static_cast<int32_t>(sums.gxx);
  *outGxy = static_cast<int32_t>(sums.gxy);
  *outGyy = static_cast<int32_t>(sums.gyy);
  return pf::kOk;
}

}  // extern "C"
