// Gradient-orientation histograms around landmarks: patches, spatial and orientation bins, normalisation, and the
// per-point extraction on the normalised face and straight from the frame.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/saturate.h"
#include "landmark/features/gradient_tables.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

// {cell, weight} per pixel offset across a patch; the cell takes the weight and the next one (unit - weight).
struct SpatialTable {
  int32_t size;
  int32_t cells;
  int32_t unit;
  int8_t pairs[64];
};

// As printed; the size-21 table is one pixel off centre.
constexpr SpatialTable kSpatialTables[] = {
    {9, 3, 3, {-1, 1, 0, 3, 0, 2, 0, 1, 1, 3, 1, 2, 1, 1, 2, 3, 2, 2}},
    {12, 3, 8, {-1, 3, -1, 1, 0, 7, 0, 5, 0, 3, 0, 1, 1, 7, 1, 5, 1, 3, 1, 1, 2, 7, 2, 5}},
    {15, 3, 5, {-1, 2, -1, 1, -1, 0, 0, 4, 0, 3, 0, 2, 0, 1, 0, 0, 1, 4, 1, 3, 1, 2, 1, 1, 1, 0, 2, 4, 2, 3}},
    {18, 3, 12, {-1, 5,  -1, 3, -1, 1, 0, 11, 0, 9, 0, 7, 0, 5,  0, 3, 0, 1,
                 1,  11, 1,  9, 1,  7, 1, 5,  1, 3, 1, 1, 2, 11, 2, 9, 2, 7}},
    {21, 3, 7, {-1, 4, -1, 3, -1, 2, -1, 1, 0, 7, 0, 6, 0, 5, 0, 4, 0, 3, 0, 2, 0,
                1,  1, 7,  1, 6,  1, 5,  1, 4, 1, 3, 1, 2, 1, 1, 2, 7, 2, 6, 2, 5}},
    {24, 3, 16, {-1, 7,  -1, 5,  -1, 3,  -1, 1, 0, 15, 0, 13, 0, 11, 0, 9, 0, 7,  0, 5,  0, 3,  0, 1,
                 1,  15, 1,  13, 1,  11, 1,  9, 1, 7,  1, 5,  1, 3,  1, 1, 2, 15, 2, 13, 2, 11, 2, 9}},
    {32, 4, 16, {-1, 7,  -1, 5,  -1, 3,  -1, 1,  0, 15, 0, 13, 0, 11, 0, 9,  0, 7,  0, 5,  0, 3,
                 0,  1,  1,  15, 1,  13, 1,  11, 1, 9,  1, 7,  1, 5,  1, 3,  1, 1,  2, 15, 2, 13,
                 2,  11, 2,  9,  2,  7,  2,  5,  2, 3,  2, 1,  3, 15, 3, 13, 3, 11, 3, 9}},
};

const SpatialTable* SpatialTableOf(int32_t size) {
  for (const auto& table : kSpatialTables) {
    if (table.size == size) return &table;
  }
  return nullptr;
}

// Orientation bins of one degree a: bin k mod 8 takes f / 90 and bin k + 1 the rest, k = floor((a - 22.5) / 45).
struct OrientationBin {
  int16_t k;
  int16_t f;
};

constexpr OrientationBin BinOf(int32_t a) {
  const int32_t twice = 2 * a - 45;  // 2 (a - 22.5)
  const int32_t k = twice >= 0 ? twice / 90 : -((-twice + 89) / 90);
  return {static_cast<int16_t>(k), static_cast<int16_t>(135 + 90 * k - 2 * a)};
}

constexpr int32_t kWrap[10] = {7, 0, 1, 2, 3, 4, 5, 6, 7, 0};

// The spatial tables hold signed cells (-1 lies before the patch) and small weights.
int32_t Entry(const int8_t* table, int32_t i) { return table[i]; }  // NOLINT(bugprone-signed-char-misuse)

static_assert(BinOf(22).k == -1 && BinOf(22).f == 1);
static_assert(BinOf(23).k == 0 && BinOf(23).f == 89);
static_assert(BinOf(359).k == 7 && BinOf(359).f == 47);

