// Slimmer face on the two-plane layouts (NV12, NV21, LPI422H), the only slim road that spreads its rows over the
// handle's task engine. Video frames (mode 1, NV12 and NV21) read the displacement from the slim table and warp
// in place; everything else evaluates the analytic profile, reading a copy of the region and writing the image.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/bands.h"
#include "reshape/geometry/q15.h"
#include "reshape/interface/offscreen_view.h"
#include "reshape/sampling.h"
#include "reshape/slim/slim_rows.h"

namespace portiva::reshape {
namespace {

using slim::Axes;
using slim::Chroma;
using slim::ProcessRow;
using slim::Profile;
using slim::Sampling;

bool UsesColumnBands(const KLV_SLIM_BAND& b) {
  return b.pTable != nullptr && b.lMode == KLV_MODE_VIDEO && (b.lOrient == 2 || b.lOrient == 3);
}

int32_t StatusOf(const KLV_SLIM_BAND& b) { return b.lStatus; }

uint8_t* RowOf(uint8_t* plane, int32_t pitch, int32_t row) { return plane + static_cast<ptrdiff_t>(pitch) * row; }

void CopyPair(const uint8_t* from, uint8_t* to) {
  to[0] = from[0];
  to[1] = from[1];
}

// The luma and chroma planes a band reads and writes.
struct BandPlanes {
  LumaView read;
  LumaView write;
  uint8_t* read_uv;
  uint8_t* write_uv;
  int32_t read_uv_pitch;
  int32_t write_uv_pitch;
};
BandPlanes PlanesOf(const KLV_SLIM_BAND& b) {
  BandPlanes p{};
  p.read = LumaView{b.pReadY, b.lReadPitchY, b.lWidth, b.lHeight, LumaOrder::kPlanar};
  const bool in_place = b.pWriteY == nullptr;
  p.write = LumaView{in_place ? b.pReadY : b.pWriteY, in_place ? b.lReadPitchY : b.lWritePitchY, b.lWidth, b.lHeight,
                     LumaOrder::kPlanar};
  p.read_uv = b.pReadUV, p.read_uv_pitch = b.lReadPitchUV;
  p.write_uv = in_place ? b.pReadUV : b.pWriteUV;
  p.write_uv_pitch = in_place ? b.lReadPitchUV : b.lWritePitchUV;
  return p;
}

KLV_SLIM_ROW AnalyticRow(const KLV_SLIM_BAND& b) {
  KLV_SLIM_ROW row{};
  row.pSrcY = b.pReadY, row.lSrcPitchY = b.lReadPitchY, row.pSrcUV = b.pReadUV, row.lSrcPitchUV = b.lReadPitchUV;
  row.pDstY = b.pWriteY, row.lDstPitchY = b.lWritePitchY, row.pDstUV = b.pWriteUV, row.lDstPitchUV = b.lWritePitchUV;
  row.lWidth = b.lWidth, row.lHeight = b.lHeight, row.u32Format = b.u32Format, row.lOrient = b.lOrient;
  row.lStepX = b.lStepX, row.lStepY = b.lStepY, row.lInvStepX = b.lInvStepX, row.lInvStepY = b.lInvStepY;
  row.lStrengthA = b.lStrengthX;
  row.lStrengthB = b.lStrengthY;
  row.lVariant = b.lMode == KLV_MODE_VIDEO && IsNv(b.u32Format) ? 1 : 2;
  return row;
}

// Displacement in Q15 pixels, its whole part and 8-bit fraction, from a table value and the amplitude.
struct TableShift {
  int32_t whole;
  int32_t fraction;
};
TableShift ShiftOf(int32_t value, int32_t amplitude) {
  const int32_t d = value * amplitude;
  return {d >> 15, (d >> 7) & 255};
}

// The two-grid table road (modes other than 1): both components from two grids, along the face's main axis.
void TwoGridRoad(const KLV_SLIM_BAND& b, int32_t first_row, int32_t end_row) {
  const int32_t w = b.lWidth, h = b.lHeight, tw = b.lTableCols, th = b.lTableRows;
  if (b.lOrient < 1 || b.lOrient > 4) return;
  const BandPlanes p = PlanesOf(b);
  const int16_t* hgrid = b.pTable;
  const int16_t* vgrid = b.pTable + static_cast<ptrdiff_t>(tw) * th;
  const auto sx = static_cast<int16_t>(Mul15(w >> 1, b.lStrengthX));
  const auto sy = static_cast<int16_t>(Mul15(h >> 1, b.lStrengthY));
  const int32_t tcs = ((tw - 1) << 15) / w, cs = ((w - 1) << 15) / tw, trs = ((th - 1) << 15) / h;
  const int32_t start_row = first_row > 2 ? first_row : 2;
  int32_t pos = ((start_row << 15) / h) * (th - 1);
  for (int32_t r = start_row; r < end_row; ++r, pos += trs) {
    const int32_t tr = Clamp(pos >> 15, 0, th - 1);
    // Columns from the start up to (end x cs) >> 15, without it, as on the other table roads.
    const int32_t from = Clamp((b.pStarts[tr] * cs) >> 15, 2, w);
    const int32_t end = Clamp((b.pEnds[tr] * cs) >> 15, 0, w);
    for (int32_t j = from; j < end; ++j) {
      const int32_t tc = Clamp((j * tcs) >> 15, 0, tw - 1);
      const TableShift dx = ShiftOf(hgrid[tr * tw + tc], sx);
      const TableShift dy = ShiftOf(vgrid[tr * tw + tc], sy);
      int32_t value;
      if (b.lOrient == 1 || b.lOrient == 4) {
        const int32_t row = r + dy.whole;
        value = Lerp8(p.read.Read(j + dx.whole, row), p.read.Read(j + dx.whole + 1, row), dx.fraction);
      } else {
        const int32_t col = j + dx.whole;
        value = Lerp8(p.read.Read(col, r + dy.whole), p.read.Read(col, r + dy.whole + 1), dy.fraction);
      }
      p.write.At(j, r) = static_cast<uint8_t>(value);
      if ((r & 1) != 0 && (j & 1) != 0) {
        const int32_t chroma_row = Clamp((r >> 1) + (dy.whole >> 1), 0, (h >> 1) - 1);
        const int32_t byte = Clamp((j + dx.whole) & ~1, 0, (w - 2) & ~1);
        CopyPair(RowOf(p.read_uv, p.read_uv_pitch, chroma_row) + byte,
                 RowOf(p.write_uv, p.write_uv_pitch, r >> 1) + (j & ~1));
      }
    }
  }
}

// One row of the video table warp: the luma row read (clamped as LumaView::Read clamps it) and written, the table
// row, and on odd rows the chroma pair rows read and written, taken once per row.
struct TableRow {
  const uint8_t* in;
  uint8_t* out;
  const int16_t* cells;
  const uint8_t* in_uv;
  uint8_t* out_uv;
  int32_t w, tw, tcs, last_pair;
  int16_t amplitude;
};

// The columns first, first + step, ... up to and without `end`. A column whose two samples lie inside the row reads
// them as they are; the clamps that keep every read inside the row are needed only near its ends. A column of the
// row (0 to w - 1) has its table cell inside the table row, (w - 1) x tcs / 2^15 < tw - 1, so only columns before
// the row (kClampCell) clamp the cell.
template <bool kChromaRow, bool kClampCell>
void WarpColumns(const TableRow& t, int32_t first, int32_t end, int32_t step) {
  // Locals, since a byte written through `out` could otherwise be the record itself and every field would be read
  // again after each write.
  const uint8_t* const in = t.in;
  uint8_t* const out = t.out;
  const int16_t* const cells = t.cells;
  const uint8_t* const in_uv = t.in_uv;
  uint8_t* const out_uv = t.out_uv;
  const int32_t w = t.w, last_column = t.tw - 1, tcs = t.tcs, last_pair = t.last_pair;
  const int16_t amplitude = t.amplitude;
  for (int32_t j = first; j != end; j += step) {
    const int32_t cell = kClampCell ? Clamp((j * tcs) >> 15, 0, last_column) : (j * tcs) >> 15;
    const TableShift d = ShiftOf(cells[cell], amplitude);
    const int32_t s = j + d.whole;
    const bool inside = static_cast<uint32_t>(s) < static_cast<uint32_t>(w - 1);
    const int32_t p0 = in[inside ? s : Clamp(s, 0, w - 1)];
    const int32_t p1 = in[inside ? s + 1 : Clamp(s + 1, 0, w - 1)];
    out[j] = static_cast<uint8_t>(Lerp8(p0, p1, d.fraction));
    if constexpr (kChromaRow) {
      if ((j & 1) != 0) CopyPair(in_uv + Clamp(s & ~1, 0, last_pair), out_uv + (j & ~1));
    }
  }
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

void klvDistortSlimfaceTable_YUV_LP_0(const KLV_SLIM_BAND* b, int32_t firstRow, int32_t endRow) {
  const int32_t w = b->lWidth, h = b->lHeight, tw = b->lTableCols, th = b->lTableRows;
  const BandPlanes p = PlanesOf(*b);
  const int32_t tcs = ((tw - 1) << 15) / w, cs = ((w - 1) << 15) / tw, trs = ((th - 1) << 15) / h;
  TableRow t{};
  t.w = w, t.tw = tw, t.tcs = tcs, t.last_pair = (w - 2) & ~1;
  t.amplitude = static_cast<int16_t>(Mul15(w >> 1, b->lStrengthX));
  int32_t pos = ((firstRow << 15) / h) * (th - 1);
  for (int32_t r = firstRow; r < endRow; ++r, pos += trs) {
    const int32_t tr = Clamp(pos >> 15, 0, th - 1);
    t.in = p.read.Row(Clamp(r, 0, h - 1));
    t.out = p.write.Row(r);
    t.cells = b->pTable + static_cast<ptrdiff_t>(tr) * tw;
    const bool chroma_row = (r & 1) != 0;
    if (chroma_row) {
      t.in_uv = RowOf(p.read_uv, p.read_uv_pitch, r >> 1);
      t.out_uv = RowOf(p.write_uv, p.write_uv_pitch, r >> 1);
    }
    const auto warp = chroma_row ? WarpColumns<true, false> : WarpColumns<false, false>;
    const auto warp_before_row = chroma_row ? WarpColumns<true, true> : WarpColumns<false, true>;
    // Both cheeks run from their inner edge outwards, so the source of every column is still unwarped. The left run's
    // columns lie between (a x cs) >> 15, which is not negative, and w - 1.
    const int32_t a = b->pStarts[2 * tr] > 2 ? b->pStarts[2 * tr] : 2;
    const int32_t left_first = Clamp(((b->pEnds[2 * tr] * cs) >> 15) - 1, -1, w - 1), left_last = (a * cs) >> 15;
    if (left_first >= left_last) warp(t, left_first, left_last - 1, -1);
    const int32_t right_first = (b->pStarts[2 * tr + 1] * cs) >> 15;
    const int32_t right_end = Clamp((b->pEnds[2 * tr + 1] * cs) >> 15, 0, w);
    if (right_first < right_end) {
      // Columns before the row, from a start before it, come first, as they would in one run.
      const int32_t in_row = Clamp(right_first, 0, right_end);
      if (right_first < in_row) warp_before_row(t, right_first, in_row, 1);
      if (in_row < right_end) warp(t, in_row, right_end, 1);
    }
  }
}

void klvDistortSlimfaceTable_YUV_LP_90_Half(const KLV_SLIM_BAND* b, int32_t firstRow, int32_t endRow, int32_t firstCol,
                                            int32_t endCol) {
  const int32_t w = b->lWidth, h = b->lHeight, tw = b->lTableCols, th = b->lTableRows;
  const int32_t half = h >> 1;
  if (firstRow < half && endRow > half) return;
  const BandPlanes p = PlanesOf(*b);
  const auto S = static_cast<int16_t>(Mul15(h >> 1, b->lStrengthY));
  const int32_t tcs = ((tw - 1) << 15) / w, cs = ((w - 1) << 15) / tw, trs = ((th - 1) << 15) / h;
  const bool lower = firstRow >= half;
  // Rows run away from the centre row, so every source row (further out) is still unwarped.
  int32_t r = lower ? firstRow : endRow - 1;
  int32_t pos = ((r << 15) / h) * (th - 1);
  for (; lower ? r < endRow : r >= firstRow; r += lower ? 1 : -1, pos += lower ? trs : -trs) {
    const int32_t tr = Clamp(pos >> 15, 0, th - 1);
    const int32_t from = Clamp((b->pStarts[tr] * cs) >> 15, firstCol, w);
    const int32_t to = Clamp((b->pEnds[tr] * cs) >> 15, 0, endCol);
    for (int32_t j = from; j < to; ++j) {
      const int32_t tc = Clamp((j * tcs) >> 15, 0, tw - 1);
      const TableShift d = ShiftOf(b->pTable[tr * tw + tc], S);
      const int32_t s = r + d.whole;
      p.write.At(j, r) = static_cast<uint8_t>(Lerp8(p.read.Read(j, s), p.read.Read(j, s + 1), d.fraction));
      if ((r & 1) != 0 && (j & 1) != 0) {
        const int32_t chroma_row = Clamp((r >> 1) + (d.whole >> 1), 0, (h >> 1) - 1);
        CopyPair(RowOf(p.read_uv, p.read_uv_pitch, chroma_row) + (j - 1),
                 RowOf(p.write_uv, p.write_uv_pitch, r >> 1) + (j - 1));
      }
    }
  }
}

void klvDistortSlimfaceTable_YUV_LP_90(const KLV_SLIM_BAND* b, int32_t firstRow, int32_t endRow, int32_t firstCol,
                                       int32_t endCol) {
  const int32_t half = b->lHeight >> 1;
  if (firstRow < half && half < endRow) {
    klvDistortSlimfaceTable_YUV_LP_90_Half(b, firstRow, half, firstCol, endCol);
    klvDistortSlimfaceTable_YUV_LP_90_Half(b, half, endRow, firstCol, endCol);
  } else {
    klvDistortSlimfaceTable_YUV_LP_90_Half(b, firstRow, endRow, firstCol, endCol);
  }
}

// Two-plane analytic row kernels: one axis, luma linear (or nearest on video), chroma pairs copied.
void klvProcessOneRow_YUV_LP_Slimface_0(const KLV_SLIM_ROW* r) {
  if (r->u32Format == QSVL_FMT_LPI422H) {
    ProcessRow<Profile::kPlain, Axes::kHorizontal, Sampling::kLinear, Chroma::kPairs422>(*r);
  } else if (r->lVariant == 1) {
    ProcessRow<Profile::kPlain, Axes::kHorizontal, Sampling::kNearest, Chroma::kPairs420>(*r);
  } else {
    ProcessRow<Profile::kPlain, Axes::kHorizontal, Sampling::kLinear, Chroma::kPairs420>(*r);
  }
}
void klvProcessOneRow_YUV_LP_Slimface_90_Reduced(const KLV_SLIM_ROW* r) {
  if (r->u32Format == QSVL_FMT_LPI422H) {
    ProcessRow<Profile::kPlain, Axes::kVertical, Sampling::kLinear, Chroma::kPairs422>(*r);
  } else {
    ProcessRow<Profile::kPlain, Axes::kVertical, Sampling::kLinear, Chroma::kPairs420>(*r);
  }
}
void klvProcessOneRow_YUV_LP_Slimface_270_Reduced(const KLV_SLIM_ROW* r) {
  klvProcessOneRow_YUV_LP_Slimface_90_Reduced(r);
}
void klvProcessOneRow_YUV_LP_Slimface_90_Reduced_Video(const KLV_SLIM_ROW* r) {
  ProcessRow<Profile::kPlain, Axes::kVertical, Sampling::kNearest, Chroma::kPairs420>(*r);
}
void klvProcessOneRow_YUV_LP_Slimface_270_Reduced_Video(const KLV_SLIM_ROW* r) {
  klvProcessOneRow_YUV_LP_Slimface_90_Reduced_Video(r);
}
void klvProcessOneRow_YUV_LP_Slimface_90(const KLV_SLIM_ROW* r) {
  if (r->u32Format == QSVL_FMT_LPI422H) {
    ProcessRow<Profile::kPlain, Axes::kBoth, Sampling::kBilinear, Chroma::kPairs422>(*r);
  } else {
    ProcessRow<Profile::kPlain, Axes::kBoth, Sampling::kBilinear, Chroma::kPairs420>(*r);
  }
}
void klvProcessOneRow_YUV_LP_Slimface_270(const KLV_SLIM_ROW* r) { klvProcessOneRow_YUV_LP_Slimface_90(r); }

void klvProcessOneRow_YUV_LP_Slimface(const KLV_SLIM_ROW* r) {
  const bool video = r->lVariant == 1;
  switch (r->lOrient) {
    case 1:
    case 4:
      klvProcessOneRow_YUV_LP_Slimface_0(r);
      break;
    case 2:
      video ? klvProcessOneRow_YUV_LP_Slimface_90_Reduced_Video(r) : klvProcessOneRow_YUV_LP_Slimface_90_Reduced(r);
      break;
    case 3:
      video ? klvProcessOneRow_YUV_LP_Slimface_270_Reduced_Video(r) : klvProcessOneRow_YUV_LP_Slimface_270_Reduced(r);
      break;
    default:
      break;
  }
}

void klvDistortSlimface_YUV_LP_Band(const KLV_SLIM_BAND* b, int32_t firstRow, int32_t endRow, int32_t firstY,
                                    int32_t firstCol, int32_t endCol, int32_t firstX) {
  if (b->pTable != nullptr && IsNv(b->u32Format)) {
    if (b->lMode != KLV_MODE_VIDEO) {
      TwoGridRoad(*b, firstRow, endRow);
    } else if (b->lOrient == 1 || b->lOrient == 4) {
      klvDistortSlimfaceTable_YUV_LP_0(b, firstRow, endRow);
    } else if (b->lOrient == 2 || b->lOrient == 3) {
      klvDistortSlimfaceTable_YUV_LP_90(b, firstRow, endRow, firstCol, endCol);
    }
    return;
  }
  KLV_SLIM_ROW row = AnalyticRow(*b);
  row.lFirstCol = firstCol, row.lEndCol = endCol, row.lFirstX = firstX;
  for (int32_t r = firstRow; r < endRow; ++r) {
    row.lRow = r;
    row.lY = firstY + (r - firstRow) * b->lStepY;
    klvProcessOneRow_YUV_LP_Slimface(&row);
  }
}

int32_t thread_slim_face(void* record) {
  auto* b = static_cast<KLV_SLIM_BAND*>(record);
  const int32_t i = b->lIndex, n = b->lCount, band = b->lBand;
  const int32_t h = b->lHeight, w = b->lWidth;
  if (UsesColumnBands(*b)) {
    const int32_t first = b->lColOffset + i * band;
    const int32_t end = i == n - 1 ? w - 1 : b->lColOffset + (i + 1) * band;
    klvDistortSlimface_YUV_LP_Band(b, b->lRowOffset, h - 1, b->lFirstY, first, end, b->lFirstX + b->lStepX * i * band);
  } else {
    // Bands sized from the width can run past the last row: each ends at h - 1.
    const int32_t first = Clamp(b->lRowOffset + i * band, 0, h - 1);
    const int32_t end = i == n - 1 ? h - 1 : Clamp(b->lRowOffset + (i + 1) * band, 0, h - 1);
    klvDistortSlimface_YUV_LP_Band(b, first, end, b->lFirstY + b->lStepY * (first - b->lRowOffset), b->lColOffset,
                                   w - 1, b->lFirstX);
  }
  b->lStatus = 0;
  return 0;
}

int32_t klvDistortSlimface_YUV_LP(hMemMgr pool, KLV_MODEL* model, int32_t* rect, uint8_t* srcY, int32_t pitchY,
                                  uint8_t* srcUV, int32_t pitchUV, int32_t w, int32_t h, uint32_t format, uint8_t* dstY,
                                  int32_t dstPitchY, uint8_t* dstUV, int32_t dstPitchUV, int32_t orient, int32_t mode,
                                  KLV_PROGRESS progress, void* param, int32_t range, int16_t* table, int16_t* starts,
                                  int16_t* ends, int32_t tableCols, int32_t tableRows, mcvParallelEngine engine,
                                  uint8_t* scratch, int32_t scratchSize) {
  (void)rect, (void)progress, (void)param, (void)range, (void)scratch, (void)scratchSize;
  if (model == nullptr || srcY == nullptr || srcUV == nullptr || w < 2 || h < 2) return 0;
  KLV_SLIM_BAND proto{};
  proto.lWidth = w, proto.lHeight = h, proto.u32Format = format, proto.lMode = mode, proto.lOrient = orient;
  proto.lStepX = model->lStepX, proto.lStepY = model->lStepY;
  proto.lInvStepX = model->lInvStepX, proto.lInvStepY = model->lInvStepY;
  proto.lStrengthX = model->lStrengthX, proto.lStrengthY = model->lStrengthY;
  proto.lFirstX = model->lStepX, proto.lFirstY = model->lStepY;
  const bool table_road = table != nullptr && IsNv(format);
  if (table_road) {
    proto.pTable = table, proto.pStarts = starts, proto.pEnds = ends;
    proto.lTableCols = tableCols, proto.lTableRows = tableRows;
  }
  proto.pReadY = srcY, proto.lReadPitchY = pitchY, proto.pReadUV = srcUV, proto.lReadPitchUV = pitchUV;
  if (mode != KLV_MODE_VIDEO && mode != KLV_MODE_STILL) {
    proto.pTable = nullptr;
    proto.pWriteY = dstY, proto.lWritePitchY = dstPitchY, proto.pWriteUV = dstUV, proto.lWritePitchUV = dstPitchUV;
    klvDistortSlimface_YUV_LP_Band(&proto, h >> 1, h - 1, model->lStepY, w >> 1, w - 1, model->lStepX);
    return 0;
  }
  Pooled<uint8_t[]> copy;
  if (dstY != nullptr) {
    proto.pWriteY = dstY, proto.lWritePitchY = dstPitchY, proto.pWriteUV = dstUV, proto.lWritePitchUV = dstPitchUV;
  } else if (!(table_road && mode == KLV_MODE_VIDEO)) {
    // The analytic kernels read rows of other bands: they read a copy and write the image.
    if (orient < 1 || orient > 4) return 0;
    const int32_t stride = (w + 3) & ~3;
    const int32_t chroma_rows = format == QSVL_FMT_LPI422H ? h : h / 2;
    copy = Pooled<uint8_t[]>::MakeForOverwrite(pool, static_cast<size_t>(stride) * (h + chroma_rows));
    if (!copy) return 4;
    uint8_t* copy_uv = copy.get() + static_cast<ptrdiff_t>(stride) * h;
    klvMemCopy2D(copy.get(), stride, srcY, pitchY, w, h);
    klvMemCopy2D(copy_uv, stride, srcUV, pitchUV, w, chroma_rows);
    proto.pWriteY = srcY, proto.lWritePitchY = pitchY, proto.pWriteUV = srcUV, proto.lWritePitchUV = pitchUV;
    proto.pReadY = copy.get(), proto.lReadPitchY = stride, proto.pReadUV = copy_uv, proto.lReadPitchUV = stride;
  }
  const int32_t n = getThreadsCntPerFace() < kMaxBands ? getThreadsCntPerFace() : kMaxBands;
  proto.lCount = n;
  if (table_road) {
    const bool columns = mode == KLV_MODE_VIDEO && (orient == 2 || orient == 3);
    proto.lBand = ((columns ? w : h) / n) & ~1;
  } else {
    proto.lRowOffset = h >> 1;
    proto.lColOffset = w >> 1;
    const int32_t span = orient == 1 || orient == 4 ? h - (h >> 1) : (orient == 2 || orient == 3 ? w - (w >> 1) : 0);
    proto.lBand = (span / n) & ~1;
  }
  KLV_SLIM_BAND records[kMaxBands];
  for (int32_t i = 0; i < n; ++i) {
    records[i] = proto;
    records[i].lIndex = i;
  }
  if (!table_road && (orient < 1 || orient > 4)) return 0;
  return RunBands(engine, thread_slim_face, records, n, StatusOf);
}
