// The decimal printing engine behind both printers: the report line's
// seven digits of a double and the records' 21 of an extended value.  It
// keeps its integers in fixed arrays on the stack, allocates nothing and
// calls no C++ runtime, so fitab and chordroot link it with the C library
// alone.
#pragma once

#include <cstdint>

namespace number {

// The widest exponent range served: the extended format's, whose smallest
// subnormal is 2^-16445 and whose largest significand has its unit at
// 2^16320.  A double's (m below 2^53, q in [-1074, 971]) lies inside it.
constexpr int digits_q_min = -16445;
constexpr int digits_q_max = 16320;
// The most significant digits given.
constexpr int digits_max = 21;

// m 2^q (m of any 64 bits, zero included, q in [digits_q_min, digits_q_max])
// to n significant digits (2 <= n <= digits_max), rounded to nearest, ties
// to even, as "d.ddd...e+XX", the exponent signed and of two digits at
// least; zero as "0.000...e+00".
// No sign: the callers write it, and the infinities and nans, themselves.
// Writes no terminating zero; returns the end of the text, at most
// n + 7 characters on.
char* e_notation(std::uint64_t m, int q, int n, char* out);

} // namespace number
