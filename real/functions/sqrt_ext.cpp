// sqrt_ext: the square root of a double, correctly rounded to the extended
// format (64-bit significand, to nearest, ties to even): the same bits on
// every platform and both backends.
//
// Special arguments.  +-0 gives +-0; +infinity gives +infinity; a NaN gives
// itself widened and quieted, without a fault; any other negative argument
// (-infinity included) is the invalid operation, the Domain fault.
//
// A finite u > 0 goes to the backend's sqrt_of_double.  On the x87 unit it
// is fsqrt of u widened to extended (exact): the exact root rounded once to
// 64 bits, to nearest, ties to even, which is this function's definition.
// The software backend takes the integer method below (sqrt_integer), which
// every build compiles, so that the two can be set side by side.
//
// The integer method.  A finite u > 0 is N 2^E with E even and N an integer in
// [2^126, 2^128): the 53-bit significand shifted left by 63 or 64, as E's
// parity needs.  Then sqrt u = sqrt(N) 2^(E/2) with sqrt N in [2^63, 2^64),
// so rounding sqrt N to an integer is rounding sqrt u to 64 bits.  An
// estimate of sqrt N within 2^-9.7 (a reciprocal square root from a table
// and two Newton steps in 64-bit words, then one Newton step for the root
// with its remainder, kept to 31 bits of fraction) gives k with sqrt N
// rounded either k or k + 1; the remainder R = N - k^2 decides exactly:
// sqrt N lies above k + 1/2 exactly when N > k^2 + k + 1/4, that is (N and
// k integers) when R > k.  No tie: sqrt N = k + 1/2 would make N = k^2 + k
// + 1/4, not an integer; so ties to even never arise, and there is no
// rounding test that can fail, no slow path and no hard case.  Every
// choice is made without a branch: on fresh arguments the parity of the
// exponent and the last correction are no guess for the predictor.  The result
// is never subnormal or infinite: the smallest double 2^-1074 has the root
// 2^-537, the largest one below 2^512.
#include <cstdint>

#include "elem_parts.h"
#include "real/double_bits.h"
#include "real/fault.h"
#include "real/real.h"
#include "real/w128.h"

namespace {

using std::uint64_t;
using w128::u128;

// Seeds of 2^62/sqrt(A) for A = a 2^-64 in [1/4, 1), indexed by a's top
// ten bits i (256 .. 1023): 2^20/sqrt(i + 1/2) = sqrt(2^41/(2i + 1)) to
// 16 bits, truncated (under 2^-15 of it), times 2^47.
// Across the cell A varies by 2^-8 of itself at most, so 1/sqrt A by
// 2^-9, and a seed is within 2^-10 + 2^-15 < 2^-9.9 (relative) of the true
// value.
struct seed_table {
    std::uint16_t v[1024];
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
        for (int i = 256; i < 1024; i++)
            v[i] = static_cast<std::uint16_t>(isqrt((uint64_t(1) << 41) / (2 * uint64_t(i) + 1)));
    }
};

constexpr seed_table seeds{};
static_assert(seeds.v[256] == 65472 && seeds.v[1023] == 32776, "the seeds span 2^15 .. 2^16");

// The high word of the product of an unsigned x and a signed y (two's
// complement), floor(x y 2^-64): the unsigned product's less x where y < 0.
inline std::int64_t mulhi_signed(uint64_t x, uint64_t y)
{
    return static_cast<std::int64_t>(w128::mulhi(x, y) - (x & (0 - (y >> 63))));
}

