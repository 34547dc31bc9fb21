// Per-channel mean and variance of a masked region, and hole filling through the labelling. Sums of squares are
// taken in 64 bits: a large crop with a wide spread overflows 32.
#include <algorithm>
#include <cstring>

#include "platform/pooled.h"

#include "skin_extract/image/codes.h"
#include "skin_extract/image/pixel_reader.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Two passes: truncated means, then the mean squared distance from them. False when no pixel counts.
bool Measure(const Img& image, const MyImg& mask, int32_t gauss[6]) {
  int64_t n = 0;
  int64_t sum[3] = {};
  ForEachPixel(image, mask, [&](int32_t a, int32_t b, int32_t c, int32_t m) {
    // Only a mask value of 255 selects a pixel; partial values are left out of both passes, so n
    // holds for both.
    if (m != 255) return;
    ++n;
    sum[0] += a, sum[1] += b, sum[2] += c;
  });
  // Returns before gauss is written, which lets each caller decide what an empty region leaves
  // behind.
  if (n == 0) return false;
  int32_t mean[3];
  // The division truncates, and the second pass measures from this truncated mean: 10, 11 and 13
  // give 34 / 3 = 11, then squares 1 + 0 + 4 and a variance of 5 / 3 = 1.
  for (int k = 0; k < 3; ++k) mean[k] = static_cast<int32_t>(sum[k] / n);
  int64_t sq[3] = {};
  ForEachPixel(image, mask, [&](int32_t a, int32_t b, int32_t c, int32_t m) {
    if (m != 255) return;
    const int32_t v[3] = {a - mean[0], b - mean[1], c - mean[2]};
    for (int k = 0; k < 3; ++k) sq[k] += int64_t{v[k]} * v[k];
  });
  for (int k = 0; k < 3; ++k) {
    // The record holds the three means first, then the three variances in the same channel order.
    gauss[k] = mean[k];
    gauss[3 + k] = static_cast<int32_t>(sq[k] / n);
  }
  return true;
}

// The mask may be larger than the image but not smaller, since it is read at the image's own
// coordinates.
bool Usable(const Img* image, const MyImg* mask, const int32_t* gauss) {
  return image != nullptr && mask != nullptr && gauss != nullptr && image->ppu8Plane[0] != nullptr &&
         mask->pData != nullptr && mask->lWidth >= image->lWidth && mask->lHeight >= image->lHeight;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

// An empty region still returns kOk, so a caller that must tell the cases apart has to set gauss
// beforehand.
int32_t qfvideomskd_Regn_Gauss_3Chnls(const Img* image, const MyImg* mask, int32_t gauss[6]) {
  if (!Usable(image, mask, gauss)) return kMissing;
  if (image->lPixelArrayFormat != kFmtBgr && image->lPixelArrayFormat != kFmtYuv) return kBadGeometry;
  Measure(*image, *mask, gauss);  // an empty region leaves the record as it was
  return kOk;
}

int32_t qfvideomskd_Regn_Gauss_YUYV(const Img* image, const MyImg* mask, int32_t gauss[6]) {
  if (!Usable(image, mask, gauss)) return kMissing;
  if (image->lPixelArrayFormat != kFmtYuyv) return kBadGeometry;
  // Unlike the three-channel function, this one zeroes the record when no pixel counts.
  if (!Measure(*image, *mask, gauss)) std::memset(gauss, 0, 6 * sizeof(int32_t));
  return kOk;
}

int32_t qfvideomskd_Regn_Gauss(const Img* image, const MyImg* mask, int32_t gauss[6]) {
  if (!Usable(image, mask, gauss)) return kMissing;
  const int32_t format = image->lPixelArrayFormat;
  if (format == kFmtYuyv) return qfvideomskd_Regn_Gauss_YUYV(image, mask, gauss);
  if (format == kFmtBgr || format == kFmtYuv) return qfvideomskd_Regn_Gauss_3Chnls(image, mask, gauss);
  // A format outside these three is not an error here: kOk comes back with gauss untouched,
  // whereas the two functions above answer kBadGeometry.
  return kOk;
}

namespace portiva::skin {
namespace {

// Statistics of three-byte MyImg pixels that `take(x, y, mask byte)` selects, over the given rows and columns;
// `divide(sum, n)` forms each mean and variance. False when none is taken.
template <class Take, class Divide>
bool MeasureRows(const MyImg& image, const MyImg* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Take take,
                 Divide divide, int32_t gauss[6]) {
  // The step follows the channel count, so four-channel pixels also work with their first three
  // bytes measured; a count that is not set is read as 3.
  const int32_t stride = image.lChannels > 0 ? image.lChannels : 3;
  int64_t n = 0, sum[3] = {};
  // Both passes go through this one walk, so the means and the squares cover the same pixels. The
  // mask is only handed on to take, which is why it may be null when take ignores it.
  auto each = [&](auto visit) {
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* row = ByteRow(image, y);
      for (int32_t x = x0; x < x1; ++x) {
        if (take(x, y, mask)) visit(row + x * stride);
      }
    }
  };
  each([&](const uint8_t* p) {
    ++n;
    for (int k = 0; k < 3; ++k) sum[k] += p[k];
  });
  // An empty or inverted rectangle ends here too, as its loops never run; gauss stays unwritten.
  if (n == 0) return false;
  int32_t mean[3];
  for (int k = 0; k < 3; ++k) mean[k] = divide(sum[k], n);
  int64_t sq[3] = {};
  each([&](const uint8_t* p) {
    for (int k = 0; k < 3; ++k) sq[k] += int64_t{p[k] - mean[k]} * (p[k] - mean[k]);
  });
  for (int k = 0; k < 3; ++k) gauss[k] = mean[k], gauss[3 + k] = divide(sq[k], n);
  return true;
}

int32_t Exact(int64_t sum, int64_t n) { return static_cast<int32_t>(sum / n); }

}  // namespace
}  // namespace portiva::skin

