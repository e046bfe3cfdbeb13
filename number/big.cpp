/*
 * Does schoolbook arithmetic on vectors of 32-bit limbs, widening to 64 bits so that each carry or
 * borrow can be read from the upper half. Comparison and bit length look only at the size and the
 * top limbs, so an operation that can leave zeros on top has to remove them before it returns. The
 * long division at the end is built from the shifts, the comparison and the subtraction.
 */
#include "big.h"

#include <cstddef>

#include "real/w128.h"

namespace number {
namespace big {

using std::uint32_t;
using std::uint64_t;

void trim(limbs& a)
{
    while (!a.empty() && a.back() == 0)
        a.pop_back();
}

std::int64_t bit_length(const limbs& a)
{
    if (a.empty())
        return 0;
    // The limb is widened to 64 bits, so this gives 1 to 32: limbs {0, 1} have 32 + 1 = 33 bits.
    int top = 64 - w128::clz64(a.back());  // the top limb is nonzero
    return static_cast<std::int64_t>(a.size() - 1) * 32 + top;
}

int compare(const limbs& a, const limbs& b)
{
    // With no high zero limbs, the longer number is the larger.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void mul_small(limbs& a, uint32_t k)
{
    uint64_t carry = 0;
    for (auto& w : a) {
        // Cannot overflow: (2^32 - 1)^2 + 2^32 - 1 is below 2^64.
        uint64_t p = uint64_t(w) * k + carry;
        w = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    if (carry)
        a.push_back(static_cast<uint32_t>(carry));
    // A zero factor has left only zero limbs, and zero must be empty.
    if (k == 0)
        a.clear();
}

void add_small(limbs& a, uint32_t k)
{
    uint64_t carry = k;
    for (std::size_t i = 0; carry && i < a.size(); i++) {
        uint64_t s = uint64_t(a[i]) + carry;
        a[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    if (carry)
        a.push_back(static_cast<uint32_t>(carry));
}

void sub(limbs& a, const limbs& b)
{
    uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); i++) {
        // A negative difference wraps modulo 2^64 and sets bit 32, the next borrow: 0 - 1 leaves
        // 0xffffffff and borrows 1.
        uint64_t d = uint64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        a[i] = static_cast<uint32_t>(d);
        borrow = (d >> 32) & 1;
    }
    trim(a);
}

void mul_into(const limbs& a, const limbs& b, limbs& r)
{
    if (a.empty() || b.empty()) {
        r.clear();
        return;
    }
    r.assign(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); i++) {
        uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); j++) {
            // At most (2^32 - 1)^2 + 2(2^32 - 1) = 2^64 - 1, which just fits.
            uint64_t t = uint64_t(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        r[i + b.size()] = static_cast<uint32_t>(carry);
    }
    trim(r);
}

limbs mul(const limbs& a, const limbs& b)
{
    limbs r;
    mul_into(a, b, r);
    return r;
}

void shift_left(limbs& a, std::int64_t s)
{
    if (a.empty() || s <= 0)
        return;
    std::size_t words = static_cast<std::size_t>(s / 32);
    int bits = static_cast<int>(s % 32);
    // Skipped for whole limbs, as shifting a 32-bit word by 32 is undefined.
    if (bits) {
        uint32_t carry = 0;
        for (auto& w : a) {
            uint32_t next = w >> (32 - bits);
            w = (w << bits) | carry;
            carry = next;
        }
        if (carry)
            a.push_back(carry);
    }
    a.insert(a.begin(), words, 0);
}

void shift_right(limbs& a, std::int64_t s, bool& sticky)
{
    if (s <= 0)
        return;
    // Past this test words < a.size(), so a[0] still exists after the erase.
    if (s >= bit_length(a)) {
        sticky |= !a.empty();
        a.clear();
        return;
    }
    std::size_t words = static_cast<std::size_t>(s / 32);
    int bits = static_cast<int>(s % 32);
    for (std::size_t i = 0; i < words; i++)
        sticky |= a[i] != 0;
    a.erase(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(words));
    if (bits) {
        sticky |= (a[0] << (32 - bits)) != 0;
        for (std::size_t i = 0; i < a.size(); i++) {
            uint32_t hi = i + 1 < a.size() ? a[i + 1] : 0;
            a[i] = (a[i] >> bits) | (hi << (32 - bits));
        }
    }
    trim(a);
}

void mul_pow5(limbs& a, std::int64_t n)
{
    for (; n >= 13; n -= 13)
        mul_small(a, 1220703125u);  // 5^13
    // The rest is at most 5^12, within 32 bits: n = 30 multiplies by 5^13 twice, then by 5^4 =
    // 625.
    uint32_t p = 1;
    while (n-- > 0)
        p *= 5;
    mul_small(a, p);
}

uint64_t div_to_word(limbs& a, const limbs& b, bool& sticky)
{
    // A divisor of one word: one division of a double word.
    if (b.size() <= 2 && a.size() <= 4) {
        auto word = [](const limbs& x, std::size_t i) {
            return (i + 1 < x.size() ? uint64_t(x[i + 1]) << 32 : 0) | (i < x.size() ? x[i] : 0);
        };
        uint64_t rem;
        uint64_t q = w128::div(w128::u128{word(a, 2), word(a, 0)}, word(b, 0), rem);
        sticky |= rem != 0;
        return q;
    }
    // Binary long division: at step k, t is b 2^k, and a stays below 2t.
    limbs t = b;
    shift_left(t, 63);
    uint64_t q = 0;
    for (int k = 63; k >= 0; k--) {
        if (compare(a, t) >= 0) {
            sub(a, t);
            q |= uint64_t(1) << k;
        }
        // Kept apart from sticky: the shift after k = 0 may drop a bit of b, which is no
        // remainder.
        bool lost = false;
        shift_right(t, 1, lost);
    }
    sticky |= !a.empty();
    return q;
}

} // namespace big
} // namespace number
