// Cutting, shrinking and converting images: every accepted layout is brought to packed YUYV (or Y, U, V bytes)
// before the segmentation sees it. Two steppings recur and belong to each operation's definition: Q8 with a
// half-pixel start ((128 + k step) >> 8, clamped) and 16.16 from the origin ((k step) >> 16).
#include <algorithm>
#include <cstring>

#include "core/row_copy.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/img_layout.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// One plane of a planar or two-plane layout sampled with Q8 steps and a half-pixel start.
struct PlaneSampling {
  int32_t row0, rows;     // first source row and the source's row count (rows are clamped into it)
  int32_t col0, cols;     // first source element and the source's element count
  int32_t element_bytes;  // 1, or 2 for an interleaved chroma pair
  int32_t out_rows, out_cols;
};

// One step q serves both axes, and columns and rows are counted in elements, not bytes. With q =
// 384 (a zoom of 1.5) and a zero origin, output indexes 0, 1, 2, 3 read source indexes 128 >> 8 =
// 0, 512 >> 8 = 2, 896 >> 8 = 3 and 1280 >> 8 = 5.
void SamplePlane(const uint8_t* in, int32_t in_pitch, uint8_t* out, int32_t out_pitch, int32_t q,
                 const PlaneSampling& s) {
  // A plane without rows or columns has no index to clamp to, so the output plane is left as it
  // was.
  if (s.rows <= 0 || s.cols <= 0) return;
  for (int32_t j = 0; j < s.out_rows; ++j) {
    // The clamp acts on origin plus offset, so a cut that reaches past the image repeats its edge
    // row.
    const int32_t sy = Clamp(s.row0 + ((128 + j * q) >> 8), 0, s.rows - 1);
    const uint8_t* src = in + static_cast<ptrdiff_t>(sy) * in_pitch;
    uint8_t* dst = out + static_cast<ptrdiff_t>(j) * out_pitch;
    for (int32_t i = 0; i < s.out_cols; ++i) {
      const int32_t sx = Clamp(s.col0 + ((128 + i * q) >> 8), 0, s.cols - 1);
      // Copying whole elements keeps the two bytes of a chroma pair together; stepping by bytes
      // would mix them.
      for (int32_t b = 0; b < s.element_bytes; ++b) dst[i * s.element_bytes + b] = src[sx * s.element_bytes + b];
    }
  }
}

// The planes of a Y plus chroma layout, source origin (left, top), Q8 step q (separate for rows when given).
void SampleYuvPlanes(const Img& source, Img* target, int32_t left, int32_t top, int32_t q) {
  const int32_t format = source.lPixelArrayFormat;
  const int32_t w = source.lWidth;
  const int32_t h = source.lHeight;
  const int32_t dw = target->lWidth;
  const int32_t dh = target->lHeight;
  // The initialiser puts rows before columns (top, h, left, w), the reverse of this function's
  // parameter order.
  SamplePlane(source.ppu8Plane[0], source.pi32Pitch[0], target->ppu8Plane[0], target->pi32Pitch[0], q,
              {top, h, left, w, 1, dh, dw});
  // 4:2:0 layouts halve the chroma rows as well as the columns; the 4:2:2 layouts halve the
  // columns alone.
  const bool half_height = format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv420Planar;
  const bool pairs = format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv422Lp;
  // Origin, source size and output size are halved together, so the luma step q also fits the
  // chroma planes. For a 4:2:0 source of 640 x 480 cut at (10, 20), chroma starts at element 5,
  // row 10 of a 320 x 240 plane. The divisions truncate, so an odd last column or row has no
  // chroma element of its own.
  const PlaneSampling chroma{half_height ? top / 2 : top,
                             half_height ? h / 2 : h,
                             left / 2,
                             w / 2,
                             pairs ? 2 : 1,
                             half_height ? dh / 2 : dh,
                             dw / 2};
  // A pair layout holds both chroma channels in plane 1; the others use planes 1 and 2.
  const int planes = pairs ? 2 : 3;
  for (int k = 1; k < planes; ++k) {
    SamplePlane(source.ppu8Plane[k], source.pi32Pitch[k], target->ppu8Plane[k], target->pi32Pitch[k], q, chroma);
  }
}