// A degree's two bins and the first one's share, as the pixel loop reads them.
struct DegreeBins {
  uint8_t o0;
  uint8_t o1;
  uint16_t f;
};

struct DegreeTable {
  DegreeBins degrees[360];
  constexpr DegreeTable() : degrees() {
    for (int32_t a = 0; a < 360; ++a) {
      const OrientationBin bin = BinOf(a);
      degrees[a] = {static_cast<uint8_t>(kWrap[bin.k + 1]), static_cast<uint8_t>(kWrap[bin.k + 2]),
                    static_cast<uint16_t>(bin.f)};
    }
  }
};

constexpr DegreeTable kDegreeBins;

// Columns a row's pass handles at once; a patch is at most 32 wide, so it is one pass.
constexpr int32_t kColumnRun = 64;

// The two line cells a column feeds and their weights. A cell outside the grid is the spare cell after it, which the
// grid never reads.
struct ColumnCells {
  int32_t first[kColumnRun];
  int32_t second[kColumnRun];
  uint32_t first_weight[kColumnRun];
  uint32_t second_weight[kColumnRun];
};

// One body for both histogram entry points. Sums wrap like the 32-bit lanes they model, so neither the order of the
// terms nor the grouping of the factors changes a bit: a pixel's two bin shares go to the cells of its columns
// within one row's line of cells, weighed by its column weights, and the line goes to the grid's two rows of that
// row, weighed by the row weights. The columns' cells and weights are looked up once per patch, not per pixel, and a
// pixel without magnitude adds its zero shares like any other.
void Histogram(const fot_image& ori, const fot_image& mag, const int8_t* table, int32_t unit, int32_t x0, int32_t y0,
               int32_t w, int32_t h, int32_t dims, int32_t* hist) {
  std::fill(hist, hist + dims, 0);
  const int32_t nb = dims == 128 ? 4 : 3;
  if (dims < nb * nb * 8) return;
  auto* sums = reinterpret_cast<uint32_t*>(hist);
  const auto* o = static_cast<const uint16_t*>(ori.data);
  const auto* m = static_cast<const uint16_t*>(mag.data);
  const int32_t y_end = std::min(y0 + h, ori.height);
  const int32_t x_end = std::min(x0 + w, ori.width);
  const auto u = static_cast<uint32_t>(unit);
  const int32_t line_size = 8 * nb;
  const int32_t spare = line_size;
  const auto inside = [nb](int32_t cell) { return cell >= 0 && cell < nb; };
  ColumnCells columns;
  for (int32_t run_start = std::max(x0, 0); run_start < x_end; run_start += kColumnRun) {
    const int32_t run = std::min(kColumnRun, x_end - run_start);
    for (int32_t j = 0; j < run; ++j) {
      const int32_t x = run_start + j;
      const int32_t c = Entry(table, 2 * (x - x0));
      const auto wc = static_cast<uint32_t>(Entry(table, 2 * (x - x0) + 1));
      columns.first[j] = inside(c) ? c * 8 : spare;
      columns.second[j] = inside(c + 1) ? (c + 1) * 8 : spare;
      columns.first_weight[j] = wc;
      columns.second_weight[j] = u - wc;
    }
    for (int32_t y = std::max(y0, 0); y < y_end; ++y) {
      const int32_t r = Entry(table, 2 * (y - y0));
      const auto wr = static_cast<uint32_t>(Entry(table, 2 * (y - y0) + 1));
      const bool top_row = inside(r), bottom_row = inside(r + 1);
      if (!top_row && !bottom_row) continue;
      const uint16_t* magnitudes = m + static_cast<ptrdiff_t>(y) * mag.width + run_start;
      const uint16_t* angles = o + static_cast<ptrdiff_t>(y) * ori.width + run_start;
      uint32_t line[40] = {};  // four cells of eight bins and the spare cell
      for (int32_t j = 0; j < run; ++j) {
        const uint32_t magnitude = magnitudes[j];
        // The gradients' angles lie below 360; only a caller's own angles can need the remainder.
        const uint32_t angle = angles[j];
        const DegreeBins bin = kDegreeBins.degrees[angle < 360u ? angle : angle % 360u];
        const uint32_t share0 = bin.f * magnitude;
        const uint32_t share1 = (90u - bin.f) * magnitude;
        uint32_t* first = line + columns.first[j];
        uint32_t* second = line + columns.second[j];
        first[bin.o0] += columns.first_weight[j] * share0;
        first[bin.o1] += columns.first_weight[j] * share1;
        second[bin.o0] += columns.second_weight[j] * share0;
        second[bin.o1] += columns.second_weight[j] * share1;
      }
      if (top_row) {
        uint32_t* cells = sums + r * line_size;
        for (int32_t k = 0; k < line_size; ++k) cells[k] += wr * line[k];
      }
      if (bottom_row) {
        uint32_t* cells = sums + (r + 1) * line_size;
        for (int32_t k = 0; k < line_size; ++k) cells[k] += (u - wr) * line[k];
      }
    }
  }
}

}  // namespace

