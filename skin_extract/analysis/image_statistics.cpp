// Analysis routines over row-pointer images: grey conversion, mask arithmetic and geometry, neighbour weights,
// local deviation, the signed distance, histograms, Otsu thresholds and k-means clusterings of colours. Sums and
// energies are 64-bit; empty classes keep their previous means.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/distance_sweeps.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Checks presence, width and height only. Channel counts may differ, which lets a colour image
// pair with a one-byte mask; routines that need a given layout must test it themselves or rely on
// the caller.
bool Same(const MyImg* a, const MyImg* b) {
  return a != nullptr && b != nullptr && a->pData != nullptr && b->pData != nullptr && a->lWidth == b->lWidth &&
         a->lHeight == b->lHeight;
}

int32_t Channels(const MyImg& m) { return m.lChannels > 0 ? m.lChannels : 1; }

// Combines the first channel of a and b into one byte per output pixel. The result is cut to a
// byte, so op decides what an overflow does.
template <class Op>
int32_t PerPixel(const MyImg* a, const MyImg* b, MyImg* out, Op op) {
  if (!Same(a, b) || !Same(a, out)) return kBadGeometry;
  for (int32_t y = 0; y < a->lHeight; ++y) {
    const uint8_t* ra = ByteRow(*a, y);
    const uint8_t* rb = ByteRow(*b, y);
    uint8_t* ro = ByteRow(*out, y);
    for (int32_t x = 0; x < a->lWidth; ++x) {
      ro[x] = static_cast<uint8_t>(op(ra[x * Channels(*a)], rb[x * Channels(*b)]));
    }
  }
  return kOk;
}

// Calls visit(x, y) for each pixel of the mask that holds `value`.
template <class Visit>
void ForEachOf(const MyImg& mask, int32_t value, Visit visit) {
  for (int32_t y = 0; y < mask.lHeight; ++y) {
    const uint8_t* row = ByteRow(mask, y);
    for (int32_t x = 0; x < mask.lWidth; ++x) {
      if (row[x * Channels(mask)] == value) visit(x, y);
    }
  }
}

// Mean position of the pixels holding value, cut to whole pixels. With none it sets (-1, -1) and
// returns false, so callers can stop before they divide by the count.
bool Centre(const MyImg& mask, int32_t value, int32_t* cx, int32_t* cy, int64_t* count) {
  int64_t sx = 0, sy = 0, n = 0;
  ForEachOf(mask, value, [&](int32_t x, int32_t y) { sx += x, sy += y, ++n; });
  *count = n;
  if (n == 0) {
    *cx = *cy = -1;
    return false;
  }
  *cx = static_cast<int32_t>(sx / n), *cy = static_cast<int32_t>(sy / n);
  return true;
}

// 256 grey counts of an image (three channels through the grey weights, one channel as it is), where `take`.
template <class Take>
int32_t GreyCounts(hMemMgr mem, const MyImg& image, uint32_t counts[256], Take take) {
  OwnedImage grey(mem, image.lWidth, image.lHeight, 8, 1);
  if (!grey) return kOutOfMemory;
  if (Channels(image) == 3) {
    qfvideomskd_RGB2Grey(&image, grey.get());
  } else if (Channels(image) == 1) {
    for (int32_t y = 0; y < image.lHeight; ++y) {
      std::memcpy(ByteRow(*grey, y), ByteRow(image, y), static_cast<size_t>(image.lWidth));
    }
  } else {
    return kBadGeometry;
  }
  // Cleared only once the format is accepted and the greys are ready, so a failure leaves the
  // caller's counts untouched.
  std::memset(counts, 0, 256 * sizeof(uint32_t));
  for (int32_t y = 0; y < image.lHeight; ++y) {
    const uint8_t* row = ByteRow(*grey, y);
    for (int32_t x = 0; x < image.lWidth; ++x) {
      if (take(x, y)) ++counts[row[x]];
    }
  }
  return kOk;
}

// threshold stays -1 when no split sets the class means more than 5 levels apart. best is the top
// score cut to a whole number, and n counts the pixels scanned.
struct OtsuResult {
  int32_t threshold = -1;
  int32_t best = 0;
  int64_t n = 0;
};

