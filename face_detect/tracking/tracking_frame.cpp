// The per-frame driver of the tracking engine: the frame scheduler (full detection or local re-detection, and which
// view of the frame), the views, the detection step with its dark-scene handling, the track models, smoothing and
// the reported faces.
#include <cstring>
#include <initializer_list>

#include "face_detect/tracking/frame_views.h"
#include "face_detect/tracking/tone_stretch.h"
#include "face_detect/tracking/track_histogram.h"
#include "face_detect/tracking/track_smoothing.h"
#include "face_detect/tracking/track_table.h"
#include "face_detect/tracking/tracking_engine.h"
#include "face_detect/tracking/view_geometry.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

// View classes of a track.
constexpr int32_t kNeedsFull = 1;
// Each class is its own bit, so one mask can hold the different views that several tracks ask for.
constexpr int32_t kFitsMid = 2;
constexpr int32_t kFitsCrop = 4;
// Quadrant q owns the bit 8 << q, where bit 0 of q is the lower half and bit 1 the right half: 8
// is upper left, 16 lower left, 32 upper right and 64 lower right.
constexpr int32_t kQuadrantBits = 8 | 16 | 32 | 64;
// A quadrant measured this dark turns the dark-scene handling on.
constexpr int32_t kDarkBrightness = 17;
// The largest scale whose scaled images fit the 256-wide sum image.
constexpr int32_t kLargestScale = 16;

bool StrictlyInside(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  return cx > x0 && cx < x0 + w && cy > y0 && cy < y0 + h;
}

// ORs together the view bit each track asks for, which gives 0 without tracks. The size limits
// hold for a longer side of 320 and are scaled by k in Q10: at a longer side of 640, k is 2048 and
// 55, 39 and 29 become 110, 78 and 58 pixels.
int32_t ClassifyTracks(const QMFPQF_CTX& c, const QMFPQF_TRACKS& t) {
  const int32_t w = InputWidth(c);
  const int32_t h = InputHeight(c);
  const int32_t m = w > h ? w : h;
  const int32_t k = (m * 1024) / 320;
  const int32_t dw = c.pDetImg->width;
  const int32_t dh = c.pDetImg->height;
  // Q10 steps rounded to the nearest input pixel: 320 view pixels at a step of 1536 cover 480.
  const int32_t midW = (dw * c.lMidStep + 512) >> 10;
  const int32_t midH = (dh * c.lMidStep + 512) >> 10;
  const int32_t cropW = (dw * c.lCropStep + 512) >> 10;
  const int32_t cropH = (dh * c.lCropStep + 512) >> 10;
  int32_t classes = 0;
  for (int32_t i = 0; i < t.lTrackCount; ++i) {
    const int32_t* r = t.prcRect[i];
    const int32_t side = Side(r);
    const int32_t cx = CentreX(r);
    const int32_t cy = CentreY(r);
    const bool inMid = cx >= c.lMidX0 && cx <= c.lMidX0 + midW && cy >= c.lMidY0 && cy <= c.lMidY0 + midH;
    // Outside scales 9 to 16 each track asks for the full view, in line with NextKind, which then
    // stays on kind 0.
    if (c.lScale < 9 || c.lScale > 16 || side > (55 * k) >> 10) {
      classes |= kNeedsFull;
    } else if (side > (39 * k) >> 10 && !inMid) {
      classes |= kNeedsFull;
    } else if (side > (29 * k) >> 10 && StrictlyInside(cx, cy, c.lMidX0, c.lMidY0, midW, midH)) {
      classes |= kFitsMid;
    } else if (StrictlyInside(cx, cy, c.lCropX0, c.lCropY0, cropW, cropH)) {
      classes |= kFitsCrop;
    } else {
      // The numbering must match QuadrantOrigin: a centre at (500, 100) in a 640 x 480 frame gives
      // q = 2, so bit 32.
      const int32_t q = (cx < (w >> 1) ? 0 : 2) + (cy < (h >> 1) ? 0 : 1);
      classes |= 8 << q;
    }
  }
  return classes;
}

