// Region fills and line drawing on 8-bit planes: the conditional fill, the span seed fill, the region-inverting
// fill, and integer and 17.15 fixed-point lines.
#include "feature_mask/builders/fills.h"

#include <algorithm>
#include <cstdlib>

#include "feature_mask/image/convert.h"
#include "platform/pooled.h"

namespace fm = portiva::feature_mask;
using portiva::Pooled;

namespace {

// Fills regions and draws lines on 8-bit planes. SpanFill stores the seed and starts a SpanFiller,
// whose Run pops spans from a pooled stack and scans the rows above and below, while ScanRow
// writes pixels and pushes the runs it finds. InvertRegion and qfmMaskFillBySeedEx instead walk
// single pixels on stacks of Pixel. Both stacks store 16-bit coordinates, so positions must fit
// that range. Throughout the fills, a null test means equality with the reference, and a null
// setter means the fill value is stored as given.
struct Span {
  // left and right bound a filled run, with right exclusive. direction is the offset to the row
  // the run was found from, 0 for the seed, and the parent fields bound the part of the run that
  // lay within the range scanned from there.
  int16_t row, left, right, direction, parent_left, parent_right;
};

// Holds the state of one fill. The masks are kept by reference and the stack is borrowed, so all
// three must outlive the filler. Source and destination may be the same mask, as in
// qfmCreateEyeMask.
class SpanFiller {
 public:
  SpanFiller(const qfmMask& src, const qfmMask& dst, qfmPixelOp op, int32_t ref, qfmPixelOp set_op, int32_t fill,
             Span* stack, int32_t capacity)
      : src_(src), dst_(dst), op_(op), ref_(ref), set_(set_op), fill_(fill), stack_(stack), capacity_(capacity) {}

  int32_t Run(int32_t x, int32_t y, qfmRect* box) {
    box_ = {x, y, x, y};
    Push({static_cast<int16_t>(y), static_cast<int16_t>(x), static_cast<int16_t>(x + 1), 0, static_cast<int16_t>(x),
          static_cast<int16_t>(x + 1)});
    int32_t count = 0;
    while (size_ > 0) {
      const Span s = stack_[--size_];
      const int32_t r = s.row;
      if (r > 0) {
        const int32_t before = size_;
        // The row above is scanned with direction 1, because a run found there has its parent one
        // row below; the scan of the row below passes -1 for the same reason.
        count += ScanOutsideParent(s, s.direction == -1, r - 1, 1);
        // A grown stack shows that the row yielded at least one run, so the box may extend to it.
        if (size_ > before && r <= box_.top) box_.top = r - 1;
      }
      if (r < src_.lHeight - 1) {
        const int32_t before = size_;
        count += ScanOutsideParent(s, s.direction == 1, r + 1, -1);
        if (size_ > before && r >= box_.bottom) box_.bottom = r + 1;
      }
    }
    if (box) *box = box_;
    return count;
  }

 private:
  uint8_t* Dst(int32_t x, int32_t row) const { return dst_.pData + static_cast<ptrdiff_t>(row) * dst_.lPitch + x; }
  uint8_t Src(int32_t x, int32_t row) const { return src_.pData[static_cast<ptrdiff_t>(row) * src_.lPitch + x]; }
  uint8_t ValueFor(int32_t x, int32_t row) const {
    return static_cast<uint8_t>(set_ ? set_(Src(x, row), fill_) : fill_);
  }
  bool Fillable(int32_t x, int32_t row) const {
    const uint8_t v = Src(x, row);
    const bool matches = op_ ? op_(v, ref_) != 0 : v == ref_;
    // Asking for a change of value is what ends the fill: with separate planes, a pixel just
    // written already equals its target and is not entered again.
    return matches && ValueFor(x, row) != *Dst(x, row);
  }
  int32_t Write(int32_t x, int32_t row) {
    *Dst(x, row) = ValueFor(x, row);
    return 1;
  }
  void Push(const Span& s) { stack_[size_++] = s; }