// The Otsu scan over the grey bytes at the mask's 255 pixels inside the inclusive box.
OtsuResult OtsuScan(const MyImg& grey, const MyImg& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The box is not clipped here, so callers must pass one that lies inside both images.
  int64_t h[256] = {};
  OtsuResult r;
  int64_t s = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* g = ByteRow(grey, y);
    const uint8_t* m = ByteRow(mask, y);
    for (int32_t x = x0; x <= x1; ++x) {
      if (m[x] != 255) continue;
      ++h[g[x]], ++r.n, s += g[x];
    }
  }
  if (r.n == 0) return r;
  int64_t w0 = 0, s0 = 0, ma = 0, mb = 0;
  float best = 0.0f;
  // Step k puts levels 0 to k - 1 in the dark class. The score is p(1 - p) times the squared gap
  // of the means. With 60 pixels at 50 and 40 at 150, k = 51 scores 0.24 * 10000 = 2400; the equal
  // scores up to k = 150 do not replace it, so the threshold is 51.
  for (int32_t k = 1; k <= 255; ++k) {
    w0 += h[k - 1], s0 += int64_t{k - 1} * h[k - 1];
    const int64_t w1 = r.n - w0, s1 = s - s0;
    const float p = static_cast<float>(w0) * (1.0f / static_cast<float>(r.n));
    if (w0 > 0) ma = s0 / w0;
    if (w1 > 0) mb = s1 / w1;
    const auto d = static_cast<float>(ma - mb);
    const float score = d * (p * (1.0f - p) * d);
    // The best is compared whole. Held truncated, a score with a fraction would beat itself at every later level of
    // the same gap and move the cut to the gap's top, the bright class's first level, which "above" then leaves out.
    if (score > best) {
      best = score;
      r.best = static_cast<int32_t>(score);
      // Means 5 levels apart or less can still raise best but do not move the threshold. An area
      // of a single grey level ends with threshold -1 and best 0.
      if (std::abs(ma - mb) > 5) r.threshold = k;
    }
  }
  return r;
}

int64_t Distance2(const uint8_t* p, const int32_t* c) {
  int64_t d = 0;
  for (int k = 0; k < 3; ++k) d += int64_t{p[k] - c[k]} * (p[k] - c[k]);
  return d;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope
using portiva::Pooled;

int32_t qfvideomskd_RGB2Grey(const MyImg* colour, MyImg* grey) {
  if (!Same(colour, grey)) return kBadGeometry;
  for (int32_t y = 0; y < colour->lHeight; ++y) {
    const uint8_t* in = ByteRow(*colour, y);
    uint8_t* out = ByteRow(*grey, y);
    for (int32_t x = 0; x < colour->lWidth; ++x) {
      const uint8_t* p = in + 3 * x;
      // The bytes are blue, green, red, three per pixel, which callers must ensure. The weights
      // add up to 65535, so white gives 254 and no grey reaches 255.
      out[x] = static_cast<uint8_t>((19595 * p[2] + 38469 * p[1] + 7471 * p[0]) >> 16);
    }
  }
  return kOk;
}

int32_t qfvideomskd_ReverseImgClr(const MyImg* source, MyImg* target) {
  if (!Same(source, target) || source->lChannels != target->lChannels) return kBadGeometry;
  for (int32_t y = 0; y < source->lHeight; ++y) {
    const uint8_t* in = ByteRow(*source, y);
    uint8_t* out = ByteRow(*target, y);
    for (int32_t x = 0; x < source->lWidth * Channels(*source); ++x) out[x] = static_cast<uint8_t>(255 - in[x]);
  }
  return kOk;
}

// The difference wraps around instead of stopping at 0: 10 - 20 gives 246.
int32_t qfvideomskd_ImgAbstract(const MyImg* a, const MyImg* b, MyImg* out) {
  return PerPixel(a, b, out, [](int32_t p, int32_t q) { return (p - q) & 0xFF; });
}
// Wraps as well: 200 + 100 gives 44, and two masks of 255 give 254 where they overlap.
int32_t qfvideomskd_ImgAdd(const MyImg* a, const MyImg* b, MyImg* out) {
  return PerPixel(a, b, out, [](int32_t p, int32_t q) { return (p + q) & 0xFF; });
}
int32_t qfvideomskd_ImgIntersect(const MyImg* a, const MyImg* b, MyImg* out) {
  return PerPixel(a, b, out, [](int32_t p, int32_t q) { return std::min(p, q); });
}

// Mode 0 only raises pixels above the threshold to 255 and mode 1 only clears the rest, so for
// both the target must already hold content worth keeping. Mode 2 writes every pixel. A value
// equal to the threshold counts as not above.
int32_t qfvideomskd_Thresh_Proces(const MyImg* source, MyImg* target, int32_t threshold, int32_t mode) {
  if (source == nullptr || target == nullptr || source->pData == nullptr || target->pData == nullptr) return kMissing;
  if (!Same(source, target)) return kBadGeometry;
  for (int32_t y = 0; y < source->lHeight; ++y) {
    const uint8_t* in = ByteRow(*source, y);
    uint8_t* out = ByteRow(*target, y);
    for (int32_t x = 0; x < source->lWidth; ++x) {
      const bool above = in[x] > threshold;
      if (mode == 0 && above) out[x] = 255;
      if (mode == 1 && !above) out[x] = 0;
      if (mode == 2) out[x] = above ? 255 : 0;
    }
  }
  return kOk;
}

// The rect includes its right column and bottom row. An empty mask still returns kOk, with the
// starting values: for 640 by 480, left 639, top 479, right 0 and bottom 0.
int32_t qfvideomskd_Get_BoundRect(const MyImg* mask, QSE_RECT* rect) {
  if (mask == nullptr || rect == nullptr || mask->pData == nullptr) return kMissing;
  QSE_RECT r{mask->lWidth - 1, mask->lHeight - 1, 0, 0};
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    const uint8_t* row = ByteRow(*mask, y);
    for (int32_t x = 0; x < mask->lWidth; ++x) {
      if (row[x] == 0) continue;
      r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
    }
  }
  *rect = r;
  return kOk;
}

