// Video frames: faces keep slots from frame to frame. A tracked face is matted from its previous mask moved with
// it, with colour counts accumulated over the stream (decaying by 7/8 a frame); a new face mask replaces the old
// one only when the face moved or the mask changed enough; the frame's result is blended with the last one.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/pooled.h"
#include "skin_extract/api/face_geometry.h"
#include "skin_extract/api/frame_threads.h"
#include "skin_extract/api/handle.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Tracking state (previous rectangles, previous masks and the blended result) lives in a frame of
// this width, whatever the image size.
constexpr int32_t kWorkWidth = 360;
constexpr int32_t kVideoTolerance = 20;
constexpr int32_t kVideoZoomWeight = 0;
constexpr float kMaskFaceWidth = 70.0f;
constexpr int32_t kTrimapThreshold = 121;
constexpr int32_t kMaxVideoPasses = 3;
constexpr int32_t kHistBins = 32;
constexpr int32_t kHistCells = kHistBins * kHistBins * kHistBins;

// The working frame's height, 360 x height / width; 0 without width or when a tall, narrow image takes it past 32
// bits.
int32_t WorkHeight(const Img& image) {
  if (image.lWidth < 1) return 0;
  // Rounded down: a 1280 x 720 image gives 202, not 202.5. Callers refuse a result below 1.
  const int64_t height = int64_t{kWorkWidth} * image.lHeight / image.lWidth;
  return height > INT32_MAX ? 0 : static_cast<int32_t>(height);
}

// One working-frame mask per face, freed on scope exit unless a slot took it over.
class FaceMasks {
 public:
  // The array starts as null pointers, so the destructor can tell which masks were made when Make
  // stops halfway.
  FaceMasks(hMemMgr mem, int32_t count) : mem_(mem), masks_(Pooled<Mask*[]>::Make(mem, static_cast<size_t>(count))) {}
  FaceMasks(const FaceMasks&) = delete;
  FaceMasks& operator=(const FaceMasks&) = delete;
  // A slot takes a mask over by exchanging the entry here for null, which is why such a mask is
  // not freed twice.
  ~FaceMasks() {
    for (Mask*& m : masks_) Free(mem_, &m);
  }
  bool Make(int32_t w, int32_t h) {
    if (!masks_) return false;
    for (Mask*& m : masks_) {
      // The record is stored in the array before its pixels are made, so a failure on the next
      // line still leaves it to the destructor.
      m = Pooled<Mask[]>::Make(mem_, 1).release();
      if (m == nullptr || qfvideomskd_MaskCreate(mem_, m, w, h) != kOk) return false;
      qfvideomskd_MaskSet(m, 0);
    }
    return true;
  }
  Mask*& operator[](int32_t i) { return masks_[i]; }
  Mask** get() { return masks_.get(); }

  static void Free(hMemMgr mem, Mask** mask) {
    if (*mask == nullptr) return;
    qfvideomskd_MaskRelease(mem, *mask);
    MMemFree(mem, *mask);
    *mask = nullptr;
  }

 private:
  hMemMgr mem_;
  Pooled<Mask*[]> masks_;
};

// Callers divide by the mask's width and height after this test, so it has to refuse zero sizes as
// well as missing pixels.
bool HasSize(const Mask* m) { return m != nullptr && m->pData != nullptr && m->lWidth > 0 && m->lHeight > 0; }

// Ends tracking for one slot. The slot's previous mask is left in place, because KeepOrReplace
// still compares with it and FrameResult still merges it.
int32_t ReleaseFaceSlot(QSE_HANDLE h, int32_t slot) {
  if (h == nullptr) return kMissing;
  if (slot < 0 || slot >= kMaxFaceSlots) return kTooManyFaces;
  FreeBlock(h->hMem, &h->ppFgCounts[slot]);
  FreeBlock(h->hMem, &h->ppBgCounts[slot]);
  FreeBlock(h->hMem, &h->ppPrevRect[slot]);
  h->plTracked[slot] = 0;
  h->plFgTotal[slot] = 0;
  h->plBgTotal[slot] = 0;
  return kOk;
}

}  // namespace

void ReleaseAllFaces(QSE_HANDLE h) {
  // This is where the flag is cleared; it is not reset per frame, so it stays set from the first
  // accepted face until all faces are released. The choice of output mask (bStarted, bMaskGiven)
  // and the stored landmarks survive this call.
  h->lFrameFlags = 0;
  for (int32_t s = 0; s < kMaxFaceSlots; ++s) {
    ReleaseFaceSlot(h, s);
    FaceMasks::Free(h->hMem, &h->ppPrevMask[s]);
  }
  FaceMasks::Free(h->hMem, &h->pPrevMask);
  FaceMasks::Free(h->hMem, &h->pBlendMask);
  if (h->pPrevAllMask != nullptr) {
    qfvideomskd_MskRelease(h->hMem, h->pPrevAllMask);
    MMemFree(h->hMem, h->pPrevAllMask);
    h->pPrevAllMask = nullptr;
  }
}

