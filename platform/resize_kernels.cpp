// The exported bilinear resizers: each checks its arguments, then runs the core of bilinear.h with a luma reader, a
// luma writer and, where it converts layouts, a chroma picker.
#include <cstddef>
#include <cstdint>

#include "platform/bilinear.h"
#include "portiva/image_kernels.h"

namespace portiva::platform {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kNull = -1;
// One code covers bad sizes, short scratch, a wrong format and odd dimensions, so a caller cannot
// tell these refusals apart by the result.
constexpr int32_t kRefused = -2;

// The checks every member makes, in the order they are made: pointers, sizes, scratch.
int32_t Check(bool pointers_present, const ResizeGrid& grid, uint32_t work_bytes, uint64_t needed) {
  // The first failing test decides the code: a null pointer together with a bad size gives kNull,
  // not kRefused. The caller works out `needed` before the grid has been checked, so the scratch
  // test has to follow the grid test.
  if (!pointers_present) return kNull;
  if (!GridFits(grid)) return kRefused;
  if (!ScratchHolds(work_bytes, needed)) return kRefused;
  return kOk;
}

// The width is widened to 64 bits before the multiplication, so the product of a wide row does not
// wrap at 32 bits. A width of 640 at 8 bytes a column asks for 5120.
uint64_t PerColumn(int32_t dst_width, uint32_t bytes) { return static_cast<uint64_t>(dst_width) * bytes; }
// 2 * (4 * dstW + dstW / 2): the scratch of the members with a pair table.
uint64_t WithPairTable(int32_t dst_width) { return 2 * (4 * static_cast<uint64_t>(dst_width) + dst_width / 2); }

// The pitch is a ptrdiff_t, so `row * pitch` is computed in that type. With a 64-bit ptrdiff_t,
// large planes do not overflow an int32_t here, although the callers hold rows and pitches in 32
// bits.
const uint8_t* RowOf(const uint8_t* plane, ptrdiff_t pitch, int32_t row) { return plane + row * pitch; }
uint8_t* RowOf(uint8_t* plane, ptrdiff_t pitch, int32_t row) { return plane + row * pitch; }

// Luma pairs only, for the members that write luma two at a time.
int32_t EvenCount(int32_t width) { return width & ~1; }

// One plane, scratch laid out by the caller's check.
void ResizePlane(uint16_t* work, const uint8_t* src, ptrdiff_t src_pitch, uint8_t* dst, ptrdiff_t dst_pitch,
                 const ResizeGrid& grid) {
  // The 1 stands for one sample per column, and false leaves out the pair table, since a lone
  // plane picks no chroma.
  const ResizeScratch scratch = LayOutScratch(work, grid.dst_width, 1, false);
  FillColumns(grid, scratch);
  WalkRows<1, 1>(
      grid, scratch, [&](int32_t k) { return RowOf(src, src_pitch, k); },
      [&](int32_t j, int32_t, int32_t wy, const uint16_t* top, const uint16_t* bottom) {
        // The last argument is the distance between output samples: 1 for a plane of its own, 2
        // where luma goes into every other byte of a YUYV row.
        BlendRows(top, bottom, grid.dst_width, wy, RowOf(dst, dst_pitch, j), 1);
      });
}

// YUYV sources: luma samples two bytes apart; the U of the macropixel holding luma column c at 4 * (c / 2) + 1.
ptrdiff_t PackedU(uint16_t column) { return 4 * static_cast<ptrdiff_t>(column >> 1) + 1; }

// Walks a YUYV source, writing luma through `luma_row(j)` with `luma_step` and chroma through `chroma(j, src_row)`.
template <class LumaRow, class Chroma>
void ResizeFromYuyv(uint16_t* work, const uint8_t* src, ptrdiff_t src_pitch, const ResizeGrid& grid, bool pairs,
                    int32_t luma_step, LumaRow luma_row, Chroma chroma) {
  // `pairs` decides two things together: whether the scratch holds a pair table and whether luma
  // is cut to an even count. A chroma callback that reads its third argument therefore needs
  // `pairs` to be true.
  const ResizeScratch scratch = LayOutScratch(work, grid.dst_width, 1, pairs);
  FillColumns(grid, scratch);
  // With `pairs` set, a width of 7 gives 6 luma samples and 3 chroma pairs, and the seventh column
  // keeps what the destination held. Without it all 7 are written.
  const int32_t count = pairs ? EvenCount(grid.dst_width) : grid.dst_width;
  // The 2 is the byte distance between source luma samples, which skips the chroma bytes in
  // between.
  WalkRows<1, 2>(
      grid, scratch, [&](int32_t k) { return RowOf(src, src_pitch, k); },
      [&](int32_t j, int32_t k, int32_t wy, const uint16_t* top, const uint16_t* bottom) {
        BlendRows(top, bottom, count, wy, luma_row(j), luma_step);
        // Chroma is not blended. The callback gets source row k itself and copies single samples
        // from it, at the columns the pair table names.
        chroma(j, RowOf(src, src_pitch, k), scratch.pair_columns);
      });
}

// Walks an NV21 source given by its planes: luma in pairs through `luma_row(j)` with `luma_step`, and chroma through
// `chroma(j, chroma_row, pairs)` from the chroma row of each destination row's upper source row.
template <class LumaRow, class Chroma>
void ResizeFromNv21(uint16_t* work, const QSVL_OFFSCREEN& src, const ResizeGrid& grid, int32_t luma_step,
                    LumaRow luma_row, Chroma chroma) {
  const uint8_t* luma = src.ppu8Plane[0];
  const uint8_t* pairs_plane = src.ppu8Plane[1];
  const ptrdiff_t luma_pitch = src.pi32Pitch[0];
  const ptrdiff_t chroma_pitch = src.pi32Pitch[1];
  // The pair table is always asked for here, because the callback is handed it for every row.
  const ResizeScratch scratch = LayOutScratch(work, grid.dst_width, 1, true);
  FillColumns(grid, scratch);
  WalkRows<1, 1>(
      grid, scratch, [&](int32_t k) { return RowOf(luma, luma_pitch, k); },
      [&](int32_t j, int32_t k, int32_t wy, const uint16_t* top, const uint16_t* bottom) {
        BlendRows(top, bottom, EvenCount(grid.dst_width), wy, luma_row(j), luma_step);
        // A 4:2:0 source has one chroma row for two luma rows, so upper rows 4 and 5 both lead to
        // chroma row 2. The callback runs for each destination row, so a 4:2:2 output repeats
        // chroma rows where needed.
        chroma(j, RowOf(pairs_plane, chroma_pitch, k >> 1), scratch.pair_columns);
      });
}

// Two-plane or three-plane 4:2:0 in one buffer, two destination rows per chroma row.
template <class Chroma>
void ResizeOneBuffer420(uint16_t* work, const uint8_t* src, ptrdiff_t src_pitch, uint8_t* dst, ptrdiff_t dst_pitch,
                        const ResizeGrid& grid, Chroma chroma) {
  const ResizeScratch scratch = LayOutScratch(work, grid.dst_width, 1, true);
  FillColumns(grid, scratch);
  WalkRows<1, 1>(
      grid, scratch, [&](int32_t k) { return RowOf(src, src_pitch, k); },
      [&](int32_t j, int32_t k, int32_t wy, const uint16_t* top, const uint16_t* bottom) {
        // Unlike the walkers that write luma in pairs, this one writes the full width. An odd
        // width gets its last luma column, while the chroma callbacks cover only dst_width / 2
        // pairs.
        BlendRows(top, bottom, grid.dst_width, wy, RowOf(dst, dst_pitch, j), 1);
        // The chroma row of each pair follows its upper row, from that row's source position.
        if (j % 2 == 0) chroma(j / 2, k >> 1, scratch.pair_columns);
      });
}

// Chroma on a grid of its own (cw x ch source samples to dstW / 2 x dstH / 2), nearest sample, positions rounded by
// the added quarter and clamped without feeding back. `u_first` says which byte of a source pair is U.
void PickChromaGrid(const uint8_t* src, ptrdiff_t src_pitch, int32_t cw, int32_t ch, bool u_first, uint8_t* dst_u,
                    ptrdiff_t pitch_u, uint8_t* dst_v, ptrdiff_t pitch_v, int32_t dst_width, int32_t dst_height) {
  // Both output sizes are divisors below, so the destination must be at least 2 by 2. PlanesToI420
  // refuses anything smaller before it calls.
  const uint32_t out_w = static_cast<uint32_t>(dst_width / 2);
  const uint32_t out_h = static_cast<uint32_t>(dst_height / 2);
  // Steps are 16.16 fixed point. Adding dst_width / 4, which is half of out_w, rounds the division
  // to nearest. With cw 2 and dst_width 6, out_w is 3 and the step is 131073 / 3 = 43691, so the
  // positions 0, 43691 and 87382 pick columns 0, 0 and 1. The product fits 32 bits only while cw
  // is below 65536.
  const uint32_t step_x = (static_cast<uint32_t>(cw) * 65536u + static_cast<uint32_t>(dst_width / 4)) / out_w;
  const uint32_t step_y = (static_cast<uint32_t>(ch) * 65536u + static_cast<uint32_t>(dst_height / 4)) / out_h;
  const ptrdiff_t u_byte = u_first ? 0 : 1;
  uint32_t y_position = 0;
  for (uint32_t r = 0; r < out_h; ++r, y_position += step_y) {
    // A step that was rounded up can carry late positions past the last row. With ch 1 and
    // dst_height 2000 the step is 66036 / 1000 = 66, and row 999 lands on 65934, whose whole part
    // is 1. The limit brings it back to row 0.
    const int32_t row =
        static_cast<int32_t>(y_position >> 16) < ch - 1 ? static_cast<int32_t>(y_position >> 16) : ch - 1;
    const uint8_t* in = RowOf(src, src_pitch, row);
    uint8_t* u = RowOf(dst_u, pitch_u, static_cast<int32_t>(r));
    uint8_t* v = RowOf(dst_v, pitch_v, static_cast<int32_t>(r));
    uint32_t x_position = 0;
    for (uint32_t c = 0; c < out_w; ++c, x_position += step_x) {
      const int32_t column =
          static_cast<int32_t>(x_position >> 16) < cw - 1 ? static_cast<int32_t>(x_position >> 16) : cw - 1;
      // `column` counts chroma pairs, not bytes, hence the doubling. `u_byte` and `1 - u_byte` are
      // the two places in the pair, so one flag serves both byte orders.
      u[c] = in[2 * column + u_byte];
      v[c] = in[2 * column + (1 - u_byte)];
    }
  }
}

}  // namespace
}  // namespace portiva::platform