// Moves lNextKind on for a full detection. The plain round at scale 16 is full, mid, crop,
// quadrant; scales 11 to 15 leave the quadrant out; 9 and 10 alternate crop and full; other scales
// stay on full.
void NextKind(QMFPQF_CTX* c) {
  const int32_t s = c->lScale;
  int32_t& kind = c->lNextKind;
  if (s < 9 || s > 16) {
    kind = 0;
    return;
  }
  if (s <= 10) {
    kind = kind <= 1 ? 2 : 0;
    return;
  }
  if (c->bFollowUp != 0) {
    switch (c->lFollowUpMode) {
      case kModeCrop:
      case kModeQuadrant:
        kind = kModeQuadrant;
        c->lQuadFull = (c->lQuadFull + 1) & 3;
        // Counted from 0, four quadrant frames pass and the fifth call gives a full frame and ends
        // the follow-up.
        if (++c->lFollowUpCount > 4) {
          c->lFollowUpCount = 0;
          c->bFollowUp = 0;
          kind = kModeFull;
        }
        return;
      case kModeFull:
      case kModeMid:
        kind = kind == kModeFull ? kModeMid : kModeFull;
        // Counted from 0, two frames swap between full and mid, and the third is a crop frame that
        // ends the follow-up.
        if (++c->lFollowUpCount >= 3) {
          c->lFollowUpCount = 0;
          c->bFollowUp = 0;
          kind = kModeCrop;
        }
        return;
      default:
        // Another mode ends the follow-up at once, and the plain round below picks the view in
        // this same call.
        c->bFollowUp = 0;
        break;
    }
  }
  if (kind == 3) {
    kind = 0;
  } else if (kind == 0) {
    kind = 1;
  } else if (kind == 1) {
    kind = 2;
  } else {
    kind = s == 16 ? 3 : 0;
  }
  if (kind == 3) {
    // Quadrants come in groups of four, each group starting one later: 0123, 1230, 2301, 3012.
    c->lQuadFull = (c->lQuadFull + 1) & 3;
    // On the fifth quadrant frame lQuadBase replaces the step just taken, and that frame counts as
    // the first of the new group.
    if (++c->lQuadFrames > 4) {
      c->lQuadFull = c->lQuadBase;
      c->lQuadBase = (c->lQuadBase + 1) & 3;
      c->lQuadFrames = 1;
    }
  }
}

// Counts how long each view has been waiting. An unwanted view holds -1, so the first frame that
// wants it brings it to 0 and each further frame adds 1. The index k equals the frame mode, which
// LocalMode relies on.
void CountViews(QMFPQF_CTX* c, int32_t classes) {
  const int32_t bits[4] = {kNeedsFull, kFitsMid, kFitsCrop, kQuadrantBits};
  for (int32_t k = 0; k < 4; ++k) {
    if ((classes & bits[k]) != 0) {
      c->lViewCount[k] += 1;
    } else {
      c->lViewCount[k] = -1;
    }
  }
}

// The mid view is left out where it would not lie inside the frame.
int32_t UsableMode(const QMFPQF_CTX& c, int32_t mode) { return mode == kModeMid && c.bMidFits == 0 ? kModeFull : mode; }

