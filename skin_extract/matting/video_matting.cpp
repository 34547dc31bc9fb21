// A tracked face matted from the previous frame's mask: the mask becomes a trimap whose undecided band alone is
// cut, with a colour model from this frame's initial region merged with the counts accumulated over the stream.
#include <algorithm>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/pixel_reader.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// The value for undecided pixels in an 8-bit mask, between 0 for background and 255 for
// foreground. The three trimap builders below and the prior made from the previous mask write it.
constexpr int32_t kBandValue = 128;
constexpr int32_t kBandRadius = 4;

// Bins per colour channel, cubed by the callers: 16 gives 4096 cells for BGR, 32 gives 32768 for
// the two YUV formats. 0 marks a format without a colour model.
int32_t BinsFor(int32_t format) {
  if (format == kFmtBgr) return 16;
  if (format == kFmtYuv || format == kFmtYuyv) return 32;
  return 0;
}

// The two count arrays of a model made here, released on scope exit.
class ModelCounts {
 public:
  // The pool must be the one CountModel allocates from, since the destructor hands both arrays
  // back to it. Copying is ruled out because two destructors would then free the same arrays.
  explicit ModelCounts(hMemMgr mem) : mem_(mem) {}
  ModelCounts(const ModelCounts&) = delete;
  ModelCounts& operator=(const ModelCounts&) = delete;
  ~ModelCounts() {
    if (model.plFgCounts != nullptr) MMemFree(mem_, model.plFgCounts);
    if (model.plBgCounts != nullptr) MMemFree(mem_, model.plBgCounts);
  }
  QSE_COLOUR_MODEL model{};

 private:
  hMemMgr mem_;
};

// Hard counts of the two mask values into freshly made, cleared arrays of n^3 cells.
template <class ForEach>
int32_t CountModel(hMemMgr mem, QSE_COLOUR_MODEL* model, int32_t fg_value, int32_t bg_value, ForEach for_each) {
  // The caller sets lBins beforehand. The array pointers must be null or come from the same pool,
  // because old arrays are freed below.
  const int32_t n = model->lBins;
  // At 256 bins each byte value has its own bin, and n * n * n still fits the 32-bit cell index.
  if (n <= 0 || n > 256) return kBadGeometry;
  const size_t cells = static_cast<size_t>(n) * n * n;
  auto fg = Pooled<int32_t[]>::Make(mem, cells);
  auto bg = Pooled<int32_t[]>::Make(mem, cells);
  if (!fg || !bg) return kOutOfMemory;
  model->lFgTotal = 0;
  model->lBgTotal = 0;
  for_each([&](int32_t c0, int32_t c1, int32_t c2, int32_t m) {
    // Scales each channel from 0..255 to 0..n-1, with the first channel most significant. For n =
    // 16 the colour (255, 128, 0) gives bins 15, 8 and 0, so cell 15 * 256 + 8 * 16 + 0 = 3968. A
    // channel of 255 gives n - 1 at most, so the index stays below n^3.
    const int32_t cell = n * n * ((n * c0) >> 8) + n * ((n * c1) >> 8) + ((n * c2) >> 8);
    // Pixels with any other mask value are counted on neither side. If both values were equal, the
    // foreground would take them all.
    if (m == fg_value) {
      ++fg[cell], ++model->lFgTotal;
    } else if (m == bg_value) {
      ++bg[cell], ++model->lBgTotal;
    }
  });
  // The old arrays go only after the new ones are made and filled, so a refused size or a failed
  // allocation leaves the model as it was.
  if (model->plFgCounts != nullptr) MMemFree(mem, model->plFgCounts);
  if (model->plBgCounts != nullptr) MMemFree(mem, model->plBgCounts);
  model->plFgCounts = fg.release();
  model->plBgCounts = bg.release();
  return kOk;
}

