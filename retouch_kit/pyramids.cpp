// Block pyramids: the Laplacian pyramid of one tile per plane, as a stack of placed blocks with margins. Level
// geometry is fixed at initialisation; placement only resizes the blocks; level 0 moves between the image and the
// blocks through channel access; analysis and synthesis run the kernels of pyramid_kernels.h.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/mask_morphology.h"
#include "platform/pooled.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/blocks.h"
#include "retouch_kit/interior_image.h"
#include "retouch_kit/kit_result.h"
#include "retouch_kit/pyramid_kernels.h"
#include "retouch_kit/pyramid_levels.h"

namespace portiva::retouch_kit {
namespace {

// The analysis and synthesis entry points act only when a block's type equals this value exactly,
// and otherwise return kOk without work.
constexpr uint32_t kGaussianType = 0x10;
// Added to the type that Laplacian blocks are initialised with. The combined value no longer
// equals kGaussianType, so the exact comparisons tell the two kinds apart.
constexpr uint32_t kSignedBit = 0x100;

// Rounds toward zero, as the level arithmetic asks (plane positions of margins may be negative).
int32_t Half(int32_t v) { return v / 2; }
// The shift floors, so this differs from Half for odd values: 5 gives 3 here and 2 there. Sizes
// use this one, so the last sample of an odd level keeps a coarse counterpart.
int32_t HalfUp(int32_t v) { return (v + 1) >> 1; }

// The buffer's first sample, margins included. Offsets from it are therefore taken relative to
// BlockLeft and BlockTop and not to i32X and i32Y.
uint8_t* Samples(const MR31CB& b) { return static_cast<uint8_t*>(b.pData); }

// Address of the valid area's first sample.
const uint8_t* ValidStart(const MR31CB& b) {
  return Samples(b) + b.rcExt.left + static_cast<ptrdiff_t>(b.i32Pitch) * b.rcExt.top;
}

// Valid starts are compared because a Laplacian view with narrower margins begins further inside
// the Gaussian buffer; pData would differ although the samples are the same.
bool SharesBuffer(const MR31CB& lap, const MR31CB& gauss) {
  return lap.pData != nullptr && ValidStart(lap) == ValidStart(gauss);
}

// Gives the Gaussian block margins at least as wide as the Laplacian's on each side, so a shared
// Laplacian view lies within its buffer.
MR31Rect MaxOf(const MR31Rect& a, const MR31Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// ---- Where a sample of channel c of a format lies, for plane position x of row y ------------------------------

enum class Access { kBytes, kRgbLuma, kNone };

struct SampleLocator {
  // Starts as kNone, which makes MoveSamples return at once. A locator that could not be resolved
  // thus moves nothing.
  Access access = Access::kNone;
  uint8_t* base = nullptr;
  int32_t pitch = 0;
  uint32_t format = 0;
  int32_t channel = 0;

  // Whether plane position x lies at byte x of its row (a plane of its own).
  bool Contiguous() const {
    // Decides between one rectangular copy and a loop over samples. A new interleaved format must
    // be listed here, because the default treats byte x as position x.
    switch (format) {
      case MR31_FMT_YUV:
      case MR31_FMT_RGB:
      case MR31_FMT_BGR:
      case MR31_FMT_YUYV:
      case MR31_FMT_UYVY:
      case MR31_FMT_Y1VY0U:
      case MR31_FMT_YYUV:
      case MR31_FMT_Y8U4V4:
        return false;
      case MR31_FMT_YUV420LP:
      case MR31_FMT_YUV420VU:
      case MR31_FMT_YUV422LP:
        return channel == 0;
      default:
        return true;
    }
  }

  // Byte offset in a row of plane position x.
  int32_t Offset(int32_t x) const {
    // x counts positions of the channel's own plane, so a chroma x advances once per group. In
    // YUYV, luma 3 is at byte 6, and chroma 3 at byte 13 for channel 1 or 15 for channel 2. x must
    // not be negative, since the divisions and remainders truncate toward zero; UpdateBlock starts
    // at 0 or later.
    switch (format) {
      case MR31_FMT_YUV:
      case MR31_FMT_RGB:
      case MR31_FMT_BGR:
        return 3 * x + channel;
      case MR31_FMT_YUYV:
        return channel == 0 ? 2 * x : 4 * x + (channel == 1 ? 1 : 3);
      case MR31_FMT_UYVY:
        return channel == 0 ? 2 * x + 1 : 4 * x + (channel == 1 ? 0 : 2);
      case MR31_FMT_Y1VY0U:
        // The second luma sample of a group comes first: x = 4 lies at byte 10 and x = 5 at byte
        // 8.
        return channel == 0 ? 4 * (x / 2) + ((x & 1) == 0 ? 2 : 0) : 4 * x + (channel == 1 ? 3 : 1);
      case MR31_FMT_YYUV:
        // Ignores the channel, which is sound because LocatorOf gives byte access to this format
        // for luma alone.
        return 4 * (x / 2) + (x & 1);
      case MR31_FMT_Y8U4V4:
        // Groups of 16 bytes hold eight luma samples, then four of each chroma channel. Luma 10 is
        // at 16 + 2 = 18; chroma 5 is at 16 + 8 + 1 = 25 for channel 1 and 29 for channel 2.
        return channel == 0 ? 16 * (x / 8) + x % 8 : 16 * (x / 4) + (channel == 1 ? 8 : 12) + x % 4;
      case MR31_FMT_YUV420LP:
      case MR31_FMT_YUV420VU:
      case MR31_FMT_YUV422LP:
        return channel == 0 ? x : 2 * x + (channel - 1);
      default:
        return x;  // a plane of its own
    }
  }
};

// Resolves the image once per channel so that the copy loops need no format checks of their own.
// Every combination it cannot serve ends as Access::kNone, which callers see as a move of nothing
// and not as an error.
SampleLocator LocatorOf(const MR31Img& image, int32_t channel, bool luma_only) {
  SampleLocator s;
  ImagePlanes p;
  if (!PlanesOf(image, &p)) return s;
  const FormatCode f{image.u32Format};
  s.format = f.code;
  s.channel = channel;
  s.base = p.plane[0];
  s.pitch = p.pitch[0];
  s.access = Access::kBytes;
  switch (f.code) {
    case MR31_FMT_RGB:
    case MR31_FMT_BGR:
    case MR31_FMT_RGB565:
      // Luma of an RGB image has no byte of its own and needs a conversion. Single channels are
      // addressed by byte in the 24-bit formats, but not in RGB565.
      if (luma_only) {
        s.access = Access::kRgbLuma;
      } else if (f.code == MR31_FMT_RGB565) {
        s.access = Access::kNone;
      }
      return s;
    case MR31_FMT_YYUV:
      if (!luma_only) s.access = Access::kNone;
      return s;
    case MR31_FMT_YUV:
    case MR31_FMT_YUYV:
    case MR31_FMT_UYVY:
    case MR31_FMT_Y8U4V4:
    case MR31_FMT_Y1VY0U:
      return s;
    default:
      break;
  }
  if (!f.planar()) {
    s.access = Access::kNone;
    return s;
  }
  if (channel > 0) {
    // Semi-planar formats keep both chroma channels in plane 1, where Offset separates them; fully
    // planar ones use the plane with the channel's number.
    const int32_t plane = f.semi_planar() ? 1 : channel;
    if (plane >= 4 || p.plane[plane] == nullptr) {
      s.access = Access::kNone;
      return s;
    }
    s.base = p.plane[plane];
    s.pitch = p.pitch[plane];
  }
  return s;
}

// Copies the block's samples of plane columns [x0, x1) and rows [y0, y1) to or from the image.
void MoveSamples(const MR31CB& block, const SampleLocator& at, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 bool load) {
  // Returning early on an empty range also protects the later casts of the sizes to unsigned. The
  // rectangle must lie inside both the image and the block's buffer, as nothing is clipped below.
  if (x1 <= x0 || y1 <= y0 || at.access == Access::kNone) return;
  // The same rectangle in buffer coordinates: plane column 0 of a block that starts at -4 is
  // buffer column 4.
  const int32_t bx = x0 - BlockLeft(block);
  const int32_t by = y0 - BlockTop(block);
  uint8_t* data = Samples(block);
  if (at.access == Access::kRgbLuma) {
    // This factor turns a plane column into a byte offset; the widths passed to the access calls
    // below stay in pixels.
    const int32_t pixel_bytes = at.format == MR31_FMT_RGB565 ? 2 : 3;
    uint8_t* image = at.base + static_cast<ptrdiff_t>(y0) * at.pitch + static_cast<ptrdiff_t>(x0) * pixel_bytes;
    uint8_t* plane = data + static_cast<ptrdiff_t>(by) * block.i32Pitch + bx;
    const uint32_t direction = load ? 1 : 0;
    if (at.format == MR31_FMT_RGB) {
      MR31AccessLuminChannel_RGB888(image, at.pitch, plane, block.i32Pitch, x1 - x0, y1 - y0, direction);
    } else if (at.format == MR31_FMT_BGR) {
      MR31AccessLuminChannel_BGR888(image, at.pitch, plane, block.i32Pitch, x1 - x0, y1 - y0, direction);
    } else {
      MR31AccessLuminChannel_RGB565(image, at.pitch, plane, block.i32Pitch, x1 - x0, y1 - y0, direction);
    }
    return;
  }
  if (at.Contiguous()) {
    uint8_t* image = at.base + static_cast<ptrdiff_t>(y0) * at.pitch + x0;
    uint8_t* plane = data + static_cast<ptrdiff_t>(by) * block.i32Pitch + bx;
    const auto bytes = static_cast<uint32_t>(x1 - x0);
    const auto rows = static_cast<uint32_t>(y1 - y0);
    if (load) {
      MR31JImgMemCpy(plane, block.i32Pitch, image, at.pitch, bytes, rows);
    } else {
      MR31JImgMemCpy(image, at.pitch, plane, block.i32Pitch, bytes, rows);
    }
    return;
  }
  // Interleaved samples go one at a time. On a store only the addressed channel's bytes are
  // written, so its neighbours in the group survive.
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* image_row = at.base + static_cast<ptrdiff_t>(y) * at.pitch;
    uint8_t* block_row = data + static_cast<ptrdiff_t>(by + y - y0) * block.i32Pitch + bx;
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t& sample = image_row[at.Offset(x)];
      if (load) {
        block_row[x - x0] = sample;
      } else {
        sample = block_row[x - x0];
      }
    }
  }
}

// The two directions cover different areas. A load takes every buffer sample inside the plane,
// margins included, and a store writes back the valid area alone, so that neighbouring tiles do
// not overwrite each other with margin data. The INT32_MIN defaults have no effect in the max and
// mean no lower limit.
void UpdateBlock(MR31CB* block, const SampleLocator& at, bool load, int32_t from_x = INT32_MIN,
                 int32_t from_y = INT32_MIN, bool fill = true) {
  if (block->pData == nullptr) return;
  if (load) {
    MoveSamples(*block, at, std::max({0, BlockLeft(*block), from_x}),
                std::min(BlockRight(*block), block->i32PlaneWidth), std::max({0, BlockTop(*block), from_y}),
                std::min(BlockBottom(*block), block->i32PlaneHeight), true);
    // Callers that pass fill as false must complete the margins themselves before using them.
    if (fill) MR31CB_AutoMirrorFill(block, 0, 0);
    return;
  }
  // A tile placed wholly past the right or bottom edge has nothing to store.
  if (block->i32X >= block->i32PlaneWidth || block->i32Y >= block->i32PlaneHeight) return;
  const int32_t valid_w = ValidWidth(*block);
  const int32_t valid_h = ValidHeight(*block);
  MoveSamples(*block, at, std::max(block->i32X, 0), std::min(block->i32X + valid_w, block->i32PlaneWidth),
              std::max(block->i32Y, 0), std::min(block->i32Y + valid_h, block->i32PlaneHeight), false);
}

// ---- Level steps ----------------------------------------------------------------------------------------------

int32_t ReduceLevel(const MR31CB& g, MR31CB* n, int32_t from_x = INT32_MIN, int32_t from_y = INT32_MIN,
                    bool fill = true) {
  // ox and oy are the coarse position of kernel index 0. With the fine block starting at -4, ox is
  // -2, and coarse column 0 becomes index 2, centred on buffer column 4, which is fine column 0.
  const int32_t ox = Half(BlockLeft(g));
  const int32_t oy = Half(BlockTop(g));
  // Including ox in the max keeps the index at 0 or above, as the reduce kernel needs. Including 0
  // leaves positions before the plane to the mirror fill.
  const int32_t x0 = std::max({0, BlockLeft(*n), ox, from_x});
  // The last bound is what the fine buffer can supply: a width of 5 yields three coarse columns.
  const int32_t x1 = std::min({BlockRight(*n), n->i32PlaneWidth, ox + HalfUp(g.i32Width)});
  const int32_t y0 = std::max({0, BlockTop(*n), oy, from_y});
  const int32_t y1 = std::min({BlockBottom(*n), n->i32PlaneHeight, oy + HalfUp(g.i32Height)});
  if (x1 > x0 && y1 > y0) {
    // The offsets turn a kernel index back into a buffer position of n: index k is coarse column k
    // + ox, at buffer column k + ox - BlockLeft(n).
    ReduceRegion(Samples(g), g.i32Pitch, g.i32Width, g.i32Height, {x0 - ox, x1 - ox, y0 - oy, y1 - oy}, Samples(*n),
                 n->i32Pitch, ox - BlockLeft(*n), oy - BlockTop(*n));
  }
  // Runs even if the region was empty. It must come before the level is expanded or reduced, since
  // both may read its margins.
  if (fill) MR31CB_AutoMirrorFill(n, 0, 0);
  return kOk;
}

// Region of level i that the expansion of `coarse` covers in `target` (the Laplacian or the rebuilt level).
KernelRegion ExpandedRegion(const MR31CB& target, const MR31CB& coarse, int32_t from_x, int32_t from_y) {
  // The result is in kernel indices counted from twice the coarse block's corner. With
  // BlockLeft(coarse) = -2, ax is -4 and plane column 0 becomes index 4, which reads coarse buffer
  // column 2, again plane column 0. The far bounds stop at the plane and at what the coarse block
  // covers.
  const int32_t ax = 2 * BlockLeft(coarse);
  const int32_t ay = 2 * BlockTop(coarse);
  return {std::max({0, BlockLeft(target), ax, from_x}) - ax,
          std::min({BlockRight(target), target.i32PlaneWidth, 2 * BlockRight(coarse)}) - ax,
          std::max({0, BlockTop(target), ay, from_y}) - ay,
          std::min({BlockBottom(target), target.i32PlaneHeight, 2 * BlockBottom(coarse)}) - ay};
}

// Expands `coarse` into `target` over the region and combines; `gauss` is read at the same plane positions when the
// two do not share a buffer.
void CombineLevel(MR31CB* target, const MR31CB& gauss, const MR31CB& coarse, Combine combine, bool shared,
                  int32_t from_x = INT32_MIN, int32_t from_y = INT32_MIN) {
  // The parameter named gauss is simply the other operand: the synthesis passes its Laplacian
  // there. shared must be true whenever both operands use one buffer, or the plain store below
  // would overwrite the operand before it is read.
  const KernelRegion r = ExpandedRegion(*target, coarse, from_x, from_y);
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  const int32_t ax = 2 * BlockLeft(coarse);
  const int32_t ay = 2 * BlockTop(coarse);
  const int32_t dx = ax - BlockLeft(*target);
  const int32_t dy = ay - BlockTop(*target);
  if (shared) {
    // The target already holds the other operand at the same positions, so expansion and
    // combination happen in one pass, in place.
    ExpandRegion(Samples(*target), target->i32Pitch, dx, dy, r, Samples(coarse), coarse.i32Pitch, coarse.i32Width,
                 coarse.i32Height, combine);
    return;
  }
  ExpandRegion(Samples(*target), target->i32Pitch, dx, dy, r, Samples(coarse), coarse.i32Pitch, coarse.i32Width,
               coarse.i32Height, Combine::kStore);
  const int32_t w = r.x1 - r.x0;
  const int32_t h = r.y1 - r.y0;
  // t and g address the same plane position, r.x0 + ax and r.y0 + ay, each through its own block's
  // corner and pitch, so the two blocks may differ in margins.
  uint8_t* t = Samples(*target) + static_cast<ptrdiff_t>(r.y0 + dy) * target->i32Pitch + r.x0 + dx;
  const uint8_t* g = Samples(gauss) + static_cast<ptrdiff_t>(r.y0 + ay - BlockTop(gauss)) * gauss.i32Pitch + r.x0 + ax -
                     BlockLeft(gauss);
  // The result replaces the expansion held in t. Subtraction is the other operand minus t, stored
  // as signed bytes; addition takes t as unsigned and g as signed.
  if (combine == Combine::kSubtract) {
    MR31ImgSubtract_U8_U8_I8_ARM(g, gauss.i32Pitch, t, target->i32Pitch, reinterpret_cast<int8_t*>(t), target->i32Pitch,
                                 w, h);
  } else {
    MR31ImgAdd_U8_I8_U8_ARM(t, target->i32Pitch, reinterpret_cast<const int8_t*>(g), gauss.i32Pitch, t,
                            target->i32Pitch, w, h);
  }
}

// The view of D's buffer with L's geometry, its valid area on D's.
MR31CB RebuildView(const MR31CB& d, const MR31CB& l) {
  // Copies only the record; the samples still belong to d, so the view must not be released.
  // Shifting pData by the difference in margins makes both valid areas start at one address: with
  // left margins of 8 in d and 2 in l, it moves six columns in.
  MR31CB r = l;
  r.u32Type = d.u32Type;
  r.i32Pitch = d.i32Pitch;
  const ptrdiff_t offset =
      (d.rcExt.left - l.rcExt.left) + static_cast<ptrdiff_t>(d.rcExt.top - l.rcExt.top) * d.i32Pitch;
  r.pData = Samples(d) + offset;
  return r;
}

// The size is both margins plus the valid part, less what passes the plane's edge. With margins of
// 4, xi = 96, wi = 32 and a plane width of 100, the width is 40 - 28 = 12, so the block ends at
// 104 and keeps its right margin. No memory is allocated here, so the buffer must already be large
// enough.
void SetLevelPosition(MR31CB* b, int32_t xi, int32_t yi, int32_t wi, int32_t hi, int32_t plane_w, int32_t plane_h) {
  b->i32X = xi;
  b->i32Y = yi;
  b->i32Width = b->rcExt.left + wi + b->rcExt.right - std::max(0, xi + wi - plane_w);
  b->i32Height = b->rcExt.top + hi + b->rcExt.bottom - std::max(0, yi + hi - plane_h);
}

// Works from fine to coarse, halving margins, valid size and plane size after each level. On
// failure it returns at once and leaves the finer levels initialised, for the caller to release.
// Fewer than one level returns kOk before any pointer is tested.
int32_t InitLevels(hMemMgr mem, MR31PB* pb, uint32_t type, int32_t plane_w, int32_t plane_h, const int32_t* valid,
                   const MR31Rect* e1, const MR31Rect* e2, int32_t levels, bool share) {
  if (levels < 1) return kOk;
  if (pb == nullptr || pb->pGauss == nullptr) return kNullArgument;
  // The level count is limited to the one recorded in the frame, which sets how many block records
  // are meant to be used.
  levels = std::min(levels, std::max(pb->i32Levels, 1));
  const MR31Rect laplacian_margins = e2 != nullptr ? *e2 : MR31Rect{0, 0, 0, 0};
  MR31Rect gauss_margins = e1 != nullptr ? *e1 : MR31Rect{0, 0, 0, 0};
  int32_t size[2] = {valid != nullptr ? valid[0] : plane_w, valid != nullptr ? valid[1] : plane_h};
  int32_t pw = plane_w;
  int32_t ph = plane_h;
  for (int32_t i = 0; i < levels; ++i) {
    const MR31Rect m = MaxOf(gauss_margins, laplacian_margins);
    MR31CB& g = pb->pGauss[i];
    if (const int32_t r = MR31CB_Init_Ex(mem, &g, type, &m, size, pw, ph); r != kOk) return r;
    // The coarsest level has no Laplacian, as there is nothing coarser to expand against it.
    if (i < levels - 1) {
      MR31CB& l = pb->pLap[i];
      // Points the Laplacian into the Gaussian buffer so that both valid areas coincide, which
      // SharesBuffer later recognises. The pitch must be the Gaussian's for rows to line up. A
      // Laplacian that already has data is left as it is.
      if (share && l.pData == nullptr) {
        l.pData = Samples(g) + (m.left - laplacian_margins.left) +
                  static_cast<ptrdiff_t>(m.top - laplacian_margins.top) * g.i32Pitch;
        l.i32Pitch = g.i32Pitch;
      }
      if (const int32_t r = MR31CB_Init_Ex(mem, &l, type | kSignedBit, &laplacian_margins, size, pw, ph); r != kOk) {
        return r;
      }
    }
    // Margins start from the widened set m and round up on the right and bottom: 8 on the left
    // becomes 4, and 5 on the right becomes 3.
    gauss_margins = {Half(m.left), Half(m.top), Half(m.right + 1), Half(m.bottom + 1)};
    size[0] = HalfUp(size[0]);
    size[1] = HalfUp(size[1]);
    pw = HalfUp(pw);
    ph = HalfUp(ph);
  }
  return kOk;
}

// Halves what a chroma plane of the format's class halves.
struct PlaneGeometry {
  int32_t width, height;
  int32_t valid[2];
  // The flags remember whether the caller gave a size or margins. InitPlanes turns a false flag
  // back into a null pointer, so InitLevels applies its own defaults per plane.
  bool has_valid;
  MR31Rect e1;
  bool has_e1;
};

// The top three bits of the format select the halving: 0 none, 1 horizontal only, 2 and above both
// ways. Halves truncate, so a luma width of 101 gives 50; MR31IPB_SetPos compares against the same
// truncated half.
PlaneGeometry ChromaGeometry(uint32_t format, const PlaneGeometry& luma) {
  PlaneGeometry c = luma;
  const uint32_t cls = format >> 29;
  if (cls >= 1) {
    c.width /= 2;
    c.valid[0] /= 2;
    c.e1.left /= 2;
    c.e1.right /= 2;
  }
  if (cls >= 2) {
    c.height /= 2;
    c.valid[1] /= 2;
    c.e1.top /= 2;
    c.e1.bottom /= 2;
  }
  return c;
}

// Plane 0 uses the luma geometry and level count, the other planes the chroma ones. The Laplacian
// margins e2 go to every plane unhalved. An error stops the loop and keeps the planes done so far.
int32_t InitPlanes(hMemMgr mem, MR31IPB* ipb, uint32_t format, int32_t w, int32_t h, const int32_t* valid,
                   const MR31Rect* e1, const MR31Rect* e2, int32_t luma_levels, int32_t chroma_levels, bool share) {
  const PlaneGeometry luma = {w,
                              h,
                              {valid ? valid[0] : w, valid ? valid[1] : h},
                              valid != nullptr,
                              e1 ? *e1 : MR31Rect{0, 0, 0, 0},
                              e1 != nullptr};
  const PlaneGeometry chroma = ChromaGeometry(format, luma);
  const uint32_t type = format & 0xFFF0u;
  for (int32_t k = 0; k < ipb->i32Planes; ++k) {
    const PlaneGeometry& g = k == 0 ? luma : chroma;
    const int32_t levels = k == 0 ? luma_levels : chroma_levels;
    MR31PB& pb = ipb->pPlanes[k];
    // A frame is created only if the plane has none, so repeated initialisation reuses the
    // records.
    if (pb.pGauss == nullptr) {
      if (const int32_t r = MR31PB_CreateFrame(mem, &pb, levels); r != kOk) return r;
    }
    pb.i32Levels = levels;
    if (const int32_t r = InitLevels(mem, &pb, type, g.width, g.height, g.has_valid ? g.valid : nullptr,
                                     g.has_e1 ? &g.e1 : nullptr, e2, levels, share);
        r != kOk) {
      return r;
    }
  }
  return kOk;
}

}  // namespace

