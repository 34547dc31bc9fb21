/*
 * Follows a face from its last rectangle by the colour model of its track when no detection
 * supports it. FollowTrackByColour scales the rectangle into the coordinates of the image planes,
 * lets a ColourTracker move it, and writes the result back or drops the track. The tracker
 * back-projects the model's likelihoods into pAuxImg, shifts a window towards their centroid and
 * accepts the place only if its histogram resembles the stored one. pAuxImg, pStretchImg and
 * lScratchHist are shared scratch memory, so tracks are followed one after another.
 * fpqf_TrackAllByColour does this for the whole table and removes duplicates.
 */
#include "face_detect/tracking/colour_tracking.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "face_detect/tracking/colour_bins.h"
#include "face_detect/tracking/tone_stretch.h"
#include "face_detect/tracking/track_table.h"
#include "face_detect/tracking/view_geometry.h"

namespace portiva::face_detect {
namespace {

constexpr int32_t kMeanShiftSteps = 5;

// An inclusive rectangle. The four fields must stay in this order and adjacent, since data() hands
// them out as the rect[4] that the shared helpers index.
struct Window {
  int32_t l, t, r, b;
  int32_t* data() { return &l; }
  const int32_t* data() const { return &l; }
};

// Built for a single track and a single call; planes and binning are fixed by the constructor,
// apart from the luma plane that ChooseLuma may replace.
class ColourTracker {
 public:
  ColourTracker(QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t i, int32_t slot)
      : tracks_(*tracks), ctx_(*ctx), i_(i), slot_(slot) {
    const bool detection =
        ctx_.lFrameMode == kModeFull && !(ctx_.lEnhance != 0 && ctx_.bFullDetect != 0 && ctx_.bToneStretched == 0);
    planes_ = detection ? ColourPlanes{ctx_.pDetImg, ctx_.pDetU, ctx_.pDetV}
                        : ColourPlanes{ctx_.pFullY, ctx_.pFullU, ctx_.pFullV};
    w_ = planes_.y->width;
    h_ = planes_.y->height;
    // Mono takes precedence over dark. The binning has to match the one the slot's model was built
    // with, because bin numbers index the likelihood table and the reference histogram directly.
    binning_ = ctx_.bMono != 0                                              ? Binning::kMono
               : (ctx_.bToneStretched != 0 || (tracks_.plDark[i] & 1) != 0) ? Binning::kDark
                                                                            : Binning::kColour;
  }

  // rect is input and output in plane coordinates and stays untouched when 0 is returned. The
  // window is widened and shifted for the search only; both changes are taken back before the
  // result is written.
  int32_t Track(int32_t* rect, int32_t cascade) {
    // Must come first: back-projection and colour check both read the luma chosen here.
    ChooseLuma();
    const int32_t ww = rect[2] - rect[0] + 1;
    const int32_t q = ww >> 2;
    const bool stretched = ctx_.bToneStretched != 0;
    Window win{rect[0], rect[1], rect[2], rect[3]};
    Clamp(&win);
    int32_t extension = 0;
    int32_t shift = 0;
    if (!stretched) {
      extension = Extend(&win, q);
      shift = Shift(&win, q, cascade);
    }
    ClearAround(win);
    BackProject(win);
    if (!MeanShift(&win)) return 0;
    UndoExtension(&win, extension);
    // Checked after the extension is gone, since the check adds its own, but before the shift is
    // undone, so that it samples the place where the likelihood was found.
    if (!ColourCheck(win)) return 0;
    if (!stretched) UndoShift(&win, shift, cascade);
    // A total move of one pixel counts as standing still and leaves rect exactly as it was;
    // FollowTrackByColour recognises a still face by that equality.
    if (std::abs(win.l - rect[0]) + std::abs(win.t - rect[1]) > 1) {
      rect[0] = win.l;
      rect[1] = win.t;
      // The side comes from the incoming width in both directions, not from the search window, and
      // is cut only at the image edge.
      rect[2] = std::min(win.l + ww - 1, w_ - 1);
      rect[3] = std::min(win.t + ww - 1, h_ - 1);
    }
    return 1;
  }