namespace pf = portiva::platform;
using pf::ResizeGrid;

extern "C" {

int32_t mcvResizeSingleComponentBilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                         int32_t srcH, int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH,
                                         int32_t dstPitch) {
  const ResizeGrid grid{srcW, srcH, dstW, dstH};
  const int32_t checked = pf::Check(work && src && dst, grid, workBytes, pf::PerColumn(dstW, 8));
  // When the checks pass but there are no rows to write, `checked` is kOk, so the call succeeds
  // and leaves the destination alone.
  if (checked != pf::kOk || dstH <= 0) return checked;
  pf::ResizePlane(work, src, srcPitch, dst, dstPitch, grid);
  return pf::kOk;
}

int32_t mcvResizeYUYVToYUYVBilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW, int32_t srcH,
                                    int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch) {
  const ResizeGrid grid{srcW, srcH, dstW, dstH};
  const int32_t checked = pf::Check(work && src && dst, grid, workBytes, pf::PerColumn(dstW, 16));
  if (checked != pf::kOk || dstH <= 0) return checked;
  // Luma and chroma share each destination row. A luma step of 2 fills the even bytes and the
  // callback fills the odd ones, so neither overwrites the other.
  pf::ResizeFromYuyv(
      work, src, srcPitch, grid, true, 2, [&](int32_t j) { return pf::RowOf(dst, dstPitch, j); },
      [&](int32_t j, const uint8_t* row, const uint16_t* pairs) {
        uint8_t* out = pf::RowOf(dst, dstPitch, j);
        for (int32_t n = 0; n < dstW / 2; ++n) {
          // pairs[n] is a source luma column, which PackedU turns into a byte offset. Column 5
          // lies in macropixel 2, so U is at 4 * 2 + 1 = 9 and V two bytes on, at 11. Column 4
          // gives the same pair.
          const ptrdiff_t u = pf::PackedU(pairs[n]);
          out[4 * n + 1] = row[u];
          out[4 * n + 3] = row[u + 2];
        }
      });
  return pf::kOk;
}

