/*
 * Turns the square detections of a frame into updates and births in the track table.
 * GroupSeqEleandDataAssociation pairs the newest detection with an earlier one, offers the pairs
 * to tracks not yet found this frame and starts tracks from the rest. PurifyFaceSeqEle drops
 * paired records, and fpqf_ResolveTracksAndCandidates then places the singles and follows missed
 * tracks by colour. A record's group field changes meaning on the way: a number while pairing, -1
 * once paired, the height after purifying. Both association steps reuse one Marks array as flags,
 * then cluster labels, then strength marks.
 */
#include "face_detect/tracking/candidate_association.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "face_detect/tracking/colour_tracking.h"
#include "face_detect/tracking/track_smoothing.h"
#include "face_detect/tracking/track_table.h"

namespace portiva::face_detect {
namespace {

// Two frontal and non-frontal detections of one face merge as frontal unless the other scores this much higher.
constexpr int32_t kFrontalScoreMargin = 29;
// At most this side (orientation 1), a single detection is trusted like a merged pair.
constexpr int32_t kSmallFaceSide = 24;
// Leftover single detections start tracks only with at least this score.
constexpr int32_t kStrongSingleScore = 116;

// The pointer leads into the sequence's own storage, so a write through it changes the record even
// when seq is const; GroupNewestCandidate marks its pairs this way.
QMFPQF_CAND* At(const qfSeq* seq, int32_t i) {
  return static_cast<QMFPQF_CAND*>(static_cast<void*>(fpqf_qfGetSeqElem(seq, i, nullptr)));
}

int32_t CentreX(const QMFPQF_CAND& c) { return c.left + (c.width >> 1); }
int32_t CentreY(const QMFPQF_CAND& c) { return c.top + (c.group >> 1); }  // group holds the height in rectangles

bool Inside(int32_t x, int32_t y, const int32_t* rect) {
  return x >= rect[0] && x <= rect[2] && y >= rect[1] && y <= rect[3];
}

// Scratch marks of one step, one per record, from fpqf_qfAlloc.
class Marks {
 public:
  // All marks start at 0, which the callers read as "not yet claimed". A count of 0 allocates
  // nothing and leaves the object false, just like a failed allocation, so a caller that may have
  // no records must test the count as well.
  Marks(hMemMgr mem, int32_t count) : mem_(mem) {
    if (count > 0) data_ = static_cast<int32_t*>(fpqf_qfAlloc(4u * static_cast<uint32_t>(count), mem));
    if (data_ != nullptr) std::memset(data_, 0, 4u * static_cast<size_t>(count));
  }
  ~Marks() {
    void* block = data_;
    fpqf_qfFree(&block, mem_);
  }
  // The destructor frees the block, so a copy would free it a second time.
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  // Const, yet it returns a writable reference: helpers that take a const Marks& still set marks
  // through it.
  int32_t& operator[](int32_t i) const { return data_[i]; }

