// Whitening, darkening, foundation luma and contrast on the coarsest luma level of a band. The band's region mask,
// one pixel per s x s level samples, is enlarged bilinearly onto the level, and every sample moves toward its
// target by the local mask weight: so the skin's brightness changes smoothly while the finer levels keep the
// texture. Whitening lifts by a fixed formula; the other three look their target up in a tone curve.
#include <algorithm>
#include <cstdint>

#include "platform/pooled.h"
#include "portiva/retouch_kernels.h"
#include "retouch/context/context.h"
#include "retouch_kit/blocks.h"

namespace portiva::retouch {
namespace {

constexpr int32_t kWeightOne = 4096;  // q * Bw is the mask value times 4096 for power-of-two cells
constexpr int32_t kCurveEntries = 256;
constexpr double kDarkContrastPerGain = 1.2;  // the darkening curve's contrast weight per unit of black gain

// The cells to walk: mask pixels [left, right) x [top, bottom); the cell of (left, top) starts at `origin`.
// Samples at or beyond (clip_w, clip_h) from the origin are outside the block and left alone.
struct CellWalk {
  uint8_t* origin;
  int32_t pitch;
  MR31Rect cells;
  int32_t clip_w;
  int32_t clip_h;
};

// Visits every sample of the walk's cells with its bilinear weight q * Bw (4096 x the enlarged mask value when s
// is a power of two). The lowest mask row has no row below it and takes its own values there; the mask's last
// column likewise, and then only when the walk reaches the mask's right edge; the cell at both edges stays.
template <class Apply>
void WalkCells(const MR31Mask& mask, const CellWalk& walk, int32_t s, Apply&& apply) {
  const int32_t mw = mask.i32Width;
  const int32_t mh = mask.i32Height;
  const MR31Rect& c = walk.cells;
  const int32_t q = kWeightOne / (s * s);
  const bool at_right = c.right == mw;
  const bool at_bottom = c.bottom == mh;
  const int32_t full_right = c.right - 1;  // columns before this one have a right neighbour inside the walk
  const auto pixel = [&](int32_t x, int32_t y) -> int32_t {
    return mask.pu8Data[static_cast<intptr_t>(y) * mask.i32Pitch + x];
  };
  for (int32_t y = c.top; y < c.bottom; ++y) {
    const int32_t below = (at_bottom && y == c.bottom - 1) ? y : y + 1;
    const int32_t row0 = (y - c.top) * s;
    if (row0 >= walk.clip_h) break;
    const int32_t rows = std::min(s, walk.clip_h - row0);
    const int32_t last_x = at_right ? c.right : full_right;
    for (int32_t x = c.left; x < last_x; ++x) {
      const bool edge_column = at_right && x == c.right - 1;
      if (edge_column && at_bottom && y == c.bottom - 1) continue;
      const int32_t right = edge_column ? x : x + 1;
      const int32_t col0 = (x - c.left) * s;
      if (col0 >= walk.clip_w) break;
      const int32_t cols = std::min(s, walk.clip_w - col0);
      const int32_t m00 = pixel(x, y), m01 = pixel(right, y), m10 = pixel(x, below), m11 = pixel(right, below);
      if ((m00 | m01 | m10 | m11) == 0) continue;
      uint8_t* cell = walk.origin + static_cast<intptr_t>(row0) * walk.pitch + col0;
      for (int32_t i = 0; i < rows; ++i) {
        // Bw = left (s - j) + right_edge j, stepped one column at a time.
        const int32_t left = m00 * (s - i) + m10 * i;
        const int32_t right_edge = m01 * (s - i) + m11 * i;
        int32_t bw = left * s;
        uint8_t* row = cell + static_cast<intptr_t>(i) * walk.pitch;
        for (int32_t j = 0; j < cols; ++j, bw += right_edge - left) {
          if (row[j] != 0 && bw != 0) row[j] = apply(row[j], q * bw);
        }
      }
    }
  }
}

using retouch_kit::ValidHeight;
using retouch_kit::ValidWidth;

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// The cells of the region mask over the block: the valid rectangle's pixel (l, t) sits on the block's valid origin,
// the walk spreads over as many whole cells of the margins as fit, and always far enough to cover the valid area.
bool CoverBlock(const MR31CB& block, const MR31Mask& mask, int32_t s, CellWalk& walk) {
  const MR31Rect& v = mask.rcValid;
  const MR31Rect& m = block.rcExt;
  MR31Rect c{v.left - m.left / s, v.top - m.top / s, v.right + m.right / s, v.bottom + m.bottom / s};
  // The walk leaves its last column to the right neighbour's cells unless it reaches the mask's edge: one more.
  c.right = std::max(c.right, v.left + CeilDiv(ValidWidth(block), s) + 1);
  c.bottom = std::max(c.bottom, v.top + CeilDiv(ValidHeight(block), s));
  c.left = std::max(c.left, 0);
  c.top = std::max(c.top, 0);
  c.right = std::min(c.right, mask.i32Width);
  c.bottom = std::min(c.bottom, mask.i32Height);
  if (c.left >= c.right || c.top >= c.bottom) return false;
  const int32_t x0 = m.left - (v.left - c.left) * s;
  const int32_t y0 = m.top - (v.top - c.top) * s;
  walk = {static_cast<uint8_t*>(block.pData) + static_cast<intptr_t>(y0) * block.i32Pitch + x0, block.i32Pitch, c,
          block.i32Width - x0, block.i32Height - y0};
  return true;
}

// A separate output receives the whole input block first; the filters then work on the output.
void CopyWhole(const MR31CB& src, MR31CB& dst) {
  if (src.pData == dst.pData) return;
  const int32_t w = std::min(src.i32Width, dst.i32Width);
  const int32_t h = std::min(src.i32Height, dst.i32Height);
  if (w < 1 || h < 1) return;
  MR31JImgMemCpy(dst.pData, dst.i32Pitch, src.pData, src.i32Pitch, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

uint8_t LiftWhite(int32_t v, int64_t weight, int32_t white) {
  const auto k = static_cast<int32_t>((white * weight) >> 20);
  if (k <= 0) return static_cast<uint8_t>(v);
  const int32_t a = (v * k) >> 8;
  return static_cast<uint8_t>(std::clamp(((256 - a) * v + ((v * k) & ~0xFF)) >> 8, 0, 255));
}

uint8_t TowardTable(int32_t v, int32_t weight, const uint8_t* table) {
  const int32_t k = weight >> 12;
  if (k <= 0) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(std::clamp(((256 - k) * v + table[v] * k) >> 8, 0, 255));
}

void ApplyTable(const MR31Mask& mask, const CellWalk& walk, int32_t s, const uint8_t* table) {
  WalkCells(mask, walk, s, [table](int32_t v, int32_t weight) { return TowardTable(v, weight, table); });
}

bool Usable(const MR31CB* src, const MR31Mask* mask, const MR31CB* dst) {
  return src != nullptr && mask != nullptr && dst != nullptr && src->pData != nullptr && dst->pData != nullptr &&
         mask->pu8Data != nullptr;
}

// Runs a table filter: the output gets the input, then the table built by `build` is applied under the mask.
template <class Build>
int32_t TableFilter(hMemMgr mem, const MR31CB* src, const MR31Mask* mask, int32_t s, MR31CB* dst, Build&& build) {
  if (!Usable(src, mask, dst) || s < 1) return kOk;
  auto table = Pooled<uint8_t[]>::MakeForOverwrite(mem, kCurveEntries);
  if (!table) return kOutOfMemory;
  if (!build(table.get())) return kOutOfMemory;
  CopyWhole(*src, *dst);
  CellWalk walk{};
  if (CoverBlock(*dst, *mask, s, walk)) ApplyTable(*mask, walk, s, table.get());
  return kOk;
}

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" {

PORTIVA_API void MR31MaskExpandToBlock(uint8_t* pBlock, int32_t lPitch, const MR31Mask* pMask, int32_t lScale,
                                       const uint8_t* pu8Table) {
  if (pBlock == nullptr || pMask == nullptr || pMask->pu8Data == nullptr || pu8Table == nullptr || lScale < 1) return;
  const MR31Rect& v = pMask->rcValid;
  const MR31Rect cells{std::max(v.left, 0), std::max(v.top, 0), std::min(v.right, pMask->i32Width),
                       std::min(v.bottom, pMask->i32Height)};
  if (cells.left >= cells.right || cells.top >= cells.bottom) return;
  // The caller's block holds every cell of the rectangle.
  const CellWalk walk{pBlock, lPitch, cells, (cells.right - cells.left) * lScale, (cells.bottom - cells.top) * lScale};
  ApplyTable(*pMask, walk, lScale, pu8Table);
}

PORTIVA_API int32_t MR31Flt_Block_White(hMemMgr /*hMem*/, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                        int32_t lWhite, MR31CB* pDst) {
  if (!Usable(pSrc, pMask, pDst) || lScale < 1) return kOk;
  CopyWhole(*pSrc, *pDst);
  CellWalk walk{};
  if (!CoverBlock(*pDst, *pMask, lScale, walk)) return kOk;
  WalkCells(*pMask, walk, lScale, [lWhite](int32_t v, int32_t weight) { return LiftWhite(v, weight, lWhite); });
  return kOk;
}

PORTIVA_API int32_t MR31Flt_Block_Black(hMemMgr hMem, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                        int32_t lBlack, MR31CB* pDst) {
  return TableFilter(hMem, pSrc, pMask, lScale, pDst, [&](uint8_t* table) {
    auto darken = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, kCurveEntries);
    auto contrast = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, kCurveEntries);
    if (!darken || !contrast) return false;
    QMR_GetCurveByConic(0, darken.get(), static_cast<uint32_t>(lBlack));
    const auto weight = static_cast<int32_t>(kDarkContrastPerGain * static_cast<double>(lBlack));
    QMR_GetContrastCurve(128, static_cast<uint32_t>(std::min(weight, 255)), contrast.get());
    for (int32_t i = 0; i < kCurveEntries; ++i) table[i] = darken[contrast[i]];
    return true;
  });
}

PORTIVA_API int32_t MR31Flt_Block_Contrast(hMemMgr hMem, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                           int32_t lContrast, int32_t lFaceLuma, MR31CB* pDst) {
  return TableFilter(hMem, pSrc, pMask, lScale, pDst, [&](uint8_t* table) {
    QMR_GetContrastCurve(lFaceLuma, static_cast<uint32_t>(lContrast), table);
    return true;
  });
}

PORTIVA_API int32_t MR31Flt_Block_FoundationY(hMemMgr hMem, const MR31CB* pSrc, const MR31Mask* pMask, int32_t lScale,
                                              int32_t lStrength, uint8_t u8FoundationLuma, uint8_t u8FaceLuma,
                                              MR31CB* pDst) {
  return TableFilter(hMem, pSrc, pMask, lScale, pDst, [&](uint8_t* table) {
    QMR_GetOffsetTrans(u8FoundationLuma, u8FaceLuma, table, static_cast<uint32_t>(lStrength));
    return true;
  });
}

}  // extern "C"
