// Tile loops: a level block walked over a rectangle of its plane, handing the samples neighbouring tiles share from
// one tile to the next through two strips; and the strip pyramids built of such loops.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/mask_morphology.h"
#include "platform/pooled.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/blocks.h"
#include "retouch_kit/interior_image.h"
#include "retouch_kit/kit_result.h"
#include "retouch_kit/pyramid_levels.h"

namespace {

using namespace portiva::retouch_kit;

constexpr uint32_t kSignedBit = 0x100;

// Rounds the half up, so 5 gives 3 and 4 gives 2; a coarser level thus keeps a place for the last
// sample of an odd-sized finer one.
int32_t HalfUp(int32_t v) { return (v + 1) >> 1; }

MR31Rect MaxOf(const MR31Rect& a, const MR31Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The block's position is the tile's origin without its margins. The last tile of a row or column
// is cut at the loop rectangle: with a step of 40 and a loop ending at 100, the tile at 80 spans
// 80 to 100.
MR31Rect TileOf(const MR31CL& cl) {
  const MR31LoopState& s = cl.loop;
  return {cl.block.i32X, cl.block.i32Y, std::min(cl.block.i32X + s.ai32Step[0], s.rcLoop.right),
          std::min(cl.block.i32Y + s.ai32Step[1], s.rcLoop.bottom)};
}

uint8_t* SampleAt(void* base, int32_t pitch, int32_t x, int32_t y) {
  // The product is formed in ptrdiff_t, so on a 64-bit platform a large row number times the pitch
  // does not overflow int32_t.
  return static_cast<uint8_t*>(base) + static_cast<ptrdiff_t>(y) * pitch + x;
}

// Re-describes the block for the tile at its position: margins and size change, the buffer stays.
void Describe(MR31CL* cl) {
  const MR31Rect tile = TileOf(*cl);
  MR31Rect margins;
  MR31UpdateLoopExt(&margins, cl->block.i32PlaneWidth, cl->block.i32PlaneHeight, &tile, &cl->loop.rcLoop,
                    &cl->loop.rcMargin, &cl->loop.rcOverlap);
  // Width, height and margins are worked out in a scratch record and only these three are copied
  // back, which leaves pData and the pitch of the block as they were.
  MR31BE be = AsBE(cl->block);
  MR31BE_Init(&be, cl->block.u32Type, &margins, tile.right - tile.left, tile.bottom - tile.top);
  cl->block.i32Width = be.i32Width;
  cl->block.i32Height = be.i32Height;
  cl->block.rcExt = be.rcExt;
}

void LoadPoint(const MR31CL& cl, int32_t* x, int32_t* y) {
  int32_t point[2];
  MR31CL_GetLoopLT(point, &cl);
  *x = point[0];
  *y = point[1];
}

// A Laplacian that shares its Gaussian's buffer follows it when the margins change.
void RepointShared(MR31CL* lap, const MR31CL& gauss) {
  // Both blocks must agree on the address of the tile's first sample, not on pData, because their
  // margins differ. With Gaussian margins of 8 and Laplacian margins of 2, the Laplacian's pData
  // lies 6 rows and 6 columns inside the Gaussian's.
  lap->block.pData = SampleAt(gauss.block.pData, gauss.block.i32Pitch, gauss.block.rcExt.left - lap->block.rcExt.left,
                              gauss.block.rcExt.top - lap->block.rcExt.top);
  lap->block.i32Pitch = gauss.block.i32Pitch;
}

// Sharing is not recorded anywhere; it is recognised by the tile's first sample having the same
// address in both blocks. The answer holds only while both describe the same tile, so callers ask
// before they step or release either one.
bool Shares(const MR31CL& lap, const MR31CL& gauss) {
  return lap.block.pData != nullptr &&
         SampleAt(lap.block.pData, lap.block.i32Pitch, lap.block.rcExt.left, lap.block.rcExt.top) ==
             SampleAt(gauss.block.pData, gauss.block.i32Pitch, gauss.block.rcExt.left, gauss.block.rcExt.top);
}

}  // namespace

extern "C" {

// Walks left to right, then down. The position must start at the rectangle's left and top, as each
// new row returns to left. For a loop 0 to 100 with a step of 40, x takes 0, 40 and 80; 120 then
// starts a new row. When 0 is returned the position has already been moved past the end, so a
// caller that needs the last tile must pass a copy.
int32_t MR31LoopNext(int32_t* pi32Position, const int32_t* pi32Step, const MR31Rect* pLoopRect) {
  if (pi32Position == nullptr || pi32Step == nullptr || pLoopRect == nullptr) return 0;
  pi32Position[0] += pi32Step[0];
  if (pi32Position[0] < pLoopRect->right) return 1;
  pi32Position[1] += pi32Step[1];
  if (pi32Position[1] >= pLoopRect->bottom) return 0;
  pi32Position[0] = pLoopRect->left;
  return 1;
}

MR31Rect* MR31UpdateLoopExt(MR31Rect* pOut, int32_t i32PlaneWidth, int32_t i32PlaneHeight, const MR31Rect* pTile,
                            const MR31Rect* pLoopRect, const MR31Rect* pMargin, const MR31Rect* pOverlap) {
  if (pOut == nullptr || pTile == nullptr || pLoopRect == nullptr || pMargin == nullptr || pOverlap == nullptr) {
    return pOut;
  }
  const MR31Rect& m = *pMargin;
  const MR31Rect& o = *pOverlap;
  // Only the first column has no left neighbour to hand it samples, so there the left margin grows
  // to the overlap, as far as the plane reaches. Later columns need just the plain margin. The top
  // works the same way by rows.
  pOut->left = pTile->left == pLoopRect->left ? std::max(m.left, std::min(pTile->left, o.left)) : m.left;
  pOut->top = pTile->top == pLoopRect->top ? std::max(m.top, std::min(pTile->top, o.top)) : m.top;
  // Right and bottom take the overlap for every tile, limited to what the plane still has but
  // never below the margin. With a plane of 100, overlap 8 and margin 2, a tile ending at 96 gets
  // 4, and one ending at 100 gets 2, which lie outside the plane.
  pOut->right = std::max(m.right, std::min(o.right, i32PlaneWidth - pTile->right));
  pOut->bottom = std::max(m.bottom, std::min(o.bottom, i32PlaneHeight - pTile->bottom));
  return pOut;
}

// A shallow copy: the buffer and strip pointers are taken over as they are, so both records refer
// to the same memory and only one of them may release it.
MR31CL* MR31CL_Init(MR31CL* pOut, const MR31CB* pBlock, const MR31LoopState* pState) {
  if (pOut == nullptr || pBlock == nullptr || pState == nullptr) return pOut;
  pOut->block = *pBlock;
  pOut->loop = *pState;
  return pOut;
}

int32_t MR31LT_Create(hMemMgr hMem, MR31LT* pStrips, uint32_t u32Type, int32_t i32RightWidth, int32_t i32RightHeight,
                      int32_t i32BottomWidth, int32_t i32BottomHeight) {
  if (pStrips == nullptr) return kNullArgument;
  *pStrips = {};
  const int32_t bps = SampleBytes(u32Type);
  const auto make = [&](int32_t width, int32_t height, void** data, int32_t* pitch) {
    if (width <= 0 || height <= 0) return true;  // an empty strip takes no memory
    *pitch = static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(width)));
    *data = portiva::platform::AllocatePixels(hMem, static_cast<size_t>(*pitch) * height * bps);
    return *data != nullptr;
  };
  if (!make(i32RightWidth, i32RightHeight, &pStrips->pRight, &pStrips->i32RightPitch)) return kOutOfMemory;
  // If this second allocation fails, the right strip stays in the record, so the caller still has
  // to run MR31LT_Release.
  if (!make(i32BottomWidth, i32BottomHeight, &pStrips->pBottom, &pStrips->i32BottomPitch)) return kOutOfMemory;
  return kOk;
}

