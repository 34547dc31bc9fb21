// The extraction handle and the still-image call: each face is cut from the image around its rectangle, shrunk,
// matted, and its matte pasted into one reduced skin mask by maximum.
#include <algorithm>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/api/face_geometry.h"
#include "skin_extract/api/handle.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

constexpr int32_t kStillTolerance = 15;
constexpr int32_t kStillZoomWeight = 20;
constexpr float kMaskFaceWidth = 70.0f;  // the widest face is about this wide in a mask the call makes

// Hands over a block that no Pooled owns any more: the caller stores it in the handle and
// FreeHandle gives it back. FreeHandle tells a missing block by its null pointer, so the zero fill
// matters.
template <class T>
T* AllocateZeroed(hMemMgr mem, size_t count) {
  auto block = Pooled<T[]>::Make(mem, count);
  return block.release();
}

// The pixels go first because their pointer is read through the record. The caller's pointer ends
// null, so a second call does nothing.
void FreeMask(hMemMgr mem, Mask** mask) {
  if (*mask == nullptr) return;
  if ((*mask)->pData != nullptr) MMemFree(mem, (*mask)->pData);
  MMemFree(mem, *mask);
  *mask = nullptr;
}

void FreeMsk(hMemMgr mem, Msk** mask) {
  if (*mask == nullptr) return;
  qfvideomskd_MskRelease(mem, *mask);
  MMemFree(mem, *mask);
  *mask = nullptr;
}

// Also takes a handle that QSE_Create could not finish. The memory manager is copied out first
// because the record that holds it is the last block freed.
void FreeHandle(QSE_HANDLE h) {
  const hMemMgr mem = h->hMem;
  for (int32_t s = 0; s < kMaxFaceSlots; ++s) {
    // The per-slot blocks are reachable only through these arrays, so they are freed before the
    // arrays themselves. Each array is tested because a partly made handle may lack it.
    if (h->ppFgCounts != nullptr) FreeBlock(mem, &h->ppFgCounts[s]);
    if (h->ppBgCounts != nullptr) FreeBlock(mem, &h->ppBgCounts[s]);
    if (h->ppPrevRect != nullptr) FreeBlock(mem, &h->ppPrevRect[s]);
    if (h->ppPrevMask != nullptr) FreeMask(mem, &h->ppPrevMask[s]);
  }
  FreeMask(mem, &h->pPrevMask);
  FreeMsk(mem, &h->pPrevAllMask);
  FreeMask(mem, &h->pBlendMask);
  FreeBlock(mem, &h->plTracked);
  FreeBlock(mem, &h->ppFgCounts);
  FreeBlock(mem, &h->ppBgCounts);
  FreeBlock(mem, &h->plFgTotal);
  FreeBlock(mem, &h->plBgTotal);
  FreeBlock(mem, &h->ppPrevRect);
  FreeBlock(mem, &h->ppPrevMask);
  FreeMsk(mem, &h->pOutMask);
  MMemFree(mem, h);
}