// Skips the mirror fill, so the margins outside the loaded area are stale until the caller fills
// them.
void LoadLevel0From(MR31CB* block, const MR31Img& image, int32_t channel, bool luma_only, int32_t from_x,
                    int32_t from_y) {
  UpdateBlock(block, LocatorOf(image, channel, luma_only), true, from_x, from_y, false);
}

void StoreLevel0(MR31CB* block, const MR31Img& image, int32_t channel, bool luma_only) {
  UpdateBlock(block, LocatorOf(image, channel, luma_only), false);
}

// The result is dropped because ReduceLevel returns kOk on every path. As in LoadLevel0From, the
// margins of coarse are left unfilled.
void ReduceFrom(const MR31CB& fine, MR31CB* coarse, int32_t from_x, int32_t from_y) {
  ReduceLevel(fine, coarse, from_x, from_y, false);
}

// When lap shares the buffer of gauss this overwrites the Gaussian samples with differences, so
// any reduce of gauss must come first.
void LaplacianFrom(MR31CB* lap, const MR31CB& gauss, const MR31CB& coarse, int32_t from_x, int32_t from_y) {
  if (gauss.u32Type == kGaussianType) {
    CombineLevel(lap, gauss, coarse, Combine::kSubtract, SharesBuffer(*lap, gauss), from_x, from_y);
  }
}

}  // namespace portiva::retouch_kit

