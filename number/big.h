// Nonnegative integers of any size, 32 bits a limb, least significant limb
// first, no high zero limbs (zero has none): the exact arithmetic behind the
// reader and the products, whose operands have no size known in advance
// (the printers' have one: digits.cpp keeps theirs in fixed arrays).
#pragma once

#include <cstdint>
#include <vector>

namespace number {
namespace big {

using limbs = std::vector<std::uint32_t>;

void trim(limbs& a);
std::int64_t bit_length(const limbs& a);
int compare(const limbs& a, const limbs& b);
void mul_small(limbs& a, std::uint32_t k);
void add_small(limbs& a, std::uint32_t k);
// a -= b, for a >= b.
void sub(limbs& a, const limbs& b);
limbs mul(const limbs& a, const limbs& b);
// r = a b, r's storage reused; r must be neither a nor b.
void mul_into(const limbs& a, const limbs& b, limbs& r);
void shift_left(limbs& a, std::int64_t s);
// a >>= s; `sticky` collects the bits shifted out.
void shift_right(limbs& a, std::int64_t s, bool& sticky);
void mul_pow5(limbs& a, std::int64_t n);
// floor(a / b) for a quotient known to be below 2^64; `sticky` set by a
// nonzero remainder.  a is consumed.
std::uint64_t div_to_word(limbs& a, const limbs& b, bool& sticky);

} // namespace big
} // namespace number
