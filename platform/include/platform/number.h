// Numbers as the user writes them: a decimal or a C hexadecimal floating
// constant read exactly, then rounded once to the width of its variable,
// to nearest with ties to even, the same on every system and in every
// locale.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/real.h"

namespace number {

enum class status { ok, empty, not_a_number, trailing, not_finite, overflow, too_long };

// The value as written: digits_or_limbs scaled by a power of ten (decimal)
// or of two (hex) given by exponent.  truncated: digits beyond those kept
// were dropped, and not all of them were zero.
struct exact {
    bool negative = false;
    bool hex = false;
    std::vector<std::uint32_t> digits_or_limbs;
    std::int64_t exponent = 0;
    bool truncated = false;
};

// The whole field [first, last): decimal or C hex float.
status read(const char* first, const char* last, exact& out);

// Correctly rounded once; a value beyond the largest finite one is
// status::overflow.
status to_single(const exact& x, single& out);
status to_double(const exact& x, double& out);

// Exact; callers refuse a truncated x with too_long.
exact square(const exact& x);

// Exact k*x.
exact times(const exact& x, std::uint32_t k);

} // namespace number