 private:
  hMemMgr mem_;
  int32_t* data_ = nullptr;
};

// The merged candidate of two detections of one face.
QMFPQF_CAND MergePair(const QMFPQF_CAND& e, const QMFPQF_CAND& n, bool frontalRule) {
  QMFPQF_CAND m{};
  // Mean of the two values, rounded half up: lefts 10 and 13 give (23 * 2 + 2) >> 2 = 12.
  m.left = ((e.left + n.left) * 2 + 2) >> 2;
  m.top = ((e.top + n.top) * 2 + 2) >> 2;
  m.width = ((e.width + n.width) * 2 + 2) >> 2;
  // From here on the pair is a rectangle, so group carries its height, equal to the width because
  // detections are square.
  m.group = m.width;
  m.count = 2;
  // On equal scores the earlier record e counts as the higher one.
  const QMFPQF_CAND& higher = n.score > e.score ? n : e;
  m.score = higher.score;
  // With the frontal rule and different cascades, a frontal detection of score 100 still wins
  // against another of 129, but at 130 the pair takes the other cascade. If neither is frontal,
  // the higher score decides.
  if (!frontalRule || e.cascade == n.cascade) {
    m.cascade = e.cascade;
  } else if ((e.cascade == kCascadeFrontal && n.score <= e.score + kFrontalScoreMargin) ||
             (n.cascade == kCascadeFrontal && e.score <= n.score + kFrontalScoreMargin)) {
    m.cascade = kCascadeFrontal;
  } else {
    m.cascade = higher.cascade;
  }
  return m;
}

// Groups the newest record of seq with an earlier one; true with *merged when they formed a pair.
}  // namespace

// Works on the last record only, so it has to run after each push for every detection to get its
// group. Returns false and leaves *merged alone unless a new pair forms.
bool GroupNewestCandidate(qfSeq* seq, int32_t* nextId, bool frontalRule, QMFPQF_CAND* merged) {
  const int32_t total = seq->total;
  if (total < 1) return false;
  QMFPQF_CAND* n = At(seq, total - 1);
  if (total == 1) {
    n->group = (*nextId)++;
    return false;
  }
  QMFPQF_CAND* e = nullptr;
  for (int32_t k = total - 2; k >= 0; --k) {
    QMFPQF_CAND* c = At(seq, k);
    if (fpqf_IsSameFace(c, n) != 0) {
      e = c;
      break;
    }
  }
  // The newest record takes over whatever the earlier one carries: an open group number, or -1 if
  // that one is already in a pair.
  if (e != nullptr) n->group = e->group;
  // Still 0 means that no earlier record shows this face, so the record opens a group of its own
  // and waits for a partner.
  if (n->group == 0) {
    n->group = (*nextId)++;
    return false;
  }
  // A third detection of one face ends here: the second paired with the first and both became -1,
  // the third copies that -1 and gives no further pair.
  if (n->group == -1 || e == nullptr) return false;
  // Marks both records as used; PurifyFaceSeqEle later drops them, so that only unpaired
  // detections reach the end-of-frame step.
  n->group = e->group = -1;
  *merged = MergePair(*e, *n, frontalRule);
  return true;
}

namespace {

// Clears the search mask around a merged face so that no window centred there is tried again this frame.
void ClearMaskAround(const QMFPQF_CAND& m, const QMFPQF_CTX* ctx) {
  int32_t x = 0, y = 0, d = 0;
  TransformImageCoordinatestoDetectionCoordinates(m.left + (m.width >> 1), m.top + (m.width >> 1), m.width, ctx, &x, &y,
                                                  &d);
  // A margin of about 15 percent of the side in detection coordinates; the mask has half their
  // resolution. For d = 40 and y = 60, g is 5, the top row (60 - 20 - 5) >> 1 = 17 and the side 50
  // >> 1 = 25.
  const int32_t g = (307 * d) >> 11;
  qfImage* mask = ctx->pSearchMask;
  const int32_t top = std::max(((y - (d >> 1)) - g) >> 1, 0);
  const int32_t left = std::max(((x - (d >> 1)) - g) >> 1, 0);
  // Cut to what the mask still holds below and to the right. For a face outside the mask the side
  // drops to 0 or less, and the loop then does not run.
  const int32_t side = std::min((d + 2 * g) >> 1, std::min(mask->height - top, mask->width - left));
  for (int32_t r = top; r < top + side - 1; ++r) {
    std::memset(mask->data + static_cast<ptrdiff_t>(r) * mask->widthStep + left, 0, static_cast<size_t>(side));
  }
}

// Track i takes candidate c: found, counted, confirmed by a pair (or a small single face upright).
void TakeCandidate(QMFPQF_TRACKS* t, const QMFPQF_CTX* ctx, int32_t i, const QMFPQF_CAND& c) {
  t->plHold[i] = 0;
  t->plState[i] = 1;
  t->plHits[i] += 1;
  t->plCascade[i] = c.cascade;
  // The second hit decides about confirmation; the velocities restart at 0 here, whereas
  // FollowTrackByColour seeds them from the movement it found.
  if (t->plHits[i] == 2) {
    t->plSizeVel[i] = t->plCxVel[i] = t->plCyVel[i] = 0;
    if (c.count >= 2 || (ctx->lOrientCode == 1 && c.width < kSmallFaceSide + 1)) {
      t->plConfirmed[i] = 1;
    } else if (t->plConfirmed[i] == 0) {
      t->plHits[i] = 1;  // a single large detection does not confirm a track
    }
  }
  // UpdateObservation runs while prcRect still holds the previous rectangle; FollowTrackByColour
  // keeps the same order.
  UpdateObservation(t, i);
  SetRect(t, i, c.left, c.top, c.left + c.width - 1, c.top + c.group - 1);
}

// The best unflagged record whose centre lies in rect, by match value; every such record is flagged. -1 for none.
int32_t BestInside(const qfSeq* seq, const Marks& flags, const int32_t* rect, int32_t z) {
  int32_t best = -1;
  int32_t bestValue = 0;
  for (int32_t k = 0; k < seq->total; ++k) {
    if (flags[k] != 0) continue;
    const QMFPQF_CAND& c = *At(seq, k);
    if (!Inside(CentreX(c), CentreY(c), rect)) continue;
    // Flagged before its value is known: a record inside the track's rectangle belongs to that
    // track even if it loses, and so cannot start a second track on the same face. The result can
    // therefore be -1 although records were flagged.
    flags[k] = 1;
    const int32_t value = MatchValue(c, z);
    if (value > 0 && value > bestValue) {
      best = k;
      bestValue = value;
    }
  }
  return best;
}

void FlagInside(const qfSeq* seq, const Marks& flags, const int32_t* rect) {
  for (int32_t k = 0; k < seq->total; ++k) {
    if (flags[k] != 0) continue;
    const QMFPQF_CAND& c = *At(seq, k);
    if (Inside(CentreX(c), CentreY(c), rect)) flags[k] = 1;
  }
}

}  // namespace

// Half-open rectangles of the clustering whose areas differ less than 5 times and overlap by more than the share of
// either.
bool ClusterOverlap(const QMFPQF_CAND& a, const QMFPQF_CAND& b, OverlapShare share) {
  const int32_t areaA = a.width * a.group;
  const int32_t areaB = b.width * b.group;
  const int32_t smaller = std::min(areaA, areaB);
  // The integer quotient must stay below 5: areas 400 and 1999 give 4 and pass, 400 and 2000 give
  // 5 and fail. The test on smaller also keeps the division from meeting 0.
  if (smaller <= 0 || std::max(areaA, areaB) / smaller >= 5) return false;
  const int32_t w = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
  const int32_t h = std::min(a.top + a.group, b.top + b.group) - std::max(a.top, b.top);
  if (w <= 0 || h <= 0) return false;
  // With share 1/2, two 20 x 20 squares shifted by 9 columns overlap in 220 pixels and join, since
  // 440 > 400; shifted by 10 they reach exactly 400 and do not. Exceeding the share of the smaller
  // rectangle is enough.
  return share.den * w * h > share.num * areaA || share.den * w * h > share.num * areaB;
}

// `from` and `to` must be different sequences, because the loops read records of `from` while
// pushing into `to`.
void PushRepresentatives(hMemMgr mem, const qfSeq* from, qfSeq* to, int32_t* labels, int32_t orientCode,
                         OverlapShare share) {
  const int32_t n = from->total;
  for (int32_t k = 0; k < n; ++k) labels[k] = -1;
  int32_t next = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (labels[k] >= 0) continue;
    const int32_t label = next++;
    labels[k] = label;
    // Sweeps again until a pass adds nothing, because a record that joined late can link others
    // already passed over. Clusters are chains: two members need not overlap each other if a third
    // connects them.
    for (bool grew = true; grew;) {
      grew = false;
      for (int32_t j = 0; j < n; ++j) {
        if (labels[j] >= 0) continue;
        for (int32_t m = 0; m < n; ++m) {
          if (labels[m] == label && ClusterOverlap(*At(from, m), *At(from, j), share)) {
            labels[j] = label;
            grew = true;
            break;
          }
        }
      }
    }
  }
  for (int32_t label = 0; label < next; ++label) {
    const QMFPQF_CAND* best = nullptr;
    for (int32_t k = 0; k < n; ++k) {
      if (labels[k] != label) continue;
      const QMFPQF_CAND* c = At(from, k);
      if (best == nullptr || c->count > best->count) {
        best = c;
      } else if (c->count == best->count) {
        // Only on equal counts. The side tested is that of the later record, not of the best one
        // so far.
        if (c->width > kSmallFaceSide || orientCode != 1) {
          if (c->score > best->score) best = c;
        } else {
          best = c;  // small upright faces: the later detection
        }
      }
    }
    fpqf_qfSeqPush(to, best, mem);
  }
}

