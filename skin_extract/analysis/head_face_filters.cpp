// Region filters of head and face masks by size and place, hollow filling, the head shape cut, a staircase fade of
// a mask's edge, and first face regions drawn from 95- or 16-point outlines.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// WriteKept relies on region i of the list carrying label i + 1, so removal flags are indexed by
// label - 1.
struct Labelled {
  OwnedImage values, labels;
  Pooled<RgnInfo[]> regions;
  int32_t n = 0;
};

// The mask labelled as 32-bit values (background 0); n < 0 is an error code.
Labelled Label(hMemMgr mem, const MyImg& mask) {
  Labelled l{
      OwnedImage(mem, mask.lWidth, mask.lHeight, 32, 1), OwnedImage(mem, mask.lWidth, mask.lHeight, 32, 1), {}, 0};
  if (!l.values || !l.labels) {
    l.n = kOutOfMemory;
    return l;
  }
  qfvideomskd_U1to_I32(&mask, l.values.get());
  RgnInfo* list = nullptr;
  l.n = LabelRegions(mem, *l.values, 0, l.labels.get(), &list);
  if (l.n > 0 && list != nullptr) l.regions = Pooled<RgnInfo[]>::Adopt(mem, list, static_cast<size_t>(l.n));
  return l;
}

// The output as a copy of `from` in which the removed regions' pixels are 0.
void WriteKept(const MyImg& from, const Labelled& l, const uint8_t* removed, MyImg* out) {
  // Pixels with label 0 copy through unchanged. Each byte is read before the same byte is written,
  // so from and out may be one image, as in the head filter.
  for (int32_t y = 0; y < from.lHeight; ++y) {
    const int32_t* label = ValueRow(*l.labels, y);
    const uint8_t* in = ByteRow(from, y);
    uint8_t* o = ByteRow(*out, y);
    for (int32_t x = 0; x < from.lWidth; ++x) {
      const int32_t k = label[x];
      o[x] = (k >= 1 && k <= l.n && removed[k - 1] != 0) ? 0 : in[x];
    }
  }
}

