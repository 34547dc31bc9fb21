#include <gtest/gtest.h>

#include "face_detect/tracking/candidate_association.h"
#include "tests/face_detect/tracking_fixture.h"

namespace portiva::face_detect {
namespace {

QMFPQF_CAND Cand(int32_t score, int32_t cascade, int32_t left, int32_t top, int32_t width, int32_t count = 1) {
  return {score, cascade, left, top, width, 0, count};
}

TEST(Association, SameFace) {
  // Sides 19 and 21, centres 5 apart (q = 5, 21 < 28): one face; 6 apart: two.
  QMFPQF_CAND a = Cand(0, 0, 100, 100, 19);
  QMFPQF_CAND b = Cand(0, 0, 104, 99, 21);  // centres (109, 109) and (114, 109)
  EXPECT_EQ(fpqf_IsSameFace(&a, &b), 1);
  b.left = 105;
  EXPECT_EQ(fpqf_IsSameFace(&a, &b), 0);
  // 30 against 20: 30 < 30 fails.
  QMFPQF_CAND c = Cand(0, 0, 100, 100, 20);
  QMFPQF_CAND d = Cand(0, 0, 95, 95, 30);
  EXPECT_EQ(fpqf_IsSameFace(&c, &d), 0);
}

class AssociationTest : public ::testing::Test {
 protected:
  AssociationTest() : f_(640, 480, 160, 120) {
    storage_ = fpqf_qfCreateMemStorage(0, nullptr);
    for (qfSeq** seq : {&f_.ctx.pCandSeq, &f_.ctx.pGroupSeq, &f_.ctx.pTmpSeq}) {
      *seq = fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QMFPQF_CAND), storage_, nullptr);
    }
    f_.ctx.lNextCandId = 1;
  }
  ~AssociationTest() override { fpqf_qfReleaseMemStorage(&storage_, nullptr); }

  int32_t Push(const QMFPQF_CAND& c) {
    fpqf_qfSeqPush(f_.ctx.pCandSeq, &c, nullptr);
    return GroupSeqEleandDataAssociation(nullptr, f_.ctx.pCandSeq, f_.ctx.pGroupSeq, f_.ctx.pTmpSeq, &f_.ctx,
                                         &f_.tracks, &f_.res, announce_, this);
  }
  const QMFPQF_CAND& Group(int32_t i) {
    return *static_cast<QMFPQF_CAND*>(static_cast<void*>(fpqf_qfGetSeqElem(f_.ctx.pGroupSeq, i, nullptr)));
  }

  testing::TrackingFixture f_;
  qfMemStorage* storage_ = nullptr;
  QMFPQF_PROGRESSPROC announce_ = nullptr;
  int announced_ = 0;
};

TEST_F(AssociationTest, FrontalWinsUnlessClearlyOutscored) {
  for (auto [yawScore, cascade] : {std::pair{129, kCascadeFrontal}, {130, kCascadeYaw60}}) {
    const QMFPQF_CAND frontal = Cand(100, kCascadeFrontal, 100, 100, 40);
    const QMFPQF_CAND yaw = Cand(yawScore, kCascadeYaw60, 102, 102, 40);
    // GroupSeqElement keeps the earlier record's cascade and the higher score.
    fpqf_qfClearSeq(f_.ctx.pCandSeq);
    QMFPQF_CAND merged{};
    fpqf_qfSeqPush(f_.ctx.pCandSeq, &frontal, nullptr);
    EXPECT_EQ(GroupSeqElement(nullptr, f_.ctx.pCandSeq, &f_.ctx, &merged), 0);
    fpqf_qfSeqPush(f_.ctx.pCandSeq, &yaw, nullptr);
    ASSERT_EQ(GroupSeqElement(nullptr, f_.ctx.pCandSeq, &f_.ctx, &merged), 1);
    EXPECT_EQ(merged.cascade, kCascadeFrontal);
    EXPECT_EQ(merged.score, yawScore);
    // The association prefers the frontal cascade unless the other scores 30 more.
    fpqf_qfClearSeq(f_.ctx.pCandSeq);
    fpqf_qfClearSeq(f_.ctx.pGroupSeq);
    f_.tracks.lTrackCount = 0;
    Push(frontal);
    Push(yaw);
    ASSERT_EQ(f_.tracks.lTrackCount, 1);
    EXPECT_EQ(f_.tracks.plCascade[0], cascade);
    EXPECT_EQ(f_.tracks.prcRect[0][0], 101);
    EXPECT_EQ(f_.tracks.prcRect[0][2], 140);
  }
}