void MR31LT_Release(hMemMgr hMem, MR31LT* pStrips, int32_t /*i32Unused*/) {
  if (pStrips == nullptr) return;
  portiva::platform::ReleasePixels(hMem, pStrips->pRight);
  portiva::platform::ReleasePixels(hMem, pStrips->pBottom);
  // Cleared pointers make the strip copies below skip the strip, since both test for null first.
  pStrips->pRight = nullptr;
  pStrips->pBottom = nullptr;
}

// Copies from the strips into the block: the bottom strip supplies the top rows, the right strip
// the left columns. i32Offset is the block's first column counted along the bottom strip.
void MR31LT_SaveToBlock(const MR31LT* pStrips, MR31CB* pBlock, int32_t i32LeftWidth, int32_t i32TopHeight,
                        int32_t i32Offset) {
  if (pStrips == nullptr || pBlock == nullptr) return;
  // A negative offset means the block starts before the strip. With an offset of -2, strip column
  // 0 lands in block column 2 and block columns 0 and 1 are left alone; with 30, strip column 30
  // lands in block column 0.
  const int32_t first = std::max(0, -i32Offset);
  if (i32TopHeight > 0 && pStrips->pBottom != nullptr && pBlock->i32Width > first) {
    MR31JImgMemCpy(SampleAt(pBlock->pData, pBlock->i32Pitch, first, 0), pBlock->i32Pitch,
                   SampleAt(pStrips->pBottom, pStrips->i32BottomPitch, std::max(0, i32Offset), 0),
                   pStrips->i32BottomPitch, static_cast<uint32_t>(pBlock->i32Width - first),
                   static_cast<uint32_t>(i32TopHeight));
  }
  if (i32LeftWidth > 0 && pStrips->pRight != nullptr) {
    MR31JImgMemCpy(pBlock->pData, pBlock->i32Pitch, pStrips->pRight, pStrips->i32RightPitch,
                   static_cast<uint32_t>(i32LeftWidth), static_cast<uint32_t>(pBlock->i32Height));
  }
}

