// Table-driven scalar math: integer and single-precision square roots, sine, cosine, their inverses, exponential,
// logarithms, power and a small random generator, all without the math library, so that every processor gives the
// same bits. Angles are radians at the interface and quarter degrees in the tables.
//
// The retouch kit, the feature masks and the skin extraction each export these under their own names; they differ
// in one detail only, the square root's cut-off near zero:
//
//   flavour                       square root                     cosine where the sine is +-1
//   retouch kit, feature masks    SqrtCutoff::kBelowOneMillionth  exactly 0
//   skin extraction               SqrtCutoff::kNone               tiny (TableSqrt(0) is about 5e-21), not 0
//
// Everything else (tables, rounding, the bisection of TableAcos) is one body for all three. Inputs outside the
// tables, which the tables alone would loop on or overrun, are answered as IEEE does: TableExp gives infinity from
// 89 up, TableLog gives -infinity for x <= 0 and searches any float exponent, TableSin and TableCos reduce huge
// angles with fmodf and give 0 for angles that are not finite; NaN gives NaN where a float is returned.
#pragma once

#include <cstdint>

namespace portiva::core {

enum class SqrtCutoff {
  kBelowOneMillionth,  // 0 for x < 0.000001 (compared in double), negative inputs included
  kNone,               // the Newton steps run for every x
};

// floor(sqrt(n)) for every u32, two result bits per step.
uint32_t IntegerSqrt(uint32_t n);

// An inverse-square-root seed averaged with a direct one, then three Newton steps, all in single precision.
float TableSqrt(float x, SqrtCutoff cutoff);

// Sine from the quarter-degree table: 0, 90, 180 and 270 degrees are exact; sin 30 degrees is 511/1024.
float TableSin(float radians);

// sqrt(1 - sin^2) through TableSqrt, negative when the whole degrees, reduced into 0..359, lie in 91..269; so
// the cosine stays positive up to 91 degrees.
float TableCos(float radians, SqrtCutoff cutoff);

// Inverse cosine in quarter degrees by bisection of the cosine table over indices 0..359 (a tie takes the smaller
// angle): TableAcos(0) is 89.75 degrees, |x| >= 1 gives 0 or pi.
float TableAcos(float x);

// TableAcos(1 / TableSqrt(1 + x^2)), negated for x < 0.
float TableAtan(float x);

// e^x: whole part, 1/4096 steps and 1/2^20 steps from three tables, multiplied in double; 0 below -88.
float TableExp(float x);

// ln x for x > 0: a power of two and a mantissa looked up in 1/4096 and 1/2^22 steps.
float TableLog(float x);

// ln n for an integer: 0 below 2; the top 13 bits of n looked up, plus whole powers of two.
float TableLogOfInteger(int32_t n);

// x^y: 0 for x = 0 (also y = 0), 1 for y = 0, TableExp(TableLog(x) * y) for x > 0; for x < 0 only the whole part
// of y counts, as repeated single-precision products of x or 1/x.
float TablePow(float x, float y);

// Three steps of the linear congruential generator s = 1103515245 s + 12345; 31 bits built from their high bits.
uint32_t NextRandom(uint32_t* state);

}  // namespace portiva::core
