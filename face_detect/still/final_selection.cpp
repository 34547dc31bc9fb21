// After the last scale: the windows that never formed a face are grouped once more over the whole scan, merged and
// verified; then, while the face list has room, the best remaining windows (score above 100, one per overlapping
// cluster) are admitted directly by the output priority.
#include <cstdlib>
#include <cstring>

#include "face_detect/still/face_merging.h"
#include "face_detect/still/still_detector.h"
#include "face_detect/tracking/candidate_association.h"
#include "platform/pooled.h"

namespace portiva::face_detect {
namespace {

constexpr int32_t kLeftoverScore = 100;
constexpr OverlapShare kFinalShare{3, 4};

QFD_CANDIDATE* At(const qfSeq* seq, int32_t i) {
  return static_cast<QFD_CANDIDATE*>(static_cast<void*>(fpqf_qfGetSeqElem(seq, i, nullptr)));
}

void Append(hMemMgr mem, const qfSeq* from, qfSeq* to) {
  ForEachSeqElem(from, [&](uint8_t* p) { fpqf_qfSeqPush(to, p, mem); });
}

// Groups and merges `part` under the rotation index in force; true when groups were left over (the part holds a
// face's windows of this rotation).
bool GroupPart(hMemMgr mem, qfSeq* part, int32_t slot, QFD_FACELIST* list, QFD_ENGINE* e, QFD_FACERES* result,
               QFD_FACEPROC callback, void* param) {
  FDGroupCandidates(mem, part, e->groups[slot], e->rotation, e->scratch);
  FDMergeGroupsToFaces(list, e, e->groups[slot], e->scratch, mem, result, callback, param);
  return e->groups[slot]->total != 0;
}

// false when the split by rotation could not be made: the detection ends with the faces found so far.
bool Regroup(hMemMgr mem, QFD_FACELIST* list, QFD_ENGINE* e, QFD_FACERES* result, QFD_FACEPROC callback, void* param) {
  // With orientMode 2 or 8 and no lock yet, the rotation is still open, so the windows are split
  // into three parts that are tried in turn. Otherwise the rotation in force is used as it stands.
  const bool searching = e->orientMode == 2 || e->orientMode == 8;
  if (searching && e->orientLock == 0) {
    qfSeq* parts[3] = {fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QFD_CANDIDATE), e->storage, mem),
                       fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QFD_CANDIDATE), e->storage, mem),
                       fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QFD_CANDIDATE), e->storage, mem)};
    if (parts[0] == nullptr || parts[1] == nullptr || parts[2] == nullptr) return false;
    bool ok = true;
    ForEachSeqElem(e->candidates, [&](uint8_t* p) {
      const auto* c = static_cast<const QFD_CANDIDATE*>(static_cast<const void*>(p));
      // Kinds of rotation r start at 16 r - 1, so the cuts fall just below 31 and 47: kind 20 goes
      // to part 0, 31 to part 1 and 47 to part 2.
      const int32_t part = c->kind <= 30 ? 0 : (c->kind <= 46 ? 1 : 2);
      ok = ok && fpqf_qfSeqPush(parts[part], c, mem) != nullptr;
    });
    // Checked before the clear, so a failed push leaves e->candidates intact.
    if (!ok) return false;
    fpqf_qfClearSeq(e->candidates);
    for (int32_t k = 0; k < 3; ++k) {
      if (GroupPart(mem, parts[k], k, list, e, result, callback, param)) {
        // The first part with groups left fixes the rotation (part 1 gives rotation 2). Its
        // windows wait in scratch until FinalRegrouping appends them; earlier parts are already
        // back in the candidates, and later ones are not put back.
        e->rotation = k + 1;
        e->orientLock = 2;
        Append(mem, parts[k], e->scratch);
        return true;
      }
      Append(mem, parts[k], e->candidates);
    }
    return true;
  }
  const int32_t r = e->rotation;
  fpqf_qfClearSeq(e->found);
  ForEachSeqElem(e->candidates, [&](uint8_t* p) {
    const auto* c = static_cast<const QFD_CANDIDATE*>(static_cast<const void*>(p));
    if (c->kind >= 16 * r - 1 && c->kind <= 16 * r + 15) fpqf_qfSeqPush(e->found, c, mem);
  });
  FDGroupCandidates(mem, e->found, e->groups[r - 1], r, e->scratch);
  // What FDGroupCandidates left in found replaces the candidates, which drops windows outside the
  // kind range above.
  fpqf_qfClearSeq(e->candidates);
  Append(mem, e->found, e->candidates);
  FDMergeGroupsToFaces(list, e, e->groups[r - 1], e->scratch, mem, result, callback, param);
  return true;
}

