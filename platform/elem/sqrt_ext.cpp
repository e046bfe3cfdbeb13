// sqrt_ext: the square root of a double, correctly rounded to the extended
// format (64-bit significand, to nearest, ties to even), in integer
// arithmetic only, the same bits on every platform and both backends.
//
// Special arguments.  +-0 gives +-0; +infinity gives +infinity; a NaN gives
// itself widened and quieted, without a fault; any other negative argument
// (-infinity included) is the invalid operation, the Domain fault.
//
// Method.  A finite u > 0 is N 2^E with E even and N an integer in
// [2^126, 2^128): the 53-bit significand shifted left by 63 or 64, as E's
// parity needs.  Then sqrt u = sqrt(N) 2^(E/2) with sqrt N in [2^63, 2^64),
// so rounding sqrt N to an integer is rounding sqrt u to 64 bits.  s, the
// integer square root of N (the largest s with s^2 <= N), is found from an
// estimate and made exact by the remainder R = N - s^2 (0 <= R <= 2s).
// sqrt N lies above s + 1/2 exactly when N > s^2 + s + 1/4, that is (N and
// s integers) when R > s; then the result is s + 1, else s.
//
// No tie: sqrt N = s + 1/2 would make N = s^2 + s + 1/4, not an integer.
// So the remainder alone decides, and ties to even never arise.  The result
// is never subnormal or infinite: the smallest double 2^-1074 has the root
// 2^-537, the largest one below 2^512.
#include <cstdint>

#include "platform/double_bits.h"
#include "platform/fault.h"
#include "platform/real.h"
#include "platform/w128.h"

namespace {

using std::uint64_t;
using w128::u128;

// Seeds of 2^62/sqrt(A) for A = a 2^-64 in [1/4, 1), indexed by a's top
// eight bits i (64 .. 255): 2^19/sqrt(i + 1/2) = sqrt(2^39/(2i + 1)) to
// 16 bits, truncated (under 2^-15 of it), times 2^47.
// Across the cell A varies by 2^-7 of itself at most, so a seed is within
// 2^-8 + 2^-15 < 2^-7.9 (relative) of the true value.
struct seed_table {
    std::uint16_t v[256];
    static constexpr uint64_t isqrt(uint64_t n)
    {
        uint64_t lo = 0, hi = uint64_t(1) << 32;  // lo^2 <= n < hi^2
        while (hi - lo > 1) {
            uint64_t mid = (lo + hi) / 2;
            (mid * mid <= n ? lo : hi) = mid;
        }
        return lo;
    }
    constexpr seed_table() : v()
    {
        for (int i = 64; i < 256; i++)
            v[i] = static_cast<std::uint16_t>(isqrt((uint64_t(1) << 39) / (2 * uint64_t(i) + 1)));
    }
};

constexpr seed_table seeds{};
static_assert(seeds.v[64] == 65281 && seeds.v[255] == 32800, "the seeds span 2^15 .. 2^16");

// The integer square root of N, N.hi >= 2^62: the largest s with s^2 <= N,
// and the remainder N - s^2.
inline uint64_t isqrt128(u128 N, u128& rem)
{
    const uint64_t a = N.hi;
    // r = R 2^62 with R = 1/sqrt(A), A = a 2^-64 in [1/4, 1).  Newton's step
    // R' = R (3 - A R^2)/2 takes a relative error e to -(3/2) e^2 - e^3/2,
    // always from below: 2^-7.9, 2^-15.2, 2^-29.8, then 2^-59 from the steps
    // (2^-58.8 with the fixed point's truncations: t is R^2 2^60 within one
    // unit, u = A R^2 2^60 within two, and the product r v within eight
    // units of 2^-62 after the shift: in all below 2^-58.5).
    uint64_t r = uint64_t(seeds.v[a >> 56]) << 47;
    for (int k = 0; k < 3; k++) {
        uint64_t t = w128::mulhi(r, r);        // R^2 2^60 <= 2^62 (1 + 2^-7)
        uint64_t u = w128::mulhi(t, a);        // A R^2 2^60, about 2^60
        uint64_t v = 3 * (uint64_t(1) << 60) - u;  // (3 - A R^2) 2^60, about 2^61
        r = w128::mulhi(r, v) << 3;            // R (3 - A R^2) 2^61 = R' 2^62
    }
    // s0 = A R 2^64 = sqrt(A) 2^64 (the product and r's error: relative
    // 2^-58.4, so within 2^5.6 + 1 of sqrt(a 2^64), which lies within 1 of
    // sqrt N).  It may be above or below; at most 2^64 - 1.
    u128 s0w = w128::shl(u128{0, w128::mulhi(a, r)}, 2);
    uint64_t s0 = s0w.hi ? ~uint64_t(0) : s0w.lo;
    // One Newton step for the root with the remainder D = N - s0^2 (|D| <=
    // 2 sqrt(N) 2^6.7 < 2^71.7): s1 = s0 + D/(2 s0) ~ s0 + D R 2^-65, with
    // D/2^8 in a word: D R 2^-65 = mulhi(D 2^-8, r) 2^-55.  Its error: the
    // step's own D^2/(8 s0^3) < 2^-45, R's relative error times |D/(2 s0)|
    // (< 2^6.7), the truncations of D and of the product: under 3 units.
    u128 sq = w128::mul(s0, s0);
    bool below = N < sq;  // s0 too large
    u128 D = below ? w128::sub(sq, N) : w128::sub(N, sq);
    uint64_t step = w128::mulhi(w128::shr(D, 8).lo, r) >> 55;
    uint64_t s = below ? s0 - step : (s0 + step < s0 ? ~uint64_t(0) : s0 + step);
    // The last units by the remainder: exact whatever the estimate.
    sq = w128::mul(s, s);
    while (N < sq) {
        s--;
        sq = w128::mul(s, s);
    }
    rem = w128::sub(N, sq);
    // (s + 1)^2 <= N exactly when R >= 2 s + 1.
    for (;;) {
        u128 next = w128::add(u128{0, s}, u128{0, s + 1});
        if (s == ~uint64_t(0) || rem < next)
            break;
        rem = w128::sub(rem, next);
        s++;
    }
    return s;
}

} // namespace

