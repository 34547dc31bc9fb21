// Mask and curve getters: each builds its result from the engine's key points and templates on first request,
// keeps it, and answers later requests from the cache until the intake drops it.
#include <algorithm>

#include "feature_mask/engine/engine_record.h"
#include "feature_mask/image/convert.h"

namespace fm = portiva::feature_mask;
using fm::Engine;

namespace {

// The same factor goes to the curve builders and to qfmCreateLipMaskByCurve, so a mask is told the
// scale its curves were built at. Changing it at only one of those calls would make the two
// disagree.
constexpr int32_t kQ15 = 32768;

Engine* EngineOf(QFM_HANDLE handle) { return static_cast<Engine*>(handle); }

// A failed build leaves no half-made mask behind for the next call to serve.
int32_t Kept(hMemMgr mem, qfmAreaMask* mask, int32_t result) {
  if (result != fm::kOk) qfmAreaMaskRelease(mem, mask);
  return result;
}

// Smooths the lip mask in place, with a block that grows with the mask's diagonal. A mask of 120
// by 50 has a diagonal of 130; 130 / 32 gives 4, so the block is 8. The clamp holds the block
// between 4 and 16. An empty mask counts as success.
int32_t SmoothLips(Engine& e) {
  qfmAreaMask& m = e.lip_mask;
  if (!m.pData) return fm::kOk;
  const int32_t w = m.lRight - m.lLeft, h = m.lBottom - m.lTop;
  const int32_t s = std::clamp(qfmLSQRT(fm::SquaredLength(w, h)) / 32, 2, 8);
  return qfmSmoothBlock(e.mem, m.pData, m.lPitch, 16, m.pData, m.lPitch, 16, w, h, 2 * s);
}

// Lip points of the getters' table: (outer, inner) per mode, n points each.
void LipCurvePoints(const Engine& e, int32_t* outer, int32_t* inner, int32_t* n) {
  if (e.lip_mode == 3) {
    std::copy(e.lip_full, e.lip_full + 14, outer);
    std::copy(e.lip_full + 14, e.lip_full + 28, inner);
    *n = 7;
    return;
  }
  // The six key points share their corners between the two lists: outer takes points 0, 1, 2, 3
  // and inner takes 0, 4, 2, 5.
  const int32_t* k = e.lip_key;
  const int32_t o[8] = {k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]};
  const int32_t i[8] = {k[0], k[1], k[8], k[9], k[4], k[5], k[10], k[11]};
  std::copy(o, o + 8, outer);
  std::copy(i, i + 8, inner);
  *n = 4;
}

// Both curves are built even when the out pointers are null; the mask builders rely on this when
// they call QFM_GetFloatLipCurve just to fill the caches. If the inner build fails, the outer
// curve stays cached and pOuter has already been written. The records handed out point at the
// cache's own points, so a caller must not free them.
int32_t LipCurves(Engine& e, qfmCurve* outer_cache, qfmCurve* inner_cache, int32_t scale, qfmCurve* pOuter,
                  qfmCurve* pInner) {
  if (e.lip_mode == 0) return fm::kGroupNotSet;
  if (e.lip_mode != 2 && e.lip_mode != 3) return fm::kBadMode;
  int32_t outer[14], inner[14], n = 0;
  LipCurvePoints(e, outer, inner, &n);
  if (outer_cache->lCount < 1) {
    if (const int32_t r = qfmCreateOuterLipCurve(e.mem, outer, n, outer_cache, scale); r != fm::kOk) return r;
  }
  if (pOuter) *pOuter = *outer_cache;
  if (inner_cache->lCount < 1) {
    if (const int32_t r = qfmCreateInnerLipCurve(e.mem, inner, n, inner_cache, scale); r != fm::kOk) return r;
  }
  if (pInner) *pInner = *inner_cache;
  return fm::kOk;
}

// The lip template as the lip mask takes it: a two-plane gray template serves through its first plane.
qfmTemplate OnePlaneLipTemplate(const Engine& e, bool* usable) {
  qfmTemplate t = e.lip_template;
  *usable = t.stImage.u32Format == QFM_INTERIOR_GRAY1 || t.stImage.u32Format == QFM_INTERIOR_GRAY2;
  // The format is overwritten only after `usable` has been read from it, and only in the copy, so
  // the engine's template keeps its own format.
  t.stImage.u32Format = QFM_INTERIOR_GRAY1;
  return t;
}