// The opposite copy, from the block into the strips. Rows and columns are counted back from the
// last ones inside the plane, so margin samples beyond the right edge do not enter the right
// strip, nor rows beyond the bottom edge the bottom strip.
void MR31LT_LoadFromBlockRB(MR31LT* pStrips, const MR31CB* pBlock, int32_t i32RightWidth, int32_t i32BottomHeight,
                            int32_t i32Offset) {
  if (pStrips == nullptr || pBlock == nullptr) return;
  const int32_t in_plane_right = std::min(BlockRight(*pBlock), pBlock->i32PlaneWidth) - BlockLeft(*pBlock);
  const int32_t in_plane_bottom = std::min(BlockBottom(*pBlock), pBlock->i32PlaneHeight) - BlockTop(*pBlock);
  const int32_t first = std::max(0, -i32Offset);
  // The bottom strip still holds rows of the tile row above for the columns the next tile starts
  // with. Stopping short by i32RightWidth keeps them until that tile has read them; writing the
  // full width would give its top rows samples from the wrong tile row.
  const int32_t end = in_plane_right - std::max(i32RightWidth, 0);
  if (i32BottomHeight > 0 && pStrips->pBottom != nullptr && end > first) {
    MR31JImgMemCpy(SampleAt(pStrips->pBottom, pStrips->i32BottomPitch, std::max(0, i32Offset), 0),
                   pStrips->i32BottomPitch,
                   SampleAt(pBlock->pData, pBlock->i32Pitch, first, in_plane_bottom - i32BottomHeight),
                   pBlock->i32Pitch, static_cast<uint32_t>(end - first), static_cast<uint32_t>(i32BottomHeight));
  }
  if (i32RightWidth > 0 && pStrips->pRight != nullptr) {
    MR31JImgMemCpy(pStrips->pRight, pStrips->i32RightPitch,
                   SampleAt(pBlock->pData, pBlock->i32Pitch, in_plane_right - i32RightWidth, 0), pBlock->i32Pitch,
                   static_cast<uint32_t>(i32RightWidth), static_cast<uint32_t>(pBlock->i32Height));
  }
}

