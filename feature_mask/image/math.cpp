// The component's math: thin exported names over core/fixed_math, in the flavour whose square root is 0 below one
// millionth.
#include "core/fixed_math.h"
#include "portiva/feature_mask_kernels.h"

namespace core = portiva::core;
constexpr core::SqrtCutoff kCutoff = core::SqrtCutoff::kBelowOneMillionth;

extern "C" {
int32_t qfmLSQRT(uint32_t x) { return static_cast<int32_t>(core::IntegerSqrt(x)); }
float qfmFSQRT(float x) { return core::TableSqrt(x, kCutoff); }
float qfmFSIN(float x) { return core::TableSin(x); }
float qfmFCOS(float x) { return core::TableCos(x, kCutoff); }
float qfmFACOS(float x) { return core::TableAcos(x); }
float qfmFATAN(float x) { return core::TableAtan(x); }
float qfmLLOG(int32_t x) { return core::TableLogOfInteger(x); }
float qfmFLOG(float x) { return core::TableLog(x); }
float qfmFEXP(float x) { return core::TableExp(x); }
float qfmFPOW(float x, float y) { return core::TablePow(x, y); }
uint32_t qfmRANDOM(uint32_t* pSeed) {
  uint32_t none = 0;
  return core::NextRandom(pSeed ? pSeed : &none);
}
}  // extern "C"