// Mode 3 fills the mask between the two scaled curves. The other modes work from the key points,
// with the template left out when its format is not one of the two gray ones.
int32_t BuildLipMask(Engine& e) {
  if (e.lip_mode == 3) {
    const int32_t closed = qfmIsLipClosed(&e);
    if (const int32_t r = QFM_GetFloatLipCurve(&e, nullptr, nullptr); r != fm::kOk) return r;
    return qfmCreateLipMaskByCurve(e.mem, &e.lip_outer_q15, &e.lip_inner_q15, kQ15, &e.lip_mask, closed);
  }
  bool usable = false;
  const qfmTemplate t = OnePlaneLipTemplate(e, &usable);
  return qfmCreateLipMask(e.mem, e.lip_key, &e.lip_mask, usable ? &t : nullptr, e.lip_mode == 1 ? 1 : 0);
}

int32_t BuildMouthMask(Engine& e) {
  if (e.lip_mode == 3) {
    const int32_t closed = qfmIsLipClosed(&e);
    if (const int32_t r = QFM_GetFloatLipCurve(&e, nullptr, nullptr); r != fm::kOk) return r;
    // Passing no inner curve is what sets this mask apart from the lip mask in mode 3.
    return qfmCreateLipMaskByCurve(e.mem, &e.lip_outer_q15, nullptr, kQ15, &e.mouth_mask, closed);
  }
  int32_t pts[12];
  std::copy(e.lip_key, e.lip_key + 12, pts);
  if (e.lip_mode == 2) {
    // Both inner points move to their midpoint, so the gap between them vanishes: (100, 80) and
    // (104, 96) both become (102, 88).
    pts[8] = pts[10] = (pts[8] + pts[10]) / 2;
    pts[9] = pts[11] = (pts[9] + pts[11]) / 2;
  }
  // A copy: in mode 1 the builder writes the inner points into it, not into the engine's.
  return qfmCreateLipMask(e.mem, pts, &e.mouth_mask, &e.lip_template, e.lip_mode == 1 ? 1 : 0);
}

}  // namespace

extern "C" {

// Both masks are built whichever out pointers are null. A failure on the left returns before the
// right is tried; a failure on the right leaves the left mask cached and already handed out.
int32_t QFM_GetEyeMask(QFM_HANDLE hEngine, qfmAreaMask* pLeft, qfmAreaMask* pRight) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  if (!e->eye_set) return fm::kGroupNotSet;
  if (!e->left_eye_mask.pData) {
    qfmAreaMaskRelease(e->mem, &e->left_eye_mask);
    const int32_t r = qfmCreateLeftEyeMask(e->mem, e->left_eye, &e->left_eye_mask, &e->eye_template);
    if (r != fm::kOk) return Kept(e->mem, &e->left_eye_mask, r);
  }
  if (pLeft) *pLeft = e->left_eye_mask;
  if (!e->right_eye_mask.pData) {
    qfmAreaMaskRelease(e->mem, &e->right_eye_mask);
    const int32_t r = qfmCreateRightEyeMask(e->mem, e->right_eye, &e->right_eye_mask, &e->eye_template);
    if (r != fm::kOk) return Kept(e->mem, &e->right_eye_mask, r);
  }
  if (pRight) *pRight = e->right_eye_mask;
  return fm::kOk;
}

int32_t QFM_GetLipMask(QFM_HANDLE hEngine, qfmAreaMask* pOut) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  if (e->lip_mode == 0) return fm::kGroupNotSet;
  int32_t r = fm::kOk;
  if (!e->lip_mask.pData) {
    r = Kept(e->mem, &e->lip_mask, BuildLipMask(*e));
    // Smoothing belongs to the cache miss: done on every request, it would blur the stored mask
    // further each time. If it fails, the new mask is dropped as well. pOut is written even then,
    // so callers must go by the result code.
    if (r == fm::kOk) r = Kept(e->mem, &e->lip_mask, SmoothLips(*e));
  }
  if (pOut) *pOut = e->lip_mask;
  return r;
}

int32_t QFM_GetMouthMask(QFM_HANDLE hEngine, qfmAreaMask* pOut) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  if (e->lip_mode == 0) return fm::kGroupNotSet;
  int32_t r = fm::kOk;
  if (!e->mouth_mask.pData) r = Kept(e->mem, &e->mouth_mask, BuildMouthMask(*e));
  if (pOut) *pOut = e->mouth_mask;
  return r;
}

