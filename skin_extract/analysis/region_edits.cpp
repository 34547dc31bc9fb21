// Mask edits by colour model (histogram shares and Gaussian likelihoods), run erasing, resizing by crop or
// extension, and rotations by quarter turns or by any angle with a map that rotates a result back.
#include <algorithm>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Edits byte masks that mark a region of an image, and turns or resizes images. The colour edits
// first measure the pixels whose mask byte is 255, then walk the image and set or clear mask bytes
// in place. That measured model is complete before the first edit, so earlier changes don't shift
// later decisions in the same call, while a second call measures the changed mask. Rotation at a
// free angle also fills a map of where source pixels went, which the reverse rotation needs along
// with the rotated image.
constexpr int32_t kShareBins = 32;

// The mask may be larger than the image, because the walks run over the image's size and index
// both by the same x and y.
bool Usable(const MyImg* image, const MyImg* mask) {
  return image != nullptr && mask != nullptr && image->pData != nullptr && mask->pData != nullptr &&
         mask->lWidth >= image->lWidth && mask->lHeight >= image->lHeight;
}

// A channel count of zero or less counts as one byte per pixel, so the walk still advances.
int32_t Stride(const MyImg& m) { return m.lChannels > 0 ? m.lChannels : 1; }

// Calls edit(pixel, mask byte) for every pixel; the histogram routines' model is built first.
template <class Edit>
void ForEachMasked(const MyImg& image, MyImg* mask, Edit edit) {
  for (int32_t y = 0; y < image.lHeight; ++y) {
    const uint8_t* row = ByteRow(image, y);
    uint8_t* m = ByteRow(*mask, y);
    for (int32_t x = 0; x < image.lWidth; ++x) edit(row + x * Stride(image), &m[x], x, y);
  }
}

// Prunes or grows by each colour's share of the region's 32-bin histogram.
template <class Edit>
int32_t ByShare(hMemMgr mem, const MyImg* image, MyImg* mask, Edit edit) {
  if (!Usable(image, mask)) return kMissing;
  QSE_COUNT_HIST hist{kShareBins, 0, nullptr};
  const int32_t status = qfvideomskd_Region_Histgram(mem, image, mask, 255, &hist);
  if (status != kOk) return status;
  // The cells are adopted only after the status check, so a failed histogram returns before its
  // cell pointer is used.
  auto cells = Pooled<int32_t[]>::Adopt(mem, hist.plCells, static_cast<size_t>(kShareBins) * kShareBins * kShareBins);
  // An empty region gives a total of 0; dividing by 1 instead keeps the shares finite.
  const double total = hist.lTotal > 0 ? hist.lTotal : 1;
  ForEachMasked(*image, mask, [&](const uint8_t* p, uint8_t* m, int32_t x, int32_t) {
    // Dropping three bits maps each byte to 0..31. Bytes (200, 100, 50) give 25, 12 and 6, so the
    // cell is 6 * 1024 + 12 * 32 + 25 = 6553. The order of the three bytes must match the one the
    // histogram was filled with.
    const double share = cells[(p[2] >> 3) * 1024 + (p[1] >> 3) * 32 + (p[0] >> 3)] / total;
    edit(share, m, x);
  });
  return kOk;
}

// A level outside 0..2 yields -1, which the callers' t > 0 test turns into no pruning.
float Threshold(int32_t level, float a, float b, float c) {
  return level == 0 ? a : (level == 1 ? b : (level == 2 ? c : -1.0f));
}

// Widens before multiplying, so the square and the sums built on it stay in 64 bits.
int64_t Sq(int32_t v) { return int64_t{v} * v; }

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t qfvideomskd_ExtendRegion_ByHistgram(hMemMgr mem, const MyImg* image, MyImg* mask) {
  return ByShare(mem, image, mask, [](double share, uint8_t* m, int32_t) {
    // Only zero bytes are raised; partial values stay. As a double, 0.01f lies just under 0.01, so
    // a colour held by 1 pixel in 100 passes the strict comparison.
    if (*m == 0 && share > static_cast<double>(0.01f)) *m = 255;
  });
}

int32_t qfvideomskd_RemoveRegion_ByHistgram(hMemMgr mem, const MyImg* image, MyImg* mask, int32_t level) {
  const float t = Threshold(level, 0.004f, 0.006f, 0.008f);
  return ByShare(mem, image, mask, [t](double share, uint8_t* m, int32_t) {
    // Only full 255 bytes can be cleared. A colour's share is the same wherever it occurs, so its
    // 255 pixels go or stay together.
    if (*m == 255 && t > 0.0f && share < static_cast<double>(t)) *m = 0;
  });
}

