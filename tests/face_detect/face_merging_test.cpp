#include "face_detect/still/face_merging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "face_detect/still/still_detector.h"
#include "platform/fault_injection.h"

namespace portiva::face_detect {
namespace {

// A still detector's context and face list over test buffers, for the grouping stages.
class MergingTest : public ::testing::Test {
 protected:
  MergingTest() {
    std::memset(&engine_, 0, sizeof(engine_));
    engine_.faceCapacity = 4;
    engine_.outLimit = 4;
    engine_.rotation = 1;
    engine_.detWidth = 160;
    engine_.detHeight = 120;
    engine_.imageWidth = 640;
    engine_.imageHeight = 480;
    engine_.ratio = 4.0f;
    engine_.groupId = 1;
    mask_.assign(80 * 60, 1);
    maskImage_ = {28, 80, 60, 8, 1, 80, mask_.data()};
    engine_.skinMask = &maskImage_;
    rects_.assign(34 * 4, 0);
    valid_.assign(34, 0);
    confirmed_.assign(34, 0);
    kinds_.assign(34, 0);
    list_ = {0, reinterpret_cast<int32_t(*)[4]>(rects_.data()), valid_.data(), confirmed_.data(), kinds_.data()};
    storage_ = fpqf_qfCreateMemStorage(0, nullptr);
    candidates_ = Seq();
    groups_ = Seq();
    scratch_ = Seq();
    resultRects_.assign(34 * 4, 0);
    resultCodes_.assign(34, 0);
    result_ = {resultRects_.data(), 0, resultCodes_.data()};
  }
  ~MergingTest() override { fpqf_qfReleaseMemStorage(&storage_, nullptr); }

  qfSeq* Seq() { return fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QFD_CANDIDATE), storage_, nullptr); }
  void Push(qfSeq* seq, const QFD_CANDIDATE& c) { fpqf_qfSeqPush(seq, &c, nullptr); }
  const QFD_CANDIDATE& At(const qfSeq* seq, int32_t i) {
    return *static_cast<const QFD_CANDIDATE*>(static_cast<const void*>(fpqf_qfGetSeqElem(seq, i, nullptr)));
  }
  int32_t Merge() {
    return FDMergeGroupsToFaces(&list_, &engine_, groups_, scratch_, nullptr, &result_, nullptr, nullptr);
  }

  QFD_ENGINE engine_;
  std::vector<uint8_t> mask_;
  qfImage maskImage_{};
  std::vector<int32_t> rects_, valid_, confirmed_, kinds_, resultRects_, resultCodes_;
  QFD_FACELIST list_{};
  QFD_FACERES result_{};
  qfMemStorage* storage_ = nullptr;
  qfSeq* candidates_ = nullptr;
  qfSeq* groups_ = nullptr;
  qfSeq* scratch_ = nullptr;
};

TEST_F(MergingTest, SameFaceSizes) {
  const QFD_CANDIDATE a{0, 16, 100, 100, 20, 20, 1};
  const QFD_CANDIDATE b{0, 16, 90, 90, 30, 30, 1};
  EXPECT_EQ(FDIsSameFace(&a, &b), 0);                 // 30 is not below 30
  const QFD_CANDIDATE c{0, 16, 101, 100, 29, 29, 1};  // centres (110, 110) and (115, 114)
  EXPECT_EQ(FDIsSameFace(&a, &c), 1);
}

TEST_F(MergingTest, GroupsOfTwoAndSinglesOfThisRotation) {
  Push(candidates_, {50, 16, 40, 40, 20, 20, 1});
  Push(candidates_, {70, 17, 42, 41, 22, 22, 1});
  Push(candidates_, {30, 16, 120, 10, 20, 20, 1});  // alone: goes back, as a frontal group kind
  Push(candidates_, {90, 33, 40, 40, 20, 20, 1});   // rotation 2: untouched
  FDGroupCandidates(nullptr, candidates_, groups_, 1, scratch_);
  ASSERT_EQ(groups_->total, 1);
  const QFD_CANDIDATE& g = At(groups_, 0);
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.score, 70);
  EXPECT_EQ(g.kind, 15);  // held a frontal window
  EXPECT_EQ(g.x, 41);
  EXPECT_EQ(g.w, 21);
  ASSERT_EQ(candidates_->total, 2);
  EXPECT_EQ(At(candidates_, 0).kind, 15);
  EXPECT_EQ(At(candidates_, 1).kind, 33);
}

