// Neighbourhood operations on 8-bit mattes, in place through one work image: a box mean from an integral image,
// threshold smoothing built on it, grey closing by a square and cross erosion and dilation. Members with a radius
// never change the outer `radius` rows and columns.
#include <algorithm>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Checks only that there are pixels; depth and channel count are left to the caller.
bool IsByteMask(const MyImg* image) { return image != nullptr && image->pData != nullptr; }

// The smaller size bounds the copy. Bytes are moved as one run, so rows line up only if both
// images have the same pitch.
void CopyPixels(const MyImg& from, const MyImg& to) {
  std::memcpy(to.pData, from.pData, static_cast<size_t>(std::min(from.lSize, to.lSize)));
}

// Box mean of radius r over the interior, `channels` interleaved bytes a pixel (the first min(channels, 3)).
int32_t BoxMean(hMemMgr mem, MyImg* image, int32_t radius, int32_t channels) {
  const int32_t w = image->lWidth;
  const int32_t h = image->lHeight;
  if (radius < 0) return kBadGeometry;
  // No pixel has a full window around it, so the image stays as it is and the call counts as a
  // success.
  if (w <= 2 * radius || h <= 2 * radius) return kOk;
  const int32_t stride = image->lChannels > 0 ? image->lChannels : 1;
  auto sums = Pooled<uint32_t[]>::MakeForOverwrite(mem, static_cast<size_t>(w) * h * channels);
  if (!sums) return kOutOfMemory;
  // Fixed-point reciprocal of the window area, rounded down, so means can come out slightly low:
  // for radius 1 it is 7281, and nine pixels of 255 (sum 2295) give 254.
  const auto weight = static_cast<uint32_t>(65536 / ((2 * radius + 1) * (2 * radius + 1)));
  for (int32_t c = 0; c < channels; ++c) {
    // The table interleaves `channels` sums for each pixel, while the image steps by its own
    // channel count; the two differ when only some channels are filtered.
    auto at = [&](int32_t x, int32_t y) -> uint32_t& { return sums[(static_cast<size_t>(y) * w + x) * channels + c]; };
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = ByteRow(*image, y);
      uint32_t line = 0;
      for (int32_t x = 0; x < w; ++x) {
        line += row[x * stride + c];
        // Each entry is the sum of the rectangle from the top left corner to (x, y). The table for
        // a channel is complete before the next loop overwrites that channel's pixels, which is
        // what allows working in place.
        at(x, y) = line + (y > 0 ? at(x, y - 1) : 0u);
      }
    }
    for (int32_t y = radius; y < h - radius; ++y) {
      uint8_t* row = ByteRow(*image, y);
      // Row and column just outside the window; they are -1 at the first interior pixel, which the
      // tests below treat as a sum of zero.
      const int32_t y0 = y - radius - 1;
      const int32_t y1 = y + radius;
      for (int32_t x = radius; x < w - radius; ++x) {
        const int32_t x0 = x - radius - 1;
        const int32_t x1 = x + radius;
        // Right-bottom corner minus the strips to the left and above, plus the corner removed
        // twice. Unsigned wrap-around in the intermediate steps cancels out.
        uint32_t s = at(x1, y1);
        if (x0 >= 0) s -= at(x0, y1);
        if (y0 >= 0) s -= at(x1, y0);
        if (x0 >= 0 && y0 >= 0) s += at(x0, y0);
        row[x * stride + c] = static_cast<uint8_t>((uint64_t{weight} * s) >> 16);
      }
    }
  }
  return kOk;
}

// Each interior pixel gets the extreme of the source over its cross of arm r (column first, then row).
template <class Better>
void CrossPass(const MyImg& source, const MyImg& target, int32_t r, uint8_t stop, Better better) {
  // The margin r keeps both arms inside the image, and the loops are empty if it is too small.
  // Source and target must be different images, or results would feed into later pixels.
  for (int32_t y = r; y < source.lHeight - r; ++y) {
    uint8_t* out = ByteRow(target, y);
    for (int32_t x = r; x < source.lWidth - r; ++x) {
      uint8_t best = ByteRow(source, y)[x];
      // `stop` is the value that cannot be bettered, so the scan ends as soon as it is reached.
      for (int32_t k = -r; k <= r && best != stop; ++k) best = better(best, ByteRow(source, y + k)[x]);
      const uint8_t* row = ByteRow(source, y);
      for (int32_t k = -r; k <= r && best != stop; ++k) best = better(best, row[x + k]);
      out[x] = best;
    }
  }
}