namespace {

struct Frame {
  const Img* image;
  int32_t work_height;
  float work_scale;  // image pixels per working pixel
};

// The acceptance test of a tracked face's new matte: enough skin, mostly inside the face, little on the three
// sides away from the neck.
bool Acceptable(const MyImg& matte, const QSE_RECT& r, int32_t roll) {
  // The face rectangle is in crop pixels and sets the scale of the limits below. A 40 x 50 face
  // has area 2000, so it needs at least 400 skin pixels in all and 250 inside; a 100 x 100 crop
  // allows at most 9500.
  const int64_t area = int64_t{r.right - r.left} * (r.bottom - r.top);
  int64_t all = 0, inside = 0, above = 0, below = 0, left = 0, right = 0;
  for (int32_t y = 0; y < matte.lHeight; ++y) {
    const uint8_t* row = ByteRow(matte, y);
    for (int32_t x = 0; x < matte.lWidth; ++x) {
      // Only full skin counts; soft matte values are ignored.
      if (row[x] != 255) continue;
      ++all;
      // Strict comparisons: a pixel on the rectangle's edge lines counts in the total but in none
      // of the five zones.
      const bool in_x = r.left < x && x < r.right;
      const bool in_y = r.top < y && y < r.bottom;
      inside += in_x && in_y;
      above += in_x && y < r.top;
      below += in_x && y > r.bottom;
      left += x < r.left && in_y;
      right += x > r.right && in_y;
    }
  }
  const auto most = static_cast<int64_t>(0.95 * matte.lWidth * matte.lHeight);
  if (all < area / 5 || all > most || inside < area / 8) return false;
  int64_t away = 0;
  // The side left out is where the neck lies: below for an upright face, right for 46..135, above
  // for 136..224 and left for 225..315. Skin there does not count against the matte.
  if (roll < 46 || roll > 315) {
    away = left + above + right;
  } else if (roll <= 135) {
    away = left + above + below;
  } else if (roll <= 224) {
    away = right + left + below;
  } else {
    away = right + above + below;
  }
  return away <= inside;
}

// Takes the crop's colour counts into the slot, the old counts decaying by 7/8.
int32_t Accumulate(QSE_HANDLE h, int32_t f, const Img& crop, const MyImg& matte) {
  // The histograms come from the handle's memory, not a worker's, because their count arrays move
  // into the slot and outlive the call.
  const hMemMgr mem = h->hMem;
  OwnedHist fg(mem, kHistBins, kHistBins, kHistBins);
  OwnedHist bg(mem, kHistBins, kHistBins, kHistBins);
  int32_t status = fg.Create();
  if (status == kOk) status = bg.Create();
  if (status != kOk) return status;
  if (crop.lPixelArrayFormat != kFmtYuyv) return kBadFormat;
  status = qfvideomskd_CalcHistogram(&crop, &matte, 255, 0, &fg.hist(), &bg.hist());
  if (status != kOk) return status;
  // With a steady c new counts per frame a cell settles near 8c, so the sums stay bounded over a
  // long stream. An old count of 800 becomes 700, and a lone 1 drops to 0.
  auto decay = [](int32_t old) { return (old * 7) >> 3; };
  // A slot without earlier counts starts from this frame's alone.
  if (h->ppFgCounts[f] != nullptr && h->ppBgCounts[f] != nullptr) {
    for (int32_t i = 0; i < kHistCells; ++i) {
      fg.hist().plCounts[i] += decay(h->ppFgCounts[f][i]);
      bg.hist().plCounts[i] += decay(h->ppBgCounts[f][i]);
    }
    fg.hist().lTotal += decay(h->plFgTotal[f]);
    bg.hist().lTotal += decay(h->plBgTotal[f]);
  }
  // Nothing in the slot's counts has changed up to here, so an error above leaves the old model
  // whole. From here the slot owns the new arrays, and the histograms' pointers are cleared so
  // that their owners do not free them on return.
  FreeBlock(mem, &h->ppFgCounts[f]);
  FreeBlock(mem, &h->ppBgCounts[f]);
  h->ppFgCounts[f] = fg.hist().plCounts;
  h->ppBgCounts[f] = bg.hist().plCounts;
  fg.hist().plCounts = nullptr;
  bg.hist().plCounts = nullptr;
  h->plFgTotal[f] = fg.hist().lTotal;
  h->plBgTotal[f] = bg.hist().lTotal;
  return kOk;
}

// The previous frame's mask moved with the face, as a 0 / 255 trimap of the crop's size.
void MovedTrimap(const Mask& previous, const QSE_RECT& region_prev, float s, int32_t shift_x, int32_t shift_y,
                 MyImg* trimap) {
  // Previous-mask pixels per crop pixel in Q16: s = 0.5 gives 32768. The products below are taken
  // in 64 bits so that a large coordinate cannot overflow.
  const auto step = static_cast<int32_t>(65536.0f * s);
  for (int32_t y = 0; y < trimap->lHeight; ++y) {
    // The shift is subtracted because a face that moved down is found higher in the old mask. With
    // region top 100, shift 4, row 10 and s = 0.5 the row read is 100 - 4 + 5 = 101. Rows outside
    // the mask repeat its border row.
    const int32_t sy =
        Clamp(region_prev.top - shift_y + static_cast<int32_t>((int64_t{y} * step) >> 16), 0, previous.lHeight - 1);
    const uint8_t* in = previous.pData + static_cast<ptrdiff_t>(sy) * previous.lPitch;
    uint8_t* out = ByteRow(*trimap, y);
    for (int32_t x = 0; x < trimap->lWidth; ++x) {
      const int32_t sx =
          Clamp(region_prev.left - shift_x + static_cast<int32_t>((int64_t{x} * step) >> 16), 0, previous.lWidth - 1);
      out[x] = in[sx] >= kTrimapThreshold ? 255 : 0;
    }
  }
}

int32_t TrackedMatting(hMemMgr mem, QSE_HANDLE h, int32_t f, const Frame& frame, const QSE_RECT& region,
                       const QSE_RECT& face, const Img& crop, const FaceItem& item, MyImg* matte) {
  // Relies on the caller's tracked test: the previous mask has a size, and the slot has a
  // rectangle and both count arrays.
  const Mask& previous = *h->pPrevMask;
  QSE_RECT region_prev{};
  qfvideomskd_TransformRect(&region, &region_prev, previous.lWidth, previous.lHeight, 0, 0,
                            static_cast<float>(frame.image->lWidth) / static_cast<float>(previous.lWidth));
  // Previous-mask pixels per crop pixel, used both to step through the old mask and to express the
  // cap on the shift.
  const float s = static_cast<float>(region_prev.right - region_prev.left) / static_cast<float>(crop.lWidth);
  QSE_RECT work{};
  qfvideomskd_TransformRect(&face, &work, kWorkWidth, frame.work_height, 0, 0, frame.work_scale);
  const QSE_RECT& prev = *h->ppPrevRect[f];
  // Movement of the face's centre since the last frame. Both rectangles are in working-frame
  // pixels, which is also the scale of the previous mask that the shift is applied to.
  const int32_t dx = (work.left + work.right) / 2 - (prev.left + prev.right) / 2;
  const int32_t dy = (work.top + work.bottom) / 2 - (prev.top + prev.bottom) / 2;
  const auto cap = static_cast<int32_t>(10.0f * s);  // the shift is capped on the positive side only
  OwnedImage trimap(mem, crop.lWidth, crop.lHeight, 8, 1);
  if (!trimap) return kOutOfMemory;
  // Two thirds of the movement is applied: dx = 9 gives 6, and with s = 0.5 the cap of 5 then
  // holds it at 5.
  MovedTrimap(previous, region_prev, s, std::min(2 * dx / 3, cap), std::min(2 * dy / 3, cap), trimap.get());
  // The model points straight at the slot's arrays, so they must stay in place through the passes;
  // Accumulate replaces them after the matting is done.
  const QSE_COLOUR_MODEL model{0, h->plFgTotal[f], h->plBgTotal[f], h->ppFgCounts[f], h->ppBgCounts[f]};
  // Each pass uses the last pass's matte as its trimap, until the matte settles or the passes run
  // out. The last matte is used even if it has not settled.
  for (int32_t pass = 0; pass < kMaxVideoPasses; ++pass) {
    std::memset(matte->pData, 0, static_cast<size_t>(matte->lSize));
    const int32_t status = qfvideomskd_FaceMatting_video(mem, &crop, &item, trimap.get(), &model, matte);
    if (status != kOk) return status;
    int64_t n = 0, change = 0;
    for (int32_t y = 0; y < matte->lHeight; ++y) {
      const uint8_t* a = ByteRow(*matte, y);
      const uint8_t* b = ByteRow(*trimap, y);
      for (int32_t x = 0; x < matte->lWidth; ++x) n += a[x] == 255, change += std::abs(a[x] - b[x]);
    }
    std::memcpy(trimap->pData, matte->pData, static_cast<size_t>(matte->lSize));
    // Settled means a summed change of at most 30 levels per skin pixel: with 1000 skin pixels the
    // loop ends at a change of 30000 or less. An empty matte from an empty trimap also ends it.
    if (30 * n >= change) break;
  }
  return kOk;
}

// One face: temporaries come from `mem`, the slot's colour counts from the handle's memory manager.
int32_t ExtractOneFace(hMemMgr mem, QSE_HANDLE h, const Faceinfo& faces, const Frame& frame, int32_t f, Mask* target) {
  const Img& image = *frame.image;
  const QSE_RECT& rect = faces.prtFaces[f];
  // Acceptable compares the roll with fixed degree ranges, so it is normalised first; without
  // angles the face counts as upright.
  const int32_t roll = faces.plAngles != nullptr ? NormaliseRoll(faces.plAngles[f]) : 0;
  if (target == nullptr) return kMissing;
  OwnedPlanes crop(mem);
  FaceCut cut{};
  int32_t status =
      CutFace(mem, image, rect, roll, kVideoTolerance, frame.work_scale, kVideoZoomWeight, &cut, &crop.image());
  if (status != kOk) return status;
  const QSE_RECT& region = cut.region;
  const float zoom = cut.zoom;
  const Img& c = crop.image();
  OwnedImage matte(mem, c.lWidth, c.lHeight, 8, 1);
  if (!matte) return kOutOfMemory;
  QSE_RECT in_crop{};
  qfvideomskd_TransformRect(&rect, &in_crop, c.lWidth, c.lHeight, region.left, region.top, zoom);
  // No landmarks are passed on for video; the matting gets the rectangle and the roll.
  const FaceItem item{in_crop.left, in_crop.top, in_crop.right, in_crop.bottom, roll, 0, nullptr};
  // All of this state is needed by TrackedMatting. A face that lacks any part of it is matted from
  // scratch, as in a still image.
  const bool tracked = h->ppPrevRect[f] != nullptr && h->plTracked[f] != 0 && HasSize(h->pPrevMask) &&
                       h->ppFgCounts[f] != nullptr && h->ppBgCounts[f] != nullptr;
  status = tracked ? TrackedMatting(mem, h, f, frame, region, rect, c, item, matte.get())
                   : qfvideomskd_Facematting_Img(mem, &c, &item, matte.get(), 1);
  if (status != kOk) return status;
  // Tested before Accumulate so that a refused matte does not enter the colour counts. The refused
  // matte is still pasted below: the face loses its tracking, not its place in this frame.
  if (!Acceptable(*matte, in_crop, roll)) {
    ReleaseFaceSlot(h, f);  // also clears the tracked flag
  } else {
    h->plTracked[f] = 1;
    // Face ranges of one frame may run on several threads; this is the one word they all write.
    std::atomic_ref<int32_t>(h->lFrameFlags).fetch_or(1, std::memory_order_relaxed);
    status = Accumulate(h, f, c, *matte);
    if (status != kOk) return status;
  }
  // The whole crop region, not just the face rectangle, is mapped to the working frame, since the
  // matte covers all of it.
  QSE_RECT in_work{};
  qfvideomskd_TransformRect(&region, &in_work, kWorkWidth, frame.work_height, 0, 0, frame.work_scale);
  return PasteFaceMask(*matte, in_work, target);
}

// Links each face to the slot of the previous frame that it continues, and moves the slot's state to the face's
// index; unlinked slots are released.
void MatchSlots(QSE_HANDLE h, const Faceinfo& faces360, int32_t work_height) {
  if (h->ppPrevRect[0] == nullptr) return;
  // -1 means no slot. Without a usable previous mask all links stay so, and all slots are released
  // below.
  int32_t link[kMaxFaceSlots];
  std::fill_n(link, kMaxFaceSlots, -1);
  if (HasSize(h->pPrevMask)) {
    // 92160 is 360 in Q8. The factors carry the old rectangles over to the new working frame when
    // the image's shape changes between frames: from height 202 to 270, ky is 342 and a top of 100
    // becomes 133. With equal sizes both are 256 and nothing moves.
    const int32_t kx = 92160 / h->pPrevMask->lWidth;
    const int32_t ky = (work_height << 8) / h->pPrevMask->lHeight;
    for (int32_t s = 0; s < kMaxFaceSlots && h->ppPrevRect[s] != nullptr; ++s) {
      QSE_RECT& r = *h->ppPrevRect[s];
      r = {(r.left * kx) >> 8, (r.top * ky) >> 8, (r.right * kx) >> 8, (r.bottom * ky) >> 8};
    }
    bool taken[kMaxFaceSlots] = {};
    for (int32_t f = 0; f < faces360.lFaceNum; ++f) {
      const QSE_RECT& a = faces360.prtFaces[f];
      int32_t best = -1;
      int32_t best_distance = 100000;
      for (int32_t s = f; s < kMaxFaceSlots && h->ppPrevRect[s] != nullptr; ++s) {
        if (taken[s]) continue;
        const QSE_RECT& b = *h->ppPrevRect[s];
        // The distance is the sum of the four edge differences, so a change of size counts as well
        // as a move. On a tie the lower slot wins.
        const int32_t d = std::abs(a.left - b.left) + std::abs(a.top - b.top) + std::abs(a.right - b.right) +
                          std::abs(a.bottom - b.bottom);
        if (d < best_distance) best = s, best_distance = d;
      }
      if (best < 0) continue;
      const QSE_RECT& b = *h->ppPrevRect[best];
      const int32_t cx = (a.left + a.right) / 2 - (b.left + b.right) / 2;
      const int32_t cy = (a.top + a.bottom) / 2 - (b.top + b.bottom) / 2;
      const uint32_t centre = LSQRT(static_cast<uint32_t>(cx * cx + cy * cy));
      // A third of width plus height: a 60 x 75 face gives 45, so its centre may have moved by 44
      // pixels at most. A slot that is too far away is not marked taken and stays open to later
      // faces.
      const int32_t reach = ((a.right - a.left) + (a.bottom - a.top)) / 3;
      if (static_cast<int64_t>(centre) < reach) taken[best] = true, link[f] = best;
    }
  }
  bool linked[kMaxFaceSlots] = {};
  for (int32_t f = 0; f < kMaxFaceSlots; ++f) {
    if (link[f] >= 0) linked[link[f]] = true;
  }
  // Released before the move, so blocks that no face continues are freed while the slot still
  // points to them.
  for (int32_t s = 0; s < kMaxFaceSlots; ++s) {
    if (!linked[s]) ReleaseFaceSlot(h, s);
  }
  // Counts, totals and rectangles follow their face; each source is cleared as it moves so nothing is freed twice.
  int32_t* fg[kMaxFaceSlots] = {};
  int32_t* bg[kMaxFaceSlots] = {};
  QSE_RECT* rect[kMaxFaceSlots] = {};
  int32_t fg_total[kMaxFaceSlots] = {};
  int32_t bg_total[kMaxFaceSlots] = {};
  for (int32_t f = 0; f < kMaxFaceSlots; ++f) {
    const int32_t s = link[f];
    if (s < 0) continue;
    fg[f] = std::exchange(h->ppFgCounts[s], nullptr);
    bg[f] = std::exchange(h->ppBgCounts[s], nullptr);
    rect[f] = std::exchange(h->ppPrevRect[s], nullptr);
    fg_total[f] = h->plFgTotal[s];
    bg_total[f] = h->plBgTotal[s];
  }
  // Written back only after all links have been gathered in the local arrays, so no slot is
  // overwritten before it has been read.
  for (int32_t f = 0; f < kMaxFaceSlots; ++f) {
    h->ppFgCounts[f] = fg[f], h->ppBgCounts[f] = bg[f], h->ppPrevRect[f] = rect[f];
    h->plFgTotal[f] = fg_total[f], h->plBgTotal[f] = bg_total[f];
    if (link[f] < 0) ReleaseFaceSlot(h, f);
  }
}

// Whether the face moved too little for a new mask to matter, by its 95 landmarks against the last frame's.
bool IsStill(const QSE_HANDLE h, const Faceinfo& faces, int32_t f) {
  // Without a full set of 95 points there is nothing to measure, and the mask difference in
  // KeepOrReplace decides alone.
  if (faces.pLandmarks == nullptr) return true;
  const QSE_POINTS& set = faces.pLandmarks[f];
  if (set.pi32Points == nullptr || set.lPtNum != kOutlinePoints) return true;
  const int32_t* p = set.pi32Points;
  const int32_t* q = h->aPrevPoints[f];
  // Differences in 64 bits: a host's points may lie anywhere in 32.
  auto moved = [p, q](int32_t k) {
    return std::abs(int64_t{p[2 * k]} - q[2 * k]) + std::abs(int64_t{p[2 * k + 1]} - q[2 * k + 1]);
  };
  // The distance between points 0 and 18 is the unit of movement, which makes the limits
  // independent of the face's size. The 0.01 keeps the divisor above zero when the two points
  // coincide.
  const double e =
      std::hypot(static_cast<double>(int64_t{p[0]} - p[36]), static_cast<double>(int64_t{p[1]} - p[37])) + 0.01;
  int64_t total = 0;
  for (int32_t k = 0; k < kOutlinePoints; ++k) total += moved(k);
  // With e near 100 a total of about 70 over the 95 points is allowed, less than one pixel each.
  if ((static_cast<double>(total) + 0.01) / e > 0.7) return false;
  // A single point among 0, 3, ... 18 may give the movement away even when the total is small:
  // with e near 100, a shift of 9 pixels at one of them is enough.
  for (int32_t k = 0; k <= 18; k += 3) {
    if (static_cast<double>(moved(k)) / e > 0.08) return false;
  }
  return true;
}

// The new face mask F replaces the slot's previous one P when the face moved or F differs enough from P.
void KeepOrReplace(QSE_HANDLE h, const Faceinfo& faces, const QSE_RECT& box_rect, int32_t f, Mask** fresh) {
  Mask*& previous = h->ppPrevMask[f];
  // A first mask or a new size is taken without comparison. Past this point both masks have the
  // same size, which the pixel loop relies on.
  if (previous == nullptr || previous->lWidth != (*fresh)->lWidth || previous->lHeight != (*fresh)->lHeight) {
    FaceMasks::Free(h->hMem, &previous);
    previous = std::exchange(*fresh, nullptr);
    return;
  }
  const int32_t w = box_rect.right - box_rect.left;
  const int32_t hh = box_rect.bottom - box_rect.top;
  // The comparison covers the face box widened by half its size on each side, clipped to the mask:
  // a box from 100 to 160 is compared from 70 to 190.
  const int32_t x0 = std::max(0, box_rect.left - w / 2), x1 = std::min(previous->lWidth, box_rect.right + w / 2);
  const int32_t y0 = std::max(0, box_rect.top - hh / 2), y1 = std::min(previous->lHeight, box_rect.bottom + hh / 2);
  int64_t sum = 0, count = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* p = previous->pData + static_cast<ptrdiff_t>(y) * previous->lPitch;
    const uint8_t* n = (*fresh)->pData + static_cast<ptrdiff_t>(y) * (*fresh)->lPitch;
    for (int32_t x = x0; x < x1; ++x) sum += std::abs(p[x] - n[x]), count += n[x] > 60;
  }
  // Replaced when the summed difference exceeds 40 levels per fresh pixel above 60. Otherwise the
  // old mask stays, which keeps small matting noise out of the result, and the fresh one is freed
  // with its FaceMasks.
  if (40 * count < sum || !IsStill(h, faces, f)) {
    FaceMasks::Free(h->hMem, &previous);
    previous = std::exchange(*fresh, nullptr);
  }
}