int32_t qfvideomskd_GetMaskCenter(const MyImg* mask, int32_t value, int32_t* x, int32_t* y) {
  if (mask == nullptr || x == nullptr || y == nullptr || mask->pData == nullptr) return kMissing;
  int64_t n = 0;
  Centre(*mask, value, x, y, &n);
  return kOk;
}

// LSQRT of the mean squared distance from the centre. For two pixels at columns 0 and 6 of one row
// the centre is column 3 and the mean is 9. If the value does not occur, centre becomes (-1, -1)
// and scale is not written.
int32_t qfvideomskd_CalcuCentrScale(const MyImg* mask, int32_t centre[2], int32_t* scale, int32_t value) {
  if (mask == nullptr || centre == nullptr || scale == nullptr || mask->pData == nullptr) return kMissing;
  int64_t n = 0;
  if (!Centre(*mask, value, &centre[0], &centre[1], &n)) return kOk;
  uint64_t s = 0;
  ForEachOf(*mask, value, [&](int32_t x, int32_t y) {
    s += static_cast<uint64_t>(int64_t{x - centre[0]} * (x - centre[0]) + int64_t{y - centre[1]} * (y - centre[1]));
  });
  *scale = static_cast<int32_t>(LSQRT(static_cast<uint32_t>(s / static_cast<uint64_t>(n))));
  return kOk;
}

int32_t qfvideomskd_CalcuCentrRadius(const MyImg* mask, int32_t centre[2], int32_t* radius, int32_t value) {
  if (mask == nullptr || centre == nullptr || radius == nullptr || mask->pData == nullptr) return kMissing;
  int64_t n = 0;
  if (!Centre(*mask, value, &centre[0], &centre[1], &n)) return kOk;  // no pixel of the value: the radius stays
  const int32_t w = mask->lWidth, h = mask->lHeight;
  auto holds = [&](int32_t x, int32_t y) { return ByteRow(*mask, y)[x] == value; };
  int64_t sum = 0;
  ForEachOf(*mask, value, [&](int32_t x, int32_t y) {
    // A pixel is inner when its four direct neighbours hold the value too. The range tests come
    // first so that no neighbour outside the image is read; pixels on the image border count as
    // edge.
    const bool inner = x > 0 && y > 0 && x < w - 1 && y < h - 1 && holds(x - 1, y) && holds(x, y - 1) &&
                       holds(x + 1, y) && holds(x, y + 1);
    if (inner) return;
    const int64_t d2 = int64_t{x - centre[0]} * (x - centre[0]) + int64_t{y - centre[1]} * (y - centre[1]);
    sum += LSQRT(static_cast<uint32_t>(d2));
  });
  *radius = static_cast<int32_t>(sum / n);
  return kOk;
}

// Weights for the upper left, upper, upper right and right neighbour, so a pair of adjacent pixels
// is never stored twice. Row 0 and the first and last columns are not written. With fewer than
// four channels in weights the call returns kOk without writing.
int32_t qfvideomskd_Get_Gradient(const MyImg* colour, MyImg* weights) {
  if (colour == nullptr || weights == nullptr || colour->pData == nullptr || weights->pData == nullptr) {
    return kBadGeometry;
  }
  if (colour->lHeight < 2 || weights->lChannels < 4 || !Same(colour, weights)) return kOk;
  const int32_t stride = Channels(*colour);
  for (int32_t y = 1; y < colour->lHeight; ++y) {
    const uint8_t* row = ByteRow(*colour, y);
    const uint8_t* up = ByteRow(*colour, y - 1);
    int32_t* out = ValueRow(*weights, y);
    for (int32_t x = 1; x + 1 < colour->lWidth; ++x) {
      const uint8_t* p = row + x * stride;
      const uint8_t* neighbours[4] = {up + (x - 1) * stride, up + x * stride, up + (x + 1) * stride,
                                      row + (x + 1) * stride};
      for (int k = 0; k < 4; ++k) {
        int32_t d = 0;
        for (int c = 0; c < 3; ++c) d += (p[c] - neighbours[k][c]) * (p[c] - neighbours[k][c]);
        // Equal colours give 2040, a squared difference of 1 gives 1020, and from 2040 on the
        // weight is 0. The + 1 avoids a zero divisor.
        out[x * weights->lChannels + k] = 2040 / (d + 1);
      }
    }
  }
  return kOk;
}

