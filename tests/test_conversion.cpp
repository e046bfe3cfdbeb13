// The quick conversion against the exact path it stands in front of: on
// random decimals of 1 to 19 digits over the whole exponent range and on
// their squares, and on the inputs where a truncated power of five could
// move a rounding: midpoints of neighbouring values and values of the
// width written out exactly, decimals within a unit of their 39th digit
// of one, squares that are or nearly are one, and the ends of each width.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

#include "number/convert.h"
#include "number/number.h"
#include "real/w128.h"
#include "support.h"

namespace {

using number::conversion::outcome;
using w128::u128;

const char* name_of(outcome o)
{
    return o == outcome::ok ? "ok" : o == outcome::overflow ? "overflow" : "undecided";
}

number::exact decimal(u128 N, std::int64_t e)
{
    number::exact x;
    for (int i = 0; i < 4; i++) {
        const std::uint64_t word = i < 2 ? N.lo : N.hi;
        x.digits_or_limbs.push_back(static_cast<std::uint32_t>(word >> (32 * (i % 2))));
    }
    while (!x.digits_or_limbs.empty() && x.digits_or_limbs.back() == 0)
        x.digits_or_limbs.pop_back();
    x.exponent = x.digits_or_limbs.empty() ? 0 : e;
    return x;
}

std::string text_of(const number::exact& x)
{
    std::ostringstream s;
    s << "limbs";
    for (std::uint32_t l : x.digits_or_limbs)
        s << " " << l;
    s << " e" << x.exponent;
    return s.str();
}

// Both ways for one width, and what to_single or to_double gives: every
// quick answer the exact one, and the public one the exact one.  Counts
// the values the quick way decided; false at the first disagreement.
struct checker {
    long decided = 0, seen = 0;  // values the quick way decided, of those seen

