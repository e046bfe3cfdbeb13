// The paths of exp_ext, log_ext and atan_ext, for the tests and the benchmark; the
// functions themselves are declared in real/real.h.
#pragma once

#include "real/ext_bits.h"

namespace exp_path {

// The correctly rounded exponential by the quick path, or false when u is
// outside its range (|u| < 2^-70, a result beyond the normal range, or not
// finite) or its evaluation lies too near a rounding boundary to decide.
// widen enlarges its error allowance by 2^widen, for a search.
bool quick(double u, ext_bits& r, int widen = 0);

// The slow path at one width, `words` (4, 8 or 16) 64-bit words of
// fraction, for finite 2^-70 <= |u| < 11400: r its rounded result (or
// `overflow` set), and true when its rounding test vouches for it.
bool slow_at(double u, int words, ext_bits& r, bool& overflow);

} // namespace exp_path

namespace log_path {

// The correctly rounded logarithm by the first stage, the one-word series
// tried before the quick path, or false when u is not finite and positive,
// lies in the two cells about 1 (E = 0 and c = 1: left to the quick path)
// or its evaluation lies too near a rounding boundary to decide; widen as
// for exp_path::quick.
bool first(double u, ext_bits& r, int widen = 0);

// The correctly rounded logarithm by the quick path, or false when u is
// not finite and positive, is 1, or the evaluation lies too near a
// rounding boundary to decide; widen as for exp_path::quick.
bool quick(double u, ext_bits& r, int widen = 0);

// The slow path at one width, `words` (4, 8 or 16), for finite u > 0 other
// than 1: r its rounded result, and true when its test vouches for it.
bool slow_at(double u, int words, ext_bits& r);

} // namespace log_path

namespace pow_path {

// x^y when it is an extended value or a midpoint between two, rounded
// (`overflow` set beyond the range): false for every other x^y, and for
// the cases the paths do not take (an operand zero, infinite or NaN, |x|
// = 1, a negative x with a non-integral y).
bool exact(double x, double y, ext_bits& r, bool& overflow);

// The correctly rounded power by the quick path (`overflow` set beyond
// the range), or false for the cases above, the exact ones, a result
// between zero and the smallest normal, or an evaluation too near a
// rounding boundary to decide; widen enlarges its allowance by 2^widen.
bool quick(double x, double y, ext_bits& r, bool& overflow, int widen = 0);

// The general path at one width, `words` (2, 4, 8 or 16) 64-bit words of fraction, for the cases it takes: r its rounded
// result (or `overflow` set), and true when its rounding test vouches
// for it.
bool slow_at(double x, double y, int words, ext_bits& r, bool& overflow);

} // namespace pow_path
namespace atan_path {

// The correctly rounded arctangent by the quick path, or false when |u| is
// below 2^-32 or not finite, or the evaluation lies too near a rounding
// boundary to decide; widen as for exp_path::quick.
bool quick(double u, ext_bits& r, int widen = 0);

// The slow path at one width, `words` (4, 8 or 16), for finite |u| >=
// 2^-32 (false for any other): r its rounded result, and true when its
// test vouches for it.
bool slow_at(double u, int words, ext_bits& r);

} // namespace atan_path