bool SameMask(const MyImg* a, const MyImg* b) {
  return a != nullptr && b != nullptr && a->pData != nullptr && b->pData != nullptr && a->lWidth == b->lWidth &&
         a->lHeight == b->lHeight;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope
using portiva::Pooled;

// Drops regions that are small and high or lie at the sides of rect, and reports the columns of
// the largest region kept. If no region is found, left and right are not written.
int32_t qfvideomskd_Head_Region_Filter(hMemMgr mem, MyImg* mask, const QSE_RECT* rect, MyImg* out, int32_t* left,
                                       int32_t* right) {
  if (!SameMask(mask, out) || rect == nullptr || left == nullptr || right == nullptr) return kMissing;
  // The copy is taken before the line eraser gets the mask. Regions are found in the changed mask
  // but removed from the copy, so a pixel the eraser clears has label 0 and keeps its value in
  // out.
  std::memcpy(out->pData, mask->pData, static_cast<size_t>(std::min(out->lSize, mask->lSize)));
  qfvideomskd_Line_Erase_X(mask, rect, 7);
  Labelled l = Label(mem, *mask);
  if (l.n < 0) return l.n;
  if (l.n == 0) return kNoneFound;
  auto removed = Pooled<uint8_t[]>::Make(mem, static_cast<size_t>(l.n));
  if (!removed) return kOutOfMemory;
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  const int64_t small = int64_t{mask->lWidth} * mask->lHeight / 60;
  int32_t best = 0;
  *left = 0, *right = mask->lWidth;
  for (int32_t i = 0; i < l.n; ++i) {
    const RgnInfo& r = l.regions[i];
    // Size matters only for regions centred above the first eighth of rect. At the sides any
    // region goes: for rect columns 100 to 200, one with lLeft over 190 or lRight under 110.
    const bool drop = (r.lArea < small && r.lCenterY < rect->top + h / 8) || r.lLeft > rect->right - w / 10 ||
                      r.lRight < rect->left + w / 10;
    removed[i] = drop ? 1 : 0;
    if (!drop && r.lArea > best) best = r.lArea, *left = r.lLeft, *right = r.lRight;
  }
  WriteKept(*out, l, removed.get(), out);
  return kOk;
}

// Labels are taken once, before any Otsu cut. WriteKept then combines them with the mask as the
// cuts have left it, so mask is both input and working copy.
int32_t qfvideomskd_Face_Region_Filter(hMemMgr mem, MyImg* mask, const MyImg* grey, const QSE_RECT* rect, MyImg* out,
                                       int32_t x0, int32_t x1) {
  if (!SameMask(mask, out) || !SameMask(mask, grey) || rect == nullptr) return kMissing;
  qfvideomskd_Line_Erase_X(mask, rect, 7);
  Labelled l = Label(mem, *mask);
  if (l.n < 0) return l.n;
  if (l.n == 0) return kNoneFound;
  auto removed = Pooled<uint8_t[]>::Make(mem, static_cast<size_t>(l.n));
  if (!removed) return kOutOfMemory;
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  const int64_t large = int64_t{mask->lWidth} * mask->lHeight / 3;
  for (int32_t i = 0; i < l.n; ++i) {
    const RgnInfo& r = l.regions[i];
    const bool candidate = std::abs(r.lCenterX - (rect->left + rect->right) / 2) < 2 * w / 5 && r.lArea < large &&
                           r.lTop > rect->top + h / 5;
    if (!candidate) {
      removed[i] = 1;
      continue;
    }
    int32_t flag = 0;
    // A region that reaches x0 or x1 stays only if more than 95 percent of its area lies between
    // them. Of an area of 200, 190 pixels inside are too few and 191 are enough.
    if (r.lLeft <= x0 || r.lRight >= x1) {
      int64_t inside = 0;
      for (int32_t y = r.lTop; y <= r.lBottom; ++y) {
        const int32_t* label = ValueRow(*l.labels, y);
        for (int32_t x = std::max(x0, 0); x <= std::min(x1, mask->lWidth - 1); ++x) inside += label[x] == r.lLabel;
      }
      if (inside * 100 <= int64_t{r.lArea} * 95) {
        removed[i] = 1;
        continue;
      }
      flag = 1;
    }
    // Regions within the middle 40 percent of rect, columns 30 to 70 of a width of 100, are kept
    // uncut.
    if (rect->left + 3 * w / 10 <= r.lLeft && r.lRight <= rect->right - 3 * w / 10) continue;
    const QSE_RECT box{r.lLeft, r.lTop, r.lRight, r.lBottom};
    int32_t score = 0;
    // The threshold takes in every 255 pixel of the box, also those of a neighbouring region. When
    // the routine declines it writes nothing and the region stays whole, so its result is not
    // needed.
    qfvideomskd_Otsu_Local_Rect(mem, grey, mask, &box, flag, mask, &score);
  }
  WriteKept(*mask, l, removed.get(), out);
  return kOk;
}

// Works down each column: a value under 128 opens a gap, the next one over 128 closes it, and the
// rows between get a ramp. A gap still open at the last row is left alone.
int32_t qfvideomskd_Hollow_Fill(MyImg* mask, const QSE_RECT* rect) {
  if (mask == nullptr || rect == nullptr || mask->pData == nullptr) return kMissing;
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  const int32_t y0 = std::max(rect->top + h / 8, 0), y1 = std::min(rect->bottom - h / 2, mask->lHeight);
  const int32_t x0 = std::max(rect->left + w / 10, 0), x1 = std::min(rect->right - w / 10, mask->lWidth);
  for (int32_t x = x0; x < x1; ++x) {
    int32_t start = -1, upper = 0;
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t v = ByteRow(*mask, y)[x];
      if (start < 0) {
        // The upper end of the ramp is read two rows above the gap, because the row just above may
        // already be fading.
        if (v < 128 && y >= y0 + 9) start = y, upper = ByteRow(*mask, std::max(y - 2, 0))[x];
        continue;
      }
      if (v <= 128) continue;
      const int32_t lower = v;
      // Fills upwards from the closing row. With start 20, y 24, lower 200 and upper 240, rows 23
      // to 20 get 200, 210, 220 and 230.
      for (int32_t k = 1; y - k >= start; ++k) {
        const float t = static_cast<float>(lower) +
                        static_cast<float>(k - 1) * static_cast<float>(upper - lower) / static_cast<float>(y - start);
        ByteRow(*mask, y - k)[x] = static_cast<uint8_t>(t);
      }
      start = -1;
    }
  }
  return kOk;
}