  int32_t ScanOutsideParent(const Span& s, bool has_parent, int32_t row, int16_t direction) {
    // A full stack drops the scan instead of writing past the end. The test is repeated before the
    // right part because the left part may have used the last slot.
    if (capacity_ <= size_) return 0;
    if (!has_parent) return ScanRow(s.left, s.right, row, direction);
    int32_t count = 0;
    // The stretch under the parent was dealt with when this run was found, so only the overhangs
    // are scanned. A run 3..12 with parent 5..8 scans 3..5 and 8..12.
    if (s.left < s.parent_left) count += ScanRow(s.left, s.parent_left, row, direction);
    if (capacity_ > size_ && s.right > s.parent_right) count += ScanRow(s.parent_right, s.right, row, direction);
    return count;
  }

  // Finds the runs that touch left..right and follows them beyond both ends. For the range 4..8 on
  // a row fillable from 2 to 10, it writes 3 and 2, then 4 to 10, and pushes the run 2..11 with
  // parent 4..8.
  int32_t ScanRow(int32_t left, int32_t right, int32_t row, int16_t direction) {
    int32_t count = 0;
    bool open = false;
    Span run{static_cast<int16_t>(row), 0, 0, direction, 0, 0};
    // The pixel at left is only tested here. The main loop writes it, since open is already set
    // and the do loop writes before it tests.
    if (left >= 0 && Fillable(left, row)) {
      int32_t x = left - 1;
      while (x >= 0 && Fillable(x, row)) count += Write(x--, row);
      open = true;
      run.left = static_cast<int16_t>(x + 1);
      run.parent_left = static_cast<int16_t>(left);
      box_.left = std::min(box_.left, x + 1);
    }
    int32_t x = left;
    while (x < right) {
      if (!open) {
        if (!Fillable(x, row)) {
          ++x;
          continue;
        }
        open = true;
        run.left = run.parent_left = static_cast<int16_t>(x);
      }
      do {
        count += Write(x, row);
        ++x;
      } while (x < src_.lWidth && Fillable(x, row));
      run.right = static_cast<int16_t>(x);
      // The run may go past the scanned range, but the parent part must stay within it, so that
      // the overhang is later scanned back toward the parent's row.
      run.parent_right = static_cast<int16_t>(std::min(x, right));
      if (x > right) box_.right = std::max(box_.right, x);
      Push(run);
      open = false;
      // Leaves the rest of the row unscanned when at most one slot is free. Together with the test
      // in ScanOutsideParent, this keeps size_ from exceeding capacity_.
      if (size_ >= capacity_ - 1) return count;
    }
    return count;
  }

  const qfmMask& src_;
  const qfmMask& dst_;
  qfmPixelOp op_;
  int32_t ref_;
  qfmPixelOp set_;
  int32_t fill_;
  Span* stack_;
  int32_t capacity_;
  int32_t size_ = 0;
  qfmRect box_{};
};

struct Pixel {
  int16_t x, y;
};

// Joins two points of a mask, one pixel per row or column along the longer axis.
void DrawMaskLine(uint8_t* data, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, qfmPixelOp set_op,
                  int32_t value) {
  auto put = [&](int32_t x, int32_t y) {
    uint8_t& p = data[static_cast<ptrdiff_t>(y) * pitch + x];
    p = static_cast<uint8_t>(set_op ? set_op(p, value) : value);
  };
  const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  // Steep and diagonal lines step by row, so no row is left without a pixel. From (0,0) to (2,4)
  // the columns are 0, 0, 1, 1, 2, as the division truncates. Two equal points match neither
  // branch and draw nothing.
  if (dy >= dx && y0 != y1) {
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    for (int32_t y = y0; y <= y1; ++y) put((x0 * (y0 - y1) + (y - y0) * (x0 - x1)) / (y0 - y1), y);
  } else if (dy < dx) {
    if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
    for (int32_t x = x0; x <= x1; ++x) put(x, (y0 * (x0 - x1) + (x - x0) * (y0 - y1)) / (x0 - x1));
  }
}

}  // namespace

