// The two ways of the rounding behind to_single and to_double, apart: the
// quick conversion, which may leave a value undecided, and the exact path
// that decides every one.  to_single and to_double take the quick one
// first and the exact one where it cannot tell; the tests hold each
// against the other.
#pragma once

#include <cstdint>

#include "number/number.h"

namespace number {
namespace conversion {

enum class outcome { undecided, ok, overflow };

// The encoding of |x| without its sign, in `bits`, rounded to single
// (single_width) or double.  quick gives undecided for a hexadecimal or
// truncated x, one above 2^128 or with its decimal exponent outside the
// table, and where the truncated power cannot tell; exact_path never.
outcome quick(const exact& x, bool single_width, std::uint64_t& bits);
outcome exact_path(const exact& x, bool single_width, std::uint64_t& bits);

} // namespace conversion
} // namespace number
