// Face working records: each face's outline in the 95-point layout, spread from the shorter layouts so that the
// mouth corners (75, 81) and the chin (9) can always be read.
#pragma once

#include <cstdint>

#include "portiva/retouch.h"

namespace portiva::retouch {

inline constexpr int32_t kMouthLeft = 75;
inline constexpr int32_t kMouthRight = 81;
inline constexpr int32_t kChin = 9;

// The record of a face as the context holds it: its points copied, the rest 0.
void LoadOutline(const QMR_POINTS& outline, MR31Outline95& record);

// Spreads a 16-point record into the 95-point layout; a 4-point record keeps its points; any other count places
// the mouth corners and the chin on the rectangle's edge below the chin for the roll. Every record ends at 95.
void SpreadOutline(MR31Outline95& record, const MR31Rect& face, int32_t roll);

}  // namespace portiva::retouch