// The trimap band in place: 128 on the cross of arm r about every inner edge pixel of the 255 region, and on the
// r + 1 rows and `edge_columns` columns next to the image border where the region touches it.
int32_t BandTrimap(hMemMgr mem, MyImg* mask, int32_t r, int32_t edge_columns) {
  // Callers must ensure h > r and edge_columns <= w, because the border loops mark without
  // clipping.
  const int32_t w = mask->lWidth;
  const int32_t h = mask->lHeight;
  // Edges are read from the mask while marks go to the copy. Marking in place would turn 255 into
  // 128 ahead of the scan, make the neighbours look like edge pixels and let the band eat its way
  // through the region.
  OwnedImage copy(mem, w, h, 8, 1);
  if (!copy) return kOutOfMemory;
  for (int32_t y = 0; y < h; ++y) std::memcpy(ByteRow(*copy, y), ByteRow(*mask, y), static_cast<size_t>(w));
  auto at = [&](int32_t x, int32_t y) { return ByteRow(*mask, y)[x]; };
  auto mark = [&](int32_t x, int32_t y) { ByteRow(*copy, y)[x] = kBandValue; };
  for (int32_t x = 0; x < w; ++x) {
    if (at(x, 0) == 255) {
      for (int32_t k = 0; k <= r; ++k) mark(x, k);
    }
    if (at(x, h - 1) == 255) {
      for (int32_t k = h - 1 - r; k < h; ++k) mark(x, k);
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    if (at(0, y) == 255) {
      for (int32_t k = 0; k < edge_columns; ++k) mark(k, y);
    }
    if (at(w - 1, y) == 255) {
      for (int32_t k = w - edge_columns; k < w; ++k) mark(k, y);
    }
  }
  // The scan skips the outermost rows and columns, whose pixels lack a neighbour; the two loops
  // above deal with them.
  for (int32_t y = 1; y + 1 < h; ++y) {
    for (int32_t x = 1; x + 1 < w; ++x) {
      if (at(x, y) != 255) continue;
      if (at(x, y - 1) == 255 && at(x - 1, y) == 255 && at(x + 1, y) == 255 && at(x, y + 1) == 255) continue;
      // The arms reach to both sides of the contour. With r = 4 and a straight vertical edge whose
      // first 255 column is 10, columns 6 to 14 become undecided: four outside the region and five
      // inside.
      for (int32_t k = -r; k <= r; ++k) {
        if (x + k >= 0 && x + k < w) mark(x + k, y);
        if (y + k >= 0 && y + k < h) mark(x, y + k);
      }
    }
  }
  // Rows are copied by width, so the mask's row padding stays untouched.
  for (int32_t y = 0; y < h; ++y) std::memcpy(ByteRow(*mask, y), ByteRow(*copy, y), static_cast<size_t>(w));
  return kOk;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope
using portiva::Pooled;

int32_t qfvideomskd_Histo_YUYV(hMemMgr mem, const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value,
                               QSE_COLOUR_MODEL* model) {
  if (image == nullptr || mask == nullptr || model == nullptr || mask->pData == nullptr) return kMissing;
  if (image->lPixelArrayFormat != kFmtYuyv || image->ppu8Plane[0] == nullptr) return kBadGeometry;
  // ForEachPixel hands the visitor the three channels of a pixel together with its mask value;
  // CountModel supplies that visitor and owns the counting.
  return CountModel(mem, model, fg_value, bg_value, [&](auto visit) { ForEachPixel(*image, *mask, visit); });
}

int32_t qfvideomskd_Histgram_3Chnls(hMemMgr mem, const Img* image, const MyImg* mask, int32_t fg_value,
                                    int32_t bg_value, QSE_COLOUR_MODEL* model) {
  // Missing arguments give kBadGeometry here, where the YUYV counter gives kMissing. Through
  // qfvideomskd_GetHistgram that difference shows only for a mask without data.
  if (image == nullptr || mask == nullptr || model == nullptr || mask->pData == nullptr) return kBadGeometry;
  const int32_t format = image->lPixelArrayFormat;
  if ((format != kFmtBgr && format != kFmtYuv) || image->ppu8Plane[0] == nullptr) return kBadGeometry;
  return CountModel(mem, model, fg_value, bg_value, [&](auto visit) { ForEachPixel(*image, *mask, visit); });
}

int32_t qfvideomskd_GetHistgram(hMemMgr mem, const Img* image, const MyImg* mask, int32_t fg_value, int32_t bg_value,
                                QSE_COLOUR_MODEL* model) {
  if (image == nullptr || mask == nullptr || model == nullptr) return kMissing;
  const int32_t format = image->lPixelArrayFormat;
  if (format == kFmtYuyv) return qfvideomskd_Histo_YUYV(mem, image, mask, fg_value, bg_value, model);
  if (format == kFmtBgr || format == kFmtYuv) {
    return qfvideomskd_Histgram_3Chnls(mem, image, mask, fg_value, bg_value, model);
  }
  // A format without a counter is a success that leaves the model untouched, so a caller that
  // needs counts has to test the array pointers as well as the status.
  return kOk;
}

int32_t qfvideomskd__BandWidth3(hMemMgr mem, MyImg* mask) {
  if (mask == nullptr || mask->pData == nullptr) return kMissing;
  // Both sides need at least 5 pixels, because the border marks of BandTrimap cover 5 rows and 5
  // columns inward from each side.
  if (mask->lWidth < kBandRadius + 1 || mask->lHeight < kBandRadius + 1) return kBadGeometry;
  return BandTrimap(mem, mask, kBandRadius, kBandRadius + 1);
}

// Makes the initial face region of this frame and counts its colours into the model, whose lBins
// the caller has already set. On success the caller owns *initial; on failure *initial is not
// written and the region is released here.
int32_t qfvideomskd_FaceMatting_video_Init(hMemMgr mem, const Img* image, const FaceItem* face, QSE_COLOUR_MODEL* model,
                                           MyImg** initial) {
  if (image == nullptr || face == nullptr || model == nullptr || initial == nullptr) return kMissing;
  OwnedImage mask(mem, image->lWidth, image->lHeight, 8, 1);
  if (!mask) return kOutOfMemory;
  int32_t status = qfvideomskd_Init_Face_Rgn(mem, image, face, mask.get());
  if (status == kOk) status = qfvideomskd_GetHistgram(mem, image, mask.get(), 255, 0, model);
  if (status != kOk) return status;
  *initial = mask.release();
  return kOk;
}

// Without a previous mask, the frame's own initial region becomes the trimap and its own counts
// the model. With one, the previous mask becomes the trimap and the initial region serves only to
// count this frame's foreground colours. Both paths end in the same cut and the same region
// filter.
int32_t qfvideomskd_FaceMatting_video(hMemMgr mem, const Img* image, const FaceItem* face, const MyImg* previous,
                                      const QSE_COLOUR_MODEL* accumulated, MyImg* output) {
  if (image == nullptr || face == nullptr || output == nullptr || output->pData == nullptr) return kMissing;
  if (previous != nullptr && accumulated == nullptr) return kMissing;
  if (face->lPtNum > 0 && face->pPoints == nullptr) return kBadGeometry;
  // Cleared before any work, so a failure between here and the cut leaves an all-zero mask. The
  // argument checks above return with the output untouched.
  std::memset(output->pData, 0, static_cast<size_t>(output->lSize));
  qfvideomskd_Set_Foreground(1);
  const int32_t n = BinsFor(image->lPixelArrayFormat);
  // An outline of 16 points is kind 1, one of 95 points kind 2 and any other count kind 0. Only
  // the region filter at the end takes it.
  const int32_t kind = face->lPtNum == 16 ? 1 : (face->lPtNum == 95 ? 2 : 0);
  ModelCounts counts(mem);
  // This has to precede the Init call, which sizes the count arrays by lBins.
  counts.model.lBins = n;
  MyImg* initial_region = nullptr;
  int32_t status = qfvideomskd_FaceMatting_video_Init(mem, image, face, &counts.model, &initial_region);
  if (status != kOk) return status;
  // From here the region is released on every return path.
  OwnedImage initial = OwnedImage::Adopt(mem, initial_region);
  QSE_COLOUR_MODEL& m = counts.model;
  if (previous == nullptr) {
    status = qfvideomskd__BandWidth3(mem, initial.get());
    if (status == kOk) status = qfvideomskd_Grabcuts_video(mem, image, initial.get(), &m, output);
    if (status != kOk) return status;
    return qfvideomskd_Region_Filter(mem, output, 2, kind, face);
  }
  // m.plFgCounts is still null when the image format has no counter, since Init then succeeds
  // without counting; n is 0 in that case.
  if (accumulated->plFgCounts == nullptr || accumulated->plBgCounts == nullptr || m.plFgCounts == nullptr) {
    return kMissing;
  }
  // The accumulated arrays must have been counted with the same number of bins, as n^3 cells are
  // read from each.
  const size_t cells = static_cast<size_t>(n) * n * n;
  // The background comes from the stream alone: this frame's background counts are overwritten.
  // The foreground is the sum of both, so 3 hits in a cell now and 40 before make 43. The totals
  // follow the same rule to stay in step with the cells. The accumulated model itself is only
  // read.
  std::memcpy(m.plBgCounts, accumulated->plBgCounts, cells * sizeof(int32_t));
  m.lBgTotal = accumulated->lBgTotal;
  for (size_t i = 0; i < cells; ++i) m.plFgCounts[i] += accumulated->plFgCounts[i];
  m.lFgTotal += accumulated->lFgTotal;
  // The band is built in place and the previous mask is const, so it works on a copy.
  OwnedImage trimap(mem, previous->lWidth, previous->lHeight, 8, 1);
  if (!trimap) return kOutOfMemory;
  for (int32_t y = 0; y < previous->lHeight; ++y) {
    std::memcpy(ByteRow(*trimap, y), ByteRow(*previous, y), static_cast<size_t>(previous->lWidth));
  }
  status = qfvideomskd__BandWidth3(mem, trimap.get());
  if (status == kOk) status = qfvideomskd_Grabcuts_video(mem, image, trimap.get(), &m, output);
  if (status != kOk) return status;
  return qfvideomskd_Region_Filter(mem, output, 2, kind, face);
}

namespace portiva::skin {
namespace {

// The band mask gets b on the cross of arm r about every pixel of value v that has a 4-neighbour of another value,
// for source pixels in the given rows and columns.
void MarkBand(const Msk& source, const Msk& band, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t v,
              int32_t b) {
  // Source and band are both addressed with the source pitch, which is why BandArguments insists
  // on equal pitches.
  auto at = [&](int32_t x, int32_t y) { return source.pData[static_cast<ptrdiff_t>(y) * source.lPitch + x]; };
  auto mark = [&](int32_t x, int32_t y) {
    band.pData[static_cast<ptrdiff_t>(y) * source.lPitch + x] = static_cast<uint8_t>(b);
  };
  // Nothing is clipped here. The range has to stay r pixels away from each side of the image,
  // which keeps the arms inside and, with r at least 1, the four neighbours too.
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      if (at(x, y) != v) continue;
      if (at(x, y - 1) == v && at(x - 1, y) == v && at(x + 1, y) == v && at(x, y + 1) == v) continue;
      for (int32_t k = -r; k <= r; ++k) mark(x + k, y), mark(x, y + k);
    }
  }
}

bool BandArguments(const Msk* source, const Msk* band, int32_t r) {
  // The size test leaves at least two rows and columns of centres once r is taken off each side: r
  // = 4 needs 10 x 10 or more. Pointers must be checked before this call.
  return r >= 1 && source->lWidth > 2 * r + 1 && source->lHeight > 2 * r + 1 && band->lPitch == source->lPitch &&
         band->lHeight >= source->lHeight;
}

}  // namespace
}  // namespace portiva::skin

