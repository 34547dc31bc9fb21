// Verification of weak faces with the Haar cascades: the face is cut out of the base image into a 50 x 50 crop where
// it is about 29 pixels wide, the cascade of its kind runs over a small central area at five window sizes, and two
// agreeing windows confirm it and replace its rectangle. Faces without a pair leave the list.
#include <algorithm>
#include <cstring>

#include "face_detect/cascade/haar_cascade.h"
#include "face_detect/still/face_merging.h"
#include "face_detect/still/still_detector.h"

namespace portiva::face_detect {
namespace {

constexpr float kFaceInCrop = 29.0f;  // crop pixels per face width

// The five window sizes, tried in this order: level index of the cascade, factor, window side.
struct Level {
  int32_t index;
  double factor;
  int32_t side;
};
constexpr Level kLevels[5] = {{2, 1.44, 29}, {1, 1.728, 35}, {3, 1.2, 24}, {0, 2.0736, 41}, {4, 1.0, 20}};

}  // namespace

const qfHaarCascade* HaarOfKind(const QFD_ENGINE& engine, int32_t kind, int32_t r) {
  const int32_t offset = kind - 16 * r;
  return offset >= 1 && offset <= 4 ? engine.haar[offset] : engine.haar[0];
}

int32_t FDVerifyFaceWindows(hMemMgr mem, const qfHaarCascade* cascade, int32_t (*rects)[4], QFD_ENGINE* e, int32_t j,
                            int32_t cx, int32_t cy, int32_t kindOffset, float ratio) {
  auto* haar = const_cast<qfHaarCascade*>(cascade);
  const auto k = static_cast<int32_t>(ratio * 1024.0f);
  const int32_t w = e->localRegion != 0 ? e->imageWidth : e->detWidth;
  const int32_t h = e->localRegion != 0 ? e->imageHeight : e->detHeight;
  const int32_t cw = e->crop->width;
  const int32_t ch = e->crop->height;
  const int32_t r = e->rotation;
  qfSeq* group = e->groups[r - 1];
  e->groupId = 1;
  const int32_t stages = haar->nStages;
  if (e->localRegion != 0) haar->nStages = std::max(stages - 1, 1);
  int32_t found = 0;
  for (const Level& level : kLevels) {
    const int32_t side = level.side;
    const int32_t start = std::max(0, (cw >> 1) - (side >> 2) - (side >> 1) + 1);
    const int32_t c = (cw >> 1) + (side >> 2) - (side >> 1);
    const int32_t yEnd = std::min(ch - side, c);
    const int32_t xEnd = std::min(c, cw - side);
    if (start >= xEnd || start >= yEnd) continue;
    const int32_t step = e->localRegion == 0 && (level.index == 0 || level.index == 1) ? 0x600 : 0x400;
    qfSetImagesForHaarClassifierCascade(haar, 0, level.factor, 0);
    for (int32_t yq = start * 1024; yq < yEnd * 1024 && found == 0; yq += step) {
      for (int32_t xq = start * 1024; xq < xEnd * 1024; xq += step) {
        const int32_t wx = (xq + 512) >> 10;
        const int32_t wy = (yq + 512) >> 10;
        int32_t score = 0;
        if (qfRunLUTHaarClassifierCascade(haar, wx, wy, r, level.index, &score) <= 0) continue;
        int32_t x = std::max(cx + (((wx - (cw >> 1)) * k + 512) >> 10), 0);
        int32_t y = std::max(cy + (((wy - (cw >> 1)) * k + 512) >> 10), 0);
        int32_t size = (k * side + 512) >> 10;
        if (x + size > w - 1) size = w - 1 - x;
        if (y + size > h - 1 && h - 1 - y < size) size = h - 1 - y;
        const QFD_CANDIDATE hit{score, kindOffset + 16 * r, x, y, size, 0, 1};
        if (fpqf_qfSeqPush(group, &hit, mem) == nullptr) {
          found = -1;
          break;
        }
        QFD_CANDIDATE pair{};
        if (FDGroupSeqElement(mem, group, e, &pair) == 0) continue;
        BlankSquare(e->skinMask, pair.x, pair.y, pair.w);
        e->rotation = r;
        rects[j][0] = std::max(pair.x, 0);
        rects[j][1] = std::max(pair.y, 0);
        rects[j][2] = std::min(pair.x + 2 * (pair.w >> 1), w - 1);
        rects[j][3] = std::min(pair.y + 2 * (pair.w >> 1), h - 1);
        found = 1;
        break;
      }
    }
    if (found != 0) break;
  }
  fpqf_qfClearSeq(group);
  haar->nStages = stages;
  return found > 0 ? 1 : 0;
}

void FDVerifyNewFaces(hMemMgr mem, QFD_FACELIST* list, QFD_ENGINE* e) {
  const int32_t r = e->rotation;
  fpqf_qfClearSeq(e->groups[r - 1]);
  bool removed = false;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->valid[i] == 0 || list->confirmed[i] != 0) continue;
    const int32_t* rect = list->rects[i];
    const int32_t s = rect[2] - rect[0] + 1;
    float ratio = static_cast<float>(s) / kFaceInCrop;
    if (ratio < 1.0f) ratio = 1.0f;
    const int32_t cx = (rect[0] + rect[2] + 1) >> 1;
    const int32_t cy = (rect[1] + rect[3] + 1) >> 1;
    // A clean crop: faces at the border see no pixels of an earlier face.
    std::memset(e->crop->data, 0, static_cast<size_t>(e->crop->height) * static_cast<size_t>(e->crop->widthStep));
    ZoomFDYUV420Y_bilinear_rect(e->crop->data, e->crop->widthStep, e->base->data, e->base->widthStep, e->detWidth,
                                e->detHeight, e->crop->width, e->crop->height, ratio, cx, cy);
    fpqf_qfIntegral_smallrect(e->crop, e->cropSum, e->cropSqSum);
    const qfHaarCascade* cascade = HaarOfKind(*e, list->kinds[i], r);
    const int32_t offset = list->kinds[i] - 16 * r;
    if (FDVerifyFaceWindows(mem, cascade, list->rects, e, i, cx, cy, offset, ratio) == 0) {
      list->valid[i] = 0;
      std::memset(list->rects[i], 0, sizeof(list->rects[0]));
      removed = true;
    }
    list->confirmed[i] = 1;
  }
  // A face that failed gives its place back at once, so that a real face can still be admitted.
  if (removed) MoveTrackHist(list, list->count);
}

}  // namespace portiva::face_detect