int32_t PrepareOutput(QSE_HANDLE h, const Img& image, const Faceinfo& faces360, int32_t work_height, Msk* mask) {
  // The first frame that gets here settles whether the caller supplies the mask or the handle
  // makes it. Later frames follow that choice, even after all faces have been released.
  if (h->bStarted == 0) {
    h->bStarted = 1;
    if (mask->pData != nullptr) {
      if (!MaskFits(image, *mask)) return kMaskMisfit;
      h->bMaskGiven = 1;
    }
  }
  if (h->bMaskGiven != 0) {
    // The first frame's mask is used as it comes; a later record without data, or wider than its pitch, is refused.
    if (mask->pData == nullptr || mask->lWidth > mask->lPitch || mask->lWidth < 1 || mask->lHeight < 1) {
      return kMaskMisfit;
    }
  } else {
    // Widths are in the 360 wide working frame: a widest face of 105 gives s = 1.5, so with a
    // working height of 202 the mask is 240 x 134. Up to 70 the mask keeps the working size.
    int32_t widest = 0;
    for (int32_t i = 0; i < faces360.lFaceNum; ++i) {
      widest = std::max(widest, faces360.prtFaces[i].right - faces360.prtFaces[i].left);
    }
    const float s = static_cast<float>(widest) / kMaskFaceWidth;
    int32_t w = kWorkWidth, hh = work_height;
    if (s >= 1.0f) {
      w = static_cast<int32_t>(static_cast<float>(kWorkWidth) / s);
      hh = static_cast<int32_t>(static_cast<float>(work_height) / s);
    }
    const int32_t status = MakeOutputMask(h, mask, w, hh);
    if (status != kOk) return status;
  }
  // Needed although the result is written over it: the gray resize leaves pixels that map to the
  // source's last row or column untouched, and they must read 0.
  std::memset(mask->pData, 0, static_cast<size_t>(mask->lPitch) * static_cast<size_t>(mask->lHeight));
  return kOk;
}