// YUYV pairs with 16.16 steps from the origin: Y0 from pixel (2k step) >> 16, Y1 from (2k step + step) >> 16 and
// the chroma of the pair that holds the Y1 pixel. Pixel indices count from `base_x`, rows from `top`.
void SampleYuyv(const Img& source, Img* target, int32_t base_x, int32_t top, int32_t step_x, int32_t step_y) {
  // Index of the last whole pair. In a source 7 pixels wide this is 3 - 1 = 2, and pixel 6, whose
  // own pair index would be 3, takes its chroma from pair 2.
  const int32_t last_pair = source.lWidth / 2 > 0 ? source.lWidth / 2 - 1 : 0;
  for (int32_t j = 0; j < target->lHeight; ++j) {
    // The product needs 64 bits: with a step of 2.0 (131072) it reaches 2^31 at row 16384.
    const int32_t sy = Clamp(top + static_cast<int32_t>((int64_t{j} * step_y) >> 16), 0, source.lHeight - 1);
    const uint8_t* src = PlaneRow(source, 0, sy);
    uint8_t* dst = PlaneRow(*target, 0, j);
    for (int32_t k = 0; k < target->lWidth / 2; ++k) {
      // With base_x 0 and a step of 3.0 (196608), k = 1 gives p0 = 6 and p1 = 9, so the chroma
      // comes from pair 4, which holds pixels 8 and 9. Both positions are computed from k afresh,
      // so no rounding error builds up along the row.
      const int32_t p0 = Clamp(base_x + static_cast<int32_t>((int64_t{2 * k} * step_x) >> 16), 0, source.lWidth - 1);
      const int32_t p1 =
          Clamp(base_x + static_cast<int32_t>((int64_t{2 * k} * step_x + step_x) >> 16), 0, source.lWidth - 1);
      const int32_t pair = p1 / 2 < last_pair ? p1 / 2 : last_pair;
      // In YUYV the luma of pixel p is at byte 2p, while U and V of a pair are at bytes 1 and 3 of
      // its four. Taking both chroma bytes from one pair keeps them from the same place in the
      // source.
      dst[4 * k] = src[2 * p0];
      dst[4 * k + 1] = src[4 * pair + 1];
      dst[4 * k + 2] = src[2 * p1];
      dst[4 * k + 3] = src[4 * pair + 3];
    }
  }
}

// True for the layouts that keep chroma outside plane 0. The callers use it to part them from
// packed BGR and YUYV, which need their own stepping.
bool IsPlanarYuv(int32_t format) {
  return format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv420Planar || format == kFmtYuv422Lp ||
         format == kFmtYuv422Planar;
}

// The output size comes from the clipped rectangle divided by zoom, but the steps are then worked
// out again from the extent and that truncated size. An extent of 100 over 33 output columns gives
// 6553600 / 33 = 198593, about 3.03, so the samples spread over the whole cut and not just the
// first 99 pixels.
int32_t LocZoomYuyv(hMemMgr mem, const Img& source, float zoom, const QSE_RECT& rect, Img* target) {
  const int32_t l = ClampIndex(rect.left, source.lWidth);
  const int32_t t = ClampIndex(rect.top, source.lHeight);
  const int32_t r = rect.right < source.lWidth ? rect.right : source.lWidth;
  const int32_t b = rect.bottom < source.lHeight ? rect.bottom : source.lHeight;
  const auto dw = static_cast<int32_t>(static_cast<float>(r - l) / zoom);
  const auto dh = static_cast<int32_t>(static_cast<float>(b - t) / zoom);
  // Catches an empty or inverted rectangle and a zoom larger than the cut. It has to come before
  // the steps are computed, since dw and dh divide there.
  if (dw <= 0 || dh <= 0) return kBadGeometry;
  const int32_t extent_x = ClampIndex(rect.right, source.lWidth) - l;
  const int32_t extent_y = ClampIndex(rect.bottom, source.lHeight) - t;
  const int32_t status = qfvideomskd_ImgCreate(mem, target, kFmtYuyv, dw, dh);
  if (status != kOk) return status;
  // The start column is rounded down to an even pixel (7 becomes 6) so that the cut begins on a
  // whole YUYV pair.
  SampleYuyv(source, target, l & ~1, t, static_cast<int32_t>((int64_t{extent_x} << 16) / dw),
             static_cast<int32_t>((int64_t{extent_y} << 16) / dh));
  return kOk;
}

// Unlike the YUYV path, the size comes from the rectangle as given, and parts outside the image
// are filled by the clamps in SamplePlane. A 200 wide cut from column 0 of a 160 wide source at
// zoom 2 gives 100 columns; from column 80 on they repeat source column 159.
int32_t LocZoomPlanar(hMemMgr mem, const Img& source, float zoom, const QSE_RECT& rect, Img* target) {
  const auto dw = static_cast<int32_t>(static_cast<float>(rect.right - rect.left) / zoom);
  const auto dh = static_cast<int32_t>(static_cast<float>(rect.bottom - rect.top) / zoom);
  if (dw <= 0 || dh <= 0) return kBadGeometry;
  const int32_t status = qfvideomskd_ImgCreate(mem, target, source.lPixelArrayFormat, dw, dh);
  if (status != kOk) return status;
  // For these two layouts the origin moves down to even values, so the halved chroma origin covers
  // the same pixels: left 7 becomes 6 and chroma starts at pair 3.
  const bool even = source.lPixelArrayFormat == kFmtYuv420Vu || source.lPixelArrayFormat == kFmtYuv420Lp;
  const int32_t left = even ? rect.left & ~1 : rect.left;
  const int32_t top = even ? rect.top & ~1 : rect.top;
  // Zoom becomes a Q8 step by truncation: 1.5 gives 384, and 1.3 gives 332 from 332.8.
  SampleYuvPlanes(source, target, left, top, static_cast<int32_t>(zoom * 256.0f));
  return kOk;
}