template <class Better>
int32_t CrossInPlace(hMemMgr mem, MyImg* mask, int32_t radius, uint8_t stop, Better better) {
  if (!IsByteMask(mask)) return kMissing;
  if (radius < 0) return kBadGeometry;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  // CrossPass writes only the interior, so the border must be in the work image before everything
  // is copied back.
  CopyPixels(*mask, *work);
  CrossPass(*mask, *work, radius, stop, better);
  CopyPixels(*work, *mask);
  return kOk;
}

uint8_t Max(uint8_t a, uint8_t b) { return a > b ? a : b; }
uint8_t Min(uint8_t a, uint8_t b) { return a < b ? a : b; }

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

// Handles the first channel alone; further channels of an interleaved image stay untouched.
int32_t qfvideomskd_AverageFilter_Fast(hMemMgr mem, MyImg* image, int32_t radius) {
  if (!IsByteMask(image)) return kBadGeometry;
  return BoxMean(mem, image, radius, 1);
}

// Each pass averages the current mask and thresholds with two limits: means above high become 255,
// those below low become 0, and those between keep their pixel. With limits 100 and 150 a mean of
// 120 changes nothing. In the border the mean is the pixel itself, so those pixels are compared by
// their own value.
int32_t qfvideomskd_SmoothBinaryImg(hMemMgr mem, MyImg* mask, int32_t radius, int32_t passes, int32_t low,
                                    int32_t high) {
  if (!IsByteMask(mask)) return kMissing;
  if (radius < 0) return kBadGeometry;
  if (passes < 1) return kOk;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  for (int32_t pass = 0; pass < passes; ++pass) {
    CopyPixels(*mask, *work);
    const int32_t status = BoxMean(mem, work.get(), radius, 1);
    if (status != kOk) return status;  // a lost integral image is reported, not thresholded unfiltered
    for (int32_t y = 0; y < mask->lHeight; ++y) {
      uint8_t* row = ByteRow(*mask, y);
      const uint8_t* mean = ByteRow(*work, y);
      for (int32_t x = 0; x < mask->lWidth; ++x) {
        if (mean[x] > high) {
          row[x] = 255;
        } else if (mean[x] < low) {
          row[x] = 0;
        }
      }
    }
  }
  return kOk;
}

int32_t qfvideomskd_CloseOperation3(hMemMgr mem, MyImg* mask, int32_t radius) {
  if (!IsByteMask(mask)) return kMissing;
  if (radius < 0) return kBadGeometry;
  const int32_t r = radius;
  // Padding by r on every side lets the dilation spread past the mask's edge, so that the erosion
  // finds it there.
  const int32_t pw = mask->lWidth + 2 * r;
  const int32_t ph = mask->lHeight + 2 * r;
  OwnedImage a(mem, pw, ph, 8, 1);
  OwnedImage b(mem, pw, ph, 8, 1);
  if (!a || !b) return kOutOfMemory;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    std::memcpy(ByteRow(*a, y + r) + r, ByteRow(*mask, y), static_cast<size_t>(mask->lWidth));
  }
  // Square extremes clipped to the padded image; each scan stops once the extreme is reached.
  auto square = [&](const MyImg& from, const MyImg& to, uint8_t stop, auto better) {
    for (int32_t y = 0; y < ph; ++y) {
      const int32_t y0 = std::max(y - r, 0);
      const int32_t y1 = std::min(y + r, ph - 1);
      uint8_t* out = ByteRow(to, y);
      for (int32_t x = 0; x < pw; ++x) {
        const int32_t x0 = std::max(x - r, 0);
        const int32_t x1 = std::min(x + r, pw - 1);
        uint8_t best = ByteRow(from, y)[x];
        for (int32_t yy = y0; yy <= y1 && best != stop; ++yy) {
          const uint8_t* row = ByteRow(from, yy);
          for (int32_t xx = x0; xx <= x1 && best != stop; ++xx) best = better(best, row[xx]);
        }
        out[x] = best;
      }
    }
  };
  // The order makes it a closing: grow the bright parts, then shrink them by the same amount. With
  // radius 1, rows reading 255 0 0 255 become 255 throughout.
  square(*a, *b, 255, Max);
  square(*b, *a, 0, Min);
  // Only the middle of the padded image goes back; row-by-row copying allows for the different
  // pitch.
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    std::memcpy(ByteRow(*mask, y), ByteRow(*a, y + r) + r, static_cast<size_t>(mask->lWidth));
  }
  return kOk;
}