int32_t mcvResizeYUYVToLPI422HBilinear(uint16_t* work, uint32_t workBytes, const QSVL_OFFSCREEN* src,
                                       QSVL_OFFSCREEN* dst) {
  if (!work || !src || !dst) return pf::kNull;
  // The structure pointers are tested first because their fields are read here. The format test
  // comes before the plane test, so a wrong format gives kRefused even when a plane pointer is
  // null.
  if (src->u32Format != QSVL_FMT_YUYV || dst->u32Format != QSVL_FMT_LPI422H) return pf::kRefused;
  const ResizeGrid grid{src->i32Width, src->i32Height, dst->i32Width, dst->i32Height};
  // Only the planes this conversion uses are tested: one packed source plane, and a luma and a
  // chroma plane in the destination.
  const bool planes = src->ppu8Plane[0] && dst->ppu8Plane[0] && dst->ppu8Plane[1];
  const int32_t checked = pf::Check(planes, grid, workBytes, pf::PerColumn(grid.dst_width, 10));
  if (checked != pf::kOk || grid.dst_height <= 0) return checked;
  uint8_t* luma = dst->ppu8Plane[0];
  uint8_t* chroma = dst->ppu8Plane[1];
  const int32_t luma_pitch = dst->pi32Pitch[0];
  const int32_t chroma_pitch = dst->pi32Pitch[1];
  pf::ResizeFromYuyv(
      work, src->ppu8Plane[0], src->pi32Pitch[0], grid, true, 1,
      [&](int32_t j) { return pf::RowOf(luma, luma_pitch, j); },
      [&](int32_t j, const uint8_t* row, const uint16_t* pairs) {
        uint8_t* out = pf::RowOf(chroma, chroma_pitch, j);
        for (int32_t n = 0; n < grid.dst_width / 2; ++n) {
          const ptrdiff_t u = pf::PackedU(pairs[n]);
          // The destination pair is U first, then V. Each destination row has a chroma row of its
          // own, so `j` is used without halving.
          out[2 * n] = row[u];
          out[2 * n + 1] = row[u + 2];
        }
      });
  return pf::kOk;
}

}  // extern "C"

