// The framework's point layouts and the conversions between them: roll angles and orientation codes, the tracker's 25
// and 10 points expanded into the 95- and 16-point outlines, key-point groups back into an outline, and the clamp of
// landmarks to the image.
#pragma once

#include <cstdint>

#include "portiva/framework.h"

namespace portiva::framework {

// The 95-point index of each of the 25-point tracker's points: the top engine's key points too.
inline constexpr int32_t kKeyPoints25[25] = {1,  3,  5,  7,  9,  11, 13, 15, 17, 39, 42, 45, 48,
                                             51, 54, 57, 60, 67, 70, 75, 78, 81, 84, 89, 93};

// Degrees of an orientation code 1..12; -1 for any other code.
int32_t DegreesOfCode(int32_t code);
// The orientation code 1..4 of a roll in degrees (the nearest of 0, 90, 270, 180 for multiples of 30); 0 otherwise.
int32_t CodeOfRoll(int32_t degrees);

// Writes the 95-point expansion of 25 tracker points (x, y pairs) into `outline` (its pairs only; the rest zero).
void Expand25(const int32_t* points, int32_t (*outline)[2]);
// Writes the 16-point expansion of 10 tracker points into the first 16 pairs of `outline` (the rest zero).
void Expand10(const int32_t* points, int32_t (*outline)[2]);
// Every pair of the outline into the image: v <= 0 gives 0, v >= size gives size - 1 (0 for a size of 1 or less).
void ClampOutline(QNV_OUTLINE* outline, int32_t width, int32_t height);

// Whether any of the first `count` (x, y) pairs has both coordinates non-zero: a landmark placed, not left at rest.
bool HasPlacedPoint(const int32_t* pairs, int32_t count);
// The same over an outline's pairs, its count held to 0..95.
bool HasPlacedPoint(const QNV_OUTLINE& outline);
// The same over an entry of a host's outline array; one without points, or whose count lies outside 0..95 and would
// run past an engine outline, has none.
bool HasPlacedPoint(const QNV_POINTS& outline);

// One face's key-point groups written into its outline; the group counts decide the layout.
void KeyPts2Outline(const QNV_KEYPOINTS& key_points, QNV_OUTLINE* outline);

}  // namespace portiva::framework