namespace {
// Sums of |window - centre| per channel about each interior pixel that `take` selects.
template <class Take, class Store>
void LocalDeviation(const MyImg& colour, const MyImg& centre, int32_t r, Take take, Store store) {
  const int32_t stride = Channels(colour);
  const int32_t centre_stride = Channels(centre);
  // The margin r keeps the whole window inside the image. store is not called for this frame, so
  // the output keeps its old values there.
  for (int32_t y = r; y < colour.lHeight - r; ++y) {
    for (int32_t x = r; x < colour.lWidth - r; ++x) {
      if (!take(x, y)) continue;
      const uint8_t* c = ByteRow(centre, y) + x * centre_stride;
      int64_t s[3] = {};
      for (int32_t yy = y - r; yy <= y + r; ++yy) {
        const uint8_t* row = ByteRow(colour, yy);
        for (int32_t xx = x - r; xx <= x + r; ++xx) {
          for (int k = 0; k < 3; ++k) s[k] += std::abs(row[xx * stride + k] - c[k]);
        }
      }
      store(x, y, s);
    }
  }
}
}  // namespace

int32_t qfvideomskd_Get_variance(const MyImg* colour, const MyImg* centre, MyImg* out, int32_t radius) {
  if (colour == nullptr || out == nullptr || colour->pData == nullptr || out->pData == nullptr) return kBadGeometry;
  if (centre == nullptr || !Same(colour, centre) || !Same(colour, out) || radius < 0) return kBadGeometry;
  if (radius >= colour->lHeight - radius) return kOk;
  // Replaces a division per pixel, so out gets the mean absolute deviation. For radius 1 the
  // factor is 65536 / 9 = 7281, and a sum of 90 gives 9, not 10, as both steps round down.
  const int64_t k = 65536 / ((2 * radius + 1) * (2 * radius + 1));
  LocalDeviation(
      *colour, *centre, radius, [](int32_t, int32_t) { return true; },
      [&](int32_t x, int32_t y, const int64_t* s) {
        for (int j = 0; j < 3; ++j) ValueRow(*out, y)[x * Channels(*out) + j] = static_cast<int32_t>((k * s[j]) >> 16);
      });
  return kOk;
}

// Unlike Get_variance this stores the plain window sums, about nine times the mean at radius 1,
// and only where the mask is 255. Elsewhere out is not written.
int32_t qfvideomskd_Get_local_variance(const MyImg* colour, const MyImg* centre, const MyImg* mask, MyImg* out,
                                       int32_t radius) {
  if (colour == nullptr || mask == nullptr || out == nullptr || colour->pData == nullptr || mask->pData == nullptr ||
      out->pData == nullptr) {
    return kBadGeometry;
  }
  if (centre == nullptr || !Same(colour, centre) || !Same(colour, out) || !Same(colour, mask) || radius < 0) {
    return kBadGeometry;
  }
  if (radius >= colour->lHeight - radius) return kOk;
  LocalDeviation(
      *colour, *centre, radius, [&](int32_t x, int32_t y) { return ByteRow(*mask, y)[x] == 255; },
      [&](int32_t x, int32_t y, const int64_t* s) {
        for (int j = 0; j < 3; ++j) ValueRow(*out, y)[x * Channels(*out) + j] = static_cast<int32_t>(s[j]);
      });
  return kOk;
}

// Seeds the region's boundary with 0 and lets the sweeps spread the distances from there. The sign
// is flipped last, which makes the inside negative while the boundary stays 0. distance must hold
// 32-bit values.
int32_t qfvideomskd_CalcSignedDistance(const MyImg* mask, MyImg* distance, int32_t value) {
  if (mask == nullptr || distance == nullptr || mask->pData == nullptr || distance->pData == nullptr) return kMissing;
  if (!Same(mask, distance)) return kBadGeometry;
  const int32_t w = mask->lWidth, h = mask->lHeight;
  auto holds = [&](int32_t x, int32_t y) { return ByteRow(*mask, y)[x] == value; };
  for (int32_t y = 0; y < h; ++y) {
    int32_t* d = ValueRow(*distance, y);
    for (int32_t x = 0; x < w; ++x) {
      bool seed = holds(x, y);
      // Region pixels on the image border are seeds without a look at their neighbours, some of
      // which lie outside the image. Others are seeds when one of the eight neighbours lacks the
      // value.
      if (seed && x > 0 && y > 0 && x < w - 1 && y < h - 1) {  // inner pixels seed only on the region's boundary
        bool all = true;
        for (int32_t dy = -1; dy <= 1 && all; ++dy) {
          for (int32_t dx = -1; dx <= 1 && all; ++dx) all = holds(x + dx, y + dy);
        }
        seed = !all;
      }
      d[x] = seed ? 0 : kFarDistance;
    }
  }
  CityBlockSweeps(distance);
  for (int32_t y = 0; y < h; ++y) {
    int32_t* d = ValueRow(*distance, y);
    for (int32_t x = 0; x < w; ++x) {
      if (holds(x, y)) d[x] = -d[x];
    }
  }
  return kOk;
}