int32_t qfvideomskd_Shape_filter(const MyImg* mask, const QSE_RECT* rect, MyImg* out) {
  if (!SameMask(mask, out) || rect == nullptr) return kBadGeometry;
  std::memcpy(out->pData, mask->pData, static_cast<size_t>(std::min(out->lSize, mask->lSize)));
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  auto span = [&](int32_t y) {
    const uint8_t* row = ByteRow(*mask, y);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < mask->lWidth; ++x) {
      if (row[x] == 255) last = x, first = first < 0 ? x : first;
    }
    return first < 0 ? 0 : last - first;
  };
  int32_t cut = 0;
  // Widths measured two and four rows further down. Starting at the image width, they keep the
  // first two rows from being taken for a widening.
  int32_t p1 = mask->lWidth, p2 = mask->lWidth;
  for (int32_t y = std::min(rect->top + h / 8, mask->lHeight - 1); y >= 0; y -= 2) {
    const int32_t s = span(y);
    // The cut falls where the shape widens twice running on the way up, such as 40, 42, 44, or is
    // more than double the width four rows below, such as 43 over 20.
    if ((s > p1 + 1 && p2 + 1 < p1) || s > 2 * (p2 + 1)) {
      cut = y;
      break;
    }
    p2 = p1, p1 = s;
  }
  for (int32_t y = 0; y < cut; ++y) std::memset(ByteRow(*out, y), 0, static_cast<size_t>(out->lWidth));
  // Runs of 255 shorter than a sixth of rect's width are cleared near the top: for a width of 120,
  // a run of 19 goes and one of 20 stays.
  for (int32_t y = 0; y <= std::min(rect->top + h / 10, mask->lHeight - 1); ++y) {
    const uint8_t* row = ByteRow(*mask, y);
    uint8_t* o = ByteRow(*out, y);
    for (int32_t x = 0; x < mask->lWidth;) {
      if (row[x] != 255) {
        ++x;
        continue;
      }
      int32_t end = x;
      while (end < mask->lWidth && row[end] == 255) ++end;
      if (end - x < w / 6) std::memset(o + x, 0, static_cast<size_t>(end - x));
      x = end;
    }
  }
  return kOk;
}

// Fades the mask in place in levels - 1 rounds. At step 1 a wide area of 255 gets rings of 152,
// 203 and 229 from the outside in. A round dims the present edge to no more than the next round's
// threshold, so the next edge lies one ring further in.
int32_t qfvideomskd_WeakenEdge(hMemMgr mem, MyImg* mask, int32_t step, int32_t levels) {
  if (mask == nullptr || mask->pData == nullptr) return kMissing;
  // A step of 0 puts the eight points on the pixel itself, which then has no neighbour to fade against; a negative
  // one would start the interior outside the image. Either leaves the mask as it is.
  if (levels <= 1 || step <= 0) return kOk;
  OwnedImage t(mem, mask->lWidth, mask->lHeight, 8, 1);
  if (!t) return kOutOfMemory;
  const int32_t r = step;
  float previous = 0.4f;
  for (int32_t i = 1; i < levels; ++i) {
    const float factor = std::min(previous + 0.2f, 0.9f);
    // Edges are judged on this snapshot, so pixels dimmed earlier in a round do not turn their
    // neighbours into edges.
    qfvideomskd_Thresh_Proces(mask, t.get(), static_cast<int32_t>(255.0f * previous), 2);
    const auto gain = static_cast<int32_t>(1024.0f * factor);
    for (int32_t y = r; y < mask->lHeight - r; ++y) {
      for (int32_t x = r; x < mask->lWidth - r; ++x) {
        if (ByteRow(*t, y)[x] == 0) continue;
        bool edge = false;
        for (int32_t dy = -r; dy <= r && !edge; dy += r) {
          for (int32_t dx = -r; dx <= r && !edge; dx += r)
            edge = (dx != 0 || dy != 0) && ByteRow(*t, y + dy)[x + dx] == 0;
        }
        if (edge) ByteRow(*mask, y)[x] = static_cast<uint8_t>((ByteRow(*mask, y)[x] * gain) >> 10);
      }
    }
    previous = factor;
  }
  return kOk;
}

