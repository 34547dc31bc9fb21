// The reshaping component's own bilinear resizers: a whole image into a caller's buffer, keeping the layout
// (three-byte RGB or packed 4:2:2), converting packed YUYV to BGR, or scaling only the luma of a packed image.
// Positions come from one floating-point table per axis, weights have 7 bits, a horizontal pass fills 32-bit row
// buffers that keep the last two source rows, and a rounded vertical blend writes the output.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/interface/offscreen_view.h"

namespace portiva::reshape {
namespace {

using core::SaturateCast;

// The widest source has n up to 21844, so the last offset is 3 * 21844 + 2 = 65534. The right
// neighbour's offset, 3 further on, is formed in 32 bits when it is read and needs no room here.
constexpr int32_t kMaxRgbWidth = 21845;     // 3 n + 2 must fit a u16 offset
// An odd n of 32767 gives 2 n + 1 = 65535 and an even n of 32766 gives 2 n + 3 = 65535, both the
// largest value a table entry can hold.
constexpr int32_t kMaxPackedWidth = 32768;  // 2 n + 3 likewise

struct Tap {
  int32_t index;
  // 128 is a real value: a fraction that rounds up to one keeps its index and takes the next
  // sample in full.
  int32_t weight;  // 0..128
};

Tap TapOf(int32_t i, float ratio) {
  const auto p = static_cast<float>((i + 0.5) * static_cast<double>(ratio) - 0.5);
  if (p < 0.0F) return {0, 0};
  const auto n = static_cast<int32_t>(std::floor(p));
  return {n, SaturateCast<int32_t>(0.5F + (p - static_cast<float>(n)) * 128.0F)};
}

enum class Layout { kRgb, kPacked, kPackedLuma };

// The work block: two row buffers, the horizontal table of (offset, weight) pairs, the vertical table.
struct Tables {
  int32_t* rows[2];
  uint16_t* horizontal;
  uint16_t* vertical;
  // First destination column that maps to the last source pixel or past it; from there on the
  // horizontal pass must not read a right neighbour. Equals dw when there is no such column.
  int32_t edge;
  int32_t taps;  // pairs per destination pixel
};

// Carves one block into four parts, so these sizes must agree with the word count in Run: two rows
// of per_pixel * dw words, a horizontal table of 2 * per_pixel * dw 16-bit entries and a vertical
// one of 2 * dh, in all 3 * per_pixel * dw + dh words.
bool MakeTables(uint32_t* block, Layout layout, int32_t sw, int32_t sh, int32_t dw, int32_t dh, Tables* t) {
  const int32_t per_pixel = layout == Layout::kPackedLuma ? 1 : 3;
  t->taps = per_pixel;
  t->rows[0] = reinterpret_cast<int32_t*>(block);
  t->rows[1] = t->rows[0] + per_pixel * dw;
  t->horizontal = reinterpret_cast<uint16_t*>(t->rows[1] + per_pixel * dw);
  t->vertical = t->horizontal + 2 * per_pixel * dw;
  const float rx = static_cast<float>(sw) / static_cast<float>(dw);
  const float ry = static_cast<float>(sh) / static_cast<float>(dh);
  t->edge = dw;
  for (int32_t i = 0; i < dw; ++i) {
    Tap tap = TapOf(i, rx);
    if (tap.index >= sw - 1) {
      tap = {sw - 1, 0};
      // Positions grow with i, so the first column caught here is the edge and the later ones are
      // caught as well.
      if (t->edge == dw) t->edge = i;
    }
    uint16_t* entry = t->horizontal + 2 * per_pixel * i;
    const int32_t n = tap.index;
    const auto put = [&](int k, int32_t offset) {
      entry[2 * k] = static_cast<uint16_t>(offset);
      entry[2 * k + 1] = static_cast<uint16_t>(tap.weight);
    };
    if (layout == Layout::kRgb) {
      put(0, 3 * n), put(1, 3 * n + 1), put(2, 3 * n + 2);
    } else {
      put(0, 2 * n);
      if (layout == Layout::kPacked) {
        // Both pixels of a pair must point at the same two chroma bytes: n = 4 and n = 5 both give
        // offsets 9 and 11.
        put(1, (n & 1) != 0 ? 2 * n - 1 : 2 * n + 1);
        put(2, (n & 1) != 0 ? 2 * n + 1 : 2 * n + 3);
      }
    }
  }
  for (int32_t i = 0; i < dh; ++i) {
    Tap tap = TapOf(i, ry);
    // An index of exactly sh - 1 may keep a nonzero weight; Resize then does not step to the row
    // below.
    if (tap.index > sh - 1) tap = {sh - 1, 0};
    t->vertical[2 * i] = static_cast<uint16_t>(tap.index);
    t->vertical[2 * i + 1] = static_cast<uint16_t>(tap.weight);
  }
  return true;
}

// One source row through the horizontal table, in Q7 (chroma of the packed layout: the pair's sum of samples).
void HorizontalPass(const uint8_t* row, Layout layout, int32_t dw, const Tables& t, int32_t* out) {
  const int32_t step = layout == Layout::kRgb ? 3 : 2;
  for (int32_t i = 0; i < dw; ++i) {
    const uint16_t* entry = t.horizontal + 2 * t.taps * i;
    const bool interpolate = i < t.edge;
    for (int32_t k = 0; k < t.taps; ++k) {
      const int32_t s0 = row[entry[2 * k]];
      // An odd column adds to what the even column before it stored, so i must run upwards. The
      // chroma slots of odd columns stay unset.
      if (layout != Layout::kRgb && k > 0) {
        // Chroma is sampled, not interpolated: the sum over the two pixels of the destination pair.
        out[3 * (i & ~1) + k] = (i & 1) == 0 ? s0 : out[3 * (i & ~1) + k] + s0;
        continue;
      }
      const int32_t s1 = interpolate ? row[entry[2 * k] + step] : s0;
      out[t.taps * i + k] = s0 * 128 + entry[2 * k + 1] * (s1 - s0);
    }
  }
}

// Two 7-bit weights make 14 fractional bits, and 8192 rounds to nearest. Samples 100 and 200
// arrive as 12800 and 25600; with wy = 64 the sum is 2457600 + 8192, and the shift gives 150.
int32_t Blend(int32_t b0, int32_t b1, int32_t wy, bool same) {
  return same ? (b0 * 128 + 8192) >> 14 : (wy * (b1 - b0) + (b0 << 7) + 8192) >> 14;
}
// Each input is already a sum of two samples, so one row is halved and two rows are quartered,
// whatever the vertical weight: sums 203 and 200 give 405 >> 2 = 101.
int32_t BlendChroma(int32_t m0, int32_t m1, bool same) { return same ? (m0 + 1) >> 1 : (m0 + m1 + 2) >> 2; }

// Runs the vertical walk, keeping the two source rows last computed; `emit` writes one destination row.
template <class Emit>
void Resize(const uint8_t* src, int32_t src_pitch, int32_t sh, Layout layout, int32_t dw, int32_t dh, Tables& t,
            Emit emit) {
  // No source row has the number -1, so the first destination row fills both buffers.
  int32_t held[2] = {-1, -1};
  for (int32_t i = 0; i < dh; ++i) {
    const int32_t n = t.vertical[2 * i], wy = t.vertical[2 * i + 1];
    // With no weight, or on the last source row, both buffers hold the same row; emit is told so
    // and the blend ignores wy.
    const int32_t upper = n, lower = wy != 0 && n < sh - 1 ? n + 1 : n;
    if (held[0] != upper || held[1] != lower) {
      // Moving down by one source row turns the old lower row into the new upper one, so
      // exchanging the pointers saves a horizontal pass. The exchange is made in t, which is why
      // emit is handed the row pointers anew each time.
      if (held[1] == upper) {
        int32_t* swap = t.rows[0];
        t.rows[0] = t.rows[1];
        t.rows[1] = swap;
      } else {
        HorizontalPass(src + static_cast<ptrdiff_t>(src_pitch) * upper, layout, dw, t, t.rows[0]);
      }
      HorizontalPass(src + static_cast<ptrdiff_t>(src_pitch) * lower, layout, dw, t, t.rows[1]);
      held[0] = upper, held[1] = lower;
    }
    emit(i, t.rows[0], t.rows[1], wy, upper == lower);
  }
}

int32_t Run(hMemMgr pool, QSVL_OFFSCREEN* src, uint8_t* dst, int32_t dw, int32_t dh, int32_t dst_pitch, Layout layout,
            bool to_bgr) {
  if (src == nullptr || dst == nullptr || src->ppu8Plane[0] == nullptr || dw < 1) return 2;
  const int32_t sw = src->i32Width, sh = src->i32Height;
  if (sw < 1 || sh < 1) return 2;
  if (sw > (layout == Layout::kRgb ? kMaxRgbWidth : kMaxPackedWidth)) return 2;
  // Packed pixels share chroma in pairs and the writer below steps two columns at a time, so an
  // odd width would split a pair. The luma-only layout is held to the same rule.
  if (layout != Layout::kRgb && (dw & 1) != 0) return 2;
  const int32_t words = layout == Layout::kPackedLuma ? 3 * dw + dh : 9 * dw + dh;
  auto block = Pooled<uint32_t[]>::MakeForOverwrite(pool, static_cast<size_t>(words > 0 ? words : 1));
  if (!block) return 4;
  // A height below 1 is no error and writes nothing, though 4 can still come back first when the
  // block cannot be had.
  if (dh < 1) return 0;
  Tables t{};
  MakeTables(block.get(), layout, sw, sh, dw, dh, &t);
  const uint8_t* source = src->ppu8Plane[0];
  const int32_t src_pitch = src->pi32Pitch[0];
  if (layout == Layout::kRgb) {
    ImageResize_BL_RGB24(source, src_pitch, sh, dst, dst_pitch, dw, dh, t.edge, t.horizontal, t.vertical, t.rows[0],
                         t.rows[1]);
    return 0;
  }
  Resize(source, src_pitch, sh, layout, dw, dh, t,
         [&](int32_t i, const int32_t* a, const int32_t* b, int32_t wy, bool same) {
           uint8_t* out = dst + static_cast<ptrdiff_t>(dst_pitch) * i;
           if (layout == Layout::kPackedLuma) {
             // Only the even bytes are written; the bytes between them keep what the caller's
             // buffer held.
             for (int32_t x = 0; x < dw; ++x) out[2 * x] = core::ClampToByte(Blend(a[x], b[x], wy, same));
             return;
           }
           for (int32_t x = 0; x < dw; x += 2) {
             const int32_t ya = Blend(a[3 * x], b[3 * x], wy, same);
             const int32_t yb = Blend(a[3 * x + 3], b[3 * x + 3], wy, same);
             const int32_t c1 = BlendChroma(a[3 * x + 1], b[3 * x + 1], same);
             const int32_t c2 = BlendChroma(a[3 * x + 2], b[3 * x + 2], same);
             if (!to_bgr) {
               uint8_t* pair = out + 2 * x;
               pair[0] = core::ClampToByte(ya), pair[1] = core::ClampToByte(c1);
               pair[2] = core::ClampToByte(yb), pair[3] = core::ClampToByte(c2);
               continue;
             }
             // Chroma is centred on 128, so both differences are zero for grey and all three
             // channels then equal the luma.
             const int32_t u = c1 - 128, v = c2 - 128;
             for (int32_t p = 0; p < 2; ++p) {
               // Luma is raised to the 14 fractional bits of the weights so that one shift serves
               // the whole sum: luma 100 with u = 10 and v = 0 gives (1638400 + 290490 + 8192) >>
               // 14 = 118 for the first byte.
               const int32_t y = (p == 0 ? ya : yb) * 16384;
               uint8_t* pixel = out + 3 * (x + p);
               pixel[0] = core::ClampToByte((y + 29049 * u + 8192) >> 14);
               pixel[1] = core::ClampToByte((y - 5636 * u - 11698 * v + 8192) >> 14);
               pixel[2] = core::ClampToByte((y + 22987 * v + 8192) >> 14);
             }
           }
         });
  return 0;
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva::reshape;

// Works on tables and row buffers the caller has made. Each row buffer needs 3 * dw words and no
// set content, and edge must belong to hTable, since the columns before it also read the pixel to
// their right.
void ImageResize_BL_RGB24(const uint8_t* src, int32_t srcPitch, int32_t sh, uint8_t* dst, int32_t dstPitch, int32_t dw,
                          int32_t dh, int32_t edge, const uint16_t* hTable, const uint16_t* vTable, int32_t* rowA,
                          int32_t* rowB) {
  // Tables holds plain pointers, but Resize only reads through these two.
  Tables t{{rowA, rowB}, const_cast<uint16_t*>(hTable), const_cast<uint16_t*>(vTable), edge, 3};
  Resize(src, srcPitch, sh, Layout::kRgb, dw, dh, t,
         [&](int32_t i, const int32_t* a, const int32_t* b, int32_t wy, bool same) {
           uint8_t* out = dst + static_cast<ptrdiff_t>(dstPitch) * i;
           for (int32_t x = 0; x < 3 * dw; ++x) out[x] = portiva::core::ClampToByte(Blend(a[x], b[x], wy, same));
         });
}

// The null test comes first because the format is read before Run sees the image. The destination
// rows need 3 * dw bytes for RGB and 2 * dw for packed.
int32_t klvImageResize_BL(hMemMgr pool, QSVL_OFFSCREEN* src, uint8_t* dst, int32_t dw, int32_t dh, int32_t dstPitch) {
  if (src == nullptr) return 2;
  if (IsRgb(src->u32Format)) return Run(pool, src, dst, dw, dh, dstPitch, Layout::kRgb, false);
  if (IsPacked(src->u32Format)) return Run(pool, src, dst, dw, dh, dstPitch, Layout::kPacked, false);
  return 3;
}

// An RGB source is resized with its channels in the order it has them. Only YUYV goes through the
// colour conversion, and any other format gets 3.
int32_t ImageResize_BL_ToBGR24(hMemMgr pool, QSVL_OFFSCREEN* src, uint8_t* dst, int32_t dw, int32_t dh,
                               int32_t dstPitch) {
  if (src == nullptr) return 2;
  if (IsRgb(src->u32Format)) return Run(pool, src, dst, dw, dh, dstPitch, Layout::kRgb, false);
  if (src->u32Format == QSVL_FMT_YUYV) return Run(pool, src, dst, dw, dh, dstPitch, Layout::kPacked, true);
  return 3;
}

int32_t ImageResize_BL_Y(hMemMgr pool, QSVL_OFFSCREEN* src, uint8_t* dst, int32_t dw, int32_t dh, int32_t dstPitch) {
  if (src == nullptr) return 2;
  if (IsPacked(src->u32Format)) return Run(pool, src, dst, dw, dh, dstPitch, Layout::kPackedLuma, false);
  return 3;
}
