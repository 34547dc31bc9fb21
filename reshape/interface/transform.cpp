// KLV_Transform: the walk over faces and their work regions, and the dispatch of one region to its warp.
#include <cstring>

#include "platform/pooled.h"
#include "portiva/reshape.h"
#include "reshape/expression/expression_warp.h"
#include "reshape/eye/eye_enlarge.h"
#include "reshape/interface/offscreen_view.h"
#include "reshape/nose/nose_highlight.h"

namespace portiva::reshape {
namespace {

// Applies the handle's effect to a picture face by face. The exported entry checks its arguments,
// asks for the work regions of a face and sends each region down one of three routes: in place on
// the work image, from src to a separate dst, or through a temporary copy. The routes meet in one
// dispatcher, which picks the warp from handle->lEffect. The region lists hang on
// handle->pExpression and last only while their face is being worked on. The status is 0 for
// success, 2 for bad arguments, 3 for a refused format and 4 for lack of memory.
constexpr int32_t kMinSide = 32;

// Formats outside IsYuv take a copying route even for these four effects; the other effects copy
// whatever the format.
bool WorksInPlace(int32_t effect, uint32_t format) {
  const bool effect_in_place = effect == KLV_EFFECT_EYE_AND_SLENDER || effect == KLV_EFFECT_SLENDERFACE ||
                               effect == KLV_EFFECT_EYEENLARGEMENT || effect == KLV_EFFECT_NOSEHIGHLIGHT;
  return effect_in_place && IsYuv(format);
}

// The view owns no pixels: it points into the planes of image at (x, y), so writing through it
// changes image, and it must not outlive those planes.
QSVL_OFFSCREEN ViewAt(QSVL_OFFSCREEN* image, int32_t x, int32_t y, int32_t w, int32_t h) {
  QSVL_OFFSCREEN view;
  std::memset(&view, 0, sizeof(view));
  view.u32Format = image->u32Format;
  view.i32Width = w;
  view.i32Height = h;
  klvFillOffscnData(&view, image, x, y, LumaStep(image->u32Format));
  return view;
}

// One work region through a temporary copy of the source: the warp reads the copy and writes the image.
int32_t TransformThroughTemporary(KLV_HANDLE* handle, QSVL_OFFSCREEN* source, int32_t* rect) {
  const int32_t w = rect[2] - rect[0];
  const int32_t h = rect[3] - rect[1];
  const uint32_t format = source->u32Format;
  const PlaneLayout layout = LayoutOf(format, w, h);
  auto block = Pooled<uint8_t[]>::MakeForOverwrite(handle->hMemMgr, layout.bytes);
  if (!block) return 4;
  QSVL_OFFSCREEN copy;
  PlaceInBlock(&copy, format, w, h, layout, block.get());
  QSVL_OFFSCREEN target = ViewAt(source, rect[0], rect[1], w, h);
  klvCopyOffscnData(&copy, &target, w, h, LumaStep(format));
  // rect stays in image coordinates although both views start at the region's corner: the
  // dispatcher looks the region up by it and compares only its size with the views.
  return KLV_DoTransform(handle, &copy, &target, rect);
}

int32_t DoTransform(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect, ViewReach reach);

int32_t TransformRegion(KLV_HANDLE* handle, QSVL_OFFSCREEN* source, QSVL_OFFSCREEN* work, QSVL_OFFSCREEN* dst,
                        bool in_place, bool more_faces, int32_t* rect) {
  const int32_t w = rect[2] - rect[0];
  const int32_t h = rect[3] - rect[1];
  // A region two pixels or less wide or high counts as success, so the face's other regions still
  // run.
  if (w <= 2 || h <= 2) return 0;
  const int32_t step = LumaStep(source->u32Format);
  if (in_place) {
    // The view lies in the work image, so an eye of the region is warped as far as the image reaches.
    QSVL_OFFSCREEN view = ViewAt(work, rect[0], rect[1], w, h);
    return DoTransform(handle, &view, nullptr, rect, ViewReach{work->i32Width - rect[0], work->i32Height - rect[1]});
  }
  // Images with the same first plane count as one. On this route only the regions of dst are
  // filled, and with several faces the caller's src is written as well.
  if (dst != nullptr && dst->ppu8Plane[0] != source->ppu8Plane[0]) {
    QSVL_OFFSCREEN s = ViewAt(source, rect[0], rect[1], w, h);
    QSVL_OFFSCREEN d = ViewAt(dst, rect[0], rect[1], w, h);
    klvCopyOffscnData(&d, &s, w, h, step);
    const int32_t result = KLV_DoTransform(handle, &s, &d, rect);
    // The next face starts from the changed pixels.
    if (result == 0 && more_faces) klvCopyOffscnData(&s, &d, w, h, step);
    return result;
  }
  return TransformThroughTemporary(handle, source, rect);
}

// The four edges are the region's only key, so a caller must pass a rectangle exactly as the
// region step produced it; one changed edge gives null, which the dispatcher answers with 2.
KLV_EXP_REGION* FindRegion(KLV_EXPRESSION* expression, const int32_t* rect) {
  for (KLV_EXP_REGION* region = expression->pRegions; region != nullptr; region = region->pNext) {
    if (region->l == rect[0] && region->t == rect[1] && region->r == rect[2] && region->b == rect[3]) return region;
  }
  return nullptr;
}

// Shifts the pairs from image to region coordinates: with the corner at (100, 50), a point at
// (130, 70) becomes (30, 20). The list itself is changed and l and t are kept, so a second call on
// the same region would shift it twice.
void MovePairs(KLV_EXP_REGION* region) {
  const int32_t l = region->l;
  const int32_t t = region->t;
  for (KLV_POINT_PAIR* p = region->pPointPairs; p != nullptr; p = p->pNext) {
    p->x0 -= l, p->y0 -= t, p->x1 -= l, p->y1 -= t;
  }
  for (KLV_LINE_PAIR* p = region->pLinePairs; p != nullptr; p = p->pNext) {
    p->x0 -= l, p->y0 -= t, p->x1 -= l, p->y1 -= t;
    p->x2 -= l, p->y2 -= t, p->x3 -= l, p->y3 -= t;
  }
}

int32_t DoKelvo(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect, ViewReach reach) {
  if (handle == nullptr || src == nullptr) return 2;
  const int32_t eyes = EnlargeEyes(handle, src, dst, reach);
  if (eyes != 0) return eyes;
  if (dst == nullptr || dst->ppu8Plane[0] == src->ppu8Plane[0]) return KLV_DoSlimmerFace(handle, src, dst, rect);
  // Through a copy the slim warp reads its source: hand it the enlarged eyes, not the unwarped picture.
  QSVL_OFFSCREEN eyes_done;
  std::memset(&eyes_done, 0, sizeof(eyes_done));
  const int32_t cloned =
      klvCloneOffscnData(handle->hMemMgr, &eyes_done, dst, dst->i32Width, dst->i32Height, LumaStep(dst->u32Format));
  if (cloned != 0) return cloned;
  const int32_t result = KLV_DoSlimmerFace(handle, &eyes_done, dst, rect);
  // Frees the clone whether or not the slim warp succeeded; a failed clone has already returned
  // above.
  MMemFree(handle->hMemMgr, eyes_done.ppu8Plane[0]);
  return result;
}

int32_t DoTransform(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect, ViewReach reach) {
  if (handle == nullptr || src == nullptr || rect == nullptr) return 2;
  if (dst != nullptr && (dst->i32Width != src->i32Width || dst->i32Height != src->i32Height)) return 2;
  if (rect[2] - rect[0] != src->i32Width || rect[3] - rect[1] != src->i32Height) return 2;
  switch (handle->lEffect) {
    case KLV_EFFECT_EYE_AND_SLENDER:
      return DoKelvo(handle, src, dst, rect, reach);
    case KLV_EFFECT_SLENDERFACE:
      return KLV_DoSlimmerFace(handle, src, dst, rect);
    case KLV_EFFECT_EYEENLARGEMENT:
      return EnlargeEyes(handle, src, dst, reach);
    default:
      break;
  }
  KLV_EXP_REGION* region = FindRegion(handle->pExpression, rect);
  if (region == nullptr) return 2;
  KLV_WARP* warp = handle->pWarp;
  if (handle->lEffect == KLV_EFFECT_NOSEHIGHLIGHT) {
    klvInitTransformForNose(warp, src, dst, 0, 0, handle->lWidth, handle->lHeight);
  } else {
    klvInitTransform(warp, src, dst, 0, 0);
  }
  warp->lWorkWidth = handle->lWorkWidth;
  warp->lWorkHeight = handle->lWorkHeight;
  if (handle->lEffect == KLV_EFFECT_NOSEHIGHLIGHT) {
    return HighlightNose(handle->hMemMgr, handle->hParallel, warp, region, handle->lAngle);
  }
  // The nose branch has returned before this shift because it needs its vertices in image
  // coordinates.
  MovePairs(region);
  return WarpExpressionRegion(handle->hMemMgr, warp, region);
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva::reshape;

int32_t KLV_Transform(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, KLV_FACES* faces, QSVL_OFFSCREEN* dst) {
  if (handle == nullptr || src == nullptr || faces == nullptr || faces->pi32Orient == nullptr) return 2;
  if (src->i32Width < kMinSide || src->i32Height < kMinSide) return 2;
  if (handle->lLevelA == 0 && handle->lLevelB == 0) return 0;
  const uint32_t format = src->u32Format;
  // The nose highlight tones YUV luma alone and refuses every other format with 3. The three-byte formats, which
  // the region step accepts, are refused here before any region of them is copied to dst; the region step refuses
  // the 16-bit ones with 3 itself.
  if (handle->lEffect == KLV_EFFECT_NOSEHIGHLIGHT && IsRgb(format)) return 3;
  if (dst != nullptr &&
      (dst->i32Width != src->i32Width || dst->i32Height != src->i32Height || dst->u32Format != format)) {
    return 2;
  }
  const bool in_place = WorksInPlace(handle->lEffect, format);
  QSVL_OFFSCREEN* work = src;
  // The whole picture is copied once, so dst is complete outside the regions too, and later faces
  // build on the pixels changed by earlier ones. This happens before the face count is tested:
  // with no faces, dst is a plain copy.
  if (in_place && dst != nullptr) {
    klvCopyOffscnData(dst, src, src->i32Width, src->i32Height, LumaStep(format));
    work = dst;
  }
  const int32_t face_count = faces->lFaceNum;
  if (face_count < 1) return 0;
  // Points are x, y pairs shared out evenly: 202 points for 2 faces give 101 each, and the second
  // face starts at integer 202.
  const int32_t per_face = faces->pi32Points != nullptr ? faces->lPointNum / face_count : 0;
  for (int32_t i = 0; i < face_count; ++i) {
    const int32_t orient = faces->pi32Orient[i];
    if (orient < 1 || orient > 12) continue;
    int32_t* points = faces->pi32Points != nullptr ? faces->pi32Points + 2 * per_face * i : nullptr;
    int32_t* face_rect = faces->pi32Rect != nullptr ? faces->pi32Rect + 4 * i : nullptr;
    KLV_REGIONS* regions = nullptr;
    int32_t result = KLV_GetTransformRegion(handle, src, face_rect, orient, points, per_face, handle->lEffect,
                                            &handle->lLevelA, &regions);
    for (int32_t k = 0; result == 0 && k < regions->lRectNum; ++k) {
      result = TransformRegion(handle, src, work, dst, in_place, i + 1 < face_count, regions->pi32Rect + 4 * k);
    }
    // Runs after a failure as well, and only once all rectangles of the face are done, since the
    // dispatcher searches this list for each of them. The next face then starts with its own
    // regions.
    klvReleaseExpRegion(handle->hMemMgr, handle->pExpression);
    if (result != 0) return result;
  }
  return 0;
}

int32_t KLV_DoTransform(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect) {
  // Must come before the call below, because building its last argument already dereferences src.
  if (src == nullptr) return 2;
  return DoTransform(handle, src, dst, rect, ReachOf(*src, dst));
}

int32_t KLV_DoKelvo(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect) {
  if (src == nullptr) return 2;
  return DoKelvo(handle, src, dst, rect, ReachOf(*src, dst));
}
