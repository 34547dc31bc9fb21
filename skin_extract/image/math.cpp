// The component's exported math: thin names over the one table-driven body. The skin extraction's square root has
// no cut-off near zero, so FSQRT(0) is tiny rather than 0 and FCOS at 90 degrees is tiny too.
#include "core/fixed_math.h"
#include "portiva/skin_extract_segmentation.h"

namespace {
using portiva::core::SqrtCutoff;
}  // namespace

uint32_t LSQRT(uint32_t n) { return portiva::core::IntegerSqrt(n); }
float FSQRT(float x) { return portiva::core::TableSqrt(x, SqrtCutoff::kNone); }
float FSIN(float radians) { return portiva::core::TableSin(radians); }
float FCOS(float radians) { return portiva::core::TableCos(radians, SqrtCutoff::kNone); }
float FACOS(float x) { return portiva::core::TableAcos(x); }
float FATAN(float x) { return portiva::core::TableAtan(x); }
float FEXP(float x) { return portiva::core::TableExp(x); }
float LLOG(int32_t n) { return portiva::core::TableLogOfInteger(n); }
float FLOG(float x) { return portiva::core::TableLog(x); }
float FPOW(float x, float y) { return portiva::core::TablePow(x, y); }
uint32_t RANDOM(uint32_t* state) {
  uint32_t scratch = 0;
  return portiva::core::NextRandom(state != nullptr ? state : &scratch);
}
