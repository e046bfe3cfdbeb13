// The 128-bit helper: its product from 32-bit halves, the reciprocal and the
// quotient checked against exact identities over seeded random words
// weighted to the carries (all-ones halves, powers of two, divisors just
// above a half, the edges of the reciprocal table's intervals).
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

#include "real/w128.h"

namespace {

std::uint64_t pick(std::mt19937_64& g)
{
    switch (g() % 6) {
    case 0: return ~std::uint64_t(0) >> (g() % 64);
    case 1: return std::uint64_t(1) << (g() % 64);
    case 2: return (std::uint64_t(1) << 63) + (g() % 1024);
    case 3: return (g() % 2 ? 0xffffffff00000000u : 0x00000000ffffffffu) ^ (g() % 16);
    default: return g();
    }
}

// x * y + z from 32-bit digits, a schoolbook product written separately.
w128::u128 mul_add_digits(std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    std::uint32_t a[2] = {std::uint32_t(x), std::uint32_t(x >> 32)};
    std::uint32_t b[2] = {std::uint32_t(y), std::uint32_t(y >> 32)};
    std::uint32_t r[4] = {std::uint32_t(z), std::uint32_t(z >> 32), 0, 0};
    for (int i = 0; i < 2; i++) {
        std::uint64_t carry = 0;
        for (int j = 0; j < 2; j++) {
            std::uint64_t t = std::uint64_t(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = std::uint32_t(t);
            carry = t >> 32;
        }
        for (int k = i + 2; k < 4 && carry; k++) {
            std::uint64_t t = std::uint64_t(r[k]) + carry;
            r[k] = std::uint32_t(t);
            carry = t >> 32;
        }
    }
    return w128::u128{(std::uint64_t(r[3]) << 32) | r[2], (std::uint64_t(r[1]) << 32) | r[0]};
}

TEST(W128, ProductsAgreeWithTheSchoolbookProduct)
{
    std::mt19937_64 g(1);
    for (int i = 0; i < 200000; i++) {
        std::uint64_t x = pick(g), y = pick(g);
        w128::u128 want = mul_add_digits(x, y, 0);
        ASSERT_EQ(w128::mul(x, y), want) << std::hex << x << " * " << y;
        ASSERT_EQ(w128::mul_halves(x, y), want) << std::hex << x << " * " << y;
    }
}

TEST(W128, QuotientAndRemainderRebuildTheDividend)
{
    std::mt19937_64 g(2);
    for (int i = 0; i < 200000; i++) {
        std::uint64_t d = pick(g);
        if (d == 0)
            d = 1;
        // Any dividend whose high word is below the divisor; the edge ones
        // are d * q + r with q and r at their extremes.
        std::uint64_t q = pick(g), r = pick(g) % d;
        w128::u128 n = mul_add_digits(d, q, r);
        if (!(n.hi < d))
            continue;
        std::uint64_t rem = ~std::uint64_t(0);
        std::uint64_t got = w128::div(n, d, rem);
        ASSERT_EQ(got, q) << std::hex << n.hi << ':' << n.lo << " / " << d;
        ASSERT_EQ(rem, r) << std::hex << n.hi << ':' << n.lo << " % " << d;
        // The long division in digits (WebAssembly's way) on the same
        // quotient, both sides shifted until the divisor is normalised.
        int z = w128::clz64(d);
        rem = ~std::uint64_t(0);
        got = w128::div_digits(w128::shl(n, z), d << z, rem);
        ASSERT_EQ(got, q) << std::hex << n.hi << ':' << n.lo << " / " << d << " in digits";
        ASSERT_EQ(rem, r << z) << std::hex << n.hi << ':' << n.lo << " % " << d << " in digits";
    }
}

// The long division where its digit estimates go wrong: an upper digit of
// 2^32 or more (n.hi near d, d's lower half large), the estimate's
// remainder carried past a digit, the smallest and largest divisors.  Any
// n with n.hi < d: the result is checked by n = q d + r, r < d.
TEST(W128, LongDivisionInDigitsAtItsCorrections)
{
    const std::uint64_t top = std::uint64_t(1) << 63, ones = ~std::uint64_t(0);
    const std::uint64_t divisors[] = {top, ones, top + 0xffffffffu, top | (top >> 32), 0xffffffff00000000u,
                                      0x8000000100000000u, 0xfffffffe00000001u};
    for (std::uint64_t d : divisors) {
        const std::uint64_t highs[] = {0, 1, d - 1, d >> 1, d - (d >> 32), (d - 1) & 0xffffffff00000000u};
        const std::uint64_t lows[] = {0, ones, 0xffffffffu, 0xffffffff00000000u, top};
        for (std::uint64_t hi : highs) {
            for (std::uint64_t lo : lows) {
                std::uint64_t r = ones;
                std::uint64_t q = w128::div_digits(w128::u128{hi, lo}, d, r);
                ASSERT_LT(r, d) << std::hex << hi << ':' << lo << " % " << d;
                ASSERT_EQ(mul_add_digits(d, q, r), (w128::u128{hi, lo})) << std::hex << hi << ':' << lo << " / " << d;
            }
        }
    }
}

// v = floor((2^128 - 1) / d) - 2^64 exactly when 1 <= 2^128 - (2^64 + v) d <= d.
bool is_reciprocal(std::uint64_t v, std::uint64_t d)
{
    w128::u128 p = mul_add_digits(v, d, 0);
    w128::u128 x{p.hi + d, p.lo};
    if (x.hi < p.hi)  // (2^64 + v) d reached 2^128: v too large
        return false;
    return x.hi == ~std::uint64_t(0) && x.lo != 0 && 0 - x.lo <= d;
}

// Both ways to the reciprocal, the Newton steps (natively) and the long
// division (WebAssembly), and the one this build takes.
TEST(W128, ReciprocalIsTheFloorOfTheInverse)
{
    const struct {
        const char* name;
        std::uint64_t (*f)(std::uint64_t);
    } ways[] = {{"newton", w128::reciprocal_newton}, {"digits", w128::reciprocal_digits}, {"built", w128::reciprocal}};
    const std::uint64_t top = std::uint64_t(1) << 63;
    for (const auto& way : ways) {
        std::mt19937_64 g(3);
        for (std::uint64_t i = 0; i < 256; i++) {
            std::uint64_t start = top + (i << 55);
            const std::uint64_t edges[] = {start, start + 1, start + (std::uint64_t(1) << 24) - 1,
                                           start + (std::uint64_t(1) << 55) - 1, start + (g() >> 9)};
            for (std::uint64_t d : edges)
                ASSERT_TRUE(is_reciprocal(way.f(d), d)) << way.name << ' ' << std::hex << d << ": " << way.f(d);
        }
        for (int i = 0; i < 200000; i++) {
            std::uint64_t d = pick(g) | top;
            ASSERT_TRUE(is_reciprocal(way.f(d), d)) << way.name << ' ' << std::hex << d << ": " << way.f(d);
        }
    }
}

TEST(W128, ShiftsAndLeadingZeros)
{
    const w128::u128 one{0, 1};
    for (int s = 0; s < 128; s++) {
        w128::u128 p = w128::shl(one, s);
        EXPECT_EQ(w128::clz(p), 127 - s) << s;
        EXPECT_EQ(w128::shr(p, s), one) << s;
    }
    EXPECT_EQ(w128::sub(w128::u128{1, 0}, one), (w128::u128{0, ~std::uint64_t(0)}));
    EXPECT_EQ(w128::add(w128::u128{0, ~std::uint64_t(0)}, one), (w128::u128{1, 0}));
}

} // namespace