int32_t qfvideomskd_Region_Gaussian_BGR(const MyImg* image, const MyImg* mask, int32_t value, int32_t gauss[6]) {
  if (image == nullptr || mask == nullptr || gauss == nullptr || image->pData == nullptr || mask->pData == nullptr) {
    return kMissing;
  }
  // The outermost pixel on each side is left out below, so fewer than three rows hold nothing to
  // measure. A width under 3 ends in kNoExtent as well, through the empty column loop.
  if (image->lHeight < 3 || mask->lWidth < image->lWidth || mask->lHeight < image->lHeight) return kNoExtent;
  // The Q16 reciprocal of small counts is kept; above 1,024 pixels it would bias large regions, so they divide.
  auto divide = [](int64_t sum, int64_t n) {
    if (n > 1024) return Exact(sum, n);
    // The reciprocal is truncated before the product, so results can come out slightly low: for n
    // = 1000 it is 65, and a sum of 100000 gives 99 instead of 100. The squares are then taken
    // around that lower mean.
    return static_cast<int32_t>((sum * (65536 / n)) >> 16);
  };
  auto take = [value](int32_t x, int32_t y, const MyImg* m) { return ByteRow(*m, y)[x] == value; };
  const bool found = MeasureRows(*image, mask, 1, 1, image->lWidth - 1, image->lHeight - 1, take, divide, gauss);
  return found ? kOk : kNoExtent;
}

int32_t qfvideomskd_ColorGauss(const MyImg* image, int32_t gauss[6]) {
  if (image == nullptr || gauss == nullptr || image->pData == nullptr) return kMissing;
  if (int64_t{image->lWidth} * image->lHeight == 0) return kBadGeometry;
  auto all = [](int32_t, int32_t, const MyImg*) { return true; };
  if (!MeasureRows(*image, nullptr, 0, 0, image->lWidth, image->lHeight, all, Exact, gauss)) {
    // A zero extent was refused above, so only a negative width or height leads here.
    std::memset(gauss, 0, 6 * sizeof(int32_t));
  }
  return kOk;
}

