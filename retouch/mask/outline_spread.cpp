/*
 * Brings face points of differing counts into one fixed record, so that later steps can index a
 * point without asking which layout arrived. LoadOutline comes first and stores the count;
 * SpreadOutline switches on that count and rearranges the same record in place. Since it then sets
 * the count to 95, a second call changes nothing.
 */
#include "retouch/mask/outline_spread.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "retouch/context/context.h"

namespace portiva::retouch {
namespace {

// Where the first fifteen points of the 16-point layout lie in the 95-point layout.
constexpr std::array<int32_t, 15> kFrom16 = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
constexpr int32_t kNoseFrom16 = 15;
constexpr int32_t kNoseLeft = 67;
constexpr int32_t kNoseRight = 70;

void Put(MR31Outline95& record, int32_t index, int32_t x, int32_t y) {
  record.ai32Points[2 * index] = x;
  record.ai32Points[2 * index + 1] = y;
}

}  // namespace

void LoadOutline(const QMR_POINTS& outline, MR31Outline95& record) {
  record = MR31Outline95{};
  // Null points or a negative count become 0, which SpreadOutline handles from the rectangle; a
  // count above 95 is cut.
  const int32_t count = outline.pi32Points != nullptr ? std::clamp(outline.lPtNum, 0, kMaxOutlinePoints) : 0;
  record.lPtNum = count;
  if (count > 0) std::memcpy(record.ai32Points, outline.pi32Points, sizeof(int32_t) * 2 * static_cast<size_t>(count));
}

void SpreadOutline(MR31Outline95& record, const MR31Rect& face, int32_t roll) {
  switch (record.lPtNum) {
    case kMaxOutlinePoints:
      return;
    case 16: {
      // Source and destination are the same array, so the points are taken out before the record
      // is cleared.
      std::array<int32_t, 32> given{};
      std::memcpy(given.data(), record.ai32Points, sizeof(int32_t) * given.size());
      record = MR31Outline95{};
      for (size_t i = 0; i < kFrom16.size(); ++i) Put(record, kFrom16[i], given[2 * i], given[2 * i + 1]);
      // An eighth of the way from point 0 to point 7, in both axes so that it follows a tilted
      // face. With those at x 100 and 180 and point 15 at 140, the nose sides land at 130 and 150.
      const int32_t dx = (given[14] - given[0]) / 8;
      const int32_t dy = (given[15] - given[1]) / 8;
      const int32_t nx = given[2 * kNoseFrom16];
      const int32_t ny = given[2 * kNoseFrom16 + 1];
      Put(record, kNoseLeft, nx - dx, ny - dy);
      Put(record, kNoseRight, nx + dx, ny + dy);
      break;
    }
    case 4:
      break;
    default: {
      const int32_t mid_x = (face.left + face.right) / 2;
      const int32_t mid_y = (face.top + face.bottom) / 2;
      // Each quarter is centred on its right angle; the final else takes all other values,
      // negative ones included.
      if (roll >= 45 && roll <= 134) {
        Put(record, kMouthLeft, face.right, face.bottom);
        Put(record, kMouthRight, face.right, face.top);
        Put(record, kChin, face.right, mid_y);
      } else if (roll >= 135 && roll <= 224) {
        Put(record, kMouthLeft, face.right, face.top);
        Put(record, kMouthRight, face.left, face.top);
        Put(record, kChin, mid_x, face.top);
      } else if (roll >= 225 && roll <= 314) {
        Put(record, kMouthLeft, face.left, face.top);
        Put(record, kMouthRight, face.left, face.bottom);
        Put(record, kChin, face.left, mid_y);
      } else {
        Put(record, kMouthLeft, face.left, face.bottom);
        Put(record, kMouthRight, face.right, face.bottom);
        Put(record, kChin, mid_x, face.bottom);
      }
      break;
    }
  }
  record.lPtNum = kMaxOutlinePoints;
}

}  // namespace portiva::retouch