int32_t qfvideomskd_MskBandRegion(const Msk* source, Msk* band, int32_t radius, int32_t value, int32_t band_value) {
  if (source == nullptr || band == nullptr || source->pData == nullptr || band->pData == nullptr) return kMissing;
  if (!BandArguments(source, band, radius)) return kBadGeometry;
  // The band starts from zero on each call. Pixels closer than the radius to the image border are
  // never centres, though arms from further in can reach them.
  std::memset(band->pData, 0, static_cast<size_t>(band->lPitch) * static_cast<size_t>(source->lHeight));
  MarkBand(*source, *band, radius, radius, source->lWidth - radius, source->lHeight - radius, radius, value,
           band_value);
  return kOk;
}

int32_t qfvideomskd_MskBandRegion_loc(const Msk* source, Msk* band, const QSE_RECT* rect, int32_t radius, int32_t value,
                                      int32_t band_value) {
  if (source == nullptr || band == nullptr || rect == nullptr || source->pData == nullptr || band->pData == nullptr) {
    return kMissing;
  }
  // Unlike the whole-image function, this one does not clear the band, so marks add to what it
  // already holds.
  if (!BandArguments(source, band, radius)) return kBadGeometry;
  const int32_t w = source->lWidth, h = source->lHeight, r = radius;
  // Limits the rectangle to centres whose arms fit. With w = 100, r = 4 and a rectangle from 0 to
  // 200, columns 4 to 95 are scanned and the arms reach 0 to 99. When the end is not past the
  // start, nothing is marked.
  const int32_t y0 = std::min(std::max(r, rect->top), h - 1 - r);
  const int32_t y1 = std::min(h - r, rect->bottom);
  const int32_t x0 = std::min(std::max(r, rect->left), w - 1 - r);
  const int32_t x1 = std::min(w - r, rect->right);
  MarkBand(*source, *band, x0, y0, x1, y1, r, value, band_value);
  return kOk;
}

