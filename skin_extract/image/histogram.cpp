// Colour histograms over B,G,R or YUYV images under a mask: hard counts of two mask values, and soft counts that
// spread each pixel over its eight neighbouring bins with trilinear weights.
#include <cstddef>
#include <cstring>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/pixel_reader.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

int64_t Cells(const Hist& h) { return int64_t{h.lBins0} * h.lBins1 * h.lBins2; }

void Clear(Hist* h) {
  if (h->plCounts != nullptr && Cells(*h) > 0) {
    std::memset(h->plCounts, 0, static_cast<size_t>(Cells(*h)) * sizeof(int32_t));
  }
}

int32_t HardCell(const Hist& h, int32_t c0, int32_t c1, int32_t c2) {
  return ((h.lBins0 * c0) >> 8) * h.lBins1 * h.lBins2 + ((h.lBins1 * c1) >> 8) * h.lBins2 + ((h.lBins2 * c2) >> 8);
}

bool Usable(const Img* image, const MyImg* mask, const Hist* fg, const Hist* bg) {
  return image != nullptr && mask != nullptr && fg != nullptr && bg != nullptr && image->ppu8Plane[0] != nullptr &&
         mask->pData != nullptr && mask->lWidth >= image->lWidth && mask->lHeight >= image->lHeight;
}

// The opening of every count: the arguments checked and both histograms cleared, or the code that refuses them. A
// histogram without cells is answered with `no_cells`.
int32_t StartCount(const Img* image, const MyImg* mask, Hist* fg, Hist* bg, int32_t format, int32_t no_cells) {
  if (!Usable(image, mask, fg, bg)) return kMissing;
  if (image->lPixelArrayFormat != format) return kBadGeometry;
  if (fg->plCounts == nullptr || bg->plCounts == nullptr) return no_cells;
  Clear(fg);
  Clear(bg);
  return kOk;
}

int32_t HardCount(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value, Hist* fg, Hist* bg,
                  int32_t format) {
  if (const int32_t code = StartCount(image, mask, fg, bg, format, kMissing); code != kOk) return code;
  fg->lTotal = 0;
  bg->lTotal = 0;
  ForEachPixel(*image, *mask, [&](int32_t c0, int32_t c1, int32_t c2, int32_t m) {
    if (m == fg_value) {
      ++fg->plCounts[HardCell(*fg, c0, c1, c2)];
      ++fg->lTotal;
    } else if (m == bg_value) {
      ++bg->plCounts[HardCell(*bg, c0, c1, c2)];
      ++bg->lTotal;
    }
  });
  return kOk;
}

// How a soft count spreads one channel value over its two neighbouring bins: the lower bin (index i - 1) and the
// upper bin (index i), each with its share; -1 when absent.
struct Spread {
  int16_t index[2];
  int16_t share[2];
};

Spread SpreadOf(int32_t value, int32_t width, int32_t bins) {
  const int32_t i = (value + width / 2) / width;
  const int32_t lo = width * i - width / 2;
  const int32_t hi = lo + width;
  return {
      {static_cast<int16_t>((lo < 1 || i == 0) ? -1 : i - 1), static_cast<int16_t>((hi > 255 || i >= bins) ? -1 : i)},
      {static_cast<int16_t>(hi - value), static_cast<int16_t>(value - lo)}};
}

// The bin widths of the three channels and the shift that divides by their product; false for bin counts the soft
// count refuses (a bin wider than the range, or widths whose product is no power of two), which add nothing.
bool BinWidths(const int32_t (&bins)[3], int32_t (&width)[3], int32_t* shift) {
  if (bins[0] <= 0 || bins[1] <= 0 || bins[2] <= 0) return false;
  for (int k = 0; k < 3; ++k) {
    width[k] = 256 / bins[k];
    if (width[k] == 0) return false;
  }
  const int32_t product = width[0] * width[1] * width[2];
  if ((product & (product - 1)) != 0) return false;
  *shift = 0;
  while ((1 << *shift) < product) ++*shift;
  return true;
}