void PushUncontained(hMemMgr mem, const qfSeq* from, qfSeq* to) {
  for (int32_t i = 0; i < from->total; ++i) {
    const QMFPQF_CAND& a = *At(from, i);
    bool contained = false;
    for (int32_t j = 0; j < from->total && !contained; ++j) {
      if (j == i) continue;
      const QMFPQF_CAND& b = *At(from, j);
      // Strict comparisons, so equal rectangles never remove each other and both stay. Containers
      // are looked up in the whole of `from`, including those that are themselves contained.
      contained = b.width * b.group > 4 * a.width * a.group && b.left < a.left && b.top < a.top &&
                  a.left + a.width < b.left + b.width && a.top + a.group < b.top + b.group + b.width;
    }
    if (!contained) fpqf_qfSeqPush(to, &a, mem);
  }
}

namespace {

// The strong record that the output priority prefers, -1 when none is left.
int32_t ChooseStrong(const qfSeq* seq, const Marks& marks, const QMFPQF_CTX* ctx) {
  const int32_t halfW = InputWidth(*ctx) / 2;
  const int32_t halfH = InputHeight(*ctx) / 2;
  int32_t best = -1;
  int32_t bestValue = 0;
  for (int32_t k = 0; k < seq->total; ++k) {
    // Mark 2 means strong; 0 is spent and 1 is a weak record that may not start a track.
    if (marks[k] != 2) continue;
    const QMFPQF_CAND& c = *At(seq, k);
    int32_t value = c.score;  // larger wins
    if (ctx->lOutPriority == 2) {
      value = c.width;
    } else if (ctx->lOutPriority == 1 || ctx->lOutPriority == 3) {
      // The negated distance of the centres, so that nearer is larger. With half sizes 160 and
      // 120, a face at left 100, top 80, width 40 scores -(40 + 20) = -60.
      value = -(std::abs(c.left + (c.width >> 1) - halfW) + std::abs(c.top + (c.width >> 1) - halfH));
    }
    // Distances make the values negative, so the first record has to be accepted by best < 0
    // rather than by beating 0. Ties keep the earlier record.
    if (best < 0 || value > bestValue) {
      best = k;
      bestValue = value;
    }
  }
  return best;
}

// A record's rectangle `rect` (inclusive) shows track j's face: they overlap by more than half of either.
bool CoversTrack(const int32_t* rect, const QMFPQF_TRACKS* t, int32_t j) {
  const int32_t* r = t->prcRect[j];
  const int32_t overlap = StrictOverlapArea(rect, r);
  const int32_t areaC = (rect[2] - rect[0] + 1) * (rect[3] - rect[1] + 1);
  const int32_t areaJ = (r[2] - r[0] + 1) * (r[3] - r[1] + 1);
  return overlap != 0 && (2 * overlap > areaC || 2 * overlap > areaJ);
}

// Births from the strong records of `seq` while the table has room; then `to` keeps the records still marked.
// resolving (the end of the frame): a record that covers an existing track starts none and moves a colour-held track
// it covers onto itself. During the scan the search mask and the swallowed areas hold a face's windows back instead.
void StartTracks(hMemMgr mem, const qfSeq* seq, qfSeq* to, const Marks& marks, QMFPQF_TRACKS* t, QMFPQF_CTX* ctx,
                 bool resolving, int32_t* updated) {
  while (t->lTrackCount < ctx->lMaxFace) {
    const int32_t k = ChooseStrong(seq, marks, ctx);
    if (k < 0) break;
    // Cleared before the record is examined: each pass uses up one strong record, which ends the
    // loop, and a record that merely covers a known track is dropped instead of being handed to
    // `to`.
    marks[k] = 0;
    const QMFPQF_CAND& c = *At(seq, k);
    const int32_t rect[4] = {c.left, c.top, c.left + c.width - 1, c.top + c.group - 1};
    bool known = false;
    // lTrackCount grows with every birth, so when resolving, a later record is also checked
    // against tracks born in this same loop.
    for (int32_t j = 0; resolving && j < t->lTrackCount; ++j) {
      if (!CoversTrack(rect, t, j)) continue;
      known = true;
      if (t->plHold[j] != 0) SetRect(t, j, rect[0], rect[1], rect[2], rect[3]);
    }
    if (known) continue;
    const int32_t slot = t->lTrackCount;
    StartTrack(t, slot, c);
    // Has to follow StartTrack, which resets plDark to 0.
    if (resolving) t->plDark[slot] = GetHistMode(ctx, 0, 0, 0);
    t->lTrackCount += 1;
    *updated += 1;
  }
  // What remains is the weak records, plus strong ones for which the table had no room.
  for (int32_t k = 0; k < seq->total; ++k) {
    if (marks[k] != 0) fpqf_qfSeqPush(to, At(seq, k), mem);
  }
}

}  // namespace

