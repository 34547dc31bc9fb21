// Pyramid steps between an image's luma and a half-resolution level block, in place on packed 4:2:2 images (only
// the luma bytes are read or written) and on plane 0 of planar ones. One description of where a pixel's luma lies
// serves the three packed layouts; the _ARM and Edge names give the same bytes as the plain ones.
#include <algorithm>
#include <cstdint>

#include "portiva/retouch_kit.h"
#include "retouch_kit/blocks.h"
#include "retouch_kit/interior_image.h"
#include "retouch_kit/kit_result.h"
#include "retouch_kit/pyramid_kernels.h"

namespace {

using namespace portiva::retouch_kit;

enum class LumaLayout { kPlane, kYuyv, kUyvy, kY1vy0u };

// Byte of pixel x's luma in its row.
int32_t LumaByte(LumaLayout layout, int32_t x) {
  switch (layout) {
    case LumaLayout::kYuyv:
      return 2 * x;
    case LumaLayout::kUyvy:
      return 2 * x + 1;
    case LumaLayout::kY1vy0u:
      return 4 * (x / 2) + ((x & 1) == 0 ? 2 : 0);
    case LumaLayout::kPlane:
      break;
  }
  return x;
}

struct LumaImage {
  uint8_t* data;
  int32_t pitch, width, height;
  LumaLayout layout;
  uint8_t& At(int32_t x, int32_t y) const { return data[static_cast<ptrdiff_t>(y) * pitch + LumaByte(layout, x)]; }
};

// dst(x, y) = 3 x 3 binomial of the luma at (2x, 2y), taps clamped into the image.
void ReduceLuma(const LumaImage& img, const KernelRegion& r, uint8_t* dst, int32_t dst_pitch, int32_t dx, int32_t dy) {
  if (img.width <= 0 || img.height <= 0) return;
  static constexpr int32_t kWeight[3] = {1, 2, 1};
  for (int32_t y = r.y0; y < r.y1; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y + dy) * dst_pitch + dx;
    for (int32_t x = r.x0; x < r.x1; ++x) {
      int32_t sum = 0;
      for (int32_t b = -1; b <= 1; ++b) {
        const int32_t row = std::clamp(2 * y + b, 0, img.height - 1);
        for (int32_t a = -1; a <= 1; ++a) {
          sum += kWeight[a + 1] * kWeight[b + 1] * img.At(std::clamp(2 * x + a, 0, img.width - 1), row);
        }
      }
      out[x] = static_cast<uint8_t>((sum + 8) >> 4);
    }
  }
}

// A half-resolution source whose buffer starts at plane position (left, top); reads are clamped into it.
struct Source {
  const uint8_t* data;
  int32_t pitch, width, height;
  int32_t left = 0, top = 0;
  int32_t S(int32_t c, int32_t r) const {
    return data[static_cast<ptrdiff_t>(std::clamp(r - top, 0, height - 1)) * pitch +
                std::clamp(c - left, 0, width - 1)];
  }
};

// The rounded expansion of the 2 x 2 group at (2c, 2r).
void ExpandGroup(const Source& s, int32_t c, int32_t r, int32_t e[4]) {
  const int32_t a = s.S(c, r), b = s.S(c + 1, r), d = s.S(c, r + 1), f = s.S(c + 1, r + 1);
  e[0] = a;
  e[1] = (a + b + 1) >> 1;
  e[2] = (a + d + 1) >> 1;
  e[3] = (a + b + d + f + 2) >> 2;
}

uint8_t Blend(int32_t old, int32_t expanded, int32_t m) {
  return static_cast<uint8_t>(((old - expanded) * (256 - m) + 256 * expanded + 128) >> 8);
}

// Writes the group's samples that lie in [x0, x1) x [y0, y1).
template <class Write>
void ForGroup(int32_t gx, int32_t gy, int32_t x0, int32_t x1, int32_t y0, int32_t y1, Write write) {
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t x = gx + (k & 1);
    const int32_t y = gy + (k >> 1);
    if (x >= x0 && x < x1 && y >= y0 && y < y1) write(x, y, k);
  }
}