using namespace portiva::retouch_kit;

extern "C" {

// One allocation holds all records: i32Levels Gaussian blocks, then one Laplacian fewer. Four
// levels make seven records, with pLap at pGauss + 4. If a frame exists, kOk is returned and its
// level count stays as it was.
int32_t MR31PB_CreateFrame(hMemMgr hMem, MR31PB* pPyramid, int32_t i32Levels) {
  if (pPyramid == nullptr) return kNullArgument;
  if (pPyramid->pGauss != nullptr) return kOk;
  pPyramid->i32Levels = i32Levels;
  if (i32Levels <= 0) return kOk;
  auto records = portiva::Pooled<MR31CB[]>::Make(hMem, static_cast<size_t>(2 * i32Levels - 1));
  if (!records) return kOutOfMemory;
  pPyramid->pGauss = records.release();
  pPyramid->pLap = i32Levels > 1 ? pPyramid->pGauss + i32Levels : nullptr;
  return kOk;
}

// Frees the records but not the sample buffers they point to; MR31PB_Release handles those first.
// pLap lies in the same allocation and must not be freed separately.
void MR31PB_ReleaseFrame(hMemMgr hMem, MR31PB* pPyramid) {
  if (pPyramid == nullptr) return;
  if (pPyramid->pGauss != nullptr) MMemFree(hMem, pPyramid->pGauss);
  pPyramid->pGauss = nullptr;
  pPyramid->pLap = nullptr;
  pPyramid->i32Levels = 0;
}

int32_t MR31PB_Init_Ex(hMemMgr hMem, MR31PB* pPyramid, uint32_t u32Type, int32_t i32PlaneWidth, int32_t i32PlaneHeight,
                       const int32_t* pi32ValidSize, const MR31Rect* pE1, const MR31Rect* pE2, int32_t i32Levels,
                       int32_t i32Share) {
  return InitLevels(hMem, pPyramid, u32Type, i32PlaneWidth, i32PlaneHeight, pi32ValidSize, pE1, pE2, i32Levels,
                    i32Share != 0);
}

// Same work as MR31PB_Init_Ex. The frame must already exist: without one, a request for at least
// one level returns kNullArgument.
int32_t MR31PB_Create(hMemMgr hMem, MR31PB* pPyramid, uint32_t u32Type, int32_t i32PlaneWidth, int32_t i32PlaneHeight,
                      const int32_t* pi32ValidSize, const MR31Rect* pE1, const MR31Rect* pE2, int32_t i32Levels,
                      int32_t i32Share) {
  return MR31PB_Init_Ex(hMem, pPyramid, u32Type, i32PlaneWidth, i32PlaneHeight, pi32ValidSize, pE1, pE2, i32Levels,
                        i32Share);
}

void MR31PB_Release(hMemMgr hMem, MR31PB* pPyramid) {
  if (pPyramid == nullptr) return;
  const int32_t n = pPyramid->i32Levels;
  if (pPyramid->pGauss != nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      MR31CB& g = pPyramid->pGauss[i];
      if (i < n - 1) {
        MR31CB& l = pPyramid->pLap[i];
        // A Laplacian that shares the Gaussian's samples is only cleared, or the buffer would be
        // released twice. The test needs both pointers intact, so it has to come before the
        // Gaussian is released.
        if (l.pData != nullptr && g.pData != nullptr && !SharesBuffer(l, g)) MR31CB_Release(hMem, &l);
        l.pData = nullptr;
      }
      MR31CB_Release(hMem, &g);
    }
  }
  MR31PB_ReleaseFrame(hMem, pPyramid);
}

