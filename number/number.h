// Numbers as text, exactly: a reader that rounds once to single or double,
// exact products for constants derived from what was read, and printers
// whose output reads back to the same bits.  No locale, no C library
// conversion, no floating-point arithmetic: the values are assembled from
// their bits, so every build gives the same ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "real/real.h"

namespace number {

enum class status { ok, empty, not_a_number, trailing, not_finite, overflow, too_long };

// An exactly read number: (-1)^negative N 10^exponent, or N 2^exponent when
// hex, where N is digits_or_limbs read as an integer, 32 bits a limb, least
// significant first (no high zero limbs; none at all for zero).  The
// exponent saturates far beyond any finite width (|exponent| <= 2^61).
//
// read() keeps at most significant_max significant digits (hex_digit_max
// for hexadecimal); when it drops nonzero digits beyond them, truncated is
// set and N is the value cut short, the true value lying strictly between
// N and N + 1 (times the power).  to_single and to_double are still exact
// for such input (see convert.cpp), and so are square and times but where
// the digits kept cannot tell (see below).
struct exact {
    bool negative = false;
    bool hex = false;
    std::vector<std::uint32_t> digits_or_limbs;
    std::int64_t exponent = 0;
    bool truncated = false;
};

constexpr std::size_t significant_max = 1100;
constexpr std::size_t hex_digit_max = 1024;

// Reads the whole field [first, last): optional sign, decimal digits with an
// optional point and exponent (e/E), or C's hexadecimal floating constant
// (0x1.8p+1, 0X..., p exponent optional), no blanks, no locale.  "nan",
// "inf", "infinity" (any case, signed) give not_finite; an empty field
// empty; a field that starts like a number but has more after it trailing
// ("1.5x", "1..2", "0x"); anything else not_a_number.  Time is linear in the
// length and memory bounded by the digit caps.
status read(const char* first, const char* last, exact& out);

// Correctly rounded once (nearest, ties to even), subnormals included; a
// magnitude that rounds to infinity in that width gives overflow and leaves
// out unchanged.
status to_single(const exact& x, single& out);
status to_double(const exact& x, double& out);

// A finite double's exact value, as a hexadecimal number (its significand
// and binary exponent): what the exact products and a model's constants
// read for a value that was computed rather than written.
exact exactly(double v);

// Exact products, for derived constants: the square of x, and k x, into
// out.  Of a truncated x, out is a truncated number whose to_single and
// to_double are those of the true product (the product of the digits kept
// and the next one up round alike); too_long, and out unchanged, where the
// digits kept cannot tell (a product within a part in about 10^1100 of a
// rounding boundary).
status square(const exact& x, exact& out);
status times(const exact& x, std::uint32_t k, exact& out);

// 21 significant digits of an extended value, correctly rounded to nearest
// even, as "-d.dddddddddddddddddddde+XX" (two exponent digits at least;
// "inf", "-inf", "nan", "-nan"), enough to read back all 64 bits.  An
// encoding the x87 unit refuses as an operand prints as the value its
// fields denote (an unnormal) or as nan (exponent all ones but not the
// infinity).  Returns the length written, without a terminating zero.
constexpr std::size_t ext_decimal_max = 32;
std::size_t ext_decimal(ext_bits x, char* out);

// The 80-bit encoding as "SSSS:MMMMMMMMMMMMMMMM": the sign and exponent word,
// a colon, the 16 significand digits, in lower-case hexadecimal.
constexpr std::size_t ext_hex_max = 21;
std::size_t ext_hex(ext_bits x, char* out);

// The shortest decimal that reads back to the same value (std::to_chars,
// locale-free); returns the length.
constexpr std::size_t shortest_max = 32;
std::size_t shortest(double v, char* out);
std::size_t shortest(single v, char* out);

} // namespace number
