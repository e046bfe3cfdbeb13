// atan_ext: the arctangent of a double, correctly rounded to the extended
// format (64-bit significand, to nearest, ties to even), in integer
// arithmetic only: the same bits on every platform and both backends.
//
// Special arguments.  +-0 gives itself; +-infinity gives +-pi/2 rounded;
// a NaN gives itself widened and quieted.  No argument faults.  The
// function is odd and rounding to nearest is symmetric, so x = |u| is
// worked on and the sign put back at the end.
//
// Tiny arguments.  For 0 < x < 2^-32, atan x = x - d with 0 < d < x^3/3
// < 2^-64 x/3: below half a unit in the last place of x in every binade
// (a quarter of one where x is a power of two, whose neighbour below is
// nearer), so the result is x itself, exactly representable (a double's
// 53 bits; a subnormal double is normal in extended).  Above 2^-32 the
// result differs from x by more, and rounds to x or just below it: the
// quick path below keeps its accuracy relative to x there.
//
// Reduction.  c = i/32 for an integer i in [0, 32] within 1/64 of x (or of
// 1/x when x > 1), and
//   x <= 1:  atan x = atan c + atan t,         t = (x - c)/(1 + x c),
//   x > 1:   atan x = pi/2 - atan c - atan t,  t = (1 - c x)/(x + c),
// |t| <= 1/64 (the denominators are at least 1).  Numerator and denominator
// are exact in one word each (c has 5 bits of fraction, x 53 significant
// bits), so t is one quotient n/d of words, n < d: d the denominator's
// word with its top bit set, and for x >= 64 (c = 0, t = 1/x) n/d = 2^62/X
// times 2^-ts.  For x < 1/64, c = 0 and t = x exactly.
//
// Quick path.  atan t = t P(t^2) with P(s) = sum of (-s)^k/(2k + 1) for k
// up to 9 (the rest below s^10/21 < 2^-124.3, 5.9 units of 2^-127), by
// Horner, the terms from k = 5 on in one word and the rest on two: P
// within 9.4 units of 2^-127 besides.  Then
//   x < 1/64:  x P, relative to the exact x, within 17.3 units of a
//              128-bit result at least 2^125.9; the test allows 32;
//   otherwise: the sum above at 2^-127, within 7.5 units of a result of at
//              least atan(1/64) > 2^-6; the test allows 16.
// Both allowances are under 2^-116.9 of the result, so the quick path
// almost always decides (a random argument fails with odds under 2^-53).
//
// Rounding test.  The true value lies within err of the computed one;
// rounding to nearest is monotonic, so when both ends of that interval
// round to the same extended value the true value rounds to it too.
// Otherwise the slow path decides.
//
// Slow path: with w = 4, 8, 16 words of fraction in turn, t = n/d at that
// width, the series of atan t term by term, atan c and pi/2 from the
// table to the same width, and the rounding test with the allowance
// derived beside each step.  The arctangent of a nonzero rational is
// transcendental (Lindemann: tan of a nonzero algebraic number is
// transcendental), never an extended value or a midpoint, so some width
// decides; the last, 1024 bits, is taken as it comes: it would err only
// for a result within 2^-1000 of a midpoint.
#include <cstdint>

#include "atan_tables.h"
#include "elem_parts.h"
#include "fixed.h"
#include "real/double_bits.h"
#include "real/functions/elem_path.h"
#include "real/real.h"
#include "real/w128.h"