// Packed expand: each 2 x 2 group takes the weight of the cell holding its centre; weights of 1 or less change
// nothing, the rest blend the expansion into the old luma.
int32_t ExpandPacked(const LumaImage& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, const Source& s,
                     const uint8_t* mask, int32_t mask_pitch, int32_t cell_w, int32_t cell_h) {
  if (cell_w < 1 || cell_h < 1 || mask == nullptr) return kNullArgument;
  for (int32_t gy = y0 & ~1; gy < y1; gy += 2) {
    for (int32_t gx = x0 & ~1; gx < x1; gx += 2) {
      const int32_t m =
          mask[static_cast<ptrdiff_t>((gy + cell_h / 2) / cell_h) * mask_pitch + (gx + cell_w / 2) / cell_w];
      if (m <= 1) continue;
      int32_t e[4];
      ExpandGroup(s, gx / 2, gy / 2, e);
      ForGroup(gx, gy, x0, x1, y0, y1, [&](int32_t x, int32_t y, int32_t k) {
        uint8_t& luma = img.At(x, y);
        luma = Blend(luma, e[k], m);
      });
    }
  }
  return kOk;
}

// Planar expand by cells from (x0, y0): weights below 6 stay, from 250 up take the expansion, between blend.
int32_t ExpandPlanarCells(const LumaImage& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, const Source& s,
                          const uint8_t* mask, int32_t mask_pitch, int32_t cell_w, int32_t cell_h) {
  if (cell_w < 1 || cell_h < 1 || mask == nullptr) return kNullArgument;
  const int32_t rows = y1 / cell_h - y0 / cell_h;
  const int32_t columns = x1 / cell_w - x0 / cell_w;
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t k = 0; k < columns; ++k) {
      const int32_t m = mask[static_cast<ptrdiff_t>(y0 / cell_h + j) * mask_pitch + x0 / cell_w + k];
      if (m < 6) continue;
      const int32_t cx0 = x0 + k * cell_w, cy0 = y0 + j * cell_h;
      const int32_t cx1 = std::min(cx0 + cell_w, x1), cy1 = std::min(cy0 + cell_h, y1);
      for (int32_t gy = cy0 & ~1; gy < cy1; gy += 2) {
        for (int32_t gx = cx0 & ~1; gx < cx1; gx += 2) {
          int32_t e[4];
          ExpandGroup(s, gx / 2, gy / 2, e);
          ForGroup(gx, gy, cx0, cx1, cy0, cy1, [&](int32_t x, int32_t y, int32_t q) {
            uint8_t& luma = img.At(x, y);
            luma = m >= 250 ? static_cast<uint8_t>(e[q]) : Blend(luma, e[q], m);
          });
        }
      }
    }
  }
  return kOk;
}

bool LayoutOf(const MR31Img& img, LumaLayout* layout, LumaImage* view) {
  ImagePlanes p;
  const FormatCode f{img.u32Format};
  switch (f.code) {
    case MR31_FMT_YUYV:
      *layout = LumaLayout::kYuyv;
      break;
    case MR31_FMT_UYVY:
      *layout = LumaLayout::kUyvy;
      break;
    case MR31_FMT_Y1VY0U:
      *layout = LumaLayout::kY1vy0u;
      break;
    default:
      if (!f.planar()) return false;
      *layout = LumaLayout::kPlane;
  }
  if (!PlanesOf(img, &p) || p.plane[0] == nullptr) return false;
  *view = {p.plane[0], p.pitch[0], img.i32Width, img.i32Height, *layout};
  return true;
}

}  // namespace