// sqrt N rounded to the nearest integer, for N = a 2^64 + b with a >= 2^62
// and N <= (2^64 - 2^11) 2^64 (what a double gives): the result lies in
// [2^63, 2^64 - 512), one word.
inline uint64_t rounded_sqrt(u128 N)
{
    const uint64_t a = N.hi;
    // H = R 2^62 with R = 1/sqrt(A), A = a 2^-64 in [1/4, 1).  Newton's step
    // R' = R (3 - A R^2)/2 takes a relative error e to -(3/2) e^2 - e^3/2,
    // always from below: 2^-9.9, 2^-19.2, then 2^-37.8 (the fixed point's
    // truncations, t is R^2 2^60 within one unit, u = A R^2 2^60 within
    // two, the product r v within eight units of 2^-62 after the shift,
    // add under 2^-58.5).
    uint64_t H = uint64_t(seeds.v[a >> 54]) << 47;
    for (int k = 0; k < 2; k++) {
        uint64_t t = w128::mulhi(H, H);            // R^2 2^60 <= 2^62 (1 + 2^-9)
        uint64_t u = w128::mulhi(t, a);            // A R^2 2^60, about 2^60
        uint64_t v = 3 * (uint64_t(1) << 60) - u;  // (3 - A R^2) 2^60, about 2^61
        H = w128::mulhi(H, v) << 3;                // R (3 - A R^2) 2^61 = R' 2^62
    }
    // s0 = A R 2^64 = sqrt(A) 2^64: relative error under 2^-37.7 (R's and
    // the product's), so within 2^26.3 + 1 of sqrt(a 2^64), which lies
    // within 1 of sqrt N.  Below it, as R is, so below 2^64.
    uint64_t s0 = w128::mulhi(a, H) << 2;
    // One Newton step for the root with the remainder D = N - s0^2, of
    // either sign, |D| <= 2^65 2^26.4 < 2^91.5: s1 = s0 + D/(2 s0) =
    // s0 + D R 2^-65, computed as d H 2^-95 (H = R 2^62) with d = D 2^-32
    // (floor) in a signed word, kept to 31 bits of fraction.  Its error:
    // the step's own (D/(2 s0))^2/(2 s0) < 2^-10.3, R's relative error
    // times |D/(2 s0)| < 2^-11.4, the truncations of D (2^-33) and of the
    // product (2^-31): s1 lies within 2^-9.7 of x = sqrt N.
    u128 D = w128::sub(N, w128::mul(s0, s0));  // two's complement
    uint64_t d = (D.hi << 32) | (D.lo >> 32);
    std::int64_t p = mulhi_signed(H, d);
    // k = floor(s1 + 1/2 - 2^-8): k < x + 1/2, and k > x - 1/2 - 2^-8 -
    // 2^-9.7 - 1, so x rounds to k or to k + 1 (never to a tie: x = k + 1/2
    // would make N = k^2 + k + 1/4, not an integer).  It is k + 1 exactly
    // when x > k + 1/2, that is N > k^2 + k + 1/4, that is (all integers)
    // when the remainder R = N - k^2, of either sign, exceeds k: one
    // comparison, without a branch.  k + 1 stays within a word: x < 2^64 -
    // 512.
    std::int64_t step = (p + (std::int64_t(1) << 30) - (std::int64_t(1) << 23)) >> 31;
    uint64_t k = s0 + static_cast<uint64_t>(step);
    u128 R = w128::sub(N, w128::mul(k, k));
    uint64_t up = ((R.hi >> 63) ^ 1) & static_cast<uint64_t>(u128{0, k} < R);
    return k + up;
}

} // namespace

ext sqrt_integer(double u)
{
    uint64_t b = bits_of(u);
    unsigned biased = (b >> 52) & 0x7ff;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    // u = m 2^e, then M = m 2^c with bit 63 set: u = M 2^(e - c).
    uint64_t m = biased ? f | (uint64_t(1) << 52) : f;
    int e = (biased ? static_cast<int>(biased) : 1) - 1075;
    int c = w128::clz64(m);
    uint64_t M = m << c;
    int E = e - c - 64;  // u = (M 2^64) 2^E
    // An odd E made even by halving M, without a branch: the parity of a
    // random argument is no guess for the predictor.
    uint64_t odd = static_cast<uint64_t>(E) & 1;
    u128 N{M >> odd, (M << 63) & (0 - odd)};
    E += static_cast<int>(odd);
    uint64_t s = rounded_sqrt(N);
    int exp = 63 + E / 2;
    return from_bits(ext_bits{s, static_cast<std::uint16_t>(exp + 16383)});
}

ext sqrt_ext(double u)
{
    uint64_t b = bits_of(u);
    // Finite and above zero, the common case, in one unsigned comparison:
    // b - 1 wraps for +0, and every larger word is +infinity, a NaN or
    // negative.
    if (b - 1 < 0x7fefffffffffffffu)
        return sqrt_of_double(u);
    bool neg = b >> 63;
    unsigned biased = (b >> 52) & 0x7ff;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff && f != 0)  // a NaN, widened and quieted
        return from_bits(widened_nan(b));
    if (biased == 0 && f == 0)
        return from_bits(ext_bits{0, static_cast<std::uint16_t>(neg ? 0x8000 : 0)});
    if (neg)
        fp_fault(fp_kind::domain);
    return from_bits(ext_bits{uint64_t(1) << 63, 0x7fff});  // +infinity
}