// The union of this frame's fresh face masks becomes the previous mask; tracked faces keep their rectangles.
int32_t RememberFrame(QSE_HANDLE h, const Faceinfo& faces360, FaceMasks& masks, int32_t w, int32_t hh) {
  // The record is made once and kept; its pixels are made anew each frame, because the working
  // height may have changed.
  if (h->pPrevMask == nullptr) {
    h->pPrevMask = Pooled<Mask[]>::Make(h->hMem, 1).release();
    if (h->pPrevMask == nullptr) return kOutOfMemory;
  }
  qfvideomskd_MaskRelease(h->hMem, h->pPrevMask);
  const int32_t status = qfvideomskd_MaskCreate(h->hMem, h->pPrevMask, w, hh);
  if (status != kOk) return status;
  qfvideomskd_MaskSet(h->pPrevMask, 0);
  for (int32_t f = 0; f < faces360.lFaceNum; ++f) {
    // Reads the entry of each face without a null test, so this must run before KeepOrReplace,
    // which may move masks out of the array.
    const Mask& m = *masks[f];
    for (int32_t y = 0; y < hh; ++y) {
      uint8_t* out = h->pPrevMask->pData + static_cast<ptrdiff_t>(y) * h->pPrevMask->lPitch;
      const uint8_t* in = m.pData + static_cast<ptrdiff_t>(y) * m.lPitch;
      for (int32_t x = 0; x < w; ++x) out[x] = std::max(out[x], in[x]);
    }
  }
  // All old rectangles go first. A face that is not tracked gets none, so it cannot be matted from
  // the previous mask on the next frame.
  for (int32_t s = 0; s < kMaxFaceSlots; ++s) FreeBlock(h->hMem, &h->ppPrevRect[s]);
  for (int32_t f = 0; f < faces360.lFaceNum; ++f) {
    if (h->plTracked[f] == 0) continue;
    h->ppPrevRect[f] = Pooled<QSE_RECT[]>::Make(h->hMem, 1).release();
    if (h->ppPrevRect[f] == nullptr) return kOutOfMemory;
    *h->ppPrevRect[f] = faces360.prtFaces[f];
  }
  return kOk;
}