void ScanSwitches(QMFPQF_CTX* c, bool hasTracks) {
  const int32_t kind = c->lNextKind;
  if (kind == 0) {
    // The phase and the cycle advance only on the full kind, so the views that follow it in the
    // round share its cycle value.
    c->lMaskPhase = (c->lMaskPhase + 1) % 3;
    c->lFrameCycle = c->lFrameCycle >= 4 ? 1 : c->lFrameCycle + 1;
    if (hasTracks) {
      c->lEnhance = 0;
    } else if (c->bToneStretched == 0 && c->bDarkScene == 0) {
      // A scene without faces tries the sigmoid image on every sixth such frame, the log stretch three later.
      if (++c->lDarkTry >= 6) {
        c->lDarkTry = 0;
        c->lEnhance = 2;
      } else {
        c->lEnhance = c->lDarkTry == 3 ? 1 : 0;
      }
    }
  }
  // Spreads the costlier scans over four cycles. Each kind gets the profile cascades at least once
  // and the roll cascades once: kind 1 has profile in cycle 2 and roll in 4, kind 2 has roll in 1
  // and profile in 3. Odd cycles set central, even ones whole.
  const int32_t cycle = c->lFrameCycle;
  int32_t profile = 0, roll = 0, whole = 0, central = 1;
  if (kind == 0) {
    profile = cycle == 1 || cycle == 4;
    roll = cycle == 3;
    whole = cycle == 2 || cycle == 4;
    central = cycle == 1 || cycle == 3;
  } else if (cycle == 1) {
    roll = kind == 2;
  } else if (cycle == 2) {
    profile = kind == 1;
    roll = kind == 3;
    whole = 1;
    central = 0;
  } else if (cycle == 3) {
    profile = kind == 2;
  } else {
    profile = kind == 3;
    roll = kind == 1;
    whole = 1;
    central = 0;
  }
  // The order of these three overrides matters: an enhanced image drops the whole-image switch
  // even after this line set it, and a frame without tracks then sets both again.
  if ((c->bFollowUp != 0 && c->lScale >= 16) || c->lScale < 9) profile = roll = whole = central = 1;
  if (c->lEnhance != 0) {
    whole = 0;
    central = 1;
  }
  if (!hasTracks) whole = central = 1;
  c->bProfileCascades = profile;
  c->bRollCascades = roll;
  c->bWholeImage = whole;
  c->bCentralOnly = central;
}

// Picks the view for a local re-detection: the one with the highest waiting count, the lower index
// winning a tie. Its count returns to 0, so the other wanted views overtake it on later frames. It
// needs the counts CountViews has just updated.
void LocalMode(QMFPQF_CTX* c, int32_t classes) {
  const int32_t m = InputWidth(*c) > InputHeight(*c) ? InputWidth(*c) : InputHeight(*c);
  int32_t u = 0;
  int32_t best = c->lViewCount[0] > -1 ? c->lViewCount[0] : -1;
  for (int32_t k = 1; k < 4; ++k) {
    if (c->lViewCount[k] != -1 && c->lViewCount[k] > best) {
      best = c->lViewCount[k];
      u = k;
    }
  }
  c->lViewCount[u] = 0;
  // Views that the frame is too small for fall back to the full view, whose waiting count is then
  // cleared as well.
  const bool tooSmall = (u == kModeMid && (m < 240 || c->bMidFits == 0)) || (u == kModeCrop && m < 160) ||
                        (u == kModeQuadrant && m < 320);
  if (tooSmall) {
    u = kModeFull;
    c->lViewCount[0] = 0;
  }
  c->lFrameMode = u;
  if (u == kModeQuadrant) {
    // The search starts after the last local quadrant so that occupied quadrants take turns: with
    // tracks in 0 and 2 and lQuadLocal at 1, it picks 2, then 0.
    const int32_t start = c->lQuadLocal < 0 ? 0 : c->lQuadLocal + 1;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t q = (start + k) & 3;
      if ((classes & (8 << q)) != 0) {
        c->lQuadLocal = q;
        break;
      }
    }
  }
}

void Schedule(QMFPQF_CTX* c, const QMFPQF_TRACKS& t, int32_t classes) {
  // Still images take each scan switch at once and leave lFrameMode and the view counts as they
  // are.
  if (c->bStillMode != 0) {
    c->lMaskPhase = 0;
    c->bProfileCascades = c->bRollCascades = c->bWholeImage = c->bCentralOnly = 1;
    c->bEarlyResult = 1;
    c->lFrameCycle = 1;
    return;
  }
  if (c->bFullDetect != 0) NextKind(c);
  CountViews(c, classes);
  if (c->bFullDetect != 0) {
    // The rotation keeps lNextKind even when UsableMode replaces an unusable mid view, so the
    // round goes on from mid to crop.
    c->lViewCount[c->lNextKind] = 0;
    c->lFrameMode = UsableMode(*c, c->lNextKind);
    ScanSwitches(c, t.lTrackCount > 0);
  } else {
    LocalMode(c, classes);
  }
}