// Works in the opposite order to the other two paths: the whole image is reduced first with the
// blending qfvideomskd_ImgZoomOut, then the rectangle is cut from the reduced copy. The target is
// filled by that cut, so a failure before it leaves the target untouched.
int32_t LocZoomBgr(hMemMgr mem, const Img& source, float zoom, const QSE_RECT& rect, Img* target) {
  OwnedPlanes reduced(mem);
  int32_t status = reduced.Create(kFmtBgr, static_cast<int32_t>(static_cast<float>(source.lWidth) / zoom),
                                  static_cast<int32_t>(static_cast<float>(source.lHeight) / zoom));
  if (status != kOk) return status;
  status = qfvideomskd_ImgZoomOut(&source, &reduced.image());
  if (status != kOk) return status;
  // The rectangle must be divided by the same zoom as the image to address the reduced copy; at
  // zoom 2 a left edge of 101 becomes 50.
  const QSE_RECT cut{static_cast<int32_t>(static_cast<float>(rect.left) / zoom),
                     static_cast<int32_t>(static_cast<float>(rect.top) / zoom),
                     static_cast<int32_t>(static_cast<float>(rect.right) / zoom),
                     static_cast<int32_t>(static_cast<float>(rect.bottom) / zoom)};
  return qfvideomskd_ImgLocRect(mem, &reduced.image(), &cut, target);
}

// Checks just the planes that the layout uses, so unused pointers may be null. A layout reported
// with no planes counts as not present.
bool PlanesPresent(const Img& image) {
  const int planes = LayoutOf(image.lPixelArrayFormat, image.lWidth, image.lHeight).planes;
  for (int k = 0; k < planes; ++k) {
    if (image.ppu8Plane[k] == nullptr) return false;
  }
  return planes > 0;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

// Rejects bad arguments, then picks the path by layout. The comparison is written as a negation so
// that a NaN zoom is refused along with zero and negative ones.
int32_t qfvideomskd_ImgLocZoom(hMemMgr mem, const Img* source, float zoom, const QSE_RECT* rect, Img* target) {
  if (source == nullptr || rect == nullptr || target == nullptr) return kMissing;
  if (!(zoom > 0.0f)) return kBadGeometry;
  const int32_t format = source->lPixelArrayFormat;
  // An unsupported layout reports kOk and leaves the target untouched, so kOk alone does not tell
  // a caller that a picture was made. The test stands before the plane check, which would answer
  // kMissing for an empty image.
  if (format != kFmtBgr && format != kFmtYuyv && !IsPlanarYuv(format)) return kOk;
  if (!PlanesPresent(*source) || source->lWidth < 1 || source->lHeight < 1) return kMissing;
  if (format == kFmtYuyv) return LocZoomYuyv(mem, *source, zoom, *rect, target);
  if (format == kFmtBgr) return LocZoomBgr(mem, *source, zoom, *rect, target);
  return LocZoomPlanar(mem, *source, zoom, *rect, target);
}

// Takes the nearest lower pixel without blending and writes into planes the caller has already
// provided. No index clamp is needed because the steps are rounded down: 640 columns to 300 give a
// step of 139810, and the last column reads (299 * 139810) >> 16 = 637.
int32_t qfvideomskd_ImgZoomOut_BGR(const Img* source, Img* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source->lPixelArrayFormat != kFmtBgr || target->lPixelArrayFormat != kFmtBgr) return kBadFormat;
  if (target->lWidth <= 0 || target->lHeight <= 0) return kBadGeometry;
  // At equal sizes whole rows are copied, three bytes per pixel, with each image keeping its own
  // pitch.
  if (source->lWidth == target->lWidth && source->lHeight == target->lHeight) {
    portiva::core::CopyRows(target->ppu8Plane[0], target->pi32Pitch[0], source->ppu8Plane[0], source->pi32Pitch[0],
                            3 * static_cast<size_t>(source->lWidth), source->lHeight);
    return kOk;
  }
  const auto step_x = static_cast<int32_t>((int64_t{source->lWidth} << 16) / target->lWidth);
  const auto step_y = static_cast<int32_t>((int64_t{source->lHeight} << 16) / target->lHeight);
  for (int32_t j = 0; j < target->lHeight; ++j) {
    const uint8_t* src = PlaneRow(*source, 0, static_cast<int32_t>((int64_t{j} * step_y) >> 16));
    uint8_t* dst = PlaneRow(*target, 0, j);
    for (int32_t i = 0; i < target->lWidth; ++i) {
      std::memcpy(dst + 3 * i, src + 3 * static_cast<int32_t>((int64_t{i} * step_x) >> 16), 3);
    }
  }
  return kOk;
}

int32_t qfvideomskd_ImgZoomOut_YUYV(const Img* source, Img* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source->lPixelArrayFormat != kFmtYuyv || target->lPixelArrayFormat != kFmtYuyv) return kBadFormat;
  // The source size is checked here as well, because SampleYuyv clamps to lWidth - 1 and lHeight -
  // 1, which must not be negative.
  if (target->lWidth <= 0 || target->lHeight <= 0 || source->lWidth <= 0 || source->lHeight <= 0) {
    return kBadGeometry;
  }
  SampleYuyv(*source, target, 0, 0, static_cast<int32_t>((int64_t{source->lWidth} << 16) / target->lWidth),
             static_cast<int32_t>((int64_t{source->lHeight} << 16) / target->lHeight));
  return kOk;
}