TEST_F(MergingTest, AdmissionByPriorityAndConfirmation) {
  engine_.faceCapacity = 1;
  engine_.outPriority = 2;
  Push(groups_, {100, 15, 10, 10, 30, 30, 2});
  Push(groups_, {50, 15, 90, 40, 40, 40, 5});
  EXPECT_EQ(Merge(), 1);
  ASSERT_EQ(list_.count, 1);
  EXPECT_EQ(list_.rects[0][0], 90);                        // the widest
  EXPECT_EQ(list_.confirmed[0], 1);                        // five windows: no verification needed
  EXPECT_EQ(mask_[static_cast<size_t>(25 * 80 + 50)], 0);  // its square leaves the skin mask
  ASSERT_EQ(groups_->total, 1);                            // the other stays for a later merge
  // The full list leaves every further group pending.
  Push(groups_, {100, 15, 130, 80, 20, 20, 2});
  Merge();
  EXPECT_EQ(list_.count, 1);
  EXPECT_EQ(groups_->total, 2);
}

TEST_F(MergingTest, UnconfirmedFaceTakesItsBestGroup) {
  list_.count = 1;
  valid_[0] = 1;
  kinds_[0] = 15;
  const int32_t face[4] = {40, 40, 79, 79};
  std::memcpy(list_.rects[0], face, sizeof(face));
  Push(groups_, {60, 15, 45, 45, 30, 30, 2});   // centre inside, side far from 40: value lower
  Push(groups_, {60, 15, 42, 42, 38, 38, 2});   // centre inside, matching side: value 59 against 57
  Push(groups_, {90, 15, 100, 90, 20, 20, 3});  // elsewhere: admitted as a new face
  Merge();
  EXPECT_EQ(list_.rects[0][0], 42);
  EXPECT_EQ(list_.rects[0][2], 79);
  ASSERT_EQ(list_.count, 2);
  EXPECT_EQ(list_.rects[1][0], 100);
  EXPECT_EQ(list_.confirmed[1], 0);
}

TEST_F(MergingTest, ResultCodesAndSquares) {
  list_.count = 3;
  const int32_t faces[3][4] = {{10, 10, 49, 59}, {60, 10, 99, 59}, {100, 20, 139, 59}};
  const int32_t kinds[3] = {15, 19, 36};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(list_.rects[i], faces[i], sizeof(faces[i]));
    kinds_[static_cast<size_t>(i)] = kinds[i];
    valid_[static_cast<size_t>(i)] = 1;
  }
  fpqf_qfFDExpSmooth(&result_, &list_, &engine_);
  ASSERT_EQ(result_.count, 3);
  EXPECT_EQ(result_.codes[0], 1);
  EXPECT_EQ(result_.rects[1], 15);  // squared about the centre (30, 35), half 20
  EXPECT_EQ(result_.rects[3], 55);
  EXPECT_EQ(result_.codes[1], 5);  // rolled 30 degrees: kept as found
  EXPECT_EQ(result_.rects[4 + 3], 59);
  EXPECT_EQ(result_.codes[2], 6);
  EXPECT_EQ(valid_[0], 2);
  engine_.outLimit = 2;
  fpqf_qfFDExpSmooth(&result_, &list_, &engine_);
  EXPECT_EQ(result_.count, 2);
  bool squared = false;
  EXPECT_EQ(OrientCodeOfKind(16 * 4 + 0, &squared), 4);  // a local-region kind 16 r maps to the upright codes
  EXPECT_TRUE(squared);
  EXPECT_EQ(OrientCodeOfKind(200, &squared), 0);
}