// The dark-scene stretch of a full-view detection image: measured on the first width & ~3 pixels of every row.
void StretchDarkFullView(QMFPQF_CTX* c) {
  qfImage* det = c->pDetImg;
  const int32_t w = det->width & ~3;
  int32_t minLog = 0x7fffffff;
  int32_t maxLog = 0;
  int64_t sum = 0;
  for (int32_t y = 0; y < det->height; ++y) {
    const uint8_t* row = det->data + static_cast<ptrdiff_t>(y) * det->widthStep;
    for (int32_t x = 0; x < w; ++x) {
      sum += row[x];
      const int32_t v = fpqf_qfLogTab[row[x]];
      if (v < minLog) minLog = v;
      if (v > maxLog) maxLog = v;
    }
  }
  // The window-sum image's memory serves as scratch for the lookup table, so its former contents
  // are lost here.
  auto* table = static_cast<int32_t*>(static_cast<void*>(c->pWinSumImg->data));
  BuildLogStretchTable(minLog, maxLog, w < 1 || det->height < 1, table);
  for (int32_t y = 0; y < det->height; ++y) {
    uint8_t* row = det->data + static_cast<ptrdiff_t>(y) * det->widthStep;
    for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(table[row[x]]);
  }
  // The sum was taken before the stretch, so the brightness is the mean of the original pixels; an
  // empty image gives 0.
  const int64_t count = static_cast<int64_t>(det->height) * w;
  c->lBrightness = count > 0 ? static_cast<int32_t>(sum / count) : 0;
  c->bToneStretched = 1;
}

// Adjusts the tones of the detection image in place, so it has to run after the view is built and
// before the scan. A dark scene is stretched on each frame; otherwise only an enhanced full
// detection outside still mode is.
void HandleTone(QMFPQF_CTX* c) {
  auto* table = static_cast<int32_t*>(static_cast<void*>(c->pSqSumImg->data));
  const bool full = c->bFullDetect != 0;
  if (c->lFrameMode == kModeFull && full) c->lBrightness = -1;
  if (c->bDarkScene != 0) {
    if (c->lFrameMode == kModeFull && full) {
      StretchDarkFullView(c);
      return;
    }
    LogTransform(c->pDetImg, c->pDetImg, table, c->lEnhance);
    if (c->lFrameMode != kModeFull) LogTransform(c->pFullY, c->pFullY, table, c->lEnhance);
    c->bToneStretched = 1;
    return;
  }
  // The trial stretch below leaves this flag at 0, so ScanSwitches goes on counting its tries;
  // only the dark-scene path sets it.
  c->bToneStretched = 0;
  if (c->lEnhance != 0 && full && c->bStillMode == 0) LogTransform(c->pDetImg, c->pDetImg, table, c->lEnhance);
}

// The detection step: 0, or 2 and 4 when the scan failed (the result record then keeps what it held).
int32_t DetectFrame(hMemMgr mem, QMFPQF_TRACKS* t, QMFPQF_CTX* c, QFT_FACERES* res, QMFPQF_PROGRESSPROC announce,
                    void* announceParam, QMFPQF_PROGRESSPROC progress, void* progressParam) {
  qfMemStorage* storage = fpqf_qfCreateMemStorage(0, mem);
  if (storage == nullptr) return 4;
  HandleTone(c);
  int32_t result = 0;
  if (c->bFullDetect != 0) {
    auto* detect =
        c->lFrameMode == kModeFull ? fpqf_qfSparseDetectObjects_TwoScale : fpqf_qfSparseDetectObjects_FineScale;
    result = detect(mem, t, c, c->pCascadeFrontal, res, storage, announce, announceParam, progress, progressParam);
    // Each third full detection of kind 0 flips bRotSign, whether or not the scan succeeded.
    if (c->lNextKind == 0) {
      if (++c->lRotPhase > 2) {
        c->lRotPhase = 0;
        c->bRotSign ^= 1;
      }
    }
  } else {
    result =
        fpqf_LocalSparseFaceDetect(mem, t, c, c->pCascadeFrontal, res, storage, nullptr, nullptr, nullptr, nullptr);
  }
  // Smoothing writes the reported faces from the tracks, so a failed scan must not reach it.
  if (result == 0) {
    fpqf_PostProcessDarkMode(t, c);
    fpqf_qfExpSmooth(res, t, c);
  }
  fpqf_qfReleaseMemStorage(&storage, mem);
  return result;
}