namespace portiva::feature_mask {

FillResult SpanFill(hMemMgr mem, const qfmMask& src, const qfmMask& dst, qfmRect* rect, int32_t x, int32_t y,
                    qfmPixelOp op, int32_t ref, qfmPixelOp set_op, int32_t fill) {
  // A missing plane, a seed outside the source or a seed that fails the test is not an error:
  // nothing is written and rect keeps its contents. Bounds are checked against src alone, so dst
  // must be at least as large.
  if (!src.pData || !dst.pData || x < 0 || y < 0 || x >= src.lWidth || y >= src.lHeight) return {0, kOk};
  const uint8_t seed = src.pData[static_cast<ptrdiff_t>(y) * src.lPitch + x];
  if (!(op ? op(seed, ref) != 0 : seed == ref)) return {0, kOk};
  // The seed is stored before the stack is allocated, so it stays written even when kOutOfMemory
  // is returned. It is not part of the count from Run.
  dst.pData[static_cast<ptrdiff_t>(y) * dst.lPitch + x] = static_cast<uint8_t>(set_op ? set_op(seed, fill) : fill);
  // Two spans a row; a count past the 32-bit range is refused with the block it would need.
  const size_t capacity = BlockCount(2, src.lHeight);
  auto stack = Pooled<Span[]>::MakeForOverwrite(mem, capacity <= INT32_MAX ? capacity : 0);
  if (!stack) {
    if (rect) *rect = {0, 0, 0, 0};
    return {0, kOutOfMemory};
  }
  SpanFiller filler(src, dst, op, ref, set_op, fill, stack.get(), static_cast<int32_t>(capacity));
  return {filler.Run(x, y, rect), kOk};
}

// Inverts the seed and spreads to the four neighbours that are not darker than the pixel they are
// reached from, so the region climbs from the seed. A seed outside the mask is dropped by the loop
// and the result is kOk.
int32_t InvertRegion(hMemMgr mem, const qfmMask& mask, int32_t x, int32_t y) {
  const int32_t w = mask.lWidth, h = mask.lHeight;
  if (!mask.pData || w <= 0 || h <= 0) return kOk;
  const size_t limit = BlockCount(4 * int64_t{w}, h);
  auto stack = Pooled<Pixel[]>::MakeForOverwrite(mem, limit);
  if (!stack) return kOutOfMemory;
  // Rounds the row length up to a multiple of 4, so a width of 5 uses 8 bytes.
  const int64_t visited_pitch = (int64_t{w} + 3) & ~int64_t{3};
  auto visited = Pooled<uint8_t[]>::Make(mem, BlockCount(visited_pitch, h));
  if (!visited) return kOutOfMemory;
  size_t size = 0;
  stack[size++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
  auto at = [&mask](int32_t px, int32_t py) -> uint8_t& {
    return mask.pData[static_cast<ptrdiff_t>(py) * mask.lPitch + px];
  };
  while (size > 0) {
    const Pixel p = stack[--size];
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
    uint8_t& seen = visited[static_cast<size_t>(p.y * visited_pitch + p.x)];
    // Several neighbours can push the same pixel before it is popped. Without this test a second
    // visit would invert it back.
    if (seen) continue;
    const uint8_t v = at(p.x, p.y);
    at(p.x, p.y) = static_cast<uint8_t>(255 - v);
    seen = 1;
    // Near the end of the stack a pixel is still inverted but no longer spreads.
    if (size + 4 >= limit) continue;
    const Pixel next[4] = {{static_cast<int16_t>(p.x - 1), p.y},
                           {static_cast<int16_t>(p.x + 1), p.y},
                           {p.x, static_cast<int16_t>(p.y - 1)},
                           {p.x, static_cast<int16_t>(p.y + 1)}};
    for (const Pixel& n : next) {
      if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h) continue;
      // v is the value before inversion, and an unvisited neighbour still holds its original one,
      // so like is compared with like. From 100 the walk enters 100 or 180 but not 90.
      if (visited[static_cast<size_t>(n.y * visited_pitch + n.x)] || at(n.x, n.y) < v) continue;
      stack[size++] = n;
    }
  }
  return kOk;
}

}  // namespace portiva::feature_mask