TEST_F(AssociationTest, PairStartsATrackAndClearsTheMask) {
  Push(Cand(50, 0, 200, 200, 80));
  EXPECT_EQ(f_.tracks.lTrackCount, 0);
  EXPECT_EQ(f_.ctx.pGroupSeq->total, 0);
  Push(Cand(60, 0, 204, 204, 80));
  ASSERT_EQ(f_.tracks.lTrackCount, 1);
  EXPECT_EQ(f_.tracks.plConfirmed[0], 1);
  EXPECT_EQ(f_.tracks.plState[0], 1);
  // The face's centre (244, 244) is view pixel (61, 61), mask pixel (30, 30): cleared.
  EXPECT_EQ(testing::TrackingFixture::At(f_.ctx.pSearchMask, 30, 30), 0);
  EXPECT_EQ(testing::TrackingFixture::At(f_.ctx.pSearchMask, 5, 5), 1);
  // A third detection of the same face is consumed and changes nothing.
  Push(Cand(70, 0, 203, 203, 80));
  EXPECT_EQ(f_.tracks.lTrackCount, 1);
}

TEST_F(AssociationTest, FullTableKeepsGroupsPending) {
  f_.ctx.lMaxFace = 1;
  f_.AddTrack(0, 0, 0, 39, 39);
  Push(Cand(50, 0, 300, 300, 60));
  EXPECT_EQ(Push(Cand(50, 0, 302, 302, 60)), 1);  // pair formed, every track found, table full
  EXPECT_EQ(f_.tracks.lTrackCount, 1);
  ASSERT_EQ(f_.ctx.pGroupSeq->total, 1);
  EXPECT_EQ(Group(0).count, 2);
}

TEST_F(AssociationTest, MissedTrackTakesThePairInsideIt) {
  f_.AddTrack(0, 100, 100, 179, 179, 1);
  f_.tracks.plState[0] = 0;
  f_.tracks.plConfirmed[0] = 0;
  Push(Cand(50, kCascadeRoll30, 110, 110, 60));
  Push(Cand(55, kCascadeRoll30, 112, 112, 60));
  EXPECT_EQ(f_.tracks.lTrackCount, 1);
  EXPECT_EQ(f_.tracks.plState[0], 1);
  EXPECT_EQ(f_.tracks.plHits[0], 2);
  EXPECT_EQ(f_.tracks.plConfirmed[0], 1);
  EXPECT_EQ(f_.tracks.plCascade[0], kCascadeRoll30);
  EXPECT_EQ(f_.tracks.prcRect[0][0], 111);
}

// A group whose centre lies just above a found track (outside its swallowed area) but whose rectangle covers more
// than half of it: during the scan the pair starts a second track, as any group that no track took; at the end of the
// frame the same face as a strong single starts none, and moves the track onto itself when colour held it.
TEST_F(AssociationTest, GroupOverATrackStartsOneOnlyDuringTheScan) {
  struct Case {
    bool resolving;
    int32_t hold;
    int32_t tracks;     // after the step
    int32_t trackLeft;  // of track 0
  };
  for (const Case& c : {Case{false, 0, 2, 200}, Case{true, 0, 1, 200}, Case{true, 3, 1, 150}}) {
    SCOPED_TRACE(::testing::Message() << "resolving " << c.resolving << ", hold " << c.hold);
    f_.tracks.lTrackCount = 0;
    f_.tracks.plState[1] = 0;  // the track the scan case started
    fpqf_qfClearSeq(f_.ctx.pCandSeq);
    fpqf_qfClearSeq(f_.ctx.pGroupSeq);
    f_.AddTrack(0, 200, 200, 359, 359, 2);
    f_.tracks.plHold[0] = c.hold;
    if (c.resolving) {
      const QMFPQF_CAND single{120, kCascadeRoll30, 150, 65, 260, 260, 1};  // centre (280, 195)
      fpqf_qfSeqPush(f_.ctx.pCandSeq, &single, nullptr);
      fpqf_ResolveTracksAndCandidates(nullptr, f_.ctx.pCandSeq, f_.ctx.pTmpSeq, &f_.tracks, &f_.ctx);
    } else {
      Push(Cand(60, kCascadeRoll30, 150, 65, 260));
      Push(Cand(60, kCascadeRoll30, 151, 66, 260));  // centre (281, 196)
    }
    EXPECT_EQ(f_.tracks.lTrackCount, c.tracks);
    EXPECT_EQ(f_.tracks.prcRect[0][0], c.trackLeft);
  }
}