int32_t MR31CL_Create(hMemMgr hMem, MR31CL* pLoop, const int32_t* pi32Step, const MR31Rect* pLoopRect,
                      const MR31Rect* pMargin, const MR31Rect* pOverlap, uint32_t u32Type, int32_t i32PlaneWidth,
                      int32_t i32PlaneHeight) {
  if (pLoop == nullptr) return kNullArgument;
  MR31LoopState& s = pLoop->loop;
  // The default rectangle applies before anything reads it.
  s.rcLoop = pLoopRect != nullptr ? *pLoopRect : MR31Rect{0, 0, i32PlaneWidth, i32PlaneHeight};
  s.ai32Step[0] = pi32Step != nullptr ? pi32Step[0] : i32PlaneWidth;
  s.ai32Step[1] = pi32Step != nullptr ? pi32Step[1] : i32PlaneHeight;
  s.rcMargin = pMargin != nullptr ? *pMargin : MR31Rect{0, 0, 0, 0};
  s.rcOverlap = pOverlap != nullptr ? *pOverlap : MR31Rect{0, 0, 0, 0};
  // A step larger than the loop would make the first tile reach past the rectangle, so it is cut
  // to the loop's size.
  s.ai32Step[0] = std::min(s.ai32Step[0], s.rcLoop.right - s.rcLoop.left);
  s.ai32Step[1] = std::min(s.ai32Step[1], s.rcLoop.bottom - s.rcLoop.top);
  // The buffer is made for the first tile. It has the full step and the widest margins, because
  // the left and top ones shrink to the plain margin later and the right and bottom ones can only
  // lose room, so later tiles fit the same buffer.
  const MR31Rect tile = {s.rcLoop.left, s.rcLoop.top, s.rcLoop.left + s.ai32Step[0], s.rcLoop.top + s.ai32Step[1]};
  MR31Rect margins;
  MR31UpdateLoopExt(&margins, i32PlaneWidth, i32PlaneHeight, &tile, &s.rcLoop, &s.rcMargin, &s.rcOverlap);
  if (const int32_t r =
          MR31CB_Init_Ex(hMem, &pLoop->block, u32Type, &margins, s.ai32Step, i32PlaneWidth, i32PlaneHeight);
      r != kOk) {
    return r;
  }
  pLoop->block.i32X = tile.left;
  pLoop->block.i32Y = tile.top;
  // Strips sized with the wider of margin and overlap on each side, so that a margin beyond the overlap fits.
  const MR31Rect side = MaxOf(s.rcMargin, s.rcOverlap);
  // An error here leaves the block allocated, and MR31CL_Release is what gives it back.
  return MR31LT_Create(hMem, &s.lt, u32Type, side.left + side.right, pLoop->block.i32Height,
                       s.rcLoop.right - s.rcLoop.left + side.left + side.right, side.top + side.bottom);
}

int32_t MR31CL_LoopNext(MR31CL* pLoop) {
  if (pLoop == nullptr) return 0;
  // Stepping a copy keeps the block on its last tile when the walk is over.
  int32_t position[2] = {pLoop->block.i32X, pLoop->block.i32Y};
  if (MR31LoopNext(position, pLoop->loop.ai32Step, &pLoop->loop.rcLoop) == 0) return 0;
  pLoop->block.i32X = position[0];
  pLoop->block.i32Y = position[1];
  Describe(pLoop);
  return 1;
}

// Gives the first column and row that must be produced afresh; what lies before them in the block
// comes from the strips. With a step of 40, margin 2 and overlap 8, the tile at 40 has a block
// from 38 to 88 and starts afresh at 48, so 10 columns are carried over.
void MR31CL_GetLoopLT(int32_t* pi32Out, const MR31CL* pLoop) {
  if (pi32Out == nullptr || pLoop == nullptr) return;
  const MR31CB& b = pLoop->block;
  const MR31LoopState& s = pLoop->loop;
  // A tile closer to the plane's edge than the overlap gets from its neighbour only what lies inside the plane:
  // the load point stops at the edge, so the strip copy neither passes the block nor reads samples never saved.
  pi32Out[0] = b.i32X <= s.rcLoop.left ? std::max(0, b.i32X - b.rcExt.left)
                                       : std::min(b.i32X + s.rcOverlap.right, b.i32PlaneWidth);
  pi32Out[1] = b.i32Y <= s.rcLoop.top ? std::max(0, b.i32Y - b.rcExt.top)
                                      : std::min(b.i32Y + s.rcOverlap.bottom, b.i32PlaneHeight);
}

// Gives the first column and row to be saved for later tiles. In the example of step 40, margin 2
// and overlap 8, the tile at 0 has a block ending at 48 and saves from 40 - 2 = 38, the very 10
// columns the next tile takes over. At the end of the loop the result is the in-plane edge, so
// nothing is saved on that side.
void MR31CL_GetLoopRB(int32_t* pi32Out, const MR31CL* pLoop) {
  if (pi32Out == nullptr || pLoop == nullptr) return;
  const MR31CB& b = pLoop->block;
  const MR31LoopState& s = pLoop->loop;
  pi32Out[0] = b.i32X + ValidWidth(b) >= s.rcLoop.right ? std::min(BlockRight(b), b.i32PlaneWidth)
                                                        : b.i32X + ValidWidth(b) - s.rcMargin.left;
  pi32Out[1] = b.i32Y + ValidHeight(b) >= s.rcLoop.bottom ? std::min(BlockBottom(b), b.i32PlaneHeight)
                                                          : b.i32Y + ValidHeight(b) - s.rcMargin.top;
}

