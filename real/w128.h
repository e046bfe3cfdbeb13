// 128-bit unsigned integers as two 64-bit halves: the one helper for the
// products and quotients that exact arithmetic needs.  The compiler's
// 128-bit type is used for the product where it exists (unless
// NUMOPT_W128_PORTABLE is defined); elsewhere, and in the tests of this
// helper, the product is formed from 32-bit halves.  The quotient uses no
// runtime library: natively a reciprocal of the divisor from a table and
// Newton steps, then one multiplication and at most two corrections; in
// WebAssembly, which has no 128-bit product but a 64-bit division, long
// division in 32-bit digits.  Every result is exact, so all ways give the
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

// The full product of two 64-bit words, from 32-bit halves: the four
// partial products, the middle ones summed with the carries of the lower
// one, and the low word as the wrapped 64-bit product itself, which is one
// multiplication beside the others instead of three steps after them.
// Neither sum can overflow: t <= (2^32-1)^2 + 2^32-1 < 2^64, and
// m <= 2^32-1 + (2^32-1)^2 < 2^64.
inline u128 mul_halves(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t mask = 0xffffffffu;
    std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    std::uint64_t t = a1 * b0 + ((a0 * b0) >> 32);
    std::uint64_t m = (t & mask) + a0 * b1;
    return u128{a1 * b1 + (t >> 32) + (m >> 32), a * b};
}

inline u128 mul(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__) && !defined(NUMOPT_W128_PORTABLE)
    __extension__ typedef unsigned __int128 native;
    native p = native(a) * b;
    return u128{static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return mul_halves(a, b);
#endif
}

// Whether mul above is one instruction (the compiler's 128-bit type) or
// four 32 x 32-bit products (WebAssembly, 32-bit targets): where a
// computation has a form in 32-bit limbs, that form is the quicker one
// exactly when this is false.
#if defined(__SIZEOF_INT128__) && !defined(NUMOPT_W128_PORTABLE)
constexpr bool wide_product = true;
#else
constexpr bool wide_product = false;
#endif

// The high word of the product.
inline std::uint64_t mulhi(std::uint64_t a, std::uint64_t b)
{
    return mul(a, b).hi;
}

// The first approximation of a reciprocal, indexed by the divisor's top
// nine bits: 11 bits good, the start of the Newton steps below; with its
// square, so that the first step waits for one product, not two.
struct reciprocal_table {
    std::uint16_t v[256];
    std::uint32_t square[256];
    constexpr reciprocal_table() : v(), square()
    {
        for (int i = 0; i < 256; i++) {
            v[i] = static_cast<std::uint16_t>((0x80000u - 0x300u) / (256u + unsigned(i)));
            square[i] = std::uint32_t(v[i]) * v[i];
        }
    }
};

inline constexpr reciprocal_table reciprocals{};

// n / d and n % d for a normalised d and n.hi < d by long division in
// 32-bit digits (Knuth's algorithm D): each digit estimated by a 64-bit
// division by d's upper half, at most two too large, and corrected against
// d's lower half.  Two divisions and some six 64-bit products: where a
// 64-bit division is one instruction and each 128-bit product is four
// (WebAssembly), quicker than the reciprocal's Newton steps.
inline std::uint64_t div_digits(u128 n, std::uint64_t d, std::uint64_t& remainder)
{
    const std::uint64_t mask = 0xffffffffu, base = std::uint64_t(1) << 32;
    std::uint64_t dh = d >> 32, dl = d & mask, n1 = n.lo >> 32, n0 = n.lo & mask;
    // The upper digit of (n.hi, n1) / d; the product q dl is taken only
    // once q fits a digit, and the test ends once r no longer does, where
    // q dl can no longer exceed it.
    std::uint64_t q1 = n.hi / dh, r = n.hi - q1 * dh;
    while (q1 >= base || q1 * dl > ((r << 32) | n1)) {
        q1--;
        r += dh;
        if (r >= base)
            break;
    }
    std::uint64_t u = ((n.hi << 32) | n1) - q1 * d;  // below d: exact mod 2^64
    std::uint64_t q0 = u / dh;
    r = u - q0 * dh;
    while (q0 >= base || q0 * dl > ((r << 32) | n0)) {
        q0--;
        r += dh;
        if (r >= base)
            break;
    }
    remainder = ((u << 32) | n0) - q0 * d;
    return (q1 << 32) | q0;
}

// The reciprocal below by that long division: 2^128 - 1 - 2^64 d is
// (2^64 - 1 - d, 2^64 - 1), whose high word is below d.
inline std::uint64_t reciprocal_digits(std::uint64_t d)
{
    std::uint64_t r;
    return div_digits(u128{~d, ~std::uint64_t(0)}, d, r);
}

// floor((2^128 - 1) / d) - 2^64 for a normalised d (bit 63 set), after
// Moller and Granlund, "Improved division by invariant integers" (2011):
// each step doubles the good bits (11, 21, 34, 64), the last one exact.
inline std::uint64_t reciprocal_newton(std::uint64_t d)
{
    std::uint64_t d0 = d & 1, d9 = d >> 55, d40 = (d >> 24) + 1, d63 = (d >> 1) + d0;
    std::uint64_t v0 = reciprocals.v[d9 - 256];
    std::uint64_t v1 = (v0 << 11) - ((reciprocals.square[d9 - 256] * d40) >> 40) - 1;
    std::uint64_t v2 = (v1 << 13) + ((v1 * ((std::uint64_t(1) << 60) - v1 * d40)) >> 47);
    std::uint64_t e = ((v2 >> 1) & (0 - d0)) - v2 * d63;  // 2^96 - v2 d63 + (v2 / 2) d0, below 2^64
    std::uint64_t v3 = (v2 << 31) + (mulhi(v2, e) >> 1);
    u128 p = mul(v3, d);
    std::uint64_t lo = p.lo + d;
    std::uint64_t hi = p.hi + (lo < p.lo) + d;  // floor((v3 + 2^64 + 1) d / 2^64), mod 2^64
    return v3 - hi;
}

// Both ways give the same bits; WebAssembly takes the long division.
inline std::uint64_t reciprocal(std::uint64_t d)
{
#if defined(__wasm__)
    return reciprocal_digits(d);
#else
    return reciprocal_newton(d);
#endif
}

// n / d and n % d for a normalised d, n.hi < d, v = reciprocal(d): the
// quotient estimate from v n.hi is at most one too small or too large
// after the first correction, and the second is rare.
inline std::uint64_t div_normalised(u128 n, std::uint64_t d, std::uint64_t v, std::uint64_t& remainder)
{
    u128 q = add(mul(v, n.hi), n);
    std::uint64_t q1 = q.hi + 1;
    std::uint64_t r = n.lo - q1 * d;
    if (r > q.lo) {
        q1--;
        r += d;
    }
    if (r >= d) {
        q1++;
        r -= d;
    }
    remainder = r;
    return q1;
}

// n / d and n % d for n.hi < d, so that the quotient fits one word.
inline std::uint64_t div(u128 n, std::uint64_t d, std::uint64_t& remainder)
{
    int s = clz64(d);
#if defined(__wasm__)
    std::uint64_t q = div_digits(shl(n, s), d << s, remainder);
#else
    std::uint64_t q = div_normalised(shl(n, s), d << s, reciprocal(d << s), remainder);
#endif
    remainder >>= s;
    return q;
}

} // namespace w128