// Places every level for a tile given in level 0 coordinates and recomputes the sizes in full.
// Positions and valid sizes shift down, while plane sizes round up: at level 2, x = 64 becomes 16
// and a plane width of 101 becomes 26. The plane sizes come from the arguments and not from the
// blocks.
void MR31PB_SetPosEx(MR31PB* pPyramid, int32_t x, int32_t y, int32_t w, int32_t h, int32_t i32PlaneWidth,
                     int32_t i32PlaneHeight) {
  if (pPyramid == nullptr || pPyramid->pGauss == nullptr) return;
  int32_t pw = i32PlaneWidth;
  int32_t ph = i32PlaneHeight;
  for (int32_t i = 0; i < pPyramid->i32Levels; ++i) {
    const int32_t xi = x >> i, yi = y >> i, wi = w >> i, hi = h >> i;
    SetLevelPosition(&pPyramid->pGauss[i], xi, yi, wi, hi, pw, ph);
    if (i < pPyramid->i32Levels - 1) SetLevelPosition(&pPyramid->pLap[i], xi, yi, wi, hi, pw, ph);
    pw = HalfUp(pw);
    ph = HalfUp(ph);
  }
}

// Unlike MR31PB_SetPosEx this only shrinks: a size trimmed at the plane's edge stays trimmed when
// the tile moves back. Use the other call to restore the full size.
void MR31PB_SetPos(MR31PB* pPyramid, int32_t x, int32_t y) {
  if (pPyramid == nullptr || pPyramid->pGauss == nullptr) return;
  const auto place = [](MR31CB* b, int32_t xi, int32_t yi) {
    b->i32X = xi;
    b->i32Y = yi;
    // Trims what passes the plane plus the right margin. At xi = 96 with margins of 4, width 40
    // and a plane width of 100, the block would end at 132; the limit is 104, so 28 columns go.
    b->i32Width -= std::max(0, xi - b->rcExt.left + b->i32Width - (b->i32PlaneWidth + b->rcExt.right));
    b->i32Height -= std::max(0, yi - b->rcExt.top + b->i32Height - (b->i32PlaneHeight + b->rcExt.bottom));
  };
  for (int32_t i = 0; i < pPyramid->i32Levels; ++i) {
    place(&pPyramid->pGauss[i], x >> i, y >> i);
    if (i < pPyramid->i32Levels - 1) place(&pPyramid->pLap[i], x >> i, y >> i);
  }
}