// Describes the same buffer with margins so wide that its interior is just the fresh samples. For
// a block from 78 to 102 in a plane of 100 with load point 88, the left margin becomes 10 and the
// right one 2, leaving columns 88 to 99. The result owns nothing and must not be released.
void MR31CL_GetLoopValid(MR31CB* pOut, const MR31CL* pLoop) {
  if (pOut == nullptr || pLoop == nullptr) return;
  int32_t x = 0, y = 0;
  LoadPoint(*pLoop, &x, &y);
  const MR31CB& b = pLoop->block;
  *pOut = b;
  pOut->i32X = x;
  pOut->i32Y = y;
  pOut->rcExt = {x - BlockLeft(b), y - BlockTop(b), BlockRight(b) - std::min(BlockRight(b), b.i32PlaneWidth),
                 BlockBottom(b) - std::min(BlockBottom(b), b.i32PlaneHeight)};
}

// Call once per tile, after its fresh samples are in the block.
void MR31CL_UpdateBlockLoop(MR31CL* pLoop) {
  if (pLoop == nullptr) return;
  MR31CB& b = pLoop->block;
  int32_t x = 0, y = 0, save[2];
  LoadPoint(*pLoop, &x, &y);
  MR31CL_GetLoopRB(save, pLoop);
  const int32_t offset = BlockLeft(b) - pLoop->loop.rcLoop.left;
  // The strips must be read before they are refilled: the next call overwrites them, and what it
  // saves can include samples that have only just arrived from them. In the first column and row
  // the load point equals the block's in-plane start, so the widths are 0 and nothing is taken.
  MR31LT_SaveToBlock(&pLoop->loop.lt, &b, x - std::max(0, BlockLeft(b)), y - std::max(0, BlockTop(b)), offset);
  MR31LT_LoadFromBlockRB(&pLoop->loop.lt, &b, std::min(BlockRight(b), b.i32PlaneWidth) - save[0],
                         std::min(BlockBottom(b), b.i32PlaneHeight) - save[1], offset);
}

void MR31CL_UpdateBlock(MR31CL* pLoop, int32_t i32Direction, void* pImage, int32_t i32ImagePitch, uint32_t u32ImageType,
                        int32_t i32Channels, int32_t i32Channel) {
  if (pLoop == nullptr || pImage == nullptr) return;
  if (i32Direction == 0) {
    MR31CB_UpdateValid(&pLoop->block, 0, pImage, i32ImagePitch, u32ImageType, i32Channels, i32Channel);
    return;
  }
  // The order matters: fresh samples first, then the strips, then the mirror fill, which needs the
  // in-plane samples complete before it fills what lies outside the plane.
  MR31CB fresh;
  MR31CL_GetLoopValid(&fresh, pLoop);
  MR31CB_UpdateValid(&fresh, 1, pImage, i32ImagePitch, u32ImageType, i32Channels, i32Channel);
  MR31CL_UpdateBlockLoop(pLoop);
  MR31CB_AutoMirrorFill(&pLoop->block, 0, 0);
}

int32_t MR31CL_ReduceLoop(hMemMgr hMem, MR31CL* pCoarse, const MR31CB* pFine, void* /*pUnused*/) {
  if (pCoarse == nullptr || pFine == nullptr) return kNullArgument;
  MR31CB fresh;
  MR31CL_GetLoopValid(&fresh, pCoarse);
  const int32_t result = MR31CB_Reduce(hMem, pFine, &fresh, 1, nullptr);
  // The reduction wrote into pCoarse's own buffer through the narrowed description. The strips
  // move on only after success, so a failed tile does not pass on samples that were never
  // produced.
  if (result == kOk) MR31CL_UpdateBlockLoop(pCoarse);
  return result;
}

int32_t MR31CL_ExpandLoop(MR31CL* pFine, const MR31CB* pCoarse, void* /*pUnused*/) {
  if (pFine == nullptr || pCoarse == nullptr) return kNullArgument;
  MR31CB fresh;
  MR31CL_GetLoopValid(&fresh, pFine);
  const int32_t result = MR31CB_Expand(pCoarse, &fresh, 1, nullptr);
  if (result == kOk) MR31CL_UpdateBlockLoop(pFine);
  return result;
}

void MR31CL_Release(hMemMgr hMem, MR31CL* pLoop, int32_t /*i32Unused*/) {
  if (pLoop == nullptr) return;
  MR31LT_Release(hMem, &pLoop->loop.lt, 0);
  MR31CB_Release(hMem, &pLoop->block);
}

