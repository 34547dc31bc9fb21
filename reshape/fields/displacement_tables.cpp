// The handle's displacement tables (mode 1): the slim field placed for the face's orientation into a 1025 x 1025
// grid (the even cells from the field, the odd cells by averaging), with its column spans, and the eye field with
// a quarter-turned copy as its vertical component. The work is split into eight bands of rows on the handle's
// task engine.
#include <cstring>

#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/bands.h"
#include "reshape/fields/displacement_fields.h"

namespace portiva::reshape {
namespace {

// The block of the slim table: the grid (two in mode 2) first, then the span arrays at fixed offsets.
constexpr uint32_t kVideoBlockBytes = 4044492;
// Offsets are in bytes. Starts and ends lie 5636 bytes apart, room for the 2050 int16 entries
// (4100 bytes) of a grid with two spans per row.
constexpr uint32_t kVideoStartsAt = 3970562;
constexpr uint32_t kVideoEndsAt = 3976198;
constexpr uint32_t kStillBlockBytes = 8015054;
constexpr uint32_t kStillStartsAt = 7941124;
constexpr uint32_t kStillEndsAt = 7946760;
// Exactly two 257 x 257 int16 components: 2 * 66049 * 2 = 264196 bytes.
constexpr uint32_t kEyeBlockBytes = 264196;
constexpr int32_t kGridCells = kGridSide * kGridSide;

int32_t ResultOf(const KLV_TABLE_BAND& band) { return band.lResult; }

// Cuts `rows` into the eight even bands; the last one ends at `last_end`.
int32_t RunTableBands(KLV_HANDLE* handle, BandTask task, int32_t rows, int32_t last_end, KLV_TABLE_BAND prototype) {
  const int32_t n = getThreadsCntPerFace();
  if (n < 1) return 0;
  KLV_TABLE_BAND records[kMaxBands];
  const int32_t count = n < kMaxBands ? n : kMaxBands;
  // Band heights are rounded down to even and the last band takes the remainder: 513 rows in three
  // bands give 0 to 170, 170 to 340 and 340 to 513. The records live in this stack frame, so no
  // task may use them after RunBands returns.
  const int32_t band = (rows / count) & ~1;
  for (int32_t k = 0; k < count; ++k) {
    records[k] = prototype;
    records[k].lIndex = k;
    records[k].lFirstRow = k * band;
    records[k].lEndRow = k == count - 1 ? last_end : (k + 1) * band;
    records[k].lResult = 0;
  }
  return RunBands(handle->hParallel, task, records, count, ResultOf);
}

// The span arrays lie at even byte offsets of the block.
int16_t* StartsIn(int16_t* block, uint32_t byte_offset) { return block + byte_offset / 2; }

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

// Places each field cell on an even row and column; thread_resize_databuf_video_normal fills the
// rest. The map is one to one, so bands do not write the same cell even where rows become columns:
// for orientation 1, cell (0, 0) goes to row 1024, column 0, and cell (0, 512) to row 0, column 0.
int32_t thread_rotate_databuf_video_normal(void* record) {
  auto* b = static_cast<KLV_TABLE_BAND*>(record);
  const uint8_t* s = b->pu8Source;
  int16_t* g = b->pi16Grid;
  const auto at = [g](int32_t row, int32_t col) -> int16_t& { return g[row * kGridSide + col]; };
  for (int32_t i = b->lFirstRow; i < b->lEndRow; ++i) {
    for (int32_t j = 0; j < kSlimSide; ++j) {
      const int16_t v = CellAt(s, i * kSlimSide + j);
      switch (b->lOrient) {
        case 1:
          at(1024 - 2 * j, 2 * i) = v;
          break;
        case 2:
          at(2 * i, 1024 - 2 * j) = v;
          break;
        case 3:
          at(2 * i, 2 * j) = v;
          break;
        case 4:
          // Orientation 4 is orientation 1 after half a turn, so the displacement changes sign
          // too.
          at(2 * j, 1024 - 2 * i) = static_cast<int16_t>(-v);
          break;
        default:
          break;
      }
    }
  }
  b->lResult = 0;
  return 0;
}

// Fills the odd cells from the even ones. The even cells must be complete beforehand; no band
// changes them here, so a band may read row 2i + 2 while its neighbour works on it.
int32_t thread_resize_databuf_video_normal(void* record) {
  auto* b = static_cast<KLV_TABLE_BAND*>(record);
  int16_t* g = b->pi16Grid;
  const auto at = [g](int32_t row, int32_t col) -> int16_t& { return g[row * kGridSide + col]; };
  const auto even = [&](int32_t i, int32_t j) -> int32_t { return at(2 * i, 2 * j); };
  // Each band writes only its own rows: the even rows 2i (odd cells) and the odd rows 2i + 1 of its i; the last
  // band also the odd cells of row 1024.
  const bool last = b->lEndRow >= 512;
  for (int32_t i = b->lFirstRow; i < b->lEndRow; ++i) {
    for (int32_t j = 0; j < 512; ++j) {
      at(2 * i, 2 * j + 1) = static_cast<int16_t>((even(i, j) + even(i, j + 1)) >> 1);
      if (last && i == 511) at(2 * i + 2, 2 * j + 1) = static_cast<int16_t>((even(i + 1, j) + even(i + 1, j + 1)) >> 1);
      // The centre cell averages the two rounded side averages. Corners 10, 13 above 20, 21 give
      // 11 on the top edge, 15 on the left, 17 for the right and 16 in the centre.
      const int32_t left = (even(i, j) + even(i + 1, j)) >> 1;
      const int32_t right = (even(i, j + 1) + even(i + 1, j + 1)) >> 1;
      at(2 * i + 1, 2 * j) = static_cast<int16_t>(left);
      at(2 * i + 1, 2 * j + 1) = static_cast<int16_t>((left + right) >> 1);
    }
    at(2 * i + 1, 1024) = static_cast<int16_t>((even(i, 512) + even(i + 1, 512)) >> 1);
  }
  b->lResult = 0;
  return 0;
}

// Writes both components of the analytic field, the second grid directly behind the first, so it
// needs the larger still-mode block. Cells on or outside radius 512 are written as zero, because
// the block comes uninitialised.
int32_t thread_create_databuf_image_normal(void* record) {
  auto* b = static_cast<KLV_TABLE_BAND*>(record);
  int16_t* p1 = b->pi16Grid;
  int16_t* p2 = b->pi16Grid + kGridCells;
  const auto put = [&](int32_t row, int32_t col, int32_t h, int32_t v) {
    p1[row * kGridSide + col] = static_cast<int16_t>(h);
    p2[row * kGridSide + col] = static_cast<int16_t>(v);
  };
  for (int32_t i = b->lFirstRow; i < b->lEndRow; ++i) {
    const int32_t y = i - 512;
    for (int32_t k = 0; k < kGridSide; ++k) {
      const int32_t x = k - 512;
      const int32_t a = (y >> 1) + 307;
      // This equals (a * x) >> 9. At y = 0 and x = 256, a is 307 and q is 153; 196608 >> 9 is 384,
      // so h = (153 * 384) >> 3 = 7344, and v is 0.
      const int32_t q = (((-307 - (y >> 1)) * 512) + k * a) >> 9;
      const int32_t r2 = x * x + y * y;
      int32_t h = 0, v = 0;
      if (r2 < 512 * 512) {
        h = static_cast<int16_t>((q * ((512 * 512 - r2) >> 9)) >> 3);
        v = static_cast<int16_t>(((512 * 512 - r2) * y) >> 21);
      }
      // Position and vector turn together: a quarter turn swaps the components and negates one, a
      // half turn negates both.
      switch (b->lOrient) {
        case 1:
          put(i, k, h, v);
          break;
        case 2:
          put(1024 - k, i, v, -h);
          break;
        case 3:
          put(k, 1024 - i, -v, h);
          break;
        case 4:
          put(1024 - i, 1024 - k, -h, -v);
          break;
        default:
          break;
      }
    }
  }
  b->lResult = 0;
  return 0;
}

// Enlarges a table eight times each way by bilinear interpolation inside its spans; w columns
// become 8 * w - 7, such as 129 to 1025. Mode 1 has two spans per row. Destination cells outside
// the spans, and the last row and column, are not written.
int32_t thread_scale_offline_data(void* record) {
  auto* t = static_cast<KLV_SCALE_TASK*>(record);
  const int32_t w = t->lWidth;
  const int32_t dst_w = 8 * w - 7;
  const int32_t spans = t->lMode == 1 ? 2 : 1;
  for (int32_t i = t->lFirstRow; i < t->lEndRow && i + 1 < t->lHeight; ++i) {
    for (int32_t s = 0; s < spans; ++s) {
      const int32_t index = spans * i + s;
      const int32_t from = t->pi16Start[index];
      // Column j + 1 is read too, so the span stops before the last column.
      const int32_t to = t->pi16End[index] < w - 1 ? t->pi16End[index] : w - 1;
      for (int32_t j = from; j < to; ++j) {
        const int32_t a = t->pi16Source[i * w + j], b = t->pi16Source[i * w + j + 1];
        const int32_t c = t->pi16Source[(i + 1) * w + j], d = t->pi16Source[(i + 1) * w + j + 1];
        for (int32_t v = 0; v < 8; ++v) {
          for (int32_t u = 0; u < 8; ++u) {
            // The four weights sum to 64, which the shift divides out.
            const int32_t value = ((8 - u) * (8 - v) * a + u * (8 - v) * b + (8 - u) * v * c + u * v * d) >> 6;
            t->pi16Dest[(8 * i + v) * dst_w + 8 * j + u] = static_cast<int16_t>(value);
          }
        }
      }
    }
  }
  t->lResult = 0;
  return 0;
}

int32_t klvRotateDistortData(KLV_HANDLE* handle, int32_t orient) {
  if (handle == nullptr || handle->stSlimTable.pi16Table == nullptr) return 2;
  KLV_TABLE_BAND prototype{};
  prototype.lOrient = orient;
  prototype.pu8Source = SlimFieldBytes();
  prototype.pi16Grid = handle->stSlimTable.pi16Table;
  prototype.lCols = prototype.lRows = kSlimSide;
  return RunTableBands(handle, thread_rotate_databuf_video_normal, kSlimSide, kSlimSide, prototype);
}

int32_t klvFillDistortDataOdd(KLV_HANDLE* handle) {
  if (handle == nullptr || handle->stSlimTable.pi16Table == nullptr) return 2;
  KLV_TABLE_BAND prototype{};
  prototype.pi16Grid = handle->stSlimTable.pi16Table;
  prototype.lCols = prototype.lRows = kSlimSide;
  // Row pairs (2i, 2i + 1) end at i = 511; row 1024 belongs to the last band.
  return RunTableBands(handle, thread_resize_databuf_video_normal, kSlimSide, 512, prototype);
}

int32_t klvCreateDistortDataImage(KLV_HANDLE* handle, int32_t orient) {
  if (handle == nullptr || handle->stSlimTable.pi16Table == nullptr) return 2;
  KLV_TABLE_BAND prototype{};
  prototype.lOrient = orient;
  prototype.pi16Grid = handle->stSlimTable.pi16Table;
  prototype.lCols = prototype.lRows = kGridSide;
  return RunTableBands(handle, thread_create_databuf_image_normal, kGridSide, kGridSide, prototype);
}

// Builds the slim table for one orientation, or keeps it when it already has that orientation. The
// block is allocated once, sized by the mode at that moment, and refilled for later orientations.
// Returns 2 without a handle and 4 when memory runs out.
int32_t KLV_CreateDistortDataBuf(KLV_HANDLE* handle, int32_t orient) {
  if (handle == nullptr) return 2;
  KLV_DISTORT_TABLE& t = handle->stSlimTable;
  const bool still = handle->lMode == KLV_MODE_STILL;
  if (t.pi16Table != nullptr) {
    if (orient == t.lTableOrient) return 0;
  } else {
    auto block =
        Pooled<int16_t[]>::MakeForOverwrite(handle->hMemMgr, (still ? kStillBlockBytes : kVideoBlockBytes) / 2);
    if (!block) return 4;
    // The handle now holds the block; the span pointers point into it and are not blocks of their
    // own.
    t.pi16Table = block.release();
    t.pi16Start = StartsIn(t.pi16Table, still ? kStillStartsAt : kVideoStartsAt);
    t.pi16End = StartsIn(t.pi16Table, still ? kStillEndsAt : kVideoEndsAt);
  }
  if (orient < 1 || orient > 4) return 0;
  if (still) {
    const int32_t made = klvCreateDistortDataImage(handle, orient);
    if (made != 0) return made;
    // A disc looks the same after a quarter turn, so the same spans serve all four orientations.
    for (int32_t k = 0; k < kGridSide; ++k) t.pi16Start[k] = ImageSpanStart(k), t.pi16End[k] = ImageSpanEnd(k);
  } else {
    const int32_t rotated = klvRotateDistortData(handle, orient);
    if (rotated != 0) return rotated;
    const FieldSpans& f = TheSpans();
    switch (orient) {
      case 3:
        std::memcpy(t.pi16Start, f.p_start, sizeof(f.p_start));
        std::memcpy(t.pi16End, f.p_end, sizeof(f.p_end));
        break;
      case 1:
        std::memcpy(t.pi16Start, f.l_start, sizeof(f.l_start));
        std::memcpy(t.pi16End, f.l_end, sizeof(f.l_end));
        break;
      case 2:
        for (int32_t k = 0; k < kGridSide; ++k) {
          t.pi16Start[k] = static_cast<int16_t>(1024 - f.p_end[1024 - k]);
          t.pi16End[k] = static_cast<int16_t>(1024 - f.p_start[1024 - k]);
        }
        break;
      default:
        // Half a turn of the orientation-1 spans reverses the rows and swaps the two spans of a
        // row: entry 0 comes from entry 2049, the second span of row 1024, and starts and ends
        // trade places.
        for (int32_t k = 0; k < 2 * kGridSide; ++k) {
          t.pi16Start[k] = static_cast<int16_t>(1024 - f.l_end[2049 - k]);
          t.pi16End[k] = static_cast<int16_t>(1024 - f.l_start[2049 - k]);
        }
        break;
    }
  }
  t.lCols = t.lRows = kGridSide;
  t.lTableOrient = orient;
  return still ? 0 : klvFillDistortDataOdd(handle);
}

// Both eye descriptors share one block, with the vertical component 257 * 257 cells after
// pi16Table, so the block may be freed only once. The span pointers lead to static storage that
// must be neither written nor freed.
int32_t KLV_CreateDistortDataEyeBuf_Normal(KLV_HANDLE* handle) {
  if (handle == nullptr) return 2;
  if (handle->stEyeTable[0].pi16Table != nullptr) return 0;
  auto block = Pooled<int16_t[]>::MakeForOverwrite(handle->hMemMgr, kEyeBlockBytes / 2);
  if (!block) return 4;
  const FieldSpans& f = TheSpans();
  int16_t* horizontal = block.get();
  int16_t* vertical = horizontal + kEyeSide * kEyeSide;
  for (int32_t i = 0; i < kEyeSide; ++i) {
    for (int32_t k = 0; k < kEyeSide; ++k) {
      const int16_t cell = EyeCell(i, k);
      horizontal[i * kEyeSide + k] = cell;
      vertical[k * kEyeSide + (256 - i)] = cell;
    }
  }
  for (KLV_EYE_TABLE& t : handle->stEyeTable) {
    t.pi16Table = horizontal;
    t.pi16Start = const_cast<int16_t*>(f.eye_start);
    t.pi16End = const_cast<int16_t*>(f.eye_end);
    t.lCols = t.lRows = kEyeSide;
  }
  block.release();
  return 0;
}

int32_t KLV_CreateDistortDataEyeBuf(KLV_HANDLE* handle) { return KLV_CreateDistortDataEyeBuf_Normal(handle); }