TEST_F(MergingTest, CompactionAndOverlap) {
  list_.count = 4;
  valid_ = {1, 0, 0, 1};
  for (int i = 0; i < 4; ++i) list_.rects[i][0] = 10 * i;
  MoveTrackHist(&list_, 4);
  EXPECT_EQ(list_.count, 2);
  EXPECT_EQ(list_.rects[1][0], 30);
  EXPECT_EQ(valid_[3], 0);

  EXPECT_EQ(isOverlappedRect(0, 0, 9, 9, 0, 0, 9, 9), 2);
  EXPECT_EQ(isOverlappedRect(0, 0, 9, 9, 0, 0, 29, 29), 3);  // nine times the area, and overlapping
  EXPECT_EQ(isOverlappedRect(0, 0, 9, 9, 20, 20, 29, 29), 0);
  EXPECT_EQ(isOverlappedRect(0, 0, -1, 9, 0, 0, 9, 9), 0);  // no area: no verdict
}

TEST_F(MergingTest, PairingAndPurify) {
  QFD_CANDIDATE out{};
  Push(candidates_, {40, 17, 50, 50, 20, 0, 1});
  EXPECT_EQ(FDGroupSeqElement(nullptr, candidates_, &engine_, &out), 0);
  Push(candidates_, {60, 16, 52, 52, 20, 0, 1});
  ASSERT_EQ(FDGroupSeqElement(nullptr, candidates_, &engine_, &out), 1);
  EXPECT_EQ(out.score, 60);
  EXPECT_EQ(out.kind, 17);
  EXPECT_EQ(out.x, 51);
  EXPECT_EQ(out.count, 2);
  Push(candidates_, {10, 16, 120, 20, 20, 0, 1});
  FDGroupSeqElement(nullptr, candidates_, &engine_, &out);
  FDPurifyFaceSeqEle(nullptr, candidates_, scratch_);
  ASSERT_EQ(candidates_->total, 1);  // the paired two are consumed
  EXPECT_EQ(At(candidates_, 0).h, 20);
}

// The final regrouping of a searching detection (mode 8, no rotation locked) splits the leftovers by rotation into
// three sequences before anything else. When the split runs out of storage, making a sequence or pushing into one,
// the detection ends with the faces it had: the leftover single, score 101, is admitted only when the split succeeded.
TEST_F(MergingTest, FailedSplitByRotationEndsTheDetection) {
  constexpr int32_t kHeader =
      (static_cast<int32_t>(sizeof(qfSeq) > kSeqHeaderMin ? sizeof(qfSeq) : kSeqHeaderMin) + 7) & ~7;
  struct Case {
    int32_t headersLeft;  // sequence headers the storage's block still holds
    bool fail;            // its next block cannot be had
    int32_t faces;
  };
  for (const Case& c : {Case{3, false, 1}, Case{0, true, 0}, Case{3, true, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.headersLeft << " headers left, fail " << c.fail);
    qfMemStorage* storage = fpqf_qfCreateMemStorage(0, nullptr);
    auto seq = [&] { return fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(QFD_CANDIDATE), storage, nullptr); };
    list_.count = 0;
    valid_.assign(valid_.size(), 0);
    engine_.orientMode = 8;
    engine_.orientLock = 0;
    engine_.storage = storage;
    engine_.candidates = seq();
    engine_.scratch = seq();
    engine_.found = seq();
    for (qfSeq*& g : engine_.groups) g = seq();
    Push(engine_.candidates, {101, 16, 40, 40, 20, 20, 1});
    fpqf_qfStorageTake(storage, storage->freeSpace - c.headersLeft * kHeader, nullptr);
    if (c.fail) platform::InjectFault(platform::Fault::kAllocation, 0);
    FinalRegrouping(nullptr, &list_, &engine_, &result_, nullptr, nullptr);
    if (c.fail) platform::StopInjecting(platform::Fault::kAllocation);
    EXPECT_EQ(list_.count, c.faces);
    fpqf_qfReleaseMemStorage(&storage, nullptr);
  }
}

}  // namespace
}  // namespace portiva::face_detect