// Builds each level at half the size of the one before, with one Laplacian beside each Gaussian
// except the coarsest. With i32Share set, a Laplacian lies in its Gaussian's buffer and the later
// analysis overwrites the Gaussian.
int32_t MR31PL_Create(hMemMgr hMem, MR31PL* pPyramid, uint32_t u32Type, int32_t i32PlaneWidth, int32_t i32PlaneHeight,
                      const int32_t* pi32Step, const MR31Rect* pLoopRect, const MR31Rect* pOverlap,
                      const MR31Rect* pMargin, int32_t i32Levels, int32_t i32Share) {
  if (pPyramid == nullptr) return kNullArgument;
  if (i32Levels < 1) return kOk;
  // One allocation holds both arrays: 4 levels take 7 records, with pLap starting at the fifth. It
  // is attached to the pyramid before a level is made, so after an error return MR31PL_Release can
  // still reach it.
  auto records = portiva::Pooled<MR31CL[]>::Make(hMem, static_cast<size_t>(2 * i32Levels - 1));
  if (!records) return kOutOfMemory;
  pPyramid->pGauss = records.release();
  pPyramid->pLap = i32Levels > 1 ? pPyramid->pGauss + i32Levels : nullptr;
  pPyramid->i32Levels = i32Levels;
  const MR31Rect margin = pMargin != nullptr ? *pMargin : MR31Rect{0, 0, 0, 0};
  MR31Rect carried = pOverlap != nullptr ? *pOverlap : MR31Rect{0, 0, 0, 0};
  int32_t step[2] = {pi32Step ? pi32Step[0] : i32PlaneWidth, pi32Step ? pi32Step[1] : i32PlaneHeight};
  MR31Rect loop = pLoopRect != nullptr ? *pLoopRect : MR31Rect{0, 0, i32PlaneWidth, i32PlaneHeight};
  int32_t w = i32PlaneWidth, h = i32PlaneHeight;
  for (int32_t i = 0; i < i32Levels; ++i) {
    // The overlap halves from level to level but does not fall below the margin: with 16 and a
    // margin of 2 the levels get 16, 8, 4, 2 and 2.
    const MR31Rect overlap = MaxOf(margin, carried);
    MR31CL& g = pPyramid->pGauss[i];
    if (const int32_t r = MR31CL_Create(hMem, &g, step, &loop, &margin, &overlap, u32Type, w, h); r != kOk) return r;
    if (i < i32Levels - 1) {
      MR31CL& l = pPyramid->pLap[i];
      if (i32Share != 0) {
        // RepointShared works from the Laplacian's margins, so they have to be set before the
        // block is created.
        l.block.rcExt = margin;
        RepointShared(&l, g);
      }
      // Passing the margin as the overlap too makes MR31UpdateLoopExt return exactly the margin
      // for each tile, so a Laplacian's margins stay constant while its Gaussian's may change.
      if (const int32_t r = MR31CL_Create(hMem, &l, step, &loop, &margin, &margin, u32Type | kSignedBit, w, h);
          r != kOk) {
        return r;
      }
      // Done again so that pointer and pitch match the Gaussian whatever the creation stored;
      // Shares depends on this match.
      if (i32Share != 0) RepointShared(&l, g);
    }
    carried = {overlap.left / 2, overlap.top / 2, overlap.right / 2, overlap.bottom / 2};
    // Tile origins on two levels correspond exactly only while the step halves evenly. A step of
    // 40 gives 20, 10 and 5, but the next level gets 3, so its second tile starts at 3 rather than
    // 2.5.
    step[0] = HalfUp(step[0]);
    step[1] = HalfUp(step[1]);
    loop = {HalfUp(loop.left), HalfUp(loop.top), HalfUp(loop.right), HalfUp(loop.bottom)};
    w = HalfUp(w);
    h = HalfUp(h);
  }
  return kOk;
}

void MR31PL_Release(hMemMgr hMem, MR31PL* pPyramid, int32_t /*i32Share*/) {
  if (pPyramid == nullptr || pPyramid->i32Levels < 1 || pPyramid->pGauss == nullptr) return;
  const int32_t n = pPyramid->i32Levels;
  MR31CL_Release(hMem, &pPyramid->pGauss[n - 1], 0);
  for (int32_t i = n - 2; i >= 0; --i) {
    MR31CL& g = pPyramid->pGauss[i];
    MR31CL& l = pPyramid->pLap[i];
    // Tested while the Gaussian still has its buffer. Releasing a shared Laplacian in the ordinary
    // way would free that buffer twice.
    if (Shares(l, g)) {
      MR31LT_Release(hMem, &l.loop.lt, 0);  // its buffer is its Gaussian's
      l.block.pData = nullptr;
    } else {
      MR31CL_Release(hMem, &l, 0);
    }
    MR31CL_Release(hMem, &g, 0);
  }
  // pLap points into this same allocation and is not freed by itself.
  MMemFree(hMem, pPyramid->pGauss);
  pPyramid->pGauss = nullptr;
  pPyramid->pLap = nullptr;
  pPyramid->i32Levels = 0;
}