int32_t qfvideomskd_RemoveLocalRegion_ByHistgram(hMemMgr mem, const MyImg* image, MyImg* mask, int32_t x0, int32_t x1,
                                                 int32_t level) {
  const float t = Threshold(level, 0.008f, 0.012f, 0.02f);
  return ByShare(mem, image, mask, [=](double share, uint8_t* m, int32_t x) {
    // Columns strictly between x0 and x1 are protected and pruning acts outside them. With x0 = 10
    // and x1 = 20, columns 11 to 19 are kept, while 10 and 20 can still be cleared.
    if (*m == 255 && !(x0 < x && x < x1) && t > 0.0f && share < static_cast<double>(t)) *m = 0;
  });
}

namespace {
// Prunes the non-zero mask pixels that `keep(pixel, gauss)` rejects, by the Gaussian of the 255 pixels.
template <class Keep>
int32_t ByGauss(const MyImg* image, MyImg* mask, Keep keep) {
  if (!Usable(image, mask)) return kMissing;
  // The first three values are used as channel centres, the last three as squared spreads, in the
  // same channel order as the pixel bytes.
  int32_t g[6] = {};
  const int32_t status = qfvideomskd_Region_Gaussian_BGR(image, mask, 255, g);
  if (status != kOk) return status;
  ForEachMasked(*image, mask, [&](const uint8_t* p, uint8_t* m, int32_t, int32_t) {
    // The model comes from the 255 pixels, but partial values are tested too. A pixel that passes
    // keeps its value.
    if (*m != 0 && !keep(p, g)) *m = 0;
  });
  return kOk;
}
}  // namespace

int32_t qfvideomskd_RemoveReg_byGauss_BGR(const MyImg* image, MyImg* mask) {
  return ByGauss(image, mask, [](const uint8_t* p, const int32_t* g) {
    for (int j = 0; j < 3; ++j) {
      // Each channel must pass by itself. With a spread of 12 the limit is 36: a difference of 5
      // gives 25 and passes, 6 gives 36 and is rejected.
      if (Sq(p[j] - g[j]) >= 3 * int64_t{g[3 + j]}) return false;
    }
    return true;
  });
}

int32_t qfvideomskd_RemoveReg_byGauss_YUV(const MyImg* image, MyImg* mask, int32_t level) {
  static constexpr int32_t kFactors[4][3] = {{8, 4, 4}, {6, 3, 3}, {6, 2, 2}, {4, 2, 2}};
  // Higher levels have equal or smaller factors and so prune more. Outside 0..3 the factor becomes
  // 0, no squared difference is below the limit, and the non-zero mask pixels are cleared.
  const int32_t* k = level >= 0 && level < 4 ? kFactors[level] : nullptr;
  return ByGauss(image, mask, [k](const uint8_t* p, const int32_t* g) {
    for (int j = 0; j < 3; ++j) {
      if (Sq(p[j] - g[j]) >= (k != nullptr ? k[j] : 0) * int64_t{g[3 + j]}) return false;
    }
    return true;
  });
}

int32_t qfvideomskd_RemoveRegion_ByGauss(const MyImg* image, MyImg* mask, int32_t level) {
  // Levels 1 to 4 demand a rising likelihood and so keep fewer pixels; other levels give -1, which
  // keeps them all.
  const float t = level == 1 ? 0.008f : (level == 2 ? 0.015f : (level == 3 ? 0.05f : (level == 4 ? 0.1f : -1.0f)));
  return ByGauss(image, mask, [t](const uint8_t* p, const int32_t* g) {
    if (t < 0.0f) return true;
    // The weights are fixed point, scaled by 100000, and the + 1 keeps a zero spread from dividing
    // by zero. The first channel counts a tenth as much as the others. With g[4] = 12, a1 is
    // 200000 / 25 = 8000; a difference of 5 there adds 200000, which is an energy of 2 and a
    // likelihood near 0.135, enough for each level.
    const auto a0 = static_cast<int64_t>(100000.0f * 0.2f / static_cast<float>(2 * g[3] + 1));
    const auto a1 = static_cast<int64_t>(100000.0f * 2.0f / static_cast<float>(2 * g[4] + 1));
    const auto a2 = static_cast<int64_t>(100000.0f * 2.0f / static_cast<float>(2 * g[5] + 1));
    // 64 bits: the energy of a far colour passes 32 and would leave the exponential's table.
    const int64_t e = a0 * Sq(p[0] - g[0]) + a1 * Sq(p[1] - g[1]) + a2 * Sq(p[2] - g[2]);
    return FEXP(-(static_cast<float>(e) * 0.00001f)) >= t;
  });
}