int32_t qfvideomskd_Dilate_cross(hMemMgr mem, MyImg* mask, int32_t radius) {
  return CrossInPlace(mem, mask, radius, 255, Max);
}

int32_t qfvideomskd_Erosion_cross(hMemMgr mem, MyImg* mask, int32_t radius) {
  return CrossInPlace(mem, mask, radius, 0, Min);
}

int32_t qfvideomskd_AverageFilterClr_Fast(hMemMgr mem, MyImg* image, int32_t radius) {
  if (!IsByteMask(image)) return kBadGeometry;
  // At most three channels are averaged, so a fourth byte in each pixel keeps its value.
  return BoxMean(mem, image, radius, image->lChannels < 3 ? image->lChannels : 3);
}

int32_t qfvideomskd_CloseOperation2(hMemMgr mem, MyImg* mask, int32_t radius) {
  if (!IsByteMask(mask)) return kBadGeometry;
  if (radius < 0) return kBadGeometry;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  CopyPixels(*mask, *work);
  CrossPass(*mask, *work, radius, 255, Max);
  // Mask and work now both hold the dilated image. The erosion reads the mask and writes the work
  // image, whose border is thereby already correct for the last copy.
  CopyPixels(*work, *mask);
  // The erosion's arm is half the radius, over the same interior.
  const int32_t r = radius;
  // Shrinking by less than the growth leaves bright areas wider: with radius 4 a long straight
  // edge moves out by 4 and back by 2. Radius 5 also gives an arm of 2.
  const int32_t arm = radius / 2;
  for (int32_t y = r; y < mask->lHeight - r; ++y) {
    uint8_t* out = ByteRow(*work, y);
    for (int32_t x = r; x < mask->lWidth - r; ++x) {
      uint8_t best = ByteRow(*mask, y)[x];
      for (int32_t k = -arm; k <= arm && best != 0; ++k) best = Min(best, ByteRow(*mask, y + k)[x]);
      for (int32_t k = -arm; k <= arm && best != 0; ++k) best = Min(best, ByteRow(*mask, y)[x + k]);
      out[x] = best;
    }
  }
  CopyPixels(*work, *mask);
  return kOk;
}

// Pixels below the threshold take a dimmed copy of the brightest value in their square, while the
// others stay. Each pass reads the previous result, so brightness spreads by one radius a pass and
// fades: 255 gives 203, and 203 gives 161 a ring further out. With fewer than one pass the mask is
// unchanged.
int32_t qfvideomskd_Dilate(hMemMgr mem, MyImg* mask, int32_t radius, int32_t passes, int32_t threshold) {
  if (!IsByteMask(mask)) return kMissing;
  if (radius < 0) return kBadGeometry;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  const int32_t r = radius;
  for (int32_t pass = 0; pass < passes; ++pass) {
    CopyPixels(*mask, *work);
    for (int32_t y = r; y < mask->lHeight - r; ++y) {
      uint8_t* out = ByteRow(*work, y);
      for (int32_t x = r; x < mask->lWidth - r; ++x) {
        if (ByteRow(*mask, y)[x] >= threshold) continue;
        uint8_t m = 0;
        for (int32_t yy = y - r; yy <= y + r; ++yy) {
          for (int32_t xx = x - r; xx <= x + r; ++xx) m = Max(m, ByteRow(*mask, yy)[xx]);
        }
        out[x] = static_cast<uint8_t>((204 * m) >> 8);  // 204 / 256, about 0.8 of the brightest neighbour
      }
    }
    CopyPixels(*work, *mask);
  }
  return kOk;
}