// Adds the weight to the pixel's eight neighbouring cells; the highest count among the cells it touched, or 0.
int32_t AddSpreads(const Spread& s0, const Spread& s1, const Spread& s2, int32_t* cells, int32_t weight, int32_t bins1,
                   int32_t bins2, int32_t shift) {
  int32_t peak = 0;
  for (int a = 0; a < 2; ++a) {
    if (s0.index[a] < 0) continue;
    const int64_t weight_a = int64_t{weight} * s0.share[a];
    for (int b = 0; b < 2; ++b) {
      if (s1.index[b] < 0) continue;
      const int64_t weight_ab = weight_a * s1.share[b];
      int32_t* line = cells + static_cast<ptrdiff_t>(s0.index[a] * bins1 + s1.index[b]) * bins2;
      for (int c = 0; c < 2; ++c) {
        if (s2.index[c] < 0) continue;
        int32_t& cell = line[s2.index[c]];
        cell += static_cast<int32_t>((weight_ab * s2.share[c]) >> shift);
        peak = cell > peak ? cell : peak;
      }
    }
  }
  return peak;
}

// A histogram's spreads of every channel value, worked out once per count rather than per pixel (four divisions a
// channel, which on ARMv7 are calls).
struct TriLinearBins {
  bool usable = false;
  int32_t shift = 0;
  Spread spread[3][256];
};

void MakeTriLinearBins(const Hist& h, TriLinearBins* out) {
  const int32_t bins[3] = {h.lBins0, h.lBins1, h.lBins2};
  int32_t width[3];
  out->usable = BinWidths(bins, width, &out->shift);
  if (!out->usable) return;
  for (int k = 0; k < 3; ++k) {
    for (int32_t value = 0; value < 256; ++value) out->spread[k][value] = SpreadOf(value, width[k], bins[k]);
  }
}

int32_t AddTriLinear(const TriLinearBins& b, const Hist& h, uint32_t pixel, int32_t weight) {
  if (h.plCounts == nullptr || !b.usable) return 0;
  return AddSpreads(b.spread[0][(pixel >> 16) & 0xFF], b.spread[1][(pixel >> 8) & 0xFF], b.spread[2][pixel & 0xFF],
                    h.plCounts, weight, h.lBins1, h.lBins2, b.shift);
}