// counts needs room for n * n * n entries, with n = 256 / bin_width: 512 for a width of 32. A
// width that does not divide 256 is in effect changed, as 100 gives n = 2 and bins of 128 levels.
int32_t qfvideomskd_Histgram_RBG(const MyImg* colour, int32_t bin_width, uint32_t* counts) {
  if (colour == nullptr || counts == nullptr || colour->pData == nullptr || bin_width < 1 || bin_width > 256) {
    return kBadGeometry;
  }
  const int32_t n = 256 / bin_width;
  std::memset(counts, 0, static_cast<size_t>(n) * n * n * sizeof(uint32_t));
  for (int32_t y = 0; y < colour->lHeight; ++y) {
    const uint8_t* row = ByteRow(*colour, y);
    for (int32_t x = 0; x < colour->lWidth; ++x) {
      const uint8_t* p = row + 3 * x;
      // The third byte varies slowest. With n = 8, the bytes 0, 128, 255 fall in bin 7 * 64 + 4 *
      // 8 + 0 = 480.
      ++counts[n * n * ((n * p[2]) >> 8) + n * ((n * p[1]) >> 8) + ((n * p[0]) >> 8)];
    }
  }
  return kOk;
}

int32_t qfvideomskd_Histgram_Grey(hMemMgr mem, const MyImg* image, uint32_t counts[256]) {
  if (image == nullptr || counts == nullptr || image->pData == nullptr) return kBadGeometry;
  return GreyCounts(mem, *image, counts, [](int32_t, int32_t) { return true; });
}

int32_t qfvideomskd_Histgram_Grey_Local(hMemMgr mem, const MyImg* image, const MyImg* mask, uint32_t counts[256]) {
  if (image == nullptr || mask == nullptr || counts == nullptr || !Same(image, mask)) return kBadGeometry;
  return GreyCounts(mem, *image, counts, [mask](int32_t x, int32_t y) { return ByteRow(*mask, y)[x] == 255; });
}

// A threshold of -1 lies below every grey, so without a clear split all 255 pixels of the mask are
// kept. out is written in full and may be the mask itself, since each byte is read before it is
// replaced.
int32_t qfvideomskd_Otsu_Local(hMemMgr /*mem*/, const MyImg* grey, const MyImg* mask, MyImg* out, int32_t* score) {
  if (!Same(grey, mask) || !Same(grey, out)) return kBadGeometry;
  const OtsuResult r = OtsuScan(*grey, *mask, 0, 0, grey->lWidth - 1, grey->lHeight - 1);
  if (r.n == 0) return kNothing;
  if (score != nullptr) *score = r.best;
  for (int32_t y = 0; y < grey->lHeight; ++y) {
    const uint8_t* g = ByteRow(*grey, y);
    const uint8_t* m = ByteRow(*mask, y);
    uint8_t* o = ByteRow(*out, y);
    for (int32_t x = 0; x < grey->lWidth; ++x) o[x] = (m[x] == 255 && g[x] > r.threshold) ? 255 : 0;
  }
  return r.threshold;
}

// Rewrites out only inside the inclusive rect. The early returns all come before the first write,
// so a caller that passes the mask as out then keeps its region as it was.
int32_t qfvideomskd_Otsu_Local_Rect(hMemMgr /*mem*/, const MyImg* grey, const MyImg* mask, const QSE_RECT* rect,
                                    int32_t flag, MyImg* out, int32_t* score) {
  if (!Same(grey, mask) || !Same(grey, out) || rect == nullptr) return kNothing;
  // The last column and row are refused as well: in an image 100 wide, right may be at most 98.
  if (rect->left < 0 || rect->top < 0 || rect->right >= grey->lWidth - 1 || rect->bottom >= grey->lHeight - 1) {
    return kNothing;
  }
  const OtsuResult r = OtsuScan(*grey, *mask, rect->left, rect->top, rect->right, rect->bottom);
  if (r.n == 0) return kNothing;
  if (score != nullptr) *score = r.best;
  // A weak split is not applied. As p(1 - p) is at most 1/4, a score of 200 needs means at least
  // 29 levels apart, so past this line the threshold is not -1.
  if (r.best < 200) return r.threshold;
  // Eight levels of leeway: a threshold of 120 keeps greys from 113 up.
  const int32_t t = r.threshold - 8;
  int64_t nf = 0, fx = 0, fy = 0, bx = 0, by = 0;
  auto foreground = [&](int32_t x, int32_t y) { return ByteRow(*mask, y)[x] == 255 && ByteRow(*grey, y)[x] > t; };
  for (int32_t y = rect->top; y <= rect->bottom; ++y) {
    for (int32_t x = rect->left; x <= rect->right; ++x) {
      if (foreground(x, y)) {
        ++nf, fx += x, fy += y;
      } else {
        bx += x, by += y;
      }
    }
  }
  // With all masked pixels on one side there is nothing to cut, and the divisions below would have
  // a zero divisor.
  if (nf == 0 || nf == r.n) return t;
  if (flag == 0) {
    const int64_t xf = fx / nf, yf = fy / nf, xb = bx / (r.n - nf), yb = by / (r.n - nf);
    if (xb == xf || std::abs((yb - yf) / (xb - xf)) > 1) return t;
  }
  for (int32_t y = rect->top; y <= rect->bottom; ++y) {
    for (int32_t x = rect->left; x <= rect->right; ++x) ByteRow(*out, y)[x] = foreground(x, y) ? 255 : 0;
  }
  return t;
}