int32_t QFM_GetEyebrowCurve(QFM_HANDLE hEngine, qfmCurve* pFirst, qfmCurve* pSecond) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  if (!e->brow_set) return fm::kGroupNotSet;
  if (pFirst) {
    // Unlike the other curves, these are rebuilt on every request, because the intake overwrites
    // the brow points without releasing the brow curves. The points handed out by an earlier call
    // are freed here.
    qfmReleaseCurve(e->mem, &e->brow_first);
    if (const int32_t r = qfmCreateEyebrowCurve(e->mem, e->brow, 3, &e->brow_first); r != fm::kOk) return r;
    *pFirst = e->brow_first;
  }
  if (pSecond) {
    qfmReleaseCurve(e->mem, &e->brow_second);
    // The six brow points are two runs of three, so the second brow starts at the seventh number.
    if (const int32_t r = qfmCreateEyebrowCurve(e->mem, e->brow + 6, 3, &e->brow_second); r != fm::kOk) return r;
    *pSecond = e->brow_second;
  }
  return fm::kOk;
}

int32_t QFM_GetEyeCurve(QFM_HANDLE hEngine, qfmCurve* pLeft, qfmCurve* pRight) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  if (!e->eye_set) return fm::kGroupNotSet;
  if (pLeft) {
    if (!e->left_eye_curve.pPoints) {
      // The split is stored together with the curve because QFM_AutoEyeLineFix later needs the
      // pair from one build. Only a requested side is built.
      const int32_t r = qfmCreateEyeCurve(e->mem, e->left_eye, 4, &e->left_eye_curve, &e->left_eye_split);
      if (r != fm::kOk) return r;
    }
    *pLeft = e->left_eye_curve;
  }
  if (pRight) {
    if (!e->right_eye_curve.pPoints) {
      const int32_t r = qfmCreateEyeCurve(e->mem, e->right_eye, 4, &e->right_eye_curve, &e->right_eye_split);
      if (r != fm::kOk) return r;
    }
    *pRight = e->right_eye_curve;
  }
  return fm::kOk;
}

int32_t QFM_GetLipCurve(QFM_HANDLE hEngine, qfmCurve* pOuter, qfmCurve* pInner) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  // Each scale has its own pair of caches, so unscaled and scaled points never mix.
  return LipCurves(*e, &e->lip_outer, &e->lip_inner, 1, pOuter, pInner);
}

int32_t QFM_GetFloatLipCurve(QFM_HANDLE hEngine, qfmCurve* pOuter, qfmCurve* pInner) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  return LipCurves(*e, &e->lip_outer_q15, &e->lip_inner_q15, kQ15, pOuter, pInner);
}

int32_t QFM_GetCheekCurve(QFM_HANDLE hEngine, qfmCurve* pOut) {
  Engine* e = EngineOf(hEngine);
  if (!e) return fm::kNullArgument;
  if (!e->cheek_set) return fm::kGroupNotSet;
  if (!pOut) return fm::kOk;
  // qfmReleaseCurve sets the count to zero, so a cheek curve dropped by the intake is rebuilt here
  // from its seven points.
  if (e->cheek_curve.lCount < 1) {
    if (const int32_t r = CreateBSpline(e->mem, e->cheek, 7, &e->cheek_curve, 1); r != fm::kOk) return r;
  }
  *pOut = e->cheek_curve;
  return fm::kOk;
}

}  // extern "C"

extern "C" int32_t QFM_AutoEyeLineFix(QFM_HANDLE hEngine, const QSVL_OFFSCREEN* pImg) {
  Engine* e = EngineOf(hEngine);
  if (!e || !pImg) return fm::kNullArgument;
  if (!e->eye_set) return fm::kGroupNotSet;
  QFM_IMAGE image;
  QFM_TransToInteriorImgFmt(&image, pImg);
  struct Side {
    qfmCurve* curve;
    int32_t* split;
    const int32_t* points;
  };
  // The sides point into the engine, so a curve built here lands in the cache that QFM_GetEyeCurve
  // serves from, and a cached one is reused.
  const Side sides[2] = {{&e->left_eye_curve, &e->left_eye_split, e->left_eye},
                         {&e->right_eye_curve, &e->right_eye_split, e->right_eye}};
  for (const Side& side : sides) {
    if (!side.curve->pPoints) {
      if (const int32_t r = qfmCreateEyeCurve(e->mem, side.points, 4, side.curve, side.split); r != fm::kOk) return r;
    }
    // The first failure ends the loop, so the right eye is not handled if the left one fails.
    if (const int32_t r = qfmFixEyeLineSkin(e->mem, &image, side.curve->pPoints, *side.split); r != fm::kOk) return r;
  }
  return fm::kOk;
}