namespace {

using std::uint64_t;
using w128::u128;
namespace tb = atan_tables;
using fixed::fx;
using fixed::rounded_ext;

// The reduction of x = |u|, 2^-32 <= x < infinity: c = i/32, and t from
// the fields below.
struct reduced {
    uint64_t M;    // x = M 2^e, 2^52 <= M < 2^53
    int e;
    bool inv;      // x > 1: the pi/2 - ... form
    bool rel;      // x < 1/64: c = 0, t = x
    int i;
    bool tneg;     // t < 0
    uint64_t n, d; // otherwise |t| = (n/d) 2^-ts, 2^63 <= d, n < d
    int ts;
};

reduced reduce(uint64_t a)
{
    int biased = static_cast<int>(a >> 52);
    reduced r{};
    r.M = (a & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    r.e = biased - 1075;
    int E = biased - 1023;  // x in [2^E, 2^(E+1))
    if (a <= 0x3ff0000000000000u) {
        if (E <= -7) {
            r.rel = true;
            return r;
        }
        // i = 32 x rounded, halves up; 32 x = M 2^(e+5), e + 5 <= -47.
        r.i = static_cast<int>(((r.M >> (-r.e - 6)) + 1) >> 1);
        // At 2^-63: x = M 2^(e+63) <= 2^63, c = i 2^58, and x c = M i
        // 2^(e+58) < 2^63 as c <= 1, but for x = 1, where t = 0 and any d
        // serves.
        uint64_t X = r.M << (r.e + 63), C = uint64_t(r.i) << 58;
        r.tneg = X < C;
        r.n = r.tneg ? C - X : X - C;
        r.d = a == 0x3ff0000000000000u ? uint64_t(1) << 63
                                       : (uint64_t(1) << 63) + ((r.M * static_cast<uint64_t>(r.i)) << (r.e + 58));
        return r;
    }
    r.inv = true;
    uint64_t X = r.M << 11;  // x = X 2^(E-63)
    if (E >= 6) {
        // c = 0, t = 1/x = 2^(63-E)/X = (2^62/X) 2^-(E-1).
        r.n = uint64_t(1) << 62;
        r.d = X;
        r.ts = E - 1;
        return r;
    }
    // i near 32/x from w128's reciprocal estimate of X's top 9 bits (2^19
    // over them, less 768, truncated: within 2^-7.4 of 32/x relative,
    // 0.19 units, so i is within 0.7 of 32/x), then moved one step toward
    // it where |t| > 1/64, which that step ends: the nearest integer to
    // 32/x, in [1, 32], gives |1/x - i/32| <= 1/64 and so |t| <= 1/64.
    // At 2^-57: x + c = M 2^(E+5) + i 2^52 < 65 2^57, c x = M i 2^E < 2^58.
    r.i = static_cast<int>((w128::reciprocals.v[(X >> 55) - 256] + (1u << (5 + E))) >> (6 + E));
    uint64_t D, n;
    for (;;) {
        D = (r.M << (E + 5)) + (uint64_t(r.i) << 52);
        uint64_t cx = (r.M * static_cast<uint64_t>(r.i)) << E, one = uint64_t(1) << 57;
        r.tneg = cx > one;
        n = r.tneg ? cx - one : one - cx;
        if (n << 6 <= D)
            break;
        r.i += r.tneg ? -1 : 1;
    }
    int s = w128::clz64(D);
    r.n = n << s;  // n < D: |t| < 1
    r.d = D << s;
    return r;
}

// a b 2^-128 for unsigned a, b, truncated: short by less than 3 units.
inline u128 mulhi(u128 a, u128 b)
{
    u128 p = w128::mul(a.hi, b.hi);
    u128 c = w128::add(u128{0, w128::mulhi(a.hi, b.lo)}, u128{0, w128::mulhi(a.lo, b.hi)});
    return w128::add(p, c);
}

inline u128 neg128(u128 x) { return w128::sub(u128{0, 0}, x); }

// 2^66/(2k + 1), truncated: the table's 2^127/(2k + 1) shifted, which
// truncates no further.
inline uint64_t coefficient66(int k)
{
    return (tb::inv_odd[k][0] << 3) | (tb::inv_odd[k][1] >> 61);
}

// P(s) 2^127 from S = s 2^128, s <= 2^-12.  The terms from k = 5 on in
// one word: B 2^66 by Horner from k = 9, each step B' = 1/(2k + 1) - s B
// with s's top word (s 2^64 truncated: under a unit of 2^-64, times B <
// 1/11), the coefficient short by under a unit and the product by under
// one: within 2.4 units of 2^-66 with the carried error times s <= 2^-12.
// Then k = 4 down to 0 on two words, each step Q' = 1/(2k + 1) - s Q
// within 4 units of 2^-127 (the coefficient under a unit, the product
// under 3) and the carried error times s: within 4.001 units; B's error
// enters times s^5 <= 2^-60: 2.4 2^-126, 4.8 units; S's own error (under
// 3.2 units of 2^-128) moves P by under a third of it: 0.6 units.  In all
// within 9.4 units; every Q stays positive, the last at most 2^127.
inline u128 poly(u128 S)
{
    uint64_t s64 = S.hi;
    uint64_t B = coefficient66(tb::terms - 1);
    for (int k = tb::terms - 2; k >= 5; k--)
        B = coefficient66(k) - w128::mulhi(s64, B);
    u128 Q = w128::shl(u128{0, B}, 61);
    for (int k = 4; k >= 0; k--)
        Q = w128::sub(u128{tb::inv_odd[k][0], tb::inv_odd[k][1]}, mulhi(S, Q));
    return Q;
}

// y 2^k for y > 0, within err, rounded to 64 bits, nearest, ties to even
// (a normal result): y' = y 2^z with its top bit at 127, its top word the
// candidate and its low word L the fraction of a unit beyond it, err' =
// err 2^z.  Both ends of the interval round alike when L - err' > 0 and
// L + err' < 2^63 (down), or L - err' > 2^63 and L + err' < 2^64 (up):
// neither end then crosses a midpoint, nor leaves the candidate's unit.
inline bool decide(u128 y, u128 err, int k, bool neg, ext_bits& out)
{
    int z = w128::clz(y);
    u128 v = w128::shl(y, z), d = w128::shl(err, z);
    const uint64_t half = uint64_t(1) << 63;
    if (z >= 64 || d.hi || d.lo >= half)
        return false;
    uint64_t L = v.lo, e = d.lo, sig = v.hi;
    int x = k + 127 - z;
    // Without branches on the direction, which is as random as the result.
    bool up = L > half;
    bool down_ok = (L > e) & (L + e < half), up_ok = (L - half > e) & (e <= ~L);
    if (!(up ? up_ok : down_ok))
        return false;
    sig += up;
    if (sig == 0) {  // carried out of 64 bits
        sig = half;
        x++;
    }
    out = ext_bits{sig, static_cast<std::uint16_t>((neg ? 0x8000 : 0) | (x + 16383))};
    return true;
}

// The table's atan(i/32) at 2^-127: truncated twice, under 1.5 units short.
inline u128 atan_c127(int i)
{
    return w128::shr(u128{tb::atan_c[i][0], tb::atan_c[i][1]}, 1);
}

// pi/2 at 2^-127 (pi/4's two words at 2^-128): under a unit short.
inline u128 half_pi127()
{
    return u128{tb::atan_c[tb::cells][0], tb::atan_c[tb::cells][1]};
}

// The quick evaluation unrounded: atan x near y 2^k, with `allow` the
// units of 2^k its rounding test allows (the proven bounds beside).
inline u128 quick_value(const reduced& r, int& k, int& allow)
{
    if (r.rel) {
        // S = x^2 2^128 = M^2 2^(2e+128), 2e + 128 in [-40, 10]: truncated,
        // under a unit.  y = X Q 2^-64 with X = M 2^11 = x 2^(11-e): the
        // product's low word dropped and its middle truncated, under 2
        // units; Q's 9.4 units of 2^-127 and the omitted terms' 5.9 are
        // under 15.3 units of y, which is x P 2^(74-e) >= 2^125.9: in all
        // under 17.3; the test allows 32.
        u128 M2 = w128::mul(r.M, r.M);
        int sh = 2 * r.e + 128;
        u128 S = sh >= 0 ? w128::shl(M2, sh) : w128::shr(M2, -sh);
        u128 Q = poly(S);
        uint64_t X = r.M << 11;
        k = r.e - 74;
        allow = 32;
        return w128::add(w128::mul(X, Q.hi), u128{0, w128::mulhi(X, Q.lo)});
    }
    // T = |t| 2^128 = (n 2^128/d) 2^-ts, without a branch: v from w128
    // gives 2^64 + v = floor((2^128 - 1)/d), so rho = 2^128 - (2^64 + v) d
    // is in [1, d] (the low word of -v d) and n 2^128/d = n (2^64 + v) +
    // n rho/d exactly.  The second term, below n < 2^63, is n rho (2^64 +
    // v) 2^-128 less n rho^2/(d 2^128) < 1/2, formed from n rho's top word
    // with the rest dropped and the product truncated: under 3 units short
    // in all; a shift divides that and adds under one.
    uint64_t v = w128::reciprocal(r.d), rho = 0 - v * r.d;
    u128 nr = w128::mul(r.n, rho);
    u128 T = w128::add(w128::add(w128::mul(r.n, v), u128{r.n, 0}),
                       w128::add(u128{0, nr.hi}, u128{0, w128::mulhi(nr.hi, v)}));
    T = r.ts < 128 ? w128::shr(T, r.ts) : u128{0, 0};
    // S = T^2 2^-128: under 3 + 2 |t| 3 units off.  W = atan|t| 2^127 =
    // T Q 2^-128: 3 units from the product, T's 3 units times P/2, |t| <=
    // 2^-6 times Q's 9.4 and the omitted 5.9: under 5 units.
    u128 W = mulhi(T, poly(mulhi(T, T)));
    if (r.tneg)
        W = neg128(W);
    // R = atan c + W, or pi/2 - atan c - W: 1.5 (or 2.5) units from the
    // table, 5 from W: under 7.5; R >= atan(1/64) 2^127 > 2^120.9, and the
    // test allows 16.
    k = -127;
    allow = 16;
    return r.inv ? w128::sub(w128::sub(half_pi127(), atan_c127(r.i)), W) : w128::add(atan_c127(r.i), W);
}

bool quick(const reduced& r, bool neg, ext_bits& out, int widen)
{
    int k, allow;
    u128 y = quick_value(r, k, allow);
    return decide(y, w128::shl(u128{0, static_cast<uint64_t>(allow)}, widen), k, neg, out);
}

struct outcome {
    ext_bits r;
    bool decided;
};

// One width of the slow path: N - 1 = w words of fraction, F = 64 w bits.
template <int N>
outcome slow_step(const reduced& r, bool neg)
{
    constexpr int F = 64 * (N - 1);
    fx<N> t{};
    if (r.rel) {
        // x = M 2^e exactly: its bits from F + e >= F - 84 > 0 up.
        int pos = F + r.e, w = pos >> 6, b = pos & 63;
        t.w[w] = r.M << b;
        if (b)
            t.w[w + 1] = r.M >> (64 - b);
    } else {
        // floor(n 2^F/d) 2^-ts: under a unit.
        t = fixed::shr(fixed::div_word(fixed::of_int<N>(r.n), r.d), r.ts);
    }
    // The series t - t^3/3 + ..., the terms decreasing (|t| <= 1/64), so
    // each partial sum is positive.  s = t^2 within 1 + 2|t| units; each
    // power p t^2 within 1.03 units (the carried error times s, p's
    // times s's); each term, the power over 2k + 1 truncated, within 1.35.
    // The first term that truncates to zero is under 2.4 units, and what
    // follows it, alternating and decreasing, below that: with t's own
    // unit, in all under 2 K + 4 units for K terms after the first.
    fx<N> s = fixed::mul(t, t), p = t, sum = t;
    uint64_t K = 0;
    for (uint64_t k = 1;; k++) {
        p = fixed::mul(p, s);
        fx<N> term = fixed::div_word(p, 2 * k + 1);
        if (fixed::is_zero(term))
            break;
        sum = (k & 1) ? fixed::sub(sum, term) : fixed::add(sum, term);
        K++;
    }
    // atan c from the table at F bits (under a unit short), pi/2 twice the
    // truncated pi/4 (under 2): the sum within 3 more units.  Every
    // difference below is of a larger value less a smaller one by far
    // more than the errors: atan c - atan|t| is atan x > 2^-6, and so is
    // pi/2 - atan c - atan t.
    fx<N> c{}, R{};
    for (int k = 0; k < N - 1; k++)
        c.w[N - 2 - k] = tb::atan_c[r.i][k];
    if (r.inv) {
        fx<N> q{};
        for (int k = 0; k < N - 1; k++)
            q.w[N - 2 - k] = tb::atan_c[tb::cells][k];
        fx<N> b = fixed::sub(fixed::add(q, q), c);
        R = r.tneg ? fixed::add(b, sum) : fixed::sub(b, sum);
    } else {
        R = r.tneg ? fixed::sub(c, sum) : fixed::add(c, sum);
    }
    fx<N> err{};
    err.w[0] = 2 * K + 8;
    if (!fixed::less(err, R))
        return outcome{ext_bits{0, 0}, false};
    rounded_ext o = fixed::round_to_ext(R, -F, neg);
    bool decided = fixed::round_to_ext(fixed::sub(R, err), -F, neg) == o &&
                   fixed::round_to_ext(fixed::add(R, err), -F, neg) == o;
    return outcome{o.b, decided};
}

outcome slow_at(const reduced& r, bool neg, int words)
{
    switch (words) {
    case 4:
        return slow_step<5>(r, neg);
    case 8:
        return slow_step<9>(r, neg);
    case 16:
        return slow_step<17>(r, neg);
    default:
        return outcome{ext_bits{0, 0}, false};
    }
}

ext_bits slow(const reduced& r, bool neg)
{
    outcome o{};
    for (int words = 4; words <= 16; words *= 2) {
        o = slow_at(r, neg, words);
        if (o.decided)
            break;
    }
    return o.r;
}

// |u| from 2^-32 and finite: what both paths take.
bool in_range(uint64_t a)
{
    return a >= 0x3df0000000000000u && a < 0x7ff0000000000000u;
}

} // namespace

void atan_quick_value(std::uint64_t a, w128::u128& y, int& k)
{
    int allow;
    y = quick_value(reduce(a), k, allow);
}

bool atan_path::quick(double u, ext_bits& r, int widen)
{
    uint64_t b = bits_of(u);
    uint64_t a = b & ~(uint64_t(1) << 63);
    return in_range(a) && ::quick(reduce(a), b >> 63, r, widen);
}

bool atan_path::slow_at(double u, int words, ext_bits& r)
{
    uint64_t b = bits_of(u);
    uint64_t a = b & ~(uint64_t(1) << 63);
    if (!in_range(a))
        return false;
    outcome o = ::slow_at(reduce(a), b >> 63, words);
    r = o.r;
    return o.decided;
}

ext atan_ext(double u)
{
    uint64_t b = bits_of(u);
    bool neg = b >> 63;
    uint64_t a = b & ~(uint64_t(1) << 63);
    std::uint16_t sign = neg ? 0x8000 : 0;
    unsigned biased = static_cast<unsigned>(a >> 52);
    uint64_t f = a & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff && f != 0)  // a NaN, widened and quieted
        return from_bits(widened_nan(b));
    if (biased == 0x7ff) {  // pi/2, the table's within a unit: decided
        ext_bits out;
        decide(half_pi127(), u128{0, 1}, -127, neg, out);
        return from_bits(out);
    }
    if (!in_range(a)) {
        // +-0 and |u| < 2^-32: u itself, normalised (a subnormal double
        // too is normal in extended).
        if (a == 0)
            return from_bits(ext_bits{0, sign});
        uint64_t m = biased ? f | (uint64_t(1) << 52) : f;
        int e = (biased ? static_cast<int>(biased) : 1) - 1075;
        int z = w128::clz64(m);
        return from_bits(ext_bits{m << z, static_cast<std::uint16_t>(sign | (e - z + 63 + 16383))});
    }
    reduced r = reduce(a);
    ext_bits out;
    if (!quick(r, neg, out, 0))
        out = slow(r, neg);
    return from_bits(out);
}