// Moves every level to its next tile; the coarsest level alone decides whether there is one.
int32_t MR31PL_LoopNext(MR31PL* pPyramid) {
  if (pPyramid == nullptr || pPyramid->i32Levels < 1 || pPyramid->pGauss == nullptr) return 0;
  const int32_t n = pPyramid->i32Levels;
  const int32_t result = MR31CL_LoopNext(&pPyramid->pGauss[n - 1]);
  for (int32_t i = n - 2; i >= 0; --i) {
    MR31CL& g = pPyramid->pGauss[i];
    MR31CL& l = pPyramid->pLap[i];
    // Must be asked before the step. If the loop starts inside the plane, the Gaussian's left
    // margin can go from 8 to 2 while the Laplacian's stays 2; the addresses then no longer match,
    // and RepointShared moves pData to the new place.
    const bool shared = Shares(l, g);
    MR31CL_LoopNext(&g);
    MR31CL_LoopNext(&l);
    if (shared) RepointShared(&l, g);
  }
  return result;
}

// Expects level 0 to hold the current tile with its margins filled. Fewer than two levels, or a
// level 0 type other than 0x10, returns kOk with nothing done. pLevelCopies, if given, needs an
// entry per level; those with null pData are skipped.
int32_t MR31PL_Analysis(hMemMgr /*hMem*/, MR31PL* pPyramid, MR31BE* pLevelCopies) {
  if (pPyramid == nullptr || pPyramid->pGauss == nullptr) return kNullArgument;
  const int32_t n = pPyramid->i32Levels;
  if (n < 2 || pPyramid->pGauss[0].block.u32Type != 0x10) return kOk;
  if (pLevelCopies != nullptr && pLevelCopies[0].pData != nullptr) {
    // Saved before the loop because a shared Laplacian overwrites level 0 in its first pass.
    MR31CB_SaveLevel(&pLevelCopies[0], &pPyramid->pGauss[0].block);
  }
  for (int32_t i = 0; i + 1 < n; ++i) {
    MR31CL& g = pPyramid->pGauss[i];
    MR31CL& next = pPyramid->pGauss[i + 1];
    MR31CL& l = pPyramid->pLap[i];
    int32_t x = 0, y = 0;
    LoadPoint(next, &x, &y);
    ReduceFrom(g.block, &next.block, x, y);
    MR31CL_UpdateBlockLoop(&next);
    // The coarser level must be complete, strips and margins included, before the Laplacian below
    // is computed from it.
    MR31CB_AutoMirrorFill(&next.block, 0, 0);
    if (pLevelCopies != nullptr && pLevelCopies[i + 1].pData != nullptr) {
      MR31CB_SaveLevel(&pLevelCopies[i + 1], &next.block);
    }
    LoadPoint(l, &x, &y);
    // Comes last for this level: with a shared buffer it replaces the Gaussian's samples, which by
    // now have been reduced and, if asked for, copied.
    LaplacianFrom(&l.block, g.block, next.block, x, y);
    MR31CL_UpdateBlockLoop(&l);
    MR31CB_AutoMirrorFill(&l.block, 0, 0);
  }
  return kOk;
}

