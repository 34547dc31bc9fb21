// Outline intake: the key points of a 95- or 16-point outline grouped by feature, each group compared with the one
// stored so that only the caches of moved groups are dropped; the lip points; the eyes' stillness; the closed-mouth
// test and the eye-point nudge.
#include <algorithm>
#include <cstring>

#include "core/saturate.h"
#include "feature_mask/engine/engine_record.h"
#include "feature_mask/image/convert.h"

namespace fm = portiva::feature_mask;
using fm::Engine;
using fm::WithinReach;

namespace {

// Both counts are in points, so the arrays hold 190 and 32 numbers. The fixed indices used below
// stay under these counts.
constexpr int32_t kFullOutline = 95;
constexpr int32_t kShortOutline = 16;

Engine* EngineOf(QFM_HANDLE handle) { return static_cast<Engine*>(handle); }

// Copies the listed points in the order given, two numbers each, so `out` needs room for twice as
// many numbers as indices. Nothing is bounds-checked; the intake has already matched the count to
// the outline.
void Take(const int32_t* outline, std::initializer_list<int> indices, int32_t* out) {
  for (const int i : indices) {
    *out++ = outline[2 * i];
    *out++ = outline[2 * i + 1];
  }
}

// The sums fit 32 bits because the intake has already held each coordinate to 2^28. Halves are cut
// toward zero: 101 and 104 give 102.
void Mid(const int32_t* outline, int a, int b, int32_t* out) {
  out[0] = (outline[2 * a] + outline[2 * b]) / 2;
  out[1] = (outline[2 * a + 1] + outline[2 * b + 1]) / 2;
}

// 1 when the first n points agree (also for n < 1).
bool SamePoints(const int32_t* a, const int32_t* b, int32_t n) {
  return n < 1 || std::memcmp(a, b, sizeof(int32_t) * 2 * static_cast<size_t>(n)) == 0;
}

// The box's right and bottom lie one past the outermost point: (10, 5) and (14, 9) give 10, 5, 15,
// 10. At least one point is needed.
void BoxOf(const int32_t* pts, int32_t n, int32_t* box) {
  box[0] = box[2] = pts[0];
  box[1] = box[3] = pts[1];
  for (int32_t i = 1; i < n; ++i) {
    box[0] = std::min(box[0], pts[2 * i]);
    box[1] = std::min(box[1], pts[2 * i + 1]);
    box[2] = std::max(box[2], pts[2 * i]);
    box[3] = std::max(box[3], pts[2 * i + 1]);
  }
  box[2] += 1;
  box[3] += 1;
}

// Either eye's change also calls FreeEyeBuffer, as the engine has one eye_buffer for both.
void ReleaseEyeCaches(Engine& e, bool left) {
  qfmReleaseCurve(e.mem, left ? &e.left_eye_curve : &e.right_eye_curve);
  qfmAreaMaskRelease(e.mem, left ? &e.left_eye_mask : &e.right_eye_mask);
  fm::FreeEyeBuffer(e);
}

void TakeFullOutline(Engine& e, const int32_t* p) {
  // The brows are stored without a comparison, since QFM_GetEyebrowCurve rebuilds its curves on
  // each request.
  Take(p, {19}, e.brow);
  Mid(p, 21, 28, e.brow + 2);
  Take(p, {24, 29}, e.brow + 4);
  Mid(p, 32, 35, e.brow + 8);
  Take(p, {34}, e.brow + 10);
  e.brow_set = 1;

  int32_t left[8], right[8];
  Take(p, {39, 42, 45, 48}, left);
  Take(p, {51, 54, 57, 60}, right);
  // The comparison must come before the copy below; afterwards the old and new points would always
  // agree and stale masks would be served.
  if (!SamePoints(left, e.left_eye, 4)) ReleaseEyeCaches(e, true);
  if (!SamePoints(right, e.right_eye, 4)) ReleaseEyeCaches(e, false);
  std::memcpy(e.left_eye, left, sizeof(left));
  std::memcpy(e.right_eye, right, sizeof(right));

  Take(p, {3, 39, 75, 15, 57, 81}, e.frame);
  e.frame_set = 1;
  e.eye_set = 1;

  int32_t cheek[14];
  Take(p, {3, 5, 7, 9, 11, 13, 15}, cheek);
  if (!SamePoints(cheek, e.cheek, 7)) qfmReleaseCurve(e.mem, &e.cheek_curve);
  std::memcpy(e.cheek, cheek, sizeof(cheek));
  e.cheek_set = 1;

  // Only an unset mode becomes 2. A mode chosen earlier, through QFM_SetLipKeyPts or a short
  // outline, stays in force.
  if (e.lip_mode == 0) e.lip_mode = 2;
  int32_t key[12], full[28];
  Take(p, {75, 78, 81, 84, 89, 93}, key);
  Take(p, {75, 77, 78, 79, 81, 83, 85, 87, 88, 89, 90, 91, 92, 94}, full);
  // Only the points that the current mode works from are compared. In mode 1 that leaves out the
  // last two key points, which the mask builder writes itself; comparing them could drop the
  // caches for an unchanged outline.
  const bool moved = (e.lip_mode == 1 && !SamePoints(key, e.lip_key, 4)) ||
                     (e.lip_mode == 2 && !SamePoints(key, e.lip_key, 6)) ||
                     (e.lip_mode == 3 && !SamePoints(full, e.lip_full, 14));
  if (moved) fm::ReleaseLipCaches(e);
  std::memcpy(e.lip_key, key, sizeof(key));
  // Both point sets are stored whatever the mode, so QFM_GetLipKeyPts can return either one.
  std::memcpy(e.lip_full, full, sizeof(full));

  int32_t boxes[8];
  BoxOf(left, 4, boxes);
  BoxOf(right, 4, boxes + 4);
  // A box is four numbers, so it compares as two points. A lid point may move inside an unchanged
  // box; the curve and mask are then dropped above, while the data released here stays.
  if (!SamePoints(boxes, e.left_eye_box, 2) || !SamePoints(boxes + 4, e.right_eye_box, 2)) {
    fm::ReleaseEyeData(e);
    if (!e.keep_eye_buffer) fm::FreeEyeBuffer(e);
    fm::ReleaseIrisMask(e);
  }
  std::memcpy(e.left_eye_box, boxes, sizeof(e.left_eye_box));
  std::memcpy(e.right_eye_box, boxes + 4, sizeof(e.right_eye_box));
  Take(p, {3, 9, 15, 19, 24, 29, 34, 39, 42, 45, 48, 51, 54, 57, 60, 67, 70, 75, 78, 81, 84, 89, 93}, e.key23);
}

void TakeShortOutline(Engine& e, const int32_t* p) {
  Take(p, {12, 0, 8, 13, 7, 10}, e.frame);
  // The short outline fills neither brows, eyes nor cheek. Clearing their flags makes the getters
  // answer kGroupNotSet instead of serving points from an earlier full outline.
  e.brow_set = e.eye_set = 0;
  e.frame_set = 1;
  ReleaseEyeCaches(e, true);
  ReleaseEyeCaches(e, false);
  e.cheek_set = 0;
  qfmReleaseCurve(e.mem, &e.cheek_curve);
  // The lip caches of another mode are not this mode's masks.
  const bool mode_changed = e.lip_mode != 1;
  // The old mode had to be read first. Even equal points need a release when the mode changes,
  // because the masks are then built differently.
  e.lip_mode = 1;
  int32_t key[8];
  Take(p, {8, 9, 10, 11}, key);
  if (mode_changed || !SamePoints(key, e.lip_key, 4)) fm::ReleaseLipCaches(e);
  std::memcpy(e.lip_key, key, sizeof(key));
  // The outline is flat, so these are points 0 and 3, then 4 and 7. BoxOf sorts the two corners,
  // so their order does not matter.
  const int32_t left[4] = {p[0], p[1], p[6], p[7]};
  const int32_t right[4] = {p[8], p[9], p[14], p[15]};
  BoxOf(left, 2, e.left_eye_box);
  BoxOf(right, 2, e.right_eye_box);
}

// The two outlines come unchecked, so their sums and differences are taken in 64 bits: eight coordinates and the
// difference of two such sums pass 32 bits long before a point leaves any sane frame.
double StillRatio(const int32_t* a, const int32_t* b, std::initializer_list<int> indices) {
  int64_t sax = 0, say = 0, sbx = 0, sby = 0;
  int k = 0;
  int64_t b0[2] = {}, b3[2] = {};
  for (const int i : indices) {
    sax += a[2 * i];
    say += a[2 * i + 1];
    sbx += b[2 * i];
    sby += b[2 * i + 1];
    if (k == 0) b0[0] = b[2 * i], b0[1] = b[2 * i + 1];
    if (k == 3) b3[0] = b[2 * i], b3[1] = b[2 * i + 1];
    ++k;
  }
  const auto ex = static_cast<double>(b0[0] - b3[0]), ey = static_cast<double>(b0[1] - b3[1]);
  const double size = ex * ex + ey * ey;
  // This is the mean shift of the eye, so each index list must hold eight points. The division
  // drops a mean shift below one pixel.
  const auto dx = static_cast<double>((sax - sbx) / 8), dy = static_cast<double>((say - sby) / 8);
  // A larger ratio means a stiller eye. With a size of 1600 and a shift of 2 pixels the result is
  // about 400; with no shift, the small constant prevents a division by zero and the result
  // becomes huge.
  return (size + 0.1) / (dx * dx + dy * dy + 0.000001);
}

// Moves b at right angles to the line from c to a, by the squared length of that line over 4096.
// With a 64 pixels to the left of c on the same row, b.y grows by 1; at 128 pixels it grows by 4.
// Swapping a and c reverses the direction.
void ShiftAlongNormal(const int32_t* a, int32_t* b, const int32_t* c) {
  const int64_t ex = int64_t{a[0]} - c[0], ey = int64_t{a[1]} - c[1];
  const int64_t length = qfmLSQRT(fm::SquaredLength(ex, ey));
  b[0] = portiva::core::SaturateCast<int32_t>(b[0] + (ey * length) / 4096);
  b[1] = portiva::core::SaturateCast<int32_t>(b[1] + (-ex * length) / 4096);
}

}  // namespace