// The still road for one face: region, zoom, crop, matte, paste. Temporaries are owned here.
int32_t ExtractStillFace(hMemMgr mem, const Img& image, const Faceinfo& faces, int32_t i, Msk* mask) {
  const QSE_RECT& rect = faces.prtFaces[i];
  const int32_t roll = faces.plAngles != nullptr ? faces.plAngles[i] : 0;
  Pooled<int32_t[]> points;
  int32_t count = 0;
  // The landmarks are copied because they are rewritten in crop coordinates below; the face list
  // keeps its image coordinates.
  if (faces.pLandmarks != nullptr && faces.pLandmarks[i].pi32Points != nullptr && faces.pLandmarks[i].lPtNum > 0) {
    count = faces.pLandmarks[i].lPtNum;
    points = Pooled<int32_t[]>::MakeForOverwrite(mem, static_cast<size_t>(count) * 2);
    if (!points) return kOutOfMemory;
    std::memcpy(points.get(), faces.pLandmarks[i].pi32Points, static_cast<size_t>(count) * 2 * sizeof(int32_t));
  }
  // Image pixels per mask pixel, given to CutFace as the least zoom: a 1280 wide image with a 320
  // wide mask gives 4.0.
  const float least = static_cast<float>(image.lWidth) / static_cast<float>(mask->lWidth);
  OwnedPlanes crop(mem);
  FaceCut cut{};
  int32_t status = CutFace(mem, image, rect, roll, kStillTolerance, least, kStillZoomWeight, &cut, &crop.image());
  if (status != kOk) return status;
  const QSE_RECT& region = cut.region;
  const float zoom = cut.zoom;
  const Img& c = crop.image();
  OwnedImage matte(mem, c.lWidth, c.lHeight, 8, 1);
  if (!matte) return kOutOfMemory;
  // Image to crop coordinates, cut toward zero: v 500 with origin 300 and zoom 4 gives 50.
  // Landmarks use the rounding form below instead and are clamped one by one.
  auto to_crop = [&](int32_t v, int32_t origin) { return static_cast<int32_t>(static_cast<float>(v - origin) / zoom); };
  FaceItem item{to_crop(rect.left, region.left),
                to_crop(rect.top, region.top),
                to_crop(rect.right, region.left),
                to_crop(rect.bottom, region.top),
                roll,
                count,
                points.get()};
  for (int32_t k = 0; k < count; ++k) {
    auto round = [&](int32_t v, int32_t origin) { return RoundHalfUp(static_cast<float>(v - origin) / zoom); };
    points[2 * k] = ClampIndex(round(points[2 * k], region.left), c.lWidth);
    points[2 * k + 1] = ClampIndex(round(points[2 * k + 1], region.top), c.lHeight);
  }
  status = ClampFaceInfo(&item, c.lWidth, c.lHeight);
  if (status != kOk) return status;
  status = qfvideomskd_Facematting_Img(mem, &c, &item, matte.get(), 0);
  if (status != kOk) return status;
  return PasteStillMatte(*matte, region, image.lWidth, mask);
}

// Expects a format that IsInputFormat has passed: apart from packed YUYV, whatever is not one of
// the two three-plane formats counts as two planes.
bool PlanesPresent(const Img& image) {
  const bool three = image.lPixelArrayFormat == kFmtYuv420Planar || image.lPixelArrayFormat == kFmtYuv422Planar;
  const bool two = image.lPixelArrayFormat != kFmtYuyv;
  return image.ppu8Plane[0] != nullptr && (!two || image.ppu8Plane[1] != nullptr) &&
         (!three || image.ppu8Plane[2] != nullptr);
}

}  // namespace

int32_t MakeOutputMask(QSE_HANDLE handle, Msk* mask, int32_t width, int32_t height) {
  // The earlier buffer goes first, so a mask record filled by an earlier call on this handle
  // points to freed pixels from here on. The new pixels are shared between the caller's record and
  // the handle, and the handle frees them.
  ReleaseOutputMask(handle);
  const int32_t status = qfvideomskd_MskCreate(handle->hMem, mask, width, height);
  if (status != kOk) {
    qfvideomskd_MskRelease(handle->hMem, mask);
    return status;
  }
  *handle->pOutMask = *mask;
  return kOk;
}

void ReleaseOutputMask(QSE_HANDLE handle) { qfvideomskd_MskRelease(handle->hMem, handle->pOutMask); }

// Image width / mask width equal to image height / mask height, both at least 1, the width within the pitch.
bool MaskFits(const Img& image, const Msk& mask) {
  // The sizes are tested before the quotients below, which would otherwise divide by zero.
  if (mask.lWidth < 1 || mask.lHeight < 1 || mask.lWidth > mask.lPitch) return false;
  // Integer quotients leave some slack: for a 1280 x 720 image, masks of 320 x 180 and 300 x 180
  // both give 4 and 4 and pass, while 640 x 180 gives 2 and 4 and is refused.
  return image.lWidth / mask.lWidth == image.lHeight / mask.lHeight;
}

}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t QSE_Create(hMemMgr mem, QSE_HANDLE* handle) {
  if (handle == nullptr) return kMissing;
  auto* h = AllocateZeroed<__tag_QSE_HANDLE>(mem, 1);
  if (h == nullptr) return kOutOfMemory;
  h->hMem = mem;
  h->pOutMask = AllocateZeroed<Msk>(mem, 1);
  h->plTracked = AllocateZeroed<int32_t>(mem, kMaxFaceSlots);
  h->ppFgCounts = AllocateZeroed<int32_t*>(mem, kMaxFaceSlots);
  h->ppBgCounts = AllocateZeroed<int32_t*>(mem, kMaxFaceSlots);
  h->plFgTotal = AllocateZeroed<int32_t>(mem, kMaxFaceSlots);
  h->plBgTotal = AllocateZeroed<int32_t>(mem, kMaxFaceSlots);
  h->ppPrevRect = AllocateZeroed<QSE_RECT*>(mem, kMaxFaceSlots);
  h->ppPrevMask = AllocateZeroed<Mask*>(mem, kMaxFaceSlots);
  // One test after all the allocations is enough, since none of them reads another's block. The
  // caller's handle variable is written only on success.
  if (h->pOutMask == nullptr || h->plTracked == nullptr || h->ppFgCounts == nullptr || h->ppBgCounts == nullptr ||
      h->plFgTotal == nullptr || h->plBgTotal == nullptr || h->ppPrevRect == nullptr || h->ppPrevMask == nullptr) {
    FreeHandle(h);  // a partly made handle is given back whole
    return kOutOfMemory;
  }
  *handle = h;
  return kOk;
}