extern "C" {

// Tests each pixel by itself, without regard to connection. The count covers matching pixels,
// including those that already held the new value.
int32_t qfmMaskFill(qfmMask* pMask, int32_t /*lUnused*/, qfmPixelOp op, int32_t lRef, qfmPixelOp setOp, int32_t lFill) {
  if (!pMask || !pMask->pData) return 0;
  int32_t count = 0;
  for (int32_t y = 0; y < pMask->lHeight; ++y) {
    uint8_t* row = pMask->pData + static_cast<ptrdiff_t>(y) * pMask->lPitch;
    for (int32_t x = 0; x < pMask->lWidth; ++x) {
      if (!(op ? op(row[x], lRef) != 0 : row[x] == lRef)) continue;
      row[x] = static_cast<uint8_t>(setOp ? setOp(row[x], lFill) : lFill);
      ++count;
    }
  }
  return count;
}

// Passes on the count alone, so a failed allocation looks the same to the caller as a seed that
// did not match: both give 0.
int32_t qfmMaskFillBySeed(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, qfmRect* pRect, int32_t x, int32_t y,
                          qfmPixelOp op, int32_t lRef, qfmPixelOp setOp, int32_t lFill) {
  if (!pSrc || !pDst) return 0;
  return fm::SpanFill(mem, *pSrc, *pDst, pRect, x, y, op, lRef, setOp, lFill).count;
}

int32_t qfmInvertRegionBySeed(hMemMgr mem, qfmMask* pMask, int32_t x, int32_t y) {
  if (!pMask) return fm::kNullArgument;
  return fm::InvertRegion(mem, *pMask, x, y);
}

// A four-neighbour fill that can be confined to the nonzero pixels of pLimit, which must cover the
// size of pSrc. The count includes the seed. pRect starts at the seed even if the seed is then
// rejected, and its four sides are inclusive.
int32_t qfmMaskFillBySeedEx(hMemMgr mem, const qfmMask* pSrc, qfmMask* pDst, qfmRect* pRect, const qfmMask* pLimit,
                            int32_t x, int32_t y, qfmPixelOp op, int32_t lRef, qfmPixelOp setOp, int32_t lFill) {
  if (!pSrc || !pDst || !pSrc->pData || !pDst->pData) return 0;
  const int32_t w = pSrc->lWidth, h = pSrc->lHeight;
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  const size_t limit = fm::BlockCount(4 * int64_t{w}, h);
  auto stack = Pooled<Pixel[]>::MakeForOverwrite(mem, limit);
  if (!stack) return 0;
  if (pRect) *pRect = {x, y, x, y};
  size_t size = 0;
  stack[size++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
  int32_t count = 0;
  while (size > 0) {
    const size_t index = --size;
    const Pixel p = stack[index];
    const uint8_t v = pSrc->pData[static_cast<ptrdiff_t>(p.y) * pSrc->lPitch + p.x];
    uint8_t& d = pDst->pData[static_cast<ptrdiff_t>(p.y) * pDst->lPitch + p.x];
    const auto value = static_cast<uint8_t>(setOp ? setOp(v, lFill) : lFill);
    const bool matches = op ? op(v, lRef) != 0 : v == lRef;
    const bool allowed = !pLimit || pLimit->pData[static_cast<ptrdiff_t>(p.y) * pLimit->lPitch + p.x] != 0;
    // A pixel that already holds its target value is not entered, which stops repeated visits but
    // also makes such pixels act as a border.
    if (!matches || !allowed || value == d) continue;
    d = value;
    if (pRect) {
      if (p.x < pRect->left)
        pRect->left = p.x;
      else if (p.x > pRect->right)
        pRect->right = p.x;
      if (p.y < pRect->top)
        pRect->top = p.y;
      else if (p.y > pRect->bottom)
        pRect->bottom = p.y;
    }
    ++count;
    // The four pushes below need four free slots. Since limit is four times the pixel count, the
    // subtraction does not wrap for a plane of at least one pixel.
    if (index >= limit - 4) continue;
    if (p.x > 0) stack[size++] = {static_cast<int16_t>(p.x - 1), p.y};
    if (p.x < w - 1) stack[size++] = {static_cast<int16_t>(p.x + 1), p.y};
    if (p.y > 0) stack[size++] = {p.x, static_cast<int16_t>(p.y - 1)};
    if (p.y < h - 1) stack[size++] = {p.x, static_cast<int16_t>(p.y + 1)};
  }
  return count;
}

// Finds the pixels that satisfy op but cannot be reached through such pixels from a zero on the
// border, and sets them to lHole. The reach is recorded in a separate mask, so pData stays
// unchanged while the fills read it.
int32_t qfmFillHollowInGray(hMemMgr mem, uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight, qfmPixelOp op,
                            int32_t lRef, int32_t lHole) {
  if (!pData || !op || lWidth <= 0 || lHeight <= 0) return fm::kOk;
  const qfmMask view{pData, lPitch, lWidth, lHeight};
  qfmMask work{};
  if (const int32_t r = qfmMaskCreate(mem, &work, lWidth, lHeight); r != fm::kOk) return r;
  qfmMaskSet(&work, 0);
  int32_t code = fm::kOk;
  auto seed = [&](int32_t x, int32_t y) {
    // After the first failure the remaining seeds are skipped and the code is kept for the return.
    if (code != fm::kOk || pData[static_cast<ptrdiff_t>(y) * lPitch + x] != 0) return;
    code = fm::SpanFill(mem, view, work, nullptr, x, y, op, lRef, nullptr, 255).code;
  };
  for (int32_t x = 0; x < lWidth; ++x) seed(x, 0), seed(x, lHeight - 1);
  for (int32_t y = 0; y < lHeight; ++y) seed(0, y), seed(lWidth - 1, y);
  // A partly finished reach would make outside pixels look enclosed, so pData is changed only if
  // every fill succeeded. The work mask is released either way.
  if (code == fm::kOk) {
    for (int32_t y = 0; y < lHeight; ++y) {
      uint8_t* row = pData + static_cast<ptrdiff_t>(y) * lPitch;
      const uint8_t* reached = work.pData + static_cast<ptrdiff_t>(y) * work.lPitch;
      for (int32_t x = 0; x < lWidth; ++x) {
        if (op(row[x], lRef) != 0 && reached[x] == 0) row[x] = static_cast<uint8_t>(lHole);
      }
    }
  }
  qfmMaskRelease(mem, &work);
  return code;
}

// Outlines the matching shape: it draws the extreme rows and columns solid between their outermost
// matches, then links them with four chains. The interior is not filled.
void qfmMaskConvex(qfmMask* pMask, qfmPixelOp op, int32_t lRef, qfmPixelOp setOp, int32_t lValue) {
  if (!pMask || !pMask->pData) return;
  const qfmMask& m = *pMask;
  auto matches = [&](int32_t x, int32_t y) {
    const uint8_t v = m.pData[static_cast<ptrdiff_t>(y) * m.lPitch + x];
    return op ? op(v, lRef) != 0 : v == lRef;
  };
  int32_t left = m.lWidth, right = -1, top = m.lHeight, bottom = -1;
  int32_t yl_min = 0, yl_max = 0, yr_min = 0, yr_max = 0, xt_min = 0, xt_max = 0, xb_min = 0, xb_max = 0;
  for (int32_t y = 0; y < m.lHeight; ++y) {
    for (int32_t x = 0; x < m.lWidth; ++x) {
      if (!matches(x, y)) continue;
      if (x < left)
        left = x, yl_min = yl_max = y;
      else if (x == left)
        yl_max = y;
      if (x > right)
        right = x, yr_min = yr_max = y;
      else if (x == right)
        yr_max = y;
      if (y < top)
        top = y, xt_min = xt_max = x;
      else if (y == top)
        xt_max = x;
      if (y > bottom)
        bottom = y, xb_min = xb_max = x;
      else if (y == bottom)
        xb_max = std::max(xb_max, x), xb_min = std::min(xb_min, x);
    }
  }
  // Also covers a mask without matches, where right is still -1 and left is the width. A shape one
  // pixel wide or high is left as it is.
  if (right <= left || bottom <= top) return;
  auto put = [&](int32_t x, int32_t y) {
    uint8_t& p = m.pData[static_cast<ptrdiff_t>(y) * m.lPitch + x];
    p = static_cast<uint8_t>(setOp ? setOp(p, lValue) : lValue);
  };
  for (int32_t x = xt_min; x <= xt_max; ++x) put(x, top);
  for (int32_t x = xb_min; x <= xb_max; ++x) put(x, bottom);
  for (int32_t y = yl_min; y <= yl_max; ++y) put(left, y);
  for (int32_t y = yr_min; y <= yr_max; ++y) put(right, y);
  // Each chain walks one row at a time from a corner point toward its column piece, joining the points that
  // reach at least as far out as the chain already has.
  auto chain = [&](int32_t x, int32_t y, int32_t last_row, int32_t row_step, bool from_left) {
    for (int32_t row = y + row_step; row_step > 0 ? row <= last_row : row >= last_row; row += row_step) {
      int32_t found = -1;
      if (from_left) {
        for (int32_t c = left; c <= right && found < 0; ++c) found = matches(c, row) ? c : -1;
      } else {
        for (int32_t c = right; c >= left && found < 0; --c) found = matches(c, row) ? c : -1;
      }
      // Rows where the edge falls back inward are skipped and bridged by the next line. From the
      // left at x = 10, rows finding 12, 14 and 8 draw one line from 10 to 8 across all three.
      if (found < 0 || (from_left ? found > x : found < x)) continue;
      DrawMaskLine(m.pData, m.lPitch, x, y, found, row, setOp, lValue);
      x = found;
      y = row;
    }
  };
  // Two chains run down from the ends of the top row and two run up from the ends of the bottom
  // row, each stopping at the nearer end of its extreme column.
  chain(xt_min, top, yl_min, 1, true);
  chain(xb_min, bottom, yl_max, -1, true);
  chain(xt_max, top, yr_min, 1, false);
  chain(xb_max, bottom, yr_max, -1, false);
}

// Draws nothing when both ends coincide. Clipping applies only across a thick line, so the ends
// must lie inside the plane. A half width of 2 gives a stroke 5 pixels wide.
void qfmDrawLineInGray(uint8_t* pData, int32_t lPitch, int32_t lWidth, int32_t lHeight, const int32_t p0[2],
                       const int32_t p1[2], int32_t lValue, int32_t lHalfWidth) {
  if (!pData || !p0 || !p1) return;
  const int32_t x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1];
  if (x0 == x1 && y0 == y1) return;
  const auto value = static_cast<uint8_t>(lValue);
  auto put = [pData, lPitch, value](int32_t x, int32_t y) { pData[static_cast<ptrdiff_t>(y) * lPitch + x] = value; };
  const int32_t dx = x1 - x0, dy = y1 - y0;
  if (lHalfWidth > 0) {
    auto column = [&](int32_t x, int32_t centre) {
      for (int32_t y = std::max(centre - lHalfWidth, 0); y < std::min(centre + lHalfWidth + 1, lHeight); ++y) put(x, y);
    };
    if (std::abs(dx) == std::abs(dy)) {
      // On an exact diagonal y moves by one per column, so the sign of the slope replaces the
      // division.
      const int32_t sign = (dx > 0 ? 1 : -1) * (dy > 0 ? 1 : -1);
      for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) column(x, y0 + sign * (x - x0));
    } else if (std::abs(dy) < std::abs(dx)) {
      for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) column(x, ((x - x0) * dy + y0 * dx) / dx);
    } else {
      for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
        const int32_t centre = ((y - y0) * dx + x0 * dy) / dy;
        for (int32_t x = std::max(centre - lHalfWidth, 0); x < std::min(centre + lHalfWidth + 1, lWidth); ++x) {
          put(x, y);
        }
      }
    }
    return;
  }
  const bool along_x = std::abs(dx) > std::abs(dy);
  const int32_t a0 = along_x ? x0 : y0, a1 = along_x ? x1 : y1;
  const int32_t b0 = along_x ? y0 : x0, b1 = along_x ? y1 : x1;
  const bool forward = a0 <= a1;
  const int32_t start_a = forward ? a0 : a1, end_a = forward ? a1 : a0;
  const int32_t start_b = forward ? b0 : b1, end_b = forward ? b1 : b0;
  // The slope in 17.15, with the shift done unsigned because start and end may differ by a
  // negative amount. The divisor is positive, as the ends differ and the walk follows the longer
  // axis. A rise of 3 over 4 steps gives 98304 / 4 = 24576, or 0.75.
  const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(end_b - start_b) << 15) / (end_a - start_a);
  auto accumulator = static_cast<int32_t>(static_cast<uint32_t>(start_b) << 15);
  auto put_along = [&](int32_t a, int32_t b) { along_x ? put(a, b) : put(b, a); };
  for (int32_t a = start_a; a < end_a; ++a) {
    // The step is added before the pixel is written. For b from 2 to 5 over 4 steps the loop
    // writes 2, 3, 4, 5, and the last pixel is set separately to 5.
    accumulator = static_cast<int32_t>(static_cast<uint32_t>(accumulator) + static_cast<uint32_t>(step));
    put_along(a, accumulator >> 15);
  }
  // The walk ends on the far end of the axis, which is p0 when the line is given from its larger coordinate.
  put_along(end_a, end_b);
}