int32_t fpqf_IsSameFace(const QMFPQF_CAND* a, const QMFPQF_CAND* b) {
  return SameFaceSquares(a->left, a->top, a->width, b->left, b->top, b->width) ? 1 : 0;
}

int32_t MatchValue(const QMFPQF_CAND& c, int32_t z) {
  // For side z = 40 and score 100, a side of 60 gives ratio 1.25 and value 68, a side of 20 gives
  // -0.75 and 88. From about 1.8 z upwards the value is no longer positive and BestInside rejects
  // the record; smaller sides never lose more than a fifth. z must not be 0.
  const float ratio = static_cast<float>(c.width * c.width) / static_cast<float>(z * z) - 1.0f;
  return static_cast<int32_t>(static_cast<float>(c.score) * (1.0f - ratio * ratio / 5.0f));
}

void StartTrack(QMFPQF_TRACKS* t, int32_t slot, const QMFPQF_CAND& c) {
  // A reused slot keeps nothing of its earlier occupant.
  const int32_t oldSlot = t->plHistSlot[slot];
  // Histogram slots are numbered from 1 and 0 means no model, hence the - 1. The slot must be
  // released before plHistSlot is reset below, or its number would be lost.
  if (oldSlot > 0) t->plSlotUsed[oldSlot - 1] = 0;
  t->plState[slot] = 1;
  t->plHits[slot] = 1;
  SetRect(t, slot, c.left, c.top, c.left + c.width - 1, c.top + c.group - 1);
  t->plCascade[slot] = c.cascade;
  StartObservation(t, slot, c.left, c.top, c.width, c.group);
  t->plConfirmed[slot] = 1;
  t->plHistSlot[slot] = 0;
  t->plHold[slot] = 0;
  t->plAux1[slot] = 0;
  t->plAux2[slot] = 0;
  t->plDark[slot] = 0;
}