namespace {

// Two-class k-means seeded by the central third; `considered(x, y)` picks the pixels, `mask` holds the labels.
int32_t TwoClass(const MyImg& colour, MyImg* mask, const MyImg* region) {
  // A null region takes in the whole image. mask is cleared before the seeds are set, so region
  // and mask must be separate images.
  const int32_t w = colour.lWidth, h = colour.lHeight;
  auto considered = [&](int32_t x, int32_t y) { return region == nullptr || ByteRow(*region, y)[x] == 255; };
  int64_t total[3] = {}, count = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!considered(x, y)) continue;
      const uint8_t* p = ByteRow(colour, y) + 3 * x;
      for (int k = 0; k < 3; ++k) total[k] += p[k];
      ++count;
    }
  }
  for (int32_t y = 0; y < h; ++y) std::memset(ByteRow(*mask, y), 0, static_cast<size_t>(w));
  // The central third in both directions is the first foreground, columns 100 to 199 of 300. The
  // background needs no sums of its own, as they are the totals less these.
  int64_t sums[3] = {}, nf = 0;
  for (int32_t y = h / 3; y < 2 * h / 3; ++y) {
    for (int32_t x = w / 3; x < 2 * w / 3; ++x) {
      if (!considered(x, y)) continue;
      ByteRow(*mask, y)[x] = 255;
      const uint8_t* p = ByteRow(colour, y) + 3 * x;
      for (int k = 0; k < 3; ++k) sums[k] += p[k];
      ++nf;
    }
  }
  // An empty class would make means divide by zero. On this return mask holds only the seeds.
  if (nf == 0 || nf == count) return kNothing;
  int32_t fg[3], bg[3];
  auto means = [&] {
    for (int k = 0; k < 3; ++k) {
      fg[k] = static_cast<int32_t>(sums[k] / nf);
      bg[k] = static_cast<int32_t>((total[k] - sums[k]) / (count - nf));
    }
  };
  means();
  int64_t previous_changes = 0, previous_average = 0;
  for (;;) {
    int64_t changes = 0;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* m = ByteRow(*mask, y);
      for (int32_t x = 0; x < w; ++x) {
        if (!considered(x, y)) continue;
        const uint8_t* p = ByteRow(colour, y) + 3 * x;
        // Negative when the colour is nearer the foreground mean. A tie leaves the label, and as e
        // cannot pass both tests below, a pixel changes at most once per pass.
        const int64_t e = Distance2(p, fg) - Distance2(p, bg);
        if (m[x] == 0 && e < 0) m[x] = 255, ++changes;
        if (m[x] == 255 && e > 0) m[x] = 0, ++changes;
      }
    }
    // Stops when the average of this and the last pass's changes moves by less than 5. Passes with
    // 1000 and 400 changes average 500 and 700, so the loop goes on; a first pass with 9 or fewer
    // ends it at once.
    const int64_t average = (changes + previous_changes) >> 1;
    if (std::abs(average - previous_average) < 5) return kOk;
    previous_changes = changes, previous_average = average;
    int64_t s[3] = {}, n = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (!considered(x, y) || ByteRow(*mask, y)[x] != 255) continue;
        const uint8_t* p = ByteRow(colour, y) + 3 * x;
        for (int k = 0; k < 3; ++k) s[k] += p[k];
        ++n;
      }
    }
    // If either class has lost all its pixels, the previous means stay in use.
    if (n > 0 && n < count) {
      std::copy(s, s + 3, sums), nf = n;
      means();
    }
  }
}

// Class of a grey level: the number of thresholds at or below it.
int32_t ClassOf(const int32_t* thresholds, int32_t k, int32_t grey) {
  // The thresholds must ascend. With {85, 170} and k = 3, grey 84 is class 0, 85 is class 1 and
  // 200 is class 2.
  int32_t c = 0;
  while (c < k - 1 && thresholds[c] <= grey) ++c;
  return c;
}