int32_t qfvideomskd_CloseOperation(hMemMgr mem, MyImg* mask, int32_t radius, int32_t threshold) {
  if (!IsByteMask(mask)) return kBadGeometry;
  if (radius < 0) return kBadGeometry;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  const int32_t r = radius;
  // One disc-mean pass: pixels on one side of the threshold take the mean of the disc's pixels on the other.
  auto pass = [&](bool fill) {
    CopyPixels(*mask, *work);
    for (int32_t y = r; y < mask->lHeight - r; ++y) {
      uint8_t* out = ByteRow(*work, y);
      for (int32_t x = r; x < mask->lWidth - r; ++x) {
        // The first pass handles pixels below the threshold, the second those at or above it.
        const bool below = ByteRow(*mask, y)[x] < threshold;
        if (below != fill) continue;
        int32_t sum = 0, count = 0;
        for (int32_t dy = -r; dy <= r; ++dy) {
          const uint8_t* row = ByteRow(*mask, y + dy);
          for (int32_t dx = -r; dx <= r; ++dx) {
            if (dx * dx + dy * dy > r * r) continue;
            const int32_t v = row[x + dx];
            // Only pixels from the opposite side of the threshold enter the mean: when filling at
            // 128, neighbours 200, 255 and 40 give 455 / 2 = 227.
            if ((v >= threshold) == fill) sum += v, ++count;
          }
        }
        // A disc with no pixel on the other side leaves the value as it was, and also avoids a
        // division by zero.
        if (count > 0) out[x] = static_cast<uint8_t>(sum / count);
      }
    }
    CopyPixels(*work, *mask);
  };
  // Filling comes first; the second pass then lowers bright pixels of the filled mask that have
  // dark ones within reach.
  pass(true);
  pass(false);
  return kOk;
}

int32_t qfvideomskd_TranformMsk(hMemMgr mem, MyImg* mask, const int32_t centre[2], int32_t dx, int32_t dy,
                                float scale) {
  if (!IsByteMask(mask) || centre == nullptr) return kMissing;
  // Written as two comparisons so that NaN is refused along with zero.
  if (!(scale > 0.0f) && !(scale < 0.0f)) return kBadGeometry;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  // Maps target back to source, hence the reciprocal of the scale in 16.16 fixed point. Scale 2
  // gives 32768: with cx = 100 and dx = 10, target column 130 reads column 100 + 20 / 2 = 110.
  const auto k = static_cast<int64_t>(65536.0f / scale);
  const int32_t cx = centre[0], cy = centre[1];
  for (int32_t i = 0; i < mask->lHeight; ++i) {
    const auto sy = static_cast<int32_t>(cy + ((int64_t{i - dy - cy} * k) >> 16));
    if (sy < 0) continue;
    if (sy >= mask->lHeight) break;
    uint8_t* out = ByteRow(*work, i);
    const uint8_t* in = ByteRow(*mask, sy);
    for (int32_t j = 0; j < mask->lWidth; ++j) {
      const auto sx = static_cast<int32_t>(cx + ((int64_t{j - dx - cx} * k) >> 16));
      // Targets whose source falls outside the mask are not written and keep what the new work
      // image held.
      if (sx >= 0 && sx < mask->lWidth) out[j] = in[sx];
    }
  }
  CopyPixels(*work, *mask);
  return kOk;
}

int32_t qfvideomskd_TranslateMsk(hMemMgr mem, MyImg* mask, int32_t dx, int32_t dy) {
  if (!IsByteMask(mask)) return kMissing;
  OwnedImage work(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!work) return kOutOfMemory;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    // Each target pixel fetches its source, so positive dx and dy move the mask right and down:
    // with dx = 3, column 10 takes column 7. The work image keeps the shift from reading pixels it
    // has already replaced.
    const int32_t sy = y - dy;
    if (sy < 0 || sy >= mask->lHeight) continue;
    for (int32_t x = 0; x < mask->lWidth; ++x) {
      const int32_t sx = x - dx;
      if (sx >= 0 && sx < mask->lWidth) ByteRow(*work, y)[x] = ByteRow(*mask, sy)[sx];
    }
  }
  CopyPixels(*work, *mask);
  return kOk;
}