int32_t fpqf_ResolveTracksAndCandidates(hMemMgr mem, qfSeq* cands, qfSeq* tmp, QMFPQF_TRACKS* tracks, QMFPQF_CTX* ctx) {
  const int32_t n = cands->total;
  Marks flags(mem, 2 * n);
  // Without candidates flags is legitimately empty, and the tracks must still be followed by
  // colour.
  if (n > 0 && !flags) {
    ctx->bOutOfMemory = 1;
    return 0;
  }
  const int32_t code = ctx->lOrientCode;
  const int32_t w = InputWidth(*ctx);
  const int32_t h = InputHeight(*ctx);
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    const int32_t* r = tracks->prcRect[i];
    const int32_t z = Side(r);
    // A track found earlier in this frame takes no candidate here; it only flags those around it
    // so that they cannot start a track.
    if (tracks->plState[i] != 0) {
      const int32_t third = z / 3;
      int32_t area[4] = {r[0], r[1], r[2], r[3]};
      if (code == 1) area[3] += third;
      if (code == 2) area[2] += third;
      if (code == 3) area[0] += third;
      if (code == 4) area[1] -= third;
      FlagInside(cands, flags, area);
      continue;
    }
    if (tracks->plConfirmed[i] == 0) continue;
    const int32_t best = n > 0 ? BestInside(cands, flags, r, z) : -1;
    if (best >= 0) {
      // A copy, because the rectangle may be replaced below while the record in cands has to stay
      // as detected.
      QMFPQF_CAND c = *At(cands, best);
      // If the areas differ by more than a factor of 2, the candidate gives only its centre and
      // the track keeps its side. For z = 40, sides 29 to 56 are taken as they are; 28 and 57 are
      // replaced.
      if (2 * c.width * c.width < z * z || c.width * c.width > 2 * z * z) {
        c.left = std::min(std::max((c.left + (c.width >> 1)) - (z >> 1), 0), w - z);
        c.top = std::min(std::max((c.top + (c.width >> 1)) - (z >> 1), 0), h - z);
        // The width changes last because both centres above are computed from the detected one.
        c.width = c.group = z;
      }
      TakeCandidate(tracks, ctx, i, c);
      const int32_t half = c.width / 2;
      int32_t area[4] = {c.left, c.top, c.left + c.width, c.top + c.group};
      if (code == 1) area[3] += half;
      if (code == 2) area[2] += half;
      if (code == 3) {
        area[0] -= half;
        area[2] += half;
      }
      FlagInside(cands, flags, area);
    } else if (FollowTrackByColour(tracks, ctx, i, false) != 0) {
      FlagInside(cands, flags, tracks->prcRect[i]);
    }
  }
  // Compacted before the room is judged, so tracks dropped above no longer count.
  fpqf_CompactTracks(tracks, ctx->lMaxFace);
  // Single detections start tracks only when there is room and the table is empty or lFrameCount
  // is 0.
  if (tracks->lTrackCount == ctx->lMaxFace || (ctx->lFrameCount != 0 && tracks->lTrackCount != 0)) return 0;
  fpqf_qfClearSeq(tmp);
  for (int32_t k = 0; k < n; ++k) {
    if (flags[k] == 0) fpqf_qfSeqPush(tmp, At(cands, k), mem);
  }
  fpqf_qfClearSeq(cands);
  if (tmp->total == 0) return 0;
  // The flags have done their work once tmp is filled, so their memory now holds the cluster
  // labels.
  PushRepresentatives(mem, tmp, cands, &flags[0], code, kTrackShare);
  fpqf_qfClearSeq(tmp);
  PushUncontained(mem, cands, tmp);
  fpqf_qfClearSeq(cands);
  for (int32_t k = 0; k < tmp->total; ++k) {
    const QMFPQF_CAND& c = *At(tmp, k);
    // Overwrites the labels with the strength marks that StartTracks expects: 1 weak, 2 strong. A
    // single of score 115 is weak, one of 116 strong.
    flags[k] = c.count < 2 && c.score < kStrongSingleScore ? 1 : 2;
  }
  int32_t updated = 0;
  StartTracks(mem, tmp, cands, flags, tracks, ctx, true, &updated);
  return 0;
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