// The maximum of the slots' masks, blended with the last frame's result, scaled into the output.
int32_t FrameResult(QSE_HANDLE h, int32_t count, int32_t w, int32_t hh, Msk* mask) {
  const hMemMgr mem = h->hMem;
  Mask result{};
  int32_t status = qfvideomskd_MaskCreate(mem, &result, w, hh);
  if (status != kOk) return status;
  qfvideomskd_MaskSet(&result, 0);
  for (int32_t f = 0; f < count; ++f) {
    const Mask* m = h->ppPrevMask[f];
    // A slot may still hold a mask of another working height or none at all; it then adds nothing.
    if (m == nullptr || m->lWidth != w || m->lHeight != hh) continue;
    for (int32_t y = 0; y < hh; ++y) {
      uint8_t* out = result.pData + static_cast<ptrdiff_t>(y) * result.lPitch;
      const uint8_t* in = m->pData + static_cast<ptrdiff_t>(y) * m->lPitch;
      for (int32_t x = 0; x < w; ++x) out[x] = std::max(out[x], in[x]);
    }
  }
  if (h->pBlendMask == nullptr) h->pBlendMask = Pooled<Mask[]>::Make(mem, 1).release();
  if (h->pBlendMask == nullptr) {
    qfvideomskd_MaskRelease(mem, &result);
    return kOutOfMemory;
  }
  Mask& blend = *h->pBlendMask;
  // With no history yet, this frame's result goes out unblended and becomes the history.
  if (blend.pData == nullptr) {
    status = qfvideomskd_MaskCreate(mem, &blend, w, hh);
    if (status == kOk) qfvideomskd_MaskCpy(&result, &blend);
  } else if (blend.lWidth == w && blend.lHeight == hh) {
    for (int32_t y = 0; y < hh; ++y) {
      uint8_t* a = blend.pData + static_cast<ptrdiff_t>(y) * blend.lPitch;
      uint8_t* b = result.pData + static_cast<ptrdiff_t>(y) * result.lPitch;
      for (int32_t x = 0; x < w; ++x) {
        // Leans to the lower value, so new skin fades in: 0 before and a steady 200 now give 50,
        // then 87, then 115. Skin that vanishes drops from 200 to 50 at once. The value is written
        // to both masks, one as history and one as output.
        const int32_t lo = std::min(a[x], b[x]), hi = std::max(a[x], b[x]);
        a[x] = b[x] = static_cast<uint8_t>((3 * lo + hi) >> 2);
      }
    }
  } else {
    qfvideomskd_MaskRelease(mem, &blend);  // re-made on the next frame
  }
  // The output width is a divisor below, so empty sizes are turned away first.
  if (status == kOk && (mask->lWidth <= 0 || mask->lHeight <= 0 || w <= 0 || hh <= 0)) status = kNothing;
  if (status == kOk) {
    // One band covers the whole output and runs in place. The scale comes from the widths and
    // serves both axes: 360 to 240 gives 1.5 source pixels per output pixel.
    ResizeGrayRecord band{.destination = mask->pData,
                          .destination_pitch = mask->lPitch,
                          .first_column = 0,
                          .first_row = 0,
                          .end_column = mask->lWidth,
                          .end_row = mask->lHeight,
                          .source = result.pData,
                          .source_width = w,
                          .source_height = hh,
                          .source_pitch = result.lPitch,
                          .scale = static_cast<float>(w) / static_cast<float>(mask->lWidth),
                          .result = 0};
    ResizeGraySimpleThread(&band);
  }
  qfvideomskd_MaskRelease(mem, &result);
  return status;
}

}  // namespace