// Writes only 255, at and above the outline, so other pixels keep what the mask held when it goes
// to RemoveRegion_ByGauss.
int32_t qfvideomskd_InitRegion_By95pts(hMemMgr mem, const MyImg* image, MyImg* mask, const void* context,
                                       int32_t* points, QSE_RECT* box) {
  if (image == nullptr || mask == nullptr || context == nullptr || points == nullptr || box == nullptr ||
      mask->pData == nullptr) {
    return kMissing;
  }
  auto x = [points](int32_t i) -> int32_t& { return points[2 * i]; };
  auto y = [points](int32_t i) -> int32_t& { return points[2 * i + 1]; };
  // Points 0 to 8 and their partners 18 to 10 move towards each other by a twentieth of their
  // distance: 100 and 300 become 110 and 290. The caller's points are changed, and box is taken
  // from the moved ones.
  for (int32_t i = 0; i <= 8; ++i) {
    const int32_t d = x(18 - i) - x(i);
    x(i) += d / 20, x(18 - i) -= d / 20;
  }
  *box = {x(1), y(1), x(17), y(9)};
  const int32_t w = mask->lWidth;
  auto segment = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(w));
  auto contour = Pooled<int32_t[]>::Make(mem, static_cast<size_t>(w));
  if (!segment || !contour) return kOutOfMemory;
  // Notes which segment crosses each column; where the outline doubles back, the later one wins.
  // The chain from point 1 to 17 leaves no column between them without a segment.
  for (int32_t s = 1; s <= 16; ++s) {
    for (int32_t c = std::max(std::min(x(s), x(s + 1)), 0); c < std::min(std::max(x(s), x(s + 1)), w); ++c) {
      segment[c] = s;
    }
  }
  for (int32_t c = std::max(x(1), 0); c < std::min(x(17), w); ++c) {
    const int32_t s = segment[c];
    const int32_t dx = x(s + 1) - x(s);
    // Interpolates the outline's row: between (100, 50) and (110, 70), column 105 gives 60.
    contour[c] = dx == 0 ? y(s) : y(s) + ((y(s + 1) - y(s)) * (c - x(s))) / dx;
    for (int32_t row = std::max(y(1), 0); row < std::min(y(9), mask->lHeight); ++row) {
      if (row <= contour[c]) ByteRow(*mask, row)[c] = 255;
    }
  }
  return qfvideomskd_RemoveRegion_ByGauss(image, mask, 1);
}

int32_t qfvideomskd_InitRegion_By16pts(const MyImg* image, MyImg* mask, const QSE_RECT* face, const int32_t* points,
                                       QSE_RECT* box) {
  if (image == nullptr || mask == nullptr || face == nullptr || points == nullptr || box == nullptr ||
      mask->pData == nullptr) {
    return kMissing;
  }
  if (!(0 <= face->left && face->left < face->right && face->right < image->lWidth && 0 <= face->top &&
        face->top < face->bottom && face->bottom < image->lHeight)) {
    return kBadGeometry;
  }
  auto x = [points](int32_t i) { return points[2 * i]; };
  auto y = [points](int32_t i) { return points[2 * i + 1]; };
  const int32_t w = mask->lWidth, h = mask->lHeight;
  // Ranges are half-open and clipped to the mask, so points outside the image only shrink the
  // fill.
  auto fill_rows = [&](int32_t r0, int32_t r1, int32_t c0, int32_t c1, auto inside) {
    for (int32_t r = std::max(r0, 0); r < std::min(r1, h); ++r) {
      for (int32_t c = std::max(c0, 0); c < std::min(c1, w); ++c) {
        if (inside(c, r)) ByteRow(*mask, r)[c] = 255;
      }
    }
  };
  int32_t c0 = x(0) + (x(3) - x(0)) / 5, c1 = x(7) - (x(7) - x(4)) / 5;
  int32_t r0 = y(3) + (y(3) - y(2)) / 3, r1 = y(15);
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  fill_rows(r0, r1, c0, c1, [](int32_t, int32_t) { return true; });
  const int32_t a = std::abs(std::min(x(13) - x(14), x(14) - x(12))) - (x(3) - x(0)) / 6;
  // Scaled by 4096 to keep fractions; the + 1 avoids a zero divisor when a is 0. With y(14) 200,
  // y(15) 150 and a 50, k is -81, and the lowest filled row is 199 at x(14), 187 at 25 columns off
  // and 150 at 50.
  const int64_t k = (int64_t{y(15) - y(14)} * 4096) / (int64_t{a} * a + 1);
  fill_rows(y(3) + (y(3) - y(2)) / 2, y(14), x(14) - a, x(14) + a + 1,
            [&](int32_t c, int32_t r) { return int64_t{r - y(14)} * 4096 <= k * (c - x(14)) * (c - x(14)); });
  *box = {x(14) - a, r0, x(14) + a + 1, y(14)};
  return qfvideomskd_RemoveRegion_ByGauss(image, mask, 1);
}