void Select(hMemMgr mem, QFD_FACELIST* list, QFD_ENGINE* e) {
  const int32_t n = e->candidates->total;
  // One block serves in turn as the used flags, as an argument of PushRepresentatives and as the
  // eligible flags. The extra element keeps the request above zero when n is 0.
  auto marks = Pooled<int32_t[]>::Make(mem, 2 * static_cast<size_t>(n) + 1);
  if (!marks) {
    // The faces found so far are still delivered; QFD_StillImageFaceDetection turns this flag into
    // code 4.
    e->outOfMemory = 1;
    return;
  }
  int32_t* used = marks.get();
  const int32_t r = e->rotation;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->valid[i] == 0) continue;
    int32_t area[4] = {list->rects[i][0], list->rects[i][1], list->rects[i][2], list->rects[i][3]};
    const int32_t ext = (area[2] - area[0] + 1) / 20;
    if (r == 1) area[3] += ext;
    if (r == 2) area[2] += ext;
    if (r == 3) area[0] += ext;
    for (int32_t k = 0; k < n; ++k) {
      const QFD_CANDIDATE& c = *At(e->candidates, k);
      const int32_t cx = c.x + c.w / 2;
      const int32_t cy = c.y + c.h / 2;
      // A window whose centre lies in a listed face, borders included, may not become a second
      // face.
      if (cx >= area[0] && cx <= area[2] && cy >= area[1] && cy <= area[3]) used[k] = 1;
    }
  }
  // Compacting after the marking lets entries beyond faceCapacity claim their windows too, and
  // frees the places of removed faces for the loop below.
  MoveTrackHist(list, e->faceCapacity);
  if (list->count >= e->faceCapacity) return;
  fpqf_qfClearSeq(e->scratch);
  for (int32_t k = 0; k < n; ++k) {
    if (used[k] == 0) fpqf_qfSeqPush(e->scratch, At(e->candidates, k), mem);
  }
  fpqf_qfClearSeq(e->candidates);
  if (e->scratch->total == 0) return;
  // The candidates share the tracking engine's record layout: cluster and containment are its own.
  PushRepresentatives(mem, e->scratch, e->candidates, marks.get(), r, kFinalShare);
  fpqf_qfClearSeq(e->scratch);
  PushUncontained(mem, e->candidates, e->scratch);
  int32_t* eligible = marks.get();
  // The bound is strict: a score of 100 is out, 101 is in.
  for (int32_t k = 0; k < e->scratch->total; ++k) eligible[k] = At(e->scratch, k)->score > kLeftoverScore ? 1 : 0;
  const int32_t half = e->detWidth > 0 ? (e->scale <= 1 ? 20 : 10 * e->scale) : 0;  // D / 2
  while (list->count < e->faceCapacity) {
    int32_t best = -1;
    int64_t bestValue = 0;
    for (int32_t k = 0; k < e->scratch->total; ++k) {
      if (eligible[k] == 0) continue;
      const QFD_CANDIDATE& g = *At(e->scratch, k);
      int64_t value = g.score;
      if ((e->outPriority & 1) != 0) {
        // Negated so that the nearest window has the largest value: with half 240, a window at
        // (200, 230) of width 60 is centred on (230, 260) and gets -30, which beats -50.
        value = -(static_cast<int64_t>(std::abs(g.x + (g.w >> 1) - half)) + std::abs(g.y + (g.w >> 1) - half));
      } else if (e->outPriority != 0) {
        value = g.w;
      }
      // Distances are negative, so the first eligible window is taken through best < 0, not by
      // comparison with the initial 0. Ties keep the earlier window.
      if (best < 0 || value > bestValue) {
        best = k;
        bestValue = value;
      }
    }
    if (best < 0) break;
    eligible[best] = 0;
    AppendFace(list, *At(e->scratch, best));
  }
}

}  // namespace

void FinalRegrouping(hMemMgr mem, QFD_FACELIST* list, QFD_ENGINE* e, QFD_FACERES* result, QFD_FACEPROC callback,
                     void* param) {
  if (!Regroup(mem, list, e, result, callback, param)) return;
  // Runs before Select, so that a face that fails neither claims windows nor holds a place there.
  FDVerifyNewFaces(mem, list, e);
  if (e->orientLock == 2) Append(mem, e->scratch, e->candidates);
  // Faces admitted here come after the verification and stay unconfirmed.
  Select(mem, list, e);
}

}  // namespace portiva::face_detect