// The mask is laid with its corner at the box's left and top, not at the image's origin. The box's
// right and bottom are exclusive.
int32_t qfvideomskd_Region_Colorgaussian_Local(const MyImg* image, const MyImg* mask, int32_t value, int32_t gauss[6],
                                               const QSE_RECT* box) {
  if (image == nullptr || mask == nullptr || gauss == nullptr || box == nullptr || image->pData == nullptr ||
      mask->pData == nullptr) {
    return kMissing;
  }
  const int32_t x0 = std::max(box->left, 0), y0 = std::max(box->top, 0);
  // The end is limited by the box, the image and the mask's reach. With left = -5, right = 60, a
  // mask 50 wide and an image 100 wide, columns 0 to 44 are read.
  const int32_t x1 = std::min({box->right, image->lWidth, box->left + mask->lWidth});
  const int32_t y1 = std::min({box->bottom, image->lHeight, box->top + mask->lHeight});
  // The offset uses the unclamped corner, so a box starting at -5 pairs image column 0 with mask
  // column 5.
  auto take = [&](int32_t x, int32_t y, const MyImg* m) { return ByteRow(*m, y - box->top)[x - box->left] == value; };
  return MeasureRows(*image, mask, x0, y0, x1, y1, take, Exact, gauss) ? kOk : kNoExtent;
}

int32_t qfvideomskd_Region_Histgram(hMemMgr mem, const MyImg* image, const MyImg* mask, int32_t value,
                                    QSE_COUNT_HIST* hist) {
  if (image == nullptr || mask == nullptr || hist == nullptr || image->pData == nullptr || mask->pData == nullptr) {
    return kMissing;
  }
  // The caller sets lBins before the call, as the number of bins per channel.
  const int32_t b = hist->lBins;
  if (b < 1 || b > 256) return kBadGeometry;
  const int32_t s = 256 / b;
  // The count grows with the cube of b: 256 bins need 16,777,216 cells. Counting only adds to
  // them, so they must start at zero.
  auto cells = portiva::Pooled<int32_t[]>::Make(mem, static_cast<size_t>(b) * b * b);
  if (!cells) return kOutOfMemory;
  const int32_t stride = image->lChannels > 0 ? image->lChannels : 3;
  const int32_t mask_stride = mask->lChannels > 0 ? mask->lChannels : 1;
  int32_t total = 0;
  auto bin = [b, s](int32_t c) { return std::min(c / s, b - 1); };  // bins that do not divide 256 end at b - 1
  for (int32_t y = 0; y < std::min(image->lHeight, mask->lHeight); ++y) {
    const uint8_t* row = ByteRow(*image, y);
    const uint8_t* m = ByteRow(*mask, y);
    for (int32_t x = 0; x < std::min(image->lWidth, mask->lWidth); ++x) {
      if (m[x * mask_stride] != value) continue;
      const uint8_t* p = row + x * stride;
      // The third byte is the most significant digit of the index. With 8 bins each spans 32
      // values, so bytes 40, 100, 200 fall in bins 1, 3, 6 and in cell 64 * 6 + 8 * 3 + 1 = 409.
      ++cells[b * b * bin(p[2]) + b * bin(p[1]) + bin(p[0])];
      ++total;
    }
  }
  // The record is written only once nothing more can fail, so an error leaves it as it was.
  hist->lTotal = total;
  hist->plCells = cells.release();  // the previous pointer is replaced; the caller frees the cells
  return kOk;
}