 private:
  void ChooseLuma() {
    // Borrows the buffer of the square-sum image as working memory for the transform's table.
    int32_t* table = static_cast<int32_t*>(static_cast<void*>(ctx_.pSqSumImg->data));
    if (tracks_.plAux2[i_] != 0) {
      LogTransform(planes_.y, ctx_.pStretchImg, table, 2);
      planes_.y = ctx_.pStretchImg;
    } else if ((tracks_.plDark[i_] & 1) != 0 && ctx_.bToneStretched == 0) {
      // One transform serves all dark tracks for as long as the flag stays set.
      if (ctx_.bStretchDone == 0) {
        LogTransform(planes_.y, ctx_.pStretchImg, table, 2);
        ctx_.bStretchDone = 1;
      }
      planes_.y = ctx_.pStretchImg;
    }
  }

  void Clamp(Window* win) const { ClipRect(win->data(), w_, h_); }

  // Extends the window by q toward the body; returns the amount applied.
  int32_t Extend(Window* win, int32_t q) const {
    // Returns what was really added, so that UndoExtension takes off no more than that: with b =
    // 235, q = 10 and a height of 240 the window grows by 4. The window must already be clipped.
    switch (ctx_.lOrientCode) {
      case 2: {
        const int32_t r = std::min(win->r + q, w_ - 1);
        const int32_t e = r - win->r;
        win->r = r;
        return e;
      }
      case 3: {
        const int32_t l = std::max(win->l - q, 0);
        const int32_t e = win->l - l;
        win->l = l;
        return e;
      }
      case 4: {
        const int32_t t = std::max(win->t - q, 0);
        const int32_t e = win->t - t;
        win->t = t;
        return e;
      }
      default: {
        const int32_t b = std::min(win->b + q, h_ - 1);
        const int32_t e = b - win->b;
        win->b = b;
        return e;
      }
    }
  }

  // Moves the window by up to d along one axis (sign by direction), stopping at the edge; returns the distance moved.
  static int32_t MoveAxis(int32_t* lo, int32_t* hi, int32_t d, int32_t limit) {
    // Both ends move together, so the size is kept: lo = 6 and d = -10 move by -6 and return 6.
    // The sign is not returned; UndoShift derives it again from cascade and orientation.
    if (d < 0) d = -std::min(-d, *lo);
    if (d > 0) d = std::min(d, limit - 1 - *hi);
    *lo += d;
    *hi += d;
    return d < 0 ? -d : d;
  }

  // The yaw cascades' faces lie off the window's centre: the window moves across by q. Returns the distance moved.
  int32_t Shift(Window* win, int32_t q, int32_t cascade) const {
    if (cascade != kCascadeYaw60 && cascade != kCascadeYawn60) return 0;
    const int32_t sign = cascade == kCascadeYaw60 ? 1 : -1;
    switch (ctx_.lOrientCode) {
      case 2:
        return MoveAxis(&win->t, &win->b, sign * q, h_);
      case 3:
        return MoveAxis(&win->t, &win->b, -sign * q, h_);
      default:
        return MoveAxis(&win->l, &win->r, -sign * q, w_);
    }
  }

  void ClearAround(const Window& win) const {
    const int32_t ww = win.r - win.l + 1;
    // One window width on every side. MeanShift stops before its total shift exceeds half the
    // width, so the window stays within the cleared area and never sums likelihoods left by
    // another track.
    Window grown{win.l - ww, win.t - ww, win.r + ww, win.b + ww};
    Clamp(&grown);
    qfImage* aux = ctx_.pAuxImg;
    for (int32_t y = grown.t; y <= grown.b; ++y) {
      std::memset(aux->data + static_cast<ptrdiff_t>(y) * aux->widthStep + grown.l, 0,
                  static_cast<size_t>(grown.r) - static_cast<size_t>(grown.l) + 1);
    }
  }

  void BackProject(const Window& win) const {
    if (win.r < win.l || win.b < win.t) return;
    const int32_t* table = LikelihoodOf(tracks_, slot_);
    qfImage* aux = ctx_.pAuxImg;
    ForEachBin(win.data(), planes_, binning_, [&](int32_t x, int32_t y, int32_t bin) {
      aux->data[static_cast<ptrdiff_t>(y) * aux->widthStep + x] = static_cast<uint8_t>(table[bin] & 0xff);
    });
  }