// White boxes with neutral chroma around the reported faces of an NV12 frame.
void DrawFaces(const QFT_FACERES& res, QMFPQF_IMAGE* frame) {
  uint8_t* luma = frame->plane[0];
  uint8_t* chroma = frame->plane[1];
  const auto lumaPitch = static_cast<ptrdiff_t>(frame->pitch[0]);
  const auto chromaPitch = static_cast<ptrdiff_t>(frame->pitch[1]);
  for (int32_t f = 0; f < res.count; ++f) {
    // Even coordinates keep the box on whole chroma pairs: a left edge of 11 becomes 10, where a
    // pair starts.
    const int32_t l = res.rects[4 * f] & ~1;
    const int32_t t = res.rects[4 * f + 1] & ~1;
    const int32_t r = res.rects[4 * f + 2] & ~1;
    const int32_t b = res.rects[4 * f + 3] & ~1;
    // An inverted box would make the unsigned span wrap to a huge length.
    if (r < l || b < t) continue;
    const auto span = static_cast<size_t>(r) - static_cast<size_t>(l) + 1;
    for (const int32_t y : {t, b}) {
      std::memset(luma + y * lumaPitch + l, 255, span);
      std::memset(chroma + (y >> 1) * chromaPitch + l, 128, span);
    }
    for (int32_t y = t; y < b; ++y) {
      luma[y * lumaPitch + l] = 255;
      luma[y * lumaPitch + r] = 255;
      // Two luma rows share one chroma row, so it is written on the even row only.
      if ((y & 1) == 0) {
        uint8_t* row = chroma + (y >> 1) * chromaPitch;
        row[l] = row[l + 1] = row[r] = row[r + 1] = 128;
      }
    }
  }
}

// Points the input image at this frame. Size and canonical format must equal those of the context;
// on a mismatch nothing is changed.
bool BindFrame(QMFPQF_CTX* c, QMFPQF_IMAGE* frame) {
  if (frame->lWidth != InputWidth(*c) || frame->lHeight != InputHeight(*c)) return false;
  const uint32_t format = Canonical(static_cast<uint32_t>(c->lFormat));
  if (Canonical(frame->u32Format) != format) return false;
  c->lFormat = static_cast<int32_t>(format);
  if (IsPlanarFormat(frame->u32Format)) {
    // For planar formats the data pointer holds the address of the record itself, not of pixels,
    // so the record must outlive the frame's processing.
    c->pInputImg->data = reinterpret_cast<uint8_t*>(frame);
  } else {
    // A chunky record carries its pixel address in pitch[1] and its row pitch in pitch[0].
    c->pInputImg->data = reinterpret_cast<uint8_t*>(frame->pitch[1]);
    c->pInputImg->widthStep = static_cast<int32_t>(frame->pitch[0]);
  }
  return true;
}

}  // namespace