// Splits the greys into k classes by quantiles and averages the colours of each one into its
// starting centre, three values per class in the image's byte order.
int32_t Seeds(hMemMgr mem, const MyImg& colour, const MyImg* mask, int32_t k, int32_t* centres) {
  uint32_t h[256];
  int32_t status = mask == nullptr ? qfvideomskd_Histgram_Grey(mem, &colour, h)
                                   : qfvideomskd_Histgram_Grey_Local(mem, &colour, mask, h);
  if (status != kOk) return status;
  OwnedImage grey(mem, colour.lWidth, colour.lHeight, 8, 1);
  auto thresholds = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(k));
  auto counts = Pooled<int64_t[]>::Make(mem, static_cast<size_t>(k) * 4);
  if (!grey || !thresholds || !counts) return kOutOfMemory;
  qfvideomskd_RGB2Grey(&colour, grey.get());
  int64_t total = 0;
  for (uint32_t v : h) total += v;
  int64_t cum = 0;
  int32_t g = 0;
  // Each threshold is the level at which the running count reaches its quantile, and the next walk starts above
  // it, so the thresholds ascend strictly. Once the levels run out, a threshold above every grey keeps the
  // remaining classes empty.
  for (int32_t i = 1; i < k; ++i) {
    const int64_t quantile = (i * total) / k;
    while (g <= 255) {
      cum += h[g];
      if (cum >= quantile) break;
      ++g;
    }
    thresholds[i - 1] = std::min(g, 256);
    if (g <= 255) ++g;
  }
  for (int32_t y = 0; y < colour.lHeight; ++y) {
    for (int32_t x = 0; x < colour.lWidth; ++x) {
      if (mask != nullptr && ByteRow(*mask, y)[x] != 255) continue;
      const int32_t c = ClassOf(thresholds.get(), k, ByteRow(*grey, y)[x]);
      const uint8_t* p = ByteRow(colour, y) + 3 * x;
      int64_t* e = &counts[static_cast<size_t>(c) * 4];
      ++e[0], e[1] += p[0], e[2] += p[1], e[3] += p[2];
    }
  }
  // An empty class gets the centre (0, 0, 0), which still takes part in Refine and can win dark
  // pixels there.
  std::memset(centres, 0, static_cast<size_t>(k) * 3 * sizeof(int32_t));
  for (int32_t c = 0; c < k; ++c) {
    const int64_t* e = &counts[static_cast<size_t>(c) * 4];
    if (e[0] == 0) continue;
    for (int j = 0; j < 3; ++j) centres[3 * c + j] = static_cast<int32_t>(e[j + 1] / e[0]);
  }
  return kOk;
}

// Assigns pixels to their nearest centre and moves the centres to the class means until the energy
// settles. Pixels outside the mask are not labelled, so labels keeps its former bytes there.
int32_t Refine(hMemMgr mem, const MyImg& colour, const MyImg* mask, int32_t k, MyImg* labels) {
  auto centres = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(k) * 3);
  auto sums = Pooled<int64_t[]>::Make(mem, static_cast<size_t>(k) * 4);
  if (!centres || !sums) return kOutOfMemory;
  const int32_t status = Seeds(mem, colour, mask, k, centres.get());
  if (status != kOk) return status;
  int64_t previous = 0;
  for (;;) {
    std::fill(sums.begin(), sums.end(), 0);
    int64_t energy = 0;
    for (int32_t y = 0; y < colour.lHeight; ++y) {
      for (int32_t x = 0; x < colour.lWidth; ++x) {
        if (mask != nullptr && ByteRow(*mask, y)[x] != 255) continue;
        const uint8_t* p = ByteRow(colour, y) + 3 * x;
        int32_t best = 0;
        // Above the largest distance between two colours, 3 * 255 * 255 = 195075, so the search
        // finds a class for any pixel. On a tie the lower class wins.
        int64_t least = 10000000;
        for (int32_t c = 0; c < k; ++c) {
          const int64_t d = Distance2(p, &centres[3 * c]);
          if (d < least) least = d, best = c;
        }
        ByteRow(*labels, y)[x] = static_cast<uint8_t>(best);
        int64_t* e = &sums[static_cast<size_t>(best) * 4];
        ++e[0], e[1] += p[0], e[2] += p[1], e[3] += p[2];
      }
    }
    for (int32_t c = 0; c < k; ++c) {
      const int64_t* e = &sums[static_cast<size_t>(c) * 4];
      if (e[0] == 0) continue;  // an empty class keeps its centre
      for (int j = 0; j < 3; ++j) centres[3 * c + j] = static_cast<int32_t>(e[j + 1] / e[0]);
    }
    // The energy needs a pass of its own because it is measured against the centres just moved.
    for (int32_t y = 0; y < colour.lHeight; ++y) {
      for (int32_t x = 0; x < colour.lWidth; ++x) {
        if (mask != nullptr && ByteRow(*mask, y)[x] != 255) continue;
        energy += Distance2(ByteRow(colour, y) + 3 * x, &centres[3 * ByteRow(*labels, y)[x]]);
      }
    }
    if (std::abs(energy - previous) <= 99) return kOk;
    previous = energy;
  }
}