namespace portiva::platform {
namespace {

// The two YUYV-to-three-plane members differ only in which destination rows get chroma.
int32_t YuyvToPlanes(uint16_t* work, uint32_t work_bytes, const uint8_t* src, int32_t src_w, int32_t src_h,
                     int32_t src_pitch, uint8_t* dst_y, uint8_t* dst_u, uint8_t* dst_v, int32_t dst_w, int32_t dst_h,
                     int32_t pitch_y, int32_t pitch_u, int32_t pitch_v, bool half_height) {
  const ResizeGrid grid{src_w, src_h, dst_w, dst_h};
  // The five pointers are folded into one test, so kNull does not say which was missing. For a
  // width of 640 the scratch must hold 2 * (2560 + 320) = 5760 bytes.
  const int32_t checked = Check(work && src && dst_y && dst_u && dst_v, grid, work_bytes, WithPairTable(dst_w));
  if (checked != kOk || dst_h <= 0) return checked;
  ResizeFromYuyv(
      work, src, src_pitch, grid, true, 1, [&](int32_t j) { return RowOf(dst_y, pitch_y, j); },
      [&](int32_t j, const uint8_t* row, const uint16_t* pairs) {
        // At half height the odd rows write luma only, and chroma comes from the source row of the
        // even one. A dst_h of 5 writes chroma for j = 0, 2 and 4, that is rows 0, 1 and 2, so the
        // U and V planes need room for (dst_h + 1) / 2 rows.
        if (half_height && j % 2 != 0) return;
        const int32_t out_row = half_height ? j / 2 : j;
        uint8_t* u = RowOf(dst_u, pitch_u, out_row);
        uint8_t* v = RowOf(dst_v, pitch_v, out_row);
        for (int32_t n = 0; n < dst_w / 2; ++n) {
          const ptrdiff_t at = PackedU(pairs[n]);
          // Output index n is a chroma column. Each pair of luma columns puts one byte in either
          // plane, so an odd dst_w leaves its last column without chroma.
          u[n] = row[at];
          v[n] = row[at + 2];
        }
      });
  return kOk;
}

// NV21 to I420 and LPI422H to I420: luma through the plane resizer, chroma on its own grid.
int32_t PlanesToI420(uint16_t* work, uint32_t work_bytes, uint64_t needed, const uint8_t* src_y, int32_t src_pitch_y,
                     const uint8_t* src_c, int32_t src_pitch_c, int32_t src_w, int32_t src_h, uint8_t* dst_y,
                     int32_t dst_pitch_y, uint8_t* dst_u, int32_t dst_pitch_u, uint8_t* dst_v, int32_t dst_pitch_v,
                     int32_t dst_w, int32_t dst_h, bool u_first, int32_t chroma_rows) {
  const ResizeGrid grid{src_w, src_h, dst_w, dst_h};
  // `needed` comes from the exported member because the two ask for different amounts. At a width
  // of 640 the NV21 member wants 5760 bytes and the LPI422H one 5120.
  const int32_t checked = Check(work && src_y && src_c && dst_y && dst_u && dst_v, grid, work_bytes, needed);
  // The no-rows exit comes before the minimum-size test, so once the checks have passed a dst_h of
  // 0 returns kOk, while 1 is refused.
  if (checked != kOk || dst_h <= 0) return checked;
  // The chroma steps divide by half the destination size.
  if (dst_w < 2 || dst_h < 2) return kRefused;
  ResizePlane(work, src_y, src_pitch_y, dst_y, dst_pitch_y, grid);
  // The chroma pass uses no scratch and takes its steps from the chroma sizes, not from the luma
  // columns. Halving src_w drops an odd last column: 5 luma columns count as 2 pairs.
  PickChromaGrid(src_c, src_pitch_c, src_w / 2, chroma_rows, u_first, dst_u, dst_pitch_u, dst_v, dst_pitch_v, dst_w,
                 dst_h);
  return kOk;
}

// NV21 and NV12 in one buffer: the chroma pair covering luma column c starts at byte c & ~1 of its row.
int32_t ResizeSemiPlanarBuffer(uint16_t* work, uint32_t work_bytes, const uint8_t* src, int32_t src_w, int32_t src_h,
                               int32_t src_pitch, uint8_t* dst, int32_t dst_w, int32_t dst_h, int32_t dst_pitch) {
  const ResizeGrid grid{src_w, src_h, dst_w, dst_h};
  const int32_t checked = Check(work && src && dst, grid, work_bytes, WithPairTable(dst_w));
  if (checked != kOk || dst_h <= 0) return checked;
  // Chroma is written for each even luma row. Five rows would give chroma rows 0, 1 and 2, one
  // more than the dst_h / 2 rows of a 4:2:0 buffer, so odd heights are refused.
  if (dst_h % 2 != 0) return kRefused;
  // The chroma plane starts right after src_h luma rows and has the same pitch, so src_h must be
  // the full height of the buffer's luma plane and not that of a crop.
  const uint8_t* src_chroma = src + static_cast<ptrdiff_t>(src_h) * src_pitch;
  uint8_t* dst_chroma = dst + static_cast<ptrdiff_t>(dst_h) * dst_pitch;
  ResizeOneBuffer420(work, src, src_pitch, dst, dst_pitch, grid,
                     [&](int32_t out_row, int32_t in_row, const uint16_t* pairs) {
                       const uint8_t* in = RowOf(src_chroma, src_pitch, in_row);
                       uint8_t* out = RowOf(dst_chroma, dst_pitch, out_row);
                       for (int32_t n = 0; n < dst_w / 2; ++n) {
                         // Clearing the low bit moves to the start of a pair: columns 4 and 5 both
                         // give byte 4. Without it an odd column would take its two bytes from
                         // neighbouring pairs and swap U with V.
                         const ptrdiff_t at = pairs[n] & ~1;
                         // The two bytes are copied in the order they have in the source, so the
                         // same loop serves VU and UV layouts.
                         out[2 * n] = in[at];
                         out[2 * n + 1] = in[at + 1];
                       }
                     });
  return kOk;
}

}  // namespace
}  // namespace portiva::platform