// Grows the mask only in a band below the rectangle, though the colour model is measured over the
// whole masked region. Pixels are only raised to 255 here, never cleared.
int32_t qfvideomskd_ExtendRegionLocal_ByGauss(const MyImg* image, MyImg* mask, float scale, const QSE_RECT* rect) {
  if (!Usable(image, mask) || rect == nullptr) return kMissing;
  int32_t g[6] = {};
  const int32_t status = qfvideomskd_Region_Gaussian_BGR(image, mask, 255, g);
  if (status != kOk) return status;
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  // The band starts at the rectangle's bottom, reaches two thirds of its height further down and
  // is inset by a quarter of its width on both sides. A rectangle from (100, 40) to (180, 130)
  // gives rows 130 to 189 and columns 120 to 159, before clipping to the image.
  const int32_t y0 = std::max(rect->bottom, 0), y1 = std::min(rect->bottom + 2 * h / 3, image->lHeight - 1);
  const int32_t x0 = std::max(rect->left + w / 4, 0), x1 = std::min(rect->right - w / 4, image->lWidth);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = ByteRow(*image, y);
    uint8_t* m = ByteRow(*mask, y);
    for (int32_t x = x0; x < x1; ++x) {
      const uint8_t* p = row + x * Stride(*image);
      float sum = 0.0f;
      for (int j = 0; j < 3; ++j) {
        // The + 1 keeps the divisor above zero for a flat channel when scale is not negative. A
        // larger scale accepts colours further from the centre.
        sum += static_cast<float>(Sq(p[j] - g[j])) / (static_cast<float>(g[3 + j]) * scale + 1.0f);
      }
      // The limit 0.015 corresponds to a sum of about 4.2 over the three channels.
      if (FEXP(-sum) > 0.015f) m[x] = 255;
    }
  }
  return kOk;
}

// Works on each row alone. Bytes other than 255 end a run and are left unchanged.
int32_t qfvideomskd_Line_Erase_X(MyImg* mask, const QSE_RECT* rect, int32_t min_length) {
  if (mask == nullptr || rect == nullptr || mask->pData == nullptr) return kMissing;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    uint8_t* row = ByteRow(*mask, y);
    for (int32_t x = 0; x < mask->lWidth;) {
      if (row[x] != 255) {
        ++x;
        continue;
      }
      int32_t end = x;
      while (end < mask->lWidth && row[end] == 255) ++end;
      // A run as long as min_length stays: with 5, a run of 4 is erased and one of 5 is kept.
      if (end - x < min_length) std::memset(row + x, 0, static_cast<size_t>(end - x));
      x = end;
    }
  }
  return kOk;
}

int32_t qfvideomskd_MakeSameSize(MyImg* target, const MyImg* source, int32_t fill) {
  if (target == nullptr || source == nullptr || target->pData == nullptr || source->pData == nullptr) {
    return kMissing;
  }
  // Checked before both copy paths, since neither converts between channel counts.
  if (target->lChannels != source->lChannels) return kBadGeometry;
  if (target->lWidth == source->lWidth && target->lHeight == source->lHeight) {
    std::memcpy(target->pData, source->pData, static_cast<size_t>(std::min(source->lSize, target->lSize)));
    return kOk;
  }
  for (int32_t y = 0; y < target->lHeight; ++y) {
    uint8_t* out = ByteRow(*target, y);
    for (int32_t x = 0; x < target->lWidth; ++x) {
      // Both images share their top left corner and nothing is scaled: a larger source is cropped
      // on the right and bottom, a smaller one is padded there with the low eight bits of fill.
      out[x] = (x < source->lWidth && y < source->lHeight) ? ByteRow(*source, y)[x] : static_cast<uint8_t>(fill);
    }
  }
  return kOk;
}