extern "C" {

int32_t QFM_SetInputFaceOutline(QFM_HANDLE hEngine, const int32_t* pPoints, int32_t lCount) {
  Engine* e = EngineOf(hEngine);
  if (!e || !pPoints) return fm::kNullArgument;
  // The count is matched first because WithinReach reads that many points. A refused outline
  // leaves the engine as it was.
  if ((lCount == kFullOutline || lCount == kShortOutline) && !WithinReach(pPoints, lCount)) return fm::kBadOutline;
  if (lCount == kFullOutline) {
    TakeFullOutline(*e, pPoints);
  } else if (lCount == kShortOutline) {
    TakeShortOutline(*e, pPoints);
  } else {
    return fm::kBadOutline;
  }
  return fm::kOk;
}

int32_t QFM_SetLipKeyPts(QFM_HANDLE hEngine, const qfmPoints* pFirst, const qfmPoints* pSecond, int32_t lMode) {
  Engine* e = EngineOf(hEngine);
  if (!e || !pFirst || !pSecond) return fm::kNullArgument;
  // Modes 1 and 2 take four outer points, with no inner points or two; mode 3 takes two rings of
  // seven. All checks come before the first write, so a refused call changes nothing.
  const bool counts_fit = (lMode == 1 && pFirst->lCount == 4 && pSecond->lCount == 0) ||
                          (lMode == 2 && pFirst->lCount == 4 && pSecond->lCount == 2) ||
                          (lMode == 3 && pFirst->lCount == 7 && pSecond->lCount == 7);
  if (!counts_fit) return fm::kBadMode;
  if ((pFirst->lCount > 0 && !pFirst->pPoints) || (pSecond->lCount > 0 && !pSecond->pPoints)) {
    return fm::kNullArgument;
  }
  if (!WithinReach(pFirst->pPoints, pFirst->lCount) || !WithinReach(pSecond->pPoints, pSecond->lCount)) {
    return fm::kBadOutline;
  }
  bool copied = false;
  auto copy_in = [&copied](const qfmPoints& list, int32_t* target) {
    if (SamePoints(list.pPoints, target, list.lCount)) return;
    std::memcpy(target, list.pPoints, sizeof(int32_t) * 2 * static_cast<size_t>(list.lCount));
    copied = true;
  };
  if (lMode == 3) {
    copy_in(*pFirst, e->lip_full);
    copy_in(*pSecond, e->lip_full + 14);
  } else {
    copy_in(*pFirst, e->lip_key);
    if (lMode == 2) copy_in(*pSecond, e->lip_key + 8);
  }
  const bool mode_changed = lMode != e->lip_mode;
  e->lip_mode = lMode;
  // Sending the same points again in the same mode keeps the caches.
  if (mode_changed || copied) fm::ReleaseLipCaches(*e);
  return fm::kOk;
}

// lMode picks the stored set to return and need not match the engine's own mode. The lists point
// into lip_out, so the next successful call overwrites them, while edits made by the caller do not
// reach the stored points.
int32_t QFM_GetLipKeyPts(QFM_HANDLE hEngine, qfmPoints* pFirst, qfmPoints* pSecond, int32_t lMode) {
  Engine* e = EngineOf(hEngine);
  if (!e || !pFirst || !pSecond) return fm::kNullArgument;
  switch (lMode) {
    case 1:
      std::memcpy(e->lip_out, e->lip_key, sizeof(int32_t) * 8);
      *pFirst = {e->lip_out, 4};
      *pSecond = {e->lip_out + 8, 0};
      return fm::kOk;
    case 2:
      std::memcpy(e->lip_out, e->lip_key, sizeof(e->lip_key));
      *pFirst = {e->lip_out, 4};
      *pSecond = {e->lip_out + 8, 2};
      return fm::kOk;
    case 3:
      std::memcpy(e->lip_out, e->lip_full, sizeof(e->lip_full));
      *pFirst = {e->lip_out, 7};
      *pSecond = {e->lip_out + 14, 7};
      return fm::kOk;
    default:
      return fm::kBadMode;
  }
}

int32_t QFM_GetParamBy2FramePts(QFM_HANDLE hEngine, const int32_t* pRefPoints, const int32_t* pCurPoints,
                                int32_t lCount) {
  Engine* e = EngineOf(hEngine);
  // Unsuitable input is not an error here: the ratios keep their earlier values.
  if (!e || !pRefPoints || !pCurPoints || lCount != kFullOutline) return fm::kOk;
  e->left_eye_ratio = static_cast<float>(StillRatio(pRefPoints, pCurPoints, {39, 41, 42, 43, 45, 47, 48, 49}));
  e->right_eye_ratio = static_cast<float>(StillRatio(pRefPoints, pCurPoints, {51, 53, 54, 55, 57, 59, 60, 61}));
  return fm::kOk;
}

int32_t qfmIsLipClosed(QFM_HANDLE hEngine) {
  const Engine* e = EngineOf(hEngine);
  if (!e || e->lip_mode != 3) return 0;
  const int32_t* in = e->lip_full + 14;
  // The intake admits points up to 2^28 from the origin, so the cross product is taken in 64 bits.
  const int64_t ex = int64_t{in[8]} - in[0], ey = int64_t{in[9]} - in[1];
  // Each pair is an upper and a lower inner point, and one pair that fails to open is enough. With
  // corners 60 apart on one row, a lower point 5 below its upper one gives 60 * 2 = 120, which is
  // open; 1 below gives 0, which is closed.
  for (const auto& pair : {std::pair{1, 6}, std::pair{3, 5}}) {
    const int32_t* up = in + 2 * pair.first;
    const int32_t* low = in + 2 * pair.second;
    const auto a = portiva::core::SaturateCast<int64_t>(0.4 * (static_cast<double>(low[0]) - up[0]));
    const auto b = portiva::core::SaturateCast<int64_t>(0.4 * (static_cast<double>(low[1]) - up[1]));
    if (ex * b - ey * a < 1) return 1;
  }
  return 0;
}

int32_t QFM_AutoTuneOutlinePts(QFM_HANDLE /*hEngine*/, int32_t* pPoints, int32_t lCount) {
  if (!pPoints || lCount != kFullOutline) return fm::kOk;
  int32_t* p = pPoints;
  for (int c = 0; c < 2; ++c) {
    // Each of these two corners moves a sixteenth of the way toward the eye's other corner: 100
    // against 228 becomes 108. Differences under 16 change nothing.
    p[2 * 39 + c] += (p[2 * 45 + c] - p[2 * 39 + c]) / 16;
    p[2 * 57 + c] += (p[2 * 51 + c] - p[2 * 57 + c]) / 16;
  }
  // The shift measures the eye after the corners have moved. A level eye 128 wide is now 120 wide,
  // so its point moves by 14400 / 4096 = 3 rather than 4.
  ShiftAlongNormal(p + 2 * 39, p + 2 * 48, p + 2 * 45);
  ShiftAlongNormal(p + 2 * 51, p + 2 * 60, p + 2 * 57);
  return fm::kOk;
}

}  // extern "C"