// Sends the packed layouts to their own functions and samples the planar ones here, with separate
// steps for columns and rows. The memory manager is not used. Differing layouts give kBadGeometry,
// and a layout outside the three groups gives kOk with nothing written.
int32_t qfvideomskd_ImgZoomOut_Simple(hMemMgr /*mem*/, const Img* source, Img* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source->lPixelArrayFormat != target->lPixelArrayFormat) return kBadGeometry;
  const int32_t format = source->lPixelArrayFormat;
  if (format == kFmtBgr) return qfvideomskd_ImgZoomOut_BGR(source, target);
  if (format == kFmtYuyv) return qfvideomskd_ImgZoomOut_YUYV(source, target);
  if (!IsPlanarYuv(format)) return kOk;
  if (target->lWidth <= 0 || target->lHeight <= 0) return kBadGeometry;
  // Q8 steps with a half-pixel start; the chroma planes take the luma steps.
  const auto step_x = static_cast<int32_t>((int64_t{source->lWidth} << 8) / target->lWidth);
  // For 480 rows to 200 the step is 122880 / 200 = 614, so row 1 reads (128 + 614) >> 8 = 2 and
  // row 199 reads 477.
  const auto step_y = static_cast<int32_t>((int64_t{source->lHeight} << 8) / target->lHeight);
  const bool half_height = format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv420Planar;
  const bool pairs = format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv422Lp;
  const int planes = pairs ? 2 : 3;
  for (int k = 0; k < planes; ++k) {
    const bool chroma = k > 0;
    const int32_t rows = chroma && half_height ? source->lHeight / 2 : source->lHeight;
    const int32_t cols = chroma ? source->lWidth / 2 : source->lWidth;
    const int32_t out_rows = chroma && half_height ? target->lHeight / 2 : target->lHeight;
    const int32_t out_cols = chroma ? target->lWidth / 2 : target->lWidth;
    const int32_t bytes = chroma && pairs ? 2 : 1;
    // Halving can leave a chroma plane empty, as with a source one pixel wide (1 / 2 = 0). That
    // plane is skipped and the luma is still written.
    if (rows <= 0 || cols <= 0) continue;
    for (int32_t j = 0; j < out_rows; ++j) {
      const int32_t sy = Clamp((128 + j * step_y) >> 8, 0, rows - 1);
      const uint8_t* src = PlaneRow(*source, k, sy);
      uint8_t* dst = PlaneRow(*target, k, j);
      for (int32_t i = 0; i < out_cols; ++i) {
        const int32_t sx = Clamp((128 + i * step_x) >> 8, 0, cols - 1);
        for (int32_t b = 0; b < bytes; ++b) dst[i * bytes + b] = src[sx * bytes + b];
      }
    }
  }
  return kOk;
}

// Bilinear reduction for BGR, where the functions above pick single pixels. Other layouts,
// enlargements and empty targets return kOk without writing, so a caller that needs output must
// make sure the target is no larger than the source.
int32_t qfvideomskd_ImgZoomOut(const Img* source, Img* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source->lPixelArrayFormat != target->lPixelArrayFormat) return kBadGeometry;
  if (source->lPixelArrayFormat != kFmtBgr) return kOk;
  if (target->lWidth > source->lWidth || target->lHeight > source->lHeight) return kOk;
  if (target->lWidth <= 0 || target->lHeight <= 0) return kOk;
  const int32_t w = source->lWidth;
  const int32_t h = source->lHeight;
  for (int32_t j = 0; j < target->lHeight; ++j) {
    // The Q8 position is multiplied before it is divided, so the truncation is not repeated from
    // row to row. For 100 rows to 30, row 29 lies at 29 * 25600 / 30 = 24746, while a fixed step
    // of 853 would reach 24737.
    const auto y = static_cast<int32_t>(int64_t{j} * (int64_t{h} << 8) / target->lHeight);
    int32_t y0 = y / 256;
    // Keeps a row below y0 to blend with. At equal heights of 4, row 3 gives y = 768 and y0 = 3,
    // lowered to 2; the weights become fy = 256 and gy = 0, so row 3 is still taken unchanged. A
    // one-row source gives -1 here, which the next line lifts to 0.
    if (y0 > h - 2) y0 = h - 2;
    if (y0 < 0) y0 = 0;
    const int32_t y1 = y0 + 1 < h ? y0 + 1 : y0;  // a one-row source blends with itself
    // The weights of the lower and upper row sum to 256. For y = 24746 and y0 = 96 they are fy =
    // 170 and gy = 86.
    const int32_t fy = y - 256 * y0;
    const int32_t gy = 256 * (y0 + 1) - y;
    const uint8_t* r0 = PlaneRow(*source, 0, y0);
    const uint8_t* r1 = PlaneRow(*source, 0, y1);
    uint8_t* dst = PlaneRow(*target, 0, j);
    for (int32_t i = 0; i < target->lWidth; ++i) {
      const auto x = static_cast<int32_t>(int64_t{i} * (int64_t{w} << 8) / target->lWidth);
      int32_t x0 = x / 256;
      if (x0 > w - 2) x0 = w - 2;
      if (x0 < 0) x0 = 0;
      // A source one column wide blends with itself, as with the rows.
      const int32_t x1 = x0 + 1 < w ? x0 + 1 : x0;
      const int32_t fx = x - 256 * x0;
      const int32_t gx = 256 * (x0 + 1) - x;
      for (int c = 0; c < 3; ++c) {
        // The four products of weights sum to 256 * 256 = 65536, so the division brings the sum
        // back to 0..255 and the cast loses nothing but the fraction.
        const int64_t sum = int64_t{gy} * gx * r0[3 * x0 + c] + int64_t{gy} * fx * r0[3 * x1 + c] +
                            int64_t{fy} * gx * r1[3 * x0 + c] + int64_t{fy} * fx * r1[3 * x1 + c];
        dst[3 * i + c] = static_cast<uint8_t>(sum / 65536);
      }
    }
  }
  return kOk;
}