uint32_t CountAnnounce(void* res, void* param) {
  EXPECT_NE(res, nullptr);
  ++static_cast<int*>(param)[0];
  return 7;
}

TEST_F(AssociationTest, AnnouncesOnce) {
  int calls = 0;
  announce_ = CountAnnounce;
  auto push = [&](const QMFPQF_CAND& c) {
    fpqf_qfSeqPush(f_.ctx.pCandSeq, &c, nullptr);
    GroupSeqEleandDataAssociation(nullptr, f_.ctx.pCandSeq, f_.ctx.pGroupSeq, f_.ctx.pTmpSeq, &f_.ctx, &f_.tracks,
                                  &f_.res, announce_, &calls);
  };
  push(Cand(50, 0, 100, 100, 60));
  push(Cand(50, 0, 102, 102, 60));
  push(Cand(50, 0, 400, 100, 60));
  push(Cand(50, 0, 402, 102, 60));
  EXPECT_EQ(f_.tracks.lTrackCount, 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f_.res.count, 1);
}

TEST_F(AssociationTest, CentrePriorityStartsTheFirstOnATie) {
  f_.ctx.lOutPriority = 1;
  f_.ctx.lMaxFace = 1;
  // Two strong records pending at equal distance from the centre (320, 240); groups stay pending while the table is
  // full, so fill it, then free it and let the next pair decide.
  QMFPQF_CAND a{40, 0, 170, 210, 60, 60, 2};
  QMFPQF_CAND b{90, 0, 410, 210, 60, 60, 2};
  fpqf_qfSeqPush(f_.ctx.pGroupSeq, &a, nullptr);
  fpqf_qfSeqPush(f_.ctx.pGroupSeq, &b, nullptr);
  Push(Cand(10, 0, 0, 400, 30));
  Push(Cand(10, 0, 1, 401, 30));  // a third, far corner pair
  ASSERT_EQ(f_.tracks.lTrackCount, 1);
  EXPECT_EQ(f_.tracks.prcRect[0][0], 170);
}

TEST_F(AssociationTest, ResolveStartsStrongSinglesOnly) {
  for (const QMFPQF_CAND& c : {Cand(120, 0, 100, 100, 40), Cand(115, 0, 300, 300, 40)}) {
    QMFPQF_CAND r = c;
    r.group = r.width;
    fpqf_qfSeqPush(f_.ctx.pCandSeq, &r, nullptr);
  }
  EXPECT_EQ(fpqf_ResolveTracksAndCandidates(nullptr, f_.ctx.pCandSeq, f_.ctx.pTmpSeq, &f_.tracks, &f_.ctx), 0);
  ASSERT_EQ(f_.tracks.lTrackCount, 1);
  EXPECT_EQ(f_.tracks.prcRect[0][0], 100);
  EXPECT_EQ(f_.tracks.plConfirmed[0], 1);
  ASSERT_EQ(f_.ctx.pCandSeq->total, 1);  // the weak one stays for the next frame
  EXPECT_EQ(static_cast<QMFPQF_CAND*>(static_cast<void*>(fpqf_qfGetSeqElem(f_.ctx.pCandSeq, 0, nullptr)))->score, 115);
}

TEST_F(AssociationTest, ContainedSmallGroupIsDropped) {
  // A large pair, then a small pair inside it, left and top strictly inside, reaching below it by less than its
  // width: the small one never starts a track.
  f_.ctx.lMaxFace = 4;
  QMFPQF_CAND big{80, 0, 100, 100, 100, 100, 2};
  QMFPQF_CAND small{90, 0, 130, 170, 40, 40, 2};
  fpqf_qfSeqPush(f_.ctx.pGroupSeq, &big, nullptr);
  fpqf_qfSeqPush(f_.ctx.pGroupSeq, &small, nullptr);
  Push(Cand(10, 0, 500, 10, 30));
  Push(Cand(10, 0, 501, 11, 30));
  EXPECT_EQ(f_.tracks.lTrackCount, 2);
  for (int i = 0; i < f_.tracks.lTrackCount; ++i) EXPECT_NE(f_.tracks.prcRect[i][0], 130);
}

}  // namespace
}  // namespace portiva::face_detect