void QSE_Release(QSE_HANDLE handle) {
  if (handle != nullptr) FreeHandle(handle);
}

const QVERSION* QSE_GetVersion(void) {
  // Static storage: the pointer stays valid for the whole run and is not the caller's to free.
  static const QVERSION kVersion = {2,
                                    0,
                                    0,
                                    1902,
                                    "Quorvel SkinExtract 2.0.0.1902",
                                    "10/15/2015",
                                    "Copyright (c) 2015 Quorvel. All rights reserved."};
  return &kVersion;
}

int32_t QSE_Image_SkinExtract(QSE_HANDLE handle, const Img* image, const Faceinfo* faces, Msk* mask) {
  if (handle == nullptr || faces == nullptr || faces->prtFaces == nullptr || image == nullptr || mask == nullptr) {
    return kMissing;
  }
  if (faces->lFaceNum < 1) return kNoFaces;
  if (!IsInputFormat(image->lPixelArrayFormat)) return kBadFormat;
  if (!PlanesPresent(*image) || image->lWidth < 1 || image->lHeight < 1) return kMissing;
  const hMemMgr mem = handle->hMem;
  if (mask->pData != nullptr) {
    if (!MaskFits(*image, *mask)) return kMaskMisfit;
  } else {
    int64_t widest = 0;  // the caller's rectangles are not yet clamped: a difference may pass 32 bits
    for (int32_t i = 0; i < faces->lFaceNum; ++i) {
      widest = std::max(widest, int64_t{faces->prtFaces[i].right} - faces->prtFaces[i].left);
    }
    int32_t w = image->lWidth;
    int32_t h = image->lHeight;
    if (widest > 0) {
      // The floor of 1 keeps the mask from growing past the image. A widest face of 280 in a 1280
      // x 720 image gives s = 4 and a 320 x 180 mask; without a face of positive width the mask
      // takes the image's size.
      const float s = std::max(1.0f, static_cast<float>(widest) / kMaskFaceWidth);
      w = static_cast<int32_t>(static_cast<float>(image->lWidth) / s);
      h = static_cast<int32_t>(static_cast<float>(image->lHeight) / s);
    }
    // A face rectangle far wider than the image would shrink the mask to nothing: no face can be pasted there.
    if (w < 1 || h < 1) return kBadGeometry;
    const int32_t status = MakeOutputMask(handle, mask, w, h);
    if (status != kOk) return status;
  }
  // Cleared for a caller's mask too: the pastes merge by maximum, so old values would show
  // through.
  std::memset(mask->pData, 0, static_cast<size_t>(mask->lPitch) * static_cast<size_t>(mask->lHeight));
  // The adjustment below changes the rectangles in place, so it works on a copy and the caller's
  // list stays as given.
  OwnedFaces copy(mem);
  int32_t status = qfvideomskd_FaceinfoCpy(mem, faces, &copy.faces());
  if (status != kOk) return status;
  status = qfvideomskd_FaceinfoAdjust(&copy.faces(), image->lWidth, image->lHeight);
  if (status != kOk) return status;
  for (int32_t i = 0; i < copy.faces().lFaceNum; ++i) {
    status = ExtractStillFace(mem, *image, copy.faces(), i, mask);
    if (status != kOk) return status;  // one failing face ends the call; earlier faces stay pasted
  }
  return kOk;
}