ext sqrt_ext(double u)
{
    uint64_t b = bits_of(u);
    bool neg = b >> 63;
    unsigned biased = (b >> 52) & 0x7ff;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff && f != 0)  // a NaN, widened and quieted
        return from_bits(ext_bits{(uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>((neg ? 0x8000 : 0) | 0x7fff)});
    if (biased == 0 && f == 0)
        return from_bits(ext_bits{0, static_cast<std::uint16_t>(neg ? 0x8000 : 0)});
    if (neg)
        fp_fault(fp_kind::domain);
    if (biased == 0x7ff)
        return from_bits(ext_bits{uint64_t(1) << 63, 0x7fff});
    // u = m 2^e, then M = m 2^c with bit 63 set: u = M 2^(e - c).
    uint64_t m = biased ? f | (uint64_t(1) << 52) : f;
    int e = (biased ? static_cast<int>(biased) : 1) - 1075;
    int c = w128::clz64(m);
    uint64_t M = m << c;
    int E = e - c - 64;  // u = (M 2^64) 2^E
    u128 N{M, 0};
    if (E & 1) {
        N = u128{M >> 1, M << 63};
        E++;
    }
    u128 rem;
    uint64_t s = isqrt128(N, rem);
    int exp = 63 + E / 2;
    // Up when R > s (see the top); s + 1 is at most 2^64 - 1, as N <=
    // (2^53 - 1) 2^75 < (2^64 - 1)^2, but the carry is kept for clarity.
    if (u128{0, s} < rem && ++s == 0) {
        s = uint64_t(1) << 63;
        exp++;
    }
    return from_bits(ext_bits{s, static_cast<std::uint16_t>(exp + 16383)});
}