extern "C" {

#define KIT_REDUCE_Y(name, layout)                                                                                   \
  int32_t name(const uint8_t* pImg, int32_t i32ImgPitch, int32_t i32ImgWidth, int32_t i32ImgHeight, int32_t x0,      \
               int32_t x1, int32_t y0, int32_t y1, uint8_t* pDst, int32_t i32DstPitch) {                             \
    if (pImg == nullptr || pDst == nullptr) return kNullArgument;                                                    \
    ReduceLuma({const_cast<uint8_t*>(pImg), i32ImgPitch, i32ImgWidth, i32ImgHeight, layout}, {x0, x1, y0, y1}, pDst, \
               i32DstPitch, 0, 0);                                                                                   \
    return kOk;                                                                                                      \
  }
#define KIT_EXPAND_Y(name, layout, body)                                                                       \
  int32_t name(uint8_t* pImg, int32_t i32ImgPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,             \
               const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight,            \
               const uint8_t* pMask, int32_t i32MaskPitch, int32_t i32CellWidth, int32_t i32CellHeight) {      \
    if (pImg == nullptr || pSrc == nullptr) return kNullArgument;                                              \
    /* The region bounds what is written; the source is read only inside its given size. */                    \
    const int32_t src_w = i32SrcWidth > 0 ? i32SrcWidth : (x1 + 1) / 2 + 1;                                    \
    const int32_t src_h = i32SrcHeight > 0 ? i32SrcHeight : (y1 + 1) / 2 + 1;                                  \
    return body({pImg, i32ImgPitch, x1, y1, layout}, x0, x1, y0, y1, {pSrc, i32SrcPitch, src_w, src_h}, pMask, \
                i32MaskPitch, i32CellWidth, i32CellHeight);                                                    \
  }

KIT_REDUCE_Y(MR31ReduceYBlock_YUYV, LumaLayout::kYuyv)
KIT_REDUCE_Y(MR31ReduceYBlock_YUYV_ARM, LumaLayout::kYuyv)
KIT_REDUCE_Y(MR31ReduceYBlockEdge_YUYV, LumaLayout::kYuyv)
KIT_REDUCE_Y(MR31ReduceYBlock_UYVY, LumaLayout::kUyvy)
KIT_REDUCE_Y(MR31ReduceYBlock_UYVY_ARM, LumaLayout::kUyvy)
KIT_REDUCE_Y(MR31ReduceYBlockEdge_UYVY, LumaLayout::kUyvy)
KIT_REDUCE_Y(MR31ReduceYBlock_Y1VY0U, LumaLayout::kY1vy0u)
KIT_REDUCE_Y(MR31ReduceYBlock_Y1VY0U_ARM, LumaLayout::kY1vy0u)
KIT_REDUCE_Y(MR31ReduceYBlockEdge_Y1VY0U, LumaLayout::kY1vy0u)
KIT_EXPAND_Y(MR31ExpandYBlock_YUYV, LumaLayout::kYuyv, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlock_YUYV_ARM, LumaLayout::kYuyv, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlockEdge_YUYV, LumaLayout::kYuyv, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlock_UYVY, LumaLayout::kUyvy, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlock_UYVY_ARM, LumaLayout::kUyvy, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlockEdge_UYVY, LumaLayout::kUyvy, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlock_Y1VY0U, LumaLayout::kY1vy0u, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlock_Y1VY0U_ARM, LumaLayout::kY1vy0u, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandYBlockEdge_Y1VY0U, LumaLayout::kY1vy0u, ExpandPacked)
KIT_EXPAND_Y(MR31ExpandBlockByMaskPart, LumaLayout::kPlane, ExpandPlanarCells)
#undef KIT_REDUCE_Y
#undef KIT_EXPAND_Y

int32_t MR31ExpandBlockByMask(uint8_t* pImg, int32_t i32ImgPitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                              const uint8_t* pSrc, int32_t i32SrcPitch, int32_t i32SrcWidth, int32_t i32SrcHeight,
                              const uint8_t* pMask, int32_t i32MaskPitch, int32_t i32CellWidth, int32_t i32CellHeight) {
  // Its four border strips are empty as it passes them: the whole region is one call's worth of cells.
  return MR31ExpandBlockByMaskPart(pImg, i32ImgPitch, x0, x1, y0, y1, pSrc, i32SrcPitch, i32SrcWidth, i32SrcHeight,
                                   pMask, i32MaskPitch, i32CellWidth, i32CellHeight);
}

int32_t MR31ReduceYBlock(hMemMgr /*hMem*/, MR31CB* pDst, const MR31Img* pImg) {
  if (pDst == nullptr || pImg == nullptr || pDst->pData == nullptr) return kNullArgument;
  LumaLayout layout{};
  LumaImage img{};
  if (!LayoutOf(*pImg, &layout, &img)) return kUnknownFormat;
  const int32_t x0 = std::max(0, BlockLeft(*pDst)), x1 = std::min(BlockRight(*pDst), pDst->i32PlaneWidth);
  const int32_t y0 = std::max(0, BlockTop(*pDst)), y1 = std::min(BlockBottom(*pDst), pDst->i32PlaneHeight);
  if (pDst->u32Type == 0x10 && x1 > x0 && y1 > y0) {
    ReduceLuma(img, {x0, x1, y0, y1}, static_cast<uint8_t*>(pDst->pData), pDst->i32Pitch, -BlockLeft(*pDst),
               -BlockTop(*pDst));
  }
  const MR31Rect filled = {x0 - BlockLeft(*pDst), y0 - BlockTop(*pDst), x1 - BlockLeft(*pDst), y1 - BlockTop(*pDst)};
  MR31MirrorFill(pDst->pData, pDst->i32Width, pDst->i32Height, pDst->i32Pitch, pDst->u32Type & 0xFF0u, &filled);
  return kOk;
}

int32_t MR31ExpandYBlock(const MR31Img* pImg, const MR31CB* pSrc, int32_t i32CellWidth, int32_t i32CellHeight,
                         void* const* ppMask) {
  if (pImg == nullptr || pSrc == nullptr || ppMask == nullptr || pSrc->pData == nullptr) return kNullArgument;
  if (i32CellWidth < 1 || i32CellHeight < 1) return kNullArgument;
  LumaLayout layout{};
  LumaImage img{};
  if (!LayoutOf(*pImg, &layout, &img)) return kUnknownFormat;
  const auto* mask = static_cast<const uint8_t*>(ppMask[0]);
  const auto mask_pitch = static_cast<int32_t>(reinterpret_cast<intptr_t>(ppMask[1]));
  const int32_t vw = pSrc->i32Width - pSrc->rcExt.left - pSrc->rcExt.right;
  const int32_t vh = pSrc->i32Height - pSrc->rcExt.top - pSrc->rcExt.bottom;
  // Clipped to the image, so an odd-sized image is never written past its last column or row.
  const int32_t x0 = std::max(2 * pSrc->i32X, 0), x1 = std::min(2 * (pSrc->i32X + vw), img.width);
  const int32_t y0 = std::max(2 * pSrc->i32Y, 0), y1 = std::min(2 * (pSrc->i32Y + vh), img.height);
  if (x1 <= x0 || y1 <= y0) return kOk;
  // The source is the block's buffer: plane column c lies at buffer column c - block left.
  const Source source{static_cast<const uint8_t*>(pSrc->pData),
                      pSrc->i32Pitch,
                      pSrc->i32Width,
                      pSrc->i32Height,
                      BlockLeft(*pSrc),
                      BlockTop(*pSrc)};
  if (layout == LumaLayout::kPlane) {
    return ExpandPlanarCells(img, x0, x1, y0, y1, source, mask, mask_pitch, i32CellWidth, i32CellHeight);
  }
  return ExpandPacked(img, x0, x1, y0, y1, source, mask, mask_pitch, i32CellWidth, i32CellHeight);
}

}  // extern "C"