bool Colour3(const MyImg* image) { return image != nullptr && image->pData != nullptr && image->lChannels == 3; }

}  // namespace

// Returns no status: unsuitable input leaves the mask untouched, and a kNothing from TwoClass is
// dropped.
void qfvideomskd_Kmeans(const MyImg* colour, MyImg* mask) {
  if (Colour3(colour) && Same(colour, mask)) TwoClass(*colour, mask, nullptr);
}

int32_t qfvideomskd_Kmeans_local(const MyImg* colour, const MyImg* region, MyImg* out) {
  if (!Colour3(colour) || !Same(colour, region) || !Same(colour, out)) return kBadGeometry;
  return TwoClass(*colour, out, region);
}

int32_t qfvideomskd_Kmeans3(const MyImg* colour, MyImg* mask) {
  if (!Colour3(colour) || !Same(colour, mask)) return kBadGeometry;
  const int32_t w = colour->lWidth, h = colour->lHeight;
  // Starting labels are 128 for the top third of the rows, 255 for the middle of the central third
  // and 0 for the rest.
  for (int32_t y = 0; y < h; ++y) {
    std::memset(ByteRow(*mask, y), y < h / 3 ? 128 : 0, static_cast<size_t>(w));
    if (y >= h / 3 && y < 2 * h / 3)
      std::memset(ByteRow(*mask, y) + w / 3, 255, static_cast<size_t>(2 * w / 3 - w / 3));
  }
  constexpr uint8_t kLabels[3] = {255, 128, 0};
  int32_t means[9] = {};  // empty classes keep their previous mean (0 at first)
  for (;;) {
    int64_t s[3][4] = {};
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t label = ByteRow(*mask, y)[x];
        const int c = label == 255 ? 0 : (label == 128 ? 1 : 2);
        const uint8_t* p = ByteRow(*colour, y) + 3 * x;
        ++s[c][0], s[c][1] += p[0], s[c][2] += p[1], s[c][3] += p[2];
      }
    }
    for (int c = 0; c < 3; ++c) {
      if (s[c][0] == 0) continue;
      for (int j = 0; j < 3; ++j) means[3 * c + j] = static_cast<int32_t>(s[c][j + 1] / s[c][0]);
    }
    int64_t changes = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = ByteRow(*colour, y) + 3 * x;
        uint32_t d[3];
        // The distances are compared as whole numbers, so nearly equal ones can tie. Unless one
        // class is strictly nearest, best stays -1 and the pixel keeps its label.
        for (int c = 0; c < 3; ++c) d[c] = LSQRT(static_cast<uint32_t>(Distance2(p, &means[3 * c])));
        int best = -1;
        if (d[0] < d[1] && d[0] < d[2]) best = 0;
        if (d[1] < d[0] && d[1] < d[2]) best = 1;
        if (d[2] < d[0] && d[2] < d[1]) best = 2;
        uint8_t& label = ByteRow(*mask, y)[x];
        if (best >= 0 && label != kLabels[best]) label = kLabels[best], ++changes;
      }
    }
    if (changes < 5) return kOk;
  }
}

// centres must have room for 3 * k values. With k = 1 there is no threshold, and the single centre
// is the mean colour.
int32_t qfvideomskd_KmeansInitial(hMemMgr mem, const MyImg* colour, int32_t k, int32_t* centres) {
  if (!Colour3(colour) || centres == nullptr || k < 1) return kBadGeometry;
  return Seeds(mem, *colour, nullptr, k, centres);
}

int32_t qfvideomskd_KmeansInitial_local(hMemMgr mem, const MyImg* colour, const MyImg* mask, int32_t k,
                                        int32_t* centres) {
  if (!Colour3(colour) || !Same(colour, mask) || centres == nullptr || k < 1) return kBadGeometry;
  return Seeds(mem, *colour, mask, k, centres);
}

// A label is one byte, which limits k to 256.
int32_t qfvideomskd_KmeansNew(hMemMgr mem, const MyImg* colour, int32_t k, MyImg* labels) {
  if (!Colour3(colour) || !Same(colour, labels) || k < 2 || k > 256) return kBadGeometry;
  return Refine(mem, *colour, nullptr, k, labels);
}

// Only pixels where the mask is exactly 255 shape the centres and receive a label from 0 to k - 1.
int32_t qfvideomskd_kmeansNew_local(hMemMgr mem, const MyImg* colour, const MyImg* mask, int32_t k, MyImg* labels) {
  if (!Colour3(colour) || !Same(colour, labels) || !Same(colour, mask) || k < 2 || k > 256) return kBadGeometry;
  return Refine(mem, *colour, mask, k, labels);
}
