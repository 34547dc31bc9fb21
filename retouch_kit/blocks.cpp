// Block records with margins, their copies to and from image planes, and the mirror fill of their margins.
#include <algorithm>
#include <cstring>

#include "core/block_size.h"
#include "core/row_copy.h"
#include "platform/mask_morphology.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/blocks.h"
#include "retouch_kit/kit_result.h"

namespace portiva::retouch_kit {

// Creates, moves and mirror-fills sample buffers whose pitch counts samples, not bytes, and whose
// margins surround a valid area. Each kind of record is allocated through MR31B_Init_Ex: the
// records with margins hand their pointer and pitch to a plain record and copy the result back.
// Transfers to and from an image run over a view of the valid area, which shares the buffer and
// owns nothing, while the mirror fill works on the whole buffer. A record's data pointer must be
// null before its first init, because a pointer already there is taken as a buffer to reuse.
MR31B ValidView(const MR31BE& block) {
  const int32_t bps = SampleBytes(block.u32Type);
  MR31B view;
  // The offset is summed in samples and then scaled to bytes: left 2, top 1 and pitch 16 give 18
  // samples, which is 36 bytes for two-byte samples. The pitch carries over unchanged, since the
  // rows lie as far apart as before.
  view.pData = static_cast<uint8_t*>(block.pData) +
               (block.rcExt.left + static_cast<ptrdiff_t>(block.i32Pitch) * block.rcExt.top) * bps;
  view.u32Type = block.u32Type;
  view.i32Pitch = block.i32Pitch;
  view.i32Width = block.i32Width - block.rcExt.left - block.rcExt.right;
  view.i32Height = block.i32Height - block.rcExt.top - block.rcExt.bottom;
  return view;
}

// The result is a copy that shares the buffer, so changes to its fields do not reach the placed
// block; MR31CB_Init_Ex copies them back for that reason.
MR31BE AsBE(const MR31CB& block) {
  return {block.pData, block.u32Type, block.i32Width, block.i32Height, block.i32Pitch, block.rcExt};
}

}  // namespace portiva::retouch_kit

namespace {

using namespace portiva::retouch_kit;

// The nearest index inside 0 .. size - 1: margins too wide for their block reflect no further than its edge.
int32_t Inside(int32_t index, int32_t size) { return std::clamp(index, 0, std::max(size - 1, 0)); }

// Every block record starts with its data pointer: the releases free it, whichever record it is.
void ReleaseData(hMemMgr memory, void** data) {
  // The pointer must be the one the allocation gave, not one from a view, which points past the
  // margins. Clearing it afterwards lets a later init allocate again instead of reusing released
  // memory.
  portiva::platform::ReleasePixels(memory, *data);
  *data = nullptr;
}

}  // namespace

extern "C" {

void MR31SetRectExt(MR31Rect* pExt, int32_t i32Value) {
  if (pExt != nullptr) *pExt = {i32Value, i32Value, i32Value, i32Value};
}

// Type and size are written before anything can fail, so after kOutOfMemory the record has its new
// size but still a null pointer.
int32_t MR31B_Init_Ex(hMemMgr hMem, MR31B* pBlock, uint32_t u32Type, int32_t i32Width, int32_t i32Height) {
  if (pBlock == nullptr) return kNullArgument;
  pBlock->u32Type = u32Type;
  pBlock->i32Width = i32Width;
  pBlock->i32Height = i32Height;
  // A buffer already present is kept with its pitch and contents, and only the type and size
  // change. The caller must see to it that the new size fits the old buffer.
  if (pBlock->pData != nullptr) return kOk;
  // A negative width counts as 0 here, because the cast to unsigned would turn it into a huge
  // length.
  pBlock->i32Pitch = static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(std::max(i32Width, 0))));
  // An empty block, one past what a pool serves, or one whose padded pitch passed int32 (negative here) has no
  // bytes, and so is out of memory.
  const int64_t bytes = portiva::core::BlockSize(int64_t{SampleBytes(u32Type)} * pBlock->i32Pitch, i32Height);
  uint8_t* data = bytes > 0 ? portiva::platform::AllocatePixels(hMem, static_cast<size_t>(bytes)) : nullptr;
  if (data == nullptr) return kOutOfMemory;
  // Cleared, so that margins the mirror fill cannot reach never show old memory.
  std::memset(data, 0, static_cast<size_t>(bytes));
  pBlock->pData = data;
  return kOk;
}

int32_t MR31B_Create(hMemMgr hMem, MR31B* pBlock, uint32_t u32Type, int32_t i32Width, int32_t i32Height) {
  return MR31B_Init_Ex(hMem, pBlock, u32Type, i32Width, i32Height);
}

void MR31B_Release(hMemMgr hMem, MR31B* pBlock) {
  if (pBlock != nullptr) ReleaseData(hMem, &pBlock->pData);
}