namespace {

// Packed 4:2:2 or planar YUV to YUYV pairs: chroma of pixel pair k on row y from the layout's sample site.
void PlanarToYuyv(const Img& s, Img* d) {
  const int32_t format = s.lPixelArrayFormat;
  const bool half_height = format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv420Planar;
  // With 4:2:0 an odd last row has no chroma row, so it is not written: 5 source rows fill 4.
  const int32_t rows = half_height ? (s.lHeight / 2) * 2 : s.lHeight;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* luma = PlaneRow(s, 0, y);
    // Two luma rows share one chroma row in 4:2:0; the row is repeated, not interpolated.
    const int32_t cy = half_height ? y / 2 : y;
    uint8_t* out = PlaneRow(*d, 0, y);
    for (int32_t k = 0; k < s.lWidth / 2; ++k) {
      uint8_t u = 0;
      uint8_t v = 0;
      if (format == kFmtYuv420Planar || format == kFmtYuv422Planar) {
        u = PlaneRow(s, 1, cy)[k];
        v = PlaneRow(s, 2, cy)[k];
      } else {
        const uint8_t* pair = PlaneRow(s, 1, cy) + 2 * k;
        // The Vu layout stores V first in its pairs and the other pair layouts store U first,
        // whereas YUYV output needs U before V.
        u = format == kFmtYuv420Vu ? pair[1] : pair[0];
        v = format == kFmtYuv420Vu ? pair[0] : pair[1];
      }
      out[4 * k] = luma[2 * k];
      out[4 * k + 1] = u;
      out[4 * k + 2] = luma[2 * k + 1];
      out[4 * k + 3] = v;
    }
  }
}

// Expands four bytes for two pixels to six. The pair's chroma is repeated for both pixels.
void YuyvToYuv(const Img& s, Img* d) {
  for (int32_t y = 0; y < s.lHeight; ++y) {
    const uint8_t* in = PlaneRow(s, 0, y);
    uint8_t* out = PlaneRow(*d, 0, y);
    for (int32_t k = 0; k < s.lWidth / 2; ++k) {
      const uint8_t* p = in + 4 * k;
      uint8_t* q = out + 6 * k;
      // The input order is Y0 U Y1 V, so bytes 10, 20, 30, 40 become 10, 20, 40 and 30, 20, 40.
      q[0] = p[0], q[1] = p[1], q[2] = p[3], q[3] = p[2], q[4] = p[1], q[5] = p[3];
    }
  }
}

// Four pixels of a 2 x 2 square share one chroma pair: pixel (5, 3) reads chroma row 1, bytes 4
// and 5. The loops stop at even sizes, so an odd last row or column of the target keeps its old
// content.
void SemiPlanar420ToYuv(const Img& s, Img* d) {
  const bool vu = s.lPixelArrayFormat == kFmtYuv420Vu;
  for (int32_t y = 0; y < (s.lHeight / 2) * 2; ++y) {
    const uint8_t* luma = PlaneRow(s, 0, y);
    const uint8_t* chroma = PlaneRow(s, 1, y / 2);
    uint8_t* out = PlaneRow(*d, 0, y);
    for (int32_t x = 0; x < (s.lWidth / 2) * 2; ++x) {
      const uint8_t* pair = chroma + 2 * (x / 2);
      out[3 * x] = luma[x];
      out[3 * x + 1] = vu ? pair[1] : pair[0];
      out[3 * x + 2] = vu ? pair[0] : pair[1];
    }
  }
}

}  // namespace