int32_t GroupSeqElement(hMemMgr /*mem*/, qfSeq* seq, QMFPQF_CTX* ctx, QMFPQF_CAND* out) {
  QMFPQF_CAND merged{};
  if (!fd::GroupNewestCandidate(seq, &ctx->lNextCandId, false, &merged)) return 0;
  *out = merged;
  return 1;
}

// tmp is overwritten and ends up with the same records as seq.
void PurifyFaceSeqEle(hMemMgr mem, qfSeq* seq, qfSeq* tmp) {
  fd::fpqf_qfClearSeq(tmp);
  fd::ForEachSeqElem(seq, [&](uint8_t* p) {
    QMFPQF_CAND c;
    std::memcpy(&c, p, sizeof(c));
    if (c.group == -1) return;
    // The group number is no longer needed; the steps that follow read this field as the height.
    c.group = c.width;
    fd::fpqf_qfSeqPush(tmp, &c, mem);
  });
  fd::fpqf_qfClearSeq(seq);
  fd::ForEachSeqElem(tmp, [&](uint8_t* p) { fd::fpqf_qfSeqPush(seq, p, mem); });
}

int32_t GroupSeqEleandDataAssociation(hMemMgr mem, qfSeq* cands, qfSeq* groups, qfSeq* tmp, QMFPQF_CTX* ctx,
                                      QMFPQF_TRACKS* tracks, QFT_FACERES* res, QMFPQF_PROGRESSPROC announce,
                                      void* announceParam) {
  QMFPQF_CAND m{};
  // Nothing happens for an unpaired detection; it waits in cands for a partner or for the end of
  // the frame.
  if (!fd::GroupNewestCandidate(cands, &ctx->lNextCandId, true, &m)) return 0;
  fd::ClearMaskAround(m, ctx);
  fd::fpqf_qfSeqPush(groups, &m, mem);
  fd::fpqf_qfClearSeq(tmp);
  const int32_t n = groups->total;
  if (n == 0) return 0;
  fd::Marks flags(mem, 2 * n);
  if (!flags) {
    ctx->bOutOfMemory = 1;
    return 0;
  }
  const int32_t code = ctx->lOrientCode;
  int32_t result = 1;
  int32_t updated = 0;
  for (int32_t i = 0; i < tracks->lTrackCount; ++i) {
    const int32_t* r = tracks->prcRect[i];
    const int32_t z = fd::Side(r);
    int32_t area[4] = {r[0], r[1], r[2], r[3]};
    // TakeCandidate sets plState, so on later calls in this frame the same track goes to the other
    // branch and only swallows pairs around it.
    if (tracks->plState[i] == 0) {
      const int32_t best = fd::BestInside(groups, flags, r, z);
      // One track without a pair is enough for a final result of 0.
      if (best < 0) {
        result = 0;
        continue;
      }
      const QMFPQF_CAND c = *fd::At(groups, best);
      fd::TakeCandidate(tracks, ctx, i, c);
      updated += 1;
      const int32_t third = c.width / 3;
      area[0] = c.left;
      area[1] = c.top;
      area[2] = c.left + c.width;
      area[3] = c.top + c.group;
      if (code == 2) area[2] += third;
      if (code == 3) {
        area[0] -= third;
        area[2] += third;
      }
      if (code == 1) area[3] += third;
    } else {
      const int32_t third = z / 3;
      if (code == 2) area[2] += third;
      if (code == 3) area[0] += third;
      if (code == 1) area[3] += third;
    }
    fd::FlagInside(groups, flags, area);
  }
  for (int32_t k = 0; k < n; ++k) {
    if (flags[k] == 0) fd::fpqf_qfSeqPush(tmp, fd::At(groups, k), mem);
  }
  fd::fpqf_qfClearSeq(groups);
  // A full table allows no births, so the unclaimed pairs return to groups unclustered and can be
  // offered to a track on a later call.
  if (tracks->lTrackCount == ctx->lMaxFace) {
    fd::ForEachSeqElem(tmp, [&](uint8_t* p) { fd::fpqf_qfSeqPush(groups, p, mem); });
  } else if (tmp->total > 0) {
    fd::PushRepresentatives(mem, tmp, groups, &flags[0], code, fd::kTrackShare);
    fd::fpqf_qfClearSeq(tmp);
    fd::PushUncontained(mem, groups, tmp);
    fd::fpqf_qfClearSeq(groups);
    for (int32_t k = 0; k < tmp->total; ++k) {
      const QMFPQF_CAND& c = *fd::At(tmp, k);
      const bool weak = c.count < 2 && (code != 1 || c.width > fd::kSmallFaceSide);
      flags[k] = weak ? 1 : 2;
    }
    fd::StartTracks(mem, tmp, groups, flags, tracks, ctx, false, &updated);
  }
  // 1 only if each track that was in the table at the start of this call has been found and the
  // table is full, counting births made just now.
  result = result != 0 && tracks->lTrackCount >= ctx->lMaxFace ? 1 : 0;
  // The callback runs only while bEarlyResult is 0, and only if this call updated or started a
  // track. The results are filled in first and the flag is set before the call.
  if (updated > 0 && announce != nullptr && ctx->bEarlyResult == 0) {
    fd::fpqf_qfExpSmooth(res, tracks, ctx);
    ctx->bEarlyResult = 1;
    announce(res, announceParam);
  }
  return result;
}