// Moves one channel between the block and the image area that starts at (x, y): a nonzero
// direction fills the block, 0 writes it back. Both pitches count samples.
void MR31B_UpdateBlock(MR31B* pBlock, void* pImage, int32_t i32ImagePitch, uint32_t u32ImageType, int32_t i32Channels,
                       int32_t i32Channel, int32_t x, int32_t y, int32_t i32Direction) {
  // A width of 0 or less must stop here, since a negative one would become an enormous row length
  // as size_t.
  if (pBlock == nullptr || pImage == nullptr || pBlock->i32Width <= 0) return;
  auto* image = static_cast<uint8_t*>(pImage);
  // A single-channel image has its samples side by side, so whole rows are copied. The block's own
  // type gives the sample size on this path, and u32ImageType is not consulted.
  if (i32Channels == 1) {
    const int32_t b = SampleBytes(pBlock->u32Type);
    uint8_t* at = image + (x + static_cast<ptrdiff_t>(i32ImagePitch) * y) * b;
    const size_t row_bytes = static_cast<size_t>(pBlock->i32Width) * b;
    if (i32Direction != 0) {
      portiva::core::CopyRows(pBlock->pData, pBlock->i32Pitch * b, at, i32ImagePitch * b, row_bytes, pBlock->i32Height);
    } else {
      portiva::core::CopyRows(at, i32ImagePitch * b, pBlock->pData, pBlock->i32Pitch * b, row_bytes, pBlock->i32Height);
    }
    return;
  }
  const int32_t b = SampleBytes(u32ImageType);
  // x counts pixels but the pitch counts samples: with 3 channels, x 10, y 2 and pitch 1920 the
  // start is 30 + 3840 = 3870 samples in.
  uint8_t* pixel = image + (static_cast<ptrdiff_t>(i32Channels) * x + static_cast<ptrdiff_t>(i32ImagePitch) * y) * b;
  MR31AccessChannel(pixel, i32ImagePitch, pBlock->pData, pBlock->i32Pitch, pBlock->i32Width, pBlock->i32Height,
                    i32Channels, i32Channel, pBlock->u32Type & 0xFF0u, static_cast<uint32_t>(i32Direction));
}

// The size given is that of the valid area, and the buffer grows by the margins: 64 x 64 with
// margins of 8 on every side becomes 80 x 80.
int32_t MR31BE_Init_Ex(hMemMgr hMem, MR31BE* pBlock, uint32_t u32Type, const MR31Rect* pExt, int32_t i32Width,
                       int32_t i32Height) {
  if (pBlock == nullptr) return kNullArgument;
  pBlock->rcExt = pExt != nullptr ? *pExt : MR31Rect{0, 0, 0, 0};
  // The old pointer and pitch go in so that an existing buffer can be kept; the three zeros are
  // overwritten by the call.
  MR31B plain = {pBlock->pData, 0, 0, 0, pBlock->i32Pitch};
  const int32_t result = MR31B_Init_Ex(hMem, &plain, u32Type, i32Width + pBlock->rcExt.left + pBlock->rcExt.right,
                                       i32Height + pBlock->rcExt.top + pBlock->rcExt.bottom);
  pBlock->pData = plain.pData;
  pBlock->u32Type = plain.u32Type;
  pBlock->i32Width = plain.i32Width;
  pBlock->i32Height = plain.i32Height;
  pBlock->i32Pitch = plain.i32Pitch;
  return result;
}

int32_t MR31BE_Init(MR31BE* pBlock, uint32_t u32Type, const MR31Rect* pExt, int32_t i32Width, int32_t i32Height) {
  return MR31BE_Init_Ex(nullptr, pBlock, u32Type, pExt, i32Width, i32Height);
}

void MR31BE_Release(hMemMgr hMem, MR31BE* pBlock) {
  if (pBlock != nullptr) ReleaseData(hMem, &pBlock->pData);
}

MR31B MR31BE_ValidBlock(const MR31BE* pBlock) { return pBlock != nullptr ? ValidView(*pBlock) : MR31B{}; }

// The position returns to 0, 0 along with fresh margins, which undoes earlier shifts by
// MR31CB_OffSetValidRect.
int32_t MR31CB_Init_Ex(hMemMgr hMem, MR31CB* pBlock, uint32_t u32Type, const MR31Rect* pExt,
                       const int32_t* pi32ValidSize, int32_t i32PlaneWidth, int32_t i32PlaneHeight) {
  if (pBlock == nullptr || pi32ValidSize == nullptr) return kNullArgument;
  pBlock->i32PlaneWidth = i32PlaneWidth;
  pBlock->i32PlaneHeight = i32PlaneHeight;
  pBlock->i32X = 0;
  pBlock->i32Y = 0;
  MR31BE be = AsBE(*pBlock);
  const int32_t result = MR31BE_Init_Ex(hMem, &be, u32Type, pExt, pi32ValidSize[0], pi32ValidSize[1]);
  pBlock->pData = be.pData;
  pBlock->u32Type = be.u32Type;
  pBlock->i32Width = be.i32Width;
  pBlock->i32Height = be.i32Height;
  pBlock->i32Pitch = be.i32Pitch;
  pBlock->rcExt = be.rcExt;
  return result;
}