namespace {

// A fresh output of the given size with the source's depth and channels, the old one released first.
MyImg* Remake(hMemMgr mem, const MyImg& source, int32_t w, int32_t h, MyImg** output) {
  // The source is still read after this release, so *output must not be the source image itself.
  qfvideomskd_ReleaseImg(mem, output);
  *output = qfvideomskd_CreateImg(mem, w, h, source.lDepth, source.lChannels);
  return *output;
}

// Output pixel (x, y) takes source pixel at(x, y).
template <class At>
int32_t QuarterTurn(hMemMgr mem, const MyImg* source, MyImg** output, bool swap, At at) {
  if (source == nullptr || output == nullptr || source->pData == nullptr) return kBadGeometry;
  const int32_t w = swap ? source->lHeight : source->lWidth;
  const int32_t h = swap ? source->lWidth : source->lHeight;
  MyImg* out = Remake(mem, *source, w, h, output);
  if (out == nullptr) return kOutOfMemory;
  const int32_t bytes = source->lChannels * source->lDepth / 8;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The loop runs over output pixels and asks for the source of each, so every output pixel is
      // written exactly once.
      int32_t sx = 0, sy = 0;
      at(x, y, &sx, &sy);
      std::memcpy(ByteRow(*out, y) + x * bytes, ByteRow(*source, sy) + sx * bytes, static_cast<size_t>(bytes));
    }
  }
  return kOk;
}

}  // namespace

int32_t qfvideomskd_rotate_clockwise_90(hMemMgr mem, const MyImg* source, MyImg** output) {
  // The height is read before QuarterTurn checks the source, hence the null test here.
  const int32_t hs = source != nullptr ? source->lHeight : 0;
  // For a source 4 wide and 3 high the output is 3 by 4, and its top left pixel takes source (0,
  // 2), the bottom left one.
  return QuarterTurn(mem, source, output, true,
                     [hs](int32_t x, int32_t y, int32_t* sx, int32_t* sy) { *sx = y, *sy = hs - 1 - x; });
}

int32_t qfvideomskd_rotate_clockwise_180(hMemMgr mem, const MyImg* source, MyImg** output) {
  const int32_t ws = source != nullptr ? source->lWidth : 0, hs = source != nullptr ? source->lHeight : 0;
  return QuarterTurn(mem, source, output, false,
                     [ws, hs](int32_t x, int32_t y, int32_t* sx, int32_t* sy) { *sx = ws - 1 - x, *sy = hs - 1 - y; });
}

int32_t qfvideomskd_rotate_unclockwise_90(hMemMgr mem, const MyImg* source, MyImg** output) {
  const int32_t ws = source != nullptr ? source->lWidth : 0;
  // For a source 4 wide and 3 high, the output's top left pixel takes source (3, 0), the top right
  // one.
  return QuarterTurn(mem, source, output, true,
                     [ws](int32_t x, int32_t y, int32_t* sx, int32_t* sy) { *sx = ws - 1 - y, *sy = x; });
}

// Walks the output and looks up the nearest source pixel, so the turned picture has no gaps. The
// map has the source's size and stores, at each source pixel hit, the output x and y. If the
// output can't be created, the new map remains in *map.
int32_t qfvideomskd_RotateImgClockwise(hMemMgr mem, const MyImg* source, int32_t angle, MyImg** output, MyImg** map) {
  if (source == nullptr || output == nullptr || map == nullptr || source->pData == nullptr) return kMissing;
  const int32_t w = source->lWidth, h = source->lHeight;
  qfvideomskd_ReleaseImg(mem, map);
  *map = qfvideomskd_CreateImg(mem, w, h, 32, 2);
  if (*map == nullptr) return kOutOfMemory;
  const auto theta = static_cast<float>(angle * 3.141592653589793 / 180.0);
  const float co = FCOS(theta), si = FSIN(theta);
  int32_t rw = 0, rh = 0;
  qfvideomskd_GetRolledSize(w, h, angle, &rw, &rh);
  MyImg* out = Remake(mem, *source, rw, rh, output);
  if (out == nullptr) return kOutOfMemory;
  // These offsets send the output's centre to the source's centre: at x = (rw - 1) / 2 and y = (rh
  // - 1) / 2 the rotated terms cancel, leaving (w - 1) / 2 and (h - 1) / 2.
  const auto ox = static_cast<float>(si * (rh - 1) * -0.5 + co * (rw - 1) * -0.5 + (w - 1) * 0.5);
  const auto oy = static_cast<float>((rh - 1) * -0.5 * co + (rw - 1) * 0.5 * si + (h - 1) * 0.5);
  const int32_t bytes = source->lChannels * source->lDepth / 8;
  for (int32_t y = 0; y < rh; ++y) {
    for (int32_t x = 0; x < rw; ++x) {
      const float fx = si * static_cast<float>(y) + co * static_cast<float>(x) + ox;
      const float fy = co * static_cast<float>(y) - si * static_cast<float>(x) + oy;
      const int32_t xs = RoundHalfUp(fx), ys = RoundHalfUp(fy);
      uint8_t* o = ByteRow(*out, y) + x * bytes;
      if (xs >= 0 && xs < w && ys >= 0 && ys < h) {
        std::memcpy(o, ByteRow(*source, ys) + xs * bytes, static_cast<size_t>(bytes));
        int32_t* entry = ValueRow(**map, ys) + 2 * xs;
        // When several output pixels round to one source pixel, the last one visited wins.
        entry[0] = x, entry[1] = y;
      } else {
        // Output corners that fall outside the source are filled with 255.
        std::memset(o, 255, static_cast<size_t>(bytes));
      }
    }
  }
  return kOk;
}

