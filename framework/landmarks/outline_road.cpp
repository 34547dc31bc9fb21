// The landmark road: the engine's faces to the landmark tracker, its 25 or 10 points per face expanded into the 95-
// or 16-point outlines. Video frames use the engine's kept tracker, so each face is followed from frame to frame; a
// still image gets a tracker of its own for the call.
#include <algorithm>
#include <cstring>

#include "framework/engine/engine.h"
#include "framework/engine/log_sink.h"
#include "framework/engine/result_codes.h"
#include "framework/landmarks/point_layouts.h"
#include "portiva/framework.h"
#include "portiva/landmark.h"

namespace fw = portiva::framework;
using fw::Engine;
using fw::HasPlacedPoint;

using portiva::framework::kNoLandmarkTracker;
using portiva::framework::kNullArgument;
using portiva::framework::kOk;
using portiva::framework::kUnsupportedLayout;
using portiva::framework::kUnsupportedOrientation;

namespace {

// Runs outline detection for the faces a caller hands in. QNV_OutlineDetect stores the faces in
// the engine, turns the mode word into a point count, and lets Search run the tracker and expand
// its points into detected_outline. KeepResults then copies each good face into the engine's kept
// outline, while DropOutlines clears up after a search that failed as a whole. The two arrays can
// differ: detected_outline belongs to the latest call, whereas outline may hold on to an earlier
// result when no_outline is non-zero.
constexpr int32_t kSearchedFaces = 10;
constexpr int32_t kTrackerPoints25 = 25;
constexpr int32_t kTrackerPoints10 = 10;
constexpr int32_t kModel25 = 1;
constexpr int32_t kModel10 = 0;

// Points of the outline layout named by the mode word; face 0's engine outline for an unnamed layout.
int32_t LayoutPoints(const Engine& engine, int32_t model) {
  switch (model & QNV_MODEL_OUTLINE_MASK) {
    case QNV_OUTLINE_95:
      return QNV_OUTLINE_POINTS;
    case QNV_OUTLINE_16:
      return 16;
    case QNV_OUTLINE_4:
      return 4;
    case QNV_OUTLINE_NONE:
      return 0;
    default:
      // The count comes from an earlier call's kept outline, so it must be read before this call
      // changes it. If face 0 was left with 0 points, the search is skipped.
      return engine.outline[0].lPtNum;
  }
}

void ClearOutline(QNV_OUTLINE* outline) { std::memset(outline->pts, 0, sizeof(outline->pts)); }

// Searches the first ten faces and writes their detection outlines; the result of the search.
int32_t Search(Engine* engine, const QSVL_OFFSCREEN& image, int32_t npts, bool video, int32_t* results) {
  const int32_t n = std::min(engine->face_count, kSearchedFaces);
  int32_t rects[kSearchedFaces][4] = {};
  for (int32_t i = 0; i < n; ++i) {
    // One face with a code outside 1..4 fails the call for all faces. The check runs before a
    // tracker is created, so this return has nothing to release.
    if (engine->orient[i] < 1 || engine->orient[i] > 4) return kUnsupportedOrientation;
    const int32_t* r = engine->rect[i];
    rects[i][0] = r[0];
    rects[i][1] = r[1];
    // The engine stores two corners, the tracker takes a corner and a size: {100, 50, 300, 250}
    // becomes {100, 50, 200, 200}.
    rects[i][2] = r[2] - r[0];
    rects[i][3] = r[3] - r[1];
    // The tracker road serves 95 and 16 points only; the 4-point layout is a valid mode word but
    // ends here.
    if (npts != QNV_OUTLINE_POINTS && npts != 16) return kUnsupportedLayout;
  }
  const bool full = npts == QNV_OUTLINE_POINTS;
  const int32_t per_face = full ? kTrackerPoints25 : kTrackerPoints10;
  FOT_FACES faces{&rects[0][0], n, engine->orient};
  const FOT_FRAME frame{image.u32Format, image.ppu8Plane[0], image.i32Width, image.i32Height, image.pi32Pitch[0]};

  hFot handle = (video || engine->stills_on_kept_tracker) ? engine->landmarks : nullptr;
  hFot temporary = nullptr;
  if (!handle) {
    const uint32_t started = qnvJGetCurrentTime();
    temporary = fot_create(engine->memory);
    qnvJPrintf("----fot_create done time=%dms\n", static_cast<int32_t>(qnvJGetCurrentTime() - started));
    if (!temporary) return kNoLandmarkTracker;
    handle = temporary;
  }
  // Sized for the larger model; with 10 points per face the entries are packed closer, so the
  // stride must come from per_face.
  int32_t points[kSearchedFaces * kTrackerPoints25 * 2] = {};
  const uint32_t started = qnvJGetCurrentTime();
  if (!video) qnvJPrintf("----Detect image outline with image model!\n");
  int32_t result =
      fot_search(engine->memory, handle, &frame, &faces, video ? 1 : 0, full ? kModel25 : kModel10, points, results);
  const auto elapsed = static_cast<int32_t>(qnvJGetCurrentTime() - started);
  if (result == kOk) {
    if (video) {
      qnvJPrintf("fot_search OK! pts=%d, time= %-6dms\n", npts, elapsed);
    } else {
      qnvJPrintf("----fot_search twice OK! pts=%d, time= %-6dms\n", npts, elapsed);
    }
    for (int32_t i = 0; i < n; ++i) {
      QNV_OUTLINE& detected = engine->detected_outline[i];
      // The old points must be saved before the expansion overwrites them. Each pass writes to the
      // same place, so the last searched face's points remain after the loop.
      std::memcpy(engine->previous_outline, detected.pts, sizeof(int32_t[2]) * static_cast<size_t>(npts));
      const int32_t* face_points = points + 2 * per_face * i;
      if (full) {
        fw::Expand25(face_points, detected.pts);
      } else {
        fw::Expand10(face_points, detected.pts);
      }
      // The expansion extrapolates eyebrows and other points beyond the tracked ones, so they can
      // fall outside the image even when the tracked points do not.
      fw::ClampOutline(&detected, image.i32Width, image.i32Height);
    }
  }
  // Reached after a failed search too, so the call's own tracker is released either way; the kept
  // one stays for the next frame.
  if (temporary) fot_release(engine->memory, &temporary);
  return result;
}

void KeepResults(Engine* engine, const int32_t* results, bool video, const char* label) {
  for (int32_t i = 0; i < engine->face_count; ++i) {
    QNV_OUTLINE& kept = engine->outline[i];
    QNV_OUTLINE& detected = engine->detected_outline[i];
    // There are only ten result codes. A later face counts as kOk and its detected outline is
    // copied as it stands.
    const int32_t result = i < kSearchedFaces ? results[i] : kOk;
    if (result == kOk) {
      kept.lPtNum = detected.lPtNum;
      const int32_t count = std::clamp(detected.lPtNum, int32_t{0}, int32_t{QNV_OUTLINE_POINTS});
      std::memcpy(kept.pts, detected.pts, sizeof(int32_t[2]) * static_cast<size_t>(count));
    } else {
      // With no_outline non-zero, a face that fails in a video frame keeps its earlier count and
      // points, while a failed still always loses its count.
      if (!video) kept.lPtNum = 0;
      // Only the points are zeroed; lPtNum stays, so a host sees the full count with every pair at
      // 0, 0.
      ClearOutline(&detected);
      if (engine->no_outline == 0) {
        kept.lPtNum = 0;
        ClearOutline(&kept);
      }
    }
    if (kept.lPtNum > 0 && HasPlacedPoint(kept)) {
      qnvJPrintf("----Face(%d) %s Outline Pts=%d\n", i, label, kept.lPtNum);
    } else {
      qnvJPrintf("----Face(%d) No %s Outline detected\n", i, label);
    }
  }
}

void DropOutlines(Engine* engine) {
  for (int32_t i = 0; i < engine->face_count; ++i) {
    ClearOutline(&engine->detected_outline[i]);
    // Unlike a single failed face in a still, a failed search leaves the kept outlines whole,
    // count included, when no_outline is non-zero.
    if (engine->no_outline == 0) {
      engine->outline[i].lPtNum = 0;
      ClearOutline(&engine->outline[i]);
    }
  }
}

}  // namespace