// Returns 2 for bad arguments or a frame that does not match, 5 when tracking is off, the scan's
// code when it fails, 4 when bOutOfMemory was raised, and otherwise the result of
// HistogramMaintenance.
int32_t RunTrackingFrame(hMemMgr mem, QFT_HANDLE handle, QMFPQF_IMAGE* frame, QFT_FACERES* res, int32_t orientHint,
                         QMFPQF_PROGRESSPROC announce, void* announceParam, QMFPQF_PROGRESSPROC progress,
                         void* progressParam) {
  if (handle == nullptr || frame == nullptr || res == nullptr) return 2;
  QMFPQF_CTX* c = handle->ctx;
  QMFPQF_TRACKS* t = handle->tracks;
  if (c->lScale > kLargestScale) return 2;
  // With no local frames allowed, old tracks are dropped first and the zero count makes each call
  // a full detection.
  if (c->lTrackFrames == 0 && t->lTrackCount > 0) {
    DropAllTracks(t, c->lMaxFace);
    c->lFrameCount = 0;
    c->lOrientCode = OrientCodeOfMode(c->lOrientMode, c->lOrientCode);
  }
  if (c->bTracking == 0 && c->bStillMode == 0) {
    res->count = 0;
    return 5;
  }
  // Mode 9 takes the orientation from the caller on each frame; a hint outside 1 to 4 counts as 1.
  if (c->lOrientMode == 9) c->lOrientCode = orientHint >= 1 && orientHint <= 4 ? orientHint : 1;
  if (!BindFrame(c, frame)) return 2;
  c->bKeepFaces = announce != nullptr ? 1 : 0;
  // A count of 0 means full detection. With lTrackFrames at 3 and faces present, one full frame is
  // followed by local frames at counts 1, 2 and 3; the 4 then wraps to 0. A follow-up keeps the
  // count at 0.
  if (c->lFrameCount > c->lTrackFrames) c->lFrameCount = 0;
  if (c->bFollowUp != 0) c->lFrameCount = 0;
  c->bFullDetect = c->lFrameCount == 0 || t->lTrackCount == 0 ? 1 : 0;
  c->bCancelled = 0;
  c->bOutOfMemory = 0;
  if (t->lTrackCount == 0) c->bEarlyResult = 0;
  const int32_t classes = ClassifyTracks(*c, *t);
  c->bStretchDone = 0;
  // Scheduling comes before any view is built, because it sets the lFrameMode and lEnhance that
  // the view building and HandleTone read. It works from the tracks of the previous frame.
  Schedule(c, *t, classes);
  c->bBufferUpdated = 0;
  if ((c->lFrameMode != kModeFull || c->lEnhance != 0) && c->bStillMode == 0) BuildFullViewCopy(c);
  BuildFrameView(c, t);
  c->bBufferUpdated = 1;
  const int32_t detected = DetectFrame(
      mem, t, c, res, c->bFullDetect != 0 ? announce : nullptr, c->bFullDetect != 0 ? announceParam : nullptr,
      c->bFullDetect != 0 ? progress : nullptr, c->bFullDetect != 0 ? progressParam : nullptr);
  // Runs even after a failed scan; its result is returned only if nothing earlier failed.
  const int32_t models = HistogramMaintenance(c, t);
  if (c->bFullDetect != 0 && c->lFrameMode == kModeQuadrant && c->bStillMode == 0) {
    // HandleTone has already run, so the decision takes effect on the next frame. A brightness of
    // 16 turns the handling on, 17 turns it off.
    c->bDarkScene = c->lBrightness < kDarkBrightness ? 1 : 0;
    if (c->bDarkScene != 0) c->lEnhance = 0;
  }
  c->lFrameCount = t->lTrackCount > 0 ? c->lFrameCount + 1 : 0;
  if (detected != 0) {
    // A failed step reports no faces rather than the last frame's.
    res->count = 0;
    return detected;
  }
  if (c->bWriteFaceRes != 0 && frame->u32Format == QSVL_FMT_NV12 && res->count > 0) DrawFaces(*res, frame);
  if (c->bOutOfMemory != 0) return 4;
  return models;
}

}  // namespace portiva::face_detect

int32_t QMFPQF_FaceFeatureDetect(hMemMgr mem, QFT_HANDLE handle, QMFPQF_IMAGE* frame, QFT_FACERES* res,
                                 int32_t orientHint, QMFPQF_PROGRESSPROC announce, void* announceParam,
                                 QMFPQF_PROGRESSPROC progress, void* progressParam) {
  return portiva::face_detect::RunTrackingFrame(mem, handle, frame, res, orientHint, announce, announceParam, progress,
                                                progressParam);
}
