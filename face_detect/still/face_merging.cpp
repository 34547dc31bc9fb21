/*
 * Turns detection windows into faces of a face list. Windows that cover the same face are averaged
 * into groups; a group then refreshes an unconfirmed face, is absorbed by a listed face around it,
 * or enters as a new face while there is room. Elements move between a sequence and a scratch
 * sequence, each copied out before its source is cleared, so the two must be distinct. The list
 * holds inclusive corners in detection pixels; fpqf_qfFDExpSmooth copies them into the result
 * record, which ReportEarly scales for the callback.
 */
#include "face_detect/still/face_merging.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "face_detect/tracking/candidate_association.h"
#include "platform/pooled.h"

namespace portiva::face_detect {
namespace {

// Groups of more than this many windows are faces without verification.
constexpr int32_t kTrustedWindows = 3;

QFD_CANDIDATE* At(const qfSeq* seq, int32_t i) {
  return static_cast<QFD_CANDIDATE*>(static_cast<void*>(fpqf_qfGetSeqElem(seq, i, nullptr)));
}

// Adapts FDIsSameFace to the predicate type that fpqf_qfPartitionSeq takes; the context argument
// goes unused.
uint32_t SameFace(const void* a, const void* b, void*) {
  return static_cast<uint32_t>(
      FDIsSameFace(static_cast<const QFD_CANDIDATE*>(a), static_cast<const QFD_CANDIDATE*>(b)));
}

// The edges count as inside, and the width gives both halves because windows are squares.
bool CentreIn(const QFD_CANDIDATE& g, const int32_t* rect) {
  const int32_t cx = g.x + (g.w >> 1);
  const int32_t cy = g.y + (g.w >> 1);
  return cx >= rect[0] && cx <= rect[2] && cy >= rect[1] && cy <= rect[3];
}

// Weighs a group's score by how well its area fits a face of this side. At equal sides the score
// is kept; a side of 30 against 20 gives ratio 900/400 - 1 = 1.25 and a factor of 1 - 1.5625/5 =
// 0.6875. Beyond about 1.8 times the side the value turns negative, while a smaller window never
// loses more than a fifth.
int32_t MatchValue(const QFD_CANDIDATE& g, int32_t side) {
  const float ratio = static_cast<float>(g.w * g.w) / static_cast<float>(side * side) - 1.0f;
  return static_cast<int32_t>((1.0f - ratio * ratio / 5.0f) * static_cast<float>(g.score));
}

// Groups join a cluster when they overlap by more than 3/5 of either.
constexpr OverlapShare kMergeShare{3, 5};

// The face list takes a group as a new face; more than three windows make it a face without verification.
void AdmitGroup(QFD_FACELIST* list, QFD_ENGINE* engine, const QFD_CANDIDATE& g) {
  // AppendFace clears the confirmed flag, so it has to run before the flag is set below.
  const int32_t i = AppendFace(list, g);
  if (g.count > kTrustedWindows) {
    BlankSquare(engine->skinMask, g.x, g.y, g.w);
    list->confirmed[i] = 1;
  }
}

// The group that the output priority admits first, -1 when none is eligible.
int32_t ChooseGroup(const qfSeq* groups, const int32_t* eligible, const QFD_ENGINE& engine) {
  int32_t best = -1;
  // The first eligible group is taken through best < 0, not by its value, since the centre
  // priority yields values of zero or less. On a tie the earlier group stays.
  int64_t bestValue = 0;
  for (int32_t k = 0; k < groups->total; ++k) {
    if (eligible[k] == 0) continue;
    const QFD_CANDIDATE& g = *At(groups, k);
    int64_t value = g.score;
    // An odd priority prefers the group nearest the centre of the detection image, as a negated
    // sum of both axis distances; another nonzero priority prefers the widest, and zero the
    // highest score.
    if ((engine.outPriority & 1) != 0) {
      value = -(static_cast<int64_t>(std::abs(g.x + (g.w >> 1) - (engine.detWidth >> 1))) +
                std::abs(g.y + (g.w >> 1) - (engine.detHeight >> 1)));
    } else if (engine.outPriority != 0) {
      value = g.w;
    }
    if (best < 0 || value > bestValue) {
      best = k;
      bestValue = value;
    }
  }
  return best;
}

// The result record's faces in image pixels, for the callback.
void ReportEarly(QFD_FACERES* result, QFD_FACELIST* list, const QFD_ENGINE& engine, QFD_FACEPROC callback,
                 void* param) {
  fpqf_qfFDExpSmooth(result, list, &engine);
  if (result->count > 0) {
    // Q10 scale from detection to image pixels: a ratio of 1.5 gives 1536, and coordinate 101
    // becomes 155136 >> 10 = 151.
    const auto k = static_cast<int32_t>(engine.ratio * 1024.0f);
    for (int32_t f = 0; f < result->count; ++f) {
      int32_t* r = result->rects + 4 * f;
      for (int32_t c = 0; c < 4; ++c) r[c] = (r[c] * k) >> 10;
      // Clamped once more because fpqf_qfFDExpSmooth squares a rectangle after its own clamp,
      // which can pass the edge: 0..319 becomes 0..320.
      r[0] = std::max(r[0], 0);
      r[1] = std::max(r[1], 0);
      r[2] = std::min(r[2], engine.imageWidth - 1);
      r[3] = std::min(r[3], engine.imageHeight - 1);
    }
  }
  callback(result, param);
}

}  // namespace

int32_t FDIsSameFace(const QFD_CANDIDATE* a, const QFD_CANDIDATE* b) {
  return SameFaceSquares(a->x, a->y, a->w, b->x, b->y, b->w) ? 1 : 0;
}

// Replaces the windows of rotation r by their groups. Two or more windows of one class become an
// averaged entry in groups; lone windows and those of other rotations end up back in candidates
// for a later call.
void FDGroupCandidates(hMemMgr mem, qfSeq* candidates, qfSeq* groups, int32_t r, qfSeq* scratch) {
  if (candidates == nullptr || candidates->total == 0) return;
  fpqf_qfClearSeq(scratch);
  // Windows of other rotations are saved here because candidates is cleared before it is refilled.
  ForEachSeqElem(candidates, [&](uint8_t* p) {
    const auto* c = static_cast<const QFD_CANDIDATE*>(static_cast<void*>(p));
    if (!KindOfRotation(c->kind, r)) fpqf_qfSeqPush(scratch, c, mem);
  });
  qfSeq* labels = nullptr;
  const int32_t classes = fpqf_qfPartitionSeq(mem, candidates, nullptr, &labels, SameFace, nullptr, 0);
  // Running totals of one partition class. The additions below start from whatever Make hands out,
  // so they depend on zeroed elements.
  struct Sum {
    int64_t x, y, w;
    int32_t count, score, kind;
  };
  auto sums = Pooled<Sum[]>::Make(mem, static_cast<size_t>(classes) + 1);
  // Out of memory the partition stops short: its labels then cover only some candidates, and the candidates stay
  // for a later grouping.
  if (!sums || labels == nullptr || labels->total != candidates->total) return;
  const int32_t frontalGroup = 16 * r - 1;
  for (int32_t k = 0; k < candidates->total; ++k) {
    const QFD_CANDIDATE& c = *At(candidates, k);
    // The partition also labels windows of other rotations, so a class made up only of those keeps
    // a count of 0 and is skipped later.
    if (!KindOfRotation(c.kind, r)) continue;
    int32_t label = 0;
    std::memcpy(&label, fpqf_qfGetSeqElem(labels, k, nullptr), sizeof(label));
    Sum& s = sums[static_cast<size_t>(label)];
    s.count += 1;
    s.x += c.x;
    s.y += c.y;
    s.w += c.w;
    s.score = std::max(s.score, c.score);
    // Kind 16 * r is stored as 16 * r - 1 and then sticks; otherwise the last member's kind wins.
    // With r = 1, members 17, 16, 18 leave the kind at 17, 15, 15.
    if (s.kind != frontalGroup) s.kind = c.kind == 16 * r ? frontalGroup : c.kind;
  }
  fpqf_qfClearSeq(labels);
  fpqf_qfClearSeq(candidates);
  for (int32_t label = 0; label < classes; ++label) {
    const Sum& s = sums[static_cast<size_t>(label)];
    if (s.count == 0) continue;
    if (s.count >= 2) {
      // Integer mean rounded to nearest: three windows with a total of 32 give (3 + 64) / 6 = 11.
      auto mean = [&](int64_t total) { return static_cast<int32_t>((s.count + 2 * total) / (2 * s.count)); };
      const int32_t w = mean(s.w);
      const QFD_CANDIDATE g{s.score, s.kind, mean(s.x), mean(s.y), w, w, s.count};
      fpqf_qfSeqPush(groups, &g, mem);
    } else {
      const auto w = static_cast<int32_t>(s.w);
      const QFD_CANDIDATE single{s.score, s.kind, static_cast<int32_t>(s.x), static_cast<int32_t>(s.y), w, w, 1};
      fpqf_qfSeqPush(candidates, &single, mem);
    }
  }
  ForEachSeqElem(scratch, [&](uint8_t* p) { fpqf_qfSeqPush(candidates, p, mem); });
}

// Matches groups to listed faces, then admits the remaining ones as new faces. Returns 1 only when
// the list is full and each unconfirmed face found a group; no groups or no memory gives 0.
int32_t FDMergeGroupsToFaces(QFD_FACELIST* list, QFD_ENGINE* engine, qfSeq* groups, qfSeq* scratch, hMemMgr mem,
                             QFD_FACERES* result, QFD_FACEPROC callback, void* param) {
  if (groups->total == 0) return 0;
  fpqf_qfClearSeq(scratch);
  const int32_t n = groups->total;
  // One block serves several uses. The first n entries are in turn the used marks, the labels and
  // the eligible flags, so each use must be finished before the next; the second n hold the
  // admitted flags.
  auto marks = Pooled<int32_t[]>::Make(mem, 2 * static_cast<size_t>(n));
  if (!marks) {
    engine->outOfMemory = 1;
    return 0;
  }
  int32_t* used = marks.get();
  const int32_t r = engine->rotation;
  bool changed = false;
  bool everyFaceMatched = true;
  for (int32_t i = 0; i < list->count; ++i) {
    const int32_t* face = list->rects[i];
    int32_t region[4] = {face[0], face[1], face[2], face[3]};
    if (list->confirmed[i] == 0) {
      const int32_t s = face[2] - face[0] + 1;
      int32_t best = -1;
      int32_t bestValue = 0;
      for (int32_t k = 0; k < n; ++k) {
        if (used[k] != 0 || !CentreIn(*At(groups, k), face)) continue;
        // A group centred in the face is used up even if it loses or its value is not positive, so
        // it cannot come back as a new face.
        used[k] = 1;
        const int32_t value = MatchValue(*At(groups, k), s);
        if (value > 0 && value > bestValue) {
          best = k;
          bestValue = value;
        }
      }
      // An unmatched face keeps its rectangle and absorbs no groups around it.
      if (best < 0) {
        everyFaceMatched = false;
        continue;
      }
      QFD_CANDIDATE& m = *At(groups, best);
      // When the areas differ by more than a factor of two, the face keeps its side and only moves
      // to the group's centre. With s = 40, a group of side 60 at x = 100 becomes side 40 at x =
      // 110.
      if (2 * m.w * m.w < s * s || m.w * m.w > 2 * s * s) {
        m.x = std::min(std::max(m.x + (m.w >> 1) - (s >> 1), 0), engine->detWidth - s);
        m.y = std::min(std::max(m.y + (m.w >> 1) - (s >> 1), 0), engine->detHeight - s);
        m.w = m.h = s;
      }
      list->valid[i] = 1;
      list->rects[i][0] = m.x;
      list->rects[i][1] = m.y;
      list->rects[i][2] = m.x + m.w - 1;
      list->rects[i][3] = m.y + m.h - 1;
      changed = true;
      // The absorbing region grows by a third of the side in directions that depend on the
      // rotation: at rotation 1 a side of 60 also takes in groups centred up to 20 pixels further
      // down.
      const int32_t e = m.w / 3;
      region[0] = m.x;
      region[1] = m.y;
      region[2] = m.x + m.w;
      region[3] = m.y + m.h;
      if (r == 1) region[3] += e;
      if (r == 2) region[2] += e;
      if (r == 3) {
        region[0] -= e;
        region[2] += e;
      }
    } else {
      // A confirmed face is not moved, and its region changes by only a twentieth of its side.
      const int32_t e = (face[2] - face[0] + 1) / 20;
      if (r == 1) region[3] += e;
      if (r == 2) region[2] += e;
      if (r == 3) region[0] += e;
    }
    for (int32_t k = 0; k < n; ++k) {
      if (used[k] == 0 && CentreIn(*At(groups, k), region)) used[k] = 1;
    }
  }
  // The unused groups must be copied before groups is cleared, and before the marks are reused as
  // labels.
  for (int32_t k = 0; k < n; ++k) {
    if (used[k] == 0) fpqf_qfSeqPush(scratch, At(groups, k), mem);
  }
  fpqf_qfClearSeq(groups);
  if (list->count >= engine->faceCapacity) {
    ForEachSeqElem(scratch, [&](uint8_t* p) { fpqf_qfSeqPush(groups, p, mem); });
  } else if (scratch->total > 0) {
    int32_t* labels = marks.get();
    PushRepresentatives(mem, scratch, groups, labels, r, kMergeShare);
    fpqf_qfClearSeq(scratch);
    PushUncontained(mem, groups, scratch);
    fpqf_qfClearSeq(groups);
    int32_t* eligible = marks.get();
    // Outside rotation 1, a group needs at least two windows to become a face.
    for (int32_t k = 0; k < scratch->total; ++k) eligible[k] = r == 1 || At(scratch, k)->count > 1 ? 1 : 0;
    int32_t* admitted = marks.get() + n;
    for (int32_t k = 0; k < scratch->total; ++k) admitted[k] = 0;
    while (list->count < engine->faceCapacity) {
      const int32_t k = ChooseGroup(scratch, eligible, *engine);
      if (k < 0) break;
      // Clearing the flag makes the loop end once the eligible groups run out, even with room left
      // in the list.
      eligible[k] = 0;
      admitted[k] = 1;
      AdmitGroup(list, engine, *At(scratch, k));
      changed = true;
    }
    // Groups that were not admitted stay available to the next call.
    for (int32_t k = 0; k < scratch->total; ++k) {
      if (admitted[k] == 0) fpqf_qfSeqPush(groups, At(scratch, k), mem);
    }
  }
  if (changed && callback != nullptr && engine->callbackSet != 0) ReportEarly(result, list, *engine, callback, param);
  return list->count >= engine->faceCapacity && everyFaceMatched ? 1 : 0;
}

void ResizeRectangle(int32_t* out, int32_t l, int32_t t, int32_t r, int32_t b, float scale) {
  const int32_t cx = (l + r + 1) >> 1;
  const int32_t cy = (t + b + 1) >> 1;
  const auto half = static_cast<int32_t>(static_cast<float>((r - l + 1) >> 1) * scale + 0.5f);
  out[0] = cx - half;
  out[1] = cy - half;
  out[2] = cx + half;
  out[3] = cy + half;
}

// Maps a kind to an orientation code, or 0 if it fits no range. Roll kinds clear *squared, which
// makes fpqf_qfFDExpSmooth keep their rectangle as it is.
int32_t OrientCodeOfKind(int32_t kind, bool* squared) {
  // Per rotation (0, 90, 270, 180 degrees): frontal and yaw kinds, then the two roll directions.
  constexpr int32_t kUpright[4] = {1, 2, 3, 4};
  constexpr int32_t kRollA[4] = {5, 7, 11, 9};
  constexpr int32_t kRollB[4] = {12, 6, 10, 8};
  *squared = true;
  for (int32_t r = 0; r < 4; ++r) {
    // The ranges start at 15, 31, 47 and 63. Kind 33 is offset 2 of the second range and gives
    // code 2; kind 19 is offset 4 of the first and gives code 5.
    const int32_t offset = kind - (16 * (r + 1) - 1);
    if (offset >= 0 && offset <= 3) return kUpright[r];
    if (offset == 4 || offset == 6 || offset == 9) {
      *squared = false;
      return kRollA[r];
    }
    if (offset == 5 || offset == 7 || offset == 8) {
      *squared = false;
      return kRollB[r];
    }
  }
  return 0;
}

// Fills the result record from the valid faces. Entries are written for each of them before the
// count is cut to outLimit, so the arrays need room for the whole list.
void fpqf_qfFDExpSmooth(QFD_FACERES* result, QFD_FACELIST* list, const QFD_ENGINE* engine) {
  const int32_t w = engine->localRegion != 0 ? engine->imageWidth : engine->detWidth;
  const int32_t h = engine->localRegion != 0 ? engine->imageHeight : engine->detHeight;
  int32_t count = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->valid[i] == 0) continue;
    // 1 marks a face set or refreshed since the last pass here; 2 marks one already passed on.
    if (list->valid[i] == 1) list->valid[i] = 2;
    int32_t r[4] = {std::max(list->rects[i][0], 0), std::max(list->rects[i][1], 0), std::min(list->rects[i][2], w - 1),
                    std::min(list->rects[i][3], h - 1)};
    bool squared = true;
    result->codes[count] = OrientCodeOfKind(list->kinds[i], &squared);
    if (squared) ResizeRectangle(r, r[0], r[1], r[2], r[3], 1.0f);
    std::memcpy(result->rects + 4 * count, r, sizeof(r));
    ++count;
  }
  result->count = std::min(count, engine->outLimit);
}