// Soft counting; weigh(m, &fg_weight, &bg_weight) gives the two weights of a pixel with mask byte m. A histogram
// without cells is answered with `no_cells`: a missing pointer for the B,G,R members, bad geometry for the YUYV ones.
template <class Weigh>
int32_t SoftCount(const Img* image, const MyImg* mask, Hist* fg, Hist* bg, int32_t format, int32_t no_cells,
                  Weigh weigh) {
  if (const int32_t code = StartCount(image, mask, fg, bg, format, no_cells); code != kOk) return code;
  int32_t fg_peak = 0;
  int32_t bg_peak = 0;
  TriLinearBins fg_bins;
  TriLinearBins bg_bins;
  MakeTriLinearBins(*fg, &fg_bins);
  MakeTriLinearBins(*bg, &bg_bins);
  ForEachPixel(*image, *mask, [&](int32_t c0, int32_t c1, int32_t c2, int32_t m) {
    int32_t wf = 0;
    int32_t wb = 0;
    weigh(m, &wf, &wb);
    const auto packed = static_cast<uint32_t>(c0 << 16 | c1 << 8 | c2);
    if (wf > 0) {
      const int32_t peak = AddTriLinear(fg_bins, *fg, packed, wf);
      fg_peak = peak > fg_peak ? peak : fg_peak;
    }
    if (wb > 0) {
      const int32_t peak = AddTriLinear(bg_bins, *bg, packed, wb);
      bg_peak = peak > bg_peak ? peak : bg_peak;
    }
  });
  fg->lTotal = fg_peak;
  bg->lTotal = bg_peak;
  return kOk;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t qfvideomskd_HistCreate(hMemMgr mem, Hist* hist) {
  if (hist == nullptr) return kMissing;
  const int64_t cells = int64_t{hist->lBins0} * hist->lBins1 * hist->lBins2;
  if (hist->lBins0 <= 0 || hist->lBins1 <= 0 || hist->lBins2 <= 0 || cells <= 0) return kOk;
  if (cells > INT32_MAX / 4) return kOutOfMemory;
  hist->plCounts = static_cast<int32_t*>(MMemAlloc(mem, static_cast<uint32_t>(cells * 4)));
  return hist->plCounts == nullptr ? kOutOfMemory : kOk;
}

void qfvideomskd_HistRelease(hMemMgr mem, Hist* hist) {
  if (hist == nullptr || hist->plCounts == nullptr) return;
  MMemFree(mem, hist->plCounts);
  hist->plCounts = nullptr;
}

int32_t qfvideomskd_Histo_BGR(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value, Hist* fg,
                              Hist* bg) {
  return HardCount(image, mask, fg_value, bg_value, fg, bg, kFmtBgr);
}

int32_t qfvideomskd_Hist_YUYV(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value, Hist* fg,
                              Hist* bg) {
  return HardCount(image, mask, fg_value, bg_value, fg, bg, kFmtYuyv);
}

int32_t qfvideomskd_CalcHistogram(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value, Hist* fg,
                                  Hist* bg) {
  if (!Usable(image, mask, fg, bg)) return kMissing;
  if (image->lPixelArrayFormat == kFmtBgr) return qfvideomskd_Histo_BGR(image, mask, fg_value, bg_value, fg, bg);
  if (image->lPixelArrayFormat == kFmtYuyv) return qfvideomskd_Hist_YUYV(image, mask, fg_value, bg_value, fg, bg);
  return kOk;
}

int32_t qfvideomskd_Histo_TriLinear_BGR(const Img* image, const MyImg* mask, Hist* fg, Hist* bg) {
  return SoftCount(image, mask, fg, bg, kFmtBgr, kMissing, [](int32_t m, int32_t* wf, int32_t* wb) {
    *wf = m;
    *wb = 255 - m;
  });
}

int32_t qfvideomskd_Hist_TriLinear_YUYV(const Img* image, const MyImg* mask, Hist* fg, Hist* bg) {
  return SoftCount(image, mask, fg, bg, kFmtYuyv, kBadGeometry, [](int32_t m, int32_t* wf, int32_t* wb) {
    *wf = m;
    *wb = 255 - m;
  });
}

namespace {
// Two mask values with one fixed weight: 800 for the B,G,R member, 255 for the YUYV one.
constexpr int32_t kBgrFixedWeight = 800;
constexpr int32_t kYuyvFixedWeight = 255;
}  // namespace

int32_t qfvideomskd_Histo_BGR_TriLinear(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value,
                                        Hist* fg, Hist* bg) {
  return SoftCount(image, mask, fg, bg, kFmtBgr, kMissing, [=](int32_t m, int32_t* wf, int32_t* wb) {
    *wf = m == fg_value ? kBgrFixedWeight : 0;
    *wb = (m != fg_value && m == bg_value) ? kBgrFixedWeight : 0;
  });
}

int32_t qfvideomskd_Hist_YUYV_TriLinear(const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value,
                                        Hist* fg, Hist* bg) {
  return SoftCount(image, mask, fg, bg, kFmtYuyv, kBadGeometry, [=](int32_t m, int32_t* wf, int32_t* wb) {
    *wf = m == fg_value ? kYuyvFixedWeight : 0;
    *wb = (m != fg_value && m == bg_value) ? kYuyvFixedWeight : 0;
  });
}

int32_t qfvideomskd_Hist_TriLinearAdd(uint32_t pixel, int32_t* cells, int32_t weight, int32_t bins0, int32_t bins1,
                                      int32_t bins2) {
  const int32_t bins[3] = {bins0, bins1, bins2};
  int32_t width[3];
  int32_t shift = 0;
  if (cells == nullptr || !BinWidths(bins, width, &shift)) return 0;
  return AddSpreads(SpreadOf(static_cast<int32_t>((pixel >> 16) & 0xFF), width[0], bins0),
                    SpreadOf(static_cast<int32_t>((pixel >> 8) & 0xFF), width[1], bins1),
                    SpreadOf(static_cast<int32_t>(pixel & 0xFF), width[2], bins2), cells, weight, bins1, bins2, shift);
}