// pCoarse must already hold the reduced pGauss. If pLap shares the buffer of pGauss, the Gaussian
// samples are replaced by the differences.
int32_t MR31CB_Analysis(hMemMgr /*hMem*/, MR31CB* pLap, MR31CB* pGauss, MR31CB* pCoarse) {
  if (pLap == nullptr || pGauss == nullptr || pCoarse == nullptr) return kNullArgument;
  if (pGauss->u32Type != kGaussianType) return kOk;
  CombineLevel(pLap, *pGauss, *pCoarse, Combine::kSubtract, SharesBuffer(*pLap, *pGauss));
  MR31CB_AutoMirrorFill(pLap, 0, 0);
  return kOk;
}

int32_t MR31CB_SaveLevel(MR31BE* pCopy, const MR31CB* pLevel) {
  if (pCopy == nullptr || pLevel == nullptr || pCopy->pData == nullptr) return kNullArgument;
  // Copies no more margin than both blocks have. The left margin sets the width for both sides,
  // and the top one the height for both bands.
  const int32_t side = std::min(pCopy->rcExt.left, pLevel->rcExt.left);
  const int32_t band = std::min(pCopy->rcExt.top, pLevel->rcExt.top);
  const int32_t valid_w = ValidWidth(*pLevel);
  const int32_t valid_h = ValidHeight(*pLevel);
  // The copy's buffer size is fixed, so the right and bottom margins become whatever the valid
  // area leaves: width 40, left margin 4 and 30 valid columns give 6.
  pCopy->rcExt.right = pCopy->i32Width - pCopy->rcExt.left - valid_w;
  pCopy->rcExt.bottom = pCopy->i32Height - pCopy->rcExt.top - valid_h;
  // Capped at the end of the copy's buffer. With the sizes above and a side of 2, this is min(34,
  // 38) = 34 columns.
  const int32_t columns = std::min(valid_w + 2 * side, pCopy->i32Width - (pCopy->rcExt.left - side));
  const int32_t rows = std::min(valid_h + 2 * band, pCopy->i32Height - (pCopy->rcExt.top - band));
  const uint8_t* from = ValidStart(*pLevel) - side - static_cast<ptrdiff_t>(band) * pLevel->i32Pitch;
  uint8_t* to = static_cast<uint8_t*>(pCopy->pData) + (pCopy->rcExt.left - side) +
                static_cast<ptrdiff_t>(pCopy->rcExt.top - band) * pCopy->i32Pitch;
  // The counts become unsigned in the call, so a negative one has to be stopped here or it would
  // turn into a huge size.
  if (columns > 0)
    MR31JImgMemCpy(to, pCopy->i32Pitch, from, pLevel->i32Pitch, static_cast<uint32_t>(columns),
                   static_cast<uint32_t>(std::max(rows, 0)));
  return kOk;
}