extern "C" {

int32_t mcvResizeYUYVToI422HBilinearY(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW,
                                      int32_t srcH, int32_t srcPitch, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                                      int32_t dstW, int32_t dstH, int32_t pitchY, int32_t pitchU, int32_t pitchV) {
  // The false gives every destination row its own chroma row, as 4:2:2 requires.
  return pf::YuyvToPlanes(work, workBytes, src, srcW, srcH, srcPitch, dstY, dstU, dstV, dstW, dstH, pitchY, pitchU,
                          pitchV, false);
}

int32_t mcvResizeYUYVToI420BilinearY(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW, int32_t srcH,
                                     int32_t srcPitch, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstW,
                                     int32_t dstH, int32_t pitchY, int32_t pitchU, int32_t pitchV) {
  // The true writes chroma for even destination rows only, at row j / 2.
  return pf::YuyvToPlanes(work, workBytes, src, srcW, srcH, srcPitch, dstY, dstU, dstV, dstW, dstH, pitchY, pitchU,
                          pitchV, true);
}

int32_t mcvResizeYUYVToYBilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW, int32_t srcH,
                                 int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch) {
  const ResizeGrid grid{srcW, srcH, dstW, dstH};
  const int32_t checked = pf::Check(work && src && dst, grid, workBytes, pf::PerColumn(dstW, 12));
  if (checked != pf::kOk || dstH <= 0) return checked;
  // Passing false drops the pair table and keeps an odd last column. The empty callback still runs
  // for each row, but it must not touch its third argument, as no pair table was laid out.
  pf::ResizeFromYuyv(
      work, src, srcPitch, grid, false, 1, [&](int32_t j) { return pf::RowOf(dst, dstPitch, j); },
      [](int32_t, const uint8_t*, const uint16_t*) {});
  return pf::kOk;
}