// Converts between images of equal size whose planes already exist. A combination that matches no
// branch falls through to kOk with the target unchanged, so a new layout needs a branch here
// before its result can be used.
int32_t qfvideomskd_ImgTrans(const Img* source, Img* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source->lWidth != target->lWidth || source->lHeight != target->lHeight) return kBadGeometry;
  const int32_t from = source->lPixelArrayFormat;
  const int32_t to = target->lPixelArrayFormat;
  // Handled before the plane check, so for equal layouts the status is whatever qfvideomskd_ImgCpy
  // returns.
  if (from == to) return qfvideomskd_ImgCpy(source, target);
  if (!PlanesPresent(*source) || !PlanesPresent(*target)) return kMissing;
  const uint8_t* in = source->ppu8Plane[0];
  const int32_t in_pitch = source->pi32Pitch[0];
  uint8_t* out = target->ppu8Plane[0];
  const int32_t out_pitch = target->pi32Pitch[0];
  const auto w = static_cast<uint32_t>(source->lWidth);
  const auto h = static_cast<uint32_t>(source->lHeight);
  if (from == kFmtBgr && to == kFmtYuv) {
    qfvideomskd_BGRIMG2YUV(in, in_pitch, out, out_pitch, w, h);
  } else if (from == kFmtBgr && to == kFmtYuyv) {
    qfvideomskd_BGRIMG2YUYV(in, in_pitch, out, out_pitch, w, h);
  } else if (from == kFmtYuv && to == kFmtBgr) {
    qfvideomskd_YUVIMG2BGR(in, in_pitch, out, out_pitch, w, h);
  } else if (from == kFmtYuyv && to == kFmtBgr) {
    qfvideomskd_YUYVIMG2BGR(in, in_pitch, out, out_pitch, w, h);
  } else if (from == kFmtYuyv && to == kFmtYuv) {
    YuyvToYuv(*source, target);
  } else if (IsPlanarYuv(from) && to == kFmtYuyv) {
    PlanarToYuyv(*source, target);
  } else if ((from == kFmtYuv420Vu || from == kFmtYuv420Lp) && to == kFmtYuv) {
    SemiPlanar420ToYuv(*source, target);
  }
  return kOk;
}

// Moves a rectangle into the coordinates of an image cut at the origin and reduced by scale. Right
// and bottom are exclusive, so they may equal width and height, while left and top must name a
// pixel. With origin_x 10, scale 2 and width 55, left 50 becomes 20 and right 131 becomes 60,
// clamped to 55. The new values are complete before the assignment, so out may be the same
// rectangle as rect.
int32_t qfvideomskd_TransformRect(const QSE_RECT* rect, QSE_RECT* out, int32_t width, int32_t height, int32_t origin_x,
                                  int32_t origin_y, float scale) {
  if (rect == nullptr || out == nullptr || !(scale > 0.0f)) return kMissing;
  auto map = [scale](int32_t v, int32_t origin) {
    return static_cast<int32_t>(static_cast<float>(v - origin) / scale);
  };
  *out = {Clamp(map(rect->left, origin_x), 0, width - 1), Clamp(map(rect->top, origin_y), 0, height - 1),
          Clamp(map(rect->right, origin_x), 0, width), Clamp(map(rect->bottom, origin_y), 0, height)};
  return kOk;
}

// Size of the upright box around a rectangle rolled by a whole number of degrees. Opposite corners
// mirror each other about the centre, so testing two corners per axis is enough.
int32_t qfvideomskd_GetRolledSize(int32_t width, int32_t height, int32_t roll, int32_t* out_width,
                                  int32_t* out_height) {
  if (out_width == nullptr || out_height == nullptr) return kMissing;
  // Half the distance between the outer pixel centres, hence width - 1. For 101 x 51 this gives 50
  // and 25, and a roll of 90 degrees yields about 50 x 100.
  const float hx = static_cast<float>(width - 1) / 2.0f;
  const float hy = static_cast<float>(height - 1) / 2.0f;
  const float a = static_cast<float>(roll) * 3.1415927f / 180.0f;
  const float co = FCOS(a);
  const float si = FSIN(a);
  auto absf = [](float v) { return v < 0.0f ? -v : v; };
  auto maxf = [](float p, float q) { return p > q ? p : q; };
  const float ww = maxf(absf(2 * hy * si - 2 * hx * co), absf(2 * hx * co + 2 * hy * si));
  const float hh = maxf(absf(2 * hx * si + 2 * hy * co), absf(2 * hy * co - 2 * hx * si));
  *out_width = RoundHalfUp(ww);
  *out_height = RoundHalfUp(hh);
  return kOk;
}