namespace {

// Hole filling through the labelling; `fill(x, y)` says where a hole's pixel may become 255.
template <class Fill>
int32_t FillHoles(hMemMgr mem, MyImg* plane, int32_t value, Fill fill) {
  const int32_t w = plane->lWidth;
  const int32_t h = plane->lHeight;
  OwnedImage labels(mem, w, h, 32, 1);
  if (!labels) return kOutOfMemory;
  RgnInfo* regions = nullptr;
  const int32_t n = LabelRegions(mem, *plane, 255 - value, labels.get(), &regions);
  if (n < 0) return n;
  // Regions clear of the outer two pixels on every side are holes; those touching the band are the background.
  for (int32_t i = 0; i < n; ++i) {
    const RgnInfo& r = regions[i];
    // The box edges are inclusive: in a plane 100 wide, a hole must lie within columns 2 to 97.
    if (r.lLeft < 2 || r.lTop < 2 || r.lRight >= w - 2 || r.lBottom >= h - 2) continue;
    for (int32_t y = r.lTop; y <= r.lBottom; ++y) {
      const int32_t* label = ValueRow(*labels, y);
      int32_t* out = ValueRow(*plane, y);
      for (int32_t x = r.lLeft; x <= r.lRight; ++x) {
        // The label test keeps other regions that share the box from being filled. Labels sit in
        // their own image, so writing to the plane does not affect later holes.
        if (label[x] == r.lLabel && fill(x, y)) out[x] = 255;
      }
    }
  }
  // The list is freed by hand, so a return added inside the loop above would leak it.
  if (regions != nullptr) MMemFree(mem, regions);
  return kOk;
}

}  // namespace

// The plane holds 32-bit values while face holds bytes. A hole that is only partly covered by face
// is filled only where face is 255.
int32_t qfvideomskd_Fill_FaceRegion(hMemMgr mem, MyImg* plane, int32_t value, const MyImg* face) {
  if (plane == nullptr || face == nullptr || plane->pData == nullptr || face->pData == nullptr) return kMissing;
  if (face->lWidth < plane->lWidth || face->lHeight < plane->lHeight) return kBadGeometry;
  return FillHoles(mem, plane, value, [face](int32_t x, int32_t y) { return ByteRow(*face, y)[x] == 255; });
}

// Closes narrow gaps in the cells equal to value: the first pass grows them by the disc, the
// second grows the zeros back. A straight gap of up to 6 pixels closes, because each side advances
// 3; one of 7 leaves a zero column that opens it again.
int32_t qfvideomskd_Region_Contact(hMemMgr mem, MyImg* mask, int32_t value) {
  if (mask == nullptr || mask->pData == nullptr) return kMissing;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  constexpr int32_t r = 3;  // the disc of radius 3: the cells with dx^2 + dy^2 <= 9
  auto pass = [&](int32_t hit, int32_t write) {
    // Hits are read from mask and written to work, so a cell changed in this pass cannot spread
    // further within it.
    std::memcpy(work->pData, mask->pData, static_cast<size_t>(std::min(work->lSize, mask->lSize)));
    // The margin of r keeps the disc inside the image. Those outer cells are never changed, and a
    // mask under 7 pixels in either direction comes back as it was.
    for (int32_t y = r; y < mask->lHeight - r; ++y) {
      for (int32_t x = r; x < mask->lWidth - r; ++x) {
        bool any = false;
        for (int32_t dy = -r; dy <= r && !any; ++dy) {
          for (int32_t dx = -r; dx <= r && !any; ++dx) {
            any = dx * dx + dy * dy <= r * r && ByteRow(*mask, y + dy)[x + dx] == hit;
          }
        }
        if (any) ByteRow(*work, y)[x] = static_cast<uint8_t>(write);
      }
    }
    for (int32_t y = 0; y < mask->lHeight; ++y) {
      std::memcpy(ByteRow(*mask, y), ByteRow(*work, y), static_cast<size_t>(mask->lWidth));
    }
  };
  // The order matters: growing the zeros first would remove thin parts instead of joining them.
  pass(value, value);
  pass(0, 0);
  return kOk;
}

// Fills each hole completely, with no second mask to limit it; the pixels become 255 whatever
// value is.
int32_t qfvideomskd_Region_Filling(hMemMgr mem, MyImg* plane, int32_t value) {
  if (plane == nullptr || plane->pData == nullptr) return kMissing;
  return FillHoles(mem, plane, value, [](int32_t, int32_t) { return true; });
}