// Does not check the capacity; the caller must make sure a slot is free.
int32_t AppendFace(QFD_FACELIST* list, const QFD_CANDIDATE& g) {
  const int32_t i = list->count++;
  list->valid[i] = 1;
  list->rects[i][0] = g.x;
  list->rects[i][1] = g.y;
  list->rects[i][2] = g.x + g.w - 1;
  list->rects[i][3] = g.y + g.h - 1;
  list->kinds[i] = g.kind;
  list->confirmed[i] = 0;
  return i;
}

// Zeroes a square given in detection pixels in the half-size mask. For x = 20, y = 10, side = 40,
// well inside the mask, it clears columns 10..29 of rows 5..23. A clip at one edge shortens both
// dimensions.
void BlankSquare(qfImage* mask, int32_t x, int32_t y, int32_t side) {
  const int32_t mx = std::max(x >> 1, 0);
  const int32_t my = std::max(y >> 1, 0);
  int32_t n = side >> 1;
  if (mx + n >= mask->width) n = mask->width - 1 - mx;
  int32_t end = my + n;
  if (end >= mask->height) {
    end = mask->height - 1;
    n = end - my;
  }
  // Also keeps a negative n from reaching memset as a huge size.
  if (n <= 0) return;
  for (int32_t row = my; row <= end - 2; ++row) {
    std::memset(mask->data + static_cast<ptrdiff_t>(row) * mask->widthStep + mx, 0, static_cast<size_t>(n));
  }
}

