// Whole frames classified by colour alone: each pixel of the image reduced to the mask size reads its skin
// likelihood from the table. The video form blends each frame with the last: (3 min + max) / 4.
#include <algorithm>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/api/frame_threads.h"
#include "skin_extract/api/handle.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"
#include "skin_extract/tables/skin_likelihood.h"

namespace portiva::skin {
namespace {

// Scores a whole frame for skin from pixel colour alone. The still call checks or allocates the
// mask, zeroes it, shrinks the frame to the mask's size, converts that to YUYV and looks up each
// pixel pair. The video call runs the still call first, then mixes its mask with the one kept in
// the handle, so frames on one handle must arrive in order and one at a time. The grey resize
// worker stands apart from both and handles only the rows and columns its record names.
constexpr int64_t kMaxMaskPixels = 262144;

// The quotients truncate, so a 641x480 image fits a 320x240 mask (2 and 2), while 640x480 against
// 320x160 gives 2 and 3 and is refused.
bool FitsWholeImage(const Img& image, const Msk& mask) {
  if (mask.lWidth < 1 || mask.lHeight < 1) return false;
  // In 64 bits: a host's width near the end of int32 overflowed the padding.
  if (mask.lPitch != ((int64_t{mask.lWidth} + 3) & ~int64_t{3})) return false;
  return image.lWidth / mask.lWidth == image.lHeight / mask.lHeight;
}

// The least k that brings the image to 262,144 pixels or fewer.
int32_t Reduction(const Img& image) {
  const int64_t n = int64_t{image.lWidth} * image.lHeight;
  if (n <= kMaxMaskPixels) return 1;
  // For 1920x1080, k = 2 leaves 518,400 pixels and k = 3 leaves 230,400, so the mask becomes
  // 640x360.
  int32_t k = 2;
  while (n / (int64_t{k} * k) > kMaxMaskPixels) ++k;
  return k;
}

// The smaller value weighs three to one whichever frame it came from: 200 and 100 give 125 in
// either order, and equal values stay unchanged.
uint8_t Blend(uint8_t previous, uint8_t current) {
  const int32_t lo = std::min(previous, current);
  const int32_t hi = std::max(previous, current);
  return static_cast<uint8_t>((3 * lo + hi) >> 2);
}

}  // namespace

int32_t ResizeGraySimpleThread(void* record) {
  auto& r = *static_cast<ResizeGrayRecord*>(record);
  // Source steps are kept in 1/256 pixel: a scale of 1.5 becomes 384, and row 1 reads source row
  // (384 + 128) >> 8 = 2.
  const auto step = static_cast<int32_t>(r.scale * 256.0f);
  for (int32_t y = r.first_row; y < r.end_row; ++y) {
    const int32_t sy = (y * step + 128) >> 8;
    // Destination pixels that map to the last source row or column, or past it, are not written
    // and keep their earlier contents.
    if (sy >= r.source_height - 1) continue;
    const uint8_t* in = r.source + static_cast<ptrdiff_t>(sy) * r.source_pitch;
    uint8_t* out = r.destination + static_cast<ptrdiff_t>(y) * r.destination_pitch;
    for (int32_t x = r.first_column; x < r.end_column; ++x) {
      const int32_t sx = (x * step + 128) >> 8;
      if (sx < r.source_width - 1) out[x] = in[sx];
    }
  }
  r.result = 0;
  return 0;
}

}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t QSE_Image_AllSkinExtract(QSE_HANDLE handle, const Img* image, Msk* mask) {
  if (handle == nullptr || image == nullptr || mask == nullptr) return kMissing;
  if (!IsInputFormat(image->lPixelArrayFormat)) return kBadFormat;
  if (image->ppu8Plane[0] == nullptr || image->lWidth < 1 || image->lHeight < 1) return kMissing;
  const hMemMgr mem = handle->hMem;
  if (mask->pData != nullptr) {
    if (!FitsWholeImage(*image, *mask)) return kMaskMisfit;
  } else {
    const int32_t k = Reduction(*image);
    const int32_t status = MakeOutputMask(handle, mask, image->lWidth / k, image->lHeight / k);
    if (status != kOk) return status;
  }
  // The loop below writes pixels in pairs, so with an odd width the last column keeps this zero.
  std::memset(mask->pData, 0, static_cast<size_t>(mask->lPitch) * static_cast<size_t>(mask->lHeight));
  OwnedPlanes reduced(mem);
  OwnedPlanes pairs(mem);
  int32_t status = reduced.Create(image->lPixelArrayFormat, mask->lWidth, mask->lHeight);
  if (status == kOk) status = pairs.Create(kFmtYuyv, mask->lWidth, mask->lHeight);
  if (status == kOk) status = qfvideomskd_ImgZoomOut_Simple(mem, image, &reduced.image());
  if (status == kOk) status = qfvideomskd_ImgTrans(&reduced.image(), &pairs.image());
  if (status != kOk) return status;
  const Img& yuyv = pairs.image();
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    const uint8_t* in = PlaneRow(yuyv, 0, y);
    uint8_t* out = MskRow(*mask, y);
    for (int32_t k = 0; k < mask->lWidth / 2; ++k) {
      const uint8_t* p = in + 4 * k;
      // Four YUYV bytes hold two pixels: each has its own luma, at 0 and 2, and both share the
      // chroma at 1 and 3.
      out[2 * k] = SkinLikelihood(p[0], p[1], p[3]);
      out[2 * k + 1] = SkinLikelihood(p[2], p[1], p[3]);
    }
  }
  return kOk;
}

int32_t QSE_Video_AllSkinExtract(QSE_HANDLE handle, const Img* image, Msk* mask) {
  if (handle == nullptr || image == nullptr || mask == nullptr) return kMissing;
  if (!IsInputFormat(image->lPixelArrayFormat)) return kBadFormat;
  int32_t status = QSE_Image_AllSkinExtract(handle, image, mask);
  if (status != kOk) return status;
  const hMemMgr mem = handle->hMem;
  if (handle->pPrevAllMask == nullptr) {
    handle->pPrevAllMask = portiva::Pooled<Msk[]>::Make(mem, 1).release();
    if (handle->pPrevAllMask == nullptr) return kOutOfMemory;
  }
  Msk& previous = *handle->pPrevAllMask;
  if (previous.pData == nullptr) {
    status = qfvideomskd_MskCreate(mem, &previous, mask->lWidth, mask->lHeight);
    if (status != kOk) return status;
    // The first frame seeds the history and is returned unblended. Rows are copied one by one, so
    // the two pitches need not agree.
    for (int32_t y = 0; y < mask->lHeight; ++y) {
      std::memcpy(MskRow(previous, y), MskRow(*mask, y), static_cast<size_t>(mask->lWidth));
    }
    return kOk;
  }
  if (previous.lWidth != mask->lWidth || previous.lHeight != mask->lHeight) {
    qfvideomskd_MskRelease(mem, &previous);  // the history restarts on the next frame
    return kOk;
  }
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    uint8_t* p = MskRow(previous, y);
    uint8_t* c = MskRow(*mask, y);
    // The blend goes to both the caller and the history, so older frames keep counting. A pixel
    // going from 0 to a steady 255 reads 63, 111, 147, while a drop from 200 to 100 reads 125,
    // 106, 101.
    for (int32_t x = 0; x < mask->lWidth; ++x) p[x] = c[x] = Blend(p[x], c[x]);
  }
  return kOk;
}