// Turns level 0 into Laplacians plus one coarsest Gaussian. With shared buffers the finer Gaussian
// levels are consumed on the way, so pLevelCopies is the means to keep them; it must have one
// entry per level, and entries without data are skipped.
int32_t MR31PB_Analysis(hMemMgr hMem, MR31PB* pPyramid, MR31BE* pLevelCopies) {
  if (pPyramid == nullptr || pPyramid->pGauss == nullptr) return kNullArgument;
  const int32_t n = pPyramid->i32Levels;
  if (n < 2 || pPyramid->pGauss[0].u32Type != kGaussianType) return kOk;
  if (pLevelCopies != nullptr && pLevelCopies[0].pData != nullptr)
    MR31CB_SaveLevel(&pLevelCopies[0], &pPyramid->pGauss[0]);
  for (int32_t i = 0; i + 1 < n; ++i) {
    MR31CB& g = pPyramid->pGauss[i];
    MR31CB& next = pPyramid->pGauss[i + 1];
    // The order is fixed: reduce while g is still intact, save the new level before the next round
    // can overwrite it, and only then subtract in g.
    if (const int32_t r = ReduceLevel(g, &next); r != kOk) return r;
    if (pLevelCopies != nullptr && pLevelCopies[i + 1].pData != nullptr) MR31CB_SaveLevel(&pLevelCopies[i + 1], &next);
    if (const int32_t r = MR31CB_Analysis(hMem, &pPyramid->pLap[i], &g, &next); r != kOk) return r;
  }
  return kOk;
}

int32_t MR31CB_Synthesis(hMemMgr /*hMem*/, MR31CB* pGauss, MR31CB* pLap, MR31CB* pCoarse) {
  if (pGauss == nullptr || pLap == nullptr || pCoarse == nullptr) return kNullArgument;
  if (pGauss->u32Type != kGaussianType) return kOk;
  // The Gaussian buffer is rebuilt through the Laplacian's position and margins. The view is
  // local, so the geometry stored in pGauss does not change.
  MR31CB view = RebuildView(*pGauss, *pLap);
  CombineLevel(&view, *pLap, *pCoarse, Combine::kAdd, SharesBuffer(*pLap, *pGauss));
  MR31CB_AutoMirrorFill(&view, 0, 0);
  return kOk;
}

