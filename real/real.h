// The real-number model shared by both programs.
//
//   single  a stored program variable or constant, 32-bit IEEE
//   double  a double constant, or a value on its way to a library function
//           or to the printer
//   ext     every intermediate result: 64-bit significand, 15-bit exponent,
//           round to nearest, ties to even
//
// Arithmetic exists only on ext.  A single, a double or a 16-bit integer
// widens to ext exactly and implicitly; a value becomes narrower only through
// to_single or to_double, so every rounding point stands in the source.
// Invalid operations, division of a nonzero value by zero and overflow
// (a narrowing included) end the program through fp_fault.
#pragma once

#include <cstdint>

struct single {
    float f;

    single() = default;
    constexpr single(float v) : f(v) {}
    // A double would reach single through a second rounding: spell the
    // constant as a float literal, or narrow a result with to_single.
    single(double) = delete;
};

// The backend chosen by the build: x87/ or soft/.  It defines
//   struct ext with the widenings ext(single), ext(double), ext(std::int16_t);
//   ext operator+ - * / (ext, ext);
//   ext_divisor divisor(ext d) and ext operator/(ext x, ext_divisor d), the
//   same value and faults as x / d, the divisor's own work done where
//   divisor() is called (the software real takes its reciprocal there):
//   for a quotient whose divisor is ready before a call that forms the
//   dividend;
//   bool operator< > (ext, ext), an unordered operand being a Domain fault;
//   single to_single(ext); double to_double(ext);
//   ext_bits bits(ext) and ext from_bits(ext_bits);
//   ext sqrt_of_double(double), the correctly rounded root of a finite
//   double u > 0: the x87 unit's fsqrt, or sqrt_integer below;
//   ext mul_widened(single, double) and ext mul_widened(double, double),
//   the exact product of the two widened, rounded once to extended: the
//   same value and faults as ext(u) * ext(v), and ext sub_widened(double u,
//   ext x), the same as ext(u) - x, double sub_widened_to_double(double
//   u, ext x), the same as to_double(ext(u) - x), and ext add_square(ext S,
//   double r), the same as S + mul_widened(r, r): for code whose operands
//   are narrow values, which the software real takes from their bits;
// and the two functions declared below.
#include "ext_backend.h"

// The sine of a double, correctly rounded to extended (real/sine/).
ext sin_ext(double u);

// The cosine and tangent of a double, correctly rounded to extended
// (real/sine/): cos(+-0) = 1, tan(+-0) = +-0, a NaN itself quieted, and
// an infinity the invalid result, the Domain fault at the caller's next
// comparison.  The tangent never overflows: no double lies nearer an odd
// multiple of pi/2 than about 2^-61, so |tan u| stays below 2^62.
ext cos_ext(double u);
ext tan_ext(double u);

// The square root of a double, correctly rounded to extended
// (real/functions/): +-0 gives +-0, +infinity itself, a NaN itself quieted;
// a negative argument is the Domain fault.
ext sqrt_ext(double u);

// The same root of a finite double u > 0 in integer arithmetic alone, on
// every backend: the software backend's sqrt_of_double, and on the x87
// build a second computation to set beside the unit's.
ext sqrt_integer(double u);

// The exponential of a double, correctly rounded to extended
// (real/functions/), subnormal results included: +-0 gives 1, -infinity +0,
// +infinity itself, a NaN itself quieted; a result beyond the extended
// range is the Overflow fault, one below it rounds without a fault.
ext exp_ext(double u);

// The natural logarithm of a double, correctly rounded to extended
// (real/functions/): 1 gives +0, +infinity itself, a NaN itself quieted;
// +-0 is the Divide fault, a negative argument the Domain fault.
ext log_ext(double u);

// r^n for an integer n, |n| <= 1024 (beyond it the Domain fault): the exact
// power rounded once to extended (real/functions/), subnormal results
// included.  r^0 is 1 for every r, a NaN and an infinity included; a NaN
// gives itself quieted; +-0 to a negative n is the Divide fault; a result
// beyond the extended range is the Overflow fault, one below it rounds
// without a fault.  The sign is r's for an odd n, + for an even one.
ext pown_ext(ext r, std::int32_t n);

// x to the power y, correctly rounded to extended (real/functions/),
// subnormal results included, the exact cases (9^0.5, 2^-16446) among
// them.  y = +-0 gives 1 for every x and x = +1 for every y, NaNs
// included; otherwise a NaN gives itself quieted (x's first).  pow(-1,
// +-infinity) = 1; for |x| < 1 y = +infinity gives +0 and -infinity
// +infinity, for |x| > 1 the reverse.  For finite y != 0: x = +-0 gives
// +-0 for an odd integer y > 0, +0 for another y > 0, and is the Divide
// fault for y < 0 (pow(+-0, -infinity) = +infinity, no fault); x =
// +-infinity gives +-infinity for y > 0 and +-0 for y < 0, the sign kept
// only for an odd integer y; a negative x with a non-integral y is the
// Domain fault, with an integral y the result is |x|^y, negated for an
// odd y.  A result beyond the extended range is the Overflow fault; one
// below it rounds without a fault.
ext pow_ext(double x, double y);
// The arctangent of a double, correctly rounded to extended
// (real/functions/): +-0 gives +-0, +-infinity +-pi/2 rounded, a NaN itself
// quieted; no argument faults, and below 2^-32 the result is u itself.
ext atan_ext(double u);

// r^n for an integer n, |n| <= 1024 (beyond it the Domain fault): the exact
// power rounded once to extended (real/functions/), subnormal results
// included.  r^0 is 1 for every r, a NaN and an infinity included; a NaN
// gives itself quieted; +-0 to a negative n is the Divide fault; a result
// beyond the extended range is the Overflow fault, one below it rounds
// without a fault.  The sign is r's for an odd n, + for an even one.
ext pown_ext(ext r, std::int32_t n);

// The unit's settings and fault handler, set once at the program's start.
void fpu_start();

// For code that must not take a trap (the library, called from programs of
// their own): fpu_quiet gives the unit fpu_start's precision and rounding
// with every exception masked, returning the control word it replaces for
// fpu_restore; fpu_raised returns the flags (fault.h's fp_invalid, ...)
// raised since the last call and clears them.  The software real has no
// unit: its faults are calls of fp_fault as they happen, and these do
// nothing.
std::uint16_t fpu_quiet();
void fpu_restore(std::uint16_t control);
unsigned fpu_raised();

// u and v the same value: neither below the other, in two comparisons that
// each fault on a NaN as every comparison of the methods does.
inline bool same(single u, single v)
{
    return !(u < v) && !(u > v);
}
