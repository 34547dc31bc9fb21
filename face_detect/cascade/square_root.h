// Integer square roots of window normalisation, shared by both cascade families.
#pragma once

#include <cstdint>

namespace portiva::face_detect {

// floor(16 x sqrt(i)) for i = 0..255 (qfSquareRootTable).
const uint8_t* SquareRootTable();

// The table root: an approximation from below, -1 for a negative value (qfSqrtTab).
int32_t TableRoot(int32_t value);

// The digit-by-digit floor root in base 4, exact below 2^60 (qfSqrt64).
uint32_t ExactRoot(uint64_t value);

}  // namespace portiva::face_detect