  // False when the window holds no likelihood at all: there is nothing of the face to follow.
  bool MeanShift(Window* win) const {
    int32_t sx = 0;
    int32_t sy = 0;
    for (int32_t step = 0; step < kMeanShiftSteps; ++step) {
      const int32_t w = win->r - win->l + 1;
      const int32_t h = win->b - win->t + 1;
      int32_t m00 = 0, m10 = 0, m01 = 0;
      qfMoments_00_10_01(ctx_.pAuxImg, win->data(), &m00, &m10, &m01);
      // On the first step this means failure; on a later one the window reached so far is kept.
      if (m00 < 1) return step > 0;
      // The moments count positions from 1, so the middle of a window of width w is (w + 1) / 2.
      // With w = 20 and a centroid at 14 the move is 3.5, cut to 3; moves below one pixel become 0
      // and end the search.
      const auto dx =
          static_cast<int32_t>(static_cast<float>(m10) / static_cast<float>(m00) - static_cast<float>(w + 1) * 0.5f);
      const auto dy =
          static_cast<int32_t>(static_cast<float>(m01) / static_cast<float>(m00) - static_cast<float>(h + 1) * 0.5f);
      Window moved = *win;
      MoveTo(&moved.l, &moved.r, win->l + dx, w, w_);
      MoveTo(&moved.t, &moved.b, win->t + dy, h, h_);
      const int32_t mx = moved.l - win->l;
      const int32_t my = moved.t - win->t;
      if (mx == 0 && my == 0) return true;
      sx += mx;
      sy += my;
      // Stops before applying the move that goes too far. For w = 40 a total of 20 pixels is still
      // allowed, 21 is not.
      if (sx * sx + sy * sy > (w * w) >> 2) return true;
      // Needs both the old and the new window, so it runs before the assignment.
      ProjectEntered(*win, moved);
      *win = moved;
    }
    return true;
  }

  static void MoveTo(int32_t* lo, int32_t* hi, int32_t newLo, int32_t size, int32_t limit) {
    // Keeps the size and stops at the edge: newLo = 290 with size 40 and limit 320 gives 280 to
    // 319.
    if (newLo < 0) {
      *lo = 0;
      *hi = size - 1;
    } else if (newLo + size - 1 >= limit) {
      *hi = limit - 1;
      *lo = limit - size;
    } else {
      *lo = newLo;
      *hi = newLo + size - 1;
    }
  }

  // Back-projects the column strip and the row strip that the move brought into the window.
  void ProjectEntered(const Window& from, const Window& to) const {
    // The rest of the new window already holds its likelihoods. Moving from columns 10..49 to
    // 13..52 projects only 50..52, over the full new height.
    if (to.l > from.l) BackProject({std::max(from.r + 1, to.l), to.t, to.r, to.b});
    if (to.l < from.l) BackProject({to.l, to.t, std::min(from.l - 1, to.r), to.b});
    // The row strips cover only the columns common to both windows, since the column strip has
    // filled the corner.
    const int32_t l = std::max(from.l, to.l);
    const int32_t r = std::min(from.r, to.r);
    if (to.t > from.t) BackProject({l, std::max(from.b + 1, to.t), r, to.b});
    if (to.t < from.t) BackProject({l, to.t, r, std::min(from.t - 1, to.b)});
  }

  // The cases must mirror those of Extend, or the window would lose pixels on the wrong side.
  void UndoExtension(Window* win, int32_t e) const {
    switch (ctx_.lOrientCode) {
      case 2:
        win->r -= e;
        break;
      case 3:
        win->l += e;
        break;
      case 4:
        win->t += e;
        break;
      default:
        win->b -= e;
        break;
    }
  }

