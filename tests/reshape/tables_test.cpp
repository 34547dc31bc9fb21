// The video mode's displacement tables as a handle builds them.
#include <gtest/gtest.h>

#include <vector>

#include "portiva/reshape.h"

namespace portiva::reshape::testing {
namespace {

constexpr int32_t kGrid = 1025;

struct VideoHandle {
  KLV_HANDLE* h = nullptr;
  VideoHandle() { EXPECT_EQ(KLV_Init(nullptr, 0, 1, &h), 0); }
  ~VideoHandle() { KLV_UnInit(h); }
  int32_t Cell(int32_t row, int32_t col) const { return h->stSlimTable.pi16Table[row * kGrid + col]; }
};

// Every non-zero cell lies inside its row's span(s) for the two orientations whose spans are drawn from their
// grids (2 and 4 mirror them, as the spans of the original tables did), and every displacement points away from
// the centre line.
TEST(ReshapeTables, SlimGridStaysInsideItsSpansAndPullsInwards) {
  VideoHandle v;
  for (int32_t orient : {3, 1, 2, 4}) {
    ASSERT_EQ(KLV_CreateDistortDataBuf(v.h, orient), 0);
    ASSERT_EQ(v.h->stSlimTable.lTableOrient, orient);
    const bool two_spans = orient == 1 || orient == 4;
    int64_t nonzero = 0;
    for (int32_t row = 0; row < kGrid; ++row) {
      for (int32_t col = 0; col < kGrid; ++col) {
        const int32_t value = v.Cell(row, col);
        if (value == 0) continue;
        ++nonzero;
        const int16_t* s = v.h->stSlimTable.pi16Start;
        const int16_t* e = v.h->stSlimTable.pi16End;
        const bool inside =
            two_spans ? (col >= s[2 * row] && col < e[2 * row]) || (col >= s[2 * row + 1] && col < e[2 * row + 1])
                      : col >= s[row] && col < e[row];
        ASSERT_TRUE(inside || orient == 2 || orient == 4) << "orientation " << orient << " cell " << row << ", " << col;
        // The displacement axis: columns for 1 and 4, rows for 2 and 3; away from index 512 along it.
        const int32_t along = two_spans ? col : row;
        ASSERT_EQ(value > 0, along > 512) << "orientation " << orient << " cell " << row << ", " << col;
      }
    }
    EXPECT_GT(nonzero, 100000);
  }
  // Orientation 3 again: a repeated call keeps the grid.
  ASSERT_EQ(KLV_CreateDistortDataBuf(v.h, 3), 0);
  ASSERT_EQ(KLV_CreateDistortDataBuf(v.h, 3), 0);
  EXPECT_EQ(v.Cell(1, 1), (((v.Cell(0, 0) + v.Cell(2, 0)) >> 1) + ((v.Cell(0, 2) + v.Cell(2, 2)) >> 1)) >> 1);
  EXPECT_EQ(KLV_CreateDistortDataBuf(v.h, 5), 0);
}

TEST(ReshapeTables, EyeFieldIsTheBubbleAndItsTurn) {
  VideoHandle v;
  const KLV_EYE_TABLE& t = v.h->stEyeTable[0];
  ASSERT_EQ(t.lCols, 257);
  const int16_t* horizontal = t.pi16Table;
  const int16_t* vertical = t.pi16Table + 257 * 257;
  EXPECT_EQ(horizontal[128 * 257 + 128 - 107], 8218);
  for (int32_t row = 0; row < 257; ++row) {
    for (int32_t col = 0; col < 257; ++col) {
      ASSERT_EQ(horizontal[row * 257 + col], -horizontal[row * 257 + 256 - col]);
      ASSERT_EQ(vertical[col * 257 + 256 - row], horizontal[row * 257 + col]);
    }
  }
  EXPECT_EQ(t.pi16Start[0], t.pi16End[0]);  // row 0 is empty
  EXPECT_EQ(KLV_CreateDistortDataEyeBuf(v.h), 0);
  EXPECT_EQ(v.h->stEyeTable[0].pi16Table, horizontal);
}

}  // namespace
}  // namespace portiva::reshape::testing