// Makes two arrays of 4096 counts, the 16^3 cells of the BGR model, without clearing them. The old
// pointers in the pair are overwritten, so anything they own must be released first.
int32_t qfvideomskd_Create_RGBHist(hMemMgr mem, int32_t** pair) {
  if (pair == nullptr) return kMissing;
  constexpr size_t kCells = 4096;
  pair[0] = static_cast<int32_t*>(MMemAlloc(mem, kCells * sizeof(int32_t)));
  pair[1] = static_cast<int32_t*>(MMemAlloc(mem, kCells * sizeof(int32_t)));
  if (pair[0] == nullptr || pair[1] == nullptr) {
    // One of the two may have been allocated; the release frees it and nulls both entries.
    qfvideomskd_Release_RGBHist(mem, pair);
    return kOutOfMemory;
  }
  return kOk;
}

void qfvideomskd_Release_RGBHist(hMemMgr mem, int32_t** pair) {
  if (pair == nullptr) return;
  for (int k = 0; k < 2; ++k) {
    if (pair[k] != nullptr) MMemFree(mem, pair[k]);
    // Nulling the entry makes a second release of the same pair harmless.
    pair[k] = nullptr;
  }
}

int32_t qfvideomskd__BandWidth2(hMemMgr mem, MyImg* mask, int32_t radius) {
  if (mask == nullptr || mask->pData == nullptr) return kMissing;
  if (radius < 0 || mask->lWidth <= radius || mask->lHeight <= radius) return kBadGeometry;
  // Here the border band has one column fewer than rows: radius 2 marks 3 rows at the top and
  // bottom but 2 columns at the sides. Radius 0 marks only the edge pixels themselves.
  return BandTrimap(mem, mask, radius, radius);
}