  bool ColourCheck(const Window& win) const {
    const int32_t m8 = (win.r - win.l + 1) >> 3;
    // Inset by an eighth on three sides and lengthened by two eighths on the fourth. With
    // orientation 1, a window of 100..139 on both axes gives columns 105..134 and rows 105..149.
    Window sample{win.l + m8, win.t + m8, win.r - m8, win.b - m8};
    switch (ctx_.lOrientCode) {
      case 2:
        sample.r = win.r + 2 * m8;
        break;
      case 3:
        sample.l = win.l - 2 * m8;
        break;
      case 4:
        sample.t = win.t - 2 * m8;
        break;
      default:
        sample.b = win.b + 2 * m8;
        break;
    }
    Clamp(&sample);
    const int32_t bins = BinCount(binning_);
    int32_t* hist = tracks_.lScratchHist;
    // The scratch histogram still holds counts of an earlier use; only the bins of the current
    // binning are cleared and compared.
    std::memset(hist, 0, sizeof(int32_t) * static_cast<size_t>(bins));
    AddRectToHistogram(sample.data(), hist, planes_, binning_);
    const int32_t* reference = FaceHistOf(tracks_, slot_);
    int32_t intersection = 0;
    // Pixels that sample and model have in common, bin by bin.
    for (int32_t k = 0; k < bins; ++k) intersection += std::min(hist[k], reference[k]);
    const int32_t area = std::max(sample.r - sample.l + 1, 0) * std::max(sample.b - sample.t + 1, 0);
    const int32_t span = win.r - win.l;
    float threshold = 8.1f;
    if (ctx_.bMono != 0) threshold = span < 20 ? 6.1f : (span < 32 ? 7.1f : 8.1f);
    // Comes last, so it overrides the mono limits for faces wider than about a third of the
    // detection image.
    if (3 * span > ctx_.pDetImg->width) threshold = 7.0f;
    // For a sample of 30 x 45 = 1350 pixels and threshold 8.1, at least 1094 must match. An empty
    // sample gives 0 > 0 and fails.
    return 10.0f * static_cast<float>(intersection) > static_cast<float>(area) * threshold;
  }

  // Moves against the direction of Shift by the distance it returned, stopping at the image edge.
  // Only l and t are corrected; r and b go stale, which is harmless because Track rebuilds them
  // from the side.
  void UndoShift(Window* win, int32_t s, int32_t cascade) const {
    if (cascade != kCascadeYaw60 && cascade != kCascadeYawn60) return;
    const int32_t code = ctx_.lOrientCode;
    const int32_t height = win->b - win->t;
    const int32_t ww = win->r - win->l + 1;
    auto moveDown = [&] { win->t = win->t + s + height >= h_ ? h_ - 1 - height : win->t + s; };
    auto moveUp = [&] { win->t = std::max(win->t - s, 0); };
    if (cascade == kCascadeYaw60) {
      if (code == 2) {
        moveUp();
      } else if (code == 3) {
        moveDown();
      } else {
        win->l = win->l + s + ww - 1 >= w_ ? w_ - ww : win->l + s;
      }
    } else {
      if (code == 2) {
        moveDown();
      } else if (code == 3) {
        moveUp();
      } else {
        win->l = std::max(win->l - s, 0);
      }
    }
  }