int32_t ExtractFaceVideo(hMemMgr mem, QSE_HANDLE handle, const Faceinfo* faces, const Img* image, int32_t first,
                         int32_t last, Mask** face_masks) {
  if (handle == nullptr || faces == nullptr || image == nullptr || face_masks == nullptr) return kBadGeometry;
  if (image->lWidth < 1 || image->lHeight < 1) return kBadGeometry;
  const int32_t work_height = WorkHeight(*image);
  if (work_height < 1) return kBadGeometry;
  const Frame frame{image, work_height, static_cast<float>(image->lWidth) / kWorkWidth};
  // The range is not checked against the face count or the slots, so the caller must keep it
  // within both. An empty range returns 0. An error ends the loop, while faces already done keep
  // their pastes and slot changes.
  for (int32_t f = first; f <= last; ++f) {
    const int32_t status = ExtractOneFace(mem, handle, *faces, frame, f, face_masks[f]);
    if (status != kOk) return status;
  }
  return kOk;
}

int32_t DealFaceThread(void* record) {
  auto& r = *static_cast<DealFaceRecord*>(record);
  r.result = ExtractFaceVideo(r.memory, r.handle, r.faces, r.image, r.first_face, r.last_face, r.face_masks);
  return r.result;
}

}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t QSE_Video_SkinExtract(QSE_HANDLE handle, const Img* image, const Faceinfo* faces, Msk* mask) {
  if (handle == nullptr || faces == nullptr) return kMissing;
  // A frame without faces ends all tracking, so the next face starts afresh. This comes before the
  // image and mask are tested, so they may be null here.
  if (faces->lFaceNum < 1) {
    ReleaseAllFaces(handle);
    return kNoFaces;
  }
  if (faces->prtFaces == nullptr || image == nullptr || mask == nullptr) return kMissing;
  if (!IsInputFormat(image->lPixelArrayFormat)) return kBadFormat;
  if (faces->lFaceNum > kMaxFaceSlots) return kTooManyFaces;
  if (image->ppu8Plane[0] == nullptr) return kMissing;
  const int32_t work_height = WorkHeight(*image);
  if (image->lWidth < 1 || image->lHeight < 1 || work_height < 1) return kBadGeometry;
  const hMemMgr mem = handle->hMem;
  const float scale_x = static_cast<float>(image->lWidth) / kWorkWidth;
  // Taken from the rounded height, so it differs slightly from scale_x: 1280 x 720 gives 720 / 202
  // = 3.564 against 3.556.
  const float scale_y = static_cast<float>(image->lHeight) / static_cast<float>(work_height);
  OwnedFaces faces360(mem);
  int32_t status = qfvideomskd_FaceinfoResize(mem, scale_x, scale_y, faces, &faces360.faces());
  if (status == kOk) status = qfvideomskd_FaceinfoAdjust(&faces360.faces(), kWorkWidth, work_height);
  if (status == kOk) status = PrepareOutput(handle, *image, faces360.faces(), work_height, mask);
  if (status != kOk) return status;
  const int32_t count = faces->lFaceNum;
  FaceMasks masks(mem, count);
  if (!masks.Make(kWorkWidth, work_height)) return kOutOfMemory;

  // Must come before the extraction, which looks up the state of face f in slot f.
  MatchSlots(handle, faces360.faces(), work_height);
  // Takes the caller's faces in image coordinates; the resized copies serve matching and the
  // stored rectangles.
  status = ExtractFaceVideo(mem, handle, faces, image, 0, count - 1, masks.get());
  if (status != kOk) return status;
  if (handle->lFrameFlags != 0) {
    status = RememberFrame(handle, faces360.faces(), masks, kWorkWidth, work_height);
    if (status != kOk) return status;
  } else {
    // Drops the slots' old masks too, so the loop below takes this frame's fresh masks as they are
    // and the frame still gets a result.
    ReleaseAllFaces(handle);
  }
  OwnedFaces facesM(mem);
  status = qfvideomskd_FaceinfoResize(mem, scale_x, scale_x, faces, &facesM.faces());
  if (status != kOk) return status;
  for (int32_t f = 0; f < count; ++f) KeepOrReplace(handle, *faces, facesM.faces().prtFaces[f], f, &masks[f]);
  // Stored after the loop above, because IsStill compares with the points of the previous frame.
  if (faces->pLandmarks != nullptr) {
    for (int32_t f = 0; f < count; ++f) {
      const QSE_POINTS& set = faces->pLandmarks[f];
      int32_t* stored = handle->aPrevPoints[f];
      if (set.pi32Points == nullptr) {
        std::memset(stored, 0, sizeof(handle->aPrevPoints[f]));  // only this face's points
        continue;
      }
      // Points beyond 95 are dropped; with fewer, the rest of the stored row keeps its earlier
      // values.
      const int32_t n = std::min(set.lPtNum, kOutlinePoints);
      if (n > 0) std::memcpy(stored, set.pi32Points, static_cast<size_t>(n) * 2 * sizeof(int32_t));
    }
  }
  return FrameResult(handle, count, kWorkWidth, work_height, mask);
}