    bool operator()(const number::exact& x, bool single_width, const char* what)
    {
        std::uint64_t quick_bits = 0, exact_bits = 0;
        const outcome q = number::conversion::quick(x, single_width, quick_bits);
        const outcome r = number::conversion::exact_path(x, single_width, exact_bits);
        seen++;
        if (q != outcome::undecided) {
            decided++;
            if (q != r || (r == outcome::ok && quick_bits != exact_bits)) {
                ADD_FAILURE() << what << ": " << text_of(x) << (single_width ? " to single" : " to double")
                              << ": quick " << name_of(q) << " " << quick_bits << ", exact " << name_of(r) << " "
                              << exact_bits;
                return false;
            }
        }
        std::uint64_t shipped = 0;
        bool overflow;
        if (single_width) {
            single s(0.0f);
            overflow = number::to_single(x, s) == number::status::overflow;
            std::uint32_t b;
            std::memcpy(&b, &s.f, sizeof b);
            shipped = b;
        } else {
            double d = 0;
            overflow = number::to_double(x, d) == number::status::overflow;
            shipped = bits_of(d);
        }
        if (overflow != (r == outcome::overflow) || (!overflow && shipped != exact_bits)) {
            ADD_FAILURE() << what << ": " << text_of(x) << ": to_" << (single_width ? "single " : "double ")
                          << shipped << ", exact " << name_of(r) << " " << exact_bits;
            return false;
        }
        return true;
    }
};

std::uint64_t pow10(int k)
{
    std::uint64_t p = 1;
    while (k-- > 0)
        p *= 10;
    return p;
}

u128 pow5(int k)
{
    u128 p{0, 1};
    for (; k > 0; k--)
        p = w128::add(w128::shl(p, 2), p);
    return p;
}

int bits(u128 v) { return v.hi | v.lo ? 128 - w128::clz(v) : 0; }

// v k for a product known to stay below 2^128.
u128 times(u128 v, std::uint64_t k)
{
    const u128 lo = w128::mul(v.lo, k);
    return u128{lo.hi + v.hi * k, lo.lo};
}

TEST(QuickConversion, RandomDecimalsAndTheirSquaresAgreeWithTheExactPath)
{
    std::mt19937_64 rng(20261226);
    checker check;
    long middle = 0, middle_decided = 0;
    for (int i = 0; i < 1500000; i++) {
        const int digits = 1 + static_cast<int>(rng() % 19);
        const std::uint64_t low = pow10(digits - 1);
        const std::uint64_t N = low + rng() % (9 * low);
        // Beyond both ends of the doubles, and of the table.
        const std::int64_t e = static_cast<std::int64_t>(rng() % 700) - 380;
        const number::exact x = decimal(u128{0, N}, e);
        long before = check.decided;
        if (!check(x, false, "random"))
            return;
        if (e + digits >= -290 && e + digits <= 290) {
            middle++;
            middle_decided += check.decided - before;
        }
        before = check.decided;
        if (!check(x, true, "random"))
            return;
        if (e + digits >= -35 && e + digits <= 35) {
            middle++;
            middle_decided += check.decided - before;
        }
        if (i % 4 == 0) {
            number::exact X;
            ASSERT_EQ(number::square(x, X), number::status::ok);
            if (!check(X, false, "square") || !check(X, true, "square"))
                return;
        }
    }
    // Where the width has the value in range (or overflows), the quick way
    // is the one taken (a value undecided lies within 2^-127 of a
    // multiple of its half unit).
    EXPECT_GT(middle_decided, middle * 999 / 1000) << middle_decided << " of " << middle;
}

// Midpoints between neighbours of the width, and values of the width,
// exactly as decimals N 10^e (N below 2^128), then N 10^t + 1 and
// N 10^t - 1 at e - t: decimals within a unit of their last digit of the
// boundary, as close as 2^-128 of it at 39 digits.  A midpoint k 2^g, k
// odd: for e < 0, N = k 5^-e at g = e; for e >= 0, k = o 5^e and
// N = o 2^(g - e).
TEST(QuickConversion, BoundariesWrittenOutAndTheirNearestDecimals)
{
    std::mt19937_64 rng(7);
    checker check;
    for (const bool single_width : {false, true}) {
        const int p = single_width ? 24 : 53;
        for (int e = -31; e <= 23; e++) {
            for (int i = 0; i < 400; i++) {
                // A midpoint (p + 1 bits) or a value of the width (p bits).
                const int width_bits = p + static_cast<int>(i % 2);
                u128 N;
                if (e < 0) {
                    if (bits(pow5(-e)) + width_bits > 128)
                        continue;
                    const std::uint64_t k = (std::uint64_t(1) << (width_bits - 1)) |
                                            (rng() & ((std::uint64_t(1) << (width_bits - 1)) - 1)) | 1;
                    N = times(pow5(-e), k);
                } else {
                    const int room = width_bits - bits(pow5(e));
                    if (room < 1)
                        continue;
                    const std::uint64_t o = (rng() & ((std::uint64_t(1) << room) - 1)) | 1;
                    if (bits(times(pow5(e), o)) != width_bits)
                        continue;
                    const int shift = static_cast<int>(rng() % static_cast<std::uint64_t>(128 - room + 1));
                    N = w128::shl(u128{0, o}, shift);
                }
                if (!check(decimal(N, e), single_width, "boundary"))
                    return;
                for (int t = 1; bits(N) + 4 * t <= 128; t++) {
                    const u128 M = times(N, pow10(t > 19 ? 19 : t));
                    if (t > 19)
                        break;
                    for (const u128& near : {w128::add(M, u128{0, 1}), w128::sub(M, u128{0, 1})})
                        if (!check(decimal(near, e - t), single_width, "next to a boundary"))
                            return;
                }
            }
        }
    }
    // Most of those near a boundary are beyond what the truncated power
    // can tell, and went to the exact path: the test reaches it.
    EXPECT_LT(check.decided, check.seen);
}

// x = k 2^g, k odd and k^2 one bit longer than the width, written as a
// decimal of at most 19 digits (k 5^j 10^-j): its square k^2 4^g is a
// midpoint.  Beside it, x a unit of its last digit away, whose square lies
// within about 2^-(p / 2 + 2.3 j) of that midpoint, relatively.
TEST(QuickConversion, SquaresAtAndNextToMidpoints)
{
    std::mt19937_64 rng(11);
    checker check;
    for (const bool single_width : {false, true}) {
        const int p = single_width ? 24 : 53;
        int found = 0;
        while (found < 30000) {
            const std::uint64_t k_lo = std::uint64_t(1) << (p / 2), k = (k_lo + rng() % k_lo) | 1;
            if (bits(w128::mul(k, k)) != p + 1)
                continue;
            found++;
            const int j = static_cast<int>(rng() % 16);
            const u128 N = times(pow5(j), k);
            if (N.hi || N.lo >= pow10(19) / 10 * 10)
                continue;
            for (const std::uint64_t n : {N.lo, N.lo + 1, N.lo - 1}) {
                number::exact x = decimal(u128{0, n}, -j), X;
                ASSERT_EQ(number::square(x, X), number::status::ok);
                if (!check(X, single_width, "square near a midpoint"))
                    return;
            }
        }
    }
}

// The ends of each width as written: the greatest value and the midpoint
// above it (beyond it, overflow), the least normal, the least subnormal
// and half of it (below it, zero), 19 and 39 digits either side.
TEST(QuickConversion, EndsOfEachWidth)
{
    const struct {
        const char* text;
        bool single_width;
        bool overflow;
        std::uint64_t bits;
    } cases[] = {
        {"1.7976931348623157e308", false, false, 0x7fefffffffffffffu},
        {"179769313486231580793728971405303415079e270", false, false, 0x7fefffffffffffffu},  // below the midpoint
        {"179769313486231580793728971405303415080e270", false, true, 0},                     // above it
        {"1.7976931348623159e308", false, true, 0},
        {"1e309", false, true, 0},
        {"2.2250738585072014e-308", false, false, 0x0010000000000000u},
        {"2.2250738585072011e-308", false, false, 0x000fffffffffffffu},
        {"4.9406564584124654e-324", false, false, 1},
        {"2.47032822920623272088284396e-324", false, false, 0},  // below half the least
        {"2.47032822920623272088284397e-324", false, false, 1},  // above it
        {"2.4703282292062327e-324", false, false, 0},
        {"2.4703282292062328e-324", false, false, 1},
        {"1e-400", false, false, 0},
        {"3.4028234663852886e38", true, false, 0x7f7fffffu},
        {"3.402823567797336616375393954581425684e38", true, false, 0x7f7fffffu},
        {"3.402823567797336616375393954581425685e38", true, true, 0},
        {"340282356779733661637539395458142568448", true, true, 0},  // the midpoint, to the even 2^128
        {"340282356779733661637539395458142568447", true, false, 0x7f7fffffu},
        {"1.1754943508222875e-38", true, false, 0x00800000u},
        {"1.4012984643248171e-45", true, false, 1},
        {"7.006492321624085354618647916449580656e-46", true, false, 0},
        {"7.006492321624085354618647916449580657e-46", true, false, 1},
    };
    checker check;
    for (const auto& c : cases) {
        number::exact x;
        ASSERT_EQ(number::read(c.text, c.text + std::strlen(c.text), x), number::status::ok) << c.text;
        EXPECT_TRUE(check(x, c.single_width, c.text));
        std::uint64_t b = 0;
        const outcome r = number::conversion::exact_path(x, c.single_width, b);
        EXPECT_EQ(r, c.overflow ? outcome::overflow : outcome::ok) << c.text;
        if (!c.overflow) {
            EXPECT_EQ(b, c.bits) << c.text;
        }
    }
}

} // namespace
