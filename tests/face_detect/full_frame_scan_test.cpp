#include "face_detect/tracking/full_frame_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace portiva::face_detect {
namespace {

struct Visit {
  double scale;
  bool carry;
};

// The scales a scan visits when every base scale carries windows (or none does).
std::vector<Visit> Schedule(double s0, bool carried) {
  std::vector<Visit> visits;
  ScanScales scales(s0);
  while (scales.Next() && visits.size() < 40) {
    visits.push_back({scales.scale(), scales.carry()});
    scales.Step(carried);
  }
  return visits;
}

void ExpectSchedule(double s0, bool carried, const std::vector<Visit>& expected) {
  const std::vector<Visit> got = Schedule(s0, carried);
  ASSERT_EQ(got.size(), expected.size()) << s0 << (carried ? " carried" : "");
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].scale, expected[k].scale, 1e-3) << s0 << " visit " << k;
    EXPECT_EQ(got[k].carry, expected[k].carry) << s0 << " visit " << k;
  }
}

TEST(ScanScales, BaseAndCarryScales) {
  ExpectSchedule(1.0, true, {{1.0, false}});
  ExpectSchedule(0.9999999999999998, true, {});
  ExpectSchedule(1.2, true, {{1.2, false}, {1.0, true}});
  ExpectSchedule(1.2, false, {{1.2, false}});
  ExpectSchedule(1.44, true, {{1.44, false}, {1.2, true}, {1.0, false}});
  ExpectSchedule(1.44, false, {{1.44, false}, {1.0, false}});
}

TEST(ScanScales, GroupsAboveTheLargestBaseScale) {
  // 3.583 lies between 1.1 and 1.21 times 3.0, so 3.0 itself is scanned and the scan jumps to 1.2.
  ExpectSchedule(
      3.0, true,
      {{1.728, false}, {1.44, true}, {2.4883, false}, {2.0736, true}, {3.0, false}, {1.2, false}, {1.0, true}});
  ExpectSchedule(3.0, false, {{1.728, false}, {2.4883, false}, {3.0, false}, {1.2, false}});
  ExpectSchedule(8.9, false,
                 {{1.728, false}, {2.4883, false}, {3.583, false}, {5.15978, false}, {7.43, false}, {1.2, false}});
}

TEST(ScanScales, Q10Steps) {
  ScanScales scales(1.2);
  ASSERT_TRUE(scales.Next());
  EXPECT_EQ(scales.q10(), 1228);
  ScanScales large(8.9);
  ASSERT_TRUE(large.Next());
  EXPECT_EQ(large.q10(), static_cast<int32_t>(1024.0 * 1.728));
}

TEST(FullFrameScan, SquareRootTableAndWork) {
  for (int32_t v : {0, 1, 255, 256, 1000, 65025, 1 << 20, 2000000000}) {
    const double exact = std::sqrt(static_cast<double>(v));
    EXPECT_NEAR(TableSquareRoot(v), exact, exact * 0.02 + 1.0) << v;
  }
  EXPECT_EQ(TableSquareRoot(-5), -1);
}

// The budget's units: entry j + 1 the weak classifiers a window rejected at stage j has cost, rising from the three
// of the first stage; entry 0 a window that passed them all, as much as one rejected at the last.
TEST(FullFrameScan, WorkloadCountsWeakClassifiersByStage) {
  const int32_t expected[15] = {793, 3, 13, 28, 48, 78, 123, 178, 243, 318, 403, 493, 593, 693, 793};
  for (int32_t j = 0; j < 15; ++j) EXPECT_EQ(qf_workload[j], expected[j]) << j;
  for (int32_t j = 2; j < 15; ++j) EXPECT_GT(qf_workload[j], qf_workload[j - 1]) << j;
  EXPECT_EQ(qf_workload[0], qf_workload[14]);
}

TEST(FullFrameScan, PrefilterWantsEyesDarkerThanCheeks) {
  // A 256-wide 16-bit integral of a 40 x 40 window image: a face-like pattern (dark eye blocks, bright cheeks and
  // bridge) passes, its negative does not.
  auto integral = [](bool face) {
    std::vector<uint16_t> sum(256 * 41, 0);
    for (int32_t y = 1; y <= 40; ++y) {
      uint32_t row = 0;
      for (int32_t x = 1; x <= 40; ++x) {
        const int32_t px = x - 1, py = y - 1;
        const bool eye = py >= 4 && py < 8 && ((px >= 4 && px < 8) || (px >= 12 && px < 16));
        const int32_t v = eye == face ? 40 : 200;
        row += static_cast<uint32_t>(v);
        sum[static_cast<size_t>(y * 256 + x)] =
            static_cast<uint16_t>(sum[static_cast<size_t>((y - 1) * 256 + x)] + row);
      }
    }
    return sum;
  };
  int32_t corners[12];
  fpqf_SetPrefilterCorners(corners, 1);
  EXPECT_EQ(corners[0], 4 * 256 + 4);
  EXPECT_EQ(corners[11], 12 * 256 + 16);
  EXPECT_TRUE(PassesPrefilter(integral(true).data(), 0, corners, false));
  EXPECT_FALSE(PassesPrefilter(integral(false).data(), 0, corners, false));
  // Upside down, the eye blocks are read at the bottom of the window.
  fpqf_SetPrefilterCorners(corners, 4);
  EXPECT_EQ(corners[0], 16 * 256 + 16);
  fpqf_SetPrefilterCorners(corners, 2);
  EXPECT_EQ(corners[1], 8 * 256 + 4);
}

}  // namespace
}  // namespace portiva::face_detect