int32_t qfvideomskd__BandWidth(hMemMgr mem, MyImg* mask, int32_t radius) {
  if (mask == nullptr || mask->pData == nullptr) return kMissing;
  OwnedImage distance(mem, mask->lWidth, mask->lHeight, 32, 1);
  if (!distance) return kOutOfMemory;
  const int32_t status = qfvideomskd_CalcSignedDistance(mask, distance.get(), 255);
  if (status != kOk) return status;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    const int32_t* d = ValueRow(*distance, y);
    uint8_t* m = ByteRow(*mask, y);
    // Negative distances count as inside the 255 region. With radius 3, -3 and below stay 255, -2
    // to 3 become 128, and 4 and above become 0. The distances lie in their own image, so the mask
    // can be overwritten as it goes.
    for (int32_t x = 0; x < mask->lWidth; ++x) m[x] = d[x] <= -radius ? 255 : (d[x] <= radius ? kBandValue : 0);
  }
  return kOk;
}

// Builds a prior for the current mask out of the previous one, shifted sideways to match. The
// caller owns the result; null means a missing argument, a failed allocation or a failed erosion.
MyImg* qfvideomskd__GetProbalMask_byPre(hMemMgr mem, const QSE_RECT* face, const MyImg* previous,
                                        const MyImg* current) {
  if (face == nullptr || previous == nullptr || current == nullptr || previous->pData == nullptr ||
      current->pData == nullptr) {
    return nullptr;
  }
  OwnedImage prior(mem, current->lWidth, current->lHeight, 8, 1);
  if (!prior) return nullptr;
  int64_t sum_x = 0, count = 0;
  for (int32_t y = 0; y < previous->lHeight; ++y) {
    const uint8_t* row = ByteRow(*previous, y);
    for (int32_t x = 0; x < previous->lWidth; ++x) {
      if (row[x] != 0) sum_x += x, ++count;
    }
  }
  // An empty previous mask has no centre to align on, and the mean below would divide by zero.
  if (count == 0) return prior.release();
  QSE_RECT box{};
  qfvideomskd_Get_BoundRect(current, &box);
  // Only columns are aligned; rows are taken as they are. If the previous mask's mean column is
  // 120 and the current box spans 80 to 140, the shift is 120 - 110 = 10, and column 100 reads
  // previous column 110.
  const auto shift = static_cast<int32_t>(sum_x / count) - (box.left + box.right) / 2;
  const int32_t wq = previous->lWidth, hq = previous->lHeight;
  auto from_previous = [&](const MyImg& m, int32_t x, int32_t y) {
    return ByteRow(m, std::min(y, hq - 1))[Clamp(x + shift, 0, wq - 1)];
  };
  for (int32_t y = std::max(box.top, face->top); y < std::min(box.bottom, face->bottom); ++y) {
    for (int32_t x = std::max(box.left, 0); x < std::min(box.right, current->lWidth); ++x) {
      // Pixels the current mask already holds at 255 get no prior from the previous frame.
      if (ByteRow(*current, y)[x] < 255) ByteRow(*prior, y)[x] = from_previous(*previous, x, y);
    }
  }
  OwnedImage eroded = OwnedImage::Adopt(mem, qfvideomskd_CopyImg(mem, previous));
  if (!eroded || qfvideomskd_Erosion_cross(mem, eroded.get(), 5) != kOk) return nullptr;
  // Pixels that are 0 in both the current mask and the prior, yet lie deep enough in the old
  // region to survive the erosion, become undecided instead of background. This serves pixels that
  // the first loop did not visit or left at 0.
  for (int32_t y = 0; y < current->lHeight; ++y) {
    for (int32_t x = 0; x < current->lWidth; ++x) {
      uint8_t& p = ByteRow(*prior, y)[x];
      if (ByteRow(*current, y)[x] == 0 && p == 0 && from_previous(*eroded, x, y) == 255) p = kBandValue;
    }
  }
  return prior.release();
}