// Closes gaps among the first span slots by moving the last valid face into each, so the order can
// change. Valid flags 0, 1, 0, 2 leave the fourth face in slot 0, the second in slot 1, and a
// count of 2.
void MoveTrackHist(QFD_FACELIST* list, int32_t span) {
  int32_t count = 0;
  for (int32_t i = 0; i < span; ++i) {
    if (list->valid[i] == 0) {
      int32_t j = span - 1;
      while (j > i && list->valid[j] == 0) --j;
      if (j <= i) continue;
      list->valid[i] = list->valid[j];
      std::memcpy(list->rects[i], list->rects[j], sizeof(list->rects[0]));
      list->kinds[i] = list->kinds[j];
      list->confirmed[i] = list->confirmed[j];
      list->valid[j] = 0;
      list->confirmed[j] = 0;
    }
    ++count;
  }
  list->count = count;
}

int32_t FDGroupSeqElement(hMemMgr /*mem*/, qfSeq* seq, QFD_ENGINE* engine, QFD_CANDIDATE* out) {
  QMFPQF_CAND merged{};
  // The candidates of both engines share one layout: score, kind, x, y, side, group id or height, count.
  static_assert(sizeof(QMFPQF_CAND) == sizeof(QFD_CANDIDATE), "one record layout");
  if (!GroupNewestCandidate(seq, &engine->groupId, false, &merged)) return 0;
  std::memcpy(out, &merged, sizeof(*out));
  return 1;
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

// Returns two flags. Bit 0 is set when the truncated area ratio exceeds 4, so from five times the
// area on; bit 1 when the overlap exceeds a quarter of either area. Two 20 x 20 squares shifted by
// 10 share 200 of 400 pixels and give 2.
int32_t isOverlappedRect(int32_t l1, int32_t t1, int32_t r1, int32_t b1, int32_t l2, int32_t t2, int32_t r2,
                         int32_t b2) {
  const int64_t a1 = static_cast<int64_t>(r1 - l1 + 1) * (b1 - t1 + 1);
  const int64_t a2 = static_cast<int64_t>(r2 - l2 + 1) * (b2 - t2 + 1);
  // Empty or inverted rectangles leave here, before their area could become a zero divisor.
  if (a1 <= 0 || a2 <= 0) return 0;
  const int64_t ratio = std::max(a1, a2) / std::min(a1, a2);
  const int32_t left = std::max(l1, l2);
  const int32_t right = std::min(r1, r2);
  const int32_t top = std::max(t1, t2);
  const int32_t bottom = std::min(b1, b2);
  const int64_t overlap =
      left >= right || top >= bottom ? 0 : static_cast<int64_t>(right - left + 1) * (bottom - top + 1);
  int32_t result = ratio > 4 ? 1 : 0;
  if (16 * overlap > 4 * a1 || 16 * overlap > 4 * a2) result |= 2;
  return result;
}

void FDPurifyFaceSeqEle(hMemMgr mem, qfSeq* seq, qfSeq* scratch) { PurifyFaceSeqEle(mem, seq, scratch); }

// Returns 0 at once when the newest window forms no group. Otherwise the group's surroundings are
// blanked in the skin mask, whether or not it becomes a face, and it goes straight into the merge,
// whose result is returned.
int32_t FDGroupSeqEleandDataAssociation(hMemMgr mem, qfSeq* seq, qfSeq* groups, qfSeq* scratch, QFD_ENGINE* engine,
                                        QFD_FACELIST* list, QFD_FACERES* result, QFD_FACEPROC callback, void* param) {
  QFD_CANDIDATE pair{};
  if (fd::FDGroupSeqElement(mem, seq, engine, &pair) == 0) return 0;
  // The pair's square, enlarged by about 15 % on every side, is no place for another window's centre.
  const int32_t m = (pair.w * 307) >> 11;
  qfImage* mask = engine->skinMask;
  const int32_t mx = std::max((pair.x - m) >> 1, 0);
  const int32_t my = std::max((pair.y - m) >> 1, 0);
  // Position and size are halved for the mask and cut to what remains of it. A width of 100 gives
  // m = 14 and n = 128 >> 1 = 64.
  const int32_t n = std::min((pair.w + 2 * m) >> 1, std::min(mask->height - my, mask->width - mx));
  for (int32_t row = my; row <= my + n - 2; ++row) {
    std::memset(mask->data + static_cast<ptrdiff_t>(row) * mask->widthStep + mx, 0, static_cast<size_t>(n));
  }
  const int32_t r = engine->rotation;
  if (pair.kind == 16 * r) pair.kind = 16 * r - 1;
  fd::fpqf_qfSeqPush(groups, &pair, mem);
  return fd::FDMergeGroupsToFaces(list, engine, groups, scratch, mem, result, callback, param);
}

// Appends the spare sequences to the candidates and stops at the first failed push. The spares are
// not cleared here, so a second call would append them again.
void CollectRemainRect(hMemMgr mem, QFD_ENGINE* engine) {
  for (qfSeq* spare : engine->spare) {
    bool ok = true;
    fd::ForEachSeqElem(spare,
                       [&](uint8_t* p) { ok = ok && fd::fpqf_qfSeqPush(engine->candidates, p, mem) != nullptr; });
    if (!ok) return;
  }
}