int32_t mcvResizeNV21ToLPI422HBilinear(uint16_t* work, uint32_t workBytes, const QSVL_OFFSCREEN* src,
                                       QSVL_OFFSCREEN* dst) {
  if (!work || !src || !dst) return pf::kNull;
  if (src->u32Format != QSVL_FMT_NV21 || dst->u32Format != QSVL_FMT_LPI422H) return pf::kRefused;
  const ResizeGrid grid{src->i32Width, src->i32Height, dst->i32Width, dst->i32Height};
  // Luma and chroma are separate planes on both sides, so all four pointers are needed before the
  // walk may start.
  const bool planes = src->ppu8Plane[0] && src->ppu8Plane[1] && dst->ppu8Plane[0] && dst->ppu8Plane[1];
  const int32_t checked = pf::Check(planes, grid, workBytes, pf::WithPairTable(grid.dst_width));
  if (checked != pf::kOk || grid.dst_height <= 0) return checked;
  uint8_t* luma = dst->ppu8Plane[0];
  uint8_t* chroma = dst->ppu8Plane[1];
  const int32_t luma_pitch = dst->pi32Pitch[0];
  const int32_t chroma_pitch = dst->pi32Pitch[1];
  pf::ResizeFromNv21(
      work, *src, grid, 1, [&](int32_t j) { return pf::RowOf(luma, luma_pitch, j); },
      [&](int32_t j, const uint8_t* in, const uint16_t* pairs) {
        // Each destination row writes chroma, though the source has half as many chroma rows as
        // luma rows. Rows whose upper source rows are 6 and 7 both copy from chroma row 3.
        uint8_t* out = pf::RowOf(chroma, chroma_pitch, j);
        for (int32_t n = 0; n < grid.dst_width / 2; ++n) {
          const ptrdiff_t at = pairs[n] & ~1;
          out[2 * n] = in[at + 1];  // U
          out[2 * n + 1] = in[at];  // V
        }
      });
  return pf::kOk;
}