// The descriptor of a patch of the normalised face (shared by compute_sift and the stage loop).
bool PatchDescriptor(float x, float y, int32_t size, int32_t dims, const fot_image& mag, const fot_image& ori,
                     int32_t* d, int32_t flag);

bool PatchDescriptor(float x, float y, int32_t size, int32_t dims, const fot_image& mag, const fot_image& ori,
                     int32_t* d, int32_t flag) {
  std::fill(d, d + dims, 0);
  int32_t rect[4];
  if (get_featrct(x, y, size, rect, mag.width, mag.height, flag) == 0) return false;
  const SpatialTable* table = SpatialTableOf(size);
  if (table == nullptr) return true;
  Histogram(ori, mag, table->pairs, table->unit, rect[0], rect[1], size, size, dims, d);
  norm_sift_NEON(d, dims);
  return true;
}

}  // namespace portiva::landmark

using portiva::core::SaturateCast;

extern "C" {

int32_t get_featrct(float x, float y, int32_t size, int32_t* rect, int32_t w, int32_t h, int32_t flag) {
  if (rect == nullptr) return 0;
  if (!(x >= 0.0f && y >= 0.0f && x <= static_cast<float>(w - 1) && y <= static_cast<float>(h - 1))) return 0;
  const int32_t c = flag == 0 && size % 2 == 1 ? size / 2 : size / 2 - 1;
  rect[0] = SaturateCast<int32_t>(x - static_cast<float>(c));
  rect[1] = SaturateCast<int32_t>(y - static_cast<float>(c));
  rect[2] = size;
  rect[3] = size;
  return 1;
}

int32_t get2d_hist_NEON(const fot_image* ori, const fot_image* mag, const int8_t* table, int32_t unit, int32_t x0,
                        int32_t y0, int32_t w, int32_t h, int32_t dims, int32_t* hist) {
  if (ori == nullptr || mag == nullptr || table == nullptr || hist == nullptr || ori->data == nullptr ||
      mag->data == nullptr) {
    return 1;
  }
  portiva::landmark::Histogram(*ori, *mag, table, unit, x0, y0, w, h, dims, hist);
  return 1;
}

int32_t get2d_hist(const fot_image* ori, const fot_image* mag, const int8_t* table, int32_t unit, int32_t x0,
                   int32_t y0, int32_t w, int32_t h, int32_t dims, int32_t* hist) {
  if (ori == nullptr || mag == nullptr || table == nullptr || hist == nullptr || ori->data == nullptr ||
      mag->data == nullptr) {
    return 0;
  }
  portiva::landmark::Histogram(*ori, *mag, table, unit, x0, y0, w, h, dims, hist);
  return 1;
}

int32_t norm_sift_NEON(int32_t* v, int32_t n) {
  if (v == nullptr || n <= 0) return 1;
  float q = 0.0f;
  for (int32_t i = 0; i < n; ++i) q += static_cast<float>(v[i]) * static_cast<float>(v[i]);
  // A zero vector stays zero (its scale would be infinite, and 0 x infinity differs between processors).
  if (q == 0.0f) return 0;
  const auto s1 = static_cast<float>(1048576.0 / std::sqrt(static_cast<double>(q)));
  for (int32_t i = 0; i < n; ++i) v[i] = std::min(SaturateCast<int32_t>(static_cast<float>(v[i]) * s1), 209715);
  float q2 = 0.0f;
  for (int32_t i = 0; i < n; ++i) q2 += static_cast<float>(v[i]) * static_cast<float>(v[i]);
  if (q2 == 0.0f) return 0;
  const auto s2 = static_cast<float>(1024.0 / std::sqrt(static_cast<double>(q2)));
  for (int32_t i = 0; i < n; ++i) v[i] = SaturateCast<int32_t>(static_cast<float>(v[i]) * s2);
  return 0;
}

void norm_sift(int32_t* v, int32_t n) {
  if (v == nullptr || n <= 0) return;
  uint64_t q = 0;
  for (int32_t i = 0; i < n; ++i) q += static_cast<uint64_t>(static_cast<int64_t>(v[i]) * v[i]);
  if (q == 0) return;
  const auto s = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
  if (s == 0) return;
  for (int32_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(std::min<int64_t>((int64_t{v[i]} << 20) / s, 209715));
  uint64_t q2 = 0;
  for (int32_t i = 0; i < n; ++i) q2 += static_cast<uint64_t>(static_cast<int64_t>(v[i]) * v[i]);
  const auto s2 = static_cast<int64_t>(std::sqrt(static_cast<double>(q2)));
  if (s2 == 0) return;
  for (int32_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>((int64_t{v[i]} * 1024) / s2);
}

int32_t compute_sift(float x, float y, int32_t size, int32_t dims, const fot_image* mag, const fot_image* ori,
                     int32_t* descriptor, int32_t flag) {
  if (mag == nullptr || ori == nullptr || descriptor == nullptr || mag->data == nullptr || ori->data == nullptr ||
      dims <= 0) {
    return 0;
  }
  return portiva::landmark::PatchDescriptor(x, y, size, dims, *mag, *ori, descriptor, flag) ? 1 : 0;
}

int32_t extract_sifts(const float* shape, int32_t n, int32_t size, int32_t dims, const fot_image* mag,
                      const fot_image* ori, int32_t* out, int32_t* work) {
  if (shape == nullptr || mag == nullptr || ori == nullptr || out == nullptr || work == nullptr || n <= 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    compute_sift(shape[2 * i], shape[2 * i + 1], size, dims, mag, ori, work, 0);
    std::memcpy(out + static_cast<ptrdiff_t>(i) * dims, work, sizeof(int32_t) * static_cast<size_t>(dims));
  }
  return 1;
}

int32_t extract_sift_part(const FOT_FRAME* frame, const float* points, int32_t n, int32_t size, fot_image* patch,
                          fot_image* patch_mag, fot_image* patch_ori, int32_t dims, int32_t* out, const float* m,
                          const uint16_t* table) {
  if (frame == nullptr || points == nullptr || patch == nullptr || patch_mag == nullptr || patch_ori == nullptr ||
      out == nullptr || m == nullptr || n <= 0 || size <= 0 || dims <= 0) {
    return 1;
  }
  const portiva::landmark::SpatialTable* spatial = portiva::landmark::SpatialTableOf(9);
  const auto half = static_cast<float>((size >> 1) + 1);
  for (int32_t i = 0; i < n; ++i) {
    int32_t* d = out + static_cast<ptrdiff_t>(i) * dims;
    std::fill(d, d + dims, 0);
    // Only the 9-pixel patch has a histogram; other sizes give zero descriptors.
    if (size != 9) continue;
    const float dx = points[2 * i] - half;
    const float dy = points[2 * i + 1] - half;
    const float shifted[6] = {m[0], m[1], m[2] + m[0] * dx + m[1] * dy, m[3], m[4], m[5] + m[3] * dx + m[4] * dy};
    if (affine_image_raw(patch, frame, shifted) != 0) continue;
    cal_gradient_NEON(patch, patch_mag, patch_ori, table);
    portiva::landmark::Histogram(*patch_ori, *patch_mag, spatial->pairs, spatial->unit, 1, 1, 9, 9, dims, d);
    norm_sift_NEON(d, dims);
  }
  return 0;
}

}  // extern "C"