// Reduces planar images by whole factors, copying the element at (i * kx, j * ky). The packed
// layouts go to qfvideomskd_ImgZoomOut_Simple, which takes its steps from the two sizes and not
// from kx and ky.
int32_t qfvideomskd_ImgZoomOut_SimpleIntegr(hMemMgr mem, const Img* source, Img* target, int32_t kx, int32_t ky) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source->lPixelArrayFormat != target->lPixelArrayFormat) return kBadGeometry;
  const int32_t format = source->lPixelArrayFormat;
  if (format == kFmtBgr || format == kFmtYuyv) {
    qfvideomskd_ImgZoomOut_Simple(mem, source, target);
    return kOk;
  }
  if (!IsPlanarYuv(format) || kx < 1 || ky < 1) return kOk;
  // This check stands in for index clamps. A 100 wide target with kx 3 needs at least 300 source
  // columns, and its last read is column 297.
  if (int64_t{target->lWidth} * kx > source->lWidth || int64_t{target->lHeight} * ky > source->lHeight) return kOk;
  const bool half_height = format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv420Planar;
  const bool pairs = format == kFmtYuv420Vu || format == kFmtYuv420Lp || format == kFmtYuv422Lp;
  for (int k = 0; k < (pairs ? 2 : 3); ++k) {
    const bool chroma = k > 0;
    const int32_t rows = chroma && half_height ? target->lHeight / 2 : target->lHeight;
    const int32_t cols = chroma ? target->lWidth / 2 : target->lWidth;
    const int32_t bytes = chroma && pairs ? 2 : 1;
    for (int32_t j = 0; j < rows; ++j) {
      // Chroma uses the luma factors, since both images halve their chroma planes in the same way.
      const uint8_t* src = PlaneRow(*source, k, j * ky);
      uint8_t* dst = PlaneRow(*target, k, j);
      for (int32_t i = 0; i < cols; ++i) {
        for (int32_t b = 0; b < bytes; ++b) dst[i * bytes + b] = src[i * kx * bytes + b];
      }
    }
  }
  return kOk;
}

// Creates the target itself and keeps one pixel in k along both axes. It reads three bytes per
// pixel without looking at the source layout, so the source must be packed that way. The size is
// truncated: 7 columns with k = 3 give 2, read from columns 0 and 3.
int32_t qfvideomskd_ImgDownSapling(hMemMgr mem, int32_t k, const Img* source, Img* target) {
  if (source == nullptr || target == nullptr || source->ppu8Plane[0] == nullptr) return kMissing;
  if (k < 1) return kBadGeometry;
  const int32_t status = qfvideomskd_ImgCreate(mem, target, kFmtBgr, source->lWidth / k, source->lHeight / k);
  if (status != kOk) return status;
  // Each side keeps its own pitch: the destination's rows are narrower than the source's for k above 1.
  for (int32_t y = 0; y < target->lHeight; ++y) {
    const uint8_t* src = PlaneRow(*source, 0, y * k);
    uint8_t* dst = PlaneRow(*target, 0, y);
    for (int32_t x = 0; x < target->lWidth; ++x) std::memcpy(dst + 3 * x, src + 3 * x * k, 3);
  }
  return kOk;
}

// Nearest-sample reduction of a one-byte-per-element block, with both buffers supplied by the
// caller.
int32_t qfvideomskd_BlockZoomOut_Simple(const Block* source, Block* target) {
  if (source == nullptr || target == nullptr || source->pData == nullptr || target->pData == nullptr) {
    return kMissing;
  }
  // The proportions are compared by truncated quotient, so near matches pass: 100 to 30 and 70 to
  // 20 both give 3, and the axes then use their own steps of 853 and 896.
  if (source->lWidth <= 0 || source->lHeight <= 0 || target->lWidth <= 0 || target->lHeight <= 0 ||
      source->lWidth / target->lWidth != source->lHeight / target->lHeight) {
    return kBadGeometry;
  }
  const int32_t sx = (source->lWidth << 8) / target->lWidth;
  const int32_t sy = (source->lHeight << 8) / target->lHeight;
  for (int32_t j = 0; j < target->lHeight; ++j) {
    const int32_t y = Clamp((128 + j * sy) >> 8, 0, source->lHeight - 1);
    const uint8_t* src = source->pData + static_cast<ptrdiff_t>(y) * source->lPitch;
    uint8_t* dst = target->pData + static_cast<ptrdiff_t>(j) * target->lPitch;
    for (int32_t i = 0; i < target->lWidth; ++i) dst[i] = src[Clamp((128 + i * sx) >> 8, 0, source->lWidth - 1)];
  }
  return kOk;
}

// Copies one channel between an image and a block: direction 0 writes the block into the image,
// other values read the image into the block. The block's rectangle is in the coordinates of the
// channel's plane, so for chroma it is in halved units. Layouts other than the two 4:2:0 pair
// layouts return kOk without copying.
int32_t qfvideomskd_UpdateBlock(Img* image, Block* block, int32_t channel, int32_t direction) {
  if (image == nullptr || block == nullptr) return kMissing;
  const int32_t format = image->lPixelArrayFormat;
  if (format != kFmtYuv420Vu && format != kFmtYuv420Lp) return kOk;
  if (channel < 0 || channel > 2) return kBadGeometry;
  const QSE_RECT& r = block->rcBlock;
  const int32_t w = channel == 0 ? image->lWidth : image->lWidth / 2;
  const int32_t h = channel == 0 ? image->lHeight : image->lHeight / 2;
  // The block size must agree with its rectangle and the rectangle must lie inside the plane,
  // because the copy below does no clamping.
  if (block->lWidth != r.right - r.left || block->lHeight != r.bottom - r.top || r.left < 0 || r.left >= w ||
      r.top < 0 || r.top >= h || r.right > w || r.bottom > h || block->pData == nullptr) {
    return kNoExtent;
  }
  const int plane = channel == 0 ? 0 : 1;
  const int32_t stride = channel == 0 ? 1 : 2;
  // Channels 1 and 2 mean the first and second byte of a pair, not fixed colours: channel 1 is V
  // in the Vu layout and U in the Lp layout.
  const int32_t offset = channel == 2 ? 1 : 0;
  for (int32_t y = 0; y < block->lHeight; ++y) {
    // For channel 2 and a left edge of 5 the first byte touched is 2 * 5 + 1 = 11.
    uint8_t* pix = PlaneRow(*image, plane, r.top + y) + stride * r.left + offset;
    uint8_t* b = block->pData + static_cast<ptrdiff_t>(y) * block->lPitch;
    for (int32_t x = 0; x < block->lWidth; ++x) {
      if (direction == 0) {
        pix[stride * x] = b[x];
      } else {
        b[x] = pix[stride * x];
      }
    }
  }
  return kOk;
}