int32_t mcvResizeNV21ToI420Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* srcY, int32_t srcPitchY,
                                    const uint8_t* srcVU, int32_t srcPitchVU, int32_t srcW, int32_t srcH, uint8_t* dstY,
                                    int32_t dstPitchY, uint8_t* dstU, int32_t dstPitchU, uint8_t* dstV,
                                    int32_t dstPitchV, int32_t dstW, int32_t dstH) {
  // The false says that V comes first in each source pair. Chroma has srcH / 2 rows here, and that
  // count sets the vertical step of the chroma grid.
  return pf::PlanesToI420(work, workBytes, pf::WithPairTable(dstW), srcY, srcPitchY, srcVU, srcPitchVU, srcW, srcH,
                          dstY, dstPitchY, dstU, dstPitchU, dstV, dstPitchV, dstW, dstH, false, srcH / 2);
}

int32_t mcvResizeLPI422HToI420Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* srcY, int32_t srcPitchY,
                                       const uint8_t* srcUV, int32_t srcPitchUV, int32_t srcW, int32_t srcH,
                                       uint8_t* dstY, int32_t dstPitchY, uint8_t* dstU, int32_t dstPitchU,
                                       uint8_t* dstV, int32_t dstPitchV, int32_t dstW, int32_t dstH) {
  // The true says that U comes first. The source is 4:2:2, with a chroma row for every luma row,
  // so the full srcH is passed and only the width is halved.
  return pf::PlanesToI420(work, workBytes, pf::PerColumn(dstW, 8), srcY, srcPitchY, srcUV, srcPitchUV, srcW, srcH, dstY,
                          dstPitchY, dstU, dstPitchU, dstV, dstPitchV, dstW, dstH, true, srcH);
}

int32_t mcvResizeNV21Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW, int32_t srcH,
                              int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch) {
  // Source and destination share one pair order and the bytes are copied in place, so this member
  // needs no flag to tell it from the NV12 one.
  return pf::ResizeSemiPlanarBuffer(work, workBytes, src, srcW, srcH, srcPitch, dst, dstW, dstH, dstPitch);
}

int32_t mcvResizeNV12Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW, int32_t srcH,
                              int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch) {
  return pf::ResizeSemiPlanarBuffer(work, workBytes, src, srcW, srcH, srcPitch, dst, dstW, dstH, dstPitch);
}

int32_t mcvResizeI420Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW, int32_t srcH,
                              int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch) {
  const ResizeGrid grid{srcW, srcH, dstW, dstH};
  const int32_t checked = pf::Check(work && src && dst, grid, workBytes, pf::WithPairTable(dstW));
  if (checked != pf::kOk || dstH <= 0) return checked;
  // Chroma rows are written for even luma rows, so an odd height would need one more than dstH / 2
  // of them, and in this layout the V plane follows the U plane directly.
  if (dstH % 2 != 0) return pf::kRefused;
  const ptrdiff_t src_area = static_cast<ptrdiff_t>(srcH) * srcPitch;
  const ptrdiff_t dst_area = static_cast<ptrdiff_t>(dstH) * dstPitch;
  const uint8_t* src_u = src + src_area;
  // A chroma plane is half the pitch by half the height, a quarter of the luma area when both are
  // even. A pitch of 640 and a height of 480 give 307200 luma bytes, and V starts 76800 bytes
  // after U.
  const uint8_t* src_v = src_u + src_area / 4;
  uint8_t* dst_u = dst + dst_area;
  uint8_t* dst_v = dst_u + dst_area / 4;
  pf::ResizeOneBuffer420(work, src, srcPitch, dst, dstPitch, grid,
                         [&](int32_t out_row, int32_t in_row, const uint16_t* pairs) {
                           // Chroma rows lie half a luma pitch apart, which matches the
                           // quarter-area offsets above only for an even pitch.
                           const uint8_t* u_in = pf::RowOf(src_u, srcPitch / 2, in_row);
                           const uint8_t* v_in = pf::RowOf(src_v, srcPitch / 2, in_row);
                           uint8_t* u_out = pf::RowOf(dst_u, dstPitch / 2, out_row);
                           uint8_t* v_out = pf::RowOf(dst_v, dstPitch / 2, out_row);
                           for (int32_t n = 0; n < dstW / 2; ++n) {
                             // The pair table holds luma columns. U and V have a plane each, so
                             // halving gives the sample index directly: column 5 reads sample 2.
                             u_out[n] = u_in[pairs[n] >> 1];
                             v_out[n] = v_in[pairs[n] >> 1];
                           }
                         });
  return pf::kOk;
}

