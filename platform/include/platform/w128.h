// 128-bit unsigned integers as two 64-bit halves: the one helper for the
// products and quotients that exact arithmetic needs.  The compiler's
// 128-bit type is used for the product where it exists; elsewhere, and in
// the tests of this helper, the product is formed from 32-bit halves.  The
// quotient never calls a runtime library: it is long division in 32-bit
// digits on 64-bit words.  Every result is exact, so both ways give the
// same bits.
#pragma once

#include <cstdint>

namespace w128 {

struct u128 {
    std::uint64_t hi, lo;
};

inline bool operator==(u128 x, u128 y) { return x.hi == y.hi && x.lo == y.lo; }
inline bool operator!=(u128 x, u128 y) { return !(x == y); }
inline bool operator<(u128 x, u128 y) { return x.hi < y.hi || (x.hi == y.hi && x.lo < y.lo); }

inline u128 add(u128 x, u128 y)
{
    std::uint64_t lo = x.lo + y.lo;
    return u128{x.hi + y.hi + (lo < x.lo), lo};
}

inline u128 sub(u128 x, u128 y)
{
    return u128{x.hi - y.hi - (x.lo < y.lo), x.lo - y.lo};
}

// Shifts by 0 <= s < 128.
inline u128 shl(u128 x, int s)
{
    if (s == 0)
        return x;
    if (s >= 64)
        return u128{x.lo << (s - 64), 0};
    return u128{(x.hi << s) | (x.lo >> (64 - s)), x.lo << s};
}

inline u128 shr(u128 x, int s)
{
    if (s == 0)
        return x;
    if (s >= 64)
        return u128{0, x.hi >> (s - 64)};
    return u128{x.hi >> s, (x.lo >> s) | (x.hi << (64 - s))};
}

// Leading zero bits of a nonzero x.
inline int clz64(std::uint64_t x)
{
#if defined(__GNUC__)
    return __builtin_clzll(x);
#else
    int n = 0;
    for (std::uint64_t top = std::uint64_t(1) << 63; !(x & top); top >>= 1)
        n++;
    return n;
#endif
}

inline int clz(u128 x)
{
    return x.hi ? clz64(x.hi) : 64 + clz64(x.lo);
}

// The full product of two 64-bit words, from 32-bit halves.  The middle sum
// cannot overflow: (2^32-1)^2 + 2 (2^32-1) < 2^64.
inline u128 mul_halves(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t mask = 0xffffffffu;
    std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    std::uint64_t mid = (p00 >> 32) + (p01 & mask) + (p10 & mask);
    return u128{p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & mask)};
}

inline u128 mul(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 native;
    native p = native(a) * b;
    return u128{static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return mul_halves(a, b);
#endif
}

// The high word of the product.
inline std::uint64_t mulhi(std::uint64_t a, std::uint64_t b)
{
    return mul(a, b).hi;
}

// n / d and n % d for n.hi < d, so that the quotient fits one word: long
// division of the normalised operands in two 32-bit digits, each digit
// estimated from the top words and corrected at most twice (the estimate
// from a normalised divisor is never more than 2 too large).
inline std::uint64_t div(u128 n, std::uint64_t d, std::uint64_t& remainder)
{
    const std::uint64_t b = std::uint64_t(1) << 32;
    int s = clz64(d);
    d <<= s;
    std::uint64_t hi = s ? (n.hi << s) | (n.lo >> (64 - s)) : n.hi;
    std::uint64_t lo = n.lo << s;
    std::uint64_t d1 = d >> 32, d0 = d & 0xffffffffu;
    std::uint64_t n1 = lo >> 32, n0 = lo & 0xffffffffu;

    std::uint64_t q1 = hi / d1, r = hi - q1 * d1;
    while (q1 >= b || q1 * d0 > ((r << 32) | n1)) {
        q1--;
        r += d1;
        if (r >= b)
            break;
    }
    std::uint64_t mid = (hi << 32) + n1 - q1 * d;

    std::uint64_t q0 = mid / d1;
    r = mid - q0 * d1;
    while (q0 >= b || q0 * d0 > ((r << 32) | n0)) {
        q0--;
        r += d1;
        if (r >= b)
            break;
    }
    std::uint64_t low = (mid << 32) + n0 - q0 * d;
    remainder = low >> s;
    return (q1 << 32) | q0;
}

} // namespace w128