int32_t MR31IPL_Create(hMemMgr hMem, MR31IPL* pPyramid, uint32_t u32Format, int32_t i32Width, int32_t i32Height,
                       const int32_t* pi32Step, const MR31Rect* pLoopRect, const MR31Rect* pOverlap,
                       const MR31Rect* pMargin, int32_t i32LumaLevels, int32_t i32ChromaLevels, int32_t i32Share) {
  if (pPyramid == nullptr) return kNullArgument;
  const FormatCode f{u32Format};
  const int32_t planes = f.channels();
  if (planes < 1) return kOk;
  auto records = portiva::Pooled<MR31PL[]>::Make(hMem, static_cast<size_t>(planes));
  if (!records) return kOutOfMemory;
  pPyramid->pPlanes = records.release();
  pPyramid->i32Planes = planes;
  const uint32_t type = u32Format & 0xFFF0u;
  for (int32_t k = 0; k < planes; ++k) {
    int32_t w = i32Width, h = i32Height;
    int32_t step[2] = {pi32Step ? pi32Step[0] : i32Width, pi32Step ? pi32Step[1] : i32Height};
    MR31Rect loop = pLoopRect != nullptr ? *pLoopRect : MR31Rect{0, 0, i32Width, i32Height};
    MR31Rect overlap = pOverlap != nullptr ? *pOverlap : MR31Rect{0, 0, 0, 0};
    // Later planes are halved across for class 1 and also down for class 2, rounding down, so a
    // width of 101 becomes 50. The margin is passed on unchanged.
    if (k > 0 && f.chroma_class() >= 1) {
      w /= 2, step[0] /= 2, loop.left /= 2, loop.right /= 2, overlap.left /= 2, overlap.right /= 2;
    }
    if (k > 0 && f.chroma_class() >= 2) {
      h /= 2, step[1] /= 2, loop.top /= 2, loop.bottom /= 2, overlap.top /= 2, overlap.bottom /= 2;
    }
    if (const int32_t r = MR31PL_Create(hMem, &pPyramid->pPlanes[k], type, w, h, step, &loop, &overlap, pMargin,
                                        k == 0 ? i32LumaLevels : i32ChromaLevels, i32Share);
        r != kOk) {
      return r;
    }
  }
  return kOk;
}

void MR31IPL_Release(hMemMgr hMem, MR31IPL* pPyramid, int32_t i32Share) {
  if (pPyramid == nullptr || pPyramid->pPlanes == nullptr) return;
  for (int32_t k = pPyramid->i32Planes - 1; k >= 0; --k) MR31PL_Release(hMem, &pPyramid->pPlanes[k], i32Share);
  MMemFree(hMem, pPyramid->pPlanes);
  pPyramid->pPlanes = nullptr;
  pPyramid->i32Planes = 0;
}

int32_t MR31IPL_LoopNext(MR31IPL* pPyramid) {
  if (pPyramid == nullptr || pPyramid->pPlanes == nullptr || pPyramid->i32Planes < 1) return 0;
  const int32_t result = MR31PL_LoopNext(&pPyramid->pPlanes[0]);
  // The other planes' results are dropped, so a plane without levels does not end the walk. The
  // planes stay together only if they divide into the same number of tiles as plane 0.
  for (int32_t k = pPyramid->i32Planes - 1; k >= 1; --k) MR31PL_LoopNext(&pPyramid->pPlanes[k]);
  return result;
}

int32_t MR31IPL_UpdateBlock(MR31IPL* pPyramid, const MR31Img* pImg, int32_t i32Direction) {
  if (pPyramid == nullptr || pImg == nullptr || pPyramid->pPlanes == nullptr) return kOk;
  const FormatCode f{pImg->u32Format};
  // If the plane count differs from the image's channel count, only plane 0 is handled; otherwise
  // up to three planes are.
  const bool all_channels = pPyramid->i32Planes == f.channels();
  for (int32_t k = 0; k < (all_channels ? std::min(pPyramid->i32Planes, 3) : 1); ++k) {
    MR31PL& pl = pPyramid->pPlanes[k];
    if (pl.i32Levels < 1 || pl.pGauss == nullptr) continue;
    MR31CL& level0 = pl.pGauss[0];
    if (i32Direction == 0) {
      StoreLevel0(&level0.block, *pImg, k, !all_channels);
      continue;
    }
    // The plain-plane routes load their whole in-plane extent; the others take the overlap from the strips.
    const bool whole = (!all_channels &&
                        (f.planar() || f.code == MR31_FMT_YUV || f.code == MR31_FMT_YUYV || f.code == MR31_FMT_UYVY)) ||
                       (all_channels && k == 0 && f.semi_planar());
    if (whole) {
      // This route does not touch the strips, so the tiles of one walk must all take the same
      // route; a tile switching to the other would read strips its neighbour never filled.
      LoadLevel0From(&level0.block, *pImg, k, !all_channels, INT32_MIN, INT32_MIN);
    } else {
      int32_t x = 0, y = 0;
      LoadPoint(level0, &x, &y);
      LoadLevel0From(&level0.block, *pImg, k, !all_channels, x, y);
      MR31CL_UpdateBlockLoop(&level0);
    }
    MR31CB_AutoMirrorFill(&level0.block, 0, 0);
  }
  return kOk;
}

}  // extern "C"