int32_t qfvideomskd_RotateImg(hMemMgr mem, const MyImg* source, int32_t angle, MyImg** output, MyImg** map,
                              int32_t tolerance) {
  if (source == nullptr || output == nullptr || map == nullptr) return kMissing;
  while (angle < 0) angle += 360;
  // Together with the loop above this brings the angle into 0..360, with 360 itself left as it is.
  if (angle > 360) angle %= 360;
  // With a tolerance of 5, -88 becomes 272, which is 2 away from 270, and takes the plain quarter
  // turn. These shortcuts don't touch *map; it is filled only on the last path. A tolerance of 0
  // turns them off.
  auto near = [&](int32_t a) { return (angle - a < 0 ? a - angle : angle - a) < tolerance; };
  if (near(90)) return qfvideomskd_rotate_clockwise_90(mem, source, output);
  if (near(180)) return qfvideomskd_rotate_clockwise_180(mem, source, output);
  if (near(270)) return qfvideomskd_rotate_unclockwise_90(mem, source, output);
  return qfvideomskd_RotateImgClockwise(mem, source, angle, output, map);
}

int32_t qfvideomskd_ReRotateImg(hMemMgr mem, const MyImg* map, const MyImg* rotated, MyImg** output) {
  if (map == nullptr || rotated == nullptr || output == nullptr || map->pData == nullptr || rotated->pData == nullptr) {
    return kMissing;
  }
  qfvideomskd_ReleaseImg(mem, output);
  *output = qfvideomskd_CreateImg(mem, map->lWidth, map->lHeight, rotated->lDepth, rotated->lChannels);
  if (*output == nullptr) return kOutOfMemory;
  MyImg& out = **output;
  const int32_t bytes = rotated->lChannels * rotated->lDepth / 8;
  auto clamp = [](int32_t v, int32_t size) { return v <= 0 ? 0 : (v >= size ? std::max(size - 1, 0) : v); };
  for (int32_t y = 0; y < out.lHeight; ++y) {
    const int32_t* entry = ValueRow(*map, y);
    for (int32_t x = 0; x < out.lWidth; ++x) {
      // Entries outside the rotated image are pulled to its nearest edge, so the copy stays within
      // its rows and columns.
      const int32_t mx = clamp(entry[2 * x], rotated->lWidth), my = clamp(entry[2 * x + 1], rotated->lHeight);
      std::memcpy(ByteRow(out, y) + x * bytes, ByteRow(*rotated, my) + mx * bytes, static_cast<size_t>(bytes));
    }
  }
  // Closes single-pixel holes left by rounding. The border is skipped because its pixels lack one
  // of the four neighbours read here.
  for (int32_t y = 1; y + 1 < out.lHeight; ++y) {
    for (int32_t x = 1; x + 1 < out.lWidth; ++x) {
      uint8_t* p = ByteRow(out, y) + x * bytes;
      if (p[0] >= 255) continue;
      const int32_t full = (ByteRow(out, y)[(x - 1) * bytes] == 255) + (ByteRow(out, y - 1)[x * bytes] == 255) +
                           (ByteRow(out, y)[(x + 1) * bytes] == 255) + (ByteRow(out, y + 1)[x * bytes] == 255);
      // Three full neighbours out of four suffice, judged by the first byte alone. The pass works
      // in place, so a pixel filled here counts as full for the ones to its right and below.
      if (full >= 3) std::memset(p, 255, static_cast<size_t>(bytes));
    }
  }
  return kOk;
}