// The inverse of MR31PB_Analysis, run in place from coarse to fine. Each step needs level i + 1
// already rebuilt and its margins filled, so four levels are processed as 2, 1, 0.
int32_t MR31PB_Synthesis(hMemMgr /*hMem*/, MR31PB* pPyramid) {
  if (pPyramid == nullptr || pPyramid->pGauss == nullptr) return kNullArgument;
  if (pPyramid->i32Levels < 2 || pPyramid->pGauss[0].u32Type != kGaussianType) return kOk;
  for (int32_t i = pPyramid->i32Levels - 2; i >= 0; --i) {
    MR31CB& d = pPyramid->pGauss[i];
    MR31CB& l = pPyramid->pLap[i];
    CombineLevel(&d, l, pPyramid->pGauss[i + 1], Combine::kAdd, SharesBuffer(l, d));
    MR31CB_AutoMirrorFill(&d, 0, 0);
  }
  return kOk;
}

// An existing plane array is kept and reported as kOk. If a later plane fails, the array and the
// earlier frames stay attached to pPyramid, so MR31IPB_Release can still free them.
int32_t MR31IPB_CreateFrame(hMemMgr hMem, MR31IPB* pPyramid, int32_t i32Planes, int32_t i32LumaLevels,
                            int32_t i32ChromaLevels) {
  if (pPyramid == nullptr) return kNullArgument;
  if (pPyramid->pPlanes != nullptr) return kOk;
  if (i32Planes < 1) return kOk;
  auto planes = portiva::Pooled<MR31PB[]>::Make(hMem, static_cast<size_t>(i32Planes));
  if (!planes) return kOutOfMemory;
  pPyramid->pPlanes = planes.release();
  pPyramid->i32Planes = i32Planes;
  for (int32_t k = 0; k < i32Planes; ++k) {
    if (const int32_t r = MR31PB_CreateFrame(hMem, &pPyramid->pPlanes[k], k == 0 ? i32LumaLevels : i32ChromaLevels);
        r != kOk) {
      return r;
    }
  }
  return kOk;
}

// Frees only the plane array. Frames and samples of the planes must be released before it, or
// their pointers are lost.
void MR31IPB_ReleaseFrame(hMemMgr hMem, MR31IPB* pPyramid) {
  if (pPyramid == nullptr) return;
  if (pPyramid->pPlanes != nullptr) MMemFree(hMem, pPyramid->pPlanes);
  pPyramid->pPlanes = nullptr;
  pPyramid->i32Planes = 0;
}

int32_t MR31IPB_Create(hMemMgr hMem, MR31IPB* pPyramid, uint32_t u32Format, int32_t i32Width, int32_t i32Height,
                       const int32_t* pi32ValidSize, const MR31Rect* pE1, const MR31Rect* pE2, int32_t i32LumaLevels,
                       int32_t i32ChromaLevels, int32_t i32Share) {
  if (pPyramid == nullptr) return kNullArgument;
  // Without chroma levels only the luma plane is made. MR31IPB_UpdateBlock then finds a plane
  // count unlike that of a multi-channel image and moves luma alone.
  const int32_t planes = i32ChromaLevels > 0 ? FormatCode{u32Format}.channels() : 1;
  if (const int32_t r = MR31IPB_CreateFrame(hMem, pPyramid, planes, i32LumaLevels, i32ChromaLevels); r != kOk) {
    return r;
  }
  return InitPlanes(hMem, pPyramid, u32Format, i32Width, i32Height, pi32ValidSize, pE1, pE2, i32LumaLevels,
                    i32ChromaLevels, i32Share != 0);
}

// Creates the pyramid on first use and afterwards only initialises the existing planes again.
int32_t MR31IPB_Init_Ex(hMemMgr hMem, MR31IPB* pPyramid, uint32_t u32Format, int32_t i32Width, int32_t i32Height,
                        const int32_t* pi32ValidSize, const MR31Rect* pE1, const MR31Rect* pE2, int32_t i32LumaLevels,
                        int32_t i32ChromaLevels, int32_t i32Share) {
  if (pPyramid == nullptr) return kNullArgument;
  if (pPyramid->pPlanes == nullptr) {
    return MR31IPB_Create(hMem, pPyramid, u32Format, i32Width, i32Height, pi32ValidSize, pE1, pE2, i32LumaLevels,
                          i32ChromaLevels, i32Share);
  }
  return InitPlanes(hMem, pPyramid, u32Format, i32Width, i32Height, pi32ValidSize, pE1, pE2, i32LumaLevels,
                    i32ChromaLevels, i32Share != 0);
}

void MR31IPB_Release(hMemMgr hMem, MR31IPB* pPyramid) {
  if (pPyramid == nullptr) return;
  if (pPyramid->pPlanes != nullptr) {
    for (int32_t k = 0; k < pPyramid->i32Planes; ++k) MR31PB_Release(hMem, &pPyramid->pPlanes[k]);
  }
  MR31IPB_ReleaseFrame(hMem, pPyramid);
}

// Takes luma coordinates and scales them per plane. The return value is 1 on every path, including
// null arguments, so it carries no status.
int32_t MR31IPB_SetPosEx(MR31IPB* pPyramid, int32_t x, int32_t y, int32_t w, int32_t h, int32_t i32ImageWidth,
                         int32_t i32ImageHeight) {
  if (pPyramid == nullptr || pPyramid->pPlanes == nullptr || pPyramid->pPlanes[0].pGauss == nullptr) return 1;
  const MR31CB& base = pPyramid->pPlanes[0].pGauss[0];
  for (int32_t k = 0; k < pPyramid->i32Planes; ++k) {
    MR31PB& pb = pPyramid->pPlanes[k];
    if (pb.i32Levels < 1 || pb.pGauss == nullptr) continue;
    const MR31CB& level0 = pb.pGauss[0];
    if (level0.i32PlaneWidth <= 0 || level0.i32PlaneHeight <= 0) continue;  // an empty plane has no factor
    // The factor is the ratio of level 0 plane widths: 101 over 50 gives 2. The max keeps it at 1
    // or more, since the position and sizes are divided by it next.
    const int32_t fx = std::max(base.i32PlaneWidth / level0.i32PlaneWidth, 1);
    const int32_t fy = std::max(base.i32PlaneHeight / level0.i32PlaneHeight, 1);
    MR31PB_SetPosEx(&pb, x / fx, y / fy, w / fx, h / fy, i32ImageWidth / fx, i32ImageHeight / fy);
  }
  return 1;
}