// Takes points in units of 1/lScale pixel and rounds them to whole pixels first: at scale 10, 14
// becomes 1 and 15 becomes 2. No clipping is done, so the rounded ends must lie inside the plane.
// Ends that round to the same pixel still draw that pixel.
void qfmDrawFloatLineInGray(uint8_t* pData, int32_t lPitch, int32_t /*lWidth*/, int32_t /*lHeight*/,
                            const int32_t p0[2], const int32_t p1[2], int32_t lScale, int32_t lValue) {
  if (!pData || !p0 || !p1 || lScale <= 0) return;
  const int32_t half = lScale / 2;
  auto pixel = [lScale, half](int32_t v) { return v >= 0 ? (v + half) / lScale : (v - half - 1) / lScale; };
  const int32_t x0 = pixel(p0[0]), y0 = pixel(p0[1]), x1 = pixel(p1[0]), y1 = pixel(p1[1]);
  const auto value = static_cast<uint8_t>(lValue);
  auto put = [pData, lPitch, value](int32_t x, int32_t y) { pData[static_cast<ptrdiff_t>(y) * lPitch + x] = value; };
  if (x0 == x1 && y0 == y1) {
    put(x0, y0);
    return;
  }
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const bool along_x = std::abs(dx) > std::abs(dy);
  const bool forward = along_x ? x0 <= x1 : y0 <= y1;
  const int32_t sa = forward ? (along_x ? x0 : y0) : (along_x ? x1 : y1);
  const int32_t ea = forward ? (along_x ? x1 : y1) : (along_x ? x0 : y0);
  const int32_t sb = forward ? (along_x ? y0 : x0) : (along_x ? y1 : x1);
  const int32_t eb = forward ? (along_x ? y1 : x1) : (along_x ? y0 : x0);
  const int32_t axis = ea - sa;
  const auto numerator = static_cast<int32_t>(static_cast<uint32_t>(eb - sb) << 15);
  // Adding half the divisor with the numerator's sign rounds the slope to the nearest value
  // instead of toward zero: 32768 over 3 gives 10923, not 10922.
  const int32_t rounding = (numerator < 0 ? -1 : 1) * (std::abs(axis) / 2);
  const int32_t step = (numerator + rounding) / axis;
  // 0x4000 is one half in 17.15, so the shift in the loop rounds to the nearest pixel. Going from
  // 2 to 3 over 3 steps writes 2, 2, 3, 3.
  auto accumulator = static_cast<int32_t>((static_cast<uint32_t>(sb) << 15) + 0x4000u);
  for (int32_t a = sa; a <= ea; ++a) {
    const int32_t b = accumulator >> 15;
    if (along_x) {
      put(a, b);
    } else {
      put(b, a);
    }
    accumulator = static_cast<int32_t>(static_cast<uint32_t>(accumulator) + static_cast<uint32_t>(step));
  }
}

}  // extern "C"