namespace {

// Bilinear resize of row-pointer images with `shift` fractional bits; on the last source row or column only the
// blend along the other axis is taken, at the last corner the pixel itself.
void ResizeBilinear(const MyImg& source, const MyImg& target, int32_t shift, int32_t channels, bool by_pitch) {
  if (target.lWidth <= 0 || target.lHeight <= 0 || source.lWidth <= 0 || source.lHeight <= 0) return;
  const int32_t one = 1 << shift;
  // With 7 fractional bits, 100 columns to 40 give a step of 320, which is 2.5. Column 3 then lies
  // at 960, so x0 = 7 and fx = 64, one half.
  const int32_t step_x = static_cast<int32_t>((int64_t{source.lWidth} << shift) / target.lWidth);
  const int32_t step_y = static_cast<int32_t>((int64_t{source.lHeight} << shift) / target.lHeight);
  // The source's pixel spacing is applied to the target too, so both images must use the same
  // number of channels. An unset count falls back to the channels being blended.
  const int32_t stride = source.lChannels > 0 ? source.lChannels : channels;
  auto row_of = [&](const MyImg& m, int32_t y) {
    // Row pointers are preferred when present; by_pitch forces addressing from pData, where the
    // pointers may not be relied on.
    return by_pitch || m.ppRows == nullptr ? m.pData + static_cast<ptrdiff_t>(y) * m.lPitch : m.ppRows[y];
  };
  for (int32_t j = 0; j < target.lHeight; ++j) {
    const int32_t py = j * step_y;
    const int32_t y0 = std::min(py >> shift, source.lHeight - 1);
    const int32_t fy = py & (one - 1);
    const bool last_row = y0 >= source.lHeight - 1;
    const uint8_t* r0 = row_of(source, y0);
    // Pointing r1 at the same row on the last one keeps the reads of d and e inside the image.
    const uint8_t* r1 = last_row ? r0 : row_of(source, y0 + 1);
    uint8_t* out = row_of(target, j);
    for (int32_t i = 0; i < target.lWidth; ++i) {
      const int32_t px = i * step_x;
      const int32_t x0 = std::min(px >> shift, source.lWidth - 1);
      const int32_t fx = px & (one - 1);
      const bool last_column = x0 >= source.lWidth - 1;
      const int32_t x1 = last_column ? x0 : x0 + 1;
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t a = r0[x0 * stride + c], b = r0[x1 * stride + c];
        const int32_t d = r1[x0 * stride + c], e = r1[x1 * stride + c];
        int32_t v = 0;
        if (last_row && last_column) {
          v = a;
        } else if (last_row) {
          // Half way between 100 and 200 with 7 bits this is (64 * 100 + 64 * 200) >> 7 = 150.
          v = ((one - fx) * a + fx * b) >> shift;
        } else if (last_column) {
          v = ((one - fy) * a + fy * d) >> shift;
        } else {
          // Two weights of `shift` bits are multiplied here, so the result is shifted down twice
          // as far as in the one-axis cases.
          v = static_cast<int32_t>(
              (int64_t{one - fy} * ((one - fx) * a + fx * b) + int64_t{fy} * ((one - fx) * d + fx * e)) >> (2 * shift));
        }
        out[i * stride + c] = static_cast<uint8_t>(v);
      }
    }
  }
}

}  // namespace

// One channel with 7 fractional bits, using row pointers where the image has them. A null image or
// buffer makes the call do nothing, and with no return value the caller is not told.
void qfvideomskd_Resize_grey(const MyImg* source, MyImg* target) {
  if (source != nullptr && target != nullptr && source->pData != nullptr && target->pData != nullptr) {
    ResizeBilinear(*source, *target, 7, 1, false);
  }
}
// As the grey version, but blends three channels.
void qfvideomskd_Resize_BGR(const MyImg* source, MyImg* target) {
  if (source != nullptr && target != nullptr && source->pData != nullptr && target->pData != nullptr) {
    ResizeBilinear(*source, *target, 7, 3, false);
  }
}
// Uses 8 fractional bits and addresses rows by pitch even when row pointers are set, so its
// results can differ slightly from the 7-bit version.
void qfvideomskd_Resize_BGR2(const MyImg* source, MyImg* target) {
  if (source != nullptr && target != nullptr && source->pData != nullptr && target->pData != nullptr) {
    ResizeBilinear(*source, *target, 8, 3, true);
  }
}