void MR31IPB_SetPos(MR31IPB* pPyramid, int32_t x, int32_t y) {
  if (pPyramid == nullptr || pPyramid->pPlanes == nullptr || pPyramid->pPlanes[0].pGauss == nullptr) return;
  const MR31CB& base = pPyramid->pPlanes[0].pGauss[0];
  for (int32_t k = 0; k < pPyramid->i32Planes; ++k) {
    MR31PB& pb = pPyramid->pPlanes[k];
    if (pb.pGauss == nullptr) continue;
    // Recognises a halved plane by the truncated half that ChromaGeometry produced; any other size
    // is placed at the unscaled position.
    const bool half_x = k > 0 && pb.pGauss[0].i32PlaneWidth == base.i32PlaneWidth / 2;
    const bool half_y = k > 0 && pb.pGauss[0].i32PlaneHeight == base.i32PlaneHeight / 2;
    MR31PB_SetPos(&pb, half_x ? x / 2 : x, half_y ? y / 2 : y);
  }
}

// A nonzero direction loads the image into the block and zero stores the block's valid area, as in
// the other update calls. kOk is returned even if the format gives no access to luma.
int32_t MR31CB_UpdateLumin(MR31CB* pBlock, const MR31Img* pImg, int32_t i32Direction, void* /*pLoop*/) {
  if (pBlock == nullptr || pImg == nullptr) return kNullArgument;
  UpdateBlock(pBlock, LocatorOf(*pImg, 0, true), i32Direction != 0);
  return kOk;
}

// The position in the list is the channel number. Null blocks are skipped, so a single channel can
// be moved on its own.
int32_t MR31CB_UpdateChannels(MR31CB* pY, MR31CB* pC1, MR31CB* pC2, const MR31Img* pImg, int32_t i32Direction,
                              void* /*pLoop*/) {
  if (pImg == nullptr) return kNullArgument;
  MR31CB* blocks[3] = {pY, pC1, pC2};
  for (int32_t c = 0; c < 3; ++c) {
    if (blocks[c] != nullptr) UpdateBlock(blocks[c], LocatorOf(*pImg, c, false), i32Direction != 0);
  }
  return kOk;
}

int32_t MR31CB_UpdatePlane(MR31CB* pBlock, void* pPlane, int32_t i32Pitch, int32_t i32Direction, void* /*pLoop*/) {
  if (pBlock == nullptr || pPlane == nullptr) return kNullArgument;
  SampleLocator at;
  at.access = Access::kBytes;
  at.base = static_cast<uint8_t*>(pPlane);
  at.pitch = i32Pitch;
  // A gray format makes the locator contiguous, so the plane moves as one rectangular copy.
  at.format = MR31_FMT_GRAY;
  UpdateBlock(pBlock, at, i32Direction != 0);
  return kOk;
}

// Null arguments return kOk here, unlike the calls it forwards to. Planes without levels or
// records are passed on as null and skipped.
int32_t MR31IPB_UpdateBlock(MR31IPB* pPyramid, const MR31Img* pImg, int32_t i32Direction) {
  if (pPyramid == nullptr || pImg == nullptr || pPyramid->pPlanes == nullptr) return kOk;
  const auto level0 = [&](int32_t k) -> MR31CB* {
    if (k >= pPyramid->i32Planes) return nullptr;
    MR31PB& pb = pPyramid->pPlanes[k];
    return pb.i32Levels > 0 && pb.pGauss != nullptr ? &pb.pGauss[0] : nullptr;
  };
  switch (pImg->u32Format) {
    case MR31_FMT_RGB:
    case MR31_FMT_BGR:
    case MR31_FMT_RGB565:
    case MR31_FMT_YUV:
    case MR31_FMT_YUYV:
    case MR31_FMT_UYVY:
    case MR31_FMT_Y8U4V4:
    case MR31_FMT_YYUV:
    case MR31_FMT_Y1VY0U:
    case MR31_FMT_YUV420LP:
    case MR31_FMT_YUV420VU:
    case MR31_FMT_YUV422LP:
    case MR31_FMT_YUV420PLANAR:
    case MR31_FMT_YUV422PLANAR:
    case MR31_FMT_YUV444PLANAR:
    case MR31_FMT_GRAY:
      break;
    default:
      return kUnknownFormat;  // nothing could be moved: say so rather than report success
  }
  // When pyramid and image disagree on the channel count, only luma is moved. For RGB images that
  // goes through the luma conversion and not through channel 0.
  if (pPyramid->i32Planes != FormatCode{pImg->u32Format}.channels()) {
    if (MR31CB* y = level0(0)) MR31CB_UpdateLumin(y, pImg, i32Direction, nullptr);
    return kOk;
  }
  MR31CB_UpdateChannels(level0(0), level0(1), level0(2), pImg, i32Direction, nullptr);
  return kOk;
}

// Planes are independent, so the order does not matter. Planes without records are skipped, and
// the first error ends the loop with later planes unprocessed. No level copies are kept.
int32_t MR31IPB_Analysis(hMemMgr hMem, MR31IPB* pPyramid) {
  if (pPyramid == nullptr || pPyramid->pPlanes == nullptr) return kNullArgument;
  for (int32_t k = 0; k < pPyramid->i32Planes; ++k) {
    if (pPyramid->pPlanes[k].pGauss == nullptr) continue;
    if (const int32_t r = MR31PB_Analysis(hMem, &pPyramid->pPlanes[k], nullptr); r != kOk) return r;
  }
  return kOk;
}

}  // extern "C"
