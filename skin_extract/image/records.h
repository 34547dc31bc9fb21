// Inside views of the component's records, and owners that release them through the handle they came from, so an
// early return frees every work image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "portiva/skin_extract_segmentation.h"

namespace portiva::skin {

inline uint8_t* ByteRow(const MyImg& image, int32_t y) {
  return image.pData + static_cast<ptrdiff_t>(y) * image.lPitch;
}
inline int32_t* ValueRow(const MyImg& image, int32_t y) {
  // Rows of 32-bit planes start 4-aligned: the data is, and every pitch is a multiple of 4.
  return static_cast<int32_t*>(static_cast<void*>(image.pData + static_cast<ptrdiff_t>(y) * image.lPitch));
}
inline uint8_t* PlaneRow(const Img& image, int plane, int32_t y) {
  return image.ppu8Plane[plane] + static_cast<ptrdiff_t>(y) * image.pi32Pitch[plane];
}
inline uint8_t* MskRow(const Msk& mask, int32_t y) { return mask.pData + static_cast<ptrdiff_t>(y) * mask.lPitch; }

// The component's rounding: the value plus 0.5 in double precision, truncated toward zero (so -0.7 gives 0). It is
// part of the results, not a nearest-integer rounding.
inline int32_t RoundHalfUp(double value) {
  return static_cast<int32_t>(value + 0.5);  // NOLINT(bugprone-incorrect-roundings)
}

constexpr int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Into 0..size-1, or 0 when the size is below 2.
constexpr int32_t ClampIndex(int32_t v, int32_t size) { return size < 2 ? 0 : Clamp(v, 0, size - 1); }

// A MyImg from qfvideomskd_CreateImg, released on scope exit.
class OwnedImage {
 public:
  OwnedImage() = default;
  OwnedImage(hMemMgr mem, int32_t width, int32_t height, int32_t depth, int32_t channels)
      : mem_(mem), image_(qfvideomskd_CreateImg(mem, width, height, depth, channels)) {}
  OwnedImage(OwnedImage&& other) noexcept : mem_(other.mem_), image_(std::exchange(other.image_, nullptr)) {}
  OwnedImage& operator=(OwnedImage&& other) noexcept {
    if (this != &other) {
      qfvideomskd_ReleaseImg(mem_, &image_);
      mem_ = other.mem_;
      image_ = std::exchange(other.image_, nullptr);
    }
    return *this;
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { qfvideomskd_ReleaseImg(mem_, &image_); }

  // Takes over an image made by qfvideomskd_CreateImg from `mem`.
  static OwnedImage Adopt(hMemMgr mem, MyImg* image) {
    OwnedImage owner;
    owner.mem_ = mem;
    owner.image_ = image;
    return owner;
  }
  // Hands the image over to a caller that releases it.
  MyImg* release() { return std::exchange(image_, nullptr); }

  explicit operator bool() const { return image_ != nullptr; }
  MyImg* get() const { return image_; }
  MyImg& operator*() const { return *image_; }
  MyImg* operator->() const { return image_; }

 private:
  hMemMgr mem_ = nullptr;
  MyImg* image_ = nullptr;
};

// An Img record whose planes are released on scope exit (the record itself lives here).
class OwnedPlanes {
 public:
  explicit OwnedPlanes(hMemMgr mem) : mem_(mem) {}
  OwnedPlanes(const OwnedPlanes&) = delete;
  OwnedPlanes& operator=(const OwnedPlanes&) = delete;
  ~OwnedPlanes() { qfvideomskd_ImgRelease(mem_, &image_); }

  int32_t Create(int32_t format, int32_t width, int32_t height) {
    return qfvideomskd_ImgCreate(mem_, &image_, format, width, height);
  }
  Img& image() { return image_; }

 private:
  hMemMgr mem_;
  Img image_{};
};

// A Hist whose cells are released on scope exit.
class OwnedHist {
 public:
  OwnedHist(hMemMgr mem, int32_t bins0, int32_t bins1, int32_t bins2) : mem_(mem) {
    hist_.lBins0 = bins0;
    hist_.lBins1 = bins1;
    hist_.lBins2 = bins2;
  }
  OwnedHist(const OwnedHist&) = delete;
  OwnedHist& operator=(const OwnedHist&) = delete;
  ~OwnedHist() { qfvideomskd_HistRelease(mem_, &hist_); }
  int32_t Create() { return qfvideomskd_HistCreate(mem_, &hist_); }
  Hist& hist() { return hist_; }

 private:
  hMemMgr mem_;
  Hist hist_{};
};

// Faces copied with qfvideomskd_FaceinfoCpy or _Resize, released on scope exit.
class OwnedFaces {
 public:
  explicit OwnedFaces(hMemMgr mem) : mem_(mem) {}
  OwnedFaces(const OwnedFaces&) = delete;
  OwnedFaces& operator=(const OwnedFaces&) = delete;
  ~OwnedFaces() { qfvideomskd_FaceinfoRelease(mem_, &faces_); }
  Faceinfo& faces() { return faces_; }

 private:
  hMemMgr mem_;
  Faceinfo faces_{};
};

}  // namespace portiva::skin

namespace portiva::skin {
// A roll angle brought into 0..359.
int32_t NormaliseRoll(int32_t roll);

// A face coordinate past 2^28 pixels from the origin lies far outside any image. Up to it, the margins, reaches and
// sums that face geometry adds to it stay within 32 bits.
constexpr bool NearOrigin(int32_t c) { return c >= -(int32_t{1} << 28) && c <= (int32_t{1} << 28); }
}  // namespace portiva::skin

namespace portiva::skin {
// The labelling behind both exported forms: regions of the pixels of `input` that differ from `background`.
// Returns the region count (the records in *result, freed with MMemFree), 0 when the table runs full, or
// kOutOfMemory.
// kRowTable is the exported row-table form: its table limit counts from 32,768 pixels, it leaves the background in
// the input's first row and column, and its centres are single-precision means.
// kMaskLibrary is the mask library's form: at most max(area / 32, 1000) - 2 labels, and kNoneFound when the
// table runs full.
enum class LabelForm { kPlain, kRowTable, kMaskLibrary };
int32_t LabelRegions(hMemMgr mem, const MyImg& input, int32_t background, MyImg* labels, RgnInfo** result,
                     LabelForm form = LabelForm::kPlain);
}  // namespace portiva::skin