int32_t mcvResizeRGB888Bilinear(uint16_t* work, uint32_t workBytes, const uint8_t* src, int32_t srcW, int32_t srcH,
                                int32_t srcPitch, uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch) {
  // Byte offsets 3k of the widest row must fit the 16 bits hosts have sized their tables by.
  constexpr int32_t kMaxRgbWidth = 21847;
  const ResizeGrid grid{srcW, srcH, dstW, dstH};
  const int32_t checked = pf::Check(work && src && dst, grid, workBytes, pf::PerColumn(dstW, 16));
  // The no-rows exit is kept apart from this test so that the width limit below is applied first.
  // A source that is too wide is refused even when there is nothing to write.
  if (checked != pf::kOk) return checked;
  if (srcW > kMaxRgbWidth) return pf::kRefused;
  if (dstH <= 0) return pf::kOk;
  // Three samples per column are laid out, and the walk steps by three bytes, so each colour is
  // resampled against its own kind.
  const pf::ResizeScratch scratch = pf::LayOutScratch(work, dstW, 3, false);
  pf::FillColumns(grid, scratch);
  pf::WalkRows<3, 3>(
      grid, scratch, [&](int32_t k) { return pf::RowOf(src, srcPitch, k); },
      [&](int32_t j, int32_t, int32_t wy, const uint16_t* top, const uint16_t* bottom) {
        // Vertically the three colours need no separate handling: a row is blended as 3 * dstW
        // adjacent samples under one weight.
        pf::BlendRows(top, bottom, 3 * dstW, wy, pf::RowOf(dst, dstPitch, j), 1);
      });
  return pf::kOk;
}

// The images come before the scratch here, while the other resizers take the scratch first.
int32_t mcvResizeNV21toYUYVBilinear(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint16_t* work,
                                    uint32_t workBytes) {
  if (!work || !src || !dst) return pf::kNull;
  const ResizeGrid grid{src->i32Width, src->i32Height, dst->i32Width, dst->i32Height};
  const bool planes = src->ppu8Plane[0] && src->ppu8Plane[1] && dst->ppu8Plane[0];
  const int32_t checked = pf::Check(planes, grid, workBytes, pf::WithPairTable(grid.dst_width));
  if (checked != pf::kOk) return checked;
  // A source with an odd width or height is refused, and this is tested before the no-rows exit,
  // so it holds for an empty destination too.
  if (grid.src_width % 2 != 0 || grid.src_height % 2 != 0) return pf::kRefused;
  if (grid.dst_height <= 0) return pf::kOk;
  uint8_t* out_plane = dst->ppu8Plane[0];
  const int32_t out_pitch = dst->pi32Pitch[0];
  // Luma straight into the even bytes of each macropixel row.
  pf::ResizeFromNv21(
      work, *src, grid, 2, [&](int32_t j) { return pf::RowOf(out_plane, out_pitch, j); },
      [&](int32_t j, const uint8_t* in, const uint16_t* pairs) {
        // This is the row that luma has just been written to with a step of 2. Only bytes 4n + 1
        // and 4n + 3 may be stored here, or luma would be lost.
        uint8_t* out = pf::RowOf(out_plane, out_pitch, j);
        for (int32_t n = 0; n < grid.dst_width / 2; ++n) {
          const ptrdiff_t at = pairs[n] & ~1;
          out[4 * n + 1] = in[at + 1];  // U
          out[4 * n + 3] = in[at];      // V
        }
      });
  return pf::kOk;
}

}  // extern "C"
