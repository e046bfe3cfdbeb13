// A double in exponent notation, as "%e" writes it at its default
// precision: "-d.dddddde+XX", seven significant digits of the exact value
// rounded to nearest, ties to even; "inf" and "nan" with their signs.
#pragma once

#include <cstddef>

// The longest text: "-1.234567e-308".
constexpr std::size_t e_format_max = 14;

// Writes the text, without a terminating zero, and returns its length.
std::size_t e_format(double value, char* out);