extern "C" {

int32_t QNV_OutlineDetect(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, const QNV_FACERECT* pFaces, int32_t eModel,
                          QNV_POINTS* pOutlines) {
  int32_t results[kSearchedFaces] = {};
  qnvJPrintf("\n=============QNV_OutlineDetect============\n");
  Engine* engine = fw::EngineOf(hHandle);
  if (!engine || !pImage || !pFaces) return kNullArgument;
  const bool video = (eModel & QNV_MODEL_VIDEO) != 0;
  const char* label = fw::LabelOf(eModel);
  const uint32_t t0 = qnvJGetCurrentTime();
  fw::SetFaceRect(engine, *pFaces);

  int32_t result = kOk;
  if (engine->face_count >= 1) {
    const int32_t npts = LayoutPoints(*engine, eModel);
    const uint32_t t1 = qnvJGetCurrentTime();
    // All ten slots get the count before the search, so it stands even if the search fails.
    for (int32_t i = 0; i < kSearchedFaces; ++i) engine->detected_outline[i].lPtNum = npts;
    if (npts != 0) result = Search(engine, *pImage, npts, video, results);
    const auto elapsed = static_cast<int32_t>(qnvJGetCurrentTime() - t1);
    if (result == kOk) {
      qnvJPrintf("Face %s Outline OK! time= %-6dms\n", label, elapsed);
      KeepResults(engine, results, video, label);
    } else {
      DropOutlines(engine);
      qnvJPrintf("Face %s Outline Error! res=%d, time= %-6dms\n", label, result, elapsed);
    }
  }
  qnvJPrintf("%s QNV_OutlineDetect for all faces done! time=%dms, res=%d\n", label,
             static_cast<int32_t>(qnvJGetCurrentTime() - t0), result);
  if (pOutlines) {
    // The number of entries written follows the caller's own face count, so pOutlines needs room
    // for that many, up to QNV_MAX_FACES.
    const int32_t given = std::clamp(pFaces->lFaceNum, int32_t{0}, int32_t{QNV_MAX_FACES});
    for (int32_t i = 0; i < given; ++i) {
      // The host receives a pointer into the engine, not a copy: the next detection overwrites the
      // points. Entries are filled after a failed search as well.
      pOutlines[i].pPoints = &engine->detected_outline[i].pts[0][0];
      pOutlines[i].lPtNum = engine->detected_outline[i].lPtNum;
    }
  }
  fw::Report("QNV_OutlineDetect", result);
  return result;
}

}  // extern "C"