// Puts back small pieces that the previous mask had and the current one lost, after aligning the
// centres of their 255 pixels.
int32_t qfvideomskd_ModifyMaskByPreMask(hMemMgr mem, const MyImg* previous, MyImg* current) {
  if (previous == nullptr || current == nullptr || previous->pData == nullptr || current->pData == nullptr) {
    return kMissing;
  }
  int32_t qx = 0, qy = 0, sx = 0, sy = 0;
  qfvideomskd_GetMaskCenter(previous, 255, &qx, &qy);
  qfvideomskd_GetMaskCenter(current, 255, &sx, &sy);
  // A negative centre means there is nothing to align, and the current mask stays as it is.
  if (qx < 0 || sx < 0) return kOk;
  const int32_t dx = qx - sx, dy = qy - sy;
  const int32_t w = current->lWidth, h = current->lHeight;
  OwnedImage loss(mem, w, h, 8, 1);
  OwnedImage values(mem, w, h, 32, 1);
  OwnedImage labels(mem, w, h, 32, 1);
  if (!loss || !values || !labels) return kOutOfMemory;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* q = ByteRow(*previous, Clamp(y + dy, 0, previous->lHeight - 1));
    const uint8_t* s = ByteRow(*current, y);
    uint8_t* l = ByteRow(*loss, y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t d = s[x] - q[Clamp(x + dx, 0, previous->lWidth - 1)];
      // Keeps only losses: previous 255 over current 0 gives 255, while a gain gives 0.
      l[x] = static_cast<uint8_t>(d < 0 ? -d : 0);
    }
  }
  qfvideomskd_Line_Erase2(loss.get(), 5);
  qfvideomskd_U1to_I32(loss.get(), values.get());
  RgnInfo* list = nullptr;
  const int32_t n = LabelRegions(mem, *values, 0, labels.get(), &list);
  // No region at all is a success; a negative count is an error status and is passed on.
  if (n <= 0 || list == nullptr) return n < 0 ? n : kOk;
  auto regions = Pooled<RgnInfo[]>::Adopt(mem, list, static_cast<size_t>(n));
  QSE_RECT box{};
  qfvideomskd_Get_BoundRect(current, &box);
  // A piece must be smaller than a fifth of the mask's box: a box of 100 x 200 allows areas below
  // 4000. The product is formed in 64 bits.
  const int64_t limit = int64_t{box.bottom - box.top} * (box.right - box.left) / 5;
  for (int32_t i = 0; i < n; ++i) {
    const RgnInfo& r = regions[i];
    // A piece may stick out 4 columns past the box at the sides but has to lie strictly within it
    // vertically.
    if (!(r.lLeft >= box.left - 4 && r.lRight <= box.right + 4 && r.lTop > box.top && r.lBottom < box.bottom &&
          r.lArea < limit)) {
      continue;
    }
    for (int32_t y = r.lTop; y <= r.lBottom; ++y) {
      const int32_t* label = ValueRow(*labels, y);
      uint8_t* s = ByteRow(*current, y);
      for (int32_t x = r.lLeft; x <= r.lRight; ++x) {
        // Region bounds are inclusive and may overlap those of another region, so the label
        // decides.
        if (label[x] == r.lLabel) s[x] = 255;
      }
    }
  }
  return kOk;
}