  QMFPQF_TRACKS& tracks_;
  QMFPQF_CTX& ctx_;
  int32_t i_;
  int32_t slot_;
  ColourPlanes planes_{};
  int32_t w_ = 0;
  int32_t h_ = 0;
  Binning binning_ = Binning::kColour;
};

int32_t AreaOf(const int32_t* r) { return (r[2] - r[0] + 1) * (r[3] - r[1] + 1); }

}  // namespace

int32_t fpqf_TrackByColour(QMFPQF_TRACKS* tracks, int32_t* rect, int32_t slot, QMFPQF_CTX* ctx, int32_t i,
                           int32_t cascade) {
  // Slots count from 1; 0 stands for a track without a model.
  if (slot < 1) return 0;
  ColourTracker tracker(tracks, ctx, i, slot);
  return tracker.Track(rect, cascade);
}

// Returns 1 with the track marked as found, or 0 after dropping it.
int32_t FollowTrackByColour(QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx, int32_t i, bool squareIfStill) {
  if (HoldExpired(*tracks, i) || tracks->plHistSlot[i] == 0) {
    DropTrack(tracks, i);
    return 0;
  }
  const int32_t* old = tracks->prcRect[i];
  const int32_t inv = ctx->lFullStepInv;
  // lFullStepInv leads from track to plane coordinates and lFullStep back. view is kept unchanged
  // for the comparison below while moved is altered by the tracker.
  const int32_t view[4] = {MulQ10(inv, old[0]), MulQ10(inv, old[1]), MulQ10(inv, old[2]), MulQ10(inv, old[3])};
  int32_t moved[4] = {view[0], view[1], view[2], view[3]};
  if (fpqf_TrackByColour(tracks, moved, tracks->plHistSlot[i], ctx, i, tracks->plCascade[i]) == 0 ||
      fpqf_IsRectFreeOfTracks(moved, tracks, i, ctx->lFullStep) == 0) {
    DropTrack(tracks, i);
    return 0;
  }
  int32_t next[4];
  // A still face gets its rectangle from the old centre and half side, without going through both
  // scalings. The inclusive result is square with the odd side 2h + 1.
  if (squareIfStill && std::memcmp(moved, view, sizeof(view)) == 0) {
    const int32_t h = Side(old) >> 1;
    const int32_t cx = CentreX(old);
    const int32_t cy = CentreY(old);
    next[0] = cx - h;
    next[1] = cy - h;
    next[2] = cx + h;
    next[3] = cy + h;
  } else {
    for (int k = 0; k < 4; ++k) next[k] = MulQ10(ctx->lFullStep, moved[k]);
  }
  tracks->plState[i] = 1;
  tracks->plHits[i] += 1;
  // Counts the updates made by colour; TakeCandidate sets it back to 0 when a detection is found.
  tracks->plHold[i] += 1;
  if (tracks->plHits[i] == 2) {
    // old points into the table, so the differences have to be taken before SetRect overwrites it.
    tracks->plSizeVel[i] = Side(next) - Side(old);
    tracks->plCxVel[i] = CentreX(next) - CentreX(old);
    tracks->plCyVel[i] = CentreY(next) - CentreY(old);
  }
  UpdateObservation(tracks, i);
  SetRect(tracks, i, next[0], next[1], next[2], next[3]);
  return 1;
}

bool SameFaceRects(const int32_t* a, const int32_t* b) {
  const int32_t areaA = AreaOf(a);
  const int32_t areaB = AreaOf(b);
  const int32_t larger = std::max(areaA, areaB);
  const int32_t smaller = std::min(areaA, areaB);
  // As in ClusterOverlap the quotient is an integer, so a ratio just under 5 still passes; here
  // the rectangles are inclusive.
  if (smaller <= 0 || larger / smaller >= 5) return false;
  const int32_t overlap = StrictOverlapArea(a, b);
  return 2 * overlap > areaA || 2 * overlap > areaB;
}

void fpqf_TrackAllByColour(QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx) {
  // Clears every slot up to lMaxFace, not just the tracks in use.
  for (int32_t i = 0; i < ctx->lMaxFace; ++i) tracks->plState[i] = 0;
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) FollowTrackByColour(tracks, ctx, i, true);
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    if (tracks->plState[i] == 0) continue;
    // Of two tracks on one face the one with the lower index survives.
    for (int32_t j = i + 1; j < tracks->lTrackCount; ++j) {
      // A duplicate gives its histogram slot back with it.
      if (tracks->plState[j] != 0 && SameFaceRects(tracks->prcRect[i], tracks->prcRect[j])) DropTrack(tracks, j);
    }
  }
  // Compacted only at the end, because the loops above address tracks by index.
  fpqf_CompactTracks(tracks, ctx->lMaxFace);
}

}  // namespace portiva::face_detect

// Sums over an inclusive rectangle with positions counted from 1, as MeanShift expects; an empty
// one gives three zeros. The 32-bit sums hold a 256 x 256 window filled with 255: 255 * 32896 *
// 256 = 2147450880.
void qfMoments_00_10_01(const qfImage* img, const int32_t* rect, int32_t* m00, int32_t* m10, int32_t* m01) {
  int32_t s00 = 0, s10 = 0, s01 = 0;
  for (int32_t y = rect[1]; y <= rect[3]; ++y) {
    const uint8_t* row = img->data + static_cast<ptrdiff_t>(y) * img->widthStep;
    int32_t rowSum = 0;
    for (int32_t x = rect[0]; x <= rect[2]; ++x) {
      rowSum += row[x];
      s10 += (x - rect[0] + 1) * row[x];
    }
    s00 += rowSum;
    // The row weight is the same for the whole row, so one multiplication per row is enough.
    s01 += (y - rect[1] + 1) * rowSum;
  }
  *m00 = s00;
  *m10 = s10;
  *m01 = s01;
}