void MR31CB_Release(hMemMgr hMem, MR31CB* pBlock) {
  if (pBlock != nullptr) ReleaseData(hMem, &pBlock->pData);
}

void MR31CB_UpdateValid(MR31CB* pBlock, int32_t i32Direction, void* pImage, int32_t i32ImagePitch,
                        uint32_t u32ImageType, int32_t i32Channels, int32_t i32Channel) {
  if (pBlock == nullptr) return;
  // A block whose valid area starts at or past the plane's right or bottom edge has nothing to
  // exchange.
  if (pBlock->i32X >= pBlock->i32PlaneWidth || pBlock->i32Y >= pBlock->i32PlaneHeight) return;
  MR31B view = ValidView(AsBE(*pBlock));
  MR31B_UpdateBlock(&view, pImage, i32ImagePitch, u32ImageType, i32Channels, i32Channel, pBlock->i32X, pBlock->i32Y,
                    i32Direction);
}

// Moves the valid area's origin while the buffer stays where it is on the plane. With X 0 and left
// 8, a move to x 16 makes left 24, and the buffer's edge is still at -8. The right and bottom
// margins stay, so the valid area shrinks by the distance moved.
void MR31CB_OffSetValidRect(MR31CB* pBlock, int32_t x, int32_t y) {
  if (pBlock == nullptr) return;
  // The margins must change before the position does, as the shift is measured from the old
  // position.
  pBlock->rcExt.left += x - pBlock->i32X;
  pBlock->rcExt.top += y - pBlock->i32Y;
  pBlock->i32X = x;
  pBlock->i32Y = y;
}

// pValid holds the edges of the good area in buffer coordinates, with right and bottom exclusive,
// not margin widths. Samples of other than one byte are left alone.
void MR31MirrorFill(void* pData, int32_t i32Width, int32_t i32Height, int32_t i32Pitch, uint32_t u32Type,
                    const MR31Rect* pValid) {
  if (pData == nullptr || pValid == nullptr || SampleBytes(u32Type) != 1) return;
  auto* data = static_cast<uint8_t*>(pData);
  const int32_t w = i32Width;
  const int32_t h = i32Height;
  const int32_t left = pValid->left, top = pValid->top, right = pValid->right, bottom = pValid->bottom;
  // A right margin wider than the good area is filled for just one width of it: left 4, right 10
  // and w 20 stop at column 16. The bottom follows the same rule.
  const int32_t xlimit = std::min(right - left < w - right ? 2 * right - left : w, w);
  const int32_t ylimit = std::min(bottom - top < h - bottom ? 2 * bottom - top : h, h);
  const auto row = [&](int32_t y) { return data + static_cast<ptrdiff_t>(y) * i32Pitch; };
  for (int32_t y = std::max(top, 0); y < std::min(bottom, h); ++y) {
    uint8_t* r = row(y);
    // The edge column is not repeated: with left 2, columns 0 and 1 take columns 4 and 3. This
    // side goes first because a long right reflection can end on column left - 1, which must be
    // filled by then.
    for (int32_t j = 0; j < std::min(left, w); ++j) r[j] = r[Inside(2 * left - j, w)];
    for (int32_t j = std::max(right, 0); j < xlimit; ++j) r[j] = r[Inside(2 * (right - 1) - j, w)];
  }
  // Rows are copied with their side margins already filled, which gives the corners. Clamping can
  // make a row its own source, and memcpy does not allow that overlap.
  const auto copy_row = [&](int32_t to, int32_t from) {
    if (xlimit > 0 && to != from) std::memcpy(row(to), row(from), static_cast<size_t>(xlimit));
  };
  for (int32_t i = 0; i < std::min(top, h); ++i) copy_row(i, Inside(2 * top - i, h));
  for (int32_t i = std::max(bottom, 0); i < ylimit; ++i) copy_row(i, Inside(2 * (bottom - 1) - i, h));
}

// What counts as good is the part of the buffer that lies on the plane, so margins over
// neighbouring plane samples stay untouched. With left 8, plane width 1000 and buffer width 80, X
// 0 mirrors columns 0 to 7, and X 960 mirrors from column 8 - 960 + 1000 = 48 on. The extra sizes
// push the plane's right and bottom edges outward.
void MR31CB_AutoMirrorFill(MR31CB* pBlock, int32_t i32ExtraWidth, int32_t i32ExtraHeight) {
  if (pBlock == nullptr) return;
  const MR31Rect& m = pBlock->rcExt;
  MR31Rect valid;
  valid.left = std::max(m.left - pBlock->i32X, 0);
  valid.top = std::max(m.top - pBlock->i32Y, 0);
  valid.right = std::min(m.left - pBlock->i32X + pBlock->i32PlaneWidth + i32ExtraWidth, pBlock->i32Width);
  valid.bottom = std::min(m.top - pBlock->i32Y + pBlock->i32PlaneHeight + i32ExtraHeight, pBlock->i32Height);
  MR31MirrorFill(pBlock->pData, pBlock->i32Width, pBlock->i32Height, pBlock->i32Pitch, pBlock->u32Type & 0xFF0u,
                 &valid);
}

}  // extern "C"