int32_t qfvideomskd_GetInitRegionByPre(hMemMgr mem, const MyImg* colour, const MyImg* previous, MyImg* output) {
  if (previous == nullptr || output == nullptr || previous->pData == nullptr || output->pData == nullptr) {
    return kMissing;
  }
  if (colour == nullptr || colour->pData == nullptr || colour->lChannels != 3) return kMissing;
  OwnedImage yuv(mem, colour->lWidth, colour->lHeight, 8, 3);
  if (!yuv) return kOutOfMemory;
  qfvideomskd_BGRIMG2YUV(colour->pData, colour->lPitch, yuv->pData, yuv->lPitch, static_cast<uint32_t>(colour->lWidth),
                         static_cast<uint32_t>(colour->lHeight));
  // The buffers are copied whole, so the rows line up only if both images share one pitch. The
  // smaller size keeps the copy inside both.
  std::memcpy(output->pData, previous->pData, static_cast<size_t>(std::min(output->lSize, previous->lSize)));
  // The erosion comes first, so the colour step starts from pixels inside the old outline.
  const int32_t status = qfvideomskd_Erosion_cross(mem, output, 2);
  if (status != kOk) return status;
  return qfvideomskd_RemoveReg_byGauss_YUV(yuv.get(), output, 2);
}
